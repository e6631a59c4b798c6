// The front end: the menus the player moves through before a battle. Every one is a singleton
// that hands over by closing itself and opening the next; none keeps a history. They share a
// backdrop (the menu picture centred on the screen), a description panel and one way of
// drawing their list boxes.
#pragma once

#include "screens/ScreenWindow.h"
#include "ui/Text.h"

#include <string>
#include <string_view>

class GuiListBox;
class ScriptReader;
class Font;
class RenderTarget;

// A menu of the front end: the menu picture behind it, also while it zooms.
class FrontEndScreen : public MenuScreen
{
public:
    void DrawBackdrop() override;

protected:
    // The description panel: the key's text wrapped into the lines, and the lines drawn in
    // the right half-panel box with its frame.
    static void WrapDescription(TextLines& lines, const char* key);
    static void DrawDescription(GuiWindow& window, const TextLines& lines);
};

// The list painters' shared pattern: rows cut by the scissor, the row strip (glowing while
// held), the row's contents, then the frame. The row callback draws the contents at the row's
// top (screen pixels).
struct FrontEndListStyle
{
    IntRect strip;
    int frameY = 0;
};
template <class RowFn>
void DrawFrontEndList(GuiListBox& list, const GuiWindow& window, const FrontEndListStyle& style, RowFn row);
// Non-template core of the painter: calls row(index, top, rect) for each visible row.
void DrawFrontEndListRows(GuiListBox& list, const GuiWindow& window, const FrontEndListStyle& style,
                          void (*row)(void* context, int index, int top, const IntRect& rect), void* context);

template <class RowFn>
void DrawFrontEndList(GuiListBox& list, const GuiWindow& window, const FrontEndListStyle& style, RowFn row)
{
    DrawFrontEndListRows(
        list, window, style,
        [](void* context, int index, int top, const IntRect& rect) {
            (*static_cast<RowFn*>(context))(index, top, rect);
        },
        &row);
}

class MainMenuScreen : public FrontEndScreen
{
public:
    static constexpr int kPlay = 23;
    static constexpr int kSettings = 24;
    static constexpr int kCredits = 25;
    static constexpr int kQuit = 27;
    static constexpr int kLoad = 28;
    static constexpr int kAchievements = 29;

    MainMenuScreen();
    int OnActivate(bool open) override;
    int OnButton(bool pressed, int controlId) override;
    bool DrawPanel(GuiWindow& window) override;
};

class GameTypeScreen : public FrontEndScreen
{
public:
    static constexpr int kCampaign = 76;
    static constexpr int kPassAndPlay = 77;
    static constexpr int kSkirmish = 78;
    static constexpr int kStart = 79;
    static constexpr int kBack = 80;

    GameTypeScreen();
    int OnActivate(bool open) override;
    int OnButton(bool pressed, int controlId) override;
    int DrawControl(int controlId, int x, int y, int width, int height) override;
    bool DrawPanel(GuiWindow& window) override;
    void UpdateDescription();

    int choice = 0;
    TextLines description;
};

// The campaign screen's bar of three buttons over the campaign map; a plain window.
class PlayButtonBar : public MenuScreen
{
public:
    static constexpr int kBack = 30;
    static constexpr int kChange = 31;
    static constexpr int kPlay = 32;

    PlayButtonBar();
    int OnActivate(bool open) override;
    int Draw(bool afterControls) override;
    int DrawControl(int controlId, int x, int y, int width, int height) override;
    int OnButton(bool pressed, int controlId) override;
    void Relayout(int width, int height);
};

struct PackEntry
{
    EngineString title;
    std::string folder;
    // The pack's row in its table (its description and identity), whichever list index it has.
    int tableIndex = 0;
};

class CampaignPickerScreen : public FrontEndScreen
{
public:
    static constexpr int kDone = 72;
    static constexpr int kList = 73;
    static constexpr int kDifficulty = 75;

    CampaignPickerScreen();
    int OnActivate(bool open) override;
    int OnButton(bool pressed, int controlId) override;
    int DrawControl(int controlId, int x, int y, int width, int height) override;
    bool DrawPanel(GuiWindow& window) override;
    void BuildPackList(int listId);
    void DrawPackList(GuiListBox& list, GuiWindow& window);
    void DrawDescription(GuiWindow& window);

    PackEntry packs[4];
    int packCount = 0;
    int chosen = 0;
    int chosenAtOpening = 0;
    TextLines description;
};

class DifficultyScreen : public FrontEndScreen
{
public:
    static constexpr int kEasy = 106;
    static constexpr int kDone = 110;

    DifficultyScreen();
    int OnActivate(bool open) override;
    int OnButton(bool pressed, int controlId) override;
    int DrawControl(int controlId, int x, int y, int width, int height) override;
    bool DrawPanel(GuiWindow& window) override;
    void UpdateDescription();

    TextLines description;
};

struct MapEntry
{
    EngineString folder;
    EngineString title;
    EngineString subtitle;
    int thumbnail = 0;
    int sizeClass = 0;
};

class PickMapScreen : public FrontEndScreen
{
public:
    static constexpr int kSelect = 89;
    static constexpr int kList = 90;
    static constexpr int kMaxMaps = 39;
    static constexpr const char* kListPath = "Campaigns/Skirmish/standardpassandplaymaps";

    PickMapScreen();
    ~PickMapScreen() override;
    int OnActivate(bool open) override;
    int OnButton(bool pressed, int controlId) override;
    int DrawControl(int controlId, int x, int y, int width, int height) override;
    bool DrawPanel(GuiWindow& window) override;

