// The audio device: the scheduler's voices on the mixer, streams, and the SDL output.
#include "audio/AudioDevice.h"
#include "audio/GeneratedSound.h"
#include "audio/SoundFile.h"
#include "audio/SoundFixtures.h"
#include "audio/SoundSample.h"
#include "core/DataStream.h"
#include "core/Engine.h"
#include "core/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

// Wraps the PCM in a WAV image held in memory and loads it through the same open and load calls a
// file would use. The checks are EXPECT because gtest's ASSERT macros return without a value and
// so only work in void functions; a failed load still hands back a sample.
std::unique_ptr<SoundSample> WavSample(const std::vector<int16_t>& pcm, int channels, int rate, bool streamed)
{
    auto file = std::make_unique<SoundFile>();
    EXPECT_EQ(file->OpenWav(MakeWavPcm16(pcm, channels, rate)), 1);
    auto sample = std::make_unique<SoundSample>(4, 1.0f, 0);
    // Only the chosen branch runs, so the file is moved once. It belongs to the sample from here
    // on, and `file` is null afterwards.
    int ok = streamed ? sample->LoadStreamFrom(std::move(file), "wav")
                      : sample->LoadSoundFrom(std::move(file), "wav");
    EXPECT_EQ(ok, 1);
    return sample;
}

// Renders `frames` frames in blocks of `block`, running the scheduler's frame update first
// for every block, as the engine frame would.
std::vector<float> RenderFrames(AudioDevice& device, int frames, int block = 1024)
{
    // The output is interleaved stereo whatever the source's channel count: frame i has its left
    // value at 2 * i and its right at 2 * i + 1.
    std::vector<float> out(size_t(frames) * 2);
    for (int at = 0; at < frames; at += block) {
        device.Update();
        // The last block is cut to what is left, so 2000 frames in blocks of 1024 become 1024 and
        // then 976, and the mixer never writes past the buffer.
        int n = std::min(block, frames - at);
        device.Mixer().Mix(out.data() + size_t(at) * 2, n);
    }
    return out;
}

// Scales a 16-bit sample to the mixer's float range: -32768 gives -1 and 32767 just under 1.
// Dividing by a power of two is exact in float, so it adds no rounding error to the comparisons.
float S(int16_t v)
{
    return float(v) / 32768.0f;
}

} // namespace

// The side panned away from loses the size of the pan and the other stays at 1: -0.25 on mono
// gives left 1, right 0.75. Mono yields two gains. Stereo yields four, with the outer pair
// carrying left to left and right to right. Six channels get the same four as stereo.
TEST(AudioDevice, PanMatrix)
{
    struct Case
    {
        float pan;
        int channels;
        std::vector<float> want;
    };
    for (const Case& c :
         {Case{-0.25f, 1, {1.0f, 0.75f}}, Case{0.5f, 1, {0.5f, 1.0f}}, Case{0.0f, 2, {1, 0, 0, 1}},
          Case{-1.0f, 2, {1, 0, 0, 0}}, Case{1.0f, 2, {0, 0, 0, 1}}, Case{0.25f, 6, {0.75f, 0, 0, 1}}}) {
        float m[4] = {};
        int n = PanMatrix(c.pan, c.channels, m);
        // Must stop the test on a mismatch, since the loop below indexes `want` up to n.
        ASSERT_EQ(n, int(c.want.size()));
        for (int i = 0; i < n; ++i)
            EXPECT_FLOAT_EQ(m[i], c.want[i]) << c.pan << " " << c.channels << " " << i;
    }
}

TEST(AudioDevice, MixOfTwoKnownVoices)
{
    // The device runs at the samples' own rate, so output frame i can be compared directly with
    // source frame i.
    auto device = AudioDevice::CreateOffline(44100);
    std::vector<int16_t> a = SineWave(2000, 1, 44100, 440, 0.6);
    std::vector<int16_t> b = RampWave(2000, 2);
    auto sampleA = WavSample(a, 1, 44100, false);
    auto sampleB = WavSample(b, 2, 44100, false);
    // The arguments after the sample are volume, loop flag and pan. A nonzero handle means the
    // request was taken; the voice itself starts in a later update.
    ASSERT_NE(device->Queue(sampleA.get(), 0.5f, 0, -0.25f), 0u);
    ASSERT_NE(device->Queue(sampleB.get(), 1.0f, 0, 0.5f), 0u);
    std::vector<float> out = RenderFrames(*device, 2000);
    for (int i = 0; i < 2000; ++i) {
        // Volume 0.5 sounds at 0.25; pan -0.25 on mono is {1, 0.75}; pan 0.5 on stereo {0.5, 0, 0, 1}.
        float wantL = 0.25f * S(a[i]) + 0.5f * S(b[2 * i]);
        float wantR = 0.25f * 0.75f * S(a[i]) + S(b[2 * i + 1]);
        ASSERT_NEAR(out[2 * i], wantL, 1e-6) << i;
        ASSERT_NEAR(out[2 * i + 1], wantR, 1e-6) << i;
    }
    // Both ended: the next update frees their voices.
    device->Update();
    EXPECT_EQ(device->VoiceAt(0).sample, nullptr);
    EXPECT_EQ(device->VoiceAt(1).sample, nullptr);
}

