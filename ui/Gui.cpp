/*
 * Feeds input to a fixed table of windows and draws them with their buttons, sliders and list
 * boxes. UpdateGui first runs key actions for the active window, then turns the mouse button into
 * press state shared in g_gui and lets WindowInput apply it to the open windows. Results reach the
 * owner through the window's callback, and for several codes a non-zero answer replaces the
 * default behaviour. DrawGui paints the windows and also advances time-based state, such as the
 * focus clocks and the spring-back of lists. InitGui has to run before windows are created.
 */
#include "ui/Gui.h"

#include "core/Engine.h"
#include "core/FrameTimer.h"
#include "render/RenderDevice.h"
#include "render/RenderTarget.h"
#include "ui/Font.h"
#include "ui/Text.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kLeftButton = 1;
// In seconds. A frame of 250 ms counts as 0.1, so a single stall cannot carry a fresh hover past
// the 0.5 second tooltip delay.
constexpr float kTimeStepCap = 0.1f;
constexpr float kTooltipDelay = 0.5f;
constexpr TextAlign kAlignCentreTop = 0x86;
constexpr TextAlign kAlignCentreMiddle = 0x26;

constexpr ArgbColour kWindowGrey = ArgbFromRgb(128, 128, 128);
constexpr ArgbColour kTitleGrey = ArgbFromRgb(96, 96, 96);
constexpr ArgbColour kBlinkLight = ArgbFromRgb(200, 200, 200);
constexpr ArgbColour kBlinkDark = ArgbFromRgb(100, 100, 100);
constexpr ArgbColour kFocusedFill = ArgbFromRgb(160, 180, 180);
constexpr ArgbColour kNormalFill = ArgbFromRgb(96, 96, 96);
constexpr ArgbColour kKnobFill = ArgbFromRgb(64, 64, 64);
constexpr ArgbColour kListFocused = ArgbFromRgb(120, 150, 150);
constexpr ArgbColour kListNormal = ArgbFromRgb(128, 128, 128);
constexpr ArgbColour kRowPressedFill = ArgbFromRgb(128, 128, 128);
constexpr ArgbColour kRowPressedText = ArgbFromRgb(64, 64, 64);
constexpr ArgbColour kRowSelectedFill = ArgbFromRgb(160, 180, 180);
constexpr ArgbColour kRowFill = ArgbFromRgb(150, 150, 150);
constexpr ArgbColour kRowText = ArgbFromRgb(192, 192, 192);
constexpr ArgbColour kTooltipFill = ArgbFromRgba(64, 64, 64, 64);

struct GuiState
{
    GuiWindow* windows[kGuiWindowSlots] = {};
    GuiWindow* active = nullptr;
    MousePoint pointer;
    // Whether the windows see a press, which is not the same as the button being held: it stays 0
    // for a press that was consumed or began outside. `downBefore` is the value from the previous
    // update, so down without downBefore is a new press and the reverse is a release.
    int down = 0;
    int downBefore = 0;
    int beganOutside = 0;
    int consumed = 0;
    // The control on which the press began. It counts only while pressedValid is set, so no id has
    // to be reserved to mean "none".
    int pressedId = 0;
    int pressedValid = 0;
    RenderTarget* target = nullptr;
};

GuiState g_gui;
GuiAction g_actions[kGuiActionCount];
// Returned for an index out of range; it has no keys, so ReadGuiAction answers with an empty
// state.
const GuiAction g_unbound;
Font* g_font = nullptr;

InputDevice* GuiInput()
{
    Engine* engine = GetEngine();
    return engine ? InputDeviceAt(engine->Parts().inputDevices, 0) : nullptr;
}

FrameTimer* GuiTimer()
{
    Engine* engine = GetEngine();
    return engine ? engine->Timer() : nullptr;
}

// This frame's time for the hover and focus clocks.
float FrameStep()
{
    FrameTimer* timer = GuiTimer();
    const float step = timer ? float(timer->RealDeltaMs() * 0.001) : 0.0f;
    return std::clamp(step, 0.0f, kTimeStepCap);
}

int BlinkOn()
{
    FrameTimer* timer = GuiTimer();
    // Bit 0x80 of the millisecond clock flips every 128 ms: 0 to 127 reads as off, 128 to 255 as
    // on. This follows game time, while FrameStep follows real time.
    return timer ? (int64_t(timer->GameNowMs()) & 0x80) != 0 : 0;
}

EngineString TextOf(const char* text)
{
    return text ? EngineString(text) : EngineString();
}

void Fill(RenderTarget* target, const IntRect& rect, ArgbColour colour)
{
    if (target)
        target->FillRectColour(rect, colour, kBlendAlpha);
}

// The text in a colour, with the font's slot 0 given back afterwards.
void DrawTextIn(RenderTarget* target, Font& font, int x, const EngineString& text, TextAlign align, int y,
                ArgbColour colour)
{
    const ArgbColour kept = font.colourSlots[0];
    font.SetColourSlot(0, colour);
    DrawTextAligned(target, font, x, text, align, y);
    font.SetColourSlot(0, kept);
}

bool Focusable(const GuiControl* c)
{
    return c->disabled == 0 && c->CanFocus();
}

// A step past either end is dropped without a message: with 5 steps and value 4, a delta of 1
// gives 5 and the callback hears nothing.
void SliderStep(GuiWindow& window, GuiSlider& slider, int delta)
{
    const int target = slider.value + delta;
    if (target < 0 || target > slider.steps - 1)
        return;
    slider.SetValue(target);
    window.Send(GuiCodeValue, slider.id, slider.value);
}

