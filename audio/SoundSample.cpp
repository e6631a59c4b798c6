// Loading, streaming and releasing sound samples.
#include "audio/SoundSample.h"

#include "audio/VoiceScheduler.h"

#include <algorithm>

namespace {

// The largest sound decoded whole into memory (about 50 minutes of 44.1 kHz stereo).
constexpr uint64_t kMaxInMemoryBytes = uint64_t(512) << 20;

} // namespace

// Voices only ever play a SoundSample, whose destructor detaches it from every scheduler.
SoundSource::~SoundSource() = default;

SoundSample::SoundSample(int maxVoices, float priority, int replaceOwn)
{
    SetSchedulingSettings(maxVoices, priority, replaceOwn);
}

SoundSample::~SoundSample()
{
    // No voice or request may read the data once it is released.
    VoiceScheduler::StopSampleEverywhere(this);
    ReleaseAll();
}

// A streamed sample stays at one voice whatever is asked, because its decoder and ring hold a
// single position. LoadStreamFrom sets the same limit for settings made before the load.
void SoundSample::SetSchedulingSettings(int maxVoices, float priority, int replaceOwn)
{
    maxVoices_ = kind_ == SampleStreamed ? 1 : maxVoices;
    priority_ = priority;
    replaceOwn_ = replaceOwn;
}

// Returns the sample to SampleEmpty, the only state in which the load methods accept a file. The
// scheduling settings are kept. It does not stop voices, which is why the destructor detaches them
// first.
void SoundSample::ReleaseAll()
{
    decoder_.reset();
    memory_.clear();
    memory_.shrink_to_fit();
    for (auto& buffer : ring_)
        buffer.reset();
    format_ = WaveFormat();
    kind_ = SampleEmpty;
    sampleRate_ = bitsPerSample_ = channels_ = 0;
    streamTotal_ = streamDecoded_ = 0;
    ringIndex_ = 0;
    seekPending_ = false;
    name_.clear();
}

// Gives the decoder's current position, not the duration, which StreamSeconds computes. A sample
// held in memory has no decoder and gives 0.
float SoundSample::LengthSeconds() const
{
    if (!decoder_)
        return 0.0f;
    // A rewound decoder is at its start even before the deferred seek has run.
    return seekPending_ ? 0.0f : float(decoder_->PositionSeconds());
}

// Checks before it writes, so a refusal leaves the fields as they were. The width is set to 16
// whatever the stored header says, because SoundFile converts to 16-bit PCM.
bool SoundSample::TakeFormat(const SoundFile& file, const char* name)
{
    if (file.Channels() < 1 || file.SampleRate() < 1)
        return false;
    name_ = name ? name : "";
    format_ = file.Format();
    sampleRate_ = file.SampleRate();
    channels_ = file.Channels();
    bitsPerSample_ = 16;
    return true;
}

int SoundSample::LoadSound(const char* name)
{
    if (!name)
        return 0;
    auto file = std::make_unique<SoundFile>();
    if (!file->Open(name))
        return 0;
    return LoadSoundFrom(std::move(file), name);
}

int SoundSample::LoadStream(const char* name)
{
    if (!name)
        return 0;
    auto file = std::make_unique<SoundFile>();
    if (!file->Open(name))
        return 0;
    return LoadStreamFrom(std::move(file), name);
}

