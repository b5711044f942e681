// Small acts that levels use around the player:
//  - CheckScreenAspect branches a level script on the screen format: it
//    triggers one object in 16:9 and another in 4:3, and ends in the frame
//    it starts;
//  - SetDolphConfig, on a DolphConfig brick, tells the player to use that
//    brick's tuning (player message 13 with the brick), once per activation;
//  - JWSound keeps a reference to its owner's first child and otherwise
//    does nothing.
#pragma once
#include "VK/actlib.h"
#include "VK/vkhandle.h"

class CheckScreenAspect : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

#define CHECKSCREENASPECT_FIELDS(X) \
  X(VKPropID, m_On16x9)             \
  X(VKPropID, m_On4x3)

class CheckScreenAspectProps : public VKActProps {
 public:
  CHECKSCREENASPECT_FIELDS(VK_FIELD_DECLARE)
};

class SetDolphConfig : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void Execute() override;
};

class JWSound : public VKAct {
 public:
  VKHandle m_ps = 0;  // the owner's first child brick (not owned)
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override {}
};

using CheckScreenAspectFactory = VKActFactoryOf<CheckScreenAspect, CheckScreenAspectProps>;
using SetDolphConfigFactory = VKActFactoryOf<SetDolphConfig, VKActProps>;
using JWSoundFactory = VKActFactoryOf<JWSound, VKActProps>;
extern CheckScreenAspectFactory CheckScreenAspectFactoryInstance;
extern SetDolphConfigFactory SetDolphConfigFactoryInstance;
extern JWSoundFactory JWSoundFactoryInstance;
