/*
 * Drives the input device frame by frame and checks the key, stick, vibration and cursor state it
 * derives. A test writes raw values into ScriptedInput and then calls FrameAt, which ticks the
 * timer and updates the device; a changed key shows in the slots after that update. ReadKey hands
 * out the press and release edges and clears them, while Slot looks at the same state and leaves
 * them set. Tests therefore use Slot to observe and ReadKey to consume.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int kKeyA = 65;

// The test framework builds a new fixture for each test, so every test starts with a clock at 0 ms
// and all raw slots at zero.
class InputDeviceTest : public ::testing::Test
{
protected:
    // Moves the game clock to `ms` and runs one update.
    void FrameAt(double ms, int focus = 1)
    {
        // The tick comes first because the device takes its time from the timer; the other way
        // round it would work with the previous frame's time.
        timer.TickTo(ms);
        input.Update(timer, focus);
    }

    ManualTimer timer;
    ScriptedInput input;
};

TEST_F(InputDeviceTest, HeldKeyRepeatsAfter300ThenEvery100Milliseconds)
{
    FrameAt(1000.0);
    input.SetKey(kKeyA, true);
    std::vector<int> pressedAt;
    for (int t = 0; t <= 1000; t += 25) {
        // The first pass repeats the time 1000, so the press lands at t = 0 and the offsets
        // collected below count from it.
        FrameAt(1000.0 + t);
        if (input.Slot(kKeyA).current.pressed)
            pressedAt.push_back(t);
    }
    // The countdown has to fall below zero, so with 25 ms frames the repeats land one frame
    // after each 100 ms mark.
    EXPECT_EQ(pressedAt, (std::vector<int>{0, 325, 425, 525, 625, 725, 825, 925}));
    // Held time counts from the press frame, 2000 - 1000, and the repeats in between do not
    // restart it.
    EXPECT_EQ(input.Slot(kKeyA).current.heldMs, 1000);
    EXPECT_EQ(input.Slot(kKeyA).current.value, 255);
}

TEST_F(InputDeviceTest, DoublePressWithin200MillisecondsOfTheRelease)
{
    // The gap runs from the release at 1050 ms, not from the first press at 1000. A gap of 199
    // still counts although the presses are 249 ms apart; 200 is already too late.
    const struct
    {
        int gapMs;
        int doublePress;
    } cases[] = {{150, 1}, {199, 1}, {200, 0}, {250, 0}};
    for (const auto& c : cases) {
        // Each case gets its own device and clock, so a release from the previous case cannot
        // count as the start of a double press.
        ScriptedInput fresh;
        ManualTimer clock;
        clock.TickTo(1000.0);
        fresh.SetKey(kKeyA, true);
        fresh.Update(clock, 1);
        // Takes the first press's edge, so the justPressed checked below belongs to the second
        // press.
        fresh.ReadKey(kKeyA);
        clock.TickTo(1050.0);
        fresh.SetKey(kKeyA, false);
        fresh.Update(clock, 1);
        clock.TickTo(1050.0 + c.gapMs);
        fresh.SetKey(kKeyA, true);
        fresh.Update(clock, 1);
        const KeyState s = fresh.ReadKey(kKeyA);
        EXPECT_EQ(s.justPressed, 1) << c.gapMs;
        EXPECT_EQ(s.doublePress, c.doublePress) << c.gapMs;
    }
}

TEST_F(InputDeviceTest, TimingsHoldAcrossTheWrapOfTheMillisecondClock)
{
    // Whole milliseconds are 32-bit words; a very long run passes 2^32 ms.
    const double wrap = 4294967296.0;
    FrameAt(wrap - 100.0);
    input.SetKey(kKeyA, true);
    FrameAt(wrap - 50.0);
    input.SetKey(kKeyA, false);
    FrameAt(wrap - 10.0);
    input.SetKey(kKeyA, true);
    // The release was at 2^32 - 10 and this press is at 40 after the wrap. In 32-bit unsigned
    // arithmetic the difference is still 50 ms, inside the double-press window.
    FrameAt(wrap + 40.0);
    EXPECT_EQ(input.Slot(kKeyA).current.doublePress, 1);
    FrameAt(wrap + 140.0);
    EXPECT_EQ(input.Slot(kKeyA).current.heldMs, 100);
    EXPECT_EQ(input.Slot(kKeyA).current.down, 1);
}

TEST_F(InputDeviceTest, EdgesGoToTheFirstReaderOnly)
{
    FrameAt(1000.0);
    input.SetKey(kKeyA, true);
    FrameAt(1010.0);
    const KeyState first = input.ReadKey(kKeyA);
    // No update runs between the two reads: the first one cleared the edge but left the level
    // fields alone.
    const KeyState second = input.ReadKey(kKeyA);
    EXPECT_EQ(first.justPressed, 1);
    EXPECT_EQ(first.down, 1);
    EXPECT_EQ(second.justPressed, 0);
    EXPECT_EQ(second.down, 1);
    EXPECT_EQ(second.pressed, 1); // not an edge: everyone sees the press frame
}

TEST_F(InputDeviceTest, UnreadEdgesStaySet)
{
    FrameAt(1000.0);
    input.SetKey(kKeyA, true);
    for (int t = 10; t <= 100; t += 10)
        FrameAt(1000.0 + t);
    EXPECT_EQ(input.Slot(kKeyA).current.justPressed, 1);
    input.SetKey(kKeyA, false);
    FrameAt(1110.0);
    // The release drops the press edge that nobody read, so a late reader sees the release without
    // an outdated press.
    EXPECT_EQ(input.Slot(kKeyA).current.justPressed, 0);
    EXPECT_EQ(input.Slot(kKeyA).current.justReleased, 1);
    FrameAt(1120.0);
    FrameAt(1130.0);
    const KeyState s = input.ReadKey(kKeyA);
    EXPECT_EQ(s.justReleased, 1);
    EXPECT_EQ(s.down, 0);
    // A released digital key reads 254, not 0, so a non-zero value does not mean that the key is
    // down.
    EXPECT_EQ(s.value, 254);
    EXPECT_EQ(s.heldMs, 0);
}

TEST_F(InputDeviceTest, InactiveDeviceAndBadSlotsReadAsZero)
{
    FrameAt(1000.0);
    input.SetKey(kKeyA, true);
    FrameAt(1010.0);
    const KeyState zero{};
    int id = -1;
    EXPECT_EQ(input.FirstPressedKey(id), 1);
    EXPECT_EQ(id, kKeyA);

    // One below the range, one past its end and one far outside.
    for (int slot : {-1, kInputSlotCount, 100000}) {
        const KeyState s = input.ReadKey(slot);
        EXPECT_EQ(std::memcmp(&s, &zero, sizeof s), 0) << slot;
    }
    // The key is still held and no update follows, so the switch itself has to hide the state at
    // once.
    input.SetActive(0);
    const KeyState s = input.ReadKey(kKeyA);
    EXPECT_EQ(std::memcmp(&s, &zero, sizeof s), 0);
    EXPECT_EQ(input.FirstPressedKey(id), 0);
}

TEST_F(InputDeviceTest, FocusLossReleasesEverythingAndRefocusIsANewPress)
{
    FrameAt(1000.0);
    input.SetKey(kKeyA, true);
    input.sticks[0] = 0.5f;
    FrameAt(1010.0);
    // Uses up the first press edge; the one expected after the focus returns must be new.
    input.ReadKey(kKeyA);
    // The raw key and stick stay set here; the missing focus alone makes them read as released.
    FrameAt(1020.0, 0);
    KeyState s = input.ReadKey(kKeyA);
    EXPECT_EQ(s.down, 0);
    EXPECT_EQ(s.justPressed, 0);
    // Losing the focus gives no release edge, so code that acts on a release is not triggered by
    // it.
    EXPECT_EQ(s.justReleased, 0);
    EXPECT_EQ(s.pressed, 0);
    EXPECT_EQ(input.StickAxis(0), 0.0f);
    FrameAt(1030.0, 1);
    s = input.ReadKey(kKeyA);
    EXPECT_EQ(s.down, 1);
    EXPECT_EQ(s.justPressed, 1);
    EXPECT_EQ(input.StickAxis(0), 0.5f);
}

TEST_F(InputDeviceTest, TriggersAreAnalogueLevels)
{
    FrameAt(1000.0);
    // A trigger's raw word is the level itself, not one of the digital up and down codes that
    // SetKey writes.
    input.raw[PadLeftTrigger] = 200;
    FrameAt(1010.0);
    KeyState s = input.ReadKey(PadLeftTrigger);
    EXPECT_EQ(s.analogue, 1);
    EXPECT_EQ(s.value, 200);
    EXPECT_EQ(s.down, 1);
    input.raw[PadLeftTrigger] = 0;
    FrameAt(1020.0);
    s = input.ReadKey(PadLeftTrigger);
    // A released trigger reads 0, unlike a released digital key, which reads 254.
    EXPECT_EQ(s.value, 0);
    EXPECT_EQ(s.down, 0);
    EXPECT_EQ(s.justReleased, 1);
}

TEST_F(InputDeviceTest, OnlyTheGamesKeysAreEnabled)
{
    int enabled = 0;
    for (int vk = 0; vk < 255; ++vk)
        enabled += input.IsKeyDisabled(vk) ? 0 : 1;
    EXPECT_EQ(enabled, 108);
    for (int vk : {0, 3, 17, 18, 44, 222, 254})
        EXPECT_TRUE(input.IsKeyDisabled(vk)) << vk;
    // Slots from 255 up lie outside the key count above and stay enabled.
    for (int slot : {255, 256, 266, 271})
        EXPECT_FALSE(input.IsKeyDisabled(slot)) << slot;
    // A disabled key never goes down.
    FrameAt(1000.0);
    input.raw[17] = kRawDigitalDown;
    FrameAt(1010.0);
    EXPECT_EQ(input.ReadKey(17).down, 0);
}

TEST_F(InputDeviceTest, KeyCharacters)
{
    // The characters follow a UK keyboard: Shift with the 3 key (51) gives 163, the pound sign in
    // Latin-1. Keys without a character and codes out of range give 0.
    const struct
    {
        int vk;
        int shift;
        int expected;
    } cases[] = {
        {65, 0, 'a'},  {65, 1, 'A'},  {51, 1, 163},   {50, 1, '"'},  {48, 1, ')'}, {96, 1, '0'},
        {110, 0, '.'}, {110, 1, 127}, {192, 0, '\''}, {192, 1, '@'}, {222, 0, 0},  {13, 0, 10},
        {37, 1, 29},   {46, 0, 127},  {36, 0, 11},    {300, 0, 0},   {-5, 0, 0},   {17, 0, 0},
    };
    // The cast keeps 163 positive where char is signed; otherwise it would compare as -93.
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<unsigned char>(input.KeyChar(c.vk, c.shift)), c.expected)
            << c.vk << "/" << c.shift;
}

TEST(StickAxisTest, DeadZones)
{
    // The dead zone's limit itself reads 0 and the rest is stretched over the full range: (20308 -
    // 7849) / (32767 - 7849) = 0.5.
    const struct
    {
        int thumb;
        int deadZone;
        float expected;
    } cases[] = {
        {7849, kLeftStickDeadZone, 0.0f},  {-7849, kLeftStickDeadZone, 0.0f},
        {32767, kLeftStickDeadZone, 1.0f}, {-32768, kLeftStickDeadZone, -1.0f},
        {8689, kRightStickDeadZone, 0.0f}, {32767, kRightStickDeadZone, 1.0f},
        {20308, kLeftStickDeadZone, 0.5f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(StickAxisFromThumb(c.thumb, c.deadZone), c.expected, 1e-4f) << c.thumb;
    // One step past the limit gives about 0.00004, less than the tolerance used above, so it needs
    // a check of its own.
    EXPECT_GT(StickAxisFromThumb(8690, kRightStickDeadZone), 0.0f);
}

TEST_F(InputDeviceTest, VibrationIsSentOnChangesOnly)
{
    // Starting only records the request; the send happens in the next update.
    input.StartVibration(0.5f, 1.0f, 1.0f, 0.5f);
    FrameAt(1000.0);
    EXPECT_EQ(input.sends, 1);
    // 0.5 x 65535 = 32767.5, cut to a whole number.
    EXPECT_EQ(input.sentLeft, 32767);
    EXPECT_EQ(input.sentRight, 65535);
    FrameAt(1200.0);
    EXPECT_EQ(input.sends, 1);
    // The half second runs from the first update at 1000 ms, so 1200 was still inside it. The end
    // is a change too and sends zeros to stop the motors.
    FrameAt(1600.0); // past the duration
    EXPECT_EQ(input.sends, 2);
    EXPECT_EQ(input.sentLeft, 0);
    EXPECT_EQ(input.sentRight, 0);
}

TEST_F(InputDeviceTest, FailedVibrationIsRetried)
{
    input.sendResult = -1;
    input.StartVibration(1.0f, 0.0f, 1.0f, 5.0f);
    FrameAt(1000.0);
    FrameAt(1010.0);
    EXPECT_EQ(input.sends, 2);
    input.sendResult = 0;
    // A failed send is tried again on each update. This third one succeeds, so the update at 1030
    // has nothing left to send.
    FrameAt(1020.0);
    FrameAt(1030.0);
    EXPECT_EQ(input.sends, 3);
}

TEST_F(InputDeviceTest, CursorChangesReachTheSystemCursorOnce)
{
    input.SetMouseCursor(0, 1);
    // The same state again must not reach the system cursor, so the count stays at 1.
    input.SetMouseCursor(0, 1);
    EXPECT_EQ(input.cursorCalls, 1);
    EXPECT_EQ(input.lastCursorShow, 1);
    input.SetMouseCursor(0, 0);
    EXPECT_EQ(input.cursorCalls, 2);
    EXPECT_EQ(input.lastCursorShow, 0);
}

} // namespace

namespace {

TEST_F(InputDeviceTest, AClearedClickStaysHiddenWhileHeldAndIsNotPressedAgain)
{
    constexpr int kLeft = 1;
    FrameAt(1000.0);
    input.SetKey(kLeft, true);
    FrameAt(1016.0);
    ASSERT_EQ(input.Slot(kLeft).current.justPressed, 1);
    // The press edge was looked at through Slot and is still unread, so it is this call that hides
    // it. The effect on down lasts until the next update.
    input.ClearClick(kLeft);
    EXPECT_EQ(input.ReadKey(kLeft).down, 0);
    EXPECT_EQ(input.ReadKey(kLeft).justPressed, 0);
    // Still held: down again, but no new press, and the held time runs on from the press.
    FrameAt(1032.0);
    const KeyState held = input.ReadKey(kLeft);
    EXPECT_EQ(held.down, 1);
    EXPECT_EQ(held.justPressed, 0);
    EXPECT_EQ(held.pressed, 0);
    // 1032 - 1016: clearing the click does not restart the held time.
    EXPECT_EQ(held.heldMs, 16);
    input.SetKey(kLeft, false);
    FrameAt(1048.0);
    EXPECT_EQ(input.ReadKey(kLeft).justReleased, 1);
    // Out of range: ignored.
    input.ClearClick(-1);
    input.ClearClick(kInputSlotCount);
}

} // namespace
