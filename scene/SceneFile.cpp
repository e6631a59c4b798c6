/*
 * Turns the bytes of a model file into a tree of nodes in two passes: the records are read one
 * after another into a flat list, then linked by level. Each record has a common head, a tail
 * whose fields depend on the version and a block that depends on the node's kind, so a wrong size
 * in one shifts every read after it. Failures collect in the reader and are tested at a few
 * points, and until linking starts the list owns the nodes. Emitter groups and world matrices need
 * the finished tree, so they come last.
 */
#include "scene/SceneFile.h"

#include "core/ByteBuffer.h"
#include "core/ByteReader.h"
#include "core/DataFile.h"
#include "core/ScriptReader.h"
#include "scene/Animation.h"
#include "scene/Mesh.h"
#include "scene/ParticleEmitter.h"
#include "scene/SceneNode.h"
#include "scene/Spline.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Goes through the installed hook, so 0 stands for an empty name or no hook as well as for what
// the hook itself returns as 0. ResolveMaterial takes 0 as its cue to try the model's folder.
int LoadMaterialNamed(const std::string& name)
{
    const MeshMaterialHooks& hooks = GetMeshMaterialHooks();
    return hooks.load && !name.empty() ? hooks.load(name.c_str()) : 0;
}

// The name as given, else the model's folder with the name's file part.
int ResolveMaterial(const std::string& name, const std::string& folder)
{
    if (name.empty())
        return 0;
    if (const int id = LoadMaterialNamed(name))
        return id;
    return LoadMaterialNamed(folder + FileNameOfPath(name));
}

// Returns 0 for an empty name, which ParseModelFile uses to switch the node off. Any other name is
// tried as given, then in the model's folder, and ends in a placeholder box.
int ResolveMesh(const std::string& name, const std::string& folder)
{
    if (name.empty())
        return 0;
    if (const int index = LoadMesh(name))
        return index;
    if (const int index = LoadMesh(folder + FileNameOfPath(name)))
        return index;
    // Drawn as a unit box; a later model naming the same mesh finds this one by name.
    return CreateBoxMesh(Vec3(-0.5f, -0.5f, -0.5f), Vec3(0.5f, 0.5f, 0.5f), name, 0);
}

// The size does not grow steadily with the version: 9 gives 18 bytes, 10 gives 34 and 12 gives 22.
// The block is skipped unread, so this number alone keeps the next record aligned.
size_t MarkerBlockSize(int version)
{
    if (version <= 1)
        return 21;
    if (version == 2)
        return 26;
    if (version <= 5)
        return 30;
    if (version <= 9)
        return 18;
    if (version <= 11)
        return 34;
    return 22;
}

