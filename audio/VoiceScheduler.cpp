// The voice scheduler: request queue, priorities, stealing, fades and reaping.
#include "audio/VoiceScheduler.h"

#include "audio/SoundBank.h"
#include "audio/SoundSample.h"
#include "core/Engine.h"
#include "core/FrameTimer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Every live scheduler, so a sample being deleted can detach itself from each (the engine has
// one; tests and tools may make more). Main thread only, like the schedulers themselves.
constexpr int kMaxSchedulers = 8;
// Slots hold plain non-owning pointers, null where free. Destruction leaves gaps that a later
// constructor fills, so a walk over the array has to skip nulls instead of stopping at the first
// one.
VoiceScheduler* g_schedulers[kMaxSchedulers] = {};

// Starting mark for the search in PickVoice. A voice whose priority is this high or higher never
// beats it, which is why PickVoice has a second pass for that case.
constexpr float kNoVoiceYet = 10000000.0f;

} // namespace

VoiceScheduler::VoiceScheduler()
{
    for (auto& slot : g_schedulers) {
        if (!slot) {
            slot = this;
            break;
        }
    }
}

VoiceScheduler::~VoiceScheduler()
{
    for (auto& slot : g_schedulers) {
        if (slot == this)
            slot = nullptr;
    }
}

// Voices and requests keep raw sample pointers, so a sample must be taken out of each registered
// scheduler before its memory goes.
void VoiceScheduler::StopSampleEverywhere(const SoundSample* sample)
{
    for (VoiceScheduler* scheduler : g_schedulers) {
        if (scheduler)
            scheduler->StopSample(sample);
    }
}

float VoiceScheduler::VoiceLevel(uint32_t /*handle*/)
{
    return 0.0f;
}

void VoiceScheduler::ApplyVolume(int) {}
void VoiceScheduler::ApplyPan(int) {}
void VoiceScheduler::ApplyFrequency(int) {}
void VoiceScheduler::StopVoice(int) {}
int VoiceScheduler::StartVoice(int)
{
    // StartRequest takes 0 as a failed start and frees the slot again, so a subclass has to return
    // non-zero for a voice to stay occupied.
    return 0;
}
int VoiceScheduler::VoicePlaying(int)
{
    // With 0 here, Update reaps a voice that does not loop on its next pass.
    return 0;
}
void VoiceScheduler::ApplyPause(int) {}
void VoiceScheduler::UpdateStreams() {}

float VoiceScheduler::Now() const
{
    // Without a clock the time stands at 0, so a fade sees no elapsed time and jumps to its target
    // at the next Update.
    return clock_ ? clock_->Seconds(0) : 0.0f;
}

uint32_t VoiceScheduler::PlaySample(SoundBank* bank, int slot, float volume, int loop, float pan)
{
    if (!bank || slot < 0 || slot >= SoundBank::kSlotCount)
        return 0;
    SoundSample* sample = bank->Sample(slot);
    return sample ? Queue(sample, volume, loop, pan) : 0;
}

uint32_t VoiceScheduler::Queue(SoundSample* sample, float volume, int loop, float pan)
{
    if (!enabled_ || !sample || requestCount_ >= kMaxRequests)
        return 0;
    // NaN is tested first because std::clamp would hand it back unchanged.
    volume = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    pan = std::isnan(pan) ? 0.0f : std::clamp(pan, -1.0f, 1.0f);
    // Refused requests return before this point and use up no number. After 0xFFFFFFFF the counter
    // wraps to 0, which means "no handle", so it moves on to 1.
    ++handleCounter_;
    if (handleCounter_ == 0)
        handleCounter_ = 1;
    VoiceRequest& r = requests_[requestCount_++];
    r.sample = sample;
    r.loop = loop;
    r.volume = volume;
    r.pan = pan;
    r.handle = handleCounter_;
    // Volume 0.5 with sample priority 2.0 gives 1.001. The small addition lifts a silent request
    // to 0.001, just above the 0.0 PickVoice reports for a free voice, so it can still get one.
    r.priority = volume * sample->Priority() + 0.001f;
    if (std::isnan(r.priority)) // a damaged setting must not upset the sort
        r.priority = 0.001f;
    r.frequencyRatio = 1.0f;
    return r.handle;
}

int VoiceScheduler::FindVoiceOf(uint32_t handle) const
{
    if (handle == 0)
        return -1;
    for (int v = 0; v < kVoiceCount; ++v) {
        if (voices_[v].sample && voices_[v].handle == handle)
            return v;
    }
    return -1;
}

// Clears the whole record, including the device voice number. StopVoice has to run first, while
// the device can still find its voice in the slot.
void VoiceScheduler::FreeVoice(int v)
{
    voices_[v] = Voice();
}

