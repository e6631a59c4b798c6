// Loading and running the mission scripts.
#include "battle/MissionScript.h"

#include <cstdio>

#include "battle/HexGrid.h"
#include "battle/Level.h"
#include "battle/TeamList.h"
#include "core/AsciiText.h"
#include "core/ScriptReader.h"

namespace {

// Turns script text into runnable command lists and runs them. Loading reads named blocks from a
// reader, splits each line into a keyword and arguments, and has the command factory build an
// object that the script then owns. A script advances by executing commands until one asks to
// wait, so Start may finish it at once or leave it for later StepAll calls. The set owns the
// scripts and holds the unit and location names that commands share, so it must outlive them.
bool IsKeywordBreak(char c)
{
    return c == ',' || c == ' ' || c == '\t' || c == '(' || c == ')';
}
bool IsArgumentBreak(char c)
{
    // A blank is no break here, so arguments may contain blanks: "MOVE(Tank One,5)" gives the
    // keyword MOVE and the arguments "Tank One" and "5".
    return c == ',' || c == '\t' || c == '(' || c == ')';
}

} // namespace

bool TokenizeScriptLine(std::string_view line, ScriptArgs& out)
{
    // Every argument goes, not only the count: commands read arguments past the count as
    // empty, so a short line must not see what a longer one before it left there.
    out.count = 0;
    out.keyword.clear();
    for (std::string& a : out.args)
        a.clear();
    size_t i = 0;
    while (i < line.size() && IsKeywordBreak(line[i]))
        ++i;
    size_t start = i;
    while (i < line.size() && !IsKeywordBreak(line[i]))
        ++i;
    if (i == start)
        return false;
    out.keyword.assign(line.substr(start, i - start));
    while (i < line.size() && out.count < SCRIPT_MAX_ARGS) {
        while (i < line.size() && IsArgumentBreak(line[i]))
            ++i;
        start = i;
        while (i < line.size() && !IsArgumentBreak(line[i]))
            ++i;
        // Only separators were left, such as a closing parenthesis; without this stop an empty
        // argument would be counted.
        if (i == start)
            break;
        out.args[out.count++].assign(line.substr(start, i - start));
    }
    return true;
}

// ---- MissionScript ----------------------------------------------------------------------------

int MissionScript::Start()
{
    running_ = 1;
    index_ = 0;
    // Cleared before Step, which returns at once on a finished script. The command objects
    // themselves are not reset on a restart.
    done_ = 0;
    Step();
    if (done_)
        running_ = 0;
    return done_;
}

// Runs commands back to back within one call. If the first two return 1 and 2 and the third
// returns 0, index_ stays at 2 and the next call executes that third command again.
int MissionScript::Step()
{
    if (done_)
        return 1;
    for (;;) {
        // The first empty slot ends the script; the bound check keeps the index inside the array.
        ScriptCommand* command = index_ < SCRIPT_COMMAND_SLOTS ? commands_[index_].get() : nullptr;
        if (!command) {
            done_ = 1;
            running_ = 0;
            return 1;
        }
        if (command->Execute() == 0)
            return 0;
        ++index_;
    }
}

bool MissionScript::Append(std::unique_ptr<ScriptCommand> command)
{
    if (!command || IsFull())
        return false;
    // Filled without gaps, since Step takes a null slot as the end.
    commands_[count_++] = std::move(command);
    return true;
}

int ParseScriptBlock(MissionScript& script, ScriptReader& reader, MissionScriptSet& set)
{
    EngineString line = reader.ReadLine();
    if (!line.EqualsText("{")) {
        reader.ReportError("Syntax Error: Missing {");
        return 0;
    }
    ScriptArgs args;
    for (;;) {
        // Checked before the closing brace is read, so a block may keep at most 127 commands.
        if (script.IsFull())
            return 0;
        line = reader.ReadLine();
        if (line.EqualsText("}"))
            return 1;
        if (line.IsEmpty())
            return 0;
        // A longer line is dropped whole: cut short, an argument could read as another.
        if (line.Length() > SCRIPT_LINE_MAX)
            continue;
        if (!TokenizeScriptLine(line.ToBytes(), args))
            continue;
        // An unknown keyword or refused arguments cost only this line; the rest of the block still
        // loads.
        std::unique_ptr<ScriptCommand> command = MakeScriptCommand(args.keyword, set);
        if (!command || !command->Parse(args))
            continue;
        script.Append(std::move(command));
    }
}

