// Assembly of shader text: the three ways the generators append a line. Every line is formatted
// into a 1024-byte buffer (longer lines are cut at 1023 characters) and appended with "\n".
// Floating-point values always print in the C locale ("0.000244", never "0,000244").
#pragma once

#include <cstddef>
#include <string>

class EngineString;

// The pixel-shader text: an 8-bit NUL-terminated text that grows with its content (a generated
// pixel shader can pass 11 KB).
class ShaderTextBuffer
{
public:
    ShaderTextBuffer();
    virtual ~ShaderTextBuffer() = default;
    // Sets the first character to NUL.
    void Clear();
    const char* Text() const { return text_.data(); }
    size_t Length() const { return length_; }
    // A copy of the text (for handing the vertex text to CompileVertexShader).
    std::string ToString() const { return std::string(text_.data(), length_); }
    void Append(const char* bytes, size_t count);

private:
    std::string text_; // always holds the terminating NUL
    size_t length_ = 0;
};

// Integer, character and string conversions only (%d %i %u %x %X %c %s with flags, width and
// precision, h and l sizes); anything else is copied as it stands and takes no argument.
void EmitShaderLine(ShaderTextBuffer& text, const char* format, ...);
// The C library's conversions, floating point included ("%f" prints six decimals).
void AppendShaderLine(ShaderTextBuffer& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The same into an engine string (the vertex-shader text).
void AppendShaderLine(EngineString& text, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The formatter behind EmitShaderLine, for tests: at most size - 1 characters and a NUL; returns
// the number written.
size_t FormatShaderLineInts(char* buffer, size_t size, const char* format, ...);
