// The render device's cost per draw: 2,000 mesh batches through DrawMeshBatch, the material
// changing at every draw (blend, alpha test, cull, texture, constants), on the null back end,
// against the same GPU-layer calls made directly (recorded from one pass of the device and
// replayed). The difference of the two per-draw times is what the device adds. Also the vertex
// store's de-duplication of a 21,800-face batch.
#include "core/Engine.h"
#include "platform/gpu/GpuDevice.h"
#include "render/EffectRegistry.h"
#include "render/Material.h"
#include "render/MeshBatch.h"
#include "render/PixelShaderState.h"
#include "render/RenderDevice.h"
#include "render/RenderSteps.h"
#include "render/ShaderCache.h"
#include "render/TextureTable.h"
#include "render/VertexPacking.h"
#include "render/VertexShaderManager.h"
#include "tests/core/EngineTestSupport.h"
#include "tests/render/ForwardingGpuDevice.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kBatches = 2000;

// One state or draw call as the device sent it, for the direct replay.
struct Recorded
{
    // The kind decides how the other fields are read. The overrides of RecordingDevice fill them
    // and Replay() unpacks them, so a new kind needs a change in both.
    enum Kind : uint8_t
    {
        RenderState,
        SamplerState,
        Texture,
        Stream,
        Indices,
        Declaration,
        VertexShader,
        PixelShader,
        VsConstant,
        PsConstant,
        DrawIndexed
    } kind;
    // For a stream these are its number, offset and stride; for a sampler state the stage, state
    // and value; for a draw the vertex count and the primitive count. Kinds that need fewer leave
    // the rest at 0.
    uint32_t a = 0, b = 0, c = 0;
    // Borrowed, with no reference taken: a replay works while the Scene that was recorded keeps
    // its objects alive. Replay() must cast the pointer back to the exact type it was stored from.
    void* object = nullptr;
    // Room for one register. The floats are copied because the caller's array need not outlive the
    // call.
    float values[4] = {};
};

// Forwards to a null device and, while recording, notes the calls a draw sends.
class RecordingDevice : public ForwardingGpuDevice
{
public:
    explicit RecordingDevice(GpuDevice* inner) : ForwardingGpuDevice(inner) {}
    bool recording = false;
    std::vector<Recorded> calls;

    // The pattern of the overrides below: note the call, then forward it whether or not recording
    // is on, so the null device sees the same calls in both cases. The notes keep the order of the
    // calls.
    GpuResult SetRenderState(GpuRenderStateType s, uint32_t v) override
    {
        Note({Recorded::RenderState, s, v});
        return inner_->SetRenderState(s, v);
    }
    GpuResult SetSamplerState(uint32_t st, GpuSamplerStateType t, uint32_t v) override
    {
        Note({Recorded::SamplerState, st, t, v});
        return inner_->SetSamplerState(st, t, v);
    }
    GpuResult SetTexture(uint32_t st, GpuBaseTexture* t) override
    {
        Note({Recorded::Texture, st, 0, 0, t});
        return inner_->SetTexture(st, t);
    }
    GpuResult SetStreamSource(uint32_t s, GpuVertexBuffer* b, uint32_t o, uint32_t st) override
    {
        Note({Recorded::Stream, s, o, st, b});
        return inner_->SetStreamSource(s, b, o, st);
    }
    GpuResult SetIndices(GpuIndexBuffer* b) override
    {
        Note({Recorded::Indices, 0, 0, 0, b});
        return inner_->SetIndices(b);
    }
    GpuResult SetVertexDeclaration(GpuVertexDeclaration* d) override
    {
        Note({Recorded::Declaration, 0, 0, 0, d});
        return inner_->SetVertexDeclaration(d);
    }
    GpuResult SetVertexShader(GpuVertexShader* s) override
    {
        Note({Recorded::VertexShader, 0, 0, 0, s});
        return inner_->SetVertexShader(s);
    }
    GpuResult SetPixelShader(GpuPixelShader* s) override
    {
        Note({Recorded::PixelShader, 0, 0, 0, s});
        return inner_->SetPixelShader(s);
    }
    GpuResult SetVertexShaderConstantF(uint32_t r, const float* d, uint32_t n) override
    {
        // One Recorded holds four floats, so single-register writes are noted, while longer
        // uploads are just forwarded and do not appear in the replay.
        if (recording && n == 1)
            Note({Recorded::VsConstant, r, 0, 0, nullptr, {d[0], d[1], d[2], d[3]}});
        return inner_->SetVertexShaderConstantF(r, d, n);
    }
    GpuResult SetPixelShaderConstantF(uint32_t r, const float* d, uint32_t n) override
    {
        if (recording && n == 1)
            Note({Recorded::PsConstant, r, 0, 0, nullptr, {d[0], d[1], d[2], d[3]}});
        return inner_->SetPixelShaderConstantF(r, d, n);
    }
    GpuResult DrawIndexedPrimitive(GpuPrimitiveType t, int32_t b, uint32_t m, uint32_t v, uint32_t s,
                                   uint32_t n) override
    {
        // Keeps the vertex and primitive counts. Replay() supplies a triangle list and zeros for
        // the other arguments, so draws of another type or with offsets would need more fields.
        Note({Recorded::DrawIndexed, v, n});
        return inner_->DrawIndexedPrimitive(t, b, m, v, s, n);
    }

