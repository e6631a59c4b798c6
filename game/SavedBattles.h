// The battles saved in the profile's slots. For now none is saved or restored.
#pragma once

class Game;

// The saved battles of the profile's slots.
class SavedBattles
{
public:
    virtual ~SavedBattles() = default;
    virtual bool SaveGameToSlot(Game& game, int slot)
    {
        (void)game;
        (void)slot;
        return false;
    }
    // True when the slot's battle was restored (the game is then in the turn state).
    virtual bool LoadGameFromSlot(Game& game, int slot)
    {
        (void)game;
        (void)slot;
        return false;
    }
};
