// The main loop's passes: fixed steps from whole milliseconds, pausing, skipped frames, the quit
// keys and app events, and the result phase.
#include "game/GameTestSupport.h"

#include "core/AppEventQueue.h"

#include <gtest/gtest.h>

using namespace gametest;

namespace {

// A battle-less turn state: passes step the game but nothing can end it.
void EnterTurn(GameFixture& f)
{
    f.Boot();
    f.game->SetGameState(STATE_TURN);
    // Drops whatever Boot and the state change may have counted, so a test's expected totals cover
    // its own passes alone.
    f.camera->steps = 0;
}

} // namespace

TEST(MainLoop, FixedStepsFromWholeMilliseconds)
{
    struct Case
    {
        std::vector<double> frames;
        int steps;
        int leftMs;
    };
    // A step takes 20 ms and the remainder carries over to the next pass: {30, 30} makes one step
    // with 10 left, then 40 ms make two more, three in all. The 250 ms frame loses 150 to the cap
    // instead of leaving them for later.
    const Case cases[] = {
        {{20}, 1, 0},     {{100}, 5, 0},    {{250}, 5, 0}, // capped at 100
        {{10, 10}, 1, 0}, {{30, 30}, 3, 0}, {{19}, 0, 19}, {{16, 16, 16, 16, 16, 16}, 4, 16},
    };
    for (const Case& c : cases) {
        GameFixture f;
        EnterTurn(f);
        for (double ms : c.frames)
            ASSERT_TRUE(f.Pass(ms));
        EXPECT_EQ(f.camera->steps, c.steps);
        EXPECT_EQ(f.game->GetAccumulatorMs(), c.leftMs);
    }
}

TEST(MainLoop, PausedTimeIsConsumedAndNotReplayed)
{
    GameFixture f;
    EnterTurn(f);
    f.game->SetPaused(true);
    f.Pass(100);
    f.Pass(100);
    EXPECT_EQ(f.camera->steps, 0);
    EXPECT_EQ(f.game->GetAccumulatorMs(), 0);
    f.game->SetPaused(false);
    // The 200 ms spent paused are gone: one step here, where a replay would add more.
    f.Pass(20);
    EXPECT_EQ(f.camera->steps, 1);
}

TEST(MainLoop, NoStepsInTheFrontEndAndLoadingStates)
{
    GameFixture f;
    // Without EnterTurn the game stays in the state Boot leaves it in; in a turn the same 100 ms
    // would make five steps.
    f.Boot();
    f.camera->steps = 0;
    f.Pass(100);
    EXPECT_EQ(f.camera->steps, 0);
    EXPECT_EQ(f.game->GetAccumulatorMs(), 0);
}

TEST(MainLoop, AFailedFrameSkipsTheNextPassesWorkUntilAFrameWorks)
{
    GameFixture f;
    EnterTurn(f);
    f.engine->failFrames = 2;
    f.Pass(20); // steps, then its frame fails
    EXPECT_EQ(f.camera->steps, 1);
    EXPECT_TRUE(f.game->IsSkipFrame());
    f.Pass(20); // no steps; its frame fails again
    EXPECT_EQ(f.camera->steps, 1);
    // The flag set by the second failure still holds when this pass starts, so it makes no steps
    // although its frame works and clears the flag.
    f.Pass(20); // no steps; its frame works
    EXPECT_EQ(f.camera->steps, 1);
    EXPECT_FALSE(f.game->IsSkipFrame());
    f.Pass(20);
    EXPECT_EQ(f.camera->steps, 2);
    // Failed attempts count as well: two failed and two drawn.
    EXPECT_EQ(f.engine->frames, 4);
}

TEST(MainLoop, AltF4QuitsAtTheNextPassWithoutDrawing)
{
    GameFixture f;
    EnterTurn(f);
    f.engine->input.SetKey(164, true);
    f.engine->input.SetKey(115, true);
    f.Pass(20); // the frame's input update sees the keys go down
    const int frames = f.engine->frames;
    const int steps = f.camera->steps;
    // The pass that notices the keys still returns true; it sets the request, and the next pass
    // ends the loop.
    EXPECT_TRUE(f.Pass(20));
    EXPECT_TRUE(f.game->IsQuitRequested());
    EXPECT_EQ(f.engine->frames, frames);
    EXPECT_EQ(f.camera->steps, steps);
    EXPECT_FALSE(f.Pass(20));
}

TEST(MainLoop, OneAppEventAPassOnlyQuitEndsTheLoop)
{
    GameFixture f;
    EnterTurn(f);
    AppEvent drain;
    // The queue belongs to no fixture, so events left in it would shift the pass that sees the
    // quit.
    while (PopAppEvent(drain)) {
    }
    PushAppEvent(7);
    PushAppEvent(3);
    EXPECT_TRUE(f.Pass(20));
    EXPECT_EQ(AppEventCount(), 1);
    EXPECT_FALSE(f.Pass(20));
    EXPECT_EQ(AppEventCount(), 0);
}

TEST(MainLoop, ResultPhaseFadesThenOpensTheScreenInTheNextPass)
{
    struct Case
    {
        GameMode mode;
        int state;
        ArgbColour fade;
        const char* screen;
    };
    const Case cases[] = {
        {GAME_MODE_SKIRMISH, STATE_WON, kWonFadeColour, "game over screen"},
        {GAME_MODE_PASS_AND_PLAY, STATE_WON, kWonFadeColour, "game over screen"},
        {GAME_MODE_CAMPAIGN, STATE_WON, kWonFadeColour, "win screen 1 0"},
        {GAME_MODE_SKIRMISH, STATE_LOST, kLostFadeColour, "lose screen"},
    };
    for (const Case& c : cases) {
        // The first two cases name the same screen and each expects a count of 0 before it opens,
        // so the count must start over with each fixture.
        GameFixture f;
        f.Boot();
        f.game->SetGameMode(c.mode);
        f.game->SetGameState(c.state);
        EXPECT_EQ(f.game->GetResultPhase(), 1);
        f.Pass(20);
        EXPECT_EQ(f.game->GetResultPhase(), 2);
        EXPECT_EQ(f.game->GetFadeColour(), c.fade);
        EXPECT_FLOAT_EQ(f.game->GetFadeDuration(), 2.0f);
        EXPECT_EQ(Count(c.screen), 0);
        f.Pass(20);
        EXPECT_EQ(Count(c.screen), 1);
        f.Pass(20);
        EXPECT_EQ(Count(c.screen), 1);
    }
}
