/*
 * Builds small scene trees in memory and checks how nodes are created, linked, searched, cloned,
 * animated and skinned. The node code reaches meshes through hooks, which the fixture answers from
 * a table of fake meshes, so no real mesh data is needed. Trees made by the fixture belong to its
 * list of roots, while an attached node belongs to its parent, and tests that move nodes between
 * trees have to keep that ownership right. Animated cases take their actions from short texts and
 * their frames from a manual timer, so expected matrices can be worked out by hand. The last test
 * stands outside the fixture and clones one template from two threads.
 */
#include "scene/SceneNode.h"

#include "core/EngineTestSupport.h"
#include "core/ScriptReader.h"
#include "render/MaterialTable.h"
#include "scene/Animation.h"
#include "scene/ParticleEmitter.h"
#include "scene/ParticleStore.h"
#include "scene/Skeleton.h"
#include "scene/Spline.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Meshes as the node code sees them: opaque pointers, answered by the hooks.
struct FakeMesh
{
    BoundingBox bounds;
    // Borrowed from the test that sets it. Null stands for a rigid mesh.
    Skeleton* skeleton = nullptr;
};
std::vector<FakeMesh*> g_meshes; // index 0 unused
// The mesh handed out when a node has none of its own. Tests compare addresses with its bounds to
// see that this fallback was taken.
FakeMesh g_cube{BoundingBox(Vec3(-0.5f, -0.5f, -0.5f), Vec3(0.5f, 0.5f, 0.5f))};

// The result must not be used as a real Mesh. It is a handle that goes through the node code and
// comes back to a hook, where AsFake undoes the cast.
Mesh* AsMesh(FakeMesh* m)
{
    return reinterpret_cast<Mesh*>(m);
}
const FakeMesh* AsFake(const Mesh* m)
{
    return reinterpret_cast<const FakeMesh*>(m);
}

// Installs the fake mesh hooks for one test and owns the trees it makes.
class SceneNodeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Fills slot 0 with null, so the first mesh added gets index 1 and index 0 keeps meaning
        // "no mesh".
        g_meshes.assign(1, nullptr);
        SceneMeshHooks hooks;
        hooks.meshAt = [](int32_t i) -> Mesh* {
            // Zero, negative and too large indices answer null, which the bad index check in the
            // skin test depends on.
            return i >= 1 && i < int(g_meshes.size()) ? AsMesh(g_meshes[size_t(i)]) : nullptr;
        };
        hooks.nullCube = []() { return AsMesh(&g_cube); };
        hooks.meshBounds = [](const Mesh* m) { return &AsFake(m)->bounds; };
        hooks.meshSkeleton = [](const Mesh* m) { return AsFake(m)->skeleton; };
        SetSceneMeshHooks(hooks);
    }
    // Nodes still in the list of roots are freed after this, with the fixture object, so their
    // destructors run with the default hooks in place.
    void TearDown() override { SetSceneMeshHooks(SceneMeshHooks()); }

    int AddMesh(FakeMesh* mesh)
    {
        g_meshes.push_back(mesh);
        // The index of the slot just filled, ready to be given to SetPayload. The table borrows
        // the mesh, which has to live as long as nodes look it up.
        return int(g_meshes.size()) - 1;
    }
    // Owns every root made through it.
    SceneNode* Make(int32_t type, const char* name, SceneNode* parent = nullptr)
    {
        SceneNode* node = NodeInit(type, name);
        // A node has one owner: its parent if it has one, otherwise the list of roots. Putting an
        // attached node in the list as well would delete it twice.
        if (parent)
            AttachChild(parent, node);
        else
            roots.emplace_back(node);
        return node;
    }

    // A root that went into another tree is owned there.
    void Adopted(SceneNode* node)
    {
        for (auto& r : roots)
            if (r.get() == node)
                r.release();
    }

    std::vector<std::unique_ptr<SceneNode>> roots;
};

// Joins the direct children's names with a space after each, the last one included, so expected
// texts end in a space.
std::string Names(const SceneNode* node)
{
    std::string out;
    for (const SceneNode* c : node->children)
        out += c->name.ToBytes() + " ";
    return out;
}

Matrix4 Translation(float x, float y, float z)
{
    Matrix4 m = IdentityMatrix();
    // The translation sits in the fourth row, which is why the tests read positions from row[3].
    m.row[3].Set(x, y, z);
    return m;
}

