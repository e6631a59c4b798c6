// Sounds the program makes itself instead of reading them from data: a short chime and a
// looping tune, as WAV images in memory. Tools use them to check the sound path end to end
// (decode, scheduling, streaming, output) on a machine without the game's data.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class SoundSample;

enum class GeneratedSoundKind : int
{
    Chime, // about 0.6 s, mono: decoded whole into memory
    Tune,  // about 4 s of stereo, looping cleanly: streamed
};

// The sound as a 16-bit PCM WAV file image at the given rate.
std::vector<uint8_t> GeneratedWavImage(GeneratedSoundKind kind, int sampleRate = 22050);
// The sound as a sample: the chime decoded into memory (up to 4 voices), the tune streamed.
std::unique_ptr<SoundSample> MakeGeneratedSample(GeneratedSoundKind kind, float priority = 1.0f);
