// The tools behind the units' demo data: the sound tool's bytes for a small recipe against a
// file written out by hand, from the library and from the tool run as its own process; its
// refusals; both the unit set and the sounds giving the same bytes on every run, the very
// bytes the build packed into DataPC.zip; and a rebuild packing that archive byte for byte.
#include "audio/SoundFile.h"
#include "core/DataStream.h"
#include "scene/Mesh.h"
#include "tools/zyfor-assets/UnitModels.h"
#include "tools/zyfor-sounds/SoundRecipes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifdef ZYFOR_PROGRAM_DIR
#include "ZipPack.h"
#include "core/ZipArchive.h"
#endif

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

const char* const kTinyRecipe = "# a square wave at a quarter of the rate\n"
                                "rate 8000\n"
                                "sound Tiny 0.001\n"
                                "  tone 0 0.001 0.5 freq 2000 wave square release 0\n";

// Eight samples of +-0.5: 0.5 x 32767 rounds to 16384.
const std::vector<uint8_t> kTinyWav = {
    'R',  'I',  'F',  'F',  52,   0,    0,    0,    'W',  'A',  'V',  'E',  'f',  'm',  't',
    ' ',  16,   0,    0,    0,    1,    0,    1,    0,    0x40, 0x1F, 0,    0,    0x80, 0x3E,
    0,    0,    2,    0,    16,   0,    'd',  'a',  't',  'a',  16,   0,    0,    0,    0x00,
    0x40, 0x00, 0x40, 0x00, 0xC0, 0x00, 0xC0, 0x00, 0x40, 0x00, 0x40, 0x00, 0xC0, 0x00, 0xC0};

TEST(SoundTool, SmallRecipeGivesTheHandWrittenFile)
{
    std::vector<RenderedSound> sounds;
    std::string error;
    ASSERT_TRUE(RenderRecipes(kTinyRecipe, sounds, error)) << error;
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].path, "Tiny.wav");
    EXPECT_EQ(sounds[0].bytes, kTinyWav);
    // The engine's decoder reads the same samples back.
    SoundFile file;
    ASSERT_EQ(file.OpenWav(sounds[0].bytes), 1);
    EXPECT_EQ(file.SampleRate(), 8000);
    EXPECT_EQ(file.Channels(), 1);
    int16_t pcm[8] = {};
    ASSERT_EQ(file.Read(pcm, sizeof pcm), sizeof pcm);
    const int16_t expected[8] = {16384, 16384, -16384, -16384, 16384, 16384, -16384, -16384};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(pcm[i], expected[i]) << i;
}

#ifdef ZYFOR_SOUNDS_TOOL
TEST(SoundTool, TheProgramWritesTheHandWrittenFile)
{
    const fs::path folder =
        fs::temp_directory_path() / ("zyfor-sounds-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder);
    std::ofstream(folder / "tiny.txt", std::ios::binary) << kTinyRecipe;
    const std::string command = std::string("\"") + ZYFOR_SOUNDS_TOOL + "\" --out \"" +
                                (folder / "out").string() + "\" \"" + (folder / "tiny.txt").string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string bytes = ReadText(folder / "out" / "Tiny.wav");
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), kTinyWav);
    // A bad recipe fails the program.
    std::ofstream(folder / "bad.txt", std::ios::binary) << "sound X 0.1\n  hum 0 1 1\n";
    const std::string bad = std::string("\"") + ZYFOR_SOUNDS_TOOL + "\" --out \"" +
                            (folder / "out").string() + "\" \"" + (folder / "bad.txt").string() +
                            "\" 2>/dev/null";
    EXPECT_NE(std::system(bad.c_str()), 0);
    std::error_code ec;
    fs::remove_all(folder, ec);
}
#endif

