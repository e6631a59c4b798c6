// Starting with a filled shader cache: every shader of a start-up set is created from its cache
// file without running the compiler (counter "compiles" stays 0), against a cold start that
// compiles them all. Then the cost of one cached shader of the size the material generator
// writes (goal: under 0.5 ms on the null back end; GL with its GLSL cached too), against the
// device creating it from code it must validate (and on GL translate).
#include "render/ShaderCache.h"

#include "core/DataFile.h"
#include "platform/gpu/GlGpuDevice.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuShaderCompiler.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The texts differ only in the register of Col0, c0 to c23, which is enough to make 24 distinct
// shaders. With identical texts, a single compile could serve the whole set and the cold start
// would measure too little.
std::vector<std::string> StartupTexts()
{
    std::vector<std::string> texts;
    for (int i = 0; i < 24; ++i)
        texts.push_back("sampler2D Tex0:register(s0);\nfloat4 Col0:register(c" + std::to_string(i) +
                        ");\nfloat4 main(float2 T:TEXCOORD0):COLOR\n{\n\treturn tex2D(Tex0,T)*Col0;\n}\n");
    return texts;
}

// The random number in the name keeps runs from sharing a folder, so one run does not start with
// another's cached shaders. The folder is created here, and the caller has to remove it.
fs::path TemporaryRoot()
{
    std::random_device rd;
    fs::path root = fs::temp_directory_path() / ("zyfor-cachebench-" + std::to_string(rd()));
    fs::create_directories(root);
    return root;
}

// One start: a new device, every start-up shader compiled through the cache.
void Start(const std::vector<std::string>& texts)
{
    // The device is made and deleted inside the timed call, so both start benchmarks include its
    // cost as well as that of the shaders.
    GpuDevice* device = CreateNullGpuDevice();
    SetShaderCompileDevice(device);
    // Each shader is released at once, so none is still held here when the device that made it is
    // deleted. A text that gives no shader is passed over without being counted.
    for (const std::string& t : texts)
        if (GpuPixelShader* ps = CompilePixelShader(t.c_str()))
            ps->Release();
    // The compile device is a global setting, so it is cleared before the delete; otherwise it
    // would go on pointing at a dead device.
    SetShaderCompileDevice(nullptr);
    delete device;
}

void BM_StartWithFilledCache(benchmark::State& state)
{
    fs::path root = TemporaryRoot();
    SetDataRoot(root.string());
    auto texts = StartupTexts();
    // This first start runs before the counter is read, so its own compiles do not show up in
    // "compiles".
    Start(texts); // fills the cache
    uint64_t before = GpuShaderCompileCount();
    for (auto _ : state)
        Start(texts);
    // This is the sum over all iterations, not an average, so even one compile in one of many
    // starts makes it differ from 0.
    state.counters["compiles"] = double(GpuShaderCompileCount() - before);
    state.counters["shaders"] = double(texts.size());
    SetDataRoot("");
    // With an error code, remove_all reports a failed delete here instead of throwing, so leftover
    // files do not end the benchmark run.
    std::error_code ec;
    fs::remove_all(root, ec);
}
BENCHMARK(BM_StartWithFilledCache)->Unit(benchmark::kMillisecond);

// The cold counterpart of BM_StartWithFilledCache: the same texts and the same Start, but the
// cache folder is deleted before each start.
void BM_StartWithEmptyCache(benchmark::State& state)
{
    fs::path root = TemporaryRoot();
    SetDataRoot(root.string());
    auto texts = StartupTexts();
    uint64_t before = GpuShaderCompileCount();
    for (auto _ : state) {
        // Deleting the old cache files is preparation, so the clock is stopped for it and only
        // Start is timed.
        state.PauseTiming();
        std::error_code ec;
        // Only the cache's subfolder goes, and the data root itself stays in place. On the first
        // pass there may be nothing to delete, which remove_all does not treat as an error.
        fs::remove_all(root / "ShaderCache", ec);
        state.ResumeTiming();
        Start(texts);
    }
    // kAvgIterations divides the total by the iteration count: 10 starts that compile all 24 texts
    // give 240 / 10 = 24. A lower figure means that some shaders did not go through the compiler.
    state.counters["compiles"] =
        benchmark::Counter(double(GpuShaderCompileCount() - before), benchmark::Counter::kAvgIterations);
    SetDataRoot("");
    std::error_code ec;
    fs::remove_all(root, ec);
}
BENCHMARK(BM_StartWithEmptyCache)->Unit(benchmark::kMillisecond);

