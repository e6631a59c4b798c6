// Shader compilation through the on-disk cache, on the null device (glslang needs no GPU).
#include "render/ShaderCache.h"

#include "core/ByteReader.h"
#include "core/DataFile.h"
#include "core/EngineHash.h"
#include "core/EngineString.h"
#include "platform/gpu/GlGpuDevice.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuShaderCompiler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdlib.h>

namespace fs = std::filesystem;

namespace {

// Compiles small shader texts against a scratch data root and judges by files on disk and by
// counters when cached code is reused, rejected or written again. The fixture points the
// process-wide data root and compile device at its own folder and device, then resets the cache
// counters, so counts in a test start at zero. File names come from the CRC of the shader text,
// which lets a test find, damage or delete the file the next compile will look up. A derived
// fixture repeats the set-up on GL, where a second file holds the translated text. The last two
// tests need no device and check the text file layout and the path format directly.
const char* kPixelText = "float4 main(float4 Col:COLOR0):COLOR\n{\n\treturn Col;\n}\n";
const char* kVertexText = "float4x4 Proj:register(c0);\n"
                          "float4 main(float4 Pos:POSITION0):POSITION0{return mul(Pos,Proj);}\n";

// The device is made through a virtual call so that a derived fixture can change the back end and
// keep the rest of the set-up.
class ShaderCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::random_device rd;
        // The random suffix keeps test processes that run at the same time out of each other's
        // cache folders.
        root_ = fs::temp_directory_path() / ("zyfor-shadercache-" + std::to_string(rd()));
        fs::create_directories(root_);
        SetDataRoot(root_.string());
        device_ = MakeDevice();
        // A null device skips the test body. GoogleTest still runs TearDown after a skip, so the
        // steps there must cope with a null device_.
        if (!device_)
            GTEST_SKIP() << "no device of this kind here";
        SetShaderCompileDevice(device_);
        ResetShaderCacheStats();
    }
    void TearDown() override
    {
        // The compiler's pointer is cleared before the device is deleted, so that it never points
        // at a dead device.
        SetShaderCompileDevice(nullptr);
        if (ownsDevice_)
            delete device_;
        SetDataRoot("");
        std::error_code ec;
        // A cache folder left without write permission would keep remove_all from deleting the
        // files in it. The error code makes a folder that was never created harmless here.
        fs::permissions(root_ / "ShaderCache", fs::perms::owner_all, ec);
        fs::remove_all(root_, ec);
    }
    // Called from SetUp, not from a constructor, so the override of a derived fixture is the one
    // that runs. Null means that this kind of device cannot be had.
    virtual GpuDevice* MakeDevice() { return CreateNullGpuDevice(); }
    // The false picks the pixel shader name; vertex shaders use true and get another extension.
    fs::path PixelFile(const char* text) const
    {
        return fs::path(ShaderCachePath(HashCStringCrc(text), false));
    }
    fs::path PixelTextFile(const char* text) const
    {
        return fs::path(ShaderCacheTextPath(HashCStringCrc(text), false));
    }
    // Truncates first, so that shorter contents leave no tail of the old file. The folder must
    // exist already, as a stream creates none.
    static void WriteBytes(const fs::path& file, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // A missing file reads as an empty vector, because the iterator of a stream that failed to
    // open equals the end iterator at once.
    static std::vector<uint8_t> ReadBytes(const fs::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Takes null, so a compile result can be passed straight in even when the expectation on it
    // has failed.
    static void Release(GpuObject* o)
    {
        if (o)
            o->Release();
    }

    fs::path root_;
    GpuDevice* device_ = nullptr;
    // False when the device outlives the fixture; TearDown then only detaches it.
    bool ownsDevice_ = true;
};

// The same on GL, whose back end makes GLSL of the code: one device kept to the end of the
// process, so the GL driver stays loaded for the leak checker.
class ShaderCacheGlTest : public ShaderCacheTest
{
protected:
    GpuDevice* MakeDevice() override
    {
        // The static initialiser runs once, so later tests get the same device, or the same null
        // if creation failed the first time.
        static GpuDevice* device = [] {
            // Must come before the device is created. The last argument, 0, keeps a driver already
            // chosen in the environment.
            setenv("SDL_VIDEODRIVER", "offscreen", 0);
            return CreateHiddenGlGpuDevice(16, 16);
        }();
        ownsDevice_ = false;
        return device;
    }
};

TEST_F(ShaderCacheTest, SecondCompileReadsTheCacheFile)
{
    GpuPixelShader* first = CompilePixelShader(kPixelText);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(fs::exists(PixelFile(kPixelText)));
    // Taken after the first compile, so the second must leave it unchanged. The cache's own
    // counters are checked as well: one compile, then one hit.
    uint64_t compilerRuns = GpuShaderCompileCount();
    GpuPixelShader* second = CompilePixelShader(kPixelText);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GpuShaderCompileCount(), compilerRuns);
    EXPECT_EQ(GetShaderCacheStats().compiles, 1u);
    EXPECT_EQ(GetShaderCacheStats().cacheHits, 1u);
    EXPECT_EQ(first->GetFunction(), second->GetFunction());
    Release(first);
    Release(second);
}

