/*
 * Builds the trophy files in memory and hands them to the shared writer. Each medal goes through
 * one loop: its colour becomes a material file, the shared cup outline is turned into mesh text
 * naming that material, and a one-node scene refers to the mesh by name. The three steps agree
 * only through the paths made at the top of the loop. The first failure ends the build and leaves
 * the files already added in the list.
 */
#include "TrophyModels.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "BlockGeometry.h"
#include "MaterialList.h"
#include "MeshCommands.h"
#include "MtlWriter.h"
#include "SceneCommands.h"
#include "core/MathTypes.h"
#include "scene/Mesh.h"

namespace {

struct Medal
{
    const char* folder;
    // Pasted as it stands behind "colour0=" in the material line, so it must stay four
    // comma-separated numbers.
    const char* colour;
};
constexpr Medal kMedals[] = {{"Gold", "0.95,0.75,0.2,1"},
                             {"Silver", "0.8,0.82,0.86,1"},
                             {"Bronze", "0.72,0.45,0.22,1"},
                             {"Fail", "0.45,0.45,0.45,1"}};

// The cup's outline from the foot's edge up to the rim: (radius, height).
constexpr float kProfile[][2] = {{0.22f, 0.0f},   {0.22f, 0.04f}, {0.08f, 0.07f},
                                 {0.045f, 0.12f}, {0.045f, 0.3f}, {0.09f, 0.36f},
                                 {0.2f, 0.44f},   {0.26f, 0.58f}, {0.28f, 0.7f}};
constexpr int kSides = 16;

// Turns the outline about Y: one ring of faces per outline step, the foot's underside closed.
std::string CupGeometry(const char* material)
{
    BlockGeometry g;
    // Nine outline points give eight rings of sixteen faces, 128 in all; a point added to the
    // table needs no change here.
    const int steps = int(sizeof kProfile / sizeof kProfile[0]);
    for (int s = 0; s + 1 < steps; ++s) {
        const float r0 = kProfile[s][0], y0 = kProfile[s][1], r1 = kProfile[s + 1][0],
                    y1 = kProfile[s + 1][1];
        for (int k = 0; k < kSides; ++k) {
            const float a0 = 6.2831853f * float(k) / float(kSides),
                        a1 = 6.2831853f * float(k + 1) / float(kSides);
            // The face looks out along its middle angle. The outline step (dr, dy) gives the
            // direction (dy, -dr): the foot's upright edge, dr = 0, looks straight sideways, while
            // the next step, dr = -0.14 and dy = 0.03, looks mostly up.
            const float am = 0.5f * (a0 + a1);
            // Outward: away from the axis, tipped by the outline's slope.
            const Vec3 outward(std::cos(am) * (y1 - y0), r0 - r1, std::sin(am) * (y1 - y0));
            g.Polygon({{r0 * std::cos(a0), y0, r0 * std::sin(a0)},
                       {r0 * std::cos(a1), y0, r0 * std::sin(a1)},
                       {r1 * std::cos(a1), y1, r1 * std::sin(a1)},
                       {r1 * std::cos(a0), y1, r1 * std::sin(a0)}},
                      outward, material);
        }
    }
    std::vector<Vec3> foot;
    for (int k = kSides - 1; k >= 0; --k) {
        const float a = 6.2831853f * float(k) / float(kSides);
        foot.push_back(Vec3(kProfile[0][0] * std::cos(a), 0.0f, kProfile[0][0] * std::sin(a)));
    }
    g.Polygon(foot, Vec3(0, -1, 0), material);
    // The bowl's inside, seen from above over the rim.
    std::vector<Vec3> inside;
    // A flat disc closes the bowl: radius 0.28 * 0.92 = 0.2576 at height 0.68, a little inside and
    // below the rim.
    const float rim = kProfile[steps - 1][0] * 0.92f, depth = kProfile[steps - 1][1] - 0.02f;
    for (int k = 0; k < kSides; ++k) {
        const float a = 6.2831853f * float(k) / float(kSides);
        inside.push_back(Vec3(rim * std::cos(a), depth, rim * std::sin(a)));
    }
    g.Polygon(inside, Vec3(0, 1, 0), material);
    return g.Text();
}

} // namespace

bool BuildTrophyAssets(std::vector<StructureAssetFile>& out, std::string& error)
{
    for (const Medal& m : kMedals) {
        const std::string folder = std::string("Trophies/") + m.folder;
        const std::string material = folder + "/Metal";
        std::vector<MaterialListEntry> entries;
        const std::string list = material + " JUSTCOL 2 colour0=" + m.colour + " power=40\n";
        if (!ParseMaterialList(list, entries, &error) || entries.size() != 1)
            return false;
        StructureAssetFile mtl{material + ".MTL",
                               WriteMaterialFile(entries[0].fields, kCurrentMaterialVersion, false, &error)};
        if (mtl.bytes.empty())
            return false;
        out.push_back(std::move(mtl));

        const std::string name = folder + "/Trophy";
        Mesh* mesh = BuildMeshFromText(CupGeometry(material.c_str()), name, &error);
        if (!mesh) {
            error = name + ": " + error;
            return false;
        }
        const std::vector<unsigned char> bytes = MeshFileBytes(*mesh, 15, false);
        // The bytes are already copied out, so the mesh goes before the size check and neither way
        // out leaves it in the table.
        DestroyMesh(mesh);
        if (bytes.empty()) {
            error = name + ": the mesh does not fit a mesh file";
            return false;
        }
        out.push_back({name + ".MDL", std::vector<uint8_t>(bytes.begin(), bytes.end())});
        std::vector<unsigned char> scene;
        if (!BuildSceneFile("node mesh " + name + "\n  mesh " + name + "\n", 18, false, scene, &error)) {
            error = name + ": " + error;
            return false;
        }
        out.push_back({name + ".CNT", std::vector<uint8_t>(scene.begin(), scene.end())});
    }
    return true;
}

int RunTrophiesCommand(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zyfor-assets trophies <output folder>\n");
        return 2;
    }
    // Each mesh is removed before the next is built, so the cups never pile up in these slots.
    return BuildAndWriteAssetFiles(
        64,
        [&](std::vector<StructureAssetFile>& files, std::string& error) {
            return BuildTrophyAssets(files, error);
        },
        argv[1]);
}
