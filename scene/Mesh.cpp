/*
 * Owns the table of meshes and turns editable geometry into batches ready to draw. BuildMesh runs
 * the stages in order: face normals, corner normals and tangent sums that read them, bounds, then
 * BuildDrawData, which groups faces by material, splits groups where needed and packs each into
 * vertices and 16-bit indices. The Mesh accessors unpack those batches again for drawing aids and
 * triangle queries. The table, the material hooks and the build scratch are globals without a
 * lock, so calls that change them must not overlap.
 */
#include "scene/Mesh.h"

#include "core/AsciiText.h"
#include "core/ByteBuffer.h"
#include "core/DataFile.h"
#include "core/Engine.h"
#include "platform/MeshOptimizer.h"
#include "render/Material.h"
#include "render/RenderDevice.h"
#include "render/VertexPacking.h"
#include "scene/SceneNode.h"
#include "scene/Skeleton.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// Owns its meshes. A mesh's number is its slot plus 1, so 0 can mean none, and the last slot stays
// empty: 1024 slots hold 1023 meshes.
std::vector<Mesh*> g_table;
MeshMaterialHooks g_materials;
int g_cellCounter = 0;
int g_buildPlatform = 0; // 0: ask the engine
// Read when g_buildPlatform is not 0; otherwise the size comes from the engine or the default.
int g_buildPaletteSize = 0;

// Faces per batch, so that three corners per face keep every vertex number below 65536.
constexpr int kMaxBatchFaces = 21800;

int CurrentGroup()
{
    Engine* engine = GetEngine();
    return engine ? engine->ResourceGroup() : 0;
}

void BuildPlatform(int& platform, int& paletteSize)
{
    // The override comes first, then the engine, and without either platform 1 with the largest
    // palette. The clamp at the end applies to all three, so the bone split can count on room for
    // at least one bone.
    platform = 1;
    paletteSize = kMaxBatchBones;
    if (g_buildPlatform) {
        platform = g_buildPlatform;
        paletteSize = g_buildPaletteSize;
    } else if (Engine* engine = GetEngine()) {
        platform = engine->Platform();
        paletteSize = engine->BonePaletteSize();
    }
    paletteSize = std::clamp(paletteSize, 1, kMaxBatchBones);
}

const uint8_t* VertexAt(const MeshBatch& batch, int vertex)
{
    const uint32_t stride = VertexFormatStride(batch.vertexFormat);
    const size_t at = size_t(vertex) * stride;
    // The offset computed above is meaningless for a negative vertex, but the sign is tested
    // before it is used. The last test asks for the whole vertex to fit, not just its first byte.
    if (vertex < 0 || stride == 0 || at + stride > batch.vertices.size())
        return nullptr;
    return batch.vertices.data() + at;
}

} // namespace

// ---- Materials --------------------------------------------------------------------------------

void SetMeshMaterialHooks(const MeshMaterialHooks& hooks)
{
    g_materials = hooks;
}

const MeshMaterialHooks& GetMeshMaterialHooks()
{
    return g_materials;
}

const Material* MeshMaterialForRules(int id)
{
    if (!g_materials.at)
        return nullptr;
    const int size = g_materials.tableSize ? g_materials.tableSize() : 0;
    // Numbers outside the table share the rules of material 1: with a table of 10, both 0 and 11
    // give 1. Without a size hook every number does.
    if (id < 1 || id > size)
        id = 1;
    return g_materials.at(id);
}

bool MeshMaterialPickable(int id)
{
    const Material* material = MeshMaterialForRules(id);
    // A material that cannot be found counts as pickable, and the configuration switch overrides
    // the flag.
    return !material || !(material->flags & MaterialNotPickable) || EngineConfig().pickFlaggedMaterials;
}

// ---- The mesh record ------------------------------------------------------------------------

Mesh::~Mesh()
{
    FreeBatches();
    DestroySkeleton(skeleton);
    skeleton = nullptr;
}

void Mesh::GetPosition(int vertex, int batch, Vec3& out) const
{
    // Cleared first, so a vertex out of range gives the origin. The position is the first 12 bytes
    // of a vertex, copied out because the byte array promises no float alignment.
    out = Vec3();
    if (const uint8_t* p = VertexAt(*Batch(batch), vertex)) {
        float f[3];
        std::memcpy(f, p, sizeof f);
        out.Set(f[0], f[1], f[2]);
    }
}

void Mesh::GetNormal(int vertex, int batch, Vec3& out) const
{
    out = Vec3();
    // The packed normal follows the position, at byte 12.
    if (const uint8_t* p = VertexAt(*Batch(batch), vertex))
        out = UnpackNormal(LoadU32LE(p + 12));
}

void Mesh::GetTangent(int vertex, int batch, Vec3& tangent, Vec3& bitangent) const
{
    const MeshBatch& b = *Batch(batch);
    const uint8_t* p = VertexAt(b, vertex);
    // Other formats are not read for tangents; callers get the X and Y axes instead.
    if (!p || (b.vertexFormat != kVertexFormatMesh && b.vertexFormat != kVertexFormatSkinned)) {
        tangent = AxisX;
        bitangent = AxisY;
        return;
    }
    const Vec3 n = UnpackNormal(LoadU32LE(p + 12));
    float t[4];
    UnpackNormal4(LoadU32LE(p + 16), t);
    // The fourth component scales the tangent, and the bitangent is then built from the result, so
    // a value of -1 reverses both.
    tangent.Set(t[0] * t[3], t[1] * t[3], t[2] * t[3]);
    n.Cross(tangent, bitangent);
}

