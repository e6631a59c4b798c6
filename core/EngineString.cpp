// EngineString and the string pool.
#include "core/EngineString.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "core/LanguageInfo.h"

namespace {

// Units of a pool buffer: 64 characters and the NUL (130 bytes).
constexpr int PoolBufferUnits = EngineString::PoolChars + 1;

// Read at the moment the pool is made, so a size stored later has no effect on a block that
// already exists.
std::atomic<int> PoolSize{StringPool::DefaultSize};
// Off at process start: strings built by static initialisers use the heap.
std::atomic<bool> Pooling{false};

StringPool& ThePool()
{
    // Never destroyed: strings that outlive everything else (globals torn down at exit) can
    // still give their buffers back.
    static StringPool* pool = new StringPool;
    return *pool;
}

// Folds a-z to A-Z by subtracting 32 ('a' 97 becomes 'A' 65) and leaves other units alone. Bytes
// from 0x80 up, stored as 0xFF80-0xFFFF, therefore compare exactly.
char16_t Fold(char16_t u)
{
    return (u >= u'a' && u <= u'z') ? static_cast<char16_t>(u - 32) : u;
}

// Counts units up to the first NUL; null counts as 0, so callers can pass it through.
size_t WideLength(const char16_t* text)
{
    size_t n = 0;
    if (text != nullptr)
        while (text[n] != 0)
            ++n;
    return n;
}

// Compares as size_t before narrowing, so a huge length is cut to MaxLength instead of turning
// into a negative int.
int ClampLength(size_t n)
{
    return n > static_cast<size_t>(EngineString::MaxLength) ? EngineString::MaxLength : static_cast<int>(n);
}

// Writes one code point as 1 to 4 bytes: the lead byte carries the top bits, each following byte
// six more. U+20AC gives E2 82 AC. Surrogates are not filtered here; ToUtf8 replaces unpaired ones
// before calling.
void AppendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

// ---- StringPool -----------------------------------------------------------------------------

StringPool::~StringPool()
{
    // The global pool is never destroyed, so this serves separately created pools. FreeBlock
    // expects the lock to be held.
    LockGuard guard(lock_);
    FreeBlock();
}

void StringPool::Init(int size)
{
    LockGuard guard(lock_);
    // TakePoolBuffer tests IsMade without the lock, so two threads can both get here; the second
    // finds block_ set and leaves. The released_ test keeps a closed pool from being made again.
    if (block_ != nullptr || released_ || size < 1)
        return;
    block_ = new char16_t[static_cast<size_t>(size) * PoolBufferUnits];
    freeStack_ = new char16_t*[static_cast<size_t>(size)];
    // Buffer i starts at unit i * 65 of the one block, so neighbouring buffers never share a NUL
    // slot.
    for (int i = 0; i < size; ++i)
        freeStack_[i] = block_ + static_cast<size_t>(i) * PoolBufferUnits;
    size_ = size;
    taken_ = 0;
    made_.store(true, std::memory_order_release);
}

// The free buffers are the stack entries from taken_ up to size_ - 1; taking one just moves taken_
// past it. The limit of size_ - 1 means a pool of 2048 hands out 2047 buffers and a pool of 1
// hands out none. Null tells the caller to use the heap.
char16_t* StringPool::Take()
{
    LockGuard guard(lock_);
    if (freeStack_ == nullptr || released_ || taken_ >= size_ - 1)
        return nullptr;
    return freeStack_[taken_++];
}

// Puts the buffer on top of the free stack, so the next Take returns it first: with 3 out, taken_
// drops to 2 and the buffer goes into entry 2. Buffers may come back in any order. The pointer is
// not checked against the block, so pass only what Take returned, and once.
void StringPool::Give(char16_t* buffer)
{
    LockGuard guard(lock_);
    if (freeStack_ == nullptr || buffer == nullptr)
        return;
    if (taken_ > 0)
        --taken_;
    // A closed pool hands nothing out again, so the stack entry need not be refilled; what matters
    // is the count reaching 0, when no string points into the block any more.
    if (released_) {
        if (taken_ == 0)
            FreeBlock();
        return;
    }
    freeStack_[taken_] = buffer;
}

// Closes the pool for good. With no buffers out the block goes now, otherwise the last Give frees
// it. Called before the pool was made, it still sets released_, so Init later refuses and short
// strings stay on the heap.
void StringPool::Release()
{
    LockGuard guard(lock_);
    released_ = true;
    if (taken_ == 0)
        FreeBlock();
}

int StringPool::Taken() const
{
    LockGuard guard(lock_);
    return taken_;
}

bool StringPool::Owns(const char16_t* buffer) const
{
    LockGuard guard(lock_);
    // FreeBlock leaves size_ as it was, so a null block_ is what marks the range as gone.
    if (block_ == nullptr || buffer == nullptr)
        return false;
    return buffer >= block_ && buffer < block_ + static_cast<size_t>(size_) * PoolBufferUnits;
}

// The caller must hold lock_, since the lock is not taken here. Clearing made_ sends later short
// allocations through Init again, which returns at once for a closed pool.
void StringPool::FreeBlock()
{
    delete[] block_;
    delete[] freeStack_;
    block_ = nullptr;
    freeStack_ = nullptr;
    taken_ = 0;
    made_.store(false, std::memory_order_release);
}

// Sizes below 1 are ignored and the previous setting stays.
void SetStringPoolSize(int size)
{
    if (size > 0)
        PoolSize.store(size);
}

// Affects new allocations alone. A string that already holds a pool buffer keeps it and gives it
// back by its own FlagHeap, whatever this setting says by then.
void SetStringPooling(bool on)
{
    Pooling.store(on);
}

bool IsStringPooling()
{
    return Pooling.load();
}

void ReleaseStringPool()
{
    ThePool().Release();
}

void ReleasePoolBuffer(char16_t* buffer)
{
    ThePool().Give(buffer);
}

StringPool& GlobalStringPool()
{
    return ThePool();
}

// ---- Buffer management ----------------------------------------------------------------------

void EngineString::AllocHeap(int n)
{
    // Rounds up to a multiple of 64: 64 stays 64 and 65 becomes 128. MaxLength is itself a
    // multiple of 64, so the result always fits the 16-bit capacity_. Any earlier buffer must
    // already be released, because text_ is overwritten.
    int capacity = ((n + 63) / 64) * 64;
    if (capacity < 64)
        capacity = 64;
    text_ = new char16_t[static_cast<size_t>(capacity) + 1];
    text_[0] = 0;
    capacity_ = static_cast<uint16_t>(capacity);
    flags_ |= FlagHeap;
}

void EngineString::TakePoolBuffer()
{
    StringPool& pool = ThePool();
    // The pool is made by the first short allocation after pooling was turned on.
    if (!pool.IsMade())
        pool.Init(PoolSize.load());
    // Null means the pool is used up or closed. The heap buffer taken instead has the same 65
    // units, so capacity_ is PoolChars either way and FlagHeap alone tells the two apart.
    char16_t* buffer = pool.Take();
    if (buffer != nullptr) {
        text_ = buffer;
        flags_ &= static_cast<uint16_t>(~FlagHeap);
    } else {
        text_ = new char16_t[PoolBufferUnits];
        flags_ |= FlagHeap;
    }
    text_[0] = 0;
    capacity_ = PoolChars;
}

// FlagHeap decides between delete and the pool, so it must match text_ at all times. length_ is
// left alone: a caller that keeps the object in use has to set it.
void EngineString::ReleaseBuffer()
{
    if (text_ != nullptr) {
        if (flags_ & FlagHeap)
            delete[] text_;
        else
            ReleasePoolBuffer(text_);
    }
    text_ = nullptr;
    capacity_ = 0;
    flags_ &= static_cast<uint16_t>(~FlagHeap);
}

// Leaves FlagStale alone, because StringToNarrow also rebuilds when narrow_ is null.
void EngineString::FreeNarrow() const
{
    delete[] narrow_;
    narrow_ = nullptr;
}

// n must not exceed capacity_, since the NUL goes to text_[n]. The old 8-bit copy is marked stale
// but not freed, so it can still be read until the next StringToNarrow call or release.
void EngineString::SetLength(int n)
{
    length_ = static_cast<uint16_t>(n);
    if (text_ != nullptr)
        text_[n] = 0;
    flags_ |= FlagStale;
}

// Reuses the present buffer when n fits and never moves to a smaller one: a heap buffer of 128
// stays when n is 10, and n of 0 keeps the buffer too. A string without a buffer gets none for n
// of 0, so text_ may be null afterwards.
int EngineString::Allocate(int n)
{
    if (n < 0)
        n = 0;
    if (n > MaxLength)
        n = MaxLength;
    if (text_ != nullptr && (flags_ & FlagHeap)) {
        if (n > capacity_) {
            delete[] text_;
            text_ = nullptr;
            AllocHeap(n);
        }
    } else if (text_ != nullptr) {
        // A pool buffer has a fixed size, so text above 64 characters moves to the heap and the
        // buffer goes back to the pool.
        if (n > PoolChars) {
            ReleasePoolBuffer(text_);
            text_ = nullptr;
            AllocHeap(n);
        }
    } else if (n > PoolChars) {
        AllocHeap(n);
    } else if (n > 0) {
        // The pooling setting is consulted here alone, when a string without a buffer needs a
        // short one.
        if (IsStringPooling())
            TakePoolBuffer();
        else
            AllocHeap(n);
    }
    SetLength(n);
    return n;
}

// The stale mark is set at the call, not at the writes. Finish writing before asking for the 8-bit
// copy, or call this again, otherwise the copy keeps the earlier text. Returns null if the string
// has no buffer.
char16_t* EngineString::WritableData()
{
    flags_ |= FlagStale;
    return text_;
}

// ---- Building, assigning and releasing ------------------------------------------------------

EngineString::EngineString(const EngineString& other)
{
    // Copies the units by length, so embedded NULs survive. The 8-bit copy is not duplicated, and
    // the new buffer may be of the other kind, depending on the pooling setting now.
    if (other.length_ > 0)
        AssignWide(other.text_, other.length_);
}

EngineString::EngineString(EngineString&& other) noexcept
    : text_(other.text_), narrow_(other.narrow_), length_(other.length_), flags_(other.flags_),
      capacity_(other.capacity_)
{
    // The flags travelled with text_, as FlagHeap says how to free it. The source goes back to the
    // default state, so its destructor frees nothing and it can be used again.
    other.text_ = nullptr;
    other.narrow_ = nullptr;
    other.length_ = 0;
    other.flags_ = FlagStale;
    other.capacity_ = 0;
}

EngineString::EngineString(const char* text)
{
    AssignText(text);
}

EngineString::EngineString(const char16_t* text)
{
    AssignWide(text);
}

EngineString::~EngineString()
{
    ReleaseBuffer();
    FreeNarrow();
}

EngineString& EngineString::operator=(const EngineString& other)
{
    Assign(other);
    return *this;
}

EngineString& EngineString::operator=(EngineString&& other) noexcept
{
    // Without this test a self-move would free the text before taking it over.
    if (this != &other) {
        ReleaseBuffer();
        FreeNarrow();
        text_ = std::exchange(other.text_, nullptr);
        narrow_ = std::exchange(other.narrow_, nullptr);
        length_ = std::exchange(other.length_, uint16_t(0));
        flags_ = std::exchange(other.flags_, FlagStale);
        capacity_ = std::exchange(other.capacity_, uint16_t(0));
    }
    return *this;
}

EngineString& EngineString::operator=(const char* text)
{
    AssignText(text);
    return *this;
}

EngineString EngineString::FromText(const char* text)
{
    EngineString s;
    s.AssignText(text);
    return s;
}

EngineString EngineString::FromBytes(std::string_view bytes)
{
    EngineString s;
    s.AssignBytes(bytes);
    return s;
}

EngineString EngineString::FromWide(const char16_t* text)
{
    EngineString s;
    s.AssignWide(text);
    return s;
}

EngineString EngineString::FromWide(std::u16string_view text)
{
    EngineString s;
    if (!text.empty())
        s.AssignWide(text.data(), text.size());
    return s;
}

EngineString EngineString::FromUtf8(std::string_view utf8)
{
    std::u16string units;
    // No sequence yields more units than it has bytes (four bytes give two units), so this
    // reservation is enough.
    units.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        uint32_t c = 0;
        int extra = 0;
        uint32_t least = 0;
        // The lead byte gives the number of following bytes and the smallest code point that may
        // use that length. C0, C1, F5 and above, and a stray 80-BF fall to the last branch.
        if (b < 0x80) {
            c = b;
        } else if (b >= 0xC2 && b <= 0xDF) {
            c = b & 0x1Fu;
            extra = 1;
            least = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            c = b & 0x0Fu;
            extra = 2;
            least = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            c = b & 0x07u;
            extra = 3;
            least = 0x10000;
        } else {
            units += u'\uFFFD';
            ++i;
            continue;
        }
        // Checks that the last byte of the sequence is inside the input before the loop reads any
        // of them.
        bool ok = i + static_cast<size_t>(extra) < n;
        for (int k = 1; ok && k <= extra; ++k) {
            const unsigned char t = p[i + static_cast<size_t>(k)];
            if ((t & 0xC0) != 0x80)
                ok = false;
            else
                c = (c << 6) | (t & 0x3Fu);
        }
        // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), values above U+10FFFF and
        // encoded surrogates such as ED A0 80.
        if (ok && extra > 0 && (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)))
            ok = false;
        // Skips a single byte, not the whole sequence, so a valid character right after a broken
        // lead byte is still found. A cut-off E2 82 at the end therefore gives two U+FFFD.
        if (!ok) {
            units += u'\uFFFD';
            ++i;
            continue;
        }
        // For example F0 9F 98 80 is U+1F600: less 0x10000 leaves 0xF600, whose top bits 0x3D give
        // D83D and whose low ten bits 0x200 give DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            units += static_cast<char16_t>(0xD800 + (c >> 10));
            units += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            units += static_cast<char16_t>(c);
        }
        i += static_cast<size_t>(extra) + 1;
    }
    return FromWide(std::u16string_view(units));
}

