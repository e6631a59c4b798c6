/*
 * Turns SDL keyboard, mouse and game-controller input into one table of raw states, indexed by
 * virtual-key code with the pad slots from kPadSlotFirst on. HandleEvent records presses,
 * releases, cursor positions and pads coming and going; ReadRawStates later samples those latches
 * into the table. Sampling uses up stored presses, so ReadRawStates belongs once in a frame, after
 * the events are pumped. Sticks and triggers bypass the latches and are read straight from the
 * pad. The arrays pads_, padIds_ and padButtons_ share one slot index and must change together.
 */
#include "platform/SdlInputDevice.h"

#include "core/Engine.h"
#include "platform/SdlEngine.h"

#include <SDL2/SDL.h>

#include <array>

namespace {

std::array<uint8_t, SDL_NUM_SCANCODES> BuildScancodeTable()
{
    std::array<uint8_t, SDL_NUM_SCANCODES> t{};
    // SDL's letter scancodes run in order and the key codes of letters are their capitals, so C
    // gives 'A' + 2 = 67.
    for (int i = 0; i < 26; ++i)
        t[SDL_SCANCODE_A + i] = static_cast<uint8_t>('A' + i);
    for (int i = 0; i < 9; ++i)
        t[SDL_SCANCODE_1 + i] = static_cast<uint8_t>('1' + i);
    // SDL places 0 after 9, so it stands outside the loop; the keypad's 0 is in the table below
    // for the same reason.
    t[SDL_SCANCODE_0] = '0';
    for (int i = 0; i < 12; ++i)
        t[SDL_SCANCODE_F1 + i] = static_cast<uint8_t>(112 + i);
    // F13 to F15 are set one by one because their scancodes do not follow F12; the loop ends at
    // 112 + 11 = 123.
    t[SDL_SCANCODE_F13] = 124;
    t[SDL_SCANCODE_F14] = 125;
    t[SDL_SCANCODE_F15] = 126;
    for (int i = 0; i < 9; ++i)
        t[SDL_SCANCODE_KP_1 + i] = static_cast<uint8_t>(97 + i);
    const struct
    {
        SDL_Scancode scancode;
        uint8_t vk;
    } kKeys[] = {
        {SDL_SCANCODE_RETURN, 13},
        {SDL_SCANCODE_ESCAPE, 27},
        {SDL_SCANCODE_BACKSPACE, 8},
        {SDL_SCANCODE_TAB, 9},
        {SDL_SCANCODE_SPACE, 32},
        {SDL_SCANCODE_MINUS, 189},
        {SDL_SCANCODE_EQUALS, 187},
        {SDL_SCANCODE_LEFTBRACKET, 219},
        {SDL_SCANCODE_RIGHTBRACKET, 221},
        {SDL_SCANCODE_BACKSLASH, 220},
        {SDL_SCANCODE_NONUSBACKSLASH, 220},
        {SDL_SCANCODE_NONUSHASH, 222},
        {SDL_SCANCODE_SEMICOLON, 186},
        {SDL_SCANCODE_APOSTROPHE, 192},
        {SDL_SCANCODE_GRAVE, 223},
        {SDL_SCANCODE_COMMA, 188},
        {SDL_SCANCODE_PERIOD, 190},
        {SDL_SCANCODE_SLASH, 191},
        {SDL_SCANCODE_CAPSLOCK, 20},
        {SDL_SCANCODE_PRINTSCREEN, 44},
        {SDL_SCANCODE_SCROLLLOCK, 145},
        {SDL_SCANCODE_PAUSE, 19},
        {SDL_SCANCODE_INSERT, 45},
        {SDL_SCANCODE_HOME, 36},
        {SDL_SCANCODE_PAGEUP, 33},
        {SDL_SCANCODE_DELETE, 46},
        {SDL_SCANCODE_END, 35},
        {SDL_SCANCODE_PAGEDOWN, 34},
        {SDL_SCANCODE_RIGHT, 39},
        {SDL_SCANCODE_LEFT, 37},
        {SDL_SCANCODE_DOWN, 40},
        {SDL_SCANCODE_UP, 38},
        {SDL_SCANCODE_NUMLOCKCLEAR, 144},
        {SDL_SCANCODE_KP_DIVIDE, 111},
        {SDL_SCANCODE_KP_MULTIPLY, 106},
        {SDL_SCANCODE_KP_MINUS, 109},
        {SDL_SCANCODE_KP_PLUS, 107},
        {SDL_SCANCODE_KP_ENTER, 13},
        {SDL_SCANCODE_KP_0, 96},
        {SDL_SCANCODE_KP_PERIOD, 110},
        {SDL_SCANCODE_APPLICATION, 93},
        {SDL_SCANCODE_LCTRL, 162},
        {SDL_SCANCODE_LSHIFT, 160},
        {SDL_SCANCODE_LALT, 164},
        {SDL_SCANCODE_LGUI, 91},
        {SDL_SCANCODE_RCTRL, 163},
        {SDL_SCANCODE_RSHIFT, 161},
        {SDL_SCANCODE_RALT, 165},
        {SDL_SCANCODE_RGUI, 92},
    };
    for (const auto& k : kKeys)
        t[k.scancode] = k.vk;
    return t;
}

const std::array<uint8_t, SDL_NUM_SCANCODES>& ScancodeTable()
{
    static const auto table = BuildScancodeTable();
    return table;
}

int MouseButtonKey(int button)
{
    switch (button) {
    case SDL_BUTTON_LEFT:
        return 1;
    case SDL_BUTTON_RIGHT:
        return 2;
    case SDL_BUTTON_MIDDLE:
        return 4;
    case SDL_BUTTON_X1:
        return 5;
    case SDL_BUTTON_X2:
        return 6;
    default:
        return 0;
    }
}

int Negate(int v)
{
    // SDL's y axes point down, XInput's up; -(-32768) must not leave the 16-bit range.
    const int n = -v;
    return n > 32767 ? 32767 : n;
}

constexpr SDL_GameControllerButton kPadButtons[12] = {
    SDL_CONTROLLER_BUTTON_DPAD_UP,
    SDL_CONTROLLER_BUTTON_DPAD_DOWN,
    SDL_CONTROLLER_BUTTON_DPAD_LEFT,
    SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
    SDL_CONTROLLER_BUTTON_A,
    SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
};
// The pad slots of the twelve buttons, 256-based (266 and 267 are not assigned).
constexpr int kPadButtonSlots[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13};

// Equals SDL_NUM_SCANCODES, which sizes the scancode table; a larger count would make
// ReadRawStates index past that table.
constexpr int kKeyCount = 512;
constexpr int kButtonCount = 8;

// Rumble is sent only when the speeds change, so each request lasts until the next one.
constexpr uint32_t kRumbleMs = 0xFFFF;

} // namespace

