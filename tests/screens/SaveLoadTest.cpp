// The save and load screen: the selection protocol, load mode's slots, success and failure of
// a load and a save, the back paths and the bounded slot texts.
#include "ScreensTestSupport.h"

#include "../game/ProfileTestSupport.h"
#include "screens/SaveLoadScreen.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace screentest;

namespace {

void FillSlot(Profile& profile, int slot, const char* title)
{
    std::span<uint8_t> s = profile.GetSaveSlot(slot);
    ASSERT_GE(s.size(), kSaveSlotDateOffset + kSaveSlotTextSize);
    s[0] = 1;
    std::memcpy(s.data() + kSaveSlotTitleOffset, title, std::strlen(title));
}

// Saves by filling the profile's slot; loads by answering as told, emptying the slot on failure.
class SlotSaves : public SavedBattles
{
public:
    bool SaveGameToSlot(Game& game, int slot) override
    {
        saved.push_back(slot);
        if (!saveWorks)
            return false;
        FillSlot(*game.GetProfile(), slot, "Saved");
        game.GetProfile()->MarkDirty(); // as a real save does: the caller saves the profile
        return true;
    }
    bool LoadGameFromSlot(Game& game, int slot) override
    {
        loaded.push_back(slot);
        if (!loadWorks)
            std::memset(game.GetProfile()->GetSaveSlot(slot).data(), 0, 4);
        return loadWorks;
    }
    bool saveWorks = true;
    bool loadWorks = true;
    std::vector<int> saved, loaded;
};

struct SaveHarness : Harness
{
    SlotSaves* saves = nullptr;
    profiletest::MemoryStorage storage;
    SaveHarness()
    {
        auto s = std::make_unique<SlotSaves>();
        saves = s.get();
        game->SetSavedBattles(std::move(s));
        // A profile over storage in memory, so that its saves can succeed or fail.
        game->SetProfileMaker([this] { return std::make_unique<Profile>(nullptr, &storage); });
        game->SetGameState(STATE_LOAD_PROFILE);
        for (int i = 0; i < 20 && game->GetGameState() == STATE_LOAD_PROFILE; ++i)
            game->RunPass();
        CloseAllGuiWindows();
    }
    SaveLoadScreen& Screen() { return *static_cast<SaveLoadScreen*>(S().saveLoad); }
    GuiControl& Control(int id) { return *Screen().GetWindow()->FindControl(id); }
    void Open(int type)
    {
        OpenScreen(Screen(), type, 0, 0);
        Settle();
    }
    void Press(int id)
    {
        GuiWindow& w = *Screen().GetWindow();
        GuiControl& c = Control(id);
        MoveTo(w.x + c.x + c.width / 2, w.y + c.y + c.height / 2);
        Frame();
        SetButton(true);
        Frame();
    }
    void Release()
    {
        SetButton(false);
        Frame();
    }
};

} // namespace

TEST(SaveLoadScreenTest, SaveModeSelectionProtocol)
{
    SaveHarness h;
    h.StartBattle();
    h.saves->saved.clear(); // the turn's autosave
    h.Open(SCREEN_SAVE);
    SaveLoadScreen& s = h.Screen();
    EXPECT_EQ(s.loadMode, 0);
    EXPECT_EQ(s.selectedSlot, -1);
    EXPECT_EQ(h.Control(SaveLoadScreen::kOverwrite).IsDisabled(), 2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(h.Control(SaveLoadScreen::kSlot0 + i).GetTag(), 6);
        EXPECT_EQ(h.Control(SaveLoadScreen::kSlot0 + i).IsDisabled(), 0);
    }
    h.ClickControl(s, SaveLoadScreen::kSlot0 + 1);
    EXPECT_EQ(s.selectedSlot, 1);
    EXPECT_EQ(h.Control(SaveLoadScreen::kSlot0 + 1).GetTag(), 12);
    EXPECT_EQ(h.Control(SaveLoadScreen::kOverwrite).IsDisabled(), 0);
    // A press on the selected slot drops the selection; its release selects it again.
    h.Press(SaveLoadScreen::kSlot0 + 1);
    EXPECT_EQ(s.selectedSlot, -1);
    h.Release();
    EXPECT_EQ(s.selectedSlot, 1);
    // A press on the overwrite button keeps it.
    h.Press(SaveLoadScreen::kOverwrite);
    EXPECT_EQ(s.selectedSlot, 1);
    h.Release();
    EXPECT_EQ(h.saves->saved, std::vector<int>{1});
    EXPECT_FALSE(s.IsActive());
    EXPECT_TRUE(h.S().pause->IsActive());
    EXPECT_TRUE(h.game->GetProfile()->IsSaveSlotInUse(1));
    EXPECT_FALSE(h.game->GetProfile()->IsDirty());
    // Opening again starts with no selection.
    CloseScreen(*h.S().pause);
    h.Open(SCREEN_SAVE);
    EXPECT_EQ(s.selectedSlot, -1);
    // Back returns to the pause screen.
    h.ClickControl(s, SaveLoadScreen::kBack);
    EXPECT_FALSE(s.IsActive());
    EXPECT_TRUE(h.S().pause->IsActive());
}

