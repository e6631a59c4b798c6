// The engine's GPU layer: a device with the concepts and numbers of a Direct3D 9 device (render
// and sampler states by number, textures on 16 stages, streams with frequencies, vertex
// declarations bound by usage, constant registers c# and samplers s#, Present / Reset / lost
// device), behind which sit two back ends: OpenGL 4.5 core (libepoxy, in an SDL2 GL context) and
// a null back end that draws nothing and records what reaches it. This header includes no GL,
// SDL or compiler header, so the renderer can use it directly.
//
// How the concepts map to GL
// - Objects are reference counted (AddRef / Release); a Create call hands back one reference.
//   Get calls that return an object (GetSurfaceLevel, GetBackBuffer, GetRenderTarget ...) add
//   one too, as the renderer's code expects. Every object must be released before its device.
// - State: one shadow copy of everything settable. A setter that repeats the current value
//   returns at once; otherwise it stores the value and marks its group dirty. Draws and Clear
//   flush only the dirty groups. SetForceAllDirty(true) flushes every group on every draw (for
//   comparing a scene drawn both ways); InvalidateStateCache() re-sends everything once, for
//   code that touched GL behind the layer's back. GetStats() counts flushes and back-end calls.
// - The back buffer is an offscreen RGBA8 target with its own D24S8 depth surface; Present
//   blits it, flipped, to the window. Rendering uses glClipControl(UPPER_LEFT, ZERO_TO_ONE) so
//   row 0 of every target is its top row and texture v = 0 samples it, and clip z runs 0..1.
//   Every vertex shader ends with gl_Position.xy += (1/vpW, -1/vpH) * w, which puts pixel
//   centres where Direct3D 9 puts them (a quad from x - 0.5 covers the columns from x); the
//   vertical term is 1/64 pixel short so that a centre lying exactly on an edge goes to the
//   triangle above it, as Direct3D 9's top-left rule has it.
// - Winding: GPUCULL_CCW culls counter-clockwise triangles on screen (glFrontFace(GL_CW),
//   glCullFace(GL_BACK)); GPUCULL_CW the reverse.
// - Shaders: HLSL (vs_3_0 / ps_3_0, entry "main") is compiled by glslang to SPIR-V, which is the
//   byte code handed back and cached. Creating a shader validates the SPIR-V once (not at all when
//   the caller vouches for it, as the shader cache does for code it validated before), gives each
//   input and output a location, turns the POSITION output into gl_Position, puts the members of
//   the per-stage constant blocks in register order, and emits HLSL fmod (OpFMod from glslang) as
//   OpFRem, so it truncates as HLSL's does; only the GL back end then cross-compiles to GLSL 450
//   with SPIRV-Cross, and not even that when it is handed the GLSL it made of the same code before
//   (GetBackEndText / Create...ShaderWithText; the text carries the translator's version and is
//   made again when it is another version's or the driver refuses it). Every check that does not
//   need GL runs on both back ends, so the null back end refuses what GL would: constants whose
//   registers overlap or pass the stage's last register, a member of a constant block chosen at
//   run time, unknown semantics, varyings that are no scalar or vector, two varyings of one
//   semantic, code of the other stage. c# registers live in one uniform buffer per stage (256
//   vertex, 224 pixel float4), 16 bytes a register, so SetVertexShaderConstantF /
//   SetPixelShaderConstantF write exactly the register a shader declared with register(cN),
//   whatever order the shader declared them in; register(sN) samples texture stage N. Vertex
//   inputs meet declaration elements by usage and usage index; integer shader inputs (int4
//   BLENDINDICES) get integer attributes.
// - Linking: programs are linked per (vertex shader, pixel shader) pair and cached, at the pair's
//   first draw or earlier through LinkShaders, which reports the result without drawing (the null
//   back end applies the same rules). Varyings take compact locations from 0 in semantic order
//   (TEXCOORD0..15, COLOR0..3, NORMAL, TANGENT, BINORMAL, FOG, BLENDWEIGHT, POSITION1..4), so any
//   semantics fit the 16 vectors GL guarantees. As on Direct3D 9, every pair links: when the pixel
//   shader's inputs are not exactly the vertex shader's outputs, the GL back end makes (and keeps,
//   per vertex shader and pixel input set) a vertex shader that writes each pixel input from the
//   output of its semantic, zero when there is none, widened with zeros when it is narrower, cut
//   when it is wider, converted when its type differs.
// - Alpha test (GPURS_ALPHATESTENABLE / ALPHAREF / ALPHAFUNC) runs in a pixel-shader epilogue that
//   compares round(alpha * 255) with the reference and discards.
// - Blending, depth, stencil, cull, scissor and colour write masks map one to one. Clear covers
//   the viewport (and the rectangles given), within the scissor rectangle while the scissor test
//   is on, whatever the write masks are set to. SetRenderTarget(0, ...) resets the viewport and
//   the scissor rectangle to the whole target.
// - Textures: A8R8G8B8 / X8R8G8B8 are RGBA8 (X8 with alpha read as one), uploads are BGRA;
//   16-bit formats use the packed GL types; DXT1/3/5 are S3TC; R32F reads back as (r, 1, 1, 1);
//   L8 / A8 / A8L8 use swizzles. MANAGED, SYSTEMMEM and SCRATCH resources, DYNAMIC ones and
//   offscreen plain surfaces keep a CPU copy that locks return; UnlockRect / Unlock upload what
//   was locked (not after a GPULOCK_READONLY lock); a level locks once at a time. Vertex and index
//   buffers always keep a CPU copy; DISCARD orphans the GL buffer, NOOVERWRITE writes in place.
// - DrawPrimitiveUP copies into a ring buffer and leaves stream 0 unset afterwards.
// - Instancing: a frequency GPUSTREAMSOURCE_INDEXEDDATA | n on stream 0 draws n instances; a
//   stream set to GPUSTREAMSOURCE_INSTANCEDATA | n advances once every n instances (a divisor).
//   As in Direct3D 9 it applies to indexed draws only.
// - Lost device: GL never loses its device; the null back end can be told to report
//   GPUERR_DEVICELOST and then GPUERR_DEVICENOTRESET so the renderer's recovery is tested.
//   Reset fails with GPUERR_INVALIDCALL while DEFAULT-pool resources other than the device's
//   own are alive, or anything outside the device still holds its back buffer or automatic
//   depth surface, as Direct3D 9 does; the device then keeps drawing into its old back buffer.
//
// What is not supported, or differs from Direct3D 9 where the renderer could notice
// - No fixed-function pipeline: every draw needs a vertex and a pixel shader (a draw without
//   both is skipped). No integer or boolean constants, no user clip planes, no fog states, no
//   texture stage states, no point sprites, no volume textures, no queries.
// - A pair's varyings are at most 16 (vs_3_0 has 12 output registers, so no Direct3D 9 pair
//   passes more).
// - GPUFMT_R8G8B8 is refused; DEC3N / UDEC3 declarations read a w of the stored two bits.
// - SetRenderTarget(0, null) is accepted and makes a depth-only target (the viewport then
//   follows the depth surface).
// - Multisample quality levels are ignored; StretchRect resolves and copies with a blit. A
//   multisampled surface with more samples than the caps' maxMultiSamples is refused with
//   GPUERR_NOTAVAILABLE on both back ends, as on Direct3D 9 (GL would quietly make fewer), so a
//   device without multisampling (maxMultiSamples 0) reaches the caller's fallback.
// - The GL device never reports a lost device; display modes are those SDL reports for the
//   window's display, listed for X8R8G8B8 only.
// - A draw without a vertex declaration is skipped; draws and clears while the device is lost
//   do nothing and succeed, as does a draw of 0 primitives. DrawIndexedPrimitive's minIndex /
//   numVertices are not checked.
// - GPUSAMP_MAXMIPLEVEL becomes the sampler's minimum level of detail; GPUTEXF_ANISOTROPIC as
//   a magnification filter is linear.
// - GPURS_LASTPIXEL, GPURS_SHADEMODE and GPURS_CLIPPING are kept but change nothing: lines
//   follow GL's rule (their last pixel is left out), shading is always smooth, and clipping is
//   always on. Blending with GPUBLEND_DESTALPHA on an X8R8G8B8 target reads the alpha written
//   there, not one.
// - A GL blit (StretchRect, Present) ignores the scissor rectangle, as Direct3D 9 does.
#pragma once

