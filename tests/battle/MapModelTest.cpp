// The map tool's model of a map: the same bytes on every run, and on the null back end the demo
// maps' models, loaded from the built archive, put each hex's top where units stand on it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>

#include "battle/HexGrid.h"
#include "core/DataTestSupport.h"
#include "platform/ImageCodecs.h"
#include "render/PngFile.h"
#include "scene/Camera.h"
#include "scene/Mesh.h"
#include "scene/SceneFile.h"
#include "scene/SceneNode.h"
#include "scene/ScenePick.h"
#include "scene/SceneSteps.h"
#include "tools/zyfor-maps/MapModel.h"
#include "tools/zyfor-maps/MapSource.h"
#include "tools/zyfor-maps/MapTextures.h"

#ifdef ZYFOR_PROGRAM_DIR
#include "scene/DemoSceneTestBase.h"
#endif

namespace {

// Two levels, sea, shore, river and a wooded feature, so every wall case and the tree tops occur.
const char* kSmall = R"(@map Small
title,Small
@rows
L0 S0 H1 L2
P2 R0 B0 L1
L1 L1 L3 S0
@features
A0,3
C3,1
)";

// Opens the mesh table for one test and closes it in the destructor, which also runs when a failed
// ASSERT returns early. Tests declare it first, so it is destroyed last, after the locals built
// while the table was open.
struct MeshTableScope
{
    MeshTableScope() { InitMeshTable(256); }
    ~MeshTableScope()
    {
        ShutdownMeshTable();
        FreeMeshBuildBuffers();
    }
};

// Builds one list from a description: the map's own files first, then the common files, then the
// level textures. Each builder adds to the same list, and callers rely on the map's files leading
// it. It uses EXPECT, since ASSERT cannot be used in a function that returns a value, so a failed
// build is reported and whatever was gathered still comes back. The mesh table must be open before
// the call.
std::vector<MapModelFile> ModelOf(const char* text)
{
    MapBuild b;
    std::string error;
    EXPECT_TRUE(BuildMapSource(text, MAP_TOOL_VERSION, b, error)) << error;
    std::vector<MapModelFile> files;
    EXPECT_TRUE(BuildMapModel(b, files, error)) << error;
    EXPECT_TRUE(BuildMapCommonFiles(files, error)) << error;
    EXPECT_TRUE(BuildLevelTextures(files));
    return files;
}

TEST(MapModel, TwoRunsGiveTheSameFiles)
{
    MeshTableScope table;
    // Both runs share one process and one mesh table, so state left behind by the first would show
    // as a difference in the second.
    const std::vector<MapModelFile> a = ModelOf(kSmall), b = ModelOf(kSmall);
    // The loop below indexes b with a's positions, so unequal sizes must end the test here.
    ASSERT_EQ(a.size(), b.size());
    ASSERT_GE(a.size(), 2u);
    EXPECT_EQ(a[0].path, "Campaigns/Skirmish/Small/Map.MDL");
    EXPECT_EQ(a[1].path, "Campaigns/Skirmish/Small/Map.CNT");
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].path, b[i].path);
        EXPECT_FALSE(a[i].bytes.empty()) << a[i].path;
        EXPECT_EQ(a[i].bytes, b[i].bytes) << a[i].path;
    }
}

