// Single creatures on a home brick: the ray (TRRayCtrl on a TRRayReference,
// with TRRayPU showing a gift under it while it is up) and the manta
// (TRMantaCtrl on a TRHomeReference).
//
// A ray rests on the floor at home, lunges at the player who comes near,
// swims back and settles; a turtle coming by can make it lift off or run.
// A manta glides in zigzags inside the home box, is startled by the sonar,
// sent away with the ray song and moves home for good near its second home.
// Both keep their health in the template ("m_Health"), shared by every
// creature of one template.
//
// Headings are angle words from +x toward +z (atan2(z, x)); their sums,
// differences and products wrap in 32 bits.
#pragma once
#include <cstdint>

#include "GAME/creatures/movclass.h"
#include "GAME/creatures/trlod.h"
#include "VK/vkmoving.h"

struct VKColiInfo;
class TRPhysicDefProps;

class TRRayCtrl;

class TRRayReference : public VKReference {
 public:
  TRRayCtrl *m_Act = nullptr;  // the controller, set by its activation
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
};

#define TR_RAYCTRL_FIELDS(X)        \
  X(VKPropReal, m_Scale, 1.0f)      \
  X(VKPropReal, m_Speed, 0.1f)      \
  X(VKPropReal, m_RotSpeed, 0.01f)  \
  X(VKPropInt, m_Wait, 100)         \
  X(VKPropReal, m_Damage, 30.0f)    \
  X(VKPropReal, m_Damaged, 0.0f)    \
  X(VKPropReal, m_Health, 1.0f)     \
  X(VKPropReal, m_RangeNear, 10.0f) \
  X(VKPropReal, m_RangeFar, 50.0f)  \
  X(VKPropReal, m_TurtDist, 0.0f)   \
  X(VKPropReal, m_RangeY, 5.0f)

class TRRayCtrlProps : public TRLODActProps {
 public:
  TR_RAYCTRL_FIELDS(VK_FIELD_DECLARE)
  VKPropID m_DieID, m_DieSnd, m_StartSnd, m_Angry;
  TRRayCtrlProps();
};

class TRRayCtrl : public TRLODAct {
 public:
  VKPropID m_DieID;  // -1 once the ray is dead
  VKPropID m_Angry;  // the turtle's home brick
  VKBrick *m_Die = nullptr;
  int32_t m_Stat = 0;  // 0 resting, 1 run, 2 returning home
  float m_RangeNear2 = 0, m_RangeFar2 = 0;
  int32_t m_WaitCnt = 0;
  int32_t m_IsAngry = 0;  // -1 waits for the turtle, 0 plain run, 1 lift-off, 2 lift-off by the sonar
  int32_t m_IsColli = 0;  // 1 when the owner was resident at activation
  ANGLE m_Ndir = 0, m_CrtAng = 0, m_RotSpeed = 0;
  int32_t m_AngDir = 0, m_Steps = 1;
  int32_t m_ContColli = 0;  // 1 while in ground contact
  int32_t m_Invul = 0;      // frames during which hits are ignored
  VKMovingPart m_OwnPart;   // moves a model that has no moving part of its own

  TRRayCtrl();
  ~TRRayCtrl() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;
  void OnAutoCollision(VKColiInfo *info, int side) override;
  void GenStep(VKVect *dir, bool attack);
  void Die(TRRayCtrlProps *props, int onPlayer);

  TRRayCtrlProps *Props();
  VKMovingPart *Part();

 private:
  void StartRun();
  void Release();
};

int32_t TRRaySonared(VKBrick *brick, int32_t code, float *args);

class TRRayPU : public VKAct {
 public:
  int32_t m_id = 0;  // the gift found under the ray
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;
};

class TRRayPUProps : public VKActProps {
 public:
  VKPropID m_PUID;
  TRRayPUProps();
};

#define TR_MANTACTRL_FIELDS(X)          \
  X(VKPropReal, m_Scale, 3.0f)          \
  X(VKPropReal, m_Speed, 2.0f)          \
  X(VKPropReal, m_SpeedRange, 0.3f)     \
  X(VKPropReal, m_RotSpeed, 15.0f)      \
  X(VKPropReal, m_Damaged, 0.0f)        \
  X(VKPropReal, m_Health, 1.0f)         \
  X(VKPropReal, m_SpeedFactor, 2.0f)    \
  X(VKPropReal, m_SpeedTime, 90.0f)     \
  X(VKPropReal, m_AngSpeedFactor, 2.0f) \
  X(VKPropReal, m_AngSpeedTime, 90.0f)

class TRMantaCtrlProps : public TRLODActProps {
 public:
  TR_MANTACTRL_FIELDS(VK_FIELD_DECLARE)
  VKPropID m_DieID, m_DieSnd;
  VKPropInt m_LifeTime;
  VKPropID m_YSector;
  TRMantaCtrlProps();
};

class TRMantaCtrl : public TRLODAct {
 public:
  VKPropID m_DieID;
  VKPropID m_YSector;
  VKBrick *m_Die = nullptr;
  VKVect m_Posw, m_Posf, m_Posi;
  ANGLE m_CrtAng = 0, m_AngSpeed = 0, m_AngSpeedAdd = 0;
  VKBox m_HomeBox;
  int32_t m_UpDown = 0;
  float m_Speed = 0, m_SpeedAdd = 0;
  int32_t m_AutoCount = 0;
  int32_t m_IsResid = 0;
  int32_t m_SecHome = 0;
  int32_t m_IsColli = 0;  // -1 after a charge contact, 1 for the frame after a solid hit that followed
  float m_ActTime = 0;    // the frame time at activation: the turn limit

  TRMantaCtrl();
  ~TRMantaCtrl() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;
  void OnAutoCollision(VKColiInfo *info, int side) override;
  void Die(TRMantaCtrlProps *props, int onPlayer);

  TRMantaCtrlProps *Props();
  // The sonar's boosts of turn limit and speed.
  void Boost();

 private:
  void Release();
};

int32_t TRMantaSonared(VKBrick *brick, int32_t code, float *args);

using TRRayReferenceFactory = VKBuiltinBrickFactory<TRRayReference, VKReferenceProps>;
extern TRRayReferenceFactory TRRayReferenceFactoryInstance;
extern VKActFactoryOf<TRRayCtrl, TRRayCtrlProps> TRRayCtrlFactoryInstance;
extern VKActFactoryOf<TRRayPU, TRRayPUProps> TRRayPUFactoryInstance;
extern VKActFactoryOf<TRMantaCtrl, TRMantaCtrlProps> TRMantaCtrlFactoryInstance;
