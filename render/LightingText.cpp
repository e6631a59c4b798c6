// The lighting half of the pixel-shader frame: the uniform block and the light loop, one block
// per active light, with the shadow lookups of the lights that cast shadows. The small spelling
// differences between the blocks (spaces in the D line, the G2 guard) are kept as they are:
// they are part of the cache keys of shaders already compiled on players' machines.
#include "render/ShaderTemplates.h"
#include "render/ShaderText.h"

namespace {

// Passes the line as an argument, not as the format, so a percent sign in shader text would stay
// as it is.
void L(ShaderTextBuffer& text, const char* line)
{
    EmitShaderLine(text, "%s", line);
}

// One texel of the 4096 spot maps and of the 2048 quarter of the split map.
constexpr double kSpotTexel = 1.0 / 4096.0;
constexpr double kSplitTexel = 1.0 / 2048.0;

// The shader-side names of one spot light, so that a single emitter can write either block. The
// shadow parameter and map names are spelled out a second time in EmitPixelUniforms; a rename has
// to be made in both places.
struct SpotNames
{
    const char* dir;
    const char* pos;
    const char* col;
    const char* val;
    const char* shadowParams;
    const char* shadowMap;
    const char* shadowPos;
    int shadowFlag;
};

// Indexed by k where the light's flag is LightSpot1 << k, so the order here must follow the flag
// bits.
const SpotNames kSpots[2] = {
    {"LightDir_LT_SPOT_1", "LightPos_LT_SPOT_1", "LightCol_LT_SPOT_1", "LightVal_LT_SPOT_1",
     "ShadowParams_LT_SPOT_1", "ShadowMap_LT_SPOT_1", "In.ShadPos_LT_SPOT_1", LightSpot1Shadow},
    {"LightDir_LT_SPOT_2", "LightPos_LT_SPOT_2", "LightCol_LT_SPOT_2", "LightVal_LT_SPOT_2",
     "ShadowParams_LT_SPOT_2", "ShadowMap_LT_SPOT_2", "In.ShadPos_LT_SPOT_2", LightSpot2Shadow},
};

struct PointNames
{
    const char* pos;
    const char* col;
    const char* val;
};

const PointNames kPoints[2] = {
    {"LightPos_LT_POINT_1", "LightCol_LT_POINT_1", "LightVal_LT_POINT_1"},
    {"LightPos_LT_POINT_2", "LightCol_LT_POINT_2", "LightVal_LT_POINT_2"},
};

void Uniform(ShaderTextBuffer& text, const char* name, int reg)
{
    EmitShaderLine(text, "uniform float4\t\t%s:register(c%i);", name, reg);
}

void Sampler(ShaderTextBuffer& text, const char* name, int reg)
{
    EmitShaderLine(text, "uniform sampler\t%s:register(s%i);", name, reg);
}

// The Cook-Torrance terms after LightVector is known; `spotStyle` for the spot and point blocks.
void CookTorranceTerms(ShaderTextBuffer& text, bool spotStyle)
{
    // EyePosition, LightVector (pointing towards the light) and Normal must already be declared in
    // the block. What the callers use afterwards is D, G, F, NdotL and NdotV.
    L(text, "float3 PixelToEye=normalize(EyePosition-In.PosWorld.xyz);");
    L(text, "float3 NewNormal=Normal.xyz;");
    L(text, "float3 HalfVector=normalize(LightVector+PixelToEye);");
    L(text, "float NdotH=max(0,dot(NewNormal,HalfVector));");
    L(text, "float3 RoughnessParams=CookTValues.xyz;");
    L(text, "float Alpha=acos(NdotH);");
    L(text, "float C=RoughnessParams.x;");
    L(text, "float m=RoughnessParams.y;");
    if (spotStyle)
        L(text, "float D     = C * exp(-(pow(Alpha / m, 2.0f)));");
    else
        L(text, "float D    = C * exp(-(pow(Alpha / m, 2.0f)));");
    L(text, "float NdotV=dot(NewNormal,PixelToEye);");
    L(text, "float VdotH=dot(HalfVector,PixelToEye);");
    L(text, "float NdotL=dot(LightVector,NewNormal);");
    L(text, "float G1 = 2 * NdotH * NdotV /  NdotH;");
    if (spotStyle) {
        L(text, "float G2 = 2 * NdotH * NdotL /  NdotH;");
    } else {
        L(text, "float Munk = saturate(NdotH)+0.00001;");
        L(text, "float G2 = 2 * NdotH * NdotL /  Munk;");
    }
    L(text, "float G = min(1.0f, max(0.0f, min(G1, G2)));");
    L(text, "float R0=RoughnessParams.z;");
    // The reflectance rises from R0 towards 1 as the light gets lower: with R0 = 0.2, NdotL = 1
    // gives 0.2 and NdotL = 0.5 gives 0.2 + 0.8 * 0.03125 = 0.225.
    L(text, "float F = R0 + (1.0f - R0) * pow(1.0f - NdotL, 5.0);");
}

// Adds one light's result to the running totals. The block before it must have declared
// ThisDiffuse and, for models 2 and 3, ThisSpecular and SpecGlow. With a shadow, ShadowPix is
// declared first, the callback's text may overwrite it, and only then are the light's terms scaled
// by it. The specular alpha counts down from 1: a SpecGlow of 0.5 takes off 0.25 when fully lit.
void Accumulate(ShaderTextBuffer& text, int model, bool shadowed, void (*shadowText)(ShaderTextBuffer&, int),
                int spot)
{
    const bool specular = model == 2 || model == 3;
    if (shadowed) {
        // Lit where no split or map answers (beyond the last split).
        L(text, "float ShadowPix=1;");
        shadowText(text, spot);
        L(text, "CalculatedDiffuse+=ThisDiffuse*ShadowPix;");
        if (specular) {
            L(text, "CalculatedSpecular.rgb+=ThisSpecular*ShadowPix;");
            L(text, "CalculatedSpecular.a-=SpecGlow*SpecGlow*ShadowPix;");
        }
    } else {
        L(text, "CalculatedDiffuse+=ThisDiffuse;");
        if (specular) {
            L(text, "CalculatedSpecular.rgb+=ThisSpecular;");
            L(text, "CalculatedSpecular.a-=SpecGlow*SpecGlow;");
        }
    }
}

// The four taps of a shadow map: at P and one texel right, down, and both.
void FourTaps(ShaderTextBuffer& text, const char* map, double texel, const char* bias)
{
    // The bias is added to the stored depth, which pushes the occluder away and keeps a surface
    // from shadowing itself. Under printf rules %f writes six decimals, so 1/4096 appears in the
    // text as 0.000244 and 1/2048 as 0.000488.
    AppendShaderLine(text, "Samples.r=tex2D(%s,P\t\t\t\t).r+%s;", map, bias);
    AppendShaderLine(text, "Samples.g=tex2D(%s,P+float2(%f,0) \t).r+%s;", map, texel, bias);
    AppendShaderLine(text, "Samples.b=tex2D(%s,P+float2(0,%f) \t).r+%s;", map, texel, bias);
    AppendShaderLine(text, "Samples.a=tex2D(%s,P+float2(%f,%f)\t).r+%s;", map, texel, texel, bias);
}

// Gives EmitSplitShadow the signature Accumulate's callback needs; the spot index means nothing to
// the split map.
void SplitShadowAdapter(ShaderTextBuffer& text, int)
{
    EmitSplitShadow(text);
}

// Leaves Incidence, the unit vector from the light to the pixel, and Dist, its length before the
// division. Dist has to be taken first because NormRange needs the true distance.
void IncidenceFrom(ShaderTextBuffer& text, const char* pos)
{
    EmitShaderLine(text, "float3 Incidence=In.PosWorld.xyz-%s.xyz;", pos);
    L(text, "float  Dist=length(Incidence);");
    L(text, "\t\tIncidence/=Dist;");
}

// Overwrites SpotDot with the shaped cone term, so every later use sees the cone falloff and the
// surface angle (Munge) together. The val register holds what SpotLightValues made. For a 60
// degree cone x is 0.866 and y 7.46: a dot of 0.933 gives 0.067 * 7.46 = 0.5, and with Munge 1 and
// exponent 2 the result is 0.25. At the cone's edge it is 0, on the axis 1.
void SpotPow(ShaderTextBuffer& text, const char* val, const char* indent)
{
    EmitShaderLine(text, "%sSpotDot=pow((Munge*saturate((SpotDot-%s.x)*%s.y)),%s.z);", indent, val, val, val);
}

// 1 at the light, 0 at its range and beyond: a distance of 5 with range 20 gives 0.75. The range
// must not be 0.
void NormRange(ShaderTextBuffer& text, const char* val)
{
    EmitShaderLine(text, "float  NormRange=1-saturate(Dist/%s.w);", val);
}

// Raises the range fraction to the exponent in z, for a spot the same one that shapes the cone:
// 0.75 with exponent 2 gives 0.5625.
void RangeAtten(ShaderTextBuffer& text, const char* val)
{
    EmitShaderLine(text, "float  Atten=pow(saturate(NormRange),%s.z);", val);
}

void ViewHalf(ShaderTextBuffer& text)
{
    // Incidence runs from the light to the pixel, so subtracting it adds the direction towards the
    // light; the block must have declared it.
    L(text, "float3 View=normalize(CamPosWorld.xyz-In.PosWorld.xyz);");
    L(text, "float3 Half=normalize(View-Incidence);");
}

} // namespace

