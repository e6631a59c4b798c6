// The demo meshes load from the build's "DataPC.zip", mounted as the engine mounts it.
#include "MeshTestSupport.h"

#include "core/DemoArchiveMount.h"
#include "scene/Skeleton.h"

#ifdef ZYFOR_PROGRAM_DIR

namespace {

TEST_F(MeshTableTest, DemoMeshesLoadFromTheBuiltArchive)
{
    // The mount has to exist before the first LoadMesh, which finds its file through it.
    DemoArchiveMount archives(ZYFOR_PROGRAM_DIR);
    ASSERT_GE(archives.MountedCount(), 1);

    // An unlisted name would leave its batch on material 0, and two such batches could not differ
    // as checked below.
    materials.known = {"Units/Trooper/Legs", "Units/Trooper/Body"};
    const int trooper = LoadMesh("Units/Trooper/Trooper");
    ASSERT_NE(trooper, 0);
    EXPECT_EQ(LoadMesh("Units/Trooper/Trooper"), trooper); // found, not loaded again
    const Mesh& figure = *GetMesh(trooper);
    ASSERT_NE(figure.skeleton, nullptr);
    EXPECT_EQ(figure.Batch(0)->vertexFormat, 5);
    EXPECT_NE(figure.Batch(0)->material, figure.Batch(1)->material);
    EXPECT_FALSE(figure.skeleton->bones[2].remap.empty());
    const int ground = LoadMesh("Demo/Ground");
    ASSERT_NE(ground, 0);
    EXPECT_NE(GetMesh(ground)->tree, nullptr);
    EXPECT_NE(GetMesh(ground)->octree, nullptr);
    EXPECT_NE(LoadMesh("Units/Trooper/Rifle"), 0);
    EXPECT_EQ(LoadMesh("Units/Trooper/Missing"), 0);
    // Trooper, Ground and Rifle: the repeated Trooper load and the failed Missing one leave no
    // extra mesh in the table.
    EXPECT_EQ(CountMeshes(), 3);
}

} // namespace

#endif
