// Test fonts for the text tests: ".QGL" bytes laid down field by field from the file layout
// (never by the font tool, so a mistake of the tool cannot hide one of the reader), and a font
// whose drawing slots record what they are given.
#pragma once

#include "core/DataFile.h"
#include "core/Engine.h"
#include "core/EngineTestSupport.h"
#include "platform/gpu/GpuDevice.h"
#include "render/TextureTable.h"
#include "ui/Font.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace uitest {

struct QglSpec
{
    int version = 2;
    int last = 126;
    int blockLength = 0;
    int height = 16;
    int lineSpacing = 18;
    int baseline = 12;
    std::function<GlyphRect(int)> glyph = [](int) { return GlyphRect{}; };
    std::function<int(int, int)> advance = [](int, int) { return 0; };
};

inline std::vector<uint8_t> MakeQgl(const QglSpec& s)
{
    std::vector<uint8_t> b;
    auto u8 = [&](int v) { b.push_back(uint8_t(v)); };
    auto u16 = [&](int v) {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
    };
    u8(s.version);
    u8(0x5A);
    u16(s.blockLength);
    for (int i = 0; i < s.blockLength; ++i)
        u8(0xEE);
    u8(s.last);
    u8(1);
    u8(2);
    u8(3);
    u8(s.height);
    u8(s.lineSpacing);
    u8(s.baseline);
    if (s.version >= 3)
        u8(0x77);
    for (int c = 33; c <= s.last; ++c) {
        GlyphRect g = s.glyph(c);
        u16(g.x);
        u16(g.y);
        u16(g.width);
        u16(g.height);
    }
    for (int a = 32; a <= s.last; ++a)
        for (int c = 32; c <= s.last; ++c) {
            if (s.version <= 1)
                u8(s.advance(a, c));
            else
                u16(s.advance(a, c));
        }
    return b;
}

// The layout tests' font: every glyph 10 wide and 16 high at texel x = its code, every
// advance 10 (space included) except "A" before "V", which kerns to 7.
inline QglSpec SyntheticSpec()
{
    QglSpec s;
    s.glyph = [](int c) { return GlyphRect{c, 0, 10, 16}; };
    s.advance = [](int a, int b) { return (a == 'A' && b == 'V') ? 7 : 10; };
    return s;
}

class RecordingFont : public Font
{
public:
    void BeginDraw() override
    {
        ClearIcons();
        ++begins;
    }
    void DrawGlyph(int penX, int penY, ArgbColour colour, const GlyphRect& glyph) override
    {
        char buffer[64];
        char c = glyph.width == 0 ? '_' : char(glyph.x);
        if (colour == ColourWhite)
            std::snprintf(buffer, sizeof buffer, "%c%d,%d", c, penX, penY);
        else
            std::snprintf(buffer, sizeof buffer, "%c%d,%d:%08x", c, penX, penY, unsigned(colour));
        if (!log.empty())
            log += ' ';
        log += buffer;
    }
    void BeforeText() override { ++hooks; }
    void EndDraw(int finish) override
    {
        ++ends;
        if (finish)
            FlushIcons();
    }

    std::string log;
    int begins = 0;
    int hooks = 0;
    int ends = 0;
};

inline std::unique_ptr<RecordingFont> MakeSyntheticFont()
{
    auto font = std::make_unique<RecordingFont>();
    std::vector<uint8_t> bytes = MakeQgl(SyntheticSpec());
    ReadFontMetrics(*font, bytes.data(), bytes.size());
    return font;
}

// A headless engine with the texture table on the null GPU device, reading loose files below
// a data root (no archives unless the test mounts some); no default font at start or end.
class TextureEngine
{
public:
    explicit TextureEngine(const std::string& dataRoot)
    {
        device_ = CreateNullGpuDevice();
        SetTextureDevice(device_);
        EngineSteps steps;
        steps.createRoot = [](const AppConfig&) -> Engine* { return new HeadlessEngine(); };
        AppConfig config;
        config.title = "TextTest";
        engine_ = CreateEngine(config, steps);
        SetActiveArchiveList(nullptr);
        SetDataRoot(dataRoot);
        InitTextures();
        ClearDefaultFont();
    }
    ~TextureEngine()
    {
        ClearDefaultFont();
        ShutdownTextures();
        SetActiveArchiveList(nullptr);
        delete engine_;
        SetTextureDevice(nullptr);
        delete device_;
    }
    TextureEngine(const TextureEngine&) = delete;
    TextureEngine& operator=(const TextureEngine&) = delete;
    bool Ok() const { return engine_ != nullptr; }

private:
    GpuDevice* device_ = nullptr;
    Engine* engine_ = nullptr;
};

} // namespace uitest
