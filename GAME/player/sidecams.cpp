// Camera acts for special views: the side camera, the sideline camera, the
// look-at act and the camera cut.
#include "GAME/player/sidecams.h"

#include <algorithm>
#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/player/camera.h"
#include "GAME/player/ctrl.h"
#include "GAME/core/ctrlmisc.h"
#include "VK/vkbrick.h"
#include "VK/vkcamera.h"
#include "VK/vkquat.h"
#include "VK/vksector.h"

// --- registration -------------------------------------------------------------------

SideCamFactory SideCamFactoryInstance("SideCam", VKCamera::Factory);
TRVolleyCamFactory TRVolleyCamFactoryInstance("TRVolleyCam", VKBrick::Factory);
JWLookAtFactory JWLookAtFactoryInstance("JWLookAt", VKBrick::Factory);
TRCutFactory TRCutFactoryInstance("TRCut", VKBrick::Factory);

// One field list serves for declaring, defaulting and registering the members, so a field added to
// the list reaches all three.
VK_REGISTER_TEMPLATE_FIELDS(SideCam, TR_SIDECAM_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(TRVolleyCam, TR_VOLLEYCAM_FIELDS)
VK_REGISTER_FIELDS(JWLookAt, JW_LOOKAT_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(TRCut, TR_CUT_FIELDS)

SideCamProps::SideCamProps() { TR_SIDECAM_FIELDS(VK_FIELD_DEFAULT) }
TRVolleyCamProps::TRVolleyCamProps() {
  TR_VOLLEYCAM_FIELDS(VK_FIELD_DEFAULT)
}
// The other acts here read their settings from a template; this one reads its own members in
// Execute, so the defaults are set on the act itself.
JWLookAt::JWLookAt() { JW_LOOKAT_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *SideCam::GetActFactory() { return &SideCamFactoryInstance; }
VKActFactory *TRVolleyCam::GetActFactory() { return &TRVolleyCamFactoryInstance; }
VKActFactory *JWLookAt::GetActFactory() { return &JWLookAtFactoryInstance; }
VKActFactory *TRCut::GetActFactory() { return &TRCutFactoryInstance; }

// --- side camera ------------------------------------------------------------------------

void SideCam::OnActivate() {
  m_vp.x = -10000;
  // Starts at the end of the count, so no blend runs on activation: Execute blends only for counts
  // from 1 to 19.
  m_Counter = 20;
  m_Old_V = VKVect{};
}

void SideCam::Execute() {
  VKBrick *owner = GetOwner();
  DolphCtrl *player = trZuvo && trZuvo->IsDerivedFrom(TRActor::Factory()->m_nType) ? trZuvoAct : nullptr;
  if (!owner || !player) return;
  const SideCamProps &t = VKTemplateOf<SideCamProps>(this, SideCamFactoryInstance);
  const VKVect P = trZuvo->mtx.m_Value.t;
  m_vp = P;
  const VKVect Q = owner->mtx.m_Value.t;
  // 1.-3. The aim: ahead of the player by its velocity, blended in from the
  // camera after a re-entry, at the camera's depth.
  VKVect v = player->m_v;
  v.z = 0;
  // The limit bounds the lead: with the default m_rvr of 10, a speed of 2 counts as 0.5 and the
  // aim lies 5 units ahead on that axis.
  v.x = std::min(std::max(v.x, -0.5f), 0.5f);
  v.y = std::min(std::max(v.y, -0.5f), 0.5f);
  VKVect T = P + v * t.m_rvr;
  // At the surface the aim is the player itself and the count is held at 0, which also skips the
  // blend. Back under water it climbs by one a frame.
  if (player->m_AirFlg) {
    T = P;
    m_Counter = 0;
  } else if (m_Counter < 20) {
    m_Counter++;
  }
  if (0 < m_Counter && m_Counter < 20) {
    // At a count of 5, k is 0.25: a quarter of the lead point and three quarters of the camera's
    // own place. At 20 the full lead point is used.
    const float k = (float)m_Counter / 20;
    T = T * k + Q * (1 - k);
  }
  // Set after the blend, which would otherwise mix the camera's depth into it.
  T.z = t.m_rz;
  // 4. Barriers and zones.
  if (VKBrick *sectors = TRBrickOf(t.m_Sectors)) {
    for (VKBrick *c = sectors->GetFirstChild(); c; c = c->GetNext()) {
      if (!c->IsDerivedFrom(VKSectorFactoryInstance.m_nType)) continue;
      auto *sec = static_cast<VKSector *>(c);
      const VKVect S = sec->GetAbsMatrix().t;
      const float minx = sec->minx, maxx = sec->maxx, miny = sec->miny, maxy = sec->maxy;
      const float xmin = S.x + minx, xmax = S.x + maxx, ymin = S.y + miny, ymax = S.y + maxy;
      // A bound of 0 makes the sector a barrier, and which bound is 0 gives the direction it
      // stops. With maxy 0, an aim rising past ymin is held there; with miny 0, one sinking past
      // ymax is.
      if (minx == 0 || maxx == 0 || miny == 0 || maxy == 0) {
        VKVect d = T - Q;
        // Both slopes are divided by below, so a camera level with its aim on one axis needs a
        // tiny offset.
        if (d.x == 0) d.x = 0.0001f;
        if (d.y == 0) d.y = 0.0001f;
        // Gives the x at which the line from camera to aim crosses height y. From (0, 5) to (7,
        // 12), a barrier at 8 is met at x = 3, and the aim becomes (3, 8) if that x lies inside
        // the sector.
        auto atY = [&](float y) { return Q.x + d.x * (y - Q.y) / d.y; };
        auto atX = [&](float x) { return Q.y + d.y * (x - Q.x) / d.x; };
        const bool upward = Q.y <= ymin && ymin < T.y;
        if (maxy == 0 && upward) {
          float x = atY(ymin);
          if (xmin <= x && x <= xmax) {
            T.x = x;
            T.y = ymin;
          }
        }
        if (!upward && miny == 0 && T.y < ymax && ymax <= Q.y) {
          float x = atY(ymax);
          if (xmin <= x && x <= xmax) {
            T.x = x;
            T.y = ymax;
          }
        }
        const bool rightward = Q.x <= xmin && xmin < T.x;
        if (maxx == 0 && rightward) {
          float y = atX(xmin);
          if (ymin <= y && y <= ymax) {
            T.x = xmin;
            T.y = y;
          }
        }
        if (!(maxx == 0 && rightward) && minx == 0 && T.x < xmax && xmax <= Q.x) {
          float y = atX(xmax);
          if (ymin <= y && y <= ymax) {
            T.x = xmax;
            T.y = y;
          }
        }
      } else if (xmin < P.x && P.x < xmax && ymin < P.y && P.y < ymax) {
        // Only a zone that is symmetrical about its brick on an axis centres on that axis, so a
        // lopsided zone leaves it free.
        if (maxx == -minx) {
          T.x = S.x;
          float &px = trZuvo->mtx.m_Value.t.x;
          // This moves the player brick itself, not just the aim. Each frame it covers a quarter
          // of the way: from 8 toward 0 it goes to 6. P is a copy, so later sectors still test the
          // place the frame began with.
          px = player->m_AirFlg ? S.x : 0.75f * px + 0.25f * S.x;
          trZuvo->InvalidatePos(0);
        }
        if (maxy == -miny) T.y = S.y;
      }
    }
  }
  // 5. The aim offset changes by at most 0.75 a frame.
  VKVect E = (T - Q) - m_Old_V;
  // An offset of 2 that would jump to 5 along one axis is cut to 2.75, so passing a barrier or
  // zone does not jerk the camera.
  if (E.GetLength() > 0.75f) {
    E.Normalize();
    T = Q + m_Old_V + E * 0.75f;
    T.w = 0;
  }
  // 6.-8. Eased toward the aim, kept near the player.
  VKVect Q2 = Q;
  PullVect(Q2, T, t.m_rr, t.m_rmin, t.m_rmax, 1);
  // Hard limits after the easing: with the player at x = 10, a camera at 4 is set to 6.5.
  if (P.x - Q2.x > 3.5f) Q2.x = P.x - 3.5f;
  if (P.x - Q2.x < -3.5f) Q2.x = P.x + 3.5f;
  if (P.y - Q2.y > 3) Q2.y = P.y - 3;
  if (P.y - Q2.y < -3) Q2.y = P.y + 3;
  // Measured from Q, the place before this frame's move, as in the limit above.
  m_Old_V = T - Q;
  VKVect &ot = owner->mtx.m_Value.t;
  // Written by component so that the w of the matrix row stays.
  ot.x = Q2.x;
  ot.y = Q2.y;
  ot.z = Q2.z;
  owner->InvalidatePos(0);
}

// --- sideline camera ----------------------------------------------------------------------

void TRVolleyCam::ScaleModels(float s) {
  const TRVolleyCamProps &t = VKTemplateOf<TRVolleyCamProps>(this, TRVolleyCamFactoryInstance);
  for (int32_t i = 0; i < t.m_ModelList.m_nCount; i++)
    if (VKBrick *b = TRBrickOf(t.m_ModelList.m_pArray[i])) {
      // Scales the matrix in place, so the effect adds up over calls: each factor has to be undone
      // by its inverse.
      b->mtx.m_Value.Scale(s);
      b->InvalidatePos(0);
    }
}

namespace {
// The scale of the model list: 0 in data counts as 1.
float VolleyScale(const TRVolleyCamProps &t) { return t.m_nScale == 0 ? 1.0f : (float)t.m_nScale; }
}  // namespace

void TRVolleyCam::OnActivate() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  const TRVolleyCamProps &t = VKTemplateOf<TRVolleyCamProps>(this, TRVolleyCamFactoryInstance);
  const VKVect &z = owner->mtx.m_Value.vz;
  // The direction is the horizontal part of the Z axis given a quarter turn. A Z axis of (0, 0, 1)
  // gives (-1, 0), a line along x.
  const float len = sqrtf(z.x * z.x + z.z * z.z);
  // A vertical Z axis gives no sideline: the point then stays where it is.
  m_ra = len > 0 ? -z.z / len : 0;
  m_rb = len > 0 ? z.x / len : 0;
  m_bBA = 1;
  if (VKBrick *board = TRBrickOf(t.m_idBoard)) board->Activate();
  m_bBA = 0;
  if (owner->IsDerivedFrom(TRCamDrawPoint::Factory()->m_nType)) static_cast<TRCamDrawPoint *>(owner)->m_Drawing = 1;
  ScaleModels(VolleyScale(t));
}

void TRVolleyCam::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner || !trZuvo) return;
  VKVect &o = owner->mtx.m_Value.t;
  const VKVect &p = trZuvo->mtx.m_Value.t;
  // The player's offset projected on the line. With direction (-1, 0), the point at the origin and
  // the player at x = 5, z = 3, t is -5 and the point moves to x = 5, z = 0. The height stays.
  const float t = m_ra * (p.x - o.x) + m_rb * (p.z - o.z);
  o.x += t * m_ra;
  o.z += t * m_rb;
  owner->InvalidatePos(0);
}

