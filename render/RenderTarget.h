// Render targets: named drawing surfaces with their own colour textures, depth surface,
// viewport and per-frame render queues. All 2D drawing (sprites, text, GUI, rectangles,
// gradients), the post passes and the final picture go through one. Positions of 2D drawing are
// pixels from the target's top-left corner; quads are placed as a Direct3D 9 device places them
// (0.35 pixel off the grid unscaled, 0.5 scaled), which is what every screen's look was made for.
//
// Kinds: 0 offscreen (two colour textures, its own depth surface), 1 external (renders into the
// faces of a given cube texture), 2 main (two colour textures and, when the device grants them,
// a 4x multisampled colour and depth surface), 3 shadow (one R32F colour texture and the device's
// shared shadow depth surface). The engine's "Main RT" is a kind-2 target of the screen's size.
//
// The two colour textures alternate: a post pass reads the current one and writes the other,
// which then becomes current. Targets live in 16 engine-wide slots so that a device reset can
// release and rebuild their surfaces (RefreshRenderTargets).
#pragma once

#include "core/Colour.h"
#include "core/EngineString.h"
#include "core/MathTypes.h"
#include "core/Utility.h"

#include <cstdint>
#include <string>
#include <string_view>

class Camera;
class Engine;
class GpuCubeTexture;
class RenderList;
class GpuSurface;
class GpuTexture;
class RenderDevice;
class Texture;
struct EngineSteps;
struct QueueEntry;
struct RenderQueueSet;

enum RenderTargetKind : int
{
    kTargetOffscreen = 0,
    kTargetExternal = 1,
    kTargetMain = 2,
    kTargetShadow = 3,
};

enum RenderTargetState : int
{
    kTargetBegun = 1,
    kTargetEnded = 2,
};

constexpr int kRenderTargetSlots = 16;
constexpr const char* kMainRenderTargetName = "Main RT";

class RenderTarget
{
public:
    // Takes the first free engine slot (none free: the target is not listed, so a device reset
    // neither releases nor rebuilds it). A size of 0 or less makes no surfaces.
    RenderTarget(std::string_view name, int width, int height, int kind);
    // Leaves the slot.
    virtual ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    // ---- Frame
    // A depth-only pass (into the cube texture's faces for an external target).
    virtual void BeginDepthPass(GpuCubeTexture* cube) = 0;
    // Draws into the multisampled surface when there is one; clears.
    virtual void BeginClear(ArgbColour colour) = 0;
    // Draws into colour texture 0 with the swap chain's depth; clears.
    virtual void Begin(ArgbColour colour) = 0;
    // Resolves, draws the queues 1..8, state ended.
    virtual void End() = 0;

    // ---- 2D drawing. blendMode is a BlendMode; variant 1 colourises the texture.
    // A negative destination width mirrors the source left to right.
    virtual void DrawTextureRect(const IntRect& destination, const IntRect& source, int textureId,
                                 ArgbColour colour, int blendMode, int variant) = 0;
    virtual void DrawTexture(float x, float y, int textureId, ArgbColour colour, int blendMode,
                             int variant) = 0;
    virtual void DrawTextureScaled(float x, float y, float scaleX, float scaleY, int textureId,
                                   ArgbColour colour, int blendMode, int variant) = 0;
    virtual void DrawTextureScaledAt(float x, float y, float scaleX, float scaleY, float originX,
                                     float originY, int textureId, ArgbColour colour, int blendMode,
                                     int variant) = 0;
    // angle in degrees about the origin.
    virtual void DrawTextureRotated(float x, float y, float originX, float originY, float angle,
                                    int textureId, ArgbColour colour, int blendMode, int variant) = 0;
    virtual void DrawTextureTransformed(float x, float y, float originX, float originY, float angle,
                                        float scaleX, float scaleY, int textureId, ArgbColour colour,
                                        int blendMode, int variant) = 0;
    // Queue 1..8 (any other number gets the scratch entry, which is never drawn).
    virtual QueueEntry* QueueTextureRect(int queue, const IntRect& destination, const IntRect& source,
                                         int textureId, ArgbColour colour, int blendMode) = 0;
    virtual void FillRectColour(const IntRect& rect, ArgbColour colour, int blendMode) = 0;
    virtual void FillRectGradient(const IntRect& rect, ArgbColour topLeft, ArgbColour topRight,
                                  ArgbColour bottomLeft, ArgbColour bottomRight, int blendMode) = 0;
    virtual QueueEntry* QueueGradientRect(int queue, const IntRect& rect, ArgbColour topLeft,
                                          ArgbColour topRight, ArgbColour bottomLeft, ArgbColour bottomRight,
                                          int blendMode) = 0;
    // Null turns the scissor test off.
    virtual void SetScissor(const IntRect* rect) = 0;
    // The open GUI windows (through the hook the GUI installs).
    virtual void EndFrame() = 0;
    // Mouse cursor, the overlay hook (debug overlay and text), the safe-area bands.
    virtual void DrawOverlays() = 0;
    // Triangles from memory: declaration kind 2 (position, colour) or 3 (position, texture word).
    virtual void DrawPrimitives(int declKind, const void* vertices, int triangles, int textureId) = 0;

