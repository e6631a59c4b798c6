// The mixer on a second thread, as SDL's audio thread runs it, while the main thread plays,
// streams, fades, stops and deletes sounds (run under ThreadSanitizer and AddressSanitizer).
#include "audio/AudioDevice.h"
#include "audio/SoundFile.h"
#include "audio/SoundFixtures.h"
#include "audio/SoundSample.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Builds the sample from a WAV image in memory, so no data folder is needed. The file moves into
// the sample, which owns it from then on.
std::unique_ptr<SoundSample> Sample(int frames, int channels, bool streamed, int maxVoices)
{
    auto file = std::make_unique<SoundFile>();
    file->OpenWav(MakeWavPcm16(SineWave(frames, channels, 44100, 220.0 * channels, 0.3), channels, 44100));
    auto sample = std::make_unique<SoundSample>(maxVoices, 1.0f, 1);
    if (streamed)
        sample->LoadStreamFrom(std::move(file), "stream");
    else
        sample->LoadSoundFrom(std::move(file), "sound");
    return sample;
}

} // namespace

TEST(AudioThreads, MixingWhileTheMainThreadChangesEverything)
{
    auto device = AudioDevice::CreateOffline(44100);
    // The device and both atomics are declared before the thread that captures them by reference,
    // and the thread is joined before they go out of scope.
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::thread audioThread([&] {
        std::vector<float> out(512 * 2);
        // Relaxed order is enough because neither atomic guards other data; join orders everything
        // the thread did before the final checks.
        while (!stop.load(std::memory_order_relaxed)) {
            device->Mixer().Mix(out.data(), 512);
            blocks.fetch_add(1, std::memory_order_relaxed);
            std::this_thread::yield();
        }
    });

    for (int round = 0; round < 6; ++round) {
        std::vector<std::unique_ptr<SoundSample>> samples;
        // 40000 stereo frames take 160000 bytes, so this stream has to be refilled while it plays.
        // The 3000 mono frames below take just 6000.
        samples.push_back(Sample(40000, 2, true, 1)); // more than two stream blocks
        samples.push_back(Sample(3000, 1, true, 1));
        samples.push_back(Sample(2000, 1, false, 4));
        samples.push_back(Sample(500, 2, false, 2));
        std::vector<uint32_t> handles;
        for (int frame = 0; frame < 40; ++frame) {
            SoundSample* s = samples[size_t(frame) % samples.size()].get();
            uint32_t h = device->Queue(s, 0.2f + 0.02f * float(frame % 40), frame % 3 == 0,
                                       float(frame % 5) / 2.0f - 1.0f);
            handles.push_back(h);
            // Frame 10 fades the handle queued at frame 5, whose sound may have ended or been
            // replaced by then, so old handles are exercised too.
            if (frame % 7 == 3)
                device->FadeVoice(handles[size_t(frame) / 2], 0.0f, 0.05f, 1);
            if (frame % 11 == 5)
                device->StopHandle(handles[size_t(frame) / 3]);
            if (frame == 20)
                device->StopVoicesOfKind(StopStreamedVoices);
            if (frame == 30)
                samples[2].reset(); // deleted while it may be playing
            // The empty entry is removed before frame 34, which would otherwise be the next to
            // pick index 2 and queue a null sample.
            if (frame == 31)
                samples.erase(samples.begin() + 2);
            device->Update();
            std::this_thread::yield();
        }
        // The rest go with their voices still busy.
    }
    stop = true;
    audioThread.join();
    EXPECT_GT(blocks.load(), 0);
    // A voice that still names a sample here would point at one that has been deleted, since the
    // samples of each round are gone.
    for (int v = 0; v < VoiceScheduler::kVoiceCount; ++v)
        EXPECT_EQ(device->VoiceAt(v).sample, nullptr) << v;
}
