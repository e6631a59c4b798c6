/*
 * Turns text geometry or a named generator shape into mesh file bytes, and mesh file bytes back
 * into a text listing. RunMeshCommand drives both directions: it sets up the mesh table, builds
 * one mesh, adds the optional trees, serialises the mesh and writes the result to disk. Material
 * lookups made by the engine's mesh code are diverted to a name list held here, so a material is
 * just a name with an id. That list lasts for the whole process, while meshes live in the table,
 * which must exist before a build or a dump starts.
 */
#include "tools/zyfor-assets/MeshCommands.h"

#include "core/ByteBuffer.h"
#include "render/Material.h"
#include "scene/Mesh.h"
#include "scene/Skeleton.h"
#include "tools/zyfor-assets/MeshTrees.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <memory>
#include <sstream>

namespace {

// The tool's material names: a name becomes an id at first use, in order, so the same input
// gives the same ids. Id 1 is the default material.
std::vector<std::unique_ptr<Material>> g_names;

// Linear search, then append. Ids are the position plus one, which leaves 0 free to mean no
// material; with "Default" and "Bark" known, a new "Leaf" gets id 3.
int NameId(const char* name)
{
    for (size_t i = 0; i < g_names.size(); ++i)
        if (g_names[i]->name.ToBytes() == name)
            return int(i) + 1;
    // The push comes first so that the new size is already the new entry's id.
    g_names.push_back(std::make_unique<Material>(name, 0, 0, 0, 0));
    g_names.back()->id = int(g_names.size());
    return int(g_names.size());
}

// The reverse of NameId. Ids outside 1..count, 0 included, give null, and DumpMeshFile relies on
// that when it prints a batch.
Material* NameAt(int id)
{
    return id >= 1 && id <= int(g_names.size()) ? g_names[size_t(id - 1)].get() : nullptr;
}

int NameCount()
{
    return int(g_names.size());
}

// Fits the hook's signature; the four numbers are ignored because only the name matters here.
int MakeName(const char* name, int, int, int, int)
{
    return NameId(name);
}

// Must run before engine code that looks up materials, so each function here that builds or reads
// a mesh calls it first. Repeating it is harmless: "Default" is added only to an empty list, which
// is what pins it to id 1, and the same hooks are set again.
void UseToolMaterials()
{
    if (g_names.empty())
        NameId("Default");
    MeshMaterialHooks hooks;
    hooks.load = NameId;
    hooks.at = NameAt;
    hooks.tableSize = NameCount;
    hooks.make = MakeName;
    SetMeshMaterialHooks(hooks);
}

// The result is false in each case, so a caller can report and clear its flag in one step with ok
// = Fail(...). A null `error` drops the message.
bool Fail(std::string* error, int line, const std::string& what)
{
    if (error)
        *error = "line " + std::to_string(line) + ": " + what;
    return false;
}

} // namespace