TEST_F(SceneNodeTest, InitGivesEachKindItsPayload)
{
    const struct
    {
        int32_t type;
        bool decal, emitter, lod, controller, box, spline;
    } kinds[] = {{NodeTransform, 0, 0, 0, 0, 0, 0},    {NodeDecal, 1, 0, 0, 0, 0, 0},
                 {NodeEmitter, 0, 1, 0, 0, 0, 0},      {NodeLodGroup, 0, 0, 1, 0, 0, 0},
                 {NodeAnimatedMesh, 0, 0, 0, 1, 0, 0}, {NodeBox, 0, 0, 0, 0, 1, 0},
                 {NodePath, 0, 0, 0, 0, 0, 1},         {NodePhysicsBody, 0, 0, 0, 0, 0, 0}};
    // The flags say which payload pointer must be set. Checking the absent ones too catches a kind
    // that allocates more than its own payload.
    for (const auto& k : kinds) {
        SceneNode* n = Make(k.type, "n");
        EXPECT_EQ(n->decal != nullptr, k.decal) << k.type;
        EXPECT_EQ(n->emitter != nullptr, k.emitter) << k.type;
        EXPECT_EQ(n->lod != nullptr, k.lod) << k.type;
        EXPECT_EQ(n->controller != nullptr, k.controller) << k.type;
        EXPECT_EQ(n->box != nullptr, k.box) << k.type;
        EXPECT_EQ(n->spline != nullptr, k.spline) << k.type;
        EXPECT_EQ(n->flags, uint32_t(NodeFlagEnabled));
        EXPECT_EQ(n->frameOverride, -1);
        EXPECT_EQ(n->local.row[0].x, 1.0f);
    }
    SceneNode* box = Make(NodeBox, "b");
    EXPECT_EQ(box->GetBox()->max.x, 2.5f);
    EXPECT_EQ(box->GetBox()->min.y, -1.0f);
    // Compares pointers: a box node's bounds are its own box and not a copy or a mesh's bounds.
    EXPECT_EQ(GetNodeBounds(box), box->GetBox());
}

TEST_F(SceneNodeTest, AttachAndDetach)
{
    SceneNode* root = Make(NodeTransform, "root");
    SceneNode* a = Make(NodeTransform, "a", root);
    SceneNode* b = Make(NodeTransform, "b", root);
    SceneNode* c = Make(NodeTransform, "c", root);
    EXPECT_EQ(Names(root), "a b c ");
    // Detaching hands "b" to the test, since neither a parent nor the list of roots holds it now.
    DetachNode(b);
    EXPECT_EQ(Names(root), "a c ");
    EXPECT_EQ(b->parent, nullptr);
    AttachChild(a, b);
    EXPECT_EQ(Names(a), "b ");
    DetachNode(b);
    EXPECT_EQ(a->GetChildCount(), 0);
    // When the last child leaves, the child array gives its storage back and is not merely
    // emptied.
    EXPECT_EQ(a->children.capacity(), 0u);
    delete b;

    // Re-parenting moves the node; a node never goes below itself.
    AttachChild(c, a);
    EXPECT_EQ(Names(root), "c ");
    EXPECT_EQ(a->parent, c);
    // By now "a" is below "c", which is below the root, so this would close a loop. It is refused
    // and leaves both ends as they were, as does attaching a node to itself.
    AttachChild(a, root);
    AttachChild(a, a);
    EXPECT_EQ(root->parent, nullptr);
    EXPECT_EQ(a->GetChildCount(), 0);
}

