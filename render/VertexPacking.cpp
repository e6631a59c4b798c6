/*
 * Converts vertices between float attributes and the packed byte layouts, and merges equal
 * vertices while a batch is built. FindOrAddVertex packs a corner with BuildCornerVertex into a
 * local buffer and hands the bytes to VertexStore::FindOrAdd, which compares positions with a
 * tolerance and the remaining bytes exactly. The store must be Reset to a known format first,
 * which sets the stride and clears the hashed grid of position cells. PackVertex and
 * PackSkinnedVertex write the same layouts from separate attributes, and UnpackVertex reads them
 * back.
 */
#include "render/VertexPacking.h"

#include "render/MeshBatch.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float kMatchTolerance = 0.0001f;
// The largest index handed out is therefore 65534, which fits 16 bits and leaves 65535 unused.
constexpr int kMaxStoreVertices = 65535;
// Cells of the spatial index: larger than the tolerance, so a match lies in at most two cells
// along each axis.
constexpr double kCellSize = 0.001;

// memcpy lets the word go to any byte address without an alignment or aliasing problem.
void PutWord(uint8_t* out, uint32_t word)
{
    std::memcpy(out, &word, 4);
}

uint32_t GetWord(const uint8_t* in)
{
    uint32_t word;
    std::memcpy(&word, in, 4);
    return word;
}

void PutPosition(uint8_t* out, const Vec3& p)
{
    const float xyz[3] = {p.x, p.y, p.z};
    std::memcpy(out, xyz, 12);
}

// Maps -1, 0 and 1 to 0, 127 and 254. NaN is replaced first because it would pass through the
// clamp unchanged, and converting it to int is undefined. Clamping keeps the result in 0..254, so
// 255 is never produced.
uint8_t NormalByte(float c)
{
    if (std::isnan(c))
        c = 0.0f;
    c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
    return uint8_t(int((c + 1.0f) * 127.0f));
}

// trunc(value), reduced modulo 2^16 (low bits of the two's complement); a value that is not a
// number or too large for a machine integer counts as 0.
uint32_t TruncatedLowBits(float value)
{
    if (!std::isfinite(value) || std::fabs(value) > 4.0e18f)
        return 0;
    // Going through int64_t keeps negative values defined: -2047.5 truncates to -2047, whose low
    // 16 bits are 0xF801. A direct conversion of a negative float to an unsigned type would be
    // undefined.
    return uint32_t(uint64_t(int64_t(value)));
}

// The factor is about 1/127, so byte 127 gives exactly 0, and 0 and 254 give about -1 and 1.
float Unpack(uint32_t byte)
{
    return (float(int(byte)) - 127.0f) * 0.00787402f;
}

Vec3 NormalisedOr(const Vec3& v, const Vec3& fallback)
{
    const float length = v.Length();
    // Written as a negated comparison so that a NaN length also takes the fallback, as zero and
    // infinite lengths do.
    if (!(length > 0.0f) || !std::isfinite(length))
        return fallback;
    return Vec3(v.x / length, v.y / length, v.z / length);
}

int64_t CellOf(double c)
{
    // floor, not truncation, keeps cells equally wide across zero: -0.0005 falls in cell -1 and
    // 0.0005 in cell 0. NaN and values too large for the integer fail the tests below and share
    // cell 0.
    const double cell = std::floor(c / kCellSize);
    if (!(cell > -4.0e18) || !(cell < 4.0e18))
        return 0;
    return int64_t(cell);
}

