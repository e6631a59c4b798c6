// The smoke program's 3D scene: the demo world (its ground, path and starting view pose) or the
// battle terrain, a squad of troopers (one playing its "default" action), a few trees, a
// looping sprite-sheet smoke column, a spark burst that goes off every two seconds, the sky
// box, a shadowed sun and a shadowed spot, drawn through a camera that flies with the keys.
#pragma once

class Engine;
class RenderTarget;

// The battle terrain the program shows with --terrain: a map of 48 x 38 hexes.
inline constexpr const char* kSmokeTerrain = "Campaigns/Skirmish/Delta/Map";

// Loads the demo models from the mounted archive and builds the scene, over the battle terrain
// when asked; false when none loads (the program then draws its 2D frame alone).
bool StartSmokeScene(Engine& engine, bool terrain);
// One frame: flies the camera, builds the list and draws it into the target; F12 saves a
// screenshot.
void DrawSmokeScene(Engine& engine, RenderTarget& target);
void StopSmokeScene();
// The keys, for --help.
const char* SmokeSceneKeys();
