// Feeds arbitrary bytes to the map picker as its map list and as every map's details: the list
// is read, the list box filled, each row made current, the titles asked for and the panel
// drawn; then at most 39 maps are listed, every folder is under 128 characters and every size
// class is 0..2.
#include "screens/FrontEndScreens.h"

#include "core/ScriptReader.h"
#include "ui/Gui.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

std::span<const uint8_t> g_details;

bool FuzzDetails(const EngineString&, ScriptReader& reader)
{
    reader.OpenBytes(g_details, "details");
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first half is the list, the rest every map's details.
    const size_t half = size / 2;
    g_details = std::span<const uint8_t>(data + half, size - half);
    InitGui();
    {
        PickMapScreen picker;
        picker.openDetails = FuzzDetails;
        ScriptReader list;
        list.OpenBytes(std::span<const uint8_t>(data, half), "list");
        picker.LoadMapListFrom(list, "Campaigns/Skirmish/");
        picker.FillList();
        if (picker.GetMapCount() < 0 || picker.GetMapCount() > PickMapScreen::kMaxMaps)
            std::abort();
        for (int i = 0; i < picker.GetMapCount(); ++i) {
            const MapEntry& m = picker.GetMap(i);
            if (m.folder.Length() >= 128 || m.sizeClass < 0 || m.sizeClass > 2)
                std::abort();
            picker.SelectMap(m.folder.ToUtf8());
            if (picker.GetCurrentMap().sizeClass < 0 || picker.GetCurrentMap().sizeClass > 2)
                std::abort();
            (void)picker.GetMapTitle(m.folder.ToUtf8());
        }
        (void)picker.GetMapTitle("Campaigns\\Skirmish\\Nothing");
        if (GuiWindow* w = picker.GetWindow())
            picker.DrawPanel(*w);
    }
    ShutdownGui();
    return 0;
}