// Declares what the chosen model and lights read, at the registers SetLightConstants fills; c6 to
// c10 hold the material's values. Moving a register means changing both sides. The shadow uniforms
// depend on the shadow bits alone, the light uniforms on the light bits.
void EmitPixelUniforms(ShaderTextBuffer& text, int model, int flags, bool bump)
{
    if (bump)
        Sampler(text, "BumpMap", 6);
    Uniform(text, "CamPosWorld", 11);
    if (flags & LightDirectionalShadow) {
        Uniform(text, "ShadowParams_LT_DIRECTIONAL", 12);
        Uniform(text, "SplitDist", 33);
        // Four matrices of four registers each, so the array takes c34 to c49, right behind
        // SplitDist.
        EmitShaderLine(text, "uniform float4x4\tPSSM_4x4[4]:register(c%i);\n", 34);
        Sampler(text, "ShadowMap_LT_DIRECTIONAL", 7);
    }
    if (flags & LightSpot1Shadow) {
        Uniform(text, "ShadowParams_LT_SPOT_1", 13);
        Sampler(text, "ShadowMap_LT_SPOT_1", 8);
    }
    if (flags & LightSpot2Shadow) {
        Uniform(text, "ShadowParams_LT_SPOT_2", 14);
        Sampler(text, "ShadowMap_LT_SPOT_2", 9);
    }
    if (model != 0) {
        Uniform(text, "Ambient", 6);
        Uniform(text, "Diffuse", 7);
    }
    if (model == 2) {
        Uniform(text, "Specular", 8);
        Uniform(text, "SpecularValues", 9);
    } else if (model == 3) {
        Uniform(text, "Specular", 8);
        Uniform(text, "CookTValues", 10);
    } else if (model == 4) {
        Uniform(text, "SpecularValues", 9);
    }
    if (flags & LightDirectional) {
        Uniform(text, "LightDir_LT_DIRECTIONAL", 17);
        Uniform(text, "LightCol_LT_DIRECTIONAL", 18);
    }
    for (int k = 0; k < 2; ++k) {
        if (flags & (LightSpot1 << k)) {
            const SpotNames& s = kSpots[k];
            // Gives 19 for the first spot and 23 for the second, the same bases as in
            // SetLightConstants.
            const int base = 19 + 4 * k;
            Uniform(text, s.dir, base);
            Uniform(text, s.pos, base + 1);
            Uniform(text, s.col, base + 2);
            Uniform(text, s.val, base + 3);
        }
    }
    for (int k = 0; k < 2; ++k) {
        if (flags & (LightPoint1 << k)) {
            const PointNames& p = kPoints[k];
            const int base = 27 + 3 * k;
            Uniform(text, p.pos, base);
            Uniform(text, p.col, base + 1);
            Uniform(text, p.val, base + 2);
        }
    }
}

