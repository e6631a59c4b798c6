// The main loop: one app event, the game's own keys, the state's per-pass work, the fixed steps
// and one frame per pass.
#include "battle/AiPlayer.h"
#include "battle/Level.h"
#include "battle/MapObjectList.h"
#include "battle/MissionScript.h"
#include "battle/Structure.h"
#include "battle/StructureManager.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "core/AppEventQueue.h"
#include "core/Engine.h"
#include "core/FrameTimer.h"
#include "core/InputDevice.h"
#include "game/Game.h"
#include "game/ScreenEntryPoints.h"
#include "scene/Animation.h"
#include "scene/SceneNode.h"
#include "units/ProjectileManager.h"

namespace {

enum GameKey : int
{
    KEY_DELETE = 46,
    KEY_PAGE_DOWN = 34,
    KEY_LEFT = 37,
    KEY_UP = 38,
    KEY_RIGHT = 39,
    KEY_DOWN = 40,
    KEY_F1 = 112,
    KEY_F4 = 115,
    KEY_LEFT_ALT = 164,
};

constexpr int kAppEventQuit = 3;

// The structures that keep a side in a skirmish: while the enemy owns one it has not lost.
constexpr int kEnemyKeepStructures[] = {STRUCTURE_BARRACKS, STRUCTURE_AIRPORT, STRUCTURE_FACTORY,
                                        STRUCTURE_DOCKYARD, STRUCTURE_HQ};

// How many structures of the type the team kind owns; a missing team or level owns nothing.
int CountOwned(const Level* level, int type, int kind)
{
    if (!level || !level->GetStructureManager())
        return 0;
    MapObjectList list;
    list.AddStructures(level->GetStructureManager(), type, kind);
    return list.GetCount();
}

} // namespace

void Game::PassKeys()
{
    InputDevice* input = Input();
    if (!input || state_ != STATE_TURN)
        return;
    CameraController& camera = *cameraController_;
    if (input->ReadKey(KEY_F1).justPressed && GetScreenEntryPoints().toggleBattleBars)
        GetScreenEntryPoints().toggleBattleBars();
    if (input->ReadKey(KEY_DELETE).justPressed)
        camera.RotateStep(0);
    if (input->ReadKey(KEY_PAGE_DOWN).justPressed)
        camera.RotateStep(1);
    if (input->ReadKey(KEY_LEFT).down)
        camera.MoveSideways(0);
    if (input->ReadKey(KEY_RIGHT).down)
        camera.MoveSideways(1);
    if (input->ReadKey(KEY_UP).down)
        camera.MoveForward(1);
    if (input->ReadKey(KEY_DOWN).down)
        camera.MoveForward(0);
}

bool Game::RunPass()
{
    AppEvent event;
    if (PopAppEvent(event) && event.code == kAppEventQuit)
        return false;
    bool frontEnd = false;
    if (!skipFrame_) {
        if (quit_)
            return false;
        if (InputDevice* input = Input()) {
            if (input->ReadKey(KEY_LEFT_ALT).down && input->ReadKey(KEY_F4).justPressed) {
                RequestQuit();
                return true;
            }
        }
        switch (state_) {
        case STATE_WON:
        case STATE_LOST:
            PassResult();
            break;
        case STATE_TURN_START:
            PassTurnStart();
            break;
        case STATE_TURN:
            PassTurn();
            break;
        case STATE_LOAD_CAMPAIGN_MISSION:
        case STATE_LOAD_PASS_AND_PLAY_MAP:
        case STATE_LOAD_SKIRMISH_MAP:
            LoadBattle(state_);
            break;
        default:
            break;
        }
        frontEnd = IsFrontEndState(state_);
        if (!frontEnd)
            UpdateFixedStep();
    }
    skipFrame_ = RenderFrame(frontEnd ? 1 : 0, 0) == 0;
    return true;
}

