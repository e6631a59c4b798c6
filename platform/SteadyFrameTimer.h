// The frame timer on the platform's steady (monotonic) clock.
#pragma once

#include "core/FrameTimer.h"

#include <chrono>

class SteadyFrameTimer : public FrameTimer
{
public:
    SteadyFrameTimer();

    // The low 32 bits of the steady clock in nanoseconds.
    uint32_t RawTicks() override;
    double ElapsedMilliseconds() override;
    std::tm LocalTime() override;

private:
    std::chrono::steady_clock::time_point start_;
};
