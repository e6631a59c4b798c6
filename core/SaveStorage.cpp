// The save folder's files in the compressed container.
#include "core/SaveStorage.h"

#include "core/CompressedFile.h"

#include <cstdio>
#include <filesystem>

// Maps plain names to files in one folder and passes their contents through the compressed
// container. Loading, saving, the existence test and moving aside all get their path from
// PathOfName, where an empty string means the name was refused, so each checks for that before
// touching the disk. An empty folder stays empty instead of becoming "/", which leaves paths
// relative and makes CreateFolder fail.
SaveStorage::SaveStorage(std::string_view folder) : folder_(folder)
{
    if (!folder_.empty() && folder_.back() != '/')
        folder_.push_back('/');
}

// Both kinds of slash are refused on every platform, and an embedded zero because it would end the
// path early in C file calls.
bool SaveStorage::IsPlainName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    return name.find_first_of("/\\") == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::string SaveStorage::PathOfName(std::string_view name) const
{
    if (!IsPlainName(name))
        return std::string();
    return folder_ + std::string(name) + ".sav";
}

bool SaveStorage::LoadNamed(std::string_view name, std::vector<uint8_t>& out)
{
    out.clear();
    std::string path = PathOfName(name);
    return !path.empty() && ReadCompressedFile(path, out);
}

// Goes through the virtual LoadNamed, so an override of that serves slots too.
bool SaveStorage::LoadSlot(int number, std::vector<uint8_t>& out)
{
    return LoadNamed("Slot" + std::to_string(number), out);
}

int SaveStorage::SaveNamed(std::string_view name, const void* data, size_t size)
{
    std::string path = PathOfName(name);
    if (path.empty())
        return 0;
    std::vector<uint8_t> container = CompressBlob(data, size);
    // An empty container counts as failed compression, and the existing file is left alone.
    if (container.empty())
        return 0;
    return WriteFile(path, container) ? 1 : 0;
}

int SaveStorage::SaveSlot(int number, const void* data, size_t size)
{
    return SaveNamed("Slot" + std::to_string(number), data, size);
}

bool SaveStorage::ExistsNamed(std::string_view name) const
{
    std::string path = PathOfName(name);
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(std::filesystem::path(path), ec);
}

bool SaveStorage::MoveAsideNamed(std::string_view name)
{
    const std::string path = PathOfName(name);
    if (path.empty())
        return false;
    namespace fs = std::filesystem;
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as a
    // file to move.
    if (!fs::exists(fs::symlink_status(fs::path(path), ec)))
        return true;
    // An earlier damaged copy may be the one that still holds the player's real data, so a
    // later one takes the next free name instead of replacing it.
    std::string aside = path + ".damaged";
    for (int n = 2; n <= 99 && fs::exists(fs::symlink_status(fs::path(aside), ec)); ++n)
        aside = path + ".damaged." + std::to_string(n);
    fs::rename(fs::path(path), fs::path(aside), ec);
    // SaveDataBlob::WriteToStorage gives up its save on false, which keeps the unreadable file
    // from being overwritten.
    if (ec) {
        std::fprintf(stderr,
                     "save file %s cannot be read and cannot be moved aside (%s); not saving over it\n",
                     path.c_str(), ec.message().c_str());
        return false;
    }
    std::fprintf(stderr, "save file %s cannot be read; kept as %s\n", path.c_str(), aside.c_str());
    return true;
}

bool SaveStorage::CreateFolder()
{
    if (folder_.empty())
        return false;
    std::error_code ec;
    // create_directories returns false for a folder that was already there, so the result comes
    // from is_directory instead.
    std::filesystem::create_directories(std::filesystem::path(folder_), ec);
    return std::filesystem::is_directory(std::filesystem::path(folder_), ec);
}

bool SaveStorage::WriteFile(const std::string& path, std::span<const uint8_t> bytes)
{
    return WriteFileReplacing(path, bytes);
}

bool InitSaveStorage(SaveStorage& storage)
{
    return storage.CreateFolder();
}
