// HLSL to SPIR-V with glslang: HLSL input with Direct3D 9 compatibility and the semantic
// strings kept as decorations (hlsl_functionality1), for an OpenGL 4.5 client, SPIR-V 1.0,
// locations and bindings mapped automatically (register(cN) and register(sN) decide the
// uniform offsets and sampler bindings).
#include "platform/gpu/GpuShaderCompiler.h"

// Debian builds glslang with HLSL input; its header hides the HLSL options without this.
#ifndef ENABLE_HLSL
#define ENABLE_HLSL 1
#endif

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv-tools/libspirv.hpp>

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// Turns HLSL text into SPIR-V words and gives a yes or no on SPIR-V that is already made.
// GpuCompileShader checks its arguments, maps the profile to a stage, starts glslang once, then
// parses, links and generates code, and its result must pass the same GpuValidateShaderCode that
// stored words go through. GpuValidateShaderBytes copies raw bytes into words and ends in that
// check too. Threads share the atomic counter and the once flag, while each has its own validator.
std::atomic<uint64_t> g_compileCount{0};

// glslang's process-wide set-up must be finished before the first TShader is built. With
// call_once, threads that arrive together wait until the first one has done it.
void InitialiseOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { glslang::InitializeProcess(); });
}

// Leaves *stage unset when it returns false, so the result must be checked before the stage is
// read. The match is exact and case-sensitive: "VS_3_0" fails.
bool StageOfProfile(const char* profile, EShLanguage* stage)
{
    if (!profile)
        return false;
    static const char* const vertex[] = {"vs_2_0", "vs_2_a", "vs_3_0"};
    static const char* const pixel[] = {"ps_2_0", "ps_2_a", "ps_2_b", "ps_3_0"};
    for (const char* p : vertex)
        if (std::strcmp(profile, p) == 0) {
            *stage = EShLangVertex;
            return true;
        }
    for (const char* p : pixel)
        if (std::strcmp(profile, p) == 0) {
            *stage = EShLangFragment;
            return true;
        }
    return false;
}

} // namespace

bool GpuCompileShader(const char* text, size_t length, const char* entryPoint, const char* profile,
                      std::vector<uint32_t>* code, std::string* errors)
{
    if (code)
        code->clear();
    if (errors)
        errors->clear();
    EShLanguage stage;
    // StageOfProfile accepts a null profile, so it needs no test here. The length limit keeps the
    // cast to int below from turning negative, which glslang would take as a null-terminated
    // string.
    if (!text || !code || !entryPoint || !StageOfProfile(profile, &stage) || length > 0x7FFFFFFF) {
        if (errors)
            *errors = "bad arguments or unknown profile";
        return false;
    }
    InitialiseOnce();
    // Counted after the argument check and before parsing: a shader with a syntax error counts, a
    // call with an unknown profile does not.
    ++g_compileCount;

    glslang::TShader shader(stage);
    const char* strings[] = {text};
    const int lengths[] = {int(length)};
    shader.setStringsWithLengths(strings, lengths, 1);
    shader.setEntryPoint(entryPoint);
    shader.setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientOpenGL, 100);
    shader.setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    shader.setEnvTargetHlslFunctionality1();
    shader.setAutoMapLocations(true);
    shader.setAutoMapBindings(true);
    const EShMessages messages =
        EShMessages(EShMsgSpvRules | EShMsgReadHlsl | EShMsgHlslDX9Compatible | EShMsgHlslLegalization);
    if (!shader.parse(GetDefaultResources(), 100, false, messages)) {
        if (errors)
            *errors = shader.getInfoLog();
        return false;
    }
    glslang::TProgram program;
    // The program keeps a pointer to the shader, not a copy. Declared after it, the program is
    // destroyed first, and that order must stay.
    program.addShader(&shader);
    if (!program.link(messages)) {
        if (errors)
            *errors = program.getInfoLog();
        return false;
    }
    glslang::SpvOptions options;
    options.disableOptimizer = false;
    // glslang's own validation is off because the generated words go through GpuValidateShaderCode
    // just below.
    options.validate = false;
    spv::SpvBuildLogger logger;
    glslang::GlslangToSpv(*program.getIntermediate(stage), *code, &logger, &options);
    if (code->empty() || !GpuValidateShaderCode(code->data(), code->size())) {
        if (errors)
            *errors = "code generation failed: " + logger.getAllMessages();
        // Words that failed the check must not reach a caller who looks at code without testing
        // the result.
        code->clear();
        return false;
    }
    return true;
}

bool GpuValidateShaderCode(const uint32_t* code, size_t words)
{
    // Five words is the size of the SPIR-V header, so anything shorter cannot be a module. The
    // magic number is compared in host byte order, which also turns away a byte-swapped module.
    if (!code || words < 5 || code[0] != 0x07230203u)
        return false;
    // Making the validator's context costs more than validating a shader: one per thread.
    struct Validator
    {
        spvtools::SpirvTools tools{SPV_ENV_OPENGL_4_5};
        Validator()
        {
            // The validator's messages are dropped: callers get just the yes or no.
            tools.SetMessageConsumer(
                [](spv_message_level_t, const char*, const spv_position_t&, const char*) {});
        }
    };
    thread_local Validator validator;
    return validator.tools.Validate(code, words);
}

bool GpuValidateShaderBytes(const void* bytes, size_t size)
{
    if (!bytes || size == 0 || size % 4 != 0)
        return false;
    // The copy gives the validator properly aligned words, whatever the alignment of the incoming
    // bytes. A size of 22 is refused above, while 24 becomes 6 words.
    std::vector<uint32_t> words(size / 4);
    std::memcpy(words.data(), bytes, size);
    return GpuValidateShaderCode(words.data(), words.size());
}

uint64_t GpuShaderCompileCount()
{
    return g_compileCount.load();
}
