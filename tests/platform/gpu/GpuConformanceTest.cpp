// The GPU layer's conformance suite. Interface behaviour (state cache, resources, locks, targets,
// lost device) runs on both back ends; what needs pixels runs on GL under SDL's offscreen driver
// and reads the back buffer back.
#include "GpuTestDevice.h"

#include <cmath>
#include <memory>

namespace {

// The back end's name is the test parameter, so a TEST_P body here runs once on "Null" and once on
// "GL". GoogleTest builds a new fixture for each run, so a test starts with its own device and
// need not undo the states it set.
class GpuBoth : public ::testing::TestWithParam<const char*>
{
protected:
    // A skip raised in SetUp keeps GoogleTest from entering the test body, so the bodies can use
    // the device without checking that it opened.
    void SetUp() override
    {
        if (!dev.Open(GetParam()))
            GTEST_SKIP() << "no " << GetParam() << " device here";
    }
    // `dev.` reaches the test helper (quads, shaders, read-back), while `dev->` reaches the device
    // interface itself. Its back buffer is 16x16, which is why the tests expect 256 pixels and
    // index them as y * 16 + x.
    GpuTestDevice dev;
};

// Base for tests that judge rendered pixels. They start from a fixed scene state, so a test sets
// just what it examines.
class GpuPixels : public ::testing::Test
{
protected:
    // The order matters: the device has to be open before shaders, states and the clear can be
    // sent to it.
    void SetUp() override
    {
        if (!dev.Open("GL"))
            GTEST_SKIP() << "no GL 4.5 context here";
        dev.UseColourShaders();
        // With the depth test off, quads land whatever depth they are given; tests about depth
        // have to turn it on again.
        dev->SetRenderState(GPURS_ZENABLE, GPUZB_FALSE);
        // Opaque black is the background that later checks rely on: a pixel no draw has touched
        // reads 0 through Rgb.
        dev->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    }
    // Drops the top byte, so comparisons cover 0x00RRGGBB and do not depend on what the back
    // buffer returns for alpha.
    uint32_t Rgb(uint32_t x, uint32_t y) { return dev.Pixel(x, y) & 0xFFFFFF; }
    GpuTestDevice dev;
};

// The strings are handed to GpuTestDevice::Open as they stand. A back end that cannot be opened on
// the machine shows up as skipped tests, not as failures.
INSTANTIATE_TEST_SUITE_P(BackEnds, GpuBoth, ::testing::Values("Null", "GL"));

// ---- Both back ends --------------------------------------------------------------------------

TEST_P(GpuBoth, RepeatedSettingSendsNothingAndInvalidateSendsEverything)
{
    // The first draw flushes the states set here, so the counters read after it form the baseline
    // for the cached case.
    dev.UseColourShaders();
    dev->SetRenderState(GPURS_ALPHABLENDENABLE, 1);
    dev->SetRenderState(GPURS_SRCBLEND, GPUBLEND_SRCALPHA);
    dev.DrawQuad(0, 0, 4, 4, 0.5f, 0xFFFFFFFF);
    uint64_t before = dev->GetStats().TotalCalls();
    // Group 0 is the one that the blend states belong to: changing GPURS_DESTBLEND further down
    // has to raise this very counter by one.
    uint64_t blendFlushes = dev->GetStats().groupFlushes[0];
    // The same values again, then a draw: only the draw and its stream go out.
    dev->SetRenderState(GPURS_ALPHABLENDENABLE, 1);
    dev->SetRenderState(GPURS_SRCBLEND, GPUBLEND_SRCALPHA);
    // This sampler state was not set earlier in the test, so it counts as a repeated value because
    // wrap is the default addressing mode.
    dev->SetSamplerState(0, GPUSAMP_ADDRESSU, GPUTADDRESS_WRAP);
    dev.DrawQuad(0, 0, 4, 4, 0.5f, 0xFFFFFFFF);
    // The reference has to show the live counters. The checks below read `s` again after more
    // draws, and a copy taken here would still hold the old numbers.
    const GpuStats& s = dev->GetStats();
    EXPECT_EQ(s.groupFlushes[0], blendFlushes);
    uint64_t repeated = s.TotalCalls() - before;
    // An upper bound instead of an exact count leaves each back end some freedom in how it sends
    // the draw and its vertex stream.
    EXPECT_LE(repeated, 6u);

    // One changed value dirties its group once, so the next draw flushes group 0 exactly one more
    // time.
    dev->SetRenderState(GPURS_DESTBLEND, GPUBLEND_ONE);
    dev.DrawQuad(0, 0, 4, 4, 0.5f, 0xFFFFFFFF);
    EXPECT_EQ(s.groupFlushes[0], blendFlushes + 1);

    // Forgets what the back end is known to hold, so the next draw has to send the whole state
    // even though no value has changed.
    dev->InvalidateStateCache();
    uint64_t beforeAll = s.TotalCalls();
    dev.DrawQuad(0, 0, 4, 4, 0.5f, 0xFFFFFFFF);
    // The margin separates a full resend from a cached draw. If the cached draw took 4 calls, this
    // one has to take at least 25.
    EXPECT_GT(s.TotalCalls() - beforeAll, repeated + 20);
    for (uint32_t g = 0; g < GpuStateGroupCount; ++g)
        EXPECT_GE(s.groupFlushes[g], 1u) << "group " << g;
}

// The first draw settles all pending state, so without the forced mode the two later draws would
// add nothing to the counter. With it they add one flush apiece, which is the expected +2.
TEST_P(GpuBoth, ForceAllDirtyFlushesEveryGroupOnEveryDraw)
{
    dev.UseColourShaders();
    dev.DrawQuad(0, 0, 4, 4, 0.5f, 0xFFFFFFFF);
    dev->SetForceAllDirty(true);
    uint64_t flushes = dev->GetStats().groupFlushes[0];
    dev.DrawQuad(0, 0, 4, 4, 0.5f, 0xFFFFFFFF);
    dev.DrawQuad(0, 0, 4, 4, 0.5f, 0xFFFFFFFF);
    EXPECT_EQ(dev->GetStats().groupFlushes[0], flushes + 2);
}

// Binding a target discards the viewport set before it and makes both viewport and scissor cover
// the new surface, here 8x4.
TEST_P(GpuBoth, SetRenderTargetResetsViewportAndScissor)
{
    GpuTexture* rt = nullptr;
    ASSERT_EQ(dev->CreateTexture(8, 4, 1, GPUUSAGE_RENDERTARGET, GPUFMT_A8R8G8B8, GPUPOOL_DEFAULT, &rt),
              GPU_OK);
    // Objects handed to Keep are not released by the test itself. References obtained otherwise,
    // such as surface levels and the back buffer, need their own Release.
    dev.Keep(rt);
    // Off the origin and unlike the new target's size, so the values read back below cannot be
    // left over from this call.
    dev->SetViewport({1, 1, 4, 4, 0.0f, 1.0f});
    GpuSurface* level = nullptr;
    ASSERT_EQ(rt->GetSurfaceLevel(0, &level), GPU_OK);
    dev->SetRenderTarget(0, level);
    GpuViewport vp;
    GpuRect sc;
    dev->GetViewport(&vp);
    dev->GetScissorRect(&sc);
    EXPECT_EQ(vp.width, 8u);
    EXPECT_EQ(vp.height, 4u);
    EXPECT_EQ(vp.x, 0u);
    EXPECT_EQ(sc.right, 8);
    EXPECT_EQ(sc.bottom, 4);
    // A viewport beyond the target is refused.
    EXPECT_EQ(dev->SetViewport({0, 0, 16, 16, 0.0f, 1.0f}), GPUERR_INVALIDCALL);
    // GetBackBuffer hands out a reference. It is released straight after the surface is bound, and
    // the texture's level is released once it is no longer the target.
    GpuSurface* bb = nullptr;
    dev->GetBackBuffer(0, 0, &bb);
    dev->SetRenderTarget(0, bb);
    bb->Release();
    level->Release();
}

// The viewport spans pixels 4 to 11 on both axes. The red clear fills it, and the green rectangle,
// which spans 0 to 5, is cut to 4 to 5. So (3,3) and (12,12) stay black, (4,4) and (5,5) turn
// green, and (6,6) and (11,11) stay red.
TEST_P(GpuBoth, ClearCoversTheViewportOnly)
{
    dev->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev->SetViewport({4, 4, 8, 8, 0.0f, 1.0f});
    dev->SetRenderState(GPURS_COLORWRITEENABLE, 0); // Clear ignores the mask
    dev->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    // Starts outside the viewport on purpose: if rectangles were not clipped to it, (3,3) would
    // turn green.
    GpuRect r{0, 0, 6, 6};
    dev->Clear(1, &r, GPUCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    auto px = dev.BackBufferPixels();
    // Stops the test before the lambda indexes a read-back of the wrong size.
    ASSERT_EQ(px.size(), 256u);
    auto at = [&](int x, int y) { return px[size_t(y) * 16 + size_t(x)] & 0xFFFFFF; };
    EXPECT_EQ(at(3, 3), 0x000000u);
    EXPECT_EQ(at(4, 4), 0x00FF00u);
    EXPECT_EQ(at(5, 5), 0x00FF00u);
    EXPECT_EQ(at(6, 6), 0xFF0000u);
    EXPECT_EQ(at(11, 11), 0xFF0000u);
    EXPECT_EQ(at(12, 12), 0x000000u);
}

// Locks part of level 0, writes two texels and reads the level back through its surface, so both
// the lock's addressing and the kept contents are checked.
TEST_P(GpuBoth, ManagedTextureLocksWithPitchAndKeepsItsCopy)
{
    GpuTexture* t = nullptr;
    // A level count of 0 asks for the full mip chain down to 1x1.
    ASSERT_EQ(dev->CreateTexture(4, 2, 0, 0, GPUFMT_A8R8G8B8, GPUPOOL_MANAGED, &t), GPU_OK);
    dev.Keep(t);
    EXPECT_EQ(t->GetLevelCount(), 3u); // 4x2, 2x1, 1x1
    GpuLockedRect lr;
    // Right and bottom are exclusive, so this covers columns 1 and 2 of row 1.
    GpuRect r{1, 1, 3, 2};
    ASSERT_EQ(t->LockRect(0, &lr, &r, 0), GPU_OK);
    // The pitch is that of the whole level, 4 texels of 4 bytes, although the locked rectangle is
    // just 2 texels wide.
    EXPECT_EQ(lr.pitch, 16);
    uint32_t texels[2] = {0x11223344, 0x55667788};
    // `bits` points at the rectangle's own first texel, not at the level's. The two texels lie in
    // one row, so a single 8-byte copy needs no pitch step.
    std::memcpy(lr.bits, texels, 8);
    EXPECT_EQ(t->UnlockRect(0), GPU_OK);
    GpuSurface* s = nullptr;
    ASSERT_EQ(t->GetSurfaceLevel(0, &s), GPU_OK);
    // The pointer is compared but not released, so GetContainer is used here as a plain look-up
    // that gives the caller no reference.
    EXPECT_EQ(s->GetContainer(), t);
    auto px = dev.Pixels(s);
    s->Release();
    ASSERT_EQ(px.size(), 8u);
    // Texel (1,1) of a level 4 texels wide is index 1 * 4 + 1 = 5, and its right neighbour is 6.
    // Index 0 lies outside the locked rectangle and has to read as zero.
    EXPECT_EQ(px[5], 0x11223344u);
    EXPECT_EQ(px[6], 0x55667788u);
    EXPECT_EQ(px[0], 0u);
}

// DXT1 stores 4x4 texels in 8 bytes. An 8x8 level is therefore 2 rows of 2 blocks: a pitch of 16
// and 32 bytes in all, which is what the memset fills.
TEST_P(GpuBoth, DxtLevelsLockInBlocks)
{
    GpuTexture* t = nullptr;
    ASSERT_EQ(dev->CreateTexture(8, 8, 1, 0, GPUFMT_DXT1, GPUPOOL_MANAGED, &t), GPU_OK);
    dev.Keep(t);
    GpuLockedRect lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), GPU_OK);
    EXPECT_EQ(lr.pitch, 16); // two 8-byte blocks a row
    std::memset(lr.bits, 0, 32);
    EXPECT_EQ(t->UnlockRect(0), GPU_OK);
    // The left edge 1 is not a multiple of 4 and would split a block. The level was unlocked just
    // before, so the refusal comes from the rectangle and not from a lock still open.
    GpuRect unaligned{1, 0, 4, 4};
    EXPECT_EQ(t->LockRect(0, &lr, &unaligned, 0), GPUERR_INVALIDCALL);
}

