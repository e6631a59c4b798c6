/*
 * Remembers which pixel shader is bound so that a repeated bind makes no device call, and keeps
 * shaders compiled from text in numbered slots. The free functions upload matrices, colours and
 * vectors to pixel constant registers through the vertex shader manager's device, and do nothing
 * when there is no device. Bind requests and actual changes are counted separately in the engine's
 * frame counters, if an engine exists.
 */
#include "render/PixelShaderState.h"

#include "core/Engine.h"
#include "core/MathTypes.h"
#include "platform/gpu/GpuDevice.h"
#include "render/ShaderCache.h"
#include "render/VertexShaderManager.h"

const char* const kVertexColourPixelShaderText = "float4\tmain(\n"
                                                 "\t\t\tfloat4\t\tVertColour:COLOR0\n"
                                                 "\t\t\t):COLOR\n"
                                                 "{\n"
                                                 "\treturn (VertColour);\n"
                                                 "}\n";

namespace {

FrameCounters* Counters()
{
    Engine* engine = GetEngine();
    return engine ? &engine->Counters() : nullptr;
}

GpuDevice* PixelDevice()
{
    // Both shader states are bound to the render device's GPU device.
    VertexShaderManager* vertex = EngineVertexShaders();
    return vertex ? vertex->Device() : nullptr;
}

} // namespace

PixelShaderState::PixelShaderState() = default;

// Only the slot shaders are released; the bound shader is merely remembered, so its lifetime is
// the caller's concern.
PixelShaderState::~PixelShaderState()
{
    for (GpuPixelShader*& shader : fixed_)
        GpuSafeRelease(shader);
}

void PixelShaderState::Release()
{
    if (FrameCounters* counters = Counters())
        ++counters->pixelShaderSets;
    // Unbinding comes before the releases below because the bound shader may be one of the slot
    // shaders.
    if (current_) {
        if (device_)
            device_->SetPixelShader(nullptr);
        if (FrameCounters* counters = Counters())
            ++counters->pixelShaderChanges;
        current_ = nullptr;
    }
    for (GpuPixelShader*& shader : fixed_)
        GpuSafeRelease(shader);
}

void PixelShaderState::SetPixelShader(GpuPixelShader* shader)
{
    FrameCounters* counters = Counters();
    if (counters)
        ++counters->pixelShaderSets;
    // The test compares against the remembered pointer, so a shader set directly on the device
    // would go unnoticed. From an empty state, binding A, A, B counts three sets and two changes.
    if (shader == current_)
        return;
    if (counters)
        ++counters->pixelShaderChanges;
    if (device_)
        device_->SetPixelShader(shader);
    current_ = shader;
}

// The text matters only while the slot is empty; later calls get the kept shader even if they pass
// different text. Null text makes this a plain lookup.
GpuPixelShader* PixelShaderState::FixedShader(int slot, const char* text)
{
    if (slot < 0 || slot >= kFixedPixelShaderSlots)
        return nullptr;
    if (!fixed_[slot] && text)
        fixed_[slot] = CompilePixelShader(text);
    return fixed_[slot];
}

GpuPixelShader* PixelShaderState::FixedSlot(int slot) const
{
    return slot >= 0 && slot < kFixedPixelShaderSlots ? fixed_[slot] : nullptr;
}

PixelShaderState* EnginePixelShaders()
{
    Engine* engine = GetEngine();
    return engine ? engine->Parts().pixelShaders : nullptr;
}

void SetPixelShaderMatrix(const Matrix4& matrix, uint32_t reg)
{
    GpuDevice* device = PixelDevice();
    // A matrix fills four registers, so the last one must fit too: reg 10 writes 10 to 13.
    if (!device || reg + 3 >= GpuPixelConstantRegisters)
        return;
    // After the transpose, each register holds one column of the original matrix.
    const Matrix4 t = TransposeMatrix4(matrix);
    for (uint32_t i = 0; i < 4; ++i)
        device->SetPixelShaderConstantF(reg + i, &t.row[i].x, 1);
}

void SetPixelShaderColour(ArgbColour colour, uint32_t reg)
{
    // This is about 1/255: 0x80FF0000 uploads red of about 1.0, green and blue 0, and alpha of
    // about 0.502.
    const float scale = 0.00392157f;
    SetPixelShaderColourF(ColourF(float((colour >> 16) & 0xFF) * scale, float((colour >> 8) & 0xFF) * scale,
                                  float(colour & 0xFF) * scale, float(colour >> 24) * scale),
                          reg);
}

void SetPixelShaderColourF(const ColourF& colour, uint32_t reg)
{
    GpuDevice* device = PixelDevice();
    if (!device || reg >= GpuPixelConstantRegisters)
        return;
    const float values[4] = {colour.r, colour.g, colour.b, colour.a};
    device->SetPixelShaderConstantF(reg, values, 1);
}

void SetPixelShaderVec3(const Vec3& vector, uint32_t reg)
{
    GpuDevice* device = PixelDevice();
    if (!device || reg >= GpuPixelConstantRegisters)
        return;
    // The fourth component is 1, so a shader using all four treats the vector as a point, not a
    // direction.
    const float values[4] = {vector.x, vector.y, vector.z, 1.0f};
    device->SetPixelShaderConstantF(reg, values, 1);
}

void SetVertexColourShader()
{
    PixelShaderState* state = EnginePixelShaders();
    if (!state)
        return;
    // The first call compiles the shader and later ones reuse it; on null, the previously bound
    // pixel shader stays.
    if (GpuPixelShader* shader = state->FixedShader(kFixedPsVertexColour, kVertexColourPixelShaderText))
        state->SetPixelShader(shader);
    if (VertexShaderManager* vertex = EngineVertexShaders())
        vertex->GetFixedVertexShader(kFixedVsScreenColour);
}
