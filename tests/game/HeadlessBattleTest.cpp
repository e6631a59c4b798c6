// The game's own entry on the null device: booted from the demo archive to the front end, then
// the Coast skirmish played turn by turn with real orders, the enemy's turns passing at once,
// to a win: blue's units walk up and attack, and its Engineers walk to the enemy's Factory and
// HQ and capture them.
#include "game/GlobalAssets.h"
#include "game/HeadlessProgram.h"
#include "render/TextureTable.h"
#include "ui/Font.h"
#include "ui/Gui.h"

#include "battle/HexGrid.h"
#include "battle/Level.h"
#include "battle/Route.h"
#include "battle/Structure.h"
#include "battle/StructureManager.h"
#include "units/UnitBase.h"
#include "units/UnitOrders.h"
#include "units/UnitResources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#ifdef ZYFOR_PROGRAM_DIR

namespace {

bool IsLive(const Unit& u)
{
    return u.GetState() != UNIT_DEAD && u.GetState() != UNIT_DYING && u.GetState() != UNIT_UNPLACED &&
           u.GetHealth() > 0.0f;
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

// Blue's side of the Coast skirmish as a player would give it, one order at a time through
// Unit::QueueAction, each played out before the next: a unit that can strike from where it
// stands attacks the weakest enemy in reach; otherwise it walks towards the nearest enemy it can
// hurt and strikes from there when it may. An Engineer walks to its structure (the first to the
// enemy's Factory, the second to its HQ, the third to its Barracks, each to another one left
// when its own has fallen) and captures it when next to it. No pointer is kept across passes.
class CoastBlueOrders
{
public:
    explicit CoastBlueOrders(headless::Program& program) : program_(program) {}

    // Every blue unit's orders for this turn.
    void PlayTurn()
    {
        Team& blue = Blue();
        int engineer = 0;
        for (int i = 0; i < TEAM_UNIT_SLOTS && G().GetGameState() == STATE_TURN; ++i) {
            UnitBase* u = static_cast<UnitBase*>(blue.GetUnit(i));
            if (!u || !IsLive(*u) || u->GetCarrier())
                continue;
            const int id = u->GetId();
            if (u->GetType() == UT_ENGINEER) {
                PlayEngineer(id, engineer++);
                continue;
            }
            if (Attack(id))
                continue;
            if (const UnitBase* target = NearestTarget(*u); target && Move(id, target->GetHex(), true))
                Attack(id);
        }
    }
    int GetAttacksGiven() const { return attacks_; }
    int GetCapturesGiven() const { return captures_; }

private:
    Game& G() const { return *program_.game; }
    TeamList& Teams() const { return *G().GetTeamList(); }
    Team& Blue() const { return *Teams().FindTeam(TEAM_BLUE); }
    UnitBase* Find(int id) const { return static_cast<UnitBase*>(Blue().FindUnitById(id)); }

    // The enemy structure of the type (an own, top-level one).
    Structure* EnemyStructure(int type) const
    {
        StructureManager& structures = *G().GetLevel()->GetStructureManager();
        for (int slot = 0; slot < STRUCTURE_SLOTS; ++slot)
            if (Structure* s = structures.GetStructure(slot);
                s && !s->GetParent() && s->GetType() == type && s->GetTeam() == TEAM_ENEMY)
                return s;
        return nullptr;
    }

    // Queues the order and passes until every action has played out.
    bool Give(UnitBase& unit, std::unique_ptr<UnitAction> order)
    {
        const int id = unit.GetId();
        if (!unit.QueueAction(std::move(order)))
            return false;
        program_.PassUntil([&] {
            const Unit* u = Teams().FindUnitById(id);
            return (!u || u->GetActionCount() == 0) && !Teams().IsActionInProgress();
        });
        return true;
    }

    void PlayEngineer(int id, int index)
    {
        constexpr int kGoals[] = {STRUCTURE_FACTORY, STRUCTURE_HQ, STRUCTURE_BARRACKS};
        Structure* goal = nullptr;
        for (int k = 0; k < 3 && !goal; ++k)
            goal = EnemyStructure(kGoals[(index + k) % 3]);
        UnitBase* u = Find(id);
        if (!goal || !u)
            return;
        if (!IsNextTo(*goal, u->GetHex()) && !Move(id, ApproachTo(*u, *goal), false))
            return;
        u = Find(id);
        if (u && IsLive(*u) && IsNextTo(*goal, u->GetHex()) &&
            Give(*u, std::make_unique<CaptureStructureAction>(goal)))
            ++captures_;
    }

    // The weakest live enemy the unit can attack from where it stands.
    UnitBase* TargetInReach(const UnitBase& unit) const
    {
        Team* enemy = Teams().FindTeam(TEAM_ENEMY);
        UnitBase* best = nullptr;
        for (int i = 0; enemy && i < TEAM_UNIT_SLOTS; ++i) {
            auto* t = static_cast<UnitBase*>(enemy->GetUnit(i));
            if (t && IsLive(*t) && !t->GetCarrier() && unit.CanAttackTarget(t) &&
                (!best || t->GetHealth() < best->GetHealth()))
                best = t;
        }
        return best;
    }

    // The nearest live enemy the unit's weapon can hurt.
    UnitBase* NearestTarget(const UnitBase& unit) const
    {
        Team* enemy = Teams().FindTeam(TEAM_ENEMY);
        UnitBase* best = nullptr;
        for (int i = 0; enemy && i < TEAM_UNIT_SLOTS; ++i) {
            auto* t = static_cast<UnitBase*>(enemy->GetUnit(i));
            if (!t || !IsLive(*t) || t->GetCarrier() || LookupDamage(unit.GetType(), t->GetType(), 0) <= 0.0f)
                continue;
            if (!best || HexDistance(unit.GetHex(), t->GetHex()) < HexDistance(unit.GetHex(), best->GetHex()))
                best = t;
        }
        return best;
    }

    bool Attack(int id)
    {
        UnitBase* u = Find(id);
        if (!u || !IsLive(*u) || !u->CanAttackNow())
            return false;
        UnitBase* target = TargetInReach(*u);
        if (!target || !Give(*u, std::make_unique<AttackAction>(target->GetId())))
            return false;
        ++attacks_;
        return true;
    }

    // The route cost from one hex to another (an occupied goal: to its side); -1 without one.
    float RouteCost(HexCoord from, HexCoord to, UnitType type, bool occupied) const
    {
        if (from == to)
            return 0.0f;
        Route route;
        return G().GetLevel()->GetHexGrid().FindRoute(from, to, route, type, 2, occupied) ? route.totalCost
                                                                                          : -1.0f;
    }
    bool IsFree(HexCoord h) const
    {
        return IsValidHex(h) && !Teams().ScanUnitAt(h) && !Teams().ScanAirUnitAt(h) &&
               !Teams().FindStructureAt(h);
    }

    // The free hex next to the structure with the cheapest walk from the unit's hex.
    HexCoord ApproachTo(const UnitBase& unit, const Structure& s) const
    {
        HexCoord best = NO_HEX;
        float bestCost = 0.0f;
        const HexCoord h = s.GetHex();
        for (int dc = -2; dc <= 2; ++dc)
            for (int dr = -2; dr <= 2; ++dr) {
                const HexCoord c = MakeHexCoord(h.column + dc, h.row + dr);
                if (!IsValidHex(c) || !IsNextTo(s, c) || (c != unit.GetHex() && !IsFree(c)))
                    continue;
                const float cost = RouteCost(unit.GetHex(), c, unit.GetType(), false);
                if (cost >= 0.0f && (!IsValidHex(best) || cost < bestCost)) {
                    best = c;
                    bestCost = cost;
                }
            }
        return best;
    }

    // A walk the unit's move points pay for, to the free hex from which the rest of the way to
    // the goal is cheapest; false when no hex brings it nearer.
    bool Move(int id, HexCoord goal, bool occupied)
    {
        UnitBase* u = Find(id);
        if (!u || !IsValidHex(goal) || !u->CanMove() || u->IsFixture())
            return false;
        const HexCoord from = u->GetHex();
        const UnitType type = u->GetType();
        const float points = u->GetMovePoints();
        const float here = RouteCost(from, goal, type, occupied);
        if (here < 0.0f)
            return false;
        const int reach = int(points) + 1;
        HexCoord best = NO_HEX;
        float bestLeft = here, bestWalk = 0.0f;
        for (int dc = -reach; dc <= reach; ++dc)
            for (int dr = -reach; dr <= reach; ++dr) {
                const HexCoord h = MakeHexCoord(from.column + dc, from.row + dr);
                if (h == from || !IsFree(h) || HexDistance(from, h) > reach)
                    continue;
                const float walk = RouteCost(from, h, type, false);
                if (walk < 0.0f || walk > points + 1e-4f)
                    continue;
                const float left = RouteCost(h, goal, type, occupied);
                if (left < 0.0f)
                    continue;
                if (left < bestLeft - 1e-4f ||
                    (IsValidHex(best) && left < bestLeft + 1e-4f && walk < bestWalk)) {
                    best = h;
                    bestLeft = left;
                    bestWalk = walk;
                }
            }
        return IsValidHex(best) && Give(*u, std::make_unique<MoveAction>(best));
    }

    headless::Program& program_;
    int attacks_ = 0;
    int captures_ = 0;
};

class HeadlessBattle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(program_.Start());
        game_ = program_.game;
    }
    template <typename P> bool PassUntil(P done, int passes = 2000)
    {
        return program_.PassUntil(done, passes);
    }
    Team* Current() const { return program_.Current(); }
    bool BluesTurn() const { return program_.BluesTurn(); }
    void StartCoast()
    {
        ASSERT_TRUE(program_.StartSkirmish("Coast"))
            << "state " << game_->GetGameState() << " reason " << game_->GetGameOverReason();
    }
    // Ends the run and starts a fresh one with the streams reseeded as at the start.
    void Restart()
    {
        program_.End();
        // Without the autosave the first run left, which the start would resume.
        program_.ClearSaves();
        ASSERT_TRUE(program_.Start());
        game_ = program_.game;
    }
    // Every unit's id, type, hex, health and facing, team by team.
    std::string UnitDigest() const
    {
        std::string out;
        const TeamList& teams = *game_->GetTeamList();
        for (int slot = 0; slot < TEAM_LIST_SLOTS; ++slot) {
            const Team* team = teams.GetTeam(slot);
            for (int i = 0; team && i < TEAM_UNIT_SLOTS; ++i) {
                if (const Unit* u = team->GetUnit(i)) {
                    const UnitBase& b = *static_cast<const UnitBase*>(u);
                    char text[96];
                    std::snprintf(text, sizeof text, "%d:%d:%d@%d,%d h%.4f;", team->GetKind(), b.GetId(),
                                  int(b.GetType()), b.GetHex().column, b.GetHex().row, double(b.GetHealth()));
                    out += text;
                }
            }
        }
        return out;
    }
    // Blue plays its orders for three days.
    std::string PlayScript()
    {
        StartCoast();
        if (!game_->GetTeamList())
            return {};
        CoastBlueOrders orders(program_);
        for (int day = 1; day <= 3; ++day) {
            orders.PlayTurn();
            game_->SetGameState(STATE_TURN_START);
            PassUntil([&] { return BluesTurn(); });
        }
        return UnitDigest();
    }

