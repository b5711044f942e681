// The generic chasing enemy.
#include "GAME/creatures/jqenemy.h"

#include "GAME/core/trutil.h"

namespace {
VKBrickFactory *ActorOwner() { return &TRActorFactoryInstance; }
}  // namespace

JQEnemyActFactory JQEnemyActFactoryInstance("JQEnemyAct", ActorOwner);
VK_PROP_TEMPLATE(JQEnemyAct, VKPropReal, m_rMinSpeed)
VK_PROP_TEMPLATE(JQEnemyAct, VKPropReal, m_rMaxSpeed)

VKActFactory *JQEnemyAct::GetActFactory() { return &JQEnemyActFactoryInstance; }
VKActFactory *JQEnemyAct::Factory() { return &JQEnemyActFactoryInstance; }
