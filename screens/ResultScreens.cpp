/*
 * Runs four full-screen menus tied to a battle: three announce how it ended and one states its
 * goal. They share a base that loads a portrait when the screen opens and frees it when it closes.
 * Where a screen needs figures of the battle, its Show method stores them before opening, and the
 * draw methods then read them every frame. Buttons act on release and only in the open state: the
 * screen is closed first, and then the game state changes or, for the objective, the pause menu
 * comes back. The win screen also owns a small 3D scene, which its render list must let go of
 * before it is deleted.
 */
#include "screens/ResultScreens.h"

#include "battle/Level.h"
#include "battle/Mission.h"
#include "battle/StringTable.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "core/Engine.h"
#include "core/FrameTimer.h"
#include "game/Game.h"
#include "game/GlobalAssets.h"
#include "render/RenderDevice.h"
#include "render/RenderLayer.h"
#include "render/RenderTarget.h"
#include "render/TextureTable.h"
#include "scene/Camera.h"
#include "scene/RenderList.h"
#include "scene/SceneFile.h"
#include "scene/SceneNode.h"
#include "screens/BattleBars.h"
#include "screens/BattleMenus.h"
#include "screens/ScreenPainters.h"
#include "screens/Screens.h"
#include "ui/Text.h"

#include <string>

namespace {

Game* TheGame()
{
    return Game::Instance();
}

// Either bar may be absent from the registry, so each is tested on its own.
void HideBars()
{
    if (TopStatusBar* s = TheScreens().statusBar)
        s->RequestHide();
    if (InGameButtonBar* b = TheScreens().buttonBar)
        b->RequestHide();
}

// Without a game the change is silently dropped, which lets the button handlers call this
// unchecked.
void EnterState(int state)
{
    if (Game* game = TheGame())
        game->SetGameState(state);
}

EngineString Look(const char* key)
{
    return LookupString(key);
}

// Turns the output parameter of FormatThousands into a return value, so that BuildText can append
// a count in place.
EngineString Number(int n)
{
    EngineString s;
    FormatThousands(n, s, 0);
    return s;
}

// Copies a piece of the interface atlas without scaling: the source has the size of the target and
// starts at the atlas's left edge. A 300 by 200 rectangle with sourceY 400 reads columns 0 to 299
// and rows 400 to 599.
void Frame(RenderTarget& target, const IntRect& rect, int sourceY)
{
    target.DrawTextureRect(rect, IntRect{0, sourceY, rect.width, rect.height}, GetGuiAtlas(ATLAS_UI_BITS),
                           kUiWhite, kBlendAlpha, 0);
}

} // namespace

// ---- Shared ------------------------------------------------------------------------------------

ResultPortraitScreen::ResultPortraitScreen(const char* portraitName, bool hidesBars)
    : portraitName_(portraitName), hidesBars_(hidesBars)
{
    // The window has to exist before the derived constructors run, since they add their buttons to
    // it. The portrait name is kept as a bare pointer, so a caller must pass a string that
    // outlives the screen, as the literals below do.
    CreateScreenWindow(*this, IntRect{0, 0, kScreenFrameWidth, kScreenFrameHeight});
}

ResultPortraitScreen::~ResultPortraitScreen()
{
    DropPortrait();
}

// The texture is deleted only while there is an engine; a screen destroyed after it just forgets
// the handle. The handle is cleared in both cases, so a second call does nothing.
void ResultPortraitScreen::DropPortrait()
{
    if (portrait && GetEngine())
        DeleteTexture(portrait);
    portrait = 0;
}

int ResultPortraitScreen::OnActivate(bool open)
{
    // Dropping first serves both directions: closing frees the texture, and opening twice in a row
    // does not leak the earlier one.
    DropPortrait();
    if (open) {
        // Every way out ends the battle: the bars are not brought back on closing.
        if (hidesBars_)
            HideBars();
        // Without an engine the portrait stays 0 and the screen opens all the same.
        if (GetEngine())
            portrait = LoadTexture(portraitName_, 0);
    }
    return 0;
}

