// The structure set: block models drawn in code, their materials, the spanner and the fireworks.
#include "tools/zyfor-assets/StructureModels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#include "core/MathTypes.h"
#include "platform/ImageCodecs.h"
#include "scene/Mesh.h"
#include "tools/zyfor-assets/BlockGeometry.h"
#include "tools/zyfor-assets/MaterialList.h"
#include "tools/zyfor-assets/MeshCommands.h"
#include "tools/zyfor-assets/MtlWriter.h"
#include "tools/zyfor-assets/SceneCommands.h"

namespace {

// The tint materials are unlit, so a tint shows exactly its team colour.
constexpr const char* kMaterials = "Structures/buildings         JUSTCOL 0 colour0=0.85,0.85,0.8,1\n"
                                   "Structures/Refinery/oil_platform JUSTCOL 0 colour0=0.8,0.8,0.75,1\n"
                                   "Structures/BuildPad/Material JUSTCOL 0 colour0=0.7,0.7,0.7,1\n"
                                   "Structures/Concrete          JUSTCOL 1 colour0=0.55,0.55,0.52,1\n"
                                   "Structures/Steel             JUSTCOL 2 colour0=0.35,0.36,0.4,1 power=30\n"
                                   "Structures/Snow              JUSTCOL 1 colour0=0.95,0.96,0.98,1\n"
                                   "Markers/Movement/Arrow       JUSTCOL 0 colour0=0.35,0.95,0.35,1\n";

// These names must match the entries of kMaterials letter for letter, since geometry refers to a
// material only by its name.
constexpr const char* kTint = "Structures/buildings";
constexpr const char* kOil = "Structures/Refinery/oil_platform";
constexpr const char* kPadTint = "Structures/BuildPad/Material";
constexpr const char* kConcrete = "Structures/Concrete";
constexpr const char* kSteel = "Structures/Steel";
constexpr const char* kSnow = "Structures/Snow";

// Named without an extension; BuildStructureAssets appends ".png" when it stores the encoded
// picture.
constexpr const char* kSpannerTexture = "Suckage/MRWK_countdown_spanner_grey";
constexpr int kSpannerTextureSize = 32;

using Geometry = BlockGeometry;

// The foundation every structure stands on: 3-hex ones span their three hexes.
void Foundation(Geometry& g, bool wide)
{
    // Both slabs end at y 0.05, the height where the models' lowest blocks begin. Changing the
    // thickness means moving those blocks and the snow too.
    if (wide)
        g.Box(Vec3(-0.95f, 0, -0.8f), Vec3(0.95f, 0.05f, 0.8f), kConcrete);
    else
        g.Box(Vec3(-0.42f, 0, -0.42f), Vec3(0.42f, 0.05f, 0.42f), kConcrete);
}

// Snow patches along the foundation's edges, just above it.
std::string SnowGeometry(bool wide)
{
    Geometry g;
    // x and z repeat the half sizes of Foundation and must follow them; d is how far a strip
    // reaches inwards from the edge.
    const float x = wide ? 0.95f : 0.42f, z = wide ? 0.8f : 0.42f, d = wide ? 0.18f : 0.1f;
    // The strips run along the two z edges only and rise 0.015 above the slab, so their tops do
    // not share its plane.
    g.Box(Vec3(-x, 0.05f, -z), Vec3(x, 0.065f, -z + d), kSnow);
    g.Box(Vec3(-x, 0.05f, z - d), Vec3(x, 0.065f, z), kSnow);
    return g.Text();
}

// One structure of the set. BuildStructureAssets runs draw on an empty Geometry, stores the result
// as a mesh file and wraps it in a scene file of the same name.
struct ModelSpec
{
    const char* path; // model and mesh name
    // Selects only the snow mesh. draw passes its own size to Foundation, so the two must agree or
    // the snow misses the slab's edges.
    bool wide;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*draw)(Geometry& g);
};

