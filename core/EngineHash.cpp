// The engine hash through zlib's CRC-32: zlib inverts the start value and the result, so
// passing the inverted length and inverting the result gives the table walk that starts from
// the length and ends without an inversion.
#include "core/EngineHash.h"

#include <array>
#include <cstring>

#include <zlib.h>

#include "core/EngineString.h"

namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> Table = MakeCrcTable();
static_assert(Table[1] == 0x77073096u);

} // namespace

const uint32_t* CrcTable()
{
    return Table.data();
}

void BuildCrcTable() {}

uint32_t HashTextCrc(int64_t length, const void* bytes)
{
    const uint32_t seed = static_cast<uint32_t>(length);
    if (length <= 0 || bytes == nullptr)
        return seed;
    return ~static_cast<uint32_t>(crc32_z(~static_cast<uLong>(seed) & 0xFFFFFFFFu,
                                          static_cast<const Bytef*>(bytes), static_cast<z_size_t>(length)));
}

uint32_t HashCStringCrc(const char* text)
{
    if (text == nullptr)
        return 0;
    return HashTextCrc(static_cast<int64_t>(std::strlen(text)), text);
}

uint32_t HashStringCrc(const EngineString& string)
{
    return HashTextCrc(string.Length(), StringToNarrow(string));
}
