// One copy of the program at a time: an exclusive lock on a file named after the engine's
// window class and the title, held for the engine's life. A second copy finds it held.
#pragma once

#include <string>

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
        Unavailable = -1, // the lock file cannot be opened
    };
    Result Acquire(const std::string& path);
    void Release();
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// "<folder>/ZYFOR_WINDOW_CLASS.<title>.lock" in $XDG_RUNTIME_DIR, else in `fallbackFolder`.
// Characters of the title other than letters, digits, '-' and '_' become '_'.
std::string InstanceLockPath(const char* title, const std::string& fallbackFolder);
