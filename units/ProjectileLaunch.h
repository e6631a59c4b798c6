// What the launch operations share: the ballistic launch speed and the layouts of the volleys.
#pragma once

#include "core/MathTypes.h"

// Elevation angles of the ballistic weapons, in degrees.
inline constexpr float BOMB_DROP_ANGLE = 10.0f;
inline constexpr float GRENADE_THROW_ANGLE = 45.0f;
inline constexpr float SHELL_FIRE_ANGLE = 60.0f;

inline constexpr int SALVO_ROCKETS = 8;
inline constexpr int SALVO_DELAY_STEPS = 4;
inline constexpr int FLAK_BURSTS = 6;
inline constexpr int FLAK_FIRST_COUNTDOWN = 16;
inline constexpr int FLAK_COUNTDOWN_STEPS = 8;
inline constexpr int BARRAGE_ROCKETS = 6;
inline constexpr int BARRAGE_DELAY_STEPS = 8;

// The salvo's rockets alternate between the two sides of the launch transform (its own X axis).
inline constexpr float SALVO_SIDE_OFFSETS[2] = {-0.25f, 0.25f};
// The barrage's 3 x 2 pattern on the launch transform's own X and Y axes, by rocket.
inline constexpr float BARRAGE_OFFSETS_X[BARRAGE_ROCKETS] = {-0.15f, 0.0f, 0.15f, -0.15f, 0.0f, 0.15f};
inline constexpr float BARRAGE_OFFSETS_Y[BARRAGE_ROCKETS] = {-0.05f, 0.05f, -0.05f, 0.05f, -0.05f, 0.05f};

// The speed in units per second at which a projectile launched at the elevation angle (degrees)
// from the launch point passes through the aim point under gravity: -1 when the aim point lies
// above the line of fire (out of reach), 0 on that line or for a vertical launch. The callers
// pass both answers on: such a projectile flies until its step budget ends and then hits.
float BallisticLaunchSpeed(float angleDegrees, const Vec3& launchPoint, const Vec3& aimPoint);
