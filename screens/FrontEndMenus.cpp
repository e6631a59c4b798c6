// The front end's hub and its way into a game: the main menu, the game type screen, the
// campaign screen's play bar, the campaign picker and the difficulty screen, with the
// conventions every front-end menu shares.
#include "screens/FrontEndScreens.h"
#include "screens/FrontEndSupport.h"

#include "battle/StringTable.h"
#include "core/Engine.h"
#include "core/InputDevice.h"
#include "game/Achievements.h"
#include "game/Campaign.h"
#include "game/Game.h"
#include "game/GlobalAssets.h"
#include "game/Profile.h"
#include "render/RenderDevice.h"
#include "render/RenderTarget.h"
#include "render/TextureTable.h"
#include "screens/BattleBars.h"
#include "screens/BattleMenus.h"
#include "screens/ComicScreen.h"
#include "screens/ScreenPainters.h"
#include "screens/Screens.h"
#include "ui/Font.h"

using namespace frontend;

namespace {

// A list box at the rectangle with its rows.
void AddList(GuiWindow& window, int id, const IntRect& rect, int rows)
{
    if (GuiListBox* list = window.AddListBox(id, rect, 0, nullptr, ""))
        list->SetVisibleRows(rows);
}

// The pack rows use a strip 74 high from y 708 of the button atlas, and their list frame starts at
// y 400 of the UI atlas.
constexpr FrontEndListStyle kPackListStyle{IntRect{0, 708, 406, 74}, 400};

// Indexed by the profile's difficulty, 0 to 3. DrawPackList clamps the level before the lookup.
constexpr const char* kDifficultyNames[4] = {"DIFFHUD_EASY", "DIFFHUD_MEDIUM", "DIFFHUD_HARD",
                                             "DIFFHUD_SILLY"};

} // namespace

// ---- Conventions -------------------------------------------------------------------------------

void FrontEndScreen::DrawBackdrop()
{
    RenderTarget* target = ScreenRenderer();
    Game* game = Game::Instance();
    const int picture = game ? game->GetMenuPicture() : 0;
    if (!target || !picture)
        return;
    const ScreenMetrics& m = GetScreenMetrics();
    // Half the picture is taken from the screen's middle, so it is centred at its own size. A
    // picture larger than the screen gets a negative origin and loses the same amount on both
    // sides: half a screen of 512 and a picture 1366 wide give 512 - 683 = -171.
    const float x = float(m.halfWidth - GetTextureWidth(picture) / 2);
    const float y = float(m.halfHeight - GetTextureHeight(picture) / 2);
    target->DrawTexture(x, y, picture, kUiWhite, kBlendAlpha, 0);
}

// Turns a string table key into wrapped lines for DrawDescription. The lines are cleared first, so
// without a font the result is empty rather than the previous text. A null or empty key leaves
// just the prefix.
void FrontEndScreen::WrapDescription(TextLines& lines, const char* key)
{
    lines.Clear();
    EngineString text("@C[4]");
    if (key && *key)
        text.Append(LookupString(key));
    // Escaped line breaks in the looked-up text must become real ones before wrapping, or WrapText
    // would treat them as ordinary characters.
    text.UnescapeNewlines();
    if (Font* font = SmallFont())
        WrapText(lines, *font, text, 386);
}

void FrontEndScreen::DrawDescription(GuiWindow& window, const TextLines& lines)
{
    RenderTarget* target = ScreenRenderer();
    if (!target)
        return;
    IntRect box = GetHalfPanelRect(3, false);
    box.x += window.x;
    box.y += window.y;
    if (Font* font = SmallFont())
        DrawTextLines(target, *font, box.y + 30, lines, kTextLeft, box.x + 20);
    // The frame art is blended over the text, so this call has to stay last.
    target->DrawTextureRect(box, IntRect{0, 0, box.width, box.height}, GetGuiAtlas(ATLAS_UI_BITS), kUiWhite,
                            kBlendAlpha, 0);
}

