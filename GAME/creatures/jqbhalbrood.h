// The cradle fish's company (GAME/creatures/jxenemycradle.h):
//  - JQKisBhalAct, a member of its brood: a clone of the brood prototype,
//    told its mother's object id ("anyu") by the mother. It darts out of her
//    mouth, roams near her (within "range"), and when she waits for her
//    brood it swims back in front of her mouth and into it, lowers her
//    count of members out and deletes itself; it deletes itself too when
//    the mother is gone.
//  - JQHalorAct, a gate guard that patrols about its home and watches a
//    cradle fish ("bhalact"): when the fish waits at a gate with the
//    player in its mouth, the guard turns toward it and lifts the gate brick
//    "racs" by 0.3 a frame for 60 frames, then tells the fish the gate is
//    open. The gate is never lowered. Without the watched fish it does
//    nothing at all.
//  - JQBhalCamAct, on a camera brick, puts the camera at bone 3 of a ridden
//    creature and the player brick 2 units behind that creature. Its target
//    is the owner of the first cradle fish of the world tree (FindAction),
//    looked up while it has none.
//  - FindAction finds, in pre-order from a brick to the end of its tree, the
//    first act of exactly a given class.
// Trace ("game:" lines, each ending " in frame N"):
//   JQKisBhalAct ID leaves: WHY         (no mother, the mother roams again,
//                                        home in the mother)
//   JQHalorAct ID has opened the gate
// The brood member and the guard refuse at activation (one "game:" line)
// when their first child is no skeleton model.
#pragma once
#include <cstdint>

#include "GAME/creatures/jxskel.h"
#include "GAME/creatures/movclass.h"
#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"

class VKSkeletonModel;

// --- the brood member -------------------------------------------------------------------

#define JQ_KISBHAL_FIELDS(X)      \
  X(VKPropReal, maxspeed)         \
  X(VKPropReal, accel)            \
  X(VKPropAngle, maxrotspeed)     \
  X(VKPropAngle, rotaccel)        \
  X(VKPropInt, uszfirst)          \
  X(VKPropInt, uszlast)           \
  X(VKPropInt, ford)              \
  X(VKPropReal, range)

class JQKisBhalActProps : public VKActProps {
 public:
  JQ_KISBHAL_FIELDS(VK_FIELD_DECLARE)
};

class JQKisBhalAct : public VKAct {
 public:
  enum : int32_t { DART = 0, RETURN = 1, ROAM = 2 };

  int32_t state = 0;
  float animtime = 0;   // the current frame of the swimming range
  float fordtime = 0;   // weight of the turning pose
  MovClass mov;
  VKVect irany;
  int32_t anyu = 0;     // the mother brick's object id
  int32_t count = 0;
  int32_t count2 = 0;

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
  void OnDeactivate() override;
  void OnAutoCollision(VKColiInfo *, int) override {}
  // One frame of the swimming range with the turning pose laid over it,
  // skinned.
  void Animate();

 private:
  VKSkeletonModel *Body() const;
  // Marks the owner for deletion, with one trace line.
  void Leave(const char *why);
};

using JQKisBhalActFactory = VKActFactoryOf<JQKisBhalAct, JQKisBhalActProps>;
extern JQKisBhalActFactory JQKisBhalActFactoryInstance;

// --- the gate guard ---------------------------------------------------------------------

#define JQ_HALOR_FIELDS(X)                \
  X(VKPropID, bhalact, 0)                 \
  X(VKPropID, racs, 0)                    \
  X(VKPropInt, uszfirst, 0)               \
  X(VKPropInt, uszlast, 0)                \
  X(VKPropInt, ford, 0)                   \
  X(VKPropReal, maxspeed, 0.4f)           \
  X(VKPropReal, accel, 0.05f)             \
  X(VKPropAngle, rotaccel, 0.006981317f)  \
  X(VKPropReal, range, 20.0f)

class JQHalorActProps : public VKActProps {
 public:
  JQ_HALOR_FIELDS(VK_FIELD_DECLARE)
  JQHalorActProps();
};

class JQHalorAct : public VKAct {
 public:
  enum : int32_t { PATROL = 0, OPEN_GATE = 2 };
  static constexpr int32_t kLiftFrames = 60;
  static constexpr float kLiftStep = 0.3f;

  int32_t state = 0;
  int32_t count = 0;
  VKVect home, irany;
  MovClass mov;
  JXSkelAnim anim;

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};

using JQHalorActFactory = VKActFactoryOf<JQHalorAct, JQHalorActProps>;
extern JQHalorActFactory JQHalorActFactoryInstance;

// --- the ride camera --------------------------------------------------------------------

class JQBhalCamAct : public VKAct {
 public:
  VKHandleRef<VKBrick> target;  // the ridden creature

  VKActFactory *GetActFactory() override;
  void Execute() override;
};

using JQBhalCamActFactory = VKActFactoryOf<JQBhalCamAct, VKActProps>;
extern JQBhalCamActFactory JQBhalCamActFactoryInstance;

// --- search -----------------------------------------------------------------------------

// The first act, in pre-order from `brick` to the end of its tree and in
// each brick's list order, whose own class type word is `type`; null when
// none is (or for no brick).
VKAct *FindAction(VKBrick *brick, int32_t type);