// Declares the totals, then appends the lights in a fixed order: directional, spots, points. Model
// 0 emits nothing, not even CalculatedDiffuse, so the text after it must not use the totals then.
// CalculatedSpecular exists only for models 2 and 3.
void EmitLightAccumulation(ShaderTextBuffer& text, int flags, int model)
{
    if (model == 0)
        return;
    L(text, "float3\tCalculatedDiffuse=0;");
    if (model == 2 || model == 3)
        L(text, "float4\tCalculatedSpecular=float4(0,0,0,1);");
    if (flags & LightDirectional) {
        // The braces give each light its own scope; the blocks declare the same local names and
        // would clash without them. EmitPointLight writes its own pair.
        L(text, "{");
        EmitDirectionalLight(text, model, flags);
        L(text, "}");
    }
    for (int k = 0; k < 2; ++k) {
        if (flags & (LightSpot1 << k)) {
            L(text, "{");
            EmitSpotLight(k, text, model, flags);
            L(text, "}");
        }
    }
    for (int k = 0; k < 2; ++k)
        if (flags & (LightPoint1 << k))
            EmitPointLight(model, text, k);
}

// The three light emitters take their int arguments in different orders, and a swapped call would
// still compile.
void EmitDirectionalLight(ShaderTextBuffer& text, int model, int flags)
{
    if (model >= 1 && model <= 3) {
        // LightDir points away from the light, hence the negated normal: a surface facing the
        // light gives 1, one turned away 0.
        L(text, "float Atten=saturate(dot(-Normal.xyz,LightDir_LT_DIRECTIONAL.xyz));");
        L(text, "float3\tThisDiffuse=(LightCol_LT_DIRECTIONAL.rgb*Atten).rgb;");
    }
    if (model == 2) {
        // Gives the light's direction the name that ViewHalf expects.
        L(text, "float3 Incidence=LightDir_LT_DIRECTIONAL.xyz;");
        ViewHalf(text);
        L(text, "float  Spec=pow(saturate(dot(Normal.xyz,Half)),SpecularValues.x)*SpecularValues.y;");
        L(text, "float3 ThisSpecular=Spec*LightCol_LT_DIRECTIONAL.rgb;");
        L(text, "float\tSpecGlow=Spec*LightCol_LT_DIRECTIONAL.a;");
    } else if (model == 3) {
        L(text, "float3 EyePosition=CamPosWorld.xyz;");
        L(text, "float3 LightVector=-LightDir_LT_DIRECTIONAL.xyz;");
        CookTorranceTerms(text, false);
        L(text, "float Cook= saturate(F*D*G/(saturate(NdotL*NdotV)+0.00001));");
        L(text, "float3 ThisSpecular=Cook*LightCol_LT_DIRECTIONAL.rgb;");
        L(text, "float\tSpecGlow=Cook*LightCol_LT_DIRECTIONAL.a;");
    } else if (model == 4) {
        L(text, "float3 EyePosition=CamPosWorld.xyz;");
        L(text, "float3 PixelToEye=normalize(EyePosition-In.PosWorld.xyz);");
        L(text, "float3 LightVector=-LightDir_LT_DIRECTIONAL.xyz;");
        L(text, "float3 NewNormal=Normal.xyz;");
        L(text, "float\tVdotN=dot(PixelToEye,NewNormal);");
        L(text, "float\tLdotN=dot(LightVector,NewNormal);");
        L(text, "float\tIrradiance=max(0,LdotN);");
        // Model 4 makes its own ThisDiffuse, in which the view angle counts too: VdotN 0.8 and
        // LdotN 0.5 with exponent 1 give 0.4 * 0.5 = 0.2 of the light's colour.
        L(text, "float3\tThisDiffuse=LightCol_LT_DIRECTIONAL.rgb*pow(saturate(VdotN*LdotN),SpecularValues.x)*"
                "Irradiance;");
    }
    Accumulate(text, model, (flags & LightDirectionalShadow) != 0, &SplitShadowAdapter, 0);
}

