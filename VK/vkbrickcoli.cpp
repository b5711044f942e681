// The brick's side of collision: primitive lists, group masks, the boxes of
// a brick's primitives and of its subtree, the searches that collect the
// bricks whose primitives may reach a box or a segment, and the brick-level
// tests that hand primitive lists with their matrices to the pair tests.
#include <memory>

#include "VK/vkbrick.h"
#include "VK/vkcoli.h"
#include "VK/vkprim.h"

// --- lists ----------------------------------------------------------------------

namespace {

// Unlinks p from the list headed by head; true when it was there.
bool Unlink(VKPrim *&head, VKPrim *p) {
  VKPrim *prev = nullptr;
  for (VKPrim *x = head; x; prev = x, x = x->GetNext()) {
    if (x != p) continue;
    if (prev)
      prev->m_pNext = p->m_pNext;
    else
      head = p->GetNext();
    p->m_pNext = nullptr;
    p->m_pParent = nullptr;
    return true;
  }
  return false;
}

bool InList(const VKPrim *list, const VKPrim *p) {
  for (; list; list = list->GetNext())
    if (list == p) return true;
  return false;
}

}  // namespace

VKPrim *VKBrick::GetLastPrim() const {
  VKPrim *p = GetFirstPrim();
  while (p && p->GetNext()) p = p->GetNext();
  return p;
}

void VKBrickProps::RemovePrim(VKBrick *b, VKPrim *p) {
  if (!p) return;
  Unlink(m_PrimList, p);
  if (b) b->CalcPrimGroups();
}

void VKBrickProps::InsertPrim(VKBrick *b, VKPrim *p, VKPrim *after) {
  if (!p) return;
  // `after` must be one of b's primitives, and in this list to be linked to.
  if (b && after && InList(b->GetFirstPrim(), after) && InList(m_PrimList, after)) {
    p->m_pNext = after->m_pNext;
    after->m_pNext = p;
  } else {
    p->m_pNext = m_PrimList;
    m_PrimList = p;
  }
  p->m_pParent = b;
  if (b) b->CalcPrimGroups();
}

void VKBrick::AddPrim(VKPrim *p) {
  if (m_pProps && p) m_pProps->AddPrim(this, p);
}

void VKBrick::RemovePrim(VKPrim *p) {
  if (m_pProps) m_pProps->RemovePrim(this, p);
}

void VKBrick::InsertPrim(VKPrim *p, VKPrim *after) {
  if (m_pProps) m_pProps->InsertPrim(this, p, after);
}

void VKBrick::RemoveClonePrim(VKPrim *p) {
  if (!p) return;
  Unlink(m_ClonePrimList, p);
  CalcPrimGroups();
}

// --- boxes ----------------------------------------------------------------------

void VKBrick::CalcPrimBound() {
  VKPrim *p = GetFirstPrim();
  if (!p) {
    // No primitives, no box: an old one would describe a list that is gone.
    delete m_pPrimBound;
    m_pPrimBound = nullptr;
  } else {
    if (!m_pPrimBound) m_pPrimBound = new VKBox;
    VKMatrix &cur = GetAbsMatrix();
    VKMatrix *old = m_pOldMtx ? m_pOldMtx : &cur;
    p->GetAbsBoundingBox(*m_pPrimBound, old, &cur);
    for (p = p->GetNext(); p; p = p->GetNext()) {
      VKBox b;
      p->GetAbsBoundingBox(b, old, &cur);
      m_pPrimBound->Union(b);
    }
  }
  // The subtree box holds the own box: it is out of date now, even when
  // only the own box was asked for (the ancestors are marked already).
  m_nFlags = (m_nFlags & ~VKF_PRIMBOUNDDIRTY) | VKF_TREEBOUNDDIRTY;
}

