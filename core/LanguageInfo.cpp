// The user's language from the locale environment, through the Windows language ids that the
// Language table is defined over.
#include "core/LanguageInfo.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Reduces a locale name or Windows language id to one Language bit and answers formatting
// questions from it. The environment's locale name is split into language and country, looked up
// in a table of ids, and the id is then mapped to the bit; failure at any step gives id 0, which
// ends as UK English. Number formatting without an explicit language goes through a registered
// pointer, with a lazily built fallback.
struct LocaleId
{
    const char* language;
    const char* country; // null: any country not listed before
    uint16_t langId;
};

// Sublanguages matter only for English (US is 1) and Chinese (Taiwan is 1, the rest simplified);
// the other languages need only their primary id.
constexpr LocaleId LocaleIds[] = {
    {"en", "US", 0x0409},    {"en", "GB", 0x0809},    {"en", "AU", 0x0C09},    {"en", "CA", 0x1009},
    {"en", "NZ", 0x1409},    {"en", "IE", 0x1809},    {"en", "ZA", 0x1C09},    {"en", nullptr, 0x0809},
    {"zh", "TW", 0x0404},    {"zh", "CN", 0x0804},    {"zh", "HK", 0x0C04},    {"zh", "SG", 0x1004},
    {"zh", "MO", 0x1404},    {"zh", nullptr, 0x0804}, {"de", nullptr, 0x0407}, {"nl", nullptr, 0x0413},
    {"fr", nullptr, 0x040C}, {"es", nullptr, 0x0C0A}, {"it", nullptr, 0x0410}, {"pt", nullptr, 0x0416},
    {"ja", nullptr, 0x0411}, {"ko", nullptr, 0x0412}, {"ru", nullptr, 0x0419}, {"pl", nullptr, 0x0415},
};

// Not owned: registering another object or null never deletes the old one.
std::atomic<const LanguageInfo*> ActiveInfo{nullptr};

} // namespace

::Language LanguageFromLangId(uint16_t windowsLangId)
{
    // For example 0x0404 splits into primary 4 and sublanguage 1, Traditional Chinese, while
    // 0x0C0A gives primary 10 and sublanguage 3, which is Spanish whatever the sublanguage.
    const int primary = windowsLangId & 0x3FF;
    const int sub = windowsLangId >> 10;
    switch (primary) {
    case 0x09:
        return sub == 1 ? LanguageEnglishUS : LanguageEnglishUK;
    case 0x11:
        return LanguageJapanese;
    case 0x07:
        return LanguageGerman;
    case 0x13:
        return LanguageDutch;
    case 0x0C:
        return LanguageFrench;
    case 0x0A:
        return LanguageSpanish;
    case 0x10:
        return LanguageItalian;
    case 0x16:
        return LanguagePortuguese;
    case 0x12:
        return LanguageKorean;
    case 0x04:
        return sub == 1 ? LanguageChineseTraditional : LanguageChineseSimplified;
    default:
        return LanguageEnglishUK;
    }
}

uint16_t LangIdFromLocaleName(const char* localeName)
{
    if (localeName == nullptr)
        return 0;
    // language[_COUNTRY][.codeset][@modifier]
    std::string language;
    std::string country;
    const char* p = localeName;
    // Case is folded by hand for ASCII letters only, so the result does not depend on the process
    // locale.
    for (; *p && *p != '_' && *p != '-' && *p != '.' && *p != '@'; ++p)
        language += static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p - 'A' + 'a' : *p);
    // Both separators are accepted: "de-at.UTF-8" gives "de" and "AT".
    if (*p == '_' || *p == '-') {
        for (++p; *p && *p != '.' && *p != '@'; ++p)
            country += static_cast<char>(*p >= 'a' && *p <= 'z' ? *p - 'a' + 'A' : *p);
    }
    if (language.empty() || language == "c" || language == "posix")
        return 0;
    // The first match wins, so the rows with a country must stand before the null row of their
    // language. "en_US" stops at 0x0409, while "en_IN" passes the listed countries and takes
    // 0x0809.
    for (const LocaleId& id : LocaleIds) {
        if (language != id.language)
            continue;
        if (id.country == nullptr || country == id.country)
            return id.langId;
    }
    return 0;
}

uint16_t LangIdFromEnvironment()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // The first non-empty variable decides even if its name is unknown: LC_ALL=C gives 0
        // without looking at LANG.
        if (value != nullptr && value[0] != '\0')
            return LangIdFromLocaleName(value);
    }
    return 0;
}

LanguageInfo::LanguageInfo() : language_(LanguageFromLangId(LangIdFromEnvironment())) {}

LanguageInfo::LanguageInfo(uint16_t windowsLangId) : language_(LanguageFromLangId(windowsLangId)) {}

char ThousandsSeparator(const LanguageInfo& info)
{
    switch (info.Language()) {
    case LanguageGerman:
    case LanguageFrench:
    case LanguageSpanish:
    case LanguageItalian:
    case LanguagePortuguese:
        return '.';
    default:
        return ',';
    }
}

int IsLineBreakChar(int index)
{
    if (index < 0 || index > 31)
        return 0;
    // Index 13 is '-', since 13 + 32 = 45. The range check above keeps the sum within 32..63.
    const char c = static_cast<char>(index + 32);
    return (c == ' ' || c == '-' || c == ':' || c == '?') ? 1 : 0;
}

void SetActiveLanguageInfo(const LanguageInfo* info)
{
    // Release pairs with the acquire in ActiveLanguageInfo, so a thread that sees the pointer also
    // sees the object's contents as written before registration.
    ActiveInfo.store(info, std::memory_order_release);
}

const LanguageInfo& ActiveLanguageInfo()
{
    if (const LanguageInfo* info = ActiveInfo.load(std::memory_order_acquire))
        return *info;
    // Constructed on the first call that finds no registration; later changes to the environment
    // do not affect it.
    static const LanguageInfo fromEnvironment;
    return fromEnvironment;
}
