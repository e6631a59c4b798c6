// SoundFile: the decoder of one open sound file, WAV or Ogg Vorbis, giving 16-bit PCM.
//
// A name without extension is looked for as "name.wav", then "name.ogg", through the data
// folder and the mounted archives. A WAV is read whole and decoded to PCM at open (PCM of any
// width, float and the ADPCM kinds); an Ogg Vorbis file is decoded as it is read, through the
// engine's data stream it was opened on.
#pragma once

#include "audio/OggVorbisStream.h"
#include "audio/WaveFormat.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class DataStream;

enum SoundFileKind : int
{
    SoundFileNone = 0,
    SoundFileWav = 1,
    SoundFileOgg = 2
};

class SoundFile
{
public:
    SoundFile() = default;
    ~SoundFile();
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    // name.wav, else name.ogg; 1 on success.
    int Open(std::string_view name);
    // A WAV file image in memory.
    int OpenWav(std::vector<uint8_t> image);
    // An Ogg Vorbis file on an open stream (taken: closed on failure or by Close).
    int OpenOgg(std::unique_ptr<DataStream> stream);
    void Close();

    SoundFileKind Kind() const { return kind_; }
    // The format header: a WAV's own (tag, bits and extra bytes as stored), or for Ogg
    // Vorbis the PCM it decodes to (with 4 extra bytes announced, as the decoder's header).
    const WaveFormat& Format() const { return format_; }
    // The layout of the PCM that Read gives: 16-bit signed little-endian frames.
    int Channels() const { return channels_; }
    int SampleRate() const { return rate_; }
    // Bytes of PCM in the whole sound (for Ogg Vorbis what the stream announces: a damaged
    // stream may end earlier).
    uint64_t TotalBytes() const { return totalBytes_; }

    // Copies up to n bytes of PCM; 0 at the end.
    size_t Read(void* buffer, size_t n);
    // Back to the first sample; false when the decoder cannot seek.
    bool Rewind();
    // WAV: the read position in whole seconds; Ogg Vorbis: the decoder's time.
    double PositionSeconds();

private:
    SoundFileKind kind_ = SoundFileNone;
    WaveFormat format_;
    int channels_ = 0;
    int rate_ = 0;
    uint64_t totalBytes_ = 0;
    std::vector<uint8_t> pcm_;
    size_t readPosition_ = 0;
    OggVorbisStream ogg_;
};
