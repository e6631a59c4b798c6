// The shared shader templates. The lines are part of each shader's cache key (the text's hash),
// so a change of a single tab here recompiles every cached shader once.
#include "render/ShaderTemplates.h"

#include "render/ShaderText.h"

namespace {

// Assembles HLSL source line by line in the caller's ShaderTextBuffer; nothing is compiled here.
// The Write functions clear the buffer and lay down a whole shader in order: uniforms, input and
// output structs, then main. The Emit functions only append a section and lean on names that
// earlier sections declared. The skinned, instanced, bump and flags arguments must therefore be
// the same for every section of one shader. The standard vertex outputs and the pixel inputs are
// matched by semantic, not by name, so the two lists have to change together.
const char* const kBoneAxes[4] = {"x", "y", "z", "w"};

// The line goes through "%s" so that a percent sign in shader text is not taken for a format
// directive.
void L(ShaderTextBuffer& text, const char* line)
{
    EmitShaderLine(text, "%s", line);
}

// Declares Weights, BonePos1 to BonePos4 and InPos. SkinnedDirection's results are blended with
// the same Weights, so this has to be emitted before any use of kWeightedNorms.
void SkinnedPosition(ShaderTextBuffer& text)
{
    // Weights arrive as bytes, 255 becoming 1. The blend does not renormalise, so the four bytes
    // should add up to 255; 128, 127, 0, 0 does.
    L(text, "float4 Weights=In.BoneWeight/255;");
    // Names count from 1 but components from 0: i = 0 emits BonePos1 with BoneIndex.x, which the
    // next line pairs with Weights.x.
    for (int i = 0; i < 4; ++i)
        EmitShaderLine(text, "float4 BonePos%i=mul(In.Pos,BonePalette[In.BoneIndex.%s]);", i + 1,
                       kBoneAxes[i]);
    L(text,
      "float4\tInPos=(BonePos1*Weights.x)+(BonePos2*Weights.y)+(BonePos3*Weights.z)+(BonePos4*Weights.w);");
}

// BoneNorm1..4 of a direction; `declare` on the first use.
void SkinnedDirection(ShaderTextBuffer& text, const char* source, bool declare)
{
    // The float3x3 cast drops the translation row, as a direction must turn with the bone but not
    // move with it. A second declaration of BoneNorm1 to BoneNorm4 in the same scope would not
    // compile, so later uses pass false and assign again.
    for (int i = 0; i < 4; ++i)
        EmitShaderLine(text, "%sBoneNorm%i=mul(%s,(float3x3)BonePalette[In.BoneIndex.%s]);",
                       declare ? "float3 " : "", i + 1, source, kBoneAxes[i]);
}

// A plain weighted sum, which can come out shorter than unit length; the caller decides whether to
// wrap it in normalize.
const char* kWeightedNorms =
    "(BoneNorm1*Weights.x)+(BoneNorm2*Weights.y)+(BoneNorm3*Weights.z)+(BoneNorm4*Weights.w)";

// Declares a local with the name of the uniform that EmitVertexUniforms leaves out for instanced
// shaders, so the lines after it read the same in both cases. Fourth components 0, 0, 0, 1 make
// Row4 the translation for row vectors.
void InstanceMatrix(ShaderTextBuffer& text)
{
    L(text, "float4x4\tModelToWorld=float4x4(float4(In.Row1,0),float4(In.Row2,0),float4(In.Row3,0),float4(In."
            "Row4,1));");
}

void InstanceAndBoneInputs(ShaderTextBuffer& text, bool skinned, bool instanced)
{
    // The rows take POSITION1 to POSITION4, since POSITION0 belongs to the vertex position.
    if (instanced)
        for (int i = 1; i <= 4; ++i)
            EmitShaderLine(text, "float3\tRow%i:POSITION%i;", i, i);
    if (skinned) {
        L(text, "int4\tBoneIndex:BLENDINDICES0;");
        L(text, "float4\tBoneWeight:BLENDWEIGHT0;");
    }
}

} // namespace

// ---- Vertex shaders ------------------------------------------------------------------------

