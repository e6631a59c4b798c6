/*
 * Simulates rain or snow around the camera and tints the scene to match. GameWeather::Update
 * fetches the camera pose and frame time, and UpdateWith passes them to whichever effect the
 * weather kind created, queues its particles and sets the lighting. Both effects collect frame
 * time and spend it in fixed ticks, so motion does not depend on the frame rate. The first update
 * also scatters the particles, which is why first_ is cleared only after the effects have run.
 * WeatherAssetsInit must run before snow is created, since the texture id is copied then.
 */
#include "game/Weather.h"

#include "core/ColourGradient.h"
#include "core/RandomStream.h"
#include "game/CameraController.h"
#include "game/Game.h"
#include "render/Material.h"
#include "render/MaterialTable.h"
#include "render/RenderDevice.h"
#include "render/RenderLayer.h"
#include "render/TextureTable.h"
#include "scene/Camera.h"
#include "scene/ParticleStore.h"
#include "scene/RenderList.h"
#include "scene/SceneNode.h"

#include <cmath>

namespace {

constexpr int kStream = 1;
constexpr float kDropWidth = 0.01f;
constexpr float kFlakeSize = 0.03f;

int g_snowflake = 0;

// The material of the name (the data's "<name>.MTL"), else a plain blended one made for it.
int WeatherMaterial(const char* name, int texture)
{
    // An id of 0 means the material did not load, and the fallback is made. A texture of 0, as
    // rain passes, leaves the fallback untextured.
    if (int id = LoadMaterial(name))
        return id;
    const int id = NewMaterial(name, 1, LightingUnlit, 0, kBlendAlpha);
    if (Material* m = id ? GetMaterial(id) : nullptr)
        if (texture)
            m->SetTexture(0, texture);
    return id;
}

} // namespace

void WeatherAssetsInit()
{
    if (!g_snowflake)
        g_snowflake = LoadTexture("Common/MRWK_snowflake", 0);
}

int GetSnowflakeTexture()
{
    return g_snowflake;
}

// ---- Rain -------------------------------------------------------------------------------------

RainEffect::RainEffect() : lines_(std::make_unique<ParticleBuffer>())
{
    frame_.SetIdentity();
    lines_->Allocate(kDrops, WeatherMaterial("Rain", 0), kDropWidth);
}

RainEffect::~RainEffect() = default;

// Gives a level frame at the camera's position, so that tilting the view does not tilt the area
// where drops appear. A nearly level camera is used as it is.
Matrix4 RainEffect::SpawnFrame(const Matrix4& camera)
{
    const Vec3& forward = camera.row[2];
    // Written as a negated test so that a value that is not a number also takes the early return.
    if (!(std::fabs(forward.y) > 0.001f))
        return camera;
    Vec3 flat(forward.x, 0.0f, forward.z);
    const float length = flat.Length();
    // Looking straight up or down leaves no horizontal direction: the camera's own frame.
    if (!(length >= 1e-5f))
        return camera;
    flat.DivideInPlace(length);
    Matrix4 frame;
    frame.SetIdentity();
    frame.SetFromDirection(flat);
    frame.row[3] = Vec3(camera.row[3].x, camera.row[3].y, camera.row[3].z, 1.0f);
    return frame;
}

void RainEffect::Spawn(Drop& drop, int life)
{
    // Two draws a drop, each split into its fields: respawning drops are most of a shower's
    // cost, and every draw takes the stream's lock.
    const uint32_t a = RandomRaw(kStream);
    const uint32_t b = RandomRaw(kStream);
    // The low 16 bits of the first draw give x from -10 to 10, and the next 15 bits give a
    // distance of 1 to 20 ahead.
    const float x = -10.0f + 20.0f * float(a & 0xFFFFu) / 65535.0f;
    const float z = 1.0f + 19.0f * float((a >> 16) & 0x7FFFu) / 32767.0f;
    const Vec3 local(x, 0.0f, z);
    Vec3 p = TransformPoint(frame_, local);
    // Replaces the transformed height, so drops start between 3 and 4.5 in world units whatever
    // the camera's height.
    p.y = (1.0f + 0.5f * float(b & 0xFFFFu) / 65535.0f) * 3.0f;
    drop.tail = p;
    drop.head = Vec3(p.x, p.y + 1.0f, p.z);
    // Only the lowest byte, blue, varies: 64 to 128 over a fixed base.
    drop.colour = 0x40404000u | (64u + ((b >> 16) & 0x7FFFu) % 65u);
    drop.life = life;
}

