// Feeds arbitrary text to the script reader over a small battle, then starts every script and
// runs the set for 200 passes, with day starts and cell triggers along the way.
#include <cstdlib>

#include "FuzzBattle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzBattle b;
    b.level->CreateTeams(*b.list);
    MissionScriptSet& set = *b.level->GetScriptSet();
    ScriptReader reader;
    FuzzBattle::Open(reader, data, size);
    set.LoadFrom(reader);
    if (set.GetScriptCount() > SCRIPT_SET_SLOTS)
        std::abort();
    for (int i = 0; i < set.GetScriptCount(); ++i) {
        if (set.GetScript(i)->GetCommandCount() >= SCRIPT_COMMAND_SLOTS)
            std::abort();
        set.GetScript(i)->Start();
    }
    for (int pass = 0; pass < 200; ++pass) {
        if (pass % 50 == 0)
            set.RunDayStart(pass / 50 + 1);
        if (pass % 20 == 0)
            for (int i = 0; i < HEX_CELL_COUNT; i += 37)
                if (b.level->GetHexGrid().CellData()[i].triggerScript)
                    set.RunCellTrigger(HexFromCellIndex(i));
        set.StepAll();
        b.list->Step();
    }
    return 0;
}
