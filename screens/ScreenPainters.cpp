// Layout rectangles and the shared button and panel painters.
#include "screens/ScreenPainters.h"

#include "game/Game.h"
#include "game/GlobalAssets.h"
#include "render/RenderDevice.h"
#include "render/RenderTarget.h"
#include "render/TextureTable.h"
#include "screens/ScreenWindow.h"
#include "ui/Font.h"
#include "ui/Gui.h"
#include "ui/Text.h"

namespace {

// These are source rectangles (x, y, width, height) inside atlases. The strips and the holder come
// from the button-bits atlas, kChoiceButton from the choice-back atlas and kBarButton from the
// in-game UI atlas, so a changed atlas picture needs its numbers changed here too.
constexpr IntRect kMenuStrip{168, 0, 384, 112};
constexpr IntRect kPlayBarStrip{682, 0, 300, 112};
constexpr IntRect kOptionStrip{122, 502, 430, 50};
constexpr IntRect kIconHolder{0, 0, 114, 110};
constexpr IntRect kChoiceButton{0, 550, 200, 112};
constexpr IntRect kBarButton{256, 0, 112, 112};
constexpr int kOptionLead = 108;
constexpr int kOptionMarkerIcon = 19;

// A picture and, when asked, its highlight pass.
void Picture(RenderTarget* target, const IntRect& dest, const IntRect& source, int texture, ArgbColour colour,
             bool highlight)
{
    target->DrawTextureRect(dest, source, texture, colour, kBlendAlpha, 0);
    if (highlight)
        target->DrawTextureRect(dest, source, texture, colour, kBlendAdditiveAlpha, 0);
}

// A rectangle of the size centred on the point.
IntRect CentredOn(int cx, int cy, int width, int height)
{
    // The halves are whole-number divisions: a 70x70 icon centred on (57, 55) starts at (22, 20).
    return IntRect{cx - width / 2, cy - height / 2, width, height};
}

// The caption with its colour code: "@C[4]" highlighted, "@C[3]" disabled.
EngineString ColouredCaption(const GuiControl& control, bool highlighted)
{
    // Highlight wins over disabled, so a control that is both gets "@C[4]". A control that is
    // neither keeps its text without a code.
    if (!highlighted && control.IsDisabled() != 1)
        return EngineString(control.GetText());
    EngineString out(highlighted ? "@C[4]" : "@C[3]");
    out.Append(control.GetText());
    return out;
}

int CentreX()
{
    return GetScreenMetrics().halfWidth;
}

// The list and play-bar buttons: strip, holder, icon and caption.
void DrawStripButton(GuiControl& control, const IntRect& rect, int grow, bool forced, const IntRect& strip,
                     int mirrorLine, bool colouredCaption)
{
    RenderTarget* target = ScreenRenderer();
    if (!target)
        return;
    const int bits = GetGuiAtlas(ATLAS_BUTTON_BITS);
    // The side is decided by the rectangle's left edge alone. On a 960-wide screen the menu line
    // is 380, so the column at 40 keeps its holder on the left and the column at 490 gets it on
    // the right.
    const bool mirrored = rect.x > mirrorLine;
    // An odd growth loses its last pixel (15 becomes 14), so that grow / 2 is exact and the
    // pictures swell evenly about their middle.
    grow &= ~1;
    const bool lit = control.IsHighlighted() || forced;
    const bool disabled = control.IsDisabled() == 1;
    const int right = rect.x + rect.width;
    const int middle = rect.y + rect.height / 2;

    // The strip is anchored at the end away from the holder and sits 2 px below the middle. For
    // the rectangle {40, 100, 430, 110} without growth, right is 470 and middle 155, which gives
    // {86, 101, 384, 112}.
    IntRect dest{mirrored ? rect.x - grow / 2 : right - strip.width - grow / 2,
                 middle + 2 - (strip.height + grow) / 2, strip.width + grow, strip.height + grow};
    // Shrinking has to come before the mirroring below: ShrinkRect subtracts from the width, so a
    // width that is already negative would grow in size instead.
    if (lit)
        dest = ShrinkRect(dest, 4);
    if (mirrored)
        dest.width = -dest.width;
    // A press lights the strip only on an enabled control, while lit does so even on a disabled
    // one. The grey tint is for the strip alone; holder and icon stay white.
    Picture(target, dest, strip, bits, disabled ? kUiGrey : kUiWhite,
            lit || (control.IsPressed() && !disabled));

    const int holderW = kIconHolder.width + grow;
    const int holderH = kIconHolder.height + grow;
    // The holder takes the opposite end from the strip's anchor: x 40 for the rectangle above, or
    // 920 - 114 = 806 for a mirrored one at x 490.
    const IntRect holder{mirrored ? right - kIconHolder.width - grow / 2 : rect.x - grow / 2,
                         middle - holderH / 2, holderW, holderH};
    Picture(target, holder, kIconHolder, bits, kUiWhite, lit);
    // The control's tag is its icon number.
    const IntRect icon = GetButtonIconRect(control.GetTag());
    target->DrawTextureRect(
        CentredOn(holder.x + holderW / 2, holder.y + holderH / 2, icon.width + grow, icon.height + grow),
        icon, bits, kUiWhite, kBlendAlpha, 0);

    Font* font = MainFont();
    // The caption waits until the growth is over. Since growth was rounded down to even, a last
    // step of 1 counts as 0 and already shows it.
    if (grow != 0 || !font)
        return;
    const EngineString caption =
        colouredCaption ? ColouredCaption(control, lit) : EngineString(control.GetText());
    // The 120 px inset clears the 114 px holder by 6 px, and the text runs away from the holder on
    // either side.
    if (mirrored)
        DrawTextAligned(target, *font, right - 120, caption, kTextRight | kTextMiddle, middle);
    else
        DrawTextAligned(target, *font, rect.x + 120, caption, kTextLeft | kTextMiddle, middle);
}

} // namespace

