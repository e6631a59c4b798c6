// FrameTimer: the engine's clock, ticked once per frame by Engine::Frame. It keeps the real
// clock, a scaled "game" clock, the last frame's deltas and a smoothed frame length, all in
// milliseconds since the timer started, and turns the game clock into pulses for blinking and
// easing effects.
//
// The clock values are kept as doubles: as 32-bit floats a run of a few hours would coarsen
// the clock to whole milliseconds and more, and the 0.02 s fixed step would stutter. The
// accessors still hand out floats.
//
// A platform supplies the clock itself (ElapsedMilliseconds and RawTicks); tests drive a timer
// whose clock they set.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

class EngineString;

class FrameTimer
{
public:
    FrameTimer() = default;
    virtual ~FrameTimer() = default;
    FrameTimer(const FrameTimer&) = delete;
    FrameTimer& operator=(const FrameTimer&) = delete;

    // The low 32 bits of the raw counter; seeds the random streams.
    virtual uint32_t RawTicks() = 0;
    // Milliseconds of the platform clock since the timer was made.
    virtual double ElapsedMilliseconds() = 0;
    // The local time of day, for DateText.
    virtual std::tm LocalTime();

    float NowSeconds() { return static_cast<float>(ElapsedMilliseconds() * 0.001); }
    float NowMilliseconds() { return static_cast<float>(ElapsedMilliseconds()); }
    float NowMicroseconds() { return static_cast<float>(ElapsedMilliseconds() * 1000.0); }

    // The per-frame tick: real delta since the last tick, the smoothed delta, and the game
    // clock advanced by time scale x real delta.
    virtual void Update();

    // Both clocks to the platform clock's now, the deltas and the frame counter to 0.
    void Restart();

    // Real now (real != 0) or game now, in seconds.
    float Seconds(int real) const;
    // The real or game delta, limited to at most 100 ms, in seconds; a negative delta passes.
    float DeltaSeconds(int real) const;
    // The same delta in whole milliseconds; anything outside 0..100 gives 100.
    int DeltaMilliseconds(int real) const;
    // A smooth triangle wave over the game clock: 0 -> 1 in half a period, back in the other
    // half. 0 for a period <= 0.
    float SmoothPulse(float period) const;

    // The local date and time as "Mar 07 14:05", also stored in `out`.
    std::string DateText();
    EngineString& DateText(EngineString& out);

    double RealNowMs() const { return realNow_; }
    double GameNowMs() const { return gameNow_; }
    double RealDeltaMs() const { return realDelta_; }
    double GameDeltaMs() const { return gameDelta_; }
    double SmoothedDeltaMs() const { return smoothedDelta_; }
    int FrameCounter() const { return frameCounter_; }
    float TimeScale() const { return timeScale_; }
    void SetTimeScale(float scale) { timeScale_ = scale; }
    // The developer's statistics overlay (frame rate and draw counts); off at start.
    int StatisticsOn() const { return statisticsOn_; }
    void SetStatistics(int on) { statisticsOn_ = on ? 1 : 0; }

private:
    double realNow_ = 0.0;
    double realDelta_ = 0.0;
    double gameNow_ = 0.0;
    double gameDelta_ = 0.0;
    double previousNow_ = 0.0;
    int frameCounter_ = 0;
    double smoothedDelta_ = 0.0;
    float timeScale_ = 1.0f;
    int statisticsOn_ = 0;
};

// Cubic ease over the cycle position p = (t mod period) / period of the engine's game clock:
// p^3, or 1 - (1 - p)^3 with easeOut. 0 for a period <= 0 or while no engine timer exists.
float TimerCycleEase(float period, int easeOut);
// The same over a given timer.
float TimerCycleEase(const FrameTimer& timer, float period, int easeOut);

// "%s %02i %02i:%02i" with the month's English abbreviation, day, hour and minute.
std::string FormatDateText(const std::tm& time);
