// POSIX file access for zip archives.
#include "platform/PosixZipArchive.h"

#include "core/ArchiveList.h"
#include "core/DataFile.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Offsets in a zip archive are 32-bit.
constexpr uint64_t MaxArchiveSize = uint64_t(1) << 32;

} // namespace

PosixZipArchive::~PosixZipArchive()
{
    Close();
}

bool PosixZipArchive::Open(std::string_view path)
{
    // Drops any earlier file first, so a failed open leaves the archive closed.
    Close();
    const std::string text(path);
    int fd = ::open(text.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        uint64_t(info.st_size) > MaxArchiveSize) {
        ::close(fd);
        return false;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    // The members change only after every check has passed; until then the local descriptor is
    // closed on failure.
    fd_ = fd;
    size_ = uint64_t(info.st_size);
    position_ = 0;
    return true;
}

void PosixZipArchive::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    // Resetting the descriptor makes a second call harmless, as when the destructor follows an
    // explicit Close.
    fd_ = -1;
    size_ = 0;
    position_ = 0;
}

bool PosixZipArchive::Seek(int64_t position, bool relative)
{
    if (fd_ < 0)
        return false;
    // The end itself is a valid target: with size 100 and position 90, a relative 10 succeeds and
    // 11 fails, leaving the position unchanged.
    int64_t target = relative ? position_ + position : position;
    if (target < 0 || uint64_t(target) > size_)
        return false;
    position_ = target;
    return true;
}

size_t PosixZipArchive::Read(void* buffer, size_t n)
{
    if (fd_ < 0)
        return 0;
    size_t done = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (done < n) {
        // Each pass asks for the remainder at an explicit offset, since pread may return less than
        // requested.
        ssize_t got = ::pread(fd_, out + done, n - done, off_t(position_ + int64_t(done)));
        if (got < 0 && errno == EINTR)
            continue;
        // End of file or an error ends the loop, and the caller sees a short count.
        if (got <= 0)
            break;
        done += size_t(got);
    }
    position_ += int64_t(done);
    return done;
}

std::unique_ptr<ZipArchive> CreatePosixZipArchive()
{
    return std::make_unique<PosixZipArchive>();
}

void MountProgramArchives(ArchiveList& list)
{
    // The list receives the factory function, so it can create POSIX archives without depending on
    // this class.
    list.MountArchives(&CreatePosixZipArchive);
    SetActiveArchiveList(&list);
}
