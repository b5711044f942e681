// The player camera act and its helpers.
#include "GAME/player/camera.h"

#include <algorithm>
#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/appl.h"
#include "GAME/player/ctrl.h"
#include "GAME/core/dmisc.h"
#include "GAME/core/envirfx.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/zuvogame.h"
#include "VK/vkbrick.h"
#include "VK/vkcamera.h"
#include "VK/vkconecrt.h"
#include "VK/vkfog.h"
#include "VK/vkgame.h"
#include "VK/vkinput.h"
#include "VK/vkprim.h"
#include "VK/vksfx.h"
#include "VK/vksstor.h"

// --- registration -------------------------------------------------------------------

TRDaroderCamera *trZuvoCameraControl = nullptr;

TRDaroderCameraFactory TRDaroderCameraFactoryInstance("TRDaroderCamera", VKCamera::Factory);
VKBuiltinBrickFactory<TRCamDrawPoint, TRCamDrawPointProps> TRCamDrawPointFactoryInstance("TRCamDrawPoint",
                                                                                        &VKStdBrickFactoryInstance);
TRSetCreationLenFactory TRSetCreationLenFactoryInstance("TRSetCreationLen", VKCamera::Factory);
TRShakeDolphCamFactory TRShakeDolphCamFactoryInstance("TRShakeDolphCam", VKCamera::Factory);

VK_REGISTER_FIELDS(TRDaroderCamera, TR_DAROCAM_FIELDS)
VK_REGISTER_FIELDS(TRCamDrawPoint, TR_CAMDRAWPOINT_FIELDS)
VK_REGISTER_FIELDS(TRShakeDolphCam, TR_SHAKECAM_FIELDS)

