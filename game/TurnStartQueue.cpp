/*
 * Collects the upkeep of the side whose turn begins into a fixed array of events, then plays them
 * one at a time. BuildTurnStartEvents clears the queue, fills it in four passes over structures
 * and units, and sorts it by hex. Each call to the queue's Step then advances the event at index_,
 * moving on when that event returns 1. An event acts in state 0 and, with upkeeps shown, spends
 * later steps waiting. SetGame must come before the queue's own BuildTurnStartEvents, and
 * CoinEffectInit before any coins can appear.
 */
#include "game/TurnStartQueue.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "battle/HexGrid.h"
#include "battle/Level.h"
#include "battle/LevelParts.h"
#include "battle/StringTable.h"
#include "battle/Structure.h"
#include "battle/StructureManager.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "game/Game.h"
#include "game/SoundManager.h"
#include "scene/ParticleEmitter.h"
#include "scene/SceneFile.h"
#include "scene/SceneNode.h"
#include "units/UnitBase.h"

namespace {

constexpr uint32_t kFlagUpkeeps = 0x02;
constexpr int kIncome = 50;
constexpr int kMillion = 1000000;
constexpr int kSoundKaChing = 36;
constexpr int kSoundRestocked = 37;
constexpr float kFuelDrainPercent = 5.0f;

// The template that PlaceCoins clones; while it is null, refineries pay without showing coins.
SceneNode* g_coins = nullptr;

// Relies on the aircraft types lying side by side in the unit type enum, both ends included. A
// type added outside this range would burn no fuel here.
bool IsAircraftType(int type)
{
    return type >= UT_SKYHOOK && type <= UT_FIGHTER;
}

// Walks the whole model, because ReapCoins frees a copy only when every emitter in its tree has
// finished; one child left looping could keep the copy standing.
void MakeOneShot(SceneNode* node)
{
    SetEmitterOneShot(node, 1);
    if (ParticleEmitter* e = node->GetEmitter())
        e->settings.oneShot = 1;
    for (SceneNode* child : node->children)
        MakeOneShot(child);
}

// Id 0, an unknown id and a dead unit all give null, so callers handle them alike. The downcast
// relies on the team list holding UnitBase objects.
UnitBase* FindUnit(Game& game, int id)
{
    TeamList* teams = game.GetTeamList();
    Unit* u = teams && id ? teams->FindUnitById(id) : nullptr;
    return u && u->GetState() != UNIT_DEAD ? static_cast<UnitBase*>(u) : nullptr;
}

void AddText(Game& game, const std::string& text, const Vec3& at)
{
    if (Level* level = game.GetLevel())
        if (FloatingText* texts = level->GetFloatingText())
            texts->Add(text, at);
}

std::string Marked(const char* icon, const char* key)
{
    return std::string(icon) + LookupString(key).ToUtf8();
}

// A node without an emitter counts as finished; one running emitter anywhere below keeps the whole
// tree unfinished.
bool EmittersFinished(SceneNode* node)
{
    if (ParticleEmitter* e = node->GetEmitter())
        if (!e->IsFinished())
            return false;
    for (SceneNode* child : node->children)
        if (!EmittersFinished(child))
            return false;
    return true;
}

// Income of a refinery of the kind whose turn begins.
class TurnStartIncomeEvent : public TurnStartEvent
{
public:
    // The queue is held by reference, which works because the queue owns this event and so
    // outlives it.
    TurnStartIncomeEvent(Game& game, int slot, HexCoord hex, int kind, TurnStartQueue& queue)
        : TurnStartEvent(game, slot, hex), kind_(kind), queue_(queue)
    {
    }
    int Step() override
    {
        if (state_ != 0)
            return Wait();
        Level* level = game_.GetLevel();
        StructureManager* structures = level ? level->GetStructureManager() : nullptr;
        // The subject is the structure slot plus one, hence the subtraction.
        Structure* refinery = structures ? structures->GetStructure(subject_ - 1) : nullptr;
        if (!refinery)
            return 1;
        // The enemy's refineries show their income without paying: it is paid its own way.
        if (kind_ != TEAM_ENEMY) {
            if (Team* team = game_.GetTeamList()->FindTeam(kind_))
                AddTeamCash(*team, kIncome);
            if (kind_ == TEAM_BLUE && game_.GetGameMode() != GAME_MODE_PASS_AND_PLAY) {
                if (Profile* profile = game_.GetProfile()) {
                    const int before = profile->GetLifetimeIncome();
                    profile->AddLifetimeIncome(kIncome);
                    // Awards on the crossing only: 999,960 + 50 passes the million, while a total
                    // already at 1,000,000 fails the first test.
                    if (before < kMillion && before + kIncome >= kMillion && game_.GetAchievements())
                        game_.GetAchievements()->AwardAchievement(ACHIEVEMENT_MILLIONAIRE);
                }
            }
        }
        // The level cannot be null here, since the refinery was found through it.
        const Vec3 at = level->GetHexGrid().HexToWorldOnSurface(hex_);
        AddText(game_, "@X[000]+50", at);
        // The cash and the text come before this exit, so they do not depend on the upkeeps flag;
        // the pulse, camera flight, coins and sound do.
        if (!Upkeeps())
            return 1;
        refinery->StartPulse();
        game_.GetCameraController()->FlyToHex(hex_);
        queue_.PlaceCoins(at);
        game_.GetSoundManager()->PlayLevelSound(kSoundKaChing, 0);
        StartWait();
        return 0;
    }

private:
    int kind_ = 0;
    TurnStartQueue& queue_;
};

class TurnStartDrainEvent : public TurnStartEvent
{
public:
    using TurnStartEvent::TurnStartEvent;
    int Step() override
    {
        UnitBase* unit = FindUnit(game_, subject_);
        // Tested before the missing-unit check: once the crashed aircraft counts as dead, FindUnit
        // gives null, and the queue would move on while the crash still plays.
        if (state_ == 2) {
            TeamList* teams = game_.GetTeamList();
            const bool busy =
                (teams && teams->IsActionInProgress()) || game_.GetCameraController()->IsBattleZoomActive();
            return busy ? 0 : 1;
        }
        if (!unit)
            return 1;
        if (state_ == 1) {
            if (!Wait())
                return 0;
            // The fuel is judged only after the wait, so the loss is shown before the aircraft
            // falls. If it crashes, the event stays alive in state 2.
            return Crash(*unit) ? 0 : 1;
        }
        if (Upkeeps()) {
            unit->StartWaitTimer();
            game_.GetCameraController()->FlyToUnit(*unit);
        }
        char text[32];
        std::snprintf(text, sizeof text, "@X[003]-%i%%", int(kFuelDrainPercent));
        AddText(game_, text, unit->GetTopPosition());
        const UnitBasicParams* params = GetBasicParams(unit->GetType());
        const float maximum = params ? params->maxFuel : 0.0f;
        // The loss is a share of the type's maximum, not of what is left: a maximum of 60 costs 3
        // each time. Without parameters the maximum is 0 and nothing burns.
        unit->SetFuel(unit->Fields().fuel - maximum * kFuelDrainPercent / 100.0f);
        if (Upkeeps()) {
            StartWait();
            return 0;
        }
        // The result is ignored because the event ends either way; nobody waits for the crash
        // without upkeeps.
        Crash(*unit);
        return 1;
    }

private:
    // Out of fuel: the aircraft comes down (with its effects); true when it does.
    bool Crash(UnitBase& unit)
    {
        // Exactly empty also crashes. Fuel of 2 less a drain of 3 gives -1, which is set back to 0
        // before the unit dies.
        if (unit.Fields().fuel > 0.0f)
            return false;
        unit.SetFuel(0.0f);
        unit.Die(0, nullptr);
        state_ = 2;
        return true;
    }
};

// An event on one unit: its work at the first step, then, with upkeeps shown, the wait before
// the next event. A unit gone since the event was queued ends it at once.
class TurnStartUnitEvent : public TurnStartEvent
{
public:
    using TurnStartEvent::TurnStartEvent;
    int Step() override
    {
        if (state_ != 0)
            return Wait();
        UnitBase* unit = FindUnit(game_, subject_);
        if (!unit)
            return 1;
        Apply(*unit);
        if (!Upkeeps())
            return 1;
        StartWait();
        return 0;
    }

protected:
    // Runs once per event, on a unit that is not dead. The change to the unit must happen here
    // whether or not upkeeps are shown; only camera and sound depend on the flag.
    virtual void Apply(UnitBase& unit) = 0;
};

class TurnStartRepairEvent : public TurnStartUnitEvent
{
public:
    using TurnStartUnitEvent::TurnStartUnitEvent;

protected:
    void Apply(UnitBase& unit) override
    {
        if (Upkeeps()) {
            unit.StartWaitTimer();
            game_.GetCameraController()->FlyToUnit(unit);
            game_.GetSoundManager()->PlayLevelSound(kSoundRestocked, 0);
        }
        unit.SetHealth(1.0f);
        unit.Resupply(1);
        unit.SetMovePoints(unit.GetMaxMovePoints());
        AddText(game_, Marked("@X[002]", "REPAIRED"), unit.GetTopPosition());
    }
};

class TurnStartResupplyEvent : public TurnStartUnitEvent
{
public:
    using TurnStartUnitEvent::TurnStartUnitEvent;

protected:
    void Apply(UnitBase& unit) override
    {
        if (Upkeeps())
            game_.GetCameraController()->FlyToUnit(unit);
        // Unlike the repair event, this one does not set health; it refills supplies and move
        // points.
        unit.Resupply(0);
        unit.SetMovePoints(unit.GetMaxMovePoints());
    }
};

class TurnStartNopeEvent : public TurnStartUnitEvent
{
public:
    using TurnStartUnitEvent::TurnStartUnitEvent;

protected:
    void Apply(UnitBase& unit) override
    {
        if (Upkeeps())
            game_.GetCameraController()->FlyToUnit(unit);
        AddText(game_, Marked("@X[010]", "GEN_NOPE"), unit.GetTopPosition());
        // The first argument follows the flag: 0, as in the fuel crash, when upkeeps are shown,
        // and 1 when the event is applied at once.
        unit.Die(Upkeeps() ? 0 : 1, nullptr);
    }
};

// The pad itself only carries the team; what it serves is decided by the type of the structure it
// belongs to. A pad without a parent serves nothing.
bool IsServicePad(const Structure* pad, int kind)
{
    if (!pad || pad->GetType() != STRUCTURE_BUILD_PAD || pad->GetTeam() != kind || !pad->GetParent())
        return false;
    const int parent = pad->GetParent()->GetType();
    return parent == STRUCTURE_SUPPLY_SHED || parent == STRUCTURE_REPAIR || IsProducerType(parent);
}

} // namespace

