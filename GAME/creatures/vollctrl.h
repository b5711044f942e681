// The behaviour act of the non-player dolphins, DelfinAnim, in the form the
// companion scripts need so far: its status word, its home (a JQMoving
// record), its maximum speed, and the talk that a 'SONR' without arguments
// starts. A talk (status 8) starts the dolphin's dialogue through the
// dialogue driver at once and, once it has ended, gives the player control
// back and returns to the status the dolphin had before. The dolphin does
// not swim or animate here; SetGoal keeps its goal where it is.
#pragma once
#include <cstdint>

#include "GAME/dialog/dialog.h"
#include "GAME/core/jqmoving.h"
#include "VK/vkskel.h"

class TRActor;
class DelfinAnimProps;

class DelfinAnim : public VKSkeletonAnim {
 public:
  // Statuses the scripts use.
  enum : int32_t { STILL = 0, IDLE = 1, TOTARGET = 4, TALK = 8 };

  int32_t status = 0;
  int32_t oldstatus = 0;
  int32_t status2 = 0;  // step of the talk: 0 approach, 1 face the player, 2 the dialogue runs
  TRActor *parent = nullptr;
  JQMoving move{this};
  float maxspeed = 0.2f;
  DelfinAnimProps *props = nullptr;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;

  // Starts a talk when the player may be addressed; -1 in every case.
  int GetSonar();
  // Chooses the next goal from the home; this form does not swim.
  void SetGoal();
  // Sets the maximum speed (also the actor's) and returns the old one.
  float SetMaxSpeed(float speed);
  // The dialogue actor of the template, 0 without one.
  int32_t DialogActor() const;
};

class DelfinAnimProps : public VKSkeletonAnimProps {
 public:
  VKPropIntList status;
  VKPropReal maxspeed;
  VKPropDialogActorList dialogact;
  VKPropReal speakrange;
  DelfinAnimProps();
};

// The dolphin's message handler: 'SONR' starts a talk (GetSonar); every
// other code -1.
int32_t DelfinAnimHnd(VKBrick *brick, int32_t code, float *args);

using DelfinAnimFactory = VKActFactoryOf<DelfinAnim, DelfinAnimProps>;
extern DelfinAnimFactory DelfinAnimFactoryInstance;
