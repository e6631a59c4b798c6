/*
 * Writes the shader source for the fixed vertex shaders and filters shader and constant changes on
 * their way to the device. GetFixedVertexShader builds a kind's text the first time it is needed,
 * compiles it, keeps the result in fixed_ and binds it through SetVertexShader. The setters
 * compare against current_ and constants_, which mirror what was last sent, and skip repeats;
 * InvalidateCache must be called when the device's registers no longer match that mirror. Matrices
 * follow the row-vector convention, v x M, in the helpers at the end and in the shader text alike.
 */
#include "render/VertexShaderManager.h"

#include "core/Engine.h"
#include "platform/gpu/GpuDevice.h"
#include "render/RenderDevice.h"
#include "render/ShaderCache.h"
#include "render/ShaderText.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

// Null when there is no engine, so each user tests the result before counting.
FrameCounters* Counters()
{
    Engine* engine = GetEngine();
    return engine ? &engine->Counters() : nullptr;
}

// The parameter lines shared by several kinds.
constexpr const char* kParamPosition = "\t\t\tfloat4\t\tPosition:POSITION0";
constexpr const char* kParamColour = "\t\t\tfloat4\t\tColour:COLOR0";
constexpr const char* kParamTexCoord = "\t\t\tfloat2\t\tTexCoord:TEXCOORD0";
constexpr const char* kParamPos = "\t\t\tfloat4\t\tPos:POSITION0";
constexpr const char* kParamTexCoord1 = "\t\t\tfloat2\t\tTexCoord1:TEXCOORD0";
constexpr const char* kParamBoneIndex = "\t\t\tint4\t\tBoneIndex:BLENDINDICES0";
constexpr const char* kParamBoneWeight = "\t\t\tfloat4\t\tBoneWeight:BLENDWEIGHT0";
// POSITION1 to POSITION4 match the usage indices of the stream 1 elements in VertexDeclSet's kinds
// 6 and 7.
constexpr const char* kParamRows[4] = {"\t\t\tfloat3\t\tRow1:POSITION1", "\t\t\tfloat3\t\tRow2:POSITION2",
                                       "\t\t\tfloat3\t\tRow3:POSITION3", "\t\t\tfloat3\t\tRow4:POSITION4"};

// Struct members carry their own semicolon, whereas the parameter lines above have no separator
// because Params puts the commas in.
constexpr const char* kMemberPosition = "\tfloat4\tPosition:POSITION0;";
constexpr const char* kMemberTexCoord = "\tfloat2\tTexCoord:TEXCOORD0;";
constexpr const char* kMemberColour = "\tfloat4\tColour:COLOR0;";
constexpr const char* kMemberDepth = "\tfloat\tShadowMapDepth:TEXCOORD0;";

// A uniform parameter at its register.
std::string Uniform(const char* declaration, uint32_t reg)
{
    char line[128];
    std::snprintf(line, sizeof line, "\t\t\tuniform\t%s:register(c%i)", declaration, int(reg));
    return line;
}

// Built on the first call and kept for the rest of the program, so the returned reference stays
// valid. The register number comes from the constant that the upload code uses, which ties the two
// together.
const std::string& Proj()
{
    static const std::string line = Uniform("float4x4\tProj", kVsRegProj);
    return line;
}
const std::string& ModelToWorld()
{
    static const std::string line = Uniform("float4x4\tModelToWorld", kVsRegModelToWorld);
    return line;
}
const std::string& BonePalette()
{
    static const std::string line = Uniform("float4x4\tBonePalette[40]", kVsRegBonePalette);
    return line;
}

// Writes one shader in a set order: Members, Params, the body lines, then End. Params opens main
// and declares Out, so body lines may assign to Out straight away; End returns it and closes the
// brace. It holds a reference to the text, which must outlive it.
class FixedText
{
public:
    explicit FixedText(EngineString& text) : text_(text) {}

    // The line is passed as an argument and not as the format, so a percent sign in shader text
    // would be copied literally.
    void Line(const char* line) { AppendShaderLine(text_, "%s", line); }
    void Members(std::initializer_list<const char*> members)
    {
        Line("struct OUT");
        Line("{");
        for (const char* m : members)
            Line(m);
        Line("};");
    }
    // The parameters in order, commas between them, then the start of the body.
    void Params(std::initializer_list<std::string> params)
    {
        Line("OUT main (");
        size_t n = 0;
        // n is raised before the comparison, so with three parameters it reads 1, 2 and 3, and
        // only the last gets no comma.
        for (const std::string& p : params)
            AppendShaderLine(text_, "%s%s", p.c_str(), ++n < params.size() ? "," : "");
        Line(")");
        Line("{");
        Line("\tOUT\tOut;\t\t\t\t\t");
    }
    void End()
    {
        Line("\treturn Out;");
        Line("}");
    }

private:
    EngineString& text_;
};