void EmitVertexUniforms(ShaderTextBuffer& text, int flags, bool skinned, bool instanced)
{
    // Register numbers are a contract with the code that uploads the constants. A float4x4 takes
    // four registers, so Proj fills c0 to c3, and ranges must not overlap.
    EmitShaderLine(text, "uniform float4x4\tProj:register(c%i);", 0);
    EmitShaderLine(text, "uniform float4\t\tUVOffset:register(c%i);", 30);
    // 40 matrices of 4 registers fill c33 to c192, so bone indices run from 0 to 39.
    if (skinned)
        EmitShaderLine(text, "uniform float4x4 BonePalette[40]:register(c%i);", 33);
    if (!instanced)
        EmitShaderLine(text, "uniform float4x4 ModelToWorld:register(c%i);", 8);
    // The light matrices lie back to back: c18 to c21, c22 to c25 and c26 to c29, right below
    // UVOffset at c30.
    if (flags & LightSpot1Shadow)
        EmitShaderLine(text, "uniform float4x4 WorldToLight_LT_SPOT_1:register(c%i);", 18);
    if (flags & LightSpot2Shadow)
        EmitShaderLine(text, "uniform float4x4 WorldToLight_LT_SPOT_2:register(c%i);", 22);
    if (flags & LightDirectionalShadow)
        EmitShaderLine(text, "uniform float4x4 WorldToCam:register(c%i);", 26);
}

void EmitVertexInputs(ShaderTextBuffer& text, bool skinned, bool instanced)
{
    L(text, "float4\tPos:POSITION0;");
    L(text, "float4\tCol:COLOR0;");
    L(text, "float4\tNorm:NORMAL0;");
    L(text, "float4\tTanN:NORMAL1;");
    L(text, "float2\tUV1:TEXCOORD0;");
    L(text, "float2\tUV2:TEXCOORD1;");
    InstanceAndBoneInputs(text, skinned, instanced);
}

void EmitVertexOutputs(ShaderTextBuffer& text, int flags, bool bump)
{
    L(text, "float4\tProjPos:POSITION0;");
    L(text, "float4\tCol:COLOR0;");
    L(text, "float4\tNormW:TEXCOORD7;");
    L(text, "float4\tPosW:TEXCOORD6;");
    L(text, "float2\tUV1:TEXCOORD0;");
    L(text, "float2\tUV2:TEXCOORD1;");
    // The semantics and the bump condition here are repeated in EmitPixelInputs; a pixel shader
    // built with bump needs a vertex shader built with it.
    if (bump) {
        L(text, "float3\tBiNormW:TEXCOORD8;");
        L(text, "float3\tTanNormW:TEXCOORD9;");
    }
    if (flags & LightSpot1Shadow)
        L(text, "float4\tShadPos_LT_SPOT_1:TEXCOORD4;");
    if (flags & LightSpot2Shadow)
        L(text, "float4\tShadPos_LT_SPOT_2:TEXCOORD5;");
}

void EmitVertexBody(ShaderTextBuffer& text, bool skinned, bool instanced, bool fur, int flags, bool bump)
{
    // Normals arrive as unsigned bytes.
    L(text, "float4 Normal=(In.Norm/127)-1;");
    if (skinned) {
        SkinnedPosition(text);
        // First use of the BoneNorm names in this body, so it declares them.
        SkinnedDirection(text, "Normal.xyz", true);
        EmitShaderLine(text, "Normal.xyz=normalize(%s);", kWeightedNorms);
    } else {
        // Sets w to 1 whatever the vertex holds, so the translation of ModelToWorld applies in
        // full.
        L(text, "float4\tInPos=float4(In.Pos.xyz,1);");
    }
    if (bump) {
        L(text, "float4 TanNormal=(In.TanN/127)-1;");
        L(text, "float4 BiNormal=float4(cross(Normal.xyz,TanNormal.xyz),0);");
        if (skinned) {
            SkinnedDirection(text, "BiNormal.xyz", false);
            EmitShaderLine(text, "BiNormal.xyz=%s;", kWeightedNorms);
            SkinnedDirection(text, "TanNormal.xyz", false);
            EmitShaderLine(text, "TanNormal.xyz=%s;", kWeightedNorms);
        }
        // The tangent's w carries the handedness.
        L(text, "BiNormal.xyz*=TanNormal.w;");
    }
    if (fur) {
        // Pushes the shell out along the normal, still in model space. With ShellParams x = 0.5
        // and y = 2 the offset is 1, while the cubed Displacement is only 0.25, so the force bends
        // outer shells far more than inner ones.
        L(text, "InPos.xyz+=Normal.xyz*ShellParams.x*ShellParams.y;");
        L(text, "float\tDisplacement=pow(ShellParams.x,3)*ShellParams.y;");
        // FurDir is brought into model space because InPos has not yet been through ModelToWorld.
        L(text, "float3 FurForce=mul(FurDir.xyz,(float3x3)WorldToModel);");
        L(text, "InPos.xyz+=FurForce*Displacement;");
    }
    // Has to come before the WorldPos line, the first to read ModelToWorld.
    if (instanced)
        InstanceMatrix(text);
    L(text, "float4\t\tWorldPos=mul(InPos,ModelToWorld);");
    L(text, "Out.ProjPos=mul(WorldPos,Proj);");
    L(text, "Out.PosW=WorldPos;");
    L(text, "Out.NormW.xyz=mul(Normal.xyz,(float3x3)ModelToWorld);");
    L(text, "Out.Col=In.Col;");
    // Texture coordinates are fixed point with 4095 as 1, so 8190 means two repeats. UVOffset then
    // scales by xy and shifts by zw.
    L(text, "Out.UV1=(In.UV1/4095)*UVOffset.xy+UVOffset.zw;");
    L(text, "Out.UV2=(In.UV2/4095)*UVOffset.xy+UVOffset.zw;");
    if (bump) {
        L(text, "Out.BiNormW=mul(BiNormal.xyz,(float3x3)ModelToWorld);");
        L(text, "Out.TanNormW=mul(TanNormal.xyz,(float3x3)ModelToWorld);");
    }
    if (flags & LightSpot1Shadow)
        L(text, "Out.ShadPos_LT_SPOT_1=mul(float4(WorldPos.xyz,1),WorldToLight_LT_SPOT_1);");
    if (flags & LightSpot2Shadow)
        L(text, "Out.ShadPos_LT_SPOT_2=mul(float4(WorldPos.xyz,1),WorldToLight_LT_SPOT_2);");
    // The view depth picks the shadow split in the pixel shader.
    if (flags & LightDirectionalShadow)
        L(text, "Out.NormW.w=mul(WorldPos,WorldToCam).z;");
    else
        L(text, "Out.NormW.w=0;");
}

