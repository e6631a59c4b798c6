/*
 * Draws and runs the two sliding bars of the battle screen: a status bar with day, cash, medal and
 * pause button, and a button bar for undo, turn menu and fast forward. On each Draw before the
 * controls, Slide moves the bar's slideOffset, and the drawing code adds that offset so everything
 * moves together. A set hideRequest makes the bar slide out, stops its buttons from acting, and
 * ends with the window being deactivated. Both bars look up the game, team list and current team
 * on use and do without whatever is absent. The hosts at the end pass turn starts and cash on to
 * the bars that exist.
 */
#include "screens/BattleBars.h"
#include "screens/BattleMenus.h"

#include "battle/Level.h"
#include "battle/StringTable.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "game/Game.h"
#include "game/GlobalAssets.h"
#include "render/RenderDevice.h"
#include "render/RenderTarget.h"
#include "screens/ScreenPainters.h"
#include "screens/Screens.h"
#include "ui/Text.h"

#include <cstdio>

namespace {

constexpr IntRect kStatusBarPicture{0, 0, 256, 112};
constexpr uint32_t kAnimatedUpkeepsFlag = 0x02;

TeamList* Teams()
{
    Game* game = Game::Instance();
    return game ? game->GetTeamList() : nullptr;
}

Team* CurrentTeam()
{
    TeamList* teams = Teams();
    return teams ? teams->GetCurrentTeam() : nullptr;
}

ArgbColour BarColour()
{
    Team* team = CurrentTeam();
    return team ? team->GetColour() : kUiWhite;
}

// One slide step; true when the bar has just closed.
void Slide(ScreenWindow& bar, float& offset, int& hideRequest, int height)
{
    // An offset of 0 is fully open and -height fully closed. The step scales with the frame time,
    // so the speed does not depend on the frame rate.
    const float d = ScreenDeltaSeconds() * kBarSlideSpeed;
    if (hideRequest) {
        offset -= d;
        if (offset < -float(height)) {
            offset = -float(height);
            // The window stays active until the bar is wholly out of sight. The offset is left at
            // -height, so the next opening slides in from there.
            bar.SetActive(false, false);
            hideRequest = 0;
        }
    } else {
        offset += d;
        if (offset > 0.0f)
            offset = 0.0f;
    }
}

void HideBothBars()
{
    if (TopStatusBar* s = TheScreens().statusBar)
        s->RequestHide();
    if (InGameButtonBar* b = TheScreens().buttonBar)
        b->RequestHide();
}

MousePoint Pointer()
{
    return GetGuiPointer();
}

EngineString NumberText(int value)
{
    // The longest 32-bit value, -2147483648, takes 11 characters and the terminator, so 16 is
    // enough.
    char text[16];
    std::snprintf(text, sizeof text, "%i", value);
    return EngineString(text);
}

} // namespace

// ---- TopStatusBar ------------------------------------------------------------------------------

TopStatusBar::TopStatusBar()
{
    CreateScreenWindow(*this, IntRect{0, 0, 364, barHeight});
    if (GuiWindow* w = GetWindow())
        w->AddButton(kPauseButton, IntRect{0, 0, barHeight, barHeight}, "", 16, nullptr, "");
    dayLabel = EngineString("@C[4]");
    dayLabel.Append(LookupString("GEN_DAY"));
    survivorLabel = EngineString("@C[4]");
    survivorLabel.Append(LookupString("GEN_DAYP"));
    survivorLabel.UnescapeNewlines();
}

void TopStatusBar::Toggle()
{
    if (IsActive())
        RequestHide();
    else
        SetActive(true, false);
}

void TopStatusBar::SyncCash()
{
    // Jumps straight to the team's cash, so DrawContents has no difference left to count up.
    if (Team* team = CurrentTeam())
        displayedCash = team->GetCash();
}

