// Image decoding, mip chains and texture loading. The PNG decoder is measured beside libpng on
// the same file; libpng is only the yardstick here.
#include "core/ArchiveList.h"
#include "core/ByteReader.h"
#include "core/DataFile.h"
#include "core/ZipArchive.h"
#include "platform/ImageCodecs.h"
#include "platform/gpu/GpuDevice.h"
#include "render/MipChain.h"
#include "render/PngFile.h"
#include "render/TextureTable.h"
#include "render/TgaFile.h"

#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kSide = 1024;

// A picture with smooth gradients and some noise, so that it compresses like a real texture.
const std::vector<uint32_t>& TestPixels()
{
    static const std::vector<uint32_t> pixels = [] {
        std::vector<uint32_t> p(size_t(kSide) * kSide);
        // The fixed seed gives the same picture in every run. The unsigned arithmetic below wraps
        // modulo 2^32 by definition.
        uint32_t seed = 12345;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                seed = seed * 1664525u + 1013904223u;
                // Takes bits 24 to 27, a value of 0 to 15, because the low bits of such a
                // generator repeat after short cycles.
                uint32_t noise = (seed >> 24) & 15;
                // The mask wraps red and green: at x = 1023 the gradient is 255, and noise of 15
                // makes 270, stored as 14. Blue needs no wrap, as (1023 + 1023) / 8 is 255. Alpha
                // stays within 128 to 255.
                uint32_t r = (uint32_t(x) / 4 + noise) & 255, g = (uint32_t(y) / 4 + noise) & 255;
                uint32_t b = (uint32_t(x + y) / 8) & 255, a = 128 + ((uint32_t(x ^ y) >> 3) & 127);
                p[size_t(y) * kSide + size_t(x)] = a << 24 | r << 16 | g << 8 | b;
            }
        return p;
    }();
    return pixels;
}

const std::vector<uint8_t>& TestPng()
{
    // Built on first use and shared by both PNG decoders and the archive test, so all of them work
    // on the same file.
    static const std::vector<uint8_t> file = [] {
        std::vector<uint8_t> out;
        EncodePng(TestPixels().data(), kSide, kSide, true, out);
        return out;
    }();
    return file;
}

void BM_DecodePng1024Rgba(benchmark::State& state)
{
    const std::vector<uint8_t>& file = TestPng();
    std::vector<uint32_t> pixels;
    for (auto _ : state) {
        int w, h, alphaClass;
        PngError e = DecodePng(file.data(), file.size(), w, h, alphaClass, pixels);
        benchmark::DoNotOptimize(e);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 4);
}
BENCHMARK(BM_DecodePng1024Rgba)->Unit(benchmark::kMillisecond);

void BM_LibpngDecode1024Rgba(benchmark::State& state)
{
    const std::vector<uint8_t>& file = TestPng();
    std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
    for (auto _ : state) {
        png_image image;
        // The simplified libpng API wants a zeroed struct with the version set before the read
        // begins.
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, file.data(), file.size());
        // Set between the two read calls: the first fills in the file's own format, the second
        // converts to the one asked for. On a little-endian machine BGRA bytes match the
        // 0xAARRGGBB words of TestPixels().
        image.format = PNG_FORMAT_BGRA;
        png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
        png_image_free(&image);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 4);
}
BENCHMARK(BM_LibpngDecode1024Rgba)->Unit(benchmark::kMillisecond);

void BM_DecodeTga1024Rgba(benchmark::State& state)
{
    std::vector<uint8_t> file = EncodeTga(TestPixels().data(), kSide, kSide, true);
    std::vector<uint32_t> pixels;
    for (auto _ : state) {
        int w, h, alphaClass;
        bool ok = DecodeTga(file.data(), file.size(), w, h, alphaClass, pixels);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 4);
}
BENCHMARK(BM_DecodeTga1024Rgba)->Unit(benchmark::kMillisecond);

void BM_BuildMipChain1024(benchmark::State& state)
{
    int kind = int(state.range(0));
    for (auto _ : state) {
        auto levels = BuildMipLevels(TestPixels().data(), kSide, kSide, kind);
        benchmark::DoNotOptimize(levels.data());
    }
}
BENCHMARK(BM_BuildMipChain1024)->Arg(kMipBox)->Arg(kMipAlphaWeighted)->Unit(benchmark::kMillisecond);

// A stored (uncompressed) zip of one entry; the PNG inside is compressed already.
std::vector<uint8_t> StoredZip(const std::string& name, const std::vector<uint8_t>& data)
{
    ByteWriter w;
    // Stored data is its own compressed form, so one checksum and one size, written twice, serve
    // both headers.
    uint32_t crc = uint32_t(crc32(0, data.data(), uInt(data.size())));
    w.U32(0x04034b50);
    w.U16(20), w.U16(0), w.U16(0), w.U16(0), w.U16(0);
    w.U32(crc), w.U32(uint32_t(data.size())), w.U32(uint32_t(data.size()));
    w.U16(uint16_t(name.size())), w.U16(0);
    w.Text(name);
    w.Bytes(data.data(), data.size());
    // The directory starts after 30 header bytes, the name and the data. With the 19-character
    // name used below that is 49 plus the size of the PNG.
    uint32_t directoryAt = uint32_t(w.Size());
    w.U32(0x02014b50);
    w.U16(20), w.U16(20), w.U16(0), w.U16(0), w.U16(0), w.U16(0);
    w.U32(crc), w.U32(uint32_t(data.size())), w.U32(uint32_t(data.size()));
    w.U16(uint16_t(name.size())), w.U16(0), w.U16(0), w.U16(0), w.U16(0);
    // The second value is the offset of the local header, 0 because the one entry starts the file.
    w.U32(0), w.U32(0);
    w.Text(name);
    // Measured before the end record is written, which would otherwise be counted in.
    uint32_t directorySize = uint32_t(w.Size()) - directoryAt;
    w.U32(0x06054b50);
    w.U16(0), w.U16(0), w.U16(1), w.U16(1);
    w.U32(directorySize), w.U32(directoryAt), w.U16(0);
    return std::move(w.Bytes());
}

void BM_LoadTextureFromArchive(benchmark::State& state)
{
    ArchiveList archives;
    auto zip = std::make_unique<MemoryZipArchive>();
    if (!zip->OpenBytes(StoredZip("Units/Tank/Skin.png", TestPng())) ||
        !archives.Mount(std::move(zip), "MainWad")) {
        state.SkipWithError("archive not mounted");
        return;
    }
    // The active list and the texture device point at locals of this function, so both are cleared
    // at the end. ShutdownTextures() comes first there, while the device is still set.
    SetActiveArchiveList(&archives);
    std::unique_ptr<GpuDevice> device(CreateNullGpuDevice());
    SetTextureDevice(device.get());
    InitTextures();
    for (auto _ : state) {
        int id = LoadTexture("Units/Tank/Skin", 1);
        if (id == 0) {
            state.SkipWithError("texture not loaded");
            // Leaves the loop and not the function, so that the teardown below still runs.
            break;
        }
        // Part of the timed work. Without it the next pass could find the texture still loaded and
        // skip the decoding.
        DeleteTexture(id);
    }
    ShutdownTextures();
    SetTextureDevice(nullptr);
    SetActiveArchiveList(nullptr);
}
BENCHMARK(BM_LoadTextureFromArchive)->Unit(benchmark::kMillisecond);

} // namespace
