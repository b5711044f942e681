// Camera acts for special views:
//  - SideCam keeps a camera brick at a fixed depth beside the player in the
//    side view, leading the player by its velocity, with one-way barrier
//    lines and centring zones given as sectors;
//  - TRVolleyCam slides a camera point along a sideline level with the
//    player, switching the point and a board on while it runs;
//  - JWLookAt turns its owner toward a target with eased angles;
//  - TRCut moves a camera from one brick to another over a number of frames
//    while looking at the player.
#pragma once
#include <cstdint>

#include "GAME/core/trutil.h"
#include "VK/actlib.h"
#include "VK/vkmath.h"

#define TR_SIDECAM_FIELDS(X)    \
  X(VKPropReal, m_rz, -8.0f)    \
  X(VKPropReal, m_rvr, 10.0f)   \
  X(VKPropReal, m_rr, 0.1f)     \
  X(VKPropReal, m_rmin, 0.1f)   \
  X(VKPropReal, m_rmax, 1.0f)   \
  X(VKPropReal, m_rh, 4.0f)     \
  X(VKPropID, m_Sectors, 0)

class SideCamProps : public VKActProps {
 public:
  TR_SIDECAM_FIELDS(VK_FIELD_DECLARE)
  SideCamProps();
};

class SideCam : public VKAct {
 public:
  VKVect m_vp;            // the player's position this frame
  int32_t m_Counter = 0;  // frames since the player came back into the water (at most 20)
  VKVect m_Old_V;         // last frame's aim offset from the camera

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};


class TRVolleyCamProps : public VKActProps {
 public:
  VKPropID m_idBoard;
  VKPropInt m_DialogDuration;
  VKPropIDList m_ModelList;
  VKPropReal m_nScale;
  TRVolleyCamProps();
};

class TRVolleyCam : public VKAct {
 public:
  float m_ra = 0, m_rb = 0;  // the sideline's unit horizontal direction
  int32_t m_bBA = 0;         // 1 while the board brick is being activated

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;

 private:
  void ScaleModels(float s);
};

class JWLookAtProps : public VKActProps {
 public:
  VKPropID m_idTarget;
  VKPropReal m_rTurnRatio;
  VKPropAngle m_aTurnSpeedMin, m_aTurnSpeedMax;
};

class JWLookAt : public VKAct {
 public:
  VKPropID m_idTarget;
  VKPropReal m_rTurnRatio;
  VKPropAngle m_aTurnSpeedMin, m_aTurnSpeedMax;

  JWLookAt();
  VKActFactory *GetActFactory() override;
  void Execute() override;
};

class TRCutProps : public VKActProps {
 public:
  VKPropID m_idPrev, m_idNext;
  VKPropInt m_iTime;
};

class TRCut : public VKAct {
 public:
  VKBrick *b1 = nullptr, *b2 = nullptr;  // start and end bricks (not owned)
  VKMatrix b1m;                          // the start brick's world matrix at activation
  int32_t m_t = 0;                       // frame counter

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};

using SideCamFactory = VKActFactoryOf<SideCam, SideCamProps>;
using TRVolleyCamFactory = VKActFactoryOf<TRVolleyCam, TRVolleyCamProps>;
using JWLookAtFactory = VKActFactoryOf<JWLookAt, JWLookAtProps>;
using TRCutFactory = VKActFactoryOf<TRCut, TRCutProps>;
extern SideCamFactory SideCamFactoryInstance;
extern TRVolleyCamFactory TRVolleyCamFactoryInstance;
extern JWLookAtFactory JWLookAtFactoryInstance;
extern TRCutFactory TRCutFactoryInstance;
