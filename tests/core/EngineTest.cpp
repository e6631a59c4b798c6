/*
 * Checks how the engine is built from a table of step hooks, torn down again and run frame by
 * frame, without a window or a graphics device. The hooks are plain functions that write to global
 * logs, and each test compares a log with the expected order. CreateEngine() registers a single
 * engine that GetEngine() returns, so the fixture deletes it after each test; otherwise the next
 * creation would return the old one. Frame tests start from the default steps and replace the
 * timer, the input and the frame hooks.
 */
#include "EngineTestSupport.h"

#include "core/AppEventQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Holds "+name" for each create hook that ran and "-name" for each destroy hook, in call order.
std::vector<std::string> g_log;
// Step that is to fail; -1 matches no step, so all of them succeed.
int g_failAt = -1;
int g_failResult = 0;

// The step number is a template argument because the hook receives only the engine and could not
// tell otherwise which slot it serves. The entry is written before the result is chosen, so a
// failing step still appears in the log.
template <int Step> int RecordCreate(Engine&)
{
    g_log.push_back(std::string("+") + EngineStepName(Step));
    return Step == g_failAt ? g_failResult : 1;
}

template <int Step> void RecordDestroy(Engine&)
{
    g_log.push_back(std::string("-") + EngineStepName(Step));
}

Engine* MakeHeadless(const AppConfig&)
{
    return new HeadlessEngine();
}

// The fold expands to one assignment per index, giving each slot its own pair of functions.
template <int... Steps> void RecordAll(EngineSteps& steps, std::integer_sequence<int, Steps...>)
{
    ((steps.step[Steps] = EngineStepHooks{&RecordCreate<Steps>, &RecordDestroy<Steps>}), ...);
}

// Every slot records its create and destroy; nothing real is built.
EngineSteps RecordingSteps()
{
    EngineSteps steps;
    steps.createRoot = &MakeHeadless;
    RecordAll(steps, std::make_integer_sequence<int, EngineStepCount>{});
    return steps;
}

std::vector<std::string> Names(const char* sign, std::initializer_list<const char*> names)
{
    std::vector<std::string> out;
    for (const char* n : names)
        out.push_back(std::string(sign) + n);
    return out;
}

class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The globals outlive a test, so a failure set up by one would otherwise carry over to the
        // next.
        g_log.clear();
        g_failAt = -1;
        g_failResult = 0;
        config.title = "Marrowick";
        config.windowed = 1;
        config.width = 960;
        config.height = 640;
    }
    void TearDown() override
    {
        // GetEngine() is null when creation failed or the test has deleted the engine itself;
        // deleting null does nothing.
        delete GetEngine();
        ClearAppEvents();
    }

    AppConfig config;
};

TEST_F(EngineTest, BuildsInOrderAndTearsDownInItsOwnOrder)
{
    Engine* engine = CreateEngine(config, RecordingSteps());
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(GetEngine(), engine);
    EXPECT_EQ(LastCreateEngineStatus(), EngineCreateStatus::Created);
    const std::vector<std::string> built = Names("+", {"StringPool",
                                                       "FrameTimer",
                                                       "RandomStreams",
                                                       "HashTable",
                                                       "ArchiveList",
                                                       "DataRoot",
                                                       "WordWrapBuffer",
                                                       "SaveStorage",
                                                       "MainWindow",
                                                       "VertexShaderManager",
                                                       "PixelShaderState",
                                                       "RenderDevice",
                                                       "VertexDeclSet",
                                                       "InputDevice",
                                                       "SaveDataBlob",
                                                       "CentreMouse",
                                                       "LanguageInfo",
                                                       "SharedVertexBuffer",
                                                       "RenderTargetRegistry",
                                                       "ResourceTables",
                                                       "EffectRegistry",
                                                       "AudioDevice",
                                                       "MountArchives",
                                                       "DebugText",
                                                       "Gui",
                                                       "CollisionMesh"});
    EXPECT_EQ(g_log, built);

    // Drops the build entries so that the log holds only what the destructor does. The expected
    // order is not the reverse of the build: InputDevice is built before AudioDevice and is also
    // destroyed before it.
    g_log.clear();
    delete engine;
    EXPECT_EQ(GetEngine(), nullptr);
    // The render device, the timer and the save storage outlive everything that may use them.
    const std::vector<std::string> torn =
        Names("-", {"CollisionMesh", "ResourceTables", "RenderTargetRegistry", "SharedVertexBuffer",
                    "Gui",           "EffectRegistry", "VertexShaderManager",  "PixelShaderState",
                    "VertexDeclSet", "CentreMouse",    "InputDevice",          "AudioDevice",
                    "SaveDataBlob",  "MountArchives",  "ArchiveList",          "DebugText",
                    "RandomStreams", "LanguageInfo",   "FrameTimer",           "RenderDevice",
                    "MainWindow",    "SaveStorage",    "WordWrapBuffer",       "DataRoot",
                    "HashTable",     "StringPool"});
    EXPECT_EQ(g_log, torn);
}

