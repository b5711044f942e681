// Acts and act templates: creation, copies and loading.
#include "VK/vkact.h"

#include <memory>

#include "VK/vkbrick.h"
#include "VK/vkfile.h"
#include "VK/vkgame.h"

VKActFactory VKActFactoryInstance;

static VKPropInfo vkActFlagsInfo(0, "m_nFlags", &VKActFactoryInstance, &VKPropFlagsFactoryInstance,
                                 VKInstField<&VKAct::m_nFlags>, VKPropsField<&VKActProps::m_nFlags>);
static VKPropInfo vkActOnActivateInfo(0, "m_OnActivate", &VKActFactoryInstance, &VKPropIDFactoryInstance,
                                      VKInstField<&VKAct::m_OnActivate>, VKPropsField<&VKActProps::m_OnActivate>);
static VKPropInfo vkActOnDeactivateInfo(0, "m_OnDeactivate", &VKActFactoryInstance, &VKPropIDFactoryInstance,
                                        VKInstField<&VKAct::m_OnDeactivate>,
                                        VKPropsField<&VKActProps::m_OnDeactivate>);

const char *VKActFactory::GetClassName() { return "VKAct"; }
VKAct *VKActFactory::Create() { return new VKAct; }
VKActProps *VKActFactory::CreateProps() { return new VKActProps; }
void VKActFactory::DeleteProps(VKActProps *props) { delete props; }
VKActFactory *VKActFactory::GetBase() { return nullptr; }
VKBrickFactory *VKActFactory::GetOwner() { return &VKBrickFactoryInstance; }

VKActProps *VKGetActProps(int32_t id) {
  VKBaseProps *t = vkpGame ? vkpGame->GetMapObj(id) : nullptr;
  return t && t->GetMainType() == VK_MAINTYPE_ACT ? static_cast<VKActProps *>(t) : nullptr;
}

// --- acts -----------------------------------------------------------------

VKAct::VKAct() {
  m_nFlags = 0;
  m_nOldFlags = 0;
}

// Destroying an act directly triggers nothing: the active bit is dropped
// without OnDeactivate.
VKAct::~VKAct() {
  if (m_nFlags & VKF_ACTIVE) {
    ClrFlag(VKF_ACTIVE);
    ClrOldFlag(VKF_ACTIVE);
  }
  if (m_pParent) m_pParent->RemoveAct(this);
  if (m_pProps && m_pProps->m_pCreated == this) m_pProps->m_pCreated = nullptr;
}

VKActFactory *VKAct::GetActFactory() { return &VKActFactoryInstance; }
VKActFactory *VKAct::Factory() { return &VKActFactoryInstance; }

void VKAct::Init(VKActProps *props) { CopyPropertiesFrom(props); }

void VKAct::UpdateProps() {
  if (m_pProps) CopyPropertiesFrom(m_pProps);
}

void VKAct::Copy(VKAct *src) {
  CopyProperties(src);
  OnCopy(src);
}

VKActProps *VKAct::CreateProps() { return VKMakeProps(this, GetActFactory()); }

// --- act templates --------------------------------------------------------

VKActProps::~VKActProps() {
  if (m_pCreated && m_pCreated->m_pProps == this) m_pCreated->m_pProps = nullptr;
}

VKActFactory *VKActProps::GetActFactory() const { return vkObjWizard.GetActFactory(m_nType); }

VKActProps *VKActProps::GetNext() const { return VKGetActProps(m_Next); }

VKAct *VKActProps::Create() {
  VKAct *act = vkObjWizard.CreateAct(m_nType);
  if (!act) return nullptr;
  act->m_pProps = this;
  act->m_nID = m_nID;
  act->Init(this);
  return act;
}

void VKActProps::Copy(VKActProps *src) {
  VKBaseProps::Copy(src);
  CopyProperties(src);
}

VKAct *VKActProps::Clone() {
  VKAct *act = Create();
  if (!act) return nullptr;
  act->AddToList(VKBase::m_nStaticObjNum);
  if (m_nID > 0 && m_nID < VK_OBJ_NUM) VKBase::ObjListMap[m_nID] = (uint16_t)(act->m_nID & 0xFFFF);
  return act;
}

VKActProps *VKActProps::LoadAct(VKFile &file) {
  int32_t number = 0;
  file.ReadClassID(number);
  int32_t type = vkObjWizard.TranslateActClass(number);
  std::unique_ptr<VKActProps> t(type < 0 ? nullptr : vkObjWizard.CreateActProps(type));
  if (!t) {
    file.SkipChunk();
    VKBase::m_nLoadFlags |= VKLOAD_SKIPPED;
    return nullptr;
  }
  t->Load(file);
  file.SkipChunk();  // the rest of the "ACTN" chunk
  if (!t->CreateFileID()) {
    VKBase::m_nLoadFlags |= VKLOAD_SKIPPED;
    return nullptr;
  }
  return t.release();
}
