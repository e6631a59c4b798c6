// POSIX save folder and durable writes.
#include "platform/PosixSaveStorage.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates the path level by level, then confirms that the whole of it is a folder.
bool MakeFolders(const std::string& folder)
{
    // Each missing level is made private to the user.
    std::string path;
    size_t start = 0;
    // For "/a/b/" the prefixes are "", "/a" and "/a/b"; the empty one before the leading slash is
    // skipped.
    while (start < folder.size()) {
        size_t end = folder.find('/', start);
        if (end == std::string::npos)
            end = folder.size();
        path = folder.substr(0, end);
        start = end + 1;
        if (path.empty())
            continue;
        // EEXIST is also reported when a plain file has the name, which is why the final stat
        // checks the type.
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat info
    {
    };
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool WriteAll(int fd, const uint8_t* bytes, size_t n)
{
    // write may accept only part of the data, so the loop advances by what was taken. Zero bytes
    // succeed at once.
    while (n > 0) {
        ssize_t done = ::write(fd, bytes, n);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        bytes += done;
        n -= size_t(done);
    }
    return true;
}

} // namespace

bool PosixSaveStorage::CreateFolder()
{
    return !Folder().empty() && MakeFolders(Folder());
}

bool PosixSaveStorage::WriteFile(const std::string& path, std::span<const uint8_t> bytes)
{
    // Kept beside the target, because rename replaces a file atomically only within one file
    // system.
    const std::string temporary = path + ".tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // The data must reach the disk before the rename, or a crash could leave the final name on
    // incomplete contents.
    bool ok = WriteAll(fd, bytes.data(), bytes.size());
    ok = ok && ::fsync(fd) == 0;
    // close stands first in the expression so the descriptor is released even after a failed
    // write.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    // Make the rename itself durable.
    int dir = ::open(Folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Best effort: the new file is already in place, so a failure here does not fail the save.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

std::string SaveFolderForTitle(std::string_view title)
{
    std::string base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative value is ignored and the home folder is used instead.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home)
            return std::string();
        base = std::string(home) + "/.local/share";
    }
    if (!base.empty() && base.back() != '/')
        base.push_back('/');
    return base + std::string(title) + "/";
}

std::unique_ptr<SaveStorage> CreatePosixSaveStorage(std::string_view title, std::string_view folder)
{
    std::string path = folder.empty() ? SaveFolderForTitle(title) : std::string(folder);
    return std::make_unique<PosixSaveStorage>(path);
}
