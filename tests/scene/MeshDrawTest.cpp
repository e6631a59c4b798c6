// Meshes in a running engine on the null back end: the scene's start-up steps, buffers made at
// a batch's first draw from the batch's own lists, the debug lines, the frame's counter reset
// and the purge.
#include "render/Material.h"
#include "render/RenderTestSupport.h"
#include "scene/Mesh.h"
#include "scene/SceneSteps.h"

#include <cstring>

namespace {

class MeshDrawTest : public RenderEngineTest
{
protected:
    void InstallMoreSteps(EngineSteps& steps) override { InstallSceneSteps(steps); }
};

TEST_F(MeshDrawTest, FirstDrawMakesBuffersHoldingTheBatchLists)
{
    ASSERT_TRUE(Start());
    EXPECT_EQ(MeshTableSlots(), 1024);
    ASSERT_NE(GetCollisionVolumeMesh(), nullptr);
    EXPECT_EQ(GetCollisionVolumeMesh()->group, 0);

    const int created = int(Calls().Count(Sent::Create));
    Mesh* grid = GetMesh(CreateGridMesh("Grid", 4, 4, 1, 3));
    ASSERT_NE(grid, nullptr);
    MeshBatch& batch = *grid->Batch(0);
    // Building made no GPU object.
    EXPECT_EQ(int(Calls().Count(Sent::Create)), created);
    EXPECT_EQ(batch.vertexBuffer, nullptr);

    Material material("Grid", 1, 0, 0, 0);
    Device().DrawMeshBatch(batch, IdentityMatrix(), material, nullptr, 0, nullptr, 0);
    ASSERT_NE(batch.vertexBuffer, nullptr);
    ASSERT_NE(batch.indexBuffer, nullptr);
    void* data = nullptr;
    ASSERT_FALSE(GpuFailed(batch.vertexBuffer->Lock(0, 0, &data, 0)));
    EXPECT_EQ(std::memcmp(data, batch.vertices.data(), batch.vertices.size()), 0);
    batch.vertexBuffer->Unlock();
    ASSERT_FALSE(GpuFailed(batch.indexBuffer->Lock(0, 0, &data, 0)));
    EXPECT_EQ(std::memcmp(data, batch.indices.data(), batch.indices.size() * 2), 0);
    batch.indexBuffer->Unlock();

    const size_t draws = Calls().Count(Sent::Draw);
    grid->DrawNormals(Device());
    grid->DrawTangents(Device());
    DrawMeshBounds(*grid, Device());
    EXPECT_EQ(Calls().Count(Sent::Draw), draws + 3);

    MeshOctreeCellCounter() = 7;
    engine->Frame(nullptr, 0);
    EXPECT_EQ(MeshOctreeCellCounter(), 0);

    PurgeResourceGroup(-1);
    EXPECT_EQ(CountMeshes(), 0);
    EXPECT_EQ(GetCollisionVolumeMesh(), nullptr);
}

} // namespace
