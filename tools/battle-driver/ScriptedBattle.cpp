// The scripted battle on Coast and its headless host.
#include "ScriptedBattle.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "battle/HexGrid.h"
#include "battle/Level.h"
#include "battle/MissionScript.h"
#include "battle/Route.h"
#include "battle/Structure.h"
#include "battle/StructureManager.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "core/RandomStream.h"
#include "scene/SceneNode.h"
#include "units/ProjectileManager.h"
#include "units/UnitBase.h"
#include "units/UnitOrders.h"
#include "units/UnitResources.h"
#include "units/UnitTables.h"
#include "units/UnitTypes.h"
#include "units/UnitsHost.h"

namespace {

// The types the map brings for both sides: the Grunt, the LightTank and the Engineer (and the
// enemy's gate). Blue is given one of every other type; green a few targets for the anti-air,
// the sea and the infantry weapons.
constexpr UnitType kBlueSpawns[] = {UT_TROOPER,   UT_MED_TANK, UT_HEAVY_TANK, UT_MLRS,      UT_ARTILLERY,
                                    UT_APC,       UT_TRUCK,    UT_FERRY,      UT_SKYHOOK,   UT_BOMBER,
                                    UT_FIGHTER,   UT_SNIPER,   UT_ANTIAIR,    UT_GRENADIER, UT_SUBMARINE,
                                    UT_DESTROYER, UT_CRUISER,  UT_AEGIS,      UT_GENERAL,   UT_SUPERSOLDIER};
constexpr UnitType kGreenSpawns[] = {UT_TROOPER, UT_FIGHTER, UT_SUBMARINE};

// Where the spawns gather: blue north of the river, green south of it; ships in the sea
// columns on the west edge.
constexpr HexCoord kBlueLand = MakeHexCoord(10, 2);
constexpr HexCoord kBlueSea = MakeHexCoord(1, 2);
constexpr HexCoord kGreenLand = MakeHexCoord(10, 9);
constexpr HexCoord kGreenSea = MakeHexCoord(1, 8);

// The day after which a battle that has not been won gives up.
constexpr int kLastDay = SCRIPTED_BATTLE_EXPECTED_DAY + 2;

bool IsSeaType(UnitType t)
{
    return t == UT_FERRY || t == UT_SUBMARINE || t == UT_DESTROYER || t == UT_CRUISER || t == UT_AEGIS;
}

UnitBase* AsUnitBase(Unit* unit)
{
    return dynamic_cast<UnitBase*>(unit);
}

bool IsLive(const Unit& u)
{
    return u.GetState() != UNIT_DEAD && u.GetState() != UNIT_DYING && u.GetState() != UNIT_UNPLACED &&
           u.GetHealth() > 0.0f;
}

Structure* FindHq(const Level& level, int owner)
{
    StructureManager* structures = level.GetStructureManager();
    for (int slot = 0; structures && slot < STRUCTURE_SLOTS; ++slot) {
        Structure* s = structures->GetStructure(slot);
        if (s && !s->GetParent() && s->GetType() == STRUCTURE_HQ && s->GetTeam() == owner)
            return s;
    }
    return nullptr;
}

bool IsNextTo(const Structure& s, HexCoord hex)
{
    for (int d = 0; d < 6; ++d) {
        HexCoord n;
        if (HexNeighbour(hex, d, n) && s.OccupiesHex(n))
            return true;
    }
    return false;
}

// The structure's hexes' nearest distance from the hex.
int DistanceTo(const Structure& s, HexCoord hex)
{
    int best = 1000;
    const HexCoord h = s.GetHex();
    for (int dc = -1; dc <= 1; ++dc)
        for (int dr = -1; dr <= 1; ++dr) {
            const HexCoord c = MakeHexCoord(h.column + dc, h.row + dr);
            if (IsValidHex(c) && s.OccupiesHex(c))
                best = std::min(best, HexDistance(c, hex));
        }
    return best;
}

// The first free hex of the right ground nearest the anchor, in a fixed order.
HexCoord FindSpawnHex(const Level& level, const TeamList& teams, UnitType type, HexCoord anchor)
{
    const HexGrid& grid = level.GetHexGrid();
    HexCoord best = NO_HEX;
    int bestDistance = 1000;
    for (int i = 0; i < HEX_CELL_COUNT; ++i) {
        const HexCoord h = HexFromCellIndex(i);
        const HexCell* c = grid.GetCell(h);
        if (!IsValidHex(h) || !c)
            continue;
        const bool sea = c->terrain == TERRAIN_SEA;
        if (IsSeaType(type) ? !sea : (c->terrain != TERRAIN_LAND || c->objectKind != CELL_OBJECT_NONE))
            continue;
        if (teams.FindStructureAt(h) || teams.ScanUnitAt(h) || teams.ScanAirUnitAt(h))
            continue;
        const int d = HexDistance(h, anchor);
        if (d < bestDistance) {
            bestDistance = d;
            best = h;
        }
    }
    return best;
}

} // namespace

