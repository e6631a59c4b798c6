// ScriptReader: the reader of the engine's section text files (unit tables, animation texts,
// mission files and scripts, string tables, campaign, comic and credits files).
//
// A file is loaded whole as UTF-16 units and walked with a cursor. Sections are opened by a
// line holding "[NAME]"; blanks (units 0..32) and "//" comments are skipped between the things
// read; values are separated by commas or tabs. A reader keeps no state outside itself.
#pragma once

#include "core/EngineString.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

class ScriptReader
{
public:
    // How the file's bytes became units.
    enum Encoding : int
    {
        Plain8Bit = 0,
        Utf16BigEndian = 1,
        Utf16LittleEndian = 2,
        Utf8Marked = 3
    };

    ScriptReader() = default;
    virtual ~ScriptReader() = default;
    ScriptReader(const ScriptReader&) = delete;
    ScriptReader& operator=(const ScriptReader&) = delete;

    // Reads the data file name + ".TXT", else name + ".CSV" (any extension of the name is cut
    // first, so "Foo.bar" opens "Foo.TXT"). 1 when one was read; 0 leaves the reader unchanged.
    int Open(std::string_view name);
    int Open(const EngineString& name);
    // Takes the text from bytes already in memory, as Open would from a file's bytes.
    void OpenBytes(std::span<const uint8_t> bytes, std::string_view name);
    // Frees the text only.
    void FreeText();

    // 1 when "[name]" (case-sensitive) was found; the cursor then stands past it and the blanks
    // and comments after it. fromStart searches from unit 0, else from the cursor.
    int FindBlock(std::string_view name, bool fromStart);
    // The text between the next "[" and the following "]" on the same line; "" when none.
    EngineString NextBlockName();
    // The next line holding anything besides blanks and comments, trailing blanks removed;
    // "" at the end.
    EngineString ReadLine();
    // 1 with the cursor just past the next occurrence of the text (comments are skipped).
    int SkipPast(std::u16string_view text);
    int SkipPast(std::string_view text);
    void SkipBlanksAndComments();
    int SkipBlanks();
    int SkipComment();
    // Units from the cursor to the end of the current line's content.
    int LineLength() const;
    // 1 when a line was read: its first two tokens (comma or tab separated; spaces kept).
    int ReadKeyValue(EngineString& key, EngineString& value);
    // 1 when the next line begins with one, two or three integers ("%i" forms: 0x1F, 010 is
    // octal); otherwise 0 with the cursor put back.
    int ReadInt(int& a);
    int ReadInt2(int& a, int& b);
    int ReadInt3(int& a, int& b, int& c);
    // A reader over the text between the markers of A and B; null when either is missing.
    // This reader's cursor is left at the "[" of B's marker.
    std::unique_ptr<ScriptReader> SubReader(bool fromStart, std::string_view a, std::string_view b);
    // Formats the caller's message with the position ("SCRIPT ERROR: ..."); the text is only
    // returned, never shown.
    EngineString ReportError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The whole text from its first unit (past a byte-order mark), trimmed on the right.
    EngineString WholeText() const;

    // Inspection.
    std::u16string_view Text() const { return std::u16string_view(text_.data(), length_); }
    int Length() const { return length_; }
    int Cursor() const { return cursor_; }
    void SetCursor(int cursor);
    int FileSize() const { return fileSize_; }
    int GetEncoding() const { return encoding_; }
    const EngineString& Name() const { return name_; }
    bool HasText() const { return !text_.empty(); }
    // The line of the cursor, counted from the reader's first line.
    int CurrentLine() const;
    int FirstLine() const { return firstLine_; }

private:
    bool AtEnd() const { return cursor_ >= length_; }
    char16_t Unit(int i) const { return i >= 0 && i < length_ ? text_[i] : char16_t(0); }
    bool AtComment() const { return Unit(cursor_) == u'/' && Unit(cursor_ + 1) == u'/'; }
    int ReadInts(int count, int* out);

    std::u16string text_; // the units and a NUL
    EngineString name_;
    int fileSize_ = 0;
    int length_ = 0;
    int cursor_ = 0;
    int start_ = 0; // first unit after a byte-order mark
    int encoding_ = Plain8Bit;
    int firstLine_ = 0;
};

// Turns trailing blanks (units 0..32) into NULs; returns the remaining length.
size_t TrimRightWide(char16_t* text, size_t length);