namespace {

// The cone: direction to the pixel, the cone term and the range fraction.
void SpotCone(ShaderTextBuffer& text, const SpotNames& s, bool saturateDot)
{
    // Goes first because it declares Incidence and Dist, which the lines below read.
    IncidenceFrom(text, s.pos);
    EmitShaderLine(text,
                   saturateDot ? "float  SpotDot=saturate(dot(Incidence,%s.xyz));"
                               : "float  SpotDot=dot(Incidence,%s.xyz);",
                   s.dir);
    L(text, "float  Munge=saturate(dot(Normal.xyz,-Incidence));");
    // Must follow both SpotDot and Munge, since it reads the two and replaces SpotDot.
    SpotPow(text, s.val, "");
    NormRange(text, s.val);
}

} // namespace

void EmitSpotLight(int spot, ShaderTextBuffer& text, int model, int flags)
{
    // The mask keeps the index inside the two-entry table.
    const SpotNames& s = kSpots[spot & 1];
    if (model == 1) {
        SpotCone(text, s, false);
        // Here Atten already contains the cone term, so the diffuse line does not multiply by
        // SpotDot again; models 2 and 3 keep the two apart and multiply by both.
        EmitShaderLine(text, "float  Atten=SpotDot*pow(saturate(NormRange),%s.z);", s.val);
        EmitShaderLine(text, "float3\tThisDiffuse=Atten*%s.rgb;", s.col);
    } else if (model == 2) {
        SpotCone(text, s, true);
        RangeAtten(text, s.val);
        EmitShaderLine(text, "float3\tThisDiffuse=Atten*SpotDot*%s.rgb;", s.col);
        ViewHalf(text);
        // SpotDot is part of Spec, so the highlight and its glow fade out with the cone.
        L(text, "float  Spec=SpotDot*pow(saturate(dot(Normal.xyz,Half)),SpecularValues.x)*SpecularValues.y;");
        EmitShaderLine(text, "float3\tThisSpecular=Atten*Spec*%s.rgb;", s.col);
        EmitShaderLine(text, "float\tSpecGlow=Spec*%s.a;", s.col);
    } else if (model == 3) {
        SpotCone(text, s, false);
        RangeAtten(text, s.val);
        EmitShaderLine(text, "float3\tThisDiffuse=(Atten*SpotDot*%s).rgb;", s.col);
        L(text, "float3 EyePosition=CamPosWorld.xyz;");
        L(text, "float3\tLightVector=-Incidence;");
        CookTorranceTerms(text, true);
        L(text, "float Cook= saturate(F*D*G/(saturate(NdotL*NdotV)+0.00001));");
        // The comparison acts as a mask of 0 or 1: the highlight is cut off outside the cone, not
        // faded towards its edge.
        EmitShaderLine(text, "float3\tThisSpecular=Atten*Cook*(SpotDot>0)*%s.rgb;", s.col);
        EmitShaderLine(text, "float\tSpecGlow=Cook*%s.a;", s.col);
    } else if (model == 4) {
        L(text, "float3 EyePosition=CamPosWorld.xyz;");
        L(text, "float3 PixelToEye=normalize(EyePosition-In.PosWorld.xyz);");
        // In this model LightVector runs from the light to the pixel, the opposite of model 3.
        // That is why Munge negates it and why its dot with the spot's direction is positive
        // inside the cone.
        EmitShaderLine(text, "float3 LightVector=In.PosWorld.xyz-%s.xyz;", s.pos);
        L(text, "float  Dist=length(LightVector);");
        L(text, "\t\tLightVector/=Dist;");
        L(text, "float\tVdotN=dot(PixelToEye,Normal.xyz);");
        EmitShaderLine(text, "float  SpotDot=dot(LightVector,%s.xyz);", s.dir);
        L(text, "float  Munge=saturate(dot(Normal.xyz,-LightVector));");
        SpotPow(text, s.val, "\t\t");
        NormRange(text, s.val);
        RangeAtten(text, s.val);
        L(text, "float\tIrradiance=max(0,SpotDot);");
        EmitShaderLine(
            text,
            "float3\tThisDiffuse=%s.rgb*pow(saturate(VdotN*SpotDot),SpecularValues.x)*Irradiance*Atten;",
            s.col);
    }
    // Tests the shadow bit of this spot only, so one spot may be shadowed while the other is not.
    Accumulate(text, model, (flags & s.shadowFlag) != 0, &EmitSpotShadow, spot & 1);
}