void Mesh::GetTriangle(int triangle, Vec3 out[3]) const
{
    // Needs draw data and a number in range, as neither is checked. The order is that of the
    // batches, not that of the geometry's faces, and the corner numbers count within the
    // triangle's batch.
    const MeshTriangle& t = drawData->triangles[size_t(triangle)];
    for (int c = 0; c < 3; ++c)
        GetPosition(t.v[c], t.batch, out[c]);
}

void Mesh::GetTriangleNormals(int triangle, Vec3 out[3]) const
{
    const MeshTriangle& t = drawData->triangles[size_t(triangle)];
    for (int c = 0; c < 3; ++c)
        GetNormal(t.v[c], t.batch, out[c]);
}

namespace {

void AddLine(std::vector<ColouredVertex>& lines, const Vec3& a, const Vec3& b, ArgbColour from, ArgbColour to)
{
    lines.push_back({a.x, a.y, a.z, from});
    lines.push_back({b.x, b.y, b.z, to});
}

} // namespace

void Mesh::DrawNormals(RenderDevice& device) const
{
    std::vector<ColouredVertex> lines;
    // A quarter of the mesh's radius, at most 0.5: radius 1 gives 0.25, radius 10 gives 0.5.
    const float length = std::min(radius * 0.25f, 0.5f);
    for (int b = 0; b < BatchCount(); ++b)
        for (int v = 0; v < Batch(b)->vertexCount; ++v) {
            Vec3 p, n;
            GetPosition(v, b, p);
            GetNormal(v, b, n);
            AddLine(lines, p, p + n * length, ArgbFromRgb(0, 64, 64), ArgbFromRgb(0, 255, 255));
        }
    if (!lines.empty())
        device.DrawColouredPrimitives(lines.data(), int(lines.size()));
}

void Mesh::DrawTangents(RenderDevice& device) const
{
    std::vector<ColouredVertex> lines;
    const float length = std::min(radius * 0.125f, 0.25f);
    for (int b = 0; b < BatchCount(); ++b)
        for (int v = 0; v < Batch(b)->vertexCount; ++v) {
            Vec3 p, n, t, w;
            GetPosition(v, b, p);
            GetNormal(v, b, n);
            GetTangent(v, b, t, w);
            // Lifted slightly off the surface so the lines do not fight with it for depth.
            const Vec3 start = p + n * 0.001f;
            AddLine(lines, start, start + t * length, ArgbFromRgb(0, 128, 0), ArgbFromRgb(0, 255, 0));
            AddLine(lines, start, start + w * length, ArgbFromRgb(0, 0, 128), ArgbFromRgb(0, 0, 255));
        }
    if (!lines.empty())
        device.DrawColouredPrimitives(lines.data(), int(lines.size()));
}

void DrawMeshBounds(const Mesh& mesh, RenderDevice& device)
{
    std::vector<ColouredVertex> lines;
    const Vec3 extent = mesh.box.max - mesh.box.min;
    const Vec3 axes[3] = {Vec3(extent.x, 0, 0), Vec3(0, extent.y, 0), Vec3(0, 0, extent.z)};
    const ArgbColour orange = ArgbFromRgb(255, 192, 0), red = ArgbFromRgb(255, 0, 0);
    // These lines cross at the mesh's origin, not at the centre of its box, and reach twice the
    // extent each way.
    for (const Vec3& axis : axes)
        AddLine(lines, axis * -2.0f, axis * 2.0f, orange, orange);
    for (int b = 0; b < mesh.BatchCount(); ++b)
        for (const Vec3& axis : axes)
            AddLine(lines, mesh.Batch(b)->centre - axis * 0.25f, mesh.Batch(b)->centre + axis * 0.25f, red,
                    red);
    // There is always something to draw: the three axes are added even for a mesh without batches.
    device.DrawColouredPrimitives(lines.data(), int(lines.size()));
}

MeshDrawData* Mesh::SetBuildFlags(int value)
{
    // 1 sets bit 0x2, any other value except 0 sets bit 0x1, and 0 just returns the data. Bits are
    // added and not removed here; AllocBatches starts with a new record, so they have to be set
    // again after a rebuild.
    if (drawData && value)
        drawData->flags |= value == 1 ? 0x2u : 0x1u;
    return drawData.get();
}

void Mesh::AllocBatches()
{
    FreeBatches();
    drawData = std::make_unique<MeshDrawData>();
    // Sized in advance because BuildBatch writes triangles by position, one batch after another.
    if (geometry)
        drawData->triangles.resize(geometry->faces.size());
}

void Mesh::FreeBatches()
{
    if (!drawData)
        return;
    // The device is made to let go of its index buffer before the batches are freed, so it is not
    // left bound to one that has gone.
    if (Engine* engine = GetEngine())
        if (RenderDevice* device = engine->Parts().renderDevice)
            device->UnbindIndexBuffer();
    drawData.reset();
}

// ---- The table -------------------------------------------------------------------------------

void ClearBuiltInMeshCaches(const Mesh* gone);

