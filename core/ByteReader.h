// Bounded little-endian reading and writing of binary file data.
//
// Every reader of outside bytes (zip directories, the save container, meshes, scenes, fonts,
// images, maps) walks its input through a ByteReader: it knows how much remains, every read
// reports success, and a read past the end fails without touching memory outside the span. A
// failed read leaves the reader in the failed state, yields zeros, and every later read fails
// too, so a loader may read a whole record and test `Ok()` once at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

// Loads and stores of little-endian values at an unaligned address; the caller has checked
// that the bytes exist.
inline uint16_t LoadU16LE(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t LoadU32LE(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t LoadU64LE(const uint8_t* p)
{
    return uint64_t(LoadU32LE(p)) | (uint64_t(LoadU32LE(p + 4)) << 32);
}
inline void StoreU16LE(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void StoreU32LE(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

class ByteReader
{
public:
    ByteReader() = default;
    ByteReader(const void* data, size_t size)
        : data_(static_cast<const uint8_t*>(data)), size_(data ? size : 0)
    {
    }
    explicit ByteReader(std::span<const uint8_t> bytes) : ByteReader(bytes.data(), bytes.size()) {}

    const uint8_t* Data() const { return data_; }
    size_t Size() const { return size_; }
    size_t Position() const { return pos_; }
    size_t Remaining() const { return size_ - pos_; }
    bool AtEnd() const { return pos_ == size_; }
    bool Ok() const { return !failed_; }
    bool Failed() const { return failed_; }
    // True when n more bytes can be read (and the reader has not failed).
    bool Has(size_t n) const { return !failed_ && n <= size_ - pos_; }

    // Marks the reader failed, for checks a caller makes on values it read (a count too large).
    void Fail() { failed_ = true; }

    // Moves to an absolute position; a position beyond the end fails.
    bool Seek(size_t position)
    {
        if (failed_ || position > size_)
            return Fail(), false;
        pos_ = position;
        return true;
    }
    bool Skip(size_t n)
    {
        if (!Has(n))
            return Fail(), false;
        pos_ += n;
        return true;
    }

    bool ReadU8(uint8_t& out) { return ReadRaw(&out, 1); }
    bool ReadU16(uint16_t& out)
    {
        const uint8_t* p = Take(2);
        out = p ? LoadU16LE(p) : 0;
        return p != nullptr;
    }
    bool ReadU32(uint32_t& out)
    {
        const uint8_t* p = Take(4);
        out = p ? LoadU32LE(p) : 0;
        return p != nullptr;
    }
    bool ReadU64(uint64_t& out)
    {
        const uint8_t* p = Take(8);
        out = p ? LoadU64LE(p) : 0;
        return p != nullptr;
    }
    bool ReadI8(int8_t& out)
    {
        uint8_t v = 0;
        bool ok = ReadU8(v);
        out = int8_t(v);
        return ok;
    }
    bool ReadI16(int16_t& out)
    {
        uint16_t v = 0;
        bool ok = ReadU16(v);
        out = int16_t(v);
        return ok;
    }
    bool ReadI32(int32_t& out)
    {
        uint32_t v = 0;
        bool ok = ReadU32(v);
        out = int32_t(v);
        return ok;
    }
    // A 32-bit IEEE float stored least significant byte first.
    bool ReadF32(float& out)
    {
        uint32_t v = 0;
        bool ok = ReadU32(v);
        std::memcpy(&out, &v, 4);
        return ok;
    }

    // Value forms: 0 when the read fails (the reader is then failed).
    uint8_t U8()
    {
        uint8_t v;
        ReadU8(v);
        return v;
    }
    uint16_t U16()
    {
        uint16_t v;
        ReadU16(v);
        return v;
    }
    uint32_t U32()
    {
        uint32_t v;
        ReadU32(v);
        return v;
    }
    int16_t I16()
    {
        int16_t v;
        ReadI16(v);
        return v;
    }
    int32_t I32()
    {
        int32_t v;
        ReadI32(v);
        return v;
    }
    float F32()
    {
        float v;
        ReadF32(v);
        return v;
    }

    // The cursor readers data loaders walk records with: a 16-bit signed value, a byte and a
    // 32-bit float; 0 past the end.
    int16_t ReadShort() { return I16(); }
    uint8_t ReadByte() { return U8(); }
    float ReadFloat() { return F32(); }

    // Copies n bytes; on failure the destination is zeroed.
    bool ReadBytes(void* out, size_t n) { return ReadRaw(out, n); }
    // A view of the next n bytes without copying; null (and failed) when they do not exist.
    const uint8_t* Take(size_t n)
    {
        if (!Has(n)) {
            failed_ = true;
            return nullptr;
        }
        const uint8_t* p = data_ + pos_;
        pos_ += n;
        return p;
    }
    // The next n bytes as text (not NUL-terminated); empty and failed when they do not exist.
    std::string_view TakeText(size_t n)
    {
        const uint8_t* p = Take(n);
        return p ? std::string_view(reinterpret_cast<const char*>(p), n) : std::string_view();
    }
    // A reader over the next n bytes, which this reader skips; a failed reader when they do
    // not exist.
    ByteReader SubReader(size_t n)
    {
        const uint8_t* p = Take(n);
        ByteReader sub(p, p ? n : 0);
        if (!p)
            sub.failed_ = true;
        return sub;
    }
    // A reader over bytes [offset, offset + n) of the whole span, leaving this one alone.
    ByteReader Slice(size_t offset, size_t n) const
    {
        ByteReader sub;
        if (offset > size_ || n > size_ - offset) {
            sub.failed_ = true;
            return sub;
        }
        sub.data_ = data_ + offset;
        sub.size_ = n;
        return sub;
    }

private:
    bool ReadRaw(void* out, size_t n)
    {
        const uint8_t* p = Take(n);
        if (!p) {
            if (n)
                std::memset(out, 0, n);
            return false;
        }
        if (n)
            std::memcpy(out, p, n);
        return true;
    }

    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t pos_ = 0;
    bool failed_ = false;
};

// A cursor into a block of file bytes is always a bounded reader.
using ByteCursor = ByteReader;

// Appends little-endian values to a byte vector: the writing side of ByteReader, for the
// writers of files and of test fixtures.
class ByteWriter
{
public:
    std::vector<uint8_t>& Bytes() { return bytes_; }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    size_t Size() const { return bytes_.size(); }

    void U8(uint8_t v) { bytes_.push_back(v); }
    void U16(uint16_t v)
    {
        U8(uint8_t(v));
        U8(uint8_t(v >> 8));
    }
    void U32(uint32_t v)
    {
        U16(uint16_t(v));
        U16(uint16_t(v >> 16));
    }
    void I16(int16_t v) { U16(uint16_t(v)); }
    void I32(int32_t v) { U32(uint32_t(v)); }
    void F32(float v)
    {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        U32(u);
    }
    void Bytes(const void* data, size_t n)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + n);
    }
    void Text(std::string_view s) { Bytes(s.data(), s.size()); }
    // Overwrites a 32-bit value written earlier (a size or offset known only later).
    void PatchU32(size_t offset, uint32_t v)
    {
        if (offset + 4 <= bytes_.size())
            StoreU32LE(bytes_.data() + offset, v);
    }

private:
    std::vector<uint8_t> bytes_;
};
