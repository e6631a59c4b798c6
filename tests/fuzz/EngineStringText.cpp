// Feeds arbitrary bytes to the engine string's conversions and in-place edits: the 8-bit round
// trip must be exact, the UTF-8 round trip stable after one decode, and no edit may leave the
// string's length or terminator inconsistent.
#include "core/EngineString.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Runs each conversion and edit on the input and passes the expected property to this check, which
// aborts on failure so the fuzzer keeps the input, even in builds where assert is disabled.
void Check(bool ok)
{
    if (!ok)
        std::abort();
}

void CheckConsistent(const EngineString& s)
{
    Check(s.Length() >= 0 && s.Length() <= EngineString::MaxLength);
    // A string that has no buffer must be empty, whatever capacity it reports.
    Check(s.Length() <= s.Capacity() || (!s.HasBuffer() && s.Length() == 0));
    Check(s.Wide()[s.Length()] == 0);
    Check(StringToNarrow(s)[s.Length()] == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    EngineString narrow = EngineString::FromBytes(bytes);
    CheckConsistent(narrow);
    // FromBytes keeps at most MaxLength bytes, so a longer input is compared only up to that cut.
    const size_t kept = size < static_cast<size_t>(EngineString::MaxLength) ? size : EngineString::MaxLength;
    Check(narrow.ToBytes() == bytes.substr(0, kept));

    EngineString wide = EngineString::FromUtf8(bytes);
    CheckConsistent(wide);
    const std::string utf8 = wide.ToUtf8();
    // Malformed input may change in the first decode, so the text is compared with its own second
    // trip and not with the input. A string at full length may have been cut, so it is left out.
    if (wide.Length() < EngineString::MaxLength)
        Check(EngineString::FromUtf8(utf8).ToUtf8() == utf8);

    // The edits pile up on a copy, because the search below needs narrow unchanged.
    EngineString edited(narrow);
    edited.UnescapeNewlines();
    CheckConsistent(edited);
    edited.TrimRight();
    CheckConsistent(edited);
    edited.ToForwardSlashes();
    Check(!edited.View().empty() || edited.Length() == 0);
    edited.StripAxisSuffix();
    CheckConsistent(edited);
    edited.SetUniqueSuffix(static_cast<int>(size));
    CheckConsistent(edited);
    edited.StripUniqueSuffix();
    CheckConsistent(edited);

    // The pattern is the first quarter of the same bytes, 10 of 40 for instance, so narrow has to
    // contain it.
    const EngineString pattern = EngineString::FromBytes(bytes.substr(0, size / 4));
    Check(pattern.Length() == 0 || narrow.ContainsNoCase(pattern) == 1);
    CheckConsistent(narrow.AfterMatch(pattern.Wide()));
    EngineString joined = ConcatStrings(narrow, wide);
    CheckConsistent(joined);
    // Source and destination are one string here, so growing it must not lose the text being
    // copied.
    joined.Append(joined);
    CheckConsistent(joined);

    char buffer[32];
    const size_t written = joined.CopyNarrowTo(buffer, sizeof buffer);
    Check(written < sizeof buffer && buffer[written] == 0);
    return 0;
}
