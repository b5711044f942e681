// The primitive base: properties, factory and loading.
#include "VK/vkprim.h"

#include <memory>

#include "VK/vkfile.h"

VKPrimFactory VKPrimFactoryInstance;

// Primitives are their own templates: their descriptors have no template side.
static VKPropInfo vkPrimFlagsInfo(0, "m_nFlags", &VKPrimFactoryInstance, &VKPropFlagsFactoryInstance,
                                  VKInstField<&VKPrim::m_nFlags>, nullptr);
static VKPropInfo vkPrimAttackInfo(0, "m_AttackGroup", &VKPrimFactoryInstance, &VKPropColliSetFactoryInstance,
                                   VKInstField<&VKPrim::m_AttackGroup>, nullptr);
static VKPropInfo vkPrimSensorInfo(0, "m_SensorGroup", &VKPrimFactoryInstance, &VKPropColliSetFactoryInstance,
                                   VKInstField<&VKPrim::m_SensorGroup>, nullptr);
static VKPropInfo vkPrimHandlerInfo(0, "m_Handler", &VKPrimFactoryInstance, &VKPropIDFactoryInstance,
                                    VKInstField<&VKPrim::m_Handler>, nullptr);

const char *VKPrimFactory::GetClassName() { return "VKPrim"; }
VKPrim *VKPrimFactory::Create() { return nullptr; }
VKPrimFactory *VKPrimFactory::GetBase() { return nullptr; }

VKPrim::VKPrim() {
  m_nFlags = 0;
  m_AttackGroup = 0;
  m_SensorGroup = 1;
}

VKPrimFactory *VKPrim::GetPrimFactory() { return &VKPrimFactoryInstance; }

VKPrim *VKPrim::LoadPrim(VKFile &file) {
  int32_t number = 0;
  file.ReadClassID(number);
  int32_t type = vkObjWizard.TranslatePrimClass(number);
  std::unique_ptr<VKPrim> p(type < 0 ? nullptr : vkObjWizard.CreatePrim(type));
  if (!p) {
    file.SkipChunk();
    if (type < 0) VKBase::m_nLoadFlags |= VKLOAD_SKIPPED;
    return nullptr;
  }
  p->Load(file);
  file.SkipChunk();  // the rest of the "PRIM" chunk
  return p.release();
}

int VKPrim::Load(VKFile &file) {
  VKProperty::m_pOwner = this;
  int32_t unused = 0;
  file.ReadInt(unused);
  VKLoadProperties(file, GetFirstProperty(), this, nullptr, true);
  return 1;
}
