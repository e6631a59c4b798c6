#include "platform/SdlInputDevice.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SdlInputMappingTest, ScancodesMapToVirtualKeysByPosition)
{
    const struct
    {
        SDL_Scancode scancode;
        int vk;
    } cases[] = {
        {SDL_SCANCODE_A, 65},          {SDL_SCANCODE_Z, 90},           {SDL_SCANCODE_1, 49},
        {SDL_SCANCODE_0, 48},          {SDL_SCANCODE_F1, 112},         {SDL_SCANCODE_F15, 126},
        {SDL_SCANCODE_KP_0, 96},       {SDL_SCANCODE_KP_9, 105},       {SDL_SCANCODE_KP_ENTER, 13},
        {SDL_SCANCODE_RETURN, 13},     {SDL_SCANCODE_ESCAPE, 27},      {SDL_SCANCODE_LSHIFT, 160},
        {SDL_SCANCODE_RALT, 165},      {SDL_SCANCODE_APOSTROPHE, 192}, {SDL_SCANCODE_GRAVE, 223},
        {SDL_SCANCODE_NONUSHASH, 222}, {SDL_SCANCODE_LEFT, 37},        {SDL_SCANCODE_DELETE, 46},
        {SDL_SCANCODE_LGUI, 91},       {SDL_SCANCODE_APPLICATION, 93}, {SDL_SCANCODE_UNKNOWN, 0},
        {SDL_SCANCODE_VOLUMEUP, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VirtualKeyFromScancode(c.scancode), c.vk) << SDL_GetScancodeName(c.scancode);
    EXPECT_EQ(VirtualKeyFromScancode(-1), 0);
    EXPECT_EQ(VirtualKeyFromScancode(SDL_NUM_SCANCODES), 0);
}

TEST(SdlInputMappingTest, PadButtonsAndTriggersFollowTheXInputSlots)
{
    PadSnapshot pad;
    pad.connected = true;
    pad.buttons[0] = true;  // d-pad up
    pad.buttons[4] = true;  // A
    pad.buttons[10] = true; // left shoulder
    pad.leftTrigger = 32767;
    pad.rightTrigger = 16384;
    uint16_t raw[16];
    PadRawStates(pad, raw);
    EXPECT_EQ(raw[PadDpadUp - kPadSlotFirst], kRawDigitalDown);
    EXPECT_EQ(raw[PadA - kPadSlotFirst], kRawDigitalDown);
    EXPECT_EQ(raw[PadLeftShoulder - kPadSlotFirst], kRawDigitalDown);
    EXPECT_EQ(raw[PadB - kPadSlotFirst], 0);
    EXPECT_EQ(raw[266 - kPadSlotFirst], 0);
    EXPECT_EQ(raw[267 - kPadSlotFirst], 0);
    EXPECT_EQ(raw[PadLeftTrigger - kPadSlotFirst], 255); // analogue: bit 15 clear
    EXPECT_EQ(raw[PadRightTrigger - kPadSlotFirst], 128);

    pad.connected = false;
    PadRawStates(pad, raw);
    for (uint16_t v : raw)
        EXPECT_EQ(v, 0);
}

TEST(SdlInputMappingTest, SticksPointUpAndHaveDeadZones)
{
    PadSnapshot pad;
    pad.connected = true;
    pad.leftX = 32767;
    pad.leftY = -32768; // pushed fully up in SDL's convention
    pad.rightX = 8000;  // inside the right dead zone, outside the left one
    pad.rightY = 32767; // fully down
    float axes[4];
    PadSticks(pad, axes);
    EXPECT_FLOAT_EQ(axes[0], 1.0f);
    EXPECT_FLOAT_EQ(axes[1], 1.0f);
    EXPECT_FLOAT_EQ(axes[2], 0.0f);
    EXPECT_FLOAT_EQ(axes[3], -1.0f);

    pad.connected = false;
    PadSticks(pad, axes);
    for (float a : axes)
        EXPECT_EQ(a, 0.0f);
}

// Each case: the events of each frame ('p' press, 'r' release; frames not given have none) and
// what the frames show.
TEST(SdlInputMappingTest, LatchedControlsShowEveryPressForAFrame)
{
    const struct
    {
        const char* events[4];
        const char* shown;
    } cases[] = {
        {{"p", "", "", "r"}, "DDDUUUUUUU"},   // held over frames
        {{"pr"}, "DUUUUUUUUU"},               // released within its frame
        {{"prpr"}, "DUDUUUUUUU"},             // two clicks in one frame
        {{"p", "rp", "", "r"}, "DUDUUUUUUU"}, // released and pressed again between frames
        {{"p", "pp", "", "r"}, "DDDUUUUUUU"}, // repeated presses of a held key
        {{"prprprprprpr"}, "DUDUDUDUUU"},     // at most four presses are kept
    };
    for (const auto& c : cases) {
        LatchedControl control;
        std::string shown, events;
        for (int frame = 0; frame < 10; ++frame) {
            const char* e = frame < 4 && c.events[frame] ? c.events[frame] : "";
            for (; *e; ++e)
                if (*e == 'p')
                    control.Press();
                else
                    control.Release();
            shown += control.Sample() ? 'D' : 'U';
        }
        EXPECT_EQ(shown, c.shown) << c.events[0];
    }
    LatchedControl cleared;
    cleared.Press();
    cleared.Clear();
    EXPECT_FALSE(cleared.Sample());
}

} // namespace