// Each tinted main block covers the model's origin, so the owner's colour is what looks down on it.
const ModelSpec kModels[] = {
    {"Structures/BuildPad/Pad", false,
     [](Geometry& g) {
         // Corners every 60 degrees starting at +x: the hexagon points along x and has flat sides
         // towards +z and -z.
         std::vector<Vec3> hex;
         for (int k = 0; k < 6; ++k) {
             const float a = 1.0471976f * float(k);
             hex.push_back(Vec3(0.46f * std::cos(a), 0.04f, 0.46f * std::sin(a)));
         }
         g.Polygon(hex, Vec3(0, 1, 0), kPadTint);
         // Two crossed bars, 0.6 long and 0.01 high, standing on the pad's surface at y 0.04.
         g.Box(Vec3(-0.3f, 0.04f, -0.03f), Vec3(0.3f, 0.05f, 0.03f), kConcrete);
         g.Box(Vec3(-0.03f, 0.04f, -0.3f), Vec3(0.03f, 0.05f, 0.3f), kConcrete);
     }},
    {"Structures/Factory/Factory", true,
     [](Geometry& g) {
         Foundation(g, true);
         // This block reaches from x -0.6 to 0.3 and so covers the origin; the lower one beside it
         // starts 0.05 further on.
         g.Box(Vec3(-0.6f, 0.05f, -0.45f), Vec3(0.3f, 0.45f, 0.45f), kTint);
         g.Box(Vec3(0.35f, 0.05f, -0.55f), Vec3(0.8f, 0.3f, 0.0f), kTint);
         g.Prism(0.6f, 0.35f, 0.1f, 8, 0.05f, 0.95f, kConcrete);
     }},
    {"Structures/Airport/Airport", true,
     [](Geometry& g) {
         Foundation(g, true);
         g.Box(Vec3(-0.8f, 0.05f, -0.5f), Vec3(0.1f, 0.4f, 0.5f), kTint);
         // A strip only 0.01 thick on top of the slab; at the slab's own height the two surfaces
         // would coincide and flicker.
         g.Box(Vec3(0.2f, 0.05f, -0.25f), Vec3(0.92f, 0.06f, 0.25f), kSteel);
         g.Prism(0.55f, 0.55f, 0.07f, 6, 0.05f, 0.65f, kConcrete);
         // Centred on the shaft at 0.55, 0.55 and starting at 0.65 where the shaft ends, so the
         // two heights must move together.
         g.Box(Vec3(0.45f, 0.65f, 0.45f), Vec3(0.65f, 0.78f, 0.65f), kTint);
     }},
    {"Structures/Dockyard/Dockyard", true,
     [](Geometry& g) {
         Foundation(g, true);
         g.Box(Vec3(-0.7f, 0.05f, -0.4f), Vec3(0.15f, 0.35f, 0.4f), kTint);
         g.Box(Vec3(0.4f, 0.05f, -0.04f), Vec3(0.48f, 0.9f, 0.04f), kSteel);
         // The beam ends flush with the mast's top at 0.9 but is narrower in z, 0.03 against 0.04
         // either side, which keeps their side faces apart.
         g.Box(Vec3(0.0f, 0.85f, -0.03f), Vec3(0.9f, 0.9f, 0.03f), kSteel);
     }},
    {"Structures/Barracks/Barracks", true,
     [](Geometry& g) {
         Foundation(g, true);
         g.Box(Vec3(-0.75f, 0.05f, -0.2f), Vec3(0.75f, 0.28f, 0.2f), kTint);
         // Stands apart from the main block: that one ends at z 0.2, this one begins at 0.35.
         g.Box(Vec3(-0.75f, 0.05f, 0.35f), Vec3(0.45f, 0.25f, 0.7f), kTint);
         g.Prism(0.75f, 0.55f, 0.02f, 4, 0.05f, 0.8f, kSteel);
     }},
    {"Structures/HQ/HQ", true,
     [](Geometry& g) {
         Foundation(g, true);
         g.Box(Vec3(-0.55f, 0.05f, -0.45f), Vec3(0.55f, 0.6f, 0.45f), kTint);
         // The parts are stacked: block to 0.6, drum to 1.0, pole to 1.4. Each starts where the
         // one below ends, so a new height must be carried upwards.
         g.Prism(0.0f, 0.0f, 0.2f, 8, 0.6f, 1.0f, kTint);
         g.Prism(0.0f, 0.0f, 0.02f, 4, 1.0f, 1.4f, kSteel);
     }},
    {"Structures/RepairS/RepairS", false,
     [](Geometry& g) {
         Foundation(g, false);
         g.Box(Vec3(-0.3f, 0.05f, -0.25f), Vec3(0.3f, 0.32f, 0.25f), kTint);
         g.Box(Vec3(0.28f, 0.05f, 0.28f), Vec3(0.34f, 0.6f, 0.34f), kSteel);
         // The arm shares the post's 0.06 square corner and its top at 0.6, and reaches back over
         // the block to x -0.1.
         g.Box(Vec3(-0.1f, 0.55f, 0.28f), Vec3(0.34f, 0.6f, 0.34f), kSteel);
     }},
    {"Structures/Refinery/Refinery", false,
     [](Geometry& g) {
         Foundation(g, false);
         // The main body here takes kOil, the one structure with a tint material of its own
         // besides the pad.
         g.Prism(0.0f, 0.0f, 0.28f, 10, 0.05f, 0.5f, kOil);
         g.Box(Vec3(0.2f, 0.05f, -0.35f), Vec3(0.38f, 0.2f, 0.35f), kSteel);
     }},
    {"Structures/Radio/Radio", false,
     [](Geometry& g) {
         Foundation(g, false);
         g.Box(Vec3(-0.22f, 0.05f, -0.2f), Vec3(0.22f, 0.28f, 0.2f), kTint);
         // The mast stands at the corner 0.3, 0.3, clear of the block, which ends at x 0.22 and z
         // 0.2.
         g.Prism(0.3f, 0.3f, 0.03f, 4, 0.05f, 1.3f, kSteel);
     }},
    {"Structures/Silo/Silo", true,
     [](Geometry& g) {
         Foundation(g, true);
         // The axis is shifted to x -0.1, yet with a radius of 0.32 the drum still covers the
         // origin.
         g.Prism(-0.1f, 0.0f, 0.32f, 10, 0.05f, 0.8f, kTint);
         g.Prism(0.55f, -0.35f, 0.22f, 10, 0.05f, 0.65f, kTint);
         g.Prism(0.55f, 0.4f, 0.22f, 10, 0.05f, 0.65f, kTint);
     }},
    {"Structures/SupplyShed/SupplyShed", false,
     [](Geometry& g) {
         Foundation(g, false);
         g.Box(Vec3(-0.3f, 0.05f, -0.3f), Vec3(0.25f, 0.3f, 0.3f), kTint);
         // Both boxes start at x 0.26, leaving 0.01 to the shed's wall at 0.25 so that no faces
         // coincide.
         g.Box(Vec3(0.26f, 0.05f, -0.2f), Vec3(0.4f, 0.17f, -0.06f), kConcrete);
         g.Box(Vec3(0.26f, 0.05f, 0.05f), Vec3(0.4f, 0.17f, 0.19f), kConcrete);
     }},
};

