// A unit and its orders as the battle sees them: the abstract base that the units implement,
// with the fields that the team list's undo, a saved battle's restore and a spawn write, and
// the queue of up to six owned orders.
//
// Units refer to each other by unit id (carrier and cargo), never by a pointer kept across
// steps; GetCarrier and GetCargo look the id up in the battle's teams. The operations with a
// base body answer by unit type, so a unit class only overrides what it does differently.
//
// Threads: a unit is built completely before its team publishes it into a slot; afterwards the
// planning thread only reads it (lookups, counts), while the main thread runs it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "battle/FillContext.h"
#include "battle/HexCoord.h"
#include "battle/UnitType.h"
#include "core/MathTypes.h"

class HexGrid;
struct HexScratchLayer;
class SceneNode;
class Team;
class Unit;

enum UnitState : int32_t
{
    UNIT_UNPLACED = 0, // made, not yet on the map (a purchase of the computer player)
    UNIT_IDLE = 1,
    UNIT_ACTING = 2,
    UNIT_DYING = 3,
    UNIT_DEAD = 4,
};

// Order kinds the battle looks for.
inline constexpr int UNIT_ACTION_ROUTE_MOVE = 1;
inline constexpr int UNIT_ACTION_LOAD_CARGO = 4;
inline constexpr int UNIT_ACTION_MOVE = 10;
inline constexpr int UNIT_ACTION_KILL = 11;

inline constexpr int UNIT_ORDER_SLOTS = 6;

// Base of the unit orders: a step family run by its unit, one step per fixed step.
class UnitAction
{
public:
    UnitAction();
    virtual ~UnitAction() = default;
    UnitAction(const UnitAction&) = delete;
    UnitAction& operator=(const UnitAction&) = delete;

    // One step; true when the order is done (the unit then disposes of it). first is set on
    // the order's first step.
    virtual bool Update(bool first) = 0;
    virtual int GetKind() const = 0;
    // True with the destination for a move to a hex; false for every other order.
    virtual bool GetDestination(HexCoord& out) const
    {
        (void)out;
        return false;
    }

    // From one program-wide counter (both threads make orders), 1 for the first order.
    int GetSerial() const { return serial_; }
    Unit* GetOwner() const { return owner_; }
    void SetOwner(Unit* unit) { owner_ = unit; }

private:
    int serial_ = 0;
    Unit* owner_ = nullptr;
};

// The values of a unit that other objects read and write directly.
struct UnitFields
{
    HexCoord hex;
    Vec3 position; // world position of the reference point
    Team* team = nullptr;
    UnitState state = UNIT_IDLE;
    int32_t facing = 0;   // 0..5
    int32_t moveStep = 0; // fixed steps within the current hex step
    float movePoints = 0.0f;
    float health = 1.0f;
    int32_t id = 0; // never 0 for a live unit
    int32_t carrierId = 0;
    int32_t cargoId = 0;
    int32_t airborne = 0;
    float groundHeight = 0.0f; // saved ground height
    float fuel = 0.0f;
    int32_t ammo = 0;
    int32_t promotion = 0;
    int32_t actionsTaken = 0; // this turn
    int32_t kills = 0;
    float moveStartPoints = 0.0f; // noted when a move starts; its fuel is charged from it
    int32_t aiTag = 0;
    int32_t scripted = 0;
    int32_t showOdds = 0;
    int32_t lastTargetId = 0;
    float turnStartHealth = 1.0f;
    float waitTimer = 0.0f; // seconds; busy while it runs
    float savedFuel = 0.0f;
    int32_t savedAmmo = 0;
};

class Unit
{
public:
    // team may be null (a unit outside any team); unitId as given.
    Unit(Team* team, int unitId);
    virtual ~Unit();
    Unit(const Unit&) = delete;
    Unit& operator=(const Unit&) = delete;

    // Writable fields. Every write of a unit's hex or links goes through here or SetHex, which
    // tell the team list's hex index that placements may have changed.
    UnitFields& Fields()
    {
        NotePlacementChange();
        return fields_;
    }
    const UnitFields& Fields() const { return fields_; }
    // A counter that grows with every possible change of a unit's place, link or slot.
    static uint32_t PlacementGeneration();
    static void NotePlacementChange();

    // ---- Orders ----------------------------------------------------------------------------
    // Appends the order and sets Acting; false (the order disposed of, nothing changed) when
    // the queue is full or the order is null.
    bool QueueAction(std::unique_ptr<UnitAction> order);
    // Puts the order at the place, disposing of the one there, and sets Acting; false (the order
    // disposed of) for a place outside the filled part of the queue plus one, or a null order.
    bool SetAction(std::unique_ptr<UnitAction> order, int index);
    // Searching back from place count - 1, the first move to a hex (kind 10) and its place.
    UnitAction* FindLastMoveAction(int count, int& index) const;
    // Empties the queue and sets Idle, then tells the unit (OnActionsCancelled).
    void CancelActions();
    int GetActionCount() const { return actionCount_; }
    // Places a QueueAction would still take.
    int GetFreeActionPlaces() const { return UNIT_ORDER_SLOTS - actionCount_; }
    UnitAction* GetAction(int index) const;

