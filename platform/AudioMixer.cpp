// The software mixer: linear-interpolating resampler, buffer queues and gain ramps.
#include "platform/AudioMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Folded into the ramp targets once per block, so the inner loops skip a per-sample multiply; a
// source value of -32768 at gain 1 comes out as -1.0.
constexpr float kSampleScale = 1.0f / 32768.0f;
// Turns the low 32 bits of a 32.32 position into a fraction of a frame: 0x80000000 becomes 0.5.
constexpr float kFracScale = 1.0f / 4294967296.0f;
constexpr float kMinRatio = 1.0f / 1024.0f;

// Copies the two bytes because the caller's buffer need not be 2-byte aligned. The result stays in
// the 16-bit range; kSampleScale is applied later, through the gains.
inline float LoadSample(const uint8_t* frame)
{
    int16_t s;
    std::memcpy(&s, frame, 2);
    return float(s);
}

} // namespace

// A rate of zero or below falls back to 44100, since MixVoice divides by it.
AudioMixer::AudioMixer(int outputRate) : outputRate_(outputRate > 0 ? outputRate : 44100) {}

void AudioMixer::SetOutputRate(int rate)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (rate > 0)
        outputRate_ = rate;
}

// An index of at most 31 leaves index + 1 well inside the low byte. Slot 0 at generation 1 gives
// 0x101.
MixerVoiceId AudioMixer::IdOf(int index, uint32_t generation)
{
    // Low 8 bits: index + 1 (never 0); the rest: the slot's generation.
    return (generation << 8) | uint32_t(index + 1);
}

// Called with the mutex held, and the pointer is good only while it stays held. Comparing the
// whole id rejects one from an earlier use of the slot, whose generation differs.
AudioMixer::SourceVoice* AudioMixer::Find(MixerVoiceId id)
{
    int index = int(id & 0xFF) - 1;
    if (index < 0 || index >= kMaxVoices)
        return nullptr;
    SourceVoice& v = voices_[index];
    if (!v.used || IdOf(index, v.generation) != id)
        return nullptr;
    return &v;
}

MixerVoiceId AudioMixer::CreateVoice(int channels, int sampleRate, float maxFrequencyRatio)
{
    if (channels < 1 || channels > kMaxChannels || sampleRate < 1 || sampleRate > 384000)
        return 0;
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    if (!(maxFrequencyRatio >= 1.0f && maxFrequencyRatio <= 1024.0f))
        return 0;
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    for (int i = 0; i < kMaxVoices; ++i) {
        SourceVoice& v = voices_[i];
        if (v.used)
            continue;
        // The id has 24 bits for the generation, so it wraps there and skips 0.
        uint32_t generation = (v.generation + 1) & 0xFFFFFF;
        if (generation == 0)
            generation = 1;
        v = SourceVoice();
        v.generation = generation;
        v.used = true;
        v.channels = channels;
        v.sampleRate = sampleRate;
        v.maxRatio = maxFrequencyRatio;
        // The default matrix is the stereo identity, which would send a mono source to the left
        // output alone; column 0 must feed both sides.
        if (channels == 1) {
            v.levels[0][0] = 1.0f;
            v.levels[1][0] = 1.0f;
            v.levels[0][1] = v.levels[1][1] = 0.0f;
        }
        return IdOf(i, generation);
    }
    return 0;
}

void AudioMixer::DestroyVoice(MixerVoiceId id)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (SourceVoice* v = Find(id)) {
        // The generation outlives the reset, so the old id stops matching and CreateVoice counts
        // on from it instead of starting over.
        uint32_t generation = v->generation;
        *v = SourceVoice();
        v->generation = generation;
    }
}

