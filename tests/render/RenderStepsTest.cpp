/*
 * Takes one engine on a null GPU device from creation to deletion and checks the texture table at
 * each stage: ids resolve while it lives, a purge empties one resource group only, and deletion
 * ends all lookups.
 */
#include "render/RenderSteps.h"

#include "core/Engine.h"
#include "core/EngineTestSupport.h"
#include "platform/gpu/GpuDevice.h"
#include "render/RenderDevice.h"
#include "render/TextureTable.h"

#include <gtest/gtest.h>

TEST(RenderSteps, EngineBuildsPurgesAndShutsTheTextureTable)
{
    EngineSteps steps;
    steps.createRoot = [](const AppConfig&) -> Engine* { return new HeadlessEngine(); };
    InstallRenderSteps(steps);
    SetGpuDeviceFactory([](Engine&, const GpuPresentParameters&) { return CreateNullGpuDevice(); });
    AppConfig config;
    config.windowed = 1;
    config.title = "RenderStepsTest";
    config.textureTableSize = 4;
    Engine* engine = CreateEngine(config, steps);
    ASSERT_NE(engine, nullptr);

    // Ids 1..3 of a four-slot table, then the table is full.
    const int level = CreateEmptyTexture("Level/Ground");
    EXPECT_GT(level, 0);
    // Textures created from here on belong to group 1, so the purge takes battle and spares level.
    SetResourceGroup(1);
    const int battle = CreateEmptyTexture("Battle/Smoke");
    EXPECT_GT(battle, 0);
    EXPECT_NE(GetTexture(battle), nullptr);

    PurgeResourceGroup(1);
    EXPECT_EQ(GetTexture(battle), nullptr);
    EXPECT_NE(GetTexture(level), nullptr);

    delete engine;
    SetGpuDeviceFactory(nullptr);
    EXPECT_EQ(GetTexture(level), nullptr);
}
