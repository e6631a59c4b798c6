// The sound tool's recipes: short sounds made of tones and noise bursts under envelopes, and
// speech packs of voiced syllables, rendered to 16-bit mono PCM WAV files. The same recipe gives
// the same bytes on every run.
//
// Recipe text, one item a line ('#' starts a comment):
//   rate HZ                        the sample rate of the sounds that follow (22050 at first)
//   sound NAME SECONDS             a sound of that length, written as "NAME.wav"; the layer
//                                  lines below it (indented or not) are mixed into it:
//   music NAME SECONDS             the same, written as "NAME.ogg" (Ogg Vorbis)
//   tone START LENGTH GAIN [freq F0 [F1]] [wave sine|square|saw|triangle] [options]
//                                  a tone gliding from F0 to F1 Hz (exponentially)
//   noise START LENGTH GAIN [lowpass A] [options]
//                                  white noise, optionally through a one-pole low pass whose
//                                  coefficient A (0..1] smooths more as it falls
//     options: attack S (linear rise), decay S (exponential fall, time constant), release S
//              (linear fall at the end; 0.005 unless given), tremolo HZ DEPTH, seed N
//   voice PACK PITCH FORMANT [seed N]
//                                  a speaker: its base pitch in Hz and a scale of its formants
//   line NAME COUNT SYLLABLE[; SYLLABLE...]
//                                  for every voice, samples NAME1 .. NAMECOUNT of the pack,
//                                  written as "<folder>/<PACK>/<NAME><i>.wav" (the folder given
//                                  by "speech FOLDER", "Sound/DLC" at first); a syllable is
//                                  SECONDS PITCH0 PITCH1 VOWEL [GAIN]: pitches relative to the
//                                  voice's, the vowel one of a e i o u; each sample varies the
//                                  pitch and length a little
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct RenderedSound
{
    std::string path; // relative, with ".wav" or ".ogg"
    std::vector<uint8_t> bytes;
};

// The WAV file of 16-bit mono samples at a rate: the RIFF header, a 16-byte "fmt " chunk and
// the "data" chunk.
std::vector<uint8_t> MonoWavFile(const std::vector<int16_t>& samples, int rate);

// Every Ogg file the tool writes carries this stream serial, so two runs give the same bytes.
constexpr uint32_t kOggStreamSerial = 0x5A594652u;

// The Ogg Vorbis file of 16-bit mono samples at a rate (variable bit rate, low quality: the
// demo's music is small); empty if the encoder refuses the rate.
std::vector<uint8_t> MonoOggFile(const std::vector<int16_t>& samples, int rate);

// Every sound of a recipe text, in the order given; false with "line N: ..." in `error`.
bool RenderRecipes(std::string_view text, std::vector<RenderedSound>& out, std::string& error);