// Gives up both buffers, unlike assigning empty 8-bit text, which keeps the unit buffer for reuse.
void EngineString::Clear()
{
    ReleaseBuffer();
    FreeNarrow();
    length_ = 0;
    capacity_ = 0;
    flags_ = FlagStale;
}

void EngineString::Assign(const EngineString& source)
{
    // The string's own text must not go through the release below.
    if (&source == this)
        return;
    FreeNarrow();
    // An empty source releases the buffer, so the result holds no pool slot.
    if (source.length_ == 0) {
        ReleaseBuffer();
        length_ = 0;
        flags_ |= FlagStale;
        return;
    }
    AssignWide(source.text_, source.length_);
}

void EngineString::AssignText(const char* text)
{
    AssignBytes(text ? std::string_view(text) : std::string_view());
}

void EngineString::AssignBytes(std::string_view bytes)
{
    // The bytes may be our own 8-bit copy: Allocate only marks it stale, so it stays readable.
    const int n = Allocate(ClampLength(bytes.size()));
    // Reads the clamped count n, not bytes.size(), so overlong input is cut at MaxLength.
    for (int i = 0; i < n; ++i)
        text_[i] = WidenByte(bytes[static_cast<size_t>(i)]);
    if (text_ != nullptr)
        text_[n] = 0;
}

