// SPIR-V patching and cross-compiling for the GL back end. The compiler numbers inputs and
// outputs in declaration order; GL matches a vertex shader's outputs to a pixel shader's inputs
// by location, so both get their location from the semantic instead, as Direct3D 9 matches them.
#include "platform/gpu/GpuShaderTranslate.h"

#include "platform/gpu/GpuShaderCompiler.h"
#include "platform/gpu/GpuTypes.h"

#include <spirv_cross_c.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace {

constexpr uint32_t OpEntryPoint = 15, OpFunctionEnd = 56;
constexpr uint32_t OpMemberName = 6, OpTypeInt = 21, OpTypeFloat = 22, OpTypeVector = 23, OpTypeMatrix = 24;
constexpr uint32_t OpTypeArray = 28, OpTypeStruct = 30, OpTypePointer = 32, OpConstant = 43, OpFunction = 54;
constexpr uint32_t OpVariable = 59, OpLoad = 61, OpAccessChain = 65, OpInBoundsAccessChain = 66;
constexpr uint32_t OpDecorate = 71, OpMemberDecorate = 72, OpFRem = 140, OpFMod = 141;
constexpr uint32_t OpDecorateString = 5632, OpMemberDecorateString = 5633;
constexpr uint32_t DecorationBlock = 2, DecorationRowMajor = 4, DecorationArrayStride = 6;
constexpr uint32_t DecorationMatrixStride = 7, DecorationBuiltIn = 11, DecorationLocation = 30;
constexpr uint32_t DecorationOffset = 35, DecorationUserSemantic = 5635;
constexpr uint32_t BuiltInPosition = 0, BuiltInFragDepth = 22;
constexpr uint32_t StorageInput = 1, StorageUniform = 2, StorageOutput = 3;

struct SemanticName
{
    const char* name;
    uint8_t usage;
};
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

struct Variable
{
    bool isVariable = false;
    uint32_t storage = 0;
    uint32_t pointerType = 0;
    std::string semantic;
    size_t locationWord = 0; // index of the OpDecorate Location instruction
};

void ErrorCallback(void* user, const char* error)
{
    auto* out = static_cast<std::string*>(user);
    if (out->empty())
        *out = error;
}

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

const char* kVertexEpilogue = R"(
layout(std140, binding = 2) uniform ZyforVsFixup { vec4 zyforHalfPixel; };
void main()
{
    zyfor_main();
    gl_Position.xy += zyforHalfPixel.xy * gl_Position.w;
    // zyfor: link outputs
}
)";

std::atomic<uint64_t> g_translations{0};

constexpr const char* kTextTag = "// zyfor glsl 2\n";
constexpr const char* kLinkMarker = "    // zyfor: link outputs\n";
constexpr const char* kVertexFixup = "layout(std140, binding = 2) uniform ZyforVsFixup";

// What the analysis needs of the types and constants.
struct TypeInfo
{
    uint32_t op = 0;
    uint32_t a = 0, b = 0; // int: width, signedness; vector / matrix: component or column type, count;
                           // array: element type, length constant; pointer: storage, pointee
    std::vector<uint32_t> members;
};

struct MemberInfo
{
    uint32_t offset = ~0u;
    uint32_t matrixStride = 0;
    bool rowMajor = false;
    std::string name;
};

struct Module
{
    std::map<uint32_t, TypeInfo> types;
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> constants; // id -> (type, value)
    std::map<uint32_t, uint32_t> arrayStride;
    std::set<uint32_t> blocks;
    std::map<uint32_t, std::map<uint32_t, MemberInfo>> members; // struct -> member -> info

