// The comic dialogues headless: the script reader's limits and failures, the timeline (each
// event once, same-time events in file order), the slides and mirroring, the bubble's typing
// colours and fade, and the default comic, on a fake clock and a recording target.
#include "game/Comic.h"
#include "core/EngineTestSupport.h"
#include "core/ScriptReader.h"
#include "game/Game.h"
#include "game/PresentationAssets.h"
#include "ui/GuiTestSupport.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ComicDraw
{
    float x, y, scaleX, scaleY;
    int texture;
};

class ComicTarget : public uitest::RecordingTarget
{
public:
    void DrawTextureScaledAt(float x, float y, float sx, float sy, float ox, float oy, int texture,
                             ArgbColour, int blend, int) override
    {
        EXPECT_FLOAT_EQ(ox, 256.0f);
        EXPECT_FLOAT_EQ(oy, 384.0f);
        EXPECT_EQ(blend, 3);
        draws.push_back({x, y, sx, sy, texture});
    }
    void DrawTextureRect(const IntRect& d, const IntRect& s, int, ArgbColour colour, int, int) override
    {
        bubbles.push_back(d);
        bubbleSources.push_back(s);
        bubbleColours.push_back(colour);
    }
    void Reset()
    {
        draws.clear();
        bubbles.clear();
        bubbleSources.clear();
        bubbleColours.clear();
    }
    std::vector<ComicDraw> draws;
    std::vector<IntRect> bubbles;
    std::vector<IntRect> bubbleSources;
    std::vector<ArgbColour> bubbleColours;
};

// Pictures are numbered by name: "Jenkins" 7, anything else 9, "Missing" none.
class TestComic : public Comic
{
public:
    explicit TestComic(FrameTimer* timer) : Comic(nullptr, timer) {}
    int LoadPicture(std::string_view name) override
    {
        loads.emplace_back(name);
        return name == "Missing" ? 0 : name == "Jenkins" ? 7 : 9;
    }
    std::vector<std::string> loads;
};

int Load(Comic& comic, const std::string& text)
{
    ScriptReader reader;
    reader.OpenBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                     "comic");
    return LoadComicScriptFrom(comic, reader);
}

struct ComicFixture
{
    ManualTimer timer;
    std::unique_ptr<uitest::RecordingFont> font = uitest::MakeSyntheticFont();
    PresentationAssets assets;
    ComicTarget target;
    TestComic comic{&timer};
    ComicFixture()
    {
        assets.smallFont = assets.comicFont = font.get();
        assets.zoomer = 5;
        InstallPresentationAssets(&assets);
        RefreshScreenMetrics(&target); // 640 x 480
    }
    ~ComicFixture() { InstallPresentationAssets(nullptr); }
    // One frame of ms.
    int Frame(double ms)
    {
        timer.TickTo(timer.nowMs + ms);
        return comic.Tick(target);
    }
};

std::string Events(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += std::to_string(i) + ".0 LEFTOFF\n";
    return s;
}

} // namespace

TEST(ComicScript, LimitsAndFailures)
{
    struct Case
    {
        const char* name;
        std::string text;
        int ok;
        int events;
    } cases[] = {
        {"31 events", Events(31), 1, 31},
        {"32 events", Events(32), 0, 0},
        {"a time alone", "0.0 LEFTON Jenkins\n1.0\n", 0, 0},
        {"LEFTON without picture", "0.0 LEFTON\n", 0, 0},
        {"RSPEAK without key", "0.0 RSPEAK\n", 0, 0},
        {"LEFTOFF needs none", "0.0 LEFTOFF\n", 1, 1},
        {"unknown keyword skipped", "0 WAVE x\n1 leftOn Jenkins\n2 Finishedx\n", 1, 1},
        {"separators end it", "0 LEFTON A\n, ,\t,\n1 RIGHTON B\n", 1, 1},
        {"comments and blanks", "// the intro\n\n0.5,LSPEAK,KEY\n", 1, 1},
        {"empty", "", 1, 0},
    };
    for (const Case& c : cases) {
        ManualTimer timer;
        TestComic comic(&timer);
        EXPECT_EQ(Load(comic, c.text), c.ok) << c.name;
        EXPECT_EQ(comic.GetEventCount(), c.events) << c.name;
    }
    // Times in the C locale; what does not parse or is not finite counts 0.
    ManualTimer timer;
    TestComic comic(&timer);
    ASSERT_EQ(Load(comic, "2.5 LEFTOFF\nnan LEFTOFF\n1e999 LEFTOFF\nsoon LEFTOFF\n-1 RIGHTOFF\n"), 1);
    ASSERT_EQ(comic.GetEventCount(), 5);
    const float times[] = {2.5f, 0.0f, 0.0f, 0.0f, -1.0f};
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(comic.GetEventTime(i), times[i]) << i;
    // Missing file: failure.
    EXPECT_EQ(LoadComicScript(comic, "ComicTests/NoSuchMission/comic"), 0);
    EXPECT_EQ(comic.GetEventCount(), 0);
}

