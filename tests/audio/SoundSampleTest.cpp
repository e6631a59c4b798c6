// Sound files, samples and banks over fixtures written or encoded by the test.
#include "audio/SoundSample.h"
#include "audio/SoundBank.h"
#include "audio/SoundFile.h"
#include "audio/SoundFixtures.h"
#include "audio/WavFile.h"
#include "core/ArchiveList.h"
#include "core/DataFile.h"
#include "core/DataStream.h"
#include "core/DataTestSupport.h"
#include "core/ZipArchive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Collects the raw bytes of all reads before turning them into samples, so a sample split between
// two reads would still come out whole. The file is left at its end.
std::vector<int16_t> ReadAllPcm(SoundFile& file)
{
    std::vector<uint8_t> bytes;
    uint8_t block[4096];
    size_t got;
    while ((got = file.Read(block, sizeof block)) > 0)
        bytes.insert(bytes.end(), block, block + got);
    return Pcm16Samples(bytes.data(), bytes.size());
}

std::unique_ptr<DataStream> MemoryStream(std::vector<uint8_t> bytes)
{
    auto stream = std::make_unique<FileStream>();
    stream->OpenImage(std::move(bytes));
    return stream;
}

// Measures over the shorter length with full scale as 1, so callers check the sizes themselves.
// With nothing to compare it returns 1, which fails every limit used here.
double RmsError(const std::vector<int16_t>& a, const std::vector<int16_t>& b)
{
    double sum = 0.0;
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        double d = (double(a[i]) - double(b[i])) / 32768.0;
        sum += d * d;
    }
    return n ? std::sqrt(sum / double(n)) : 1.0;
}

} // namespace

TEST(SoundFile, Pcm16StereoWavDecodesExactly)
{
    std::vector<int16_t> source = SineWave(1000, 2, 22050, 440.0, 0.7);
    SoundFile file;
    ASSERT_EQ(file.OpenWav(MakeWavPcm16(source, 2, 22050)), 1);
    EXPECT_EQ(file.Kind(), SoundFileWav);
    EXPECT_EQ(file.Channels(), 2);
    EXPECT_EQ(file.SampleRate(), 22050);
    EXPECT_EQ(file.TotalBytes(), source.size() * 2);
    EXPECT_EQ(file.Format().formatTag, WaveFormatPcm);
    EXPECT_EQ(file.Format().cbSize, 0);
    EXPECT_EQ(ReadAllPcm(file), source);
    // Reading ended at the end of the data, so the second pass matches only if Rewind really goes
    // back to the first sample.
    EXPECT_TRUE(file.Rewind());
    EXPECT_EQ(ReadAllPcm(file), source);
}

TEST(SoundFile, EightBitWavBecomesSixteenBit)
{
    WavSpec spec;
    spec.bits = 8;
    // 8-bit WAV samples are unsigned with silence at 128: 0 becomes about -32768, 128 becomes 0
    // and 255 about 32512. Five bytes also make MakeWav add a pad byte, which must not be decoded
    // as a sixth sample.
    std::vector<uint8_t> data = {0, 64, 128, 192, 255};
    SoundFile file;
    ASSERT_EQ(file.OpenWav(MakeWav(spec, data)), 1);
    std::vector<int16_t> pcm = ReadAllPcm(file);
    ASSERT_EQ(pcm.size(), data.size());
    for (size_t i = 0; i < data.size(); ++i)
        EXPECT_NEAR(pcm[i], (int(data[i]) - 128) * 256, 1) << i;
}

TEST(SoundFile, ImaAdpcmWavKeepsItsExtraBytesAndDecodes)
{
    std::vector<int16_t> source = SineWave(4000, 1, 22050, 300.0, 0.5);
    int samplesPerBlock = 0;
    const int blockAlign = 256;
    std::vector<uint8_t> data = EncodeImaAdpcm(source, blockAlign, samplesPerBlock);
    WavSpec spec;
    spec.formatTag = WaveFormatImaAdpcm;
    spec.bits = 4;
    spec.blockAlign = blockAlign;
    // 22050 * 256 / 505 gives 11177 bytes per second. MakeWav's own rule, rate times block align,
    // would be wrong for compressed blocks.
    spec.avgBytes = 22050 * blockAlign / uint32_t(samplesPerBlock);
    spec.rate = 22050;
    spec.writeCbSize = true;
    // The extra bytes hold the samples per block, low byte first: 505 is F9 01.
    spec.extra = {uint8_t(samplesPerBlock & 0xFF), uint8_t(samplesPerBlock >> 8)};
    SoundFile file;
    ASSERT_EQ(file.OpenWav(MakeWav(spec, data)), 1);
    EXPECT_EQ(file.Format().formatTag, WaveFormatImaAdpcm);
    EXPECT_EQ(file.Format().cbSize, 2);
    EXPECT_EQ(file.Format().extra, spec.extra);
    std::vector<int16_t> pcm = ReadAllPcm(file);
    // 4000 samples need eight blocks of 505, so 4040 come out. The surplus is the encoder's
    // filling and is cut off before the comparison.
    ASSERT_GE(pcm.size(), source.size());
    pcm.resize(source.size());
    EXPECT_LT(RmsError(pcm, source), 0.01);
}

