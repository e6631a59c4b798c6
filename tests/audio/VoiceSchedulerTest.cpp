// The voice scheduler over a device that records what it is told and plays what the test says.
#include "audio/VoiceScheduler.h"
#include "audio/SoundBank.h"
#include "audio/SoundFixtures.h"
#include "audio/SoundSample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs the scheduler's decisions without sound hardware. Tests queue requests, advance a clock
// held by the device and call Update, which turns requests into voices through the overridden
// start, stop and volume calls. Those calls write to a log and keep a playing flag per voice,
// which the scheduler reads back through VoicePlaying. A test can clear a flag to act out a sound
// that ended, or make starting fail. Handles returned by Queue are then looked up to see which
// requests hold a voice.
class RecordingDevice : public VoiceScheduler
{
public:
    RecordingDevice()
    {
        // Queue returns 0 while the scheduler is disabled, so it is enabled before any test can
        // use the device.
        SetEnabled(1);
        SetClock(&clock);
    }
    // The clock is a member of this class and is destroyed before the base part, so the base must
    // let go of its pointer here first.
    ~RecordingDevice() override { SetClock(nullptr); }

    TestClock clock;
    std::vector<std::string> log;
    bool playing[kVoiceCount] = {};
    bool startSucceeds = true;

    using VoiceScheduler::SetEnabled;
    void SetHandleCounterForTest(uint32_t value) { SetHandleCounter(value); }

protected:
    void ApplyVolume(int v) override { log.push_back("volume " + std::to_string(v)); }
    void StopVoice(int v) override
    {
        log.push_back("stop " + std::to_string(v));
        playing[v] = false;
    }
    int StartVoice(int v) override
    {
        // The attempt is logged before its outcome is decided, so a failed start also appears in
        // the log.
        log.push_back("start " + std::to_string(v));
        playing[v] = startSucceeds;
        return startSucceeds ? 1 : 0;
    }
    int VoicePlaying(int v) override { return playing[v] ? 1 : 0; }
};

// Builds a sample from a 64-frame mono wave. The file object passes to the sample, which the
// caller owns and must keep alive while its voices are wanted, because deleting it stops them.
std::unique_ptr<SoundSample> MakeSample(float priority, int maxVoices = 16, int replaceOwn = 0,
                                        bool streamed = false)
{
    auto sample = std::make_unique<SoundSample>(maxVoices, priority, replaceOwn);
    auto file = std::make_unique<SoundFile>();
    EXPECT_EQ(file->OpenWav(MakeWavPcm16(RampWave(64, 1), 1, 22050)), 1);
    int ok = streamed ? sample->LoadStreamFrom(std::move(file), "fixture")
                      : sample->LoadSoundFrom(std::move(file), "fixture");
    EXPECT_EQ(ok, 1);
    // In-memory samples are given their settings again after loading. A streamed sample keeps a
    // limit of one voice whatever is set, as StreamedSamplesHaveOneVoice checks.
    if (!streamed)
        sample->SetSchedulingSettings(maxVoices, priority, replaceOwn);
    return sample;
}

// A voice counts as busy while it has a sample, whether or not the device reports it as playing.
int BusyVoices(const VoiceScheduler& s)
{
    int n = 0;
    for (int v = 0; v < VoiceScheduler::kVoiceCount; ++v)
        n += s.VoiceAt(v).sample ? 1 : 0;
    return n;
}

} // namespace

