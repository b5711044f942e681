// The gift shell and the current switch.
//
// TRGiveBuble (on a creature brick, TRActor) is a shell that the player's
// sonar opens: its two shell animation acts play for "m_AnimLength"
// executed frames (the start-bubble act fires at opening frame "m_wait"),
// then stop. Its content brick is taken by touching it (a contact whose
// common group has 0x100000): a copy of the content sits in the player's
// mouth for "m_EatTime" frames, the content itself is hidden, and the
// player gets 'AIRF' {100} ("m_Choice" 0) or 'HEAL' {100}. The handler
// TRGiveBuble_Hnd takes 'SONR' (0) and answers every other code -1.
//
// TRCurrentOff (on any brick) switches a water current off once its owner
// has sunk by the height of "m_DistBox" (scaled by the owner's y axis):
// a QVWhirl2000 named by "m_CurrentID" gets "m_force" 0, a current of
// another class is left alone, and the act "m_BubleID" names is
// deactivated; this repeats in every frame the owner stays down.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"

#define TR_GIVEBUBLE_FIELDS(X)  \
  X(VKPropInt, m_wait)          \
  X(VKPropID, m_ShellAniID)     \
  X(VKPropID, m_ShellAniID2)    \
  X(VKPropID, m_StartBubleID)   \
  X(VKPropID, m_BelsejePicID)   \
  X(VKPropIntList, m_Choice)    \
  X(VKPropInt, m_AnimLength)    \
  X(VKPropInt, m_EatTime)       \
  X(VKPropID, m_TargetBrick)    \
  X(VKPropID, m_CamMagnet)

#define TR_GIVEBUBLE_IDS(X)   \
  X(VKPropID, m_ShellAniID)   \
  X(VKPropID, m_ShellAniID2)  \
  X(VKPropID, m_StartBubleID) \
  X(VKPropID, m_BelsejePicID) \
  X(VKPropID, m_TargetBrick)  \
  X(VKPropID, m_CamMagnet)

class TRGiveBubleProps : public VKActProps {
 public:
  TR_GIVEBUBLE_FIELDS(VK_FIELD_DECLARE)
  float m_KillDist = 0;
};

class TRGiveBuble : public VKAct {
 public:
  TR_GIVEBUBLE_IDS(VK_FIELD_DECLARE)
  float m_Counter = 0;  // 0 closed, then the opening frame
  VKHandleRef<VKBrick> m_pBelseje;  // the content, cleared once eaten
  VKHandleRef<VKBrick> die;         // the copy in the mouth
  int32_t m_eszik = 0;              // frames since the content was taken
  int32_t m_ZuvoCatched = 0;
  VKHandleRef<VKBrick> m_pCamMagnet;
  VKHandleRef<VKAct> pShellAction, pShellAction2, pStartBuble;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override {}
  void OnAutoCollision(VKColiInfo *info, int side) override;
};

int32_t TRGiveBuble_Hnd(VKBrick *brick, int32_t code, float *args);

#define TR_CURRENTOFF_FIELDS(X) \
  X(VKPropID, m_CurrentID)      \
  X(VKPropID, m_BubleID)        \
  X(VKPropBox, m_DistBox)

class TRCurrentOffProps : public VKActProps {
 public:
  TR_CURRENTOFF_FIELDS(VK_FIELD_DECLARE)
};

class TRCurrentOff : public VKAct {
 public:
  TR_CURRENTOFF_FIELDS(VK_FIELD_DECLARE)
  float m_StartPosY = 0;
  float m_Distance = 0;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
};

using TRGiveBubleFactory = VKActFactoryOf<TRGiveBuble, TRGiveBubleProps>;
using TRCurrentOffFactory = VKActFactoryOf<TRCurrentOff, TRCurrentOffProps>;
extern TRGiveBubleFactory TRGiveBubleFactoryInstance;
extern TRCurrentOffFactory TRCurrentOffFactoryInstance;