TEST_F(SceneNodeTest, LodGroupChildrenStayAndDieOnce)
{
    SceneNode* group = Make(NodeLodGroup, "lod");
    SceneNode* near = Make(NodeMesh, "near", group);
    SceneNode* far = Make(NodeMesh, "far", group);
    group->lod->count = 2;
    // The children are in the group already through Make. The entries are a second, separate list
    // that says which child is shown at which distance.
    group->lod->entries[0] = {near, 0.0f, 10.0f};
    group->lod->entries[1] = {far, 10.0f, 20.0f};
    // 15 falls in the second band and 5 in the first. 40 is past both, so nothing is chosen.
    EXPECT_EQ(SelectLodChild(*group->lod, 15.0f), far);
    EXPECT_EQ(SelectLodChild(*group->lod, 5.0f), near);
    EXPECT_EQ(SelectLodChild(*group->lod, 40.0f), nullptr);

    // For a child of a LOD group, detaching removes just its entry. It remains a child with its
    // parent set, so the group still owns and deletes it.
    DetachNode(near);
    EXPECT_EQ(near->parent, group);
    EXPECT_EQ(Names(group), "near far ");
    EXPECT_EQ(group->lod->count, 1);
    // The entries close up, so "far" moves from slot 1 to slot 0.
    EXPECT_EQ(group->lod->entries[0].node, far);
    EXPECT_EQ(group->lod->entries[0].bandLength, 10.0f); // bands stay with their entries
    RemoveLodEntry(*group->lod, near);                   // not in an entry: nothing
    EXPECT_EQ(group->lod->count, 1);

    // Moving a child away takes it out of the array and entries alike.
    SceneNode* other = Make(NodeTransform, "other");
    AttachChild(other, far);
    EXPECT_EQ(Names(group), "near ");
    // "near" lost its entry earlier and "far" loses its own now, so none are left although "near"
    // is still a child.
    EXPECT_EQ(group->lod->count, 0);
    AttachChild(group, far);

    // Destroying the group deletes both children once (ASan watches).
    roots.erase(roots.begin());
    // The group was the first root made, so erasing the first element destroyed it. "other" is
    // untouched, having given "far" back before.
    EXPECT_EQ(Names(other), "");
}

TEST_F(SceneNodeTest, NameSearches)
{
    SceneNode* root = Make(NodeTransform, "Models/Tank");
    SceneNode* turret = Make(NodeMesh, "Body/Turret", root);
    Make(NodeMesh, "TurretBase", turret);
    SceneNode* wheels = Make(NodeTransform, "wheels", root);
    SceneNode* w1 = Make(NodeMesh, "Wheel", wheels);
    SceneNode* w2 = Make(NodeMesh, "wheel", wheels);
    SceneNode* hidden = Make(NodeTransform, "off", root);
    Make(NodeMesh, "Secret", hidden);
    // Clears just this node's flag. "Secret" stays enabled itself and is hidden by its parent.
    hidden->flags &= ~uint32_t(NodeFlagEnabled);

    const struct
    {
        SceneNode* (*find)(SceneNode*, const char*);
        const char* query;
        // The expected node is compared by address, since several names here match the same query.
        SceneNode* expect;
    } cases[] = {{FindNodeByName, "Turret", turret}, // not searched inside the match
                 {FindNodeByNamePart, "turret", turret},
                 {FindNodeByName, "Wheel", wheels},      // found in "wheels", not searched inside
                 {FindNodeByExactName, "a/b/Wheel", w2}, // the later of two siblings
                 {FindNodeByExactName, "Turret", turret},
                 {FindNodeByExactName, "Turr", nullptr},
                 {FindNodeByName, "Secret", nullptr}, // disabled subtrees are not searched
                 {FindNodeByExactName, "off", nullptr},
                 {FindNodeByName, "Tank", root}};
    // Queries and node names are compared by their last path part, ignoring case: "a/b/Wheel"
    // finds "wheel" and "Tank" finds "Models/Tank". The part searches accept "Wheel" inside
    // "wheels", while the exact one refuses "Turr".
    for (const auto& c : cases)
        EXPECT_EQ(c.find(root, c.query), c.expect) << c.query;
    (void)w1;

    // A visit that answers 0 skips the children.
    std::vector<std::string> seen;
    VisitNodes(
        root,
        [](SceneNode* n, void* user) {
            static_cast<std::vector<std::string>*>(user)->push_back(n->name.ToBytes());
            return n->name.EqualsText("wheels") ? 0 : 1;
        },
        &seen);
    // "Wheel" and "wheel" are missing because of the 0 returned for their parent. "off" and
    // "Secret" are missing although the root answered 1: the walk itself passes over disabled
    // nodes.
    EXPECT_EQ(seen, (std::vector<std::string>{"Models/Tank", "Body/Turret", "TurretBase", "wheels"}));
}

