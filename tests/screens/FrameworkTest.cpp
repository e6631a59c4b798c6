// The screen framework: the callback's routes, the layout rectangles, the zoom and grow-in, the
// painters' rectangles and the factory.
#include "ScreensTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace screentest;

namespace {

// Notes every virtual call and answers with a chosen value.
class ProbeScreen : public ScreenWindow
{
public:
    // The window must exist before the callback can be driven; it leads back to this object
    // through its owner pointer.
    ProbeScreen() { CreateScreenWindow(*this, IntRect{0, 0, 100, 100}); }
    // Each operation answers with its own number from 21 to 27, so a result shows which one was
    // reached and that its answer was passed on.
    int OnActivate(bool open) override { return Note("activate", open, 0, 21); }
    int Draw(bool after) override { return Note(after ? "draw after" : "draw before", 0, 0, 22); }
    int OnMessage6(int id) override { return Note("message6", id, 0, 23); }
    int OnButton(bool pressed, int id) override { return Note(pressed ? "press" : "release", id, 0, 24); }
    int OnKey(int key) override { return Note("key", key, 0, 25); }
    int DrawControl(int id, int x, int, int, int) override { return Note("control", id, x, 26); }
    int OnSliderChanged(int id, int value) override { return Note("slider", id, value, 27); }

    // Keeps the last call alone: the text is replaced, not appended.
    int Note(const char* what, int a, int b, int answer)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%s %d %d", what, a, b);
        log = text;
        return answer;
    }
    std::string log;
};

} // namespace

TEST(ScreenFramework, TheCallbackRoutesEachCodeToItsOperation)
{
    // No harness here, so the GUI is started and shut down by hand.
    InitGui();
    ProbeScreen probe;
    GuiWindow* w = probe.GetWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->owner, &probe);
    EXPECT_EQ(w->keyNavigation, 0);
    EXPECT_EQ(w->spatialNavigation, 0);
    // The x of 7 is there to be recognised: "control 5 7" can only come out if the callback read
    // the rectangle through the data argument.
    const IntRect rect{7, 0, 10, 10};
    const intptr_t r = reinterpret_cast<intptr_t>(&rect);
    struct Case
    {
        int code, argument;
        intptr_t data;
        const char* log;
        int result;
    };
    // Codes 3 and 7 share one draw operation and differ in its flag, as 9 and 11 do for press and
    // release. Code 5 answers 1 without any call; 10, 12, 14 and the unknown 99 answer 0.
    const Case cases[] = {
        {2, 1, r, "activate 1 0", 21},
        {2, 0, r, "activate 0 0", 21},
        {3, 0, r, "draw before 0 0", 22},
        {4, 5, r, "control 5 7", 26},
        {5, 5, 0, "", 1},
        {6, 9, 0, "message6 9 0", 23},
        {7, 0, r, "draw after 0 0", 22},
        {8, 4, 0, "key 4 0", 25},
        {9, 3, 0, "press 3 0", 24},
        {10, 3, 0, "", 0},
        {11, 3, 0, "release 3 0", 24},
        {12, 3, 0, "", 0},
        {13, 2, 6, "slider 2 6", 27},
        {14, 0, 0, "", 0},
        {99, 0, 0, "", 0},
    };
    for (const Case& c : cases) {
        // Cleared so that an empty expected text really means that no operation ran.
        probe.log.clear();
        EXPECT_EQ(ScreenWindowProc(w, c.code, c.argument, c.data), c.result) << c.code;
        EXPECT_EQ(probe.log, c.log) << c.code;
    }
    ShutdownGui();
}