void InitMeshTable(int slots)
{
    ShutdownMeshTable();
    // The old table has been emptied by now, so mesh numbers from before are no longer valid. A
    // count of 0 or less gives 1024 slots.
    g_table.assign(size_t(slots > 0 ? slots : 1024), nullptr);
    ClearBuiltInMeshCaches(nullptr);
}

void ShutdownMeshTable()
{
    // The slot is emptied before the mesh is deleted, so nothing its destructor runs can find it
    // in the table.
    for (Mesh*& mesh : g_table)
        delete std::exchange(mesh, nullptr);
    g_table.clear();
    ClearBuiltInMeshCaches(nullptr);
}

int MeshTableSlots()
{
    return int(g_table.size());
}

Mesh* GetMesh(int index)
{
    // An empty table makes the upper limit -1, so every number is refused before the lookup.
    if (index < 1 || index > int(g_table.size()) - 1)
        return nullptr;
    return g_table[size_t(index - 1)];
}

Mesh* CreateMesh(std::string_view name, int vertexCount, int faceCount)
{
    // Takes the first free slot, so a destroyed mesh's number is used again and an old number may
    // come to mean another mesh. A full table, or one not set up yet, gives null.
    for (size_t slot = 0; slot + 1 < g_table.size(); ++slot) {
        if (g_table[slot])
            continue;
        auto* mesh = new Mesh();
        mesh->name = std::string(name);
        mesh->group = CurrentGroup();
        mesh->tableIndex = int(slot) + 1;
        if (vertexCount > 0 || faceCount > 0)
            CreateMeshGeometry(*mesh, vertexCount, faceCount);
        g_table[slot] = mesh;
        return mesh;
    }
    return nullptr;
}

void DestroyMesh(Mesh* mesh)
{
    if (!mesh)
        return;
    const int slot = mesh->tableIndex - 1;
    // The slot is cleared when it really holds this mesh, so a mesh from outside the table, or
    // with an outdated number, does not evict another.
    if (slot >= 0 && slot < int(g_table.size()) && g_table[size_t(slot)] == mesh)
        g_table[size_t(slot)] = nullptr;
    // Told before the delete, while the pointer still names a live mesh.
    ClearBuiltInMeshCaches(mesh);
    delete mesh;
}

int CountMeshes()
{
    return int(std::count_if(g_table.begin(), g_table.end(), [](const Mesh* m) { return m != nullptr; }));
}

int FindMesh(std::string_view name, int group)
{
    auto search = [group](std::string_view wanted) {
        for (const Mesh* mesh : g_table)
            if (mesh && mesh->group == group && EqualsNoCaseAscii(mesh->name, wanted))
                return mesh->tableIndex;
        return 0;
    };
    // The name as given wins; the second try uses just the file name, so a mesh stored without its
    // folder is still found by a full path.
    if (const int found = search(name))
        return found;
    return search(FileNameOfPath(name));
}

int LoadMesh(std::string_view name)
{
    if (const int found = FindMesh(name, CurrentGroup()))
        return found;
    const std::string file = std::string(name) + ".MDL";
    std::unique_ptr<ByteBuffer> buffer = LoadFileToBuffer(file);
    if (!buffer)
        return 0;
    // The mesh takes its slot under a placeholder name before the file is read, so a failed read
    // has to destroy it to free the slot. All failures give 0.
    Mesh* mesh = CreateMesh("$$$$", 0, 0);
    if (!mesh)
        return 0;
    if (!ReadMdl(*mesh, buffer->Data(), buffer->Size(), name)) {
        DestroyMesh(mesh);
        return 0;
    }
    return mesh->tableIndex;
}

void PurgeMeshes(int group)
{
    // DestroyMesh empties slots but does not resize the table, so walking it here stays valid. A
    // negative group removes every mesh.
    for (Mesh* mesh : g_table)
        if (mesh && (group < 0 || mesh->group == group))
            DestroyMesh(mesh);
}

int& MeshOctreeCellCounter()
{
    return g_cellCounter;
}

void SetMeshBuildPlatform(int platform, int bonePaletteSize)
{
    // Platform 0 removes the override and lets the engine decide again.
    g_buildPlatform = platform;
    g_buildPaletteSize = bonePaletteSize;
}

// ---- Geometry helpers ---------------------------------------------------------------------------

void CreateMeshGeometry(Mesh& mesh, int vertexCount, int faceCount)
{
    // Replaces any geometry already there; draw data built from the old one stays until the next
    // build.
    mesh.geometry = std::make_unique<MeshGeometry>();
    mesh.geometry->vertices.resize(size_t(std::max(vertexCount, 0)));
    mesh.geometry->faces.resize(size_t(std::max(faceCount, 0)));
}

void SetWhiteCornerColours(Mesh& mesh)
{
    if (mesh.geometry)
        for (MeshFace& face : mesh.geometry->faces)
            std::fill(std::begin(face.colour), std::end(face.colour), ColourWhite);
}

void CopyUvSet0ToSet1(Mesh& mesh)
{
    // Each corner holds u and v of set 0, then u and v of set 1. The tangents are computed from
    // set 1, so a mesh with one set needs this copy before ComputeCornerNormals.
    if (mesh.geometry)
        for (MeshFace& face : mesh.geometry->faces)
            for (auto& uv : face.uv) {
                uv[2] = uv[0];
                uv[3] = uv[1];
            }
}

