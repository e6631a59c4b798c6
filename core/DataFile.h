// Where data files come from: the data root (the program's folder), the data folder, opening
// data files through the mounted archives or loose files, whole-file reads, the one-at-a-time
// folder listing, and path helpers.
//
// Paths use forward slashes; a backslash in a data name is a separator too. Loose files are
// found without regard to the case of their names, as archive entries are.
#pragma once

#include "core/DataStream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ArchiveList;
class ByteBuffer;
class EngineString;

// --- The data root and the data folder -------------------------------------------------------

// Data root = the text with any final slash or backslash removed and one "/" added; backslashes
// become forward slashes. "/games/x" and "/games/x/" both give "/games/x/".
void SetDataRoot(std::string_view root);
void SetDataRootString(const EngineString& root);
std::string GetDataRoot();
// The data root, followed by "Data/PC/" while an archive list is active and holds no mounted
// archive.
std::string DataFolder();
// The platform folder for loose files while nothing is mounted.
inline constexpr const char* PlatformDataFolder = "Data/PC/";

// The archive list that reads ask first (owned by the engine). Null: no archives, and the data
// folder is the data root alone.
void SetActiveArchiveList(ArchiveList* list);
ArchiveList* ActiveArchiveList();

// Creates data root + "ShaderCache"; 1 when it was created, 0 when it exists or cannot be made.
int CreateShaderCacheFolder();

// --- Paths ---------------------------------------------------------------------------------

// Splits at the last separator and the last dot after it. The drive is always empty here.
void SplitPath(std::string_view path, std::string* drive, std::string* folder, std::string* name,
               std::string* extension);
// "Units/Trooper/Unit.MDL" gives "Unit.MDL", "Unit" and "Units/Trooper/".
std::string FileNameOfPath(std::string_view path);
std::string BaseNameOfPath(std::string_view path);
std::string FolderOfPath(std::string_view path);
// Cuts an extension: a dot after the last separator and what follows ("Maps/v1.2/Mission"
// keeps its tail).
std::string StripFileExtension(std::string_view path);

// True for a data name that stays inside the data folder: not absolute and without ".."
// components.
bool IsSafeDataName(std::string_view name);

// The disk path of a file, found without regard to the case of each component and with
// backslashes as separators: the existing file's real path, or, when no such file exists,
// the path with the components that do exist resolved (so new files land in existing folders).
std::string ResolveLoosePath(std::string_view path);

// --- Opening streams -------------------------------------------------------------------------

// Full path = data folder + name. Read mode asks the archives for the name, then the disk.
// A name that leaves the data folder is refused. 1 on success.
int OpenDataFile(FileStream& stream, std::string_view name, int mode);
int OpenFileAtPath(std::string_view path, FileStream& stream, int mode);
int OpenFileAtStringPath(const EngineString& path, FileStream& stream);

// --- Whole files -----------------------------------------------------------------------------

// A data file read whole: size bytes followed by a NUL that the size does not count. Null for a
// missing or empty file.
std::unique_ptr<uint8_t[]> ReadWholeFile(std::string_view name, size_t* sizeOut);
std::unique_ptr<uint8_t[]> ReadWholeFile(const EngineString& name, size_t* sizeOut);
// The same into a vector (false for a missing or empty file).
bool ReadDataFile(std::string_view name, std::vector<uint8_t>& out);
// A data file in a new ByteBuffer of capacity max(size, 16 KiB): size = the file's length and
// the cursor just behind the data. Null when the file cannot be opened.
std::unique_ptr<ByteBuffer> LoadFileToBuffer(std::string_view name);
// A file at a disk path, read whole (no archives); false when it cannot be read or is larger
// than maxSize bytes (checked before anything is read).
bool ReadFileAtPath(std::string_view path, std::vector<uint8_t>& out, uint64_t maxSize = UINT64_MAX);

// --- Folder listing (one at a time, process-wide) --------------------------------------------

enum : int
{
    ListingOk = 0,
    ListingNothingFound = 3,
    ListingBusy = 9
};

// Lists data folder + folder for names matching the pattern ("*.zip"; '*' and '?', without
// regard to case). Names come sorted by their upper-cased bytes, so the order is the same on
// every machine. Dot-files are hidden.
int BeginFileListing(std::string_view folder, std::string_view pattern);
// The next name (empty at the end); folders only when includeFolders is set.
std::string NextFileName(bool includeFolders);
int EndFileListing(std::string_view folder);

// The names in a disk folder matching the pattern, sorted as the listing sorts them.
std::vector<std::string> ListFolder(std::string_view folder, std::string_view pattern, bool includeFolders);

// Case-insensitive match of '*' and '?' patterns.
bool MatchFilePattern(std::string_view pattern, std::string_view name);