    const TypeInfo* Type(uint32_t id) const
    {
        auto it = types.find(id);
        return it == types.end() ? nullptr : &it->second;
    }
    // Bytes a value of the type covers from its offset (deep enough for constant blocks).
    uint64_t Extent(uint32_t id, const MemberInfo& member, int depth = 0) const
    {
        const TypeInfo* t = Type(id);
        if (!t || depth > 8)
            return 0;
        switch (t->op) {
        case OpTypeInt:
        case OpTypeFloat:
            return 4;
        case OpTypeVector:
            return uint64_t(t->b) * 4;
        case OpTypeMatrix: {
            const TypeInfo* column = Type(t->a);
            uint64_t rows = column && column->op == OpTypeVector ? column->b : 1;
            uint64_t stride = member.matrixStride ? member.matrixStride : 16;
            uint64_t lines = member.rowMajor ? rows : t->b, width = member.rowMajor ? t->b : rows;
            return lines ? (lines - 1) * stride + width * 4 : 0;
        }
        case OpTypeArray: {
            auto length = constants.find(t->b);
            uint64_t n = length == constants.end() ? 0 : length->second.second;
            auto s = arrayStride.find(id);
            uint64_t stride = s == arrayStride.end() ? 16 : s->second;
            return n ? (n - 1) * stride + Extent(t->a, member, depth + 1) : 0;
        }
        case OpTypeStruct: {
            uint64_t end = 0;
            auto m = members.find(id);
            for (uint32_t i = 0; i < t->members.size(); ++i) {
                MemberInfo info;
                if (m != members.end() && m->second.count(i))
                    info = m->second.at(i);
                uint32_t offset = info.offset == ~0u ? 0 : info.offset;
                end = std::max(end, offset + Extent(t->members[i], info, depth + 1));
            }
            return end;
        }
        default:
            return 0;
        }
    }
};

std::string RegisterName(uint32_t offset)
{
    return "c" + std::to_string(offset / 16);
}

// Puts the members of each constant block in offset order (GL refuses offsets that go back),
// and refuses overlapping registers and registers beyond the stage's count.
bool SortConstantBlocks(bool vertex, Module& module, std::vector<uint32_t>& spirv, std::string* error)
{
    const uint64_t limit = uint64_t(vertex ? 256 : 224) * 16;
    std::map<uint32_t, std::vector<uint32_t>> permutations; // block -> new index of each old index
    for (uint32_t block : module.blocks) {
        const TypeInfo* t = module.Type(block);
        if (!t || t->op != OpTypeStruct)
            continue;
        auto& infos = module.members[block];
        std::vector<uint32_t> order(t->members.size());
        for (uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](uint32_t x, uint32_t y) { return infos[x].offset < infos[y].offset; });
        uint64_t end = 0;
        std::string previous;
        for (uint32_t i : order) {
            const MemberInfo& m = infos[i];
            if (m.offset == ~0u)
                continue;
            uint64_t extent = module.Extent(t->members[i], m);
            if (m.offset < end) {
                *error = "constant \"" + m.name + "\" at " + RegisterName(m.offset) + " overlaps \"" +
                         previous + "\"";
                return false;
            }
            end = m.offset + extent;
            if (end > limit) {
                *error = "constant \"" + m.name + "\" reaches beyond the last register";
                return false;
            }
            previous = m.name;
        }
        bool sorted = true;
        for (uint32_t i = 0; i < order.size(); ++i)
            sorted = sorted && order[i] == i;
        if (sorted)
            continue;
        std::vector<uint32_t> newIndex(order.size());
        for (uint32_t i = 0; i < order.size(); ++i)
            newIndex[order[i]] = i;
        permutations[block] = newIndex;
    }
    if (permutations.empty())
        return true;

    // Variables of the reordered blocks, and the constants that can serve as new member indices.
    std::map<uint32_t, uint32_t> blockOfVariable;
    for (size_t i = 5; i < spirv.size(); i += spirv[i] >> 16) {
        const uint32_t* w = &spirv[i];
        if ((w[0] & 0xFFFF) == OpVariable && (w[0] >> 16) >= 4) {
            const TypeInfo* p = module.Type(w[1]);
            if (p && p->op == OpTypePointer && permutations.count(p->b))
                blockOfVariable[w[2]] = p->b;
        }
    }
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> constantIds;
    for (auto& [id, c] : module.constants)
        constantIds.emplace(c, id);
    std::vector<uint32_t> added;
    auto constantFor = [&](uint32_t type, uint32_t value) {
        auto it = constantIds.find({type, value});
        if (it != constantIds.end())
            return it->second;
        uint32_t id = spirv[3]++;
        added.insert(added.end(), {(4u << 16) | OpConstant, type, id, value});
        constantIds[{type, value}] = id;
        return id;
    };

    size_t firstFunction = spirv.size();
    for (size_t i = 5; i < spirv.size(); i += spirv[i] >> 16) {
        uint32_t* w = &spirv[i];
        uint32_t count = w[0] >> 16, op = w[0] & 0xFFFF;
        if (op == OpFunction && firstFunction == spirv.size())
            firstFunction = i;
        if (op == OpTypeStruct && permutations.count(w[1]) && count - 2 == permutations[w[1]].size()) {
            const std::vector<uint32_t>& to = permutations[w[1]];
            std::vector<uint32_t> old(w + 2, w + count);
            for (uint32_t m = 0; m < old.size() && m < to.size(); ++m)
                w[2 + to[m]] = old[m];
        } else if ((op == OpMemberName || op == OpMemberDecorate || op == OpMemberDecorateString) &&
                   count >= 3 && permutations.count(w[1])) {
            const std::vector<uint32_t>& to = permutations[w[1]];
            if (w[2] < to.size())
                w[2] = to[w[2]];
        } else if ((op == OpAccessChain || op == OpInBoundsAccessChain) && count >= 5 &&
                   blockOfVariable.count(w[3])) {
            auto c = module.constants.find(w[4]);
            const std::vector<uint32_t>& to = permutations[blockOfVariable[w[3]]];
            if (c == module.constants.end() || c->second.second >= to.size()) {
                *error = "constant block member chosen at run time";
                return false;
            }
            w[4] = constantFor(c->second.first, to[c->second.second]);
        } else if (op == OpLoad && count >= 4 && permutations.count(w[1])) {
            *error = "constant block read whole";
            return false;
        }
    }
    spirv.insert(spirv.begin() + ptrdiff_t(firstFunction), added.begin(), added.end());
    return true;
}

