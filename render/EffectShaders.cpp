/*
 * Supplies the pixel shaders for screen-space drawing and runs the two-pass blur built on them.
 * Each setter pairs a shader text with a vertex shader kind through BindFixed, and some also bind
 * stage 0 or load a colour; the caller then draws. Colours and blur taps share the pixel constants
 * from c0 up, so the constants for a draw must be loaded after those of the previous draw have
 * been used. BlurTexture ties the parts together: it streams one quad through the shared vertex
 * buffer and draws it twice, across into a temporary and then down into the target.
 */
#include "render/EffectShaders.h"

#include "core/Engine.h"
#include "platform/gpu/GpuDevice.h"
#include "render/DynamicVertexBuffer.h"
#include "render/PixelShaderState.h"
#include "render/RenderDevice.h"
#include "render/VertexDeclSet.h"
#include "render/VertexPacking.h"
#include "render/VertexShaderManager.h"

#include <cmath>

namespace {

const char* const kTextureColourText = "sampler2D\tTexture0:register(s0);\n"
                                       "float4\t\tConstant0:register(c0);\n"
                                       "float4\tmain(\n"
                                       "\t\t\tfloat2\t\tTexCoord:TEXCOORD0\n"
                                       "\t\t\t):COLOR\n"
                                       "{\n"
                                       "\treturn (tex2D(Texture0,TexCoord)*Constant0);\n"
                                       "}\n";

// Maps grey onto a ramp from black through the colour to white. Grey 0.25 gives half the colour,
// 0.5 gives the colour itself from either branch, and 0.75 gives half the colour plus 0.5.
// Colour.a then mixes this with plain grey, so at alpha 0 the picture is simply desaturated; the
// texture's own alpha passes through.
const char* const kColouriseText = "sampler2D\tTexture0:register(s0);\n"
                                   "float4\t\tColour:register(c0);\n"
                                   "float4\tmain(\n"
                                   "\t\t\tfloat2\t\tTexCoord:TEXCOORD0\n"
                                   "\t\t\t):COLOR\n"
                                   "{\n"
                                   "\tfloat4\t\tSample=tex2D(Texture0,TexCoord);\n"
                                   "\tfloat\t\tGrey=dot(Sample.rgb,float3(0.299,0.587,0.114));\n"
                                   "\tfloat3\t\tPure;\n"
                                   "\tif\t(Grey<0.5)\n"
                                   "\t{\n"
                                   "\t\tPure=Colour.rgb*Grey*2;\n"
                                   "\t}\n"
                                   "\telse\n"
                                   "\t{\n"
                                   "\t\tfloat\t\tLerp=(Grey-0.5)*2;\n"
                                   "\t\tPure=Colour.rgb*(1-Lerp)+Lerp;\n"
                                   "\t}\n"
                                   "\treturn float4(Pure*Colour.a+Grey*(1-Colour.a),Sample.a);\n"
                                   "}\n";

const char* const kTextureText = "sampler2D\tTexture0:register(s0);\n"
                                 "float4\tmain(\n"
                                 "\t\t\tfloat2\t\tTexCoord:TEXCOORD0\n"
                                 "\t\t\t):COLOR\n"
                                 "{\n"
                                 "\treturn (tex2D(Texture0,TexCoord));\n"
                                 "}\n";

// Colour.a is the strength: 0 returns the texel unchanged, 1 replaces it with the colour scaled by
// the texel's brightness. The mix covers alpha too, so at full strength the output alpha is the
// brightness, not the texture's alpha.
const char* const kTintText = "sampler2D\tTexture0:register(s0);\n"
                              "float4\t\tColour:register(c0);\n"
                              "float4\tmain(\n"
                              "\t\t\tfloat2\t\tTexCoord:TEXCOORD0\n"
                              "\t\t\t):COLOR\n"
                              "{\n"
                              "\tfloat4\t\tSample=tex2D(Texture0,TexCoord);\n"
                              "\tfloat\t\tIntensity=dot(Sample.rgb,float3(0.299,0.587,0.114));\n"
                              "\treturn Sample*(1-Colour.a)+Colour*Intensity*Colour.a;\n"
                              "}\n";

const char* const kGlyphText = "sampler2D\tTexture0:register(s0);\n"
                               "float4\tmain(\n"
                               "\t\t\tfloat2\t\tTexCoord:TEXCOORD0,\n"
                               "\t\t\tfloat4\t\tColour:COLOR0\n"
                               "\t\t\t):COLOR\n"
                               "{\n"
                               "\treturn tex2D(Texture0,TexCoord)*Colour;\n"
                               "}\n";

// Needs two textures, the picture on stage 0 and its blurred copy on stage 1; the setter binds
// neither. The blur is added at double strength.
const char* const kGlowCombineText = "sampler2D\tTexture0:register(s0);\n"
                                     "sampler2D\tTexture1:register(s1);\n"
                                     "float4\tmain(\n"
                                     "\t\t\tfloat2\t\tTexCoord:TEXCOORD0\n"
                                     "\t\t\t):COLOR\n"
                                     "{\n"
                                     "\tfloat4\t\tMainPix=tex2D(Texture0,TexCoord);\n"
                                     "\tfloat4\t\tBlurPix=tex2D(Texture1,TexCoord);\n"
                                     "\treturn MainPix+BlurPix*2;\n"
                                     "}\n";

// Each Weights entry holds a texture offset in xy and its weight in w, the layout SetBlurWeights
// uploads. Output alpha is forced to 1.
const char* const kBlurText = "sampler2D\tTexture0:register(s0);\n"
                              "float4\t\tWeights[7]:register(c0);\n"
                              "float4\tmain(\n"
                              "\t\t\tfloat2\t\tTexCoord:TEXCOORD0\n"
                              "\t\t\t):COLOR\n"
                              "{\n"
                              "\tfloat4\t\tColour=0;\n"
                              "\tfor\t(int x=0;x<7;x++)\n"
                              "\t{\n"
                              "\t\tColour+=tex2D(Texture0,TexCoord+Weights[x].xy)*Weights[x].w;\n"
                              "\t}\n"
                              "\treturn float4(Colour.rgb,1);\n"
                              "}\n";

// Each tap is also scaled by one minus its alpha, so opaque texels add nothing and fully
// transparent ones count in full. The sum is not rescaled for the taps lost this way, so areas
// near opaque texels come out darker.
const char* const kAlphaBlurText = "sampler2D\tTexture0:register(s0);\n"
                                   "float4\t\tWeights[7]:register(c0);\n"
                                   "float4\tmain(\n"
                                   "\t\t\tfloat2\t\tTexCoord:TEXCOORD0\n"
                                   "\t\t\t):COLOR\n"
                                   "{\n"
                                   "\tfloat4\t\tColour=0;\n"
                                   "\tfor\t(int x=0;x<7;x++)\n"
                                   "\t{\n"
                                   "\t\tfloat4\t\tPix=tex2D(Texture0,TexCoord+Weights[x].xy);\n"
                                   "\t\tColour+=Pix*Weights[x].w*(1-Pix.a);\n"
                                   "\t}\n"
                                   "\treturn Colour;\n"
                                   "}\n";

// Binds a slot's shader (compiled on first use) and its vertex shader kind.
void BindFixed(int slot, int vertexKind)
{
    // Without a shader the pixel shader bound before stays in place, while the vertex shader is
    // still requested.
    if (PixelShaderState* state = EnginePixelShaders())
        if (GpuPixelShader* shader = state->FixedShader(slot, EffectShaderText(slot)))
            state->SetPixelShader(shader);
    if (VertexShaderManager* vertex = EngineVertexShaders())
        vertex->GetFixedVertexShader(vertexKind);
}

void BindStage0(GpuBaseTexture* texture)
{
    if (RenderDevice* device = EngineRenderDevice(); device && device->Gpu())
        device->BindTextureObject(texture, 0);
}

} // namespace

