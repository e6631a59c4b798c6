// What a range fill works on and how far its effects reach.
//
// Every fill of the grid writes the per-play fields of one scratch layer, looks units up
// through one view of the computer player, and may or may not switch the display state of
// units and structures (attack odds, structure selection). The planner fills a layer of its
// own through its view with display effects off; the selection display fills the main layer
// with them on. The attacker pose lets a planner ask what a unit could attack from a hex it
// does not stand on, without moving the unit.
#pragma once

#include "battle/HexCoord.h"

struct HexScratchLayer;
class AiView;

// A hypothetical place of the attacker: its hex (NO_HEX: where it stands) and whether it is
// airborne there (-1: as it is).
struct AttackerPose
{
    HexCoord hex = NO_HEX;
    int airborne = -1;
};

struct FillContext
{
    HexScratchLayer* layer = nullptr; // null: the grid's main layer
    const AiView* view = nullptr;     // null: the world as it is
    bool effects = true;              // switch odds displays and structure selection
    AttackerPose pose;
};