#include "platform/gpu/GpuTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class GpuObject
{
public:
    virtual ~GpuObject() = default;
    virtual uint32_t AddRef() = 0;
    // Frees the object when the last reference goes; returns the references left.
    virtual uint32_t Release() = 0;
};

class GpuResource : public GpuObject
{
public:
    virtual GpuResourceType GetType() const = 0;
    virtual GpuPool GetPool() const = 0;
};

class GpuBaseTexture;

class GpuSurface : public GpuResource
{
public:
    virtual void GetDesc(GpuSurfaceDesc* desc) const = 0;
    // rect null locks the whole surface. Fails with GPUERR_INVALIDCALL for a surface without a
    // CPU copy (DEFAULT pool, not dynamic) and for a surface already locked.
    virtual GpuResult LockRect(GpuLockedRect* locked, const GpuRect* rect, uint32_t flags) = 0;
    virtual GpuResult UnlockRect() = 0;
    // The texture a level surface belongs to (no reference added), or null.
    virtual GpuBaseTexture* GetContainer() const = 0;
};

class GpuBaseTexture : public GpuResource
{
public:
    virtual uint32_t GetLevelCount() const = 0;
    virtual GpuFormat GetFormat() const = 0;
    virtual uint32_t GetUsage() const = 0;
    // Rebuilds the levels below the top from it (box filter on the GPU).
    virtual void GenerateMipSubLevels() = 0;
};

