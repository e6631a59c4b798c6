// StringTable: the localised texts, looked up by key ("MM_PLAYGAME", "UT_TROOPER"). Set 0 holds
// the game's texts from "Locale/<language>.txt", set 1 the current campaign's from
// "<campaign>/Locale/<language>.txt". Keys are kept as their EngineHash, so two keys with the
// same hash cannot be told apart. A missing key yields "No String".
//
// One table exists, made at start-up and reachable through StringTable::Instance().
#pragma once

#include "core/EngineString.h"

#include <cstdint>
#include <string_view>

class ScriptReader;

class StringTable
{
public:
    static constexpr int MaxEntries = 1024;
    static constexpr int SetCount = 2;
    static constexpr int GameSet = 0;
    static constexpr int CampaignSet = 1;

    // Becomes the instance when there is none yet.
    StringTable();
    virtual ~StringTable();
    StringTable(const StringTable&) = delete;
    StringTable& operator=(const StringTable&) = delete;

    static StringTable* Instance();
    // The text returned for every miss; it lives for the whole process.
    static const EngineString& NoString();
    // The locale file name of a language code: "eng" for every code.
    static const char* GetLanguageName(int code);

    // Reads the game texts into set 0. languageBit is the detected Language bit; 8, 32, 64 and
    // 128 are kept as the table's language code, anything else gives 1. Returns 1 when the file
    // was found; else the code becomes 0 and every lookup yields "No String".
    int LoadLocale(int languageBit);
    // The same with the language the engine detected.
    int LoadLocale();
    // Fills a set from "<folder>/Locale/<language>.txt"; a missing file leaves it empty.
    int LoadCampaignLocale(int set, std::string_view campaignFolder);
    // Replaces a set with the pairs of "[KEY]" and the text on the next meaningful line; at
    // most MaxEntries pairs are read.
    void LoadSet(int set, ScriptReader& reader);

    // Set 0 first, then set 1.
    const EngineString& LookupString(const char* key) const;
    const EngineString& LookupInSet(const char* key, int set) const;

    int LanguageCode() const { return language_; }
    int Count(int set) const { return set >= 0 && set < SetCount ? counts_[set] : 0; }
    // Frees every text.
    void Destroy();

private:
    struct Entry
    {
        uint32_t key = 0;
        EngineString text;
    };
    const EngineString* Find(uint32_t hash, int set) const;

    int language_ = 0;
    int counts_[SetCount] = {};
    Entry entries_[SetCount][MaxEntries];
};

// The instance's text for a key; "No String" without a table or a match.
const EngineString& LookupString(const char* key);