// A node's own material first, else its mesh's in batch order; the last match in depth-first
// order wins; disabled subtrees are not searched; names match in part, ignoring case.
TEST_F(SceneNodeTest, FindMaterialInTree)
{
    ASSERT_NE(InitMaterials(64), 0);
    // Static, so that the material source below can use it without capturing anything. Row 0 stays
    // unused because mesh ids start at 1.
    static int meshMaterials[3][2];
    const int plain = NewMaterial("Units/Plain", 0, 0, 0, 0);
    const int body = NewMaterial("Units/Body_team", 0, 0, 0, 0);
    const int turret = NewMaterial("Units/Turret_TEAM", 0, 0, 0, 0);
    const int secret = NewMaterial("Secret_team", 0, 0, 0, 0);
    const int own = NewMaterial("Own_team", 0, 0, 0, 0);
    meshMaterials[1][0] = plain, meshMaterials[1][1] = body;
    meshMaterials[2][0] = turret, meshMaterials[2][1] = turret;
    SetMeshMaterialSource([](int id, std::vector<int>& ids) {
        if (id < 1 || id > 2)
            return false;
        ids.assign(std::begin(meshMaterials[id]), std::end(meshMaterials[id]));
        return true;
    });
    SceneNode* root = Make(NodeTransform, "Root");
    SceneNode* hull = Make(NodeMesh, "Hull", root);
    hull->SetPayload(1);
    SceneNode* top = Make(NodeMesh, "Top", root);
    top->SetPayload(2);
    // A material of its own that does not match, so the search has to go on to the materials of
    // mesh 2.
    top->material = plain;
    SceneNode* off = Make(NodeTransform, "Off", root);
    off->material = secret;
    off->flags &= ~uint32_t(NodeFlagEnabled);

    // Both "Units/Body_team" on the hull and "Units/Turret_TEAM" on the top match. The top comes
    // later in the walk, so its material is returned.
    EXPECT_EQ(FindMaterialInTree(root, "team"), turret);
    EXPECT_EQ(FindMaterialInTree(hull, "TEAM"), body);
    // The only match sits on the disabled node, so the answer is 0, the same as for a name that
    // does not exist.
    EXPECT_EQ(FindMaterialInTree(root, "secret"), 0);
    EXPECT_EQ(FindMaterialInTree(root, "nothing"), 0);
    hull->material = own;
    // Mesh 1 still offers "Units/Body_team", but the node's own material matches and is taken
    // first.
    EXPECT_EQ(FindMaterialInTree(hull, "team"), own);
    // The source and the material table are global, so both are cleared before the next test.
    SetMeshMaterialSource(nullptr);
    ShutdownMaterials();
}

TEST_F(SceneNodeTest, EmittersOnAttachAndOneShot)
{
    SceneNode* root = Make(NodeTransform, "fx");
    SceneNode* spark = NodeInit(NodeEmitter, "spark");
    // Starts disabled and stopped, so the checks below can pass only if attaching changed all
    // three values.
    spark->flags = 0;
    spark->emitter->stop = 1;
    AttachChild(root, spark);
    EXPECT_EQ(spark->emitter->restart, 1);
    EXPECT_EQ(spark->emitter->stop, 0);
    EXPECT_TRUE(spark->IsEnabled());

    // A transform of emitters becomes a group, whose attachment restarts every emitter.
    MakeEmitterGroup(root, nullptr);
    EXPECT_EQ(root->type, NodeEmitter);
    // A group is an emitter node without an emitter of its own, so code that walks emitters must
    // expect a null pointer here.
    EXPECT_EQ(root->emitter, nullptr);
    // Cleared by hand so that the restart seen below can come only from attaching the group.
    spark->emitter->restart = 0;
    SceneNode* holder = Make(NodeTransform, "holder");
    AttachChild(holder, root);
    // The root now belongs to the holder. Without this both the holder and the list of roots would
    // delete it.
    Adopted(root);
    EXPECT_EQ(spark->emitter->restart, 1);

    // The group has no settings to change, so the value is passed on to the emitters below it.
    SetEmitterOneShot(root, 1);
    EXPECT_EQ(spark->emitter->settings.oneShot, 1);

    // A mesh with emitter children keeps its kind and mesh.
    SceneNode* gun = Make(NodeMesh, "gun");
    gun->SetPayload(3);
    SceneNode* flash = Make(NodeEmitter, "flash", gun);
    SetEmitterOneShot(gun, 1);
    EXPECT_EQ(gun->type, NodeMesh);
    EXPECT_EQ(gun->GetMeshIndex(), 3);
    EXPECT_EQ(flash->emitter->settings.oneShot, 1);
    SceneNode* plain = Make(NodeTransform, "plain");
    Make(NodeEmitter, "smoke", plain);
    // Passing 0 also turns a plain transform with emitter children into a group: the conversion
    // does not depend on the value.
    SetEmitterOneShot(plain, 0);
    EXPECT_EQ(plain->type, NodeEmitter);

    // The payload word belongs to mesh kinds only.
    SceneNode* box = Make(NodeBox, "box");
    // The call has no effect on a box: the index reads 0 and the box pointer is intact.
    box->SetPayload(5);
    EXPECT_EQ(box->GetMeshIndex(), 0);
    EXPECT_NE(box->GetBox(), nullptr);
}

