// The way into a skirmish or pass-and-play battle: the map picker, the two start screens and
// the cash options.
#include "screens/FrontEndScreens.h"
#include "screens/FrontEndSupport.h"

#include "battle/StringTable.h"
#include "core/DataFile.h"
#include "core/Engine.h"
#include "core/ScriptReader.h"
#include "game/Game.h"
#include "game/GlobalAssets.h"
#include "game/Profile.h"
#include "render/RenderDevice.h"
#include "render/RenderTarget.h"
#include "render/TextureTable.h"
#include "screens/BattleMenus.h"
#include "screens/ScreenPainters.h"
#include "screens/Screens.h"
#include "ui/Font.h"

#include <algorithm>

using namespace frontend;

namespace {

// The screen set holds the picker through a more general pointer, so the cast yields null both
// when no picker exists and when the object is of another type. Callers here test the result
// before use.
PickMapScreen* ThePicker()
{
    return dynamic_cast<PickMapScreen*>(TheScreens().pickMap);
}

// A folder this long cannot be a real map's and would be cut by the profile's fixed fields.
constexpr int kMaxFolderLength = 127;

// Default way to reach a map's details, used by ReadDetails when its caller passes no opener. The
// folder is copied first because AppendText changes the string it is called on.
bool OpenDetailsFile(const EngineString& folder, ScriptReader& reader)
{
    EngineString name(folder);
    name.AppendText("/details");
    return reader.Open(name) != 0;
}

// Reads "<folder>/details": title, subtitle and size class; false without a "NAMES" section.
bool ReadDetails(const EngineString& folder, MapEntry& entry,
                 bool (*open)(const EngineString&, ScriptReader&) = nullptr)
{
    // The reader is opened and the section found before the entry is touched, so a false result
    // leaves every field as it was. Callers rely on that: LoadMapListFrom fills in its fallbacks
    // afterwards, SelectMap beforehand.
    ScriptReader reader;
    if (!(open ? open : OpenDetailsFile)(folder, reader) || !reader.FindBlock("NAMES", true))
        return false;
    // The order of these reads is the file format: title line, subtitle line, then the size
    // number.
    entry.title = reader.ReadLine();
    entry.subtitle = reader.ReadLine();
    // Size starts at 0 so that a read which stores nothing yields class 0. The clamp keeps the
    // class usable as an index into the three size captions of DrawPanel: 7 becomes 2 and -1
    // becomes 0.
    int size = 0;
    reader.ReadInt(size);
    entry.sizeClass = std::clamp(size, 0, 2);
    return true;
}

// Brings a caller's path to the form in which LoadMapListFrom stores folders. Without it a path
// with backslashes would match no entry, since EqualsNoCase is relied on for letter case alone.
EngineString ForwardSlashed(std::string_view path)
{
    EngineString p = EngineString::FromUtf8(path);
    p.ToForwardSlashes();
    return p;
}

// The rectangle is the row strip's source in the button atlas, 406 by 80 at y 620; 432 is the y in
// the UI atlas where the frame art begins. DrawFrontEndListRows reads both.
constexpr FrontEndListStyle kMapListStyle{IntRect{0, 620, 406, 80}, 432};

} // namespace

// ---- Map picker --------------------------------------------------------------------------------

PickMapScreen::PickMapScreen() : currentFolder("?")
{
    // The folder starts as "?", which matches no ordinary folder name, so the first SelectMap is
    // not mistaken for a repeat of the current map.
    CreateScreenWindow(*this, IntRect{0, 0, kScreenFrameWidth, kScreenFrameHeight});
    if (GuiWindow* w = GetWindow()) {
        AddMenuButton(*w, kSelect, "GEN_SELECT", 6, 6);
        if (GuiListBox* list = w->AddListBox(kList, GetHalfPanelRect(4, false), 0, nullptr, ""))
            list->SetVisibleRows(6);
    }
    // The list is read at construction as well as on each opening, because SelectMap accepts only
    // listed maps and SelectMapEntry can call it before the picker has been shown.
    LoadMapList(kListPath);
}

// The current map's thumbnail is the one texture this class loads, as list entries keep handle 0.
// It is released only while an engine still exists, the same condition under which SelectMap loads
// it.
PickMapScreen::~PickMapScreen()
{
    if (current.thumbnail && GetEngine())
        DeleteTexture(current.thumbnail);
}