// Draws the visible rows of a list, then its frame. The caller supplies the row content through a
// plain function pointer and gets its context pointer back unchanged. The callback's top is
// already a screen position, while the rectangle is that of the whole list, not of the row.
void DrawFrontEndListRows(GuiListBox& list, const GuiWindow& window, const FrontEndListStyle& style,
                          void (*row)(void* context, int index, int top, const IntRect& rect), void* context)
{
    RenderTarget* target = ScreenRenderer();
    if (!target)
        return;
    IntRect r = list.GetRect();
    r.x += window.x;
    r.y += window.y;
    const int h = list.GetRowHeight();
    const int s = list.GetScrollOffset();
    const int bits = GetGuiAtlas(ATLAS_BUTTON_BITS);
    // The clip area leaves 10 pixels on the left, 8 on the right, 7 above and 9 below, which keeps
    // partly scrolled rows from running over the frame.
    const IntRect scissor{r.x + 10, r.y + 7, r.width - 18, r.height - 16};
    target->SetScissor(&scissor);
    for (int i = 0; i < list.GetCount(); ++i) {
        // Rows wholly above the list are skipped and the first one below it ends the loop. With
        // rows of 80, a scroll offset of 200 and a height of 480, row 1 ends at -40 and is
        // skipped, row 2 starts at -40 and shows in part, and row 9 starts at 520 and stops the
        // loop.
        int top = h * i - s;
        if (top + h < 0)
            continue;
        if (top >= r.height)
            break;
        top += r.y;
        const IntRect strip{r.x + 11, top, style.strip.width, style.strip.height};
        target->DrawTextureRect(strip, style.strip, bits, kUiWhite, kBlendAlpha, 0);
        // A pressed row is lit by adding the same strip on top of itself, before the content so
        // that the text is not brightened too.
        if (list.GetItem(i).pressed)
            target->DrawTextureRect(strip, style.strip, bits, kUiWhite, kBlendAdditiveAlpha, 0);
        row(context, i, top, r);
    }
    // Clipping ends before the frame is drawn, since the frame reaches outside the clip area and
    // later drawing must not inherit it.
    target->SetScissor(nullptr);
    target->DrawTextureRect(r, IntRect{0, style.frameY, r.width, r.height}, GetGuiAtlas(ATLAS_UI_BITS),
                            kUiWhite, kBlendAlpha, 0);
}

// ---- Main menu ---------------------------------------------------------------------------------

MainMenuScreen::MainMenuScreen()
{
    CreateScreenWindow(*this, IntRect{0, 0, kScreenFrameWidth, kScreenFrameHeight});
    if (GuiWindow* w = GetWindow()) {
        AddMenuButton(*w, kLoad, "MM_LOADGAME", 0, 11);
        AddMenuButton(*w, kPlay, "MM_PLAYGAME", 1, 0);
        AddMenuButton(*w, kSettings, "MM_SETTINGS", 2, 2);
        AddMenuButton(*w, kAchievements, "MM_ACHIEVEMENTS", 3, 29);
        AddMenuButton(*w, kCredits, "MM_CREDITS", 4, 1);
        AddMenuButton(*w, kQuit, "MM_QUITGAME", 6, 5);
    }
}

// The bars are hidden on closing as well as on opening, since the flag is ignored.
int MainMenuScreen::OnActivate(bool)
{
    HideBars();
    return 1;
}

// The switch only picks the destination; sound, closing and opening follow once for all of them.
// Quit finishes inside its own case because it opens no screen, and an unknown id returns before
// the menu is closed.
int MainMenuScreen::OnButton(bool pressed, int controlId)
{
    if (state != MENU_SCREEN_OPEN)
        return 1;
    if (pressed)
        return 0;
    ScreenSet& s = TheScreens();
    MenuScreen* target = nullptr;
    int type = 0;
    switch (controlId) {
    case kPlay:
        target = s.gameType, type = SCREEN_GAME_TYPE;
        break;
    case kSettings:
        target = s.settings, type = SCREEN_SETTINGS_FROM_MENU;
        break;
    case kCredits:
        target = s.credits, type = SCREEN_CREDITS;
        break;
    case kLoad:
        target = s.saveLoad, type = SCREEN_LOAD;
        break;
    case kAchievements:
        target = s.achievements, type = SCREEN_ACHIEVEMENTS;
        break;
    case kQuit:
        PlayScreenSound(kUiSoundClick);
        CloseScreen(*this);
        if (Game* game = Game::Instance())
            game->RequestQuit();
        return 1;
    default:
        return 1;
    }
    PlayScreenSound(kUiSoundClick);
    CloseScreen(*this);
    OpenAtPointer(target, type);
    return 1;
}