// Wraps action text in the block markers the parser expects and returns a list that nodes can
// share. An action is written as its name, its mode, then frames and the seconds each one lasts.
std::shared_ptr<ActionList> Actions(const char* text)
{
    // Kept in a local because the reader is given a view of these bytes and must be able to read
    // them until parsing ends.
    const std::string full = std::string("[ANIMATION_V1]\n") + text + "[ENDANIMATION]\n";
    ScriptReader reader;
    reader.OpenBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(full.data()), full.size()),
                     "a");
    std::shared_ptr<ActionList> list = MakeSharedActionList();
    ParseAnimText(*list, reader);
    return list;
}

TEST_F(SceneNodeTest, ClonesShareOrCopy)
{
    SceneNode* source = Make(NodeAnimatedMesh, "unit");
    // "fire" names "idle" as its spawn target, a link inside the list that a deep copy has to
    // rebuild.
    source->actions = Actions("[ACTION]\nidle\nloop\n0-1,0.5\n[ACTION]\nfire\nspawn,idle\n2,0.5\n");
    source->frameMatrices = std::make_shared<std::vector<Matrix4>>(3, Translation(1, 2, 3));
    source->frameRemap = std::make_shared<std::vector<uint16_t>>(std::vector<uint16_t>{0, 2});
    source->SetPayload(4);
    source->material = 6;
    source->local = Translation(7, 0, 0);
    Make(NodeBox, "crate", source)->box->max.x = 9.0f;
    SceneNode* emitters = Make(NodeEmitter, "group", source);
    // Turns the node into a group without an emitter, to check that cloning copes with the null
    // pointer and still copies the children.
    delete emitters->emitter;
    emitters->emitter = nullptr;
    SceneNode* spark = Make(NodeEmitter, "spark", emitters);
    spark->emitter->settings.rate = 12.0f;
    spark->emitter->fileValues[1] = 0xBEEF;
    spark->emitter->playForward = 0;
    spark->emitter->sortSprites = 1;
    ManualTimer timer;
    AnimController* played = source->controller;
    // Playing before cloning lets the test see that the current action carries over to the copies.
    PlayAction(*played, "idle", 1);

    // The second argument chooses the kind of clone: 0 shares the frame and action data with the
    // source, 1 copies it. Children, boxes and emitters are checked alike for both.
    std::unique_ptr<SceneNode> shallow(CloneNode(source, 0));
    std::unique_ptr<SceneNode> deep(CloneNode(source, 1));
    for (SceneNode* c : {shallow.get(), deep.get()}) {
        EXPECT_EQ(c->GetMeshIndex(), 4);
        EXPECT_EQ(c->material, 6);
        EXPECT_EQ(c->local.row[3].x, 7.0f);
        ASSERT_EQ(c->GetChildCount(), 2);
        EXPECT_EQ(c->GetChild(0)->GetBox()->max.x, 9.0f);
        EXPECT_EQ(c->GetChild(1)->emitter, nullptr);
        EXPECT_EQ(c->GetChild(1)->GetChild(0)->emitter->settings.rate, 12.0f);
        EXPECT_EQ(c->GetChild(1)->GetChild(0)->emitter->fileValues[1], 0xBEEF);
        // The copy plays and sorts as the source does, its new store too.
        const ParticleEmitter* e = c->GetChild(1)->GetChild(0)->emitter;
        EXPECT_EQ(e->playForward, 0);
        ASSERT_NE(e->sprites, nullptr);
        EXPECT_EQ(e->sprites->GetSort(), 1);
        ASSERT_NE(c->controller, nullptr);
        // The clone's controller refers back to the source node, so the source has to outlive its
        // clones while they play. Here it does, as the fixture owns it.
        EXPECT_EQ(c->controller->Node(), source); // plays through the source
        EXPECT_EQ(c->controller->GetActionName().ToBytes(), "idle");
        EXPECT_EQ(c->palette, nullptr);
    }
    EXPECT_EQ(shallow->shared, 1);
    // Equal pointers, so the matrices are shared. The deep clone is checked the other way round:
    // different pointers, equal contents.
    EXPECT_EQ(shallow->frameMatrices, source->frameMatrices);
    EXPECT_EQ(shallow->actions, source->actions);
    EXPECT_EQ(deep->shared, 0);
    EXPECT_NE(deep->frameMatrices, source->frameMatrices);
    EXPECT_EQ(*deep->frameRemap, *source->frameRemap);

    // A shallow clone dies first: the source keeps its data.
    shallow.reset();
    ASSERT_NE(source->frameMatrices, nullptr);
    EXPECT_EQ(source->frameMatrices->size(), 3u);
    EXPECT_NE(FindAction(*source->actions, "idle"), nullptr);

    // The deep copy's actions stand alone, spawn target included.
    AnimAction* fire = FindAction(*deep->actions, "fire");
    ASSERT_NE(fire, nullptr);
    // Copying the pointer as it stands would leave it aimed at the source's "idle", which may be
    // gone before the copy is.
    EXPECT_EQ(fire->spawnTarget, FindAction(*deep->actions, "idle"));
    EXPECT_NE(fire->spawnTarget, FindAction(*source->actions, "idle"));
}

