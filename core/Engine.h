// The engine root: the one object through which the program reaches the window, the frame
// timer, the input device, the audio and render devices and the resource tables.
//
// CreateEngine builds it step by step in a fixed order (EngineStep below); deleting it tears
// the parts down again in a fixed order of their own. The steps are an ordered table of named
// create/destroy hooks (EngineSteps): core fills the steps it can do itself, the platform
// library fills the root object, timer, window and input device (InstallPlatformSteps), and
// every later library fills its own slots (render device, resource tables, audio, GUI, ...)
// before CreateEngine runs. A slot left empty is skipped. Adding a part later is one
// assignment into its slot; the order lives only in the EngineStep enumeration and the
// shutdown table in Engine.cpp.
//
// The per-frame sequence (Engine::Frame) has the same kind of hooks for the parts that do not
// exist yet: present, audio update, GUI input and the end-of-frame counters.
#pragma once

#include <cstddef>
#include <cstdint>

class ArchiveList;
class EffectRegistry;
class FrameTimer;
class InputDevice;
class LanguageInfo;
class PixelShaderState;
class RenderDevice;
class RenderTarget;
class SaveDataBlob;
class SaveStorage;
class VertexDeclSet;
class VertexShaderManager;
class VoiceScheduler;
class Engine;

// A picture for the window icon: 32-bit 0xAARRGGBB pixels, rows top to bottom.
struct AppIcon
{
    int width = 0;
    int height = 0;
    const uint32_t* pixels = nullptr;
};

// Offered every platform event first (on this platform a `const SDL_Event*`); non-zero means
// handled.
using AppMessageHook = int (*)(const void* platformEvent);

// What the program's entry fills; CreateEngine keeps a copy (strings and icons included) and
// every part reads the copy. Zero means "default" where a default is given.
struct AppConfig
{
    const char* title = nullptr;   // window title, lock name, save folder, screenshot prefix
    const char* company = nullptr; // not read by the engine
    int windowed = 0;              // 0: full screen
    int width = 0;                 // client size while windowed
    int height = 0;
    int presentImmediately = 0; // full screen: do not wait for the retrace
    int stringPoolSize = 0;     // 0: 2048
    int meshTableSize = 0;      // 0: 1024
    int materialTableSize = 0;  // 0: 1024
    int textureTableSize = 0;   // 0: 1024
    int renderListCapacity = 0; // 0: 2000
    float safeAreaMargin = 0.0f;
    int pickAnimatedMeshes = 0;
    int pickFlaggedMaterials = 0;
    float cullMargin = 0.0f;
    void* hostWindow = nullptr; // an existing platform window to draw into (no pump, no lock)
    void* instance = nullptr;   // unused on this platform
    int caption = 0;            // windowed: 1 decorated window, 0 bare borderless window
    const AppIcon* smallIcon = nullptr;
    const AppIcon* largeIcon = nullptr; // the window icon; none: the engine's own picture
    void* menu = nullptr;               // unsupported on this platform
    AppMessageHook messageHook = nullptr;
};

constexpr int kDefaultStringPoolSize = 2048;
constexpr int kDefaultResourceTableSize = 1024;
constexpr int kDefaultRenderListCapacity = 2000;

inline int EffectiveStringPoolSize(const AppConfig& c)
{
    return c.stringPoolSize ? c.stringPoolSize : kDefaultStringPoolSize;
}
inline int EffectiveTableSize(int configured)
{
    return configured ? configured : kDefaultResourceTableSize;
}
inline int EffectiveRenderListCapacity(const AppConfig& c)
{
    return c.renderListCapacity ? c.renderListCapacity : kDefaultRenderListCapacity;
}

// The engine's copy of the configuration (a zeroed record before the first CreateEngine).
const AppConfig& EngineConfig();

