// The platform-independent half of the input device: slot bookkeeping, edges, auto-repeat,
// double press, focus loss, the UK character tables and pad vibration timing.
#include "core/InputDevice.h"

#include "core/FrameTimer.h"

#include <array>

namespace {

// Turns raw slot levels into key states with edges, repeats and double presses, and drives the pad
// motors. Update samples the back end, compares each enabled slot with its previous state, then
// passes the game time to UpdateOutputs. Between updates ReadKey and ClearClick write into the
// same slots: they leave the read and clickCleared flags, which the next Update consumes. Losing
// focus releases everything before the back end is asked. The cursor is drawn through an installed
// function pointer, so this code needs no rendering of its own.
MouseCursorDrawer g_cursorDrawer = nullptr;

struct CharTables
{
    std::array<char, 256> plain{};
    std::array<char, 256> shifted{};
};

CharTables BuildCharTables()
{
    // Both tables start zeroed, so a virtual key that none of the steps below fills yields
    // character 0.
    CharTables t;
    for (int vk = 'A'; vk <= 'Z'; ++vk) {
        t.plain[vk] = static_cast<char>(vk - 'A' + 'a');
        t.shifted[vk] = static_cast<char>(vk);
    }
    // Indexed by digit, so Shift+3 gives 163, the pound sign as a single Latin-1 byte.
    static const char kShiftedDigits[10] = {')', '!', '"', static_cast<char>(163), '$', '%', '^',
                                            '&', '*', '('};
    for (int d = 0; d < 10; ++d) {
        t.plain['0' + d] = static_cast<char>('0' + d);
        t.shifted['0' + d] = kShiftedDigits[d];
        t.plain[96 + d] = static_cast<char>('0' + d); // numeric pad
        t.shifted[96 + d] = static_cast<char>('0' + d);
    }
    const struct
    {
        int vk;
        char plain;
        char shifted;
    } kKeys[] = {
        {106, '*', '*'}, {107, '+', '+'},  {109, '-', '-'}, {110, '.', 127},  {111, '/', '/'},
        {186, ';', ':'}, {187, '=', '+'},  {188, ',', '<'}, {189, '-', '_'},  {190, '.', '>'},
        {191, '/', '?'}, {192, '\'', '@'}, {219, '[', '{'}, {220, '\\', '|'}, {221, ']', '}'},
        {8, 8, 8},       {9, 9, 9},        {13, 10, 10},    {32, ' ', ' '},   {35, 12, 12},
        {36, 11, 11},    {37, 29, 29},     {38, 30, 30},    {39, 28, 28},     {40, 31, 31},
        {46, 127, 127},
    };
    for (const auto& k : kKeys) {
        t.plain[k.vk] = k.plain;
        t.shifted[k.vk] = k.shifted;
    }
    return t;
}

const CharTables& Tables()
{
    // Built on the first call and shared from then on.
    static const CharTables tables = BuildCharTables();
    return tables;
}

// The virtual keys the game reads; every other key below 255 stays disabled.
constexpr struct
{
    int first;
    int last;
} kEnabledKeys[] = {
    {1, 2},     {4, 4},     {8, 9},     {13, 13},   {16, 16},   {20, 20},  {27, 27},
    {32, 40},   {45, 46},   {48, 57},   {65, 90},   {91, 93},   {96, 107}, {109, 126},
    {144, 145}, {160, 165}, {186, 192}, {219, 221}, {223, 223},
};

// Truncated to whole milliseconds and kept to 32 bits (wrapping), without the undefined
// conversion of an out-of-range double.
int WholeMilliseconds(double ms)
{
    // The bounds lie inside the int64 range, and NaN fails the comparison too, so it also gives 0.
    if (!(ms > -9.0e18 && ms < 9.0e18))
        return 0;
    // Going through uint32_t keeps the low 32 bits: 4294967301 ms becomes 5.
    return static_cast<int>(static_cast<uint32_t>(static_cast<int64_t>(ms)));
}

unsigned Elapsed(int now, int since)
{
    // Unsigned subtraction stays right across a wrap: from -6 to 4 is 10 ms.
    return static_cast<unsigned>(now) - static_cast<unsigned>(since);
}

} // namespace

float StickAxisFromThumb(int thumb, int deadZone)
{
    // Dividing by the travel left outside the dead zone makes the axis start at 0 on its edge
    // instead of jumping. With dead zone 7849 the range is 24918, so thumb 20308 gives 12459 /
    // 24918 = 0.5. The dead zone must stay below 32767 or the range is no longer positive.
    const float range = static_cast<float>(32767 - deadZone);
    float axis = 0.0f;
    if (thumb > deadZone)
        axis = static_cast<float>(thumb - deadZone) / range;
    else if (thumb < -deadZone)
        axis = static_cast<float>(thumb + deadZone) / range;
    // -32768 would land just below -1.
    if (axis < -1.0f)
        axis = -1.0f;
    if (axis > 1.0f)
        axis = 1.0f;
    return axis;
}

