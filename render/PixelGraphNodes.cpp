// The nine pixel-graph nodes: plain colour, texture, decal, fur, two terrains, two waters and
// the atlas tiles. Each adds its uniforms and the body that computes MainPix to the shared frame,
// uploads its constants and binds its textures; some write their own vertex shader or output.
#include "render/Material.h"
#include "render/PixelGraphNode.h"
#include "render/ShaderText.h"
#include "render/TextureTable.h"

namespace {

// The line is passed as an argument and not as the format, so a percent sign in shader text is
// written as it stands.
void L(ShaderTextBuffer& text, const char* line)
{
    EmitShaderLine(text, "%s", line);
}

void Lines(ShaderTextBuffer& text, std::initializer_list<const char*> lines)
{
    for (const char* line : lines)
        L(text, line);
}

// Register 0 is where the shader texts of these nodes declare their colour uniform, Col0 or
// MatColour.
void Colour0(NodeDrawContext& context, const Material& m, int reg = 0)
{
    const ColourF& c = m.colours[0];
    context.SetPixelConstant(reg, c.r, c.g, c.b, c.a);
}

void Describe(MaterialDescriptor& d, const char* name, const char* description)
{
    d.name = name;
    d.description = description;
}

// The kind matters at draw time: BindMaterialTexture looks for the cube-map kind to pick the cube
// placeholder. A slot left undescribed has kind 0 and gets the 2D one.
void Slot(MaterialDescriptor& d, int slot, const char* name)
{
    d.textures[slot].kind = MaterialDescriptor::TextureSlotKindTexture;
    d.textures[slot].name = name;
}

void ColourEntry(MaterialDescriptor& d, int layer, const char* name, int kind = 2)
{
    d.colours[layer].kind = kind;
    d.colours[layer].name = name;
}

// Used by the main and the shadow pixel text of the texture node, so one constant upload fits both
// passes.
void Tex0Col0Uniforms(ShaderTextBuffer& text)
{
    L(text, "uniform sampler\tTex0:register(s0);");
    L(text, "uniform float4\t\tCol0:register(c0);");
}

// A node on the standard vertex shader and the plain frame.
class FrameNode : public PixelGraphNode
{
public:
    // The pieces are the text writers for the node's uniforms and for its body. The body has to
    // leave its result in a float4 called MainPix.
    FrameNode(const char* tag, PixelFramePieces pieces) : PixelGraphNode(tag), pieces_(pieces) {}
    // There is a text for every combination, so a vertex entry of these nodes can become failed
    // only through the compiler.
    bool WriteVertexShader(ShaderTextBuffer& text, bool skinned, bool instanced, int flags,
                           bool bump) const override
    {
        WriteStandardVertexShader(text, skinned, instanced, flags, bump);
        return true;
    }
    bool WritePixelShader(ShaderTextBuffer& text, int flags, int model, bool bump) const override
    {
        // The model check is left to the frame writer, whose false result is passed on to the
        // cache and marks the combination as failed.
        return WritePixelFrame(text, flags, model, bump, pieces_);
    }
    int SupportsInstancing() const override { return 1; }

private:
    PixelFramePieces pieces_;
};

// Needs one pixel constant and no texture. It keeps the base's shadow defaults, so it has no
// shadow shaders of its own and uploads nothing in the shadow pass.
class JustColourNode : public FrameNode
{
public:
    JustColourNode()
        : FrameNode("JUSTCOL",
                    {[](ShaderTextBuffer& t) { L(t, "uniform float4\t\tMatColour:register(c0);"); },
                     [](ShaderTextBuffer& t) { L(t, "float4\tMainPix=MatColour;"); }})
    {
        Describe(descriptor_, "PXG_JUSTCOLOUR", "Plain Colour");
        ColourEntry(descriptor_, 0, "Colour");
    }
    int SetConstants(NodeDrawContext& context, const Material& m, const Matrix4&, bool, bool) override
    {
        Colour0(context, m);
        return 1;
    }
};

// Multiplies the base texture by the material colour. It is the one node here with its own shadow
// shaders, which repeat that product to find the see-through parts of the surface.
class TextureNode : public FrameNode
{
public:
    TextureNode()
        : FrameNode("TEXTURE", {&Tex0Col0Uniforms, [](ShaderTextBuffer& t) {
                                    L(t, "float4\tMainPix=tex2D(Tex0,In.UV1)*Col0;");
                                }})
    {
        Describe(descriptor_, "PXG_TEXTURE", "Texture * Colour");
        Slot(descriptor_, 0, "Base Texture");
        ColourEntry(descriptor_, 0, "Colour Modulator");
    }
    int SetConstants(NodeDrawContext& context, const Material& m, const Matrix4&, bool, bool) override
    {
        Colour0(context, m);
        BindMaterialTexture(context, 0, m, descriptor_);
        return 1;
    }
    int DrawExtra(NodeDrawContext& context, const Material& m, const Matrix4& object, bool skinned,
                  bool instanced) override
    {
        // The shadow pixel text reads Tex0 and Col0 from the same registers as the main one, so
        // the ordinary upload serves here as well.
        return SetConstants(context, m, object, skinned, instanced);
    }
    // See-through colour or a texture with alpha: the shadow is cut where the texel is clear.
    int HasShadowShaders(const Material& m) const override
    {
        // The colour is tested first, so a see-through material without a texture also gets the
        // node's shadow shaders. A limit just under 1 lets tiny rounding errors in the alpha still
        // count as opaque.
        if (m.colours[0].a < 0.999f)
            return 1;
        // Slot value 0 means no texture, so there is no alpha class to look up.
        if (m.textures[0] == 0)
            return 0;
        return GetTextureAlphaClass(m.textures[0]) != 0 ? 1 : 0;
    }
    bool WriteShadowVertexShader(ShaderTextBuffer& text, bool skinned, bool instanced) const override
    {
        WriteShadowVertexTemplate(text, skinned, instanced);
        return true;
    }
    bool WriteShadowPixelShader(ShaderTextBuffer& text) const override
    {
        // The text buffer is shared by all nodes, so whatever the last generator wrote must be
        // cleared first.
        text.Clear();
        Tex0Col0Uniforms(text);
        // The test is on the product of both alphas: a texel of 0.8 under a colour of 0.5 gives
        // 0.4 and is cut out. With a colour alpha under 0.5 the whole surface is therefore cut, as
        // the texel alpha does not exceed 1. What remains writes the interpolated shadow value to
        // all four channels.
        Lines(text, {"struct PS_IN", "{", "float\tShadowParams:TEXCOORD6;", "float2\tUV1:TEXCOORD0;", "};",
                     "float4 main (PS_IN In):COLOR", "{", "float4\tMainPix=tex2D(Tex0,In.UV1)*Col0;",
                     "if (MainPix.a<0.5)", "\tclip (-1);", "return\tIn.ShadowParams;", "}"});
        return true;
    }
};

// Lays a texture over a solid base colour. Texel alpha, colour alpha and vertex alpha multiply
// into one weight: 1, 1 and 0.5 give an even mix of decal and base. The colour's alpha is used
// twice, in that weight and as the alpha of the result.
class ColourDecalNode : public FrameNode
{
public:
    ColourDecalNode()
        : FrameNode("COLOURD", {&Tex0Col0Uniforms, [](ShaderTextBuffer& t) {
                                    Lines(t, {"float4\tPix=tex2D(Tex0,In.UV1);",
                                              "float\tFader=Pix.a*Col0.a*In.VertCol.a;",
                                              "float3\tFinal=Col0.rgb*(1-Fader) + Pix.rgb*Fader;",
                                              "float4\tMainPix=float4(Final,Col0.a);"});
                                }})
    {
        Describe(descriptor_, "PXG_COLOURDECAL", "Texture blended over a base colour");
        Slot(descriptor_, 0, "Decal Texture");
        ColourEntry(descriptor_, 0, "Base Colour");
    }
    int SetConstants(NodeDrawContext& context, const Material& m, const Matrix4&, bool, bool) override
    {
        Colour0(context, m);
        BindMaterialTexture(context, 0, m, descriptor_);
        return 1;
    }
};

// Texture 1 plays two parts: its colour is read with the first UV set and its alpha, the blend
// mask, with the second. A mask of 0.25 gives a quarter of texture 1 and three quarters of texture
// 2. The text leaves TopPixel, Pix4 and Fader declared for the lines that follow, so a body must
// not declare them again.
void TerrainSamples(ShaderTextBuffer& t)
{
    Lines(t, {"float3\tPix1=tex2D(Tex1,In.UV1).rgb;", "float\tPixA=tex2D(Tex1,In.UV2).a;",
              "float3\tPix2=tex2D(Tex2,In.UV1).rgb;", "float3\tPix4=tex2D(Tex4,In.UV2).rgb;",
              "float3\tTopPixel=Pix1*PixA + Pix2*(1-PixA);", "float\tFader=In.VertCol.a;"});
}

// Shared by both terrains. The third texture sits in slot 3, which the shaders read as Tex4 from
// s3; slot 2 is left for the fogged terrain's mask.
void TerrainDescriptor(MaterialDescriptor& d, const char* name)
{
    Describe(d, name, "Texture1 + Texture2 based on Texture1.a, then modulated with Texture3");
    Slot(d, 0, "Texture1");
    Slot(d, 1, "Texture2");
    Slot(d, 3, "Texture3");
    ColourEntry(d, 0, "Colour Modulator");
}

// Terrain without fog. Vertex alpha fades between the flat material colour at 0 and the blended,
// modulated textures at 1, and the resulting alpha is fixed at 1.
class TerrainNode : public FrameNode
{
public:
    TerrainNode()
        : FrameNode("MRWKLAND", {[](ShaderTextBuffer& t) {
                                     // Sampler registers follow the material's slot numbers, not
                                     // the numbers in the uniform names: Tex4 is s3.
                                     // BindMaterialTexture uses the slot as the stage, so the two
                                     // must stay in step.
                                     Lines(t, {"uniform sampler\tTex1:register(s0);",
                                               "uniform sampler\tTex2:register(s1);",
                                               "uniform sampler\tTex4:register(s3);",
                                               "uniform float4\t\tCol0:register(c0);"});
                                 },
                                 [](ShaderTextBuffer& t) {
                                     TerrainSamples(t);
                                     Lines(t, {"float3\tFinal=Col0.rgb*(1-Fader) + TopPixel.rgb*Pix4*Fader;",
                                               "float4\tMainPix=float4(Final,1);"});
                                 }})
    {
        TerrainDescriptor(descriptor_, "PXG_MRWK_TERRAIN");
    }
    int SetConstants(NodeDrawContext& context, const Material& m, const Matrix4&, bool, bool) override
    {
        Colour0(context, m);
        // The slots the shader declares; slot 2 has no sampler in this text.
        for (int slot : {0, 1, 3})
            BindMaterialTexture(context, slot, m, descriptor_);
        return 1;
    }
};

// The lit output of the fogged nodes, into MainPix rather than returned.
void FoggedOutput(ShaderTextBuffer& t, int model, bool gridSpecular)
{
    // Model 0 has no light terms: the vertex colour alone scales the pixel, alpha included.
    if (model == 0) {
        L(t, "MainPix*=In.VertCol;");
        return;
    }
    L(t, "float3\tLighting=(Ambient.rgb + Diffuse.rgb*CalculatedDiffuse)*In.VertCol.rgb;");
    // Models 2 and 3 are the ones that add a specular term. The other lit models end with diffuse
    // and ambient light.
    if (model == 2 || model == 3) {
        // The eighth power leaves highlights on the bright parts of the tile picture: 0.9 becomes
        // about 0.43, but 0.5 only about 0.004. The text must already have declared Grid, so the
        // terrain passes false.
        if (gridSpecular)
            L(t, "CalculatedSpecular.rgb*=Grid*Grid*Grid*Grid*Grid*Grid*Grid*Grid;");
        L(t, "MainPix=float4(MainPix.rgb*Lighting+Specular.rgb*CalculatedSpecular.rgb,MainPix.a*"
             "CalculatedSpecular.a);");
    } else {
        L(t, "MainPix=float4(MainPix.rgb*Lighting,MainPix.a);");
    }
}

// Two copies of the fog texture scrolling across each other over the second UV set; FogVal (how
// much ground shows through) read from texture slot 2 unless the body read it already.
void FogLines(ShaderTextBuffer& t, const char* clock, bool readFogVal)
{
    // The clock is passed by uniform name because the terrain keeps it in Params1 and the water in
    // Params2. The fog texture repeats five times per unit of the second UV set.
    EmitShaderLine(t, "float2\tFogPixUV1=In.UV2*5+float2(%s.x,0);", clock);
    // The extra half tile keeps the two copies from lying exactly on each other when the clock is
    // 0.
    EmitShaderLine(t, "float2\tFogPixUV2=In.UV2*5+float2(0,%s.x+0.5F);", clock);
    Lines(t, {"float3\tFogPixel1=tex2D(Tex5,FogPixUV1).rgb;", "float3\tFogPixel2=tex2D(Tex5,FogPixUV2).rgb;",
              "float3\tFogPixel=(FogPixel1*FogPixel2);"});
    // Reading it twice would declare FogVal twice in one shader, so the fogged water, whose normal
    // text has read it, passes false.
    if (readFogVal)
        L(t, "float\tFogVal=tex2D(Tex3,In.UV2).a;");
    // FogVal 1 leaves the lit pixel as it is and 0 shows pure fog. Alpha is set to 1 whatever the
    // lighting lines made of it. The closing brace is written here too, so nothing may be added
    // after this call.
    Lines(t, {"float3\tFogBlend=float3(FogVal,FogVal,FogVal);",
              "MainPix=float4(lerp(FogPixel,MainPix.rgb,FogBlend),1);", "return MainPix;", "}"});
}

// The frame up to and including main's opening brace, with the node's uniforms.
void FrameHead(ShaderTextBuffer& t, int flags, int model, bool uniformBump, bool inputBump,
               void (*uniforms)(ShaderTextBuffer&))
{
    // Clears the shared buffer, then writes the uniforms, the input struct and the opening of
    // main, in that order; the caller goes on with the body and has to close the brace. The two
    // bump arguments are separate because the water needs the tangent inputs without asking for
    // the bump uniforms.
    t.Clear();
    EmitPixelUniforms(t, model, flags, uniformBump);
    uniforms(t);
    L(t, "struct PS_IN");
    L(t, "{");
    EmitPixelInputs(t, flags, inputBump);
    L(t, "};");
    L(t, "float4 main (PS_IN In):COLOR");
    L(t, "{");
}

// The terrain blend with drifting fog on top. It puts the whole pixel shader together itself
// because the fog has to be mixed in after the lighting: the ground is lit first, and the fog
// colour is then laid over it unlit.
class FoggedTerrainNode : public PixelGraphNode
{
public:
    FoggedTerrainNode() : PixelGraphNode("MRWK2LND") { TerrainDescriptor(descriptor_, "PXG_MRWK2_TERRAIN"); }
    bool WriteVertexShader(ShaderTextBuffer& text, bool skinned, bool instanced, int flags,
                           bool bump) const override
    {
        WriteStandardVertexShader(text, skinned, instanced, flags, bump);
        return true;
    }
    bool WritePixelShader(ShaderTextBuffer& t, int flags, int model, bool bump) const override
    {
        // Cleared before the model check, so a refused combination leaves an empty buffer and not
        // the previous shader's text.
        t.Clear();
        if (!IsKnownLightingModel(model))
            return false;
        FrameHead(t, flags, model, bump, bump, [](ShaderTextBuffer& u) {
            Lines(u, {"uniform sampler\tTex1:register(s0);", "uniform sampler\tTex2:register(s1);",
                      "uniform sampler\tTex3:register(s2);", "uniform sampler\tTex4:register(s3);",
                      "uniform sampler\tTex5:register(s4);", "uniform float4\t\tCol0:register(c0);"});
            EmitShaderLine(u, "uniform float4\t\tParams1:register(c%i);", 1);
        });
        TerrainSamples(t);
        Lines(t, {"float3\tGroundPixel=Col0.rgb*(1-Fader) + TopPixel.rgb*Pix4*Fader;",
                  "float4\tMainPix=float4(GroundPixel,1);"});
        // The order of these calls is the order of statements in the shader: normal, light sums,
        // lit MainPix, fog. Each step uses names declared by the ones before it, so they cannot be
        // swapped.
        EmitPixelNormal(t, bump);
        EmitLightAccumulation(t, flags, model);
        FoggedOutput(t, model, false);
        FogLines(t, "Params1", true);
        return true;
    }
    int SupportsInstancing() const override { return 1; }
    int SetConstants(NodeDrawContext& context, const Material& m, const Matrix4&, bool, bool) override
    {
        Colour0(context, m);
        // The fog drifts one tile per 100 s of game time.
        context.SetPixelConstant(1, float(context.GameMilliseconds() * 0.001 * 0.01), 0, 0, 0);
        // Slots 0 to 4 match s0 to s4. Slots 2 and 4, the fog mask and the fog texture, are not in
        // the descriptor, but they are bound all the same and get the 2D placeholder when empty.
        for (int slot = 0; slot <= 4; ++slot)
            BindMaterialTexture(context, slot, m, descriptor_);
        return 1;
    }
};

// Shared by both waters. Colour layer 1 is not used as a colour: its kind, 6, marks four named
// numbers held in the channels r, g, b and a.
void WaterDescriptor(MaterialDescriptor& d, const char* name, const char* description)
{
    Describe(d, name, description);
    Slot(d, 0, "3D Wave Noise");
    Slot(d, 3, "Hex Tiles");
    ColourEntry(d, 0, "Colour Modulator");
    ColourEntry(d, 1, "Specular Colour", 6);
    struct P
    {
        const char* name;
        int kind;
        float minimum, maximum, value;
    };
    // The position in this table is the colour channel: 1 is g, 2 is b and 3 is a, the order in
    // which WaveClock uploads them. Entry 0 is unused because the clock takes that place in the
    // shader constant.
    const P params[4] = {{"Unused", 0, 0, 0, 0},
                         {"Wave Speed X", 1, 0.001f, 0.3f, 0.1f},
                         {"Wave Speed Y", 1, 0.001f, 0.3f, 0.1f},
                         {"UV Multiplier", 1, 0.0625f, 16.0f, 1.0f}};
    for (int i = 0; i < 4; ++i) {
        MaterialParameterEntry& e = d.colours[1].parameters[i];
        e.name = params[i].name;
        e.kind = params[i].kind;
        e.minimum = params[i].minimum;
        e.maximum = params[i].maximum;
        e.defaultValue = params[i].value;
    }
}

// The water's own normal from two scrolling samples of the wave noise.
void WaterNormal(ShaderTextBuffer& t, bool fogged)
{
    // A first read of the noise bends the coordinates of the next two, so the waves do not slide
    // as a rigid picture. One sample then scrolls along u and the other along v: at speed 0.1 it
    // has moved one whole tile after 10 seconds.
    Lines(t, {"float3\tMunk=tex2D(Tex0,In.UV1).rgb;",
              "float2\tUV1a=In.UV1*Params1.w+Munk.x+float2(Params1.x*Params1.y,0);",
              "float2\tUV1b=In.UV1*Params1.w+Munk.y+float2(0,Params1.x*Params1.z);", "float2\tUV2=In.UV2;"});
    // Declared here for the fogged water, which is why it later calls FogLines without the read.
    if (fogged)
        L(t, "float\tFogVal=tex2D(Tex2,In.UV2).a;");
    // Texels are spread from 0..1 to -1..1. Scaling z by 0.3 before normalising makes the sideways
    // parts count for more, which steepens the waves. The last line turns the result from tangent
    // space to world space under the name Normal, in place of the normal EmitPixelNormal writes
    // for the fogged terrain.
    Lines(t, {"float3\tBNorm1=tex2D(Tex0,UV1a).rgb*2-1;", "float3\tBNorm2=tex2D(Tex0,UV1b).rgb*2-1;",
              "BNorm1.z*=0.3;", "BNorm2.z*=0.3;", "float3\tBNormal=normalize(BNorm1+BNorm2);",
              "float3x3\tTangentSpaceX=float3x3(In.TanNormWorld,In.BiNormWorld,In.NormWorld.xyz);",
              "float3 Normal=normalize(mul(BNormal,TangentSpaceX));"});
}

// What both waters share: the vertex shader with tangent outputs, and the upload of clock and wave
// settings. The pixel text and the texture slots are left to the derived nodes.
class WaterNodeBase : public PixelGraphNode
{
public:
    using PixelGraphNode::PixelGraphNode;
    // Tangent outputs always, whatever the material's bump flag: the water makes its own normal.
    bool WriteVertexShader(ShaderTextBuffer& text, bool skinned, bool instanced, int flags,
                           bool) const override
    {
        // WaterNormal reads the tangent and binormal inputs, and the pixel side asks for them
        // through FrameHead, so both shaders must agree on true here.
        WriteStandardVertexShader(text, skinned, instanced, flags, true);
        return true;
    }
    int SupportsInstancing() const override { return 1; }

protected:
    // c1 = (game seconds, wave speed x, wave speed y, UV multiplier).
    static float WaveClock(NodeDrawContext& context, const Material& m)
    {
        const ColourF& p = m.colours[1];
        // The milliseconds are scaled in double and narrowed last, so less precision is lost when
        // the clock is large.
        float seconds = float(context.GameMilliseconds() * 0.001);
        // The red channel of the layer is not uploaded, because the time takes its place in x.
        context.SetPixelConstant(1, seconds, p.g, p.b, p.a);
        // Returned so that the fogged water can derive its fog clock from the same moment without
        // reading the game clock again.
        return seconds;
    }
};

// Water without fog: tile picture times material colour, lit with the moving wave normal. The
// material's bump flag is ignored, as the normal does not come from a bump map.
class WaterNode : public WaterNodeBase
{
public:
    WaterNode() : WaterNodeBase("MRWKWATA")
    {
        WaterDescriptor(descriptor_, "PXG_MRWK_WATER", "Custom water for Marrowick");
    }
    bool WritePixelShader(ShaderTextBuffer& t, int flags, int model, bool) const override
    {
        t.Clear();
        if (!IsKnownLightingModel(model))
            return false;
        FrameHead(t, flags, model, false, true, [](ShaderTextBuffer& u) {
            // Tex1 is the tile picture of slot 3, so its register is s3 in spite of the name.
            Lines(u, {"uniform sampler\tTex0:register(s0);", "uniform sampler\tTex1:register(s3);"});
            EmitShaderLine(u, "uniform float4\t\tCol0:register(c%i);", 0);
            EmitShaderLine(u, "uniform float4\t\tParams1:register(c%i);", 1);
        });
        WaterNormal(t, false);
        EmitLightAccumulation(t, flags, model);
        // Grid has to be declared before the two statements that use it, the specular scaling and
        // MainPix.
        L(t, "float3 Grid=tex2D(Tex1,In.UV2).rgb;");
        // The specular sum is scaled before EmitPixelOutput writes the final colour, so highlights
        // follow the bright parts of the tiles. The fogged water gets the same effect through
        // FoggedOutput.
        if (model == 2 || model == 3)
            L(t, "CalculatedSpecular.rgb*=Grid*Grid*Grid*Grid*Grid*Grid*Grid*Grid;");
        L(t, "float4\tMainPix=float4(Grid,1)*Col0;");
        EmitPixelOutput(t, model);
        // EmitPixelOutput leaves main open, so the brace is added here; FogLines, by contrast,
        // writes its own.
        L(t, "}");
        return true;
    }
    int SetConstants(NodeDrawContext& context, const Material& m, const Matrix4&, bool, bool) override
    {
        Colour0(context, m);
        WaveClock(context, m);
        // Wave noise in slot 0 and tiles in slot 3, the two samplers of the text.
        for (int slot : {0, 3})
            BindMaterialTexture(context, slot, m, descriptor_);
        return 1;
    }
};

// The same water with drifting fog over the lit result. It differs from the plain one in its
// second clock constant, in two more textures, and in ending with the fog lines instead of the
// ordinary output.
class FoggedWaterNode : public WaterNodeBase
{
public:
    FoggedWaterNode() : WaterNodeBase("MRWK2WAT")
    {
        WaterDescriptor(descriptor_, "PXG_MRWK2_WATER", "Custom water for Quendrath");
    }
    bool WritePixelShader(ShaderTextBuffer& t, int flags, int model, bool) const override
    {
        t.Clear();
        if (!IsKnownLightingModel(model))
            return false;
        FrameHead(t, flags, model, false, true, [](ShaderTextBuffer& u) {
            // The uniform names differ from the plain water's: the tiles are Tex3 here, Tex2 is
            // the fog mask and Tex5 the fog texture in slot 4. WaterNormal and FogLines rely on
            // the names Tex0, Tex2 and Tex5.
            Lines(u, {"uniform sampler\tTex0:register(s0);", "uniform sampler\tTex2:register(s2);",
                      "uniform sampler\tTex3:register(s3);", "uniform sampler\tTex5:register(s4);",
                      "uniform float4\t\tCol0:register(c0);"});
            EmitShaderLine(u, "uniform float4\t\tParams1:register(c%i);", 1);
            EmitShaderLine(u, "uniform float4\t\tParams2:register(c%i);", 2);
        });
        WaterNormal(t, true);
        EmitLightAccumulation(t, flags, model);
        Lines(t, {"float3 Grid=tex2D(Tex3,In.UV2).rgb;", "float4\tMainPix=float4(Grid,1)*Col0;"});
        // True is allowed because Grid has just been declared above.
        FoggedOutput(t, model, true);
        FogLines(t, "Params2", false);
        return true;
    }
    int SetConstants(NodeDrawContext& context, const Material& m, const Matrix4&, bool, bool) override
    {
        Colour0(context, m);
        float seconds = WaveClock(context, m);
        const ColourF& p = m.colours[1];
        // The fog runs a hundred times slower than the wave clock: after 50 seconds x is 0.5, half
        // a fog tile. FogLines reads x alone.
        context.SetPixelConstant(2, seconds * 0.01f, p.g, p.b, p.a);
        // The four slots declared as samplers. Slots 2 and 4 are missing from the descriptor, so
        // an empty one gets the 2D placeholder.
        for (int slot : {0, 2, 3, 4})
            BindMaterialTexture(context, slot, m, descriptor_);
        return 1;
    }
};

// Draws a surface whose texture alpha is compared with a level in FurParams.x: where the alpha is
// lower the pixel comes out as zero, elsewhere it is the texture colour, darker at low levels. The
// result takes no light, whatever the lighting model.
class FurNode : public PixelGraphNode
{
public:
    FurNode() : PixelGraphNode("FUR")
    {
        Describe(descriptor_, "PXG_FUR", "Texture * Colour * Vertex");
        Slot(descriptor_, 0, "Base Texture");
        ColourEntry(descriptor_, 0, "Colour Modulator");
    }
    bool WriteVertexShader(ShaderTextBuffer& text, bool skinned, bool instanced, int flags,
                           bool bump) const override
    {
        WriteStandardVertexShader(text, skinned, instanced, flags, bump, true);
        return true;
    }
    bool WritePixelShader(ShaderTextBuffer& text, int flags, int model, bool bump) const override
    {
        // Every path of the body returns; the frame's tail is never reached but still compiles.
        PixelFramePieces pieces{[](ShaderTextBuffer& t) {
                                    Lines(t, {"uniform float4\t\tFurParams:register(c0);",
                                              "uniform sampler\tFurTex:register(s0);"});
                                },
                                [](ShaderTextBuffer& t) {
                                    // The alpha is read at coordinates scaled by FurParams.y, the
                                    // colour at the plain ones. At level 0.5 an alpha of 0.4
                                    // returns 0 and one of 0.6 is kept. The shade factor runs from
                                    // 0.5 at level 0 to 2 at level 1, but saturate holds it at 1,
                                    // so full brightness is reached at level 1/3.
                                    Lines(t, {"float4\tMainPix=0;",
                                              "float4\tFurPix=tex2D(FurTex,In.UV1.xy);",
                                              "float4\tFurPixA=tex2D(FurTex,In.UV1.xy*FurParams.y);",
                                              "if (FurPixA.a>0)",
                                              "{",
                                              "\tif (FurParams.x>FurPixA.a)",
                                              "\t{",
                                              "\t\treturn 0;",
                                              "\t}",
                                              "else",
                                              "\t{",
                                              "\tfloat Shadow=lerp(0.5,2,FurParams.x);",
                                              "\tMainPix=float4(FurPix.rgb*saturate(Shadow),1);",
                                              "\treturn MainPix;",
                                              "\t}",
                                              "}",
                                              "else",
                                              "{",
                                              "\treturn 0;",
                                              "}"});
                                }};
        return WritePixelFrame(text, flags, model, bump, pieces);
    }
    // Each draw uploads its object matrix as a constant, which could not vary between the
    // instances of a single draw.
    int SupportsInstancing() const override { return 0; }
    int SetConstants(NodeDrawContext& context, const Material&, const Matrix4& object, bool, bool) override
    {
        // The fourth column completed, so the matrix is a full 4x4 for the shader.
        Matrix4 worldToModel;
        worldToModel.CopyAffine(object);
        // A matrix constant takes four registers, so this fills vertex registers 12 to 15.
        context.SetVertexMatrix(12, worldToModel);
        return 1;
    }
};

// Draws surfaces that repeat one tile out of a larger atlas texture, with the brightness stored in
// the vertices. The shaders are written out in full here, without the standard vertex shader or
// the shared pixel frame.
class AtlasTileNode : public PixelGraphNode
{
public:
    AtlasTileNode() : PixelGraphNode("TSFD")
    {
        Describe(descriptor_, "PXG_TSFD", "Texture * Colour for Tessafold");
        Slot(descriptor_, 0, "Base Texture");
        ColourEntry(descriptor_, 0, "Colour Modulator");
    }
    // Unlit, unskinned and unscaled: every combination gets the same text.
    bool WriteVertexShader(ShaderTextBuffer& t, bool, bool, int, bool) const override
    {
        // The arguments do not change the text, but the cache still keeps and compiles one shader
        // for each combination asked for.
        t.Clear();
        EmitShaderLine(t, "uniform float4x4\tProj:register(c%i);", 0);
        EmitShaderLine(t, "uniform float4\t\tUVOffset:register(c%i);", 30);
        EmitShaderLine(t, "uniform float4x4\tModelToWorld:register(c%i);", 8);
        Lines(t, {"struct VS_IN", "{"});
        EmitVertexInputs(t, false, false);
        // Vectors are multiplied from the left, so the position goes to world space first and then
        // through Proj. Colour and both UV sets pass through unchanged for the pixel shader to
        // combine.
        Lines(t, {"};",
                  "struct VS_OUT",
                  "{",
                  "float4\tProjPos:POSITION0;",
                  "float4\tCol:COLOR0;",
                  "float2\tUV1:TEXCOORD0;",
                  "float2\tUV2:TEXCOORD1;",
                  "};",
                  "VS_OUT main (VS_IN In)",
                  "{",
                  "VS_OUT\tOut;",
                  "float4 Normal=(In.Norm/127)-1;",
                  "float4\tInPos=float4(In.Pos.xyz,1);",
                  "float4\tWorldPos=mul(InPos,ModelToWorld);",
                  "Out.ProjPos=mul(WorldPos,Proj);",
                  "Out.Col=In.Col;",
                  "Out.UV1=In.UV1;",
                  "Out.UV2=In.UV2;",
                  "return Out;",
                  "}"});
        return true;
    }
    bool WritePixelShader(ShaderTextBuffer& t, int, int model, bool) const override
    {
        t.Clear();
        // The model does not change the text, but one outside the known range is refused as in the
        // other nodes.
        if (!IsKnownLightingModel(model))
            return false;
        // The second UV set picks the tile and the first repeats inside it, once per 2 units;
        // 0.125 makes the atlas 8 tiles wide and high. UV1 (3, 1) with UV2 (2, 5) gives (0.5 + 2,
        // 0.5 + 5) / 8 = (0.3125, 0.6875). The first set must not be negative, as fmod keeps the
        // sign and would step into the tile before. Brightness comes from the vertex colour's red
        // channel alone.
        Lines(t, {"uniform sampler\tTex0:register(s0);", "uniform sampler\tTex1:register(s1);",
                  "uniform float4\t\tCol0:register(c0);", "struct PS_IN", "{", "float4\tVertCol:COLOR0;",
                  "float2\tUV1:TEXCOORD0;", "float2\tUV2:TEXCOORD1;", "};", "float4 main (PS_IN In):COLOR",
                  "{", "float2\tBlockUV=(fmod(In.UV1*0.5F,1)+In.UV2)*0.125F;",
                  "float4\tBlockPix=tex2D(Tex0,BlockUV);", "float\tLightPix=In.VertCol.r;",
                  "float4\tMainPix=BlockPix*float4(LightPix,LightPix,LightPix,1);", "return\tMainPix*Col0;",
                  "}"});
        return true;
    }
    // The vertex text takes its object matrix from constants and ignores the instanced flag, so
    // one draw can place one object.
    int SupportsInstancing() const override { return 0; }
    int SetConstants(NodeDrawContext& context, const Material& m, const Matrix4&, bool, bool) override
    {
        Colour0(context, m);
        // No placeholder: an empty slot binds nothing.
        context.SetTexture(0, m.textures[0]);
        // Filter 3 picks single texels within a mip level. Linear filtering there would mix in
        // texels of the neighbouring tile along the tile edges.
        context.SetSamplerFilter(0, 3);
        // Wrap is set whatever address mode the material holds, because this node does not go
        // through BindMaterialTexture.
        context.SetSamplerAddress(0, 1);
        return 1;
    }
};

} // namespace

// Each call makes a new node with empty shader caches, owned by the caller, so a node should be
// kept and not made per draw. The tag given in a node's constructor has to equal the kNodeTags
// entry at the same index, since FindNodeByTag searches that table and not the nodes.
std::unique_ptr<PixelGraphNode> MakePixelGraphNode(int index)
{
    switch (index) {
    case NodeJustColour:
        return std::make_unique<JustColourNode>();
    case NodeTexture:
        return std::make_unique<TextureNode>();
    case NodeColourDecal:
        return std::make_unique<ColourDecalNode>();
    case NodeTerrain:
        return std::make_unique<TerrainNode>();
    case NodeFoggedTerrain:
        return std::make_unique<FoggedTerrainNode>();
    case NodeWater:
        return std::make_unique<WaterNode>();
    case NodeFoggedWater:
        return std::make_unique<FoggedWaterNode>();
    case NodeAtlasTile:
        return std::make_unique<AtlasTileNode>();
    case NodeFur:
        return std::make_unique<FurNode>();
    default:
        return nullptr;
    }
}
