// Bricks and brick templates: lists, copies, tree loading and deletion.
#include "VK/vkbrick.h"

#include <memory>

#include "VK/vkact.h"
#include "VK/vkfile.h"
#include "VK/vkgame.h"
#include "VK/vkcoli.h"
#include "VK/vkprim.h"

// Builds, links, moves, copies and deletes bricks, and the templates they are made from. Live
// bricks hang together by pointers, templates by ids that are looked up in the game's map, so a
// template needs its id before it is linked. LoadTree reads templates from a file, and their
// Create and Clone turn them into bricks, which share the template's primitives unless they get
// their own. World matrices are worked out on demand: a change marks the subtree dirty, and the
// next reader recalculates. Deleting runs deactivation code that may alter the tree, so the lists
// are read afresh from their heads.
VKBrickFactory VKBrickFactoryInstance;

// The flag word and the local matrix are the properties a plain brick declares. Links, acts and
// primitives are not among them, so a property copy leaves those alone and the copy methods treat
// them separately.
VK_PROP(VKBrick, VKPropFlags, m_nFlags)
VK_PROP(VKBrick, VKPropMatrix, mtx)

const char *VKBrickFactory::GetClassName() { return "VKBrick"; }
VKBrick *VKBrickFactory::Create() { return new VKBrick; }
VKBrickProps *VKBrickFactory::CreateProps() { return new VKBrickProps; }
void VKBrickFactory::DeleteProps(VKBrickProps *props) { delete props; }
VKBrickFactory *VKBrickFactory::GetBase() { return nullptr; }

namespace {

constexpr int32_t kACTN = VKChunkTag("ACTN");
constexpr int32_t kCHBR = VKChunkTag("CHBR");
constexpr int32_t kPRIM = VKChunkTag("PRIM");

}  // namespace

// The main type is checked before the cast, since acts and bricks share one id table. Without a
// game object, or for an id of another kind, the result is null.
VKBrickProps *VKGetBrickProps(int32_t id) {
  VKBaseProps *t = vkpGame ? vkpGame->GetMapObj(id) : nullptr;
  return t && t->GetMainType() == VK_MAINTYPE_BRICK ? static_cast<VKBrickProps *>(t) : nullptr;
}

// --- bricks ---------------------------------------------------------------

VKBrick::VKBrick() {
  // 0x32 is VKF_ACTIVE, VKF_RESIDENT and VKF_MTXDIRTY. With the old flags at 0, the first Activate
  // still runs OnActivate, and the first GetAbsMatrix calculates.
  m_nFlags = 0x32;
  m_nOldFlags = 0;
  m_CurMtx = mtx.m_Value;
}

VKBrick::~VKBrick() {
  // The template may already name a brick made later; that one stays.
  if (m_pProps && m_pProps->m_pCreated == this) m_pProps->m_pCreated = nullptr;
  delete m_pOldMtx;
  delete m_pPrimBound;
  delete m_pPrimTreeBound;
  m_pOldMtx = nullptr;
  m_pPrimBound = m_pPrimTreeBound = nullptr;
  // Each act leaves the list before it is freed, so the list head never points to freed memory.
  while (VKAct *a = m_ActList) {
    m_ActList = a->GetNext();
    a->m_pParent = nullptr;
    delete a;
  }
  while (VKPrim *p = m_ClonePrimList) {
    m_ClonePrimList = p->GetNext();
    delete p;
  }
  // These primitives belong to the template: they are released, not deleted.
  ReleaseSharedPrims();
  while (VKBrick *c = m_pChild) {
    for (VKAct *a = c->m_ActList; a;) {
      VKAct *next = a->GetNext();
      // Both bits are needed: the act is meant to be active and its activation has already been
      // processed.
      if ((a->m_nFlags & VKF_ACTIVE) && (a->m_nOldFlags & VKF_ACTIVE)) a->Deactivate(0);
      a = next;
    }
    if (m_pChild != c) continue;  // the deactivations changed the children: start again
    m_pChild = c->GetNext();
    // With its parent cleared, the child's own destructor finds nothing to unlink here.
    c->m_pParent = nullptr;
    c->m_pNext = nullptr;
    delete c;
  }
  Remove();
  if (vkpGame) vkpGame->ForgetBrick(this);
}

// The template's shared primitives name the brick made from it last; they
// must not go on naming a destroyed one.
void VKBrick::ReleaseSharedPrims() {
  if (!m_pProps) return;
  // A primitive that has since been taken over by a later brick keeps naming that one.
  for (VKPrim *p = m_pProps->m_PrimList; p; p = p->GetNext())
    if (p->m_pParent == this) p->m_pParent = nullptr;
}

VKBrickFactory *VKBrick::Factory() { return &VKBrickFactoryInstance; }

VKBrickFactory *VKBrick::GetBrickFactory() { return &VKBrickFactoryInstance; }

void VKBrick::Init(VKBrickProps *props) { CopyPropertiesFrom(props); }

void VKBrick::UpdateProps() {
  if (m_pProps) CopyPropertiesFrom(m_pProps);
}