bool AudioMixer::SubmitBuffer(MixerVoiceId id, const MixerBuffer& buffer)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    SourceVoice* v = Find(id);
    if (!v || !buffer.data || v->queueCount >= kMaxQueuedBuffers)
        return false;
    // Two bytes per sample: 10 bytes of stereo make 2 frames and the last 2 bytes are dropped.
    // Refusing zero frames also protects the mixing code, which computes nFrames - 1 and takes
    // remainders by the frame count.
    uint32_t frames = buffer.bytes / uint32_t(2 * v->channels);
    if (frames == 0)
        return false;
    // The queue is a ring: with head 3 and 2 buffers queued, the new one lands in slot 1.
    int slot = (v->queueHead + v->queueCount) % kMaxQueuedBuffers;
    v->queue[slot] = buffer;
    v->queueFrames[slot] = frames;
    if (v->queueCount == 0)
        v->position = 0;
    ++v->queueCount;
    v->finished = false;
    return true;
}

void AudioMixer::FlushBuffers(MixerVoiceId id)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (SourceVoice* v = Find(id)) {
        // Credits the part of the head buffer already played before the position is cleared, so
        // samplesPlayed does not jump back.
        v->framesDone += v->position >> 32;
        v->queueHead = v->queueCount = 0;
        v->position = 0;
    }
}

void AudioMixer::SetVolume(MixerVoiceId id, float gain)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (SourceVoice* v = Find(id))
        v->gain = std::isfinite(gain) ? std::max(gain, 0.0f) : 0.0f;
}

void AudioMixer::SetOutputMatrix(MixerVoiceId id, const float* levels, int count)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    SourceVoice* v = Find(id);
    if (!v || !levels)
        return;
    int sources = v->channels;
    for (int d = 0; d < 2; ++d) {
        for (int s = 0; s < 2; ++s) {
            // Rows are as wide as the voice's channel count, not 2: for a 6-channel source the
            // right output's first level is at index 6.
            int at = d * sources + s;
            float level = (s < sources && at < count) ? levels[at] : 0.0f;
            v->levels[d][s] = std::isfinite(level) ? level : 0.0f;
        }
    }
}

void AudioMixer::SetFrequencyRatio(MixerVoiceId id, float ratio)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (SourceVoice* v = Find(id)) {
        // Checked before the clamp because clamp lets NaN through. Infinity also becomes 1, not
        // the voice's maximum.
        if (!std::isfinite(ratio))
            ratio = 1.0f;
        v->ratio = std::clamp(ratio, kMinRatio, v->maxRatio);
    }
}

void AudioMixer::Start(MixerVoiceId id)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (SourceVoice* v = Find(id))
        v->playing = true;
}

void AudioMixer::Stop(MixerVoiceId id)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (SourceVoice* v = Find(id)) {
        v->playing = false;
        // Resuming later starts without a ramp from stale levels.
        v->appliedValid = false;
    }
}

bool AudioMixer::GetState(MixerVoiceId id, MixerVoiceState& state)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    SourceVoice* v = Find(id);
    if (!v) {
        state = MixerVoiceState();
        return false;
    }
    state.buffersQueued = v->queueCount;
    // Adds the whole frames consumed in the head buffer to those of finished buffers, so the count
    // moves within a buffer as well; the fraction is left out.
    state.samplesPlayed = v->framesDone + (v->position >> 32);
    return true;
}

int AudioMixer::ActiveVoiceCount()
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    int n = 0;
    for (const SourceVoice& v : voices_)
        n += (v.used && v.playing && v.queueCount > 0) ? 1 : 0;
    return n;
}

// Walks the queue, taking each passed buffer's length off the index: index 5 over a 3-frame buffer
// becomes index 2 of the next one. A looping buffer is never left; there the index wraps to 2 in
// the same buffer. A mono sample is returned in both a and b.
void AudioMixer::PeekFrame(const SourceVoice& v, int queueOffset, uint32_t index, float& a, float& b)
{
    a = b = 0.0f;
    for (int q = queueOffset; q < v.queueCount; ++q) {
        int slot = (v.queueHead + q) % kMaxQueuedBuffers;
        uint32_t frames = v.queueFrames[slot];
        if (index < frames) {
            const uint8_t* frame = v.queue[slot].data + size_t(index) * size_t(2 * v.channels);
            a = LoadSample(frame);
            b = v.channels > 1 ? LoadSample(frame + 2) : a;
            return;
        }
        if (v.queue[slot].loopForever) {
            index %= frames;
            q -= 1; // the same buffer again
            continue;
        }
        index -= frames;
    }
}

