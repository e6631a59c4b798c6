// What the smoke program's two 3D views share: the fly camera's keys, a camera pose looking from
// one point at another, and the screenshot key.
#pragma once

#include "core/MathTypes.h"

class Engine;
class RenderTarget;
struct FlyCameraBindings;

// Windows virtual-key numbers, as the input device reads them.
enum SmokeKey : int
{
    VkShift = 0x10,
    VkControl = 0x11,
    VkLeft = 0x25,
    VkUp = 0x26,
    VkRight = 0x27,
    VkDown = 0x28,
    VkA = 0x41,
    VkD = 0x44,
    VkS = 0x53,
    VkW = 0x57,
    VkF12 = 0x7B
};

// A pose at `from` whose forward axis points at `to`, Y up.
Matrix4 Looking(const Vec3& from, const Vec3& to);
// The arrows, W/S, A, Shift and Ctrl fly the camera; they and F12 are enabled on the input device.
void SetUpFlyKeys(Engine& engine, FlyCameraBindings& bindings);
// F12 pressed this frame: the target's picture goes to "ScreenDumps".
void SaveScreenshotOnF12(Engine& engine, RenderTarget& target);
