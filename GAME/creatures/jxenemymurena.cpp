// The moray ambusher.
#include "GAME/creatures/jxenemymurena.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vksfx.h"
#include "VK/vkskel.h"

// Runs a wall-dwelling body as a machine of three states: hidden, out and retreat. OnActivate
// stores the wall matrix, builds the bone chain and enters HIDDEN. After that Execute picks speeds
// and steering for the current state and hands over to Motion, which moves the owner brick, takes
// the chain along and holds the tail to its anchor. OnAutoCollision leaves bits in m_nFlags, which
// Execute acts on when it next runs. ChangeState sets the deadline, animation and speeds a state
// starts with, so m_nState must change through it.
JXMurenaFactory JXMurenaFactoryInstance("JXMurena", VKBrick::Factory, &JXEnemyFactoryInstance);
VK_REGISTER_TEMPLATE_FIELDS(JXMurena, JX_MURENA_FIELDS)

JXMurenaProps::JXMurenaProps() { JX_MURENA_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *JXMurena::GetActFactory() { return &JXMurenaFactoryInstance; }
VKActFactory *JXMurena::Factory() { return &JXMurenaFactoryInstance; }

namespace {

// The chain's spine (head first) and its elbow list (none).
constexpr int32_t kSpine[] = {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
constexpr int32_t kNoElbows[] = {-1};
// The bones the body needs.
constexpr int32_t kBones = 11;
// The rest point's distance out of the hole.
constexpr float kRestOut = 8.0f;
// Bones out of the wall at which the moray stops extending.
constexpr int32_t kFullyOut = 8;
// Frames a retreat lasts at least.
constexpr int32_t kRetreatFrames = 10;
// Animation key ranges: hidden and out.
constexpr int32_t kInFirst = 0, kInLast = 50, kOutFirst = 51, kOutLast = 65;

const JXMurenaProps &Tpl(const JXMurena *act) { return VKTemplateOf<JXMurenaProps>(act, JXMurenaFactoryInstance); }

// random(0 .. n): one draw modulo n + 1.
int32_t Random0To(int32_t n) {
  // A range of 9 and a draw of 27 give 27 % 10 = 7. A range of 0 still uses up a draw, and the
  // test below keeps -1 from dividing by zero.
  const int32_t r = VKNextRandom();
  return n + 1 != 0 ? r % (n + 1) : 0;
}

}  // namespace

VKSkeletonModel *JXMurena::Model() const {
  VKBrick *o = GetOwner();
  VKSkeletonModel *m = o ? VKSkeletonModelOf(o->GetFirstChild()) : nullptr;
  return m && m->m_pBones && m->m_nBoneNum >= kBones ? m : nullptr;
}

// The comparison is strict: a deadline set in frame 100 for 150 frames is 250 and first counts as
// passed in frame 251.
bool JXMurena::DeadlinePassed() const { return TRExecFrame() > m_nTimeCounter; }

void JXMurena::OnActivate() {
  // Cleared first, so that a refusal leaves Execute and OnAutoCollision idle even after an earlier
  // activation that succeeded.
  m_Ready = 0;
  VKBrick *owner = GetOwner();
  VKSkeletonModel *model = Model();
  if (!owner || !model) {
    TRRefuse(this, "no skeleton model of 11 bones as the first child");
    return;
  }
  const JXMurenaProps &t = Tpl(this);
  m_mtxWall = owner->GetAbsMatrix();
  m_pAnim.InitAnim(model, kInFirst, kInLast, 1.0f, 0, 1.0f);
  model->m_vTrans = VKVect{};
  model->m_rpFract = 0;
  for (int32_t i = 0; i < model->m_nBoneNum; i++) model->m_pBones[i].m_qLocal = model->m_pBones[i].m_pData->Rot(0);
  model->SetMatrices();
  if (!model->IsOnFlag(VKF_NOTDRAWN)) model->SetVertices();
  m_pSmove.Init(model, kSpine, kNoElbows, kChain, t.m_aMaxBoneAngle, 99, 0);
  m_pMove.Init();
  m_pMove.CalcAngles(owner);
  m_pMove.rotaccel = t.m_rBaseRotAccel;
  m_Ready = 1;
  ChangeState(HIDDEN);
  m_vSpeed = VKVect{};
  m_rAccel = 0;
  m_rRange2 = t.m_rRange * t.m_rRange;
}

void JXMurena::ChangeState(int s) {
  const JXMurenaProps &t = Tpl(this);
  TRSetState(this, m_nState, (int32_t)s, "m_nState");
  const int32_t now = TRExecFrame();
  switch (s) {
    case HIDDEN:
      m_pAnim.InitAnim(nullptr, kInFirst, kInLast, 1.0f, 0, 1.0f);
      m_nTimeCounter = now + t.m_nTimeIn + Random0To(t.m_nTimeInRnd);
      m_rSpeed = m_rSpeedBack = m_rWaveAmp = m_rAccel = 0;
      m_nFlags = 0;
      m_nBoneIn = 0;
      m_vSpeed = VKVect{};
      m_rWave = 0;
      break;
    case OUT:
      m_pAnim.InitAnim(nullptr, kOutFirst, kOutLast, 1.0f, 0, 2.0f);
      m_nTimeCounter = now + t.m_nTimeOut + Random0To(t.m_nTimeOutRnd);
      m_rWave = m_rSpeed = m_rSpeedBack = 0;
      TRPlaySoundOf(t.m_idsoundout);
      break;
    case RETREAT:
      m_pAnim.InitAnim(nullptr, kInFirst, kInLast, 1.0f, 0, 1.0f);
      m_rSpeed = m_rSpeedBack = 0;
      m_nTimeCounter = now + kRetreatFrames;
      break;
    default:
      break;
  }
}

void JXMurena::PullToRest() {
  VKBrick *owner = GetOwner();
  const VKVect rest = TRPoint(m_mtxWall.t) + TRPoint(m_mtxWall.vz) * kRestOut;
  m_vDirection = TRUnitWLength(rest - TRPoint(owner->mtx.m_Value.t));
  m_vSpeed += m_vDirection * m_rAccel;
}

// Takes the chain bones from the head on through the owner's matrix into the wall's frame, where a
// negative z lies behind the wall. The search stops at the first such bone: bones 0 to 2 in front
// and bone 3 behind give 3. The last bone, the anchor, is not tested, so bonecount - 1 is the
// answer when no tested bone is behind.
int JXMurena::BoneInHole(float &depth) {
  VKBrick *owner = GetOwner();
  const int32_t count = m_pSmove.bonecount;
  depth = 0;
  if (!owner || !m_pSmove.bonematrices) return count - 1;
  VKMatrix inv;
  inv.Invert(m_mtxWall);
  const VKMatrix &local = owner->mtx.m_Value;
  for (int32_t i = 0; i <= count - 2; i++) {
    VKVect p = m_pSmove.bonematrices[i].t * m_pSmove.sclz;
    p.w = 1.0f;
    VKVect w, z;
    local.Trf(p, w);
    inv.Trf(w, z);
    depth = std::fabs(z.z);
    if (z.z < 0.0f) return i;
  }
  return count - 1;
}

void JXMurena::Execute() {
  VKBrick *owner = GetOwner();
  VKSkeletonModel *model = Model();
  // The chain belongs to the model it was built for, so a different first child stops the motion
  // instead of being driven with the wrong bones.
  if (!m_Ready || !owner || !model || model != m_pSmove.model) return;
  const JXMurenaProps &t = Tpl(this);
  float depth = 0;
  switch (m_nState) {
    case HIDDEN: {
      PullToRest();
      const VKVect hole = TRPoint(m_mtxWall.t);
      VKBrick *target = trZuvo;
      float d2 = trZuvo ? (TRLocalPos(trZuvo) - hole).GetLength2() : INFINITY;
      if (d2 > m_rRange2) {
        for (int32_t i = 0; i < t.m_pOthers.GetCount(); i++) {
          VKBrick *o = TRBrickOf(t.m_pOthers[i]);
          if (!o) continue;
          const float od2 = (TRWorldPos(o) - hole).GetLength2();
          if (od2 < m_rRange2) {
            target = o;
            d2 = od2;
            break;
          }
        }
      }
      m_pTarget = target;
      // OUT looks the id up again in each run and retreats once no brick is found. A touch can
      // start OUT without a target; id 0 then leads to a retreat in the next run.
      m_idTarget = target ? target->GetID() : 0;
      if (DeadlinePassed() && !TRPlayerDead() && ((m_nFlags & TOUCHED) || d2 < m_rRange2)) ChangeState(OUT);
      break;
    }
    case OUT: {
      VKBrick *target = m_idTarget ? TRBrickOf(m_idTarget) : nullptr;
      if (!target || DeadlinePassed() || TRPlayerDead() || (m_nFlags & BITTEN)) {
        ChangeState(RETREAT);
        break;
      }
      const int n = BoneInHole(depth);
      m_nBoneIn = n;
      // Closes 30 % of the gap per frame: from 0 toward 0.3 the speed runs 0.09, 0.153, 0.197.
      m_rSpeed += (t.m_rSpeed - m_rSpeed) * 0.3f;
      m_nFlags |= TRACKING;
      if (!(m_nFlags & FULLYOUT) && n >= kFullyOut) m_nFlags |= FULLYOUT;
      // The flag latches until HIDDEN clears it, so the slide stays stopped even if bones swing
      // back behind the wall.
      if (m_nFlags & FULLYOUT) m_rSpeed = 0;
      m_vDirection = TRUnitWLength(TRWorldPos(target) - TRPoint(owner->mtx.m_Value.t));
      m_vSpeed += m_vDirection * m_rAccel;
      m_pMove.TurnToDir2(m_vDirection);
      m_rAccel += (t.m_rBaseAccel - m_rAccel) * 0.5f;
      m_rWaveAmp += (t.m_rMaxWaveAmp - m_rWaveAmp) * 0.1f;
      break;
    }
    case RETREAT: {
      const int n = BoneInHole(depth);
      // n is 0 when the head bone itself is behind the wall. Both conditions must hold, so a
      // retreat can outlast its ten frames.
      if (DeadlinePassed() && n == 0) {
        ChangeState(HIDDEN);
        break;
      }
      m_nBoneIn = m_pSmove.bonecount - 1;
      m_rSpeed += (-t.m_rSpeedBack - m_rSpeed) * 0.3f;
      m_rWaveAmp += (0.0f - m_rWaveAmp) * 0.03f;
      m_rAccel = t.m_rBaseAccel;
      PullToRest();
      break;
    }
    default:
      break;
  }
  Motion(model);
}

void JXMurena::Motion(VKSkeletonModel *model) {
  VKBrick *owner = GetOwner();
  const JXMurenaProps &t = Tpl(this);
  VKMatrix &local = owner->mtx.m_Value;
  const float sclz = m_pSmove.sclz;
  // 1. Along the wall normal.
  local.t += TRPoint(m_mtxWall.vz) * m_rSpeed;
  // 2., 3. The head frame before the step, and the tail in it.
  const VKMatrix M = local;
  VKMatrix tail = m_pSmove.bonematrices[m_pSmove.bonecount - 1];
  // Chain translations are stored divided by sclz, so they are scaled up before meeting the
  // owner's matrix.
  tail.t = TRPoint(tail.t) * sclz;
  tail.t.w = 1.0f;
  VKMatrix R;
  R.Multiply(tail, M);
  // 4. Roll damped, the steering angles into the matrix.
  m_pMove.zang *= 0.9f;
  local.SetRotation(m_pMove.xang, m_pMove.yang, m_pMove.zang);
  // 5. The drift and the sideways wave.
  local.t += m_vSpeed + TRPoint(local.vx) * (VKSin(m_rWave) * m_rWaveAmp);
  local.t.w = 1.0f;
  owner->InvalidatePos(0);
  // 6.
  m_vSpeed *= t.m_rDrag;
  m_vSpeed.w = 0;
  m_rWave += t.m_rWaveFreq;
  // 7. The chain after the head.
  if (m_nState == HIDDEN || m_nState == RETREAT) {
    m_pSmove.Egyenesit(0.1f);
  } else {
    VKMatrix newm = local, oldm = M;
    m_pSmove.MakeaStep(newm, oldm, -1, 1);
  }
  // 8. The tail anchored: the head frame corrected from it.
  VKMatrix I;
  I.Transpose2(local);
  VKMatrix T;
  T.Multiply(R, I);
  if (sclz != 0.0f) {
    T.t = TRPoint(T.t) / sclz;
    T.t.w = 1.0f;
  }
  VKMatrix T2 = T;
  // Works from the held tail back toward the head and leaves the head's correction in I.
  // Multiplied into local below, it keeps the head within reach of the anchored body.
  m_pSmove.MakeaStepBackward(T, T2, I, m_pSmove.bonecount - 1);
  VKMatrix moved;
  moved.Multiply(I, local);
  local = moved;
  // The correction can turn the head, so the steering angles are read back; otherwise the next
  // SetRotation would discard that turn.
  local.GetRotation(m_pMove.xang, m_pMove.yang, m_pMove.zang);
  owner->InvalidatePos(0);
  // 9. Animation, bones, skin.
  m_pAnim.Animate();
  model->SetMatrices();
  m_pSmove.Move3();
  if (!model->IsOnFlag(VKF_NOTDRAWN)) model->SetVertices();
}

void JXMurena::OnAutoCollision(VKColiInfo *info, int) {
  if (!info || !m_Ready) return;
  const JXMurenaProps &t = Tpl(this);
  if ((info->common_group & 0x2) && m_nState == OUT) {
    m_nFlags |= BITTEN;
    TRSendDamage(trZuvo, t.m_rDamage);
    TRPlaySoundOf(t.m_idsoundhit);
  } else if ((info->common_group & 0x20) && m_nState == HIDDEN) {
    // The flag outlasts the contact: a touch in mid-wait brings the moray out once the deadline
    // passes, whatever the living player's distance.
    m_nFlags |= TOUCHED;
  }
}
