// The fire fish JXTuzHal: a skinned fish (the owner's first child, a
// skeleton model) that wanders about its home point. Every 50 to 99 frames
// it picks a new heading, x and z each in [0, 20) (never negative: what
// brings it back is the home test), or heads home when it is farther from
// home than "range2" (squared); it swims forward on its own Z axis at a
// speed eased toward "maxspeed" and plays frames 0 to 59 in a loop. Any
// state but 0 freezes its steering. No contacts, no messages. Without a
// skeleton model it refuses at activation (one "game:" line).
#pragma once
#include <cstdint>

#include "GAME/creatures/jxskel.h"
#include "GAME/creatures/movclass.h"
#include "VK/actlib.h"
#include "VK/vkfields.h"

#define JX_TUZHAL_FIELDS(X)               \
  X(VKPropReal, maxspeed, 0.3f)           \
  X(VKPropAngle, rotaccel, 0.008726646f)  \
  X(VKPropReal, range2, 100.0f)

class JXTuzHalProps : public VKActProps {
 public:
  JX_TUZHAL_FIELDS(VK_FIELD_DECLARE)
  JXTuzHalProps();
};

class JXTuzHal : public VKAct {
 public:
  int32_t state = 0;  // 0 wandering
  int32_t count = 0;
  JXSkelAnim anim;
  int32_t an = 0;
  MovClass mov;
  VKVect irany;
  VKVect home;

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};

using JXTuzHalFactory = VKActFactoryOf<JXTuzHal, JXTuzHalProps>;
extern JXTuzHalFactory JXTuzHalFactoryInstance;
