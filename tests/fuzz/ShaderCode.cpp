// Cached shader byte code is read back from disk: whatever the file holds goes through the
// device's validation and the SPIR-V patching of both stages without a crash or an overrun.
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuShaderCompiler.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static GpuDevice* device = CreateNullGpuDevice();
    if (!GpuValidateShaderBytes(data, size))
        return 0;
    std::vector<uint32_t> words(size / 4);
    std::memcpy(words.data(), data, words.size() * 4);
    GpuVertexShader* vs = nullptr;
    if (device->CreateVertexShader(words.data(), words.size(), &vs) == GPU_OK)
        vs->Release();
    GpuPixelShader* ps = nullptr;
    if (device->CreatePixelShader(words.data(), words.size(), &ps) == GPU_OK)
        ps->Release();
    return 0;
}
