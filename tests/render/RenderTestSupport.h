// Render-device test support: a GPU device that forwards every call to a null (or GL) device
// and counts what the render device sends it (the layer's own cache hides repeats from the
// back end, so the back end's log alone cannot show what the renderer asked for), and an engine
// fixture that runs the renderer's start-up and shutdown on it.
#pragma once

#include "core/DataTestSupport.h"
#include "core/Engine.h"
#include "core/EngineTestSupport.h"
#include "platform/gpu/GpuDevice.h"
#include "render/EffectRegistry.h"
#include "render/ForwardingGpuDevice.h"
#include "render/RenderDevice.h"
#include "render/RenderSteps.h"
#include "render/VertexShaderManager.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

enum class Sent : int
{
    RenderState,
    SamplerState,
    Texture,
    StreamSource,
    StreamSourceFreq,
    Indices,
    Declaration,
    VertexShader,
    PixelShader,
    VsConstants,
    PsConstants,
    Viewport,
    RenderTarget,
    DepthSurface,
    Draw, // DrawPrimitive, DrawIndexedPrimitive, DrawPrimitiveUP
    Clear,
    Present,
    Reset,
    TestCooperativeLevel,
    BeginScene,
    EndScene,
    Create, // objects made (textures, surfaces, buffers, declarations, shaders)
    Count
};

// One call as sent: what, and its first two arguments.
struct SentCall
{
    Sent what;
    uint32_t a;
    uint32_t b;
};

class CountingGpuDevice : public ForwardingGpuDevice
{
public:
    explicit CountingGpuDevice(GpuDevice* inner) : ForwardingGpuDevice(inner), baseline_(RawLive(inner)) {}
    // Notes how many objects the renderer left alive, then deletes the device.
    ~CountingGpuDevice() override;
    // Objects made through the device and not yet released (the device's own not counted).
    int64_t Live() const { return RawLive(inner_) - baseline_; }
    static int64_t RawLive(const GpuDevice* device)
    {
        const GpuStats& stats = device->GetStats();
        return int64_t(stats.Calls(GpuCallKind::Create)) - int64_t(stats.Calls(GpuCallKind::Destroy));
    }

    size_t Count(Sent what) const { return counts_[size_t(what)]; }
    // Render-state calls for one state.
    size_t CountState(uint32_t state) const
    {
        size_t n = 0;
        for (const SentCall& call : log_)
            n += call.what == Sent::RenderState && call.a == state;
        return n;
    }
    size_t Total() const
    {
        size_t n = 0;
        for (size_t c : counts_)
            n += c;
        return n;
    }
    const std::vector<SentCall>& Log() const { return log_; }
    void Clear()
    {
        counts_.fill(0);
        log_.clear();
    }
    // Calls other than Create, Clear, scene and present bookkeeping.
    std::vector<SentCall> LogOf(Sent what) const
    {
        std::vector<SentCall> out;
        for (const SentCall& call : log_)
            if (call.what == what)
                out.push_back(call);
        return out;
    }

