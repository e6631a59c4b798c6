// Data access: mounting a large archive, name lookup, reading a deflated entry (against plain
// zlib on the same bytes) and parsing a section text file.
#include "core/ArchiveList.h"
#include "core/DataFile.h"
#include "core/ScriptReader.h"
#include "core/ZipArchive.h"
#include "tests/core/DataTestSupport.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>

namespace {

// Times archive mounting, directory indexing, name lookup, reading a deflated entry and parsing a
// section text, all on generated data. The archives come from function-local statics, so each is
// built once and shared by the benchmarks that need it. Only the mount benchmark goes through a
// folder on disk, pointing the data root there and restoring it afterwards; the other archive
// benchmarks open the bytes from memory.
constexpr int ManyEntries = 5000;
constexpr size_t MiB = 1 << 20;

std::string EntryName(int i)
{
    // Spreads the entries over 24 folders: 25 gives "Units/Type1/Part25.MDL". The archive builder
    // and the lookup benchmark both call this, so their names agree.
    return "Units/Type" + std::to_string(i % 24) + "/Part" + std::to_string(i) + ".MDL";
}

// Text-like data that deflates about as well as the game's meshes and tables.
std::vector<uint8_t> MixedData(size_t n)
{
    std::mt19937 random(11);
    std::vector<uint8_t> data(n);
    // About a quarter of the bytes are random and the rest follow a 23-character line, whose
    // length the modulus must match. Index 22 is the newline, so the string's terminator is never
    // copied.
    for (size_t i = 0; i < n; ++i)
        data[i] = (random() % 4 == 0) ? uint8_t(random()) : uint8_t("vertex 0.25, 1.5, -3.0\n"[i % 23]);
    return data;
}

const std::vector<uint8_t>& ManyEntryArchive()
{
    static const std::vector<uint8_t> bytes = [] {
        datatest::ZipWriter writer;
        for (int i = 0; i < ManyEntries; ++i)
            writer.Add(EntryName(i), "small entry " + std::to_string(i), i % 2 == 0);
        return writer.Finish();
    }();
    return bytes;
}

const std::vector<uint8_t>& BigEntryData()
{
    static const std::vector<uint8_t> data = MixedData(MiB);
    return data;
}

const std::vector<uint8_t>& BigEntryArchive()
{
    static const std::vector<uint8_t> bytes = [] {
        datatest::ZipWriter writer;
        datatest::ZipEntry entry;
        entry.name = "Textures/Big.dds";
        entry.data = BigEntryData();
        entry.deflate = true;
        writer.Add(entry);
        return writer.Finish();
    }();
    return bytes;
}

void BM_MountArchiveOf5000Entries(benchmark::State& state)
{
    datatest::ScratchFolder folder;
    folder.Write("DataPC.zip", ManyEntryArchive());
    // A copy, so the old path is still intact after SetDataRoot replaces it.
    const std::string saved = GetDataRoot();
    SetDataRoot(folder.Root());
    for (auto _ : state) {
        // A new list each time, so every iteration mounts from nothing; building and destroying
        // the list is part of the time.
        ArchiveList list;
        list.MountArchives(nullptr);
        benchmark::DoNotOptimize(list.MountedCount());
    }
    SetDataRoot(saved);
    state.counters["entries"] = ManyEntries;
}
BENCHMARK(BM_MountArchiveOf5000Entries)->Unit(benchmark::kMicrosecond);

void BM_IndexDirectoryOf5000Entries(benchmark::State& state)
{
    for (auto _ : state) {
        // Opens the same bytes the mount benchmark writes to disk, but without the folder or the
        // ArchiveList.
        MemoryZipArchive archive;
        benchmark::DoNotOptimize(archive.OpenBytes(ManyEntryArchive()));
    }
}
BENCHMARK(BM_IndexDirectoryOf5000Entries)->Unit(benchmark::kMicrosecond);

void BM_LookUpANameAmong5000(benchmark::State& state)
{
    MemoryZipArchive archive;
    archive.OpenBytes(ManyEntryArchive());
    std::vector<std::string> names;
    // Steps of 73 spread the 64 names over the archive: 0, 73, 146 up to 4599, all different. The
    // & 63 below wraps only because the count is a power of two.
    for (int i = 0; i < 64; ++i)
        names.push_back(EntryName(i * 73 % ManyEntries));
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(archive.FindEntry(names[i++ & 63]));
}
BENCHMARK(BM_LookUpANameAmong5000);

void BM_Read1MiBDeflatedEntry(benchmark::State& state)
{
    MemoryZipArchive archive;
    archive.OpenBytes(BigEntryArchive());
    std::vector<uint8_t> out;
    for (auto _ : state) {
        // The name differs from the stored "Textures/Big.dds" in case and slash, so the read
        // includes the work of matching them. The output vector lives outside the loop and can
        // keep its storage between reads.
        archive.ExtractByName("textures\\big.DDS", out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(MiB));
}
BENCHMARK(BM_Read1MiBDeflatedEntry)->Unit(benchmark::kMicrosecond);

// The same inflate with zlib alone, for comparison with the entry read above.
void BM_Zlib1MiBInflateAlone(benchmark::State& state)
{
    const std::vector<uint8_t> packed = datatest::RawDeflate(BigEntryData());
    std::vector<uint8_t> out(MiB);
    for (auto _ : state) {
        z_stream s{};
        // Negative window bits tell zlib to expect raw deflate data with no header or checksum
        // trailer, which is the form RawDeflate packs. The zeroed stream selects zlib's default
        // allocators.
        inflateInit2(&s, -15);
        s.next_in = const_cast<Bytef*>(packed.data());
        s.avail_in = uInt(packed.size());
        s.next_out = out.data();
        s.avail_out = uInt(out.size());
        // The output buffer holds exactly the unpacked size, so one Z_FINISH call can do the whole
        // entry.
        inflate(&s, Z_FINISH);
        inflateEnd(&s);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(MiB));
}
BENCHMARK(BM_Zlib1MiBInflateAlone)->Unit(benchmark::kMicrosecond);

void BM_Parse2000LineSectionFile(benchmark::State& state)
{
    std::string text = "// mission file\n";
    // A header precedes every 100th key, giving SECTION0 to SECTION19. Key 250, for instance,
    // lands in SECTION2 as "KEY_250, 750" with a trailing note.
    for (int i = 0; i < 2000; ++i) {
        if (i % 100 == 0)
            text += "[SECTION" + std::to_string(i / 100) + "]\n";
        text += "KEY_" + std::to_string(i) + ", " + std::to_string(i * 3) + "\t// note\n";
    }
    const std::vector<uint8_t> bytes = datatest::Bytes(text);
    for (auto _ : state) {
        ScriptReader reader;
        reader.OpenBytes(bytes, "Mission");
        EngineString key, value;
        int pairs = 0;
        for (int s = 0; s < 20; ++s) {
            reader.FindBlock("SECTION" + std::to_string(s), false);
            // The count is tested first, so after a section's 100 keys the reader isn't asked for
            // another pair that could run into the next header.
            for (int k = 0; k < 100 && reader.ReadKeyValue(key, value); ++k)
                ++pairs;
        }
        benchmark::DoNotOptimize(pairs);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_Parse2000LineSectionFile)->Unit(benchmark::kMicrosecond);

} // namespace
