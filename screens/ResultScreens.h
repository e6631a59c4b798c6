// The screens that report on a battle: the mission win (the earned medal as a turning trophy),
// the mission lose (the reason), the game over of skirmish and pass-and-play (both sides' kill
// counts), and the objective screen reached from the pause screen. Every way out of a result
// screen ends the battle, so they do not bring the in-battle bars back.
#pragma once

#include "core/EngineString.h"
#include "screens/ScreenWindow.h"

#include <memory>
#include <string>

class CameraView;
class GuiWindow;
class RenderList;
class SceneNode;
class SkyCamera;
class Team;
struct RenderLayer;

// A menu that shows a portrait on its panel while open.
class ResultPortraitScreen : public MenuScreen
{
public:
    explicit ResultPortraitScreen(const char* portraitName, bool hidesBars);
    ~ResultPortraitScreen() override;
    int OnActivate(bool open) override;
    // The buttons of these screens never grow in.
    int DrawControl(int controlId, int x, int y, int width, int height) override;

    int portrait = 0;

protected:
    // Resolve copy (unless told not to), zoomer picture and portrait.
    void DrawPortraitPanel(GuiWindow& window, bool resolve);

private:
    void DropPortrait();
    const char* portraitName_;
    bool hidesBars_;
};

class MissionWinScreen : public ResultPortraitScreen
{
public:
    static constexpr int kContinue = 12;

    MissionWinScreen();
    ~MissionWinScreen() override;

    // medal: 1 gold .. 4 wood; number: days remaining, or days survived in a survivor mission.
    void Show(int medal, int number, const std::string& missionTitle);
    int OnActivate(bool open) override;
    int OnButton(bool pressed, int controlId) override;
    bool DrawPanel(GuiWindow& window) override;
    EngineString BuildText();
    void DrawTrophy(const IntRect& viewport);
    void DrawTexts(const IntRect& rect);
    // The trophy file of a medal.
    static const char* TrophyName(int medal);

    std::unique_ptr<SkyCamera> camera;
    std::unique_ptr<RenderList> renderList;
    SceneNode* modelRoot = nullptr; // "WinSpinny", owned
    SceneNode* trophy = nullptr;    // under the root; replaced by each Show
    CameraView* cameraView = nullptr;
    RenderLayer* layer = nullptr;
    float spinTime = 0.0f;
    int medal = 1;
    int number = 0;
    bool survivor = false;
    bool newRecord = false;
    EngineString resultText;
    EngineString titleText;
    std::string missionTitle;
};

class MissionLoseScreen : public ResultPortraitScreen
{
public:
    static constexpr int kBack = 13;
    static constexpr int kRetry = 14;

    MissionLoseScreen();
    void Show();
    int OnButton(bool pressed, int controlId) override;
    bool DrawPanel(GuiWindow& window) override;
    void DrawTexts(const IntRect& rect);
    // The key of the reason's text ("LOSE_" and the condition's name).
    static std::string ReasonKey(int reason);
    // NOSURVIVE_TITLE in a campaign survivor mission, else LOSE_TITLE.
    static const char* TitleKey();

    int loseReason = 0;
};

class GameOverScreen : public ResultPortraitScreen
{
public:
    static constexpr int kContinue = 101;

    GameOverScreen();
    void Show();
    int OnButton(bool pressed, int controlId) override;
    bool DrawPanel(GuiWindow& window) override;
    void DrawTeamBlock(const IntRect& rect, bool won, const Team* team);
    // The winner's block: the current team, in skirmish the blue team; null without one.
    static const Team* Winner();
    // "BLUE Wins", "ENEMY Loses", "GREEN Wins", ...
    static std::string Heading(bool won, int teamKind, bool skirmish);
};

class ObjectiveScreen : public ResultPortraitScreen
{
public:
    static constexpr int kDone = 15;

    ObjectiveScreen();
    int OnButton(bool pressed, int controlId) override;
    bool DrawPanel(GuiWindow& window) override;
    void DrawText(const IntRect& rect);
    // The text the objective shows in the current mode (empty: nothing drawn).
    EngineString ObjectiveText() const;

    EngineString passAndPlayObjective;
    EngineString skirmishObjective;
};
