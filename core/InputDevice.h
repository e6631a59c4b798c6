// InputDevice: keyboard, mouse buttons and one game pad as 272 uniform key slots, each with a
// per-frame KeyState (down, held time, value, edges, auto-repeat, double press), plus the pad's
// two sticks, the mouse position and the cursor.
//
// Slots 0-255 are Windows virtual-key codes (1, 2 and 4 are the left, right and middle mouse
// buttons), which is what the game reads whatever the platform; 256-271 are the pad in the
// XInput layout. A platform back end delivers the raw state of every slot and the stick
// axes; everything else (edges, repeat, double press, focus loss, character tables) is here,
// so it can be driven by a test with no window.
#pragma once

#include <cstdint>

class FrameTimer;
class RenderTarget;

struct KeyState
{
    uint16_t heldMs = 0;     // time since the press, 0 while up
    uint8_t down = 0;        // 0/1
    uint8_t value = 0;       // 0..255
    uint8_t pressed = 0;     // the press frame and every auto-repeat frame
    uint8_t justPressed = 0; // edge, reported to the first reader only
    uint8_t justReleased = 0;
    uint8_t analogue = 0;    // the raw state is an analogue level
    uint8_t doublePress = 0; // pressed again within 200 ms of the release
    uint8_t spare = 0;
};
static_assert(sizeof(KeyState) == 10, "KeyState is the 10-byte record ReadKey copies out");

struct InputSlot
{
    KeyState current;
    KeyState previous;
    int pressTime = 0;   // ms on the game clock
    int releaseTime = 0; // ms on the game clock
    int repeatCountdown = 0;
    int disabled = 0;
    int read = 0; // ReadKey ran since the last update
    // ClearClick hid a held press: the next update still counts the key as down before, so
    // the hidden press does not come back as a new one.
    int clickCleared = 0;
};

constexpr int kInputSlotCount = 272;
constexpr int kPadSlotFirst = 256;

// Pad slots, XInput layout.
enum PadSlot : int
{
    PadDpadUp = 256,
    PadDpadDown = 257,
    PadDpadLeft = 258,
    PadDpadRight = 259,
    PadA = 260,
    PadB = 261,
    PadX = 262,
    PadY = 263,
    PadStart = 264,
    PadBack = 265,
    PadLeftShoulder = 268,
    PadRightShoulder = 269,
    PadLeftTrigger = 270,  // analogue 0..255
    PadRightTrigger = 271, // analogue 0..255
};

// Raw slot states: bit 15 marks a digital control, the low byte is the level.
constexpr uint16_t kRawDigitalDown = 0x80FF;
constexpr uint16_t kRawDigitalUp = 0x8000;

constexpr int kLeftStickDeadZone = 7849;
constexpr int kRightStickDeadZone = 8689;

// Timings on the game clock, in ms.
constexpr int kKeyRepeatFirstMs = 300;
constexpr int kKeyRepeatNextMs = 100;
constexpr int kDoublePressMs = 200;

// A thumb-stick value (XInput convention, y positive upwards) with its dead zone removed, in
// -1..1.
float StickAxisFromThumb(int thumb, int deadZone);

struct MousePoint
{
    int x = 0;
    int y = 0;
};

// Draws the texture cursor: the render side installs it once it can draw textures.
using MouseCursorDrawer = void (*)(RenderTarget* target, int textureId, int x, int y, int centreHotspot);
void SetMouseCursorDrawer(MouseCursorDrawer drawer);

class InputDevice
{
public:
    // All keys 0-254 disabled except the ones the game uses; 255 and the pad slots enabled.
    InputDevice();
    virtual ~InputDevice() = default;
    InputDevice(const InputDevice&) = delete;
    InputDevice& operator=(const InputDevice&) = delete;

    // Absolute (client pixels) or, with relative, the offset from the screen centre, after which
    // the mouse is put back there.
    virtual MousePoint GetMousePosition(int relative);
    virtual void CentreMouse() {}
    // Fills the raw state of every slot.
    virtual void ReadRawStates(uint16_t raw[kInputSlotCount]) = 0;
    // Left x, left y, right x, right y, each -1..1, y positive upwards.
    virtual void ReadSticks(float axes[4]) = 0;
    virtual int HasPointer() const = 0;
    virtual void ShowSystemCursor(int /*show*/) {}
    // Vibration: works out the motor speeds and hands changes to SendVibration.
    virtual void UpdateOutputs(float gameSeconds);

    // Once per presented frame. `now` and the delta come from the timer's game clock; without
    // the focus nothing is read and every key reads as up.
    void Update(const FrameTimer& timer, int hasFocus);

    // The slot's state; each edge is reported to the first reader only. Inactive devices and
    // slots outside 0..271 give ten zero bytes.
    KeyState ReadKey(int slot);
    // Clears the slot's down and just-pressed bytes until the next update, so that a click the
    // GUI took is not seen by the game. Slots outside 0..271 are ignored.
    void ClearClick(int slot);
    // The lowest enabled slot whose pressed byte is set: 1 and the id, or 0.
    int FirstPressedKey(int& id) const;
    // The character of a virtual key on a UK layout (0 where there is none, for disabled keys
    // and for ids from 255 up).
    char KeyChar(int virtualKey, int shift) const;

    void SetMouseCursor(int textureId, int visible);
    void DrawMouseCursor(RenderTarget* target);

    // Motor strengths 0..1 for `seconds` from `startSeconds` on the game clock.
    void StartVibration(float leftStrength, float rightStrength, float startSeconds, float seconds);

    int IsActive() const { return active_; }
    void SetActive(int active) { active_ = active; }
    int IsKeyDisabled(int slot) const;
    void SetKeyDisabled(int slot, int disabled);
    float StickAxis(int index) const { return index >= 0 && index < 4 ? sticks_[index] : 0.0f; }
    int PadIndex() const { return padIndex_; }
    void SetPadIndex(int index) { padIndex_ = index; }
    int CursorVisible() const { return cursorVisible_; }
    int CursorTexture() const { return cursorTexture_; }
    void SetCentreHotspot(int on) { centreHotspot_ = on; }
    const InputSlot& Slot(int slot) const { return slots_[slot]; }

protected:
    // Sends the motor speeds to the pad; a negative result means it failed.
    virtual int SendVibration(uint16_t /*left*/, uint16_t /*right*/) { return 0; }

private:
    struct Motor
    {
        float start = 0.0f;
        float duration = 0.0f;
        float strength = 0.0f;
        uint16_t lastSpeed = 0;
    };

    void ReleaseEverything();

    InputSlot slots_[kInputSlotCount];
    float sticks_[4] = {};
    int padIndex_ = 0;
    int cursorVisible_ = 0;
    int cursorTexture_ = 0;
    int active_ = 1;
    int centreHotspot_ = 0;
    Motor motors_[2];
    float lastGameSeconds_ = 0.0f;
};
