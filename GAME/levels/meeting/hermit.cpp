// The hermit: activation, the frame step and its states, the talk, the
// power-on, the collision push and the message handler. The speech choice
// and the areas are in hermitspeak.cpp.
#include "GAME/levels/meeting/hermit.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/tropical.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/movclass.h"
#include "GAME/levels/mcountry/mcstep.h"
#include "GAME/levels/sunkencity/crcont.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkmodel.h"
#include "VK/vkpath.h"
#include "VK/vkprim.h"

// Both classes are registered here: the hermit act and the area brick.
JQHermitActFactory JQHermitActFactoryInstance("JQHermitAct", TRActor::Factory, &VKSkeletonAnimFactoryInstance);
JQAreaFactory JQAreaFactoryInstance("JQArea", &VKStdBrickFactoryInstance);
VK_REGISTER_FIELDS(JQArea, JQ_AREA_FIELDS)

#define JQH_REG_C(Kind, name, ...) VK_PROP(JQHermitAct, Kind, name)
#define JQH_REG_T(Kind, name, ...) VK_PROP_TEMPLATE(JQHermitAct, Kind, name)
namespace jqhermit_props {
JQ_HERMIT_FIELDS(JQH_REG_C, JQH_REG_T)
}  // namespace jqhermit_props

VKBrickFactory *JQArea::GetBrickFactory() { return &JQAreaFactoryInstance; }
VKBrickFactory *JQArea::Factory() { return &JQAreaFactoryInstance; }

namespace {

// Steering: acceleration and braking of every Gotopos call.
constexpr float kAccel = 0.01f;
// The floor on a cargo container: the hermit within 35 of it and below
// 8.5 above it stands 5.5 above it.
constexpr float kFloorAbove = 8.5f, kFloorReach2 = 1225.0f, kFloorHeight = 5.5f;

int32_t Progress() { return gamestatep ? (int32_t)gamestatep->m_flags : 0; }
void SetProgress(int32_t bits) {
  if (gamestatep) gamestatep->m_flags = (int32_t)gamestatep->m_flags | bits;
}
void ClearProgress(int32_t bits) {
  if (gamestatep) gamestatep->m_flags = (int32_t)gamestatep->m_flags & ~bits;
}

// The floor under a world position: the first cargo container (in slot
// order) that it swims above; 0 for none.
float FloorAt(const VKVect &w) {
  for (const VKVect &c : crcontpos) {
    const VKVect d{w.x - c.x, w.y - c.y, w.z - c.z, 0};
    if (w.y < c.y + kFloorAbove && d.GetLength2() < kFloorReach2) return c.y + kFloorHeight;
  }
  return 0;
}

VKPath *PathOf(int32_t id) { return TRBrickAs<VKPath>(id, VKPathFactoryInstance.m_nType); }

// States that return to m_oldstate by themselves: a sonar hit in them keeps
// the state to return to.
bool Passing(int32_t s) { return s == 3 || s == 4 || s == 5 || s == 13; }

// Bits of m_missed: what was traced as missing.
enum : int32_t { kNoPath = 0x1, kNoTarget = 0x2, kNoContainer = 0x4 };

}  // namespace

JQHermitActProps::JQHermitActProps() { JQ_HERMIT_FIELDS(VK_FIELD_DEFAULT, VK_FIELD_DEFAULT) }

JQHermitAct::JQHermitAct() {
  JQ_HERMIT_FIELDS(VK_FIELD_DEFAULT, JQ_HERMIT_SKIP)
  m_move.m_fordoszto = 4;
  m_move.m_forcelass = 0.99f;
}

VKActFactory *JQHermitAct::GetActFactory() { return &JQHermitActFactoryInstance; }
VKActFactory *JQHermitAct::Factory() { return &JQHermitActFactoryInstance; }

TRActor *JQHermitAct::Owner() const { return JQMcActor(GetOwner()); }
const JQHermitActProps &JQHermitAct::T() const { return *static_cast<const JQHermitActProps *>(GetProps()); }
JQHermitActProps &JQHermitAct::TW() const { return *static_cast<JQHermitActProps *>(GetProps()); }
void JQHermitAct::SetState(int32_t s) { TRSetState(this, m_state, s, "m_state"); }

