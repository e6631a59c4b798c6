// Units drawn by GL: a blue unit shows its team colour and is drawn dark once it has attacked;
// an enemy's health bar and odds box land at the pixels its top point projects to.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "UnitTestSupport.h"
#include "battle/StructureSceneDrawing.h"
#include "platform/gpu/GpuDevice.h"
#include "render/RenderDevice.h"
#include "render/RenderTarget.h"
#include "render/RenderTestSupport.h"
#include "scene/Camera.h"
#include "scene/RenderList.h"
#include "scene/SceneSteps.h"
#include "units/UnitResources.h"

#ifdef ZYFOR_PROGRAM_DIR
#include "core/DemoArchiveMount.h"

namespace {

constexpr int kWidth = 128;
constexpr int kHeight = 96;

// A unit wearing the Factory's model, tinted through the model's "buildings" material.
class FactoryUnit final : public UnitBase
{
public:
    explicit FactoryUnit(Team* team) : UnitBase(team) { BuildModelFromPrototype(); }
    UnitType GetType() const override { return UT_LIGHT_TANK; }
    std::string_view GetMaterialName() const override { return "buildings"; }
};

class UnitGlTest : public RenderEngineTest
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
            if (!LoadStructureModels() || !GetStructureModel(STRUCTURE_FACTORY))
                GTEST_SKIP() << "no Factory model";
        }
        SetUnitPrototype(UT_LIGHT_TANK, CloneNode(GetStructureModel(STRUCTURE_FACTORY), 1));
        battle = std::make_unique<UnitBattle>();
        battle->host.timer = timer;
        battle->SetCurrent(TEAM_BLUE);
    }
    void TearDown() override
    {
        battle.reset();
        SetUnitPrototype(UT_LIGHT_TANK, nullptr);
        ReleaseStructureModels();
        camera.reset();
        RenderEngineTest::TearDown();
    }

    FactoryUnit* Place(int kind, HexCoord hex)
    {
        Team& team = battle->TeamOf(kind);
        auto owned = std::make_unique<FactoryUnit>(&team);
        owned->Init(owned->GetMaterialName(), 0);
        FactoryUnit* u = owned.get();
        team.AddUnit(std::move(owned));
        u->SetHex(hex);
        return u;
    }
    // The camera some units straight above the point.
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
    // A frame of the units (twice, so the shaders are settled) with their overhead displays;
    // the pixels as 0xRRGGBB.
    std::vector<uint32_t> Frame(ArgbColour clear)
    {
        std::vector<uint32_t> pixels;
        list.SetRoot(battle->world.get());
        for (int pass = 0; pass < 2; ++pass) {
            main->BeginClear(clear);
            battle->list->UpdateUnitVisuals();
            list.Build(nullptr);
            main->DrawObject(&list, camera.get());
            for (int slot = 0; slot < TEAM_LIST_SLOTS; ++slot)
                if (Team* t = battle->list->GetTeam(slot))
                    for (int i = 0; i < TEAM_UNIT_SLOTS; ++i)
                        if (UnitBase* u = static_cast<UnitBase*>(t->GetUnit(i)))
                            DrawUnitHudRecord(u->BuildHudRecord(), main, nullptr, 0);
            pixels = ReadSurfacePixels(*Device().Gpu(), main->CurrentColourSurface());
            main->End();
            pixels.resize(size_t(kWidth) * kHeight, 0);
        }
        return pixels;
    }
    static uint32_t At(const std::vector<uint32_t>& pixels, int x, int y)
    {
        return pixels[size_t(y) * kWidth + x];
    }

    RenderTarget* main = nullptr;
    std::unique_ptr<UnitBattle> battle;
    std::unique_ptr<SkyCamera> camera;
    RenderList list{256};
};

void ExpectColour(uint32_t got, ArgbColour want, int tolerance = 3)
{
    const int channels[3][2] = {{int(got >> 16 & 0xFF), int(ArgbRed(want))},
                                {int(got >> 8 & 0xFF), int(ArgbGreen(want))},
                                {int(got & 0xFF), int(ArgbBlue(want))}};
    for (const auto& ch : channels)
        EXPECT_NEAR(ch[0], ch[1], tolerance) << std::hex << got << " for " << want;
}

TEST_F(UnitGlTest, BlueUnitIsDrawnDarkOnceItHasAttacked)
{
    FactoryUnit* u = Place(TEAM_BLUE, MakeHexCoord(5, 5));
    LookDownAt(u->Fields().position, 3.0f);
    ExpectColour(At(Frame(0xFF000000u), kWidth / 2, kHeight / 2), GetTeamColour(TEAM_BLUE));
    u->Fields().actionsTaken = 1;
    ExpectColour(At(Frame(0xFF000000u), kWidth / 2, kHeight / 2), ScaleArgb(GetTeamColour(TEAM_BLUE), 64));
    // Not its side's turn: back to the plain colour.
    battle->SetCurrent(TEAM_ENEMY);
    ExpectColour(At(Frame(0xFF000000u), kWidth / 2, kHeight / 2), GetTeamColour(TEAM_BLUE));
}

TEST_F(UnitGlTest, HealthBarAndOddsBoxAtTheProjectedPixels)
{
    FactoryUnit* enemy = Place(TEAM_ENEMY, MakeHexCoord(5, 5));
    enemy->Fields().health = 0.5f;
    // Seen from far above, the model is small and the display has room around it.
    LookDownAt(enemy->Fields().position, 30.0f);
    struct Odds : UnitBase
    {
        static void Set(UnitBase& u, int v) { static_cast<Odds&>(u).oddsPercent_ = v; }
    };
    enemy->Fields().showOdds = 1;
    Odds::Set(*enemy, 40);
    int x = 0, y = 0;
    ASSERT_TRUE(camera->WorldToScreen(enemy->GetTopPosition(), x, y));
    ASSERT_TRUE(x >= 48 && x + 48 < kWidth && y >= 30 && y + 40 < kHeight) << x << "," << y;
    // The display is laid out from the top point: the box above, the bar below.
    const std::vector<uint32_t> pixels = Frame(0xFFFFFFFFu);
    // Half-transparent black over white, inside the odds box and the bar's frame.
    ExpectColour(At(pixels, x - 40, y - 20), 0xFF7F7F7Fu, 4);
    ExpectColour(At(pixels, x + 40, y - 20), 0xFF7F7F7Fu, 4);
    ExpectColour(At(pixels, x - 19, y + 29), 0xFF7F7F7Fu, 4);
    // The bar: red at its left end, half way to green where its half health ends.
    const uint32_t left = At(pixels, x - 18, y + 31);
    EXPECT_GT(int(left >> 16 & 0xFF), 200) << std::hex << left;
    EXPECT_LT(int(left >> 8 & 0xFF), 40) << std::hex << left;
    const uint32_t right = At(pixels, x - 18 + 16, y + 31);
    EXPECT_GT(int(right >> 8 & 0xFF), 40) << std::hex << right;
    // Past the bar's end, the frame's grey again; outside everything, white.
    ExpectColour(At(pixels, x + 10, y + 31), 0xFF7F7F7Fu, 4);
    ExpectColour(At(pixels, x + 30, y + 31), 0xFFFFFFFFu, 2);
    ExpectColour(At(pixels, x, y + 40), 0xFFFFFFFFu, 2);
    ExpectColour(At(pixels, x, y - 30), 0xFFFFFFFFu, 2);
}

} // namespace

#endif
