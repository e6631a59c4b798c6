// The engine root: configuration copy, the ordered build and teardown, the frame sequence
// after the platform's event pump, and the resource-group bookkeeping.
#include "core/Engine.h"

#include "core/AppEventQueue.h"
#include "core/ArchiveList.h"
#include "core/DataFile.h"
#include "core/EngineHash.h"
#include "core/EngineString.h"
#include "core/FrameTimer.h"
#include "core/InputDevice.h"
#include "core/LanguageInfo.h"
#include "core/RandomStream.h"
#include "core/SaveDataBlob.h"

#include <cstdlib>
#include <ctime>

#include <string>
#include <vector>

namespace {

// Set by CreateEngine before the build steps run, and cleared by Shutdown or the destructor.
// GetEngine, SetResourceGroup and PurgeResourceGroup all go through it, so they already work
// inside a create hook.
Engine* g_engine = nullptr;
EngineCreateStatus g_lastStatus = EngineCreateStatus::Created;
// Holds -1 while no step has failed; EngineStepName turns that into "?".
int g_lastFailedStep = -1;

// The configuration copy owns its strings and icon pixels, so the caller's record may go away.
struct ConfigStore
{
    // Its title, company and icon pointers aim into the members below, so those must not change
    // without CopyConfig setting the pointers again.
    AppConfig config;
    std::string title;
    std::string company;
    std::vector<uint32_t> smallPixels;
    std::vector<uint32_t> largePixels;
    AppIcon smallIcon;
    AppIcon largeIcon;
};

ConfigStore& Store()
{
    static ConfigStore store;
    return store;
}

// Gives null for a missing icon, one without pixels, or a side outside 1 to 1024, so the
// configuration then reads as having no icon. Otherwise the result points to the stored record,
// whose pixels live in the vector passed in.
const AppIcon* CopyIcon(const AppIcon* from, std::vector<uint32_t>& pixels, AppIcon& to)
{
    if (!from || !from->pixels || from->width <= 0 || from->height <= 0 || from->width > 1024 ||
        from->height > 1024)
        return nullptr;
    // The cast widens before the multiplication. A 32 by 32 icon copies 1024 pixels; the limit
    // above keeps the count at 1,048,576 or less.
    pixels.assign(from->pixels, from->pixels + static_cast<size_t>(from->width) * from->height);
    to.width = from->width;
    to.height = from->height;
    to.pixels = pixels.data();
    return &to;
}

void CopyConfig(const AppConfig& config)
{
    ConfigStore& s = Store();
    // Copies every field, including the caller's pointers. The lines below replace the string and
    // icon pointers; the host window, instance, menu and message hook remain the caller's values.
    s.config = config;
    // A null title becomes an empty string, so after CreateEngine has copied the record, readers
    // always get a usable pointer.
    s.title = config.title ? config.title : "";
    s.company = config.company ? config.company : "";
    s.config.title = s.title.c_str();
    s.config.company = s.company.c_str();
    s.config.smallIcon = CopyIcon(config.smallIcon, s.smallPixels, s.smallIcon);
    s.config.largeIcon = CopyIcon(config.largeIcon, s.largePixels, s.largeIcon);
}

// Indexed by EngineStep, so the order must match the enumeration. The array size is fixed: a name
// left out would shift the later ones and leave a null at the end.
const char* const kStepNames[EngineStepCount] = {
    "StringPool",
    "Root",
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
    "CollisionMesh",
};

// Teardown order; it is not the reverse of the build order (the render device, the timer and
// the save storage go last, after everything that may still use them). Steps with nothing to
// tear down by default are listed too, so a hook placed in their slot runs at a sound point.
constexpr EngineStep kShutdownOrder[] = {
    EngineStepCollisionMesh,
    EngineStepResourceTables,
    EngineStepRenderTargetRegistry,
    EngineStepSharedVertexBuffer,
    EngineStepGui,
    EngineStepEffectRegistry,
    EngineStepVertexShaderManager,
    EngineStepPixelShaderState,
    EngineStepVertexDeclSet,
    EngineStepCentreMouse,
    EngineStepInputDevice,
    EngineStepAudioDevice,
    EngineStepSaveDataBlob,
    EngineStepMountArchives,
    EngineStepArchiveList,
    EngineStepDebugText,
    EngineStepRandomStreams,
    EngineStepLanguageInfo,
    EngineStepFrameTimer,
    EngineStepRenderDevice,
    EngineStepMainWindow,
    EngineStepSaveStorage,
    EngineStepWordWrapBuffer,
    EngineStepDataRoot,
    EngineStepHashTable,
    EngineStepStringPool,
};
// With 27 steps this demands 26 entries, so a new step stops the build until it is given a place
// above. The root is absent because deleting the engine object itself ends it.
static_assert(sizeof(kShutdownOrder) / sizeof(kShutdownOrder[0]) == EngineStepCount - 1,
              "every step but the root has a place in the teardown");

// Reads the stored configuration, so CopyConfig must have run first; a configured size of 0
// becomes 2048.
int EnableStringPoolStep(Engine&)
{
    SetStringPoolSize(EffectiveStringPoolSize(EngineConfig()));
    SetStringPooling(true);
    return 1;
}

void ReleaseStringPoolStep(Engine&)
{
    SetStringPooling(false);
    ReleaseStringPool();
}

int RandomStreamsStep(Engine& engine)
{
    // Each stream takes the raw tick as it is when the stream is made.
    FrameTimer* timer = engine.Timer();
    // Used when the timer slot is empty. The two seeds then differ by one, for example 1000 and
    // 1001, so the streams do not start from the same value.
    const uint32_t fallback = static_cast<uint32_t>(std::time(nullptr));
    const uint32_t seed0 = timer ? timer->RawTicks() : fallback;
    const uint32_t seed1 = timer ? timer->RawTicks() : fallback + 1;
    InitRandomStreams(seed0, seed1);
    return 1;
}

int HashTableStep(Engine&)
{
    BuildCrcTable();
    return 1;
}

int ArchiveListStep(Engine& engine)
{
    engine.Parts().archives = new ArchiveList();
    SetActiveArchiveList(engine.Parts().archives);
    return 1;
}

// The active list is reset before the delete, so that nothing can reach the freed object through
// it.
void DeleteArchiveListStep(Engine& engine)
{
    SetActiveArchiveList(nullptr);
    delete engine.Parts().archives;
    engine.Parts().archives = nullptr;
}

// Runs long after ArchiveListStep made the list. With no list there is nothing to mount, and the
// step still succeeds.
int MountArchivesStep(Engine& engine)
{
    if (ArchiveList* archives = engine.Parts().archives)
        archives->MountArchives(nullptr);
    return 1;
}

// The save storage step comes earlier in the build, so its pointer is already in the parts; it is
// null if that slot made nothing. Teardown deletes the blob before the storage.
int SaveDataBlobStep(Engine& engine)
{
    engine.Parts().saveDataBlob = new SaveDataBlob(engine.Parts().saveStorage);
    return 1;
}

void DeleteSaveDataBlobStep(Engine& engine)
{
    delete engine.Parts().saveDataBlob;
    engine.Parts().saveDataBlob = nullptr;
}

int LanguageInfoStep(Engine& engine)
{
    engine.Parts().locale = new LanguageInfo();
    SetActiveLanguageInfo(engine.Parts().locale);
    return 1;
}

void DeleteLanguageInfoStep(Engine& engine)
{
    SetActiveLanguageInfo(nullptr);
    delete engine.Parts().locale;
    engine.Parts().locale = nullptr;
}

void DeleteTimerStep(Engine& engine)
{
    delete engine.Parts().timer;
    engine.Parts().timer = nullptr;
}

void DeleteInputDeviceStep(Engine& engine)
{
    delete engine.Parts().inputDevices[0];
    engine.Parts().inputDevices[0] = nullptr;
}

// Hands the window's answer through unchanged, because CreateEngine tells 0 apart from other
// failures.
int CreateMainWindowStep(Engine& engine)
{
    return engine.CreateMainWindow();
}

int CentreMouseStep(Engine& engine)
{
    if (InputDevice* input = engine.Input())
        input->CentreMouse();
    return 1;
}

} // namespace

