// The RIFF/WAVE chunk walk.
#include "audio/WavFile.h"

#include "core/ByteReader.h"

#include <cstring>

namespace {

// Compares four raw bytes with no terminator, so short ids need their padding, as in "fmt " with
// its space.
bool IdIs(const uint8_t* id, const char* text)
{
    return std::memcmp(id, text, 4) == 0;
}

// The reader is a copy limited to the chunk, so reading here leaves the walk's own position alone.
bool ReadFormat(ByteReader chunk, WaveFormat& f)
{
    f.formatTag = chunk.U16();
    f.channels = chunk.U16();
    f.samplesPerSec = chunk.U32();
    f.avgBytesPerSec = chunk.U32();
    f.blockAlign = chunk.U16();
    f.bitsPerSample = chunk.U16();
    if (!chunk.Ok())
        return false;
    f.cbSize = 0;
    f.extra.clear();
    if (f.formatTag != WaveFormatPcm && chunk.Remaining() >= 2) {
        // The extra bytes may not reach beyond the chunk.
        uint16_t cb = chunk.U16();
        // A 20-byte chunk that claims 32 extra bytes has 2 left after the 18-byte header, so
        // cbSize becomes 2.
        if (cb > chunk.Remaining())
            cb = uint16_t(chunk.Remaining());
        const uint8_t* p = chunk.Take(cb);
        f.cbSize = cb;
        if (p)
            f.extra.assign(p, p + cb);
    }
    if (f.channels < 1 || f.channels > 8 || f.samplesPerSec == 0 || f.bitsPerSample == 0)
        return false;
    // Compressed formats may state fewer bits, such as 4 for ADPCM, so this limit applies to PCM
    // alone.
    if (f.formatTag == WaveFormatPcm && f.bitsPerSample < 8)
        return false;
    return true;
}

} // namespace

bool ReadWavLayout(const uint8_t* image, size_t size, WavLayout& out)
{
    out = WavLayout();
    ByteReader r(image, size);
    const uint8_t* riff = r.Take(4);
    r.U32(); // The RIFF size is often wrong; the image's end bounds the walk instead.
    const uint8_t* form = r.Take(4);
    if (!r.Ok() || !IdIs(riff, "RIFF") || !IdIs(form, "WAVE"))
        return false;

    bool haveFormat = false;
    bool haveData = false;
    // The first chunk of each kind counts, and the walk stops once both are found.
    while (r.Has(8) && !(haveFormat && haveData)) {
        const uint8_t* id = r.Take(4);
        uint32_t chunkSize = r.U32();
        size_t body = r.Position();
        // A data chunk claiming 1000 bytes with 600 left is kept as 600, so a cut-off file still
        // loads if its format came earlier.
        size_t present = r.Remaining() < chunkSize ? r.Remaining() : size_t(chunkSize);
        if (!haveFormat && IdIs(id, "fmt ")) {
            if (chunkSize < 16 || present < 16 || !ReadFormat(r.Slice(body, present), out.format))
                return false;
            haveFormat = true;
            out.formatOffset = body;
            out.formatSize = present;
        } else if (!haveData && IdIs(id, "data")) {
            out.dataOffset = body;
            out.dataSize = present;
            haveData = true;
        }
        // A chunk that claims more than the image holds ends the walk.
        size_t next = size_t(chunkSize) + (chunkSize & 1u);
        // The size includes the pad byte. An odd last chunk without its pad also ends the walk
        // here, but its place has already been recorded.
        if (next > r.Remaining())
            break;
        r.Skip(next);
    }
    return haveFormat && haveData;
}

// The layout must come from a successful ReadWavLayout over this same image, because its offsets
// are used without another check.
std::vector<uint8_t> CanonicalWavImage(const uint8_t* image, const WavLayout& layout)
{
    ByteWriter w;
    size_t formatBytes = layout.formatSize + (layout.formatSize & 1);
    size_t dataBytes = layout.dataSize + (layout.dataSize & 1);
    w.Bytes().reserve(20 + formatBytes + 8 + dataBytes);
    w.Text("RIFF");
    // Counts everything after the first 8 bytes. A 16-byte format and 5 data bytes give 4 + 8 + 16
    // + 8 + 6 = 42, in an image of 50 bytes.
    w.U32(uint32_t(4 + 8 + formatBytes + 8 + dataBytes));
    w.Text("WAVE");
    w.Text("fmt ");
    w.U32(uint32_t(layout.formatSize));
    w.Bytes(image + layout.formatOffset, layout.formatSize);
    if (layout.formatSize & 1)
        w.U8(0);
    w.Text("data");
    // The chunk states its true size, and the pad byte is counted only in the RIFF size.
    w.U32(uint32_t(layout.dataSize));
    w.Bytes(image + layout.dataOffset, layout.dataSize);
    if (layout.dataSize & 1)
        w.U8(0);
    return std::move(w.Bytes());
}