void TRVolleyCam::OnDeactivate() {
  VKBrick *owner = GetOwner();
  const TRVolleyCamProps &t = VKTemplateOf<TRVolleyCamProps>(this, TRVolleyCamFactoryInstance);
  if (VKBrick *board = TRBrickOf(t.m_idBoard)) board->Deactivate();
  if (owner && owner->IsDerivedFrom(TRCamDrawPoint::Factory()->m_nType))
    static_cast<TRCamDrawPoint *>(owner)->m_Drawing = 0;
  // The inverse of the factor from OnActivate, so a scale of 2 is followed by 0.5.
  ScaleModels(1.0f / VolleyScale(t));
}

// --- look-at ------------------------------------------------------------------------------

void JWLookAt::Execute() {
  VKBrick *owner = GetOwner();
  VKBrick *target = TRBrickOf(m_idTarget);
  if (!owner || !target) return;
  float rx = 0, ry = 0, rz = 0;
  owner->mtx.m_Value.GetRotation(rx, ry, rz);
  const VKVect d = target->GetAbsMatrix().t - owner->GetAbsMatrix().t;
  const float pitch = atan2f(d.y, sqrtf(d.x * d.x + d.z * d.z));
  // A target along +z gives yaw 0 and one along +x gives -90 degrees; atan2f also copes with a
  // zero component.
  const float yaw = -atan2f(d.x, d.z);
  PullAngle(rx, pitch, m_rTurnRatio, m_aTurnSpeedMin, m_aTurnSpeedMax, 1);
  PullAngle(ry, yaw, m_rTurnRatio, m_aTurnSpeedMin, m_aTurnSpeedMax, 1);
  PullAngle(rz, 0, m_rTurnRatio, m_aTurnSpeedMin, m_aTurnSpeedMax, 1);
  VKMatrix &m = owner->mtx.m_Value;
  // The rotation is rebuilt from the three eased angles, in the order Y, X, Z, instead of being
  // turned further each frame.
  m.ClearRotation();
  m.YRot(ry);
  m.XRot(rx);
  m.ZRot(rz);
  owner->InvalidatePos(0);
}