void RotateMeshVertices(Mesh& mesh, const Matrix4& matrix)
{
    // Moves the positions alone; normals and bounds must be built again afterwards.
    if (mesh.geometry)
        for (MeshVertex& v : mesh.geometry->vertices)
            v.position = TransformDirection(matrix, v.position);
}

namespace {

// One corner of one face with its position copied in, so sorting brings together corners that
// share a place whatever their vertex numbers are.
struct CornerRef
{
    Vec3 position;
    int face;
    int corner;
};

void SortCorners(std::vector<CornerRef>& corners)
{
    // Descending order. The stable sort keeps corners at one place in face order, so the same mesh
    // gives the same result each time.
    std::stable_sort(corners.begin(), corners.end(), [](const CornerRef& a, const CornerRef& b) {
        return CompareVec3Tolerant(a.position, b.position) > 0;
    });
}

} // namespace

void WeldVertices(Mesh& mesh)
{
    // Rebuilds the vertex list from the faces: vertices no face uses disappear, and just the
    // position is carried over, so bones, weights and tangent sums return to their defaults.
    if (!mesh.geometry)
        return;
    MeshGeometry& g = *mesh.geometry;
    std::vector<CornerRef> corners;
    corners.reserve(g.faces.size() * 3);
    for (int f = 0; f < g.FaceCount(); ++f)
        for (int c = 0; c < 3; ++c) {
            const int v = g.faces[size_t(f)].v[c];
            // A corner with an invalid number is placed at the origin and so ends up with a valid
            // vertex.
            const Vec3 p = v >= 0 && v < g.VertexCount() ? g.vertices[size_t(v)].position : Vec3();
            corners.push_back({p, f, c});
        }
    SortCorners(corners);
    std::vector<MeshVertex> welded;
    for (const CornerRef& c : corners) {
        // Compared with the first corner of the run and not with the one before, so a chain of
        // close points cannot drift into one vertex.
        if (welded.empty() || CompareVec3Tolerant(welded.back().position, c.position) != 0) {
            welded.emplace_back();
            welded.back().position = c.position;
        }
        g.faces[size_t(c.face)].v[c.corner] = int(welded.size()) - 1;
    }
    g.vertices = std::move(welded);
}

int TessellateFaces(int steps, Mesh& mesh)
{
    if (steps <= 0 || !mesh.geometry)
        return 0;
    const MeshGeometry& g = *mesh.geometry;
    // Each face becomes n * n faces over (n + 1)(n + 2) / 2 points: steps = 1 gives 4 faces over 6
    // points.
    const int n = steps + 1; // divisions per edge
    std::vector<MeshVertex> vertices;
    std::vector<MeshFace> faces;
    vertices.reserve(g.faces.size() * size_t((n + 1) * (n + 2) / 2));
    faces.reserve(g.faces.size() * size_t(n * n));
    for (const MeshFace& face : g.faces) {
        Vec3 p[3];
        for (int c = 0; c < 3; ++c) {
            const int v = face.v[c];
            p[c] = v >= 0 && v < g.VertexCount() ? g.vertices[size_t(v)].position : Vec3();
        }
        // Point (i, j), 0 <= j <= i <= n: i steps from corner 0 towards the edge 1-2, j along it.
        const int base = int(vertices.size());
        // Row i holds i + 1 points, so it starts after i(i + 1) / 2 others: row 2 starts at 3.
        auto pointIndex = [base](int i, int j) { return base + i * (i + 1) / 2 + j; };
        std::vector<std::array<float, 4>> uvs;
        for (int i = 0; i <= n; ++i)
            for (int j = 0; j <= i; ++j) {
                // Weights of the three corners, with a sum of 1. For n = 2, point (1, 0) gets 0.5,
                // 0.5, 0, the middle of edge 0-1, and point (2, 1) the middle of edge 1-2.
                const float b1 = float(i - j) / float(n), b2 = float(j) / float(n), b0 = 1.0f - b1 - b2;
                MeshVertex v;
                v.position = p[0] * b0 + p[1] * b1 + p[2] * b2;
                vertices.push_back(v);
                std::array<float, 4> uv;
                for (int k = 0; k < 4; ++k)
                    uv[size_t(k)] = face.uv[0][k] * b0 + face.uv[1][k] * b1 + face.uv[2][k] * b2;
                uvs.push_back(uv);
            }
        auto emit = [&](int a, int b, int c) {
            // Material, smoothing and corner colours are copied from the original face; just the
            // vertex numbers and texture coordinates are new.
            MeshFace out = face;
            const int ids[3] = {a, b, c};
            for (int k = 0; k < 3; ++k) {
                out.v[k] = ids[k];
                for (int u = 0; u < 4; ++u)
                    out.uv[k][u] = uvs[size_t(ids[k] - base)][size_t(u)];
            }
            faces.push_back(out);
        };
        for (int i = 0; i < n; ++i)
            for (int j = 0; j <= i; ++j) {
                emit(pointIndex(i, j), pointIndex(i + 1, j), pointIndex(i + 1, j + 1));
                // The triangle that fills the gap to the next one in the row; a row's last has no
                // such gap. Both are wound like the original face.
                if (j < i)
                    emit(pointIndex(i, j), pointIndex(i + 1, j + 1), pointIndex(i, j + 1));
            }
    }
    mesh.geometry->vertices = std::move(vertices);
    mesh.geometry->faces = std::move(faces);
    // Neighbouring faces made their own points along a shared edge; this joins them.
    WeldVertices(mesh);
    return 0;
}

