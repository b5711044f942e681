/*
 * Answers every marker glow request with false, whatever its arguments.
 */
#include "GAME/show3dmap.h"

bool JQMarkerGlow(VKBrick *, float, float, float, float) { return false; }
