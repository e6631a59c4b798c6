#include "platform/InstanceLock.h"

#include "PlatformTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(InstanceLockTest, SecondHolderIsRefusedUntilTheFirstLetsGo)
{
    ScratchEnvironment env;
    const std::string path = InstanceLockPath("Marrowick", env.data);
    InstanceLock first, second;
    EXPECT_EQ(first.Acquire(path), InstanceLock::Acquired);
    EXPECT_EQ(second.Acquire(path), InstanceLock::HeldElsewhere);
    EXPECT_FALSE(second.Held());
    first.Release();
    EXPECT_EQ(second.Acquire(path), InstanceLock::Acquired);
}

TEST(InstanceLockTest, PathNamesTheClassAndTheTitle)
{
    ScratchEnvironment env;
    EXPECT_EQ(InstanceLockPath("Marrowick", "/unused"), env.runtime + "/ZYFOR_WINDOW_CLASS.Marrowick.lock");
    // A title cannot leave the folder.
    EXPECT_EQ(InstanceLockPath("../a b/c", "/unused"), env.runtime + "/ZYFOR_WINDOW_CLASS.___a_b_c.lock");
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(InstanceLockPath("Marrowick", env.data), env.data + "/ZYFOR_WINDOW_CLASS.Marrowick.lock");
}

TEST(InstanceLockTest, MissingFolderIsUnavailable)
{
    ScratchEnvironment env;
    InstanceLock lock;
    EXPECT_EQ(lock.Acquire(env.root + "/no/such/folder/x.lock"), InstanceLock::Unavailable);
    EXPECT_FALSE(lock.Held());
}

} // namespace
