// OggVorbisStream: an Ogg Vorbis decoder reading through one of the engine's data streams,
// so a sound inside a zip archive decodes like a loose file.
//
// Output is interleaved 16-bit signed little-endian PCM. A chained file whose later links
// change the channel count or rate ends where the change happens, so the caller never gets
// samples of a layout it did not announce.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class DataStream;

class OggVorbisStream
{
public:
    OggVorbisStream();
    ~OggVorbisStream();
    OggVorbisStream(const OggVorbisStream&) = delete;
    OggVorbisStream& operator=(const OggVorbisStream&) = delete;

    // Takes the stream (closed and released on failure, or by Close). False for anything
    // that is not a seekable Ogg Vorbis stream of 1..8 channels with a known length.
    bool Open(std::unique_ptr<DataStream> stream);
    void Close();
    bool IsOpen() const { return open_; }

    int Channels() const { return channels_; }
    int SampleRate() const { return rate_; }
    // PCM frames in the whole stream, as its last page gives them.
    int64_t TotalFrames() const { return totalFrames_; }

    // Decodes up to n bytes (whole frames); 0 at the end or on a decode error.
    size_t Read(void* buffer, size_t n);
    // Back to the first sample.
    bool SeekToStart();
    double TellSeconds();

private:
    struct State;
    std::unique_ptr<State> state_;
    std::unique_ptr<DataStream> stream_;
    bool open_ = false;
    bool ended_ = false;
    int channels_ = 0;
    int rate_ = 0;
    int64_t totalFrames_ = 0;
};
