/*
 * Checks how the lock that keeps a second copy of the program from running is named, taken and
 * refused. A path comes from InstanceLockPath, which prefers the runtime folder, then the given
 * data folder, then the shared temporary folder. Acquire then tells four outcomes apart: acquired,
 * held elsewhere, unavailable, and ignored because the file is not a plain file of this user. Most
 * tests use a scratch environment, so they do not touch a real lock.
 */
#include "platform/InstanceLock.h"

#include "PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(InstanceLockTest, SecondHolderIsRefusedUntilTheFirstLetsGo)
{
    ScratchEnvironment env;
    const std::string path = InstanceLockPath("Marrowick", env.data);
    // Two objects in one process stand in for two copies of the program.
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
    // With no runtime folder the second argument is used. The variable need not be put back, since
    // the next scratch environment sets it again.
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(InstanceLockPath("Marrowick", env.data), env.data + "/ZYFOR_WINDOW_CLASS.Marrowick.lock");
}

TEST(InstanceLockTest, WithNoFolderOfTheUsersTheSharedTemporaryFolderGetsAPerUserName)
{
    ScratchEnvironment env;
    unsetenv("XDG_RUNTIME_DIR");
    const char* previous = std::getenv("TMPDIR");
    // Copied, because setenv may overwrite the text that getenv points to.
    const std::string saved = previous ? previous : "";
    setenv("TMPDIR", env.root.c_str(), 1);
    const std::string path = InstanceLockPath("Marrowick", "");
    // In a folder shared by several users the name carries the effective user id, so two users do
    // not meet at the same file.
    EXPECT_EQ(path, env.root + "/ZYFOR_WINDOW_CLASS.Marrowick." + std::to_string(geteuid()) + ".lock");
    unsetenv("TMPDIR");
    EXPECT_EQ(InstanceLockPath("Marrowick", ""),
              "/tmp/ZYFOR_WINDOW_CLASS.Marrowick." + std::to_string(geteuid()) + ".lock");
    if (!saved.empty())
        setenv("TMPDIR", saved.c_str(), 1);
}

TEST(InstanceLockTest, TheFileIsMadePrivateAndALinkIsNotFollowed)
{
    ScratchEnvironment env;
    const std::string path = env.root + "/lock";
    // With the mask at 0 nothing is taken away from the mode, so the 0600 seen below must come
    // from Acquire itself. The old mask is put back right after, as it holds for the whole
    // process.
    const mode_t mask = umask(0);
    {
        InstanceLock lock;
        EXPECT_EQ(lock.Acquire(path), InstanceLock::Acquired);
    }
    umask(mask);
    struct stat info
    {
    };
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const std::string target = env.root + "/target";
    const std::string link = env.root + "/link.lock";
    // The link points to a file that does not exist. Opening it with creation would make that file
    // if the link were followed, so its absence at the end is the proof.
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    InstanceLock lock;
    testing::internal::CaptureStderr();
    EXPECT_EQ(lock.Acquire(link), InstanceLock::Unavailable);
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(lock.Held());
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(InstanceLockTest, AnotherUsersFileIsIgnoredNotObeyed)
{
    ScratchEnvironment env;
    const std::string path = env.root + "/lock";
    InstanceLock ours;
    ASSERT_EQ(ours.Acquire(path), InstanceLock::Acquired);
    ours.Release();
    // The same file, as another user would see it.
    InstanceLock other;
    testing::internal::CaptureStderr();
    // The second argument is the user id the file is expected to belong to. One that is not ours
    // makes our own file look foreign, so this runs without root.
    EXPECT_EQ(other.Acquire(path, geteuid() + 1), InstanceLock::Ignored);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "instance lock " + path + " is not a file of this user's; ignored\n");
    EXPECT_FALSE(other.Held());
    // Not a plain file: ignored too.
    ASSERT_EQ(mkfifo((env.root + "/fifo").c_str(), 0600), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(other.Acquire(env.root + "/fifo"), InstanceLock::Ignored);
    // Ends the capture; the text itself is not checked here.
    testing::internal::GetCapturedStderr();
}

TEST(InstanceLockTest, AFileThatReallyBelongsToAnotherUserIsIgnoredEvenWhileHeld)
{
    // Only the superuser can make a file owned by someone else.
    if (geteuid() != 0)
        GTEST_SKIP() << "not run as root: cannot make a file owned by another user";
    ScratchEnvironment env;
    const std::string path = env.root + "/lock";
    std::ofstream(path).put('x');
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    InstanceLock other;
    // Held by its owner, it is still not obeyed.
    const int held = open(path.c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(other.Acquire(path), InstanceLock::Ignored);
    testing::internal::GetCapturedStderr();
    close(held);
}

TEST(InstanceLockTest, MissingFolderIsUnavailable)
{
    ScratchEnvironment env;
    InstanceLock lock;
    // Acquire does not make missing folders.
    EXPECT_EQ(lock.Acquire(env.root + "/no/such/folder/x.lock"), InstanceLock::Unavailable);
    EXPECT_FALSE(lock.Held());
}

} // namespace