    // The recorded calls, made directly on the null device.
    void Replay() const
    {
        // Calls inner_ directly and not the overrides, so the replay adds neither the wrapper's
        // cost nor new entries to the list being walked.
        for (const Recorded& r : calls) {
            switch (r.kind) {
            case Recorded::RenderState:
                inner_->SetRenderState(GpuRenderStateType(r.a), r.b);
                break;
            case Recorded::SamplerState:
                inner_->SetSamplerState(r.a, GpuSamplerStateType(r.b), r.c);
                break;
            case Recorded::Texture:
                inner_->SetTexture(r.a, static_cast<GpuBaseTexture*>(r.object));
                break;
            case Recorded::Stream:
                inner_->SetStreamSource(r.a, static_cast<GpuVertexBuffer*>(r.object), r.b, r.c);
                break;
            case Recorded::Indices:
                inner_->SetIndices(static_cast<GpuIndexBuffer*>(r.object));
                break;
            case Recorded::Declaration:
                inner_->SetVertexDeclaration(static_cast<GpuVertexDeclaration*>(r.object));
                break;
            case Recorded::VertexShader:
                inner_->SetVertexShader(static_cast<GpuVertexShader*>(r.object));
                break;
            case Recorded::PixelShader:
                inner_->SetPixelShader(static_cast<GpuPixelShader*>(r.object));
                break;
            case Recorded::VsConstant:
                inner_->SetVertexShaderConstantF(r.a, r.values, 1);
                break;
            case Recorded::PsConstant:
                inner_->SetPixelShaderConstantF(r.a, r.values, 1);
                break;
            case Recorded::DrawIndexed:
                inner_->DrawIndexedPrimitive(GPUPT_TRIANGLELIST, 0, 0, r.a, 0, r.b);
                break;
            }
        }
    }

private:
    void Note(const Recorded& r)
    {
        if (recording)
            calls.push_back(r);
    }
};

// Set by the device factory that Scene's constructor installs. It gives the benchmarks access to
// the wrapper and its null device. Use it only while that Scene lives; the next one replaces it.
RecordingDevice* g_recorder = nullptr;

// A stand-in for the material registry: fixed shaders, the object matrix and UV offset as
// vertex constants, the material's first texture on stage 0 and its colour in c0.
class BenchRegistry : public EffectRegistry
{
public:
    // Works through the engine's shader managers and render device and not the GPU device, so
    // their cost is part of the measured time. What they pass down reaches RecordingDevice and can
    // be replayed.
    int DrawMeshWithNode(Material& material, const Camera*, const Matrix4& objectMatrix, int, int) override
    {
        VertexShaderManager* vertex = EngineVertexShaders();
        vertex->GetFixedVertexShader(kFixedVsWorldTexture);
        vertex->SetMatrixConstant(objectMatrix, kVsRegModelToWorld);
        vertex->SetVectorConstant(Vec4{material.uvTransform[0], material.uvTransform[1],
                                       material.uvTransform[2], material.uvTransform[3]},
                                  kVsRegUvOffset);
        EnginePixelShaders()->SetPixelShader(pixelShader);
        EngineRenderDevice()->SetTexture(0, material.textures[0]);
        SetPixelShaderColourF(material.colours[0], 0);
        return 1;
    }
    int CanInstance(const Material&) override { return 1; }
    int FindNode(uint32_t, uint32_t) override { return 0; }
    void CreateNodes() override {}
    // Made by Scene once the engine exists and released by Scene's destructor; the registry
    // borrows it.
    GpuPixelShader* pixelShader = nullptr;
};