void VKBrick::CalcPrimTreeBound() {
  m_PrimTreeAttacks = m_PrimAttacks;
  m_PrimTreeSensors = m_PrimSensors;
  if (m_nFlags & VKF_MTXDIRTY) CalcAbsMatrix();
  if (m_nFlags & VKF_PRIMBOUNDDIRTY) CalcPrimBound();
  bool boxed = false;
  if (m_pPrimBound) {
    if (!m_pPrimTreeBound) m_pPrimTreeBound = new VKBox;
    *m_pPrimTreeBound = *m_pPrimBound;
    boxed = true;
  }
  for (VKBrick *c = m_pChild; c; c = c->GetNext()) {
    if (c->m_nFlags & VKF_MTXDIRTY) c->CalcAbsMatrix();
    if (c->m_nFlags & (VKF_PRIMBOUNDDIRTY | VKF_TREEBOUNDDIRTY)) c->CalcPrimTreeBound();
    if (c->m_pPrimTreeBound) {
      if (boxed) {
        m_pPrimTreeBound->Union(*c->m_pPrimTreeBound);
      } else {
        if (!m_pPrimTreeBound) m_pPrimTreeBound = new VKBox;
        *m_pPrimTreeBound = *c->m_pPrimTreeBound;
        boxed = true;
      }
    }
    m_PrimTreeAttacks |= c->m_PrimTreeAttacks;
    m_PrimTreeSensors |= c->m_PrimTreeSensors;
  }
  // Nothing in the subtree has primitives: no subtree box.
  if (!boxed) {
    delete m_pPrimTreeBound;
    m_pPrimTreeBound = nullptr;
  }
  ClrFlag(VKF_TREEBOUNDDIRTY);
}

VKBox *VKBrick::GetPrimBound() {
  if (m_nFlags & VKF_MTXDIRTY) CalcAbsMatrix();
  if (m_nFlags & VKF_PRIMBOUNDDIRTY) CalcPrimBound();
  return m_pPrimBound;
}

VKBox *VKBrick::GetPrimTreeBound() {
  if (m_nFlags & VKF_MTXDIRTY) CalcAbsMatrix();
  if (m_nFlags & (VKF_PRIMBOUNDDIRTY | VKF_TREEBOUNDDIRTY)) CalcPrimTreeBound();
  return m_pPrimTreeBound;
}

// --- searches -------------------------------------------------------------------

namespace {

// Apart when on some axis one box's maximum is below the other's minimum.
bool Overlap(const VKBox &a, const VKBox &b) {
  return !(a.maxx < b.minx || b.maxx < a.minx || a.maxy < b.miny || b.maxy < a.miny || a.maxz < b.minz ||
           b.maxz < a.minz);
}

// The walk of the three searches: Own and Tree give the brick's own and
// subtree groups, Reaches whether a box may meet the searched shape.
template <class Own, class Tree, class Reaches>
VKBrick *Collect(VKBrick *b, int mask, VKBrick *exclude, VKBrick *chain, Own own, Tree tree, Reaches reaches) {
  if (own(b) & mask) {
    VKBox *box = b->GetPrimBound();
    if (box && reaches(*box)) {
      b->m_pChain = chain;
      chain = b;
    }
  }
  for (VKBrick *c = b->GetFirstChild(); c; c = c->GetNext()) {
    if (!c->IsColliActive() || c == exclude) continue;
    VKBox *box = c->GetPrimTreeBound();
    if ((tree(c) & mask) && box && reaches(*box)) chain = Collect(c, mask, exclude, chain, own, tree, reaches);
  }
  return chain;
}

int32_t Attacks(VKBrick *b) { return b->m_PrimAttacks; }
int32_t Sensors(VKBrick *b) { return b->m_PrimSensors; }
int32_t TreeAttacks(VKBrick *b) { return b->m_PrimTreeAttacks; }
int32_t TreeSensors(VKBrick *b) { return b->m_PrimTreeSensors; }

}  // namespace

