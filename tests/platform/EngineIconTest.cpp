/*
 * Draws the icon at 16 and 64 pixels and checks the alpha in the top byte, 0 at three corners and
 * 255 at the centre, and that sizes 0 and 100000 give no pixels.
 */
#include "platform/EngineIcon.h"

#include <gtest/gtest.h>

namespace {

TEST(EngineIconTest, OpaqueTileOnATransparentGround)
{
    for (int size : {16, 64}) {
        const std::vector<uint32_t> pixels = DrawEngineIcon(size);
        ASSERT_EQ(pixels.size(), static_cast<size_t>(size * size));
        EXPECT_EQ(pixels[0] >> 24, 0u) << size;
        EXPECT_EQ(pixels[size - 1] >> 24, 0u) << size;
        EXPECT_EQ(pixels[static_cast<size_t>(size) * size - 1] >> 24, 0u) << size;
        EXPECT_EQ(pixels[static_cast<size_t>(size / 2) * size + size / 2] >> 24, 255u) << size;
    }
    EXPECT_TRUE(DrawEngineIcon(0).empty());
    EXPECT_TRUE(DrawEngineIcon(100000).empty());
}

} // namespace
