// EngineHash: the engine's 32-bit hash of byte strings, used for zip entry names, shader cache
// file names, string-table keys and the save-data payload check. It is the reflected CRC-32
// (polynomial 0xEDB88320) table walk started from the byte length instead of all ones and
// without the final inversion, so "abc" hashes to 0xC8232689 and the empty text to 0.
// The values are stored in saved profiles and shader cache names: they must never change.
// The hash is case-sensitive; each user decides the case first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

class EngineString;

// The 256-entry CRC table (entry 1 is 0x77073096). It is a constant, so hashing works at any
// time; BuildCrcTable is kept for the start-up sequence and does nothing.
const uint32_t* CrcTable();
void BuildCrcTable();

// The hash of a byte block; a length of 0 or below returns the length itself.
uint32_t HashTextCrc(int64_t length, const void* bytes);
inline uint32_t HashBytesCrc(std::string_view bytes)
{
    return HashTextCrc(static_cast<int64_t>(bytes.size()), bytes.data());
}
// Over the bytes of NUL-terminated text (null hashes as empty).
uint32_t HashCStringCrc(const char* text);
// Over the 8-bit copy of a string, its length in characters.
uint32_t HashStringCrc(const EngineString& string);
