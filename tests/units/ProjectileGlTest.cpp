// A salvo rocket drawn by GL: while it waits for its start nothing shows where it sits, and once
// it starts its pixels lie where the test's own projection of its place puts them.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ProjectileTestSupport.h"
#include "platform/gpu/GpuDevice.h"
#include "render/RenderDevice.h"
#include "render/RenderTarget.h"
#include "render/RenderTestSupport.h"
#include "scene/Camera.h"
#include "scene/RenderList.h"
#include "scene/SceneSteps.h"
#include "units/ProjectileLaunch.h"
#include "units/UnitResources.h"

#ifdef ZYFOR_PROGRAM_DIR
#include "core/DemoArchiveMount.h"

namespace {

using namespace projtest;

constexpr int kWidth = 128;
constexpr int kHeight = 128;

class ProjectileGlTest : public RenderEngineTest
{
protected:
    void InstallMoreSteps(EngineSteps& steps) override { InstallSceneSteps(steps); }
    void SetUp() override
    {
        if (!StartGl(kWidth, kHeight))
            GTEST_SKIP() << "no GL 4.5 context";
        main = engine->MainRenderTarget();
        ASSERT_NE(main, nullptr);
        {
            DemoArchiveMount archive(ZYFOR_PROGRAM_DIR);
            ASSERT_GE(archive.MountedCount(), 1);
            LoadProjectileModels();
        }
        loaded = true;
        if (!GetProjectileModel(PROJECTILE_MODEL_FIRE_SPIT))
            GTEST_SKIP() << "no salvo rocket model";
    }
    void TearDown() override
    {
        camera.reset();
        if (loaded)
            ReleaseProjectileModels();
        RenderEngineTest::TearDown();
    }
    // A camera straight above the point, looking down.
    void LookDownAt(const Vec3& at, float height)
    {
        camera = std::make_unique<SkyCamera>(IntRect{0, 0, kWidth, kHeight}, 0.0f, 0.1f, 100.0f);
        camera->GetView()->SetFov(40.0f);
        Matrix4 pose = BasisFromDirectionAndUp(AxisZ, Vec3(0.0f, -1.0f, 0.0f));
        pose.row[3].Set(at.x, at.y + height, at.z);
        camera->GetView()->SetPose(pose);
        camera->Update();
    }
    std::vector<uint32_t> Frame(ProjectileBattle& b)
    {
        b.Projectiles().UpdateTransforms();
        UpdateWorldMatrices(b.game.world, IdentityMatrix());
        list.SetRoot(b.game.world);
        // Twice, as the first draw of a model may only prepare it.
        std::vector<uint32_t> pixels;
        for (int pass = 0; pass < 2; ++pass) {
            main->BeginClear(0xFFFFFFFFu);
            list.Build(nullptr);
            main->DrawObject(&list, camera.get());
            pixels = ReadSurfacePixels(*Device().Gpu(), main->CurrentColourSurface());
            main->End();
            pixels.resize(size_t(kWidth) * kHeight, 0);
        }
        return pixels;
    }
    // Whether anything is drawn within a pixel of the point's projection.
    bool DrawnNear(const std::vector<uint32_t>& pixels, const Vec3& p)
    {
        int x = 0, y = 0;
        EXPECT_TRUE(camera->WorldToScreen(p, x, y));
        EXPECT_TRUE(x >= 1 && y >= 1 && x + 1 < kWidth && y + 1 < kHeight) << x << "," << y;
        if (!(x >= 1 && y >= 1 && x + 1 < kWidth && y + 1 < kHeight))
            return false;
        bool drawn = false;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                drawn = drawn || (pixels[size_t(y + dy) * kWidth + size_t(x + dx)] & 0xFFFFFFu) != 0xFFFFFFu;
        return drawn;
    }
    RenderTarget* main = nullptr;
    std::unique_ptr<SkyCamera> camera;
    RenderList list{64};
    bool loaded = false;
};

TEST_F(ProjectileGlTest, SalvoRocketDrawsNothingUntilItStarts)
{
    ProjectileBattle b;
    RecordingUnit& a = b.Spawn(TEAM_BLUE, UT_FIGHTER, 4, 4);
    RecordingUnit& t = b.Spawn(TEAM_GREEN, UT_MED_TANK, 9, 4);
    b.Projectiles().FireRocketSalvo(LaunchAt(a.GetTopPosition(), Vec3(1.0f, 0.0f, 0.0f)), a, t);
    const auto* second = dynamic_cast<const RocketSalvoProjectile*>(b.Projectiles().GetProjectile(1));
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second->GetNode(), nullptr);
    const auto* first = dynamic_cast<const RocketSalvoProjectile*>(b.Projectiles().GetProjectile(0));
    ASSERT_NE(first, nullptr);
    // Seen from above the second rocket's launch place (where the fourth, sixth and eighth wait
    // too), the first one sits 0.5 to the side, clear of the pixels looked at.
    const Vec3 waiting = second->GetPosition();
    const Vec3 apart = first->GetPosition() - waiting;
    ASSERT_GT(Vec3(apart.x, 0.0f, apart.z).Length(), 0.4f);
    LookDownAt(waiting + second->GetDirection() * 0.15f, 1.0f);

    // Before the first step (hidden from construction) and on each step it waits: nothing where
    // it sits.
    EXPECT_FALSE(DrawnNear(Frame(b), waiting));
    for (int s = 1; s < SALVO_DELAY_STEPS; ++s) {
        b.StepOnce();
        ASSERT_GT(second->GetDelay(), 0) << s;
        EXPECT_LT((second->GetPosition() - waiting).Length(), 1e-6f) << s;
        EXPECT_FALSE(DrawnNear(Frame(b), waiting)) << s;
    }

    // Started, it draws where it now is, one step along its flight.
    b.StepOnce();
    ASSERT_EQ(second->GetDelay(), 0);
    const Vec3 flying = second->GetPosition();
    EXPECT_GT((flying - waiting).Length(), 0.1f);
    const std::vector<uint32_t> started = Frame(b);
    EXPECT_TRUE(DrawnNear(started, flying));
    // The launch place lies behind its tail flame, and the rockets still waiting there stay
    // unseen.
    EXPECT_FALSE(DrawnNear(started, waiting));
}

} // namespace

#endif