VKBrick *VKBrick::AttackPrimsWithin(VKBox &box, int mask, VKBrick *exclude, VKBrick *chain) {
  return Collect(this, mask, exclude, chain, Attacks, TreeAttacks, [&box](const VKBox &b) { return Overlap(b, box); });
}

VKBrick *VKBrick::SensorPrimsWithin(VKBox &box, int mask, VKBrick *exclude, VKBrick *chain) {
  return Collect(this, mask, exclude, chain, Sensors, TreeSensors, [&box](const VKBox &b) { return Overlap(b, box); });
}

VKBrick *VKBrick::SensorPrimsWithin(const VKVect &a, const VKVect &b, int mask, VKBrick *exclude, VKBrick *chain) {
  return Collect(this, mask, exclude, chain, Sensors, TreeSensors,
                 [&a, &b](const VKBox &box) { return !box.CheckExclusion(a, b); });
}

// --- tests ----------------------------------------------------------------------

VKMatrix *VKBrick::GetSweepMatrix() {
  VKMatrix &cur = GetAbsMatrix();
  if (m_nFlags & VKF_NOSWEEP) return nullptr;
  VKMatrix *old = m_pOldMtx ? m_pOldMtx : &cur;
  return SamePlacement(*old, cur) ? nullptr : old;
}

void VKBrick::CheckCollision(VKBrick *attacker, VKBrick *sensor, VKColiInfo *ci, int mask) {
  if (!attacker || !sensor || !(attacker->m_PrimAttacks & sensor->m_PrimSensors & mask)) return;
  VKMatrix *aOld = attacker->GetSweepMatrix();
  VKMatrix *sOld = sensor->GetSweepMatrix();
  VKPrim::CheckPrimCollision(attacker->GetFirstPrim(), aOld, &attacker->GetAbsMatrix(), sensor->GetFirstPrim(), sOld,
                             &sensor->GetAbsMatrix(), ci, mask);
}

namespace {

// Runs test with p cut off from the primitives chained after it when single
// is set; the link is put back afterwards.
template <class Test>
void WithSingle(VKPrim *p, int single, Test test) {
  if (!single) {
    test();
    return;
  }
  VKBase *next = p->m_pNext;
  p->m_pNext = nullptr;
  test();
  p->m_pNext = next;
}

}  // namespace

void VKBrick::CheckPrimAttacking(VKPrim *p, int single, VKMatrix *old, VKMatrix *cur, VKColiInfo *ci, int mask) {
  if (!p || !(m_PrimSensors & mask)) return;
  VKMatrix *myOld = GetSweepMatrix();
  VKMatrix *myCur = &GetAbsMatrix();
  WithSingle(p, single, [&] { VKPrim::CheckPrimCollision(p, old, cur, GetFirstPrim(), myOld, myCur, ci, mask); });
}

void VKBrick::CheckPrimSensing(VKPrim *p, int single, VKMatrix *old, VKMatrix *cur, VKColiInfo *ci, int mask) {
  if (!p || !(m_PrimAttacks & mask)) return;
  VKMatrix *myOld = GetSweepMatrix();
  VKMatrix *myCur = &GetAbsMatrix();
  WithSingle(p, single, [&] { VKPrim::CheckPrimCollision(GetFirstPrim(), myOld, myCur, p, old, cur, ci, mask); });
}

VKPrim *VKBrick::LineSegment(const VKVect &a, const VKVect &b, int mask) {
  static std::unique_ptr<VKPrimSection> segment;
  if (!segment) segment = std::make_unique<VKPrimSection>();
  segment->p1.m_Value = a;
  segment->p2.m_Value = b;
  segment->m_AttackGroup = mask;
  return segment.get();
}

void VKBrick::CheckLineAttacking(const VKVect &a, const VKVect &b, VKColiInfo *ci, int mask) {
  CheckPrimAttacking(LineSegment(a, b, mask), 1, nullptr, nullptr, ci, mask);
}
