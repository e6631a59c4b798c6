// VoiceScheduler: decides which sound plays on which of the 16 voices.
//
// Game code never plays a sound directly: it queues a request (a sample, volume, pan and loop
// flag) and gets a handle back at once. Once per frame Update sorts the frame's requests by
// priority and hands them to the voices, stealing the least important voice when all are busy
// and respecting each sample's limit of simultaneous voices; requests that get no voice are
// dropped, never kept for a later frame. The scheduler also fades voices, stops them by handle,
// sample or kind, and frees voices whose sound has ended.
//
// This class decides everything; a device subclass (AudioDevice) carries the decisions out
// through the virtual operations. The base's operations do nothing, so the scheduler runs and
// can be tested without any sound output. Main thread only.
#pragma once

#include <cstdint>

class FrameTimer;
class SoundBank;
class SoundSample;

// One queued play request.
struct VoiceRequest
{
    SoundSample* sample = nullptr;
    int loop = 0;
    float volume = 0.0f; // 0..1
    float pan = 0.0f;    // -1 left .. 1 right
    float priority = 0.0f;
    uint32_t handle = 0;
    float frequencyRatio = 1.0f;
};

// One voice slot.
struct Voice
{
    SoundSample* sample = nullptr; // null: the voice is free
    int loop = 0;
    float priority = 0.0f;
    uint32_t handle = 0;
    float startTime = 0.0f; // game-clock seconds
    int samplesPlayed = 0;  // low 32 bits of the device's played-frame count
    float fadeStartVolume = 0.0f;
    float volume = 0.0f; // current volume 0..1
    float pan = 0.0f;
    float frequencyRatio = 1.0f;
    int paused = 0;
    uint32_t deviceVoice = 0;   // the device's voice, 0 while none exists
    float fadeDuration = 0.0f;  // seconds
    float fadeStartTime = 0.0f; // game-clock seconds
    float fadeTarget = 0.0f;
    int stopAfterFade = 0;
    int fading = 0;
};

// StopVoicesOfKind selectors.
enum : int
{
    StopStreamedVoices = 1,
    StopInMemoryVoices = 2,
    StopAllVoices = 0
};

class VoiceScheduler
{
public:
    static constexpr int kVoiceCount = 16;
    static constexpr int kMaxRequests = 256;

    VoiceScheduler();
    virtual ~VoiceScheduler();
    VoiceScheduler(const VoiceScheduler&) = delete;
    VoiceScheduler& operator=(const VoiceScheduler&) = delete;

    // Loudness of a handle's voice for meters; always 0 here.
    virtual float VoiceLevel(uint32_t handle);

    // Queues a play of slot 0..63 of a bank; 0 for an empty or invalid slot.
    uint32_t PlaySample(SoundBank* bank, int slot, float volume, int loop, float pan);
    // Queues a play; the handle (never 0) comes back at once, before any voice plays it. 0
    // while disabled, for a null sample, or when 256 requests are already queued this frame.
    uint32_t Queue(SoundSample* sample, float volume, int loop, float pan);
    // Stops the voice playing the handle, or drops the handle's queued requests.
    void StopHandle(uint32_t handle);
    void DropRequestsOf(uint32_t handle);
    // Fades the handle's voice to a volume over some seconds, stopping it at the end when
    // stop is set. A request still queued is dropped when stop is set, else left alone.
    void FadeVoice(uint32_t handle, float targetVolume, float seconds, int stop);
    // Pauses (paused != 0) or resumes the handle's voice.
    void PauseHandle(uint32_t handle, int paused);
    // Drops the sample's requests and stops all its voices (a sample calls it before it goes).
    void StopSample(const SoundSample* sample);
    // StopStreamedVoices, StopInMemoryVoices, or any other value for every voice.
    void StopVoicesOfKind(int selector);
    int CountVoicesOf(const SoundSample* sample) const;
    // The per-frame step: streams, reaping, assigning the queued requests, fades.
    void Update();

    // The game clock the scheduler reads (seconds of FrameTimer::Seconds(0)); null reads 0.
    void SetClock(FrameTimer* timer) { clock_ = timer; }
    float Now() const;

    bool Enabled() const { return enabled_ != 0; }
    const Voice& VoiceAt(int index) const { return voices_[index]; }
    int RequestCount() const { return requestCount_; }
    // The voice index playing a handle, or -1.
    int FindVoiceOf(uint32_t handle) const;

    // Every scheduler that exists, so a sample being deleted can detach itself from each.
    static void StopSampleEverywhere(const SoundSample* sample);

protected:
    // Device operations on voice slot v; the base does nothing / reports nothing.
    virtual void ApplyVolume(int v);
    virtual void ApplyPan(int v);
    virtual void ApplyFrequency(int v);
    virtual void StopVoice(int v);
    // 1 when the device voice was made and started.
    virtual int StartVoice(int v);
    // 1 while the device still has sound queued for the voice.
    virtual int VoicePlaying(int v);
    virtual void ApplyPause(int v);
    virtual void UpdateStreams();
    // Bracket the voice changes of one Update, so the device can apply them together.
    virtual void BeginVoiceChanges() {}
    virtual void EndVoiceChanges() {}

    void SetEnabled(int on) { enabled_ = on; }
    // The counter the next handle is made from (it is increased first).
    void SetHandleCounter(uint32_t value) { handleCounter_ = value; }
    Voice& MutableVoice(int index) { return voices_[index]; }

    struct Pick
    {
        bool found = false;
        int index = -1;
        float lowest = 0.0f;
    };
    // The voice to use among all (restriction null) or among those playing one sample.
    Pick PickVoice(const SoundSample* restriction) const;
    void StartRequest(const VoiceRequest& request, int v);
    void FreeVoice(int v);

private:
    uint32_t handleCounter_ = 0;
    VoiceRequest requests_[kMaxRequests];
    int requestCount_ = 0;
    Voice voices_[kVoiceCount];
    int enabled_ = 0;
    FrameTimer* clock_ = nullptr;
};

// The engine's audio device (null without an engine), as the game reaches it.
VoiceScheduler* EngineAudio();
// Plays slot 0..63 of a bank on the engine's audio device; 0 without one.
uint32_t PlaySample(SoundBank* bank, int slot, float volume, int loop, float pan);
