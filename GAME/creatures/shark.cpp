// The shark acts.
#include "GAME/creatures/shark.h"

Shark_1Factory Shark_1FactoryInstance("Shark_1");
SharkTrapFactory SharkTrapFactoryInstance("SharkTrap");

VKActFactory *Shark_1::GetActFactory() { return &Shark_1FactoryInstance; }
VKActFactory *Shark_1::Factory() { return &Shark_1FactoryInstance; }
VKActFactory *SharkTrap::GetActFactory() { return &SharkTrapFactoryInstance; }
VKActFactory *SharkTrap::Factory() { return &SharkTrapFactoryInstance; }
