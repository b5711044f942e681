// The meeting stage's set pieces: the drill (JQFuroAct) and the monolith
// (JQMonolitAct). Both sit on a creature brick (TRActor), install their
// handler on it and are its main act (creaturekit.h).
//
// The drill bores through a cave's ceiling. Its owner's first child holds
// up to three drill bits (its first three children), each turned about its
// own Y axis by "m_forgsp" every executed frame; its second child, when
// present, is a bubble system stopped when the drill lands. States:
//  - 0 boring: the owner moves by "m_tol" a frame (its local translation)
//    while the ceiling "m_teto" shakes (its first act, started at
//    activation with the drill sound "m_soundfur"); after "m_potytime"
//    frames the ceiling breaks into pieces thrown downward (three draws of
//    the game's generator) and the drill falls (1) at m_tol.y - 0.2;
//  - 1 falling: gravity 0.03 a frame; from its tenth falling frame the
//    owner's first primitive attacks group 1; when its attack primitives
//    meet anything it lands (3: bubbles stopped, the sound again); below a
//    local height of -30 it is deleted;
//  - 2 pushed back (a charge while boring): back by twice "m_tol" a frame,
//    two boring frames a frame, then deleted;
//  - 3 landed: on by "m_tol" a frame for "m_potytime" frames, then deleted.
// JQFuroHnd takes only 'CHRG' (answer 1, -1 for the rest): while boring, it
// sends the drill back, deactivates the brick after the owner among its
// siblings, ends the debris emitter "m_poty" (its time left to 0) and stops
// the ceiling's shaking.
// "m_potytime" 0 or less breaks the ceiling on the first boring frame.
//
// The monolith takes damage only from sonar of type 6 (word 1 of the
// payload, read as an integer): 20 points a hit outside its pain time
// (TRActor::Damage). Each damaging hit hides its intact model (the owner's
// first child, whose own handler is removed at activation so that sonar on
// it reaches the monolith) and starts the cracked part (the second child)
// shaking from the start (its first act, a JQRezgetoAct). When its health
// is gone it shatters: "m_soundtor" plays, the cracked part breaks into
// pieces (explosion preset 20), the owner is deleted and its template made
// neither resident nor automatic (it stays gone), and the game state's
// bit 0x200000 is set. Its frame step only runs the owner's pain counter
// down. JQMonolitHnd answers 'SONR' with 0 and every other code with -1.
//
// Trace ("game:" lines): the drill's state changes (statetrace.h) and
//   JQMonolitAct ID: hit, health H in frame N
//   JQMonolitAct ID: shattered in frame N
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkfields.h"

class VKBrick;

#define JQ_FURO_FIELDS(X)      \
  X(VKPropAngle, m_forgsp)     \
  X(VKPropVect, m_tol)         \
  X(VKPropInt, m_potytime)     \
  X(VKPropID, m_poty, 0)       \
  X(VKPropID, m_teto, 0)       \
  X(VKPropID, m_soundfur, 0)

class JQFuroAct : public VKAct {
 public:
  enum : int32_t { BORING = 0, FALLING = 1, PUSHED_BACK = 2, LANDED = 3 };
  // The falling frame from which the drill's first primitive attacks.
  static constexpr int32_t kArmFrame = 10;

  int32_t m_count = 0;
  int32_t m_state = BORING;
  float m_spy = 0;  // the vertical speed while falling

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override {}
  void Execute() override;

 private:
  void BreakCeiling();
};

class JQFuroActProps : public VKActProps {
 public:
  JQ_FURO_FIELDS(VK_FIELD_DECLARE)
  JQFuroActProps();
};

int32_t JQFuroHnd(VKBrick *brick, int32_t code, float *args);

#define JQ_MONOLIT_FIELDS(X) X(VKPropID, m_soundtor, 0)

class JQMonolitAct : public VKAct {
 public:
  // The sonar type that harms it and the damage of a hit.
  static constexpr int32_t kSonarType = 6, kHitDamage = 20;
  // The game-state bit of a shattered monolith.
  static constexpr int32_t kShatteredBit = 0x200000;

  int32_t m_maxhp = 0;  // the owner's health at activation

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override {}
  void Execute() override;
};

class JQMonolitActProps : public VKActProps {
 public:
  JQ_MONOLIT_FIELDS(VK_FIELD_DECLARE)
  JQMonolitActProps();
};

int32_t JQMonolitHnd(VKBrick *brick, int32_t code, float *args);

using JQFuroActFactory = VKActFactoryOf<JQFuroAct, JQFuroActProps>;
using JQMonolitActFactory = VKActFactoryOf<JQMonolitAct, JQMonolitActProps>;
extern JQFuroActFactory JQFuroActFactoryInstance;
extern JQMonolitActFactory JQMonolitActFactoryInstance;