const AppConfig& EngineConfig()
{
    return Store().config;
}

const char* EngineStepName(int step)
{
    return step >= 0 && step < EngineStepCount ? kStepNames[step] : "?";
}

// A platform should assign only the create member of the timer and input slots. Assigning a whole
// hook pair would drop the destroy functions set here, and the parts would not be deleted.
EngineSteps DefaultEngineSteps()
{
    EngineSteps steps;
    steps.step[EngineStepStringPool] = {&EnableStringPoolStep, &ReleaseStringPoolStep};
    steps.step[EngineStepRandomStreams].create = &RandomStreamsStep;
    steps.step[EngineStepHashTable].create = &HashTableStep;
    steps.step[EngineStepArchiveList] = {&ArchiveListStep, &DeleteArchiveListStep};
    steps.step[EngineStepMainWindow].create = &CreateMainWindowStep;
    steps.step[EngineStepSaveDataBlob] = {&SaveDataBlobStep, &DeleteSaveDataBlobStep};
    steps.step[EngineStepCentreMouse].create = &CentreMouseStep;
    steps.step[EngineStepLanguageInfo] = {&LanguageInfoStep, &DeleteLanguageInfoStep};
    steps.step[EngineStepMountArchives].create = &MountArchivesStep;
    // A platform's timer and input steps only create; the parts are deleted here.
    steps.step[EngineStepFrameTimer].destroy = &DeleteTimerStep;
    steps.step[EngineStepInputDevice].destroy = &DeleteInputDeviceStep;
    return steps;
}