const char* EffectShaderText(int slot)
{
    switch (slot) {
    case kFixedPsTextureColour:
        return kTextureColourText;
    case kFixedPsColourise:
        return kColouriseText;
    case kFixedPsVertexColour:
        return kVertexColourPixelShaderText;
    case kFixedPsTexture:
        return kTextureText;
    case kFixedPsTint:
        return kTintText;
    case kFixedPsGlyph:
        return kGlyphText;
    case kFixedPsGlowCombine:
        return kGlowCombineText;
    case kFixedPsBlur:
        return kBlurText;
    case kFixedPsAlphaBlur:
        return kAlphaBlurText;
    default:
        return nullptr;
    }
}

void SetTextureColourShader(GpuBaseTexture* texture, ArgbColour colour)
{
    BindStage0(texture);
    // Goes to c0, the register the shader text declares for its colour.
    SetPixelShaderColour(colour, 0);
    BindFixed(kFixedPsTextureColour, kFixedVsScreenTexture);
}

void SetColouriseShader(GpuBaseTexture* texture, ArgbColour colour)
{
    BindStage0(texture);
    SetPixelShaderColour(colour, 0);
    BindFixed(kFixedPsColourise, kFixedVsScreenTexture);
}

void SetTextureShader(int textureId)
{
    // Id 0 means no texture and draws the placeholder.
    if (RenderDevice* device = EngineRenderDevice(); device && device->Gpu())
        device->SetTexture(0, textureId ? textureId : device->PlaceholderTexture());
    BindFixed(kFixedPsTexture, kFixedVsScreenTexture);
}