void FocusNotice(GuiWindow& window)
{
    // Without a focusable control there is nothing to name.
    if (GuiControl* f = window.GetFocusedControl())
        window.Send(GuiCodeFocus, f->id, 0);
}

// Each action is offered to the callback first, and the default movement follows only when it
// answers 0. Accept is handled only while an enabled control has the focus. The focused control is
// looked up again after the direction actions are sent, because the callback may have moved the
// focus.
void KeyNavigation(GuiWindow& window)
{
    GuiControl* f = window.GetFocusedControl();
    const KeyState accept = ReadGuiAction(GuiActionAt(GuiActionAccept));
    if (f && f->disabled == 0) {
        f->pressed = accept.down ? 1 : 0;
        // Tells WindowInput, which runs later in the same update, to leave `pressed` alone;
        // otherwise it would clear the flag before the control is drawn.
        f->heldByKey = accept.down ? 1 : 0;
        if (accept.justPressed && !window.Send(GuiCodeAction, GuiActionAccept, 0))
            window.Send(GuiCodePressed, f->id, 0);
        if (accept.justReleased) {
            int data = 0;
            if (f->GetType() == GuiTypeListBox)
                data = static_cast<GuiListBox*>(f)->selection;
            window.Send(GuiCodeReleased, f->id, data);
        }
    }
    for (int action = GuiActionUp; action <= GuiActionDown; ++action) {
        if (!ReadGuiAction(GuiActionAt(action)).justPressed || window.Send(GuiCodeAction, action, 0))
            continue;
        const int step = action == GuiActionUp ? -1 : 1;
        f = window.GetFocusedControl();
        if (f && f->disabled == 0 && f->GetType() == GuiTypeListBox) {
            GuiListBox& list = *static_cast<GuiListBox*>(f);
            // The selection stops at both ends. An empty list makes the upper bound 0, so the
            // selection becomes 0 and not -1.
            list.selection = std::clamp(list.selection + step, 0, std::max(0, list.count - 1));
        } else if (window.spatialNavigation) {
            window.MoveFocusByDistance(0, step);
        } else {
            // AddControl puts new controls at the head, so going forward along `next` leads to
            // controls added earlier. That is why Up passes 1.
            window.MoveFocusInList(action == GuiActionUp ? 1 : 0);
        }
        FocusNotice(window);
    }
    for (int action = GuiActionLeft; action <= GuiActionRight; ++action) {
        if (!ReadGuiAction(GuiActionAt(action)).justPressed || window.Send(GuiCodeAction, action, 0))
            continue;
        const int step = action == GuiActionLeft ? -1 : 1;
        f = window.GetFocusedControl();
        if (f && f->disabled == 0 && f->GetType() == GuiTypeSlider) {
            SliderStep(window, *static_cast<GuiSlider*>(f), step);
        } else if (window.spatialNavigation) {
            window.MoveFocusByDistance(step, 0);
            FocusNotice(window);
        }
    }
    if (ReadGuiAction(GuiActionAt(GuiActionBack)).justPressed)
        window.Send(GuiCodeAction, GuiActionBack, 0);
}

// The rest of the press is ignored until the button is released: from now on it reads as up,
// and it can no longer end as a click.
void ConsumePress()
{
    // The flag has to outlast this frame: UpdateGui holds `down` at 0 until the button is up. The
    // next downBefore is then 0 too, so neither the press nor the release branch of WindowInput
    // runs for this press.
    g_gui.consumed = 1;
    g_gui.down = 0;
    g_gui.pressedValid = 0;
}

