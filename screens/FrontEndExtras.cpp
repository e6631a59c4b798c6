// The main menu's side screens: the settings with the speech picker, the credits and the
// achievements.
#include "screens/FrontEndScreens.h"
#include "screens/FrontEndSupport.h"

#include "battle/StringTable.h"
#include "core/Engine.h"
#include "core/ScriptReader.h"
#include "game/Achievements.h"
#include "game/Game.h"
#include "game/GlobalAssets.h"
#include "game/Profile.h"
#include "game/SoundManager.h"
#include "render/RenderDevice.h"
#include "render/RenderTarget.h"
#include "render/TextureTable.h"
#include "screens/BattleBars.h"
#include "screens/BattleMenus.h"
#include "screens/ScreenPainters.h"
#include "screens/Screens.h"
#include "ui/Font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace frontend;

namespace {

// Control rectangles are relative to their window; this shifts one to screen coordinates. With the
// window at x 100, a rectangle at x 40 comes out at 140.
IntRect InWindow(IntRect r, const GuiWindow& window)
{
    r.x += window.x;
    r.y += window.y;
    return r;
}

constexpr FrontEndListStyle kPackListStyle{IntRect{0, 708, 406, 74}, 400};
constexpr FrontEndListStyle kToggleListStyle{IntRect{0, 708, 406, 74}, 0};
constexpr FrontEndListStyle kAwardListStyle{IntRect{0, 620, 406, 80}, 432};

// One line of the settings list. value identifies the row when it is clicked, bit is the profile
// flag it flips, and onKey is the caption shown while that flag is set, offKey while it is clear.
struct ToggleRow
{
    int value;
    const char* onKey;
    const char* offKey;
    uint32_t bit; // 0: the wanted full-screen flag
    bool setMeansOff;
};

// The array order is the order on screen. In the last two rows a set bit switches the feature off,
// so their captions are crossed: with 0x04 set, the speech row reads SET_SPEECH_OFF. The values
// must stay unique, and 57 is also tested by number in OnButton.
constexpr ToggleRow kToggleRows[8] = {
    {57, "SET_QUALITY_ON", "SET_QUALITY_OFF", 0x10, false},
    {62, "SET_FULLSCREEN_ON", "SET_FULLSCREEN_OFF", 0, false},
    {58, "SET_MISSIONINTROS_ON", "SET_MISSIONINTROS_OFF", 0x20, false},
    {56, "SET_UPKEEPS_ON", "SET_UPKEEPS_OFF", 0x02, false},
    {55, "SET_ZOOMBATTLES_ON", "SET_ZOOMBATTLES_OFF", 0x01, false},
    {59, "SET_INSTAMOVE_ON", "SET_INSTAMOVE_OFF", 0x40, false},
    {60, "SET_SPEECH_OFF", "SET_SPEECH_ON", 0x04, true},
    {61, "SET_WEATHER_OFF", "SET_WEATHER_ON", 0x80, true},
};

constexpr const char* kSpeechTitles[6] = {"DLC_SPEECH_PACK0_TITLE", "DLC_SPEECH_PACK1_TITLE",
                                          "DLC_SPEECH_PACK2_TITLE", "DLC_SPEECH_PACK3_TITLE",
                                          "DLC_SPEECH_PACK4_TITLE", "DLC_SPEECH_PACK5_TITLE"};
// Runs parallel to kSpeechTitles: entry i of both describes the same pack. The folder name, not
// the index, is what the profile stores, so renaming one makes a saved choice fall back to entry
// 0.
constexpr const char* kSpeechFolders[6] = {"Standard", "Pack1", "Pack2", "Pack3", "Pack4", "Pack5"};

} // namespace

// ---- Settings ----------------------------------------------------------------------------------

