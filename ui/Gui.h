// The GUI: up to 64 registered rectangular windows, each with a list of controls (buttons,
// list boxes, sliders) and one callback through which its owner draws, reacts and vetoes.
//
// Once a frame UpdateGui routes the mouse to the open windows (only the modal ones while one is
// open) and, for the active window (the last one opened) when it asks for key navigation, turns
// six actions (up, down, left, right, accept, back; pad and keys merged) into focus moves and
// control events. DrawGui, called at the render target's end of frame, draws every open window,
// the active one last. Everything runs on the main thread.
//
// Callback codes (argument, data; what a non-zero result does):
//   1  created (0, 0; ignored)
//   2  opened or closed (new open value, window rectangle; returned by SetOpen)
//   3  before the default frame (0, window rectangle; no frame or title)
//   4  before a control's default look (id, control's screen rectangle; nothing more drawn)
//   5  before the hovered control's tooltip (id, 0; no tooltip)
//   6  a key moved the focus or a list selection, or a click moved the focus (id, 0)
//   7  after the window is drawn (0, window rectangle)
//   8  an action was just pressed: 0 up .. 5 back; 4 also for every new mouse press (action,
//      0; the action is consumed, a mouse press is ignored until the button is released)
//   9  a control is pressed (id, 0; consumed, a mouse press ignored until release)
//  10  the pointer is over an enabled control (id, 0)
//  11  a control is released, a click (id, list box: the selected row, slider: its value)
//  12  the pointer moved onto another control (id, 0)
//  13  a slider's value changed (id, the new value)
// Rectangles go to the callback as the address of an IntRect in `data`.
#pragma once

#include "core/Colour.h"
#include "core/EngineString.h"
#include "core/InputDevice.h"
#include "core/Utility.h"

#include <cstdint>
#include <vector>

class Engine;
class Font;
class GuiWindow;
class RenderTarget;

inline constexpr int kGuiWindowSlots = 64;
inline constexpr int kGuiActionCount = 6;

enum GuiActionId : int
{
    GuiActionUp = 0,
    GuiActionDown = 1,
    GuiActionLeft = 2,
    GuiActionRight = 3,
    GuiActionAccept = 4,
    GuiActionBack = 5,
};

enum GuiCode : int
{
    GuiCodeCreated = 1,
    GuiCodeOpened = 2,
    GuiCodeDrawFrame = 3,
    GuiCodeDrawControl = 4,
    GuiCodeTooltip = 5,
    GuiCodeFocus = 6,
    GuiCodeDrawn = 7,
    GuiCodeAction = 8,
    GuiCodePressed = 9,
    GuiCodeOver = 10,
    GuiCodeReleased = 11,
    GuiCodeEntered = 12,
    GuiCodeValue = 13,
};

enum GuiControlType : int
{
    GuiTypeButton = 1,
    GuiTypeListBox = 3,
    GuiTypeSlider = 5,
};

// A mapped action: up to four key slots of one input device.
struct GuiAction
{
    int32_t device = 0;
    int32_t keyCount = 0;
    int32_t keys[4] = {};
};

// The action's state this frame: one key's ReadKey, or the keys' states merged (largest held
// time and value; down, pressed, edges and analogue when any key has them; no double press).
// Every slot read is marked read, so its edges go to this reader only.
KeyState ReadGuiAction(const GuiAction& action);
// Action 0..5 as InitGui bound it (an unbound action for other numbers or before InitGui).
const GuiAction& GuiActionAt(int index);

using GuiCallback = int (*)(GuiWindow* window, int code, int argument, intptr_t data);
using GuiDestroyCallback = void (*)(GuiWindow* window, class GuiControl* control);

inline const IntRect* GuiRectOf(intptr_t data)
{
    return reinterpret_cast<const IntRect*>(data);
}

class GuiControl
{
public:
    GuiControl() = default;
    // Calls the destroy callback when set.
    virtual ~GuiControl();
    GuiControl(const GuiControl&) = delete;
    GuiControl& operator=(const GuiControl&) = delete;

    // The default look at the window's position, unless code 4 answers non-zero.
    virtual void Draw(int windowX, int windowY, Font* font, RenderTarget* target) = 0;
    virtual int GetType() const = 0;
    virtual int CanFocus() const { return disabled == 0; }

