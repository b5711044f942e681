// Acts and act templates: creation, copies and loading.
#include "VK/vkact.h"

#include <memory>

#include "VK/vkbrick.h"
#include "VK/vkfile.h"
#include "VK/vkgame.h"
#include "platform/ee/launcher.h"

VKActFactory VKActFactoryInstance;

VK_PROP(VKAct, VKPropFlags, m_nFlags)
VK_PROP(VKAct, VKPropID, m_OnActivate)
VK_PROP(VKAct, VKPropID, m_OnDeactivate)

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

// --- activation and requests ---------------------------------------------

static bool TriggersOff() { return vkpGame && (vkpGame->m_nFlags & VKGAME_NOTRIGGERS); }

namespace {

// Marks an act as being inside its own Activate or Deactivate for as long
// as the call runs.
class ChainMark {
 public:
  ChainMark(VKAct *act, uint8_t bit) : act_(act), bit_(bit) { act_->m_nChain |= bit_; }
  ~ChainMark() { act_->m_nChain &= (uint8_t)~bit_; }
  ChainMark(const ChainMark &) = delete;
  ChainMark &operator=(const ChainMark &) = delete;

 private:
  VKAct *act_;
  uint8_t bit_;
};

}  // namespace

void VKAct::Activate(int persist) {
  if (m_nOldFlags & VKF_ACTIVE) return;
  if (m_nChain & kChainActivating) {
    if (!(m_nChain & kChainReported))
      scePrintf("Trigger loop: act %d is requested again while it is being activated; request not followed.\n",
                (int)m_nID);
    m_nChain |= kChainReported;
    return;
  }
  ChainMark mark(this, kChainActivating);
  if (persist && m_pProps && m_pProps->m_pCreated == this) m_pProps->SetFlag(VKF_ACTIVE);
  SetFlag(VKF_ACTIVE);
  SetOldFlag(VKF_ACTIVE);
  OnActivate();
  if (!TriggersOff()) Request(m_OnActivate, 1, 0, 0, persist);
}

void VKAct::Deactivate(int persist) {
  if (!(m_nOldFlags & VKF_ACTIVE) || (m_nChain & kChainDeactivating)) return;
  ChainMark mark(this, kChainDeactivating);
  OnDeactivate();
  ClrFlag(VKF_ACTIVE);
  ClrOldFlag(VKF_ACTIVE);
  if (persist && m_pProps && m_pProps->m_pCreated == this) m_pProps->ClrFlag(VKF_ACTIVE);
  if (!TriggersOff()) Request(m_OnDeactivate, 1, 0, 0, persist);
}

void VKAct::Request(int32_t id, int activate, int, int deactivateSelf, int persist) {
  if (deactivateSelf) Deactivate(1);
  VKRequest(id, activate, persist);
}

void VKRequest(int32_t id, int activate, int persist) {
  if (!id) return;
  if (vkpGame) vkpGame->Create(id);
  VKBase *obj = VKBase::GetObj(id);
  if (!obj || obj->GetMainType() != VK_MAINTYPE_ACT) return;
  VKAct *act = static_cast<VKAct *>(obj);
  if (activate)
    act->Activate(persist);
  else
    act->Deactivate(persist);
}

// --- the owner's list -----------------------------------------------------

void VKAct::Remove() {
  if (m_pParent) m_pParent->RemoveAct(this);
}

VKAct *VKAct::GetPrev() const {
  if (!m_pParent) return nullptr;
  for (VKAct *a = m_pParent->GetFirstAct(); a; a = a->GetNext())
    if (a->m_pNext == this) return a;
  return nullptr;
}

void VKAct::InsertAfter(VKAct *after) {
  m_pParent = after->m_pParent;
  m_pNext = after->m_pNext;
  after->m_pNext = this;
}

void VKAct::Replace(VKAct *other) {
  VKBrick *owner = m_pParent;
  if (!owner) return;
  VKAct *prev = GetPrev();
  Remove();
  if (prev)
    other->InsertAfter(prev);
  else
    owner->AddAct(other);
}

void VKAct::UpdateHierarchy() {
  if (!m_pProps || !m_pParent) return;
  m_pProps->m_Parent = m_pParent->m_nID;
  m_pProps->m_Next = m_pNext ? m_pNext->m_nID : 0;
}

// --- deleting -------------------------------------------------------------

static void DeactivateForDelete(VKAct *act) {
  if ((act->m_nFlags & VKF_ACTIVE) && (act->m_nOldFlags & VKF_ACTIVE)) act->Deactivate(0);
}

// Deactivates the act, lets `dropTemplate` deal with its template, then
// takes it away: destroyed at once without a game object, else retired and
// freed when the deletion (or the walk it runs in) ends.
template <class DropTemplate>
static void DeleteActWith(VKAct *act, DropTemplate dropTemplate) {
  if (!act || act->IsRetired()) return;
  DeactivateForDelete(act);
  if (act->IsRetired()) return;  // its deactivation deleted it already
  dropTemplate(act);
  if (vkpGame && vkpGame->InWalk())
    act->Retire();
  else
    delete act;
}

void VKAct::DeleteAct(VKAct *act) {
  DeleteActWith(act, [](VKAct *) {});
}

void VKAct::DeleteActProps(VKAct *act) {
  DeleteActWith(act, [](VKAct *a) {
    VKActProps *t = a->m_pProps;
    if (!t) return;
    a->m_pProps = nullptr;
    if (t->m_pCreated == a) t->m_pCreated = nullptr;
    // Unlinked first, so the owner template's act list does not lose the
    // templates after this one through a dangling id.
    if (VKBrickProps *owner = VKGetBrickProps(t->m_Parent)) owner->RemoveAct(t);
    delete t;
  });
}

// Out of its owner's list (it keeps its owner and next fields, for code
// that still asks), its template's link and the game's tables; see
// VKGame::Retire.
void VKAct::Retire() {
  if (IsRetired()) return;
  vkpGame->Retire(this);
  if (m_pParent) m_pParent->RemoveAct(this);
  if (m_pProps && m_pProps->m_pCreated == this) m_pProps->m_pCreated = nullptr;
}

// --- act templates --------------------------------------------------------

VKActProps::~VKActProps() {
  if (m_pCreated && m_pCreated->m_pProps == this) m_pCreated->m_pProps = nullptr;
  if (vkpGame) vkpGame->ForgetTemplate(this);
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

// Without a free id there is no copy: an act nothing could find by id
// would still run, and copies of copies would pile up without end.
VKAct *VKActProps::Clone() {
  VKAct *act = Create();
  if (!act) return nullptr;
  if (!act->AddToListMapped(m_nID)) {
    delete act;
    return nullptr;
  }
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