// A flat spanner in the XZ plane, 0.2 long: a handle, an open jaw at +x and a ring at -x.
std::string SpannerGeometry()
{
    Geometry g;
    const char* m = nullptr; // the marker's own material is drawn over every batch
    // The handle spans x -0.07 to 0.05; the next piece, the back of the jaw, takes over at 0.05
    // and is wider, 0.07 against 0.024.
    g.TwoSided({{-0.07f, 0, -0.012f}, {0.05f, 0, -0.012f}, {0.05f, 0, 0.012f}, {-0.07f, 0, 0.012f}}, m);
    g.TwoSided({{0.05f, 0, -0.035f}, {0.065f, 0, -0.035f}, {0.065f, 0, 0.035f}, {0.05f, 0, 0.035f}}, m);
    // This prong and the next leave an opening of 0.03 between z -0.015 and 0.015.
    g.TwoSided({{0.065f, 0, -0.035f}, {0.1f, 0, -0.035f}, {0.1f, 0, -0.015f}, {0.065f, 0, -0.015f}}, m);
    g.TwoSided({{0.065f, 0, 0.015f}, {0.1f, 0, 0.015f}, {0.1f, 0, 0.035f}, {0.065f, 0, 0.035f}}, m);
    std::vector<Vec3> ring;
    // Eight corners 45 degrees apart around x -0.075. The outline reaches x -0.047, past the
    // handle's end at -0.07, so the two join without a gap.
    for (int k = 0; k < 8; ++k) {
        const float a = 0.7853982f * float(k);
        ring.push_back(Vec3(-0.075f + 0.028f * std::cos(a), 0, 0.028f * std::sin(a)));
    }
    g.TwoSided(ring, m);
    return g.Text();
}

