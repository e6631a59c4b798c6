// ZipArchive: a reader of zip archives over a file-access back end. The central directory is
// read once and reduced to a small record per entry, indexed by the EngineHash of the entry's
// name upper-cased with backslashes turned into forward slashes; names are not kept, so two
// names with the same hash cannot be told apart (the first in directory order wins). Stored
// and deflated entries are served whole, with the sizes of their local header. An entry whose
// local header leaves the sizes to a data descriptor (flag bit 3, compressed size zero; zip
// tools writing to a stream do this) is served with the central directory's sizes, and its
// bytes must then match the directory's CRC. Encrypted and ZIP64 entries, and compression
// methods other than stored and deflated, are refused; UnservableCount says how many the
// directory holds. A ZIP64 end record is accepted only beside an end record whose own values
// are real (what zip writes for an entry read from a stream), and local ZIP64 sizes only
// when the directory's 32-bit sizes confirm them. Data in front of the archive is allowed,
// whether or not its stored offsets count it.
//
// The back ends: MemoryZipArchive (below: bytes in memory, or a file read whole) and the
// platform's file back end, which reads on demand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ZipArchive
{
public:
    // Lookup names are cut to this many characters before hashing, entry names too.
    static constexpr size_t MaxNameLength = 255;
    // The largest entry served (bigger ones are refused as damaged).
    static constexpr uint32_t MaxEntrySize = 1u << 30;

    struct Entry
    {
        uint32_t localHeaderOffset;
        uint32_t nameHash;
        // From the central directory: extraction uses them only for an entry whose local
        // header leaves its sizes to a data descriptor.
        uint32_t compressedSize;
        uint32_t uncompressedSize;
        uint32_t crc;
    };

    ZipArchive() = default;
    virtual ~ZipArchive() = default;
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // File access, supplied by the back end.
    virtual bool Open(std::string_view path) = 0;
    virtual void Close() = 0;
    // From the start (relative false) or from the current position.
    virtual bool Seek(int64_t position, bool relative) = 0;
    // Bytes read; 0 on failure.
    virtual size_t Read(void* buffer, size_t n) = 0;
    virtual uint64_t Size() = 0;

    // Opens the archive and indexes its central directory. False (and closed) when the file
    // cannot be opened or is not a zip archive this reader can index.
    bool OpenZip(std::string_view path);
    // Offset of the end-of-central-directory record (a comment of any length may follow it),
    // or -1.
    int64_t FindCentralDirectoryEnd();
    // The entry's bytes; false (and out empty) when the name is absent or the entry cannot be
    // served (unsupported method, encryption, ZIP64, damaged data, a CRC that does not match
    // for an entry served with the directory's sizes).
    bool ExtractByName(std::string_view name, std::vector<uint8_t>& out);
    bool ExtractEntry(int index, std::vector<uint8_t>& out);
    // Index of the first entry whose name hash matches, or -1; one hash and a table probe.
    int FindEntry(std::string_view name) const;

    int EntryCount() const { return int(entries_.size()); }
    // Entries that the central directory marks as encrypted, ZIP64 or compressed with another
    // method: they are indexed, but never served.
    int UnservableCount() const { return unservable_; }
    const Entry& EntryAt(int index) const { return entries_[size_t(index)]; }
    const std::string& Path() const { return path_; }
    // The copy of the 22-byte end record and its offset.
    const uint8_t* EndRecord() const { return endRecord_; }
    int64_t EndRecordPosition() const { return endRecordPosition_; }

    // The hash under which an entry name is indexed: cut to MaxNameLength, a-z upper-cased,
    // backslashes turned into forward slashes.
    static uint32_t HashEntryName(std::string_view name);

private:
    // Checks the ZIP64 locator at locatorPosition and the ZIP64 end record right before it
    // against the end record's values, and gives the offset where the directory ends.
    bool ReadZip64End(uint64_t locatorPosition, uint32_t count, uint32_t directorySize,
                      uint32_t directoryOffset, uint64_t& directoryEnd);
    bool IndexDirectory(const uint8_t* directory, size_t size, uint32_t count);
    void BuildLookup();
    bool ReadAt(uint64_t offset, void* buffer, size_t n);

    std::string path_;
    std::vector<Entry> entries_;
    std::vector<int32_t> lookup_; // open-addressed: entry index + 1, 0 for an empty slot
    uint8_t endRecord_[22] = {};
    int64_t endRecordPosition_ = -1;
    int unservable_ = 0;
    // Bytes in front of the archive that its stored offsets do not count.
    uint64_t leadingBytes_ = 0;
};

// An archive held in memory: OpenBytes takes the bytes, Open reads a file whole.
class MemoryZipArchive : public ZipArchive
{
public:
    MemoryZipArchive() = default;
    ~MemoryZipArchive() override { Close(); }

    bool OpenBytes(std::vector<uint8_t> bytes, std::string_view name = "memory.zip");

    bool Open(std::string_view path) override;
    void Close() override;
    bool Seek(int64_t position, bool relative) override;
    size_t Read(void* buffer, size_t n) override;
    uint64_t Size() override { return bytes_.size(); }

private:
    std::vector<uint8_t> bytes_;
    bool open_ = false;
    bool preloaded_ = false;
    uint64_t position_ = 0;
};

// Makes the back end that archive mounting uses.
using ZipArchiveFactory = std::unique_ptr<ZipArchive> (*)();
std::unique_ptr<ZipArchive> CreateMemoryZipArchive();
