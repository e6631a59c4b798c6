// Skeletons of skinned meshes: bones with matrices baked per animation frame (already relative
// to the bind pose), so posing a frame is a table lookup into a palette, not a hierarchy walk.
// The parent and child links serve attachment and debugging only.
#pragma once

#include "core/MathTypes.h"

#include <cstdint>
#include <vector>

struct ActionList;
class SceneNode;

struct SkeletonBone
{
    static constexpr int MaxChildren = 16;

    int16_t parent = 0; // index of the parent bone; 0 or below marks a root
    int32_t index = 0;  // set by LinkSkeleton
    std::vector<Matrix4> frames;
    uint8_t children[MaxChildren] = {};
    int32_t childCount = 0;
    Matrix4 spare;               // not used
    std::vector<uint16_t> remap; // animation frame -> index into frames; empty: direct

    int FrameCount() const { return int(frames.size()); }
    int RemapCount() const { return int(remap.size()); }
};

struct Skeleton
{
    // Every bone empty (no frames, parent 0, no remap); no actions; root -1.
    explicit Skeleton(int boneCount);
    virtual ~Skeleton();
    Skeleton(const Skeleton&) = delete;
    Skeleton& operator=(const Skeleton&) = delete;

    int BoneCount() const { return int(bones.size()); }

    std::vector<SkeletonBone> bones;
    ActionList* actions = nullptr; // shared by every model on the mesh; null until read
    int16_t root = -1;
};

// The pose of one node: a matrix per bone, the frame posed last (-1 before the first pose) and
// room for a debug tree of the skeleton.
struct SkinPalette
{
    int32_t boneCount = 0;
    int32_t frame = -1;
    std::vector<Matrix4> matrices; // boneCount + 1 entries
    SceneNode* debugTree = nullptr;

    void Resize(int bones);
};

// Sets each bone's index and child list and the root (the last bone with parent <= 0). 0 when
// a parent names no bone, a child index does not fit a byte, or a bone would get more than 16
// children: the mesh reader refuses such a file.
int LinkSkeleton(Skeleton& skeleton);
// palette[i] = bone i's frame matrix for `frame`, through its remap table. The frame is held
// to each bone's last entry (below 0: the first); a bone without frames gives the identity.
void PoseSkeleton(const Skeleton& skeleton, int frame, SkinPalette& palette);
// Frees the bones and the action list with its actions.
void DestroySkeleton(Skeleton* skeleton);
