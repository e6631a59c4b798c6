// The turreted vehicles and warships: one class driven by a constant table per type. The turret
// swings towards the target a share of the remaining angle per fixed step, the gun pitches at a
// fixed rate towards its elevation, both return home while idle or moving, and every frame the
// rig is posed from those angles with a slight wobble and the recoil slide.
//
// The shot is over when the projectile has left (OnWeaponFired sets a fired flag, which the next
// aim clears) and, for the cannons, the muzzle effects have played out, or for the flak guns
// their second of fire has run out. The recoil only draws: it decays by a factor per frame and
// reaches no exact 0 on every platform, so it decides nothing.
//
// A part node the model lacks is skipped: nothing poses it, and the muzzle is then taken from
// the nearest part there is.
#pragma once

#include "units/UnitBase.h"

class SceneNode;

enum TurretElevation : int32_t
{
    TURRET_ELEVATION_NONE = 0,  // no gun to pitch (the rocket launcher)
    TURRET_ELEVATION_AIMED = 1, // at the target's top from the gun's place
    TURRET_ELEVATION_FIXED = 2, // a fixed angle, whatever the target
};

// What the turret's translation becomes each frame.
enum TurretPlacement : int32_t
{
    TURRET_KEEPS_TRANSLATION = 0, // its current one
    TURRET_AT_REST = 1,           // its own translation as built
    TURRET_AT_MODEL_POINT = 2,    // its place in model space as built
};

enum TurretWeapon : int32_t
{
    TURRET_SHOT = 0,    // a shot from the muzzle, with flash and exhaust
    TURRET_SHELL = 1,   // a ballistic shell, with flash and exhaust
    TURRET_FLAK = 2,    // flak bursts, two tracers and a looped fire sound
    TURRET_BARRAGE = 3, // a rocket barrage from the launcher, no effects
};

struct TurretRigTable
{
    UnitType type;
    const char* root;   // the model root's name
    const char* turret; // the part that yaws (the launcher for the barrage)
    const char* gun;    // the part that pitches; null: none
    const char* hull;   // squashed and stretched with the wobble
    const char* left;   // tracks or wheels, hung beside the hull; null: none
    const char* right;
    const char* material; // the model material that takes the team colour
    float yawSnap;        // the turret snaps onto the bearing below this difference
    float yawDivisor;     // else it covers this share of the remaining angle
    TurretElevation elevation;
    float fixedElevation; // degrees, for TURRET_ELEVATION_FIXED
    float pitchSnap;
    float pitchStep;
    float homeYawSnap; // returning home
    float homeYawStep;
    float homePitchSnap;
    float homePitchStep;
    float recoilDecay; // per frame
    float recoilSlide; // along the gun's (or launcher's) own Z at full recoil
    TurretPlacement placement;
    TurretWeapon weapon;
    float muzzleOffset; // along the gun's own Z, for the effects and the shot
    float shotScale;    // drawn size of a shot
    int moveSound;      // LEVEL sound ids; 0: the base's
    int stopSound;
};

// The table of a turreted type; null for every other type.
const TurretRigTable* FindTurretRigTable(int type);
// Every table, in type order (tests walk them).
const TurretRigTable* TurretRigTables(int& count);

inline constexpr int TURRET_FIRE_SOUND = 9;         // the flak's looped fire
inline constexpr float TURRET_FIRE_SECONDS = 1.0f;  // how long it loops
inline constexpr float TURRET_WOBBLE_PERIOD = 0.3f; // seconds of one rise and fall
inline constexpr float TURRET_WOBBLE_AMPLITUDE = 0.03f;

class TurretRig : public UnitBase
{
public:
    // Builds the rig from the type's prototype; the table must be the type's.
    TurretRig(const TurretRigTable& table, Team* team);
    ~TurretRig() override;

    UnitType GetType() const override { return table_.type; }
    std::string_view GetMaterialName() const override { return table_.material; }
    int GetMoveSoundId() const override;
    int GetStopSoundId() const override;

    // Recoil and fired flag cleared; one step of the turret and the gun towards the target;
    // true when both are on it and no battle zoom runs.
    bool TurnToFace(const Unit& target) override;
    void UpdateIdle() override { CentreTurret(); }
    void UpdateMove() override;
    void UpdateFrame() override;
    void FireAt(Unit& target) override;
    void OnWeaponFired() override;
    bool IsFireFinished() const override;

    // One step of the turret and the gun back to straight ahead and level.
    void CentreTurret();

    const TurretRigTable& GetTable() const { return table_; }
    float GetTurretYaw() const { return yaw_; }
    float GetGunPitch() const { return pitch_; }
    void SetTurretYaw(float degrees) { yaw_ = degrees; }
    void SetGunPitch(float degrees) { pitch_ = degrees; }
    float GetRecoil() const { return recoil_; }
    bool HasFired() const { return fired_; }
    float GetFireTimeLeft() const { return fireTime_; }
    UnitSoundHandle GetFireSound() const { return fireSound_; }
    SceneNode* GetTurretNode() const { return turret_; }
    SceneNode* GetGunNode() const { return gun_; }
    SceneNode* GetHullNode() const { return hull_; }
    SceneNode* GetTrackNode(int side) const { return side == 0 ? left_ : right_; }
    SceneNode* GetEffect(int i) const { return i == 0 || i == 1 ? effects_[i] : nullptr; }
    // The gun's place in model space as built (where the elevation is aimed from).
    const Vec3& GetAimOrigin() const { return aimOrigin_; }
    // The wobble of this frame, -0.015..0.015.
    static float Wobble();

private:
    void PoseRig();
    void StopFireSound();
    // The gun's world matrix, else the nearest part's, else the unit's place.
    Matrix4 MuzzleBase() const;
    // Makes the two effect copies at the first shot and shows them at the matrices.
    void PlaceEffects(const int (&effects)[2], const Matrix4 (&at)[2]);

    const TurretRigTable& table_;
    float yaw_ = 0.0f;
    float pitch_ = 0.0f;
    SceneNode* turret_ = nullptr;
    SceneNode* gun_ = nullptr;
    SceneNode* hull_ = nullptr;
    SceneNode* left_ = nullptr;
    SceneNode* right_ = nullptr;
    SceneNode* effects_[2] = {nullptr, nullptr}; // owned; made at the first shot
    float recoil_ = 0.0f;
    bool fired_ = false;
    Vec3 gunRest_;    // the gun's local translation row as built
    Vec3 turretRest_; // the turret's translation to write back, by the placement
    Vec3 aimOrigin_;  // the gun's world translation row as built
    float fireTime_ = 0.0f;
    UnitSoundHandle fireSound_ = 0;
};
