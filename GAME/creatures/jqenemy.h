// The generic chasing enemy, JQEnemyAct, in the form other scripts need so
// far: its class and the chase speeds of its template, which scripts write
// to calm or rouse every enemy made from that template. It does not swim
// here.
#pragma once
#include "VK/actlib.h"

class JQEnemyAct : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
};

class JQEnemyActProps : public VKActProps {
 public:
  VKPropReal m_rMinSpeed;  // chase speed near the player
  VKPropReal m_rMaxSpeed;  // chase speed far from the player
};

using JQEnemyActFactory = VKActFactoryOf<JQEnemyAct, JQEnemyActProps>;
extern JQEnemyActFactory JQEnemyActFactoryInstance;