class GpuTexture : public GpuBaseTexture
{
public:
    virtual GpuResult GetLevelDesc(uint32_t level, GpuSurfaceDesc* desc) const = 0;
    virtual GpuResult GetSurfaceLevel(uint32_t level, GpuSurface** surface) = 0;
    virtual GpuResult LockRect(uint32_t level, GpuLockedRect* locked, const GpuRect* rect,
                               uint32_t flags) = 0;
    virtual GpuResult UnlockRect(uint32_t level) = 0;
};

class GpuCubeTexture : public GpuBaseTexture
{
public:
    virtual GpuResult GetLevelDesc(uint32_t level, GpuSurfaceDesc* desc) const = 0;
    virtual GpuResult GetCubeMapSurface(GpuCubeFace face, uint32_t level, GpuSurface** surface) = 0;
    virtual GpuResult LockRect(GpuCubeFace face, uint32_t level, GpuLockedRect* locked, const GpuRect* rect,
                               uint32_t flags) = 0;
    virtual GpuResult UnlockRect(GpuCubeFace face, uint32_t level) = 0;
};

class GpuVertexBuffer : public GpuResource
{
public:
    // size 0 locks from offset to the end.
    virtual GpuResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual GpuResult Unlock() = 0;
    virtual void GetDesc(GpuBufferDesc* desc) const = 0;
};

class GpuIndexBuffer : public GpuResource
{
public:
    virtual GpuResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual GpuResult Unlock() = 0;
    virtual void GetDesc(GpuBufferDesc* desc) const = 0;
};

class GpuVertexDeclaration : public GpuObject
{
public:
    // The elements, without the end marker.
    virtual const std::vector<GpuVertexElement>& GetElements() const = 0;
};

// The text the back end made of a shader's code (GLSL on GL, empty on the null back end), for
// keeping beside the code so that a later creation need not make it again.
inline const std::string& GpuNoShaderText()
{
    static const std::string none;
    return none;
}

