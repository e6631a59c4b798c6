// The localised string table.
#include "battle/StringTable.h"

#include "core/EngineHash.h"
#include "core/LanguageInfo.h"
#include "core/ScriptReader.h"

#include <string>

namespace {

// The table that the free LookupString asks. The first one constructed registers itself; further
// ones stay unregistered and do not clear it when destroyed.
StringTable* instance = nullptr;

} // namespace

StringTable::StringTable()
{
    // Called for its side effect: the fallback text is built now rather than at the first failed
    // lookup.
    NoString();
    if (!instance)
        instance = this;
}

StringTable::~StringTable()
{
    if (instance == this)
        instance = nullptr;
}

StringTable* StringTable::Instance()
{
    return instance;
}

const EngineString& StringTable::NoString()
{
    // Never destroyed, so a lookup during any teardown still gets a valid text.
    static const EngineString* text = new EngineString("No String");
    return *text;
}

// The argument is ignored, so the file read is eng.txt whatever language_ holds.
const char* StringTable::GetLanguageName(int)
{
    return "eng";
}

int StringTable::LoadLocale(int languageBit)
{
    language_ = 1;
    // Only these four bits are kept; another value, such as 16, falls back to 1.
    if (languageBit == 8 || languageBit == 32 || languageBit == 64 || languageBit == 128)
        language_ = languageBit;
    ScriptReader reader;
    const std::string name = std::string("Locale/") + GetLanguageName(language_) + ".txt";
    if (!reader.Open(name)) {
        // Other sets keep their texts; a count of 0 is enough to hide the game set from Find.
        language_ = 0;
        counts_[GameSet] = 0;
        return 0;
    }
    LoadSet(GameSet, reader);
    return 1;
}

int StringTable::LoadLocale()
{
    return LoadLocale(int(ActiveLanguageInfo().Language()));
}

int StringTable::LoadCampaignLocale(int set, std::string_view campaignFolder)
{
    if (set < 0 || set >= SetCount)
        return 0;
    // Emptied before the file is opened, so a campaign without a locale file does not show the
    // previous campaign's texts.
    counts_[set] = 0;
    ScriptReader reader;
    const std::string name = std::string(campaignFolder) + "/Locale/" + GetLanguageName(language_) + ".txt";
    if (!reader.Open(name))
        return 0;
    LoadSet(set, reader);
    return 1;
}

void StringTable::LoadSet(int set, ScriptReader& reader)
{
    if (set < 0 || set >= SetCount)
        return;
    counts_[set] = 0;
    // Ends at a full set, an empty block name or an empty text, whichever comes first.
    while (counts_[set] < MaxEntries) {
        EngineString key = reader.NextBlockName();
        if (key.IsEmpty())
            break;
        EngineString text = reader.ReadLine();
        if (text.IsEmpty())
            break;
        Entry& entry = entries_[set][counts_[set]++];
        // Only the hash is stored, so this function and HashCStringCrc in the lookups must agree
        // on the same text.
        entry.key = HashStringCrc(key);
        entry.text = std::move(text);
    }
    // Texts of a longer previous set are released.
    for (int i = counts_[set]; i < MaxEntries; ++i)
        if (!entries_[set][i].text.IsEmpty() || entries_[set][i].text.HasBuffer())
            entries_[set][i] = Entry();
}

// The caller must have checked the set's range. With duplicate keys the earlier entry wins.
const EngineString* StringTable::Find(uint32_t hash, int set) const
{
    for (int i = 0; i < counts_[set]; ++i)
        if (entries_[set][i].key == hash)
            return &entries_[set][i].text;
    return nullptr;
}

const EngineString& StringTable::LookupString(const char* key) const
{
    if (!key || !*key)
        return NoString();
    const uint32_t hash = HashCStringCrc(key);
    // Sets are searched in index order, so a key in a lower set hides the same key in a higher
    // one. The reference points into the table and changes when that set is reloaded.
    for (int set = 0; set < SetCount; ++set)
        if (const EngineString* text = Find(hash, set))
            return *text;
    return NoString();
}

const EngineString& StringTable::LookupInSet(const char* key, int set) const
{
    if (set < 0 || set >= SetCount || !key || !*key)
        return NoString();
    if (const EngineString* text = Find(HashCStringCrc(key), set))
        return *text;
    return NoString();
}

// Releases the texts but leaves the instance registered; lookups then give the fallback text.
void StringTable::Destroy()
{
    for (int set = 0; set < SetCount; ++set) {
        counts_[set] = 0;
        for (Entry& entry : entries_[set])
            entry = Entry();
    }
}

// Works without a table too, so callers get a valid text at any time.
const EngineString& LookupString(const char* key)
{
    StringTable* table = StringTable::Instance();
    return table ? table->LookupString(key) : StringTable::NoString();
}