TEST_F(SceneNodeTest, FrameMatricesDriveTheWorld)
{
    ManualTimer timer;
    SceneNode* root = Make(NodeTransform, "root");
    root->local = Translation(100, 0, 0);
    // A plain transform gets no controller from NodeInit, so one is added by hand, running on the
    // manual timer.
    root->controller = new AnimController(root, &timer);
    root->actions = Actions("[ACTION]\nrun\nhold\n0-9,0.1\n");
    SceneNode* part = Make(NodeTransform, "part", root);
    part->local = Translation(0, 5, 0);
    UpdateWorldFromParent(root);
    EXPECT_EQ(part->world.row[3].x, 100.0f);
    // "part" has no frame matrices yet, so its world is its local moved by the root's: (100, 5,
    // 0).
    EXPECT_EQ(part->world.row[3].y, 5.0f);

    part->frameMatrices = std::make_shared<std::vector<Matrix4>>();
    // Frame f is moved f along z, so the z read below tells which matrix was used.
    for (int f = 0; f < 4; ++f)
        part->frameMatrices->push_back(Translation(0, 0, float(f)));
    // The ancestor's controller has no action yet: frame 0.
    ASSERT_NE(GetFrameMatrix(part), nullptr);
    EXPECT_EQ(GetFrameMatrix(part)->row[3].z, 0.0f);
    ASSERT_EQ(PlayAction(*root->controller, "run", 1), 1);
    // With 0.1 seconds a frame, 250 ms is frame 2 and 850 ms is frame 8. An override of 1 wins
    // over the controller's 2. The remap {3, 3, 0} turns frame 2 into matrix 0, and {9} names a
    // matrix past the end, which is held to the last one, 3.
    const struct
    {
        double ms;
        int frameOverride;
        std::vector<uint16_t> remap;
        float z;
    } cases[] = {{250, -1, {}, 2.0f},     {850, -1, {}, 3.0f}, // frame 8 held to the last matrix
                 {250, 1, {}, 1.0f},      {250, -1, {3, 3, 0}, 0.0f},
                 {850, -1, {3, 2}, 2.0f}, // frame 8 held to the last remap entry
                 {250, -1, {9}, 3.0f}};
    for (const auto& c : cases) {
        // The time is absolute and goes back between rows, so each row is worked out from its own
        // time and not from the row before.
        timer.TickTo(c.ms);
        part->frameOverride = c.frameOverride;
        // An empty list in the table means no remap at all, which is a null pointer and not an
        // empty vector.
        part->frameRemap = c.remap.empty() ? nullptr : std::make_shared<std::vector<uint16_t>>(c.remap);
        UpdateWorldFromParent(root);
        EXPECT_EQ(part->world.row[3].z, c.z) << c.ms << " " << c.frameOverride;
        EXPECT_EQ(part->world.row[3].x, 100.0f); // the frame matrix takes the place of local
        // The part's own local y of 5 is gone while a frame matrix is in use.
        EXPECT_EQ(part->world.row[3].y, 0.0f);
    }
    // No controller anywhere: no frame matrix.
    SceneNode* loose = Make(NodeTransform, "loose");
    loose->frameMatrices = part->frameMatrices;
    EXPECT_EQ(GetFrameMatrix(loose), nullptr);
}

