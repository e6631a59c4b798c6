// The help icons a mission places on map hexes: a small model on its hex that, tapped, plays
// an effect, flies the camera there, shows its text in the message banner for its time, plays
// a sound and is gone. Sixteen slots per level; a slot is in use by its own flag, so an icon
// whose model could not be made (no world scene, a missing asset) still stands: tappable by
// its hex and kept by a saved battle.
#pragma once

#include "battle/LevelParts.h"
#include "core/EngineString.h"

#include <vector>

class Game;
class Level;

class GameHelpIcons : public HelpIcons
{
public:
    static constexpr int kSlots = 16;

    struct Slot
    {
        bool inUse = false;
        SceneNode* model = nullptr; // owned; may be null while in use
        EngineString text;
        HexCoord hex;
        float bannerTime = 0.0f;
    };

    GameHelpIcons(Game& game, Level& level) : game_(game), level_(level) {}
    ~GameHelpIcons() override;
    GameHelpIcons(const GameHelpIcons&) = delete;
    GameHelpIcons& operator=(const GameHelpIcons&) = delete;

    void Add(HexCoord hex, const EngineString& text, float seconds) override;
    // The per-step hook: effect copies whose emitters have all finished are deleted.
    void Update() override;
    int HasIconAt(HexCoord hex) const override;
    int TriggerByModel(const SceneNode* picked) override;
    int TriggerAt(HexCoord hex) override;
    bool ReadSlot(int slot, HexCoord& hex, EngineString& text, float& seconds) const override;

    const Slot& GetSlot(int i) const { return slots_[i]; }
    int GetEffectCount() const { return int(effects_.size()); }

private:
    void Trigger(Slot& slot);

    Game& game_;
    Level& level_;
    Slot slots_[kSlots];
    std::vector<SceneNode*> effects_; // the copies of the tap effect still playing
};

// The icon model "HelpIcon/Icon" and the one-shot effect "Particles/HelpIcon", shared by every
// icon: loaded with the global assets, released with them. Null when missing.
void LoadHelpIconModels();
void ReleaseHelpIconModels();
SceneNode* GetHelpIconModel();
SceneNode* GetHelpIconEffect();
// Models of the caller's (tests; not owned, null: none) in place of the loaded ones.
void SetHelpIconModels(SceneNode* icon, SceneNode* effect);
