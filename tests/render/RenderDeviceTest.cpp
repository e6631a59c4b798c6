// The render device on the null back end, watched through a counting device: start-up and
// shutdown, the state caches, mesh-batch draws, fur layers and instanced runs, the lost-device
// machine and the bone palette.
#include "core/AppEventQueue.h"
#include "render/DynamicVertexBuffer.h"
#include "render/Material.h"
#include "render/MeshBatch.h"
#include "render/PixelShaderState.h"
#include "render/RenderTestSupport.h"
#include "render/TextureTable.h"
#include "render/VertexDeclSet.h"
#include "render/VertexPacking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// A quad of two triangles in format 4.
void MakeQuad(MeshBatch& batch, float size = 1.0f)
{
    batch.vertexFormat = kVertexFormatMesh;
    batch.vertexCount = 4;
    batch.indexCount = 6;
    // A vertex in this format takes 32 bytes, so the four corners fill 128.
    batch.vertices.assign(4 * 32, 0);
    const float corners[4][2] = {{-size, -size}, {size, -size}, {size, size}, {-size, size}};
    for (int i = 0; i < 4; ++i) {
        const float uv[2] = {0.0f, 0.0f};
        PackVertex(&batch.vertices[size_t(i) * 32], Vec3(corners[i][0], corners[i][1], 0.5f), 0xFFFFFFFFu,
                   kVertexFormatMesh, AxisZ, AxisX, uv, uv);
    }
    batch.indices = {0, 1, 2, 0, 2, 3};
}

class RenderDeviceTest : public RenderEngineTest
{
};

} // namespace

TEST_F(RenderDeviceTest, StartsInTheConfiguredWindowAndReleasesEverythingAtShutdown)
{
    ASSERT_TRUE(Start(1, 80, 60));
    EXPECT_EQ(engine->ScreenWidth(), 80);
    EXPECT_EQ(engine->ScreenHeight(), 60);
    EXPECT_EQ(engine->IsFullScreen(), 0);
    EXPECT_EQ(engine->resizes, 1);
    EXPECT_EQ(engine->lastWidth, 80);
    EXPECT_EQ(Device().PresentParameters().presentationInterval, GPUPRESENT_INTERVAL_IMMEDIATE);
    EXPECT_EQ(Device().PresentParameters().autoDepthStencilFormat, GPUFMT_D24S8);
    EXPECT_EQ(Calls().Inner()->GetPresentParameters().backBufferWidth, 80u);
    EXPECT_EQ(TextureDevice(), Device().Gpu());
    EXPECT_NE(SharedVertexBuffer(), nullptr);
    EXPECT_NE(SharedVertexBuffer()->Buffer(), nullptr);
    // One black frame is shown at creation.
    EXPECT_EQ(Calls().Count(Sent::Present), 1u);

    // Make objects of every kind the device owns or hands out, then shut down.
    MeshBatch batch;
    MakeQuad(batch);
    Material material("Quad", 1, 0, 0, 0);
    Device().DrawMeshBatch(batch, IdentityMatrix(), material, nullptr, 0, nullptr, 0);
    Device().DrawMeshBatch(batch, IdentityMatrix(), material, nullptr, 0, nullptr, 2);
    EXPECT_NE(Device().GetHalfSizeTexture(1), nullptr);
    EXPECT_NE(Device().GetShadowDepthSurface(), nullptr);
    ColouredVertex line[2] = {{0, 0, 0, 0xFFFFFFFFu}, {1, 1, 0, 0xFFFFFFFFu}};
    Device().DrawColouredPrimitives(line, 2);
    // The batch is a local that outlives the device, so its buffers have to go back before the
    // shutdown below.
    batch.ReleaseGpuBuffers();
    // Called by hand so the shutdown can be checked here. The framework calls it again after the
    // test body, so it has to stand being run twice.
    TearDown();
    // Counted as the device was deleted: anything above 0 is an object somebody still held.
    EXPECT_EQ(LiveObjectsAtDeviceDeletion(), 0);
    EXPECT_EQ(TextureDevice(), nullptr);
    EXPECT_EQ(GetEngine(), nullptr);
}