// Builds a headless engine around the recording device and draws one mesh batch with changing
// materials and matrices. If the engine cannot be created, the pointer stays null, and callers
// must test it before DrawAll().
struct Scene
{
    Engine* engine = nullptr;
    BenchRegistry registry;
    std::vector<std::unique_ptr<Material>> materials;
    std::vector<Matrix4> matrices;
    MeshBatch batch;

    Scene()
    {
        EngineSteps steps = DefaultEngineSteps();
        // Replaces the default root step, so it must follow DefaultEngineSteps() and come before
        // CreateEngine(). The device factory below must be in place by then too.
        steps.createRoot = [](const AppConfig&) -> Engine* { return new HeadlessEngine(); };
        InstallRenderSteps(steps);
        SetGpuDeviceFactory([](Engine&, const GpuPresentParameters&) -> GpuDevice* {
            g_recorder = new RecordingDevice(CreateNullGpuDevice());
            return g_recorder;
        });
        AppConfig config;
        config.title = "RenderDeviceBench";
        config.windowed = 1;
        config.width = 640;
        config.height = 480;
        config.textureTableSize = 16;
        engine = CreateEngine(config, steps);
        if (!engine)
            return;
        registry.pixelShader = CompilePixelShader("sampler2D Tex0:register(s0);\nfloat4 Col0:register(c0);\n"
                                                  "float4 main(float2 T:TEXCOORD0):COLOR\n{\n"
                                                  "\treturn tex2D(Tex0,T)*Col0;\n}\n");
        engine->Parts().effects = &registry;
        const int textures[2] = {MakeCheckerTexture(0xFF0000FFu, 0xFFFFFFFFu, 16),
                                 MakeCheckerTexture(0xFFFF0000u, 0xFF000000u, 16)};
        for (int i = 0; i < kBatches; ++i) {
            // The remainders make neighbours differ. The last two arguments are 0 and 0 for i = 0,
            // 1 and 3 for i = 1, and 0 and 3 for i = 3. The texture alternates and alphaRef runs
            // through 100 to 106, so no two consecutive draws have the same material.
            auto m = std::make_unique<Material>("Bench", 1, 0, i % 4 == 1 ? 1 : 0, i % 2 ? 3 : 0);
            m->cullMode = i % 3 == 0 ? 2 : 3;
            m->alphaRef = 100 + i % 7;
            m->textures[0] = textures[i % 2];
            m->colours[0] = ColourF(float(i % 5) * 0.2f, 1, 1, 1);
            m->uvTransform[2] = float(i % 11) * 0.1f;
            materials.push_back(std::move(m));
            Matrix4 world = IdentityMatrix();
            world.SetTranslation(float(i), 0.0f, float(i % 17));
            matrices.push_back(world);
        }
        batch.vertexFormat = kVertexFormatMesh;
        batch.vertexCount = 4;
        batch.indexCount = 6;
        // Four vertices of 32 bytes, a size that has to agree with kVertexFormatMesh. Zeros will
        // do, as the null back end rasterises nothing.
        batch.vertices.assign(4 * 32, 0);
        batch.indices = {0, 1, 2, 0, 2, 3};
    }
    ~Scene()
    {
        if (engine) {
            // The order matters. The engine holds a plain pointer to a member of this Scene, so it
            // is taken out first. The shader and the batch's buffers are released while the device
            // still exists, and the engine goes last.
            engine->Parts().effects = nullptr;
            GpuSafeRelease(registry.pixelShader);
            batch.ReleaseGpuBuffers();
            delete engine;
        }
        SetGpuDeviceFactory(nullptr);
    }

    void DrawAll()
    {
        RenderDevice* device = engine->Parts().renderDevice;
        // One batch serves all the draws, so they differ in material and matrix and not in
        // geometry.
        for (int i = 0; i < kBatches; ++i)
            device->DrawMeshBatch(batch, matrices[size_t(i)], *materials[size_t(i)], nullptr, 0, nullptr, 0);
    }
};