int SoundSample::LoadSoundFrom(std::unique_ptr<SoundFile> file, const char* name)
{
    if (kind_ != SampleEmpty || !file || file->Kind() == SoundFileNone)
        return 0;
    uint64_t total = file->TotalBytes();
    if (total == 0 || total > kMaxInMemoryBytes)
        return 0;
    std::vector<uint8_t> data;
    // Grown as the decoder delivers, so a header that overstates its length costs nothing;
    // the sound is what was actually decoded.
    data.reserve(size_t(std::min<uint64_t>(total, kStreamBlockBytes * 16)));
    size_t frameBytes = size_t(file->Channels()) * 2;
    while (data.size() < total) {
        size_t want = size_t(std::min<uint64_t>(kStreamBlockBytes, total - data.size()));
        size_t at = data.size();
        // Grows by the amount requested, then is cut back to the amount received, so the size of
        // data is the count of decoded bytes at the top of each turn. A short read continues the
        // loop; only an empty one ends it early.
        data.resize(at + want);
        size_t got = file->Read(data.data() + at, want);
        data.resize(at + got);
        if (got == 0)
            break;
    }
    // Drops an incomplete last frame: in stereo a frame is 4 bytes, so 1002 bytes become 1000.
    data.resize(data.size() / frameBytes * frameBytes);
    if (data.empty() || !TakeFormat(*file, name))
        return 0;
    memory_ = std::move(data);
    kind_ = SampleInMemory;
    return 1;
}

int SoundSample::LoadStreamFrom(std::unique_ptr<SoundFile> file, const char* name)
{
    if (kind_ != SampleEmpty || !file || file->Kind() == SoundFileNone || file->TotalBytes() == 0)
        return 0;
    if (!TakeFormat(*file, name))
        return 0;
    for (auto& buffer : ring_)
        buffer = std::make_unique<uint8_t[]>(kStreamBlockBytes);
    streamTotal_ = file->TotalBytes();
    decoder_ = std::move(file);
    kind_ = SampleStreamed;
    maxVoices_ = 1;
    // Must follow the change of kind_, since Rewind ignores a sample that is not streamed. The
    // seek itself waits for the first DecodeNextBlock.
    Rewind();
    return 1;
}

// Fills the ring buffer at ringIndex_ and returns its byte count, or 0 at the end or on failure.
// It does not advance ringIndex_, so another call without a change of index overwrites the same
// buffer.
size_t SoundSample::DecodeNextBlock()
{
    if (kind_ != SampleStreamed || !decoder_)
        return 0;
    if (seekPending_) {
        // Cleared before the attempt, so a failed rewind is not tried again until another restart
        // is requested.
        seekPending_ = false;
        if (!decoder_->Rewind())
            return 0;
    }
    // Whole frames only, so every buffer starts on a frame.
    size_t frameBytes = size_t(channels_) * 2;
    // With 6 channels a frame is 12 bytes, so a 64 KiB block holds 5461 frames, or 65532 bytes,
    // and the last 4 stay unused.
    size_t want = kStreamBlockBytes / frameBytes * frameBytes;
    uint64_t left = streamTotal_ - std::min(streamDecoded_, streamTotal_);
    want = size_t(std::min<uint64_t>(want, left));
    if (want == 0)
        return 0;
    size_t got = decoder_->Read(ring_[ringIndex_].get(), want);
    got = got / frameBytes * frameBytes;
    // Counts whole frames only. Once the announced total is reached, want becomes 0 and the stream
    // has ended until a restart.
    streamDecoded_ += got;
    return got;
}

// Starts the sound over but keeps ringIndex_, unlike Rewind, so a looping stream goes on in ring
// order and does not jump back to a buffer that may still be queued.
void SoundSample::RestartStream()
{
    streamDecoded_ = 0;
    seekPending_ = true;
}

// For a fresh start: decoding begins again at buffer 0, so no voice should still be reading the
// ring.
void SoundSample::Rewind()
{
    if (kind_ != SampleStreamed)
        return;
    streamDecoded_ = 0;
    ringIndex_ = 0;
    seekPending_ = true;
}

// Derives the duration from the announced byte total: 352800 bytes of 22050 Hz stereo at 88200 per
// second give 4.0. A sample with no format yet has a rate of 0 and gives 0 instead of dividing by
// it.
float SoundSample::StreamSeconds() const
{
    double bytesPerSecond = double(sampleRate_) * double(channels_) * 2.0;
    return bytesPerSecond > 0 ? float(double(streamTotal_) / bytesPerSecond) : 0.0f;
}
