// Explosion presets: effect bricks made by one call, an effect act filled
// from a built-in table of presets. Callers keep nothing: the effect deletes
// its brick when it has faded.
#pragma once
#include "VK/vkbrick.h"
#include "VK/vkbricks.h"

class VKAct;

// Builds explosion preset `type` (0 to 21) on a new effect brick linked to
// `at` by the link mode of VKBrick::Link (1: its child, 3: under the world
// root at its world matrix); `material` is the ring material of presets 13
// and 14. The effect brick, or null when none was made.
VKBrick *QVExplosionManager(int type, VKBrick *at, int link, int material);
// The same at a world position, under the world root.
VKBrick *QVExplosionManager(int type, VKVect &position, int material);
// The preset's act on `brick`, activated; a type outside 0 to 21 leaves the
// brick empty. Returns the brick.
VKBrick *QVExplosionManagerCore(int type, VKBrick *brick, int material);
// A plain brick with a run-time id, linked to `at` by the link mode.
VKBrick *QVExplosionManagerCreateBrick(VKBrick *at, int link);
// A plain brick with a run-time id under the world root.
VKBrick *QVExplosionManagerCreateBrick();
// An act of the class type word, set to activate itself.
VKAct *QVExplosionManagerCreateAction(int type);

// The class of the ray-flare explosions; only Explode is used.
class QVExplosion : public VKBrick {
 public:
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  // Ray-flare explosion 0 or 1 at the world matrix of `at`; null for other
  // types. The flare takes the first global resource as its ray material
  // (none when the level has no global resources).
  static VKBrick *Explode(int type, VKBrick *at);
};

class QVExplosionProps : public VKBrickProps {};

using QVExplosionFactory = VKBuiltinBrickFactory<QVExplosion, QVExplosionProps>;
extern QVExplosionFactory QVExplosionFactoryInstance;