TEST_F(SceneNodeTest, SkinPalettesAndBones)
{
    ManualTimer timer;
    // Bone b in frame f is moved to (b, f, 0), so a palette matrix shows both its bone and its
    // frame.
    Skeleton skeleton(3);
    for (int b = 0; b < 3; ++b)
        for (int f = 0; f < 4; ++f)
            skeleton.bones[size_t(b)].frames.push_back(Translation(float(b), float(f), 0));
    FakeMesh skinned{BoundingBox(), &skeleton};
    FakeMesh rigid{BoundingBox(Vec3(0, 0, 0), Vec3(1, 1, 1)), nullptr};
    const int skinnedIndex = AddMesh(&skinned);
    const int rigidIndex = AddMesh(&rigid);

    SceneNode* unit = Make(NodeAnimatedMesh, "unit");
    unit->SetPayload(skinnedIndex);
    // NodeInit already gave the animated mesh a controller. It is replaced by one on the manual
    // timer, so frames do not depend on real time.
    delete unit->controller;
    unit->controller = new AnimController(unit, &timer);
    EXPECT_EQ(GetNodeBounds(unit), nullptr); // animated meshes have none
    // The text goes to the mesh's skeleton, once; a node on a rigid mesh keeps its own.
    SceneNode* statue = Make(NodeAnimatedMesh, "statue");
    statue->SetPayload(rigidIndex);
    // The unit is parsed twice on purpose: the skeleton must still have one action afterwards. The
    // statue's mesh has no skeleton, so its text ends up on the node.
    for (SceneNode* node : {unit, unit, statue}) {
        const char* text =
            node == statue ? "[ACTION]\nstill\nhold\n0,1\n" : "[ACTION]\nwalk\nloop\n0-3,0.1\n";
        const std::string full = std::string("[ANIMATION_V1]\n") + text + "[ENDANIMATION]\n";
        ScriptReader reader;
        reader.OpenBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(full.data()), full.size()),
                         "a");
        ParseAnimActions(node, *reader.SubReader(true, "ANIMATION_V1", "ENDANIMATION"));
    }
    ASSERT_NE(skeleton.actions, nullptr);
    EXPECT_EQ(skeleton.actions->Count(), 1);
    EXPECT_EQ(unit->actions, nullptr);
    ASSERT_NE(statue->actions, nullptr);
    EXPECT_NE(FindAction(*statue->actions, "still"), nullptr);
    // The controller finds the skeleton's actions through the node's mesh.
    ASSERT_EQ(PlayAction(*unit->controller, "walk", 1), 1);
    timer.TickTo(250);
    SkinPalette* palette = UpdateSkinPalette(unit);
    ASSERT_NE(palette, nullptr);
    // 250 ms at 0.1 seconds a frame is frame 2, so the second bone's matrix has y = 2.
    EXPECT_EQ(palette->frame, 2);
    EXPECT_EQ(palette->matrices[1].row[3].y, 2.0f);
    // Asking again for three matrices returns the palette already there instead of a new one.
    EXPECT_EQ(EnsureSkinPalette(unit, 3), palette);

    // A weapon on bone 2 (b = 2): local x palette[1] x parent local.
    unit->local = Translation(10, 0, 0);
    SceneNode* gun = Make(NodeMesh, "gun", unit);
    gun->local = Translation(0, 0, 1);
    gun->boneAttachment = 2;
    // The attachment counts bones from 1, so 2 picks palette matrix 1, which is (1, 2, 0). With
    // the gun's (0, 0, 1) and the unit's (10, 0, 0) the sum is (11, 2, 1).
    Matrix4 m = BoneAttachedMatrix(gun);
    EXPECT_EQ(m.row[3].x, 11.0f);
    EXPECT_EQ(m.row[3].y, 2.0f);
    EXPECT_EQ(m.row[3].z, 1.0f);
    gun->boneAttachment = 4; // outside the palette: the world matrix
    // A recognisable value, to show that the world matrix is returned as it stands.
    gun->world = Translation(-1, -1, -1);
    EXPECT_EQ(BoneAttachedMatrix(gun).row[3].x, -1.0f);

    // No skeleton: no palette; no controller: frame 0; a bad index: no mesh.
    EXPECT_EQ(UpdateSkinPalette(statue), nullptr);
    SceneNode* posed = Make(NodeMesh, "posed");
    posed->SetPayload(skinnedIndex);
    // This node is a plain mesh kind: a palette needs a mesh with a skeleton, not the animated
    // kind or a controller.
    ASSERT_NE(UpdateSkinPalette(posed), nullptr);
    EXPECT_EQ(posed->palette->frame, 0);
    posed->SetPayload(99);
    EXPECT_EQ(GetNodeMesh(posed), nullptr);
    // A transform has no mesh, so it answers with the bounds of the shared cube.
    EXPECT_EQ(GetNodeBounds(Make(NodeTransform, "t")), &g_cube.bounds);
}

