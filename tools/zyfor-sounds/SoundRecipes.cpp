// Rendering of sound recipes: layers mixed in double precision, then clipped and rounded to
// 16 bits.
#include "SoundRecipes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include <vorbis/vorbisenc.h>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A small fixed generator, so noise is the same everywhere.
struct Noise
{
    // Must not be 0: the shifts and xors map 0 to itself and the noise would be a constant -1, so
    // a seed of 0 is replaced.
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed ? seed : 0x9E3779B9u) {}
    double Next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return double(state) / 2147483648.0 - 1.0;
    }
};

// FNV-1a hash of a name. The cast to an unsigned byte keeps the seed the same whether char is
// signed or not.
uint32_t NameSeed(std::string_view name)
{
    uint32_t h = 2166136261u;
    for (char c : name)
        h = (h ^ uint8_t(c)) * 16777619u;
    return h;
}

struct Envelope
{
    double attack = 0, decay = 0, release = 0.005, tremoloRate = 0, tremoloDepth = 0;

    // Gain at t seconds into a layer of the given length. The stages multiply, so they may
    // overlap: with attack 0.1 and decay 0.1, the gain at 0.05 is 0.5 * exp(-0.5), about 0.30, if
    // the release has not begun.
    double At(double t, double length) const
    {
        double a = 1.0;
        if (attack > 0 && t < attack)
            a *= t / attack;
        if (decay > 0)
            a *= std::exp(-t / decay);
        if (release > 0 && t > length - release)
            a *= std::max(0.0, (length - t) / release);
        if (tremoloRate > 0)
            a *= 1.0 - tremoloDepth * 0.5 * (1.0 - std::cos(2 * kPi * tremoloRate * t));
        return a;
    }
};

// One tone or noise line, filled by RenderRecipes and added to the sound by MixLayer. Wave and
// frequencies serve tones only, low pass and seed noise only.
struct Layer
{
    bool noise = false;
    double start = 0, length = 0, gain = 0;
    double f0 = 440, f1 = 440;
    std::string wave = "sine";
    double lowpass = 1.0;
    uint32_t seed = 0;
    Envelope envelope;
};

// One sample at a phase from 0 up to 1 cycle, between -1 and 1. An unknown name would give a sine,
// but RenderRecipes lets only the four names through.
double Wave(const std::string& wave, double phase)
{
    if (wave == "square")
        return phase < 0.5 ? 1.0 : -1.0;
    if (wave == "saw")
        return 2.0 * phase - 1.0;
    if (wave == "triangle")
        return phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
    return std::sin(2 * kPi * phase);
}

// Adds the layer to what the buffer already holds. Samples past either end of the sound are
// dropped; for those before the start, phase and noise still advance, so the audible part begins
// midway through the layer.
void MixLayer(const Layer& l, int rate, std::vector<double>& mix)
{
    const int first = int(std::lround(l.start * rate));
    const int count = int(std::lround(l.length * rate));
    Noise noise(l.seed);
    double phase = 0, smooth = 0;
    for (int i = 0; i < count && first + i < int(mix.size()); ++i) {
        const double t = double(i) / rate;
        double v;
        if (l.noise) {
            // One-pole low pass: each step moves this fraction of the way to the new noise value.
            // At 1.0 the noise passes unfiltered; at 0.25 a constant input of 1 gives 0.25, then
            // 0.4375.
            smooth += l.lowpass * (noise.Next() - smooth);
            v = smooth;
        } else {
            v = Wave(l.wave, phase);
            // Equal times give equal frequency ratios: from 440 to 880 Hz, halfway is about 622
            // Hz. RenderRecipes requires both ends above 0, which the division and power need.
            const double f = l.length > 0 ? l.f0 * std::pow(l.f1 / l.f0, t / l.length) : l.f0;
            // The phase is summed step by step, not computed from t, so a gliding frequency bends
            // the wave without jumps. Taking off the whole part keeps it in the range Wave
            // expects.
            phase += f / rate;
            phase -= std::floor(phase);
        }
        if (first + i >= 0)
            mix[size_t(first + i)] += l.gain * l.envelope.At(t, l.length) * v;
    }
}

// Clamps before the cast, so a loud mix flattens at full scale and does not wrap. The output runs
// from -32767 to 32767; 0.5 gives 16384.
std::vector<int16_t> Quantise(const std::vector<double>& mix)
{
    std::vector<int16_t> out(mix.size());
    for (size_t i = 0; i < mix.size(); ++i)
        out[i] = int16_t(std::lround(std::clamp(mix[i], -1.0, 1.0) * 32767.0));
    return out;
}

