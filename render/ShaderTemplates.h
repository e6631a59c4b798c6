// The HLSL text the pixel-graph nodes share: the standard vertex shader, the shadow vertex
// shader, the pixel-shader frame and, for the frame, the uniform block and the light loop.
//
// A generated shader is specialised on the light flags of the camera being drawn (which lights
// are on and which of them cast shadows), the lighting model, skinning, instancing and bump
// mapping, so each shader carries only what that combination needs. Vertex outputs and pixel
// inputs meet by semantic (TEXCOORDn, COLOR0), never by name or order.
//
// Register map. Vertex: c0 Proj, c8 ModelToWorld, c12 WorldToModel (fur), c18 / c22 spot light
// texture matrices, c26 WorldToCam, c30 UVOffset, c31 ShellParams, c32 FurDir, c33.. BonePalette.
// Pixel: c0-c2 the node's own values, c6 Ambient, c7 Diffuse, c8 Specular, c9 SpecularValues,
// c10 CookTValues, c11 CamPosWorld, c12-c14 shadow bias, c17-c32 lights, c33 SplitDist, c34-c49
// PSSM_4x4; s0-s4 the node's textures, s6 BumpMap, s7-s9 shadow maps.
#pragma once

class ShaderTextBuffer;

// Light flags: one bit per active light, and one per light that casts shadows.
enum LightFlagBits : int
{
    LightDirectional = 0x01,
    LightSpot1 = 0x02,
    LightSpot2 = 0x04,
    LightPoint1 = 0x08,
    LightPoint2 = 0x10,
    LightDirectionalShadow = 0x20,
    LightSpot1Shadow = 0x40,
    LightSpot2Shadow = 0x80,
};
// Light flags only take values below this.
inline constexpr int LightFlagLimit = 256;

// True for the lighting models a pixel shader can be written for (0..4).
inline bool IsKnownLightingModel(int model)
{
    return model >= 0 && model <= 4;
}

// ---- Vertex shaders ------------------------------------------------------------------------

void EmitVertexUniforms(ShaderTextBuffer& text, int lightFlags, bool skinned, bool instanced);
void EmitVertexInputs(ShaderTextBuffer& text, bool skinned, bool instanced);
void EmitVertexOutputs(ShaderTextBuffer& text, int lightFlags, bool bump);
void EmitVertexBody(ShaderTextBuffer& text, bool skinned, bool instanced, bool fur, int lightFlags,
                    bool bump);
void EmitShadowVertexInputs(ShaderTextBuffer& text, bool skinned, bool instanced);
void EmitShadowVertexBody(ShaderTextBuffer& text, bool skinned, bool instanced);

// The whole standard vertex shader (the text is cleared first). With fur, the shell uniforms
// follow the standard ones and the body moves each vertex out along its normal.
void WriteStandardVertexShader(ShaderTextBuffer& text, bool skinned, bool instanced, int lightFlags,
                               bool bump, bool fur = false);
// The vertex shader of the shadow pass for nodes with their own shadow shaders: depth in
// TEXCOORD6 and the unscaled-by-UVOffset texture coordinates.
void WriteShadowVertexTemplate(ShaderTextBuffer& text, bool skinned, bool instanced);

// ---- Pixel shaders -------------------------------------------------------------------------

void EmitPixelInputs(ShaderTextBuffer& text, int lightFlags, bool bump);
// The uniform block: bump sampler, camera, shadows, material values, then the lights.
void EmitPixelUniforms(ShaderTextBuffer& text, int lightingModel, int lightFlags, bool bump);
// The normal of the frame: from the bump map in tangent space, or the interpolated one.
void EmitPixelNormal(ShaderTextBuffer& text, bool bump);
// The light loop: declares CalculatedDiffuse (and CalculatedSpecular for models 2 and 3) and
// adds every active light. Model 0 writes nothing.
void EmitLightAccumulation(ShaderTextBuffer& text, int lightFlags, int lightingModel);
void EmitDirectionalLight(ShaderTextBuffer& text, int lightingModel, int lightFlags);
void EmitSpotLight(int spot, ShaderTextBuffer& text, int lightingModel, int lightFlags);
void EmitPointLight(int lightingModel, ShaderTextBuffer& text, int point);
void EmitSpotShadow(ShaderTextBuffer& text, int spot);
void EmitSplitShadow(ShaderTextBuffer& text);
// The frame's return statement for MainPix, lit by the model.
void EmitPixelOutput(ShaderTextBuffer& text, int lightingModel);

// What a node puts into the frame: its own uniforms and the body that defines MainPix.
struct PixelFramePieces
{
    void (*uniforms)(ShaderTextBuffer& text) = nullptr;
    void (*body)(ShaderTextBuffer& text) = nullptr;
};
// The whole pixel shader of the frame (the text is cleared first). False, with no text, for a
// lighting model outside 0..4: no shader can be made for it.
bool WritePixelFrame(ShaderTextBuffer& text, int lightFlags, int lightingModel, bool bump,
                     const PixelFramePieces& pieces);

// The shared depth shader of the shadow pass.
void WriteDepthPixelShader(ShaderTextBuffer& text);