// A lit pixel shader of the generated frame's shape (one directional light with its split
// shadow, a point light, Blinn highlights, bump mapping); n varies one constant's register so
// each text is its own cache entry.
std::string FramePixelText(int n)
{
    // MatColour goes to register 50 + n. The four 4x4 matrices of PSSM_4x4 fill 16 registers, c34
    // to c49, so n = 0 takes the first free one after them, and the 32 texts of RunCachedShader
    // use c50 to c81. A negative n would overlap the matrices.
    std::string t =
        "uniform sampler\tBumpMap:register(s6);\n"
        "uniform float4\t\tCamPosWorld:register(c11);\n"
        "uniform float4\t\tShadowParams_LT_DIRECTIONAL:register(c12);\n"
        "uniform float4\t\tSplitDist:register(c33);\n"
        "uniform float4x4\tPSSM_4x4[4]:register(c34);\n\n"
        "uniform sampler\tShadowMap_LT_DIRECTIONAL:register(s7);\n"
        "uniform float4\t\tAmbient:register(c6);\nuniform float4\t\tDiffuse:register(c7);\n"
        "uniform float4\t\tSpecular:register(c8);\nuniform float4\t\tSpecularValues:register(c9);\n"
        "uniform float4\t\tLightDir_LT_DIRECTIONAL:register(c17);\n"
        "uniform float4\t\tLightCol_LT_DIRECTIONAL:register(c18);\n"
        "uniform float4\t\tLightPos_LT_POINT_1:register(c27);\n"
        "uniform float4\t\tLightCol_LT_POINT_1:register(c28);\n"
        "uniform float4\t\tLightVal_LT_POINT_1:register(c29);\n"
        "uniform sampler\tTexture0:register(s0);\n"
        "uniform float4\t\tMatColour:register(c" +
        std::to_string(50 + n) +
        ");\n"
        "struct PS_IN\n{\nfloat4 VertCol:COLOR0;\nfloat2 UV1:TEXCOORD0;\nfloat2 UV2:TEXCOORD1;\n"
        "float4 PosWorld:TEXCOORD6;\nfloat4 NormWorld:TEXCOORD7;\nfloat3 BiNormWorld:TEXCOORD8;\n"
        "float3 TanNormWorld:TEXCOORD9;\n};\n"
        "float4 main (PS_IN In):COLOR\n{\nfloat4\tMainPix=tex2D(Texture0,In.UV1)*MatColour;\n"
        "float3x3\tTangentSpace=(float3x3(In.TanNormWorld,normalize(In.BiNormWorld),In.NormWorld.xyz));\n"
        "float3\t\tBumpPix=tex2D(BumpMap,In.UV1).xyz;\nfloat3\t\tBumpNormal=BumpPix*2-1;\n"
        "float3\t\tNormal=normalize(mul(BumpNormal,TangentSpace));\n"
        "float3\tCalculatedDiffuse=0;\nfloat4\tCalculatedSpecular=float4(0,0,0,1);\n{\n"
        "float Atten=saturate(dot(-Normal.xyz,LightDir_LT_DIRECTIONAL.xyz));\n"
        "float3\tThisDiffuse=(LightCol_LT_DIRECTIONAL.rgb*Atten).rgb;\n"
        "float3 Incidence=LightDir_LT_DIRECTIONAL.xyz;\n"
        "float3 View=normalize(CamPosWorld.xyz-In.PosWorld.xyz);\nfloat3 Half=normalize(View-Incidence);\n"
        "float  Spec=pow(saturate(dot(Normal.xyz,Half)),SpecularValues.x)*SpecularValues.y;\n"
        "float3 "
        "ThisSpecular=Spec*LightCol_LT_DIRECTIONAL.rgb;\nfloat\tSpecGlow=Spec*LightCol_LT_DIRECTIONAL.a;\n"
        "float ShadowPix=1;\nfloat Dist=distance(CamPosWorld.xyz,In.PosWorld.xyz);\n"
        "int Split=Dist<SplitDist.x?0:Dist<SplitDist.y?1:Dist<SplitDist.z?2:3;\n"
        "float4 SP=mul(float4(In.PosWorld.xyz,1),PSSM_4x4[Split]);\n"
        "if(tex2D(ShadowMap_LT_DIRECTIONAL,SP.xy/SP.w).r+ShadowParams_LT_DIRECTIONAL.x<SP.z/SP.w) "
        "ShadowPix=0;\n"
        "CalculatedDiffuse+=ThisDiffuse*ShadowPix;\nCalculatedSpecular.rgb+=ThisSpecular*ShadowPix;\n"
        "CalculatedSpecular.a-=SpecGlow*SpecGlow*ShadowPix;\n}\n{\n"
        "float3 Incidence=In.PosWorld.xyz-LightPos_LT_POINT_1.xyz;\nfloat  Dist=length(Incidence);\n"
        "\t\tIncidence/=Dist;\nfloat  Munge=saturate(dot(Normal.xyz,-Incidence));\n"
        "float  NormRange=1-saturate(Dist/LightVal_LT_POINT_1.w);\n"
        "float  Atten=Munge*pow(saturate(NormRange),LightVal_LT_POINT_1.z);\n"
        "CalculatedDiffuse+=Atten*LightCol_LT_POINT_1.rgb;\n}\n"
        "float3\tLighting=  (Ambient.rgb + Diffuse.rgb*CalculatedDiffuse)*In.VertCol.rgb;\n"
        "return\tfloat4(  MainPix.rgb*Lighting + Specular.rgb*CalculatedSpecular.rgb ,"
        "MainPix.a*CalculatedSpecular.a);\n}\n";
    return t;
}

