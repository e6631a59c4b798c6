// The planner's side of the units on its own thread: it builds units of every type and adds the
// threat of the enemy side on a layer of its own, while the main thread steps, frames and
// spawns units. Run under ThreadSanitizer: no race, and the planner's threat as on one thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "UnitTestWorld.h"
#include "core/RandomStream.h"

using namespace unitworld;

namespace {

// A computer player that is thinking for as long as the test says, with no plans of its own.
class ThinkingAi : public AiPlayer
{
public:
    using AiPlayer::AiPlayer;
    Unit* FindUnitHeadingTo(HexCoord hex, bool airborneOnly) const override
    {
        (void)hex;
        (void)airborneOnly;
        return nullptr;
    }
    bool GetUnitDestination(int unitId, HexCoord& out) const override
    {
        (void)unitId;
        (void)out;
        return false;
    }
    float GetPlannedDamage(int unitId) const override
    {
        (void)unitId;
        return 0.0f;
    }
    bool IsUnitHeld(int unitId) const override
    {
        (void)unitId;
        return false;
    }
    void BeginTurn() override {}
    void StepTurn() override {}
    void StopThread() override {}
    bool IsThinking() const override { return thinking; }
    void AddUnit(Unit& unit) override { (void)unit; }
    void RemoveUnit(int unitId) override { (void)unitId; }
    void SetUnitHold(int unitId, bool hold) override
    {
        (void)unitId;
        (void)hold;
    }
    std::atomic<bool> thinking{false};
};

class ThinkingAiMaker : public AiPlayerMaker
{
public:
    std::unique_ptr<AiPlayer> MakeAiPlayer(Team& team) override
    {
        if (team.GetKind() != TEAM_ENEMY)
            return nullptr;
        auto ai = std::make_unique<ThinkingAi>(team);
        made = ai.get();
        return ai;
    }
    ThinkingAi* made = nullptr;
};

bool SameThreat(const HexScratchLayer& a, const HexScratchLayer& b)
{
    return std::memcmp(a.threat, b.threat, sizeof(a.threat)) == 0;
}

TEST(UnitThreads, PlannerAddsThreatWhileMainSteps)
{
    ThinkingAiMaker maker;
    TestGame game;
    TestProfile profile;
    RecordingUnitsHost host;
    GetUnitTables().LoadBasicParams(TestTableRows().basic);
    GetUnitTables().LoadDamage(TestTableRows().damage);
    InstallUnitEntryPoints();
    InstallUnitsHost(&host);
    BattleHosts hosts;
    hosts.game = &game;
    hosts.profile = &profile;
    hosts.aiMaker = &maker;
    auto level = std::make_unique<Level>(hosts);
    auto list = std::make_unique<TeamList>(hosts);
    HexGrid& grid = level->GetHexGrid();
    grid.SetCostProvider(&GetUnitTables());
    level->LoadLevelWithMap("UnitTests/NoSuchFolder", TestMapBytes());
    level->AttachTeamList(list.get());
    grid.SetTeamList(list.get());

    Team* blue = list->FindOrCreateTeam(TEAM_BLUE);
    Team* enemy = list->FindOrCreateTeam(TEAM_ENEMY);
    Team* neutral = list->FindOrCreateTeam(TEAM_NEUTRAL);
    ASSERT_NE(maker.made, nullptr);
    for (int t = 1; t <= 24; ++t) {
        blue->SpawnUnit(UnitType(t), MakeHexCoord(t % 16, t / 2), 0, false, 1.0f);
        enemy->SpawnUnit(UnitType(25 - t), MakeHexCoord((t * 5) % 16, 12 - t / 3), 0, false,
                         0.5f + 0.02f * t);
    }

    auto plan = [&](HexScratchLayer& layer) {
        FillContext c;
        c.layer = &layer;
        c.view = maker.made;
        c.effects = false;
        grid.BuildThreatMap(*enemy, c);
    };
    auto alone = std::make_unique<HexScratchLayer>();
    plan(*alone);

    maker.made->thinking = true;
    std::atomic<bool> same{true};
    std::thread planner([&] {
        RandomStream stream(77);
        ScopedUnitCreationStream own(stream);
        auto layer = std::make_unique<HexScratchLayer>();
        for (int round = 0; round < 4; ++round) {
            // Purchases are built here and thrown away again, never published.
            for (int t = 1; t <= 24; ++t) {
                std::unique_ptr<UnitBase> u = CreateUnitBase(UnitType(t), enemy, 0);
                if (!u || u->GetType() != t)
                    same = false;
            }
            plan(*layer);
            if (!SameThreat(*layer, *alone))
                same = false;
        }
    });
    for (int round = 0; round < 40; ++round) {
        for (int slot = 0; slot < TEAM_UNIT_SLOTS; ++slot) {
            for (Team* team : {blue, enemy, neutral}) {
                if (Unit* u = team->GetUnit(slot)) {
                    u->UpdateOrders();
                    u->UpdateFrame();
                }
            }
        }
        // Neutral units add no threat, so the planner's map stays what it was.
        if (round % 10 == 0)
            neutral->SpawnUnit(UT_GRUNT, MakeHexCoord(15, 15 - round / 10), 0, false, 1.0f);
    }
    planner.join();
    maker.made->thinking = false;
    EXPECT_TRUE(same);
    int threatened = 0;
    for (int i = 0; i < HEX_CELL_COUNT; ++i)
        threatened += alone->threat[i][UT_TROOPER] != 0 ? 1 : 0;
    EXPECT_GT(threatened, 20);

    list->Destroy();
    grid.SetTeamList(nullptr);
    level->AttachTeamList(nullptr);
    level.reset();
    list.reset();
    InstallUnitsHost(nullptr);
    GetUnitTables().Clear();
}

} // namespace
