// The repair task on the small map: weights, the Truck it sends or asks for, and the service
// beside the Truck.
#include <gtest/gtest.h>

#include "ai/AiRepairTask.h"
#include "ai/AiTestWorld.h"
#include "battle/PathSearch.h"
#include "units/ProjectileManager.h"

using namespace aiworld;

namespace {

struct RepairWorld : AiWorld
{
    RepairWorld()
    {
        BindPathSearchContext(&Ai().GetRouteContext());
        Grid().BuildThreatMap(Enemy(), Ai().GetFillContext());
    }
    ~RepairWorld() { BindPathSearchContext(nullptr); }
    AiRepairTask& Task(Unit& unit)
    {
        auto task = std::make_unique<AiRepairTask>(Ai(), unit);
        AiRepairTask* t = task.get();
        Ai().PushTask(std::move(task));
        return *t;
    }
};

} // namespace

TEST(AiRepairTask, WeightsByNeedAndDistance)
{
    struct Case
    {
        const char* name;
        UnitType type;
        float fuel; // of the maximum
        bool truck;
        float minWeight, maxWeight;
    };
    const Case cases[] = {
        // Without a Truck the Factory's route counts; the route term never goes below 0, so the
        // weight stays within (1 + 0.5)^2.
        {"tank at half fuel, no Truck", UT_HEAVY_TANK, 0.5f, false, 1.0f, 2.25f},
        {"tank at half fuel, Truck near", UT_HEAVY_TANK, 0.5f, true, 1.5f, 2.3f},
        {"tank below a fifth", UT_HEAVY_TANK, 0.1f, true, 3.5f, 4.3f},
        {"fighter below 30 %", UT_FIGHTER, 0.25f, true, 4.5f, 5.3f},
        {"full tank", UT_HEAVY_TANK, 1.0f, true, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RepairWorld w;
        Unit* unit = w.Spawn(TEAM_ENEMY, c.type, 8, 9);
        unit->SetFuel(c.fuel * GetUnitTables().GetBasicParams(c.type).maxFuel);
        if (c.truck)
            w.Spawn(TEAM_ENEMY, UT_TRUCK, 10, 9);
        AiRepairTask& task = w.Task(*unit);
        task.Evaluate();
        EXPECT_GE(task.GetWeight(), c.minWeight);
        EXPECT_LE(task.GetWeight(), c.maxWeight);
    }
}

TEST(AiRepairTask, TruckDrivesUpOrIsRequestedOnce)
{
    {
        RepairWorld w;
        Unit* tank = w.Spawn(TEAM_ENEMY, UT_HEAVY_TANK, 8, 9);
        tank->SetFuel(30.0f);
        Unit* truck = w.Spawn(TEAM_ENEMY, UT_TRUCK, 11, 9);
        AiRepairTask& task = w.Task(*tank);
        task.Evaluate();
        task.Plan();
        ASSERT_EQ(task.GetSupplierId(), truck->GetId());
        EXPECT_EQ(truck->GetAiTag(), task.GetSerial());
        EXPECT_EQ(tank->GetAiTag(), 0); // the unit itself is not claimed
        HexCoord dest;
        ASSERT_TRUE(w.Ai().GetUnitDestination(truck->GetId(), dest));
        EXPECT_EQ(HexDistance(dest, tank->GetHex()), 1);
        // The Truck drives up; once idle beside the tank the task is done.
        int result = task.Step(true);
        int steps = 0;
        while (result != AI_STEP_DONE && result != AI_STEP_NEXT_NOW && steps < 3000) {
            w.Enemy().Step();
            w.list->UpdateUnitVisuals();
            GetUnitsHost().GetProjectiles()->Step();
            result = task.Step(false);
            ++steps;
        }
        EXPECT_EQ(result, AI_STEP_DONE);
    }
    {
        RepairWorld w;
        Unit* tank = w.Spawn(TEAM_ENEMY, UT_HEAVY_TANK, 8, 9);
        tank->SetFuel(30.0f);
        AiRepairTask& task = w.Task(*tank);
        task.Evaluate();
        task.Plan();
        task.Plan();
        ASSERT_EQ(w.Ai().GetProduction().size(), 1u);
        EXPECT_EQ(w.Ai().GetProduction()[0].type, UT_TRUCK);
        EXPECT_EQ(w.Ai().GetProduction()[0].requester, task.GetSerial());
        EXPECT_TRUE(task.IsSupplierRequested());
        // The bought Truck is handed to the task.
        int bought = w.Enemy().CreateUnplacedUnit(UT_TRUCK, kFactoryPad);
        EXPECT_TRUE(task.TakePurchase(bought));
        EXPECT_EQ(task.GetSupplierId(), bought);
    }
}
