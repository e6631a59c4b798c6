// Feeds arbitrary bytes to the section text reader as a file and walks it every way the game
// does: sections, block names, lines, key/value pairs, integers and sub-readers.
#include "core/ScriptReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ScriptReader reader;
    reader.OpenBytes(std::span<const uint8_t>(data, size), "fuzz");
    auto check = [&reader] {
        if (reader.Cursor() < 0 || reader.Cursor() > reader.Length())
            std::abort();
    };
    EngineString key, value;
    int a = 0, b = 0, c = 0;
    for (int i = 0; i < 64; ++i) {
        EngineString name = reader.NextBlockName();
        check();
        EngineString line = reader.ReadLine();
        check();
        if (name.IsEmpty() && line.IsEmpty())
            break;
        reader.ReadKeyValue(key, value);
        reader.ReadInt3(a, b, c);
        reader.ReadInt(a);
        check();
    }
    reader.FindBlock("WIN", true);
    if (auto sub = reader.SubReader(true, "WIN", "ENDWIN")) {
        while (!sub->ReadLine().IsEmpty()) {
        }
        sub->ReportError("%s", "fuzz");
    }
    reader.WholeText();
    check();
    return 0;
}