void Game::PassResult()
{
    if (resultPhase_ == 1) {
        resultTimer_ = 2.0f;
        resultPhase_ = 2;
        StartFade(2.0f, state_ == STATE_WON ? kWonFadeColour : kLostFadeColour);
    } else if (resultPhase_ == 2 && resultTimer_ != 0.0f) {
        resultTimer_ = 0.0f;
        const ScreenEntryPoints& screens = GetScreenEntryPoints();
        if (state_ == STATE_LOST) {
            if (screens.showMissionLose)
                screens.showMissionLose();
        } else if (mode_ != GAME_MODE_CAMPAIGN) {
            if (screens.showGameOver)
                screens.showGameOver();
        } else {
            int medal = 1, turns = 0;
            if (level_ && level_->IsSurvivorMode())
                turns = level_->GetSurvivorTurns();
            else if (campaign_)
                medal = campaign_->MedalForTurns(teams_ ? teams_->GetDay() : 0);
            if (screens.showMissionWin)
                screens.showMissionWin(medal, turns);
        }
    }
}

void Game::PassTurnStart()
{
    if (announcer_->IsActive())
        return;
    if (level_ && level_->GetScriptSet() && !level_->GetScriptSet()->StepAll())
        return;
    if (teams_ && teams_->IsActionInProgress())
        return;
    if (banner_->IsShowing())
        return;
    if (mode_ == GAME_MODE_CAMPAIGN && level_ && teams_) {
        if (!level_->IsSurvivorMode()) {
            if (!teams_->CanAnyHumanTeamAct()) {
                gameOverReason_ = WLC_UNABLE_TO_TAKE_A_TURN;
                SetGameState(STATE_LOST);
                return;
            }
        } else if (level_->GetSurvivorTurns() + 1 - teams_->GetDay() <= 0) {
            SetGameState(STATE_WON);
            return;
        }
    }
    if (GetScreenEntryPoints().openBattleBars)
        GetScreenEntryPoints().openBattleBars();
    if (teams_ && turnStartQueue_->BuildTurnStartEvents(*teams_) > 0)
        SetGameState(STATE_TURN_START_EVENTS);
    else
        SetGameState(STATE_TURN);
}

void Game::PassTurn()
{
    if (announcer_->IsActive())
        return;
    if (level_ && level_->GetScriptSet() && !level_->GetScriptSet()->StepAll())
        return;
    PassKeys();
    Team* team = teams_ ? teams_->GetCurrentTeam() : nullptr;
    if (!team)
        return;
    if (team->GetSide() == TEAM_SIDE_COMPUTER || team->GetAiPlayer()) {
        // A computer side without a computer player has nobody to play its turn: it ends at once
        // rather than waiting for ever.
        AiPlayer* ai = team->GetAiPlayer();
        if (!ai) {
            SetGameState(STATE_TURN_START);
            return;
        }
        // The last orders play out before the next side's turn starts: a capture or a death
        // finishing then would change the world while that side's planner reads it.
        const StructureManager* structures = level_ ? level_->GetStructureManager() : nullptr;
        if (ai->IsTurnOver() && !teams_->IsActionInProgress() && !(structures && structures->AnyBusy()))
            SetGameState(STATE_TURN_START);
    } else if (team->GetSide() == TEAM_SIDE_HUMAN) {
        HandleMapInput(*this);
        HandleOrderInput(*this);
    }
}

void Game::UpdateFixedStep()
{
    // Whole milliseconds, so that a 100 ms frame runs exactly five steps; a longer frame
    // counts as 100 ms.
    FrameTimer* t = Timer();
    accumulatorMs_ += t ? t->DeltaMilliseconds(0) : 0;
    while (accumulatorMs_ >= kFixedStepMs) {
        if (GameStep() == 1)
            return;
        accumulatorMs_ -= kFixedStepMs;
    }
}