// Parses into local vectors first and creates the mesh only after the last line passes, so a bad
// line leaves nothing behind in the mesh table. The order after that matters: geometry, then
// skeleton, then BuildMesh, which works from what the mesh holds by then.
Mesh* BuildMeshFromText(std::string_view text, std::string_view name, std::string* error)
{
    UseToolMaterials();
    std::vector<MeshVertex> vertices;
    std::vector<MeshFace> faces;
    // One bone as parsed, with absolute frames; they are converted when the skeleton is filled in
    // below.
    struct Bone
    {
        int parent = 0;
        std::vector<Matrix4> frames;
        std::vector<uint16_t> remap;
    };
    std::vector<Bone> bones;
    std::istringstream lines{std::string(text)};
    std::string line;
    int number = 0;
    bool ok = true;
    // Testing `ok` before reading keeps `number` and the message on the first bad line.
    while (ok && std::getline(lines, line)) {
        ++number;
        // The cut happens before tokenising, so a '#' inside a quoted material name starts a
        // comment too.
        if (const size_t hash = line.find('#'); hash != std::string::npos)
            line.resize(hash);
        std::istringstream in(line);
        std::string key;
        if (!(in >> key))
            continue;
        if (key == "v") {
            float x, y, z;
            if (!(in >> x >> y >> z))
                ok = Fail(error, number, "a vertex needs three numbers");
            vertices.emplace_back();
            vertices.back().position = Vec3(x, y, z);
        } else if (key == "w") {
            // `slot` restarts at 0 on each w line, so a second w line for the same vertex
            // overwrites the first rather than adding to it. A fifth pair is read but dropped,
            // since a vertex has four slots. Weights are clamped, so 300 is stored as 255.
            int bone, weight, slot = 0;
            if (vertices.empty())
                ok = Fail(error, number, "weights before any vertex");
            while (ok && in >> bone >> weight && slot < 4) {
                vertices.back().bones[slot] = uint8_t(bone);
                vertices.back().weights[slot++] = uint8_t(std::clamp(weight, 0, 255));
            }
        } else if (key == "f") {
            MeshFace face;
            // White is the colour of a face without a c item.
            std::fill(std::begin(face.colour), std::end(face.colour), ColourWhite);
            if (!(in >> face.v[0] >> face.v[1] >> face.v[2]))
                ok = Fail(error, number, "a face needs three vertex numbers");
            // Checked against the vertices read so far, so a face must come after the vertices it
            // names. With three vertices read, 0..2 pass and 3 fails. The `ok` test keeps an
            // earlier error from being replaced.
            for (int v : face.v)
                if (ok && (v < 0 || v >= int(vertices.size())))
                    ok = Fail(error, number, "vertex number out of range");
            // The optional items may come in any order, and a repeated one overrides the earlier.
            std::string item;
            while (ok && in >> item) {
                if (item == "m") {
                    // std::quoted takes both a bare word and a name with spaces in double quotes.
                    std::string material;
                    in >> std::quoted(material);
                    face.material = NameId(material.c_str());
                } else if (item == "s") {
                    unsigned mask = 0;
                    in >> mask;
                    // The mask is read as a decimal number and its low 16 bits are kept.
                    face.smoothing = uint16_t(mask);
                } else if (item == "uv") {
                    for (auto& uv : face.uv)
                        in >> uv[0] >> uv[1];
                } else if (item == "c") {
                    std::string hex;
                    in >> hex;
                    // Hexadecimal with alpha in the top byte, so FF8000FF has alpha FF, red 80,
                    // green 00 and blue FF.
                    const ArgbColour colour = ArgbColour(std::strtoul(hex.c_str(), nullptr, 16));
                    std::fill(std::begin(face.colour), std::end(face.colour), colour);
                } else {
                    ok = Fail(error, number, "unknown face item " + item);
                }
            }
            faces.push_back(face);
        } else if (key == "bone") {
            bones.emplace_back();
            in >> bones.back().parent;
        } else if (key == "frame" || key == "remap") {
            // Both items extend the most recent bone, so they need one to attach to.
            if (bones.empty()) {
                ok = Fail(error, number, key + " before any bone");
            } else if (key == "frame") {
                float f[12];
                for (float& x : f)
                    if (!(in >> x))
                        ok = Fail(error, number, "a frame needs twelve numbers");
                Matrix4 m;
                m.SetAffine(f);
                bones.back().frames.push_back(m);
            } else {
                // Reads until the line ends or a token is not a number. Several remap lines for
                // one bone join into one table.
                int entry;
                while (in >> entry)
                    bones.back().remap.push_back(uint16_t(entry));
            }
        } else {
            ok = Fail(error, number, "unknown item " + key);
        }
    }
    // A failed line may have left half-filled entries in the vectors; returning here keeps them
    // from reaching a mesh.
    if (!ok)
        return nullptr;
    Mesh* mesh = CreateMesh(name, 0, 0);
    if (!mesh) {
        if (error)
            *error = "the mesh table is full";
        return nullptr;
    }
    mesh->geometry = std::make_unique<MeshGeometry>();
    mesh->geometry->vertices = std::move(vertices);
    mesh->geometry->faces = std::move(faces);
    // The parser fills just the first coordinate pair of each corner. The second set is copied
    // from it, so both texture sets are the same.
    for (MeshFace& face : mesh->geometry->faces)
        for (auto& uv : face.uv) {
            uv[2] = uv[0];
            uv[3] = uv[1];
        }
    if (!bones.empty()) {
        // Sized for the full bone count at once; bones keep their order in the text, so b indexes
        // both arrays.
        mesh->skeleton = new Skeleton(int(bones.size()));
        for (size_t b = 0; b < bones.size(); ++b) {
            SkeletonBone& bone = mesh->skeleton->bones[b];
            bone.parent = int16_t(bones[b].parent);
            bone.remap = bones[b].remap;
            // Stored relative to frame 0, as the engine keeps them after reading.
            Matrix4 inverse0;
            // A bone without frames leaves this unused, because the loop below then does not run.
            if (!bones[b].frames.empty())
                bones[b].frames[0].InverseAffine(inverse0);
            for (const Matrix4& frame : bones[b].frames) {
                Matrix4 relative;
                // The result is the middle argument. Frame 0 multiplied by its own inverse comes
                // out as the identity, and later frames hold the change from it.
                MultiplyAffine(frame, relative, inverse0);
                bone.frames.push_back(relative);
            }
        }
        // Linking has to wait until the parents of all bones are set, since a bone may name one
        // that comes later in the text. On failure the mesh is already in the table and must be
        // taken out again.
        if (!LinkSkeleton(*mesh->skeleton)) {
            DestroyMesh(mesh);
            if (error)
                *error = "a bone names no parent, or has too many children";
            return nullptr;
        }
    }
    BuildMesh(*mesh);
    // Applied after the build, so a mesh with bones ends with this format whatever it had before.
    if (mesh->skeleton)
        mesh->vertexFormat = 5;
    return mesh;
}

