// The font tool: two runs give the same bytes, LoadFont reads every font it writes, its sheets
// are white premultiplied with power-of-two sides, and its pair advances kern.
#include "UiTestSupport.h"
#include "core/DataTestSupport.h"
#include "render/PngFile.h"
#include "ui/Font.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#ifdef ZYFOR_FONT_TOOL

namespace {

namespace fs = std::filesystem;

// Paths have no extension: the tests add ".QGL" or ".png" to reach the files themselves, while
// LoadFont takes the bare name. The folder part matches the layout the tool writes under its
// output folder.
const char* const kFonts[] = {"Common/TinyFont",  "Common/MainFont", "Common/LargeFont", "Common/MedFont",
                              "Common/TitleFont", "Common/EpicFont", "Common/Comic"};

// A file that cannot be opened gives an empty vector, not an error, so a caller has to notice the
// emptiness itself.
std::vector<uint8_t> ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class FontToolTest : public ::testing::Test
{
protected:
    // Runs the tool into a folder of the scratch folder.
    bool Run(const std::string& folder, const std::string& options = "")
    {
        // The tool, list and output paths are quoted so that spaces in them survive the shell. The
        // options are not, so "--version 1" arrives as two arguments.
        const std::string command = std::string("\"") + ZYFOR_FONT_TOOL + "\" " + options + " \"" +
                                    ZYFOR_FONT_LIST + "\" \"" + (root_ / folder).string() + "\"";
        return std::system(command.c_str()) == 0;
    }

    datatest::ScratchFolder folder_;
    // Declared after folder_ because members are initialised in declaration order and this
    // initialiser calls folder_.
    fs::path root_ = folder_.Path("");
};

TEST_F(FontToolTest, TwoRunsGiveTheSameBytes)
{
    ASSERT_TRUE(Run("a"));
    ASSERT_TRUE(Run("b"));
    for (const char* name : kFonts) {
        for (const char* extension : {".QGL", ".png"}) {
            std::vector<uint8_t> a = ReadAll(root_ / "a" / (std::string(name) + extension));
            // Without this check two missing files would both read as empty and compare equal.
            ASSERT_FALSE(a.empty()) << name << extension;
            EXPECT_EQ(a, ReadAll(root_ / "b" / (std::string(name) + extension))) << name << extension;
        }
    }
}

TEST_F(FontToolTest, LoadFontReadsEveryFontAndPairsKern)
{
    ASSERT_TRUE(Run("data"));
    // The engine's data root is the tool's output folder, so the names in kFonts resolve as they
    // stand.
    uitest::TextureEngine engine((root_ / "data").string());
    ASSERT_TRUE(engine.Ok());
    for (const char* name : kFonts) {
        auto font = std::make_unique<uitest::RecordingFont>();
        ASSERT_EQ(LoadFont(name, *font), 1) << name;
        EXPECT_EQ(font->lastChar, 255);
        EXPECT_GT(font->glyphHeight, 0);
        EXPECT_GE(font->baseline, font->glyphHeight / 2) << name;
        // "AV" advances less than "A" alone (the end of a text).
        EXPECT_LT(font->pairAdvance['A']['V'], font->pairAdvance['A'][0]) << name;
        // Cells are a line tall; 127..159 have none.
        EXPECT_EQ(font->Glyph('g').height, font->glyphHeight);
        EXPECT_EQ(font->Glyph(130).width, 0);
        EXPECT_GT(font->Glyph(0xE9).width, 0); // U+00E9
        // The sheet: power-of-two sides, white premultiplied.
        std::vector<uint8_t> png = ReadAll(root_ / "data" / (std::string(name) + ".png"));
        int w = 0, h = 0, alphaClass = 0;
        std::vector<uint32_t> pixels;
        ASSERT_EQ(DecodePng(png.data(), png.size(), w, h, alphaClass, pixels), PngError::None);
        // A power of two shares no bit with the number below it: 256 & 255 is 0, but 192 & 191 is
        // 128.
        EXPECT_EQ(w & (w - 1), 0);
        EXPECT_EQ(h & (h - 1), 0);
        EXPECT_FLOAT_EQ(font->texWidth, float(w));
        for (uint32_t p : pixels) {
            const uint32_t a = p >> 24;
            // Premultiplied white has its colour channels equal to its alpha, so alpha 0x80 must
            // give 0x80808080 and a clear texel must be 0.
            ASSERT_EQ(p, (a << 24) | (a << 16) | (a << 8) | a);
        }
    }
}

TEST_F(FontToolTest, OtherVersionsReadBackAlike)
{
    ASSERT_TRUE(Run("v1", "--version 1"));
    ASSERT_TRUE(Run("v2"));
    ASSERT_TRUE(Run("v3", "--version 3"));
    for (const char* name : kFonts) {
        // Filled in folder order: index 0 is the version 1 run, 1 the run without options, 2 the
        // version 3 run.
        auto fonts = std::vector<std::unique_ptr<uitest::RecordingFont>>();
        for (const char* folder : {"v1", "v2", "v3"}) {
            std::vector<uint8_t> bytes = ReadAll(root_ / folder / (std::string(name) + ".QGL"));
            fonts.push_back(std::make_unique<uitest::RecordingFont>());
            ASSERT_TRUE(ReadFontMetrics(*fonts.back(), bytes.data(), bytes.size())) << folder << name;
        }
        for (int c = 33; c <= 255; ++c) {
            EXPECT_EQ(fonts[0]->Glyph(c).x, fonts[2]->Glyph(c).x);
            // 0 is the end of the text, whose advance the reader fills in from the glyph width; 32
            // is the space, and 200 lies outside ASCII.
            for (int d : {0, 32, int('A'), int('V'), 200}) {
                // Small fonts' advances fit the signed bytes of version 1.
                EXPECT_EQ(fonts[0]->pairAdvance[c][d], fonts[1]->pairAdvance[c][d]) << name << c << d;
                EXPECT_EQ(fonts[2]->pairAdvance[c][d], fonts[1]->pairAdvance[c][d]);
            }
        }
    }
}

} // namespace

#endif
