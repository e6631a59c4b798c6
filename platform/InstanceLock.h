// One copy of the program at a time: an exclusive lock on a file named after the engine's
// window class and the title, held for the engine's life. A second copy finds it held.
//
// The file is the user's own: it is opened without following a symbolic link, created with
// mode 0600, and a file that belongs to another user (or is not a plain file) is ignored with a
// message, so nobody else can stop the game by holding a file of that name.
#pragma once

#include <string>
#include <sys/types.h>

class InstanceLock
{
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    enum Result : int
    {
        Acquired = 1,
        HeldElsewhere = 0,
        Unavailable = -1, // the lock file cannot be opened (a symbolic link among the causes)
        Ignored = -2,     // another user's file, or not a plain file: not obeyed
    };
    Result Acquire(const std::string& path);
    // The same, taking `owner` as the user the file must belong to.
    Result Acquire(const std::string& path, uid_t owner);
    void Release();
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// "<folder>/ZYFOR_WINDOW_CLASS.<title>.lock" in $XDG_RUNTIME_DIR, else in `fallbackFolder`;
// with neither, "ZYFOR_WINDOW_CLASS.<title>.<user id>.lock" in the system's temporary folder
// ($TMPDIR, else /tmp), which every user shares. Characters of the title other than letters,
// digits, '-' and '_' become '_'.
std::string InstanceLockPath(const char* title, const std::string& fallbackFolder);