// Point lights cast no shadows here, so the block adds straight to the totals and does not go
// through Accumulate. A model outside 1 to 4 writes nothing at all.
void EmitPointLight(int model, ShaderTextBuffer& text, int point)
{
    if (model < 1 || model > 4)
        return;
    const PointNames& p = kPoints[point & 1];
    L(text, "{");
    if (model == 4) {
        L(text, "float3 EyePosition=CamPosWorld.xyz;");
        L(text, "float3 PixelToEye=normalize(EyePosition-In.PosWorld.xyz);");
        EmitShaderLine(text, "float3 LightVector=In.PosWorld.xyz-%s.xyz;", p.pos);
        L(text, "float  Dist=length(LightVector);");
        L(text, "\t\tLightVector/=Dist;");
        L(text, "float\tVdotN=dot(PixelToEye,Normal.xyz);");
        NormRange(text, p.val);
        L(text, "float  Munge=saturate(dot(Normal.xyz,-LightVector));");
        // LdotN carries the range falloff here, not an angle.
        EmitShaderLine(text, "float  LdotN=pow(saturate(NormRange),%s.z);", p.val);
        L(text, "float\tIrradiance=max(0,LdotN);");
        EmitShaderLine(
            text, "CalculatedDiffuse+=%s.rgb*pow(saturate(VdotN*LdotN),SpecularValues.x)*Irradiance;", p.col);
        L(text, "}");
        return;
    }
    IncidenceFrom(text, p.pos);
    NormRange(text, p.val);
    // The two branches emit the same two lines in a different order. The result is equal, but the
    // text, and so the cache key, is not.
    if (model == 3) {
        RangeAtten(text, p.val);
        L(text, "float  Munge=saturate(dot(Normal.xyz,-Incidence));");
    } else {
        L(text, "float  Munge=saturate(dot(Normal.xyz,-Incidence));");
        RangeAtten(text, p.val);
    }
    EmitShaderLine(text, "CalculatedDiffuse+=Atten*Munge*%s.rgb;", p.col);
    if (model == 2) {
        ViewHalf(text);
        L(text, "float  Spec=pow(saturate(dot(Normal.xyz,Half)),SpecularValues.x)*SpecularValues.y;");
        EmitShaderLine(text, "CalculatedSpecular.rgb+=Atten*Spec*%s.rgb;", p.col);
        // The glow is taken off in proportion to Atten * Spec, without the square that Accumulate
        // applies for the other lights.
        EmitShaderLine(text, "CalculatedSpecular.a-=Atten*Spec*%s.a;", p.col);
    } else if (model == 3) {
        L(text, "float3 EyePosition=CamPosWorld.xyz;");
        L(text, "float3\tLightVector=-Incidence;");
        CookTorranceTerms(text, true);
        L(text, "float\tCook=(F*D*G/(NdotL*NdotV));");
        EmitShaderLine(text, "CalculatedSpecular.rgb+=Atten*Cook*%s.rgb;", p.col);
        EmitShaderLine(text, "CalculatedSpecular.a-=Atten*Cook*%s.a;", p.col);
    }
    L(text, "}");
}

