// Fixture acts of the menu's option pages.
#include "support/acts/menuopts.h"

#include "GAME/core/zuvogame.h"
#include "VK/vkbrick.h"

// Switches off the brick that m_Page names when the act is activated, reports it and then switches
// itself off.
VKActFactoryOf<PTestPageOff, PTestPageOffProps> PTestPageOffFactoryInstance("PTestPageOff", VKBrick::Factory);

static VKPropInfo pTestPageOffPage(0, "m_Page", &PTestPageOffFactoryInstance, &VKPropIDFactoryInstance, nullptr,
                                   VKPropsField<&PTestPageOffProps::m_Page>);

VKActFactory *PTestPageOff::GetActFactory() { return &PTestPageOffFactoryInstance; }

void PTestPageOff::OnActivate() {
  const PTestPageOffProps &t = VKTemplateOf<PTestPageOffProps>(this, PTestPageOffFactoryInstance);
  VKBase *o = VKBase::GetObj(t.m_Page);
  // An id without an object, or with one that is not a brick, is passed over, but the trace is
  // still written.
  if (o && o->GetMainType() == VK_MAINTYPE_BRICK) static_cast<VKBrick *>(o)->Deactivate();
  GameTrace("page %d off", (int)t.m_Page);
  Deactivate(0);
}
