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


#define TR_VOLLEYCAM_FIELDS(X)       \
  X(VKPropID, m_idBoard)             \
  X(VKPropInt, m_DialogDuration, 30) \
  X(VKPropIDList, m_ModelList)       \
  X(VKPropReal, m_nScale, 1.0f)

class TRVolleyCamProps : public VKActProps {
 public:
  TR_VOLLEYCAM_FIELDS(VK_FIELD_DECLARE)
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

// The defaults are the instance's; a template starts at zero.
#define JW_LOOKAT_FIELDS(X)                    \
  X(VKPropID, m_idTarget)                      \
  X(VKPropReal, m_rTurnRatio, 0.1f)            \
  X(VKPropAngle, m_aTurnSpeedMin, 0.00174533f) \
  X(VKPropAngle, m_aTurnSpeedMax, 0.174533f)

class JWLookAtProps : public VKActProps {
 public:
  JW_LOOKAT_FIELDS(VK_FIELD_DECLARE)
};

class JWLookAt : public VKAct {
 public:
  JW_LOOKAT_FIELDS(VK_FIELD_DECLARE)

  JWLookAt();
  VKActFactory *GetActFactory() override;
  void Execute() override;
};

#define TR_CUT_FIELDS(X) \
  X(VKPropID, m_idPrev)  \
  X(VKPropID, m_idNext)  \
  X(VKPropInt, m_iTime)

class TRCutProps : public VKActProps {
 public:
  TR_CUT_FIELDS(VK_FIELD_DECLARE)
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
