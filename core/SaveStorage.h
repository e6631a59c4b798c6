// SaveStorage: the per-user save folder and the files in it, each kept in the compressed
// container. The platform supplies the folder (the application-data folder + the product
// title) and the durable write; this base works in any folder it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class SaveStorage
{
public:
    // folder: the save folder; a final "/" is added when missing.
    explicit SaveStorage(std::string_view folder);
    virtual ~SaveStorage() = default;
    SaveStorage(const SaveStorage&) = delete;
    SaveStorage& operator=(const SaveStorage&) = delete;

    // "Slot<number>.sav"; false when missing or unreadable.
    virtual bool LoadSlot(int number, std::vector<uint8_t>& out);
    // "<name>.sav", read and inflated; false when missing or unreadable.
    virtual bool LoadNamed(std::string_view name, std::vector<uint8_t>& out);
    // Deflates and writes the bytes, replacing the file only once the new one is complete;
    // 1 on success, 0 on failure (the old file is then unchanged).
    virtual int SaveSlot(int number, const void* data, size_t size);
    virtual int SaveNamed(std::string_view name, const void* data, size_t size);
    // True when the named file exists (readable or not).
    virtual bool ExistsNamed(std::string_view name) const;
    // Renames "<name>.sav" to "<name>.sav.damaged" in the same folder (replacing an older one)
    // and says so on stderr, so that a file that could not be loaded is never lost to the next
    // save. True when it was moved or there was nothing to move.
    virtual bool MoveAsideNamed(std::string_view name);

    // Creates the save folder (an existing one is fine); true when it exists afterwards.
    virtual bool CreateFolder();

    const std::string& Folder() const { return folder_; }
    // Folder + name + ".sav"; empty for a name that is not a plain file name.
    std::string PathOfName(std::string_view name) const;
    // Plain names only: no separators, no "..", nothing empty.
    static bool IsPlainName(std::string_view name);

protected:
    // Writes the whole file durably (temporary file, then rename over the old one).
    virtual bool WriteFile(const std::string& path, std::span<const uint8_t> bytes);

private:
    std::string folder_;
};

// Creates the storage's folder; called once at engine start.
bool InitSaveStorage(SaveStorage& storage);