    // With 1 every control of the window loses the focus and this one becomes the window's
    // focused control; then focused = flag and the focus time restarts.
    void SetFocus(int flag);
    // A non-zero value on the focused control moves the focus forward along the list.
    void SetDisabled(int value);
    int IsDisabled() const { return disabled; }
    int IsHighlighted() const { return hovered; }
    int IsPressed() const { return pressed; }
    IntRect GetRect() const { return IntRect{x, y, width, height}; }
    GuiWindow* GetWindow() const { return window; }
    void SetText(const EngineString& text) { caption = text; }
    const EngineString& GetText() const { return caption; }
    void SetTooltip(const EngineString& text) { tooltip = text; }
    const EngineString& GetTooltip() const { return tooltip; }
    void SetTag(int value) { tag = value; }
    int GetTag() const { return tag; }
    // The tooltip box below the control and, with a font, its text.
    void DrawTooltip(int windowX, int windowY, Font* font, RenderTarget* target);

    // The control's rectangle on the screen.
    IntRect ScreenRect(int windowX, int windowY) const
    {
        return IntRect{windowX + x, windowY + y, width, height};
    }
    // Code 4 to the window's callback: non-zero when the owner drew the control.
    int OwnerDraws(const IntRect& screen);

    EngineString caption;
    EngineString tooltip;
    int32_t id = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t focused = 0;
    int32_t hovered = 0;
    int32_t pressed = 0;
    int32_t disabled = 0; // 2 also hides the control
    GuiWindow* window = nullptr;
    float focusTime = 0.0f;
    GuiDestroyCallback destroyCallback = nullptr;
    int32_t tag = 0;
    int32_t heldByKey = 0;
    GuiControl* next = nullptr;
    float hoverTime = 0.0f;
};

class GuiButton : public GuiControl
{
public:
    void Draw(int windowX, int windowY, Font* font, RenderTarget* target) override;
    int GetType() const override { return GuiTypeButton; }
};

struct GuiListItem
{
    EngineString text;
    int32_t value = 0;
    int32_t pressed = 0;
};

class GuiListBox : public GuiControl
{
public:
    static constexpr int kGrowth = 32;
    static constexpr int kDragThreshold = 7;

    void Draw(int windowX, int windowY, Font* font, RenderTarget* target) override;
    int GetType() const override { return GuiTypeListBox; }

    void AddItem(const EngineString& text, int value);
    // Frees the items' texts; count, selection and scroll return to 0.
    void Clear();
    // Row >= 0 is kept as it is (even past the last row); a negative row changes nothing.
    void SetSelection(int row);
    int GetSelection() const { return selection; }
    // Copies; a row that does not exist gives an empty item.
    GuiListItem GetSelectedItem() const { return GetItem(selection); }
    GuiListItem GetItem(int row) const;
    int GetCount() const { return count; }
    // n below 1 is taken as 1; rows are at least 1 pixel high.
    void SetVisibleRows(int n);
    int GetScrollOffset() const { return scroll; }
    int GetRowHeight() const { return rowHeight; }
    // y relative to the list's top. Starting: a press at y (the row under it pressed);
    // otherwise the rows follow the pointer, and past 7 pixels the gesture is a drag.
    void PressAt(int y, int starting);
    // Ends the gesture; a row still pressed under y becomes the selection (code 11).
    void ReleaseAt(int y);
    // The row under y (relative to the top), or -1.
    int RowAt(int y) const;
    // Pulls an over-scrolled list back by a step for a game delta in ms.
    void SpringBack(double gameDeltaMs);

    int32_t selection = 0;
    int32_t count = 0;
    int32_t visibleRows = 1;
    int32_t rowHeight = 16;
    std::vector<GuiListItem> items;
    int32_t capacity = 0;
    int32_t scroll = 0;
    int32_t dragStartY = 0;
    int32_t dragDelta = 0;
    int32_t dragStartScroll = 0;
    int32_t dragging = 0;
};

class GuiSlider : public GuiControl
{
public:
    void Draw(int windowX, int windowY, Font* font, RenderTarget* target) override;
    int GetType() const override { return GuiTypeSlider; }