// The instance stream has three floats per row; the added fourth column 0, 0, 0, 1 makes an affine
// matrix with the translation in row 4. The local takes the name ModelToWorld, so a kind that uses
// this must not also declare that uniform.
void RowsToMatrix(FixedText& t)
{
    t.Line("\tfloat4x4\tModelToWorld=float4x4(float4(Row1,0),float4(Row2,0),float4(Row3,0),float4(Row4,1));");
}

// Blends four bone transforms of the position, then applies world and projection. The weights
// arrive as 0..255 and are divided by 255 but not renormalised, so they should add up to 255. The
// caller's parameter list must supply Position, BoneIndex, BoneWeight, BonePalette, ModelToWorld
// and Proj.
void Skinning(FixedText& t)
{
    t.Line("\tfloat4\tWeights=BoneWeight/255;");
    t.Line("\tfloat4\tBonePos1=mul(Position,BonePalette[BoneIndex.x]);");
    t.Line("\tfloat4\tBonePos2=mul(Position,BonePalette[BoneIndex.y]);");
    t.Line("\tfloat4\tBonePos3=mul(Position,BonePalette[BoneIndex.z]);");
    t.Line("\tfloat4\tBonePos4=mul(Position,BonePalette[BoneIndex.w]);");
    t.Line(
        "\tfloat4\tPos=(BonePos1*Weights.x)+(BonePos2*Weights.y)+(BonePos3*Weights.z)+(BonePos4*Weights.w);");
    t.Line("\tfloat4\t\tWorldPos=mul(Pos,ModelToWorld);");
    t.Line("\tOut.Position=mul(WorldPos,Proj);");
}

void AppendFixedLines(EngineString& text, int kind)
{
    FixedText t(text);
    switch (kind) {
    case kFixedVsScreenTexture:
        t.Members({kMemberPosition, kMemberTexCoord});
        t.Params({kParamPosition, kParamTexCoord});
        // The position is passed on unchanged, so these vertices must already be in clip space.
        t.Line("\tOut.Position=Position;");
        // Undoes the scale of PackUv16: a stored 4095 becomes 1.0.
        t.Line("\tOut.TexCoord=TexCoord/4095;");
        break;
    case kFixedVsScreenColour:
        t.Members({kMemberPosition, kMemberColour});
        t.Params({kParamPosition, kParamColour});
        t.Line("\tOut.Position=Position;");
        t.Line("\tOut.Colour=Colour;");
        break;
    case kFixedVsWorldColour:
        t.Members({kMemberPosition, kMemberColour});
        t.Params({kParamPosition, kParamColour, Proj(), ModelToWorld()});
        t.Line("\tfloat4\t\tWorldPos=mul(Position,ModelToWorld);");
        t.Line("\tOut.Position=mul(WorldPos,Proj);");
        t.Line("\tOut.Colour=Colour;");
        break;
    case kFixedVsSky:
        t.Members({kMemberPosition, "\tfloat4\tPosWorld:TEXCOORD0;"});
        t.Params({Proj(), ModelToWorld(), kParamPosition});
        t.Line("\tOut.PosWorld=mul(Position,ModelToWorld);");
        t.Line("\tOut.Position=mul(Out.PosWorld,Proj);");
        // The vertex lands on the far plane.
        t.Line("\tOut.Position.w=Out.Position.z;");
        break;
    case kFixedVsClipColourTexture:
        t.Members({kMemberPosition, kMemberTexCoord, kMemberColour});
        t.Params({Proj(), kParamPosition, kParamColour, kParamTexCoord});
        // Only Proj is applied, so the positions must already be in the space that Proj starts
        // from.
        t.Line("\tOut.Position=mul(Position,Proj);");
        t.Line("\tOut.TexCoord=TexCoord/4095;");
        t.Line("\tOut.Colour=Colour;");
        break;
    case kFixedVsWorldTexture:
        t.Members({kMemberPosition, kMemberTexCoord});
        t.Params({kParamPos, kParamTexCoord1, Proj(), ModelToWorld()});
        t.Line("\tfloat4\t\tWorldPos=mul(Pos,ModelToWorld);");
        t.Line("\tOut.Position=mul(WorldPos,Proj);");
        t.Line("\tOut.TexCoord=TexCoord1/4095;\t\t");
        break;
    case kFixedVsInstancedTexture:
        t.Members({kMemberPosition, kMemberTexCoord});
        t.Params(
            {kParamPos, kParamTexCoord1, kParamRows[0], kParamRows[1], kParamRows[2], kParamRows[3], Proj()});
        RowsToMatrix(t);
        t.Line("\tfloat4\t\tWorldPos=mul(Pos,ModelToWorld);");
        t.Line("\tOut.Position=mul(WorldPos,Proj);");
        t.Line("\tOut.TexCoord=TexCoord1/4095;\t\t");
        break;
    case kFixedVsSkinned:
        t.Members({kMemberPosition});
        t.Params({kParamPosition, kParamBoneIndex, kParamBoneWeight, BonePalette(), Proj(), ModelToWorld()});
        Skinning(t);
        break;
    case kFixedVsShadowDepth:
        t.Members({kMemberPosition, kMemberDepth});
        t.Params({kParamPosition, Proj(), ModelToWorld()});
        t.Line("\tfloat4\t\tWorldPos=mul(Position,ModelToWorld);");
        t.Line("\tOut.Position=mul(WorldPos,Proj);");
        // This is clip-space z before the divide by w, handed to the pixel shader through a
        // texture coordinate.
        t.Line("\tOut.ShadowMapDepth=(Out.Position.z);\t");
        break;
    case kFixedVsShadowDepthInstanced:
        t.Members({kMemberPosition, kMemberDepth});
        t.Params({kParamPosition, kParamRows[0], kParamRows[1], kParamRows[2], kParamRows[3], Proj()});
        RowsToMatrix(t);
        t.Line("\tfloat4\t\tWorldPos;");
        t.Line("\tWorldPos=mul(Position,ModelToWorld);");
        t.Line("\tOut.Position=mul(WorldPos,Proj);");
        t.Line("\tOut.ShadowMapDepth=(Out.Position.z);\t");
        break;
    case kFixedVsShadowDepthSkinned:
        t.Members({kMemberPosition, kMemberDepth});
        t.Params({kParamPosition, kParamBoneIndex, kParamBoneWeight, BonePalette(), Proj(), ModelToWorld()});
        Skinning(t);
        t.Line("\tOut.ShadowMapDepth=(Out.Position.z);\t");
        break;
    default:
        // Returns before End, so an unknown kind leaves the text as it was.
        return;
    }
    t.End();
}

} // namespace

