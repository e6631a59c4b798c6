// The seventeen mission script commands. Each parses its line once, when the script loads, and
// is executed by its running script until it reports that it has finished. Commands keep unit
// ids and look the units up on every execution; they queue orders but never delete one.
#include <cmath>
#include <cstdlib>
#include <string>

#include "battle/AiPlayer.h"
#include "battle/HexGrid.h"
#include "battle/Level.h"
#include "battle/LevelParts.h"
#include "battle/Mission.h"
#include "battle/MissionScript.h"
#include "battle/StringTable.h"
#include "battle/TeamList.h"
#include "battle/UnitServices.h"
#include "core/AsciiText.h"

namespace {

// What Execute returns. BUSY asks to be executed again, so a command that returns it keeps its
// progress in members.
constexpr int DONE = 1;
constexpr int BUSY = 0;
constexpr int NOT_DONE = 2;

// A hex argument: parsed and on the map, else the line is dropped.
bool ParseValidHex(const std::string& text, HexCoord& out)
{
    return ParseHexCoord(text, out) && IsValidHex(out);
}

float ParseSeconds(const std::string& text)
{
    return float(ParseMissionNumber(text));
}

class CommandBase : public ScriptCommand
{
public:
    using ScriptCommand::ScriptCommand;

protected:
    Level& GetLevel() const { return set_.GetLevel(); }
    HexGrid& Grid() const { return set_.GetLevel().GetHexGrid(); }
    // Cells are only read here: the writable lookup would make the next route search look the
    // cells over for changes.
    const HexCell& CellAt(HexCoord hex) const
    {
        const HexGrid& grid = Grid();
        return *grid.GetCell(hex);
    }
    TeamList* Teams() const { return set_.GetLevel().GetTeamList(); }
    const BattleHosts& Hosts() const { return set_.GetLevel().GetHosts(); }
    // Id 0 stands for no unit. The result is also null without a team list, so callers test one
    // pointer for every case.
    Unit* FindById(int id) const
    {
        TeamList* list = Teams();
        return id != 0 && list ? list->FindUnitById(id) : nullptr;
    }
    // Goes from name to id to unit on each call, so a name bound to another unit by SPAWN or
    // ASSIGNUNITNAME takes effect at the next execution.
    Unit* Named(const std::string& name) const { return FindById(set_.FindUnit(name)); }
    Unit* UnitOn(HexCoord hex) const
    {
        TeamList* list = Teams();
        return list ? list->FindUnitAt(hex) : nullptr;
    }
    // The result of queuing an order: a full queue refuses it and the command ends with 2.
    static int Queued(bool ok) { return ok ? DONE : NOT_DONE; }
};

// A command on one named unit.
class NamedUnitCommand : public CommandBase
{
public:
    using CommandBase::CommandBase;
    int Parse(const ScriptArgs& a) override
    {
        name_ = a.args[0];
        return 1;
    }
    // A unit that is not found ends the command as DONE, so Apply can rely on a live reference.
    int Execute() override
    {
        Unit* u = Named(name_);
        return u ? Apply(*u) : DONE;
    }

protected:
    virtual int Apply(Unit& u) = 0;
    std::string name_;
};

// Creates a unit and binds the script's name to its id; this binding is what lets later commands
// find the unit by name.
class SpawnCommand : public CommandBase
{
public:
    using CommandBase::CommandBase;
    int Parse(const ScriptArgs& a) override
    {
        name_ = a.args[0];
        type_ = ParseUnitType(a.args[1]);
        team_ = ParseTeamId(a.args[3]);
        facing_ = ParseTurnDirection(a.args[4]);
        // Type 0, team 5 and facing 6 count as no value here, and the fields start out with them.
        // The arguments run name, type, hex, team, facing.
        return type_ != 0 && ParseValidHex(a.args[2], hex_) && team_ != 5 && facing_ != 6;
    }
    int Execute() override
    {
        TeamList* list = Teams();
        Team* team = list ? list->FindOrCreateTeam(team_) : nullptr;
        int id = team ? team->SpawnUnit(UnitType(type_), hex_, facing_, false, 1.0f) : 0;
        // Id 0 covers a missing list, a missing team and a refused spawn alike. The name is left
        // unbound or keeps its earlier unit.
        if (id == 0)
            return NOT_DONE;
        // The mark stays on the unit until RELINQUISH sets it back to 0.
        if (Unit* u = team->FindUnitById(id))
            u->SetScripted(1);
        set_.SetUnit(name_, id);
        return DONE;
    }

private:
    std::string name_;
    int type_ = 0;
    HexCoord hex_;
    int team_ = 5;
    int facing_ = 6;
};

// Moves a unit, or gets it out of its carrier first. A unit without a carrier gets a plain move
// order. A carried one is sent to the target if that is free, else to a free hex at most one step
// away; failing both, the carrier drives closer and state_ becomes 2. Once the carrier is idle,
// Run starts again with the hex chosen for the unit.
class MoveUnitCommand : public CommandBase
{
public:
    using CommandBase::CommandBase;
    int Parse(const ScriptArgs& a) override
    {
        name_ = a.args[0];
        // INPUTLOC is a location that is looked up in the script set at run time, so no hex is
        // parsed for it here.
        inputLoc_ = EqualsNoCaseAscii(a.args[1], "INPUTLOC");
        return inputLoc_ || ParseValidHex(a.args[1], destination_);
    }
    int Execute() override
    {
        // State 2 means the carrier is on its way. If the unit or its carrier is gone, there is
        // nothing to wait for and Run decides afresh.
        if (state_ == 2) {
            Unit* u = Named(name_);
            Unit* carrier = u ? u->GetCarrier() : nullptr;
            if (carrier && carrier->GetState() != UNIT_IDLE)
                return BUSY;
            // Cleared before Run, which may set it to 2 again for another trip.
            state_ = 0;
        }
        return Run();
    }

private:
    bool Blocked(HexCoord hex, int unitId) const
    {
        if (UnitOn(hex))
            return true;
        // The unit's own reservation does not block it. This matters on the second Run: a hex
        // reserved for unit 17 is still open to unit 17, but taken for unit 18.
        int reservation = CellAt(hex).scriptReservation;
        return reservation != 0 && reservation != unitId;
    }
    int MoveTo(Unit& u, HexCoord hex)
    {
        // Reserved before the unit gets there, so that other script commands looking for a free
        // hex see it as taken in the meantime.
        Grid().SetScriptReservation(hex, u.GetId());
        return Queued(u.QueueAction(MakeMoveAction(hex)));
    }
    int Run()
    {
        Unit* u = Named(name_);
        if (!u)
            return DONE;
        u->SetScripted(1);
        HexCoord dest = destination_;
        if (inputLoc_ && !set_.FindLocation("INPUTLOC", dest))
            return DONE;
        if (!IsValidHex(dest))
            return DONE;
        // Without a carrier, neither occupancy nor reservations are looked at, and no reservation
        // is made.
        Unit* carrier = u->GetCarrier();
        if (!carrier)
            return Queued(u->QueueAction(MakeMoveAction(dest)));
        if (!Blocked(dest, u->GetId()))
            return MoveTo(*u, dest);
        HexCoord free[4];
        // Passed in as the number of places in the array; the loops below use it as the number of
        // hexes found.
        int count = 4;
        if (!Grid().FindFreeHexesNear(dest, free, count))
            return NOT_DONE;
        const HexGrid& grid = Grid();
        Route route;
        // First choice: a free hex that the unit reaches itself in no more than one step. A route
        // of 1 step passes, one of 2 does not. The step count is read only once a route was found.
        for (int i = 0; i < count; ++i)
            if (grid.FindRoute(u->GetHex(), free[i], route, u->GetType(), PATH_BLOCK_UNITS, false) &&
                route.stepCount < 2)
                return MoveTo(*u, free[i]);
        // Second choice: bring the carrier closer. The first free hex that gives it a usable route
        // wins.
        for (int i = 0; i < count; ++i) {
            if (!grid.FindRoute(carrier->GetHex(), free[i], route, carrier->GetType(), PATH_BLOCK_UNITS,
                                true))
                continue;
            RouteHexList hexes;
            HexGrid::RouteToHexList(hexes, route);
            // With one hex or none in the list there is no trip for the carrier, so the next
            // candidate is tried. Otherwise the last entry is its goal, index 4 in a list of five.
            if (hexes.count <= 1)
                continue;
            if (!carrier->QueueAction(MakeMoveAction(hexes.hexes[hexes.count - 1])))
                return NOT_DONE;
            // The next Run must aim at this hex. Clearing inputLoc_ is part of that: with it set,
            // Run would look INPUTLOC up again and overwrite the new target.
            destination_ = free[i];
            inputLoc_ = false;
            // Reserved under the id of the cargo, not of the carrier, because Blocked compares it
            // with the cargo's id after the trip.
            Grid().SetScriptReservation(free[i], u->GetId());
            state_ = 2;
            return BUSY;
        }
        return NOT_DONE;
    }

