/*
 * Pushes event codes into one queue reached through free functions and pops them back to check
 * order, the empty case and overflow. The queue outlives a test, so the fixture clears it before
 * and after.
 */
#include "core/AppEventQueue.h"

#include <gtest/gtest.h>

namespace {

class AppEventQueueTest : public ::testing::Test
{
protected:
    void SetUp() override { ClearAppEvents(); }
    void TearDown() override { ClearAppEvents(); }
};

TEST_F(AppEventQueueTest, EmptyPopGivesZeroAndZeroedRecord)
{
    // Starts non-zero, so the zeros below can only come from the failed pop.
    AppEvent event{7, 8, 9};
    EXPECT_EQ(PopAppEvent(event), 0);
    EXPECT_EQ(event.code, 0);
    EXPECT_EQ(event.a, 0);
    EXPECT_EQ(event.b, 0);
}

TEST_F(AppEventQueueTest, EventsComeOutInOrder)
{
    PushAppEvent(AppEventCloseRequested);
    PushAppEvent(AppEventDeviceRestored);
    AppEvent event;
    ASSERT_EQ(PopAppEvent(event), 1);
    EXPECT_EQ(event.code, AppEventCloseRequested);
    ASSERT_EQ(PopAppEvent(event), 1);
    EXPECT_EQ(event.code, AppEventDeviceRestored);
    EXPECT_EQ(PopAppEvent(event), 0);
}

TEST_F(AppEventQueueTest, FullQueueDropsTheOldest)
{
    // One push too many: code 1 is lost, so the pops start at 2.
    for (int code = 1; code <= kAppEventQueueCapacity + 1; ++code)
        PushAppEvent(code);
    EXPECT_EQ(AppEventCount(), kAppEventQueueCapacity);
    AppEvent event;
    for (int code = 2; code <= kAppEventQueueCapacity + 1; ++code) {
        ASSERT_EQ(PopAppEvent(event), 1);
        EXPECT_EQ(event.code, code);
    }
    EXPECT_EQ(PopAppEvent(event), 0);
}

} // namespace
