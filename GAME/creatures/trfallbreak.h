// The falling breakable rock of the sunken-city levels (TRFallBreak, on a
// model brick), and the shared camera-shake counter.
//
// The rock hangs above a passage until its target (the brick "m_idTarget",
// the player brick when 0) comes within "m_Dist"; then it drops "m_Speed"
// a frame along its own -y axis (per executed frame, not scaled by the
// frame time). Within "m_DamageDist" it strikes the target once ('ROCK'
// with "m_Damage"; a creature target also gets m_OnDie = -1) and bursts
// "m_Delay" frames later; within 0.6 of "m_DamageDist" it pushes the target
// away every frame ('CURR', the unit vector from rock to target times s
// and s itself, s = 3 at the rock falling to 0 at that rim). Below its
// floor ("m_Hei" under its starting height, or the height of its next
// sibling brick when "m_Hei" is 1234567) it bursts too; reaching the floor
// with no burst running shakes the camera (trShakeCam = 9) and requests
// "m_OnBreak". A power sonar ('SONR' whose type has bit 0 set) starts the
// burst at once, on a creature owner only (the handler works through the
// brick's main act). The burst moves every child of the rock each frame
// along a fixed pattern (TRRndTbl): apart sideways, up during the first
// third of a 20-frame curve, then down; children that are not models move
// a fifth as far. Once the burst has run 20 frames and the rock is on its
// floor, the brick goes ("m_bReborn" set; the act deactivates with its
// target) or stays inert (state 4).
//
// Trace: the state changes (statetrace.h, field "m_state") and the
// messages (gamemsg.h).
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkmath.h"

#define TR_FALLBREAK_FIELDS(X)       \
  X(VKPropID, m_idTarget, 0)         \
  X(VKPropReal, m_Speed, 0.2f)       \
  X(VKPropReal, m_Dist, 7.0f)        \
  X(VKPropReal, m_Damage, 1.0f)      \
  X(VKPropReal, m_DamageDist, 5.0f)  \
  X(VKPropReal, m_Hei, 4.0f)         \
  X(VKPropInt, m_Delay, 2)           \
  X(VKPropInt, m_bReborn, 1)         \
  X(VKPropID, m_OnBreak, 0)          \
  X(VKPropIntList, m_SideScroll, 0)  \
  X(VKPropReal, m_Strength, 1.0f)

class TRFallBreak : public VKAct {
 public:
  enum : int32_t { WAITING = 0, FALLING = 1, STRUCK = 2, BURSTING = 3, FINISHED = 4 };
  // "m_Hei" that puts the floor at the next sibling brick's height.
  static constexpr float kFloorAtSibling = 1234567.0f;

  TR_FALLBREAK_FIELDS(VK_FIELD_DECLARE)
  int32_t m_state = WAITING;
  int32_t m_time = 0;   // 0 intact, else the burst clock (1 at its start)
  int32_t m_found = 0;  // frames counted after the strike
  VKVect m_orig;        // the owner's world position at activation

  TRFallBreak();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
};

class TRFallBreakProps : public VKActProps {
 public:
  TR_FALLBREAK_FIELDS(VK_FIELD_DECLARE)
  TRFallBreakProps();
};

// The rock's handler: a power sonar starts the burst of the brick's main
// act and answers 0; everything else (a payload-less 'SONR' too) -1.
int32_t TRFallBrkHnd(VKBrick *brick, int32_t code, float *args);

// The burst pattern: 20 numbers 0..9.
extern const int32_t TRRndTbl[20];

// Frames of camera shake left; a falling rock sets it, chase cameras count
// it down.
extern int32_t trShakeCam;

using TRFallBreakFactory = VKActFactoryOf<TRFallBreak, TRFallBreakProps>;
extern TRFallBreakFactory TRFallBreakFactoryInstance;
