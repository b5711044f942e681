// The counter brick and the language selector.
#include "VK/vkcounter.h"

#include "VK/vkgame.h"

// --- counter --------------------------------------------------------------

VKCounterFactory VKCounterFactoryInstance;

// The list that declares the fields also registers them and sets their defaults, so a new field
// needs an entry in VK_COUNTER_FIELDS alone.
VK_REGISTER_FIELDS(VKCounter, VK_COUNTER_FIELDS)

VKCounter::VKCounter() { VK_COUNTER_FIELDS(VK_FIELD_DEFAULT) }
VKCounterProps::VKCounterProps() { VK_COUNTER_FIELDS(VK_FIELD_DEFAULT) }

VKBrickFactory *VKCounter::GetBrickFactory() { return &VKCounterFactoryInstance; }
VKBrickFactory *VKCounter::Factory() { return &VKCounterFactoryInstance; }

int VKCounter::Count(float mul, float add, int range) {
  float old = m_nValue;
  m_nValue = add + mul * old;
  if (range != 0) m_nValue += (float)(VKNextRandom() % range);
  float t = m_nTerminal, now = m_nValue;
  // Detects a crossing in either direction. With terminal 10 a step from 8 to 11 reports, and the
  // next one from 11 to 14 does not. As both ends are included, a step from 7 to 10 reports and so
  // does the following one from 10 to 13.
  if ((old <= t && t <= now) || (now <= t && t <= old)) {
    VKRequest(m_OnOver, 1, 1);
    return 1;
  }
  return 0;
}

// --- language selector ----------------------------------------------------

VKLanguageSelectorFactory VKLanguageSelectorFactoryInstance;

VK_PROP_TEMPLATE(VKLanguageSelector, VKPropLangIDList, m_Group)

VKActFactory *VKLanguageSelector::GetActFactory() { return &VKLanguageSelectorFactoryInstance; }

// Only the entries the group holds are read; a shorter group leaves the
// missing languages without an object.
void VKLanguageSelector::Execute() {
  VKActProps *t = m_pProps;
  // The template's type must be confirmed before it is cast to the selector's props below.
  if (!t || !vkpGame || !t->IsDerivedFrom(VKLanguageSelectorFactoryInstance.m_nType)) return;
  const VKPropLangIDList &group = static_cast<VKLanguageSelectorProps *>(t)->m_Group;
  for (int32_t i = 0; i < 5; i++) {
    // The position in the group is the language number; an id of 0 means that the language has no
    // object.
    int32_t id = i < group.m_nCount && group.m_pArray ? group.m_pArray[i] : 0;
    if (!id) continue;
    bool current = i == vkpGame->m_Language;
    if (current) vkpGame->Create(id);
    // Looked up after Create, so that an object made just now is found and activated in the same
    // frame. For another language a null means there is nothing to switch off.
    VKBase *obj = VKBase::GetObj(id);
    if (!obj) continue;
    if (current)
      obj->SetFlag(VKF_ACTIVE);
    else if (obj->GetMainType() == VK_MAINTYPE_BRICK)
      obj->SetFlag(VKF_DELETE | VKF_ACTIVE);
    else
      obj->ClrFlag(VKF_ACTIVE);
  }
}
