// Shader text assembly. The integer-only formatter exists because some generators hand it
// formats written for a formatter without floating point: a stray "%f" there must not read a
// double argument that was never passed.
#include "render/ShaderText.h"

#include "core/EngineString.h"
#include "platform/gpu/GpuTextFormat.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// The same size serves as the limit of a whole line and of a single converted piece, so one
// argument can fill a line but not exceed it.
constexpr size_t kLineSize = 1024;

// Walks the format once, copying plain text and handing each recognised conversion to snprintf in
// a rebuilt specifier. The argument list advances only for recognised conversions, so format and
// arguments stay in step. It returns the characters written, not the length wanted as snprintf
// does, so a caller can append exactly that many.
size_t FormatIntsV(char* out, size_t size, const char* format, va_list args)
{
    if (size == 0)
        return 0;
    size_t n = 0;
    // Stops at size - 1 characters to leave room for the NUL; the rest is dropped, though scanning
    // of the format goes on.
    auto put = [&](const char* s, size_t len) {
        for (size_t i = 0; i < len && n + 1 < size; ++i)
            out[n++] = s[i];
    };
    for (const char* p = format; *p;) {
        if (*p != '%') {
            put(p++, 1);
            continue;
        }
        const char* start = p++;
        if (*p == '%') {
            put("%", 1);
            ++p;
            continue;
        }
        char spec[32] = "%";
        size_t k = 1;
        // The test of *p comes first because strchr also matches the terminating NUL. The limits
        // 8, 16 and 24 on k leave room in the 32 bytes for a size letter, the conversion and the
        // NUL.
        while (*p && std::strchr("-+ #0", *p) && k < 8)
            spec[k++] = *p++;
        while (*p >= '0' && *p <= '9' && k < 16)
            spec[k++] = *p++;
        if (*p == '.') {
            spec[k++] = *p++;
            while (*p >= '0' && *p <= '9' && k < 24)
                spec[k++] = *p++;
        }
        bool isLong = false;
        // An h is dropped because a short arrives promoted to int. Just one size letter is taken,
        // so "%lld" ends as an unknown conversion and comes out as text.
        if (*p == 'l' || *p == 'h') {
            isLong = *p == 'l';
            ++p;
        }
        char conv = *p;
        char piece[kLineSize];
        int len = -1;
        if (conv == 'd' || conv == 'i' || conv == 'u' || conv == 'x' || conv == 'X') {
            // A long needs both letters: "%-5ld" is rebuilt as "%-5ld", while "%5hd" becomes
            // "%5d".
            spec[k++] = isLong ? 'l' : conv; // keeps the buffer shape; fixed below
            if (isLong)
                spec[k++] = conv;
            spec[k] = 0;
            if (conv == 'd' || conv == 'i')
                len = isLong ? std::snprintf(piece, sizeof piece, spec, va_arg(args, long))
                             : std::snprintf(piece, sizeof piece, spec, va_arg(args, int));
            else
                len = isLong ? std::snprintf(piece, sizeof piece, spec, va_arg(args, unsigned long))
                             : std::snprintf(piece, sizeof piece, spec, va_arg(args, unsigned));
        } else if (conv == 'c' || conv == 'C') {
            spec[k++] = 'c';
            spec[k] = 0;
            len = std::snprintf(piece, sizeof piece, spec, va_arg(args, int));
        } else if (conv == 's' || conv == 'S') {
            spec[k++] = 's';
            spec[k] = 0;
            const char* s = va_arg(args, const char*);
            len = std::snprintf(piece, sizeof piece, spec, s ? s : "(null)");
        }
        // A len still at -1 means no branch took the conversion: "%.3f" is copied whole and reads
        // no argument. The NUL test keeps a format ending in "%" from being read past its end.
        if (len < 0) {
            // Unknown conversion: copy it as text.
            if (*p)
                ++p;
            put(start, size_t(p - start));
            continue;
        }
        ++p;
        // snprintf returns the length it wanted, which can exceed the piece, so it is cut to the
        // 1023 characters present.
        put(piece, std::min(size_t(len), sizeof piece - 1));
    }
    out[n] = 0;
    return n;
}

} // namespace

ShaderTextBuffer::ShaderTextBuffer() : text_(1, '\0')
{
    text_.reserve(16384);
}

void ShaderTextBuffer::Clear()
{
    text_.assign(1, '\0');
    length_ = 0;
}

// Keeps text_ one byte longer than length_: the old NUL is taken off before the bytes go in and a
// new one follows them.
void ShaderTextBuffer::Append(const char* bytes, size_t count)
{
    text_.pop_back();
    text_.append(bytes, count);
    text_.push_back('\0');
    length_ += count;
}

size_t FormatShaderLineInts(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    size_t n = FormatIntsV(buffer, size, format, args);
    va_end(args);
    return n;
}

void EmitShaderLine(ShaderTextBuffer& text, const char* format, ...)
{
    char line[kLineSize];
    va_list args;
    va_start(args, format);
    size_t n = FormatIntsV(line, sizeof line, format, args);
    va_end(args);
    text.Append(line, n);
    // Added apart from the line, so a line cut at 1023 characters still ends in a newline.
    text.Append("\n", 1);
}

void AppendShaderLine(ShaderTextBuffer& text, const char* format, ...)
{
    char line[kLineSize];
    va_list args;
    va_start(args, format);
    int n = GpuFormatTextV(line, sizeof line, format, args);
    va_end(args);
    // A negative count gives an empty line; the clamp below keeps the append inside the buffer.
    if (n < 0)
        n = 0;
    text.Append(line, std::min(size_t(n), sizeof line - 1));
    text.Append("\n", 1);
}

void AppendShaderLine(EngineString& text, const char* format, ...)
{
    // One byte more than the formatter is given: a full line puts the newline at index 1023 and
    // the NUL at 1024.
    char line[kLineSize + 1];
    va_list args;
    va_start(args, format);
    int n = GpuFormatTextV(line, kLineSize, format, args);
    va_end(args);
    if (n < 0)
        n = 0;
    size_t len = std::min(size_t(n), kLineSize - 1);
    line[len] = '\n';
    line[len + 1] = 0;
    text.AppendText(line);
}
