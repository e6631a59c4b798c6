// The human side's pointer input in the turn state: one button (the left mouse button) drags
// the camera, the wheel zooms, a press selects or inspects, a tap gives an order, and an
// ambiguous tap asks the move-choice popup which order is meant. Both routines run once per
// main-loop pass while a human side plays its turn, map input first.
#pragma once

#include <cstdint>

#include "battle/HexCoord.h"
#include "battle/Route.h"
#include "core/MathTypes.h"

class Game;
class SceneNode;

// Pointer slot of the input device: the left mouse button.
inline constexpr int kPointerKey = 1;
// A pointer this many pixels from its press point, or less, has not started a drag.
inline constexpr float kDragThreshold = 5.0f;
// Seconds a press is held before it shows the pressed unit's attack range.
inline constexpr float kLongPressSeconds = 0.5f;
// The popup opens this many pixels below the point it is shown for.
inline constexpr int kPopupDrop = 60;

// What the two routines keep from one pass to the next (the selection itself lives in the game
// as unit ids).
struct TurnInputState
{
    Route plannedRoute;
    bool buttonDown = false;
    bool buttonWasDown = false;
    int pointerX = 0, pointerY = 0;
    int pressX = 0, pressY = 0;
    bool dragging = false;
    int anchorX = 0, anchorY = 0;
    float dragPlaneHeight = 0.0f;
    bool dragJustEnded = false;
    HexCoord hoverHex = NO_HEX;
    SceneNode* pickedNode = nullptr; // only compared with models, never followed
    Vec3 pickPoint;
    int pickedByNode = 0;
    float holdTime = 0.0f;
    HexCoord unloadHex = NO_HEX;
    // Set by the map input when the press is not one the order input acts on.
    bool orderPressBlocked = false;
};

// The human side's map and order input for one pass of the turn state.
void HandleMapInput(Game& game);
void HandleOrderInput(Game& game);
