// The engine's byte streams. Every data file is read through a FileStream: either a whole
// archive entry held in memory (the "image") or a file on disk. Streams belong to their user
// and are not shared between threads.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// Stream modes: 1 reads; any other value writes (creating or replacing the file).
enum : int
{
    StreamRead = 1,
    StreamWrite = 2
};
// Seek origins, as the C library's.
enum : int
{
    SeekFromStart = 0,
    SeekFromCurrent = 1,
    SeekFromEnd = 2
};

class DataStream
{
public:
    virtual ~DataStream() = default;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual int64_t Tell() = 0;
    // 0 on success.
    virtual int Seek(int64_t offset, int origin) = 0;
    // Bytes written.
    virtual size_t Write(const void* bytes, size_t n) = 0;
    // Bytes read; 0 at the end.
    virtual size_t Read(void* buffer, size_t n) = 0;
    virtual int64_t Size() = 0;
    // Formatted text (C locale); 1 when written.
    virtual int Printf(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
    // fullPath: the disk path; name: the data name the archives are asked for (read mode only).
    virtual int Open(std::string_view fullPath, std::string_view name, int mode) = 0;
};

class FileStream : public DataStream
{
public:
    FileStream() = default;
    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    // Read mode: the mounted archives first (the name as given), then the disk path. Any other
    // mode opens the disk path for writing.
    int Open(std::string_view fullPath, std::string_view name, int mode) override;
    // Makes the stream read from bytes in memory (an archive entry, or a test's data).
    void OpenImage(std::vector<uint8_t> image);
    void Close() override;
    bool IsOpen() const override;
    int64_t Tell() override;
    // On an image the position is set without bounds (reads outside give 0) and 0 returned.
    int Seek(int64_t offset, int origin) override;
    size_t Write(const void* bytes, size_t n) override;
    size_t Read(void* buffer, size_t n) override;
    int64_t Size() override;
    int Printf(const char* format, ...) override;

    // 4 bytes least significant first; ReadInt32 gives 0 and false when they are not there.
    bool ReadInt32(int32_t& value);
    bool WriteInt32(int32_t value);

    bool IsImage() const { return hasImage_; }
    int Mode() const { return mode_; }
    // The image's bytes (empty for a disk file).
    const std::vector<uint8_t>& Image() const { return image_; }
    // Moves the image out of the stream (for loaders that want the whole entry); the stream
    // is closed afterwards.
    std::vector<uint8_t> TakeImage();

private:
    int mode_ = 0;
    bool hasImage_ = false;
    std::vector<uint8_t> image_;
    int64_t position_ = 0;
    int64_t cachedSize_ = 0;
    std::FILE* file_ = nullptr;
};
