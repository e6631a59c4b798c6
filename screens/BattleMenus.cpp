/*
 * Runs the menus that stop a battle and decides where their buttons lead. A handler closes its own
 * screen, then either opens the next one at the pointer or brings the bars back and lifts the
 * pause. The pause is set when the turn menu or the pause screen opens and is kept through the
 * confirmation, so the confirmation sets none itself. The menus with a portrait load their picture
 * on opening and release it on closing, and their message is wrapped before it is drawn.
 */
#include "screens/BattleMenus.h"

#include "battle/StringTable.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "core/Engine.h"
#include "game/Game.h"
#include "render/RenderTarget.h"
#include "render/TextureTable.h"
#include "screens/BattleBars.h"
#include "screens/ScreenPainters.h"
#include "screens/Screens.h"

namespace {

constexpr int kMessageWidth = 500;

// Both bars are optional: one that was not created is skipped, so the menus also work without
// them.
void ReopenBars()
{
    if (TopStatusBar* s = TheScreens().statusBar)
        s->SetActive(true, false);
    if (InGameButtonBar* b = TheScreens().buttonBar)
        b->SetActive(true, false);
}

// A null screen is ignored. Callers close themselves first, so in that case nothing takes their
// place.
void OpenAtPointer(MenuScreen* screen, int type)
{
    if (!screen)
        return;
    const MousePoint p = GetGuiPointer();
    OpenScreen(*screen, type, p.x, p.y);
}

// Ending the turn and saving are allowed only in the turn itself: during the turn-start events
// the rest of the team's upkeep would be lost.
bool InTurnState()
{
    Game* game = Game::Instance();
    return game && game->GetGameState() == STATE_TURN;
}

void SetPaused(bool paused)
{
    if (Game* game = Game::Instance())
        game->SetPaused(paused);
}

} // namespace

// n is the button's slot and icon its picture. The button is made with an empty caption, then
// given the looked-up string; if the window makes no button, nothing more happens.
void AddMenuButton(GuiWindow& window, int id, const char* captionKey, int n, int icon)
{
    if (GuiButton* b = window.AddButton(id, GetMenuButtonRect(n), "", icon, nullptr, ""))
        b->SetText(LookupString(captionKey));
}

// ---- Portrait menus ----------------------------------------------------------------------------

PortraitMenuScreen::~PortraitMenuScreen()
{
    DropPortrait();
}

void PortraitMenuScreen::DropPortrait()
{
    // Without an engine the texture is not deleted, but the handle is still zeroed, so a second
    // call does nothing.
    if (portrait && GetEngine())
        DeleteTexture(portrait);
    portrait = 0;
}

// The old lines are cleared first, so without a font the message ends up empty rather than stale.
// The colour code in front applies to the looked-up text that follows it.
void PortraitMenuScreen::MakeMessage(const char* key)
{
    message.Clear();
    EngineString text("@C[4]");
    text.Append(LookupString(key));
    if (Font* font = TextFont())
        WrapText(message, *font, text, kMessageWidth);
}

int PortraitMenuScreen::OnActivate(bool open)
{
    // A reopening without a close in between must not leak the previous picture.
    DropPortrait();
    if (open && GetEngine())
        portrait = LoadTexture("Comic/general", 0);
    return 0;
}

bool PortraitMenuScreen::DrawPanel(GuiWindow& window)
{
    RenderTarget* target = ScreenRenderer();
    if (!target)
        return true;
    target->ResolveCopy();
    DrawZoomerPanel(window);
    DrawPanelPicture(portrait, window.GetRect());
    if (Font* font = TextFont())
        DrawTextLines(target, *font, window.y + 210, message, kTextCentre, window.x + 370);
    return true;
}

// ---- Turn menu ---------------------------------------------------------------------------------

TurnMenuScreen::TurnMenuScreen()
{
    CreateScreenWindow(*this, IntRect{0, 0, kScreenFrameWidth, kScreenFrameHeight});
    if (GuiWindow* w = GetWindow()) {
        AddMenuButton(*w, kNo, "GEN_NO", 6, 5);
        AddMenuButton(*w, kYes, "GEN_YES", 7, 6);
    }
    MakeMessage("TURN_END");
}

int TurnMenuScreen::OnActivate(bool open)
{
    PortraitMenuScreen::OnActivate(open);
    if (open)
        SetPaused(true);
    return 0;
}

int TurnMenuScreen::OnButton(bool pressed, int controlId)
{
    // Clicks that arrive while the menu is still opening or already closing are ignored, so one
    // choice cannot be carried out twice.
    if (state != MENU_SCREEN_OPEN)
        return 1;
    if (pressed)
        return 0;
    if (controlId == kYes) {
        // A refused end of turn leaves the menu open and the game paused; the player can still
        // answer No.
        if (!InTurnState()) {
            PlayScreenSound(kUiSoundFail);
            return 1;
        }
        // The new state is set while the game is still paused; the pause is lifted last, once the
        // menu is closed and the bars are back.
        PlayScreenSound(kUiSoundClick);
        if (Game* game = Game::Instance())
            game->SetGameState(STATE_TURN_START);
        CloseScreen(*this);
        ReopenBars();
        SetPaused(false);
    } else if (controlId == kNo) {
        PlayScreenSound(kUiSoundClick);
        CloseScreen(*this);
        ReopenBars();
        SetPaused(false);
    }
    return 1;
}