TEST_F(ShaderCacheTest, OneTabMakesAnotherFile)
{
    // The tab changes nothing in the program's meaning, but the key is the hash of the raw text,
    // so the two texts share no file.
    std::string tabbed = std::string(kPixelText) + "\t";
    Release(CompilePixelShader(kPixelText));
    Release(CompilePixelShader(tabbed.c_str()));
    EXPECT_NE(PixelFile(kPixelText), PixelFile(tabbed.c_str()));
    EXPECT_TRUE(fs::exists(PixelFile(kPixelText)));
    EXPECT_TRUE(fs::exists(PixelFile(tabbed.c_str())));
    EXPECT_EQ(GetShaderCacheStats().compiles, 2u);
}

TEST_F(ShaderCacheTest, DeletedFileIsCompiledAndRewrittenTheSame)
{
    Release(CompilePixelShader(kPixelText));
    std::vector<uint8_t> before;
    ASSERT_TRUE(ReadPixelShaderCache(HashCStringCrc(kPixelText), &before));
    // Only the code file goes; the text file beside it stays. The compiler must give identical
    // bytes for identical text, or the comparison below would fail.
    fs::remove(PixelFile(kPixelText));
    GpuPixelShader* again = CompilePixelShader(kPixelText);
    ASSERT_NE(again, nullptr);
    Release(again);
    std::vector<uint8_t> after;
    ASSERT_TRUE(ReadPixelShaderCache(HashCStringCrc(kPixelText), &after));
    EXPECT_EQ(before, after);
    EXPECT_EQ(GetShaderCacheStats().compiles, 2u);
}

TEST_F(ShaderCacheTest, UnusableCacheFilesAreCompiledAgainAndRewritten)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint32_t> good;
    // Calls the compiler directly, past the cache, to get the reference bytes. This run is not in
    // the cache's compile counter, which is why the total at the end is 5 and not 6.
    ASSERT_TRUE(GpuCompileShader(kPixelText, std::strlen(kPixelText), "main", "ps_3_0", &good, nullptr));
    std::vector<uint8_t> goodBytes(good.size() * 4);
    std::memcpy(goodBytes.data(), good.data(), goodBytes.size());
    // 40 bytes are ten whole 32-bit words, so the size alone does not give this file away; the
    // contents must be found incomplete.
    std::vector<uint8_t> truncated(goodBytes.begin(), goodBytes.begin() + 40);
    // One byte short of a multiple of four, so it cannot be a sequence of 32-bit words.
    std::vector<uint8_t> odd(goodBytes.begin(), goodBytes.end() - 1);
    std::vector<uint8_t> flipped = goodBytes;
    flipped[0] ^= 0xFF; // magic number
    const Case cases[] = {{"empty", {}},
                          {"text", {'n', 'o', 't', ' ', 'c', 'o', 'd', 'e'}},
                          {"truncated", truncated},
                          {"not whole words", odd},
                          {"bad magic", flipped}};
    // Nothing has gone through the cache yet in this test, so the folder is made by hand; the
    // stream below would otherwise fail to open.
    fs::create_directories(root_ / "ShaderCache");
    // Each pass overwrites the good file left by the pass before it, so the cases do not depend on
    // one another.
    for (const Case& c : cases) {
        {
            // The inner block closes the stream, which flushes the bytes to disk before the
            // compile reads them.
            std::ofstream out(PixelFile(kPixelText), std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
        }
        GpuPixelShader* shader = CompilePixelShader(kPixelText);
        EXPECT_NE(shader, nullptr) << c.name;
        Release(shader);
        std::vector<uint8_t> now;
        ASSERT_TRUE(ReadPixelShaderCache(HashCStringCrc(kPixelText), &now)) << c.name;
        EXPECT_EQ(now, goodBytes) << c.name;
    }
    // One compile for each of the five cases: none of the files was taken as usable.
    EXPECT_EQ(GetShaderCacheStats().compiles, 5u);
}

