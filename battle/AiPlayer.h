// The computer player as the teams and the turn order see it.
//
// A computer team owns one AiPlayer, which plans on a worker thread and keeps a record per
// unit. Lookups never read those records directly: they take an AiView, the planner's picture
// of the world (its own units at the hexes they are heading to, its planned kills gone), or
// null for the world as it is. The planner passes its own view; the main thread passes the one
// TeamList::GetPlayingView hands out, which exists only while the playing computer team is not
// thinking, so the records are never read while the planning thread writes them.
//
// Lock order: a team's Lock, the unit-factory lock, then the AiPlayer's own lock, if it has one.
// A team calls AddUnit and SetUnitHold while holding its Lock; an AiPlayer must never take a
// team's Lock while it holds its own.
#pragma once

#include "battle/HexCoord.h"

class Team;
class Unit;

class AiView
{
public:
    virtual ~AiView() = default;

    // The team whose plan this is.
    virtual const Team* GetViewTeam() const = 0;
    // Among the units whose planned destination is the hex: without airborneOnly the first that
    // is not airborne, else the last airborne one; with it only airborne units count (the last).
    virtual Unit* FindUnitHeadingTo(HexCoord hex, bool airborneOnly) const = 0;
    // True with the destination when the unit's record has one (out unchanged otherwise).
    virtual bool GetUnitDestination(int unitId, HexCoord& out) const = 0;
    // The share of the unit's health (1.0 = destroyed) the planned attacks already take.
    virtual float GetPlannedDamage(int unitId) const = 0;
    // The unit's record holds it in place.
    virtual bool IsUnitHeld(int unitId) const = 0;
};

class AiPlayer : public AiView
{
public:
    explicit AiPlayer(Team& team) : team_(team) {}
    ~AiPlayer() override = default;
    AiPlayer(const AiPlayer&) = delete;
    AiPlayer& operator=(const AiPlayer&) = delete;

    Team& GetTeam() const { return team_; }
    const Team* GetViewTeam() const override { return &team_; }

    // The turn machine: started at the team's turn start, stepped once per fixed step.
    virtual void BeginTurn() = 0;
    virtual void StepTurn() = 0;
    // Starts the turn's planning thread: the game's turn entry calls it once the turn-start
    // events and the day-start script are done, so the planner sees the world they leave.
    virtual void StartPlanning() {}
    // Asks a running planning thread to stop and joins it; nothing when none runs. Safe to
    // call again.
    virtual void StopThread() = 0;
    // The game flow's name for StopThread.
    void StopThinking() { StopThread(); }
    // True from before the planning thread starts until it has been joined: while it may read
    // the world or write the records. Read from both threads. While it is true the team list
    // neither rebuilds its hex index nor hands out the playing view.
    virtual bool IsThinking() const = 0;
    // True once the turn machine has played the side's turn to its end: the game flow then
    // starts the next turn.
    virtual bool IsTurnOver() const { return false; }

    // A record for a new unit (nothing when all 48 are taken), and its removal.
    virtual void AddUnit(Unit& unit) = 0;
    virtual void RemoveUnit(int unitId) = 0;
    // A held unit keeps its position.
    virtual void SetUnitHold(int unitId, bool hold) = 0;

private:
    Team& team_;
};
