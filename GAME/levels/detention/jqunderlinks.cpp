// Class lookups by registered name for the stage objects the guards read.
#include "GAME/levels/detention/jqunderlinks.h"

#include "GAME/core/gamestate.h"
#include "VK/vkobjwiz.h"

// Resolves a registered class name to its type word, trying acts before bricks, and uses it to
// filter objects. The named lookups pass an object through or give null, including when it has no
// props. The two stage lookups apply the filter to the game state's first act.
int32_t JQUClassType(const char *name) {
  if (VKActFactory *f = vkObjWizard.FindActFactory(name)) return f->m_nType;
  if (VKBrickFactory *f = vkObjWizard.FindBrickFactory(name)) return f->m_nType;
  return 0;
}

VKAct *JQUActNamed(VKAct *act, const char *name) {
  if (!act || !act->GetProps()) return nullptr;
  const int32_t type = JQUClassType(name);
  // The type is tested first, so an unregistered name gives null without asking the act.
  return type && act->IsDerivedFrom(type) ? act : nullptr;
}

VKBrick *JQUBrickNamed(VKBrick *brick, const char *name) {
  if (!brick || !brick->GetProps()) return nullptr;
  const int32_t type = JQUClassType(name);
  return type && brick->IsDerivedFrom(type) ? brick : nullptr;
}

JQStageDetentAct *JQUStageDetent() {
  return gamestatep ? JQUAct<JQStageDetentAct>(gamestatep->GetFirstAct(), "JQStageDetentAct") : nullptr;
}

JQStageFociAct *JQUStageFoci() {
  return gamestatep ? JQUAct<JQStageFociAct>(gamestatep->GetFirstAct(), "JQStageFociAct") : nullptr;
}
