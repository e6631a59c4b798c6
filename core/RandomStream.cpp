// MT19937 streams and the draws derived from their 31-bit output.
#include "core/RandomStream.h"

#include <cmath>

namespace {

// Turns seeded generator state into ranged numbers and vectors. A derived function such as
// RandomInt takes words from a stream's Next, which tempers one state word and calls Regenerate
// once all of them are used. The lock covers single words, so a result built from several may be
// interleaved with another thread's draws. Repeating a seeded sequence needs the same calls in the
// same order, because some functions redraw rejected values and some draw nothing for equal
// bounds.
constexpr int N = RandomStream::StateWords;
constexpr int M = 397;
// 2^-31.
constexpr double Inv2Pow31 = 1.0 / 2147483648.0;

// Built on the first call with DefaultSeed in both streams, so draws made before InitRandomStreams
// work too.
RandomStream* Streams()
{
    // Never destroyed: effects may still draw while static objects are torn down at exit.
    static RandomStream* streams = new RandomStream[2];
    return streams;
}

} // namespace

RandomStream::RandomStream()
{
    Seed(DefaultSeed);
}

RandomStream::RandomStream(uint32_t seed)
{
    Seed(seed);
}

void RandomStream::Seed(uint32_t seed)
{
    // Held across Regenerate, which takes the same lock again, so Lock has to let its owner
    // re-enter.
    LockGuard guard(lock_);
    state_[0] = seed;
    for (uint32_t i = 1; i < static_cast<uint32_t>(N); ++i)
        state_[i] = i + 1812433253u * (state_[i - 1] ^ (state_[i - 1] >> 30));
    Regenerate();
}

void RandomStream::Regenerate()
{
    LockGuard guard(lock_);
    // Works in place and in ascending order: from word 227 on, (i + M) % N wraps to words this
    // pass has already replaced, and the last word pairs with the new word 0.
    for (int i = 0; i < N; ++i) {
        const uint32_t y = (state_[i] & 0x80000000u) | (state_[(i + 1) % N] & 0x7FFFFFFFu);
        state_[i] = state_[(i + M) % N] ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);
    }
    next_ = 0;
    left_ = N;
}

uint32_t RandomStream::Next()
{
    uint32_t y;
    {
        LockGuard guard(lock_);
        if (left_ == 0)
            Regenerate();
        y = state_[next_++];
        --left_;
    }
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y & 0x7FFFFFFFu;
}

RandomStream& GetRandomStream(int stream)
{
    return Streams()[stream == 1 ? 1 : 0];
}

void InitRandomStreams(uint32_t seed0, uint32_t seed1)
{
    GetRandomStream(0).Seed(seed0);
    GetRandomStream(1).Seed(seed1);
}

void ReseedRandom(int stream, uint32_t seed)
{
    GetRandomStream(stream).Seed(seed == 0 ? 1u : seed);
}

uint32_t RandomRaw(int stream)
{
    return GetRandomStream(stream).Next();
}

float RandomUnit(RandomStream& stream)
{
    float x;
    do {
        // A draw of 0 is rejected. 2147483647 scales to just under 1 as a double but becomes 1.0f
        // in the cast, hence the step down below.
        x = static_cast<float>(static_cast<double>(stream.Next()) * Inv2Pow31);
    } while (x == 0.0f);
    // The top values round to 1 in float; keep the result inside (0, 1).
    if (x >= 1.0f)
        x = std::nextafter(1.0f, 0.0f);
    return x;
}

float RandomUnit(int stream)
{
    return RandomUnit(GetRandomStream(stream));
}

int RandomInt(int a, int b, RandomStream& stream)
{
    if (a == b)
        return a;
    const int64_t lo = a < b ? a : b;
    const int64_t hi = a < b ? b : a;
    const int64_t n = hi - lo + 1;
    const int64_t r = stream.Next();
    // For 1 to 6, n is 6: a draw of 1073741823 gives 1 + 2 = 3, and the top draw 2147483647 gives
    // 1 + 6 = 7, which the clamp brings back to 6. With the widest bounds r * n still fits in 64
    // bits.
    int64_t v = lo + (r * n) / 2147483647;
    if (v < lo)
        v = lo;
    if (v > hi)
        v = hi;
    return static_cast<int>(v);
}