// A name that matches no shape leaves the index at 0, for which the result is null. RunMeshCommand
// uses that null to decide that its argument is a geometry file instead.
Mesh* BuildGeneratedMesh(std::string_view shape, std::string_view name)
{
    UseToolMaterials();
    int index = 0;
    if (shape == "box")
        index = CreateBoxMesh(Vec3(-0.5f, 0, -0.5f), Vec3(0.5f, 1, 0.5f), name, 0);
    else if (shape == "grid")
        index = CreateGridMesh(name, 10, 10, 1, 16);
    else if (shape == "sphere")
        index = CreateSphereMarkerMesh();
    else if (shape == "lathe") {
        // The five entries hold four different points, as the end point is given twice.
        const Vec2 profile[5] = {{0.02f, 0}, {0.02f, 0.7f}, {0.06f, 0.7f}, {0, 1}, {0, 1}};
        index = CreateLatheMesh(name, profile);
    }
    return GetMesh(index);
}

// Serialises through WriteMdlVersion, whose null result becomes an empty vector. Empty therefore
// means that the version cannot hold the mesh, and callers must test for it before writing a file.
std::vector<unsigned char> MeshFileBytes(const Mesh& mesh, int version, bool header)
{
    std::unique_ptr<ByteBuffer> buffer = WriteMdlVersion(mesh, version);
    if (!buffer)
        return {};
    std::vector<unsigned char> out;
    if (header) {
        out.resize(8);
        StoreU32LE(out.data(), 3);
        // The second word is the size of the whole file less 16. A body of 1000 bytes makes a file
        // of 1008, and the word is 992.
        StoreU32LE(out.data() + 4, uint32_t(buffer->Size() + 8 - 16));
    }
    out.insert(out.end(), buffer->Data(), buffer->Data() + buffer->Size());
    return out;
}

// Reads the bytes into a temporary mesh, lists its fields and destroys it again on both outcomes.
// `out` is assigned only on success. Reading also adds the file's material names to the tool's
// list, which is how batch ids turn back into names.
bool DumpMeshFile(const std::vector<unsigned char>& bytes, std::string& out)
{
    UseToolMaterials();
    Mesh* mesh = CreateMesh("$$$$", 0, 0);
    if (!mesh || !ReadMdl(*mesh, bytes.data(), bytes.size(), "dump")) {
        DestroyMesh(mesh);
        return false;
    }
    // Floats print with the stream's default six significant digits, so two files with tiny
    // differences can give the same listing.
    std::ostringstream s;
    s << "version " << int(mesh->fileVersion) << "\nformat " << mesh->vertexFormat << "\nbatches "
      << mesh->BatchCount() << "\n";
    for (int b = 0; b < mesh->BatchCount(); ++b) {
        const MeshBatch& batch = *mesh->Batch(b);
        // Null for a batch whose id is not in the list; the name is then printed as an empty
        // string.
        const Material* material = NameAt(batch.material);
        s << "  batch " << b << ": format " << batch.vertexFormat << ", " << batch.vertexCount
          << " vertices, " << batch.indexCount << " indices, material \""
          << (batch.material && material ? material->name.ToBytes() : std::string()) << "\", bones "
          << (batch.bones ? batch.bones->count : 0) << ", sphere (" << batch.centre.x << ", "
          << batch.centre.y << ", " << batch.centre.z << ") " << batch.radius << "\n";
    }
    s << "triangles " << mesh->TriangleCount() << "\nbox (" << mesh->box.min.x << ", " << mesh->box.min.y
      << ", " << mesh->box.min.z << ") - (" << mesh->box.max.x << ", " << mesh->box.max.y << ", "
      << mesh->box.max.z << "), radius " << mesh->radius << "\n";
    // The skeleton, tree and octree are optional, and their lines are left out when the mesh has
    // none.
    if (mesh->skeleton) {
        s << "bones " << mesh->skeleton->BoneCount() << ", root " << mesh->skeleton->root << "\n";
        for (const SkeletonBone& bone : mesh->skeleton->bones)
            s << "  bone " << bone.index << ": parent " << bone.parent << ", frames " << bone.FrameCount()
              << ", remap " << bone.RemapCount() << "\n";
    }
    if (mesh->tree)
        s << "aabb tree: " << mesh->tree->nodes.size() << " nodes, " << mesh->tree->leaves.size()
          << " leaves, " << mesh->tree->indices.size() << " indices\n";
    if (mesh->octree)
        s << "octree: " << mesh->octree->cells.size() << " cells, " << mesh->octree->nodes.size()
          << " nodes\n";
    out = s.str();
    DestroyMesh(mesh);
    return true;
}