// One set of CreateTexture arguments that has to be refused; the level count is fixed at 1 by the
// loop that uses it.
struct BadCreation
{
    // Printed when the case fails, to tell which combination was accepted.
    const char* name;
    uint32_t w, h, usage;
    GpuFormat format;
    GpuPool pool;
};

TEST_P(GpuBoth, RefusesImpossibleTextures)
{
    // Each row breaks one rule and is otherwise an ordinary 4x4 request, so a failure points to
    // the check concerned.
    const BadCreation cases[] = {
        {"zero size", 0, 4, 0, GPUFMT_A8R8G8B8, GPUPOOL_MANAGED},
        {"too large", 40000, 4, 0, GPUFMT_A8R8G8B8, GPUPOOL_MANAGED},
        {"unknown format", 4, 4, 0, GPUFMT_R8G8B8, GPUPOOL_MANAGED},
        {"managed render target", 4, 4, GPUUSAGE_RENDERTARGET, GPUFMT_A8R8G8B8, GPUPOOL_MANAGED},
        {"compressed render target", 4, 4, GPUUSAGE_RENDERTARGET, GPUFMT_DXT1, GPUPOOL_DEFAULT},
        {"colour format as depth", 4, 4, GPUUSAGE_DEPTHSTENCIL, GPUFMT_A8R8G8B8, GPUPOOL_DEFAULT},
    };
    for (const BadCreation& c : cases) {
        // A non-null start value makes the check below meaningful: the null has to come from
        // CreateTexture, which clears the out pointer even when it refuses.
        GpuTexture* t = reinterpret_cast<GpuTexture*>(1);
        // Tests for failure in general, so the exact error code may differ from one rule to
        // another.
        EXPECT_TRUE(GpuFailed(dev->CreateTexture(c.w, c.h, 1, c.usage, c.format, c.pool, &t))) << c.name;
        EXPECT_EQ(t, nullptr) << c.name;
    }
}

// In the default pool a texture can be locked if it was created as dynamic, while a plain surface
// needs no such flag.
TEST_P(GpuBoth, DefaultPoolTexturesCannotBeLocked)
{
    GpuTexture* t = nullptr;
    ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, GPUFMT_A8R8G8B8, GPUPOOL_DEFAULT, &t), GPU_OK);
    dev.Keep(t);
    GpuLockedRect lr;
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), GPUERR_INVALIDCALL);
    GpuTexture* d = nullptr;
    ASSERT_EQ(dev->CreateTexture(4, 4, 1, GPUUSAGE_DYNAMIC, GPUFMT_A8R8G8B8, GPUPOOL_DEFAULT, &d), GPU_OK);
    dev.Keep(d);
    // The discard flag gives up the old contents, so the caller may not count on reading them
    // through this lock.
    EXPECT_EQ(d->LockRect(0, &lr, nullptr, GPULOCK_DISCARD), GPU_OK);
    EXPECT_EQ(d->UnlockRect(0), GPU_OK);
    // Plain surfaces lock in the default pool too, and read back what was written.
    GpuSurface* plain = nullptr;
    ASSERT_EQ(dev->CreateOffscreenPlainSurface(4, 4, GPUFMT_A8R8G8B8, GPUPOOL_DEFAULT, &plain), GPU_OK);
    dev.Keep(plain);
    ASSERT_EQ(plain->LockRect(&lr, nullptr, 0), GPU_OK);
    // Fills four whole rows by pitch, so the result holds whether or not rows carry padding.
    std::memset(lr.bits, 0x5A, size_t(lr.pitch) * 4);
    EXPECT_EQ(plain->UnlockRect(), GPU_OK);
    auto px = dev.Pixels(plain);
    ASSERT_EQ(px.size(), 16u);
    // The last of the 16 texels shows that the write reached the end of the surface.
    EXPECT_EQ(px[15], 0x5A5A5A5Au);
}

// Out-of-range locks must leave the pointer null, and a writable lock must produce an upload when
// it ends.
TEST_P(GpuBoth, BufferLocksAreBoundedAndUploadWhatWasLocked)
{
    GpuVertexBuffer* vb = nullptr;
    ASSERT_EQ(dev->CreateVertexBuffer(256, GPUUSAGE_DYNAMIC | GPUUSAGE_WRITEONLY, GPUPOOL_DEFAULT, &vb),
              GPU_OK);
    dev.Keep(vb);
    void* p = nullptr;
    // 200 + 100 = 300 runs past the 256 bytes of the buffer.
    EXPECT_EQ(vb->Lock(200, 100, &p, 0), GPUERR_INVALIDCALL);
    EXPECT_EQ(p, nullptr);
    // In 32 bits, 0xFFFFFFF0 + 32 wraps round to 16, which would pass a plain sum check against
    // 256. The range test has to hold out against that overflow.
    EXPECT_EQ(vb->Lock(0xFFFFFFF0u, 32, &p, 0), GPUERR_INVALIDCALL);
    uint64_t uploads = dev->GetStats().Calls(GpuCallKind::Upload);
    // A size of 0 means the rest of the buffer from the offset: 256 - 128 = 128 bytes, exactly
    // what the memset writes.
    ASSERT_EQ(vb->Lock(128, 0, &p, GPULOCK_NOOVERWRITE), GPU_OK);
    std::memset(p, 1, 128);
    EXPECT_EQ(vb->Unlock(), GPU_OK);
    EXPECT_GT(dev->GetStats().Calls(GpuCallKind::Upload), uploads);
    // The lock has already ended, so a second Unlock has nothing to close and is refused.
    EXPECT_EQ(vb->Unlock(), GPUERR_INVALIDCALL);
}

// Creation has to refuse words that do not form a valid shader, and also a null pointer with no
// words, instead of passing them on to the back end.
TEST_P(GpuBoth, RefusesByteCodeThatDoesNotValidate)
{
    std::vector<uint32_t> junk = {0x07230203, 0x00010000, 0, 5, 0, 0x12345678};
    GpuVertexShader* vs = nullptr;
    // The size argument counts 32-bit words, as junk.size() does, and not bytes.
    EXPECT_EQ(dev->CreateVertexShader(junk.data(), junk.size(), &vs), GPUERR_INVALIDCALL);
    EXPECT_EQ(vs, nullptr);
    GpuPixelShader* ps = nullptr;
    EXPECT_EQ(dev->CreatePixelShader(nullptr, 0, &ps), GPUERR_INVALIDCALL);
}

// Goes through the things that hold up Reset one at a time, then shows that the same parameters
// are accepted once nothing is held.
TEST_P(GpuBoth, ResetRefusesWhileDefaultPoolResourcesLive)
{
    GpuSurface* rt = nullptr;
    ASSERT_EQ(dev->CreateRenderTarget(8, 8, GPUFMT_A8R8G8B8, GPUMULTISAMPLE_NONE, 0, false, &rt), GPU_OK);
    GpuPresentParameters p = dev->GetPresentParameters();
    // A width unlike the current one lets the successful Reset be recognised later from the back
    // buffer's description.
    p.backBufferWidth = 32;
    EXPECT_EQ(dev->Reset(&p), GPUERR_INVALIDCALL);
    // Released before the next attempt, so that the second refusal can come only from the
    // reference to the back buffer.
    rt->Release();
    // A reference to the back buffer kept outside the device blocks it too; the device still
    // draws into its back buffer after the refusal.
    GpuSurface* held = nullptr;
    dev->GetBackBuffer(0, 0, &held);
    EXPECT_EQ(dev->Reset(&p), GPUERR_INVALIDCALL);
    GpuSurface* target = nullptr;
    EXPECT_EQ(dev->GetRenderTarget(0, &target), GPU_OK);
    // The refused Reset must leave the old back buffer bound. GetRenderTarget returns the same
    // surface and adds a second reference, so both have to go before Reset can succeed.
    EXPECT_EQ(target, held);
    target->Release();
    held->Release();
    EXPECT_EQ(dev->Reset(&p), GPU_OK);
    GpuSurface* bb = nullptr;
    dev->GetBackBuffer(0, 0, &bb);
    GpuSurfaceDesc desc;
    bb->GetDesc(&desc);
    bb->Release();
    EXPECT_EQ(desc.width, 32u);
    // Reset puts the states back to their defaults.
    EXPECT_EQ(dev->GetRenderState(GPURS_CULLMODE), uint32_t(GPUCULL_CCW));
}

// Pins the capability answers that both back ends share.
TEST_P(GpuBoth, CapsReportShaderModelThree)
{
    GpuCaps caps;
    dev->GetDeviceCaps(&caps);
    EXPECT_EQ(GpuShaderVersionMajor(caps.vertexShaderVersion), 3u);
    EXPECT_EQ(GpuShaderVersionMajor(caps.pixelShaderVersion), 3u);
    // 512 is the smallest instruction slot count that shader model 3 permits, so a larger report
    // is fine too.
    EXPECT_GE(caps.maxPixelShader30InstructionSlots, 512u);
    EXPECT_EQ(dev->GetAdapterModeCount(GPUFMT_A8R8G8B8), 0u);
    EXPECT_EQ(dev->CheckDepthStencilMatch(GPUFMT_A8R8G8B8, GPUFMT_D24S8), GPU_OK);
    // A colour format cannot serve as a depth surface; the check accepts whichever error code is
    // returned.
    EXPECT_NE(dev->CheckDeviceFormat(GPUUSAGE_DEPTHSTENCIL, GPURTYPE_SURFACE, GPUFMT_A8R8G8B8), GPU_OK);
}