TEST(SaveLoadScreenTest, FailedSavesKeepTheScreen)
{
    // The battle cannot be written: nothing is shown as saved.
    {
        SaveHarness h;
        h.StartBattle();
        h.saves->saveWorks = false;
        h.Open(SCREEN_SAVE);
        h.ClickControl(h.Screen(), SaveLoadScreen::kSlot0);
        h.ClickControl(h.Screen(), SaveLoadScreen::kOverwrite);
        EXPECT_TRUE(h.Screen().IsActive());
        EXPECT_EQ(h.Screen().selectedSlot, 0);
        EXPECT_FALSE(h.S().pause->IsActive());
    }
    // The profile file cannot be written: the screen stays with its selection, the profile
    // still dirty.
    {
        SaveHarness h;
        h.StartBattle();
        h.storage.failWrites = true;
        h.Open(SCREEN_SAVE);
        h.ClickControl(h.Screen(), SaveLoadScreen::kSlot0 + 2);
        h.ClickControl(h.Screen(), SaveLoadScreen::kOverwrite);
        h.Frames(5);
        EXPECT_TRUE(h.game->GetProfile()->IsDirty());
        EXPECT_TRUE(h.Screen().IsActive());
        EXPECT_EQ(h.Screen().selectedSlot, 2);
    }
}

TEST(SaveLoadScreenTest, LoadModeSlotsSuccessFailureAndBack)
{
    SaveHarness h;
    Profile& profile = *h.game->GetProfile();
    FillSlot(profile, 0, "First");
    FillSlot(profile, 2, "Third");
    FillSlot(profile, 3, "Autosave");
    h.Open(SCREEN_LOAD);
    SaveLoadScreen& s = h.Screen();
    EXPECT_EQ(s.loadMode, 1);
    EXPECT_EQ(h.Control(SaveLoadScreen::kOverwrite).IsDisabled(), 2);
    const int tags[3] = {11, 5, 11};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(h.Control(SaveLoadScreen::kSlot0 + i).GetTag(), tags[i]);
        EXPECT_EQ(h.Control(SaveLoadScreen::kSlot0 + i).IsDisabled() != 0, tags[i] == 5);
    }
    // An empty slot is disabled: nothing is loaded.
    h.ClickControl(s, SaveLoadScreen::kSlot0 + 1);
    EXPECT_TRUE(h.saves->loaded.empty());
    // A failed load empties the slot: the screen stays and its button goes dark.
    h.saves->loadWorks = false;
    h.ClickControl(s, SaveLoadScreen::kSlot0 + 2);
    EXPECT_EQ(h.saves->loaded, std::vector<int>{2});
    EXPECT_TRUE(s.IsActive());
    EXPECT_EQ(h.Control(SaveLoadScreen::kSlot0 + 2).GetTag(), 5);
    EXPECT_NE(h.Control(SaveLoadScreen::kSlot0 + 2).IsDisabled(), 0);
    // A good load closes the screen.
    h.saves->loadWorks = true;
    h.ClickControl(s, SaveLoadScreen::kSlot0);
    EXPECT_EQ(h.saves->loaded, (std::vector<int>{2, 0}));
    EXPECT_FALSE(s.IsActive());
    // Back from the load screen leads to the main menu.
    h.Open(SCREEN_LOAD);
    h.ClickControl(s, SaveLoadScreen::kBack);
    EXPECT_FALSE(s.IsActive());
    EXPECT_TRUE(h.S().mainMenu->IsActive());
}

TEST(SaveLoadScreenTest, SlotTextsAreBoundedAndPlain)
{
    std::vector<uint8_t> slot(17528, 0);
    auto put = [&](size_t offset, const std::string& text) {
        std::memcpy(slot.data() + offset, text.data(), text.size());
    };
    put(kSaveSlotTitleOffset, "Close Quarters");
    EXPECT_EQ(SaveSlotText(slot, kSaveSlotTitleOffset).ToUtf8(), "Close Quarters");
    // Mark-up from the file is drawn as it stands.
    put(kSaveSlotMissionOffset, "@X[999]@C[7]");
    EXPECT_EQ(SaveSlotText(slot, kSaveSlotMissionOffset).ToUtf8(), "@@X[999]@@C[7]");
    // A field without NUL ends at 64 bytes, before the next field.
    put(kSaveSlotTitleOffset, std::string(64, 'A'));
    EXPECT_EQ(SaveSlotText(slot, kSaveSlotTitleOffset).ToUtf8(), std::string(64, 'A'));
    // A short slot reads no further than its end.
    std::vector<uint8_t> shortSlot(kSaveSlotDateOffset + 10, 'B');
    EXPECT_EQ(SaveSlotText(shortSlot, kSaveSlotDateOffset).Length(), 10);
    EXPECT_EQ(SaveSlotText(shortSlot, 1u << 20).Length(), 0);
}
