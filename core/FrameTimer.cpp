// The platform-independent half of the frame timer.
#include "core/FrameTimer.h"

#include "core/Engine.h"
#include "core/EngineString.h"

#include <cmath>
#include <cstdio>

namespace {

// Keeps two timelines, real and scaled, and derives deltas, pulses, eases and date text. Update
// samples the platform clock once and stores both clocks with their deltas; the const accessors
// only convert those stored values, so readers between two ticks see the same time. Restart sets
// the baseline for the next Update. The date functions use the wall clock instead.
constexpr double kDeltaCapMs = 100.0;

double PickDelta(double realDelta, double gameDelta, int real)
{
    return real ? realDelta : gameDelta;
}

} // namespace

std::tm FrameTimer::LocalTime()
{
    std::tm result{};
    std::time_t now = std::time(nullptr);
    // localtime returns a shared static buffer, hence the copy. On null the zeroed struct is
    // returned, which formats as "Jan 00 00:00".
    if (std::tm* local = std::localtime(&now))
        result = *local;
    return result;
}

void FrameTimer::Update()
{
    const double now = ElapsedMilliseconds();
    realDelta_ = now - previousNow_;
    previousNow_ = now;
    realNow_ = now;
    // Each tick contributes 1%: a 116 ms frame after a steady 16 ms moves the average only to 17.
    smoothedDelta_ = realDelta_ * 0.01 + smoothedDelta_ * 0.99;
    const double before = gameNow_;
    gameNow_ = gameNow_ + static_cast<double>(timeScale_) * realDelta_;
    // Taken from the stored clock, so the delta matches its actual advance, rounding included.
    gameDelta_ = gameNow_ - before;
    ++frameCounter_;
}

void FrameTimer::Restart()
{
    const double now = ElapsedMilliseconds();
    realNow_ = now;
    gameNow_ = now;
    // Without this the next Update would count the time before the restart. The smoothed delta and
    // time scale are kept.
    previousNow_ = now;
    realDelta_ = 0.0;
    gameDelta_ = 0.0;
    frameCounter_ = 0;
}

float FrameTimer::Seconds(int real) const
{
    return static_cast<float>((real ? realNow_ : gameNow_) * 0.001);
}

float FrameTimer::DeltaSeconds(int real) const
{
    double delta = PickDelta(realDelta_, gameDelta_, real);
    if (delta > kDeltaCapMs)
        delta = kDeltaCapMs;
    return static_cast<float>(delta * 0.001);
}

int FrameTimer::DeltaMilliseconds(int real) const
{
    const double delta = PickDelta(realDelta_, gameDelta_, real);
    // The negated test also catches NaN, which must not reach the int conversion.
    if (!(delta >= 0.0) || delta > kDeltaCapMs)
        return 100;
    return static_cast<int>(delta);
}

float FrameTimer::SmoothPulse(float period) const
{
    if (period <= 0.0f)
        return 0.0f;
    const double t = gameNow_ * 0.001;
    // The phase runs 0 to 2 per period and is folded at 1: period 4 s at t = 3 s gives 1.5, folded
    // to 0.5.
    double s = std::fmod(2.0 * t / period, 2.0);
    if (s > 1.0)
        s = 2.0 - s;
    if (s < 0.0)
        s = 0.0;
    if (s > 1.0)
        s = 1.0;
    return static_cast<float>(s * s * (3.0 - 2.0 * s));
}

std::string FrameTimer::DateText()
{
    return FormatDateText(LocalTime());
}

EngineString& FrameTimer::DateText(EngineString& out)
{
    out.AssignText(DateText().c_str());
    return out;
}

float TimerCycleEase(const FrameTimer& timer, float period, int easeOut)
{
    if (period <= 0.0f)
        return 0.0f;
    const double t = timer.GameNowMs() * 0.001;
    // With period 2 s and t = 3 s, p is 0.5: 0.125 easing in, 0.875 easing out.
    const double p = std::fmod(t, static_cast<double>(period)) / period;
    if (easeOut) {
        const double q = 1.0 - p;
        return static_cast<float>(1.0 - q * q * q);
    }
    return static_cast<float>(p * p * p);
}

float TimerCycleEase(float period, int easeOut)
{
    Engine* engine = GetEngine();
    if (!engine || !engine->Timer())
        return 0.0f;
    return TimerCycleEase(*engine->Timer(), period, easeOut);
}

std::string FormatDateText(const std::tm& time)
{
    static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // An out-of-range month falls back to January, keeping the table index in bounds.
    const int month = time.tm_mon >= 0 && time.tm_mon < 12 ? time.tm_mon : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%s %02i %02i:%02i", kMonths[month], time.tm_mday, time.tm_hour,
                  time.tm_min);
    return text;
}
