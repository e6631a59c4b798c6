// Compiling shader text into device shaders through the on-disk cache: the key is the
// EngineHash of the text's bytes; "ShaderCache/%08X.vsc" and ".psc" below the data root hold the
// compiled byte code (SPIR-V) with no header. A cached file that is missing, unreadable, does not
// validate or is refused by the device is compiled again and rewritten.
//
// Beside each code file, ".vst" and ".pst" keep the text the device's back end made of the code
// (GLSL on GL; none on the null back end), so that a cached shader is neither compiled nor
// translated again, and record that the code was validated: the file is written only for code
// the device accepted, and names the code by its hash, so a cached shader is not validated again
// either (code without such a file is). The file is "ZSTX", the EngineHash of the code file's
// bytes, the text's length and its EngineHash (little-endian 32-bit words), then the text. A
// text file that does not match its code file is ignored and rewritten; the device makes the
// text again from the code, and refuses text of another version of the GPU layer by itself.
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
    uint64_t textHits = 0;     // back-end texts read from a cache file and used as they were
    uint64_t textWrites = 0;   // back-end text files written (also without text, on null)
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

// The back-end text file of a key: as ShaderCachePath with ".vst" / ".pst".
std::string ShaderCacheTextPath(uint32_t key, bool vertex);
// The bytes of a back-end text file for code whose file hashes to codeHash, and back: false (text
// cleared) when the bytes are no such file or belong to other code.
std::vector<uint8_t> MakeShaderTextFile(uint32_t codeHash, const std::string& text);
bool ParseShaderTextFile(const uint8_t* bytes, size_t size, uint32_t codeHash, std::string* text);
