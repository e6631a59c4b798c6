/*
 * Feeds short animation texts through the parser and checks the resulting action lists, then plays
 * actions on a hand-driven clock and checks which frame shows. Parsing puts each new action at the
 * front of a linked list, and a spawn action points at another node of that list, so the list must
 * outlive whatever plays it. The playing tests set the clock, start an action by name, move the
 * clock on and then query the controller. Frames follow from the time since the action's start,
 * not from the number of queries.
 */
#include "scene/Animation.h"

#include "core/EngineTestSupport.h"
#include "core/ScriptReader.h"
#include "scene/Skeleton.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Owns a list read from an animation text.
struct ParsedText
{
    // The reader only views the caller's bytes, but parsing finishes inside the constructor, so a
    // temporary string is enough.
    explicit ParsedText(const std::string& text)
    {
        ScriptReader reader;
        reader.OpenBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                         "anim");
        sectionFound = ParseAnimText(list, reader);
    }
    // Pointers obtained from Find die here with the list and must not be used afterwards.
    ~ParsedText() { FreeActionList(list); }
    AnimAction* Find(const char* name) { return FindAction(list, name); }

    ActionList list;
    // The number of actions read, despite the name: a section with eight actions gives 8, and a
    // text without a section gives 0.
    int sectionFound = 0;
};

// The body must end with a line break, or the closing marker would join its last line.
std::string Section(const std::string& body)
{
    return "[ANIMATION_V1]\n" + body + "[ENDANIMATION]\n";
}

std::vector<int> Frames(const AnimAction& action)
{
    std::vector<int> frames;
    for (const AnimKey& key : action.keys)
        frames.push_back(key.frame);
    return frames;
}

struct KeyCase
{
    const char* keyLine;
    std::vector<int> frames;
    // Not looked at when frames is empty.
    float seconds; // of each key
};

class KeyLines : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P(KeyLines, GiveTheirKeys)
{
    const KeyCase& c = GetParam();
    // The key line is the action's sole source of keys, so a rejected line must still leave the
    // action itself in the list, with no keys.
    ParsedText text(Section(std::string("[ACTION]\nrun\nhold\n") + c.keyLine + "\n"));
    AnimAction* run = text.Find("run");
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(Frames(*run), c.frames);
    for (const AnimKey& key : run->keys)
        EXPECT_FLOAT_EQ(key.seconds, c.seconds);
}

// A time that is missing, zero, negative or NaN becomes 0.0001, so no key has zero length. A
// missing first number counts as 0, and stray characters before the second are skipped. 65535 is
// the highest frame accepted; a range that runs past it or backwards gives no keys at all, rather
// than a shortened range.
INSTANTIATE_TEST_SUITE_P(
    AnimText, KeyLines,
    ::testing::Values(KeyCase{"0-3,0.1", {0, 1, 2, 3}, 0.1f}, KeyCase{"5,0", {5}, 0.0001f},
                      KeyCase{"5,", {5}, 0.0001f}, KeyCase{"7,-2", {7}, 0.0001f},
                      KeyCase{"7,nan", {7}, 0.0001f}, KeyCase{"-3,0.5", {0, 1, 2, 3}, 0.5f},
                      KeyCase{"3-1,0.1", {}, 0.0f}, KeyCase{"65534-x65535,1", {65534, 65535}, 1.0f},
                      KeyCase{"65536,1", {}, 0.0f}, KeyCase{"0-2000000000,0.1", {}, 0.0f},
                      KeyCase{"99999999999999,1", {}, 0.0f}));

