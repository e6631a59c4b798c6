// Language information: Windows language ids, locale names and the derived settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/LanguageInfo.h"

TEST(LanguageInfoTest, WindowsLanguageIds)
{
    // Languages are single-bit values. English and Chinese depend on the region: 0x0409 gives 2
    // and other English ids give 1, while Taiwan gives 2048 and the other Chinese ids 1024. An id
    // without a language of its own, such as 0x0419 or 0, falls back to 1.
    const struct
    {
        uint16_t langId;
        int language;
        char separator;
    } cases[] = {
        {0x0409, 2, ','},    {0x0809, 1, ','},    {0x0C09, 1, ','},   {0x0404, 2048, ','},
        {0x0804, 1024, ','}, {0x0C04, 1024, ','}, {0x0419, 1, ','},   {0x0407, 8, '.'},
        {0x0411, 4, ','},    {0x0413, 16, ','},   {0x040C, 32, '.'},  {0x0C0A, 64, '.'},
        {0x0410, 128, '.'},  {0x0416, 256, '.'},  {0x0412, 512, ','}, {0x0000, 1, ','},
    };
    for (const auto& c : cases) {
        const LanguageInfo info(c.langId);
        EXPECT_EQ(info.Language(), c.language) << std::hex << c.langId;
        EXPECT_EQ(ThousandsSeparator(info), c.separator) << std::hex << c.langId;
    }
}

TEST(LanguageInfoTest, LocaleNames)
{
    // Encoding and modifier after the dot or @ are ignored. A region without its own entry takes
    // the id of its language, so de_AT gives the German 0x0407, and a bare "en" is British. Names
    // that match no language, and null, give 0.
    const struct
    {
        const char* name;
        uint16_t langId;
    } cases[] = {
        {"en_US.UTF-8", 0x0409},
        {"en_GB", 0x0809},
        {"en_AU.utf8", 0x0C09},
        {"en", 0x0809},
        {"de_DE.UTF-8", 0x0407},
        {"de_AT@euro", 0x0407},
        {"nl_NL", 0x0413},
        {"fr_CA", 0x040C},
        {"es_ES", 0x0C0A},
        {"it_IT", 0x0410},
        {"pt_BR", 0x0416},
        {"ja_JP.eucJP", 0x0411},
        {"ko_KR", 0x0412},
        {"zh_TW.UTF-8", 0x0404},
        {"zh_CN", 0x0804},
        {"zh_SG", 0x1004},
        {"zh_HK", 0x0C04},
        {"ru_RU", 0x0419},
        {"C", 0},
        {"C.UTF-8", 0},
        {"POSIX", 0},
        {"", 0},
        {"xx_YY", 0},
        {nullptr, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LangIdFromLocaleName(c.name), c.langId) << (c.name ? c.name : "(null)");
    // Hong Kong keeps its own id but shares the language of mainland China.
    EXPECT_EQ(LanguageFromLangId(LangIdFromLocaleName("zh_HK")), LanguageChineseSimplified);
}

TEST(LanguageInfoTest, EnvironmentPrecedence)
{
    // The marker "\x01" stands for an unset variable, because an empty one is a different state
    // and has to be restored as empty.
    auto saved = [](const char* name) {
        const char* v = std::getenv(name);
        return v ? std::string(v) : std::string("\x01");
    };
    const std::string all = saved("LC_ALL"), messages = saved("LC_MESSAGES"), lang = saved("LANG");
    auto restore = [](const char* name, const std::string& v) {
        if (v == "\x01")
            unsetenv(name);
        else
            setenv(name, v.c_str(), 1);
    };

    // An empty LC_ALL counts as unset, so LC_MESSAGES decides, and it wins over LANG.
    setenv("LC_ALL", "", 1);
    setenv("LC_MESSAGES", "fr_FR.UTF-8", 1);
    setenv("LANG", "de_DE.UTF-8", 1);
    EXPECT_EQ(LanguageInfo().Language(), LanguageFrench);
    // Once it has a value, LC_ALL overrides the other two, which are still set.
    setenv("LC_ALL", "en_US.UTF-8", 1);
    EXPECT_EQ(LanguageInfo().Language(), LanguageEnglishUS);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    EXPECT_EQ(LanguageInfo().Language(), LanguageGerman);
    unsetenv("LANG");
    EXPECT_EQ(LanguageInfo().Language(), LanguageEnglishUK);

    // The environment belongs to the whole process, so later tests would otherwise see these
    // changes.
    restore("LC_ALL", all);
    restore("LC_MESSAGES", messages);
    restore("LANG", lang);
}

TEST(LanguageInfoTest, LineBreakCharacters)
{
    // The index is the character code minus 32: 0 is the space, 13 the hyphen, 26 the colon and 31
    // the question mark. The loop starts at -5 to show that negative indices are no breaks.
    std::string breaks;
    for (int i = -5; i < 40; ++i)
        if (IsLineBreakChar(i))
            breaks += static_cast<char>(i + 32);
    EXPECT_EQ(breaks, " -:?");
}

TEST(LanguageInfoTest, ActiveLanguage)
{
    const LanguageInfo german(0x0407);
    // The object is kept by address, not copied, so it must outlive its time as the active one.
    SetActiveLanguageInfo(&german);
    EXPECT_EQ(&ActiveLanguageInfo(), &german);
    // Null selects a different object, which also ends the use of the local one before it is
    // destroyed.
    SetActiveLanguageInfo(nullptr);
    EXPECT_NE(&ActiveLanguageInfo(), &german);
}
