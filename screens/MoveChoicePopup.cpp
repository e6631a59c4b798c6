/*
 * Shows a column of choice buttons beside an anchor point and records which one was released. Show
 * must come first, since it empties the list and sets the anchor; each AddChoice then fills the
 * next button and lays the window out again. A button's tag carries its choice code, from which
 * Layout takes the caption and OnButton the result. The result stays in chosen, where 0 means
 * nothing picked since Show.
 */
#include "screens/MoveChoicePopup.h"

#include "battle/StringTable.h"
#include "game/Game.h"
#include "game/GlobalAssets.h"
#include "render/RenderDevice.h"
#include "render/RenderTarget.h"
#include "screens/ScreenPainters.h"
#include "ui/Text.h"

namespace {

constexpr int kButtonX = 24;
constexpr int kFirstButtonY = 56;
constexpr int kButtonWidth = 200;
constexpr int kButtonHeight = 112;
constexpr int kButtonGap = 2;
constexpr int kAnchorDistance = 100;
constexpr int kLowestTop = 112;
constexpr int kTitleX = 122;
constexpr int kTitleY = 18;

// Indexed by choice code; the empty first entry keeps code 1 on MC_CANCEL. MoveChoiceKey's upper
// bound must follow the last index here.
constexpr const char* kChoiceKeys[] = {
    "",          "MC_CANCEL", "MC_MOVEOVER",  "MC_MOVEUNDER", "MC_SELECTTAPPED",
    "MC_PICKUP", "MC_EMBARK", "MC_DISEMBARK", "MC_MOVEHERE",  "MC_ATTACK"};

} // namespace

const char* MoveChoiceKey(int choice)
{
    return choice >= 1 && choice <= 9 ? kChoiceKeys[choice] : "";
}

MoveChoicePopup::MoveChoicePopup()
{
    CreateScreenWindow(*this, IntRect{GetScreenMetrics().width - 256, 0, 256, 256});
    if (GuiWindow* w = GetWindow()) {
        for (int i = 0; i < kMaxChoices; ++i)
            w->AddButton(kFirstButton + i,
                         IntRect{kButtonX, kFirstButtonY + i * (kButtonHeight + kButtonGap), kButtonWidth,
                                 kButtonHeight},
                         "", 0, nullptr, "");
        w->SetTitle(EngineString(LookupString("MC_TITLE")));
    }
}

void MoveChoicePopup::Show(int x, int y)
{
    choiceCount = 0;
    anchorX = x;
    anchorY = y;
    Layout();
    SetActive(true, true);
    chosen = 0;
}

void MoveChoicePopup::AddChoice(int choice)
{
    GuiWindow* w = GetWindow();
    if (!w || choiceCount >= kMaxChoices)
        return;
    // The tag has to be set before Layout runs, because the caption is looked up from it.
    if (GuiControl* c = w->FindControl(kFirstButton + choiceCount))
        c->SetTag(choice);
    ++choiceCount;
    Layout();
}

// Serves both as the source area in the atlas and, by its width and height, as the window's size.
// Each height holds its buttons: with three, the last ends at 56 + 2 * 114 + 112 = 396, within
// 420.
IntRect MoveChoicePopup::GetBackRect() const
{
    if (choiceCount >= 4)
        return IntRect{0, 0, 256, 540};
    if (choiceCount == 3)
        return IntRect{265, 0, 256, 420};
    return IntRect{530, 0, 256, 300};
}

void MoveChoicePopup::Layout()
{
    GuiWindow* w = GetWindow();
    if (!w)
        return;
    const ScreenMetrics& m = GetScreenMetrics();
    const IntRect back = GetBackRect();
    int x = anchorX + kAnchorDistance;
    int y = anchorY - back.height / 2;
    if (x < 0)
        x = 0;
    if (y < kLowestTop)
        y = kLowestTop;
    // The right and bottom limits come last and so win over the earlier ones. With four choices on
    // a screen 600 high, a top of 112 would end at 652, so y becomes 60.
    if (x + back.width > m.width)
        x = m.width - back.width;
    if (y + back.height > m.height)
        y = m.height - back.height;
    for (int i = 0; i < kMaxChoices; ++i) {
        GuiControl* c = w->FindControl(kFirstButton + i);
        if (!c)
            continue;
        if (i < choiceCount) {
            c->x = kButtonX;
            c->y = kFirstButtonY + i * (kButtonHeight + kButtonGap);
            c->width = kButtonWidth;
            c->height = kButtonHeight;
            c->SetDisabled(0);
            c->SetText(EngineString(LookupString(MoveChoiceKey(c->GetTag()))));
        } else {
            // Unused buttons stay in the window, ready for a later AddChoice.
            c->SetDisabled(2);
        }
    }
    w->SetRect(IntRect{x, y, back.width, back.height});
}

int MoveChoicePopup::Draw(bool afterControls)
{
    GuiWindow* w = GetWindow();
    if (afterControls || !w)
        return 0;
    if (RenderTarget* target = ScreenRenderer()) {
        target->DrawTextureRect(w->GetRect(), GetBackRect(), GetGuiAtlas(ATLAS_CHOICE_BACK), kUiWhite,
                                kBlendAlpha, 0);
        if (Font* font = SmallFont())
            DrawTextAligned(target, *font, w->x + kTitleX, w->GetTitle(), kTextCentre, w->y + kTitleY);
    }
    return 1;
}

int MoveChoicePopup::OnButton(bool pressed, int controlId)
{
    // Only the release counts; the popup stays open afterwards.
    if (pressed)
        return 0;
    if (controlId >= kFirstButton && controlId < kFirstButton + kMaxChoices) {
        GuiWindow* w = GetWindow();
        GuiControl* c = w ? w->FindControl(controlId) : nullptr;
        if (c) {
            PlayScreenSound(kUiSoundClick);
            chosen = c->GetTag();
        }
    }
    return 1;
}

int MoveChoicePopup::DrawControl(int controlId, int x, int y, int width, int height)
{
    GuiWindow* w = GetWindow();
    if (GuiControl* c = w ? w->FindControl(controlId) : nullptr)
        DrawChoiceButton(*c, IntRect{x, y, width, height}, 0, kUiWhite);
    return 1;
}