// Clears an offscreen target, copies it to system memory and reads it through a lock there.
TEST_P(GpuBoth, RenderTargetDataReachesASystemMemorySurface)
{
    GpuSurface* rt = nullptr;
    GpuSurface* copy = nullptr;
    ASSERT_EQ(dev->CreateRenderTarget(8, 8, GPUFMT_A8R8G8B8, GPUMULTISAMPLE_NONE, 0, false, &rt), GPU_OK);
    ASSERT_EQ(dev->CreateOffscreenPlainSurface(8, 8, GPUFMT_A8R8G8B8, GPUPOOL_SYSTEMMEM, &copy), GPU_OK);
    dev.Keep(rt);
    dev.Keep(copy);
    GpuSurface* bb = nullptr;
    dev->GetBackBuffer(0, 0, &bb);
    // Clear works on whatever target is bound, so rt has to be bound for it. The back buffer is
    // put back before the copy is requested.
    dev->SetRenderTarget(0, rt);
    dev->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF336699, 1.0f, 0);
    dev->SetRenderTarget(0, bb);
    bb->Release();
    EXPECT_EQ(dev->GetRenderTargetData(rt, copy), GPU_OK);
    GpuLockedRect lr;
    ASSERT_EQ(copy->LockRect(&lr, nullptr, GPULOCK_READONLY), GPU_OK);
    uint32_t texel;
    // Reads texel (3,3): three rows down by pitch, then 12 bytes, or three 4-byte texels, to the
    // right. Stepping by pitch keeps this right if rows are padded.
    std::memcpy(&texel, static_cast<uint8_t*>(lr.bits) + 3 * lr.pitch + 12, 4);
    copy->UnlockRect();
    EXPECT_EQ(texel, 0xFF336699u);
    GpuSurface* small = nullptr;
    ASSERT_EQ(dev->CreateOffscreenPlainSurface(4, 4, GPUFMT_A8R8G8B8, GPUPOOL_SYSTEMMEM, &small), GPU_OK);
    dev.Keep(small);
    // An 8x8 source does not fit a 4x4 destination, and this copy does not scale, so differing
    // sizes are refused.
    EXPECT_EQ(dev->GetRenderTargetData(rt, small), GPUERR_INVALIDCALL);
}

// The scissor {2, 3, 6, 8} leaves columns 2 to 5 and rows 3 to 7, that is 20 pixels. These have to
// be red, and the blue of the clear made with the test off has to remain everywhere else.
TEST_P(GpuBoth, ClearStaysInsideTheScissorRectangleWhileTheTestIsOn)
{
    dev->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev->SetScissorRect({2, 3, 6, 8});
    dev->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF0000FF, 1.0f, 0); // test off: the whole viewport
    dev->SetRenderState(GPURS_SCISSORTESTENABLE, 1);
    dev->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    // Shares no pixel with the scissor rectangle. The clear still succeeds but colours nothing, so
    // any green in the read-back would fail the loop below.
    GpuRect outside{10, 10, 12, 12};
    EXPECT_EQ(dev->Clear(1, &outside, GPUCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), GPU_OK);
    dev->SetRenderState(GPURS_SCISSORTESTENABLE, 0);
    auto px = dev.BackBufferPixels();
    ASSERT_EQ(px.size(), 256u);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            bool inside = x >= 2 && x < 6 && y >= 3 && y < 8;
            EXPECT_EQ(px[size_t(y) * 16 + size_t(x)] & 0xFFFFFF, inside ? 0xFF0000u : 0x0000FFu)
                << x << "," << y;
        }
}

// The table pairs a depth format with clear flags. Stencil needs a format that has it, depth needs
// a bound surface, a colour clear needs neither, and flags of 0 are refused.
TEST_P(GpuBoth, ClearRefusesWhatTheDepthSurfaceLacks)
{
    struct Case
    {
        GpuFormat depth; // GPUFMT_UNKNOWN: no depth surface bound
        uint32_t flags;
        GpuResult expected;
    } cases[] = {{GPUFMT_D24S8, GPUCLEAR_ZBUFFER | GPUCLEAR_STENCIL, GPU_OK},
                 {GPUFMT_D24X8, GPUCLEAR_ZBUFFER, GPU_OK},
                 {GPUFMT_D24X8, GPUCLEAR_STENCIL, GPUERR_INVALIDCALL},
                 {GPUFMT_UNKNOWN, GPUCLEAR_ZBUFFER, GPUERR_INVALIDCALL},
                 {GPUFMT_UNKNOWN, GPUCLEAR_TARGET, GPU_OK},
                 {GPUFMT_D24S8, 0, GPUERR_INVALIDCALL}};
    for (const Case& c : cases) {
        GpuSurface* depth = nullptr;
        if (c.depth != GPUFMT_UNKNOWN) {
            ASSERT_EQ(dev->CreateDepthStencilSurface(16, 16, c.depth, GPUMULTISAMPLE_NONE, 0, false, &depth),
                      GPU_OK);
        }
        dev->SetDepthStencilSurface(depth);
        EXPECT_EQ(dev->Clear(0, nullptr, c.flags, 0, 1.0f, 0), c.expected) << c.depth << " " << c.flags;
        // Starts non-null, so the comparison below proves that the getter writes null when no
        // depth surface is bound.
        GpuSurface* bound = reinterpret_cast<GpuSurface*>(1);
        EXPECT_EQ(dev->GetDepthStencilSurface(&bound), depth ? GPU_OK : GPUERR_NOTFOUND);
        EXPECT_EQ(bound, depth);
        // The getter's reference is separate from the one that creation gave, so the two are
        // released one by one.
        if (bound)
            bound->Release();
        // Unbinds before the last release, so the next case starts without this surface on the
        // device.
        dev->SetDepthStencilSurface(nullptr);
        if (depth)
            depth->Release();
    }
    GpuSurface* none = nullptr;
    // Target slot 1 was never set: the getter reports not found and leaves a null pointer.
    EXPECT_EQ(dev->GetRenderTarget(1, &none), GPUERR_NOTFOUND);
    EXPECT_EQ(none, nullptr);
}

// A level has one lock state, shared by the texture and by the surface that stands for the level.
// Different levels are independent of each other.
TEST_P(GpuBoth, TextureLevelsLockOnceAndReadOnlyLocksUploadNothing)
{
    GpuTexture* t = nullptr;
    ASSERT_EQ(dev->CreateTexture(4, 4, 2, 0, GPUFMT_A8R8G8B8, GPUPOOL_MANAGED, &t), GPU_OK);
    dev.Keep(t);
    GpuLockedRect lr;
    // No lock is open yet, so there is nothing to unlock.
    EXPECT_EQ(t->UnlockRect(0), GPUERR_INVALIDCALL);
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), GPU_OK);
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), GPUERR_INVALIDCALL);
    GpuSurface* level0 = nullptr;
    ASSERT_EQ(t->GetSurfaceLevel(0, &level0), GPU_OK);
    EXPECT_EQ(level0->LockRect(&lr, nullptr, 0), GPUERR_INVALIDCALL); // the same level
    EXPECT_EQ(t->LockRect(1, &lr, nullptr, 0), GPU_OK);               // another level
    EXPECT_EQ(t->UnlockRect(1), GPU_OK);
    // The lock was taken through the texture but is closed through the surface. That ends it for
    // both, which is why the texture's own unlock below is refused.
    EXPECT_EQ(level0->UnlockRect(), GPU_OK);
    EXPECT_EQ(t->UnlockRect(0), GPUERR_INVALIDCALL);
    level0->Release();
    // Taken after the writable locks above, so that their uploads are not counted against the
    // read-only lock.
    uint64_t uploads = dev->GetStats().Calls(GpuCallKind::Upload);
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, GPULOCK_READONLY), GPU_OK);
    EXPECT_EQ(t->UnlockRect(0), GPU_OK);
    EXPECT_EQ(dev->GetStats().Calls(GpuCallKind::Upload), uploads);
    // The counterpart of the read-only case: a writable lock uploads on unlock even though no byte
    // was changed, which shows that the counter does react.
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), GPU_OK);
    EXPECT_EQ(t->UnlockRect(0), GPU_OK);
    EXPECT_GT(dev->GetStats().Calls(GpuCallKind::Upload), uploads);
}

// A primitive count of 0 returns success and leaves the draw counter alone, so callers need not
// filter out empty batches.
TEST_P(GpuBoth, DrawsOfNoPrimitivesSucceedWithoutDrawing)
{
    dev.UseColourShaders();
    GpuTestVertex v[3] = {};
    uint64_t draws = dev->GetStats().draws;
    EXPECT_EQ(dev->DrawPrimitiveUP(GPUPT_TRIANGLELIST, 0, v, sizeof(GpuTestVertex)), GPU_OK);
    // No vertex buffer was set by this test; with a count of 0 the call still has to succeed.
    EXPECT_EQ(dev->DrawPrimitive(GPUPT_TRIANGLESTRIP, 0, 0), GPU_OK);
    EXPECT_EQ(dev->GetStats().draws, draws);
    // The count is 1 here, so the refusal comes from the invalid primitive type and not from the
    // path for empty draws.
    EXPECT_EQ(dev->DrawPrimitiveUP(GpuPrimitiveType(7), 1, v, sizeof(GpuTestVertex)), GPUERR_INVALIDCALL);
    EXPECT_EQ(dev->DrawPrimitiveUP(GPUPT_TRIANGLELIST, 1, v, sizeof(GpuTestVertex)), GPU_OK);
    // One more than at the start: neither the empty draws nor the refused one was counted.
    EXPECT_EQ(dev->GetStats().draws, draws + 1);
}

// An R32F target keeps one channel. Of the clear colour 0xFF804020 only red, 0x80, survives,
// stored as 128 / 255 or about 0.502.
TEST_P(GpuBoth, FloatTargetClearsToTheRedChannel)
{
    GpuTexture* shadow = nullptr;
    ASSERT_EQ(dev->CreateTexture(8, 8, 1, GPUUSAGE_RENDERTARGET, GPUFMT_R32F, GPUPOOL_DEFAULT, &shadow),
              GPU_OK);
    dev.Keep(shadow);
    GpuSurface* level = nullptr;
    ASSERT_EQ(shadow->GetSurfaceLevel(0, &level), GPU_OK);
    GpuSurface* bb = nullptr;
    dev->GetBackBuffer(0, 0, &bb);
    dev->SetRenderTarget(0, level);
    dev->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF804020, 1.0f, 0);
    dev->SetRenderTarget(0, bb);
    bb->Release();
    std::vector<uint8_t> bytes;
    ASSERT_EQ(dev->ReadSurface(level, &bytes), GPU_OK);
    level->Release();
    ASSERT_EQ(bytes.size(), 8u * 8u * 4u);
    float texel;
    // Texel (5,3) of an 8-wide surface with 4 bytes per texel starts at byte (3 * 8 + 5) * 4 =
    // 116.
    std::memcpy(&texel, &bytes[(3 * 8 + 5) * 4], 4);
    EXPECT_NEAR(texel, 128.0f / 255.0f, 1e-6f);
}