// Light grey, darker towards the edges, so the marker's colour tints it.
std::vector<uint32_t> SpannerPixels()
{
    std::vector<uint32_t> pixels(size_t(kSpannerTextureSize) * kSpannerTextureSize);
    for (int y = 0; y < kSpannerTextureSize; ++y)
        for (int x = 0; x < kSpannerTextureSize; ++x) {
            // Distance to the nearest border, 0 on the outermost pixels; below 2 therefore selects
            // a frame two pixels wide.
            const int edge = std::min({x, y, kSpannerTextureSize - 1 - x, kSpannerTextureSize - 1 - y});
            const uint32_t grey = edge < 2 ? 0x90u : 0xD8u;
            // Shifts bind tighter than the ors, so the one grey value lands in red, green and blue
            // under full alpha.
            pixels[size_t(y) * kSpannerTextureSize + size_t(x)] = 0xFF000000u | grey << 16 | grey << 8 | grey;
        }
    return pixels;
}

// The move marker: a flat disc on the ground with a post above it, in unlit green.
std::string MoveMarkerGeometry()
{
    Geometry g;
    const char* m = "Markers/Movement/Arrow";
    g.Prism(0, 0, 0.3f, 12, 0.0f, 0.02f, m);
    // The post starts at 0.1 while the disc ends at 0.02, so it hovers over the ground with a
    // visible gap.
    g.Prism(0, 0, 0.04f, 6, 0.1f, 0.5f, m);
    return g.Text();
}

// The marker's tree: its mesh under a root that the game places on the hex, with the mesh's
// baked frames (a drop from above that overshoots and settles) played once by the "default"
// action of "Markers/Movement/ZyforMarker.TXT".
constexpr int kMoveMarkerFrames = 8;

// Indentation carries the structure: the mesh node is a child of the root transform, and the frame
// lines appended below belong to that mesh because no other node line follows.
std::string MoveMarkerDescription()
{
    std::string d = "node transform Markers/Movement/Marker\n"
                    "  node mesh Arrow\n"
                    "    mesh Markers/Movement/MarkerMesh\n";
    // The two tables are read with the same index. The marker starts at 0.4 of its size and 0.6
    // up, touches the ground at frame 4 with scale 1.15, then shrinks back to 1.
    const float scales[kMoveMarkerFrames] = {0.4f, 0.6f, 0.8f, 1.0f, 1.15f, 1.1f, 1.03f, 1.0f};
    const float heights[kMoveMarkerFrames] = {0.6f, 0.4f, 0.22f, 0.08f, 0.0f, 0.0f, 0.0f, 0.0f};
    for (int k = 0; k < kMoveMarkerFrames; ++k) {
        char line[160];
        // Three axes scaled evenly, then the translation with only its y set. Frame 0 becomes
        // "frame 0.4 0 0 0 0.4 0 0 0 0.4 0 0.6 0"; %g rounds to six digits, which hides the
        // float's tail.
        std::snprintf(line, sizeof line, "    frame %g 0 0 0 %g 0 0 0 %g 0 %g 0\n", double(scales[k]),
                      double(scales[k]), double(scales[k]), double(heights[k]));
        d += line;
    }
    return d;
}

// The range 0-7 must match kMoveMarkerFrames: adding a frame to the tables means extending it here
// as well.
constexpr const char* kMoveMarkerActions = "[ANIMATION_V1]\n"
                                           "[ACTION]\n"
                                           "default\n"
                                           "hold\n"
                                           "0-7,0.05\n"
                                           "[ENDANIMATION]\n";