ScriptedBattle::ScriptedBattle(Level& level, TeamList& teams) : level_(level), teams_(teams) {}

ScriptedBattle::~ScriptedBattle() = default;

int ScriptedBattle::GetDay() const
{
    return teams_.GetDay();
}

void ScriptedBattle::Begin()
{
    // What the game flow gives a loaded battle: the units' step costs and lookups on the grid.
    HexGrid& grid = level_.GetHexGrid();
    if (!grid.GetCostProvider())
        grid.SetCostProvider(&GetUnitTables());
    grid.SetTeamList(&teams_);
    struct Side
    {
        int kind;
        const UnitType* types;
        int count;
        HexCoord land, sea;
    };
    const Side sides[] = {
        {TEAM_BLUE, kBlueSpawns, int(std::size(kBlueSpawns)), kBlueLand, kBlueSea},
        {TEAM_GREEN, kGreenSpawns, int(std::size(kGreenSpawns)), kGreenLand, kGreenSea},
    };
    for (const Side& side : sides) {
        Team* team = teams_.FindOrCreateTeam(side.kind);
        for (int i = 0; team && i < side.count; ++i) {
            const UnitType type = side.types[i];
            const HexCoord hex = FindSpawnHex(level_, teams_, type, IsSeaType(type) ? side.sea : side.land);
            if (IsValidHex(hex))
                team->SpawnUnit(type, hex, side.kind == TEAM_BLUE ? 3 : 0, true, 1.0f);
        }
    }
    NoteHits();
    hits_.clear();
    StartTurn();
}

void ScriptedBattle::StartTurn()
{
    // What the game flow does between two turns: the dead go, the next side is chosen, and a new
    // day runs its mission scripts.
    teams_.RemoveDeadUnits();
    const int dayBefore = teams_.GetDay();
    const bool first = teams_.GetCurrentIndex() < 0;
    if (NextTeam(teams_) != 0) {
        over_ = true;
        return;
    }
    if ((first || teams_.GetDay() != dayBefore) && level_.GetScriptSet())
        level_.GetScriptSet()->RunDayStart(teams_.GetDay());
    if (teams_.GetDay() > kLastDay)
        over_ = true;
    turnSlot_ = 0;
    pendingUnit_ = 0;
}

void ScriptedBattle::EndTurn()
{
    ended_.clear();
    StartTurn();
}

HexCoord ScriptedBattle::GoalOf(const UnitBase& unit) const
{
    if (unit.GetType() == UT_ENGINEER && unit.GetTeamKind() == TEAM_BLUE)
        if (Structure* hq = FindHq(level_, TEAM_GREEN))
            return hq->GetHex();
    if (UnitBase* target = ChooseTarget(unit, NO_HEX))
        return target->GetHex();
    // Transports and the unarmed go towards the other side's HQ.
    const Structure* hq = FindHq(level_, unit.GetTeamKind() == TEAM_BLUE ? TEAM_GREEN : TEAM_BLUE);
    return hq ? hq->GetHex() : NO_HEX;
}