// The ramp makes a wrongly found data start visible, since every sample would then be off.
TEST(SoundFile, WavLayoutVariantsThatLoad)
{
    std::vector<int16_t> source = RampWave(33, 1);
    struct Case
    {
        const char* what;
        WavSpec spec;
    };
    WavSpec dataFirst;
    dataFirst.dataBeforeFmt = true;
    WavSpec oddChunk;
    oddChunk.oddChunkBeforeFmt = true;
    WavSpec longFmt;
    longFmt.writeCbSize = true; // PCM with an 18-byte fmt chunk: cbSize stays 0
    for (const Case& c : {Case{"data before fmt", dataFirst}, Case{"odd chunk with pad", oddChunk},
                          Case{"18-byte PCM fmt", longFmt}}) {
        SoundFile file;
        ASSERT_EQ(file.OpenWav(MakeWav(c.spec, Pcm16Bytes(source))), 1) << c.what;
        // Holds both for a 16-byte chunk, which has no such field, and for the 18-byte one, where
        // it is written as 0.
        EXPECT_EQ(file.Format().cbSize, 0) << c.what;
        EXPECT_EQ(ReadAllPcm(file), source) << c.what;
    }
}

TEST(SoundFile, BadWavsAreRefused)
{
    std::vector<uint8_t> pcm = Pcm16Bytes(RampWave(100, 1));
    struct Case
    {
        const char* what;
        std::vector<uint8_t> image;
    };
    // Each case changes one thing in an otherwise valid spec, so a refusal can be put down to that
    // change.
    auto with = [&](auto change) {
        WavSpec spec;
        change(spec);
        return MakeWav(spec, pcm);
    };
    // The valid image is the source of the cut ones. The RIFF header ends at byte 12 and the
    // format chunk at 12 + 8 + 16 = 36, so 30 falls inside the format fields and 36 just before
    // the data chunk.
    std::vector<uint8_t> good = with([](WavSpec&) {});
    std::vector<Case> cases = {
        {"form type WAVX", with([](WavSpec& s) { s.formType = "WAVX"; })},
        {"zero channels", with([](WavSpec& s) { s.channels = 0; })},
        {"nine channels", with([](WavSpec& s) { s.channels = 9; })},
        {"zero rate", with([](WavSpec& s) { s.rate = 0; })},
        {"zero bits", with([](WavSpec& s) { s.bits = 0; })},
        {"4-bit PCM", with([](WavSpec& s) { s.bits = 4; })},
        {"fmt of 14 bytes", with([](WavSpec& s) { s.fmtSizeField = 14; })},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 12)},
        {"cut inside fmt", std::vector<uint8_t>(good.begin(), good.begin() + 30)},
        {"no data chunk", std::vector<uint8_t>(good.begin(), good.begin() + 36)},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        SoundFile file;
        EXPECT_EQ(file.OpenWav(c.image), 0) << c.what;
        // A refused file must not keep the kind it was being opened as.
        EXPECT_EQ(file.Kind(), SoundFileNone) << c.what;
    }
}

TEST(SoundFile, OversizedDataChunkPlaysWhatIsThere)
{
    std::vector<int16_t> source = RampWave(100, 2);
    WavSpec spec;
    spec.channels = 2;
    spec.dataSizeField = 0x7FFFFFF0u;
    std::vector<uint8_t> image = MakeWav(spec, Pcm16Bytes(source));
    WavLayout layout;
    ASSERT_TRUE(ReadWavLayout(image.data(), image.size(), layout));
    // The claimed size is cut down to the 400 bytes that follow the chunk header.
    EXPECT_EQ(layout.dataSize, source.size() * 2);
    // Cut in the middle of a frame as well: only whole frames come out.
    image.resize(image.size() - 3);
    SoundFile file;
    ASSERT_EQ(file.OpenWav(image), 1);
    std::vector<int16_t> pcm = ReadAllPcm(file);
    // The remaining 397 bytes hold 99 frames of 4 bytes and a rest of 1. One stereo frame is lost,
    // which is two samples.
    ASSERT_EQ(pcm.size(), source.size() - 2);
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), source.begin()));
}