int ResultPortraitScreen::DrawControl(int controlId, int x, int y, int width, int height)
{
    if (state != MENU_SCREEN_OPEN)
        return 1;
    GuiWindow* window = GetWindow();
    // A missing window or an unknown id draws nothing, and the result is 1 as well.
    if (GuiControl* control = window ? window->FindControl(controlId) : nullptr)
        DrawMenuButton(*control, IntRect{x, y, width, height}, 0, false);
    return 1;
}

// The portrait goes on after the panel picture so that it lies on top. The win screen passes false
// for resolve, because it makes its own copy later, once the trophy has been drawn.
void ResultPortraitScreen::DrawPortraitPanel(GuiWindow& window, bool resolve)
{
    RenderTarget* target = ScreenRenderer();
    if (!target)
        return;
    if (resolve)
        target->ResolveCopy();
    DrawZoomerPanel(window);
    DrawPanelPicture(portrait, window.GetRect());
}

// ---- Mission win -------------------------------------------------------------------------------

MissionWinScreen::MissionWinScreen() : ResultPortraitScreen("Comic/general", true)
{
    if (GuiWindow* w = GetWindow())
        AddMenuButton(*w, kContinue, "GEN_CONTINUE", 7, 6);
    // Camera, render list and root node are joined once here and live as long as the screen. The
    // root is still empty: Show hangs the trophy under it.
    camera = std::make_unique<SkyCamera>(IntRect{0, 0, 266, 266}, 0.0f, 0.1f, 10.0f);
    renderList = std::make_unique<RenderList>();
    modelRoot = NodeInit(NodeTransform, "WinSpinny");
    renderList->SetRoot(modelRoot);
    camera->SetRenderList(renderList.get());
    layer = renderList->GetLayer(0);
    // The layer's view is fixed for good here; what changes from frame to frame is the camera pose
    // and the trophy's turn, both set in DrawTrophy.
    if (layer) {
        Matrix4 m;
        m.SetRotationX(45.0f);
        m.TranslateWorld(0.0f, 0.0f, -5.0f);
        layer->SetViewMatrix(m);
        layer->SetEnabled(1);
        layer->SetDistance(100.0f);
        layer->SetAngle(20.0f);
    }
}

MissionWinScreen::~MissionWinScreen()
{
    // The list refers to the root without owning it, and as a member it is destroyed only after
    // this body. Deleting the node first would leave it with a dangling pointer.
    if (renderList)
        renderList->SetRoot(nullptr);
    delete modelRoot; // the trophy with it
    modelRoot = nullptr;
    trophy = nullptr;
}

// Any value outside 1 to 3 takes the last model, so medal 4 needs no case of its own.
const char* MissionWinScreen::TrophyName(int medal)
{
    switch (medal) {
    case 1:
        return "Trophies/Gold/Trophy";
    case 2:
        return "Trophies/Silver/Trophy";
    case 3:
        return "Trophies/Bronze/Trophy";
    default:
        return "Trophies/Fail/Trophy";
    }
}

// Everything is stored before OpenScreen, because activation composes the text from the medal, the
// number and the survivor flag.
void MissionWinScreen::Show(int medalValue, int numberValue, const std::string& title)
{
    Game* game = TheGame();
    Level* level = game ? game->GetLevel() : nullptr;
    missionTitle = title;
    survivor = level && level->IsSurvivorMode();
    medal = medalValue;
    number = numberValue;
    newRecord = false;
    // The stored result of this mission; a mission never won before has medal 0, and a
    // campaign without a record of it has none: then no new-record line.
    if (game && game->GetCampaign()) {
        const MissionRecord stored = game->GetCampaign()->GetCurrentMissionRecord();
        // Lower medals are better, while a higher number is better. With silver (2) and 5 days
        // stored, gold with 3 days is a record by the first test and silver with 7 days by the
        // second; silver with 5 days passes neither.
        if (stored.medal != 0 && (medal < stored.medal || stored.turns < number))
            newRecord = true;
    }
    if (trophy) {
        delete trophy;
        trophy = nullptr;
    }
    // If there is no engine or the model fails to load, the trophy stays null: the screen still
    // opens, and DrawTrophy skips the turning.
    if (GetEngine()) {
        trophy = LoadModel(TrophyName(medal));
        if (trophy)
            AttachChild(modelRoot, trophy);
    }
    // Each opening starts the turn from the same angle.
    spinTime = 0.0f;
    OpenScreen(*this, SCREEN_MISSION_WIN, 0, 0);
}

