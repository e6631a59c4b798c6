// A MedTank drawn by GL with its turret turned 90 degrees: the barrel's pixels lie where the
// test's own matrices of the model put them, and none where the barrel would point unturned.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "TurretRigTestSupport.h"
#include "platform/gpu/GpuDevice.h"
#include "render/RenderDevice.h"
#include "render/RenderTarget.h"
#include "render/RenderTestSupport.h"
#include "scene/Camera.h"
#include "scene/RenderList.h"
#include "scene/SceneFile.h"
#include "scene/SceneSteps.h"

#ifdef ZYFOR_PROGRAM_DIR
#include "core/DemoArchiveMount.h"

namespace {

constexpr int kWidth = 128;
constexpr int kHeight = 128;

// The MedTank model's layout (tools/zyfor-assets): the turret on the hull top, the barrel
// before it, a tube along its own -Z from 0.03 to -0.3.
constexpr float kTurretY = 0.13f;
constexpr float kTurretZ = 0.02f;
constexpr float kBarrelY = 0.07f * 0.55f;
constexpr float kBarrelZ = -0.1f * 0.6f;
constexpr float kAlongBarrel = -0.27f; // near the muzzle, clear of hull and tracks

class VehicleGlTest : public RenderEngineTest
{
protected:
    void InstallMoreSteps(EngineSteps& steps) override { InstallSceneSteps(steps); }
    void SetUp() override
    {
        if (!StartGl(kWidth, kHeight))
            GTEST_SKIP() << "no GL 4.5 context";
        main = engine->MainRenderTarget();
        ASSERT_NE(main, nullptr);
        SceneNode* model = nullptr;
        {
            DemoArchiveMount archive(ZYFOR_PROGRAM_DIR);
            ASSERT_GE(archive.MountedCount(), 1);
            model = LoadModel("Units/MedTank/Unit");
        }
        if (!model)
            GTEST_SKIP() << "no MedTank model";
        SetUnitPrototype(UT_MED_TANK, model);
        battle = std::make_unique<UnitBattle>();
        battle->SetCurrent(TEAM_BLUE);
    }
    void TearDown() override
    {
        battle.reset();
        SetUnitPrototype(UT_MED_TANK, nullptr);
        camera.reset();
        RenderEngineTest::TearDown();
    }
    void LookDownAt(const Vec3& at, float height)
    {
        camera = std::make_unique<SkyCamera>(IntRect{0, 0, kWidth, kHeight}, 0.0f, 0.1f, 100.0f);
        camera->GetView()->SetFov(40.0f);
        Matrix4 pose = BasisFromDirectionAndUp(AxisZ, Vec3(0.0f, -1.0f, 0.0f));
        pose.row[3].Set(at.x, at.y + height, at.z);
        camera->GetView()->SetPose(pose);
        camera->Update();
        battle->host.camera = camera.get();
    }
    std::vector<uint32_t> Frame()
    {
        std::vector<uint32_t> pixels;
        list.SetRoot(battle->world.get());
        for (int pass = 0; pass < 2; ++pass) {
            main->BeginClear(0xFFFFFFFFu);
            battle->list->UpdateUnitVisuals();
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
        bool drawn = false;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                drawn = drawn || (pixels[size_t(y + dy) * kWidth + size_t(x + dx)] & 0xFFFFFFu) != 0xFFFFFFu;
        return drawn;
    }

    RenderTarget* main = nullptr;
    std::unique_ptr<UnitBattle> battle;
    std::unique_ptr<SkyCamera> camera;
    RenderList list{256};
};

TEST_F(VehicleGlTest, MedTankBarrelDrawnWhereTheTurretYawPutsIt)
{
    UnitBase* unit = battle->Spawn(TEAM_BLUE, UT_MED_TANK, MakeHexCoord(5, 5));
    TurretRig* tank = dynamic_cast<TurretRig*>(unit);
    ASSERT_NE(tank, nullptr);
    ASSERT_NE(tank->GetGunNode(), nullptr);
    // A frame where the wobble is 0: a quarter of its period.
    battle->Frame(75.0);
    tank->SetTurretYaw(90.0f);
    const Vec3 at = tank->Fields().position;
    LookDownAt(at, 1.6f);
    const std::vector<uint32_t> pixels = Frame();

    // The model's matrices as this test builds them: the hull turned by its facing at the
    // unit's place, the turret at 90 on the hull top, the barrel before it.
    Matrix4 hull = RotationYMatrix(270.0f - float(DirectionToAngle(tank->GetFacing())));
    hull.row[3].Assign(at);
    Matrix4 turret = RotationYMatrix(90.0f);
    turret.row[3].Set(0.0f, kTurretY, kTurretZ);
    Matrix4 barrel = IdentityMatrix();
    barrel.row[3].Set(0.0f, kBarrelY, kBarrelZ);
    Matrix4 turretWorld, barrelWorld;
    MultiplyAffine(hull, turretWorld, turret);
    MultiplyAffine(turretWorld, barrelWorld, barrel);
    const Vec3 muzzle = TransformPoint(barrelWorld, Vec3(0.0f, 0.0f, kAlongBarrel));
    EXPECT_TRUE(DrawnNear(pixels, muzzle));

    // Where the barrel would point unturned, and opposite its turned end: nothing.
    Matrix4 straight = RotationYMatrix(0.0f);
    straight.row[3].Set(0.0f, kTurretY, kTurretZ);
    Matrix4 straightWorld, straightBarrel;
    MultiplyAffine(hull, straightWorld, straight);
    MultiplyAffine(straightWorld, straightBarrel, barrel);
    EXPECT_FALSE(DrawnNear(pixels, TransformPoint(straightBarrel, Vec3(0.0f, 0.0f, kAlongBarrel - 0.02f))));
    EXPECT_FALSE(DrawnNear(pixels, TransformPoint(barrelWorld, Vec3(0.0f, 0.0f, -kAlongBarrel + 0.06f))));

    // Turned back, the barrel is where the unturned matrices put it.
    tank->SetTurretYaw(0.0f);
    const std::vector<uint32_t> back = Frame();
    EXPECT_TRUE(DrawnNear(back, TransformPoint(straightBarrel, Vec3(0.0f, 0.0f, kAlongBarrel))));
    EXPECT_FALSE(DrawnNear(back, muzzle));
}

} // namespace

#endif
