// Test doubles for the engine root: a timer whose clock the test sets, an input device whose
// raw states the test sets, and an engine without a platform.
#pragma once

#include "core/Engine.h"
#include "core/FrameTimer.h"
#include "core/InputDevice.h"

#include <cstring>

class ManualTimer : public FrameTimer
{
public:
    ManualTimer() { Restart(); }
    uint32_t RawTicks() override { return ++ticks; }
    double ElapsedMilliseconds() override { return nowMs; }
    // Moves the clock to `ms` and ticks.
    void TickTo(double ms)
    {
        nowMs = ms;
        Update();
    }

    double nowMs = 0.0;
    uint32_t ticks = 1000;
};

class ScriptedInput : public InputDevice
{
public:
    ScriptedInput() { std::memset(raw, 0, sizeof raw); }
    void ReadRawStates(uint16_t out[kInputSlotCount]) override { std::memcpy(out, raw, sizeof raw); }
    void ReadSticks(float axes[4]) override
    {
        for (int i = 0; i < 4; ++i)
            axes[i] = sticks[i];
    }
    int HasPointer() const override { return 1; }
    void ShowSystemCursor(int show) override
    {
        ++cursorCalls;
        lastCursorShow = show;
    }
    void SetKey(int slot, bool down) { raw[slot] = down ? kRawDigitalDown : kRawDigitalUp; }
    MousePoint GetMousePosition(int relative) override
    {
        (void)relative;
        return mouse;
    }

    int sendResult = 0;
    int sends = 0;
    uint16_t sentLeft = 0;
    uint16_t sentRight = 0;
    uint16_t raw[kInputSlotCount];
    float sticks[4] = {};
    MousePoint mouse; // the pointer the game reads
    int cursorCalls = 0;
    int lastCursorShow = -1;

protected:
    int SendVibration(uint16_t left, uint16_t right) override
    {
        ++sends;
        sentLeft = left;
        sentRight = right;
        return sendResult;
    }
};

class HeadlessEngine : public Engine
{
public:
    ~HeadlessEngine() override { Shutdown(); }
    int Frame(const FrameRect* rects, int count) override { return RunFrameSequence(rects, count); }
    void ToggleFullScreen() override {}
    int Platform() const override { return 1; }
    int BonePaletteSize() const override { return 40; }
    int HasFocus() const override { return focus; }

    int focus = 1;
};