class GpuVertexShader : public GpuObject
{
public:
    // The SPIR-V the shader was created from.
    virtual const std::vector<uint32_t>& GetFunction() const = 0;
    virtual const std::string& GetBackEndText() const { return GpuNoShaderText(); }
};

class GpuPixelShader : public GpuObject
{
public:
    virtual const std::vector<uint32_t>& GetFunction() const = 0;
    virtual const std::string& GetBackEndText() const { return GpuNoShaderText(); }
};

// What a back end was asked to do, by kind. The GL back end counts GL calls under these
// kinds; the null back end counts the calls that reach it.
enum class GpuCallKind : uint8_t
{
    RenderState,  // one render state applied (null) / one GL state call (GL)
    SamplerState, // one sampler state applied / one glSamplerParameter call
    Texture,      // one texture stage bound
    StreamSource, // one vertex stream bound
    Indices,      // index buffer bound
    Declaration,  // vertex input layout changed
    Shader,       // program (or shader) bound
    VsConstants,  // a range of vertex constant registers uploaded
    PsConstants,  // a range of pixel constant registers uploaded
    Viewport,     // viewport set
    Scissor,      // scissor rectangle set
    RenderTarget, // framebuffer (colour / depth surfaces) bound
    Draw,         // one draw call
    Clear,        // one clear
    Upload,       // resource data sent (texture level, buffer range)
    Create,       // GPU object created
    Destroy,      // GPU object destroyed
    Present,      // Present
    Other,        // anything else (blits, read-backs, queries)
    Count
};
constexpr size_t GpuCallKindCount = size_t(GpuCallKind::Count);

// Groups of the shadow state that are flushed together.
enum GpuStateGroup : uint32_t
{
    GPUGROUP_BLEND = 1u << 0,      // ALPHABLENDENABLE, SRC/DESTBLEND(ALPHA), BLENDOP(ALPHA), BLENDFACTOR
    GPUGROUP_DEPTH = 1u << 1,      // ZENABLE, ZWRITEENABLE, ZFUNC, DEPTHBIAS, SLOPESCALEDEPTHBIAS
    GPUGROUP_STENCIL = 1u << 2,    // STENCIL*
    GPUGROUP_RASTER = 1u << 3,     // CULLMODE, FILLMODE, SCISSORTESTENABLE
    GPUGROUP_COLOURMASK = 1u << 4, // COLORWRITEENABLE(1..3)
    GPUGROUP_ALPHATEST = 1u << 5,  // ALPHATESTENABLE, ALPHAREF, ALPHAFUNC
    GPUGROUP_SAMPLERS = 1u << 6,   // sampler states of any stage
    GPUGROUP_TEXTURES = 1u << 7,   // textures of any stage
    GPUGROUP_STREAMS = 1u << 8,    // stream sources and frequencies
    GPUGROUP_INDICES = 1u << 9,    // index buffer
    GPUGROUP_DECLARATION = 1u << 10,
    GPUGROUP_SHADERS = 1u << 11,
    GPUGROUP_VSCONSTANTS = 1u << 12,
    GPUGROUP_PSCONSTANTS = 1u << 13,
    GPUGROUP_VIEWPORT = 1u << 14,
    GPUGROUP_SCISSOR = 1u << 15,
    GPUGROUP_TARGETS = 1u << 16, // render targets and depth surface
    GPUGROUP_ALL = (1u << 17) - 1,
};
constexpr uint32_t GpuStateGroupCount = 17;

struct GpuStats
{
    uint64_t calls[GpuCallKindCount] = {};          // back-end calls by kind
    uint64_t groupFlushes[GpuStateGroupCount] = {}; // flushes of each group (bit index)
    uint64_t draws = 0;
    uint64_t primitives = 0;
    uint64_t programLinks = 0;
    uint64_t skippedDraws = 0; // draws refused (no shaders, link failure, bad arguments)
    uint64_t Calls(GpuCallKind kind) const { return calls[size_t(kind)]; }
    uint64_t TotalCalls() const
    {
        uint64_t n = 0;
        for (uint64_t c : calls)
            n += c;
        return n;
    }
};

