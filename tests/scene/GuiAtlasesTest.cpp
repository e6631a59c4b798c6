// The asset tool's GUI atlases: a small table's pixels predicted cell by cell, the table's
// refusals with their line, and every table of data/gui/ packed into DataPC.zip as a picture
// the engine's PNG reader decodes to the very pixels the table gives, the tool's program writing
// those bytes on every run.
#include "tools/zyfor-assets/GuiAtlases.h"

#include "core/DataTestSupport.h"
#include "core/ZipArchive.h"
#include "render/PngFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One cell of each shape is drawn into a 16 x 8 picture, and single pixels are compared with
// values worked out by hand. Cell d comes last and covers x 2 to 5, y 2 to 3, so it overlaps both
// a and b and shows that a later cell replaces what earlier ones left.
TEST(GuiAtlases, CellsDrawTheirShapesInTableOrder)
{
    ScenePicture p;
    std::string error;
    ASSERT_TRUE(DrawGuiAtlas("atlas 16 8   # comment\n"
                             "cell a 0 0 4 4 FF102030\n"
                             "cell b 4 0 4 4 80FFFFFF disc\n"
                             "cell c 8 0 6 6 FF00FF00 frame\n"
                             "cell d 2 2 4 2 FFFF0000\n",
                             "GUI/Test", p, error))
        << error;
    EXPECT_EQ(p.name, "GUI/Test");
    ASSERT_EQ(p.width, 16);
    ASSERT_EQ(p.height, 8);
    // Pixels are stored row by row, so (5, 3) is element 3 * 16 + 5 = 53. The fixed 16 holds only
    // because the width was asserted above.
    auto at = [&](int x, int y) { return p.pixels[size_t(y) * 16 + size_t(x)]; };
    EXPECT_EQ(at(0, 0), 0xFF102030u);
    EXPECT_EQ(at(1, 1), 0xFF102030u);
    EXPECT_EQ(at(2, 2), 0xFFFF0000u); // d over a and b
    EXPECT_EQ(at(5, 3), 0xFFFF0000u);
    EXPECT_EQ(at(4, 0), 0u); // the disc's corner stays clear
    // The cell's colour is stored as the table gives it: alpha 0x80 does not darken the white.
    EXPECT_EQ(at(6, 1), 0x80FFFFFFu);
    EXPECT_EQ(at(8, 0), 0xFF00FF00u);
    // The frame's far corner is 8 + 6 - 1 = 13 across and 0 + 6 - 1 = 5 down, so a cell's right
    // and bottom edges are exclusive.
    EXPECT_EQ(at(13, 5), 0xFF00FF00u);
    EXPECT_EQ(at(10, 2), 0u); // inside the frame
    EXPECT_EQ(at(15, 7), 0u); // outside every cell
    EXPECT_EQ(at(0, 6), 0u);
}

TEST(GuiAtlases, RefusesBadTablesWithTheirLine)
{
    const struct
    {
        const char* table;
        const char* error;
    } cases[] = {
        {"", "line 0: no atlas line"},
        {"cell a 0 0 1 1 FFFFFFFF\n", "line 1: a cell before the atlas line"},
        {"atlas 0 8\n", "line 1: an atlas needs a width and a height of 1 to 4096"},
        {"atlas 8 8\natlas 8 8\n", "line 2: a second atlas line"},
        {"atlas 8 8\ncell a 4 4 5 1 FFFFFFFF\n", "line 2: cell a is not inside the atlas"},
        {"atlas 8 8\ncell a -1 0 1 1 FFFFFFFF\n", "line 2: cell a is not inside the atlas"},
        {"atlas 8 8\ncell a 0 0 1 1 FFFFFF\n", "line 2: cell a needs an ARGB colour of 8 hex digits"},
        {"atlas 8 8\ncell a 0 0 1 1 FFFFFFFG\n", "line 2: cell a needs an ARGB colour of 8 hex digits"},
        {"atlas 8 8\n\ncell a 0 0 1 1 FFFFFFFF star\n", "line 3: cell a: unknown shape star"},
        {"atlas 8 8\ncell a 0 0 1\n", "line 2: a cell needs a name, a rectangle and a colour"},
        {"atlas 8 8\nline\n", "line 2: unknown item line"},
    };
    for (const auto& c : cases) {
        // Both are fresh for each case, so no message carries over from the one before.
        ScenePicture p;
        std::string error;
        EXPECT_FALSE(DrawGuiAtlas(c.table, "GUI/Bad", p, error)) << c.table;
        EXPECT_EQ(error, c.error) << c.table;
    }
}

