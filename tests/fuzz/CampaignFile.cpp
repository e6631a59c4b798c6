// A "Campaign" text and a "Mission" text (split at the first NUL byte; every mission folder the
// campaign names opens that mission text): parsing, selection, medals and the map view. The
// mission count stays 0-20, a selection stays in range and the medals 1-4.
#include <cstdlib>
#include <cstring>

#include "core/ScriptReader.h"
#include "game/Campaign.h"

namespace {

class FuzzCampaign : public Campaign
{
public:
    FuzzCampaign(std::span<const uint8_t> mission) : Campaign("Fuzz"), mission_(mission) {}
    bool OpenMissionFile(const std::string&, ScriptReader& reader) override
    {
        reader.OpenBytes(mission_, "Mission");
        return true;
    }

private:
    std::span<const uint8_t> mission_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t split = nul ? size_t(nul - data) : size;
    std::span<const uint8_t> mission;
    if (nul)
        mission = std::span<const uint8_t>(nul + 1, size - split - 1);
    FuzzCampaign c(mission);
    ScriptReader campaign;
    campaign.OpenBytes(std::span<const uint8_t>(data, split), "Campaign");
    const int loaded = c.LoadCampaignFrom(campaign);
    if (c.GetMissionCount() < 0 || c.GetMissionCount() > CAMPAIGN_MAX_MISSIONS ||
        (loaded != 0) != (c.GetMissionCount() > 0))
        std::abort();
    c.RestartMapView(0.0f);
    for (int i = -1; i <= c.GetMissionCount(); ++i) {
        c.SelectMission(i);
        if (c.GetMissionCount() > 0 &&
            (c.GetCurrentMission() < 0 || c.GetCurrentMission() >= c.GetMissionCount()))
            std::abort();
        for (int day : {-5, 0, 1, 7, 1000000}) {
            int left = 0;
            const int medal = c.MedalForTurns(day, left);
            if (medal < 1 || medal > 4)
                std::abort();
        }
        (void)c.GetStartHex();
        (void)c.GetStartCash(1);
    }
    for (int f = 0; f < 8; ++f)
        c.UpdateMapView(float(f * 40), float(f * 30), (f & 1) != 0, 0.05f);
    bool best = false;
    c.RecordMissionResult(2, 3, best);
    return 0;
}
