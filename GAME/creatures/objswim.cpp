// The path-swimming foe.
#include "GAME/creatures/objswim.h"

#include <algorithm>
#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/object.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkhandle.h"
#include "VK/vkpath.h"
#include "VK/vkquat.h"
#include "VK/vksfx.h"
#include "VK/vkskel.h"

namespace {
// Drives a foe that swims along a closed path of points, charges a visible player who comes into
// range, and then looks for its path again. Each Execute picks a wanted direction by state,
// corrects it for walls and obstacles, turns toward it at a limited rate, and takes thrust from
// the stroke animation before it poses the skeleton and steps the moving part. Messages and
// contacts arrive in between and change health, body bend and nose lift, which Execute then plays
// out. OnActivate has to run first, since it works out the drag, the probe length and the start
// angles.
VKBrickFactory *MovingOwner() { return VKMovingModel::Factory(); }

constexpr float kDegree = 0.0174533f;
// Seconds: the longest charge, the pause between two searches for a path point, and the time
// without steering to the goal after an obstacle.
constexpr float kChargeTime = 14.0f, kBackTime = 3.0f, kObstacleTime = 2.0f;
constexpr float kSlideTurn = 0.0261799f;  // largest correction of a wall slide, a frame
// 135 and 50 degrees, the angle limits for a sonar hit from the front and a charge from below.
constexpr float kFrontal = 2.3561945f, kFromBelow = 0.8726646f;
// Stroke keys: the cycle, its thrust part, the bends.
constexpr int32_t kStrokeFirst = 100, kStrokeLast = 139, kSideKey = 140, kUpKey = 141, kDownKey = 142;
// Stroke keys above this one add speed in Execute.
constexpr float kThrust = 117.0f;
// The nose bone, and the lift count at which the nose turns back down and pushes the player.
constexpr int32_t kNoseBone = 1, kNoseTop = 11;
// Collision groups: the probes', the sonar pulse's, the nose's.
constexpr int32_t kProbeGroup = 0x401, kSonarGroup = 0x20, kNoseGroup = 0x200;

const TRSwimerFoe2000Props &Tpl(const TRSwimerFoe2000 *a) {
  return VKTemplateOf<TRSwimerFoe2000Props>(a, TRSwimerFoe2000FactoryInstance);
}

// Gives null for an empty path too, so callers can count on at least one point.
const VKPropVectList *PathPoints(int32_t id) {
  auto *path = TRBrickAs<VKPath>(id, VKPathFactoryInstance.m_nType);
  return path && path->m_Points.m_nCount > 0 ? &path->m_Points : nullptr;
}

// The index is not checked; callers keep it between 0 and m_nCount - 1.
VKVect Point(const VKPropVectList &pts, int32_t i) {
  VKVect v = pts.m_pArray[i];
  v.w = 0;
  return v;
}
}  // namespace