TEST_F(SceneNodeTest, PathKnotsOwnTheirMarkers)
{
    SceneNode* path = Make(NodePath, "path");
    InsertKnot(*path->spline, Vec3(0, 0, 0));
    InsertKnot(*path->spline, Vec3(1, 0, 0));
    ASSERT_NE(path->spline->knots[1].marker, nullptr);
    EXPECT_EQ(path->spline->knots[1].marker->name.ToBytes(), "$$$SplineDragger");
    EXPECT_EQ(path->spline->knots[1].marker->type, NodeMesh);
    // The marker hangs below no node, so walks through the tree do not meet it. It is reached
    // through its knot.
    EXPECT_EQ(path->spline->knots[1].marker->parent, nullptr);
}

} // namespace

namespace {

// Units are made on the planner's thread too: two threads clone one template at once.
TEST(SceneNodeThreads, TwoThreadsCloneOneTemplate)
{
    std::unique_ptr<SceneNode> model(NodeInit(NodeAnimatedMesh, "Units/Trooper/Unit"));
    model->actions = Actions("[ACTION]\nidle\nloop\n0-3,0.1\n[ACTION]\nfire\nspawn,idle\n4,0.1\n");
    model->frameMatrices = std::make_shared<std::vector<Matrix4>>(8, IdentityMatrix());
    // Even parts are emitters and odd ones meshes, each with a box below it, so a clone has to
    // allocate several payload kinds while the other thread does the same.
    for (int i = 0; i < 6; ++i) {
        SceneNode* part = NodeInit(i % 2 ? NodeMesh : NodeEmitter, "part");
        AttachChild(model.get(), part);
        AttachChild(part, NodeInit(NodeBox, "crate"));
    }
    // Clones and destroys the model 200 times, counting copies with all six parts and a child
    // below the last. Each thread gets its own counter, so the counting needs no lock.
    auto cloneMany = [&model](int deep, int* count) {
        for (int i = 0; i < 200; ++i) {
            std::unique_ptr<SceneNode> copy(CloneNode(model.get(), deep));
            *count += copy->GetChildCount() == 6 && copy->GetChild(5)->GetChildCount() == 1;
        }
    };
    int shallow = 0, deep = 0;
    // Deep clones run on the new thread while shallow ones run here, so copying and sharing the
    // same data overlap.
    std::thread planner(cloneMany, 1, &deep);
    cloneMany(0, &shallow);
    // The deep count may be read only after the join.
    planner.join();
    EXPECT_EQ(shallow, 200);
    EXPECT_EQ(deep, 200);
    // The shallow clones held references to these matrices from one thread while the other read
    // them. A count of 1 shows that they were all given back.
    EXPECT_EQ(model->frameMatrices.use_count(), 1);
}

} // namespace