int TopStatusBar::OnActivate(bool)
{
    // Without the request the next Slide moves the bar inwards from whatever offset it has
    // reached.
    hideRequest = 0;
    return 1;
}

int TopStatusBar::Draw(bool afterControls)
{
    if (afterControls)
        return 1;
    // Done before the target and team are checked, so a bar can finish closing even when there is
    // nothing to draw with.
    Slide(*this, slideOffset, hideRequest, barHeight);
    RenderTarget* target = ScreenRenderer();
    Team* team = CurrentTeam();
    if (!target || !team)
        return 1;
    // The picture begins at x = barHeight, just right of the square pause button, and is tinted
    // with the team's colour.
    target->DrawTextureRect(
        IntRect{barHeight, int(slideOffset), kStatusBarPicture.width, kStatusBarPicture.height},
        kStatusBarPicture, GetGuiAtlas(ATLAS_INGAME_UI), team->GetColour(), kBlendAlpha, 1);
    DrawContents();
    return 1;
}

void TopStatusBar::DrawContents()
{
    Game* game = Game::Instance();
    TeamList* teams = Teams();
    Team* team = CurrentTeam();
    RenderTarget* target = ScreenRenderer();
    if (!game || !teams || !team || !target)
        return;
    const int offset = int(slideOffset);
    const bool campaign = game->GetGameMode() == GAME_MODE_CAMPAIGN;
    bool survivor = false;
    const int number = DayFigure(survivor);
    const EngineString& label = survivor ? survivorLabel : dayLabel;
    Font* small = SmallFont();
    Font* main = MainFont();
    if (small) {
        DrawTextAligned(target, *small, 132, label, kTextLeft, offset + 28);
        // The label starts at 132, so its measured width plus 142 puts the number 10 past its end.
        if (main)
            DrawTextAligned(target, *main, MeasureText(label, *small) + 142, NumberText(number), kTextLeft,
                            offset + 35);
    }

    const int cash = team->GetCash();
    const uint32_t flags = game->GetProfile() ? game->GetProfile()->GetFlags() : 0;
    // The shown cash only ever counts upwards: a drop, a missing profile or a profile without the
    // flag shows the real sum at once.
    if (!(flags & kAnimatedUpkeepsFlag) || displayedCash > cash) {
        displayedCash = cash;
    } else if (displayedCash < cash) {
        // A frame of 50 ms adds 5. A frame under 10 ms would add 0 and stall the count, so at
        // least 1 is added, and any overshoot is cut back to the real sum.
        const int step = ScreenDeltaMilliseconds() / 10;
        displayedCash += step > 0 ? step : 1;
        if (displayedCash > cash)
            displayedCash = cash;
    }
    if (small) {
        EngineString text("@X[000]");
        FormatThousands(displayedCash, text, 1);
        DrawTextAligned(target, *small, 132, text, kTextLeft, offset + 82);
    }

    if (campaign && !survivor && game->GetCampaign()) {
        const Campaign& c = *game->GetCampaign();
        const int medal = c.MedalForTurns(teams->GetDay());
        // The cell serves as both the source rectangle and the size on screen, so the medal is
        // drawn unscaled.
        const IntRect cell = Game::MedalRect(medal);
        target->DrawTextureRect(IntRect{272, offset + 41, cell.width, cell.height}, cell,
                                GetGuiAtlas(ATLAS_INGAME_UI), kUiWhite, kBlendAlpha, 0);
        if (small)
            DrawTextAligned(target, *small, 336, NumberText(c.MedalDaysLeft(teams->GetDay())), kTextRight,
                            offset + 82);
    }
}