void EngineString::AssignWide(const char16_t* text)
{
    AssignWide(text, WideLength(text));
}

void EngineString::AssignWide(const char16_t* text, size_t length)
{
    if (text == nullptr)
        length = 0;
    // The upper bound includes the NUL slot, so a pointer to the end of the text counts as our
    // own. The copy lies outside text_, so the nested call does not come back into this branch.
    if (text_ != nullptr && text != nullptr && text >= text_ && text <= text_ + capacity_) {
        // A part of our own text: copy it out before the buffer may change.
        const std::u16string copy(text, length);
        AssignWide(copy.data(), copy.size());
        return;
    }
    const int n = Allocate(ClampLength(length));
    if (n > 0)
        std::memcpy(text_, text, static_cast<size_t>(n) * sizeof(char16_t));
    if (text_ != nullptr)
        text_[n] = 0;
}

// ---- Concatenation --------------------------------------------------------------------------

void EngineString::AppendWide(const char16_t* text, size_t length)
{
    if (text == nullptr || length == 0)
        return;
    // Lets a string be appended to itself: growing would otherwise release the source before it is
    // read.
    if (text_ != nullptr && text >= text_ && text <= text_ + capacity_) {
        const std::u16string copy(text, length);
        AppendWide(copy.data(), copy.size());
        return;
    }
    const int old = length_;
    // The number of units that still fit. At length 65470 an append of 10 clamps the sum to 65472
    // and adds 2; a full string gives 0 and stays unchanged.
    const int add = ClampLength(static_cast<size_t>(old) + length) - old;
    if (add <= 0)
        return;
    const int total = old + add;
    if (text_ == nullptr || total > capacity_) {
        // Room per the usual rules, the old text carried over.
        EngineString grown;
        grown.Allocate(total);
        if (old > 0)
            std::memcpy(grown.text_, text_, static_cast<size_t>(old) * sizeof(char16_t));
        // The swap hands the old buffer to grown, whose destructor releases it. FlagHeap has to
        // cross over with the buffers: going from 60 to 70 characters, a pool buffer ends up in
        // grown with the flag clear and returns to the pool, while this string gets a heap buffer
        // of 128 with the flag set.
        std::swap(text_, grown.text_);
        std::swap(capacity_, grown.capacity_);
        const uint16_t heap = grown.flags_ & FlagHeap;
        grown.flags_ = static_cast<uint16_t>((grown.flags_ & ~FlagHeap) | (flags_ & FlagHeap));
        flags_ = static_cast<uint16_t>((flags_ & ~FlagHeap) | heap);
    }
    std::memcpy(text_ + old, text, static_cast<size_t>(add) * sizeof(char16_t));
    SetLength(total);
}