// A whole-surface clear shows through everything that looks at the surface later: a partial
// clear over it, a copy out of it into part of another target, and a lock.
TEST_P(GpuBoth, WholeClearsShowThroughPartialClearsCopiesAndLocks)
{
    // The calls are ordered so that each whole clear is still the latest thing done to its surface
    // when another operation looks at it: the corner clear and the copy for the back buffer, the
    // copy and the lock for rt.
    GpuSurface* bb = nullptr;
    dev->GetBackBuffer(0, 0, &bb);
    GpuSurface* rt = nullptr;
    // The back buffer's format, so that the copy needs no conversion.
    ASSERT_EQ(dev->CreateRenderTarget(8, 8, GPUFMT_X8R8G8B8, GPUMULTISAMPLE_NONE, 0, true, &rt), GPU_OK);
    dev.Keep(rt);
    dev->SetRenderTarget(0, rt);
    dev->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    dev->SetRenderTarget(0, bb);
    dev->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    GpuRect corner{0, 0, 4, 4};
    dev->Clear(1, &corner, GPUCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    // Shrinks the 8x8 source into the 4x4 area that starts at (8,8). The source is a single
    // colour, so scaling cannot change the values.
    GpuRect from{0, 0, 8, 8}, to{8, 8, 12, 12};
    EXPECT_EQ(dev->StretchRect(rt, &from, bb, &to, GPUTEXF_POINT), GPU_OK);
    bb->Release();
    auto px = dev.BackBufferPixels();
    ASSERT_EQ(px.size(), 256u);
    auto at = [&](int x, int y) { return px[size_t(y) * 16 + size_t(x)] & 0xFFFFFF; };
    // In turn: the corner cleared green, the back buffer's own red, the blue copied into columns
    // and rows 8 to 11, and red again beyond the copy.
    EXPECT_EQ(at(1, 1), 0x00FF00u);
    EXPECT_EQ(at(5, 5), 0xFF0000u);
    EXPECT_EQ(at(9, 9), 0x0000FFu);
    EXPECT_EQ(at(13, 13), 0xFF0000u);
    GpuLockedRect lr;
    ASSERT_EQ(rt->LockRect(&lr, nullptr, GPULOCK_READONLY), GPU_OK);
    uint32_t texel;
    // Byte offset 5 * pitch + 20 is texel (5,5). The top byte is masked off below because an X8
    // format does not define it.
    std::memcpy(&texel, static_cast<uint8_t*>(lr.bits) + 5 * lr.pitch + 20, 4);
    rt->UnlockRect();
    EXPECT_EQ(texel & 0xFFFFFF, 0x0000FFu);
}

// ---- Null back end -------------------------------------------------------------------------

TEST(GpuNull, LogsOnlyTheChangedStatesOfAGroup)
{
    // Not a fixture test, so the device is opened here; a failure to open the Null back end is an
    // error and not a reason to skip.
    GpuTestDevice dev;
    ASSERT_TRUE(dev.Open("Null"));
    dev.UseColourShaders();
    dev.DrawQuad(0, 0, 4, 4, 0.5f, 0xFFFFFFFF);
    // The control object gives access to the call log, which is how the test sees what would have
    // reached a real driver.
    GpuNullControl* null = dev->GetNullControl();
    ASSERT_NE(null, nullptr);
    // Drops what the first draw logged, so that the counts below belong to the second draw alone.
    null->ClearLog();
    dev->SetRenderState(GPURS_SRCBLEND, GPUBLEND_SRCALPHA);
    dev->SetRenderState(GPURS_SRCBLEND, GPUBLEND_SRCALPHA);
    dev->SetRenderState(GPURS_ZFUNC, GPUCMP_LESSEQUAL); // already the value
    dev.DrawQuad(0, 0, 4, 4, 0.5f, 0xFFFFFFFF);
    // Three settings give one call: the repeated SRCBLEND is merged with the first, and ZFUNC
    // already had its value. The next check names the state, which proves that the one call is the
    // changed one.
    EXPECT_EQ(null->CountCalls(GpuCallKind::RenderState), 1u);
    EXPECT_EQ(null->CountCalls(GpuCallKind::RenderState, GPURS_SRCBLEND), 1u);
    EXPECT_EQ(null->CountCalls(GpuCallKind::Draw), 1u);
}

// Walks the device through loss and recovery. Lost means that neither Present nor Reset works;
// once resettable, TestCooperativeLevel says so while Present still fails; a successful Reset
// brings everything back.
TEST(GpuNull, InjectedLostDeviceRecoversThroughReset)
{
    GpuTestDevice dev;
    ASSERT_TRUE(dev.Open("Null"));
    GpuNullControl* null = dev->GetNullControl();
    EXPECT_EQ(dev->Present(), GPU_OK);
    null->InjectDeviceLost();
    EXPECT_EQ(dev->Present(), GPUERR_DEVICELOST);
    EXPECT_EQ(dev->TestCooperativeLevel(), GPUERR_DEVICELOST);
    // While lost, draws and clears succeed and reach nothing.
    dev.UseColourShaders();
    // Cleared after the shaders were set, so that the log holds nothing but the attempts made
    // while the device is lost.
    null->ClearLog();
    dev.DrawQuad(0, 0, 4, 4, 0.5f, 0xFFFFFFFF);
    EXPECT_EQ(dev->Clear(0, nullptr, GPUCLEAR_TARGET, 0, 1.0f, 0), GPU_OK);
    EXPECT_EQ(null->CountCalls(GpuCallKind::Draw), 0u);
    EXPECT_EQ(null->CountCalls(GpuCallKind::Clear), 0u);
    GpuPresentParameters p = dev->GetPresentParameters();
    // Reset fails for as long as the device cannot yet be reset, so a caller has to poll
    // TestCooperativeLevel until it answers GPUERR_DEVICENOTRESET.
    EXPECT_EQ(dev->Reset(&p), GPUERR_DEVICELOST);
    null->SetDeviceResettable(true);
    EXPECT_EQ(dev->TestCooperativeLevel(), GPUERR_DEVICENOTRESET);
    EXPECT_EQ(dev->Present(), GPUERR_DEVICELOST);
    EXPECT_EQ(dev->Reset(&p), GPU_OK);
    EXPECT_EQ(dev->TestCooperativeLevel(), GPU_OK);
    EXPECT_EQ(dev->Present(), GPU_OK);
}

// Depth and stencil cleared over the whole surface, then depth alone: the stencil is kept, and
// a read sees both.
TEST(GpuNull, DepthOnlyClearKeepsTheWholeClearsStencil)
{
    GpuTestDevice dev;
    ASSERT_TRUE(dev.Open("Null"));
    GpuSurface* depth = nullptr;
    ASSERT_EQ(dev->CreateDepthStencilSurface(16, 16, GPUFMT_D24S8, GPUMULTISAMPLE_NONE, 0, false, &depth),
              GPU_OK);
    dev.Keep(depth);
    dev->SetDepthStencilSurface(depth);
    // Stores depth 0 and stencil 7 over the whole surface; the colour argument plays no part
    // without the target flag.
    EXPECT_EQ(dev->Clear(0, nullptr, GPUCLEAR_ZBUFFER | GPUCLEAR_STENCIL, 0, 0.0f, 7), GPU_OK);
    // The stencil argument 0 has to be ignored, because the stencil flag is not given. Otherwise
    // the 7 expected below would be lost.
    EXPECT_EQ(dev->Clear(0, nullptr, GPUCLEAR_ZBUFFER, 0, 1.0f, 0), GPU_OK);
    GpuRect corner{0, 0, 2, 2};
    // Changes the stencil in a 2x2 corner only. The depth argument is ignored here in the same
    // way.
    EXPECT_EQ(dev->Clear(1, &corner, GPUCLEAR_STENCIL, 0, 1.0f, 9), GPU_OK);
    dev->SetDepthStencilSurface(nullptr);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(dev->ReadSurface(depth, &bytes), GPU_OK);
    ASSERT_EQ(bytes.size(), 16u * 16u * 4u);
    uint32_t inCorner, outside;
    // Pixel (1,1) lies inside the 2x2 corner; pixel (9,9) read next lies well outside it.
    std::memcpy(&inCorner, &bytes[(1 * 16 + 1) * 4], 4);
    std::memcpy(&outside, &bytes[(9 * 16 + 9) * 4], 4);
    // Depth fills the upper 24 bits and stencil the lower 8. Depth 1.0 is 0xFFFFFF, so the corner
    // reads 0xFFFFFF09 and the rest 0xFFFFFF07.
    EXPECT_EQ(inCorner, (0xFFFFFFu << 8) | 9u);
    EXPECT_EQ(outside, (0xFFFFFFu << 8) | 7u);
}

// Builds the device straight from a configuration, without the helper, so the test owns it and
// deletes it after releasing the shader.
TEST(GpuNull, ReportsConfiguredCapsAndModes)
{
    GpuNullConfig config;
    config.caps.pixelShaderVersion = GpuPixelShaderVersion(2, 0);
    config.modes = {{800, 600, 60, GPUFMT_X8R8G8B8}};
    GpuDevice* device = CreateNullGpuDevice(config);
    ASSERT_NE(device, nullptr);
    GpuCaps caps;
    device->GetDeviceCaps(&caps);
    EXPECT_EQ(GpuShaderVersionMajor(caps.pixelShaderVersion), 2u);
    ASSERT_EQ(device->GetAdapterModeCount(GPUFMT_X8R8G8B8), 1u);
    GpuDisplayMode mode;
    EXPECT_EQ(device->EnumAdapterModes(GPUFMT_X8R8G8B8, 0, &mode), GPU_OK);
    EXPECT_EQ(mode.width, 800u);
    // One mode is configured, so index 0 is the last valid one and index 1 is refused.
    EXPECT_EQ(device->EnumAdapterModes(GPUFMT_X8R8G8B8, 1, &mode), GPUERR_INVALIDCALL);
    // Makes just the next creation fail. The same code is then accepted on the second try, which
    // shows that the first refusal came from the injected failure and not from the code.
    device->GetNullControl()->FailShaderCreations(1);
    std::string hlsl = "float4 main():COLOR{return float4(1,1,1,1);}";
    std::vector<uint32_t> code;
    ASSERT_TRUE(GpuCompileShader(hlsl.data(), hlsl.size(), "main", "ps_3_0", &code, nullptr));
    GpuPixelShader* ps = nullptr;
    EXPECT_EQ(device->CreatePixelShader(code.data(), code.size(), &ps), GPUERR_INVALIDCALL);
    EXPECT_EQ(device->CreatePixelShader(code.data(), code.size(), &ps), GPU_OK);
    ps->Release();
    delete device;
}

// The profile string follows from the version in the caps. For pixel shader 2.0 the extended caps
// also decide between ps_2_0, ps_2_a and ps_2_b.
TEST(GpuNull, ShaderProfilesFollowTheCaps)
{
    struct Case
    {
        uint32_t vs, ps;
        // Left as {} these caps are all zero, which selects plain ps_2_0 when the version is 2.0.
        GpuPShaderCaps2 ps2;
        const char* vsProfile; // null: none
        const char* psProfile;
    } cases[] = {
        {GpuVertexShaderVersion(3, 0), GpuPixelShaderVersion(3, 0), {}, "vs_3_0", "ps_3_0"},
        {GpuVertexShaderVersion(2, 0), GpuPixelShaderVersion(2, 0), {}, "vs_2_0", "ps_2_0"},
        {GpuVertexShaderVersion(2, 0),
         GpuPixelShaderVersion(2, 0),
         {0x1F, 24, 22, 4, 512},
         "vs_2_0",
         "ps_2_a"},
        {GpuVertexShaderVersion(2, 0),
         GpuPixelShaderVersion(2, 0),
         {0x10, 0, 32, 0, 512},
         "vs_2_0",
         "ps_2_b"},
        {GpuVertexShaderVersion(1, 1), GpuPixelShaderVersion(1, 4), {}, "vs_1_1", "ps_1_4"},
        {0, 0, {}, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        GpuNullConfig config;
        config.caps.vertexShaderVersion = c.vs;
        config.caps.pixelShaderVersion = c.ps;
        config.caps.ps20Caps = c.ps2;
        GpuDevice* device = CreateNullGpuDevice(config);
        ASSERT_NE(device, nullptr);
        const char* vs = GpuGetVertexShaderProfile(device);
        const char* ps = GpuGetPixelShaderProfile(device);
        // EXPECT_STREQ treats two null pointers as equal, so the last row, with no shader support,
        // goes through the same check as the others.
        EXPECT_STREQ(vs, c.vsProfile);
        EXPECT_STREQ(ps, c.psProfile);
        delete device;
    }
    EXPECT_EQ(GpuGetPixelShaderProfile(nullptr), nullptr);
}

// ---- GL pixels -------------------------------------------------------------------------------

TEST_F(GpuPixels, QuadAtDirect3DPixelPositionsCoversExactlyItsPixels)
{
    // The edges are pixel coordinates with right and bottom exclusive: columns 2 to 5 and rows 3
    // to 6, or 16 pixels.
    dev.DrawQuad(2, 3, 6, 7, 0.5f, 0xFFFFFFFF);
    auto px = dev.BackBufferPixels();
    int covered = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            bool inside = x >= 2 && x < 6 && y >= 3 && y < 7;
            // Only full white counts as lit, so a partly covered or blended edge pixel would also
            // fail.
            bool lit = (px[size_t(y) * 16 + size_t(x)] & 0xFFFFFF) == 0xFFFFFF;
            EXPECT_EQ(lit, inside) << x << "," << y;
            covered += lit;
        }
    EXPECT_EQ(covered, 16);
}

// Checks that a constant written to a register number arrives in the uniform declared there, for a
// matrix, a single vector and an array element in both shader stages.
TEST_F(GpuPixels, ConstantRegistersReachTheirOffsets)
{
    dev->SetVertexShader(
        dev.Vs("uniform float4x4 Proj:register(c0);\nuniform float4 Shift:register(c8);\n"
               "float4 main(float4 Pos:POSITION0):POSITION0{return mul(Pos,Proj)+Shift;}\n"));
    dev->SetPixelShader(dev.Ps("uniform float4 A:register(c5);\nuniform float4 B[2]:register(c30);\n"
                               "float4 main():COLOR{return A+B[1];}\n"));
    float proj[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float shift[4] = {0.5f, 0, 0, 0};
    float a[4] = {0.25f, 0.0f, 0.5f, 1.0f};
    // B[0] at c30 holds ones and B[1] at c31 the values in use. The sum with `a` is (0.25, 0.5,
    // 0.75), or 0x4080BF. Reading B[0] by mistake would saturate to white.
    float b[8] = {1, 1, 1, 1, 0.0f, 0.5f, 0.25f, 0.0f};
    dev->SetVertexShaderConstantF(0, proj, 4);
    dev->SetVertexShaderConstantF(8, shift, 1);
    dev->SetPixelShaderConstantF(5, a, 1);
    dev->SetPixelShaderConstantF(30, b, 2);
    auto q = GpuTestDevice::Quad(0, 0, 16, 16, 16, 16, 0.5f, 0);
    dev->DrawPrimitiveUP(GPUPT_TRIANGLELIST, 2, q.data(), sizeof(GpuTestVertex));
    // The full-target quad is scaled by a half and shifted right by a quarter of the target.
    EXPECT_TRUE(Near(dev.Pixel(9, 8), 0xFF408000 | 0xBF)) << std::hex << dev.Pixel(9, 8);
    // The quad lands on columns 8 to 15 and rows 4 to 11, so (3,8) lies to its left and (9,2)
    // above it.
    EXPECT_EQ(Rgb(3, 8), 0u);
    EXPECT_EQ(Rgb(9, 2), 0u);
}

TEST_F(GpuPixels, MatrixRegistersHoldColumnsForRowVectorProducts)
{
    // mul(Pos, M) with M at c4: register c4 + i is column i of M, so c4 = (0.5, 0, 0, 0.5) gives
    // x' = 0.5 x + 0.5 (w = 1): the full-target quad lands on the right half, at half height.
    dev->SetVertexShader(dev.Vs("float4x4 M:register(c4);\n"
                                "float4 main(float4 Pos:POSITION0):POSITION0{return mul(Pos,M);}\n"));
    dev->SetPixelShader(dev.Ps("float4 main():COLOR{return float4(1,1,1,1);}\n"));
    // Were each register taken as a row, the 0.5 at the end of the first group would go into w
    // instead of x. The quad would then span x from -1 to 1/3 and light (4,8) instead of (12,8).
    const float m[16] = {0.5f, 0, 0, 0.5f, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    dev->SetVertexShaderConstantF(4, m, 4);
    dev.DrawQuad(0, 0, 16, 16, 0.5f, 0xFFFFFFFF);
    EXPECT_EQ(Rgb(12, 8), 0xFFFFFFu);
    EXPECT_EQ(Rgb(4, 8), 0u);
    // Half height means rows 4 to 11, so rows 2 and 13 stay black.
    EXPECT_EQ(Rgb(12, 2), 0u);
    EXPECT_EQ(Rgb(12, 13), 0u);
}

// One way of storing an attribute and of reading it in the shader. The declared type and the HLSL
// type are separate fields because one storage format can feed different input types.
struct FormatCase
{
    const char* name;
    GpuDeclType type;
    const char* hlslType; // the shader's input type
    uint8_t usage;
    // The loop copies the first 4 of these bytes into a vertex, so a row describes a 4-byte
    // attribute.
    uint8_t data[8];
    const char* toColour; // expression of the input v giving the colour
    uint32_t expected;    // 0x00RRGGBB
};

// For each format a vertex shader is built that turns the raw attribute into a colour, and one
// pixel is compared with the expected value.
TEST_F(GpuPixels, EachVertexFormatDecodes)
{
    // Worked for SHORT2: bytes FE FF are -2 and 03 00 are 3 in little-endian order. (-2 + 4) / 8 =
    // 0.25 gives 0x40 and (3 + 4) / 8 = 0.875 gives 0xDF. For D3DCOLOR the bytes lie in the order
    // blue, green, red, alpha, so 30 20 10 reads as 0x102030.
    const FormatCase cases[] = {
        {"D3DCOLOR is BGRA",
         GPUDECLTYPE_D3DCOLOR,
         "float4",
         GPUDECLUSAGE_COLOR,
         {0x30, 0x20, 0x10, 0xFF},
         "v",
         0x102030},
        {"SHORT2 is signed",
         GPUDECLTYPE_SHORT2,
         "float2",
         GPUDECLUSAGE_TEXCOORD,
         {0xFE, 0xFF, 0x03, 0x00},
         "float4((v.x+4)/8,(v.y+4)/8,0,1)",
         0x40DF00},
        {"UBYTE4 to int4",
         GPUDECLTYPE_UBYTE4,
         "int4",
         GPUDECLUSAGE_BLENDINDICES,
         {10, 20, 30, 40},
         "float4(v.x,v.y,v.z,255)/255",
         0x0A141E},
        {"UBYTE4 to float4",
         GPUDECLTYPE_UBYTE4,
         "float4",
         GPUDECLUSAGE_NORMAL,
         {200, 100, 50, 0},
         "float4(v.xyz/255,1)",
         0xC86432},
        {"UBYTE4N",
         GPUDECLTYPE_UBYTE4N,
         "float4",
         GPUDECLUSAGE_TEXCOORD,
         {255, 0, 128, 0},
         "float4(v.xyz,1)",
         0xFF0080},
    };
    for (const FormatCase& c : cases) {
        // The HLSL semantic has to name the same usage as the vertex declaration, since that is
        // how the attribute finds its shader input.
        std::string semantic = c.usage == GPUDECLUSAGE_COLOR          ? "COLOR0"
                               : c.usage == GPUDECLUSAGE_BLENDINDICES ? "BLENDINDICES0"
                               : c.usage == GPUDECLUSAGE_NORMAL       ? "NORMAL0"
                                                                      : "TEXCOORD0";
        std::string vs = std::string("struct VS_OUT{float4 Pos:POSITION0; float4 Col:COLOR0;};\n") +
                         "VS_OUT main(float4 Pos:POSITION0, " + c.hlslType + " v:" + semantic +
                         "){VS_OUT Out; Out.Pos=Pos; Out.Col=" + c.toColour + "; return Out;}\n";
        dev->SetVertexShader(dev.Vs(vs));
        // Offset 12 is the space after the three position floats. It has to match struct V below,
        // whose size of 16 is the stride of the draw.
        dev->SetVertexDeclaration(dev.Decl({{0, 0, GPUDECLTYPE_FLOAT3, 0, GPUDECLUSAGE_POSITION, 0},
                                            {0, 12, uint8_t(c.type), 0, c.usage, 0}}));
        struct V
        {
            float x, y, z;
            uint8_t d[4];
        } v[3];
        // One oversized triangle covers the whole target without an inner edge. All three vertices
        // carry the same attribute, so interpolation cannot alter the colour.
        float corners[3][2] = {{-1, 1}, {3, 1}, {-1, -3}};
        for (int i = 0; i < 3; ++i) {
            v[i] = {corners[i][0], corners[i][1], 0.5f, {}};
            std::memcpy(v[i].d, c.data, 4);
        }
        dev->DrawPrimitiveUP(GPUPT_TRIANGLELIST, 1, v, sizeof(V));
        EXPECT_TRUE(Near(Rgb(8, 8), c.expected)) << c.name << " got " << std::hex << Rgb(8, 8);
    }
}

// The mode names the winding that is thrown away. The normal quad survives GPUCULL_CCW and
// vanishes under GPUCULL_CW, the reversed one behaves the other way round, and GPUCULL_NONE keeps
// it.
TEST_F(GpuPixels, CullModesFollowScreenWinding)
{
    struct Case
    {
        uint32_t cull;
        bool reversed;
        bool drawn;
    } cases[] = {{GPUCULL_CCW, false, true},
                 {GPUCULL_CCW, true, false},
                 {GPUCULL_CW, false, false},
                 {GPUCULL_CW, true, true},
                 {GPUCULL_NONE, true, true}};
    for (const Case& c : cases) {
        // Each case starts from black, so a quad drawn by the previous case cannot pass for a hit.
        dev->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev->SetRenderState(GPURS_CULLMODE, c.cull);
        dev.DrawQuad(0, 0, 16, 16, 0.5f, 0xFFFFFFFF, c.reversed);
        EXPECT_EQ(Rgb(8, 8) == 0xFFFFFF, c.drawn) << "cull " << c.cull << " reversed " << c.reversed;
    }
}

// A red quad at depth 0.5 is followed by a blue one at another depth, and the colour left shows
// whether the comparison let the second through. The second part draws with no colour target and
// reads depth itself.
TEST_F(GpuPixels, DepthCompareAndDepthOnlyPass)
{
    struct Case
    {
        uint32_t func;
        float second;
        bool secondWins;
    } cases[] = {{GPUCMP_LESS, 0.7f, false}, {GPUCMP_LESS, 0.3f, true},   {GPUCMP_GREATER, 0.7f, true},
                 {GPUCMP_EQUAL, 0.5f, true}, {GPUCMP_ALWAYS, 0.9f, true}, {GPUCMP_NEVER, 0.1f, false}};
    dev->SetRenderState(GPURS_ZENABLE, GPUZB_TRUE);
    for (const Case& c : cases) {
        dev->Clear(0, nullptr, GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        // Set anew in each round because the previous one left its own function behind. The first
        // quad must land and store 0.5 regardless.
        dev->SetRenderState(GPURS_ZFUNC, GPUCMP_ALWAYS);
        dev.DrawQuad(0, 0, 16, 16, 0.5f, 0xFFFF0000);
        dev->SetRenderState(GPURS_ZFUNC, c.func);
        dev.DrawQuad(0, 0, 16, 16, c.second, 0xFF0000FF);
        EXPECT_EQ(Rgb(8, 8), c.secondWins ? 0x0000FFu : 0xFF0000u) << "func " << c.func;
    }
    // Depth only: no colour target, then the depth surface holds the quad's depth.
    GpuSurface* depth = nullptr;
    ASSERT_EQ(dev->CreateDepthStencilSurface(16, 16, GPUFMT_D24S8, GPUMULTISAMPLE_NONE, 0, false, &depth),
              GPU_OK);
    dev.Keep(depth);
    dev->SetDepthStencilSurface(depth);
    // Leaves depth as the sole output; the clear and the draw still have to work without a colour
    // target.
    dev->SetRenderTarget(0, nullptr);
    dev->Clear(0, nullptr, GPUCLEAR_ZBUFFER, 0, 1.0f, 0);
    dev->SetRenderState(GPURS_ZFUNC, GPUCMP_LESSEQUAL);
    dev.DrawQuad(0, 0, 8, 16, 0.25f, 0xFFFFFFFF);
    auto d = dev.Pixels(depth);
    ASSERT_EQ(d.size(), 256u);
    // The shift removes the stencil byte, and 16777215 is 2^24 - 1, so the quotient is the depth
    // from 0 to 1. Column 2 lies under the quad at 0.25, and column 12 keeps the cleared 1.0.
    EXPECT_NEAR(double(d[8 * 16 + 2] >> 8) / 16777215.0, 0.25, 0.001);
    EXPECT_NEAR(double(d[8 * 16 + 12] >> 8) / 16777215.0, 1.0, 0.001);
}

// The comparison has to be exact on the 0 to 255 scale: alpha 128 passes "greater or equal 128"
// and fails for 129. The rows with alpha 0 and 1 and with 253 and 254 check single steps near both
// ends of the range.
TEST_F(GpuPixels, AlphaTestDiscardsBelowTheReference)
{
    struct Case
    {
        bool enable;
        uint32_t func, ref;
        bool drawn;
        // Half alpha is used unless a row gives its own value as the fifth entry.
        uint32_t alpha = 0x80;
    } cases[] = {{true, GPUCMP_GREATEREQUAL, 128, true},
                 {true, GPUCMP_GREATEREQUAL, 129, false},
                 {true, GPUCMP_LESS, 128, false},
                 {false, GPUCMP_NEVER, 255, true},
                 {true, GPUCMP_EQUAL, 128, true},
                 {true, GPUCMP_GREATER, 254, false},
                 {true, GPUCMP_GREATEREQUAL, 1, false, 0},
                 {true, GPUCMP_GREATEREQUAL, 1, true, 1},
                 {true, GPUCMP_GREATEREQUAL, 254, false, 253},
                 {true, GPUCMP_GREATEREQUAL, 254, true, 254}};
    for (const Case& c : cases) {
        dev->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev->SetRenderState(GPURS_ALPHATESTENABLE, c.enable);
        dev->SetRenderState(GPURS_ALPHAFUNC, c.func);
        dev->SetRenderState(GPURS_ALPHAREF, c.ref);
        dev.DrawQuad(0, 0, 16, 16, 0.5f, (c.alpha << 24) | 0xFFFFFF);
        EXPECT_EQ(Rgb(8, 8) == 0xFFFFFF, c.drawn) << c.func << " ref " << c.ref << " alpha " << c.alpha;
    }
}

// Worked for the alpha blend: red is 0xC0 * 0.5 + 0x40 * 0.5 = 0x60 + 0x20 = 0x80. In the additive
// row red would be 0x100 and is clamped to 0xFF.
TEST_F(GpuPixels, BlendModesCombineAsDefined)
{
    struct Case
    {
        const char* name;
        uint32_t src, dest;
        // Destination and source differ in every colour channel, so swapped factors or channels
        // give another result.
        uint32_t expected; // destination 0x404040, source 0x80C08000 (alpha 0.5)
    } cases[] = {
        {"additive by alpha", GPUBLEND_SRCALPHA, GPUBLEND_ONE, 0xA08040},
        {"multiply by inverse colour", GPUBLEND_ZERO, GPUBLEND_INVSRCCOLOR, 0x102040},
        {"alpha blend", GPUBLEND_SRCALPHA, GPUBLEND_INVSRCALPHA, 0x806020},
        {"premultiplied", GPUBLEND_ONE, GPUBLEND_INVSRCALPHA, 0xE0A020},
        {"additive", GPUBLEND_ONE, GPUBLEND_ONE, 0xFFC040},
        {"both source alpha", GPUBLEND_BOTHSRCALPHA, GPUBLEND_ZERO, 0x806020},
    };
    dev->SetRenderState(GPURS_ALPHABLENDENABLE, 1);
    for (const Case& c : cases) {
        dev->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF404040, 1.0f, 0);
        dev->SetRenderState(GPURS_SRCBLEND, c.src);
        dev->SetRenderState(GPURS_DESTBLEND, c.dest);
        dev.DrawQuad(0, 0, 16, 16, 0.5f, 0x80C08000);
        // The tolerance of 3 takes up rounding, since alpha 0x80 is 128 / 255 and not exactly a
        // half.
        EXPECT_TRUE(Near(Rgb(8, 8), c.expected, 3)) << c.name << " got " << std::hex << Rgb(8, 8);
    }
}

// White is drawn with green masked off, so red and blue become 0xFF while green keeps the cleared
// 0x40.
TEST_F(GpuPixels, ColourWriteMaskKeepsMaskedChannels)
{
    dev->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF204060, 1.0f, 0);
    dev->SetRenderState(GPURS_COLORWRITEENABLE, GPUCOLORWRITEENABLE_RED | GPUCOLORWRITEENABLE_BLUE);
    dev.DrawQuad(0, 0, 16, 16, 0.5f, 0xFFFFFFFF);
    EXPECT_EQ(Rgb(8, 8), 0xFF40FFu);
}

// Rows of a GL texture run from the bottom up while Direct3D counts from the top. Drawing into a
// target and then sampling it would show a flip here as swapped red and blue halves.
TEST_F(GpuPixels, RenderTargetTextureIsSampledTopRowFirst)
{
    GpuTexture* rt = nullptr;
    ASSERT_EQ(dev->CreateTexture(16, 16, 1, GPUUSAGE_RENDERTARGET, GPUFMT_A8R8G8B8, GPUPOOL_DEFAULT, &rt),
              GPU_OK);
    dev.Keep(rt);
    GpuSurface* level = nullptr;
    rt->GetSurfaceLevel(0, &level);
    GpuSurface* bb = nullptr;
    dev->GetBackBuffer(0, 0, &bb);
    dev->SetRenderTarget(0, level);
    dev->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    dev.DrawQuad(0, 0, 16, 8, 0.5f, 0xFFFF0000); // top half red
    // The target is changed before the texture is sampled, since a texture must not be read while
    // it is also being drawn to.
    dev->SetRenderTarget(0, bb);
    dev->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // The texture coordinate comes from the clip position: y = 1, the top of the screen, gives v =
    // 0, and y = -1 gives v = 1.
    dev->SetVertexShader(dev.Vs("struct VS_OUT{float4 Pos:POSITION0; float2 Uv:TEXCOORD0;};\n"
                                "VS_OUT main(float4 Pos:POSITION0){VS_OUT Out; Out.Pos=Pos;"
                                " Out.Uv=float2(Pos.x*0.5+0.5, 0.5-Pos.y*0.5); return Out;}\n"));
    dev->SetPixelShader(dev.Ps("sampler2D Tex:register(s2);\n"
                               "float4 main(float2 Uv:TEXCOORD0):COLOR{return tex2D(Tex,Uv);}\n"));
    // Slot 2 matches register(s2) in the pixel shader, so this also checks that a slot other than
    // 0 reaches its sampler.
    dev->SetTexture(2, rt);
    dev.DrawQuad(0, 0, 16, 16, 0.5f, 0);
    EXPECT_EQ(Rgb(8, 2), 0xFF0000u);
    EXPECT_EQ(Rgb(8, 13), 0x0000FFu);
    dev->SetTexture(2, nullptr);
    level->Release();
    bb->Release();
}

// Colours the six faces differently, reads each one back directly, then samples the cube along
// each axis and expects the colour of the face it points at.
TEST_F(GpuPixels, CubeFacesRenderAndSampleByDirection)
{
    GpuCubeTexture* cube = nullptr;
    ASSERT_EQ(dev->CreateCubeTexture(8, 1, GPUUSAGE_RENDERTARGET, GPUFMT_A8R8G8B8, GPUPOOL_DEFAULT, &cube),
              GPU_OK);
    dev.Keep(cube);
    const uint32_t colours[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
    GpuSurface* bb = nullptr;
    dev->GetBackBuffer(0, 0, &bb);
    for (uint32_t f = 0; f < 6; ++f) {
        GpuSurface* face = nullptr;
        ASSERT_EQ(cube->GetCubeMapSurface(GpuCubeFace(f), 0, &face), GPU_OK);
        dev->SetRenderTarget(0, face);
        dev->Clear(0, nullptr, GPUCLEAR_TARGET, colours[f], 1.0f, 0);
        auto px = dev.Pixels(face);
        ASSERT_EQ(px.size(), 64u);
        // Index 27 is row 3, column 3 of an 8x8 face. The full value including alpha is compared,
        // as the format stores it.
        EXPECT_EQ(px[27], colours[f]) << "face " << f;
        face->Release();
    }
    dev->SetRenderTarget(0, bb);
    bb->Release();
    dev->SetVertexShader(dev.Vs("struct VS_OUT{float4 Pos:POSITION0; float3 Dir:TEXCOORD0;};\n"
                                "VS_OUT main(float4 Pos:POSITION0, float3 Dir:TEXCOORD0)"
                                "{VS_OUT Out; Out.Pos=Pos; Out.Dir=Dir; return Out;}\n"));
    dev->SetPixelShader(dev.Ps("samplerCUBE Env:register(s0);\n"
                               "float4 main(float3 Dir:TEXCOORD0):COLOR{return texCUBE(Env,Dir);}\n"));
    dev->SetVertexDeclaration(dev.Decl({{0, 0, GPUDECLTYPE_FLOAT3, 0, GPUDECLUSAGE_POSITION, 0},
                                        {0, 12, GPUDECLTYPE_FLOAT3, 0, GPUDECLUSAGE_TEXCOORD, 0}}));
    dev->SetTexture(0, cube);
    // In the order of the face numbers: +x, -x, +y, -y, +z, -z. Entry f therefore has to hit the
    // face cleared with colours[f].
    const float dirs[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int f = 0; f < 6; ++f) {
        // All three vertices carry the same direction, so every pixel samples the centre of one
        // face. A vertex is six floats, hence the stride of 24.
        float v[3][6] = {{-1, 1, 0.5f, dirs[f][0], dirs[f][1], dirs[f][2]},
                         {3, 1, 0.5f, dirs[f][0], dirs[f][1], dirs[f][2]},
                         {-1, -3, 0.5f, dirs[f][0], dirs[f][1], dirs[f][2]}};
        dev->DrawPrimitiveUP(GPUPT_TRIANGLELIST, 1, v, 24);
        EXPECT_EQ(Rgb(8, 8), colours[f] & 0xFFFFFF) << "face " << f;
    }
    dev->SetTexture(0, nullptr);
}

// Stream 0 holds the square's corners and stream 1 one offset per instance. A single indexed draw
// has to place three copies.
TEST_F(GpuPixels, InstancingDrawsOneCopyPerInstanceRow)
{
    dev->SetVertexShader(
        dev.Vs("struct VS_OUT{float4 Pos:POSITION0; float4 Col:COLOR0;};\n"
               "VS_OUT main(float4 Pos:POSITION0, float2 Offset:TEXCOORD1)"
               "{VS_OUT Out; Out.Pos=Pos+float4(Offset,0,0); Out.Col=float4(1,1,1,1); return Out;}\n"));
    dev->SetVertexDeclaration(dev.Decl({{0, 0, GPUDECLTYPE_FLOAT3, 0, GPUDECLUSAGE_POSITION, 0},
                                        {1, 0, GPUDECLTYPE_FLOAT2, 0, GPUDECLUSAGE_TEXCOORD, 1}}));
    // A 2x2-pixel square at the top-left, moved by each instance's offset.
    const float quad[4][3] = {{-1, 1, 0.5f}, {-0.75f, 1, 0.5f}, {-1, 0.75f, 0.5f}, {-0.75f, 0.75f, 0.5f}};
    const float offsets[3][2] = {{0, 0}, {1.0f, 0}, {0, -1.0f}};
    // The second triangle is listed as 1, 3, 2 so that both run clockwise on screen; the other
    // order would be removed by the default culling.
    const uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
    GpuVertexBuffer *geometry = nullptr, *instances = nullptr;
    GpuIndexBuffer* ib = nullptr;
    ASSERT_EQ(dev->CreateVertexBuffer(sizeof quad, 0, GPUPOOL_MANAGED, &geometry), GPU_OK);
    ASSERT_EQ(dev->CreateVertexBuffer(sizeof offsets, 0, GPUPOOL_MANAGED, &instances), GPU_OK);
    ASSERT_EQ(dev->CreateIndexBuffer(sizeof indices, 0, GPUFMT_INDEX16, GPUPOOL_MANAGED, &ib), GPU_OK);
    dev.Keep(geometry);
    dev.Keep(instances);
    dev.Keep(ib);
    void* p;
    geometry->Lock(0, 0, &p, 0);
    std::memcpy(p, quad, sizeof quad);
    geometry->Unlock();
    instances->Lock(0, 0, &p, 0);
    std::memcpy(p, offsets, sizeof offsets);
    instances->Unlock();
    ib->Lock(0, 0, &p, 0);
    std::memcpy(p, indices, sizeof indices);
    ib->Unlock();
    dev->SetStreamSource(0, geometry, 0, 12);
    dev->SetStreamSource(1, instances, 0, 8);
    // The indexed stream carries the number of instances, 3. The instance stream carries the step
    // rate, 1, so it moves on one row per copy.
    dev->SetStreamSourceFreq(0, GPUSTREAMSOURCE_INDEXEDDATA | 3);
    dev->SetStreamSourceFreq(1, GPUSTREAMSOURCE_INSTANCEDATA | 1);
    dev->SetIndices(ib);
    EXPECT_EQ(dev->DrawIndexedPrimitive(GPUPT_TRIANGLELIST, 0, 0, 4, 0, 2), GPU_OK);
    // Corners on pixel centres: the top and left edges own them, as in Direct3D 9.
    auto px = dev.BackBufferPixels();
    int lit = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // The two conditions alone would allow four squares; the last term removes the one at
            // the bottom right, which has no instance. Three squares of 4 pixels give the 12
            // checked below.
            bool inside =
                (y < 2 || (y >= 8 && y < 10)) && (x < 2 || (x >= 8 && x < 10)) && !(y >= 8 && x >= 8);
            EXPECT_EQ((px[size_t(y) * 16 + size_t(x)] & 0xFFFFFF) != 0, inside) << x << "," << y;
            lit += inside;
        }
    EXPECT_EQ(lit, 12);
    // Returns both streams to ordinary per-vertex stepping before the buffers are unbound.
    dev->SetStreamSourceFreq(0, 1);
    dev->SetStreamSourceFreq(1, 1);
    dev->SetStreamSource(0, nullptr, 0, 0);
    dev->SetStreamSource(1, nullptr, 0, 0);
    dev->SetIndices(nullptr);
}

// Uploads four texels whose unused byte is zero and draws them with blending by source alpha. Were
// that byte taken as alpha, the result would be the black background.
TEST_F(GpuPixels, ManagedTextureUploadAndX8AlphaReadsOne)
{
    GpuTexture* t = nullptr;
    ASSERT_EQ(dev->CreateTexture(2, 2, 1, 0, GPUFMT_X8R8G8B8, GPUPOOL_MANAGED, &t), GPU_OK);
    dev.Keep(t);
    GpuLockedRect lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), GPU_OK);
    const uint32_t texels[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF};
    // Copies row by row because the pitch may be larger than the 8 bytes that two texels take.
    for (int y = 0; y < 2; ++y)
        std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch, texels + y * 2, 8);
    t->UnlockRect(0);
    dev->SetVertexShader(dev.Vs("struct VS_OUT{float4 Pos:POSITION0; float2 Uv:TEXCOORD0;};\n"
                                "VS_OUT main(float4 Pos:POSITION0){VS_OUT Out; Out.Pos=Pos;"
                                " Out.Uv=float2(Pos.x*0.5+0.5, 0.5-Pos.y*0.5); return Out;}\n"));
    dev->SetPixelShader(dev.Ps("sampler2D Tex:register(s0);\n"
                               "float4 main(float2 Uv:TEXCOORD0):COLOR{return tex2D(Tex,Uv);}\n"));
    dev->SetTexture(0, t);
    // Blending by source alpha shows that alpha is one although the bytes hold zero.
    dev->SetRenderState(GPURS_ALPHABLENDENABLE, 1);
    dev->SetRenderState(GPURS_SRCBLEND, GPUBLEND_SRCALPHA);
    dev->SetRenderState(GPURS_DESTBLEND, GPUBLEND_INVSRCALPHA);
    dev.DrawQuad(0, 0, 16, 16, 0.5f, 0);
    // Each texel is stretched over 8x8 pixels, so these four points fall into one quarter of the
    // target each.
    EXPECT_EQ(Rgb(3, 3), 0xFF0000u);
    EXPECT_EQ(Rgb(12, 3), 0x00FF00u);
    EXPECT_EQ(Rgb(3, 12), 0x0000FFu);
    EXPECT_EQ(Rgb(12, 12), 0xFFFFFFu);
    dev->SetTexture(0, nullptr);
}