void RainEffect::Update(const Matrix4& camera, float deltaSeconds, bool first)
{
    frame_ = SpawnFrame(camera);
    if (first)
        for (Drop& d : drops_)
            Spawn(d, RandomInt(0, 6, kStream));
    // An infinite time would never be used up by the loop below.
    if (std::isfinite(deltaSeconds) && deltaSeconds > 0.0f)
        accumulator_ += deltaSeconds;
    while (accumulator_ >= kTick) {
        accumulator_ -= kTick;
        Tick();
    }
}

void RainEffect::Tick()
{
    // A new target is chosen every 256 ticks, the first tick included. The two low bits are
    // non-zero three times in four, which means no rain for that stretch.
    if ((ticks_ & 0xFF) == 0)
        target_ = (RandomRaw(kStream) & 0x7FFFFFFFu & 3u) ? 0 : RandomInt(100, 1000, kStream);
    // Rain builds faster than it fades: reaching 500 from 0 takes 100 ticks, and returning to 0
    // takes 167.
    if (intensity_ < target_)
        intensity_ = std::min(intensity_ + 5, target_);
    else if (intensity_ > target_)
        intensity_ = std::max(intensity_ - 3, target_);
    // Drops beyond the current intensity move too, so a growing shower reveals drops already in
    // mid-fall.
    for (Drop& d : drops_) {
        // A life of 6 gives five falls of 0.5, and the sixth tick respawns the drop.
        if (--d.life > 0) {
            d.head.y -= 0.5f;
            d.tail.y -= 0.5f;
        } else {
            Spawn(d, 6);
        }
    }
    ++ticks_;
}

void RainEffect::Queue(RenderItems* items)
{
    lines_->Clear();
    for (int i = 0; i < intensity_ && i < kDrops; ++i) {
        const Drop& d = drops_[i];
        lines_->AddParticle(StreakEnd{d.head, d.colour, kDropWidth}, StreakEnd{d.tail, d.colour, kDropWidth});
    }
    // The drops are already in world space, hence the identity matrix. The buffer stays owned by
    // the effect.
    if (items && lines_->Count() > 0)
        items->AddKind5(NodeFlagNoShadow, IdentityMatrix(), lines_.get());
}

// ---- Snow -------------------------------------------------------------------------------------

SnowEffect::SnowEffect(int snowflake) : sprites_(std::make_unique<ParticleSystem>())
{
    camera_.SetIdentity();
    sprites_->Init(kFlakes, kFlakeSize, kFlakeSize, ColourWhite, WeatherMaterial("Snow", snowflake),
                   kFlakeSize);
}

SnowEffect::~SnowEffect() = default;

void SnowEffect::Update(const Matrix4& camera, float deltaSeconds, bool first)
{
    camera_ = camera;
    if (first) {
        centreX_ = previousX_ = camera.row[3].x;
        centreZ_ = previousZ_ = camera.row[3].z;
        const Vec3 down(0.0f, -1.0f, 0.0f);
        for (Flake& f : flakes_) {
            // The square root spreads flakes evenly over the disc: a draw of 0.25 lands at half
            // the radius, which encloses a quarter of the area. Without it they would crowd the
            // centre.
            const float d = kRadius * std::sqrt(RandomFloat(0.0f, 1.0f, kStream));
            const float a = RandomFloat(0.0f, 360.0f, kStream) * 3.14159265358979f / 180.0f;
            f.position = Vec3(centreX_ + d * std::cos(a), RandomFloat(0.0f, 15.0f, kStream),
                              centreZ_ + d * std::sin(a));
            f.previous = f.position;
            const Vec3 dir = RandomVectorOnCone(kStream, down, RandomFloat(3.0f, 15.0f, kStream));
            dir.Scale(RandomFloat(0.01f, 0.02f, kStream), f.velocity);
        }
    }
    if (std::isfinite(deltaSeconds) && deltaSeconds > 0.0f)
        accumulator_ += deltaSeconds;
    while (accumulator_ >= kTick) {
        accumulator_ -= kTick;
        Tick();
    }
}

