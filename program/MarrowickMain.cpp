// marrowick: the game. It boots through its splash to the front end and runs until its window is
// closed. The command line is not read.
#include "game/ProgramEntry.h"
// The computer player.
#include "ai/ComputerPlayer.h"

int main()
{
    // The computer player plays the computer sides.
    InstallComputerPlayer();
    return RunProgram(ProgramPlatformSteps());
}