// Builds the text afresh without compiling or touching any manager; an unknown kind gives empty
// text.
EngineString FixedVertexShaderText(int kind)
{
    EngineString text;
    AppendFixedLines(text, kind);
    return text;
}

VertexShaderManager::VertexShaderManager()
{
    // Makes the first upload to each register go through, as no value compares equal to the
    // initial contents.
    InvalidateCache();
}

VertexShaderManager::~VertexShaderManager()
{
    for (GpuVertexShader*& shader : fixed_)
        GpuSafeRelease(shader);
}

void VertexShaderManager::InvalidateCache()
{
    // All bytes 0xFF: every register holds NaNs, which equal nothing, so the next upload goes.
    std::memset(static_cast<void*>(constants_), 0xFF, sizeof constants_);
    current_ = nullptr;
}

void VertexShaderManager::Release()
{
    // Counts as a set request like SetVertexShader, and as a change only when a shader was bound.
    FrameCounters* counters = Counters();
    if (counters)
        ++counters->vertexShaderSets;
    if (current_) {
        if (counters)
            ++counters->vertexShaderChanges;
        if (device_)
            device_->SetVertexShader(nullptr);
        current_ = nullptr;
    }
    // Both unbinding steps come before the releases below, so the device is not left using a
    // shader that is being released.
    if (RenderDevice* device = EngineRenderDevice())
        device->UnbindAll(0);
    for (GpuVertexShader*& shader : fixed_)
        GpuSafeRelease(shader);
    text_.Clear();
}

void VertexShaderManager::AppendLine(const char* format, ...)
{
    // A formatted line longer than 1023 characters is cut, as vsnprintf keeps room for the
    // terminator.
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    AppendShaderLine(text_, "%s", line);
}

void VertexShaderManager::GetFixedVertexShader(int kind)
{
    if (kind < 1 || kind > kFixedVertexShaderKinds) {
        text_.Clear();
        return;
    }
    GpuVertexShader*& slot = fixed_[kind - 1];
    // An empty slot means the kind has not been compiled yet or failed to compile. A failure is
    // not remembered, so the next call tries again, and meanwhile the shader already bound stays
    // in place.
    if (!slot) {
        text_.Clear();
        AppendFixedLines(text_, kind);
        slot = CompileVertexShader(text_);
    }
    if (slot)
        SetVertexShader(slot);
    // text_ serves as scratch space here, so lines gathered with AppendLine do not survive this
    // call.
    text_.Clear();
}

// Only looks the shader up: it is null until GetFixedVertexShader has compiled that kind.
GpuVertexShader* VertexShaderManager::FixedShader(int kind) const
{
    return kind >= 1 && kind <= kFixedVertexShaderKinds ? fixed_[kind - 1] : nullptr;
}

