// The demo unit and world as the build packed them into the demo archive, loaded on the null
// back end: the trooper's tree, its actions playing and posing the skeleton with the weapon on a
// bone; the world's ground, path and camera pose, picked and gathered through; the effects'
// emitters running, with the pictures they and the sky need.
#ifdef ZYFOR_PROGRAM_DIR

#include "DemoSceneTestBase.h"
#include "core/EngineTestSupport.h"
#include "core/TriangleList.h"
#include "render/Image.h"
#include "render/ImageSearch.h"
#include "scene/Animation.h"
#include "scene/Camera.h"
#include "scene/Mesh.h"
#include "scene/ParticleEmitter.h"
#include "scene/SceneFile.h"
#include "scene/SceneNode.h"
#include "scene/ScenePick.h"
#include "scene/SceneSteps.h"
#include "scene/Skeleton.h"
#include "scene/Spline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

class SceneDemoTest : public DemoSceneTestBase<>
{
};

TEST_F(SceneDemoTest, TrooperLoadsPlaysAndPoses)
{
    root_ = LoadModel("Units/Trooper/Unit");
    ASSERT_NE(root_, nullptr);
    EXPECT_EQ(root_->GetType(), NodeAnimatedMesh);
    EXPECT_EQ(root_->name.ToBytes(), "Units/Trooper/Unit");
    Mesh* mesh = GetNodeMesh(root_);
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(mesh->skeleton, nullptr);
    // The actions went to the skinned mesh's skeleton, shared by every model on it.
    ASSERT_NE(mesh->skeleton->actions, nullptr);
    EXPECT_NE(FindAction(mesh->skeleton->actions, "aim"), nullptr);
    EXPECT_NE(FindAction(mesh->skeleton->actions, "shoot"), nullptr);
    ASSERT_NE(root_->controller, nullptr);
    EXPECT_EQ(root_->controller->GetActionName().ToBytes(), "default");

    // The weapon rides the arm, the figure's fourth bone.
    SceneNode* bazooka = FindNodeByExactName(root_, "bazooka");
    ASSERT_NE(bazooka, nullptr);
    EXPECT_EQ(bazooka->boneAttachment, 4);

    // The run loops on a clock of the test's own.
    ManualTimer timer;
    auto* clocked = new AnimController(root_, &timer);
    clocked->CopyPlayState(*root_->controller);
    delete root_->controller;
    root_->controller = clocked;
    timer.TickTo(1000.0);
    ASSERT_EQ(PlayAction(*clocked, "run", 1), 1);
    const int frames[] = {6, 7, 8, 9, 6, 7};
    for (int i = 0; i < 6; ++i) {
        timer.TickTo(1040.0 + 80.0 * i);
        EXPECT_EQ(clocked->CurrentFrame(), frames[i]) << i;
    }
    // At the end of the fall the figure lies on its side; the weapon follows its bone.
    ASSERT_EQ(PlayAction(*clocked, "die", 1), 1);
    timer.TickTo(5000.0);
    EXPECT_EQ(clocked->CurrentFrame(), 18);
    SkinPalette* palette = UpdateSkinPalette(root_);
    ASSERT_NE(palette, nullptr);
    ASSERT_GE(palette->boneCount, 4);
    const Matrix4& arm = palette->matrices[3];
    EXPECT_GT(std::fabs(arm.row[0].y), 0.5f);
    Matrix4 step, expected;
    MultiplyAffine(arm, step, bazooka->local);
    MultiplyAffine(root_->local, expected, step);
    const Matrix4 attached = BoneAttachedMatrix(bazooka);
    for (int r = 0; r < 4; ++r) {
        EXPECT_NEAR(attached.row[r].x, expected.row[r].x, 1e-5f);
        EXPECT_NEAR(attached.row[r].y, expected.row[r].y, 1e-5f);
        EXPECT_NEAR(attached.row[r].z, expected.row[r].z, 1e-5f);
    }
    EXPECT_GT(std::fabs(attached.row[3].x - bazooka->world.row[3].x) +
                  std::fabs(attached.row[3].y - bazooka->world.row[3].y),
              1e-3f);
}

