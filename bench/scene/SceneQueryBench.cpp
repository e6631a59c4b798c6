// Scene files and scene queries: parsing a model of 1,000 nodes from memory, and the planner's
// line-of-fire gather through the collision snapshot against the live tree.
#include "core/TriangleList.h"
#include "scene/Mesh.h"
#include "scene/SceneFile.h"
#include "scene/SceneNode.h"
#include "scene/ScenePick.h"
#include "scene/SceneSteps.h"
#include "tools/zyfor-assets/MeshTrees.h"
#include "tools/zyfor-assets/SceneCommands.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

namespace {

// Times the parsing of a model file held in memory, then gathers the same box of triangles twice,
// once by walking the live tree and once from a snapshot. Each benchmark holds the mesh table and
// its hooks for its own lifetime, so none inherits meshes from another. The two gathers build
// identical scenes and both report a triangle count, which shows whether they did the same work.
struct SceneTables
{
    SceneTables()
    {
        InitMeshTable(1024);
        SetSceneMeshHooks(MeshTableSceneHooks());
    }
    // Undone in reverse order: the hooks go first, so they never point at a table that has been
    // shut down.
    ~SceneTables()
    {
        SetSceneMeshHooks(SceneMeshHooks());
        ShutdownMeshTable();
    }
};

void BM_ParseModelFile1000Nodes(benchmark::State& state)
{
    SceneTables tables;
    std::string text = "node transform Root\n";
    // With the root this makes 1,000 nodes. The indent cycles through 2, 4, 6 and 8 spaces, with
    // the mesh line two further in, so N4 returns to the indent of N0.
    for (int i = 0; i < 999; ++i)
        text += std::string(size_t(2 + 2 * (i % 4)), ' ') + "node mesh N" + std::to_string(i) + "\n" +
                std::string(size_t(4 + 2 * (i % 4)), ' ') + "mesh Props/Crate\n";
    std::vector<unsigned char> bytes;
    if (!BuildSceneFile(text, 18, false, bytes, nullptr)) {
        state.SkipWithError("no file");
        return;
    }
    // The delete is inside the loop, so the figure covers freeing the tree as well as parsing it.
    for (auto _ : state) {
        SceneNode* root = ParseModelFile(bytes.data(), bytes.size(), "Bench/Model");
        benchmark::DoNotOptimize(root);
        delete root;
    }
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_ParseModelFile1000Nodes)->Unit(benchmark::kMicrosecond);

// A rolling 48 x 48 terrain with its tree under a map root, and a 6-unit line-of-fire box.
struct LineOfFire
{
    // Declared first, so the table exists before any node or mesh is made and is shut down last,
    // after the destructor has deleted root.
    SceneTables tables;
    SceneNode* root = NodeInit(NodeTransform, "Map");
    Matrix4 frame;
    BoundingBox box;

    LineOfFire()
    {
        Mesh* mesh = GetMesh(CreateGridMesh("Terrain", 48, 48, 1, 48));
        // Heights stay within 0.4 of zero. They are set before BuildMesh and BuildAabbTree, so
        // both work from the final vertices.
        for (MeshVertex& v : mesh->geometry->vertices)
            v.position.y = 0.4f * std::sin(v.position.x * 1.3f) * std::cos(v.position.z * 0.7f);
        BuildMesh(*mesh);
        BuildAabbTree(*mesh, 8);
        SceneNode* ground = NodeInit(NodeMesh, "Ground");
        ground->SetPayload(mesh->tableIndex);
        AttachChild(root, ground);
        UpdateWorldMatrices(root, IdentityMatrix());
        frame.SetFromDirection(Vec3(1, 0, 0.5f));
        frame.row[3].Set(2, 0.3f, 1);
        // The box is thin and long, 0.1 by 0.1 by 5.8 with its length on z. The frame turns it and
        // moves it to (2, 0.3, 1).
        box = BoundingBox(Vec3(-0.05f, -0.05f, -2.9f), Vec3(0.05f, 0.05f, 2.9f));
    }
    ~LineOfFire() { delete root; }
};

void BM_LineOfFireLive(benchmark::State& state)
{
    LineOfFire scene;
    TriangleList list;
    for (auto _ : state)
        benchmark::DoNotOptimize(CollectTrianglesInBox(scene.box, list, scene.root, scene.frame).Count());
    state.counters["triangles"] = double(list.Count());
}
BENCHMARK(BM_LineOfFireLive)->Unit(benchmark::kMicrosecond);

void BM_LineOfFireSnapshot(benchmark::State& state)
{
    LineOfFire scene;
    CollisionSnapshot snapshot;
    // Taken once before the loop, so the cost of making the snapshot is not in the figure.
    snapshot.Take(scene.root);
    TriangleList list;
    for (auto _ : state)
        benchmark::DoNotOptimize(snapshot.CollectTrianglesInBox(scene.box, list, scene.frame).Count());
    state.counters["triangles"] = double(list.Count());
}
BENCHMARK(BM_LineOfFireSnapshot)->Unit(benchmark::kMicrosecond);

} // namespace
