// The class triple of the engine's act libraries: one factory template for
// the act classes, and the template lookup the acts use for their
// template-only properties.
#pragma once
#include "VK/vkact.h"
#include "VK/vkbrick.h"

// The factory of one act class: its name, the factory of its base class and
// that of the brick class it must sit on (the owner factory is looked up by
// class name when the class lives in another part of the program; any brick
// while it is not registered).
template <class Act, class Props>
class VKActFactoryOf : public VKActFactory {
 public:
  using OwnerFn = VKBrickFactory *(*)();
  VKActFactoryOf(const char *name, OwnerFn owner = nullptr, VKActFactory *base = &VKActFactoryInstance)
      : m_szName(name), m_Owner(owner), m_pBase(base) {}
  const char *GetClassName() override { return m_szName; }
  VKAct *Create() override { return new Act; }
  VKActProps *CreateProps() override { return new Props; }
  VKActFactory *GetBase() override { return m_pBase; }
  VKBrickFactory *GetOwner() override {
    VKBrickFactory *f = m_Owner ? m_Owner() : nullptr;
    return f ? f : VKActFactory::GetOwner();
  }

 private:
  const char *m_szName;
  OwnerFn m_Owner;
  VKActFactory *m_pBase;
};

// The act's template as its class's template, or a template holding the
// class defaults when the act has none (or one of another class).
template <class Props>
const Props &VKTemplateOf(const VKAct *act, const VKActFactory &factory) {
  static const Props defaults;
  VKActProps *t = act->GetProps();
  if (t && factory.m_nType && t->IsDerivedFrom(factory.m_nType)) return *static_cast<const Props *>(t);
  return defaults;
}
