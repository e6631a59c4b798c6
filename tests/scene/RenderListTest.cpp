// Render lists over the mesh tests' table: collection, item filling, capacity, materials and
// their swaps, fur layers, level of detail, bone attachment and culling.
#include "scene/RenderList.h"
#include "MeshTestSupport.h"
#include "core/Engine.h"
#include "scene/Camera.h"
#include "scene/SceneNode.h"
#include "scene/ScenePick.h"
#include "scene/Skeleton.h"
#include "tools/zyfor-assets/MeshTrees.h"

#include <set>
#include <string>

#include <cmath>
#include <memory>

namespace {

// Builds small scenes of nodes under one root, lets a render list flatten them, and checks the
// node entries and draw items that come out. Each test sets the root first and then calls Build,
// which walks the tree and fills two item lists: GetItems(false) for opaque drawing and
// GetItems(true) for blended. Items become visible ones through Cull with a camera, which is also
// when meshes with their own tree contribute batches. The fixture's box mesh, material table and
// mesh hooks are shared by the tests, and the hooks and the box display switch are global, so
// whatever changes them has to put them back.
class RenderListTest : public MeshTableTest
{
protected:
    // The base fixture comes first because the mesh table and materials it prepares are used here.
    // The box has a single batch, so one box node stands for exactly one item in the counts below.
    void SetUp() override
    {
        MeshTableTest::SetUp();
        materials.known = {"DefaultWithNormals", "$$$NullMat"};
        SceneMeshHooks hooks;
        hooks.meshAt = GetMesh;
        hooks.nullCube = GetNullCubeMesh;
        SetSceneMeshHooks(hooks);
        box = CreateBoxMesh({-1, -1, -1}, {1, 1, 1}, "Box", 1);
        ASSERT_NE(GetMesh(box), nullptr);
        ASSERT_EQ(GetMesh(box)->BatchCount(), 1);
        root = std::make_unique<SceneNode>(NodeTransform, "Root");
    }
    void TearDown() override
    {
        // The nodes go before the hooks and the mesh table, so no node outlives the tables its
        // mesh index refers to.
        root.reset();
        SetSceneMeshHooks({});
        MeshTableTest::TearDown();
    }
    // The parent takes over the new node. The world matrix is worked out from parent->world as it
    // stands at this moment, so a chain has to be added from the top down.
    SceneNode* AddMeshNode(SceneNode* parent, int mesh, Vec3 at = {})
    {
        SceneNode* node = new SceneNode(NodeMesh, "M");
        node->SetPayload(mesh);
        node->local.SetTranslation(at.x, at.y, at.z);
        AttachChild(parent, node);
        UpdateWorldMatrices(node, parent->world);
        return node;
    }
    // Returns the material's id, which counts from 1: id 7 sits at materials.table[6].
    int Material(const char* name) { return materials.Add(name); }

