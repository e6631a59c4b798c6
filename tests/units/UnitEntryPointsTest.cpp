// The units' rows and prices reach the battle through its entry points.
#include <gtest/gtest.h>

#include "battle/Unit.h"
#include "battle/UnitServices.h"
#include "scene/SceneNode.h"
#include "units/UnitResources.h"
#include "units/UnitTables.h"

namespace {

// Start-up installs the units' entry points once; so does every test of this folder.
class InstalledEntryPoints : public ::testing::Environment
{
public:
    void SetUp() override { InstallUnitEntryPoints(); }
};
const ::testing::Environment* const kInstalled =
    ::testing::AddGlobalTestEnvironment(new InstalledEntryPoints);

TEST(UnitEntryPoints, BattleReadsTheUnitsRowsAndPrices)
{
    TableCellRows rows(25, std::vector<std::string>(12, "0"));
    rows[UT_GRUNT][1] = "7";
    rows[UT_GRUNT][9] = "150";
    rows[UT_TROOPER][9] = "120";
    GetUnitTables().LoadBasicParams(rows);
    EXPECT_EQ(GetBasicParams(UT_GRUNT)->movePoints, 7.0f);
    EXPECT_EQ(GetBasicParams(UT_GRUNT), &GetUnitTables().GetBasicParams(UT_GRUNT));
    EXPECT_EQ(GetBasicParams(99)->movePoints, 0.0f);
    // Priced 0 rows count as free, so only the trooper and grunt need a price here.
    EXPECT_EQ(CheapestInfantryCost([](UnitType t) { return t == UT_GRUNT || t == UT_TROOPER; }), 120);
    EXPECT_EQ(CheapestInfantryCost([](UnitType t) { return t == UT_GRUNT; }), 150);
    EXPECT_EQ(CheapestSeaUnitCost([](UnitType) { return false; }), UNIT_COST_NONE);
    // The factory makes units of the type asked for (a light tank for anything else), and the
    // order makers make the kinds asked for.
    std::unique_ptr<Unit> grunt = CreateUnit(UT_GRUNT, nullptr, 0);
    ASSERT_NE(grunt, nullptr);
    EXPECT_EQ(grunt->GetType(), UT_GRUNT);
    EXPECT_GE(grunt->GetId(), 2);
    std::unique_ptr<Unit> fallback = CreateUnit(UnitType(99), nullptr, 7);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->GetType(), UT_LIGHT_TANK);
    EXPECT_EQ(fallback->GetId(), 7);
    HexCoord destination;
    std::unique_ptr<UnitAction> move = MakeMoveAction(MakeHexCoord(1, 1));
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->GetKind(), UNIT_ACTION_MOVE);
    EXPECT_TRUE(move->GetDestination(destination));
    EXPECT_EQ(destination, MakeHexCoord(1, 1));
    EXPECT_EQ(MakeRouteMoveAction(Route())->GetKind(), UNIT_ACTION_ROUTE_MOVE);
    EXPECT_EQ(MakeLoadCargoAction(nullptr)->GetKind(), UNIT_ACTION_LOAD_CARGO);
    EXPECT_EQ(MakeKillAction(1)->GetKind(), UNIT_ACTION_KILL);
    EXPECT_FALSE(MakeKillAction(1)->GetDestination(destination));
    // The level's flare and the structures' fireworks are the units' effect prototypes.
    SceneNode* flare = NodeInit(NodeTransform, "flare");
    SceneNode* green = NodeInit(NodeTransform, "green");
    SetUnitEffectPrototype(EFFECT_COMBO_FLARE, flare);
    SetUnitEffectPrototype(EFFECT_FIREWORKS_GREEN, green);
    EXPECT_EQ(GetFlareTemplate(), flare);
    EXPECT_EQ(GetFireworksTemplate(FIREWORKS_GREEN), green);
    EXPECT_EQ(GetFireworksTemplate(FIREWORKS_RED), nullptr);
    SetUnitEffectPrototype(EFFECT_COMBO_FLARE, nullptr);
    SetUnitEffectPrototype(EFFECT_FIREWORKS_GREEN, nullptr);
    GetUnitTables().Clear();
}

} // namespace