// --- activation ---------------------------------------------------------------------------

VKVect JQHermitAct::IdlePoint() {
  const VKVect I = T().m_idler.m_Value;
  const VKVect &h = m_move.m_base;
  VKVect p{};
  p.x = h.x + (TRRandFrac() * I.x - I.x / 2);
  p.y = h.y + (TRRandFrac() * I.y - I.y / 2);
  p.z = h.z + (TRRandFrac() * I.z - I.z / 2);
  return p;
}

void JQHermitAct::OnActivate() {
  VKBrick *owner = GetOwner();
  if (!owner || !GetProps()) return;
  const JQHermitActProps &t = T();
  VKBrick *first = owner->GetFirstChild();
  auto *m = first ? static_cast<VKSkeletonModel *>(FindNext(first, VKSkeletonModel::Factory()->m_nType)) : nullptr;
  m_path = PathOf(t.m_pathid);
  if (!JQMcStart(this, JQHermitMes, m_maxspeed, m)) return;
  m_model = m;
  TRActor *o = Owner();
  o->m_SpeedMax = m_maxspeed;

  m_count = 0;
  switch ((int32_t)m_subtype) {
    case 0: SetState(7); m_laststate = 0; break;
    case 1: SetState(1); m_laststate = 1; break;
    case 2:
    case 3: SetState(9); m_laststate = 0; break;
    default: SetState(7); m_laststate = 7; break;
  }
  m_point = 0;

  m_move.SetBase(TRLocalPos(o));
  const VKVect p = IdlePoint();
  m_rndx = p.x;
  m_rndy = p.y;
  m_rndz = p.z;
  const VKVect I = t.m_idler.m_Value;
  m_idlelen = 1.5f * (I.x * I.x + I.y * I.y + I.z * I.z);

  m_oldstate = m_state;
  m_flags = 0;
  m_onair = JQH_NOAIR;
  m_cartarea = t.m_arealist.m_nCount > JQH_CARTENTRY
                   ? TRBrickAs<JQArea>(t.m_arealist.m_pArray[JQH_CARTENTRY], JQArea::Factory()->m_nType)
                   : nullptr;
  m_nobackchk = 0;
  m_xcnt = 0;
}

void JQHermitAct::OnDeactivate() {
  if (VKSkeletonModel *m = m_model) m->EndSkel();
}

// --- power on -----------------------------------------------------------------------------

void JQHermitAct::PowerOn() {
  JQHermitActProps &t = TW();
  if (!(Progress() & JQH_POWERED)) {
    for (int32_t i = 0; i < t.m_actlist.m_nCount; i++) {
      const int32_t id = t.m_actlist.m_pArray[i];
      if (!vkpGame || !id) continue;
      if (VKBase *live = vkpGame->GetObj(id)) live->SetFlag(VKF_ACTIVE);
      if (VKBaseProps *tp = vkpGame->GetMapObj(id)) tp->SetFlag(VKF_ACTIVE);
    }
    SetProgress(JQH_POWERED);
    TRTrace("JQHermitAct %d power on", (int)GetID());
  }
  if (!(int32_t)t.m_target) return;
  if (VKBrick *b = TRBrickOf(t.m_target)) {
    b->Activate();
    t.m_target = 0;
  }
  m_path = PathOf(t.m_pathid2);
  if (VKPath *p = m_path) {
    int32_t idx = 0;
    TRActor *o = Owner();
    p->GetClosest(o ? TRWorldPos(o) : VKVect{}, nullptr, &idx);
    m_point = idx;
  }
}

// --- the frame ----------------------------------------------------------------------------

int JQHermitAct::GoTo(const VKVect &p, int flags, float near) {
  const float mf = m_maxford;
  return m_move.Gotopos(p.x, p.y, p.z, (unsigned short)flags, near, mf, mf, kAccel, kAccel);
}

