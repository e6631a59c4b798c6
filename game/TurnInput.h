// The human side's pointer input in the turn state. For now it does nothing.
#pragma once

class Game;

// The human side's map and order input for one pass of the turn state.
void HandleMapInput(Game& game);
void HandleOrderInput(Game& game);
