// Class lookups by registered name for the stage objects the guards read,
// and the signal door's side test.
#include "GAME/levels/detention/jqunderlinks.h"

#include "GAME/core/gamestate.h"
#include "GAME/core/xqtask.h"
#include "VK/vkobjwiz.h"

int32_t JQUClassType(const char *name) {
  if (VKActFactory *f = vkObjWizard.FindActFactory(name)) return f->m_nType;
  if (VKBrickFactory *f = vkObjWizard.FindBrickFactory(name)) return f->m_nType;
  return 0;
}

VKAct *JQUActNamed(VKAct *act, const char *name) {
  if (!act || !act->GetProps()) return nullptr;
  const int32_t type = JQUClassType(name);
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

int JQJelzoAjto::GetDir(VKVect &pos) {
  const auto *t = static_cast<const JQJelzoAjtoProps *>(GetProps());
  if (!t) return 0;
  const VKVect &at = mtx.m_Value.t;
  const VKVect d{pos.x - at.x, pos.y - at.y, pos.z - at.z, 0};
  if (d.x * d.x + d.y * d.y + d.z * d.z > (float)t->m_range) return 0;
  const VKVect &dir = t->m_dir.m_Value;
  if (d.x * dir.x + d.y * dir.y + d.z * dir.z >= 0) {
    if (taskmanp)
      for (int32_t i = 0; i < t->m_tasknum.m_nCount; i++) taskmanp->TaskDone(t->m_tasknum.m_pArray[i], -1);
    return 1;
  }
  return -1;
}
