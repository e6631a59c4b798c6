// The base class of every unit on the battle map, behind the battle's abstract Unit.
//
// The battle's Unit keeps the order queue (with its deferred deletion of the running order),
// the links by id and the fields that teams, saves and the undo write (UnitFields: the flight
// height is `groundHeight`, the attacks made `actionsTaken`, the step frame counter
// `moveStep`). A unit's hex and links change only through Fields() and SetHex, which keep the
// team list's hex index honest. This class adds the model, the tint, the route being walked,
// the loading state machine and the shared behaviour: creation, the runner's steps, the frame
// update, death and its effects, combat, walking, transport, supplies and the overhead display.
//
// Where the bodies live:
// - UnitBase.cpp: creation, materials, the runner's steps, life and death, the frame update,
//   placement and turning, the shared effects;
// - UnitCombat.cpp: the combat rules (damage, odds, hits, kills, counter-attacks, threat);
// - UnitMovement.cpp: walking, flight height, loading, cargo, supplies and layers;
// - UnitHud.cpp: the tint and the overhead display.
//
// Threads: CreateUnit runs on the main thread and on the planning thread (purchases) under the
// unit-factory lock; a unit built there clones the shared prototypes into a detached tree, draws
// its facing from the calling thread's stream, and starts its animation at its first frame
// update on the main thread. AddThreat and the combat queries run on the planning thread on the
// layer and at the pose they are given, and leave the unit alone. Everything else runs on the
// main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "battle/FillContext.h"
#include "battle/Route.h"
#include "battle/Unit.h"
#include "core/Colour.h"
#include "core/Lock.h"
#include "core/MathTypes.h"
#include "core/Utility.h"
#include "units/UnitTypes.h"
#include "units/UnitsHost.h"

class AnimController;
class Font;
class RenderTarget;
class HexGrid;
class Level;
class RandomStream;
class SceneNode;
class Structure;
class TeamList;

inline constexpr int UNIT_MAX_PROMOTION = 2;

// Achievements the units award.
inline constexpr int ACHIEVEMENT_FIRST_SERGEANT = 6;
inline constexpr int ACHIEVEMENT_BEHEMOTH_TAKEDOWN = 7;
inline constexpr int ACHIEVEMENT_KILLS_100 = 8;
inline constexpr int ACHIEVEMENT_KILLS_1000 = 9;
inline constexpr int ACHIEVEMENT_SNIPER_SCHOOL = 13;

// Load states of a transport.
enum UnitLoadState : int32_t
{
    UNIT_LOAD_NONE = 0,
    UNIT_LOAD_PICKUP_DESCEND = 1, // aircraft picking up: descending to the pick-up height
    UNIT_LOAD_PICKUP_HOLD = 2,    // holding 25 fixed steps
    UNIT_LOAD_DROP_DESCEND = 3,   // unloading: descending to the set-down height
    UNIT_LOAD_DROP_HOLD = 4,      // holding 25 fixed steps after the release
    UNIT_LOAD_BOARDING = 5,       // ground or sea carrier: the cargo's boarding animation plays
};

// Highlight modes of the tint.
enum UnitHighlight : int32_t
{
    UNIT_HIGHLIGHT_NONE = 0,
    UNIT_HIGHLIGHT_STEADY = 1, // a steady black tint
    UNIT_HIGHLIGHT_PULSE = 2,  // white and the team colour, quickly
};

// What the overhead display of one unit draws this frame, in viewport pixels; built by
// UnitBase::BuildHudRecord, drawn by DrawUnitHudRecord.
struct UnitHudRecord
{
    bool visible = false; // false: nothing at all
    int x = 0;            // the projected top point
    int y = 0;

    bool oddsBox = false;
    IntRect oddsRect;    // 95 x 26, half-transparent black
    int oddsPercent = 0; // the text "@C[2]@X[004]<odds>%"
    int oddsTextX = 0;   // alignment code 6
    int oddsTextY = 0;

    bool bars = false;
    bool star = false;
    IntRect starSource; // atlas cell of the promotion level
    IntRect starRect;
    IntRect healthFrame; // 40 x 7, half-transparent black
    bool healthBar = false;
    IntRect healthRect; // inside the frame, 2 pixels in, 3 high
    ArgbColour healthLeft = 0;
    ArgbColour healthRight = 0;

    bool fuelIcon = false;
    bool fuelRed = false;
    bool ammoIcon = false;
    bool ammoRed = false;
    float pulse = 0.0f;       // the icons' size pulse, 0..1
    int fuelX = 0, fuelY = 0; // icon centres
    int ammoX = 0, ammoY = 0;
};

