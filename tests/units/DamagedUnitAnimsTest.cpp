// The damaged soldiers' animation texts of tests/data/damaged/unitanims/, each derived from the
// demo actions: every file states what the engine's reader makes of it (the actions it lacks,
// the modes and chains the soldiers' sequences wait on) and where "shoot" stands after ten
// seconds of play, so the orders' waits can be judged against it.
#include "core/EngineTestSupport.h"
#include "core/ScriptReader.h"
#include "scene/Animation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kFolder = fs::path(ZYFOR_TEST_DATA_DIR) / "damaged" / "unitanims";

struct Chain
{
    const char* action;
    int mode;
    const char* next; // the spawn target, or null
};

struct Outcome
{
    const char* file;
    std::vector<const char*> missing; // not found by name
    std::vector<const char*> keyless; // found, without a key
    std::vector<Chain> chains;
    // The action a controller shows after "shoot" has played ten seconds at 60 frames a
    // second; the ended flag is raised on the way in every file.
    const char* afterShoot;
    bool shortestKeys; // every key holds the reader's shortest time
};

const std::vector<Outcome>& Outcomes()
{
    static const std::vector<Outcome> outcomes = {
        // "shoot" names an "idle" that is not there: it is read as held.
        {"actions-missing.TXT",
         {"idle", "run", "aim", "die", "getup", "jumpin", "disembark", "hit1", "hit2", "hit3"},
         {},
         {{"shoot", AnimModeHold, nullptr}, {"cower", AnimModeSpawn, "cowerloop"}},
         "shoot",
         false},
        {"held-chains.TXT",
         {},
         {},
         {{"shoot", AnimModeHold, nullptr},
          {"getup", AnimModeHold, nullptr},
          {"cower", AnimModeHold, nullptr}},
         "shoot",
         false},
        {"shoot-loops.TXT",
         {},
         {},
         {{"shoot", AnimModeLoop, nullptr}, {"getup", AnimModeSpawn, "stoodidle"}},
         "shoot",
         false},
        {"shoot-chains-to-itself.TXT", {}, {}, {{"shoot", AnimModeSpawn, "shoot"}}, "shoot", false},
        {"shoot-chains-to-aim.TXT",
         {},
         {},
         {{"shoot", AnimModeSpawn, "aim"}, {"aim", AnimModeHold, nullptr}},
         "aim",
         false},
        // Keys of no length last the reader's shortest time: "shoot" is over within a frame.
        {"zero-length-keys.TXT",
         {},
         {},
         {{"shoot", AnimModeSpawn, "idle"}, {"getup", AnimModeSpawn, "stoodidle"}},
         "idle",
         true},
        // An action without keys is over at once and chains nowhere.
        {"keyless-actions.TXT",
         {},
         {"idle", "run", "shoot", "getup", "jumpin", "die"},
         {{"shoot", AnimModeSpawn, "idle"}},
         "shoot",
         false},
    };
    return outcomes;
}

struct Parsed
{
    explicit Parsed(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        ScriptReader reader;
        reader.OpenBytes(bytes, path.filename().string());
        count = ParseAnimText(list, reader);
    }
    ~Parsed() { FreeActionList(list); }

    ActionList list;
    int count = 0;
};

TEST(DamagedUnitAnims, EachTextHasItsStatedOutcome)
{
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(kFolder))
        if (entry.is_regular_file())
            files.insert(entry.path().filename().string());
    std::set<std::string> stated;
    for (const Outcome& o : Outcomes())
        stated.insert(o.file);
    // Every file in the folder has its outcome stated here.
    EXPECT_EQ(files, stated);

    for (const Outcome& o : Outcomes()) {
        SCOPED_TRACE(o.file);
        Parsed text(kFolder / o.file);
        // The rest of the demo's actions are read: the texts are damaged, not empty.
        EXPECT_GE(text.count, 20);
        ASSERT_NE(FindAction(text.list, "default"), nullptr);
        for (const char* name : o.missing)
            EXPECT_EQ(FindAction(text.list, name), nullptr) << name;
        for (AnimAction* a = text.list.first; a; a = a->next) {
            const bool keyless = std::find_if(o.keyless.begin(), o.keyless.end(), [&](const char* n) {
                                     return a->name.ToBytes() == n;
                                 }) != o.keyless.end();
            EXPECT_EQ(a->keys.empty(), keyless) << a->name.ToBytes();
            for (const AnimKey& k : a->keys) {
                EXPECT_GE(k.frame, 0);
                EXPECT_LE(k.frame, 30); // the demo figure's frames
                if (o.shortestKeys)
                    EXPECT_FLOAT_EQ(k.seconds, 0.0001f) << a->name.ToBytes();
                else
                    EXPECT_GT(k.seconds, 0.01f) << a->name.ToBytes();
            }
        }
        for (const Chain& c : o.chains) {
            AnimAction* a = FindAction(text.list, c.action);
            ASSERT_NE(a, nullptr) << c.action;
            EXPECT_EQ(a->mode, c.mode) << c.action;
            if (c.next) {
                ASSERT_NE(a->spawnTarget, nullptr) << c.action;
                EXPECT_EQ(a->spawnTarget->name.ToBytes(), c.next) << c.action;
            } else {
                EXPECT_EQ(a->spawnTarget, nullptr) << c.action;
            }
        }

        ManualTimer clock;
        AnimController controller(nullptr, &clock);
        controller.SetActions(&text.list);
        clock.TickTo(0.0);
        ASSERT_EQ(PlayAction(controller, "shoot", 1), 1);
        bool ended = false;
        for (int frame = 1; frame <= 600; ++frame) {
            clock.TickTo(frame * 1000.0 / 60.0);
            EXPECT_GE(controller.CurrentFrame(), 0);
            ended = controller.TakeEnded() || ended;
        }
        EXPECT_TRUE(ended);
        EXPECT_EQ(controller.GetActionName().ToBytes(), o.afterShoot);
    }
}

} // namespace