void EmitShadowVertexInputs(ShaderTextBuffer& text, bool skinned, bool instanced)
{
    L(text, "float4\t\tPos:POSITION0;");
    InstanceAndBoneInputs(text, skinned, instanced);
    L(text, "float2\tUV1:TEXCOORD0;");
}

void EmitShadowVertexBody(ShaderTextBuffer& text, bool skinned, bool instanced)
{
    if (skinned)
        SkinnedPosition(text);
    else
        L(text, "float4\tInPos=In.Pos;");
    if (instanced)
        InstanceMatrix(text);
    L(text, "float4\t\tWorldPos=mul(InPos,ModelToWorld);");
    L(text, "Out.ProjPos=mul(WorldPos,Proj);");
    // The projected z before the division by w, passed on in an interpolator of its own.
    L(text, "Out.ShadowMapDepth=Out.ProjPos.z;");
    // Scaled like the standard shader's coordinates, but without UVOffset.
    L(text, "Out.UV1=In.UV1/4095;");
}

void WriteStandardVertexShader(ShaderTextBuffer& text, bool skinned, bool instanced, int flags, bool bump,
                               bool fur)
{
    text.Clear();
    EmitVertexUniforms(text, flags, skinned, instanced);
    if (fur) {
        // These fill the gaps in the standard layout: c31 and c32 between UVOffset and the bone
        // palette, and c12 to c15 after ModelToWorld. EmitVertexBody reads all three when fur is
        // set.
        EmitShaderLine(text, "uniform float4\t\tShellParams:register(c%i);", 31);
        EmitShaderLine(text, "uniform float4\t\tFurDir:register(c%i);", 32);
        EmitShaderLine(text, "uniform float4x4\tWorldToModel:register(c%i);", 12);
    }
    L(text, "struct VS_IN");
    L(text, "{");
    EmitVertexInputs(text, skinned, instanced);
    L(text, "};");
    L(text, "struct VS_OUT");
    L(text, "{");
    EmitVertexOutputs(text, flags, bump);
    L(text, "};");
    L(text, "VS_OUT main (VS_IN In)");
    L(text, "{");
    L(text, "VS_OUT\tOut;");
    EmitVertexBody(text, skinned, instanced, fur, flags, bump);
    L(text, "return Out;");
    L(text, "}");
}

void WriteShadowVertexTemplate(ShaderTextBuffer& text, bool skinned, bool instanced)
{
    text.Clear();
    // The standard uniforms without any light's matrices.
    EmitVertexUniforms(text, 0, skinned, instanced);
    L(text, "struct VS_IN");
    L(text, "{");
    EmitShadowVertexInputs(text, skinned, instanced);
    L(text, "};");
    L(text, "struct VS_OUT");
    L(text, "{");
    L(text, "float4\t\tProjPos:POSITION0;");
    L(text, "float\t\tShadowMapDepth:TEXCOORD6;");
    L(text, "float2\tUV1:TEXCOORD0;");
    L(text, "};");
    L(text, "VS_OUT main (VS_IN In)");
    L(text, "{");
    L(text, "VS_OUT\tOut;");
    EmitShadowVertexBody(text, skinned, instanced);
    L(text, "return Out;");
    L(text, "}");
}