    headless::Program program_;
    Game* game_ = nullptr;
};

} // namespace

TEST_F(HeadlessBattle, BootsToTheFrontEndAndPlaysTurnsToAWin)
{
    EXPECT_EQ(game_->GetGameState(), STATE_FRONT_END);
    // The loading picture and the GUI atlases come from the archive.
    EXPECT_NE(game_->GetMenuPicture(), 0);
    EXPECT_EQ(GetTextureWidth(game_->GetMenuPicture()), 960);
    // The fonts: windows take the main font; the title font keeps its own colour slots.
    ASSERT_NE(GetGameFont(FONT_MAIN), nullptr);
    EXPECT_EQ(GuiFont(), GetGameFont(FONT_MAIN));
    EXPECT_EQ(GetGameFont(FONT_MAIN)->spacing, -1);
    EXPECT_EQ(GetGameFont(FONT_EPIC)->spacing, -8);
    EXPECT_EQ(GetGameFont(FONT_MAIN)->colourSlots[2], 0xFFFF0000u);
    EXPECT_EQ(GetGameFont(FONT_TINY)->colourSlots[4], 0xFFFFFF40u);
    EXPECT_EQ(GetGameFont(FONT_TITLE)->colourSlots[2], 0u);
    EXPECT_EQ(GetGameFont(FONT_MAIN)->iconCallback, &DrawSmallIconGlyph);
    EXPECT_EQ(GetGameFont(FONT_LARGE)->iconCallback, &DrawLargeIconGlyph);
    EXPECT_EQ(GetGameFont(FONT_COMIC)->iconCallback, nullptr);
    StartCoast();
    TeamList& teams = *game_->GetTeamList();
    ASSERT_NE(teams.FindTeam(TEAM_BLUE), nullptr);
    ASSERT_NE(teams.FindTeam(TEAM_ENEMY), nullptr);
    EXPECT_EQ(teams.GetDay(), 1);
    EXPECT_EQ(game_->GetGameMode(), GAME_MODE_SKIRMISH);

    // A real move order: blue's grunt walks a hex on.
    Team& blue = *teams.FindTeam(TEAM_BLUE);
    UnitBase* grunt = nullptr;
    for (int i = 0; i < TEAM_UNIT_SLOTS && !grunt; ++i)
        if (Unit* u = blue.GetUnit(i); u && u->GetType() == UT_GRUNT)
            grunt = static_cast<UnitBase*>(u);
    ASSERT_NE(grunt, nullptr);
    const int gruntId = grunt->GetId();
    const HexCoord from = grunt->GetHex();
    const HexCoord to = MakeHexCoord(from.column, from.row + 1);
    ASSERT_TRUE(grunt->QueueAction(std::make_unique<MoveAction>(to)));
    ASSERT_TRUE(PassUntil([&] { return grunt->GetActionCount() == 0 && !teams.IsActionInProgress(); }));
    EXPECT_EQ(grunt->GetHex().Pack(), to.Pack());

    // Ending blue's turn: the enemy has no computer player, so its turn passes at once.
    for (int day = 2; day <= 4; ++day) {
        game_->SetGameState(STATE_TURN_START);
        ASSERT_TRUE(PassUntil([&] { return BluesTurn(); })) << day;
        EXPECT_EQ(teams.GetDay(), day);
    }
    EXPECT_NE(teams.FindUnitById(gruntId), nullptr);

    // Blue's Factory and Barracks make two more Engineers, as the shop does; then blue attacks
    // and captures, turn after turn, until the enemy has no unit left and neither its Factory,
    // its Barracks nor its HQ.
    StructureManager& structures = *game_->GetLevel()->GetStructureManager();
    Structure* factory = nullptr;
    Structure* barracks = nullptr;
    std::vector<const Structure*> enemyHolds; // its Factory, Barracks and HQ
    for (int slot = 0; slot < STRUCTURE_SLOTS; ++slot) {
        Structure* s = structures.GetStructure(slot);
        if (!s || s->GetParent() ||
            (s->GetType() != STRUCTURE_FACTORY && s->GetType() != STRUCTURE_HQ &&
             s->GetType() != STRUCTURE_BARRACKS))
            continue;
        if (s->GetTeam() == TEAM_ENEMY)
            enemyHolds.push_back(s);
        else if (s->GetTeam() == TEAM_BLUE && s->GetType() == STRUCTURE_FACTORY)
            factory = s;
        else if (s->GetTeam() == TEAM_BLUE && s->GetType() == STRUCTURE_BARRACKS)
            barracks = s;
    }
    ASSERT_NE(factory, nullptr);
    ASSERT_NE(barracks, nullptr);
    ASSERT_EQ(enemyHolds.size(), 3u);
    ASSERT_NE(factory->ProduceUnit(UT_ENGINEER), 0);
    ASSERT_NE(barracks->ProduceUnit(UT_ENGINEER), 0);
    CoastBlueOrders orders(program_);
    for (int day = teams.GetDay(); day <= 30 && game_->GetGameState() != STATE_WON; ++day) {
        orders.PlayTurn();
        if (game_->GetGameState() == STATE_WON)
            break;
        ASSERT_EQ(game_->GetGameState(), STATE_TURN) << "day " << day;
        game_->SetGameState(STATE_TURN_START);
        ASSERT_TRUE(PassUntil([&] { return BluesTurn() || game_->GetGameState() == STATE_WON; })) << day;
    }
    ASSERT_EQ(game_->GetGameState(), STATE_WON) << "day " << teams.GetDay();
    EXPECT_GT(orders.GetAttacksGiven(), 0);
    EXPECT_GE(orders.GetCapturesGiven(), 6); // a Factory, a Barracks and an HQ take two each
    EXPECT_EQ(teams.FindTeam(TEAM_ENEMY)->CountLiveUnits(), 0);
    for (const Structure* s : enemyHolds)
        EXPECT_EQ(s->GetTeam(), TEAM_BLUE) << s->GetType();
    EXPECT_EQ(game_->GetGameOverReason(), WLC_NO_ENEMY_UNITS);
    EXPECT_EQ(game_->GetProfile()->GetSkirmishWins(), 1);
    // The result fade starts and the battle keeps stepping beneath it.
    ASSERT_TRUE(PassUntil([&] { return game_->GetResultPhase() == 2; }, 10));
    // Leaving the battle frees the units' effects with the scenes they hang under.
    game_->SetGameState(STATE_SKIRMISH_SETUP);
    EXPECT_EQ(game_->GetTeamList(), nullptr);
    EXPECT_EQ(CountUnitEffects(), 0);
    EXPECT_TRUE(program_.Pass());
}