TEST(SoundFile, StereoOggReportsFourBytesPerFrameAndDecodesClose)
{
    const int frames = 22050;
    std::vector<int16_t> source = SineWave(frames, 2, 44100, 220.0, 0.5);
    SoundFile file;
    ASSERT_EQ(file.OpenOgg(MemoryStream(EncodeOggVorbis(source, 2, 44100))), 1);
    EXPECT_EQ(file.Kind(), SoundFileOgg);
    EXPECT_EQ(file.Channels(), 2);
    EXPECT_EQ(file.SampleRate(), 44100);
    // The total counts decoded 16-bit bytes, not the size of the Ogg data, so it can be checked
    // against the source length.
    EXPECT_EQ(file.TotalBytes(), uint64_t(frames) * 4);
    EXPECT_EQ(file.Format().formatTag, WaveFormatPcm);
    EXPECT_EQ(file.Format().bitsPerSample, 16);
    EXPECT_EQ(file.Format().blockAlign, 4);
    EXPECT_EQ(file.Format().avgBytesPerSec, 44100u * 4);
    // An Ogg file reports 4 here, unlike the PCM WAVs above, which report 0.
    EXPECT_EQ(file.Format().cbSize, 4);
    std::vector<int16_t> pcm = ReadAllPcm(file);
    ASSERT_EQ(pcm.size(), source.size());
    // Vorbis is lossy, so the samples are compared by their average error while their number has
    // to match exactly.
    EXPECT_LT(RmsError(pcm, source), 0.02);
    // 22050 frames at 44100 Hz last half a second, and the position stands at the end after the
    // full read.
    EXPECT_GT(file.PositionSeconds(), 0.49);
    ASSERT_TRUE(file.Rewind());
    EXPECT_EQ(ReadAllPcm(file).size(), source.size());
}

TEST(SoundFile, DamagedOggIsRefused)
{
    std::vector<uint8_t> ogg = EncodeOggVorbis(SineWave(4000, 1, 22050, 300.0, 0.5), 1, 22050);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> flipped = ogg;
    flipped[40] ^= 0xFF; // inside the identification header: its checksum fails
    // The first page takes 58 bytes: 27 fixed, one segment entry and the 30-byte identification
    // header. Cutting there leaves a stream without its comment and codebook headers.
    std::vector<Case> cases = {
        {"not ogg", std::vector<uint8_t>(200, 0x41)},
        {"first page only", std::vector<uint8_t>(ogg.begin(), ogg.begin() + 58)},
        {"header bit flipped", flipped},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        SoundFile file;
        EXPECT_EQ(file.OpenOgg(MemoryStream(c.bytes)), 0) << c.what;
    }
}

TEST(SoundFile, WavIsPreferredOverOggAndMissingFails)
{
    TempDataFolder folder;
    std::vector<int16_t> source = RampWave(50, 1);
    folder.Write("Sounds/Both.wav", MakeWavPcm16(source, 1, 22050));
    folder.Write("Sounds/Both.ogg", EncodeOggVorbis(SineWave(2000, 1, 22050, 300, 0.5), 1, 22050));
    folder.Write("Sounds/OnlyOgg.ogg", EncodeOggVorbis(SineWave(2000, 1, 22050, 300, 0.5), 1, 22050));

    SoundFile both;
    ASSERT_EQ(both.Open("Sounds/Both"), 1);
    // Both files exist under this name, so the kind tells which one was opened.
    EXPECT_EQ(both.Kind(), SoundFileWav);
    SoundFile onlyOgg;
    ASSERT_EQ(onlyOgg.Open("Sounds/OnlyOgg"), 1);
    EXPECT_EQ(onlyOgg.Kind(), SoundFileOgg);
    SoundFile missing;
    EXPECT_EQ(missing.Open("Sounds/Missing"), 0);
    SoundFile outside;
    // A name that climbs out of the data root is refused.
    EXPECT_EQ(outside.Open("../Sounds/Both"), 0);
}

