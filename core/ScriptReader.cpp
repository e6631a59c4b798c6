// Section text files: decoding, and walking the units with a cursor.
#include "core/ScriptReader.h"

#include "core/DataFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Turns a text file into an array of 16-bit units and reads it through one cursor. OpenBytes fills
// the array and sets cursor_; the reading methods then move it, mostly by way of
// SkipBlanksAndComments, where a blank is a space or any control unit below it, line ends
// included. A zero unit kept after length_ is not part of the text. Searches that fail leave the
// cursor moved, while a failed ReadInts puts it back.
bool IsBlank(char16_t unit)
{
    return unit <= 32;
}

// Splits 8-bit text on any of the separators; runs count as one, and leading or trailing ones
// make no token.
std::vector<std::string_view> SplitTokens(std::string_view text, std::string_view separators, size_t limit)
{
    // The tokens are views into text, which the caller must keep alive. Since runs of separators
    // count as one, "a,,b" gives two tokens and the empty column disappears.
    std::vector<std::string_view> tokens;
    size_t i = 0;
    while (i < text.size() && tokens.size() < limit) {
        i = text.find_first_not_of(separators, i);
        if (i == std::string_view::npos)
            break;
        size_t end = text.find_first_of(separators, i);
        if (end == std::string_view::npos)
            end = text.size();
        tokens.push_back(text.substr(i, end - i));
        i = end;
    }
    return tokens;
}

// "%i": decimal, 0x hexadecimal, leading 0 octal, with a sign; the longest number at the start
// counts. Out-of-range values are clamped.
bool ParseScanInt(std::string_view token, int& out)
{
    std::string text(token);
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(start, &end, 0);
    if (end == start)
        return false;
    value = std::clamp<long long>(value, INT_MIN, INT_MAX);
    out = int(value);
    return true;
}

int CountLineFeeds(std::u16string_view text)
{
    return int(std::count(text.begin(), text.end(), u'\n'));
}

} // namespace

// The units cut off are overwritten with zeros, but a string's own size does not change, so
// callers resize to the returned length.
size_t TrimRightWide(char16_t* text, size_t length)
{
    while (length > 0 && IsBlank(text[length - 1]))
        text[--length] = 0;
    return length;
}

int ScriptReader::Open(const EngineString& name)
{
    return Open(std::string_view(name.ToBytes()));
}

int ScriptReader::Open(std::string_view name)
{
    const std::string base = StripFileExtension(name);
    std::vector<uint8_t> bytes;
    // Any extension in name is dropped, the .TXT file wins over the .CSV one, and when neither is
    // read the previous text stays open.
    if (!ReadDataFile(base + ".TXT", bytes) && !ReadDataFile(base + ".CSV", bytes))
        return 0;
    OpenBytes(bytes, base);
    return 1;
}

