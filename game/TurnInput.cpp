#include "game/TurnInput.h"

void HandleMapInput(Game& game)
{
    (void)game;
}

void HandleOrderInput(Game& game)
{
    (void)game;
}
