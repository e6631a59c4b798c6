// What the front end's windows share: the profile, opening a screen where the pointer is, a
// window's list box, sending the in-battle bars away, moving a rectangle and comparing names.
#pragma once

#include <string_view>

#include "core/Utility.h"

class GuiListBox;
class GuiWindow;
class MenuScreen;
class Profile;

namespace frontend {

// The game's profile; null without a game.
Profile* TheProfile();
// Opens the screen of that type, zooming from the pointer.
void OpenAtPointer(MenuScreen* screen, int type);
// The window's list box of that id; null when it has none.
GuiListBox* ListOf(GuiWindow* window, int id);
// Both in-battle bars slide out.
void HideBars();
IntRect Moved(IntRect r, int dy);
// Names equal without regard to case.
bool SameName(std::string_view a, std::string_view b);

} // namespace frontend