TEST(SoundSample, LoadedWholeOrStreamed)
{
    TempDataFolder folder;
    std::vector<int16_t> source = RampWave(3000, 2);
    folder.Write("Fx/Shot.wav", MakeWavPcm16(source, 2, 44100));

    SoundSample whole(4, 0.7f, 1);
    ASSERT_EQ(whole.LoadSound("Fx/Shot"), 1);
    EXPECT_EQ(whole.Kind(), SampleInMemory);
    EXPECT_EQ(whole.Channels(), 2);
    EXPECT_EQ(whole.SampleRate(), 44100);
    EXPECT_EQ(whole.BitsPerSample(), 16);
    EXPECT_EQ(whole.MaxVoices(), 4);
    EXPECT_EQ(whole.Name(), "Fx/Shot");
    // A sample loaded whole holds the decoded bytes of the entire file at once.
    EXPECT_EQ(Pcm16Samples(whole.Data(), whole.DataSize()), source);
    EXPECT_EQ(whole.LoadSound("Fx/Shot"), 0); // already loaded

    SoundSample stream(4, 0.7f, 0);
    ASSERT_EQ(stream.LoadStream("Fx/Shot"), 1);
    EXPECT_EQ(stream.Kind(), SampleStreamed);
    // The constructor was given four voices, but a stream is held to one.
    EXPECT_EQ(stream.MaxVoices(), 1);
    EXPECT_EQ(stream.StreamTotal(), source.size() * 2);
    size_t got = stream.DecodeNextBlock();
    // 3000 stereo frames are 12000 bytes, less than one block, so the first call returns
    // everything and the next one 0.
    EXPECT_EQ(got, source.size() * 2);
    EXPECT_EQ(Pcm16Samples(stream.RingBuffer(0), got), source);
    EXPECT_EQ(stream.DecodeNextBlock(), 0u);

    SoundSample missing;
    EXPECT_EQ(missing.LoadSound("Fx/Nothing"), 0);
    // A failed load leaves the sample empty.
    EXPECT_EQ(missing.Kind(), SampleEmpty);
}

TEST(SoundSample, RewindPutsAStreamBackToItsStart)
{
    const int frames = 40000; // more than one 64 KiB block
    std::vector<int16_t> source = SineWave(frames, 1, 22050, 300, 0.5);
    auto file = std::make_unique<SoundFile>();
    ASSERT_EQ(file->OpenOgg(MemoryStream(EncodeOggVorbis(source, 1, 22050))), 1);
    SoundSample sample(1, 1.0f, 0);
    ASSERT_EQ(sample.LoadStreamFrom(std::move(file), "music"), 1);
    // The length follows what has been decoded, so it is 0 before the first block.
    EXPECT_FLOAT_EQ(sample.LengthSeconds(), 0.0f);
    size_t first = sample.DecodeNextBlock();
    ASSERT_EQ(first, SoundSample::kStreamBlockBytes);
    // The first block is copied out, as decoding after the rewind writes into the same ring
    // buffer.
    std::vector<uint8_t> block(sample.RingBuffer(0), sample.RingBuffer(0) + first);
    sample.AdvanceRing();
    // 80000 bytes make one full block of 65536 and a second one of 14464.
    ASSERT_GT(sample.DecodeNextBlock(), 0u);
    sample.AdvanceRing();
    EXPECT_GT(sample.LengthSeconds(), 1.0f);

    sample.Rewind();
    EXPECT_EQ(sample.StreamDecoded(), 0u);
    // The ring has to return to index 0 together with the file, since the next block is then
    // looked for in buffer 0.
    EXPECT_EQ(sample.RingIndex(), 0);
    EXPECT_FLOAT_EQ(sample.LengthSeconds(), 0.0f);
    // The same length and the same bytes as the first time show that the decoder starts afresh and
    // not from where it had stopped.
    ASSERT_EQ(sample.DecodeNextBlock(), first);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), sample.RingBuffer(0)));
}

TEST(SoundSample, OggThatOverstatesItsLengthLoadsWhatItHas)
{
    const int frames = 8000;
    // The stream now claims 108000 frames, or 216000 bytes, while it holds about 16000.
    std::vector<uint8_t> ogg =
        OverstateOggLength(EncodeOggVorbis(SineWave(frames, 1, 22050, 300, 0.5), 1, 22050), 100000);
    auto file = std::make_unique<SoundFile>();
    ASSERT_EQ(file->OpenOgg(MemoryStream(ogg)), 1);
    EXPECT_GT(file->TotalBytes(), uint64_t(frames) * 2);
    SoundSample sample(1, 1.0f, 0);
    ASSERT_EQ(sample.LoadSoundFrom(std::move(file), "long"), 1);
    // The size has to follow what was decoded, not the claim. The margin of 4096 bytes on either
    // side allows for a different cut at the end of the stream.
    EXPECT_LE(sample.DataSize(), size_t(frames) * 2 + 4096);
    EXPECT_GE(sample.DataSize(), size_t(frames) * 2 - 4096);
}