void WindowInput(GuiWindow& window, InputDevice& input, float step)
{
    window.pointerButton = input.Slot(kLeftButton).current;
    if (!input.HasPointer() || !input.CursorVisible()) {
        window.draggedSlider = nullptr;
        return;
    }
    const MousePoint p = g_gui.pointer;
    // A dragged slider keeps the pointer until release, even when the pointer leaves it, and the
    // hover handling below is skipped. The value is sent on each update of the drag, changed or
    // not, and a release follows the last value.
    if (window.draggedSlider) {
        GuiSlider& slider = *static_cast<GuiSlider*>(window.draggedSlider);
        slider.DragTo(p.x, p.y, window.x, window.y);
        window.Send(GuiCodeValue, slider.id, slider.value);
        if (!g_gui.down) {
            window.Send(GuiCodeReleased, slider.id, slider.value);
            window.draggedSlider = nullptr;
        }
        input.ClearClick(kLeftButton);
        return;
    }
    if (RectContainsPoint(window.GetRect(), p.x, p.y) && !g_gui.beganOutside)
        input.ClearClick(kLeftButton);

    GuiControl* under = nullptr;
    // There is no break, so the last match wins. Controls are linked newest first, so among
    // overlapping ones the earliest added gets the pointer, which is also the one DrawWindow
    // paints last among the unfocused.
    for (GuiControl* c = window.controls; c; c = c->next) {
        if (c->disabled == 0 && RectContainsPoint(c->ScreenRect(window.x, window.y), p.x, p.y))
            under = c;
    }
    for (GuiControl* c = window.controls; c; c = c->next) {
        c->hovered = 0;
        if (!c->heldByKey)
            c->pressed = 0;
        c->hoverTime = c == under ? c->hoverTime + step : 0.0f;
    }
    // The hover marks were cleared above, so a press dragged in from outside highlights nothing
    // and reaches no control.
    if (g_gui.beganOutside)
        return;

    int newPress = g_gui.down && !g_gui.downBefore;
    if (newPress) {
        input.ClearClick(kLeftButton);
        if (window.Send(GuiCodeAction, GuiActionAccept, 0)) {
            ConsumePress();
            newPress = 0;
        }
    }
    // A list being dragged keeps receiving positions after the pointer has left it, so `y` may be
    // negative or beyond its height.
    if (window.draggedList) {
        GuiListBox& list = *static_cast<GuiListBox*>(window.draggedList);
        const int y = p.y - window.y - list.y;
        if (g_gui.down) {
            list.PressAt(y, 0);
            return;
        }
        // This clears the row marks. If the release branch further down calls ReleaseAt again for
        // the same list, it finds no marked row, so one click is sent once.
        list.ReleaseAt(y);
        window.draggedList = nullptr;
    }
    GuiControl* hoveredBefore = window.lastHovered;
    window.lastHovered = under;
    if (!under)
        return;
    under->hovered = 1;
    window.Send(GuiCodeOver, under->id, 0);
    if (under != hoveredBefore)
        window.Send(GuiCodeEntered, under->id, 0);
    if (g_gui.down) {
        input.ClearClick(kLeftButton);
        // On a press that moves the focus this test comes before FocusOn, so the pressed look
        // starts with the next update.
        if (under->focused)
            under->pressed = 1;
        if (under->GetType() == GuiTypeListBox) {
            GuiListBox& list = *static_cast<GuiListBox*>(under);
            // A press that began on another control does not grab the list on the way.
            if (newPress || list.dragging) {
                list.PressAt(p.y - window.y - list.y, list.dragging ? 0 : 1);
                window.draggedList = under;
            }
        }
        if (newPress) {
            GuiControl* had = window.GetFocusedControl();
            // A press moves the focus only when another control already has it; with nothing
            // focused it stays that way.
            if (had && had != under) {
                window.FocusOn(under);
                window.Send(GuiCodeFocus, under->id, 0);
            }
            g_gui.pressedId = under->id;
            g_gui.pressedValid = 1;
            if (under->GetType() == GuiTypeSlider) {
                GuiSlider& slider = *static_cast<GuiSlider*>(under);
                window.draggedSlider = under;
                // The knob jumps to the pointer on the press itself, before any movement.
                slider.DragTo(p.x, p.y, window.x, window.y);
                window.Send(GuiCodeValue, slider.id, slider.value);
            }
            if (window.Send(GuiCodePressed, under->id, 0))
                ConsumePress();
        }
    } else if (g_gui.downBefore) {
        input.ClearClick(kLeftButton);
        // A click needs its release over the control where it began: pressing a button, sliding
        // off and letting go elsewhere sends no release code.
        if (g_gui.pressedValid && under->id == g_gui.pressedId) {
            if (under->GetType() == GuiTypeListBox)
                static_cast<GuiListBox*>(under)->ReleaseAt(p.y - window.y - under->y);
            else
                window.Send(GuiCodeReleased, under->id, 0);
        }
        g_gui.pressedValid = 0;
    }
}

void DrawWindow(GuiWindow& window, RenderTarget* target, float step)
{
    if (!window.openValue)
        return;
    const IntRect rect = window.GetRect();
    Font* font = window.font;
    // The callback gets the address of a local rectangle, valid only during the call. A non-zero
    // answer means it drew the frame itself, title bar included.
    if (!window.Send(GuiCodeDrawFrame, 0, reinterpret_cast<intptr_t>(&rect))) {
        Fill(target, rect, kWindowGrey);
        if (font && !window.title.IsEmpty()) {
            Fill(target, IntRect{window.x, window.y, window.width, font->GetLineSpacing() + 2}, kTitleGrey);
            DrawTextAligned(target, *font, window.x + window.width / 2, window.title, kAlignCentreTop,
                            window.y + 1);
        }
    }
    // Two passes, so that the focused control is painted over any neighbours it overlaps. A
    // `disabled` value of 2 hides a control, while other non-zero values leave it drawn but
    // without input.
    for (GuiControl* c = window.controls; c; c = c->next) {
        if (c->focused)
            continue;
        c->focusTime = 0.0f;
        if (c->disabled != 2)
            c->Draw(window.x, window.y, font, target);
    }
    for (GuiControl* c = window.controls; c; c = c->next) {
        if (!c->focused)
            continue;
        c->focusTime += step;
        if (c->disabled != 2)
            c->Draw(window.x, window.y, font, target);
    }
    // At most one tooltip is handled per window. The code goes out from the first moment of
    // hovering, before the delay, so the callback can show its own at once; the built-in box waits
    // for more than 0.5 seconds.
    for (GuiControl* c = window.controls; c; c = c->next) {
        if (c->hoverTime > 0.0f && !c->tooltip.IsEmpty()) {
            if (!window.Send(GuiCodeTooltip, c->id, 0) && c->hoverTime > kTooltipDelay)
                c->DrawTooltip(window.x, window.y, font, target);
            break;
        }
    }
    window.Send(GuiCodeDrawn, 0, reinterpret_cast<intptr_t>(&rect));
}

} // namespace

// ---- Actions --------------------------------------------------------------------------------------

