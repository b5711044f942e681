// The game object's collision services: the automatic collision pass that
// runs once per frame after both trees have executed, and the collision
// queries that acts call at any time.
#include "VK/vkact.h"
#include "VK/diag.h"
#include "VK/vkbrick.h"
#include "VK/vkgame.h"
#include "VK/vkprim.h"
#include "platform/ee/trace.h"

namespace {

int32_t IdOf(const VKBrick *b) { return b ? b->m_nID : 0; }

// The nearest of the brick and its ancestors that does not collide as part
// of its parent; null when every one does.
VKBrick *AutoOwner(VKBrick *b) {
  while (b && (b->m_nFlags & VKF_REPORTPARENT)) b = b->m_pParent;
  return b;
}

// Apart when on some axis one box's maximum is below the other's minimum.
bool Apart(const VKBox &a, const VKBox &b) {
  return a.maxx < b.minx || b.maxx < a.minx || a.maxy < b.miny || b.maxy < a.miny || a.maxz < b.minz ||
         b.maxz < a.minz;
}

// The two roles of a query: the brick (or free primitive) attacks, or it is
// sensed. Each role names the groups it reads, the search that finds its
// candidates and the test of one candidate.
struct Attacking {
  static int32_t Own(VKBrick *b) { return b->m_PrimAttacks; }
  static int32_t Tree(VKBrick *b) { return b->m_PrimTreeAttacks; }
  static int32_t Groups(VKPrim *p) { return p->m_AttackGroup; }
  static VKBrick *Search(VKBrick *root, VKBox &box, int mask, VKBrick *excluded) {
    return root->SensorPrimsWithin(box, mask, excluded, nullptr);
  }
  static void Test(VKBrick *brick, VKBrick *candidate, VKColiInfo *ci, int mask) {
    VKBrick::CheckCollision(brick, candidate, ci, mask);
  }
  static void Test(VKPrim *p, int single, VKMatrix *old, VKMatrix *cur, VKBrick *candidate, VKColiInfo *ci,
                   int mask) {
    candidate->CheckPrimAttacking(p, single, old, cur, ci, mask);
  }
  static void Sides(VKColiInfo &ci, VKBrick *brick, VKBrick *candidate) { ci.SetBrickSides(brick, candidate, 1); }
};

struct Sensing {
  static int32_t Own(VKBrick *b) { return b->m_PrimSensors; }
  static int32_t Tree(VKBrick *b) { return b->m_PrimTreeSensors; }
  static int32_t Groups(VKPrim *p) { return p->m_SensorGroup; }
  static VKBrick *Search(VKBrick *root, VKBox &box, int mask, VKBrick *excluded) {
    return root->AttackPrimsWithin(box, mask, excluded, nullptr);
  }
  static void Test(VKBrick *brick, VKBrick *candidate, VKColiInfo *ci, int mask) {
    VKBrick::CheckCollision(candidate, brick, ci, mask);
  }
  static void Test(VKPrim *p, int single, VKMatrix *old, VKMatrix *cur, VKBrick *candidate, VKColiInfo *ci,
                   int mask) {
    candidate->CheckPrimSensing(p, single, old, cur, ci, mask);
  }
  static void Sides(VKColiInfo &ci, VKBrick *brick, VKBrick *candidate) { ci.SetBrickSides(candidate, brick, 2); }
};

// After a test of one candidate: when it produced the latest recorded hit,
// the sides are filled for it; true when the query stops there.
template <class Role>
bool TakeHit(VKColiInfo &ci, VKBrick *brick, VKBrick *candidate) {
  if (!(ci.flags & VKCOLI_LASTHIT)) return false;
  Role::Sides(ci, brick, candidate);
  ci.flags &= ~VKCOLI_LASTHIT;
  return !(ci.flags & VKCOLI_ALL);
}

template <class Role>
int TreeQuery(VKColiInfo &ci, VKBrick *brick, int mask, VKBrick *chain) {
  if (!brick->IsColliActive()) return 0;
  int m = Role::Own(brick) & mask;
  if (m && chain)
    for (VKBrick *c = chain; c; c = c->m_pChain) {
      Role::Test(brick, c, &ci, m);
      if (TakeHit<Role>(ci, brick, c)) return 1;
    }
  for (VKBrick *c = brick->GetFirstChild(); c; c = c->GetNext())
    if (int r = TreeQuery<Role>(ci, c, mask, chain)) return r;
  return 0;
}

template <class Role>
int BrickQuery(VKColiInfo &ci, VKBrick *root, VKBrick *brick, int mask, VKBrick *candidates, int flags) {
  ci.flags = flags & ~VKCOLI_HIT;
  if (!brick) return 0;
  if (candidates == VKCOLI_SEARCH) {
    VKBox *tree = brick->GetPrimTreeBound();
    int m = Role::Tree(brick) & mask;
    candidates = nullptr;
    if (m && tree && root) {
      VKBox box = *tree;
      candidates = Role::Search(root, box, m, brick);
    }
  }
  if (!candidates) return 0;
  TreeQuery<Role>(ci, brick, mask, candidates);
  return ci.flags & VKCOLI_HIT;
}

// The candidates of a free primitive (with the primitives chained after it
// unless single is set) and the groups to test.
template <class Role>
VKBrick *PrimCandidates(VKBrick *root, VKPrim *prim, int single, VKMatrix *old, VKMatrix *cur, int &mask,
                        VKBrick *excluded) {
  VKBox box;
  prim->GetAbsBoundingBox(box, old, cur);
  int32_t bits = Role::Groups(prim);
  if (!single)
    for (VKPrim *q = prim->GetNext(); q; q = q->GetNext()) {
      VKBox b;
      q->GetAbsBoundingBox(b, old, cur);
      box.Union(b);
      bits |= Role::Groups(q);
    }
  mask &= bits;
  return root ? Role::Search(root, box, mask, excluded) : nullptr;
}

template <class Role>
int PrimQuery(VKColiInfo &ci, VKPrim *prim, int single, VKMatrix *old, VKMatrix *cur, int mask,
              VKBrick *candidates) {
  if (!prim) return 0;
  for (VKBrick *c = candidates; c && c != VKCOLI_SEARCH; c = c->m_pChain) {
    Role::Test(prim, single, old, cur, c, &ci, mask);
    if (TakeHit<Role>(ci, nullptr, c)) return 1;
  }
  return ci.flags & VKCOLI_HIT;
}

}  // namespace

