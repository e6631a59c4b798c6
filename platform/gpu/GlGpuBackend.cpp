// The OpenGL 4.5 core back end (direct state access through libepoxy) in an SDL2 GL context.
// Rendering runs with glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE), so memory row 0 of every
// target is its top row, viewport and scissor rectangles are used as given, and Present flips
// the back buffer into the window.
#include "platform/gpu/GlGpuDevice.h"
#include "platform/gpu/GpuDeviceCore.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZYFOR_LEAK_CHECKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZYFOR_LEAK_CHECKS 1
#endif
#ifdef ZYFOR_LEAK_CHECKS
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// The GL driver keeps one-time allocations of its own from window and context creation that it
// never frees; in sanitizer builds the leak checker is told to ignore what is allocated there.
struct DriverAllocations
{
#ifdef ZYFOR_LEAK_CHECKS
    // The leak checker counts disable and enable calls, so guards may nest:
    // CreateHiddenGlGpuDevice holds one while MakeGlDevice makes its own, and tracking returns
    // when the outer one ends.
    DriverAllocations()
    {
        __lsan_disable();
    }
    ~DriverAllocations()
    {
        __lsan_enable();
    }
#else
    DriverAllocations() {}
    ~DriverAllocations() {}
#endif
};

// Pairs a layer format with the GL storage format and with the format and type in which its bytes
// are handed over. The block-compressed rows have 0 for the last two: their uploads name the
// storage format instead, through the compressed calls.
struct GlFormat
{
    GpuFormat format;
    GLenum internal, pixelFormat, pixelType;
    GLint swizzle[4]; // 0 entries keep the identity
};

constexpr GLint kId = 0;
// The REV types with GL_BGRA match channels packed into little-endian words with blue lowest. The
// X colour formats read alpha as one through the swizzle, and L8 repeats red into green and blue.
const GlFormat kGlFormats[] = {
    {GPUFMT_A8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {kId, kId, kId, kId}},
    {GPUFMT_X8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}},
    {GPUFMT_R5G6B5, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, {kId, kId, kId, kId}},
    {GPUFMT_X1R5G5B5,
     GL_RGB5_A1,
     GL_BGRA,
     GL_UNSIGNED_SHORT_1_5_5_5_REV,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}},
    {GPUFMT_A1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {kId, kId, kId, kId}},
    {GPUFMT_A4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {kId, kId, kId, kId}},
    {GPUFMT_A8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}},
    {GPUFMT_A8B8G8R8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, {kId, kId, kId, kId}},
    {GPUFMT_X8B8G8R8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}},
    {GPUFMT_G16R16, GL_RG16, GL_RG, GL_UNSIGNED_SHORT, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}},
    {GPUFMT_A2R10G10B10, GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, {kId, kId, kId, kId}},
    {GPUFMT_A16B16G16R16, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, {kId, kId, kId, kId}},
    {GPUFMT_L8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_ONE}},
    {GPUFMT_A8L8, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_GREEN}},
    {GPUFMT_D32, GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, {kId, kId, kId, kId}},
    {GPUFMT_D24S8, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, {kId, kId, kId, kId}},
    {GPUFMT_D24X8, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, {kId, kId, kId, kId}},
    {GPUFMT_D16, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, {kId, kId, kId, kId}},
    {GPUFMT_R16F, GL_R16F, GL_RED, GL_HALF_FLOAT, {GL_RED, GL_ONE, GL_ONE, GL_ONE}},
    {GPUFMT_G16R16F, GL_RG16F, GL_RG, GL_HALF_FLOAT, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}},
    {GPUFMT_A16B16G16R16F, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, {kId, kId, kId, kId}},
    {GPUFMT_R32F, GL_R32F, GL_RED, GL_FLOAT, {GL_RED, GL_ONE, GL_ONE, GL_ONE}},
    {GPUFMT_G32R32F, GL_RG32F, GL_RG, GL_FLOAT, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}},
    {GPUFMT_A32B32G32R32F, GL_RGBA32F, GL_RGBA, GL_FLOAT, {kId, kId, kId, kId}},
    {GPUFMT_DXT1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, {kId, kId, kId, kId}},
    {GPUFMT_DXT3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, {kId, kId, kId, kId}},
    {GPUFMT_DXT5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, {kId, kId, kId, kId}},
};
// One GL format for every format the layer knows.
constexpr size_t kKnownFormatCount = 27;
static_assert(sizeof(kGlFormats) / sizeof(kGlFormats[0]) == kKnownFormatCount);

const GlFormat* FindGlFormat(GpuFormat f)
{
    for (const GlFormat& g : kGlFormats)
        if (g.format == f)
            return &g;
    return nullptr;
}

// Describes one vertex element type to GL. A size of GL_BGRA stands for four bytes with blue first
// in memory, and GL accepts it with normalised set to GL_TRUE.
struct GlAttribType
{
    GLint size;
    GLenum type;
    GLboolean normalised;
};
// ApplyLayout indexes this with the element's type, so the rows must stay in the order of the
// declaration type values. The assert below catches a wrong count, not a wrong order.
const GlAttribType kAttribTypes[] = {
    {1, GL_FLOAT, GL_FALSE},
    {2, GL_FLOAT, GL_FALSE},
    {3, GL_FLOAT, GL_FALSE},
    {4, GL_FLOAT, GL_FALSE},
    {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE},
    {4, GL_UNSIGNED_BYTE, GL_FALSE},
    {2, GL_SHORT, GL_FALSE},
    {4, GL_SHORT, GL_FALSE},
    {4, GL_UNSIGNED_BYTE, GL_TRUE},
    {2, GL_SHORT, GL_TRUE},
    {4, GL_SHORT, GL_TRUE},
    {2, GL_UNSIGNED_SHORT, GL_TRUE},
    {4, GL_UNSIGNED_SHORT, GL_TRUE},
    {4, GL_UNSIGNED_INT_2_10_10_10_REV, GL_FALSE},
    {4, GL_INT_2_10_10_10_REV, GL_TRUE},
    {2, GL_HALF_FLOAT, GL_FALSE},
    {4, GL_HALF_FLOAT, GL_FALSE},
};
static_assert(sizeof(kAttribTypes) / sizeof(kAttribTypes[0]) == GPUDECLTYPE_UNUSED);

// The state tables from here on are indexed by the state value itself. The asserts tie the highest
// name to the last slot, so a missing or extra entry stops the build.
const GLenum kBlend[] = {GL_ZERO,
                         GL_ZERO,
                         GL_ONE,
                         GL_SRC_COLOR,
                         GL_ONE_MINUS_SRC_COLOR,
                         GL_SRC_ALPHA,
                         GL_ONE_MINUS_SRC_ALPHA,
                         GL_DST_ALPHA,
                         GL_ONE_MINUS_DST_ALPHA,
                         GL_DST_COLOR,
                         GL_ONE_MINUS_DST_COLOR,
                         GL_SRC_ALPHA_SATURATE,
                         GL_SRC_ALPHA,
                         GL_ONE_MINUS_SRC_ALPHA,
                         GL_CONSTANT_COLOR,
                         GL_ONE_MINUS_CONSTANT_COLOR};
static_assert(sizeof(kBlend) / sizeof(kBlend[0]) == GPUBLEND_INVBLENDFACTOR + 1);
const GLenum kBlendOp[] = {GL_FUNC_ADD, GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT,
                           GL_MIN,      GL_MAX};
