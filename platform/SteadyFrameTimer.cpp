/*
 * Serves raw ticks and elapsed time from the steady clock, which wall-clock changes do not move,
 * and local time from the system clock.
 */
#include "platform/SteadyFrameTimer.h"

#include <time.h>

SteadyFrameTimer::SteadyFrameTimer() : start_(std::chrono::steady_clock::now())
{
    Restart();
}

uint32_t SteadyFrameTimer::RawTicks()
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    // Keeping 32 bits makes the count wrap about every 4.29 seconds.
    return static_cast<uint32_t>(static_cast<uint64_t>(ns.count()));
}

double SteadyFrameTimer::ElapsedMilliseconds()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
}

std::tm SteadyFrameTimer::LocalTime()
{
    std::tm result{};
    const time_t now = time(nullptr);
    localtime_r(&now, &result);
    return result;
}