// A one-shot burst of the colour with a short white flash, both spent in under two seconds.
std::string FireworksDescription(const char* name, const char* colourKey)
{
    // The root is a bare transform carrying the effect's name, with the two emitters as its
    // children.
    std::string d = std::string("node transform ") + name + "\n";
    d += "  node emitter Burst\n"
         "    emit basesize 0.08\n    emit emissiontime 0\n    emit lifetime 1.4\n    emit rate 300\n"
         "    emit startsize 0.09\n    emit endsize 0.03\n    emit drag 1.2\n    emit conemin 0\n"
         "    emit conemax 180\n    emit speedmin 1.2\n    emit speedmax 2.2\n    emit oneshot 1\n";
    // Key lines go to the node opened last, so the burst's keys have to be added before the Flash
    // node. The first is the caller's AARRGGBB text, the second is white with zero alpha.
    d += std::string("    key ") + colourKey + "\n    key 00FFFFFF\n";
    d += "  node emitter Flash\n"
         "    emit basesize 0.3\n    emit emissiontime 0\n    emit lifetime 0.25\n    emit rate 20\n"
         "    emit startsize 0.4\n    emit endsize 0.1\n    emit oneshot 1\n"
         "    key FFFFFFFF\n    key 00FFFFFF\n";
    return d;
}

// Turns geometry text into "<name>.MDL" and appends it to out. On failure nothing is appended and
// error starts with the asset's name.
bool MeshFile(const std::string& geometry, const std::string& name, std::vector<StructureAssetFile>& out,
              std::string& error)
{
    Mesh* mesh = BuildMeshFromText(geometry, name, &error);
    if (!mesh) {
        error = name + ": " + error;
        return false;
    }
    StructureAssetFile file{name + ".MDL", {}};
    const std::vector<unsigned char> bytes = MeshFileBytes(*mesh, 15, false);
    // The bytes are already a separate copy, and destroying the mesh before the check below
    // releases it on both paths.
    DestroyMesh(mesh);
    // An empty result is the sign of failure, and MeshFileBytes is given no error string, so the
    // message is made here.
    if (bytes.empty()) {
        error = name + ": the mesh does not fit a mesh file";
        return false;
    }
    file.bytes.assign(bytes.begin(), bytes.end());
    out.push_back(std::move(file));
    return true;
}

bool SceneFile(const std::string& description, const std::string& name, std::vector<StructureAssetFile>& out,
               std::string& error)
{
    std::vector<unsigned char> bytes;
    // Written in layout 18, the newest, without the 8-byte wrapper.
    if (!BuildSceneFile(description, 18, false, bytes, &error)) {
        error = name + ": " + error;
        return false;
    }
    out.push_back({name + ".CNT", std::vector<uint8_t>(bytes.begin(), bytes.end())});
    return true;
}

} // namespace

