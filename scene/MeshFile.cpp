// Mesh files: every version is read (older ones upgraded on the way), version 15 is written.
// The reader checks every count against the bytes left before it allocates, and refuses a file
// whose indices, links or ranges point outside what it holds, so the queries and the draw can
// trust a loaded mesh.
#include "core/ByteBuffer.h"
#include "core/ByteReader.h"
#include "core/DataFile.h"
#include "render/Material.h"
#include "render/VertexPacking.h"
#include "scene/Mesh.h"
#include "scene/Skeleton.h"

#include <algorithm>
#include <cstring>

namespace {

// Turns mesh bytes into a Mesh and back through one fixed section order: batches, triangles,
// bounds, bones, AABB tree, octree. ReadMdl wraps the bytes in a ByteReader and ReadBody walks the
// sections, the later ones checked against what the earlier ones left in the mesh, so the order
// cannot change. When a section fails, ReadMdl drops what was already attached. WriteMdlVersion
// emits the same layout, and both sides decide by version number which fields exist, so a change
// to one needs its twin in the other.
constexpr int kWriteVersion = 15;

// The length is a single byte with no terminator, so a string holds at most 255 bytes. The output
// changes only on success.
bool ReadString(ByteReader& r, std::string& out)
{
    uint8_t n = 0;
    if (!r.ReadU8(n))
        return false;
    const uint8_t* p = r.Take(n);
    if (!p)
        return false;
    out.assign(reinterpret_cast<const char*>(p), n);
    return true;
}

// The output is assigned even when a read fails, so a caller either tests the result or has
// already confirmed with Has that the bytes are there.
bool ReadVec3(ByteReader& r, Vec3& out)
{
    float f[3] = {};
    const bool ok = r.ReadF32(f[0]) && r.ReadF32(f[1]) && r.ReadF32(f[2]);
    out.Set(f[0], f[1], f[2]);
    return ok;
}

// Counts are signed in the file, so the range is 0 to 32767; FF FF reads as -1 and is refused.
bool ReadCount16(ByteReader& r, int& out)
{
    int16_t v = 0;
    if (!r.ReadI16(v) || v < 0)
        return r.Fail(), false;
    out = v;
    return true;
}

// Gives 0 when there is no name, no load hook or no match, and the mesh queries then use the
// node's material instead. The folder is joined to the name directly, so it has to end in its own
// separator.
int ResolveMaterial(std::string name, std::string_view path, int version)
{
    if (name.empty())
        return 0;
    const MeshMaterialHooks& hooks = GetMeshMaterialHooks();
    if (!hooks.load)
        return 0;
    const std::string folder = FolderOfPath(path);
    // Before version 11 a bare name means a file beside the mesh: "wood" in a mesh under "models/"
    // is tried as "models/wood". A name with either kind of slash is tried as it stands.
    if (version < 11 && name.find_first_of("\\/") == std::string::npos)
        name = folder + name;
    if (const int id = hooks.load(name.c_str()))
        return id;
    // The second try drops the name's own directories and looks in the mesh's folder, which finds
    // materials that were moved along with the mesh.
    return hooks.load((folder + FileNameOfPath(name)).c_str());
}

// Old vertices: the fourth byte of the word after the position is cleared (it held other data),
// and the three short formats become full mesh vertices.
bool UpgradeOldVertices(MeshBatch& batch)
{
    const uint32_t stride = VertexFormatStride(batch.vertexFormat);
    if (batch.vertexFormat == kVertexFormatSkinned)
        return false; // no conversion exists for old skinned vertices
    // The position fills bytes 0 to 11, so the word after it starts at 12 and its fourth byte is
    // 15.
    if (batch.vertexFormat != kVertexFormatColour && batch.vertexFormat != kVertexFormatTexture)
        for (int v = 0; v < batch.vertexCount; ++v)
            batch.vertices[size_t(v) * stride + 15] = 0;
    if (batch.vertexFormat == kVertexFormatMesh)
        return true;
    const uint32_t wide = VertexFormatStride(kVertexFormatMesh);
    // The conversion needs a second buffer because source and target strides differ; the old bytes
    // must stay intact until the last vertex is unpacked.
    std::vector<uint8_t> out(size_t(batch.vertexCount) * wide);
    for (int v = 0; v < batch.vertexCount; ++v) {
        const UnpackedVertex u = UnpackVertex(batch.vertices.data() + size_t(v) * stride, batch.vertexFormat);
        PackVertex(out.data() + size_t(v) * wide, u.position, u.colour, kVertexFormatMesh,
                   Vec3(u.normal[0], u.normal[1], u.normal[2]),
                   Vec3(u.tangent[0], u.tangent[1], u.tangent[2]), u.uv[0], u.uv[1]);
    }
    // Bytes and format change together, since the stride is worked out from the format wherever
    // the vertices are used.
    batch.vertices = std::move(out);
    batch.vertexFormat = kVertexFormatMesh;
    return true;
}

// The batch stays local until its last check has passed, so a refused one is freed on return and
// never appears in draw.batches.
bool ReadBatch(ByteReader& r, Mesh& mesh, int version, std::string_view path)
{
    MeshDrawData& draw = *mesh.drawData;
    auto batch = std::make_unique<MeshBatch>();
    uint16_t format = 0, indexCount = 0;
    uint32_t vertexCount = 0;
    // The operands run in file order and the skips step over fields that later versions dropped.
    // This header takes 14 bytes in version 5, 12 in version 9, 10 in version 10 and 8 from
    // version 11.
    if (!r.ReadU16(format) || !r.ReadU32(vertexCount) || (version < 10 && !r.Skip(2)) ||
        !r.ReadU16(indexCount) || (version < 6 && !r.Skip(2)) || (version < 11 && !r.Skip(2)))
        return false;
    // Indices are 16 bits wide and reach 65535, so 65536 vertices is the most they can address.
    if (format < 1 || format > 5 || vertexCount > 65536)
        return false;
    batch->vertexFormat = format;
    batch->vertexCount = int(vertexCount);
    batch->indexCount = indexCount;
    std::string material;
    if (!ReadVec3(r, batch->centre) || !r.ReadF32(batch->radius) || !ReadString(r, material))
        return false;
    batch->material = ResolveMaterial(material, path, version);
    if (version > 12) {
        uint8_t n = 0;
        if (!r.ReadU8(n))
            return false;
        const uint8_t* ids = r.Take(n);
        if (!ids)
            return false;
        if (n) {
            // Ids past what a draw can upload are read and dropped.
            auto set = std::make_unique<BoneSet>();
            set->count = std::min<int>(n, kMaxBatchBones);
            std::memcpy(set->ids, ids, size_t(set->count));
            // The batch only borrows the set, which draw.boneSets owns. Each set is its own heap
            // object, so the pointer holds when that vector grows.
            batch->bones = set.get();
            draw.boneSets.push_back(std::move(set));
        }
    }
    uint32_t byteCount = 0;
    if (!r.ReadU32(byteCount))
        return false;
    const uint32_t stride = VertexFormatStride(format);
    // The stored size must equal count times stride exactly, in the format the file names and
    // before any upgrade.
    if (uint64_t(byteCount) != uint64_t(vertexCount) * stride || !r.Has(byteCount))
        return false;
    const uint8_t* bytes = r.Take(byteCount);
    batch->vertices.assign(bytes, bytes + byteCount);
    if (version < 11 && !UpgradeOldVertices(*batch))
        return false;
    // The stride above still fits here even though an upgrade may have changed the format:
    // upgrading never yields skinned vertices and refuses old ones.
    if (batch->vertexFormat == kVertexFormatSkinned) {
        // A vertex bone byte past the palette would index outside the uploaded matrices.
        const int limit = (batch->bones ? batch->bones->count : kMaxBatchBones) - 1;
        // With a palette of 20 bones the limit is 19, so a byte of 200 becomes 19. A set exists
        // only for a nonzero count, so a palette's limit is never below 0.
        for (int v = 0; v < batch->vertexCount; ++v)
            for (int k = 0; k < 4; ++k) {
                uint8_t& b = batch->vertices[size_t(v) * stride + 32 + size_t(k)];
                b = uint8_t(std::min<int>(b, limit));
            }
    }
    // This one check covers the whole list, which is why the reads in the loop go untested.
    if (!r.Has(size_t(indexCount) * 2))
        return false;
    batch->indices.resize(indexCount);
    for (uint16_t& index : batch->indices) {
        r.ReadU16(index);
        if (index >= vertexCount)
            return false;
    }
    draw.batches.push_back(std::move(batch));
    return true;
}

bool ReadBones(ByteReader& r, Mesh& mesh, int version)
{
    int boneCount = 0;
    if (!ReadCount16(r, boneCount))
        return false;
    // A zero count is the entire section: the two extra bytes of versions below 15 follow only a
    // nonzero count.
    if (boneCount == 0)
        return true;
    if (version < 15 && !r.Skip(2))
        return false;
    // Each bone needs at least its two counts.
    if (!r.Has(size_t(boneCount) * 4))
        return false;
    // The skeleton is attached before it is filled, so that ReadMdl can destroy it when a later
    // return reports failure.
    mesh.skeleton = new Skeleton(boneCount);
    for (SkeletonBone& bone : mesh.skeleton->bones) {
        int frames = 0;
        int16_t parent = 0;
        // A frame is 12 floats, 48 bytes. The parent may come later in the list or be negative;
        // only a number past the last bone is refused here.
        if (!ReadCount16(r, frames) || !r.ReadI16(parent) || parent >= boneCount ||
            !r.Has(size_t(frames) * 48))
            return false;
        bone.parent = parent;
        bone.frames.resize(size_t(frames));
        Matrix4 inverse0;
        for (int k = 0; k < frames; ++k) {
            float f[12];
            for (float& x : f)
                r.ReadF32(x);
            Matrix4 m;
            m.SetAffine(f);
            // Frames are kept relative to the first one: its inverse is taken once and applied to
            // each frame, so frame 0 itself ends up as the identity, apart from rounding.
            if (k == 0)
                m.InverseAffine(inverse0);
            MultiplyAffine(m, bone.frames[size_t(k)], inverse0);
        }
        if (version >= 15) {
            int remaps = 0;
            if (!ReadCount16(r, remaps) || !r.Has(size_t(remaps) * 2))
                return false;
            bone.remap.resize(size_t(remaps));
            for (uint16_t& entry : bone.remap) {
                r.ReadU16(entry);
                // Entries are frame numbers of this same bone, so a bone without frames can only
                // have an empty list.
                if (entry >= frames)
                    return false;
            }
        }
    }
    // Linking waits until the whole list is loaded, because a parent may be a later bone. Zero
    // means failure.
    return LinkSkeleton(*mesh.skeleton) != 0;
}

bool ReadAabbTree(ByteReader& r, Mesh& mesh)
{
    uint32_t nodes = 0, indices = 0, leaves = 0;
    if (!r.ReadU32(nodes))
        return false;
    if (nodes == 0)
        return true;
    if (!r.ReadU32(indices) || !r.ReadU32(leaves))
        return false;
    // A node is a 24-byte box and two 16-bit links, a leaf a box and two 32-bit numbers. The sum
    // is taken in 64 bits so that huge counts cannot wrap to a small size. The counts come as
    // nodes, indices, leaves, but the data as nodes, leaves, indices.
    if (!r.Has(uint64_t(nodes) * 28 + uint64_t(leaves) * 32 + uint64_t(indices) * 4))
        return false;
    auto tree = std::make_unique<AabbTree>();
    tree->nodes.resize(nodes);
    tree->leaves.resize(leaves);
    tree->indices.resize(indices);
    std::vector<uint8_t> parents(nodes, 0);
    for (AabbNode& node : tree->nodes) {
        ReadVec3(r, node.min);
        ReadVec3(r, node.max);
        for (int16_t& link : node.links) {
            r.ReadI16(link);
            // Links are offset by one so that 0 can mean none: 3 is node 2, and -3 is leaf 2.
            if (link < 0 && uint32_t(-(link + 1)) >= leaves)
                return false;
            if (link > 0) {
                // One parent per internal node and none for the root: no cycles, no shared
                // subtrees walked again and again.
                const uint32_t child = uint32_t(link - 1);
                // The increment yields the old value, so the first link to a node sees 0 and
                // passes, and a second sees 1 and fails.
                if (child >= nodes || child == 0 || parents[child]++)
                    return false;
            }
        }
    }
    for (AabbLeaf& leaf : tree->leaves) {
        uint32_t first = 0, count = 0;
        ReadVec3(r, leaf.min);
        ReadVec3(r, leaf.max);
        r.ReadU32(first);
        r.ReadU32(count);
        // In 32 bits a first of 0xFFFFFFFF with a count of 2 would wrap to 1 and pass, hence the
        // wider sum.
        if (uint64_t(first) + count > indices)
            return false;
        leaf.first = int32_t(first);
        leaf.count = int32_t(count);
    }
    // Leaf indices are triangle numbers, so the triangles must be loaded before the tree.
    const uint32_t triangles = uint32_t(mesh.TriangleCount());
    for (int32_t& index : tree->indices) {
        uint32_t v = 0;
        r.ReadU32(v);
        if (v >= triangles)
            return false;
        index = int32_t(v);
    }
    mesh.tree = std::move(tree);
    return r.Ok();
}

bool ReadOctree(ByteReader& r, Mesh& mesh)
{
    uint32_t cells = 0, nodes = 0;
    if (!r.ReadU32(cells))
        return false;
    if (cells == 0)
        return true;
    // kOctreeNone marks an absent link, so a count may equal it but not exceed it: the highest
    // index then stays one below the marker. A cell takes 28 bytes, and a node 34: centre, half
    // size, cell and eight children.
    if (!r.ReadU32(nodes) || cells > kOctreeNone || nodes > kOctreeNone ||
        !r.Has(uint64_t(cells) * 28 + uint64_t(nodes) * 34))
        return false;
    auto octree = std::make_unique<MeshOctree>();
    octree->cells.resize(cells);
    octree->nodes.resize(nodes);
    for (OctreeCell& cell : octree->cells) {
        r.ReadU16(cell.firstBatch);
        r.ReadU16(cell.batchCount);
        ReadVec3(r, cell.min);
        ReadVec3(r, cell.max);
        if (int(cell.firstBatch) + cell.batchCount > mesh.BatchCount())
            return false;
    }
    std::vector<uint8_t> parents(nodes, 0);
    for (OctreeNode& node : octree->nodes) {
        ReadVec3(r, node.centre);
        r.ReadF32(node.halfSize);
        r.ReadU16(node.cell);
        if (node.cell != kOctreeNone && node.cell >= cells)
            return false;
        for (uint16_t& child : node.children) {
            r.ReadU16(child);
            if (child == kOctreeNone)
                continue;
            // The same one-parent rule as in the AABB tree, but children here are plain indices
            // without the offset, so 0 is the root and cannot be a child.
            if (child >= nodes || child == 0 || parents[child]++)
                return false;
        }
    }
    mesh.octree = std::move(octree);
    return r.Ok();
}

bool ReadBody(ByteReader& r, Mesh& mesh, std::string_view path)
{
    const size_t size = r.Size();
    // An optional 8-byte prefix is recognised by both of its words: in a file of 1016 bytes the
    // second must be 1000. Without it, the version is the first byte.
    if (size >= 8 && LoadU32LE(r.Data()) == 3 && uint64_t(LoadU32LE(r.Data() + 4)) + 16 == size)
        r.Skip(8);
    uint8_t version = 0, format = 0;
    std::string ignored;
    // Versions below 12 carry a name of their own, which is read past; the mesh is named after its
    // path.
    if (!r.ReadU8(version) || (version < 12 && !ReadString(r, ignored)) || !r.ReadU8(format))
        return false;
    mesh.fileVersion = version;
    mesh.vertexFormat = format;
    int batches = 0;
    if (!ReadCount16(r, batches))
        return false;
    mesh.drawData = std::make_unique<MeshDrawData>();
    for (int b = 0; b < batches; ++b)
        if (!ReadBatch(r, mesh, version, path))
            return false;
    uint32_t triangles = 0;
    if (!r.ReadU32(triangles) || !r.Has(uint64_t(triangles) * 32))
        return false;
    MeshDrawData& draw = *mesh.drawData;
    draw.triangles.resize(triangles);
    for (MeshTriangle& t : draw.triangles) {
        r.ReadU16(t.batch);
        r.ReadU16(t.smoothing);
        // This has to come before the next lines, which look the batch up by that number. The
        // corners that follow count within that batch, not across the mesh.
        if (t.batch >= draw.batches.size())
            return false;
        const uint32_t limit = uint32_t(draw.batches[t.batch]->vertexCount);
        for (int32_t& v : t.v) {
            uint32_t index = 0;
            r.ReadU32(index);
            if (index >= limit)
                return false;
            v = int32_t(index);
        }
        r.ReadF32(t.d);
        ReadVec3(r, t.normal);
    }
    if (!r.ReadF32(mesh.radius) || !ReadVec3(r, mesh.box.min) || !ReadVec3(r, mesh.box.max) ||
        !ReadVec3(r, mesh.centre))
        return false;
    if (!ReadBones(r, mesh, version))
        return false;
    if (version >= 9 && !ReadAabbTree(r, mesh))
        return false;
    if (version >= 14 && !ReadOctree(r, mesh))
        return false;
    return r.Ok(); // bytes after the last field are ignored
}

void WriteVec3(ByteBuffer& out, const Vec3& v)
{
    out.WriteF32(v.x);
    out.WriteF32(v.y);
    out.WriteF32(v.z);
}

} // namespace

