// The two base classes of every game window and the one GUI callback they share.
//
// A ScreenWindow owns one GuiWindow; the GUI talks to it only through ScreenWindowProc, which
// finds the screen in the window's owner slot and forwards each GUI code to one virtual
// operation. A MenuScreen is a full-screen menu laid out in the 960x640 frame centred on the
// screen: it zooms out of the point it was opened at over 0.2 s, then draws its panel and title.
//
// There is no screen stack: every screen is a singleton, created closed at boot, and a screen
// that hands over closes itself and opens the next one. Screen windows are made without the
// GUI's keyboard navigation, so they take the pointer only.
#pragma once

#include "battle/BattleHosts.h"
#include "core/EngineString.h"
#include "core/Utility.h"
#include "ui/Gui.h"

#include <memory>

class Font;
class RenderTarget;

// The layout frame every screen is laid out in.
inline constexpr int kScreenFrameWidth = 960;
inline constexpr int kScreenFrameHeight = 640;
// The zoom-open animation's length in seconds.
inline constexpr float kScreenZoomSeconds = 0.2f;

// Text alignments the screens use: left, right, centred on x (y the baseline), and the
// vertical middle bit.
inline constexpr uint8_t kTextLeft = 0;
inline constexpr uint8_t kTextRight = 2;
inline constexpr uint8_t kTextCentre = 6;
inline constexpr uint8_t kTextMiddle = 0x20;

inline constexpr ArgbColour kUiWhite = 0xFFFFFFFFu;
inline constexpr ArgbColour kUiGrey = 0xFF808080u;

// UI sounds of the screens.
inline constexpr int kUiSoundClick = 0;
inline constexpr int kUiSoundZoomOpen = 2;
inline constexpr int kUiSoundFail = 6;

enum MenuScreenState : int
{
    MENU_SCREEN_OPENING = 1,
    MENU_SCREEN_OPEN = 2,
};

// The fonts by role.
Font* TitleFont(); // "Common/TitleFont"
Font* MainFont();  // "Common/LargeFont"
Font* TextFont();  // "Common/MedFont"
Font* SmallFont(); // "Common/MainFont"
Font* ComicFont(); // "Common/Comic"

// The game's renderer (null without a game).
RenderTarget* ScreenRenderer();
// The frame clock: now and this frame's delta (game clock; 0 without a timer).
float ScreenClockSeconds();
float ScreenDeltaSeconds();
int ScreenDeltaMilliseconds();
// A UI sound through the game's sound manager.
void PlayScreenSound(int sound);

class ScreenWindow
{
public:
    ScreenWindow();
    virtual ~ScreenWindow();
    ScreenWindow(const ScreenWindow&) = delete;
    ScreenWindow& operator=(const ScreenWindow&) = delete;

    virtual void SetActive(bool open, bool modal);
    virtual int OnActivate(bool open);
    virtual int Draw(bool afterControls);
    virtual int OnMessage6(int controlId);
    virtual int OnButton(bool pressed, int controlId);
    virtual int OnKey(int keyCode);
    virtual int DrawControl(int controlId, int x, int y, int width, int height);
    virtual int OnSliderChanged(int controlId, int value);

    bool IsActive() const;
    // Null when the GUI registry was full: the screen then stays closed and inert.
    GuiWindow* GetWindow() const { return registered_ ? window_.get() : nullptr; }

protected:
    friend void CreateScreenWindow(ScreenWindow& screen, const IntRect& rect);
    std::unique_ptr<GuiWindow> window_;
    bool registered_ = false;
};

class MenuScreen : public ScreenWindow
{
public:
    MenuScreen();

    int Draw(bool afterControls) override;
    // False: the default panel is drawn.
    virtual bool DrawPanel(GuiWindow& window);
    virtual void DrawBackdrop();

    // The conventions every menu follows: nothing while opening, the growing list button once
    // open; buttons consumed while opening, a press otherwise passed on.
    int DrawControl(int controlId, int x, int y, int width, int height) override;
    int OnButton(bool pressed, int controlId) override;
    // The buttons' grow-in while time open is below 0.2 s.
    int ButtonGrow() const;

    int type = 0;
    float openStart = 0.0f;
    int state = MENU_SCREEN_OPEN;
    float startX = 0.0f;
    float startY = 0.0f;
    float timeOpen = 0.0f;

protected:
    // The default panel: the zoomer picture over the window.
    void DrawZoomerPanel(GuiWindow& window);
};

// The callback of every screen's window.
int ScreenWindowProc(GuiWindow* window, int code, int argument, intptr_t data);

// Makes the screen's window at the rectangle, closed, with an empty title and no key
// navigation. With the registry full the screen keeps no window.
void CreateScreenWindow(ScreenWindow& screen, const IntRect& rect);

void OpenScreen(MenuScreen& screen, int type, int x, int y);
void CloseScreen(ScreenWindow& screen);

// The key of a type's title ("" for a type without one), and the screen's title text.
const char* ScreenTitleKey(int type);
EngineString ScreenTitleId(const MenuScreen& screen);
