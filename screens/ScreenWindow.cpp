// The screen bases, their GUI callback, opening and closing, and the title table.
#include "screens/ScreenWindow.h"

#include "battle/StringTable.h"
#include "core/Engine.h"
#include "core/FrameTimer.h"
#include "game/Game.h"
#include "game/GlobalAssets.h"
#include "game/SoundManager.h"
#include "render/RenderDevice.h"
#include "render/RenderTarget.h"
#include "screens/ScreenPainters.h"
#include "ui/Font.h"
#include "ui/Text.h"

#include <algorithm>
#include <cmath>

namespace {

// The screen whose window is being made: code 1 binds it to the window.
ScreenWindow* g_screenBeingCreated = nullptr;

constexpr float kHalfPi = 1.57079632679f;

// Null without an engine or a timer. The three clock functions below then return 0, and a zoom
// does not advance.
FrameTimer* ScreenTimer()
{
    Engine* engine = GetEngine();
    return engine ? engine->Timer() : nullptr;
}

// Ties a screen type to its key in the string table. Types that share one screen object may still
// have different titles, as the four shops do.
struct TitleEntry
{
    int type;
    const char* key;
};

// ScreenTitleKey searches this from the top and takes the first match, so a second entry for the
// same type would never be found.
constexpr TitleEntry kTitles[] = {
    {SCREEN_SETTINGS_FROM_MENU, "ZT_SETTINGS"},
    {SCREEN_SETTINGS_FROM_PAUSE, "ZT_SETTINGS"},
    {SCREEN_AIRPORT_SHOP, "ZT_AIRPORT"},
    {SCREEN_BARRACKS_SHOP, "ZT_BARRACKS"},
    {SCREEN_FACTORY_SHOP, "ZT_FACTORY"},
    {SCREEN_DOCKYARD_SHOP, "ZT_SHIPYARD"},
    {SCREEN_MAIN_MENU, "ZT_MAINMENU"},
    {SCREEN_PAUSE, "ZT_PAUSED"},
    {SCREEN_MISSION_WIN, "ZT_MISSIONWIN"},
    {SCREEN_MISSION_LOSE, "ZT_MISSIONLOSE"},
    {SCREEN_CREDITS, "ZT_CREDITS"},
    {SCREEN_OBJECTIVE, "ZT_OBJECTIVE"},
    {SCREEN_TURN_MENU, "ZT_TURNMENU"},
    {SCREEN_SPEECH_PICKER, "ZT_SPEECHPICKER"},
    {SCREEN_CAMPAIGN_PICKER, "ZT_CAMPAIGNPICKER"},
    {SCREEN_GAME_TYPE, "ZT_GAMETYPE"},
    {SCREEN_PASS_AND_PLAY, "ZT_PASSANDPLAY"},
    {SCREEN_SKIRMISH_OPTIONS, "ZT_SKIRMISH"},
    {SCREEN_PICK_MAP_PASS_AND_PLAY, "ZT_PICKMAP"},
    {SCREEN_PICK_MAP_SKIRMISH, "ZT_PICKMAP"},
    {SCREEN_CASH_OPTIONS_PASS_AND_PLAY, "ZT_PPOPTIONS"},
    {SCREEN_CASH_OPTIONS_SKIRMISH, "ZT_PPOPTIONS"},
    {SCREEN_LOAD, "ZT_LOAD"},
    {SCREEN_SAVE, "ZT_SAVE"},
    {SCREEN_ACHIEVEMENTS, "ZT_ACHIEVEMENTS"},
    {SCREEN_CONFIRM, "ZT_CONFIRM"},
    {SCREEN_DIFFICULTY, "ZT_DIFFICULTY"},
};

} // namespace

// ---- Services ----------------------------------------------------------------------------------

Font* TitleFont()
{
    // The font is asked for at each call and not kept here. The drawing code tests the result for
    // null and then leaves the text out.
    return GetGameFont(FONT_TITLE);
}
Font* MainFont()
{
    return GetGameFont(FONT_LARGE);
}
Font* TextFont()
{
    return GetGameFont(FONT_MED);
}
Font* SmallFont()
{
    return GetGameFont(FONT_MAIN);
}
Font* ComicFont()
{
    return GetGameFont(FONT_COMIC);
}

RenderTarget* ScreenRenderer()
{
    Game* game = Game::Instance();
    return game ? game->GetRenderer() : nullptr;
}

float ScreenClockSeconds()
{
    FrameTimer* t = ScreenTimer();
    return t ? t->Seconds(0) : 0.0f;
}

float ScreenDeltaSeconds()
{
    FrameTimer* t = ScreenTimer();
    return t ? t->DeltaSeconds(0) : 0.0f;
}

int ScreenDeltaMilliseconds()
{
    FrameTimer* t = ScreenTimer();
    return t ? t->DeltaMilliseconds(0) : 0;
}

