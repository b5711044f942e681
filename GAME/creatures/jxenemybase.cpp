// The base act of the jxenemy family.
#include "GAME/creatures/jxenemybase.h"

// Ties the JXEnemy act to its factory and fills its template with defaults; no per-frame behaviour
// is defined here.
JXEnemyFactory JXEnemyFactoryInstance("JXEnemy", VKBrick::Factory);
VK_REGISTER_TEMPLATE_FIELDS(JXEnemy, JX_ENEMY_FIELDS)

JXEnemyProps::JXEnemyProps() { JX_ENEMY_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *JXEnemy::GetActFactory() { return &JXEnemyFactoryInstance; }
VKActFactory *JXEnemy::Factory() { return &JXEnemyFactoryInstance; }