SettingsScreen::SettingsScreen()
{
    CreateScreenWindow(*this, IntRect{0, 0, kScreenFrameWidth, kScreenFrameHeight});
    GuiWindow* w = GetWindow();
    if (!w)
        return;
    AddMenuButton(*w, kSpeech, "SET_PICKSPEECH", 6, 7);
    AddMenuButton(*w, kDone, "GEN_DONE", 7, 6);
    // Each row holds the control id, the option button slot and the icon.
    const int sliders[2][3] = {{kMusic, 1, 17}, {kSfx, 3, 18}};
    for (const auto& s : sliders)
        if (GuiSlider* slider = w->AddSlider(s[0], GetOptionButtonRect(s[1]), "", s[2], nullptr, "")) {
            slider->SetHorizontal(1);
            slider->SetStepCount(101);
            slider->SetKnobSize(32);
        }
    if (GuiListBox* list = w->AddListBox(kToggles, GetHalfPanelRect(3, true), 0, nullptr, ""))
        list->SetVisibleRows(5);
}

// Shows the profile's volumes on the sliders. The type is checked before the cast, so a control of
// another kind under the same id is left alone.
void SettingsScreen::RefreshSliders()
{
    GuiWindow* w = GetWindow();
    const Profile* profile = TheProfile();
    if (!w || !profile)
        return;
    if (GuiControl* c = w->FindControl(kMusic); c && c->GetType() == GuiTypeSlider)
        static_cast<GuiSlider*>(c)->SetValue(profile->GetMusicVolume());
    if (GuiControl* c = w->FindControl(kSfx); c && c->GetType() == GuiTypeSlider)
        static_cast<GuiSlider*>(c)->SetValue(profile->GetSfxVolume());
    if (GuiControl* c = w->FindControl(kSpeech))
        c->SetTag(7);
}

// Rebuilds the whole list, because a row's state is visible in its caption alone. Full screen
// comes from wantedFullScreen, not from the profile. Without a profile the flags count as 0, so
// the flag rows show their offKey.
void SettingsScreen::RefreshToggles()
{
    GuiListBox* list = ListOf(GetWindow(), kToggles);
    if (!list)
        return;
    list->Clear();
    const Profile* profile = TheProfile();
    const uint32_t flags = profile ? profile->GetFlags() : 0;
    for (const ToggleRow& row : kToggleRows) {
        const bool set = row.bit ? (flags & row.bit) != 0 : wantedFullScreen != 0;
        list->AddItem(LookupString(set ? row.onKey : row.offKey), row.value);
    }
    list->SetVisibleRows(5);
}

// Opening notes the current screen mode, and must do so before RefreshToggles, which reads
// wantedFullScreen. Closing saves the profile, then switches the mode if the wish differs from the
// one noted. Clicking the row twice therefore changes nothing on the display.
int SettingsScreen::OnActivate(bool open)
{
    HideBars();
    if (open) {
        Engine* engine = GetEngine();
        fullScreenAtOpening = wantedFullScreen = engine ? engine->IsFullScreen() : 0;
        RefreshToggles();
        RefreshSliders();
        return 1;
    }
    if (Profile* profile = TheProfile())
        profile->Save();
    // Both values are reduced to on or off first, so two different non-zero numbers do not count
    // as a change.
    if ((wantedFullScreen != 0) != (fullScreenAtOpening != 0) && GetEngine())
        ToggleFullscreen();
    return 1;
}

int SettingsScreen::OnSliderChanged(int controlId, int value)
{
    Game* game = Game::Instance();
    SoundManager* sound = game ? game->GetSoundManager() : nullptr;
    if (!sound)
        return 1;
    // A slider moved while the screen is opening or closing is set back to the profile's volume
    // instead of reaching the sound manager.
    if (state != MENU_SCREEN_OPEN) {
        RefreshSliders();
        return 1;
    }
    if (controlId == kMusic)
        sound->SetMusicVolume(value);
    else if (controlId == kSfx)
        sound->SetSfxVolume(value);
    return 1;
}

