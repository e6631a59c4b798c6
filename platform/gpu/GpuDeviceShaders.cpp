// The device front end's shaders: the checks both back ends share, translation for the back end
// that needs it (or the text it made before), and linking a pair without drawing.
#include "platform/gpu/GpuDeviceObjects.h"

#include "platform/gpu/GpuShaderCompiler.h"

// Turns shader code into back-end shader objects and checks whether a vertex and pixel pair fit
// together. All four creation calls go through CreateShaderObject to ShaderCommon, which analyses
// the code, has the back end build it, and hands over a finished core only on success. On a back
// end that translates, text supplied by the caller is tried first and cross-compiling is the
// fallback. The analysis result stays in the core because LinkShaders compares those of both
// stages.
GpuResult GpuDeviceCore::ShaderCommon(bool vertex, const uint32_t* code, size_t words,
                                      const std::string* text, bool validated, GpuShaderCore** out)
{
    *out = nullptr;
    if (!code || words == 0)
        return GPUERR_INVALIDCALL;
    // Makes a set number of creations fail: with 2, the next two calls fail and the third goes on.
    // Calls with no code are refused earlier and do not use the count up.
    if (lost_.failShaders > 0) {
        --lost_.failShaders;
        return GPUERR_INVALIDCALL;
    }
    auto core = std::make_unique<GpuShaderCore>();
    core->vertex = vertex;
    // What GL would refuse of the code is refused here on both back ends; only GL pays for the
    // cross-compiler, and not even that when it is handed the text it made before.
    if (!GpuAnalyseShader(vertex, code, words, &core->translated, !validated))
        return GPUERR_INVALIDCALL;
    bool created = false;
    if (backend_->TranslatesShaders()) {
        // Text is taken only with a current tag. If the back end refuses it, created stays false
        // and the code is translated afresh.
        if (text && GpuHasCurrentShaderTextTag(*text)) {
            core->translated.glsl = *text;
            created = backend_->CreateShader(*core);
        }
        if (!created) {
            // Refused text must not remain, as the next attempt fills the same field.
            core->translated.glsl.clear();
            // Analysis was told to skip validation for code claimed as validated, so that code is
            // checked here, before the cross-compiler reads it. A failed step stops the ones after
            // it.
            created = (!validated || GpuValidateShaderCode(code, words)) &&
                      GpuCrossCompileShader(&core->translated) && backend_->CreateShader(*core);
        }
    } else {
        created = backend_->CreateShader(*core);
    }
    if (!created)
        return GPUERR_INVALIDCALL;
    // Swapping with an empty vector gives the memory back, which clear() alone would not; shaders
    // may live long.
    std::vector<uint32_t>().swap(core->translated.patched);
    core->translated.names.clear();
    core->code.assign(code, code + words);
    core->serial = NextSerial();
    backend_->Count(GpuCallKind::Create);
    *out = core.release();
    return GPU_OK;
}

// Callers name Impl, while Shader is deduced from the last argument.
template <typename Impl, typename Shader>
GpuResult GpuDeviceCore::CreateShaderObject(bool vertex, const uint32_t* code, size_t words,
                                            const std::string* text, bool validated, Shader** shader)
{
    if (!shader)
        return GPUERR_INVALIDCALL;
    *shader = nullptr;
    // Read only on success; ShaderCommon sets it in every case.
    GpuShaderCore* core;
    GpuResult r = ShaderCommon(vertex, code, words, text, validated, &core);
    if (r == GPU_OK)
        *shader = new Impl(this, core);
    return r;
}

GpuResult GpuDeviceCore::CreateVertexShader(const uint32_t* code, size_t words, GpuVertexShader** shader)
{
    return CreateShaderObject<GpuVertexShaderImpl>(true, code, words, nullptr, false, shader);
}

GpuResult GpuDeviceCore::CreatePixelShader(const uint32_t* code, size_t words, GpuPixelShader** shader)
{
    return CreateShaderObject<GpuPixelShaderImpl>(false, code, words, nullptr, false, shader);
}

GpuResult GpuDeviceCore::CreateVertexShaderWithText(const uint32_t* code, size_t words,
                                                    const std::string& text, bool codeValidated,
                                                    GpuVertexShader** shader)
{
    return CreateShaderObject<GpuVertexShaderImpl>(true, code, words, &text, codeValidated, shader);
}

GpuResult GpuDeviceCore::CreatePixelShaderWithText(const uint32_t* code, size_t words,
                                                   const std::string& text, bool codeValidated,
                                                   GpuPixelShader** shader)
{
    return CreateShaderObject<GpuPixelShaderImpl>(false, code, words, &text, codeValidated, shader);
}

GpuResult GpuDeviceCore::LinkShaders(GpuVertexShader* vs, GpuPixelShader* ps, std::string* error)
{
    if (error)
        error->clear();
    if (!vs || !ps) {
        if (error)
            *error = "a shader is missing";
        return GPUERR_INVALIDCALL;
    }
    const GpuShaderCore& v = *static_cast<GpuVertexShaderImpl*>(vs)->Core();
    const GpuShaderCore& p = *static_cast<GpuPixelShaderImpl*>(ps)->Core();
    // The back end links only pairs that pass the shared check. The error pointer may be null in
    // both calls.
    if (!GpuCheckShaderLink(v.translated, p.translated, error) || !backend_->LinkProgram(v, p, error))
        return GPUERR_INVALIDCALL;
    return GPU_OK;
}
