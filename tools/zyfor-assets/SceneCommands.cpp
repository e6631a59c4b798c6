/*
 * Compiles a text description of a node tree into a scene file of a chosen version, and lists a
 * scene file as text. ParseDescription turns the text into a flat list of nodes in depth-first
 * order, where indentation gives the depth; BuildSceneFile then writes a header and passes each
 * node to WriteNode, which knows what each version stores. The dump goes the other way through the
 * engine's own parser and walks the resulting tree. RunSceneCommand joins these to the command
 * line and sets up the mesh table the dump looks meshes up in.
 */
#include "tools/zyfor-assets/SceneCommands.h"

#include "core/ByteReader.h"
#include "scene/Mesh.h"
#include "scene/ParticleEmitter.h"
#include "scene/SceneFile.h"
#include "scene/SceneNode.h"
#include "scene/Spline.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// Values are kept by field name as doubles and converted to the file's type when written. A field
// the description does not set is written as 0, apart from the four that start at 1 here.
struct Emitter
{
    std::map<std::string, double> fields = {
        {"playforward", 1}, {"framecount", 1}, {"columns", 1}, {"rows", 1}};
    std::vector<uint32_t> keys;
    std::string material;
};

// One node as described, before a version is applied. Items that do not belong to the node's kind
// are still parsed and stored, but WriteNode leaves them out.
struct NodeText
{
    int depth = 0;
    int kind = 0;
    std::string name, mesh, material;
    uint32_t flags = NodeFlagEnabled;
    // Three axes, then the translation in elements 9 to 11; the default is the identity at the
    // origin.
    float matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    int bone = 0;
    // Kept apart from the values so that versions without extras can refuse the node.
    bool hasExtra = false;
    int extraValue = 0;
    std::vector<float> extra;
    std::vector<std::vector<float>> frames;
    std::vector<int> remap;
    float bounds[6] = {-2.5f, -1, -2.5f, 2.5f, 1, 2.5f};
    int splineKind = 1;
    float tension = 0.5f;
    // Three floats a knot in one run, so the knot count is the size divided by 3.
    std::vector<float> knots;
    Emitter emitter;
};

// The position is the kind number stored in the file: "transform" is 0 and "physics" 12. Parsing
// and dumping both use it, so inserting a name in the middle would change the kinds after it.
const char* const kKindNames[] = {
    "transform",    "mesh",           "decal",   "marker", "emitter", "particlebuffer", "lod",
    "animatedmesh", "particlesystem", "marker2", "box",    "path",    "physics"};

// The emitter record's fields in file order with the version that added each; 'i' or 'f'.
struct EmitterField
{
    const char* name;
    // Besides those two, 'h' is a 16-bit integer and 'k' the list of keys.
    char type;
    int since;
};
// WriteEmitter walks this table from top to bottom, so moving a row changes the file layout. The
// parser also checks field names against it.
const EmitterField kEmitterFields[] = {
    {"playforward", 'h', 8},   {"sort", 'h', 8},       {"basesize", 'f', 0},       {"emissiontime", 'f', 0},
    {"lifetime", 'f', 0},      {"rate", 'f', 0},       {"startsize", 'f', 0},      {"endsize", 'f', 0},
    {"gravity", 'f', 0},       {"drag", 'f', 0},       {"@keys", 'k', 0},          {"rotationmode", 'i', 0},
    {"rotationspeed", 'f', 0}, {"spawnshape", 'i', 0}, {"directionmode", 'i', 0},  {"speedmode", 'i', 0},
    {"sizemode", 'i', 0},      {"radiusmin", 'f', 0},  {"radiusmax", 'f', 0},      {"conemin", 'f', 0},
    {"conemax", 'f', 0},       {"speedmin", 'f', 0},   {"speedmax", 'f', 0},       {"spare", 'f', 0},
    {"oneshot", 'i', 0},       {"framecount", 'i', 9}, {"columns", 'i', 9},        {"rows", 'i', 14},
    {"frametime", 'f', 9},     {"framemode", 'i', 9},  {"rotationmax", 'f', 15},   {"storekind", 'i', 15},
    {"trailtime", 'f', 15},    {"spare2", 'f', 15},    {"verticaloffset", 'f', 16}};

