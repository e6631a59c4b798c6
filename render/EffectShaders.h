// The fixed pixel shaders of 2D drawing, text, blur, glow and tint. Each is compiled on its
// first use through the shader cache, kept in its slot of the pixel-shader state to the end, and
// bound through the state's cache together with the fixed vertex shader it pairs with. A shader
// that does not compile leaves the current one bound (and is tried again next time).
#pragma once

#include "core/Colour.h"

class GpuBaseTexture;

// The HLSL texts, by fixed pixel-shader slot (null for slots without one here).
const char* EffectShaderText(int slot);

// Texture times colour (2D quads, variant 0): stage 0 = texture, c0 = colour / 255.
void SetTextureColourShader(GpuBaseTexture* texture, ArgbColour colour);
// Grey level mapped through the colour (black, the colour at mid grey, white), mixed with the
// plain grey by the colour's alpha; the texel's alpha kept (2D quads, variant 1).
void SetColouriseShader(GpuBaseTexture* texture, ArgbColour colour);
// The texture as it is; id 0 binds the device's placeholder texture.
void SetTextureShader(int textureId);
// texel * (1 - a) + tint * intensity * a, with the amount in the tint's alpha.
void SetTintShader(const ColourF& tint);
// Glyphs: texture times vertex colour, clip-space vertices through Proj = identity.
void SetGlyphShader();
// Scene (s0) plus twice the blurred copy (s1).
void SetGlowCombineShader();
// Seven taps from c0..c6, opaque result.
void SetBlurShader();
// Seven taps each weighted by its transparency, alpha kept.
void SetAlphaBlurShader();

// Pixel constants c0..c6 of the blur: (k * step along the axis, 0 across, 0, weight) for
// k = -3..3, Gaussian weights (sigma 1.8) summing to 1.05.
void SetBlurWeights(bool horizontal, float step);
// The seven weights.
void BlurWeights(float out[7]);
