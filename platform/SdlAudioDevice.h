// SdlAudioDevice: an SDL2 audio output whose callback renders an AudioMixer.
//
// The output is interleaved float stereo at the rate SDL grants (44.1 kHz asked for). The
// callback runs on SDL's audio thread and does nothing but AudioMixer::Mix. Opening fails when
// SDL has no audio device, and also under SDL's "dummy" driver: a game then runs silent rather
// than mixing into nothing.
#pragma once

class AudioMixer;

struct AudioOutputOptions
{
    // SDL audio driver to use ("disk", "pulseaudio", ...); null or empty: SDL's own choice
    // (the SDL_AUDIODRIVER environment variable, else the first that works).
    const char* driver = nullptr;
    // For the "disk" driver: the file the raw output is written to.
    const char* diskFile = nullptr;
    int sampleRate = 44100;
    // Frames per callback.
    int bufferFrames = 1024;
};

class SdlAudioDevice
{
public:
    SdlAudioDevice() = default;
    virtual ~SdlAudioDevice();
    SdlAudioDevice(const SdlAudioDevice&) = delete;
    SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

    // Opens the output and starts the callback; the mixer's output rate is set to the rate
    // obtained. False (nothing left open) without a usable device.
    bool Open(AudioMixer& mixer, const AudioOutputOptions& options = AudioOutputOptions());
    // Stops the callback (it is not running when this returns) and closes the device.
    void Close();
    bool IsOpen() const { return device_ != 0; }
    int SampleRate() const { return rate_; }
    // The SDL driver in use while open, else "".
    const char* DriverName() const;

private:
    static void Callback(void* self, unsigned char* stream, int bytes);

    unsigned device_ = 0;
    bool ownsSubsystem_ = false;
    int rate_ = 0;
    AudioMixer* mixer_ = nullptr;
};
