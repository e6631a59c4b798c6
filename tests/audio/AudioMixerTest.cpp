// The software mixer, rendered straight into memory.
#include "platform/AudioMixer.h"
#include "audio/SoundFixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Fills the output with 123 before mixing, so a Mix that adds to the buffer instead of overwriting
// it, or that leaves frames unwritten, fails the comparisons. The result holds two floats per
// frame, left at 2 * i and right at 2 * i + 1.
std::vector<float> Render(AudioMixer& mixer, int frames)
{
    std::vector<float> out(size_t(frames) * 2, 123.0f);
    mixer.Mix(out.data(), frames);
    return out;
}

// The buffer borrows the vector's memory through a raw pointer, so the vector has to outlive the
// returned buffer and must not be resized while it is in use.
MixerBuffer BufferOf(const std::vector<uint8_t>& bytes, bool loop = false, bool end = true)
{
    MixerBuffer b;
    b.data = bytes.data();
    b.bytes = uint32_t(bytes.size());
    b.loopForever = loop;
    b.endOfStream = end;
    return b;
}

// Dividing by 32768 maps -32768 to exactly -1 and 16384 to 0.5, while 32767 stays just below 1.
float S(int16_t v)
{
    return float(v) / 32768.0f;
}

} // namespace

// The level matrix is ordered by output first: all inputs of the left output, then all inputs of
// the right. The crossed case {0, 1, 1, 0} therefore sends the second input left and the first one
// right, at half gain.
TEST(AudioMixer, GainAndLevelsOfMonoAndStereoVoices)
{
    std::vector<int16_t> mono = RampWave(64, 1);
    // Channel 1 of the ramp lies 1000 above channel 0 (frame 5 holds 5 and 1005), so a mix-up of
    // channels or frames changes the result.
    std::vector<int16_t> stereo = RampWave(64, 2);
    std::vector<uint8_t> monoBytes = Pcm16Bytes(mono), stereoBytes = Pcm16Bytes(stereo);
    struct Case
    {
        const char* what;
        int channels;
        std::vector<float> levels;
        float gain;
    };
    for (const Case& c :
         {Case{"mono L,R", 1, {1.0f, 0.75f}, 0.25f}, Case{"stereo routed", 2, {1.0f, 0, 0, 0.5f}, 1.0f},
          Case{"stereo crossed", 2, {0, 1.0f, 1.0f, 0}, 0.5f}}) {
        AudioMixer mixer(44100);
        MixerVoiceId id = mixer.CreateVoice(c.channels, 44100, 2.0f);
        ASSERT_NE(id, 0u);
        ASSERT_TRUE(mixer.SubmitBuffer(id, BufferOf(c.channels == 1 ? monoBytes : stereoBytes)));
        // Gain and levels are set before the voice starts, and the checks expect them in full from
        // frame 0 on, with no ramp up to them.
        mixer.SetVolume(id, c.gain);
        mixer.SetOutputMatrix(id, c.levels.data(), int(c.levels.size()));
        mixer.Start(id);
        std::vector<float> out = Render(mixer, 64);
        for (int i = 0; i < 64; ++i) {
            float a = c.channels == 1 ? S(mono[i]) : S(stereo[2 * i]);
            float b = c.channels == 1 ? 0.0f : S(stereo[2 * i + 1]);
            int n = c.channels;
            float wantL = c.gain * (c.levels[0] * a + (n > 1 ? c.levels[1] * b : 0.0f));
            // The right output's row starts at index n. With one channel that is levels[1]; with
            // two it is levels[2] and levels[3].
            float wantR = c.gain * (c.levels[n] * a + (n > 1 ? c.levels[n + 1] * b : 0.0f));
            ASSERT_FLOAT_EQ(out[2 * i], wantL) << c.what << " frame " << i;
            ASSERT_FLOAT_EQ(out[2 * i + 1], wantR) << c.what << " frame " << i;
        }
    }
}

