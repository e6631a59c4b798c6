// The sky box drawn by GL: the cube map looked up along the view ray, behind what was drawn.
#include "core/MathTypes.h"
#include "render/Image.h"
#include "render/Material.h"
#include "render/MaterialTable.h"
#include "render/RenderTarget.h"
#include "render/RenderTestSupport.h"
#include "render/TextureTable.h"
#include "scene/Camera.h"
#include "scene/Mesh.h"
#include "scene/RenderList.h"
#include "scene/SceneNode.h"
#include "scene/SceneSteps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Draws a scene behind which a cube-mapped sky has one plain colour per face, then reads the
// picture back and tells from single pixels which face was seen. SetUp builds an empty node tree,
// a render list with the sky and a camera, and each test calls Draw, which poses that shared
// camera, renders and returns the pixels. Tests add nodes under the root before drawing. Without a
// GL context the tests are skipped.
constexpr int kWidth = 128;
constexpr int kHeight = 96;
// One plain colour per face, in the faces' order +X, -X, +Y, -Y, +Z, -Z.
constexpr uint32_t kFaceColours[6] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu,
                                      0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};

class SkyBoxGlTest : public RenderEngineTest
{
protected:
    void InstallMoreSteps(EngineSteps& steps) override { InstallSceneSteps(steps); }
    void SetUp() override
    {
        if (!StartGl(kWidth, kHeight))
            GTEST_SKIP() << "no GL 4.5 context";
        main = engine->MainRenderTarget();
        ASSERT_NE(main, nullptr);
        root = std::make_unique<SceneNode>(NodeTransform, "Root");
        list.SetRoot(root.get());
        // No face files: the sky's material gets a cube made here.
        Image faces[6];
        // These pointers refer to the local images, so the cube has to be created before SetUp
        // returns.
        const Image* list6[6];
        for (int f = 0; f < 6; ++f) {
            faces[f] = Image(8, 8, "TestSky");
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    faces[f].SetPixel(x, y, kFaceColours[f]);
            list6[f] = &faces[f];
        }
        const int cube = CreateCubeTextureFromImages(list6, 0);
        ASSERT_NE(cube, 0);
        // SetSkyBox gives back a mesh id; the cube goes into the first texture slot of its first
        // batch's material.
        Mesh* sky = GetMesh(list.SetSkyBox("TestSky"));
        ASSERT_NE(sky, nullptr);
        ASSERT_GT(sky->BatchCount(), 0);
        Material* material = GetMaterial(sky->Batch(0)->material);
        ASSERT_NE(material, nullptr);
        material->textures[0] = cube;
        camera = std::make_unique<SkyCamera>(IntRect{0, 0, kWidth, kHeight}, 0.0f, 0.5f, 100.0f);
        // Half of 40 degrees has a tangent of 0.364, or 0.485 across at 128 by 96. Both are below
        // 1, so with the view along an axis even the corner rays meet that axis's face.
        camera->GetView()->SetFov(40.0f);
    }
    void TearDown() override
    {
        camera.reset();
        root.reset();
        RenderEngineTest::TearDown();
    }
    // The direction may have any length but zero, and must not be parallel to AxisY, which serves
    // as the up vector.
    std::vector<uint32_t> Draw(const Vec3& from, const Vec3& direction)
    {
        Vec3 z;
        direction.Normalised(z);
        Matrix4 pose = BasisFromDirectionAndUp(AxisY, z);
        pose.row[3].Set(from.x, from.y, from.z);
        camera->GetView()->SetPose(pose);
        // Black is none of the face colours, so a pixel left undrawn cannot pass for sky.
        main->BeginClear(0xFF000000u);
        list.Build(nullptr);
        main->DrawObject(&list, camera.get());
        // Ended before the read, since a multisampled pass reaches the colour surface only when
        // resolved.
        main->End();
        std::vector<uint32_t> pixels = ReadSurfacePixels(*Device().Gpu(), main->CurrentColourSurface());
        // A short read is padded with zeros, which match no face, and indexing stays in range.
        pixels.resize(size_t(kWidth) * kHeight);
        return pixels;
    }
    static uint32_t Centre(const std::vector<uint32_t>& pixels)
    {
        return pixels[size_t(kHeight / 2) * kWidth + kWidth / 2];
    }

    RenderTarget* main = nullptr;
    std::unique_ptr<SceneNode> root;
    std::unique_ptr<SkyCamera> camera;
    RenderList list{64};
};

TEST_F(SkyBoxGlTest, EachViewDirectionShowsItsFaceWhereverTheCameraStands)
{
    struct Case
    {
        Vec3 direction;
        int face;
    };
    const Case cases[] = {{{1, 0, 0}, 0}, {{-1, 0, 0}, 1}, {{0, 0, 1}, 4}, {{0, 0, -1}, 5}};
    // The second position lies well outside a sky cube fixed at the origin, so the sky has to
    // follow the camera.
    for (const Vec3& from : {Vec3(0, 0, 0), Vec3(40, 5, -60)})
        for (const Case& c : cases) {
            const std::vector<uint32_t> pixels = Draw(from, c.direction);
            // The expected colour has its top byte cleared and the pixel is compared whole: +Z,
            // face 4, must read 0x00FFFF.
            EXPECT_EQ(Centre(pixels), kFaceColours[c.face] & 0xFFFFFFu) << "face " << c.face;
            // The sky fills the whole view.
            EXPECT_EQ(pixels[0], kFaceColours[c.face] & 0xFFFFFFu) << "face " << c.face;
        }
}

TEST_F(SkyBoxGlTest, WhatWasDrawnStaysInFrontOfTheSky)
{
    const int mesh = CreateBoxMesh({-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}, "Block", 1);
    const int plain = NewMaterial("Block", 0, 0, 0, 0);
    ASSERT_NE(plain, 0);
    GetMaterial(plain)->colours[0] = ColourF(1.0f, 1.0f, 1.0f, 1.0f);
    GetMesh(mesh)->Batch(0)->material = plain;
    SceneNode* block = new SceneNode(NodeMesh, "Block");
    block->SetPayload(mesh);
    block->material = plain;
    // Far beyond the sky cube's own corners (10 units out): the sky is drawn on the far plane.
    block->local.SetTranslation(0.0f, 0.0f, 60.0f);
    AttachChild(root.get(), block);
    UpdateWorldMatrices(block, root->world);
    // The block's near side, 59 units away, reaches about two pixels around the centre, leaving
    // the corner to the sky.
    const std::vector<uint32_t> pixels = Draw({0, 0, 0}, {0, 0, 1});
    EXPECT_NE(Centre(pixels), kFaceColours[4] & 0xFFFFFFu);
    EXPECT_EQ(pixels[0], kFaceColours[4] & 0xFFFFFFu);
}

} // namespace