TRDaroderCameraProps::TRDaroderCameraProps() { TR_DAROCAM_FIELDS(VK_FIELD_DEFAULT) }
TRDaroderCamera::TRDaroderCamera() { TR_DAROCAM_FIELDS(VK_FIELD_DEFAULT) }
TRCamDrawPointProps::TRCamDrawPointProps() { TR_CAMDRAWPOINT_FIELDS(VK_FIELD_DEFAULT) }
TRCamDrawPoint::TRCamDrawPoint() { TR_CAMDRAWPOINT_FIELDS(VK_FIELD_DEFAULT) }
TRShakeDolphCamProps::TRShakeDolphCamProps() { TR_SHAKECAM_FIELDS(VK_FIELD_DEFAULT) }
TRShakeDolphCam::TRShakeDolphCam() { TR_SHAKECAM_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *TRDaroderCamera::GetActFactory() { return &TRDaroderCameraFactoryInstance; }
VKActFactory *TRDaroderCamera::Factory() { return &TRDaroderCameraFactoryInstance; }
VKBrickFactory *TRCamDrawPoint::GetBrickFactory() { return &TRCamDrawPointFactoryInstance; }
VKBrickFactory *TRCamDrawPoint::Factory() { return &TRCamDrawPointFactoryInstance; }
VKActFactory *TRSetCreationLen::GetActFactory() { return &TRSetCreationLenFactoryInstance; }
VKActFactory *TRShakeDolphCam::GetActFactory() { return &TRShakeDolphCamFactoryInstance; }

const TRDaroderCameraProps &TRDaroderCamera::Props() const {
  return VKTemplateOf<TRDaroderCameraProps>(this, TRDaroderCameraFactoryInstance);
}

// --- player camera ----------------------------------------------------------------------

namespace {
constexpr float kPull = 0.98f;          // drawn position's share of the offset (modes 0, 1, 3)
constexpr float kLookStep = 0.174533f;  // look-around turn per 1/30 s
// Stick values within 4096 of the centre count as zero. The ramp starts from 0 at that edge and
// reaches a quarter turn at 4096 + 12288 = 16384; a value of 10240 gives half of that, pi/4.
constexpr float kDeadZone = 4096.0f;
constexpr float kAxisSpan = 12288.0f;

float Sign(float a) { return a < 0 ? -1.0f : 1.0f; }

// Turns an offset along m's own axes into a position. Moving a copy leaves the caller's matrix as
// it was.
VKVect Moved(const VKMatrix &m, float x, float y, float z) {
  VKMatrix c = m;
  c.Trans(VKVect{x, y, z, 0});
  return c.t;
}

// Steps a look-around angle toward its target: at most step, never past it,
// first shifted by a whole turn when more than pi away.
void StepAngle(float &a, float target, float step) {
  // The shift makes the angle take the short way round: from 3.0 to a target of -3.0 the angle
  // first becomes about -3.28, then climbs 0.28 instead of falling 6.0.
  if (a - target > TR_PI)
    a -= TR_2PI;
  else if (target - a > TR_PI)
    a += TR_2PI;
  if (a < target)
    a = std::min(a + step, target);
  else if (a > target)
    a = std::max(a - step, target);
}

// The camera's swept sphere, shared by every camera and made on first use.
VKPrimSphere *AvoidSphere() {
  // The radius of 0.1 must agree with the 0.1 by which CheckCameraMoving draws in the ends of a
  // sweep.
  static VKPrimSphere *sphere = [] {
    auto *s = new VKPrimSphere;
    s->r = 0.1f;
    s->damage = 1.0f;
    s->m_SensorGroup = 0;
    return s;
  }();
  return sphere;
}
}  // namespace

TRDaroderCamera::~TRDaroderCamera() {
  delete[] m_idDrawPoints;
  // Another camera may have taken over the global pointer, so it is cleared only when it still
  // names this one.
  if (trZuvoCameraControl == this) trZuvoCameraControl = nullptr;
}

// Looks the target up by id again on each call and refreshes m_pTarget. CheckCameraMoving hands
// that cached pointer to the sweep, so this has to run before it, as Execute does.
VKBrick *TRDaroderCamera::FindTarget() {
  m_pTarget = TRBrickOf(m_idTarget);
  return m_pTarget;
}

void TRDaroderCamera::RelPos(const VKMatrix &tm, float hf, float df, float sf, VKVect &pos,
                             VKQuaternion &ang) const {
  float h = hf * m_Height, d = df * m_Distance, sd = sf * m_Side;
  pos = Moved(tm, sd, h, d);
  VKMatrix r = tm;
  // The frame is turned from the offset position toward the point m_ViewHeight above the target.
  // With side 0, height 3, distance 4 and view height 0 the yaw is 0 and the pitch atan2(3, 4),
  // about 0.64 rad.
  r.YRot(atan2f(-sd, d));
  r.XRot(atan2f(h - m_ViewHeight, sqrtf(sd * sd + d * d)));
  float rx = 0, ry = 0, rz = 0;
  r.GetRotation(rx, ry, rz);
  ang.FromRot(-rx, ry + TR_PI, -rz);
}

// Writes the orientation in m_MyAng with a position given by the caller, since the drawn position
// differs from m_MyPos. The w of the old translation is kept, and InvalidatePos has to follow
// because the matrix is written directly.
void TRDaroderCamera::WriteMatrix(const VKVect &drawn) {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  VKVect t = drawn;
  t.w = owner->mtx.m_Value.t.w;
  m_MyAng.ToMatrix(owner->mtx.m_Value, t);
  owner->InvalidatePos(0);
}

void TRDaroderCamera::MoveToTarget(float heightFactor, float distanceFactor, float sideFactor) {
  VKBrick *target = FindTarget();
  if (!target) return;
  RelPos(target->GetAbsMatrix(), heightFactor, distanceFactor, sideFactor, m_MyPos, m_MyAng);
  WriteMatrix(m_MyPos);
  // After the jump the next Execute starts from rest: its step limit then allows at most
  // m_MaxAccel * dt.
  m_LastSpeed = 0;
  m_LastRate = 1;
}

void TRDaroderCamera::CalcRelPos(VKMatrix &m, float heightFactor, float distanceFactor, float sideFactor) {
  // m is both the target's frame on entry and the camera's matrix on return, so the result is
  // gathered in locals before m is overwritten.
  VKVect pos;
  VKQuaternion ang;
  RelPos(m, heightFactor, distanceFactor, sideFactor, pos, ang);
  ang.ToMatrix(m, pos);
}

void TRDaroderCamera::LookAtTarget() {
  VKBrick *target = FindTarget();
  if (!target) return;
  float v = m_State == TRCAM_REMOTE ? (float)m_RemViewHeight : (float)m_ViewHeight;
  VKVect look = Moved(target->GetAbsMatrix(), 0, v, 0);
  // Only m_MyAng changes here; the brick gets the new orientation when Execute next writes its
  // matrix.
  m_MyAng.FromDir(look - m_MyPos, 0);
}

int TRDaroderCamera::CheckCameraMoving(VKVect &from, VKVect &to, int shrink) {
  if (!vkpGame) return 0;
  VKVect a = from, b = to;
  // A sweep of length 1 is tested over its middle 0.8, so the sphere does not touch what lies just
  // at either end. A length of 0 takes the second branch and avoids the division.
  if (shrink) {
    VKVect w = to - from;
    float len = w.GetLength();
    // Past 0.2 the ends move in by the sphere's radius; a shorter sweep is
    // scaled by half its own length.
    VKVect o = len > 0.2f ? w * (0.1f / len) : w * (len * 0.5f);
    a += o;
    b -= o;
  }
  VKPrimSphere *sphere = AvoidSphere();
  // The sphere is shared, so the group is set anew before each sweep. On a hit the caller reads
  // the fraction of the path from vkpGame->m_cinfo.time.
  sphere->m_AttackGroup = (int32_t)m_AvoidCamera;
  VKMatrix m0, m1;
  m0.MakeIdentity();
  m1.MakeIdentity();
  m0.t = VKVect{a.x, a.y, a.z, 1};
  m1.t = VKVect{b.x, b.y, b.z, 1};
  return vkpGame->CheckColliAttacking(sphere, 1, &m0, &m1, m_AvoidCamera, m_pTarget, VKCOLI_SEARCH, 14) ? 1 : 0;
}

// Collects the ids of the draw points in the map's templates, counting first and filling second;
// both passes must use the same test or the array would not fit. Ids are kept rather than
// pointers, and Execute looks each one up and skips those with no live brick. Every early return
// leaves a count of 0.
void TRDaroderCamera::SearchCamDrawingPoints() {
  delete[] m_idDrawPoints;
  m_idDrawPoints = nullptr;
  m_DrawPointNum = 0;
  VKBrickProps *root = vkpGame ? vkpGame->GetMapRoot() : nullptr;
  if (!root) return;
  const int32_t type = TRCamDrawPointFactoryInstance.m_nType;
  int32_t n = 0;
  for (VKBrickProps *t = root; t; t = t->GetNextPO(root))
    if (t->m_nType == type) n++;
  if (!n) return;
  m_idDrawPoints = new int32_t[(size_t)n];
  for (VKBrickProps *t = root; t; t = t->GetNextPO(root))
    if (t->m_nType == type) m_idDrawPoints[m_DrawPointNum++] = t->m_nID;
}

// One frame runs from intent to picture. The button sets m_State, from which the effective mode is
// derived; the mode picks the aim P. Q is P after easing, step limit and wall avoidance, and
// becomes m_MyPos. L is Q scaled about the target plus the temporary offset, and is what gets
// drawn. D is the wanted orientation seen from L, toward which m_MyAng eases. The order matters,
// since later steps use the old values until the bookkeeping overwrites them.
void TRDaroderCamera::Execute() {
  // 1. Setup.
  VKBrick *owner = GetOwner();
  if (!owner) return;
  VKCamera *camera = owner->IsDerivedFrom(VKCamera::Factory()->m_nType) ? static_cast<VKCamera *>(owner) : nullptr;
  VKBrick *target = FindTarget();
  if (!target) return;
  DolphCtrl *player = nullptr;
  for (VKAct *a = target->GetFirstAct(); a; a = a->GetNext())
    if (a->IsDerivedFrom(DolphCtrlFactoryInstance.m_nType)) {
      player = static_cast<DolphCtrl *>(a);
      break;
    }
  VKBrick *enemy = GetEnemy();
  const VKMatrix &tm = target->GetAbsMatrix();
  const VKVect T = tm.t;
  // Depth is the target's height over the water and is negative below it: at y 5 with depth -3 the
  // surface lies at 8. A target that is no TRActor counts as having no water.
  float depth = target->IsDerivedFrom(TRActor::Factory()->m_nType) ? static_cast<TRActor *>(target)->m_depth
                                                                     : TR_NO_WATER;
  const bool depthValid = depth > TR_NO_WATER;
  const bool nearSurface = depthValid && -20 < depth && depth < 30;
  if (depthValid && camera) camera->m_WaterLevel = T.y - depth;
  const bool tailWalk = player && player->m_nState == DS_TAILWALK;
  // ft adds up hold and idle times, dt scales the steps of a frame, and dr turns a step back into
  // a speed.
  const float ft = vkActFrameTime, dt = vkActDTimeDiff, dr = vkActDRateDiff;
  const bool movie = vkpGame && vkpGame->IsMovie();
  VKInput *in = vkpGame ? vkpGame->GetInput(0) : nullptr;
  const uint32_t button = in ? in->button : 0;

  // 2. The camera button: a tap toggles the remote view, a hold near the
  // surface the surface view.
  bool changed = false;
  const bool held = (button & CC_CHCAM) && !m_Blocking && !movie;
  // Clearing the time before the tap test keeps a press cut off by a block or a movie from
  // counting as a tap.
  if (m_Blocking || movie) m_LastPressed = 0;
  if (!held && 0 < m_LastPressed && m_LastPressed < TRCAM_HOLD) {
    m_State = m_State == TRCAM_FOLLOW ? TRCAM_REMOTE : TRCAM_FOLLOW;
    changed = true;
  }
  // True in the one frame where the hold time passes TRCAM_HOLD, so a long hold switches once. By
  // the release the time is past the limit, so no tap follows.
  if (held && nearSurface && m_LastPressed <= TRCAM_HOLD && TRCAM_HOLD < m_LastPressed + ft) {
    m_State = m_State == TRCAM_SURFACE ? TRCAM_FOLLOW : TRCAM_SURFACE;
    changed = true;
  }
  // Outside the band the surface view is dropped without the sound. This also means the surface
  // mode below has a valid depth to work with.
  if (!nearSurface && m_State == TRCAM_SURFACE) m_State = TRCAM_FOLLOW;
  m_LastPressed = held ? m_LastPressed + ft : 0;
  if (changed) TRPlayStaticSound(m_idsStateChange, 0, 1000);

  // 3. Rates and the surface band.
  float posRate = m_State == TRCAM_REMOTE ? m_RemPosInflex : m_PosInflex;
  float angRate = m_State == TRCAM_REMOTE ? m_RemAngInflex : m_AngInflex;
  float aboveH = m_AboveWater, minH = 0, maxH = m_TopDistance;
  int32_t fixLook = 0;
  // Starting from m_MyPos makes a fixed mode without a draw point, as TempStateFix gives, hold the
  // camera where it is.
  VKVect fixDir, viewOffset, fixPos = m_MyPos;
  int normal = 1;

  // 4. The effective mode.
  int32_t mode = m_State;
  if (!m_Blocking) {
    // Draw points and the automatic surface view replace only modes below 2. A draw point found
    // here sets TRCAM_FIXED, which then fails the second test, so it wins over the surface view.
    if (mode < 2) {
      TRCamDrawPoint *best = nullptr;
      float bestD2 = 0;
      VKVect bestPos;
      for (int32_t i = 0; i < m_DrawPointNum; i++) {
        VKBase *o = VKBase::GetObj(m_idDrawPoints[i]);
        if (!o || o->GetMainType() != VK_MAINTYPE_BRICK || !o->IsDerivedFrom(TRCamDrawPointFactoryInstance.m_nType))
          continue;
        auto *p = static_cast<TRCamDrawPoint *>(o);
        if (p->m_Drawing == 0) {
          p->m_idletime = 0;
          continue;
        }
        const VKMatrix &pm = p->GetAbsMatrix();
        VKVect trig;
        pm.Trf(VKVect{p->m_OffsetX, p->m_OffsetY, p->m_OffsetZ, 0}, trig);
        float d2 = (trig - T).GetLength2();
        // The range is measured from the offset trigger spot, while the camera goes to the point
        // itself. Leaving the range or switching the point off resets its idle time, which makes a
        // timed-out point usable again.
        if (d2 >= p->m_Range * p->m_Range) {
          p->m_idletime = 0;
          continue;
        }
        p->m_idletime += ft;
        // A limit of 0 or less means the point never times out. Otherwise it is passed over once
        // the target has been in range for m_MaxIdleTime.
        if (!(p->m_MaxIdleTime <= 0 || p->m_idletime < p->m_MaxIdleTime)) continue;
        const VKVect &wp = pm.t;
        // Of points at the same place the one with the smaller range wins, so a range of 5 beats
        // one of 20 while the target is inside both. Between different places the nearer trigger
        // wins, and the later in the list on a tie.
        if (best && wp.x == bestPos.x && wp.y == bestPos.y && wp.z == bestPos.z) {
          if (p->m_Range < best->m_Range) {
            best = p;
            bestD2 = d2;
          }
        } else if (!best || d2 <= bestD2) {
          best = p;
          bestD2 = d2;
          bestPos = wp;
        }
      }
      if (best) {
        const VKMatrix &pm = best->GetAbsMatrix();
        mode = TRCAM_FIXED;
        fixPos = pm.t;
        fixDir = pm.vz;
        fixLook = best->m_FixViewAngle;
        const VKVect &vo = best->m_ViewOffset;
        viewOffset = VKVect{vo.x, vo.y, -vo.z, 0};
      }
    }
    if (mode < 2 && depthValid && depth + 1.7f > 0) {
      mode = TRCAM_SURFACE;
      // The depth cancels out in the aim's height: T.y - depth + depth + 1.7 puts the camera 1.7
      // above the target. In a tail walk a positive m_AboveW_TWF keeps the height constant over
      // the water instead.
      aboveH = tailWalk && m_AboveW_TWF > 0 ? (float)m_AboveW_TWF : depth + 1.7f;
      minH = m_TopFollowMin;
      maxH = m_TopFollowMax;
    }
  }
  // Tested outside the blocking check, so the temporary fix overrides a blocked state too.
  if (m_TempStateFix) mode = TRCAM_FIXED;
  // The follow blend can only fall from m_LastRate, so each change of mode has to lift it back to
  // 1.
  if (mode != m_OldTempState) m_LastRate = 1;
  m_OldTempState = mode;

  // 5. Look-around.
  float yawT = 0, pitchT = 0;
  if (mode == TRCAM_FOLLOW && !movie) {
    // A half turn can be reached from either side; taking the side the angle is already on lets
    // the turn go on in the same direction.
    const float back = m_PanoramaY < 0 ? -TR_PI : TR_PI;
    if (button & CC_LOOKPRESS) {
      yawT = back;
    } else {
      if ((button & CC_LOOKL) && (button & CC_LOOKR))
        yawT = back;
      else if (button & CC_LOOKL)
        yawT = TR_PI / 2;
      else if (button & CC_LOOKR)
        yawT = -TR_PI / 2;
      else if (in && in->axis && in->m_nNumAxes > 3) {
        float a = (float)in->axis[3];
        if (std::fabs(a) > kDeadZone) yawT = -(a - kDeadZone * Sign(a)) * (TR_PI / 2) / kAxisSpan;
      }
      if (in && in->axis && in->m_nNumAxes > 4) {
        float b = (float)in->axis[4];
        if (std::fabs(b) > kDeadZone) pitchT = (b - kDeadZone * Sign(b)) * (TR_PI / 2) / kAxisSpan;
      }
    }
  }
  // Outside the follow view, and in movies, both targets are 0, so the angles swing back at the
  // same speed.
  StepAngle(m_PanoramaY, yawT, kLookStep * dt);
  StepAngle(m_PanoramaX, pitchT, kLookStep * dt);
  if (m_PanoramaY != 0 || m_PanoramaX != 0) {
    // The further the look-around, the faster the easing: a quarter turn asks for a rate of at
    // least 0.6, and a half turn gives 1.2, cut to 1. The step limits are lifted too, or the
    // camera would lag behind the turn.
    float k = 1.2f * std::fabs(m_PanoramaY) / TR_PI + std::fabs(m_PanoramaX) / TR_PI;
    posRate = std::min(std::max(k, posRate), 1.0f);
    angRate = std::min(std::max(k, angRate), 1.0f);
    normal = 0;
  }

  // 6. The look frame.
  VKMatrix F = tm;
  F.YRot(m_PanoramaY);
  F.XRot(m_PanoramaX);
  const VKVect heading = TRUnitW0(F.vz);
  const VKVect N = Moved(F, m_Side, m_Height, m_Distance);
  // Entering the remote view sets the anchor once. Later frames take it from the previous aim, so
  // the camera trails the target at a constant distance without turning with it.
  if (changed && m_State == TRCAM_REMOTE) m_OldCPos = Moved(F, m_RemSide, m_RemHeight, m_OverridedRemDistance);

  // 7. The aim.
  VKVect P;
  switch (mode) {
    case TRCAM_FOLLOW:
      if (enemy) {
        VKVect e = enemy->GetAbsMatrix().t - T;
        if (e.Normalize() == 0) e = VKVect{0, 1, 0, 0};
        // The camera aims along the line through enemy and target, with the height fading out as
        // that line gets steep: full for a level enemy, none for one straight above. An enemy
        // exactly on the target is treated as straight above.
        P = T - e * m_Distance;
        P.y += (1 - std::fabs(e.y)) * m_Height;
        posRate = m_EnemyInflex;
      } else {
        P = N;
        // The heading is all zeros in the first frame after activation, so no turn is measured
        // then. Later a quick turn raises the rate in step with the change of heading.
        if (m_OldDDir.x != 0 || m_OldDDir.y != 0 || m_OldDDir.z != 0)
          posRate = std::min(posRate + (heading - m_OldDDir).GetLength() * dr, 1.0f);
      }
      break;
    case TRCAM_REMOTE: {
      VKVect rem{m_RemSide, m_RemHeight, m_OverridedRemDistance, 0};
      VKVect d = m_OldCPos - T;
      // An anchor on the target itself keeps the camera where it is.
      if (d.Normalize() == 0)
        P = m_MyPos;
      else
        P = T + d * rem.GetLength();
      break;
    }
    case TRCAM_FIXED:
      P = fixPos;
      break;
    case TRCAM_SURFACE: {
      // In the follow state with the target under water the ideal follow position gives the
      // direction, otherwise the camera's own. Only the horizontal distance is forced between minH
      // and maxH: 15 with a maximum of 10 gives a factor of 2/3, and 0 stays as it is.
      VKVect base = m_State == TRCAM_FOLLOW && depth < 0 ? N : m_MyPos;
      VKVect v = base - T;
      float h = sqrtf(v.x * v.x + v.z * v.z);
      float f = h > maxH ? maxH / h : (0 < h && h < minH) ? minH / h : 1.0f;
      P = VKVect{T.x + f * v.x, T.y - depth + aboveH, T.z + f * v.z, 0};
      break;
    }
    default:
      if (debugptr) debugptr->ShowAsc(80, 80, "HANGING");
      P = owner->GetAbsMatrix().t;
      break;
  }

  // 8. Position easing with the step limit.
  const VKVect oldPos = m_MyPos;
  // The power makes the easing independent of frame length: a rate of 0.2 covers 0.2 of the way at
  // dt 1 and 0.36 at dt 2, the same as two single steps.
  float r = std::min(1.0f, 1 - powf(1 - posRate, dt));
  VKVect Q = m_MyPos + (P - m_MyPos) * r;
  // The camera may move 15% of its distance to the target per unit of dt plus the target's own
  // move, but no faster than its last speed plus m_MaxAccel. At distance 10, dt 1 and a target
  // move of 0.3 the first bound is 1.8.
  float limit = 0.15f * (T - m_MyPos).GetLength() * dt + (T - m_OldFPos).GetLength();
  limit = std::min(limit, (m_LastSpeed + m_MaxAccel) * dt);
  auto clamp = [&](VKVect &q) {
    float step = (q - m_MyPos).GetLength();
    if (limit < step) q = m_MyPos + (q - m_MyPos) * (limit / step);
  };
  // After a frame that met a wall, or while looking around, the eased position is not limited. The
  // counter then starts again for this frame's hits.
  if (m_OldColli == 0 && normal) clamp(Q);
  m_OldColli = 0;

  // 9. Wall avoidance.
  float pull = 1;
  if (mode == TRCAM_FOLLOW || mode == TRCAM_REMOTE || mode == TRCAM_SURFACE) {
    pull = kPull;
    VKVect from = T;
    // Each hit pulls Q toward the target to the fraction the sweep reached. If that jump exceeds
    // the limit it is shortened, and the shortened position may be blocked again, hence the
    // repeat, up to 8 times.
    for (int i = 0; i < 8 && CheckCameraMoving(from, Q, 1); i++) {
      m_OldColli++;
      Q = T + (Q - T) * vkpGame->m_cinfo.time;
      if ((Q - m_MyPos).GetLength() <= limit) break;
      clamp(Q);
    }
  }

  // 10. Bookkeeping and the drawn position.
  float approach = ((m_OldDPos - oldPos).GetLength() - (N - Q).GetLength()) * dr;
  m_MyPos = Q;
  m_OldFPos = T;
  m_OldDPos = N;
  m_OldCPos = P;
  m_OldDDir = heading;
  m_LastSpeed = (Q - oldPos).GetLength() * dr;
  float dist = (Q - T).GetLength();
  // These factors affect the drawn position only and do not feed into the next frame's easing. At
  // distance 1 with a minimum of 2, g is 2 and the camera is drawn 1.96 from the target. A
  // distance of 0 leaves g at 1.
  float g = 0 < dist && dist < m_MinTgtDist ? m_MinTgtDist / dist : 1.0f;
  VKVect L = T + (Q - T) * (g * pull);
  L += m_TempOffset;
  // The offset lasts one frame, so a caller such as the shake act has to set it again each time.
  m_TempOffset = VKVect{};

  // 11. The aimed orientation.
  VKQuaternion D;
  if (mode == TRCAM_FOLLOW && enemy) {
    VKVect V = Moved(F, 0, m_ViewHeight, 0);
    D.FromDir((enemy->GetAbsMatrix().t + V) / 2 - L, 0);
  } else if (mode == TRCAM_FOLLOW) {
    // The angles use the camera's real distance along the heading, not the configured one, so they
    // fit while it is still catching up.
    float proj = heading * (oldPos - T);
    VKMatrix F2 = F;
    F2.YRot(atan2f(-m_Side, proj));
    F2.XRot(atan2f(m_Height - m_ViewHeight, sqrtf(m_Side * m_Side + proj * proj)));
    float rx = 0, ry = 0, rz = 0;
    F2.GetRotation(rx, ry, rz);
    VKQuaternion q1, q2;
    q1.FromRot(-rx, ry + TR_PI, -rz);
    q2.FromDir(Moved(F2, 0, m_ViewHeight, 0) - L, 0);
    VKVect off{m_Side, m_Height, m_Distance, 0};
    // t blends the frame's orientation with a direct look at the target. With an offset length of
    // 5 and ratio 1, an approach of 0.015 gives 0.5, which also raises an angRate of 0.2 to 0.3.
    // The cap at m_LastRate lets t only fall until something resets it to 1.
    float t = approach / (off.GetLength() * 0.006f * m_LookAtRatio);
    t = std::max(std::min(t, m_LastRate), 0.0f);
    angRate = std::min(angRate * (1 + t), 1.0f);
    m_LastRate = t;
    D.Interpolate(q1, q2, t);
  } else if (mode == TRCAM_SURFACE) {
    D.FromDir(T - L, 0);
  } else {
    float v = m_State == TRCAM_REMOTE ? (float)m_RemViewHeight : (float)m_ViewHeight;
    if (fixLook) {
      D.FromDir(fixDir, 0);
    } else {
      VKMatrix Fl = F;
      float rx = 0, ry = 0, rz = 0;
      Fl.GetRotation(rx, ry, rz);
      // Taking out the roll keeps the view offset upright while the target rolls.
      Fl.ZRot(-rz);
      VKVect V = Moved(Fl, viewOffset.x, v + viewOffset.y, viewOffset.z);
      D.FromDir(V - L, 0);
    }
  }

  // 12. Orientation easing, then the brick and the cone creators.
  float a = 1 - powf(1 - angRate, dt);
  float diff = m_MyAng.GetDiffLen(D);
  // Outside look-around the turn is held to 0.1 per unit of dt: a difference of 1 with a share of
  // 0.3 is cut to 0.1. A difference of 0 never reaches the division.
  if (a * diff > 0.1f * dt && normal) a = 0.1f * dt / diff;
  a = std::min(a, 1.0f);
  m_MyAng.Interpolate(D, a);
  m_MyAng.CalcW();
  WriteMatrix(L);
  GameTrace("camera mode %d pos %.4f %.4f %.4f", (int)mode, (double)L.x, (double)L.y, (double)L.z);
  // Has to come after WriteMatrix, because it reads the camera's new height.
  SetCreationLen(camera);
}

void TRDaroderCamera::OnActivate() {
  VKBrick *owner = GetOwner();
  VKBrick *target = FindTarget();
  VKMatrix zuvo, cam;
  zuvo.MakeIdentity();
  cam.MakeIdentity();
  const bool hasZuvo = vkStorage.Restore("ZUVOPos", 0, &zuvo, (int32_t)sizeof zuvo) != 0;
  bool found = false;
  // 1.-2. The camera's matrix: behind the stored player after an entry, else
  // as stored by the last backup.
  if (vkStorage.Restore("TPVCamRel", VKStaticStorage::kLevelScoped, nullptr, 0)) {
    vkStorage.Delete("TPVCamRel");
    if (hasZuvo) {
      cam = zuvo;
      CalcRelPos(cam, 1, 1, 1);
      found = true;
    }
  }
  if (!found && vkStorage.Restore("TPVCamPos", 2, &cam, (int32_t)sizeof cam)) {
    vkStorage.Delete("TPVCamPos");
    found = true;
  }
  // 3.-4.
  if (found && owner) {
    owner->mtx.m_Value = cam;
    owner->InvalidatePos(0);
    owner->SetOldMatrix(nullptr);
    if (vkpGame) vkpGame->mtxCamera = owner->GetAbsMatrix();
  }
  if (hasZuvo && target) {
    target->mtx.m_Value = zuvo;
    target->InvalidatePos(0);
    target->SetOldMatrix(nullptr);
  }
  // 5. A fresh start from where the camera is.
  if (owner) {
    m_MyPos = owner->mtx.m_Value.t;
    m_MyAng.FromMatrix(owner->mtx.m_Value);
  }
  m_MyPos.w = 0;
  // The zero m_OldDDir tells the first Execute that there is no earlier heading to compare with.
  m_OldDPos = m_OldFPos = m_OldDDir = m_TempOffset = VKVect{};
  m_OldCPos = m_MyPos;
  m_LastSpeed = 0;
  m_LastRate = 1;
  m_State = m_TempStateFix = m_Blocking = m_OldColli = 0;
  m_LastPressed = m_PanoramaX = m_PanoramaY = 0;
  // 6.
  SearchCamDrawingPoints();
  trZuvoCameraControl = this;
}

void TRDaroderCamera::OnDeactivate() {
  delete[] m_idDrawPoints;
  m_idDrawPoints = nullptr;
  m_DrawPointNum = 0;
  trZuvoCameraControl = nullptr;
}

void TRDaroderCamera::OnBackup() {
  VKBrick *owner = GetOwner();
  // Stores the drawn matrix of the brick, which OnActivate reads back under the same key, not
  // m_MyPos.
  if (owner) vkStorage.Backup("TPVCamPos", 2, (int32_t)sizeof(VKMatrix), &owner->mtx.m_Value);
}

void TRDaroderCamera::SetState(int state, int blocking) {
  m_State = state;
  // While blocking is nonzero the button, the draw points and the automatic surface view are
  // ignored.
  m_Blocking = blocking;
}

void TRDaroderCamera::TempStateFix(int on) { m_TempStateFix = on; }

void TRDaroderCamera::SetPos(VKVect &pos, int look) {
  m_MyPos = pos;
  if (look) LookAtTarget();
}

void TRDaroderCamera::GetPos(VKVect &out) const { out = m_MyPos; }

void TRDaroderCamera::SetRotation(VKMatrix &m) { m_MyAng.FromMatrix(m); }

void TRDaroderCamera::SetTempOffset(VKVect &v) { m_TempOffset = v; }

// Keeping the id lets GetEnemy return null once the brick is gone, and the follow view then goes
// back to its normal aim.
void TRDaroderCamera::SetEnemy(VKBrick *b) { m_idEnemy = b ? b->GetID() : 0; }

VKBrick *TRDaroderCamera::GetEnemy() const {
  VKBase *o = VKBase::GetObj(m_idEnemy);
  return o && o->GetMainType() == VK_MAINTYPE_BRICK ? static_cast<VKBrick *>(o) : nullptr;
}

// --- creation lengths -------------------------------------------------------------------

void SetCreationLen(VKCamera *camera) {
  if (!camera) return;
  const VKMatrix &cm = camera->GetAbsMatrix();
  const float above = cm.t.y - camera->m_WaterLevel;
  const float fogEnd = above > 0 ? VKFog::m_UpperFogEnd : VKFog::m_LowerFogEnd;
  const bool twoLevel = (camera->m_CameraFlags & 0x400000) != 0;
  // With the flag set and the camera at or above the water, fog does not shorten the high length.
  const bool keepHigh = twoLevel && above >= 0;
  const float farPlane = camera->m_FarPlane;
  for (VKAct *a = camera->GetFirstAct(); a; a = a->GetNext()) {
    if (!(a->m_nFlags & VKF_ACTIVE)) continue;
    if (a->IsDerivedFrom(VKConeCreatorFactoryInstance.m_nType)) {
      const auto &t = VKTemplateOf<VKConeCreatorProps>(a, VKConeCreatorFactoryInstance);
      // A template length of 0 stands for the far plane. With a far plane of 500 and fog ending at
      // 200 the creator gets 200, or 500 when keepHigh holds.
      float len = t.m_Length != 0 ? (float)t.m_Length : farPlane;
      if (0 < fogEnd && fogEnd < len && !keepHigh) len = fogEnd;
      static_cast<VKConeCreator *>(a)->SetCreationLength(len);
    } else if (a->IsDerivedFrom(VKConeLevelCrtFactoryInstance.m_nType)) {
      const auto &t = VKTemplateOf<VKConeLevelCrtProps>(a, VKConeLevelCrtFactoryInstance);
      float lo = t.m_LengthLO != 0 ? (float)t.m_LengthLO : farPlane;
      float hi = t.m_LengthHI != 0 ? (float)t.m_LengthHI : farPlane;
      // A fog end of 0 or less limits neither length (no fog there).
      if (fogEnd > 0) lo = std::min(lo, fogEnd);
      if (0 < fogEnd && fogEnd < hi && !keepHigh) hi = fogEnd;
      float level = twoLevel ? (float)camera->m_WaterLevel : 0.0f;
      static_cast<VKConeLevelCrt *>(a)->SetCreationLength(lo, hi, level);
    }
  }
}

void TRSetCreationLen::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner || !owner->IsDerivedFrom(VKCamera::Factory()->m_nType)) return;
  auto *camera = static_cast<VKCamera *>(owner);
  float level = 0;
  // Where no water level is found the camera keeps its previous one.
  if (TREnvirDef::GetWaterLevel(camera->GetAbsMatrix().t, level)) camera->m_WaterLevel = level;
  SetCreationLen(camera);
}