// Built on first use, so libraries can fill slots at any time before CreateEngine. The engine
// takes its own copy, and later changes here do not affect one that is running.
EngineSteps& EngineStepTable()
{
    static EngineSteps table = DefaultEngineSteps();
    return table;
}

Engine* GetEngine()
{
    return g_engine;
}

EngineCreateStatus LastCreateEngineStatus()
{
    return g_lastStatus;
}

int LastCreateEngineFailedStep()
{
    return g_lastFailedStep;
}

Engine* CreateEngine(const AppConfig& config)
{
    return CreateEngine(config, EngineStepTable());
}

// Copies the configuration, makes the root, enables the string pool, then runs the remaining steps
// in enumeration order. Any failure records a status and step and returns null, deleting the root
// if it had been made.
Engine* CreateEngine(const AppConfig& config, const EngineSteps& steps)
{
    if (g_engine) {
        g_lastStatus = EngineCreateStatus::Created;
        return g_engine;
    }
    g_lastFailedStep = -1;
    CopyConfig(config);
    const AppConfig& copy = Store().config;

    // The string pool is enabled as soon as the root object exists (every hook takes the
    // engine); making the root creates no strings.
    int (*const enablePool)(Engine&) = steps.step[EngineStepStringPool].create;

    if (!steps.createRoot) {
        g_lastStatus = EngineCreateStatus::NoPlatform;
        g_lastFailedStep = EngineStepRoot;
        return nullptr;
    }
    Engine* engine = steps.createRoot(copy);
    if (!engine) {
        g_lastStatus = EngineCreateStatus::StepFailed;
        g_lastFailedStep = EngineStepRoot;
        return nullptr;
    }
    // The destructor tears down through this copy, so it must be stored before any step can fail.
    engine->steps_ = steps;
    g_engine = engine;
    ClearAppEvents();

    if (enablePool) {
        // Nothing is marked as built yet, so the delete below calls no destroy hook, not even the
        // string pool's.
        if (!enablePool(*engine)) {
            g_lastStatus = EngineCreateStatus::StepFailed;
            g_lastFailedStep = EngineStepStringPool;
            delete engine;
            return nullptr;
        }
        engine->built_[EngineStepStringPool] = true;
    }
    engine->built_[EngineStepRoot] = true;

    // Starts at step 2, since the string pool and the root were handled above.
    for (int step = EngineStepFrameTimer; step < EngineStepCount; ++step) {
        int (*const create)(Engine&) = steps.step[step].create;
        // The step stays unmarked, so a destroy hook in a slot without a create hook does not run
        // at shutdown.
        if (!create)
            continue;
        const int result = create(*engine);
        // Only exactly 1 counts as success; a hook returning 2 or -1 fails the start-up just as 0
        // does.
        if (result == 1) {
            engine->built_[step] = true;
            continue;
        }
        // The window step answers 0 for "another copy runs" and anything else for a failure.
        g_lastStatus = (step == EngineStepMainWindow && result == 0) ? EngineCreateStatus::AlreadyRunning
                                                                     : EngineCreateStatus::StepFailed;
        g_lastFailedStep = step;
        delete engine; // runs the teardown of what was built and clears the singleton
        return nullptr;
    }
    g_lastStatus = EngineCreateStatus::Created;
    return engine;
}