// Names in the list file are relative to that file's own folder, which is passed on as the base.
// If the file cannot be opened, the maps read earlier stay in place.
void PickMapScreen::LoadMapList(std::string_view listPath)
{
    ScriptReader reader;
    if (!reader.Open(listPath))
        return;
    LoadMapListFrom(reader, FolderOfPath(listPath));
}

// Rebuilds the map table from one folder name per line. The first empty name ends the list, so
// anything after it is ignored, and reading also stops once kMaxMaps entries are stored.
void PickMapScreen::LoadMapListFrom(ScriptReader& reader, std::string_view base)
{
    count = 0;
    while (count < kMaxMaps) {
        const EngineString name = reader.ReadLine();
        if (name.IsEmpty())
            break;
        // Base and name are joined without a separator, so the base has to bring its own trailing
        // slash: "maps/" and "ridge" give "maps/ridge", whose details are then looked for in
        // "maps/ridge/details".
        EngineString folder = EngineString::FromUtf8(base);
        folder.Append(name);
        folder.ToForwardSlashes();
        // A skipped name uses up no slot, because count rises only at the end of the loop; the
        // next good name takes the same entry.
        if (folder.Length() > kMaxFolderLength)
            continue;
        MapEntry& e = maps[count];
        e.folder = folder;
        e.thumbnail = 0;
        // A map whose details cannot be read is still listed, under its folder name. The slot may
        // hold data from an earlier load, which is why each field is set again here.
        if (!ReadDetails(folder, e, openDetails)) {
            e.title = folder;
            e.subtitle = EngineString("no subtitle");
            // A map without details has no size of its own to keep from an earlier entry.
            e.sizeClass = 0;
        }
        ++count;
    }
}

// Each item's value is its index in maps, and items are added in table order with none left out,
// so row number and map index agree. OnButton depends on the value, OnActivate on the row number.
void PickMapScreen::FillList()
{
    GuiListBox* list = ListOf(GetWindow(), kList);
    if (!list)
        return;
    list->Clear();
    for (int i = 0; i < count; ++i)
        list->AddItem(maps[i].title.IsEmpty() ? maps[i].folder : maps[i].title, i);
    list->SetVisibleRows(6);
}

// Makes a listed map the current one. The path is stored in the profile, the old thumbnail is
// swapped for the new one, and the details are read afresh. An unlisted path changes nothing, and
// neither does the map already current, which spares a texture reload.
void PickMapScreen::SelectMap(std::string_view path)
{
    const EngineString p = ForwardSlashed(path);
    int found = -1;
    for (int i = 0; i < count && found < 0; ++i)
        if (maps[i].folder.EqualsNoCase(p))
            found = i;
    if (found < 0 || currentFolder.EqualsNoCase(p))
        return;
    currentFolder = p;
    if (Profile* profile = TheProfile())
        profile->SetMapPath(p.ToUtf8());
    if (current.thumbnail && GetEngine())
        DeleteTexture(current.thumbnail);
    // The handle is cleared even when no engine is there to load a new picture, so that a released
    // texture is not drawn or deleted a second time.
    current.thumbnail = 0;
    if (GetEngine()) {
        EngineString picture(p);
        picture.AppendText("/thumbnail");
        current.thumbnail = LoadTexture(picture.ToUtf8(), 0);
    }
    current.folder = p;
    // These are the fallbacks for a map without readable details. They must be written before
    // ReadDetails, which overwrites them on success and leaves them alone on failure.
    current.title = p;
    current.subtitle = EngineString("no subtitle");
    current.sizeClass = 0;
    ReadDetails(p, current, openDetails);
}

// An unknown path gets the first map's title, and an empty list gives an empty string. A caller
// therefore cannot tell from the result whether the path was found.
EngineString PickMapScreen::GetMapTitle(std::string_view path) const
{
    const EngineString p = ForwardSlashed(path);
    for (int i = 0; i < count; ++i)
        if (maps[i].folder.EqualsNoCase(p))
            return maps[i].title;
    return count > 0 ? maps[0].title : EngineString();
}

