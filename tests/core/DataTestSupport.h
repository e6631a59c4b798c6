// Helpers for the data-access tests: a scratch folder, file writing, and a small zip writer of
// the tests' own (independent of the reader), able to make archives whose every field a test
// can choose (data descriptors, encrypted flags, unknown methods, long comments).
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace datatest {

inline std::vector<uint8_t> Bytes(std::string_view text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A fresh folder below the system's temporary folder, removed with everything in it.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        std::random_device random;
        for (;;) {
            path_ = std::filesystem::temp_directory_path() / ("zyfor-data-" + std::to_string(random()));
            if (std::filesystem::create_directory(path_))
                break;
        }
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder with a final "/".
    std::string Root() const { return path_.string() + "/"; }
    std::filesystem::path Path(std::string_view relative) const { return path_ / std::string(relative); }

    // Writes a file (making its folders) and returns its path.
    std::string Write(std::string_view relative, const std::vector<uint8_t>& bytes) const
    {
        std::filesystem::path file = Path(relative);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return file.string();
    }
    std::string Write(std::string_view relative, std::string_view text) const
    {
        return Write(relative, Bytes(text));
    }

private:
    std::filesystem::path path_;
};

inline std::vector<uint8_t> ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::vector<uint8_t> RawDeflate(const std::vector<uint8_t>& data)
{
    z_stream s{};
    deflateInit2(&s, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out(deflateBound(&s, uLong(data.size())) + 16);
    s.next_in = const_cast<Bytef*>(data.data());
    s.avail_in = uInt(data.size());
    s.next_out = out.data();
    s.avail_out = uInt(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

struct ZipEntry
{
    std::string name;
    std::vector<uint8_t> data;
    bool deflate = false;
    // Sizes and CRC left zero in the local header and given in a descriptor after the data.
    bool descriptor = false;
    // Extra general-purpose flag bits (1: encrypted).
    uint16_t flags = 0;
    // A method other than stored or deflated, when non-zero.
    uint16_t method = 0;
    std::string extra;
    std::string comment;
};

inline ZipEntry MakeZipEntry(std::string name, std::string_view data, bool deflate = false,
                             bool descriptor = false, uint16_t flags = 0, uint16_t method = 0)
{
    ZipEntry e;
    e.name = std::move(name);
    e.data = Bytes(data);
    e.deflate = deflate;
    e.descriptor = descriptor;
    e.flags = flags;
    e.method = method;
    return e;
}

class ZipWriter
{
public:
    void Add(ZipEntry entry) { entries_.push_back(std::move(entry)); }
    void Add(std::string name, std::string_view text, bool deflate = false)
    {
        ZipEntry entry;
        entry.name = std::move(name);
        entry.data = Bytes(text);
        entry.deflate = deflate;
        entries_.push_back(std::move(entry));
    }

    std::vector<uint8_t> Finish(std::string_view comment = {}, size_t prefix = 0) const
    {
        std::vector<uint8_t> out(prefix, 'x');
        std::vector<uint8_t> directory;
        for (const ZipEntry& e : entries_) {
            const uint32_t offset = uint32_t(out.size());
            const std::vector<uint8_t> stored = e.deflate ? RawDeflate(e.data) : e.data;
            const uint16_t method = e.method ? e.method : (e.deflate ? 8 : 0);
            const uint32_t crc = uint32_t(crc32(0, e.data.data(), uInt(e.data.size())));
            const uint16_t flags = uint16_t(e.flags | (e.descriptor ? 8 : 0));
            Put32(out, 0x04034b50);
            Put16(out, 20);
            Put16(out, flags);
            Put16(out, method);
            Put32(out, 0); // time, date
            Put32(out, e.descriptor ? 0 : crc);
            Put32(out, e.descriptor ? 0 : uint32_t(stored.size()));
            Put32(out, e.descriptor ? 0 : uint32_t(e.data.size()));
            Put16(out, uint16_t(e.name.size()));
            Put16(out, uint16_t(e.extra.size()));
            PutText(out, e.name);
            PutText(out, e.extra);
            out.insert(out.end(), stored.begin(), stored.end());
            if (e.descriptor) {
                Put32(out, 0x08074b50);
                Put32(out, crc);
                Put32(out, uint32_t(stored.size()));
                Put32(out, uint32_t(e.data.size()));
            }
            Put32(directory, 0x02014b50);
            Put16(directory, 20);
            Put16(directory, 20);
            Put16(directory, flags);
            Put16(directory, method);
            Put32(directory, 0);
            Put32(directory, crc);
            Put32(directory, uint32_t(stored.size()));
            Put32(directory, uint32_t(e.data.size()));
            Put16(directory, uint16_t(e.name.size()));
            Put16(directory, uint16_t(e.extra.size()));
            Put16(directory, uint16_t(e.comment.size()));
            Put16(directory, 0); // disk
            Put16(directory, 0); // internal attributes
            Put32(directory, 0); // external attributes
            Put32(directory, offset);
            PutText(directory, e.name);
            PutText(directory, e.extra);
            PutText(directory, e.comment);
        }
        const uint32_t directoryOffset = uint32_t(out.size());
        out.insert(out.end(), directory.begin(), directory.end());
        Put32(out, 0x06054b50);
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, uint16_t(entries_.size()));
        Put16(out, uint16_t(entries_.size()));
        Put32(out, uint32_t(directory.size()));
        Put32(out, directoryOffset);
        Put16(out, uint16_t(comment.size()));
        PutText(out, comment);
        return out;
    }

    static void Put16(std::vector<uint8_t>& v, uint16_t x)
    {
        v.push_back(uint8_t(x));
        v.push_back(uint8_t(x >> 8));
    }
    static void Put32(std::vector<uint8_t>& v, uint32_t x)
    {
        Put16(v, uint16_t(x));
        Put16(v, uint16_t(x >> 16));
    }
    static void PutText(std::vector<uint8_t>& v, std::string_view s)
    {
        v.insert(v.end(), s.begin(), s.end());
    }

private:
    std::vector<ZipEntry> entries_;
};

// True when a command-line tool can be run.
inline bool HasTool(const char* name)
{
    std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Runs a program of the project with its arguments (each quoted) as a separate process; true
// when it exits with 0. The tool tests compare what a tool's program writes with what the
// test built in its own process, so output that depends on the process (addresses, memory
// left uninitialised, state earlier tests left behind) shows.
inline bool RunProgram(const std::string& program, const std::vector<std::string>& arguments)
{
    std::string command = "'" + program + "'";
    for (const std::string& a : arguments)
        command += " '" + a + "'";
    return std::system(command.c_str()) == 0;
}

} // namespace datatest