    // ---- Copies and post passes
    // The current image in the target's own copy texture: its id, 0 on failure.
    virtual int CopyToTexture() = 0;
    // The current image in a new texture the caller owns: its id, 0 on failure.
    virtual int CopyToNewTexture() = 0;
    // The current image as the next free numbered PNG file: 1 written, 0 not.
    virtual int SaveScreenshot() = 0;
    // A tinted full-target pass (amount 0 changes nothing, 1 gives the tint times the intensity):
    // 1, or 0 when no copy could be made.
    virtual int ApplyPostEffect(float amount, ArgbColour colour) = 0;
    // Glow: a twice-blurred half-size copy added twice over.
    virtual void ApplyBlur() = 0;

    // ---- Scenes
    // Renders the scene (a render list) through the camera into this target (nothing until the
    // scene code has installed its drawing).
    void DrawObject(RenderList* scene, Camera* camera);
    // The camera's view rectangle (depth 0..1), or the whole target for null.
    void SetViewport(const Camera* camera);
    // The cube texture an external target renders into (not owned; null: none).
    void SetCubeTexture(GpuCubeTexture* cube) { cube_ = cube; }
    GpuCubeTexture* CubeTexture() const { return cube_; }
    // An external target: textures unbound, level 0 of the cube's face (0..5) becomes the colour
    // target and is cleared, the camera renders the scene into it, textures unbound. Nothing
    // for another kind, a face outside 0..5 or without a cube texture.
    virtual void RenderToSurface(RenderList* /*scene*/, Camera* /*camera*/, int /*face*/) {}

    // ---- Surfaces
    virtual void ClearRect(const IntRect& rect) = 0;
    virtual void SetViewportRect(const IntRect& rect) = 0;
    virtual void ClearDepth() = 0;
    // With a multisample pass not yet resolved: the multisampled surface onto the current colour
    // surface, which becomes the target, with the swap chain's depth.
    virtual void ResolveCopy() = 0;
    // 1: releases every surface and texture; 0: empties the queues and makes the surfaces again.
    virtual void ResetQueues(int release) = 0;
    virtual void CreateSurfaces() = 0;
    // The whole target, depth 0..1.
    virtual void SetWholeViewport() = 0;
    virtual void Clear() = 0;

    // ---- What the passes and the present read
    virtual GpuTexture* CurrentColourTexture() const = 0;
    virtual GpuSurface* CurrentColourSurface() const = 0;
    virtual GpuSurface* DepthInUse() const = 0;
    // False for a target without colour surfaces: its draws are skipped.
    virtual bool CanDraw() const = 0;