// Expects a mesh without a skeleton, tree or octree: a section that is absent or empty leaves the
// member as it was, and a new skeleton overwrites the raw pointer.
bool ReadMdl(Mesh& mesh, const uint8_t* data, size_t size, std::string_view path)
{
    ByteReader r(data, size);
    mesh.name = std::string(path);
    if (ReadBody(r, mesh, path))
        return true;
    mesh.FreeBatches();
    DestroySkeleton(mesh.skeleton);
    // The skeleton is a raw pointer, so it is cleared to keep the destroyed object from being used
    // or destroyed again.
    mesh.skeleton = nullptr;
    mesh.tree.reset();
    mesh.octree.reset();
    return false;
}

// The length word is the vertex count times the stride of the batch's own format, the same product
// ReadBatch insists on.
void WriteVertexBlob(const Mesh& mesh, ByteBuffer& out, int batch)
{
    const MeshBatch& b = *mesh.Batch(batch);
    const size_t bytes = size_t(b.vertexCount) * VertexFormatStride(b.vertexFormat);
    out.WriteU32(uint32_t(bytes));
    out.Write(b.vertices.data(), std::min(bytes, b.vertices.size()));
}

std::unique_ptr<ByteBuffer> WriteMdl(const Mesh& mesh)
{
    return WriteMdlVersion(mesh, kWriteVersion);
}

