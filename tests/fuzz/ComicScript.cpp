// Feeds arbitrary bytes to the comic script reader, then plays the comic for 300 frames of a
// fake clock onto a target that draws nothing: no crash, never more than 31 events.
#include "core/FrameTimer.h"
#include "core/ScriptReader.h"
#include "game/Comic.h"
#include "render/RenderTarget.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

class FuzzClock : public FrameTimer
{
public:
    uint32_t RawTicks() override { return 1; }
    double ElapsedMilliseconds() override { return nowMs; }
    double nowMs = 0.0;
};

// Drawing calls do nothing, and calls that return a texture, surface or queue entry give null, so
// code ticking against this target must cope with null results.
class SilentTarget : public RenderTarget
{
public:
    SilentTarget() : RenderTarget("ComicFuzz", 640, 480, kTargetOffscreen) {}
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
    void FillRectColour(const IntRect&, ArgbColour, int) override {}
    void FillRectGradient(const IntRect&, ArgbColour, ArgbColour, ArgbColour, ArgbColour, int) override {}
    QueueEntry* QueueGradientRect(int, const IntRect&, ArgbColour, ArgbColour, ArgbColour, ArgbColour,
                                  int) override
    {
        return nullptr;
    }
    void SetScissor(const IntRect*) override {}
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
    // Answering true keeps a caller that asks first from skipping its drawing path.
    bool CanDraw() const override { return true; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built on the first input and never deleted, so no destructor runs for either object at exit.
    static FuzzClock* clock = new FuzzClock();
    static SilentTarget* target = new SilentTarget();
    Comic comic(nullptr, clock);
    comic.Start("ComicFuzz/NoSuchMission");
    ScriptReader reader;
    reader.OpenBytes(std::span<const uint8_t>(data, size), "comic");
    if (!LoadComicScriptFrom(comic, reader))
        comic.UseDefaultScript();
    // Checked after either script is in place; a count equal to kMaxEvents already aborts.
    if (comic.GetEventCount() > Comic::kMaxEvents - 1)
        std::abort();
    // The clock outlives each input and still reads 9900 ms (300 steps of 33) after a full run, so
    // without this reset times would keep growing from input to input.
    clock->nowMs = 0.0;
    clock->Update();
    for (int frame = 0; frame < 300; ++frame) {
        // Time advances before Update and Tick, so the first frame plays at 33 ms, not 0.
        clock->nowMs += 33.0;
        clock->Update();
        comic.Tick(*target);
    }
    return 0;
}
