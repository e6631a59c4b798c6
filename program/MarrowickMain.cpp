// marrowick: the game. It boots through its splash to the front end and runs until its window is
// closed. The command line is not read.
#include "game/ProgramEntry.h"

int main()
{
    return RunProgram(ProgramPlatformSteps());
}