void EngineString::Append(const EngineString& other)
{
    // Appending a string to itself works, because AppendWide copies a source that lies in its own
    // buffer.
    if (other.length_ > 0)
        AppendWide(other.text_, other.length_);
}

void EngineString::AppendText(const char* text)
{
    if (text == nullptr || text[0] == 0)
        return;
    const size_t n = std::strlen(text);
    char16_t small[128];
    // Exactly 128 characters still fit the stack buffer, since the length is passed on and no NUL
    // is stored.
    if (n <= 128) {
        for (size_t i = 0; i < n; ++i)
            small[i] = WidenByte(text[i]);
        AppendWide(small, n);
        return;
    }
    std::u16string wide(n, u'\0');
    for (size_t i = 0; i < n; ++i)
        wide[i] = WidenByte(text[i]);
    AppendWide(wide.data(), wide.size());
}

// A unit of 0 is appended too and counts towards Length().
void EngineString::AppendChar(char16_t unit)
{
    AppendWide(&unit, 1);
}

EngineString ConcatStrings(const EngineString& a, const EngineString& b)
{
    EngineString r;
    const int n = r.Allocate(a.Length() + b.Length());
    // With both inputs empty r has no buffer, so WritableData would return null.
    if (n == 0)
        return r;
    char16_t* out = r.WritableData();
    // When the sum was cut, a goes in first and b fills what is left: 65470 and 10 characters give
    // n of 65472, so 2 units come from b.
    const int fromA = a.Length() < n ? a.Length() : n;
    std::memcpy(out, a.Wide(), static_cast<size_t>(fromA) * sizeof(char16_t));
    std::memcpy(out + fromA, b.Wide(), static_cast<size_t>(n - fromA) * sizeof(char16_t));
    out[n] = 0;
    return r;
}

