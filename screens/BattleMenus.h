// The three screens that interrupt a human turn: the turn menu (end the turn?), the pause
// screen (settings, objective, save, surrender, resume) and the surrender confirmation. All
// three keep the game paused while they show, and the bars hidden.
#pragma once

#include "screens/ScreenWindow.h"
#include "ui/Text.h"

// A menu with the general's portrait and a wrapped message on its own panel.
class PortraitMenuScreen : public MenuScreen
{
public:
    ~PortraitMenuScreen() override;
    int OnActivate(bool open) override;
    bool DrawPanel(GuiWindow& window) override;

    TextLines message;
    int portrait = 0;

protected:
    void MakeMessage(const char* key);
    void DropPortrait();
};

class TurnMenuScreen : public PortraitMenuScreen
{
public:
    static constexpr int kYes = 10;
    static constexpr int kNo = 11;

    TurnMenuScreen();
    int OnActivate(bool open) override;
    int OnButton(bool pressed, int controlId) override;
};

class PauseScreen : public MenuScreen
{
public:
    static constexpr int kResume = 4;
    static constexpr int kQuit = 5;
    static constexpr int kSettings = 6;
    static constexpr int kObjective = 7;
    static constexpr int kSave = 8;

    PauseScreen();
    int OnActivate(bool open) override;
    int OnButton(bool pressed, int controlId) override;
};

class ConfirmScreen : public PortraitMenuScreen
{
public:
    static constexpr int kYes = 104;
    static constexpr int kNo = 105;

    ConfirmScreen();
    int OnActivate(bool open) override;
    int OnButton(bool pressed, int controlId) override;
};

// Adds a list button at GetMenuButtonRect(n) with the caption of the key.
void AddMenuButton(GuiWindow& window, int id, const char* captionKey, int n, int icon);