int SettingsScreen::OnButton(bool pressed, int controlId)
{
    if (state != MENU_SCREEN_OPEN)
        return 1;
    if (pressed)
        return 0;
    ScreenSet& s = TheScreens();
    switch (controlId) {
    case kDone:
        PlayScreenSound(kUiSoundClick);
        CloseScreen(*this);
        // The type still tells where the screen was opened from, so closing must leave it
        // unchanged. Opened from the main menu it returns there; otherwise it goes back to the
        // pause screen.
        if (type != SCREEN_SETTINGS_FROM_MENU)
            OpenAtPointer(s.pause, SCREEN_PAUSE);
        else
            OpenAtPointer(s.mainMenu, SCREEN_MAIN_MENU);
        break;
    case kToggles: {
        PlayScreenSound(kUiSoundClick);
        GuiListBox* list = ListOf(GetWindow(), kToggles);
        Profile* profile = TheProfile();
        if (!list)
            break;
        // The value is copied out before the list is refilled below, which discards the selected
        // item.
        const int value = list->GetSelectedItem().value;
        for (const ToggleRow& row : kToggleRows) {
            if (row.value != value)
                continue;
            // Full screen is merely noted here and applied on closing. The other rows flip their
            // one bit and leave the rest: flags 0x12 with bit 0x10 become 0x02, and a second click
            // gives 0x12 again.
            if (!row.bit)
                wantedFullScreen = !wantedFullScreen;
            else if (profile)
                profile->SetFlags(profile->GetFlags() ^ row.bit);
            // The quality row takes effect at once, while the battle or menu behind is still
            // showing.
            if (row.value == 57)
                if (Game* game = Game::Instance())
                    game->ApplyLightLayer();
        }
        RefreshToggles();
        break;
    }
    case kSpeech:
        PlayScreenSound(kUiSoundClick);
        CloseScreen(*this);
        OpenAtPointer(s.speechPicker, SCREEN_SPEECH_PICKER);
        break;
    default:
        break;
    }
    return 1;
}

// Draws the icon and caption of a row; the caption already carries the state, so the icon is the
// same for on and off. h / 2 centres the text on the row.
void SettingsScreen::DrawToggleList(GuiListBox& list, GuiWindow& window)
{
    const int h = list.GetRowHeight();
    RenderTarget* target = ScreenRenderer();
    DrawFrontEndList(list, window, kToggleListStyle, [&](int i, int top, const IntRect& r) {
        const IntRect icon = GetButtonIconRect(24);
        target->DrawTextureRect(IntRect{r.x + 10, top - 1, icon.width, icon.height}, icon,
                                GetGuiAtlas(ATLAS_BUTTON_BITS), kUiWhite, kBlendAlpha, 0);
        if (Font* font = TextFont())
            DrawTextAligned(target, *font, r.x + 80, list.GetItem(i).text, kTextLeft, top + h / 2 + 1);
    });
}

int SettingsScreen::DrawControl(int controlId, int x, int y, int width, int height)
{
    if (state != MENU_SCREEN_OPEN)
        return 1;
    GuiWindow* window = GetWindow();
    GuiControl* control = window ? window->FindControl(controlId) : nullptr;
    if (!control)
        return 1;
    // The cast relies on the constructor having added kToggles as a list box; keep the id for that
    // kind of control.
    if (controlId == kToggles)
        DrawToggleList(*static_cast<GuiListBox*>(control), *window);
    else if (control->GetType() == GuiTypeSlider)
        DrawOptionButton(*control, IntRect{x, y, width, height}, ButtonGrow());
    else
        DrawMenuButton(*control, IntRect{x, y, width, height}, ButtonGrow(), false);
    return 1;
}

// ---- Speech picker -----------------------------------------------------------------------------

SpeechPickerScreen::SpeechPickerScreen()
{
    CreateScreenWindow(*this, IntRect{0, 0, kScreenFrameWidth, kScreenFrameHeight});
    if (GuiWindow* w = GetWindow()) {
        AddMenuButton(*w, kDone, "GEN_DONE", 7, 6);
        if (GuiListBox* l = w->AddListBox(kAllied, Moved(GetHalfPanelRect(2, true), 130), 0, nullptr, ""))
            l->SetVisibleRows(3);
        if (GuiListBox* l = w->AddListBox(kEnemy, Moved(GetHalfPanelRect(2, false), 130), 0, nullptr, ""))
            l->SetVisibleRows(3);
    }
}

