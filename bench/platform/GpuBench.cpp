// The GPU layer's CPU cost per draw: 2,000 small batches a frame with state changes between
// them (texture, blend, constants, every fourth a shader and declaration swap), through the null
// back end (the layer's own cost) and GL (the layer plus the driver). Counters: seconds of CPU
// per draw and back-end calls per draw.
#include "platform/gpu/GlGpuDevice.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuShaderCompiler.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Frame() places the draws 50 to a row, so 2,000 fill 40 rows. A larger count would put the later
// rows at y = 1 and beyond.
constexpr int kBatches = 2000;

// Owns the device from Build() on, with all it creates there. Call Frame() only after Build()
// returned true. The null defaults let the destructor tell what a Build() that stopped halfway had
// made.
struct Scene
{
    GpuDevice* device = nullptr;
    GpuVertexShader* vs[2] = {};
    GpuPixelShader* ps[2] = {};
    GpuVertexDeclaration* decl[2] = {};
    GpuTexture* textures[4] = {};
    GpuVertexBuffer* vb = nullptr;

    bool Build(GpuDevice* d)
    {
        device = d;
        if (!device)
            return false;
        // The two vertex shaders read different inputs, a texture coordinate and a colour, so each
        // must be used with the declaration of the same index below.
        const char* vsText[2] = {
            "float4x4 Proj:register(c0);\nfloat4 Move:register(c8);\n"
            "struct O{float4 P:POSITION0; float2 T:TEXCOORD0;};\n"
            "O main(float4 P:POSITION0, float2 T:TEXCOORD0){O o; o.P=mul(P,Proj)+Move; o.T=T; return o;}\n",
            "float4x4 Proj:register(c0);\nfloat4 Move:register(c8);\n"
            "struct O{float4 P:POSITION0; float2 T:TEXCOORD0;};\n"
            "O main(float4 P:POSITION0, float4 C:COLOR0){O o; o.P=mul(P,Proj)+Move; o.T=C.xy; return o;}\n"};
        const char* psText[2] = {"sampler2D Tex:register(s0);\nfloat4 Col:register(c0);\n"
                                 "float4 main(float2 T:TEXCOORD0):COLOR{return tex2D(Tex,T)*Col;}\n",
                                 "sampler2D Tex:register(s0);\nfloat4 Col:register(c0);\n"
                                 "float4 main(float2 T:TEXCOORD0):COLOR{return tex2D(Tex,T)+Col;}\n"};
        for (int i = 0; i < 2; ++i) {
            std::vector<uint32_t> code;
            if (!GpuCompileShader(vsText[i], std::strlen(vsText[i]), "main", "vs_3_0", &code, nullptr) ||
                device->CreateVertexShader(code.data(), code.size(), &vs[i]) != GPU_OK)
                return false;
            if (!GpuCompileShader(psText[i], std::strlen(psText[i]), "main", "ps_3_0", &code, nullptr) ||
                device->CreatePixelShader(code.data(), code.size(), &ps[i]) != GPU_OK)
                return false;
        }
        // Both layouts read the same 20-byte vertices: a position in bytes 0 to 11, then either
        // two floats in bytes 12 to 19 or one 4-byte colour at byte 12. One buffer therefore
        // serves both shaders.
        GpuVertexElement d0[] = {{0, 0, GPUDECLTYPE_FLOAT3, 0, GPUDECLUSAGE_POSITION, 0},
                                 {0, 12, GPUDECLTYPE_FLOAT2, 0, GPUDECLUSAGE_TEXCOORD, 0},
                                 GPUDECL_END};
        GpuVertexElement d1[] = {{0, 0, GPUDECLTYPE_FLOAT3, 0, GPUDECLUSAGE_POSITION, 0},
                                 {0, 12, GPUDECLTYPE_D3DCOLOR, 0, GPUDECLUSAGE_COLOR, 0},
                                 GPUDECL_END};
        if (device->CreateVertexDeclaration(d0, &decl[0]) != GPU_OK ||
            device->CreateVertexDeclaration(d1, &decl[1]) != GPU_OK)
            return false;
        for (auto& t : textures) {
            if (device->CreateTexture(8, 8, 1, 0, GPUFMT_A8R8G8B8, GPUPOOL_MANAGED, &t) != GPU_OK)
                return false;
            GpuLockedRect lr;
            t->LockRect(0, &lr, nullptr, 0);
            // Fills 256 bytes in one run, which relies on the locked rows lying 32 bytes apart.
            std::memset(lr.bits, 0x80, 8 * 8 * 4);
            t->UnlockRect(0);
        }
        if (device->CreateVertexBuffer(6 * 20, GPUUSAGE_WRITEONLY, GPUPOOL_MANAGED, &vb) != GPU_OK)
            return false;
        void* p;
        vb->Lock(0, 0, &p, 0);
        const float tri[6][5] = {{-0.01f, 0.01f, 0.5f, 0, 0},  {0.01f, 0.01f, 0.5f, 1, 0},
                                 {-0.01f, -0.01f, 0.5f, 0, 1}, {0.01f, 0.01f, 0.5f, 1, 0},
                                 {0.01f, -0.01f, 0.5f, 1, 1},  {-0.01f, -0.01f, 0.5f, 0, 1}};
        std::memcpy(p, tri, sizeof tri);
        vb->Unlock();
        device->SetStreamSource(0, vb, 0, 20);
        device->SetRenderState(GPURS_ZENABLE, GPUZB_FALSE);
        float proj[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        device->SetVertexShaderConstantF(0, proj, 4);
        return true;
    }

    void Frame()
    {
        device->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        for (int i = 0; i < kBatches; ++i) {
            // i = 0 to 3 gives 0, 4 to 7 gives 1, and 8 gives 0 again. The setters are still
            // called on every draw, so setting a value that is already bound is part of the
            // measured cost.
            int shader = (i / 4) & 1;
            device->SetVertexShader(vs[shader]);
            device->SetPixelShader(ps[shader]);
            device->SetVertexDeclaration(decl[shader]);
            device->SetTexture(0, textures[i & 3]);
            // Bits of i drive the states at different rates: blending flips on every draw, the
            // blend factors every second draw and the filter every eighth.
            device->SetRenderState(GPURS_ALPHABLENDENABLE, i & 1);
            device->SetRenderState(GPURS_SRCBLEND, (i & 2) ? GPUBLEND_SRCALPHA : GPUBLEND_ONE);
            device->SetRenderState(GPURS_DESTBLEND, (i & 2) ? GPUBLEND_INVSRCALPHA : GPUBLEND_ONE);
            device->SetSamplerState(0, GPUSAMP_MINFILTER, (i & 8) ? GPUTEXF_LINEAR : GPUTEXF_POINT);
            // Column and row in the grid: i = 0 gives (-1, -1) and i = 1999 gives (0.96, 0.95).
            // The zero w leaves the position's w at 1.
            float move[4] = {float(i % 50) * 0.04f - 1.0f, float(i / 50) * 0.05f - 1.0f, 0, 0};
            float colour[4] = {float(i & 7) / 7.0f, 0.5f, 0.5f, 1.0f};
            device->SetVertexShaderConstantF(8, move, 1);
            device->SetPixelShaderConstantF(0, colour, 1);
            device->DrawPrimitive(GPUPT_TRIANGLELIST, 0, 2);
        }
        device->Present();
    }

    ~Scene()
    {
        if (!device)
            return;
        // The objects are released before the device that made them is deleted. Null entries come
        // from a Build() that failed partway.
        for (GpuObject* o :
             std::initializer_list<GpuObject*>{vs[0], vs[1], ps[0], ps[1], decl[0], decl[1], vb, textures[0],
                                               textures[1], textures[2], textures[3]})
            if (o)
                o->Release();
        delete device;
    }
};

// Takes over the device: the Scene deletes it on return, on the failure path too.
void RunBatches(benchmark::State& state, GpuDevice* device)
{
    Scene scene;
    if (!scene.Build(device)) {
        state.SkipWithError("no device");
        return;
    }
    // One untimed frame lets first-use work happen before the clock runs. The reset then keeps
    // Build() and this frame out of the counts.
    scene.Frame();
    device->ResetStats();
    for (auto _ : state)
        scene.Frame();
    double draws = double(device->GetStats().draws);
    state.SetItemsProcessed(int64_t(draws));
    // The rate is draws per second of CPU time, and the inversion turns it into seconds per draw:
    // 20,000 draws in 0.01 s give 0.5 microseconds.
    state.counters["cpu_per_draw"] =
        benchmark::Counter(draws, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["calls_per_draw"] = draws > 0 ? double(device->GetStats().TotalCalls()) / draws : 0.0;
}

void BM_DrawBatchesNull(benchmark::State& state)
{
    RunBatches(state, CreateNullGpuDevice());
}
BENCHMARK(BM_DrawBatchesNull)->Unit(benchmark::kMillisecond);

void BM_DrawBatchesGl(benchmark::State& state)
{
    // Has to come before the device is created. The last argument, 0, keeps a value that is
    // already set in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    RunBatches(state, CreateHiddenGlGpuDevice(256, 256));
}
BENCHMARK(BM_DrawBatchesGl)->Unit(benchmark::kMillisecond);

// The same frames with every group flushed on every draw: what the state cache saves.
void BM_DrawBatchesNullUncached(benchmark::State& state)
{
    GpuDevice* device = CreateNullGpuDevice();
    device->SetForceAllDirty(true);
    RunBatches(state, device);
}
BENCHMARK(BM_DrawBatchesNullUncached)->Unit(benchmark::kMillisecond);

} // namespace
