// AudioMixer: the engine's software mixer of source voices.
//
// Each source voice plays 16-bit signed little-endian PCM (one or more channels, any rate)
// from a small queue of caller-owned buffers, with a gain, a 2-output level matrix and a
// frequency ratio, into interleaved float stereo at the output rate. The main thread creates,
// feeds and steers voices; the audio thread calls Mix. Every call takes the mixer's lock for a
// few microseconds; nothing in here allocates, reads a file or waits on anything else, so the
// audio thread never stalls on the main thread's I/O. Lock/Unlock let the main thread apply a
// frame's worth of changes at once, so two voices started together start in the same block.
//
// Buffers are read in place: their bytes must stay valid and unchanged until the voice has
// consumed them (its queued count dropped) or was destroyed.
#pragma once

#include <cstdint>
#include <mutex>

struct MixerBuffer
{
    const uint8_t* data = nullptr;
    uint32_t bytes = 0;
    // Plays the buffer again and again until the voice is stopped or destroyed.
    bool loopForever = false;
    // The last buffer of a sound; the voice has nothing further to play after it.
    bool endOfStream = false;
};

struct MixerVoiceState
{
    // Buffers submitted and not yet fully played.
    int buffersQueued = 0;
    // Source frames played since the voice was created.
    uint64_t samplesPlayed = 0;
};

// 0 names no voice; a destroyed voice's id is never handed out again soon (a generation count
// is part of it), so a stale id is ignored.
using MixerVoiceId = uint32_t;

class AudioMixer
{
public:
    static constexpr int kMaxVoices = 32;
    static constexpr int kMaxQueuedBuffers = 4;
    static constexpr int kMaxChannels = 8;

    explicit AudioMixer(int outputRate = 44100);
    virtual ~AudioMixer() = default;
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    int OutputRate() const { return outputRate_; }
    // Changes the rate Mix produces; voices keep playing at their own pitch.
    void SetOutputRate(int rate);

    // A stopped voice with unit gain, a centred matrix and ratio 1. 0 when the format is not
    // playable (channels 1..8, rate 1..384000, ratio limit 1..1024) or every voice is taken.
    MixerVoiceId CreateVoice(int channels, int sampleRate, float maxFrequencyRatio);
    void DestroyVoice(MixerVoiceId id);
    // Appends a buffer; false for an unknown voice, a full queue, no data, or a size that is
    // not a whole number of frames (the partial frame is then ignored, a size below one frame
    // fails).
    bool SubmitBuffer(MixerVoiceId id, const MixerBuffer& buffer);
    // Drops every queued buffer (the voice keeps its settings and its played count).
    void FlushBuffers(MixerVoiceId id);
    // Linear gain applied to every channel (0..any).
    void SetVolume(MixerVoiceId id, float gain);
    // Levels from each source channel to the left and right outputs, as levels[dest x
    // sourceChannels + source]: {L, R} for mono, {LL, LR, RL, RR} for stereo. Source channels
    // beyond the second are not mixed; count is the number of floats given (2 x channels at
    // most is read, missing ones count as 0).
    void SetOutputMatrix(MixerVoiceId id, const float* levels, int count);
    // Pitch and speed factor, limited to 1/1024 .. the voice's maximum.
    void SetFrequencyRatio(MixerVoiceId id, float ratio);
    void Start(MixerVoiceId id);
    void Stop(MixerVoiceId id);
    // False for an unknown voice (state zeroed).
    bool GetState(MixerVoiceId id, MixerVoiceState& state);
    int ActiveVoiceCount();

    // Renders frames of interleaved float stereo into out (overwriting it), limited to -1..1.
    // Called on the audio thread.
    void Mix(float* out, int frames);

    // Holds the lock across several calls (re-entrant on the holding thread).
    void Lock() { mutex_.lock(); }
    void Unlock() { mutex_.unlock(); }

private:
    struct SourceVoice
    {
        uint32_t generation = 0;
        bool used = false;
        bool playing = false;
        int channels = 1;
        int sampleRate = 44100;
        float maxRatio = 2.0f;
        float ratio = 1.0f;
        float gain = 1.0f;
        float levels[2][2] = {{1.0f, 0.0f}, {0.0f, 1.0f}};
        // Levels x gain as applied in the last block; the next block ramps from these so a
        // change of volume or pan does not click.
        float applied[2][2] = {};
        bool appliedValid = false;
        MixerBuffer queue[kMaxQueuedBuffers];
        uint32_t queueFrames[kMaxQueuedBuffers] = {};
        int queueHead = 0;
        int queueCount = 0;
        // Position inside the head buffer: source frames in 32.32 fixed point.
        uint64_t position = 0;
        uint64_t framesDone = 0;
        bool finished = false;
    };

    SourceVoice* Find(MixerVoiceId id);
    static MixerVoiceId IdOf(int index, uint32_t generation);
    void MixVoice(SourceVoice& v, float* out, int frames);
    // Frame `index` of buffer `slot` of the queue, or of the buffers that follow it (for the
    // interpolation partner of a buffer's last frame); 0 past the end of what is queued.
    static void PeekFrame(const SourceVoice& v, int queueOffset, uint32_t index, float& a, float& b);

    std::recursive_mutex mutex_;
    int outputRate_;
    SourceVoice voices_[kMaxVoices];
};
