// AudioDevice: the VoiceScheduler that sounds, over the engine's own mixer and an SDL2 output.
//
// It makes one mixer voice for each busy voice slot, submits a sound in memory as one buffer
// (looping it for ever when the voice loops) and streams a long sound through its ring of
// three 64 KiB buffers, at most two queued, refilled once per frame on the main thread. The
// volume goes to the mixer squared, the pan as a 2-output level matrix, the frequency ratio
// up to 2.0.
//
// Without an audio device (none present, or SDL's dummy driver) the scheduler stays disabled:
// every play request returns 0 and the game runs silent.
#pragma once

#include "audio/VoiceScheduler.h"
#include "platform/AudioMixer.h"
#include "platform/SdlAudioDevice.h"

#include <memory>

class Engine;
struct EngineSteps;

class AudioDevice : public VoiceScheduler
{
public:
    // Opens the default output (SDL's choice of driver).
    AudioDevice();
    explicit AudioDevice(const AudioOutputOptions& options);
    ~AudioDevice() override;

    // A device with no output of its own: enabled, and rendered by whoever calls
    // Mixer().Mix (offline rendering, tests, benchmarks).
    static std::unique_ptr<AudioDevice> CreateOffline(int outputRate);

    AudioMixer& Mixer() { return mixer_; }
    bool HasOutput() const { return output_.IsOpen(); }
    const char* DriverName() const { return output_.DriverName(); }

    // The device voice of a slot (0 while none), for inspection.
    MixerVoiceId DeviceVoiceOf(int v) const;

protected:
    void ApplyVolume(int v) override;
    void ApplyPan(int v) override;
    void ApplyFrequency(int v) override;
    void StopVoice(int v) override;
    int StartVoice(int v) override;
    int VoicePlaying(int v) override;
    void ApplyPause(int v) override;
    void UpdateStreams() override;
    void BeginVoiceChanges() override { mixer_.Lock(); }
    void EndVoiceChanges() override { mixer_.Unlock(); }

private:
    struct OfflineTag
    {
    };
    AudioDevice(OfflineTag, int outputRate);
    void FeedStream(int v);

    AudioMixer mixer_;
    SdlAudioDevice output_;
};

// The level matrix for a pan of -1..1: {L, R} for one channel, {L, 0, 0, R} for more (the
// first channel to the left speaker, the second to the right). Returns the floats written.
int PanMatrix(float pan, int channels, float out[4]);

// Fills the engine's audio-device step (create and delete the AudioDevice, with the engine's
// timer as its clock) and its per-frame audio update.
void InstallAudioSteps(EngineSteps& steps);
