// Mission scripts and their commands: loading, running, triggers, every command's work and
// the mended readings, and a trigger fired from inside a unit's running order.
#include <gtest/gtest.h>

#include "LevelFixture.h"
#include "battle/StringTable.h"

namespace {

// Turns a name into a coordinate: the letter is the row and the number the column, both from zero,
// so M12 is column 12, row 12. A bad name fails the test but still returns.
HexCoord Hex(const char* name)
{
    HexCoord h;
    EXPECT_TRUE(ParseHexCoord(name, h)) << name;
    return h;
}

// Wraps a body as one script. Each line of the body must bring its own line break, because the
// closing brace is put straight after it and has to stand on a line of its own.
std::string Block(const std::string& name, const std::string& body)
{
    return "[" + name + "]\n{\n" + body + "}\n";
}

// A command made, parsed and executed on its own.
struct Command
{
    // Stays null if the line does not tokenize or its keyword makes no command; parsed is false
    // then too, and also when the arguments are refused.
    std::unique_ptr<ScriptCommand> command;
    bool parsed = false;
    Command(MissionScriptSet& set, const std::string& line)
    {
        ScriptArgs args;
        if (!TokenizeScriptLine(line, args))
            return;
        command = MakeScriptCommand(args.keyword, set);
        parsed = command && command->Parse(args);
    }
    // Needs a command that was made. The result is 0 while the command is still at work, 1 when it
    // is done and 2 when it could not do its work.
    int Execute() { return command->Execute(); }
};

TEST(MissionScript, Tokenizes)
{
    ScriptArgs a;
    ASSERT_TRUE(TokenizeScriptLine("  SPAWN(Tank 1,UT_LIGHT_TANK,C5)", a));
    EXPECT_EQ(a.keyword, "SPAWN");
    ASSERT_EQ(a.count, 3);
    EXPECT_EQ(a.args[0], "Tank 1"); // blanks stay inside arguments
    EXPECT_EQ(a.args[2], "C5");
    // Ten arguments are more than fit: the surplus is cut and the line still counts as read.
    ASSERT_TRUE(TokenizeScriptLine("X(1,2,3,4,5,6,7,8,9,10)", a));
    EXPECT_EQ(a.count, SCRIPT_MAX_ARGS);
    // Nothing here can serve as a keyword, so the line is refused.
    EXPECT_FALSE(TokenizeScriptLine(" ( , ) ", a));
}

TEST(MissionScript, LoadingCases)
{
    std::string spawn = "SPAWN(Tank1,UT_LIGHT_TANK,C5,TEAM_ENEMY,TD_BELOW)\n";
    std::string lines127, lines128;
    // The edge of what a script may hold: 127 commands load, while one more drops the whole script
    // and not just its last line. The second case adds script B to show that loading goes on after
    // the drop.
    for (int i = 0; i < 127; ++i)
        lines127 += "HOTSPOT(C5)\n";
    lines128 = lines127 + "HOTSPOT(C5)\n";
    const struct
    {
        const char* what;
        std::string text;
        // One number for each script that loads, in order. An empty list means that none did, and
        // a refused line shows as a count lower than the lines written.
        std::vector<int> commands; // per loaded script
    } cases[] = {
        {"one spawn", Block("A", spawn), {1}},
        {"lower-case keyword", Block("A", "spawn(Tank1,UT_LIGHT_TANK,C5,TEAM_ENEMY,TD_BELOW)\n"), {1}},
        {"no brace: dropped, the next loads",
         "[A]\nbegin\n[B]\n{\n" + spawn + "}\n" + Block("C", spawn),
         {1, 1}},
        {"127 commands", Block("A", lines127), {127}},
        {"128 commands dropped", Block("A", lines128) + Block("B", spawn), {1}},
        {"unknown keyword skipped", Block("A", "FLY(C5)\n" + spawn), {1}},
        {"bad arguments skipped", Block("A", "SPAWN(T,UT_NONE,C5,TEAM_ENEMY,TD_BELOW)\n" + spawn), {1}},
        {"off-map hex drops the line", Block("A", "HOTSPOT(Z99)\nCAMSCROLL(A60)\n" + spawn), {1}},
        {"line over 255 dropped", Block("A", "INTEL(" + std::string(260, 'X') + ",1)\n" + spawn), {1}},
        {"no closing brace", "[A]\n{\n" + spawn, {}},
        {"IMMOBILIZEUNIT needs ON or OFF and two arguments",
         Block("A", "IMMOBILIZEUNIT(T,ON,X)\nIMMOBILIZEUNIT(T,YES)\nIMMOBILIZEUNIT(T,off)\n"),
         {1}},
    };
    for (const auto& c : cases) {
        LevelWorld w;
        MissionScriptSet& set = w.Scripts(c.text);
        // The loop below fetches scripts by these positions, so the number loaded has to be right
        // first.
        ASSERT_EQ(set.GetScriptCount(), int(c.commands.size())) << c.what << ": " << c.text.substr(0, 200);
        for (size_t i = 0; i < c.commands.size(); ++i)
            EXPECT_EQ(set.GetScript(int(i))->GetCommandCount(), c.commands[i]) << c.what;
    }
}

// One ScriptArgs serves a whole block: a line with fewer arguments than the one before must
// not read that line's arguments as its own. Each short line is one the command refuses alone.
TEST(MissionScript, ShortLinesAfterLongOnesGetNoLeftOverArguments)
{
    const struct
    {
        const char* what;
        std::string body;
    } cases[] = {
        {"four-argument SPAWN: no facing", "SPAWN(Tank1,UT_LIGHT_TANK,C5,TEAM_ENEMY,TD_BELOW)\n"
                                           "SPAWN(Tank2,UT_LIGHT_TANK,C6,TEAM_ENEMY)\n"},
        {"three-argument SPAWN: no team", "SPAWN(Tank1,UT_LIGHT_TANK,C5,TEAM_ENEMY,TD_BELOW)\n"
                                          "SPAWN(Tank2,UT_LIGHT_TANK,C6)\n"},
        {"bare CAMSCROLL()", "CAMSCROLL(C5)\nCAMSCROLL()\n"},
        {"bare HOTSPOT", "HOTSPOT(C5)\nHOTSPOT\n"},
        {"MOVEUNIT without its hex", "MOVEUNIT(Tank1,C6)\nMOVEUNIT(Tank1)\n"},
    };
    for (const auto& c : cases) {
        LevelWorld w;
        MissionScriptSet& set = w.Scripts(Block("A", c.body));
        ASSERT_EQ(set.GetScriptCount(), 1) << c.what;
        // Two lines go in and one command comes out: the short line was refused. Had it taken over
        // the longer line's arguments, the count would be 2.
        EXPECT_EQ(set.GetScript(0)->GetCommandCount(), 1) << c.what;
    }

    // A bare INTEL is a line of its own: no text ("No String") for no time.
    StringTable table;
    // INTEL finds its text through the shared instance, so the texts loaded below reach it only if
    // that is this table.
    ASSERT_EQ(StringTable::Instance(), &table);
    ScriptReader texts;
    OpenText(texts, "[MSG_ARRIVED]\nArrived\n");
    table.LoadSet(StringTable::GameSet, texts);
    LevelWorld w;
    MissionScript* a = w.Scripts(Block("A", "INTEL(MSG_ARRIVED,2.0)\nINTEL\n")).FindScript("A");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->GetCommandCount(), 2);
    // Neither INTEL waits for its banner, so one Start runs both lines and both banners are there
    // at once.
    a->Start();
    ASSERT_EQ(w.extra.banners.size(), 2u);
    EXPECT_EQ(w.extra.banners[0], (std::pair<std::string, float>{"Arrived", 2.0f}));
    EXPECT_EQ(w.extra.banners[1], (std::pair<std::string, float>{"No String", 0.0f}));
}

