// The map tool's model writer: the battle map's cells as a mesh and a scene over it.
#include "tools/zyfor-maps/MapModel.h"

#include <cmath>
#include <cstdio>

#include "battle/HexCoord.h"
#include "battle/HexGrid.h"
#include "scene/Mesh.h"
#include "tools/zyfor-assets/MaterialList.h"
#include "tools/zyfor-assets/MeshCommands.h"
#include "tools/zyfor-assets/MeshTrees.h"
#include "tools/zyfor-assets/MtlWriter.h"
#include "tools/zyfor-assets/SceneCommands.h"

namespace {

// Below the lowest top, so the map's outer edge reads as a solid block.
constexpr float kEdgeFloor = -0.5f;
// A hexagon whose flat sides face its neighbours one row apart (rows 1.0, columns 0.866).
constexpr float kCorner = 0.57735f;

constexpr const char* kMaterialList = "Maps/Sea     JUSTCOL 1 colour0=0.1,0.25,0.55,1 power=20\n"
                                      "Maps/Blocked JUSTCOL 1 colour0=0.35,0.33,0.3,1\n"
                                      "Maps/Land    JUSTCOL 1 colour0=0.3,0.5,0.2,1\n"
                                      "Maps/Paved   JUSTCOL 1 colour0=0.55,0.55,0.5,1\n"
                                      "Maps/Shore   JUSTCOL 1 colour0=0.75,0.7,0.45,1\n"
                                      "Maps/River   JUSTCOL 1 colour0=0.2,0.4,0.6,1 power=20\n"
                                      "Maps/Wall    JUSTCOL 1 colour0=0.4,0.32,0.22,1\n"
                                      "Maps/Tree    JUSTCOL 1 colour0=0.12,0.35,0.12,1\n";

// A slim cone on a hexagonal foot, its base at the node's origin. A wooded cell gets three,
// towards alternate corners: the centre, where a unit stands and its shots start, stays clear,
// and so do the lines to the six neighbours, while long shots across the wood can be blocked.
constexpr const char* kTreeGeometry =
    "v 0 1.1 0\n"
    "v 0.15 0.2 0\nv 0.075 0.2 0.13\nv -0.075 0.2 0.13\n"
    "v -0.15 0.2 0\nv -0.075 0.2 -0.13\nv 0.075 0.2 -0.13\n"
    "v 0 0 0\n"
    "f 0 2 1 m Maps/Tree s 1\nf 0 3 2 m Maps/Tree s 1\nf 0 4 3 m Maps/Tree s 1\n"
    "f 0 5 4 m Maps/Tree s 1\nf 0 6 5 m Maps/Tree s 1\nf 0 1 6 m Maps/Tree s 1\n"
    "f 7 1 2 m Maps/Wall\nf 7 2 3 m Maps/Wall\nf 7 3 4 m Maps/Wall\n"
    "f 7 4 5 m Maps/Wall\nf 7 5 6 m Maps/Wall\nf 7 6 1 m Maps/Wall\n";

// How far from the cell's centre a wooded cell's trees stand, as a share of the corner distance.
constexpr float kTreeOffset = 0.62f;

const char* TerrainMaterial(const HexCell& c)
{
    switch (c.terrain) {
    case TERRAIN_SEA:
        return "Maps/Sea";
    case TERRAIN_BLOCKED:
        return "Maps/Blocked";
    case TERRAIN_SHORE:
        return "Maps/Shore";
    case TERRAIN_RIVER:
        return "Maps/River";
    default:
        return c.paved ? "Maps/Paved" : "Maps/Land";
    }
}

bool IsMapCell(const HexGrid& grid, HexCoord h)
{
    return IsValidHex(h) && grid.GetCell(h)->terrain != TERRAIN_NONE;
}

// The height of a cell's top: where a unit stands, without the lift that keeps markers over it.
float TopHeight(const HexGrid& grid, HexCoord h)
{
    return grid.HexToWorldOnSurface(h).y - 0.001f;
}

// The corner k of a hexagon, at 60 k degrees; side k (corners k, k+1) faces direction
// (1 - k) mod 6 as the neighbour table counts them.
Vec2 Corner(Vec2 centre, int k)
{
    static const float c[6][2] = {{1, 0},  {0.5f, 0.8660254f},   {-0.5f, 0.8660254f},
                                  {-1, 0}, {-0.5f, -0.8660254f}, {0.5f, -0.8660254f}};
    return Vec2(centre.x + c[k][0] * kCorner, centre.y + c[k][1] * kCorner);
}

class GeometryText
{
public:
    int Vertex(float x, float y, float z)
    {
        char line[96];
        std::snprintf(line, sizeof line, "v %.4f %.4f %.4f\n", double(x), double(y), double(z));
        text_ += line;
        return count_++;
    }
    void Face(int a, int b, int c, const char* material)
    {
        text_ += "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " m " +
                 material + "\n";
    }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
    int count_ = 0;
};

bool MeshBytes(std::string_view geometry, const std::string& name, bool trees, std::vector<uint8_t>& out,
               std::string& error)
{
    Mesh* mesh = BuildMeshFromText(geometry, name, &error);
    if (!mesh)
        return false;
    bool ok = true;
    if (trees && (!BuildAabbTree(*mesh, 8) || !BuildMeshOctree(*mesh))) {
        error = name + ": the trees do not fit a mesh file";
        ok = false;
    }
    if (ok) {
        out = MeshFileBytes(*mesh, 15, false);
        if (out.empty()) {
            error = name + ": the mesh does not fit a mesh file";
            ok = false;
        }
    }
    DestroyMesh(mesh);
    return ok;
}

} // namespace

