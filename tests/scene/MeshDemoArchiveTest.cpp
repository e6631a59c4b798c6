// The demo meshes load from the build's "DataPC.zip", mounted as the engine mounts it.
#include "MeshTestSupport.h"

#include "core/ArchiveList.h"
#include "core/DataFile.h"
#include "scene/Skeleton.h"

#ifdef ZYFOR_PROGRAM_DIR

namespace {

TEST_F(MeshTableTest, DemoMeshesLoadFromTheBuiltArchive)
{
    const std::string savedRoot = GetDataRoot();
    ArchiveList* savedList = ActiveArchiveList();
    SetDataRoot(std::string(ZYFOR_PROGRAM_DIR) + "/");
    ArchiveList archives;
    SetActiveArchiveList(&archives);
    archives.MountArchives(nullptr);
    ASSERT_GE(archives.MountedCount(), 1);

    materials.known = {"Units/Trooper/Legs", "Units/Trooper/Body"};
    const int trooper = LoadMesh("Units/Trooper/Unit");
    ASSERT_NE(trooper, 0);
    EXPECT_EQ(LoadMesh("Units/Trooper/Unit"), trooper); // found, not loaded again
    const Mesh& figure = *GetMesh(trooper);
    ASSERT_NE(figure.skeleton, nullptr);
    EXPECT_EQ(figure.Batch(0)->vertexFormat, 5);
    EXPECT_NE(figure.Batch(0)->material, figure.Batch(1)->material);
    EXPECT_FALSE(figure.skeleton->bones[2].remap.empty());
    const int ground = LoadMesh("Maps/Demo/Ground");
    ASSERT_NE(ground, 0);
    EXPECT_NE(GetMesh(ground)->tree, nullptr);
    EXPECT_NE(GetMesh(ground)->octree, nullptr);
    EXPECT_NE(LoadMesh("Units/Weapons/Rifle"), 0);
    EXPECT_EQ(LoadMesh("Units/Weapons/Missing"), 0);
    EXPECT_EQ(CountMeshes(), 3);

    SetActiveArchiveList(savedList);
    SetDataRoot(savedRoot);
}

} // namespace

#endif
