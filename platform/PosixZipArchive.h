// The zip archive back end over a POSIX file: reads with pread, so extraction never shares a
// file position, and the file stays open for random access until the archive is destroyed.
#pragma once

#include "core/ZipArchive.h"

#include <memory>

class ArchiveList;

class PosixZipArchive : public ZipArchive
{
public:
    PosixZipArchive() = default;
    ~PosixZipArchive() override;

    bool Open(std::string_view path) override;
    void Close() override;
    bool Seek(int64_t position, bool relative) override;
    size_t Read(void* buffer, size_t n) override;
    uint64_t Size() override { return size_; }

private:
    int fd_ = -1;
    uint64_t size_ = 0;
    int64_t position_ = 0;
};

std::unique_ptr<ZipArchive> CreatePosixZipArchive();

// Mounts the data root's archives ("DataPC.zip", then the other zip files) with the POSIX back
// end and makes the list the one data reads ask.
void MountProgramArchives(ArchiveList& list);
