// Hot paths of the engine core: short strings through the pool, case-insensitive compares and
// the engine hash against zlib's CRC-32 and a plain table walk over the same 64 KiB.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include <zlib.h>

#include "core/EngineHash.h"
#include "core/EngineString.h"

namespace {

// Times string creation with and without the pool, two case-insensitive compares and three hash
// loops over one buffer. Data64K fills that buffer once from a fixed seed and returns it by
// reference, so the hash loops all read the same bytes. The string creation benchmarks change the
// pooling setting and put the earlier value back, so the order in which benchmarks run doesn't
// alter the others.
const std::vector<uint8_t>& Data64K()
{
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> bytes(64 * 1024);
        std::mt19937 random(1);
        for (auto& b : bytes)
            b = static_cast<uint8_t>(random());
        return bytes;
    }();
    return data;
}

void BM_StringPoolCreateFree(benchmark::State& state)
{
    const bool pooled = state.range(0) != 0;
    const bool was = IsStringPooling();
    SetStringPooling(pooled);
    for (auto _ : state) {
        // Built and destroyed inside the loop, so one iteration covers both the creation and the
        // release.
        EngineString s("Units/Trooper/Unit");
        benchmark::DoNotOptimize(s.Wide());
    }
    SetStringPooling(was);
}
BENCHMARK(BM_StringPoolCreateFree)->Arg(1)->Arg(0)->ArgName("pooled");

void BM_StringPoolManyAlive(benchmark::State& state)
{
    const bool was = IsStringPooling();
    SetStringPooling(true);
    // All 1000 strings are assigned before the first is cleared, so they are alive together. The
    // vector is destroyed after the old pooling setting returns, but by then the loop has emptied
    // its strings.
    std::vector<EngineString> strings(1000);
    for (auto _ : state) {
        for (auto& s : strings)
            s.AssignText("MainExplosions");
        for (auto& s : strings)
            s.Clear();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    SetStringPooling(was);
}
BENCHMARK(BM_StringPoolManyAlive);

void BM_EqualsNoCase(benchmark::State& state)
{
    // The texts differ only in case, so a compare can't stop early at a mismatch.
    const EngineString a("Structures/Factory/Factory_Material_01");
    const EngineString b("STRUCTURES/FACTORY/FACTORY_MATERIAL_01");
    for (auto _ : state)
        benchmark::DoNotOptimize(a.EqualsNoCase(b));
}
BENCHMARK(BM_EqualsNoCase);

void BM_EqualsText(benchmark::State& state)
{
    const EngineString a("Structures/Factory/Factory_Material_01");
    for (auto _ : state)
        benchmark::DoNotOptimize(a.EqualsText("structures/factory/factory_material_01"));
}
BENCHMARK(BM_EqualsText);

void BM_EngineHash64K(benchmark::State& state)
{
    const auto& data = Data64K();
    for (auto _ : state)
        benchmark::DoNotOptimize(HashTextCrc(static_cast<int64_t>(data.size()), data.data()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_EngineHash64K);

void BM_ZlibCrc32_64K(benchmark::State& state)
{
    const auto& data = Data64K();
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, data.data(), static_cast<uInt>(data.size())));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_ZlibCrc32_64K);

void BM_TableWalk64K(benchmark::State& state)
{
    const auto& data = Data64K();
    const uint32_t* table = CrcTable();
    for (auto _ : state) {
        // Seeded with the byte count and without zlib's bit inversions, so the result isn't the
        // value crc32 gives; only the speed is compared. From 0x10000, a first byte b picks
        // table[b] and leaves h as 0x100 ^ table[b].
        uint32_t h = static_cast<uint32_t>(data.size());
        for (uint8_t b : data)
            h = (h >> 8) ^ table[(h ^ b) & 0xFF];
        benchmark::DoNotOptimize(h);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_TableWalk64K);

} // namespace
