// Shader compilation with the on-disk cache. Main thread only, like the text buffers.
#include "render/ShaderCache.h"

#include "core/ByteReader.h"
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

// Turns shader text into device shaders, trying the disk before the compiler. The public entry
// points pick a vertex or pixel stage and meet in Compile, which hashes the text to a key, loads
// the code file and its companion text file, and offers both to the device. If that gives no
// shader, the text is compiled, stored under the same key and created from the fresh code. Device,
// profiles and counters are shared file-level state, so SetShaderCompileDevice has to run first;
// until then compiling returns null.
GpuDevice* g_device = nullptr;
std::string g_vertexProfile = "vs_3_0";
std::string g_pixelProfile = "ps_3_0";
ShaderCacheStats g_stats;

// 4 << 20 is 4194304 bytes. ReadFile applies the limit to code files and text files alike, and a
// file of exactly this size still passes.
constexpr int64_t kMaxCacheFile = 4 << 20;

constexpr uint32_t kTextMagic = 0x5854535Au; // "ZSTX"

// All or nothing: the vector is cleared first and again after a short read, so a false return
// leaves it empty and callers never see a partly filled buffer.
bool ReadFile(const std::string& path, std::vector<uint8_t>* code)
{
    code->clear();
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

bool ReadCache(uint32_t key, bool vertex, std::vector<uint8_t>* code)
{
    return ReadFile(ShaderCachePath(key, vertex), code);
}

bool WriteFile(const std::vector<uint8_t>& code, const std::string& path)
{
    // An empty file would be refused by ReadFile later, so none is made.
    if (code.empty())
        return false;
    CreateShaderCacheFolder();
    // The temporary file sits in the same folder as its target, so the rename stays on one volume
    // and a half-written file never carries the final name.
    std::string temporary = path + ".tmp";
    {
        // The inner scope ends the stream's life before the rename below, which some platforms
        // refuse while the file is open.
        FileStream stream;
        if (!stream.Open(temporary, temporary, StreamWrite))
            return false;
        if (stream.Write(code.data(), code.size()) != code.size()) {
            // The stream is still alive in this branch, so it is closed by hand before its file is
            // removed.
            stream.Close();
            std::error_code ec;
            std::filesystem::remove(temporary, ec);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec)
        std::filesystem::remove(temporary, ec);
    return !ec;
}

void WriteCache(const std::vector<uint8_t>& code, uint32_t key, bool vertex)
{
    if (WriteFile(code, ShaderCachePath(key, vertex)))
        ++g_stats.cacheWrites;
}

// The back-end text kept for the code file's bytes: true when the file belongs to this code,
// which the cache then knows to have been validated when the file was written.
bool ReadText(uint32_t key, bool vertex, const std::vector<uint8_t>& code, std::string* text)
{
    std::vector<uint8_t> bytes;
    // The hash is taken over the code bytes just read, so a text file left from earlier code under
    // the same key does not match.
    return ReadFile(ShaderCacheTextPath(key, vertex), &bytes) &&
           ParseShaderTextFile(bytes.data(), bytes.size(), HashTextCrc(int64_t(code.size()), code.data()),
                               text);
}

// Keeps the text the device made for code it accepted, unless the file already holds it.
void WriteText(uint32_t key, bool vertex, const std::vector<uint8_t>& code, const std::string& made,
               bool kept, const std::string& keptText)
{
    // `kept` tells a matching file with empty text from no matching file. With an empty `made`,
    // the first needs no write, while the second still gets a file, whose 16 header bytes record
    // the validation.
    if (kept && made == keptText)
        return;
    if (WriteFile(MakeShaderTextFile(HashTextCrc(int64_t(code.size()), code.data()), made),
                  ShaderCacheTextPath(key, vertex)))
        ++g_stats.textWrites;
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
    // Whole words only: 10 bytes would give 2 words and drop the last 2 bytes, so Compile tests
    // the size before calling this.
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
    static GpuResult Create(const std::vector<uint32_t>& w, const std::string& text, bool valid, Shader** s)
    {
        // The device pointer is not tested here; Compile has already returned when it is null.
        return g_device->CreateVertexShaderWithText(w.data(), w.size(), text, valid, s);
    }
};
struct PixelStage
{
    using Shader = GpuPixelShader;
    static constexpr bool vertex = false;
    static GpuResult Create(const std::vector<uint32_t>& w, const std::string& text, bool valid, Shader** s)
    {
        return g_device->CreatePixelShaderWithText(w.data(), w.size(), text, valid, s);
    }
};

template <typename Stage> typename Stage::Shader* Compile(const char* text, size_t length)
{
    if (!g_device || !text)
        return nullptr;
    // The key covers the text's bytes only. The stage is kept apart by the file extension, and the
    // profile plays no part in it.
    uint32_t key = HashTextCrc(int64_t(length), text);
    std::vector<uint8_t> cached;
    bool hadFile = ReadCache(key, Stage::vertex, &cached);
    if (hadFile) {
        // Code with its text file was validated when the file was written; other code is
        // validated by the device. The device takes the back-end text if it still fits.
        typename Stage::Shader* shader = nullptr;
        std::string text;
        bool known = ReadText(key, Stage::vertex, cached, &text);
        // The size test comes first because Words would silently cut an odd tail. A refusal by the
        // device is no error here; control falls through to the compiler.
        if (cached.size() % 4 == 0 && Stage::Create(Words(cached), text, known, &shader) == GPU_OK) {
            ++g_stats.cacheHits;
            // Counts only when the device kept the text it was given; a different result means
            // that it made its own from the code.
            if (!text.empty() && shader->GetBackEndText() == text)
                ++g_stats.textHits;
            WriteText(key, Stage::vertex, cached, shader->GetBackEndText(), known, text);
            return shader;
        }
        // The rejected file is not deleted; a successful compile below writes over it under the
        // same key.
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
    // Stored before the device has accepted the code. If creation then fails, no text file is
    // written for it, so the code alone does not pass as validated.
    WriteCache(bytes, key, Stage::vertex);
    typename Stage::Shader* shader = nullptr;
    // Passed as valid since it comes straight from the compiler, and with no text, which leaves
    // the device to make it.
    if (Stage::Create(code, std::string(), true, &shader) != GPU_OK)
        return nullptr;
    WriteText(key, Stage::vertex, bytes, shader->GetBackEndText(), false, std::string());
    return shader;
}

} // namespace

void SetShaderCompileDevice(GpuDevice* device, const char* vertexProfile, const char* pixelProfile)
{
    // Only the pointer is stored, so the device must outlive its use here or be reset to null.
    // Null profile names bring back the defaults.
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
    // The null test has to come before strlen; the one in Compile would be too late.
    return text ? Compile<PixelStage>(text, std::strlen(text)) : nullptr;
}

std::string ShaderCachePath(uint32_t key, bool vertex)
{
    // The longest name is 12 + 8 + 1 + 3 = 24 characters plus the terminator, so 32 is enough. Key
    // 0x1A2B gives "ShaderCache/00001A2B.vsc".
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

std::string ShaderCacheTextPath(uint32_t key, bool vertex)
{
    std::string path = ShaderCachePath(key, vertex);
    // Relies on both code extensions ending in the letter to be swapped: "vsc" becomes "vst" and
    // "psc" becomes "pst".
    path.back() = 't';
    return path;
}

std::vector<uint8_t> MakeShaderTextFile(uint32_t codeHash, const std::string& text)
{
    // Four header words, then the text without a terminator: "abc" makes 19 bytes with a stored
    // length of 3.
    std::vector<uint8_t> bytes(16 + text.size());
    StoreU32LE(bytes.data(), kTextMagic);
    StoreU32LE(bytes.data() + 4, codeHash);
    StoreU32LE(bytes.data() + 8, uint32_t(text.size()));
    StoreU32LE(bytes.data() + 12, HashBytesCrc(text));
    if (!text.empty())
        std::memcpy(bytes.data() + 16, text.data(), text.size());
    return bytes;
}

bool ParseShaderTextFile(const uint8_t* bytes, size_t size, uint32_t codeHash, std::string* text)
{
    text->clear();
    ByteReader reader(bytes, size);
    uint32_t magic = 0, hash = 0, length = 0, textHash = 0;
    reader.ReadU32(magic);
    reader.ReadU32(hash);
    reader.ReadU32(length);
    reader.ReadU32(textHash);
    // One check covers all four reads, so a file under 16 bytes fails here. The length must equal
    // what is left exactly, which rejects cut and overlong files and keeps the string built below
    // inside the buffer.
    if (!reader.Ok() || magic != kTextMagic || hash != codeHash || length != reader.Remaining())
        return false;
    // Built in a local first, so the caller's string stays empty unless the hash agrees.
    std::string read(reinterpret_cast<const char*>(reader.Data() + reader.Position()), length);
    if (HashBytesCrc(read) != textHash)
        return false;
    *text = std::move(read);
    return true;
}
