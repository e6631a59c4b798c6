/*
 * Lets the player pick one of three slots and either resumes the battle in it or writes the
 * current battle over it. Opening sets the mode from the screen type and clears the selection;
 * Refresh then carries mode, selection and slot use over to the buttons, so it has to follow any
 * change to them. Loading acts on a single click, while saving takes two: choose a slot, then
 * confirm. After a save the screen closes only if the profile is no longer marked as changed.
 */
#include "screens/SaveLoadScreen.h"

#include "battle/StringTable.h"
#include "game/Game.h"
#include "game/GlobalAssets.h"
#include "render/RenderDevice.h"
#include "render/RenderTarget.h"
#include "render/TextureTable.h"
#include "screens/BattleMenus.h"
#include "screens/ScreenPainters.h"
#include "screens/Screens.h"
#include "ui/Text.h"

#include <cstring>

namespace {

// Positions for GetMenuButtonRect, not pixels: slot 1 sits at menu position 2.
constexpr int kSlotRects[3] = {0, 2, 4};
constexpr int kTextOffsetX = 120;
constexpr int kLineOffset = 21;

Game* TheGame()
{
    return Game::Instance();
}

// Accepts null, so callers can pass a registry entry without testing it.
void OpenAtPointer(MenuScreen* screen, int type)
{
    if (!screen)
        return;
    const MousePoint p = GetGuiPointer();
    OpenScreen(*screen, type, p.x, p.y);
}

} // namespace

EngineString SaveSlotText(std::span<const uint8_t> slot, size_t offset)
{
    EngineString text;
    // An offset at or past the end gives an empty text. The test also keeps the unsigned
    // subtraction below from wrapping round to a huge size.
    if (offset >= slot.size())
        return text;
    // A short slot cuts the field: with 17450 bytes and the date at 17424, only 26 bytes are read
    // instead of 64.
    const size_t room = std::min(kSaveSlotTextSize, slot.size() - offset);
    const uint8_t* field = slot.data() + offset;
    for (size_t i = 0; i < room && field[i] != 0; ++i) {
        // Adds the extra character first, so "a@b" comes out as "a@@b".
        if (field[i] == '@')
            text.AppendChar(u'@');
        text.AppendChar(char16_t(field[i]));
    }
    return text;
}

SaveLoadScreen::SaveLoadScreen()
{
    CreateScreenWindow(*this, IntRect{0, 0, kScreenFrameWidth, kScreenFrameHeight});
    if (GuiWindow* w = GetWindow()) {
        // The ids run on from kSlot0, so a slot's index is its id minus kSlot0. The captions are
        // empty because DrawSaveSlotEntry writes the texts itself.
        for (int i = 0; i < 3; ++i)
            w->AddButton(kSlot0 + i, GetMenuButtonRect(kSlotRects[i]), "", 11, nullptr, "");
        AddMenuButton(*w, kOverwrite, "GEN_OVERWRITE", 7, 6);
        AddMenuButton(*w, kBack, "GEN_BACK", 6, 9);
    }
    helpText = LookupString("LS_SAVEHELP");
    helpText.UnescapeNewlines();
}

bool SaveLoadScreen::IsSlotInUse(int slot) const
{
    Game* game = TheGame();
    Profile* profile = game ? game->GetProfile() : nullptr;
    // The range is tested before the profile is asked, and a missing profile makes every slot
    // count as empty.
    return profile && slot >= 0 && slot < 3 && profile->IsSaveSlotInUse(slot);
}

int SaveLoadScreen::OnActivate(bool open)
{
    if (open) {
        // The mode and the cleared selection must be in place before Refresh, which reads both.
        loadMode = type == SCREEN_LOAD ? 1 : 0;
        selectedSlot = -1;
        Refresh();
    }
    return 0;
}

void SaveLoadScreen::Refresh()
{
    GuiWindow* w = GetWindow();
    if (!w)
        return;
    for (int i = 0; i < 3; ++i) {
        GuiControl* c = w->FindControl(kSlot0 + i);
        if (!c)
            continue;
        // When loading, empty slots are disabled; when saving, every slot can be chosen and the
        // tag marks the selected one. Both branches set both values, as the same buttons serve
        // both modes and would otherwise keep the settings of the last opening.
        if (loadMode) {
            const bool used = IsSlotInUse(i);
            c->SetTag(used ? 11 : 5);
            c->SetDisabled(used ? 0 : 1);
        } else {
            c->SetTag(i == selectedSlot ? 12 : 6);
            c->SetDisabled(0);
        }
    }
    // Confirming is possible only in save mode with a slot chosen; 0 is a valid slot, and -1 means
    // none.
    if (GuiControl* o = w->FindControl(kOverwrite))
        o->SetDisabled(!loadMode && selectedSlot >= 0 ? 0 : 2);
}

void SaveLoadScreen::DrawBackdrop()
{
    RenderTarget* target = ScreenRenderer();
    Game* game = TheGame();
    const int picture = game ? game->GetMenuPicture() : 0;
    if (!target || !picture)
        return;
    const int w = GetTextureWidth(picture), h = GetTextureHeight(picture);
    const ScreenMetrics& m = GetScreenMetrics();
    // Drawn at its own size and centred: a picture 1024 wide on a half width of 640 starts at 640
    // - 512 = 128.
    target->DrawTextureRect(IntRect{m.halfWidth - w / 2, m.halfHeight - h / 2, w, h}, IntRect{0, 0, w, h},
                            picture, kUiWhite, kBlendAlpha, 0);
}

