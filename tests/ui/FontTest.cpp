// The ".QGL" reader over hand-written byte tables, and LoadFont over a scratch data folder.
#include "ui/Font.h"

#include "UiTestSupport.h"
#include "core/DataTestSupport.h"
#include "platform/ImageCodecs.h"

#include <gtest/gtest.h>

namespace {

using uitest::MakeQgl;
using uitest::QglSpec;
using uitest::RecordingFont;

// Version 1, a skipped block of 2 bytes, glyphs for 33 and 34, 3 x 3 byte advances.
const std::vector<uint8_t> kVersion1 = {
    1,    0,    2,    0, 0xAA, 0xBB,       // version, unread, n = 2, the block
    34,   9,    9,    9,                   // L, three unread bytes
    16,   18,   12,                        // height, line spacing, baseline
    1,    0,    2,    0, 3,    0,    4, 0, // glyph 33: x 1, y 2, w 3, h 4
    5,    0,    6,    0, 7,    0,    8, 0, // glyph 34
    0x05, 0x06, 0x07,                      // 32 before 32, 33, 34
    0xFF, 0x02, 0x03,                      // 33 before ...
    0x04, 0x05, 0x06,                      // 34 before ...
};

// Version 3: the extra header byte, 16-bit advances; L = 33.
const std::vector<uint8_t> kVersion3 = {
    3,    0,    0,    0,                  // version, unread, n = 0
    33,   0,    0,    0,                  // L
    20,   22,   15,   0x99,               // height, spacing, baseline, the version-3 byte
    10,   0,    20,   0,    30, 0, 40, 0, // glyph 33
    0x10, 0x00, 0xFE, 0xFF,               // 32 before 32: 16; 32 before 33: -2
    0x2C, 0x01, 0x00, 0x80,               // 33 before 32: 300; 33 before 33: -32768
};

TEST(FontReader, VersionOneReadsSignedBytesAndFillsEndAdvances)
{
    auto font = std::make_unique<RecordingFont>();
    ASSERT_TRUE(ReadFontMetrics(*font, kVersion1.data(), kVersion1.size()));
    EXPECT_EQ(font->firstChar, 33);
    EXPECT_EQ(font->lastChar, 34);
    EXPECT_EQ(font->glyphHeight, 16);
    EXPECT_EQ(font->GetLineSpacing(), 18);
    EXPECT_EQ(font->baseline, 12);
    EXPECT_EQ(font->Glyph(34).x, 5);
    EXPECT_EQ(font->Glyph(34).height, 8);
    EXPECT_EQ(font->pairAdvance[33][32], -1); // the byte 0xFF
    EXPECT_EQ(font->pairAdvance[34][34], 6);
    // At the end of a text: the glyph width, whatever the file says; a space as before a space.
    EXPECT_EQ(font->pairAdvance[33][0], 3);
    EXPECT_EQ(font->pairAdvance[34][0], 7);
    EXPECT_EQ(font->pairAdvance[32][0], 5);
    EXPECT_EQ(font->colourSlots[0], ColourWhite);
    EXPECT_EQ(font->colourSlots[1], 0u);
}

TEST(FontReader, VersionThreeSkipsItsExtraByteAndReadsSixteenBits)
{
    auto font = std::make_unique<RecordingFont>();
    ASSERT_TRUE(ReadFontMetrics(*font, kVersion3.data(), kVersion3.size()));
    EXPECT_EQ(font->glyphHeight, 20);
    EXPECT_EQ(font->baseline, 15);
    EXPECT_EQ(font->Glyph(33).x, 10);
    EXPECT_EQ(font->Glyph(33).width, 30);
    EXPECT_EQ(font->pairAdvance[32][33], -2);
    EXPECT_EQ(font->pairAdvance[33][32], 300);
    EXPECT_EQ(font->pairAdvance[33][33], -32768);
    EXPECT_EQ(font->pairAdvance[33][0], 30);
    EXPECT_EQ(font->pairAdvance[32][0], 16);
}

TEST(FontReader, ShortFilesAreRefusedWithTheTablesZeroed)
{
    for (const std::vector<uint8_t>* table : {&kVersion1, &kVersion3}) {
        for (size_t size = 0; size < table->size(); ++size) {
            auto font = std::make_unique<RecordingFont>();
            font->glyphs[40].width = 9;
            font->pairAdvance[40][40] = 9;
            EXPECT_FALSE(ReadFontMetrics(*font, table->data(), size)) << size;
            EXPECT_EQ(font->glyphs[40].width, 0);
            EXPECT_EQ(font->pairAdvance[40][40], 0);
            EXPECT_EQ(font->lastChar, 0);
        }
    }
    // A block length that runs past the end.
    std::vector<uint8_t> huge = {2, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0};
    auto font = std::make_unique<RecordingFont>();
    EXPECT_FALSE(ReadFontMetrics(*font, huge.data(), huge.size()));
}

TEST(FontReader, LastCharacterBelowTheFirstGlyphMeansNoGlyphs)
{
    // L = 20: the header alone. L = 32: one advance, space before space.
    const std::vector<uint8_t> none = {2, 0, 0, 0, 20, 0, 0, 0, 8, 9, 7};
    auto font = std::make_unique<RecordingFont>();
    ASSERT_TRUE(ReadFontMetrics(*font, none.data(), none.size()));
    EXPECT_EQ(font->lastChar, 20);
    EXPECT_EQ(font->glyphHeight, 8);
    std::vector<uint8_t> space = {2, 0, 0, 0, 32, 0, 0, 0, 8, 9, 7, 4, 0};
    ASSERT_TRUE(ReadFontMetrics(*font, space.data(), space.size()));
    EXPECT_EQ(font->pairAdvance[32][32], 4);
    EXPECT_EQ(font->pairAdvance[32][0], 4);
    space.pop_back();
    EXPECT_FALSE(ReadFontMetrics(*font, space.data(), space.size()));
}

TEST(FontReader, UpperCaseOnlyFontHasNoLowerCase)
{
    QglSpec spec = uitest::SyntheticSpec();
    spec.last = 90;
    std::vector<uint8_t> bytes = MakeQgl(spec);
    auto font = std::make_unique<RecordingFont>();
    ASSERT_TRUE(ReadFontMetrics(*font, bytes.data(), bytes.size()));
    EXPECT_EQ(font->Glyph('Z').width, 10);
    for (int c = 'a'; c <= 'z'; ++c) {
        EXPECT_EQ(font->Glyph(c).width, 0);
        EXPECT_EQ(font->pairAdvance[c][0], 0);
        EXPECT_EQ(font->pairAdvance['A'][c], 0);
        EXPECT_EQ(font->pairAdvance[c]['A'], 0);
    }
}

class LoadFontTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(engine_.Ok()); }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) { folder_.Write(name, bytes); }
    void WritePng(const std::string& name, int w, int h)
    {
        std::vector<uint32_t> pixels(size_t(w) * size_t(h), 0xFFFFFFFFu);
        std::vector<uint8_t> file;
        ASSERT_TRUE(EncodePng(pixels.data(), w, h, true, file));
        Write(name, file);
    }

    datatest::ScratchFolder folder_;
    uitest::TextureEngine engine_{folder_.Root()};
};

