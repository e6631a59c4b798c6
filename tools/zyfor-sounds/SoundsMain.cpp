// zyfor-sounds: the project's sound tool. Renders the recipes of data/sounds/ (see
// SoundRecipes.h) to WAV files, the same bytes on every run.
//
//   zyfor-sounds --out <output folder> <recipes.txt>...
//       writes every sound of the recipes under the folder (folders made as needed)
#include "SoundRecipes.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 4 || std::strcmp(argv[1], "--out") != 0) {
        std::fprintf(stderr, "usage: zyfor-sounds --out <output folder> <recipes.txt>...\n");
        return 2;
    }
    const std::filesystem::path folder = argv[2];
    for (int i = 3; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        if (!in) {
            std::fprintf(stderr, "zyfor-sounds: cannot read %s\n", argv[i]);
            return 1;
        }
        std::vector<RenderedSound> sounds;
        std::string error;
        if (!RenderRecipes(text.str(), sounds, error)) {
            std::fprintf(stderr, "zyfor-sounds: %s: %s\n", argv[i], error.c_str());
            return 1;
        }
        for (const RenderedSound& s : sounds) {
            const std::filesystem::path path = folder / s.path;
            std::error_code ec;
            std::filesystem::create_directories(path.parent_path(), ec);
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(s.bytes.data()), std::streamsize(s.bytes.size()));
            if (!out) {
                std::fprintf(stderr, "zyfor-sounds: cannot write %s\n", path.string().c_str());
                return 1;
            }
        }
    }
    return 0;
}