void VKBrick::Copy(VKBrick *src) {
  CopyProperties(src);
  // The hook comes last so that it sees the copied values.
  OnCopy(src);
}

// Covers the whole subtree, including the brick's own primitives but not the template's, which are
// shared with other bricks. It must wait until the tree is fully copied, because a reference may
// lead to an object copied later.
void VKBrick::RemapID() {
  VKBase::RemapID();
  for (VKAct *a = m_ActList; a; a = a->GetNext()) a->RemapID();
  for (VKPrim *p = m_ClonePrimList; p; p = p->GetNext()) p->RemapID();
  for (VKBrick *c = m_pChild; c; c = c->GetNext()) c->RemapID();
}

// Only the heads of the two lists are filled in; the links between siblings are written by
// UpdateHierarchy.
VKBrickProps *VKBrick::CreateProps() {
  VKBrickProps *t = VKMakeProps(this, GetBrickFactory());
  if (!t) return nullptr;
  if (m_pChild) t->m_FirstChild = m_pChild->m_nID;
  if (m_ActList) t->m_FirstAct = m_ActList->m_nID;
  return t;
}

// A deleted brick (retired until its walk ends) is never linked again; nor
// is anything put under one.
void VKBrick::AddChild(VKBrick *b) {
  if (!b || b->IsRetired() || IsRetired()) return;
  VKBrick *last = b;
  for (VKBrick *x = b; x; x = x->GetNext()) {
    x->m_pParent = this;
    last = x;
  }
  last->m_pNext = m_pChild;
  m_pChild = b;
}

// Unlike AddChild, this adds just the one brick and cuts its next link. It does not take it out of
// an old parent, so call Remove first.
void VKBrick::AddChildLast(VKBrick *b) {
  if (!b || b->IsRetired() || IsRetired()) return;
  b->m_pParent = this;
  b->m_pNext = nullptr;
  if (!m_pChild) {
    m_pChild = b;
    return;
  }
  VKBrick *x = m_pChild;
  while (x->GetNext()) x = x->GetNext();
  x->m_pNext = b;
}

// The list is singly linked, so the brick before this one has to be searched for. Both links end
// up null, which makes a second call harmless.
void VKBrick::Remove() {
  if (m_pParent) {
    if (m_pParent->m_pChild == this) {
      m_pParent->m_pChild = GetNext();
    } else {
      for (VKBrick *x = m_pParent->m_pChild; x; x = x->GetNext())
        if (x->m_pNext == this) {
          x->m_pNext = m_pNext;
          break;
        }
    }
  }
  m_pParent = nullptr;
  m_pNext = nullptr;
}

void VKBrick::AddAct(VKAct *act) {
  if (!act || act->IsRetired() || IsRetired()) return;
  act->m_pParent = this;
  act->m_pNext = m_ActList;
  m_ActList = act;
}

void VKBrick::AddActLast(VKAct *act) {
  if (!act || act->IsRetired() || IsRetired()) return;
  act->m_pParent = this;
  act->m_pNext = nullptr;
  if (!m_ActList) {
    m_ActList = act;
    return;
  }
  VKAct *x = m_ActList;
  while (x->GetNext()) x = x->GetNext();
  x->m_pNext = act;
}

// Unlinks the act; it keeps its owner and next fields.
void VKBrick::RemoveAct(VKAct *act) {
  if (m_ActList == act) {
    m_ActList = act->GetNext();
    return;
  }
  for (VKAct *x = m_ActList; x; x = x->GetNext())
    if (x->m_pNext == act) {
      x->m_pNext = act->m_pNext;
      return;
    }
}

// Writes the live order of acts and children back into the templates as ids. It goes one level
// deep, so grandchildren need a call on the child. The ids written are those of the live bricks,
// which name templates only where a brick still has its template's id.
void VKBrick::UpdateHierarchy() {
  if (!m_pProps) return;
  m_pProps->m_FirstAct = m_ActList ? m_ActList->m_nID : 0;
  for (VKAct *a = m_ActList; a; a = a->GetNext()) a->UpdateHierarchy();
  m_pProps->m_FirstChild = m_pChild ? m_pChild->m_nID : 0;
  for (VKBrick *c = m_pChild; c; c = c->GetNext()) {
    if (!c->m_pProps) continue;
    c->m_pProps->m_Parent = m_nID;
    c->m_pProps->m_Next = c->m_pNext ? c->m_pNext->m_nID : 0;
  }
}

// --- tree -----------------------------------------------------------------

VKBrick *VKBrick::GetRoot() {
  VKBrick *b = this;
  while (b->m_pParent) b = b->m_pParent;
  return b;
}

VKBrick *VKBrick::GetLastChild() const {
  VKBrick *c = m_pChild;
  while (c && c->GetNext()) c = c->GetNext();
  return c;
}

int32_t VKBrick::GetNumChildren() const {
  int32_t n = 0;
  for (VKBrick *c = m_pChild; c; c = c->GetNext()) n++;
  return n;
}

VKBrick *VKBrick::GetPrev() const {
  if (!m_pParent) return nullptr;
  for (VKBrick *c = m_pParent->m_pChild; c; c = c->GetNext())
    if (c->m_pNext == this) return c;
  return nullptr;
}