EngineString ConcatStringText(const EngineString& a, const char* text)
{
    const size_t textLength = text ? std::strlen(text) : 0;
    EngineString r;
    const int n = r.Allocate(ClampLength(static_cast<size_t>(a.Length()) + textLength));
    if (n == 0)
        return r;
    char16_t* out = r.WritableData();
    const int fromA = a.Length() < n ? a.Length() : n;
    std::memcpy(out, a.Wide(), static_cast<size_t>(fromA) * sizeof(char16_t));
    // With null text n equals a.Length(), so the loop does not run and text is never read.
    for (int i = fromA; i < n; ++i)
        out[i] = WidenByte(text[i - fromA]);
    out[n] = 0;
    return r;
}

// ---- 8-bit access ---------------------------------------------------------------------------

void WidenText(const char* text, char16_t* buffer)
{
    // Null text still writes the NUL, so the buffer holds an empty string afterwards.
    if (buffer == nullptr)
        return;
    size_t i = 0;
    if (text != nullptr)
        for (; text[i] != 0; ++i)
            buffer[i] = WidenByte(text[i]);
    buffer[i] = 0;
}

const char* StringToNarrow(const EngineString& s)
{
    // The copy is reused while nothing has changed. Code that writes units directly must therefore
    // set FlagStale, or callers go on reading the old bytes.
    if (s.narrow_ != nullptr && !(s.flags_ & EngineString::FlagStale))
        return s.narrow_;
    // This invalidates pointers returned by earlier calls on the same string.
    s.FreeNarrow();
    const size_t n = s.length_;
    s.narrow_ = new char[n + 1];
    size_t i = 0;
    for (; i < n && s.text_[i] != 0; ++i)
        s.narrow_[i] = static_cast<char>(s.text_[i] & 0xFF);
    // Zero beyond an embedded NUL, so hashing Length() bytes is well defined.
    std::memset(s.narrow_ + i, 0, n + 1 - i);
    s.flags_ &= static_cast<uint16_t>(~EngineString::FlagStale);
    return s.narrow_;
}