// ---- Layout -------------------------------------------------------------------------------------

IntRect ShrinkRect(const IntRect& rect, int n)
{
    // An odd n takes its extra pixel from the right and bottom: n = 3 moves the corner by 1 and
    // cuts the size by 3. Nothing is clamped, so an n above the width or height makes it negative.
    return IntRect{rect.x + (n >> 1), rect.y + (n >> 1), rect.width - n, rect.height - n};
}

// Even numbers fill the left column and odd ones the right, with 130 px from row to row: n = 3
// gives {490, 230, 430, 110}.
IntRect GetMenuButtonRect(int n)
{
    return IntRect{(n & 1) ? 490 : 40, 100 + 130 * (n / 2), 430, 110};
}

// The left column starts at 150 because DrawOptionButton moves an unmirrored strip 108 px further
// left, here to x 42.
IntRect GetOptionButtonRect(int n)
{
    return IntRect{(n & 1) ? 490 : 150, 100 + 130 * (n / 2), 320, 110};
}

// The step of 290 is less than the width of 300, so neighbours overlap by 10 px: button 0 ends at
// 340 and button 1 starts at 330.
IntRect GetPlayBarButtonRect(int n)
{
    return IntRect{40 + 290 * n, 490, 300, 110};
}

IntRect GetHalfPanelRect(int size, bool left)
{
    const int height = size == 2 ? 233 : size == 3 ? 372 : 500;
    return IntRect{left ? 40 : 490, 100, 426, height};
}

// Unlike the rectangles above, this one follows the real screen's middle. With halves of 480 and
// 320 it is {806, 490, 114, 110}, whose right edge is 40 px inside a 960-wide frame.
IntRect GetCornerButtonRect()
{
    const ScreenMetrics& m = GetScreenMetrics();
    return IntRect{m.halfWidth + 326, m.halfHeight + 170, 114, 110};
}

