// The radar switch: holding the player's sonar turns the radar map on.
#pragma once
#include <cstdint>

// The radar switch: 1 while the radar map is on.
extern int32_t radarmapison;
// Turns the radar map on; returns 1.
int RadarMapHnd();
