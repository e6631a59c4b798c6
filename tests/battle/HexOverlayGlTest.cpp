// The hex markers drawn by GL: two flagged hexes on a dark ground show their marker colours
// blended half over the ground.
#include "battle/HexGrid.h"
#include "battle/HexOverlays.h"
#include "core/ArchiveList.h"
#include "core/DataFile.h"
#include "render/Material.h"
#include "render/MaterialTable.h"
#include "render/RenderTarget.h"
#include "render/RenderTestSupport.h"
#include "scene/Camera.h"
#include "scene/Mesh.h"
#include "scene/RenderList.h"
#include "scene/RenderView.h"
#include "scene/SceneNode.h"
#include "scene/SceneSteps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 128;
constexpr int kHeight = 96;

class HexOverlayGlTest : public RenderEngineTest
{
protected:
    void InstallMoreSteps(EngineSteps& steps) override { InstallSceneSteps(steps); }
    void SetUp() override
    {
        // On GL, with the engine's own effect registry drawing the lit and depth shaders.
        if (!StartGl(kWidth, kHeight))
            GTEST_SKIP() << "no GL 4.5 context";
        main = engine->MainRenderTarget();
        ASSERT_NE(main, nullptr);
        root = std::make_unique<SceneNode>(NodeTransform, "Root");
        list.SetRoot(root.get());
    }
    void TearDown() override
    {
        ForgetMarkerModels();
        camera.reset();
        root.reset();
        RenderEngineTest::TearDown();
    }
    std::vector<uint32_t> Draw(const HexGrid& grid)
    {
        main->BeginClear(0xFF000000u);
        list.Build(nullptr);
        EXPECT_EQ(grid.DrawOverlays(list.GetItems(true)), 2);
        main->DrawObject(&list, camera.get());
        std::vector<uint8_t> bytes;
        Device().Gpu()->ReadSurface(main->CurrentColourSurface(), &bytes);
        main->End();
        std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
        if (bytes.size() >= pixels.size() * 4)
            std::memcpy(pixels.data(), bytes.data(), pixels.size() * 4);
        return pixels;
    }
    RenderTarget* main = nullptr;
    std::unique_ptr<SceneNode> root;
    std::unique_ptr<SkyCamera> camera;
    RenderList list{64};
};

// The brightest value of each channel within the marker's square around a hex centre.
struct Peak
{
    int r = 0, g = 0, b = 0;
};

TEST_F(HexOverlayGlTest, TwoFlaggedHexesShowBlendedColours)
{
#ifndef ZYFOR_PROGRAM_DIR
    GTEST_SKIP() << "the marker pictures come from the demo archive";
#else
    // The marker pictures from the demo archive, made on the GL device.
    {
        const std::string savedRoot = GetDataRoot();
        SetDataRoot(std::string(ZYFOR_PROGRAM_DIR) + "/");
        ArchiveList archives;
        archives.MountArchives(nullptr);
        ArchiveList* savedList = ActiveArchiveList();
        SetActiveArchiveList(&archives);
        ForgetMarkerModels();
        const bool loaded = LoadMarkerModels();
        SetActiveArchiveList(savedList);
        SetDataRoot(savedRoot);
        ASSERT_TRUE(loaded);
        ASSERT_NE(GetMaterial(GetHexMarkerModels().materials[HEX_MARKER_MOVE])->GetTextureSlot(0), 0);
    }
    auto grid = std::make_unique<HexGrid>();
    const HexCoord move = MakeHexCoord(20, 18), fire = MakeHexCoord(22, 18);
    for (HexCoord h : {move, fire}) {
        grid->GetCell(h)->terrain = TERRAIN_LAND;
        grid->GetCell(h)->height = 0.0f;
    }
    grid->MainLayer().overlay[HexCellIndex(move)] = HEX_OVERLAY_MOVE;
    grid->MainLayer().overlay[HexCellIndex(fire)] = HEX_OVERLAY_ATTACK;
    const Vec3 a = grid->HexToWorldOnSurface(move), b = grid->HexToWorldOnSurface(fire);
    const Vec3 mid = (a + b) * 0.5f;

    // A dark unlit ground under the markers.
    const int dark = NewMaterial("DarkGround", 0, LightingUnlit, 0, 0);
    ASSERT_NE(dark, 0);
    GetMaterial(dark)->colours[0] = ColourFromArgb(0xFF202020u);
    const int ground = CreateGridMesh("Ground", 40.0f, 40.0f, 1, 4);
    GetMesh(ground)->Batch(0)->material = dark;
    SceneNode* node = new SceneNode(NodeMesh, "Ground");
    node->SetPayload(ground);
    node->material = dark;
    node->local.SetTranslation(mid.x, -0.01f, mid.z);
    AttachChild(root.get(), node);
    UpdateWorldMatrices(node, root->world);

    camera = std::make_unique<SkyCamera>(IntRect{0, 0, kWidth, kHeight}, 0.0f, 1.0f, 100.0f);
    camera->GetView()->SetFov(40.0f);
    Matrix4 pose = BasisFromDirectionAndUp(AxisZ, Vec3(0.0f, -1.0f, 0.0f));
    pose.row[3].Set(mid.x, 4.0f, mid.z);
    camera->GetView()->SetPose(pose);

    Draw(*grid);
    const std::vector<uint32_t> frame = Draw(*grid);
    // Read back as bytes B, G, R, A.
    auto peak = [&](const Vec3& centre) {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        EXPECT_TRUE(camera->WorldToScreen(Vec3(centre.x - 0.45f, 0.0f, centre.z - 0.45f), x0, y0));
        EXPECT_TRUE(camera->WorldToScreen(Vec3(centre.x + 0.45f, 0.0f, centre.z + 0.45f), x1, y1));
        Peak p;
        for (int y = std::max(0, std::min(y0, y1)); y <= std::min(kHeight - 1, std::max(y0, y1)); ++y)
            for (int x = std::max(0, std::min(x0, x1)); x <= std::min(kWidth - 1, std::max(x0, x1)); ++x) {
                const uint32_t c = frame[size_t(y) * kWidth + size_t(x)];
                p.r = std::max(p.r, int((c >> 16) & 0xFF));
                p.g = std::max(p.g, int((c >> 8) & 0xFF));
                p.b = std::max(p.b, int(c & 0xFF));
            }
        return p;
    };
    const Peak green = peak(a), orange = peak(b), bare = peak(Vec3(mid.x, 0.0f, mid.z + 1.5f));
    // The ground alone: dark grey.
    EXPECT_LT(std::max({bare.r, bare.g, bare.b}), 0x30);
    // Half green over the ground: green well up but short of full, red and blue low.
    EXPECT_GT(green.g, 0x60);
    EXPECT_LT(green.g, 0xC0);
    EXPECT_LT(std::max(green.r, green.b), 0x30);
    // Half orange: red well up, green a little, blue low.
    EXPECT_GT(orange.r, 0x60);
    EXPECT_LT(orange.r, 0xC0);
    EXPECT_LT(orange.g, orange.r - 0x30);
    EXPECT_LT(orange.b, 0x30);
#endif
}

} // namespace
