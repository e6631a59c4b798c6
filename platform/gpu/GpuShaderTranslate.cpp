// SPIR-V patching and cross-compiling for the GL back end. The compiler numbers inputs and
// outputs in declaration order; GL matches a vertex shader's outputs to a pixel shader's inputs
// by location, so both get their location from the semantic instead, as Direct3D 9 matches them.
#include "platform/gpu/GpuShaderTranslate.h"

#include "platform/gpu/GpuShaderCompiler.h"
#include "platform/gpu/GpuTypes.h"

#include <spirv_cross_c.h>

#include <cctype>
#include <cstring>
#include <map>
#include <string>

namespace {

// Rewrites SPIR-V so that its inputs and outputs sit where OpenGL needs them, then turns it into
// GLSL 450. GpuTranslateShader validates the words, collects types, variables and decorations in a
// first pass, and in a second overwrites each Location decoration it handles using
// GpuParseSemantic and VaryingLocation. SPIRV-Cross then makes the text from the patched copy. Its
// main is renamed, and one of three epilogues adds a new main that calls it and applies the
// fix-ups for the stage. A failure ends the work with a reason in out->error.
constexpr uint32_t OpTypeInt = 21, OpTypeFloat = 22, OpTypeVector = 23, OpTypePointer = 32;
constexpr uint32_t OpVariable = 59, OpDecorate = 71, OpDecorateString = 5632;
constexpr uint32_t DecorationBuiltIn = 11, DecorationLocation = 30, DecorationUserSemantic = 5635;
constexpr uint32_t BuiltInPosition = 0, BuiltInFragDepth = 22;
constexpr uint32_t StorageInput = 1, StorageOutput = 3;

struct SemanticName
{
    const char* name;
    uint8_t usage;
};
// Looked up by exact name once the trailing digits are gone, so the order of the entries does not
// matter, even for POSITION and POSITIONT.
constexpr SemanticName kSemantics[] = {
    {"POSITIONT", GPUDECLUSAGE_POSITIONT},
    {"POSITION", GPUDECLUSAGE_POSITION},
    {"BLENDWEIGHT", GPUDECLUSAGE_BLENDWEIGHT},
    {"BLENDINDICES", GPUDECLUSAGE_BLENDINDICES},
    {"NORMAL", GPUDECLUSAGE_NORMAL},
    {"PSIZE", GPUDECLUSAGE_PSIZE},
    {"TEXCOORD", GPUDECLUSAGE_TEXCOORD},
    {"TANGENT", GPUDECLUSAGE_TANGENT},
    {"BINORMAL", GPUDECLUSAGE_BINORMAL},
    {"TESSFACTOR", GPUDECLUSAGE_TESSFACTOR},
    {"COLOR", GPUDECLUSAGE_COLOR},
    {"FOG", GPUDECLUSAGE_FOG},
    {"DEPTH", GPUDECLUSAGE_DEPTH},
    {"SAMPLE", GPUDECLUSAGE_SAMPLE},
};

// Location of a varying (vertex output, pixel input) by semantic; -1 when it has none.
int VaryingLocation(uint8_t usage, uint8_t index)
{
    // Both stages use this one table, which is what makes a vertex output meet the pixel input of
    // the same semantic. The ranges must not overlap: TEXCOORD takes 0 to 15, COLOR 16 to 19,
    // NORMAL 20 and 21, TANGENT 22 and 23, BINORMAL 24 and 25, FOG 26, BLENDWEIGHT 27, and
    // POSITION1 to POSITION4 take 28 to 31. POSITION0 has no entry because it becomes gl_Position.
    switch (usage) {
    case GPUDECLUSAGE_TEXCOORD:
        return index < 16 ? index : -1;
    case GPUDECLUSAGE_COLOR:
        return index < 4 ? 16 + index : -1;
    case GPUDECLUSAGE_NORMAL:
        return index < 2 ? 20 + index : -1;
    case GPUDECLUSAGE_TANGENT:
        return index < 2 ? 22 + index : -1;
    case GPUDECLUSAGE_BINORMAL:
        return index < 2 ? 24 + index : -1;
    case GPUDECLUSAGE_FOG:
        return index == 0 ? 26 : -1;
    case GPUDECLUSAGE_BLENDWEIGHT:
        return index == 0 ? 27 : -1;
    case GPUDECLUSAGE_POSITION:
        return index >= 1 && index <= 4 ? 27 + index : -1;
    default:
        return -1;
    }
}

// SPIR-V packs strings four bytes to a word, lowest byte first, and ends them with a NUL. The word
// 0x00474F46 gives 0x46, 0x4F, 0x47 and then zero, which is "FOG". The count bounds the read if no
// NUL turns up.
std::string ReadLiteralString(const uint32_t* words, size_t count)
{
    std::string s;
    for (size_t i = 0; i < count; ++i)
        for (int b = 0; b < 4; ++b) {
            char c = char((words[i] >> (8 * b)) & 0xFF);
            if (!c)
                return s;
            s.push_back(c);
        }
    return s;
}

// What the first pass learns about one id. Decorations come before variables in a module, so an
// entry is often created by its semantic or location and gets its storage later. An id that is no
// variable keeps pointerType 0.
struct Variable
{
    uint32_t storage = 0;
    uint32_t pointerType = 0;
    std::string semantic;
    // Zero means no Location decoration, which is unambiguous because the header fills words 0 to
    // 4.
    size_t locationWord = 0; // index of the OpDecorate Location instruction
};

// Keeps the first message, since later ones may just follow from it. The user pointer is the error
// string in GpuTranslateShader, which has to outlive the context.
void ErrorCallback(void* user, const char* error)
{
    auto* out = static_cast<std::string*>(user);
    if (out->empty())
        *out = error;
}

// Does the Direct3D 9 alpha test in the shader. In zyforAlphaTest, x switches it on, y is the
// compare function and z the reference on a 0 to 255 scale. Alpha is clamped and rounded to that
// scale first: 0.5 gives floor(128.0) = 128, so function 5 with reference 127 passes and with 128
// discards. The binding must equal GpuPsFixupBinding. ZYFOR_ALPHA is replaced by an expression
// before the text is used.
const char* kAlphaTestEpilogue = R"(
layout(std140, binding = 3) uniform ZyforPsFixup { ivec4 zyforAlphaTest; };
void main()
{
    zyfor_main();
    if (zyforAlphaTest.x != 0) {
        int a = int(floor(clamp(ZYFOR_ALPHA, 0.0, 1.0) * 255.0 + 0.5));
        int r = zyforAlphaTest.z;
        bool pass;
        switch (zyforAlphaTest.y) {
        case 1: pass = false; break;
        case 2: pass = a < r; break;
        case 3: pass = a == r; break;
        case 4: pass = a <= r; break;
        case 5: pass = a > r; break;
        case 6: pass = a != r; break;
        case 7: pass = a >= r; break;
        default: pass = true; break;
        }
        if (!pass)
            discard;
    }
}
)";