TEST(AnimText, ModesNamesAndOrder)
{
    // The leading action stands before the section marker, so "not" must stay out of the list.
    ParsedText text("idle is not read here\n[ACTION]\nnot\nloop\n0,1\n" +
                    Section("[ACTION]\nidle\nLOOP\n0-3,0.1\n"
                            "[ACTION]\nfire\nspawn,idle\n10-11,0.1\n"
                            "[ACTION]\nearly\nspawn,late\n1,0.1\n"
                            "[ACTION]\nlate\nhold\n2,0.1\n"
                            "[ACTION]\nself\nspawn,SELF\n4,0.1\n"
                            "[ACTION]\nodd\nwhatever\n5,0.1\n"
                            "[ACTION]\nidle\nhold\n9,0.1\n"
                            "[ACTION]\nbare\n"));
    ASSERT_EQ(text.sectionFound, 8);
    // Reverse file order: the later "idle" comes first and wins the lookup.
    std::vector<std::string> names;
    for (AnimAction* a = text.list.first; a; a = a->next)
        names.push_back(a->name.ToBytes());
    EXPECT_EQ(names,
              (std::vector<std::string>{"bare", "idle", "odd", "self", "late", "early", "fire", "idle"}));
    EXPECT_EQ(text.Find("IDLE")->mode, AnimModeHold);
    // Seven steps reach the eighth and last node, the first "idle" in the text. Its mode was
    // written as LOOP, so mode words ignore case too.
    EXPECT_EQ(text.list.first->next->next->next->next->next->next->next->mode, AnimModeLoop);

    AnimAction* fire = text.Find("fire");
    EXPECT_EQ(fire->mode, AnimModeSpawn);
    EXPECT_EQ(fire->spawnTarget->name.ToBytes(), "idle");
    // The target was bound while "fire" was being read, when the first "idle" was the one known.
    // It keeps frames 0 to 3, although a lookup by name now finds the later "idle" with frame 9.
    EXPECT_EQ(Frames(*fire->spawnTarget), (std::vector<int>{0, 1, 2, 3}));
    // A target written later is not known yet.
    EXPECT_EQ(text.Find("early")->mode, AnimModeHold);
    // An unresolved spawn falls back to hold, so spawn mode never appears here without a target to
    // go to.
    EXPECT_EQ(text.Find("early")->spawnTarget, nullptr);
    // An action may name itself, in any case, which is how a spawn loop is written.
    EXPECT_EQ(text.Find("self")->spawnTarget, text.Find("self"));
    EXPECT_EQ(text.Find("odd")->mode, AnimModeHold);
    EXPECT_TRUE(text.Find("bare")->keys.empty());
    EXPECT_EQ(text.Find("not"), nullptr);
}

TEST(AnimText, KeysGrowByHalfAndLengthsSum)
{
    ParsedText text(Section("[ACTION]\nlong\nloop\n0-99,0.25\n// a comment\n\n100,0.5\n"));
    AnimAction* a = text.Find("long");
    ASSERT_EQ(a->KeyCount(), 101);
    EXPECT_GE(a->KeyCapacity(), 101);
    // 100 keys of 0.25 s and one of 0.5 s make 25.5 s. The comment and the blank line between the
    // key lines do not end the action.
    EXPECT_FLOAT_EQ(a->Length(), 25.5f);
    EXPECT_EQ(a->FrameAt(0.0f), 0);
    // Key 1 covers 0.25 to 0.5 s. Key 100 starts at 25 s, and times past the end stay on it.
    EXPECT_EQ(a->FrameAt(0.3f), 1);
    EXPECT_EQ(a->FrameAt(25.2f), 100);
    EXPECT_EQ(a->FrameAt(1000.0f), 100);
}

TEST(AnimText, MissingSectionGivesNothing)
{
    ParsedText text("[ACTION]\nidle\nloop\n0,1\n");
    EXPECT_EQ(text.sectionFound, 0);
    EXPECT_TRUE(text.list.IsEmpty());
}

TEST(AnimText, SkeletonActionsAreReadOnce)
{
    Skeleton skeleton(2);
    ActionList nodeList;
    const std::string first = Section("[ACTION]\na\nloop\n0,1\n");
    const std::string second = Section("[ACTION]\nb\nloop\n0,1\n");
    for (const std::string* t : {&first, &second}) {
        ScriptReader reader;
        reader.OpenBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(t->data()), t->size()),
                         "x");
        auto section = reader.SubReader(true, "ANIMATION_V1", "ENDANIMATION");
        // With a skeleton given, the actions go to it and nodeList stays empty. The second pass
        // finds the skeleton already filled and leaves it alone, so "b" is dropped.
        ParseAnimActions(&skeleton, nodeList, *section);
    }
    ASSERT_NE(skeleton.actions, nullptr);
    EXPECT_NE(FindAction(skeleton.actions, "a"), nullptr);
    EXPECT_EQ(FindAction(skeleton.actions, "b"), nullptr);
    EXPECT_TRUE(nodeList.IsEmpty());
}

