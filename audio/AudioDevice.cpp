// The scheduler's decisions carried out on the mixer: voices, buffers, streams, levels.
#include "audio/AudioDevice.h"

#include "audio/SoundSample.h"
#include "core/Engine.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kMaxFrequencyRatio = 2.0f;
// Decode passes one voice may make in one frame (at most two buffers are queued, plus a loop
// restart or two); a bound, so a decoder that misbehaves cannot hold the frame.
constexpr int kMaxFeedPasses = 8;

} // namespace

int PanMatrix(float pan, int channels, float out[4])
{
    if (std::isnan(pan))
        pan = 0.0f;
    float left = 1.0f;
    float right = 1.0f;
    if (pan < 0.0f)
        right = 1.0f - std::fabs(std::fmax(pan, -1.0f));
    else if (pan > 0.0f)
        left = 1.0f - std::fmin(pan, 1.0f);
    if (channels <= 1) {
        out[0] = left;
        out[1] = right;
        return 2;
    }
    out[0] = left;
    out[1] = 0.0f;
    out[2] = 0.0f;
    out[3] = right;
    return 4;
}

AudioDevice::AudioDevice() : AudioDevice(AudioOutputOptions()) {}

AudioDevice::AudioDevice(const AudioOutputOptions& options)
{
    if (output_.Open(mixer_, options))
        SetEnabled(1);
}

AudioDevice::AudioDevice(OfflineTag, int outputRate) : mixer_(outputRate)
{
    SetEnabled(1);
}

std::unique_ptr<AudioDevice> AudioDevice::CreateOffline(int outputRate)
{
    return std::unique_ptr<AudioDevice>(new AudioDevice(OfflineTag(), outputRate));
}

AudioDevice::~AudioDevice()
{
    // The callback has stopped once the output is closed; nothing reads a sample after that.
    output_.Close();
    for (int v = 0; v < kVoiceCount; ++v) {
        Voice& voice = MutableVoice(v);
        if (voice.deviceVoice)
            mixer_.DestroyVoice(voice.deviceVoice);
        voice.deviceVoice = 0;
    }
    SetEnabled(0);
}

MixerVoiceId AudioDevice::DeviceVoiceOf(int v) const
{
    return v >= 0 && v < kVoiceCount ? VoiceAt(v).deviceVoice : 0;
}

void AudioDevice::ApplyVolume(int v)
{
    const Voice& voice = VoiceAt(v);
    if (voice.deviceVoice)
        mixer_.SetVolume(voice.deviceVoice, voice.volume * voice.volume);
}

void AudioDevice::ApplyPan(int v)
{
    const Voice& voice = VoiceAt(v);
    if (!voice.deviceVoice || !voice.sample)
        return;
    int channels = voice.sample->Channels();
    float pair[4];
    int count = PanMatrix(voice.pan, channels, pair);
    if (channels <= 2) {
        mixer_.SetOutputMatrix(voice.deviceVoice, pair, count);
        return;
    }
    // More channels: the rows are channels long (levels[out x channels + source]); the first
    // channel goes left, the second right, the rest are not heard.
    float levels[2 * AudioMixer::kMaxChannels] = {};
    channels = std::min(channels, int(AudioMixer::kMaxChannels));
    levels[0] = pair[0];
    levels[channels + 1] = pair[3];
    mixer_.SetOutputMatrix(voice.deviceVoice, levels, 2 * channels);
}

void AudioDevice::ApplyFrequency(int v)
{
    const Voice& voice = VoiceAt(v);
    if (voice.deviceVoice)
        mixer_.SetFrequencyRatio(voice.deviceVoice, voice.frequencyRatio);
}

void AudioDevice::StopVoice(int v)
{
    Voice& voice = MutableVoice(v);
    if (voice.deviceVoice)
        mixer_.DestroyVoice(voice.deviceVoice);
    voice.deviceVoice = 0;
}

