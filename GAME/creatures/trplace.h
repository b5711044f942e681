// Small level building blocks around the player and the falling rocks:
//  - TRSetPos puts the player at a marker, places the player camera, sets
//    the player's speed and switches player control on or off, once;
//  - TRFallBreakReference is a reference brick with a box marking the top
//    and bottom of a falling rock's drop, and TRPositByBox puts its owner's
//    first two children at those two heights;
//  - TRActivate tests a capability of the player (a power running, a gift
//    owned, a song learned) and requests one object when the player has it
//    and another when not, once or every frame until it is there;
//  - TRParentToBone glues its owner to a bone of a skinned model, keeping
//    the offset it had at activation with the model's scale divided out.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkbricks.h"

class VKSkeletonModel;

class TRSetPos : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
};

#define TR_SETPOS_FIELDS(X)                                                                  \
  X(VKPropID, m_PlayerPos)       /* template whose placement becomes the player's; 0 none */ \
  X(VKPropID, m_CamPos)          /* template whose position becomes the camera's; 0 none */  \
  X(VKPropReal, m_Speed, -1.0f)  /* 0 or more: the player's new speed; negative: kept */     \
  X(VKPropIntList, m_CtrlFlg)    /* 0 gives control, anything else takes it and stops */

class TRSetPosProps : public VKActProps {
 public:
  TR_SETPOS_FIELDS(VK_FIELD_DECLARE)
  TRSetPosProps();
};

class TRFallBreakReference : public VKReference {
 public:
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
};

class TRFallBreakReferenceProps : public VKReferenceProps {
 public:
  VKPropBox m_Box;  // the drop: top at maximum y, bottom at minimum y
};

class TRPositByBox : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
};

class TRPositByBoxProps : public VKActProps {};

class TRActivate : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
  // Tests the capability and requests the matching object; 1 when the
  // player has it.
  int DoTest();
  // Whether the player has capability `cap` (0 .. 13; others never).
  static int HasCapability(int32_t cap);
};

#define TR_ACTIVATE_FIELDS(X)  \
  X(VKPropIntList, m_CapList)  \
  X(VKPropID, m_ActCap)        \
  X(VKPropID, m_ActNocap)      \
  X(VKPropIntList, m_NeedExec)

class TRActivateProps : public VKActProps {
 public:
  TR_ACTIVATE_FIELDS(VK_FIELD_DECLARE)
};

class TRParentToBone : public VKAct {
 public:
  VKPropID m_BoneTarget;
  VKMatrix m_oMtx;  // the owner relative to the bone, captured at activation

  TRParentToBone();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;

 private:
  // The model and its bone's matrix in the world, or false when the model
  // or the bone is not there.
  bool BoneWorld(VKSkeletonModel *&model, VKMatrix &world);
  int32_t m_Glued = 0;  // 1 once the offset was captured
};

class TRParentToBoneProps : public VKActProps {
 public:
  VKPropID m_BoneTarget;
  VKPropInt m_BoneNum;
};

using TRSetPosFactory = VKActFactoryOf<TRSetPos, TRSetPosProps>;
using TRPositByBoxFactory = VKActFactoryOf<TRPositByBox, TRPositByBoxProps>;
using TRActivateFactory = VKActFactoryOf<TRActivate, TRActivateProps>;
using TRParentToBoneFactory = VKActFactoryOf<TRParentToBone, TRParentToBoneProps>;
using TRFallBreakReferenceFactory = VKBuiltinBrickFactory<TRFallBreakReference, TRFallBreakReferenceProps>;
extern TRSetPosFactory TRSetPosFactoryInstance;
extern TRPositByBoxFactory TRPositByBoxFactoryInstance;
extern TRActivateFactory TRActivateFactoryInstance;
extern TRParentToBoneFactory TRParentToBoneFactoryInstance;
extern TRFallBreakReferenceFactory TRFallBreakReferenceFactoryInstance;
