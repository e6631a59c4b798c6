// Skeleton linking and posing.
#include "scene/Skeleton.h"

#include "scene/Animation.h"

Skeleton::Skeleton(int boneCount)
{
    // A negative count would become a huge size_t, so it is taken as no bones.
    bones.resize(size_t(boneCount > 0 ? boneCount : 0));
}

Skeleton::~Skeleton()
{
    if (actions) {
        FreeActionList(*actions);
        delete actions;
        actions = nullptr;
    }
}

void SkinPalette::Resize(int bones)
{
    boneCount = bones > 0 ? bones : 0;
    // PoseSkeleton fills the first boneCount entries; the extra one keeps the array from being
    // empty when there are no bones.
    matrices.resize(size_t(boneCount) + 1);
}

int LinkSkeleton(Skeleton& skeleton)
{
    const int count = skeleton.BoneCount();
    // Linking appends to the child lists, so the counts must start at 0 or a second call would
    // list every child twice.
    for (SkeletonBone& bone : skeleton.bones)
        bone.childCount = 0;
    skeleton.root = -1;
    int ok = 1;
    for (int i = 0; i < count; ++i) {
        SkeletonBone& bone = skeleton.bones[size_t(i)];
        bone.index = i;
        if (bone.parent <= 0) {
            skeleton.root = int16_t(i);
            continue;
        }
        // A failure is remembered but the loop goes on, so the remaining bones still get their
        // index and links. The limit of 255 exists because children are stored as bytes.
        if (bone.parent >= count || i > 255) {
            ok = 0;
            continue;
        }
        SkeletonBone& parent = skeleton.bones[size_t(bone.parent)];
        if (parent.childCount >= SkeletonBone::MaxChildren) {
            ok = 0;
            continue;
        }
        parent.children[parent.childCount++] = uint8_t(i);
    }
    return ok;
}

void PoseSkeleton(const Skeleton& skeleton, int frame, SkinPalette& palette)
{
    const int count = skeleton.BoneCount();
    if (palette.boneCount != count || int(palette.matrices.size()) < count)
        palette.Resize(count);
    for (int i = 0; i < count; ++i) {
        const SkeletonBone& bone = skeleton.bones[size_t(i)];
        Matrix4& out = palette.matrices[size_t(i)];
        if (bone.frames.empty()) {
            out = IdentityMatrix();
            continue;
        }
        int f = frame < 0 ? 0 : frame;
        // With the remap {0, 0, 1}, frame 7 is held to entry 2 and picks matrix 1. The check after
        // this holds that result to the matrices the bone has.
        if (!bone.remap.empty())
            f = bone.remap[size_t(f < bone.RemapCount() ? f : bone.RemapCount() - 1)];
        if (f >= bone.FrameCount())
            f = bone.FrameCount() - 1;
        out = bone.frames[size_t(f)];
    }
    palette.frame = frame;
}

void DestroySkeleton(Skeleton* skeleton)
{
    delete skeleton;
}
