// Sound files written by other programs (sox, oggenc; see tests/data/sound/README): every
// encoding the game's data may hold decodes to the sound the tool was given. Each file is the
// same 50 ms, 8 kHz sine (440 Hz, and 660 Hz on the second channel); the 16-bit PCM files are
// the reference the others are compared with.
#include "audio/SoundFile.h"
#include "audio/SoundSample.h"
#include "core/DataStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// Checks decoded sound against known samples. A fixture is read whole into memory, opened as Ogg
// or WAV by its file name, and drained through Read into 16-bit samples. Those samples are then
// measured against the 16-bit WAV of the same channel count, within an error limit set for each
// encoding. The later tests feed the same fixtures through a streaming sample that is restarted at
// its end, and through a WAV image with bytes cut from its tail.
const std::string kFolder = std::string(ZYFOR_TEST_DATA_DIR) + "/sound/";

// A file that cannot be opened gives an empty vector, since the iterator over a failed stream is
// at once equal to the end iterator. Callers test for empty.
std::vector<uint8_t> ReadBytes(const std::string& name)
{
    std::ifstream in(kFolder + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool OpenFixture(SoundFile& file, const std::string& name)
{
    std::vector<uint8_t> bytes = ReadBytes(name);
    if (bytes.empty())
        return false;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ogg") == 0) {
        auto stream = std::make_unique<FileStream>();
        stream->OpenImage(std::move(bytes));
        return file.OpenOgg(std::move(stream)) == 1;
    }
    return file.OpenWav(std::move(bytes)) == 1;
}

std::vector<int16_t> DecodeAll(SoundFile& file)
{
    std::vector<int16_t> out;
    int16_t block[1000];
    size_t got;
    // Read counts bytes, not samples, so the block takes up to 2000 bytes and got / 2 samples are
    // kept. A count of 0 ends the loop.
    while ((got = file.Read(block, sizeof block)) > 0)
        out.insert(out.end(), block, block + got / 2);
    return out;
}

} // namespace

TEST(ToolMadeSound, EveryEncodingDecodesToTheSourceSound)
{
    struct Case
    {
        const char* file;
        uint16_t tag;
        int channels;
        int bits; // as the file's header gives them
        int cbSize;
        // Whole blocks can run past the 400 source frames: the IMA file gives 505 and the MS file
        // 500.
        size_t frames; // ADPCM decodes whole blocks
        double rms;    // the encoding's error against the 16-bit reference
    };
    const Case cases[] = {
        {"sox-s16-mono.wav", WaveFormatPcm, 1, 16, 0, 400, 0.0},
        {"s16-mono-list-before-data.wav", WaveFormatPcm, 1, 16, 0, 400, 0.0},
        {"sox-piped-unknown-length.wav", WaveFormatPcm, 1, 16, 0, 400, 0.0},
        {"sox-s16-stereo.wav", WaveFormatPcm, 2, 16, 0, 400, 0.0},
        {"sox-u8-mono-odd.wav", WaveFormatPcm, 1, 8, 0, 67, 0.01},
        {"sox-s24-mono-extensible.wav", 0xFFFE, 1, 24, 22, 400, 0.0002},
        {"sox-f32-mono.wav", WaveFormatFloat, 1, 32, 0, 400, 0.0002},
        {"sox-ulaw-mono.wav", 7, 1, 8, 0, 400, 0.01},
        {"sox-ima-adpcm-mono.wav", WaveFormatImaAdpcm, 1, 4, 2, 505, 0.02},
        {"sox-ms-adpcm-stereo.wav", WaveFormatMsAdpcm, 2, 4, 32, 500, 0.01},
        {"oggenc-mono.ogg", WaveFormatPcm, 1, 16, 4, 400, 0.04},
        {"oggenc-stereo.ogg", WaveFormatPcm, 2, 16, 4, 400, 0.05},
        {"sox-stereo.ogg", WaveFormatPcm, 2, 16, 4, 400, 0.04},
    };
    SoundFile monoRef, stereoRef;
    ASSERT_TRUE(OpenFixture(monoRef, "sox-s16-mono.wav"));
    ASSERT_TRUE(OpenFixture(stereoRef, "sox-s16-stereo.wav"));
    const std::vector<int16_t> mono = DecodeAll(monoRef);
    const std::vector<int16_t> stereo = DecodeAll(stereoRef);
    // These sizes must hold before the loop, because the shorter length later divides the error
    // sum and must not be 0.
    ASSERT_EQ(mono.size(), 400u);
    ASSERT_EQ(stereo.size(), 800u);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        SoundFile file;
        ASSERT_TRUE(OpenFixture(file, c.file));
        EXPECT_EQ(file.Format().formatTag, c.tag);
        EXPECT_EQ(file.Format().channels, c.channels);
        EXPECT_EQ(file.Format().bitsPerSample, c.bits);
        EXPECT_EQ(file.Format().cbSize, c.cbSize);
        // For plain PCM the extra bytes stay empty even when cbSize is not 0, as in the Ogg rows,
        // which report 4.
        EXPECT_EQ(file.Format().extra.size(), c.tag == WaveFormatPcm ? 0u : size_t(c.cbSize));
        EXPECT_EQ(file.Channels(), c.channels);
        EXPECT_EQ(file.SampleRate(), 8000);
        // The total is in decoded 16-bit bytes whatever the source width: 67 frames of 8-bit mono
        // count as 134.
        EXPECT_EQ(file.TotalBytes(), c.frames * size_t(c.channels) * 2);

        std::vector<int16_t> pcm = DecodeAll(file);
        ASSERT_EQ(pcm.size(), c.frames * size_t(c.channels));
        const std::vector<int16_t>& ref = c.channels == 1 ? mono : stereo;
        // Only the shared start is compared: 67 samples for the short 8-bit file, 400 of the 505
        // for IMA.
        size_t n = std::min(pcm.size(), ref.size());
        double sum = 0.0;
        for (size_t i = 0; i < n; ++i) {
            double d = (double(pcm[i]) - double(ref[i])) / 32768.0;
            sum += d * d;
        }
        // The error is a fraction of full scale, so 0.01 allows about 328 steps of 16-bit sound,
        // and 0.0 demands identical samples.
        EXPECT_LE(std::sqrt(sum / double(n)), c.rms);
    }
}

