// The map tool's converter and its read-back check.
#include "tools/zyfor-maps/MapSource.h"

#include <charconv>
#include <cstdio>

#include "battle/HexCoord.h"
#include "battle/HexGrid.h"
#include "battle/Level.h"
#include "battle/Mission.h"
#include "battle/MissionScript.h"
#include "core/AsciiText.h"
#include "core/ByteReader.h"
#include "core/ScriptReader.h"

namespace {

// One map cell as gathered from the sections. The rows give terrain, paving and level; later
// sections add the object and the hold flag. The meaning of `subType` depends on `objectKind`: a
// unit type, or a feature or structure number.
struct Cell
{
    uint8_t terrain = TERRAIN_NONE, paved = 0, level = 0, objectKind = 0, subType = 0, owner = 0,
            orientation = 0, hold = 0;
};

// Carriage returns count as blanks, so texts with either line ending read alike. The result is a
// view into the caller's text.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The step at i == s.size() closes the last piece, so even an empty text yields one empty piece
// and element 0 can be read without a test. Two separators in a row give an empty piece between
// them. The pieces are trimmed views, valid only while the source text lives.
std::vector<std::string_view> Split(std::string_view s, char sep)
{
    std::vector<std::string_view> out;
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); ++i)
        if (i == s.size() || s[i] == sep) {
            out.push_back(Trim(s.substr(start, i - start)));
            start = i + 1;
        }
    return out;
}

// The whole piece must be a number: "" and "12x" fail. The second still leaves 12 in `out`, so the
// value counts only when the result is true.
bool ToInt(std::string_view s, int& out)
{
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// 'L' and 'P' are the same terrain and differ only in `paved`. An unknown letter leaves `terrain`
// as it was.
bool TerrainOf(char c, uint8_t& terrain, uint8_t& paved)
{
    paved = 0;
    switch (c) {
    case '-':
        terrain = TERRAIN_NONE;
        return true;
    case 'S':
        terrain = TERRAIN_SEA;
        return true;
    case 'B':
        terrain = TERRAIN_BLOCKED;
        return true;
    case 'L':
        terrain = TERRAIN_LAND;
        return true;
    case 'P':
        terrain = TERRAIN_LAND;
        paved = 1;
        return true;
    case 'H':
        terrain = TERRAIN_SHORE;
        return true;
    case 'R':
        terrain = TERRAIN_RIVER;
        return true;
    default:
        return false;
    }
}

// The height the loader gives a file of any version: half steps of 0.25.
float HeightOf(const Cell& c)
{
    // Counts in half steps: a shore cell of level 3 gives 3 * 2 + 1 = 7, or 1.75. A raised feature
    // on a shore adds both steps. The object must already be set, so heights are worked out after
    // all sections are read.
    int level = c.level * 2;
    if (c.objectKind == CELL_OBJECT_FEATURE && c.subType == FEATURE_RAISED)
        level += 1;
    if (c.terrain == TERRAIN_SHORE)
        level += 1;
    return float(level) * 0.25f;
}

// Per script name, the command lines between its "{" and "}" that hold anything but blanks
// and comments; -1 for a name without a block.
std::vector<int> CountBlockCommands(std::string_view script)
{
    // The last entry doubles as the state: -1 waits for a "{", and 0 or more means the name has
    // had its block, so a second "{" opens nothing. "[A]", "{", two commands, "}", "[B]" gives 2,
    // -1.
    std::vector<int> perBlock;
    bool inside = false;
    for (std::string_view line : Split(script, '\n')) {
        size_t comment = line.find("//");
        if (comment != std::string_view::npos)
            line = Trim(line.substr(0, comment));
        if (line.empty())
            continue;
        if (inside) {
            if (line == "}")
                inside = false;
            else
                ++perBlock.back();
        } else if (line.front() == '[') {
            perBlock.push_back(-1);
        } else if (line == "{" && !perBlock.empty() && perBlock.back() < 0) {
            perBlock.back() = 0;
            inside = true;
        }
    }
    return perBlock;
}

} // namespace

