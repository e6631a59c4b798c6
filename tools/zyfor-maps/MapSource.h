// The map tool's converter: a map's text description becomes the battle's files, the map file
// "GameMap.Hex", the mission "Mission.TXT", the scripts "Script.TXT" and the map list's
// "details.TXT", plus the texts the mission shows.
//
// Description, one directive a line ("//" comments, blank lines skipped):
//   @map <name>            folder name; then key lines "title,<text>", "theme,<n>"
//   @rows                  one line per map row: a token per column, the terrain letter
//                          (- none, S sea, B blocked, L land, P paved land, H shore, R river)
//                          and the level digit, tokens separated by blanks
//   @features              "<hex>,<sub-type>[,<owner>]"
//   @structures            "<hex>,<type>,<owner>[,<orientation>]"
//   @units                 "<hex>,<UT_ keyword>,<owner>"
//   @hold                  "<hex>" per line: units spawned there for a computer side hold
//   @mission / @script     copied as they stand into "Mission.TXT" / "Script.TXT"
//   @comic                 copied as it stands into "comic.TXT" (the mission's comic dialogue)
//   @locale                "<key>,<text>" lines for "Locale/eng.TXT"
//   @params                a campaign mission's parameter lines, written as the "[PARAMS]"
//                          block of its "Mission.TXT"
// A campaign mission names its campaign in the @map keys ("campaign,<folder name>", and once per
// campaign "campaigntitle,<title>"): its files then go to "Campaigns/<campaign>/<name>/" and the
// campaign's "Campaign.TXT" lists its missions in the order given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int MAP_TOOL_VERSION = 12;

struct MapBuild
{
    std::string name;
    std::string title;
    int theme = 0;
    int columns = 0;
    int rows = 0;
    std::vector<uint8_t> map;
    std::string mission;
    std::string script;
    std::string comic;
    std::string details;
    std::vector<std::pair<std::string, std::string>> locale;
    // A campaign mission: the campaign's folder name, its title (given by one of its missions)
    // and the mission's parameter lines.
    std::string campaign;
    std::string campaignTitle;
    std::string params;

    // "Campaigns/Skirmish/<name>", or "Campaigns/<campaign>/<name>" for a campaign mission.
    std::string Folder() const
    {
        return "Campaigns/" + (campaign.empty() ? std::string("Skirmish") : campaign) + "/" + name;
    }
    // The mission text with the parameter block after it.
    std::string MissionFile() const
    {
        return params.empty() ? mission : mission + "[PARAMS]\r\n" + params + "ENDPARAMS\r\n";
    }
};

// "Campaign.TXT" of one campaign's missions (in the order given).
std::string CampaignText(const std::string& title, const std::vector<const MapBuild*>& missions);

// "Locale/eng.TXT" of the maps' texts: "[KEY]" and the text on the next line, per entry.
std::string LocaleText(const std::vector<MapBuild>& builds);
// False with a message naming the line for any fault of the description.
bool BuildMapSource(std::string_view text, int version, MapBuild& out, std::string& error);
// Reads the mission and the scripts back through the battle's readers; false with a message
// when any line the text holds is not taken (an unknown keyword, bad arguments, a lost block).
bool CheckMapTexts(const MapBuild& build, std::string& error);
