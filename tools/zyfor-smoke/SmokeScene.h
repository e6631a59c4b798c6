// The smoke program's 3D scene: the demo world (its ground, path and starting view pose), a
// squad of troopers (one playing its "default" action), a looping smoke column,
// a shadowed sun and a shadowed spot, drawn through a camera that flies with the keys.
#pragma once

class Engine;
class RenderTarget;

// Loads the demo models from the mounted archive and builds the scene; false when none loads
// (the program then draws its 2D frame alone).
bool StartSmokeScene(Engine& engine);
// One frame: flies the camera, builds the list and draws it into the target; F12 saves a
// screenshot.
void DrawSmokeScene(Engine& engine, RenderTarget& target);
void StopSmokeScene();
// The keys, for --help.
const char* SmokeSceneKeys();
