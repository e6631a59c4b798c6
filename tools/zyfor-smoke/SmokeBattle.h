// The smoke program's battle-map view: one map of the demo archive's "Campaigns/Skirmish" loaded
// as the game loads a battle (level, teams, start units, structures tinted by owner, decals) over the
// engine's scene with the sides' units and their overhead displays, stepped every frame at a fixed step and
// drawn under a shadowed sun through a camera that flies with the keys, starting above the map and looking
// down at it.
#pragma once

#include "core/Colour.h"

class Engine;
class RenderTarget;

// What the view clears to before the map is drawn: wherever the frame keeps this colour, no
// part of the battle was drawn.
inline constexpr ArgbColour SMOKE_BATTLE_SKY = 0xFF5A7896u;

// Loads the map "Campaigns/Skirmish/<name>" from the mounted archive; false (with the reason on
// stderr, nothing kept) for a name that is no map folder or a map that cannot be read.
// Without units, the sides' start units are taken off the map at once (the bare map). With play,
// the map is played as the scripted pass-and-play battle (on Coast, the map it is written for).
bool StartSmokeBattle(Engine& engine, const char* name, bool withUnits = true, bool play = false);
// One frame: steps the battle, flies the camera and draws the map into the target; nothing
// before a map was started. F12 saves a screenshot.
void DrawSmokeBattle(Engine& engine, RenderTarget& target);
void StopSmokeBattle();
