// FileStream: an archive entry in memory or a file on disk.
#include "core/DataStream.h"

#include "core/ArchiveList.h"
#include "core/ByteReader.h"
#include "core/DataFile.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>

// Gives one read, seek and size interface over two sources: an archive entry held in memory,
// called the image, or a C file on disk. Open picks the source, and the other methods branch on
// hasImage_ before they touch file_. Images are read-only, so writes to them return 0. Opening
// again closes the earlier source first, and destruction closes whatever is left.
FileStream::~FileStream()
{
    Close();
}

int FileStream::Open(std::string_view fullPath, std::string_view name, int mode)
{
    Close();
    mode_ = mode;
    cachedSize_ = 0;
    if (mode == StreamRead) {
        if (ArchiveList* list = ActiveArchiveList()) {
            std::vector<uint8_t> entry;
            // An archive entry wins over a loose file of the same name; the disk is tried only
            // when the archives do not have it.
            if (list->ExtractFile(name, entry)) {
                OpenImage(std::move(entry));
                return 1;
            }
        }
        std::string path = ResolveLoosePath(fullPath);
        std::error_code ec;
        if (!std::filesystem::is_regular_file(std::filesystem::path(path), ec))
            return 0;
        file_ = std::fopen(path.c_str(), "rb");
    } else {
        // Any mode other than StreamRead empties or creates the file. Resolving first means an
        // existing file whose name differs only in case is overwritten, not joined by a second
        // one.
        std::string path = ResolveLoosePath(fullPath);
        file_ = std::fopen(path.c_str(), "wb");
    }
    return file_ ? 1 : 0;
}

void FileStream::OpenImage(std::vector<uint8_t> image)
{
    Close();
    mode_ = StreamRead;
    image_ = std::move(image);
    hasImage_ = true;
    position_ = 0;
}

std::vector<uint8_t> FileStream::TakeImage()
{
    // Moved out before Close, which clears image_. The stream is closed afterwards.
    std::vector<uint8_t> image = std::move(image_);
    Close();
    return image;
}

void FileStream::Close()
{
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    image_.clear();
    image_.shrink_to_fit();
    hasImage_ = false;
    position_ = 0;
    cachedSize_ = 0;
}

bool FileStream::IsOpen() const
{
    // The flag, not the vector's size, marks an image as open, so an empty archive entry still
    // counts.
    return file_ != nullptr || hasImage_;
}

int64_t FileStream::Tell()
{
    if (hasImage_)
        return position_;
    if (file_)
        return std::ftell(file_);
    return 0;
}

namespace {

int64_t SaturatingAdd(int64_t a, int64_t b)
{
    // The limit is compared with b taken off it, because a + b itself could overflow, which is
    // undefined for signed integers.
    if (b > 0 && a > INT64_MAX - b)
        return INT64_MAX;
    if (b < 0 && a < INT64_MIN - b)
        return INT64_MIN;
    return a + b;
}

} // namespace

int FileStream::Seek(int64_t offset, int origin)
{
    if (hasImage_) {
        switch (origin) {
        case SeekFromStart:
            // Positions outside the image are accepted, as fseek accepts those past the end; Read
            // then returns 0 bytes.
            position_ = offset;
            return 0;
        case SeekFromCurrent:
            position_ = SaturatingAdd(position_, offset);
            return 0;
        case SeekFromEnd:
            position_ = SaturatingAdd(int64_t(image_.size()), offset);
            return 0;
        default:
            return -1;
        }
    }
    // fseek takes a long, which has 32 bits on some platforms, so an offset that does not fit is
    // refused instead of being cut.
    if (!file_ || offset < LONG_MIN || offset > LONG_MAX)
        return -1;
    int whence = origin == SeekFromStart ? SEEK_SET : origin == SeekFromCurrent ? SEEK_CUR : SEEK_END;
    if (origin < SeekFromStart || origin > SeekFromEnd)
        return -1;
    return std::fseek(file_, long(offset), whence);
}

size_t FileStream::Write(const void* bytes, size_t n)
{
    if (!file_ || hasImage_)
        return 0;
    cachedSize_ = 0;
    return std::fwrite(bytes, 1, n, file_);
}

size_t FileStream::Read(void* buffer, size_t n)
{
    if (hasImage_) {
        if (position_ < 0 || uint64_t(position_) >= image_.size())
            return 0;
        // A read across the end is shortened: at position 8 of a 10-byte image, asking for 4 bytes
        // gives 2.
        size_t count = std::min<uint64_t>(n, image_.size() - uint64_t(position_));
        std::memcpy(buffer, image_.data() + position_, count);
        position_ += int64_t(count);
        return count;
    }
    if (!file_)
        return 0;
    return std::fread(buffer, 1, n, file_);
}

int64_t FileStream::Size()
{
    if (hasImage_)
        return int64_t(image_.size());
    if (!file_)
        return 0;
    // 0 stands for "not measured", and writes reset it to that. The file position is put back
    // after measuring, so Size can be called between reads.
    if (cachedSize_ == 0) {
        long here = std::ftell(file_);
        if (here < 0 || std::fseek(file_, 0, SEEK_END) != 0)
            return 0;
        long end = std::ftell(file_);
        std::fseek(file_, here, SEEK_SET);
        cachedSize_ = end > 0 ? end : 0;
    }
    return cachedSize_;
}

int FileStream::Printf(const char* format, ...)
{
    if (!file_ || hasImage_)
        return 0;
    cachedSize_ = 0;
    va_list args;
    va_start(args, format);
    int written = std::vfprintf(file_, format, args);
    va_end(args);
    return written >= 0 ? 1 : 0;
}

bool FileStream::ReadInt32(int32_t& value)
{
    uint8_t bytes[4];
    if (Read(bytes, 4) != 4) {
        // A short read gives 0, but the bytes it did get are consumed.
        value = 0;
        return false;
    }
    value = int32_t(LoadU32LE(bytes));
    return true;
}

bool FileStream::WriteInt32(int32_t value)
{
    uint8_t bytes[4];
    StoreU32LE(bytes, uint32_t(value));
    return Write(bytes, 4) == 4;
}