// Opening reads the list file again, refills the list box and marks the row of the profile's map;
// if that map is not listed, no row is selected here. Closing saves the profile, which is when a
// path set by SelectMap gets written out.
int PickMapScreen::OnActivate(bool open)
{
    Profile* profile = TheProfile();
    if (!open) {
        if (profile)
            profile->Save();
        return 1;
    }
    LoadMapList(kListPath);
    FillList();
    if (GuiListBox* list = ListOf(GetWindow(), kList); list && profile) {
        const EngineString p = EngineString::FromUtf8(profile->GetMapPath());
        for (int i = 0; i < count; ++i)
            if (maps[i].folder.EqualsNoCase(p)) {
                list->SetSelection(i);
                break;
            }
    }
    return 1;
}

int PickMapScreen::OnButton(bool pressed, int controlId)
{
    // Input counts only once the screen is fully open, so a click during the zoom cannot start a
    // second change of screen. Actions run on the release call; the press call just returns 0.
    if (state != MENU_SCREEN_OPEN)
        return 1;
    if (pressed)
        return 0;
    // Select has nothing to store, because a click in the list has already run SelectMap. It only
    // leads back to the start screen that matches the type this picker was opened with.
    if (controlId == kSelect) {
        PlayScreenSound(kUiSoundClick);
        CloseScreen(*this);
        if (type == SCREEN_PICK_MAP_PASS_AND_PLAY)
            OpenAtPointer(TheScreens().passAndPlay, SCREEN_PASS_AND_PLAY);
        else
            OpenAtPointer(TheScreens().skirmish, SCREEN_SKIRMISH_OPTIONS);
    } else if (controlId == kList) {
        PlayScreenSound(kUiSoundClick);
        if (GuiListBox* list = ListOf(GetWindow(), kList)) {
            const int v = list->GetSelectedItem().value;
            // The value is checked against the table before it is used as an index, so a click
            // that leaves no valid item selected is ignored.
            if (v >= 0 && v < count) {
                const std::string folder = maps[v].folder.ToUtf8();
                SelectMap(folder);
            }
        }
    }
    return 1;
}

void PickMapScreen::DrawMapList(GuiListBox& list, GuiWindow& window)
{
    const int h = list.GetRowHeight();
    // The shared list routine draws strips and frame and calls back for the content of each
    // visible row. Here that is the title alone, centred across the list and at half the row
    // height.
    DrawFrontEndList(list, window, kMapListStyle, [&](int i, int top, const IntRect& r) {
        if (Font* font = TextFont())
            DrawTextAligned(ScreenRenderer(), *font, r.x + r.width / 2 - 1, list.GetItem(i).text, kTextCentre,
                            top + h / 2);
    });
}

int PickMapScreen::DrawControl(int controlId, int x, int y, int width, int height)
{
    if (state != MENU_SCREEN_OPEN)
        return 1;
    if (controlId == kList) {
        if (GuiListBox* list = ListOf(GetWindow(), kList))
            DrawMapList(*list, *GetWindow());
        return 1;
    }
    return MenuScreen::DrawControl(controlId, x, y, width, height);
}

// Draws the picture unscaled, leaving out its last 5 columns and rows: a 405 by 235 texture covers
// 400 by 230 pixels. False means nothing was drawn, and both panels then leave out the texts that
// belong to the map.
bool DrawMapThumbnail(const MapEntry& map, int x, int y)
{
    RenderTarget* target = ScreenRenderer();
    if (!target || !map.thumbnail)
        return false;
    const int w = GetTextureWidth(map.thumbnail) - 5;
    const int h = GetTextureHeight(map.thumbnail) - 5;
    target->DrawTextureRect(IntRect{x, y, w, h}, IntRect{0, 0, w, h}, map.thumbnail, kUiWhite, kBlendAlpha,
                            0);
    return true;
}

bool PickMapScreen::DrawPanel(GuiWindow& window)
{
    RenderTarget* target = ScreenRenderer();
    if (!target)
        return true;
    target->ResolveCopy();
    DrawZoomerPanel(window);
    // Without a thumbnail the panel stays bare, with no title, size or subtitle.
    if (!DrawMapThumbnail(current, window.x + 40, window.y + 100))
        return true;
    const int bx = window.x + 40;
    const int by = window.y + 340;
    Font* font = SmallFont();
    if (!font)
        return true;
    DrawTextAligned(target, *font, bx, current.title, kTextLeft, by + 14);
    static constexpr const char* kSizes[3] = {"(compact)", "(medium)", "(large)"};
    EngineString size("@C[3]");
    size.AppendText(kSizes[std::clamp(current.sizeClass, 0, 2)]);
    // The size is right-aligned at bx + 422 and the subtitle below is wrapped to the same 422
    // pixels, so both end at one right edge. Change the two numbers together.
    DrawTextAligned(target, *font, bx + 422, size, kTextRight, by + 14);
    EngineString subtitle("@C[4]");
    subtitle.Append(current.subtitle);
    TextLines lines;
    WrapText(lines, *font, subtitle, 422);
    DrawTextLines(target, *font, by + 50, lines, kTextLeft, bx);
    return true;
}

