// Meshes made in code: boxes (the null cube, the collision volume, placeholders), grids, the sky
// box, the spline knot sphere and surfaces of revolution. The built-ins live in resource group 0
// so that no purge of a level's group leaves their caches pointing at deleted meshes.
#include "core/Engine.h"
#include "render/Material.h"
#include "render/RenderDevice.h"
#include "scene/Camera.h"
#include "scene/Mesh.h"
#include "scene/ParticleStore.h"
#include "scene/SceneNode.h"
#include "scene/Spline.h"

#include <cmath>
#include <numbers>

namespace {

// Builds meshes vertex by vertex and face by face, passes them to BuildMesh and returns table
// indices, with 0 for failure. The engine's own shapes are cached in the pointers below: the null
// cube, knot sphere and arrows are made on first request, the collision volume only when
// CreateCollisionVolumeMesh runs. Their creation sits inside BuiltInGroup, which puts the caller's
// resource group back afterwards. ClearBuiltInMeshCaches has to hear of a mesh that goes away, or
// these pointers dangle. DrawBoxVolume and DrawSpline reuse the cached cube and sphere with a
// model matrix for each draw.
Mesh* g_nullCube = nullptr;
Mesh* g_collisionVolume = nullptr;
int g_collisionMaterial = 0;
// The path display's knot sphere and its materials: knot, first knot, last knot, line.
Mesh* g_knot = nullptr;
int g_splineMaterials[4] = {};
// The gizmo arrows per plane and the meshes they stand on.
SceneNode* g_arrows[3] = {};
Mesh* g_arrowMeshes[3] = {};

// Makes the built-ins in group 0 whatever group is current.
class BuiltInGroup
{
public:
    // SetResourceGroup hands back the group it replaces, and the destructor restores it on early
    // returns too.
    BuiltInGroup() : previous_(SetResourceGroup(0)) {}
    ~BuiltInGroup() { SetResourceGroup(previous_); }

private:
    int previous_;
};

// uv[k] belongs to the k-th of a, b, c, so reordering the corners means reordering the UV rows.
// Only the first UV set is written; the builders fill the second with CopyUvSet0ToSet1.
void SetFace(MeshFace& face, int a, int b, int c, const float uv[3][2], int material, uint16_t smoothing)
{
    face.v[0] = a;
    face.v[1] = b;
    face.v[2] = c;
    for (int k = 0; k < 3; ++k) {
        face.uv[k][0] = uv[k][0];
        face.uv[k][1] = uv[k][1];
    }
    face.material = material;
    face.smoothing = smoothing;
}

float Radians(float degrees)
{
    return degrees * float(std::numbers::pi) / 180.0f;
}

} // namespace

// Null empties each mesh cache; a pointer empties only the entries that refer to it. The pointer
// is compared here, not dereferenced.
void ClearBuiltInMeshCaches(const Mesh* gone)
{
    if (!gone || gone == g_nullCube)
        g_nullCube = nullptr;
    if (!gone || gone == g_collisionVolume)
        g_collisionVolume = nullptr;
    if (!gone || gone == g_knot) {
        // The material ids go with the sphere because InitSplineDebugResources makes them together
        // and tests only the sphere pointer.
        g_knot = nullptr;
        for (int& material : g_splineMaterials)
            material = 0;
    }
    // The arrow nodes are owned by this cache and deleted here, so callers of GetGizmoArrow must
    // ask again after a clear.
    for (int i = 0; i < 3; ++i)
        if (g_arrows[i] && (!gone || gone == g_arrowMeshes[i])) {
            delete g_arrows[i];
            g_arrows[i] = nullptr;
            g_arrowMeshes[i] = nullptr;
        }
}

