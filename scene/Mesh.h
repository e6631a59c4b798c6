// Meshes: the engine's triangle-mesh resource and its 1-based table. A mesh comes from a mesh
// file (ready-made batches, MeshFile.cpp) or from a generator (an editable geometry built here
// into batches: face and corner normals with smoothing groups, tangents, bounds, batches by
// material with de-duplicated vertices and cache-ordered 16-bit index lists).
//
// Loading, building and generating do no GPU work: each batch keeps its vertex and index lists
// in memory and the render device makes the GPU buffers from them at the batch's first draw, on
// the main thread. Loaded meshes are read-only afterwards, so the planner may gather from them
// (through the scene's collision snapshot, never through the table); purges run only while no
// planner does.
#pragma once

#include "core/Colour.h"
#include "core/MathTypes.h"
#include "render/MeshBatch.h"
#include "scene/BoxTree.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ByteBuffer;
class Camera;
class RenderDevice;
class Engine;
class SceneNode;
class TriangleList;
struct Material;
struct Skeleton;

// ---- Records ---------------------------------------------------------------------------------

struct MeshVertex
{
    uint8_t bones[4] = {};
    uint8_t weights[4] = {}; // 0..255
    Vec3 position;
    Vec3 tangentSum;
    Vec3 bitangentSum;
};

// One triangle of an editable geometry with its per-corner attributes.
struct MeshFace
{
    int32_t v[3] = {};
    float uv[3][4] = {}; // per corner: u, v of set 0, then u, v of set 1
    ArgbColour colour[3] = {};
    int32_t material = 0;   // 0 = the default material
    uint16_t smoothing = 0; // faces share smoothed normals where their masks share a bit
    Vec3 normals[3];
    Vec3 normal;
    float d = 0.0f; // normal . corner 0
};

struct MeshGeometry
{
    std::vector<MeshVertex> vertices;
    std::vector<MeshFace> faces;
    int VertexCount() const { return int(vertices.size()); }
    int FaceCount() const { return int(faces.size()); }
};

// One per triangle of the mesh, for picking and gathering; indices are into its batch.
struct MeshTriangle
{
    Vec3 normal;
    float d = 0.0f;
    int32_t v[3] = {};
    uint16_t batch = 0;
    uint16_t smoothing = 0;
};

struct MeshDrawData
{
    std::vector<std::unique_ptr<MeshBatch>> batches;
    std::vector<MeshTriangle> triangles;
    std::vector<std::unique_ptr<BoneSet>> boneSets; // the batches' bone lists
    uint32_t flags = 0;
    int BatchCount() const { return int(batches.size()); }
    int TriangleCount() const { return int(triangles.size()); }
};

// Links: below 0 leaf (-link - 1), above 0 internal node (link - 1), 0 none; node 0 the root.
struct AabbNode
{
    Vec3 min, max;
    int16_t links[2] = {};
};
struct AabbLeaf
{
    Vec3 min, max;
    int32_t first = 0;
    int32_t count = 0;
};
struct AabbTree
{
    std::vector<AabbNode> nodes;
    std::vector<AabbLeaf> leaves;
    std::vector<int32_t> indices; // triangle numbers
};

inline constexpr uint16_t kOctreeNone = 0xFFFF;
struct OctreeCell
{
    Vec3 min, max;
    uint16_t firstBatch = 0;
    uint16_t batchCount = 0;
};
struct OctreeNode
{
    Vec3 centre;
    float halfSize = 0.0f;
    uint16_t cell = kOctreeNone;
    uint16_t children[8] = {kOctreeNone, kOctreeNone, kOctreeNone, kOctreeNone,
                            kOctreeNone, kOctreeNone, kOctreeNone, kOctreeNone};
};
struct MeshOctree
{
    std::vector<OctreeCell> cells;
    std::vector<OctreeNode> nodes;
};

class Mesh
{
public:
    Mesh() = default;
    virtual ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    void GetPosition(int vertex, int batch, Vec3& out) const;
    void GetNormal(int vertex, int batch, Vec3& out) const;
    void GetTangent(int vertex, int batch, Vec3& tangent, Vec3& bitangent) const;
    void GetTriangle(int triangle, Vec3 out[3]) const;
    void GetTriangleNormals(int triangle, Vec3 out[3]) const;
    // Debug lines: each vertex's normal (cyan), tangent (green) and bitangent (blue).
    void DrawNormals(RenderDevice& device) const;
    void DrawTangents(RenderDevice& device) const;
    // Value 1 sets bit 0x2 of the draw data's flags, any other non-zero value bit 0x1.
    MeshDrawData* SetBuildFlags(int value);
    // Frees the batches, then a fresh draw data with one triangle per geometry face.
    void AllocBatches();
    void FreeBatches();
    int BatchCount() const { return drawData ? drawData->BatchCount() : 0; }
    int TriangleCount() const { return drawData ? drawData->TriangleCount() : 0; }
    MeshBatch* Batch(int i) const { return drawData->batches[size_t(i)].get(); }