    void LoadMapList(std::string_view listPath);
    // The list's work on an open reader; base is the list's folder.
    void LoadMapListFrom(ScriptReader& list, std::string_view base);
    // Where a map's details come from (null: the data files).
    bool (*openDetails)(const EngineString& folder, ScriptReader& reader) = nullptr;
    void FillList();
    void SelectMap(std::string_view path);
    EngineString GetMapTitle(std::string_view path) const;
    const MapEntry& GetCurrentMap() const { return current; }
    int GetMapCount() const { return count; }
    const MapEntry& GetMap(int i) const { return maps[i]; }
    void DrawMapList(GuiListBox& list, GuiWindow& window);

    MapEntry current;
    MapEntry maps[40];
    int count = 0;
    EngineString currentFolder;
};

// The map's thumbnail less 5 pixels on each axis at (x, y); false when there is none.
bool DrawMapThumbnail(const MapEntry& map, int x, int y);

// The skirmish and pass-and-play screens: twins but for their ids, the other side's word and
// the battle they start.
class MapGameScreen : public FrontEndScreen
{
public:
    MapGameScreen(bool skirmish);
    int OnButton(bool pressed, int controlId) override;
    bool DrawPanel(GuiWindow& window) override;
    void Play();

    bool skirmish;
    int pickMapId;
    int optionsId;
    int backId;
    int playId;
};

class SkirmishScreen : public MapGameScreen
{
public:
    SkirmishScreen() : MapGameScreen(true) {}
};

class PassAndPlayScreen : public MapGameScreen
{
public:
    PassAndPlayScreen() : MapGameScreen(false) {}
};

inline constexpr int kStartCashSteps[9] = {0, 50, 100, 150, 200, 250, 300, 500, 1000};
inline constexpr int kBonusCashSteps[9] = {0, 10, 25, 50, 75, 100, 125, 150, 200};

class PassPlayOptionsScreen : public FrontEndScreen
{
public:
    static constexpr int kDone = 91;
    static constexpr int kBlueStart = 92;
    static constexpr int kOtherStart = 93;
    static constexpr int kBlueBonus = 94;
    static constexpr int kOtherBonus = 95;

    PassPlayOptionsScreen();
    int OnActivate(bool open) override;
    int OnButton(bool pressed, int controlId) override;
    int OnSliderChanged(int controlId, int value) override;
    int DrawControl(int controlId, int x, int y, int width, int height) override;
    void RefreshSliders();
};

class SettingsScreen : public FrontEndScreen
{
public:
    static constexpr int kDone = 49;
    static constexpr int kSfx = 50;
    static constexpr int kMusic = 51;
    static constexpr int kToggles = 52;
    static constexpr int kSpeech = 53;

    SettingsScreen();
    int OnActivate(bool open) override;
    int OnButton(bool pressed, int controlId) override;
    int OnSliderChanged(int controlId, int value) override;
    int DrawControl(int controlId, int x, int y, int width, int height) override;
    void RefreshToggles();
    void RefreshSliders();
    void DrawToggleList(GuiListBox& list, GuiWindow& window);

    int fullScreenAtOpening = 0;
    int wantedFullScreen = 0;
};

class SpeechPickerScreen : public FrontEndScreen
{
public:
    static constexpr int kDone = 69;
    static constexpr int kAllied = 70;
    static constexpr int kEnemy = 71;

    SpeechPickerScreen();
    int OnActivate(bool open) override;
    int OnButton(bool pressed, int controlId) override;
    int DrawControl(int controlId, int x, int y, int width, int height) override;
    void BuildPackList(int listId);
    void DrawPackList(GuiListBox& list, GuiWindow& window, int side);

    PackEntry packs[6];
    int packCount = 0;
    int choice[2] = {0, 0};
    int choiceAtOpening[2] = {0, 0};
};

class CreditsScreen : public FrontEndScreen
{
public:
    static constexpr int kDone = 66;
    static constexpr int kRows = 13;
    static constexpr float kSecondsPerLine = 0.7f;

    CreditsScreen();
    ~CreditsScreen() override;
    int OnActivate(bool open) override;
    int OnButton(bool pressed, int controlId) override;
    int DrawControl(int controlId, int x, int y, int width, int height) override;
    bool DrawPanel(GuiWindow& window) override;
    void Restart();
    void DrawScroll(const IntRect& box);
    // The scroll with a given font and target at the clock's time now (seconds).
    void DrawScrollWith(Font& font, RenderTarget* target, const IntRect& box, float now);
    // Reads and wraps the credits text (the constructor's work; tests give their own).
    void LoadCredits(std::string_view name);
    void LoadCreditsText(const EngineString& text, const Font& font);

    TextLines lines;
    bool hasLines = false;
    int lineHeight = 20;
    float scrollStart = 0.0f;
    int portrait = 0;
};

class AchievementsScreen : public FrontEndScreen
{
public:
    static constexpr int kBack = 102;
    static constexpr int kList = 103;

    AchievementsScreen();
    int OnActivate(bool open) override;
    int OnButton(bool pressed, int controlId) override;
    int DrawControl(int controlId, int x, int y, int width, int height) override;
    bool DrawPanel(GuiWindow& window) override;
    void FillList();
    void DrawAwardList(GuiListBox& list, GuiWindow& window);
    void DrawDetails(const IntRect& box);

    int shown = -1;
};

// The map picker's seams for the game flow.
void SelectMapEntry(std::string_view path);
std::string GetMapTitleEntry(std::string_view path);
void OpenPlayBarEntry();