// Fills the settings in file order and tests the reader once near the end, so the reads between
// must stay in this order. Fields a version lacks keep the defaults of EmitterSettings or values
// derived here.
bool ReadEmitter(ByteReader& r, int version, ParticleEmitter& emitter)
{
    EmitterSettings s;
    int16_t playForward = 1, sort = 0;
    if (version >= 8) {
        r.ReadI16(playForward);
        r.ReadI16(sort);
    }
    emitter.fileValues[0] = uint16_t(playForward);
    emitter.fileValues[1] = uint16_t(sort);
    // Both go in before Init below: the store takes its sort flag from the emitter there.
    emitter.playForward = playForward ? 1 : 0;
    emitter.sortSprites = sort ? 1 : 0;
    r.ReadF32(s.baseSize);
    r.ReadF32(s.emissionTime);
    r.ReadF32(s.lifetime);
    r.ReadF32(s.rate);
    r.ReadF32(s.startSize);
    r.ReadF32(s.endSize);
    r.ReadF32(s.gravity);
    r.ReadF32(s.drag);
    r.ReadI32(s.gradientKeyCount);
    // Tested before the loop because the count indexes gradientKeys directly.
    if (s.gradientKeyCount < 0 || s.gradientKeyCount > 8)
        return false;
    for (int i = 0; i < s.gradientKeyCount; ++i) {
        uint32_t argb = 0;
        r.ReadU32(argb);
        s.gradientKeys[i] = ArgbColour(argb);
    }
    r.ReadI32(s.rotationMode);
    r.ReadF32(s.rotationSpeedMin);
    // Files before version 15 store one rotation speed, so the range collapses to that value. From
    // 15 on, the separate maximum read further down replaces it.
    s.rotationSpeedMax = s.rotationSpeedMin;
    r.ReadI32(s.spawnShape);
    r.ReadI32(s.directionMode);
    r.ReadI32(s.speedMode);
    r.ReadI32(s.sizeMode);
    r.ReadF32(s.shapeRadiusMin);
    r.ReadF32(s.shapeRadiusMax);
    r.ReadF32(s.coneAngleMin);
    r.ReadF32(s.coneAngleMax);
    r.ReadF32(s.speedMin);
    r.ReadF32(s.speedMax);
    r.ReadF32(s.spare0);
    r.ReadI32(s.oneShot);
    if (version >= 9) {
        r.ReadI32(s.frameCount);
        r.ReadI32(s.columns);
        // Before version 14 the row count is derived by rounding up: 10 frames in 4 columns give
        // (10 + 3) / 4 = 3 rows. The sum is taken in 64 bits so that a large frame count cannot
        // overflow it.
        if (version >= 14)
            r.ReadI32(s.rows);
        else // a sheet without columns has no rows, rather than a division by zero
            s.rows = s.columns > 0 ? int32_t((int64_t(s.frameCount) + s.columns - 1) / s.columns) : 0;
        r.ReadF32(s.frameTime);
        r.ReadI32(s.frameMode);
    }
    if (version >= 15) {
        r.ReadF32(s.rotationSpeedMax);
        r.ReadI32(s.storeKind);
        r.ReadF32(s.trailTime);
        r.ReadF32(s.spare1);
    }
    if (version >= 16) {
        r.ReadF32(s.verticalOffset);
        r.Skip(12);
    }
    EngineString text;
    ReadByteString(r, text);
    // Kept as a copy because older versions read further strings into the same text object before
    // the material is looked up.
    const std::string material = text.ToBytes();
    if (version < 18)
        ReadByteString(r, text);
    // Files before version 18 have one string on each side of this byte. Both are read and dropped
    // just to keep the position right.
    uint8_t flat = 0;
    r.ReadU8(flat);
    s.flatSprites = flat;
    if (version < 18)
        ReadByteString(r, text);
    // Tested before the material is looked up and the emitter set up, so a truncated block does
    // neither.
    if (!r.Ok())
        return false;
    s.material = LoadMaterialNamed(material);
    // The pool and store come with the model, so a loaded effect plays as it is; this makes no
    // GPU object (the store's buffer comes at its first draw).
    emitter.Init(s);
    return true;
}

bool ReadPath(ByteReader& r, int version, Spline& spline)
{
    int32_t kind = 0, count = 0;
    float tension = 1.0f;
    r.ReadI32(kind);
    r.ReadI32(count);
    if (version >= 7)
        r.ReadF32(tension);
    // Each point takes 12 bytes, so with 120 bytes left a count of 11 is refused before anything
    // is inserted. The product is formed in 64 bits and cannot wrap for any 32-bit count.
    if (!r.Ok() || count < 0 || uint64_t(count) * 12 > r.Remaining())
        return false;
    spline.kind = kind;
    spline.tension = tension;
    // Knots go in one by one in file order, after kind and tension are set on the spline.
    for (int32_t i = 0; i < count; ++i) {
        Vec3 p;
        r.ReadF32(p.x);
        r.ReadF32(p.y);
        r.ReadF32(p.z);
        InsertKnot(spline, p);
    }
    return r.Ok();
}