TEST_F(HeadlessBattle, TwoSeededRunsGiveEqualUnitDigests)
{
    const std::string first = PlayScript();
    Restart();
    const std::string second = PlayScript();
    EXPECT_FALSE(first.empty());
    // The attacks have left their mark: a unit below full health.
    EXPECT_NE(first.find(" h0."), std::string::npos) << first;
    EXPECT_EQ(first, second);
}

TEST_F(HeadlessBattle, ExitMidBattleTearsDownCleanly)
{
    // Quitting to the menu with the effects of a turn's orders still in the scenes frees them
    // with the scenes they hang under.
    StartCoast();
    CoastBlueOrders(program_).PlayTurn();
    ASSERT_GT(CountUnitEffects(), 0);
    game_->SetGameState(STATE_QUIT_TO_MENU);
    EXPECT_EQ(game_->GetGameState(), STATE_FRONT_END);
    EXPECT_EQ(CountUnitEffects(), 0);
    EXPECT_TRUE(program_.Pass());
    // Closed in the middle of the next battle, with its effects alive and moves under way.
    StartCoast();
    CoastBlueOrders(program_).PlayTurn();
    EXPECT_GT(CountUnitEffects(), 0);
    Team& blue = *game_->GetTeamList()->FindTeam(TEAM_BLUE);
    for (int i = 0; i < TEAM_UNIT_SLOTS; ++i) {
        if (Unit* u = blue.GetUnit(i)) {
            const HexCoord h = u->GetHex();
            u->QueueAction(std::make_unique<MoveAction>(MakeHexCoord(h.column, h.row + 1)));
        }
    }
    PassUntil([] { return false; }, 5);
    game_->RequestQuit();
    EXPECT_FALSE(game_->RunPass());
    // The fixture ends the program with the battle still running.
}