// --- queries ----------------------------------------------------------------------

int VKGame::CheckColliAttacking(VKBrick *brick, int mask, VKBrick *candidates, int flags) {
  return BrickQuery<Attacking>(m_cinfo, m_pRoot, brick, mask, candidates, flags);
}

int VKGame::CheckColliSensing(VKBrick *brick, int mask, VKBrick *candidates, int flags) {
  return BrickQuery<Sensing>(m_cinfo, m_pRoot, brick, mask, candidates, flags);
}

int VKGame::CheckAttackTree(VKBrick *brick, int mask, VKBrick *chain) {
  return brick ? TreeQuery<Attacking>(m_cinfo, brick, mask, chain) : 0;
}

int VKGame::CheckSensorTree(VKBrick *brick, int mask, VKBrick *chain) {
  return brick ? TreeQuery<Sensing>(m_cinfo, brick, mask, chain) : 0;
}

int VKGame::CheckColliAttacking(VKPrim *prim, int single, VKMatrix *old, VKMatrix *cur, int mask, VKBrick *excluded,
                                VKBrick *candidates, int flags) {
  m_cinfo.flags = flags & ~VKCOLI_HIT;
  if (prim && candidates == VKCOLI_SEARCH)
    candidates = PrimCandidates<Attacking>(m_pRoot, prim, single, old, cur, mask, excluded);
  return PrimQuery<Attacking>(m_cinfo, prim, single, old, cur, mask, candidates);
}

int VKGame::CheckColliSensing(VKPrim *prim, int single, VKMatrix *old, VKMatrix *cur, int mask, VKBrick *excluded,
                              VKBrick *candidates, int flags) {
  m_cinfo.flags = flags & ~VKCOLI_HIT;
  if (prim && candidates == VKCOLI_SEARCH)
    candidates = PrimCandidates<Sensing>(m_pRoot, prim, single, old, cur, mask, excluded);
  return PrimQuery<Sensing>(m_cinfo, prim, single, old, cur, mask, candidates);
}

int VKGame::CheckLineAttacking(const VKVect &a, const VKVect &b, int mask, VKBrick *excluded, VKBrick *candidates,
                               int flags) {
  VKPrim *segment = VKBrick::LineSegment(a, b, mask);
  m_cinfo.flags = flags & ~VKCOLI_HIT;
  if (candidates == VKCOLI_SEARCH)
    candidates = m_pRoot ? m_pRoot->SensorPrimsWithin(a, b, mask, excluded, nullptr) : nullptr;
  return PrimQuery<Attacking>(m_cinfo, segment, 1, nullptr, nullptr, mask, candidates);
}

// --- the automatic pass -------------------------------------------------------------

void VKGame::AddToAutoCollision(VKBrick *brick) {
  if (!brick) return;
  if ((brick->m_nFlags & VKF_AUTOCOLLI) && brick->GetFirstPrim()) {
    VKBrick *owner = AutoOwner(brick);
    VKAutoColliEntry *attack = nullptr, *sensor = nullptr;
    if ((brick->m_PrimAttacks & VKGAME_AUTOCOLLI_MASK) && m_AttackBrickNum < VKGAME_AUTOCOLLI_LIST)
      attack = &(m_AttackBrickList[m_AttackBrickNum++] = VKAutoColliEntry{brick, owner, nullptr, nullptr, 0});
    if ((brick->m_PrimSensors & VKGAME_AUTOCOLLI_MASK) && m_SensorBrickNum < VKGAME_AUTOCOLLI_LIST)
      sensor = &(m_SensorBrickList[m_SensorBrickNum++] = VKAutoColliEntry{brick, owner, nullptr, nullptr, 0});
    if (attack && sensor) {
      attack->twin = sensor;
      sensor->twin = attack;
    }
  }
  for (VKBrick *c = brick->GetFirstChild(); c; c = c->GetNext())
    if (c->IsColliActive()) AddToAutoCollision(c);
}