// Eight shared corners and twelve triangles, two to a side. A mesh that comes without geometry is
// destroyed before 0 is returned, so a failure leaves nothing behind.
int CreateBoxMesh(const Vec3& lo, const Vec3& hi, std::string_view name, int steps)
{
    Mesh* mesh = CreateMesh(name, 8, 12);
    if (!mesh || !mesh->geometry)
        return mesh ? (DestroyMesh(mesh), 0) : 0;
    MeshGeometry& g = *mesh->geometry;
    const Vec3 corners[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                             {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    for (int i = 0; i < 8; ++i)
        g.vertices[size_t(i)].position = corners[i];
    // Wound so that the cross product of the edges from a face's first corner points out of the
    // box. For a unit box, face 0 gives (1,1,0) x (1,0,0) = (0,0,-1), outward on the low z side.
    static const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {5, 7, 4}, {5, 6, 7}, {4, 3, 0}, {4, 7, 3},
                                     {1, 6, 5}, {1, 2, 6}, {4, 1, 5}, {4, 0, 1}, {3, 6, 2}, {3, 7, 6}};
    // Even faces take the first table, odd ones the second, and each pair agrees along its shared
    // diagonal: on the low z side corner 0 gets (0,1) and corner 2 gets (1,0) in both.
    static const float first[3][2] = {{0, 1}, {1, 0}, {1, 1}};
    static const float second[3][2] = {{0, 1}, {0, 0}, {1, 0}};
    for (int f = 0; f < 12; ++f)
        SetFace(g.faces[size_t(f)], faces[f][0], faces[f][1], faces[f][2], f % 2 ? second : first, 0, 0);
    CopyUvSet0ToSet1(*mesh);
    if (steps > 0)
        TessellateFaces(steps, *mesh);
    // Colours and the second UV set follow tessellation so that they match the final face list,
    // and BuildMesh comes after the data are complete.
    SetWhiteCornerColours(*mesh);
    CopyUvSet0ToSet1(*mesh);
    BuildMesh(*mesh);
    return mesh->tableIndex;
}

Mesh* GetNullCubeMesh()
{
    if (!g_nullCube) {
        BuiltInGroup group;
        g_nullCube =
            GetMesh(CreateBoxMesh(Vec3(-0.5f, -0.5f, -0.5f), Vec3(0.5f, 0.5f, 0.5f), "$$$NullCube", 0));
    }
    return g_nullCube;
}

// Must run before DrawBoxVolume can show anything, since GetCollisionVolumeMesh only returns the
// pointer stored here and makes nothing itself.
int CreateCollisionVolumeMesh()
{
    BuiltInGroup group;
    const int index = CreateBoxMesh(Vec3(-0.5f, -0.5f, -0.5f), Vec3(0.5f, 0.5f, 0.5f), "$$$ColVol", 0);
    g_collisionVolume = GetMesh(index);
    const MeshMaterialHooks& hooks = GetMeshMaterialHooks();
    if (hooks.make) {
        g_collisionMaterial = hooks.make("$$$ColVol", 0, 0, 2, 3);
        if (Material* material = hooks.at ? hooks.at(g_collisionMaterial) : nullptr)
            material->colours[0] = ColourFromArgb(ArgbFromRgba(64, 255, 64, 128));
    }
    return index;
}

Mesh* GetCollisionVolumeMesh()
{
    return g_collisionVolume;
}

int CollisionVolumeMaterial()
{
    return g_collisionMaterial;
}

// Plane 0 lies in XY, 1 in XZ and other values in YZ, where width runs along Y and height along Z.
// Three cells a side need 4 * 4 = 16 vertices and 2 * 9 = 18 triangles.
int CreateGridMesh(std::string_view name, float width, float height, int plane, int cells)
{
    // A count of zero or less becomes 1, which keeps the cell size from dividing by zero.
    const int n = std::max(cells, 1);
    Mesh* mesh = CreateMesh(name, (n + 1) * (n + 1), 2 * n * n);
    if (!mesh || !mesh->geometry)
        return mesh ? (DestroyMesh(mesh), 0) : 0;
    MeshGeometry& g = *mesh->geometry;
    const float w = width / float(n), h = height / float(n);
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j) {
            // Centres the grid on the origin: with width 4 and n = 2, a takes -2, 0 and 2.
            const float a = float(j) * w - width / 2, b = height / 2 - float(i) * h;
            Vec3& p = g.vertices[size_t(i * (n + 1) + j)].position;
            p = plane == 0 ? Vec3(a, b, 0) : plane == 1 ? Vec3(a, 0, b) : Vec3(0, a, b);
        }
    static const float first[3][2] = {{0, 0}, {1, 1}, {0, 1}};
    static const float second[3][2] = {{0, 0}, {1, 0}, {1, 1}};
    size_t f = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // The cell's corners are s, s + 1 and, one row on, s + n + 1 and s + n + 2; with n = 2
            // the first cell uses 0, 1, 3 and 4. UVs run from 0 to 1 in each cell, so a texture
            // repeats per cell.
            const int s = i * (n + 1) + j;
            SetFace(g.faces[f++], s, s + n + 2, s + n + 1, first, 0, 0);
            SetFace(g.faces[f++], s, s + 1, s + n + 2, second, 0, 0);
        }
    SetWhiteCornerColours(*mesh);
    CopyUvSet0ToSet1(*mesh);
    BuildMesh(*mesh);
    return mesh->tableIndex;
}

