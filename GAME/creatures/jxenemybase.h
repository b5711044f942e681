// The base act of the jxenemy family (JXEnemy): a state number changed
// only through the virtual ChangeState, a deadline kept as a value of the
// game's executed-frame counter, a velocity, an acceleration, an embedded
// steering record and the last steering direction. Attached alone it does
// nothing. Its properties are template-only and read on every use by the
// classes derived from it (the moray, jxenemymurena.h).
#pragma once
#include <cstdint>

#include "GAME/creatures/movclass.h"
#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkmath.h"

#define JX_ENEMY_FIELDS(X)                      \
  X(VKPropAngle, m_rBaseRotAccel, 0.008726646f) \
  X(VKPropReal, m_rBaseAccel, 0.1f)             \
  X(VKPropReal, m_rDrag, 0.95f)                 \
  X(VKPropReal, m_rRotDrag, 0.95f)              \
  X(VKPropReal, m_rDamage, 0.0f)                \
  X(VKPropInt, m_nHitPoint, 1)

class JXEnemy : public VKAct {
 public:
  int32_t m_nState = 0;        // written only through ChangeState
  int32_t m_nTimeCounter = 0;  // a deadline: a value of the executed-frame counter
  VKVect m_vSpeed;             // added to the owner's position each frame
  float m_rAccel = 0;          // used with m_vDirection
  MovClass m_pMove;            // steering
  VKVect m_vDirection;         // last steering direction
  JXEnemy *m_pNextEnemy = nullptr;  // a link for enemy lists; nothing uses it

  ~JXEnemy() override = default;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  // Enters a state; the base class does nothing.
  virtual void ChangeState(int) {}
};

class JXEnemyProps : public VKActProps {
 public:
  JX_ENEMY_FIELDS(VK_FIELD_DECLARE)
  JXEnemyProps();
};

using JXEnemyFactory = VKActFactoryOf<JXEnemy, JXEnemyProps>;
extern JXEnemyFactory JXEnemyFactoryInstance;