// The atlas cells of the display, in pixels of "GUI/ingameUi".
inline constexpr IntRect UNIT_HUD_FUEL_CELL{98, 120, 30, 32};
inline constexpr IntRect UNIT_HUD_AMMO_CELL{130, 120, 30, 32};
IntRect UnitHudStarCell(int promotion);

class UnitBase : public Unit
{
public:
    // The base part of every class: facing drawn 0..5 (the calling thread's unit stream), health
    // 1.0, state Idle, everything else zero. The id is given by Init.
    explicit UnitBase(Team* team);
    ~UnitBase() override;

    // Second stage of creation: materials, the first animation, the id (0: the host's next
    // serial), full fuel and ammunition, ResetTurn.
    void Init(std::string_view materialName, int unitId);

    // ---- Constant answers of the type (GetUnitTypeTraits unless a class says otherwise) ----------
    virtual UnitDomain GetDomain() const;
    virtual bool IsLandCapable() const;
    virtual bool IsInfantryOrAircraft() const;
    virtual bool IsWaterCapable() const;
    virtual bool IsLandCapableAlt() const;
    bool IsAircraft() const override;
    virtual bool IsNonFerrySeaOrAir() const;
    virtual bool CanAttackSurface() const;
    virtual bool CanAttackAir() const;
    bool HasWeapon() const override;
    virtual UnitCategory GetCategory() const;
    virtual bool CanFireAfterMove() const { return true; }
    bool CanCarryType(UnitType type) const override;
    virtual bool IsInfantry() const;
    bool IsTransport() const override;
    bool IsFixture() const override;
    virtual bool IsCapturable() const;
    // The name of the model's material that takes the team colour.
    virtual std::string_view GetMaterialName() const { return "standardmaterial"; }

    // ---- Runner steps, life and death -------------------------------------------------------------
    bool AreWaitsShortened() const override;
    void UpdateIdle() override {}
    bool IsDeathFinished() const override;
    // Not finished: the behemoth achievement, Dying, the death effects. Finished: the model
    // detached, Dead, the move sound stopped, both links cut (each before the cargo dies, which
    // it does finished, to a bounded depth).
    void Die(int finished, Unit* killer) override;
    // Explosion by place: crater and scorch on land for vehicles, an air, water or ground blast
    // with its sound; infantry only the scorch-free part.
    virtual void PlayDeathEffects(Unit* killer);
    void ResetTurn() override;
    void Deploy() override;
    void PlayBuildEffect() override;
    void StartIdle() override {}
    void Celebrate(int flag) override { (void)flag; }
    virtual void Cower(Unit* attacker) { (void)attacker; }
    virtual void PlayHitReaction(Unit* attacker) { (void)attacker; }
    // "idle" mostly, else "bored1".."bored5", restarted.
    void PlayIdleAnim(AnimController& controller);
    void PlayAction(std::string_view action) override;
    // Cancelled orders leave no move sound looping.
    void OnActionsCancelled() override { StopMoveSound(); }

    // ---- Frame -------------------------------------------------------------------------------------
    // Attaches the model on first use, places it, runs the hit shake down by the frame delta,
    // updates world matrices, the tint and the cargo.
    void UpdateFrame() override;
    bool ContainsNode(const SceneNode* node) const override;

    // ---- Place and facing --------------------------------------------------------------------------
    void SetHex(HexCoord hex) override;
    void TurnTo(const Unit& other);
    // Turns the model towards the target; false (not yet) while a battle zoom runs.
    virtual bool TurnToFace(const Unit& target);
    virtual Vec3 GetTopPosition() const;
    // No caller needs it; false for units not on the map or jumping.
    bool GetGroundDisc(float& weight, Vec3& centre, float& radius) const;
    Vec2 GetMapPoint() const { return Vec2(Fields().position.x, Fields().position.z); }

    // ---- Team and materials ------------------------------------------------------------------------
    void SetTeam(Team* team) override;
    // Hands the unit over to the team of the kind (Team::TransferUnit).
    void ChangeTeam(int kind);
    void SetTeamMaterial(std::string_view materialName);
    void ApplyMaterial(int material);
    int GetTintMaterial() const { return tintMaterial_; }
    int GetTeamMaterial() const { return teamMaterial_; }

