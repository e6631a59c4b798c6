/*
 * Claims a path by opening a file and taking a non-blocking exclusive flock on it; the open
 * descriptor is both the lock and the record of holding it. A separate function builds a suitable
 * path from the title and the environment. Releasing leaves the file in place.
 */
#include "platform/InstanceLock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

InstanceLock::~InstanceLock()
{
    Release();
}

InstanceLock::Result InstanceLock::Acquire(const std::string& path)
{
    return Acquire(path, geteuid());
}

InstanceLock::Result InstanceLock::Acquire(const std::string& path, uid_t owner)
{
    // An object holds at most one lock, so an earlier one is given up even when the new attempt
    // fails.
    Release();
    // O_NONBLOCK: a FIFO planted under the name must not hang the start.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        if (errno == ELOOP)
            std::fprintf(stderr, "instance lock %s is a symbolic link; not followed, running without it\n",
                         path.c_str());
        return Unavailable;
    }
    struct stat info
    {
    };
    // The checks use the open descriptor, not the path, so the file examined is the very one that
    // gets locked.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != owner) {
        std::fprintf(stderr, "instance lock %s is not a file of this user's; ignored\n", path.c_str());
        close(fd);
        return Ignored;
    }
    int rc;
    do {
        rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Read before close, which may overwrite errno.
        const bool held = errno == EWOULDBLOCK;
        close(fd);
        return held ? HeldElsewhere : Unavailable;
    }
    fd_ = fd;
    return Acquired;
}

// Does nothing when no lock is held, so the destructor may follow an explicit call.
void InstanceLock::Release()
{
    if (fd_ >= 0) {
        flock(fd_, LOCK_UN);
        close(fd_);
        fd_ = -1;
    }
}

std::string InstanceLockPath(const char* title, const std::string& fallbackFolder)
{
    std::string folder;
    bool shared = false;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
        folder = runtime;
    else
        folder = fallbackFolder;
    if (folder.empty()) {
        const char* temporary = std::getenv("TMPDIR");
        folder = temporary && temporary[0] == '/' ? temporary : "/tmp";
        shared = true;
    }
    // The folder cannot be empty at this point, which back() requires.
    if (folder.back() != '/')
        folder += '/';
    std::string name = "ZYFOR_WINDOW_CLASS.";
    // A null title counts as empty; "My Game 2" becomes "My_Game_2", so a slash cannot add a
    // folder level.
    for (const char* c = title ? title : ""; *c; ++c) {
        const char ch = *c;
        const bool plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                           ch == '-' || ch == '_';
        name += plain ? ch : '_';
    }
    // In a folder every user shares, each user gets a name of their own.
    if (shared)
        name += "." + std::to_string(geteuid());
    return folder + name + ".lock";
}