// The build steps, in the order CreateEngine runs them.
enum EngineStep : int
{
    EngineStepStringPool,           // enable the string pool with the configured size
    EngineStepRoot,                 // the platform engine object (EngineSteps::createRoot)
    EngineStepFrameTimer,           // Engine::Timer
    EngineStepRandomStreams,        // seeded from the timer's raw tick
    EngineStepHashTable,            // the engine hash's CRC table
    EngineStepArchiveList,          // empty archive list
    EngineStepDataRoot,             // the program's folder
    EngineStepWordWrapBuffer,       // the shared 4096-character word-wrap buffer
    EngineStepSaveStorage,          // save storage and its folder
    EngineStepMainWindow,           // Engine::CreateMainWindow; 0 from it ends the start-up
    EngineStepVertexShaderManager,  // render
    EngineStepPixelShaderState,     // render
    EngineStepRenderDevice,         // render: sets the screen size and full-screen flag
    EngineStepVertexDeclSet,        // render
    EngineStepInputDevice,          // input device 0
    EngineStepSaveDataBlob,         // empty save-data record
    EngineStepCentreMouse,          // input device 0 centres the mouse
    EngineStepLanguageInfo,         // Engine::Locale
    EngineStepSharedVertexBuffer,   // render: the 4 MiB dynamic vertex buffer
    EngineStepRenderTargetRegistry, // render
    EngineStepResourceTables,       // render/scene: texture, material and mesh tables
    EngineStepEffectRegistry,       // render: the nine pixel-graph nodes
    EngineStepAudioDevice,          // audio
    EngineStepMountArchives,        // mount the zip archives
    EngineStepDebugText,            // render: debug text lines
    EngineStepGui,                  // ui: GUI and its action bindings
    EngineStepCollisionMesh,        // scene: the "$$$ColVol" mesh
    EngineStepCount
};

// The name of a step ("RenderDevice"), for messages.
const char* EngineStepName(int step);

struct EngineStepHooks
{
    // Builds the part; 0 fails the start-up. Null: the slot is empty and skipped.
    int (*create)(Engine& engine) = nullptr;
    // Tears the part down; run at shutdown for every step whose create succeeded.
    void (*destroy)(Engine& engine) = nullptr;
};

// {x, y, width, height} of a rectangle presented on its own.
struct FrameRect
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

struct EngineFrameHooks
{
    // Ends the frame and presents: 1 shown, 0 lost device (nothing shown). None: 1.
    int (*present)(Engine& engine, const FrameRect* rects, int count) = nullptr;
    void (*updateAudio)(Engine& engine) = nullptr;
    void (*updateGui)(Engine& engine) = nullptr;
    // Clears counters kept outside the engine (the mesh-octree visit counter).
    void (*clearCounters)(Engine& engine) = nullptr;
};

// Resource purging visits materials, meshes and textures in that order; with a negative group
// it also releases the dynamic vertex buffers.
struct ResourcePurgeHooks
{
    void (*materials)(int group) = nullptr;
    void (*meshes)(int group) = nullptr;
    void (*textures)(int group) = nullptr;
    void (*dynamicBuffers)() = nullptr;
};

struct EngineSteps
{
    // Makes the platform engine (every field zero, no focus); null: no platform.
    Engine* (*createRoot)(const AppConfig& config) = nullptr;
    EngineStepHooks step[EngineStepCount];
    EngineFrameHooks frame;
    ResourcePurgeHooks purge;
    // Creates the "Main RT" target of the current screen size on first use.
    RenderTarget* (*createMainRenderTarget)(Engine& engine) = nullptr;
    // Rebuilds the render device for a full-screen or windowed mode of the given size; 0 when
    // it failed (the mode is then left as it was). None: only the window changes.
    int (*changeDisplayMode)(Engine& engine, int fullScreen, int width, int height) = nullptr;
};

// The steps core can do itself; every other slot empty.
EngineSteps DefaultEngineSteps();

// The process-wide table that CreateEngine(config) uses; libraries fill their slots in it
// before the engine is created. Starts as DefaultEngineSteps().
EngineSteps& EngineStepTable();

enum class EngineCreateStatus : int
{
    Created = 0,
    AlreadyRunning = 1, // another copy of the program holds the instance lock
    StepFailed = 2,     // a step failed; LastCreateEngineFailedStep names it
    NoPlatform = 3,     // no createRoot hook
};

// Builds the engine, or returns the existing one unchanged (its configuration is not copied
// again). Null when a step fails: what was built is torn down and the singleton cleared.
Engine* CreateEngine(const AppConfig& config);
Engine* CreateEngine(const AppConfig& config, const EngineSteps& steps);
EngineCreateStatus LastCreateEngineStatus();
int LastCreateEngineFailedStep();

// The engine singleton, or null.
Engine* GetEngine();

// The parts the engine owns. The steps that make a part store it here and the matching
// destroy step deletes it and clears the pointer.
struct EngineParts
{
    FrameTimer* timer = nullptr;
    InputDevice* inputDevices[1] = {};
    VoiceScheduler* audio = nullptr;
    SaveDataBlob* saveDataBlob = nullptr;
    RenderDevice* renderDevice = nullptr;
    VertexDeclSet* vertexDecls = nullptr;
    ArchiveList* archives = nullptr;
    VertexShaderManager* vertexShaders = nullptr;
    PixelShaderState* pixelShaders = nullptr;
    EffectRegistry* effects = nullptr;
    LanguageInfo* locale = nullptr;
    SaveStorage* saveStorage = nullptr;
};

