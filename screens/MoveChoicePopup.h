// The small popup that offers the choices of an ambiguous tap beside the tapped point. It only
// records the choice clicked; the turn input polls it, closes it and carries the choice out.
#pragma once

#include "game/ScreenEntryPoints.h"
#include "screens/ScreenWindow.h"

class MoveChoicePopup : public ScreenWindow
{
public:
    static constexpr int kFirstButton = 19;
    static constexpr int kMaxChoices = 4;

    MoveChoicePopup();

    // Opens the popup, modal, at the screen point with no choices.
    void Show(int x, int y);
    // The next button offers the choice; a choice beyond the fourth is ignored.
    void AddChoice(int choice);
    int GetChoice() const { return chosen; }
    void Layout();
    // The background's atlas rectangle, which is also the popup's size (no choice yet: as one).
    IntRect GetBackRect() const;

    int Draw(bool afterControls) override;
    int OnButton(bool pressed, int controlId) override;
    int DrawControl(int controlId, int x, int y, int width, int height) override;

    int choiceCount = 0;
    int anchorX = 0;
    int anchorY = 0;
    int chosen = 0;
};

// The caption key of a choice ("" for an id outside 1..9).
const char* MoveChoiceKey(int choice);