// Reads the text in one pass, with `section` deciding how each line is taken, then writes the map
// file's bytes from the finished cells. `out` is reset first and may be partly filled when the
// result is false.
bool BuildMapSource(std::string_view text, int version, MapBuild& out, std::string& error)
{
    out = MapBuild{};
    if (version < 8 || version > MAP_TOOL_VERSION) {
        error = "version must be 8 to 12";
        return false;
    }
    std::vector<std::vector<Cell>> rows;
    std::string section;
    int lineNo = 0;
    // Returns false so that callers can write `return fail(...)`. It sees `lineNo` by reference
    // and so names the line being read.
    auto fail = [&](const std::string& what) {
        error = "line " + std::to_string(lineNo) + ": " + what;
        return false;
    };
    // Finds a cell among the rows read so far, so "@rows" must come before the sections that name
    // hexes. The pointer goes into `rows` and would dangle once a row is added; callers use it
    // only for the current line.
    auto cellAt = [&](std::string_view name, Cell*& cell) {
        HexCoord h;
        if (!ParseHexCoord(name, h) || h.row >= int(rows.size()) || h.column >= int(rows[h.row].size()) ||
            !IsValidHex(h))
            return false;
        cell = &rows[h.row][h.column];
        return true;
    };
    for (std::string_view raw : Split(text, '\n')) {
        ++lineNo;
        // Parameters drop blank and comment lines, and a line starting with "@" falls through to
        // end the section. `substr` is used because it accepts an empty line, where indexing would
        // not.
        if (section == "params" && Trim(raw).substr(0, 1) != "@" && !Trim(raw).empty() &&
            Trim(raw).substr(0, 2) != "//") {
            out.params.append(Trim(raw));
            out.params += "\r\n";
            continue;
        }
        // These texts keep their blank lines and comments, which is why CountBlockCommands must
        // skip them itself. Indentation is already gone, since Split trims each line.
        if (section == "mission" || section == "script" || section == "comic") {
            if (Trim(raw).substr(0, 1) != "@") {
                std::string& dest = section == "mission"  ? out.mission
                                    : section == "script" ? out.script
                                                          : out.comic;
                dest.append(raw);
                dest += "\r\n";
                continue;
            }
        }
        std::string_view line = Trim(raw);
        if (line.empty() || line.substr(0, 2) == "//")
            continue;
        if (line[0] == '@') {
            // The last word is taken as the map's name, so extra blanks after "@map" do no harm.
            // "@map" alone gives one word and is refused.
            std::vector<std::string_view> words = Split(line.substr(1), ' ');
            section.assign(words[0]);
            if (section == "map") {
                if (words.size() < 2 || words.back().empty())
                    return fail("@map needs a name");
                out.name.assign(words.back());
            } else if (section != "rows" && section != "features" && section != "structures" &&
                       section != "units" && section != "hold" && section != "mission" &&
                       section != "script" && section != "comic" && section != "locale" &&
                       section != "params") {
                return fail("unknown section " + section);
            }
            continue;
        }
        std::vector<std::string_view> f = Split(line, ',');
        // Each key takes exactly two pieces, so a title with a comma in it is refused as a bad
        // key. The empty statement after "theme" is deliberate: ToInt has stored the number within
        // the condition.
        if (section == "map") {
            if (f.size() == 2 && f[0] == "title")
                out.title.assign(f[1]);
            else if (f.size() == 2 && f[0] == "theme" && ToInt(f[1], out.theme))
                ;
            else if (f.size() == 2 && f[0] == "campaign" && !f[1].empty())
                out.campaign.assign(f[1]);
            else if (f.size() == 2 && f[0] == "campaigntitle")
                out.campaignTitle.assign(f[1]);
            else
                return fail("bad map key");
        } else if (section == "rows") {
            // A cell is two characters, terrain letter and level digit: "H3" is shore at level 3.
            // Runs of blanks between cells give empty pieces, which are skipped.
            std::vector<Cell> row;
            for (std::string_view token : Split(line, ' ')) {
                if (token.empty())
                    continue;
                Cell c;
                if (token.size() != 2 || !TerrainOf(token[0], c.terrain, c.paved) || token[1] < '0' ||
                    token[1] > '9')
                    return fail("bad cell " + std::string(token));
                c.level = uint8_t(token[1] - '0');
                row.push_back(c);
            }
            if (!rows.empty() && row.size() != rows[0].size())
                return fail("rows differ in length");
            // The row is complete but not yet added, so its length may equal the column limit
            // while the row count must still be below its own.
            if (row.size() > HEX_COLUMNS || rows.size() >= HEX_ROWS)
                return fail("map larger than 48 x 38");
            rows.push_back(row);
        } else if (section == "features" || section == "structures" || section == "units") {
            Cell* c = nullptr;
            // Owner and orientation stay 0 for features and structures that leave them out. A unit
            // start must name its owner, and its orientation stays 0.
            int a = 0, owner = 0, orientation = 0;
            if (f.size() < 2 || !cellAt(f[0], c))
                return fail("bad hex");
            if (section == "units") {
                a = ParseUnitType(f[1]);
                if (a == 0 || f.size() < 3 || !ToInt(f[2], owner))
                    return fail("bad unit start");
                c->objectKind = CELL_OBJECT_UNIT_START;
            } else {
                if (!ToInt(f[1], a) || (f.size() > 2 && !ToInt(f[2], owner)) ||
                    (f.size() > 3 && !ToInt(f[3], orientation)))
                    return fail("bad numbers");
                // A cell holds one object, so a later line for the same hex replaces the earlier
                // one, whichever section it comes from.
                c->objectKind = section == "features" ? CELL_OBJECT_FEATURE : CELL_OBJECT_STRUCTURE;
            }
            // Checked before the casts below, which would silently turn 256 into 0.
            if (owner < 0 || owner > 4 || a < 0 || a > 255 || orientation < 0 || orientation > 255)
                return fail("value out of range");
            c->subType = uint8_t(a);
            c->owner = uint8_t(owner);
            c->orientation = uint8_t(orientation);
        } else if (section == "hold") {
            Cell* c = nullptr;
            if (!cellAt(f[0], c))
                return fail("bad hex");
            // Hold is a flag beside the object, so a cell can have both. It reaches the file only
            // from version 11 on.
            c->hold = 1;
        } else if (section == "locale") {
            // Cuts the line at its first comma instead of using the split pieces, so the text may
            // hold commas: "KEY,Hello, world" gives "Hello, world".
            size_t comma = line.find(',');
            if (comma == std::string_view::npos)
                return fail("locale lines are key,text");
            out.locale.emplace_back(std::string(Trim(line.substr(0, comma))),
                                    std::string(Trim(line.substr(comma + 1))));
        } else {
            // Reached only while `section` is empty, before the first "@" line.
            return fail("text outside a section");
        }
    }
    if (out.name.empty() || rows.empty())
        return fail("no @map name or no rows");
    out.rows = int(rows.size());
    out.columns = int(rows[0].size());

    // The order of the writes and their version tests are the file layout. Each cell has 7 fields
    // in version 8, 8 in versions 9 and 10 (the height), 9 in version 11 (hold) and 10 in version
    // 12 (a zero byte).
    ByteWriter w;
    w.U16(uint16_t(version));
    w.U8(uint8_t(out.columns));
    w.U8(uint8_t(out.rows));
    if (version >= 10) {
        w.U8(uint8_t(out.theme));
        w.U8(0);
    }
    // Cells go out row by row, after a header that gives the columns before the rows.
    for (const std::vector<Cell>& row : rows)
        for (const Cell& c : row) {
            if (version >= 9)
                w.F32(HeightOf(c));
            w.U8(c.terrain);
            w.U8(c.paved);
            w.U8(c.level);
            w.U8(c.objectKind);
            w.U8(c.subType);
            w.U8(c.owner);
            w.U8(c.orientation);
            if (version >= 11)
                w.U8(c.hold);
            if (version >= 12)
                w.U8(0);
        }
    out.map = w.Bytes();
    out.details = "[DETAILS]\r\nTITLE," + out.title + "\r\nFOLDER," + out.name + "\r\nSIZE," +
                  std::to_string(out.columns) + "," + std::to_string(out.rows) + "\r\n";
    return true;
}

