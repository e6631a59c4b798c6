// The asset tool's unit set: one model for each of the 24 unit types at the path the unit tables
// name ("Units/<Name>/Unit", the gate "Structures/Wall_Closed/Wall_Closed"), their meshes and
// materials, the soldiers' animation texts, the projectiles' models ("Projectiles/CanonBall",
// "Projectiles/Rocket", "Projectiles/FireSpit", "Projectiles/Grenade"), and the particle effects
// that units, projectiles and the level clone ("Particles/<Name>", the barrage rocket's trail
// "Particles/Rocket" among them).
//
// Every model shows its owner's colour through one material whose name holds the type's tint
// name ("standardmaterial", "Material", "apc", "body", ...); no other material of the model has
// that name in its own, so the tint search finds that one. Its other materials live under
// "Units/Parts/". Models carry the part nodes the unit classes look up:
// - soldiers: an animated mesh root (kind 7) on a skinned figure of four bones (a lone bone 0,
//   the legs 1, the torso 2 below them and the weapon arm 3 below that), the weapon part hung on
//   the arm ("bazooka", "sniper_rifle", "rifle_rifle", "grenade"); the figure's actions come
//   from the given animation text, written beside each as "ZyforUnit.TXT";
// - turreted vehicles and warships: the hull is the root ("Unit"), the turret a child of it
//   with the barrel or gun below the turret, tracks or wheels children of the hull;
// - aircraft: the body as the root, the two rotors children of it;
// - projectiles: one mesh root and nothing below it, its node material the model's main one;
//   the flying ones point their noses along +z (their direction of flight), the cannon ball is
//   drawn at unit size for the shot to scale. Their materials live under "Projectiles/Parts/",
//   their meshes under "Projectiles/Meshes/".
// Every call gives the same bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/zyfor-assets/StructureModels.h"

using UnitAssetFile = StructureAssetFile;

// The number of animation frames every soldier's skeleton holds (frames 0 .. count - 1).
inline constexpr int kInfantryFrameCount = 31;

// Every file of the set; false with `error` when one does not fit its format. The caller's
// mesh table must exist; the meshes are built in it and removed again.
bool BuildUnitAssets(std::string_view infantryActions, std::vector<UnitAssetFile>& out, std::string& error);

// "units <infantry actions.TXT> <output folder>": writes the set (folders made as needed);
// argv[0] is the command.
int RunUnitsCommand(int argc, char** argv);