// ---- Normals, tangents and bounds --------------------------------------------------------------

void WrapFaceUvs(MeshFace& face)
{
    for (int set = 0; set < 2; ++set)
        for (int axis = 0; axis < 2; ++axis) {
            const int k = set * 2 + axis;
            float m = 100000.0f;
            for (auto& uv : face.uv) {
                // Also needed by the halving loop below, which an infinite value would never
                // leave.
                if (!std::isfinite(uv[k]))
                    uv[k] = 0.0f;
                m = std::min(m, uv[k]);
            }
            // Whole steps in one go: adding 1 at a time never ends for large values, and the
            // result is the same for ordinary ones.
            float shift = 0.0f;
            // All three corners move by the same whole number, so a repeating texture looks the
            // same. A smallest value of -2.3 moves by 3 to 0.7, and 3.4 moves by -3 to 0.4.
            if (m < 0.0f)
                shift = std::ceil(-m);
            else if (m > 1.0f)
                shift = -std::ceil(m - 1.0f);
            if (shift != 0.0f)
                for (auto& uv : face.uv)
                    uv[k] += shift;
        }
    for (int set = 0; set < 2; ++set) {
        const int k = set * 2;
        while (std::max({face.uv[0][k], face.uv[1][k], face.uv[2][k]}) > 16.0f)
            for (auto& uv : face.uv)
                uv[k] *= 0.5f;
    }
}

void ComputeFaceNormals(Mesh& mesh)
{
    if (!mesh.geometry)
        return;
    MeshGeometry& g = *mesh.geometry;
    for (MeshFace& face : g.faces) {
        Vec3 p[3];
        for (int c = 0; c < 3; ++c) {
            const int v = face.v[c];
            p[c] = v >= 0 && v < g.VertexCount() ? g.vertices[size_t(v)].position : Vec3();
        }
        const Vec3 n = (p[0] - p[1]).CrossWith(p[0] - p[2]);
        // Repeated corners and faces without area have no direction, so they get the Z axis;
        // dividing by a zero length would spread NaN into the corner normals.
        if (face.v[0] == face.v[1] || face.v[1] == face.v[2] || face.v[0] == face.v[2] || n.Length() == 0.0f)
            face.normal = AxisZ;
        else
            n.Normalised(face.normal);
        // Points p of the face's plane satisfy normal . p = d.
        face.d = face.normal.Dot(p[0]);
        WrapFaceUvs(face);
    }
    mesh.normalsBuilt = 1;
}

void ComputeCornerNormals(Mesh& mesh)
{
    if (!mesh.geometry)
        return;
    // Reads the face normals, so ComputeFaceNormals has to run first. The sums are cleared because
    // they are added to below and a second build would double them.
    MeshGeometry& g = *mesh.geometry;
    for (MeshVertex& v : g.vertices)
        v.tangentSum = v.bitangentSum = Vec3();
    auto positionOf = [&g](int v) {
        return v >= 0 && v < g.VertexCount() ? g.vertices[size_t(v)].position : Vec3();
    };

    std::vector<CornerRef> corners;
    corners.reserve(g.faces.size() * 3);
    for (int f = 0; f < g.FaceCount(); ++f)
        for (int c = 0; c < 3; ++c) {
            MeshFace& face = g.faces[size_t(f)];
            // A corner starts from its own face's normal, and the neighbours are added to it.
            face.normals[c] = face.normal;
            corners.push_back({positionOf(face.v[c]), f, c});
        }
    SortCorners(corners);
    std::vector<uint16_t> masks;
    for (size_t start = 0; start < corners.size();) {
        size_t end = start + 1;
        // Collects the corners at one position, whether or not their faces share a vertex number.
        while (end < corners.size() &&
               CompareVec3Tolerant(corners[start].position, corners[end].position) == 0)
            ++end;
        masks.clear();
        for (size_t i = start; i < end; ++i)
            masks.push_back(g.faces[size_t(corners[i].face)].smoothing);
        for (size_t l = start; l < end; ++l) {
            MeshFace& lf = g.faces[size_t(corners[l].face)];
            for (size_t k = start; k < end; ++k) {
                if (k == l)
                    continue;
                const uint16_t km = masks[k - start];
                // Faces smooth together when their masks share a bit, so a mask of 0 stays flat.
                // The mask then takes over the neighbour's bits: 0001 meeting 0011 becomes 0011
                // and accepts a 0010 later in the run, but not one already passed. Corners handled
                // afterwards see the widened mask, so the order of the run affects the result.
                if (masks[l - start] & km) {
                    masks[l - start] |= km;
                    lf.normals[corners[l].corner].AddInPlace(g.faces[size_t(corners[k].face)].normal);
                }
            }
        }
        start = end;
    }

    for (MeshFace& face : g.faces) {
        for (Vec3& n : face.normals) {
            // Opposite normals can cancel out, and a sum of almost no length has no direction to
            // keep.
            if (n.Length() < 1.1920929e-7f)
                n = face.normal;
            else
                n.Normalise();
        }
        const Vec3 pa = positionOf(face.v[0]), pb = positionOf(face.v[1]), pc = positionOf(face.v[2]);
        // Edges of the face in texture space, from set 1.
        const float sb = face.uv[1][2] - face.uv[0][2], tb = face.uv[1][3] - face.uv[0][3];
        const float sc = face.uv[2][2] - face.uv[0][2], tc = face.uv[2][3] - face.uv[0][3];
        const float det = sb * tc - sc * tb;
        // Texture coordinates spanning no area give no tangent direction: leave the sums alone.
        if (std::fabs(det) < 1e-12f || !std::isfinite(det))
            continue;
        const float r = 1.0f / det;
        // Solves for the directions in which the first and the second coordinate grow. With
        // texture edges (1, 0) and (0, 1) the determinant is 1 and the results are simply the
        // edges pb - pa and pc - pa.
        const Vec3 t = ((pb - pa) * tc - (pc - pa) * tb) * r;
        const Vec3 w = ((pc - pa) * sb - (pb - pa) * sc) * r;
        for (int c = 0; c < 3; ++c)
            if (face.v[c] >= 0 && face.v[c] < g.VertexCount()) {
                // Added up over all faces that use the vertex and left unnormalised.
                g.vertices[size_t(face.v[c])].tangentSum.AddInPlace(t);
                g.vertices[size_t(face.v[c])].bitangentSum.AddInPlace(w);
            }
    }
}

