// zyfor-assets: the project's asset tool. Each subcommand turns a text description from data/
// into the engine's file formats, with deterministic output, or shows a file's contents.
//
//   zyfor-assets materials <list.txt> <output folder> [--version N] [--wrapped]
//       writes "<name>.MTL" for every material of the list (folders made as needed)
//   zyfor-assets mesh <box|grid|sphere|lathe|geometry.txt> <out.MDL> [--name NAME] [--version N]
//                [--header] [--tree LEAF] [--octree]
//       writes a mesh file from a generator or a text geometry (see MeshCommands.h)
//   zyfor-assets markers <output folder>
//       draws the hex marker pictures as "Common/<name>.png"
//   zyfor-assets structures <output folder>
//       writes the structure models, the capture marker's spanner and the fireworks (see
//       StructureModels.h)
//   zyfor-assets units <infantry actions.TXT> <output folder>
//       writes the 24 unit models, their materials and animation texts, the projectiles'
//       models, and the particle effects (see UnitModels.h)
//   zyfor-assets textures <output folder>
//       draws the smoke's sprite sheet and the sky's cube faces (see SceneTextures.h)
//   zyfor-assets gui <table.txt> <output folder>
//       draws the GUI atlas "GUI/<table's stem>.png" from its cell table (see GuiAtlases.h)
//   zyfor-assets dump <file.MTL | file.MDL>
//       prints the fields of a material or mesh file
#include "GuiAtlases.h"
#include "MarkerTextures.h"
#include "MaterialList.h"
#include "MeshCommands.h"
#include "MtlWriter.h"
#include "SceneTextures.h"
#include "StructureModels.h"
#include "TrophyModels.h"
#include "UnitModels.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: zyfor-assets materials <list.txt> <output folder> [--version N] [--wrapped]\n"
                 "       zyfor-assets mesh <box|grid|sphere|lathe|geometry.txt> <out.MDL> [--name NAME]\n"
                 "                         [--version N] [--header] [--tree LEAF] [--octree]\n"
                 "       zyfor-assets markers <output folder>\n"
                 "       zyfor-assets structures <output folder>\n"
                 "       zyfor-assets units <infantry actions.TXT> <output folder>\n"
                 "       zyfor-assets textures <output folder>\n"
                 "       zyfor-assets gui <table.txt> <output folder> [<picture name>]\n"
                 "       zyfor-assets dump <file.MTL | file.MDL>\n");
    return 2;
}

int Materials(int argc, char** argv)
{
    if (argc < 4)
        return Usage();
    int version = kCurrentMaterialVersion;
    bool wrapped = false;
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0 && i + 1 < argc)
            version = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--wrapped") == 0)
            wrapped = true;
        else
            return Usage();
    }
    std::string text, error;
    if (!ReadToolFile(argv[2], text)) {
        std::fprintf(stderr, "zyfor-assets: cannot read %s\n", argv[2]);
        return 1;
    }
    std::vector<MaterialListEntry> entries;
    if (!ParseMaterialList(text, entries, &error)) {
        std::fprintf(stderr, "zyfor-assets: %s: %s\n", argv[2], error.c_str());
        return 1;
    }
    for (const MaterialListEntry& e : entries) {
        std::vector<uint8_t> file = WriteMaterialFile(e.fields, version, wrapped, &error);
        if (file.empty()) {
            std::fprintf(stderr, "zyfor-assets: %s: %s\n", e.name.c_str(), error.c_str());
            return 1;
        }
        std::filesystem::path out = std::filesystem::path(argv[3]) / (e.name + ".MTL");
        std::error_code ec;
        std::filesystem::create_directories(out.parent_path(), ec);
        std::ofstream stream(out, std::ios::binary | std::ios::trunc);
        stream.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        if (!stream) {
            std::fprintf(stderr, "zyfor-assets: cannot write %s\n", out.string().c_str());
            return 1;
        }
    }
    return 0;
}

int Dump(int argc, char** argv)
{
    if (argc != 3)
        return Usage();
    std::string bytes;
    if (!ReadToolFile(argv[2], bytes)) {
        std::fprintf(stderr, "zyfor-assets: cannot read %s\n", argv[2]);
        return 1;
    }
    std::string text = DumpMaterialFile(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    if (text.empty()) {
        std::fprintf(stderr, "zyfor-assets: %s is shorter than its version needs\n", argv[2]);
        return 1;
    }
    std::fputs(text.c_str(), stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    if (std::strcmp(argv[1], "materials") == 0)
        return Materials(argc, argv);
    if (std::strcmp(argv[1], "mesh") == 0)
        return RunMeshCommand(argc - 1, argv + 1);
    if (std::strcmp(argv[1], "markers") == 0 || std::strcmp(argv[1], "textures") == 0) {
        if (argc != 3)
            return Usage();
        std::string error;
        const bool markers = std::strcmp(argv[1], "markers") == 0;
        if (!(markers ? WriteMarkerTextures(argv[2], &error) : WriteSceneTextures(argv[2], &error))) {
            std::fprintf(stderr, "zyfor-assets: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (std::strcmp(argv[1], "gui") == 0)
        return RunGuiCommand(argc - 1, argv + 1);
    if (std::strcmp(argv[1], "structures") == 0)
        return RunStructuresCommand(argc - 1, argv + 1);
    if (std::strcmp(argv[1], "units") == 0)
        return RunUnitsCommand(argc - 1, argv + 1);
    if (std::strcmp(argv[1], "trophies") == 0)
        return RunTrophiesCommand(argc - 1, argv + 1);
    if (std::strcmp(argv[1], "dump") == 0) {
        const size_t n = argc >= 3 ? std::strlen(argv[2]) : 0;
        if (n >= 4 &&
            (std::strcmp(argv[2] + n - 4, ".MDL") == 0 || std::strcmp(argv[2] + n - 4, ".mdl") == 0))
            return RunMeshCommand(argc - 1, argv + 1);
        return Dump(argc, argv);
    }
    return Usage();
}