// Returns the body text and, as a side effect, sets titleText, so both come from the same medal.
// It has to run before DrawTexts, which reads the stored strings.
EngineString MissionWinScreen::BuildText()
{
    EngineString text = Look("WIN_OWNAGE_YOU");
    text.AppendText(" ");
    // Appends the count and its unit. Only exactly 1 takes the singular, so 0 days reads as a
    // plural.
    auto days = [&] {
        text.Append(Number(number));
        text.AppendText(" ");
        text.Append(Look(number == 1 ? "GEN_DAY1" : "GEN_DAYS"));
    };
    // A survivor mission ignores the medal: the title is the gold one, and the two phrases enclose
    // the number of days.
    if (survivor) {
        titleText = Look("WIN_CONGRATS_G");
        text.Append(Look("WIN_SURVIVOR1"));
        text.AppendText(" ");
        days();
        text.AppendText(", ");
        text.Append(Look("WIN_SURVIVOR2"));
        return text;
    }
    static const char* const kTitles[4] = {"WIN_CONGRATS_G", "WIN_CONGRATS_S", "WIN_CONGRATS_B",
                                           "WIN_CONGRATS_W"};
    static const char* const kMedals[4] = {"WIN_GOLD", "WIN_SILVER", "WIN_BRONZE", "WIN_WOOD"};
    // Medals 1 to 3 become indexes 0 to 2 and anything else becomes 3, so no medal value can read
    // outside the two tables. Silver, medal 2, gives index 1.
    const int i = medal >= 1 && medal <= 3 ? medal - 1 : 3;
    titleText = Look(kTitles[i]);
    text.Append(Look(kMedals[i]));
    // Medal 4 ends the sentence here. Medal 2 with number 5 goes on with the 5, the plural unit
    // and the remaining phrase.
    if (medal != 4) {
        text.AppendText(" ");
        days();
        text.AppendText(" ");
        text.Append(Look("WIN_REMAINING"));
    }
    return text;
}

int MissionWinScreen::OnActivate(bool open)
{
    ResultPortraitScreen::OnActivate(open);
    // The text is composed once for each opening and kept, so drawing only has to wrap it. The
    // mark-up prefix is added here, which leaves BuildText free of it.
    if (open) {
        resultText = EngineString("@C[4]");
        resultText.Append(BuildText());
    }
    return 0;
}

int MissionWinScreen::OnButton(bool pressed, int controlId)
{
    if (state != MENU_SCREEN_OPEN)
        return 1;
    // The press is only acknowledged; the click sound and the action wait for the release.
    if (pressed)
        return 0;
    PlayScreenSound(kUiSoundClick);
    // The close is asked for before the state changes, so the new state does not find this menu
    // still in charge.
    if (controlId == kContinue) {
        CloseScreen(*this);
        EnterState(STATE_MISSION_COMPLETE);
    }
    return 0;
}

void MissionWinScreen::DrawTrophy(const IntRect& viewport)
{
    // Time adds up only while the panel is being drawn, so the trophy does not turn while the
    // screen is closed.
    spinTime += ScreenDeltaSeconds();
    camera->SetViewport(viewport);
    Matrix4 pose;
    pose.SetRotationX(20.0f);
    pose.TranslateWorld(0.0f, 0.37f, -2.0f);
    cameraView = camera->GetView();
    if (cameraView) {
        cameraView->SetPose(pose);
        cameraView->SetFov(30.0f);
    }
    if (trophy) {
        Matrix4 m;
        // The angle grows by 20 for each second: after 3 seconds it is 60. It is computed from the
        // total time rather than added up, so the rotation matrix gathers no rounding error.
        m.SetRotationY(spinTime * 20.0f);
        trophy->local = m;
        // The world matrix follows from the local one and must be renewed before the list is
        // built, or the trophy would be drawn with an outdated turn.
        UpdateWorldFromParent(trophy);
    }
    renderList->Build(nullptr);
    if (RenderTarget* target = ScreenRenderer()) {
        // Only depth is cleared: the panel and portrait already drawn stay visible, but nothing
        // drawn earlier can hide parts of the trophy.
        target->ClearDepth();
        target->DrawObject(renderList.get(), camera.get());
    }
}