TEST(AudioMixer, LoopedBufferRepeatsAndStaysQueued)
{
    std::vector<int16_t> src = RampWave(10, 1);
    std::vector<uint8_t> bytes = Pcm16Bytes(src);
    AudioMixer mixer(44100);
    MixerVoiceId id = mixer.CreateVoice(1, 44100, 2.0f);
    ASSERT_TRUE(mixer.SubmitBuffer(id, BufferOf(bytes, true)));
    mixer.Start(id);
    // 35 frames are three and a half passes over the 10 source frames, so the last one, frame 34,
    // has to be src[4].
    std::vector<float> out = Render(mixer, 35);
    for (int i = 0; i < 35; ++i)
        ASSERT_FLOAT_EQ(out[2 * i], S(src[i % 10])) << i;
    MixerVoiceState state;
    ASSERT_TRUE(mixer.GetState(id, state));
    // A looping buffer is never used up and still counts as queued. The played count runs on
    // through the passes instead of restarting at each one.
    EXPECT_EQ(state.buffersQueued, 1);
    EXPECT_EQ(state.samplesPlayed, 35u);
}

TEST(AudioMixer, FrequencyRatioAndRateConversion)
{
    std::vector<int16_t> src = SineWave(400, 1, 22050, 100.0, 0.5);
    std::vector<uint8_t> bytes = Pcm16Bytes(src);
    {
        AudioMixer mixer(44100);
        MixerVoiceId id = mixer.CreateVoice(1, 44100, 2.0f);
        mixer.SubmitBuffer(id, BufferOf(bytes));
        mixer.SetFrequencyRatio(id, 3.0f); // limited to the voice's 2.0
        mixer.Start(id);
        std::vector<float> out = Render(mixer, 100);
        // At the limited ratio of 2 the voice takes every second source frame. An unlimited ratio
        // of 3 would put src[3] at output frame 1, where src[2] is expected.
        for (int k = 0; k < 100; ++k)
            ASSERT_FLOAT_EQ(out[2 * k], S(src[2 * k])) << k;
        MixerVoiceState state;
        mixer.GetState(id, state);
        // The count is in source frames: 100 output frames at two source frames each.
        EXPECT_EQ(state.samplesPlayed, 200u);
    }
    {
        // 22.05 kHz into 44.1 kHz: every other output frame lies halfway between two inputs.
        AudioMixer mixer(44100);
        MixerVoiceId id = mixer.CreateVoice(1, 22050, 2.0f);
        mixer.SubmitBuffer(id, BufferOf(bytes));
        mixer.Start(id);
        std::vector<float> out = Render(mixer, 200);
        // Output frame 2k lies at index 4k and matches source frame k. Frame 2k + 1 lies at 4k +
        // 2, reads at position k + 0.5 and has to be the mean of its two neighbours.
        for (int k = 0; k < 100; ++k) {
            ASSERT_FLOAT_EQ(out[4 * k], S(src[k])) << k;
            ASSERT_NEAR(out[4 * k + 2], (S(src[k]) + S(src[k + 1])) / 2, 1e-6) << k;
        }
    }
}

