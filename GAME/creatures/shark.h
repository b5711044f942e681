// The shark acts, as far as the shadow of a shark reads them: the bend of
// the swimming shark (iva) and the turn angle of both (day).
#pragma once
#include <cstdint>

#include "VK/actlib.h"

class Shark_1 : public VKAct {
 public:
  int32_t iva = 0;  // 0 straight, 1 to 25 the bend, other values hidden
  int32_t day = 0;  // ANGLE: a negative turn mirrors the bend
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
};

class SharkTrap : public VKAct {
 public:
  int32_t day = 0;  // ANGLE: the bend is its value in radians x 20
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
};

using Shark_1Factory = VKActFactoryOf<Shark_1, VKActProps>;
using SharkTrapFactory = VKActFactoryOf<SharkTrap, VKActProps>;
extern Shark_1Factory Shark_1FactoryInstance;
extern SharkTrapFactory SharkTrapFactoryInstance;