// One entry of the null back end's call log.
struct GpuLoggedCall
{
    GpuCallKind kind;
    uint32_t a; // render state number / stage / stream / first register / primitive type ...
    uint32_t b; // value / state / count ...
    uint32_t c;
    uint32_t d;
};

class GpuNullControl
{
public:
    virtual ~GpuNullControl() = default;
    virtual const std::vector<GpuLoggedCall>& GetLog() const = 0;
    virtual void ClearLog() = 0;
    // Number of logged calls of a kind (and, when a is given, with that first argument).
    virtual size_t CountCalls(GpuCallKind kind) const = 0;
    virtual size_t CountCalls(GpuCallKind kind, uint32_t a) const = 0;
    // From now on Present reports GPUERR_DEVICELOST (as Direct3D 9 does in both lost states) and
    // TestCooperativeLevel GPUERR_DEVICELOST; after SetDeviceResettable(true)
    // TestCooperativeLevel reports GPUERR_DEVICENOTRESET and Reset may be called. A successful
    // Reset returns the device to normal.
    virtual void InjectDeviceLost() = 0;
    virtual void SetDeviceResettable(bool resettable) = 0;
    // Makes the next n shader creations fail (to reach fallback paths); 0 ends it.
    virtual void FailShaderCreations(uint32_t n) = 0;
};

// Settings of a null device.
struct GpuNullConfig
{
    GpuCaps caps;                      // filled with a shader model 3 device by default
    std::vector<GpuDisplayMode> modes; // display modes reported for X8R8G8B8
    GpuDisplayMode desktop;            // the current display mode
    uint32_t backBufferWidth = 640;    // the back buffer made at creation
    uint32_t backBufferHeight = 480;
    GpuNullConfig();
};

class GpuDevice
{
public:
    virtual ~GpuDevice() = default;

    // ---- Device
    virtual void GetDeviceCaps(GpuCaps* caps) const = 0;
    virtual uint32_t GetAdapterModeCount(GpuFormat format) const = 0;
    virtual GpuResult EnumAdapterModes(GpuFormat format, uint32_t index, GpuDisplayMode* mode) const = 0;
    virtual GpuResult GetAdapterDisplayMode(GpuDisplayMode* mode) const = 0;
    // GPU_OK when a resource of the type, usage and format can be made.
    virtual GpuResult CheckDeviceFormat(uint32_t usage, GpuResourceType type, GpuFormat format) const = 0;
    virtual GpuResult CheckDepthStencilMatch(GpuFormat renderTargetFormat, GpuFormat depthFormat) const = 0;
    virtual GpuResult TestCooperativeLevel() = 0;
    virtual GpuResult Reset(GpuPresentParameters* params) = 0;
    virtual GpuResult Present() = 0;
    virtual GpuResult BeginScene() = 0;
    virtual GpuResult EndScene() = 0;
    virtual const GpuPresentParameters& GetPresentParameters() const = 0;
    // The back end's name: "GL" or "Null".
    virtual const char* GetBackEndName() const = 0;
    // The null back end's controls; null on the GL device.
    virtual GpuNullControl* GetNullControl() = 0;

    // ---- State cache
    virtual void SetForceAllDirty(bool force) = 0;
    virtual void InvalidateStateCache() = 0;
    virtual const GpuStats& GetStats() const = 0;
    virtual void ResetStats() = 0;

