// The radar switch.
#include "GAME/radarmap.h"

#include "GAME/zuvogame.h"

// Starts off; RadarMapHnd sets it and never clears it.
int32_t radarmapison = 0;

int RadarMapHnd() {
  radarmapison = 1;
  GameTrace("radar map on");
  return 1;
}