TEST_F(RenderDeviceTest, StartUpFailsCleanlyWithoutDeviceModeOrDepthFormat)
{
    struct Case
    {
        const char* what;
        bool failDevice;
        bool refuseDepth;
        bool fullScreenWithoutModes;
    };
    const Case cases[] = {{"no device", true, false, false},
                          {"no depth format", false, true, false},
                          {"no display mode", false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both flags are written for each case so that neither carries over from the one before.
        // The mode list is emptied without being refilled in this loop, so that case belongs last.
        NextTestDevice().failDevice = c.failDevice;
        NextTestDevice().refuseDepth = c.refuseDepth;
        if (c.fullScreenWithoutModes)
            NextTestDevice().null.modes.clear();
        // The empty mode list matters to a full-screen start, so that case passes 0 and the others
        // start in a window.
        EXPECT_FALSE(Start(c.fullScreenWithoutModes ? 0 : 1));
        EXPECT_EQ(LastCreateEngineStatus(), EngineCreateStatus::StepFailed);
        EXPECT_EQ(LastCreateEngineFailedStep(), int(EngineStepRenderDevice));
        EXPECT_EQ(GetEngine(), nullptr);
        EXPECT_EQ(TextureDevice(), nullptr);
        TearDown();
    }
}

TEST_F(RenderDeviceTest, FullScreenTakesTheListedModeNearestTheDesktop)
{
    // The desktop size is listed at two rates with 75 Hz first, and the later 60, which is also
    // the desktop's rate, has to win. The 1360 entry is close but 6 pixels off, so it must lose to
    // the exact size.
    NextTestDevice().null.modes = {{1360, 768, 60, GPUFMT_X8R8G8B8},
                                   {1366, 768, 75, GPUFMT_X8R8G8B8},
                                   {1366, 768, 60, GPUFMT_X8R8G8B8},
                                   {800, 600, 60, GPUFMT_X8R8G8B8}};
    NextTestDevice().null.desktop = {1366, 768, 60, GPUFMT_X8R8G8B8};
    ASSERT_TRUE(Start(0));
    EXPECT_EQ(engine->IsFullScreen(), 1);
    EXPECT_EQ(engine->ScreenWidth(), 1366);
    EXPECT_EQ(Device().PresentParameters().fullScreenRefreshRate, 60u);
    EXPECT_FALSE(Device().PresentParameters().windowed);
    EXPECT_EQ(Device().PresentParameters().presentationInterval, GPUPRESENT_INTERVAL_ONE);
}

TEST_F(RenderDeviceTest, PresentParametersFollowTheConfiguration)
{
    // In full screen the interval waits for one refresh unless presentImmediately is set; a window
    // presents at once. A host window takes the copy swap effect and leads to no resize call.
    struct Case
    {
        const char* what;
        int windowed;
        int hosted;
        int immediately;
        GpuSwapEffect swap;
        uint32_t interval;
        int resizes;
    };
    const Case cases[] = {
        {"window", 1, 0, 0, GPUSWAPEFFECT_DISCARD, GPUPRESENT_INTERVAL_IMMEDIATE, 1},
        {"another program's window", 1, 1, 0, GPUSWAPEFFECT_COPY, GPUPRESENT_INTERVAL_IMMEDIATE, 0},
        {"full screen", 0, 0, 0, GPUSWAPEFFECT_DISCARD, GPUPRESENT_INTERVAL_ONE, 1},
        {"full screen at once", 0, 0, 1, GPUSWAPEFFECT_DISCARD, GPUPRESENT_INTERVAL_IMMEDIATE, 1},
    };
    int host = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Back to defaults, so that the settings of one case do not reach the next.
        config = AppConfig();
        config.hostWindow = c.hosted ? &host : nullptr;
        config.presentImmediately = c.immediately;
        ASSERT_TRUE(Start(c.windowed));
        EXPECT_EQ(Device().PresentParameters().swapEffect, c.swap);
        EXPECT_EQ(Device().PresentParameters().presentationInterval, c.interval);
        EXPECT_EQ(Device().PresentParameters().windowed, c.windowed != 0);
        EXPECT_EQ(engine->resizes, c.resizes);
        TearDown();
    }
}

TEST(DisplayModeList, MergesSizesAndFindsTheNearest)
{
    // Merges in the order given, which matters because the rate kept for a size depends on what
    // was seen first.
    auto list = [](std::initializer_list<GpuDisplayMode> modes) {
        DisplayModeList l;
        for (const GpuDisplayMode& m : modes)
            l.Merge(m);
        return l;
    };
    const DisplayModeList both = list({{1360, 768, 60, GPUFMT_X8R8G8B8},
                                       {1366, 768, 75, GPUFMT_X8R8G8B8},
                                       {1366, 768, 60, GPUFMT_X8R8G8B8}});
    // The two 1366 x 768 entries fold into one, and 60 Hz takes the place of the 75 seen before
    // it.
    ASSERT_EQ(both.Count(), 2);
    EXPECT_EQ(both.FindNearest(1366, 768), 1);
    EXPECT_EQ(both.modes[1].refreshRate, 60);
    const DisplayModeList one = list({{1360, 768, 60, GPUFMT_X8R8G8B8}});
    EXPECT_EQ(one.FindNearest(1366, 768), 0);
    // First seen at 50 Hz keeps it; 75 does not replace 60.
    const DisplayModeList rates = list({{800, 600, 50, GPUFMT_X8R8G8B8},
                                        {800, 600, 60, GPUFMT_X8R8G8B8},
                                        {640, 480, 60, GPUFMT_X8R8G8B8},
                                        {640, 480, 75, GPUFMT_X8R8G8B8}});
    EXPECT_EQ(rates.modes[0].refreshRate, 50);
    EXPECT_EQ(rates.modes[1].refreshRate, 60);
    // Ties go to the first; an empty list has none.
    const DisplayModeList tie = list({{90, 100, 60, GPUFMT_X8R8G8B8}, {110, 100, 60, GPUFMT_X8R8G8B8}});
    EXPECT_EQ(tie.FindNearest(100, 100), 0);
    EXPECT_EQ(DisplayModeList().FindNearest(100, 100), -1);
    // At most 128 sizes.
    DisplayModeList many;
    // Widths 100 to 299 are 200 different sizes, so the merges past the limit must leave the list
    // at 128.
    for (uint32_t i = 0; i < 200; ++i)
        many.Merge({100 + i, 100, 60, GPUFMT_X8R8G8B8});
    EXPECT_EQ(many.Count(), 128);
}