const char* GlslType(uint8_t components, uint8_t kind)
{
    static const char* const names[3][4] = {{"float", "vec2", "vec3", "vec4"},
                                            {"int", "ivec2", "ivec3", "ivec4"},
                                            {"uint", "uvec2", "uvec3", "uvec4"}};
    return names[kind < 3 ? kind : 0][components >= 1 && components <= 4 ? components - 1 : 3];
}

} // namespace

bool GpuParseSemantic(const char* semantic, uint8_t* usage, uint8_t* index)
{
    if (!semantic)
        return false;
    std::string s;
    for (const char* p = semantic; *p; ++p)
        s.push_back(char(std::toupper(static_cast<unsigned char>(*p))));
    if (s == "SV_POSITION")
        s = "POSITION";
    else if (s.rfind("SV_TARGET", 0) == 0)
        s = "COLOR" + s.substr(9);
    else if (s == "SV_DEPTH")
        s = "DEPTH";
    size_t digits = s.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(s[digits - 1])))
        --digits;
    if (s.size() - digits > 2)
        return false;
    std::string name = s.substr(0, digits);
    unsigned n = digits < s.size() ? unsigned(std::stoul(s.substr(digits))) : 0;
    for (const SemanticName& entry : kSemantics)
        if (name == entry.name) {
            *usage = entry.usage;
            *index = uint8_t(n);
            return n < 16;
        }
    return false;
}

