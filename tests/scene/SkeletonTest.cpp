#include "scene/Skeleton.h"

#include <gtest/gtest.h>

namespace {

// A matrix told apart by its translation.
Matrix4 Marked(float x)
{
    Matrix4 m = IdentityMatrix();
    m.row[3].Set(x, 0.0f, 0.0f);
    return m;
}

TEST(Skeleton, LinkingFindsRootsAndChildren)
{
    Skeleton skeleton(4);
    const int16_t parents[4] = {-1, 0, 1, 1};
    for (int i = 0; i < 4; ++i)
        skeleton.bones[size_t(i)].parent = parents[i];
    ASSERT_EQ(LinkSkeleton(skeleton), 1);
    // Parent 0 marks a root; it never names bone 0. The last root wins.
    EXPECT_EQ(skeleton.root, 1);
    EXPECT_EQ(skeleton.bones[0].childCount, 0);
    ASSERT_EQ(skeleton.bones[1].childCount, 2);
    EXPECT_EQ(skeleton.bones[1].children[0], 2);
    EXPECT_EQ(skeleton.bones[1].children[1], 3);
    EXPECT_EQ(skeleton.bones[3].index, 3);
    // Linking again starts the child lists over.
    ASSERT_EQ(LinkSkeleton(skeleton), 1);
    EXPECT_EQ(skeleton.bones[1].childCount, 2);
}

TEST(Skeleton, LinkingRefusesWhatDoesNotFit)
{
    Skeleton farParent(3);
    farParent.bones[2].parent = 3;
    EXPECT_EQ(LinkSkeleton(farParent), 0);

    Skeleton crowded(18);
    for (int i = 2; i < 18; ++i)
        crowded.bones[size_t(i)].parent = 1;
    EXPECT_EQ(LinkSkeleton(crowded), 1); // sixteen children fit
    crowded.bones[0].parent = 1;
    EXPECT_EQ(LinkSkeleton(crowded), 0);
    EXPECT_EQ(crowded.bones[1].childCount, SkeletonBone::MaxChildren);

    Skeleton wide(300);
    for (int i = 0; i < 300; ++i)
        wide.bones[size_t(i)].parent = int16_t(i < 2 ? 0 : 1 + (i % 200));
    EXPECT_EQ(LinkSkeleton(wide), 0); // child indices from 256 up do not fit a byte
}

struct PoseCase
{
    int frame;
    std::vector<uint16_t> remap;
    int frames;   // bone's frame count
    float expect; // marker of the matrix copied; -1: identity
};

class Posing : public ::testing::TestWithParam<PoseCase>
{
};

TEST_P(Posing, CopiesTheFrameMatrix)
{
    const PoseCase& c = GetParam();
    Skeleton skeleton(1);
    for (int f = 0; f < c.frames; ++f)
        skeleton.bones[0].frames.push_back(Marked(float(10 + f)));
    skeleton.bones[0].remap = c.remap;
    SkinPalette palette;
    PoseSkeleton(skeleton, c.frame, palette);
    EXPECT_EQ(palette.frame, c.frame);
    ASSERT_EQ(palette.boneCount, 1);
    const Matrix4& m = palette.matrices[0];
    if (c.expect < 0.0f) {
        EXPECT_EQ(m.row[3].x, 0.0f);
        EXPECT_EQ(m.row[0].x, 1.0f);
    } else {
        EXPECT_EQ(m.row[3].x, c.expect);
    }
}

INSTANTIATE_TEST_SUITE_P(Skeleton, Posing,
                         ::testing::Values(PoseCase{3, {0, 0, 0, 1}, 2, 11.0f}, // through the remap
                                           PoseCase{2, {}, 4, 12.0f},           // direct
                                           PoseCase{9, {}, 4, 13.0f},           // held to the last frame
                                           PoseCase{-5, {}, 4, 10.0f},          // below 0: the first
                                           PoseCase{7, {0, 1}, 2, 11.0f},       // past the remap
                                           PoseCase{0, {5}, 2, 11.0f},          // remap past the frames
                                           PoseCase{4, {}, 0, -1.0f}));         // no frames: identity

TEST(Skeleton, PosingFillsEveryBone)
{
    Skeleton skeleton(20);
    for (int i = 0; i < 20; ++i)
        for (int f = 0; f < 5; ++f)
            skeleton.bones[size_t(i)].frames.push_back(Marked(float(i * 100 + f)));
    SkinPalette palette;
    PoseSkeleton(skeleton, 4, palette);
    EXPECT_EQ(palette.frame, 4);
    ASSERT_EQ(palette.boneCount, 20);
    EXPECT_GE(palette.matrices.size(), 21u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(palette.matrices[size_t(i)].row[3].x, float(i * 100 + 4));
}

} // namespace