    std::string name;
    std::unique_ptr<MeshGeometry> geometry;
    std::unique_ptr<MeshDrawData> drawData;
    float radius = 0.0f;
    BoundingBox box;
    Vec3 centre;
    int32_t group = 0;
    int32_t tableIndex = 0;
    int32_t vertexFormat = 4;
    int32_t normalsBuilt = 0;
    Skeleton* skeleton = nullptr; // owned
    std::unique_ptr<AabbTree> tree;
    std::unique_ptr<MeshOctree> octree;
    uint8_t fileVersion = 0;
};

// ---- Materials as the meshes see them ----------------------------------------------------------

// The material table, reached through hooks so that meshes build and load without it (tests
// install a recording loader). Unset hooks: no material resolves, every id reads as absent.
struct MeshMaterialHooks
{
    int (*load)(const char* name) = nullptr; // id, 0 when not found
    Material* (*at)(int id) = nullptr;       // null for an empty slot or a bad id
    int (*tableSize)() = nullptr;            // slots of the table
    // A new material in the table (the built-ins' own); 0 when it cannot be made.
    int (*make)(const char* name, int node, int lightingModel, int alphaMode, int blendMode) = nullptr;
    float (*halfTexel)(const Material* material) = nullptr;
    int (*loadCubeMap)(const char* name) = nullptr;
};
void SetMeshMaterialHooks(const MeshMaterialHooks& hooks);
const MeshMaterialHooks& GetMeshMaterialHooks();
// The material of an id for the pick and gather rules: an id past the table counts as id 1
// ("Default"); null for an empty slot.
const Material* MeshMaterialForRules(int id);
// Whether picks and gathering see a material of that id (flag 0x01 hides it unless the
// configuration's pickFlaggedMaterials is set).
bool MeshMaterialPickable(int id);

// ---- The table -------------------------------------------------------------------------------

// Allocates the table (0 slots: 1024) and clears the built-in meshes' caches; an existing table
// is emptied first.
void InitMeshTable(int slots = 0);
// Destroys every mesh and the table.
void ShutdownMeshTable();
int MeshTableSlots();
// The mesh of a 1-based index (1 .. slots - 1), null otherwise or when the slot is empty.
Mesh* GetMesh(int index);
// A new mesh in the first free slot among 0 .. slots - 2, in the current resource group, with
// a zeroed geometry when either count is non-zero. Null when the table is full or absent.
Mesh* CreateMesh(std::string_view name, int vertexCount, int faceCount);
// Empties the mesh's slot and deletes it.
void DestroyMesh(Mesh* mesh);
int CountMeshes();
// The first mesh of the group named `name` (ignoring case), else the first named by its
// file-name part; 0 when neither.
int FindMesh(std::string_view name, int group);
// FindMesh in the current group, else reads "<name>.MDL". 0 when the file is missing or refused
// (its slot is then released).
int LoadMesh(std::string_view name);
// Destroys every mesh of the group (a negative group: all) and clears cached built-ins gone.
void PurgeMeshes(int group);
// Debug lines through the mesh origin along each axis (orange) and through each batch centre
// (red).
void DrawMeshBounds(const Mesh& mesh, RenderDevice& device);
// Frees the build scratch (kept between builds).
void FreeMeshBuildBuffers();

// Octree cells reached while culling meshes for the view; the engine frame clears it.
int& MeshOctreeCellCounter();

// ---- Building from a geometry ---------------------------------------------------------------

void CreateMeshGeometry(Mesh& mesh, int vertexCount, int faceCount);
// Format 4; face normals, corner normals and bounds when there are faces; then the batches.
void BuildMesh(Mesh& mesh);
void ComputeFaceNormals(Mesh& mesh);
void ComputeCornerNormals(Mesh& mesh);
void ComputeMeshBounds(Mesh& mesh);
// The texture-coordinate wrap of one face: each set shifted so its smallest u and v lie in
// [0, 1], then u halved while any exceeds 16. Non-finite coordinates become 0.
void WrapFaceUvs(MeshFace& face);
void BuildDrawData(Mesh& mesh);
void SetWhiteCornerColours(Mesh& mesh);
void CopyUvSet0ToSet1(Mesh& mesh);
void WeldVertices(Mesh& mesh);
// 0, or 2 when memory runs out (the mesh then stays as it was).
int TessellateFaces(int steps, Mesh& mesh);
void RotateMeshVertices(Mesh& mesh, const Matrix4& matrix);
// The triangle's batch material when it is at least 1, present and pickable; else 0.
int GetPickableMaterial(const Mesh& mesh, int triangle);

// ---- Mesh files ---------------------------------------------------------------------------