// Each call may use up one stored press. With unshown_ at 2, shown_ false and the control already
// up, four calls give down, up, down, up, so two quick taps between frames both arrive.
bool LatchedControl::Sample()
{
    bool show = down_;
    if (unshown_ > 0) {
        // After a shown press, an up frame first, so that the next press is a press again.
        show = !shown_;
        if (show)
            --unshown_;
    }
    shown_ = show;
    return show;
}

int VirtualKeyFromScancode(int scancode)
{
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES)
        return 0;
    return ScancodeTable()[static_cast<size_t>(scancode)];
}

void PadRawStates(const PadSnapshot& pad, uint16_t raw[16])
{
    for (int i = 0; i < 16; ++i)
        raw[i] = 0;
    if (!pad.connected)
        return;
    for (int b = 0; b < 12; ++b)
        if (pad.buttons[b])
            raw[kPadButtonSlots[b]] = kRawDigitalDown;
    // Brings SDL's 0 to 32767 into 0 to 255: 16384 >> 7 is 128, and anything below 128 becomes 0.
    // Negative values are cut to 0 before the shift.
    auto trigger = [](int v) { return static_cast<uint16_t>(v <= 0 ? 0 : (v >= 32767 ? 255 : v >> 7)); };
    raw[PadLeftTrigger - kPadSlotFirst] = trigger(pad.leftTrigger);
    raw[PadRightTrigger - kPadSlotFirst] = trigger(pad.rightTrigger);
}

void PadSticks(const PadSnapshot& pad, float axes[4])
{
    if (!pad.connected) {
        for (int i = 0; i < 4; ++i)
            axes[i] = 0.0f;
        return;
    }
    // A stick pushed fully up reads -32768 in SDL and enters StickAxisFromThumb as 32767. Each
    // stick has its own dead zone.
    axes[0] = StickAxisFromThumb(pad.leftX, kLeftStickDeadZone);
    axes[1] = StickAxisFromThumb(Negate(pad.leftY), kLeftStickDeadZone);
    axes[2] = StickAxisFromThumb(pad.rightX, kRightStickDeadZone);
    axes[3] = StickAxisFromThumb(Negate(pad.rightY), kRightStickDeadZone);
}