// Steps through a tree parent first: root R with children A and B, where A has child A1, gives R,
// A, A1, B, then null. Climbing stops at root, so root's own siblings are not visited. The current
// brick must still be linked when the next step is taken.
VKBrick *VKBrick::GetNextPO(VKBrick *root) {
  if (m_pChild) return m_pChild;
  for (VKBrick *b = this; b && b != root; b = b->m_pParent)
    if (b->m_pNext) return b->GetNext();
  return nullptr;
}

// This brick must not be in another list, because its links are simply overwritten.
void VKBrick::InsertAfter(VKBrick *after) {
  if (IsRetired() || after->IsRetired()) return;
  m_pParent = after->m_pParent;
  m_pNext = after->m_pNext;
  after->m_pNext = this;
}

// Puts other in this brick's place and hands it the children, ahead of those it already has: c1,
// c2 moved onto a brick with child d gives c1, c2, d. Acts and template stay with this brick,
// which ends up unlinked.
void VKBrick::Replace(VKBrick *other) {
  other->m_pParent = m_pParent;
  other->m_pNext = m_pNext;
  if (m_pParent) {
    if (m_pParent->m_pChild == this) {
      m_pParent->m_pChild = other;
    } else if (VKBrick *prev = GetPrev()) {
      prev->m_pNext = other;
    }
  }
  if (VKBrick *last = GetLastChild()) {
    for (VKBrick *c = m_pChild; c; c = c->GetNext()) c->m_pParent = other;
    last->m_pNext = other->m_pChild;
    other->m_pChild = m_pChild;
  }
  m_pParent = nullptr;
  m_pNext = nullptr;
  m_pChild = nullptr;
}

VKAct *VKBrick::GetLastAct() const {
  VKAct *a = m_ActList;
  while (a && a->GetNext()) a = a->GetNext();
  return a;
}

int32_t VKBrick::GetNumActs() const {
  int32_t n = 0;
  for (VKAct *a = m_ActList; a; a = a->GetNext()) n++;
  return n;
}

// --- activation and messages ----------------------------------------------

void VKBrick::Activate() {
  SetFlag(VKF_ACTIVE);
  if (!(m_nOldFlags & VKF_ACTIVE)) {
    // Set before the hook runs, so an Activate from within OnActivate does not call the hook
    // again.
    SetOldFlag(VKF_ACTIVE);
    OnActivate();
  }
}

void VKBrick::Deactivate() {
  if (m_nOldFlags & VKF_ACTIVE) {
    // The hook runs while both active bits are still as they were; they are cleared only
    // afterwards.
    OnDeactivate();
    ClrOldFlag(VKF_ACTIVE);
  }
  ClrFlag(VKF_ACTIVE);
}

VKMsgTap *VKBrick::m_MsgTap = nullptr;

// The message climbs to the nearest brick with a handler, which is called with itself as the
// brick, not with the sender. A tap, when set, is called instead of the handler and gets both, the
// second null if no handler was found. With neither, the answer is -1.
int32_t VKBrick::Message(int32_t code, float *args) {
  VKBrick *b = this;
  while (b && !b->m_MsgHnd) b = b->m_pParent;
  if (m_MsgTap) return m_MsgTap(this, b, code, args);
  return b ? b->m_MsgHnd(b, code, args) : -1;
}

// --- matrices -------------------------------------------------------------

void VKBrick::MarkAncestorBounds() {
  for (VKBrick *a = m_pParent; a; a = a->m_pParent) {
    if (a->m_nFlags & (VKF_PRIMBOUNDDIRTY | VKF_TREEBOUNDDIRTY)) break;
    a->SetFlag(VKF_TREEBOUNDDIRTY);
  }
}

void VKBrick::CalcAbsMatrix() {
  if (!(m_nFlags & VKF_ABSOLUTE) && m_pParent) {
    // The parent has to be current first; through the recursion a dirty chain is worked out from
    // the top down.
    if (m_pParent->m_nFlags & VKF_MTXDIRTY) m_pParent->CalcAbsMatrix();
    m_CurMtx.Multiply(mtx.m_Value, m_pParent->m_CurMtx);
  } else {
    m_CurMtx = mtx.m_Value;
  }
  // Cleared before GetBoundingBox below, which asks for the world matrix and would come back in
  // here while the bit was set.
  ClrFlag(VKF_MTXDIRTY);
  SetFlag(VKF_PRIMBOUNDDIRTY);
  MarkAncestorBounds();
  GetBoundingBox(m_Bound);
}

VKMatrix &VKBrick::GetAbsMatrix() {
  if (m_nFlags & VKF_MTXDIRTY) CalcAbsMatrix();
  return m_CurMtx;
}

// To be called after the local matrix is written. Children with VKF_ABSOLUTE are passed over with
// all below them, since their matrix does not depend on this one.
void VKBrick::InvalidatePos(int) {
  SetFlag(VKF_MTXDIRTY);
  for (VKBrick *c = m_pChild; c; c = c->GetNext())
    if (!(c->m_nFlags & VKF_ABSOLUTE)) c->InvalidatePos(0);
}