TRSwimerFoe2000Factory TRSwimerFoe2000FactoryInstance("TRSwimerFoe2000", MovingOwner);
VK_REGISTER_FIELDS(TRSwimerFoe2000, TR_SWIMER_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(TRSwimerFoe2000, TR_SWIMER_TEMPLATE_FIELDS)

TRSwimerFoe2000::TRSwimerFoe2000() { TR_SWIMER_FIELDS(VK_FIELD_DEFAULT) }
TRSwimerFoe2000Props::TRSwimerFoe2000Props() {
  TR_SWIMER_FIELDS(VK_FIELD_DEFAULT)
  TR_SWIMER_TEMPLATE_FIELDS(VK_FIELD_DEFAULT)
}

VKActFactory *TRSwimerFoe2000::GetActFactory() { return &TRSwimerFoe2000FactoryInstance; }
VKActFactory *TRSwimerFoe2000::Factory() { return &TRSwimerFoe2000FactoryInstance; }

int32_t SwimerFoe2000Hnd(VKBrick *brick, int32_t code, float *args) {
  auto *a = TRFirstActAs<TRSwimerFoe2000>(brick, TRSwimerFoe2000FactoryInstance.m_nType);
  if (code == TRMSG_CHRG) {
    // The last argument covers the floats up to the end of the vector that HandleCharge reads. The
    // message is answered with 1 even when the first act is not a swimmer.
    if (a) a->HandleCharge(TRPayload(a, code, args, TRCHRG_VECTOR + 3));
    return 1;
  }
  // The type and the pulse's travel axis.
  if (code == TRMSG_SONR && a) a->HandleSonar(TRPayload(a, code, args, (int32_t)TRSONR_MATRIX + TRMATRIX_Z + 3));
  return 0;
}

// The skeleton has to be the brick's first child; otherwise the result is null and the foe swims
// without animation.
VKSkeletonModel *TRSwimerFoe2000::Fish() const {
  VKBrick *o = GetOwner();
  VKBrick *c = o ? o->GetFirstChild() : nullptr;
  return c && c->IsDerivedFrom(VKSkeletonModelFactoryInstance.m_nType) ? static_cast<VKSkeletonModel *>(c) : nullptr;
}

void TRSwimerFoe2000::OnActivate() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  const TRSwimerFoe2000Props &t = Tpl(this);
  m_Health = t.m_Health;
  m_State = PATROL;
  m_StTime = 0;
  m_CurIx = 0;
  m_Phase = (float)kStrokeFirst;
  m_Hold = 0;
  m_Speed = m_AngVeloY = m_AngVeloX = 0;
  float az;
  // Pitch and heading are kept as the master copy of the rotation. The roll is dropped, since
  // Execute rebuilds the matrix from the two angles.
  owner->GetAbsMatrix().GetRotation(m_AngX, m_AngY, az);
  // A half life of 0 leaves nothing of the speed a frame on (0.5 to an
  // infinite power); a negative one would give a factor above 1 (a speed
  // that grows by itself): then the speed does not decay.
  m_DragAlfa = t.m_VeloHalfLife > 0.0f    ? powf(0.5f, 1.0f / (t.m_VeloHalfLife * 30.0f))
               : t.m_VeloHalfLife == 0.0f ? 0.0f
                                          : 1.0f;
  // Makes m_VeloMaxLim the speed at which drag and full thrust balance. A half life of 1 s gives a
  // factor of 0.977 a frame; at a limit of 20 the thrust is 0.457, just what drag takes from 20.
  m_DragBeta = (1.0f - m_DragAlfa) * t.m_VeloMaxLim;
  m_Yavs = m_Xavs = 0;
  // Length of the slide probe, the diagonal of the two obstacle distances: 3 and 4 give 5.
  m_ZRad = sqrtf(t.m_Side * t.m_Side + t.m_Dist * t.m_Dist);
  m_ColTime = 0;
  m_NoseUp = 0;
  owner->SetMessageHandler(SwimerFoe2000Hnd);
  if (VKMovingPart *mp = owner->GetMovingPart()) {
    mp->MovingInit(owner, owner, VKVect{}, VKVect{}, VKMM_MOVING);
    // Execute writes the rotation itself, so the moving part is told not to turn the brick.
    mp->SetMMFlag(VKMM_NOROT);
  }
  if (VKSkeletonModel *fish = Fish()) fish->BeginSkel();
}

void TRSwimerFoe2000::OnDeactivate() {
  if (VKSkeletonModel *fish = Fish()) fish->EndSkel();
}

void TRSwimerFoe2000::HandleSonar(const float *msg) {
  VKBrick *owner = GetOwner();
  if (!owner || !msg || VKArgGetInt(msg[TRSONR_TYPE]) != 1) return;
  const float *z = msg + TRSONR_MATRIX + TRMATRIX_Z;
  // Compares the pulse's travel axis with the foe's forward axis. A pulse meeting it head-on gives
  // 180 degrees and counts; one from behind gives 0 and is ignored.
  if (VKClosedAngle(owner->mtx.m_Value.vz, VKVect{z[0], z[1], z[2], 0.0f}) < kFrontal) return;
  TRSetState(this, m_Health, m_Health - 1, "m_Health");
  PainOrDie();
}

void TRSwimerFoe2000::HandleCharge(const float *msg) {
  VKBrick *owner = GetOwner();
  if (!owner || !msg) return;
  const float *f = msg + TRCHRG_VECTOR;
  // The charge has to push along the foe's up axis, so from below. Written as a negated test, it
  // also turns away an angle that is not a number.
  if (!(VKClosedAngle(owner->mtx.m_Value.vy, VKVect{f[0], f[1], f[2], 0.0f}) < kFromBelow)) return;
  // Halves the health, rounding down: 5, 2, 1, 0.
  TRSetState(this, m_Health, m_Health >> 1, "m_Health");
  PainOrDie();
}

