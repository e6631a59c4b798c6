// One frame of the game into the main render target, presented with Engine::Frame; and the
// full-screen colour fade.
#include "battle/HexGrid.h"
#include "battle/Level.h"
#include "battle/LevelParts.h"
#include "battle/StructureManager.h"
#include "battle/TeamList.h"
#include "core/Engine.h"
#include "core/FrameTimer.h"
#include "game/Game.h"
#include "render/RenderDevice.h"
#include "render/RenderTarget.h"
#include "render/TextureTable.h"
#include "scene/Camera.h"
#include "scene/RenderList.h"
#include "units/ProjectileManager.h"
#include "units/UnitResources.h"

#include <algorithm>

namespace {

// Opaque, red 0, green 63, blue 127.
constexpr ArgbColour kBattleClearColour = 0xFF003F7Fu;
constexpr ArgbColour kFrontEndClearColour = 0xFF000000u;
constexpr ArgbColour kWhite = 0xFFFFFFFFu;

} // namespace

int Game::RenderFrame(int frontEnd, int loading)
{
    RenderTarget* rt = renderer_;
    const bool quality = profile_ && (profile_->GetFlags() & PROFILE_FLAG_QUALITY_EFFECTS);
    const float dt = FrameSeconds();
    if (frontEnd) {
        if (rt) {
            rt->BeginClear(kFrontEndClearColour);
            if ((loading || state_ == STATE_LOAD_CAMPAIGN_MISSION || state_ == STATE_LOAD_PASS_AND_PLAY_MAP ||
                 state_ == STATE_LOAD_SKIRMISH_MAP) &&
                menuPicture_) {
                const float x = float(rt->Width() / 2 - GetTextureWidth(menuPicture_) / 2);
                const float y = float(rt->Height() / 2 - GetTextureHeight(menuPicture_) / 2);
                rt->DrawTexture(x, y, menuPicture_, kWhite, kBlendOff, 0);
            }
            rt->EndFrame();
        }
    } else {
        // The per-frame animation: camera, projectiles, structures, units.
        cameraController_->Update(dt);
        // The controller poses the camera's view; the camera's matrices follow the pose only
        // when it is updated, and the frame, its culling and its projections use those.
        if (camera_)
            camera_->Update();
        projectiles_->UpdateTransforms();
        StructureManager* structures = level_ ? level_->GetStructureManager() : nullptr;
        if (structures)
            structures->UpdateFrame(Timer());
        if (teams_)
            teams_->UpdateUnitVisuals();
        // One-shot unit effects that have played out are freed, or they would pile up under
        // the scenes for the whole battle.
        UpdateUnitEffects();
        if (renderList_) {
            const Matrix4 view = cameraController_->GetPose();
            renderList_->Build(&view);
            RenderItems& transparent = renderList_->GetItems(true);
            if (level_) {
                level_->GetHexGrid().DrawOverlays(transparent);
                level_->Draw();
                if (structures)
                    structures->QueueDrawItems(&renderList_->GetItems(false), Timer());
            }
        }
        if (rt) {
            rt->BeginClear(kBattleClearColour);
            if (renderList_ && camera_)
                rt->DrawObject(renderList_.get(), camera_.get());
        }
        // The 2D layers over the view, the presentation timers with them.
        if (teams_)
            teams_->DrawUnitHuds();
        if (rt) {
            if (level_)
                unitInfoPanel_->Draw(*rt);
            if (level_ && level_->GetFloatingText())
                level_->GetFloatingText()->Draw(*rt, dt);
            announcer_->Draw(*rt, dt);
            banner_->Draw(*rt, dt);
            if (quality)
                DrawFade();
            rt->EndFrame();
            if (quality)
                rt->ApplyBlur();
        }
    }
    if (rt) {
        if (achievements_)
            achievements_->DrawPopup(*rt);
        rt->DrawOverlays();
        rt->End();
    }
    return engine_ ? engine_->Frame(nullptr, 0) : 1;
}

void Game::StartFade(float seconds, ArgbColour colour)
{
    if (colour == fadeColour_) {
        fadeTimeLeft_ = 0.0f;
        return;
    }
    fadeOut_ = false;
    if (colour == kNoFadeColour) {
        fadeOut_ = true;
        colour = fadeColour_;
    }
    fadeTimeLeft_ = fadeDuration_ = seconds;
    fadeColour_ = colour;
}

void Game::DrawFade()
{
    if (fadeDuration_ == 0.0f || (fadeTimeLeft_ == 0.0f && fadeOut_))
        return;
    const float b = std::max(fadeTimeLeft_, 0.0f);
    float amount = 1.0f - b / fadeDuration_;
    if (fadeOut_)
        amount = 1.0f - amount;
    if (renderer_)
        renderer_->ApplyPostEffect(amount, fadeColour_);
    fadeTimeLeft_ -= FrameSeconds();
    if (fadeTimeLeft_ <= 0.0f && fadeOut_) {
        fadeTimeLeft_ = 0.0f;
        fadeColour_ = kNoFadeColour;
    }
}