// Leaves stage 0 alone, so the caller binds the texture to be tinted.
void SetTintShader(const ColourF& tint)
{
    SetPixelShaderColourF(tint, 0);
    BindFixed(kFixedPsTint, kFixedVsScreenTexture);
}

void SetGlyphShader()
{
    // Through the manager's cache: an upload behind its back would leave the cache holding the
    // camera's projection, and the camera's next upload of it would be skipped.
    if (VertexShaderManager* vertex = EngineVertexShaders())
        vertex->SetMatrixConstant(IdentityMatrix(), kVsRegProj);
    // Colour arrives with each vertex, so no pixel constant is loaded and differently coloured
    // glyphs can share a draw.
    BindFixed(kFixedPsGlyph, kFixedVsClipColourTexture);
}

void SetGlowCombineShader()
{
    BindFixed(kFixedPsGlowCombine, kFixedVsScreenTexture);
}

// Only picks the shader; the taps must come from SetBlurWeights before the draw.
void SetBlurShader()
{
    BindFixed(kFixedPsBlur, kFixedVsScreenTexture);
}

void SetAlphaBlurShader()
{
    BindFixed(kFixedPsAlphaBlur, kFixedVsScreenTexture);
}

// Fills a symmetric bell curve for offsets -3 to 3, then scales it to a sum of 1.05. The result is
// about 0.061, 0.132, 0.210, 0.245, 0.210, 0.132, 0.061. The square root divides every entry
// alike, so the scaling cancels it. A flat area gains 5% per pass, or about 10% after two plain
// passes.
void BlurWeights(float out[7])
{
    float sum = 0.0f;
    for (int k = -3; k <= 3; ++k) {
        out[k + 3] = std::exp(float(k * k) * -0.154321f) / std::sqrt(20.357519f);
        sum += out[k + 3];
    }
    for (int i = 0; i < 7; ++i)
        out[i] *= 1.05f / sum;
}

// step is the distance between taps in texture coordinates: with 0.01 the taps run from -0.03 to
// 0.03 along one axis. Overwrites c0 to c6, including a colour set earlier.
void SetBlurWeights(bool horizontal, float step)
{
    RenderDevice* device = EngineRenderDevice();
    if (!device || !device->Gpu())
        return;
    float weights[7];
    BlurWeights(weights);
    float taps[7][4];
    for (int k = -3; k <= 3; ++k) {
        const float offset = float(k) * step;
        taps[k + 3][0] = horizontal ? offset : 0.0f;
        taps[k + 3][1] = horizontal ? 0.0f : offset;
        taps[k + 3][2] = 0.0f;
        taps[k + 3][3] = weights[k + 3];
    }
    device->Gpu()->SetPixelShaderConstantF(0, &taps[0][0], 7);
}

// ---- The two-pass blur of the render device -----------------------------------------------------

