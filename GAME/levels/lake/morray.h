// The lake's moray (TRMorray): a tongue act (tongue.h) whose tongue model
// is the moray's body, lurking in a hole. Its two fork bones are its jaw
// bones, opened and closed a step a frame (30 steps of 0.01 each way).
//
// Every executed frame:
//  - the ray guard: the ray reference "m_Manta" (or "m_Manta2" when the
//    first names no object) guards while a ray mover (TRRayMove) sits on
//    it, the player is lower than the mover's sprite brick and that sprite
//    is within a horizontal 20 of the moray's owner; the whirl brick
//    "m_Whirl" is off while a ray guards and on again once none does;
//  - the state (m_Phase): 0 waits in the hole (the mouth opens while a ray
//    guards, else it closes); a player in front of the mouth (within 30,
//    ahead of it, under 45 degrees off its axis) starts a lunge, with a
//    guarding ray only while m_timer is 0; after 121 frames without the
//    player in reach, with him beyond 35, it looks around (4, a slow reach);
//    1 lunges (the fast reach, mouth opening): a catch seizes, a time-out
//    (or any answer while a ray guards) pulls back; 2 holds the caught
//    player: ten frames pulling him into the mouth (the point between bones
//    32, 34, 35 and 36), then he is pinned there while the mouth closes and
//    the body pulls back, and once it is in he gets 'DIEM' every frame; his
//    orientation eases toward the world axes in every hold frame; 3 pulls
//    back with the mouth closing and waits again once in; 4 looks around:
//    a catch seizes, a time-out or the player within 35 pulls back;
//  - the first primitive of the body (a sphere) is kept between the jaws;
//  - the skeleton is updated.
// Each state change requests a level object ("m_OnTryToCatch", "m_OnCatch",
// "m_OnGoBack", "m_OnLookAround") and is traced (statetrace.h); a sonar
// hit on the body requests "m_OnSonar" (MorraySonHnd, installed on the
// body, answers 0 to every message; it finds the moray as the body's first
// act). The body must have at least 37 bones: a shorter one refuses the
// act (creaturekit.h).
#pragma once
#include <cstdint>

#include "GAME/levels/lake/tongue.h"

class VKPrimSphere;

#define TR_MORRAY_FIELDS(X)        \
  X(VKPropID, m_Manta, 0)          \
  X(VKPropID, m_Manta2, 0)         \
  X(VKPropID, m_Whirl, 0)          \
  X(VKPropID, m_OnLookAround, 0)   \
  X(VKPropID, m_OnTryToCatch, 0)   \
  X(VKPropID, m_OnCatch, 0)        \
  X(VKPropID, m_OnGoBack, 0)       \
  X(VKPropID, m_OnSonar, 0)

class TRMorrayProps;

class TRMorray : public TRTongueAct {
 public:
  // States of m_Phase.
  enum : int32_t { WAIT = 0, LUNGE = 1, HOLD = 2, BACK = 3, LOOK = 4 };
  // Answers of ZuvoReach.
  enum : int32_t { OUT_OF_REACH = 0, IN_REACH = 1, NEAR_RING = 2, FAR = 3 };
  // The fewest bones a body needs (the hold point uses bones up to 36).
  static constexpr int32_t kMinBones = 37;

  int32_t m_SzajCounter = 0;  // the mouth's opening in steps, 0 .. 30
  int32_t m_Manta = 0;        // 1 while a ray guards (the whirl is off)
  int32_t m_SzajState = 0;    // 1 once fully open, 0 once closed to the asked step
  VKPrimSphere *m_pSphere = nullptr;  // the body's first primitive when a sphere

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;

  // Where the player is from the mouth: IN_REACH, NEAR_RING (30 .. 35),
  // FAR (beyond 35) or OUT_OF_REACH (anything else, the bounds included).
  int ZuvoReach();
  // One step of opening the mouth; 1 once fully open.
  int SzajNyit();
  // One step of closing it down to `frame` steps; 1 once there.
  int SzajZar(int frame);
  // The template (the class defaults without one).
  const TRMorrayProps &Tpl() const;

 private:
  bool RayGuards();
  void SetPhase(int32_t phase, int32_t request);
  void Hold(VKSkeletonModel *model);
};

class TRMorrayProps : public TRTongueActProps {
 public:
  TR_MORRAY_FIELDS(VK_FIELD_DECLARE)
  TRMorrayProps();
};

// The body's handler: 'SONR' requests "m_OnSonar" of the moray that is the
// body's first act; 0 for every code.
int32_t MorraySonHnd(VKBrick *brick, int32_t code, float *args);

using TRMorrayFactory = VKActFactoryOf<TRMorray, TRMorrayProps>;
extern TRMorrayFactory TRMorrayFactoryInstance;