// Binary mode keeps mesh bytes unchanged on platforms that translate line ends. An empty file
// counts as read and gives an empty string; false means it could not be opened.
bool ReadToolFile(const char* path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::stringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

namespace {

// Exit code 2 marks a wrong command line, as opposed to 1 for a command that failed.
int MeshUsage()
{
    std::fprintf(stderr,
                 "usage: mesh <box|grid|sphere|lathe|geometry.txt> <out.MDL> [--name NAME] [--version N]\n"
                 "            [--header] [--tree LEAF] [--octree]\n"
                 "       dump <file.MDL>\n");
    return 2;
}

} // namespace

// Both commands share the table set up here. `mesh` runs in a fixed order: build, trees, bytes,
// file. The output is opened only once the bytes exist, so a failed build leaves an existing file
// untouched.
int RunMeshCommand(int argc, char** argv)
{
    if (argc < 2)
        return MeshUsage();
    InitMeshTable(256);
    // Runs on each return below, so the branches need no cleanup of their own. Mesh pointers must
    // not outlive this function.
    struct TableGuard
    {
        ~TableGuard()
        {
            ShutdownMeshTable();
            FreeMeshBuildBuffers();
        }
    } guard;
    if (std::strcmp(argv[0], "dump") == 0) {
        std::string bytes, text;
        if (!ReadToolFile(argv[1], bytes)) {
            std::fprintf(stderr, "cannot read %s\n", argv[1]);
            return 1;
        }
        if (!DumpMeshFile(std::vector<unsigned char>(bytes.begin(), bytes.end()), text)) {
            std::fprintf(stderr, "%s: not a readable mesh file\n", argv[1]);
            return 1;
        }
        std::fputs(text.c_str(), stdout);
        return 0;
    }
    if (std::strcmp(argv[0], "mesh") != 0 || argc < 3)
        return MeshUsage();
    // A leaf size of 0 means no AABB tree. std::atoi gives 0 for text that is not a number.
    int version = 15, leaf = 0;
    bool header = false, octree = false;
    // The default name is the output's file name without extension: out/Rock.MDL gives Rock.
    std::string name = std::filesystem::path(argv[2]).stem().string();
    // An option that needs a value but stands last fails its i + 1 test and falls through to the
    // usage text.
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0 && i + 1 < argc)
            version = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--tree") == 0 && i + 1 < argc)
            leaf = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--name") == 0 && i + 1 < argc)
            name = argv[++i];
        else if (std::strcmp(argv[i], "--header") == 0)
            header = true;
        else if (std::strcmp(argv[i], "--octree") == 0)
            octree = true;
        else
            return MeshUsage();
    }
    // Generator names win over files, so a geometry file called plainly "box" has to be given with
    // a path, such as ./box.
    Mesh* mesh = BuildGeneratedMesh(argv[1], name);
    if (!mesh) {
        std::string text, error;
        if (!ReadToolFile(argv[1], text)) {
            std::fprintf(stderr, "cannot read %s\n", argv[1]);
            return 1;
        }
        mesh = BuildMeshFromText(text, name, &error);
        if (!mesh) {
            std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
            return 1;
        }
    }
    // The trees are made from the built mesh and must be in place before it is serialised.
    if (leaf > 0 && !BuildAabbTree(*mesh, leaf)) {
        std::fprintf(stderr, "%s: the tree does not fit a mesh file\n", argv[1]);
        return 1;
    }
    // A mesh whose octree cannot be built is still written, without one.
    if (octree)
        BuildMeshOctree(*mesh);
    const std::vector<unsigned char> bytes = MeshFileBytes(*mesh, version, header);
    if (bytes.empty()) {
        std::fprintf(stderr, "%s: version %d cannot hold this mesh\n", argv[1], version);
        return 1;
    }
    const std::filesystem::path out(argv[2]);
    // With an error code the call does not throw. A directory that could not be made shows up as a
    // failed write below.
    std::error_code ec;
    if (out.has_parent_path())
        std::filesystem::create_directories(out.parent_path(), ec);
    std::ofstream stream(out, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Also catches a file that did not open, since writing to a failed stream leaves it failed.
    if (!stream) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
