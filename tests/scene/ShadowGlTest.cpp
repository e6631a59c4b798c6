// Shadows drawn by GL: a lit ground under the sun, and under a spot, with boxes standing on it.
#include "core/MathTypes.h"
#include "platform/gpu/GpuDevice.h"
#include "render/Material.h"
#include "render/MaterialTable.h"
#include "render/RenderDevice.h"
#include "render/RenderTarget.h"
#include "render/RenderTestSupport.h"
#include "render/Texture.h"
#include "render/TextureTable.h"
#include "render/VertexPacking.h"
#include "scene/Camera.h"
#include "scene/Mesh.h"
#include "scene/ParticleStore.h"
#include "scene/RenderList.h"
#include "scene/RenderView.h"
#include "scene/SceneNode.h"
#include "scene/SceneSteps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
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
        // On GL, with the engine's own effect registry drawing the lit and depth shaders.
        if (!StartGl(kWidth, kHeight))
            GTEST_SKIP() << "no GL 4.5 context";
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
    // A camera 12 above the origin looking along +Z and down at the ground; its pose.
    Matrix4 LookAlongTheGround(float nearPlane)
    {
        camera = std::make_unique<SkyCamera>(IntRect{0, 0, kWidth, kHeight}, 0.0f, nearPlane, 100.0f);
        camera->GetView()->SetFov(50.0f);
        Vec3 forward;
        Vec3(0.0f, -0.5f, 1.0f).Normalised(forward);
        Matrix4 pose = BasisFromDirectionAndUp(AxisY, forward);
        pose.row[3].Set(0.0f, 12.0f, 0.0f);
        camera->GetView()->SetPose(pose);
        return pose;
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

// Where a world point lands in the view, from the camera's pose and lens alone (the test's own
// matrices, not the camera's): false when it is behind the camera or off the screen.
bool ScreenPoint(const SkyCamera& camera, const Vec3& world, int& x, int& y)
{
    const Matrix4& pose = camera.GetView()->Pose();
    const Vec3 d = world - pose.row[3];
    const float vx = d.Dot(pose.row[0]), vy = d.Dot(pose.row[1]), vz = d.Dot(pose.row[2]);
    if (vz <= 0.0f)
        return false;
    const float t = std::tan(camera.GetView()->Fov() * 0.5f * float(M_PI) / 180.0f);
    const float aspect = float(kWidth) / float(kHeight);
    x = int((vx / (vz * t * aspect) + 1.0f) * 0.5f * float(kWidth));
    y = int((1.0f - vy / (vz * t)) * 0.5f * float(kHeight));
    return x >= 4 && y >= 4 && x < kWidth - 4 && y < kHeight - 4;
}

uint32_t Pixel(const std::vector<uint32_t>& pixels, const SkyCamera& camera, const Vec3& world)
{
    int x = 0, y = 0;
    EXPECT_TRUE(ScreenPoint(camera, world, x, y)) << world.x << " " << world.y << " " << world.z;
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight)
        return 0;
    return pixels[size_t(y) * kWidth + size_t(x)] & 0xFFFFFFu;
}