TEST(AudioMixer, QueuedBuffersPlayBackToBack)
{
    // Seven and nine frames make 16, so a render of 20 crosses the join and also runs past the end
    // of the queue.
    std::vector<int16_t> a = RampWave(7, 2), b = SineWave(9, 2, 44100, 1000, 0.3);
    std::vector<uint8_t> aBytes = Pcm16Bytes(a), bBytes = Pcm16Bytes(b);
    AudioMixer mixer(44100);
    MixerVoiceId id = mixer.CreateVoice(2, 44100, 2.0f);
    ASSERT_TRUE(mixer.SubmitBuffer(id, BufferOf(aBytes, false, false)));
    ASSERT_TRUE(mixer.SubmitBuffer(id, BufferOf(bBytes)));
    mixer.Start(id);
    MixerVoiceState state;
    mixer.GetState(id, state);
    EXPECT_EQ(state.buffersQueued, 2);
    std::vector<float> out = Render(mixer, 20);
    for (int i = 0; i < 16; ++i) {
        // Frame 7 is the first of b, which has to follow a[12] without a gap or a repeated frame.
        int16_t want = i < 7 ? a[2 * i] : b[2 * (i - 7)];
        ASSERT_FLOAT_EQ(out[2 * i], S(want)) << i;
    }
    // Exact zeros here show that the mixer writes silence after the data ends, since Render had
    // put 123 there.
    for (int i = 16; i < 20; ++i)
        ASSERT_EQ(out[2 * i], 0.0f) << i;
    mixer.GetState(id, state);
    EXPECT_EQ(state.buffersQueued, 0);
    EXPECT_EQ(state.samplesPlayed, 16u);
}

// Zero is the id of a refused voice. The first four calls each break one condition: no channels,
// too many channels, no sample rate, and a highest ratio below 1.
TEST(AudioMixer, RefusalsAndStaleIds)
{
    AudioMixer mixer(44100);
    EXPECT_EQ(mixer.CreateVoice(0, 44100, 2.0f), 0u);
    EXPECT_EQ(mixer.CreateVoice(9, 44100, 2.0f), 0u);
    EXPECT_EQ(mixer.CreateVoice(1, 0, 2.0f), 0u);
    EXPECT_EQ(mixer.CreateVoice(1, 44100, 0.5f), 0u);

    std::vector<uint8_t> bytes = Pcm16Bytes(RampWave(8, 2));
    MixerVoiceId id = mixer.CreateVoice(2, 44100, 2.0f);
    MixerBuffer tooSmall = BufferOf(bytes);
    tooSmall.bytes = 3; // less than one frame
    EXPECT_FALSE(mixer.SubmitBuffer(id, tooSmall));
    EXPECT_FALSE(mixer.SubmitBuffer(id, MixerBuffer()));
    // The two refused submits above must not have taken a place in the queue, or it would fill up
    // before kMaxQueuedBuffers.
    for (int i = 0; i < AudioMixer::kMaxQueuedBuffers; ++i)
        EXPECT_TRUE(mixer.SubmitBuffer(id, BufferOf(bytes)));
    EXPECT_FALSE(mixer.SubmitBuffer(id, BufferOf(bytes)));

    mixer.DestroyVoice(id);
    MixerVoiceId next = mixer.CreateVoice(2, 44100, 2.0f);
    EXPECT_NE(next, id); // the slot is reused under a new id
    MixerVoiceState state;
    EXPECT_FALSE(mixer.GetState(id, state));
    EXPECT_FALSE(mixer.SubmitBuffer(id, BufferOf(bytes)));
    // Starting the old id must not start the new voice that sits in its slot, so the active count
    // stays at 0.
    mixer.Start(id);
    EXPECT_EQ(mixer.ActiveVoiceCount(), 0);

    // Counting starts at 1 because `next` still holds a voice. The loop fills the remaining places
    // and the call after it is refused.
    for (int i = 1; i < AudioMixer::kMaxVoices; ++i)
        EXPECT_NE(mixer.CreateVoice(1, 44100, 2.0f), 0u);
    EXPECT_EQ(mixer.CreateVoice(1, 44100, 2.0f), 0u);
}

