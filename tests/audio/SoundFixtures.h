// Sound fixtures the audio tests make themselves: WAV images written field by field, Ogg
// Vorbis encoded at test time, IMA ADPCM blocks, a data folder in a temporary directory, a
// clock the tests drive.
#pragma once

#include "core/FrameTimer.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct WavSpec
{
    uint16_t formatTag = 1;
    uint16_t channels = 1;
    uint32_t rate = 44100;
    uint16_t bits = 16;
    uint16_t blockAlign = 0;    // 0: channels x bits / 8
    uint32_t avgBytes = 0;      // 0: rate x block align
    bool writeCbSize = false;   // 18-byte fmt chunk (cbSize and extra behind it)
    std::vector<uint8_t> extra; // written after cbSize
    const char* formType = "WAVE";
    // Sizes written into the header; ~0u: the true size.
    uint32_t dataSizeField = ~0u;
    uint32_t fmtSizeField = ~0u;
    bool dataBeforeFmt = false;
    bool oddChunkBeforeFmt = false; // an odd-sized "LIST" chunk with its pad byte
};

std::vector<uint8_t> MakeWav(const WavSpec& spec, const std::vector<uint8_t>& data);
std::vector<uint8_t> MakeWavPcm16(const std::vector<int16_t>& samples, int channels, int rate);
std::vector<uint8_t> Pcm16Bytes(const std::vector<int16_t>& samples);
std::vector<int16_t> Pcm16Samples(const uint8_t* bytes, size_t size);

// A sine of `frames` frames per channel (channel c at frequency hz x (c + 1)), amplitude 0..1.
std::vector<int16_t> SineWave(int frames, int channels, int rate, double hz, double amplitude);
// Sample i = i (wrapping at 16 bits), interleaved into `channels` with channel c offset by
// c x 1000: every sample says where it came from.
std::vector<int16_t> RampWave(int frames, int channels);

// Ogg Vorbis of the samples (variable bit rate at the given quality -0.1..1).
std::vector<uint8_t> EncodeOggVorbis(const std::vector<int16_t>& samples, int channels, int rate,
                                     float quality = 0.5f);
// The same stream with the granule position of its last page raised, so it announces more
// samples than it holds (page checksum fixed up).
std::vector<uint8_t> OverstateOggLength(const std::vector<uint8_t>& ogg, int64_t extraFrames);

// Mono IMA ADPCM of the samples, blocks of `blockAlign` bytes; returns the data bytes and the
// samples per block for the format's extra bytes.
std::vector<uint8_t> EncodeImaAdpcm(const std::vector<int16_t>& samples, int blockAlign,
                                    int& samplesPerBlock);

// A temporary data folder made the engine's data root for the test's lifetime.
class TempDataFolder
{
public:
    TempDataFolder();
    ~TempDataFolder();
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    std::string oldRoot_;
};

// A frame timer whose clock the test sets.
class TestClock : public FrameTimer
{
public:
    uint32_t RawTicks() override { return 1; }
    double ElapsedMilliseconds() override { return ms_; }
    // Moves the clock on and ticks the timer (the game clock follows at scale 1).
    void Advance(double seconds)
    {
        ms_ += seconds * 1000.0;
        Update();
    }

private:
    double ms_ = 0.0;
};
