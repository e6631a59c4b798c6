// The program's own chime and tune.
#include "audio/GeneratedSound.h"

#include "audio/SoundFile.h"
#include "audio/SoundSample.h"
#include "core/ByteReader.h"

#include <cmath>

namespace {

// Synthesises two sounds as 16-bit PCM, wraps them in a WAV image and feeds that image through the
// ordinary SoundFile decoder, so the result takes the same path as a sound read from disk.
// GeneratedWavImage computes each sample in floating point, ToSample converts it and WavImage
// writes the header in front. MakeGeneratedSample then has a SoundSample either decode the image
// whole or keep the decoder for streaming.
constexpr double kPi = 3.14159265358979323846;

// Clamping comes before scaling, so the result stays within -32000..32000 and a mix that exceeds
// full scale flattens instead of wrapping round in 16 bits.
int16_t ToSample(double v)
{
    v = v > 1.0 ? 1.0 : v < -1.0 ? -1.0 : v;
    return int16_t(std::lround(v * 32000.0));
}

std::vector<uint8_t> WavImage(const std::vector<int16_t>& pcm, int channels, int rate)
{
    ByteWriter w;
    uint32_t dataBytes = uint32_t(pcm.size() * 2);
    w.Text("RIFF");
    // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the fmt chunk and 8 for the
    // data header make 36, plus the samples.
    w.U32(36 + dataBytes);
    w.Text("WAVE");
    w.Text("fmt ");
    w.U32(16);
    w.U16(1);
    w.U16(uint16_t(channels));
    w.U32(uint32_t(rate));
    w.U32(uint32_t(rate * channels * 2));
    w.U16(uint16_t(channels * 2));
    w.U16(16);
    w.Text("data");
    w.U32(dataBytes);
    for (int16_t s : pcm)
        w.I16(s);
    return std::move(w.Bytes());
}

} // namespace

std::vector<uint8_t> GeneratedWavImage(GeneratedSoundKind kind, int sampleRate)
{
    if (sampleRate < 8000)
        sampleRate = 8000;
    std::vector<int16_t> pcm;
    if (kind == GeneratedSoundKind::Chime) {
        // Two partials with an exponential decay.
        int frames = sampleRate * 6 / 10;
        pcm.resize(size_t(frames));
        for (int i = 0; i < frames; ++i) {
            double t = double(i) / sampleRate;
            // The second factor ramps up over the first 5 ms (0.005 * 200 = 1) so the start does
            // not click; by 0.6 s the decay is down to about 0.03.
            double envelope = std::exp(-6.0 * t) * std::fmin(1.0, t * 200.0);
            double v = 0.5 * std::sin(2 * kPi * 880.0 * t) + 0.25 * std::sin(2 * kPi * 1320.0 * t);
            pcm[size_t(i)] = ToSample(envelope * v);
        }
        return WavImage(pcm, 1, sampleRate);
    }
    // Eight notes of half a second, a soft bass under them, each note faded in and out so
    // the loop point does not click.
    static const double kNotes[8] = {261.63, 329.63, 392.00, 523.25, 392.00, 329.63, 293.66, 246.94};
    int noteFrames = sampleRate / 2;
    int frames = noteFrames * 8;
    pcm.resize(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        int note = i / noteFrames;
        double t = double(i % noteFrames) / sampleRate;
        // t runs from 0 to 0.5 within a note, so the gain rises over the first 25 ms (0.025 * 40 =
        // 1) and falls over the last 25 ms.
        double edge = std::fmin(1.0, std::fmin(t, 0.5 - t) * 40.0);
        double lead = 0.3 * edge * std::sin(2 * kPi * kNotes[note] * t);
        // 65 Hz: a whole number of cycles in the loop.
        double bass = 0.2 * std::sin(2 * kPi * 65.0 * double(i) / sampleRate);
        // Left peaks at 0.24 + 0.2 = 0.44 and right at 0.3 + 0.16 = 0.46, so the clamp in ToSample
        // does not distort the tune.
        pcm[size_t(i) * 2] = ToSample(lead * 0.8 + bass);
        pcm[size_t(i) * 2 + 1] = ToSample(lead + bass * 0.8);
    }
    return WavImage(pcm, 2, sampleRate);
}

std::unique_ptr<SoundSample> MakeGeneratedSample(GeneratedSoundKind kind, float priority)
{
    bool chime = kind == GeneratedSoundKind::Chime;
    auto file = std::make_unique<SoundFile>();
    if (!file->OpenWav(GeneratedWavImage(kind)))
        return nullptr;
    auto sample = std::make_unique<SoundSample>(chime ? 4 : 1, priority, 0);
    int ok = chime ? sample->LoadSoundFrom(std::move(file), "$$$Chime")
                   : sample->LoadStreamFrom(std::move(file), "$$$Tune");
    return ok ? std::move(sample) : nullptr;
}