TEST_F(EngineTest, FailedStepTearsDownWhatWasBuiltAndClearsTheSingleton)
{
    // For MainWindow the result tells two outcomes apart: 0 means that the program is already
    // running, -1 that the step failed. For the other steps listed, 0 is a plain failure.
    const struct
    {
        int step;
        int result;
        EngineCreateStatus status;
    } cases[] = {
        {EngineStepFrameTimer, 0, EngineCreateStatus::StepFailed},
        {EngineStepMainWindow, 0, EngineCreateStatus::AlreadyRunning},
        {EngineStepMainWindow, -1, EngineCreateStatus::StepFailed},
        {EngineStepRenderDevice, 0, EngineCreateStatus::StepFailed},
        {EngineStepCollisionMesh, 0, EngineCreateStatus::StepFailed},
    };
    for (const auto& c : cases) {
        g_log.clear();
        g_failAt = c.step;
        g_failResult = c.result;
        EXPECT_EQ(CreateEngine(config, RecordingSteps()), nullptr) << EngineStepName(c.step);
        EXPECT_EQ(GetEngine(), nullptr);
        EXPECT_EQ(LastCreateEngineStatus(), c.status) << EngineStepName(c.step);
        EXPECT_EQ(LastCreateEngineFailedStep(), c.step);

        // Every step built before the failure is torn down once; the failed one and the later
        // ones are not.
        std::vector<std::string> created, destroyed;
        // The first character is the sign; it picks the list and is cut off, so that both lists
        // hold bare names.
        for (const std::string& entry : g_log)
            (entry[0] == '+' ? created : destroyed).push_back(entry.substr(1));
        ASSERT_FALSE(created.empty());
        EXPECT_EQ(created.back(), EngineStepName(c.step));
        // The last creation is the failed step, which has no matching destroy. With FrameTimer
        // failing, for example, only StringPool remains to be torn down.
        created.pop_back();
        // Sorted because teardown has its own order. Comparing whole vectors still catches a step
        // destroyed twice or not at all.
        std::sort(created.begin(), created.end());
        std::sort(destroyed.begin(), destroyed.end());
        EXPECT_EQ(created, destroyed) << EngineStepName(c.step);
    }
    // After a failure a new engine can be built.
    g_failAt = -1;
    // This engine is left for TearDown to delete.
    EXPECT_NE(CreateEngine(config, RecordingSteps()), nullptr);
}

TEST_F(EngineTest, SecondCreateReturnsTheFirstEngineAndKeepsItsConfiguration)
{
    // A writable array, so the caller's text can be changed after creation; a stored pointer would
    // then show "Xarrowick".
    char title[] = "Marrowick";
    config.title = title;
    Engine* first = CreateEngine(config, RecordingSteps());
    ASSERT_NE(first, nullptr);
    title[0] = 'X'; // the engine kept its own copy
    AppConfig other = config;
    other.title = "Other";
    other.width = 1024;
    // The second call runs no creation, so the title and width passed with it have no effect.
    EXPECT_EQ(CreateEngine(other, RecordingSteps()), first);
    EXPECT_STREQ(EngineConfig().title, "Marrowick");
    EXPECT_EQ(EngineConfig().width, 960);
}

TEST_F(EngineTest, IconsAreCopied)
{
    std::vector<uint32_t> pixels(16 * 16, 0xFF00FF00u);
    AppIcon icon{16, 16, pixels.data()};
    // A negative width makes the icon unusable; it is dropped and reads back as null, while the
    // engine is still created.
    AppIcon broken{-1, 16, pixels.data()};
    config.largeIcon = &icon;
    config.smallIcon = &broken;
    ASSERT_NE(CreateEngine(config, RecordingSteps()), nullptr);
    // The size stays the same, so the zeros go into the memory that the icon points to. A shared
    // pointer would now read 0 instead of the old colour.
    pixels.assign(pixels.size(), 0);
    ASSERT_NE(EngineConfig().largeIcon, nullptr);
    EXPECT_EQ(EngineConfig().largeIcon->pixels[0], 0xFF00FF00u);
    EXPECT_EQ(EngineConfig().smallIcon, nullptr);
}

