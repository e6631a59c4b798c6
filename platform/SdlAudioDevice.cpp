// SDL2 output for the software mixer.
#include "platform/SdlAudioDevice.h"

#include "platform/AudioMixer.h"

#include <SDL.h>

#include <cstring>

SdlAudioDevice::~SdlAudioDevice()
{
    Close();
}

bool SdlAudioDevice::Open(AudioMixer& mixer, const AudioOutputOptions& options)
{
    Close();
    if (options.diskFile && *options.diskFile)
        SDL_setenv("SDL_DISKAUDIOFILE", options.diskFile, 1);
    // A caller-chosen driver wins over the environment; it takes effect only when this call
    // is what starts SDL's audio subsystem.
    if (options.driver && *options.driver && SDL_WasInit(SDL_INIT_AUDIO) == 0)
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, options.driver, SDL_HINT_OVERRIDE);
    int initResult = SDL_InitSubSystem(SDL_INIT_AUDIO);
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    if (initResult != 0)
        return false;
    ownsSubsystem_ = true;

    const char* driver = SDL_GetCurrentAudioDriver();
    bool wrongDriver =
        options.driver && *options.driver && (!driver || std::strcmp(driver, options.driver) != 0);
    if (!driver || std::strcmp(driver, "dummy") == 0 || wrongDriver) {
        Close();
        return false;
    }

    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = options.sampleRate > 0 ? options.sampleRate : 44100;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples =
        Uint16(options.bufferFrames > 0 && options.bufferFrames <= 16384 ? options.bufferFrames : 1024);
    want.callback = &SdlAudioDevice::Callback;
    want.userdata = this;
    SDL_AudioSpec got;
    SDL_zero(got);
    mixer_ = &mixer;
    // Format and channel count are fixed (SDL converts for the hardware); rate and block
    // size may differ, the mixer resamples to whatever rate is granted.
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(
        nullptr, 0, &want, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (id == 0 || got.freq <= 0) {
        if (id != 0)
            SDL_CloseAudioDevice(id);
        mixer_ = nullptr;
        Close();
        return false;
    }
    device_ = id;
    rate_ = got.freq;
    mixer.SetOutputRate(rate_);
    SDL_PauseAudioDevice(id, 0);
    return true;
}

void SdlAudioDevice::Close()
{
    if (device_ != 0) {
        // Closing waits for a running callback to return.
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
    mixer_ = nullptr;
    rate_ = 0;
    if (ownsSubsystem_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        ownsSubsystem_ = false;
    }
}

const char* SdlAudioDevice::DriverName() const
{
    const char* name = device_ ? SDL_GetCurrentAudioDriver() : nullptr;
    return name ? name : "";
}

void SdlAudioDevice::Callback(void* self, unsigned char* stream, int bytes)
{
    auto* device = static_cast<SdlAudioDevice*>(self);
    int frames = bytes / int(2 * sizeof(float));
    if (!device->mixer_ || frames <= 0) {
        std::memset(stream, 0, size_t(bytes));
        return;
    }
    // SDL hands float buffers suitably aligned for the format it was asked for.
    device->mixer_->Mix(reinterpret_cast<float*>(stream), frames);
}