TEST(ComicTimeline, EventsFireOnceInFileOrderAndSlide)
{
    ComicFixture f;
    f.comic.Start("ComicTests/NoSuchMission");
    ASSERT_EQ(Load(f.comic, "0.1 RIGHTON Boss\n0.1 LEFTON Jenkins\n0.2 LEFTOFF\n1.0 FINISHED\n"), 1);
    // The first tick restarts the clock: a long load brings no large step.
    f.timer.TickTo(5000.0);
    EXPECT_EQ(f.comic.Tick(f.target), 1);
    EXPECT_FLOAT_EQ(f.comic.GetClock(), 0.0f);
    // 0.1 s: both slide-ons fire in the file's order in one frame.
    EXPECT_EQ(f.Frame(100.0), 1);
    EXPECT_EQ(f.comic.loads, (std::vector<std::string>{"Boss", "Jenkins"}));
    const ComicLayout& l = f.comic.GetLayout();
    EXPECT_FLOAT_EQ(l.leftStandX, 320.0f - 200.0f);
    EXPECT_FLOAT_EQ(l.rightStandX, 320.0f + 200.0f);
    EXPECT_FLOAT_EQ(l.leftOffX, -256.0f);
    EXPECT_FLOAT_EQ(l.rightOffX, 256.0f + 1024.0f);
    // Positions after the first 0.1 s slide: 300 px in from the edges.
    EXPECT_FLOAT_EQ(f.comic.GetSlot(0).x, -256.0f + 300.0f);
    EXPECT_FLOAT_EQ(f.comic.GetSlot(1).x, 1280.0f - 300.0f);
    // The left one moved rightwards: mirrored from this frame; the right one is not.
    ASSERT_EQ(f.target.draws.size(), 2u);
    EXPECT_FLOAT_EQ(f.target.draws[0].scaleX, -0.85f);
    EXPECT_FLOAT_EQ(f.target.draws[1].scaleX, 0.85f);
    EXPECT_FLOAT_EQ(f.target.draws[0].y, float(int(480 * 0.6f)));
    // 0.2 s: the left character turns back (still mirrored) while the slide-on does not rerun,
    // though its time equals the clock at the end of the last frame.
    f.target.Reset();
    f.Frame(100.0);
    EXPECT_EQ(f.comic.loads.size(), 2u);
    EXPECT_FLOAT_EQ(f.comic.GetSlot(0).targetX, -256.0f);
    EXPECT_FLOAT_EQ(f.target.draws[0].scaleX, -0.85f);
    // Until 1.0 s it plays; the finish event ends it.
    int frames = 0;
    while (f.Frame(100.0) == 1 && frames < 50)
        ++frames;
    EXPECT_TRUE(f.comic.IsFinished());
    EXPECT_NEAR(f.comic.GetClock(), 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(f.comic.GetSlot(0).x, -256.0f);
}

TEST(ComicTimeline, MissingPictureNeitherMovesNorDraws)
{
    ComicFixture f;
    f.comic.Start("ComicTests/NoSuchMission");
    ASSERT_EQ(Load(f.comic, "0 LEFTON Missing\n"), 1);
    f.Frame(20.0);
    f.Frame(20.0);
    f.Frame(20.0);
    EXPECT_FLOAT_EQ(f.comic.GetSlot(0).x, -256.0f);
    EXPECT_TRUE(f.target.draws.empty());
}

TEST(ComicBubble, SpeechTypingFadeAndMirror)
{
    ComicFixture f;
    f.comic.Start("ComicTests/NoSuchMission");
    ASSERT_EQ(Load(f.comic, "0 LEFTON Jenkins\n0 RIGHTON Boss\n0.5 LSPEAK KEY_ONE\n2.0 RSPEAK KEY_TWO\n"), 1);
    f.Frame(20.0);
    for (int i = 0; i < 25; ++i)
        f.Frame(20.0); // 0.52 s
    ASSERT_GT(f.comic.GetBubbleLines().GetCount(), 0);
    EXPECT_TRUE(f.comic.LeftSpeaks());
    EXPECT_FLOAT_EQ(f.comic.GetSlot(0).scaleTarget, 1.0f);
    EXPECT_FLOAT_EQ(f.comic.GetSlot(1).scaleTarget, 0.7f);
    // "No String" for a key the campaign texts lack, behind the colour code.
    EXPECT_EQ(f.comic.GetBubbleLines().GetLine(0).ToUtf8().rfind("@C[1]", 0), 0u);
    f.target.Reset();
    f.Frame(20.0);
    ASSERT_EQ(f.target.bubbles.size(), 1u);
    EXPECT_EQ(f.target.bubbles[0].x, 320 - 251);
    EXPECT_EQ(f.target.bubbles[0].y, 480 - 166 - 40);
    EXPECT_EQ(f.target.bubbles[0].width, 502);
    EXPECT_EQ(f.target.bubbleSources[0].y, 800);
    EXPECT_EQ(f.target.bubbleColours[0], 0xFFFFFFFFu);
    // Line 0 types from light to dark over 0.4 s.
    const ArgbColour early = f.comic.GetBubbleLines().LineAt(0)->colour;
    EXPECT_EQ(early >> 24, 0xFFu);
    EXPECT_NE(early & 0xFFFFFF, 0xFCFDFCu);
    EXPECT_NE(early & 0xFFFFFF, 0x010101u);
    for (int i = 0; i < 25; ++i)
        f.Frame(20.0);
    EXPECT_EQ(f.comic.GetBubbleLines().LineAt(0)->colour, 0xFF010101u);
    // The right one's speech replaces the text at once, mirrored, and restarts the typing.
    while (f.comic.GetClock() < 2.0f)
        f.Frame(20.0);
    f.target.Reset();
    f.Frame(20.0);
    EXPECT_FALSE(f.comic.LeftSpeaks());
    ASSERT_EQ(f.target.bubbles.size(), 1u);
    EXPECT_EQ(f.target.bubbles[0].x, 320 - 251 - 1);
    EXPECT_EQ(f.target.bubbles[0].width, -502);
    EXPECT_NE(f.comic.GetBubbleLines().LineAt(0)->colour & 0xFFFFFF, 0x010101u);
    // Six seconds on, the bubble fades out over a tenth of a second.
    for (int i = 0; i < 305; ++i)
        f.Frame(20.0);
    f.target.Reset();
    f.Frame(20.0);
    ASSERT_EQ(f.target.bubbles.size(), 1u);
    EXPECT_EQ(f.target.bubbleColours[0] >> 24, 0u);
}

TEST(ComicDefault, JenkinsWaitsOneSecond)
{
    ComicFixture f;
    // No comic file in that folder: the default one.
    f.comic.Start("ComicTests/NoSuchMission");
    ASSERT_EQ(f.comic.GetEventCount(), 3);
    int frames = 0;
    f.timer.TickTo(100.0);
    while (f.comic.Tick(f.target) == 1 && frames < 200) {
        f.timer.TickTo(f.timer.nowMs + 20.0);
        ++frames;
    }
    EXPECT_EQ(f.comic.loads, (std::vector<std::string>{"Jenkins"}));
    EXPECT_GT(f.comic.GetBubbleLines().GetCount(), 0);
    EXPECT_TRUE(f.comic.IsFinished());
    EXPECT_NEAR(f.comic.GetClock(), 1.0f, 0.021f);
    // A comic without events ends at once.
    TestComic empty(&f.timer);
    EXPECT_EQ(empty.Tick(f.target), 0);
}
