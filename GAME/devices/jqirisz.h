// The iris door of the pump stage, JQIriszAct on the door's model, whose
// direct children are the door's leaves.
//
// The door follows one bit ("m_nnum", 0 red .. 3 yellow, taken modulo 32)
// of the pump stage controller's iris bits (GAME/devices/jqpump.h):
// while the bit is set the door is open, while clear closed. Opening turns
// every leaf by +40 degrees about its own Y axis, closing by -40 degrees,
// each time relative to the leaf's current pose (the level places the
// leaves closed). At activation a set bit opens the door at once; a clear
// one only records it as closed. In the frame the door closes, its attack
// primitives of group 0x10 (the door's tree) are tested against the
// world's sensors, and when the touched brick belongs to the player, the
// player gets one 'DAMG' of 100. Deactivation leaves the leaves as they
// are. "m_nall" is kept and read by nothing.
//
// Without the stage controller the door does nothing (one "game:" line,
// GAME/devices/jqpump.h). Trace:
//   JQIriszAct ID opens|closes in frame N
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkfields.h"

#define JQ_IRISZ_FIELDS(X) \
  X(VKPropInt, m_nnum, 0)  \
  X(VKPropInt, m_nall, 0)

class JQIriszAct : public VKAct {
 public:
  int32_t m_state = 0;  // 0 open, 1 closed
  bool m_told = false;  // the missing controller has been reported

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;

  // Open: m_state 0, every leaf +40 degrees. Close: every leaf -40 degrees,
  // m_state 1.
  void Kinyit();
  void Becsuk();
};

class JQIriszActProps : public VKActProps {
 public:
  JQ_IRISZ_FIELDS(VK_FIELD_DECLARE)
  JQIriszActProps();
};

using JQIriszActFactory = VKActFactoryOf<JQIriszAct, JQIriszActProps>;
extern JQIriszActFactory JQIriszActFactoryInstance;