void MissionWinScreen::DrawTexts(const IntRect& rect)
{
    RenderTarget* target = ScreenRenderer();
    Font* small = SmallFont();
    Font* main = MainFont();
    if (!target || !small || !main)
        return;
    const int cx = rect.x + rect.width / 2;
    TextLines lines;
    // The wrap width leaves 5 pixels free on each side, as the lines are centred: 340 gives 330.
    MakeWrappedText(rect.width - 10, resultText, *small, lines);
    DrawTextLines(target, *small, rect.y + 90, lines, kTextCentre, cx);
    DrawTextAligned(target, *main, cx, titleText, kTextCentre, rect.y + 35);
    Engine* engine = GetEngine();
    FrameTimer* timer = engine ? engine->Timer() : nullptr;
    // The record line blinks, since it is left out whenever the pulse is at or below 0.1. Without
    // a timer it does not appear.
    if (newRecord && timer && timer->SmoothPulse(2.0f) > 0.1f)
        if (Font* text = TextFont())
            DrawTextAligned(target, *text, cx, Look("WIN_NEWHIGHSCORE"), kTextCentre, rect.y + 200);
}

bool MissionWinScreen::DrawPanel(GuiWindow& window)
{
    RenderTarget* target = ScreenRenderer();
    if (!target)
        return true;
    // The order matters: panel and portrait, the trophy over them, then the copy that was held
    // back so that it includes the trophy, and the texts last, on top of it all.
    DrawPortraitPanel(window, false);
    DrawTrophy(IntRect{window.x + 40, window.y + 150, 300, 300});
    target->ResolveCopy();
    DrawTexts(IntRect{window.x + (window.width - 340) / 2, window.y + 160, 340, 266});
    return true;
}

// ---- Mission lose ------------------------------------------------------------------------------

MissionLoseScreen::MissionLoseScreen() : ResultPortraitScreen("GUI/General_lose", true)
{
    if (GuiWindow* w = GetWindow()) {
        AddMenuButton(*w, kBack, "GEN_BACK", 6, 9);
        AddMenuButton(*w, kRetry, "GEN_RETRY", 7, 0);
    }
}

void MissionLoseScreen::Show()
{
    Game* game = TheGame();
    // The reason is taken once, at opening, so the text stays the same while the screen is up.
    // Without a game it is 0.
    loseReason = game ? game->GetGameOverReason() : 0;
    OpenScreen(*this, SCREEN_MISSION_LOSE, 0, 0);
}

std::string MissionLoseScreen::ReasonKey(int reason)
{
    // The name is a fixed table entry (a safe one for an unknown id), never text from a file.
    std::string key = "LOSE_";
    key += GetWinLoseConditionName(reason);
    return key;
}

const char* MissionLoseScreen::TitleKey()
{
    Game* game = TheGame();
    Level* level = game ? game->GetLevel() : nullptr;
    // Both conditions are needed: a survivor level outside the campaign keeps the ordinary title.
    // A level exists only if there is a game, so the mode is never asked of a null pointer.
    return level && level->IsSurvivorMode() && game->GetGameMode() == GAME_MODE_CAMPAIGN ? "NOSURVIVE_TITLE"
                                                                                         : "LOSE_TITLE";
}