// Made in whatever resource group is current, unlike the cached shapes. Without a make hook the
// faces carry material 0.
int CreateSkyBoxMesh(std::string_view name)
{
    Mesh* mesh = CreateMesh(name, 8, 12);
    if (!mesh || !mesh->geometry)
        return mesh ? (DestroyMesh(mesh), 0) : 0;
    const MeshMaterialHooks& hooks = GetMeshMaterialHooks();
    const std::string text(name);
    const int materialId = hooks.make ? hooks.make(text.c_str(), 1, 0, 0, 0) : 0;
    Material* material = materialId && hooks.at ? hooks.at(materialId) : nullptr;
    // An inset for the UVs, which keeps filtering off the texture borders where sides meet. At 0
    // the UVs span the full 0 to 1.
    float k = 0.0f;
    if (material) {
        material->flags = MaterialNoDepthWrite;
        if (hooks.loadCubeMap)
            material->textures[0] = hooks.loadCubeMap(text.c_str());
        if (hooks.halfTexel)
            k = hooks.halfTexel(material);
    }
    MeshGeometry& g = *mesh->geometry;
    const Vec3 corners[8] = {{-10, -10, 10},  {-10, 10, 10},  {10, 10, 10},  {10, -10, 10},
                             {-10, -10, -10}, {-10, 10, -10}, {10, 10, -10}, {10, -10, -10}};
    for (int i = 0; i < 8; ++i)
        g.vertices[size_t(i)].position = corners[i];
    // Wound with the cross products pointing inward, the reverse of CreateBoxMesh, because the sky
    // is seen from inside.
    static const int faces[12][3] = {{0, 1, 3}, {1, 2, 3}, {3, 2, 7}, {2, 6, 7}, {7, 6, 4}, {6, 5, 4},
                                     {4, 5, 0}, {5, 1, 0}, {1, 5, 2}, {5, 6, 2}, {4, 0, 7}, {0, 3, 7}};
    const float first[3][2] = {{k, 1 - k}, {k, k}, {1 - k, 1 - k}};
    const float second[3][2] = {{k, k}, {1 - k, k}, {1 - k, 1 - k}};
    for (int f = 0; f < 12; ++f)
        SetFace(g.faces[size_t(f)], faces[f][0], faces[f][1], faces[f][2], f % 2 ? second : first, materialId,
                1);
    SetWhiteCornerColours(*mesh);
    CopyUvSet0ToSet1(*mesh);
    BuildMesh(*mesh);
    return mesh->tableIndex;
}

// Sixteen meridians of 15 vertices plus two poles make 242 vertices. The bands take 16 * 14 * 2 =
// 448 triangles and the caps 32, together 480.
int CreateSphereMarkerMesh()
{
    Mesh* mesh = CreateMesh("$$$Knot", 242, 480);
    if (!mesh || !mesh->geometry)
        return mesh ? (DestroyMesh(mesh), 0) : 0;
    MeshGeometry& g = *mesh->geometry;
    for (int m = 0; m < 16; ++m)
        for (int r = 0; r < 15; ++r) {
            // theta runs from 11.25 to 168.75 degrees down from +Y and leaves out the poles, which
            // are single vertices added below; r = 7 is the equator.
            const float theta = Radians(11.25f * float(r + 1)), phi = Radians(22.5f * float(m));
            g.vertices[size_t(m * 15 + r)].position =
                Vec3(-0.05f * std::sin(theta) * std::cos(phi), 0.05f * std::cos(theta),
                     0.05f * std::sin(theta) * std::sin(phi));
        }
    g.vertices[240].position = Vec3(0, 0.05f, 0);
    g.vertices[241].position = Vec3(0, -0.05f, 0);
    static const float zero[3][2] = {};
    size_t f = 0;
    for (int m = 0; m < 16; ++m) {
        const int next = (m + 1) % 16;
        for (int r = 0; r < 14; ++r) {
            SetFace(g.faces[f++], 15 * m + r, 15 * m + r + 1, 15 * next + r + 1, zero, 0, 1);
            SetFace(g.faces[f++], 15 * m + r, 15 * next + r + 1, 15 * next + r, zero, 0, 1);
        }
    }
    for (int m = 0; m < 16; ++m)
        SetFace(g.faces[f++], 240, 15 * m, 15 * ((m + 1) % 16), zero, 0, 1);
    // The ring vertices are named in the opposite order from the top cap, so that these triangles
    // face outward as well.
    for (int m = 0; m < 16; ++m)
        SetFace(g.faces[f++], 241, 15 * ((m + 1) % 16) + 14, 15 * m + 14, zero, 0, 1);
    CopyUvSet0ToSet1(*mesh);
    SetWhiteCornerColours(*mesh);
    BuildMesh(*mesh);
    return mesh->tableIndex;
}