void RenderDevice::BlurTexture(GpuTexture* first, GpuTexture* target, GpuTexture* temporary, int mode)
{
    if (!gpu_ || !target || !temporary || resetPending_)
        return;
    GpuSurface* targetSurface = nullptr;
    GpuSurface* tempSurface = nullptr;
    if (GpuFailed(target->GetSurfaceLevel(0, &targetSurface)) || !targetSurface ||
        GpuFailed(temporary->GetSurfaceLevel(0, &tempSurface)) || !tempSurface) {
        // One surface may have been obtained before the other failed, and its reference has to be
        // given back.
        GpuSafeRelease(targetSurface);
        GpuSafeRelease(tempSurface);
        return;
    }
    // The target may serve as its own source, because the first pass writes only to the temporary
    // and the target is not written until it has been read.
    GpuTexture* source = first ? first : target;
    GpuSurfaceDesc sourceDesc{}, tempDesc{}, targetDesc{};
    source->GetLevelDesc(0, &sourceDesc);
    temporary->GetLevelDesc(0, &tempDesc);
    target->GetLevelDesc(0, &targetDesc);
    const float w = float(sourceDesc.width ? sourceDesc.width : 1);
    const float h = float(sourceDesc.height ? sourceDesc.height : 1);

    // Plain overwriting is wanted: no blending, alpha test or depth. Clamping keeps taps beyond an
    // edge from fetching the opposite side. Of these states only culling is set again at the end;
    // the others, the colour target and the viewport stay as the passes leave them.
    SetAlphaTest(0, 0);
    SetBlendMode(kBlendOff);
    SetDepthMode(0, 0, 0);
    SetCullMode(GPUCULL_NONE);
    SetSamplerAddress(0, GPUTADDRESS_CLAMP);
    SetSamplerFilter(0, 1, 0);
    // Kind 3 has to agree with the lock, the 16-byte vertex spacing below and both draws.
    if (VertexDeclSet* decls = engine_.Parts().vertexDecls)
        decls->Select(3);

    // Pixel centres on texel centres of the first source, for both passes.
    DynamicVertexBuffer* shared = SharedVertexBuffer();
    uint32_t firstVertex = 0;
    uint8_t* vertices = shared ? static_cast<uint8_t*>(shared->Lock(3, 4, &firstVertex)) : nullptr;
    if (vertices) {
        // Clip space is 2 units wide, so 1/w is half a pixel on a viewport of the source's width:
        // for w = 256 the quad runs from -1.00390625 to 0.99609375. Without the shift, samples
        // would fall between texels and add blur of their own.
        const float x0 = -1.0f - 1.0f / w, x1 = 1.0f - 1.0f / w;
        const float y0 = 1.0f + 1.0f / h, y1 = -1.0f + 1.0f / h;
        PackPositionUvVertex(vertices, Vec3(x0, y0, 0.0f), 0.0f, 0.0f);
        PackPositionUvVertex(vertices + 16, Vec3(x1, y0, 0.0f), 1.0f, 0.0f);
        PackPositionUvVertex(vertices + 32, Vec3(x1, y1, 0.0f), 1.0f, 1.0f);
        PackPositionUvVertex(vertices + 48, Vec3(x0, y1, 0.0f), 0.0f, 1.0f);
        shared->Unlock();
        const GpuViewport viewport{0, 0, tempDesc.width, tempDesc.height, 0.0f, 1.0f};

        // Across, into the temporary.
        ClearTextureStage(0);
        SetColourTarget(tempSurface);
        gpu_->SetViewport(viewport);
        // Any other mode keeps the pixel shader the caller bound, in both passes.
        if (mode == 0)
            SetAlphaBlurShader();
        else if (mode == 1)
            SetBlurShader();
        // Requested for every mode, since a caller's own pixel shader still needs the screen
        // quad's vertex shader.
        if (VertexShaderManager* vertex = engine_.Parts().vertexShaders)
            vertex->GetFixedVertexShader(kFixedVsScreenTexture);
        BindTextureObject(source, 0);
        SetBlurWeights(true, 1.0f / (w + 1.0f));
        DrawDynamic(GPUPT_TRIANGLEFAN, firstVertex, 2, shared, 3);

        // Down, into the target.
        ClearTextureStage(0);
        SetColourTarget(targetSurface);
        gpu_->SetViewport(viewport);
        // Mode 0 uses the plain blur here: the alpha weighting was applied in the first pass, and
        // the temporary's alpha is no longer the source's.
        if (mode == 0 || mode == 1)
            SetBlurShader();
        BindTextureObject(temporary, 0);
        SetBlurWeights(false, 1.0f / (float(targetDesc.height) + 1.0f));
        DrawDynamic(GPUPT_TRIANGLEFAN, firstVertex, 2, shared, 3);
        // Leaves the temporary unbound, so it can be a colour target again.
        ClearTextureStage(0);
    }
    SetCullMode(GPUCULL_CCW);
    // Balances the references taken by GetSurfaceLevel, also when no vertices could be locked and
    // nothing was drawn.
    targetSurface->Release();
    tempSurface->Release();
}