void MissionLoseScreen::DrawTexts(const IntRect& rect)
{
    RenderTarget* target = ScreenRenderer();
    Font* small = SmallFont();
    Font* main = MainFont();
    if (!target || !small || !main)
        return;
    const int cx = rect.x + rect.width / 2;
    EngineString title("@C[4]");
    title.Append(Look(TitleKey()));
    DrawTextAligned(target, *main, cx, title, kTextCentre, rect.y + 35);
    EngineString reason = Look(ReasonKey(loseReason).c_str());
    // The table stores line breaks in escaped form. They must become real ones before wrapping, or
    // they would be treated as ordinary text.
    reason.UnescapeNewlines();
    TextLines lines;
    WrapText(lines, *small, reason, rect.width - 80);
    DrawTextLines(target, *small, rect.y + 140, lines, kTextCentre, cx);
}

bool MissionLoseScreen::DrawPanel(GuiWindow& window)
{
    DrawPortraitPanel(window, true);
    DrawTexts(IntRect{window.x + 20, window.y + 114, 500, 266});
    return true;
}

int MissionLoseScreen::OnButton(bool pressed, int controlId)
{
    if (state != MENU_SCREEN_OPEN)
        return 1;
    if (pressed)
        return 0;
    PlayScreenSound(kUiSoundClick);
    // Both ways out close the screen and differ in the state that follows; any other id makes only
    // the click sound.
    if (controlId == kBack) {
        CloseScreen(*this);
        EnterState(STATE_MODE_GAME_OVER);
    } else if (controlId == kRetry) {
        CloseScreen(*this);
        EnterState(STATE_RESTART);
    }
    return 0;
}

// ---- Game over ---------------------------------------------------------------------------------

GameOverScreen::GameOverScreen() : ResultPortraitScreen("Comic/general", true)
{
    if (GuiWindow* w = GetWindow())
        AddMenuButton(*w, kContinue, "GEN_CONTINUE", 7, 6);
}

void GameOverScreen::Show()
{
    OpenScreen(*this, SCREEN_MISSION_WIN, 0, 0);
}

std::string GameOverScreen::Heading(bool won, int teamKind, bool skirmish)
{
    // Blue is tested first, so the mode affects only the other side's name. A losing team that is
    // not blue reads "ENEMY Loses" in skirmish and "GREEN Loses" elsewhere.
    std::string h = teamKind == TEAM_BLUE ? "BLUE" : skirmish ? "ENEMY" : "GREEN";
    h += won ? " Wins" : " Loses";
    return h;
}

void GameOverScreen::DrawTeamBlock(const IntRect& rect, bool won, const Team* team)
{
    RenderTarget* target = ScreenRenderer();
    Game* game = TheGame();
    // Without a team the whole block is left out, its frame included.
    if (!target || !team || !game)
        return;
    const bool skirmish = game->GetGameMode() == GAME_MODE_SKIRMISH;
    if (Font* main = MainFont())
        DrawTextAlignedC(Heading(won, team->GetKind(), skirmish).c_str(), *main, rect.x + rect.width / 2,
                         kTextCentre, rect.y + 35, target);
    if (Font* small = SmallFont()) {
        EngineString kills("@C[4]Total Kills:  ");
        FormatThousands(team->GetKillCount(), kills, 1);
        DrawTextAligned(target, *small, rect.x + 40, kills, kTextLeft, rect.y + 100);
    }
    Frame(*target, rect, 400);
}

const Team* GameOverScreen::Winner()
{
    Game* game = TheGame();
    TeamList* teams = game ? game->GetTeamList() : nullptr;
    if (!teams)
        return nullptr;
    // A skirmish can be won during the computer's own turn: the player's side is the winner.
    if (game->GetGameMode() == GAME_MODE_SKIRMISH)
        if (const Team* blue = teams->FindTeam(TEAM_BLUE))
            return blue;
    // Elsewhere, and in a skirmish without a blue team, the side whose turn it is counts as the
    // winner. This is asked again at each draw, so the turn must not pass on while the screen is
    // up.
    return teams->GetCurrentTeam();
}

