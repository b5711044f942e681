// Water currents along paths, whirl fields and current-driven particles.
#include "GAME/core/qvwhirl.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/fx/qvbubblesprite.h"
#include "GAME/fx/qvparticle.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkprim.h"

// Moves the player, bricks, bubbles and particles with simulated water. QVWhirl2000 prepares the
// segments of its path at activation, and its Execute turns positions near them into
// displacements, which it applies directly or sends as TRMSG_CURR. QVWhirlAct works from a marker
// brick's vector instead and pushes whatever its collision query hit last. QVWhirlBubblesAct sits
// at the receiving end: its message handler gathers currents and field strengths, and its Execute
// turns them into the speed and rate of an emitter, then clears them for the next frame.
VKBuiltinBrickFactory<QVWhirl2000, QVWhirl2000Props> QVWhirl2000FactoryInstance("QVWhirl2000",
                                                                                &VKPathFactoryInstance);
VK_REGISTER_FIELDS(QVWhirl2000, QV_WHIRL2000_FIELDS)
VKBuiltinBrickFactory<QVWhirlBrick, QVWhirlBrickProps> QVWhirlBrickFactoryInstance("QVWhirlBrick",
                                                                                   &VKBrickFactoryInstance);
VK_REGISTER_FIELDS(QVWhirlBrick, QV_WHIRLMARK_FIELDS)
VKBuiltinBrickFactory<QVWhirlModell, QVWhirlModellProps> QVWhirlModellFactoryInstance("QVWhirlModell",
                                                                                      &VKModelFactoryInstance);
