// marrowick: the game. It boots through its splash to the front end and runs until its window is
// closed. The command line is not read.
#include "game/ProgramEntry.h"
// The computer player.
#include "ai/ComputerPlayer.h"
// The screens fill the game's screen entry points.
#include "screens/Screens.h"

int main()
{
    // The computer player plays the computer sides.
    InstallComputerPlayer();
    // The menu screens.
    InstallScreens();
    return RunProgram(ProgramPlatformSteps());
}