// The device is made on the first call and shared by both GL benchmarks, so callers must not
// delete it. A null result is kept too: creation is not tried again, and each GL benchmark then
// skips itself.
GpuDevice* GlDevice()
{
    static GpuDevice* device = [] {
        // The last argument, 0, leaves a driver already set in the environment alone. The variable
        // has to be set before the device is created, because SDL reads it when its video part
        // starts.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        return CreateHiddenGlGpuDevice(64, 64);
    }();
    return device;
}

// One cached shader a iteration, cycling through a filled cache.
void RunCachedShader(benchmark::State& state, GpuDevice* device)
{
    // This check comes before any global setting or folder is touched, so returning here leaves
    // nothing to undo.
    if (!device) {
        state.SkipWithError("no device here");
        return;
    }
    fs::path root = TemporaryRoot();
    SetDataRoot(root.string());
    SetShaderCompileDevice(device);
    std::vector<std::string> texts;
    for (int i = 0; i < 32; ++i)
        texts.push_back(FramePixelText(i));
    // The untimed pass puts all 32 texts into the cache, so the loop below should find each of
    // them there.
    for (const std::string& t : texts)
        if (GpuPixelShader* ps = CompilePixelShader(t.c_str()))
            ps->Release();
    // Both counts are read after the filling pass, so the counters show only what the timed loop
    // caused.
    uint64_t compiles = GpuShaderCompileCount(), translations = GpuShaderTranslationCount();
    size_t i = 0, failed = 0;
    for (auto _ : state) {
        // The index wraps round the 32 texts: i = 31 takes the last one and i = 32 starts again at
        // text 0.
        GpuPixelShader* ps = CompilePixelShader(texts[i++ % texts.size()].c_str());
        if (ps)
            ps->Release();
        else
            ++failed;
    }
    state.counters["compiles"] = double(GpuShaderCompileCount() - compiles);
    state.counters["translations"] = double(GpuShaderTranslationCount() - translations);
    // A shader that fails to be created may return quickly, so a good time only means something
    // while this is 0.
    state.counters["failed"] = double(failed);
    state.counters["textBytes"] = double(texts[0].size());
    // The compile device is cleared before returning because BM_CachedShaderNull deletes its
    // device straight afterwards.
    SetShaderCompileDevice(nullptr);
    SetDataRoot("");
    std::error_code ec;
    fs::remove_all(root, ec);
}

void BM_CachedShaderNull(benchmark::State& state)
{
    GpuDevice* device = CreateNullGpuDevice();
    RunCachedShader(state, device);
    delete device;
}
BENCHMARK(BM_CachedShaderNull)->Unit(benchmark::kMicrosecond);

void BM_CachedShaderGl(benchmark::State& state)
{
    // The device is not deleted here, unlike the null one, because it lives on in GlDevice for the
    // other GL benchmark.
    RunCachedShader(state, GlDevice());
}
BENCHMARK(BM_CachedShaderGl)->Unit(benchmark::kMicrosecond);

// For comparison, the device alone given the code without its cache file's record: validated,
// and on GL translated (what every cached shader cost before the text was kept).
void RunCreateFromCode(benchmark::State& state, GpuDevice* device)
{
    // One text is enough here: it is compiled once, before the loop, and the timed calls go
    // straight to the device with the same code, past CompilePixelShader.
    std::string text = FramePixelText(0);
    std::vector<uint32_t> code;
    // The device is tested first, so nothing is compiled when there is none to create the shader
    // on.
    if (!device || !GpuCompileShader(text.data(), text.size(), "main", "ps_3_0", &code, nullptr)) {
        state.SkipWithError("no device or no code");
        return;
    }
    for (auto _ : state) {
        GpuPixelShader* ps = nullptr;
        if (device->CreatePixelShader(code.data(), code.size(), &ps) == GPU_OK)
            ps->Release();
    }
    // The size counts 32-bit words, not bytes, and is the same count that CreatePixelShader is
    // given.
    state.counters["words"] = double(code.size());
}

void BM_CreateFromCodeNull(benchmark::State& state)
{
    GpuDevice* device = CreateNullGpuDevice();
    RunCreateFromCode(state, device);
    delete device;
}
BENCHMARK(BM_CreateFromCodeNull)->Unit(benchmark::kMicrosecond);

void BM_CreateFromCodeGl(benchmark::State& state)
{
    RunCreateFromCode(state, GlDevice());
}
BENCHMARK(BM_CreateFromCodeGl)->Unit(benchmark::kMicrosecond);

} // namespace