TEST_F(EngineTest, ZeroSizesMeanTheDefaults)
{
    AppConfig zero;
    EXPECT_EQ(EffectiveStringPoolSize(zero), 2048);
    EXPECT_EQ(EffectiveTableSize(zero.meshTableSize), 1024);
    EXPECT_EQ(EffectiveTableSize(zero.materialTableSize), 1024);
    EXPECT_EQ(EffectiveTableSize(zero.textureTableSize), 1024);
    EXPECT_EQ(EffectiveRenderListCapacity(zero), 2000);
    // A non-zero size is passed through unchanged.
    zero.meshTableSize = 512;
    EXPECT_EQ(EffectiveTableSize(zero.meshTableSize), 512);
}

TEST(GlobalAllocationTest, SmallBlocksAndNull)
{
    // Sizes 0 and 1 must still yield a block of four usable bytes, so the loop writes four for
    // them and exactly the requested number for 100.
    for (size_t size : {size_t{0}, size_t{1}, size_t{4}, size_t{100}}) {
        auto* block = static_cast<unsigned char*>(GlobalNew(size));
        ASSERT_NE(block, nullptr) << size;
        for (size_t i = 0; i < (size < 4 ? 4 : size); ++i)
            block[i] = 0xAB; // every byte up to the 4-byte minimum is usable
        GlobalDelete(block);
    }
    GlobalDelete(nullptr);
}

TEST_F(EngineTest, NoPlatformNoEngine)
{
    EngineSteps steps = RecordingSteps();
    // Without a function to make the root object, creation stops before the first step, so the log
    // stays empty.
    steps.createRoot = nullptr;
    EXPECT_EQ(CreateEngine(config, steps), nullptr);
    EXPECT_EQ(LastCreateEngineStatus(), EngineCreateStatus::NoPlatform);
    EXPECT_TRUE(g_log.empty());
}

// Frame-hook recorders.
std::vector<std::string> g_frameLog;
// What the present hook returns; 0 stands for a lost frame.
int g_presentResult = 1;
// Set by MakeTimer to the timer that the engine uses, so that a test can move its clock directly.
ManualTimer* g_frameTimer = nullptr;

int RecordPresent(Engine&, const FrameRect*, int)
{
    g_frameLog.push_back("present");
    return g_presentResult;
}
void RecordAudio(Engine&)
{
    g_frameLog.push_back("audio");
}
void RecordGui(Engine& engine)
{
    g_frameLog.push_back("gui");
    // The input update ran before the GUI and saw the timer's new time.
    if (engine.Input())
        g_frameLog.push_back(engine.Input()->Slot(65).current.down ? "key down" : "key up");
}
void RecordCounters(Engine& engine)
{
    // Tells whether the draw count was already 0 when this hook was called.
    g_frameLog.push_back(engine.Counters().drawCalls == 0 ? "counters cleared" : "counters kept");
}
int MakeTimer(Engine& engine)
{
    g_frameTimer = new ManualTimer();
    engine.Parts().timer = g_frameTimer;
    return 1;
}
int MakeInput(Engine& engine)
{
    auto* input = new ScriptedInput();
    // The key is down in the script from the start, but the slot shows it only after an input
    // update.
    input->SetKey(65, true);
    engine.Parts().inputDevices[0] = input;
    return 1;
}

class EngineFrameTest : public EngineTest
{
protected:
    void SetUp() override
    {
        // Has to come first, because it fills the configuration passed to CreateEngine() below.
        EngineTest::SetUp();
        g_frameLog.clear();
        g_presentResult = 1;
        // Starting from the default steps means that the real core parts are built; only the hooks
        // replaced here are recorded or scripted.
        EngineSteps steps = DefaultEngineSteps();
        steps.createRoot = &MakeHeadless;
        steps.step[EngineStepFrameTimer].create = &MakeTimer;
        steps.step[EngineStepInputDevice].create = &MakeInput;
        steps.frame.present = &RecordPresent;
        steps.frame.updateAudio = &RecordAudio;
        steps.frame.updateGui = &RecordGui;
        steps.frame.clearCounters = &RecordCounters;
        engine = CreateEngine(config, steps);
        ASSERT_NE(engine, nullptr);
    }

    Engine* engine = nullptr;
};

TEST_F(EngineFrameTest, FrameRunsPresentTimerAudioInputGuiCounters)
{
    // Non-zero beforehand, so that "counters cleared" can appear only if the frame reset the count
    // before calling the hook.
    engine->Counters().drawCalls = 12;
    g_frameTimer->nowMs = 30.0;
    EXPECT_EQ(engine->Frame(nullptr, 0), 1);
    EXPECT_EQ(g_frameLog,
              (std::vector<std::string>{"present", "audio", "gui", "key down", "counters cleared"}));
    EXPECT_DOUBLE_EQ(g_frameTimer->RealNowMs(), 30.0);
    EXPECT_EQ(engine->PresentedFrameCount(), 1);
}

