// Shader compilation with the on-disk cache. Main thread only, like the text buffers.
#include "render/ShaderCache.h"

#include "core/DataFile.h"
#include "core/DataStream.h"
#include "core/EngineHash.h"
#include "core/EngineString.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuShaderCompiler.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

GpuDevice* g_device = nullptr;
std::string g_vertexProfile = "vs_3_0";
std::string g_pixelProfile = "ps_3_0";
ShaderCacheStats g_stats;

constexpr int64_t kMaxCacheFile = 4 << 20;

bool ReadCache(uint32_t key, bool vertex, std::vector<uint8_t>* code)
{
    code->clear();
    std::string path = ShaderCachePath(key, vertex);
    FileStream stream;
    if (!stream.Open(path, path, StreamRead))
        return false;
    int64_t size = stream.Size();
    if (size <= 0 || size > kMaxCacheFile)
        return false;
    code->resize(size_t(size));
    if (stream.Read(code->data(), code->size()) != code->size()) {
        code->clear();
        return false;
    }
    return true;
}

void WriteCache(const std::vector<uint8_t>& code, uint32_t key, bool vertex)
{
    if (code.empty())
        return;
    CreateShaderCacheFolder();
    std::string path = ShaderCachePath(key, vertex);
    std::string temporary = path + ".tmp";
    {
        FileStream stream;
        if (!stream.Open(temporary, temporary, StreamWrite))
            return;
        if (stream.Write(code.data(), code.size()) != code.size()) {
            stream.Close();
            std::error_code ec;
            std::filesystem::remove(temporary, ec);
            return;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec)
        std::filesystem::remove(temporary, ec);
    else
        ++g_stats.cacheWrites;
}

void ReportCompileError(const std::string& errors)
{
#ifndef NDEBUG
    std::fprintf(stderr, "shader compile failed: %s\n", errors.c_str());
#else
    (void)errors;
#endif
}

std::vector<uint32_t> Words(const std::vector<uint8_t>& bytes)
{
    std::vector<uint32_t> words(bytes.size() / 4);
    if (!words.empty())
        std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// Creation through the device for either stage.
struct VertexStage
{
    using Shader = GpuVertexShader;
    static constexpr bool vertex = true;
    static GpuResult Create(const std::vector<uint32_t>& w, Shader** s)
    {
        return g_device->CreateVertexShader(w.data(), w.size(), s);
    }
};
struct PixelStage
{
    using Shader = GpuPixelShader;
    static constexpr bool vertex = false;
    static GpuResult Create(const std::vector<uint32_t>& w, Shader** s)
    {
        return g_device->CreatePixelShader(w.data(), w.size(), s);
    }
};

template <typename Stage> typename Stage::Shader* Compile(const char* text, size_t length)
{
    if (!g_device || !text)
        return nullptr;
    uint32_t key = HashTextCrc(int64_t(length), text);
    std::vector<uint8_t> cached;
    bool hadFile = ReadCache(key, Stage::vertex, &cached);
    if (hadFile) {
        typename Stage::Shader* shader = nullptr;
        if (GpuValidateShaderBytes(cached.data(), cached.size()) &&
            Stage::Create(Words(cached), &shader) == GPU_OK) {
            ++g_stats.cacheHits;
            return shader;
        }
        ++g_stats.cacheRejects;
    }
    std::vector<uint32_t> code;
    std::string errors;
    ++g_stats.compiles;
    const std::string& profile = Stage::vertex ? g_vertexProfile : g_pixelProfile;
    if (!GpuCompileShader(text, length, "main", profile.c_str(), &code, &errors)) {
        ++g_stats.failures;
        ReportCompileError(errors);
        return nullptr;
    }
    std::vector<uint8_t> bytes(code.size() * 4);
    std::memcpy(bytes.data(), code.data(), bytes.size());
    WriteCache(bytes, key, Stage::vertex);
    typename Stage::Shader* shader = nullptr;
    if (Stage::Create(code, &shader) != GPU_OK)
        return nullptr;
    return shader;
}

} // namespace

void SetShaderCompileDevice(GpuDevice* device, const char* vertexProfile, const char* pixelProfile)
{
    g_device = device;
    g_vertexProfile = vertexProfile ? vertexProfile : "vs_3_0";
    g_pixelProfile = pixelProfile ? pixelProfile : "ps_3_0";
}

const ShaderCacheStats& GetShaderCacheStats()
{
    return g_stats;
}
void ResetShaderCacheStats()
{
    g_stats = ShaderCacheStats();
}

GpuVertexShader* CompileVertexShader(const EngineString& text)
{
    const char* narrow = StringToNarrow(text);
    return Compile<VertexStage>(narrow, size_t(text.Length()));
}

GpuVertexShader* CompileVertexShaderText(const char* text, size_t length)
{
    return Compile<VertexStage>(text, length);
}

GpuPixelShader* CompilePixelShader(const char* text)
{
    return text ? Compile<PixelStage>(text, std::strlen(text)) : nullptr;
}

std::string ShaderCachePath(uint32_t key, bool vertex)
{
    char name[32];
    std::snprintf(name, sizeof name, "ShaderCache/%08X.%s", key, vertex ? "vsc" : "psc");
    return GetDataRoot() + name;
}

bool ReadVertexShaderCache(uint32_t key, std::vector<uint8_t>* code)
{
    return ReadCache(key, true, code);
}
bool ReadPixelShaderCache(uint32_t key, std::vector<uint8_t>* code)
{
    return ReadCache(key, false, code);
}
void WriteVertexShaderCache(const std::vector<uint8_t>& code, uint32_t key)
{
    WriteCache(code, key, true);
}
void WritePixelShaderCache(const std::vector<uint8_t>& code, uint32_t key)
{
    WriteCache(code, key, false);
}