// Fields 8-16 of a record: spare bytes, extra block, bone attachment, frames and their remap.
bool ReadRecordTail(ByteReader& r, int version, SceneNode& node)
{
    if (version == 0)
        r.Skip(6);
    if (version >= 4) {
        // The block is built as bytes: a 32-bit integer widened from one file byte, then up to
        // eight floats. The eighth float starts at offset 4 + 4 * 7 = 32 and ends at 36. Floats
        // the file does not give stay zero.
        uint8_t count = 0;
        r.ReadU8(count);
        if (count > 8)
            return false;
        if (count > 0) {
            uint8_t value = 0;
            r.ReadU8(value);
            auto extra = std::make_shared<NodeExtraBlock>();
            extra->fill(0);
            const int32_t first = value;
            std::memcpy(extra->data(), &first, 4);
            for (int i = 0; i < count; ++i) {
                float f = 0.0f;
                r.ReadF32(f);
                std::memcpy(extra->data() + 4 + 4 * i, &f, 4);
            }
            node.extra = std::move(extra);
        }
        // Counted from one: BoneAttachedMatrix subtracts 1, so 0 means not attached to a bone and
        // 1 means bone 0.
        uint16_t bone = 0;
        r.ReadU16(bone);
        node.boneAttachment = bone;
    }
    // Stays 0 for versions without baked frames. The remap check below then refuses any entry,
    // since there is no frame to point at.
    uint16_t frames = 0;
    if (version >= 11) {
        r.ReadU16(frames);
        // A matrix is 12 floats of 4 bytes, 48 in all. Asking for all of them first keeps a false
        // count from allocating matrices the file cannot fill.
        if (!r.Has(size_t(frames) * 48))
            return false;
        // With no frames the pointer stays null, and GetFrameMatrix then leaves the node to its
        // local matrix.
        if (frames > 0) {
            auto matrices = std::make_shared<std::vector<Matrix4>>(frames);
            for (Matrix4& m : *matrices)
                ReadMatrix43(r, m);
            node.frameMatrices = std::move(matrices);
        }
    }
    if (version >= 13) {
        uint16_t count = 0;
        r.ReadU16(count);
        if (!r.Has(size_t(count) * 2))
            return false;
        if (count > 0) {
            auto remap = std::make_shared<std::vector<uint16_t>>(count);
            for (uint16_t& entry : *remap) {
                r.ReadU16(entry);
                // Entries are indices into the matrices just read: with 2 baked frames only 0 and
                // 1 pass.
                if (entry >= frames)
                    return false;
            }
            node.frameRemap = std::move(remap);
        }
    }
    return r.Ok();
}

// The node must have been made by NodeInit with its final type, because the emitter, box and
// spline are dereferenced without a test and come from the constructor.
bool ReadKindBlock(ByteReader& r, int version, SceneNode& node)
{
    switch (node.type) {
    case NodeTransform:
    case NodeMesh:
    case NodeAnimatedMesh:
        return true;
    case NodeMarker:
        return r.Skip(MarkerBlockSize(version));
    case NodeEmitter:
        return ReadEmitter(r, version, *node.emitter);
    case NodeBox: {
        BoundingBox& box = *node.box;
        r.ReadF32(box.min.x);
        r.ReadF32(box.min.y);
        r.ReadF32(box.min.z);
        r.ReadF32(box.max.x);
        r.ReadF32(box.max.y);
        r.ReadF32(box.max.z);
        return r.Ok();
    }
    case NodePath:
        return ReadPath(r, version, *node.spline);
    default:
        // Kinds stored without their data cannot run: they load switched off.
        node.flags &= ~uint32_t(NodeFlagEnabled);
        return true;
    }
}

// The first name of the two that opens: "<dir>Zyfor<file>.TXT" of the first node's name, then
// of the model path; each without any unique-name suffix.
std::unique_ptr<ScriptReader> OpenAnimationText(const EngineString& firstName, std::string_view modelPath)
{
    const std::string first = firstName.ToBytes();
    const std::string candidates[2] = {FolderOfPath(first) + "Zyfor" + BaseNameOfPath(first),
                                       FolderOfPath(modelPath) + "Zyfor" + BaseNameOfPath(modelPath)};
    for (const std::string& candidate : candidates) {
        EngineString name = EngineString::FromBytes(candidate);
        // The suffix has to go before the extension is added, while it is still the end of the
        // name.
        name.StripUniqueSuffix();
        name.AppendText(".TXT");
        auto reader = std::make_unique<ScriptReader>();
        if (reader->Open(name))
            return reader;
    }
    return nullptr;
}