// Works from the units, not the cached copy, so text after an embedded NUL is kept: a, b, NUL, c
// comes back whole, where StringToNarrow has zero in place of c.
std::string EngineString::ToBytes() const
{
    std::string out(length_, '\0');
    for (int i = 0; i < length_; ++i)
        out[static_cast<size_t>(i)] = static_cast<char>(text_[i] & 0xFF);
    return out;
}

std::string EngineString::ToUtf8() const
{
    std::string out;
    out.reserve(length_);
    for (int i = 0; i < length_; ++i) {
        const uint32_t u = text_[i];
        // A high surrogate counts as a pair only if a low one follows within the length. D83D DE00
        // gives 0x10000 + 0xF400 + 0x200 = 0x1F600, and the extra step of i passes the low half.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < length_ && text_[i + 1] >= 0xDC00 &&
            text_[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (text_[i + 1] - 0xDC00u));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            AppendUtf8(out, 0xFFFD);
        } else {
            // Units are taken as UTF-16, so a byte 0xE9 that was widened to 0xFFE9 is written as
            // EF BF A9.
            AppendUtf8(out, u);
        }
    }
    return out;
}

size_t EngineString::CopyNarrowTo(char* buffer, size_t bufferSize) const
{
    // The test for size 0 must come first, because bufferSize - 1 would wrap to a huge value
    // below.
    if (buffer == nullptr || bufferSize == 0)
        return 0;
    size_t n = length_;
    if (n > bufferSize - 1)
        n = bufferSize - 1;
    for (size_t i = 0; i < n; ++i)
        buffer[i] = static_cast<char>(text_[i] & 0xFF);
    buffer[n] = 0;
    return n;
}