// One box in each of the sun's four splits: the test places each so that the ground point its
// top centre shades lies in that split's slice, takes that point along the light from the box's
// corners, and finds it reading the ambient colour while the ground beside the box reads lit.
TEST_F(ShadowGlTest, OneBoxInEachSplitShadowsTheGroundThroughItsQuarter)
{
    // The near plane where the ground comes into view: the splits start at the visible ground.
    const Matrix4 pose = LookAlongTheGround(12.0f);
    const Vec3 forward = pose.row[2];
    // 60 wide, from z = 0 to 80.
    Add(CreateGridMesh("Ground", 60.0f, 80.0f, 1, 8), 0.0f, 40.0f);
    auto onGround = [](const Vec3& p) { return std::fabs(p.x) < 28.0f && p.z > 2.0f && p.z < 78.0f; };
    Vec3 light;
    Vec3(1.0f, -1.0f, 0.0f).Normalised(light);
    RenderLayer& sun = *list.GetLayer(0);
    sun.SetViewMatrix(BasisFromDirectionAndUp(AxisY, light));
    sun.enabled = 1;
    Draw();
    ShadowSplitRecord groundOnly[4];
    std::memcpy(static_cast<void*>(groundOnly), ShadowSplits(), sizeof groundOnly);

    struct Placed
    {
        float half, height;
        Vec3 foot, shade, open;
    } boxes[4];
    for (int i = 0; i < 4; ++i) {
        const ShadowSplitRecord& split = groundOnly[i];
        bool placed = false;
        for (float f : {0.5f, 0.65f, 0.35f, 0.8f, 0.2f}) {
            // A ground point straight ahead at this view depth; boxes grow with the distance.
            const float depth = split.splitNear + (split.splitFar - split.splitNear) * f;
            const float z = (depth + pose.row[3].y * forward.y) / forward.z;
            Placed b;
            b.half = 0.06f * depth;
            b.height = 2.5f * b.half;
            b.foot = Vec3(-b.half, 0.0f, z);
            // The top face's centre taken along the light to the ground: inside the shadow with
            // a half side to spare on every side.
            const Vec3 top(b.foot.x, b.height, b.foot.z);
            b.shade = top + light * (b.height / -light.y);
            b.open = Vec3(b.foot.x - 3.0f * b.half, 0.0f, b.foot.z);
            const float shadeDepth = (b.shade - pose.row[3]).Dot(forward);
            int x = 0, y = 0;
            if (shadeDepth - b.half > split.splitNear && shadeDepth + b.half < split.splitFar &&
                onGround(b.shade) && onGround(b.open) && ScreenPoint(*camera, b.shade, x, y) &&
                ScreenPoint(*camera, b.open, x, y)) {
                boxes[i] = b;
                placed = true;
                break;
            }
        }
        ASSERT_TRUE(placed) << "split " << i << " has no ground in view";
        const std::string name = "SplitBox" + std::to_string(i);
        const int mesh = CreateBoxMesh({-boxes[i].half, 0.0f, -boxes[i].half},
                                       {boxes[i].half, boxes[i].height, boxes[i].half}, name.c_str(), 1);
        Add(mesh, boxes[i].foot.x, boxes[i].foot.z);
    }
    const std::vector<uint32_t> frame = Draw();
    // The boxes stand inside the ground's depth range: the splits stay where they were.
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(ShadowSplits()[i].splitNear, groundOnly[i].splitNear, 1e-3f) << i;
        EXPECT_NEAR(ShadowSplits()[i].splitFar, groundOnly[i].splitFar, 1e-3f) << i;
    }
    const uint32_t ambient = GetMaterial(lit)->ambientColour & 0xFFFFFFu;
    for (int i = 0; i < 4; ++i) {
        const uint32_t shade = Pixel(frame, *camera, boxes[i].shade);
        const uint32_t open = Pixel(frame, *camera, boxes[i].open);
        EXPECT_LE(Difference(shade, ambient), 8) << "split " << i << " " << std::hex << shade;
        EXPECT_GE(Difference(open, ambient), 24) << "split " << i << " " << std::hex << open;
    }
}

// A spot above a box shadows the ground where the box's top is seen from the light; beside the
// box, inside the cone, the ground is lit; a box that casts no shadow leaves it lit.
TEST_F(ShadowGlTest, SpotShadowFallsWhereTheLightSeesTheBoxTop)
{
    LookAlongTheGround(1.0f);
    Add(CreateGridMesh("Ground", 60.0f, 60.0f, 1, 8), 0.0f, 30.0f);
    const float half = 1.5f, height = 4.0f;
    SceneNode* box =
        Add(CreateBoxMesh({-half, 0.0f, -half}, {half, height, half}, "SpotBox", 1), 0.0f, 30.0f);
    const Vec3 at(-8.0f, 16.0f, 30.0f);
    Vec3 direction;
    Vec3(9.5f, -16.0f, 0.0f).Normalised(direction);
    Matrix4 placement = BasisFromDirectionAndUp(AxisY, direction);
    placement.row[3].Set(at.x, at.y, at.z);
    RenderLayer& spot = *list.GetLayer(1);
    spot.SetViewMatrix(placement);
    spot.SetAngle(60.0f);
    spot.SetDistance(60.0f);
    spot.enabled = 1;
    // The light's ray through the top face's centre, down to the ground.
    const Vec3 top(0.0f, height, 30.0f);
    const Vec3 shadePoint = at + (top - at) * (at.y / (at.y - top.y));
    const Vec3 openPoint(1.5f, 0.0f, 25.0f);
    const uint32_t ambient = GetMaterial(lit)->ambientColour & 0xFFFFFFu;

    const std::vector<uint32_t> frame = Draw();
    ASSERT_NE(spot.shadowTarget, nullptr);
    const uint32_t shade = Pixel(frame, *camera, shadePoint);
    const uint32_t open = Pixel(frame, *camera, openPoint);
    EXPECT_LE(Difference(shade, ambient), 8) << std::hex << shade;
    EXPECT_GE(Difference(open, ambient), 24) << std::hex << open;

    box->flags |= NodeFlagNoShadow;
    const std::vector<uint32_t> unshadowed = Draw();
    EXPECT_GE(Difference(Pixel(unshadowed, *camera, shadePoint), ambient), 24);
}