// Mixes the three cell numbers into one hash. Two cells may get the same key and then share a
// chain; lookups stay correct because FindOrAdd compares the stored vertices themselves.
uint64_t CellKey(int64_t x, int64_t y, int64_t z)
{
    uint64_t h = uint64_t(x) * 0x9E3779B97F4A7C15ull;
    h ^= uint64_t(y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
    h ^= uint64_t(z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
    return h;
}

bool Near(float a, float b)
{
    return std::fabs(a - b) <= kMatchTolerance;
}

} // namespace

uint32_t VertexFormatStride(int format)
{
    static constexpr uint32_t kStrides[5] = {16, 16, 16, 32, 40};
    return format >= 1 && format <= 5 ? kStrides[format - 1] : 0;
}

uint32_t PackNormal(const Vec3& normal)
{
    // Byte 3 stays 0 here; PackTangentWord relies on that when it ORs the sign into it.
    return uint32_t(NormalByte(normal.x)) | (uint32_t(NormalByte(normal.y)) << 8) |
           (uint32_t(NormalByte(normal.z)) << 16);
}

Vec3 UnpackNormal(uint32_t word)
{
    return Vec3(Unpack(word & 0xFF), Unpack((word >> 8) & 0xFF), Unpack((word >> 16) & 0xFF));
}

// Byte 3 is decoded like the others, so a tangent word's 254 or 0 becomes a sign of about +1 or
// -1, and a normal word's 0 gives about -1.
void UnpackNormal4(uint32_t word, float out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = Unpack((word >> (8 * i)) & 0xFF);
}

uint32_t PackUv16(float u, float v)
{
    // Coordinates wrap instead of clamping: u = 1 stores 4095, while u = 17 gives 69615, stored as
    // 69615 - 65536 = 4079.
    return (TruncatedLowBits(u * 4095.0f) & 0xFFFF) | ((TruncatedLowBits(v * 4095.0f) & 0xFFFF) << 16);
}

void PackPositionUvVertex(uint8_t out[16], const Vec3& position, float u, float v)
{
    PutPosition(out, position);
    PutWord(out + 12, PackUv16(u, v));
}

uint32_t PackTangentWord(const VertexCorner& corner)
{
    const Vec3& n = corner.normal;
    Vec3 t;
    corner.tangentSum.Normalised(t);
    // Subtracts the part of t that lies along n, which leaves a vector perpendicular to n as long
    // as n has unit length. The result is normalised again because the subtraction shortens it.
    Vec3 orthogonal = t - n * n.Dot(t);
    orthogonal.Normalise();
    uint32_t word = PackNormal(orthogonal);
    Vec3 cross;
    n.Cross(orthogonal, cross);
    // Only a sign that is certainly negative gives -1; an undecided comparison gives +1.
    if (!(cross.Dot(corner.bitangentSum) < 0.0f))
        word |= 0xFEu << 24;
    return word;
}

void BuildCornerVertex(const VertexCorner& corner, int format, const BoneSet* bones, uint8_t* out)
{
    const uint32_t stride = VertexFormatStride(format);
    if (stride == 0)
        return;
    // Clears the whole stride so that no byte is left undefined; FindOrAdd compares everything
    // after the position with memcmp.
    std::memset(out, 0, stride);
    PutPosition(out, corner.position);
    switch (format) {
    case kVertexFormatNormal:
        PutWord(out + 12, PackNormal(corner.normal));
        return;
    case kVertexFormatColour:
        PutWord(out + 12, corner.colour);
        return;
    case kVertexFormatTexture:
        PutWord(out + 12, PackUv16(corner.uv[0][0], corner.uv[0][1]));
        return;
    default:
        break;
    }
    PutWord(out + 12, PackNormal(corner.normal));
    PutWord(out + 16, PackTangentWord(corner));
    PutWord(out + 20, corner.colour);
    PutWord(out + 24, PackUv16(corner.uv[0][0], corner.uv[0][1]));
    PutWord(out + 28, PackUv16(corner.uv[1][0], corner.uv[1][1]));
    if (format != kVertexFormatSkinned)
        return;
    for (int i = 0; i < 4; ++i) {
        uint8_t id = corner.bones[i];
        // With a bone set, the id is replaced by its position in the set's list: for ids {7, 12,
        // 30}, bone 12 becomes 1. Without one the skeleton id is stored as it is. The count is
        // clamped to 0..kMaxBatchBones before the search.
        if (bones) {
            uint8_t position = 0;
            const int count =
                bones->count < kMaxBatchBones ? (bones->count > 0 ? bones->count : 0) : kMaxBatchBones;
            for (int k = 0; k < count; ++k) {
                if (bones->ids[k] == id) {
                    position = uint8_t(k);
                    break;
                }
            }
            id = position;
        }
        out[32 + i] = id;
        out[36 + i] = corner.weights[i];
    }
}

// Cells of the spatial index in an open-addressed table (twice the store's most vertices, so it
// never fills); each cell chains its vertices in store order through `next`.
struct VertexStore::Index
{
    // 131072 slots for at most 65535 vertices, each claiming at most one new slot, so Find always
    // reaches an empty slot and its loop ends. The power of two lets a mask do the wrapping.
    static constexpr uint32_t kSlots = 1u << 17;
    struct Slot
    {
        uint64_t key;
        int32_t head; // -1: empty slot
        int32_t tail;
    };
    std::vector<Slot> slots;
    std::vector<int32_t> next;

    void Clear()
    {
        // The table is allocated on the first Reset and reused afterwards. Only head has to be
        // cleared, as a key is not read while head is -1.
        if (slots.empty())
            slots.resize(kSlots);
        for (Slot& slot : slots)
            slot.head = -1;
        next.clear();
    }
    // The cell's slot: found, or the empty one where it belongs.
    Slot& Find(uint64_t key)
    {
        // The shift folds high bits of the key into the low ones that the mask keeps; after that,
        // probing is linear.
        uint32_t i = uint32_t(key ^ (key >> 29)) & (kSlots - 1);
        while (slots[i].head >= 0 && slots[i].key != key)
            i = (i + 1) & (kSlots - 1);
        return slots[i];
    }
};

VertexStore::VertexStore() : index_(std::make_unique<Index>()) {}
VertexStore::~VertexStore() = default;

void VertexStore::Reset(int format)
{
    format_ = format;
    stride_ = VertexFormatStride(format);
    count_ = 0;
    bytes_.clear();
    index_->Clear();
}

int VertexStore::FindOrAdd(const uint8_t* vertex)
{
    // Also covers a store that was never Reset, whose slot table is still empty and must not be
    // probed.
    if (stride_ == 0)
        return -1;
    float p[3];
    std::memcpy(p, vertex, 12);
    const size_t rest = stride_ - 12;

    int found = -1;
    // A position with NaN or infinity can never match, so the search is skipped and the vertex is
    // appended.
    if (std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])) {
        int64_t lo[3], hi[3];
        for (int a = 0; a < 3; ++a) {
            // The tolerance, widened by the rounding of a float difference at this magnitude.
            const double reach = double(kMatchTolerance) * 1.01 + std::fabs(double(p[a])) * 2.4e-7;
            lo[a] = CellOf(double(p[a]) - reach);
            hi[a] = CellOf(double(p[a]) + reach);
        }
        // The neighbouring cells must be searched too: x = 0.00099 and x = 0.00101 lie in cells 0
        // and 1 but are within the tolerance. The lowest index over all visited cells wins, so the
        // result does not depend on the visiting order.
        for (int64_t x = lo[0]; x <= hi[0]; ++x)
            for (int64_t y = lo[1]; y <= hi[1]; ++y)
                for (int64_t z = lo[2]; z <= hi[2]; ++z) {
                    const Index::Slot& cell = index_->Find(CellKey(x, y, z));
                    // A cell chains its vertices in store order: its first match is its best.
                    for (int i = cell.head; i >= 0 && (found < 0 || i < found); i = index_->next[size_t(i)]) {
                        const uint8_t* stored = bytes_.data() + size_t(i) * stride_;
                        float q[3];
                        std::memcpy(q, stored, 12);
                        if (Near(q[0], p[0]) && Near(q[1], p[1]) && Near(q[2], p[2]) &&
                            std::memcmp(stored + 12, vertex + 12, rest) == 0) {
                            found = i;
                            break;
                        }
                    }
                }
    }
    if (found >= 0)
        return found;
    if (count_ >= kMaxStoreVertices)
        return -1;
    // The bytes, count_ and next grow together, so a vertex's index serves all three. The new
    // vertex is filed only under the cell of its own position, since the search widens its range
    // instead.
    bytes_.insert(bytes_.end(), vertex, vertex + stride_);
    const int index = count_++;
    index_->next.push_back(-1);
    const uint64_t key = CellKey(CellOf(double(p[0])), CellOf(double(p[1])), CellOf(double(p[2])));
    Index::Slot& cell = index_->Find(key);
    if (cell.head < 0) {
        cell.key = key;
        cell.head = index;
    } else {
        // Appending at the tail keeps the chain in ascending index order, which the early exit in
        // the search depends on.
        index_->next[size_t(cell.tail)] = index;
    }
    cell.tail = index;
    return index;
}