// Turns a five-point profile about the Y axis in 32 steps; x is the distance from the axis, y the
// height, and vertex 5 * a + i is point i at step a. A point on the axis becomes 32 coincident
// vertices.
int CreateLatheMesh(std::string_view name, const Vec2 profile[5])
{
    Mesh* mesh = CreateMesh(name, 160, 256);
    if (!mesh || !mesh->geometry)
        return mesh ? (DestroyMesh(mesh), 0) : 0;
    MeshGeometry& g = *mesh->geometry;
    for (int a = 0; a < 32; ++a) {
        const Matrix4 turn = RotationYMatrix(11.25f * float(a));
        for (int i = 0; i < 5; ++i)
            g.vertices[size_t(5 * a + i)].position =
                TransformDirection(turn, Vec3(profile[i].x, profile[i].y, 0));
    }
    size_t f = 0;
    for (int a = 0; a < 32; ++a) {
        const float gu = float(31 - a) / 32.0f;
        for (int i = 0; i < 4; ++i) {
            const int n = 5 * a + i;
            // Ratio of this point's radius to the next one's, used to scale the u span at point i.
            // At the arrow's tip 0 / 0.07 gives 0 and the strip closes to one u. A next radius of
            // zero takes 1 to avoid the division.
            const float e = profile[i + 1].x != 0.0f ? profile[i].x / profile[i + 1].x : 1.0f;
            const float v0 = 0.2f * float(i), v1 = 0.2f * float(i + 1);
            const float first[3][2] = {{gu + e / 64, v0}, {gu + 1.0f / 64, v1}, {gu, v1}};
            const float second[3][2] = {{gu + e / 64, v0}, {gu, v1}, {gu, v0}};
            // The modulo joins the last step to the first: for a = 31 and i = 3, n is 158 and n +
            // 6 wraps to 4.
            SetFace(g.faces[f++], n % 160, (n + 1) % 160, (n + 6) % 160, first, 0, 1);
            SetFace(g.faces[f++], n % 160, (n + 6) % 160, (n + 5) % 160, second, 0, 1);
        }
    }
    SetWhiteCornerColours(*mesh);
    CopyUvSet0ToSet1(*mesh);
    BuildMesh(*mesh);
    return mesh->tableIndex;
}

SceneNode* CreateArrowNode(int plane, const char* name)
{
    static const Vec2 profile[5] = {{0.0f, 1.0f}, {0.07f, 0.7f}, {0.02f, 0.7f}, {0.02f, 0.0f}, {0.0f, 0.0f}};
    Mesh* mesh = GetMesh(CreateLatheMesh(name, profile));
    if (!mesh)
        return nullptr;
    // Along +Y as made; XY points it along +Z, YZ along +X. Both turned meshes are built again
    // (drawn unbuilt, the YZ arrow would still point up).
    if (plane == 0 || plane == 2) {
        RotateMeshVertices(*mesh, plane == 0 ? RotationXMatrix(90.0f) : RotationZMatrix(-90.0f));
        BuildMesh(*mesh);
    }
    SceneNode* node = NodeInit(NodeMesh, name);
    node->SetPayload(mesh->tableIndex);
    return node;
}

// Returns the same node after the first success. The cache is filled only once the node is
// complete, so a failed attempt is tried again on the next call.
SceneNode* GetGizmoArrow(int plane)
{
    if (plane < 0 || plane > 2)
        return nullptr;
    if (!g_arrows[plane]) {
        static const char* const names[3] = {"$$$ArrowXY", "$$$ArrowXZ", "$$$ArrowYZ"};
        static const ArgbColour colours[3] = {ArgbFromRgb(0, 0, 255), ArgbFromRgb(0, 255, 0),
                                              ArgbFromRgb(255, 0, 0)};
        BuiltInGroup group;
        SceneNode* node = CreateArrowNode(plane, names[plane]);
        if (!node)
            return nullptr;
        const MeshMaterialHooks& hooks = GetMeshMaterialHooks();
        if (hooks.make) {
            node->material = hooks.make(names[plane], 0, 0, 0, 0);
            if (Material* material = hooks.at ? hooks.at(node->material) : nullptr) {
                material->colours[0] = ColourFromArgb(colours[plane]);
                material->flags |= MaterialNoDepthTest;
                material->sortOrder = 10000000;
            }
        }
        g_arrows[plane] = node;
        // Lets ClearBuiltInMeshCaches find the arrow that stands on a mesh going away.
        g_arrowMeshes[plane] = GetMesh(node->meshIndex);
    }
    // Set on every call, so the flags return if other code has cleared them.
    g_arrows[plane]->flags |= NodeFlagGizmoArrow | NodeFlagSkipSelf;
    return g_arrows[plane];
}