TEST_F(EngineFrameTest, LostFrameStillTicksTheTimerAndSkipsTheRest)
{
    // A present result of 0 ends the frame early. Time still moves on to 45, but the draw count
    // stays at 12, the frame is not counted and the scripted key is not yet seen as down.
    g_presentResult = 0;
    engine->Counters().drawCalls = 12;
    g_frameTimer->nowMs = 45.0;
    EXPECT_EQ(engine->Frame(nullptr, 0), 0);
    EXPECT_EQ(g_frameLog, (std::vector<std::string>{"present"}));
    EXPECT_DOUBLE_EQ(g_frameTimer->RealNowMs(), 45.0);
    EXPECT_EQ(engine->Counters().drawCalls, 12);
    EXPECT_EQ(engine->PresentedFrameCount(), 0);
    EXPECT_EQ(engine->Input()->Slot(65).current.down, 0);
}

TEST_F(EngineFrameTest, DefaultStepsMakeTheCoreParts)
{
    EXPECT_NE(engine->Parts().archives, nullptr);
    EXPECT_NE(engine->Parts().locale, nullptr);
    EXPECT_NE(engine->Parts().saveDataBlob, nullptr);
    EXPECT_EQ(engine->Locale(), engine->Parts().locale);
    // The first device slot is the one Input() returns; an unused slot gives null.
    EXPECT_EQ(InputDeviceAt(engine->Parts().inputDevices, 0), engine->Input());
    EXPECT_EQ(InputDeviceAt(engine->Parts().inputDevices, 1), nullptr);
    delete engine;
    // The fixture's pointer would otherwise refer to a deleted engine. TearDown asks GetEngine(),
    // which is null by then, so nothing is deleted twice.
    engine = nullptr;
    EXPECT_EQ(GetEngine(), nullptr);
}

std::vector<std::string> g_purgeLog;
// The group number goes into the log because a teardown purge is told apart from a normal one by
// its -1.
void PurgeMaterials(int group)
{
    g_purgeLog.push_back("materials " + std::to_string(group));
}
void PurgeMeshes(int group)
{
    g_purgeLog.push_back("meshes " + std::to_string(group));
}
void PurgeTextures(int group)
{
    g_purgeLog.push_back("textures " + std::to_string(group));
}
void PurgeBuffers()
{
    g_purgeLog.push_back("buffers");
}
// Reports success without building any tables, so the step counts as built.
int RecordTables(Engine&)
{
    return 1;
}
// A made-up address that the test only compares and never reads through.
RenderTarget* g_fakeTarget = reinterpret_cast<RenderTarget*>(0x1000);
int g_targetsMade = 0;
RenderTarget* MakeMainTarget(Engine&)
{
    ++g_targetsMade;
    return g_fakeTarget;
}

TEST_F(EngineTest, ResourceGroupsAndPurgeOrder)
{
    g_purgeLog.clear();
    EngineSteps steps;
    // The other slots keep their default state, and creation still succeeds with them.
    steps.createRoot = &MakeHeadless;
    steps.step[EngineStepResourceTables].create = &RecordTables;
    steps.purge = {&PurgeMaterials, &PurgeMeshes, &PurgeTextures, &PurgeBuffers};
    steps.createMainRenderTarget = &MakeMainTarget;
    Engine* engine = CreateEngine(config, steps);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->ResourceGroup(), 0);
    // The setter returns the group it replaces: first 0, then 1.
    EXPECT_EQ(SetResourceGroup(1), 0);
    EXPECT_EQ(SetResourceGroup(2), 1);
    EXPECT_EQ(engine->ResourceGroup(), 2);

    // Group 1 is purged although 2 is the current one, so the argument decides. The shared buffers
    // are left alone here.
    PurgeResourceGroup(1);
    EXPECT_EQ(g_purgeLog, (std::vector<std::string>{"materials 1", "meshes 1", "textures 1"}));

    g_targetsMade = 0;
    // The target is made on first request and then kept, so the second call must not raise the
    // count above 1.
    EXPECT_EQ(engine->MainRenderTarget(), g_fakeTarget);
    EXPECT_EQ(engine->MainRenderTarget(), g_fakeTarget);
    EXPECT_EQ(g_targetsMade, 1);

    g_purgeLog.clear();
    delete engine;
    // Teardown purges with -1 instead of a single group, in the same order as before, and only
    // then the buffers.
    EXPECT_EQ(g_purgeLog, (std::vector<std::string>{"materials -1", "meshes -1", "textures -1", "buffers"}));
}

} // namespace
