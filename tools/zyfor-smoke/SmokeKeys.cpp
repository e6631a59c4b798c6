/*
 * Stateless helpers for a fly-camera view: one builds a pose matrix, one fills the caller's
 * bindings at start-up, and one polls F12 while drawing; the last two tolerate an engine without
 * an input device.
 */
#include "SmokeKeys.h"

#include "core/Engine.h"
#include "core/InputDevice.h"
#include "render/RenderTarget.h"
#include "scene/Camera.h"

#include <cstdio>

Matrix4 Looking(const Vec3& from, const Vec3& to)
{
    Vec3 direction;
    (to - from).Normalised(direction);
    Matrix4 m = BasisFromDirectionAndUp(AxisY, direction);
    m.row[3].Set(from.x, from.y, from.z);
    return m;
}

void SetUpFlyKeys(Engine& engine, FlyCameraBindings& b)
{
    // Order matters, as each entry goes to the binding slot of the same index; a list shorter than
    // KeyCount would still compile, leaving zeros at the end.
    const int keys[FlyCameraBindings::KeyCount] = {VkLeft, VkRight, VkUp,    VkDown,   VkW,
                                                   VkS,    VkA,     VkShift, VkControl};
    for (int k = 0; k < FlyCameraBindings::KeyCount; ++k)
        b.keys[k] = keys[k];
    const float moves[3] = {8.0f, 32.0f, 2.0f}, turns[3] = {60.0f, 120.0f, 20.0f};
    for (int i = 0; i < 3; ++i) {
        b.moveSpeeds[i] = moves[i];
        b.turnSpeeds[i] = turns[i];
    }
    if (InputDevice* input = engine.Input()) {
        for (int key : keys)
            input->SetKeyDisabled(key, 0);
        input->SetKeyDisabled(VkF12, 0);
    }
}

void SaveScreenshotOnF12(Engine& engine, RenderTarget& target)
{
    // Tests justPressed, so holding F12 down doesn't save a picture every frame.
    if (InputDevice* input = engine.Input(); input && input->ReadKey(VkF12).justPressed)
        std::printf("zyfor-smoke: screenshot %s\n", target.SaveScreenshot() ? "saved" : "failed");
}