TEST(SoundTool, RefusesBadRecipesWithTheirLine)
{
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"tone 0 1 1\n", "line 1: a layer before any sound"},
        {"sound A 0.1\n\n  buzz 0 1 1\n", "line 3: unknown item buzz"},
        {"sound A 0.1\n  tone 0 1 1 wave bell\n", "line 2: bad layer option \"wave\""},
        {"sound A 0.1\n  noise 0 1 1 lowpass 0\n", "line 2: bad layer option \"lowpass\""},
        {"sound A 0\n", "line 1: a sound needs a name and a length up to 30 s"},
        {"rate 10\n", "line 1: a rate between 1000 and 96000 Hz"},
        {"line Yes 2 0.1 1 1 a\n", "line 1: a line before any voice"},
        {"voice P 100 1\nline Yes 2 0.1 1 1 y\n", "line 2: a vowel is one of a e i o u"},
        {"voice P 100 1\nline Yes 0 0.1 1 1 a\n", "line 2: a line needs a name and a count of 1 to 99"},
    };
    for (const auto& c : cases) {
        std::vector<RenderedSound> sounds;
        std::string error;
        EXPECT_FALSE(RenderRecipes(c.text, sounds, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// A speech line gives one sample per voice and number, each its own (the pitch and length vary).
TEST(SoundTool, SpeechLinesMakeEverySampleOfEveryPack)
{
    std::vector<RenderedSound> sounds;
    std::string error;
    ASSERT_TRUE(RenderRecipes("voice Low 90 1\nvoice High 160 1.2\nspeech Sound/Test\n"
                              "line Yes 3 0.1 1 1.2 e; 0.1 1 0.8 o\n",
                              sounds, error))
        << error;
    ASSERT_EQ(sounds.size(), 6u);
    EXPECT_EQ(sounds[0].path, "Sound/Test/Low/Yes1.wav");
    EXPECT_EQ(sounds[5].path, "Sound/Test/High/Yes3.wav");
    for (size_t i = 1; i < sounds.size(); ++i)
        EXPECT_NE(sounds[i].bytes, sounds[i - 1].bytes) << i;
}

// A music line: an Ogg Vorbis file on the fixed serial that the engine's decoder reads back at
// the rate and length the recipe gives; the same again on a second run.
TEST(SoundTool, MusicIsOggOnTheFixedSerial)
{
    const char* const recipe = "rate 22050\nmusic Tune 0.5\n  tone 0 0.5 0.5 freq 440 wave sine\n";
    std::vector<RenderedSound> a, b;
    std::string error;
    ASSERT_TRUE(RenderRecipes(recipe, a, error)) << error;
    ASSERT_TRUE(RenderRecipes(recipe, b, error)) << error;
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].path, "Tune.ogg");
    EXPECT_EQ(a[0].bytes, b[0].bytes);
    const std::vector<uint8_t>& ogg = a[0].bytes;
    ASSERT_GT(ogg.size(), 28u);
    EXPECT_EQ(std::string(ogg.begin(), ogg.begin() + 4), "OggS");
    const uint32_t serial =
        uint32_t(ogg[14]) | uint32_t(ogg[15]) << 8 | uint32_t(ogg[16]) << 16 | uint32_t(ogg[17]) << 24;
    EXPECT_EQ(serial, kOggStreamSerial);

    SoundFile file;
    auto stream = std::make_unique<FileStream>();
    stream->OpenImage(std::vector<uint8_t>(ogg));
    ASSERT_EQ(file.OpenOgg(std::move(stream)), 1);
    EXPECT_EQ(file.Kind(), SoundFileOgg);
    EXPECT_EQ(file.SampleRate(), 22050);
    EXPECT_EQ(file.Channels(), 1);
    EXPECT_EQ(file.TotalBytes(), uint64_t(11025 * 2));
    std::vector<int16_t> pcm(11025);
    size_t got = 0, n = 0;
    while ((n = file.Read(reinterpret_cast<uint8_t*>(pcm.data()) + got, pcm.size() * 2 - got)) > 0)
        got += n;
    EXPECT_EQ(got, pcm.size() * 2);
    int peak = 0;
    for (int16_t v : pcm)
        peak = std::max(peak, std::abs(int(v)));
    EXPECT_GT(peak, 8000); // the tone survives the encoder, near its half scale
    EXPECT_LT(peak, 24000);
}

std::vector<RenderedSound> DemoSounds()
{
    std::vector<RenderedSound> all;
    std::vector<fs::path> recipes;
    for (const auto& entry : fs::directory_iterator(fs::path(ZYFOR_SOURCE_DIR) / "data" / "sounds"))
        if (entry.path().extension() == ".txt")
            recipes.push_back(entry.path());
    std::sort(recipes.begin(), recipes.end());
    for (const fs::path& p : recipes) {
        std::string error;
        EXPECT_TRUE(RenderRecipes(ReadText(p), all, error)) << p << ": " << error;
    }
    return all;
}

std::vector<UnitAssetFile> DemoUnits()
{
    InitMeshTable(256);
    std::vector<UnitAssetFile> files;
    std::string error;
    EXPECT_TRUE(BuildUnitAssets(ReadText(fs::path(ZYFOR_SOURCE_DIR) / "data/units/InfantryActions.TXT"),
                                files, error))
        << error;
    ShutdownMeshTable();
    FreeMeshBuildBuffers();
    return files;
}

TEST(UnitDataTools, TwoRunsGiveTheSameFiles)
{
    const std::vector<UnitAssetFile> a = DemoUnits(), b = DemoUnits();
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].path, b[i].path);
        EXPECT_FALSE(a[i].bytes.empty()) << a[i].path;
        EXPECT_EQ(a[i].bytes, b[i].bytes) << a[i].path;
    }
    const std::vector<RenderedSound> x = DemoSounds(), y = DemoSounds();
    ASSERT_EQ(x.size(), y.size());
    // Level 37, speech 80, screens 8, pack previews 4, music 4.
    EXPECT_EQ(x.size(), 37u + 80u + 8u + 4u + 4u);
    for (size_t i = 0; i < x.size(); ++i) {
        EXPECT_EQ(x[i].path, y[i].path);
        EXPECT_EQ(x[i].bytes, y[i].bytes) << x[i].path;
    }
}

