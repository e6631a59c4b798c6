// The shader compiler of the GPU layer: HLSL text (shader model 2/3 style, entry point given,
// profile "vs_3_0" or "ps_3_0") to SPIR-V. Needs no GPU and no window; the result is what the
// shader cache stores and what GpuDevice::CreateVertexShader / CreatePixelShader take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// True on success with the SPIR-V words in code. On failure code is cleared and errors (when
// given) holds the compiler's messages. Unknown profiles fail.
bool GpuCompileShader(const char* text, size_t length, const char* entryPoint, const char* profile,
                      std::vector<uint32_t>* code, std::string* errors);

// True when the bytes are a whole number of words, start with the SPIR-V magic number and pass
// the SPIR-V validator: the check made before cached byte code is used.
bool GpuValidateShaderCode(const uint32_t* code, size_t words);
bool GpuValidateShaderBytes(const void* bytes, size_t size);

// Number of HLSL compilations run by this process (so tests and benchmarks can tell a cached
// start from a compiling one).
uint64_t GpuShaderCompileCount();
// Number of SPIR-V to GLSL translations run by this process (the null back end runs none; GL
// runs none for a shader created with the text it made before).
uint64_t GpuShaderTranslationCount();