int JQHermitAct::GoFloor(float gx, float gz, float floor, int flags, float near, int vflags) {
  const VKVect pos = Owner()->m_Pos;
  if (std::fabs(pos.y - floor) > 2.0f) {
    GoTo(VKVect{pos.x, floor, pos.z, 0}, vflags, near);
    return 0;
  }
  return GoTo(VKVect{gx, floor, gz, 0}, flags, near);
}

void JQHermitAct::Missing(const char *what, int32_t bit, int32_t back) {
  // Nothing to return to (or the state itself): home.
  if (back == m_state || Passing(back)) back = 7;
  if (!(m_missed & bit)) {
    m_missed |= bit;
    TRTrace("JQHermitAct %d: no %s: state %d", (int)GetID(), what, (int)back);
  }
  m_count = 0;
  m_flags &= ~JQH_GOAL;
  SetState(back);
}

int32_t JQHermitAct::PathPoint() { return TRPathPoint(m_path, m_point, m_pathvec); }

void JQHermitAct::Execute() {
  TRActor *o = Owner();
  VKSkeletonModel *m = m_model;
  if (!o || !m || !GetProps()) return;
  const int32_t kind = m_subtype;
  const float base = T().m_maxspeed;
  const int32_t before = m_state;

  // The top speed by the player's distance.
  float d2 = 0;
  if (kind != 1 && trZuvo) {
    d2 = (JQMcPlayerPos() - o->m_Pos).GetLength2();
    if (d2 < 1600.0f)
      m_maxspeed = base;
    else if (d2 > 2500.0f)
      m_maxspeed = 1.5f * base;
  }
  if (kind == 1 && (Progress() & JQH_ARRIVED) && !(Progress() & JQH_POWERED)) PowerOn();
  if (kind == 0) ClearProgress(JQH_ESCORTING);
  const float floor = kind == 0 || kind == 2 ? FloorAt(TRWorldPos(o)) : 0.0f;

  if (o->m_Paining != 0) o->m_Paining--;
  if (m_move.m_kerulcou > 0) m_move.m_kerulcou--;
  const int32_t A = getareaidx(trZuvo);

  // Obstacle avoidance.
  if ((m_flags & JQH_AVOID) && m_nobackchk == 0) {
    const int16_t was = m_move.m_kerulcou;
    if (!JQMcAvoid(o, m_move, 4, m_maxford, 5.0f, 2.5f, 1.5f, 1.0f)) {
      m_move.m_kerulcou = 0;
    } else {
      if (was == 0) {
        m_posback = o->m_Pos;
        m_xcnt = 0;
      }
      if (m_state >= 8 && m_state <= 11 && (o->m_Pos - m_posback).GetLength2() < 4.0f) {
        m_xcnt++;
        if (m_xcnt == 20 && A == 8) {
          m_xcnt = 0;
          m_flags &= ~JQH_GOAL;
          m_count = 0;
          SetState(13);
        } else if (m_xcnt > 120) {
          m_nobackchk = 1;
          m_xcnt = 0;
        }
      } else {
        m_move.m_kerulcou = 0;
      }
    }
  } else {
    m_move.m_kerulcou = 0;
  }

  StateStep(A, floor, d2);
  Tail();
  if (m_state != before) m_flags &= ~JQH_GOAL;
}