std::unique_ptr<ByteBuffer> WriteMdlVersion(const Mesh& mesh, int version)
{
    // Below version 6 the reader expects a field that is not written here, and skinned vertices
    // from before version 11 have no way back in. Null means nothing was written.
    if (version < 6 || version > kWriteVersion || (version < 11 && mesh.vertexFormat == kVertexFormatSkinned))
        return nullptr;
    auto out = std::make_unique<ByteBuffer>(0x4000);
    out->WriteU8(uint8_t(version));
    if (version < 12) {
        // Cutting the name to fit its length byte costs nothing, as the reader discards it. A
        // material name that is too long fails the write instead, because a shortened one would no
        // longer resolve.
        const std::string name = mesh.name.substr(0, 255);
        out->WriteU8(uint8_t(name.size()));
        out->WriteText(name);
    }
    out->WriteU8(uint8_t(mesh.vertexFormat));
    const int batches = mesh.BatchCount();
    out->WriteU16(uint16_t(batches));
    const MeshMaterialHooks& hooks = GetMeshMaterialHooks();
    const int tableSize = hooks.tableSize ? hooks.tableSize() : 0;
    for (int k = 0; k < batches; ++k) {
        const MeshBatch& b = *mesh.Batch(k);
        // Each batch has its own format, which can differ from the mesh's, so the check at the top
        // is not enough.
        if (version < 11 && b.vertexFormat == kVertexFormatSkinned)
            return nullptr;
        out->WriteU16(uint16_t(b.vertexFormat));
        out->WriteU32(uint32_t(b.vertexCount));
        if (version < 10)
            out->WriteU16(0);
        out->WriteU16(uint16_t(b.indexCount));
        if (version < 11)
            out->WriteU16(0);
        WriteVec3(*out, b.centre);
        out->WriteF32(b.radius);
        // Materials 0 and 1 (the default) and ids past the table are written as no name.
        std::string name;
        if (b.material >= 2 && b.material <= tableSize && hooks.at)
            if (const Material* material = hooks.at(b.material))
                name = material->name.ToBytes();
        if (name.size() > 255)
            return nullptr;
        out->WriteU8(uint8_t(name.size()));
        out->WriteText(name);
        if (version > 12 && b.bones) {
            out->WriteU8(uint8_t(b.bones->count));
            out->Write(b.bones->ids, size_t(b.bones->count));
        } else if (version > 12) {
            out->WriteU8(0);
        }
        WriteVertexBlob(mesh, *out, k);
        // Exactly indexCount entries go out, as the reader counts on; places past the stored list
        // get 0.
        for (int i = 0; i < b.indexCount; ++i)
            out->WriteU16(i < int(b.indices.size()) ? b.indices[size_t(i)] : 0);
    }
    out->WriteU32(uint32_t(mesh.TriangleCount()));
    for (int t = 0; t < mesh.TriangleCount(); ++t) {
        const MeshTriangle& tri = mesh.drawData->triangles[size_t(t)];
        out->WriteU16(tri.batch);
        out->WriteU16(tri.smoothing);
        for (int32_t v : tri.v)
            out->WriteU32(uint32_t(v));
        out->WriteF32(tri.d);
        WriteVec3(*out, tri.normal);
    }
    out->WriteF32(mesh.radius);
    WriteVec3(*out, mesh.box.min);
    WriteVec3(*out, mesh.box.max);
    WriteVec3(*out, mesh.centre);
    if (!mesh.skeleton) {
        out->WriteU16(0);
    } else {
        out->WriteU16(uint16_t(mesh.skeleton->BoneCount()));
        if (version < 15)
            out->WriteU16(0);
        for (const SkeletonBone& bone : mesh.skeleton->bones) {
            out->WriteU16(uint16_t(bone.FrameCount()));
            // A negative parent survives the cast: -1 goes out as 0xFFFF and is read back as
            // signed. The tree's leaf links rely on the same round trip.
            out->WriteU16(uint16_t(bone.parent));
            // These frames are already relative to frame 0, so reading them back leaves them
            // unchanged apart from rounding.
            for (const Matrix4& m : bone.frames)
                for (const Vec3& row : m.row)
                    WriteVec3(*out, row);
            if (version < 15)
                continue;
            out->WriteU16(uint16_t(bone.RemapCount()));
            for (uint16_t entry : bone.remap)
                out->WriteU16(entry);
        }
    }
    if (version < 9)
        return out;
    // A missing or empty tree is a single zero, after which the reader expects no further counts.
    // The octree below follows the same rule.
    if (!mesh.tree || mesh.tree->nodes.empty()) {
        out->WriteU32(0);
    } else {
        const AabbTree& tree = *mesh.tree;
        out->WriteU32(uint32_t(tree.nodes.size()));
        out->WriteU32(uint32_t(tree.indices.size()));
        out->WriteU32(uint32_t(tree.leaves.size()));
        for (const AabbNode& node : tree.nodes) {
            WriteVec3(*out, node.min);
            WriteVec3(*out, node.max);
            out->WriteU16(uint16_t(node.links[0]));
            out->WriteU16(uint16_t(node.links[1]));
        }
        for (const AabbLeaf& leaf : tree.leaves) {
            WriteVec3(*out, leaf.min);
            WriteVec3(*out, leaf.max);
            out->WriteU32(uint32_t(leaf.first));
            out->WriteU32(uint32_t(leaf.count));
        }
        for (int32_t index : tree.indices)
            out->WriteU32(uint32_t(index));
    }
    if (version < 14)
        return out;
    if (!mesh.octree || mesh.octree->cells.empty()) {
        out->WriteU32(0);
    } else {
        const MeshOctree& octree = *mesh.octree;
        out->WriteU32(uint32_t(octree.cells.size()));
        out->WriteU32(uint32_t(octree.nodes.size()));
        for (const OctreeCell& cell : octree.cells) {
            out->WriteU16(cell.firstBatch);
            out->WriteU16(cell.batchCount);
            WriteVec3(*out, cell.min);
            WriteVec3(*out, cell.max);
        }
        for (const OctreeNode& node : octree.nodes) {
            WriteVec3(*out, node.centre);
            out->WriteF32(node.halfSize);
            out->WriteU16(node.cell);
            for (uint16_t child : node.children)
                out->WriteU16(child);
        }
    }
    return out;
}