bool BuildMapModel(const MapBuild& build, std::vector<MapModelFile>& out, std::string& error)
{
    HexGrid grid;
    if (!grid.LoadHexMapBytes(build.map)) {
        error = build.name + ": the map file does not read back";
        return false;
    }
    const std::string folder = build.Folder();
    GeometryText geometry;
    std::string trees;
    for (int row = 0; row < HEX_ROWS; ++row)
        for (int column = 0; column < HEX_COLUMNS; ++column) {
            const HexCoord h = MakeHexCoord(column, row);
            if (!IsMapCell(grid, h))
                continue;
            const HexCell& cell = *grid.GetCell(h);
            const Vec2 centre = HexToWorld(h);
            const float top = TopHeight(grid, h);
            int corner[6];
            for (int k = 0; k < 6; ++k) {
                const Vec2 p = Corner(centre, k);
                corner[k] = geometry.Vertex(p.x, top, p.y);
            }
            // Clockwise seen from above (x right, z up the page), the way the engine's fronts turn.
            const char* material = TerrainMaterial(cell);
            for (int k = 1; k < 5; ++k)
                geometry.Face(corner[0], corner[k + 1], corner[k], material);
            for (int k = 0; k < 6; ++k) {
                HexCoord n;
                const bool inside = HexNeighbour(h, (7 - k) % 6, n) && IsMapCell(grid, n);
                const float bottom = inside ? TopHeight(grid, n) : kEdgeFloor;
                if (bottom >= top)
                    continue; // the higher cell of a pair owns the wall; equal cells need none
                const Vec2 a = Corner(centre, k), b = Corner(centre, (k + 1) % 6);
                const int a0 = geometry.Vertex(a.x, top, a.y), b0 = geometry.Vertex(b.x, top, b.y);
                const int a1 = geometry.Vertex(a.x, bottom, a.y), b1 = geometry.Vertex(b.x, bottom, b.y);
                geometry.Face(a0, a1, b1, "Maps/Wall");
                geometry.Face(a0, b1, b0, "Maps/Wall");
            }
            if (cell.objectKind == CELL_OBJECT_FEATURE && (cell.subType == 1 || cell.subType == 3))
                for (int k = 0; k < 6; k += 2) {
                    const Vec2 c = Corner(centre, k);
                    const Vec2 at(centre.x + (c.x - centre.x) * kTreeOffset,
                                  centre.y + (c.y - centre.y) * kTreeOffset);
                    char line[200];
                    std::snprintf(line, sizeof line,
                                  "    node mesh Tree1/Tree1_%02d_%02d_%d\n      mesh Maps/Tree\n"
                                  "      material Maps/Tree\n      at %.4f %.4f %.4f\n",
                                  column, row, k / 2, double(at.x), double(top), double(at.y));
                    trees += line;
                }
        }
    MapModelFile mdl{folder + "/Map.MDL", {}};
    if (!MeshBytes(geometry.Text(), folder + "/Map", true, mdl.bytes, error))
        return false;
    const std::string description =
        "node mesh " + folder + "/Map\n  mesh " + folder + "/Map\n  node transform MapTopTree\n" + trees;
    MapModelFile cnt{folder + "/Map.CNT", {}};
    std::vector<unsigned char> scene;
    if (!BuildSceneFile(description, 18, false, scene, &error))
        return false;
    cnt.bytes.assign(scene.begin(), scene.end());
    out.push_back(std::move(mdl));
    out.push_back(std::move(cnt));
    return true;
}

bool BuildMapCommonFiles(std::vector<MapModelFile>& out, std::string& error)
{
    std::vector<MaterialListEntry> entries;
    if (!ParseMaterialList(kMaterialList, entries, &error))
        return false;
    for (const MaterialListEntry& e : entries) {
        MapModelFile file{e.name + ".MTL",
                          WriteMaterialFile(e.fields, kCurrentMaterialVersion, false, &error)};
        if (file.bytes.empty())
            return false;
        out.push_back(std::move(file));
    }
    MapModelFile tree{"Maps/Tree.MDL", {}};
    if (!MeshBytes(kTreeGeometry, "Maps/Tree", false, tree.bytes, error))
        return false;
    out.push_back(std::move(tree));
    return true;
}