// Without a text the node keeps whatever controller its constructor gave it. With a text it gets a
// new one even when the animation section is absent.
void LoadAnimationText(SceneNode& node, std::string_view modelPath)
{
    std::unique_ptr<ScriptReader> text = OpenAnimationText(node.name, modelPath);
    if (!text)
        return;
    if (std::unique_ptr<ScriptReader> section = text->SubReader(true, "ANIMATION_V1", "ENDANIMATION"))
        ParseAnimActions(&node, *section);
    // An animated mesh already owns a controller from its constructor, so that one is freed first.
    // The new one is made after the actions are parsed, and the default action is started on it.
    delete node.controller;
    node.controller = new AnimController(&node);
    PlayAction(*node.controller, "default", 0);
}

// A node read from the file with its level as stored there, where -1 marks the root. The record
// holds the node for cleanup until the tree takes it over.
struct Record
{
    SceneNode* node = nullptr;
    int level = 0;
};

// Links the records by level below the root; false when the tree would pass the depth limit.
bool LinkRecords(std::vector<Record>& records, size_t root)
{
    // stack[d] is the index of the record whose children lie at level d + 1. With stored levels
    // -1, 0, 1, 0 the third record goes below the second, and the fourth drops back to depth 1,
    // finds index 0 in stack[0] and goes below the root.
    int stack[kSceneFileMaxDepth] = {};
    int depth = 0;
    SceneNode* parent = records[root].node;
    SceneNode* const top = parent;
    for (size_t i = 0; i < records.size(); ++i) {
        if (i == root)
            continue;
        // Shifted by one so that the root is level 0 and its direct children are level 1.
        const int level = records[i].level + 1;
        if (i < root || level <= 0) {
            // Before the root or a second root: below the root, and what follows nests in it.
            AttachChild(top, records[i].node);
            if (i > root) {
                depth = 0;
                parent = top;
            }
            continue;
        }
        // A deeper level makes the previous record the parent and goes down one step, however
        // large the jump. An equal level keeps the current parent, so the record becomes a
        // sibling.
        if (level > depth) {
            // Also guards the array: depth 16 is one past the last slot.
            if (depth == kSceneFileMaxDepth)
                return false;
            stack[depth++] = int(i - 1);
            parent = records[i - 1].node;
        } else if (level < depth) {
            depth = level;
            parent = records[size_t(stack[level - 1])].node;
        }
        AttachChild(parent, records[i].node);
    }
    return true;
}

// Deleting a node deletes its children too, so a record whose node already hangs below another
// must be set to null first. Null entries do no harm.
void DestroyRecords(std::vector<Record>& records)
{
    for (Record& record : records)
        delete record.node;
    records.clear();
}

} // namespace

// The reader moves past the full stored length even when a zero cuts the text. Length 5 with the
// bytes a, b, 0, c, d gives "ab" and returns 2, and the next read starts after the d.
int ReadByteString(ByteReader& reader, EngineString& out)
{
    uint8_t length = 0;
    reader.ReadU8(length);
    std::string_view text = reader.TakeText(length);
    if (!reader.Ok()) {
        out.Clear();
        return 0;
    }
    const size_t zero = text.find('\0');
    if (zero != std::string_view::npos)
        text = text.substr(0, zero);
    out.AssignBytes(text);
    return int(out.Length());
}

// Writes the matrix even when the reads failed, so the caller has to test the result or the reader
// before using it.
bool ReadMatrix43(ByteReader& reader, Matrix4& out)
{
    float v[12] = {};
    for (float& f : v)
        reader.ReadF32(f);
    out.SetIdentity();
    out.SetAffine(v);
    return reader.Ok();
}