TEST(ScreenFramework, AFullRegistryLeavesTheScreenClosedAndInert)
{
    InitGui();
    std::vector<std::unique_ptr<GuiWindow>> others;
    // Takes up every slot, so the next window cannot register. Holding the windows by pointer
    // keeps their addresses fixed while the vector grows.
    for (int i = 0; i < kGuiWindowSlots; ++i) {
        others.push_back(std::make_unique<GuiWindow>());
        others.back()->Init("", 0, 0, 1, 1, nullptr, 0, 0);
    }
    {
        MoveChoicePopup popup;
        // The screen objects exist but have no window, so each call below has to cope with a null
        // one.
        EXPECT_EQ(popup.GetWindow(), nullptr);
        popup.Show(10, 10);
        popup.AddChoice(MC_ATTACK);
        EXPECT_FALSE(popup.IsActive());
        EXPECT_EQ(popup.GetChoice(), 0);
        PauseScreen pause;
        OpenScreen(pause, SCREEN_PAUSE, 0, 0);
        EXPECT_FALSE(pause.IsActive());
        // Draw still answers 1 with nothing to draw on.
        EXPECT_EQ(pause.Draw(false), 1);
    }
    // The windows go before the GUI is shut down.
    others.clear();
    ShutdownGui();
}

TEST(ScreenFramework, LayoutRectangles)
{
    struct Case
    {
        IntRect got;
        const char* want;
    };
    // ShrinkRect takes half the amount off the near sides, rounded down, and the full amount off
    // the size: 5 moves the corner by 2 and cuts 5. Menu buttons stand in two columns 450 apart
    // with rows of 130, so number 5 is at 490, 100 + 2 * 130. Button icons run 14 to a row of 70
    // pixels, and those from 28 on lie above the first row: 34 is at 6 * 70 = 420. Unit icon 0
    // falls back to icon 1.
    const Case cases[] = {
        {ShrinkRect({10, 20, 100, 50}, 4), "12,22,96,46"},
        {ShrinkRect({10, 20, 100, 50}, 5), "12,22,95,45"},
        {GetMenuButtonRect(0), "40,100,430,110"},
        {GetMenuButtonRect(5), "490,360,430,110"},
        {GetMenuButtonRect(6), "40,490,430,110"},
        {GetMenuButtonRect(7), "490,490,430,110"},
        {GetOptionButtonRect(2), "150,230,320,110"},
        {GetOptionButtonRect(3), "490,230,320,110"},
        {GetPlayBarButtonRect(2), "620,490,300,110"},
        {GetHalfPanelRect(2, true), "40,100,426,233"},
        {GetHalfPanelRect(3, false), "490,100,426,372"},
        {GetHalfPanelRect(4, true), "40,100,426,500"},
        {GetButtonIconRect(0), "0,354,70,70"},
        {GetButtonIconRect(13), "910,354,70,70"},
        {GetButtonIconRect(14), "0,424,70,70"},
        {GetButtonIconRect(27), "910,424,70,70"},
        {GetButtonIconRect(28), "0,284,70,70"},
        {GetButtonIconRect(34), "420,284,70,70"},
        {GetUnitIconRect(1), "0,152,64,64"},
        {GetUnitIconRect(0), "0,152,64,64"},
        {GetUnitIconRect(9), "72,216,64,64"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RectText(c.got), c.want);
}

TEST(ScreenFramework, ScreenTitlesByType)
{
    Harness h;
    EXPECT_STREQ(ScreenTitleKey(0), "ZT_SETTINGS");
    EXPECT_STREQ(ScreenTitleKey(9), "ZT_PAUSED");
    EXPECT_STREQ(ScreenTitleKey(27), "ZT_PICKMAP");
    EXPECT_STREQ(ScreenTitleKey(35), "ZT_DIFFICULTY");
    // Types without a title, among them the out-of-range -1, give an empty key and not null.
    for (int type : {2, 3, 12, 13, 17, 20, 34, 36, -1})
        EXPECT_STREQ(ScreenTitleKey(type), "") << type;
    h.S().pause->type = 12;
    EXPECT_TRUE(ScreenTitleId(*h.S().pause).IsEmpty());
}

TEST(ScreenFramework, TheFactoryMakesEveryScreenClosedInOrder)
{
    Harness h;
    for (int i = 0; i < kScreenCount; ++i) {
        ASSERT_NE(ScreenAt(i), nullptr) << i;
        ASSERT_NE(ScreenAt(i)->GetWindow(), nullptr) << i;
        EXPECT_FALSE(ScreenAt(i)->IsActive()) << i;
        // Registry order is creation order.
        EXPECT_EQ(GuiWindowAt(i), ScreenAt(i)->GetWindow()) << i;
    }
    // Spot checks that an index and its named pointer mean the same screen.
    EXPECT_EQ(ScreenAt(1), h.S().statusBar);
    EXPECT_EQ(ScreenAt(7), h.S().moveChoice);
    EXPECT_EQ(ScreenAt(25), h.S().achievements);
    // A second CreateScreens is a no-op; DestroyScreens empties the registry.
    CreateScreens();
    // A second set would have taken the slot right after the first one.
    EXPECT_EQ(GuiWindowAt(kScreenCount), nullptr);
    DestroyScreens();
    // The named pointers are reset too, so code that runs later can test them for null.
    EXPECT_EQ(h.S().pause, nullptr);
    EXPECT_EQ(GuiWindowAt(0), nullptr);
}

TEST(ScreenFramework, TheZoomOpensOutOfThePointer)
{
    Harness h;
    MenuScreen& pause = *h.S().pause;
    OpenScreen(pause, SCREEN_PAUSE, 100, 600);
    EXPECT_EQ(pause.state, MENU_SCREEN_OPENING);
    EXPECT_TRUE(pause.IsActive());
    h.Frame(100.0);
    const GuiWindow& w = *pause.GetWindow();
    // 100 ms is half of the zoom, an eighth of a turn. The centre follows the sine (0.707) and the
    // size 1 - cosine (0.293), so the window travels fast at first and grows late: 281 by 187,
    // centred near (391, 447).
    const float q = std::sin(3.14159265f / 4.0f);
    const float s = 1.0f - std::cos(3.14159265f / 4.0f);
    EXPECT_EQ(w.width, int(960.0f * s));
    EXPECT_EQ(w.height, int(640.0f * s));
    // One pixel of slack, because the corner and the half width are whole numbers.
    EXPECT_NEAR(w.x + w.width / 2, 100.0f * (1 - q) + 512.0f * q, 1.0f);
    EXPECT_NEAR(w.y + w.height / 2, 600.0f * (1 - q) + 384.0f * q, 1.0f);
    // While opening only the zoomer picture is drawn over the window, in both passes.
    const auto panels = h.target.From({0, 0, 960, 640});
    ASSERT_EQ(panels.size(), 2u);
    EXPECT_EQ(RectText(panels[0].dest), RectText(w.GetRect()));
    EXPECT_EQ(h.target.pictures.size(), 2u);
    // A press during the zoom is answered as handled, yet does nothing.
    EXPECT_EQ(pause.OnButton(true, PauseScreen::kResume), 1);

    // The second 100 ms completes the quarter turn, and the window lands exactly on its resting
    // rectangle.
    h.Frame(100.0);
    EXPECT_EQ(pause.state, MENU_SCREEN_OPEN);
    EXPECT_EQ(RectText(w.GetRect()), "32,64,960,640");
    // The first open frame already draws the panel (after a resolve) and the buttons.
    EXPECT_EQ(h.target.resolves, 1);
    EXPECT_GT(h.target.pictures.size(), 1u);
}

TEST(ScreenFramework, ButtonsGrowInOverSixFramesAt60Hz)
{
    Harness h;
    MenuScreen& pause = *h.S().pause;
    OpenScreen(pause, SCREEN_PAUSE, 0, 0);
    // Twelve frames at 60 Hz are 200 ms, the length of the zoom.
    h.Frames(12);
    ASSERT_EQ(pause.state, MENU_SCREEN_OPEN);
    // The frame that opened it gained one delta; count the frames until the buttons rest.
    int frames = 0;
    // The limit of 100 ends the loop if the grow never reaches zero.
    while (pause.ButtonGrow() > 0 && frames < 100) {
        h.Frame();
        ++frames;
    }
    // One frame either way, since the opening frame has already used up part of the growth.
    EXPECT_GE(frames, 5);
    EXPECT_LE(frames, 7);
}

TEST(ScreenFramework, MenuButtonPainterMirrorsOnTheRight)
{
    Harness h;
    GuiWindow window;
    window.Init("", 0, 0, 960, 640, nullptr, 0, 0);
    GuiButton* left = window.AddButton(1, GetMenuButtonRect(0), "Go", 7, nullptr, "");
    const IntRect l{72, 164, 430, 110}; // frame at (32, 64) in the 1024x768 screen
    // Drops the pictures recorded so far, so the lookups below find this paint alone.
    h.target.Forget();
    DrawMenuButton(*left, l, 0, false);
    const int bits = GetGuiAtlas(ATLAS_BUTTON_BITS);
    auto strip = h.target.From({168, 0, 384, 112});
    ASSERT_EQ(strip.size(), 1u);
    // The strip starts 46 pixels in from the button's left edge, leaving room for the holder.
    EXPECT_EQ(RectText(strip[0].dest), "118,165,384,112");
    EXPECT_EQ(strip[0].texture, bits);
    EXPECT_EQ(strip[0].blend, 3);
    auto holder = h.target.From({0, 0, 114, 110});
    ASSERT_EQ(holder.size(), 1u);
    EXPECT_EQ(RectText(holder[0].dest), "72,164,114,110");
    auto icon = h.target.From(GetButtonIconRect(7));
    ASSERT_EQ(icon.size(), 1u);
    // The 70-pixel icon is centred in the 114 by 110 holder: 72 + 22 and 164 + 20.
    EXPECT_EQ(RectText(icon[0].dest), "94,184,70,70");

    // Right of the centre: the strip runs from the left edge with a negative width, the holder
    // sits at the right end; highlighted, the strip shrinks and gets its additive pass.
    const IntRect r{522, 164, 430, 110};
    left->hovered = 1;
    h.target.Forget();
    DrawMenuButton(*left, r, 0, false);
    strip = h.target.From({168, 0, 384, 112});
    ASSERT_EQ(strip.size(), 2u);
    // The hover shrink of 4 takes 2 off each side: 522 + 2, 165 + 2, and 384 by 112 becomes 380 by
    // 108.
    EXPECT_EQ(RectText(strip[0].dest), "524,167,-380,108");
    EXPECT_EQ(strip[1].blend, 1);
    holder = h.target.From({0, 0, 114, 110});
    ASSERT_EQ(holder.size(), 2u);
    // Flush with the right end: 522 + 430 - 114 = 838.
    EXPECT_EQ(RectText(holder[0].dest), "838,164,114,110");

    // Growing: every part is larger by the grow, the disabled strip grey.
    left->hovered = 0;
    left->SetDisabled(1);
    h.target.Forget();
    // A grow of 7 adds 7 / 2 = 3 pixels on each side, so the strip gains 6, from 384 to 390, and
    // the icon goes from 70 to 76.
    DrawMenuButton(*left, l, 7, false);
    strip = h.target.From({168, 0, 384, 112});
    ASSERT_EQ(strip.size(), 1u);
    EXPECT_EQ(RectText(strip[0].dest), "115,162,390,118");
    EXPECT_EQ(strip[0].colour, kUiGrey);
    icon = h.target.From(GetButtonIconRect(7));
    ASSERT_EQ(icon.size(), 1u);
    EXPECT_EQ(icon[0].dest.width, 76);
}

TEST(ScreenFramework, TheOtherPainters)
{
    Harness h;
    GuiWindow window;
    window.Init("", 100, 50, 400, 300, nullptr, 0, 0);
    GuiButton* b = window.AddButton(1, {0, 0, 112, 112}, "Move", 15, nullptr, "");

    h.target.Forget();
    DrawBarButton(*b, {100, 50, 112, 112}, 0x40102030u);
    auto round = h.target.From({256, 0, 112, 112});
    ASSERT_EQ(round.size(), 1u);
    EXPECT_EQ(RectText(round[0].dest), "100,50,112,112");
    EXPECT_EQ(round[0].colour, 0x40102030u);
    EXPECT_EQ(round[0].texture, GetGuiAtlas(ATLAS_INGAME_UI));
    auto icon = h.target.From(GetButtonIconRect(15));
    ASSERT_EQ(icon.size(), 1u);
    // Centred in the round button: (112 - 70) / 2 = 21 on both axes.
    EXPECT_EQ(RectText(icon[0].dest), "121,71,70,70");
    // The icon takes the alpha of the given colour but stays white, so a faint button fades its
    // icon without tinting it.
    EXPECT_EQ(icon[0].colour, 0x40FFFFFFu);

    h.target.Forget();
    b->hovered = 1;
    DrawChoiceButton(*b, {124, 106, 200, 112}, 4, kUiWhite);
    auto choice = h.target.From({0, 550, 200, 112});
    ASSERT_EQ(choice.size(), 2u);
    // Here the grow counts in full on each side: 4 makes 200 by 112 into 208 by 120.
    EXPECT_EQ(RectText(choice[0].dest), "120,102,208,120");
    EXPECT_EQ(choice[1].blend, 1);

    h.target.Forget();
    b->hovered = 0;
    DrawCornerButton(*b, GetCornerButtonRect());
    auto corner = h.target.From({0, 0, 114, 110});
    ASSERT_EQ(corner.size(), 1u);
    EXPECT_EQ(RectText(corner[0].dest), "838,554,114,110");

    h.target.Forget();
    DrawPlayBarButton(*b, {620 + 32, 490 + 64, 300, 110});
    auto play = h.target.From({682, 0, 300, 112});
    ASSERT_EQ(play.size(), 1u);
    // The negative width mirrors the strip.
    EXPECT_LT(play[0].dest.width, 0);

    // No picture: nothing drawn.
    h.target.Forget();
    // Picture 0 means there is none.
    DrawPanelPicture(0, {32, 64, 960, 640});
    EXPECT_TRUE(h.target.scaled.empty());
}

TEST(ScreenFramework, TheOptionMarkerSitsOnTheSliderKnob)
{
    Harness h;
    GuiWindow window;
    window.Init("", 32, 64, 960, 640, nullptr, 0, 0);
    GuiSlider* s = window.AddSlider(1, GetOptionButtonRect(2), "Volume", 3, nullptr, "");
    s->SetHorizontal(1);
    s->SetKnobSize(40);
    // Eleven steps are the values 0 to 10; the loop below tries both ends.
    s->SetStepCount(11);
    const IntRect screen{32 + 150, 64 + 230, 320, 110};
    std::vector<int> xs;
    for (int v : {0, 10}) {
        s->SetValue(v);
        // The knob's rectangle comes from the layout, so it has to be redone after the value
        // changes.
        s->Layout();
        h.target.Forget();
        DrawOptionButton(*s, screen, 0);
        const auto marker = h.target.From(GetButtonIconRect(19));
        ASSERT_EQ(marker.size(), 1u);
        const IntRect knob = s->GetKnobRect();
        // The marker is 70 wide, so 35 reaches its centre; the knob is relative to the window and
        // needs the window's 32 added.
        EXPECT_EQ(marker[0].dest.x + 35, 32 + knob.x + knob.width / 2);
        xs.push_back(marker[0].dest.x);
    }
    EXPECT_GT(xs[1], xs[0]);
    // Found once, because the pictures were dropped before the last paint.
    const auto strip = h.target.From({122, 502, 430, 50});
    ASSERT_EQ(strip.size(), 1u);
    EXPECT_EQ(strip[0].dest.x, screen.x - 108);
}
