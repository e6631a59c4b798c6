// A "savedata" file of any version 0-5 (the first byte) with the rest as its payload, through an
// in-memory storage: the load and its polls, every getter, the campaign progress, the saved
// battles' checks and a save. Whatever the bytes, the block stays its full size, the texts end
// inside their fields and a damaged file is kept aside before it is written over.
#include <cstdlib>

#include "../game/ProfileTestSupport.h"
#include "core/SaveDataBlob.h"
#include "game/Profile.h"
#include "game/SavedBattles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    profiletest::MemoryStorage storage;
    const std::vector<uint8_t> payload(data + 1, data + size);
    const std::vector<uint8_t> file = profiletest::SaveDataFile(data[0] % 6, payload);
    storage.files["savedata"] = file;
    SaveDataBlob blob(&storage);
    Profile p(&blob, &storage);
    p.LoadProfile();
    ProfileState s = PROFILE_STATE_LOADING;
    for (int i = 0; i < 4 && s == PROFILE_STATE_LOADING; ++i)
        s = p.PollStorage();
    if (s != PROFILE_STATE_READY && s != PROFILE_STATE_DAMAGED)
        std::abort();
    if (!p.GetBlock() || blob.Buffer().size() < 8 + size_t(PROFILE_BLOCK_SIZE))
        std::abort();
    if (p.GetMapPath().size() > 128 || p.GetCampaignNameText().size() > 32 ||
        p.GetSpeechPack(0).size() > 32 || p.GetSpeechPack(1).size() > 32)
        std::abort();
    if (!IsSafeDataPathText(p.GetMapPath()) || !IsSafeDataPathText(p.GetCampaignNameText()))
        std::abort();
    const int d = p.GetDifficulty(), g = p.GetGraphicsLevel();
    if (d < 0 || d > 3 || g < 0 || g > 3)
        std::abort();
    (void)p.GetFlags();
    (void)p.GetCashOptions();
    (void)p.GetKills();
    for (int m = -1; m <= 20; ++m)
        (void)p.GetCampaignMedal(d, m);
    p.SetCampaignResult(3, 1, 7);
    for (int slot = 0; slot < PROFILE_SAVE_SLOTS; ++slot)
        if (p.IsSaveSlotInUse(slot))
            (void)CheckSaveSlot(p.GetSaveSlot(slot));
    p.MarkDirty();
    p.Save();
    if (p.PollStorage() != PROFILE_STATE_READY || p.IsDirty())
        std::abort();
    // A file that did not load is never lost to the save.
    if (s == PROFILE_STATE_DAMAGED && storage.files["savedata.sav.damaged"] != file)
        std::abort();
    return 0;
}