    const EngineString& Name() const { return name_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    float WidthF() const { return widthF_; }
    float HeightF() const { return heightF_; }
    float InvWidth() const { return invWidth_; }
    float InvHeight() const { return invHeight_; }
    int Kind() const { return kind_; }
    int State() const { return state_; }
    int BufferIndex() const { return bufferIndex_; }
    bool Resolved() const { return resolved_; }
    bool MultisamplePass() const { return multisamplePass_; }
    ArgbColour ClearColour() const { return clearColour_; }
    int CopyTextureId() const { return copyTexture_; }
    RenderQueueSet* Queues() const { return queues_; }
    // The registry slot, or -1 when the target is not listed.
    int Slot() const { return slot_; }
    // When set, 2D draws never filter.
    bool pointSampling = false;

    // Takes a new size (integers, floats and reciprocals); surfaces are not remade.
    void SetSize(int width, int height);

protected:
    EngineString name_;
    int width_ = 0;
    int height_ = 0;
    float widthF_ = 0.0f;
    float heightF_ = 0.0f;
    float invWidth_ = 0.0f;
    float invHeight_ = 0.0f;
    int copyTexture_ = 0;
    uint64_t copyTextureSerial_ = 0; // to tell a purged id from ours
    int kind_ = kTargetOffscreen;
    int state_ = 0;
    GpuCubeTexture* cube_ = nullptr;
    RenderQueueSet* queues_ = nullptr;
    ArgbColour clearColour_ = 0;
    int bufferIndex_ = 0;
    bool resolved_ = false;
    bool multisamplePass_ = false;
    int slot_ = -1;
};

// The implementation on the render device's GPU device.
class DeviceRenderTarget : public RenderTarget
{
public:
    DeviceRenderTarget(std::string_view name, int width, int height, int kind);
    ~DeviceRenderTarget() override;

    void BeginDepthPass(GpuCubeTexture* cube) override;
    void BeginClear(ArgbColour colour) override;
    void Begin(ArgbColour colour) override;
    void End() override;
    void DrawTextureRect(const IntRect& destination, const IntRect& source, int textureId, ArgbColour colour,
                         int blendMode, int variant) override;
    void DrawTexture(float x, float y, int textureId, ArgbColour colour, int blendMode, int variant) override;
    void DrawTextureScaled(float x, float y, float scaleX, float scaleY, int textureId, ArgbColour colour,
                           int blendMode, int variant) override;
    void DrawTextureScaledAt(float x, float y, float scaleX, float scaleY, float originX, float originY,
                             int textureId, ArgbColour colour, int blendMode, int variant) override;
    void DrawTextureRotated(float x, float y, float originX, float originY, float angle, int textureId,
                            ArgbColour colour, int blendMode, int variant) override;
    void DrawTextureTransformed(float x, float y, float originX, float originY, float angle, float scaleX,
                                float scaleY, int textureId, ArgbColour colour, int blendMode,
                                int variant) override;
    QueueEntry* QueueTextureRect(int queue, const IntRect& destination, const IntRect& source, int textureId,
                                 ArgbColour colour, int blendMode) override;
    void FillRectColour(const IntRect& rect, ArgbColour colour, int blendMode) override;
    void FillRectGradient(const IntRect& rect, ArgbColour topLeft, ArgbColour topRight, ArgbColour bottomLeft,
                          ArgbColour bottomRight, int blendMode) override;
    QueueEntry* QueueGradientRect(int queue, const IntRect& rect, ArgbColour topLeft, ArgbColour topRight,
                                  ArgbColour bottomLeft, ArgbColour bottomRight, int blendMode) override;
    void SetScissor(const IntRect* rect) override;
    void EndFrame() override;
    void DrawOverlays() override;
    void DrawPrimitives(int declKind, const void* vertices, int triangles, int textureId) override;
    int CopyToTexture() override;
    int CopyToNewTexture() override;
    int SaveScreenshot() override;
    int ApplyPostEffect(float amount, ArgbColour colour) override;
    void ApplyBlur() override;
    void ClearRect(const IntRect& rect) override;
    void SetViewportRect(const IntRect& rect) override;
    void ClearDepth() override;
    void ResolveCopy() override;
    void ResetQueues(int release) override;
    void CreateSurfaces() override;
    void SetWholeViewport() override;
    void Clear() override;
    void RenderToSurface(RenderList* scene, Camera* camera, int face) override;
    GpuTexture* CurrentColourTexture() const override { return colourTexture_[bufferIndex_]; }
    // An external target's is the cube face it last rendered into.
    GpuSurface* CurrentColourSurface() const override
    {
        return kind_ == kTargetExternal ? faceSurface_ : colourSurface_[bufferIndex_];
    }
    GpuSurface* DepthInUse() const override;
    bool CanDraw() const override;