// The ramp makes a swapped, repeated or dropped block show up as a wrong value. A pass is 51200
// frames, 32768 in the first block and 18432 in the second, so frame 51200 has to equal source
// frame 0 again.
TEST(AudioDevice, LoopingStreamPlaysItsBlocksInOrderWithoutAGap)
{
    // 100 KiB of mono PCM: a 64 KiB block, a 36 KiB block, then 64 KiB from the start again.
    const int frames = 100 * 1024 / 2;
    std::vector<int16_t> src = RampWave(frames, 1);
    auto sample = WavSample(src, 1, 44100, true);
    auto device = AudioDevice::CreateOffline(44100);
    uint32_t h = device->Queue(sample.get(), 1.0f, 1, 0.0f);
    device->Update(); // starts the voice; its buffers come with the next update
    // Three full passes and 5000 frames of a fourth, 158600 in all, so the wrap is crossed three
    // times.
    const int total = frames * 3 + 5000;
    std::vector<float> out = RenderFrames(*device, total, 1024);
    for (int i = 0; i < total; ++i)
        ASSERT_FLOAT_EQ(out[2 * i], S(src[i % frames])) << i;
    EXPECT_GE(device->FindVoiceOf(h), 0);
}

// The whole sound is 3000 stereo frames, or 12000 bytes, well under one 64 KiB block, so the data
// runs out before a single block could be filled from one pass.
TEST(AudioDevice, ShortStreamLoopsAndRestartsFromItsStart)
{
    const int frames = 3000;
    std::vector<int16_t> src = RampWave(frames, 2);
    auto sample = WavSample(src, 2, 44100, true);
    auto device = AudioDevice::CreateOffline(44100);
    uint32_t h = device->Queue(sample.get(), 1.0f, 1, 0.0f);
    device->Update();
    std::vector<float> out = RenderFrames(*device, frames * 4, 512);
    for (int i = 0; i < frames * 4; ++i)
        ASSERT_FLOAT_EQ(out[2 * i + 1], S(src[2 * (i % frames) + 1])) << i;

    // Stopped part-way and played again: it begins at its first sample.
    device->StopHandle(h);
    // The same sample object is queued again, so the read position its first play advanced has to
    // go back to the start. Only 2048 of the 3000 frames are rendered, which keeps the end of this
    // unlooped play out of the comparison.
    h = device->Queue(sample.get(), 1.0f, 0, 0.0f);
    device->Update();
    out = RenderFrames(*device, 2048, 512);
    for (int i = 0; i < 2048; ++i)
        ASSERT_FLOAT_EQ(out[2 * i], S(src[2 * i])) << i;
}

// The 40000 frames make 80000 bytes, one full block and a partial one. Rendering 1000 frames more
// shows that the last source frame, 39999, is still heard and that silence follows it.
TEST(AudioDevice, StreamThatEndsIsReaped)
{
    std::vector<int16_t> src = RampWave(40000, 1);
    auto sample = WavSample(src, 1, 44100, true);
    auto device = AudioDevice::CreateOffline(44100);
    uint32_t h = device->Queue(sample.get(), 1.0f, 0, 0.0f);
    device->Update();
    std::vector<float> out = RenderFrames(*device, 41000);
    EXPECT_FLOAT_EQ(out[2 * 39999], S(src[39999]));
    EXPECT_EQ(out[2 * 40500], 0.0f);
    // The voice is given up in an update, not while mixing, so one more is run before its handle
    // is looked up; -1 means no voice holds it.
    device->Update();
    EXPECT_EQ(device->FindVoiceOf(h), -1);
}