void DrawBoxVolume(const BoundingBox& box, Camera& camera, const Matrix4& matrix, Material& material)
{
    RenderDevice* device = EngineRenderDevice();
    Mesh* volume = GetCollisionVolumeMesh();
    MeshBatch* batch = volume && volume->BatchCount() > 0 ? volume->Batch(0) : nullptr;
    if (!device || !batch)
        return;
    const Vec3 size = box.max - box.min, centre = (box.min + box.max) * 0.5f;
    Matrix4 stretch;
    // The cube spans -0.5 to 0.5, so scaling by the size and moving to the centre fits it to the
    // box. For x from 0 to 2: -0.5 * 2 + 1 = 0 and 0.5 * 2 + 1 = 2.
    stretch.SetAffine(size.x, 0, 0, 0, size.y, 0, 0, 0, size.z, centre.x, centre.y, centre.z);
    Matrix4 model;
    MultiplyAffine(matrix, model, stretch);
    camera.SetModelMatrix(model);
    device->DrawMeshBatch(*batch, model, material, &camera, 0, nullptr, 0);
}

// Success depends on the sphere alone; DrawSpline passes over a knot whose material lookup gives
// null.
bool InitSplineDebugResources()
{
    if (g_knot)
        return true;
    BuiltInGroup group;
    g_knot = GetMesh(CreateSphereMarkerMesh());
    const MeshMaterialHooks& hooks = GetMeshMaterialHooks();
    static const char* const names[4] = {"$$$Knot", "$$$KnotStart", "$$$KnotEnd", "$$$Line"};
    static const ArgbColour colours[4] = {ArgbFromRgba(255, 255, 64, 255), ArgbFromRgba(64, 255, 64, 255),
                                          ArgbFromRgba(255, 64, 64, 255), ArgbFromRgba(255, 255, 64, 128)};
    for (int i = 0; i < 4; ++i) {
        g_splineMaterials[i] = hooks.make ? hooks.make(names[i], 0, 0, 2, 3) : 0;
        if (Material* material = hooks.at ? hooks.at(g_splineMaterials[i]) : nullptr)
            material->colours[0] = ColourFromArgb(colours[i]);
    }
    return g_knot != nullptr;
}

void DrawSpline(Spline& spline, Camera& camera)
{
    RenderDevice* device = EngineRenderDevice();
    const MeshMaterialHooks& hooks = GetMeshMaterialHooks();
    if (!device || !hooks.at || spline.KnotCount() == 0 || !InitSplineDebugResources() ||
        g_knot->BatchCount() == 0)
        return;
    const int count = spline.KnotCount();
    for (int i = 0; i < count; ++i) {
        // Three knots take materials 1, 0, 2. A lone knot counts as the first because i == 0 is
        // tested before the end.
        Material* material = hooks.at(g_splineMaterials[i == 0 ? 1 : i == count - 1 ? 2 : 0]);
        if (!material)
            continue;
        Matrix4 at;
        at.SetTranslationVec(spline.knots[size_t(i)].position);
        camera.SetModelMatrix(at);
        device->DrawMeshBatch(*g_knot->Batch(0), at, *material, &camera, 0, nullptr, 0);
    }
    static std::vector<SplineStreak> streaks;
    BuildSplineStreaks(spline, streaks);
    if (streaks.empty())
        return;
    // A store of its own for the frame's line, gone once drawn.
    ParticleBuffer line;
    line.Allocate(int(streaks.size()) + 1, g_splineMaterials[3], kSplineStreakWidth);
    for (const SplineStreak& s : streaks)
        line.AddParticle(StreakEnd{s.from, s.colour, s.widthFrom}, StreakEnd{s.to, s.colour, s.widthTo});
    // The loop above leaves a knot's translation in the camera, which would shift the line.
    camera.SetModelMatrix(IdentityMatrix());
    line.Draw(&camera, 0);
}
