// zyfor-maps: turns map descriptions into the battle's files.
//
//   zyfor-maps --out <folder> [--version 8..12] <map.txt>...
//
// Writes <folder>/Campaigns/Skirmish/<name>/{GameMap.Hex, Mission.TXT, Script.TXT, comic.TXT,
// details.TXT},
// the map list <folder>/Campaigns/Skirmish/standardpassandplaymaps.TXT (in the order given) and
// the texts <folder>/Campaigns/Skirmish/Locale/eng.TXT. Each map's model goes beside its map file
// as Map.MDL and Map.CNT, the models' shared materials and tree mesh under <folder>/Maps/, the
// craters' and shadows' textures under <folder>/Common/. Every mission and
// script is read back through the battle's readers; a line they do not take fails the run.
// A campaign mission's files go to <folder>/Campaigns/<campaign>/<name>/ instead, and each
// campaign gets its "Campaign.TXT", its texts "Locale/eng.TXT" and its map picture
// "CampaignMap.png" (1024 x 1024).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/ImageCodecs.h"
#include "scene/Mesh.h"
#include "tools/zyfor-maps/MapModel.h"
#include "tools/zyfor-maps/MapSource.h"
#include "tools/zyfor-maps/MapTextures.h"

namespace {

bool WriteFile(const std::filesystem::path& path, const void* data, size_t size)
{
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    return bool(out);
}

bool WriteModelFiles(const std::filesystem::path& outDir, const std::vector<MapModelFile>& files)
{
    for (const MapModelFile& f : files)
        if (!WriteFile(outDir / f.path, f.bytes.data(), f.bytes.size()))
            return false;
    return true;
}

bool WriteText(const std::filesystem::path& path, const std::string& text)
{
    return WriteFile(path, text.data(), text.size());
}

// The campaign map: land in squares of two greens with a darker grid every 128 pixels and a
// sea border, the same for every campaign.
bool CampaignMapPicture(std::vector<uint8_t>& png)
{
    constexpr int side = 1024;
    std::vector<uint32_t> pixels(size_t(side) * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            uint32_t c = ((x / 128 + y / 128) % 2) ? 0xFF4E7A3Au : 0xFF5C8A44u;
            if (x % 128 == 0 || y % 128 == 0)
                c = 0xFF3A5A2Au;
            if (x < 32 || y < 32 || x >= side - 32 || y >= side - 32)
                c = 0xFF2A4A7Au;
            pixels[size_t(y) * side + size_t(x)] = c;
        }
    return EncodePng(pixels.data(), side, side, false, png);
}

} // namespace

int main(int argc, char** argv)
{
    std::filesystem::path outDir;
    int version = MAP_TOOL_VERSION;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--out" && i + 1 < argc)
            outDir = argv[++i];
        else if (a == "--version" && i + 1 < argc)
            version = std::atoi(argv[++i]);
        else
            inputs.push_back(a);
    }
    if (outDir.empty() || inputs.empty()) {
        std::fprintf(stderr, "usage: zyfor-maps --out <folder> [--version 8..12] <map.txt>...\n");
        return 2;
    }
    InitMeshTable(256);
    struct TableGuard
    {
        ~TableGuard()
        {
            ShutdownMeshTable();
            FreeMeshBuildBuffers();
        }
    } guard;
    std::filesystem::path skirmish = outDir / "Campaigns" / "Skirmish";
    std::string list = "[MAPS]\r\n";
    std::vector<MapBuild> builds;
    for (const std::string& input : inputs) {
        std::ifstream in(input, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "zyfor-maps: cannot read %s\n", input.c_str());
            return 1;
        }
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        MapBuild build;
        std::string error;
        if (!BuildMapSource(text, version, build, error) || !CheckMapTexts(build, error)) {
            std::fprintf(stderr, "zyfor-maps: %s: %s\n", input.c_str(), error.c_str());
            return 1;
        }
        std::filesystem::path folder = outDir / build.Folder();
        bool ok = WriteFile(folder / "GameMap.Hex", build.map.data(), build.map.size()) &&
                  WriteText(folder / "details.TXT", build.details);
        std::vector<MapModelFile> model;
        if (!BuildMapModel(build, model, error)) {
            std::fprintf(stderr, "zyfor-maps: %s: %s\n", input.c_str(), error.c_str());
            return 1;
        }
        ok = ok && WriteModelFiles(outDir, model);
        if (ok && !build.MissionFile().empty())
            ok = WriteText(folder / "Mission.TXT", build.MissionFile());
        if (ok && !build.script.empty())
            ok = WriteText(folder / "Script.TXT", build.script);
        if (ok && !build.comic.empty())
            ok = WriteText(folder / "comic.TXT", build.comic);
        if (!ok) {
            std::fprintf(stderr, "zyfor-maps: cannot write %s\n", folder.string().c_str());
            return 1;
        }
        if (build.campaign.empty())
            list += build.name + "," + build.title + "\r\n";
        builds.push_back(std::move(build));
    }
    // The skirmish maps' texts, and each campaign's own files.
    std::vector<MapBuild> skirmishBuilds;
    std::map<std::string, std::vector<const MapBuild*>> campaigns;
    std::map<std::string, std::string> titles;
    for (const MapBuild& b : builds) {
        if (b.campaign.empty()) {
            skirmishBuilds.push_back(b);
            continue;
        }
        campaigns[b.campaign].push_back(&b);
        if (!b.campaignTitle.empty())
            titles[b.campaign] = b.campaignTitle;
    }
    std::vector<uint8_t> campaignMap;
    if (!campaigns.empty() && !CampaignMapPicture(campaignMap)) {
        std::fprintf(stderr, "zyfor-maps: the campaign map does not encode\n");
        return 1;
    }
    for (const auto& [name, missions] : campaigns) {
        std::vector<MapBuild> own;
        for (const MapBuild* m : missions)
            own.push_back(*m);
        const std::filesystem::path folder = outDir / "Campaigns" / name;
        const std::string title = titles.count(name) ? titles[name] : name;
        if (!WriteText(folder / "Campaign.TXT", CampaignText(title, missions)) ||
            !WriteText(folder / "Locale" / "eng.TXT", LocaleText(own)) ||
            !WriteFile(folder / "CampaignMap.png", campaignMap.data(), campaignMap.size())) {
            std::fprintf(stderr, "zyfor-maps: cannot write the campaign %s\n", name.c_str());
            return 1;
        }
    }
    std::vector<MapModelFile> common;
    std::string error;
    if (!BuildLevelTextures(common))
        error = "the level textures do not encode";
    else
        BuildMapCommonFiles(common, error);
    if (!error.empty()) {
        std::fprintf(stderr, "zyfor-maps: %s\n", error.c_str());
        return 1;
    }
    if (!WriteModelFiles(outDir, common) || !WriteText(skirmish / "standardpassandplaymaps.TXT", list) ||
        !WriteText(skirmish / "Locale" / "eng.TXT", LocaleText(skirmishBuilds))) {
        std::fprintf(stderr, "zyfor-maps: cannot write the map list\n");
        return 1;
    }
    return 0;
}