// ---- Pixel-shader frame --------------------------------------------------------------------

void EmitPixelInputs(ShaderTextBuffer& text, int flags, bool bump)
{
    L(text, "float4\tVertCol:COLOR0;");
    L(text, "float2\tUV1:TEXCOORD0;");
    L(text, "float2\tUV2:TEXCOORD1;");
    L(text, "float4\tPosWorld:TEXCOORD6;");
    L(text, "float4\tNormWorld:TEXCOORD7;");
    if (bump) {
        L(text, "float3\tBiNormWorld:TEXCOORD8;");
        L(text, "float3\tTanNormWorld:TEXCOORD9;");
    }
    if (flags & LightSpot1Shadow)
        L(text, "float4\tShadPos_LT_SPOT_1:TEXCOORD4;");
    if (flags & LightSpot2Shadow)
        L(text, "float4\tShadPos_LT_SPOT_2:TEXCOORD5;");
}

void EmitPixelNormal(ShaderTextBuffer& text, bool bump)
{
    if (bump) {
        // The rows are tangent, binormal and normal, so mul with the vector on the left turns a
        // tangent-space normal into world space.
        L(text,
          "float3x3\tTangentSpace=(float3x3(In.TanNormWorld,normalize(In.BiNormWorld),In.NormWorld.xyz));");
        L(text, "float3\t\tBumpPix=tex2D(BumpMap,In.UV1).xyz;");
        // Expands the texture's 0 to 1 range to -1 to 1, so 0.5 means no tilt along that axis.
        L(text, "float3\t\tBumpNormal=BumpPix*2-1;");
        L(text, "float3\t\tNormal=normalize(mul(BumpNormal,TangentSpace));");
    } else {
        L(text, "float3 Normal=normalize(In.NormWorld.xyz);");
    }
}

void EmitPixelOutput(ShaderTextBuffer& text, int model)
{
    // Model 0 returns the texture colour times the vertex colour and reads no lighting result.
    if (model == 0) {
        L(text, "return\tfloat4(MainPix*In.VertCol);");
        return;
    }
    L(text, "float3\tLighting=  (Ambient.rgb + Diffuse.rgb*CalculatedDiffuse)*In.VertCol.rgb;");
    // Only models 2 and 3 add specular, and they also scale alpha by it. MainPix and the
    // Calculated values are not declared here, so text emitted earlier in main has to supply them.
    if (model == 2 || model == 3)
        L(text, "return\tfloat4(  MainPix.rgb*Lighting + Specular.rgb*CalculatedSpecular.rgb "
                ",MainPix.a*CalculatedSpecular.a);");
    else
        L(text, "return\tfloat4(  MainPix.rgb*Lighting ,MainPix.a);");
}

bool WritePixelFrame(ShaderTextBuffer& text, int flags, int model, bool bump, const PixelFramePieces& pieces)
{
    // Cleared before the model is checked, so a false return leaves an empty buffer and not the
    // previous shader's text.
    text.Clear();
    if (!IsKnownLightingModel(model))
        return false;
    EmitPixelUniforms(text, model, flags, bump);
    // Called at file scope, after the standard uniforms; a null piece is skipped.
    if (pieces.uniforms)
        pieces.uniforms(text);
    L(text, "struct PS_IN");
    L(text, "{");
    EmitPixelInputs(text, flags, bump);
    L(text, "};");
    L(text, "float4 main (PS_IN In):COLOR");
    L(text, "{");
    // Runs inside main before Normal and the light sums exist, so the piece may declare locals for
    // the later lines but cannot read those values.
    if (pieces.body)
        pieces.body(text);
    EmitPixelNormal(text, bump);
    EmitLightAccumulation(text, flags, model);
    EmitPixelOutput(text, model);
    L(text, "}");
    return true;
}

void WriteDepthPixelShader(ShaderTextBuffer& text)
{
    text.Clear();
    L(text, "float4 main(");
    L(text, "\t\t\tfloat\t\tShadowMapDepth:TEXCOORD0\t\t\t");
    L(text, "):COLOR");
    L(text, "{");
    L(text, "\treturn\tShadowMapDepth;");
    L(text, "}");
    // This newline is hashed with the rest of the text, so dropping it would change the shader's
    // cache key.
    text.Append("\n", 1);
}
