// The parameter-speed spline mover.
#include "GAME/core/qvsplmov.h"

#include "GAME/core/creaturekit.h"
#include "VK/vkgame.h"
#include "VK/vkpath.h"

// Drives a position along a spline and lets the owner follow it smoothly. OnActivate sets
// position, speed and reference orientation, starts the phase clock and takes the first step at
// once; each Execute then advances the clock, pulls the owner toward the spline point and has Face
// turn it.
QVSplineMoveActFactory QVSplineMoveActFactoryInstance("QVSplineMoveAct");

VK_REGISTER_FIELDS(QVSplineMoveAct, QV_SPLINEMOVE_FIELDS)

QVSplineMoveAct::QVSplineMoveAct() { QV_SPLINEMOVE_FIELDS(VK_FIELD_DEFAULT) }
QVSplineMoveActProps::QVSplineMoveActProps() { QV_SPLINEMOVE_FIELDS(VK_FIELD_DEFAULT) }
VKActFactory *QVSplineMoveAct::GetActFactory() { return &QVSplineMoveActFactoryInstance; }

namespace {

// The path of an id when it has points to follow.
VKPath *PathWithPoints(int32_t id) {
  VKPath *p = VKGetPath(id);
  return p && p->Shape().n >= 1 ? p : nullptr;
}

}  // namespace

void QVSplineMoveAct::OnActivate() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  if (!PathWithPoints(m_path)) {
    TRRefuse(this, "no path with points");
    return;
  }
  m_position = m_startposition;
  m_speed = m_startspeed;
  VKBrickProps *t = owner->GetProps();
  if (m_selfmatrix && t)
    m_mtx = t->mtx.m_Value;
  else
    m_mtx.MakeIdentity();
  SplinePhaseStart(m_startstate, Times(), m_substate, m_durationad);
  Execute();
}

void QVSplineMoveAct::Execute() {
  VKBrick *owner = GetOwner();
  VKPath *path = PathWithPoints(m_path);
  if (!owner || !path) return;
  SplinePhaseFrame(Times(), m_substate, m_durationad, [this](int32_t law) {
    // The position moves by the old speed before the speed changes. From 0 with the default top
    // speed and acceleration, the speed becomes 0.00625 and then about 0.0121, nearing 0.1 ever
    // more slowly; a braking step with the default m_break keeps three quarters of it.
    m_position += m_speed;
    if (law == 0)
      m_speed += (m_maxspeed - m_speed) * m_acceleration;
    else
      m_speed += (0.0f - m_speed) * m_break;
  });
  VKVect s;
  path->GetSplinePosition(m_position, s);
  VKVect &p = owner->mtx.m_Value.t;
  // A rate of 1 puts the owner on the point at once; 0.25 closes a quarter of the gap per frame.
  p += (s - p) * (float)m_smoothrate;
  // The facing below reads the owner's world position after this move.
  owner->InvalidatePos(0);
  Face(owner);
  owner->InvalidatePos(0);
}

void QVSplineMoveAct::Face(VKBrick *owner) {
  VKVect point;
  if (VKBrick *target = TRBrickOf(m_target)) {
    point = target->GetAbsMatrix().t;
  } else if (m_lookahead != 0.0f) {
    // Not null here, because Execute has already checked the same path before it calls Face.
    VKPath *path = PathWithPoints(m_path);
    float ahead = m_position + m_lookahead;
    path->GetSplinePosition(ahead, point);
  } else {
    return;
  }
  const VKMatrix &world = owner->GetAbsMatrix();
  VKVect f = point - world.t;
  if (f.Normalize() == 0.0f) return;
  VKVect up = m_headup ? VKVect{0.0f, 1.0f, 0.0f, 0.0f} : world.vy;
  VKVect x;
  x.CrossProduct(up, f);
  if (x.Normalize() == 0.0f) return;
  VKVect y;
  y.CrossProduct(f, x);
  VKMatrix F;
  F.MakeIdentity();
  F.Create(x, y, f, world.t);
  VKMatrix R;
  R.Multiply(m_mtx, F);
  VKMatrix &m = owner->mtx.m_Value;
  const float rate = m_smoothrotrate;
  // Blending the axes one by one leaves them neither of unit length nor at right angles. So z
  // keeps its blended direction, and x and then y are rebuilt around it by cross products.
  VKVect ly = m.vy + (R.vy - m.vy) * rate;
  VKVect lz = m.vz + (R.vz - m.vz) * rate;
  lz.Normalize();
  VKVect lx;
  lx.CrossProduct(ly, lz);
  lx.Normalize();
  ly.CrossProduct(lz, lx);
  m.Create(lx, ly, lz);
}