void SetMouseCursorDrawer(MouseCursorDrawer drawer)
{
    g_cursorDrawer = drawer;
}

InputDevice::InputDevice()
{
    for (int slot = 0; slot < 255; ++slot)
        slots_[slot].disabled = 1;
    // The ranges are inclusive at both ends and reopen keys that the loop above has just disabled.
    for (const auto& range : kEnabledKeys)
        for (int vk = range.first; vk <= range.last; ++vk)
            slots_[vk].disabled = 0;
}

MousePoint InputDevice::GetMousePosition(int /*relative*/)
{
    return MousePoint{};
}

void InputDevice::ReleaseEverything()
{
    for (InputSlot& slot : slots_) {
        KeyState& s = slot.current;
        s.heldMs = 0;
        s.down = 0;
        s.pressed = 0;
        s.justPressed = 0;
        s.justReleased = 0;
        s.doublePress = 0;
        // Previous is cleared as well, so no release edge is reported, and a key still held when
        // the focus returns counts as a new press.
        slot.previous = s;
        slot.clickCleared = 0;
    }
    for (float& axis : sticks_)
        axis = 0.0f;
}

void InputDevice::Update(const FrameTimer& timer, int hasFocus)
{
    if (!hasFocus) {
        ReleaseEverything();
        return;
    }
    // Whole milliseconds as 32-bit words: differences are taken unsigned, so the clock may wrap
    // in a very long run without upsetting holds, repeats or double presses.
    const int now = WholeMilliseconds(timer.GameNowMs());
    unsigned delta = static_cast<unsigned>(WholeMilliseconds(timer.GameDeltaMs()));
    // A negative delta turns into a huge unsigned value and is capped here too. The cap equals
    // kKeyRepeatNextMs, which lets the repeat code below add a single interval and be sure the
    // countdown is not negative again.
    if (delta > 100)
        delta = 100;

    // Zeroed first: a slot the back end does not fill reads as an analogue control at level 0,
    // that is, up.
    uint16_t raw[kInputSlotCount] = {};
    ReadRawStates(raw);
    ReadSticks(sticks_);

    for (int i = 0; i < kInputSlotCount; ++i) {
        InputSlot& slot = slots_[i];
        if (slot.disabled)
            continue;
        KeyState& s = slot.current;
        slot.previous = s;
        // Must follow the copy into previous, which would otherwise overwrite it. If the key has
        // gone up meanwhile, the override still produces the release edge and release time.
        if (slot.clickCleared) {
            slot.previous.down = 1;
            slot.clickCleared = 0;
        }
        s.pressed = 0;
        s.analogue = (raw[i] & 0x8000) ? 0 : 1;
        const uint8_t level = static_cast<uint8_t>(raw[i] & 0xFF);
        if (s.analogue)
            s.value = level;
        // Edges are dropped only after someone has read them, so a press that nobody polled on its
        // own frame is still reported later while the key stays down.
        if (slot.read) {
            s.justPressed = 0;
            s.justReleased = 0;
            s.doublePress = 0;
            slot.read = 0;
        }
        if (level != 0) {
            s.down = 1;
            s.justReleased = 0;
            if (!slot.previous.down) {
                s.justPressed = 1;
                s.pressed = 1;
                slot.pressTime = now;
                slot.repeatCountdown = kKeyRepeatFirstMs;
                if (Elapsed(now, slot.releaseTime) < static_cast<unsigned>(kDoublePressMs))
                    s.doublePress = 1;
            } else {
                // At 16 ms a tick, the first delay of 300 falls to -4 on the 19th held tick; that
                // tick reports a press and the countdown restarts at 96. Carrying the remainder
                // keeps the average repeat rate independent of the frame length.
                slot.repeatCountdown -= static_cast<int>(delta);
                if (slot.repeatCountdown < 0) {
                    slot.repeatCountdown += kKeyRepeatNextMs;
                    s.pressed = 1;
                }
            }
            s.heldMs = static_cast<uint16_t>(Elapsed(now, slot.pressTime));
        } else {
            s.down = 0;
            s.justPressed = 0;
            if (slot.previous.down) {
                s.justReleased = 1;
                slot.releaseTime = now;
            }
            s.heldMs = 0;
            slot.pressTime = 0;
            slot.repeatCountdown = 0;
        }
        // A digital slot has no level, so its value encodes hold time: 1 on the press frame,
        // rising by one per ms up to 255, and 254 while up.
        if (!s.analogue)
            s.value = s.down ? static_cast<uint8_t>(s.heldMs + 1 < 255 ? s.heldMs + 1 : 255) : 254;
    }
    lastGameSeconds_ = static_cast<float>(timer.GameNowMs() * 0.001);
    UpdateOutputs(lastGameSeconds_);
}