// ---- Pause -------------------------------------------------------------------------------------

PauseScreen::PauseScreen()
{
    CreateScreenWindow(*this, IntRect{0, 0, kScreenFrameWidth, kScreenFrameHeight});
    if (GuiWindow* w = GetWindow()) {
        AddMenuButton(*w, kSettings, "MM_SETTINGS", 0, 2);
        AddMenuButton(*w, kSave, "SAVE", 1, 12);
        AddMenuButton(*w, kObjective, "STATEOBJ", 2, 10);
        AddMenuButton(*w, kQuit, "QUITLEVEL", 6, 5);
        AddMenuButton(*w, kResume, "GEN_RESUME", 7, 6);
    }
}

// Closing does nothing here, because most buttons lead on to another screen and the game must stay
// paused. Resume lifts the pause itself.
int PauseScreen::OnActivate(bool open)
{
    if (!open)
        return 0;
    SetPaused(true);
    GuiWindow* w = GetWindow();
    if (!w)
        return 0;
    Game* game = Game::Instance();
    const TeamList* teams = game ? game->GetTeamList() : nullptr;
    const Team* team = teams ? teams->GetCurrentTeam() : nullptr;
    // Worked out afresh at each opening. A computer team's turn, a state other than STATE_TURN or
    // a missing team list disables saving.
    const bool canSave = team && team->GetSide() == TEAM_SIDE_HUMAN && InTurnState();
    if (GuiControl* save = w->FindControl(kSave))
        save->SetDisabled(canSave ? 0 : 2);
    if (GuiControl* objective = w->FindControl(kObjective))
        objective->SetDisabled(0);
    return 0;
}

int PauseScreen::OnButton(bool pressed, int controlId)
{
    if (state != MENU_SCREEN_OPEN)
        return 1;
    if (pressed)
        return 0;
    ScreenSet& screens = TheScreens();
    switch (controlId) {
    case kResume:
        PlayScreenSound(kUiSoundClick);
        CloseScreen(*this);
        ReopenBars();
        SetPaused(false);
        break;
    // Quit does not end the battle yet: the confirmation opens first, and its No comes back to
    // this screen.
    case kQuit:
        PlayScreenSound(kUiSoundClick);
        CloseScreen(*this);
        OpenAtPointer(screens.confirm, SCREEN_CONFIRM);
        break;
    case kSettings:
        PlayScreenSound(kUiSoundClick);
        CloseScreen(*this);
        OpenAtPointer(screens.settings, SCREEN_SETTINGS_FROM_PAUSE);
        break;
    case kObjective:
        PlayScreenSound(kUiSoundClick);
        CloseScreen(*this);
        OpenAtPointer(screens.objective, SCREEN_OBJECTIVE);
        break;
    case kSave:
        PlayScreenSound(kUiSoundClick);
        CloseScreen(*this);
        OpenAtPointer(screens.saveLoad, SCREEN_SAVE);
        break;
    default:
        break;
    }
    return 1;
}

// ---- Confirm -----------------------------------------------------------------------------------

ConfirmScreen::ConfirmScreen()
{
    CreateScreenWindow(*this, IntRect{0, 0, kScreenFrameWidth, kScreenFrameHeight});
    if (GuiWindow* w = GetWindow()) {
        AddMenuButton(*w, kNo, "GEN_NO", 6, 5);
        AddMenuButton(*w, kYes, "GEN_YES", 7, 6);
    }
}

// The message is chosen here and not in the constructor, because it depends on the type the screen
// was opened with.
int ConfirmScreen::OnActivate(bool open)
{
    PortraitMenuScreen::OnActivate(open);
    if (open && type == SCREEN_CONFIRM)
        MakeMessage("CONFIRM_SURRENDER");
    return 0;
}

int ConfirmScreen::OnButton(bool pressed, int controlId)
{
    if (state != MENU_SCREEN_OPEN)
        return 1;
    if (pressed)
        return 0;
    // Opened with another type, the screen has no question to answer, so its buttons do nothing.
    if (type != SCREEN_CONFIRM)
        return 1;
    if (controlId == kYes) {
        PlayScreenSound(kUiSoundClick);
        CloseScreen(*this);
        if (Game* game = Game::Instance())
            game->SetGameState(STATE_QUIT_TO_MENU);
    } else if (controlId == kNo) {
        PlayScreenSound(kUiSoundClick);
        CloseScreen(*this);
        OpenAtPointer(TheScreens().pause, SCREEN_PAUSE);
    }
    return 1;
}
