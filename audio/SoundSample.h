// SoundSource and SoundSample: one sound, decoded whole into memory or streamed.
//
// Sounds are data files named without an extension: "name.wav" is tried before "name.ogg".
// Short sounds (effects, speech) are decoded whole into 16-bit PCM at load; long ones (music)
// stay open and are decoded in 64 KiB blocks into a ring of three buffers while they play. A
// sample carries the settings the VoiceScheduler schedules by: its priority, how many voices it
// may use at once, and whether a new request may take over one of its own voices.
#pragma once

#include "audio/SoundFile.h"
#include "audio/WaveFormat.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum SampleKind : int
{
    SampleEmpty = 0,
    SampleInMemory = 1,
    SampleStreamed = 2
};

class SoundSource
{
public:
    SoundSource() = default;
    virtual ~SoundSource();
    SoundSource(const SoundSource&) = delete;
    SoundSource& operator=(const SoundSource&) = delete;

    virtual int SampleRate() const { return 44100; }
    virtual int BitsPerSample() const { return 16; }
    virtual int Channels() const { return 1; }
    // The decoder's position in seconds; 0 without an open decoder.
    virtual float LengthSeconds() const { return 0.0f; }
    // Decodes the whole sound into memory; 1 on success.
    virtual int LoadSound(const char* /*name*/) { return 0; }
    // Opens the sound for streaming; 1 on success.
    virtual int LoadStream(const char* /*name*/) { return 0; }
};

class SoundSample : public SoundSource
{
public:
    static constexpr size_t kStreamBlockBytes = 65536;
    static constexpr int kRingBuffers = 3;

    SoundSample() = default;
    SoundSample(int maxVoices, float priority, int replaceOwn);
    ~SoundSample() override;

    int SampleRate() const override { return sampleRate_; }
    // Bits of the PCM the sample plays (always 16: every file is decoded to 16-bit PCM).
    int BitsPerSample() const override { return bitsPerSample_; }
    int Channels() const override { return channels_; }
    float LengthSeconds() const override;
    int LoadSound(const char* name) override;
    int LoadStream(const char* name) override;
    // The same over an already opened decoder (a sound in memory, a test's stream).
    int LoadSoundFrom(std::unique_ptr<SoundFile> file, const char* name);
    int LoadStreamFrom(std::unique_ptr<SoundFile> file, const char* name);

    SampleKind Kind() const { return kind_; }
    int MaxVoices() const { return maxVoices_; }
    float Priority() const { return priority_; }
    int ReplaceOwn() const { return replaceOwn_; }
    void SetSchedulingSettings(int maxVoices, float priority, int replaceOwn);
    // The file's format header as read (a WAV's own, extra bytes included).
    const WaveFormat& Format() const { return format_; }
    const std::string& Name() const { return name_; }

    // In memory: the decoded PCM.
    const uint8_t* Data() const { return memory_.data(); }
    size_t DataSize() const { return memory_.size(); }

    // Streamed: the ring of decode buffers and the stream's progress.
    uint8_t* RingBuffer(int index) { return ring_[index].get(); }
    int RingIndex() const { return ringIndex_; }
    void AdvanceRing() { ringIndex_ = (ringIndex_ + 1) % kRingBuffers; }
    uint64_t StreamTotal() const { return streamTotal_; }
    uint64_t StreamDecoded() const { return streamDecoded_; }
    // Decodes the next block of up to 64 KiB into the ring buffer at the ring index and adds
    // it to the bytes decoded; 0 when the decoder has nothing more.
    size_t DecodeNextBlock();
    // The stream ends where it is (the decoder ran dry before its announced total).
    void EndStreamHere() { streamTotal_ = streamDecoded_; }
    // Back to the stream's first sample for a loop: bytes decoded 0, the ring keeps cycling
    // (its next buffer may be queued behind the one still playing).
    void RestartStream();
    // Back to the start before a new play: bytes decoded 0, ring index 0.
    void Rewind();
    // Seconds of the whole stream (total bytes / bytes per second).
    float StreamSeconds() const;

private:
    void ReleaseAll();
    bool TakeFormat(const SoundFile& file, const char* name);

    SampleKind kind_ = SampleEmpty;
    int maxVoices_ = 1;
    float priority_ = 1.0f;
    int replaceOwn_ = 0;
    WaveFormat format_;
    std::unique_ptr<SoundFile> decoder_;
    int sampleRate_ = 0;
    int bitsPerSample_ = 0;
    int channels_ = 0;
    std::vector<uint8_t> memory_;
    std::unique_ptr<uint8_t[]> ring_[kRingBuffers];
    uint64_t streamTotal_ = 0;
    uint64_t streamDecoded_ = 0;
    int ringIndex_ = 0;
    // The decoder is put back to its start lazily, by the next decode: a rewind happens while
    // the output is held, and must not wait on file reads.
    bool seekPending_ = false;
    std::string name_;
};