// ---- Comparison and search ------------------------------------------------------------------

int EngineString::EqualsText(const char* text) const
{
    if (text == nullptr)
        return length_ == 0 ? 1 : 0;
    for (int i = 0; i < length_; ++i) {
        // Stopping at the text's NUL keeps the reads inside it, and also makes text[length_]
        // readable after the loop. A string with an embedded NUL never equals any text.
        if (text[i] == 0 || Fold(text_[i]) != Fold(WidenByte(text[i])))
            return 0;
    }
    return text[length_] == 0 ? 1 : 0;
}

int EngineString::EqualsNoCase(const EngineString& other) const
{
    if (length_ != other.length_)
        return 0;
    for (int i = 0; i < length_; ++i)
        if (Fold(text_[i]) != Fold(other.text_[i]))
            return 0;
    return 1;
}

int EngineString::ContainsNoCase(const EngineString& other) const
{
    if (length_ == 0)
        return 0;
    const int m = other.length_;
    if (m == 0)
        return 1;
    // A pattern longer than the string fails the first test, so the loop does not run and the
    // result is 0.
    for (int start = 0; start + m <= length_; ++start) {
        int k = 0;
        while (k < m && Fold(text_[start + k]) == Fold(other.text_[k]))
            ++k;
        if (k == m)
            return 1;
    }
    return 0;
}

EngineString EngineString::AfterMatch(const char16_t* pattern) const
{
    const size_t m = WideLength(pattern);
    if (m == 0)
        return EngineString();
    const std::u16string_view view = View();
    const size_t at = view.find(std::u16string_view(pattern, m));
    if (at == std::u16string_view::npos)
        return EngineString();
    // Cuts at the first match: the pattern = in a=b=c gives b=c. A match at the very end also
    // gives an empty string, so the result alone does not tell it from no match.
    return FromWide(view.substr(at + m));
}

EngineString EngineString::AfterMatchText(const char* pattern) const
{
    if (pattern == nullptr || pattern[0] == 0)
        return EngineString();
    std::u16string wide;
    // Widens as AssignText does, so pattern bytes from 0x80 up match the units stored for the same
    // bytes.
    for (const char* p = pattern; *p; ++p)
        wide += WidenByte(*p);
    return AfterMatch(wide.c_str());
}

int EngineString::HasPathSeparator() const
{
    for (int i = 0; i < length_; ++i)
        if (text_[i] == u'\\' || text_[i] == u'/')
            return 1;
    return 0;
}

// ---- Editing in place -----------------------------------------------------------------------

void EngineString::TrimRight()
{
    int n = length_;
    // Drops spaces, control characters and NUL units. Units are unsigned, so widened bytes from
    // 0x80 up (0xFF80 and above) are not trimmed.
    while (n > 0 && text_[n - 1] <= 32)
        --n;
    if (n != length_)
        SetLength(n);
}

void EngineString::ToForwardSlashes()
{
    bool changed = false;
    for (int i = 0; i < length_; ++i) {
        if (text_[i] == u'\\') {
            text_[i] = u'/';
            changed = true;
        }
    }
    // The length does not change, so SetLength is not involved and the stale mark has to be set
    // here.
    if (changed)
        flags_ |= FlagStale;
}

void EngineString::UnescapeNewlines()
{
    // Rewrites in place: out never passes i, so no unit is overwritten before it is read. Both
    // escapes become a line feed, so an escaped r followed by an escaped n gives two.
    int out = 0;
    for (int i = 0; i < length_; ++i) {
        if (text_[i] == u'\\' && i + 1 < length_ && (text_[i + 1] == u'n' || text_[i + 1] == u'r')) {
            text_[out++] = u'\n';
            ++i;
        } else {
            text_[out++] = text_[i];
        }
    }
    // Each replacement shortens the text by one, so an equal length means nothing changed and the
    // 8-bit copy is still right.
    if (out != length_)
        SetLength(out);
}