int FindOrAddVertex(const VertexCorner& corner, VertexStore& store, const BoneSet* bones)
{
    // 40 bytes is the largest stride, that of the skinned format.
    uint8_t vertex[40];
    if (store.Stride() == 0)
        return -1;
    BuildCornerVertex(corner, store.Format(), bones, vertex);
    return store.FindOrAdd(vertex);
}

UnpackedVertex UnpackVertex(const uint8_t* vertex, int format)
{
    UnpackedVertex out;
    float p[3];
    std::memcpy(p, vertex, 12);
    out.position = Vec3(p[0], p[1], p[2]);
    out.colour = ArgbFromRgb(255, 255, 255);
    // Normal and tangent from the position; a vertex at the origin takes up and the X axis.
    const Vec3 normal = NormalisedOr(out.position, AxisY);
    // The cross product vanishes for a position on the X axis as well, and the fallback then
    // applies.
    const Vec3 tangent = NormalisedOr(out.position.CrossWith(AxisX), AxisX);
    out.normal[0] = normal.x;
    out.normal[1] = normal.y;
    out.normal[2] = normal.z;
    out.tangent[0] = tangent.x;
    out.tangent[1] = tangent.y;
    out.tangent[2] = tangent.z;
    switch (format) {
    case kVertexFormatColour:
        out.colour = GetWord(vertex + 12);
        return out;
    case kVertexFormatNormal:
        UnpackNormal4(GetWord(vertex + 12), out.normal);
        return out;
    case kVertexFormatTexture: {
        const uint32_t w = GetWord(vertex + 12);
        // Each half is read as unsigned, so unpacked coordinates run from 0 to 65535 / 4095, about
        // 16.
        out.uv[0][0] = float(w & 0xFFFF) / 4095.0f;
        out.uv[0][1] = float(w >> 16) / 4095.0f;
        return out;
    }
    default:
        break;
    }
    UnpackNormal4(GetWord(vertex + 12), out.normal);
    if (format != kVertexFormatMesh && format != kVertexFormatSkinned)
        return out;
    UnpackNormal4(GetWord(vertex + 16), out.tangent);
    out.colour = GetWord(vertex + 20);
    for (int set = 0; set < 2; ++set) {
        const uint32_t w = GetWord(vertex + 24 + 4 * set);
        out.uv[set][0] = float(w & 0xFFFF) / 4095.0f;
        out.uv[set][1] = float(w >> 16) / 4095.0f;
    }
    if (format == kVertexFormatSkinned) {
        std::memcpy(out.bones, vertex + 32, 4);
        std::memcpy(out.weights, vertex + 36, 4);
    }
    return out;
}