// --- camera shake -------------------------------------------------------------------------

void TRShakeDolphCam::OnActivate() {
  m_tick = 0;
  VKBase *s = VKBase::GetObj(m_idSound);
  if (s && s->GetMainType() == VK_MAINTYPE_BRICK && s->IsDerivedFrom(VKSoundFactoryInstance.m_nType))
    static_cast<VKSound *>(s)->PlaySound(0);
  if (m_Period <= 0) m_Period = 1;
}

void TRShakeDolphCam::Execute() {
  VKBase *o = VKBase::GetObj(m_idDolphCam);
  m_pDolCam = o && o->GetMainType() == VK_MAINTYPE_ACT && o->IsDerivedFrom(TRDaroderCameraFactoryInstance.m_nType)
                  ? static_cast<TRDaroderCamera *>(o)
                  : nullptr;
  // Level data may bring a period of 0 after activation: taken as 1.
  const int32_t period = m_Period > 0 ? (int32_t)m_Period : 1;
  // The phase runs from 0 to 2 over a period and is folded back above 1, so the offset rises and
  // falls between 0 and m_Ampl. With a period of 10, tick 5 gives the peak and tick 6 gives 0.8.
  float phase = 2.0f * (float)(m_tick % period) / (float)period;
  // Ticks count runs, not time. With 2 loops of 10 the act ends at tick 21, and phase 0 makes its
  // last offset zero.
  if (m_Loop * period < m_tick) {
    Deactivate(1);
    phase = 0;
  }
  m_tick++;
  if (phase >= 1) phase = 2 - phase;
  VKVect off{0, phase * m_Ampl, 0, 0};
  if (m_pDolCam) m_pDolCam->SetTempOffset(off);
}
