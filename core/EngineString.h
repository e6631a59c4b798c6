// EngineString: the engine's one text type. It stores UTF-16 units (char16_t) and keeps, on
// demand, an 8-bit copy for the C-style file, format and number routines.
//
// 8-bit text enters one byte per unit by sign extension (0x80-0xFF become 0xFF80-0xFFFF) and
// the 8-bit copy takes the low byte of each unit, so every 8-bit text comes back unchanged.
// No multi-byte decoding happens here except in the explicit UTF-8 bridges (FromUtf8/ToUtf8).
//
// Strings of up to 64 characters take a fixed buffer from the process-wide StringPool (when
// pooling is on); longer ones use heap buffers whose capacity grows in steps of 64. A string
// holds at most MaxLength characters: longer texts are cut there.
//
// A single EngineString is not safe for use by two threads at once (the 8-bit copy is rebuilt
// lazily); the pool itself is shared and guarded.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/Lock.h"

class LanguageInfo;

class EngineString
{
public:
    // The largest multiple of 64 that fits the 16-bit length and capacity.
    static constexpr int MaxLength = 0xFFC0;
    // Characters of a pool buffer (besides the NUL).
    static constexpr int PoolChars = 64;

    EngineString() = default;
    EngineString(const EngineString& other);
    EngineString(EngineString&& other) noexcept;
    explicit EngineString(const char* text);
    explicit EngineString(const char16_t* text);
    ~EngineString();

    EngineString& operator=(const EngineString& other);
    EngineString& operator=(EngineString&& other) noexcept;
    EngineString& operator=(const char* text);

    // 8-bit text, widened; null or empty gives an empty string.
    static EngineString FromText(const char* text);
    // A copy of another string's text (the copy constructor's named form).
    static EngineString CopyConstruct(const EngineString& other) { return EngineString(other); }
    // 8-bit bytes of a given length (may hold NULs), widened.
    static EngineString FromBytes(std::string_view bytes);
    // UTF-16 units, null-terminated or of a given length.
    static EngineString FromWide(const char16_t* text);
    static EngineString FromWide(std::u16string_view text);
    // UTF-8, decoded to UTF-16 (characters above U+FFFF as surrogate pairs). A malformed
    // sequence becomes U+FFFD.
    static EngineString FromUtf8(std::string_view utf8);

    // Building, assigning and releasing.
    void Clear();
    void Assign(const EngineString& source);
    void AssignText(const char* text);
    void AssignBytes(std::string_view bytes);
    void AssignWide(const char16_t* text);
    void AssignWide(const char16_t* text, size_t length);

    // Concatenation (the result is cut at MaxLength).
    void Append(const EngineString& other);
    void AppendText(const char* text);
    void AppendWide(const char16_t* text, size_t length);
    void AppendChar(char16_t unit);

    // Access.
    int Length() const { return length_; }
    bool IsEmpty() const { return length_ == 0; }
    int Capacity() const { return capacity_; }
    bool HasBuffer() const { return text_ != nullptr; }
    // True when the buffer comes from the heap (false for a pool buffer or none).
    bool IsHeapBuffer() const { return (flags_ & FlagHeap) != 0; }
    bool IsPoolBuffer() const { return text_ != nullptr && (flags_ & FlagHeap) == 0; }
    // The units, NUL-terminated; never null ("" for a string without a buffer).
    const char16_t* Wide() const { return text_ ? text_ : u""; }
    std::u16string_view View() const { return std::u16string_view(Wide(), length_); }
    // Unit i (0 when out of range).
    char16_t At(int i) const { return (i >= 0 && i < length_) ? text_[i] : char16_t(0); }
    // Writable units after Allocate (length units plus the NUL slot). Marks the 8-bit copy
    // stale, as every change of the text must.
    char16_t* WritableData();

    // The 8-bit copy as a std::string of Length() bytes (low byte of each unit).
    std::string ToBytes() const;
    // UTF-8 of the units (an unpaired surrogate becomes U+FFFD).
    std::string ToUtf8() const;

    // Writes the low bytes and a NUL into a caller's buffer of bufferSize bytes, cutting the
    // text to fit; returns the bytes written without the NUL. A size of 0 writes nothing.
    size_t CopyNarrowTo(char* buffer, size_t bufferSize) const;

