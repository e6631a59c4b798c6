// The frames' call order on a recording target, the quality flag and the fade's amounts.
#include "game/GameTestSupport.h"

#include "render/RenderTarget.h"
#include "ui/GuiTestSupport.h"
#include "ui/QuadBatch2D.h"

#include <gtest/gtest.h>

using namespace gametest;

namespace {

// Writes its calls to the same log as the logging widgets below, so one list shows how target
// calls and widget drawing interleave. The tests compare that list whole, which makes an extra,
// missing or swapped call fail.
class FrameTarget : public uitest::RecordingTarget
{
public:
    void BeginClear(ArgbColour c) override { Note("clear " + Hex(c)); }
    void End() override { Note("end"); }
    void EndFrame() override { Note("gui"); }
    void DrawOverlays() override { Note("overlays"); }
    void DrawTexture(float, float, int, ArgbColour, int, int) override { Note("picture"); }
    // The amount stays out of the log: order tests compare only the colour, while the ramp test
    // reads the numbers from amounts.
    int ApplyPostEffect(float amount, ArgbColour colour) override
    {
        amounts.push_back(amount);
        Note("fade " + Hex(colour));
        return 1;
    }
    void ApplyBlur() override { Note("blur"); }
    static std::string Hex(ArgbColour c)
    {
        char t[16];
        // Zero-padded to eight digits, so 0xFF003F7F reads ff003f7f; with the terminator that fits
        // the 16 bytes.
        std::snprintf(t, sizeof t, "%08x", unsigned(c));
        return t;
    }
    std::vector<float> amounts;
};

class LoggingAnnouncer : public TurnAnnouncer
{
public:
    void Draw(RenderTarget&, float) override { Note("announcer"); }
};
class LoggingBanner : public MessageBanner
{
public:
    void Draw(RenderTarget&, float) override { Note("banner"); }
};
class LoggingPanel : public UnitInfoPanel
{
public:
    void Draw(RenderTarget&) override { Note("panel"); }
};

// Installs the recording target and the logging widgets before Boot, so the boot already runs with
// them.
struct FrameFixture : GameFixture
{
    FrameTarget target;
    FrameFixture()
    {
        game->SetRenderer(&target);
        game->SetTurnAnnouncer(std::make_unique<LoggingAnnouncer>());
        game->SetMessageBanner(std::make_unique<LoggingBanner>());
        game->SetUnitInfoPanel(std::make_unique<LoggingPanel>());
        Boot();
    }
    void SetQuality(bool on)
    {
        // Clears the quality bit and then puts it back only if wanted, leaving the other profile
        // flags as they were.
        uint32_t flags = game->GetProfile()->GetFlags() & ~PROFILE_FLAG_QUALITY_EFFECTS;
        game->GetProfile()->SetFlags(flags | (on ? PROFILE_FLAG_QUALITY_EFFECTS : 0));
    }
};

} // namespace

TEST(Frame, FrontEndFrameShowsTheMenuPictureOnlyWhileLoading)
{
    FrameFixture f;
    f.game->SetMenuPicture(5);
    EXPECT_EQ(f.game->RenderFrame(1, 0), 1);
    EXPECT_EQ(Log(), (std::vector<std::string>{"clear ff000000", "gui", "overlays", "end"}));
    Log().clear();
    // Only the second argument differs from the frame before, so the loading flag alone brings the
    // picture, between the clear and the gui.
    f.game->RenderFrame(1, 1);
    EXPECT_EQ(Log(), (std::vector<std::string>{"clear ff000000", "picture", "gui", "overlays", "end"}));
}

TEST(Frame, BattleFrameOrderWithAndWithoutQuality)
{
    for (bool quality : {true, false}) {
        // A new fixture per round keeps the map and fade of the first round out of the second.
        FrameFixture f;
        f.SetQuality(quality);
        f.game->SetGameMode(GAME_MODE_SKIRMISH);
        AdoptMap(*f.game, SkirmishMap({}));
        // The fade runs in both rounds, so its absence from the second log comes from the quality
        // flag and not from an idle fade.
        f.game->StartFade(2.0f, kLostFadeColour);
        // Drops whatever the setup logged, leaving just the one frame to compare.
        Log().clear();
        f.game->RenderFrame(0, 0);
        std::vector<std::string> expected = {"clear ff003f7f", "panel", "announcer", "banner"};
        if (quality)
            expected.push_back("fade ffc04040");
        expected.push_back("gui");
        if (quality)
            expected.push_back("blur");
        expected.insert(expected.end(), {"overlays", "end"});
        EXPECT_EQ(Log(), expected) << quality;
        f.game->EndBattle();
    }
}