// A two-pole resonator at a centre frequency, for the voice's formants.
struct Resonator
{
    double a1, a2, b0, y1 = 0, y2 = 0;
    Resonator(double centre, double width, int rate)
    {
        // The pole radius. A positive width keeps it below 1, so the ringing dies away, and faster
        // for a wider band: 90 Hz at a rate of 22050 gives about 0.987.
        const double r = std::exp(-kPi * width / rate);
        a1 = 2 * r * std::cos(2 * kPi * centre / rate);
        a2 = -r * r;
        b0 = 1 - r;
    }
    double Step(double x)
    {
        const double y = b0 * x + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

struct Voice
{
    std::string pack;
    double pitch = 120, formant = 1;
    uint32_t seed = 0;
};

// p0 and p1 are the start and end pitch as multiples of the voice's: at 120 Hz, 1 to 1.2 glides
// from 120 to 144 Hz before the variation per sample.
struct Syllable
{
    double seconds, p0, p1, gain;
    char vowel;
};

// Centre frequencies in Hz of a vowel's two resonances; other letters return false and leave both
// outputs untouched. RenderRecipes checks vowels with it, so SpeakLine can ignore the result.
bool Formants(char vowel, double& f1, double& f2)
{
    switch (vowel) {
    case 'a':
        f1 = 750, f2 = 1200;
        return true;
    case 'e':
        f1 = 500, f2 = 1850;
        return true;
    case 'i':
        f1 = 320, f2 = 2300;
        return true;
    case 'o':
        f1 = 500, f2 = 900;
        return true;
    case 'u':
        f1 = 350, f2 = 800;
        return true;
    default:
        return false;
    }
}

// One sample of a line: its syllables one after another, each a glottal buzz (a saw wave)
// through two formants, starting with a breath of noise.
std::vector<int16_t> SpeakLine(const Voice& voice, const std::vector<Syllable>& syllables, int index,
                               int rate)
{
    // Small, fixed variations between the samples of a line.
    const double pitchScale = 1.0 + 0.05 * double((index * 37) % 7 - 3) / 3.0;
    // The remainder picks one of five steps from 0.9 to 1.1: sample 1 has 53 % 5 = 3, so 1.05.
    const double lengthScale = 1.0 + 0.1 * double((index * 53) % 5 - 2) / 2.0;
    double total = 0.02;
    for (const Syllable& s : syllables)
        total += s.seconds * lengthScale + 0.03;
    std::vector<double> mix(size_t(std::lround(total * rate)), 0.0);
    Noise noise(voice.seed * 31u + uint32_t(index));
    size_t at = 0;
    for (const Syllable& s : syllables) {
        double f1 = 0, f2 = 0;
        Formants(s.vowel, f1, f2);
        // New resonators for each syllable, so no ringing carries over from the one before.
        Resonator r1(f1 * voice.formant, 90, rate), r2(f2 * voice.formant, 120, rate);
        const double length = s.seconds * lengthScale;
        const int count = int(std::lround(length * rate));
        double phase = 0;
        for (int i = 0; i < count && at + size_t(i) < mix.size(); ++i) {
            const double t = double(i) / rate, u = t / length;
            const double f = voice.pitch * pitchScale * (s.p0 + (s.p1 - s.p0) * u);
            phase += f / rate;
            phase -= std::floor(phase);
            double x = 2.0 * phase - 1.0;
            if (t < 0.02)
                x += 0.6 * noise.Next() * (1.0 - t / 0.02);
            // Rises over 15 ms and falls over the last 40 ms. A syllable too short for both peaks
            // lower, and the max below stops a last sample rounded past the end from going
            // negative.
            const double env = std::min(1.0, t / 0.015) * std::min(1.0, (length - t) / 0.04);
            const double y = 5.0 * r1.Step(x) + 3.0 * r2.Step(x);
            mix[at + size_t(i)] += s.gain * std::max(0.0, env) * y;
        }
        at += size_t(count) + size_t(std::lround(0.03 * rate));
    }
    // The loudest syllable peaks at 0.7 of full scale.
    double peak = 0, loudest = 0;
    for (double v : mix)
        peak = std::max(peak, std::fabs(v));
    for (const Syllable& s : syllables)
        loudest = std::max(loudest, s.gain);
    // Silence is skipped, which avoids dividing by 0. A loudest gain of 0.5 makes the line peak at
    // 0.35; a loudest gain above 1 counts as 1, so raising it further only changes the balance
    // between syllables.
    if (peak > 0)
        for (double& v : mix)
            v *= 0.7 / peak * std::min(loudest, 1.0);
    return Quantise(mix);
}

// Lowest byte first whatever the machine's own order, as RIFF files need.
void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

void Put16(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

} // namespace

std::vector<uint8_t> MonoWavFile(const std::vector<int16_t>& samples, int rate)
{
    std::vector<uint8_t> b;
    const uint32_t data = uint32_t(samples.size() * 2);
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    // The size of what follows this field: 4 bytes of "WAVE", 24 of the format chunk, 8 of the
    // data header, then the samples. 100 samples make 200 data bytes, so 236 here.
    Put32(b, 36 + data);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(b, 16);
    Put16(b, 1); // PCM
    Put16(b, 1); // mono
    Put32(b, uint32_t(rate));
    Put32(b, uint32_t(rate) * 2);
    Put16(b, 2);
    Put16(b, 16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    Put32(b, data);
    for (int16_t s : samples)
        Put16(b, uint16_t(s));
    return b;
}

std::vector<uint8_t> MonoOggFile(const std::vector<int16_t>& samples, int rate)
{
    std::vector<uint8_t> b;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, 1, rate, 0.3f) != 0) {
        vorbis_info_clear(&info);
        return b;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state os;
    ogg_stream_init(&os, int(kOggStreamSerial));
    ogg_page page;
    auto putPage = [&] {
        b.insert(b.end(), page.header, page.header + page.header_len);
        b.insert(b.end(), page.body, page.body + page.body_len);
    };
    ogg_packet id, comm, code;
    vorbis_analysis_headerout(&dsp, &comment, &id, &comm, &code);
    ogg_stream_packetin(&os, &id);
    ogg_stream_packetin(&os, &comm);
    ogg_stream_packetin(&os, &code);
    // Forces out the pages of the three header packets, so that audio begins on a fresh page as
    // Ogg Vorbis requires.
    while (ogg_stream_flush(&os, &page) != 0)
        putPage();
    // Fed in fixed blocks, then the end mark, so the packets fall the same way on every run.
    constexpr size_t kBlock = 1024;
    size_t at = 0;
    bool ended = false;
    while (!ended) {
        const size_t n = std::min(kBlock, samples.size() - at);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, int(n));
            for (size_t i = 0; i < n; ++i)
                buffer[0][i] = float(samples[at + i]) / 32768.0f;
        }
        // A count of 0 tells the encoder that the input has ended. It comes in the pass after the
        // last sample, or in the first pass for empty input.
        vorbis_analysis_wrote(&dsp, int(n));
        at += n;
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page) != 0)
                    putPage();
                if (ogg_page_eos(&page))
                    ended = true;
            }
        }
        // Leaves after the end mark even if no page written so far carried the end flag; the flush
        // below writes what the stream still holds.
        if (n == 0)
            break;
    }
    while (ogg_stream_flush(&os, &page) != 0)
        putPage();
    // The info struct is cleared last, since the encoder state was set up from it.
    ogg_stream_clear(&os);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return b;
}

