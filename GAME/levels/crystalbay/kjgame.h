// Crystal Bay's fish-fetching game: the coach and the two fisher dolphins.
//
// KJGameCoach (on the coach dolphin's creature brick) names a kind of fish
// (a school in "fishes"; a fish matches when its model's sonar group equals
// that of the school's model template, compared as 32-bit patterns) and
// waits for the player or a fisher to bring one in the mouth: the player
// nearer than "dist", a fisher nearer than half of it. A player who won is
// offered a reward for tail-walking near the coach ("twTime" frames in a
// row within "distReward"). While a game runs the school's "m_DieCnt" is -1;
// the saved value returns at the hand-over or when the coach stops.
//
// KJGameFisher (on a fisher dolphin's creature brick) steers its dolphin
// (DelfinAnim) to the requested school, catches the school's first live
// fish when it matches, brings it to the coach, and later follows the
// player as a wingman until a bump (both dolphins in the water) or a sonar
// hit ends it.
//
// Both take their owner's main act and message handler while active and
// give them back to the dolphin's DelfinAnim on deactivation. The coach
// answers 'SONR' only while the player is controllable; both answer codes
// they do not handle with -1. Acts they keep (dolphins, the school
// controller of the chased fish) are handles.
//
// Decided for incomplete levels: a coach with an empty "fishes", a
// "fishcolor" outside it, or a school without a reference template, a
// controller template or a model template starts no game and writes one
// line ("kj coach ID: no school for kind K in frame N"); a fisher whose
// "points" has no entry for the kind gets no target.
// Trace ("game:" lines, besides the state lines of "status"):
//   kj coach ID kind K sonar group G in frame N
//   kj coach ID hand-over by B key 'V' in frame N
//   kj coach ID reward R at X Y Z in frame N
//   kj fisher ID catches FISH in frame N
#pragma once
#include <cstdint>

#include "GAME/dialog/dialog.h"
#include "VK/actlib.h"
#include "VK/vkhandle.h"

class DelfinAnim;
class TRActor;
class TRFishCtrl;
class TRFishCtrlProps;

#define KJ_COACH_FIELDS(X)                 \
  X(VKPropIDList, fishes)                  \
  X(VKPropIDList, fishers)                 \
  X(VKPropReal, dist, 5.0f)                \
  X(VKPropReal, distReward, 100.0f)        \
  X(VKPropReal, distRewardY, 10.0f)        \
  X(VKPropID, delfinanim, 0)               \
  X(VKPropID, cbAction, 0)                 \
  X(VKPropID, reward, 0)                   \
  X(VKPropDialogList, dialognum, 0)        \
  X(VKPropInt, fishcolor, -1)              \
  X(VKPropInt, twTime, 300)

class KJGameCoachProps : public VKActProps {
 public:
  KJ_COACH_FIELDS(VK_FIELD_DECLARE)
  KJGameCoachProps();
};

class KJGameCoach : public VKAct {
 public:
  uint32_t oldDiecount = 0;  // the requested kind's sonar group
  int32_t status = 0;        // 0 idle, 11 announcing, 1 game running
  int32_t diecnt = 0;        // the school's "m_DieCnt" kept while a game runs
  int32_t twCounter = 0;     // tail-walking frames in a row
  int32_t waitTailwalk = 0;  // 1 from a player's win until the player leaves
  int32_t fish = 0;          // the reference brick of the requested kind
  VKHandle m_Delfin = 0;     // the coach's DelfinAnim

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;

  int GetSonar();
  // Picks the kind (when none is set), saves and blocks the school's death
  // count and announces the game; 0 (nothing done) for an incomplete school.
  int StartFishing();
  int IsBringFishBack(TRActor *actor);
  DelfinAnim *Dolphin() const;

 private:
  KJGameCoachProps *Props() const;
  // The school controller template of the kind `fish` names; null when the
  // level lacks a link of the chain.
  TRFishCtrlProps *SchoolTemplate() const;
  void RestoreDieCount();
  void EndFishers();
};

#define KJ_FISHER_FIELDS(X)            \
  X(VKPropReal, dist, 20.0f)           \
  X(VKPropID, idle, 0)                 \
  X(VKPropID, coach, 0)                \
  X(VKPropID, coachaction, 0)          \
  X(VKPropID, otherFisher, 0)          \
  X(VKPropID, cbAction, 0)             \
  X(VKPropIDList, points)              \
  X(VKPropDialogList, dialog, 0)       \
  X(VKPropInt, fisherNum, 1)

class KJGameFisherProps : public VKActProps {
 public:
  KJ_FISHER_FIELDS(VK_FIELD_DECLARE)
  VKPropIntList greet;  // not stored, not used
  KJGameFisherProps();
};

class KJGameFisher : public VKAct {
 public:
  // 0 free, 1 swimming to the school, 2 listening or bringing a fish back,
  // 3 following the player, 11 catching a fish, 31 about to follow.
  int32_t status = 0;
  int32_t oldPath = 0;       // the dolphin's target before it followed
  float oldtr = 0;           // the dolphin's "targetr" before the announcement
  int32_t fishModelNum = 0;  // slot of the chased fish in its school
  int32_t utkozes = 0;       // 1 while a bump ends the following
  int32_t setPrim = 0;       // 1 until the dolphin's sensor bit is restored
  VKHandle fishCtrlAct = 0;  // the school controller of the chased fish
  VKHandle m_Delfin = 0;     // the fisher's DelfinAnim

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;

  void StartFishingChat();
  void StartFishing();
  void EndFishing();
  void StartFollowZuvo();
  void StopFollowZuvo();
  void Teleport2Zuvo();
  int GetSonar();
  DelfinAnim *Dolphin() const;

 private:
  KJGameFisherProps *Props() const;
  KJGameFisher *Other() const;
  KJGameCoach *Coach() const;
  // Bit 0x200 of the sensor groups of the dolphin model's primitives (set:
  // only those whose attack group lacks 0x80000).
  void SensorBit(bool set);
  void Talk(int32_t k, bool direct);
  void OtherFollows();
};

int32_t KJGameCoachHnd(VKBrick *brick, int32_t code, float *args);
int32_t KJGameFisherHnd(VKBrick *brick, int32_t code, float *args);

extern VKActFactoryOf<KJGameCoach, KJGameCoachProps> KJGameCoachFactoryInstance;
extern VKActFactoryOf<KJGameFisher, KJGameFisherProps> KJGameFisherFactoryInstance;