SdlInputDevice::SdlInputDevice(SDL_Window* window) : window_(window)
{
    // Pads plugged in before this object existed are opened here; OpenPad's id test keeps an added
    // event for the same pad from taking a second slot.
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        OpenPad(i);
    ShowSystemCursor(CursorVisible());
    CentreMouse();
    ready_ = true;
}

SdlInputDevice::~SdlInputDevice()
{
    for (int i = 0; i < kPadCount; ++i) {
        if (pads_[i])
            SDL_GameControllerClose(pads_[i]);
        pads_[i] = nullptr;
    }
}

void SdlInputDevice::OpenPad(int deviceIndex)
{
    if (!SDL_IsGameController(deviceIndex))
        return;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    for (int i = 0; i < kPadCount; ++i)
        if (pads_[i] && padIds_[i] == id)
            return;
    // The first free slot is taken; with every slot in use the pad is ignored. A failed open
    // leaves the slot null with id -1, so it stays free.
    for (int i = 0; i < kPadCount; ++i) {
        if (!pads_[i]) {
            pads_[i] = SDL_GameControllerOpen(deviceIndex);
            padIds_[i] = pads_[i] ? id : -1;
            return;
        }
    }
}

// Matches by instance id, which stays with a pad while it is attached; device indexes shift as
// pads come and go.
void SdlInputDevice::ClosePad(int32_t instanceId)
{
    for (int i = 0; i < kPadCount; ++i) {
        if (pads_[i] && padIds_[i] == instanceId) {
            SDL_GameControllerClose(pads_[i]);
            pads_[i] = nullptr;
            padIds_[i] = -1;
            // A pad opened in this slot later starts with no presses of this one.
            for (LatchedControl& b : padButtons_[i])
                b.Clear();
        }
    }
}

int SdlInputDevice::ConnectedPads() const
{
    int n = 0;
    for (auto* pad : pads_)
        n += pad ? 1 : 0;
    return n;
}

// Reads the pad's present state without touching the latches, so ReadSticks can call it without
// using up presses. A bad index or an empty slot gives an untouched PadSnapshot.
PadSnapshot SdlInputDevice::ReadPad(int index) const
{
    PadSnapshot snap;
    if (index < 0 || index >= kPadCount || !pads_[index])
        return snap;
    SDL_GameController* pad = pads_[index];
    snap.connected = SDL_GameControllerGetAttached(pad) == SDL_TRUE;
    for (int b = 0; b < 12; ++b)
        snap.buttons[b] = SDL_GameControllerGetButton(pad, kPadButtons[b]) != 0;
    snap.leftTrigger = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    snap.rightTrigger = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    snap.leftX = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
    snap.leftY = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
    snap.rightX = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX);
    snap.rightY = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY);
    return snap;
}

void SdlInputDevice::HandleEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const int sc = event.key.keysym.scancode;
        if (sc >= 0 && sc < kKeyCount) {
            if (event.type == SDL_KEYDOWN)
                keys_[sc].Press();
            else
                keys_[sc].Release();
        }
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (event.button.button < kButtonCount) {
            if (event.type == SDL_MOUSEBUTTONDOWN)
                buttons_[event.button.button].Press();
            else
                buttons_[event.button.button].Release();
        }
        mouseX_ = event.button.x;
        mouseY_ = event.button.y;
        break;
    case SDL_MOUSEMOTION:
        mouseX_ = event.motion.x;
        mouseY_ = event.motion.y;
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        for (int i = 0; i < kPadCount; ++i) {
            // The event names the pad by instance id, so the slot is looked up first; buttons not
            // in kPadButtons match nothing and are ignored.
            if (!pads_[i] || padIds_[i] != event.cbutton.which)
                continue;
            for (int b = 0; b < 12; ++b)
                if (kPadButtons[b] == event.cbutton.button) {
                    if (event.type == SDL_CONTROLLERBUTTONDOWN)
                        padButtons_[i][b].Press();
                    else
                        padButtons_[i][b].Release();
                }
        }
        break;
    case SDL_CONTROLLERDEVICEADDED:
        // SDL gives a device index here but an instance id in the removed event, which is why
        // OpenPad and ClosePad take different numbers.
        OpenPad(event.cdevice.which);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        ClosePad(event.cdevice.which);
        break;
    default:
        break;
    }
}

