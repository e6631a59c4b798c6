// The demo archive: the packer's output is the same for the same entries in any order and is
// read by the engine's zip reader; the build's DataPC.zip mounts as the main archive and its
// fonts load.
#include "UiTestSupport.h"
#include "core/ArchiveList.h"
#include "core/DataFile.h"
#include "core/DataTestSupport.h"
#include "core/Engine.h"
#include "core/EngineTestSupport.h"
#include "core/ZipArchive.h"
#include "platform/gpu/GpuDevice.h"
#include "render/TextureTable.h"
#include "ui/Font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#ifdef ZYFOR_ZIP_PACK
#include "ZipPack.h"

namespace {

std::vector<PackEntry> SomeEntries()
{
    std::vector<PackEntry> entries;
    entries.push_back({"Common/TinyFont.QGL", std::vector<uint8_t>(5000, 7)}); // deflates
    entries.push_back({"Common/Empty.txt", {}});
    std::mt19937 random(5);
    std::vector<uint8_t> noise(777);
    for (uint8_t& b : noise)
        b = uint8_t(random());
    entries.push_back({"Maps/Noise.bin", noise}); // does not shrink: stored
    entries.push_back({"a.txt", {'h', 'i'}});
    return entries;
}

TEST(DemoArchive, PacksAreIdenticalInAnyOrderAndReadBack)
{
    std::vector<PackEntry> entries = SomeEntries();
    std::vector<uint8_t> first, second;
    std::string error;
    ASSERT_TRUE(PackZip(entries, first, error)) << error;
    std::reverse(entries.begin(), entries.end());
    ASSERT_TRUE(PackZip(entries, second, error)) << error;
    EXPECT_EQ(first, second);

    MemoryZipArchive zip;
    ASSERT_TRUE(zip.OpenBytes(first));
    EXPECT_EQ(zip.EntryCount(), 4);
    for (const PackEntry& entry : SomeEntries()) {
        std::vector<uint8_t> out;
        ASSERT_TRUE(zip.ExtractByName(entry.name, out)) << entry.name;
        EXPECT_EQ(out, entry.bytes) << entry.name;
    }
    // Entry lookup ignores case and slash direction, as for any archive.
    std::vector<uint8_t> out;
    EXPECT_TRUE(zip.ExtractByName("common\\tinyfont.qgl", out));
}

TEST(DemoArchive, ATinyPackIsTheArchiveWrittenOutByHand)
{
    std::vector<uint8_t> zip;
    std::string error;
    ASSERT_TRUE(PackZip({{"a.txt", {'h', 'i'}}}, zip, error)) << error;
    // "hi" does not shrink, so it is stored; CRC-32 0xD8932AAC; dated 1980-01-01 00:00.
    const std::vector<uint8_t> expected = {
        // local header: version 2.0, no flags, stored, time 0, date 0x0021, CRC, sizes 2 and 2
        0x50, 0x4B, 0x03, 0x04, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0x00, 0xAC, 0x2A, 0x93,
        0xD8, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 'a', '.', 't', 'x', 't',
        'h', 'i',
        // directory record at 37: made by and needs 2.0, the same fields, no attributes, offset 0
        0x50, 0x4B, 0x01, 0x02, 0x14, 0x00, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0x00, 0xAC,
        0x2A, 0x93, 0xD8, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 'a', '.', 't', 'x', 't',
        // end record: one entry, a 51-byte directory at 37, no comment
        0x50, 0x4B, 0x05, 0x06, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x33, 0x00, 0x00, 0x00, 0x25,
        0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(zip, expected);
}

#ifdef ZYFOR_PACK_TOOL
// The packer's program, in a process of its own, writes the archive packed here.
TEST(DemoArchive, ThePackersProgramWritesTheSameArchive)
{
    datatest::ScratchFolder folder;
    std::vector<std::string> arguments = {folder.Root() + "out.zip", folder.Root() + "staging"};
    for (const PackEntry& entry : SomeEntries()) {
        folder.Write("staging/" + entry.name, entry.bytes);
        arguments.push_back(entry.name);
    }
    std::vector<uint8_t> expected;
    std::string error;
    ASSERT_TRUE(PackZip(SomeEntries(), expected, error)) << error;
    ASSERT_TRUE(datatest::RunProgram(ZYFOR_PACK_TOOL, arguments));
    EXPECT_EQ(datatest::ReadFile(folder.Path("out.zip")), expected);
}
#endif

TEST(DemoArchive, RefusesDuplicateAndUnusableNames)
{
    std::vector<uint8_t> zip;
    std::string error;
    EXPECT_FALSE(PackZip({{"a", {}}, {"a", {}}}, zip, error));
    EXPECT_FALSE(PackZip({{"", {}}}, zip, error));
    EXPECT_FALSE(PackZip({{"/abs", {}}}, zip, error));
    EXPECT_FALSE(PackZip({{"back\\slash", {}}}, zip, error));
    EXPECT_TRUE(PackZip({}, zip, error));
    MemoryZipArchive empty;
    EXPECT_TRUE(empty.OpenBytes(zip));
    EXPECT_EQ(empty.EntryCount(), 0);
}

#ifdef ZYFOR_PROGRAM_DIR
TEST(DemoArchive, TheBuiltArchiveMountsAndItsFontsLoad)
{
    uitest::TextureEngine engine(ZYFOR_PROGRAM_DIR);
    ASSERT_TRUE(engine.Ok());
    ArchiveList archives;
    SetActiveArchiveList(&archives);
    archives.MountArchives(nullptr);
    ASSERT_GE(archives.MountedCount(), 1);
    EXPECT_EQ(archives.NameAt(0), "MainWad");
    auto font = std::make_unique<uitest::RecordingFont>();
    EXPECT_EQ(LoadFont("Common/TinyFont", *font), 1);
    EXPECT_EQ(DefaultFont(), font.get());
    EXPECT_EQ(font->lastChar, 255);
}
#endif

} // namespace

#endif