// Compacts the queue in place and keeps its order, which Update relies on to settle requests of
// equal priority.
void VoiceScheduler::DropRequestsOf(uint32_t handle)
{
    int kept = 0;
    for (int i = 0; i < requestCount_; ++i) {
        if (requests_[i].handle != handle)
            requests_[kept++] = requests_[i];
    }
    requestCount_ = kept;
}

// Update empties the queue when it hands out voices, so a handle is either on a voice or still
// queued. Once a voice is found the queue needs no search. An unknown or finished handle changes
// nothing.
void VoiceScheduler::StopHandle(uint32_t handle)
{
    if (handle == 0)
        return;
    int v = FindVoiceOf(handle);
    if (v >= 0) {
        StopVoice(v);
        FreeVoice(v);
        return;
    }
    DropRequestsOf(handle);
}

void VoiceScheduler::FadeVoice(uint32_t handle, float targetVolume, float seconds, int stop)
{
    int v = FindVoiceOf(handle);
    if (v < 0) {
        if (stop && handle != 0)
            DropRequestsOf(handle);
        return;
    }
    Voice& voice = voices_[v];
    voice.fadeDuration = std::isnan(seconds) ? 0.0f : seconds;
    voice.fadeStartTime = Now();
    voice.fadeTarget = std::isnan(targetVolume) ? 0.0f : std::clamp(targetVolume, 0.0f, 1.0f);
    voice.stopAfterFade = stop;
    // Starting from the current volume lets a new fade take over from one still running without a
    // jump.
    voice.fadeStartVolume = voice.volume;
    voice.fading = 1;
}

void VoiceScheduler::PauseHandle(uint32_t handle, int paused)
{
    int v = FindVoiceOf(handle);
    if (v < 0)
        return;
    voices_[v].paused = paused ? 1 : 0;
    ApplyPause(v);
}

void VoiceScheduler::StopSample(const SoundSample* sample)
{
    if (!sample)
        return;
    int kept = 0;
    for (int i = 0; i < requestCount_; ++i) {
        if (requests_[i].sample != sample)
            requests_[kept++] = requests_[i];
    }
    requestCount_ = kept;
    for (int v = 0; v < kVoiceCount; ++v) {
        if (voices_[v].sample == sample) {
            StopVoice(v);
            FreeVoice(v);
        }
    }
}

// Only voices are affected: a request already queued still competes for a voice in the next
// Update. The sample's kind is read through the voice's pointer, so samples must outlive their
// voices.
void VoiceScheduler::StopVoicesOfKind(int selector)
{
    for (int v = 0; v < kVoiceCount; ++v) {
        const SoundSample* sample = voices_[v].sample;
        if (!sample)
            continue;
        bool streamed = sample->Kind() == SampleStreamed;
        bool match = selector == StopStreamedVoices   ? streamed
                     : selector == StopInMemoryVoices ? !streamed
                                                      : true;
        if (match) {
            StopVoice(v);
            FreeVoice(v);
        }
    }
}

int VoiceScheduler::CountVoicesOf(const SoundSample* sample) const
{
    int n = 0;
    for (const Voice& voice : voices_)
        n += (sample && voice.sample == sample) ? 1 : 0;
    return n;
}

// Looks for a free voice first, then for the lowest priority, then for the oldest voice at that
// priority. With a restriction only that sample's voices count, and found stays false when it has
// none.
VoiceScheduler::Pick VoiceScheduler::PickVoice(const SoundSample* restriction) const
{
    Pick pick;
    pick.lowest = kNoVoiceYet;
    int firstMatch = -1;
    for (int v = 0; v < kVoiceCount; ++v) {
        const Voice& voice = voices_[v];
        if (restriction && voice.sample != restriction)
            continue;
        pick.found = true;
        if (firstMatch < 0)
            firstMatch = v;
        // Reached only without a restriction, since a restricted search has already skipped free
        // voices. The first free slot wins at once.
        if (!voice.sample) {
            pick.index = v;
            pick.lowest = 0.0f;
            return pick;
        }
        if (voice.priority < pick.lowest) {
            pick.lowest = voice.priority;
            pick.index = v;
        }
    }
    if (!pick.found)
        return pick;
    if (pick.index < 0) {
        // Every matching voice is at least as important as the starting mark: the pick is
        // still a real voice (the least important), and only a more important request takes it.
        pick.index = firstMatch;
        pick.lowest = voices_[firstMatch].priority;
        for (int v = firstMatch + 1; v < kVoiceCount; ++v) {
            const Voice& voice = voices_[v];
            if ((!restriction || voice.sample == restriction) && voice.priority < pick.lowest)
                pick.lowest = voice.priority;
        }
    }
    // Among equally unimportant voices the one that has played longest goes; on equal ages
    // the later index. Ages may be negative: a looping stream's start time moves on by the
    // stream's length at each wrap, which the decoder reaches ahead of the sound.
    float now = Now();
    float oldest = -std::numeric_limits<float>::infinity();
    for (int v = 0; v < kVoiceCount; ++v) {
        const Voice& voice = voices_[v];
        if (restriction && voice.sample != restriction)
            continue;
        // Exact comparison works here because the lowest value was copied from one of these same
        // voices.
        if (voice.priority != pick.lowest)
            continue;
        float age = now - voice.startTime;
        // With equal priorities at time 10 and start times 4, 7 and 4, the ages are 6, 3 and 6,
        // and the third voice is picked because a tie moves on to the later index.
        if (age >= oldest) {
            oldest = age;
            pick.index = v;
        }
    }
    return pick;
}