TEST_F(SceneDemoTest, WorldHasItsPathAndCameraAndPicks)
{
    root_ = LoadModel("Demo/World");
    ASSERT_NE(root_, nullptr);
    SceneNode* ground = FindNodeByName(root_, "Ground");
    ASSERT_NE(ground, nullptr);
    const Mesh* mesh = GetNodeMesh(ground);
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(mesh->tree);
    EXPECT_TRUE(mesh->octree);

    SceneNode* patrol = FindNodeByName(root_, "Patrol");
    ASSERT_NE(patrol, nullptr);
    ASSERT_NE(patrol->spline, nullptr);
    EXPECT_EQ(patrol->spline->kind, SplineCurve);
    EXPECT_EQ(patrol->spline->KnotCount(), 6);
    EXPECT_TRUE(patrol->flags & NodeFlagShowPath);

    SceneNode* pose = FindNodeByName(root_, "Camera");
    ASSERT_NE(pose, nullptr);
    Vec3 forward(1, -1, 1), unit;
    forward.Normalised(unit);
    const Matrix4 view = BasisFromDirectionAndUp(AxisY, unit);
    for (int r = 0; r < 3; ++r) {
        EXPECT_NEAR(pose->world.row[r].x, view.row[r].x, 1e-3f) << r;
        EXPECT_NEAR(pose->world.row[r].y, view.row[r].y, 1e-3f) << r;
        EXPECT_NEAR(pose->world.row[r].z, view.row[r].z, 1e-3f) << r;
    }

    // Through the camera's centre pixel onto the ground beside the origin.
    SkyCamera camera(IntRect{0, 0, 640, 480}, 0.0f, 0.5f, 100.0f);
    camera.GetView()->SetPose(pose->world);
    camera.Update();
    PickResult result;
    Vec3 point;
    ASSERT_EQ(camera.PickAtScreen(nullptr, 320, 240, result, point, root_), 1);
    EXPECT_EQ(result.node, ground);
    EXPECT_NEAR(point.x, 0.2f, 0.01f);
    EXPECT_NEAR(point.z, -0.1f, 0.01f);

    TriangleList live, copy;
    const BoundingBox box(Vec3(-0.5f, -0.5f, -0.5f), Vec3(0.5f, 0.5f, 0.5f));
    CollectTrianglesInBox(box, live, root_, IdentityMatrix());
    EXPECT_GT(live.Count(), 0);
    CollisionSnapshot snapshot;
    snapshot.Take(root_);
    EXPECT_EQ(snapshot.CollectTrianglesInBox(box, copy, IdentityMatrix()).Count(), live.Count());
}

// The emitter of an effect model, its pool made, on the test's clock.
ParticleEmitter* StartEffect(SceneNode* root, ManualTimer& clock)
{
    ParticleEmitter* emitter = root && root->type == NodeEmitter ? root->emitter : nullptr;
    if (!emitter)
        return nullptr;
    emitter->clock = &clock;
    emitter->Init(emitter->settings);
    emitter->restart = 1;
    return emitter;
}

TEST_F(SceneDemoTest, SmokeLoopsThroughItsSpriteSheet)
{
    root_ = LoadModel("Effects/Smoke");
    ManualTimer clock;
    ParticleEmitter* smoke = StartEffect(root_, clock);
    ASSERT_NE(smoke, nullptr);
    const EmitterSettings& s = smoke->settings;
    EXPECT_EQ(s.storeKind, 0);
    EXPECT_EQ(s.oneShot, 0);
    ASSERT_GT(s.frameCount, 1);
    EXPECT_EQ(s.frameCount, s.columns * s.rows);
    // The sheet holds square frames in the emitter's grid.
    Image sheet;
    ASSERT_EQ(LoadImageByName("Effects/Textures/SmokeSheet", sheet), 1);
    EXPECT_EQ(sheet.width * s.rows, sheet.height * s.columns);
    // Still puffing long after the first puffs died: the column loops.
    int least = smoke->SlotCount();
    for (int frame = 1; frame <= 600; ++frame) {
        clock.TickTo(frame * 1000.0 / 60.0);
        EXPECT_EQ(UpdateEmitter(root_->world, *smoke, root_), 0) << frame;
        if (frame > 240)
            least = std::min(least, smoke->StoreCount());
    }
    EXPECT_GT(least, smoke->SlotCount() / 2);
    EXPECT_FALSE(smoke->IsFinished());
}

TEST_F(SceneDemoTest, SparkBurstThrowsItsStreaksAtOnceAndFinishes)
{
    root_ = LoadModel("Effects/SparkBurst");
    ManualTimer clock;
    ParticleEmitter* burst = StartEffect(root_, clock);
    ASSERT_NE(burst, nullptr);
    EXPECT_NE(burst->settings.storeKind, 0);
    EXPECT_EQ(burst->settings.oneShot, 1);
    ASSERT_NE(burst->streaks, nullptr);
    clock.TickTo(1000.0 / 60.0);
    EXPECT_EQ(UpdateEmitter(root_->world, *burst, root_), 0);
    EXPECT_EQ(burst->StoreCount(), burst->SlotCount());
    int frame = 1, finished = 0;
    while (!finished && frame < 120) {
        clock.TickTo(++frame * 1000.0 / 60.0);
        finished = UpdateEmitter(root_->world, *burst, root_);
    }
    EXPECT_EQ(finished, 1);
    EXPECT_LT(frame, 90); // within a second and a half
    EXPECT_TRUE(burst->IsFinished());
    // Started again, it bursts again.
    burst->restart = 1;
    clock.TickTo(++frame * 1000.0 / 60.0);
    UpdateEmitter(root_->world, *burst, root_);
    EXPECT_EQ(burst->StoreCount(), burst->SlotCount());
}

TEST_F(SceneDemoTest, SkyHasSixSquareFacesOfOneSize)
{
    int size = 0;
    for (const char* suffix : {"_X", "_NX", "_Y", "_NY", "_Z", "_NZ"}) {
        Image face;
        ASSERT_EQ(LoadImageByName(std::string("Demo/Sky") + suffix, face), 1) << suffix;
        EXPECT_EQ(face.width, face.height) << suffix;
        if (!size)
            size = face.width;
        EXPECT_EQ(face.width, size) << suffix;
    }
    EXPECT_GT(size, 0);
}

} // namespace

#endif