void PackVertex(uint8_t* out, const Vec3& position, ArgbColour colour, int format, const Vec3& normal,
                const Vec3& tangent, const float uv0[2], const float uv1[2])
{
    // Rejected formats leave the output untouched, the position included. The accepted ones fill
    // their whole stride, 16 or 32 bytes, so nothing needs clearing first.
    if (format < kVertexFormatNormal || format > kVertexFormatMesh)
        return;
    PutPosition(out, position);
    switch (format) {
    case kVertexFormatColour:
        PutWord(out + 12, colour);
        return;
    case kVertexFormatTexture:
        PutWord(out + 12, PackUv16(uv0[0], uv0[1]));
        return;
    case kVertexFormatNormal:
        PutWord(out + 12, PackNormal(normal));
        return;
    default:
        PutWord(out + 12, PackNormal(normal));
        PutWord(out + 16, PackNormal(tangent));
        PutWord(out + 20, colour);
        PutWord(out + 24, PackUv16(uv0[0], uv0[1]));
        PutWord(out + 28, PackUv16(uv1[0], uv1[1]));
        return;
    }
}

void PackSkinnedVertex(uint8_t* out, const Vec3& position, const int bones[4], const float weights[4],
                       const Vec3& normal, const Vec3& tangent, ArgbColour colour, const float uv0[2],
                       const float uv1[2])
{
    // The first 32 bytes are exactly a mesh vertex; the bone bytes follow. Bone numbers are stored
    // as given, with no palette lookup.
    PackVertex(out, position, colour, kVertexFormatMesh, normal, tangent, uv0, uv1);
    for (int i = 0; i < 4; ++i) {
        out[32 + i] = uint8_t(bones[i] & 0xFF);
        // A weight of 1 gives 255 and 0.5 gives 127. Values outside 0..1 wrap modulo 256, so
        // callers keep weights in that range.
        out[36 + i] = uint8_t(TruncatedLowBits(weights[i] * 255.0f) & 0xFF);
    }
}