bool MainMenuScreen::DrawPanel(GuiWindow& window)
{
    RenderTarget* target = ScreenRenderer();
    if (!target)
        return true;
    target->ResolveCopy();
    DrawZoomerPanel(window);
    // The version stands in the corner of the whole screen, not of the frame.
    if (Font* font = GetGameFont(FONT_TINY)) {
        const ScreenMetrics& m = GetScreenMetrics();
        DrawTextAligned(target, *font, m.width - 2, EngineString("v1.0"), 0x42, m.height);
    }
    return true;
}

// ---- Game type ---------------------------------------------------------------------------------

GameTypeScreen::GameTypeScreen()
{
    CreateScreenWindow(*this, IntRect{0, 0, kScreenFrameWidth, kScreenFrameHeight});
    if (GuiWindow* w = GetWindow()) {
        AddMenuButton(*w, kCampaign, "MM_SINGLEGAMETYPE_CAMPAIGN", 0, 8);
        AddMenuButton(*w, kPassAndPlay, "MM_SINGLEGAMETYPE_PASSANDPLAY", 2, 28);
        AddMenuButton(*w, kSkirmish, "MM_SINGLEGAMETYPE_SKIRMISH", 4, 27);
        AddMenuButton(*w, kBack, "GEN_BACK", 6, 9);
        AddMenuButton(*w, kStart, "GEN_START", 7, 0);
    }
}

// Restores the last game type from the profile on each opening. UpdateDescription then writes the
// choice back, so a value corrected here is corrected in the profile too.
int GameTypeScreen::OnActivate(bool open)
{
    if (open) {
        const Profile* profile = TheProfile();
        choice = profile ? profile->GetLastGameType() : 0;
        // A damaged or foreign profile value must not pick a game type that does not exist.
        if (choice < 0 || choice > 2)
            choice = 0;
        UpdateDescription();
    }
    return 1;
}

// Must run after each change of choice, as it renews both the wrapped text and the profile's copy.
// The key order follows the choice numbers: campaign, pass-and-play, skirmish.
void GameTypeScreen::UpdateDescription()
{
    static constexpr const char* kKeys[3] = {"DESC_CAMPAIGN", "DESC_PASSANDPLAY", "DESC_SKIRMISH"};
    WrapDescription(description, choice >= 0 && choice <= 2 ? kKeys[choice] : "");
    if (Profile* profile = TheProfile())
        profile->SetLastGameType(choice);
}

int GameTypeScreen::OnButton(bool pressed, int controlId)
{
    if (state != MENU_SCREEN_OPEN)
        return 1;
    if (pressed)
        return 0;
    ScreenSet& s = TheScreens();
    switch (controlId) {
    case kCampaign:
    case kPassAndPlay:
    case kSkirmish:
        PlayScreenSound(kUiSoundClick);
        // The three ids must stay consecutive and in the order of the game modes, because the
        // difference is used directly as the choice. DrawControl reverses the sum to highlight the
        // chosen button.
        choice = controlId - kCampaign;
        UpdateDescription();
        break;
    case kStart:
        PlayScreenSound(kUiSoundClick);
        CloseScreen(*this);
        // The type buttons above only set the choice; the screen is left here. A campaign leads to
        // the play bar, the other two types to their start screens.
        if (choice == GAME_MODE_CAMPAIGN) {
            Game* game = Game::Instance();
            const Profile* profile = TheProfile();
            if (game && profile)
                game->SelectCampaign(profile->GetCampaignNameText());
            if (s.playBar)
                s.playBar->SetActive(true, false);
        } else if (choice == GAME_MODE_PASS_AND_PLAY) {
            OpenAtPointer(s.passAndPlay, SCREEN_PASS_AND_PLAY);
        } else {
            OpenAtPointer(s.skirmish, SCREEN_SKIRMISH_OPTIONS);
        }
        break;
    case kBack:
        PlayScreenSound(kUiSoundClick);
        CloseScreen(*this);
        OpenAtPointer(s.mainMenu, SCREEN_MAIN_MENU);
        break;
    default:
        break;
    }
    return 1;
}

int GameTypeScreen::DrawControl(int controlId, int x, int y, int width, int height)
{
    if (state != MENU_SCREEN_OPEN)
        return 1;
    GuiWindow* window = GetWindow();
    if (GuiControl* control = window ? window->FindControl(controlId) : nullptr)
        DrawMenuButton(*control, IntRect{x, y, width, height}, ButtonGrow(), controlId == kCampaign + choice);
    return 1;
}

