// Shader text assembly: the line formatters and the growing pixel text.
#include "render/ShaderText.h"

#include "core/EngineString.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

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
    // Where a comma locale is installed, the process uses it while the text is made.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = previous ? previous : "C";
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name))
            break;
    ShaderTextBuffer text;
    AppendShaderLine(text, "float2 Offset=float2(%f,%f);", 1.0 / 4096, -0.5);
    EngineString vertex;
    AppendShaderLine(vertex, "\tOut.Position.w=%f;", 0.000488);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(text.ToString(), "float2 Offset=float2(0.000244,-0.500000);\n");
    EXPECT_EQ(vertex.ToBytes(), "\tOut.Position.w=0.000488;\n");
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
