// WAV decoding through SDL_LoadWAV_RW over a file image in memory.
#include "platform/WavDecode.h"

#include <SDL.h>

#include <climits>
#include <cstring>

bool DecodeWavToPcm16(const uint8_t* image, size_t size, DecodedPcm& out)
{
    out = DecodedPcm();
    // The size goes to SDL as an int, so one above INT_MAX is refused before the cast.
    if (!image || size < 12 || size > size_t(INT_MAX))
        return false;
    SDL_RWops* rw = SDL_RWFromConstMem(image, int(size));
    if (!rw)
        return false;
    SDL_AudioSpec spec;
    SDL_zero(spec);
    Uint8* pcm = nullptr;
    Uint32 pcmBytes = 0;
    // The 1 makes SDL close rw whether or not the load succeeds, so no path here closes it.
    if (!SDL_LoadWAV_RW(rw, 1, &spec, &pcm, &pcmBytes))
        return false;

    bool ok = spec.channels >= 1 && spec.channels <= 8 && spec.freq > 0;
    if (ok && spec.format == AUDIO_S16LSB) {
        size_t frameBytes = size_t(spec.channels) * 2;
        // Cuts a trailing partial frame: 10 bytes of 16-bit stereo, 4 bytes a frame, keep 8.
        size_t whole = size_t(pcmBytes) / frameBytes * frameBytes;
        ok = whole <= kMaxDecodedPcmBytes;
        if (ok)
            out.bytes.assign(pcm, pcm + whole);
    } else if (ok) {
        SDL_AudioCVT cvt;
        // Channels and rate are the same on both sides, so the frame count holds and the sample
        // format alone changes.
        ok = SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_S16LSB, spec.channels,
                               spec.freq) >= 0;
        size_t inFrame = size_t(SDL_AUDIO_BITSIZE(spec.format) / 8) * spec.channels;
        size_t frames = inFrame ? size_t(pcmBytes) / inFrame : 0;
        size_t outBytes = frames * size_t(spec.channels) * 2;
        ok = ok && inFrame > 0 && outBytes <= kMaxDecodedPcmBytes;
        if (ok && frames > 0) {
            size_t inBytes = frames * inFrame;
            // SDL converts in place and may need len_mult times the input; the larger of that and
            // outBytes also covers the copy below.
            size_t room = inBytes * size_t(cvt.len_mult > 0 ? cvt.len_mult : 1);
            std::vector<uint8_t> work(room > outBytes ? room : outBytes);
            std::memcpy(work.data(), pcm, inBytes);
            cvt.buf = work.data();
            cvt.len = int(inBytes);
            ok = inBytes <= size_t(INT_MAX) && SDL_ConvertAudio(&cvt) == 0 && size_t(cvt.len_cvt) >= outBytes;
            if (ok)
                out.bytes.assign(work.begin(), work.begin() + std::ptrdiff_t(outBytes));
        }
    }
    // out holds its own copy by now, so SDL's buffer is freed on success and failure alike.
    SDL_FreeWAV(pcm);
    if (!ok) {
        out = DecodedPcm();
        return false;
    }
    out.channels = spec.channels;
    out.sampleRate = spec.freq;
    return true;
}