void SnowEffect::Tick()
{
    centreX_ = camera_.row[3].x;
    centreZ_ = camera_.row[3].z;
    const float fx = camera_.row[2].x, fz = camera_.row[2].z;
    const float length = std::sqrt(fx * fx + fz * fz);
    // Moves the centre 5 units ahead of the camera; looking straight up or down leaves it at the
    // camera.
    if (length > 0.00001f) {
        centreX_ += fx / length * 5.0f;
        centreZ_ += fz / length * 5.0f;
    }
    for (Flake& f : flakes_) {
        const float dx = f.position.x - centreX_, dz = f.position.z - centreZ_;
        if (dx * dx + dz * dz > kRadius * kRadius) {
            // Reappears on the opposite side, mirrored from its offset to the old centre. With a
            // radius of 10, a flake at 9.9 and a centre moving from 0 to -1 is put at -10.9, again
            // 9.9 from the centre.
            f.position.x = centreX_ - (f.previous.x - previousX_);
            f.position.z = centreZ_ - (f.previous.z - previousZ_);
        }
        f.position.x += f.velocity.x;
        f.position.y += f.velocity.y;
        f.position.z += f.velocity.z;
        // Lifts a flake from 0.99 to 15.99; one lift is enough, as a tick lowers it by at most
        // 0.02.
        if (f.position.y < 1.0f)
            f.position.y += 15.0f;
        f.previous = f.position;
    }
    // Updated after the loop, because every flake in it needs the centre of the previous tick.
    previousX_ = centreX_;
    previousZ_ = centreZ_;
}

void SnowEffect::Queue(RenderItems* items)
{
    sprites_->Clear();
    for (const Flake& f : flakes_)
        sprites_->AddParticle(f.position);
    if (items)
        items->AddKind8(NodeFlagNoShadow, IdentityMatrix(), sprites_.get());
}

// ---- Weather ----------------------------------------------------------------------------------

GameWeather::GameWeather(int kind, Game* game) : Weather(kind), game_(game)
{
    // Other kinds create no particles, but from 0 up they still get the lighting.
    if (kind == 0 || kind == 1)
        rain_ = std::make_unique<RainEffect>();
    else if (kind == 3)
        snow_ = std::make_unique<SnowEffect>(g_snowflake);
}

GameWeather::~GameWeather() = default;

void GameWeather::Update()
{
    if (!game_)
        return;
    const Profile* profile = game_->GetProfile();
    // Returns before the lighting as well, so nothing is simulated, queued or tinted while the
    // flag is set.
    if (profile && (profile->GetFlags() & kWeatherOffFlag))
        return;
    const CameraController* controller = game_->GetCameraController();
    UpdateWith(controller ? controller->GetPose() : IdentityMatrix(),
               game_->GetHosts().Game().GetDeltaSeconds());
}

void GameWeather::UpdateWith(const Matrix4& camera, float deltaSeconds)
{
    if (GetKind() < 0)
        return;
    RenderItems* items = game_ ? game_->GetHosts().Game().GetLightSetItems() : nullptr;
    if (snow_) {
        snow_->Update(camera, deltaSeconds, first_);
        snow_->Queue(items);
    }
    if (rain_) {
        rain_->Update(camera, deltaSeconds, first_);
        rain_->Queue(items);
    }
    first_ = false;
    // Without rain the level is 0, which adds no colour and leaves the tint at full white.
    ApplyLighting(rain_ ? rain_->GetIntensity() : 0.0f);
}

// Expects x from 0 to 1: 0.5 gives 90 in red, green and blue, with alpha left at 0. The mask wraps
// larger values instead of clamping them.
ArgbColour GameWeather::AddColour(float x)
{
    return uint32_t(int(x * 180.0f) & 0xFF) * 0x010101u;
}

// Darkens as x rises, alpha included: 0 gives 255 in all four bytes, 0.5 gives 128 and 1 gives 0.
ArgbColour GameWeather::Tint(float x)
{
    return uint32_t((255 - int(x * 255.0f)) & 0xFF) * 0x01010101u;
}

ArgbColour GameWeather::LayerColour(int kind, float x)
{
    ColourGradient g;
    g.AddKey(kind == 2 ? 0xFFFFFFF0u : 0xFFDCDCC8u);
    g.AddKey(0xFF303030u);
    const float alpha = kind == 2 ? 1.0f : 0.5f + 0.4f * x;
    // Only the colour comes from the gradient; its alpha is replaced. For kinds other than 2 that
    // alpha runs from 127 at x = 0 to 229 at x = 1.
    return (g.Sample(x) & 0x00FFFFFFu) | (ArgbColour(uint8_t(int(alpha * 255.0f))) << 24);
}

void GameWeather::ApplyLighting(float x)
{
    // The colour helpers convert x to an integer, which has no defined result for a value that is
    // not finite.
    if (!std::isfinite(x))
        x = 0.0f;
    if (RenderDevice* device = EngineRenderDevice())
        device->SetWeatherLevel(WeatherLevel(x));
    if (!game_)
        return;
    if (Camera* camera = game_->GetCamera()) {
        camera->SetAddColour(AddColour(x));
        camera->SetTint(Tint(x));
    }
    if (RenderList* lights = game_->GetLightSet())
        if (RenderLayer* layer = lights->GetLayer(0))
            layer->SetColour(LayerColour(GetKind(), x));
}