void VoiceScheduler::StartRequest(const VoiceRequest& request, int v)
{
    if (!request.sample)
        return;
    // The old sound is stopped before its record is cleared. The clearing also sets the device
    // voice back to 0, which the assignments below do not touch.
    if (voices_[v].sample) {
        StopVoice(v);
        FreeVoice(v);
    }
    Voice& voice = voices_[v];
    voice.sample = request.sample;
    voice.loop = request.loop;
    voice.priority = request.priority;
    voice.handle = request.handle;
    voice.fadeStartVolume = request.volume;
    voice.volume = request.volume;
    voice.pan = request.pan;
    voice.frequencyRatio = request.frequencyRatio;
    voice.startTime = Now();
    voice.samplesPlayed = 0;
    voice.paused = 0;
    voice.fading = 0;
    voice.fadeDuration = voice.fadeStartTime = voice.fadeTarget = 0.0f;
    voice.stopAfterFade = 0;
    if (!StartVoice(v)) {
        // A voice the device could not start would otherwise hold its slot for ever when it
        // loops: give the slot back at once.
        StopVoice(v);
        FreeVoice(v);
    }
}

void VoiceScheduler::Update()
{
    if (!enabled_)
        return;
    UpdateStreams();
    BeginVoiceChanges();

    // Ended voices are freed before requests are handed out, so this frame's requests can use
    // their slots. Looping voices are not reaped here and stay until stopped or replaced.
    for (int v = 0; v < kVoiceCount; ++v) {
        Voice& voice = voices_[v];
        if (voice.sample && !voice.loop && !VoicePlaying(v)) {
            StopVoice(v);
            FreeVoice(v);
        }
    }

    // Stable, so requests of equal priority keep the order they were made in.
    if (requestCount_ > 1) {
        std::stable_sort(
            requests_, requests_ + requestCount_,
            [](const VoiceRequest& a, const VoiceRequest& b) { return a.priority > b.priority; });
    }
    for (int i = 0; i < requestCount_; ++i) {
        const VoiceRequest& r = requests_[i];
        SoundSample* sample = r.sample;
        // The count includes voices started earlier in this loop. With a limit of 2 and none
        // playing, three requests for one sample give two starts, and the third must replace one
        // of its own or is dropped.
        if (CountVoicesOf(sample) < sample->MaxVoices()) {
            Pick pick = PickVoice(nullptr);
            // Strictly lower: a request does not displace a voice of equal priority.
            if (pick.found && pick.lowest < r.priority)
                StartRequest(r, pick.index);
        } else if (sample->ReplaceOwn()) {
            // Here priority is not compared, so even a quieter request replaces the sample's least
            // important voice. A limit of 0 leaves no such voice, and the request is dropped.
            Pick pick = PickVoice(sample);
            if (pick.found)
                StartRequest(r, pick.index);
        }
    }
    // Clearing the used entries leaves no sample pointers behind in the queue.
    std::fill(requests_, requests_ + requestCount_, VoiceRequest());
    requestCount_ = 0;

    float now = Now();
    for (int v = 0; v < kVoiceCount; ++v) {
        Voice& voice = voices_[v];
        if (!voice.sample || !voice.fading)
            continue;
        float elapsed = now - voice.fadeStartTime;
        // A zero or negative duration ends here too, so the division below only sees a duration
        // greater than the positive elapsed time.
        if (elapsed <= 0.0f || elapsed >= voice.fadeDuration) {
            voice.volume = voice.fadeStartVolume = voice.fadeTarget;
            ApplyVolume(v);
            voice.fading = 0;
            if (voice.stopAfterFade)
                StopHandle(voice.handle);
        } else {
            float t = elapsed / voice.fadeDuration;
            // Fading from 0.8 to 0.2 over 2 seconds, after 0.5 seconds t is 0.25 and the volume
            // 0.65.
            voice.volume = (1.0f - t) * voice.fadeStartVolume + t * voice.fadeTarget;
            ApplyVolume(v);
        }
    }

    EndVoiceChanges();
}

VoiceScheduler* EngineAudio()
{
    Engine* engine = GetEngine();
    return engine ? engine->Parts().audio : nullptr;
}

uint32_t PlaySample(SoundBank* bank, int slot, float volume, int loop, float pan)
{
    VoiceScheduler* audio = EngineAudio();
    return audio ? audio->PlaySample(bank, slot, volume, loop, pan) : 0;
}