// Gives the day, or on a campaign survivor level the turns left with the current one included: a
// limit of 10 on day 3 gives 10 - 3 + 1 = 8, and on day 10 it gives 1. The flag is true only when
// a level exists, which is what permits the use of level in the last line.
int TopStatusBar::DayFigure(bool& survivor) const
{
    Game* game = Game::Instance();
    TeamList* teams = Teams();
    survivor = false;
    if (!game || !teams)
        return 0;
    const Level* level = game->GetLevel();
    survivor = game->GetGameMode() == GAME_MODE_CAMPAIGN && level && level->IsSurvivorMode();
    return survivor ? level->GetSurvivorTurns() - teams->GetDay() + 1 : teams->GetDay();
}

int TopStatusBar::OnButton(bool pressed, int controlId)
{
    // The button acts on the call with pressed false; the earlier press is left unhandled.
    if (pressed)
        return 0;
    // A bar that is sliding out is on its way to close: its buttons no longer act.
    if (hideRequest || controlId != kPauseButton)
        return 1;
    TeamList* teams = Teams();
    if (!teams)
        return 1;
    Team* team = teams->GetCurrentTeam();
    // Pausing during an action is refused except on a computer team's turn. With no current team
    // the exception does not apply, so it is refused then too.
    if (teams->IsActionInProgress() && !(team && team->GetSide() == TEAM_SIDE_COMPUTER)) {
        PlayScreenSound(kUiSoundFail);
        return 1;
    }
    PlayScreenSound(kUiSoundClick);
    HideBothBars();
    if (MenuScreen* pause = TheScreens().pause) {
        const MousePoint p = Pointer();
        OpenScreen(*pause, SCREEN_PAUSE, p.x, p.y);
    }
    return 1;
}

int TopStatusBar::DrawControl(int controlId, int x, int y, int width, int height)
{
    GuiWindow* w = GetWindow();
    if (GuiControl* c = w ? w->FindControl(controlId) : nullptr)
        DrawBarButton(*c, IntRect{x, y + int(slideOffset), width, height}, BarColour());
    return 1;
}

// ---- InGameButtonBar ---------------------------------------------------------------------------

InGameButtonBar::InGameButtonBar()
{
    CreateScreenWindow(*this, IntRect{GetScreenMetrics().width - 224, 0, 224, barHeight});
    if (GuiWindow* w = GetWindow()) {
        const int h = barHeight;
        w->AddButton(kUndoButton, IntRect{0, 0, h, h}, "", 15, nullptr, "");
        // Turn menu and fast forward share one place. SetButtonStates never gives both of them
        // state 0 at once, so a change to its conditions must keep that true.
        w->AddButton(kTurnMenuButton, IntRect{h, 0, h, h}, "", 0, nullptr, "");
        w->AddButton(kFastForwardButton, IntRect{h, 0, h, h}, "", 5, nullptr, "");
    }
}

void InGameButtonBar::Toggle()
{
    if (IsActive())
        RequestHide();
    else
        SetActive(true, false);
}

void InGameButtonBar::Relayout(int screenWidth)
{
    // Keeps the right edge on the screen's edge: a width of 1024 puts the left side at 800. The
    // 224 must match the width used in the constructor.
    if (GuiWindow* w = GetWindow())
        w->SetRect(IntRect{screenWidth - 224, 0, 224, barHeight});
}

int InGameButtonBar::OnActivate(bool)
{
    hideRequest = 0;
    return 1;
}

// Called from Draw on each frame, because the side to move and the fast-forward state can change
// while the bar is up. A human turn enables menu and undo, a computer turn only fast forward, and
// that only until it is running. A side that is neither gets state 2 on all three.
void InGameButtonBar::SetButtonStates()
{
    GuiWindow* w = GetWindow();
    Game* game = Game::Instance();
    Team* team = CurrentTeam();
    if (!w || !game || !team)
        return;
    GuiControl* menu = w->FindControl(kTurnMenuButton);
    GuiControl* undo = w->FindControl(kUndoButton);
    GuiControl* fast = w->FindControl(kFastForwardButton);
    const TeamSide side = team->GetSide();
    const bool human = side == TEAM_SIDE_HUMAN;
    if (menu)
        menu->SetDisabled(human ? 0 : 2);
    if (undo)
        undo->SetDisabled(human ? 0 : 2);
    if (fast)
        fast->SetDisabled(!human && side == TEAM_SIDE_COMPUTER && !game->IsFastForward() ? 0 : 2);
}