void JQHermitAct::StateStep(int32_t A, float floor, float d2) {
  TRActor *o = Owner();
  const int32_t kind = m_subtype;
  switch (m_state) {
    case 0:
      if (++m_count >= 400) {
        m_count = 0;
        SetState(kind == 1 ? 9 : m_oldstate);
      }
      return;
    case 1:
      if (!PathPoint()) {
        Missing("path", kNoPath, 7);
        return;
      }
      SetState(2);
      [[fallthrough]];
    case 2: {
      VKPath *p = m_path;
      if (!p || p->m_Points.m_nCount <= 0) {
        Missing("path", kNoPath, 7);
        return;
      }
      const int32_t n = p->m_Points.m_nCount;
      const bool closed = (int32_t)p->m_bClosed != 0;
      const int flags = m_point + 1 >= n && !closed ? 0 : 2;
      if (!GoTo(m_pathvec, flags, 1.5f)) return;
      m_point++;
      if (m_point < n) {
        SetState(1);
        return;
      }
      if (kind == 1 && !closed) {
        SetState(0);
        m_count = 0;
        o->m_Speed = 0;
        m_flags = (m_flags & ~JQH_GOAL) | JQH_AVOID;
        SetProgress(JQH_ARRIVED);
        PowerOn();
        m_move.SetBase(TRWorldPos(o));
        m_point = 0;
      } else {
        m_point = 0;
        SetState(1);
      }
      return;
    }
    case 3:
    case 4:
    case 5: Talk(); return;
    case 7: Idle(A, floor, d2); return;
    case 8: ToTarget(floor); return;
    case 9: Escort(A, floor); return;
    case 11: ToContainer(floor); return;
    case 12: Cart(); return;
    case 13:
      if (!(m_flags & JQH_GOAL)) {
        m_count = 0;
        m_flags |= JQH_GOAL;
      }
      m_count++;
      m_move.Goback(m_maxford, m_maxford, 0.01f);
      if (m_count >= 15) {
        SetState(m_oldstate);
        m_flags &= ~JQH_GOAL;
        m_count = 0;
      }
      return;
    default: return;
  }
}

void JQHermitAct::Idle(int32_t A, float floor, float d2) {
  TRActor *o = Owner();
  const int32_t kind = m_subtype;
  const float base = T().m_maxspeed;
  if (m_state != m_laststate || m_onair != JQH_NOAIR || (kind == 2 && d2 > m_idlelen)) {
    VKVect p = IdlePoint();
    m_pathvec = p;
    // A point at or above the surface the hermit touched is mirrored below it.
    if (m_onair != JQH_NOAIR && !(m_onair > p.y)) p.y = 2 * m_onair - p.y;
    m_rndx = p.x;
    m_rndy = p.y;
    m_rndz = p.z;
    m_laststate = m_state;
  }
  if ((m_pathvec - o->m_Pos).GetLength2() < 1600.0f) m_maxspeed = 0.2f * base;
  const int flags = kind == 0 ? 1 : 0;
  const int arrived = floor != 0 && m_rndy < 3.0f ? GoFloor(m_rndx, m_rndz, floor, flags, 1.5f, flags)
                                                 : GoTo(VKVect{m_rndx, m_rndy, m_rndz, 0}, flags, 1.5f);
  if (arrived || ++m_count >= 200) {
    m_laststate = 0;
    m_count = 0;
  }
  const bool arrivedHermit = Progress() & JQH_ARRIVED;
  if (kind == 0 && arrivedHermit && (int32_t)T().m_target) {
    JQHermitActProps &t = TW();
    if (VKBrick *h = TRBrickOf(t.m_target)) m_move.SetBase(TRWorldPos(h));
    t.m_target = 0;
  }
  if ((kind == 2 || (kind == 0 && arrivedHermit)) && A >= 7) {
    SetState(9);
    m_laststate = 9;
    m_flags &= ~JQH_GOAL;
  }
  if (kind == 1 && A >= 2 && A <= 6) {
    SetState(9);
    m_flags &= ~JQH_GOAL;
  }
}

void JQHermitAct::ToTarget(float floor) {
  TRActor *o = Owner();
  const JQHermitActProps &t = T();
  m_maxspeed = (float)t.m_maxspeed;
  VKBrick *target = TRBrickOf(m_target);
  if (!target) {
    Missing("target", kNoTarget, m_oldstate);
    return;
  }
  const VKVect tp = TRWorldPos(target);
  m_count++;
  if ((int32_t)m_subtype == 1) {
    m_flags |= JQH_AVOID;
    if (GoTo(tp, 0, 1.5f) || m_count >= 2500) {
      m_path = PathOf(t.m_pathid2);
      m_point = 0;
      SetState(1);
      m_count = 0;
      m_flags &= ~JQH_AVOID;
    }
    return;
  }
  const VKVect goal{tp.x, tp.y + 4.0f, tp.z, 0};
  const VKVect pos = o->m_Pos;
  const int arrived = floor != 0 && (pos.y < floor || goal.y < 3.0f) ? GoFloor(goal.x, goal.z, floor, 0, 4.5f, 0)
                                                                     : GoTo(goal, 0, 4.5f);
  if (arrived || m_count >= 300) {
    SetState(m_oldstate);
    m_count = 0;
  }
}