// Added to by the draw calls and the shader code, cleared at the end of every frame.
struct FrameCounters
{
    int vertices = 0;
    int drawCalls = 0;
    int instances = 0;
    int primitives = 0;
    int pixelShaderSets = 0;
    int pixelShaderChanges = 0;
    int vertexShaderSets = 0;
    int vertexShaderChanges = 0;
};

class Engine
{
public:
    // Runs Shutdown (if it has not run) and clears the singleton.
    virtual ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Ends the frame: events, present, timer, audio, input, GUI, counters. 1 presented, 0 not.
    virtual int Frame(const FrameRect* rects, int count) = 0;
    virtual void ToggleFullScreen() = 0;
    virtual int Platform() const = 0;
    virtual int BonePaletteSize() const = 0;
    virtual int HasFocus() const { return 1; }
    // Wheel notches since the last call (+1 / -1 each), then 0.
    virtual int TakeWheelDelta() { return 0; }
    virtual void SetMouseCapture(int /*on*/) {}
    // 1, or 0 when another copy of the program runs.
    virtual int CreateMainWindow() { return 1; }
    // The render device after it made or reset its device: fit the window's client area to
    // the size and centre it on the desktop.
    virtual void ResizeAndCentre(int /*width*/, int /*height*/) {}
    // The render device after a reset in full screen: keep the cursor inside the screen.
    virtual void ConfineCursor(int /*width*/, int /*height*/) {}

    // Tears the parts down in the fixed order; safe to call twice.
    void Shutdown();

    int ScreenWidth() const { return screenWidth_; }
    int ScreenHeight() const { return screenHeight_; }
    float ScreenWidthF() const { return screenWidthF_; }
    float ScreenHeightF() const { return screenHeightF_; }
    // The render device sets these on every device creation or reset.
    void SetScreenSize(int width, int height);
    int IsFullScreen() const { return fullScreen_; }
    void SetFullScreenFlag(int on) { fullScreen_ = on ? 1 : 0; }
    int ResourceGroup() const { return resourceGroup_; }
    int PresentedFrameCount() const { return presentedFrames_; }

    FrameTimer* Timer() const { return parts_.timer; }
    LanguageInfo* Locale() const { return parts_.locale; }
    InputDevice* Input() const { return parts_.inputDevices[0]; }
    EngineParts& Parts() { return parts_; }
    const EngineParts& Parts() const { return parts_; }
    FrameCounters& Counters() { return counters_; }
    const EngineSteps& Steps() const { return steps_; }

    // The "Main RT" target, made on first use and kept (null while no renderer can make it).
    RenderTarget* MainRenderTarget();
    void ForgetMainRenderTarget() { mainRenderTarget_ = nullptr; }

    int MouseCaptured() const { return mouseCapture_; }
    int ClientOriginX() const { return clientOriginX_; }
    int ClientOriginY() const { return clientOriginY_; }

protected:
    Engine() = default;

    // Everything of the frame after the platform's event pump: present, timer, audio, input,
    // GUI and the counters, in that order.
    int RunFrameSequence(const FrameRect* rects, int count);

    int fullScreen_ = 0;
    int focus_ = 0;
    int wheelAccumulator_ = 0;
    int clientOriginX_ = 0;
    int clientOriginY_ = 0;
    int mouseCapture_ = 0;
    int platformId_ = 0;

private:
    friend Engine* CreateEngine(const AppConfig& config, const EngineSteps& steps);
    friend int SetResourceGroup(int group);

    int resourceGroup_ = 0;
    int screenWidth_ = 0;
    int screenHeight_ = 0;
    int presentedFrames_ = 0;
    float screenWidthF_ = 0.0f;
    float screenHeightF_ = 0.0f;
    RenderTarget* mainRenderTarget_ = nullptr;
    EngineParts parts_;
    FrameCounters counters_;
    EngineSteps steps_;
    bool built_[EngineStepCount] = {};
    bool shutDown_ = false;
};

// From now on textures, materials and meshes are made in `group`; returns the previous group.
int SetResourceGroup(int group);
// Deletes every material, mesh and texture stamped with `group`; a negative group deletes all
// of them and releases the dynamic vertex buffers.
void PurgeResourceGroup(int group);

// Element `index` of the engine's input-device array (0 is the only device), or null.
InputDevice* InputDeviceAt(InputDevice* const* devices, int index);

// The program's object allocation: a heap block of at least 4 bytes (null when memory runs
// out). GlobalDelete releases it; a null pointer is ignored.
void* GlobalNew(size_t size);
void GlobalDelete(void* pointer);
