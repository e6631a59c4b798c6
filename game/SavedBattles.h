// The battles saved in the profile's four slots (slot 3 the autosave): what the map files do not
// hold (teams, cash, kills, units, structure owners and capture progress, help icons not yet
// tapped, hotspots, turn and day, the camera's hex, the game mode and what reloads the same
// map). A slot is checked whole before anything of the running game is torn down; a slot that
// fails the check is left as it is and the game stays where it was.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class Game;

// Why a slot's bytes cannot be restored; empty when they can. missionCount: the missions of the
// loaded campaign for a campaign slot (-1: not known yet, the index is then not checked).
std::string CheckSaveSlot(std::span<const uint8_t> slot, int missionCount = -1);

class SavedBattles
{
public:
    virtual ~SavedBattles() = default;
    // Writes the running battle into the slot and marks the profile dirty; the caller saves the
    // profile. False (nothing written) without a battle or for a slot outside 0-3.
    virtual bool SaveGameToSlot(Game& game, int slot);
    // True when the slot's battle was rebuilt and the game is in the turn state. False when the
    // slot is empty or fails its check (game and slot untouched), when its campaign does not
    // load (the slot kept), or when its map does not load (the slot emptied, the game in the
    // front end).
    virtual bool LoadGameFromSlot(Game& game, int slot);
    // The running battle as a slot's bytes, with the date text given; empty when there is no
    // battle to save.
    static std::vector<uint8_t> WriteSlot(Game& game, const std::string& date);
};