int RandomInt(int a, int b, int stream)
{
    return RandomInt(a, b, GetRandomStream(stream));
}

float RandomFloat(float a, float b, RandomStream& stream)
{
    if (a == b)
        return a;
    const float lo = a < b ? a : b;
    const float hi = a < b ? b : a;
    const long double r = stream.Next();
    long double v = static_cast<long double>(lo) +
                    r * (static_cast<long double>(hi) - static_cast<long double>(lo)) * Inv2Pow31;
    if (v < lo)
        v = lo;
    if (v > hi)
        v = hi;
    return static_cast<float>(v);
}

float RandomFloat(float a, float b, int stream)
{
    return RandomFloat(a, b, GetRandomStream(stream));
}

float RandomSignedNonZero(RandomStream& stream)
{
    float v;
    // The middle draw, 2^30, lands exactly on 0 and is drawn again.
    do {
        v = RandomFloat(-1.0f, 1.0f, stream);
    } while (v == 0.0f);
    return v;
}

float RandomSignedNonZero()
{
    return RandomSignedNonZero(GetRandomStream(1));
}

Vec3 RandomVectorOnCone(RandomStream& stream, const Vec3& direction, float degrees)
{
    const float s = SinDeg(degrees);
    const float c = CosDeg(degrees);
    const float length = direction.Length();
    if (!(length > 0.0f))
        return Vec3();
    Vec3 p;
    float pLength = 0.0f;
    // A random vector (nearly) parallel to the direction gives no perpendicular: draw again.
    for (int attempt = 0; attempt < 64; ++attempt) {
        // Separate statements fix the order of the three draws; as constructor arguments their
        // order would be unspecified.
        const float u1 = RandomUnit(stream);
        const float u2 = RandomUnit(stream);
        const float u3 = RandomUnit(stream);
        const Vec3 r(2.0f * u3 - 1.0f, 2.0f * u2 - 1.0f, 2.0f * u1 - 1.0f);
        direction.Cross(r, p);
        pLength = p.Length();
        if (pLength > 1e-6f * length)
            break;
    }
    if (!(pLength > 1e-6f * length)) {
        // Any perpendicular will do.
        const Vec3& other = FloatAbs(direction.x) < 0.5f * length ? AxisX : AxisY;
        direction.Cross(other, p);
        pLength = p.Length();
    }
    // p is perpendicular to direction and scaled to its length, so the sine and cosine parts add
    // up to that length again; 90 degrees leaves only p, 0 degrees only direction.
    return p * (length / pLength * s) + direction * c;
}

Vec3 RandomVectorOnCone(int stream, const Vec3& direction, float degrees)
{
    return RandomVectorOnCone(GetRandomStream(stream), direction, degrees);
}

Vec3 RandomVectorInShell(RandomStream& stream, float minLength, float maxLength)
{
    if (minLength > maxLength) {
        const float t = minLength;
        minLength = maxLength;
        maxLength = t;
    }
    const float z = RandomSignedNonZero(stream);
    const float azimuth = RandomFloat(0.0f, 360.0f, stream);
    // A uniform height z with a uniform azimuth covers the sphere evenly; f is the circle's radius
    // at that height, 0.8 for z = 0.6.
    const float f = SquareRoot(1.0f - z * z);
    const Vec3 direction(CosDeg(azimuth) * f, SinDeg(azimuth) * f, z);
    const float length = RandomFloat(minLength, maxLength, stream);
    return direction * length;
}

Vec3 RandomVectorInShell(float minLength, float maxLength)
{
    return RandomVectorInShell(GetRandomStream(1), minLength, maxLength);
}
