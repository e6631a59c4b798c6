// GUI test support: a render target that records the fills and scissor changes it is given
// (everything else does nothing), and a window callback that records the codes it gets and
// answers chosen codes with chosen results.
#pragma once

#include "render/RenderTarget.h"
#include "ui/Gui.h"

#include <cstdio>
#include <string>
#include <vector>

namespace uitest {

// Which fields mean something depends on kind: a Fill uses all of them, a Scissor only rect, and a
// NoScissor none, the unused ones being zero.
struct TargetCall
{
    enum Kind
    {
        Fill,
        Scissor,
        NoScissor,
    } kind;
    IntRect rect;
    ArgbColour colour;
    int blend;
};

class RecordingTarget : public RenderTarget
{
public:
    RecordingTarget() : RenderTarget("GuiRecording", 640, 480, kTargetOffscreen) {}

    void FillRectColour(const IntRect& rect, ArgbColour colour, int blendMode) override
    {
        calls.push_back({TargetCall::Fill, rect, colour, blendMode});
    }
    void SetScissor(const IntRect* rect) override
    {
        // A null rect means no clipping and gets its own kind, so it can't be confused with a
        // scissor of zero size. A given rect is copied, so it need not outlive the call.
        calls.push_back(rect ? TargetCall{TargetCall::Scissor, *rect, 0, 0}
                             : TargetCall{TargetCall::NoScissor, IntRect{}, 0, 0});
    }
    // The fills alone, as "x,y,w,h=aarrggbb" separated by spaces.
    std::string Fills() const
    {
        // The blend mode is left out, so a test that cares about it must read calls. A fill of
        // 1,2,3,4 in 0x00FF0000 gives "1,2,3,4=00ff0000", leading zeros kept.
        std::string out;
        for (const TargetCall& c : calls) {
            if (c.kind != TargetCall::Fill)
                continue;
            char text[96];
            // Four ints of at most 11 characters, the separators and eight hex digits stay well
            // below 96 characters, so nothing is cut off.
            std::snprintf(text, sizeof text, "%s%d,%d,%d,%d=%08x", out.empty() ? "" : " ", c.rect.x, c.rect.y,
                          c.rect.width, c.rect.height, unsigned(c.colour));
            out += text;
        }
        return out;
    }

    // Fills and scissor changes share one list in call order, so a test can tell which scissor was
    // set when a fill came. Nothing here empties it.
    std::vector<TargetCall> calls;

    void BeginDepthPass(GpuCubeTexture*) override {}
    void BeginClear(ArgbColour) override {}
    void Begin(ArgbColour) override {}
    void End() override {}
    void DrawTextureRect(const IntRect&, const IntRect&, int, ArgbColour, int, int) override {}
    void DrawTexture(float, float, int, ArgbColour, int, int) override {}
    void DrawTextureScaled(float, float, float, float, int, ArgbColour, int, int) override {}
    void DrawTextureScaledAt(float, float, float, float, float, float, int, ArgbColour, int, int) override {}
    void DrawTextureRotated(float, float, float, float, float, int, ArgbColour, int, int) override {}
    void DrawTextureTransformed(float, float, float, float, float, float, float, int, ArgbColour, int,
                                int) override
    {
    }
    QueueEntry* QueueTextureRect(int, const IntRect&, const IntRect&, int, ArgbColour, int) override
    {
        return nullptr;
    }
    void FillRectGradient(const IntRect&, ArgbColour, ArgbColour, ArgbColour, ArgbColour, int) override {}
    QueueEntry* QueueGradientRect(int, const IntRect&, ArgbColour, ArgbColour, ArgbColour, ArgbColour,
                                  int) override
    {
        return nullptr;
    }
    void EndFrame() override {}
    void DrawOverlays() override {}
    void DrawPrimitives(int, const void*, int, int) override {}
    int CopyToTexture() override { return 0; }
    int CopyToNewTexture() override { return 0; }
    int SaveScreenshot() override { return 0; }
    int ApplyPostEffect(float, ArgbColour) override { return 0; }
    void ApplyBlur() override {}
    void ClearRect(const IntRect&) override {}
    void SetViewportRect(const IntRect&) override {}
    void ClearDepth() override {}
    void ResolveCopy() override {}
    void ResetQueues(int) override {}
    void CreateSurfaces() override {}
    void SetWholeViewport() override {}
    void Clear() override {}
    GpuTexture* CurrentColourTexture() const override { return nullptr; }
    GpuSurface* CurrentColourSurface() const override { return nullptr; }
    GpuSurface* DepthInUse() const override { return nullptr; }
    bool CanDraw() const override { return true; }
};

// Records "code:argument" (and ":data" for codes 11 and 13) of every code but the per-frame
// drawing and hover codes (3, 4, 7, 10), unless asked to keep those too.
struct CodeRecorder
{
    std::string log;
    // Indexed by code; a code left alone answers 0.
    int answer[16] = {};
    bool keepDrawCodes = false;
    std::vector<GuiWindow*> windows; // order of the code-7 notices

    // Leaves answer and keepDrawCodes as they are, so a test can set them once and clear between
    // steps.
    void Clear()
    {
        log.clear();
        windows.clear();
    }
};

// The callback is a plain function with no place for a recorder of its own, so it finds one
// through this pointer. The result is a reference so that a test can assign to it; it must be
// reset to null before the recorder goes away.
inline CodeRecorder*& ActiveRecorder()
{
    static CodeRecorder* recorder = nullptr;
    return recorder;
}

inline int RecordingCallback(GuiWindow* window, int code, int argument, intptr_t data)
{
    CodeRecorder* r = ActiveRecorder();
    if (!r)
        return 0;
    // Stored before the filter below, so windows fills up even while keepDrawCodes is false.
    if (code == GuiCodeDrawn)
        r->windows.push_back(window);
    // The filter touches only the log; a filtered code still gets its chosen answer.
    const bool drawCode = code == 3 || code == 4 || code == 7 || code == 10;
    if (!drawCode || r->keepDrawCodes) {
        char text[64];
        if (code == GuiCodeReleased || code == GuiCodeValue)
            std::snprintf(text, sizeof text, "%s%d:%d:%d", r->log.empty() ? "" : " ", code, argument,
                          int(data));
        else
            std::snprintf(text, sizeof text, "%s%d:%d", r->log.empty() ? "" : " ", code, argument);
        r->log += text;
    }
    // Codes outside 0 to 15 are logged like others but have no slot in answer, hence the check
    // before indexing.
    return code >= 0 && code < 16 ? r->answer[code] : 0;
}

} // namespace uitest