TEST(VoiceScheduler, SeventeenEqualLoopsLeaveTheLastRequestOut)
{
    RecordingDevice d;
    auto sample = MakeSample(0.5f);
    std::vector<uint32_t> handles;
    // All 17 requests meet in one Update with equal priority, so queue order decides and the first
    // 16 take the voices.
    for (int i = 0; i < 17; ++i)
        handles.push_back(d.Queue(sample.get(), 1.0f, 1, 0.0f));
    d.Update();
    EXPECT_EQ(BusyVoices(d), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_GE(d.FindVoiceOf(handles[i]), 0) << i;
    EXPECT_EQ(d.FindVoiceOf(handles[16]), -1);
    // The loser is dropped and does not wait for a later Update.
    EXPECT_EQ(d.RequestCount(), 0);
}

TEST(VoiceScheduler, HigherPriorityRequestsWinTheVoices)
{
    RecordingDevice d;
    auto quiet = MakeSample(0.2f);
    auto loud = MakeSample(0.9f);
    std::vector<uint32_t> quietHandles, loudHandles;
    for (int i = 0; i < 16; ++i)
        quietHandles.push_back(d.Queue(quiet.get(), 1.0f, 1, 0.0f));
    // Queued last, yet at 0.901 it outranks the sixteen requests at 0.201, and the last of those
    // goes without a voice.
    loudHandles.push_back(d.Queue(loud.get(), 1.0f, 1, 0.0f));
    d.Update();
    EXPECT_GE(d.FindVoiceOf(loudHandles[0]), 0);
    EXPECT_EQ(d.FindVoiceOf(quietHandles[15]), -1);
    // Priority = volume x sample priority + 0.001.
    EXPECT_FLOAT_EQ(d.VoiceAt(d.FindVoiceOf(loudHandles[0])).priority, 0.901f);
}

TEST(VoiceScheduler, RequestStealsOnlyALowerPriorityVoice)
{
    struct Case
    {
        float lowestVoice;
        bool stolen;
    };
    // The request ranks 0.501. A lowest voice at 0.601 keeps its place, while one at 0.401 is
    // stolen; the fifteen others at 0.701 are out of reach in both cases.
    for (Case c : {Case{0.6f, false}, Case{0.4f, true}}) {
        RecordingDevice d;
        auto busy = MakeSample(0.7f);
        auto low = MakeSample(c.lowestVoice);
        auto request = MakeSample(0.5f);
        for (int i = 0; i < 15; ++i)
            d.Queue(busy.get(), 1.0f, 1, 0.0f);
        uint32_t lowHandle = d.Queue(low.get(), 1.0f, 1, 0.0f);
        d.Update();
        ASSERT_EQ(BusyVoices(d), 16);
        uint32_t h = d.Queue(request.get(), 1.0f, 1, 0.0f);
        // Time moves on so that the busy voices are older than the new request.
        d.clock.Advance(0.02);
        d.Update();
        EXPECT_EQ(d.FindVoiceOf(h) >= 0, c.stolen) << c.lowestVoice;
        EXPECT_EQ(d.FindVoiceOf(lowHandle) >= 0, !c.stolen) << c.lowestVoice;
    }
}

TEST(VoiceScheduler, OldestOfTheLowestVoicesIsStolen)
{
    RecordingDevice d;
    auto high = MakeSample(0.9f);
    auto low = MakeSample(0.3f);
    for (int i = 0; i < 14; ++i)
        d.Queue(high.get(), 1.0f, 1, 0.0f);
    // Each group is started by its own Update with the clock moved between them, which gives the
    // two low voices different ages. At the final Update the older has run for 0.2 s and the newer
    // for 0.1 s.
    d.Update();
    d.clock.Advance(0.1);
    uint32_t older = d.Queue(low.get(), 1.0f, 1, 0.0f);
    d.Update();
    d.clock.Advance(0.1);
    uint32_t newer = d.Queue(low.get(), 1.0f, 1, 0.0f);
    d.Update();
    ASSERT_EQ(BusyVoices(d), 16);
    int olderVoice = d.FindVoiceOf(older);
    auto request = MakeSample(0.5f);
    uint32_t h = d.Queue(request.get(), 1.0f, 1, 0.0f);
    d.clock.Advance(0.1);
    d.Update();
    EXPECT_EQ(d.FindVoiceOf(older), -1);
    EXPECT_GE(d.FindVoiceOf(newer), 0);
    // The new sound takes over the very voice number that the older one held.
    EXPECT_EQ(d.FindVoiceOf(h), olderVoice);
}

TEST(VoiceScheduler, EqualAgesGoToTheLaterVoice)
{
    RecordingDevice d;
    auto same = MakeSample(0.3f);
    for (int i = 0; i < 16; ++i)
        d.Queue(same.get(), 1.0f, 1, 0.0f);
    // One Update starts all sixteen without the clock moving, so priority and age both tie, and
    // the highest voice number, 15, is the one taken.
    d.Update();
    auto request = MakeSample(0.9f);
    uint32_t h = d.Queue(request.get(), 1.0f, 1, 0.0f);
    d.Update();
    EXPECT_EQ(d.FindVoiceOf(h), 15);
}

TEST(VoiceScheduler, VoiceLimitWithAndWithoutReplaceOwn)
{
    for (int replaceOwn : {1, 0}) {
        RecordingDevice d;
        auto sample = MakeSample(0.5f, 1, replaceOwn);
        uint32_t first = d.Queue(sample.get(), 1.0f, 1, 0.0f);
        d.Update();
        ASSERT_GE(d.FindVoiceOf(first), 0);
        int voice = d.FindVoiceOf(first);
        // At volume 0.1 this request ranks 0.051 against the playing voice's 0.501, so it could
        // not win on priority. With replaceOwn it takes the voice anyway; without it, the limit of
        // 1 drops the request although fifteen voices are free.
        uint32_t second = d.Queue(sample.get(), 0.1f, 1, 0.0f);
        d.clock.Advance(0.02);
        d.Update();
        EXPECT_EQ(d.CountVoicesOf(sample.get()), 1);
        if (replaceOwn) {
            // Restarted on its own voice whatever the priorities.
            EXPECT_EQ(d.FindVoiceOf(second), voice);
            EXPECT_EQ(d.FindVoiceOf(first), -1);
        } else {
            EXPECT_EQ(d.FindVoiceOf(second), -1);
            EXPECT_EQ(d.FindVoiceOf(first), voice);
        }
    }
}

TEST(VoiceScheduler, ReplaceOwnWithNoVoiceOfItsOwnIsDropped)
{
    RecordingDevice d;
    // A limit of 0 is reached before anything plays, and there is no earlier voice to restart.
    // Queue still hands out a handle, and the request disappears in Update.
    auto sample = MakeSample(0.5f, 0, 1);
    uint32_t h = d.Queue(sample.get(), 1.0f, 0, 0.0f);
    EXPECT_NE(h, 0u);
    d.Update();
    EXPECT_EQ(BusyVoices(d), 0);
}

TEST(VoiceScheduler, FadeToSilenceWithStopFreesTheVoice)
{
    RecordingDevice d;
    auto sample = MakeSample(0.5f);
    uint32_t h = d.Queue(sample.get(), 0.8f, 1, 0.0f);
    d.Update();
    int v = d.FindVoiceOf(h);
    ASSERT_GE(v, 0);
    // The fade runs in a straight line from 0.8 to 0 over 2 s: 0.6 after 0.5 s and 0.2 after 1.5
    // s. At 2 s the stop flag frees the voice.
    d.FadeVoice(h, 0.0f, 2.0f, 1);
    d.clock.Advance(0.5);
    d.Update();
    EXPECT_FLOAT_EQ(d.VoiceAt(v).volume, 0.6f);
    d.clock.Advance(1.0);
    d.Update();
    EXPECT_FLOAT_EQ(d.VoiceAt(v).volume, 0.2f);
    d.clock.Advance(0.5);
    d.Update();
    EXPECT_EQ(d.FindVoiceOf(h), -1);
    EXPECT_EQ(d.VoiceAt(v).sample, nullptr);
    EXPECT_EQ(d.log.back(), "stop " + std::to_string(v));
}

TEST(VoiceScheduler, FadeStartedAtClockZeroStillRuns)
{
    RecordingDevice d;
    auto sample = MakeSample(0.5f);
    uint32_t h = d.Queue(sample.get(), 1.0f, 1, 0.0f);
    d.Update();
    // The clock has not been advanced yet, so the fade starts at its first reading. After 0.25 of
    // 1 s the volume is 0.75.
    d.FadeVoice(h, 0.0f, 1.0f, 0);
    d.clock.Advance(0.25);
    d.Update();
    EXPECT_FLOAT_EQ(d.VoiceAt(d.FindVoiceOf(h)).volume, 0.75f);
    // This goes to 1.25 s, past the end of the fade, and the volume must rest at 0 instead of
    // going below it.
    d.clock.Advance(1.0);
    d.Update();
    // Without the stop flag the voice stays, silent.
    ASSERT_GE(d.FindVoiceOf(h), 0);
    EXPECT_FLOAT_EQ(d.VoiceAt(d.FindVoiceOf(h)).volume, 0.0f);
}

TEST(VoiceScheduler, StopAndFadeOfAQueuedRequest)
{
    struct Case
    {
        const char* what;
        bool dropped;
    };
    for (Case c : {Case{"stop", true}, Case{"fade+stop", true}, Case{"fade", false}}) {
        RecordingDevice d;
        auto sample = MakeSample(0.5f);
        // No Update runs before the stop or fade, so the handle still names a waiting request and
        // not a voice.
        uint32_t h = d.Queue(sample.get(), 1.0f, 1, 0.0f);
        std::string what = c.what;
        if (what == "stop")
            d.StopHandle(h);
        else
            d.FadeVoice(h, 0.0f, 1.0f, what == "fade+stop");
        d.Update();
        EXPECT_EQ(d.FindVoiceOf(h) == -1, c.dropped) << c.what;
    }
}

TEST(VoiceScheduler, HandleAfterTheLastIsOne)
{
    RecordingDevice d;
    auto sample = MakeSample(0.5f);
    // The counter holds the last handle given. After 0xFFFFFFFF it must skip 0, because Queue
    // returns 0 to mean refused.
    d.SetHandleCounterForTest(0xFFFFFFFEu);
    EXPECT_EQ(d.Queue(sample.get(), 1.0f, 0, 0.0f), 0xFFFFFFFFu);
    EXPECT_EQ(d.Queue(sample.get(), 1.0f, 0, 0.0f), 1u);
    EXPECT_EQ(d.Queue(sample.get(), 1.0f, 0, 0.0f), 2u);
}

TEST(VoiceScheduler, QueueRefusals)
{
    RecordingDevice d;
    auto sample = MakeSample(0.5f);
    EXPECT_EQ(d.Queue(nullptr, 1.0f, 0, 0.0f), 0u);
    for (int i = 0; i < VoiceScheduler::kMaxRequests; ++i)
        ASSERT_NE(d.Queue(sample.get(), 1.0f, 0, 0.0f), 0u);
    // A full queue refuses the request and returns 0. Update empties the queue, so the next
    // request is accepted.
    EXPECT_EQ(d.Queue(sample.get(), 1.0f, 0, 0.0f), 0u);
    d.Update();
    EXPECT_NE(d.Queue(sample.get(), 1.0f, 0, 0.0f), 0u);

    d.SetEnabled(0);
    EXPECT_EQ(d.Queue(sample.get(), 1.0f, 0, 0.0f), 0u);
}

TEST(VoiceScheduler, VolumeIsLimitedToZeroToOne)
{
    RecordingDevice d;
    auto sample = MakeSample(1.0f);
    // Values outside the range are limited, not refused: 3.0 plays at 1.0, and -1.0 still takes a
    // voice, at 0.
    uint32_t loud = d.Queue(sample.get(), 3.0f, 1, 0.0f);
    uint32_t negative = d.Queue(sample.get(), -1.0f, 1, 0.0f);
    d.Update();
    EXPECT_FLOAT_EQ(d.VoiceAt(d.FindVoiceOf(loud)).volume, 1.0f);
    EXPECT_FLOAT_EQ(d.VoiceAt(d.FindVoiceOf(negative)).volume, 0.0f);
}

TEST(VoiceScheduler, PlaySampleChecksTheSlot)
{
    RecordingDevice d;
    SoundBank bank("Effects");
    ASSERT_EQ(bank.Adopt(3, MakeSample(0.5f)), 1);
    EXPECT_NE(d.PlaySample(&bank, 3, 1.0f, 0, 0.0f), 0u);
    // Slot 3 is the one filled here. The others must give 0 without a request being queued, and so
    // must a null bank.
    for (int slot : {-1, 0, 63, 64, 1000})
        EXPECT_EQ(d.PlaySample(&bank, slot, 1.0f, 0, 0.0f), 0u) << slot;
    EXPECT_EQ(d.PlaySample(nullptr, 3, 1.0f, 0, 0.0f), 0u);
}

TEST(VoiceScheduler, EndedSoundsAreReapedLoopsAreKept)
{
    RecordingDevice d;
    auto sample = MakeSample(0.5f);
    uint32_t once = d.Queue(sample.get(), 1.0f, 0, 0.0f);
    uint32_t loop = d.Queue(sample.get(), 1.0f, 1, 0.0f);
    d.Update();
    int vOnce = d.FindVoiceOf(once);
    int vLoop = d.FindVoiceOf(loop);
    // The device now reports both voices as silent. The next Update frees the one-shot, but a loop
    // holds its voice.
    d.playing[vOnce] = d.playing[vLoop] = false;
    d.Update();
    EXPECT_EQ(d.FindVoiceOf(once), -1);
    EXPECT_EQ(d.FindVoiceOf(loop), vLoop);
}

TEST(VoiceScheduler, VoiceTheDeviceCannotStartIsFreed)
{
    RecordingDevice d;
    // Loops survive a silent device, so a failed start has to free the voice itself, or the loop
    // would go on holding a voice that never sounded.
    d.startSucceeds = false;
    auto sample = MakeSample(0.5f);
    uint32_t loop = d.Queue(sample.get(), 1.0f, 1, 0.0f);
    d.Update();
    EXPECT_EQ(d.FindVoiceOf(loop), -1);
    EXPECT_EQ(BusyVoices(d), 0);
}

TEST(VoiceScheduler, StopVoicesOfKindSelectors)
{
    struct Case
    {
        int selector;
        bool streamedLeft;
        bool inMemoryLeft;
    };
    // Selector 7 matches none of the named kinds and stops everything, like StopAllVoices.
    for (Case c : {Case{StopStreamedVoices, false, true}, Case{StopInMemoryVoices, true, false},
                   Case{StopAllVoices, false, false}, Case{7, false, false}}) {
        RecordingDevice d;
        auto music = MakeSample(0.5f, 1, 0, true);
        auto effect = MakeSample(0.5f);
        uint32_t m = d.Queue(music.get(), 1.0f, 1, 0.0f);
        uint32_t e = d.Queue(effect.get(), 1.0f, 1, 0.0f);
        d.Update();
        // The streamed voice is paused first, to check that a paused voice is stopped like a
        // running one.
        d.PauseHandle(m, 1);
        d.StopVoicesOfKind(c.selector);
        EXPECT_EQ(d.FindVoiceOf(m) >= 0, c.streamedLeft) << c.selector;
        EXPECT_EQ(d.FindVoiceOf(e) >= 0, c.inMemoryLeft) << c.selector;
    }
}

TEST(VoiceScheduler, DeletingASampleStopsItsVoicesAndRequests)
{
    RecordingDevice d;
    auto sample = MakeSample(0.5f);
    uint32_t playing = d.Queue(sample.get(), 1.0f, 1, 0.0f);
    d.Update();
    int v = d.FindVoiceOf(playing);
    d.Queue(sample.get(), 1.0f, 1, 0.0f);
    // One voice is playing and one request is waiting. Both must go during the deletion itself,
    // with no Update in between, since each refers to the sample.
    sample.reset();
    EXPECT_EQ(d.VoiceAt(v).sample, nullptr);
    EXPECT_EQ(d.RequestCount(), 0);
    EXPECT_EQ(d.log.back(), "stop " + std::to_string(v));
}

TEST(VoiceScheduler, StreamedSamplesHaveOneVoice)
{
    SoundBank bank("Music");
    auto sample = MakeSample(0.5f, 1, 0, true);
    EXPECT_EQ(sample->MaxVoices(), 1);
    // Asking for 8 voices changes nothing for a streamed sample.
    sample->SetSchedulingSettings(8, 0.5f, 0);
    EXPECT_EQ(sample->MaxVoices(), 1);
}

TEST(VoiceScheduler, PrioritiesBeyondTheStartingMarkStillPickARealVoice)
{
    // Every voice busy above the 10,000,000 the search starts from.
    struct Case
    {
        float requestPriority;
        int replaceOwn; // the request is for the busy sample itself, at its voice limit
        bool plays;
    };
    // The busy voices rank about 2e7. A request at 4e7 steals one, an equal 2e7 does not, and one
    // at 1.0 gets in only because replaceOwn restarts a voice of the same sample.
    for (Case c : {Case{4e7f, 0, true}, Case{2e7f, 0, false}, Case{1.0f, 1, true}}) {
        RecordingDevice d;
        auto busy = MakeSample(2e7f, 16, c.replaceOwn);
        for (int i = 0; i < 16; ++i)
            d.Queue(busy.get(), 1.0f, 1, 0.0f);
        d.Update();
        ASSERT_EQ(BusyVoices(d), 16);
        d.clock.Advance(0.1);
        std::unique_ptr<SoundSample> other;
        SoundSample* request = busy.get();
        if (c.replaceOwn) {
            // The sixteen voices already fill the sample's limit of 16, so its next request has to
            // replace one of them.
            busy->SetSchedulingSettings(16, c.requestPriority, 1);
        } else {
            other = MakeSample(c.requestPriority);
            request = other.get();
        }
        uint32_t h = d.Queue(request, 1.0f, 1, 0.0f);
        d.Update();
        EXPECT_EQ(d.FindVoiceOf(h) >= 0, c.plays) << c.requestPriority;
        EXPECT_EQ(BusyVoices(d), 16);
    }
}

TEST(VoiceScheduler, DamagedSamplePriorityStillSchedules)
{
    RecordingDevice d;
    // Comparisons with NaN are false, which would upset any ordering by priority. The sample
    // counts as priority 0, so its voice ranks 0 + 0.001 and the other sample is scheduled as
    // usual.
    auto sample = MakeSample(std::nanf(""));
    auto other = MakeSample(0.5f);
    uint32_t a = d.Queue(sample.get(), 1.0f, 1, 0.0f);
    uint32_t b = d.Queue(other.get(), 1.0f, 1, 0.0f);
    d.Update();
    EXPECT_GE(d.FindVoiceOf(a), 0);
    EXPECT_GE(d.FindVoiceOf(b), 0);
    EXPECT_FLOAT_EQ(d.VoiceAt(d.FindVoiceOf(a)).priority, 0.001f);
}