// The weakest enemy of the other human side the unit can attack from the hex (NO_HEX: the
// nearest such enemy wherever it stands). Green spares blue's Engineer, so that the script's
// capture goes ahead.
UnitBase* ScriptedBattle::ChooseTarget(const UnitBase& unit, HexCoord from) const
{
    const int enemy = unit.GetTeamKind() == TEAM_BLUE ? TEAM_GREEN : TEAM_BLUE;
    Team* team = teams_.FindTeam(enemy);
    UnitBase* best = nullptr;
    float bestScore = 1e9f;
    for (int i = 0; team && i < TEAM_UNIT_SLOTS; ++i) {
        UnitBase* t = AsUnitBase(team->GetUnit(i));
        if (!t || !IsLive(*t) || t->GetCarrier())
            continue;
        if (enemy == TEAM_BLUE && t->GetType() == UT_ENGINEER)
            continue;
        float score = 0.0f;
        if (IsValidHex(from)) {
            AttackerPose pose;
            pose.hex = from;
            if (!unit.CanAttackTarget(t, pose))
                continue;
            score = t->GetHealth();
        } else {
            if (LookupDamage(unit.GetType(), t->GetType(), 0) <= 0.0f)
                continue;
            score = float(HexDistance(unit.GetHex(), t->GetHex()));
        }
        if (score < bestScore) {
            bestScore = score;
            best = t;
        }
    }
    return best;
}

bool ScriptedBattle::GiveMove(UnitBase& unit, HexCoord goal, bool attackAfter)
{
    HexGrid& grid = level_.GetHexGrid();
    const HexCoord from = unit.GetHex();
    if (!unit.CanMove() || !IsValidHex(goal) || unit.IsFixture())
        return false;
    Structure* hq = unit.GetType() == UT_ENGINEER ? FindHq(level_, TEAM_GREEN) : nullptr;
    if (hq && IsNextTo(*hq, from))
        return false;
    // A unit that can already strike stays where it is when it cannot fire after a move.
    if (attackAfter && ChooseTarget(unit, from) && !unit.CanFireAfterMove())
        return false;

    grid.FillMovePoints(0.0f);
    grid.FloodMoveRange(from, unit, unit.GetMovePoints());
    const int reach = int(unit.GetMovePoints()) + 1;
    HexCoord best = NO_HEX;
    int bestScore = 1 << 30;
    const int here = hq ? DistanceTo(*hq, from) : HexDistance(from, goal);
    for (int dc = -reach; dc <= reach; ++dc)
        for (int dr = -reach; dr <= reach; ++dr) {
            const HexCoord h = MakeHexCoord(from.column + dc, from.row + dr);
            if (!IsValidHex(h) || h == from || HexDistance(from, h) > reach)
                continue;
            if (teams_.ScanUnitAt(h) || teams_.ScanAirUnitAt(h) || teams_.FindStructureAt(h))
                continue;
            Route route;
            // A walk the unit's move points pay for, as the move order itself finds it.
            if (!grid.FindRoute(from, h, route, unit.GetType(), 2, false) ||
                route.totalCost > unit.GetMovePoints() + 1e-4f)
                continue;
            const int distance = hq ? DistanceTo(*hq, h) : HexDistance(h, goal);
            // Nearer the goal first; among equals a hex the unit can strike from, then the
            // cheaper walk.
            const bool strikes = attackAfter && unit.CanFireAfterMove() && ChooseTarget(unit, h);
            const int score = (strikes ? 0 : 1000) + distance * 100 + int(route.totalCost * 10.0f);
            if (distance <= here && score < bestScore) {
                bestScore = score;
                best = h;
            }
        }
    grid.ClearOverlayFlags(0xFFFF);
    if (!IsValidHex(best))
        return false;
    if (!unit.QueueAction(std::make_unique<MoveAction>(best)))
        return false;
    ++ordersGiven_;
    return true;
}