void ScriptReader::OpenBytes(std::span<const uint8_t> bytes, std::string_view name)
{
    name_ = EngineString::FromBytes(name);
    fileSize_ = int(std::min<size_t>(bytes.size(), INT_MAX));
    encoding_ = Plain8Bit;
    firstLine_ = 0;
    start_ = 0;
    const size_t n = bytes.size();
    // The size tests come first so that the bytes looked at exist; a file of just two mark bytes
    // is read as 8-bit text.
    if (n > 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        encoding_ = Utf16LittleEndian;
    else if (n > 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
        encoding_ = Utf16BigEndian;
    else if (n > 2 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        encoding_ = Utf8Marked;

    // Texts beyond what an int can index are cut (no data file comes near).
    const size_t maxUnits = size_t(INT_MAX) - 1;
    text_.clear();
    if (encoding_ == Utf16LittleEndian || encoding_ == Utf16BigEndian) {
        const size_t units = std::min(n / 2, maxUnits);
        text_.resize(units);
        for (size_t i = 0; i < units; ++i) {
            uint8_t lo = bytes[2 * i], hi = bytes[2 * i + 1];
            if (encoding_ == Utf16BigEndian)
                std::swap(lo, hi);
            text_[i] = char16_t(lo | (hi << 8));
        }
        start_ = 1; // past the byte-order mark, which stays in the text
    } else {
        // One unit per byte, 0-255; no multi-byte decoding.
        const size_t units = std::min(n, maxUnits);
        text_.resize(units);
        for (size_t i = 0; i < units; ++i)
            text_[i] = char16_t(bytes[i]);
        start_ = encoding_ == Utf8Marked ? 3 : 0;
    }
    // Taken before the terminator is added, so the terminator is not counted.
    length_ = int(text_.size());
    text_.push_back(u'\0');
    cursor_ = start_;
}

void ScriptReader::FreeText()
{
    text_.clear();
    text_.shrink_to_fit();
    length_ = 0;
    cursor_ = 0;
    start_ = 0;
}

void ScriptReader::SetCursor(int cursor)
{
    cursor_ = std::clamp(cursor, 0, length_);
}

int ScriptReader::SkipBlanks()
{
    int from = cursor_;
    while (cursor_ < length_ && IsBlank(text_[size_t(cursor_)]))
        ++cursor_;
    return cursor_ != from;
}

int ScriptReader::SkipComment()
{
    if (!AtComment())
        return 0;
    while (cursor_ < length_ && text_[size_t(cursor_)] != u'\r' && text_[size_t(cursor_)] != u'\n')
        ++cursor_;
    // Moves on to the next content, where another comment may start; SkipBlanksAndComments loops
    // for that reason.
    SkipBlanks();
    return 1;
}

void ScriptReader::SkipBlanksAndComments()
{
    while (cursor_ < length_) {
        int blanks = SkipBlanks();
        int comment = SkipComment();
        if (!blanks && !comment)
            break;
    }
}

// Tabs belong to the line, other control units end it, and so does "//": "10, 20 // size" gives 7,
// and ReadLine then trims the trailing space to leave 6.
int ScriptReader::LineLength() const
{
    int i = cursor_;
    while (i < length_) {
        char16_t unit = text_[size_t(i)];
        if (unit < 32 && unit != u'\t')
            break;
        if (unit == u'/' && Unit(i + 1) == u'/')
            break;
        ++i;
    }
    return i - cursor_;
}

EngineString ScriptReader::ReadLine()
{
    SkipBlanksAndComments();
    const int from = cursor_;
    const int n = LineLength();
    cursor_ += n;
    // The cursor ends on the next content, not at the end of this line, so CurrentLine afterwards
    // gives the line of that content.
    SkipBlanksAndComments();
    size_t length = size_t(n);
    while (length > 0 && IsBlank(text_[size_t(from) + length - 1]))
        --length;
    return EngineString::FromWide(std::u16string_view(text_.data() + from, length));
}

int ScriptReader::SkipPast(std::string_view text)
{
    std::u16string wide(text.size(), u'\0');
    // Through unsigned char, so that bytes from 128 up become 128 to 255, as OpenBytes stores
    // them.
    for (size_t i = 0; i < text.size(); ++i)
        wide[i] = char16_t((unsigned char)text[i]);
    return SkipPast(std::u16string_view(wide));
}

int ScriptReader::SkipPast(std::u16string_view text)
{
    const int n = int(text.size());
    for (;;) {
        // Skipping at each step means that text inside comments is not found, and neither is a
        // text that starts with a blank.
        SkipBlanksAndComments();
        if (cursor_ >= length_ || n > length_ - cursor_)
            return 0;
        if (std::u16string_view(text_.data() + cursor_, size_t(n)) == text) {
            cursor_ += n;
            return 1;
        }
        ++cursor_;
    }
}

int ScriptReader::FindBlock(std::string_view name, bool fromStart)
{
    if (fromStart)
        cursor_ = start_;
    // The brackets are part of the search, so "ITEM" does not stop at "[ITEMS]"; without fromStart
    // only blocks after the cursor are found.
    std::string marker = "[" + std::string(name) + "]";
    if (!SkipPast(std::string_view(marker)))
        return 0;
    SkipBlanksAndComments();
    return 1;
}

// Leaves the cursor just past the "]". With "[A", a line end and then "B] [C]", the first bracket
// is given up at the line end and the result is "C".
EngineString ScriptReader::NextBlockName()
{
    SkipBlanksAndComments();
    int i = cursor_;
    while (i < length_) {
        if (text_[size_t(i)] != u'[') {
            ++i;
            continue;
        }
        int j = i + 1;
        while (j < length_ && text_[size_t(j)] != u']' && text_[size_t(j)] >= 32)
            ++j;
        if (j >= length_)
            break;
        if (text_[size_t(j)] == u']') {
            cursor_ = j + 1;
            return EngineString::FromWide(std::u16string_view(text_.data() + i + 1, size_t(j - i - 1)));
        }
        i = j + 1; // a control unit came first: this bracket is not a name
    }
    cursor_ = length_;
    return EngineString();
}

int ScriptReader::ReadKeyValue(EngineString& key, EngineString& value)
{
    EngineString line = ReadLine();
    if (line.IsEmpty())
        return 0;
    const std::string narrow = line.ToBytes();
    // A space is no separator here: "max speed, 10, 20" gives the key "max speed" and the value "
    // 10" with its space, and the third column is dropped.
    std::vector<std::string_view> tokens = SplitTokens(narrow, ",\t", 2);
    key = EngineString::FromBytes(tokens.size() > 0 ? tokens[0] : std::string_view());
    value = EngineString::FromBytes(tokens.size() > 1 ? tokens[1] : std::string_view());
    return 1;
}

int ScriptReader::ReadInts(int count, int* out)
{
    const int saved = cursor_;
    EngineString line = ReadLine();
    const std::string narrow = line.ToBytes();
    std::vector<std::string_view> tokens = SplitTokens(narrow, ", \t", size_t(count));
    bool ok = !line.IsEmpty() && int(tokens.size()) >= count;
    // Numbers before a bad one are already in out: "5, x" with count 2 stores 5 and returns 0.
    for (int i = 0; ok && i < count; ++i)
        ok = ParseScanInt(tokens[size_t(i)], out[i]);
    if (!ok) {
        cursor_ = saved;
        return 0;
    }
    return 1;
}

int ScriptReader::ReadInt(int& a)
{
    return ReadInts(1, &a);
}

int ScriptReader::ReadInt2(int& a, int& b)
{
    // Filled with the old values because v is copied back even on failure, where numbers not
    // parsed must keep them.
    int v[2] = {a, b};
    int ok = ReadInts(2, v);
    a = v[0];
    b = v[1];
    return ok;
}

int ScriptReader::ReadInt3(int& a, int& b, int& c)
{
    int v[3] = {a, b, c};
    int ok = ReadInts(3, v);
    a = v[0];
    b = v[1];
    c = v[2];
    return ok;
}

std::unique_ptr<ScriptReader> ScriptReader::SubReader(bool fromStart, std::string_view a, std::string_view b)
{
    if (!FindBlock(a, fromStart))
        return nullptr;
    const int begin = cursor_;
    const std::string marker = "[" + std::string(b) + "]";
    if (!SkipPast(std::string_view(marker)))
        return nullptr;
    const int end = cursor_ - int(marker.size()); // the "[" of B's marker
    // Left on the marker of b, so that a following call with fromStart false can begin at that
    // block.
    cursor_ = end;

    auto sub = std::make_unique<ScriptReader>();
    std::u16string span(text_.data() + begin, size_t(std::max(0, end - begin)));
    span.resize(TrimRightWide(span.data(), span.size()));
    sub->length_ = int(span.size());
    sub->text_ = std::move(span);
    sub->text_.push_back(u'\0');
    sub->name_ = name_;
    sub->fileSize_ = fileSize_;
    sub->encoding_ = encoding_;
    // Lines before the copied text are added, so that errors in the sub-reader give line numbers
    // of the whole file.
    sub->firstLine_ = firstLine_ + CountLineFeeds(std::u16string_view(text_.data(), size_t(begin)));
    return sub;
}

// Counts from 0: with the cursor on the first line the result is just firstLine_.
int ScriptReader::CurrentLine() const
{
    return firstLine_ + CountLineFeeds(std::u16string_view(text_.data(), size_t(std::min(cursor_, length_))));
}

EngineString ScriptReader::ReportError(const char* format, ...)
{
    // Longer messages are cut to 1023 characters by vsnprintf. The finished text is only returned;
    // nothing is printed here.
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    const std::string name = name_.ToBytes();
    char line[1400];
    std::snprintf(line, sizeof line, "SCRIPT ERROR: \"%s\" around line %i in \"%s.TXT\"", message,
                  CurrentLine(), name.c_str());
    return EngineString::FromText(line);
}

EngineString ScriptReader::WholeText() const
{
    if (start_ >= length_)
        return EngineString();
    std::u16string text(text_.data() + start_, size_t(length_ - start_));
    text.resize(TrimRightWide(text.data(), text.size()));
    return EngineString::FromWide(std::u16string_view(text));
}
