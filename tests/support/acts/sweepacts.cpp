// The class sweep's fixture act.
#include "support/acts/sweepacts.h"

#include "GAME/core/creaturekit.h"

VKActFactoryOf<TRTestActOff, TRTestActOffProps> TRTestActOffFactoryInstance("TRTestActOff", VKBrick::Factory);

VK_PROP_TEMPLATE(TRTestActOff, VKPropInt, m_nFrame)
VK_PROP_TEMPLATE(TRTestActOff, VKPropID, m_idTarget)

VKActFactory *TRTestActOff::GetActFactory() { return &TRTestActOffFactoryInstance; }

void TRTestActOff::Execute() {
  const TRTestActOffProps &t = VKTemplateOf<TRTestActOffProps>(this, TRTestActOffFactoryInstance);
  if (TRExecFrame() != (int32_t)t.m_nFrame) return;
  VKAct *target = TRActOf(t.m_idTarget);
  if (target) target->Deactivate(1);
  TRTrace("actoff %d %d", (int)m_nID, target ? (int)target->GetID() : 0);
}
