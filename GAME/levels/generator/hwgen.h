// The generator stage: the ball game.
//
// JQStageFociAct runs a timed ball game between the player and the clan:
// 18000 executed frames of play (30 a second, shown from 10:00 down), a
// goal whenever an attacking primitive meets one of its owner's goal
// sensors (group 0x400 the clan scores, 0x800 the player), camera acts
// switched around each goal, player and ball put back on their start
// places after it, and a score board drawn with a tile font in the game's
// five languages. When the clock runs out the result shows and from its
// 150th frame on the brick "m_load" is activated every frame.
//
// States: 8 start (waits until the player's control is on, then takes it
// away again), 4 "GET READY!" 90 frames, 5 "GO!" 10 frames (then control
// back), 0 play, 1/2 a goal of the player/the clan shown 90 frames, 6 the
// reset, 3 the hold before the next countdown, 7 game over. Nothing of
// the game itself releases the hold: the reset sets the release counter
// to 1, so the hold lasts one frame. The clock runs only in play; the ball
// falling to y <= -20 is put back up at y = 50; air consumption stays off
// throughout.
//
// Trace ("game:" lines):
//   JQStageFociAct ID state S in frame N
//   JQStageFociAct ID goal for zuvo|the clan Z:E in frame N
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkmath.h"

class VKFontProps;

#define JQ_STAGEFOCI_FIELDS(X) \
  X(VKPropID, m_labda, 0)      \
  X(VKPropID, m_font, 0)       \
  X(VKPropID, m_camactold, 0)  \
  X(VKPropID, m_camactenemy, 0) \
  X(VKPropID, m_camactzuvo, 0) \
  X(VKPropID, m_load, 0)

class JQStageFociAct : public VKAct {
 public:
  int16_t m_zuvoscore = 0;   // the player's goals
  int16_t m_enemyscore = 0;  // the clan's goals
  int16_t m_state = 0;       // 0 to 8
  int16_t m_wait = 0;        // release counter of the hold (state 3)
  int16_t m_count = 0;       // frames into the timed states
  VKMatrix m_zuvoini;        // the player's local matrix at the start
  VKVect m_labdaini;         // the ball's local position at the start
  int32_t m_time = 0;        // frames of play left

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override {}
  void Execute() override;
  void OnRender() override;
  void OnAutoCollision(VKColiInfo *info, int side) override;

 private:
  void SetState(int16_t s);
};

class JQStageFociActProps : public VKActProps {
 public:
  JQ_STAGEFOCI_FIELDS(VK_FIELD_DECLARE)
  JQStageFociActProps();
};

extern VKActFactoryOf<JQStageFociAct, JQStageFociActProps> JQStageFociActFactoryInstance;
