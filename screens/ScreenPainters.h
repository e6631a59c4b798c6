// The screens' layout in the 960x640 frame and the shared drawing of their buttons and panels.
//
// Every picture is drawn through the game's renderer with the alpha blend; a highlight pass is
// the same picture drawn once more with the additive blend. A mirrored picture is drawn with a
// negative width: the renderer flips it in place over the rectangle's span.
#pragma once

#include "core/Colour.h"
#include "core/Utility.h"
#include "game/PresentationAssets.h"

class GuiControl;

// ---- Layout -------------------------------------------------------------------------------------
IntRect ShrinkRect(const IntRect& rect, int n);
IntRect GetMenuButtonRect(int n);
IntRect GetOptionButtonRect(int n);
IntRect GetPlayBarButtonRect(int n);
// size 2, 3 or 4 (anything else is taken as 4).
IntRect GetHalfPanelRect(int size, bool left);
IntRect GetCornerButtonRect();
// A cell of the button-bits atlas (icon n). A unit type's icon is game/'s GetUnitIconRect.
IntRect GetButtonIconRect(int n);

// ---- Painters -----------------------------------------------------------------------------------
void DrawPanelPicture(int texture, const IntRect& rect);
void DrawMenuButton(GuiControl& control, const IntRect& rect, int grow, bool forcedHighlight);
void DrawPlayBarButton(GuiControl& control, const IntRect& rect);
void DrawOptionButton(GuiControl& control, const IntRect& rect, int grow);
void DrawChoiceButton(GuiControl& control, const IntRect& rect, int grow, ArgbColour colour);
void DrawBarButton(GuiControl& control, const IntRect& rect, ArgbColour colour);
void DrawCornerButton(GuiControl& control, const IntRect& rect);
