/*
 * Runs the announcement from a single countdown: the Show methods set timeLeft_, and Draw takes
 * the frame time off it, turns the rest into a progress p from 0 to 1, and derives the band, bars,
 * text and vehicle position from p. A timeLeft_ of exactly 0 means idle, so Draw does nothing
 * then. Whether unit_ exists decides how the run ends: with a vehicle it closes and stops by
 * itself, without one it stays open until Stop. The vehicle's model hangs in a private scene under
 * world_, which the render list draws through its own camera.
 */
#include "game/TurnAnnouncer.h"

#include <cmath>

#include "battle/Team.h"
#include "battle/TeamList.h"
#include "battle/UnitServices.h"
#include "core/RandomStream.h"
#include "game/Game.h"
#include "game/GlobalAssets.h"
#include "game/SoundManager.h"
#include "render/RenderDevice.h"
#include "render/RenderTarget.h"
#include "render/TextureTable.h"
#include "scene/Camera.h"
#include "scene/RenderList.h"
#include "scene/SceneNode.h"
#include "ui/Text.h"
#include "units/UnitBase.h"
#include "units/UnitResources.h"

namespace {

constexpr int kYourTurnSound = 3;
constexpr int kBarRow = 648;
constexpr int kBarHeight = 8;
constexpr int kBarDistance = 85;
constexpr TextAlign kCentred = 6;
constexpr UnitType kVehicles[] = {UT_LIGHT_TANK, UT_MED_TANK, UT_HEAVY_TANK, UT_MLRS, UT_ARTILLERY};

float SinDegrees(float degrees)
{
    return std::sin(degrees * 3.14159265358979f / 180.0f);
}

} // namespace

TurnAnnouncer::TurnAnnouncer()
{
    const ScreenMetrics& m = GetScreenMetrics();
    const int width = m.width > 0 ? m.width : 1024, height = m.height > 0 ? m.height : 768;
    camera_ = std::make_unique<SkyCamera>(IntRect{0, 0, width, height}, 0.0f, 0.1f, 80.0f);
    Matrix4 pose = IdentityMatrix();
    pose.SetTranslation(0.0f, 0.3f, -4.0f);
    camera_->GetView()->SetPose(pose);
    camera_->GetView()->SetFov(30.0f);
    list_ = std::make_unique<RenderList>();
    if (RenderLayer* layer = list_->GetLayer(1)) {
        Matrix4 m1 = RotationXMatrix(80.0f);
        m1.RotateYWorld(45.0f);
        m1.Translate(0.0f, 0.0f, -5.0f);
        layer->SetViewMatrix(m1);
        layer->SetEnabled(1);
        layer->SetDistance(1000.0f);
        layer->SetScale(0.2f);
    }
    world_ = new SceneNode(NodeTransform, "AnnouncerWorld");
    list_->SetRoot(world_);
    team_ = std::make_unique<Team>(TEAM_BLUE);
}

TurnAnnouncer::~TurnAnnouncer()
{
    // The model leaves world_ and the unit goes while team_, whose pointer it was created with,
    // still exists; the list goes before the root node it was given.
    DropUnit();
    list_.reset();
    delete world_;
}

void TurnAnnouncer::DropUnit()
{
    if (!unit_)
        return;
    if (SceneNode* model = static_cast<UnitBase*>(unit_.get())->GetModel())
        DetachNode(model);
    unit_.reset();
}

void TurnAnnouncer::Show(const EngineString& text, int computer)
{
    timeLeft_ = ANNOUNCER_SECONDS;
    text_ = text;
    direction_ = computer ? 1 : 0;
    // The old unit goes before team_ is replaced below, since it was created with a pointer to
    // that team.
    DropUnit();
    Game* game = Game::Instance();
    if (game && game->GetSoundManager())
        game->GetSoundManager()->PlayUiSound(kYourTurnSound);
    if (game && game->GetTeamList() && game->GetTeamList()->GetCurrentTeam())
        team_ = std::make_unique<Team>(game->GetTeamList()->GetCurrentTeam()->GetKind());
    // The 5 must match the length of kVehicles; the remainder picks index 0 to 4.
    const UnitType type = kVehicles[GetRandomStream(0).Next() % 5u];
    unit_ = CreateUnit(type, team_.get(), 0);
    UnitBase* unit = static_cast<UnitBase*>(unit_.get());
    if (!unit)
        return;
    if (SceneNode* model = unit->GetModel()) {
        AttachChild(world_, model);
        // Out of view until the first draw places it.
        unit->Fields().position.Set(-10000.0f, 0.0f, 0.0f);
        model->local.row[3].Set(-10000.0f, 0.0f, 0.0f);
        UpdateWorldFromParent(model);
        if (!unit->GetTrackSmoke() && !unit->IsInfantry() && !unit->IsAircraft() && !unit->IsWaterCapable())
            unit->SetTrackSmoke(SpawnUnitEffect(EFFECT_TRACK_SMOKE, model, Vec3(0.0f, 0.0f, 0.0f)));
    }
}

