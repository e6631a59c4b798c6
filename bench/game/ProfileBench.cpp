// The profile's storage and the saved battles: a full profile (four saved battles in use) saved
// through the compressed container to memory and to a scratch folder, loaded to ready from
// memory (also from a version 1 file, converted), and a battle of 200 units written into a slot
// and restored from it headless with the demo archive mounted.
#include "game/HeadlessProgram.h"

#include "battle/HexGrid.h"
#include "battle/Level.h"
#include "core/ByteReader.h"
#include "core/CompressedFile.h"
#include "core/EngineHash.h"
#include "core/SaveDataBlob.h"
#include "core/SaveStorage.h"
#include "game/Profile.h"
#include "game/SavedBattles.h"
#include "platform/PosixSaveStorage.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <unistd.h>

namespace {

// A storage whose files are containers in memory: the deflate and inflate are the real ones.
class MemoryContainerStorage : public SaveStorage
{
public:
    MemoryContainerStorage() : SaveStorage("/memory/") {}
    bool LoadNamed(std::string_view name, std::vector<uint8_t>& out) override
    {
        // A name with no file returns false before anything is inflated and leaves `out` as it
        // was. Otherwise the stored container is inflated on every call, so a timed load pays the
        // full cost of decompression.
        auto it = files_.find(PathOfName(name));
        return it != files_.end() && InflateBlob(it->second, out);
    }
    bool ExistsNamed(std::string_view name) const override { return files_.count(PathOfName(name)) != 0; }
    // Reports success but keeps the entry, so the file can still be loaded under its name
    // afterwards.
    bool MoveAsideNamed(std::string_view) override { return true; }
    bool CreateFolder() override { return true; }

protected:
    bool WriteFile(const std::string& path, std::span<const uint8_t> bytes) override
    {
        // Assigning replaces the old contents, so repeated saves of one name keep a single entry
        // and the map does not grow with the iterations. The bytes must already be a container,
        // since LoadNamed inflates them as they are.
        files_[path].assign(bytes.begin(), bytes.end());
        return true;
    }

private:
    std::map<std::string, std::vector<uint8_t>> files_;
};

void FillProfile(Profile& p)
{
    p.SetMusicVolume(55);
    p.SetMapPath("Campaigns\\Skirmish\\Delta");
    for (int s = 0; s < PROFILE_SAVE_SLOTS; ++s) {
        std::span<uint8_t> slot = p.GetSaveSlot(s);
        // A fixed pattern gives the compressor varied bytes that are the same in each run. Byte 1
        // is 2654435761 >> 13 = 324027, whose low eight bits are 187; byte 2 comes to 119.
        for (size_t i = 0; i < slot.size(); ++i)
            slot[i] = uint8_t((i * 2654435761u) >> 13);
        // Has to follow the loop, which leaves byte 0 at zero. The nonzero first byte marks the
        // slot as in use.
        slot[0] = 1;
    }
    // The slots were written through raw spans, so the profile is told of the change explicitly.
    p.MarkDirty();
}

void BM_ProfileSaveToMemory(benchmark::State& state)
{
    MemoryContainerStorage storage;
    SaveDataBlob blob(&storage);
    Profile p(&blob, &storage);
    FillProfile(p);
    for (auto _ : state) {
        // A successful save clears the dirty mark, which the check after the loop relies on, so
        // each iteration sets it again.
        p.MarkDirty();
        p.Save();
    }
    if (p.IsDirty())
        state.SkipWithError("the save failed");
}
BENCHMARK(BM_ProfileSaveToMemory)->Unit(benchmark::kMicrosecond);

void BM_ProfileSaveToFolder(benchmark::State& state)
{
    // The process id in the name keeps two runs at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("profile-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    {
        // The inner scope destroys the profile, the blob and the storage, in that order, before
        // the folder under them is removed.
        PosixSaveStorage storage(folder.string());
        SaveDataBlob blob(&storage);
        Profile p(&blob, &storage);
        FillProfile(p);
        for (auto _ : state) {
            p.MarkDirty();
            p.Save();
        }
        if (p.IsDirty())
            state.SkipWithError("the save failed");
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ProfileSaveToFolder)->Unit(benchmark::kMicrosecond)->Iterations(50);

void BM_LoadProfileFromMemory(benchmark::State& state)
{
    MemoryContainerStorage storage;
    {
        // Only the storage outlives this scope, so the loads below can get the profile from
        // nothing but the stored file.
        SaveDataBlob blob(&storage);
        Profile p(&blob, &storage);
        FillProfile(p);
        p.Save();
    }
    for (auto _ : state) {
        // A new blob and profile per iteration make each load start from nothing; building and
        // destroying them is part of the time.
        SaveDataBlob blob(&storage);
        Profile p(&blob, &storage);
        p.LoadProfile();
        // One poll must be enough to reach ready, as the loop does not wait or retry.
        if (p.PollStorage() != PROFILE_STATE_READY)
            state.SkipWithError("not ready");
    }
}
BENCHMARK(BM_LoadProfileFromMemory)->Unit(benchmark::kMicrosecond);

void BM_LoadProfileConvertingVersion1(benchmark::State& state)
{
    MemoryContainerStorage storage;
    // Eight header bytes, the version at 0 and the checksum at 4, then the payload. All that is
    // not set below stays zero.
    std::vector<uint8_t> file(8 + PROFILE_V1_SIZE, 0);
    uint8_t* payload = file.data() + 8;
    // Nine bytes are the eight letters and the terminating zero.
    std::memcpy(payload + 16, "Standard", 9);
    payload[812] = 1;
    payload[812 + 17292] = 1;
    StoreU32LE(file.data(), 1);
    // The checksum covers the payload without the header, so it must be computed after the last
    // payload write.
    StoreU32LE(file.data() + 4, HashTextCrc(PROFILE_V1_SIZE, payload));
    storage.SaveNamed("savedata", file.data(), file.size());
    for (auto _ : state) {
        SaveDataBlob blob(&storage);
        Profile p(&blob, &storage);
        p.LoadProfile();
        if (p.PollStorage() != PROFILE_STATE_READY || !p.IsSaveSlotInUse(3))
            state.SkipWithError("not converted");
    }
}
BENCHMARK(BM_LoadProfileConvertingVersion1)->Unit(benchmark::kMicrosecond);

#ifdef ZYFOR_PROGRAM_DIR

// The Delta skirmish with its teams filled to 200 units on free land.
struct SavedBattleBench
{
    headless::Program program;
    bool ready = false;
    SavedBattleBench()
    {
        ready = program.Start() && program.StartSkirmish("Delta", 5000);
        if (!ready)
            return;
        Game& game = *program.game;
        TeamList& teams = *game.GetTeamList();
        const HexGrid& grid = game.GetLevel()->GetHexGrid();
        int units = 0;
        // Units the map brought along count towards the 200, so only the difference is spawned.
        for (int t = 0; t < TEAM_LIST_SLOTS; ++t)
            if (Team* team = teams.GetTeam(t))
                units += team->CountLiveUnits();
        const UnitType types[] = {UT_GRUNT, UT_TROOPER, UT_LIGHT_TANK, UT_ENGINEER};
        for (int cell = 0, n = 0; cell < HEX_CELL_COUNT && units < 200; ++cell) {
            const HexCoord h = HexFromCellIndex(cell);
            if (!IsValidHex(h) || grid.GetCell(h)->terrain != TERRAIN_LAND ||
                grid.GetCell(h)->objectKind != CELL_OBJECT_NONE || teams.FindUnitAt(h))
                continue;
            // The counter picks both the team and the type, so consecutive units go to different
            // teams. With n = 6 the type is entry 2, a Light Tank.
            Team* team = teams.FindOrCreateTeam(TEAM_NEUTRAL + n % (TEAM_ENEMY - TEAM_NEUTRAL + 1));
            if (team && team->HasFreeUnitSlot() && team->SpawnUnit(types[n % 4], h, 0, false, 1.0f))
                ++units;
            // Advances even when the team was full or the spawn failed; otherwise one full team
            // would be asked again for every remaining cell.
            ++n;
        }
        // Running out of free cells before 200 units leaves the battle not ready, so a smaller one
        // is never timed.
        ready = units >= 200;
    }
};

void BM_SaveGameToSlot200Units(benchmark::State& state)
{
    SavedBattleBench b;
    if (!b.ready) {
        state.SkipWithError("the battle did not start");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(b.program.game->GetSavedBattles()->SaveGameToSlot(*b.program.game, 0));
}
BENCHMARK(BM_SaveGameToSlot200Units)->Unit(benchmark::kMicrosecond);

void BM_LoadGameFromSlot200Units(benchmark::State& state)
{
    SavedBattleBench b;
    // The test of `ready` must come first, as the program may have no game without it. The save
    // then fills slot 0 once, outside the timing, for all the loads below.
    if (!b.ready || !b.program.game->GetSavedBattles()->SaveGameToSlot(*b.program.game, 0)) {
        state.SkipWithError("the battle did not start");
        return;
    }
    for (auto _ : state)
        if (!b.program.game->GetSavedBattles()->LoadGameFromSlot(*b.program.game, 0))
            state.SkipWithError("the slot did not load");
}
BENCHMARK(BM_LoadGameFromSlot200Units)->Unit(benchmark::kMillisecond)->Iterations(20);

#endif

} // namespace