bool GameTypeScreen::DrawPanel(GuiWindow& window)
{
    RenderTarget* target = ScreenRenderer();
    if (!target)
        return true;
    target->ResolveCopy();
    DrawZoomerPanel(window);
    DrawDescription(window, description);
    return true;
}

// ---- Play button bar ---------------------------------------------------------------------------

PlayButtonBar::PlayButtonBar()
{
    const ScreenMetrics& m = GetScreenMetrics();
    CreateScreenWindow(*this,
                       IntRect{m.halfWidth - kScreenFrameWidth / 2, m.halfHeight - kScreenFrameHeight / 2,
                               kScreenFrameWidth, kScreenFrameHeight});
    if (GuiWindow* w = GetWindow()) {
        const auto add = [w](int id, const char* key, int n, int icon) {
            if (GuiButton* b = w->AddButton(id, GetPlayBarButtonRect(n), "", icon, nullptr, ""))
                b->SetText(LookupString(key));
        };
        add(kBack, "GEN_BACK", 0, 9);
        add(kChange, "GEN_CHANGE", 1, 8);
        add(kPlay, "GEN_PLAY", 2, 0);
    }
}

void PlayButtonBar::Relayout(int width, int height)
{
    if (GuiWindow* w = GetWindow())
        w->SetRect(IntRect{width / 2 - kScreenFrameWidth / 2, height / 2 - kScreenFrameHeight / 2,
                           kScreenFrameWidth, kScreenFrameHeight});
}

// Gives the campaign map the current clock reading on each opening, so that its view starts over
// from now instead of from the last visit.
int PlayButtonBar::OnActivate(bool open)
{
    Game* game = Game::Instance();
    if (open && game && game->GetCampaign())
        game->GetCampaign()->RestartMapView(ScreenClockSeconds());
    return 1;
}

int PlayButtonBar::Draw(bool afterControls)
{
    // The campaign map is painted in the pass before the controls, which leaves the bar's buttons
    // on top of it.
    if (afterControls)
        return 1;
    Game* game = Game::Instance();
    RenderTarget* target = ScreenRenderer();
    Engine* engine = GetEngine();
    if (!game || !game->GetCampaign() || !target)
        return 1;
    const MousePoint p = GetGuiPointer();
    InputDevice* input = engine ? engine->Parts().inputDevices[0] : nullptr;
    // This reads whether the key is down at this moment, not a click event; the campaign screen
    // gets it together with the pointer position. Without an engine or device it counts as not
    // down.
    const bool down = input && input->ReadKey(1).down;
    game->GetCampaign()->DrawCampaignScreen(*target, float(p.x), float(p.y), down,
                                            engine ? engine->Timer() : nullptr, game->GetSoundManager());
    return 1;
}

int PlayButtonBar::DrawControl(int controlId, int x, int y, int width, int height)
{
    GuiWindow* window = GetWindow();
    if (GuiControl* control = window ? window->FindControl(controlId) : nullptr)
        DrawPlayBarButton(*control, IntRect{x, y, width, height});
    return 1;
}

// Unlike the menus, this bar makes no check for an open state, since it is switched on and off
// with SetActive. Each way out switches the bar off before the next screen starts.
int PlayButtonBar::OnButton(bool pressed, int controlId)
{
    if (pressed)
        return 0;
    ScreenSet& s = TheScreens();
    Game* game = Game::Instance();
    switch (controlId) {
    case kBack:
        PlayScreenSound(kUiSoundClick);
        SetActive(false, false);
        OpenAtPointer(s.gameType, SCREEN_GAME_TYPE);
        break;
    case kChange:
        PlayScreenSound(kUiSoundClick);
        SetActive(false, false);
        OpenAtPointer(s.campaignPicker, SCREEN_CAMPAIGN_PICKER);
        break;
    case kPlay: {
        // Without a mission there is nothing the comic could load: the bar stays.
        Campaign* campaign = game ? game->GetCampaign() : nullptr;
        if (!campaign || campaign->GetMissionPath().empty()) {
            PlayScreenSound(kUiSoundFail);
            break;
        }
        PlayScreenSound(kUiSoundClick);
        SetActive(false, false);
        if (s.comic)
            s.comic->SetActive(true, false);
        break;
    }
    default:
        break;
    }
    return 1;
}

// Lets code that does not hold the screen set bring up the bar. Nothing happens if there is none.
void OpenPlayBarEntry()
{
    if (ScreenWindow* bar = TheScreens().playBar)
        bar->SetActive(true, false);
}