#ifdef ZYFOR_MAPS_TOOL
// The tool's program, in a process of its own, writes every file built here for the small map
// and the demo maps, and nothing else.
TEST(MapModel, TheToolsProgramWritesTheSameFiles)
{
    MeshTableScope table;
    datatest::ScratchFolder folder;
    std::vector<std::string> inputs = {folder.Write("small.txt", kSmall)};
    for (const char* demo : {"coast.txt", "delta.txt"})
        inputs.push_back(std::string(ZYFOR_SOURCE_DIR) + "/data/maps/" + demo);
    // Keyed by path, so the order in which files are added here does not matter, and each file
    // found on disk can be looked up directly.
    std::map<std::string, std::vector<uint8_t>> expected;
    std::vector<MapBuild> builds;
    std::string list, error;
    for (const std::string& input : inputs) {
        const std::vector<uint8_t> text = datatest::ReadFile(input);
        MapBuild b;
        ASSERT_TRUE(BuildMapSource(std::string(text.begin(), text.end()), MAP_TOOL_VERSION, b, error))
            << error;
        const std::string at = "Campaigns/Skirmish/" + b.name + "/";
        expected[at + "GameMap.Hex"] = b.map;
        expected[at + "details.TXT"] = datatest::Bytes(b.details);
        ASSERT_TRUE(EncodePng(b.thumbnail.data(), kThumbnailWidth, kThumbnailHeight, false,
                              expected[at + "thumbnail.png"]));
        // Mission and script are expected only when the map has them. An entry for an absent text
        // would break the final count, as the program would have no such file to write.
        if (!b.mission.empty())
            expected[at + "Mission.TXT"] = datatest::Bytes(b.mission);
        if (!b.script.empty())
            expected[at + "Script.TXT"] = datatest::Bytes(b.script);
        std::vector<MapModelFile> model;
        ASSERT_TRUE(BuildMapModel(b, model, error)) << error;
        for (MapModelFile& f : model)
            expected[f.path] = std::move(f.bytes);
        // One folder name a line, ended by CR LF, in the order of the inputs given to the program;
        // the list file is compared byte for byte, so the order counts.
        list += b.name + "\r\n";
        // The build is moved away here, so whatever reads b has to come before this line. It is
        // kept because the locale text is made from all the maps together.
        builds.push_back(std::move(b));
    }
    std::vector<MapModelFile> common;
    ASSERT_TRUE(BuildLevelTextures(common));
    ASSERT_TRUE(BuildMapCommonFiles(common, error)) << error;
    for (MapModelFile& f : common)
        expected[f.path] = std::move(f.bytes);
    expected["Campaigns/Skirmish/standardpassandplaymaps.TXT"] = datatest::Bytes(list);
    expected["Campaigns/Skirmish/Locale/eng.TXT"] = datatest::Bytes(LocaleText(builds));

    std::vector<std::string> arguments = {"--out", folder.Root() + "out"};
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    ASSERT_TRUE(datatest::RunProgram(ZYFOR_MAPS_TOOL, arguments));
    size_t written = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path("out"))) {
        if (!entry.is_regular_file())
            continue;
        ++written;
        // The generic form has forward slashes on every platform, which is how the expected keys
        // are spelled.
        const std::string path = entry.path().lexically_relative(folder.Path("out")).generic_string();
        const auto it = expected.find(path);
        ASSERT_NE(it, expected.end()) << path << " was not built here";
        EXPECT_FALSE(it->second.empty()) << path;
        EXPECT_TRUE(datatest::ReadFile(entry.path()) == it->second) << path;
    }
    // The loop shows that each written file is expected; equal counts then show that no expected
    // file is missing, since the walk meets each path once.
    EXPECT_EQ(written, expected.size());
}
#endif

TEST(MapModel, MapThatDoesNotReadIsRefused)
{
    MeshTableScope table;
    MapBuild b;
    b.name = "Broken";
    // Version 12 in two bytes, then a column count of 48, and the data ends before the row count.
    // The builder must report an error and add no files.
    b.map = {0x0C, 0x00, 0x30};
    std::vector<MapModelFile> files;
    std::string error;
    EXPECT_FALSE(BuildMapModel(b, files, error));
    EXPECT_TRUE(files.empty());
    EXPECT_FALSE(error.empty());
}

// The top byte of a pixel, 0 to 255. The shift is on an unsigned value, so a high alpha does not
// turn negative: 0xC8000000 gives 200.
int Alpha(uint32_t p)
{
    return int(p >> 24);
}

// Each atlas cell holds one crater: solid in its middle, clear at its corners, so neighbouring
// cells never bleed into a decal; the normals lie flat outside the crater and tilt on its walls;
// the shadow fades to nothing at its edge. The files decode back to the same pixels.
TEST(MapTextures, CratersSitInTheirCellsAndFilesDecode)
{
    const std::vector<uint32_t> atlas = CraterAtlasPixels(false), normals = CraterAtlasPixels(true);
    const auto at = [](const std::vector<uint32_t>& p, int x, int y) {
        return p[size_t(y) * kCraterAtlas + x];
    };
    for (int cell = 0; cell < 16; ++cell) {
        // Sixteen cells, four to a row: the low two bits pick the column and the rest the row.
        // Cell 6 starts two cells across and one down.
        const int left = (cell & 3) * kCraterCell, top = (cell >> 2) * kCraterCell;
        EXPECT_GT(Alpha(at(atlas, left + 32, top + 32)), 200) << cell;
        for (int corner = 0; corner < 4; ++corner) {
            // Bit 0 of corner picks the right edge and bit 1 the bottom one, so corner 2 is the
            // bottom left pixel. The minus one keeps the sample inside this cell, not on the first
            // pixel of the next.
            const int x = left + (corner & 1) * (kCraterCell - 1),
                      y = top + (corner >> 1) * (kCraterCell - 1);
            EXPECT_EQ(Alpha(at(atlas, x, y)), 0) << cell;
            // 0x8080FF is the flat normal: red and green at their midpoint, blue full. The mask
            // leaves alpha out of the comparison.
            EXPECT_EQ(at(normals, x, y) & 0xFFFFFFu, 0x8080FFu) << cell;
        }
        bool tilted = false;
        // Walks one pixel row through the cell. A blue below 0xF0 means that the normal leans away
        // from flat, and one such pixel is enough.
        for (int x = left; x < left + kCraterCell; ++x)
            tilted = tilted || (at(normals, x, top + 32) & 0xFFu) < 0xF0u;
        EXPECT_TRUE(tilted) << cell;
    }
    const std::vector<uint32_t> shadow = ShadowPixels();
    EXPECT_EQ(Alpha(shadow[0]), 0);
    EXPECT_GT(Alpha(shadow[size_t(kShadowSize / 2) * kShadowSize + kShadowSize / 2]), 150);

    std::vector<MapModelFile> files;
    ASSERT_TRUE(BuildLevelTextures(files));
    ASSERT_EQ(files.size(), 3u);
    // Must follow the order in which BuildLevelTextures adds its files: colours, normals, shadow.
    // The index also selects the comparison used below.
    const std::vector<uint32_t>* expected[] = {&atlas, &normals, &shadow};
    for (size_t i = 0; i < files.size(); ++i) {
        int w = 0, h = 0, alphaClass = 0;
        std::vector<uint32_t> pixels;
        ASSERT_EQ(DecodePng(files[i].bytes.data(), files[i].bytes.size(), w, h, alphaClass, pixels),
                  PngError::None)
            << files[i].path;
        ASSERT_EQ(pixels.size(), expected[i]->size()) << files[i].path;
        // For the normals, index 1, only the low 24 bits are compared; the other two images must
        // match in alpha as well.
        for (size_t p = 0; p < pixels.size(); ++p)
            if (i == 1)
                ASSERT_EQ(pixels[p] & 0xFFFFFFu, (*expected[i])[p] & 0xFFFFFFu) << files[i].path << " " << p;
            else
                ASSERT_EQ(pixels[p], (*expected[i])[p]) << files[i].path << " " << p;
    }
}