    GpuResult CheckDeviceFormat(uint32_t usage, GpuResourceType type, GpuFormat format) const override
    {
        return refuseDepth ? GPUERR_NOTAVAILABLE : inner_->CheckDeviceFormat(usage, type, format);
    }
    GpuResult TestCooperativeLevel() override
    {
        return Note(Sent::TestCooperativeLevel), inner_->TestCooperativeLevel();
    }
    GpuResult Reset(GpuPresentParameters* params) override
    {
        return Note(Sent::Reset), inner_->Reset(params);
    }
    GpuResult Present() override { return Note(Sent::Present), inner_->Present(); }
    GpuResult BeginScene() override { return Note(Sent::BeginScene), inner_->BeginScene(); }
    GpuResult EndScene() override { return Note(Sent::EndScene), inner_->EndScene(); }
    GpuResult CreateTexture(uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, GpuFormat format,
                            GpuPool pool, GpuTexture** texture) override
    {
        return Note(Sent::Create), inner_->CreateTexture(w, h, levels, usage, format, pool, texture);
    }
    GpuResult CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, GpuFormat format,
                                GpuPool pool, GpuCubeTexture** texture) override
    {
        return Note(Sent::Create), inner_->CreateCubeTexture(edge, levels, usage, format, pool, texture);
    }
    GpuResult CreateRenderTarget(uint32_t w, uint32_t h, GpuFormat format, GpuMultisampleType ms, uint32_t q,
                                 bool lockable, GpuSurface** surface) override
    {
        return Note(Sent::Create), inner_->CreateRenderTarget(w, h, format, ms, q, lockable, surface);
    }
    GpuResult CreateDepthStencilSurface(uint32_t w, uint32_t h, GpuFormat format, GpuMultisampleType ms,
                                        uint32_t q, bool discard, GpuSurface** surface) override
    {
        return Note(Sent::Create), inner_->CreateDepthStencilSurface(w, h, format, ms, q, discard, surface);
    }
    GpuResult CreateOffscreenPlainSurface(uint32_t w, uint32_t h, GpuFormat format, GpuPool pool,
                                          GpuSurface** surface) override
    {
        return Note(Sent::Create), inner_->CreateOffscreenPlainSurface(w, h, format, pool, surface);
    }
    GpuResult CreateVertexBuffer(uint32_t length, uint32_t usage, GpuPool pool,
                                 GpuVertexBuffer** buffer) override
    {
        return Note(Sent::Create), inner_->CreateVertexBuffer(length, usage, pool, buffer);
    }
    GpuResult CreateIndexBuffer(uint32_t length, uint32_t usage, GpuFormat format, GpuPool pool,
                                GpuIndexBuffer** buffer) override
    {
        return Note(Sent::Create), inner_->CreateIndexBuffer(length, usage, format, pool, buffer);
    }
    GpuResult CreateVertexDeclaration(const GpuVertexElement* elements,
                                      GpuVertexDeclaration** declaration) override
    {
        return Note(Sent::Create), inner_->CreateVertexDeclaration(elements, declaration);
    }
    GpuResult CreateVertexShader(const uint32_t* code, size_t words, GpuVertexShader** shader) override
    {
        return Note(Sent::Create), inner_->CreateVertexShader(code, words, shader);
    }
    GpuResult CreatePixelShader(const uint32_t* code, size_t words, GpuPixelShader** shader) override
    {
        return Note(Sent::Create), inner_->CreatePixelShader(code, words, shader);
    }

    GpuResult SetRenderTarget(uint32_t index, GpuSurface* surface) override
    {
        return Note(Sent::RenderTarget, index), inner_->SetRenderTarget(index, surface);
    }
    GpuResult SetDepthStencilSurface(GpuSurface* surface) override
    {
        return Note(Sent::DepthSurface), inner_->SetDepthStencilSurface(surface);
    }
    GpuResult SetRenderState(GpuRenderStateType state, uint32_t value) override
    {
        return Note(Sent::RenderState, state, value), inner_->SetRenderState(state, value);
    }
    GpuResult SetSamplerState(uint32_t stage, GpuSamplerStateType type, uint32_t value) override
    {
        return Note(Sent::SamplerState, stage, type), inner_->SetSamplerState(stage, type, value);
    }
    GpuResult SetTexture(uint32_t stage, GpuBaseTexture* texture) override
    {
        return Note(Sent::Texture, stage, texture ? 1 : 0), inner_->SetTexture(stage, texture);
    }
    GpuResult SetStreamSource(uint32_t stream, GpuVertexBuffer* buffer, uint32_t offset,
                              uint32_t stride) override
    {
        return Note(Sent::StreamSource, stream, stride),
               inner_->SetStreamSource(stream, buffer, offset, stride);
    }
    GpuResult SetStreamSourceFreq(uint32_t stream, uint32_t setting) override
    {
        return Note(Sent::StreamSourceFreq, stream, setting), inner_->SetStreamSourceFreq(stream, setting);
    }
    GpuResult SetIndices(GpuIndexBuffer* buffer) override
    {
        return Note(Sent::Indices, buffer ? 1 : 0), inner_->SetIndices(buffer);
    }
    GpuResult SetVertexDeclaration(GpuVertexDeclaration* declaration) override
    {
        return Note(Sent::Declaration), inner_->SetVertexDeclaration(declaration);
    }
    GpuResult SetVertexShader(GpuVertexShader* shader) override
    {
        return Note(Sent::VertexShader, shader ? 1 : 0), inner_->SetVertexShader(shader);
    }
    GpuResult SetPixelShader(GpuPixelShader* shader) override
    {
        return Note(Sent::PixelShader, shader ? 1 : 0), inner_->SetPixelShader(shader);
    }
    GpuResult SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) override
    {
        return Note(Sent::VsConstants, start, count), inner_->SetVertexShaderConstantF(start, data, count);
    }
    GpuResult SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) override
    {
        return Note(Sent::PsConstants, start, count), inner_->SetPixelShaderConstantF(start, data, count);
    }
    GpuResult SetViewport(const GpuViewport& viewport) override
    {
        return Note(Sent::Viewport, viewport.x, viewport.y), inner_->SetViewport(viewport);
    }
    GpuResult Clear(uint32_t count, const GpuRect* rects, uint32_t flags, GpuColour colour, float z,
                    uint32_t stencil) override
    {
        return Note(Sent::Clear, flags), inner_->Clear(count, rects, flags, colour, z, stencil);
    }
    GpuResult DrawPrimitive(GpuPrimitiveType type, uint32_t start, uint32_t count) override
    {
        return Note(Sent::Draw, type, count), inner_->DrawPrimitive(type, start, count);
    }
    GpuResult DrawIndexedPrimitive(GpuPrimitiveType type, int32_t base, uint32_t minIndex, uint32_t vertices,
                                   uint32_t start, uint32_t count) override
    {
        return Note(Sent::Draw, type, count),
               inner_->DrawIndexedPrimitive(type, base, minIndex, vertices, start, count);
    }
    GpuResult DrawPrimitiveUP(GpuPrimitiveType type, uint32_t count, const void* vertices,
                              uint32_t stride) override
    {
        return Note(Sent::Draw, type, count), inner_->DrawPrimitiveUP(type, count, vertices, stride);
    }

    bool refuseDepth = false; // every depth format is refused

