// The weather of a battle map, by its theme: showers of rain that come and go (themes 0 and 1),
// falling snow (theme 3) or none. The particles follow the camera and advance in ticks of 1/30 s
// of the frame clock; rain darkens the scene by its intensity. The profile's weather-off flag
// stops all of it, the lighting changes included. Random draws come from stream 1, the engine's
// effects stream.
#pragma once

#include "battle/LevelParts.h"
#include "core/Colour.h"
#include "core/MathTypes.h"

#include <cstdint>
#include <memory>

class Game;
class ParticleBuffer;
class ParticleSystem;
class RenderItems;

// The profile's option bit that switches the weather off.
inline constexpr uint32_t kWeatherOffFlag = 0x80;

class RainEffect
{
public:
    static constexpr int kDrops = 1000;
    static constexpr float kTick = 1.0f / 30.0f;

    struct Drop
    {
        Vec3 head;
        Vec3 tail;
        ArgbColour colour = 0;
        int life = 0;
    };

    RainEffect();
    ~RainEffect();

    // One frame: the spawn frame follows the camera; the first update spawns every drop.
    void Update(const Matrix4& camera, float deltaSeconds, bool first);
    // One tick of 1/30 s.
    void Tick();
    // The first `intensity` drops as one line batch into the items (kind 5).
    void Queue(RenderItems* items);

    float GetIntensity() const { return float(intensity_) / 1000.0f; }
    int GetCurrentIntensity() const { return intensity_; }
    int GetTargetIntensity() const { return target_; }
    // Tests: a shower's state.
    void SetIntensity(int current, int target, int tickCounter)
    {
        intensity_ = current;
        target_ = target;
        ticks_ = tickCounter;
    }
    const Drop& GetDrop(int i) const { return drops_[i]; }
    const Matrix4& GetSpawnFrame() const { return frame_; }
    // The spawn frame for a camera matrix: looking along the forward axis flattened to the
    // ground at the camera's position, or the camera's own matrix when it looks level (or its
    // flattened forward has no length to look along).
    static Matrix4 SpawnFrame(const Matrix4& camera);

private:
    void Spawn(Drop& drop, int life);

    std::unique_ptr<ParticleBuffer> lines_;
    Drop drops_[kDrops];
    Matrix4 frame_;
    float accumulator_ = 0.0f;
    int intensity_ = 0;
    int target_ = 0;
    int ticks_ = 0;
};

class SnowEffect
{
public:
    static constexpr int kFlakes = 2000;
    static constexpr float kTick = 1.0f / 30.0f;
    static constexpr float kRadius = 5.0f;

    struct Flake
    {
        Vec3 position;
        Vec3 previous;
        Vec3 velocity;
    };

    // snowflake: the sprite texture (0: none).
    explicit SnowEffect(int snowflake);
    ~SnowEffect();

    void Update(const Matrix4& camera, float deltaSeconds, bool first);
    void Tick();
    void Queue(RenderItems* items);

    const Flake& GetFlake(int i) const { return flakes_[i]; }
    Flake& FlakeAt(int i) { return flakes_[i]; }
    float CentreX() const { return centreX_; }
    float CentreZ() const { return centreZ_; }

private:
    std::unique_ptr<ParticleSystem> sprites_;
    Flake flakes_[kFlakes];
    Matrix4 camera_;
    float centreX_ = 0.0f, centreZ_ = 0.0f;
    float previousX_ = 0.0f, previousZ_ = 0.0f;
    float accumulator_ = 0.0f;
};

class GameWeather : public Weather
{
public:
    // game: whose camera, light set, profile and clock the weather follows (null: UpdateWith
    // alone drives it, and the lighting goes nowhere).
    GameWeather(int kind, Game* game);
    ~GameWeather() override;

    void Update() override;
    // One frame through the camera matrix (row 3 its position, row 2 its forward axis).
    void UpdateWith(const Matrix4& camera, float deltaSeconds);
    // x in 0..1: the device's weather level, the camera's added colour and tint, light layer 0.
    void ApplyLighting(float x);

    RainEffect* GetRain() const { return rain_.get(); }
    SnowEffect* GetSnow() const { return snow_.get(); }

    // The lighting's values for x.
    static float WeatherLevel(float x) { return x == 0.0f ? -1.0f : 2.0f * x - 1.0f; }
    static ArgbColour AddColour(float x);
    static ArgbColour Tint(float x);
    static ArgbColour LayerColour(int kind, float x);

private:
    Game* game_ = nullptr;
    bool first_ = true;
    std::unique_ptr<RainEffect> rain_;
    std::unique_ptr<SnowEffect> snow_;
};

// Loads the snowflake texture once, with the global assets.
void WeatherAssetsInit();
int GetSnowflakeTexture();