KeyState ReadGuiAction(const GuiAction& action)
{
    Engine* engine = GetEngine();
    InputDevice* input = engine ? InputDeviceAt(engine->Parts().inputDevices, action.device) : nullptr;
    const int keys = std::clamp(int(action.keyCount), 0, 4);
    if (!input || keys == 0)
        return KeyState{};
    if (keys == 1)
        return input->ReadKey(action.keys[0]);
    KeyState merged;
    for (int i = 0; i < keys; ++i) {
        const KeyState s = input->ReadKey(action.keys[i]);
        // Several keys act as one: the longest hold and largest value win and the flags are
        // combined. Pressing a second key while the first is held therefore reports justPressed
        // again.
        merged.heldMs = std::max(merged.heldMs, s.heldMs);
        merged.value = std::max(merged.value, s.value);
        merged.down |= s.down;
        merged.pressed |= s.pressed;
        merged.justPressed |= s.justPressed;
        merged.justReleased |= s.justReleased;
        merged.analogue |= s.analogue;
    }
    return merged;
}

const GuiAction& GuiActionAt(int index)
{
    return index >= 0 && index < kGuiActionCount ? g_actions[index] : g_unbound;
}

// Forgets registered windows without telling them, so it belongs before the first GuiWindow::Init.
void InitGui()
{
    g_gui = GuiState{};
    // Row i binds action i, so the row order must match the action constants. A zero ends a row:
    // {PadB, 8, 27} has its fourth entry filled with 0, which stops the copy below.
    static constexpr int kBindings[kGuiActionCount][4] = {
        {PadDpadUp, 38}, {PadDpadDown, 40}, {PadDpadLeft, 37}, {PadDpadRight, 39}, {PadA, 13}, {PadB, 8, 27},
    };
    for (int i = 0; i < kGuiActionCount; ++i) {
        GuiAction& a = g_actions[i];
        a = GuiAction{};
        for (int k = 0; k < 4 && kBindings[i][k]; ++k)
            a.keys[a.keyCount++] = kBindings[i][k];
    }
}

void ShutdownGui()
{
    // The windows are not deleted here. An id of 0 marks them as unregistered, so SetOpen can no
    // longer make one active.
    for (GuiWindow* w : g_gui.windows)
        if (w)
            w->id = 0;
    g_gui = GuiState{};
    for (GuiAction& a : g_actions)
        a = GuiAction{};
}

void CloseAllGuiWindows()
{
    // Closing goes through SetOpen so that drags end and each window's callback hears
    // GuiCodeOpened with 0.
    for (GuiWindow* w : g_gui.windows)
        if (w && w->openValue)
            w->SetOpen(0, w->modal);
}

GuiWindow* GuiWindowAt(int place)
{
    return place >= 0 && place < kGuiWindowSlots ? g_gui.windows[place] : nullptr;
}

GuiWindow* ActiveGuiWindow()
{
    return g_gui.active;
}

MousePoint GetGuiPointer()
{
    return g_gui.pointer;
}

void SetGuiFont(Font* font)
{
    g_font = font;
}

Font* GuiFont()
{
    return g_font;
}

RenderTarget* GuiRenderTarget()
{
    return g_gui.target;
}

// ---- Per frame ------------------------------------------------------------------------------------

void UpdateGui()
{
    InputDevice* input = GuiInput();
    if (!input)
        return;
    const float step = FrameStep();
    GuiWindow* active = g_gui.active;
    const bool keys = active && active->keyNavigation;
    if (keys) {
        input->SetActive(1);
        KeyNavigation(*active);
    }
    // Has to be saved before `down` is worked out again, since WindowInput finds presses and
    // releases by comparing the two.
    g_gui.downBefore = g_gui.down;
    g_gui.pointer = input->GetMousePosition(0);
    if (!input->Slot(kLeftButton).current.down) {
        g_gui.down = 0;
        g_gui.consumed = 0;
        g_gui.beganOutside = 0;
    } else if (g_gui.consumed || g_gui.beganOutside) {
        g_gui.down = 0;
    } else if (g_gui.downBefore) {
        g_gui.down = 1;
    } else {
        // A new press belongs to the GUI only if it starts inside some open window. One that
        // starts outside sets beganOutside, and moving the held pointer into a window later does
        // not change that.
        bool inside = false;
        for (GuiWindow* w : g_gui.windows)
            inside = inside ||
                     (w && w->openValue && RectContainsPoint(w->GetRect(), g_gui.pointer.x, g_gui.pointer.y));
        g_gui.down = inside ? 1 : 0;
        g_gui.beganOutside = inside ? 0 : 1;
    }
    // While a modal window is open, only modal windows get pointer input; the others are still
    // drawn.
    bool anyModal = false;
    for (GuiWindow* w : g_gui.windows)
        anyModal = anyModal || (w && w->openValue && w->modal);
    for (GuiWindow* w : g_gui.windows)
        if (w && w->openValue && (w->modal != 0) == anyModal)
            WindowInput(*w, *input, step);
    // A press is only ever released over the control it began on.
    if (!g_gui.down)
        g_gui.pressedValid = 0;
    // `keys` was decided before KeyNavigation ran, so a window closed by its own callback still
    // counts as key-driven for this update.
    input->SetActive(keys ? 0 : 1);
}