bool GpuAnalyseShader(bool vertex, const uint32_t* code, size_t words, GpuTranslatedShader* out,
                      bool validate)
{
    *out = GpuTranslatedShader();
    out->vertex = vertex;
    if (!code || words < 5 || code[0] != 0x07230203u || (validate && !GpuValidateShaderCode(code, words))) {
        out->error = "byte code does not validate";
        return false;
    }
    std::vector<uint32_t> spirv(code, code + words);

    // Pass 1: types, constants, variables, decorations.
    Module module;
    std::map<uint32_t, Variable> variables;
    uint32_t lastOp = 0;
    bool entryPoint = false;
    for (size_t i = 5; i < spirv.size();) {
        uint32_t count = spirv[i] >> 16, op = spirv[i] & 0xFFFF;
        if (count == 0 || i + count > spirv.size()) {
            out->error = "malformed instruction stream";
            return false;
        }
        const uint32_t* w = &spirv[i];
        if ((op == OpTypeInt || op == OpTypeVector || op == OpTypeMatrix || op == OpTypeArray) && count >= 4)
            module.types[w[1]] = {op, w[2], w[3], {}};
        else if (op == OpTypeFloat && count >= 3)
            module.types[w[1]] = {op, w[2], 0, {}};
        else if (op == OpTypeStruct && count >= 2)
            module.types[w[1]] = {op, 0, 0, std::vector<uint32_t>(w + 2, w + count)};
        else if (op == OpTypePointer && count >= 4)
            module.types[w[1]] = {op, w[2], w[3], {}};
        else if (op == OpConstant && count == 4)
            module.constants[w[2]] = {w[1], w[3]};
        else if (op == OpVariable && count >= 4) {
            Variable& v = variables[w[2]];
            v.isVariable = true;
            v.storage = w[3];
            v.pointerType = w[1];
        } else if (op == OpDecorateString && count >= 4 && w[2] == DecorationUserSemantic)
            variables[w[1]].semantic = ReadLiteralString(w + 3, count - 3);
        else if (op == OpDecorate && count >= 4 && w[2] == DecorationLocation)
            variables[w[1]].locationWord = i;
        else if (op == OpDecorate && count >= 3 && w[2] == DecorationBlock)
            module.blocks.insert(w[1]);
        else if (op == OpDecorate && count >= 4 && w[2] == DecorationArrayStride)
            module.arrayStride[w[1]] = w[3];
        else if (op == OpMemberDecorate && count >= 4) {
            MemberInfo& m = module.members[w[1]][w[2]];
            if (w[3] == DecorationOffset && count >= 5)
                m.offset = w[4];
            else if (w[3] == DecorationMatrixStride && count >= 5)
                m.matrixStride = w[4];
            else if (w[3] == DecorationRowMajor)
                m.rowMajor = true;
        } else if (op == OpMemberName && count >= 3)
            module.members[w[1]][w[2]].name = ReadLiteralString(w + 3, count - 3);
        else if (op == OpFMod && count >= 5)
            // HLSL's fmod keeps the sign of x (truncating), as OpFRem does; OpFMod floors.
            spirv[i] = (count << 16) | OpFRem;
        else if (op == OpEntryPoint && count >= 3)
            entryPoint = entryPoint || w[1] == (vertex ? 0u : 4u); // Vertex / Fragment
        lastOp = op;
        i += count;
    }
    // Checked even for code the caller vouches for: a stage's code given as the other's, or
    // code cut after a whole instruction.
    if (!entryPoint || lastOp != OpFunctionEnd) {
        out->error = entryPoint ? "code ends inside a function" : "no entry point of this stage";
        return false;
    }
    // Only blocks in uniform storage hold constant registers.
    std::set<uint32_t> uniformBlocks;
    for (auto& [id, v] : variables) {
        const TypeInfo* p = v.isVariable ? module.Type(v.pointerType) : nullptr;
        if (p && v.storage == StorageUniform && module.blocks.count(p->b))
            uniformBlocks.insert(p->b);
    }
    module.blocks = uniformBlocks;
    if (!SortConstantBlocks(vertex, module, spirv, &out->error))
        return false;

    // Pass 2: locations from semantics.
    struct Found
    {
        GpuVarying varying;
        uint32_t id;
        uint32_t* deco;
    };
    std::vector<Found> varyings;
    uint32_t nextInput = 0;
    for (auto& [id, v] : variables) {
        if (!v.isVariable || (v.storage != StorageInput && v.storage != StorageOutput) || v.locationWord == 0)
            continue;
        uint32_t* deco = &spirv[v.locationWord];
        uint8_t usage = 0, index = 0;
        if (!GpuParseSemantic(v.semantic.c_str(), &usage, &index)) {
            out->error = "unknown semantic \"" + v.semantic + "\"";
            return false;
        }
        const TypeInfo* pointer = module.Type(v.pointerType);
        uint32_t type = pointer ? pointer->b : 0;
        uint8_t components = 1;
        if (const TypeInfo* t = module.Type(type); t && t->op == OpTypeVector) {
            components = uint8_t(t->b);
            type = t->a;
        }
        const TypeInfo* scalar = module.Type(type);
        bool isScalar = scalar && (scalar->op == OpTypeInt || scalar->op == OpTypeFloat);
        uint8_t kind = scalar && scalar->op == OpTypeInt ? (scalar->b ? 1 : 2) : 0;
        bool input = v.storage == StorageInput;
        if (vertex && input) {
            if (nextInput >= 16) {
                out->error = "too many vertex inputs";
                return false;
            }
            out->inputs.push_back({usage, index, uint8_t(nextInput), kind != 0});
            deco[3] = nextInput++;
        } else if (vertex && usage == GPUDECLUSAGE_POSITION && index == 0) {
            deco[2] = DecorationBuiltIn;
            deco[3] = BuiltInPosition;
        } else if (!vertex && !input) {
            if (usage == GPUDECLUSAGE_DEPTH) {
                deco[2] = DecorationBuiltIn;
                deco[3] = BuiltInFragDepth;
            } else if (usage == GPUDECLUSAGE_COLOR && index < 4) {
                deco[3] = index;
                if (index == 0) {
                    out->writesColour0 = true;
                    out->colour0Components = isScalar ? components : 4;
                    out->names.emplace_back(id, "zyfor_colour0");
                }
            } else {
                out->error = "unsupported pixel output \"" + v.semantic + "\"";
                return false;
            }
        } else {
            int location = VaryingLocation(usage, index);
            if (location < 0) {
                out->error = "unsupported varying \"" + v.semantic + "\"";
                return false;
            }
            if (!isScalar || components < 1 || components > 4) {
                out->error = "varying \"" + v.semantic + "\" is no scalar or vector";
                return false;
            }
            varyings.push_back({{uint8_t(location), components, kind}, id, deco});
        }
    }
    // Compact locations in semantic order: the pair's varyings then fit in what every driver
    // passes, whichever semantics they use.
    std::sort(varyings.begin(), varyings.end(),
              [](const Found& a, const Found& b) { return a.varying.semantic < b.varying.semantic; });
    if (varyings.size() > GpuMaxVaryings) {
        out->error = "too many varyings";
        return false;
    }
    for (size_t i = 0; i < varyings.size(); ++i) {
        if (i > 0 && varyings[i].varying.semantic == varyings[i - 1].varying.semantic) {
            out->error = "two varyings with one semantic";
            return false;
        }
        varyings[i].deco[3] = uint32_t(i);
        out->varyings.push_back(varyings[i].varying);
        out->names.emplace_back(varyings[i].id, std::string(vertex ? "zyfor_out_" : "zyfor_in_") +
                                                    std::to_string(varyings[i].varying.semantic));
    }
    out->patched = std::move(spirv);
    return true;
}