void TRSwimerFoe2000::PainOrDie() {
  // A random jerk of the body from -1 to 1: 0 gives -3.5 * 0.2857 = -1, and 7 gives 1. Execute
  // lets it fade as it draws both bends back to the turning rates.
  m_Yavs = (float)(VKNextRandom() & 7) - 3.5f;
  m_Yavs *= 0.2857143f;
  m_Xavs = (float)(VKNextRandom() & 7) - 3.5f;
  m_Xavs *= 0.2857143f;
  VKRequest(m_Health > 0 ? (int32_t)m_OnPain : (int32_t)m_OnDie, 1, 1);
}

void TRSwimerFoe2000::OnAutoCollision(VKColiInfo *info, int side) {
  VKBrick *owner = GetOwner();
  if (!info || !owner || (info->common_group & kSonarGroup)) return;
  // Without an explicit other side it is chosen by the side this brick took in the contact.
  const VKColiSide *other = info->other ? info->other : side == 2 ? &info->attack : &info->sensor;
  // The nose strikes when the touched root hangs directly under the player. A lift still running
  // blocks a new one, so one blow sends one push.
  if ((info->common_group & kNoseGroup) && trZuvo && other->root && other->root->GetParent() == trZuvo &&
      m_NoseUp == 0)
    NoseStart();
  // Passed on in any case, so the nose blow does not replace the normal collision response.
  if (VKMovingPart *mp = owner->GetMovingPart()) mp->OnCollision(info, side);
}

void TRSwimerFoe2000::NoseStart() {
  m_NoseUp = 2;
  m_NoseTa = 3;
  TRPlaySound(m_HitSnd, 0);
}

// Plays one step of the nose blow: the count goes 2, 5, 8, then on reaching 11 is set to 10, the
// push is sent, and it falls by 1 a frame to 0, where Execute stops calling. It has to run after
// the stroke pose is set and before SetMatrices.
void TRSwimerFoe2000::NoseHandle(VKSkeletonModel *fish) {
  if (VKBone *nose = fish ? fish->GetBone(kNoseBone) : nullptr) {
    VKQuaternion lift(VKVect{0.02f * (float)m_NoseUp, 0.0f, 0.0f, 0.0f});
    nose->m_qLocal = lift * nose->m_qLocal;
  }
  m_NoseUp += m_NoseTa;
  if (m_NoseUp < kNoseTop) return;
  m_NoseUp = 10;
  m_NoseTa = -1;
  VKBrick *owner = GetOwner();
  // The push for one frame along the foe's forward axis, based on at least 15 units a second so
  // that a slow foe still shoves.
  const VKVect push = owner->mtx.m_Value.vz * std::max(15.0f, m_Speed) * vkActFrameTime;
  TRSendVector(trZuvo, TRMSG_PUSH, push);
}

// Returns 1 in the frame a point is reached, within 1 unit, and moves on to the next, from the
// last back to the first. The direction still leads to the old point in that frame. Without a path
// it gives the present heading and 0, so BACK does not end.
int TRSwimerFoe2000::OnPath(const VKVect &pos, VKVect &dir) {
  const VKPropVectList *pts = PathPoints(m_Path);
  if (!pts) {
    dir = GetOwner()->GetAbsMatrix().vz;
    return 0;
  }
  if (m_CurIx < 0 || m_CurIx >= pts->m_nCount) m_CurIx = 0;
  dir = Point(*pts, m_CurIx) - pos;
  const float d = dir.Normalize();
  if (d >= 1.0f) return 0;
  m_CurIx = m_CurIx + 1 < pts->m_nCount ? m_CurIx + 1 : 0;
  return 1;
}

// Picks by angle, not by distance: of the points with a free line from here, the one where the way
// to it bends least into the path's next leg. An approach 0.2 rad off that leg beats one 1.0 rad
// off, however far away. Gives -1 when no point qualifies.
int TRSwimerFoe2000::GetNearPath(const VKVect &pos) {
  const VKPropVectList *pts = PathPoints(m_Path);
  if (!pts || !vkpGame) return -1;
  int best = -1;
  float bestAngle = VK_PI;
  for (int32_t i = 0; i < pts->m_nCount; i++) {
    const VKVect p = Point(*pts, i);
    if (vkpGame->CheckLineAttacking(pos, p, 1, nullptr, VKCOLI_SEARCH, 14)) continue;
    const VKVect q = Point(*pts, i + 1 < pts->m_nCount ? i + 1 : 0);
    const float angle = VKClosedAngle(p - pos, q - p);
    if (angle < bestAngle) {
      bestAngle = angle;
      best = i;
    }
  }
  return best;
}

