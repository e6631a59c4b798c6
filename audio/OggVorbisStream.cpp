// libvorbisfile over a DataStream through the callback table.
#include "audio/OggVorbisStream.h"

#include "core/DataStream.h"

#include <vorbis/vorbisfile.h>

#include <climits>
#include <cstdio>

// Decodes Ogg Vorbis by giving libvorbisfile four callbacks that read, seek and tell on a
// DataStream. Open hands the stream to the decoder and checks what it announces, Read pulls PCM
// until the buffer is full or the sound ends, and SeekToStart makes it readable again. Two flags
// steer this: open_ says the decoder holds state that ov_clear must free, and ended_ stops reading
// after a change of layout until a seek or a new Open.
struct OggVorbisStream::State
{
    OggVorbis_File file;
};

namespace {

size_t ReadCallback(void* ptr, size_t size, size_t count, void* source)
{
    auto* stream = static_cast<DataStream*>(source);
    if (!stream || size == 0 || count == 0)
        return 0;
    // Limits the product below to what size_t can hold. The return value counts whole items rather
    // than bytes, as fread does.
    if (count > SIZE_MAX / size)
        count = SIZE_MAX / size;
    return stream->Read(ptr, size * count) / size;
}

int SeekCallback(void* source, ogg_int64_t offset, int whence)
{
    auto* stream = static_cast<DataStream*>(source);
    if (!stream)
        return -1;
    int origin = whence == SEEK_CUR ? SeekFromCurrent : whence == SEEK_END ? SeekFromEnd : SeekFromStart;
    return stream->Seek(int64_t(offset), origin) == 0 ? 0 : -1;
}

int CloseCallback(void* /*source*/)
{
    // The stream belongs to the OggVorbisStream, which closes it after ov_clear.
    return 0;
}

long TellCallback(void* source)
{
    auto* stream = static_cast<DataStream*>(source);
    if (!stream)
        return -1;
    int64_t at = stream->Tell();
    // long has 32 bits on some platforms, so a position past LONG_MAX is reported as an error
    // rather than cut to a wrong offset.
    return at > LONG_MAX ? -1 : long(at);
}

// Consecutive holes (missing pages) skipped before a stream counts as broken.
constexpr int kMaxHoles = 64;

} // namespace

OggVorbisStream::OggVorbisStream() = default;

OggVorbisStream::~OggVorbisStream()
{
    Close();
}

bool OggVorbisStream::Open(std::unique_ptr<DataStream> stream)
{
    Close();
    if (!stream || !stream->IsOpen())
        return false;
    stream_ = std::move(stream);
    state_ = std::make_unique<State>();
    ov_callbacks callbacks = {ReadCallback, SeekCallback, CloseCallback, TellCallback};
    if (ov_open_callbacks(stream_.get(), &state_->file, nullptr, 0, callbacks) != 0) {
        // A failed open leaves nothing to clear in the decoder.
        state_.reset();
        stream_->Close();
        stream_.reset();
        return false;
    }
    // Set before the checks below, so that the Close on rejection also clears the decoder that has
    // just been opened.
    open_ = true;
    vorbis_info* info = ov_info(&state_->file, -1);
    ogg_int64_t total = ov_pcm_total(&state_->file, -1);
    if (!info || info->channels < 1 || info->channels > 8 || info->rate < 1 || info->rate > 384000 ||
        total < 0 || !ov_seekable(&state_->file)) {
        Close();
        return false;
    }
    channels_ = info->channels;
    rate_ = int(info->rate);
    totalFrames_ = int64_t(total);
    ended_ = false;
    return true;
}

void OggVorbisStream::Close()
{
    // The decoder goes first: it lives inside state_ and holds a raw pointer to stream_, so both
    // must outlive ov_clear.
    if (open_)
        ov_clear(&state_->file);
    open_ = false;
    state_.reset();
    if (stream_) {
        stream_->Close();
        stream_.reset();
    }
    channels_ = rate_ = 0;
    totalFrames_ = 0;
    ended_ = false;
}

size_t OggVorbisStream::Read(void* buffer, size_t n)
{
    if (!open_ || ended_ || !buffer)
        return 0;
    char* out = static_cast<char*>(buffer);
    size_t done = 0;
    int holes = 0;
    while (done < n) {
        size_t want = n - done;
        // ov_read takes its length as an int; a larger request is met over several turns of the
        // loop.
        if (want > size_t(INT_MAX))
            want = size_t(INT_MAX);
        int section = 0;
        // The arguments 0, 2, 1 select little-endian, 16-bit, signed output. One call may deliver
        // far less than asked for, hence the loop.
        long got = ov_read(&state_->file, out + done, int(want), 0, 2, 1, &section);
        // OV_HOLE is negative, so the 65th hole in a row fails this test and leaves through the
        // check below. The count starts again with each call and after each good block.
        if (got == OV_HOLE && ++holes <= kMaxHoles)
            continue;
        if (got <= 0)
            break;
        // The layout is checked after decoding. Bytes from a link that differs are already in the
        // buffer but are not added to done, so the caller does not count them.
        vorbis_info* info = ov_info(&state_->file, section);
        if (!info || info->channels != channels_ || info->rate != rate_) {
            // A later link of another layout: the sound ends before it.
            ended_ = true;
            break;
        }
        holes = 0;
        done += size_t(got);
    }
    return done;
}

bool OggVorbisStream::SeekToStart()
{
    if (!open_)
        return false;
    // The start has the announced layout again, so reading may resume after an end caused by a
    // later link.
    ended_ = false;
    return ov_pcm_seek(&state_->file, 0) == 0;
}

double OggVorbisStream::TellSeconds()
{
    if (!open_)
        return 0.0;
    double t = ov_time_tell(&state_->file);
    return t < 0.0 ? 0.0 : t;
}