// Lets code that does not know the picker class choose a map. With no picker the call does
// nothing.
void SelectMapEntry(std::string_view path)
{
    if (PickMapScreen* picker = ThePicker())
        picker->SelectMap(path);
}

std::string GetMapTitleEntry(std::string_view path)
{
    PickMapScreen* picker = ThePicker();
    return picker ? picker->GetMapTitle(path).ToUtf8() : std::string();
}

// ---- Skirmish and pass-and-play ----------------------------------------------------------------

MapGameScreen::MapGameScreen(bool skirmishScreen)
    : skirmish(skirmishScreen), pickMapId(skirmishScreen ? 87 : 83), optionsId(skirmishScreen ? 86 : 82),
      backId(skirmishScreen ? 88 : 84), playId(skirmishScreen ? 85 : 81)
{
    CreateScreenWindow(*this, IntRect{0, 0, kScreenFrameWidth, kScreenFrameHeight});
    if (GuiWindow* w = GetWindow()) {
        AddMenuButton(*w, pickMapId, "SKM_PICKMAP", 4, 8);
        AddMenuButton(*w, optionsId, "SKM_OPTIONS", 5, 2);
        AddMenuButton(*w, backId, "GEN_BACK", 6, 9);
        AddMenuButton(*w, playId, "GEN_PLAY", 7, 0);
    }
}

int MapGameScreen::OnButton(bool pressed, int controlId)
{
    if (state != MENU_SCREEN_OPEN)
        return 1;
    if (pressed)
        return 0;
    ScreenSet& s = TheScreens();
    if (controlId == pickMapId) {
        PlayScreenSound(kUiSoundClick);
        CloseScreen(*this);
        // The type passed along is how the shared picker, and likewise the cash screen below,
        // later knows which of the two start screens to return to.
        OpenAtPointer(s.pickMap, skirmish ? SCREEN_PICK_MAP_SKIRMISH : SCREEN_PICK_MAP_PASS_AND_PLAY);
    } else if (controlId == optionsId) {
        PlayScreenSound(kUiSoundClick);
        CloseScreen(*this);
        OpenAtPointer(s.passPlayOptions,
                      skirmish ? SCREEN_CASH_OPTIONS_SKIRMISH : SCREEN_CASH_OPTIONS_PASS_AND_PLAY);
    } else if (controlId == backId) {
        PlayScreenSound(kUiSoundClick);
        CloseScreen(*this);
        OpenAtPointer(s.gameType, SCREEN_GAME_TYPE);
    } else if (controlId == playId) {
        // With no current map the battle could not load: the screen stays and the profile
        // keeps its path.
        const PickMapScreen* picker = ThePicker();
        if (!picker || picker->GetCurrentMap().folder.IsEmpty()) {
            PlayScreenSound(kUiSoundFail);
            return 1;
        }
        PlayScreenSound(kUiSoundClick);
        CloseScreen(*this);
        Play();
    }
    return 1;
}

// The map path goes into the profile before the load state is requested, so it is in place
// whenever loading begins. OnButton has already made sure that there is a current map.
void MapGameScreen::Play()
{
    const PickMapScreen* picker = ThePicker();
    if (Profile* profile = TheProfile(); profile && picker)
        profile->SetMapPath(picker->GetCurrentMap().folder.ToUtf8());
    if (Game* game = Game::Instance())
        game->SetGameState(skirmish ? STATE_LOAD_SKIRMISH_MAP : STATE_LOAD_PASS_AND_PLAY_MAP);
}