// The stream claims 1000000 frames but decodes to about 6000. Looping therefore has to follow the
// real end of the data, as the claimed length is never reached.
TEST(AudioDevice, OggThatEndsEarlyLoopsWithoutHanging)
{
    const int frames = 6000;
    std::vector<uint8_t> ogg =
        OverstateOggLength(EncodeOggVorbis(SineWave(frames, 1, 22050, 300, 0.5), 1, 22050), 1000000);
    auto stream = std::make_unique<FileStream>();
    stream->OpenImage(std::move(ogg));
    auto file = std::make_unique<SoundFile>();
    ASSERT_EQ(file->OpenOgg(std::move(stream)), 1);
    auto sample = std::make_unique<SoundSample>(1, 1.0f, 0);
    ASSERT_EQ(sample->LoadStreamFrom(std::move(file), "short"), 1);
    auto device = AudioDevice::CreateOffline(22050);
    uint32_t h = device->Queue(sample.get(), 1.0f, 1, 0.0f);
    device->Update();
    std::vector<float> out = RenderFrames(*device, frames * 3, 256);
    EXPECT_GE(device->FindVoiceOf(h), 0);
    // The second time round sounds like the first.
    float energy = 0.0f;
    // Vorbis is lossy, so the second pass is judged by its energy and not sample by sample.
    // Leaving 500 frames off each end avoids the seams and keeps 5000 frames; a sine with a peak
    // of 0.5 would sum to about 625 there, far above the limit of 10.
    for (int i = frames + 500; i < 2 * frames - 500; ++i)
        energy += out[2 * i] * out[2 * i];
    EXPECT_GT(energy, 10.0f);
    // The limit is 20192, far below the claimed 1000000, so a total driven by the overstated
    // length would fail.
    EXPECT_LT(sample->StreamTotal(), uint64_t(frames) * 2 + 8192);
}

TEST(AudioDevice, DummyDriverRunsSilent)
{
    AudioOutputOptions options;
    options.driver = "dummy";
    AudioDevice device(options);
    EXPECT_FALSE(device.HasOutput());
    EXPECT_FALSE(device.Enabled());
    auto sample = WavSample(RampWave(100, 1), 1, 44100, false);
    // The sample itself is valid; it is the device without output that refuses it with handle 0,
    // and so no voice is filled by the update.
    EXPECT_EQ(device.Queue(sample.get(), 1.0f, 0, 0.0f), 0u);
    device.Update();
    EXPECT_EQ(device.VoiceAt(0).sample, nullptr);
}

