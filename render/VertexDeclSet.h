// The engine's seven vertex declarations and their strides, and the choice of the current one
// (sent to the device only when it changes).
//
//   kind  stride  stream 0                                              stream 1
//   1     16      position, normal (4 bytes)
//   2     16      position, colour
//   3     16      position, texture word (two 16-bit values)
//   4     32      position, normal, tangent, colour, two texture words (the mesh vertex)
//   5     40      kind 4, bone indices, bone weights (the skinned mesh vertex)
//   6     32      kind 4                                                four matrix rows
//   7     48                                                            four matrix rows
#pragma once

#include <cstdint>

class GpuDevice;
class GpuVertexDeclaration;

constexpr int kVertexDeclKinds = 7;
constexpr int kVertexDeclNone = 8;

// Stride in bytes of a declaration kind 1..7; 0 for any other kind.
uint32_t VertexDeclStride(int kind);

class VertexDeclSet
{
public:
    // Creates the seven declarations on the device (a kind that cannot be made stays null).
    explicit VertexDeclSet(GpuDevice* device);
    virtual ~VertexDeclSet();
    VertexDeclSet(const VertexDeclSet&) = delete;
    VertexDeclSet& operator=(const VertexDeclSet&) = delete;

    // Sets the kind's declaration unless it is the kind last set; kinds outside 1..7 do nothing.
    void Select(int kind);
    // The device's declaration is no longer known (after a state reset).
    void Forget() { current_ = kVertexDeclNone; }
    int Current() const { return current_; }
    uint32_t Stride(int kind) const { return VertexDeclStride(kind); }
    GpuVertexDeclaration* Declaration(int kind) const;

private:
    GpuDevice* device_ = nullptr;
    GpuVertexDeclaration* declarations_[kVertexDeclKinds] = {};
    int current_ = kVertexDeclNone;
};