bool ScriptedBattle::GiveAttackOrCapture(UnitBase& unit)
{
    if (!IsLive(unit))
        return false;
    if (unit.GetType() == UT_ENGINEER && unit.GetTeamKind() == TEAM_BLUE) {
        Structure* hq = FindHq(level_, TEAM_GREEN);
        if (!hq || !IsNextTo(*hq, unit.GetHex()))
            return false;
        if (!unit.QueueAction(std::make_unique<CaptureStructureAction>(hq)))
            return false;
        ++ordersGiven_;
        return true;
    }
    if (!unit.CanAttackNow())
        return false;
    UnitBase* target = ChooseTarget(unit, unit.GetHex());
    if (!target || !unit.CanAttackTarget(target))
        return false;
    if (!unit.QueueAction(std::make_unique<AttackAction>(target->GetId())))
        return false;
    ++ordersGiven_;
    return true;
}

bool ScriptedBattle::GiveNextOrders()
{
    Team* team = teams_.GetCurrentTeam();
    if (!team)
        return false;
    if (pendingUnit_) {
        // The second half of the last unit's orders, now that its walk is over.
        const int id = pendingUnit_;
        pendingUnit_ = 0;
        if (UnitBase* u = AsUnitBase(team->FindUnitById(id)); u && GiveAttackOrCapture(*u)) {
            actedTypes_ |= 1u << u->GetType();
            return true;
        }
    }
    while (turnSlot_ < TEAM_UNIT_SLOTS) {
        UnitBase* u = AsUnitBase(team->GetUnit(turnSlot_++));
        if (!u || !IsLive(*u) || u->GetCarrier() || u->GetState() != UNIT_IDLE)
            continue;
        // Green's Engineer keeps to its HQ; the others go for the enemy.
        if (u->GetType() == UT_ENGINEER && u->GetTeamKind() == TEAM_GREEN)
            continue;
        const bool moved = GiveMove(*u, GoalOf(*u), true);
        if (moved) {
            actedTypes_ |= 1u << u->GetType();
            pendingUnit_ = u->GetId();
            return true;
        }
        if (GiveAttackOrCapture(*u)) {
            actedTypes_ |= 1u << u->GetType();
            return true;
        }
    }
    return false;
}

void ScriptedBattle::RunFixedStep()
{
    NoteAttacks();
    level_.Step();
    teams_.Step();
    GetUnitsHost().GetProjectiles()->Step();
    ++steps_;
    NoteHits();
}

// Notes each attack as it begins, and forgets those that have ended: a volley's damage is
// what its attacker dealt when it left, and a kill on the way may promote and heal the attacker
// before the log sees the loss.
void ScriptedBattle::NoteAttacks()
{
    std::vector<AttackStart> running;
    for (int s = 0; s < TEAM_LIST_SLOTS; ++s)
        if (const Team* t = teams_.GetTeam(s))
            for (int j = 0; j < TEAM_UNIT_SLOTS; ++j)
                if (const Unit* a = t->GetUnit(j))
                    if (const auto* attack = dynamic_cast<const AttackAction*>(a->GetAction(0))) {
                        auto it = std::find_if(attacks_.begin(), attacks_.end(), [&](const AttackStart& e) {
                            return e.attackerId == a->GetId() && e.targetId == attack->GetTargetId();
                        });
                        if (it != attacks_.end()) {
                            running.push_back(*it);
                            continue;
                        }
                        running.push_back(
                            {a->GetId(), attack->GetTargetId(), a->Fields().promotion, a->GetHealth()});
                    }
    // An attack that ended may still have a part in flight: a Grenadier's throw left pending
    // when its order closed lands afterwards. The last ended attack on each target is kept
    // for that until the turn ends.
    for (const AttackStart& e : attacks_)
        if (std::none_of(running.begin(), running.end(), [&](const AttackStart& r) {
                return r.attackerId == e.attackerId && r.targetId == e.targetId;
            })) {
            std::erase_if(ended_, [&](const AttackStart& x) { return x.targetId == e.targetId; });
            ended_.push_back(e);
        }
    attacks_ = std::move(running);
}