VK_REGISTER_FIELDS(QVWhirlModell, QV_WHIRLMARK_FIELDS)
VKActFactoryOf<QVWhirlAct, QVWhirlActProps> QVWhirlActFactoryInstance("QVWhirlAct", VKBrick::Factory);
VK_REGISTER_FIELDS(QVWhirlAct, QV_WHIRLACT_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(QVWhirlAct, QV_WHIRLACT_TEMPLATE_FIELDS)
VKActFactoryOf<QVWhirlBubblesAct, QVWhirlBubblesActProps> QVWhirlBubblesActFactoryInstance("QVWhirlBubblesAct",
                                                                                           QVParticle2000::Factory);
VK_REGISTER_FIELDS(QVWhirlBubblesAct, QV_WHIRLBUBBLES_FIELDS)

// --- the current path -------------------------------------------------------------------

QVWhirl2000::QVWhirl2000() {
  QV_WHIRL2000_FIELDS(VK_FIELD_DEFAULT)
  m_bAbsolute = 1;
}
QVWhirl2000Props::QVWhirl2000Props() {
  QV_WHIRL2000_FIELDS(VK_FIELD_DEFAULT)
  m_bAbsolute = 1;
}
VKBrickFactory *QVWhirl2000::GetBrickFactory() { return &QVWhirl2000FactoryInstance; }
VKBrickFactory *QVWhirl2000::Factory() { return &QVWhirl2000FactoryInstance; }

// The derivative of a Catmull-Rom spline between c1 and c2 at s from 0 to 1. At s = 0 the weights
// are -1, 0, 1, 0, which gives (c2 - c0) / 2; at s = 1 they give (c3 - c1) / 2. Neighbouring
// segments thus share their direction at a common point.
VKVect QVCalculateSplineSpeed(const VKVect &c0, const VKVect &c1, const VKVect &c2, const VKVect &c3, float s) {
  const float s2 = s * s;
  const float k0 = -3.0f * s2 + 4.0f * s - 1.0f, k1 = 9.0f * s2 - 10.0f * s;
  const float k2 = -9.0f * s2 + 8.0f * s + 1.0f, k3 = 3.0f * s2 - 2.0f * s;
  VKVect d;
  d.x = 0.5f * (k0 * c0.x + k1 * c1.x + k2 * c2.x + k3 * c3.x);
  d.y = 0.5f * (k0 * c0.y + k1 * c1.y + k2 * c2.y + k3 * c3.y);
  d.z = 0.5f * (k0 * c0.z + k1 * c1.z + k2 * c2.z + k3 * c3.z);
  return d;
}

void QVWhirl2000::OnActivate() {
  VKPath::OnActivate();
  m_buffer.clear();
  m_points.clear();
  const int32_t n = m_Points.m_pArray ? m_Points.m_nCount : 0;
  if (n < 2) return;  // no centre line: the current carries nothing
  const VKPropVectList &p = m_Points;
  // Path point i is stored at index i + 1, which leaves room for a neighbour before the first and
  // after the last point. Segment i can then read its four spline points from i to i + 3.
  m_points.assign((size_t)n + 3, VKVect{});
  for (int32_t i = 0; i < n; i++) m_points[(size_t)i + 1] = p[i];
  if (m_bClosed != 0) {
    m_points[0] = p[n - 1];
    m_points[(size_t)n + 1] = p[0];
  } else {
    // An open path mirrors its second point through the first: for points at 0 and 3 the added one
    // lies at -3, so the direction at the start is (3 - -3) / 2 = 3, straight along the first
    // segment.
    m_points[0] = p[0] * 2.0f - p[1];
    m_points[(size_t)n + 1] = p[n - 1] * 2.0f - p[n - 2];
  }
  m_buffer.resize((size_t)n - 1);
  for (int32_t i = 0; i + 1 < n; i++) {
    VKVect v = p[i + 1] - p[i];
    // Normalize returns the length the vector had before, so one call gives both the segment's
    // length and its direction.
    m_buffer[(size_t)i].l = v.Normalize();
    v.w = 0;
    m_buffer[(size_t)i].v = v;
  }
}

void QVWhirl2000::OnDeactivate() {
  m_buffer.clear();
  m_points.clear();
}

// On entry x is a world position, on return 1 it holds the displacement there. On return 0 it is
// untouched, so callers must test the result before they use x as a displacement. Each segment
// that contains the position adds its direction by weight, and the mean is scaled by the force at
// the end.
int QVWhirl2000::CalculateDisplacement(VKVect &x) {
  const float R = m_rad, F = m_force;
  if (m_buffer.empty() || !(R > 0.0f)) return 0;
  VKVect S;
  float W = 0.0f, G = 0.0f;
  bool started = false;
  for (size_t i = 0; i < m_buffer.size(); i++) {
    const QVWhirl2000Struct &seg = m_buffer[i];
    const VKVect &p = m_points[i + 1];
    const VKVect e = x - p;
    // The distance along the segment, from its first point; negative before it and above seg.l
    // past its end.
    const float t = e * seg.v;
    bool contains = false;
    VKVect r;
    float d = 0.0f;
    // The segment's cylinder of radius R is lengthened by R at both ends, so that the current
    // fades out there instead of stopping.
    if (-R <= t && t < R + seg.l) {
      r = e - seg.v * t;
      d = r.GetLength();
      contains = d <= R;
    }
    if (!contains) {
      // Without "m_traverseall" only the first run of containing segments
      // counts.
      if (started && m_traverseall == 0) break;
      continue;
    }
    started = true;
    // The factor a falls from 1 at a segment's end to 0 at distance R beyond it. With R 2 and
    // length 5, a position at t = 6 gets 1 - 1 / 2 = 0.5 and the direction of the end point.
    float a = 1.0f, s;
    if (t < 0.0f) {
      a = 1.0f - (-t) / R;
      s = 0.0f;
    } else if (t >= seg.l) {
      a = 1.0f - (t - seg.l) / R;
      s = 1.0f;
    } else {
      // Reached only for 0 <= t < seg.l, so a segment between two equal points, of length 0, never
      // divides here.
      s = t / seg.l;
    }
    VKVect f = QVCalculateSplineSpeed(m_points[i], m_points[i + 1], m_points[i + 2], m_points[i + 3], s);
    f.Normalize();
    if (m_centerpull == 1) {
      // The pull k is 0 on the centre line and at the rim and reaches 1 halfway: q = 0.5 gives h =
      // 0 and k = 1.
      const float q = d / R, h = 2.0f * q - 1.0f, k = 1.0f - h * h;
      VKVect n = r;
      n.Normalize();
      // The vector n points outward. A negative force reverses the whole result below, so n is
      // added in that case to keep the pull inward.
      f = F >= 0.0f ? f - n * k : f + n * k;
      f.Normalize();
    }
    const float w = (1.0f - d / R) * a;
    S += f * w;
    W += w;
    // With m_grad 1 the force weakens toward the rim; otherwise it is full across the width and
    // fades only past the segment ends. The strongest segment decides, so overlapping segments do
    // not add up.
    const float g = m_grad == 1 ? w : a;
    if (g > G) G = g;
  }
  // A position exactly on the rim is contained but has weight 0, and the division below would
  // fail.
  if (!started || W == 0.0f) return 0;
  // S / W is the weighted mean direction and G * F its strength. A single segment with w 0.5,
  // m_grad 1 and force 2 gives its unit direction times 0.5 * 2 = 1.
  const VKVect out = S * (G * F / W);
  x.x = out.x;
  x.y = out.y;
  x.z = out.z;
  return 1;
}

// Turns the brick's z axis toward the direction opposite to d. A rate of 1 reaches it at once,
// while smaller rates cover that part of the difference before z is normalised again.
void QVWhirl2000::TurnAlong(VKBrick *b, const VKVect &d, float rate) {
  VKVect dn = d;
  dn.Normalize();
  VKMatrix &m = b->mtx.m_Value;
  VKVect z = m.vz;
  VKVect toward;
  toward.x = -dn.x - z.x;
  toward.y = -dn.y - z.y;
  toward.z = -dn.z - z.z;
  z += toward * rate;
  z.Normalize();
  // A turn that leaves no direction (a rate or displacement beyond the
  // floats) keeps the brick as it is rather than writing NaN into it.
  if (!std::isfinite(z.x) || !std::isfinite(z.y) || !std::isfinite(z.z) || z.GetLength2() == 0.0f) return;
  z.w = m.vz.w;
  m.vz = z;
  m.BuildFromZY();
  b->InvalidatePos();
}

void QVWhirl2000::Execute() {
  const float F = m_force;
  // A force of 0 must rule out turning, because the rate for moved bricks is divided by F.
  const bool turn = m_turntodir == 1 && F != 0.0f;
  if (trZuvo && (m_nozuvo == 0 || m_nozuvo == -1)) {
    VKVect D = trZuvo->GetAbsMatrix().t;
    if (CalculateDisplacement(D)) {
      if (m_nozuvo == -1) {
        // With m_nozuvo -1 the player gets 0.08 of the displacement as added speed, and the
        // message below carries the reduced vector too: a length of 5 becomes 0.4.
        D = D * 0.08f;
        if (trZuvoAct) TRSetPlayerSpeed(TRPlayerSpeed() + D);
      }
      TRSendVector(trZuvo, TRMSG_CURR, D);
      if (turn) {
        TurnAlong(trZuvo, D, m_turnrate);
        TRPlayerFreeSteering();
      }
    }
  }
  // m_moveit swaps the roles of the two lists. Bricks in the moved list are shifted here, while
  // those in the told list only receive the displacement as a message.
  const VKPropIDList &moved = m_moveit == 1 ? m_targets : m_movetargets;
  const VKPropIDList &told = m_moveit == 1 ? m_movetargets : m_targets;
  for (int32_t i = 0; moved.m_pArray && i < moved.m_nCount; i++) {
    VKBrick *b = TRBrickOf(moved.m_pArray[i]);
    if (!b) continue;
    VKVect D = b->GetAbsMatrix().t;
    if (!CalculateDisplacement(D)) continue;
    b->mtx.m_Value.TransR(D);
    // The turn weakens with the current: a displacement of 0.5 under a force of 2 uses a quarter
    // of m_turnrate.
    if (turn) TurnAlong(b, D, D.GetLength() / F * m_turnrate);
    b->InvalidatePos();
  }
  for (int32_t i = 0; told.m_pArray && i < told.m_nCount; i++) {
    VKBrick *b = TRBrickOf(told.m_pArray[i]);
    if (!b) continue;
    VKVect D = b->GetAbsMatrix().t;
    if (CalculateDisplacement(D)) TRSendVector(b, TRMSG_CURR, D);
  }
}

// --- field markers ----------------------------------------------------------------------

VKBrickFactory *QVWhirlBrick::GetBrickFactory() { return &QVWhirlBrickFactoryInstance; }
VKBrickFactory *QVWhirlBrick::Factory() { return &QVWhirlBrickFactoryInstance; }
VKBrickFactory *QVWhirlModell::GetBrickFactory() { return &QVWhirlModellFactoryInstance; }
VKBrickFactory *QVWhirlModell::Factory() { return &QVWhirlModellFactoryInstance; }

// Returns a pointer into the marker itself, not a copy, so it must not outlive the brick; a brick
// of neither marker class gives null.
VKVect *QVWhirlVectOf(VKBrick *b) {
  if (!b) return nullptr;
  if (b->IsDerivedFrom(QVWhirlBrickFactoryInstance.m_nType)) return &static_cast<QVWhirlBrick *>(b)->m_vect.m_Value;
  if (b->IsDerivedFrom(QVWhirlModellFactoryInstance.m_nType))
    return &static_cast<QVWhirlModell *>(b)->m_vect.m_Value;
  return nullptr;
}

// --- the field --------------------------------------------------------------------------

QVWhirlAct::QVWhirlAct() { QV_WHIRLACT_FIELDS(VK_FIELD_DEFAULT) }
QVWhirlActProps::QVWhirlActProps() {
  QV_WHIRLACT_FIELDS(VK_FIELD_DEFAULT)
  QV_WHIRLACT_TEMPLATE_FIELDS(VK_FIELD_DEFAULT)
}
VKActFactory *QVWhirlAct::GetActFactory() { return &QVWhirlActFactoryInstance; }
VKActFactory *QVWhirlAct::Factory() { return &QVWhirlActFactoryInstance; }

void QVWhirlAct::OnActivate() {
  VKBrick *owner = GetOwner();
  const VKVect *vect = QVWhirlVectOf(owner);
  if (!vect) {
    TRRefuse(this, "not on a whirl marker");
    return;
  }
  // Written as a negation so that NaN is refused as well; the reciprocals below rely on a positive
  // distance.
  if (!(m_maxdist > 0.0f)) {
    TRRefuse(this, "m_maxdist not above 0");
    return;
  }
  m_vect = *vect;
  m_vect.w = 0;
  const int32_t type = m_whirltype;
  switch (type) {
    case 1:
    case 2:
      // For types 1 and 2 m_len is the length of the stream's vector, whereas for types 3 and 5 it
      // is the radius m_maxdist.
      m_maxdistmul = 1.0f / m_maxdist;
      m_len = m_vect.GetLength();
      m_normvect = m_vect;
      m_normvect.Normalize();
      break;
    case 3:
      m_normvect = m_vect;
      m_normvect.Normalize();
      m_len = m_maxdist;
      m_maxdistmul = 1.0f / m_maxdist;
      break;
    case 4:
      // Type 4 works from the marker's movement since the previous frame, so the first frame needs
      // a starting position.
      m_prepos = owner->GetAbsMatrix().t;
      break;
    case 5:
      m_len = m_maxdist;
      m_maxdistmul = 1.0f / m_maxdist;
      break;
    default:
      break;
  }
  m_normvect.w = 0;
  // The first primitive, when a sphere, is fitted to the field.
  VKPrim *prim = owner->GetFirstPrim();
  if (prim && prim->IsDerivedFrom(VKPrimSphereFactoryInstance.m_nType) && type >= 1 && type <= 4) {
    auto *sphere = static_cast<VKPrimSphere *>(prim);
    if (type <= 2) {
      // The sphere is centred halfway along the vector. With a length of 4 and m_maxdist 3 its
      // radius is 5, while the stream itself ends 3.5 from that centre on its axis, so the query
      // does not miss it.
      sphere->c.m_Value = m_vect * 0.5f;
      sphere->r = m_maxdist + m_len * 0.5f;
    } else {
      sphere->c.m_Value = VKVect{};
      sphere->r = (float)m_maxdist;
    }
  }
  owner->InvalidatePos();
}

// Measures how far the way from A to B by P is longer than the straight one. On the line between
// them the result is m_maxdist, and it is 0 on an ellipsoid with A and B as foci. With m_len 4 and
// m_maxdist 3, a point 1 beyond B gives 3 - (5 + 1 - 4) = 1. Callers treat 0 and below as outside.
float QVWhirlAct::StreamReach(const VKVect &P, const VKVect &A, const VKVect &B) const {
  return m_maxdist - ((P - A).GetLength() + (P - B).GetLength() - m_len);
}

float QVWhirlAct::Guide() const {
  if (!gamestatep) return 0.0f;
  const float g = gamestatep->m_kalauztav * m_guidestrength;
  return g < m_guidemaxstrength ? g : (float)m_guidemaxstrength;
}

void QVWhirlAct::PushPlayer(const VKVect &A, const VKVect &B) {
  if (!trZuvo) return;
  const int32_t extrastr = VKTemplateOf<QVWhirlActProps>(this, QVWhirlActFactoryInstance).m_extrastr;
  // A player with extra strength resists the field unless the template sets m_extrastr to 1.
  if (TRPlayerExtraStrength() && extrastr != 1) return;
  const VKVect P = trZuvo->GetAbsMatrix().t;
  VKVect push;
  switch ((int32_t)m_whirltype) {
    case 1:
    case 2: {
      const float f = StreamReach(P, A, B);
      if (!(f > 0.0f)) return;
      // u runs from 0 at the edge to 1 on the stream's line, and its square softens the edge: f
      // 1.5 with m_maxdist 3 gives 0.5, hence a quarter of m_strength.
      const float u = f * m_maxdistmul;
      const float g = m_whirltype == 1 ? 1.0f : Guide();
      push = m_whirltype == 1 ? m_normvect * (u * u * m_strength) : m_normvect * (u * u * g * m_strength);
      break;
    }
    case 3: {
      const float d = (P - A).GetLength(), f = m_len - d;
      if (!(f > 0.0f)) return;
      const float q = f * m_maxdistmul, k = q * q;
      VKVect side;
      // Perpendicular to both the way to the centre and the field's vector, so the player is
      // carried round the axis. m_strength scales only the part along the axis, not this one.
      side.CrossProduct(A - P, m_vect);
      side.Normalize();
      push = side * k + m_normvect * (k * m_strength);
      break;
    }
    default:
      return;
  }
  trZuvo->mtx.m_Value.TransR(push);
  trZuvo->InvalidatePos();
}

void QVWhirlAct::PushBubbles(VKBrick *hit, const VKVect &A, const VKVect &B) {
  VKAct *first = hit->GetFirstAct();
  if (!first || !first->IsDerivedFrom(QVBubbleGenActFactoryInstance.m_nType)) return;
  auto *gen = static_cast<QVBubbleGenAct *>(first);
  const int32_t type = m_whirltype;
  const float md = m_maxdist;
  if (type == 4) {
    // The marker's own movement becomes the field: a move of 2 with m_strength 3 gives a reach
    // m_len of 6. This works only because Execute updates m_prepos after the pushes.
    VKVect v = A - m_prepos;
    m_vect = v * m_strength;
    m_vect.w = 0;
    m_len = m_vect.GetLength();
    if (m_len == 0.0f) return;  // a marker that did not move leaves the bubbles alone
    m_maxdistmul = m_rotstrength / m_len;
  }
  // A cheap test against a cube of half edge m_maxdist, made before any length is computed. For
  // type 4 it also limits the field when m_len is larger than m_maxdist.
  auto inCube = [&](const VKVect &Q) {
    return std::fabs(Q.x - A.x) <= md && std::fabs(Q.y - A.y) <= md && std::fabs(Q.z - A.z) <= md;
  };
  for (QVBubble3dSprite *b = gen->m_chain; b; b = b->m_right) {
    const VKVect Q = b->GetAbsMatrix().t;
    switch (type) {
      case 1:
      case 2: {
        const float f = StreamReach(Q, A, B);
        // Sets the bubble's m_va instead of moving it, and falls off linearly, not by the square
        // used for the player.
        if (f > 0.0f) b->m_va = m_normvect * (f * m_maxdistmul * m_strength);
        break;
      }
      case 3: {
        if (!inCube(Q)) break;
        VKVect o = A - Q;
        const float d = o.GetLength(), f = m_len - d;
        if (!(f > 0.0f)) break;
        // Flattened only after d was taken: the distance counts height, but the turn about the y
        // axis must not. The turning angle grows toward the centre, as f does.
        o.y = 0;
        o.w = 0;
        VKMatrix R;
        R.MakeIdentity();
        R.YRot(f * m_rotstrength);
        VKVect ro;
        R.Trf3x3(o, ro);
        const float q = f * m_maxdistmul;
        VKVect move = (ro - o) + m_normvect * (q * q * m_strength);
        b->mtx.m_Value.TransR(move);
        b->InvalidatePos();
        break;
      }
      case 4: {
        if (!inCube(Q)) break;
        const float d = (Q - A).GetLength(), f = m_len - d;
        if (!(f > 0.0f)) break;
        const float u = f * m_maxdistmul;
        VKVect o = A - Q, c;
        o.w = 0;
        c.CrossProduct(o, m_vect);
        o.Normalize();
        c.Normalize();
        // Half of the sum of two unit vectors, one toward the marker and one around its line of
        // movement, scaled by the depth inside the field.
        b->m_va = (o + c) * (0.5f * u);
        b->m_va.w = 0;
        break;
      }
      default:
        break;
    }
  }
}

void QVWhirlAct::PushParent(VKBrick *hit, const VKVect &A, const VKVect &B) {
  VKBrick *parent = hit->GetParent();
  const int32_t type = m_whirltype;
  if (!parent || (type != 1 && type != 2)) return;
  const VKVect P = parent->GetAbsMatrix().t;
  const float f = StreamReach(P, A, B);
  if (!(f > 0.0f)) return;
  const float u = f * m_maxdistmul;
  // Linear and four times as strong: at u = 0.5 and m_strength 1 the parent moves by 2, the player
  // by 0.25.
  const VKVect push = type == 1 ? m_normvect * (4.0f * u * m_strength) : m_normvect * (4.0f * u * Guide() * m_strength);
  parent->mtx.m_Value.Trans(push);
  parent->InvalidatePos();
}

void QVWhirlAct::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  const VKVect A = owner->GetAbsMatrix().t;
  const VKVect B = A + m_vect;
  if (vkpGame && vkpGame->CheckColliAttacking(owner, 0x80030, VKCOLI_SEARCH, 14)) {
    // The record holds the last hit of the query; only it is acted on.
    const VKColiInfo &ci = vkpGame->m_cinfo;
    VKBrick *hit = ci.sensor.brick;
    const int32_t groups = ci.sensor.prim ? (int32_t)ci.sensor.prim->m_SensorGroup : 0;
    if ((groups & 0x10) && trZuvo) PushPlayer(A, B);
    // Compares the exact factory, so a brick of a class derived from QVBubble3dSprite is not
    // accepted.
    if (hit && (groups & 0x80000) && hit->GetBrickFactory() == QVBubble3dSprite::Factory()) PushBubbles(hit, A, B);
    if (hit && (groups & 0x20)) PushParent(hit, A, B);
  }
  // Must follow the pushes and also run without a hit, or the next type 4 push would see the
  // movement of several frames.
  m_prepos = A;
}

