// The worm foe.
#include "GAME/creatures/objworm.h"

#include <algorithm>
#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/jxparticle.h"
#include "GAME/creatures/object.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkhandle.h"
#include "VK/vkskel.h"

// Drives the worm as a state machine that takes one step a frame. The message handler raises a hit
// count and flips the shot choice; Execute reads both, picks the pose and a turn for the current
// state, lets Move carry the brick over the ground while it crawls or aims, and then bends and
// skins the model. The crawl index m_spd ties pose and movement together, since one count picks
// both the key and the forward step. OnActivate must come first: it fills the scale, home, turn
// ramp and first contacts that the frame code reads.
const float WSpd[56] = {0,       0,       0,       0,       0,       0,       0,       0,       0,       0,
                        0,       0,       0,       0,       0,       0,       0,       0,       0,       0,
                        0.0071f, 0.0210f, 0.0341f, 0.0465f, 0.0582f, 0.0690f, 0.0789f, 0.0880f, 0.0962f, 0.1035f,
                        0.1099f, 0.1154f, 0.1200f, 0.1237f, 0.1265f, 0.1285f, 0.1296f, 0.1300f, 0.1296f, 0.1285f,
                        0.1267f, 0.1243f, 0.1213f, 0.1178f, 0.1138f, 0.1094f, 0.1047f, 0.0997f, 0.0944f, 0.0889f,
                        0.0834f, 0.0777f, 0.0721f, 0.0664f, 0.0609f, 0.2259f};

namespace {
VKBrickFactory *SkeletonOwner() { return VKSkeletonModel::Factory(); }

constexpr float kDegree = 0.0174533f;
// Facing within this angle ends the aiming; a turn ramp starts beyond it.
constexpr float kAimed = 0.10472f;
// The crawl cycle's frames, and the first frame that advances.
constexpr int32_t kCycle = 56, kFirstStep = 20;
// Key ranges of the poses.
constexpr int32_t kCrawlLast = 55, kHoleKey = 70, kRearFirst = 90, kRearLast = 100, kBendKey = 195;
// The probes: head and tail along the forward axis, the body length.
constexpr float kHead = 4.15364f, kTail = 14.52f, kBody = 18.67364f;
// The shares are kTail / kBody and kHead / kBody, so the weighted mean of the two contacts lies
// under the brick's origin: 4.15364 * 0.777567 - 14.52 * 0.222433 = 0.
constexpr float kHeadShare = 0.777567f, kTailShare = 0.222433f;
constexpr float kMaxPitch = 0.0981748f, kMaxRoll = 0.0490874f;

const TRWormFoeProps &Tpl(const TRWormFoe *a) { return VKTemplateOf<TRWormFoeProps>(a, TRWormFoeFactoryInstance); }

}  // namespace

TRWormFoeFactory TRWormFoeFactoryInstance("TRWormFoe", SkeletonOwner);
VK_REGISTER_TEMPLATE_FIELDS(TRWormFoe, TR_WORMFOE_FIELDS)

