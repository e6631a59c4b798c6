// The cost of the game's sound: 16 voices (8 streamed, 8 decoded in memory, mono and stereo,
// some resampled, all panned) mixed for one second of 44.1 kHz stereo, in blocks of 1024
// frames with the per-frame scheduler update (stream refills included) before each block.
// The "core_fraction" counter is CPU seconds per second of sound: 0.01 is 1% of one core.
#include "audio/AudioDevice.h"
#include "audio/SoundFile.h"
#include "audio/SoundSample.h"
#include "core/ByteReader.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

std::vector<uint8_t> ToneWav(int frames, int channels, int rate, double hz)
{
    ByteWriter data;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            data.I16(int16_t(std::lround(8000.0 * std::sin(2.0 * M_PI * hz * (c + 1) * i / rate))));
    ByteWriter w;
    w.Text("RIFF");
    w.U32(uint32_t(36 + data.Size()));
    w.Text("WAVEfmt ");
    w.U32(16);
    w.U16(1);
    w.U16(uint16_t(channels));
    w.U32(uint32_t(rate));
    w.U32(uint32_t(rate * channels * 2));
    w.U16(uint16_t(channels * 2));
    w.U16(16);
    w.Text("data");
    w.U32(uint32_t(data.Size()));
    w.Bytes(data.Bytes().data(), data.Size());
    return w.Bytes();
}

std::unique_ptr<SoundSample> MakeSample(bool streamed, int channels, int rate, double seconds, double hz)
{
    auto file = std::make_unique<SoundFile>();
    file->OpenWav(ToneWav(int(seconds * rate), channels, rate, hz));
    auto sample = std::make_unique<SoundSample>(16, 1.0f, 0);
    if (streamed)
        sample->LoadStreamFrom(std::move(file), "stream");
    else
        sample->LoadSoundFrom(std::move(file), "sound");
    return sample;
}

void BM_Mix16Voices(benchmark::State& state)
{
    const int rate = 44100;
    const int block = 1024;
    auto device = AudioDevice::CreateOffline(rate);
    std::vector<std::unique_ptr<SoundSample>> samples;
    for (int i = 0; i < 8; ++i) {
        // Music-like streams: long, looping, stereo and mono at the output rate.
        samples.push_back(MakeSample(true, i % 2 ? 1 : 2, rate, 3.0, 110.0 + 20 * i));
        // Effects: short, looping, decoded whole, half of them at 22.05 kHz.
        samples.push_back(MakeSample(false, i % 2 ? 2 : 1, i % 2 ? rate : 22050, 0.7, 300.0 + 50 * i));
    }
    for (size_t i = 0; i < samples.size(); ++i)
        device->Queue(samples[i].get(), 0.5f + 0.03f * float(i), 1, -1.0f + 0.125f * float(i));
    device->Update();
    std::vector<float> out(size_t(block) * 2);
    double busySeconds = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int done = 0; done < rate; done += block) {
            device->Update();
            device->Mixer().Mix(out.data(), std::min(block, rate - done));
        }
        benchmark::DoNotOptimize(out.data());
        busySeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["voices"] = double(device->Mixer().ActiveVoiceCount());
    // Each iteration is one second of sound.
    state.counters["core_fraction"] = state.iterations() ? busySeconds / double(state.iterations()) : 0.0;
}
BENCHMARK(BM_Mix16Voices)->Unit(benchmark::kMillisecond);

} // namespace
