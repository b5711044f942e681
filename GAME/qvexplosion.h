// Explosion presets: effect bricks made by one call, an effect act filled
// from a built-in table of presets. Callers keep nothing: the effect deletes
// its brick when it has faded.
#pragma once
#include "VK/vkbrick.h"

// Builds explosion preset `type` (0 to 21) on a new effect brick linked to
// `at` by the link mode of VKBrick::Link (1: its child, 3: under the world
// root at its world matrix); `material` is the ring material of presets 13
// and 14. The effect brick, or null when none was made.
VKBrick *QVExplosionManager(int type, VKBrick *at, int link, int material);