// The active window is drawn last and so lies on top; the rest follow their order in the table.
// The target stays stored afterwards for GuiRenderTarget.
void DrawGui(RenderTarget* target)
{
    g_gui.target = target;
    const float step = FrameStep();
    for (GuiWindow* w : g_gui.windows)
        if (w && w != g_gui.active)
            DrawWindow(*w, target, step);
    if (g_gui.active)
        DrawWindow(*g_gui.active, target, step);
}

// ---- Windows --------------------------------------------------------------------------------------

int GuiWindow::Init(const char* titleText, int left, int top, int w, int h, GuiCallback cb, int keyNav,
                    int spatialNav)
{
    // Makes Init usable on a window that is already set up: its controls are deleted and its place
    // is freed before a new one is sought. When the table is full, 0 is returned and the window is
    // left empty.
    Destroy();
    int place = -1;
    for (int i = 0; i < kGuiWindowSlots && place < 0; ++i)
        if (!g_gui.windows[i])
            place = i;
    if (place < 0)
        return 0;
    g_gui.windows[place] = this;
    // Ids start at 1 so that 0 can mean "not registered"; Destroy turns the id back into a place
    // by subtracting 1.
    id = place + 1;
    font = g_font;
    x = left;
    y = top;
    width = w;
    height = h;
    title = TextOf(titleText);
    openValue = 0;
    modal = 0;
    controls = nullptr;
    callback = cb;
    focused = nullptr;
    keyNavigation = keyNav;
    spatialNavigation = spatialNav;
    draggedSlider = nullptr;
    pointerButton = KeyState{};
    draggedList = nullptr;
    owner = nullptr;
    lastHovered = nullptr;
    // Sent once the fields are set, so the callback can already add controls.
    Send(GuiCodeCreated, 0, 0);
    return 1;
}

void GuiWindow::Destroy()
{
    while (controls) {
        GuiControl* c = controls;
        // The control leaves the list before it is deleted, because its destructor runs the
        // destroy callback, which may walk the window's controls.
        controls = c->next;
        delete c;
    }
    focused = nullptr;
    draggedSlider = nullptr;
    draggedList = nullptr;
    lastHovered = nullptr;
    if (g_gui.active == this)
        g_gui.active = nullptr;
    if (id >= 1 && id <= kGuiWindowSlots && g_gui.windows[id - 1] == this)
        g_gui.windows[id - 1] = nullptr;
    id = 0;
    openValue = 0;
    title.Clear();
}

int GuiWindow::SetOpen(int value, int modalFlag)
{
    openValue = value;
    // A window that never got a registry place is never the active one: nothing would draw or
    // forget it.
    if (value && id != 0) {
        g_gui.active = this;
        modal = modalFlag;
    } else if (g_gui.active == this) {
        g_gui.active = nullptr;
    }
    // A drag under way ends with the window's opening or closing: left standing, it would end
    // in a release (and a click) the next time the window is open.
    draggedSlider = nullptr;
    if (draggedList)
        static_cast<GuiListBox*>(draggedList)->dragging = 0;
    draggedList = nullptr;
    if (focused) {
        FocusOn(focused);
    } else {
        // The loop keeps the last button it meets, which is the first one added: after adding A
        // and then B the list runs B, A, and A gets the focus.
        GuiControl* firstButton = nullptr;
        for (GuiControl* c = controls; c; c = c->next)
            if (c->GetType() == GuiTypeButton)
                firstButton = c;
        if (firstButton)
            FocusOn(firstButton);
    }
    const IntRect rect = GetRect();
    const int result = Send(GuiCodeOpened, value, reinterpret_cast<intptr_t>(&rect));
    // Drops a press under way. If the button is up at the next update, downBefore is 0 as well and
    // no control sees a release.
    g_gui.down = 0;
    return result;
}

void GuiWindow::SetRect(const IntRect& rect)
{
    x = rect.x;
    y = rect.y;
    width = rect.width;
    height = rect.height;
}

int GuiWindow::Send(int code, int argument, intptr_t data)
{
    return callback ? callback(this, code, argument, data) : 0;
}

// The window owns the control from here on and Destroy deletes it, so it has to come from `new`.
// Linking at the head makes list order the reverse of the order of adding.
void GuiWindow::AddControl(GuiControl* c, int controlId, const IntRect& rect, const char* captionText,
                           int tagValue, GuiDestroyCallback destroy, const char* tooltipText)
{
    c->id = controlId;
    c->x = rect.x;
    c->y = rect.y;
    c->width = rect.width;
    c->height = rect.height;
    c->caption = TextOf(captionText);
    c->tooltip = TextOf(tooltipText);
    c->tag = tagValue;
    c->destroyCallback = destroy;
    c->window = this;
    c->next = controls;
    controls = c;
}

GuiButton* GuiWindow::AddButton(int controlId, const IntRect& rect, const char* captionText, int tagValue,
                                GuiDestroyCallback destroy, const char* tooltipText)
{
    auto* button = new GuiButton();
    AddControl(button, controlId, rect, captionText, tagValue, destroy, tooltipText);
    return button;
}

GuiSlider* GuiWindow::AddSlider(int controlId, const IntRect& rect, const char* captionText, int tagValue,
                                GuiDestroyCallback destroy, const char* tooltipText)
{
    auto* slider = new GuiSlider();
    AddControl(slider, controlId, rect, captionText, tagValue, destroy, tooltipText);
    // The knob is placed from the rectangle that AddControl has just stored, so this cannot come
    // earlier.
    slider->Layout();
    return slider;
}

