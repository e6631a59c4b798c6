// What the scene's parts need of the render side's tables, installed once at start-up (before
// the engine is made, beside the render steps): the particle stores take their materials from
// the engine's material table.
#pragma once

void InstallSceneHooks();