    // ---- Combat (UnitCombat.cpp) -------------------------------------------------------------------
    // Table damage x promotion x (in a campaign, against the player's side) difficulty; a landed
    // aircraft is hit as an APC when the direct entry is 0.
    float GetDamageFactor(const Unit& target) const;
    // The damage dealt now: 0 when Dead or out of ammunition, else factor x max (health, 0.2).
    virtual float GetAttackDamage(const Unit& target) const;
    bool CanAttackNow() const override;
    using Unit::CanAttackTarget;
    bool CanAttackTarget(const Unit* target, const AttackerPose& pose) const override;
    void GetAttackRange(int& minimum, int& maximum) const override;
    // The share of this unit, in percent, that the attacker's hit would take (in the hundredths
    // TakeDamage uses).
    int GetOddsPercent(const UnitBase& attacker) const;
    // What the attacker would take of this unit with planned damage already on it, in whole
    // hundredths, never below 0.
    float EstimateDamageFrom(const UnitBase& attacker, float planned) const;
    // A hit: damage in whole hundredths (negative or not finite counts 0, above 1.0 as 1.0),
    // shake, death or reaction, speech and the floating loss. attacker may be null.
    virtual void TakeDamage(float damage, Unit* attacker);
    // On the killer: kills, the team's count, the profile's kills and their achievements,
    // promotion.
    void RegisterKill(Unit* victim);
    // Whether this attacked unit strikes back: alive, able to hit the attacker and reaching its
    // hex (the context's pose: where the attacker stands), on the context's layer.
    virtual bool CanCounterAttack(const Unit* attacker, const FillContext& context = {}) const;
    // The unit's potential damage per target type into the threat of the hexes it can reach,
    // with its full move points, on the context's layer; saturating.
    void AddThreat(HexGrid& grid, const FillContext& context) override;
    void StartWaitTimer() { Fields().waitTimer = 1.0f; }
    float GetHitShake() const { return hitShake_; }
    void SetHitShake(float seconds) { hitShake_ = seconds; }

    // ---- Walking, transport and supplies (UnitMovement.cpp) -----------------------------------------
    // Not scripted with 0 move points left, the route walked to its end, or Idle.
    virtual bool IsMoveDone() const;
    // One fixed step of walking the route.
    virtual void UpdateMove();
    // Whether some neighbour can be entered with the move points left (CanMove).
    bool HasReachableNeighbour() const;
    bool CanMove() const override;
    virtual int GetMoveSoundId() const;
    virtual int GetStopSoundId() const;
    // The position, at the flight height while the own airborne flag is set.
    Vec3 GetGroundPosition() const;
    bool IsInLayer(int airborne) const override;
    bool IsBlockedBy(const Unit* other) const override;
    void SetAirborne(int flag) override;
    void UpdateFlightHeight() override;
    // Links the cargo and starts the loading of this carrier.
    virtual void StartLoading(UnitBase& cargo);
    virtual void StartUnloading() { loadState_ = UNIT_LOAD_DROP_DESCEND; }
    // One fixed step of the load state machine; true when the current loading step finished.
    virtual bool UpdateLoading();
    // Every frame: the cargo follows the carrier's model.
    void SyncCargo();
    virtual bool HasUnitToResupply() const { return false; }
    virtual bool CanResupply(const Unit& unit) const
    {
        (void)unit;
        return false;
    }
    // Full fuel and ammunition; unless silent the wait, the text, the effect and the sound.
    virtual void Resupply(int silent);
    virtual bool NeedsSupplies(float threshold, bool ignoreAmmo) const;
    bool HasAmmo() const;
    float GetAmmoShare(bool& noMaximum) const;
    float GetFuelShare(bool& noMaximum) const;
    float GetHealthShare() const;
    virtual UnitBase* FindAdjacentSupplier() const;

    // ---- Route and load state ---------------------------------------------------------------------
    Route& GetRoute() { return route_; }
    const Route& GetRoute() const { return route_; }
    int GetLoadState() const { return loadState_; }
    void SetLoadState(int state) { loadState_ = state; }
    int GetLoadWait() const { return loadWait_; }
    bool IsJumping() const { return jumping_ != 0; }
    bool IsHexStepDone() const { return hexStepDone_ != 0; }
    int GetModelYaw() const { return modelYaw_; }
    void SetModelYaw(int yaw) { modelYaw_ = yaw; }
    UnitSoundHandle GetMoveSound() const { return moveSound_; }
    void StopMoveSound();

    // ---- Weapons (the classes') -------------------------------------------------------------------
    virtual void OnWeaponFired() {}
    virtual void FireAt(Unit& target) { (void)target; }
    virtual bool IsFireFinished() const { return true; }
    // A shot the class holds back for its animation goes now (the attack stops waiting for the
    // animation: no battle zoom, fast-forward, or the attack closing).
    virtual void ReleasePendingShot() {}