// A sound stays open in current and mix while its layer lines are added; the next item of another
// kind, or the end of the text, makes finish encode it. On failure, out keeps the sounds completed
// before the bad line.
bool RenderRecipes(std::string_view text, std::vector<RenderedSound>& out, std::string& error)
{
    std::istringstream lines{std::string(text)};
    std::string line, folder = "Sound/DLC";
    int number = 0, rate = 22050;
    std::vector<Voice> voices;
    std::string current;
    bool music = false;
    std::vector<double> mix;
    auto fail = [&](const std::string& what) {
        error = "line " + std::to_string(number) + ": " + what;
        return false;
    };
    auto finish = [&] {
        if (!current.empty()) {
            if (music)
                out.push_back({current + ".ogg", MonoOggFile(Quantise(mix), rate)});
            else
                out.push_back({current + ".wav", MonoWavFile(Quantise(mix), rate)});
        }
        current.clear();
    };
    while (std::getline(lines, line)) {
        ++number;
        if (size_t hash = line.find('#'); hash != std::string::npos)
            line.resize(hash);
        std::istringstream in(line);
        std::string key;
        if (!(in >> key))
            continue;
        if (key == "rate") {
            // Closed before the new rate is read, so the open sound is encoded at the rate it was
            // mixed for.
            finish();
            if (!(in >> rate) || rate < 1000 || rate > 96000)
                return fail("a rate between 1000 and 96000 Hz");
        } else if (key == "sound" || key == "music") {
            finish();
            music = key == "music";
            double seconds = 0;
            if (!(in >> current >> seconds) || !(seconds > 0 && seconds <= 30))
                return fail("a sound needs a name and a length up to 30 s");
            mix.assign(size_t(std::lround(seconds * rate)), 0.0);
        } else if (key == "tone" || key == "noise") {
            if (current.empty())
                return fail("a layer before any sound");
            Layer l;
            l.noise = key == "noise";
            // The line number gives the layers of one sound different noise. Moving a layer to
            // another line therefore changes its noise, unless it has a seed option.
            l.seed = NameSeed(current) + uint32_t(number);
            if (!(in >> l.start >> l.length >> l.gain) || l.length < 0)
                return fail("a layer needs its start, length and gain");
            std::string option;
            while (in >> option) {
                bool ok = true;
                if (option == "freq") {
                    ok = bool(in >> l.f0);
                    l.f1 = l.f0;
                    // The second frequency is optional, so a number is tried and the stream put
                    // back if there is none: in "freq 440 wave saw", wave is then read as the next
                    // option.
                    std::streampos back = in.tellg();
                    double f1;
                    if (in >> f1)
                        l.f1 = f1;
                    else {
                        in.clear();
                        in.seekg(back);
                    }
                    ok = ok && l.f0 > 0 && l.f1 > 0;
                } else if (option == "wave") {
                    ok = bool(in >> l.wave) &&
                         (l.wave == "sine" || l.wave == "square" || l.wave == "saw" || l.wave == "triangle");
                } else if (option == "lowpass") {
                    ok = bool(in >> l.lowpass) && l.lowpass > 0 && l.lowpass <= 1;
                } else if (option == "attack") {
                    ok = bool(in >> l.envelope.attack);
                } else if (option == "decay") {
                    ok = bool(in >> l.envelope.decay);
                } else if (option == "release") {
                    ok = bool(in >> l.envelope.release);
                } else if (option == "tremolo") {
                    ok = bool(in >> l.envelope.tremoloRate >> l.envelope.tremoloDepth);
                } else if (option == "seed") {
                    ok = bool(in >> l.seed);
                } else {
                    ok = false;
                }
                if (!ok)
                    return fail("bad layer option \"" + option + "\"");
            }
            MixLayer(l, rate, mix);
        } else if (key == "speech") {
            finish();
            if (!(in >> folder))
                return fail("speech needs a folder");
        } else if (key == "voice") {
            finish();
            Voice v;
            if (!(in >> v.pack >> v.pitch >> v.formant) || !(v.pitch > 20) || !(v.formant > 0))
                return fail("a voice needs a pack, a pitch and a formant scale");
            v.seed = NameSeed(v.pack);
            std::string option;
            if (in >> option) {
                if (option != "seed" || !(in >> v.seed))
                    return fail("bad voice option \"" + option + "\"");
            }
            voices.push_back(v);
        } else if (key == "line") {
            finish();
            std::string name;
            int count = 0;
            if (!(in >> name >> count) || count < 1 || count > 99)
                return fail("a line needs a name and a count of 1 to 99");
            std::string rest;
            std::getline(in, rest);
            std::vector<Syllable> syllables;
            std::istringstream parts(rest);
            std::string part;
            while (std::getline(parts, part, ';')) {
                std::istringstream s(part);
                Syllable y{0, 1, 1, 1, 'a'};
                std::string vowel;
                if (!(s >> y.seconds >> y.p0 >> y.p1 >> vowel) || vowel.size() != 1 || !(y.seconds > 0))
                    return fail("a syllable is SECONDS PITCH0 PITCH1 VOWEL [GAIN]");
                y.vowel = vowel[0];
                double f1, f2;
                if (!Formants(y.vowel, f1, f2))
                    return fail("a vowel is one of a e i o u");
                // Trying to read a word that is no number sets the gain to 0, so the default is
                // put back.
                if (!(s >> y.gain))
                    y.gain = 1;
                syllables.push_back(y);
            }
            if (syllables.empty())
                return fail("a line needs at least one syllable");
            if (voices.empty())
                return fail("a line before any voice");
            // Covers the voices declared so far, which stay in force to the end of the text: two
            // voices and a count of 3 give six files, with samples numbered from 1.
            for (const Voice& v : voices)
                for (int i = 1; i <= count; ++i)
                    out.push_back({folder + "/" + v.pack + "/" + name + std::to_string(i) + ".wav",
                                   MonoWavFile(SpeakLine(v, syllables, i, rate), rate)});
        } else {
            return fail("unknown item " + key);
        }
    }
    finish();
    return true;
}