#ifdef ZYFOR_PROGRAM_DIR
// The scene base is laid over gtest's parameterised fixture, so the test has both the demo scene's
// set-up and GetParam for the map's folder name.
class MapModelDemoTest : public DemoSceneTestBase<::testing::TestWithParam<const char*>>
{
};

TEST_P(MapModelDemoTest, RayDownOnEachHexHitsItsSurface)
{
    const std::string folder = std::string("Campaigns/Skirmish/") + GetParam();
    HexGrid grid;
    ASSERT_TRUE(grid.LoadHexMap(folder));
    root_ = LoadModel(folder + "/Map");
    ASSERT_NE(root_, nullptr);
    const Mesh* mesh = GetNodeMesh(root_);
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(mesh->tree);
    EXPECT_TRUE(mesh->octree);
    SceneNode* tops = FindNodeByName(root_, "MapTopTree");
    ASSERT_NE(tops, nullptr);
    // Both demo maps have wooded cells.
    EXPECT_GT(tops->GetChildCount(), 0);
    // The trees stand over their hexes' centres; with the tops hidden the ground answers.
    tops->flags &= ~uint32_t(NodeFlagEnabled);
    // An identity parent puts the model's space and the grid's world space together, so the
    // heights compared below are in the same terms.
    UpdateWorldMatrices(root_, IdentityMatrix());

    int cells = 0;
    for (int row = 0; row < HEX_ROWS; ++row)
        for (int column = 0; column < HEX_COLUMNS; ++column) {
            const HexCoord h = MakeHexCoord(column, row);
            // Validity is tested first, so GetCell's result is read only for a hex on the map.
            // Cells without terrain have no surface to hit.
            if (!IsValidHex(h) || grid.GetCell(h)->terrain == TERRAIN_NONE)
                continue;
            ++cells;
            const Vec3 surface = grid.HexToWorldOnSurface(h);
            // Starts at height 40 straight above the hex's surface point and heads directly down,
            // so x and z already agree and the height is what the test measures.
            Ray ray{Vec3(surface.x, 40.0f, surface.z), Vec3(0.0f, -80.0f, 0.0f)};
            Vec3 point;
            float fraction = 0.0f;
            PickResult result;
            ASSERT_EQ(PickRay(point, fraction, result, root_, ray), 1) << column << "," << row;
            EXPECT_NEAR(point.y, surface.y, 0.01f) << column << "," << row;
            // The way back: the point hit must lead to the hex it came from, not to a neighbour.
            EXPECT_EQ(grid.PickNearestHex(point), h) << column << "," << row;
            // HasFailure also sees the EXPECTs before the loop, so if one of those failed the loop
            // ends after its first hex.
            if (HasFailure())
                return; // one hex's report is enough
        }
    // Without this, a map whose cells were all skipped would pass with nothing tested.
    EXPECT_GT(cells, 0);
}

// The values are folder names under Campaigns/Skirmish; the test builds its paths from them.
INSTANTIATE_TEST_SUITE_P(DemoMaps, MapModelDemoTest, ::testing::Values("Coast", "Delta"));
#endif

} // namespace
