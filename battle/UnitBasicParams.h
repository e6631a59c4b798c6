// One row of the unit table "Units/BasicParams": what a unit type may do per turn, what each
// terrain costs it, its ranges, price, supplies and shop ratings. The units load the table; the
// battle map, the teams and the computer player read rows through GetBasicParams.
#pragma once

#include <cstdint>

struct UnitBasicParams
{
    float movePoints = 0.0f;   // column 1: per turn, the maximum
    float featureCost = 0.0f;  // 2
    float feature2Cost = 0.0f; // 3
    float raisedCost = 0.0f;   // 4: the grid's paved Land and Shore; pads on land cost twice this
    float landCost = 0.0f;     // 5
    float seaCost = 0.0f;      // 6: pads on sea cost twice this
    float shoreCost = 0.0f;    // 7
    float riverCost = 0.0f;    // 8
    int32_t minRange = 0;      // 10, in hexes
    int32_t maxRange = 0;      // 11
    int32_t lineOfFire = 0;    // 12 as 0/1: attacks need a clear line
    float maxFuel = 0.0f;      // 13: 0 = no fuel used
    int32_t maxAmmo = 0;       // 14: 0 = unlimited
    int32_t price = 0;         // 9
    int32_t stepsPerHex = 0;   // 15: fixed steps to walk one hex
    int32_t versus[4] = {};    // 16..19: shop ratings against infantry, vehicles, air, ships
};