bool GameOverScreen::DrawPanel(GuiWindow& window)
{
    DrawPortraitPanel(window, true);
    Game* game = TheGame();
    TeamList* teams = game ? game->GetTeamList() : nullptr;
    if (!teams)
        return true;
    const ScreenMetrics& m = GetScreenMetrics();
    // The half panel is placed within the fixed screen frame, and the shift centres that frame on
    // the real screen. With a half width of 640 and a frame 800 wide, the block moves right by 640
    // - 400 = 240.
    IntRect block = GetHalfPanelRect(2, true);
    block.x += m.halfWidth - kScreenFrameWidth / 2;
    block.y += m.halfHeight - kScreenFrameHeight / 2;
    const Team* winner = Winner();
    DrawTeamBlock(block, true, winner);
    block.y += 260;
    // The loser is found through the winner, so with no winner both blocks stay empty.
    DrawTeamBlock(block, false, winner ? teams->FindOpponent(winner) : nullptr);
    return true;
}

int GameOverScreen::OnButton(bool pressed, int controlId)
{
    if (state != MENU_SCREEN_OPEN)
        return 1;
    if (pressed)
        return 0;
    PlayScreenSound(kUiSoundClick);
    if (controlId == kContinue) {
        CloseScreen(*this);
        Game* game = TheGame();
        // Every mode other than skirmish leads to the pass-and-play setup.
        EnterState(game && game->GetGameMode() == GAME_MODE_SKIRMISH ? STATE_SKIRMISH_SETUP
                                                                     : STATE_PASS_AND_PLAY_SETUP);
    }
    return 0;
}

// ---- Objective ---------------------------------------------------------------------------------

ObjectiveScreen::ObjectiveScreen() : ResultPortraitScreen("Comic/general", false)
{
    if (GuiWindow* w = GetWindow())
        AddMenuButton(*w, kDone, "GEN_DONE", 7, 6);
    // Both fixed texts are looked up once, when the screen is made, so the string table has to be
    // loaded by then. The campaign's text changes with the mission and is fetched on demand.
    passAndPlayObjective = Look("PP_OBJECTIVE");
    passAndPlayObjective.UnescapeNewlines();
    skirmishObjective = Look("SKM_OBJECTIVE");
    skirmishObjective.UnescapeNewlines();
}

EngineString ObjectiveScreen::ObjectiveText() const
{
    Game* game = TheGame();
    if (!game)
        return {};
    switch (game->GetGameMode()) {
    case GAME_MODE_PASS_AND_PLAY:
        return passAndPlayObjective;
    case GAME_MODE_SKIRMISH:
        return skirmishObjective;
    default: {
        // A campaign without a current mission has no objective to state.
        const Campaign* c = game->GetCampaign();
        return c ? EngineString::FromUtf8(c->GetCurrentMissionRecord().objective) : EngineString();
    }
    }
}

void ObjectiveScreen::DrawText(const IntRect& rect)
{
    RenderTarget* target = ScreenRenderer();
    Font* small = SmallFont();
    const EngineString objective = ObjectiveText();
    // Emptiness is tested on the bare objective, before the mark-up prefix is added; afterwards
    // the length could no longer be 0.
    if (!target || !small || objective.Length() == 0)
        return;
    EngineString text("@C[4]");
    text.Append(objective);
    TextLines lines;
    WrapText(lines, *small, text, rect.width - 100);
    DrawTextLines(target, *small, rect.y + 40, lines, kTextCentre, rect.x + rect.width / 2);
}

bool ObjectiveScreen::DrawPanel(GuiWindow& window)
{
    DrawPortraitPanel(window, true);
    DrawText(IntRect{window.x + 20, window.y + 114, 500, 266});
    return true;
}

int ObjectiveScreen::OnButton(bool pressed, int controlId)
{
    if (state != MENU_SCREEN_OPEN)
        return 1;
    // The id is tested before the sound here, so a release on anything but the done button is
    // silent.
    if (pressed || controlId != kDone)
        return 0;
    PlayScreenSound(kUiSoundClick);
    CloseScreen(*this);
    // The battle is still going on, so the player returns to the pause menu, opened at the
    // pointer. If there is none, this screen just closes.
    if (PauseScreen* pause = TheScreens().pause) {
        const MousePoint p = GetGuiPointer();
        OpenScreen(*pause, SCREEN_PAUSE, p.x, p.y);
    }
    return 0;
}
