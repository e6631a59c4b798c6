// The user's language, read once at start-up and kept as one bit of the Language set. It picks
// the locale file of the string table, the thousands separator of number formatting and the
// characters a line may break after.
//
// On Linux the language comes from the locale environment (LC_ALL, then LC_MESSAGES, then
// LANG), mapped to the Windows language id that the table below is defined over. Only the
// environment is read: the process locale (and with it the numeric locale) is never changed.
#pragma once

#include <cstdint>

// One bit per language; a LanguageInfo holds exactly one.
enum Language : int
{
    LanguageEnglishUK = 1, // also every language not listed
    LanguageEnglishUS = 2,
    LanguageJapanese = 4,
    LanguageGerman = 8,
    LanguageDutch = 16,
    LanguageFrench = 32,
    LanguageSpanish = 64,
    LanguageItalian = 128,
    LanguagePortuguese = 256,
    LanguageKorean = 512,
    LanguageChineseSimplified = 1024,
    LanguageChineseTraditional = 2048,
};

class LanguageInfo
{
public:
    // Reads the language from the locale environment.
    LanguageInfo();
    // From a Windows language id (primary language in the low 10 bits, sublanguage above).
    explicit LanguageInfo(uint16_t windowsLangId);
    virtual ~LanguageInfo() = default;

    ::Language Language() const { return language_; }

private:
    ::Language language_ = LanguageEnglishUK;
};

// The Language bit of a Windows language id.
::Language LanguageFromLangId(uint16_t windowsLangId);

// The Windows language id of a POSIX locale name such as "de_DE.UTF-8", "en_GB" or "zh_TW@x";
// "C", "POSIX", empty or unknown names give 0 (which maps to the default language).
uint16_t LangIdFromLocaleName(const char* localeName);

// The Windows language id of the locale environment: the first non-empty of LC_ALL,
// LC_MESSAGES and LANG.
uint16_t LangIdFromEnvironment();

// '.' for German, French, Spanish, Italian and Portuguese, ',' for every other language.
char ThousandsSeparator(const LanguageInfo& info);

// Word wrap may end a line after the character (index + 32) when this gives 1: space, '-', ':'
// and '?'. Indices outside 0..31 (characters outside 32..63) give 0.
int IsLineBreakChar(int index);

// The language that number formatting uses when not told otherwise. The engine root sets it
// to its own LanguageInfo; until then (and after it is cleared with null) a LanguageInfo read
// from the environment once is used. The pointed-to object must outlive its registration.
void SetActiveLanguageInfo(const LanguageInfo* info);
const LanguageInfo& ActiveLanguageInfo();