// Draws the same scene with the state cache working and with every draw flushing everything; a
// difference would mean that the cache held back a needed change.
TEST_F(GpuPixels, ForcedFlushesDrawTheSameScene)
{
    auto scene = [&] {
        dev->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        // The scene sets its own states from the start, because the second run begins with what
        // the first one left behind.
        dev->SetRenderState(GPURS_ALPHABLENDENABLE, 0);
        dev.DrawQuad(1, 1, 9, 9, 0.5f, 0xFFFF0000);
        dev->SetRenderState(GPURS_ALPHABLENDENABLE, 1);
        dev->SetRenderState(GPURS_SRCBLEND, GPUBLEND_ONE);
        dev->SetRenderState(GPURS_DESTBLEND, GPUBLEND_ONE);
        dev.DrawQuad(5, 5, 13, 13, 0.5f, 0xFF0000FF);
        dev->SetRenderState(GPURS_COLORWRITEENABLE, GPUCOLORWRITEENABLE_GREEN);
        dev.DrawQuad(3, 3, 15, 7, 0.5f, 0xFFFFFFFF);
        // Opens the mask again, since the next run's first quad would otherwise write green alone.
        dev->SetRenderState(GPURS_COLORWRITEENABLE, 0xF);
        return dev.BackBufferPixels();
    };
    auto cached = scene();
    dev->SetForceAllDirty(true);
    auto forced = scene();
    EXPECT_EQ(cached, forced);
    // At (6,6) all three quads overlap: red, plus blue, plus green through the mask, makes white.
    // This rules out two images that agree because nothing was drawn.
    EXPECT_EQ(cached[6 * 16 + 6] & 0xFFFFFF, 0xFFFFFFu);
}

