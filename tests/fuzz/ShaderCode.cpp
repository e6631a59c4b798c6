// Cached shader byte code is read back from disk: whatever the file holds goes through the
// layer's own checks (as code the cache vouches for) and the device's validation and the SPIR-V patching of
// both stages without a crash or an overrun, and a shader made of it links with the layer's plain shaders of
// the other stage.
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuShaderCompiler.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static GpuDevice* device = CreateNullGpuDevice();
    static GpuVertexShader* plainVs = [] {
        const char text[] = "float4 main(float4 P:POSITION0):POSITION0{return P;}";
        std::vector<uint32_t> code;
        GpuVertexShader* vs = nullptr;
        if (GpuCompileShader(text, sizeof text - 1, "main", "vs_3_0", &code, nullptr))
            device->CreateVertexShader(code.data(), code.size(), &vs);
        return vs;
    }();
    static GpuPixelShader* plainPs = [] {
        const char text[] = "float4 main(float4 C:COLOR0, float2 T:TEXCOORD0):COLOR{return C+T.x;}";
        std::vector<uint32_t> code;
        GpuPixelShader* ps = nullptr;
        if (GpuCompileShader(text, sizeof text - 1, "main", "ps_3_0", &code, nullptr))
            device->CreatePixelShader(code.data(), code.size(), &ps);
        return ps;
    }();
    if (size < 20 || size % 4 != 0)
        return 0;
    std::vector<uint32_t> words(size / 4);
    std::memcpy(words.data(), data, words.size() * 4);
    // Code a caller vouches for skips the validator: the layer's own walk must hold on any words.
    {
        GpuVertexShader* vs = nullptr;
        if (device->CreateVertexShaderWithText(words.data(), words.size(), "", true, &vs) == GPU_OK)
            vs->Release();
        GpuPixelShader* ps = nullptr;
        if (device->CreatePixelShaderWithText(words.data(), words.size(), "", true, &ps) == GPU_OK)
            ps->Release();
    }
    if (!GpuValidateShaderBytes(data, size))
        return 0;
    GpuVertexShader* vs = nullptr;
    if (device->CreateVertexShader(words.data(), words.size(), &vs) == GPU_OK) {
        device->LinkShaders(vs, plainPs, nullptr);
        vs->Release();
    }
    GpuPixelShader* ps = nullptr;
    if (device->CreatePixelShader(words.data(), words.size(), &ps) == GPU_OK) {
        device->LinkShaders(plainVs, ps, nullptr);
        ps->Release();
    }
    return 0;
}