void TurnAnnouncer::ShowBlank()
{
    timeLeft_ = ANNOUNCER_SECONDS;
    DropUnit();
    text_ = EngineString();
}

void TurnAnnouncer::Reset()
{
    Stop();
    DropUnit();
}

// Eases with a quarter sine over the first and last tenth: p = 0.05 gives the sine of 45 degrees,
// about 0.71, and so does p = 0.95. Without a unit there is no closing part.
float TurnAnnouncer::Opening(float p) const
{
    if (p < 0.1f)
        return SinDegrees(p * 10.0f * 90.0f);
    if (p > 0.9f && unit_)
        return SinDegrees((1.0f - p) * 10.0f * 90.0f);
    return 1.0f;
}

float TurnAnnouncer::VehicleX(float p) const
{
    // Both ways cover six units: direction 0 runs from -3.5 to 2.5, direction 1 back from 2.5 to
    // -3.5.
    return direction_ ? (1.0f - p) * 6.0f - 3.5f : p * 6.0f - 3.5f;
}

void TurnAnnouncer::Draw(RenderTarget& target, float deltaSeconds)
{
    textShown_ = false;
    if (timeLeft_ == 0.0f)
        return;
    timeLeft_ -= deltaSeconds;
    if (timeLeft_ < 0.0f) {
        if (unit_) {
            timeLeft_ = 0.0f;
            return;
        }
        timeLeft_ = 0.0001f; // blank: held open until stopped
    }
    const float p = (ANNOUNCER_SECONDS - timeLeft_) / ANNOUNCER_SECONDS;
    const float s = Opening(p);
    const int w = target.Width(), h = target.Height();
    if (s != 0.0f) {
        const ArgbColour dark = ArgbColour(int(s * 255.0f) & 0xFF) << 24;
        // At a height of 768 and s = 0.5, each half is 192 rows high and meets the other at row
        // 384, with an alpha of 127.
        const int half = int(s * float(h / 2));
        target.FillRectGradient(IntRect{0, h / 2 - half, w, half}, 0, 0, dark, dark, kBlendAlpha);
        target.FillRectGradient(IntRect{0, h / 2, w, half}, dark, dark, 0, 0, kBlendAlpha);
    }
    if (const int sheet = GetGuiAtlas(ATLAS_ZOOMER)) {
        const int width = GetTextureWidth(sheet) < w ? GetTextureWidth(sheet) : w;
        const IntRect source{0, kBarRow, width, kBarHeight};
        // The upper bar enters from the right, its x running from w at s = 0 to 0 at s = 1; the
        // lower one comes from -w to 0.
        const int slide = int(float(w) * s);
        target.DrawTextureRect(IntRect{w - slide, h / 2 - kBarDistance - 2, w, kBarHeight}, source, sheet,
                               0xFFFFFFFFu, kBlendAlpha, 0);
        target.DrawTextureRect(IntRect{slide - w, h / 2 + kBarDistance - 2, w, kBarHeight}, source, sheet,
                               0xFFFFFFFFu, kBlendAlpha, 0);
    }
    UnitBase* unit = static_cast<UnitBase*>(unit_.get());
    if (!unit)
        return;
    // The exact comparison works because Opening returns a literal 1 between the two ramps.
    if (s == 1.0f) {
        if (Font* font = GetGameFont(FONT_TITLE)) {
            DrawTextAligned(&target, *font, w / 2, text_, kCentred, h / 2);
            textShown_ = true;
        }
    }
    if (SceneNode* model = unit->GetModel()) {
        const float x = VehicleX(p);
        const Matrix4 turn = RotationYMatrix(direction_ ? 90.0f : -90.0f);
        for (int r = 0; r < 3; ++r)
            model->local.row[r] = turn.row[r];
        unit->Fields().position.Set(x, 0.0f, 0.0f);
        unit->UpdateFrame();
        // Set after UpdateFrame, so that the node stands at x whatever the frame update did to it.
        model->local.row[3].Set(x, 0.0f, 0.0f);
        UpdateWorldFromParent(model);
    }
    camera_->Update();
    const Matrix4 view = camera_->GetView()->Pose();
    list_->Build(&view);
    target.DrawObject(list_.get(), camera_.get());
}