    // ---- Resources
    // levels 0 makes the whole chain down to 1x1.
    virtual GpuResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                    GpuFormat format, GpuPool pool, GpuTexture** texture) = 0;
    virtual GpuResult CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, GpuFormat format,
                                        GpuPool pool, GpuCubeTexture** texture) = 0;
    virtual GpuResult CreateRenderTarget(uint32_t width, uint32_t height, GpuFormat format,
                                         GpuMultisampleType multiSample, uint32_t quality, bool lockable,
                                         GpuSurface** surface) = 0;
    virtual GpuResult CreateDepthStencilSurface(uint32_t width, uint32_t height, GpuFormat format,
                                                GpuMultisampleType multiSample, uint32_t quality,
                                                bool discard, GpuSurface** surface) = 0;
    virtual GpuResult CreateOffscreenPlainSurface(uint32_t width, uint32_t height, GpuFormat format,
                                                  GpuPool pool, GpuSurface** surface) = 0;
    virtual GpuResult CreateVertexBuffer(uint32_t length, uint32_t usage, GpuPool pool,
                                         GpuVertexBuffer** buffer) = 0;
    virtual GpuResult CreateIndexBuffer(uint32_t length, uint32_t usage, GpuFormat format, GpuPool pool,
                                        GpuIndexBuffer** buffer) = 0;
    // elements ends with GPUDECL_END.
    virtual GpuResult CreateVertexDeclaration(const GpuVertexElement* elements,
                                              GpuVertexDeclaration** declaration) = 0;
    // code: SPIR-V words as the compiler produced them. Fails for code that does not validate or
    // that GL would refuse (the same checks on both back ends).
    virtual GpuResult CreateVertexShader(const uint32_t* code, size_t words, GpuVertexShader** shader) = 0;
    virtual GpuResult CreatePixelShader(const uint32_t* code, size_t words, GpuPixelShader** shader) = 0;
    // The same with the back-end text an earlier shader of the same code gave (GetBackEndText),
    // so that GL need not translate the code again; text of another version of the layer, or that
    // the driver refuses, is made again from the code. codeValidated: the caller has seen this
    // code pass GpuValidateShaderCode (the shader cache, which keeps a hash of the code it
    // validated), so it is not validated again; the layer's own checks still run, and the code
    // is validated before it is ever translated.
    virtual GpuResult CreateVertexShaderWithText(const uint32_t* code, size_t words, const std::string& text,
                                                 bool codeValidated, GpuVertexShader** shader)
    {
        (void)text;
        (void)codeValidated;
        return CreateVertexShader(code, words, shader);
    }
    virtual GpuResult CreatePixelShaderWithText(const uint32_t* code, size_t words, const std::string& text,
                                                bool codeValidated, GpuPixelShader** shader)
    {
        (void)text;
        (void)codeValidated;
        return CreatePixelShader(code, words, shader);
    }
    // Links a vertex and a pixel shader as their first draw would, without drawing: GPU_OK when
    // draws with the pair will be made, else GPUERR_INVALIDCALL with the reason in error (when
    // given). Both back ends apply the same rules; GL keeps the program for the pair's draws.
    virtual GpuResult LinkShaders(GpuVertexShader* vs, GpuPixelShader* ps, std::string* error = nullptr)
    {
        (void)vs;
        (void)ps;
        if (error)
            *error = "not supported";
        return GPUERR_INVALIDCALL;
    }

    // ---- Targets and read-back
    virtual GpuResult GetBackBuffer(uint32_t swapChain, uint32_t index, GpuSurface** surface) = 0;
    virtual GpuResult GetDepthStencilSurface(GpuSurface** surface) = 0;
    virtual GpuResult GetRenderTarget(uint32_t index, GpuSurface** surface) = 0;
    virtual GpuResult SetRenderTarget(uint32_t index, GpuSurface* surface) = 0;
    virtual GpuResult SetDepthStencilSurface(GpuSurface* surface) = 0;
    // Copies (and resolves) between render-target surfaces; rects null mean whole surfaces.
    virtual GpuResult StretchRect(GpuSurface* source, const GpuRect* sourceRect, GpuSurface* dest,
                                  const GpuRect* destRect, GpuTextureFilterType filter) = 0;
    // Copies a render target into a SYSTEMMEM surface of the same size and format.
    virtual GpuResult GetRenderTargetData(GpuSurface* renderTarget, GpuSurface* dest) = 0;
    // Reads a whole surface in its own format (rows top first, pitch = GpuRowPitch); for
    // the tests and the screenshot writer.
    virtual GpuResult ReadSurface(GpuSurface* surface, std::vector<uint8_t>* pixels) = 0;

    // ---- State
    virtual GpuResult SetRenderState(GpuRenderStateType state, uint32_t value) = 0;
    virtual uint32_t GetRenderState(GpuRenderStateType state) const = 0;
    virtual GpuResult SetSamplerState(uint32_t stage, GpuSamplerStateType type, uint32_t value) = 0;
    virtual uint32_t GetSamplerState(uint32_t stage, GpuSamplerStateType type) const = 0;
    virtual GpuResult SetTexture(uint32_t stage, GpuBaseTexture* texture) = 0;
    virtual GpuBaseTexture* GetTexture(uint32_t stage) const = 0; // no reference added
    virtual GpuResult SetStreamSource(uint32_t stream, GpuVertexBuffer* buffer, uint32_t offset,
                                      uint32_t stride) = 0;
    virtual GpuResult SetStreamSourceFreq(uint32_t stream, uint32_t setting) = 0;
    virtual GpuResult SetIndices(GpuIndexBuffer* buffer) = 0;
    virtual GpuResult SetVertexDeclaration(GpuVertexDeclaration* declaration) = 0;
    virtual GpuResult SetVertexShader(GpuVertexShader* shader) = 0;
    virtual GpuResult SetPixelShader(GpuPixelShader* shader) = 0;
    // count: number of float4 registers from start.
    virtual GpuResult SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) = 0;
    virtual GpuResult SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) = 0;
    virtual GpuResult GetVertexShaderConstantF(uint32_t start, float* data, uint32_t count) const = 0;
    virtual GpuResult GetPixelShaderConstantF(uint32_t start, float* data, uint32_t count) const = 0;
    virtual GpuResult SetViewport(const GpuViewport& viewport) = 0;
    virtual GpuResult GetViewport(GpuViewport* viewport) const = 0;
    virtual GpuResult SetScissorRect(const GpuRect& rect) = 0;
    virtual GpuResult GetScissorRect(GpuRect* rect) const = 0;

    // ---- Drawing
    virtual GpuResult Clear(uint32_t count, const GpuRect* rects, uint32_t flags, GpuColour colour, float z,
                            uint32_t stencil) = 0;
    virtual GpuResult DrawPrimitive(GpuPrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) = 0;
    virtual GpuResult DrawIndexedPrimitive(GpuPrimitiveType type, int32_t baseVertexIndex, uint32_t minIndex,
                                           uint32_t numVertices, uint32_t startIndex,
                                           uint32_t primitiveCount) = 0;
    virtual GpuResult DrawPrimitiveUP(GpuPrimitiveType type, uint32_t primitiveCount, const void* vertices,
                                      uint32_t stride) = 0;
};

// A device without GPU work; never fails.
GpuDevice* CreateNullGpuDevice(const GpuNullConfig& config = GpuNullConfig());

// The highest shader profiles the device's capabilities allow ("vs_3_0" / "ps_3_0" on both back
// ends as they stand; "ps_2_0" and the like for a null device configured as an older one); null
// when the device has no shaders of that kind.
const char* GpuGetVertexShaderProfile(const GpuDevice* device);
const char* GpuGetPixelShaderProfile(const GpuDevice* device);

// Vertex and pixel shader register counts.
constexpr uint32_t GpuVertexConstantRegisters = 256;
constexpr uint32_t GpuPixelConstantRegisters = 224;

// Releases an object if set and clears the pointer.
template <typename T> inline void GpuSafeRelease(T*& object)
{
    if (object) {
        object->Release();
        object = nullptr;
    }
}