// Fills the pack table and one of the two lists. Both lists share the table, so the count restarts
// at 0 and a second call rewrites the same six entries instead of adding six more. An item's value
// is its index in the table, which is filled even when the list is missing.
void SpeechPickerScreen::BuildPackList(int listId)
{
    GuiListBox* list = ListOf(GetWindow(), listId);
    if (list)
        list->Clear();
    packCount = 0;
    for (int i = 0; i < 6; ++i) {
        PackEntry& e = packs[i];
        e.title = LookupString(kSpeechTitles[i]);
        e.folder = kSpeechFolders[i];
        e.tableIndex = i;
        if (list)
            list->AddItem(e.title, i);
        ++packCount;
    }
    if (list)
        list->SetVisibleRows(3);
}

// Opening turns the stored folder names into indices and remembers them; closing applies the sides
// whose index has changed. Side 1 is the allied one and side 0 the enemy. The profile is changed
// but not saved here: the settings screen, which Done reopens, saves it when it closes in turn.
int SpeechPickerScreen::OnActivate(bool open)
{
    Game* game = Game::Instance();
    Profile* profile = TheProfile();
    if (open) {
        BuildPackList(kAllied);
        BuildPackList(kEnemy);
        for (int side = 0; side < 2; ++side) {
            // Without a profile or a matching folder the choice stays at pack 0. The same 0 is
            // remembered as the opening choice, so closing without a click does not overwrite the
            // stored name.
            choice[side] = 0;
            for (int i = 0; i < packCount && profile; ++i)
                if (SameName(packs[i].folder, profile->GetSpeechPack(side))) {
                    choice[side] = i;
                    break;
                }
            choiceAtOpening[side] = choice[side];
        }
        return 1;
    }
    bool changed = false;
    for (int side = 1; side >= 0; --side) {
        if (choice[side] == choiceAtOpening[side] || choice[side] < 0 || choice[side] >= packCount)
            continue;
        changed = true;
        if (game && game->GetSoundManager())
            game->GetSoundManager()->SetSpeechPack(side, packs[choice[side]].folder);
        if (profile)
            profile->SetSpeechPack(side, packs[choice[side]].folder);
    }
    // Bit 0x04 means speech off. Choosing a different pack clears it, so the new voice is heard;
    // closing with the old choices leaves the bit as it was.
    if (changed && profile)
        profile->SetFlags(profile->GetFlags() & ~0x04u);
    return 1;
}

int SpeechPickerScreen::OnButton(bool pressed, int controlId)
{
    if (state != MENU_SCREEN_OPEN)
        return 1;
    if (pressed)
        return 0;
    if (controlId == kDone) {
        PlayScreenSound(kUiSoundClick);
        CloseScreen(*this);
        MenuScreen* settings = TheScreens().settings;
        // The settings screen is reopened with the type it last had, so its own Done still leads
        // back to the pause screen or the main menu, whichever it came from.
        OpenAtPointer(settings, settings ? settings->type : SCREEN_SETTINGS_FROM_MENU);
    } else if (controlId == kAllied || controlId == kEnemy) {
        if (GuiListBox* list = ListOf(GetWindow(), controlId)) {
            // A click just records the index; the sound manager and the profile hear of it on
            // closing. Values outside the table are dropped, since the drawing code uses the
            // choice as an index.
            const int v = list->GetSelectedItem().value;
            if (v >= 0 && v < packCount)
                choice[controlId == kAllied ? 1 : 0] = v;
        }
    }
    return 1;
}

