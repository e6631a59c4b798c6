// The map tool's converter: a map's text description becomes the battle's files, the map file
// "GameMap.Hex", the mission "Mission.TXT", the scripts "Script.TXT" and the map list's
// "details.TXT", plus the texts the mission shows.
//
// Description, one directive a line ("//" comments, blank lines skipped):
//   @map <name>            folder name; then key lines "title,<text>", "subtitle,<text>", "theme,<n>"
//   @rows                  one line per map row: a token per column, the terrain letter
//                          (- none, S sea, B blocked, L land, P paved land, H shore, R river)
//                          and the level digit, tokens separated by blanks
//   @features              "<hex>,<sub-type>[,<owner>]"
//   @structures            "<hex>,<type>,<owner>[,<orientation>]"
//   @units                 "<hex>,<UT_ keyword>,<owner>"
//   @hold                  "<hex>" per line: units spawned there for a computer side hold
//   @mission / @script     copied as they stand into "Mission.TXT" / "Script.TXT"
//   @locale                "<key>,<text>" lines for "Locale/eng.TXT"
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int MAP_TOOL_VERSION = 12;
inline constexpr int kThumbnailWidth = 431;
inline constexpr int kThumbnailHeight = 245;

// The size class of a map of that many hexes: below 400 compact, below 1200 medium, else large.
int MapSizeClass(int columns, int rows);

struct MapBuild
{
    std::string name;
    std::string title;
    // The map picker's second line and size class (0 compact, 1 medium, 2 large, by area).
    std::string subtitle;
    int sizeClass = 0;
    int theme = 0;
    int columns = 0;
    int rows = 0;
    std::vector<uint8_t> map;
    std::string mission;
    std::string script;
    std::string details;
    // The map picker's picture of the map (terrain and structures), kThumbnailWidth x
    // kThumbnailHeight, ARGB rows from the top.
    std::vector<uint32_t> thumbnail;
    std::vector<std::pair<std::string, std::string>> locale;
};

// "Locale/eng.TXT" of the maps' texts: "[KEY]" and the text on the next line, per entry.
std::string LocaleText(const std::vector<MapBuild>& builds);
// False with a message naming the line for any fault of the description.
bool BuildMapSource(std::string_view text, int version, MapBuild& out, std::string& error);
// Reads the mission and the scripts back through the battle's readers; false with a message
// when any line the text holds is not taken (an unknown keyword, bad arguments, a lost block).
bool CheckMapTexts(const MapBuild& build, std::string& error);