TEST_F(LoadFontTest, ReadsTextureAndMetricsAndTheFirstFontStaysTheDefault)
{
    WritePng("Common/First.png", 64, 32);
    Write("Common/First.QGL", kVersion1);
    WritePng("Common/Second.png", 16, 16);
    Write("Common/Second.QGL", kVersion3);
    auto first = std::make_unique<RecordingFont>();
    auto second = std::make_unique<RecordingFont>();
    ASSERT_EQ(LoadFont("Common/First", *first), 1);
    EXPECT_NE(first->textureId, 0);
    EXPECT_FLOAT_EQ(first->texWidth, 64.0f);
    EXPECT_FLOAT_EQ(first->invTexHeight, 1.0f / 32.0f);
    EXPECT_EQ(first->lastChar, 34);
    EXPECT_EQ(DefaultFont(), first.get());
    ASSERT_EQ(LoadFont("Common/Second.png", *second), 1); // the extension gives way to ".QGL"
    EXPECT_EQ(second->glyphHeight, 20);
    EXPECT_EQ(DefaultFont(), first.get());
    // A font the game deletes does not stay the default.
    first.reset();
    EXPECT_EQ(DefaultFont(), nullptr);
}

TEST_F(LoadFontTest, MissingOrDamagedFilesGiveZero)
{
    auto font = std::make_unique<RecordingFont>();
    EXPECT_EQ(LoadFont("Nothing", *font), 0);
    EXPECT_EQ(font->textureId, 0);

    WritePng("NoMetrics.png", 8, 8);
    EXPECT_EQ(LoadFont("NoMetrics", *font), 0);
    EXPECT_NE(font->textureId, 0); // the texture fields stay set
    EXPECT_EQ(DefaultFont(), nullptr);

    WritePng("Short.png", 8, 8);
    Write("Short.QGL", std::vector<uint8_t>(kVersion1.begin(), kVersion1.end() - 1));
    EXPECT_EQ(LoadFont("Short", *font), 0);
    EXPECT_EQ(font->lastChar, 0);
    EXPECT_EQ(font->Glyph(33).width, 0);
    EXPECT_EQ(DefaultFont(), nullptr);
}

} // namespace