// Draws the rows with a mark beside the chosen pack, then two centred lines above the list: the
// side's heading and the chosen pack's title. The range checks keep a bad item value or choice
// from indexing past the table.
void SpeechPickerScreen::DrawPackList(GuiListBox& list, GuiWindow& window, int side)
{
    const int h = list.GetRowHeight();
    RenderTarget* target = ScreenRenderer();
    DrawFrontEndList(list, window, kPackListStyle, [&](int i, int top, const IntRect& r) {
        const int v = list.GetItem(i).value;
        if (v < 0 || v >= packCount)
            return;
        if (Font* font = TextFont())
            DrawTextAligned(target, *font, r.x + 80, packs[v].title, kTextLeft, top + h / 2 - 1);
        if (v == choice[side])
            target->DrawTextureRect(IntRect{r.x + 23, top + 10, 50, 50}, GetButtonIconRect(6),
                                    GetGuiAtlas(ATLAS_BUTTON_BITS), kUiWhite, kBlendAlpha, 0);
    });
    const IntRect r = InWindow(list.GetRect(), window);
    const int cx = r.x + r.width / 2;
    if (Font* font = SmallFont())
        DrawTextAligned(target, *font, cx, LookupString(side == 1 ? "DLC_SPEECH_ALLIED" : "DLC_SPEECH_ENEMY"),
                        kTextCentre, r.y - 100);
    if (Font* font = TextFont(); font && choice[side] >= 0 && choice[side] < packCount) {
        EngineString title("@C[4]");
        title.Append(packs[choice[side]].title);
        DrawTextAligned(target, *font, cx, title, kTextCentre, r.y - 70);
    }
}

int SpeechPickerScreen::DrawControl(int controlId, int x, int y, int width, int height)
{
    if (state != MENU_SCREEN_OPEN)
        return 1;
    if (controlId == kAllied || controlId == kEnemy) {
        // A list that was found implies a window, so dereferencing GetWindow is fine inside this
        // branch.
        if (GuiListBox* list = ListOf(GetWindow(), controlId))
            DrawPackList(*list, *GetWindow(), controlId == kAllied ? 1 : 0);
        return 1;
    }
    return MenuScreen::DrawControl(controlId, x, y, width, height);
}

// ---- Credits -----------------------------------------------------------------------------------

CreditsScreen::CreditsScreen()
{
    CreateScreenWindow(*this, IntRect{0, 0, kScreenFrameWidth, kScreenFrameHeight});
    if (GuiWindow* w = GetWindow())
        AddMenuButton(*w, kDone, "GEN_DONE", 7, 6);
    LoadCredits("Credits_NoURL");
}

CreditsScreen::~CreditsScreen()
{
    if (portrait && GetEngine())
        DeleteTexture(portrait);
}

// The old lines go first, so a missing script or font leaves hasLines false and the panel without
// a scroll. The line height keeps its earlier value when the font reports no positive spacing.
void CreditsScreen::LoadCredits(std::string_view name)
{
    lines.Clear();
    hasLines = false;
    Font* font = TextFont();
    if (font)
        lineHeight = font->GetLineSpacing() > 0 ? font->GetLineSpacing() : lineHeight;
    ScriptReader reader;
    if (!reader.Open(name) || !font)
        return;
    LoadCreditsText(reader.WholeText(), *font);
}

// Wraps the text for the given font. The lines and their height must come from the font they are
// drawn with, so call this again after a font change.
void CreditsScreen::LoadCreditsText(const EngineString& text, const Font& font)
{
    lines.Clear();
    if (font.GetLineSpacing() > 0)
        lineHeight = font.GetLineSpacing();
    MakeWrappedText(450, text, font, lines);
    hasLines = lines.GetCount() > 0;
}

void CreditsScreen::Restart()
{
    scrollStart = ScreenClockSeconds();
}

// The old picture is deleted on closing and also before a new one is loaded, so opening twice in a
// row does not leak it. Opening starts the scroll from the beginning.
int CreditsScreen::OnActivate(bool open)
{
    if (portrait && GetEngine())
        DeleteTexture(portrait);
    portrait = 0;
    if (open) {
        if (GetEngine())
            portrait = LoadTexture("Comic/general", 0);
        Restart();
    }
    return 1;
}

int CreditsScreen::OnButton(bool pressed, int controlId)
{
    if (state != MENU_SCREEN_OPEN)
        return 1;
    if (pressed)
        return 0;
    if (controlId == kDone) {
        PlayScreenSound(kUiSoundClick);
        CloseScreen(*this);
        // Leaves through the game state rather than by opening the main menu directly, as the
        // other side screens do.
        if (Game* game = Game::Instance())
            game->SetGameState(STATE_FRONT_END);
    }
    return 1;
}

