// Small helpers the level-script acts share: switching objects on and off by
// id, an act's template as its own class, and the frame countdown of the
// timed scripts.
#pragma once
#include <cstdint>

#include "VK/actlib.h"

class VKPropIDList;

// The act's template as its class's template (derived from the factory's
// class); null when the act has none or one of another class.
template <class Props>
Props *TRTemplateAs(const VKAct *act, const VKActFactory &factory) {
  VKActProps *t = act ? act->GetProps() : nullptr;
  return t && factory.m_nType && t->IsDerivedFrom(factory.m_nType) ? static_cast<Props *>(t) : nullptr;
}
// The same to read and write, for the acts that keep running values in
// their template: an act without a template of its class counts in one
// template of the class defaults that all such acts of the class share.
template <class Props>
Props &TRTemplateRef(const VKAct *act, const VKActFactory &factory) {
  if (Props *t = TRTemplateAs<Props>(act, factory)) return *t;
  static Props loose;
  return loose;
}

// Sets (clears) the active flag of the run-time object of an id; 1 when it
// exists, 0 (nothing done) when not.
int TRActivateId(int32_t id);
int TRDeactivateId(int32_t id);
// The same on the loaded template of an id.
int TRActivateTemplate(int32_t id);
int TRDeactivateTemplate(int32_t id);
// The entry of an id list, 0 outside it.
int32_t TRListId(const VKPropIDList &list, int32_t index);

// The wait of the timed scripts: while the countdown is not 0 it falls by
// one and the frame ends (false); the step runs on the frame that finds 0
// (true).
inline bool TRWaitDone(int32_t &countdown) {
  if (countdown != 0) {
    countdown--;
    return false;
  }
  return true;
}
