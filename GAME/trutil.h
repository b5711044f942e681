// The creature brick TRActor, as far as the effect code reads it: the
// level-editable sonar-map sprite id, the invisibility and depth the
// creature keeps, and its main act; the game's physical material template
// with the settings of its collision particles.
#pragma once
#include <cstdint>

#include "VK/simulate.h"
#include "VK/vkbricks.h"
#include "VK/vkmodel.h"

// The depth of an actor that no water volume contains.
constexpr float TR_NO_WATER = -100000.0f;

class TRActor : public VKActor {
 public:
  VKPropID m_SonarMap;           // the sprite that marks it on the sonar map
  int32_t m_Invisible = 0;
  VKAct *m_pMainAct = nullptr;   // the creature's main act
  float m_depth = TR_NO_WATER;   // height above the surface of the water around it

  TRActor();
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
};

class TRActorProps : public VKActorProps {
 public:
  VKPropID m_SonarMap;
  TRActorProps();
};

extern VKBuiltinBrickFactory<TRActor, TRActorProps> TRActorFactoryInstance;

class TRPhysicDefProps : public VKPhysicDefProps {
 public:
  VKPropID m_Particle;        // the particle sprite of collisions
  VKPropReal m_ParticSpdLim;
  VKPropReal m_ParticSpdRat;
  VKPropReal m_ParticSpeed;
  TRPhysicDefProps();
};
