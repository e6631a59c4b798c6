// The upkeep played at the start of a side's turn: refineries pay, airborne aircraft burn fuel,
// units on their own service pads are repaired, units beside a supplier are resupplied, and
// enemies on the side's production pads are destroyed. BuildTurnStartEvents collects these into
// the queue, sorted by hex; the turn-start-events state steps the queue once per fixed step
// until it is done. With the profile's upkeeps flag each event flies the camera to its place,
// shows its effect and waits 0.75 s; without it each applies its effect at once.
//
// Events name their subject by unit id (or structure slot) and look it up at each step: a
// subject gone since the queue was built ends its event.
#pragma once

#include <memory>
#include <vector>

#include "battle/HexCoord.h"
#include "core/MathTypes.h"

class Game;
class SceneNode;
class TeamList;

inline constexpr int TURN_START_EVENT_SLOTS = 100;
inline constexpr float TURN_START_WAIT = 0.75f;
inline constexpr int ACHIEVEMENT_MILLIONAIRE = 14;

class TurnStartEvent
{
public:
    TurnStartEvent(Game& game, int subject, HexCoord hex) : game_(game), subject_(subject), hex_(hex) {}
    virtual ~TurnStartEvent() = default;
    // One fixed step; 1 when the event is finished.
    virtual int Step() = 0;
    HexCoord GetHex() const { return hex_; }
    int GetState() const { return state_; }

protected:
    bool Upkeeps() const;
    // The 0.75 s wait of the upkeeps: 1 when it is over.
    int Wait();
    void StartWait()
    {
        state_ = 1;
        timeLeft_ = TURN_START_WAIT;
    }

    Game& game_;
    int subject_ = 0; // unit id, or structure slot + 1
    HexCoord hex_;
    int state_ = 0; // 0 start, 1 waiting, 2 waiting for a crash to play out
    float timeLeft_ = 0.0f;
};

class TurnStartQueue
{
public:
    TurnStartQueue() = default;
    virtual ~TurnStartQueue();
    TurnStartQueue(const TurnStartQueue&) = delete;
    TurnStartQueue& operator=(const TurnStartQueue&) = delete;

    // The game the events act on (not owned).
    void SetGame(Game* game) { game_ = game; }
    // Fills the queue with the current team's turn-start events; their number.
    virtual int BuildTurnStartEvents(TeamList& list);
    // One fixed step of the queue; true when it is done (past the last slot or at an empty one).
    virtual bool Step();
    // Deletes every event, and every coins effect still standing.
    void Clear();

    int GetIndex() const { return index_; }
    int Count() const;
    TurnStartEvent* GetEvent(int slot) const
    {
        return slot >= 0 && slot < TURN_START_EVENT_SLOTS ? slots_[slot].get() : nullptr;
    }
    // Appends an event; false when all slots are taken.
    bool Add(std::unique_ptr<TurnStartEvent> event);
    void SortByHex();
    // Places a copy of the coins effect at the point (kept until its emitters finish).
    void PlaceCoins(const Vec3& point);
    int CountCoins() const { return int(coins_.size()); }

private:
    void ReapCoins();

    Game* game_ = nullptr;
    std::unique_ptr<TurnStartEvent> slots_[TURN_START_EVENT_SLOTS];
    int index_ = 0;
    std::vector<SceneNode*> coins_;
};

// The queue's collection for the game's current team: 1 when any event was queued.
int BuildTurnStartEvents(Game& game, TurnStartQueue& queue);

// The coins effect "Particles/Coins", loaded at boot and deleted at shutdown (global asset hooks).
void CoinEffectInit();
void CoinEffectShutdown();
SceneNode* GetCoinEffect();