TEST_F(ShaderCacheTest, RefusedByteCodeIsCompiledAgain)
{
    Release(CompilePixelShader(kPixelText));
    // The device refuses the next creation: the cached code is dropped and compiled anew.
    device_->GetNullControl()->FailShaderCreations(1);
    GpuPixelShader* shader = CompilePixelShader(kPixelText);
    EXPECT_NE(shader, nullptr);
    Release(shader);
    EXPECT_EQ(GetShaderCacheStats().cacheRejects, 1u);
    EXPECT_EQ(GetShaderCacheStats().compiles, 2u);
}

TEST_F(ShaderCacheTest, MissingOrReadOnlyFolderStillCompiles)
{
    // The cache is only an aid: a root that does not exist must not keep the caller from getting a
    // shader.
    SetDataRoot((root_ / "no" / "such" / "folder").string());
    GpuPixelShader* shader = CompilePixelShader(kPixelText);
    EXPECT_NE(shader, nullptr);
    Release(shader);

    SetDataRoot(root_.string());
    fs::create_directories(root_ / "ShaderCache");
    // Without the write bit no new file can be made in the folder. A user whom permissions do not
    // bind can write anyway, and the test still holds, as it looks only at the shader.
    fs::permissions(root_ / "ShaderCache", fs::perms::owner_read | fs::perms::owner_exec);
    shader = CompilePixelShader(kPixelText);
    EXPECT_NE(shader, nullptr);
    Release(shader);
    fs::permissions(root_ / "ShaderCache", fs::perms::owner_all);
}

TEST_F(ShaderCacheTest, TextThatDoesNotCompileGivesNullAndNoFile)
{
    const char* broken = "float4 main():COLOR{return undefinedThing;}\n";
    EXPECT_EQ(CompilePixelShader(broken), nullptr);
    EXPECT_FALSE(fs::exists(PixelFile(broken)));
    EXPECT_EQ(GetShaderCacheStats().failures, 1u);
    // Without a device even a valid text gives null.
    SetShaderCompileDevice(nullptr);
    EXPECT_EQ(CompilePixelShader(kPixelText), nullptr);
}

TEST_F(ShaderCacheTest, VertexTextCompilesUnderItsOwnExtension)
{
    // The first compile takes an EngineString and the second a pointer with a length. Both must
    // hash to the same key, or the second would not count as a hit.
    EngineString text(kVertexText);
    GpuVertexShader* vs = CompileVertexShader(text);
    ASSERT_NE(vs, nullptr);
    Release(vs);
    fs::path file(ShaderCachePath(HashCStringCrc(kVertexText), true));
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(file.extension(), ".vsc");
    GpuVertexShader* again = CompileVertexShaderText(kVertexText, std::strlen(kVertexText));
    ASSERT_NE(again, nullptr);
    Release(again);
    EXPECT_EQ(GetShaderCacheStats().cacheHits, 1u);
}

