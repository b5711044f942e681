// The level-script helpers.
#include "GAME/core/levelscript.h"

#include "VK/vkgame.h"
#include "VK/vkprop.h"

// Looks objects and templates up by id and switches their active flag directly, without calling
// Activate or Deactivate; id 0 finds nothing.
int TRActivateId(int32_t id) {
  VKBase *o = id ? VKBase::GetObj(id) : nullptr;
  if (o) o->SetFlag(VKF_ACTIVE);
  return o ? 1 : 0;
}

int TRDeactivateId(int32_t id) {
  VKBase *o = id ? VKBase::GetObj(id) : nullptr;
  if (o) o->ClrFlag(VKF_ACTIVE);
  return o ? 1 : 0;
}

int TRActivateTemplate(int32_t id) {
  VKBaseProps *t = id && vkpGame ? vkpGame->GetMapObj(id) : nullptr;
  if (t) t->SetFlag(VKF_ACTIVE);
  return t ? 1 : 0;
}

int TRDeactivateTemplate(int32_t id) {
  VKBaseProps *t = id && vkpGame ? vkpGame->GetMapObj(id) : nullptr;
  if (t) t->ClrFlag(VKF_ACTIVE);
  return t ? 1 : 0;
}

// Both bounds and the array pointer are checked, so a caller may pass any index.
int32_t TRListId(const VKPropIDList &list, int32_t index) {
  return list.m_pArray && index >= 0 && index < list.m_nCount ? list.m_pArray[index] : 0;
}
