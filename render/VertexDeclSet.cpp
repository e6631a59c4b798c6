/*
 * Keeps seven constant layout tables and turns each into a device declaration when the set is
 * constructed. Kinds count from 1 and are looked up at kind - 1, so each entry point tests the
 * range before it indexes. Select is the path to the device: it skips a kind equal to the one it
 * last set, and Forget breaks that memory when other code has changed the device's state. The set
 * releases its declarations when it is destroyed.
 */
#include "render/VertexDeclSet.h"

#include "platform/gpu/GpuDevice.h"

namespace {

// Indexed by kind - 1. Kind 6 counts only its stream 0 part, 32 bytes; the matrix in stream 1
// takes 4 rows x 12 = 48 bytes, which is also the stride of kind 7.
constexpr uint32_t kStrides[kVertexDeclKinds] = {16, 16, 16, 32, 40, 32, 48};

constexpr GpuVertexElement Element(uint16_t stream, uint16_t offset, GpuDeclType type, GpuDeclUsage usage,
                                   uint8_t index)
{
    return {stream, offset, uint8_t(type), GPUDECLMETHOD_DEFAULT, uint8_t(usage), index};
}

// The mesh vertex (kind 4) in stream 0.
#define ZYFOR_MESH_VERTEX                                                                                    \
    Element(0, 0, GPUDECLTYPE_FLOAT3, GPUDECLUSAGE_POSITION, 0),                                             \
        Element(0, 12, GPUDECLTYPE_UBYTE4, GPUDECLUSAGE_NORMAL, 0),                                          \
        Element(0, 16, GPUDECLTYPE_UBYTE4, GPUDECLUSAGE_NORMAL, 1),                                          \
        Element(0, 20, GPUDECLTYPE_D3DCOLOR, GPUDECLUSAGE_COLOR, 0),                                         \
        Element(0, 24, GPUDECLTYPE_SHORT2, GPUDECLUSAGE_TEXCOORD, 0),                                        \
        Element(0, 28, GPUDECLTYPE_SHORT2, GPUDECLUSAGE_TEXCOORD, 1)
// One 4x3 world matrix per instance in stream 1.
#define ZYFOR_INSTANCE_ROWS                                                                                  \
    Element(1, 0, GPUDECLTYPE_FLOAT3, GPUDECLUSAGE_POSITION, 1),                                             \
        Element(1, 12, GPUDECLTYPE_FLOAT3, GPUDECLUSAGE_POSITION, 2),                                        \
        Element(1, 24, GPUDECLTYPE_FLOAT3, GPUDECLUSAGE_POSITION, 3),                                        \
        Element(1, 36, GPUDECLTYPE_FLOAT3, GPUDECLUSAGE_POSITION, 4)

const GpuVertexElement kKind1[] = {Element(0, 0, GPUDECLTYPE_FLOAT3, GPUDECLUSAGE_POSITION, 0),
                                   Element(0, 12, GPUDECLTYPE_UBYTE4, GPUDECLUSAGE_NORMAL, 0), GPUDECL_END};
const GpuVertexElement kKind2[] = {Element(0, 0, GPUDECLTYPE_FLOAT3, GPUDECLUSAGE_POSITION, 0),
                                   Element(0, 12, GPUDECLTYPE_D3DCOLOR, GPUDECLUSAGE_COLOR, 0), GPUDECL_END};
const GpuVertexElement kKind3[] = {Element(0, 0, GPUDECLTYPE_FLOAT3, GPUDECLUSAGE_POSITION, 0),
                                   Element(0, 12, GPUDECLTYPE_SHORT2, GPUDECLUSAGE_TEXCOORD, 0), GPUDECL_END};
const GpuVertexElement kKind4[] = {ZYFOR_MESH_VERTEX, GPUDECL_END};
// The two bone words follow the 32-byte mesh vertex at offsets 32 and 36, giving 40 bytes.
// PackSkinnedVertex and BuildCornerVertex write to the same offsets, so they must change together.
const GpuVertexElement kKind5[] = {
    ZYFOR_MESH_VERTEX, Element(0, 32, GPUDECLTYPE_UBYTE4, GPUDECLUSAGE_BLENDINDICES, 0),
    Element(0, 36, GPUDECLTYPE_UBYTE4, GPUDECLUSAGE_BLENDWEIGHT, 0), GPUDECL_END};
const GpuVertexElement kKind6[] = {ZYFOR_MESH_VERTEX, ZYFOR_INSTANCE_ROWS, GPUDECL_END};
const GpuVertexElement kKind7[] = {ZYFOR_INSTANCE_ROWS, GPUDECL_END};

#undef ZYFOR_MESH_VERTEX
#undef ZYFOR_INSTANCE_ROWS

// The order must follow the kind numbers, as the constructor stores the declaration of kKinds[i]
// in slot i.
const GpuVertexElement* const kKinds[kVertexDeclKinds] = {kKind1, kKind2, kKind3, kKind4,
                                                          kKind5, kKind6, kKind7};

} // namespace

uint32_t VertexDeclStride(int kind)
{
    return kind >= 1 && kind <= kVertexDeclKinds ? kStrides[kind - 1] : 0;
}

VertexDeclSet::VertexDeclSet(GpuDevice* device) : device_(device)
{
    // Without a device the slots keep their null initial values.
    if (!device_)
        return;
    for (int i = 0; i < kVertexDeclKinds; ++i)
        if (GpuFailed(device_->CreateVertexDeclaration(kKinds[i], &declarations_[i])))
            declarations_[i] = nullptr;
}

VertexDeclSet::~VertexDeclSet()
{
    // Taken by reference so that GpuSafeRelease works on the member itself and not on a copy.
    for (GpuVertexDeclaration*& declaration : declarations_)
        GpuSafeRelease(declaration);
}

GpuVertexDeclaration* VertexDeclSet::Declaration(int kind) const
{
    // Null covers both a kind outside 1..7 and one whose creation failed.
    return kind >= 1 && kind <= kVertexDeclKinds ? declarations_[kind - 1] : nullptr;
}

void VertexDeclSet::Select(int kind)
{
    // The range test comes first because it guards the index below. With no device current_ is
    // left as it was, so nothing is recorded as set.
    if (kind < 1 || kind > kVertexDeclKinds || kind == current_ || !device_)
        return;
    device_->SetVertexDeclaration(declarations_[kind - 1]);
    current_ = kind;
}