void VertexShaderManager::SetVertexShader(GpuVertexShader* shader)
{
    FrameCounters* counters = Counters();
    if (counters)
        ++counters->vertexShaderSets;
    // Every request has been counted by now; the second counter covers only those that get past
    // this test. The comparison is by pointer alone.
    if (shader == current_)
        return;
    if (counters)
        ++counters->vertexShaderChanges;
    if (device_)
        device_->SetVertexShader(shader);
    current_ = shader;
}

// Checks no range itself: callers must ensure that reg + count does not exceed
// kVertexConstantCount. The mirror is updated even when there is no device.
void VertexShaderManager::Upload(uint32_t reg, const Vec4* values, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        constants_[reg + i] = values[i];
        if (device_)
            device_->SetVertexShaderConstantF(reg + i, &values[i].x, 1);
    }
}

void VertexShaderManager::SetVectorConstant(const Vec4& value, uint32_t reg)
{
    // The range test must stay first, as it guards the array access after it. Registers out of
    // range are ignored.
    if (reg >= kVertexConstantCount || Vec4Equals(constants_[reg], value))
        return;
    Upload(reg, &value, 1);
}

void VertexShaderManager::SetMatrixConstant(const Matrix4& matrix, uint32_t reg)
{
    // Both tests are needed: for a reg near the top of uint32_t, reg + 3 wraps to a small number
    // and would pass the second test alone.
    if (reg >= kVertexConstantCount || reg + 3 >= kVertexConstantCount)
        return;
    // Transposed because HLSL by default keeps one matrix column per register. Each output
    // component of mul(v, M) is then the dot product of v with one register.
    const Matrix4 t = TransposeMatrix4(matrix);
    Vec4 rows[4];
    bool same = true;
    for (int i = 0; i < 4; ++i) {
        rows[i] = {t.row[i].x, t.row[i].y, t.row[i].z, t.row[i].w};
        same = same && Vec4Equals(rows[i], constants_[reg + i]);
    }
    // One differing row sends all four registers.
    if (!same)
        Upload(reg, rows, 4);
}

void VertexShaderManager::SetAffineMatrixConstant(const Matrix4& matrix, uint32_t reg)
{
    Matrix4 full;
    full.CopyAffine(matrix);
    SetMatrixConstant(full, reg);
}

void VertexShaderManager::ClearShellParams()
{
    // Goes through the cache, so repeated calls cost no upload.
    SetVectorConstant(Vec4{}, kVsRegShellParams);
}

VertexShaderManager* EngineVertexShaders()
{
    Engine* engine = GetEngine();
    return engine ? engine->Parts().vertexShaders : nullptr;
}

Matrix4 TransposeMatrix4(const Matrix4& m)
{
    // Treats the four rows as 16 consecutive floats, which relies on the rows lying in memory
    // without padding. The other matrix helpers do the same.
    const float* in = &m.row[0].x;
    Matrix4 out;
    float* o = &out.row[0].x;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            o[r * 4 + c] = in[c * 4 + r];
    return out;
}

// Values are taken row by row, so a translation belongs in values[12] to values[14].
Matrix4 MakeMatrix4(const float values[16])
{
    Matrix4 out;
    std::memcpy(static_cast<void*>(&out.row[0].x), values, 16 * sizeof(float));
    return out;
}

// With row vectors the product applies a first and then b: transforming v by the result equals
// transforming it by a and then by b, apart from rounding.
Matrix4 MultiplyMatrix4(const Matrix4& a, const Matrix4& b)
{
    const float* x = &a.row[0].x;
    const float* y = &b.row[0].x;
    Matrix4 out;
    float* o = &out.row[0].x;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            o[r * 4 + c] = x[r * 4 + 0] * y[0 * 4 + c] + x[r * 4 + 1] * y[1 * 4 + c] +
                           x[r * 4 + 2] * y[2 * 4 + c] + x[r * 4 + 3] * y[3 * 4 + c];
    return out;
}

// The last row is scaled by w, so a point (1, 2, 3, 1) moved by (10, 0, 0) gives (11, 2, 3, 1),
// while w = 0 ignores the translation.
Vec4 TransformVec4(const Vec4& v, const Matrix4& m)
{
    const float* y = &m.row[0].x;
    const float in[4] = {v.x, v.y, v.z, v.w};
    float o[4];
    for (int c = 0; c < 4; ++c)
        o[c] = in[0] * y[c] + in[1] * y[4 + c] + in[2] * y[8 + c] + in[3] * y[12 + c];
    return {o[0], o[1], o[2], o[3]};
}

// Must remain a float comparison: InvalidateCache depends on NaN differing from everything, itself
// included, and a bytewise test could find its fill pattern equal. It also treats 0 and -0 as the
// same value.
bool Vec4Equals(const Vec4& a, const Vec4& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
