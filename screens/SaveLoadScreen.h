// The save and load screen: one screen over the profile's three save places (the autosave slot
// is never offered). Opened from the pause screen it writes the running battle into a chosen
// slot; opened from the main menu it resumes a battle from a used slot.
#pragma once

#include "core/EngineString.h"
#include "screens/ScreenWindow.h"

#include <cstdint>
#include <span>

class GuiControl;

// Where a slot keeps its texts, each a 64-byte field.
inline constexpr size_t kSaveSlotTitleOffset = 17296;
inline constexpr size_t kSaveSlotMissionOffset = 17360;
inline constexpr size_t kSaveSlotDateOffset = 17424;
inline constexpr size_t kSaveSlotTextSize = 64;

// A slot's text field as plain text: it ends at its first NUL or at 64 bytes (the profile file
// is outside input), each byte one character, every "@" doubled so that no mark-up is read.
EngineString SaveSlotText(std::span<const uint8_t> slot, size_t offset);

class SaveLoadScreen : public MenuScreen
{
public:
    static constexpr int kBack = 96;
    static constexpr int kSlot0 = 97;
    static constexpr int kOverwrite = 100;

    SaveLoadScreen();

    int OnActivate(bool open) override;
    int OnButton(bool pressed, int controlId) override;
    int DrawControl(int controlId, int x, int y, int width, int height) override;
    bool DrawPanel(GuiWindow& window) override;
    void DrawBackdrop() override;

    void Refresh();
    void DrawSaveSlotEntry(GuiControl& control, const IntRect& rect, int slot);
    bool IsSlotInUse(int slot) const;

    int selectedSlot = -1;
    int loadMode = 0;
    EngineString helpText;
};