int AudioDevice::StartVoice(int v)
{
    Voice& voice = MutableVoice(v);
    SoundSample* sample = voice.sample;
    if (!sample || sample->Kind() == SampleEmpty)
        return 0;
    MixerVoiceId id = mixer_.CreateVoice(sample->Channels(), sample->SampleRate(), kMaxFrequencyRatio);
    if (!id)
        return 0;
    if (sample->Kind() == SampleStreamed) {
        // Played before: start again from the top. The stream update fills the buffers.
        if (sample->StreamDecoded() > 0 || sample->RingIndex() != 0)
            sample->Rewind();
    } else {
        MixerBuffer buffer;
        buffer.data = sample->Data();
        buffer.bytes = uint32_t(sample->DataSize());
        buffer.loopForever = voice.loop != 0;
        buffer.endOfStream = true;
        if (!mixer_.SubmitBuffer(id, buffer)) {
            mixer_.DestroyVoice(id);
            return 0;
        }
    }
    voice.deviceVoice = id;
    ApplyFrequency(v);
    ApplyVolume(v);
    ApplyPan(v);
    mixer_.Start(id);
    return 1;
}

int AudioDevice::VoicePlaying(int v)
{
    const Voice& voice = VoiceAt(v);
    MixerVoiceState state;
    if (!voice.deviceVoice || !mixer_.GetState(voice.deviceVoice, state))
        return 0;
    return state.buffersQueued != 0 ? 1 : 0;
}

void AudioDevice::ApplyPause(int v)
{
    const Voice& voice = VoiceAt(v);
    if (!voice.deviceVoice)
        return;
    if (voice.paused)
        mixer_.Stop(voice.deviceVoice);
    else
        mixer_.Start(voice.deviceVoice);
}

void AudioDevice::UpdateStreams()
{
    for (int v = 0; v < kVoiceCount; ++v) {
        Voice& voice = MutableVoice(v);
        if (!voice.deviceVoice || !voice.sample)
            continue;
        if (voice.sample->Kind() == SampleStreamed) {
            FeedStream(v);
        } else {
            MixerVoiceState state;
            mixer_.GetState(voice.deviceVoice, state);
            voice.samplesPlayed = int(uint32_t(state.samplesPlayed));
        }
    }
}

void AudioDevice::FeedStream(int v)
{
    Voice& voice = MutableVoice(v);
    SoundSample* sample = voice.sample;
    for (int pass = 0; pass < kMaxFeedPasses && sample->StreamDecoded() < sample->StreamTotal(); ++pass) {
        MixerVoiceState state;
        mixer_.GetState(voice.deviceVoice, state);
        voice.samplesPlayed = int(uint32_t(state.samplesPlayed));
        if (state.buffersQueued >= 2)
            break;
        int ring = sample->RingIndex();
        size_t got = sample->DecodeNextBlock();
        if (got == 0) {
            // The decoder ran dry before the announced end: the stream ends here. A loop
            // starts over, unless there was nothing to play at all.
            bool nothing = sample->StreamDecoded() == 0;
            sample->EndStreamHere();
            if (voice.loop && !nothing) {
                sample->RestartStream();
                voice.startTime += sample->StreamSeconds();
                continue;
            }
            if (nothing)
                voice.loop = 0; // let the scheduler free the voice once it is silent
            break;
        }
        MixerBuffer buffer;
        buffer.data = sample->RingBuffer(ring);
        buffer.bytes = uint32_t(got);
        if (sample->StreamDecoded() >= sample->StreamTotal()) {
            if (voice.loop) {
                sample->RestartStream();
                voice.startTime += sample->StreamSeconds();
            }
            buffer.endOfStream = true;
        }
        mixer_.SubmitBuffer(voice.deviceVoice, buffer);
        sample->AdvanceRing();
    }
}

void InstallAudioSteps(EngineSteps& steps)
{
    steps.step[EngineStepAudioDevice].create = [](Engine& engine) {
        auto* device = new AudioDevice();
        device->SetClock(engine.Timer());
        engine.Parts().audio = device;
        // No sound output is not a failure: the game runs silent.
        return 1;
    };
    steps.step[EngineStepAudioDevice].destroy = [](Engine& engine) {
        delete engine.Parts().audio;
        engine.Parts().audio = nullptr;
    };
    steps.frame.updateAudio = [](Engine& engine) {
        if (VoiceScheduler* audio = engine.Parts().audio)
            audio->Update();
    };
}
