/*
 * Makes sound data in memory: sine and ramp signals as 16-bit samples, and the WAV, Ogg Vorbis and
 * IMA ADPCM bytes that carry them. MakeWav lays out the chunks; plain samples reach it by way of
 * MakeWavPcm16 and Pcm16Bytes, while the blocks from EncodeImaAdpcm are passed to it as data, with
 * the samples per block in the extra bytes. OverstateOggLength works on a stream that is already
 * encoded. Samples of several channels are interleaved, so a vector's size is frames times
 * channels. TempDataFolder replaces the global data root and puts the former one back, so
 * overlapping instances have to end in reverse order.
 */
#include "audio/SoundFixtures.h"

#include "core/ByteReader.h"
#include "core/DataFile.h"

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>

std::vector<uint8_t> MakeWav(const WavSpec& spec, const std::vector<uint8_t>& data)
{
    // A zero field is derived: 2 channels of 16 bits give a block align of 4. For one 4-bit
    // channel the division rounds down to 0, and the header then carries a block align and byte
    // rate of 0.
    uint16_t blockAlign = spec.blockAlign ? spec.blockAlign : uint16_t(spec.channels * spec.bits / 8);
    uint32_t avgBytes = spec.avgBytes ? spec.avgBytes : spec.rate * blockAlign;

    // The format fields are collected apart so that their size is known when the chunk header is
    // written: 16 bytes, or 18 plus the extra bytes with cbSize.
    ByteWriter fmt;
    fmt.U16(spec.formatTag);
    fmt.U16(spec.channels);
    fmt.U32(spec.rate);
    fmt.U32(avgBytes);
    fmt.U16(blockAlign);
    fmt.U16(spec.bits);
    if (spec.writeCbSize) {
        fmt.U16(uint16_t(spec.extra.size()));
        fmt.Bytes(spec.extra.data(), spec.extra.size());
    }

    ByteWriter w;
    w.Text("RIFF");
    // The RIFF size isn't known yet; the patch at the end fills it in.
    w.U32(0);
    w.Text(std::string_view(spec.formType, 4));
    auto writeFmt = [&] {
        w.Text("fmt ");
        w.U32(spec.fmtSizeField != ~0u ? spec.fmtSizeField : uint32_t(fmt.Size()));
        w.Bytes(fmt.Bytes().data(), fmt.Size());
        // RIFF chunks start at even offsets. The pad byte follows the true size and isn't counted
        // in the size field, even if the spec overrides that field.
        if (fmt.Size() & 1)
            w.U8(0);
    };
    auto writeData = [&] {
        w.Text("data");
        w.U32(spec.dataSizeField != ~0u ? spec.dataSizeField : uint32_t(data.size()));
        w.Bytes(data.data(), data.size());
        if (data.size() & 1)
            w.U8(0);
    };
    if (spec.oddChunkBeforeFmt) {
        w.Text("LIST");
        // The chunk announces 3 bytes but takes up 4. A reader that skips just 3 lands on the pad
        // byte and misses the "fmt " tag.
        w.U32(3);
        w.Text("abc");
        w.U8(0);
    }
    if (spec.dataBeforeFmt) {
        writeData();
        writeFmt();
    } else {
        writeFmt();
        writeData();
    }
    // The RIFF size leaves out the tag and the size field itself, hence the 8.
    w.PatchU32(4, uint32_t(w.Size() - 8));
    return w.Bytes();
}

std::vector<uint8_t> Pcm16Bytes(const std::vector<int16_t>& samples)
{
    ByteWriter w;
    for (int16_t s : samples)
        w.I16(s);
    return w.Bytes();
}