TEST_F(RenderDeviceTest, CapsDecideTheShaderModelAndQuality)
{
    // Model 3 needs version 3.0 of both shader kinds; the first row has just the pixel side and
    // gets 2. A slot count of 0 in the caps becomes 512 under model 3 and 64 under model 2, while
    // 96 and 300 are taken as given. In these rows 96 slots go with medium quality, 300 and 512
    // with high as well, and 64 with neither.
    struct Case
    {
        uint32_t vs, ps;
        uint32_t ps30Slots;
        int ps20Slots;
        int model, medium, high, slots;
    };
    const Case cases[] = {
        {GpuVertexShaderVersion(2, 0), GpuPixelShaderVersion(3, 0), 0, 96, 2, 1, 0, 96},
        {GpuVertexShaderVersion(3, 0), GpuPixelShaderVersion(3, 0), 0, 0, 3, 1, 1, 512},
        {GpuVertexShaderVersion(1, 1), GpuPixelShaderVersion(2, 0), 0, 0, 2, 0, 0, 64},
        {GpuVertexShaderVersion(2, 0), GpuPixelShaderVersion(2, 0), 0, 300, 2, 1, 1, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        NextTestDevice().null.caps.vertexShaderVersion = c.vs;
        NextTestDevice().null.caps.pixelShaderVersion = c.ps;
        NextTestDevice().null.caps.maxPixelShader30InstructionSlots = c.ps30Slots;
        NextTestDevice().null.caps.ps20Caps.numInstructionSlots = c.ps20Slots;
        ASSERT_TRUE(Start());
        EXPECT_EQ(Device().GetShaderModel(), c.model);
        EXPECT_EQ(Device().HasShaderModel3(), c.model >= 3 ? 1 : 0);
        EXPECT_EQ(Device().SupportsMediumQuality(), c.medium);
        EXPECT_EQ(Device().SupportsHighQuality(), c.high);
        EXPECT_EQ(Device().InstructionSlots(), c.slots);
        TearDown();
    }
}

TEST_F(RenderDeviceTest, StateCachesSendOnlyChanges)
{
    ASSERT_TRUE(Start());
    RenderDevice& d = Device();
    Calls().Clear();
    d.SetBlendMode(kBlendAlpha);
    d.SetBlendMode(kBlendAlpha);
    EXPECT_EQ(Calls().CountState(GPURS_SRCBLEND), 1u);
    EXPECT_EQ(Calls().CountState(GPURS_DESTBLEND), 1u);
    EXPECT_EQ(Calls().CountState(GPURS_ALPHABLENDENABLE), 1u);
    // Makes the device forget the cached blend mode, so the same mode has to be sent again and the
    // count goes from 1 to 2.
    d.UnbindAll(1);
    d.SetBlendMode(kBlendAlpha);
    EXPECT_EQ(Calls().CountState(GPURS_SRCBLEND), 2u);
    d.SetBlendMode(9); // unknown modes change nothing
    EXPECT_EQ(Calls().CountState(GPURS_SRCBLEND), 2u);

    Calls().Clear();
    // Turning depth off sends the enable state alone; write and compare are left as they were,
    // since they have no effect while it is off.
    d.SetDepthMode(0, 0, 1);
    ASSERT_EQ(Calls().LogOf(Sent::RenderState).size(), 1u);
    EXPECT_EQ(Calls().LogOf(Sent::RenderState)[0].a, uint32_t(GPURS_ZENABLE));
    EXPECT_EQ(Calls().LogOf(Sent::RenderState)[0].b, uint32_t(GPUZB_FALSE));
    Calls().Clear();
    d.SetDepthMode(1, 0, 0);
    // Turning it on sends enable, write and compare: the two zeros passed after the 1 mean no
    // writes and less-or-equal.
    EXPECT_EQ(Calls().LogOf(Sent::RenderState).size(), 3u);
    EXPECT_EQ(d.CachedRenderState(GPURS_ZENABLE), uint32_t(GPUZB_TRUE));
    EXPECT_EQ(d.CachedRenderState(GPURS_ZWRITEENABLE), 0u);
    EXPECT_EQ(d.CachedRenderState(GPURS_ZFUNC), uint32_t(GPUCMP_LESSEQUAL));

    // Alpha test modes, sampler stages outside 0..15 and unknown modes.
    Calls().Clear();
    d.SetAlphaTest(2, 99);
    // Mode 2 brings its own reference of 1; the 99 passed in is not used.
    EXPECT_EQ(d.CachedRenderState(GPURS_ALPHAREF), 1u);
    // Each call from here to ClearTextureStage has a mode or stage outside its range, and none may
    // send a sampler or texture change. Stages -1 and 16 lie just outside the 16 valid ones.
    d.SetAlphaTest(7, 3);
    d.SetSamplerAddress(16, 1);
    d.SetSamplerAddress(-1, 1);
    d.SetSamplerAddress(0, 5);
    d.SetSamplerFilter(0, 4, 0);
    d.SetSamplerFilter(16, 1, 0);
    d.SetTexture(16, 1);
    d.ClearTextureStage(-1);
    EXPECT_EQ(Calls().Count(Sent::SamplerState), 0u);
    EXPECT_EQ(Calls().Count(Sent::Texture), 0u);
    d.SetWeatherLevel(7.0f);
    d.SetSamplerFilter(3, 2, 4);
    EXPECT_EQ(Calls().Count(Sent::SamplerState), 5u);
    // A level of 7 is held to a bias of 5, and a NaN gives -5 instead of spreading into the bias.
    EXPECT_EQ(d.MipBias(), 5.0f);
    d.SetWeatherLevel(std::nanf(""));
    EXPECT_EQ(d.MipBias(), -5.0f);

    // Declarations are sent on change only.
    Calls().Clear();
    engine->Parts().vertexDecls->Select(3);
    engine->Parts().vertexDecls->Select(3);
    engine->Parts().vertexDecls->Select(0);
    // The repeat of 3 is already current and 0 sends nothing, which leaves one send.
    EXPECT_EQ(Calls().Count(Sent::Declaration), 1u);
}

TEST_F(RenderDeviceTest, TextureStagesKeepOneKindPerStage)
{
    ASSERT_TRUE(Start());
    const int plane = MakeCheckerTexture(0xFF0000FFu, 0xFFFF0000u, 8);
    const int cube = MakeCheckerCubeMap(0xFF0000FFu, 0xFFFF0000u);
    ASSERT_NE(plane, 0);
    ASSERT_NE(cube, 0);
    Calls().Clear();
    Device().SetTexture(2, plane);
    Device().SetTexture(2, plane);
    EXPECT_EQ(Calls().Count(Sent::Texture), 1u);
    Device().SetTexture(2, cube);
    Device().SetTexture(2, plane);
    // Each change of kind is a real send: plane, cube, plane makes three. If a stage remembered
    // its plane and its cube texture separately, the last call would look unchanged and the cube
    // would stay bound.
    EXPECT_EQ(Calls().Count(Sent::Texture), 3u);
    Device().SetTexture(2, 9999); // names no texture
    EXPECT_EQ(Calls().Count(Sent::Texture), 3u);
}

TEST_F(RenderDeviceTest, ASecondDrawOfTheSameBatchSendsOnlyIndicesAndTheDraw)
{
    ASSERT_TRUE(Start());
    registry->pixelShader = CompileTestPixelShader(kWhitePixelShaderText);
    MeshBatch batch;
    MakeQuad(batch);
    Material material("Quad", 1, 1, 1, 3);
    material.alphaRef = 128;
    Shaders().SetMatrixConstant(IdentityMatrix(), kVsRegModelToWorld);
    // The first draw creates the batch's buffers and fills the state caches; the logs are emptied
    // after it so that the second draw is seen alone.
    Device().DrawMeshBatch(batch, IdentityMatrix(), material, nullptr, 0, nullptr, 0);
    EXPECT_EQ(engine->Counters().drawCalls, 1);
    EXPECT_EQ(engine->Counters().primitives, 2);
    Calls().Clear();
    // The counting device sits in front of the null back end, and each has its own log. Setting
    // indices shows up in the first, while the back end's log holds the draw alone, hence 2
    // entries against 1.
    GpuNullControl* backEnd = Calls().Inner()->GetNullControl();
    ASSERT_NE(backEnd, nullptr);
    backEnd->ClearLog();
    Device().DrawMeshBatch(batch, IdentityMatrix(), material, nullptr, 0, nullptr, 0);
    ASSERT_EQ(Calls().Log().size(), 2u);
    EXPECT_EQ(Calls().Log()[0].what, Sent::Indices);
    EXPECT_EQ(Calls().Log()[1].what, Sent::Draw);
    ASSERT_EQ(backEnd->GetLog().size(), 1u);
    EXPECT_EQ(backEnd->GetLog()[0].kind, GpuCallKind::Draw);
    EXPECT_EQ(registry->draws, 2);
    EXPECT_EQ(engine->Counters().drawCalls, 2);
    EXPECT_EQ(engine->Counters().vertices, 8);
}

TEST_F(RenderDeviceTest, BatchesWithBadListsAreNotDrawn)
{
    ASSERT_TRUE(Start());
    MeshBatch outOfRange;
    MakeQuad(outOfRange);
    outOfRange.indices[4] = 4; // past the four vertices
    MeshBatch shortList;
    MakeQuad(shortList);
    // Five vertices are claimed but the data holds four, 128 bytes where 160 are needed.
    shortList.vertexCount = 5;
    Material material("Quad", 1, 0, 0, 0);
    Calls().Clear();
    Device().DrawMeshBatch(outOfRange, IdentityMatrix(), material, nullptr, 0, nullptr, 0);
    Device().DrawMeshBatch(shortList, IdentityMatrix(), material, nullptr, 0, nullptr, 0);
    EXPECT_EQ(Calls().Count(Sent::Draw), 0u);
    EXPECT_EQ(outOfRange.vertexBuffer, nullptr);
    // The counters count what was asked for.
    EXPECT_EQ(engine->Counters().drawCalls, 2);
}

TEST_F(RenderDeviceTest, MaterialStatesOfTheNormalPass)
{
    ASSERT_TRUE(Start());
    MeshBatch batch;
    MakeQuad(batch);
    // Mask 15 writes all four channels and 7 leaves alpha out, as the blended rows do. Blend 3
    // stops depth writes unless the material forces them. Without a depth test the depth stage
    // stays on with a compare that passes, so depth is still written; it goes off when writes are
    // refused as well.
    struct Case
    {
        int blend;
        uint32_t flags;
        uint32_t mask, zenable, zwrite, zfunc;
    };
    const Case cases[] = {
        {0, 0, 15, 1, 1, GPUCMP_LESSEQUAL},
        {3, 0, 7, 1, 0, GPUCMP_LESSEQUAL},
        {3, MaterialForceDepthWrite, 7, 1, 1, GPUCMP_LESSEQUAL},
        {0, MaterialDepthOnly, 0, 1, 1, GPUCMP_LESSEQUAL},
        {0, MaterialNoDepthTest, 15, 1, 1, GPUCMP_ALWAYS},
        {0, MaterialNoDepthTest | MaterialNoDepthWrite, 15, 0, 1, GPUCMP_ALWAYS},
        {1, MaterialReversedDepth, 7, 1, 1, GPUCMP_GREATEREQUAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        Material material("M", 0, 0, 0, c.blend);
        material.flags = c.flags;
        material.cullMode = 2;
        Device().DrawMeshBatch(batch, IdentityMatrix(), material, nullptr, kDrawWireframe, nullptr, 0);
        EXPECT_EQ(Device().CachedRenderState(GPURS_COLORWRITEENABLE), c.mask);
        EXPECT_EQ(Device().CachedRenderState(GPURS_ZENABLE), c.zenable);
        // With depth off the write and compare states are not sent and keep what the previous case
        // left, so those two columns of the row are not compared.
        if (c.zenable) {
            EXPECT_EQ(Device().CachedRenderState(GPURS_ZWRITEENABLE), c.zwrite);
            EXPECT_EQ(Device().CachedRenderState(GPURS_ZFUNC), c.zfunc);
        }
        EXPECT_EQ(Device().CachedRenderState(GPURS_CULLMODE), uint32_t(GPUCULL_CW));
        // The wireframe draw puts the solid fill back.
        EXPECT_EQ(Device().CachedRenderState(GPURS_FILLMODE), uint32_t(GPUFILL_SOLID));
    }
    Material odd("Odd", 0, 0, 0, 0);
    odd.cullMode = 7; // not a cull mode: the device's stays
    Device().DrawMeshBatch(batch, IdentityMatrix(), odd, nullptr, 0, nullptr, 0);
    EXPECT_EQ(Device().CachedRenderState(GPURS_CULLMODE), uint32_t(GPUCULL_CW));
}

TEST_F(RenderDeviceTest, FurLayersDrawShellsWithTheFurNode)
{
    ASSERT_TRUE(Start());
    MeshBatch batch;
    MakeQuad(batch);
    Material material("Fur", 1, 1, 0, 0);
    // With no layers the fur pass returns before it touches the device, so neither a state nor a
    // draw is recorded.
    material.furLayers = 0;
    Calls().Clear();
    Device().DrawMeshBatch(batch, IdentityMatrix(), material, nullptr, 0, nullptr, 2);
    EXPECT_EQ(Calls().Total(), 0u);
    EXPECT_EQ(registry->draws, 0);

    material.furLayers = 4;
    material.furLength = 0.5f;
    material.furScale = 3.0f;
    Device().DrawMeshBatch(batch, IdentityMatrix(), material, nullptr, 0, nullptr, 2);
    EXPECT_EQ(registry->draws, 1);
    // The fur pass draws with shader node 8 in place of the material's own node 1, and the
    // material itself is not changed.
    EXPECT_EQ(registry->lastNode, 8);
    EXPECT_EQ(material.nodeIndex, 1);
    const Vec4& shell = Shaders().CachedConstant(kVsRegShellParams);
    EXPECT_FLOAT_EQ(shell.x, 0.5f);
    EXPECT_FLOAT_EQ(shell.y, 0.5f);
    EXPECT_FLOAT_EQ(Shaders().CachedConstant(kVsRegFurDir).y, -0.3f);
    float ps[4] = {};
    // Read from the device behind the counting one, so this checks what arrived and not a cache.
    // The second value is furScale.
    Calls().Inner()->GetPixelShaderConstantF(0, ps, 1);
    EXPECT_FLOAT_EQ(ps[0], 0.5f);
    EXPECT_FLOAT_EQ(ps[1], 3.0f);
    EXPECT_EQ(Device().CachedRenderState(GPURS_ZWRITEENABLE), 0u);
    EXPECT_EQ(Device().CachedRenderState(GPURS_ALPHAREF), 1u);
    EXPECT_EQ(Device().CachedRenderState(GPURS_COLORWRITEENABLE), 7u);
    // Stage 0 holds the placeholder (no fur texture), point-sampled and wrapped.
    EXPECT_NE(GetTexture(Device().PlaceholderTexture()), nullptr);
    EXPECT_NE(Calls().Inner()->GetTexture(0), nullptr);
    EXPECT_EQ(Calls().Inner()->GetSamplerState(0, GPUSAMP_MINFILTER), uint32_t(GPUTEXF_POINT));
    // Counted since the clear before the empty fur pass: one fur call is one draw, even with
    // furLayers at 4.
    EXPECT_EQ(Calls().Count(Sent::Draw), 1u);

    // The normal pass clears the shell parameters again.
    Device().DrawMeshBatch(batch, IdentityMatrix(), material, nullptr, 0, nullptr, 0);
    EXPECT_EQ(Shaders().CachedConstant(kVsRegShellParams).x, 0.0f);
    EXPECT_EQ(registry->lastNode, 1);
}

TEST_F(RenderDeviceTest, InstancedBatchesStreamOneMatrixRowSetPerInstance)
{
    ASSERT_TRUE(Start());
    MeshBatch batch;
    MakeQuad(batch);
    Material material("Many", 1, 0, 0, 0);
    Matrix4 worlds[3];
    for (int i = 0; i < 3; ++i) {
        worlds[i].SetIdentity();
        worlds[i].SetTranslation(float(i), 2.0f, 3.0f);
    }
    Calls().Clear();
    Device().DrawInstancedBatch(material, batch, worlds, 3, nullptr);
    EXPECT_EQ(registry->lastInstanced, 1);
    const std::vector<SentCall> freq = Calls().LogOf(Sent::StreamSourceFreq);
    // Two settings before the draw and two after it: stream 0 repeats the mesh three times and
    // stream 1 moves on by one matrix per instance, then both go back to 1. Left as they were,
    // they would turn the next plain draw into an instanced one.
    ASSERT_EQ(freq.size(), 4u);
    EXPECT_EQ(freq[0].a, 0u);
    EXPECT_EQ(freq[0].b, GPUSTREAMSOURCE_INDEXEDDATA | 3u);
    EXPECT_EQ(freq[1].a, 1u);
    EXPECT_EQ(freq[1].b, GPUSTREAMSOURCE_INSTANCEDATA | 1u);
    EXPECT_EQ(freq[2].b, 1u);
    EXPECT_EQ(freq[3].b, 1u);
    // The stride of 48 bytes is three rows of four floats per instance, not a full 64-byte matrix.
    bool stream1 = false;
    for (const SentCall& call : Calls().LogOf(Sent::StreamSource))
        stream1 = stream1 || (call.a == 1 && call.b == 48);
    EXPECT_TRUE(stream1);
    EXPECT_EQ(engine->Counters().instances, 3);
    EXPECT_EQ(engine->Counters().vertices, 12);
    EXPECT_EQ(engine->Counters().primitives, 6);
    EXPECT_EQ(engine->Parts().vertexDecls->Current(), 6);
}

TEST_F(RenderDeviceTest, BonePaletteTakesAtMostFortyEntriesAndSkipsUnknownIds)
{
    ASSERT_TRUE(Start());
    Matrix4 palette[3];
    for (int i = 0; i < 3; ++i) {
        palette[i].SetIdentity();
        // Translations 1, 2 and 3 in x let the checks below tell which matrix landed in an entry.
        palette[i].SetTranslation(float(i + 1), 0.0f, 0.0f);
    }
    BoneSet bones;
    bones.count = 45; // more than the 40 the shaders declare
    // The ids run 0, 1, 2, 3, 0 and so on, so each fourth entry names a matrix the palette of
    // three does not have.
    for (int i = 0; i < kMaxBatchBones; ++i)
        bones.ids[i] = uint8_t(i % 4); // id 3 names no palette entry
    Calls().Clear();
    Device().UploadBonePalette(BonePalette{palette, 3}, &bones);
    uint32_t highest = 0;
    for (const SentCall& call : Calls().LogOf(Sent::VsConstants))
        highest = call.a > highest ? call.a : highest;
    // An entry takes four registers. The palette starts at c33, so 40 entries end at 33 + 160 - 1
    // = 192; a 41st would run past it, and the count of 45 has to be cut.
    EXPECT_LE(highest, 192u);
    // Entry 1 holds bone 1's matrix, transposed: its translation is register 3's x... w column.
    EXPECT_FLOAT_EQ(Shaders().CachedConstant(kVsRegBonePalette + 4).w, 2.0f);
    // Entry 3 (id 3) was skipped.
    EXPECT_TRUE(std::isnan(Shaders().CachedConstant(kVsRegBonePalette + 12).x));
    // Without a bone set, entries in palette order.
    Device().UploadBonePalette(BonePalette{palette, 3}, nullptr);
    EXPECT_FLOAT_EQ(Shaders().CachedConstant(kVsRegBonePalette + 8).w, 3.0f);

    // A skinned batch draw uploads through the batch's own bone set.
    MeshBatch batch;
    MakeQuad(batch);
    BoneSet own;
    own.count = 1;
    // Bone 0 of the batch is palette matrix 2, so the first entry must show x = 3. Uploading in
    // palette order, without the batch's set, would leave 1 there.
    own.ids[0] = 2;
    batch.bones = &own;
    Material material("Skinned", 1, 0, 0, 0);
    const BonePalette skeleton{palette, 3};
    Device().DrawMeshBatch(batch, IdentityMatrix(), material, nullptr, 0, &skeleton, 0);
    EXPECT_EQ(registry->lastSkinned, 1);
    EXPECT_FLOAT_EQ(Shaders().CachedConstant(kVsRegBonePalette).w, 3.0f);
}

TEST_F(RenderDeviceTest, LostDeviceSkipsFramesAndRecoversWithOneEvent)
{
    ASSERT_TRUE(Start());
    GpuNullControl* control = Calls().Inner()->GetNullControl();
    ClearAppEvents();
    double now = 0.0;
    // Runs one frame and moves the clock on by 100 ms; the result is 1 when a picture was shown
    // and 0 when the frame was skipped.
    auto frame = [&] {
        now += 100.0;
        const int shown = engine->Frame(nullptr, 0);
        timer->nowMs = now; // the next frame's delta is 100 ms
        return shown;
    };
    EXPECT_EQ(frame(), 1);
    control->InjectDeviceLost();
    Calls().Clear();
    int shown = 0;
    for (int i = 0; i < 64; ++i)
        shown += frame();
    EXPECT_EQ(shown, 0);
    // The frame that finds the device lost starts the wait; 20 frames of 100 ms wait out the
    // 2.0 s and the next one asks: frames 22, 43 and 64.
    EXPECT_EQ(Calls().Count(Sent::TestCooperativeLevel), 3u);
    EXPECT_EQ(AppEventCount(), 0);
    EXPECT_TRUE(Device().ResetPending());

    // The asks so far found the device still lost; from here the next one can reset it.
    control->SetDeviceResettable(true);
    int frames = 0;
    // The bound of 100 ends the loop should recovery never come; one full wait takes 21 frames.
    while (Device().ResetPending() && frames < 100) {
        frame();
        ++frames;
    }
    EXPECT_FALSE(Device().ResetPending());
    EXPECT_EQ(frame(), 1);
    ASSERT_EQ(AppEventCount(), 1);
    AppEvent event;
    PopAppEvent(event);
    EXPECT_EQ(event.code, AppEventDeviceRestored);
    EXPECT_EQ(engine->resizes, 2);
    // The shared buffer gets its GPU buffer back at its next lock.
    uint32_t first = 99;
    EXPECT_NE(SharedVertexBuffer()->Lock(2, 4, &first), nullptr);
    SharedVertexBuffer()->Unlock();
    // The new buffer is empty, so the lock starts at its beginning; the 99 put there before shows
    // the value was really written.
    EXPECT_EQ(first, 0u);
}

TEST_F(RenderDeviceTest, ALeakedDefaultPoolBufferKeepsTheDeviceLost)
{
    ASSERT_TRUE(Start());
    GpuVertexBuffer* leaked = nullptr;
    // A default-pool resource has to be released before a device reset, and the render device
    // knows nothing of this one.
    ASSERT_EQ(Device().Gpu()->CreateVertexBuffer(64, GPUUSAGE_DYNAMIC, GPUPOOL_DEFAULT, &leaked), GPU_OK);
    GpuNullControl* control = Calls().Inner()->GetNullControl();
    control->InjectDeviceLost();
    // The device would accept a reset now, so the buffer is the one thing in the way.
    control->SetDeviceResettable(true);
    ClearAppEvents();
    // 100 frames of 100 ms are 10 s, room for several waits of 2.0 s and so for several refused
    // resets.
    for (int i = 0; i < 100; ++i) {
        timer->nowMs += 100.0;
        engine->Frame(nullptr, 0);
    }
    EXPECT_TRUE(Device().ResetPending());
    EXPECT_EQ(AppEventCount(), 0);
    leaked->Release();
}

TEST_F(RenderDeviceTest, DisplayModeChangesGoThroughTheResetPath)
{
    ASSERT_TRUE(Start(1, 64, 48));
    EXPECT_EQ(engine->Steps().changeDisplayMode(*engine, 0, 96, 72), 1);
    EXPECT_EQ(engine->ScreenWidth(), 96);
    EXPECT_EQ(Calls().Inner()->GetPresentParameters().backBufferWidth, 96u);
    EXPECT_EQ(engine->lastWidth, 96);
    // A default-pool object held elsewhere makes the device refuse: everything stays.
    GpuVertexBuffer* held = nullptr;
    ASSERT_EQ(Device().Gpu()->CreateVertexBuffer(64, GPUUSAGE_DYNAMIC, GPUPOOL_DEFAULT, &held), GPU_OK);
    // The refusal must leave the old size in place: the engine and the device both still report a
    // width of 96.
    EXPECT_EQ(engine->Steps().changeDisplayMode(*engine, 0, 128, 96), 0);
    EXPECT_EQ(engine->ScreenWidth(), 96);
    EXPECT_EQ(Calls().Inner()->GetPresentParameters().backBufferWidth, 96u);
    // A refused change leaves neither a reset waiting nor the scene closed, so drawing can go on
    // and the frame at the end is shown.
    EXPECT_FALSE(Device().ResetPending());
    EXPECT_TRUE(Device().InScene());
    held->Release();
    EXPECT_EQ(engine->Frame(nullptr, 0), 1);
}

TEST_F(RenderDeviceTest, ColouredLinesUseTheVertexColourShaders)
{
    ASSERT_TRUE(Start());
    ColouredVertex lines[4] = {
        {0, 0, 0, 0xFFFF0000u}, {1, 0, 0, 0xFFFF0000u}, {0, 1, 0, 0xFF00FF00u}, {0, 0, 1, 0}};
    Calls().Clear();
    Device().DrawColouredPrimitives(lines, 0);
    EXPECT_EQ(Calls().Total(), 0u);
    Device().DrawColouredPrimitives(lines, 4);
    const std::vector<SentCall> draws = Calls().LogOf(Sent::Draw);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].a, uint32_t(GPUPT_LINELIST));
    // Four vertices make two lines; the count sent is of primitives.
    EXPECT_EQ(draws[0].b, 2u);
    EXPECT_NE(Shaders().FixedShader(kFixedVsWorldColour), nullptr);
    EXPECT_NE(engine->Parts().pixelShaders->FixedSlot(kFixedPsVertexColour), nullptr);
    EXPECT_EQ(engine->Parts().vertexDecls->Current(), 2);
    // The shaders are made once.
    const size_t created = Calls().Count(Sent::Create);
    Device().DrawColouredPrimitives(lines, 4);
    EXPECT_EQ(Calls().Count(Sent::Create), created);
}