// Appends every asset to out in memory and touches no disk. It stops at the first failure, leaving
// the earlier entries in out, so a caller must discard them when it returns false.
// BuildAndWriteAssetFiles runs it while the mesh table is up.
bool BuildStructureAssets(std::vector<StructureAssetFile>& out, std::string& error)
{
    std::vector<MaterialListEntry> entries;
    if (!ParseMaterialList(kMaterials, entries, &error))
        return false;
    for (const MaterialListEntry& e : entries) {
        StructureAssetFile file{e.name + ".MTL",
                                WriteMaterialFile(e.fields, kCurrentMaterialVersion, false, &error)};
        // Empty bytes mean that the material could not be written.
        if (file.bytes.empty())
            return false;
        out.push_back(std::move(file));
    }
    // Two snow meshes serve all structures; each scene below refers to one of them by name.
    if (!MeshFile(SnowGeometry(true), "Structures/SnowWide", out, error) ||
        !MeshFile(SnowGeometry(false), "Structures/SnowSmall", out, error))
        return false;
    for (const ModelSpec& spec : kModels) {
        Geometry g;
        spec.draw(g);
        const std::string path = spec.path;
        // The root shows the model's mesh and a child node shows the snow. For the factory the
        // lines are "node mesh Structures/Factory/Factory", "  mesh Structures/Factory/Factory", "
        // node mesh snow" and "    mesh Structures/SnowWide".
        const std::string description = "node mesh " + path + "\n  mesh " + path +
                                        "\n  node mesh snow\n    mesh " +
                                        (spec.wide ? "Structures/SnowWide" : "Structures/SnowSmall") + "\n";
        // Mesh and scene share the path and differ only in extension, .MDL and .CNT.
        if (!MeshFile(g.Text(), path, out, error) || !SceneFile(description, path, out, error))
            return false;
    }
    if (!MeshFile(SpannerGeometry(), "Suckage/spanner", out, error))
        return false;
    StructureAssetFile texture{std::string(kSpannerTexture) + ".png", {}};
    const std::vector<uint32_t> pixels = SpannerPixels();
    // EncodePng is given no error string either, so the message is supplied here.
    if (!EncodePng(pixels.data(), kSpannerTextureSize, kSpannerTextureSize, false, texture.bytes)) {
        error = "the spanner texture does not encode";
        return false;
    }
    out.push_back(std::move(texture));
    if (!MeshFile(MoveMarkerGeometry(), "Markers/Movement/MarkerMesh", out, error) ||
        !SceneFile(MoveMarkerDescription(), "Markers/Movement/Marker", out, error))
        return false;
    // strlen leaves out the terminating zero, so the file holds only the text.
    out.push_back(
        {"Markers/Movement/ZyforMarker.TXT",
         std::vector<uint8_t>(kMoveMarkerActions, kMoveMarkerActions + std::strlen(kMoveMarkerActions))});
    // The name serves as both file path and root node name; the key is the burst's first colour,
    // fully opaque.
    const struct
    {
        const char* name;
        const char* key;
    } fireworks[] = {{"Particles/Combo_fireworks_red", "FFFF3020"},
                     {"Particles/Combo_fireworks_green", "FF30FF40"},
                     {"Particles/Combo_fireworks_yellow", "FFFFE030"}};
    for (const auto& f : fireworks)
        if (!SceneFile(FireworksDescription(f.name, f.key), f.name, out, error))
            return false;
    return true;
}

// Builds everything before writing anything, so a failed build leaves the folder untouched.
// Returns 0 on success and 1 on a build or write failure, with the reason on stderr.
int BuildAndWriteAssetFiles(int meshSlots,
                            const std::function<bool(std::vector<StructureAssetFile>&, std::string&)>& build,
                            const char* folder)
{
    // The mesh table must exist before build runs, since the builders create meshes.
    InitMeshTable(meshSlots);
    std::vector<StructureAssetFile> files;
    std::string error;
    const bool built = build(files, error);
    // Cleanup comes before the result is tested, so it also happens after a failed build. The
    // files hold their own bytes and do not need the table any more.
    ShutdownMeshTable();
    FreeMeshBuildBuffers();
    if (!built) {
        std::fprintf(stderr, "zyfor-assets: %s\n", error.c_str());
        return 1;
    }
    for (const StructureAssetFile& f : files) {
        const std::filesystem::path path = std::filesystem::path(folder) / f.path;
        std::error_code ec;
        // The error code is not read: if the folder is missing, opening the stream fails and the
        // check after the write reports it.
        std::filesystem::create_directories(path.parent_path(), ec);
        // Binary mode keeps newline bytes as they are on Windows, and trunc replaces an existing
        // file entirely.
        std::ofstream stream(path, std::ios::binary | std::ios::trunc);
        stream.write(reinterpret_cast<const char*>(f.bytes.data()), std::streamsize(f.bytes.size()));
        if (!stream) {
            std::fprintf(stderr, "zyfor-assets: cannot write %s\n", path.string().c_str());
            // Files written before this one remain in the folder.
            return 1;
        }
    }
    return 0;
}

int RunStructuresCommand(int argc, char** argv)
{
    // argv[0] is the command word and argv[1] the folder, hence exactly two. Wrong usage returns
    // 2, distinct from the 1 of a failed run.
    if (argc != 2) {
        std::fprintf(stderr, "usage: zyfor-assets structures <output folder>\n");
        return 2;
    }
    return BuildAndWriteAssetFiles(
        256,
        [&](std::vector<StructureAssetFile>& files, std::string& error) {
            return BuildStructureAssets(files, error);
        },
        argv[1]);
}