void JQHermitAct::Escort(int32_t A, float floor) {
  TRActor *o = Owner();
  const JQHermitActProps &t = T();
  const int32_t kind = m_subtype;
  const VKVect P = JQMcPlayerPos();
  const VKVect pos = o->m_Pos;
  if (kind == 0) SetProgress(JQH_ESCORTING);
  if (!(m_flags & JQH_GOAL)) {
    if (kind == 1) {
      VKBrick *c = TRBrickOf(m_contpos);
      if (!c) {
        Missing("container", kNoContainer, m_oldstate);
        return;
      }
      const VKVect C = TRWorldPos(c);
      m_rndx = C.x;
      m_rndy = C.y;
      m_rndz = 0;
    } else {
      // Up to eleven offsets around the player; the last one stands.
      for (int i = 0; i < 11; i++) {
        m_rndx = 6 * TRRandFrac() - 3;
        m_rndy = 6 * TRRandFrac() - 3;
        m_rndz = 6 * TRRandFrac() - 3;
        if (floor != 0 && P.y + m_rndy < floor + 3) m_rndy = floor - P.y;
        if (i == 10) break;
        if (std::fabs(m_rndx + m_rndz) < 2.5f) continue;
        const VKVect off{m_rndx, m_rndy, m_rndz, 0};
        if (off.GetLength2() < 400.0f && vkpGame &&
            vkpGame->CheckLineAttacking(pos + off, pos, 1, o, VKCOLI_SEARCH, 14))
          continue;
        break;
      }
    }
    m_flags |= JQH_AVOID | JQH_GOAL;
    m_laststate = m_state;
  }

  int arrived;
  if (kind == 1) {
    arrived = GoTo(VKVect{m_rndx, m_rndy, P.z + m_rndz, 0}, 1, 6.0f);
  } else if (floor != 0 && (pos.y < floor || P.y + m_rndy < floor + 3)) {
    m_maxspeed = 0.8f * t.m_maxspeed;
    arrived = GoFloor(P.x + m_rndx, P.z + m_rndz, floor, 1, 0.9f, 0);
  } else {
    arrived = GoTo(VKVect{P.x + m_rndx, P.y + m_rndy, P.z + m_rndz, 0}, 1, 6.0f);
  }
  if (arrived) m_flags &= ~JQH_GOAL;

  if (kind == 0 || kind == 2) {
    JQArea *cart = m_cartarea;
    if (gamestatep && (int32_t)gamestatep->m_beuszik && (Progress() & JQH_ARRIVED) && cart && cart->IsInside(trZuvo)) {
      m_oldstate = 9;
      SetState(11);
      m_flags &= ~JQH_GOAL;
      m_count = 0;
    } else if (A <= 6) {
      SetState(7);
      if (kind == 2) {
        if (VKBrick *h = TRBrickOf(t.m_target)) m_move.SetBase(TRWorldPos(h));
        if (!(m_dflags & JQH_CALLED)) {
          JQMcChirp(31);
          m_dflags |= JQH_CALLED;
        }
      }
    }
  } else if (kind == 1 && (A < 2 || A > 6)) {
    m_move.SetBase(TRWorldPos(o));
    m_oldstate = 9;
    SetState(7);
  }
}