TEST_F(RenderDeviceTest, ClearSurfaceZeroesMemorySurfacesAndClearsTargets)
{
    ASSERT_TRUE(Start());
    GpuSurface* memory = nullptr;
    ASSERT_EQ(Device().Gpu()->CreateOffscreenPlainSurface(4, 4, GPUFMT_A8R8G8B8, GPUPOOL_SYSTEMMEM, &memory),
              GPU_OK);
    GpuLockedRect locked{};
    ASSERT_EQ(memory->LockRect(&locked, nullptr, 0), GPU_OK);
    // A non-zero fill makes the zeroing visible; the size uses the pitch, so padding at the end of
    // the four rows is covered too.
    std::memset(locked.bits, 0x5A, size_t(locked.pitch) * 4);
    memory->UnlockRect();
    Calls().Clear();
    // A memory surface is zeroed by writing its bytes: the colour is not used, as the 0 bytes read
    // below show, and no clear reaches the device.
    Device().ClearSurface(memory, 0xFFFFFFFFu);
    EXPECT_EQ(Calls().Count(Sent::Clear), 0u);
    std::vector<uint8_t> pixels;
    ASSERT_EQ(Device().Gpu()->ReadSurface(memory, &pixels), GPU_OK);
    for (uint8_t b : pixels)
        ASSERT_EQ(b, 0);
    memory->Release();

    // A depth surface is cleared through the device and stays bound; a colour target is put back.
    GpuSurface* depth = Device().GetShadowDepthSurface();
    ASSERT_NE(depth, nullptr);
    Calls().Clear();
    Device().ClearSurface(depth, 0);
    ASSERT_EQ(Calls().LogOf(Sent::Clear).size(), 1u);
    EXPECT_EQ(Calls().LogOf(Sent::Clear)[0].a, uint32_t(GPUCLEAR_ZBUFFER | GPUCLEAR_STENCIL));
    EXPECT_EQ(Calls().Count(Sent::DepthSurface), 1u);
    GpuViewport viewport{};
    Device().Gpu()->GetViewport(&viewport);
    EXPECT_EQ(viewport.width, 64u); // the caller's viewport is back
}
