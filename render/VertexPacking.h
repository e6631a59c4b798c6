// The engine's compact vertex attributes and the five mesh vertex layouts (VertexFormat 1..5,
// whose declarations are kinds 1..5 of VertexDeclSet): normals and tangents as bytes, texture
// coordinates as two 16-bit fixed-point values in one word, colours as ArgbColour, bone indices
// and weights as bytes; the de-duplicating vertex builder that mesh batches are made with, and
// the whole-vertex unpack and repack.
//
//   normal word:  bytes x, y, z = trunc((c + 1) x 127), byte 3 = 0
//   tangent word: as the normal, byte 3 the bitangent sign (254 = +1, 0 = -1)
//   texture word: bits 0-15 trunc(u x 4095), bits 16-31 trunc(v x 4095), each mod 65536
// The GPU reads texture words as signed 16-bit values, so a word at or above 32768 reaches the
// shaders negative, as the stored meshes expect.
#pragma once

#include "core/Colour.h"
#include "core/MathTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct BoneSet;

enum VertexFormat : int
{
    kVertexFormatNormal = 1,
    kVertexFormatColour = 2,
    kVertexFormatTexture = 3,
    kVertexFormatMesh = 4,
    kVertexFormatSkinned = 5,
};

// Stride of a format 1..5; 0 for any other.
uint32_t VertexFormatStride(int format);

uint32_t PackNormal(const Vec3& normal);
Vec3 UnpackNormal(uint32_t word);
void UnpackNormal4(uint32_t word, float out[4]);
uint32_t PackUv16(float u, float v);
// A 16-byte format-3 vertex.
void PackPositionUvVertex(uint8_t out[16], const Vec3& position, float u, float v);

// Everything a face corner contributes to its vertex; the mesh builder fills it.
struct VertexCorner
{
    Vec3 position;
    Vec3 normal;             // the corner normal
    Vec3 tangentSum;         // the vertex's tangent accumulator
    Vec3 bitangentSum;       // the vertex's bitangent accumulator
    ArgbColour colour = 0;   // the corner colour
    float uv[2][2] = {};     // texture sets 0 and 1, (u, v)
    uint8_t bones[4] = {};   // skeleton bone ids
    uint8_t weights[4] = {}; // 0..255
};

// The tangent word of a corner: the tangent accumulator made orthogonal to the corner normal,
// and the sign of (normal x tangent) . bitangent (+1 when not below 0).
uint32_t PackTangentWord(const VertexCorner& corner);

// The vertices a batch is built into: tightly packed in one format, with a spatial index over
// the positions so that a lookup does not scan the whole store.
class VertexStore
{
public:
    VertexStore();
    ~VertexStore();
    VertexStore(const VertexStore&) = delete;
    VertexStore& operator=(const VertexStore&) = delete;

    // Empties the store for a batch of the format.
    void Reset(int format);
    int Format() const { return format_; }
    uint32_t Stride() const { return stride_; }
    int Count() const { return count_; }
    const uint8_t* Bytes() const { return bytes_.data(); }
    const std::vector<uint8_t>& Data() const { return bytes_; }

    // Index of the first stored vertex whose x, y and z each lie within 0.0001 of the new
    // vertex's and whose other bytes equal it; else the vertex is appended. -1 when the store
    // is full (65535 vertices) or the format is unknown.
    int FindOrAdd(const uint8_t* vertex);

private:
    struct Index;
    int format_ = 0;
    uint32_t stride_ = 0;
    int count_ = 0;
    std::vector<uint8_t> bytes_;
    std::unique_ptr<Index> index_;
};

// Builds the corner's vertex in the store's format and finds or adds it (a bone set turns the
// corner's bone ids into palette positions, 0 when absent). The 16-bit index, or -1 when the
// store is full.
int FindOrAddVertex(const VertexCorner& corner, VertexStore& store, const BoneSet* bones);
// The same vertex bytes without the store (stride bytes of the format).
void BuildCornerVertex(const VertexCorner& corner, int format, const BoneSet* bones, uint8_t* out);

struct UnpackedVertex
{
    Vec3 position;
    ArgbColour colour = 0;
    float normal[4] = {};
    float tangent[4] = {};
    float uv[2][2] = {};
    uint8_t bones[4] = {};
    uint8_t weights[4] = {};
};
UnpackedVertex UnpackVertex(const uint8_t* vertex, int format);
// A vertex of format 1 to 4 (other formats write nothing).
void PackVertex(uint8_t* out, const Vec3& position, ArgbColour colour, int format, const Vec3& normal,
                const Vec3& tangent, const float uv0[2], const float uv1[2]);
// A format-5 vertex.
void PackSkinnedVertex(uint8_t* out, const Vec3& position, const int bones[4], const float weights[4],
                       const Vec3& normal, const Vec3& tangent, ArgbColour colour, const float uv0[2],
                       const float uv1[2]);