    int box = 0;
    std::unique_ptr<SceneNode> root;
};

// Node entries grow with the scene while the item array has a fixed size: 2500 boxes give 2500
// entries, but only the first 2000 become items and the rest are dropped without an error.
TEST_F(RenderListTest, FullArraysDropTheRestOfTheFrame)
{
    for (int i = 0; i < 2500; ++i)
        AddMeshNode(root.get(), box);
    RenderList list;
    list.SetRoot(root.get());
    list.Build(nullptr);
    EXPECT_EQ(list.NodeCount(), 2500);
    EXPECT_EQ(list.GetItems(false).Count(), 2000);
    EXPECT_EQ(list.GetItems(true).Count(), 0);
    // The node array grows in blocks of 256, so 2500 entries need at least ten blocks, room for
    // 2560.
    EXPECT_EQ(list.NodeCapacity() % 256, 0);
    // A second frame reuses the arrays.
    list.Build(nullptr);
    EXPECT_EQ(list.GetItems(false).Count(), 2000);
}

TEST_F(RenderListTest, DisabledSubtreeAndMarkersGiveNothing)
{
    SceneNode* group = new SceneNode(NodeTransform, "G");
    AttachChild(root.get(), group);
    // The inner call returns the first mesh node, which becomes the parent of the second.
    // Disabling the group must therefore silence two levels below it, not just its direct child.
    AddMeshNode(AddMeshNode(group, box), box);
    group->flags &= ~uint32_t(NodeFlagEnabled);
    AttachChild(root.get(), new SceneNode(NodeMarker, "X"));
    AddMeshNode(root.get(), box);
    RenderList list;
    list.SetRoot(root.get());
    list.Build(nullptr);
    EXPECT_EQ(list.NodeCount(), 1);
    EXPECT_EQ(list.GetItems(false).Count(), 1);
}

TEST_F(RenderListTest, TransformsShownAsBoxesAlwaysBoxNodesOnlyWhileBoxesAreShown)
{
    SceneNode* shown = new SceneNode(NodeTransform, "T");
    shown->flags |= NodeFlagShowAsBox;
    AttachChild(root.get(), shown);
    AttachChild(root.get(), new SceneNode(NodeBox, "B"));
    RenderList list;
    list.SetRoot(root.get());
    list.Build(nullptr);
    // Only the flagged transform is listed; the box node stays out while the display switch is 0.
    ASSERT_EQ(list.NodeCount(), 1);
    EXPECT_EQ(list.Node(0).node, shown);
    ASSERT_EQ(list.GetItems(true).Count(), 1);
    EXPECT_EQ(list.GetItems(true).Item(0).object, GetNullCubeMesh());
    EXPECT_TRUE(list.GetItems(true).Item(0).flags & NodeFlagNoShadow);
    // Drawing and picking read one switch.
    SetBoxDisplay(1);
    EXPECT_EQ(RenderList::BoxDisplay(), 1);
    list.Build(nullptr);
    // Switched off right after the build, before any check, because the switch belongs to no
    // single list and would carry over into later tests.
    SetBoxDisplay(0);
    EXPECT_EQ(list.NodeCount(), 2);
}

TEST_F(RenderListTest, FiveLayersStartUnlitWithTheirTypesDefaults)
{
    RenderList list;
    EXPECT_EQ(list.GetLayer(-1), nullptr);
    EXPECT_EQ(list.GetLayer(5), nullptr);
    const struct
    {
        // Types 1 and 2 start with a bias fifty times that of the others, and types 3 and 4 start
        // without shadows.
        int castsShadows;
        float bias;
    } expected[5] = {{1, 0.001f}, {1, 0.05f}, {1, 0.05f}, {0, 0.001f}, {0, 0.001f}};
    for (int i = 0; i < 5; ++i) {
        const RenderLayer& layer = *list.GetLayer(i);
        EXPECT_EQ(layer.type, i);
        EXPECT_EQ(layer.enabled, 0);
        EXPECT_EQ(layer.colour, ColourWhite);
        EXPECT_FLOAT_EQ(layer.range, 20.0f);
        EXPECT_FLOAT_EQ(layer.scale, 1.0f);
        EXPECT_FLOAT_EQ(layer.angle, 45.0f);
        EXPECT_EQ(layer.castsShadows, expected[i].castsShadows) << i;
        EXPECT_FLOAT_EQ(layer.shadowBias, expected[i].bias) << i;
        EXPECT_EQ(layer.wholeScene, 0);
        EXPECT_FLOAT_EQ(layer.viewMatrix.row[0].x, 1.0f);
        EXPECT_FLOAT_EQ(layer.viewMatrix.row[3].x, 0.0f);
    }
    RenderLayer& layer = *list.GetLayer(1);
    // Zero, negative and NaN distances all end at the minimum of 0.001. NaN compares false with
    // everything, so a clamp that only asks whether the range is too small would let it through.
    for (float range : {0.0f, -3.0f, std::nanf("")}) {
        layer.SetDistance(range);
        EXPECT_FLOAT_EQ(layer.range, 0.001f) << range;
    }
}

TEST_F(RenderListTest, MaterialChoiceAndSwap)
{
    // Fills the table up to id 9 so that the ids 5, 7 and 9 used below all name real materials.
    while (materials.table.size() < 9)
        Material("M");
    const int other = CreateBoxMesh({0, 0, 0}, {1, 1, 1}, "Other", 1);
    GetMesh(other)->Batch(0)->material = 7;
    const int five = CreateBoxMesh({0, 0, 0}, {1, 1, 1}, "Five", 1);
    GetMesh(five)->Batch(0)->material = 5;

    SceneNode* plain = AddMeshNode(root.get(), box);
    SceneNode* swapped = AddMeshNode(root.get(), five);
    SceneNode* kept = AddMeshNode(root.get(), other);
    SceneNode* outside = AddMeshNode(root.get(), box);
    // Both nodes ask for 5 to become 9, but the swap applies only where the chosen material is 5:
    // the first mesh's batch uses 5 and is drawn with 9, the second uses 7 and keeps it.
    for (SceneNode* n : {swapped, kept}) {
        n->swapFrom = 5;
        n->swapTo = 9;
    }
    outside->material = 5000;
    materials.table[6]->lightingModel = LightingLambert; // 7 lit, the rest unlit
    RenderList list;
    list.SetRoot(root.get());
    list.Build(nullptr);
    RenderItems& items = list.GetItems(false);
    ASSERT_EQ(items.Count(), 4);
    EXPECT_EQ(items.Item(0).material->name.ToBytes(), "DefaultWithNormals");
    EXPECT_EQ(items.Item(0).node, plain);
    EXPECT_EQ(items.Item(1).material->id, 9);
    EXPECT_EQ(items.Item(2).material->id, 7);
    EXPECT_EQ(items.Item(3).material->id, 1); // outside the table: the first material
    EXPECT_EQ(items.Item(0).flags & NodeFlagEnabled, NodeFlagEnabled);
    // Unlit materials cast no shadow.
    EXPECT_NE(items.Item(1).flags & NodeFlagNoShadow, 0u);
    EXPECT_EQ(items.Item(2).flags & NodeFlagNoShadow, 0u);
}

// The blended material sends the normal item to the blended list, while its four fur layers go to
// the opaque one.
TEST_F(RenderListTest, FurLayersFollowTheNormalItem)
{
    const int fur = Material("Fur");
    materials.table.back()->flags = MaterialFur;
    materials.table.back()->furLayers = 4;
    materials.table.back()->blendMode = 1;
    // The node's own material takes the place of the batch's, so the shared box mesh stays
    // unchanged for other nodes.
    AddMeshNode(root.get(), box)->material = fur;
    RenderList list;
    list.SetRoot(root.get());
    list.Build(nullptr);
    ASSERT_EQ(list.GetItems(true).Count(), 1);
    ASSERT_EQ(list.GetItems(false).Count(), 4);
    const DrawItem& normal = list.GetItems(true).Item(0);
    EXPECT_EQ(normal.furLayer, 0);
    for (int i = 0; i < 4; ++i) {
        const DrawItem& layer = list.GetItems(false).Item(i);
        // Layer 0 is the normal item, so the shells are numbered 1 to 4.
        EXPECT_EQ(layer.furLayer, i + 1);
        EXPECT_TRUE(layer.flags & NodeFlagNoShadow);
        // Each shell's sphere grows by the same 1, whatever its layer number, so culling leaves
        // room for the fur outside the mesh.
        EXPECT_FLOAT_EQ(layer.radius, normal.radius + 1.0f);
    }
}

TEST_F(RenderListTest, LevelOfDetailFollowsTheViewer)
{
    SceneNode* group = new SceneNode(NodeLodGroup, "L");
    AttachChild(root.get(), group);
    ASSERT_NE(group->lod, nullptr);
    SceneNode* nearMesh = new SceneNode(NodeMesh, "Near");
    nearMesh->SetPayload(box);
    SceneNode* farGroup = new SceneNode(NodeTransform, "Far");
    AddMeshNode(farGroup, box);
    AddMeshNode(farGroup, box);
    // Each entry holds a node with its near and far distance. With the group at the origin, a
    // viewer 5 away falls in 0 to 10, one 50 away in 10 to 100, and one 500 away in neither, so
    // nothing is listed.
    group->lod->entries[0] = {nearMesh, 0.0f, 10.0f};
    group->lod->entries[1] = {farGroup, 10.0f, 100.0f};
    group->lod->count = 2;
    RenderList list;
    list.SetRoot(root.get());
    Matrix4 viewer;
    viewer.SetTranslation(0, 0, 5);
    list.Build(&viewer);
    ASSERT_EQ(list.NodeCount(), 1);
    EXPECT_EQ(list.Node(0).node, nearMesh);
    viewer.SetTranslation(0, 0, 50);
    list.Build(&viewer);
    EXPECT_EQ(list.NodeCount(), 2); // the far group's children in its place
    viewer.SetTranslation(0, 0, 500);
    list.Build(&viewer);
    EXPECT_EQ(list.NodeCount(), 0);
    // The entries were never attached as children, so the test deletes them itself. The count is
    // cleared first so that the group, which lives until the root goes, keeps no entry naming a
    // deleted node.
    group->lod->count = 0;
    delete nearMesh;
    delete farGroup;
}

TEST_F(RenderListTest, NodeEntriesAppendUnderAParentAndRemoveInOrder)
{
    SceneNode* a = AddMeshNode(root.get(), box, {1, 0, 0});
    SceneNode* b = AddMeshNode(root.get(), box, {2, 0, 0});
    SceneNode* c = AddMeshNode(root.get(), box, {3, 0, 0});
    RenderList list;
    list.SetRoot(root.get());
    list.Build(nullptr);
    ASSERT_EQ(list.NodeCount(), 3);
    // The parent matrix is applied first: turned a quarter about Y, then moved to (1, 0, 0).
    const Matrix4 parent = RotationYMatrix(90.0f);
    list.AppendNodeEntry(&parent, a, 7);
    ASSERT_EQ(list.NodeCount(), 4);
    EXPECT_EQ(list.Node(3).materialOverride, 7);
    // The point (0, 0, 1) turns to (1, 0, 0) and then moves to (2, 0, 0). Multiplied in the other
    // order it would end at (1, 0, -1), so x and z together tell the two orders apart.
    const Vec3 moved = TransformPoint(list.Node(3).world, Vec3(0, 0, 1));
    EXPECT_NEAR(moved.x, 2.0f, 1e-5f);
    EXPECT_NEAR(moved.z, 0.0f, 1e-5f);
    // Removing entry 1 closes the gap and keeps the order: a, b, c, a becomes a, c, a. Index 3 was
    // valid before this and is now one past the end, so it is ignored just as -1 is.
    list.RemoveNodeEntry(1);
    list.RemoveNodeEntry(-1);
    list.RemoveNodeEntry(3);
    ASSERT_EQ(list.NodeCount(), 3);
    EXPECT_EQ(list.Node(0).node, a);
    EXPECT_EQ(list.Node(1).node, c);
    EXPECT_EQ(list.Node(2).node, a);
    EXPECT_NE(list.Node(1).node, b);
    list.Destroy();
    EXPECT_EQ(list.NodeCount(), 0);
    EXPECT_EQ(list.GetItems(false).Count(), 0);
    // Destroy empties the list but keeps its root, so a new build finds the three scene nodes
    // again; the entry appended by hand does not come back.
    list.Build(nullptr);
    EXPECT_EQ(list.NodeCount(), 3);
}

TEST_F(RenderListTest, BoneAttachedMeshFollowsThePalette)
{
    SceneNode* body = AddMeshNode(root.get(), box, {1, 0, 0});
    SkinPalette* palette = EnsureSkinPalette(body, 2);
    ASSERT_NE(palette, nullptr);
    palette->matrices[1].SetTranslation(0, 3, 0);
    SceneNode* sword = AddMeshNode(body, box, {0, 0, 2});
    // Bone attachments count from 1, so 2 selects matrices[1], the one moved up by 3.
    sword->boneAttachment = 2;
    SceneNode* gem = AddMeshNode(sword, box, {0, 1, 0});

    RenderList list;
    list.SetRoot(root.get());
    list.Build(nullptr);
    ASSERT_EQ(list.NodeCount(), 3);
    // local (0,0,2), bone (0,3,0), parent local (1,0,0).
    const Vec3 at = list.Node(1).world.row[3];
    EXPECT_FLOAT_EQ(at.x, 1.0f);
    EXPECT_FLOAT_EQ(at.y, 3.0f);
    EXPECT_FLOAT_EQ(at.z, 2.0f);
    // The gem hangs 1 above the sword and had a world height of 1 when it was added. The build
    // writes the bone's movement into the nodes below as well, giving 3 + 1 = 4 in the node and in
    // its entry.
    EXPECT_FLOAT_EQ(gem->world.row[3].y, 4.0f);
    EXPECT_FLOAT_EQ(list.Node(2).world.row[3].y, 4.0f);
    // The item's bones are the node's palette.
    EXPECT_EQ(list.GetItems(false).Item(0).bones.matrices, palette->matrices.data());
    EXPECT_FALSE(list.GetItems(false).Item(1).HasBones());
}

TEST_F(RenderListTest, CullKeepsWhatTheCameraSeesAndFillsDepth)
{
    AddMeshNode(root.get(), box, {0, 0, 20});
    AddMeshNode(root.get(), box, {0, 0, -20});
    // Straight ahead and well inside the far plane of 100, so only the hidden flag can keep this
    // box out.
    AddMeshNode(root.get(), box, {0, 0, 40})->flags |= NodeFlagHidden;
    RenderList list;
    list.SetRoot(root.get());
    list.Build(nullptr);
    SkyCamera camera(IntRect{0, 0, 320, 240}, 0.0f, 1.0f, 100.0f);
    Matrix4 pose;
    pose.SetIdentity();
    camera.GetView()->SetPose(pose);
    camera.Update();
    RenderItems& items = list.GetItems(false);
    ASSERT_EQ(items.Cull(camera), 1);
    // Depth is measured to the item's centre: the box spans 19 to 21 and gives 20.
    EXPECT_FLOAT_EQ(items.Visible()[0]->depth, 20.0f);
}

// A ground with its own tree: nothing itemised at build, and each camera's cull adds the
// batches its frustum sees, as testing every batch's sphere would.
TEST_F(RenderListTest, OctreeMeshesAddTheBatchesACameraSees)
{
    int patch[9];
    for (int i = 0; i < 9; ++i)
        patch[i] = Material(("Patch" + std::to_string(i)).c_str());
    Mesh* mesh = GetMesh(CreateGridMesh("Patches", 30, 30, 1, 30));
    ASSERT_NE(mesh, nullptr);
    for (MeshFace& face : mesh->geometry->faces) {
        const Vec3& p = mesh->geometry->vertices[size_t(face.v[0])].position;
        // Maps the face's first corner to one of three columns and rows, each 10 wide: x = -5
        // gives (−5 + 15) / 10 = 1. The far edge x = 15 would give 3, so it is held at 2.
        const int column = std::min(2, int((p.x + 15) / 10)), row = std::min(2, int((p.z + 15) / 10));
        face.material = patch[row * 3 + column];
    }
    // Regroups the faces by their new materials into nine batches. The tree is built afterwards
    // because it refers to those batches.
    BuildMesh(*mesh);
    ASSERT_EQ(mesh->BatchCount(), 9);
    ASSERT_TRUE(BuildMeshOctree(*mesh, 16));
    AddMeshNode(root.get(), mesh->tableIndex);
    RenderList list;
    list.SetRoot(root.get());
    list.Build(nullptr);
    RenderItems& items = list.GetItems(false);
    EXPECT_EQ(items.Count(), 0);
    ASSERT_EQ(items.TreeCount(), 1);

    // The far plane cuts the farthest patch off and reaches two more only through the margin.
    SkyCamera camera(IntRect{0, 0, 400, 300}, 0.0f, 0.5f, 18.5f);
    Vec3 forward;
    Vec3(1, -0.2f, 1).Normalised(forward);
    Matrix4 pose = BasisFromDirectionAndUp(AxisY, forward);
    pose.row[3].Set(-14, 3, -14);
    camera.GetView()->SetPose(pose);
    camera.Update();
    // The tree walk widens the spheres by the margin the list's own cull adds (2 when unset).
    ASSERT_EQ(EngineConfig().cullMargin, 0.0f);
    ASSERT_EQ(CullMargin(), 2.0f);
    std::set<int> expected, withoutMargin;
    for (int b = 0; b < mesh->BatchCount(); ++b) {
        if (camera.IsSphereVisible(mesh->Batch(b)->centre, mesh->Batch(b)->radius + CullMargin()))
            expected.insert(b);
        if (camera.IsSphereVisible(mesh->Batch(b)->centre, mesh->Batch(b)->radius))
            withoutMargin.insert(b);
    }
    ASSERT_FALSE(expected.empty());
    // If both sets were equal, a walk that forgot the margin would still pass.
    ASSERT_NE(expected, withoutMargin) << "a batch is seen only through the margin";
    ASSERT_LT(expected.size(), 9u) << "the view sees part of the ground";
    // Taken as a starting value because the counter runs on; only the rise over the two culls
    // matters.
    const int cells = MeshOctreeCellCounter();
    for (int pass = 0; pass < 2; ++pass) {
        // Culled twice: the second camera's walk replaces the first one's batches.
        std::set<int> seen;
        ASSERT_EQ(items.Cull(camera), int(expected.size()));
        for (int i = 0; i < items.VisibleCount(); ++i) {
            const DrawItem& item = *items.Visible()[i];
            seen.insert(item.batch);
            EXPECT_EQ(item.object, mesh);
            EXPECT_EQ(item.material, RenderMaterialAt(mesh->Batch(item.batch)->material));
            EXPECT_GT(item.depth, 0.0f);
        }
        EXPECT_EQ(seen, expected);
        // After the second pass the count is still that of one pass, so the batches from the first
        // cull were replaced and not added to.
        EXPECT_EQ(items.Count(), int(expected.size()));
    }
    EXPECT_EQ(MeshOctreeCellCounter() - cells, 2) << "walked through the tree";
}

// Three places are filled by one mesh and two tree batches; after that both adders return 0 and
// leave the list as it is.
TEST_F(RenderListTest, DirectAddersStopAtCapacity)
{
    RenderItems items(3, false);
    Matrix4 m;
    m.SetIdentity();
    EXPECT_EQ(items.AddMesh(box, 0, 0, 0, m, nullptr), 1);
    EXPECT_EQ(items.Item(0).material->name.ToBytes(), "DefaultWithNormals");
    MeshTreeRecord record{GetMesh(box), m, nullptr};
    EXPECT_EQ(items.AddOctreeBatchItem(record, {}, 1.0f, 0, items.Item(0).material), 1);
    EXPECT_EQ(items.AddOctreeBatchItem(record, {}, 1.0f, 0, items.Item(0).material), 1);
    EXPECT_EQ(items.AddOctreeBatchItem(record, {}, 1.0f, 0, items.Item(0).material), 0);
    // Tree batches are entered as visible at once, since the walk that adds them has already
    // tested them. The item from AddMesh waits for a cull, so two of the three count here.
    EXPECT_EQ(items.VisibleCount(), 2);
    EXPECT_EQ(items.AddMesh(box, 0, 0, 0, m, nullptr), 0);
    EXPECT_EQ(items.AddMesh(9999, 0, 0, 0, m, nullptr), 0);
}

} // namespace