// ---- MissionScriptSet --------------------------------------------------------------------------

MissionScriptSet::MissionScriptSet(Level& level, std::string_view folder) : level_(level), folder_(folder) {}

MissionScriptSet::~MissionScriptSet() = default;

void MissionScriptSet::Load()
{
    ScriptReader reader;
    if (!reader.Open(folder_ + "/Script"))
        return;
    LoadFrom(reader);
}

void MissionScriptSet::LoadFrom(ScriptReader& reader)
{
    while (count_ < SCRIPT_SET_SLOTS) {
        EngineString name = reader.NextBlockName();
        if (name.IsEmpty())
            return;
        auto script = std::make_unique<MissionScript>(name.ToBytes());
        // A rejected block takes no slot, and the search for the next name goes on from where its
        // parsing stopped.
        if (ParseScriptBlock(*script, reader, *this))
            scripts_[count_++] = std::move(script);
    }
}

// When names repeat, ignoring case, the script loaded first wins.
MissionScript* MissionScriptSet::FindScript(std::string_view name) const
{
    for (int i = 0; i < count_; ++i)
        if (EqualsNoCaseAscii(scripts_[i]->GetName(), name))
            return scripts_[i].get();
    return nullptr;
}

// An id of 0 marks a free entry, so setting a known name to 0 releases its slot. With the table
// full, a new name is not stored.
void MissionScriptSet::SetUnit(std::string_view name, int unitId)
{
    for (NamedUnit& u : units_)
        if (u.id != 0 && EqualsNoCaseAscii(u.name, name)) {
            u.id = unitId;
            return;
        }
    for (NamedUnit& u : units_)
        if (u.id == 0) {
            u.name.assign(name);
            u.id = unitId;
            return;
        }
}

int MissionScriptSet::FindUnit(std::string_view name) const
{
    for (const NamedUnit& u : units_)
        if (u.id != 0 && EqualsNoCaseAscii(u.name, name))
            return u.id;
    return 0;
}

void MissionScriptSet::SetLocation(std::string_view name, HexCoord hex)
{
    for (NamedLocation& l : locations_)
        if (!l.name.empty() && EqualsNoCaseAscii(l.name, name)) {
            l.hex = hex;
            return;
        }
    for (NamedLocation& l : locations_)
        if (l.name.empty()) {
            l.name.assign(name);
            l.hex = hex;
            return;
        }
}

// Leaves out untouched when the name is unknown.
int MissionScriptSet::FindLocation(std::string_view name, HexCoord& out) const
{
    for (const NamedLocation& l : locations_)
        if (!l.name.empty() && EqualsNoCaseAscii(l.name, name)) {
            out = l.hex;
            return 1;
        }
    return 0;
}

void MissionScriptSet::RunDayStart(int day)
{
    // Happens every day, even when no script exists for it. Day 3 looks for DAY3_START.
    level_.GetHexGrid().ClearScriptReservations();
    char name[32];
    std::snprintf(name, sizeof(name), "DAY%i_START", day);
    if (MissionScript* s = FindScript(name))
        s->Start();
}

void MissionScriptSet::RunCellTrigger(HexCoord hex)
{
    const HexGrid& grid = level_.GetHexGrid();
    MissionScript* script = IsValidHex(hex) ? grid.GetCell(hex)->triggerScript : nullptr;
    // Both names are set before Start, because the script's first commands may run, and look them
    // up, inside that call.
    if (TeamList* list = level_.GetTeamList())
        if (Unit* unit = list->FindUnitAt(hex))
            SetUnit("INPUTUNIT", unit->GetId());
    SetLocation("INPUTLOC", hex);
    if (script)
        script->Start();
}

int MissionScriptSet::IsAnyRunning() const
{
    for (int i = 0; i < count_; ++i)
        if (scripts_[i]->IsRunning())
            return 1;
    return 0;
}

// Returns 0 only if a script still waits after its step; with nothing running the answer is 1.
int MissionScriptSet::StepAll()
{
    int all = 1;
    for (int i = 0; i < count_; ++i)
        if (scripts_[i]->IsRunning() && scripts_[i]->Step() == 0)
            all = 0;
    return all;
}