const char* kPlainPixelEpilogue = R"(
void main()
{
    zyfor_main();
}
)";

// Shifts the position by half a pixel. The offset is multiplied by w because the later perspective
// divide takes w out again, leaving the same shift at any depth. With a viewport 100 wide, x is
// 1/100, and as clip space spans 2 units across 100 pixels, that is half of the 0.02 a pixel
// covers. The binding must equal GpuVsFixupBinding.
const char* kVertexEpilogue = R"(
layout(std140, binding = 2) uniform ZyforVsFixup { vec4 zyforHalfPixel; };
void main()
{
    zyfor_main();
    gl_Position.xy += zyforHalfPixel.xy * gl_Position.w;
}
)";

} // namespace

bool GpuParseSemantic(const char* semantic, uint8_t* usage, uint8_t* index)
{
    if (!semantic)
        return false;
    std::string s;
    // Semantics are case-insensitive in HLSL, so the text is upper-cased before any comparison.
    // The cast to unsigned char is needed because toupper is undefined for negative values.
    for (const char* p = semantic; *p; ++p)
        s.push_back(char(std::toupper(static_cast<unsigned char>(*p))));
    // The system-value names are mapped to their Direct3D 9 counterparts, so one table serves both
    // styles. SV_TARGET is nine characters long and what follows is kept: "SV_Target2" becomes
    // "COLOR2", and without a number it becomes "COLOR", index 0.
    if (s == "SV_POSITION")
        s = "POSITION";
    else if (s.rfind("SV_TARGET", 0) == 0)
        s = "COLOR" + s.substr(9);
    else if (s == "SV_DEPTH")
        s = "DEPTH";
    // Walks back over the trailing digits: "TEXCOORD12" stops at 8, giving the name "TEXCOORD" and
    // the number 12.
    size_t digits = s.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(s[digits - 1])))
        --digits;
    // With two digits at most, stoul below cannot overflow or throw, and the number fits the
    // uint8_t index.
    if (s.size() - digits > 2)
        return false;
    std::string name = s.substr(0, digits);
    unsigned n = digits < s.size() ? unsigned(std::stoul(s.substr(digits))) : 0;
    for (const SemanticName& entry : kSemantics)
        if (name == entry.name) {
            *usage = entry.usage;
            *index = uint8_t(n);
            // Indices stop at 15. For "TEXCOORD16" the outputs are already written when this
            // returns false, so callers must go by the result.
            return n < 16;
        }
    return false;
}

