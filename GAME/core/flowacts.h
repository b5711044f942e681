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

class TRFadeProps : public VKActProps {
 public:
  VKPropInt m_Steps;
  VKPropReal m_StartTransp, m_EndTransp;
  TRFadeProps() {
    m_Steps = 100;
    m_StartTransp = 1.0f;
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

class TRActInSectorProps : public VKActProps {
 public:
  VKPropID m_ActAction, m_LeaveAction;
  VKPropInt m_Deactivate;
  VKPropID m_Reference;
  VKPropIntList m_MovingChild;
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

class TRCamTeleportProps : public VKActProps {
 public:
  VKPropID m_PlayerPos, m_CamPos1, m_CamPos2;
  VKPropInt m_Delay;
  VKPropReal m_Surface, m_SpeedFactor, m_VectFactor;
  VKPropVect m_SpeedDir;
  VKPropReal m_ZuvoScale;
  VKPropID m_OnJump;
  TRCamTeleportProps();
};

extern VKActFactoryOf<TRFade, TRFadeProps> TRFadeFactoryInstance;
extern VKActFactoryOf<TRActInSector, TRActInSectorProps> TRActInSectorFactoryInstance;
extern VKActFactoryOf<TRInitPos, VKActProps> TRInitPosFactoryInstance;
extern VKActFactoryOf<TRScaleZuvo, TRScaleZuvoProps> TRScaleZuvoFactoryInstance;
extern VKActFactoryOf<TRCamTeleport, TRCamTeleportProps> TRCamTeleportFactoryInstance;