// Writes the lookup into the ShadowPix that Accumulate has declared. The position comes
// interpolated from the vertex shader, and dividing x and y by w turns it into texture
// coordinates.
void EmitSpotShadow(ShaderTextBuffer& text, int spot)
{
    const SpotNames& s = kSpots[spot & 1];
    EmitShaderLine(text, "float2 P=%s.xy/%s.w;", s.shadowPos, s.shadowPos);
    EmitShaderLine(text, "float GradientClamp=%s.x;", s.shadowParams);
    EmitShaderLine(text, "float LightDist=%s.z;", s.shadowPos);
    L(text, "float Bias=GradientClamp;");
    L(text, "float4\tSamples;");
    FourTaps(text, s.shadowMap, kSpotTexel, "Bias");
    L(text, "float4\tLit=LightDist<Samples;");
    // Each comparison yields 0 or 1 and weighs a quarter, so three lit taps out of four give 0.75.
    L(text, "ShadowPix=dot(Lit,float4(0.25, 0.25, 0.25, 0.25));");
}

// Picks the split by view depth, finds the pixel in that split's quarter of the shared map and
// writes ShadowPix. Past the last distance Split stays 4, the lookup is skipped and ShadowPix
// keeps its 1.
void EmitSplitShadow(ShaderTextBuffer& text)
{
    L(text, "float ViewDepth=In.NormWorld.w;");
    L(text, "int Split=4;");
    const char* axes = "xyzw";
    for (int i = 0; i < 4; ++i) {
        // The else makes the tests one chain, so the first distance beyond the pixel wins; the
        // distances must therefore rise from x to w. With 10, 30, 80 and 200, a depth of 25 gives
        // Split 1. Without the else, the later tests would also pass and leave 3.
        if (i > 0)
            L(text, "else");
        EmitShaderLine(text, "if (ViewDepth<SplitDist.%c)", axes[i]);
        EmitShaderLine(text, "\tSplit=%i;", i);
    }
    L(text, "if (Split<4)");
    L(text, "{");
    L(text, "float4\tShadPos=mul(In.PosWorld,PSSM_4x4[Split]);");
    L(text, "float2 P=ShadPos.xy;");
    // Shrinks the split's own 0..1 coordinates to a quarter, which the tests below then shift into
    // place: (0.4, 0.6) becomes (0.2, 0.3) for split 0, (0.7, 0.3) for 1, (0.2, 0.8) for 2 and
    // (0.7, 0.8) for 3.
    L(text, "P*=0.5;");
    L(text, "if (Split==1)");
    L(text, "\t{P.x+=0.5;}");
    L(text, "else");
    L(text, "if (Split==2)");
    L(text, "\t{P.y+=0.5;}");
    L(text, "else");
    L(text, "if (Split==3)");
    L(text, "\t{P.x+=0.5;P.y+=0.5;}");
    L(text, "float4\tSamples;");
    FourTaps(text, "ShadowMap_LT_DIRECTIONAL", kSplitTexel, "ShadowParams_LT_DIRECTIONAL.x");
    // No divide by w is needed, because the split projection is orthographic and leaves w at 1.
    L(text, "float4\tLit=ShadPos.z<Samples;");
    L(text, "ShadowPix=dot(Lit,float4(0.25,0.25,0.25,0.25));");
    L(text, "}");
}