int InGameButtonBar::Draw(bool afterControls)
{
    if (afterControls)
        return 1;
    Slide(*this, slideOffset, hideRequest, barHeight);
    SetButtonStates();
    return 1;
}

int InGameButtonBar::DrawControl(int controlId, int x, int y, int width, int height)
{
    GuiWindow* w = GetWindow();
    GuiControl* c = w ? w->FindControl(controlId) : nullptr;
    Game* game = Game::Instance();
    if (!c)
        return 1;
    // Once fast forward is running its button is not painted at all, rather than painted faint.
    if (controlId == kFastForwardButton && game && game->IsFastForward())
        return 1;
    ArgbColour colour = BarColour();
    if (TeamList* teams = Teams()) {
        // Faint means a press would do nothing useful: an action is in progress, or there is no
        // move to undo. Fast forward is exempt because OnButton accepts it during an action.
        const bool faint = (teams->IsActionInProgress() && controlId != kFastForwardButton) ||
                           (controlId == kUndoButton && !teams->CanUndoMove());
        if (faint)
            colour = (colour & 0x00FFFFFFu) | 0x40000000u;
    }
    DrawBarButton(*c, IntRect{x, y + int(slideOffset), width, height}, colour);
    return 1;
}

int InGameButtonBar::OnButton(bool pressed, int controlId)
{
    if (pressed)
        return 0;
    TeamList* teams = Teams();
    Game* game = Game::Instance();
    // A bar that is sliding out is on its way to close: its buttons no longer act.
    if (hideRequest || !teams || !game)
        return 1;
    const bool busy = teams->IsActionInProgress();
    switch (controlId) {
    case kTurnMenuButton:
        if (busy) {
            PlayScreenSound(kUiSoundFail);
            break;
        }
        PlayScreenSound(kUiSoundClick);
        if (MenuScreen* menu = TheScreens().turnMenu) {
            const MousePoint p = Pointer();
            OpenScreen(*menu, SCREEN_TURN_MENU, p.x, p.y);
        }
        HideBothBars();
        break;
    case kUndoButton:
        // A busy list gives the fail sound; an idle one with nothing to undo ignores the press
        // silently.
        if (busy) {
            PlayScreenSound(kUiSoundFail);
        } else if (teams->CanUndoMove()) {
            PlayScreenSound(kUiSoundClick);
            teams->RestoreUndoSnapshot();
        }
        break;
    case kFastForwardButton:
        // busy is deliberately not tested in this case, so fast forward can start in the middle of
        // an action. A press while it is already running does nothing.
        if (!game->IsFastForward()) {
            PlayScreenSound(kUiSoundClick);
            RequestHide();
            // Disabled at once instead of waiting for SetButtonStates on the next Draw.
            if (GuiWindow* w = GetWindow())
                if (GuiControl* fast = w->FindControl(kFastForwardButton))
                    fast->SetDisabled(2);
            game->StartFastForward();
        }
        break;
    default:
        break;
    }
    return 1;
}

// ---- Hosts -------------------------------------------------------------------------------------

void ScreenButtonBarHost::OnTurnStart()
{
    if (InGameButtonBar* b = TheScreens().buttonBar)
        b->OnTurnStart();
}

void ScreenStatusBarHost::SyncCash(const TeamList* list)
{
    TopStatusBar* s = TheScreens().statusBar;
    // The team comes from the list passed in, whereas TopStatusBar::SyncCash asks the game for its
    // list. A null list or a list without a current team leaves the shown cash alone.
    const Team* team = list ? list->GetCurrentTeam() : nullptr;
    if (s && team)
        s->displayedCash = team->GetCash();
}