bool MapGameScreen::DrawPanel(GuiWindow& window)
{
    RenderTarget* target = ScreenRenderer();
    if (!target)
        return true;
    target->ResolveCopy();
    DrawZoomerPanel(window);
    const PickMapScreen* picker = ThePicker();
    if (!picker || !DrawMapThumbnail(picker->GetCurrentMap(), window.x + 40, window.y + 100))
        return true;
    Font* font = SmallFont();
    // The strip is 240 wide from x 135, so its middle is 135 + 120 = 255, where the title is
    // centred. Moving one means moving the other.
    target->FillRectColour(IntRect{window.x + 135, window.y + 307, 240, 24}, kUiGrey, kBlendMultiplyInverse);
    if (font) {
        EngineString title("@C[4]");
        title.Append(picker->GetCurrentMap().title);
        DrawTextAligned(target, *font, window.x + 255, title, kTextCentre, window.y + 321);
    }
    IntRect box = GetHalfPanelRect(2, false);
    box.x += window.x;
    box.y += window.y;
    const Profile* profile = TheProfile();
    // Without a profile the table shows the default-constructed amounts.
    const CashOptions cash = profile ? profile->GetCashOptions() : CashOptions{};
    // Keys, amounts and heights run in parallel: both starting sums, then both turn bonuses, with
    // the blue side first in each pair. The other side's amounts are the same fields in both
    // modes; only the label changes between enemy and green.
    const char* keys[4] = {"SKM_STARTCASH_BLUE", skirmish ? "SKM_STARTCASH_ENEMY" : "SKM_STARTCASH_GREEN",
                           "SKM_BONUSCASH_BLUE", skirmish ? "SKM_BONUSCASH_ENEMY" : "SKM_BONUSCASH_GREEN"};
    const int amounts[4] = {cash.blueStartCash, cash.otherStartCash, cash.blueTurnBonus, cash.otherTurnBonus};
    const int ys[4] = {50, 90, 150, 190};
    for (int i = 0; i < 4 && font; ++i) {
        EngineString label("@C[4]@X[000] ");
        label.Append(LookupString(keys[i]));
        DrawTextAligned(target, *font, box.x + 15, label, kTextLeft, box.y + ys[i]);
        EngineString amount;
        FormatThousands(amounts[i], amount, 1);
        DrawTextAligned(target, *font, box.x + box.width - 15, amount, kTextRight, box.y + ys[i]);
    }
    // The box art is blended over the labels and amounts, so it has to be drawn after them.
    target->DrawTextureRect(box, IntRect{0, 400, 426, 233}, GetGuiAtlas(ATLAS_UI_BITS), kUiWhite, kBlendAlpha,
                            0);
    return true;
}

// ---- Cash options ------------------------------------------------------------------------------

PassPlayOptionsScreen::PassPlayOptionsScreen()
{
    CreateScreenWindow(*this, IntRect{0, 0, kScreenFrameWidth, kScreenFrameHeight});
    GuiWindow* w = GetWindow();
    if (!w)
        return;
    AddMenuButton(*w, kDone, "GEN_DONE", 7, 6);
    const char* captions[4] = {"SKM_STARTCASH_BLUE", "SKM_STARTCASH_GREEN", "SKM_BONUSCASH_BLUE",
                               "SKM_BONUSCASH_GREEN"};
    for (int i = 0; i < 4; ++i)
        if (GuiSlider* slider =
                w->AddSlider(kBlueStart + i, GetOptionButtonRect(i * 2), "", 4, nullptr, "")) {
            slider->SetHorizontal(1);
            // Nine steps, values 0 to 8, match the nine entries of the two amount tables.
            slider->SetStepCount(9);
            slider->SetKnobSize(32);
            slider->SetText(LookupString(captions[i]));
        }
}

namespace {

// Finds the slider position of a stored amount. Only an exact match counts; an amount missing from
// the table gives step 0. Taking the array by reference makes the compiler reject a table of any
// other length.
int StepOf(const int (&steps)[9], int amount)
{
    for (int i = 0; i < 9; ++i)
        if (steps[i] == amount)
            return i;
    return 0;
}

} // namespace

