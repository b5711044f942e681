// Side models and side paths.
#include "GAME/core/trside.h"

#include <algorithm>

#include "VK/vkgame.h"
#include "VK/vklight.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vkobjwiz.h"

// Fills a sector with models at run time, a few per executed frame, and deletes them again on
// deactivation. OnActivate finds the first source template through the owner's template; Execute
// then steps through the material list and the source siblings together and hands each pair to
// Build, which makes a template, a brick and a mesh of its own and lights it. The turn counter and
// the light table are static and shared by the side acts, so Execute refills the table before it
// builds. The side path gets only its registration and field defaults here.
VKBuiltinBrickFactory<TRSideModel, TRSideModelProps> TRSideModelFactoryInstance("TRSideModel",
                                                                                  &VKSectorFactoryInstance);
VKActFactoryOf<TRSide, VKActProps> TRSideFactoryInstance("TRSide", TRSideModel::Factory);
VKBuiltinBrickFactory<TRSidePath, TRSidePathProps> TRSidePathFactoryInstance("TRSidePath", &VKPathFactoryInstance);

VK_PROP_TEMPLATE_FLAGS(TRSideModel, VKPropResourceList, m_idMats, 4)
VK_PROP_TEMPLATE_FLAGS(TRSideModel, VKPropID, m_RootID, 4)
VK_PROP_TEMPLATE_FLAGS(TRSideModel, VKPropIDList, m_SLList, 4)
VK_PROP_TEMPLATE_FLAGS(TRSideModel, VKPropIntArray, m_Unfoged, 4)

VK_REGISTER_FIELDS(TRSidePath, TR_SIDEPATH_FIELDS)

VKBrickFactory *TRSideModel::GetBrickFactory() { return &TRSideModelFactoryInstance; }
VKBrickFactory *TRSideModel::Factory() { return &TRSideModelFactoryInstance; }
VKActFactory *TRSide::GetActFactory() { return &TRSideFactoryInstance; }
VKBrickFactory *TRSidePath::GetBrickFactory() { return &TRSidePathFactoryInstance; }
VKBrickFactory *TRSidePath::Factory() { return &TRSidePathFactoryInstance; }

TRSidePath::TRSidePath() { TR_SIDEPATH_FIELDS(VK_FIELD_DEFAULT) }
TRSidePathProps::TRSidePathProps() { TR_SIDEPATH_FIELDS(VK_FIELD_DEFAULT) }

// --- the build act ------------------------------------------------------------------------

const int32_t TRSide::m_Rnd[4] = {3, 2, 5, 4};
int32_t TRSide::m_Cur = 0;
VKLightProps *TRSide::m_pLightProps[TRSide::kMaxLights] = {};

// After the first call the counter runs from 1 to 4, and the mask folds 4 back to index 0:
// starting at 0, the calls return 3, 2, 5, 4, 3.
int32_t TRSide::GetRnd() {
  int32_t n = m_Rnd[m_Cur & 3];
  m_Cur = (m_Cur & 3) + 1;
  return n;
}

TRSideModelProps *TRSide::OwnerProps() const {
  VKBrick *owner = GetOwner();
  VKBrickProps *t = owner ? owner->GetProps() : nullptr;
  return t && t->IsDerivedFrom(TRSideModelFactoryInstance.m_nType) ? static_cast<TRSideModelProps *>(t) : nullptr;
}

// A missing owner template, root or source child leaves m_SrcProps null, and Execute then returns
// at once.
void TRSide::OnActivate() {
  m_nMat = 0;
  m_SrcProps = nullptr;
  TRSideModelProps *t = OwnerProps();
  VKBrickProps *root = t ? VKGetBrickProps(t->m_RootID) : nullptr;
  m_SrcProps = root ? root->GetFirstChild() : nullptr;
}

