// The data root, loose-file lookup without regard to case, opening data files, whole-file
// reads, the folder listing and path helpers.
#include "core/DataFile.h"

#include "core/AsciiText.h"

#include "core/ArchiveList.h"
#include "core/ByteBuffer.h"
#include "core/EngineString.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <map>
#include <mutex>

namespace fs = std::filesystem;

namespace {

// Longest path formed from a data name; longer ones are refused.
constexpr size_t MaxPathLength = 4096;
// Largest loose file read whole.
constexpr uint64_t MaxWholeFileSize = uint64_t(1) << 32;

// Guards RootText. Both are function-local statics, built on first use, so the root can be set or
// read while other globals are still being constructed.
std::mutex& RootMutex()
{
    static std::mutex mutex;
    return mutex;
}
std::string& RootText()
{
    static std::string root;
    return root;
}
// Not owned: a list has to stay alive for as long as it is set here.
std::atomic<ArchiveList*> activeList{nullptr};

std::string ForwardSlashes(std::string_view path)
{
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

// Orders names for the listing. Upper-casing matters for characters between the two letter ranges:
// '_' sorts after every letter here, so "aab" comes before "a_b". Bytes compare as unsigned, which
// puts those above 127 after ASCII.
bool LessUpperCased(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = (unsigned char)AsciiUpper(a[i]), y = (unsigned char)AsciiUpper(b[i]);
        if (x != y)
            return x < y;
    }
    // One name is a prefix of the other here, and the shorter goes first.
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b; // names differing only in case: a fixed order all the same
}

// Directory scans for case-insensitive lookups, kept while the folder is unchanged.
struct FolderScan
{
    fs::file_time_type stamp;
    std::vector<std::string> names;
};
// Held for every use of scanCache, including the walk over a cached name list, because another
// thread may replace or clear the entry.
std::mutex scanMutex;
std::map<std::string, FolderScan> scanCache;

// The entry of the folder whose name equals the component without regard to case.
bool FindNoCase(const std::string& folder, const std::string& component, std::string& found)
{
    std::error_code ec;
    const fs::path dir = folder.empty() ? fs::path(".") : fs::path(folder);
    // The time is read before the folder is scanned. If a file is added during the scan, the
    // stored stamp is already old and the next lookup scans again; reading it afterwards could
    // mark an incomplete list as current.
    fs::file_time_type stamp = fs::last_write_time(dir, ec);
    if (ec)
        return false;
    std::lock_guard<std::mutex> guard(scanMutex);
    auto it = scanCache.find(folder);
    if (it == scanCache.end() || it->second.stamp != stamp) {
        FolderScan scan{stamp, {}};
        for (fs::directory_iterator i(dir, ec), end; !ec && i != end; i.increment(ec))
            scan.names.push_back(i->path().filename().string());
        // Directory order differs between file systems. With sorted names, the first match below
        // is the same each time when a folder holds both "Unit.mdl" and "unit.mdl".
        std::sort(scan.names.begin(), scan.names.end());
        // Bounds the memory used: the whole cache is dropped once it holds more than 1024 folders,
        // and later lookups fill it again.
        if (scanCache.size() > 1024)
            scanCache.clear();
        it = scanCache.insert_or_assign(folder, std::move(scan)).first;
    }
    for (const std::string& name : it->second.names)
        if (EqualsNoCaseAscii(name, component)) {
            found = name;
            return true;
        }
    return false;
}

// State of the one listing that can be open. The entries are a snapshot taken when it begins, so
// files created or deleted later do not change what NextFileName returns.
struct Listing
{
    bool open = false;
    std::string folder;
    std::vector<std::pair<std::string, bool>> entries; // name, is a folder
    size_t next = 0;
};
Listing listing;

} // namespace

// --- Data root ---------------------------------------------------------------------------------

void SetDataRoot(std::string_view root)
{
    std::string text = ForwardSlashes(root);
    if (!text.empty() && text.back() == '/')
        text.pop_back();
    text.push_back('/');
    std::lock_guard<std::mutex> guard(RootMutex());
    RootText() = std::move(text);
}

void SetDataRootString(const EngineString& root)
{
    SetDataRoot(root.ToBytes());
}

