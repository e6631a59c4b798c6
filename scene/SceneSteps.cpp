/*
 * Plugs the mesh and scene code into the engine's step table, and passes the scene and mesh code
 * the functions they use to reach each other's tables. InstallSceneSteps overwrites some slots and
 * chains others: the earlier table step and the earlier counter function are kept in two file
 * globals, and the replacements call them. Creation runs the earlier step first and destruction
 * runs it last, so the mesh table lives wholly within the lifetime of what that step made.
 */
#include "scene/SceneSteps.h"

#include "core/Engine.h"
#include "render/Material.h"
#include "render/MaterialTable.h"
#include "render/TextureTable.h"
#include "scene/Mesh.h"
#include "scene/RenderView.h"
#include "scene/SceneHooks.h"
#include "scene/SceneNode.h"

namespace {

EngineStepHooks g_previousTables;
void (*g_previousClearCounters)(Engine&) = nullptr;

int CreateTablesStep(Engine& engine)
{
    if (g_previousTables.create) {
        // A result of 0 or below ends the step with the same value, before any mesh table is made.
        const int result = g_previousTables.create(engine);
        if (result <= 0)
            return result;
    }
    InitMeshTable(EngineConfig().meshTableSize);
    return 1;
}

void DestroyTablesStep(Engine& engine)
{
    ShutdownMeshTable();
    FreeMeshBuildBuffers();
    if (g_previousTables.destroy)
        g_previousTables.destroy(engine);
}

int CreateCollisionStep(Engine&)
{
    CreateCollisionVolumeMesh();
    return 1;
}

void ClearCounters(Engine& engine)
{
    MeshOctreeCellCounter() = 0;
    if (g_previousClearCounters)
        g_previousClearCounters(engine);
}

const BoundingBox* MeshBounds(const Mesh* mesh)
{
    return mesh ? &mesh->box : nullptr;
}

Skeleton* MeshSkeleton(const Mesh* mesh)
{
    return mesh ? mesh->skeleton : nullptr;
}

int LoadCubeMapByName(const char* name)
{
    return LoadCubeMap(name);
}

// The material ids of a mesh's batches, else of its faces, for the material table's listing.
bool MeshMaterialIds(int meshId, std::vector<int>& ids)
{
    const Mesh* mesh = GetMesh(meshId);
    if (!mesh)
        return false;
    // Cleared only once the mesh is found, so a false return leaves the caller's list as it was. A
    // mesh with neither batches nor geometry gives true and an empty list.
    ids.clear();
    if (mesh->BatchCount())
        for (int b = 0; b < mesh->BatchCount(); ++b)
            ids.push_back(mesh->Batch(b)->material);
    else if (mesh->geometry)
        for (const MeshFace& face : mesh->geometry->faces)
            ids.push_back(face.material);
    return true;
}

} // namespace

void InstallSceneSteps(EngineSteps& steps)
{
    EngineStepHooks& tables = steps.step[EngineStepResourceTables];
    // Installing twice must not save CreateTablesStep as its own predecessor, or the step would
    // call itself without end. The counter slot below is guarded for the same reason.
    if (tables.create != CreateTablesStep) {
        g_previousTables = tables;
        tables = {CreateTablesStep, DestroyTablesStep};
    }
    steps.step[EngineStepCollisionMesh] = {CreateCollisionStep, nullptr};
    steps.purge.meshes = PurgeMeshes;
    if (steps.frame.clearCounters != ClearCounters) {
        g_previousClearCounters = steps.frame.clearCounters;
        steps.frame.clearCounters = ClearCounters;
    }
    SetSceneMeshHooks(MeshTableSceneHooks());

    MeshMaterialHooks materials;
    materials.load = LoadMaterial;
    materials.at = GetMaterial;
    materials.tableSize = MaterialTableSize;
    materials.make = NewMaterial;
    materials.halfTexel = MaterialHalfTexel;
    materials.loadCubeMap = LoadCubeMapByName;
    SetMeshMaterialHooks(materials);
    SetMeshMaterialSource(MeshMaterialIds);
    InstallSceneHooks();
    InstallSceneRenderHooks();
}

SceneMeshHooks MeshTableSceneHooks()
{
    SceneMeshHooks hooks;
    hooks.meshAt = GetMesh;
    hooks.nullCube = GetNullCubeMesh;
    hooks.meshBounds = MeshBounds;
    hooks.meshSkeleton = MeshSkeleton;
    return hooks;
}
