// Random streams: the MT19937 sequence, the derived draws and two-thread use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "core/RandomStream.h"

namespace {

// A stream that gives scripted words, then falls back to its real sequence.
class ScriptedStream : public RandomStream
{
public:
    explicit ScriptedStream(std::vector<uint32_t> words) : words_(std::move(words)) {}
    uint32_t Next() override
    {
        ++draws;
        if (index_ < words_.size())
            return words_[index_++];
        return RandomStream::Next();
    }
    int draws = 0;

private:
    std::vector<uint32_t> words_;
    size_t index_ = 0;
};

} // namespace

TEST(RandomStreamTest, StandardSequenceWithTheTopBitCleared)
{
    RandomStream stream;
    stream.Seed(5489);
    EXPECT_EQ(stream.Next(), 1351727964u);
    EXPECT_EQ(stream.Next(), 581869302u);
    EXPECT_EQ(stream.Next(), 1742863086u);

    // Through several regenerations (the 625th word comes from a fresh twist).
    for (uint32_t seed : {1u, 5489u, 0xDEADBEEFu}) {
        std::mt19937 reference(seed);
        RandomStream s(seed);
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ(s.Next(), reference() & 0x7FFFFFFFu) << "seed " << seed << " draw " << i;
    }
}

TEST(RandomStreamTest, ReseedAndProcessStreams)
{
    ReseedRandom(0, 0);
    RandomStream one(1);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(RandomRaw(0), one.Next());

    InitRandomStreams(7, 8);
    RandomStream seven(7), eight(8);
    EXPECT_EQ(RandomRaw(0), seven.Next());
    EXPECT_EQ(RandomRaw(1), eight.Next());
    EXPECT_EQ(&GetRandomStream(5), &GetRandomStream(0)); // unknown index: stream 0
}

TEST(RandomStreamTest, RandomIntBounds)
{
    RandomStream s(42);
    for (int i = 0; i < 2000; ++i) {
        const int a = RandomInt(5, 0, s);
        const int b = RandomInt(0, 5, s);
        ASSERT_TRUE(a >= 0 && a <= 5);
        ASSERT_TRUE(b >= 0 && b <= 5);
    }
    // Extreme bounds stay in range.
    ScriptedStream extremes({0, 0x7FFFFFFFu, 0x7FFFFFFFu});
    EXPECT_EQ(RandomInt(-2147483647 - 1, 2147483647, extremes), -2147483647 - 1);
    EXPECT_EQ(RandomInt(-2147483647 - 1, 2147483647, extremes), 2147483647);
    EXPECT_EQ(RandomInt(0, 9, extremes), 9); // the top word is clamped to hi

    ScriptedStream counted({});
    EXPECT_EQ(RandomInt(3, 3, counted), 3);
    EXPECT_EQ(RandomFloat(2.0f, 2.0f, counted), 2.0f);
    EXPECT_EQ(counted.draws, 0); // equal bounds draw nothing
}

TEST(RandomStreamTest, DerivedDrawsMapTheWordExactly)
{
    // int: lo + (r x n) / (2^31 - 1); float: lo + r x (hi - lo) x 2^-31.
    const struct
    {
        uint32_t word;
        int lo, hi;
        int integer;
        float real;
    } cases[] = {
        {1351727964u, 0, 99, 62, 62.315292f}, // the first word of seed 5489
        {1u << 30, -5, 5, 0, 0.0f},
        {1u << 29, 5, 1, 2, 2.0f}, // bounds in either order
        {0, 10, 1, 1, 1.0f},
        {0x7FFFFFFEu, 0, 9, 9, 9.0f},
    };
    for (const auto& c : cases) {
        ScriptedStream ints({c.word});
        EXPECT_EQ(RandomInt(c.lo, c.hi, ints), c.integer) << c.word;
        ScriptedStream floats({c.word});
        EXPECT_FLOAT_EQ(RandomFloat(static_cast<float>(c.lo), static_cast<float>(c.hi), floats), c.real)
            << c.word;
    }
    ScriptedStream half({1u << 30});
    EXPECT_EQ(RandomUnit(half), 0.5f);

    // The same through a process stream.
    ReseedRandom(0, 5489);
    EXPECT_EQ(RandomInt(0, 99, 0), 62);
}

TEST(RandomStreamTest, RandomFloatAndUnitRanges)
{
    RandomStream s(3);
    for (int i = 0; i < 2000; ++i) {
        const float f = RandomFloat(1.0f, 0.0f, s);
        ASSERT_TRUE(f >= 0.0f && f <= 1.0f);
        const float u = RandomUnit(s);
        ASSERT_TRUE(u > 0.0f && u < 1.0f);
    }
    // Zero words are drawn again; the top word stays below 1.
    ScriptedStream zeros({0, 0, 12345, 0x7FFFFFFFu});
    EXPECT_EQ(RandomUnit(zeros), static_cast<float>(12345.0 / 2147483648.0));
    EXPECT_EQ(zeros.draws, 3);
    EXPECT_LT(RandomUnit(zeros), 1.0f);

    // 2^30 maps to exactly 0 in [-1, 1): drawn again.
    ScriptedStream middle({1u << 30, 0});
    EXPECT_EQ(RandomSignedNonZero(middle), -1.0f);
    EXPECT_EQ(middle.draws, 2);
}

TEST(RandomStreamTest, VectorsOnConeAndInShell)
{
    RandomStream s(11);
    const Vec3 direction(0, 3, 0);
    for (int i = 0; i < 200; ++i) {
        const Vec3 same = RandomVectorOnCone(s, direction, 0);
        ASSERT_NEAR(same.x, 0, 1e-5f);
        ASSERT_NEAR(same.y, 3, 1e-5f);
        const Vec3 side = RandomVectorOnCone(s, direction, 90);
        ASSERT_NEAR(side.Length(), 3, 1e-4f);
        ASSERT_NEAR(side.Dot(direction), 0, 1e-3f);
        const Vec3 shell = RandomVectorInShell(s, 4, 2);
        ASSERT_GE(shell.Length(), 2 - 1e-4f);
        ASSERT_LE(shell.Length(), 4 + 1e-4f);
    }
    // A random vector parallel to the direction is drawn again instead of giving NaN:
    // u1..u3 = 0.75 give r = (0.5, 0.5, 0.5), parallel to (1, 1, 1).
    ScriptedStream parallel({0x60000000u, 0x60000000u, 0x60000000u});
    const Vec3 turned = RandomVectorOnCone(parallel, Vec3(1, 1, 1), 30);
    EXPECT_FALSE(std::isnan(turned.x));
    EXPECT_NEAR(turned.Length(), std::sqrt(3.0f), 1e-4f);
    const Vec3 zero = RandomVectorOnCone(s, Vec3(0, 0, 0), 30);
    EXPECT_EQ(zero.LengthSquared(), 0.0f);
}

TEST(RandomStreamTest, TwoThreadsShareOneSequence)
{
    RandomStream shared(2024);
    constexpr int PerThread = 100000;
    std::vector<uint32_t> a(PerThread), b(PerThread);
    std::thread other([&] {
        for (auto& v : b)
            v = shared.Next();
    });
    for (auto& v : a)
        v = shared.Next();
    other.join();

    // Together the two threads took every word of the sequence exactly once.
    std::vector<uint32_t> all(a);
    all.insert(all.end(), b.begin(), b.end());
    RandomStream single(2024);
    std::vector<uint32_t> expected(2 * PerThread);
    for (auto& v : expected)
        v = single.Next();
    std::sort(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected);
}
