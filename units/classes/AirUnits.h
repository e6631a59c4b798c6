// The aircraft: the Skyhook (transport helicopter), the Bomber and the Fighter. All three are
// helicopters that spin two rotors by the clock every frame and are drawn at their flight
// height; the base class's SetAirborne takes off (remembering the height it starts from) and
// lands (refilling beside a supplier). The Fighter and the Bomber do not explode where they are
// killed: they tumble, rise a little and fall, and explode when they reach the ground.
//
// A model without one of its rotor nodes simply leaves that rotor still.
//
// Threads: a constructor may run on the planning thread and only clones the prototype into a
// tree of its own and finds the rotors in it; the first frame update (main thread) attaches the
// model to the world scene, and everything else runs on the main thread.
#pragma once

#include "units/UnitBase.h"

class SceneNode;

// Rotor speed, in degrees per second of the game clock.
inline constexpr float AIRCRAFT_ROTOR_RATE = 10000.0f;
// The crash: the first upward speed, what each fixed step takes off it, and the X tumble per
// second of frame time.
inline constexpr float AIRCRAFT_CRASH_START_SPEED = 0.05f;
inline constexpr float AIRCRAFT_CRASH_GRAVITY = 0.003f;
inline constexpr float AIRCRAFT_CRASH_TUMBLE_RATE = 100.0f;
// The helicopter crash sound.
inline constexpr int AIRCRAFT_CRASH_SOUND = 25;

// What the three share: the rotors and the frame placement at the flight height.
class HelicopterUnit : public UnitBase
{
public:
    // A rotor that spins about Y (a main rotor), or about X turned a quarter about Z (a tail
    // rotor); the sense is the sign of the rate.
    enum RotorAxis
    {
        ROTOR_ABOUT_Y,
        ROTOR_TAIL,
    };

    UnitType GetType() const override { return type_; }
    SceneNode* GetFirstRotor() const { return firstRotor_; }
    SceneNode* GetSecondRotor() const { return secondRotor_; }

protected:
    // Builds the model from the type's prototype (the type is known before any virtual call)
    // and finds the rotors by name part.
    HelicopterUnit(Team* team, UnitType type, const char* firstRotor, const char* secondRotor);

    // Attaches the model on first use, places it at the flight height and runs the hit shake.
    // False (nothing to draw) while unplaced or dead.
    bool PlaceModel();
    // Gives the rotor its turn for the clock, keeping its translation; a missing rotor is left.
    static void SpinRotor(SceneNode* rotor, RotorAxis axis, float rate, float seconds);
    // The game clock in seconds (0 without a timer).
    float ClockSeconds() const;

private:
    UnitType type_;
    SceneNode* firstRotor_ = nullptr;
    SceneNode* secondRotor_ = nullptr;
};

class SkyhookUnit final : public HelicopterUnit
{
public:
    explicit SkyhookUnit(Team* team);

    std::string_view GetMaterialName() const override { return "body"; }
    // Everything but the Ferry, the aircraft and the warships.
    bool CanCarryType(UnitType type) const override;
    bool IsTransport() const override { return true; }
    // Places the model, spins both main rotors in opposite senses and takes the cargo along.
    void UpdateFrame() override;
};

// The Fighter's and the Bomber's crash and frame.
class CrashingHelicopter : public HelicopterUnit
{
public:
    bool CanCarryType(UnitType type) const override
    {
        (void)type;
        return false;
    }
    // The crash starts: no shake, the first upward speed, the crash sound; no explosion yet.
    void PlayDeathEffects(Unit* killer) override;
    // Once per fixed step while dying: the aircraft rises and falls by its speed; true (after
    // the ground explosion) once it is below its ground height.
    bool IsDeathFinished() const override;
    // Places the model, tumbles it while dying, spins the main and the tail rotor.
    void UpdateFrame() override;

    float GetFallSpeed() const { return fallSpeed_; }
    float GetSpinAngle() const { return spinAngle_; }

protected:
    // spinRate: how fast the spin angle grows while dying, in degrees per second per frame.
    CrashingHelicopter(Team* team, UnitType type, const char* mainRotor, const char* tailRotor,
                       float spinRate);
    // The model's own launch transform for the weapon: its world matrix up to date.
    Matrix4 ModelWorldMatrix() const;

private:
    float spinRate_;
    // The runner asks IsDeathFinished once per fixed step, and each ask moves the crash on.
    mutable float fallSpeed_ = 0.0f;
    float spinAngle_ = 0.0f;
};

class BomberUnit final : public CrashingHelicopter
{
public:
    explicit BomberUnit(Team* team);

    std::string_view GetMaterialName() const override { return "bomber_helicopter"; }
    // A bomb dropped from the model turned over about X.
    void FireAt(Unit& target) override;
};

class FighterUnit final : public CrashingHelicopter
{
public:
    explicit FighterUnit(Team* team);

    std::string_view GetMaterialName() const override { return "fighter_helicopter"; }
    // A rocket salvo from under the nose.
    void FireAt(Unit& target) override;
    // The salvo has left: recoil 1.0 and the shot counts as fired.
    void OnWeaponFired() override;
    // A new aim: no recoil and nothing fired yet, then the base turn.
    bool TurnToFace(const Unit& target) override;
    // Whether the salvo has left since the last aim. The recoil only fades and could linger at a
    // tiny value for ever (or vanish at high frame rates before the shot is over), so it never
    // decides this.
    bool IsFireFinished() const override { return fired_; }
    void UpdateFrame() override;

    float GetRecoil() const { return recoil_; }

private:
    float recoil_ = 0.0f;
    bool fired_ = false;
};
