// The spline mover act.
#include "GAME/core/ddsplmov.h"

#include <cmath>

#include "GAME/core/gamemsg.h"
#include "GAME/core/creaturekit.h"
#include "GAME/core/dmisc.h"
#include "GAME/fx/qvservice.h"
#include "VK/vkgame.h"
#include "VK/vkpath.h"

// Moves the owner along a spline path by a distance per step, although the path's parameter counts
// segments. Measure stores each segment's length, and Step divides the speed by it to advance the
// parameter. Execute lets the phase timer decide when Step runs, then Face turns the owner to its
// target in either phase. Without measured lengths Execute does nothing, so OnActivate measures
// again if Init found no path.
JQSplineMoveActFactory JQSplineMoveActFactoryInstance("JQSplineMoveAct", VKBrick::Factory);

VK_REGISTER_FIELDS(JQSplineMoveAct, JQ_SPLINEMOVE_FIELDS)

JQSplineMoveAct::JQSplineMoveAct() { JQ_SPLINEMOVE_FIELDS(VK_FIELD_DEFAULT) }
JQSplineMoveActProps::JQSplineMoveActProps() { JQ_SPLINEMOVE_FIELDS(VK_FIELD_DEFAULT) }
VKActFactory *JQSplineMoveAct::GetActFactory() { return &JQSplineMoveActFactoryInstance; }

namespace {

VKPath *PathOf(int32_t id) {
  VKBase *o = VKBase::GetObj(id);
  return o && o->IsDerivedFrom(VKPathFactoryInstance.m_nType) ? static_cast<VKPath *>(o) : nullptr;
}

}  // namespace

uint32_t SplinePhaseNow() { return (uint32_t)TRExecFrame(); }

uint32_t SplinePhaseEnd(int32_t n, int32_t rnd) {
  // A random part of the phase: 0..rnd-1, and no draw for 0 (or less).
  uint32_t extra = rnd > 0 ? (uint32_t)(VKNextRandom() % rnd) : 0;
  // The result is a frame number, not a length: at frame 100 with n = 30 and rnd = 10 the phase
  // ends between 130 and 139.
  return SplinePhaseNow() + (uint32_t)n + extra;
}

// Substate 0 is driving and 1 is waiting; the end frame is drawn from the matching pair of times.
void SplinePhaseStart(int32_t startDriving, const SplinePhaseTimes &t, int32_t &substate, uint32_t &end) {
  if (startDriving == 0) {
    end = SplinePhaseEnd(t.delay, t.delayrnd);
    substate = 1;
  } else {
    end = SplinePhaseEnd(t.duration, t.durationrnd);
    substate = 0;
  }
}

void JQSplineMoveAct::Init(VKActProps *props) {
  VKAct::Init(props);
  Measure();
}

void JQSplineMoveAct::Measure() {
  // Clearing first means a missing or too short path leaves the list empty, which Execute takes as
  // not ready.
  m_speedconv.clear();
  VKPath *path = PathOf(m_path);
  if (!path) return;
  VKPathShape shape = path->Shape();
  m_closed = shape.closed;
  if (shape.n < 2) return;
  // Each segment as ten chords; a closed path also measures the segment that
  // closes it, so the speed holds on all of it.
  int32_t segments = m_closed ? shape.n : shape.n - 1;
  // Five points give four segments on an open path and five on a closed one.
  m_speedconv.assign((size_t)segments, 0.0f);
  for (int32_t i = 0; i < segments; i++) {
    VKVect prev, p;
    float t = (float)i;
    path->GetSplinePosition(t, prev);
    float length = 0.0f;
    for (int k = 1; k <= 10; k++) {
      t = (float)i + (float)k / 10.0f;
      path->GetSplinePosition(t, p);
      VKVect d = p - prev;
      length += std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      prev = p;
    }
    m_speedconv[(size_t)i] = length;
    EmptyPrintf("idx=%d -> %f\n", (int)i, (double)length);
  }
}

void JQSplineMoveAct::OnActivate() {
  // A path made after this act (later in the level) is measured now.
  if (m_speedconv.empty()) Measure();
  m_position = m_startposition;
  m_speed = m_startspeed;
  // The starting orientation is kept for Face, which builds each turn from it.
  if (VKBrick *owner = GetOwner()) m_mtx = owner->GetAbsMatrix();
  SplinePhaseStart(m_startstate, Times(), m_substate, m_durationad);
}

void JQSplineMoveAct::Execute() {
  if (m_speedconv.empty() || !GetOwner()) return;
  SplinePhaseFrame(Times(), m_substate, m_durationad, [this](int32_t) { Step(); });
  Face();
}

void JQSplineMoveAct::Step() {
  VKPath *path = PathOf(m_path);
  if (!path) return;
  int32_t segments = (int32_t)m_speedconv.size();
  int32_t i = (int32_t)m_position;
  if (i < 0) i = 0;
  if (i >= segments) i = segments - 1;
  float length = m_speedconv[(size_t)i];
  // A speed of 2 on a segment 40 long advances 0.05, so it takes 20 steps. Length 0 cannot be
  // divided by; going backwards, the position lands just below i so that the next step uses the
  // previous segment.
  if (length > 0.0f)
    m_position += m_speed / length;
  else if (m_speed > 0.0f)
    m_position = (float)(i + 1);  // a segment of length 0 is passed at once
  else if (m_speed < 0.0f)
    m_position = std::nextafter((float)i, -1e30f);
  VKVect p;
  int end;
  if (!m_closed && m_position >= (float)segments) {
    // The end of an open path: the owner stays on the last point.
    m_position = (float)segments;
    path->GetSplinePosition(m_position, p);
    end = 1;
  } else {
    end = path->GetSplinePosition(m_position, p);
  }
  if (end) {
    // Only an actor is told of the path's end, and before the owner is moved to its new point.
    VKBase *o = VKBase::GetObj(m_onendid);
    if (o && o->IsDerivedFrom(TRActorFactoryInstance.m_nType)) TRSend(static_cast<VKBrick *>(o), TRMSG_PATHEND);
  }
  VKBrick *owner = GetOwner();
  owner->mtx.m_Value.t = p;
  owner->InvalidatePos(0);
}

void JQSplineMoveAct::Face() {
  VKBrick *target = TRBrickOf(m_target);
  if (!target) return;
  VKBrick *owner = GetOwner();
  const VKVect P = owner->mtx.m_Value.t;
  VKVect Q = target->GetAbsMatrix().t;
  VKVect Z = Q - P;
  Z.Normalize();
  // X is level and at right angles to the view direction: Z = (0, 0, 1) gives X = (1, 0, 0) and Y
  // = (0, 1, 0).
  VKVect X{Z.z, 0.0f, -Z.x};
  X.Normalize();
  VKVect Y;
  Y.CrossProduct(Z, X);
  VKMatrix R;
  R.Create(X, Y, Z, P);
  // Starting from the saved orientation each time keeps the turns from adding up over frames.
  owner->mtx.m_Value.Multiply3x3(m_mtx, R);
  owner->InvalidatePos(0);
}
