// Shader compilation through the on-disk cache, on the null device (glslang needs no GPU).
#include "render/ShaderCache.h"

#include "core/DataFile.h"
#include "core/EngineHash.h"
#include "core/EngineString.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuShaderCompiler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace {

const char* kPixelText = "float4 main(float4 Col:COLOR0):COLOR\n{\n\treturn Col;\n}\n";
const char* kVertexText = "float4x4 Proj:register(c0);\n"
                          "float4 main(float4 Pos:POSITION0):POSITION0{return mul(Pos,Proj);}\n";

class ShaderCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::random_device rd;
        root_ = fs::temp_directory_path() / ("zyfor-shadercache-" + std::to_string(rd()));
        fs::create_directories(root_);
        SetDataRoot(root_.string());
        device_ = CreateNullGpuDevice();
        SetShaderCompileDevice(device_);
        ResetShaderCacheStats();
    }
    void TearDown() override
    {
        SetShaderCompileDevice(nullptr);
        delete device_;
        SetDataRoot("");
        std::error_code ec;
        fs::permissions(root_ / "ShaderCache", fs::perms::owner_all, ec);
        fs::remove_all(root_, ec);
    }
    fs::path PixelFile(const char* text) const
    {
        return fs::path(ShaderCachePath(HashCStringCrc(text), false));
    }
    static void Release(GpuObject* o)
    {
        if (o)
            o->Release();
    }

    fs::path root_;
    GpuDevice* device_ = nullptr;
};

TEST_F(ShaderCacheTest, SecondCompileReadsTheCacheFile)
{
    GpuPixelShader* first = CompilePixelShader(kPixelText);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(fs::exists(PixelFile(kPixelText)));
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
    ASSERT_TRUE(GpuCompileShader(kPixelText, std::strlen(kPixelText), "main", "ps_3_0", &good, nullptr));
    std::vector<uint8_t> goodBytes(good.size() * 4);
    std::memcpy(goodBytes.data(), good.data(), goodBytes.size());
    std::vector<uint8_t> truncated(goodBytes.begin(), goodBytes.begin() + 40);
    std::vector<uint8_t> odd(goodBytes.begin(), goodBytes.end() - 1);
    std::vector<uint8_t> flipped = goodBytes;
    flipped[0] ^= 0xFF; // magic number
    const Case cases[] = {{"empty", {}},
                          {"text", {'n', 'o', 't', ' ', 'c', 'o', 'd', 'e'}},
                          {"truncated", truncated},
                          {"not whole words", odd},
                          {"bad magic", flipped}};
    fs::create_directories(root_ / "ShaderCache");
    for (const Case& c : cases) {
        {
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
    SetDataRoot((root_ / "no" / "such" / "folder").string());
    GpuPixelShader* shader = CompilePixelShader(kPixelText);
    EXPECT_NE(shader, nullptr);
    Release(shader);

    SetDataRoot(root_.string());
    fs::create_directories(root_ / "ShaderCache");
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
    SetShaderCompileDevice(nullptr);
    EXPECT_EQ(CompilePixelShader(kPixelText), nullptr);
}

TEST_F(ShaderCacheTest, VertexTextCompilesUnderItsOwnExtension)
{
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

TEST(ShaderCachePath, KeysPrintAsEightUpperCaseDigits)
{
    SetDataRoot("/data/root");
    EXPECT_EQ(ShaderCachePath(0x00ABCDEFu, true), "/data/root/ShaderCache/00ABCDEF.vsc");
    EXPECT_EQ(ShaderCachePath(0u, false), "/data/root/ShaderCache/00000000.psc");
    EXPECT_EQ(ShaderCachePath(0xFFFFFFFFu, false), "/data/root/ShaderCache/FFFFFFFF.psc");
    SetDataRoot("");
}

} // namespace