void ScriptedBattle::NoteHits()
{
    for (int slot = 0; slot < TEAM_LIST_SLOTS; ++slot) {
        const Team* team = teams_.GetTeam(slot);
        for (int i = 0; team && i < TEAM_UNIT_SLOTS; ++i) {
            const Unit* u = team->GetUnit(i);
            if (!u)
                continue;
            auto it = std::find_if(health_.begin(), health_.end(),
                                   [&](const std::pair<int, float>& e) { return e.first == u->GetId(); });
            if (it == health_.end()) {
                health_.emplace_back(u->GetId(), u->GetHealth());
                continue;
            }
            // Only losses are hits; a refill or a repair is just noted.
            if (u->GetHealth() >= it->second) {
                it->second = u->GetHealth();
                continue;
            }
            ScriptedBattleHit hit;
            hit.day = teams_.GetDay();
            hit.step = steps_;
            hit.targetId = u->GetId();
            hit.targetType = u->GetType();
            hit.before = it->second;
            hit.after = u->GetHealth();
            // The attacker: a unit whose running order is an attack on this one.
            for (int s = 0; s < TEAM_LIST_SLOTS && !hit.attackerId; ++s)
                if (const Team* t = teams_.GetTeam(s))
                    for (int j = 0; j < TEAM_UNIT_SLOTS && !hit.attackerId; ++j)
                        if (const Unit* a = t->GetUnit(j))
                            if (const auto* attack = dynamic_cast<const AttackAction*>(a->GetAction(0));
                                attack && attack->GetTargetId() == u->GetId())
                                hit.attackerId = a->GetId();
            hit.targetAirborne = u->IsAirborne();
            const AttackStart* start = nullptr;
            for (const AttackStart& e : attacks_)
                if (e.attackerId == hit.attackerId && e.targetId == hit.targetId)
                    start = &e;
            if (!hit.attackerId)
                for (const AttackStart& e : ended_)
                    if (e.targetId == hit.targetId && teams_.FindUnitById(e.attackerId)) {
                        hit.attackerId = e.attackerId;
                        start = &e;
                    }
            if (const Unit* a = teams_.FindUnitById(hit.attackerId)) {
                actedTypes_ |= 1u << a->GetType();
                hit.attackerType = a->GetType();
                if (start) {
                    hit.attackerPromotion = start->promotion;
                    hit.attackerHealth = start->health;
                }
            }
            // A fixture acts by taking its hits.
            if (u->IsFixture())
                actedTypes_ |= 1u << u->GetType();
            hits_.push_back(hit);
            it->second = u->GetHealth();
        }
    }
}

bool ScriptedBattle::Step()
{
    if (over_)
        return false;
    if (steps_ >= SCRIPTED_BATTLE_STEP_BUDGET) {
        over_ = true;
        return false;
    }
    RunFixedStep();
    if (teams_.IsActionInProgress())
        return true;
    if (teams_.GetCurrentTeam() && teams_.GetCurrentTeam()->GetKind() == TEAM_BLUE &&
        level_.CheckOpponentHqLost() == WLC_NO_ENEMY_HQ) {
        result_ = WLC_NO_ENEMY_HQ;
        over_ = true;
        return false;
    }
    Team* team = teams_.GetCurrentTeam();
    // The enemy's (kind 4) and the neutral side's turns pass.
    const bool plays = team && (team->GetKind() == TEAM_BLUE || team->GetKind() == TEAM_GREEN);
    if (!plays || !GiveNextOrders())
        EndTurn();
    return !over_;
}

std::string ScriptedBattle::FormatHits() const
{
    std::string out;
    char line[160];
    for (const ScriptedBattleHit& h : hits_) {
        std::snprintf(line, sizeof line, "day %d step %ld: unit %d hits unit %d (%s) %.4f -> %.4f\n", h.day,
                      h.step, h.attackerId, h.targetId, std::string(GetUnitTypeKey(h.targetType)).c_str(),
                      double(h.before), double(h.after));
        out += line;
    }
    return out;
}