int TRSide::GenLightProps(const VKPropIDList &ids) {
  // Lights beyond the table's 32 are dropped.
  int n = std::min<int>(ids.GetCount(), kMaxLights);
  // The whole table is cleared because another side act with a longer list may have filled it
  // last.
  for (int i = 0; i < kMaxLights; i++) m_pLightProps[i] = nullptr;
  for (int i = 0; i < n; i++) {
    VKBaseProps *p = vkpGame ? vkpGame->GetMapObj(ids[i]) : nullptr;
    if (p && p->IsDerivedFrom(VKLightFactoryInstance.m_nType)) m_pLightProps[i] = static_cast<VKLightProps *>(p);
  }
  return n;
}

void TRSide::Execute() {
  if (!m_SrcProps) return;
  TRSideModelProps *t = OwnerProps();
  if (!t || !GetOwner()) return;
  int lights = GenLightProps(t->m_SLList);
  // The batch stops at the end of the list: with 10 materials, m_nMat at 8 and a turn of 5, end is
  // 10.
  int32_t end = std::min(t->m_idMats.GetCount(), m_nMat + GetRnd());
  while (m_SrcProps && m_nMat < end) {
    // An empty material entry uses up its source template as well, so entry k stays paired with
    // the k-th source.
    if (t->m_idMats[m_nMat].GetID()) Build(t, m_nMat, lights);
    m_nMat++;
    m_SrcProps = m_SrcProps->GetNext();
  }
}

void TRSide::Build(TRSideModelProps *t, int32_t k, int lights) {
  auto *mt = static_cast<VKModelProps *>(vkObjWizard.CreateBrickProps(VKModelFactoryInstance.m_nType));
  if (!mt) return;
  mt->Copy(m_SrcProps);
  // The copy is the source model alone: its child and act links would name
  // the source's own templates, which the deletion of the copy would take.
  mt->m_FirstChild = 0;
  mt->m_FirstAct = 0;
  mt->m_StaticLights = 1;
  int32_t render = mt->m_RenderSetting;
  // Materials beyond the end of m_Unfoged are treated like a zero entry.
  if (k < t->m_Unfoged.GetCount() && t->m_Unfoged[k])
    render = (render | 0x2000) & ~0x200000;
  else
    render &= ~0x2000;
  mt->m_RenderSetting = render;
  if (!mt->AddToList(VKBase::m_nStaticObjNum)) {
    delete mt;
    return;
  }
  mt->m_nFlags = (mt->m_nFlags | VKF_ACTIVE | VKF_NOSWEEP | VKF_RESIDENT) & ~VKF_AUTOMATIC;
  t->AddChildLast(mt);

  VKBrick *b = mt->Create(0);
  if (!b) return;
  b->AddToList(mt->GetID());
  GetOwner()->AddChildLast(b);
  auto *model = b->IsModel() ? static_cast<VKModel *>(b) : nullptr;
  VKMesh *src = model ? model->GetMesh() : nullptr;
  // The material and triangle sets are replaced below, so the model needs its own mesh; otherwise
  // the source model would change too.
  int32_t id = src ? src->CreateClone() : 0;
  if (!id) return;
  model->SetMesh(id);
  mt->SetMesh(id);
  VKMesh *clone = model->GetMesh();
  if (!clone) return;
  // One material, one triangle set (the first, on that material).
  auto *mats = new VKCacheID[1];
  mats[0].Change(t->m_idMats[k].GetID());
  clone->SetMats(mats, 1, 0);
  if (VKTriSet *first = clone->GetTriSet(0)) {
    VKTriSet set = *first;
    set.m_nMaterial = 0;
    clone->SetTriSet(&set, 1, 1);
  }
  // Lighting comes last so that it works on the clone with its final triangle set.
  model->GenerateSVLights(lights, nullptr, m_pLightProps);
}

// The first child is read anew on each pass, so the loop ends only because deleting a brick also
// takes it off the owner.
void TRSide::OnDeactivate() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  while (VKBrick *c = owner->GetFirstChild()) DelBrickProps(c);
}

void TRSide::DelBrickProps(VKBrick *brick) { VKBrick::DeleteTreeProps(brick); }
