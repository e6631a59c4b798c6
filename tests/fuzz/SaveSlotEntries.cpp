// Arbitrary bytes as a profile's three save slots (the first byte picks the screen's mode): the
// load or save screen is opened, refreshed and drawn on a recording target, and every slot text
// must stay within its field and reach the text drawing with no mark-up of its own.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "../ui/GuiTestSupport.h"
#include "game/Game.h"
#include "game/ScreenEntryPoints.h"
#include "screens/SaveLoadScreen.h"
#include "screens/Screens.h"

namespace {

struct SaveScreenWorld
{
    SaveScreenWorld()
    {
        InitGui();
        InstallScreens();
        game = std::make_unique<Game>(nullptr);
        game->SetRenderer(&target);
        RefreshScreenMetrics(&target);
        game->SetGameState(STATE_LOAD_PROFILE);
        CreateScreens();
        CloseAllGuiWindows();
    }
    uitest::RecordingTarget target;
    std::unique_ptr<Game> game;
};

void CheckText(const EngineString& text)
{
    const int n = text.Length();
    // At most 64 bytes, each "@" doubled.
    if (n > int(2 * kSaveSlotTextSize))
        std::abort();
    const std::u16string_view units = text.View();
    for (int i = 0; i < n; ++i) {
        if (units[size_t(i)] == 0)
            std::abort();
        if (units[size_t(i)] == u'@') {
            if (i + 1 >= n || units[size_t(i) + 1] != u'@')
                std::abort();
            ++i;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SaveScreenWorld world;
    if (size == 0)
        return 0;
    Profile& profile = *world.game->GetProfile();
    const uint8_t mode = data[0];
    ++data, --size;
    for (int slot = 0; slot < 3; ++slot) {
        std::span<uint8_t> s = profile.GetSaveSlot(slot);
        std::memset(s.data(), 0, s.size());
        // Each slot takes a third of the input, its fields at their places.
        const size_t part = size / 3, from = part * size_t(slot);
        const size_t fields = 3 * kSaveSlotTextSize;
        if (part >= 4)
            std::memcpy(s.data(), data + from, 4);
        if (part > 4)
            std::memcpy(s.data() + kSaveSlotTitleOffset, data + from + 4, std::min(part - 4, fields));
    }
    auto& screen = *static_cast<SaveLoadScreen*>(TheScreens().saveLoad);
    const int type = mode % 3 == 0 ? int(SCREEN_LOAD) : mode % 3 == 1 ? int(SCREEN_SAVE) : int(mode);
    OpenScreen(screen, type, 0, 0);
    screen.selectedSlot = mode % 4 == 3 ? -1 : int(mode % 4);
    screen.Refresh();
    GuiWindow* window = screen.GetWindow();
    if (window) {
        screen.state = MENU_SCREEN_OPEN;
        screen.DrawPanel(*window);
        for (int slot = 0; slot < 3; ++slot)
            if (GuiControl* c = window->FindControl(SaveLoadScreen::kSlot0 + slot))
                screen.DrawSaveSlotEntry(*c, c->GetRect(), slot);
    }
    for (int slot = 0; slot < 3; ++slot)
        for (size_t offset : {kSaveSlotTitleOffset, kSaveSlotMissionOffset, kSaveSlotDateOffset})
            CheckText(SaveSlotText(static_cast<const Profile&>(profile).GetSaveSlot(slot), offset));
    CloseScreen(screen);
    world.target.calls.clear();
    return 0;
}