// A game without a profile counts as upkeeps off.
bool TurnStartEvent::Upkeeps() const
{
    return game_.GetProfile() && (game_.GetProfile()->GetFlags() & kFlagUpkeeps);
}

// Counts calls of 0.02 s each, not measured time: from 0.75 the 37th leaves 0.01 and the 38th
// returns 1.
int TurnStartEvent::Wait()
{
    timeLeft_ -= 0.02f;
    return timeLeft_ <= 0.0f ? 1 : 0;
}

TurnStartQueue::~TurnStartQueue()
{
    Clear();
}

void TurnStartQueue::Clear()
{
    for (std::unique_ptr<TurnStartEvent>& e : slots_)
        e.reset();
    index_ = 0;
    for (SceneNode* c : coins_) {
        // Detached before deletion, or the scene would keep a child pointer to a freed node.
        DetachNode(c);
        delete c;
    }
    coins_.clear();
}

// The filled slots form an unbroken run from 0, since Add takes the first empty one and only Clear
// empties them; the first gap is therefore the count.
int TurnStartQueue::Count() const
{
    int n = 0;
    while (n < TURN_START_EVENT_SLOTS && slots_[n])
        ++n;
    return n;
}

bool TurnStartQueue::Add(std::unique_ptr<TurnStartEvent> event)
{
    const int n = Count();
    if (n >= TURN_START_EVENT_SLOTS)
        return false;
    slots_[n] = std::move(event);
    return true;
}

