// Five level building blocks around the player:
//  - TRFade fades the material of its sprite from one transparency to
//    another over a number of executed frames, and puts it back when it ends;
//  - TRActInSector fires an act when a brick (the player by default) enters
//    its sector and another when it leaves;
//  - TRInitPos puts its owner back at its template's place;
//  - TRScaleZuvo scales the player's model;
//  - TRCamTeleport sends the player who swims into its sector on a scripted
//    jump from a marker, holds the camera at two markers, and turns the
//    player back by 90 degrees once it has fallen below a height.
#pragma once
#include <cstdint>

#include "VK/actlib.h"

class VKSector;

class TRFade : public VKAct {
 public:
  int32_t m_Material = 0;  // cache slot of the faded material, 0 for none
  int32_t m_Counter = 0;
  float m_Step = 0;
  float m_SavedTransp = 0;
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
  void OnDeactivate() override;
};

#define TR_FADE_FIELDS(X)            \
  X(VKPropInt, m_Steps, 100)         \
  X(VKPropReal, m_StartTransp, 1.0f) \
  X(VKPropReal, m_EndTransp)

class TRFadeProps : public VKActProps {
 public:
  TR_FADE_FIELDS(VK_FIELD_DECLARE)
  TRFadeProps() {
    TR_FADE_FIELDS(VK_FIELD_DEFAULT)
  }
};

class TRActInSector : public VKAct {
 public:
  int32_t m_Inside = 0;
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
  // The brick watched (null when its reference names no live brick) and
  // whether its world position lies in the owner sector's box.
  VKBrick *Watched() const;
  int Inside(VKBrick *b) const;
};

#define TR_ACTINSECTOR_FIELDS(X)  \
  X(VKPropID, m_ActAction)        \
  X(VKPropID, m_LeaveAction)      \
  X(VKPropInt, m_Deactivate)      \
  X(VKPropID, m_Reference)        \
  X(VKPropIntList, m_MovingChild)

class TRActInSectorProps : public VKActProps {
 public:
  TR_ACTINSECTOR_FIELDS(VK_FIELD_DECLARE)
};

class TRInitPos : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

class TRScaleZuvo : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void Execute() override;
};

class TRScaleZuvoProps : public VKActProps {
 public:
  VKPropReal m_ZuvoScale;
  TRScaleZuvoProps() { m_ZuvoScale = 1.0f; }
};

class TRCamTeleport : public VKAct {
 public:
  VKBrick *m_Sector = nullptr;  // the owner
  int32_t m_Stat = 0;           // 0 waiting, 1 jumping, 2 landing
  int32_t m_Count = 0;
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;
};

#define TR_CAMTELEPORT_FIELDS(X)                \
  X(VKPropID, m_PlayerPos)                      \
  X(VKPropID, m_CamPos1)                        \
  X(VKPropID, m_CamPos2)                        \
  X(VKPropInt, m_Delay, 30)                     \
  X(VKPropReal, m_Surface)                      \
  X(VKPropReal, m_SpeedFactor, 0.5f)            \
  X(VKPropReal, m_VectFactor, 1.0f)             \
  X(VKPropVect, m_SpeedDir, VKVect{0, 0, 1, 0}) \
  X(VKPropReal, m_ZuvoScale, 1.0f)              \
  X(VKPropID, m_OnJump)

class TRCamTeleportProps : public VKActProps {
 public:
  TR_CAMTELEPORT_FIELDS(VK_FIELD_DECLARE)
  TRCamTeleportProps();
};

extern VKActFactoryOf<TRFade, TRFadeProps> TRFadeFactoryInstance;
extern VKActFactoryOf<TRActInSector, TRActInSectorProps> TRActInSectorFactoryInstance;
extern VKActFactoryOf<TRInitPos, VKActProps> TRInitPosFactoryInstance;
extern VKActFactoryOf<TRScaleZuvo, TRScaleZuvoProps> TRScaleZuvoFactoryInstance;
extern VKActFactoryOf<TRCamTeleport, TRCamTeleportProps> TRCamTeleportFactoryInstance;
