// Three small level objects that the player works with sonar or charge:
//  - JQCseppko, a stalactite on any brick: a power sonar (type 1) breaks it
//    loose (local sound 3, and attack group 0x400 on its second primitive,
//    which kills the creatures that take it so: the crocodile, crabs). It
//    falls with "acceleration" per frame, its velocity scaled by "slowdown";
//    the ground (group 1) is tested only from its 31st falling frame on.
//    Landed, a copy of the "particle" brick's template bursts at the contact
//    point and the stalactite slides to a stop ("grslowdown"); deactivated
//    after landing, its template is neither resident nor automatic, so it
//    is not made again.
//  - JQTractorSonarAct: the player's sonar held on it (message 25) pulls it
//    toward the point "distance" in front of the sonar cone: its velocity
//    becomes "rate" of the way there and decays by 5 percent a frame.
//  - JQPecsBlokkSzetAct, a seal block: a charge shatters its first child
//    model in its next frame, starts the dialogue of the game state's first
//    dialogue actor + 5, sets bit 0x100000 of the game state's flags and
//    deactivates the act. Without a model as the first child it refuses.
// The three handlers take the owner's first act as their act.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkmath.h"

#define JQ_CSEPPKO_FIELDS(X)             \
  X(VKPropReal, slowdown, 0.9f)          \
  X(VKPropReal, grslowdown, 0.7f)        \
  X(VKPropReal, acceleration, 0.03f)     \
  X(VKPropID, particle, 0)

class JQCseppko : public VKAct {
 public:
  enum : int32_t { HANGING = 0, FALLING = 1, LANDED = 2 };
  int32_t state = HANGING;
  int32_t count = 0;  // falling frames left without a ground test
  VKVect velocity;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;
};

class JQCseppkoProps : public VKActProps {
 public:
  JQ_CSEPPKO_FIELDS(VK_FIELD_DECLARE)
  JQCseppkoProps();
};

#define JQ_TRACTOR_FIELDS(X)      \
  X(VKPropReal, distance, 10.0f)  \
  X(VKPropReal, rate, 0.3f)

class JQTractorSonarAct : public VKAct {
 public:
  VKVect force;  // the velocity

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
};

class JQTractorSonarActProps : public VKActProps {
 public:
  JQ_TRACTOR_FIELDS(VK_FIELD_DECLARE)
  float drag = 0.95f;  // velocity factor per frame, not in level files
  JQTractorSonarActProps();
};

class JQPecsBlokkSzetAct : public VKAct {
 public:
  int32_t flags = 0;  // bit 0: charged

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
};

class JQPecsBlokkSzetActProps : public VKActProps {
 public:
  int32_t emitter = 0;  // not read
};

int32_t JQCseppkoMsgHnd(VKBrick *brick, int32_t code, float *args);
int32_t JQTractorSonarActMsgHnd(VKBrick *brick, int32_t code, float *args);
int32_t JQPecsBlokkSzetActMsgHnd(VKBrick *brick, int32_t code, float *args);

using JQCseppkoFactory = VKActFactoryOf<JQCseppko, JQCseppkoProps>;
using JQTractorSonarActFactory = VKActFactoryOf<JQTractorSonarAct, JQTractorSonarActProps>;
using JQPecsBlokkSzetActFactory = VKActFactoryOf<JQPecsBlokkSzetAct, JQPecsBlokkSzetActProps>;
extern JQCseppkoFactory JQCseppkoFactoryInstance;
extern JQTractorSonarActFactory JQTractorSonarActFactoryInstance;
extern JQPecsBlokkSzetActFactory JQPecsBlokkSzetActFactoryInstance;