void TurnStartQueue::PlaceCoins(const Vec3& point)
{
    SceneNode* scene = game_ ? game_->GetExplosionScene() : nullptr;
    if (!g_coins || !scene)
        return;
    SceneNode* copy = CloneNode(g_coins, 1);
    if (!copy)
        return;
    AttachChild(scene, copy);
    copy->local = RotationXMatrix(-90.0f);
    // Written after the rotation, because that assignment replaces the whole matrix and would wipe
    // the position. The world update follows both.
    copy->local.row[3].Set(point.x, point.y, point.z);
    UpdateWorldFromParent(copy);
    coins_.push_back(copy);
}

void TurnStartQueue::ReapCoins()
{
    // A coins copy goes once its emitters have played out, so long battles do not pile them up.
    for (size_t i = 0; i < coins_.size();) {
        if (EmittersFinished(coins_[i])) {
            DetachNode(coins_[i]);
            delete coins_[i];
            // The last copy takes the freed place and i stays put, so the moved copy is checked
            // next.
            coins_[i] = coins_.back();
            coins_.pop_back();
        } else {
            ++i;
        }
    }
}

void TurnStartQueue::SortByHex()
{
    // Column by column from the left, each from its highest row down; equal hexes keep the order
    // they were collected in.
    std::stable_sort(slots_, slots_ + Count(), [](const auto& a, const auto& b) {
        // For example (2,3), (1,0), (2,5) are played as (1,0), (2,5), (2,3).
        const HexCoord ha = a->GetHex(), hb = b->GetHex();
        if (ha.column != hb.column)
            return ha.column < hb.column;
        return ha.row > hb.row;
    });
}

