// The mesh table, the build from an editable geometry and the generated meshes.
#include "MeshTestSupport.h"

#include "platform/MeshOptimizer.h"
#include "render/VertexPacking.h"
#include "scene/Skeleton.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

using MeshTest = MeshTableTest;

// Slot 0 stands for no mesh, and an index equal to the slot count is already out of range. A
// failed lookup gives null, and a failed creation returns 0 or null.
TEST_F(MeshTest, TableLookupsAndAFullTable)
{
    const int slots = MeshTableSlots();
    EXPECT_EQ(GetMesh(0), nullptr);
    EXPECT_EQ(GetMesh(slots), nullptr);
    int made = 0;
    // Creation returns the new mesh's slot, so the 0 from a full table ends the loop. With slot 0
    // never handed out, one mesh fewer than there are slots fits.
    while (CreateBoxMesh(Vec3(0, 0, 0), Vec3(1, 1, 1), "Box", 0))
        ++made;
    EXPECT_EQ(made, slots - 1);
    EXPECT_NE(GetMesh(slots - 1), nullptr);
    EXPECT_EQ(CreateGridMesh("Grid", 1, 1, 0, 1), 0);
    EXPECT_EQ(CreateMesh("x", 0, 0), nullptr);
    // Slot 5 is now the one free place in the full table, so the next mesh has to get exactly that
    // index.
    DestroyMesh(GetMesh(5));
    EXPECT_EQ(CreateBoxMesh(Vec3(0, 0, 0), Vec3(1, 1, 1), "Again", 0), 5);
}

// The name matches whatever its case. A path matches through its last part, but only in the group
// asked for, so the same path in group 1 finds nothing.
TEST_F(MeshTest, FindMeshByNameThenFileNamePartWithinItsGroup)
{
    const int unit = CreateBoxMesh(Vec3(0, 0, 0), Vec3(1, 1, 1), "Unit", 0);
    EXPECT_EQ(FindMesh("UNIT", 0), unit);
    EXPECT_EQ(FindMesh("Units/Tank/Unit", 0), unit);
    EXPECT_EQ(FindMesh("Units/Tank/Unit", 1), 0);
    EXPECT_EQ(FindMesh("Other", 0), 0);
}

TEST_F(MeshTest, UvWrapEndsForAnyInput)
{
    struct Case
    {
        float in[3];
        float out[3];
    };
    // All three corners move by the same whole number, which keeps the texture's slope across the
    // face: -0.5, 0, 0.5 becomes 0.5, 1, 1.5. Too wide a span is scaled down instead: 0, 40, 1 is
    // divided by four to 0, 10, 0.25. Values that are not finite become 0.
    const Case cases[] = {
        {{0.25f, 0.5f, 0.75f}, {0.25f, 0.5f, 0.75f}}, {{-0.5f, 0.0f, 0.5f}, {0.5f, 1.0f, 1.5f}},
        {{2.5f, 3.0f, 3.5f}, {0.5f, 1.0f, 1.5f}},     {{0.0f, 40.0f, 1.0f}, {0.0f, 10.0f, 0.25f}},
        {{NAN, INFINITY, 0.5f}, {0.0f, 0.0f, 0.5f}},
    };
    for (const Case& c : cases) {
        MeshFace face;
        for (int k = 0; k < 3; ++k)
            face.uv[k][0] = c.in[k];
        WrapFaceUvs(face);
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(face.uv[k][0], c.out[k]) << c.in[0] << " corner " << k;
    }
    MeshFace huge;
    // Floats near 3e9 lie 256 apart, so adding k changes nothing here, and wrapping in steps of
    // one would never move the value or finish.
    for (int k = 0; k < 3; ++k) {
        huge.uv[k][1] = -3e9f + float(k);
        huge.uv[k][2] = 1e30f;
    }
    WrapFaceUvs(huge);
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(std::isfinite(huge.uv[k][1]) && huge.uv[k][1] <= 1e3f);
        EXPECT_LE(huge.uv[k][2], 16.0f);
    }
}