TEST(AudioDevice, DiskDriverRecordsTheMix)
{
    TempDataFolder scratch;
    std::filesystem::path file = scratch.Path() / "disk-audio.raw";
    std::vector<int16_t> src(4410);
    // Starting at 100 and not 0 makes the very first frame nonzero, which lets the search below
    // find where the sound begins in the recording.
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = int16_t(100 + i);
    auto sample = WavSample(src, 1, 44100, false);
    {
        AudioOutputOptions options;
        options.driver = "disk";
        options.diskFile = file.c_str();
        options.bufferFrames = 512;
        // The inner scope destroys the device, and so ends its output, before the file is read
        // back. The sample is declared outside and outlives it.
        AudioDevice device(options);
        if (!device.HasOutput())
            GTEST_SKIP() << "SDL has no disk audio driver here";
        ASSERT_TRUE(device.Enabled());
        ASSERT_STREQ(device.DriverName(), "disk");
        ASSERT_EQ(device.Mixer().OutputRate(), 44100);
        ASSERT_NE(device.Queue(sample.get(), 1.0f, 0, 0.5f), 0u);
        device.Update();
        // Wait (bounded) until the sound and some silence behind it have been written.
        const uintmax_t want = (src.size() + 4096) * 2 * sizeof(float);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::error_code ec;
        while (std::filesystem::file_size(file, ec) < want && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ifstream in(file, std::ios::binary);
    std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(file);
    std::vector<float> out(raw.size() / sizeof(float));
    std::memcpy(out.data(), raw.data(), out.size() * sizeof(float));
    size_t first = 0;
    // Skips the silence recorded before the sound, a whole frame at a time so that `first` stays
    // on a left value.
    while (first + 1 < out.size() && out[first] == 0.0f && out[first + 1] == 0.0f)
        first += 2;
    // Guards the indexing below, and also fails when the recording is empty, silent or cut off.
    ASSERT_LE(first + src.size() * 2, out.size());
    for (size_t i = 0; i < src.size(); ++i) {
        // Pan 0.5 on mono: {0.5, 1}.
        ASSERT_FLOAT_EQ(out[first + 2 * i], 0.5f * S(src[i])) << i;
        ASSERT_FLOAT_EQ(out[first + 2 * i + 1], S(src[i])) << i;
    }
}

TEST(AudioDevice, GeneratedChimeAndTuneSound)
{
    auto chime = MakeGeneratedSample(GeneratedSoundKind::Chime);
    auto tune = MakeGeneratedSample(GeneratedSoundKind::Tune);
    ASSERT_TRUE(chime && tune);
    EXPECT_EQ(chime->Kind(), SampleInMemory);
    EXPECT_EQ(tune->Kind(), SampleStreamed);
    auto device = AudioDevice::CreateOffline(44100);
    uint32_t music = device->Queue(tune.get(), 0.7f, 1, 0.0f);
    device->Queue(chime.get(), 1.0f, 0, 0.0f);
    device->Update();
    std::vector<float> out = RenderFrames(*device, 44100 * 5);
    // `early` sums the left channel over the first second, where both sounds may play; `late` does
    // so over the fifth, by which time the looping tune has to carry on alone.
    double early = 0.0, late = 0.0;
    for (int i = 0; i < 44100; ++i) {
        early += std::fabs(out[2 * i]);
        late += std::fabs(out[2 * (44100 * 4 + i)]);
    }
    EXPECT_GT(early, 100.0);
    EXPECT_GT(late, 100.0); // the tune goes on after its first 4 seconds
    EXPECT_GE(device->FindVoiceOf(music), 0);
    EXPECT_EQ(device->CountVoicesOf(chime.get()), 0);
}

TEST(AudioDevice, EngineBuildsUpdatesAndDeletesIt)
{
    EngineSteps steps;
    steps.createRoot = [](const AppConfig&) -> Engine* { return new HeadlessEngine(); };
    // A headless root and a test clock stand in for the real ones. Each step pairs a function that
    // builds a part with one that deletes it and clears its pointer.
    steps.step[EngineStepFrameTimer] = {[](Engine& e) {
                                            e.Parts().timer = new TestClock();
                                            return 1;
                                        },
                                        [](Engine& e) {
                                            delete e.Parts().timer;
                                            e.Parts().timer = nullptr;
                                        }};
    // Has to come before CreateEngine, which builds the audio part from these steps.
    InstallAudioSteps(steps);
    AppConfig config;
    config.title = "SoundTest";
    Engine* engine = CreateEngine(config, steps);
    ASSERT_NE(engine, nullptr);
    VoiceScheduler* audio = engine->Parts().audio;
    ASSERT_NE(audio, nullptr);
    auto chime = MakeGeneratedSample(GeneratedSoundKind::Chime);
    audio->Queue(chime.get(), 1.0f, 0, 0.0f);
    engine->Frame(nullptr, 0);
    // Silent without a device, sounding with one: either way the queue was taken.
    EXPECT_EQ(audio->RequestCount(), 0);
    // The engine owns the audio part, so `audio` dangles from here. The chime is still alive at
    // this point and is freed only at the end of the test.
    delete engine;
    EXPECT_EQ(GetEngine(), nullptr);
}

TEST(AudioDevice, MoreThanTwoChannelsPlayTheFirstTwo)
{
    const int frames = 600;
    std::vector<int16_t> src = RampWave(frames, 3);
    auto sample = WavSample(src, 3, 44100, false);
    ASSERT_EQ(sample->Channels(), 3);
    // Each pan gets a fresh device, so both renders start at source frame 0.
    for (float pan : {0.0f, 0.5f}) {
        auto device = AudioDevice::CreateOffline(44100);
        ASSERT_NE(device->Queue(sample.get(), 1.0f, 0, pan), 0u);
        std::vector<float> out = RenderFrames(*device, frames);
        float left = pan > 0.0f ? 1.0f - pan : 1.0f;
        for (int i = 0; i < frames; ++i) {
            // Source frames are three values wide: 3 * i goes left, 3 * i + 1 goes right, and the
            // third is not heard. With pan 0.5 the left is halved while the right keeps its full
            // level.
            ASSERT_FLOAT_EQ(out[2 * i], left * S(src[3 * i])) << pan << " " << i;
            ASSERT_FLOAT_EQ(out[2 * i + 1], S(src[3 * i + 1])) << pan << " " << i;
        }
    }
}