// A multisampled surface is not read directly; StretchRect with null rectangles resolves the whole
// of it into the back buffer, which is then checked.
TEST_F(GpuPixels, MultisampledTargetResolvesThroughStretchRect)
{
    GpuSurface* ms = nullptr;
    if (dev->CreateRenderTarget(16, 16, GPUFMT_A8R8G8B8, GPUMULTISAMPLE_4_SAMPLES, 0, false, &ms) != GPU_OK)
        GTEST_SKIP() << "no multisampling";
    dev.Keep(ms);
    GpuSurface* bb = nullptr;
    dev->GetBackBuffer(0, 0, &bb);
    dev->SetRenderTarget(0, ms);
    // Colour and depth surfaces used together need the same sample count, so the depth surface is
    // taken off before drawing to the 4-sample target.
    dev->SetDepthStencilSurface(nullptr);
    dev->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // The edge at x = 8 falls on a pixel boundary, and both checked pixels lie well away from it,
    // so no averaged edge colour comes into play.
    dev.DrawQuad(0, 0, 8, 16, 0.5f, 0xFF00FF00);
    EXPECT_EQ(dev->StretchRect(ms, nullptr, bb, nullptr, GPUTEXF_NONE), GPU_OK);
    dev->SetRenderTarget(0, bb);
    bb->Release();
    EXPECT_EQ(Rgb(3, 8), 0x00FF00u);
    EXPECT_EQ(Rgb(12, 8), 0u);
}