// --- current-driven particles -----------------------------------------------------------

QVWhirlBubblesAct::QVWhirlBubblesAct() { QV_WHIRLBUBBLES_FIELDS(VK_FIELD_DEFAULT) }
QVWhirlBubblesActProps::QVWhirlBubblesActProps() { QV_WHIRLBUBBLES_FIELDS(VK_FIELD_DEFAULT) }
VKActFactory *QVWhirlBubblesAct::GetActFactory() { return &QVWhirlBubblesActFactoryInstance; }
VKActFactory *QVWhirlBubblesAct::Factory() { return &QVWhirlBubblesActFactoryInstance; }

// Returns -1 for codes it does not handle and 0 for its own two, even when the brick has no such
// act or the payload is missing. Currents from several senders add up, while of the field
// strengths only the largest counts.
int32_t QVWhirlBubblesMessageHandler(VKBrick *brick, int32_t code, float *args) {
  if (code != TRMSG_CURR && code != TRMSG_FIELD) return -1;
  auto *a = TRFirstActAs<QVWhirlBubblesAct>(brick, QVWhirlBubblesActFactoryInstance.m_nType);
  args = a ? TRPayload(a, code, args, TRMsgWords(code)) : nullptr;
  if (!a || !args) return 0;
  if (code == TRMSG_CURR) {
    a->m_vres.x += args[0];
    a->m_vres.y += args[1];
    a->m_vres.z += args[2];
  } else if (args[0] > a->m_field) {
    a->m_field = args[0];
  }
  a->m_lastcurrentad = TRExecFrame();
  return 0;
}