    void SetHorizontal(int flag);
    // Negative taken as 0 (automatic).
    void SetKnobSize(int n);
    // At least one position; the value is pulled into 0..n-1.
    void SetStepCount(int n);
    void SetValue(int v);
    int GetValue() const { return value; }
    IntRect GetKnobRect() const { return IntRect{knobX, knobY, knobWidth, knobHeight}; }
    // The value under the pointer (screen pixels, the window at windowX, windowY).
    void DragTo(int pointerX, int pointerY, int windowX, int windowY);
    void Layout();
    int KnobLength() const;

    int32_t horizontal = 1;
    int32_t steps = 1;
    int32_t value = 0;
    int32_t crossSize = 0;
    int32_t knobLength = 0;
    int32_t knobX = 0;
    int32_t knobY = 0;
    int32_t knobWidth = 0;
    int32_t knobHeight = 0;
};

// Embedded in its owner. Init registers it; Destroy (or the destructor) unregisters it and
// destroys its controls.
class GuiWindow
{
public:
    GuiWindow() = default;
    ~GuiWindow() { Destroy(); }
    GuiWindow(const GuiWindow&) = delete;
    GuiWindow& operator=(const GuiWindow&) = delete;

    // Takes the first free registry place (id = place + 1) with the GUI font; code 1. 0 with
    // all 64 places taken: nothing registered.
    int Init(const char* titleText, int x, int y, int width, int height, GuiCallback callback,
             int keyNavigation, int spatialNavigation);
    void Destroy();
    int SetOpen(int openValue, int modal);
    int IsOpen() const { return openValue; }
    void SetRect(const IntRect& rect);
    IntRect GetRect() const { return IntRect{x, y, width, height}; }
    void SetTitle(const EngineString& text) { title = text; }
    const EngineString& GetTitle() const { return title; }

    GuiButton* AddButton(int controlId, const IntRect& rect, const char* captionText, int tag,
                         GuiDestroyCallback destroy, const char* tooltipText);
    GuiSlider* AddSlider(int controlId, const IntRect& rect, const char* captionText, int tag,
                         GuiDestroyCallback destroy, const char* tooltipText);
    GuiListBox* AddListBox(int controlId, const IntRect& rect, int tag, GuiDestroyCallback destroy,
                           const char* tooltipText);
    GuiControl* FindControl(int controlId) const;
    GuiControl* GetFocusedControl() const;
    void FocusControl(int controlId);
    // Focuses the control (every other control of the window loses the focus).
    void FocusOn(GuiControl* control);
    // 1 when the focus moved.
    int MoveFocusInList(int forward);
    int MoveFocusByDistance(int dx, int dy);
    const KeyState& GetPointerState() const { return pointerButton; }
    // The callback's answer (0 without a callback).
    int Send(int code, int argument, intptr_t data);

    int32_t id = 0;
    Font* font = nullptr;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t openValue = 0;
    int32_t modal = 0;
    GuiControl* controls = nullptr;
    EngineString title;
    GuiCallback callback = nullptr;
    GuiControl* focused = nullptr;
    int32_t keyNavigation = 0;
    int32_t spatialNavigation = 0;
    GuiControl* draggedSlider = nullptr;
    KeyState pointerButton;
    GuiControl* draggedList = nullptr;
    void* owner = nullptr;
    // The control under the pointer when the pointer was last looked at (drags skip that), for
    // code 12.
    GuiControl* lastHovered = nullptr;

private:
    void AddControl(GuiControl* control, int controlId, const IntRect& rect, const char* captionText, int tag,
                    GuiDestroyCallback destroy, const char* tooltipText);
};

// Clears the registry and the GUI state and binds the six actions.
void InitGui();
// Forgets the actions and the registry (the windows belong to their owners).
void ShutdownGui();
void CloseAllGuiWindows();
GuiWindow* GuiWindowAt(int place);
GuiWindow* ActiveGuiWindow();
// The pointer position read this frame.
MousePoint GetGuiPointer();
// The font every window made from now on gets; none until set.
void SetGuiFont(Font* font);
Font* GuiFont();
// Per-frame input (from the frame's GUI hook).
void UpdateGui();
// Every open window, the active one last.
void DrawGui(RenderTarget* target);
// The render target DrawGui was last given.
RenderTarget* GuiRenderTarget();
