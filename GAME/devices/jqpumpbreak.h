// Small acts the machine stages put on single objects:
//  - JQTorCsigAct: a breakable object (a creature brick). A charge breaks it
//    when "tajp" is 0 (the dolphin bounces back at half speed; the answer 26
//    stops the charge), a power sonar always does (both play "soundid"),
//    and so does an attack primitive of group 0x400 reaching its sensors
//    (a bomb's blast), silently. Breaking starts the first act of its first
//    child (the debris), takes the object out of the level's resident set
//    and deletes it. Its handler JQTorCsigMsgHnd finds the act as the
//    creature's main act; a brick already marked for deletion answers 0.
//  - JQPumpPropAct: a propeller turning about its Y axis that hurts the
//    player ('DAMG' of the template's damage) whenever its attack primitive
//    touches a sensor; the first strike by anything else makes it brake by
//    5% a frame, and below 0.05 degrees a frame its first primitive loses
//    its attack groups for good.
//  - TurnToCamAct: keeps its owner facing the camera (unit rows).
//  - JXLissaAct: steps its owner by (sin x, sin y, sin z) times "max" each
//    frame, the phases advancing by "speed": a sway from the start position.
//  - JXExplodeKillAct: the first automatic collision sets off every
//    explosion preset 0 to 15 twice, throws the owner's plain model children
//    apart and deletes the owner.
//  - NemRender hides a brick and its whole subtree (flag 0x100).
//
// Trace ("game:" lines):
//   JQTorCsigAct ID breaks by charge|sonar|blast in frame N
//   JQPumpPropAct ID struck in frame N        (the first strike)
//   JQPumpPropAct ID harmless in frame N      (the attack groups cleared)
//   JXExplodeKillAct ID explodes in frame N
//   JQTorCsigAct ID: not on a creature brick: deactivated   (refusal)
//   JQPumpPropAct ID: no collision primitive: deactivated   (refusal)
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkfields.h"

// --- the breakable ----------------------------------------------------------------------

#define JQ_TORCSIG_FIELDS(X) \
  X(VKPropInt, tajp, 0)      \
  X(VKPropID, soundid, 0)

class JQTorCsigAct : public VKAct {
 public:
  int32_t state = 0, count = 0;  // not read
  VKVect v;                      // not read
  VKBrick *brick = nullptr;      // not read

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override {}
  // Breaks the object; `sound` plays "soundid"; `why` names the cause.
  void Break(bool sound, const char *why);
};

class JQTorCsigActProps : public VKActProps {
 public:
  JQ_TORCSIG_FIELDS(VK_FIELD_DECLARE)
  JQTorCsigActProps();
};

int32_t JQTorCsigMsgHnd(VKBrick *brick, int32_t code, float *args);

// --- the pump propeller -----------------------------------------------------------------

class JQPumpPropAct : public VKAct {
 public:
  float rotspeed = 0;  // radians per frame
  float szam = 1;      // 1 running, 0.95 once struck

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnAutoCollision(VKColiInfo *cinfo, int kind) override;
};

class JQPumpPropActProps : public VKActProps {
 public:
  VKPropAngle rotspeed;
  VKPropReal damage;  // not a level property
  JQPumpPropActProps();
};

// --- small movers -----------------------------------------------------------------------

class TurnToCamAct : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
};
class TurnToCamActProps : public VKActProps {};

#define JX_LISSA_FIELDS(X)             \
  X(VKPropReal, speedx, 0.1047198f)    \
  X(VKPropReal, speedy, 0.1047198f)    \
  X(VKPropReal, speedz, 0.1047198f)    \
  X(VKPropReal, maxx, 0.3f)            \
  X(VKPropReal, maxy, 0.3f)            \
  X(VKPropReal, maxz, 0.3f)

class JXLissaAct : public VKAct {
 public:
  float x = 0, y = 0, z = 0;  // phases, radians

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
};

class JXLissaActProps : public VKActProps {
 public:
  JX_LISSA_FIELDS(VK_FIELD_DECLARE)
  JXLissaActProps();
};

class JXExplodeKillAct : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnAutoCollision(VKColiInfo *cinfo, int kind) override;
};
class JXExplodeKillActProps : public VKActProps {};

// Hides the brick and all its descendants; nothing for null.
void NemRender(VKBrick *brick);

using JQTorCsigActFactory = VKActFactoryOf<JQTorCsigAct, JQTorCsigActProps>;
using JQPumpPropActFactory = VKActFactoryOf<JQPumpPropAct, JQPumpPropActProps>;
using TurnToCamActFactory = VKActFactoryOf<TurnToCamAct, TurnToCamActProps>;
using JXLissaActFactory = VKActFactoryOf<JXLissaAct, JXLissaActProps>;
using JXExplodeKillActFactory = VKActFactoryOf<JXExplodeKillAct, JXExplodeKillActProps>;
extern JQTorCsigActFactory JQTorCsigActFactoryInstance;
extern JQPumpPropActFactory JQPumpPropActFactoryInstance;
extern TurnToCamActFactory TurnToCamActFactoryInstance;
extern JXLissaActFactory JXLissaActFactoryInstance;
extern JXExplodeKillActFactory JXExplodeKillActFactoryInstance;