GuiListBox* GuiWindow::AddListBox(int controlId, const IntRect& rect, int tagValue,
                                  GuiDestroyCallback destroy, const char* tooltipText)
{
    auto* list = new GuiListBox();
    AddControl(list, controlId, rect, nullptr, tagValue, destroy, tooltipText);
    return list;
}

// When ids repeat, the control added last is found, as it stands nearest the head.
GuiControl* GuiWindow::FindControl(int controlId) const
{
    for (GuiControl* c = controls; c; c = c->next)
        if (c->id == controlId)
            return c;
    return nullptr;
}

GuiControl* GuiWindow::GetFocusedControl() const
{
    for (GuiControl* c = controls; c; c = c->next)
        if (c->focused)
            return c;
    return nullptr;
}

void GuiWindow::FocusControl(int controlId)
{
    if (GuiControl* c = FindControl(controlId))
        FocusOn(c);
}

// Lowers the flag on each control first, so at most one in the list keeps it; null leaves none.
// The control has to be in this window's list, because GetFocusedControl searches there by flag.
void GuiWindow::FocusOn(GuiControl* control)
{
    for (GuiControl* c = controls; c; c = c->next) {
        c->focused = 0;
        c->focusTime = 0.0f;
    }
    focused = control;
    if (control) {
        control->focusTime = 0.0f;
        control->focused = 1;
    }
}

namespace {

// With nothing focused: the first focusable control, else the list head.
int FocusFirst(GuiWindow& window)
{
    GuiControl* pick = window.controls;
    for (GuiControl* c = window.controls; c; c = c->next)
        if (Focusable(c)) {
            pick = c;
            break;
        }
    if (!pick)
        return 0;
    window.FocusOn(pick);
    return 1;
}

} // namespace

int GuiWindow::MoveFocusInList(int forward)
{
    GuiControl* f = GetFocusedControl();
    if (!f)
        return FocusFirst(*this);
    GuiControl* pick = nullptr;
    if (forward) {
        for (GuiControl* c = f->next; c && !pick; c = c->next)
            if (Focusable(c))
                pick = c;
    } else {
        // The list has no backward links, so this walks from the head and keeps the last focusable
        // control before `f`. For A, B, C, D with D focused and C disabled, the result is B.
        for (GuiControl* c = controls; c && c != f; c = c->next)
            if (Focusable(c))
                pick = c;
    }
    // There is no wrap-around: at either end the focus stays where it is and 0 is returned.
    if (!pick)
        return 0;
    FocusOn(pick);
    return 1;
}

// Expects one of dx and dy to be 1 or -1 and the other 0.
int GuiWindow::MoveFocusByDistance(int dx, int dy)
{
    GuiControl* f = GetFocusedControl();
    if (!f)
        return FocusFirst(*this);
    const float fx = float(f->x) + float(f->width) * 0.5f;
    const float fy = float(f->y) + float(f->height) * 0.5f;
    double best = 1e10;
    GuiControl* pick = nullptr;
    for (GuiControl* c = controls; c; c = c->next) {
        if (c == f || !Focusable(c))
            continue;
        // Which side a control lies on is judged by its top-left corner, while the distance below
        // is measured between centres.
        if ((dy == 1 && c->y <= f->y) || (dy == -1 && c->y >= f->y) || (dx == 1 && c->x <= f->x) ||
            (dx == -1 && c->x >= f->x))
            continue;
        const double cx = double(fx) - (double(c->x) + double(c->width) * 0.5);
        const double cy = double(fy) - (double(c->y) + double(c->height) * 0.5);
        // The cross-axis term is squared, so a control in the same column (or row) wins over a
        // nearer one off to the side.
        const double a = dy != 0 ? cy : cy * cy;
        const double b = dy != 0 ? cx * cx : cx;
        // Moving down, a control 100 pixels straight below scores 100. One only 20 below but 30 to
        // the side scores about 900, the root of 20 squared plus 900 squared, and loses.
        const double distance = std::sqrt(a * a + b * b);
        if (distance < best) {
            best = distance;
            pick = c;
        }
    }
    if (!pick)
        return 0;
    FocusOn(pick);
    return 1;
}

// ---- Controls -------------------------------------------------------------------------------------

GuiControl::~GuiControl()
{
    // By now the derived destructor has run, so the callback may use only what GuiControl itself
    // holds.
    if (destroyCallback)
        destroyCallback(window, this);
}

// Clearing the focus lowers only this control's flag. The window still remembers the control in
// its own `focused`, and SetOpen gives it the focus again.
void GuiControl::SetFocus(int flag)
{
    if (flag && window)
        window->FocusOn(this);
    focused = flag;
    focusTime = 0.0f;
}

void GuiControl::SetDisabled(int value)
{
    disabled = value;
    // The focus passes to the next focusable control in the list; if none follows, it stays here.
    if (focused && value && window)
        window->MoveFocusInList(1);
}

int GuiControl::OwnerDraws(const IntRect& screen)
{
    return window ? window->Send(GuiCodeDrawControl, id, reinterpret_cast<intptr_t>(&screen)) : 0;
}