// Bends a probe of length r along the walls it hits, shifts pos away from them and returns the
// number of hits; dir comes back with unit length. Up to 8 rounds let it settle in corners, where
// leaving one wall can lead into another.
int TRSwimerFoe2000::SolveCollision(VKVect &pos, VKVect &dir, float r) {
  dir *= r;
  int hits = 0;
  for (int round = 0; round < 8 && vkpGame; round++) {
    if (!vkpGame->CheckLineAttacking(pos, pos + dir, kProbeGroup, nullptr, VKCOLI_SEARCH, 14)) break;
    const VKColiInfo *ci = vkpGame->GetLastColiInfo();
    const VKVect n = ci->sensor.cnorm;
    const float t = ci->time;
    const float d = dir * n;
    dir -= n * d;
    dir.Normalize();
    // Moves pos out along the normal by the part of the probe beyond the wall, then rebuilds dir
    // at length r. With r = 5, dir = (3,0,-4), normal (0,0,1) and a hit at 0.5, pos rises by 2 and
    // dir becomes (4.58,0,-2).
    pos -= n * (d * (1.0f - t));
    const float along = d * t;
    dir = dir * sqrtf(std::max(0.0f, r * r - along * along)) + n * along;
    hits++;
  }
  dir.Normalize();
  return hits;
}