TEST(HeadlessBoot, WithoutAnArchiveOrWithADamagedOneTheFrontEndStillComes)
{
    for (bool damaged : {false, true}) {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("marrowick-noarchive-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        if (damaged) {
            std::FILE* f = std::fopen((folder / "DataPC.zip").c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fputs("PK\x03\x04 not really a zip archive", f);
            std::fclose(f);
        }
        {
            headless::Program program(folder.string());
            ASSERT_TRUE(program.Start()) << damaged;
            EXPECT_EQ(program.game->GetGameState(), STATE_FRONT_END) << damaged;
            EXPECT_EQ(program.game->GetMenuPicture(), 0) << damaged;
            EXPECT_TRUE(program.Pass());
            program.game->RequestQuit();
            EXPECT_FALSE(program.Pass());
        }
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
}

TEST_F(HeadlessBattle, AMissingMapGoesBackToTheFrontEnd)
{
    game_->GetProfile()->SetMapPath("Campaigns\\Skirmish\\NoSuchMap");
    game_->SetGameState(STATE_LOAD_SKIRMISH_MAP);
    PassUntil([] { return false; }, 3);
    EXPECT_EQ(game_->GetGameState(), STATE_FRONT_END);
    EXPECT_EQ(game_->GetLevel(), nullptr);
    EXPECT_EQ(game_->GetTeamList(), nullptr);
}

#endif
