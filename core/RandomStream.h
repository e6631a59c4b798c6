// Random streams: Mersenne Twister (MT19937) generators whose output is the low 31 bits of the
// standard tempered word. Two process-wide streams exist, chosen by index: 0 for the game, 1 for
// the engine's effects. Each stream holds its own Lock, taken for every word drawn, so two
// threads may draw from one stream (their draws then interleave). A stream's sequence depends
// only on its seed and the order of draws; the computer player keeps a stream of its own so
// that a seeded game plays out the same every time.
#pragma once

#include <cstdint>

#include "core/Lock.h"
#include "core/MathTypes.h"

class RandomStream
{
public:
    static constexpr int StateWords = 624;
    static constexpr uint32_t DefaultSeed = 5489;

    // Seeded with DefaultSeed.
    RandomStream();
    explicit RandomStream(uint32_t seed);
    virtual ~RandomStream() = default;
    RandomStream(const RandomStream&) = delete;
    RandomStream& operator=(const RandomStream&) = delete;

    // Standard MT19937 initialisation from a 32-bit seed, then Regenerate.
    void Seed(uint32_t seed);
    // The twist of all 624 words; the next draw takes word 0.
    void Regenerate();
    // The next value, 0 to 2^31 - 1.
    virtual uint32_t Next();

private:
    uint32_t state_[StateWords] = {};
    int next_ = 0;
    int left_ = 0;
    Lock lock_;
};

// The process-wide streams: index 0 or 1 (any other index is taken as 0).
RandomStream& GetRandomStream(int stream);
// Seeds both streams (the engine passes the timer's raw tick counts).
void InitRandomStreams(uint32_t seed0, uint32_t seed1);
// Seeds a stream, 1 in place of 0.
void ReseedRandom(int stream, uint32_t seed);

// Derived draws, on a process-wide stream by index or on any stream.
uint32_t RandomRaw(int stream);
// Float in (0, 1), in steps of 2^-31.
float RandomUnit(int stream);
float RandomUnit(RandomStream& stream);
// Int between a and b inclusive, bounds in either order; equal bounds draw nothing.
int RandomInt(int a, int b, int stream);
int RandomInt(int a, int b, RandomStream& stream);
// Float between a and b, bounds in either order; equal bounds draw nothing.
float RandomFloat(float a, float b, int stream);
float RandomFloat(float a, float b, RandomStream& stream);
// Float in [-1, 1), never 0, from stream 1.
float RandomSignedNonZero();
float RandomSignedNonZero(RandomStream& stream);
// A vector as long as direction at the angle (degrees) from it, turned about it by a random
// amount. A zero direction gives a zero vector.
Vec3 RandomVectorOnCone(int stream, const Vec3& direction, float degrees);
Vec3 RandomVectorOnCone(RandomStream& stream, const Vec3& direction, float degrees);
// A uniformly random direction times a random length between the bounds, from stream 1.
Vec3 RandomVectorInShell(float minLength, float maxLength);
Vec3 RandomVectorInShell(RandomStream& stream, float minLength, float maxLength);