int CreditsScreen::DrawControl(int controlId, int x, int y, int width, int height)
{
    if (state != MENU_SCREEN_OPEN)
        return 1;
    GuiWindow* window = GetWindow();
    if (GuiControl* control = window ? window->FindControl(controlId) : nullptr)
        DrawMenuButton(*control, IntRect{x, y, width, height}, 0, false);
    return 1;
}

bool CreditsScreen::DrawPanel(GuiWindow& window)
{
    RenderTarget* target = ScreenRenderer();
    if (!target)
        return true;
    target->ResolveCopy();
    DrawZoomerPanel(window);
    DrawPanelPicture(portrait, window.GetRect());
    if (hasLines)
        DrawScroll(IntRect{window.x + 40, window.y + 100, 426, 500});
    return true;
}

// Supplies the text font and the current clock. DrawScrollWith takes both as parameters, so its
// result depends on the time it is handed and not on when it runs.
void CreditsScreen::DrawScroll(const IntRect& box)
{
    if (Font* font = TextFont())
        DrawScrollWith(*font, ScreenRenderer(), box, ScreenClockSeconds());
}

// Draws kRows rows that move up as time passes, with the position computed from the elapsed time
// rather than added up per frame, so a slow frame does not slow the scroll. The top row fades out
// while the bottom one fades in. After the last line it grants an award and starts over.
void CreditsScreen::DrawScrollWith(Font& fontRef, RenderTarget* target, const IntRect& box, float now)
{
    Font* font = &fontRef;
    const int n = kRows;
    // At least 1, because the fade divides by it.
    const int L = lineHeight > 0 ? lineHeight : 1;
    const float t = std::max(0.0f, now - scrollStart);
    // A thousandth of a line against float noise, so that a time on a line's boundary (1.4 s =
    // two lines) counts as that line and half a line as half.
    const double passed = double(t) / double(kSecondsPerLine) + 1e-3;
    const int base = int(passed) - n;
    // How far the rows have moved up within the current line, in pixels from 0 to L - 1. When it
    // wraps to 0, base grows by one, so a line moves to the row above without a jump.
    const int frac = int((passed - std::floor(passed)) * double(L));
    const int top = box.y + box.height / 2 - ((n - 2) * L) / 2;
    for (int i = 0; i < n; ++i) {
        const int y = top + i * L - frac;
        const int k = base + i;
        if (k < 0 || k >= lines.GetCount())
            continue;
        int alpha = 255;
        // With L = 20 and frac = 5 the top row has alpha 255 - 63 = 192 and the bottom row 63. The
        // rows between stay opaque.
        if (i == 0)
            alpha = 255 - frac * 255 / L;
        else if (i == n - 1)
            alpha = frac * 255 / L;
        alpha = alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
        EngineString text = lines.GetLine(k);
        uint32_t r = 255, g = 255, b = 255;
        // A leading # marks a line to be drawn in orange and is removed before drawing. The test
        // is made on the wrapped line, not on the source paragraph.
        if (text.At(0) == u'#') {
            r = 255, g = 128, b = 0;
            text = text.AfterMatchText("#");
        }
        const uint32_t a = uint32_t(alpha);
        // The colour is multiplied by its alpha as well as carrying it: white at alpha 63 gives
        // channels of 255 * 63 / 256 = 62. Changing the alpha alone would leave a fading row too
        // bright or too dark.
        font->SetColourSlot(0, (a << 24) | (((r * a) >> 8) << 16) | (((g * a) >> 8) << 8) | ((b * a) >> 8));
        DrawTextAligned(target, *font, box.x + box.width / 2, text, kTextCentre, y);
    }
    // The slot belongs to the font, which other screens use too; without the reset their text
    // would take on the last row's colour and fade.
    font->SetColourSlot(0, 0xFFFFFFFFu);
    // With 10 lines the box is empty from base 10 on, and base 11 restarts it, so one blank line's
    // time passes in between. The award is requested at each completed pass, and setting
    // scrollStart to now makes the next frame begin from an empty box.
    if (lines.GetCount() < base) {
        if (Game* game = Game::Instance(); game && game->GetAchievements())
            game->GetAchievements()->AwardAchievement(0);
        scrollStart = now;
    }
}