bool GpuCrossCompileShader(GpuTranslatedShader* out)
{
    const bool vertex = out->vertex;
    if (out->patched.empty()) {
        out->error = "shader not analysed";
        return false;
    }
    std::vector<uint32_t> spirv = std::move(out->patched);
    out->patched.clear();
    ++g_translations;
    // Cross-compile.
    spvc_context context = nullptr;
    if (spvc_context_create(&context) != SPVC_SUCCESS) {
        out->error = "no cross-compiler context";
        return false;
    }
    std::string error;
    spvc_context_set_error_callback(context, ErrorCallback, &error);
    bool ok = false;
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

        spvc_compiler_build_combined_image_samplers(compiler);
        spvc_resources resources = nullptr;
        if (spvc_compiler_create_shader_resources(compiler, &resources) != SPVC_SUCCESS)
            break;
        const spvc_reflected_resource* list = nullptr;
        size_t n = 0;
        spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list, &n);
        for (size_t i = 0; i < n; ++i) {
            spvc_compiler_set_name(compiler, list[i].base_type_id,
                                   vertex ? "ZyforVsConstants" : "ZyforPsConstants");
            spvc_compiler_set_name(compiler, list[i].id, vertex ? "zyforVs" : "zyforPs");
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
            unsigned binding =
                spvc_compiler_get_decoration(compiler, combined[i].sampler_id, SpvDecorationBinding);
            spvc_compiler_set_decoration(compiler, combined[i].combined_id, SpvDecorationBinding, binding);
        }
        // The alpha the alpha test reads: a scalar colour output stands for all four components
        // (as a scalar written to a colour register is replicated); a two- or three-component
        // one has no alpha and counts as opaque.
        const uint8_t size = out->colour0Components;
        const char* alpha = size == 1 ? "zyfor_colour0" : size == 4 ? "zyfor_colour0.a" : "1.0";
        for (const auto& [id, name] : out->names)
            spvc_compiler_set_name(compiler, id, name.c_str());
        const char* source = nullptr;
        if (spvc_compiler_compile(compiler, &source) != SPVC_SUCCESS || !source)
            break;
        std::string glsl = source;
        size_t at = glsl.find("void main()");
        if (at == std::string::npos)
            break;
        glsl.replace(at, 11, "void zyfor_main()");
        if (vertex) {
            glsl += kVertexEpilogue;
        } else if (out->writesColour0) {
            std::string epilogue = kAlphaTestEpilogue;
            epilogue.replace(epilogue.find("ZYFOR_ALPHA"), 11, alpha);
            glsl += epilogue;
        } else {
            glsl += kPlainPixelEpilogue;
        }
        glsl += kTextTag;
        out->glsl = std::move(glsl);
        ok = true;
    } while (false);
    spvc_context_destroy(context);
    if (!ok)
        out->error = error.empty() ? "cross-compiling failed" : error;
    return ok;
}

