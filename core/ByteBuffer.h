// ByteBuffer: a growable byte block with a write cursor, for loaders that take a file whole
// and for writers that append many small items (mesh and tree data). The first capacity is
// at least 16 KiB and growth is at least 4 KiB at a time, so appending rarely reallocates.
#pragma once

#include "core/ByteReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

// The engine's general heap blocks: MemAlloc gives at least 4 bytes, MemAllocZeroed n zeroed
// bytes; both give null when memory runs out. MemFree ignores null.
inline void* MemAlloc(size_t n)
{
    return std::malloc(std::max<size_t>(n, 4));
}
inline void* MemAllocZeroed(size_t n)
{
    return std::calloc(std::max<size_t>(n, 1), 1);
}
inline void MemFree(void* block)
{
    std::free(block);
}
inline void MemCopy(void* destination, const void* source, size_t n)
{
    if (n)
        std::memmove(destination, source, n);
}
// Fills with the value's low byte.
inline void MemFill(void* block, int value, size_t n)
{
    if (n)
        std::memset(block, value & 0xFF, n);
}

class ByteBuffer
{
public:
    static constexpr size_t MinimumCapacity = 16384;
    static constexpr size_t MinimumGrowth = 4096;

    ByteBuffer() = default;
    explicit ByteBuffer(size_t capacity) { Init(capacity); }

    // An empty buffer of at least the given capacity, cursor at the start.
    void Init(size_t capacity)
    {
        data_.assign(std::max(capacity, MinimumCapacity), 0);
        size_ = 0;
        cursor_ = 0;
    }
    // Room for n bytes at the cursor: the capacity grows by max(shortfall, 4 KiB).
    void Reserve(size_t n)
    {
        if (data_.empty())
            Init(n);
        if (n <= data_.size() - cursor_)
            return;
        const size_t shortfall = n - (data_.size() - cursor_);
        data_.resize(data_.size() + std::max(shortfall, MinimumGrowth), 0);
    }
    // Writes bytes at the cursor and moves it past them.
    void Write(const void* bytes, size_t n)
    {
        Reserve(n);
        if (n)
            std::memcpy(data_.data() + cursor_, bytes, n);
        cursor_ += n;
        size_ = std::max(size_, cursor_);
    }
    void WriteU8(uint8_t v) { Write(&v, 1); }
    void WriteU16(uint16_t v)
    {
        uint8_t b[2];
        StoreU16LE(b, v);
        Write(b, 2);
    }
    void WriteU32(uint32_t v)
    {
        uint8_t b[4];
        StoreU32LE(b, v);
        Write(b, 4);
    }
    void WriteF32(float v)
    {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        WriteU32(u);
    }
    void WriteText(std::string_view text) { Write(text.data(), text.size()); }

    // Moves the cursor (clamped to the bytes held).
    void SetCursor(size_t position) { cursor_ = std::min(position, size_); }
    size_t Cursor() const { return cursor_; }
    size_t Size() const { return size_; }
    size_t Capacity() const { return data_.size(); }
    uint8_t* Data() { return data_.data(); }
    const uint8_t* Data() const { return data_.data(); }
    // A bounded reader over the bytes held.
    ByteReader Reader() const { return ByteReader(data_.data(), size_); }

private:
    std::vector<uint8_t> data_;
    size_t size_ = 0;
    size_t cursor_ = 0;
};