    GpuSurface* MultisampledSurface() const { return multisampled_; }
    GpuTexture* ColourTexture(int index) const
    {
        return index == 0 || index == 1 ? colourTexture_[index] : nullptr;
    }
    GpuTexture* GlowTexture() const { return glow_; }

private:
    void BeginCommon(ArgbColour colour, bool multisample);
    void ReleaseSurfaces();
    QueueEntry* QueueSlot(int queue);
    // Makes a render-target texture entry in the texture table: its id, 0 on failure.
    int MakeCopyTexture(std::string_view name, uint64_t* madeSerial);
    bool OwnsCopyTexture() const;
    // The current image into a texture of the table; false when it has no GPU texture.
    bool CopyInto(int textureId);
    // Writes four kind-3 vertices of a full-target quad; the first vertex, or false.
    bool WriteFullTargetQuad(uint32_t* firstVertex);
    // The other colour surface becomes the target and the current one.
    void FlipBuffers();
    void BindOwnTarget();

    GpuTexture* colourTexture_[2] = {};
    GpuSurface* colourSurface_[2] = {};
    GpuSurface* multisampled_ = nullptr;
    GpuSurface* depthInUse_ = nullptr; // borrowed (the device's) unless it is ownDepth_
    GpuSurface* ownDepth_ = nullptr;
    bool depthIsSwapChain_ = false;
    GpuTexture* glow_ = nullptr;
    GpuSurface* faceSurface_ = nullptr; // external: the face being rendered (a reference held)
};

// The one routine under every textured 2D quad and the final copy: the texture at (x, y) scaled
// and rotated (degrees) about an origin, in the target's pixel space. Nothing without a texture.
void DrawTextureQuad(float originX, float originY, const RenderTarget& target, float x, float y, float scaleX,
                     float scaleY, float angle, GpuTexture* texture, ArgbColour colour, int blendMode,
                     int alphaTestMode, int variant);

// What a target needs of the scene code to draw a scene: render/ knows no scene type.
struct SceneDrawHooks
{
    void (*drawObject)(RenderTarget& target, RenderList* scene, Camera* camera) = nullptr;
    // The camera's view rectangle; false leaves the whole target.
    bool (*cameraViewport)(const Camera* camera, IntRect& out) = nullptr;
    // For a cube-map capture: a camera of 90 degrees over a square view of the edge, its pose,
    // its end, and the scene's collection rebuilt from its root with an identity viewer.
    Camera* (*makeCubeCamera)(int edge, float nearPlane, float farPlane) = nullptr;
    void (*setCameraPose)(Camera* camera, const Matrix4& pose) = nullptr;
    void (*destroyCamera)(Camera* camera) = nullptr;
    void (*rebuildScene)(RenderList* scene) = nullptr;
};
void SetSceneDrawHooks(const SceneDrawHooks& hooks);
const SceneDrawHooks& GetSceneDrawHooks();

// ---- The engine's targets
// A new target, listed in the first free slot, with its surfaces made.
RenderTarget* CreateRenderTarget(std::string_view name, int width, int height, int kind);
RenderTarget* RenderTargetAt(int slot);
// Around a device reset: 1 releases every listed target's surfaces (the "Main RT", made first
// when missing, takes the screen's size), 0 makes them again.
void RefreshRenderTargets(int release);
// Deletes every listed target (shutdown).
void DestroyRenderTargets();

// The debug overlay and text (installed by the text side) and the GUI (by the GUI side); the
// renderer never calls up into those libraries otherwise.
using RenderTargetHook = void (*)(RenderTarget& target);
void SetOverlayDrawer(RenderTargetHook drawer);
void SetGuiDrawer(RenderTargetHook drawer);

// The safe-area bands of a margin in percent on a width x height screen: top, left, right, bottom.
void SafeAreaBands(float marginPercent, int width, int height, IntRect out[4]);
// The first free screenshot name "<title><nnn>.PNG" in the folder (n = 1..1000), or empty.
std::string FreeScreenshotPath(const std::string& folder, const char* title);

// End of frame, before the present: the "Main RT"'s current image onto the whole back buffer.
void CopyMainTargetToBackBuffer(Engine& engine);

// The registry step, "Main RT" creation, the cursor drawer and the present's final copy.
void InstallRenderTargetSteps(EngineSteps& steps);