void QVWhirlBubblesAct::OnActivate() {
  if (VKBrick *owner = GetOwner()) owner->SetMessageHandler(QVWhirlBubblesMessageHandler);
  // State 1 leaves the emitter's rate alone, so Execute then changes only the particle speeds.
  m_state = m_raterate == 0.0f ? 1 : 0;
  m_rate = 0.0f;
  m_vres = VKVect{};
  m_field = 0.0f;
  m_lastcurrentad = TRExecFrame();
}

void QVWhirlBubblesAct::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner || !owner->IsDerivedFrom(QVParticle2000::Factory()->m_nType)) return;
  auto *e = static_cast<QVParticle2000 *>(owner);
  if (m_state == 0) {
    // A message in this frame or the one before keeps the target at 1. With m_raterate 0.25,
    // m_rate then climbs from 0 to 0.25 and 0.4375.
    const float target = TRExecFrame() - m_lastcurrentad < 2 ? 1.0f : 0.0f;
    m_rate += (target - m_rate) * m_raterate;
    // The current counts as a share of m_maxforce: 2 of 4 gives 0.5, which a reported field of 0.8
    // would replace. A zero m_maxforce leaves the field alone in charge.
    float s = m_maxforce != 0.0f ? m_vres.GetLength() / m_maxforce : 0.0f;
    if (m_field > s) s = m_field;
    e->m_actrate = s * m_rate * e->m_rate;
    m_field = 0.0f;
  }
  VKVect v = m_vres * m_speedrate, local;
  // The summed current is in world axes but the emitter's speeds are in its own, hence the
  // transposed matrix.
  e->GetAbsMatrix().TransposedTrf(v, local);
  VKBrickProps *t = e->GetProps();
  VKVect base;
  if (t && t->IsDerivedFrom(QVParticle2000::Factory()->m_nType)) {
    const auto *pt = static_cast<const QVParticle2000Props *>(t);
    base = VKVect{pt->m_vx, pt->m_vy, pt->m_vz, 0};
  }
  // Starts from the template's speed each frame; adding to the emitter's present speed would let
  // the current pile up.
  e->m_vx = base.x + local.x;
  e->m_vy = base.y + local.y;
  e->m_vz = base.z + local.z;
  m_vres = VKVect{};
}

// --- bubble emitters under a field marker -----------------------------------------------

int QVWhirlFlowOf(VKBrick *parent, VKBrickFactory *marker, QVWhirlFlow &out) {
  // Fails with 0 before anything is written to out, so the caller's values stay as they were
  // unless the parent has the given marker type, a vector and a whirl act.
  if (!parent || !parent->IsDerivedFrom(marker->m_nType)) return 0;
  const VKVect *vect = QVWhirlVectOf(parent);
  auto *act = TRFirstActAs<QVWhirlAct>(parent, QVWhirlActFactoryInstance.m_nType);
  if (!vect || !act) return 0;
  out.vect = *vect;
  out.vect.w = 0;
  out.maxdist = act->m_maxdist;
  out.strength = act->m_strength;
  out.bubblestrength = act->m_bubblestrength;
  return 1;
}
