#include "game/HelpIcons.h"

#include "battle/HexGrid.h"
#include "battle/Level.h"
#include "game/CameraController.h"
#include "game/Game.h"
#include "game/SoundManager.h"
#include "scene/ParticleEmitter.h"
#include "scene/SceneFile.h"
#include "scene/SceneNode.h"

namespace {

constexpr int kHelpIconSound = 34;

SceneNode* g_iconModel = nullptr;
SceneNode* g_effectModel = nullptr;
bool g_ownModels = false;

bool EmittersFinished(const SceneNode* node)
{
    if (ParticleEmitter* emitter = node->GetEmitter())
        if (!emitter->IsFinished())
            return false;
    for (const SceneNode* child : node->children)
        if (!EmittersFinished(child))
            return false;
    return true;
}

void DeleteNode(SceneNode* node)
{
    if (!node)
        return;
    DestroyNode(node);
    delete node;
}

} // namespace

void LoadHelpIconModels()
{
    ReleaseHelpIconModels();
    g_iconModel = LoadModel("HelpIcon/Icon");
    g_effectModel = LoadModel("Particles/HelpIcon");
    if (g_effectModel)
        SetEmitterOneShot(g_effectModel, 1);
    g_ownModels = true;
}

void ReleaseHelpIconModels()
{
    if (g_ownModels) {
        DeleteNode(g_iconModel);
        DeleteNode(g_effectModel);
    }
    g_iconModel = g_effectModel = nullptr;
    g_ownModels = false;
}

SceneNode* GetHelpIconModel()
{
    return g_iconModel;
}

SceneNode* GetHelpIconEffect()
{
    return g_effectModel;
}

void SetHelpIconModels(SceneNode* icon, SceneNode* effect)
{
    ReleaseHelpIconModels();
    g_iconModel = icon;
    g_effectModel = effect;
}

GameHelpIcons::~GameHelpIcons()
{
    for (Slot& slot : slots_)
        DeleteNode(slot.model);
    for (SceneNode* effect : effects_)
        DeleteNode(effect);
}

void GameHelpIcons::Add(HexCoord hex, const EngineString& text, float seconds)
{
    for (Slot& slot : slots_) {
        if (slot.inUse)
            continue;
        slot.inUse = true;
        slot.bannerTime = seconds;
        slot.text.Assign(text);
        slot.hex = hex;
        slot.model = nullptr;
        SceneNode* world = game_.GetWorldScene();
        if (world && g_iconModel) {
            slot.model = CloneNode(g_iconModel, 1);
            if (slot.model) {
                AttachChild(world, slot.model);
                slot.model->local.SetIdentity();
                slot.model->local.SetTranslationVec(level_.GetHexGrid().HexToWorldOnSurface(hex));
                UpdateWorldFromParent(slot.model);
            }
        }
        return;
    }
}

void GameHelpIcons::Update()
{
    for (size_t i = 0; i < effects_.size();) {
        if (EmittersFinished(effects_[i])) {
            DeleteNode(effects_[i]);
            effects_[i] = effects_.back();
            effects_.pop_back();
        } else {
            ++i;
        }
    }
}

int GameHelpIcons::HasIconAt(HexCoord hex) const
{
    for (const Slot& slot : slots_)
        if (slot.inUse && slot.hex.column == hex.column && slot.hex.row == hex.row)
            return 1;
    return 0;
}

int GameHelpIcons::TriggerByModel(const SceneNode* picked)
{
    if (!picked)
        return 0;
    for (Slot& slot : slots_) {
        if (!slot.inUse || !slot.model)
            continue;
        // A pick may name a node inside the icon's model.
        for (const SceneNode* n = picked; n; n = n->GetParent())
            if (n == slot.model) {
                Trigger(slot);
                return 1;
            }
    }
    return 0;
}

int GameHelpIcons::TriggerAt(HexCoord hex)
{
    for (Slot& slot : slots_)
        if (slot.inUse && slot.hex.column == hex.column && slot.hex.row == hex.row) {
            Trigger(slot);
            return 1;
        }
    return 0;
}

void GameHelpIcons::Trigger(Slot& slot)
{
    SceneNode* effects = game_.GetExplosionScene();
    if (effects && g_effectModel) {
        if (SceneNode* effect = CloneNode(g_effectModel, 1)) {
            Matrix4 m = slot.model ? slot.model->world : IdentityMatrix();
            if (!slot.model)
                m.SetTranslationVec(level_.GetHexGrid().HexToWorldOnSurface(slot.hex));
            m.RotateX(90.0f);
            effect->local = m;
            AttachChild(effects, effect);
            UpdateWorldFromParent(effect);
            effects_.push_back(effect);
        }
    }
    if (CameraController* camera = game_.GetCameraController())
        camera->FlyToHex(&level_.GetHexGrid(), slot.hex);
    if (MessageBanner* banner = game_.GetMessageBanner())
        banner->Show(slot.text, slot.bannerTime);
    DeleteNode(slot.model);
    slot.model = nullptr;
    slot.inUse = false;
    if (SoundManager* sound = game_.GetSoundManager())
        sound->PlayLevelSound(kHelpIconSound, 0);
}

bool GameHelpIcons::ReadSlot(int slot, HexCoord& hex, EngineString& text, float& seconds) const
{
    if (slot < 0 || slot >= kSlots || !slots_[slot].inUse)
        return false;
    const Slot& s = slots_[slot];
    hex = s.hex;
    text = s.text;
    seconds = s.bannerTime;
    return true;
}