// A w x w grid whose faces alternate between two materials on rows.
Mesh* MakeGrid(int cells, int materialsUsed = 1)
{
    Mesh* mesh = GetMesh(CreateGridMesh("Ground", 10, 10, 1, cells));
    if (materialsUsed > 1) {
        // A cell has two faces, so 2 * cells faces make a row. With 6 cells and 3 materials, face
        // 13 is in row 1 and gets material 1. The batches follow the materials, hence the second
        // build.
        for (int f = 0; f < mesh->geometry->FaceCount(); ++f)
            mesh->geometry->faces[size_t(f)].material = (f / (2 * cells)) % materialsUsed;
        BuildMesh(*mesh);
    }
    return mesh;
}

TEST_F(MeshTest, TrianglesReferToTheirFacesThroughTheirBatches)
{
    Mesh* mesh = MakeGrid(6, 3);
    ASSERT_EQ(mesh->BatchCount(), 3);
    ASSERT_EQ(mesh->TriangleCount(), 72);
    std::set<int> seen;
    for (int t = 0; t < mesh->TriangleCount(); ++t) {
        const MeshTriangle& tri = mesh->drawData->triangles[size_t(t)];
        const MeshBatch& batch = *mesh->Batch(tri.batch);
        Vec3 corners[3];
        mesh->GetTriangle(t, corners);
        // The triangle of face f, in group order: find the face by its corners.
        bool matched = false;
        for (int f = 0; f < mesh->geometry->FaceCount() && !matched; ++f) {
            const MeshFace& face = mesh->geometry->faces[size_t(f)];
            if (face.material != batch.material)
                continue;
            // Corner c of the triangle must equal corner c of the face, so a changed corner order
            // fails as well as a wrong position.
            matched = true;
            for (int c = 0; c < 3; ++c)
                matched &=
                    (corners[c] - mesh->geometry->vertices[size_t(face.v[c])].position).Length() < 1e-6f;
            if (matched)
                seen.insert(f);
        }
        EXPECT_TRUE(matched) << t;
        for (int c = 0; c < 3; ++c)
            EXPECT_LT(tri.v[c], batch.vertexCount);
    }
    // 72 triangles that each match a face, with 72 different faces seen, leave no face out and
    // none drawn twice.
    EXPECT_EQ(seen.size(), 72u);
}

TEST_F(MeshTest, OptimisedOrderKeepsTrianglesAndCornersAndHelpsTheCache)
{
    Mesh* mesh = MakeGrid(40);
    const MeshBatch& batch = *mesh->Batch(0);
    // The first-use order over the triangles in face order, rebuilt from the triangle records.
    std::vector<uint16_t> before;
    // The triangle records stay in face order while the batch's index list is reordered, so the
    // records can stand in for the list before optimising. Their vertex numbers count within the
    // batch, which works here because one batch holds the whole grid.
    for (const MeshTriangle& t : mesh->drawData->triangles)
        for (int v : t.v)
            before.push_back(uint16_t(v));
    auto canonical = [](std::vector<uint16_t> list) {
        std::multiset<std::array<uint16_t, 3>> out;
        for (size_t i = 0; i < list.size(); i += 3) {
            std::array<uint16_t, 3> t = {list[i], list[i + 1], list[i + 2]};
            // Turning the smallest index to the front ignores which corner comes first but keeps
            // the winding: 5, 2, 9 becomes 2, 9, 5, while the flipped 5, 9, 2 becomes 2, 5, 9.
            std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
            out.insert(t);
        }
        return out;
    };
    EXPECT_EQ(canonical(before), canonical(batch.indices));
    const int faces = batch.indexCount / 3;
    EXPECT_LE(AverageCacheMissRatio(batch.indices.data(), faces, batch.vertexCount),
              AverageCacheMissRatio(before.data(), faces, batch.vertexCount));
    // Vertices keep the order of first use in face order.
    uint16_t next = 0;
    // next is one past the highest index so far. The run 0, 1, 2, 2, 1, 3 passes; a 5 while next
    // is 3 would skip vertices and fail.
    for (uint16_t v : before) {
        EXPECT_LE(v, next);
        next = std::max<uint16_t>(next, uint16_t(v + 1));
    }
}