// Adds one voice to out. Each pass of the main loop mixes a run of frames whose two interpolation
// neighbours both lie in the head buffer, then at most one frame at the buffer's end, then moves
// the queue on. The gain ramp runs on across buffer changes. The caller holds the lock.
void AudioMixer::MixVoice(SourceVoice& v, float* out, int frames)
{
    // Source frames per output frame in 32.32 fixed point: 22050 Hz into 44100 Hz at ratio 1 gives
    // 0.5, or 2147483648. The minimum of 1 keeps the position moving, without which the loop could
    // stall.
    double stepReal = double(v.sampleRate) / double(outputRate_) * double(v.ratio) * 4294967296.0;
    uint64_t step = std::max<uint64_t>(1, uint64_t(std::llround(stepReal)));

    float target[2][2];
    for (int d = 0; d < 2; ++d)
        for (int s = 0; s < 2; ++s)
            target[d][s] = v.levels[d][s] * v.gain * kSampleScale;
    float g[2][2];
    float dg[2][2];
    for (int d = 0; d < 2; ++d) {
        for (int s = 0; s < 2; ++s) {
            // With no valid levels from an earlier block the ramp starts at its target, so the
            // increments are zero and the voice begins at full level.
            g[d][s] = v.appliedValid ? v.applied[d][s] : target[d][s];
            dg[d][s] = (target[d][s] - g[d][s]) / float(frames);
        }
    }

    const int stride = 2 * v.channels;
    const bool mono = v.channels == 1;
    int f = 0;
    while (f < frames && v.queueCount > 0) {
        const MixerBuffer& buf = v.queue[v.queueHead];
        const uint32_t nFrames = v.queueFrames[v.queueHead];
        const uint8_t* data = buf.data;
        // Start of the last frame. Below it, the frame after the current one is still inside the
        // buffer, so the fast loops can read it unchecked. A one-frame buffer gives 0 and skips
        // them.
        const uint64_t lastFixed = uint64_t(nFrames - 1) << 32;

        if (v.position < lastFixed) {
            // Number of steps that begin before lastFixed, rounded up: with 4 frames, position 0
            // and a step of one frame it is 3, for frames 0, 1 and 2.
            uint64_t count = (lastFixed - v.position - 1) / step + 1;
            int n = int(std::min<uint64_t>(count, uint64_t(frames - f)));
            uint64_t pos = v.position;
            float* o = out + 2 * f;
            if (mono) {
                float gl = g[0][0], gr = g[1][0];
                const float dgl = dg[0][0], dgr = dg[1][0];
                for (int k = 0; k < n; ++k) {
                    const uint8_t* p = data + size_t(pos >> 32) * 2;
                    float x0 = LoadSample(p), x1 = LoadSample(p + 2);
                    float s = x0 + (x1 - x0) * (float(uint32_t(pos)) * kFracScale);
                    o[2 * k] += gl * s;
                    o[2 * k + 1] += gr * s;
                    gl += dgl;
                    gr += dgr;
                    pos += step;
                }
                // Hands the advanced gains back, so that the end-of-buffer frame and the next
                // buffer continue the ramp where this run stopped.
                g[0][0] = gl;
                g[1][0] = gr;
            } else {
                float gll = g[0][0], glr = g[0][1], grl = g[1][0], grr = g[1][1];
                for (int k = 0; k < n; ++k) {
                    const uint8_t* p = data + size_t(pos >> 32) * size_t(stride);
                    float frac = float(uint32_t(pos)) * kFracScale;
                    float a0 = LoadSample(p), b0 = LoadSample(p + 2);
                    float a1 = LoadSample(p + stride), b1 = LoadSample(p + stride + 2);
                    float a = a0 + (a1 - a0) * frac;
                    float b = b0 + (b1 - b0) * frac;
                    o[2 * k] += gll * a + glr * b;
                    o[2 * k + 1] += grl * a + grr * b;
                    gll += dg[0][0];
                    glr += dg[0][1];
                    grl += dg[1][0];
                    grr += dg[1][1];
                    pos += step;
                }
                g[0][0] = gll;
                g[0][1] = glr;
                g[1][0] = grl;
                g[1][1] = grr;
            }
            v.position = pos;
            f += n;
        }

        // A large step may already have jumped past the whole buffer, in which case nothing is
        // read here. When upsampling, several passes in a row can land on this last frame.
        if (f < frames && (v.position >> 32) < nFrames) {
            // The buffer's last frame: its interpolation partner is the first frame of what
            // follows (the buffer itself when it loops); at the end of everything queued the
            // frame is held, or faded to silence when the sound has ended.
            uint32_t i = uint32_t(v.position >> 32);
            const uint8_t* p = data + size_t(i) * size_t(stride);
            float a0 = LoadSample(p);
            float b0 = v.channels > 1 ? LoadSample(p + 2) : a0;
            float a1, b1;
            if (buf.loopForever) {
                a1 = LoadSample(data);
                b1 = v.channels > 1 ? LoadSample(data + 2) : a1;
            } else if (v.queueCount > 1) {
                PeekFrame(v, 1, 0, a1, b1);
            } else if (buf.endOfStream) {
                a1 = b1 = 0.0f;
            } else {
                a1 = a0;
                b1 = b0;
            }
            float frac = float(uint32_t(v.position)) * kFracScale;
            float a = a0 + (a1 - a0) * frac;
            float b = b0 + (b1 - b0) * frac;
            float* o = out + 2 * f;
            if (mono) {
                o[0] += g[0][0] * a;
                o[1] += g[1][0] * a;
            } else {
                o[0] += g[0][0] * a + g[0][1] * b;
                o[1] += g[1][0] * a + g[1][1] * b;
            }
            // This frame counts as one step of the ramp too, or the gains would fall short of the
            // target at the block's end.
            for (int d = 0; d < 2; ++d)
                for (int s = 0; s < 2; ++s)
                    g[d][s] += dg[d][s];
            v.position += step;
            ++f;
        }

        // Past the end of the head buffer: loop it or move on to the next one.
        while (v.queueCount > 0) {
            const MixerBuffer& head = v.queue[v.queueHead];
            uint64_t headFrames = v.queueFrames[v.queueHead];
            if ((v.position >> 32) < headFrames)
                break;
            if (head.loopForever) {
                // Removes all completed rounds at once: position 10.5 in a 4-frame loop drops 2
                // rounds, leaving 2.5 and adding 8 to framesDone.
                uint64_t whole = (v.position >> 32) / headFrames;
                v.position -= (whole * headFrames) << 32;
                v.framesDone += whole * headFrames;
                continue;
            }
            // Keeps the overshoot: 4.25 in a 4-frame buffer starts the next one at 0.25, so the
            // spacing of samples is even across the join.
            v.position -= headFrames << 32;
            v.framesDone += headFrames;
            if (head.endOfStream)
                v.finished = true;
            v.queueHead = (v.queueHead + 1) % kMaxQueuedBuffers;
            --v.queueCount;
        }
        // With nothing left to carry into, the overshoot is dropped and a later buffer starts at
        // its first frame.
        if (v.queueCount == 0)
            v.position = 0;
    }

    // Stores the exact target instead of the stepped gains, so rounding in the ramp does not build
    // up from block to block.
    for (int d = 0; d < 2; ++d)
        for (int s = 0; s < 2; ++s)
            v.applied[d][s] = target[d][s];
    v.appliedValid = true;
}

void AudioMixer::Mix(float* out, int frames)
{
    if (!out || frames <= 0)
        return;
    // Cleared first because voices add into the block; with no voice playing the result is
    // silence.
    std::fill(out, out + size_t(frames) * 2, 0.0f);
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    for (SourceVoice& v : voices_) {
        if (v.used && v.playing && v.queueCount > 0)
            MixVoice(v, out, frames);
    }
    // Limited after summing, since voices that are each in range can exceed it together.
    for (int i = 0; i < frames * 2; ++i)
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
}