// --- camera cut ---------------------------------------------------------------------------

void TRCut::OnActivate() {
  const TRCutProps &t = VKTemplateOf<TRCutProps>(this, TRCutFactoryInstance);
  m_t = 0;
  b1 = TRBrickOf(t.m_idPrev);
  b2 = TRBrickOf(t.m_idNext);
  VKBrick *owner = GetOwner();
  if (!b1 || !owner) return;
  b1m = b1->GetAbsMatrix();  // (b1m stays as it was without a start brick)
  // Puts the camera at the start pose at once, before the first Execute.
  owner->mtx.m_Value = b1m;
  owner->InvalidatePos(0);
}

void TRCut::Execute() {
  const TRCutProps &tp = VKTemplateOf<TRCutProps>(this, TRCutFactoryInstance);
  VKBrick *owner = GetOwner();
  // The bricks are looked up again: one deleted since activation is gone.
  b1 = TRBrickOf(tp.m_idPrev);
  b2 = TRBrickOf(tp.m_idNext);
  const int32_t time = tp.m_iTime;
  if (owner && b1 && b2 && trZuvo) {
    // A time of 0 or less cuts straight to the end pose.
    const float t = time > 0 ? (float)m_t / (float)time : 1.0f;
    const VKMatrix &m2 = b2->GetAbsMatrix();
    // The start is the matrix saved on activation, while the end is read anew each frame, so a
    // moving end brick is followed and a moving start brick is not.
    const VKVect pos = b1m.t + (m2.t - b1m.t) * t;
    VKMatrix look;
    look.MakeIdentity();
    look.LookAt(trZuvo->GetAbsMatrix().t - pos);
    VKQuaternion qL, q;
    qL.FromMatrix(look);
    // The first fifth turns from the start rotation to the view of the player: t = 0.1 gives a
    // weight of 0.5, and the weight reaches 1 at 0.2, so the change to the plain view has no step.
    if (t < 0.2f) {
      VKQuaternion q1;
      q1.FromMatrix(b1m);
      q.Interpolate(q1, qL, 5 * t);
    } else {
      q = qL;
    }
    // The second half turns from the player to the end rotation: t = 0.75 gives a weight of 0.5.
    if (t > 0.5f) {
      VKQuaternion q2;
      q2.FromMatrix(m2);
      q.Interpolate(q, q2, 2 * (t - 0.5f));
    }
    VKVect tr = pos;
    tr.w = owner->mtx.m_Value.t.w;
    q.ToMatrix(owner->mtx.m_Value, tr);
    owner->InvalidatePos(0);
  }
  // Counts even when a brick is missing, so the cut still ends.
  m_t++;
  // Tested after the increment, so the frame with t = 1 is shown: a time of 30 runs for counts 0
  // to 30, which is 31 frames.
  if (time < m_t) Deactivate(1);
}