bool GpuTranslateShader(bool vertex, const uint32_t* code, size_t words, GpuTranslatedShader* out)
{
    return GpuAnalyseShader(vertex, code, words, out) && GpuCrossCompileShader(out);
}

uint64_t GpuShaderTranslationCount()
{
    return g_translations.load();
}

const char* GpuShaderTextTag()
{
    return kTextTag;
}

bool GpuHasCurrentShaderTextTag(const std::string& glsl)
{
    size_t n = std::strlen(kTextTag);
    return glsl.size() > n && glsl.compare(glsl.size() - n, n, kTextTag) == 0 &&
           (glsl.find(kVertexFixup) == std::string::npos || glsl.find(kLinkMarker) != std::string::npos);
}

bool GpuCheckShaderLink(const GpuTranslatedShader& vs, const GpuTranslatedShader& ps, std::string* error)
{
    if (!vs.vertex || ps.vertex) {
        if (error)
            *error = "not a vertex and a pixel shader";
        return false;
    }
    if (ps.varyings.size() > GpuMaxVaryings) {
        if (error)
            *error = "too many varyings";
        return false;
    }
    return true;
}

std::string GpuLinkVertexText(const GpuTranslatedShader& vs, const GpuTranslatedShader& ps)
{
    if (vs.varyings == ps.varyings)
        return std::string();
    std::string text = vs.glsl;
    // The vertex shader's own outputs become plain variables ...
    for (const GpuVarying& v : vs.varyings) {
        std::string name = " zyfor_out_" + std::to_string(v.semantic) + ";\n";
        size_t at = text.find(name);
        if (at == std::string::npos)
            return std::string();
        size_t line = text.rfind('\n', at);
        line = line == std::string::npos ? 0 : line + 1;
        text.replace(line, at + name.size() - line,
                     std::string(GlslType(v.components, v.kind)) + name.substr(0, name.size() - 2) + ";\n");
    }
    // ... and the pixel shader's inputs are written from them: missing ones as zero, narrower
    // ones widened with zeros, wider ones cut.
    std::string declarations, writes;
    for (size_t i = 0; i < ps.varyings.size(); ++i) {
        const GpuVarying& p = ps.varyings[i];
        std::string type = GlslType(p.components, p.kind), link = "zyfor_link_" + std::to_string(i);
        declarations += "layout(location = " + std::to_string(i) + ") out " + type + " " + link + ";\n";
        std::string value = type + "(0)";
        for (const GpuVarying& v : vs.varyings) {
            if (v.semantic != p.semantic)
                continue;
            std::string source = "zyfor_out_" + std::to_string(v.semantic);
            if (v.components > p.components)
                source += std::string(".xyzw").substr(0, size_t(p.components) + 1);
            for (uint8_t c = v.components; c < p.components; ++c)
                source += ", 0";
            value = type + "(" + source + ")";
        }
        writes += "    " + link + " = " + value + ";\n";
    }
    size_t marker = text.find(kLinkMarker);
    size_t fixup = text.find(kVertexFixup);
    if (marker == std::string::npos || fixup == std::string::npos || fixup > marker)
        return std::string();
    text.replace(marker, std::strlen(kLinkMarker), writes);
    text.insert(fixup, declarations);
    return text;
}