void JQHermitAct::ToContainer(float floor) {
  TRActor *o = Owner();
  const float base = T().m_maxspeed;
  m_maxspeed = base;
  if (!(m_flags & JQH_GOAL)) {
    VKBrick *c = TRBrickOf(m_contpos);
    if (!c) {
      Missing("container", kNoContainer, m_oldstate);
      return;
    }
    m_targetpoint = TRWorldPos(c);
    m_flags |= JQH_AVOID | JQH_GOAL;
    m_count = 0;
  }
  const VKVect pos = o->m_Pos;
  const VKVect &tp = m_targetpoint;
  int arrived;
  if (floor != 0 && pos.y < floor) {
    m_maxspeed = 0.6f * base;
    if (std::fabs(pos.y - tp.y) > 3.0f) {
      GoTo(VKVect{pos.x, tp.y, pos.z, 0}, 0, 0.75f);
      arrived = 0;
    } else {
      arrived = GoTo(tp, 0, 0.75f);
    }
  } else {
    arrived = GoTo(tp, 0, 4.5f);
  }
  if (!arrived) return;
  if (gamestatep && (int32_t)gamestatep->m_beuszik) {
    m_oldstate = 9;
    SetState(12);
    m_count = 0;
    m_flags &= ~JQH_AVOID;
  } else {
    SetState(9);
    m_oldstate = 9;
    m_count = 0;
    m_flags &= ~JQH_GOAL;
  }
}

void JQHermitAct::Cart() {
  TRActor *o = Owner();
  const int32_t kind = m_subtype;
  JQArea *cart = m_cartarea;
  if (cart && !cart->IsInside(trZuvo)) {
    SetState(9);
    m_oldstate = 9;
    return;
  }
  m_maxspeed = 1.5f * T().m_maxspeed;
  const int32_t cartId = gamestatep ? (int32_t)gamestatep->m_beuszik : 0;
  VKVect goal = o->m_Pos;
  VKBrick *b = TRBrickOf(cartId);
  VKBrick *first = b ? b->GetFirstChild() : nullptr;
  if (VKBase *mb = first ? FindNext(first, VKModel::Factory()->m_nType) : nullptr) {
    VKBox box;
    static_cast<VKModel *>(mb)->GetBoundingBox(box);
    goal = VKVect{kind == 2 ? box.minx + 2 : box.maxx - 2, box.miny + 3, box.minz + 2, 0};
  }
  const int arrived = GoTo(goal, 1, 1.5f);
  const int32_t bit = kind == 2 ? JQH_CART2 : JQH_CART;
  bool leave = cartId == 0;
  if (!leave) {
    if (arrived) {
      SetProgress(bit);
      m_count = 0;
    } else {
      leave = m_count++ >= 251;
    }
  }
  if (leave) {
    SetState(9);
    m_oldstate = 9;
    m_flags &= ~JQH_GOAL;
    ClearProgress(bit);
  }
}

void JQHermitAct::Talk() {
  TRActor *o = Owner();
  const VKVect P = JQMcPlayerPos();
  const float mf = m_maxford;
  if (m_state == 3) {
    // The talk point 2.5 in front of the player, at its height.
    VKVect point{0, 0, -2.5f, 0};
    if (trZuvo) trZuvo->GetAbsMatrix().Trf(VKVect{0, 0, -2.5f, 1}, point);
    point.y = P.y;
    point.w = 0;
    if (trZuvo) {
      VKVect steer{};
      if (vkpGame && vkpGame->CheckLineAttacking(P, point, 1, nullptr, VKCOLI_SEARCH, 14)) steer.y = -1.0f;
      TRSendVector(trZuvo, TRMSG_STEER, steer);
    }
    if (m_flags & JQH_SIDECAM) {
      VKVect here = o->m_Pos;
      SideCamOn(here);
    }
    const int arrived = GoTo(point, 0, 0.5f);
    if (arrived || ++m_count >= 200) {
      o->m_Speed = 0;
      SetState(4);
      m_count = 0;
    }
    return;
  }
  if (m_state == 4) {
    if (m_flags & JQH_SIDECAM) {
      VKVect here = o->m_Pos;
      SideCamOn(here);
    }
    float dist = 0;
    const int settled = m_move.Turntopos(P.x, P.y, P.z, dist, 0, 1.5f, mf, mf);
    if (settled || ++m_count >= 100) {
      SetState(5);
      o->m_rotx = 0;
      o->m_roty = 0;
      if (dlgactptr) {
        dlgactptr->showtime = 0;
        dlgactptr->goodbye = 1;
        const int r = dlgactptr->StartDlg(m_dialact);
        TRTrace("JQHermitAct %d talks as actor %d -> %d", (int)GetID(), (int)m_dialact, r);
      }
      m_count = 0;
    }
    return;
  }
  if (dlgactptr && dlgactptr->GetDlgState(m_dialact)) return;
  TRSendPlayer(TRMSG_CTL1);
  if (m_oldstate == 12) {
    SetState(11);
    m_oldstate = 9;
    m_count = 0;
  } else {
    SetState(m_oldstate);
  }
  m_flags &= ~JQH_GOAL;
  if (m_flags & JQH_SIDECAM) SideCamOff();
}