TEST(AnimText, CopiesPointSpawnTargetsIntoTheCopy)
{
    // Held on the heap so that the source can be destroyed before the copy is examined.
    auto* text =
        new ParsedText(Section("[ACTION]\nidle\nloop\n0-3,0.1\n[ACTION]\nfire\nspawn,idle\n10,0.1\n"));
    ActionList copy = CopyActionList(text->list);
    delete text; // the source goes first, as a template may
    std::vector<std::string> names;
    for (AnimAction* a = copy.first; a; a = a->next)
        names.push_back(a->name.ToBytes());
    // The source list runs fire, idle. Copying puts nodes in front once more, which brings the
    // copy back to text order.
    EXPECT_EQ(names, (std::vector<std::string>{"idle", "fire"}));
    AnimAction* fire = FindAction(copy, "fire");
    // Comparing pointers matters here: a target still aimed at the deleted source would have the
    // right name but freed memory behind it.
    ASSERT_EQ(fire->spawnTarget, FindAction(copy, "idle"));
    EXPECT_EQ(Frames(*fire->spawnTarget), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_GE(fire->KeyCapacity(), AnimAction::InitialKeyCapacity);
    FreeActionList(copy);
    EXPECT_TRUE(copy.IsEmpty());
}

// ---- Playing --------------------------------------------------------------------------------

const char* const kActions = "[ACTION]\nidle\nloop\n0-3,0.1\n"
                             "[ACTION]\nstand\nhold\n0-3,0.1\n"
                             "[ACTION]\nfire\nspawn,idle\n10-11,0.1\n"
                             "[ACTION]\nagain\nspawn,again\n20-21,0.1\n"
                             "[ACTION]\nempty\nloop\n"
                             "[ACTION]\nemptyspawn\nspawn,emptyspawn\n"
                             "[ACTION]\nblink\nloop\n0,0\n1,0\n";

// The members are declared in the order they depend on each other. The controller keeps pointers
// to the timer and the list, so it is built last and destroyed first.
class Playing : public ::testing::Test
{
protected:
    Playing() : text(Section(kActions)), controller(nullptr, &timer) { controller.SetActions(&text.list); }
    // Takes an absolute time in seconds, not a step; the timer itself counts milliseconds.
    void At(double seconds) { timer.TickTo(seconds * 1000.0); }

    ManualTimer timer;
    ParsedText text;
    AnimController controller;
};

struct PlayCase
{
    const char* action;
    double at; // seconds after the start at 10 s
    int frame;
    int ended;
    const char* currentAfter;
};

class PlayingCases : public Playing, public ::testing::WithParamInterface<PlayCase>
{
};

TEST_P(PlayingCases, ShowTheFrameOfTheClock)
{
    const PlayCase& c = GetParam();
    At(10.0);
    ASSERT_EQ(PlayAction(controller, c.action, 0), 1);
    At(10.0 + c.at);
    // Asked before Ended and the name, because working out the frame is what moves a finished
    // action on to its target.
    EXPECT_EQ(controller.CurrentFrame(), c.frame);
    EXPECT_EQ(controller.Ended(), c.ended);
    EXPECT_EQ(controller.GetActionName().ToBytes(), c.currentAfter);
}

// The times fall in the middle of a key, away from boundaries where float rounding could pick the
// neighbour. For "again", 0.35 s less one pass of 0.2 s leaves 0.15 s, which is the second key,
// frame 21.
INSTANTIATE_TEST_SUITE_P(
    Animation, PlayingCases,
    ::testing::Values(PlayCase{"idle", 0.25, 2, 0, "idle"},
                      PlayCase{"idle", 0.95, 1, 1, "idle"},  // wrapped twice: 0.15 s into the cycle
                      PlayCase{"stand", 1.0, 3, 1, "stand"}, // holds the last frame
                      PlayCase{"stand", 0.35, 3, 0, "stand"}, PlayCase{"fire", 0.15, 11, 0, "fire"},
                      PlayCase{"fire", 0.25, 0, 1, "idle"},    // 0.05 s into idle
                      PlayCase{"fire", 0.55, 1, 1, "idle"},    // the spawn carries 0.55 mod 0.2 = 0.15 s
                      PlayCase{"again", 0.35, 21, 1, "again"}, // spawns itself: a loop
                      PlayCase{"empty", 5.0, 0, 1, "empty"},   // no keys: frame 0, over
                      PlayCase{"emptyspawn", 5.0, 0, 1, "emptyspawn"}));

TEST_F(Playing, WrapsEndEvenWhenTheClockIsCoarse)
{
    // Keys of 0.0001 s a day into the game: the clock's float steps are coarser than the
    // action, and the wraps still end.
    At(86400.0);
    PlayAction(controller, "blink", 0);
    // The action lasts 0.0002 s, so this is 250 million passes. Near 86400 a float step is about
    // 0.008 s, and taking off one pass at a time would leave the value unchanged and never end.
    At(86400.0 + 50000.0);
    const int frame = controller.CurrentFrame();
    // The place within the cycle is lost to rounding, so either frame is right.
    EXPECT_TRUE(frame == 0 || frame == 1) << frame;
    EXPECT_EQ(controller.Ended(), 1);
}

TEST_F(Playing, NoActionGivesNothing)
{
    EXPECT_EQ(controller.CurrentFrame(), -1);
    EXPECT_EQ(controller.TakeEnded(), 0);
    EXPECT_EQ(controller.IsActionOver(), 0);
    EXPECT_EQ(controller.GetActionName().ToBytes(), "");
    EXPECT_EQ(PlayAction(controller, "missing", 1), 0);
    EXPECT_EQ(controller.Current(), nullptr);

    // Never given a list, so even a name known elsewhere cannot start.
    AnimController unlisted(nullptr, &timer);
    EXPECT_EQ(PlayAction(unlisted, "idle", 0), 0);
}

TEST_F(Playing, TakeEndedUpdatesFirstAndHoldStaysEnded)
{
    At(1.0);
    PlayAction(controller, "stand", 0);
    At(1.2);
    EXPECT_EQ(controller.TakeEnded(), 0);
    At(2.0);
    // Not drawn, never asked for a frame: the query itself sees the end.
    EXPECT_EQ(controller.TakeEnded(), 1);
    // Taking the flag does not silence a finished hold: the clock is still past the end, so the
    // next query reports it again.
    EXPECT_EQ(controller.TakeEnded(), 1);
    EXPECT_EQ(controller.IsActionOver(), 1);
}

TEST_F(Playing, ReplayKeepsOrRestartsTheClock)
{
    At(1.0);
    PlayAction(controller, "stand", 0);
    At(1.5);
    EXPECT_EQ(controller.CurrentFrame(), 3);
    // The name matches without regard to case, and 0 leaves a running action alone, so its start
    // and its ended flag stay. Passing 1 starts it afresh at the current time.
    EXPECT_EQ(PlayAction(controller, "STAND", 0), 1);
    EXPECT_FLOAT_EQ(controller.Start(), 1.0f);
    EXPECT_EQ(controller.Ended(), 1);
    EXPECT_EQ(PlayAction(controller, "stand", 1), 1);
    EXPECT_FLOAT_EQ(controller.Start(), 1.5f);
    EXPECT_EQ(controller.Ended(), 0);
    EXPECT_EQ(controller.CurrentFrame(), 0);

    // A failed lookup leaves the current action playing, even when a restart is asked for.
    EXPECT_EQ(PlayAction(controller, "nope", 1), 0);
    EXPECT_EQ(controller.GetActionName().ToBytes(), "stand");

    // 0.5 s after the restart at 1.5, past the action's 0.4 s.
    At(2.0);
    EXPECT_EQ(controller.IsActionOver(), 1);
    controller.RestartClock();
    EXPECT_EQ(controller.IsActionOver(), 0);
    EXPECT_EQ(controller.CurrentFrame(), 0);
}

} // namespace