KeyState InputDevice::ReadKey(int slotId)
{
    if (!active_ || slotId < 0 || slotId >= kInputSlotCount)
        return KeyState{};
    InputSlot& slot = slots_[slotId];
    // A second read before the next update loses the edges, but down, pressed and the held time
    // stay visible to every reader.
    if (slot.read) {
        slot.current.justPressed = 0;
        slot.current.justReleased = 0;
        slot.current.doublePress = 0;
    }
    slot.read = 1;
    return slot.current;
}

void InputDevice::ClearClick(int slotId)
{
    if (slotId < 0 || slotId >= kInputSlotCount)
        return;
    InputSlot& slot = slots_[slotId];
    // Set only for a key that is down; otherwise the next update would invent a release for a key
    // that was already up. A repeated call leaves the flag set.
    if (slot.current.down)
        slot.clickCleared = 1;
    slot.current.down = 0;
    slot.current.justPressed = 0;
}

int InputDevice::FirstPressedKey(int& id) const
{
    if (!active_)
        return 0;
    // When no slot matches, id is left untouched.
    for (int i = 0; i < kInputSlotCount; ++i) {
        if (!slots_[i].disabled && slots_[i].current.pressed) {
            id = i;
            return 1;
        }
    }
    return 0;
}

char InputDevice::KeyChar(int virtualKey, int shift) const
{
    if (virtualKey < 0 || virtualKey >= 255 || slots_[virtualKey].disabled)
        return 0;
    return shift ? Tables().shifted[virtualKey] : Tables().plain[virtualKey];
}

int InputDevice::IsKeyDisabled(int slot) const
{
    // Slots out of range count as disabled.
    return slot >= 0 && slot < kInputSlotCount ? slots_[slot].disabled : 1;
}

void InputDevice::SetKeyDisabled(int slot, int disabled)
{
    if (slot >= 0 && slot < kInputSlotCount)
        slots_[slot].disabled = disabled ? 1 : 0;
}

void InputDevice::SetMouseCursor(int textureId, int visible)
{
    if (!HasPointer())
        return;
    // Skips the system cursor call when nothing changed.
    if (textureId == cursorTexture_ && visible == cursorVisible_)
        return;
    cursorTexture_ = textureId;
    cursorVisible_ = visible;
    ShowSystemCursor(visible);
}

void InputDevice::DrawMouseCursor(RenderTarget* target)
{
    // Texture id 0 means no cursor texture.
    if (!HasPointer() || !cursorTexture_ || !cursorVisible_ || !g_cursorDrawer)
        return;
    const MousePoint at = GetMousePosition(0);
    g_cursorDrawer(target, cursorTexture_, at.x, at.y, centreHotspot_);
}

void InputDevice::StartVibration(float leftStrength, float rightStrength, float startSeconds, float seconds)
{
    // Only records the request; the speeds go out with the next UpdateOutputs. lastSpeed is left
    // alone because it holds what the pad was last sent, and the change test depends on it.
    motors_[0].start = startSeconds;
    motors_[0].duration = seconds;
    motors_[0].strength = leftStrength;
    motors_[1].start = startSeconds;
    motors_[1].duration = seconds;
    motors_[1].strength = rightStrength;
}

void InputDevice::UpdateOutputs(float gameSeconds)
{
    uint16_t speed[2];
    for (int m = 0; m < 2; ++m) {
        Motor& motor = motors_[m];
        float strength = motor.strength;
        if (strength < 0.0f)
            strength = 0.0f;
        if (strength > 1.0f)
            strength = 1.0f;
        // Strength 0.5 becomes speed 32767, the fraction being cut off. Once the time is up the
        // strength is zeroed, so the motor stays off even if the game clock is later set back.
        if (gameSeconds - motor.start < motor.duration && strength != 0.0f) {
            speed[m] = static_cast<uint16_t>(strength * 65535.0f);
        } else {
            speed[m] = 0;
            motor.strength = 0.0f;
        }
    }
    if (speed[0] != motors_[0].lastSpeed || speed[1] != motors_[1].lastSpeed) {
        // The speeds are remembered only on success, so a failed send is tried again on the next
        // call. Both motors are sent even if one changed.
        if (SendVibration(speed[0], speed[1]) >= 0) {
            motors_[0].lastSpeed = speed[0];
            motors_[1].lastSpeed = speed[1];
        }
    }
}