void GuiControl::DrawTooltip(int windowX, int windowY, Font* font, RenderTarget* target)
{
    // The box has the control's own size and sits 5 pixels below it.
    const IntRect box{windowX + x, windowY + y + height + 5, width, height};
    Fill(target, box, kTooltipFill);
    if (!font)
        return;
    const int cx = box.x + box.width / 2;
    const int cy = box.y + box.height / 2;
    const ArgbColour kept = font->colourSlots[0];
    font->SetColourSlot(0, ColourWhite);
    // One complete draw of the text, its line centred on the box.
    const int startX = cx - MeasureText(tooltip, *font) / 2 - 1;
    // The target and colour slot are per-draw state of the font and have to be set before drawing.
    // EndDraw with 1 also flushes icons queued by the text.
    font->renderTarget = target;
    font->currentSlot = 0;
    font->BeginDraw();
    font->BeforeText();
    DrawText(tooltip, *font, startX, startX, cy - font->GetHeight() / 2, startX, font->forcedColour);
    font->EndDraw(1);
    font->SetColourSlot(0, kept);
}

namespace {

ArgbColour BackgroundOf(const GuiControl& c)
{
    // Hovering takes precedence over focus, so a focused control blinks too while the pointer is
    // on it.
    if (c.hovered)
        return BlinkOn() ? kBlinkLight : kBlinkDark;
    return c.focused ? kFocusedFill : kNormalFill;
}

void DrawCaption(const GuiControl& c, const IntRect& r, Font* font, RenderTarget* target)
{
    if (font)
        DrawTextIn(target, *font, r.x + c.width / 2 - 1, c.caption, kAlignCentreMiddle, r.y + c.height / 2,
                   ColourWhite);
}

} // namespace

void GuiButton::Draw(int windowX, int windowY, Font* font, RenderTarget* target)
{
    const IntRect r = ScreenRect(windowX, windowY);
    if (OwnerDraws(r))
        return;
    IntRect fill = r;
    // Only the fill shrinks, by 2 pixels on each side: 100 by 20 becomes 96 by 16. The caption is
    // placed from `r` and does not move.
    if (pressed)
        fill = IntRect{r.x + 2, r.y + 2, r.width - 4, r.height - 4};
    Fill(target, fill, BackgroundOf(*this));
    DrawCaption(*this, r, font, target);
}

// ---- List box --------------------------------------------------------------------------------------

void GuiListBox::AddItem(const EngineString& text, int itemValue)
{
    if (count >= capacity) {
        capacity += kGrowth;
        items.reserve(size_t(capacity));
    }
    items.push_back(GuiListItem{text, itemValue, 0});
    count = int(items.size());
}

void GuiListBox::Clear()
{
    items.clear();
    count = 0;
    selection = 0;
    scroll = 0;
}

// Only negative rows are refused. A row at or beyond `count` is stored, and GetItem answers it
// with an empty item.
void GuiListBox::SetSelection(int row)
{
    if (row >= 0)
        selection = row;
}

GuiListItem GuiListBox::GetItem(int row) const
{
    if (row < 0 || row >= count)
        return GuiListItem{};
    return items[size_t(row)];
}

// Needs the list's height to be set already. Division drops the remainder, so 100 pixels for 3
// rows gives 33 each; the minimum of 1 keeps RowAt from dividing by zero.
void GuiListBox::SetVisibleRows(int n)
{
    visibleRows = std::max(1, n);
    rowHeight = std::max(1, height / visibleRows);
}

int GuiListBox::RowAt(int y) const
{
    if (y < 0 || y >= height)
        return -1;
    // Floor division: the space above an over-scrolled list is no row.
    const int offset = y + scroll;
    // With rows of 20 and scroll 30, y 15 gives 45 / 20 = row 2. With scroll -10, y 5 gives -5,
    // which plain integer division would turn into row 0.
    const int row = offset >= 0 ? offset / rowHeight : -1;
    return row < count ? row : -1;
}

void GuiListBox::PressAt(int y, int starting)
{
    if (starting) {
        dragStartScroll = scroll;
        dragStartY = y;
        dragDelta = 0;
        const int row = RowAt(y);
        if (row >= 0) {
            for (GuiListItem& item : items)
                item.pressed = 0;
            items[size_t(row)].pressed = 1;
        }
        dragging = 1;
        return;
    }
    // The content follows the pointer: starting at y 50 with scroll 40 and moving to y 30 gives a
    // delta of -60 and so scroll 60. No limit applies here; SpringBack pulls the list back after
    // release.
    dragDelta = y - dragStartY - dragStartScroll;
    scroll = -dragDelta;
    // Beyond the threshold the press is a scroll and no longer a click. The marks are not restored
    // if the pointer comes back.
    if (std::abs(y - dragStartY) > kDragThreshold)
        for (GuiListItem& item : items)
            item.pressed = 0;
}

void GuiListBox::ReleaseAt(int y)
{
    dragging = 0;
    const int row = RowAt(y);
    // Read before the marks are cleared. A click needs the row under the release to be still
    // marked from the press.
    const bool click = row >= 0 && items[size_t(row)].pressed;
    for (GuiListItem& item : items)
        item.pressed = 0;
    if (!click)
        return;
    selection = row;
    if (window)
        window->Send(GuiCodeReleased, id, row);
}

void GuiListBox::SpringBack(double gameDeltaMs)
{
    if (dragging)
        return;
    const double delta = std::clamp(gameDeltaMs, 0.0, 100.0);
    // About 2 pixels per millisecond, so 16 ms moves roughly 32; at most 100 pixels a call. The
    // minimum of 1 keeps the list moving even when the frame time is 0.
    const int step = std::clamp(int(delta * 0.001 * 2000.0), 1, 100);
    // The largest scroll that still fills the view: 10 rows of 20 with 4 visible gives 120. A list
    // shorter than its view gets 0 and returns to the top.
    const int limit = std::max(0, (count - visibleRows) * rowHeight);
    if (scroll < 0)
        scroll = std::min(0, scroll + step);
    else if (scroll > limit)
        scroll = std::max(limit, scroll - step);
}