private:
    void Note(Sent what, uint32_t a = 0, uint32_t b = 0)
    {
        ++counts_[size_t(what)];
        if (log_.size() < 1000000)
            log_.push_back({what, a, b});
    }

    int64_t baseline_ = 0;
    std::array<size_t, size_t(Sent::Count)> counts_{};
    std::vector<SentCall> log_;
};

// A registry that binds fixed shaders: the skinned, instanced or plain textured vertex shader
// and the vertex-colour pixel shader. It counts its calls and keeps the last arguments.
class FixedShaderRegistry : public EffectRegistry
{
public:
    int DrawMeshWithNode(Material& material, const Camera* camera, const Matrix4& objectMatrix, int skinned,
                         int instanced) override;
    int CanInstance(const Material&) override { return 1; }
    int FindNode(uint32_t, uint32_t) override { return 0; }
    void CreateNodes() override {}

    int draws = 0;
    int lastSkinned = -1;
    int lastInstanced = -1;
    int lastNode = -1;
    const Camera* lastCamera = nullptr;
    GpuPixelShader* pixelShader = nullptr; // bound when set
};

// Settings of the next render device made through the test factory.
struct TestDeviceSettings
{
    GpuNullConfig null;
    bool failDevice = false;  // the factory makes nothing
    bool refuseDepth = false; // no depth format passes
    bool gl = false;          // a hidden GL device in place of the null one
};
TestDeviceSettings& NextTestDevice();
// Objects the last deleted counting device still had alive (-1 before any).
int64_t LiveObjectsAtDeviceDeletion();
// The counting device the last engine was made with.
CountingGpuDevice* LastTestDevice();
GpuDevice* TestDeviceFactory(Engine& engine, const GpuPresentParameters& params);

// A platform-less engine that counts the render device's window requests.
class RenderTestEngine : public HeadlessEngine
{
public:
    void ResizeAndCentre(int width, int height) override
    {
        ++resizes;
        lastWidth = width;
        lastHeight = height;
    }
    void ConfineCursor(int, int) override { ++confines; }
    int resizes = 0;
    int confines = 0;
    int lastWidth = 0;
    int lastHeight = 0;
};

// A hidden GL device kept to the end of the process (SDL's offscreen driver unless another is
// set), so the driver stays loaded and its own allocations can be told from ours; false
// without a GL 4.5 context.
bool GlTestDeviceAvailable();
// 0xRRGGBB of each back-buffer pixel, rows from the top; empty when it cannot be read.
std::vector<uint32_t> ReadBackBufferPixels(GpuDevice& gpu);
// The same of a surface (a render target's colour surface after its End()).
std::vector<uint32_t> ReadSurfacePixels(GpuDevice& gpu, GpuSurface* surface);

// Compiles pixel-shader text through the cache (null when it does not compile).
GpuPixelShader* CompileTestPixelShader(const char* text);
// A pixel shader that writes one colour, reading no input.
extern const char* const kWhitePixelShaderText;

// An engine with a manual timer and the renderer's steps on the test factory.
class RenderEngineTest : public ::testing::Test
{
protected:
    // Builds the engine (false when the start-up failed).
    bool Start(int windowed = 1, int width = 64, int height = 48);
    // A windowed engine on the process's GL device, drawing through the engine's own effect
    // registry; false without a GL 4.5 context (the caller skips).
    bool StartGl(int width, int height);
    void TearDown() override;
    // Libraries above the renderer add their steps here (after the renderer's).
    virtual void InstallMoreSteps(EngineSteps&) {}

    RenderDevice& Device() { return *engine->Parts().renderDevice; }
    VertexShaderManager& Shaders() { return *engine->Parts().vertexShaders; }
    CountingGpuDevice& Calls() { return *LastTestDevice(); }

    datatest::ScratchFolder data; // the data root: compiled shaders are cached here
    AppConfig config;             // Start fills title, mode, size and the texture-table size
    RenderTestEngine* engine = nullptr;
    ManualTimer* timer = nullptr;
    FixedShaderRegistry* registry = nullptr;
    // The registry the engine made, set aside while `registry` stands in.
    EffectRegistry* engineRegistry_ = nullptr;
};