// Returns a copy made under the lock, so the caller's text stays valid when another thread sets a
// new root.
std::string GetDataRoot()
{
    std::lock_guard<std::mutex> guard(RootMutex());
    return RootText();
}

std::string DataFolder()
{
    std::string folder = GetDataRoot();
    // Loaded once, so the null test and the call use the same list even if the active one is
    // switched in between.
    ArchiveList* list = activeList.load();
    if (list && list->MountedCount() == 0)
        folder += PlatformDataFolder;
    return folder;
}

void SetActiveArchiveList(ArchiveList* list)
{
    activeList.store(list);
}

ArchiveList* ActiveArchiveList()
{
    return activeList.load();
}

int CreateShaderCacheFolder()
{
    std::error_code ec;
    // create_directory makes one level only and returns false without an error when the folder
    // already exists, which gives 0 here.
    return fs::create_directory(fs::path(GetDataRoot() + "ShaderCache"), ec) && !ec ? 1 : 0;
}

// --- Paths -------------------------------------------------------------------------------------

void SplitPath(std::string_view path, std::string* drive, std::string* folder, std::string* name,
               std::string* extension)
{
    // The dot is searched only in the part after the last separator, so dots in folder names are
    // ignored: "a.b/Unit.x.MDL" gives "a.b/", "Unit.x" and ".MDL". The folder keeps its final
    // separator and the extension its dot, so the parts joined give the path again.
    size_t slash = path.find_last_of("/\\");
    std::string_view folderPart =
        slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
    std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    size_t dot = file.find_last_of('.');
    std::string_view base = dot == std::string_view::npos ? file : file.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : file.substr(dot);
    // Each output may be null. The parts are still views into path while the outputs are assigned,
    // so no output may be the string that path refers to.
    if (drive)
        drive->clear();
    if (folder)
        *folder = std::string(folderPart);
    if (name)
        *name = std::string(base);
    if (extension)
        *extension = std::string(ext);
}

std::string FileNameOfPath(std::string_view path)
{
    std::string name, ext;
    SplitPath(path, nullptr, nullptr, &name, &ext);
    return name + ext;
}

std::string BaseNameOfPath(std::string_view path)
{
    std::string name;
    SplitPath(path, nullptr, nullptr, &name, nullptr);
    return name;
}

std::string FolderOfPath(std::string_view path)
{
    std::string folder;
    SplitPath(path, nullptr, &folder, nullptr, nullptr);
    return folder;
}

std::string StripFileExtension(std::string_view path)
{
    size_t slash = path.find_last_of("/\\");
    size_t dot = path.find_last_of('.');
    // A dot before the last separator belongs to a folder. In "Maps/v1.2/Mission" the dot is at 7
    // and the slash at 9, so nothing is cut.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::string(path);
    return std::string(path.substr(0, dot));
}