static_assert(sizeof(kBlendOp) / sizeof(kBlendOp[0]) == GPUBLENDOP_MAX + 1);
const GLenum kCompare[] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                           GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
static_assert(sizeof(kCompare) / sizeof(kCompare[0]) == GPUCMP_ALWAYS + 1);
const GLenum kStencilOp[] = {GL_KEEP, GL_KEEP,   GL_ZERO,      GL_REPLACE,  GL_INCR,
                             GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
static_assert(sizeof(kStencilOp) / sizeof(kStencilOp[0]) == GPUSTENCILOP_DECR + 1);
const GLenum kAddress[] = {GL_REPEAT,        GL_REPEAT,          GL_MIRRORED_REPEAT,
                           GL_CLAMP_TO_EDGE, GL_CLAMP_TO_BORDER, GL_MIRROR_CLAMP_TO_EDGE};
static_assert(sizeof(kAddress) / sizeof(kAddress[0]) == GPUTADDRESS_MIRRORONCE + 1);
const GLenum kPrimitive[] = {GL_POINTS,    GL_POINTS,         GL_LINES,       GL_LINE_STRIP,
                             GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN};
static_assert(sizeof(kPrimitive) / sizeof(kPrimitive[0]) == GPUPT_TRIANGLEFAN + 1);

// A value past the end takes the fallback, but 0 lies inside the table and takes slot 0. For
// kCompare with its nine entries, 9 gives the caller's fallback while 0 gives GL_ALWAYS.
template <size_t N> GLenum Lookup(const GLenum (&table)[N], uint32_t value, GLenum fallback)
{
    return value < N ? table[value] : fallback;
}

// Some states hold a float in their 32 bits; copying the bytes gets it back without an aliasing
// violation. 0x3F800000 becomes 1.0f.
float Bits(uint32_t v)
{
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// Alpha sits in the top byte with red below it, and the result is in GL's red, green, blue, alpha
// order: 0x80FF0000 gives 1, 0, 0 and about 0.502.
void ColourOf(GpuColour c, float out[4])
{
    out[0] = float((c >> 16) & 0xFF) / 255.0f;
    out[1] = float((c >> 8) & 0xFF) / 255.0f;
    out[2] = float(c & 0xFF) / 255.0f;
    out[3] = float((c >> 24) & 0xFF) / 255.0f;
}

void DebugLog(const char* what, const char* text)
{
#ifndef NDEBUG
    std::fprintf(stderr, "gpu: %s: %s\n", what, text);
#else
    (void)what;
    (void)text;
#endif
}

constexpr uint32_t kRingSize = 4u << 20;

using FramebufferKey = std::array<uint64_t, 5>;

// The device core keeps the shadow state and tells Flush which groups of it changed; Flush turns
// those into GL state, and Draw then issues the call, relying on what was flushed before. GL names
// of textures, buffers and shaders live in the core objects' native fields, while programs,
// adapted vertex shaders and framebuffers are cached here by serial. A Destroy call must therefore
// drop the cache entries that name the object.
class GlGpuBackend final : public GpuBackend
{
public:
    GlGpuBackend(SDL_Window* window, SDL_GLContext context) : window_(window), context_(context) {}
    // A window made for the device alone (tools, tests, benchmarks) goes with it.
    void OwnWindow() { ownsWindow_ = true; }
    ~GlGpuBackend() override;
    bool Initialise();

    const char* Name() const override { return "GL"; }
    bool KeepsEverythingInMemory() const override { return false; }
    bool CreateTexture(GpuTextureCore& t) override;
    void DestroyTexture(GpuTextureCore& t) override;
    void UploadTexture(GpuTextureCore& t, uint32_t face, uint32_t level) override;
    void GenerateMips(GpuTextureCore& t) override;
    bool CreateBuffer(GpuBufferCore& b) override;
    void DestroyBuffer(GpuBufferCore& b) override;
    void UploadBuffer(GpuBufferCore& b, uint32_t offset, uint32_t size, bool discard) override;
    bool TranslatesShaders() const override { return true; }
    bool CreateShader(GpuShaderCore& s) override;
    void DestroyShader(GpuShaderCore& s) override;
    bool LinkProgram(const GpuShaderCore& vs, const GpuShaderCore& ps, std::string* error) override;
    void DestroyDeclaration(GpuDeclarationCore& d) override;
    void Flush(const GpuShadowState& state, uint32_t groups, const GpuDirtyDetail& detail) override;
    bool Draw(const GpuShadowState& state, const GpuDrawCall& call) override;
    void Clear(const GpuShadowState& state, const std::vector<GpuRect>& rects, uint32_t flags,
               GpuColour colour, float z, uint32_t stencil) override;
    GpuResult Read(const GpuSurfaceRef& surface, std::vector<uint8_t>* pixels) override;
    GpuResult Blit(const GpuSurfaceRef& source, const GpuRect& sourceRect, const GpuSurfaceRef& dest,
                   const GpuRect& destRect, GpuTextureFilterType filter) override;
    GpuResult Present(const GpuSurfaceRef& backBuffer) override;
    void InvalidateCaches() override;
    bool SetSwapInterval(uint32_t interval) override
    {
        MakeCurrent();
        // Every interval other than immediate becomes 1, so a request for two refreshes waits for
        // one.
        return SDL_GL_SetSwapInterval(interval == GPUPRESENT_INTERVAL_IMMEDIATE ? 0 : 1) == 0;
    }
    void GetDrawableSize(uint32_t* w, uint32_t* h) const override
    {
        int iw = 0, ih = 0;
        SDL_GL_GetDrawableSize(window_, &iw, &ih);
        *w = uint32_t(std::max(iw, 0));
        *h = uint32_t(std::max(ih, 0));
    }
    void GetDisplayModes(std::vector<GpuDisplayMode>* modes, GpuDisplayMode* desktop) const override;
    void GetCaps(GpuCaps* caps) const override { *caps = caps_; }

private:
    // Every entry that issues GL work makes this device's context current first: several devices
    // may live in one process (tools, tests), and destroying one leaves none current.
    void MakeCurrent() const
    {
        // Asks SDL instead of remembering, since another device may have switched the context.
        // When nothing changed, the costlier switch is skipped.
        if (SDL_GL_GetCurrentContext() != context_ || SDL_GL_GetCurrentWindow() != window_)
            SDL_GL_MakeCurrent(window_, context_);
    }
    GLuint Framebuffer(const GpuSurfaceRef* colour, size_t colourCount, const GpuSurfaceRef& depth);
    void ForgetFramebuffers(uint64_t serial);
    void ApplyLayout(const GpuShadowState& state);
    void DeleteObjects();
    void RestoreScissor()
    {
        // Read, Blit and Present turn the scissor test off because it would clip their blits. This
        // brings it back if the last raster flush had it on.
        if (scissorOn_)
            glEnable(GL_SCISSOR_TEST);
    }

    SDL_Window* window_;
    SDL_GLContext context_;
    bool ownsWindow_ = false;
    GpuCaps caps_{};
    bool anisotropy_ = false;
    // Stays 0 until Initialise has passed its version check, which is how the destructor knows
    // whether there are GL objects to delete.
    GLuint vao_ = 0;
    // Uniform buffers on fixed binding points: 16 bytes a register for the constants, and 16 bytes
    // for each fixup, which carry the pixel offset for vertices and the alpha test for pixels.
    GLuint vsConstants_ = 0, psConstants_ = 0, vsFixup_ = 0, psFixup_ = 0;
    GLuint samplers_[GpuMaxTextureStages] = {};
    GLuint ring_ = 0;
    uint32_t ringPos_ = 0;
    // Program per (vertex, pixel) pair; 0 when the pair does not link.
    std::map<std::pair<uint64_t, uint64_t>, GLuint> programs_;
    // Vertex shaders adapted to a pixel shader's inputs, by (vertex shader, pixel inputs).
    std::map<std::pair<uint64_t, std::string>, GLuint> linkedVertexShaders_;
    GLuint ProgramFor(const GpuShaderCore& vs, const GpuShaderCore& ps, std::string* error);
    std::map<FramebufferKey, GLuint> framebuffers_;
    GLuint currentProgram_ = 0;
    // False when the last shader flush lacked a shader or its pair did not link, and after
    // DestroyShader removed the program in use; Draw then refuses.
    bool programValid_ = false;
    // Serials the attribute formats were last set from. 0 means none was bound; ~0 is neither a
    // serial nor 0, which forces ApplyLayout to run in full.
    uint64_t layoutDecl_ = ~0ull, layoutShader_ = ~0ull;
    bool scissorOn_ = false;
};

GlGpuBackend::~GlGpuBackend()
{
    DriverAllocations driver;
    // Another device's context that was current stays current afterwards.
    SDL_GLContext previous = SDL_GL_GetCurrentContext();
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GL_MakeCurrent(window_, context_);
    if (vao_)
        DeleteObjects();
    // The context is released before it is deleted, and an owned window goes last because the
    // context was made for it.
    SDL_GL_MakeCurrent(window_, nullptr);
    SDL_GL_DeleteContext(context_);
    if (previous && previous != context_)
        SDL_GL_MakeCurrent(previousWindow, previous);
    if (ownsWindow_) {
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

// Needs this device's context current. The maps can hold 0 for shaders and pairs that failed, and
// the GL delete calls ignore 0.
void GlGpuBackend::DeleteObjects()
{
    for (auto& [key, p] : programs_)
        glDeleteProgram(p);
    for (auto& [key, v] : linkedVertexShaders_)
        glDeleteShader(v);
    for (auto& [key, f] : framebuffers_)
        glDeleteFramebuffers(1, &f);
    glDeleteSamplers(GLsizei(GpuMaxTextureStages), samplers_);
    GLuint buffers[] = {vsConstants_, psConstants_, vsFixup_, psFixup_, ring_};
    glDeleteBuffers(5, buffers);
    glDeleteVertexArrays(1, &vao_);
}

// Needs the new context current. The vertex array, uniform buffers, samplers, clip convention and
// pixel alignment set here are not set again by Flush or Draw, which count on them;
// InvalidateCaches repeats them.
bool GlGpuBackend::Initialise()
{
    // epoxy gives major times ten plus minor, so 4.5 is 45. Returning before vao_ is made leaves
    // the destructor no GL objects to delete.
    if (epoxy_gl_version() < 45)
        return false;
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glCreateVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    GLuint buffers[5];
    glCreateBuffers(5, buffers);
    vsConstants_ = buffers[0];
    psConstants_ = buffers[1];
    vsFixup_ = buffers[2];
    psFixup_ = buffers[3];
    ring_ = buffers[4];
    glNamedBufferData(vsConstants_, GpuVertexConstantRegisters * 16, nullptr, GL_DYNAMIC_DRAW);
    glNamedBufferData(psConstants_, GpuPixelConstantRegisters * 16, nullptr, GL_DYNAMIC_DRAW);
    glNamedBufferData(vsFixup_, 16, nullptr, GL_DYNAMIC_DRAW);
    glNamedBufferData(psFixup_, 16, nullptr, GL_DYNAMIC_DRAW);
    glNamedBufferData(ring_, kRingSize, nullptr, GL_STREAM_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, GpuVsConstantBinding, vsConstants_);
    glBindBufferBase(GL_UNIFORM_BUFFER, GpuPsConstantBinding, psConstants_);
    glBindBufferBase(GL_UNIFORM_BUFFER, GpuVsFixupBinding, vsFixup_);
    glBindBufferBase(GL_UNIFORM_BUFFER, GpuPsFixupBinding, psFixup_);
    glCreateSamplers(GLsizei(GpuMaxTextureStages), samplers_);
    // A sampler object bound to a unit overrides the texture's own filter and wrap settings, so
    // Flush changes the sampler and leaves textures alone.
    for (uint32_t i = 0; i < GpuMaxTextureStages; ++i)
        glBindSampler(i, samplers_[i]);
    // Rows are tightly packed: three one-byte texels take 3 bytes, where GL's default alignment of
    // 4 would step by 4 and skew the image.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    anisotropy_ = epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic") ||
                  epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic");

    GLint maxTexture = 0, maxSamples = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    caps_.vertexShaderVersion = GpuVertexShaderVersion(3, 0);
    caps_.pixelShaderVersion = GpuPixelShaderVersion(3, 0);
    caps_.maxVertexShaderConst = GpuVertexConstantRegisters;
    caps_.maxPixelShaderConst = GpuPixelConstantRegisters;
    caps_.maxVertexShader30InstructionSlots = 32768;
    caps_.maxPixelShader30InstructionSlots = 32768;
    caps_.ps20Caps = {0x1F, 24, 32, 4, 512};
    // Held to 16384: a full mip chain then has 15 levels, 0 to 14, and the level number fits the
    // four bits AttachmentKey has for it.
    caps_.maxTextureWidth = caps_.maxTextureHeight = uint32_t(std::min(maxTexture, 16384));
    caps_.maxSimultaneousTextures = 8;
    caps_.maxTextureStages = GpuMaxTextureStages;
    caps_.numSimultaneousRTs = 4;
    caps_.maxStreams = GpuMaxStreams;
    caps_.maxStreamStride = 2048;
    caps_.maxPrimitiveCount = 0xFFFFFF;
    caps_.maxVertexIndex = 0xFFFFFF;
    caps_.maxAnisotropy = anisotropy_ ? 16 : 1;
    caps_.maxMultiSamples = uint32_t(std::max(maxSamples, 1));
    caps_.instancing = true;
    caps_.dxtTextures = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
    caps_.scissorTest = true;
    caps_.separateAlphaBlend = true;
    return glGetError() == GL_NO_ERROR;
}

void GlGpuBackend::GetDisplayModes(std::vector<GpuDisplayMode>* modes, GpuDisplayMode* desktop) const
{
    modes->clear();
    // SDL answers with a negative number when it cannot tell, and display 0 is used then.
    int display = std::max(SDL_GetWindowDisplayIndex(window_), 0);
    SDL_DisplayMode mode;
    int n = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < n; ++i)
        if (SDL_GetDisplayMode(display, i, &mode) == 0 && mode.w > 0 && mode.h > 0)
            modes->push_back({uint32_t(mode.w), uint32_t(mode.h), uint32_t(std::max(mode.refresh_rate, 0)),
                              GPUFMT_X8R8G8B8});
    if (SDL_GetDesktopDisplayMode(display, &mode) == 0)
        *desktop = {uint32_t(mode.w), uint32_t(mode.h), uint32_t(std::max(mode.refresh_rate, 0)),
                    GPUFMT_X8R8G8B8};
    else
        *desktop = {640, 480, 60, GPUFMT_X8R8G8B8};
}

// Makes storage without contents; UploadTexture fills it from the memory copy. When the result is
// false, t.native is as it was and no GL texture is left behind.
bool GlGpuBackend::CreateTexture(GpuTextureCore& t)
{
    MakeCurrent();
    const GlFormat* f = FindGlFormat(t.format);
    if (!f)
        return false;
    if (GpuGetFormatInfo(t.format)->compressed && !caps_.dxtTextures)
        return false;
    GLenum target = t.kind == GpuTextureCore::Cube         ? GL_TEXTURE_CUBE_MAP
                    : t.multiSample != GPUMULTISAMPLE_NONE ? GL_TEXTURE_2D_MULTISAMPLE
                                                           : GL_TEXTURE_2D;
    GLuint tex = 0;
    glCreateTextures(target, 1, &tex);
    // Drains errors left by earlier calls; otherwise the check after the storage call would blame
    // this texture for them.
    while (glGetError() != GL_NO_ERROR) {
    }
    // Multisampled storage has a single level, and the multisample value is passed on as the
    // sample count.
    if (target == GL_TEXTURE_2D_MULTISAMPLE)
        glTextureStorage2DMultisample(tex, GLsizei(t.multiSample), f->internal, GLsizei(t.width),
                                      GLsizei(t.height), GL_TRUE);
    else
        glTextureStorage2D(tex, GLsizei(t.levels), f->internal, GLsizei(t.width), GLsizei(t.height));
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &tex);
        return false;
    }
    if (f->swizzle[0] && target != GL_TEXTURE_2D_MULTISAMPLE)
        glTextureParameteriv(tex, GL_TEXTURE_SWIZZLE_RGBA, f->swizzle);
    t.native = tex;
    return true;
}

void GlGpuBackend::DestroyTexture(GpuTextureCore& t)
{
    MakeCurrent();
    // Cached framebuffers that name the texture would hold on to it after its deletion, so they go
    // first.
    ForgetFramebuffers(t.serial);
    if (t.native)
        glDeleteTextures(1, &t.native);
    t.native = 0;
}

// Copies one level of one face from the memory copy to GL. Without a GL texture, a memory copy or
// a known format it does nothing.
void GlGpuBackend::UploadTexture(GpuTextureCore& t, uint32_t face, uint32_t level)
{
    MakeCurrent();
    const GlFormat* f = FindGlFormat(t.format);
    if (!t.native || !t.hasStore || !f)
        return;
    // The levels of one face lie together: with 4 levels, face 2 level 1 is entry 9.
    const std::vector<uint8_t>& data = t.store[face * t.levels + level];
    GLsizei w = GLsizei(t.LevelWidth(level)), h = GLsizei(t.LevelHeight(level));
    bool compressed = GpuGetFormatInfo(t.format)->compressed;
    // Direct state access has no per-face target, so a cube is addressed as six layers, with the
    // face as the z offset and a depth of 1.
    if (t.kind == GpuTextureCore::Cube) {
        if (compressed)
            glCompressedTextureSubImage3D(t.native, GLint(level), 0, 0, GLint(face), w, h, 1, f->internal,
                                          GLsizei(data.size()), data.data());
        else
            glTextureSubImage3D(t.native, GLint(level), 0, 0, GLint(face), w, h, 1, f->pixelFormat,
                                f->pixelType, data.data());
    } else if (compressed) {
        glCompressedTextureSubImage2D(t.native, GLint(level), 0, 0, w, h, f->internal, GLsizei(data.size()),
                                      data.data());
    } else {
        glTextureSubImage2D(t.native, GLint(level), 0, 0, w, h, f->pixelFormat, f->pixelType, data.data());
    }
}

// Rebuilds the smaller levels from the first in the GL texture; t.store is not touched. Textures
// with one level or a compressed format are left as they are.
void GlGpuBackend::GenerateMips(GpuTextureCore& t)
{
    MakeCurrent();
    if (t.native && t.levels > 1 && !GpuGetFormatInfo(t.format)->compressed)
        glGenerateTextureMipmap(t.native);
}

// Creates the buffer with its first contents, so b.data must already hold b.size bytes.
bool GlGpuBackend::CreateBuffer(GpuBufferCore& b)
{
    MakeCurrent();
    glCreateBuffers(1, &b.native);
    glNamedBufferData(b.native, b.size, b.data.data(),
                      (b.usage & GPUUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    return b.native != 0;
}

void GlGpuBackend::DestroyBuffer(GpuBufferCore& b)
{
    MakeCurrent();
    if (b.native)
        glDeleteBuffers(1, &b.native);
    b.native = 0;
}

// b.data holds the whole buffer, and this sends size bytes of it from offset on. With discard the
// old storage is given up first, so the driver need not wait for draws that still read it; bytes
// outside the range are then undefined until they are uploaded.
void GlGpuBackend::UploadBuffer(GpuBufferCore& b, uint32_t offset, uint32_t size, bool discard)
{
    MakeCurrent();
    if (discard) {
        glInvalidateBufferData(b.native);
        Count(GpuCallKind::Upload);
    }
    glNamedBufferSubData(b.native, offset, size, b.data.data() + offset);
    Count(GpuCallKind::Upload);
}

namespace {

// Gives the shader's name, or 0 with the failed shader deleted when the text does not compile.
// error may be null.
GLuint CompileGlsl(GLenum stage, const std::string& glsl, std::string* error)
{
    GLuint shader = glCreateShader(stage);
    const char* text = glsl.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
        DebugLog("GLSL compile", log);
        if (error)
            *error = log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

bool GlGpuBackend::CreateShader(GpuShaderCore& s)
{
    MakeCurrent();
    s.native = CompileGlsl(s.vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER, s.translated.glsl, nullptr);
    return s.native != 0;
}

// Finds or builds the program for a pair of shaders. After the cache it asks whether the vertex
// shader has to be adapted to what the pixel shader reads, and links the result. A failure is
// cached as 0, so a bad pair is tried once and not on each shader flush.
GLuint GlGpuBackend::ProgramFor(const GpuShaderCore& vs, const GpuShaderCore& ps, std::string* error)
{
    auto key = std::make_pair(vs.serial, ps.serial);
    auto it = programs_.find(key);
    if (it != programs_.end()) {
        if (!it->second && error)
            *error = "the pair did not link";
        return it->second;
    }
    GLuint vertex = vs.native;
    // An empty text means that the vertex shader fits as it is, and its own native object is
    // linked.
    std::string adapted = GpuLinkVertexText(vs.translated, ps.translated);
    if (!adapted.empty()) {
        // Three characters a varying describe the pixel shader's inputs, so pixel shaders with the
        // same inputs share one variant. Zero bytes do no harm, as std::string compares by length.
        std::string inputs;
        for (const GpuVarying& v : ps.translated.varyings)
            inputs += {char(v.semantic), char(v.components), char(v.kind)};
        auto variantKey = std::make_pair(vs.serial, inputs);
        auto variant = linkedVertexShaders_.find(variantKey);
        if (variant == linkedVertexShaders_.end()) {
            // A variant that does not compile is stored as 0 too; vertex is then 0 and no program
            // is made.
            GLuint compiled = CompileGlsl(GL_VERTEX_SHADER, adapted, error);
            Count(GpuCallKind::Create);
            variant = linkedVertexShaders_.emplace(variantKey, compiled).first;
        }
        vertex = variant->second;
    }
    GLuint program = 0;
    if (vertex) {
        program = glCreateProgram();
        glAttachShader(program, vertex);
        glAttachShader(program, ps.native);
        glLinkProgram(program);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        ++stats->programLinks;
        Count(GpuCallKind::Create);
        if (!ok) {
            char log[2048] = {};
            glGetProgramInfoLog(program, sizeof log - 1, nullptr, log);
            DebugLog("program link", log);
            if (error)
                *error = log;
            glDeleteProgram(program);
            program = 0;
        }
    }
    programs_[key] = program;
    return program;
}

// Links ahead of time: the program stays in the cache, where a later shader flush with this pair
// finds it.
bool GlGpuBackend::LinkProgram(const GpuShaderCore& vs, const GpuShaderCore& ps, std::string* error)
{
    MakeCurrent();
    return ProgramFor(vs, ps, error) != 0;
}

// Removes what was built from the shader, then the shader itself. The caches go by serial because
// GL may give a deleted name out again.
void GlGpuBackend::DestroyShader(GpuShaderCore& s)
{
    MakeCurrent();
    for (auto it = programs_.begin(); it != programs_.end();) {
        if (it->first.first == s.serial || it->first.second == s.serial) {
            // The program in use is unbound first; programValid_ then stops Draw until a shader
            // flush picks another pair.
            if (it->second == currentProgram_) {
                glUseProgram(0);
                currentProgram_ = 0;
                programValid_ = false;
            }
            glDeleteProgram(it->second);
            it = programs_.erase(it);
        } else {
            ++it;
        }
    }
    // Variants go with their vertex shader. Losing a pixel shader leaves them, as another with the
    // same inputs can still use them.
    for (auto it = linkedVertexShaders_.begin(); it != linkedVertexShaders_.end();) {
        if (it->first.first == s.serial) {
            glDeleteShader(it->second);
            it = linkedVertexShaders_.erase(it);
        } else {
            ++it;
        }
    }
    if (s.vertex && layoutShader_ == s.serial)
        layoutShader_ = ~0ull;
    glDeleteShader(s.native);
}

// A declaration has no GL object here, so the record of the layout made from it is what has to go.
void GlGpuBackend::DestroyDeclaration(GpuDeclarationCore& d)
{
    if (layoutDecl_ == d.serial)
        layoutDecl_ = ~0ull;
}

// Packs serial, face and level into one number: serial 5, face 2, level 1 gives 0x521. Level and
// face take four bits each, and ForgetFramebuffers gets the serial back by shifting right by 8. 0
// marks an empty slot.
uint64_t AttachmentKey(const GpuSurfaceRef& r)
{
    return r.core ? (r.core->serial << 8) | (uint64_t(r.face) << 4) | r.level : 0;
}

GLuint GlGpuBackend::Framebuffer(const GpuSurfaceRef* colour, size_t colourCount, const GpuSurfaceRef& depth)
{
    FramebufferKey key{};
    for (size_t i = 0; i < colourCount && i < 4; ++i)
        key[i] = AttachmentKey(colour[i]);
    key[4] = AttachmentKey(depth);
    auto it = framebuffers_.find(key);
    if (it != framebuffers_.end())
        return it->second;
    GLuint fbo = 0;
    glCreateFramebuffers(1, &fbo);
    Count(GpuCallKind::Create);
    auto attach = [&](GLenum point, const GpuSurfaceRef& r) {
        // One face of a cube is attached as a layer; attaching the whole texture would make a
        // layered framebuffer.
        if (r.core->kind == GpuTextureCore::Cube)
            glNamedFramebufferTextureLayer(fbo, point, r.core->native, GLint(r.level), GLint(r.face));
        else
            glNamedFramebufferTexture(fbo, point, r.core->native, GLint(r.level));
    };
    GLenum draw[4];
    GLsizei drawCount = 0;
    // drawCount runs to the last slot in use, and gaps get GL_NONE so that shader output i still
    // goes to attachment i. Slots 0 and 2 give three entries: attachment 0, none, attachment 2.
    for (size_t i = 0; i < colourCount && i < 4; ++i) {
        if (colour[i].core) {
            attach(GLenum(GL_COLOR_ATTACHMENT0 + i), colour[i]);
            draw[i] = GLenum(GL_COLOR_ATTACHMENT0 + i);
            drawCount = GLsizei(i + 1);
        } else {
            draw[i] = GL_NONE;
        }
    }
    if (depth.core)
        attach(GpuGetFormatInfo(depth.core->format)->stencil ? GL_DEPTH_STENCIL_ATTACHMENT
                                                             : GL_DEPTH_ATTACHMENT,
               depth);
    if (drawCount == 0) {
        glNamedFramebufferDrawBuffer(fbo, GL_NONE);
        glNamedFramebufferReadBuffer(fbo, GL_NONE);
    } else {
        glNamedFramebufferDrawBuffers(fbo, drawCount, draw);
        glNamedFramebufferReadBuffer(fbo, GL_COLOR_ATTACHMENT0);
    }
    GLenum status = glCheckNamedFramebufferStatus(fbo, GL_DRAW_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        DebugLog("framebuffer", "incomplete attachment set");
    framebuffers_[key] = fbo;
    return fbo;
}

// Drops the framebuffers in which a texture appears, on whichever face or level. If one of them is
// bound for drawing, GL goes back to the window's framebuffer, so a targets flush has to come
// before the next draw.
void GlGpuBackend::ForgetFramebuffers(uint64_t serial)
{
    for (auto it = framebuffers_.begin(); it != framebuffers_.end();) {
        bool names = false;
        for (uint64_t k : it->first)
            if (k && (k >> 8) == serial)
                names = true;
        if (names) {
            glDeleteFramebuffers(1, &it->second);
            it = framebuffers_.erase(it);
        } else {
            ++it;
        }
    }
}

// Joins the shader's inputs to the declaration's elements by usage and usage index and sets the
// attribute formats. The two serials decide whether there is work to do, so switching streams
// alone costs nothing here.
void GlGpuBackend::ApplyLayout(const GpuShadowState& s)
{
    uint64_t decl = s.declaration ? s.declaration->serial : 0;
    uint64_t vs = s.vertexShader ? s.vertexShader->serial : 0;
    if (decl == layoutDecl_ && vs == layoutShader_)
        return;
    layoutDecl_ = decl;
    layoutShader_ = vs;
    uint32_t used = 0;
    if (s.declaration && s.vertexShader) {
        for (const GpuShaderInput& in : s.vertexShader->translated.inputs) {
            const GpuVertexElement* found = nullptr;
            for (const GpuVertexElement& e : s.declaration->elements)
                if (e.usage == in.usage && e.usageIndex == in.usageIndex) {
                    found = &e;
                    break;
                }
            // An input without an element is left disabled and reads GL's constant attribute
            // value, by default 0, 0, 0, 1.
            if (!found)
                continue;
            const GlAttribType& a = kAttribTypes[found->type];
            bool integerType =
                a.type == GL_UNSIGNED_BYTE || a.type == GL_SHORT || a.type == GL_UNSIGNED_SHORT;
            if (in.integer && integerType && a.size != GL_BGRA)
                glVertexArrayAttribIFormat(vao_, in.location, a.size, a.type, found->offset);
            else
                glVertexArrayAttribFormat(vao_, in.location, a.size, a.type, a.normalised, found->offset);
            // The binding index is the stream number, the same index under which Flush attaches
            // the stream's buffer, so formats and buffers can change apart from each other.
            glVertexArrayAttribBinding(vao_, in.location, found->stream);
            glEnableVertexArrayAttrib(vao_, in.location);
            Count(GpuCallKind::Declaration, 3);
            used |= 1u << in.location;
        }
    }
    // Attributes left on by the previous layout would still fetch from their stream.
    for (uint32_t i = 0; i < 16; ++i)
        if (!(used & (1u << i))) {
            glDisableVertexArrayAttrib(vao_, i);
            Count(GpuCallKind::Declaration);
        }
}

// Brings GL in line with the shadow state for the groups named and leaves the rest as last set, so
// a change whose group is not named does not reach GL. d narrows the work further: bits for
// sampler stages, texture stages and streams, and register ranges for the constants.
void GlGpuBackend::Flush(const GpuShadowState& s, uint32_t groups, const GpuDirtyDetail& d)
{
    MakeCurrent();
    const uint32_t* rs = s.renderStates;
    if (groups & GPUGROUP_BLEND) {
        if (rs[GPURS_ALPHABLENDENABLE])
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
        uint32_t src = rs[GPURS_SRCBLEND], dst = rs[GPURS_DESTBLEND];
        // The BOTH values set the two factors at once, and the destination state is ignored.
        if (src == GPUBLEND_BOTHSRCALPHA) {
            src = GPUBLEND_SRCALPHA;
            dst = GPUBLEND_INVSRCALPHA;
        } else if (src == GPUBLEND_BOTHINVSRCALPHA) {
            src = GPUBLEND_INVSRCALPHA;
            dst = GPUBLEND_SRCALPHA;
        }
        // Alpha follows colour unless it is set apart; the copy comes after the rewrite above, so
        // it gets the rewritten factors.
        uint32_t srcA = src, dstA = dst, op = rs[GPURS_BLENDOP], opA = op;
        if (rs[GPURS_SEPARATEALPHABLENDENABLE]) {
            srcA = rs[GPURS_SRCBLENDALPHA];
            dstA = rs[GPURS_DESTBLENDALPHA];
            opA = rs[GPURS_BLENDOPALPHA];
        }
        glBlendFuncSeparate(Lookup(kBlend, src, GL_ONE), Lookup(kBlend, dst, GL_ZERO),
                            Lookup(kBlend, srcA, GL_ONE), Lookup(kBlend, dstA, GL_ZERO));
        glBlendEquationSeparate(Lookup(kBlendOp, op, GL_FUNC_ADD), Lookup(kBlendOp, opA, GL_FUNC_ADD));
        float c[4];
        ColourOf(rs[GPURS_BLENDFACTOR], c);
        glBlendColor(c[0], c[1], c[2], c[3]);
        Count(GpuCallKind::RenderState, 4);
    }
    if (groups & GPUGROUP_DEPTH) {
        if (rs[GPURS_ZENABLE])
            glEnable(GL_DEPTH_TEST);
        else
            glDisable(GL_DEPTH_TEST);
        glDepthMask(rs[GPURS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
        glDepthFunc(Lookup(kCompare, rs[GPURS_ZFUNC], GL_LEQUAL));
        float bias = Bits(rs[GPURS_DEPTHBIAS]), slope = Bits(rs[GPURS_SLOPESCALEDEPTHBIAS]);
        if (bias != 0.0f || slope != 0.0f) {
            glEnable(GL_POLYGON_OFFSET_FILL);
            glEnable(GL_POLYGON_OFFSET_LINE);
            // The bias state is a fraction of the depth range, while GL counts in smallest depth
            // steps. 16777216 is 2 to the 24th, the steps of a 24-bit buffer: a bias of 0.00001
            // becomes about 168 units.
            glPolygonOffset(slope, bias * 16777216.0f);
        } else {
            glDisable(GL_POLYGON_OFFSET_FILL);
            glDisable(GL_POLYGON_OFFSET_LINE);
        }
        Count(GpuCallKind::RenderState, 5);
    }
    if (groups & GPUGROUP_STENCIL) {
        if (rs[GPURS_STENCILENABLE])
            glEnable(GL_STENCIL_TEST);
        else
            glDisable(GL_STENCIL_TEST);
        // GL clamps the reference to the stencil range, so it is masked to eight bits first: 0x101
        // compares as 1, not as 255.
        glStencilFunc(Lookup(kCompare, rs[GPURS_STENCILFUNC], GL_ALWAYS), GLint(rs[GPURS_STENCILREF] & 0xFF),
                      rs[GPURS_STENCILMASK]);
        glStencilOp(Lookup(kStencilOp, rs[GPURS_STENCILFAIL], GL_KEEP),
                    Lookup(kStencilOp, rs[GPURS_STENCILZFAIL], GL_KEEP),
                    Lookup(kStencilOp, rs[GPURS_STENCILPASS], GL_KEEP));
        glStencilMask(rs[GPURS_STENCILWRITEMASK]);
        Count(GpuCallKind::RenderState, 4);
    }
    if (groups & GPUGROUP_RASTER) {
        uint32_t cull = rs[GPURS_CULLMODE];
        if (cull == GPUCULL_CW || cull == GPUCULL_CCW) {
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
            // Under the upper-left clip origin, GL_CW as the front face keeps what is clockwise on
            // screen: that is what culling counter-clockwise triangles means.
            glFrontFace(cull == GPUCULL_CCW ? GL_CW : GL_CCW);
            Count(GpuCallKind::RenderState, 3);
        } else {
            glDisable(GL_CULL_FACE);
            Count(GpuCallKind::RenderState);
        }
        uint32_t fill = rs[GPURS_FILLMODE];
        glPolygonMode(GL_FRONT_AND_BACK, fill == GPUFILL_POINT       ? GL_POINT
                                         : fill == GPUFILL_WIREFRAME ? GL_LINE
                                                                     : GL_FILL);
        scissorOn_ = rs[GPURS_SCISSORTESTENABLE] != 0;
        if (scissorOn_)
            glEnable(GL_SCISSOR_TEST);
        else
            glDisable(GL_SCISSOR_TEST);
        Count(GpuCallKind::RenderState, 2);
    }
    if (groups & GPUGROUP_COLOURMASK) {
        const uint32_t states[4] = {GPURS_COLORWRITEENABLE, GPURS_COLORWRITEENABLE1, GPURS_COLORWRITEENABLE2,
                                    GPURS_COLORWRITEENABLE3};
        for (GLuint i = 0; i < 4; ++i) {
            // Bits 0 to 3 are red, green, blue and alpha: a mask of 7 writes colour and leaves
            // alpha.
            uint32_t m = rs[states[i]];
            glColorMaski(i, (m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0);
        }
        Count(GpuCallKind::RenderState, 4);
    }
    if (groups & GPUGROUP_ALPHATEST) {
        // Core GL has no alpha test of its own, so the switch, the comparison and the eight-bit
        // reference go into the pixel fixup buffer as integers; the fourth fills up the 16 bytes.
        GLint fixup[4] = {rs[GPURS_ALPHATESTENABLE] ? 1 : 0, GLint(rs[GPURS_ALPHAFUNC]),
                          GLint(rs[GPURS_ALPHAREF] & 0xFF), 0};
        glNamedBufferSubData(psFixup_, 0, 16, fixup);
        Count(GpuCallKind::RenderState);
    }
    if (groups & GPUGROUP_SAMPLERS) {
        for (uint32_t st = 0; st < GpuMaxTextureStages; ++st) {
            if (!(d.samplerStages & (1u << st)))
                continue;
            const uint32_t* ss = s.samplerStates[st];
            GLuint smp = samplers_[st];
            glSamplerParameteri(smp, GL_TEXTURE_WRAP_S,
                                GLint(Lookup(kAddress, ss[GPUSAMP_ADDRESSU], GL_REPEAT)));
            glSamplerParameteri(smp, GL_TEXTURE_WRAP_T,
                                GLint(Lookup(kAddress, ss[GPUSAMP_ADDRESSV], GL_REPEAT)));
            glSamplerParameteri(smp, GL_TEXTURE_WRAP_R,
                                GLint(Lookup(kAddress, ss[GPUSAMP_ADDRESSW], GL_REPEAT)));
            bool minLinear = ss[GPUSAMP_MINFILTER] >= GPUTEXF_LINEAR;
            uint32_t mip = ss[GPUSAMP_MIPFILTER];
            // GL has one setting for minification and mip selection together: linear with point
            // mips gives GL_LINEAR_MIPMAP_NEAREST, and no mip filter gives GL_LINEAR or
            // GL_NEAREST, which sample the base level alone.
            GLint minFilter = mip == GPUTEXF_NONE ? (minLinear ? GL_LINEAR : GL_NEAREST)
                              : mip == GPUTEXF_POINT
                                  ? (minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST)
                                  : (minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR);
            glSamplerParameteri(smp, GL_TEXTURE_MIN_FILTER, minFilter);
            glSamplerParameteri(smp, GL_TEXTURE_MAG_FILTER,
                                ss[GPUSAMP_MAGFILTER] >= GPUTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
            glSamplerParameterf(smp, GL_TEXTURE_LOD_BIAS, Bits(ss[GPUSAMP_MIPMAPLODBIAS]));
            // The state names the most detailed level allowed, which is GL's lowest LOD: 2 keeps
            // mipmapped sampling off levels 0 and 1.
            glSamplerParameterf(smp, GL_TEXTURE_MIN_LOD, float(ss[GPUSAMP_MAXMIPLEVEL]));
            float border[4];
            ColourOf(ss[GPUSAMP_BORDERCOLOR], border);
            glSamplerParameterfv(smp, GL_TEXTURE_BORDER_COLOR, border);
            Count(GpuCallKind::SamplerState, 8);
            if (anisotropy_) {
                // Other filters are given 1, which undoes an earlier anisotropic setting on the
                // same sampler. For the anisotropic filter 0 becomes 1 and 40 becomes 16.
                float aniso = ss[GPUSAMP_MINFILTER] == GPUTEXF_ANISOTROPIC
                                  ? float(std::clamp<uint32_t>(ss[GPUSAMP_MAXANISOTROPY], 1, 16))
                                  : 1.0f;
                glSamplerParameterf(smp, GL_TEXTURE_MAX_ANISOTROPY, aniso);
                Count(GpuCallKind::SamplerState);
            }
        }
    }
    if (groups & GPUGROUP_TEXTURES)
        for (uint32_t st = 0; st < GpuMaxTextureStages; ++st)
            if (d.textureStages & (1u << st)) {
                GpuTextureCore* t = s.textures[st];
                // A multisampled texture cannot be read through an ordinary 2D sampler, so its
                // unit is left empty, as for a null stage.
                glBindTextureUnit(st, t && t->multiSample == GPUMULTISAMPLE_NONE ? t->native : 0);
                Count(GpuCallKind::Texture);
            }
    if (groups & GPUGROUP_SHADERS) {
        // Cleared first, so a missing shader or a pair that does not link makes Draw refuse
        // instead of running with an old program.
        programValid_ = false;
        if (s.vertexShader && s.pixelShader) {
            GLuint program = ProgramFor(*s.vertexShader, *s.pixelShader, nullptr);
            if (program != currentProgram_) {
                glUseProgram(program);
                currentProgram_ = program;
                Count(GpuCallKind::Shader);
            }
            programValid_ = program != 0;
        }
    }
    // A new vertex shader can have other inputs or locations, so the layout is checked for both
    // groups.
    if (groups & (GPUGROUP_DECLARATION | GPUGROUP_SHADERS))
        ApplyLayout(s);
    if (groups & GPUGROUP_STREAMS)
        for (uint32_t i = 0; i < GpuMaxStreams; ++i)
            if (d.streams & (1u << i)) {
                const GpuStreamState& st = s.streams[i];
                glVertexArrayVertexBuffer(vao_, i, st.buffer ? st.buffer->native : 0, st.offset,
                                          GLsizei(st.stride));
                // INSTANCEDATA | n: the stream advances once every n instances.
                GLuint divisor = (st.frequency & GPUSTREAMSOURCE_INSTANCEDATA)
                                     ? std::max(st.frequency & 0x3FFFFFFFu, 1u)
                                     : 0u;
                glVertexArrayBindingDivisor(vao_, i, divisor);
                Count(GpuCallKind::StreamSource, 2);
            }
    if (groups & GPUGROUP_INDICES) {
        glVertexArrayElementBuffer(vao_, s.indices ? s.indices->native : 0);
        Count(GpuCallKind::Indices);
    }
    if ((groups & GPUGROUP_VSCONSTANTS) && d.vsHi > d.vsLo) {
        // vsHi is one past the last register to send. With vsLo 4 and vsHi 10, 96 bytes go to byte
        // offset 64, taken from float index 16 on.
        glNamedBufferSubData(vsConstants_, GLintptr(d.vsLo) * 16, GLsizeiptr(d.vsHi - d.vsLo) * 16,
                             s.vsConstants + d.vsLo * 4);
        Count(GpuCallKind::VsConstants);
    }
    if ((groups & GPUGROUP_PSCONSTANTS) && d.psHi > d.psLo) {
        glNamedBufferSubData(psConstants_, GLintptr(d.psLo) * 16, GLsizeiptr(d.psHi - d.psLo) * 16,
                             s.psConstants + d.psLo * 4);
        Count(GpuCallKind::PsConstants);
    }
    if (groups & GPUGROUP_VIEWPORT) {
        const GpuViewport& v = s.viewport;
        glViewport(GLint(v.x), GLint(v.y), GLsizei(v.width), GLsizei(v.height));
        glDepthRangef(v.minZ, v.maxZ);
        // Half a pixel right and down puts pixel centres where Direct3D 9 has them. The vertical
        // shift is a 64th of a pixel short so that a centre lying exactly on an edge belongs to the
        // edge above it (Direct3D 9's top-left rule; under the flipped origin GL would give it to
        // the edge below).
        float fix[4] = {1.0f / float(std::max(v.width, 1u)), -(63.0f / 64.0f) / float(std::max(v.height, 1u)),
                        0.0f, 0.0f};
        // Clip space is 2 wide, so in a viewport of 800 by 600 half a pixel is 1/800 across and
        // 1/600 down. y is negative because clip space points up, and comes to about -0.00164
        // here.
        glNamedBufferSubData(vsFixup_, 0, 16, fix);
        Count(GpuCallKind::Viewport, 3);
    }
    if (groups & GPUGROUP_SCISSOR) {
        const GpuRect& r = s.scissor;
        // A rectangle with its edges crossed becomes empty; GL would raise an error for a negative
        // size.
        glScissor(r.left, r.top, std::max(r.right - r.left, 0), std::max(r.bottom - r.top, 0));
        Count(GpuCallKind::Scissor);
    }
    if (groups & GPUGROUP_TARGETS) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, Framebuffer(s.colour, 4, s.depth));
        Count(GpuCallKind::RenderTarget);
    }
}

// Draws with the state of the last flushes, setting up nothing but stream 0 for user memory. False
// means that no linked program is ready and nothing was drawn.
bool GlGpuBackend::Draw(const GpuShadowState& s, const GpuDrawCall& call)
{
    MakeCurrent();
    if (!programValid_)
        return false;
    GLenum mode = Lookup(kPrimitive, call.type, GL_TRIANGLES);
    switch (call.kind) {
    case GpuDrawCall::Arrays:
        glDrawArrays(mode, GLint(call.startVertex), GLsizei(call.vertexCount));
        break;
    case GpuDrawCall::Indexed: {
        bool wide = s.indices->format == GPUFMT_INDEX32;
        GLenum type = wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
        // With an index buffer attached GL takes this pointer as a byte offset: start index 100 is
        // byte 200 for 16-bit indices and 400 for 32-bit ones.
        const void* offset = reinterpret_cast<const void*>(uintptr_t(call.startIndex) * (wide ? 4 : 2));
        if (call.instances > 1)
            glDrawElementsInstancedBaseVertex(mode, GLsizei(call.vertexCount), type, offset,
                                              GLsizei(call.instances), call.baseVertex);
        else
            glDrawElementsBaseVertex(mode, GLsizei(call.vertexCount), type, offset, call.baseVertex);
        break;
    }
    case GpuDrawCall::UserPointer: {
        uint32_t size = call.vertexCount * call.userStride;
        // Rounds up to a multiple of 16: 100 becomes 112, and 112 stays.
        uint32_t start = (ringPos_ + 15) & ~15u;
        if (start + size > kRingSize) {
            // Draws already issued may still read the old contents; giving the storage up lets the
            // ring start again at 0 without waiting for them.
            glInvalidateBufferData(ring_);
            start = 0;
        }
        glNamedBufferSubData(ring_, start, size, call.userData);
        // The ring stands in for stream 0, so the layout must read the user's vertices from that
        // stream. The offset is in the binding, which is why the draw starts at vertex 0.
        glVertexArrayVertexBuffer(vao_, 0, ring_, start, GLsizei(call.userStride));
        glVertexArrayBindingDivisor(vao_, 0, 0);
        Count(GpuCallKind::Upload);
        Count(GpuCallKind::StreamSource, 2);
        ringPos_ = start + size;
        glDrawArrays(mode, 0, GLsizei(call.vertexCount));
        // The stream 0 binding now names the ring; the next flush of stream 0 replaces it.
        const GpuStreamState& st = s.streams[0];
        glVertexArrayVertexBuffer(vao_, 0, st.buffer ? st.buffer->native : 0, st.offset, GLsizei(st.stride));
        break;
    }
    }
    return true;
}

// Clears the framebuffer bound by the last targets flush, within the given rectangles; an empty
// list clears nothing. The write masks, scissor test and scissor rectangle stay as set here, so
// the colour mask, depth, stencil, raster and scissor groups have to be flushed again before a
// draw that relies on them.
void GlGpuBackend::Clear(const GpuShadowState&, const std::vector<GpuRect>& rects, uint32_t flags,
                         GpuColour colour, float z, uint32_t stencil)
{
    MakeCurrent();
    GLbitfield bits = 0;
    if (flags & GPUCLEAR_TARGET) {
        bits |= GL_COLOR_BUFFER_BIT;
        float c[4];
        ColourOf(colour, c);
        glClearColor(c[0], c[1], c[2], c[3]);
        // GL clears obey the write masks, so the masks of what is to be cleared are opened first,
        // here for colour and below for depth and stencil.
        for (GLuint i = 0; i < 4; ++i)
            glColorMaski(i, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    if (flags & GPUCLEAR_ZBUFFER) {
        bits |= GL_DEPTH_BUFFER_BIT;
        glClearDepthf(std::clamp(z, 0.0f, 1.0f));
        glDepthMask(GL_TRUE);
    }
    if (flags & GPUCLEAR_STENCIL) {
        bits |= GL_STENCIL_BUFFER_BIT;
        glClearStencil(GLint(stencil & 0xFF));
        glStencilMask(0xFF);
    }
    glEnable(GL_SCISSOR_TEST);
    for (const GpuRect& r : rects) {
        glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
        glClear(bits);
    }
    Count(GpuCallKind::Clear, 4 + 2 * rects.size());
}

// Copies one face and level back into memory. pixels is sized from the format's row pitch and row
// count and zeroed before GL writes to it, so it is not empty when a later step fails.
GpuResult GlGpuBackend::Read(const GpuSurfaceRef& r, std::vector<uint8_t>* pixels)
{
    MakeCurrent();
    const GlFormat* f = FindGlFormat(r.core->format);
    const GpuFormatInfo* info = GpuGetFormatInfo(r.core->format);
    if (!f || !r.core->native)
        return GPUERR_INVALIDCALL;
    uint32_t w = r.Width(), h = r.Height();
    pixels->assign(size_t(GpuRowPitch(r.core->format, w)) * GpuRowCount(r.core->format, h), 0);
    GLuint source = r.core->native;
    GLuint resolved = 0;
    if (r.core->multiSample != GPUMULTISAMPLE_NONE) {
        // Resolve into a plain texture first.
        glCreateTextures(GL_TEXTURE_2D, 1, &resolved);
        glTextureStorage2D(resolved, 1, f->internal, GLsizei(w), GLsizei(h));
        GLuint fbos[2];
        glCreateFramebuffers(2, fbos);
        GLenum point = info->depth ? (info->stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT)
                                   : GL_COLOR_ATTACHMENT0;
        glNamedFramebufferTexture(fbos[0], point, source, 0);
        glNamedFramebufferTexture(fbos[1], point, resolved, 0);
        // An enabled scissor test would clip the resolve and leave part of the result undefined.
        glDisable(GL_SCISSOR_TEST);
        glBlitNamedFramebuffer(fbos[0], fbos[1], 0, 0, GLint(w), GLint(h), 0, 0, GLint(w), GLint(h),
                               info->depth ? GL_DEPTH_BUFFER_BIT | (info->stencil ? GL_STENCIL_BUFFER_BIT : 0)
                                           : GL_COLOR_BUFFER_BIT,
                               GL_NEAREST);
        RestoreScissor();
        glDeleteFramebuffers(2, fbos);
        source = resolved;
    }
    // r.face is the z offset: it picks the cube face and has to be 0 for a plain texture.
    if (info->compressed)
        glGetCompressedTextureSubImage(source, GLint(r.level), 0, 0, GLint(r.face), GLsizei(w), GLsizei(h), 1,
                                       GLsizei(pixels->size()), pixels->data());
    else
        glGetTextureSubImage(source, GLint(r.level), 0, 0, GLint(r.face), GLsizei(w), GLsizei(h), 1,
                             f->pixelFormat, f->pixelType, GLsizei(pixels->size()), pixels->data());
    if (resolved)
        glDeleteTextures(1, &resolved);
    return glGetError() == GL_NO_ERROR ? GPU_OK : GPUERR_INVALIDCALL;
}

// Copies or scales between two surfaces through cached framebuffers, without changing which one is
// bound for drawing. The source's format alone decides between colour and depth, so both surfaces
// have to be of the same kind.
GpuResult GlGpuBackend::Blit(const GpuSurfaceRef& src, const GpuRect& sr, const GpuSurfaceRef& dst,
                             const GpuRect& dr, GpuTextureFilterType filter)
{
    MakeCurrent();
    const GpuFormatInfo* info = GpuGetFormatInfo(src.core->format);
    GpuSurfaceRef none;
    GLuint from = info->depth ? Framebuffer(nullptr, 0, src) : Framebuffer(&src, 1, none);
    GLuint to = info->depth ? Framebuffer(nullptr, 0, dst) : Framebuffer(&dst, 1, none);
    bool sameSize = sr.right - sr.left == dr.right - dr.left && sr.bottom - sr.top == dr.bottom - dr.top;
    GLbitfield mask =
        info->depth ? GL_DEPTH_BUFFER_BIT | (info->stencil ? GL_STENCIL_BUFFER_BIT : 0) : GL_COLOR_BUFFER_BIT;
    // GL allows linear filtering for colour only, and a copy at equal size needs none.
    GLenum glFilter = (!info->depth && !sameSize && filter >= GPUTEXF_LINEAR) ? GL_LINEAR : GL_NEAREST;
    // A multisampled source can be resolved but not scaled in one blit.
    if (src.core->multiSample != GPUMULTISAMPLE_NONE && !sameSize)
        return GPUERR_INVALIDCALL;
    glDisable(GL_SCISSOR_TEST);
    glBlitNamedFramebuffer(from, to, sr.left, sr.top, sr.right, sr.bottom, dr.left, dr.top, dr.right,
                           dr.bottom, mask, glFilter);
    RestoreScissor();
    return GPU_OK;
}

// Copies the back buffer to the window and swaps. Unequal sizes are scaled with linear filtering;
// equal ones are copied texel for texel.
GpuResult GlGpuBackend::Present(const GpuSurfaceRef& backBuffer)
{
    MakeCurrent();
    GpuSurfaceRef none;
    GLuint from = Framebuffer(&backBuffer, 1, none);
    uint32_t w = 0, h = 0;
    GetDrawableSize(&w, &h);
    uint32_t bw = backBuffer.Width(), bh = backBuffer.Height();
    glDisable(GL_SCISSOR_TEST);
    // Rows run top first in the back buffer and bottom first in the window.
    glBlitNamedFramebuffer(from, 0, 0, 0, GLint(bw), GLint(bh), 0, GLint(h), GLint(w), 0, GL_COLOR_BUFFER_BIT,
                           (w == bw && h == bh) ? GL_NEAREST : GL_LINEAR);
    RestoreScissor();
    DriverAllocations driver;
    SDL_GL_SwapWindow(window_);
    return GPU_OK;
}

// Sets the bindings of Initialise again and spoils the records that let calls be skipped, so
// nothing rests on what the context held before. Blend, depth and the other flushed groups are not
// restored here and have to be flushed in full. The cached GL objects stay.
void GlGpuBackend::InvalidateCaches()
{
    MakeCurrent();
    glBindVertexArray(vao_);
    glBindBufferBase(GL_UNIFORM_BUFFER, GpuVsConstantBinding, vsConstants_);
    glBindBufferBase(GL_UNIFORM_BUFFER, GpuPsConstantBinding, psConstants_);
    glBindBufferBase(GL_UNIFORM_BUFFER, GpuVsFixupBinding, vsFixup_);
    glBindBufferBase(GL_UNIFORM_BUFFER, GpuPsFixupBinding, psFixup_);
    for (uint32_t i = 0; i < GpuMaxTextureStages; ++i)
        glBindSampler(i, samplers_[i]);
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Not 0, which is a real setting (no program) and could match the next one, leaving
    // glUseProgram uncalled.
    currentProgram_ = ~0u;
    layoutDecl_ = layoutShader_ = ~0ull;
    Count(GpuCallKind::Other, 10);
}

} // namespace

// Must run before the window is created, since SDL picks the window's pixel format from these
// values then. Depth and stencil are 0 because the scene is drawn in the layer's own textures and
// Present copies colour alone.
void PrepareGlGpuWindowAttributes()
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
}

namespace {

// Wraps a window in a device, or gives null. With ownWindow the window and the video subsystem
// must also be released on failure: dropWindow does it until the back end exists, the back end's
// destructor after OwnWindow.
GpuDevice* MakeGlDevice(SDL_Window* window, const GpuPresentParameters& params, bool ownWindow)
{
    if (!window)
        return nullptr;
    auto dropWindow = [&] {
        if (ownWindow) {
            SDL_DestroyWindow(window);
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
    };
    PrepareGlGpuWindowAttributes();
    DriverAllocations driver;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        dropWindow();
        return nullptr;
    }
    if (SDL_GL_MakeCurrent(window, context) != 0) {
        SDL_GL_DeleteContext(context);
        dropWindow();
        return nullptr;
    }
    // From here the back end owns the context, and its destructor deletes it.
    auto backend = std::make_unique<GlGpuBackend>(window, context);
    if (ownWindow)
        backend->OwnWindow();
    if (!backend->Initialise())
        return nullptr; // the back end deletes the context (and an owned window)
    GpuDevice* device = CreateGpuDeviceCore(std::move(backend), params);
    // The back buffer starts black; the first clear also makes the driver's lazily built state.
    if (device)
        device->Clear(0, nullptr,
                      uint32_t(GPUCLEAR_TARGET) |
                          (params.enableAutoDepthStencil ? uint32_t(GPUCLEAR_ZBUFFER) : 0u),
                      0xFF000000, 1.0f, 0);
    return device;
}

} // namespace

// The window stays the caller's and has to outlive the device, whose destructor makes it current
// once more. PrepareGlGpuWindowAttributes belongs before the window's creation.
GpuDevice* CreateGlGpuDevice(SDL_Window* window, const GpuPresentParameters& params)
{
    return MakeGlDevice(window, params, false);
}

// Makes a device over a hidden window that goes with it. Null for a zero side or one above 16384,
// and when SDL or the context fails.
GpuDevice* CreateHiddenGlGpuDevice(uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0 || width > 16384 || height > 16384)
        return nullptr;
    DriverAllocations driver;
    // SDL counts these calls, so a video subsystem that was already running survives the matching
    // SDL_QuitSubSystem.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return nullptr;
    PrepareGlGpuWindowAttributes();
    SDL_Window* window = SDL_CreateWindow("Zyfor GPU", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          int(width), int(height), SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    GpuPresentParameters params;
    params.backBufferWidth = width;
    params.backBufferHeight = height;
    // true hands over the window and the video subsystem, also when the call fails.
    return MakeGlDevice(window, params, true);
}