bool SaveLoadScreen::DrawPanel(GuiWindow& window)
{
    RenderTarget* target = ScreenRenderer();
    if (!target)
        return true;
    target->ResolveCopy();
    DrawZoomerPanel(window);
    // The help text and its frame belong to saving only.
    if (loadMode)
        return true;
    IntRect panel = GetHalfPanelRect(2, false);
    panel.x += window.x;
    panel.y += window.y + 70;
    if (Font* small = SmallFont()) {
        EngineString text("@C[4]");
        text.Append(helpText);
        TextLines lines;
        WrapText(lines, *small, text, panel.width - 40);
        DrawTextLines(target, *small, panel.y + 40, lines, kTextLeft, panel.x + 20);
    }
    target->DrawTextureRect(panel, IntRect{0, 400, panel.width, panel.height}, GetGuiAtlas(ATLAS_UI_BITS),
                            kUiWhite, kBlendAlpha, 0);
    return true;
}

void SaveLoadScreen::DrawSaveSlotEntry(GuiControl& control, const IntRect& rect, int slot)
{
    DrawMenuButton(control, rect, 0, slot == selectedSlot);
    RenderTarget* target = ScreenRenderer();
    Font* small = SmallFont();
    if (!target || !small)
        return;
    const int x = rect.x + kTextOffsetX;
    // The three lines are set around the button's middle: for a button at y 100 with height 80
    // that is 140, and they start at 119, 142 and 165.
    const int m = rect.y + rect.height / 2;
    Game* game = TheGame();
    Profile* profile = game ? game->GetProfile() : nullptr;
    if (!IsSlotInUse(slot) || !profile) {
        DrawTextAlignedC("Empty Slot", *small, x, kTextLeft, m, target);
        return;
    }
    const std::span<const uint8_t> bytes = static_cast<const Profile*>(profile)->GetSaveSlot(slot);
    DrawTextAligned(target, *small, x, SaveSlotText(bytes, kSaveSlotTitleOffset), kTextLeft, m - kLineOffset);
    DrawTextAligned(target, *small, x, SaveSlotText(bytes, kSaveSlotMissionOffset), kTextLeft, m + 2);
    EngineString date("@C[4]");
    date.Append(SaveSlotText(bytes, kSaveSlotDateOffset));
    DrawTextAligned(target, *small, x, date, kTextLeft, m + kLineOffset + 4);
}

int SaveLoadScreen::DrawControl(int controlId, int x, int y, int width, int height)
{
    if (state != MENU_SCREEN_OPEN)
        return 1;
    // Slots draw their own contents here; the other buttons get the standard menu drawing.
    if (controlId >= kSlot0 && controlId < kSlot0 + 3) {
        GuiWindow* w = GetWindow();
        if (GuiControl* c = w ? w->FindControl(controlId) : nullptr)
            DrawSaveSlotEntry(*c, IntRect{x, y, width, height}, controlId - kSlot0);
        return 1;
    }
    return MenuScreen::DrawControl(controlId, x, y, width, height);
}

int SaveLoadScreen::OnButton(bool pressed, int controlId)
{
    if (state != MENU_SCREEN_OPEN)
        return 1;
    if (pressed) {
        // A press anywhere else drops the selection, and the release on a slot then sets the new
        // one. The overwrite button is exempt, since its release still needs the chosen slot.
        if (!loadMode && controlId != kOverwrite) {
            selectedSlot = -1;
            Refresh();
        }
        return 0;
    }
    PlayScreenSound(kUiSoundClick);
    Game* game = TheGame();
    if (controlId == kBack) {
        CloseScreen(*this);
        if (loadMode)
            OpenAtPointer(TheScreens().mainMenu, SCREEN_MAIN_MENU);
        else
            OpenAtPointer(TheScreens().pause, SCREEN_PAUSE);
        return 0;
    }
    if (controlId >= kSlot0 && controlId < kSlot0 + 3) {
        const int slot = controlId - kSlot0;
        if (!loadMode) {
            selectedSlot = slot;
            Refresh();
            return 0;
        }
        SavedBattles* saves = game ? game->GetSavedBattles() : nullptr;
        // Slot use is asked again at the click rather than taken from the button's state.
        if (!IsSlotInUse(slot) || !saves)
            return 0;
        if (saves->LoadGameFromSlot(*game, slot))
            CloseScreen(*this);
        else
            Refresh(); // the slot may have been emptied
        return 0;
    }
    if (controlId == kOverwrite && !loadMode && selectedSlot >= 0) {
        SavedBattles* saves = game ? game->GetSavedBattles() : nullptr;
        Profile* profile = game ? game->GetProfile() : nullptr;
        // This puts the battle into the profile held in memory; writing the profile out is a
        // separate step below. If either fails, the screen stays open with the selection kept, so
        // the player can try again.
        if (!saves || !profile || !saves->SaveGameToSlot(*game, selectedSlot)) {
            PlayScreenSound(kUiSoundFail);
            return 0;
        }
        profile->Save();
        // A profile that could not be written stays dirty: no failure is shown as a save.
        if (profile->IsDirty()) {
            PlayScreenSound(kUiSoundFail);
            return 0;
        }
        CloseScreen(*this);
        OpenAtPointer(TheScreens().pause, SCREEN_PAUSE);
    }
    return 0;
}