bool TurnStartQueue::Step()
{
    ReapCoins();
    if (index_ >= TURN_START_EVENT_SLOTS || !slots_[index_])
        return true;
    // A finished event stays in its slot until Clear. The call that finishes the last event still
    // returns false; the next one reports the queue done.
    if (slots_[index_]->Step())
        ++index_;
    return false;
}

int TurnStartQueue::BuildTurnStartEvents(TeamList& list)
{
    (void)list;
    // The leading :: reaches the free function; the plain name would find this one-argument member
    // instead.
    return game_ && ::BuildTurnStartEvents(*game_, *this) ? Count() : 0;
}

int BuildTurnStartEvents(Game& game, TurnStartQueue& queue)
{
    queue.Clear();
    Level* level = game.GetLevel();
    TeamList* teams = game.GetTeamList();
    Team* team = teams ? teams->GetCurrentTeam() : nullptr;
    if (!level || !teams || !team)
        return 0;
    const int kind = team->GetKind();
    StructureManager* structures = level->GetStructureManager();
    // Once 100 events are queued the remaining passes add nothing, so the earlier passes take
    // precedence.
    auto full = [&] { return queue.Count() >= TURN_START_EVENT_SLOTS; };

    for (int slot = 0; structures && slot < STRUCTURE_SLOTS && !full(); ++slot) {
        Structure* s = structures->GetStructure(slot);
        if (s && s->GetType() == STRUCTURE_REFINERY && s->GetTeam() == kind)
            queue.Add(std::make_unique<TurnStartIncomeEvent>(game, slot + 1, s->GetHex(), kind, queue));
    }
    // No fuel is burned on the first day.
    if (teams->GetDay() >= 2) {
        for (int i = 0; i < TEAM_UNIT_SLOTS && !full(); ++i) {
            Unit* u = team->GetUnit(i);
            if (u && u->GetTeamKind() == kind && IsAircraftType(u->GetType()) && u->IsAirborne())
                queue.Add(std::make_unique<TurnStartDrainEvent>(game, u->GetId(), u->GetHex()));
        }
    }
    for (int i = 0; i < TEAM_UNIT_SLOTS && !full(); ++i) {
        UnitBase* u = static_cast<UnitBase*>(team->GetUnit(i));
        if (!u || u->GetTeamKind() != kind || u->IsAirborne())
            continue;
        // The margin below 1.0 keeps a rounding error in health from queuing a repair.
        if (!u->NeedsSupplies(1.0f, false) && !(u->GetHealth() < 0.999f))
            continue;
        Structure* under = structures ? structures->FindAt(u->GetHex()) : nullptr;
        if (IsServicePad(under, kind))
            queue.Add(std::make_unique<TurnStartRepairEvent>(game, u->GetId(), u->GetHex()));
        else if (under && under->GetType() == STRUCTURE_BUILD_PAD && under->GetTeam() == kind)
            continue; // an own pad of another kind of structure serves nothing
        else if (u->FindAdjacentSupplier())
            queue.Add(std::make_unique<TurnStartResupplyEvent>(game, u->GetId(), u->GetHex()));
    }
    for (int t = 0; t < TEAM_LIST_SLOTS && !full(); ++t) {
        Team* other = teams->GetTeam(t);
        if (!other || other == team)
            continue;
        for (int i = 0; i < TEAM_UNIT_SLOTS && !full(); ++i) {
            Unit* u = other->GetUnit(i);
            if (!u || u->IsAirborne() || u->GetState() == UNIT_DEAD)
                continue;
            Structure* pad = structures ? structures->FindAt(u->GetHex()) : nullptr;
            if (!pad || pad->GetType() != STRUCTURE_BUILD_PAD || !pad->GetParent())
                continue;
            const Structure* producer = pad->GetParent();
            if (!producer->IsProducer() || producer->GetTeam() != kind)
                continue;
            // Tested against the pad's team, so a unit of an allied side may stand there unharmed.
            if (game.AreEnemies(u->GetTeam(), teams->FindTeam(pad->GetTeam())))
                queue.Add(std::make_unique<TurnStartNopeEvent>(game, u->GetId(), u->GetHex()));
        }
    }
    const int n = queue.Count();
    if (n >= 2) {
        queue.SortByHex();
    }
    return n > 0 ? 1 : 0;
}

void CoinEffectInit()
{
    // Deleting first lets this run again without leaking the earlier template.
    delete g_coins;
    g_coins = LoadModel("Particles/Coins");
    if (g_coins)
        MakeOneShot(g_coins);
}

void CoinEffectShutdown()
{
    delete g_coins;
    g_coins = nullptr;
}

SceneNode* GetCoinEffect()
{
    return g_coins;
}