TEST(SoundBank, SlotsAreCheckedBeforeTheFileIsTouched)
{
    TempDataFolder folder;
    folder.Write("a.wav", MakeWavPcm16(RampWave(10, 1), 1, 22050));
    SoundBank bank("Bank");
    EXPECT_EQ(bank.Name(), "Bank");
    EXPECT_EQ(bank.LoadSound(0, "a", 2, 0.5f, 0), 1);
    EXPECT_EQ(bank.LoadSound(0, "a", 2, 0.5f, 0), 0); // taken
    // Valid slots run from 0 to 63, so 64 is the first one beyond the end.
    for (int slot : {-1, 64, 99})
        EXPECT_EQ(bank.LoadSound(slot, "a", 2, 0.5f, 0), 0) << slot;
    EXPECT_EQ(bank.LoadSound(1, "missing", 2, 0.5f, 0), 0);
    // A failed load must leave its slot free instead of keeping an empty sample there.
    EXPECT_EQ(bank.Sample(1), nullptr);
    EXPECT_EQ(bank.LoadStream(2, "a", 0.5f, 1), 1);
    EXPECT_EQ(bank.Sample(2)->MaxVoices(), 1);
    // The last argument of the load call comes back as ReplaceOwn.
    EXPECT_EQ(bank.Sample(2)->ReplaceOwn(), 1);
    bank.ReleaseAll();
    EXPECT_EQ(bank.Sample(0), nullptr);
}

TEST(SoundBank, SoundsLoadFromAMountedArchive)
{
    TempDataFolder folder; // nothing loose: every name must come from the archive
    std::vector<int16_t> click = RampWave(500, 1);
    std::vector<int16_t> theme = SineWave(30000, 2, 22050, 220, 0.5);
    std::vector<uint8_t> themeOgg = EncodeOggVorbis(theme, 2, 22050);
    datatest::ZipWriter writer;
    datatest::ZipEntry wav;
    wav.name = "Sound/Click.wav";
    wav.data = MakeWavPcm16(click, 1, 22050);
    writer.Add(wav);
    datatest::ZipEntry ogg;
    ogg.name = "Music/Theme.ogg";
    ogg.data = themeOgg;
    // The music entry is compressed and the click isn't, so both ways of reading an entry are
    // used.
    ogg.deflate = true;
    writer.Add(ogg);
    auto archive = std::make_unique<MemoryZipArchive>();
    ASSERT_TRUE(archive->OpenBytes(writer.Finish()));
    ArchiveList list;
    ASSERT_TRUE(list.Mount(std::move(archive), "DataPC.zip"));
    // The active list is a global pointer to a local object, so it is set back to null before this
    // test ends.
    SetActiveArchiveList(&list);

    SoundBank bank("Archive");
    // Entries are found despite a backslash and different upper and lower case: this name has to
    // reach "Sound/Click.wav".
    EXPECT_EQ(bank.LoadSound(0, "Sound\\click", 2, 1.0f, 0), 1);
    EXPECT_EQ(bank.LoadStream(1, "MUSIC/Theme", 1.0f, 0), 1);
    EXPECT_EQ(bank.LoadSound(2, "Sound/Missing", 2, 1.0f, 0), 0);
    SetActiveArchiveList(nullptr);

    ASSERT_NE(bank.Sample(0), nullptr);
    EXPECT_EQ(Pcm16Samples(bank.Sample(0)->Data(), bank.Sample(0)->DataSize()), click);
    SoundSample* music = bank.Sample(1);
    ASSERT_NE(music, nullptr);
    // 120000 bytes are more than one block, so the stream can't have been decoded into a single
    // block while loading.
    EXPECT_EQ(music->StreamTotal(), theme.size() * 2);
    // The stream keeps reading its entry after the archive list is gone.
    SoundFile direct;
    // Lossy decoding doesn't give back `theme` itself, so the reference is the same Ogg data
    // decoded straight from memory, which has to match byte for byte.
    ASSERT_EQ(direct.OpenOgg(MemoryStream(themeOgg)), 1);
    std::vector<uint8_t> want(SoundSample::kStreamBlockBytes);
    ASSERT_EQ(direct.Read(want.data(), want.size()), want.size());
    ASSERT_EQ(music->DecodeNextBlock(), want.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), music->RingBuffer(0)));
}
