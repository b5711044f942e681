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

// --- sphere and box ---------------------------------------------------------

VKPrimKindFactory<VKPrimBox> VKPrimBoxFactoryInstance("VKPrimBox");
VKPrimKindFactory<VKPrimSphere> VKPrimSphereFactoryInstance("VKPrimSphere");

static VKPropInfo vkPrimBoxBound(0, "bound", &VKPrimBoxFactoryInstance, &VKPropBoxFactoryInstance,
                                 VKInstField<&VKPrimBox::bound>, nullptr);
static VKPropInfo vkPrimSphereC(0, "c", &VKPrimSphereFactoryInstance, &VKPropVectFactoryInstance,
                                VKInstField<&VKPrimSphere::c>, nullptr);
static VKPropInfo vkPrimSphereR(0, "r", &VKPrimSphereFactoryInstance, &VKPropRealFactoryInstance,
                                VKInstField<&VKPrimSphere::r>, nullptr);
static VKPropInfo vkPrimSphereDamage(0, "damage", &VKPrimSphereFactoryInstance, &VKPropRealFactoryInstance,
                                     VKInstField<&VKPrimSphere::damage>, nullptr);

VKPrimSphere::VKPrimSphere() {
  r = 0.0f;
  damage = 1.0f;
}

VKPrimFactory *VKPrimSphere::GetPrimFactory() { return &VKPrimSphereFactoryInstance; }

void VKPrimSphere::GetBoundingBox(VKBox &box) {
  const VKVect &p = c.m_Value;
  float rad = r;
  box = VKBox{p.x - rad, p.y - rad, p.z - rad, p.x + rad, p.y + rad, p.z + rad};
}

void VKPrimSphere::GetCenter(VKVect &p) { p = c.m_Value; }

VKPrimFactory *VKPrimBox::GetPrimFactory() { return &VKPrimBoxFactoryInstance; }

void VKPrimBox::GetCenter(VKVect &p) {
  const VKBox &b = bound.m_Value;
  p = VKVect{(b.minx + b.maxx) * 0.5f, (b.miny + b.maxy) * 0.5f, (b.minz + b.maxz) * 0.5f, 0.0f};
}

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