void ComputeMeshBounds(Mesh& mesh)
{
    Vec3 lo(1e6f, 1e6f, 1e6f), hi(-1e6f, -1e6f, -1e6f);
    // Without vertices the box stays inside out, its minimum above its maximum, and centre and
    // radius keep their former values.
    if (!mesh.geometry || mesh.geometry->vertices.empty()) {
        mesh.box = BoundingBox(lo, hi);
        return;
    }
    for (const MeshVertex& v : mesh.geometry->vertices) {
        lo.Set(std::min(lo.x, v.position.x), std::min(lo.y, v.position.y), std::min(lo.z, v.position.z));
        hi.Set(std::max(hi.x, v.position.x), std::max(hi.y, v.position.y), std::max(hi.z, v.position.z));
    }
    float* l[3] = {&lo.x, &lo.y, &lo.z};
    float* h[3] = {&hi.x, &hi.y, &hi.z};
    // A flat mesh gets a little thickness: a floor at y = 0 spans -0.001 to 0.001. Both sides move
    // equally, so the centre stays put.
    for (int a = 0; a < 3; ++a)
        if (*l[a] == *h[a]) {
            *l[a] -= 0.001f;
            *h[a] += 0.001f;
        }
    mesh.box = BoundingBox(lo, hi);
    mesh.centre = (lo + hi) * 0.5f;
    float r = 0.0f;
    // The farthest vertex from the box's centre, which can be less than half the box's diagonal.
    for (const MeshVertex& v : mesh.geometry->vertices)
        r = std::max(r, (v.position - mesh.centre).Length());
    mesh.radius = r;
}

// ---- Batches ---------------------------------------------------------------------------------