IntRect GetButtonIconRect(int n)
{
    if (n < 0)
        n = 0;
    // Icons are 70 px cells, 14 to a row. Numbers 0 to 13 lie at y 354, 14 to 27 at y 424, and 28
    // upward at y 284, where the columns repeat after 14. Icon 19 is column 5 of the second row:
    // {350, 424, 70, 70}.
    return IntRect{(n % 14) * 70, n <= 27 ? 354 + 70 * (n / 14) : 284, 70, 70};
}

// ---- Painters -----------------------------------------------------------------------------------

void DrawPanelPicture(int texture, const IntRect& rect)
{
    RenderTarget* target = ScreenRenderer();
    // Texture 0 stands for no picture and draws nothing.
    if (!target || !texture)
        return;
    const float w = float(GetTextureWidth(texture));
    const float h = float(GetTextureHeight(texture));
    target->DrawTextureScaledAt(float(rect.x + rect.width - 200), float(rect.y + 300), 0.6f, 0.6f, w / 2.0f,
                                h / 2.0f, texture, kUiWhite, kBlendAlpha, 0);
}

void DrawMenuButton(GuiControl& control, const IntRect& rect, int grow, bool forcedHighlight)
{
    DrawStripButton(control, rect, grow, forcedHighlight, kMenuStrip, CentreX() - 100, true);
}

// The growth is fixed at 0, so the caption is never held back. It carries no colour code; a
// disabled button shows only by its grey strip.
void DrawPlayBarButton(GuiControl& control, const IntRect& rect)
{
    DrawStripButton(control, rect, 0, false, kPlayBarStrip, CentreX() - 50, false);
}

// Here the growth changes the holder only. Strip, icon and texts keep their size, and the texts
// are drawn while the holder is still growing.
void DrawOptionButton(GuiControl& control, const IntRect& rect, int grow)
{
    RenderTarget* target = ScreenRenderer();
    if (!target)
        return;
    const int bits = GetGuiAtlas(ATLAS_BUTTON_BITS);
    const bool mirrored = rect.x > CentreX() - 100;
    const int lead = mirrored ? 0 : kOptionLead;
    const int middle = rect.y + rect.height / 2;
    // Button 0 of GetOptionButtonRect (x 150) gets a strip from 42 to 472; button 1 (x 490) is
    // mirrored, is not moved and runs from 490 to 920.
    const int stripX = rect.x - lead;
    const int stripY = middle - kOptionStrip.height / 2;
    target->DrawTextureRect(
        IntRect{stripX, stripY, mirrored ? -kOptionStrip.width : kOptionStrip.width, kOptionStrip.height},
        kOptionStrip, bits, kUiWhite, kBlendAlpha, 0);
    const int holderW = kIconHolder.width + grow;
    const int holderH = kIconHolder.height + grow;
    // The holder's outer edge stays on the strip's end, so growth pushes it inward along the strip
    // on either side.
    const int holderX = mirrored ? stripX + kOptionStrip.width - holderW : stripX;
    const IntRect holder{holderX, middle + 2 - holderH / 2, holderW, holderH};
    target->DrawTextureRect(holder, kIconHolder, bits, kUiWhite, kBlendAlpha, 0);
    const IntRect icon = GetButtonIconRect(control.GetTag());
    target->DrawTextureRect(
        CentredOn(holder.x + holderW / 2, holder.y + holderH / 2, icon.width, icon.height), icon, bits,
        kUiWhite, kBlendAlpha, 0);
    // The texts stand right-aligned at the strip's end away from the holder.
    const int textX = mirrored ? holderX - 10 : stripX + kOptionStrip.width;
    if (Font* font = SmallFont()) {
        // The test must look at the bare text: once the colour code is in front, the caption is no
        // longer empty.
        if (!control.GetText().IsEmpty()) {
            EngineString caption("@C[4]");
            caption.Append(control.GetText());
            DrawTextAligned(target, *font, textX, caption, kTextRight, stripY - 10);
        }
        // The tooltip's baseline lies 16 px under the 50 px strip, as the caption's lies 10 px
        // above it.
        if (!control.GetTooltip().IsEmpty())
            DrawTextAligned(target, *font, textX, control.GetTooltip(), kTextRight, stripY + 66);
    }
    // The marker sits on the slider's knob, so that it shows the value.
    GuiWindow* window = control.GetWindow();
    const int windowX = window ? window->x : 0;
    const int windowY = window ? window->y : 0;
    // A control's position is relative to its window, hence the added window offset. Controls
    // other than sliders get the marker at their horizontal middle.
    int markerX = windowX + control.x + control.width / 2;
    int markerY = middle;
    if (control.GetType() == GuiTypeSlider) {
        // The static_cast is unchecked and relies on the type test just above it. The knob's
        // rectangle is relative to the window as well.
        const IntRect knob = static_cast<GuiSlider&>(control).GetKnobRect();
        markerX = windowX + knob.x + knob.width / 2;
        markerY = windowY + knob.y + knob.height / 2;
    }
    const IntRect marker = GetButtonIconRect(kOptionMarkerIcon);
    target->DrawTextureRect(CentredOn(markerX, markerY, marker.width, marker.height), marker, bits, kUiWhite,
                            kBlendAlpha, 0);
}