// ---- Headless ------------------------------------------------------------------------------------

namespace {

class DriverGame : public GameHost
{
public:
    int GetGameState() const override { return GAME_STATE_TURN; }
    GameMode GetGameMode() const override { return GAME_MODE_PASS_AND_PLAY; }
    SceneNode* GetWorldScene() const override { return world; }
    SceneNode* GetExplosionScene() const override { return effects; }
    float GetNowSeconds() const override { return now; }
    float GetDeltaSeconds() const override { return float(SCRIPTED_BATTLE_STEP_MS * 0.001); }

    SceneNode* world = nullptr;
    SceneNode* effects = nullptr;
    float now = 0.0f;
};

class DriverProfile : public ProfileHost
{
public:
    uint32_t GetFlags() const override { return flags; }
    uint32_t flags = 0;
};

class DriverUnits : public UnitsHost
{
public:
    const FrameTimer* GetFrameTimer() const override { return timer; }
    const FrameTimer* timer = nullptr;
};

} // namespace

struct HeadlessBattle::Hosts
{
    DriverGame game;
    DriverProfile profile;
    DriverUnits units;
    BattleHosts battle;
};

void RunBattleFrame(TeamList& teams)
{
    teams.UpdateUnitVisuals();
    GetUnitsHost().GetProjectiles()->UpdateTransforms();
    UpdateUnitEffects();
}

HeadlessBattle::HeadlessBattle() : hosts_(std::make_unique<Hosts>()) {}

HeadlessBattle::~HeadlessBattle()
{
    battle_.reset();
    // Projectiles look their units up in the teams and hang under the scene: they go first.
    GetUnitsHost().GetProjectiles()->Clear();
    level_.reset();
    teams_.reset();
    // The effect clones hang under the scenes, which go with the root.
    ReleaseUnitEffects();
    root_.reset();
    InstallUnitsHost(nullptr);
}

bool HeadlessBattle::Load(const char* folder, bool zoom, uint32_t seed)
{
    InitRandomStreams(seed, seed * 2654435761u + 1u);
    hosts_->units.timer = &clock_;
    InstallUnitsHost(&hosts_->units);
    hosts_->profile.flags = zoom ? PROFILE_FLAG_BATTLE_ZOOM : 0u;
    root_ = std::make_unique<SceneNode>(NodeTransform, "Battle");
    hosts_->game.world = new SceneNode(NodeTransform, "MainWorld");
    hosts_->game.effects = new SceneNode(NodeTransform, "MainExplosions");
    AttachChild(root_.get(), hosts_->game.world);
    AttachChild(root_.get(), hosts_->game.effects);
    hosts_->battle.game = &hosts_->game;
    hosts_->battle.profile = &hosts_->profile;
    teams_ = std::make_unique<TeamList>(hosts_->battle);
    level_ = std::make_unique<Level>(hosts_->battle);
    if (!level_->LoadLevel(folder))
        return false;
    level_->CreateTeams(*teams_);
    battle_ = std::make_unique<ScriptedBattle>(*level_, *teams_);
    return true;
}

void HeadlessBattle::AdvanceTime()
{
    simMs_ += SCRIPTED_BATTLE_STEP_MS;
    hosts_->game.now = float(simMs_ * 0.001);
    while (frameMs_ + SCRIPTED_BATTLE_FRAME_MS <= simMs_) {
        frameMs_ += SCRIPTED_BATTLE_FRAME_MS;
        clock_.TickTo(frameMs_);
        RunBattleFrame(*teams_);
        ++frames_;
    }
}

void HeadlessBattle::StepWorld()
{
    level_->Step();
    teams_->Step();
    GetUnitsHost().GetProjectiles()->Step();
    AdvanceTime();
}

ScriptedBattle& HeadlessBattle::Play()
{
    battle_->Begin();
    while (battle_->Step())
        AdvanceTime();
    return *battle_;
}