void PlayScreenSound(int sound)
{
    // Without a game or a sound manager the request is dropped silently.
    Game* game = Game::Instance();
    if (game && game->GetSoundManager())
        game->GetSoundManager()->PlayUiSound(sound);
}

// ---- ScreenWindow ------------------------------------------------------------------------------

ScreenWindow::ScreenWindow() = default;

ScreenWindow::~ScreenWindow()
{
    // This tests window_ and not GetWindow(), so that a window that failed to register is
    // destroyed too. With the owner cleared, ScreenWindowProc ignores whatever still arrives for
    // it. The derived part is already gone here, so virtual calls reach only the base versions.
    if (window_) {
        window_->Destroy();
        window_->owner = nullptr;
    }
}

void ScreenWindow::SetActive(bool open, bool modal)
{
    if (GuiWindow* w = GetWindow())
        w->SetOpen(open ? 1 : 0, modal ? 1 : 0);
}

// This and the handlers below answer 0, as the callback does for a code it does not know. A screen
// overrides just the ones it needs.
int ScreenWindow::OnActivate(bool)
{
    return 0;
}
int ScreenWindow::Draw(bool)
{
    return 0;
}
int ScreenWindow::OnMessage6(int)
{
    return 0;
}
int ScreenWindow::OnButton(bool, int)
{
    return 0;
}
int ScreenWindow::OnKey(int)
{
    return 0;
}
int ScreenWindow::DrawControl(int, int, int, int, int)
{
    return 0;
}
int ScreenWindow::OnSliderChanged(int, int)
{
    return 0;
}

bool ScreenWindow::IsActive() const
{
    GuiWindow* w = GetWindow();
    return w && w->IsOpen();
}

// ---- MenuScreen --------------------------------------------------------------------------------

MenuScreen::MenuScreen() = default;

bool MenuScreen::DrawPanel(GuiWindow&)
{
    // An override that returns true has drawn its own panel, and Draw then skips both the resolve
    // and the zoomer picture.
    return false;
}

void MenuScreen::DrawBackdrop() {}

void MenuScreen::DrawZoomerPanel(GuiWindow& window)
{
    RenderTarget* target = ScreenRenderer();
    if (!target)
        return;
    // The whole 960x640 source is stretched over the window's current rectangle, so during the
    // zoom the panel grows simply because Draw resizes the window.
    target->DrawTextureRect(window.GetRect(), IntRect{0, 0, kScreenFrameWidth, kScreenFrameHeight},
                            GetGuiAtlas(ATLAS_ZOOMER), kUiWhite, kBlendAlpha, 0);
}

// Runs twice for a frame, before the controls (false) and after them (true). While opening, both
// passes draw the shrunken panel; once open, only the first one draws.
int MenuScreen::Draw(bool afterControls)
{
    GuiWindow* window = GetWindow();
    if (!window)
        return 1;
    RenderTarget* target = ScreenRenderer();
    const ScreenMetrics& m = GetScreenMetrics();
    if (state == MENU_SCREEN_OPENING) {
        const float t = ScreenClockSeconds() - openStart;
        if (t >= kScreenZoomSeconds) {
            // Open from this pass on: the first open frame already shows the panel and title.
            state = MENU_SCREEN_OPEN;
            // The zoom formula is left before it reaches full size, so the final rectangle is set
            // exactly here, centred on the screen.
            window->SetRect(IntRect{m.halfWidth - kScreenFrameWidth / 2,
                                    m.halfHeight - kScreenFrameHeight / 2, kScreenFrameWidth,
                                    kScreenFrameHeight});
        } else {
            DrawBackdrop();
            const float p = t > 0.0f ? t / kScreenZoomSeconds : 0.0f;
            // The size starts slowly and speeds up. Halfway (t = 0.1, p = 0.5) the scale is 1 -
            // cos(45°) = 0.293, a window of 281x187. The floor of 0.05 keeps the first frames at
            // 48x32 instead of nothing.
            const float s = std::max(0.05f, 1.0f - std::cos(kHalfPi * p));
            const int w = int(float(kScreenFrameWidth) * s);
            const int h = int(float(kScreenFrameHeight) * s);
            // The centre moves the other way round, fast at first: halfway it has covered 0.707 of
            // the path. Opened at x 100 with a half width of 480, it is then near 369.
            const float q = std::sin(kHalfPi * p);
            const float cx = startX * (1.0f - q) + float(m.halfWidth) * q;
            const float cy = startY * (1.0f - q) + float(m.halfHeight) * q;
            window->SetRect(IntRect{int(cx) - w / 2, int(cy) - h / 2, w, h});
            DrawZoomerPanel(*window);
            // Leaving here keeps timeOpen at 0 during the zoom, so the buttons begin to grow only
            // when the panel is in place.
            return 1;
        }
    }
    timeOpen += ScreenDeltaSeconds();
    // The controls are already on screen in this pass; drawing the backdrop and panel again would
    // cover them.
    if (afterControls)
        return 1;
    DrawBackdrop();
    if (!DrawPanel(*window) && target) {
        target->ResolveCopy();
        DrawZoomerPanel(*window);
    }
    // Drawn after the panel so that it stands on top of it. The baseline is 44 px below the
    // frame's upper edge (320 - 276).
    if (Font* font = TitleFont(); font && target) {
        const EngineString title = ScreenTitleId(*this);
        DrawTextAligned(target, *font, m.halfWidth, title, kTextCentre, m.halfHeight - 276);
    }
    return 1;
}