void DrawChoiceButton(GuiControl& control, const IntRect& rect, int grow, ArgbColour colour)
{
    RenderTarget* target = ScreenRenderer();
    if (!target)
        return;
    grow &= ~1;
    // Growth is added in full on each side, not halved as in the strip buttons: grow 4 makes the
    // picture 8 px wider and taller. The caption below stays on the middle of the ungrown
    // rectangle.
    const IntRect dest{rect.x - grow, rect.y - grow, rect.width + 2 * grow, rect.height + 2 * grow};
    Picture(target, dest, kChoiceButton, GetGuiAtlas(ATLAS_CHOICE_BACK), colour,
            control.IsHighlighted() != 0);
    if (Font* font = SmallFont())
        DrawTextAligned(target, *font, rect.x + rect.width / 2, control.GetText(), kTextCentre | kTextMiddle,
                        rect.y + rect.height / 2);
}

void DrawBarButton(GuiControl& control, const IntRect& rect, ArgbColour colour)
{
    RenderTarget* target = ScreenRenderer();
    if (!target)
        return;
    // The picture keeps its atlas size: it starts at the rectangle's left edge and is centred only
    // vertically, so the rectangle's width has no effect.
    const IntRect dest{rect.x, rect.y + rect.height / 2 - kBarButton.height / 2, kBarButton.width,
                       kBarButton.height};
    Picture(target, dest, kBarButton, GetGuiAtlas(ATLAS_INGAME_UI), colour, control.IsHighlighted() != 0);
    const IntRect icon = GetButtonIconRect(control.GetTag());
    // Only the alpha of the colour reaches the icon: 0x80FF0000 becomes 0x80FFFFFF. The icon fades
    // with its button but takes no tint from it.
    target->DrawTextureRect(
        CentredOn(dest.x + dest.width / 2, dest.y + dest.height / 2, icon.width, icon.height), icon,
        GetGuiAtlas(ATLAS_BUTTON_BITS), (colour & 0xFF000000u) | 0x00FFFFFFu, kBlendAlpha, 0);
}

void DrawCornerButton(GuiControl& control, const IntRect& rect)
{
    RenderTarget* target = ScreenRenderer();
    if (!target)
        return;
    const int bits = GetGuiAtlas(ATLAS_BUTTON_BITS);
    // The holder is drawn at its atlas size, which is also the size GetCornerButtonRect returns,
    // so with that rectangle the two coincide.
    const IntRect holder{rect.x, rect.y + rect.height / 2 - kIconHolder.height / 2, kIconHolder.width,
                         kIconHolder.height};
    Picture(target, holder, kIconHolder, bits, kUiWhite, control.IsHighlighted() != 0);
    const IntRect icon = GetButtonIconRect(control.GetTag());
    target->DrawTextureRect(
        CentredOn(holder.x + holder.width / 2, holder.y + holder.height / 2, icon.width, icon.height), icon,
        bits, kUiWhite, kBlendAlpha, 0);
}
