// The markers DrawOverlays adds on the null back end: the material and height per flag
// combination, a computer side's turn, and a full item array.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "BattleFakes.h"
#include "MarkerTestSupport.h"
#include "battle/HexOverlays.h"
#include "core/ArchiveList.h"
#include "core/DataFile.h"
#include "platform/gpu/GpuDevice.h"
#include "render/Image.h"
#include "render/ImageSearch.h"
#include "render/Material.h"
#include "render/MaterialTable.h"
#include "render/TextureTable.h"
#include "scene/Mesh.h"
#include "scene/RenderList.h"

namespace {

// Runs the grid's DrawOverlays over overlay flags set by hand and reads the added items back as
// text. A test puts flags on hexes, may choose whose turn it is, and compares the resulting string
// with a literal. The marker mesh and materials are held outside the fixture and reached through
// global functions, so a test that forgets or reloads them changes what the next draw finds. The
// archive test also swaps the texture device, data root and active archive list.
class HexOverlayTest : public ::testing::Test
{
protected:
    HexOverlayTest() { world.Grid().SetTeamList(&world.list); }
    void MakeCurrent(int kind)
    {
        const Team* team = world.list.FindOrCreateTeam(kind);
        // The current team is set by slot, not by pointer, so the slot holding this team is
        // searched for first.
        for (int slot = 0; slot < TEAM_LIST_SLOTS; ++slot)
            if (world.list.GetTeam(slot) == team)
                world.list.SetCurrentIndex(slot);
    }
    // This replaces the hex's flags and does not add to them, so a table of rows can reuse one hex
    // with nothing left over from the row before.
    void Flag(HexCoord h, uint16_t flags) { world.Grid().MainLayer().overlay[HexCellIndex(h)] = flags; }
    // "material@height" per item, in order.
    std::string Draw(int capacity = 64)
    {
        RenderItems items(capacity, true);
        int n = world.Grid().DrawOverlays(items);
        std::string s;
        for (int i = 0; i < items.Count(); ++i) {
            DrawItem& item = items.Item(i);
            s += s.empty() ? "" : " ";
            // Row 3 of the item's matrix is its position. The height is rounded to tenths as an
            // int, so 0.3 above the ground reads "@3" and a marker lying on a surface at height 0
            // reads "@0".
            s += item.material->GetName().ToUtf8() + "@" +
                 std::to_string(int(item.world.row[3].y * 10.0f + 0.5f));
            // Masking first lets an item carry further flags; only the marker's own must all be
            // set.
            EXPECT_EQ(item.flags & HEX_MARKER_DRAW_FLAGS, HEX_MARKER_DRAW_FLAGS);
            EXPECT_EQ(item.object, GetMesh(GetHexMarkerModels().mesh));
        }
        // The returned number must match the items really added. This holds because the array
        // starts empty on each call.
        EXPECT_EQ(n, items.Count());
        return s;
    }