TEST_F(ShaderCacheTest, NullBackEndTranslatesNothingAndKeepsNoText)
{
    uint64_t translations = GpuShaderTranslationCount();
    Release(CompilePixelShader(kPixelText));
    Release(CompilePixelShader(kPixelText));
    EXPECT_EQ(GpuShaderTranslationCount(), translations);
    // The file records the validated code without text.
    EXPECT_EQ(ReadBytes(PixelTextFile(kPixelText)).size(), 16u);
    EXPECT_EQ(GetShaderCacheStats().textWrites, 1u);
}

TEST_F(ShaderCacheTest, CodeChangedBehindItsTextFileIsValidatedAgain)
{
    Release(CompilePixelShader(kPixelText));
    // Code that no longer matches the hash in its text file goes through the validator, which
    // refuses it (a damaged word inside an instruction), and is compiled again.
    std::vector<uint8_t> code = ReadBytes(PixelFile(kPixelText));
    // Keeps the index below inside the vector, and makes sure that the byte changed lies in real
    // code.
    ASSERT_GT(code.size(), 64u);
    code[20] ^= 0x40; // the first instruction's operand
    WriteBytes(PixelFile(kPixelText), code);
    GpuPixelShader* shader = CompilePixelShader(kPixelText);
    ASSERT_NE(shader, nullptr);
    Release(shader);
    EXPECT_EQ(GetShaderCacheStats().cacheRejects, 1u);
    EXPECT_EQ(GetShaderCacheStats().compiles, 2u);
}

TEST_F(ShaderCacheGlTest, CachedShaderIsNeitherCompiledNorTranslated)
{
    GpuPixelShader* first = CompilePixelShader(kPixelText);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(fs::exists(PixelTextFile(kPixelText)));
    EXPECT_EQ(GetShaderCacheStats().textWrites, 1u);
    // Both counters are read after the first compile, so any work done by the second one shows. A
    // hit needs the code file and the text file together.
    uint64_t compiles = GpuShaderCompileCount(), translations = GpuShaderTranslationCount();
    GpuPixelShader* second = CompilePixelShader(kPixelText);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GpuShaderCompileCount(), compiles);
    EXPECT_EQ(GpuShaderTranslationCount(), translations);
    EXPECT_EQ(GetShaderCacheStats().textHits, 1u);
    EXPECT_EQ(GetShaderCacheStats().textWrites, 1u);
    EXPECT_EQ(second->GetBackEndText(), first->GetBackEndText());
    Release(first);
    Release(second);
}

TEST_F(ShaderCacheGlTest, UnusableTextFilesAreTranslatedAgainAndRewritten)
{
    Release(CompilePixelShader(kPixelText));
    const std::vector<uint8_t> good = ReadBytes(PixelTextFile(kPixelText));
    // More than the header, so there is a text to damage in the cases below.
    ASSERT_GT(good.size(), 16u);
    std::vector<uint8_t> otherCode = good, textFlipped = good, longer = good, noText = good;
    noText.resize(16);
    // Length and text hash become zero while the code hash stays right. On GL the missing text
    // alone must be reason enough to translate.
    StoreU32LE(noText.data() + 8, 0);
    StoreU32LE(noText.data() + 12, 0);
    otherCode[4] ^= 1;                 // the hash of the code file
    textFlipped[good.size() - 2] ^= 1; // a byte of the text
    longer.push_back('x');
    std::vector<uint8_t> oldVersion = good; // a text without the current layer's last line
    oldVersion.resize(good.size() - 3);
    // Length and hash are worked out again for the shortened text, so the header agrees with it. A
    // file of 1016 bytes becomes 1013 with length 997, and only the missing end of the text tells
    // it apart.
    StoreU32LE(oldVersion.data() + 8, uint32_t(oldVersion.size() - 16));
    std::string oldText(oldVersion.begin() + 16, oldVersion.end());
    StoreU32LE(oldVersion.data() + 12, HashBytesCrc(oldText));
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {{"empty", {}},
                 {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 16)},
                 {"the null back end's, without text", noText},
                 {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 1)},
                 {"longer than its length", longer},
                 {"another code file's", otherCode},
                 {"damaged text", textFlipped},
                 {"another version's", oldVersion}};
    for (const auto& c : cases) {
        WriteBytes(PixelTextFile(kPixelText), c.bytes);
        uint64_t translations = GpuShaderTranslationCount();
        GpuPixelShader* shader = CompilePixelShader(kPixelText);
        ASSERT_NE(shader, nullptr) << c.name;
        Release(shader);
        EXPECT_EQ(GpuShaderTranslationCount(), translations + 1) << c.name;
        // The rewritten file must equal the first one, which also gives the next case a clean
        // start.
        EXPECT_EQ(ReadBytes(PixelTextFile(kPixelText)), good) << c.name;
    }
    // The code was never compiled again.
    EXPECT_EQ(GetShaderCacheStats().compiles, 1u);
}

