// The sun's shadow drawn by GL: a lit ground under the sun with boxes standing on it.
#include "core/MathTypes.h"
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

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 256;
constexpr int kHeight = 192;

class ShadowGlTest : public RenderEngineTest
{
protected:
    void InstallMoreSteps(EngineSteps& steps) override { InstallSceneSteps(steps); }
    void SetUp() override
    {
        // One GL device kept for the process keeps the driver loaded for leak checks.
        if (!GlTestDeviceAvailable())
            GTEST_SKIP() << "no GL 4.5 context";
        NextTestDevice().gl = true;
        if (!Start(1, kWidth, kHeight))
            GTEST_SKIP() << "no GL 4.5 context";
        // The engine's own effect registry draws the lit and depth shaders.
        engine->Parts().effects = engineRegistry_;
        main = engine->MainRenderTarget();
        ASSERT_NE(main, nullptr);
        lit = NewMaterial("LitGround", 0, LightingLambert, 0, 0);
        ASSERT_NE(lit, 0);
        root = std::make_unique<SceneNode>(NodeTransform, "Root");
        list.SetRoot(root.get());
        camera = std::make_unique<SkyCamera>(IntRect{0, 0, kWidth, kHeight}, 0.0f, 1.0f, 200.0f);
        camera->GetView()->SetFov(50.0f);
        Matrix4 pose = BasisFromDirectionAndUp(AxisZ, Vec3(0.0f, -1.0f, 0.0f));
        pose.row[3].Set(0.0f, 30.0f, 0.0f);
        camera->GetView()->SetPose(pose);
    }
    void TearDown() override
    {
        camera.reset();
        root.reset();
        RenderEngineTest::TearDown();
    }
    SceneNode* Add(int mesh, float x, float z)
    {
        SceneNode* node = new SceneNode(NodeMesh, "M");
        node->SetPayload(mesh);
        node->material = lit;
        GetMesh(mesh)->Batch(0)->material = lit;
        node->local.SetTranslation(x, 0.0f, z);
        AttachChild(root.get(), node);
        UpdateWorldMatrices(node, root->world);
        return node;
    }
    std::vector<uint32_t> Draw()
    {
        main->BeginClear(0xFF000000u);
        list.Build(nullptr);
        main->DrawObject(&list, camera.get());
        // After the end: a multisampled pass reaches the colour surface when it is resolved.
        main->End();
        std::vector<uint8_t> bytes;
        Device().Gpu()->ReadSurface(main->CurrentColourSurface(), &bytes);
        std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
        if (bytes.size() >= pixels.size() * 4)
            std::memcpy(pixels.data(), bytes.data(), pixels.size() * 4);
        return pixels;
    }
    uint32_t At(const std::vector<uint32_t>& pixels, const Vec3& world)
    {
        int x = 0, y = 0;
        EXPECT_TRUE(camera->WorldToScreen(world, x, y));
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight)
            return 0;
        return pixels[size_t(y) * kWidth + size_t(x)] & 0xFFFFFFu;
    }

    RenderTarget* main = nullptr;
    int lit = 0;
    std::unique_ptr<SceneNode> root;
    std::unique_ptr<SkyCamera> camera;
    RenderList list{64};
};

int Difference(uint32_t a, uint32_t b)
{
    int d = 0;
    for (int shift = 0; shift < 24; shift += 8)
        d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return d;
}

TEST_F(ShadowGlTest, SunMapHoldsTheCastersAndTheirShadowsReadTheAmbientColour)
{
    Add(CreateGridMesh("Ground", 60.0f, 60.0f, 1, 4), 0.0f, 0.0f);
    const int box = CreateBoxMesh({-1.0f, 0.0f, -1.0f}, {1.0f, 3.0f, 1.0f}, "Box", 1);
    SceneNode* boxes[2] = {Add(box, -8.0f, 0.0f), Add(box, 0.0f, -8.0f)};
    Vec3 light;
    Vec3(0.6f, -1.0f, 0.3f).Normalised(light);
    RenderLayer& sun = *list.GetLayer(0);
    sun.SetViewMatrix(BasisFromDirectionAndUp(AxisY, light));
    sun.enabled = 1;
    const std::vector<uint32_t> frame = Draw();
    ASSERT_NE(sun.shadowTarget, nullptr);

    // The map: light depths in (0, 1] where the casters drew, the clear's 0 around them.
    std::vector<uint8_t> map;
    ASSERT_EQ(Device().Gpu()->ReadSurface(sun.shadowTarget->CurrentColourSurface(), &map), GPU_OK);
    ASSERT_EQ(map.size(), size_t(2048) * 2048 * 4);
    size_t drawn = 0, outside = 0;
    for (size_t i = 0; i + 4 <= map.size(); i += 4) {
        float depth = 0.0f;
        std::memcpy(&depth, &map[i], 4);
        drawn += depth > 0.0f;
        outside += depth < 0.0f || depth > 1.0f;
    }
    EXPECT_GT(drawn, map.size() / 4 / 10);
    EXPECT_LT(drawn, map.size() / 4);
    EXPECT_EQ(outside, 0u);
    // The quarter of the split whose slice holds the ground (30 units below the camera) holds
    // the ground's depths.
    for (int split = 0; split < 4; ++split) {
        const ShadowSplitRecord& record = ShadowSplits()[split];
        if (record.splitNear > 30.0f || record.splitFar < 30.0f)
            continue;
        const size_t x = (split & 1) ? 1536 : 512, y = split >= 2 ? 1536 : 512;
        float depth = 0.0f;
        std::memcpy(&depth, &map[(y * 2048 + x) * 4], 4);
        EXPECT_GT(depth, 0.0f) << split;
    }
    // Ground points: a box's top centre taken along the light to the ground lies in its shadow
    // and reads the material's ambient colour alone; ground away from the shadows reads the lit
    // colour.
    const uint32_t ambient = GetMaterial(lit)->ambientColour & 0xFFFFFFu;
    const float t = 3.0f / -light.y;
    for (const Vec3& foot : {Vec3(-8.0f, 0.0f, 0.0f), Vec3(0.0f, 0.0f, -8.0f)}) {
        const Vec3 shade(foot.x + light.x * t, 0.0f, foot.z + light.z * t);
        EXPECT_LE(Difference(At(frame, shade), ambient), 8) << std::hex << At(frame, shade);
        const Vec3 open(foot.x - 5.0f, 0.0f, foot.z + 3.0f);
        EXPECT_GE(Difference(At(frame, open), ambient), 24) << std::hex << At(frame, open);
    }
    // Boxes that cast no shadow leave the same points lit.
    for (SceneNode* node : boxes)
        node->flags |= NodeFlagNoShadow;
    const std::vector<uint32_t> unshadowed = Draw();
    for (const Vec3& foot : {Vec3(-8.0f, 0.0f, 0.0f), Vec3(0.0f, 0.0f, -8.0f)}) {
        const Vec3 shade(foot.x + light.x * t, 0.0f, foot.z + light.z * t);
        EXPECT_GE(Difference(At(unshadowed, shade), ambient), 24) << std::hex << At(unshadowed, shade);
    }
}

} // namespace