TEST_F(GpuPixels, ReleasedObjectsLeaveNoStaleCacheEntries)
{
    // GL reuses object names: a new target or shader pair made after the old one went must be
    // what is drawn, not a cached framebuffer or program of the old one.
    GpuSurface* bb = nullptr;
    dev->GetBackBuffer(0, 0, &bb);
    // Three rounds make the driver create and delete objects repeatedly, which gives it the chance
    // to hand out a name again.
    for (uint32_t round = 0; round < 3; ++round) {
        GpuSurface* rt = nullptr;
        ASSERT_EQ(dev->CreateRenderTarget(16, 16, GPUFMT_A8R8G8B8, GPUMULTISAMPLE_NONE, 0, false, &rt),
                  GPU_OK);
        // The round number goes into the red channel as 0, 0.5 or 1, so a program left from an
        // earlier round would show the wrong colour. The expected bytes are 0, 128 and 255, the
        // last clamped from 256, beside full blue.
        std::string ps = "float4 main():COLOR{return float4(" + std::to_string(round) + "*0.5,0,1,1);}\n";
        std::vector<uint32_t> code;
        ASSERT_TRUE(GpuCompileShader(ps.data(), ps.size(), "main", "ps_3_0", &code, nullptr));
        GpuPixelShader* shader = nullptr;
        ASSERT_EQ(dev->CreatePixelShader(code.data(), code.size(), &shader), GPU_OK);
        dev->SetRenderTarget(0, rt);
        dev->SetPixelShader(shader);
        dev.DrawQuad(0, 0, 16, 16, 0.5f, 0);
        auto px = dev.Pixels(rt);
        ASSERT_EQ(px.size(), 256u);
        EXPECT_TRUE(Near(px[8 * 16 + 8] & 0xFFFFFF, (std::min(255u, round * 128u) << 16) | 0xFF)) << round;
        // Target and shader are replaced on the device before they are released, so the device no
        // longer uses them when the test gives up its references.
        dev->SetRenderTarget(0, bb);
        dev.UseColourShaders();
        shader->Release();
        rt->Release();
    }
    bb->Release();
}