// The engine calls this when focus is lost. Pad buttons still held are not gone for good:
// ReadRawStates sets them again from the pad's present state.
void SdlInputDevice::ReleaseAll()
{
    for (LatchedControl& k : keys_)
        k.Clear();
    for (LatchedControl& b : buttons_)
        b.Clear();
    for (auto& pad : padButtons_)
        for (LatchedControl& b : pad)
            b.Clear();
}

void SdlInputDevice::ReadRawStates(uint16_t raw[kInputSlotCount])
{
    bool vkDown[256] = {};
    const auto& table = ScancodeTable();
    // Sample stands first in the test so that unmapped keys are sampled too; the table only
    // decides whether the result is used. Scancodes sharing a code, such as both Enter keys with
    // 13, can set it but not clear it.
    for (int sc = 0; sc < kKeyCount; ++sc)
        if (keys_[sc].Sample() && table[static_cast<size_t>(sc)])
            vkDown[table[static_cast<size_t>(sc)]] = true;
    vkDown[16] = vkDown[160] || vkDown[161]; // either Shift
    // Left and right keys have codes of their own in the table, so the common ones are worked out
    // here: right Ctrl sets 163 and with it 17.
    vkDown[17] = vkDown[162] || vkDown[163];
    vkDown[18] = vkDown[164] || vkDown[165];
    for (int b = 1; b < kButtonCount; ++b)
        if (buttons_[b].Sample() && MouseButtonKey(b))
            vkDown[MouseButtonKey(b)] = true;

    // The disabled test comes first, so such a key reads 0 even before ready_ is set. The loop
    // stops at 254 because slot 255 is always up.
    for (int vk = 0; vk < 255; ++vk) {
        if (IsKeyDisabled(vk))
            raw[vk] = 0;
        else if (!ready_)
            raw[vk] = kRawDigitalUp;
        else
            raw[vk] = vkDown[vk] ? kRawDigitalDown : kRawDigitalUp;
    }
    raw[255] = kRawDigitalUp;
    // Every pad's buttons are sampled, so a pad chosen later shows no old presses. The pad's own
    // state is the truth for what is held now; its events add the presses made between frames.
    PadSnapshot chosen;
    for (int i = 0; i < kPadCount; ++i) {
        PadSnapshot snap = ReadPad(i);
        for (int b = 0; b < 12; ++b) {
            padButtons_[i][b].SetDown(snap.buttons[b]);
            snap.buttons[b] = padButtons_[i][b].Sample();
        }
        if (i == PadIndex())
            chosen = snap;
    }
    PadRawStates(chosen, raw + kPadSlotFirst);
}

void SdlInputDevice::ReadSticks(float axes[4])
{
    PadSticks(ReadPad(PadIndex()), axes);
}

MousePoint SdlInputDevice::GetMousePosition(int relative)
{
    // The position is copied before CentreMouse overwrites it. On a 960x640 screen a cursor at
    // (500, 300) gives (20, -20). Without focus the cursor is not moved, so it stays free for
    // other windows.
    MousePoint at{mouseX_, mouseY_};
    if (!relative)
        return at;
    Engine* engine = GetEngine();
    if (engine && engine->HasFocus())
        CentreMouse();
    const int w = engine ? engine->ScreenWidth() : 0;
    const int h = engine ? engine->ScreenHeight() : 0;
    return MousePoint{at.x - w / 2, at.y - h / 2};
}

void SdlInputDevice::CentreMouse()
{
    Engine* engine = GetEngine();
    if (!engine || !window_)
        return;
    const int x = engine->ScreenWidth() / 2;
    const int y = engine->ScreenHeight() / 2;
    SDL_WarpMouseInWindow(window_, x, y);
    // The warp's own motion event arrives only with a later pump; storing the centre now keeps a
    // second read from reporting the same movement again.
    mouseX_ = x;
    mouseY_ = y;
}

void SdlInputDevice::ShowSystemCursor(int show)
{
    // A texture cursor replaces the system one.
    ShowSystemCursorNow(show && !CursorTexture());
}

int SdlInputDevice::SendVibration(uint16_t left, uint16_t right)
{
    // A result of -1 stands both for no pad in the chosen slot and for SDL's own failure; 0 is
    // success.
    const int index = PadIndex();
    if (index < 0 || index >= kPadCount || !pads_[index])
        return -1;
    return SDL_GameControllerRumble(pads_[index], left, right, kRumbleMs);
}