// ---- Campaign picker ---------------------------------------------------------------------------

namespace {

// One row of the fixed pack table. Title and description are string table keys, whereas folder is
// the plain name that goes into the profile and is compared with it.
struct PackRow
{
    const char* titleKey;
    const char* folder;
    const char* descriptionKey;
    int needs; // the achievement that lists it, -1 for always
};

// The order here is the order on screen. BuildPackList and PackEntry's tableIndex count on four
// rows, so a new row needs the loop bound there changed, and room in packs.
constexpr PackRow kCampaignPacks[4] = {
    {"DLC_CAMPAIGN_PACK0_TITLE", "standard", "DESC_PACKPICK_STANDARD", -1},
    {"DLC_CAMPAIGN_PACK3_TITLE", "mappack3", "DESC_PACKPICK_PACK3", -1},
    {"DLC_CAMPAIGN_PACK1_TITLE", "mappack1", "DESC_PACKPICK_PACK1", ACHIEVEMENT_CAMPAIGN_COMPLETE},
    {"DLC_CAMPAIGN_PACK2_TITLE", "mappack2", "DESC_PACKPICK_PACK2", ACHIEVEMENT_VANTRETH},
};

// Draws the tick and the title of a pack row.
void DrawPackRow(const PackEntry& entry, bool chosen, int top, int h, const IntRect& r)
{
    RenderTarget* target = ScreenRenderer();
    if (Font* font = TextFont())
        DrawTextAligned(target, *font, r.x + 80, entry.title, kTextLeft, top + h / 2 - 1);
    if (chosen)
        target->DrawTextureRect(IntRect{r.x + 23, top + 10, 50, 50}, GetButtonIconRect(6),
                                GetGuiAtlas(ATLAS_BUTTON_BITS), kUiWhite, kBlendAlpha, 0);
}

} // namespace

CampaignPickerScreen::CampaignPickerScreen()
{
    CreateScreenWindow(*this, IntRect{0, 0, kScreenFrameWidth, kScreenFrameHeight});
    if (GuiWindow* w = GetWindow()) {
        AddMenuButton(*w, kDifficulty, "SET_DIFFICULTY", 6, 30);
        AddMenuButton(*w, kDone, "GEN_DONE", 7, 6);
        // The box is shifted by 130 to make room for the three heading lines that DrawPackList
        // writes above it.
        AddList(*w, kList, Moved(GetHalfPanelRect(2, true), 130), 3);
    }
}

// Collects the packs the player may choose, without gaps. The table is filled even when the list
// box is missing, because the choice and the description are read from packs and not from the
// list.
void CampaignPickerScreen::BuildPackList(int listId)
{
    GuiListBox* list = ListOf(GetWindow(), listId);
    if (list)
        list->Clear();
    for (PackEntry& p : packs)
        p = PackEntry{};
    packCount = 0;
    Game* game = Game::Instance();
    const Achievements* achievements = game ? game->GetAchievements() : nullptr;
    for (int i = 0; i < 4; ++i) {
        const PackRow& row = kCampaignPacks[i];
        // A row that needs an achievement stays out unless it is known to be earned; without a
        // game or achievements object only the rows marked -1 appear.
        if (row.needs >= 0 && !(achievements && achievements->IsEarned(row.needs)))
            continue;
        PackEntry& e = packs[packCount];
        e.title = LookupString(row.titleKey);
        e.folder = row.folder;
        // Hidden rows make list position and table row differ. If the third row is locked and the
        // fourth is open, the fourth lands in packs[2] with tableIndex 3, and DrawDescription uses
        // that index to find the right text.
        e.tableIndex = i;
        if (list)
            list->AddItem(e.title, packCount);
        ++packCount;
    }
    if (list)
        list->SetVisibleRows(3);
}