void GuiListBox::Draw(int windowX, int windowY, Font* font, RenderTarget* target)
{
    const IntRect r = ScreenRect(windowX, windowY);
    FrameTimer* timer = GuiTimer();
    // Runs before the owner is asked, so the list also springs back when the callback draws it.
    SpringBack(timer ? timer->GameDeltaMs() : 0.0);
    if (OwnerDraws(r) || !font)
        return;
    if (target)
        target->SetScissor(&r);
    Fill(target, r, focused ? kListFocused : kListNormal);
    const int textX = r.x + width / 2 - 1;
    const int textDrop = (rowHeight - font->GetLineSpacing()) / 2;
    for (int i = 0; i < count; ++i) {
        const int top = r.y + i * rowHeight - scroll;
        // Rows fully above the box are skipped and the first one below ends the loop. With rows of
        // 20 and scroll 30, row 0 is skipped and row 1 starts 10 pixels above the box, where the
        // scissor cuts it.
        if (top + rowHeight <= r.y)
            continue;
        if (top >= r.y + r.height)
            break;
        const GuiListItem& item = items[size_t(i)];
        ArgbColour fill = kRowFill, text = kRowText;
        if (item.pressed) {
            fill = kRowPressedFill;
            text = kRowPressedText;
        } else if (i == selection) {
            fill = kRowSelectedFill;
            text = ColourWhite;
        }
        Fill(target, IntRect{r.x, top, r.width, rowHeight}, fill);
        DrawTextIn(target, *font, textX, item.text, kAlignCentreTop, top + textDrop, text);
    }
    if (target)
        target->SetScissor(nullptr);
}

// ---- Slider ------------------------------------------------------------------------------------------

void GuiSlider::SetHorizontal(int flag)
{
    horizontal = flag;
    Layout();
}

void GuiSlider::SetKnobSize(int n)
{
    knobLength = std::max(0, n);
    Layout();
}

// At least one position remains, which also keeps KnobLength from dividing by zero, and the value
// is pulled into the new range before the knob is placed.
void GuiSlider::SetStepCount(int n)
{
    steps = std::max(1, n);
    value = std::clamp(int(value), 0, steps - 1);
    Layout();
}

void GuiSlider::SetValue(int v)
{
    value = std::clamp(v, 0, std::max(0, steps - 1));
    Layout();
}

int GuiSlider::KnobLength() const
{
    if (knobLength)
        return knobLength;
    // Without a set size the knob covers one step's share but is never shorter than the slider is
    // thick: 200 by 20 with 5 steps gives 40, with 20 steps it gives 20.
    return horizontal ? std::max(width / steps, int(height)) : std::max(height / steps, int(width));
}

// Has to run after each change of rectangle, steps, value or knob size, since Draw uses the stored
// knob fields. They are relative to the window, not the screen. Below two steps there is no gap to
// divide, so the fields keep their old values.
void GuiSlider::Layout()
{
    if (steps < 2)
        return;
    const int k = KnobLength();
    crossSize = horizontal ? height : width;
    if (horizontal) {
        knobWidth = k;
        knobHeight = height;
        knobY = y;
        // With x 0, width 200, knob 40 and 5 steps, each step is 160 / 4 = 40 pixels, so value 3
        // puts the knob at 120.
        knobX = x + int(float(width - k) / float(steps - 1) * float(value));
    } else {
        knobWidth = width;
        knobHeight = k;
        knobX = x;
        knobY = y + int(float(height - k) / float(steps - 1) * float(value));
    }
}

void GuiSlider::DragTo(int pointerX, int pointerY, int windowX, int windowY)
{
    if (steps < 2)
        return;
    const int m = horizontal ? pointerX - windowX - x : pointerY - windowY - y;
    const int length = horizontal ? width : height;
    const int k = KnobLength();
    const float half = float(k) / 2.0f;
    // The pointer is treated as the middle of the knob, so half a knob at each end maps to the
    // first or last position. The last branch is reached only when the knob is shorter than the
    // slider, which keeps its divisor above 0.
    if (float(m) < half) {
        value = 0;
    } else if (float(m) >= float(length) - half) {
        value = steps - 1;
    } else {
        // Also for a knob longer than the slider is thick (few positions on a long slider): the
        // same rule, kept to a position that exists.
        const float v = (float(m) - half) * float(steps - 1) / float(length - k);
        // Rounds down: for length 200, knob 40 and 5 steps, position 100 gives 80 * 4 / 160 = 2,
        // while 99 gives 1.975 and so 1.
        value = std::clamp(int(v), 0, steps - 1);
    }
    Layout();
}

void GuiSlider::Draw(int windowX, int windowY, Font* font, RenderTarget* target)
{
    const IntRect r = ScreenRect(windowX, windowY);
    // The owner is asked first, so its callback can draw a slider even when fewer than two steps
    // leave the built-in drawing nothing to show.
    if (OwnerDraws(r) || steps < 2)
        return;
    Fill(target, r, BackgroundOf(*this));
    DrawCaption(*this, r, font, target);
    Fill(target, IntRect{windowX + knobX, windowY + knobY, knobWidth, knobHeight}, kKnobFill);
}