int Game::GameStep()
{
    if (paused_)
        return 0;
    cameraController_->Step();
    if (level_)
        level_->Step();
    if (teams_)
        teams_->Step();
    projectiles_->Step();
    if (moveMarker_ && moveMarker_->parent && moveMarker_->controller && moveMarker_->controller->TakeEnded())
        DetachNode(moveMarker_);
    if (state_ == STATE_TURN_START_EVENTS) {
        if (turnStartQueue_->Step())
            SetGameState(STATE_TURN);
        return 0;
    }
    return EndTest() ? 1 : 0;
}

bool Game::EndTest()
{
    if (!level_ || (teams_ && teams_->IsActionInProgress()) || state_ == STATE_WON || state_ == STATE_LOST)
        return false;
    if (level_->GetScriptSet() && level_->GetScriptSet()->IsAnyRunning())
        return false;
    int reason = 0;
    int next = 0;
    switch (mode_) {
    case GAME_MODE_CAMPAIGN:
        if (!level_->IsSurvivorMode()) {
            if ((reason = level_->EvaluateWinLose(true)) != 0)
                next = STATE_WON;
            else if ((reason = level_->EvaluateWinLose(false)) != 0)
                next = STATE_LOST;
        } else if ((reason = level_->EvaluateWinLose(false)) != 0) {
            next = STATE_LOST;
        } else if (teams_ && teams_->CountHumanLiveUnits() == 0) {
            reason = WLC_SURVIVOR_FAIL;
            next = STATE_LOST;
        }
        if (next)
            gameOverReason_ = reason;
        break;
    case GAME_MODE_PASS_AND_PLAY:
        if ((reason = level_->CheckOpponentHqLost()) != 0) {
            gameOverReason_ = reason;
            next = STATE_WON;
        }
        break;
    case GAME_MODE_SKIRMISH:
        if (IsSkirmishWon())
            next = STATE_WON;
        else if (IsSkirmishLost())
            next = STATE_LOST;
        break;
    }
    if (!next)
        return false;
    SetGameState(next);
    return true;
}

bool Game::IsSkirmishWon()
{
    if (teams_) {
        for (int slot = 0; slot < TEAM_LIST_SLOTS; ++slot) {
            const Team* team = teams_->GetTeam(slot);
            if (team && team->GetSide() == TEAM_SIDE_COMPUTER && team->CountLiveUnits() > 0)
                return false;
        }
    }
    for (int type : kEnemyKeepStructures)
        if (CountOwned(level_.get(), type, TEAM_ENEMY) > 0)
            return false;
    gameOverReason_ = WLC_NO_ENEMY_UNITS;
    return true;
}

bool Game::IsSkirmishLost()
{
    const Level* level = level_.get();
    if (CountOwned(level, STRUCTURE_HQ, TEAM_BLUE) == 0) {
        gameOverReason_ = WLC_NO_ALLIED_HQ;
        return true;
    }
    if (CountOwned(level, STRUCTURE_HQ, TEAM_ENEMY) == 0)
        return false;
    gameOverReason_ = WLC_NO_ALLIED_SKIRMISH;
    const Team* blue = teams_ ? teams_->FindTeam(TEAM_BLUE) : nullptr;
    if (!blue)
        return true;
    if (blue->CountEngineers() > 0)
        return false;
    if (CountOwned(level, STRUCTURE_BARRACKS, TEAM_BLUE) == 0)
        return true;
    const CashOptions cash = profile_ ? profile_->GetCashOptions() : CashOptions{};
    return blue->GetCash() < 50 && cash.blueTurnBonus < 50 &&
           CountOwned(level, STRUCTURE_REFINERY, TEAM_BLUE) == 0;
}

void RunMainLoop(Game& game)
{
    if (Engine* engine = game.GetEngine(); engine && engine->Timer())
        engine->Timer()->Restart();
    game.SetSkipFrame(false);
    while (game.RunPass()) {
    }
}