std::string LocaleText(const std::vector<MapBuild>& builds)
{
    // Entries follow the order of the maps and of their lines; a key used twice is written twice.
    std::string text;
    for (const MapBuild& b : builds)
        for (const auto& [key, value] : b.locale)
            text += "[" + key + "]\r\n" + value + "\r\n";
    return text;
}

// Loads the built texts through the game's own classes and compares what they kept with what was
// written, since a line the loader does not accept shows only as a lower count. An empty mission
// or script is not checked.
bool CheckMapTexts(const MapBuild& build, std::string& error)
{
    Level level;
    if (!level.LoadLevelWithMap("MapTool/NoSuchFolder", build.map)) {
        error = build.name + ": the map file does not read back";
        return false;
    }
    auto open = [](ScriptReader& r, const std::string& text) {
        // The span covers the string's own memory, so the text must outlive the reader; here it
        // belongs to `build`.
        r.OpenBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                    "check");
    };
    if (!build.mission.empty()) {
        ScriptReader r;
        open(r, build.mission);
        // The mission must be loaded before the survivor flag and the condition counts are asked
        // for below.
        level.LoadMissionFrom(r);
        // Each condition line of a section must have become an entry.
        for (bool win : {true, false}) {
            const char* a = win ? "WIN" : "LOSE";
            const char* b = win ? "ENDWIN" : "ENDLOSE";
            // A fresh reader over the same text counts the lines independently of the level's own
            // reading. A missing section counts as 0 lines and must then match 0 conditions.
            ScriptReader all;
            open(all, build.mission);
            int lines = 0;
            if (auto sub = all.SubReader(true, a, b))
                while (!sub->ReadLine().IsEmpty())
                    ++lines;
            // In survivor mode the win lines are not compared; the lose lines still are.
            if (win && level.IsSurvivorMode())
                continue;
            if (lines != level.GetConditionCount(win)) {
                error = build.name + ": Mission " + a + " lost lines";
                return false;
            }
        }
    }
    if (!build.script.empty()) {
        ScriptReader r;
        open(r, build.script);
        MissionScriptSet& set = *level.GetScriptSet();
        set.LoadFrom(r);
        std::vector<int> perBlock = CountBlockCommands(build.script);
        int blocks = int(perBlock.size());
        // Comparing the number of blocks first makes every index in the loop below valid for both
        // lists.
        if (blocks != set.GetScriptCount()) {
            error = build.name + ": Script lost a block";
            return false;
        }
        // Compared block by block, so a line lost in one script cannot be hidden by an extra one
        // in another. The message names the script concerned.
        for (int i = 0; i < blocks; ++i)
            if (set.GetScript(i)->GetCommandCount() != perBlock[i]) {
                error = build.name + ": Script " + set.GetScript(i)->GetName() + " dropped a line";
                return false;
            }
    }
    return true;
}

// The folder names are listed in the order given, and the closing line is written even when there
// are no missions. The pointers must not be null.
std::string CampaignText(const std::string& title, const std::vector<const MapBuild*>& missions)
{
    std::string out = "[LISTBOXNAME]\r\n" + title + "\r\n[MISSIONORDER]\r\n";
    for (const MapBuild* m : missions)
        out += m->name + "\r\n";
    out += "MISSIONORDEREND\r\n";
    return out;
}
