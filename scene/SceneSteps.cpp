#include "scene/SceneSteps.h"

#include "render/MaterialTable.h"
#include "scene/RenderView.h"

#include "core/Engine.h"
#include "scene/Mesh.h"
#include "scene/SceneNode.h"

namespace {

EngineStepHooks g_previousTables;
void (*g_previousClearCounters)(Engine&) = nullptr;

int CreateTablesStep(Engine& engine)
{
    if (g_previousTables.create) {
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

} // namespace

void InstallSceneSteps(EngineSteps& steps)
{
    EngineStepHooks& tables = steps.step[EngineStepResourceTables];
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
    SceneMeshHooks hooks;
    hooks.meshAt = GetMesh;
    hooks.nullCube = GetNullCubeMesh;
    hooks.meshBounds = MeshBounds;
    hooks.meshSkeleton = MeshSkeleton;
    SetSceneMeshHooks(hooks);
    // Meshes name their materials in the engine's material table.
    MeshMaterialHooks materials;
    materials.load = LoadMaterial;
    materials.at = GetMaterial;
    materials.tableSize = MaterialTableSize;
    materials.make = NewMaterial;
    materials.halfTexel = MaterialHalfTexel;
    SetMeshMaterialHooks(materials);
    InstallSceneRenderHooks();
}
