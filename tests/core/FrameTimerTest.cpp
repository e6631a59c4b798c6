/*
 * Checks how the frame timer turns a clock reading into frame deltas, a scaled game clock, easing
 * curves and a date text. Each test sets the time by hand through TickTo, which stores the
 * milliseconds and then calls Update, so nothing waits for real time. A new ManualTimer has
 * already restarted at 0 ms, so the first TickTo measures its delta from zero. Where a call takes
 * a 0 or 1 clock argument, 1 asks for real time and 0 for game time.
 */
#include "EngineTestSupport.h"

#include "core/EngineString.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameTimerTest, LongFrameIsCapped)
{
    ManualTimer timer;
    timer.TickTo(1000.0);
    // A step of 350 ms, reported as 100 ms on both clocks.
    timer.TickTo(1350.0);
    EXPECT_FLOAT_EQ(timer.DeltaSeconds(1), 0.1f);
    EXPECT_FLOAT_EQ(timer.DeltaSeconds(0), 0.1f);
    EXPECT_EQ(timer.DeltaMilliseconds(1), 100);
    EXPECT_EQ(timer.DeltaMilliseconds(0), 100);
}

TEST(FrameTimerTest, NegativeDeltaPassesInSecondsAndGives100Milliseconds)
{
    ManualTimer timer;
    timer.TickTo(500.0);
    timer.TickTo(480.0);
    EXPECT_FLOAT_EQ(timer.DeltaSeconds(1), -0.02f);
    // The -20 ms step becomes the cap of 100 here, although the seconds keep their sign.
    EXPECT_EQ(timer.DeltaMilliseconds(1), 100);
}

TEST(FrameTimerTest, OrdinaryDeltaIsTruncatedToMilliseconds)
{
    ManualTimer timer;
    timer.TickTo(16.7);
    EXPECT_EQ(timer.DeltaMilliseconds(1), 16);
    EXPECT_NEAR(timer.DeltaSeconds(1), 0.0167f, 1e-6f);
}

TEST(FrameTimerTest, TimeScaleDrivesTheGameClock)
{
    ManualTimer timer;
    timer.TickTo(40.0);
    EXPECT_DOUBLE_EQ(timer.GameDeltaMs(), timer.RealDeltaMs());
    // The new scale applies from the next tick on: the game clock goes from 40 to 40 + 40 x 0.5 =
    // 60 ms while the real one reaches 80.
    timer.SetTimeScale(0.5f);
    timer.TickTo(80.0);
    EXPECT_DOUBLE_EQ(timer.RealDeltaMs(), 40.0);
    EXPECT_DOUBLE_EQ(timer.GameDeltaMs(), 20.0);
    EXPECT_DOUBLE_EQ(timer.GameNowMs(), 60.0);
    EXPECT_FLOAT_EQ(timer.Seconds(1), 0.08f);
    EXPECT_FLOAT_EQ(timer.Seconds(0), 0.06f);
}

TEST(FrameTimerTest, SmoothedDeltaFollowsSlowly)
{
    ManualTimer timer;
    timer.TickTo(100.0);
    EXPECT_DOUBLE_EQ(timer.SmoothedDeltaMs(), 1.0);
    timer.TickTo(200.0);
    // Each tick takes 1% of the new delta, so from zero the value goes to 1.0 and then 1.99.
    EXPECT_DOUBLE_EQ(timer.SmoothedDeltaMs(), 100.0 * 0.01 + 1.0 * 0.99);
}

TEST(FrameTimerTest, RestartZeroesDeltasAndMovesBothClocks)
{
    ManualTimer timer;
    timer.SetTimeScale(2.0f);
    timer.TickTo(100.0);
    // Moves the clock without a tick, so Restart has to read it by itself. At scale 2 the game
    // clock stood at 200 ms; both must now read 250.
    timer.nowMs = 250.0;
    timer.Restart();
    EXPECT_DOUBLE_EQ(timer.RealNowMs(), 250.0);
    EXPECT_DOUBLE_EQ(timer.GameNowMs(), 250.0);
    EXPECT_DOUBLE_EQ(timer.RealDeltaMs(), 0.0);
    EXPECT_DOUBLE_EQ(timer.GameDeltaMs(), 0.0);
    EXPECT_EQ(timer.FrameCounter(), 0);
    timer.TickTo(270.0);
    EXPECT_DOUBLE_EQ(timer.RealDeltaMs(), 20.0);
}

