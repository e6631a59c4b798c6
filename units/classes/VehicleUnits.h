// What the vehicle and sea classes carry, by cargo type.
#pragma once

// The APC: the seven infantry types.
bool ApcCanCarry(int type);
// The Ferry: every type but itself and the three aircraft (10..13).
bool FerryCanCarry(int type);