    std::string name_;
    HexCoord destination_ = NO_HEX;
    bool inputLoc_ = false;
    int state_ = 0;
};

// Sends a carrier to its cargo and has it load. The first execution queues both orders and sets
// state_ to 1; the following ones wait until the carrier is no longer busy.
class PickUpUnitCommand : public CommandBase
{
public:
    using CommandBase::CommandBase;
    int Parse(const ScriptArgs& a) override
    {
        carrierName_ = a.args[0];
        cargoName_ = a.args[1];
        return 1;
    }
    int Execute() override
    {
        // Waits by id, not by name, so that binding the name to another unit meanwhile does not
        // change which carrier is watched. A carrier that is gone ends the wait.
        if (state_ == 1) {
            Unit* carrier = FindById(carrierId_);
            if (carrier && carrier->IsBusy())
                return BUSY;
            state_ = 0;
            return DONE;
        }
        Unit* carrier = Named(carrierName_);
        if (!carrier)
            return DONE;
        carrier->SetScripted(1);
        Unit* cargo = Named(cargoName_);
        if (!cargo)
            return DONE;
        Route route;
        // Without a route the command is finished and no order has been queued.
        if (!Grid().FindRoute(carrier->GetHex(), cargo->GetHex(), route, carrier->GetType(),
                              PATH_IGNORE_UNITS, false))
            return DONE;
        // Both orders or neither: a carrier that walks to its cargo and does not load it would
        // leave the script waiting for nothing.
        if (carrier->GetFreeActionPlaces() < 2)
            return NOT_DONE;
        // Both orders are made before either is queued, so a failure to make one leaves the
        // carrier's queue as it was.
        auto move = MakeRouteMoveAction(route);
        auto load = MakeLoadCargoAction(cargo);
        if (!move || !load)
            return NOT_DONE;
        // The move must come first: the load order is meant for the place where the route ends.
        carrier->QueueAction(std::move(move));
        carrier->QueueAction(std::move(load));
        carrierId_ = carrier->GetId();
        state_ = 1;
        return BUSY;
    }

private:
    std::string carrierName_;
    std::string cargoName_;
    int carrierId_ = 0;
    int state_ = 0;
};

// Queues the unloading of an airborne carrier, after making sure that it ends on a free hex. If
// the last queued move leads to a taken hex, that move is replaced; with no such move, the hex
// below the carrier is tested and a move is added if needed.
class DropUnitCommand : public NamedUnitCommand
{
public:
    using NamedUnitCommand::NamedUnitCommand;

protected:
    int Apply(Unit& carrier) override
    {
        carrier.SetScripted(1);
        if (!carrier.IsAirborne())
            return DONE;
        int place = 0;
        // place is the position of that move in the queue; SetAction uses it to exchange the order
        // without disturbing the others.
        UnitAction* move = carrier.FindLastMoveAction(carrier.GetActionCount(), place);
        HexCoord dest;
        if (move && move->GetDestination(dest)) {
            if (Taken(dest, &carrier)) {
                HexCoord free;
                // The hex is reserved only if the order was really exchanged. When no free hex is
                // found nearby, the unloading is queued all the same.
                if (NearestFree(dest, free) && carrier.SetAction(MakeMoveAction(free), place))
                    Grid().SetScriptReservation(free, carrier.GetId());
            }
        } else if (Taken(carrier.GetHex(), &carrier)) {
            HexCoord free;
            if (NearestFree(carrier.GetHex(), free)) {
                if (!carrier.QueueAction(MakeMoveAction(free)))
                    return NOT_DONE;
                Grid().SetScriptReservation(free, carrier.GetId());
            }
        }
        // A load order without cargo is the drop. It is queued last so that it follows any move.
        return Queued(carrier.QueueAction(MakeLoadCargoAction(nullptr)));
    }

private:
    bool Taken(HexCoord hex, const Unit* self) const
    {
        Unit* on = UnitOn(hex);
        // The carrier itself does not count as an occupant of its own hex, but a script
        // reservation counts whichever unit it is for.
        return (on && on != self) || CellAt(hex).scriptReservation != 0;
    }
    bool NearestFree(HexCoord centre, HexCoord& out) const
    {
        HexCoord found[4]; // the search may write four however few are asked for
        int count = 1;
        if (!Grid().FindFreeHexesNear(centre, found, count) || count < 1)
            return false;
        out = found[0];
        return true;
    }
};

class HotspotCommand : public CommandBase
{
public:
    using CommandBase::CommandBase;
    int Parse(const ScriptArgs& a) override { return ParseValidHex(a.args[0], hex_); }
    int Execute() override
    {
        Grid().SetHotspot(hex_, 1);
        // The six neighbours are marked too. At the map's edge HexNeighbour fails for some
        // directions and those are skipped.
        for (int d = 0; d < 6; ++d) {
            HexCoord n;
            if (HexNeighbour(hex_, d, n))
                Grid().SetHotspot(n, 1);
        }
        return DONE;
    }

private:
    HexCoord hex_;
};

class IntelCommand : public CommandBase
{
public:
    using CommandBase::CommandBase;
    int Parse(const ScriptArgs& a) override
    {
        // Looked up once at load and kept in the command, so execution does not depend on the
        // string table.
        text_ = LookupString(a.args[0].c_str());
        seconds_ = ParseSeconds(a.args[1]);
        // Clamped to 0..3 seconds: 5 shows for 3 and -1 for 0.
        seconds_ = seconds_ < 0.0f ? 0.0f : (seconds_ > 3.0f ? 3.0f : seconds_);
        return 1;
    }
    int Execute() override
    {
        Hosts().Banner().Show(text_, seconds_);
        return DONE;
    }

private:
    EngineString text_;
    float seconds_ = 0.0f;
};

class WaitIntelCommand : public CommandBase
{
public:
    using CommandBase::CommandBase;
    int Parse(const ScriptArgs&) override { return 1; }
    int Execute() override { return Hosts().Banner().IsShowing() ? BUSY : DONE; }
};

class RelinquishCommand : public NamedUnitCommand
{
public:
    using NamedUnitCommand::NamedUnitCommand;
    int Execute() override
    {
        // The release happens once per command. Executed again, it does not take the mark off a
        // unit that another command has since claimed. The flag is set even if the unit was not
        // found.
        if (done_)
            return DONE;
        done_ = true;
        return NamedUnitCommand::Execute();
    }

protected:
    int Apply(Unit& u) override
    {
        u.SetScripted(0);
        return DONE;
    }

private:
    bool done_ = false;
};

class CamScrollCommand : public CommandBase
{
public:
    using CommandBase::CommandBase;
    int Parse(const ScriptArgs& a) override { return ParseValidHex(a.args[0], hex_); }
    int Execute() override
    {
        // The flight is started once and not waited for; the command is finished in the same
        // execution.
        if (!done_)
            Hosts().Camera().FlyToHex(hex_);
        done_ = true;
        return DONE;
    }

private:
    HexCoord hex_;
    bool done_ = false;
};

// Counts its time down over many executions, and only while no action is in progress anywhere in
// the team list.
class PauseCommand : public CommandBase
{
public:
    using CommandBase::CommandBase;
    int Parse(const ScriptArgs& a) override
    {
        left_ = ParseSeconds(a.args[0]);
        return 1;
    }
    int Execute() override
    {
        TeamList* list = Teams();
        if (list && list->IsActionInProgress())
            return BUSY;
        float dt = Hosts().Game().GetDeltaSeconds();
        // A NaN would stay in left_ and the pause would never end; a negative step would lengthen
        // it.
        if (!std::isfinite(dt) || dt < 0.0f)
            dt = 0.0f;
        // At most 0.1 seconds count per execution, so a 2 second hitch does not swallow a short
        // pause.
        left_ -= dt > 0.1f ? 0.1f : dt;
        if (left_ <= 0.0f) {
            left_ = 0.0f;
            return DONE;
        }
        return BUSY;
    }

private:
    float left_ = 0.0f;
};

class KillUnitCommand : public NamedUnitCommand
{
public:
    using NamedUnitCommand::NamedUnitCommand;

protected:
    // Queued like any order, so it takes its place behind what the unit already has to do.
    int Apply(Unit& u) override { return Queued(u.QueueAction(MakeKillAction(1))); }
};

class HelpIconCommand : public CommandBase
{
public:
    using CommandBase::CommandBase;
    int Parse(const ScriptArgs& a) override
    {
        text_ = LookupString(a.args[1].c_str());
        seconds_ = ParseSeconds(a.args[2]);
        return ParseValidHex(a.args[0], hex_);
    }
    // The first execution adds the icon, the later ones only run down a short delay. The delay
    // counts executions, not seconds: 0.25 in steps of 0.02 takes 13 more. seconds_ goes to the
    // icon alone.
    int Execute() override
    {
        if (!started_) {
            if (HelpIcons* icons = GetLevel().GetHelpIcons())
                icons->Add(hex_, text_, seconds_);
            countdown_ = 0.25f;
            started_ = true;
            return BUSY;
        }
        countdown_ -= 0.02f;
        return countdown_ <= 0.0f ? DONE : BUSY;
    }

private:
    EngineString text_;
    float seconds_ = 0.0f;
    HexCoord hex_;
    float countdown_ = 0.0f;
    bool started_ = false;
};

class AddTriggerCommand : public CommandBase
{
public:
    using CommandBase::CommandBase;
    int Parse(const ScriptArgs& a) override
    {
        // Resolved at load. The cell gets whatever FindScript returned then, not a script
        // registered under the name later.
        script_ = set_.FindScript(a.args[1]);
        return ParseValidHex(a.args[0], hex_);
    }
    int Execute() override
    {
        Grid().SetCellTrigger(hex_, script_);
        return DONE;
    }

private:
    HexCoord hex_;
    MissionScript* script_ = nullptr;
};

class StopUnitCommand : public NamedUnitCommand
{
public:
    using NamedUnitCommand::NamedUnitCommand;

protected:
    int Apply(Unit& u) override
    {
        u.CancelActions();
        return DONE;
    }
};

class LandUnitCommand : public NamedUnitCommand
{
public:
    using NamedUnitCommand::NamedUnitCommand;

protected:
    int Apply(Unit& u) override
    {
        u.SetAirborne(0);
        return DONE;
    }
};

class AssignUnitNameCommand : public CommandBase
{
public:
    using CommandBase::CommandBase;
    int Parse(const ScriptArgs& a) override
    {
        name_ = a.args[1];
        return ParseValidHex(a.args[0], hex_);
    }
    int Execute() override
    {
        // On an empty hex the name keeps the unit it had, if any.
        if (Unit* u = UnitOn(hex_)) {
            set_.SetUnit(name_, u->GetId());
            u->SetScripted(1);
        }
        return DONE;
    }

private:
    std::string name_;
    HexCoord hex_;
};

class ImmobilizeUnitCommand : public CommandBase
{
public:
    using CommandBase::CommandBase;
    int Parse(const ScriptArgs& a) override
    {
        name_ = a.args[0];
        on_ = EqualsNoCaseAscii(a.args[1], "ON");
        // Needs exactly two arguments, the second ON or OFF in any letter case; anything else is
        // refused.
        return a.count == 2 && (on_ || EqualsNoCaseAscii(a.args[1], "OFF"));
    }
    // Works by id because the hold is kept by the enemy team's AI, not on the unit. Without an
    // enemy team or an AI player it does nothing.
    int Execute() override
    {
        int id = set_.FindUnit(name_);
        TeamList* list = Teams();
        Team* enemy = list ? list->FindTeam(TEAM_ENEMY) : nullptr;
        if (id != 0 && enemy && enemy->GetAiPlayer()) {
            // The team's lock is held to the end of this block, so the hold changes under it.
            LockGuard guard(enemy->GetLock());
            enemy->GetAiPlayer()->SetUnitHold(id, on_);
        }
        return DONE;
    }

private:
    std::string name_;
    bool on_ = false;
};

// Gives each command class a function of the same signature, so the table can hold plain pointers.
template <typename C> std::unique_ptr<ScriptCommand> Make(MissionScriptSet& set)
{
    return std::make_unique<C>(set);
}

struct CommandEntry
{
    const char* keyword;
    std::unique_ptr<ScriptCommand> (*make)(MissionScriptSet&);
};

// A new command class can be reached from a script only through an entry here.
const CommandEntry kCommands[] = {
    {"SPAWN", Make<SpawnCommand>},
    {"MOVEUNIT", Make<MoveUnitCommand>},
    {"PICKUPUNIT", Make<PickUpUnitCommand>},
    {"DROPUNIT", Make<DropUnitCommand>},
    {"HOTSPOT", Make<HotspotCommand>},
    {"INTEL", Make<IntelCommand>},
    {"WAITINTEL", Make<WaitIntelCommand>},
    {"RELINQUISH", Make<RelinquishCommand>},
    {"CAMSCROLL", Make<CamScrollCommand>},
    {"PAUSE", Make<PauseCommand>},
    {"KILLUNIT", Make<KillUnitCommand>},
    {"HELPICON", Make<HelpIconCommand>},
    {"ADDTRIGGER", Make<AddTriggerCommand>},
    {"STOPUNIT", Make<StopUnitCommand>},
    {"LANDUNIT", Make<LandUnitCommand>},
    {"ASSIGNUNITNAME", Make<AssignUnitNameCommand>},
    {"IMMOBILIZEUNIT", Make<ImmobilizeUnitCommand>},
};

} // namespace

// Compares without regard to case and makes a new object per call, so each script line has its own
// state. An unknown keyword gives null, which the caller must handle.
std::unique_ptr<ScriptCommand> MakeScriptCommand(std::string_view keyword, MissionScriptSet& set)
{
    for (const CommandEntry& e : kCommands)
        if (EqualsNoCaseAscii(keyword, e.keyword))
            return e.make(set);
    return nullptr;
}