#ifdef ZYFOR_PROGRAM_DIR
// Everything the tools make is in the archive, byte for byte: no file is left out of the build's
// entry lists, and the archive holds what the inputs give today.
TEST(UnitDataTools, TheArchiveHoldsWhatTheToolsMake)
{
    const std::string zipBytes = ReadText(fs::path(ZYFOR_PROGRAM_DIR) / "DataPC.zip");
    MemoryZipArchive zip;
    ASSERT_TRUE(zip.OpenBytes(std::vector<uint8_t>(zipBytes.begin(), zipBytes.end())));
    auto expectEntry = [&](const std::string& path, const std::vector<uint8_t>& bytes) {
        std::vector<uint8_t> out;
        ASSERT_TRUE(zip.ExtractByName(path, out)) << path;
        EXPECT_EQ(out, bytes) << path;
    };
    for (const UnitAssetFile& f : DemoUnits())
        expectEntry(f.path, f.bytes);
    for (const RenderedSound& s : DemoSounds())
        expectEntry(s.path, s.bytes);
    for (const char* table : {"BasicParams.TXT", "Damage.TXT"}) {
        const std::string text = ReadText(fs::path(ZYFOR_SOURCE_DIR) / "data/units" / table);
        expectEntry(std::string("Units/") + table, std::vector<uint8_t>(text.begin(), text.end()));
    }
    // The game's texts, then the skirmish maps' own (a skirmish reads no campaign text set).
    const std::string locale = ReadText(fs::path(ZYFOR_SOURCE_DIR) / "data/locale/eng.txt");
    std::vector<uint8_t> skirmish;
    ASSERT_TRUE(zip.ExtractByName("Campaigns/Skirmish/Locale/eng.TXT", skirmish));
    std::vector<uint8_t> texts(locale.begin(), locale.end());
    for (uint8_t b : skirmish)
        if (b != '\r') // joined with LF line ends
            texts.push_back(b);
    expectEntry("Locale/eng.TXT", texts);
}