void BM_DrawMeshBatchWithMaterialChanges(benchmark::State& state)
{
    Scene scene;
    if (!scene.engine) {
        state.SkipWithError("no engine");
        return;
    }
    scene.DrawAll(); // buffers, shaders and placeholder made outside the timing
    GpuDevice* null = g_recorder->Inner();
    // A snapshot, so that the calls of start-up and of the untimed pass can be subtracted from the
    // total.
    const uint64_t before = null->GetStats().TotalCalls();
    uint64_t passes = 0;
    for (auto _ : state) {
        scene.DrawAll();
        ++passes;
    }
    state.SetItemsProcessed(int64_t(passes) * kBatches);
    // Three passes that add 60,000 calls give 60,000 / 6,000 = 10 per draw.
    state.counters["backEndCallsPerDraw"] =
        double(null->GetStats().TotalCalls() - before) / double(passes * kBatches);
}
// One iteration is a full pass, so divide its time by 2,000 for the cost of a draw. The replay
// uses the same unit and pass size, which lets the two times be subtracted.
BENCHMARK(BM_DrawMeshBatchWithMaterialChanges)->Unit(benchmark::kMicrosecond);

void BM_SameGpuCallsMadeDirectly(benchmark::State& state)
{
    Scene scene;
    if (!scene.engine) {
        state.SkipWithError("no engine");
        return;
    }
    // The first pass makes what is created on first use, and the second is recorded, so the list
    // holds the calls of a settled pass. Recording stops before the timing starts.
    scene.DrawAll();
    g_recorder->recording = true;
    scene.DrawAll();
    g_recorder->recording = false;
    state.counters["callsPerDraw"] = double(g_recorder->calls.size()) / kBatches;
    GpuDevice* null = g_recorder->Inner();
    const uint64_t before = null->GetStats().TotalCalls();
    uint64_t passes = 0;
    for (auto _ : state) {
        g_recorder->Replay();
        ++passes;
    }
    state.SetItemsProcessed(int64_t(passes) * kBatches);
    state.counters["backEndCallsPerDraw"] =
        double(null->GetStats().TotalCalls() - before) / double(passes * kBatches);
}
BENCHMARK(BM_SameGpuCallsMadeDirectly)->Unit(benchmark::kMicrosecond);

// A 105 x 104 grid of quads (21,840 faces) with smooth normals: every inner vertex is shared by
// six corners, as in a terrain or a body mesh.
std::vector<VertexCorner> GridCorners(int faces)
{
    const int columns = 105;
    std::vector<VertexCorner> corners;
    // The result depends on x and y alone, so corners that share a grid point are equal bit for
    // bit and can be merged.
    auto vertex = [&](int x, int y) {
        VertexCorner c;
        c.position =
            Vec3(float(x) * 0.25f, std::sin(float(x) * 0.3f) * std::cos(float(y) * 0.2f), float(y) * 0.25f);
        c.normal = Vec3(0.0f, 1.0f, 0.0f);
        c.tangentSum = AxisX;
        c.bitangentSum = AxisZ;
        c.colour = 0xFFFFFFFFu;
        c.uv[0][0] = float(x) / 104.0f;
        c.uv[0][1] = float(y) / 104.0f;
        return c;
    };
    for (int f = 0; f < faces; ++f) {
        // Two faces to a quad and 104 quads to a row: face 209 lies in quad 104, so x = 0 and y =
        // 1, and being odd it is the second triangle.
        const int quad = f / 2, x = quad % (columns - 1), y = quad / (columns - 1);
        if (f % 2 == 0) {
            corners.push_back(vertex(x, y));
            corners.push_back(vertex(x + 1, y));
            corners.push_back(vertex(x + 1, y + 1));
        } else {
            corners.push_back(vertex(x, y));
            corners.push_back(vertex(x + 1, y + 1));
            corners.push_back(vertex(x, y + 1));
        }
    }
    return corners;
}

void BM_FindOrAddVertexOf21800Faces(benchmark::State& state)
{
    const std::vector<VertexCorner> corners = GridCorners(21800);
    VertexStore store;
    for (auto _ : state) {
        // Without the reset, later passes would find the vertices already stored and measure no
        // insertion.
        store.Reset(kVertexFormatMesh);
        for (const VertexCorner& c : corners)
            benchmark::DoNotOptimize(FindOrAddVertex(c, store, nullptr));
    }
    // 21,800 faces give 65,400 corners on 11,110 grid points: 105 * 105 from the 104 full rows of
    // quads and 85 more from the part row.
    state.counters["corners"] = double(corners.size());
    state.counters["vertices"] = double(store.Count());
}
BENCHMARK(BM_FindOrAddVertexOf21800Faces)->Unit(benchmark::kMillisecond);

} // namespace