// Finds the local matrix that gives m once multiplied by the parent's: without rotation, a parent
// at x = 10 and a wanted x = 12 store a local x of 2. If the parent has VKF_CHILDLOCAL, or the
// brick is absolute or has no parent, m is stored as it is.
void VKBrick::SetAbsMatrix(const VKMatrix &m) {
  if (m_pParent && !(m_pParent->m_nFlags & VKF_CHILDLOCAL) && !(m_nFlags & VKF_ABSOLUTE)) {
    VKMatrix inv;
    inv.Invert(m_pParent->GetAbsMatrix());
    mtx.m_Value.Multiply(m, inv);
  } else {
    mtx.m_Value = m;
  }
  InvalidatePos(0);
}

VKMatrix &VKBrick::GetOldMatrix() { return m_pOldMtx ? *m_pOldMtx : GetAbsMatrix(); }

// Compares x, y and z of the four rows exactly and ignores w.
bool VKBrick::SamePlacement(const VKMatrix &a, const VKMatrix &b) {
  const VKVect *ra[4] = {&a.vx, &a.vy, &a.vz, &a.t};
  const VKVect *rb[4] = {&b.vx, &b.vy, &b.vz, &b.t};
  for (int i = 0; i < 4; i++)
    if (ra[i]->x != rb[i]->x || ra[i]->y != rb[i]->y || ra[i]->z != rb[i]->z) return false;
  return true;
}

void VKBrick::SetOldMatrix(VKMatrix *m) {
  if (m_nFlags & VKF_NOSWEEP) return;
  if (!m_pOldMtx) {
    // A new old-matrix starts as identity, so for a brick standing at identity the comparison
    // below returns early.
    m_pOldMtx = new VKMatrix;
    m_pOldMtx->MakeIdentity();
  }
  const VKMatrix &src = m ? *m : GetAbsMatrix();
  // A brick that has not moved stops here, which spares its bounds and those of its ancestors a
  // needless recalculation.
  if (SamePlacement(*m_pOldMtx, src)) return;
  *m_pOldMtx = src;
  SetFlag(VKF_PRIMBOUNDDIRTY);
  MarkAncestorBounds();
}

void VKBrick::SetOldMatrixTree() {
  for (VKBrick *b = this; b; b = b->GetNextPO(this)) b->SetOldMatrix(nullptr);
}

void VKBrick::Link(VKBrick *newParent) {
  // Refuses to hang a brick under itself or one of its descendants, which would close the tree
  // into a ring.
  for (VKBrick *b = newParent; b; b = b->m_pParent)
    if (b == this) return;
  VKMatrix inv;
  inv.Invert(newParent->GetAbsMatrix());
  // A copy, not a reference, and taken before Remove: afterwards the brick hangs elsewhere and its
  // old world placement could no longer be worked out.
  VKMatrix world = GetAbsMatrix();
  Remove();
  newParent->AddChildLast(this);
  if (!(m_nFlags & VKF_ABSOLUTE)) {
    mtx.m_Value.Multiply(world, inv);
    InvalidatePos(0);
  }
}

// Attaches b, which must be in no tree yet. Mode 0 puts it under the world root and mode 4 under
// this brick, both with the matrix it has; mode 1 puts it exactly at this brick, mode 2 at the
// last collision and mode 3 in the world where this brick stands now. Another mode, or a missing
// world root, attaches nothing.
void VKBrick::Link(VKBrick *b, int mode) {
  const VKMatrix &here = GetAbsMatrix();
  VKBrick *world = vkpGame ? vkpGame->GetRoot() : nullptr;
  VKBrick *parent = nullptr;
  switch (mode) {
    case 0:
    case 4:
      parent = mode == 0 ? world : this;
      break;
    case 1:
      parent = this;
      b->mtx.m_Value.MakeIdentity();
      break;
    case 2: {
      parent = world;
      const VKColiSide &s = vkpGame->GetLastColiInfo()->sensor;
      const VKVect &n = s.cnorm;
      // The normal supplies the third group of three numbers and is shuffled into the first two.
      // For a normal of (0, 1, 0) the groups are (1, 0, 0), (0, 0, -1) and (0, 1, 0).
      b->mtx.m_Value.Create(n.y, -n.x, n.z, n.x, n.z, -n.y, n.x, n.y, n.z, s.cpos.x, s.cpos.y, s.cpos.z);
      break;
    }
    case 3:
      parent = world;
      b->mtx.m_Value = here;
      break;
    default:
      return;
  }
  if (!parent) return;
  parent->AddChildLast(b);
  b->InvalidatePos(0);
}

// --- bounds ---------------------------------------------------------------

void VKBrick::GetBoundingSphere(VKSphere &s) {
  const VKVect &p = GetAbsMatrix().t;
  s.c.x = p.x;
  s.c.y = p.y;
  s.c.z = p.z;
  s.r = 0.0f;
}