// A decal's two triangles drawn by GL with its material: unlit, they read the material's ambient
// colour where they lie and leave the clear colour around them.
TEST_F(ShadowGlTest, DecalTrianglesDrawWithTheirMaterial)
{
    SceneNode* node = NodeInit(NodeDecal, "Scorch");
    AttachChild(root.get(), node);
    UpdateWorldMatrices(node, root->world);
    // Clockwise as the camera looking down sees them (+X right, +Z up on the screen).
    const Vec3 corners[6] = {{-5, 0, 5}, {5, 0, 5}, {5, 0, -5}, {-5, 0, 5}, {5, 0, -5}, {-5, 0, -5}};
    ParticleVertex v[6] = {};
    for (int i = 0; i < 6; ++i) {
        v[i].x = corners[i].x;
        v[i].y = corners[i].y;
        v[i].z = corners[i].z;
        v[i].normal = PackNormal(AxisY);
        v[i].tangent = PackNormal(Vec3(1.0f, 0.0f, 0.0f));
        v[i].colour = ColourWhite;
    }
    SetDecalVertices(*node->decal, v, 6, lit);
    const std::vector<uint32_t> frame = Draw();
    const uint32_t ambient = GetMaterial(lit)->ambientColour & 0xFFFFFFu;
    ASSERT_NE(ambient, 0u) << "told apart from the clear colour";
    EXPECT_LE(Difference(Pixel(frame, *camera, Vec3(1.0f, 0.0f, -2.0f)), ambient), 8);
    EXPECT_EQ(Pixel(frame, *camera, Vec3(8.0f, 0.0f, 0.0f)), 0u);
}

// A capture into a cube drawn by GL: a box above the +X axis lands in the upper half of the +X
// face (row 0 at the top, as the faces are sampled) and nowhere on the -X face.
TEST_F(ShadowGlTest, CubeCaptureDrawsEachFaceFromTheCentre)
{
    Add(CreateBoxMesh({-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}, "CubeBox", 1), 10.0f, 0.0f)
        ->local.SetTranslation(10.0f, 3.0f, 0.0f);
    UpdateWorldMatrices(root.get(), IdentityMatrix());
    const int cube = CreateCubeRenderTexture("Capture", 32);
    ASSERT_NE(cube, 0);
    main->BeginClear(0xFF000000u);
    Device().RenderToCubeMap(cube, Vec3(0.0f, 0.0f, 0.0f), &list, 0.5f, 100.0f);
    main->End();
    const uint32_t ambient = GetMaterial(lit)->ambientColour & 0xFFFFFFu;
    auto face = [&](int id, int edge, int f) {
        GpuSurface* surface = nullptr;
        std::vector<uint8_t> bytes;
        EXPECT_EQ(GetTexture(id)->gpuCube->GetCubeMapSurface(GpuCubeFace(f), 0, &surface), GPU_OK);
        EXPECT_EQ(Device().Gpu()->ReadSurface(surface, &bytes), GPU_OK);
        GpuSafeRelease(surface);
        std::vector<uint32_t> pixels(size_t(edge) * size_t(edge));
        if (bytes.size() >= pixels.size() * 4)
            std::memcpy(pixels.data(), bytes.data(), pixels.size() * 4);
        return pixels;
    };
    const std::vector<uint32_t> plusX = face(cube, 32, 0), minusX = face(cube, 32, 1);
    EXPECT_LE(Difference(plusX[11 * 32 + 16] & 0xFFFFFFu, ambient), 8) << std::hex << plusX[11 * 32 + 16];
    EXPECT_EQ(plusX[22 * 32 + 16] & 0xFFFFFFu, 0u) << std::hex << plusX[22 * 32 + 16];
    for (uint32_t pixel : minusX)
        ASSERT_EQ(pixel & 0xFFFFFFu, 0u);

    // Faces taller than the screen (192 rows) draw to their last row: a box low on +X shows.
    root->GetChild(0)->local.SetTranslation(10.0f, -7.0f, 0.0f);
    UpdateWorldMatrices(root.get(), IdentityMatrix());
    const int tall = CreateCubeRenderTexture("TallCapture", 256);
    ASSERT_NE(tall, 0);
    main->BeginClear(0xFF000000u);
    Device().RenderToCubeMap(tall, Vec3(0.0f, 0.0f, 0.0f), &list, 0.5f, 100.0f);
    main->End();
    const std::vector<uint32_t> low = face(tall, 256, 0);
    EXPECT_LE(Difference(low[217 * 256 + 128] & 0xFFFFFFu, ambient), 8) << std::hex << low[217 * 256 + 128];
}

} // namespace