// Opening rebuilds the list and marks the profile's campaign, or the first pack if none matches.
// The choice is applied on closing, so browsing the list does not load a campaign with each click.
int CampaignPickerScreen::OnActivate(bool open)
{
    Profile* profile = TheProfile();
    if (open) {
        BuildPackList(kList);
        chosen = 0;
        for (int i = 0; i < packCount && profile; ++i)
            if (SameName(packs[i].folder, profile->GetCampaignNameText())) {
                chosen = i;
                break;
            }
        chosenAtOpening = chosen;
        return 1;
    }
    Game* game = Game::Instance();
    // An unchanged choice skips all of this, so the campaign is not selected again and the
    // difficulty stays as it is.
    if (chosen != chosenAtOpening && chosen >= 0 && chosen < packCount && profile) {
        profile->SetCampaignNameText(packs[chosen].folder);
        if (game)
            game->SelectCampaign(profile->GetCampaignNameText());
        const Campaign* campaign = game ? game->GetCampaign() : nullptr;
        int d = profile->GetDifficulty();
        // Lowers the difficulty until the level below it has been completed in the new campaign.
        // The loop counts down so that one pass can drop several levels: with only level 0
        // completed, 3 becomes 2, then 2 becomes 1, and 1 stays. Without a campaign it falls to 0.
        for (int level = 3; level >= 1; --level)
            if (d == level && !(campaign && campaign->IsCompleteAt(level - 1)))
                d = level - 1;
        profile->SetDifficulty(d);
    }
    if (profile)
        profile->Save();
    return 1;
}

int CampaignPickerScreen::OnButton(bool pressed, int controlId)
{
    if (state != MENU_SCREEN_OPEN)
        return 1;
    if (pressed)
        return 0;
    switch (controlId) {
    case kDone:
        PlayScreenSound(kUiSoundClick);
        // Both Done and Difficulty close the picker, so either way out ends in the closing branch
        // of OnActivate.
        CloseScreen(*this);
        if (TheScreens().playBar)
            TheScreens().playBar->SetActive(true, false);
        break;
    case kList:
        if (GuiListBox* list = ListOf(GetWindow(), kList)) {
            const int v = list->GetSelectedItem().value;
            // A click only records the index. An invalid value keeps the previous choice, so
            // chosen goes on pointing at a listed pack.
            if (v >= 0 && v < packCount)
                chosen = v;
        }
        break;
    case kDifficulty:
        PlayScreenSound(kUiSoundClick);
        CloseScreen(*this);
        OpenAtPointer(TheScreens().difficulty, SCREEN_DIFFICULTY);
        break;
    default:
        break;
    }
    return 1;
}

void CampaignPickerScreen::DrawPackList(GuiListBox& list, GuiWindow& window)
{
    const int h = list.GetRowHeight();
    DrawFrontEndList(list, window, kPackListStyle, [&](int i, int top, const IntRect& r) {
        // The item's value is an index into packs, the same numbering as chosen, which is why the
        // two can be compared to place the tick.
        const int v = list.GetItem(i).value;
        if (v >= 0 && v < packCount)
            DrawPackRow(packs[v], v == chosen, top, h, r);
    });
    RenderTarget* target = ScreenRenderer();
    // The headings are placed from the list's screen position, 100, 70 and 30 pixels above it, and
    // centred on its width. They are drawn after the list routine has lifted its clipping, which
    // would otherwise cut them off.
    IntRect r = list.GetRect();
    r.x += window.x;
    r.y += window.y;
    const int cx = r.x + r.width / 2;
    if (Font* font = SmallFont())
        DrawTextAligned(target, *font, cx, LookupString("DLC_CAMPAIGNTITLE"), kTextCentre, r.y - 100);
    if (Font* font = TextFont(); font && chosen >= 0 && chosen < packCount) {
        EngineString title("@C[4]");
        title.Append(packs[chosen].title);
        DrawTextAligned(target, *font, cx, title, kTextCentre, r.y - 70);
    }
    const Profile* profile = TheProfile();
    int d = profile ? profile->GetDifficulty() : 0;
    // The level comes from the profile and is used as an index, so it is held to 0 to 3 first.
    d = d < 0 ? 0 : d > 3 ? 3 : d;
    if (Font* font = SmallFont())
        DrawTextAligned(target, *font, cx, LookupString(kDifficultyNames[d]), kTextCentre, r.y - 30);
}

int CampaignPickerScreen::DrawControl(int controlId, int x, int y, int width, int height)
{
    if (state != MENU_SCREEN_OPEN)
        return 1;
    if (controlId == kList) {
        if (GuiListBox* list = ListOf(GetWindow(), kList))
            DrawPackList(*list, *GetWindow());
        return 1;
    }
    return MenuScreen::DrawControl(controlId, x, y, width, height);
}