void VKBrick::GetBoundingBox(VKBox &b) {
  const VKVect &p = GetAbsMatrix().t;
  b = VKBox{p.x, p.y, p.z, p.x, p.y, p.z};
}

// Tests the cube around the sphere, so a sphere just off a corner can still count as a hit.
// Touching does not count: a box ending at x = 1 and a sphere at x = 2 with radius 1 give 0.
int VKBrick::Intersect(VKSphere &s) {
  if (m_nFlags & VKF_MTXDIRTY) CalcAbsMatrix();
  const VKBox &b = m_Bound;
  return b.minx < s.c.x + s.r && s.c.x - s.r < b.maxx && b.miny < s.c.y + s.r && s.c.y - s.r < b.maxy &&
         b.minz < s.c.z + s.r && s.c.z - s.r < b.maxz;
}

// Boxes overlap unless on some axis one lies wholly below the other;
// touching faces overlap.
int VKBrick::Intersect(VKBox &o) {
  if (m_nFlags & VKF_MTXDIRTY) CalcAbsMatrix();
  const VKBox &b = m_Bound;
  return !(o.maxx < b.minx || b.maxx < o.minx || o.maxy < b.miny || b.maxy < o.miny || o.maxz < b.minz ||
           b.maxz < o.minz);
}

// Tests each brick of the tree, even below one that missed, and threads the hits through m_pChain
// with the newest in front. A brick has just one such link, so it can be in one result list at a
// time, and the chain passed in must not already hold bricks of this tree.
template <class Shape>
static VKBrick *CollectWithin(VKBrick *root, Shape &shape, VKBrick *chain) {
  for (VKBrick *b = root; b; b = b->GetNextPO(root))
    if (b->Intersect(shape)) {
      b->m_pChain = chain;
      chain = b;
    }
  return chain;
}

VKBrick *VKBrick::Within(VKSphere &s, VKBrick *chain) { return CollectWithin(this, s, chain); }
VKBrick *VKBrick::Within(VKBox &b, VKBrick *chain) { return CollectWithin(this, b, chain); }

// --- primitives -----------------------------------------------------------

VKPrim *VKBrick::GetFirstPrim() const {
  // Own primitives replace the template's list as a whole; the two are never joined.
  if (m_ClonePrimList) return m_ClonePrimList;
  return m_pProps ? m_pProps->m_PrimList : nullptr;
}

// Gathers the group bits of the primitives in use, so 1 and 4 give 5. Must be called after the
// list changes.
void VKBrick::CalcPrimGroups() {
  m_PrimAttacks = m_PrimSensors = 0;
  for (VKPrim *p = GetFirstPrim(); p; p = p->GetNext()) {
    m_PrimAttacks |= p->m_AttackGroup;
    m_PrimSensors |= p->m_SensorGroup;
  }
  // Another list has another box, and the subtree groups above change.
  SetFlag(VKF_PRIMBOUNDDIRTY);
  MarkAncestorBounds();
}

// A new primitive of p's class with all of p's properties; null when the
// class cannot make one.
static VKPrim *CopyPrim(VKPrim *p) {
  VKPrim *copy = vkObjWizard.CreatePrim(p->GetPrimFactory()->m_nType);
  if (copy) copy->CopyProperties(p);
  return copy;
}

// Takes ownership of p. The first primitive added this way hides the template's shared ones.
void VKBrick::AddClonePrim(VKPrim *p) {
  p->m_pNext = nullptr;
  p->m_pParent = this;
  if (!m_ClonePrimList) {
    m_ClonePrimList = p;
  } else {
    VKPrim *x = m_ClonePrimList;
    while (x->GetNext()) x = x->GetNext();
    x->m_pNext = p;
  }
  CalcPrimGroups();
}

static void CopyPrimList(VKBrick *b, VKPrim *list) {
  // The old primitives go before the copying starts, so list must not be this brick's own. If list
  // is empty the brick falls back to its template's primitives, and the caller has to recalculate
  // the groups.
  while (VKPrim *p = b->m_ClonePrimList) {
    b->m_ClonePrimList = p->GetNext();
    p->m_pNext = nullptr;
    p->m_pParent = nullptr;
    delete p;
  }
  for (VKPrim *p = list; p; p = p->GetNext())
    if (VKPrim *copy = CopyPrim(p)) b->AddClonePrim(copy);
}

void VKBrick::ClonePrimitives(VKBrick *src) { CopyPrimList(this, src->GetFirstPrim()); }
void VKBrick::ClonePrimitives(VKBrickProps *src) { CopyPrimList(this, src->m_PrimList); }

// --- copies ---------------------------------------------------------------

