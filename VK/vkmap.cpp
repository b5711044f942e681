// The list of map kinds, block lists and creation regions.
#include "VK/vkmap.h"

#include "VK/vkbrick.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkprim.h"

// Registers map kinds in a global linked list and brings to life the automatic bricks around a
// creator's owner. On each Execute the region function chosen by funselect shapes a primitive at
// the owner's world position, the active map's cursor enumerates the blocks it touches, and
// CreateList creates or marks the bricks listed there. The primitive and the cursor stay with the
// creator between calls, so both are made once and then reused. The marks matter because the frame
// loop destroys automatic bricks left without one.
VKMap *VKMap::gMapList = nullptr;

// Can run from static constructors in any order, since gMapList is constant-initialised to null
// before them.
VKMap::VKMap() : m_Next(gMapList) { gMapList = this; }

VKMap::~VKMap() {
  // p addresses the link itself, so the head and a later entry are unlinked the same way.
  for (VKMap **p = &gMapList; *p; p = &(*p)->m_Next)
    if (*p == this) {
      *p = m_Next;
      break;
    }
}

VKMap *VKMap::GetMap(int32_t id) {
  for (VKMap *m = gMapList; m; m = m->m_Next)
    if (m->GetClassId() == id) return m;
  return nullptr;
}

void VKMap::CreateList(VKBlockEntry *list) {
  if (!vkpGame) return;
  for (VKBlockEntry *e = list; e; e = e->pNext) {
    VKBaseProps *found = vkpGame->GetMapObj(e->id);
    if (!found || found->GetMainType() != VK_MAINTYPE_BRICK) continue;
    auto *t = static_cast<VKBrickProps *>(found);
    // Bits 0x40 and 0x02 must be set and 0x10 clear: flags 0x43 give 0x42 and pass, 0x53 give 0x52
    // and are passed over.
    if ((t->m_nFlags & 0x52) != 0x42) continue;
    VKBrick *b = t->m_pCreated;
    if (!b || ((b->m_nFlags & VKF_KEEP) && !(b->m_nFlags & VKF_ACTIVE))) b = vkpGame->Create(t);
    if (b) b->SetFlag(VKF_KEPT);
  }
}

// --- creation regions ---------------------------------------------------------

namespace {

// The region primitive of a kind, made on first use (and made again should
// the slot hold another kind).
template <class Prim, class Factory>
Prim *RegionPrim(VKPrim *&obj, Factory &factory) {
  // A changed funselect can leave a sphere where a box is now wanted; without this test the cast
  // below would treat one as the other.
  if (obj && obj->GetPrimFactory() != &factory) {
    delete obj;
    obj = nullptr;
  }
  if (!obj) obj = vkObjWizard.CreatePrim(factory.m_nType);
  if (obj && obj->GetPrimFactory() != &factory) {
    delete obj;
    obj = nullptr;
  }
  return static_cast<Prim *>(obj);
}

const VKMatrix &OwnerMatrix(VKBrick *owner) {
  if (owner->m_nFlags & VKF_MTXDIRTY) owner->CalcAbsMatrix();
  return owner->m_CurMtx;
}

bool IsCamera(VKBrick *b) { return b && b->IsDerivedFrom(VKCameraFactoryInstance.m_nType); }

}  // namespace

void GetCreationSphere(VKPrim *&obj, VKBrick *owner, float r) {
  auto *s = RegionPrim<VKPrimSphere>(obj, VKPrimSphereFactoryInstance);
  if (!s || !owner) return;
  const VKMatrix &m = OwnerMatrix(owner);
  s->c.m_Value.x = m.t.x;
  s->c.m_Value.y = m.t.y;
  s->c.m_Value.z = m.t.z;
  s->r = r;
}

void GetCreationBox(VKPrim *&obj, VKBrick *owner, float r) {
  auto *b = RegionPrim<VKPrimBox>(obj, VKPrimBoxFactoryInstance);
  if (!b || !owner) return;
  const VKVect &p = OwnerMatrix(owner).t;
  b->bound.m_Value = VKBox{p.x - r, p.y - r, p.z - r, p.x + r, p.y + r, p.z + r};
}

void GetCameraViewBox(VKPrim *&obj, VKBrick *owner, float) {
  auto *b = RegionPrim<VKPrimBox>(obj, VKPrimBoxFactoryInstance);
  if (!b || !IsCamera(owner)) return;
  auto *cam = static_cast<VKCamera *>(owner);
  const VKMatrix &m = OwnerMatrix(owner);
  float far = cam->m_FarPlane;
  // Starts as a point at the camera, not at zero, which would pull the world origin into the
  // bound. With the camera at the origin, identity axes, far 100 and ratios 0.5 and 0.4, the
  // corners (+-50, +-40, 100) stretch it to (-50, -40, 0) .. (50, 40, 100).
  VKBox box{m.t.x, m.t.y, m.t.z, m.t.x, m.t.y, m.t.z};
  for (float sx : {cam->m_RatioX, -cam->m_RatioX})
    for (float sy : {cam->m_RatioY, -cam->m_RatioY}) {
      VKVect p;
      p.x = m.t.x + far * (m.vz.x + sx * m.vx.x + sy * m.vy.x);
      p.y = m.t.y + far * (m.vz.y + sx * m.vx.y + sy * m.vy.y);
      p.z = m.t.z + far * (m.vz.z + sx * m.vx.z + sy * m.vy.z);
      box.Stretch(p);
    }
  b->bound.m_Value = box;
}

// Indexed by funselect, so the order must match the VKCREATOR_ values.
VKCreationRegion *const vkCreationRegions[VKCREATOR_KINDS] = {GetCreationSphere, GetCreationBox, GetCameraViewBox};

VKCreatorFactory VKCreatorFactoryInstance;

VK_PROP(VKCreator, VKPropReal, r)
VK_PROP(VKCreator, VKPropIntList, funselect)

VKBrickFactory *VKCreatorFactory::GetOwner() { return &VKBrickFactoryInstance; }

VKCreator::VKCreator() {
  r = 100.0f;
  funselect = 0;
}

VKCreatorProps::VKCreatorProps() {
  r = 100.0f;
  funselect = 0;
}

VKCreator::~VKCreator() {
  delete obj;
  delete pCur;
}

VKActFactory *VKCreator::GetActFactory() { return &VKCreatorFactoryInstance; }

VKCreationRegion *VKCreator::RegionOf(int32_t kind, VKBrick *owner) {
  if (kind < 0 || kind >= VKCREATOR_KINDS) return GetCreationSphere;
  // GetCameraViewBox returns without shaping anything for such an owner.
  if (kind == VKCREATOR_VIEWBOX && !IsCamera(owner)) return GetCreationSphere;
  return vkCreationRegions[kind];
}

void VKCreator::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner || !vkpGame) return;
  if (owner->GetType() == VKCameraFactoryInstance.m_nType) r = (float)static_cast<VKCamera *>(owner)->m_FarPlane;
  RegionOf(funselect, owner)(obj, owner, r);
  VKMap *map = vkpGame->m_pMap;
  if (!obj || !map) return;
  if (!pCur) pCur = map->GetNewCursor(obj);
  if (!pCur) return;
  // The cursor is reused, so it is set up afresh before each walk.
  pCur->Init();
  for (int b = pCur->First(); b != -1; b = pCur->Next()) map->CreateList(map->FirstInBlock(b));
}
