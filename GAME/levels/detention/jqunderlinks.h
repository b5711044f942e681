// The detention stage's acts and bricks as the guard crew (jqunder.h) reads
// them: the stage controller (the first act of the game-state brick), the
// signal doors between the stage's areas, the drummers, the gate switch and
// the ball game's stage act. Their behaviour is the stage's own
// (detentstage.h, detentdrum.h, detentswitch.h and the generator stage's
// hwgen.h); the guards read and write the fields named there and find the
// objects by class.
#pragma once
#include <cstdint>

#include "GAME/levels/detention/detentdrum.h"
#include "GAME/levels/detention/detentstage.h"
#include "GAME/levels/detention/detentswitch.h"
#include "GAME/levels/generator/hwgen.h"
#include "VK/vkact.h"
#include "VK/vkbrick.h"

// The class type word of the act or brick class registered under `name`; 0
// when no such class is registered (IsDerivedFrom(0) then answers for no
// object of the game).
int32_t JQUClassType(const char *name);
// An act (a brick) when its class derives from the named class; else null.
VKAct *JQUActNamed(VKAct *act, const char *name);
VKBrick *JQUBrickNamed(VKBrick *brick, const char *name);
template <class T>
T *JQUAct(VKAct *act, const char *name) {
  return static_cast<T *>(JQUActNamed(act, name));
}

// The stage act at the head of the game-state brick's act list when it is
// a detention stage controller (a ball-game act); null otherwise.
JQStageDetentAct *JQUStageDetent();
JQStageFociAct *JQUStageFoci();