    // Declared before the world, so the tables are built first and destroyed last.
    MarkerTables tables;
    BattleWorld world;
};

TEST_F(HexOverlayTest, MaterialsAreMadeAsListed)
{
    const HexMarkerModels& models = GetHexMarkerModels();
    ASSERT_NE(models.mesh, 0);
    for (int m = 0; m < HEX_MARKER_COUNT; ++m) {
        const HexMarkerSpec& spec = GetHexMarkerSpec(m);
        const Material* material = GetMaterial(models.materials[m]);
        ASSERT_NE(material, nullptr) << spec.material;
        EXPECT_EQ(material->GetName().ToUtf8(), spec.material);
        EXPECT_EQ(material->sortOrder, 990);
        EXPECT_EQ(material->alphaMode, 2);
        EXPECT_EQ(material->blendMode, 3);
        EXPECT_EQ(material->nodeIndex, 1);
        EXPECT_EQ(material->colours[0].ToArgb(), spec.colour) << spec.material;
    }
    // A second load makes nothing new.
    const int mesh = models.mesh, first = models.materials[0];
    // The load reports success even though the markers exist already. The old handles were copied
    // into ints beforehand because models is a reference and would show any new values itself.
    EXPECT_TRUE(LoadMarkerModels());
    EXPECT_EQ(models.mesh, mesh);
    EXPECT_EQ(models.materials[0], first);
}

TEST_F(HexOverlayTest, ItemsPerFlagCombination)
{
    struct Row
    {
        uint16_t flags;
        int terrain;
        const char* items; // heights in tenths above the level-0 surface
    };
    const Row rows[] = {
        {0, TERRAIN_LAND, ""},
        {HEX_OVERLAY_MOVE, TERRAIN_LAND, "MarkerMove@0"},
        {HEX_OVERLAY_MOVE | HEX_OVERLAY_ROUTE, TERRAIN_LAND, "MarkerBest@0"},
        {HEX_OVERLAY_MOVE | HEX_OVERLAY_LANDING, TERRAIN_LAND, "LandingZone@0"},
        {HEX_OVERLAY_ATTACK | HEX_OVERLAY_ATTACK_AFTER_MOVE, TERRAIN_LAND, "FireMarkerExt@0"},
        {HEX_OVERLAY_CAPTURE | HEX_OVERLAY_CAPTURE_AFTER_MOVE, TERRAIN_LAND, "EngMarkerExt@0"},
        {HEX_OVERLAY_UNLOAD | HEX_OVERLAY_MOVE | HEX_OVERLAY_ATTACK, TERRAIN_LAND,
         "MarkerMove@0 MarkerDisEmbark@0 FireMarker@0"},
        {HEX_OVERLAY_EMBARK, TERRAIN_LAND, "MarkerEmbark@0"},
        {HEX_OVERLAY_EMBARK, TERRAIN_SEA, "MarkerEmbark@3"},
        {HEX_OVERLAY_MOVE | HEX_OVERLAY_EMBARK, TERRAIN_SEA, "MarkerMove@0 MarkerEmbark@3"},
    };
    const HexCoord h = MakeHexCoord(10, 10);
    for (const Row& row : rows) {
        // Level and height are put to zero so that the height in the string comes from the
        // marker's raise alone: embark reads 0 on land and 3 on sea.
        HexCell& cell = *world.Grid().GetCell(h);
        cell.terrain = row.terrain;
        cell.level = 0;
        cell.height = 0.0f;
        Flag(h, row.flags);
        EXPECT_EQ(Draw(), row.items) << std::hex << row.flags << " terrain " << row.terrain;
    }
}

TEST_F(HexOverlayTest, ComputerTurnShowsCaptureReachOnly)
{
    // Without the capture flag this hex shows nothing on the enemy's turn. The next one does have
    // it, and its capture and move flags together give a single move marker.
    Flag(MakeHexCoord(3, 3), HEX_OVERLAY_MOVE | HEX_OVERLAY_ATTACK);
    Flag(MakeHexCoord(4, 4), HEX_OVERLAY_CAPTURE | HEX_OVERLAY_MOVE);
    MakeCurrent(TEAM_ENEMY);
    EXPECT_EQ(Draw(), "MarkerMove@0");
    // The same flags on a human side's turn, and with no current team.
    MakeCurrent(TEAM_BLUE);
    // Items come hex by hex, with a hex's own markers side by side: move and fire for the first,
    // move and capture for the second.
    EXPECT_EQ(Draw(), "MarkerMove@0 FireMarker@0 MarkerMove@0 EngMarker@0");
    // No current team counts as a human turn here, so the markers stay complete.
    world.list.SetCurrentIndex(-1);
    EXPECT_EQ(Draw(), "MarkerMove@0 FireMarker@0 MarkerMove@0 EngMarker@0");
}

TEST_F(HexOverlayTest, FullArrayStopsAdding)
{
    // Ten hexes with two markers each ask for 20 items, while the array below holds 5. The odd
    // size makes the array fill up between the two markers of the third hex.
    for (int c = 0; c < 10; ++c)
        Flag(MakeHexCoord(c, 2), HEX_OVERLAY_MOVE | HEX_OVERLAY_ATTACK);
    RenderItems items(5, true);
    EXPECT_EQ(world.Grid().DrawOverlays(items), 5);
    EXPECT_EQ(items.Count(), 5);
    // Without markers made nothing is added.
    ForgetMarkerModels();
    RenderItems none(8, true);
    EXPECT_EQ(world.Grid().DrawOverlays(none), 0);
}

#ifdef ZYFOR_PROGRAM_DIR
// The marker pictures as the asset tool packed them into the demo archive.
TEST_F(HexOverlayTest, MarkerTexturesLoadFromTheDemoArchive)
{
    // The textures need a device to be made on; the null one takes them without drawing.
    std::unique_ptr<GpuDevice> device(CreateNullGpuDevice());
    SetTextureDevice(device.get());
    const std::string savedRoot = GetDataRoot();
    SetDataRoot(std::string(ZYFOR_PROGRAM_DIR) + "/");
    ArchiveList archives;
    archives.MountArchives(nullptr);
    ArchiveList* savedList = ActiveArchiveList();
    SetActiveArchiveList(&archives);
    // Loading again while markers exist makes nothing new, so the old ones are dropped to make
    // this load read the pictures from the archive.
    ForgetMarkerModels();
    const bool loaded = LoadMarkerModels();
    // Each picture: white, its shape in alpha (clear corners, an opaque rim).
    for (const char* name : {"Common/MoveMarker", "Common/FireMarker", "Common/ExitMarker"}) {
        Image image;
        ASSERT_TRUE(LoadImageByName(name, image)) << name;
        int opaque = 0, clear = 0;
        for (uint32_t p : image.pixels) {
            EXPECT_EQ(p & 0xffffffu, 0xffffffu) << name;
            // Partly clear pixels count in neither total, so soft edges between rim and gap are
            // allowed.
            opaque += (p >> 24) == 255 ? 1 : 0;
            clear += (p >> 24) == 0 ? 1 : 0;
        }
        EXPECT_EQ(image.Pixel(0, 0) >> 24, 0u) << name;
        EXPECT_GT(opaque, 200) << name;
        EXPECT_GT(clear, 400) << name;
    }
    SetActiveArchiveList(savedList);
    SetDataRoot(savedRoot);
    // The destructor runs on every exit from here on, a failed assertion included, and before the
    // device declared above is freed. It forgets the markers, empties and restarts the texture
    // table, then clears the device pointer, which would otherwise dangle in the tests that
    // follow.
    struct DeviceReset
    {
        ~DeviceReset()
        {
            ForgetMarkerModels();
            ShutdownTextures();
            InitTextures(64);
            SetTextureDevice(nullptr);
        }
    } reset;
    // These checks wait until the clean-up object exists, because a failing ASSERT returns from
    // the test at once.
    ASSERT_GE(archives.MountedCount(), 1);
    EXPECT_TRUE(loaded);
    for (int m = 0; m < HEX_MARKER_COUNT; ++m) {
        const Material* material = GetMaterial(GetHexMarkerModels().materials[m]);
        ASSERT_NE(material, nullptr);
        const int texture = material->GetTextureSlot(0);
        EXPECT_NE(texture, 0) << GetHexMarkerSpec(m).texture;
        EXPECT_EQ(GetTextureWidth(texture), 64) << GetHexMarkerSpec(m).texture;
    }
    // Markers sharing a picture share its texture.
    const HexMarkerModels& models = GetHexMarkerModels();
    // Move and best differ in colour only, so both must hold the same texture handle; fire has a
    // picture of its own.
    EXPECT_EQ(GetMaterial(models.materials[HEX_MARKER_MOVE])->GetTextureSlot(0),
              GetMaterial(models.materials[HEX_MARKER_BEST])->GetTextureSlot(0));
    EXPECT_NE(GetMaterial(models.materials[HEX_MARKER_MOVE])->GetTextureSlot(0),
              GetMaterial(models.materials[HEX_MARKER_FIRE])->GetTextureSlot(0));
}
#endif

} // namespace