#ifdef ZYFOR_PROGRAM_DIR
std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The icon rows the fonts' inline icons read: "GUI/ingameUi" cells n x 32, 120 (32 x 32) and
// "GUI/ButtonBits" cells n x 56, 790 (52 x 52), each filled from its top-left pixel on.
TEST(GuiAtlases, TheArchiveHoldsEveryTableAsItsPicture)
{
    MemoryZipArchive zip;
    ASSERT_TRUE(zip.OpenZip((fs::path(ZYFOR_PROGRAM_DIR) / "DataPC.zip").string()));
    // Counted so that a folder without tables fails after the loop instead of passing with nothing
    // checked.
    int tables = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(ZYFOR_SOURCE_DIR) / "data" / "gui")) {
        if (entry.path().extension() != ".txt")
            continue;
        ++tables;
        // The file's stem names both the picture and its entry: ingameUi.txt becomes
        // "GUI/ingameUi", packed as "GUI/ingameUi.png".
        const std::string name = "GUI/" + entry.path().stem().string();
        // Two separate pictures from the same text catch output that varies from call to call.
        ScenePicture drawn, again;
        std::string error;
        const std::string table = ReadText(entry.path());
        ASSERT_TRUE(DrawGuiAtlas(table, name, drawn, error)) << name << ": " << error;
        ASSERT_TRUE(DrawGuiAtlas(table, name, again, error)) << name << ": " << error;
        EXPECT_EQ(drawn.pixels, again.pixels) << name;
        std::vector<uint8_t> png;
        ASSERT_TRUE(zip.ExtractByName(name + ".png", png)) << name;
        int width = 0, height = 0, alphaClass = 0;
        std::vector<uint32_t> pixels;
        ASSERT_EQ(DecodePng(png.data(), png.size(), width, height, alphaClass, pixels), PngError::None)
            << name;
        EXPECT_EQ(width, drawn.width) << name;
        EXPECT_EQ(height, drawn.height) << name;
        // Compared inside EXPECT_TRUE so that a mismatch prints the table's name and not the
        // contents of two pixel vectors.
        EXPECT_TRUE(pixels == drawn.pixels) << name;
    }
    EXPECT_GE(tables, 2);

    const struct
    {
        const char* name;
        int step, y, size, count;
    } rows[] = {{"GUI/ingameUi", 32, 120, 32, 16}, {"GUI/ButtonBits", 56, 790, 52, 16}};
    for (const auto& row : rows) {
        std::vector<uint8_t> png;
        ASSERT_TRUE(zip.ExtractByName(std::string(row.name) + ".png", png)) << row.name;
        int width = 0, height = 0, alphaClass = 0;
        std::vector<uint32_t> pixels;
        ASSERT_EQ(DecodePng(png.data(), png.size(), width, height, alphaClass, pixels), PngError::None);
        for (int n = 0; n < row.count; ++n) {
            // Samples the icon's centre: for icon 15 of ButtonBits, x = 15 * 56 + 26 = 866 and y =
            // 790 + 26 = 816.
            const int cx = n * row.step + row.size / 2, cy = row.y + row.size / 2;
            ASSERT_LT(cx, width);
            // The top byte of an ARGB pixel is its alpha, so this asks for an opaque centre
            // whatever the colour.
            EXPECT_EQ(pixels[size_t(cy) * size_t(width) + size_t(cx)] >> 24, 0xFFu)
                << row.name << " icon " << n;
        }
    }
}

#ifdef ZYFOR_ASSETS_TOOL
// The tool's program, run twice in processes of its own, writes the archive's bytes both times.
TEST(GuiAtlases, TheToolsProgramWritesTheArchivesBytes)
{
    MemoryZipArchive zip;
    ASSERT_TRUE(zip.OpenZip((fs::path(ZYFOR_PROGRAM_DIR) / "DataPC.zip").string()));
    datatest::ScratchFolder folder;
    for (const char* atlas : {"ingameUi", "ButtonBits"}) {
        const std::string table = (fs::path(ZYFOR_SOURCE_DIR) / "data/gui" / atlas).string() + ".txt";
        // Each run gets its own output folder, so the second cannot overwrite the first. The
        // program puts its picture under GUI/ below the folder passed as last argument.
        ASSERT_TRUE(datatest::RunProgram(ZYFOR_ASSETS_TOOL, {"gui", table, folder.Root() + "a"}));
        ASSERT_TRUE(datatest::RunProgram(ZYFOR_ASSETS_TOOL, {"gui", table, folder.Root() + "b"}));
        const std::string entry = std::string("GUI/") + atlas + ".png";
        std::vector<uint8_t> packed;
        ASSERT_TRUE(zip.ExtractByName(entry, packed)) << entry;
        // Matching both outputs to the packed entry also shows that they equal each other.
        EXPECT_TRUE(datatest::ReadFile(folder.Path("a") / entry) == packed) << entry;
        EXPECT_TRUE(datatest::ReadFile(folder.Path("b") / entry) == packed) << entry;
    }
}
#endif
#endif

} // namespace