namespace {

// A round's entry that took part in a collision: it and its twin go on to
// the next round, remembering their partner.
void Collided(VKAutoColliEntry &e, int32_t round, VKBrick *partner) {
  e.round = round;
  e.partner = partner;
  if (e.twin) {
    e.twin->round = round;
    e.twin->partner = partner;
  }
}

}  // namespace

void VKGame::CheckAutoCollision() {
  m_AutoColliCount = 0;
  m_AttackBrickNum = m_SensorBrickNum = 0;
  AddToAutoCollision(m_pRoot);
  if (!m_AttackBrickNum || !m_SensorBrickNum || m_ACMaxRound < 1) return;
  m_bAutoColli = true;
  for (int32_t r = 0; r < m_ACMaxRound; r++) {
    bool collided = false;
    for (int32_t i = 0; i < m_AttackBrickNum; i++) {
      VKAutoColliEntry &a = m_AttackBrickList[i];
      if (a.round < r || !a.brick) continue;
      m_cinfo.flags = VKCOLI_ALL | VKCOLI_WORLDPOS | VKCOLI_WORLDNORM;
      int32_t mask = a.brick->m_PrimAttacks & VKGAME_AUTOCOLLI_MASK;
      const VKBox *abox = a.brick->GetPrimBound();
      VKAutoColliEntry *hit = nullptr;
      for (int32_t j = 0; j < m_SensorBrickNum && abox; j++) {
        VKAutoColliEntry &s = m_SensorBrickList[j];
        if (!s.brick || !(s.brick->m_PrimSensors & mask) || s.owner == a.owner || s.round < r) continue;
        if (a.partner == s.brick && s.partner == a.brick) continue;
        const VKBox *sbox = s.brick->GetPrimBound();
        if (!sbox || Apart(*abox, *sbox)) continue;
        VKBrick::CheckCollision(a.brick, s.brick, &m_cinfo, mask);
        if (m_cinfo.flags & VKCOLI_LASTHIT) {
          m_cinfo.flags &= ~VKCOLI_LASTHIT;
          hit = &s;
        }
      }
      if (!(m_cinfo.flags & VKCOLI_HIT) || !hit) continue;
      VKBrick *attacker = a.brick, *sensed = hit->brick;
      Collided(a, r + 1, sensed);
      Collided(*hit, r + 1, attacker);
      m_cinfo.SetBrickSides(attacker, sensed, 1);
      TraceAutoCollision(r);
      if (VKAct *h = m_cinfo.attack.handler) h->OnAutoCollision(&m_cinfo, 1);
      // The attacker's handler may have deleted the sensed brick or its handler.
      VKAct *h = hit->brick ? m_cinfo.sensor.handler : nullptr;
      if (h && h->IsRetired()) h = nullptr;
      if (h) {
        m_cinfo.my = &m_cinfo.sensor;
        m_cinfo.other = &m_cinfo.attack;
        h->OnAutoCollision(&m_cinfo, 2);
      }
      collided = true;
      if (++m_AutoColliCount >= m_ACMaxColli) {
        m_bAutoColli = false;
        return;
      }
    }
    if (!collided) break;
  }
  m_bAutoColli = false;
}

// One trace line per reported collision: the frame, the round, the two
// bricks, the moment and the handler acts that are told.
void VKGame::TraceAutoCollision(int32_t round) {
  if (!plat::trace_on()) return;
  const VKAct *ah = m_cinfo.attack.handler, *sh = m_cinfo.sensor.handler;
  GameTraceFrame((int)m_nExecFrames, "collision round %d: brick %d attacks brick %d at %.5f, handlers %d %d",
                 (int)round, (int)IdOf(m_cinfo.attack.brick), (int)IdOf(m_cinfo.sensor.brick), (double)m_cinfo.time,
                 ah ? (int)ah->m_nID : 0, sh ? (int)sh->m_nID : 0);
}

// While the pass runs, a brick that goes (deleted by a handler) leaves its
// entries: it is neither tested nor reported again.
void VKGame::ForgetAutoColli(VKBrick *brick) {
  if (!m_bAutoColli) return;
  for (int32_t i = 0; i < m_AttackBrickNum; i++)
    if (m_AttackBrickList[i].brick == brick) m_AttackBrickList[i].brick = nullptr;
  for (int32_t i = 0; i < m_SensorBrickNum; i++)
    if (m_SensorBrickList[i].brick == brick) m_SensorBrickList[i].brick = nullptr;
}