// The derived platform part is already gone here, so hooks run from this call reach only Engine's
// own virtual functions. If Shutdown ran earlier, the call does nothing.
Engine::~Engine()
{
    Shutdown();
    if (g_engine == this)
        g_engine = nullptr;
}

void Engine::Shutdown()
{
    if (shutDown_)
        return;
    // Set before any hook runs, so a hook that calls Shutdown again returns at once.
    shutDown_ = true;
    // Resources go first, while the tables and devices they may depend on still exist. This works
    // through the singleton, which is why that is cleared only at the end.
    if (built_[EngineStepResourceTables] || built_[EngineStepSharedVertexBuffer])
        PurgeResourceGroup(-1);
    for (EngineStep step : kShutdownOrder) {
        if (!built_[step])
            continue;
        built_[step] = false;
        if (steps_.step[step].destroy)
            steps_.step[step].destroy(*this);
    }
    // Only forgets the pointer; the target is not deleted here.
    mainRenderTarget_ = nullptr;
    if (g_engine == this)
        g_engine = nullptr;
}

void Engine::SetScreenSize(int width, int height)
{
    screenWidth_ = width;
    screenHeight_ = height;
    screenWidthF_ = static_cast<float>(width);
    screenHeightF_ = static_cast<float>(height);
}

// A null result is not remembered as final: the next call asks the hook again.
RenderTarget* Engine::MainRenderTarget()
{
    if (!mainRenderTarget_ && steps_.createMainRenderTarget)
        mainRenderTarget_ = steps_.createMainRenderTarget(*this);
    return mainRenderTarget_;
}

// When present reports 0, only the timer still runs. Audio, input, GUI and the counter reset are
// skipped, so the counts carry on into the next frame and the presented total stays as it was.
int Engine::RunFrameSequence(const FrameRect* rects, int count)
{
    int presented = 1;
    if (steps_.frame.present)
        presented = steps_.frame.present(*this, rects, count);
    if (presented)
        ++presentedFrames_;
    FrameTimer* timer = parts_.timer;
    if (timer)
        timer->Update();
    if (!presented)
        return 0;
    if (steps_.frame.updateAudio)
        steps_.frame.updateAudio(*this);
    // Input needs the timer as well as the device, so with either missing it is skipped without
    // failing the frame.
    if (InputDevice* input = parts_.inputDevices[0]; input && timer)
        input->Update(*timer, HasFocus());
    if (steps_.frame.updateGui)
        steps_.frame.updateGui(*this);
    // Cleared after the audio and GUI hooks, which can therefore still read the finished frame's
    // counts.
    counters_ = FrameCounters{};
    if (steps_.frame.clearCounters)
        steps_.frame.clearCounters(*this);
    return 1;
}

// The returned group lets a caller switch for a while and then restore it. Without an engine
// nothing is stored and 0 comes back, which is also the starting group.
int SetResourceGroup(int group)
{
    if (!g_engine)
        return 0;
    const int previous = g_engine->resourceGroup_;
    g_engine->resourceGroup_ = group;
    return previous;
}

void PurgeResourceGroup(int group)
{
    if (!g_engine)
        return;
    // Uses the engine's own copy of the hooks, and skips those left empty.
    const ResourcePurgeHooks& purge = g_engine->Steps().purge;
    if (purge.materials)
        purge.materials(group);
    if (purge.meshes)
        purge.meshes(group);
    if (purge.textures)
        purge.textures(group);
    if (group < 0 && purge.dynamicBuffers)
        purge.dynamicBuffers();
}

InputDevice* InputDeviceAt(InputDevice* const* devices, int index)
{
    if (!devices || index != 0)
        return nullptr;
    return devices[0];
}

// The minimum means a request for 0 bytes still gets a real block, so null can only mean that
// memory ran out. It does not throw, so callers must test the result.
void* GlobalNew(size_t size)
{
    return std::malloc(size < 4 ? 4 : size);
}

void GlobalDelete(void* pointer)
{
    std::free(pointer);
}
