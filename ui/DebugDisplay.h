// The developer's displays drawn over a frame: 32 lines of debug text, and the statistics
// overlay (frame rate, vertices, triangles, draw calls and batches, loaded resources). Both
// draw with the default font; the render target's overlay pass calls them.
#pragma once

#include "core/EngineString.h"

#include <string>

class FrameTimer;
class RenderTarget;
struct FrameCounters;

inline constexpr int kDebugTextLines = 32;

// Line i (0..31) of the debug text; null or empty clears it. Other indices are ignored.
void SetDebugTextLine(int index, const char* text);
const char* DebugTextLine(int index);
void SetDebugTextShown(int on);
int DebugTextShown();
// Frees every line and switches the display off.
void ClearDebugText();
// With the display on and a default font, each non-empty line i at (0, 16 i) on its baseline.
void DrawDebugText(RenderTarget* target);

// Counts of loaded materials and meshes for the overlay; their tables fill these in (0 until
// then).
using ResourceCountHook = int (*)();
void SetOverlayCountHooks(ResourceCountHook materials, ResourceCountHook meshes);

// The overlay's smoothed values: the first frame takes the raw counts, later frames move 10 %
// of the way to each new count.
struct OverlayStatistics
{
    double vertices = 0.0;
    double triangles = 0.0;
    double drawCalls = 0.0;
    double batches = 0.0;

    void Update(const FrameCounters& counters);
};
// The smoothed values the overlay keeps between frames.
OverlayStatistics& OverlayState();
// The overlay's five lines for a frame time, the smoothed values and the resource counts.
void FormatOverlayLines(EngineString out[5], double smoothedFrameMs, const OverlayStatistics& stats,
                        int materials, int textures, int meshes);
// Both displays, for the render target's overlay pass: the statistics, then the debug text.
void DrawDebugDisplays(RenderTarget* target);
// While the frame timer's statistics switch is on and a default font exists: the panel at the
// right edge of the screen and the five lines, with this frame's counters folded in.
void DrawDebugOverlay(RenderTarget* target);