void TRSwimerFoe2000::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  const TRSwimerFoe2000Props &t = Tpl(this);
  const float dtime = vkActFrameTime;
  const VKVect P = TRWorldPos(owner);
  VKVect D = (trZuvo ? TRWorldPos(trZuvo) : P) - P;
  float k = 1.0f;
  m_StTime -= dtime;
  m_ColTime -= dtime;
  switch (m_State) {
    case PATROL:
      // Needs D as the raw offset to the player; OnPath then overwrites it, so the frame that
      // starts the charge still follows the path.
      if (trZuvo && !TRPlayerInvisible() && InRange(D, t.m_Range)) {
        TRSetState(this, m_State, CHARGE, "m_State");
        m_StTime = kChargeTime;
        TRPlaySound(m_AttackSnd, 1);
      }
      OnPath(P, D);
      break;
    case CHARGE:
      k = 2.0f;
      D.Normalize();
      // Losing sight of the player ends the charge in this same frame through the timer test
      // below.
      if (TRPlayerInvisible()) m_StTime = 0;
      if (m_StTime <= 0.0f) {
        TRSetState(this, m_State, BACK, "m_State");
        if (auto *snd = TRBrickAs<VKSound>(m_AttackSnd, VKSoundFactoryInstance.m_nType)) snd->StopSound();
      }
      break;
    case BACK:
      // The timer is already at or below 0 when a charge ends, so the first BACK frame searches at
      // once and then every 3 seconds. If no point is found, the old index stays.
      if (m_StTime <= 0.0f) {
        m_StTime = kBackTime;
        const int i = GetNearPath(P);
        if (i >= 0) m_CurIx = i;
      }
      if (OnPath(P, D) == 1) TRSetState(this, m_State, PATROL, "m_State");
      break;
    default:
      break;
  }

  VKVect F = owner->GetAbsMatrix().vz;
  F.w = 0;
  VKVect solved = P;
  const int hits = SolveCollision(solved, F, m_ZRad);
  if (hits > 0) {
    float pitch, heading;
    F.GetAngle(pitch, heading);
    // Follows the slide by at most 1.5 degrees a frame. F is then set from the angles really
    // taken, so movement and facing agree.
    m_AngX += std::clamp(ObjLimitAng(pitch - m_AngX), -kSlideTurn, kSlideTurn);
    m_AngY += std::clamp(ObjLimitAng(heading - m_AngY), -kSlideTurn, kSlideTurn);
    F.SetAngle(m_AngX, m_AngY);
    // Takes a tenth of the push-out each frame, so 2 units of overlap move the foe by 0.2 instead
    // of a visible jump.
    const VKVect to = P * 0.9f + solved * 0.1f;
    TRSetLocalPos(owner, to);
  }
  const int mask = TRCheckBackground(owner, kProbeGroup, t.m_Dist, t.m_Side);

  // Largest turn in this frame, fixed before an obstacle can set k back to 1. At 60 degrees a
  // second, a charge and 1/30 s it is 4 degrees.
  const float w = k * t.m_AngVeloMax * kDegree * dtime;
  float ty = 0, tx = 0, c = 1;
  if (mask != 0 || hits > 0) {
    m_ColTime = kObstacleTime;
    k = 1.0f;
    // Turns by the full step; when both sides are blocked, the first test decides. A slide hit
    // without a mask leaves both turns at 0.
    if (mask & TR_OBST_NX)
      ty = -w;
    else if (mask & TR_OBST_PX)
      ty = w;
    if (mask & TR_OBST_UP)
      tx = -w;
    else if (mask & TR_OBST_DOWN)
      tx = w;
  } else if (m_ColTime <= 0.0f) {
    float pitch, heading;
    D.GetAngle(pitch, heading);
    ty = VKClamp(ObjLimitAng(heading - m_AngY), -w, w);
    tx = VKClamp(ObjLimitAng(pitch - m_AngX), -w, w);
    // Thrust follows how well the foe faces the player: 1 ahead, 0 sideways, negative behind,
    // where it brakes.
    if (m_State == CHARGE) c = F * D;
  }

  const float a = k * t.m_AccelAng * kDegree * dtime;
  // Limits the change of the turning rate to a and applies 60 percent of it, so the rate closes in
  // on ty without overshooting. From 0 toward 0.07 with a = 0.01 it gains 0.006.
  m_AngVeloY += 0.6f * VKClamp(ty - m_AngVeloY, -a, a);
  m_AngVeloX += 0.6f * VKClamp(tx - m_AngVeloX, -a, a);
  m_AngY = ObjLimitAng(m_AngY + m_AngVeloY);
  m_AngX = ObjLimitAng(m_AngX + m_AngVeloX);
  VKMatrix &m = owner->mtx.m_Value;
  m.ClearRotation();
  m.YRot(m_AngY);
  m.XRot(m_AngX);
  owner->InvalidatePos();

  m_Speed *= m_DragAlfa;
  if (m_Phase > kThrust) m_Speed = std::max(0.0f, m_Speed + c * m_DragBeta);

  VKSkeletonModel *fish = Fish();
  if (fish) fish->InterpolateTime(kStrokeFirst, kStrokeLast, m_Phase);
  if (!m_Hold) {
    m_Phase += std::fabs(c) * k;
    if (m_Phase > (float)kStrokeLast) {
      // Going back 39 keys joins the last key to the first and keeps the fraction: 139.5 becomes
      // 100.5. A foe that is fast enough then glides in this pose, below the thrust keys, until
      // drag brings it under m_VeloMin.
      m_Phase -= 39.0f;
      if (m_Speed > t.m_VeloMax * k) m_Hold = 1;
    }
  } else if (m_Speed < t.m_VeloMin * k) {
    m_Hold = 0;
  }

  // Without a turn limit (w = 0) the bend stays as it is.
  if (w != 0.0f) {
    // The bend moves a tenth of the way each frame toward the share of the largest turn in use, so
    // a jerk of 1 fades to 0.9, then 0.81.
    m_Yavs += (m_AngVeloY / w - m_Yavs) * 0.1f;
    m_Xavs += (m_AngVeloX / w - m_Xavs) * 0.1f;
  }
  if (fish) {
    fish->InterpolateTo((float)kSideKey, kSideKey, kSideKey, m_Yavs);
    // Up and down have a key each, so the sign picks the key and the size is the weight; the side
    // bend uses one key with a signed weight.
    const int32_t key = m_Xavs > 0.0f ? kUpKey : kDownKey;
    fish->InterpolateTo((float)key, key, key, std::fabs(m_Xavs));
  }
  if (m_NoseUp != 0) NoseHandle(fish);

  if (VKMovingPart *mp = owner->GetMovingPart()) {
    mp->StepInit();
    // F is the facing before this frame's steering turn, which shows in the movement one frame
    // later.
    mp->SetSpeed(F * m_Speed);
    mp->Step();
  }
  if (fish) {
    // Comes last, when stroke, bends and nose lift are all in the bones; the vertices follow from
    // the matrices.
    fish->SetMatrices();
    fish->SetVertices();
  }
}
