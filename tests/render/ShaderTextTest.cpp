// Shader text assembly: the line formatters and the growing pixel text.
#include "render/ShaderText.h"

#include "core/EngineString.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale.h>
#include <string>
#include <unistd.h>

namespace {

// Points LOCPATH at a folder (nothing for an empty one) while it lives.
class ScopedLocalePath
{
public:
    explicit ScopedLocalePath(const std::string& folder)
    {
        const char* old = std::getenv("LOCPATH");
        had_ = old != nullptr;
        if (old)
            old_ = old;
        if (!folder.empty())
            setenv("LOCPATH", folder.c_str(), 1);
    }
    ~ScopedLocalePath()
    {
        if (had_)
            setenv("LOCPATH", old_.c_str(), 1);
        else
            unsetenv("LOCPATH");
    }
    ScopedLocalePath(const ScopedLocalePath&) = delete;
    ScopedLocalePath& operator=(const ScopedLocalePath&) = delete;

private:
    bool had_ = false;
    std::string old_;
};

// A locale whose decimal point is a comma, whatever the machine has installed: localedef
// (part of the C library's tools) compiles a definition of our own with only the numeric
// category into a scratch folder that LOCPATH names. Installed comma locales are the
// fall-back. The locale object is copied from the process locale while it is set, as glibc's
// newlocale leaks its copy of LOCPATH.
class CommaLocale
{
public:
    CommaLocale()
    {
        folder_ = std::filesystem::temp_directory_path() / ("zyfor-locale-" + std::to_string(::getpid()));
        std::error_code ec;
        std::filesystem::create_directories(folder_, ec);
        {
            std::ofstream charmap(folder_ / "charmap");
            charmap
                << "<code_set_name> ZYFOR-TEST\n<escape_char> /\n<mb_cur_max> 1\n<mb_cur_min> 1\nCHARMAP\n";
            for (int c = 0; c < 128; ++c) {
                char line[32];
                std::snprintf(line, sizeof line, "<U%04X> /x%02x\n", c, c);
                charmap << line;
            }
            charmap << "END CHARMAP\n";
            std::ofstream source(folder_ / "source");
            source
                << "escape_char /\nLC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"\"\ngrouping -1\n"
                   "END LC_NUMERIC\n";
        }
        // -c writes the locale although the other categories are missing (and exits with 1).
        const std::string command = "localedef -c -f '" + (folder_ / "charmap").string() + "' -i '" +
                                    (folder_ / "source").string() + "' '" + (folder_ / "commatest").string() +
                                    "' >/dev/null 2>&1";
        std::system(command.c_str());
        const char* current = std::setlocale(LC_NUMERIC, nullptr);
        const std::string saved = current ? current : "C";
        if (std::filesystem::exists(folder_ / "commatest" / "LC_NUMERIC", ec)) {
            ScopedLocalePath path(folder_.string());
            if (std::setlocale(LC_NUMERIC, "commatest"))
                name_ = "commatest";
        }
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
            if (name_.empty() && std::setlocale(LC_NUMERIC, name))
                name_ = name;
        if (!name_.empty())
            locale_ = duplocale(LC_GLOBAL_LOCALE);
        std::setlocale(LC_NUMERIC, saved.c_str());
    }
    ~CommaLocale()
    {
        if (locale_)
            freelocale(locale_);
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    locale_t Get() const { return locale_; }
    const std::string& Name() const { return name_; }
    // The folder LOCPATH must name for a lookup of Name() to find it; empty for an installed one.
    std::string Folder() const { return name_ == "commatest" ? folder_.string() : std::string(); }

private:
    std::filesystem::path folder_;
    locale_t locale_ = static_cast<locale_t>(0);
    std::string name_;
};

std::string FormatHalf()
{
    char text[32];
    std::snprintf(text, sizeof text, "%f", 0.5);
    return text;
}

TEST(ShaderText, IntegerFormatterHandlesItsConversionsOnly)
{
    struct Case
    {
        const char* expected;
        std::string got;
    };
    char b[256];
    const Case cases[] = {
        {"register(c12);", (FormatShaderLineInts(b, sizeof b, "register(c%i);", 12), b)},
        {"-7|   42|0042|ff|FF",
         (FormatShaderLineInts(b, sizeof b, "%d|%5u|%04d|%x|%X", -7, 42u, 42, 255, 255), b)},
        {"\tTex0:register(s3) x",
         (FormatShaderLineInts(b, sizeof b, "\t%s:register(s%d) %c", "Tex0", 3, 'x'), b)},
        {"100% %f kept", (FormatShaderLineInts(b, sizeof b, "100%% %f kept"), b)},
        {"ab", (FormatShaderLineInts(b, sizeof b, "%.2s", "abc"), b)},
        {"(null)", (FormatShaderLineInts(b, sizeof b, "%s", static_cast<const char*>(nullptr)), b)},
        {"123", (FormatShaderLineInts(b, 4, "%d", 123456), b)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

TEST(ShaderText, LinesEndWithNewlineAndTextGrowsPastEightKilobytes)
{
    ShaderTextBuffer text;
    std::string expected;
    for (int i = 0; i < 1200; ++i) {
        EmitShaderLine(text, "\tfloat4 Value%d:register(c%d);", i, i % 224);
        expected += "\tfloat4 Value" + std::to_string(i) + ":register(c" + std::to_string(i % 224) + ");\n";
    }
    EXPECT_GT(text.Length(), 8192u * 2);
    EXPECT_EQ(text.ToString(), expected);
    EXPECT_EQ(text.Text()[text.Length()], '\0');
    text.Clear();
    EXPECT_EQ(text.Length(), 0u);
    EXPECT_STREQ(text.Text(), "");
}

TEST(ShaderText, FloatsPrintInTheCLocale)
{
    CommaLocale comma;
    if (!comma.Get())
        GTEST_SKIP() << "no comma-decimal locale could be made (localedef failed) or found";
    auto format = [] {
        ShaderTextBuffer text;
        AppendShaderLine(text, "float2 Offset=float2(%f,%f);", 1.0 / 4096, -0.5);
        EngineString vertex;
        AppendShaderLine(vertex, "\tOut.Position.w=%f;", 0.000488);
        return std::make_pair(text.ToString(), vertex.ToBytes());
    };
    const auto expected = std::make_pair(std::string("float2 Offset=float2(0.000244,-0.500000);\n"),
                                         std::string("\tOut.Position.w=0.000488;\n"));

    // The thread's own locale.
    const locale_t previous = uselocale(comma.Get());
    const std::string plain = FormatHalf();
    const auto threadResult = format();
    uselocale(previous);
    ASSERT_EQ(plain, "0,500000") << comma.Name() << " does not print a comma: the case would prove nothing";
    EXPECT_EQ(threadResult, expected);

    // The process locale, as a host program that called setlocale would leave it.
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = current ? current : "C";
    bool processSet = false;
    std::string processPlain;
    std::pair<std::string, std::string> processResult;
    {
        // setlocale looks the name up again, in the folder the locale was made in.
        ScopedLocalePath path(comma.Folder());
        processSet = std::setlocale(LC_NUMERIC, comma.Name().c_str()) != nullptr;
        processPlain = FormatHalf();
        processResult = format();
        std::setlocale(LC_NUMERIC, saved.c_str());
    }
    ASSERT_TRUE(processSet) << comma.Name();
    EXPECT_EQ(processPlain, "0,500000");
    EXPECT_EQ(processResult, expected);
}

TEST(ShaderText, OverlongLinesAreCutAt1023Characters)
{
    std::string wide(1500, 'a');
    ShaderTextBuffer text;
    AppendShaderLine(text, "%s", wide.c_str());
    EmitShaderLine(text, "%s", wide.c_str());
    std::string line = std::string(1023, 'a') + "\n";
    EXPECT_EQ(text.ToString(), line + line);
}

} // namespace
