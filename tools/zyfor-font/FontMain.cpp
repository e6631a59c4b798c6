// zyfor-font: makes the game's bitmap fonts from a description (tools/zyfor-font/FontMaker.h).
//
//   zyfor-font [--version 1|2|3] [--faces FOLDER] DESCRIPTION OUTPUT-FOLDER
//
// writes OUTPUT-FOLDER/<name>.QGL and OUTPUT-FOLDER/<name>.png for every font of the
// description; faces are looked for in FOLDER (default: the DejaVu folder of fonts-dejavu-core).
#include "FontMaker.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Font names may hold folders ("Common/TinyFont"), so the parent is made first. Its error code is
// dropped on purpose: if the folder is missing, the stream fails to open, the write does nothing
// and the result is false.
bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

int Usage()
{
    std::fprintf(stderr, "usage: zyfor-font [--version 1|2|3] [--faces FOLDER] DESCRIPTION OUTPUT-FOLDER\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Version 2 stores pair advances in two bytes; version 1 would clamp them to one.
    int version = 2;
    std::string faces = "/usr/share/fonts/truetype/dejavu";
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        // An option given last, without its value, fails this test and ends in the '-' branch as a
        // usage error. A version that is no number becomes 0 through atoi and is refused by the
        // range check below.
        if (!std::strcmp(argv[i], "--version") && i + 1 < argc) {
            version = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--faces") && i + 1 < argc) {
            faces = argv[++i];
        } else if (argv[i][0] == '-') {
            return Usage();
        } else {
            positional.push_back(argv[i]);
        }
    }
    if (positional.size() != 2 || version < 1 || version > 3)
        return Usage();

    std::ifstream in(positional[0], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "zyfor-font: cannot read %s\n", positional[0].c_str());
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<FontSpec> specs;
    std::string error;
    if (!ReadFontList(text, specs, error)) {
        std::fprintf(stderr, "zyfor-font: %s: %s\n", positional[0].c_str(), error.c_str());
        return 1;
    }
    const std::filesystem::path output = positional[1];
    // Each font is written as soon as it is made, so a failure leaves the files of the fonts
    // before it on disk.
    for (FontSpec& spec : specs) {
        // An absolute face path in the description replaces the folder when joined; a relative one
        // is looked up inside it.
        spec.face = (std::filesystem::path(faces) / spec.face).string();
        MadeFont made;
        if (!MakeFont(spec, version, made, error)) {
            std::fprintf(stderr, "zyfor-font: %s: %s\n", spec.name.c_str(), error.c_str());
            return 1;
        }
        if (!WriteFile(output / (spec.name + ".QGL"), made.qgl) ||
            !WriteFile(output / (spec.name + ".png"), made.png)) {
            std::fprintf(stderr, "zyfor-font: cannot write %s\n", spec.name.c_str());
            return 1;
        }
    }
    return 0;
}
