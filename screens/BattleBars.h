// The two bars over a battle: the top status bar (pause button, day or days to survive, the
// current team's cash, the medal forecast of a campaign mission) and the button bar (undo, turn
// menu, fast-forward during a computer turn). Both slide in from above when opened and slide
// out before they close.
#pragma once

#include "battle/BattleHosts.h"
#include "screens/ScreenWindow.h"

inline constexpr float kBarSlideSpeed = 500.0f; // pixels a second

class TopStatusBar : public ScreenWindow
{
public:
    static constexpr int kPauseButton = 0;

    TopStatusBar();

    void RequestHide() { hideRequest = 1; }
    void Toggle();
    // The displayed cash jumps to the current team's.
    void SyncCash();
    void DrawContents();
    // The figure beside the label: the day, or in a campaign's survivor mission the days still
    // to survive (then survivor is set).
    int DayFigure(bool& survivor) const;

    int OnActivate(bool open) override;
    int Draw(bool afterControls) override;
    int OnButton(bool pressed, int controlId) override;
    int DrawControl(int controlId, int x, int y, int width, int height) override;

    float slideOffset = -112.0f;
    int hideRequest = 0;
    int displayedCash = 0;
    EngineString dayLabel;
    EngineString survivorLabel;
    int barHeight = 112;
};

class InGameButtonBar : public ScreenWindow
{
public:
    static constexpr int kTurnMenuButton = 1;
    static constexpr int kUndoButton = 2;
    static constexpr int kFastForwardButton = 3;

    InGameButtonBar();

    void RequestHide() { hideRequest = 1; }
    void Toggle();
    void OnTurnStart() {}
    // At the screen's right edge.
    void Relayout(int screenWidth);

    int OnActivate(bool open) override;
    int Draw(bool afterControls) override;
    int OnButton(bool pressed, int controlId) override;
    int DrawControl(int controlId, int x, int y, int width, int height) override;

    int barHeight = 112;
    float slideOffset = -112.0f;
    int hideRequest = 0;

private:
    void SetButtonStates();
};

// What every battle's hosts call of the bars.
class ScreenButtonBarHost : public ButtonBarHost
{
public:
    void OnTurnStart() override;
};
class ScreenStatusBarHost : public StatusBarHost
{
public:
    void SyncCash(const TeamList* list) override;
};