// Appends to the caller's vector, low byte first. Holding a reference lets BuildSceneFile patch
// the size word in the same bytes afterwards.
struct Out
{
    std::vector<unsigned char>& b;
    void U8(int v) { b.push_back(uint8_t(v)); }
    void U16(int v) { U8(v & 0xff), U8((v >> 8) & 0xff); }
    void U32(uint32_t v) { U16(int(v & 0xffff)), U16(int(v >> 16)); }
    void F32(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    // The length has to fit one byte; a longer string writes nothing and gives false.
    bool Str(const std::string& s)
    {
        if (s.size() > 255)
            return false;
        U8(int(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return true;
    }
};

// Size of a marker's own data, which does not simply grow with the version: 30 bytes at version 5,
// 18 at version 6 and 34 at version 10.
size_t MarkerBytes(int version)
{
    return version <= 1    ? 21
           : version == 2  ? 26
           : version <= 5  ? 30
           : version <= 9  ? 18
           : version <= 11 ? 34
                           : 22;
}

// Stops at the first missing number, with the earlier ones already stored.
bool Numbers(std::istringstream& in, float* out, int count)
{
    for (int i = 0; i < count; ++i)
        if (!(in >> out[i]))
            return false;
    return true;
}

// Keeps just the latest node open: an item line belongs to the last node line above it, whatever
// its own indentation. Stops at the first bad line, and the nodes read until then stay in the
// list.
bool ParseDescription(std::string_view text, std::vector<NodeText>& nodes, std::string* error)
{
    std::istringstream lines{std::string(text)};
    std::string line;
    int number = 0;
    auto fail = [&](const char* what) {
        if (error)
            *error = "line " + std::to_string(number) + ": " + what;
        return false;
    };
    while (std::getline(lines, line)) {
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        // Only spaces count as indentation.
        const size_t indent = line.find_first_not_of(' ');
        if (indent == std::string::npos)
            continue;
        std::istringstream in(line);
        std::string key;
        in >> key;
        if (key == "node") {
            NodeText node;
            std::string kind;
            if (!(in >> kind >> node.name))
                return fail("node needs a kind and a name");
            // A kind can be given by its name or by its number, so "physics" and 12 mean the same.
            node.kind = -1;
            for (int k = 0; k < int(std::size(kKindNames)); ++k)
                if (kind == kKindNames[k])
                    node.kind = k;
            if (node.kind < 0)
                node.kind = std::atoi(kind.c_str());
            // Two spaces a level, rounded down: five spaces are level 2.
            node.depth = int(indent / 2);
            // Exactly one root, at depth 0. A later node may go one level deeper than the node
            // before it, or back up as far as level 1: after a node at level 2, levels 1 to 3 are
            // accepted.
            if (nodes.empty() ? node.depth != 0 : node.depth == 0 || node.depth > nodes.back().depth + 1)
                return fail("a node must be one level below an earlier one, the first the root");
            nodes.push_back(node);
            continue;
        }
        if (nodes.empty())
            return fail("an item before the first node");
        NodeText& n = nodes.back();
        bool ok = true;
        // "at" sets just the translation part, so it has to follow a "matrix" line to have an
        // effect beside it. Flags are read as hexadecimal.
        if (key == "mesh")
            ok = bool(in >> n.mesh);
        else if (key == "material")
            ok = bool(in >> n.material);
        else if (key == "flags")
            ok = bool(in >> std::hex >> n.flags);
        else if (key == "at")
            ok = Numbers(in, n.matrix + 9, 3);
        else if (key == "matrix")
            ok = Numbers(in, n.matrix, 12);
        else if (key == "bone")
            ok = bool(in >> n.bone);
        else if (key == "extra") {
            // An integer first, then one to eight floats. The floats of a second extra line are
            // added to those of the first.
            ok = bool(in >> n.extraValue);
            float f;
            while (in >> f)
                n.extra.push_back(f);
            n.hasExtra = true;
            ok = ok && !n.extra.empty() && n.extra.size() <= 8;
        } else if (key == "frame") {
            // Each frame line adds one matrix of twelve numbers.
            std::vector<float> m(12);
            ok = Numbers(in, m.data(), 12);
            n.frames.push_back(m);
        } else if (key == "remap") {
            int v;
            while (in >> v)
                n.remap.push_back(v);
        } else if (key == "bounds")
            ok = Numbers(in, n.bounds, 6);
        else if (key == "spline")
            ok = bool(in >> n.splineKind >> n.tension);
        else if (key == "knot") {
            float p[3];
            ok = Numbers(in, p, 3);
            n.knots.insert(n.knots.end(), p, p + 3);
        } else if (key == "key") {
            uint32_t v;
            // The size is tested before the key is added, so the eighth key passes and a ninth
            // fails. Keys are hexadecimal.
            ok = bool(in >> std::hex >> v) && n.emitter.keys.size() < 8;
            n.emitter.keys.push_back(v);
        } else if (key == "emit") {
            std::string field;
            ok = bool(in >> field);
            if (ok && field == "material")
                ok = bool(in >> n.emitter.material);
            else if (ok) {
                // Unknown names are refused, so a misspelt field is reported instead of being
                // dropped. "flat" is tested apart because the table lacks it; WriteEmitter stores
                // it after the material name.
                bool known = false;
                for (const EmitterField& f : kEmitterFields)
                    known = known || field == f.name;
                known = known || field == "flat";
                double v = 0.0;
                ok = known && bool(in >> v);
                if (ok)
                    n.emitter.fields[field] = v;
            }
        } else
            return fail("unknown item");
        // One exit for the value errors of the items above; the line number tells which item it
        // was.
        if (!ok)
            return fail("bad values");
    }
    if (nodes.empty())
        return fail("no node");
    return true;
}

// Writes the table's fields and then the material name and the flat byte, with an extra empty
// string on either side of that byte before version 18.
void WriteEmitter(Out& o, int version, const Emitter& e)
{
    auto value = [&](const char* name) {
        auto it = e.fields.find(name);
        return it == e.fields.end() ? 0.0 : it->second;
    };
    for (const EmitterField& f : kEmitterFields) {
        // Fields newer than the version are left out without an error, unlike the node extras,
        // frames and remaps, which WriteNode refuses.
        if (version < f.since)
            continue;
        if (f.type == 'k') {
            // The count goes before the keys, and it is written even when there are none.
            o.U32(uint32_t(e.keys.size()));
            for (uint32_t k : e.keys)
                o.U32(k);
        } else if (f.type == 'h')
            o.U16(int(value(f.name)));
        else if (f.type == 'i')
            o.U32(uint32_t(int32_t(value(f.name))));
        else
            o.F32(float(value(f.name)));
        // Twelve zero bytes follow this last field. The version test above means they appear from
        // version 16 on.
        if (std::strcmp(f.name, "verticaloffset") == 0)
            for (int i = 0; i < 12; ++i)
                o.U8(0);
    }
    o.Str(e.material);
    if (version < 18)
        o.Str("");
    o.U8(int(value("flat")));
    if (version < 18)
        o.Str("");
}

// Writes one node's record in file order. On failure the bytes written so far stay in the output,
// so the caller must discard it.
bool WriteNode(Out& o, int version, const NodeText& n, std::string* error)
{
    auto fail = [&](const std::string& what) {
        if (error)
            *error = n.name + ": " + what;
        return false;
    };
    if (!o.Str(n.name) || !o.Str(n.mesh) || !o.Str(n.material))
        return fail("a name longer than 255 bytes");
    o.U16(n.kind);
    for (float f : n.matrix)
        o.F32(f);
    // Depth less one, so the root is stored as 0xFFFF and its direct children as 0.
    o.U16(n.depth - 1);
    o.U32(n.flags);
    if (version == 0)
        for (int i = 0; i < 6; ++i)
            o.U8(0);
    // The extra value is present only when the float count before it is above 0. An older version
    // fails here rather than losing what the description asked for; frames and remaps below follow
    // the same rule.
    if (version >= 4) {
        o.U8(int(n.extra.size()));
        if (!n.extra.empty()) {
            o.U8(n.extraValue);
            for (float f : n.extra)
                o.F32(f);
        }
        o.U16(n.bone);
    } else if (n.hasExtra || n.bone)
        return fail("extras and bones need version 4");
    if (version >= 11) {
        o.U16(int(n.frames.size()));
        for (const std::vector<float>& m : n.frames)
            for (float f : m)
                o.F32(f);
    } else if (!n.frames.empty())
        return fail("frames need version 11");
    if (version >= 13) {
        o.U16(int(n.remap.size()));
        for (int r : n.remap)
            o.U16(r);
    } else if (!n.remap.empty())
        return fail("a frame remap needs version 13");
    // What follows depends on the kind; kinds without a case end after the common part.
    switch (n.kind) {
    case NodeMarker:
        for (size_t i = 0; i < MarkerBytes(version); ++i)
            o.U8(0);
        break;
    case NodeEmitter:
        WriteEmitter(o, version, n.emitter);
        break;
    case NodeBox:
        for (float f : n.bounds)
            o.F32(f);
        break;
    case NodePath:
        // Kind and knot count come first, the tension only from version 7, then three floats for
        // each knot.
        o.U32(uint32_t(n.splineKind));
        o.U32(uint32_t(n.knots.size() / 3));
        if (version >= 7)
            o.F32(n.tension);
        for (float f : n.knots)
            o.F32(f);
        break;
    default:
        break;
    }
    return true;
}

// Prints a node on one line and then its children two spaces further in, so the listing is in the
// same depth-first order as a description. Optional parts appear only when the node has them.
void DumpNode(const SceneNode* node, int depth, std::ostringstream& out)
{
    const int kind = node->GetType();
    // A kind outside the name table prints as "?". The stream goes back to decimal after the
    // flags; without that, the later integers on the line would come out in hexadecimal.
    out << std::string(size_t(depth) * 2, ' ')
        << (kind >= 0 && kind < int(std::size(kKindNames)) ? kKindNames[kind] : "?") << " \""
        << node->name.ToBytes() << "\" flags " << std::hex << node->flags << std::dec;
    const Vec3& t = node->local.row[3];
    out << " at " << t.x << " " << t.y << " " << t.z;
    // The mesh name is looked up in the mesh table, so the table has to exist before a dump.
    if (const Mesh* mesh = GetMesh(node->GetMeshIndex()))
        out << " mesh \"" << mesh->name << "\"";
    if (node->boneAttachment)
        out << " bone " << node->boneAttachment;
    if (node->frameMatrices)
        out << " frames " << node->frameMatrices->size();
    if (node->frameRemap)
        out << " remap " << node->frameRemap->size();
    if (const BoundingBox* box = node->GetBox())
        out << " bounds " << box->min.x << " " << box->min.y << " " << box->min.z << " " << box->max.x << " "
            << box->max.y << " " << box->max.z;
    if (kind == NodePath && node->spline)
        out << " spline " << node->spline->kind << " knots " << node->spline->KnotCount();
    if (const ParticleEmitter* e = node->GetEmitter())
        out << " rate " << e->settings.rate << " lifetime " << e->settings.lifetime << " keys "
            << e->settings.gradientKeyCount << " frames " << e->settings.frameCount;
    out << "\n";
    for (const SceneNode* child : node->children)
        DumpNode(child, depth + 1, out);
}

// Binary mode keeps scene bytes unchanged. An empty file reads as an empty string and counts as
// success.
bool ReadWhole(const char* path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

int SceneUsage()
{
    std::fputs("usage: scene <description.txt> <out.CNT> [--version N] [--wrapper]\n"
               "       dump <file.CNT>\n",
               stderr);
    return 2;
}

} // namespace

// Replaces the contents of `out`. The bytes count only when the result is true, since a node
// refused late leaves the earlier ones in place.
bool BuildSceneFile(std::string_view description, int version, bool wrapper, std::vector<unsigned char>& out,
                    std::string* error)
{
    out.clear();
    std::vector<NodeText> nodes;
    if (version < 0 || version > kSceneFileNewestVersion) {
        if (error)
            *error = "no such version";
        return false;
    }
    if (!ParseDescription(description, nodes, error))
        return false;
    // Checked before the header, where the count has to go into 16 bits.
    if (nodes.size() > size_t(kSceneFileMaxNodes)) {
        if (error)
            *error = "too many nodes";
        return false;
    }
    Out o{out};
    if (wrapper) {
        o.U32(1);
        o.U32(0); // the size, below
    }
    // A version 0 file has neither the magic nor a version byte and starts straight with the node
    // count.
    if (version > 0) {
        o.U32(kSceneFileMagic);
        o.U8(version);
    }
    o.U16(int(nodes.size()));
    for (const NodeText& n : nodes)
        if (!WriteNode(o, version, n, error))
            return false;
    // The size is known only now, so the second word is patched in low byte first. It is the file
    // size less 16: a file of 300 bytes stores 284, as 1C 01 00 00.
    if (wrapper) {
        const uint32_t size = uint32_t(out.size() - 16);
        for (int i = 0; i < 4; ++i)
            out[size_t(4 + i)] = uint8_t(size >> (8 * i));
    }
    return true;
}

// Parses the whole file first and refuses it if that fails, leaving `out` as it was. The wrapper
// and version lines come from the raw bytes, not from the parsed tree.
bool DumpSceneFile(const std::vector<unsigned char>& bytes, std::string& out)
{
    SceneNode* root = ParseModelFile(bytes.data(), bytes.size(), "Dump");
    if (!root)
        return false;
    std::ostringstream text;
    size_t at = 0;
    // Recognises the wrapper by the same two words that BuildSceneFile writes; the length test
    // first keeps both loads inside the data. The model record then starts at byte 8.
    if (bytes.size() >= 8 && LoadU32LE(bytes.data()) == 1 &&
        LoadU32LE(bytes.data() + 4) == bytes.size() - 16) {
        text << "wrapper\n";
        at = 8;
    }
    // Five bytes are needed for the magic and the version byte after it. Without the magic the
    // file is taken as version 0.
    const bool magic = bytes.size() >= at + 5 && LoadU32LE(bytes.data() + at) == kSceneFileMagic;
    text << "version " << (magic ? int(bytes[at + 4]) : 0) << "\n";
    DumpNode(root, 0, text);
    // The parsed tree belongs to this function, and the listing holds no pointers into it.
    delete root;
    out = text.str();
    return true;
}

// Returns 0 on success, 1 when a file or its contents fail and 2 for a wrong command line. argv[0]
// is the command word, not the program name.
int RunSceneCommand(int argc, char** argv)
{
    if (argc < 2)
        return SceneUsage();
    InitMeshTable(1024);
    if (std::strcmp(argv[0], "dump") == 0) {
        std::string bytes, text;
        if (!ReadWhole(argv[1], bytes)) {
            std::fprintf(stderr, "cannot read %s\n", argv[1]);
            return 1;
        }
        if (!DumpSceneFile(std::vector<unsigned char>(bytes.begin(), bytes.end()), text)) {
            std::fprintf(stderr, "%s: not a readable scene file\n", argv[1]);
            return 1;
        }
        std::fputs(text.c_str(), stdout);
        return 0;
    }
    if (std::strcmp(argv[0], "scene") != 0 || argc < 3)
        return SceneUsage();
    // The newest version is written unless --version asks for another; BuildSceneFile checks the
    // range.
    int version = kSceneFileNewestVersion;
    bool wrapper = false;
    // A --version without a value fails its i + 1 test and ends in the usage text.
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0 && i + 1 < argc)
            version = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--wrapper") == 0)
            wrapper = true;
        else
            return SceneUsage();
    }
    std::string text, error;
    if (!ReadWhole(argv[1], text)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<unsigned char> bytes;
    // The whole file is built in memory before the target is opened, so a bad description does not
    // overwrite an earlier output.
    if (!BuildSceneFile(text, version, wrapper, bytes, &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const std::filesystem::path target(argv[2]);
    // Directory errors are not thrown; they show as a failed write below.
    std::error_code ec;
    if (target.has_parent_path())
        std::filesystem::create_directories(target.parent_path(), ec);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // True after a failed open as well as after a failed write.
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