SceneNode* ParseModelFile(const uint8_t* data, size_t size, std::string_view modelPath)
{
    ByteReader r(data, size);
    // Recognises an optional 8-byte prefix: the value 1, then the file size less 16. A file of 116
    // bytes has it when its first two words are 1 and 100; otherwise reading starts at the first
    // byte.
    if (size >= 8 && LoadU32LE(data) == 1 && LoadU32LE(data + 4) == uint32_t(size - 16))
        r.Skip(8);
    int version = 0;
    // Only peeked at, because a file without the magic is version 0 and its node count begins at
    // this very position.
    if (r.Has(4) && LoadU32LE(r.Data() + r.Position()) == kSceneFileMagic) {
        uint8_t v = 0;
        r.Skip(4);
        r.ReadU8(v);
        version = v;
    }
    uint16_t count = 0;
    r.ReadU16(count);
    if (!r.Ok() || count == 0 || count > kSceneFileMaxNodes || version > kSceneFileNewestVersion)
        return nullptr;

    const std::string folder = FolderOfPath(modelPath);
    std::vector<Record> records;
    records.reserve(count);
    for (int i = 0; i < count; ++i) {
        EngineString name, meshName, materialName;
        ReadByteString(r, name);
        ReadByteString(r, meshName);
        ReadByteString(r, materialName);
        int16_t kind = 0, level = 0;
        Matrix4 local;
        uint32_t flags = 0;
        r.ReadI16(kind);
        ReadMatrix43(r, local);
        r.ReadI16(level);
        r.ReadU32(flags);
        if (!r.Ok())
            break;
        // Made before the tail and kind block are read, since those write straight into the
        // payload the constructor allocates for this kind.
        SceneNode* node = NodeInit(kind, "");
        node->name = name;
        // Listed before anything else can fail, so that a refusal further down also destroys this
        // node.
        records.push_back({node, level});
        node->material = ResolveMaterial(materialName.ToBytes(), folder);
        node->local = local;
        // Set before the kind block and the mesh, as both may clear the enabled flag again.
        node->flags = flags;
        if (!ReadRecordTail(r, version, *node) || !ReadKindBlock(r, version, *node)) {
            // Some refusals, such as too many extra floats, leave the reader in good order.
            // Failing it here lets the one test after the loop cover both cases.
            r.Fail();
            break;
        }
        if (kind == NodeMesh || kind == NodeAnimatedMesh) {
            node->meshIndex = ResolveMesh(meshName.ToBytes(), folder);
            if (node->meshIndex == 0)
                node->flags &= ~uint32_t(NodeFlagEnabled);
        }
        // After the first node's mesh, so its actions find the mesh's skeleton.
        if (i == 0)
            LoadAnimationText(*node, modelPath);
    }
    if (!r.Ok()) {
        DestroyRecords(records);
        return nullptr;
    }

    // The first record stored with level -1 is the root. If there is none, the first record
    // serves.
    size_t root = 0;
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].level == -1) {
            root = i;
            break;
        }
    if (!LinkRecords(records, root)) {
        // Detach nothing: destroying the root takes its linked subtrees, the rest go singly.
        SceneNode* top = records[root].node;
        // Nodes with a parent are already part of the root's tree and go with it. Clearing their
        // entries keeps them from being deleted twice.
        for (Record& record : records)
            if (record.node != top && record.node->parent)
                record.node = nullptr;
        DestroyRecords(records);
        return nullptr;
    }
    SceneNode* top = records[root].node;
    // Renamed only now, because the search for the animation text used the first node's name from
    // the file.
    top->name = EngineString::FromBytes(StripFileExtension(modelPath));
    // A disabled root leaves its transforms ungrouped, in line with VisitNodes, which passes over
    // disabled subtrees.
    if (top->IsEnabled()) {
        MakeEmitterGroup(top, nullptr);
        for (SceneNode* child : top->children)
            VisitNodes(child, MakeEmitterGroup, nullptr);
    }
    UpdateWorldMatrices(top, IdentityMatrix());
    return top;
}

// Whatever extension the name has is replaced, and the path without it is also the model path
// handed on. The file's bytes are freed on return.
SceneNode* LoadModel(std::string_view name)
{
    const std::string path = StripFileExtension(name);
    std::unique_ptr<ByteBuffer> file = LoadFileToBuffer(path + ".CNT");
    if (!file)
        return nullptr;
    return ParseModelFile(file->Data(), file->Size(), path);
}