// Presenting has to succeed on the real back end and leave the device in its normal state; no
// pixels are compared.
TEST_F(GpuPixels, PresentShowsTheBackBuffer)
{
    dev.DrawQuad(0, 0, 16, 16, 0.5f, 0xFFFFFFFF);
    EXPECT_EQ(dev->Present(), GPU_OK);
    EXPECT_EQ(dev->TestCooperativeLevel(), GPU_OK);
}

TEST_F(GpuPixels, QuadInAViewportCoversItsPixelsAndScissorCutsIt)
{
    // The pixel-centre rule holds inside a viewport that starts away from the origin.
    dev->SetViewport({4, 2, 8, 8, 0.0f, 1.0f});
    // The corner positions are computed for an 8x8 area instead of the full 16x16 target, so that
    // in this viewport the quad covers columns 4 to 11 and rows 2 to 9.
    auto q = GpuTestDevice::Quad(0, 0, 8, 8, 8, 8, 0.5f, 0xFFFFFFFF);
    dev->DrawPrimitiveUP(GPUPT_TRIANGLELIST, 2, q.data(), sizeof(GpuTestVertex));
    // The scissor rectangle (in target pixels) cuts a later draw.
    dev->SetViewport({0, 0, 16, 16, 0.0f, 1.0f});
    // Allows 2x2 pixels at columns 1 and 2, rows 12 and 13. They lie clear of the first quad, so
    // both results can be checked in one read-back.
    dev->SetScissorRect({1, 12, 3, 14});
    dev->SetRenderState(GPURS_SCISSORTESTENABLE, 1);
    dev.DrawQuad(0, 0, 16, 16, 0.5f, 0xFF00FF00);
    dev->SetRenderState(GPURS_SCISSORTESTENABLE, 0);
    auto px = dev.BackBufferPixels();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            uint32_t expected = (x >= 4 && x < 12 && y >= 2 && y < 10)   ? 0xFFFFFFu
                                : (x >= 1 && x < 3 && y >= 12 && y < 14) ? 0x00FF00u
                                                                         : 0u;
            EXPECT_EQ(px[size_t(y) * 16 + size_t(x)] & 0xFFFFFF, expected) << x << "," << y;
        }
}

// First reads the target's raw floats, then samples the same texture into the back buffer, so
// storage and sampling are checked apart.
TEST_F(GpuPixels, FloatTargetKeepsItsValueAndSamplesAsRedWithOnes)
{
    GpuTexture* shadow = nullptr;
    if (dev->CreateTexture(16, 16, 1, GPUUSAGE_RENDERTARGET, GPUFMT_R32F, GPUPOOL_DEFAULT, &shadow) != GPU_OK)
        GTEST_SKIP() << "no R32F targets";
    dev.Keep(shadow);
    GpuSurface* level = nullptr;
    ASSERT_EQ(shadow->GetSurfaceLevel(0, &level), GPU_OK);
    GpuSurface* bb = nullptr;
    dev->GetBackBuffer(0, 0, &bb);
    dev->SetRenderTarget(0, level);
    dev->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // A value that 8 bits cannot hold: it would come back as 31 / 255, about 0.1216, if the target
    // were stored with lower precision.
    dev->SetPixelShader(dev.Ps("float4 main():COLOR{return 0.123456789;}\n"));
    dev.DrawQuad(0, 0, 8, 16, 0.5f, 0);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(dev->ReadSurface(level, &bytes), GPU_OK);
    ASSERT_EQ(bytes.size(), 16u * 16u * 4u);
    float inside, outside;
    std::memcpy(&inside, &bytes[(8 * 16 + 3) * 4], 4);
    std::memcpy(&outside, &bytes[(8 * 16 + 12) * 4], 4);
    EXPECT_FLOAT_EQ(inside, 0.123456789f);
    EXPECT_EQ(outside, 0.0f);
    // The float surface stops being the target before its texture is bound for sampling below.
    dev->SetRenderTarget(0, bb);
    bb->Release();
    level->Release();
    dev->SetVertexShader(dev.Vs("struct VS_OUT{float4 Pos:POSITION0; float2 Uv:TEXCOORD0;};\n"
                                "VS_OUT main(float4 Pos:POSITION0){VS_OUT Out; Out.Pos=Pos;"
                                " Out.Uv=float2(Pos.x*0.5+0.5, 0.5-Pos.y*0.5); return Out;}\n"));
    dev->SetPixelShader(dev.Ps("sampler2D Tex:register(s0);\n"
                               "float4 main(float2 Uv:TEXCOORD0):COLOR{return tex2D(Tex,Uv);}\n"));
    dev->SetTexture(0, shadow);
    dev.DrawQuad(0, 0, 16, 16, 0.5f, 0);
    // Red is 0.1235 * 255, about 31 or 0x1F. The channels that the format lacks read as one, so
    // green and blue are 0xFF; the untouched half gives 0x00FFFF.
    EXPECT_TRUE(Near(Rgb(3, 8), 0x1FFFFF)) << std::hex << Rgb(3, 8);
    EXPECT_EQ(Rgb(12, 8), 0x00FFFFu);
    dev->SetTexture(0, nullptr);
}

// ---- Two GL devices ----------------------------------------------------------------------------

// Each device draws in its own context while another lives, and goes on drawing after the other
// is destroyed, whichever of the two goes (the one made last leaves no context current).
TEST(GpuGlContexts, EachDeviceDrawsInItsOwnContextWhileAnotherLivesOrGoes)
{
    // Runs the whole scene twice, so that each of the two devices is once the one destroyed first.
    for (bool firstGoes : {false, true}) {
        SCOPED_TRACE(firstGoes ? "the first device goes" : "the second device goes");
        auto first = std::make_unique<GpuTestDevice>();
        if (!first->Open("GL"))
            GTEST_SKIP() << "no GL 4.5 context here";
        first->UseColourShaders();
        (*first)->SetRenderState(GPURS_ZENABLE, GPUZB_FALSE);
        auto second = std::make_unique<GpuTestDevice>();
        // An assertion and not a skip: the first device has just shown that GL works here, so the
        // second must open too.
        ASSERT_TRUE(second->Open("GL"));
        second->UseColourShaders();
        (*second)->SetRenderState(GPURS_ZENABLE, GPUZB_FALSE);

        // Both draws come before any read-back. A device that drew into the context made current
        // last would leave its colour in the other's back buffer.
        first->DrawQuad(0, 0, 16, 16, 0.5f, 0xFFFF0000);
        second->DrawQuad(0, 0, 16, 16, 0.5f, 0xFF00FF00);
        EXPECT_EQ(first->Pixel(8, 8) & 0xFFFFFF, 0xFF0000u);
        EXPECT_EQ(second->Pixel(8, 8) & 0xFFFFFF, 0x00FF00u);

        // References to the owning pointers, so reset() below destroys the chosen device itself
        // while the other stays alive.
        std::unique_ptr<GpuTestDevice>& gone = firstGoes ? first : second;
        std::unique_ptr<GpuTestDevice>& left = firstGoes ? second : first;
        gone.reset();
        // The first call after the other device has gone: it must make its own context current
        // again, whatever the destruction left behind.
        EXPECT_EQ((*left)->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF000000, 1.0f, 0), GPU_OK);
        left->DrawQuad(2, 2, 6, 6, 0.5f, 0xFF0000FF);
        EXPECT_EQ(left->Pixel(3, 3) & 0xFFFFFF, 0x0000FFu);
        // A pixel outside the new quad has to show the fresh clear, not the full-size quad drawn
        // before the other device went.
        EXPECT_EQ(left->Pixel(10, 10) & 0xFFFFFF, 0u);
        EXPECT_EQ((*left)->Present(), GPU_OK);
    }
}

} // namespace