TRWormFoeProps::TRWormFoeProps() { TR_WORMFOE_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *TRWormFoe::GetActFactory() { return &TRWormFoeFactoryInstance; }
VKActFactory *TRWormFoe::Factory() { return &TRWormFoeFactoryInstance; }

int GetColi(const VKVect &centre, const VKVect &half, MyCinfo &out) {
  if (!vkpGame || !vkpGame->CheckLineAttacking(centre + half, centre - half, 1, nullptr, VKCOLI_SEARCH, 12)) return 0;
  // Copied out at once, because Move sends the tail probe straight after the head probe and the
  // last contact is then another one.
  const VKColiInfo *ci = vkpGame->GetLastColiInfo();
  out.time = ci->time;
  out.cpos = ci->sensor.cpos;
  out.cnorm = ci->sensor.cnorm;
  return 1;
}

int32_t TRWormFoeHnd(VKBrick *brick, int32_t code, float *args) {
  auto *w = TRFirstActAs<TRWormFoe>(brick, TRWormFoeFactoryInstance.m_nType);
  if (!w) return 0;
  if (code == TRMSG_SHOTSWAP) {
    w->m_State2 ^= 1;
  } else if (code == TRMSG_SONR) {
    // The type and the pulse's travel axis.
    args = TRPayload(w, code, args, (int32_t)TRSONR_MATRIX + TRMATRIX_Z + 3);
    // A sonar without a payload, or of a type other than 1, leaves the hit count alone.
    if (!args || VKArgGetInt(args[TRSONR_TYPE]) != 1) return 0;
    const float *z = args + TRSONR_MATRIX + TRMATRIX_Z;
    const VKVect pulse{z[0], z[1], z[2], 0.0f};
    // A pulse that meets the worm head on travels against its forward axis (180 degrees) and
    // counts; one from behind runs along it (0 degrees) and does not.
    if (VKClosedAngle(brick->mtx.m_Value.vz, pulse) >= VK_HALF_PI_LOW) w->m_Sonared += 1;
  }
  return 0;
}

// The type check must precede the cast. Null for another kind of owner, which the callers test
// for.
VKSkeletonModel *TRWormFoe::Model() const {
  VKBrick *o = GetOwner();
  return o && o->IsDerivedFrom(VKSkeletonModelFactoryInstance.m_nType) ? static_cast<VKSkeletonModel *>(o) : nullptr;
}

void TRWormFoe::OnActivate() {
  VKSkeletonModel *model = Model();
  if (!model || model->m_nBoneNum <= kShotBone) {
    TRRefuse(this, model ? "no bone 19 in its skeleton" : "no skinned model");
    return;
  }
  const TRWormFoeProps &t = Tpl(this);
  model->BeginSkel();
  m_Frame = (float)kHoleKey;
  model->SetKey(kHoleKey);
  model->SetMatrices();
  model->SetVertices();
  m_StateTime = 0;
  m_State = ASLEEP;
  m_State2 = 0;
  const VKMatrix &W = model->GetAbsMatrix();
  W.GetRotation(m_Xang, m_Yang, m_Zang);
  m_Scale = W.vx.GetLength();
  // Move rebuilds the rotation from angles, so the scale has to be kept apart from the matrix.
  m_ScaleInv = 1.0f / m_Scale;
  m_vOrig = model->GetProps() ? model->GetProps()->mtx.m_Value.t : W.t;
  m_vOrig.w = 0;
  m_ZDifang = m_Tang = 0;
  model->SetMessageHandler(TRWormFoeHnd);
  m_Sonared = 0;
  const float T = t.m_MaxTurnY * kDegree;
  const float p = t.m_RadPer;
  // From an inner radius at the home radius on there is no ramp.
  if (p < 1.0f) {
    // The line r * m_a + m_b is 0 at the inner radius and T at m_Rad. With the defaults (10, 0.5,
    // 2.2 degrees) m_a is 0.00768 and m_b -0.0384: at r = 7.5 the turn is 0.0192, half of the full
    // one.
    m_a = T / ((1.0f - p) * t.m_Rad);
    m_b = -T * p / (1.0f - p);
  } else {
    m_a = m_b = 0.0f;
  }
  m_RadPer = p * t.m_Rad;
  m_nParticle = 0;
  for (VKBrick *c = model->GetFirstChild(); c && m_nParticle < 3; c = c->GetNext())
    if (c->IsDerivedFrom(JXParticleFactoryInstance.m_nType)) m_pParticle[m_nParticle++] = c;
  // Until a probe meets the ground, its contact is the probe's own centre
  // under an even body: no pitch, no roll, no settling.
  const VKVect F = W.vz;
  m_c0 = MyCinfo{0.5f, W.t + F * kHead, W.vy};
  m_c1 = MyCinfo{0.5f, W.t - F * kTail, W.vy};
}

void TRWormFoe::OnDeactivate() {
  if (VKSkeletonModel *model = Model()) model->EndSkel();
}

void TRWormFoe::HandleParticle(VKBrick *owner) {
  const int32_t wanted = !owner->IsOnFlag(VKF_NOTDRAWN) && m_State != ASLEEP ? 1 : 0;
  // Acts on a change alone, so the particle bricks are not activated again in each frame.
  if (wanted == m_ActiveParticle) return;
  for (int32_t i = 0; i < m_nParticle; i++) {
    VKBrick *p = m_pParticle[i].Get();
    if (!p) continue;
    if (wanted)
      p->Activate();
    else
      p->Deactivate();
  }
  m_ActiveParticle = wanted;
}

float TRWormFoe::GetTargetAngle(const VKMatrix &m, const VKVect &target) const {
  float pitch, heading;
  (target - m.t).GetAngle(pitch, heading);
  // The raw difference can leave the half circle: from 170 to -170 degrees it is -340, which has
  // to become a turn of 20.
  return ObjLimitAng(heading - atan2f(-m.vz.x, m.vz.z));
}

bool TRWormFoe::CheckDist(const VKVect &a, const VKVect &b, float r) const { return (a - b).GetLength2() < r * r; }

void TRWormFoe::Move(float turn) {
  VKBrick *owner = GetOwner();
  const VKMatrix W = owner->GetAbsMatrix();
  const VKVect F = W.vz;
  VKVect P = W.t;
  P.w = 0;
  VKVect H = P + F * kHead, T = P - F * kTail;
  if (m_spd >= kFirstStep) {
    // crawlPose has already advanced and wrapped m_spd, so the index stays within 0..55 and
    // belongs to the frame after the one just posed. F carries the model's scale, so a larger worm
    // takes longer steps.
    const VKVect s = F * WSpd[m_spd];
    H += s;
    T += s;
    P += s;
  }
  // vy has the length of the scale; times its inverse, the probe reaches 4 world units up and 4
  // down at whatever scale.
  const VKVect U = W.vy * 4.0f * m_ScaleInv;
  GetColi(H, U, m_c0);
  GetColi(T, U, m_c1);
  const VKVect G = m_c0.cpos * kHeadShare + m_c1.cpos * kTailShare;
  // A later contact under the tail than under the head means lower ground behind, so q is
  // positive. It is a step added to m_Xang in this frame, not the slope itself.
  const float q = std::clamp(atan2f(m_c1.time - m_c0.time, kBody * m_Scale), -kMaxPitch, kMaxPitch);
  // The body keeps 98% of its offset from the ground point while pitching one way and 82%
  // otherwise, so it settles gradually: an offset of 1 becomes 0.82, then 0.67.
  const VKVect N = G + (P - G) * (q < 0.0f ? 0.98f : 0.82f);
  const VKVect R = W.vx * m_ScaleInv;
  const VKVect &n = m_c1.cnorm;
  const float nr = n * R;
  // Taking the sideways part out of the tail contact's normal leaves v; the angle between v and n
  // is the roll, and the sign of nr gives its side. A normal leaning 0.1 sideways gives 0.1 rad,
  // cut to kMaxRoll.
  const VKVect v = n - R * nr;
  float roll = VKClosedAngle(v, n);
  if (nr < 0.0f) roll = -roll;
  roll = std::clamp(roll, -kMaxRoll, kMaxRoll);
  m_ZDifang += (roll - m_ZDifang) * 0.18f;
  VKMatrix &m = owner->mtx.m_Value;
  // Built anew from the stored angles, so rounding does not pile up in the matrix. The scale must
  // be put back, and the order Y, X, Z is part of the result.
  m.ClearRotation();
  m.Scale(m_Scale);
  m_Yang += turn;
  m.YRot(m_Yang);
  m_Xang += q;
  m.XRot(m_Xang);
  m_Zang += m_ZDifang;
  m.ZRot(m_Zang);
  m.t = VKVect{N.x, N.y, N.z, m.t.w};
  owner->InvalidatePos();
}

void TRWormFoe::Fire(VKSkeletonModel *model) {
  const TRWormFoeProps &t = Tpl(this);
  const int32_t shot = m_State2 != 0 ? (int32_t)t.m_ShotId2 : (int32_t)t.m_ShotId;
  if (shot == 0 || !trZuvo || TRPlayerInvisible() || m_StateTime == kCancelled) return;
  VKBrickProps *tpl = TRBrickTemplateOf(shot);
  VKBone *bone = model->GetBone(kShotBone);
  VKBrick *copy = tpl && bone ? model->Clone(tpl, 0, VKCREATE_OWNPRIMS) : nullptr;
  if (!copy) return;
  VKVect at;
  // The bone's matrix is in model space; the model's world matrix carries the muzzle point out to
  // where the copy is placed.
  model->GetAbsMatrix().Trf(bone->m_mGlobal.t, at);
  TRSetLocalPos(copy, at);
  copy->InvalidatePos();
  TRTrace("TRWormFoe %d fires %d", (int)m_nID, (int)copy->GetID());
}

void TRWormFoe::Execute() {
  VKSkeletonModel *model = Model();
  if (!model) return;
  const TRWormFoeProps &t = Tpl(this);
  const VKVect P = TRWorldPos(model);
  // Without a player the worm's own position stands in, and sensed stays false through its first
  // test.
  const VKVect Z = trZuvo ? TRWorldPos(trZuvo) : P;
  const bool sensed = trZuvo && !TRPlayerInvisible() && CheckDist(P, Z, t.m_SenseRad);
  HandleParticle(model);
  float turn = 0;
  auto state = [this](int32_t s) { TRSetState(this, m_State, s, "m_State"); };
  // One frame of the crawl cycle; true when it restarted.
  auto crawlPose = [this, model]() {
    // Poses the current index before advancing it. The true result comes once in 56 frames and
    // triggers the crawl sound.
    m_Frame = (float)m_spd;
    model->InterpolateTime(0, kCrawlLast, m_Frame);
    if (++m_spd < kCycle) return false;
    m_spd = 0;
    return true;
  };
  switch (m_State) {
    case ASLEEP:
      m_StateTime -= vkActFrameTime;
      // The sleep runs down whether or not the player is near. Returning while he is not sensed
      // skips the skinning, as the pose at kHoleKey does not change.
      if (m_StateTime <= 0.0f) {
        if (!sensed) return;
        state(RISING);
      }
      break;
    case RISING:
      model->InterpolateTime(kCrawlLast, kHoleKey, m_Frame);
      // From 70 the frame falls below 55 at the 34th step (70 - 34 * 0.45 = 54.7).
      m_Frame -= 0.45f;
      if (m_Frame < (float)kCrawlLast) {
        m_Frame = 0;
        state(CRAWLING);
        m_StateTime = (float)t.m_ShotDurTime;
        m_spd = 0;
      }
      break;
    case CRAWLING: {
      if (crawlPose()) TRPlaySound(t.m_StartMoveSound, 0);
      // Tested before the sonar: a worm that loses the player in the frame of a hit retreats
      // without the long sleep.
      if (!sensed && t.m_Type == 0) {
        state(RETREAT);
      } else if (m_Sonared != 0) {
        state(HIT);
      } else {
        const VKMatrix &W = model->GetAbsMatrix();
        const float a = GetTargetAngle(W, m_vOrig);
        const float r = (P - m_vOrig).GetLength();
        const float full = t.m_MaxTurnY * kDegree;
        // Beyond m_Rad the turn is limited to the angle still missing, in the standing frames too.
        // On the ramp its size ignores that angle, so the kAimed band keeps the worm from swinging
        // about the home direction.
        if (r >= t.m_Rad)
          turn = VKClamp(a, -full, full);
        else if (r >= m_RadPer && m_spd >= kFirstStep && std::fabs(a) >= kAimed)
          turn = a < 0.0f ? -(r * m_a + m_b) : r * m_a + m_b;
        if (sensed) {
          m_StateTime -= vkActFrameTime;
          if (m_StateTime <= 0.0f) state(AIMING);
        }
        Move(turn);
      }
      break;
    }
    case AIMING: {
      crawlPose();
      if (m_Sonared != 0) {
        state(HIT);
        break;
      }
      const float a = GetTargetAngle(model->GetAbsMatrix(), Z);
      // The range is not tested here, so aiming goes on when the player swims off. m_Frame must be
      // at kRearFirst before REARING poses from it.
      if (std::fabs(a) <= kAimed) {
        m_Frame = (float)kRearFirst;
        state(REARING);
      }
      const float full = t.m_MaxTargY * kDegree;
      turn = VKClamp(a, -full, full);
      Move(turn);
      break;
    }
    case REARING:
      model->InterpolateTime(kRearFirst, kRearLast, m_Frame);
      m_Frame += 0.5f;
      // m_Sonared is cleared at the end of the frame, so the hit is kept in m_StateTime, which has
      // no countdown during the rearing.
      if (m_Sonared != 0) m_StateTime = kCancelled;
      if (m_Frame > (float)kRearLast) {
        m_Frame = (float)kRearLast;
        state(LOWERING);
        // Must run before m_StateTime is loaded again, because Fire looks there for kCancelled.
        Fire(model);
        m_StateTime = (float)t.m_ShotDurTime;
      }
      break;
    case LOWERING:
      model->InterpolateTime(kRearFirst, kRearLast, m_Frame);
      m_Frame -= 0.5f;
      if (m_Frame < (float)kRearFirst) {
        m_spd = 0;
        if (m_State2 == 0) {
          m_Frame = (float)kCrawlLast;
          state(CRAWLING);
        } else {
          // Back at the first key, the next step down falls below it again, so this branch runs in
          // each frame until the time is up.
          m_Frame = (float)kRearFirst;
          m_StateTime -= vkActFrameTime;
          if (m_StateTime <= 0.0f) state(REARING);
        }
      }
      break;
    case HIT:
      state(RETREAT_HIT);
      TRPlaySound(t.m_SonaredSound, 0);
      [[fallthrough]];
    case RETREAT_HIT:
    case RETREAT:
      model->InterpolateTime(0, kHoleKey, m_Frame);
      // Fast through the crawl keys, slow into the hole: from 20 it takes 9 frames to reach 56 and
      // 29 more to pass 70.
      m_Frame += m_Frame <= (float)kCrawlLast ? 4.0f : 0.49f;
      if (m_Frame > (float)kHoleKey) {
        if (m_State == RETREAT) {
          m_StateTime = 0;
        } else {
          // Read before the doubling below, so from 5 the successive sleeps are 5, 10 and 20
          // seconds.
          m_StateTime = (float)t.m_SleepTime;
          // Every worm of the template sleeps twice as long after the next
          // retreat.
          VKActProps *tt = GetProps();
          if (tt && tt->IsDerivedFrom(TRWormFoeFactoryInstance.m_nType)) {
            auto *wt = static_cast<TRWormFoeProps *>(tt);
            wt->m_SleepTime = wt->m_SleepTime * 2;
          }
        }
        m_Frame = (float)kHoleKey;
        state(ASLEEP);
      }
      break;
    default:
      break;
  }
  // Hits that arrive while rising, lowering or retreating are dropped here unread.
  m_Sonared = 0;
  // States that do not steer leave turn at 0, so the bend fades by a tenth a frame. It is blended
  // over the pose set above and must precede SetMatrices.
  m_Tang += (turn - m_Tang) * 0.1f;
  model->InterpolateTo(kBendKey, 18.0f * m_Tang);
  model->SetMatrices();
  model->SetVertices();
}