// The text is wrapped anew for each drawing, so a click in the list needs no update call of its
// own. This method hides the base class's version of the same name, hence the qualified call.
void CampaignPickerScreen::DrawDescription(GuiWindow& window)
{
    const int row = chosen >= 0 && chosen < packCount ? packs[chosen].tableIndex : 0;
    WrapDescription(description, kCampaignPacks[row].descriptionKey);
    FrontEndScreen::DrawDescription(window, description);
}

bool CampaignPickerScreen::DrawPanel(GuiWindow& window)
{
    RenderTarget* target = ScreenRenderer();
    if (!target)
        return true;
    target->ResolveCopy();
    DrawZoomerPanel(window);
    DrawDescription(window);
    return true;
}

// ---- Difficulty --------------------------------------------------------------------------------

DifficultyScreen::DifficultyScreen()
{
    CreateScreenWindow(*this, IntRect{0, 0, kScreenFrameWidth, kScreenFrameHeight});
    if (GuiWindow* w = GetWindow()) {
        // The four level ids follow on from kEasy in order of difficulty. OnButton, DrawControl
        // and UpdateDescription all convert between id and level by adding or subtracting kEasy.
        AddMenuButton(*w, kEasy, "GEN_EASY", 0, 31);
        AddMenuButton(*w, kEasy + 1, "GEN_MEDIUM", 2, 32);
        AddMenuButton(*w, kEasy + 2, "GEN_HARD", 4, 33);
        AddMenuButton(*w, kEasy + 3, "GEN_SILLY", 6, 34);
        AddMenuButton(*w, kDone, "GEN_DONE", 7, 6);
    }
}

int DifficultyScreen::OnActivate(bool open)
{
    if (open)
        UpdateDescription();
    return 1;
}

// Shows the text for the stored level and sets which levels can be chosen. It has to run after
// each change of difficulty and on opening, when the campaign may be a different one.
void DifficultyScreen::UpdateDescription()
{
    static constexpr const char* kKeys[4] = {"DESC_DIFF_EASY", "DESC_DIFF_MEDIUM", "DESC_DIFF_HARD",
                                             "DESC_DIFF_SILLY"};
    const Profile* profile = TheProfile();
    int d = profile ? profile->GetDifficulty() : 0;
    d = d < 0 ? 0 : d > 3 ? 3 : d;
    WrapDescription(description, kKeys[d]);
    Game* game = Game::Instance();
    const Campaign* campaign = game ? game->GetCampaign() : nullptr;
    GuiWindow* w = GetWindow();
    if (!campaign || !w)
        return;
    // Each level is opened by completing the one below: level 0 completed enables medium, level 1
    // hard, level 2 the last. Easy is not touched here and stays available. Without a campaign the
    // buttons keep their earlier state.
    for (int i = 0; i < 3; ++i)
        if (GuiControl* c = w->FindControl(kEasy + 1 + i))
            c->SetDisabled(campaign->IsCompleteAt(i) ? 0 : 2);
}

int DifficultyScreen::OnButton(bool pressed, int controlId)
{
    if (state != MENU_SCREEN_OPEN)
        return 1;
    if (pressed)
        return 0;
    if (controlId >= kEasy && controlId <= kEasy + 3) {
        PlayScreenSound(kUiSoundClick);
        // The level is only set in the profile here. Done leads back to the campaign picker, and
        // that screen saves the profile when it closes.
        if (Profile* profile = TheProfile())
            profile->SetDifficulty(controlId - kEasy);
        UpdateDescription();
    } else if (controlId == kDone) {
        PlayScreenSound(kUiSoundClick);
        CloseScreen(*this);
        OpenAtPointer(TheScreens().campaignPicker, SCREEN_CAMPAIGN_PICKER);
    }
    return 1;
}

int DifficultyScreen::DrawControl(int controlId, int x, int y, int width, int height)
{
    if (state != MENU_SCREEN_OPEN)
        return 1;
    const Profile* profile = TheProfile();
    const int d = profile ? profile->GetDifficulty() : 0;
    GuiWindow* window = GetWindow();
    if (GuiControl* control = window ? window->FindControl(controlId) : nullptr)
        DrawMenuButton(*control, IntRect{x, y, width, height}, ButtonGrow(), controlId == kEasy + d);
    return 1;
}

bool DifficultyScreen::DrawPanel(GuiWindow& window)
{
    RenderTarget* target = ScreenRenderer();
    if (!target)
        return true;
    target->ResolveCopy();
    DrawZoomerPanel(window);
    DrawDescription(window, description);
    return true;
}