TEST_F(MeshTest, GeneratorCounts)
{
    // One step cuts each side into 2 x 2 squares, giving 6 * 4 * 2 = 48 faces. Shared vertices
    // come to 8 corners, 12 edge middles and 6 side middles, 26 in all.
    const int tessellated = CreateBoxMesh(Vec3(0, 0, 0), Vec3(1, 1, 1), "Box", 1);
    ASSERT_NE(tessellated, 0);
    EXPECT_EQ(GetMesh(tessellated)->geometry->FaceCount(), 48);
    EXPECT_EQ(GetMesh(tessellated)->geometry->VertexCount(), 26);
    Mesh* one = GetMesh(CreateGridMesh("Marker", 1, 1, 1, 0));
    EXPECT_EQ(one->geometry->VertexCount(), 4);
    EXPECT_EQ(one->geometry->FaceCount(), 2);
    Mesh* grid = GetMesh(CreateGridMesh("Grid", 2, 4, 1, 2));
    const Vec3 first = grid->geometry->vertices.front().position,
               last = grid->geometry->vertices.back().position;
    EXPECT_EQ(first.x, -1);
    EXPECT_EQ(first.z, 2);
    EXPECT_EQ(last.x, 1);
    EXPECT_EQ(last.z, -2);
    // A closed triangle surface with shared vertices has two more vertices than half its faces:
    // 480 / 2 + 2 = 242.
    Mesh* knot = GetMesh(CreateSphereMarkerMesh());
    EXPECT_EQ(knot->geometry->VertexCount(), 242);
    EXPECT_EQ(knot->geometry->FaceCount(), 480);
    EXPECT_NEAR(knot->radius, 0.05f, 1e-4f);
    // The counts come to 32 vertices for each of the five points and 64 triangles for each of the
    // four gaps, the repeated last point included.
    const Vec2 profile[5] = {{0.1f, 0}, {0.1f, 1}, {0.3f, 1}, {0, 1.5f}, {0, 1.5f}};
    Mesh* lathe = GetMesh(CreateLatheMesh("Arrow", profile));
    EXPECT_EQ(lathe->geometry->VertexCount(), 160);
    EXPECT_EQ(lathe->TriangleCount(), 256);
    const int sky = CreateSkyBoxMesh("Sky");
    ASSERT_NE(sky, 0);
    EXPECT_EQ(GetMesh(sky)->TriangleCount(), 12);
    EXPECT_EQ(materials.table.back()->name.ToBytes(), "Sky");
    // The new material is last in the table and its number equals the table's size, so a number is
    // one more than the index.
    EXPECT_EQ(GetMesh(sky)->Batch(0)->material, int(materials.table.size()));
}

TEST_F(MeshTest, BoxNormalsPointOutwardAndTangentsAreUnitLength)
{
    for (int steps : {0, 2}) {
        Mesh* box = GetMesh(CreateBoxMesh(Vec3(-1, -2, -3), Vec3(1, 2, 3), "Box", steps));
        for (int t = 0; t < box->TriangleCount(); ++t) {
            Vec3 c[3], n[3];
            box->GetTriangle(t, c);
            box->GetTriangleNormals(t, n);
            // The box is centred on the origin, so the vector to a triangle's middle points out of
            // the box and a positive dot product means an outward normal.
            const Vec3 middle = (c[0] + c[1] + c[2]) * (1.0f / 3.0f);
            EXPECT_GT(box->drawData->triangles[size_t(t)].normal.Dot(middle), 0.0f) << t;
            EXPECT_GT(n[0].Dot(middle), 0.0f);
            Vec3 tangent, bitangent;
            box->GetTangent(box->drawData->triangles[size_t(t)].v[0], 0, tangent, bitangent);
            EXPECT_NEAR(tangent.Length(), 1.0f, 0.02f);
        }
    }
}

TEST_F(MeshTest, NullCubeIsMadeOnceInGroupZeroAndPurgesClearIt)
{
    Mesh* cube = GetNullCubeMesh();
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(GetNullCubeMesh(), cube);
    EXPECT_EQ(CountMeshes(), 1);
    EXPECT_EQ(cube->group, 0);
    PurgeMeshes(0);
    EXPECT_EQ(CountMeshes(), 0);
    // The purge destroyed the first cube, so a remembered pointer must not be returned. The old
    // address is not compared, as the new mesh may reuse it.
    Mesh* again = GetNullCubeMesh();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(CountMeshes(), 1);
}