TEST_F(ShaderCacheGlTest, DamagedCodeIsCompiledAgainWithItsText)
{
    Release(CompilePixelShader(kPixelText));
    const std::vector<uint8_t> text = ReadBytes(PixelTextFile(kPixelText));
    std::vector<uint8_t> code = ReadBytes(PixelFile(kPixelText));
    // Cut to ten words, the code no longer matches the hash in its text file. Compiling again
    // gives the same code, and so the same text file as before.
    code.resize(40);
    WriteBytes(PixelFile(kPixelText), code);
    GpuPixelShader* shader = CompilePixelShader(kPixelText);
    ASSERT_NE(shader, nullptr);
    Release(shader);
    EXPECT_EQ(GetShaderCacheStats().cacheRejects, 1u);
    EXPECT_EQ(GetShaderCacheStats().compiles, 2u);
    EXPECT_EQ(ReadBytes(PixelTextFile(kPixelText)), text);
}

TEST(ShaderTextFile, ReadsTheHandWrittenLayout)
{
    // "ZSTX", code hash 0x11223344, length 3, the EngineHash of "abc" (0xC8232689), "abc".
    const uint8_t file[] = {'Z', 'S', 'T',  'X',  0x44, 0x33, 0x22, 0x11, 3,  0,
                            0,   0,   0x89, 0x26, 0x23, 0xC8, 'a',  'b',  'c'};
    std::string text;
    EXPECT_TRUE(ParseShaderTextFile(file, sizeof file, 0x11223344u, &text));
    EXPECT_EQ(text, "abc");
    EXPECT_FALSE(ParseShaderTextFile(file, sizeof file, 0x11223345u, &text));
    // The output held "abc" from the call before, so a refused file must clear it and not merely
    // leave it alone.
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(ParseShaderTextFile(file, sizeof file - 1, 0x11223344u, &text));
    EXPECT_FALSE(ParseShaderTextFile(nullptr, 0, 0, &text));
    EXPECT_EQ(MakeShaderTextFile(0x11223344u, "abc"), std::vector<uint8_t>(file, file + sizeof file));
    // The last 12 characters are eight digits, the dot and a three-letter extension; the folder
    // part is left out because no root is set here.
    EXPECT_EQ(
        ShaderCacheTextPath(0x00ABCDEFu, true).substr(ShaderCacheTextPath(0x00ABCDEFu, true).size() - 12),
        "00ABCDEF.vst");
}

TEST(ShaderCachePath, KeysPrintAsEightUpperCaseDigits)
{
    // Only the path string is built, so the folder need not exist. There is no fixture here, hence
    // the reset at the end of the test.
    SetDataRoot("/data/root");
    // Leading zeros are kept, so names have a fixed length; a key of 0 is an ordinary key and
    // prints as eight zeros.
    EXPECT_EQ(ShaderCachePath(0x00ABCDEFu, true), "/data/root/ShaderCache/00ABCDEF.vsc");
    EXPECT_EQ(ShaderCachePath(0u, false), "/data/root/ShaderCache/00000000.psc");
    EXPECT_EQ(ShaderCachePath(0xFFFFFFFFu, false), "/data/root/ShaderCache/FFFFFFFF.psc");
    SetDataRoot("");
}

} // namespace