TEST(ToolMadeSound, OggFromAnEncoderStreamsAndLoops)
{
    SoundFile whole;
    ASSERT_TRUE(OpenFixture(whole, "oggenc-stereo.ogg"));
    const std::vector<int16_t> once = DecodeAll(whole);

    auto file = std::make_unique<SoundFile>();
    ASSERT_TRUE(OpenFixture(*file, "oggenc-stereo.ogg"));
    SoundSample sample(1, 1.0f, 0);
    ASSERT_EQ(sample.LoadStreamFrom(std::move(file), "oggenc-stereo"), 1);
    EXPECT_EQ(sample.Channels(), 2);
    EXPECT_EQ(sample.StreamTotal(), once.size() * 2);
    // Twice round, as a looping voice takes it: the same samples each time.
    for (int round = 0; round < 2; ++round) {
        // The whole sound fits in one block, so the next call returns 0 until RestartStream goes
        // back to the beginning.
        size_t got = sample.DecodeNextBlock();
        ASSERT_EQ(got, once.size() * 2) << round;
        std::vector<int16_t> decoded(once.size());
        std::memcpy(decoded.data(), sample.RingBuffer(sample.RingIndex()), got);
        EXPECT_EQ(decoded, once) << round;
        EXPECT_EQ(sample.DecodeNextBlock(), 0u);
        sample.RestartStream();
    }
}

TEST(ToolMadeSound, CutAdpcmPlaysItsWholeBlocks)
{
    std::vector<uint8_t> bytes = ReadBytes("sox-ms-adpcm-mono-5blocks.wav");
    ASSERT_FALSE(bytes.empty());
    struct Case
    {
        size_t cut;
        size_t frames; // 500 a block
    };
    // Cutting 100 bytes spoils only the last of five blocks, leaving 4 x 500 frames. Cutting 600
    // reaches into a third block and leaves 2 x 500.
    for (Case c : {Case{0, 2500}, Case{100, 2000}, Case{600, 1000}}) {
        SoundFile file;
        ASSERT_EQ(file.OpenWav(std::vector<uint8_t>(bytes.begin(), bytes.end() - std::ptrdiff_t(c.cut))), 1)
            << c.cut;
        EXPECT_EQ(DecodeAll(file).size(), c.frames) << c.cut;
    }
}
