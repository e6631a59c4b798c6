// The input device over SDL: keys and mouse buttons from the event pump, mapped by physical
// key position onto the Windows virtual-key codes the game reads (with their UK meaning), and
// up to four SDL game controllers as pads 0..3 in the XInput layout. The device reads the pad
// at its pad index.
#pragma once

#include "core/InputDevice.h"

#include <cstdint>

struct SDL_Window;
union SDL_Event;
struct _SDL_GameController;

// A key or button as the frame's events leave it. A press counts as down in the frame whose
// events hold it even when it was released before the frame ended, and the release shows in the
// next frame; presses that came faster than frames show one a frame, each followed by an up frame.
class LatchedControl
{
public:
    void Press()
    {
        if (!down_ && unshown_ < kMaxUnshown)
            ++unshown_;
        down_ = true;
    }
    void Release() { down_ = false; }
    // The control as it now is, for a source that can be asked (a pad's buttons).
    void SetDown(bool down) { down_ = down; }
    void Clear()
    {
        down_ = false;
        unshown_ = 0;
    }
    // Whether the control shows as down in this frame; once a frame.
    bool Sample();

private:
    // More presses than this within a few frames are not kept.
    static constexpr uint8_t kMaxUnshown = 4;
    bool down_ = false;
    bool shown_ = false;
    uint8_t unshown_ = 0; // presses not shown yet
};

// The virtual-key code of an SDL scancode, 0 for keys the game has no code for.
int VirtualKeyFromScancode(int scancode);

// One pad as SDL reports it: buttons in pad-slot order (d-pad up, down, left, right, A, B, X,
// Y, Start, Back, left shoulder, right shoulder), triggers 0..32767, sticks with y down.
struct PadSnapshot
{
    bool connected = false;
    bool buttons[12] = {};
    int leftTrigger = 0;
    int rightTrigger = 0;
    int leftX = 0;
    int leftY = 0;
    int rightX = 0;
    int rightY = 0;
};

// Raw states of slots 256-271 (all 0 for a pad that is not connected).
void PadRawStates(const PadSnapshot& pad, uint16_t raw[16]);
// Left x, left y, right x, right y with dead zones, y positive upwards (all 0 when not connected).
void PadSticks(const PadSnapshot& pad, float axes[4]);

constexpr int kPadCount = 4;

class SdlInputDevice : public InputDevice
{
public:
    explicit SdlInputDevice(SDL_Window* window);
    ~SdlInputDevice() override;

    MousePoint GetMousePosition(int relative) override;
    void CentreMouse() override;
    void ReadRawStates(uint16_t raw[kInputSlotCount]) override;
    void ReadSticks(float axes[4]) override;
    int HasPointer() const override { return 1; }
    void ShowSystemCursor(int show) override;

    // Keys, mouse and pad buttons, motion and controller arrival and removal, from the engine's
    // pump.
    void HandleEvent(const SDL_Event& event);
    // Every key and button up (the window lost the focus).
    void ReleaseAll();

    int ConnectedPads() const;
    PadSnapshot ReadPad(int index) const;

protected:
    int SendVibration(uint16_t left, uint16_t right) override;

private:
    void OpenPad(int deviceIndex);
    void ClosePad(int32_t instanceId);

    SDL_Window* window_ = nullptr;
    LatchedControl keys_[512];
    LatchedControl buttons_[8];
    LatchedControl padButtons_[kPadCount][12];
    int mouseX_ = 0;
    int mouseY_ = 0;
    _SDL_GameController* pads_[kPadCount] = {};
    int32_t padIds_[kPadCount] = {-1, -1, -1, -1};
    bool ready_ = false;
};