TEST_F(MeshTest, FlatTextureCoordinatesGiveFiniteTangents)
{
    // No texture coordinates are set, so the triangle covers no texture area, and a tangent
    // divided by that area would not be finite.
    Mesh* mesh = CreateMesh("Flat", 3, 1);
    mesh->geometry->vertices[1].position = Vec3(1, 0, 0);
    mesh->geometry->vertices[2].position = Vec3(0, 1, 0);
    mesh->geometry->faces[0].v[1] = 1;
    mesh->geometry->faces[0].v[2] = 2;
    BuildMesh(*mesh);
    for (const MeshVertex& v : mesh->geometry->vertices)
        EXPECT_TRUE(std::isfinite(v.tangentSum.LengthSquared()) &&
                    std::isfinite(v.bitangentSum.LengthSquared()));
    Vec3 tangent, bitangent;
    mesh->GetTangent(0, 0, tangent, bitangent);
    EXPECT_TRUE(std::isfinite(tangent.x));
}

TEST_F(MeshTest, ManyMaterialsGiveManyBatches)
{
    Mesh* mesh = MakeGrid(40);
    // 3200 faces over 1100 materials give the first 1000 materials three faces and the others two,
    // so none is left without a batch.
    for (int f = 0; f < mesh->geometry->FaceCount(); ++f)
        mesh->geometry->faces[size_t(f)].material = f % 1100;
    BuildMesh(*mesh);
    EXPECT_EQ(mesh->BatchCount(), 1100);
    EXPECT_EQ(mesh->TriangleCount(), 3200);
}

TEST_F(MeshTest, BonePaletteSplitOnlyOffThePc)
{
    auto skinned = [] {
        Mesh* mesh = GetMesh(CreateGridMesh("Skin", 10, 10, 1, 20));
        for (size_t v = 0; v < mesh->geometry->vertices.size(); ++v) {
            // The 441 vertices use all 60 bones, more than the palette of 40 set below, so one
            // batch cannot hold them.
            mesh->geometry->vertices[v].bones[0] = uint8_t(v % 60);
            mesh->geometry->vertices[v].weights[0] = 255;
        }
        mesh->skeleton = new Skeleton(60);
        return mesh;
    };
    Mesh* pc = skinned();
    BuildDrawData(*pc);
    EXPECT_EQ(pc->BatchCount(), 1);
    EXPECT_EQ(pc->Batch(0)->bones, nullptr);

    SetMeshBuildPlatform(2, 40);
    Mesh* other = skinned();
    BuildDrawData(*other);
    EXPECT_GT(other->BatchCount(), 1);
    int faces = 0;
    for (int b = 0; b < other->BatchCount(); ++b) {
        const MeshBatch& batch = *other->Batch(b);
        ASSERT_NE(batch.bones, nullptr);
        EXPECT_LE(batch.bones->count, 40);
        faces += batch.indexCount / 3;
    }
    // The split must neither lose nor repeat a face: 20 * 20 * 2 = 800.
    EXPECT_EQ(faces, 800);
}

TEST_F(MeshTest, DirectionSplitWhenTheDefaultMaterialBlends)
{
    materials.table[0]->alphaMode = 2;
    Mesh* box = GetMesh(CreateBoxMesh(Vec3(-1, -1, -1), Vec3(1, 1, 1), "Box", 0));
    EXPECT_EQ(box->BatchCount(), 6);
    // The split is decided during the build, so the changed blend mode takes effect only after
    // building again.
    materials.table[0]->alphaMode = 0;
    BuildMesh(*box);
    EXPECT_EQ(box->BatchCount(), 1);
}

TEST_F(MeshTest, LargeMeshSplitsAt21800Faces)
{
    Mesh* mesh = MakeGrid(110); // 24,200 faces
    ASSERT_EQ(mesh->BatchCount(), 2);
    // 21,800 faces have 65,400 corners, which 16-bit indices can number even if no vertex is
    // shared.
    EXPECT_EQ(mesh->Batch(0)->indexCount, 3 * 21800);
    EXPECT_EQ(mesh->Batch(1)->indexCount, 3 * 2400);
}

TEST_F(MeshTest, FormatTwoTangentIsTheFixedFrame)
{
    Mesh* mesh = MakeGrid(1);
    // The format is switched without a rebuild, so the tangent must come from the format and not
    // from what the old vertices held.
    mesh->Batch(0)->vertexFormat = kVertexFormatColour;
    mesh->Batch(0)->vertices.resize(size_t(mesh->Batch(0)->vertexCount) * 16);
    Vec3 tangent, bitangent;
    mesh->GetTangent(0, 0, tangent, bitangent);
    EXPECT_EQ(tangent.x, 1.0f);
    EXPECT_EQ(bitangent.y, 1.0f);
}

} // namespace