namespace {

// The faces that will make up one batch. The bone set stays empty unless SplitByBonePalette fills
// it.
struct BatchGroup
{
    int material = 0;
    std::vector<int> faces;
    BoneSet bones;
};

// Kept between builds; builds run on one thread at a time.
struct BuildScratch
{
    VertexStore store;
    // raw holds the store's vertex number for each corner, map turns such a number into its final
    // one, and renumbered is raw after that step.
    std::vector<uint16_t> map, raw, renumbered, ordered;
    std::vector<BatchGroup> groups;
};
// Kept so that later builds reuse its memory, until FreeMeshBuildBuffers drops it.
std::unique_ptr<BuildScratch> g_scratch;

Vec3 FaceCornerPosition(const MeshGeometry& g, const MeshFace& face, int c)
{
    const int v = face.v[c];
    return v >= 0 && v < g.VertexCount() ? g.vertices[size_t(v)].position : Vec3();
}

void SplitByDirection(const Mesh& mesh, std::vector<BatchGroup>& groups)
{
    // Splits the groups of material 0 into up to six by the side of the mesh their faces lie on.
    // It measures from mesh.centre, so the bounds have to be computed first.
    const MeshGeometry& g = *mesh.geometry;
    std::vector<BatchGroup> out;
    for (BatchGroup& group : groups) {
        if (group.material != 0) {
            out.push_back(std::move(group));
            continue;
        }
        std::vector<int> buckets[6];
        for (int f : group.faces) {
            const MeshFace& face = g.faces[size_t(f)];
            Vec3 lo = FaceCornerPosition(g, face, 0), hi = lo;
            for (int c = 1; c < 3; ++c) {
                const Vec3 p = FaceCornerPosition(g, face, c);
                lo.Set(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
                hi.Set(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
            }
            const Vec3 o = (lo + hi) * 0.5f - mesh.centre;
            const float ax = std::fabs(o.x), ay = std::fabs(o.y), az = std::fabs(o.z);
            int bucket;
            // The largest offset decides: (3, -5, 1) goes to bucket 3, the negative y side. When
            // the two largest are equal, neither strict test holds and the face falls to the z
            // pair.
            if (ax > ay && ax > az)
                bucket = o.x > 0 ? 0 : 1;
            else if (ay > az && ay > ax)
                bucket = o.y > 0 ? 2 : 3;
            else
                bucket = o.z > 0 ? 4 : 5;
            buckets[bucket].push_back(f);
        }
        for (auto& bucket : buckets)
            if (!bucket.empty()) {
                BatchGroup part;
                part.material = group.material;
                part.faces = std::move(bucket);
                out.push_back(std::move(part));
            }
    }
    groups = std::move(out);
}

void SplitByBonePalette(const Mesh& mesh, std::vector<BatchGroup>& groups, int paletteSize)
{
    const MeshGeometry& g = *mesh.geometry;
    std::vector<BatchGroup> out;
    for (BatchGroup& group : groups) {
        // First fit: a face goes into the first palette with room for its bones, and a new one is
        // opened when none has.
        std::vector<BatchGroup> palettes;
        for (int f : group.faces) {
            const MeshFace& face = g.faces[size_t(f)];
            // Three corners with four bones each, so 12 entries cannot overflow. Bones with zero
            // weight are not counted.
            uint8_t ids[12];
            int n = 0;
            for (int c = 0; c < 3; ++c) {
                const int v = face.v[c];
                if (v < 0 || v >= g.VertexCount())
                    continue;
                const MeshVertex& vertex = g.vertices[size_t(v)];
                for (int k = 0; k < 4; ++k)
                    if (vertex.weights[k] && std::find(ids, ids + n, vertex.bones[k]) == ids + n)
                        ids[n++] = vertex.bones[k];
            }
            bool placed = false;
            for (BatchGroup& palette : palettes) {
                int fresh = 0;
                for (int i = 0; i < n; ++i)
                    fresh += std::find(palette.bones.ids, palette.bones.ids + palette.bones.count, ids[i]) ==
                             palette.bones.ids + palette.bones.count;
                // With a limit of 4, a palette of bones 1, 2, 3 has no room for a face on 3, 4, 5:
                // two are new and 3 + 2 is over 4.
                if (palette.bones.count + fresh > paletteSize)
                    continue;
                for (int i = 0; i < n; ++i)
                    if (std::find(palette.bones.ids, palette.bones.ids + palette.bones.count, ids[i]) ==
                        palette.bones.ids + palette.bones.count)
                        palette.bones.ids[palette.bones.count++] = ids[i];
                palette.faces.push_back(f);
                placed = true;
                break;
            }
            if (!placed) {
                BatchGroup palette;
                palette.material = group.material;
                // The second limit keeps a face with more bones than the palette holds from
                // writing past it; the surplus ones are left out.
                for (int i = 0; i < n && i < paletteSize; ++i)
                    palette.bones.ids[palette.bones.count++] = ids[i];
                palette.faces.push_back(f);
                palettes.push_back(std::move(palette));
            }
        }
        for (BatchGroup& palette : palettes)
            out.push_back(std::move(palette));
    }
    groups = std::move(out);
}

void BuildBatch(Mesh& mesh, int k, const BatchGroup& group, int& cursor)
{
    // Packs one group: its corners become shared vertices, these are numbered by first use, and
    // the indices are ordered for drawing. The cursor runs on from batch to batch, so each group
    // fills its own stretch of the triangle array.
    BuildScratch& s = *g_scratch;
    const MeshGeometry& g = *mesh.geometry;
    MeshDrawData& draw = *mesh.drawData;
    MeshBatch& batch = *draw.batches[size_t(k)];
    const BoneSet* bones = nullptr;
    if (group.bones.count) {
        // Held through a pointer, so the address kept in the batch stays valid when the vector
        // grows.
        draw.boneSets.push_back(std::make_unique<BoneSet>(group.bones));
        batch.bones = draw.boneSets.back().get();
        bones = batch.bones;
    }
    s.store.Reset(batch.vertexFormat);
    s.raw.clear();
    const int first = cursor;
    for (int f : group.faces) {
        const MeshFace& face = g.faces[size_t(f)];
        MeshTriangle& t = draw.triangles[size_t(cursor++)];
        for (int c = 0; c < 3; ++c) {
            VertexCorner corner;
            const int v = face.v[c];
            if (v >= 0 && v < g.VertexCount()) {
                const MeshVertex& vertex = g.vertices[size_t(v)];
                corner.position = vertex.position;
                corner.tangentSum = vertex.tangentSum;
                corner.bitangentSum = vertex.bitangentSum;
                std::memcpy(corner.bones, vertex.bones, 4);
                std::memcpy(corner.weights, vertex.weights, 4);
            }
            corner.normal = face.normals[c];
            corner.colour = face.colour[c];
            for (int set = 0; set < 2; ++set)
                for (int a = 0; a < 2; ++a)
                    corner.uv[set][a] = face.uv[c][set * 2 + a];
            // A corner the store refuses uses vertex 0, which keeps the index in range.
            const int index = std::max(FindOrAddVertex(corner, s.store, bones), 0);
            // Fits because a group has at most 21800 faces: 65400 corners, the highest number
            // being 65399. That also keeps 0xFFFF free as the mark for a number not yet given.
            s.raw.push_back(uint16_t(index));
            t.v[c] = index;
        }
        t.smoothing = face.smoothing;
        t.normal = face.normal;
        t.d = face.d;
        t.batch = uint16_t(k);
    }
    const int faces = int(group.faces.size());
    batch.indexCount = faces * 3;
    // Vertices numbered in order of first use.
    s.map.assign(size_t(s.store.Count()), 0xFFFF);
    s.renumbered.resize(s.raw.size());
    int used = 0;
    // For example, 4, 2, 4, 7 becomes 0, 1, 0, 2.
    for (size_t i = 0; i < s.raw.size(); ++i) {
        uint16_t& m = s.map[s.raw[i]];
        if (m == 0xFFFF)
            m = uint16_t(used++);
        s.renumbered[i] = m;
    }
    batch.indices.resize(s.renumbered.size());
    // Reorders the index list alone; the triangle records keep the group's face order but use the
    // same vertex numbers.
    OptimizeTriangleOrder(s.renumbered.data(), faces, used, batch.indices.data());
    batch.vertexCount = used;
    const uint32_t stride = s.store.Stride();
    batch.vertices.assign(size_t(used) * stride, 0);
    for (int v = 0; v < s.store.Count(); ++v)
        if (s.map[size_t(v)] != 0xFFFF)
            std::memcpy(batch.vertices.data() + size_t(s.map[size_t(v)]) * stride,
                        s.store.Bytes() + size_t(v) * stride, stride);
    // Until here this batch's triangles held the store's numbers; they must match the vertices as
    // copied above.
    for (int t = first; t < cursor; ++t)
        for (int& v : draw.triangles[size_t(t)].v)
            v = s.map[size_t(v)];
}

} // namespace

void BuildDrawData(Mesh& mesh)
{
    // Frees the old data even when there are no faces, which leaves an empty record.
    mesh.AllocBatches();
    if (!mesh.geometry || mesh.geometry->faces.empty())
        return;
    if (!g_scratch)
        g_scratch = std::make_unique<BuildScratch>();
    const MeshGeometry& g = *mesh.geometry;
    std::vector<int> order(g.faces.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    // Sorts face numbers and not the faces, so the geometry keeps its order; being stable, it also
    // keeps that order within a material.
    std::stable_sort(order.begin(), order.end(), [&g](int a, int b) {
        return g.faces[size_t(a)].material < g.faces[size_t(b)].material;
    });
    std::vector<BatchGroup>& groups = g_scratch->groups;
    groups.clear();
    for (int f : order) {
        const int material = g.faces[size_t(f)].material;
        // A full group is followed by another of the same material: 50000 faces give 21800, 21800
        // and 6400.
        if (groups.empty() || groups.back().material != material ||
            int(groups.back().faces.size()) >= kMaxBatchFaces) {
            groups.emplace_back();
            groups.back().material = material;
        }
        groups.back().faces.push_back(f);
    }
    // Material 0 follows the rules of material 1, so that one's alpha mode decides whether the
    // groups of material 0 are split.
    const Material* fallback = MeshMaterialForRules(1);
    if (fallback && fallback->alphaMode == 2)
        SplitByDirection(mesh, groups);
    int platform, paletteSize;
    BuildPlatform(platform, paletteSize);
    // Comes after the split by direction, whose new groups carry no bone sets. On platform 1 the
    // groups stay whole and get no palette.
    if (mesh.skeleton && platform != 1)
        SplitByBonePalette(mesh, groups, paletteSize);

    MeshDrawData& draw = *mesh.drawData;
    int cursor = 0;
    for (size_t k = 0; k < groups.size(); ++k) {
        auto batch = std::make_unique<MeshBatch>();
        batch->material = groups[k].material;
        // Skinned vertices only for meshes given a skeleton before the build (the asset tool's).
        batch->vertexFormat = mesh.skeleton ? kVertexFormatSkinned : kVertexFormatMesh;
        Vec3 lo(1e7f, 1e7f, 1e7f), hi(-1e7f, -1e7f, -1e7f);
        for (int f : groups[k].faces)
            for (int c = 0; c < 3; ++c) {
                const Vec3 p = FaceCornerPosition(g, g.faces[size_t(f)], c);
                lo.Set(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
                hi.Set(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
            }
        batch->centre = lo + (hi - lo) * 0.5f;
        // Half the diagonal of the batch's box, unlike the mesh's radius, which is measured to its
        // vertices.
        batch->radius = ((hi - lo) * 0.5f).Length();
        // Added before BuildBatch, which looks the batch up by its number.
        draw.batches.push_back(std::move(batch));
        BuildBatch(mesh, int(k), groups[k], cursor);
    }
}

void BuildMesh(Mesh& mesh)
{
    mesh.vertexFormat = kVertexFormatMesh;
    // Without faces, the normals and bounds stay as they were, and BuildDrawData still replaces
    // the draw data.
    if (mesh.geometry && !mesh.geometry->faces.empty()) {
        ComputeFaceNormals(mesh);
        ComputeCornerNormals(mesh);
        ComputeMeshBounds(mesh);
    }
    BuildDrawData(mesh);
}

void FreeMeshBuildBuffers()
{
    g_scratch.reset();
}

int GetPickableMaterial(const Mesh& mesh, int triangle)
{
    const int material = mesh.Batch(mesh.drawData->triangles[size_t(triangle)].batch)->material;
    // 0 means there is nothing to pick, so a triangle with material 0 cannot be picked.
    if (material < 1 || !g_materials.at)
        return 0;
    const int size = g_materials.tableSize ? g_materials.tableSize() : 0;
    // An empty place within the table is refused, but a number beyond it passes: it is judged by
    // the rules of material 1 and returned unchanged.
    if (material <= size && !g_materials.at(material))
        return 0;
    return MeshMaterialPickable(material) ? material : 0;
}