// ---- Achievements ------------------------------------------------------------------------------

namespace {

// Null without a game or its achievements. The helpers below turn that into neutral values, so the
// drawing code needs no checks of its own for them.
const Achievements* TheAchievements()
{
    Game* game = Game::Instance();
    return game ? game->GetAchievements() : nullptr;
}

// An award's title, earned or not-earned text and points (empty and 0 without achievements).
EngineString AwardTitle(int id)
{
    const Achievements* a = TheAchievements();
    return a ? a->GetEntry(id).title : EngineString();
}

int AwardPoints(int id)
{
    const Achievements* a = TheAchievements();
    return a ? a->GetEntry(id).points : 0;
}

bool Earned(int id)
{
    const Achievements* a = TheAchievements();
    return a && a->IsEarned(id);
}

int IconSheet()
{
    const Achievements* a = TheAchievements();
    return a ? a->GetIconSheet() : 0;
}

IntRect IconCell(int id)
{
    return Achievements::IconCell(id);
}

} // namespace

AchievementsScreen::AchievementsScreen()
{
    CreateScreenWindow(*this, IntRect{0, 0, kScreenFrameWidth, kScreenFrameHeight});
    if (GuiWindow* w = GetWindow()) {
        AddMenuButton(*w, kBack, "GEN_BACK", 6, 9);
        if (GuiListBox* l = w->AddListBox(kList, GetHalfPanelRect(4, false), 0, nullptr, ""))
            l->SetVisibleRows(6);
    }
}

// Lists ids 0 to 15 without 1, which makes 15 rows. From there on the row index and the id differ:
// row 1 holds id 2. Use the item's value, not its index, to find an award.
void AchievementsScreen::FillList()
{
    GuiListBox* list = ListOf(GetWindow(), kList);
    if (!list)
        return;
    list->Clear();
    for (int id = 0; id < 16; ++id)
        if (id != 1)
            list->AddItem(AwardTitle(id), id);
    list->SetVisibleRows(6);
}

// Refilled at each opening, so the titles match the achievements as they are then.
int AchievementsScreen::OnActivate(bool open)
{
    if (open)
        FillList();
    return 1;
}

int AchievementsScreen::OnButton(bool pressed, int controlId)
{
    if (state != MENU_SCREEN_OPEN)
        return 1;
    if (pressed)
        return 0;
    if (controlId == kBack) {
        PlayScreenSound(kUiSoundClick);
        CloseScreen(*this);
        OpenAtPointer(TheScreens().mainMenu, SCREEN_MAIN_MENU);
    } else if (controlId == kList) {
        if (GuiListBox* list = ListOf(GetWindow(), kList)) {
            const int v = list->GetSelectedItem().value;
            // Accepts the ids the award tables are asked for, 0 to 15. The choice stays in shown
            // and is drawn by DrawDetails on the next frame.
            if (v >= 0 && v < 16)
                shown = v;
        }
    }
    return 1;
}

// An award not yet earned gets a darkened icon and a colour code in front of its title; an earned
// one is drawn in full colour. The earned state is asked for while drawing, so a new award shows
// without refilling the list.
void AchievementsScreen::DrawAwardList(GuiListBox& list, GuiWindow& window)
{
    const int h = list.GetRowHeight();
    RenderTarget* target = ScreenRenderer();
    const int sheet = IconSheet();
    DrawFrontEndList(list, window, kAwardListStyle, [&](int i, int top, const IntRect& r) {
        const int id = list.GetItem(i).value;
        if (id < 0 || id >= 16)
            return;
        const bool earned = Earned(id);
        target->DrawTextureRect(IntRect{r.x + 18, top + 7, 64, 64}, IconCell(id), sheet,
                                earned ? kUiWhite : 0xFF404040u, kBlendAlpha, 0);
        EngineString title(earned ? "" : "@C[3]");
        title.Append(list.GetItem(i).text);
        if (Font* font = TextFont())
            DrawTextAligned(target, *font, r.x + 87, title, kTextLeft, top + h / 2);
    });
}

