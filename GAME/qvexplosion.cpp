// Explosion presets.
#include "GAME/qvexplosion.h"

// The presets are built on the glow and ring effect acts; until those are
// part of the program there is nothing to build and no brick is made.
VKBrick *QVExplosionManager(int, VKBrick *, int, int) { return nullptr; }
