// Crystal Bay's whale quest.
//
// MotherWhaleDialog and BabyWhaleDialog make the whales talk when the
// player's sonar hits them ('SONR' on their brick); what they say follows
// the chapter and the quest keys (cbaction.h). Their talks start directly
// with the driver's chatter sound 37 (mother) or 36 (baby). Their handlers
// stay installed after deactivation. The mother's chapter-2 farewell starts
// "toexitAction" once the talk has ended; the baby's third and later
// chapter-0 talks draw one of five at random (one draw each).
//
// SmallWhaleFree plays the freeing scene: the camera point shows, the player
// is auto-moved to the first "swimOutTarget" brick, the fishers swim out to
// their targets and back, then the scene waits for the "gospline" act and
// hands control back. Its deactivation always gives control back.
//
// SmallWhaleRock fires "emitterAct" at every ram by the player and gives
// way ("moveAct", then it ends) only while the first fisher's dolphin
// follows the player.
// Trace: "whale ID state S in frame N" at each scene step (SmallWhaleFree),
// "small whale rock ID gives way in frame N".
#pragma once
#include <cstdint>

#include "GAME/dialog/dialog.h"
#include "VK/actlib.h"

#define CB_MOTHER_FIELDS(X)                 \
  X(VKPropID, cbAction, 0)                  \
  X(VKPropID, quakeAction, 0)               \
  X(VKPropID, toexitAction, 0)              \
  X(VKPropDialogActorList, actor, 0)        \
  X(VKPropDialogList, dialog, 0)

#define CB_BABY_FIELDS(X)                   \
  X(VKPropID, cbAction, 0)                  \
  X(VKPropID, delfinAct, 0)                 \
  X(VKPropID, pathAct, 0)                   \
  X(VKPropDialogActorList, actor, 0)        \
  X(VKPropDialogList, dialog, 0)

#define CB_SWFREE_FIELDS(X)                 \
  X(VKPropID, cameraPoint, 0)               \
  X(VKPropID, gospline, 0)                  \
  X(VKPropIDList, swimOutTarget)            \
  X(VKPropIDList, fishers)                  \
  X(VKPropInt, cameraDuration, 30)          \
  X(VKPropInt, swimOutDuration, 50)         \
  X(VKPropInt, swimInDuration, 300)         \
  X(VKPropInt, splineDuration, 100)

#define CB_SWROCK_FIELDS(X)                 \
  X(VKPropIDList, fishers)                  \
  X(VKPropID, emitterAct, 0)                \
  X(VKPropID, moveAct, 0)

class MotherWhaleDialogProps : public VKActProps {
 public:
  CB_MOTHER_FIELDS(VK_FIELD_DECLARE)
  MotherWhaleDialogProps();
};
class MotherWhaleDialog : public VKAct {
 public:
  int32_t status = 0;  // 1 while the chapter-2 farewell runs
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  int GetSonar();
};

class BabyWhaleDialogProps : public VKActProps {
 public:
  CB_BABY_FIELDS(VK_FIELD_DECLARE)
  BabyWhaleDialogProps();
};
class BabyWhaleDialog : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  int GetSonar();
};

class SmallWhaleFreeProps : public VKActProps {
 public:
  CB_SWFREE_FIELDS(VK_FIELD_DECLARE)
  SmallWhaleFreeProps();
};
class SmallWhaleFree : public VKAct {
 public:
  int32_t status = -1;   // scene state
  int32_t duration = 0;  // frames left in the state
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;
};

class SmallWhaleRockProps : public VKActProps {
 public:
  CB_SWROCK_FIELDS(VK_FIELD_DECLARE)
  SmallWhaleRockProps();
};
class SmallWhaleRock : public VKAct {
 public:
  int32_t status = -1, duration = -1;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnAutoCollision(VKColiInfo *info, int side) override;
};

int32_t MotherWhaleDialogHnd(VKBrick *brick, int32_t code, float *args);
int32_t BabyWhaleDialogHnd(VKBrick *brick, int32_t code, float *args);

extern VKActFactoryOf<MotherWhaleDialog, MotherWhaleDialogProps> MotherWhaleDialogFactoryInstance;
extern VKActFactoryOf<BabyWhaleDialog, BabyWhaleDialogProps> BabyWhaleDialogFactoryInstance;
extern VKActFactoryOf<SmallWhaleFree, SmallWhaleFreeProps> SmallWhaleFreeFactoryInstance;
extern VKActFactoryOf<SmallWhaleRock, SmallWhaleRockProps> SmallWhaleRockFactoryInstance;