void JQHermitAct::Tail() {
  TRActor *o = Owner();
  VKSkeletonModel *m = m_model;
  const JQHermitActProps &t = T();
  AIMER(m_maxspeed, o->m_SpeedMax, 16, 0.02f, 0.05f);
  m_move.ZRot(0, m_maxford);

  m_rSpeed = 8 * o->m_Speed;
  if (m_rSpeed < 0.3f) m_rSpeed = 0.3f;
  JQMcTail how;
  how.maxford = m_maxford;
  how.side = t.m_sideturn;
  how.up = t.m_upturn;
  how.down = t.m_downturn;
  how.normals = false;
  JQMcPose(this, m, o->m_roty, o->m_rotx, how);
  o->Move();

  // The water surface: the first "m_air" brick's local height.
  VKBrick *air = gamestatep && gamestatep->m_air.m_nCount > 0 ? TRBrickOf(gamestatep->m_air.m_pArray[0]) : nullptr;
  if (air) {
    const float sy = TRLocalPos(air).y;
    if (sy < o->m_Pos.y) {
      m_onair = sy;
      o->m_Pos.y = sy;
      TRSetLocalPos(o, o->m_Pos);
      o->InvalidatePos(0);
    } else {
      m_onair = JQH_NOAIR;
    }
  }

  if (m_nobackchk != 0) {
    m_nobackchk = m_nobackchk >= 61 ? 0 : m_nobackchk + 1;
  } else {
    BgrExclude(o, 1);
    o->m_Pos = TRLocalPos(o);
  }
}

// --- collisions ---------------------------------------------------------------------------

void JQHermitAct::OnAutoCollision(VKColiInfo *info, int side) {
  if (!info || !info->attack.prim || !info->sensor.prim || m_nobackchk != 0 || side != 1) return;
  TRActor *o = Owner();
  if (!o) return;
  if (!((int32_t)info->attack.prim->m_AttackGroup & (int32_t)info->sensor.prim->m_SensorGroup & 0x2)) return;
  MovClass::Exclude(o, 1, 0.2f);
  o->m_Pos = TRWorldPos(o);
  o->InvalidatePos(0);
  BgrExclude(o, 1);
  o->m_Pos = TRLocalPos(o);
}

// --- the handler --------------------------------------------------------------------------

int JQHermitMes(VKBrick *owner, int code, float *) {
  if (code != TRMSG_SONR) return -1;
  auto *a = TRMainActAs<JQHermitAct>(owner, JQHermitAct::Factory()->m_nType);
  TRActor *o = a ? a->Owner() : nullptr;
  if (!a || !o || !a->GetProps() || !a->IsOnFlag(VKF_ACTIVE)) return -1;
  int next = -1;
  if (!a->selectspeak(next)) return 0;
  int32_t talk;
  if ((int32_t)a->m_speaktype != 0) {
    o->m_Speed = 0;
    talk = 4;
  } else {
    talk = 3;
    a->m_flags |= JQH_SIDECAM;
  }
  JQMcChirp(31);
  if (next >= 0)
    a->m_oldstate = next;
  else if (!Passing(a->m_state))
    a->m_oldstate = a->m_state;
  a->SetState(talk);
  a->m_count = 0;
  if (trZuvo) {
    TRSendPlayer(TRMSG_STOP);
    TRSendPlayer(TRMSG_CTL0);
    if ((int32_t)a->m_speaktype == 0) TRSendPlayer(TRMSG_LEVEL);
  }
  return 0;
}
