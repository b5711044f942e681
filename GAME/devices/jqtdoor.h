// The two-wing gate: a spiral part and a left and a right wing, opened once
// the game-state record's "m_tempdoor" is nonzero.
//
// JQTDoorAct, by template state: 0 closed (waits for "m_tempdoor"); 1 the
// spiral sinks along its own -Y axis by "m_rcsigabe" a frame until the
// counter runs out; 2 the spiral turns 1 degree a frame for
// 3 x "m_ncsigaforog" / 4 + 1 frames after the sound "m_soundcsiga"; 3 the
// wings slide apart along their own X axes by "m_rnyilas" a frame for
// trunc(3 / "m_rnyilas") frames while the spiral keeps turning, after the
// sound "m_soundkapu"; 4 open. A counter runs out when, decremented, it has
// become -1; state 0 sets it to 0, so a sink only happens when the act
// starts in state 1 (the counter starts at 150 at activation). The
// template keeps the state and the spiral's and right wing's accumulated
// displacements (the left wing's is the negative), which activation puts
// back on the rebuilt bricks: an open gate stays open after a restore.
// With the defaults the gate is open 130 frames after the trigger.
//
// Trace: the template state's changes (statetrace.h).
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkfields.h"

#define JQ_TDOOR_FIELDS(X)            \
  X(VKPropInt, m_ncsigaforog, 90)     \
  X(VKPropReal, m_rcsigabe, 0.05f)    \
  X(VKPropReal, m_rnyilas, 0.05f)     \
  X(VKPropID, m_idCsiga, 0)           \
  X(VKPropID, m_idBal, 0)             \
  X(VKPropID, m_idJobb, 0)

#define JQ_TDOOR_SOUND_FIELDS(X) \
  X(VKPropID, m_soundcsiga, 0)   \
  X(VKPropID, m_soundkapu, 0)

class JQTDoorAct : public VKAct {
 public:
  JQ_TDOOR_FIELDS(VK_FIELD_DECLARE)
  int32_t m_ncount = 0;

  JQTDoorAct();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
};

class JQTDoorActProps : public VKActProps {
 public:
  JQ_TDOOR_FIELDS(VK_FIELD_DECLARE)
  JQ_TDOOR_SOUND_FIELDS(VK_FIELD_DECLARE)
  int32_t m_state = 0;
  VKVect m_csigav{0, 0, 0, 0};
  VKVect m_ajtov{0, 0, 0, 0};
  JQTDoorActProps();
};

using JQTDoorActFactory = VKActFactoryOf<JQTDoorAct, JQTDoorActProps>;
extern JQTDoorActFactory JQTDoorActFactoryInstance;