bool GpuTranslateShader(bool vertex, const uint32_t* code, size_t words, GpuTranslatedShader* out)
{
    *out = GpuTranslatedShader();
    // Set right after the reset, so a failed result still tells its stage.
    out->vertex = vertex;
    if (!GpuValidateShaderCode(code, words)) {
        out->error = "byte code does not validate";
        return false;
    }
    // Patches go into this copy; the caller's words stay as they were.
    std::vector<uint32_t> spirv(code, code + words);

    // Pass 1: types, variables, decorations.
    std::map<uint32_t, Variable> variables;
    std::map<uint32_t, uint32_t> pointee;   // pointer type -> pointee
    std::map<uint32_t, uint32_t> vectorOf;  // vector type -> component type
    std::map<uint32_t, bool> integerScalar; // int types true, float false
    // Starts behind the five-word header. Each instruction's first word holds its length in words
    // in the high half and its opcode in the low half: 0x00040047 is a four-word OpDecorate (71).
    for (size_t i = 5; i < spirv.size();) {
        uint32_t count = spirv[i] >> 16, op = spirv[i] & 0xFFFF;
        // A length of zero would keep the loop on the same word for ever, and one past the end
        // would let the reads below leave the vector.
        if (count == 0 || i + count > spirv.size()) {
            out->error = "malformed instruction stream";
            return false;
        }
        const uint32_t* w = &spirv[i];
        if (op == OpTypeInt && count >= 2)
            integerScalar[w[1]] = true;
        else if (op == OpTypeFloat && count >= 2)
            integerScalar[w[1]] = false;
        else if (op == OpTypeVector && count >= 3)
            vectorOf[w[1]] = w[2];
        else if (op == OpTypePointer && count >= 4)
            pointee[w[1]] = w[3];
        else if (op == OpVariable && count >= 4) {
            // The operands of OpVariable are the pointer type, the result id and the storage
            // class, in that order.
            Variable& v = variables[w[2]];
            v.storage = w[3];
            v.pointerType = w[1];
        } else if (op == OpDecorateString && count >= 4 && w[2] == DecorationUserSemantic)
            variables[w[1]].semantic = ReadLiteralString(w + 3, count - 3);
        else if (op == OpDecorate && count >= 4 && w[2] == DecorationLocation)
            variables[w[1]].locationWord = i;
        i += count;
    }

    // Pass 2: locations from semantics.
    uint32_t nextInput = 0;
    // The map runs in ascending id order, so the same code gets the same vertex input locations
    // each time.
    for (auto& [id, v] : variables) {
        // Uniforms, samplers and built-ins drop out here: they are neither input nor output or
        // carry no Location to rewrite.
        if ((v.storage != StorageInput && v.storage != StorageOutput) || v.locationWord == 0)
            continue;
        // Points at the four-word OpDecorate: opcode, target id, decoration, literal. Words are
        // overwritten in place and none are added, so the positions recorded in the first pass
        // stay valid.
        uint32_t* deco = &spirv[v.locationWord];
        uint8_t usage = 0, index = 0;
        if (!GpuParseSemantic(v.semantic.c_str(), &usage, &index)) {
            out->error = "unknown semantic \"" + v.semantic + "\"";
            return false;
        }
        bool input = v.storage == StorageInput;
        // Vertex inputs are numbered from 0 without gaps, whatever their semantic. The caller
        // learns from out->inputs which semantic feeds which location, so the entry and the
        // patched word must carry the same number.
        if (vertex && input) {
            if (nextInput >= 16) {
                out->error = "too many vertex inputs";
                return false;
            }
            // Follows pointer to pointee to component type. An int4 input ends at its int type and
            // is marked integer; a float3 ends at float and is not.
            uint32_t type = pointee.count(v.pointerType) ? pointee[v.pointerType] : 0;
            if (vectorOf.count(type))
                type = vectorOf[type];
            GpuShaderInput in{usage, index, uint8_t(nextInput),
                              integerScalar.count(type) && integerScalar[type]};
            out->inputs.push_back(in);
            deco[3] = nextInput++;
        } else if (vertex && usage == GPUDECLUSAGE_POSITION && index == 0) {
            // Location and BuiltIn decorations have the same length, so this turns an ordinary
            // output into gl_Position by changing two words.
            deco[2] = DecorationBuiltIn;
            deco[3] = BuiltInPosition;
        } else if (!vertex && !input) {
            if (usage == GPUDECLUSAGE_DEPTH) {
                deco[2] = DecorationBuiltIn;
                deco[3] = BuiltInFragDepth;
            } else if (usage == GPUDECLUSAGE_COLOR && index < 4) {
                // The colour index is the render target: COLOR2 goes to location 2. Location 0 is
                // what the alpha test looks for further down.
                deco[3] = index;
            } else {
                out->error = "unsupported pixel output \"" + v.semantic + "\"";
                return false;
            }
        } else {
            // What is left are vertex outputs other than POSITION0 and pixel inputs. A semantic
            // without a slot, such as PSIZE, is refused here.
            int location = VaryingLocation(usage, index);
            if (location < 0) {
                out->error = "unsupported varying \"" + v.semantic + "\"";
                return false;
            }
            deco[3] = uint32_t(location);
        }
    }

    // Cross-compile.
    spvc_context context = nullptr;
    if (spvc_context_create(&context) != SPVC_SUCCESS) {
        out->error = "no cross-compiler context";
        return false;
    }
    std::string error;
    spvc_context_set_error_callback(context, ErrorCallback, &error);
    bool ok = false;
    // Runs once. A break jumps to the single place that destroys the context, with ok still false,
    // so new failure paths in here should break and not return.
    do {
        spvc_parsed_ir ir = nullptr;
        spvc_compiler compiler = nullptr;
        if (spvc_context_parse_spirv(context, spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS)
            break;
        if (spvc_context_create_compiler(context, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP,
                                         &compiler) != SPVC_SUCCESS)
            break;
        spvc_compiler_options options = nullptr;
        spvc_compiler_create_compiler_options(compiler, &options);
        spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 450);
        spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
        // Row-major matrix arrays (a bone palette) come out as invalid GLSL with the row-major load
        // workaround; GL reads row_major block members itself.
        spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ENABLE_ROW_MAJOR_LOAD_WORKAROUND,
                                       SPVC_FALSE);
        spvc_compiler_install_compiler_options(compiler, options);

        // HLSL can keep textures and samplers apart while OpenGL GLSL needs them joined. This
        // builds the joined variables, which get their bindings below.
        spvc_compiler_build_combined_image_samplers(compiler);
        spvc_resources resources = nullptr;
        if (spvc_compiler_create_shader_resources(compiler, &resources) != SPVC_SUCCESS)
            break;
        const spvc_reflected_resource* list = nullptr;
        size_t n = 0;
        spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list, &n);
        for (size_t i = 0; i < n; ++i) {
            // The two stages need different block names, since GL takes blocks of the same name in
            // a linked program for one and the same. Names and decorations must be set before the
            // compile call to show up in the text.
            spvc_compiler_set_name(compiler, list[i].base_type_id,
                                   vertex ? "ZyforVsConstants" : "ZyforPsConstants");
            spvc_compiler_set_name(compiler, list[i].id, vertex ? "zyforVs" : "zyforPs");
            // OpenGL has bindings but no descriptor sets, so the set decoration is removed here
            // and for the sampled images below.
            spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationDescriptorSet);
            spvc_compiler_set_decoration(compiler, list[i].id, SpvDecorationBinding,
                                         vertex ? GpuVsConstantBinding : GpuPsConstantBinding);
        }
        spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, &list, &n);
        for (size_t i = 0; i < n; ++i)
            spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationDescriptorSet);
        const spvc_combined_image_sampler* combined = nullptr;
        size_t combinedCount = 0;
        spvc_compiler_get_combined_image_samplers(compiler, &combined, &combinedCount);
        for (size_t i = 0; i < combinedCount; ++i) {
            // A joined sampler starts without the binding of its parts. Copying the sampler's
            // keeps the register: one bound to 3 still reads texture unit 3.
            unsigned binding =
                spvc_compiler_get_decoration(compiler, combined[i].sampler_id, SpvDecorationBinding);
            spvc_compiler_set_decoration(compiler, combined[i].combined_id, SpvDecorationBinding, binding);
        }
        // The alpha the alpha test reads: a scalar colour output stands for all four components
        // (as a scalar written to a colour register is replicated); a two- or three-component
        // one has no alpha and counts as opaque.
        const char* alpha = "zyfor_colour0.a";
        if (!vertex) {
            spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_STAGE_OUTPUT, &list, &n);
            for (size_t i = 0; i < n; ++i) {
                // The second pass gave location 0 to COLOR0, so this finds the first colour output
                // whatever the shader called it. The fixed name lets the epilogue refer to it.
                if (spvc_compiler_has_decoration(compiler, list[i].id, SpvDecorationLocation) &&
                    spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationLocation) == 0) {
                    spvc_compiler_set_name(compiler, list[i].id, "zyfor_colour0");
                    out->writesColour0 = true;
                    unsigned size = spvc_type_get_vector_size(
                        spvc_compiler_get_type_handle(compiler, list[i].base_type_id));
                    alpha = size == 1 ? "zyfor_colour0" : size == 4 ? "zyfor_colour0.a" : "1.0";
                }
            }
        }
        const char* source = nullptr;
        if (spvc_compiler_compile(compiler, &source) != SPVC_SUCCESS || !source)
            break;
        // The text belongs to the context and goes away with it, so it is copied before the
        // context is destroyed.
        std::string glsl = source;
        size_t at = glsl.find("void main()");
        if (at == std::string::npos)
            break;
        // The shader's own main becomes a plain function of 11 replaced characters. An early
        // return inside it then comes back to the new main, and the epilogue's code still runs.
        glsl.replace(at, 11, "void zyfor_main()");
        if (vertex) {
            // A vertex shader gets the half-pixel shift, a pixel shader with a COLOR0 output the
            // alpha test, and one without, such as a depth-only shader, a main that just makes the
            // call.
            glsl += kVertexEpilogue;
        } else if (out->writesColour0) {
            std::string epilogue = kAlphaTestEpilogue;
            epilogue.replace(epilogue.find("ZYFOR_ALPHA"), 11, alpha);
            glsl += epilogue;
        } else {
            glsl += kPlainPixelEpilogue;
        }
        out->glsl = std::move(glsl);
        ok = true;
    } while (false);
    spvc_context_destroy(context);
    // The library's first message wins; the general text covers failures that left none, such as a
    // missing main.
    if (!ok)
        out->error = error.empty() ? "cross-compiling failed" : error;
    return ok;
}