// Reads byte by byte through the loader, low byte first, and the cast brings back the sign, so FF
// FF becomes -1. An odd last byte is dropped.
std::vector<int16_t> Pcm16Samples(const uint8_t* bytes, size_t size)
{
    std::vector<int16_t> out(size / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = int16_t(LoadU16LE(bytes + 2 * i));
    return out;
}

std::vector<uint8_t> MakeWavPcm16(const std::vector<int16_t>& samples, int channels, int rate)
{
    WavSpec spec;
    spec.channels = uint16_t(channels);
    spec.rate = uint32_t(rate);
    return MakeWav(spec, Pcm16Bytes(samples));
}

std::vector<int16_t> SineWave(int frames, int channels, int rate, double hz, double amplitude)
{
    std::vector<int16_t> out(size_t(frames) * size_t(channels));
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            // Each channel has its own multiple of the frequency, so swapped channels don't
            // compare equal.
            double v = amplitude * std::sin(2.0 * M_PI * hz * (c + 1) * i / rate);
            // Scaling by 32767 keeps a peak of amplitude 1 within 16 bits on both sides.
            out[size_t(i) * channels + c] = int16_t(std::lround(v * 32767.0));
        }
    }
    return out;
}

std::vector<int16_t> RampWave(int frames, int channels)
{
    std::vector<int16_t> out(size_t(frames) * size_t(channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out[size_t(i) * channels + c] = int16_t(uint16_t(i + c * 1000));
    return out;
}

namespace {

// The page points into memory owned by the Ogg stream, which later calls may reuse, so header and
// body are copied at once.
void AppendPage(std::vector<uint8_t>& out, const ogg_page& page)
{
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

} // namespace

// Returns an empty vector if the encoder refuses the combination of channels, rate and quality.
std::vector<uint8_t> EncodeOggVorbis(const std::vector<int16_t>& samples, int channels, int rate,
                                     float quality)
{
    std::vector<uint8_t> out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
        vorbis_info_clear(&vi);
        return out;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 0x5eed);

    ogg_packet header, comments, codebooks;
    // A Vorbis stream opens with these three header packets in this order. Flushing them
    // afterwards ends their last page, so the audio begins on a fresh one as the format requires.
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    ogg_page page;
    while (ogg_stream_flush(&os, &page))
        AppendPage(out, page);

    // Takes out whatever the encoder can finish from the samples it has so far. pageout hands over
    // full pages, and the rest waits in the stream for later packets or the last flush.
    auto drain = [&] {
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page))
                    AppendPage(out, page);
            }
        }
    };
    size_t frames = samples.size() / size_t(channels);
    const size_t chunk = 1024;
    for (size_t at = 0; at < frames; at += chunk) {
        size_t n = std::min(chunk, frames - at);
        // The encoder wants one float array per channel, so the interleaved samples are pulled
        // apart here.
        float** buffer = vorbis_analysis_buffer(&vd, int(n));
        for (size_t i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                buffer[c][i] = float(samples[(at + i) * channels + c]) / 32768.0f;
        vorbis_analysis_wrote(&vd, int(n));
        drain();
    }
    // Writing zero samples marks the end. The encoder then releases its last blocks and flags the
    // final packet, and the flush below brings out the page that isn't full.
    vorbis_analysis_wrote(&vd, 0);
    drain();
    while (ogg_stream_flush(&os, &page))
        AppendPage(out, page);

    // The structures are cleared from the dependent ones back to vi, which the encoder state
    // refers to.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

std::vector<uint8_t> OverstateOggLength(const std::vector<uint8_t>& ogg, int64_t extraFrames)
{
    // Find the last page ("OggS" capture pattern), raise its granule position (bytes 6..13)
    // and recompute its checksum.
    std::vector<uint8_t> out = ogg;
    size_t last = std::string::npos;
    // 27 bytes are the fixed part of a page header, so a match found here can be read up to its
    // segment count. Data without a page comes back unchanged.
    for (size_t i = 0; i + 27 <= out.size(); ++i) {
        if (std::memcmp(out.data() + i, "OggS", 4) == 0)
            last = i;
    }
    if (last == std::string::npos)
        return out;
    uint8_t* p = out.data() + last;
    int64_t granule = int64_t(LoadU64LE(p + 6)) + extraFrames;
    // The granule position is stored low byte first.
    for (int b = 0; b < 8; ++b)
        p[6 + b] = uint8_t(uint64_t(granule) >> (8 * b));
    // The segment table follows the fixed header and its entries add up to the body length. Three
    // entries of 255, 255 and 10 mean a header of 30 bytes and a body of 520.
    int segments = p[26];
    long headerLen = 27 + segments;
    long bodyLen = 0;
    for (int s = 0; s < segments; ++s)
        bodyLen += p[27 + s];
    ogg_page page;
    page.header = p;
    page.header_len = headerLen;
    page.body = p + headerLen;
    page.body_len = bodyLen;
    // The checksum covers the header as well, so it has to be set after the granule position is
    // changed, or a reader would drop the page.
    ogg_page_checksum_set(&page);
    return out;
}

std::vector<uint8_t> EncodeImaAdpcm(const std::vector<int16_t>& samples, int blockAlign, int& samplesPerBlock)
{
    static const int kSteps[89] = {
        7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
        31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
        130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
        544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
        2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
        9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
    // Indexed by the code without its sign: small codes make the next step finer, large ones
    // coarser.
    static const int kIndexStep[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
    // The 4 header bytes carry the first sample and each further byte carries two, so 256 bytes
    // hold 252 * 2 + 1 = 505 samples.
    samplesPerBlock = (blockAlign - 4) * 2 + 1;
    std::vector<uint8_t> out;
    size_t at = 0;
    int index = 0;
    auto sampleAt = [&](size_t i) {
        // Past the end the last sample repeats, which fills up the final block. Empty input never
        // enters the loop and gives no bytes.
        return i < samples.size() ? samples[i] : (samples.empty() ? 0 : samples.back());
    };
    while (at < samples.size()) {
        int predictor = sampleAt(at);
        out.push_back(uint8_t(predictor & 0xFF));
        out.push_back(uint8_t((predictor >> 8) & 0xFF));
        // The step index carries over from the block before and is stored in the header, so a
        // decoder can start at any block.
        out.push_back(uint8_t(index));
        out.push_back(0);
        uint8_t pending = 0;
        for (int k = 1; k < samplesPerBlock; ++k) {
            int diff = sampleAt(at + size_t(k)) - predictor;
            int nibble = 0;
            if (diff < 0) {
                nibble = 8;
                diff = -diff;
            }
            int step = kSteps[index];
            // delta is what a decoder will rebuild from the code, including the eighth of a step
            // it adds each time. With step 7 and a difference of 10, delta starts at 0, takes 7
            // and then 3, and the code is 6.
            int delta = step >> 3;
            if (diff >= step) {
                nibble |= 4;
                diff -= step;
                delta += step;
            }
            step >>= 1;
            if (diff >= step) {
                nibble |= 2;
                diff -= step;
                delta += step;
            }
            step >>= 1;
            if (diff >= step) {
                nibble |= 1;
                delta += step;
            }
            // Follows the decoder's value instead of the true sample, so rounding errors are
            // corrected by the next code and don't pile up.
            predictor += (nibble & 8) ? -delta : delta;
            predictor = std::clamp(predictor, -32768, 32767);
            index = std::clamp(index + kIndexStep[nibble & 7], 0, 88);
            // The earlier code goes into the low half of the byte. A block has an even number of
            // codes, so none is left pending at its end.
            if (k & 1) {
                pending = uint8_t(nibble);
            } else {
                out.push_back(uint8_t(pending | (nibble << 4)));
            }
        }
        at += size_t(samplesPerBlock);
    }
    return out;
}

TempDataFolder::TempDataFolder()
{
    static int counter = 0;
    std::random_device rd;
    // The random number keeps test processes apart, the counter separates folders within one
    // process.
    path_ = std::filesystem::temp_directory_path() /
            ("zyfor-sound-" + std::to_string(rd()) + "-" + std::to_string(++counter));
    std::filesystem::create_directories(path_);
    oldRoot_ = GetDataRoot();
    SetDataRoot(path_.string());
}

// The data root is put back before the folder goes. Passing an error code keeps a failed removal
// from throwing out of the destructor.
TempDataFolder::~TempDataFolder()
{
    SetDataRoot(oldRoot_);
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void TempDataFolder::Write(const std::string& name, const std::vector<uint8_t>& bytes) const
{
    std::filesystem::path file = path_ / name;
    // Names may contain folders, such as "Fx/Shot.wav", and an output stream doesn't create them.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
