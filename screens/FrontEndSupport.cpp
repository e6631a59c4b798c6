/*
 * Small helpers that look up shared objects on every call and keep nothing themselves, so a
 * missing game, screen, window or bar yields null or no action.
 */
#include "screens/FrontEndSupport.h"

#include "core/EngineString.h"
#include "game/Game.h"
#include "screens/BattleBars.h"
#include "screens/ScreenWindow.h"
#include "screens/Screens.h"
#include "ui/Gui.h"

namespace frontend {

Profile* TheProfile()
{
    Game* game = Game::Instance();
    return game ? game->GetProfile() : nullptr;
}

void OpenAtPointer(MenuScreen* screen, int type)
{
    if (!screen)
        return;
    const MousePoint p = GetGuiPointer();
    OpenScreen(*screen, type, p.x, p.y);
}

GuiListBox* ListOf(GuiWindow* window, int id)
{
    GuiControl* c = window ? window->FindControl(id) : nullptr;
    // The type is tested before the downcast, so an id that belongs to another kind of control
    // gives null, just as an unknown id does.
    return c && c->GetType() == GuiTypeListBox ? static_cast<GuiListBox*>(c) : nullptr;
}

void HideBars()
{
    if (TopStatusBar* s = TheScreens().statusBar)
        s->RequestHide();
    if (InGameButtonBar* b = TheScreens().buttonBar)
        b->RequestHide();
}

IntRect Moved(IntRect r, int dy)
{
    r.y += dy;
    return r;
}

bool SameName(std::string_view a, std::string_view b)
{
    return EngineString::FromUtf8(a).EqualsNoCase(EngineString::FromUtf8(b)) != 0;
}

} // namespace frontend