TEST(AudioMixer, StopHoldsThePositionAndVolumeChangesRamp)
{
    // A constant input of 0.5 makes each output value simply half of the current gain.
    std::vector<int16_t> src(4000, 16384);
    std::vector<uint8_t> bytes = Pcm16Bytes(src);
    AudioMixer mixer(44100);
    MixerVoiceId id = mixer.CreateVoice(1, 44100, 2.0f);
    mixer.SubmitBuffer(id, BufferOf(bytes));
    mixer.Start(id);
    Render(mixer, 100);
    mixer.Stop(id);
    std::vector<float> silent = Render(mixer, 50);
    EXPECT_EQ(silent[0], 0.0f);
    MixerVoiceState state;
    mixer.GetState(id, state);
    // The 50 frames rendered while stopped don't count, so the voice goes on from source frame 100
    // when started again.
    EXPECT_EQ(state.samplesPlayed, 100u);
    mixer.Start(id);
    Render(mixer, 100);

    // From gain 1 to gain 0 over the next block, then silent.
    mixer.SetVolume(id, 0.0f);
    // The gain falls in a straight line over the whole block of 100 frames, giving about 0.5, 0.25
    // and 0 at frames 0, 50 and 99. One frame changes the output by 0.005, so the tolerance of
    // 0.01 leaves open whether the first step falls before or after frame 0.
    std::vector<float> ramp = Render(mixer, 100);
    EXPECT_NEAR(ramp[0], 0.5f, 0.01f);
    EXPECT_NEAR(ramp[2 * 50], 0.25f, 0.01f);
    EXPECT_NEAR(ramp[2 * 99], 0.0f, 0.01f);
    // The ramp ends with its block, so the next one starts at exactly 0.
    EXPECT_EQ(Render(mixer, 10)[0], 0.0f);
}

TEST(AudioMixer, OutputIsLimited)
{
    std::vector<int16_t> loud(16, 32767);
    std::vector<uint8_t> bytes = Pcm16Bytes(loud);
    AudioMixer mixer(44100);
    for (int i = 0; i < 3; ++i) {
        MixerVoiceId id = mixer.CreateVoice(1, 44100, 2.0f);
        mixer.SubmitBuffer(id, BufferOf(bytes));
        mixer.Start(id);
    }
    std::vector<float> out = Render(mixer, 8);
    // Three voices add up to almost 3. A single one gives 32767 / 32768, so exactly 1 can come
    // only from the limit.
    EXPECT_EQ(out[0], 1.0f);
}

TEST(AudioMixer, ResamplingRunsSmoothlyAcrossBufferBoundaries)
{
    // A straight line split over three buffers stays a straight line when read at a fractional
    // step: the interpolation partner of a buffer's last frame is the next buffer's first.
    std::vector<int16_t> line(300);
    for (int i = 0; i < 300; ++i)
        line[size_t(i)] = int16_t(i * 100);
    std::vector<uint8_t> a = Pcm16Bytes({line.begin(), line.begin() + 100});
    // The middle buffer holds a single frame, which makes it the partner of frame 99 and also the
    // start of the pair with frame 101. Interpolation has to pass through two joins in a row.
    std::vector<uint8_t> b = Pcm16Bytes({line.begin() + 100, line.begin() + 101});
    std::vector<uint8_t> c = Pcm16Bytes({line.begin() + 101, line.end()});
    AudioMixer mixer(48000);
    MixerVoiceId id = mixer.CreateVoice(1, 44100, 2.0f);
    ASSERT_TRUE(mixer.SubmitBuffer(id, BufferOf(a, false, false)));
    ASSERT_TRUE(mixer.SubmitBuffer(id, BufferOf(b, false, false)));
    ASSERT_TRUE(mixer.SubmitBuffer(id, BufferOf(c)));
    mixer.Start(id);
    // The step is 0.91875 source frames. Output frame 108 reads at 99.225, between the first and
    // second buffers, and frame 109 at about 100.14, between the second and third.
    const double step = 44100.0 / 48000.0;
    std::vector<float> out = Render(mixer, 300);
    // Positions from 299 on would have no following source frame to interpolate with, so the
    // comparison stops short of them.
    for (int k = 0; k < 300 && double(k) * step < 299.0; ++k)
        ASSERT_NEAR(out[2 * k], float(100.0 * step * k / 32768.0), 2e-5) << k;
}
