// Feeds arbitrary bytes to the mesh file reader; a mesh that loads is then written again,
// posed, picked and gathered through its tree and linearly, as the scene would.
#include "core/ByteBuffer.h"
#include "core/TriangleList.h"
#include "scene/Mesh.h"
#include "scene/Skeleton.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool once = (InitMeshTable(8), true);
    (void)once;
    Mesh* mesh = CreateMesh("$$$$", 0, 0);
    if (!mesh)
        std::abort(); // a refused file must release its slot
    if (!ReadMdl(*mesh, data, size, "Fuzz/Mesh")) {
        DestroyMesh(mesh);
        return 0;
    }
    std::unique_ptr<ByteBuffer> written = WriteMdl(*mesh);
    if (!written)
        std::abort();
    if (mesh->skeleton) {
        SkinPalette palette;
        for (int frame : {-1, 0, 3, 1000})
            PoseSkeleton(*mesh->skeleton, frame, palette);
    }
    const Vec3 centre = mesh->centre;
    const RaySegment rays[] = {
        RaySegment::FromPoints(centre + Vec3(0, 10, 0), centre - Vec3(0, 10, 0)),
        RaySegment::FromPoints(centre + Vec3(3, 2, -7), centre - Vec3(1, 1, -2)),
    };
    const BoundingBox box(mesh->box.min, mesh->centre);
    std::unique_ptr<AabbTree> tree;
    for (int pass = 0; pass < 2; ++pass) {
        for (const RaySegment& ray : rays) {
            float best = 1.0f;
            MeshHit hit;
            PickMesh(*mesh, ray, best, hit, nullptr, 0, IdentityMatrix(), pass);
        }
        TriangleList list;
        GatherMeshTriangles(*mesh, nullptr, 0, IdentityMatrix(), IdentityMatrix(), GatherQuery{box, &list});
        tree = std::move(mesh->tree); // the second pass without the tree
    }
    DestroyMesh(mesh);
    return 0;
}
