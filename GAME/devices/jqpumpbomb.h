// The machine stages' floating mines and the chains that anchor things to
// the ground.
//
// JQBombAct turns a model into a floating mine. Idle, it drifts by a damped
// force (water currents that list it carry it; the player's held sonar
// beam drags it along with the player), never rises above the water surface
// (the first brick of the game state's "m_air" list) and blinks its five
// warning lights (the owner's first five children) at random every
// "lightfreq" frames. A power sonar, a bump while it moves (its group-1
// attack primitives hit something) or any automatic collision outside
// common group 0x20 arms it; the next frame it explodes: the model is
// hidden, the "emit" templates are cloned at its place, explosion presets
// 3, 9 and 14 start and its second collision primitive gets attack groups
// 0x410, which reach the player's sensors (0x10) and breakable objects
// (0x400). The player is hurt and pushed once, and only when nothing stands
// on the line between bomb and player. The brick goes in the 60th armed
// frame. Its handler is JQBombMsgHnd (the bomb act first on the brick).
//
// JQVizibombAct and JXChain hang a chain of links under an object (down to
// the ground, or a fixed count when no ground lies within 100 units) and
// each frame pull the links after the object, leader first; the movement
// that forces on the last link is undone for the whole chain and the
// object, so the last link stays put and the object is held on its chain.
// The water bomb's links are siblings of its first link (which must be the
// last child of the owner's parent); the general chain's live in a folder
// brick of their own under the world root.
//
// Trace ("game:" lines):
//   JQBombAct ID armed by sonar|impact|collision in frame N
//   JQBombAct ID explodes in frame N
//   JQBombAct ID hits the player in frame N
//   JQBombAct ID gone in frame N
//   JQBombAct ID: "lightfreq" L: the lights never blink in frame N  (L <= 0, once)
//   JQBombAct ID: no second primitive: no blast in frame N   (at the explosion)
//   JQVizibombAct ID: N links in frame F
//   JXChain ID: N links in frame F
//   CLASS ID: "first"|"lancszem" names no brick: deactivated   (refusal)
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"
#include "VK/vkmath.h"

class VKSound;

// --- the floating bomb ------------------------------------------------------------------

#define JQ_BOMB_FIELDS(X)              \
  X(VKPropIDList, emit)                \
  X(VKPropInt, lightfreq, 60)          \
  X(VKPropReal, szam, 5.0f)            \
  X(VKPropReal, damage, 1.0f)          \
  X(VKPropIDList, currents)            \
  X(VKPropID, fenysoundid, 0)          \
  X(VKPropID, bummsoundid, 0)

class JQBombAct : public VKAct {
 public:
  VKVect pushvect;       // the push sent to the player with the hit
  int32_t flag = 0;      // 1 while a hit on the player waits to be sent
  int32_t count = 0;     // blink counter idle; countdown to deletion armed
  int32_t state = 0;     // 0 idle, 1 armed (exploded from the next frame on)
  VKVect force;          // added to the local position every frame
  int32_t oldcolor = 0;  // not read
  float scl[15] = {};    // the warning lights' sizes (0 to 4 used)
  VKHandleRef<VKSound> fenysound, bummsound;
  bool toldFreq = false;  // "lightfreq" fault reported

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void OnAutoCollision(VKColiInfo *cinfo, int kind) override;
  // Arms an idle bomb; `why` names the cause in the trace.
  void Arm(const char *why);
};

class JQBombActProps : public VKActProps {
 public:
  JQ_BOMB_FIELDS(VK_FIELD_DECLARE)
  VKPropInt in;  // 1 once a bomb of this template entered its currents
  JQBombActProps();
};

// The bomb brick's handler: message 25 (the held sonar beam, a 16-word
// matrix) drags an idle bomb; a power-sonar 'SONR' arms it. Answers 0 to
// everything.
int32_t JQBombMsgHnd(VKBrick *brick, int32_t code, float *args);

// --- the water bomb's chain -------------------------------------------------------------

class JQVizibombAct : public VKAct {
 public:
  VKPropID first;        // the first link
  float lancscale = 1;   // the links' scale
  VKVect vis;            // this frame's correction

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override {}
  void GenerateChain();
  // Places `link` after its leader's matrix and the following links after it.
  void AzAlkatreszAFonokeUtanMegy(VKBrick *link, const VKMatrix &boss);
};

#define JQ_VIZIBOMB_FIELDS(X)          \
  X(VKPropInt, szemszam, 10)           \
  X(VKPropAngle, lancforg, 0.3490658f) \
  X(VKPropReal, lancsize, 1.0f)

class JQVizibombActProps : public VKActProps {
 public:
  VKPropID first;
  JQ_VIZIBOMB_FIELDS(VK_FIELD_DECLARE)
  JQVizibombActProps();
};

// --- the general chain ------------------------------------------------------------------

#define JX_CHAIN_FIELDS(X)              \
  X(VKPropID, lancszem, 0)              \
  X(VKPropReal, szemdist, 1.0f)         \
  X(VKPropAngle, szemforg, 0.3490658f)  \
  X(VKPropInt, szam, 50)

class JXChain : public VKAct {
 public:
  VKHandleRef<VKBrick> folder;  // holds the links, under the world root
  float lancscale = 1;
  VKVect backvect;
  VKVect firstvect;  // not read

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void Move(VKBrick *link, VKVect head);
};

class JXChainProps : public VKActProps {
 public:
  JX_CHAIN_FIELDS(VK_FIELD_DECLARE)
  JXChainProps();
};

// The distance to the ground below the world position p: t x 100 of the
// first group-1 hit on the segment p .. p - (0, 100, 0) (`skip` left out);
// -1 without one.
float JQGroundBelow(const VKVect &p, VKBrick *skip);

using JQBombActFactory = VKActFactoryOf<JQBombAct, JQBombActProps>;
using JQVizibombActFactory = VKActFactoryOf<JQVizibombAct, JQVizibombActProps>;
using JXChainFactory = VKActFactoryOf<JXChain, JXChainProps>;
extern JQBombActFactory JQBombActFactoryInstance;
extern JQVizibombActFactory JQVizibombActFactoryInstance;
extern JXChainFactory JXChainFactoryInstance;