    // Comparison and search. Letters A-Z and a-z match without regard to case; other units
    // compare exactly. An empty string equals an empty or null text.
    int EqualsText(const char* text) const;
    int MatchesText(const char* text) const { return EqualsText(text); }
    int EqualsNoCase(const EngineString& other) const;
    int DiffersFromText(const char* text) const { return !EqualsText(text); }
    int DiffersNoCase(const EngineString& other) const { return !EqualsNoCase(other); }
    // 1 when other occurs anywhere in this string (an empty pattern is found in any non-empty
    // string; nothing is found in an empty one).
    int ContainsNoCase(const EngineString& other) const;
    // Two-string forms of the above.
    static int EqualsNoCase(const EngineString& a, const EngineString& b) { return a.EqualsNoCase(b); }
    static int ContainsNoCase(const EngineString& text, const EngineString& part)
    {
        return text.ContainsNoCase(part);
    }
    // The text after the first case-sensitive occurrence of the pattern; empty when the pattern
    // is null, empty or absent.
    EngineString AfterMatch(const char16_t* pattern) const;
    EngineString AfterMatchText(const char* pattern) const;
    int HasPathSeparator() const;

    // Editing in place.
    void TrimRight();
    void ToForwardSlashes();
    void UnescapeNewlines();
    void StripExtension();
    void StripAxisSuffix();
    int StripUniqueSuffix();
    void SetUniqueSuffix(int n);

    // Prepares room for n characters and sets the length (the old text is not kept; callers
    // write the new one through WritableData). n is cut to 0..MaxLength; returns the length set.
    int Allocate(int n);

private:
    friend const char* StringToNarrow(const EngineString& string);

    static constexpr uint16_t FlagStale = 1;
    static constexpr uint16_t FlagHeap = 2;

    void AllocHeap(int n);
    void TakePoolBuffer();
    void ReleaseBuffer();
    void FreeNarrow() const;
    void SetLength(int n);

    char16_t* text_ = nullptr;
    mutable char* narrow_ = nullptr;
    uint16_t length_ = 0;
    mutable uint16_t flags_ = FlagStale;
    uint16_t capacity_ = 0;
};

// Widens NUL-terminated 8-bit text into a buffer of strlen(text) + 1 units and writes the NUL.
void WidenText(const char* text, char16_t* buffer);
// One 8-bit byte as a unit, by sign extension.
inline char16_t WidenByte(char c)
{
    return static_cast<char16_t>(static_cast<int16_t>(static_cast<int8_t>(c)));
}

EngineString ConcatStrings(const EngineString& a, const EngineString& b);
EngineString ConcatStringText(const EngineString& a, const char* text);

// The cached 8-bit copy, rebuilt when stale; valid until the string changes or is destroyed.
// Bytes beyond an embedded NUL up to Length() are zero, so Length() bytes can always be read.
const char* StringToNarrow(const EngineString& string);

// Appends the decimal form of value; with group set and more than three digits, the thousands
// separator of the language goes before every group of three digits from the right
// (1234567 gives 1,234,567; a minus sign goes in front of the grouped digits).
void FormatThousands(int value, EngineString& target, int group);
void FormatThousands(int value, EngineString& target, int group, const LanguageInfo& language);

// Appends a whole value as an integer (3.0 gives 3), any other with two decimals (2.5 gives
// 2.50). Always in the C locale's form.
void AppendDecimal(EngineString& target, float value);

// The process-wide pool of short-string buffers.
class StringPool
{
public:
    static constexpr int DefaultSize = 2048;
    StringPool() = default;
    virtual ~StringPool();
    StringPool(const StringPool&) = delete;
    StringPool& operator=(const StringPool&) = delete;

    // Allocates size buffers of 65 units and the free stack.
    void Init(int size);
    // A free buffer, or null when size - 1 are out or the pool is closed.
    char16_t* Take();
    // Gives a buffer back (after Release it only counts towards freeing the block).
    void Give(char16_t* buffer);
    // Frees the block at shutdown. Buffers still held by strings stay valid until they come
    // back; the block is freed when the last one does.
    void Release();
    bool IsMade() const { return made_.load(std::memory_order_acquire); }
    // Number of buffers handed out.
    int Taken() const;
    int Size() const { return size_; }
    // True when the buffer lies in this pool's block.
    bool Owns(const char16_t* buffer) const;

private:
    void FreeBlock();

    char16_t* block_ = nullptr;
    char16_t** freeStack_ = nullptr;
    int size_ = 0;
    int taken_ = 0;
    bool released_ = false;
    std::atomic<bool> made_{false};
    mutable Lock lock_;
};

// Process-wide pool settings. Pooling is off at process start; the engine root sets the size
// and turns it on; table loading switches it off and on around its reads. The pool is made by
// the first short allocation after pooling was turned on.
void SetStringPoolSize(int size);
void SetStringPooling(bool on);
bool IsStringPooling();
// Frees the pool's block at shutdown (short strings then use the heap).
void ReleaseStringPool();
// Gives a pool buffer back.
void ReleasePoolBuffer(char16_t* buffer);
// The pool (for inspection); it exists for the whole process.
StringPool& GlobalStringPool();
