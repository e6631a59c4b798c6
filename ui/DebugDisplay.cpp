/*
 * Keeps the debug text and the smoothed frame counts in one state object and draws them over a
 * frame. DrawDebugDisplays draws the statistics first and the text over them; each part checks its
 * own switch and the default font, so either can be off. The counts are folded in as the overlay
 * is drawn, so they stand still while it is off, and a second draw in one frame would smooth them
 * twice.
 */
#include "ui/DebugDisplay.h"

#include "core/Engine.h"
#include "core/FrameTimer.h"
#include "render/TextureTable.h"
#include "ui/Font.h"
#include "ui/QuadBatch2D.h"
#include "ui/Text.h"

#include <cmath>
#include <string>

namespace {

struct DebugTextState
{
    std::string lines[kDebugTextLines];
    int shown = 0;
    ResourceCountHook materials = nullptr;
    ResourceCountHook meshes = nullptr;
    OverlayStatistics overlay;
};

DebugTextState& State()
{
    static DebugTextState state;
    return state;
}

// A stored 0 means no value yet and takes the raw count. After that, 100 followed by 200 gives
// 110, then 119 if 200 comes again.
double Smooth(double smoothed, int raw)
{
    return smoothed == 0.0 ? double(raw) : 0.9 * smoothed + 0.1 * double(raw);
}

// Rounds up to a whole number: 110.2 shows as 111. Adding slightly less than 1 keeps a whole value
// with a tiny rounding error, such as 110.000001, at 110.
void AppendSmoothed(EngineString& out, double value)
{
    FormatThousands(int(std::floor(value + 0.99999)), out, 1);
}

} // namespace

void SetDebugTextLine(int index, const char* text)
{
    if (index < 0 || index >= kDebugTextLines)
        return;
    State().lines[index] = text ? text : "";
}

// The pointer leads into the stored line, so it holds only until that line is set again or
// cleared.
const char* DebugTextLine(int index)
{
    if (index < 0 || index >= kDebugTextLines)
        return "";
    return State().lines[index].c_str();
}

void SetDebugTextShown(int on)
{
    State().shown = on ? 1 : 0;
}

int DebugTextShown()
{
    return State().shown;
}

void ClearDebugText()
{
    // Swapping with a temporary gives the memory back; clear() would usually keep each line's
    // buffer.
    for (std::string& line : State().lines)
        std::string().swap(line);
    State().shown = 0;
}

void DrawDebugText(RenderTarget* target)
{
    Font* font = DefaultFont();
    if (!State().shown || !font)
        return;
    for (int i = 0; i < kDebugTextLines; ++i) {
        const std::string& line = State().lines[i];
        if (!line.empty())
            DrawTextAlignedC(line.c_str(), *font, 0, 0, 16 * i, target);
    }
}

void SetOverlayCountHooks(ResourceCountHook materials, ResourceCountHook meshes)
{
    State().materials = materials;
    State().meshes = meshes;
}

void OverlayStatistics::Update(const FrameCounters& counters)
{
    vertices = Smooth(vertices, counters.vertices);
    triangles = Smooth(triangles, counters.primitives);
    drawCalls = Smooth(drawCalls, counters.drawCalls);
    batches = Smooth(batches, counters.instances);
}

OverlayStatistics& OverlayState()
{
    return State().overlay;
}

void FormatOverlayLines(EngineString out[5], double smoothedFrameMs, const OverlayStatistics& stats,
                        int materials, int textures, int meshes)
{
    out[0] = "FPS:@J[80]";
    AppendDecimal(out[0], smoothedFrameMs != 0.0 ? float(1000.0 / smoothedFrameMs) : 0.0f);
    out[1] = "VERTS:@J[80]";
    AppendSmoothed(out[1], stats.vertices);
    out[2] = "TRIS:@J[80]";
    AppendSmoothed(out[2], stats.triangles);
    out[3] = "BATCHES:@J[80]";
    // The main figure is the draw calls; the one in brackets comes from the frame's instance
    // counter.
    AppendSmoothed(out[3], stats.drawCalls);
    out[3].AppendText("@J[120](");
    AppendSmoothed(out[3], stats.batches);
    out[3].AppendText(")");
    out[4] = "RES:@J[80]";
    FormatThousands(materials, out[4], 0);
    out[4].AppendText("/");
    FormatThousands(textures, out[4], 0);
    out[4].AppendText("/");
    FormatThousands(meshes, out[4], 0);
}

void DrawDebugOverlay(RenderTarget* target)
{
    Engine* engine = GetEngine();
    Font* font = DefaultFont();
    FrameTimer* timer = engine ? engine->Timer() : nullptr;
    // A timer is only found through an engine, so this test also covers the uses of engine below.
    if (!timer || !timer->StatisticsOn() || !font || !target)
        return;
    DebugTextState& state = State();
    state.overlay.Update(engine->Counters());

    font->SetColourSlot(0, ColourWhite);
    const int step = font->GetLineSpacing() + 2;
    const int panelX = engine->ScreenWidth() - 180;
    if (GlyphRenderer* renderer = ActiveGlyphRenderer())
        renderer->FillRect(target, panelX, 0, 180, 7 * step, ArgbFromRgba(0, 0, 0, 128), 3);

    EngineString lines[5];
    FormatOverlayLines(lines, timer->SmoothedDeltaMs(), state.overlay,
                       state.materials ? state.materials() : 0, LoadedTextureCount(),
                       state.meshes ? state.meshes() : 0);
    for (int i = 0; i < 5; ++i)
        DrawTextAligned(target, *font, panelX + 2, lines[i], TextAlign(0x80), i * step + 2);
}

void DrawDebugDisplays(RenderTarget* target)
{
    DrawDebugOverlay(target);
    DrawDebugText(target);
}
