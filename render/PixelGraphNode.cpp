// The node base: shader caches and material texture binding.
#include "render/PixelGraphNode.h"

#include "platform/gpu/GpuDevice.h"
#include "render/Material.h"
#include "render/ShaderCache.h"
#include "render/ShaderText.h"
#include "render/Texture.h"
#include "render/TextureTable.h"

#include <cstring>

namespace {

// Empty also describes an entry whose compile gave no shader without the failure count rising, so
// the next request writes the text and tries again.
enum EntryState : uint8_t
{
    EntryEmpty = 0,
    EntryMade = 1,
    EntryFailed = 2, // no text, or the text did not compile: not tried again
};

// Owns one reference to its shader. The pointer is null in every state but EntryMade.
template <typename T> struct Entry
{
    T* shader = nullptr;
    EntryState state = EntryEmpty;
};

template <typename T> void ReleaseEntry(Entry<T>& e)
{
    if (e.shader)
        e.shader->Release();
    // Resetting the entry means a second release finds null and does nothing.
    e = Entry<T>();
}

// One text buffer for the node texts, as the generators run on the main thread only.
ShaderTextBuffer& NodeText()
{
    // Each Create function writes its text here and compiles it before another text can replace
    // it.
    static ShaderTextBuffer text;
    return text;
}

} // namespace

// Flat arrays indexed by the combination: a draw of a known combination costs one array read.
struct PixelGraphNode::Cache
{
    Entry<GpuVertexShader> vertex[VertexVariants][LightFlagLimit][2];
    // The 5 covers lighting models 0 to 4, and the last index is the bump flag.
    Entry<GpuPixelShader> pixel[LightFlagLimit][5][2];
    Entry<GpuVertexShader> shadowVertex[2][2];
    Entry<GpuPixelShader> shadowPixel;
};

PixelGraphNode::PixelGraphNode(const char* tag) : cache_(std::make_unique<Cache>())
{
    // Copies at most 8 characters; the ninth byte of tag_ stays zero from its initialiser, so a
    // full-length tag such as MRWKLAND is still terminated.
    if (tag)
        std::strncpy(tag_, tag, 8);
}

// Entries hold raw pointers without a destructor, so the shaders must be released here, before
// cache_ frees the arrays.
PixelGraphNode::~PixelGraphNode()
{
    for (auto& variant : cache_->vertex)
        for (auto& flags : variant)
            for (auto& e : flags)
                ReleaseEntry(e);
    for (auto& flags : cache_->pixel)
        for (auto& model : flags)
            for (auto& e : model)
                ReleaseEntry(e);
    for (auto& s : cache_->shadowVertex)
        for (auto& e : s)
            ReleaseEntry(e);
    ReleaseEntry(cache_->shadowPixel);
}

namespace {

// Compiles the text left in the node buffer when `written`; a failure is remembered only when
// the compiler ran and refused the text (not when no device was there to compile for).
template <typename T, typename Compile> T* Fill(Entry<T>& e, bool written, Compile compile, int& compiles)
{
    if (e.state == EntryMade)
        return e.shader;
    if (e.state == EntryFailed)
        return nullptr;
    // No text marks the combination as failed at once, and it does not count as a compile.
    if (!written) {
        e.state = EntryFailed;
        return nullptr;
    }
    // Tells a refused text from a compile that could not run. If the count goes from 3 to 4 the
    // entry becomes failed; if it stays at 3 the entry stays empty.
    const uint64_t failuresBefore = GetShaderCacheStats().failures;
    ++compiles;
    e.shader = compile();
    if (e.shader)
        e.state = EntryMade;
    else if (GetShaderCacheStats().failures != failuresBefore)
        e.state = EntryFailed;
    return e.shader;
}

GpuVertexShader* CompileNodeVertexText()
{
    return CompileVertexShaderText(NodeText().Text(), NodeText().Length());
}

GpuPixelShader* CompileNodePixelText()
{
    return CompilePixelShader(NodeText().Text());
}

} // namespace

GpuVertexShader* PixelGraphNode::CreateVertexShader(bool skinned, bool instanced, int flags, bool bump)
{
    // The flags index a fixed array, so they are checked before the lookup.
    if (flags < 0 || flags >= LightFlagLimit)
        return nullptr;
    // Skinning wins when both flags are set. WriteVertexShader is given flags derived from the
    // variant, so the text matches the entry it is stored under.
    const int variant = skinned ? 1 : (instanced ? 2 : 0);
    Entry<GpuVertexShader>& e = cache_->vertex[variant][flags][bump ? 1 : 0];
    // Also covers failed entries: their null shader is returned without writing the text again.
    if (e.state != EntryEmpty)
        return e.shader;
    bool written = WriteVertexShader(NodeText(), variant == 1, variant == 2, flags, bump);
    return Fill(e, written, &CompileNodeVertexText, compiles_);
}

GpuPixelShader* PixelGraphNode::CreatePixelShader(int flags, int model, bool bump)
{
    // Flags and model both index the cache, so an unknown model has to be turned away before the
    // lookup.
    if (flags < 0 || flags >= LightFlagLimit || !IsKnownLightingModel(model))
        return nullptr;
    Entry<GpuPixelShader>& e = cache_->pixel[flags][model][bump ? 1 : 0];
    if (e.state != EntryEmpty)
        return e.shader;
    bool written = WritePixelShader(NodeText(), flags, model, bump);
    return Fill(e, written, &CompileNodePixelText, compiles_);
}

// Unlike the main vertex shaders, skinned with instanced has its own entry here, and both flags
// reach the generator unchanged.
GpuVertexShader* PixelGraphNode::CreateShadowVertexShader(bool skinned, bool instanced)
{
    Entry<GpuVertexShader>& e = cache_->shadowVertex[skinned ? 1 : 0][instanced ? 1 : 0];
    if (e.state != EntryEmpty)
        return e.shader;
    bool written = WriteShadowVertexShader(NodeText(), skinned, instanced);
    return Fill(e, written, &CompileNodeVertexText, compiles_);
}

GpuPixelShader* PixelGraphNode::CreateShadowPixelShader()
{
    Entry<GpuPixelShader>& e = cache_->shadowPixel;
    if (e.state != EntryEmpty)
        return e.shader;
    // A node that keeps the base version gets false here, so its entry turns failed at the first
    // request and later ones return null directly.
    bool written = WriteShadowPixelShader(NodeText());
    return Fill(e, written, &CompileNodePixelText, compiles_);
}

void BindMaterialTexture(NodeDrawContext& context, int slot, const Material& material,
                         const MaterialDescriptor& descriptor)
{
    if (slot < 0 || slot >= Material::TextureSlots)
        return;
    int id = material.textures[slot];
    if (id == 0)
        id = descriptor.textures[slot].kind == MaterialDescriptor::TextureSlotKindCubeMap
                 ? context.PlaceholderCubeMap()
                 : context.PlaceholderTexture();
    context.SetTexture(slot, id);
    const Texture* texture = GetTexture(id);
    // An id without a texture counts as kind 0 and is sampled like an ordinary 2D texture.
    const uint32_t kind = texture ? texture->kind : 0;
    int filter = 0;
    int address = 1;
    // Environment maps ignore the material's point-sampling flag and its address mode.
    if (kind & kTextureEnvironmentMask) {
        filter = 1;
    } else {
        filter = (material.flags & MaterialPointSampling) ? 0 : 2;
        // Address mode 0 in the material means not set and becomes 1, wrap.
        address = material.addressModes[slot] ? material.addressModes[slot] : 1;
    }
    context.SetSamplerFilter(slot, filter);
    context.SetSamplerAddress(slot, address);
}
