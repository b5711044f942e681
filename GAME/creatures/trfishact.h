// A small roaming fish and its capture by the player's dolphin. Both acts
// sit on the fish's creature brick (a TRActor with a model child):
//  - TRFishAct swims the fish level inside a box around its start, toward
//    points on the box faces, turning when it leaves the box or at random
//    moments; a 'TARG' message sends it to a point; once eaten it hides,
//    requests m_OnDie and comes back when the player is far enough away.
//  - TRActEaten holds a fish caught by a charge ('CHRG') in the catcher's
//    mouth for m_Frame frames and then releases it as eaten.
// The two talk through the creature's death flag (TRActor::m_OnDie: 0
// alive, 1 caught, 2 eaten), not to be confused with TRFishAct::m_OnDie
// (the id requested at the death).
#pragma once
#include <cstdint>

#include "GAME/core/gamemsg.h"
#include "VK/actlib.h"
#include "VK/vkhandle.h"
#include "VK/vkmath.h"

class TRActor;

class TRFishAct : public VKAct {
 public:
  // Motion states (m_state).
  enum : int32_t { ROAM = 0, TURN = 1, BACK = 2, EATEN = 11 };
  static constexpr int32_t TARG = TRMSG_TARG;  // swimming to m_vTarget (set by that message)

  VKPropReal m_speed;  // cruising speed per frame
  VKPropReal m_Freq;   // bending of the body (kept off)
  VKPropReal m_Ampl;
  VKPropReal m_RangeX, m_RangeY, m_RangeZ;  // half sizes of the roaming box; 90 % used
  int32_t m_state = ROAM;
  VKVect m_beg, m_end;  // corners of the roaming box, fixed at activation
  VKPropID m_OnDie;     // requested when the fish has been eaten
  VKPropAngle m_MaximAnimTurn;
  int32_t m_side = 0;   // box face of the target: 0 min z, 1 max x, 2 max z, 3 min x
  VKVect m_targetdir;   // the target point
  int32_t m_D2 = 0;     // 1: a flat swimmer in the plane z = 0
  float olddmz = 0;     // alignment of the previous frame
  int32_t m_morph = 0;  // the bending is off
  float m_minZ = 0, m_maxZ = 0, m_lZ = 0, m_phase = 0;
  VKVect m_transZ, m_transX, m_OldZ;
  float m_oldturn = 0;
  VKVect m_vTarget;     // the point of the last 'TARG'

  TRFishAct();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;

 private:
  // Leaves the roaming state for a turn toward a point on another face.
  void StartTurn(TRActor *fish, const VKVect &center, const VKVect &pos);
};

class TRFishActProps : public VKActProps {
 public:
  VKPropReal m_speed, m_RangeX, m_RangeY, m_RangeZ;
  VKPropID m_OnDie;
  VKPropReal m_Freq, m_Ampl;
  VKPropAngle m_MaximAnimTurn;
  TRFishActProps();
};

// The fish's message handler (installed on the creature brick).
int32_t TRFishHnd(VKBrick *brick, int32_t code, float *args);

#define TR_ACTEATEN_FIELDS(X)                                                   \
  X(VKPropID, m_Killer, 0)        /* the catcher */                             \
  X(VKPropReal, m_YDist, -0.25f)  /* height and depth of the mouth in a */      \
  X(VKPropReal, m_ZDist, 1.2f)    /* catcher without player control */          \
  X(VKPropInt, m_Frame, 20)       /* frames held */                             \
  X(VKPropID, m_DeActStart1, 0)   /* these three: deactivated at the catch */   \
  X(VKPropID, m_DeActStart2, 0)                                                 \
  X(VKPropID, m_DeActStart3, 0)                                                 \
  X(VKPropID, m_DeActStop1, 0)    /* these three: deactivated at the release */ \
  X(VKPropID, m_DeActStop2, 0)                                                  \
  X(VKPropID, m_DeActStop3, 0)                                                  \
  X(VKPropID, m_soDie, 0)         /* looping sound while held */

class TRActEaten : public VKAct {
 public:
  TR_ACTEATEN_FIELDS(VK_FIELD_DECLARE)
  int32_t m_actframe = 0;       // frames left to hold plus one
  int32_t m_act = 0;            // 0 waiting, 1 holding
  VKHandle pOwner = 0;          // the fish
  VKHandle pKiller = 0;         // the catcher, looked up at activation

  TRActEaten();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;

 private:
  // The fish back under the world root as eaten.
  void Release(TRActor *fish);
};

class TRActEatenProps : public VKActProps {
 public:
  TR_ACTEATEN_FIELDS(VK_FIELD_DECLARE)
  TRActEatenProps();
};

using TRActEatenFactory = VKActFactoryOf<TRActEaten, TRActEatenProps>;
using TRFishActFactory = VKActFactoryOf<TRFishAct, TRFishActProps>;
extern TRActEatenFactory TRActEatenFactoryInstance;
extern TRFishActFactory TRFishActFactoryInstance;