TEST(Frame, FadeAmountsRampInHoldAndFadeOut)
{
    FrameFixture f;
    f.SetQuality(true);
    f.game->SetGameState(STATE_TURN);
    // 0.1 s frames over a 0.4 s fade in: 0, 0.25, 0.5, 0.75, 1, then held at 1.
    f.game->StartFade(0.4f, kWonFadeColour);
    // A pass of 100 ms adds 0.1 / 0.4 = 0.25. The first frame still shows 0, so full strength
    // comes on the fifth, and the sixth shows the hold.
    for (int i = 0; i < 6; ++i)
        f.Pass(100);
    ASSERT_EQ(f.target.amounts.size(), 6u);
    const float in[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(f.target.amounts[size_t(i)], in[i], 1e-5f) << i;
    // Fading out the same colour over 0.2 s ramps down and then clears the colour.
    f.target.amounts.clear();
    f.game->StartFade(0.2f, kNoFadeColour);
    // The old colour has to stay while the fade runs out, since the ramp down is still drawn in
    // it.
    EXPECT_EQ(f.game->GetFadeColour(), kWonFadeColour);
    for (int i = 0; i < 4; ++i)
        f.Pass(100);
    // Four passes give only two amounts: 0.2 s lasts two steps of 0.1 s, and after that no fade is
    // applied.
    ASSERT_EQ(f.target.amounts.size(), 2u);
    EXPECT_NEAR(f.target.amounts[0], 1.0f, 1e-5f);
    EXPECT_NEAR(f.target.amounts[1], 0.5f, 1e-5f);
    EXPECT_EQ(f.game->GetFadeColour(), kNoFadeColour);
}

TEST(Frame, StartFadeWithTheFadingColourStopsIt)
{
    FrameFixture f;
    f.game->StartFade(2.0f, kWonFadeColour);
    // Asking again for the colour already fading zeroes the time left and ignores the new 3 s, so
    // the duration stays at 2.
    f.game->StartFade(3.0f, kWonFadeColour);
    EXPECT_EQ(f.game->GetFadeTimeLeft(), 0.0f);
    EXPECT_EQ(f.game->GetFadeDuration(), 2.0f);
}

TEST(Frame, IconGlyphsMeasureAndDraw)
{
    // Keeps only the latest draw, as a new one overwrites the fields; the checks therefore refer
    // to the draw call just before them.
    struct GlyphTarget : uitest::RecordingTarget
    {
        void DrawTextureRect(const IntRect& d, const IntRect& s, int, ArgbColour c, int blend, int) override
        {
            dest = d;
            src = s;
            colour = c;
            blendMode = blend;
        }
        IntRect dest, src;
        ArgbColour colour = 0;
        int blendMode = -1;
    } target;
    BatchedFont font;
    // Glyph 12 returns 16 or 32 depending on the sixth argument, while glyph 11 below returns 32
    // either way.
    EXPECT_EQ(DrawSmallIconGlyph(font, 10, 20, 0xFF00FF00u, 12, 1, &target), 16);
    EXPECT_EQ(DrawSmallIconGlyph(font, 10, 20, 0xFF00FF00u, 12, 0, &target), 32);
    EXPECT_EQ(target.colour, 0xFF00FF00u);
    // Small glyphs lie 32 pixels apart in the sheet, so glyph 12 starts at x = 384. On screen it
    // sits 5 above the y passed in, 20 - 5 = 15.
    EXPECT_EQ(target.src.x, 12 * 32);
    EXPECT_EQ(target.src.y, 120);
    EXPECT_EQ(target.dest.y, 15);
    EXPECT_EQ(target.dest.width, 32);
    EXPECT_EQ(DrawSmallIconGlyph(font, 10, 20, 0xFF00FF00u, 11, 1, &target), 32);
    EXPECT_EQ(DrawSmallIconGlyph(font, 10, 20, 0xFF00FF00u, 11, 0, &target), 32);
    // Glyph 11 ignores the green passed in and is drawn in opaque white, unlike glyph 12, which
    // took the caller's colour.
    EXPECT_EQ(target.colour, 0xFFFFFFFFu);
    EXPECT_EQ(target.blendMode, 3);
    EXPECT_EQ(DrawLargeIconGlyph(font, 0, 0, 0, 2, 0, &target), 52);
    EXPECT_EQ(target.src.x, 112);
    EXPECT_EQ(target.src.y, 790);
}
