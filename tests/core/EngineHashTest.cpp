// Engine hash: fixed values (stored in saved profiles and shader cache names) and agreement
// with the table walk that defines it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/EngineHash.h"
#include "core/EngineString.h"

namespace {

// The definition: reflected CRC-32 table, started from the length, no final inversion.
uint32_t ReferenceHash(const std::vector<uint8_t>& bytes)
{
    // Entry i is i itself after eight shift steps; entry 1 comes out as 0x77073096, the value
    // KnownValues expects from CrcTable()[1].
    uint32_t table[256];
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[i] = c;
    }
    // With no bytes the loop below never runs and the length is returned, so empty input hashes to
    // 0.
    uint32_t h = static_cast<uint32_t>(bytes.size());
    for (uint8_t b : bytes)
        h = (h >> 8) ^ table[(h ^ b) & 0xFF];
    return h;
}

} // namespace

TEST(EngineHashTest, KnownValues)
{
    const struct
    {
        const char* text;
        uint32_t hash;
    } cases[] = {{"abc", 0xC8232689u}, {"ABC", 0x5E846403u}, {"a", 0x4DB26158u}, {"", 0u}};
    for (const auto& c : cases) {
        EXPECT_EQ(HashCStringCrc(c.text), c.hash) << c.text;
        EXPECT_EQ(HashStringCrc(EngineString(c.text)), c.hash) << c.text;
    }
    // A null text hashes like an empty one.
    EXPECT_EQ(HashCStringCrc(nullptr), 0u);

    const std::vector<char> zeros(73356, 0);
    EXPECT_EQ(HashTextCrc(static_cast<int64_t>(zeros.size()), zeros.data()), 0x1977117Cu);
    EXPECT_EQ(CrcTable()[1], 0x77073096u);
    // The start value is the length itself, so -5 comes back as 0xFFFFFFFB.
    EXPECT_EQ(HashTextCrc(-5, "abc"), static_cast<uint32_t>(-5)); // no bytes read
}

TEST(EngineHashTest, AgreesWithTheTableWalk)
{
    // The fixed seed gives the same bytes on every run, so a failing length can be reproduced. The
    // lengths sit on and beside 8, 16 and 64.
    std::mt19937 random(99);
    for (size_t length : {1u, 2u, 7u, 8u, 15u, 16u, 63u, 64u, 65u, 1000u, 65536u}) {
        std::vector<uint8_t> bytes(length);
        for (auto& b : bytes)
            b = static_cast<uint8_t>(random());
        EXPECT_EQ(HashTextCrc(static_cast<int64_t>(length), bytes.data()), ReferenceHash(bytes)) << length;
    }
}

TEST(EngineHashTest, StringHashUsesTheEightBitCopy)
{
    // 0xE9 is widened to 0xFFE9 inside the string; the hashes agree only if narrowing brings the
    // original byte back.
    const char text[] = {'n', static_cast<char>(0xE9), 0};
    EXPECT_EQ(HashStringCrc(EngineString(text)), HashCStringCrc(text));
    EXPECT_EQ(HashBytesCrc("abc"), 0xC8232689u);
}