    // ---- Capture (the Engineer's) -----------------------------------------------------------------
    // Before the first capture step: the delay before the suck effect and the capture time left,
    // in seconds.
    virtual void StartCapture(float suckDelay, float captureTime)
    {
        (void)suckDelay;
        (void)captureTime;
    }
    // One fixed step of capturing the structure or the unit; true when the capture is over. A
    // unit that cannot capture is over at once.
    virtual bool StepCaptureStructure(Structure& structure)
    {
        (void)structure;
        return true;
    }
    virtual bool StepCaptureUnit(Unit& target)
    {
        (void)target;
        return true;
    }

    // ---- Overhead display and tint (UnitHud.cpp) ----------------------------------------------------
    // This frame's material and colour of the model.
    void UpdateTint();
    // The record of what the display shows; visible false when nothing.
    UnitHudRecord BuildHudRecord() const;
    // Builds the record and draws it through the host's target, font and atlas.
    void DrawHud() override;
    void SetShowOdds(int flag, Unit* attacker) override;
    int GetOddsShown() const { return oddsPercent_; }
    int GetHighlight() const { return highlight_; }
    void SetHighlight(int mode) { highlight_ = mode >= 0 && mode <= 2 ? mode : 0; }
    // The colour the tint set last (tests read it).
    ArgbColour GetTintColour() const { return tintColour_; }

    // ---- Model -------------------------------------------------------------------------------------
    SceneNode* GetModel() const { return model_; }
    AnimController* GetAnimController() const { return anim_; }
    SceneNode* GetTrackSmoke() const { return trackSmoke_; }
    void SetTrackSmoke(SceneNode* node);

protected:
    // The class's model: a deep clone of the type's prototype (an empty transform node when the
    // prototype is missing), with its animation controller.
    void BuildModelFromPrototype();
    void SetModel(SceneNode* model);
    // The level, grid and team list of the unit's battle; null outside one.
    TeamList* GetTeamList() const;
    HexGrid* GetGrid() const;
    Level* GetLevel() const;
    // The host's frame delta (0 without a timer).
    float FrameDelta() const;

    Route route_;
    int modelYaw_ = 0;
    float hitShake_ = 0.0f;
    int highlight_ = 0;
    int oddsPercent_ = 0;
    int loadState_ = 0;
    int loadWait_ = 0;
    int jumping_ = 0;
    int hexStepDone_ = 0;
    UnitSoundHandle moveSound_ = 0;

private:
    void PlayFirstAction();
    void FreeTintMaterial();

    SceneNode* model_ = nullptr;
    AnimController* anim_ = nullptr;
    SceneNode* trackSmoke_ = nullptr;
    int baseMaterial_ = 0; // the model's material that the tint replaces
    int tintMaterial_ = 0;
    uint32_t tintSerial_ = 0; // the tint's serial, telling it from a later material at its id
    int teamMaterial_ = 0;
    ArgbColour tintColour_ = 0;
    int appliedMaterial_ = 0; // the material the swap pairs show now
    bool firstActionPending_ = false;
};

// ---- Factory and shared state ---------------------------------------------------------------------

// The only unit factory, under the unit-factory lock: the class of the type (a LightTank for a
// type outside 1..24), initialised with its material name and the id (0: the next serial).
std::unique_ptr<UnitBase> CreateUnitBase(UnitType type, Team* team, int unitId);
// The lock every creation holds, on either thread.
Lock& UnitFactoryLock();

// The random stream the calling thread's unit creations draw from: stream 0 on the main
// thread; a planning thread sets its own for as long as it runs.
RandomStream& UnitCreationStream();
class ScopedUnitCreationStream
{
public:
    explicit ScopedUnitCreationStream(RandomStream& stream);
    ~ScopedUnitCreationStream();
    ScopedUnitCreationStream(const ScopedUnitCreationStream&) = delete;
    ScopedUnitCreationStream& operator=(const ScopedUnitCreationStream&) = delete;

private:
    RandomStream* previous_;
};

// The team-tinted materials, by type and team kind; 0 = not made yet.
void ClearUnitTeamMaterialCache();
int GetCachedTeamMaterial(int type, int teamKind);
// Entries made since the last clear (tests count them).
int CountCachedTeamMaterials();

// Damage table x the promotion multiplier (level clamped to 0..2); 0 for types outside 1..24.
float LookupDamage(int attacker, int target, int promotion);

// Draws a display record onto the target with the font and atlas (any may be null: that part is
// left out).
void DrawUnitHudRecord(const UnitHudRecord& record, RenderTarget* target, Font* font, int atlas);