// Fills a fresh mesh (no geometry, no batches) from the bytes of a mesh file; `path` is the
// requested name without ".MDL". False when the file is damaged: the mesh is then left empty.
bool ReadMdl(Mesh& mesh, const uint8_t* data, size_t size, std::string_view path);
// A version-15 file of the mesh (no header); null when a material name does not fit a byte.
std::unique_ptr<ByteBuffer> WriteMdl(const Mesh& mesh);
// The same in an older layout (6 .. 15), for the asset tool's reader-test files; null when the
// version cannot hold the mesh (skinned vertices below 11).
std::unique_ptr<ByteBuffer> WriteMdlVersion(const Mesh& mesh, int version);
void WriteVertexBlob(const Mesh& mesh, ByteBuffer& out, int batch);

// ---- Built-in and generated meshes -------------------------------------------------------

int CreateBoxMesh(const Vec3& min, const Vec3& max, std::string_view name, int steps);
// The "$$$NullCube", made on the first call in resource group 0.
Mesh* GetNullCubeMesh();
int CreateCollisionVolumeMesh();
// The collision-volume cube stretched over the box, then through the matrix, with the material.
void DrawBoxVolume(const BoundingBox& box, Camera& camera, const Matrix4& matrix, Material& material);
Mesh* GetCollisionVolumeMesh();
int CollisionVolumeMaterial();
int CreateGridMesh(std::string_view name, float width, float height, int plane, int cells);
int CreateSkyBoxMesh(std::string_view name);
int CreateSphereMarkerMesh();
int CreateLatheMesh(std::string_view name, const Vec2 profile[5]);

// ---- Spatial queries --------------------------------------------------------------------------

// A pick segment: origin, direction (end = origin + direction), unit direction, midpoint and
// half length.
struct RaySegment
{
    Vec3 origin;
    Vec3 direction;
    Vec3 unit;
    Vec3 midpoint;
    float halfLength = 0.0f;
    static RaySegment FromPoints(const Vec3& start, const Vec3& end);
};

struct MeshHit
{
    Matrix4 matrix;
    Vec3 point; // in the node's space
    SceneNode* node = nullptr;
    int32_t material = 0;
    int32_t triangle = -1;
    int32_t backFace = 0;
};

// A gathering query: the box in the query frame, and the list the caller owns.
struct GatherQuery
{
    BoundingBox box;
    TriangleList* list = nullptr;
};

BoundingBox TransformBoundingBox(const BoundingBox& box, const Matrix4& matrix);
bool BoxesOverlap(const BoundingBox& a, const BoundingBox& b);
bool TriangleOutsideBox(const Vec3 corners[3], const BoundingBox& box);
bool TriangleBoxOverlap(const Vec3 corners[3], const Vec3& centre, const Vec3& half);
// 0 miss, 1 hit with the entry fraction in `t`, 2 origin inside (t = 0).
int SegmentBoxEntry(const Vec3& origin, const Vec3& direction, const BoundingBox& box, float& t);
bool SegmentOverlapsBox(const Vec3& midpoint, const Vec3& half, const BoundingBox& box);
bool SegmentMayHitSphere(const Vec3& centre, const RaySegment& segment, float radius);

// Adds the mesh's triangles that meet the query box to the query's list. `toQuery` takes mesh
// space to the query frame; `world` is the node's world matrix for the list; the node's material
// stands in for batch material 0.
void GatherMeshTriangles(const Mesh& mesh, SceneNode* node, int nodeMaterial, const Matrix4& toQuery,
                         const Matrix4& world, const GatherQuery& query);
// A box tree over a mesh's triangles in mesh space, for repeated box queries on a mesh without
// a tree of its own; triangles with a corner that is not a finite number stay out of the tree
// and are tested by every query.
struct MeshTriangleIndex
{
    BoxTree tree;
    std::vector<int32_t> unbounded;
};
void BuildMeshTriangleIndex(const Mesh& mesh, MeshTriangleIndex& out);
// Receives the world corners of a triangle a box query found; true ends the query.
using MeshTriangleTest = bool (*)(const void* user, const Vec3 corners[3]);
// Whether GatherMeshTriangles with the same arguments would list a triangle that `test`
// accepts; stops at the first. `index` (built for this mesh, or null) stands in for the linear
// walk of a mesh without a tree and passes over only triangles that walk would leave out.
bool AnyMeshTriangleInBox(const Mesh& mesh, int nodeMaterial, const Matrix4& toQuery, const Matrix4& world,
                          const BoundingBox& queryBox, const MeshTriangleIndex* index, MeshTriangleTest test,
                          const void* user);
// 1 when a hit nearer than `best` was found (best and hit updated), else 0.
int PickMesh(const Mesh& mesh, const RaySegment& segment, float& best, MeshHit& hit, SceneNode* node,
             int nodeMaterial, const Matrix4& world, int backFaces);
int PickBoxNode(MeshHit& hit, const BoundingBox& box, const RaySegment& segment, float& best, SceneNode* node,
                const Matrix4& world);