int MenuScreen::ButtonGrow() const
{
    // Falls from 16 to 0: a timeOpen of 0.05 gives (1 - 0.25) * 16 = 12.
    return timeOpen < kScreenZoomSeconds ? int((1.0f - timeOpen / kScreenZoomSeconds) * 16.0f) : 0;
}

int MenuScreen::DrawControl(int controlId, int x, int y, int width, int height)
{
    if (state != MENU_SCREEN_OPEN)
        return 1;
    GuiWindow* window = GetWindow();
    GuiControl* control = window ? window->FindControl(controlId) : nullptr;
    // An id the window does not know is skipped, yet the answer is 1 as for a drawn control.
    if (control)
        DrawMenuButton(*control, IntRect{x, y, width, height}, ButtonGrow(), false);
    return 1;
}

int MenuScreen::OnButton(bool, int)
{
    return state != MENU_SCREEN_OPEN ? 1 : 0;
}

// ---- The callback ------------------------------------------------------------------------------

int ScreenWindowProc(GuiWindow* window, int code, int argument, intptr_t data)
{
    if (!window)
        return 0;
    // Must be handled before the owner test: at this moment the owner slot is still to be filled,
    // and this is where the window gets its screen.
    if (code == GuiCodeCreated) {
        window->owner = g_screenBeingCreated;
        return 0;
    }
    auto* screen = static_cast<ScreenWindow*>(window->owner);
    if (!screen)
        return 0;
    switch (code) {
    case GuiCodeOpened:
        return screen->OnActivate(argument != 0);
    case GuiCodeDrawFrame:
        return screen->Draw(false);
    case GuiCodeDrawControl: {
        // For this code data carries the control's rectangle; without one, nothing is drawn.
        const IntRect* r = GuiRectOf(data);
        if (!r)
            return 0;
        return screen->DrawControl(argument, r->x, r->y, r->width, r->height);
    }
    case GuiCodeTooltip:
        return 1;
    case GuiCodeFocus:
        return screen->OnMessage6(argument);
    case GuiCodeDrawn:
        return screen->Draw(true);
    case GuiCodeAction:
        return screen->OnKey(argument);
    case GuiCodePressed:
        return screen->OnButton(true, argument);
    case GuiCodeReleased:
        return screen->OnButton(false, argument);
    case GuiCodeValue:
        return screen->OnSliderChanged(argument, int(data));
    default:
        return 0;
    }
}

void CreateScreenWindow(ScreenWindow& screen, const IntRect& rect)
{
    // The callback receives only the window, so the screen is handed over through this one slot
    // while Init runs. It is cleared afterwards so that no later window is bound to this screen.
    g_screenBeingCreated = &screen;
    screen.window_ = std::make_unique<GuiWindow>();
    // On failure the GuiWindow object stays owned by the screen, but registered_ remains false and
    // GetWindow() returns null.
    screen.registered_ =
        screen.window_->Init("", rect.x, rect.y, rect.width, rect.height, ScreenWindowProc, 0, 0) != 0;
    g_screenBeingCreated = nullptr;
}

void OpenScreen(MenuScreen& screen, int type, int x, int y)
{
    // All zoom values are set before SetActive, because opening the window can call back into the
    // screen, which reads them. Opening a screen again restarts its zoom from the new point.
    screen.type = type;
    screen.startX = float(x);
    screen.startY = float(y);
    screen.state = MENU_SCREEN_OPENING;
    screen.openStart = ScreenClockSeconds();
    screen.timeOpen = 0.0f;
    PlayScreenSound(kUiSoundZoomOpen);
    screen.SetActive(true, false);
}

void CloseScreen(ScreenWindow& screen)
{
    screen.SetActive(false, false);
}

const char* ScreenTitleKey(int type)
{
    for (const TitleEntry& e : kTitles)
        if (e.type == type)
            return e.key;
    // Never null, so ScreenTitleId can read the first character without a further test.
    return "";
}

EngineString ScreenTitleId(const MenuScreen& screen)
{
    const char* key = ScreenTitleKey(screen.type);
    if (!*key)
        return EngineString();
    return EngineString(LookupString(key));
}