void EngineString::StripExtension()
{
    // Searches from the end, so only the last dot counts: a.tar.dds becomes a.tar. Text without a
    // dot is left alone.
    for (int i = length_ - 1; i >= 0; --i) {
        if (text_[i] == u'.') {
            SetLength(i);
            return;
        }
    }
}

void EngineString::StripAxisSuffix()
{
    StripExtension();
    static constexpr std::u16string_view Suffixes[] = {u"_NX", u"_NY", u"_NZ", u"_X", u"_Y", u"_Z"};
    // Taken after StripExtension, because a view made earlier would still have the old length.
    const std::u16string_view view = View();
    for (std::u16string_view suffix : Suffixes) {
        // Removes one suffix at most, matching case exactly: sky_NX.dds becomes sky_NX, then sky.
        if (view.size() >= suffix.size() && view.substr(view.size() - suffix.size()) == suffix) {
            SetLength(length_ - static_cast<int>(suffix.size()));
            return;
        }
    }
}

int EngineString::StripUniqueSuffix()
{
    // Cuts at the first marker, so everything after it goes as well, whatever it is.
    const size_t at = View().find(u"_$$");
    if (at == std::u16string_view::npos)
        return 0;
    SetLength(static_cast<int>(at));
    return 1;
}

void EngineString::SetUniqueSuffix(int n)
{
    if (text_ == nullptr)
        return;
    // Removing the old suffix first keeps them from piling up: box_$$3 with n of 7 becomes
    // box_$$7.
    StripUniqueSuffix();
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", n);
    AppendText("_$$");
    AppendText(digits);
}

// ---- Numbers --------------------------------------------------------------------------------

void FormatThousands(int value, EngineString& target, int group, const LanguageInfo& language)
{
    // Through 64 bits, so the most negative int has a magnitude too.
    const int64_t wide = value;
    const uint64_t magnitude = static_cast<uint64_t>(wide < 0 ? -wide : wide);
    char digits[24];
    const int count =
        std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(magnitude));
    char out[40];
    int n = 0;
    if (value < 0)
        out[n++] = '-';
    const char separator = ThousandsSeparator(language);
    for (int i = 0; i < count; ++i) {
        // A separator goes in where the digits left are a multiple of three. For 1234567 that is
        // at i = 1 (6 left) and i = 4 (3 left), giving 1, 234 and 567; i > 0 keeps one from
        // leading the number.
        if (group && count > 3 && i > 0 && (count - i) % 3 == 0)
            out[n++] = separator;
        out[n++] = digits[i];
    }
    out[n] = 0;
    target.AppendText(out);
}

void FormatThousands(int value, EngineString& target, int group)
{
    // Uses the language active at the time of the call; text already appended does not follow a
    // later change.
    FormatThousands(value, target, group, ActiveLanguageInfo());
}

void AppendDecimal(EngineString& target, float value)
{
    // to_chars ignores the process locale, so the decimal point is always '.'.
    char text[64];
    // Negative zero compares equal to zero, so it is replaced here and prints as 0, not -0.
    const double v = value == 0.0f ? 0.0 : static_cast<double>(value);
    // Decided on the value before rounding, so 1.999 still gets two decimals and prints as 2.00.
    const int decimals = std::trunc(value) == value ? 0 : 2;
    // One byte is held back for the NUL. The largest float has 39 digits before the point, so with
    // a sign it fits the 63 bytes.
    const std::to_chars_result r =
        std::to_chars(text, text + sizeof text - 1, v, std::chars_format::fixed, decimals);
    *r.ptr = 0;
    target.AppendText(text);
}