// Every sample the sound manager's banks name, as the archive holds it (the engine looks for
// ".wav", then ".ogg"), opens and decodes through the engine's sound reader.
TEST(UnitDataTools, EveryBankSampleIsInTheArchiveAndDecodes)
{
    const std::string zipBytes = ReadText(fs::path(ZYFOR_PROGRAM_DIR) / "DataPC.zip");
    MemoryZipArchive zip;
    ASSERT_TRUE(zip.OpenBytes(std::vector<uint8_t>(zipBytes.begin(), zipBytes.end())));
    std::vector<std::string> wav = {
        // GUI
        "buttonclick", "ZoomOpen", "yourturn", "Textpopup", "Bleep", "fail", "swish", "ach",
        // LEVEL
        "AAFire4", "RifleSniper", "RifleStandard", "RPGFire2", "GrenadeToss", "MLRSFire", "AAFire3",
        "ChaingunFire2", "ChaingunFire1", "GunRicochet", "HeadShot", "RPGFire1", "ChaingunTail1",
        "ChaingunTail2", "AAFire1", "FlakExplode", "shellexplosion1", "shellexplosion2", "shellexplosion3",
        "shellexplosion4", "UnderwaterExplosion", "helidie", "Footfall_Ground", "TrackedMove", "TrackedStop",
        "WheeledMove", "WheeledStop", "SeaborneMove", "SeaborneStop", "ChopperMove", "HelpIcon", "UnitReady",
        "KaChing", "ReStocked", "JumpWater", "suck", "Captured",
        // VP
        "DLC/Pack1/Select4", "DLC/Pack2/Select6", "DLC/Pack3/Congrats2", "DLC/Pack4/Select2",
        "DLC/Pack5/Congrats1"};
    for (const std::string& name : wav) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(zip.ExtractByName("Sound/" + name + ".wav", bytes)) << name;
        SoundFile file;
        ASSERT_EQ(file.OpenWav(std::move(bytes)), 1) << name;
        EXPECT_GT(file.TotalBytes(), 0u) << name;
    }
    for (const char* name : {"Theme", "MenuMusic", "WinMusic", "LoseMusic"}) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(zip.ExtractByName(std::string("Music/") + name + ".ogg", bytes)) << name;
        SoundFile file;
        auto stream = std::make_unique<FileStream>();
        stream->OpenImage(std::move(bytes));
        ASSERT_EQ(file.OpenOgg(std::move(stream)), 1) << name;
        EXPECT_GE(file.TotalBytes(), uint64_t(22050 * 2 * 3)) << name; // three seconds or more
        int16_t pcm[512];
        EXPECT_GT(file.Read(pcm, sizeof pcm), 0u) << name;
    }
}

// The entry names of a zip's central directory, in directory order.
std::vector<std::string> DirectoryNames(const std::string& zip, const uint8_t* endRecord)
{
    auto u16 = [](const uint8_t* p) { return size_t(p[0] | p[1] << 8); };
    auto u32 = [](const uint8_t* p) { return size_t(p[0] | p[1] << 8 | p[2] << 16 | size_t(p[3]) << 24); };
    std::vector<std::string> names;
    const size_t count = u16(endRecord + 10);
    size_t at = u32(endRecord + 16);
    for (size_t i = 0; i < count && at + 46 <= zip.size(); ++i) {
        const uint8_t* record = reinterpret_cast<const uint8_t*>(zip.data()) + at;
        const size_t length = u16(record + 28);
        names.push_back(zip.substr(at + 46, length));
        at += 46 + length + u16(record + 30) + u16(record + 32);
    }
    return names;
}

// A second build gives the same archive, byte for byte: the unit set made again here, with
// every other entry as the build packed it, packs to the very bytes of DataPC.zip. The set
// holds the projectiles' models and the barrage rocket's trail.
TEST(UnitDataTools, ARebuildPacksTheSameArchive)
{
    const std::string zipBytes = ReadText(fs::path(ZYFOR_PROGRAM_DIR) / "DataPC.zip");
    MemoryZipArchive zip;
    ASSERT_TRUE(zip.OpenBytes(std::vector<uint8_t>(zipBytes.begin(), zipBytes.end())));
    const std::vector<std::string> names = DirectoryNames(zipBytes, zip.EndRecord());
    ASSERT_EQ(int(names.size()), zip.EntryCount());

    std::vector<PackEntry> entries;
    for (const UnitAssetFile& f : DemoUnits())
        entries.push_back({f.path, f.bytes});
    std::set<std::string> fresh;
    for (const PackEntry& e : entries)
        fresh.insert(e.name);
    for (const char* made :
         {"Projectiles/CanonBall.CNT", "Projectiles/Rocket.CNT", "Projectiles/FireSpit.CNT",
          "Projectiles/Grenade.CNT", "Projectiles/Meshes/Rocket.MDL", "Particles/Rocket.CNT"})
        EXPECT_EQ(fresh.count(made), 1u) << made;
    for (const std::string& name : names) {
        if (fresh.erase(name))
            continue;
        PackEntry e{name, {}};
        ASSERT_TRUE(zip.ExtractByName(name, e.bytes)) << name;
        entries.push_back(std::move(e));
    }
    EXPECT_TRUE(fresh.empty()) << "made but not packed: " << *fresh.begin();
    std::vector<uint8_t> packed;
    std::string error;
    ASSERT_TRUE(PackZip(std::move(entries), packed, error)) << error;
    EXPECT_EQ(packed.size(), zipBytes.size());
    EXPECT_TRUE(packed == std::vector<uint8_t>(zipBytes.begin(), zipBytes.end()));
}
#endif

} // namespace
