// Meshes: a 50,000-triangle terrain made by the asset tool's library, with its AABB tree. Its
// build, its load from a mounted archive against reading the entry alone, its tree build, pick
// rays and hex-sized box gathers through the tree and linearly.
#include "core/ArchiveList.h"
#include "core/ByteBuffer.h"
#include "core/DataFile.h"
#include "core/TriangleList.h"
#include "scene/Mesh.h"
#include "tests/core/DataTestSupport.h"
#include "tools/zyfor-assets/MeshTrees.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

constexpr int kCells = 159; // 2 x 159 x 159 = 50,562 triangles
constexpr float kSize = 100.0f;

// Only the heights change, and they stay within -2 to 2. The pick rays, which run from y = 20 to
// -20, and the gather boxes, which reach from -3 to 3, rely on that range. The tree must be built
// after this, since it has to enclose the moved vertices.
void ShapeTerrain(Mesh& mesh)
{
    for (MeshVertex& v : mesh.geometry->vertices)
        v.position.y = 2.0f * std::sin(v.position.x * 0.21f) * std::cos(v.position.z * 0.17f);
}

// The table and the terrain, made once.
Mesh& Terrain()
{
    // The static initialiser runs once, so all benchmarks share this mesh and its table, whichever
    // of them runs first. Anything that changes the mesh must put it back for the next one.
    static Mesh* mesh = [] {
        InitMeshTable(64);
        Mesh* m = GetMesh(CreateGridMesh("Source terrain", kSize, kSize, 1, kCells));
        ShapeTerrain(*m);
        BuildMesh(*m);
        BuildAabbTree(*m, 8);
        return m;
    }();
    return *mesh;
}

void BM_Build50kTriangleMesh(benchmark::State& state)
{
    Mesh& terrain = Terrain();
    for (auto _ : state) {
        BuildMesh(terrain);
        benchmark::DoNotOptimize(terrain.BatchCount());
    }
    // The loop rebuilds the shared mesh without its tree, so the tree is built again here, outside
    // the timing, for the benchmarks that use the terrain later.
    BuildAabbTree(terrain, 8);
    state.counters["triangles"] = terrain.TriangleCount();
}
BENCHMARK(BM_Build50kTriangleMesh)->Unit(benchmark::kMillisecond);

void BM_BuildAabbTree50k(benchmark::State& state)
{
    Mesh& terrain = Terrain();
    for (auto _ : state)
        benchmark::DoNotOptimize(BuildAabbTree(terrain, 8));
    state.counters["leaves"] = double(terrain.tree->leaves.size());
}
BENCHMARK(BM_BuildAabbTree50k)->Unit(benchmark::kMillisecond);

// The terrain's file in a "DataPC.zip" of a scratch data folder, mounted.
struct MountedTerrain
{
    // Declared before the list, so it is destroyed after it: the mounted archives go before the
    // folder they came from.
    datatest::ScratchFolder folder;
    ArchiveList list;
    std::string savedRoot;
    ArchiveList* savedList = nullptr;

    MountedTerrain()
    {
        std::unique_ptr<ByteBuffer> file = WriteMdl(Terrain());
        datatest::ZipWriter writer;
        datatest::ZipEntry entry;
        entry.name = "Maps/Bench/Terrain.MDL";
        entry.data.assign(file->Data(), file->Data() + file->Size());
        // The entry is compressed, so both the plain read and the mesh load include the cost of
        // inflating it.
        entry.deflate = true;
        writer.Add(entry);
        folder.Write("DataPC.zip", writer.Finish());
        // The old root is saved before it is replaced, and the new one is set before mounting, so
        // that the archive is looked for in the scratch folder.
        savedRoot = GetDataRoot();
        SetDataRoot(folder.Root());
        list.MountArchives(nullptr);
        savedList = ActiveArchiveList();
        SetActiveArchiveList(&list);
    }
    // The saved list is made active again while this one still exists, as members are destroyed
    // only after this body has run. No pointer to a dead list is left behind.
    ~MountedTerrain()
    {
        SetActiveArchiveList(savedList);
        SetDataRoot(savedRoot);
    }
};

// The baseline for BM_LoadMeshFromArchive: the same entry is read and inflated, but no mesh is
// made from it. The difference between the two times is roughly the cost of the mesh itself.
void BM_ReadWholeFileOfTerrainEntry(benchmark::State& state)
{
    MountedTerrain mounted;
    size_t size = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadWholeFile("Maps/Bench/Terrain.MDL", &size));
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_ReadWholeFileOfTerrainEntry)->Unit(benchmark::kMillisecond);

