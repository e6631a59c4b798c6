// Feeds arbitrary bytes to the string table as a locale file and looks keys up.
#include "battle/StringTable.h"

#include "core/ScriptReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static StringTable* table = new StringTable();
    ScriptReader reader;
    reader.OpenBytes(std::span<const uint8_t>(data, size), "fuzz");
    table->LoadSet(0, reader);
    if (table->Count(0) > StringTable::MaxEntries)
        std::abort();
    table->LookupString("MM_PLAYGAME");
    table->LookupString("");
    table->LookupInSet("A", 1);
    return 0;
}
