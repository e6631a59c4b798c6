// Opening and reading WAV and Ogg Vorbis sound files.
#include "audio/SoundFile.h"

#include "audio/WavFile.h"
#include "core/DataFile.h"
#include "core/DataStream.h"
#include "platform/WavDecode.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The largest WAV file image read whole.
constexpr int64_t kMaxWavFileBytes = int64_t(256) << 20;

// Loops because one Read may deliver less than asked. If the stream ends early, the buffer shrinks
// to what arrived and the call still succeeds with at least one byte; an empty stream or one above
// 256 MiB is refused before any memory is taken.
bool ReadAll(DataStream& stream, std::vector<uint8_t>& out)
{
    int64_t size = stream.Size();
    if (size <= 0 || size > kMaxWavFileBytes)
        return false;
    out.resize(size_t(size));
    stream.Seek(0, SeekFromStart);
    size_t done = 0;
    while (done < out.size()) {
        size_t got = stream.Read(out.data() + done, out.size() - done);
        if (got == 0)
            break;
        done += got;
    }
    out.resize(done);
    return done > 0;
}

} // namespace

SoundFile::~SoundFile()
{
    Close();
}

int SoundFile::Open(std::string_view name)
{
    Close();
    std::string base(name);
    auto stream = std::make_unique<FileStream>();
    // A .wav that opens decides the result: if it then fails to read or decode, the call returns 0
    // without trying the .ogg.
    if (OpenDataFile(*stream, base + ".wav", StreamRead)) {
        std::vector<uint8_t> image;
        bool read = ReadAll(*stream, image);
        stream->Close();
        return read ? OpenWav(std::move(image)) : 0;
    }
    if (OpenDataFile(*stream, base + ".ogg", StreamRead))
        return OpenOgg(std::move(stream));
    return 0;
}

int SoundFile::OpenWav(std::vector<uint8_t> image)
{
    Close();
    WavLayout layout;
    if (image.size() > size_t(kMaxWavFileBytes) || !ReadWavLayout(image.data(), image.size(), layout))
        return 0;
    // The decoder sees the sound's two chunks only, in the order it expects them.
    std::vector<uint8_t> plain = CanonicalWavImage(image.data(), layout);
    // Frees the source image before decoding, so that it does not sit in memory beside the
    // canonical copy and the decoded PCM.
    image.clear();
    image.shrink_to_fit();
    DecodedPcm pcm;
    // Decodes into a local, and the members are set only after the last check, so a failure leaves
    // the object in the closed state set above.
    if (!DecodeWavToPcm16(plain.data(), plain.size(), pcm))
        return 0;
    if (pcm.channels != layout.format.channels || pcm.bytes.empty())
        return 0;
    kind_ = SoundFileWav;
    // The stored header and the decoded layout are kept apart: for an ADPCM file format_ still
    // describes ADPCM, while channels_, rate_ and totalBytes_ describe the 16-bit PCM that Read
    // gives.
    format_ = std::move(layout.format);
    channels_ = pcm.channels;
    rate_ = pcm.sampleRate;
    pcm_ = std::move(pcm.bytes);
    totalBytes_ = pcm_.size();
    readPosition_ = 0;
    return 1;
}

int SoundFile::OpenOgg(std::unique_ptr<DataStream> stream)
{
    Close();
    if (!ogg_.Open(std::move(stream)))
        return 0;
    kind_ = SoundFileOgg;
    channels_ = ogg_.Channels();
    rate_ = ogg_.SampleRate();
    format_ = WaveFormat();
    format_.formatTag = WaveFormatPcm;
    format_.channels = uint16_t(channels_);
    format_.samplesPerSec = uint32_t(rate_);
    format_.bitsPerSample = 16;
    format_.blockAlign = uint16_t(channels_ * 2);
    format_.avgBytesPerSec = uint32_t(rate_) * uint32_t(channels_) * 2u;
    format_.cbSize = 4;
    // A damaged last page may announce any length; keep the byte count from wrapping.
    uint64_t frames = std::min<uint64_t>(uint64_t(ogg_.TotalFrames()), uint64_t(1) << 56);
    // With the 8 channels that OggVorbisStream allows, the limit gives 2^56 * 8 * 2 = 2^60 bytes,
    // which fits in 64 bits.
    totalBytes_ = frames * uint64_t(channels_) * 2u;
    return 1;
}

void SoundFile::Close()
{
    // Both decoders are reset whatever kind_ says, so each open method can start with Close even
    // when nothing is open.
    ogg_.Close();
    kind_ = SoundFileNone;
    format_ = WaveFormat();
    channels_ = rate_ = 0;
    totalBytes_ = 0;
    pcm_.clear();
    pcm_.shrink_to_fit();
    readPosition_ = 0;
}

size_t SoundFile::Read(void* buffer, size_t n)
{
    if (!buffer || n == 0)
        return 0;
    if (kind_ == SoundFileWav) {
        // The inner min keeps the subtraction from going below zero. With 10 bytes held, position
        // 8 and n = 4, the call copies 2, and the next one returns 0.
        size_t left = pcm_.size() - std::min(readPosition_, pcm_.size());
        size_t count = std::min(n, left);
        if (count)
            std::memcpy(buffer, pcm_.data() + readPosition_, count);
        readPosition_ += count;
        return count;
    }
    if (kind_ == SoundFileOgg)
        return ogg_.Read(buffer, n);
    return 0;
}

bool SoundFile::Rewind()
{
    if (kind_ == SoundFileWav) {
        readPosition_ = 0;
        return true;
    }
    if (kind_ == SoundFileOgg)
        return ogg_.SeekToStart();
    return false;
}

double SoundFile::PositionSeconds()
{
    if (kind_ == SoundFileWav) {
        uint64_t bytesPerSecond = uint64_t(rate_) * uint64_t(channels_) * 2u;
        // The division is on integers and drops the fraction: 44.1 kHz stereo has 176400 bytes per
        // second, so position 264600 gives 1.0, not 1.5.
        return bytesPerSecond ? double(readPosition_ / bytesPerSecond) : 0.0;
    }
    if (kind_ == SoundFileOgg)
        return ogg_.TellSeconds();
    return 0.0;
}
