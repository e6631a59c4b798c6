// A map's mission scripts: named lists of commands that run from first to last, waiting on the
// commands that take time, started when a day begins or when a unit enters a trigger hex. The
// set also keeps the names that scripts give to units and locations.
//
// Commands reach the level, its team list and the hosts through the set they were made for,
// never through a global. A trigger runs inside the move update of the unit that entered the
// hex: RunCellTrigger starts the script at once, and no command deletes an order or keeps one
// past its Execute (the unit disposes of orders it replaces or cancels, after the running one
// returns).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "battle/HexCoord.h"
#include "core/EngineString.h"

class Level;
class MissionScriptSet;
class ScriptReader;

inline constexpr int SCRIPT_MAX_ARGS = 8;
inline constexpr int SCRIPT_COMMAND_SLOTS = 128;
inline constexpr int SCRIPT_SET_SLOTS = 64;
inline constexpr int SCRIPT_NAMED_UNITS = 128;
inline constexpr int SCRIPT_NAMED_LOCATIONS = 2;
inline constexpr int SCRIPT_LINE_MAX = 255;

// One tokenized command line; arguments past the count are empty.
struct ScriptArgs
{
    int count = 0;
    std::string keyword;
    std::string args[SCRIPT_MAX_ARGS];
};

// The keyword split at commas, blanks, tabs and parentheses, the arguments at commas, tabs and
// parentheses only; at most eight arguments. False when the line holds no token.
bool TokenizeScriptLine(std::string_view line, ScriptArgs& out);

class ScriptCommand
{
public:
    explicit ScriptCommand(MissionScriptSet& set) : set_(set) {}
    virtual ~ScriptCommand() = default;
    ScriptCommand(const ScriptCommand&) = delete;
    ScriptCommand& operator=(const ScriptCommand&) = delete;

    // 1: the line is good; 0: drop it.
    virtual int Parse(const ScriptArgs& args) = 0;
    // 0: run me again at the next step; 1: finished; 2: finished without doing the work.
    virtual int Execute() = 0;

protected:
    MissionScriptSet& set_;
};

// The command of the keyword (case ignored); null for no command.
std::unique_ptr<ScriptCommand> MakeScriptCommand(std::string_view keyword, MissionScriptSet& set);

class MissionScript
{
public:
    explicit MissionScript(std::string name) : name_(std::move(name)) {}

    const std::string& GetName() const { return name_; }
    // Returns the done flag; starting a running script starts it again.
    int Start();
    int Step();
    int IsRunning() const { return running_; }
    int IsDone() const { return done_; }
    int GetCommandCount() const { return count_; }
    // False (the command dropped) once every slot is taken. A block that fills every slot is
    // dropped by the parser, so a loaded script always ends with an empty slot.
    bool Append(std::unique_ptr<ScriptCommand> command);
    bool IsFull() const { return count_ >= SCRIPT_COMMAND_SLOTS; }

private:
    std::string name_;
    int done_ = 0;
    int running_ = 0;
    int index_ = 0;
    int count_ = 0;
    std::unique_ptr<ScriptCommand> commands_[SCRIPT_COMMAND_SLOTS];
};

// Parses the block after a script's name: "{", command lines, "}". 0 drops the script.
int ParseScriptBlock(MissionScript& script, ScriptReader& reader, MissionScriptSet& set);

class MissionScriptSet
{
public:
    MissionScriptSet(Level& level, std::string_view folder);
    ~MissionScriptSet();
    MissionScriptSet(const MissionScriptSet&) = delete;
    MissionScriptSet& operator=(const MissionScriptSet&) = delete;

    Level& GetLevel() const { return level_; }
    // Reads "<folder>/Script"; a missing file leaves the set empty.
    void Load();
    void LoadFrom(ScriptReader& reader);

    MissionScript* FindScript(std::string_view name) const;
    int GetScriptCount() const { return count_; }
    MissionScript* GetScript(int i) const { return i >= 0 && i < count_ ? scripts_[i].get() : nullptr; }

    void SetUnit(std::string_view name, int unitId);
    int FindUnit(std::string_view name) const;
    void SetLocation(std::string_view name, HexCoord hex);
    int FindLocation(std::string_view name, HexCoord& out) const;

    void RunDayStart(int day);
    void RunCellTrigger(HexCoord hex);
    int IsAnyRunning() const;
    int StepAll();

private:
    Level& level_;
    std::string folder_;
    std::unique_ptr<MissionScript> scripts_[SCRIPT_SET_SLOTS];
    int count_ = 0;
    struct NamedUnit
    {
        std::string name;
        int id = 0;
    } units_[SCRIPT_NAMED_UNITS];
    struct NamedLocation
    {
        std::string name;
        HexCoord hex;
    } locations_[SCRIPT_NAMED_LOCATIONS];
};