// Brings all four sliders in line with the profile: knob position, amount text and captions. It
// writes nothing back, so an amount that is not in the table shows as the first step while the
// profile keeps it.
void PassPlayOptionsScreen::RefreshSliders()
{
    GuiWindow* w = GetWindow();
    if (!w)
        return;
    const Profile* profile = TheProfile();
    const CashOptions cash = profile ? profile->GetCashOptions() : CashOptions{};
    const int amounts[4] = {cash.blueStartCash, cash.otherStartCash, cash.blueTurnBonus, cash.otherTurnBonus};
    for (int i = 0; i < 4; ++i) {
        GuiControl* c = w->FindControl(kBlueStart + i);
        // The type is checked before the static_cast, which does no check of its own.
        if (!c || c->GetType() != GuiTypeSlider)
            continue;
        auto* slider = static_cast<GuiSlider*>(c);
        // The first two sliders use the starting cash table and the last two the bonus table, the
        // same split as in OnSliderChanged.
        const int(&steps)[9] = i < 2 ? kStartCashSteps : kBonusCashSteps;
        const int step = StepOf(steps, amounts[i]);
        slider->SetValue(step);
        EngineString value("@X[000]");
        EngineString number;
        FormatThousands(steps[step], number, 1);
        value.Append(number);
        slider->SetTooltip(value);
    }
    const bool enemy = type == SCREEN_CASH_OPTIONS_SKIRMISH;
    if (GuiControl* c = w->FindControl(kOtherStart))
        c->SetText(LookupString(enemy ? "SKM_STARTCASH_ENEMY" : "SKM_STARTCASH_GREEN"));
    if (GuiControl* c = w->FindControl(kOtherBonus))
        c->SetText(LookupString(enemy ? "SKM_BONUSCASH_ENEMY" : "SKM_BONUSCASH_GREEN"));
}

int PassPlayOptionsScreen::OnActivate(bool open)
{
    if (open)
        RefreshSliders();
    else if (Profile* profile = TheProfile())
        profile->Save();
    return 1;
}

// Turns a slider position into an amount and stores it. Ids outside kBlueStart to kOtherBonus are
// turned away first, which is what lets the switch treat its default case as the other side's
// bonus.
int PassPlayOptionsScreen::OnSliderChanged(int controlId, int value)
{
    Profile* profile = TheProfile();
    if (!profile || controlId < kBlueStart || controlId > kOtherBonus)
        return 1;
    // A press during the zoom moves nothing: the knob goes back to the stored amount.
    if (state != MENU_SCREEN_OPEN) {
        RefreshSliders();
        return 1;
    }
    // The position becomes an array index, so it is held to 0 to 8: a value of 12 picks the last
    // amount.
    const int step = std::clamp(value, 0, 8);
    // The whole set is fetched, one field changed and the set stored again, which keeps the other
    // three amounts.
    CashOptions cash = profile->GetCashOptions();
    switch (controlId) {
    case kBlueStart:
        cash.blueStartCash = kStartCashSteps[step];
        break;
    case kOtherStart:
        cash.otherStartCash = kStartCashSteps[step];
        break;
    case kBlueBonus:
        cash.blueTurnBonus = kBonusCashSteps[step];
        break;
    default:
        cash.otherTurnBonus = kBonusCashSteps[step];
        break;
    }
    profile->SetCashOptions(cash); // marks the profile dirty
    // Refreshing from the profile puts the knob on its exact step and renews the amount text
    // beside the new value.
    RefreshSliders();
    return 1;
}

int PassPlayOptionsScreen::OnButton(bool pressed, int controlId)
{
    if (state != MENU_SCREEN_OPEN)
        return 1;
    if (pressed)
        return 0;
    if (controlId == kDone) {
        PlayScreenSound(kUiSoundClick);
        CloseScreen(*this);
        if (type == SCREEN_CASH_OPTIONS_SKIRMISH)
            OpenAtPointer(TheScreens().skirmish, SCREEN_SKIRMISH_OPTIONS);
        else
            OpenAtPointer(TheScreens().passAndPlay, SCREEN_PASS_AND_PLAY);
    }
    return 1;
}

int PassPlayOptionsScreen::DrawControl(int controlId, int x, int y, int width, int height)
{
    // No controls are drawn until the screen is fully open. Sliders have a painter of their own;
    // everything else is drawn as a menu button.
    if (state != MENU_SCREEN_OPEN)
        return 1;
    GuiWindow* window = GetWindow();
    GuiControl* control = window ? window->FindControl(controlId) : nullptr;
    if (!control)
        return 1;
    if (control->GetType() == GuiTypeSlider)
        DrawOptionButton(*control, IntRect{x, y, width, height}, ButtonGrow());
    else
        DrawMenuButton(*control, IntRect{x, y, width, height}, ButtonGrow(), false);
    return 1;
}
