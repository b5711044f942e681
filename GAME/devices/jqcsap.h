// The valve wheel and its gas clouds.
//
// JQCsapAct sits on a creature brick: while the valve is open (the
// template's m_state 0) its two grates emit three gas clouds each every
// "m_nbuggyfreq" executed frames, and a bubbling sound loops. Each frame
// the player touches the wheel (message 3 to the valve's handler) speeds
// the wheel up by "m_rAngAccel" toward "m_rMaxAngSp"; without touch it
// slows to a stop by the same step. The turning wheel creaks, turns about
// its own Z axis and adds its turn to the template's sum; every frame the
// sum spends in a whole-degree band divisible by 5, the act's emission
// period grows by 0.03. Once the sum exceeds one full turn (either sense)
// the valve closes for the rest of the level: tasks 1 and 0 done, the
// level's dialogue 10 starts, the game state notes m_csapzarva, the click
// plays and the gas and creak stop. The handler JQCsapMsgHnd answers 0 to
// every message.
//
// JQGazAct is one cloud (on a JQ3dSprite): a random size in [3, 5), a
// drift that rises and turns, a linear fade from opaque to clear over
// "m_nLifeTime" frames, and a 'DAMG' of "m_rDamage" to the player on
// game-wide frames divisible by "m_damagefreq" while the player is closer
// than the cloud's size. Clouds of grate 2 drift mirrored in X and Z.
// JQ3dSprite writes its own transparency into its material before drawing
// (the valve gives every cloud its own copy of the material).
//
// Template values the level may leave out: "m_nbuggyfreq" 5,
// "m_rAngAccel" half a degree, "m_rMaxAngSp" -2 degrees.
//
// Trace ("game:" lines):
//   JQCsapAct ID: N clouds in frame F              (each emission)
//   JQCsapAct ID closes at SUM in frame N
//   JQCsapAct ID: the gas, the wheel or a grate is missing: emission skipped in frame N  (once)
//   JQCsapAct ID: not on a creature brick: deactivated     (refusal)
//   JQGazAct ID gone in frame N
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vk3dsprite.h"
#include "VK/vkfields.h"

// Starts the level's dialogue n (the game state's first dialogue + n, n
// alone without a game state) with the driver's show time cleared; nothing
// without a dialogue driver. With `trace` every request is traced as
//   dialogue N (level L) -> R in frame F
// (L the number asked for, R the driver's answer; "none" without one).
void JQStartLevelDialog(int32_t n, bool trace = false);

// --- the valve --------------------------------------------------------------------------

#define JQ_CSAP_COPIED_FIELDS(X)               \
  X(VKPropID, m_idGaz, 0)                      \
  X(VKPropID, m_idNyit, 0)                     \
  X(VKPropID, m_idNyom, 0)                     \
  X(VKPropID, m_idZuvo, 0)                     \
  X(VKPropID, m_idRacs1, 0)                    \
  X(VKPropID, m_idRacs2, 0)                    \
  X(VKPropReal, m_nbuggyfreq, 5.0f)            \
  X(VKPropAngle, m_rAngAccel, 0.008727f)       \
  X(VKPropAngle, m_rMaxAngSp, -0.0349066f)

#define JQ_CSAP_TEMPLATE_FIELDS(X)   \
  X(VKPropInt, m_state, 0)           \
  X(VKPropAngle, m_rAngleSum, 0.0f)  \
  X(VKPropID, m_nyikk, 0)            \
  X(VKPropID, m_katt, 0)             \
  X(VKPropID, m_buggy, 0)

class JQCsapAct : public VKAct {
 public:
  JQ_CSAP_COPIED_FIELDS(VK_FIELD_DECLARE)
  int32_t m_ncount = 0;  // executed frames since activation
  int32_t m_fcolli = 0;  // 1 when the player touched the wheel since the last frame
  float m_rAngSp = 0;    // turning speed, radians per frame
  int32_t flags = 0;     // 1: the creak loop plays
  bool m_told = false;   // missing parts reported

  JQCsapAct();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;

 private:
  void Emit(VKBrick *gas, const VKVect &at, int32_t mirror);
  void Close();
};

class JQCsapActProps : public VKActProps {
 public:
  JQ_CSAP_COPIED_FIELDS(VK_FIELD_DECLARE)
  JQ_CSAP_TEMPLATE_FIELDS(VK_FIELD_DECLARE)
  JQCsapActProps();
};

int32_t JQCsapMsgHnd(VKBrick *brick, int32_t code, float *args);

// --- the gas cloud ----------------------------------------------------------------------

class JQ3dSprite : public VK3dSprite {
 public:
  float m_rTransparency = 0;

  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  void Render(VKMatrix &m) override;
};

class JQ3dSpriteProps : public VK3dSpriteProps {};

#define JQ_GAZ_COPIED_FIELDS(X)     \
  X(VKPropInt, m_nLifeTime, 120)    \
  X(VKPropReal, m_rSpeed, 0.03f)    \
  X(VKPropID, m_idZuvo, 0)          \
  X(VKPropReal, m_rDamage, 0.1f)

class JQGazAct : public VKAct {
 public:
  JQ_GAZ_COPIED_FIELDS(VK_FIELD_DECLARE)
  int32_t m_ncount = 0;  // frames left
  VKVect m_pdir;         // drift direction (not normalised)
  float m_yacc = 0;      // rise added to the direction per frame
  float xang = 0, yang = 0;  // per-frame turns of the direction
  int32_t valami = 0;    // 1 for a cloud of grate 2: mirrored drift

  JQGazAct();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
};

class JQGazActProps : public VKActProps {
 public:
  JQ_GAZ_COPIED_FIELDS(VK_FIELD_DECLARE)
  VKPropInt m_damagefreq;
  JQGazActProps();
};

using JQCsapActFactory = VKActFactoryOf<JQCsapAct, JQCsapActProps>;
using JQGazActFactory = VKActFactoryOf<JQGazAct, JQGazActProps>;
using JQ3dSpriteFactory = VKBuiltinBrickFactory<JQ3dSprite, JQ3dSpriteProps>;
extern JQCsapActFactory JQCsapActFactoryInstance;
extern JQGazActFactory JQGazActFactoryInstance;
extern JQ3dSpriteFactory JQ3dSpriteFactoryInstance;