// A copy that gets no id (all run-time ids in use) is not made, nor is the
// rest of its tree: copies of copies would otherwise pile up without end.
VKBrick *VKBrick::CloneTree(int flags) {
  VKBrick *b = vkObjWizard.CreateBrick(GetBrickFactory()->m_nType);
  if (!b) return nullptr;
  b->CreateID(m_nID);
  if (!b->m_nID) {
    delete b;
    return nullptr;
  }
  b->Copy(this);
  b->m_pProps = m_pProps;
  // The world matrix is not a property and was not copied, so it has to be calculated anew.
  b->SetFlag(VKF_MTXDIRTY);
  for (VKAct *src = m_ActList; src; src = src->GetNext()) {
    VKAct *a = vkObjWizard.CreateAct(src->GetActFactory()->m_nType);
    if (!a) continue;
    a->Copy(src);
    a->CreateID(src->m_nID);
    if (!a->m_nID) {
      delete a;
      continue;
    }
    a->m_pProps = src->m_pProps;
    b->AddActLast(a);
  }
  if (flags & VKCREATE_OWNPRIMS) b->ClonePrimitives(this);
  b->CalcPrimGroups();
  if (flags & VKCREATE_CHILDREN)
    for (VKBrick *c = m_pChild; c; c = c->GetNext())
      if (VKBrick *copy = c->CloneTree(flags)) b->AddChildLast(copy);
  return b;
}

static void ClearRemap(int32_t id) {
  if (id > 0 && id < VK_OBJ_NUM) VKBase::ObjListMap[id] = 0;
}

// Copies the tree, then redirects the references inside the copy, then empties the remap entries
// of the source tree. Left in place, those entries would lead a later copy's references to the
// objects of this one.
VKBrick *VKBrick::Clone(int flags) {
  VKBase::m_nLoadFlags = VKLOAD_CLONE;
  VKBrick *root = CloneTree(flags | 0x204);
  if (root) root->RemapID();
  for (VKBrick *s = this; s; s = s->GetNextPO(this)) {
    ClearRemap(s->m_nID);
    for (VKAct *a = s->m_ActList; a; a = a->GetNext()) ClearRemap(a->m_nID);
  }
  return root;
}

// True when `mode` attaches a copy under this brick and this brick was
// deleted while the frame runs: the link refuses it, and the copy would stand
// in no tree, holding its ids for the rest of the level, while its maker
// takes it for attached. Such a copy is not made.
static bool AttachesUnderDeleted(const VKBrick *self, int mode) {
  return (mode == 1 || mode == 4) && self->IsRetired();
}

VKBrick *VKBrick::Clone(VKBrick *src, int mode, int flags) {
  if (AttachesUnderDeleted(this, mode)) return nullptr;
  VKBrick *copy = src->Clone(flags | 0x204);
  // Attached only once the copy is complete and its references have been remapped.
  if (copy) Link(copy, mode);
  return copy;
}

VKBrick *VKBrick::Clone(VKBrickProps *src, int mode, int flags) {
  if (AttachesUnderDeleted(this, mode)) return nullptr;
  VKBrick *copy = src->Clone(flags);
  if (copy) Link(copy, mode);
  return copy;
}

// --- deleting -------------------------------------------------------------

// Deactivates b when active, deletes its acts and its children, lets
// `dropTemplate` deal with its template, then takes it away: destroyed at
// once without a game object, else retired and freed when the deletion (or
// the walk it runs in) ends. The lists are read from their heads each time:
// the deactivations run game code, which may take acts or children away (or
// delete them) in between.
template <class ActDelete, class TreeDelete, class DropTemplate>
static void DeleteTreeWith(VKBrick *b, ActDelete deleteAct, TreeDelete deleteTree, DropTemplate dropTemplate) {
  if (!b || b->IsRetired()) return;
  // Runs before acts and children are touched, so the deactivation code still finds the brick
  // whole.
  if ((b->m_nFlags & VKF_ACTIVE) && (b->m_nOldFlags & VKF_ACTIVE)) b->Deactivate();
  while (VKAct *a = b->GetFirstAct()) deleteAct(a);  // each act unlinks itself
  while (VKBrick *c = b->GetFirstChild()) deleteTree(c);
  if (b->IsRetired()) return;  // a deactivation deleted it already
  dropTemplate(b);
  // During a walk a loop may be standing on this brick, so its memory has to outlast the walk;
  // otherwise it is freed right away.
  if (vkpGame && vkpGame->InWalk()) {
    b->Retire();
  } else {
    b->Remove();
    delete b;
  }
}

// Leaves the templates alone, so the same bricks can be made again.
void VKBrick::DeleteTree(VKBrick *b) {
  DeleteTreeWith(b, VKAct::DeleteAct, DeleteTree, [](VKBrick *) {});
}

void VKBrick::DeleteTreeProps(VKBrick *b) {
  DeleteTreeWith(b, VKAct::DeleteActProps, DeleteTreeProps, [](VKBrick *x) {
    VKBrickProps *t = x->m_pProps;
    if (!t) return;
    // The links between brick and template are cut on both sides before the template is freed, so
    // neither is left pointing to the other.
    x->m_pProps = nullptr;
    if (t->m_pCreated == x) t->m_pCreated = nullptr;
    // Template lists run by id, so the template must leave its parent's list before it leaves the
    // map; otherwise the siblings behind it could no longer be reached.
    if (VKBrickProps *parent = t->GetParentProps()) parent->RemoveChild(t);
    delete t;
  });
}