void BM_LoadMeshFromArchive(benchmark::State& state)
{
    MountedTerrain mounted;
    Terrain();
    for (auto _ : state) {
        // The name is given without its extension, and index 0 means that the load failed.
        const int index = LoadMesh("Maps/Bench/Terrain");
        if (!index) {
            state.SkipWithError("the terrain did not load");
            break;
        }
        // Each mesh is destroyed before the next load, so they do not pile up in the table, which
        // was set up for 64. This is inside the timed loop, so the result is load plus destroy.
        DestroyMesh(GetMesh(index));
    }
}
BENCHMARK(BM_LoadMeshFromArchive)->Unit(benchmark::kMillisecond);

// The fixed seed gives the tree and the linear run the same rays. Starts lie within 45 of the
// centre and the tilt adds at most 3, so the ends stay within 48.
std::vector<RaySegment> Rays()
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> across(-kSize * 0.45f, kSize * 0.45f), tilt(-3, 3);
    std::vector<RaySegment> rays;
    for (int i = 0; i < 1024; ++i) {
        const float x = across(random), z = across(random);
        rays.push_back(RaySegment::FromPoints(Vec3(x, 20, z), Vec3(x + tilt(random), -20, z + tilt(random))));
    }
    return rays;
}

void PickRays(benchmark::State& state, bool withTree)
{
    Mesh& terrain = Terrain();
    std::unique_ptr<AabbTree> tree;
    // Taking the tree away from the mesh is what makes PickMesh test the triangles linearly. The
    // terrain is shared, so the tree must be handed back after the loop.
    if (!withTree)
        tree = std::move(terrain.tree);
    const std::vector<RaySegment> rays = Rays();
    size_t i = 0;
    int hits = 0;
    for (auto _ : state) {
        // Both are fresh for each ray, so the result of one pick cannot affect the next.
        float best = 1;
        MeshHit hit;
        hits += PickMesh(terrain, rays[i++ % rays.size()], best, hit, nullptr, 0, IdentityMatrix(), 1);
    }
    if (!withTree)
        terrain.tree = std::move(tree);
    state.counters["hit share"] = double(hits) / double(state.iterations());
}

void BM_PickRayThroughTree(benchmark::State& state)
{
    PickRays(state, true);
}
BENCHMARK(BM_PickRayThroughTree)->Unit(benchmark::kMicrosecond);

void BM_PickRayLinear(benchmark::State& state)
{
    PickRays(state, false);
}
BENCHMARK(BM_PickRayLinear)->Unit(benchmark::kMicrosecond);

// Boxes the size of a map hex (about 1.7 units across) at random places on the terrain.
void GatherBoxes(benchmark::State& state, bool withTree)
{
    Mesh& terrain = Terrain();
    std::unique_ptr<AabbTree> tree;
    if (!withTree)
        tree = std::move(terrain.tree);
    // The seed is fixed here as well, so both variants gather with the same 1024 boxes.
    std::mt19937 random(9);
    std::uniform_real_distribution<float> across(-kSize * 0.45f, kSize * 0.45f);
    std::vector<BoundingBox> boxes;
    for (int i = 0; i < 1024; ++i) {
        // The half width of 0.87 makes a box 1.74 across, and 3 up and down from y = 0 covers the
        // whole height range of the terrain.
        const Vec3 c(across(random), 0, across(random));
        boxes.emplace_back(c - Vec3(0.87f, 3, 0.87f), c + Vec3(0.87f, 3, 0.87f));
    }
    TriangleList list(256);
    size_t i = 0;
    double gathered = 0;
    for (auto _ : state) {
        // The list is emptied for each box, so Count below is that box's triangles alone and the
        // counter is a true mean per box.
        list.Clear();
        GatherMeshTriangles(terrain, nullptr, 0, IdentityMatrix(), IdentityMatrix(),
                            GatherQuery{boxes[i++ % boxes.size()], &list});
        gathered += list.Count();
    }
    if (!withTree)
        terrain.tree = std::move(tree);
    state.counters["triangles"] = gathered / double(state.iterations());
}

void BM_GatherHexBoxThroughTree(benchmark::State& state)
{
    GatherBoxes(state, true);
}
BENCHMARK(BM_GatherHexBoxThroughTree)->Unit(benchmark::kMicrosecond);

void BM_GatherHexBoxLinear(benchmark::State& state)
{
    GatherBoxes(state, false);
}
BENCHMARK(BM_GatherHexBoxLinear)->Unit(benchmark::kMicrosecond);

} // namespace
