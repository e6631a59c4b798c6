// ArchiveList: the archives mounted at engine start. "DataPC.zip" in the data root is mounted
// first as "MainWad"; only then every other zip archive of that folder, in sorted order, up to
// MaxArchives in all. Reads of data files ask the archives in mount order (first hit wins)
// before loose files.
#pragma once

#include "core/ZipArchive.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ArchiveList
{
public:
    static constexpr int MaxArchives = 32;
    static constexpr size_t MaxNameLength = 31;
    static constexpr const char* MainArchiveName = "DataPC.zip";
    static constexpr const char* PackPrefix = "DataPC_CP_";

    ArchiveList() = default;
    virtual ~ArchiveList();
    ArchiveList(const ArchiveList&) = delete;
    ArchiveList& operator=(const ArchiveList&) = delete;

    // Mounts the archives of the data root with archives made by the factory (null: archives
    // read whole into memory). Without a main archive nothing is mounted.
    void MountArchives(ZipArchiveFactory factory);
    // Adds an open archive under a name (false when the list is full).
    bool Mount(std::unique_ptr<ZipArchive> archive, std::string_view name);
    // The entry from the first archive, in mount order, that holds the name.
    bool ExtractFile(std::string_view name, std::vector<uint8_t>& out);

    int MountedCount() const { return int(slots_.size()); }
    const std::string& NameAt(int index) const { return slots_[size_t(index)].name; }
    ZipArchive* ArchiveAt(int index) const { return slots_[size_t(index)].archive.get(); }
    // The name an archive file is recorded under: the part after "DataPC_CP_" without the
    // extension, else empty; at most MaxNameLength characters.
    static std::string RecordedName(std::string_view fileName);

private:
    struct Slot
    {
        std::unique_ptr<ZipArchive> archive;
        std::string name;
    };
    std::vector<Slot> slots_;
};