// Gone from the tree, the template, the game's tables and the walks; the
// game object frees it when the walk or deletion under way ends.
void VKBrick::Retire() {
  if (IsRetired()) return;
  vkpGame->Retire(this);
  Remove();
  if (m_pProps && m_pProps->m_pCreated == this) m_pProps->m_pCreated = nullptr;
  ReleaseSharedPrims();
  vkpGame->ForgetBrick(this);
}

// --- brick templates ------------------------------------------------------

VKBrickProps::VKBrickProps() { m_nFlags = 0x32; }

// The template owns its primitives and frees them here. Its child and act templates are not freed
// with it; DeleteTree sees to those.
VKBrickProps::~VKBrickProps() {
  while (VKPrim *p = m_PrimList) {
    m_PrimList = p->GetNext();
    p->m_pNext = nullptr;
    p->m_pParent = nullptr;
    delete p;
  }
  if (m_pCreated && m_pCreated->m_pProps == this) m_pCreated->m_pProps = nullptr;
  if (vkpGame) vkpGame->ForgetTemplate(this);
}

// These links are ids looked up anew on each call, so an id with no brick template behind it ends
// the list.
VKBrickProps *VKBrickProps::GetNext() const { return VKGetBrickProps(m_Next); }
VKBrickProps *VKBrickProps::GetFirstChild() const { return VKGetBrickProps(m_FirstChild); }
VKActProps *VKBrickProps::GetFirstAct() const { return VKGetActProps(m_FirstAct); }
VKBrickProps *VKBrickProps::GetParentProps() const { return VKGetBrickProps(m_Parent); }

// Nothing is cached for templates: each call multiplies the local matrices up through the parents,
// stopping at an absolute one.
void VKBrickProps::CopyAbsMatrix(VKMatrix &m) const {
  VKBrickProps *parent = GetParentProps();
  if (!(m_nFlags & VKF_ABSOLUTE) && parent) {
    VKMatrix world;
    parent->CopyAbsMatrix(world);
    m.Multiply(mtx.m_Value, world);
  } else {
    m = mtx.m_Value;
  }
}

VKBrickProps *VKBrickProps::GetNextPO(VKBrickProps *root) {
  if (VKBrickProps *c = GetFirstChild()) return c;
  for (VKBrickProps *t = this; t && t != root; t = t->GetParentProps())
    if (VKBrickProps *n = t->GetNext()) return n;
  return nullptr;
}

namespace {

// The id-linked lists of a template (children, acts): head is the list's
// first id, first the template it names.
template <class T>
void LinkFront(int32_t parent, VKPropID &head, T *item) {
  // The item needs its own id by now, because the id is what gets linked; an id of 0 would cut off
  // the list.
  item->m_Parent = parent;
  item->m_Next = head;
  head = item->m_nID;
}

// Appends by walking the ids to the last item. With ids 5 and 8 in the list, adding 12 sets the
// next link of 8 to 12.
template <class T>
void LinkLast(int32_t parent, VKPropID &head, T *first, T *item) {
  item->m_Parent = parent;
  item->m_Next = 0;
  if (!first) {
    head = item->m_nID;
    return;
  }
  while (T *n = first->GetNext()) first = n;
  first->m_Next = item->m_nID;
}

// Also zeroes the item's parent and next ids, so a loop that removes items has to fetch the next
// one beforehand.
template <class T>
void Unlink(VKPropID &head, T *first, T *item) {
  if (head == item->m_nID) {
    head = item->m_Next;
  } else {
    for (T *x = first; x; x = x->GetNext())
      if (x->m_Next == item->m_nID) {
        x->m_Next = item->m_Next;
        break;
      }
  }
  item->m_Parent = 0;
  item->m_Next = 0;
}

}  // namespace

void VKBrickProps::AddChild(VKBrickProps *child) { LinkFront(m_nID, m_FirstChild, child); }

void VKBrickProps::AddChild(VKBrickProps *child, VKBrickProps *after) {
  child->m_Parent = m_nID;
  child->m_Next = after->m_Next;
  after->m_Next = child->m_nID;
}

void VKBrickProps::AddChildLast(VKBrickProps *child) { LinkLast(m_nID, m_FirstChild, GetFirstChild(), child); }
void VKBrickProps::RemoveChild(VKBrickProps *child) { Unlink(m_FirstChild, GetFirstChild(), child); }
void VKBrickProps::AddAct(VKActProps *act) { LinkFront(m_nID, m_FirstAct, act); }
void VKBrickProps::AddActLast(VKActProps *act) { LinkLast(m_nID, m_FirstAct, GetFirstAct(), act); }
void VKBrickProps::RemoveAct(VKActProps *act) { Unlink(m_FirstAct, GetFirstAct(), act); }

// The template takes ownership of p. While loading there is no brick yet and b is null, so the
// groups are left for Create to calculate.
void VKBrickProps::AddPrim(VKBrick *b, VKPrim *p) {
  p->m_pNext = nullptr;
  p->m_pParent = b;
  if (!m_PrimList) {
    m_PrimList = p;
  } else {
    VKPrim *x = m_PrimList;
    while (x->GetNext()) x = x->GetNext();
    x->m_pNext = p;
  }
  if (b) b->CalcPrimGroups();
}

