// Compiling shader text into device shaders through the on-disk cache: the key is the
// EngineHash of the text's bytes; "ShaderCache/%08X.vsc" and ".psc" below the data root hold the
// compiled byte code (SPIR-V) with no header. A cached file that is missing, unreadable, does not
// validate or is refused by the device is compiled again and rewritten.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class EngineString;
class GpuDevice;
class GpuPixelShader;
class GpuVertexShader;

// The device shaders are created on and the profiles they are compiled for (the render device
// sets these when it creates the device; null turns compiling off).
void SetShaderCompileDevice(GpuDevice* device, const char* vertexProfile = "vs_3_0",
                            const char* pixelProfile = "ps_3_0");

struct ShaderCacheStats
{
    uint64_t compiles = 0;     // texts handed to the compiler
    uint64_t failures = 0;     // texts that did not compile
    uint64_t cacheHits = 0;    // shaders created from a cache file
    uint64_t cacheRejects = 0; // cache files that were unusable and replaced
    uint64_t cacheWrites = 0;  // cache files written
};
const ShaderCacheStats& GetShaderCacheStats();
void ResetShaderCacheStats();

// Null when the text does not compile or no device is set; the caller owns the reference.
GpuVertexShader* CompileVertexShader(const EngineString& text);
GpuPixelShader* CompilePixelShader(const char* text);
// The same for 8-bit vertex text (the generators that assemble it in a ShaderTextBuffer).
GpuVertexShader* CompileVertexShaderText(const char* text, size_t length);

// The cache file's name for a key: data root + "ShaderCache/" + 8 upper-case hex digits + ext.
std::string ShaderCachePath(uint32_t key, bool vertex);
// Whole cache file, or false when it cannot be opened or is empty or over 4 MiB.
bool ReadVertexShaderCache(uint32_t key, std::vector<uint8_t>* code);
bool ReadPixelShaderCache(uint32_t key, std::vector<uint8_t>* code);
// Writes the file (through a temporary file renamed over it); failures are ignored.
void WriteVertexShaderCache(const std::vector<uint8_t>& code, uint32_t key);
void WritePixelShaderCache(const std::vector<uint8_t>& code, uint32_t key);