    // ---- State -------------------------------------------------------------------------------
    virtual UnitType GetType() const = 0;
    int GetId() const { return fields_.id; }
    UnitState GetState() const { return fields_.state; }
    void SetState(UnitState state) { fields_.state = state; }
    float GetHealth() const { return fields_.health; }
    void SetHealth(float health) { fields_.health = health; }
    int GetFacing() const { return fields_.facing; }
    // Facings come from saves and scripts too: anything outside 0..5 is taken as 0.
    void SetFacing(int facing) { fields_.facing = facing >= 0 && facing <= 5 ? facing : 0; }
    Team* GetTeam() const { return fields_.team; }
    // The owning team's kind, 0 without a team.
    int GetTeamKind() const;
    virtual void SetTeam(Team* team) { fields_.team = team; }
    // Wait timer running, or Acting or Dying; the timer is cleared first while waits are cut
    // short (AreWaitsShortened).
    virtual bool IsBusy() const;
    int GetAiTag() const { return fields_.aiTag; }
    void SetAiTag(int tag) { fields_.aiTag = tag; }
    void SetScripted(int flag) { fields_.scripted = flag; }
    int GetShowOdds() const { return fields_.showOdds; }
    virtual void SetShowOdds(int flag, Unit* attacker);

    // ---- Place -------------------------------------------------------------------------------
    // A carried unit answers its carrier's hex.
    HexCoord GetHex() const;
    // Sets the hex and the world position (on the battle's grid when there is one).
    virtual void SetHex(HexCoord hex);
    // The units named by the stored ids, in any team of the battle; null for id 0 or none.
    Unit* GetCarrier() const;
    Unit* GetCargo() const;
    // The carrier's (and its carrier's) airborne state, else the own flag. A chain of carriers
    // that comes back on itself (a damaged save) stops at the first repeat.
    bool IsAirborne() const;
    virtual void SetAirborne(int flag);

    // ---- Turn and supplies ------------------------------------------------------------------
    // The type's move points, capped by the fuel left when the type uses fuel.
    float GetMaxMovePoints() const;
    virtual float GetMovePoints() const { return fields_.movePoints; }
    virtual void SetMovePoints(float points) { fields_.movePoints = points; }
    void SetFuel(float fuel) { fields_.fuel = fuel; }
    virtual void ResetTurn();
    void SaveSupplies();
    void RestoreSupplies();
    // Places an unplaced unit on its hex (random facing, Idle, build effect) and makes its team
    // pay its price.
    virtual void Deploy();
    virtual void PlayBuildEffect() {}
    virtual void StartIdle() {}
    virtual void Celebrate(int flag) { (void)flag; }
    // Plays an animation action of the model ("dangle" for a unit hanging under an aircraft).
    virtual void PlayAction(std::string_view action) { (void)action; }

    // ---- Per step and per frame --------------------------------------------------------------
    virtual void UpdateFrame() {}
    // One fixed step: the wait timer, then the head of the order queue.
    virtual void UpdateOrders();
    virtual void DrawHud() {}
    // Whether the node is an enabled node of the unit's model tree; false for null.
    virtual bool ContainsNode(const SceneNode* node) const
    {
        (void)node;
        return false;
    }

    // ---- Steps of the order runner -----------------------------------------------------------
    // First in every fixed step: an aircraft eases towards its flight height.
    virtual void UpdateFlightHeight() {}
    // Every fixed step of an Idle unit whose wait timer has run out.
    virtual void UpdateIdle() {}
    // A Dying unit whose death has played out dies finished in the next step.
    virtual bool IsDeathFinished() const { return true; }
    // Not finished: the unit starts dying (Dying). Finished: Dead, and both links cut; a unit
    // it carries dies finished with it. killer may be null.
    virtual void Die(int finished, Unit* killer);
    // Whether waits are cut short now (instant moves, fast-forward): IsBusy then clears the
    // wait timer first. The battle knows only the profile's instant-move flag.
    virtual bool AreWaitsShortened() const;
    // After CancelActions emptied the queue.
    virtual void OnActionsCancelled() {}

    // ---- Abilities (by type unless a class says otherwise) ---------------------------------
    virtual bool CanMove() const;
    virtual bool CanAttackNow() const;
    // Whether this unit, at the pose (default: as it stands), may attack the target.
    bool CanAttackTarget(const Unit* target) const { return CanAttackTarget(target, AttackerPose()); }
    virtual bool CanAttackTarget(const Unit* target, const AttackerPose& pose) const;
    virtual void GetAttackRange(int& minimum, int& maximum) const;
    virtual bool HasWeapon() const;
    virtual bool IsAircraft() const { return IsAirType(GetType()); }
    virtual bool IsTransport() const;
    virtual bool CanCarryType(UnitType type) const { return TypeCanCarry(GetType(), type); }
    // A transport without cargo with another unit of its team on its hex, neither carried nor
    // carrying, of a type it can carry.
    bool CanLoadUnitOnHex() const;
    virtual bool IsFixture() const { return GetType() == UT_DOOR; }
    virtual bool IsInLayer(int airborne) const;
    virtual bool IsBlockedBy(const Unit* other) const;
    // The unit's potential damage per target type into the threat of the hexes it can reach, on
    // the context's layer; the unit itself is left alone.
    virtual void AddThreat(HexGrid& grid, const FillContext& context)
    {
        (void)grid;
        (void)context;
    }
    // w = kills x 0.25 + 0.5 (negated for own 0) on the own hex, 0.75 w on each neighbour that is
    // Land without a feature or structure; into the layer (null: the grid's main layer).
    void AddWeightToGrid(HexGrid& grid, int own, HexScratchLayer* layer = nullptr) const;

private:
    void Retire(std::unique_ptr<UnitAction> order);
    void DieFinished();

    std::unique_ptr<UnitAction> orders_[UNIT_ORDER_SLOTS];
    int actionCount_ = 0;
    int lastRunSerial_ = 0;
    UnitAction* running_ = nullptr;
    std::unique_ptr<UnitAction> retiring_;
    UnitFields fields_;
};