// The copy gets the source's id and links but is not entered in the game's map, so lookups by that
// id do not lead to it. The primitives are real copies.
void VKBrickProps::Copy(VKBrickProps *src) {
  VKBaseProps::Copy(src);
  m_FirstChild = src->m_FirstChild;
  m_FirstAct = src->m_FirstAct;
  CopyProperties(src);
  for (VKPrim *p = src->m_PrimList; p; p = p->GetNext())
    if (VKPrim *copy = CopyPrim(p)) AddPrim(nullptr, copy);
}

VKBrick *VKBrickProps::Create(int flags) {
  VKBrick *b = vkObjWizard.CreateBrick(m_nType);
  if (!b) return nullptr;
  b->m_pProps = this;
  // The number is taken over without listing the brick in ObjList; that is up to the caller, as
  // CloneTree does.
  b->m_nID = m_nID;
  b->Init(this);
  // Shared primitives name one brick only, the one made last. With VKCREATE_OWNPRIMS the brick
  // gets copies later, so the shared ones are not touched.
  if (!(flags & VKCREATE_OWNPRIMS))
    for (VKPrim *p = m_PrimList; p; p = p->GetNext()) p->m_pParent = b;
  b->CalcPrimGroups();
  return b;
}

// As for live copies: without a free id no copy is made (checked before
// the brick takes the template's primitives).
VKBrick *VKBrickProps::CloneTree(int flags) {
  if (!VKBase::HasFreeID(VKBase::m_nStaticObjNum)) return nullptr;
  VKBrick *b = Create(flags);
  if (!b) return nullptr;
  // Replaces the template's id that Create gave the brick and records the new one for RemapID.
  b->AddToListMapped(m_nID);
  for (VKActProps *t = GetFirstAct(); t; t = t->GetNext())
    if (VKAct *a = t->Clone()) b->AddActLast(a);
  if (flags & VKCREATE_OWNPRIMS) b->ClonePrimitives(this);
  b->CalcPrimGroups();
  for (VKBrickProps *c = GetFirstChild(); c; c = c->GetNext()) {
    // A child that is not resident is left out together with everything below it.
    if ((flags & VKCREATE_RESIDENTS) && !c->IsResident()) continue;
    if (VKBrick *copy = c->CloneTree(flags)) b->AddChildLast(copy);
  }
  return b;
}

// Making the tree from template 25 may give brick 10240 and ObjListMap[25] = 10240. RemapID needs
// such entries, and VKLoadEnd clears them afterwards.
VKBrick *VKBrickProps::Clone(int flags) {
  VKBase::m_nLoadFlags = VKLOAD_CLONE;
  VKBrick *root = CloneTree(flags);
  if (root) root->RemapID();
  VKLoadEnd(this);
  return root;
}

// Reads one brick template with its acts, primitives and, by recursion, its children. If the class
// is unknown or no id can be given, the rest of the chunk is skipped, so the whole subtree is left
// out and null is returned.
VKBrickProps *VKBrickProps::LoadTree(VKFile &file) {
  int32_t number = 0;
  file.ReadClassID(number);
  int32_t type = vkObjWizard.TranslateBrickClass(number);
  std::unique_ptr<VKBrickProps> t(type < 0 ? nullptr : vkObjWizard.CreateBrickProps(type));
  if (!t) {
    file.SkipChunk();
    VKBase::m_nLoadFlags |= VKLOAD_SKIPPED;
    return nullptr;
  }
  t->Load(file);
  // The id must be settled before acts and children are read, since they are linked by it. On
  // failure the unique_ptr frees the record.
  if (!t->CreateFileID()) {
    file.SkipChunk();
    VKBase::m_nLoadFlags |= VKLOAD_SKIPPED;
    return nullptr;
  }
  VKBrickProps *self = t.release();
  int32_t id = 0;
  while (file.ReadChunkID(id)) {
    if (id == kACTN) {
      if (VKActProps *a = VKActProps::LoadAct(file)) self->AddActLast(a);
    } else if (id == kCHBR) {
      if (VKBrickProps *c = LoadTree(file)) self->AddChildLast(c);
    } else if (id == kPRIM) {
      if (VKPrim *p = VKPrim::LoadPrim(file)) self->AddPrim(nullptr, p);
    } else {
      file.SkipChunk();
    }
  }
  return self;
}

void VKBrickProps::DeleteTree(VKBrickProps *t) {
  for (VKActProps *a = t->GetFirstAct(); a;) {
    // Fetched before RemoveAct, which zeroes the act's next id.
    VKActProps *next = a->GetNext();
    t->RemoveAct(a);
    delete a;
    a = next;
  }
  for (VKBrickProps *c = t->GetFirstChild(); c;) {
    VKBrickProps *next = c->GetNext();
    // The child unlinks itself from this template and is freed with its subtree, so the next
    // sibling had to be looked up first.
    DeleteTree(c);
    c = next;
  }
  if (VKBrickProps *parent = t->GetParentProps()) parent->RemoveChild(t);
  delete t;
}
