// The lobster ambusher TRLobsterAct, on a creature brick (TRActor): it waits
// (state 100) for its target "m_idTarget" (normally the player), gets ready
// under "m_PrepDist" (101), leaps under "m_JumpDist" (102) at up to
// "m_JumpSpeed" a frame, grabs the target within 0.8 with one 'DAMG'
// "m_Damage" (103), clings "m_StayOnTime" frames, lets go with a kick and
// sinks by "m_FallSpeed" a frame (104) until it is "m_FallDepth" below its
// start, then requests "m_OnFinish" and rests (105). It writes the actor's
// position and direction angles; the actor's own step places it. Nothing
// runs while the brick has no child. Without a target brick it refuses
// (creaturekit.h).
//
// Its handler: a charge clears the actor's pain pause and deals it damage,
// the whole length of the charge vector truncated, at least 1 (the charge's
// x word alone would hurt by the direction of the charge, or not at all);
// 'DAMG' is taken and ignored (0); anything else -1.
//
// Trace: the state changes (statetrace.h) and the messages (gamemsg.h).
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"
#include "VK/vkmath.h"

class VKSound;

#define TR_LOBSTER_FIELDS(X)       \
  X(VKPropID, m_idTarget)          \
  X(VKPropReal, m_PrepDist)        \
  X(VKPropReal, m_JumpDist)        \
  X(VKPropReal, m_JumpSpeed)       \
  X(VKPropID, m_JumpSound)         \
  X(VKPropInt, m_StayOnTime)       \
  X(VKPropID, m_CutSound)          \
  X(VKPropReal, m_FallSpeed)       \
  X(VKPropReal, m_FallDepth)       \
  X(VKPropID, m_OnFinish)          \
  X(VKPropReal, m_Damage)

class TRLobsterAct : public VKAct {
 public:
  enum : int32_t { WAIT = 100, READY = 101, LEAP = 102, CLING = 103, FALL = 104, DONE = 105 };
  int32_t m_state = WAIT;
  int32_t m_tick = 0;
  int32_t m_lasttime = 0;  // not used
  VKHandleRef<VKBrick> m_pTrg;
  VKHandleRef<VKSound> m_pSnd, m_pCutSnd;
  VKVect m_vOrig;  // the owner's world position at activation

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
};

class TRLobsterActProps : public VKActProps {
 public:
  TR_LOBSTER_FIELDS(VK_FIELD_DECLARE)
};

int32_t TRLobsterHnd(VKBrick *owner, int32_t code, float *args);

using TRLobsterActFactory = VKActFactoryOf<TRLobsterAct, TRLobsterActProps>;
extern TRLobsterActFactory TRLobsterActFactoryInstance;
