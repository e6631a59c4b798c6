// A headless program on the demo archive driven by a test's pointer in place of its scripted
// input, for the screens' scenario fixtures: hook the pointer in, tap points and controls.
#pragma once

#include <memory>

#include "ScreensTestSupport.h"
#include "game/HeadlessProgram.h"
#include "screens/ScreenWindow.h"

namespace screentest {

class ProgramPointer
{
protected:
    // The program's first input device becomes the test's pointer.
    void HookPointer()
    {
        InputDevice*& slot = GetEngine()->Parts().inputDevices[0];
        original = slot;
        slot = &pointer;
        pointer.SetMouseCursor(0, 1);
    }
    void UnhookPointer()
    {
        if (GetEngine() && original)
            GetEngine()->Parts().inputDevices[0] = original;
        original = nullptr;
    }
    void Passes(int n)
    {
        for (int i = 0; i < n; ++i)
            program->Pass(20.0);
    }
    // Press and release at the point, two passes each.
    void Click(int x, int y)
    {
        pointer.at = MousePoint{x, y};
        Passes(2);
        pointer.SetKey(1, true);
        Passes(2);
        pointer.SetKey(1, false);
        Passes(2);
    }
    // A click on the control's middle, then `clickSettle` passes (past a next screen's zoom).
    void ClickControl(ScreenWindow& screen, int id)
    {
        GuiWindow* w = screen.GetWindow();
        GuiControl* c = w ? w->FindControl(id) : nullptr;
        ASSERT_NE(c, nullptr) << id;
        Click(w->x + c->x + c->width / 2, w->y + c->y + c->height / 2);
        Passes(clickSettle);
    }

    std::unique_ptr<headless::Program> program;
    PointerInput pointer;
    InputDevice* original = nullptr;
    int clickSettle = 0;
};

} // namespace screentest
