// The save storage in the user's data folder: $XDG_DATA_HOME/<title>/, else
// ~/.local/share/<title>/, created with mode 0700. Files are written to a temporary file that
// is flushed to disk and renamed over the old one, so a failed save never loses the old file.
#pragma once

#include "core/SaveStorage.h"

#include <memory>
#include <string>
#include <string_view>

class PosixSaveStorage : public SaveStorage
{
public:
    explicit PosixSaveStorage(std::string_view folder) : SaveStorage(folder) {}

    bool CreateFolder() override;

protected:
    bool WriteFile(const std::string& path, std::span<const uint8_t> bytes) override;
};

// The save folder of a product title (with a final "/"); empty when neither $XDG_DATA_HOME nor
// $HOME is set.
std::string SaveFolderForTitle(std::string_view title);
// The storage for a title; a non-empty folder overrides the user's data folder (for tests).
std::unique_ptr<SaveStorage> CreatePosixSaveStorage(std::string_view title, std::string_view folder = {});
