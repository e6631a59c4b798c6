// Mounting the program folder's archives and asking them for data files.
#include "core/ArchiveList.h"

#include "core/AsciiText.h"
#include "core/DataFile.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualsNoCaseAscii(text.substr(0, prefix.size()), prefix);
}

} // namespace

ArchiveList::~ArchiveList()
{
    if (ActiveArchiveList() == this)
        SetActiveArchiveList(nullptr);
}

std::string ArchiveList::RecordedName(std::string_view fileName)
{
    std::string_view prefix = PackPrefix;
    if (!StartsWithNoCase(fileName, prefix))
        return std::string();
    std::string rest = StripFileExtension(fileName.substr(prefix.size()));
    if (rest.size() > MaxNameLength)
        rest.resize(MaxNameLength);
    return rest;
}

bool ArchiveList::Mount(std::unique_ptr<ZipArchive> archive, std::string_view name)
{
    if (!archive || int(slots_.size()) >= MaxArchives)
        return false;
    // Entries that will never be served would otherwise vanish in silence: the read falls back
    // to a loose file, or finds nothing.
    if (archive->UnservableCount() > 0)
        std::fprintf(stderr,
                     "archive %s: %d %s cannot be served (encrypted, ZIP64 or an unsupported "
                     "compression method)\n",
                     archive->Path().c_str(), archive->UnservableCount(),
                     archive->UnservableCount() == 1 ? "entry" : "entries");
    std::string recorded(name.substr(0, std::min(name.size(), MaxNameLength)));
    slots_.push_back({std::move(archive), std::move(recorded)});
    return true;
}

void ArchiveList::MountArchives(ZipArchiveFactory factory)
{
    if (!slots_.empty())
        return; // mounted once, at engine start
    if (!factory)
        factory = &CreateMemoryZipArchive;
    const std::string root = GetDataRoot();
    auto openArchive = [factory](const std::string& path) -> std::unique_ptr<ZipArchive> {
        std::unique_ptr<ZipArchive> archive = factory();
        if (!archive || !archive->OpenZip(path)) {
            std::error_code ec;
            if (std::filesystem::is_regular_file(std::filesystem::path(path), ec))
                std::fprintf(stderr, "archive %s cannot be read as a zip archive; not mounted\n",
                             path.c_str());
            return nullptr;
        }
        return archive;
    };

    std::unique_ptr<ZipArchive> main = openArchive(ResolveLoosePath(root + MainArchiveName));
    if (!main)
        return; // without the main archive no other is looked at
    Mount(std::move(main), "MainWad");

    // The others, in an order that does not depend on the file system.
    for (const std::string& name : ListFolder(root, "*.zip", false)) {
        if (int(slots_.size()) >= MaxArchives)
            break;
        if (EqualsNoCaseAscii(name, MainArchiveName))
            continue;
        if (std::unique_ptr<ZipArchive> archive = openArchive(root + name))
            Mount(std::move(archive), RecordedName(name));
    }
}

bool ArchiveList::ExtractFile(std::string_view name, std::vector<uint8_t>& out)
{
    for (Slot& slot : slots_)
        if (slot.archive->ExtractByName(name, out))
            return true;
    out.clear();
    return false;
}