// Seventy scripts, S0 to S69, go in and the first 64 stay, so S63 is the last one kept and S64 the
// first lost. Asking for s63 also shows that names are found whatever their case.
TEST(MissionScript, SeventyScriptsKeepSixtyFour)
{
    std::string text;
    for (int i = 0; i < 70; ++i)
        text += Block("S" + std::to_string(i), "HOTSPOT(C5)\n");
    LevelWorld w;
    EXPECT_EQ(w.Scripts(text).GetScriptCount(), SCRIPT_SET_SLOTS);
    EXPECT_NE(w.Set().FindScript("s63"), nullptr);
    EXPECT_EQ(w.Set().FindScript("S64"), nullptr);
}

TEST(MissionScript, DayStartClearsReservationsAndRunsItsScript)
{
    LevelWorld w;
    MissionScriptSet& set = w.Scripts(Block("DAY3_START", "SPAWN(T,UT_GRUNT,C5,TEAM_ALLY1,TD_ABOVE)\n"));
    w.level->GetHexGrid().SetScriptReservation(Hex("D4"), 9);
    // There is no script for day 2, yet the reservation must go: clearing does not depend on
    // finding one. A name that has not been given to a unit reads as 0.
    set.RunDayStart(2);
    EXPECT_EQ(w.level->GetHexGrid().GetCell(Hex("D4"))->scriptReservation, 0);
    EXPECT_EQ(set.FindUnit("T"), 0);
    set.RunDayStart(3);
    Unit* t = w.list->FindUnitById(set.FindUnit("T"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetHex(), Hex("C5"));
    EXPECT_EQ(t->Fields().scripted, 1);
    EXPECT_FALSE(set.IsAnyRunning()); // all instant: done within Start
}

// The trigger must set INPUTUNIT and INPUTLOC before it starts the script, as the first command
// already uses both. Had the names come later, MOVEUNIT would find no unit and queue nothing.
TEST(MissionScript, TriggerNamesTheUnitAndHexBeforeItsFirstStep)
{
    LevelWorld w;
    MissionScriptSet& set = w.Scripts(
        Block("ENTERED", "MOVEUNIT(INPUTUNIT,INPUTLOC)\nASSIGNUNITNAME(E6,Found)\n") +
        Block("SETUP", "ADDTRIGGER(D4,ENTERED)\nADDTRIGGER(D5,LATER)\n") + Block("LATER", "HOTSPOT(C5)\n"));
    // All three scripts are loaded by now, yet the trigger on LATER stays empty below. ADDTRIGGER
    // looks its script up while the text is being read, so the target has to be written above the
    // script that refers to it.
    set.FindScript("SETUP")->Start();
    EXPECT_EQ(w.level->GetHexGrid().GetCell(Hex("D4"))->triggerScript, set.FindScript("ENTERED"));
    EXPECT_EQ(w.level->GetHexGrid().GetCell(Hex("D5"))->triggerScript, nullptr); // defined later
    FakeUnit* u = w.Spawn(TEAM_BLUE, UT_GRUNT, Hex("D4").column, Hex("D4").row);
    set.RunCellTrigger(Hex("D4"));
    EXPECT_EQ(set.FindUnit("INPUTUNIT"), u->GetId());
    HexCoord loc;
    ASSERT_TRUE(set.FindLocation("INPUTLOC", loc));
    EXPECT_EQ(loc, Hex("D4"));
    ASSERT_EQ(u->GetActionCount(), 1); // MOVEUNIT used both names in the first step
    HexCoord dest;
    ASSERT_TRUE(u->GetAction(0)->GetDestination(dest));
    EXPECT_EQ(dest, Hex("D4"));
    // A trigger is not used up by firing. The first order is still queued, so the second makes
    // two.
    set.RunCellTrigger(Hex("D4")); // fires again
    EXPECT_EQ(u->GetActionCount(), 2);
}

TEST(MissionScript, IntelClampsAndWaitIntelHolds)
{
    LevelWorld w;
    MissionScriptSet& set =
        w.Scripts(Block("A", "INTEL(NO_SUCH_TEXT,10)\nWAITINTEL\nINTEL(X,-4)\nINTEL(X,nan)\n"));
    MissionScript* a = set.FindScript("A");
    // Start shows the first banner and then stops at WAITINTEL, so the two INTEL lines after it
    // have not run and the result is 0.
    EXPECT_EQ(a->Start(), 0);
    ASSERT_EQ(w.extra.banners.size(), 1u);
    // Ten seconds are cut to three. Below, a negative time and one that is not a number both
    // become 0. A text that cannot be found still gets its banner.
    EXPECT_FLOAT_EQ(w.extra.banners[0].second, 3.0f);
    EXPECT_EQ(set.StepAll(), 0);
    // The wait ends once the banner is no longer showing; the same pass then runs the remaining
    // lines and reports the script as done.
    w.extra.showing = false;
    EXPECT_EQ(set.StepAll(), 1);
    ASSERT_EQ(w.extra.banners.size(), 3u);
    EXPECT_EQ(w.extra.banners[1].second, 0.0f);
    EXPECT_EQ(w.extra.banners[2].second, 0.0f);
}

TEST(MissionScript, PauseCountsGameTimeOnceAndNonFiniteIsZero)
{
    LevelWorld w;
    w.game.delta = 0.5f; // cut to 0.1 a step
    MissionScriptSet& set = w.Scripts(Block("A", "PAUSE(2)\n") + Block("B", "PAUSE(nan)\n"));
    MissionScript* a = set.FindScript("A");
    a->Start();
    // Counting begins at 1 because Start already makes the first step. Two seconds at 0.1 a step
    // is 20 steps, and a pause that counted time twice in a step would end sooner.
    int steps = 1;
    while (a->IsRunning() && steps < 100) {
        set.StepAll();
        ++steps;
    }
    EXPECT_EQ(steps, 20);
    EXPECT_EQ(a->Start(), 1); // the time is not restored
    EXPECT_EQ(set.FindScript("B")->Start(), 1);
}

TEST(MissionScript, HelpIconAddsOnceAndWaitsThirteenSteps)
{
    LevelWorld w;
    MissionScriptSet& set = w.Scripts(Block("A", "HELPICON(C5,SOME_TEXT,4)\n"));
    MissionScript* a = set.FindScript("A");
    a->Start();
    // Counting begins at 0 here, so Start's own step is left out and the 13 are passes made after
    // it. The limit of 100 keeps a script that never ends from hanging the test.
    int steps = 0;
    while (a->IsRunning() && steps < 100) {
        set.StepAll();
        ++steps;
    }
    EXPECT_EQ(steps, 13);
    ASSERT_EQ(w.parts.icons.size(), 1u);
    EXPECT_EQ(w.parts.icons[0].hex, Hex("C5"));
    EXPECT_FLOAT_EQ(w.parts.icons[0].seconds, 4.0f);
    // The command remembers that it has run: a second Start is done at once and adds no second
    // icon.
    EXPECT_EQ(a->Start(), 1);
    EXPECT_EQ(w.parts.icons.size(), 1u);
}

TEST(MissionScript, HotspotMarksOnlyNeighboursOnTheMap)
{
    LevelWorld w;
    MissionScriptSet& set = w.Scripts(Block("A", "HOTSPOT(A0)\n"));
    set.FindScript("A")->Start();
    // Counts over the whole grid, so a mark on a wrong cell makes the total too high just as a
    // missing one makes it too low.
    int marked = 0;
    for (int i = 0; i < HEX_CELL_COUNT; ++i)
        marked += w.level->GetHexGrid().CellData()[i].hotspot;
    // One for the hex itself and one for each of its six sides that has a neighbour on the map.
    int expected = 1;
    for (int d = 0; d < 6; ++d) {
        HexCoord n;
        expected += HexNeighbour(MakeHexCoord(0, 0), d, n) ? 1 : 0;
    }
    EXPECT_EQ(marked, expected);
    // A hex with all its neighbours would give 7. Less than that shows that A0 does have sides off
    // the map, which is the case being tested.
    EXPECT_LT(expected, 7);
}

TEST(MissionScript, SpawnTwiceNamesTheSecondAndAFullTeamEndsWithTwo)
{
    LevelWorld w;
    MissionScriptSet& set = w.Scripts(Block("A", "SPAWN(T,UT_GRUNT,C5,TEAM_ALLY1,TD_ABOVE)\n"));
    set.FindScript("A")->Start();
    int first = set.FindUnit("T");
    // The name moves to the new unit while the first one lives on, so two units are counted.
    // TEAM_ALLY1 in a script is the blue team.
    set.FindScript("A")->Start();
    EXPECT_NE(set.FindUnit("T"), first);
    EXPECT_EQ(w.list->FindTeam(TEAM_BLUE)->CountLiveUnits(), 2);
    // Makes the factory turn the unit down, which stands in for a team with no room left.
    w.factory.refuse = true;
    Command spawn(set, "SPAWN(T,UT_GRUNT,C6,TEAM_ALLY1,TD_ABOVE)");
    ASSERT_TRUE(spawn.parsed);
    EXPECT_EQ(spawn.Execute(), 2);
}

TEST(MissionScript, UnitCommandsUseIdsAndMissingUnitsFinish)
{
    LevelWorld w;
    MissionScriptSet& set = w.Set();
    FakeUnit* u = w.Spawn(TEAM_BLUE, UT_SKYHOOK, 4, 4);
    u->SetAirborne(1);
    set.SetUnit("U", u->GetId());
    // Each of these must end with 1 for a name that no unit has; a 0 would leave the script
    // waiting for a unit that never comes. In the last one only the carrier is missing, while its
    // passenger exists.
    for (const char* line : {"STOPUNIT(Nobody)", "LANDUNIT(Nobody)", "KILLUNIT(Nobody)", "RELINQUISH(Nobody)",
                             "DROPUNIT(Nobody)", "MOVEUNIT(Nobody,C5)", "PICKUPUNIT(Nobody,U)"}) {
        Command c(set, line);
        ASSERT_TRUE(c.parsed) << line;
        EXPECT_EQ(c.Execute(), 1) << line;
    }
    Command land(set, "LANDUNIT(U)");
    EXPECT_EQ(land.Execute(), 1);
    EXPECT_FALSE(u->IsAirborne());
    Command relinquish(set, "RELINQUISH(U)");
    u->SetScripted(1);
    relinquish.Execute();
    EXPECT_EQ(u->Fields().scripted, 0);
    u->SetScripted(1);
    relinquish.Execute(); // first run only
    EXPECT_EQ(u->Fields().scripted, 1);
    Command cam(set, "CAMSCROLL(C5)");
    // Run twice, the command must still start a single camera flight, or a script that steps it
    // again would send the camera off anew.
    cam.Execute();
    cam.Execute();
    EXPECT_EQ(w.extra.hexFlights.size(), 1u);
}

TEST(MissionScript, AFullQueueEndsWithTwoAndPickUpQueuesBothOrNone)
{
    LevelWorld w;
    MissionScriptSet& set = w.Set();
    FakeUnit* hook = w.Spawn(TEAM_BLUE, UT_SKYHOOK, 4, 4);
    FakeUnit* grunt = w.Spawn(TEAM_BLUE, UT_GRUNT, 8, 8);
    set.SetUnit("H", hook->GetId());
    set.SetUnit("G", grunt->GetId());
    // Leaves exactly one free slot. Picking up takes two orders, a move and a loading, so one slot
    // is not enough and neither may go in: a lone move would carry the unit off with nothing to do
    // there.
    for (int i = 0; i < UNIT_ORDER_SLOTS - 1; ++i)
        hook->QueueAction(std::make_unique<FakeAction>(UNIT_ACTION_MOVE, 100, MakeHexCoord(5, 5)));
    Command pick(set, "PICKUPUNIT(H,G)");
    EXPECT_EQ(pick.Execute(), 2);
    EXPECT_EQ(hook->GetActionCount(), UNIT_ORDER_SLOTS - 1); // neither order queued
    Command kill(set, "KILLUNIT(H)");
    // The kill is queued as an order and takes the last slot. The second try finds the queue full
    // and gives 2, as does the move after it.
    EXPECT_EQ(kill.Execute(), 1);
    EXPECT_EQ(kill.Execute(), 2);
    Command move(set, "MOVEUNIT(H,C5)");
    EXPECT_EQ(move.Execute(), 2);

    // With the queue empty the same command, which failed before, now succeeds. It gives 0 while
    // its two orders are pending and 1 once they are gone, even when they went by being cancelled.
    hook->CancelActions();
    EXPECT_EQ(pick.Execute(), 0);
    ASSERT_EQ(hook->GetActionCount(), 2);
    EXPECT_EQ(hook->GetAction(0)->GetKind(), UNIT_ACTION_ROUTE_MOVE);
    EXPECT_EQ(hook->GetAction(1)->GetKind(), UNIT_ACTION_LOAD_CARGO);
    EXPECT_EQ(pick.Execute(), 0); // busy while acting
    hook->CancelActions();
    EXPECT_EQ(pick.Execute(), 1);
}

TEST(MissionScript, MoveUnitOfACarriedUnitGoesRoundAnOccupiedHex)
{
    LevelWorld w;
    MissionScriptSet& set = w.Set();
    FakeUnit* apc = w.Spawn(TEAM_BLUE, UT_APC, 4, 4);
    FakeUnit* grunt = w.Spawn(TEAM_BLUE, UT_GRUNT, 4, 4); // boards the APC
    // Spawning on the carrier's hex must really have put the grunt aboard, or the rest would test
    // an ordinary move.
    ASSERT_EQ(grunt->GetCarrier(), apc);
    w.Spawn(TEAM_ENEMY, UT_GRUNT, 12, 12);
    set.SetUnit("G", grunt->GetId());
    Command free(set, "MOVEUNIT(G,C5)");
    EXPECT_EQ(free.Execute(), 1);
    // The destination is held under the unit's id, and that reservation is what a new day clears.
    EXPECT_EQ(w.level->GetHexGrid().GetCell(Hex("C5"))->scriptReservation, grunt->GetId());

    grunt->CancelActions();
    Command blocked(set, "MOVEUNIT(G,M12)");
    ASSERT_TRUE(blocked.parsed);
    // An enemy stands on M12, the hex asked for. The order goes to the carrier while the grunt
    // waits aboard, so the command reports that it is still at work.
    EXPECT_EQ(blocked.Execute(), 0); // the carrier goes first
    ASSERT_EQ(apc->GetActionCount(), 1);
    EXPECT_EQ(blocked.Execute(), 0);
    // Stands in for the carrier having finished its drive; only then does the grunt get orders of
    // its own.
    apc->CancelActions();
    EXPECT_EQ(blocked.Execute(), 1);
    ASSERT_GE(grunt->GetActionCount(), 1);
    HexCoord dest;
    // The last order in the queue holds the place where the unit will end up. It must be some hex
    // other than M12, with nobody on it.
    ASSERT_TRUE(grunt->GetAction(grunt->GetActionCount() - 1)->GetDestination(dest));
    EXPECT_NE(dest, Hex("M12"));
    EXPECT_EQ(w.list->FindUnitAt(dest), nullptr);
}

TEST(MissionScript, ImmobilizeHoldsThroughTheEnemysPlayer)
{
    LevelWorld w;
    FakeUnit* g = w.Spawn(TEAM_ENEMY, UT_GRUNT, 9, 9);
    MissionScriptSet& set = w.Scripts(Block("A", "ASSIGNUNITNAME(J9,Guard)\nIMMOBILIZEUNIT(Guard,ON)\n"));
    HexCoord j9 = Hex("J9");
    // ASSIGNUNITNAME finds its unit by the hex it stands on, so the guard has to be on J9 before
    // the script starts.
    g->SetHex(j9);
    set.FindScript("A")->Start();
    EXPECT_EQ(set.FindUnit("Guard"), g->GetId());
    // The hold is kept by the team's computer player, not in the unit's own fields, so it is read
    // back from there. The cast relies on the fixture giving the enemy team a FakeAiPlayer.
    auto* ai = static_cast<FakeAiPlayer*>(w.list->FindTeam(TEAM_ENEMY)->GetAiPlayer());
    ASSERT_NE(ai, nullptr);
    EXPECT_TRUE(ai->IsUnitHeld(g->GetId()));
}

// An order whose step moves its unit onto a trigger hex, and then keeps using itself.
class TriggeringMove : public UnitAction
{
public:
    // Keeps only a reference to the set, which therefore has to outlive the order.
    TriggeringMove(MissionScriptSet& set, HexCoord hex) : set_(set), hex_(hex) {}
    bool Update(bool) override
    {
        // The unit moves first, because the trigger names whoever is on the hex at that moment.
        GetOwner()->SetHex(hex_);
        set_.RunCellTrigger(hex_);
        ++steps_; // touches the order after the trigger cancelled it
        // Reports itself finished only on a second step, so after the first one nothing but the
        // trigger's STOPUNIT can have taken it out of the queue.
        return steps_ > 1;
    }
    int GetKind() const override { return UNIT_ACTION_MOVE; }

private:
    MissionScriptSet& set_;
    HexCoord hex_;
    int steps_ = 0;
};

// The order's own Update fires a script that cancels the order. The object must live until Update
// returns, because it still writes to its own field after the trigger. The queue must already be
// emptied by then, so that DROPUNIT's order goes into a clean one.
TEST(MissionScript, TriggerInsideARunningOrderStopsAndDropsItsUnit)
{
    LevelWorld w;
    MissionScriptSet& set = w.Scripts(Block("T", "STOPUNIT(INPUTUNIT)\nDROPUNIT(INPUTUNIT)\n") +
                                      Block("SETUP", "ADDTRIGGER(D4,T)\n"));
    set.FindScript("SETUP")->Start();
    FakeUnit* hook = w.Spawn(TEAM_BLUE, UT_SKYHOOK, 2, 2);
    hook->SetAirborne(1);
    // Taken before the queue is filled. The same number at the end shows that the cancelled move
    // to E5 was destroyed and not just taken off the queue.
    int alive = FakeAction::Alive();
    ASSERT_TRUE(hook->QueueAction(std::make_unique<TriggeringMove>(set, Hex("D4"))));
    hook->QueueAction(std::make_unique<FakeAction>(UNIT_ACTION_MOVE, 5, Hex("E5")));
    hook->UpdateOrders();
    // STOPUNIT emptied the queue; DROPUNIT queued its unload.
    ASSERT_EQ(hook->GetActionCount(), 1);
    // Unloading has the same order kind as loading, so this is the drop and not a pick-up.
    EXPECT_EQ(hook->GetAction(0)->GetKind(), UNIT_ACTION_LOAD_CARGO);
    for (int i = 0; i < 4; ++i)
        hook->UpdateOrders();
    EXPECT_EQ(FakeAction::Alive(), alive);
}

} // namespace