// Draws the chosen award with its points and text, or a prompt while shown is out of range, then
// the totals at the bottom and the panel art. It uses the render target unchecked, so the caller
// must have made sure there is one.
void AchievementsScreen::DrawDetails(const IntRect& box)
{
    RenderTarget* target = ScreenRenderer();
    Font* small = SmallFont();
    constexpr int m = 20;
    if (small) {
        TextLines wrapped;
        EngineString text("@C[4]");
        if (shown < 0 || shown >= 16) {
            text.Append(LookupString("ACH_PLEASETAP"));
        } else {
            target->DrawTextureRect(IntRect{box.x + 14, box.y + 11, 64, 64}, IconCell(shown), IconSheet(),
                                    kUiWhite, kBlendAlpha, 0);
            if (Font* font = TextFont())
                DrawTextAligned(target, *font, box.x + 84, AwardTitle(shown), kTextLeft, box.y + 30);
            char points[96];
            // The temporary UTF-8 string lives until the end of this statement, so its pointer is
            // valid for the call. The buffer size limits the output, and a longer translation is
            // cut off.
            std::snprintf(points, sizeof points, "@C[3]%i %s", AwardPoints(shown),
                          LookupString("ACH_POINTS").ToUtf8().c_str());
            DrawTextAligned(target, *small, box.x + 84, EngineString::FromUtf8(points), kTextLeft,
                            box.y + 60);
            if (const Achievements* a = TheAchievements())
                text.Append(Earned(shown) ? a->GetEntry(shown).earnedText : a->GetEntry(shown).notEarnedText);
        }
        // The margin m is taken off on both sides, so the text is wrapped to 40 pixels less than
        // the box.
        WrapText(wrapped, *small, text, box.width - 2 * m);
        DrawTextLines(target, *small, box.y + 140, wrapped, kTextLeft, box.x + m);
        // Only the listed awards count, so that the totals never exceed what the list shows.
        const GuiListBox* list = ListOf(GetWindow(), kList);
        // Without a list both counts stay 0 and the line reads "0 of 0 Awards".
        int earnedPoints = 0;
        int earned = 0;
        for (int i = 0; list && i < list->GetCount(); ++i) {
            const int id = list->GetItem(i).value;
            if (id >= 0 && id < 16 && Earned(id))
                ++earned, earnedPoints += AwardPoints(id);
        }
        char totals[96];
        std::snprintf(totals, sizeof totals, "%i of %i Awards", earned, list ? list->GetCount() : 0);
        DrawTextAligned(target, *small, box.x + m, EngineString(totals), kTextLeft, box.y + box.height - 24);
        std::snprintf(totals, sizeof totals, "%i %s", earnedPoints,
                      LookupString("ACH_POINTS").ToUtf8().c_str());
        DrawTextAligned(target, *small, box.x + box.width - m, EngineString::FromUtf8(totals), kTextRight,
                        box.y + box.height - 24);
    }
    target->DrawTextureRect(box, IntRect{0, 0, box.width, box.height}, GetGuiAtlas(ATLAS_UI_BITS), kUiWhite,
                            kBlendAlpha, 0);
}

int AchievementsScreen::DrawControl(int controlId, int x, int y, int width, int height)
{
    if (state != MENU_SCREEN_OPEN)
        return 1;
    if (controlId == kList) {
        if (GuiListBox* list = ListOf(GetWindow(), kList))
            DrawAwardList(*list, *GetWindow());
        return 1;
    }
    return MenuScreen::DrawControl(controlId, x, y, width, height);
}

// The target is checked here on behalf of DrawDetails. The half-panel rectangle is relative to the
// window and has to be shifted before it is drawn.
bool AchievementsScreen::DrawPanel(GuiWindow& window)
{
    RenderTarget* target = ScreenRenderer();
    if (!target)
        return true;
    target->ResolveCopy();
    DrawZoomerPanel(window);
    DrawDetails(InWindow(GetHalfPanelRect(3, true), window));
    return true;
}