TEST(FrameTimerTest, FixedStepsStayExactAfterHoursOfRunning)
{
    // Five hours in, a 20 ms frame must still read as 20 ms.
    ManualTimer timer;
    // 18,000,000 ms is past 2^24, where a float can no longer hold each whole millisecond.
    const double fiveHours = 5.0 * 3600.0 * 1000.0;
    timer.TickTo(fiveHours);
    timer.TickTo(fiveHours + 20.0);
    EXPECT_EQ(timer.DeltaMilliseconds(0), 20);
    EXPECT_DOUBLE_EQ(timer.GameDeltaMs(), 20.0);
}

TEST(FrameTimerTest, SmoothPulse)
{
    // With a period of 2 s the curve rises for 1 s and falls for 1 s. At 250 ms, x = 0.25 and 3x^2
    // - 2x^3 = 0.15625.
    const struct
    {
        double gameMs;
        float expected;
    } cases[] = {{0.0, 0.0f},    {500.0, 0.5f},  {1000.0, 1.0f},
                 {1500.0, 0.5f}, {2000.0, 0.0f}, {250.0, 0.15625f}};
    for (const auto& c : cases) {
        ManualTimer timer;
        timer.TickTo(c.gameMs);
        EXPECT_NEAR(timer.SmoothPulse(2.0f), c.expected, 1e-5f) << "at " << c.gameMs << " ms";
    }
    ManualTimer timer;
    timer.TickTo(700.0);
    EXPECT_EQ(timer.SmoothPulse(0.0f), 0.0f);
    EXPECT_EQ(timer.SmoothPulse(-1.0f), 0.0f);
}

TEST(FrameTimerTest, CycleEase)
{
    ManualTimer timer;
    timer.TickTo(2000.0);
    // Half of the 4 s cycle gives 0.5^3 = 0.125; the other mode gives 1 - 0.125.
    EXPECT_NEAR(TimerCycleEase(timer, 4.0f, 0), 0.125f, 1e-6f);
    EXPECT_NEAR(TimerCycleEase(timer, 4.0f, 1), 0.875f, 1e-6f);
    EXPECT_EQ(TimerCycleEase(timer, 0.0f, 0), 0.0f);
    timer.TickTo(5000.0); // one cycle and a quarter
    EXPECT_NEAR(TimerCycleEase(timer, 4.0f, 0), 0.015625f, 1e-6f);
}

TEST(FrameTimerTest, DateText)
{
    std::tm time{};
    // tm_mon counts from 0, so 2 is March.
    time.tm_mon = 2;
    time.tm_mday = 7;
    time.tm_hour = 14;
    time.tm_min = 5;
    EXPECT_EQ(FormatDateText(time), "Mar 07 14:05");
    time.tm_mon = 11;
    time.tm_mday = 31;
    time.tm_hour = 0;
    time.tm_min = 0;
    EXPECT_EQ(FormatDateText(time), "Dec 31 00:00");
}

TEST(FrameTimerTest, DateTextOfTheTimersLocalTime)
{
    class FixedClock : public ManualTimer
    {
    public:
        std::tm LocalTime() override
        {
            std::tm t{};
            t.tm_mon = 6;
            t.tm_mday = 4;
            t.tm_hour = 9;
            t.tm_min = 30;
            return t;
        }
    } timer;
    EngineString text;
    EXPECT_EQ(&timer.DateText(text), &text);
    EXPECT_TRUE(text.EqualsText("Jul 04 09:30"));
}

} // namespace