bool IsSafeDataName(std::string_view name)
{
    // Backslashes are converted first, so that "..\\x" is split into components like "../x".
    std::string text = ForwardSlashes(name);
    if (text.empty() || text.front() == '/' || text.size() > MaxPathLength)
        return false;
    // A colon in second place marks a drive letter, as in "C:/x", which would not be relative to
    // the data folder.
    if (text.size() >= 2 && text[1] == ':')
        return false;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        // Only a whole component counts: "a/../b" is refused, while "a..b" is an ordinary name.
        if (std::string_view(text).substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// First tries the path as spelled, then rebuilds it one component at a time, asking FindNoCase
// only for those that do not exist as written. With "Data/Units" on disk, "data/UNITS/New.txt"
// becomes "Data/Units/New.txt" even though the file itself is missing, so a new file goes into the
// existing folder.
std::string ResolveLoosePath(std::string_view path)
{
    std::string text = ForwardSlashes(path);
    std::error_code ec;
    if (text.empty() || fs::exists(fs::path(text), ec))
        return text;
    std::string resolved = text.front() == '/' ? "/" : "";
    size_t start = text.front() == '/' ? 1 : 0;
    bool lost = false; // a component was missing: the rest stays as given
    while (start < text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        std::string component = text.substr(start, end - start);
        start = end + 1;
        // Doubled slashes leave empty components, which are dropped.
        if (component.empty())
            continue;
        // "." and ".." are copied through without a lookup. After the first missing component
        // nothing below it can exist, so the rest is not searched either.
        if (!lost && component != "." && component != "..") {
            std::string candidate = resolved + component;
            if (!fs::exists(fs::path(candidate), ec)) {
                std::string found;
                if (FindNoCase(resolved, component, found))
                    component = found;
                else
                    lost = true;
            }
        }
        resolved += component;
        // A slash is added only where the input had one, so a trailing slash is kept and none is
        // invented.
        if (end < text.size())
            resolved += '/';
    }
    return resolved;
}

// --- Opening -------------------------------------------------------------------------------------

int OpenDataFile(FileStream& stream, std::string_view name, int mode)
{
    if (!IsSafeDataName(name))
        return 0;
    std::string full = ForwardSlashes(DataFolder() + std::string(name));
    // IsSafeDataName has limited the name alone; the data folder in front of it can still push the
    // full path over the limit.
    if (full.size() > MaxPathLength)
        return 0;
    // Both forms are passed on: archives are asked for the data name, the disk for the full path.
    return stream.Open(full, name, mode);
}

int OpenFileAtPath(std::string_view path, FileStream& stream, int mode)
{
    // The path also stands in for the data name, so in read mode an active archive list is asked
    // for it before the disk.
    return stream.Open(path, path, mode);
}

int OpenFileAtStringPath(const EngineString& path, FileStream& stream)
{
    std::string text = path.ToBytes();
    return stream.Open(text, text, StreamRead);
}

// --- Whole files ---------------------------------------------------------------------------------

std::unique_ptr<uint8_t[]> ReadWholeFile(std::string_view name, size_t* sizeOut)
{
    // Cleared before anything can fail, so a null result comes with a size of 0.
    if (sizeOut)
        *sizeOut = 0;
    FileStream stream;
    if (!OpenDataFile(stream, name, StreamRead))
        return nullptr;
    const int64_t size = stream.Size();
    if (size <= 0 || uint64_t(size) > MaxWholeFileSize)
        return nullptr;
    // The block is zero-filled, and the extra byte becomes the closing NUL. It is never shorter
    // than 4 bytes: a 1-byte file gives that byte and three zeros.
    std::unique_ptr<uint8_t[]> block(new uint8_t[std::max<size_t>(size_t(size) + 1, 4)]());
    if (stream.Read(block.get(), size_t(size)) != size_t(size))
        return nullptr;
    if (sizeOut)
        *sizeOut = size_t(size);
    return block;
}

std::unique_ptr<uint8_t[]> ReadWholeFile(const EngineString& name, size_t* sizeOut)
{
    return ReadWholeFile(name.ToBytes(), sizeOut);
}

bool ReadDataFile(std::string_view name, std::vector<uint8_t>& out)
{
    out.clear();
    FileStream stream;
    if (!OpenDataFile(stream, name, StreamRead))
        return false;
    // An archive entry is already in memory, so its vector is moved out instead of copied. This
    // closes the stream, which is not used again.
    if (stream.IsImage()) {
        out = stream.TakeImage();
        return !out.empty();
    }
    const int64_t size = stream.Size();
    if (size <= 0 || uint64_t(size) > MaxWholeFileSize)
        return false;
    out.resize(size_t(size));
    if (stream.Read(out.data(), out.size()) != out.size()) {
        out.clear();
        return false;
    }
    return true;
}

std::unique_ptr<ByteBuffer> LoadFileToBuffer(std::string_view name)
{
    FileStream stream;
    if (!OpenDataFile(stream, name, StreamRead))
        return nullptr;
    const int64_t size = stream.Size();
    // Unlike ReadWholeFile and ReadDataFile, a size of 0 is accepted and gives a buffer with
    // nothing written to it.
    if (size < 0 || uint64_t(size) > MaxWholeFileSize)
        return nullptr;
    auto buffer = std::make_unique<ByteBuffer>(size_t(size));
    if (size > 0) {
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        if (stream.Read(bytes.data(), bytes.size()) != bytes.size())
            return nullptr;
        buffer->Write(bytes.data(), bytes.size());
    }
    return buffer;
}

bool ReadFileAtPath(std::string_view path, std::vector<uint8_t>& out, uint64_t maxSize)
{
    out.clear();
    std::string resolved = ResolveLoosePath(path);
    std::error_code ec;
    // Folders are turned away here, since on some systems fopen succeeds on a folder.
    if (!fs::is_regular_file(fs::path(resolved), ec))
        return false;
    std::FILE* file = std::fopen(resolved.c_str(), "rb");
    if (!file)
        return false;
    bool ok = false;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        long size = std::ftell(file);
        // The size is checked before the resize, so an oversized file costs no memory. An empty
        // file passes and returns true with out empty, which differs from ReadDataFile.
        if (size >= 0 && uint64_t(size) <= std::min(maxSize, MaxWholeFileSize) &&
            std::fseek(file, 0, SEEK_SET) == 0) {
            out.resize(size_t(size));
            ok = std::fread(out.data(), 1, out.size(), file) == out.size();
        }
    }
    std::fclose(file);
    if (!ok)
        out.clear();
    return ok;
}

// --- Listing -------------------------------------------------------------------------------------

bool MatchFilePattern(std::string_view pattern, std::string_view name)
{
    // Iterative glob with one backtrack point for the last '*'.
    size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        // A direct match moves both positions on. At a '*' the star first stands for nothing, and
        // its place is remembered. On a mismatch the last star takes one more character and
        // matching resumes behind it: for "*.zip" and "a.b.zip" the star grows from "" to "a",
        // fails at 'b', and ends as "a.b".
        if (p < pattern.size() && (pattern[p] == '?' || AsciiUpper(pattern[p]) == AsciiUpper(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // The name is used up, so what is left of the pattern may only be stars, which match nothing.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

namespace {

std::vector<std::pair<std::string, bool>> ScanFolder(std::string_view folder, std::string_view pattern)
{
    std::vector<std::pair<std::string, bool>> entries;
    std::string resolved = ResolveLoosePath(folder);
    std::error_code ec;
    for (fs::directory_iterator i(resolved.empty() ? fs::path(".") : fs::path(resolved), ec), end;
         !ec && i != end; i.increment(ec)) {
        std::string name = i->path().filename().string();
        if (name.empty() || name.front() == '.')
            continue; // hidden, and "." and ".."
        if (!MatchFilePattern(pattern, name))
            continue;
        // A separate error code, because the loop stops when ec is set: an entry whose type cannot
        // be read is listed as a file, and the scan goes on.
        std::error_code typeError;
        entries.emplace_back(name, i->is_directory(typeError));
    }
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return LessUpperCased(a.first, b.first); });
    return entries;
}

} // namespace

std::vector<std::string> ListFolder(std::string_view folder, std::string_view pattern, bool includeFolders)
{
    std::vector<std::string> names;
    for (auto& entry : ScanFolder(folder, pattern))
        if (includeFolders || !entry.second)
            names.push_back(std::move(entry.first));
    return names;
}

int BeginFileListing(std::string_view folder, std::string_view pattern)
{
    // A second listing is refused until EndFileListing closes the first, even when all its names
    // have been handed out.
    if (listing.open)
        return ListingBusy;
    std::string path = DataFolder() + ForwardSlashes(folder);
    if (!path.empty() && path.back() != '/')
        path += '/';
    auto entries = ScanFolder(path, pattern);
    // The listing stays closed here, so a caller told that nothing was found has nothing to end.
    if (entries.empty())
        return ListingNothingFound;
    listing.open = true;
    // Kept as the caller gave it, because EndFileListing compares against this text and not
    // against the full path.
    listing.folder = std::string(folder);
    listing.entries = std::move(entries);
    listing.next = 0;
    return ListingOk;
}

std::string NextFileName(bool includeFolders)
{
    if (!listing.open)
        return std::string();
    while (listing.next < listing.entries.size()) {
        // next moves past skipped folders as well, so each entry is looked at once, whatever
        // includeFolders is on later calls.
        const auto& entry = listing.entries[listing.next++];
        if (includeFolders || !entry.second)
            return entry.first;
    }
    return std::string();
}

int EndFileListing(std::string_view folder)
{
    // The folder has to be the text given to BeginFileListing, apart from case: a listing begun
    // with "Maps" is not ended by "Maps/" and stays open.
    if (!listing.open || !EqualsNoCaseAscii(listing.folder, folder))
        return ListingBusy;
    listing = Listing();
    return ListingOk;
}
