// zyfor-pack: packs files of a staging folder into a deterministic zip archive.
//
//   zyfor-pack ARCHIVE STAGING-FOLDER ENTRY...
//
// Each ENTRY is a path relative to the staging folder and becomes the entry of that name.
#include "ZipPack.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: zyfor-pack ARCHIVE STAGING-FOLDER ENTRY...\n");
        return 2;
    }
    const std::filesystem::path staging = argv[2];
    std::vector<PackEntry> entries;
    for (int i = 3; i < argc; ++i) {
        std::ifstream in(staging / argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "zyfor-pack: cannot read %s\n", (staging / argv[i]).string().c_str());
            return 1;
        }
        entries.push_back({argv[i], std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                                         std::istreambuf_iterator<char>())});
    }
    std::vector<uint8_t> zip;
    std::string error;
    if (!PackZip(std::move(entries), zip, error)) {
        std::fprintf(stderr, "zyfor-pack: %s\n", error.c_str());
        return 1;
    }
    // Written beside the target and renamed over it, so a failed run never leaves half an archive.
    const std::filesystem::path target = argv[1];
    const std::filesystem::path temporary = target.string() + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(zip.data()), std::streamsize(zip.size()));
        if (!out) {
            std::fprintf(stderr, "zyfor-pack: cannot write %s\n", temporary.string().c_str());
            return 1;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, target, ec);
    if (ec) {
        std::fprintf(stderr, "zyfor-pack: cannot write %s\n", target.string().c_str());
        return 1;
    }
    return 0;
}
