// The chute's foes.
#include "GAME/levels/chute/pchutefoe.h"

#include <algorithm>
#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/trutil.h"
#include "GAME/fx/qvcamshow.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkmoving.h"

// Runs two per-frame acts of the chute: a foe that follows and bites the player, and a counter
// that fires scripted cues. The foe's activation picks the model brick and sets the counters.
// After that Execute copies the player's matrix, lets Hunt work out step and facing, tests for a
// bite, moves the brick and counts lifecounter down; at 0 the status turns to DYING and Die counts
// the same field up again. The sonar handler and the invisibility test end a hunt through that
// counter and do not touch the status themselves.
PChuteFoe1Factory PChuteFoe1FactoryInstance("PChuteFoe1", VKBrick::Factory);
PChuteFoe3Factory PChuteFoe3FactoryInstance("PChuteFoe3", VKBrick::Factory);
VK_REGISTER_FIELDS(PChuteFoe1, P_CHUTEFOE1_FIELDS)
VK_REGISTER_FIELDS(PChuteFoe3, P_CHUTEFOE3_FIELDS)

PChuteFoe1::PChuteFoe1() { P_CHUTEFOE1_FIELDS(VK_FIELD_DEFAULT) }
PChuteFoe1Props::PChuteFoe1Props() { P_CHUTEFOE1_FIELDS(VK_FIELD_DEFAULT) }
PChuteFoe3::PChuteFoe3() { P_CHUTEFOE3_FIELDS(VK_FIELD_DEFAULT) }
PChuteFoe3Props::PChuteFoe3Props() { P_CHUTEFOE3_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *PChuteFoe1::GetActFactory() { return &PChuteFoe1FactoryInstance; }
VKActFactory *PChuteFoe1::Factory() { return &PChuteFoe1FactoryInstance; }
VKActFactory *PChuteFoe3::GetActFactory() { return &PChuteFoe3FactoryInstance; }
VKActFactory *PChuteFoe3::Factory() { return &PChuteFoe3FactoryInstance; }

// Hunt adds to this vector and normalizes it, and OnActivate does not reset it, so a new foe
// starts from the direction the last one left.
VKVect PChuteFoe1::nezvec;

namespace {

constexpr float kStep = 0.2f;      // the hunting step a frame
constexpr float kBite = 0.8f;      // the damage of a bite
constexpr int32_t kRecoil = 5;     // frames of backing off after a bite
constexpr int32_t kGrowFrames = 5, kDeadFrames = 40;
// Radians to angle-word units (2^31 / pi in single precision).
constexpr float kAngleUnits = 683565248.0f;
constexpr ANGLE kQuarterTurn = 0x40000000u;
// Group of the attack primitives that bite.
constexpr int32_t kBiteGroup = 0x10;

// A turn in radians through the angle word: wrapped into -pi..pi.
float WrapRad(float rad, ANGLE add = 0) { return TRAngleRad(TRTruncAngle(rad * kAngleUnits) + add); }

}  // namespace

// The value 1 matters: Execute decrements before it tests for 0, so the foe starts dying in its
// next hunting step, while a 0 would go to -1 and miss the test.
int32_t ChuteSonarHnd(VKBrick *brick, int32_t code, float *args) {
  if (code != TRMSG_SONR) return 0;
  auto *a = TRFirstActAs<PChuteFoe1>(brick, PChuteFoe1FactoryInstance.m_nType);
  if (a && TRPowerSonar(a, code, args)) a->lifecounter = 1;
  return 0;
}

void PChuteFoe1::OnActivate() {
  VKBrick *owner = GetOwner();
  if (m_Type == 1) {
    pModel = owner;
    if (owner) owner->SetMessageHandler(ChuteSonarHnd);
  } else {
    pModel = TRBrickOf(m_idModel);
  }
  TRSetState(this, status, HUNTING, "status");
  lifecounter = m_LifeTime;
  merre = VKVect{0.2f, 0.0f, 0.0f, 0.0f};
  spdvec = VKVect{};
  ztav = -1.0f;
  ytav = 0.5f;
  zm = ym = 1.0f;
  attackcounter = 0;
  VKBrick *model = pModel.Get();
  if (VKMovingPart *mp = model ? model->GetMovingPart() : nullptr) {
    mp->MovingInit(model, model, VKVect{}, VKVect{}, VKMM_MOVING);
    mp->SetMMFlag(VKMM_NOROT);
  }
}

void PChuteFoe1::OnDeactivate() {
  if (m_Type == 1)
    if (VKBrick *owner = GetOwner()) owner->SetFlag(VKF_DELETE);
}

// Needs foevec set by Execute first. The result is spdvec, the step Execute applies; merre is a
// smoothed copy of the direction that feeds the facing alone.
void PChuteFoe1::Hunt(VKBrick *owner, const VKMatrix &pm) {
  const VKVect &P = pm.t;
  VKMatrix &m = owner->mtx.m_Value;
  // ym and zm come from the previous call: at distance 1 they became 0.4, so the spot now lies 0.2
  // up and 0.4 behind instead of 0.5 and 1.
  const VKVect S = P + pm.vy * (ytav * ym) + pm.vz * (ztav * zm);
  VKVect toSpot = S - foevec;
  const float d = toSpot.GetLength();
  dt = toSpot;
  dt.Normalize();
  // A bite sets the counter to 5 after Hunt has run, so the next five calls back off at half step
  // in x and z while y still closes in. The facing test below sees the decremented value, so the
  // foe looks at the player in the first four of them.
  if (attackcounter > 0) {
    dt.x *= -0.5f;
    dt.z *= -0.5f;
    attackcounter -= 1;
  }
  if (trZuvoAct && trZuvoAct->m_Dead == 1) {
    spdvec = VKVect{};
  } else {
    merre += dt * kStep;
    spdvec = dt * kStep;
  }
  merre.Normalize();
  // The weight of the new direction shrinks near the spot: 0.17 at distance 1, capped by m_Speed.
  // With m_Speed 0 the facing changes in recoil alone.
  merre *= std::min(0.17f * d, (float)m_Speed);
  if (attackcounter > 0)
    nezvec += (P - foevec) * 0.5f;
  else
    nezvec += merre * 0.9f;
  nezvec.Normalize();
  const VKVect &n = nezvec;
  const float pitch = atan2f(n.y, sqrtf(n.x * n.x + n.z * n.z));
  const float yaw = atan2f(n.z, n.x);
  // The rotation is set anew on each call, so the scale has to be applied after it.
  m.SetRotation(WrapRad(-pitch), WrapRad(yaw, kQuarterTurn), 0.0f);
  m.Scale(m_ModelScale);
  // Near its spot the foe pulls the spot in toward the player.
  if (d <= 2.0f)
    ym = zm = 0.2f * d + 0.2f;
  else
    ym = zm = 1.0f;
}

void PChuteFoe1::Die(VKBrick *owner) {
  VKMatrix &m = owner->mtx.m_Value;
  lifecounter += 1;
  if (lifecounter == 1 && m_DieSound != 0) TRPlaySound(m_DieSound, 0);
  // lifecounter enters at 0 from the hunt, so counts 1 to 4 grow the brick to about 1.46 and 5 to
  // 40 shrink it to about 0.033; count 41 restores the scale and parks it.
  m.Scale(lifecounter < kGrowFrames ? 1.1f : 0.9f);
  if (lifecounter > kDeadFrames) {
    m.SetRotation(0.0f, 0.0f, 0.0f);
    m.Scale(m_ModelScale);
    m.t = VKVect{500.0f, 0.0f, 0.0f, m.t.w};
    owner->InvalidatePos();
    TRTrace("PChuteFoe1 %d parked", (int)m_nID);
    Deactivate(1);
  }
}

void PChuteFoe1::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner || !trZuvo) return;
  VKMatrix pm = trZuvo->GetAbsMatrix();
  if (m_Type == 1) {
    if (!TRPlayerControlled()) return;
    pm.t.y = std::min(pm.t.y, -1.0f);
  }
  foevec = owner->mtx.m_Value.t;
  if (status == HUNTING) {
    if (m_Type == 0 || m_Type == 1)
      Hunt(owner, pm);
    else
      spdvec = VKVect{};  // other types never step
    if (m_Type == 1 && TRPlayerInvisible()) lifecounter = 1;
    if (vkpGame && vkpGame->CheckColliAttacking(owner, kBiteGroup, VKCOLI_SEARCH, 0xE)) {
      m_damage = kBite;
      TRSendDamage(trZuvo, m_damage);
      attackcounter = kRecoil;
      if (VKAct *snd = TRActOf(m_AttackSoundAct)) snd->Activate(1);
      if (m_Type == 0 && trZuvoAct) trZuvoAct->m_PowerSonar = 1;
    }
    VKBrick *model = pModel.Get();
    if (VKMovingPart *mp = model ? model->GetMovingPart() : nullptr) {
      mp->StepInit();
      // spdvec is a step for one frame, and the frame rate turns it into a speed; the owner below
      // is moved by the plain step.
      mp->SetSpeed(spdvec * vkActFrameRate);
      mp->Step();
    }
    owner->mtx.m_Value.t += spdvec;
    if (--lifecounter == 0) TRSetState(this, status, DYING, "status");
  } else if (status == DYING) {
    Die(owner);
    // Die may just have parked and deactivated the foe, having already invalidated its position.
    if (!IsOnFlag(VKF_ACTIVE)) return;
  }
  owner->InvalidatePos();
}

void PChuteFoe3::Execute() {
  auto camera = [this](int32_t state) {
    if (auto *show = TRActAs<QVCamShow>(m_Camera, QVCamShowFactoryInstance.m_nType)) show->m_state = state;
  };
  // The cues compare for equality and counter rises once a run, so none of them repeats within an
  // activation.
  if (counter == 20) {
    camera(1);
    TRSend(trZuvo, TRMSG_CTL0);
  }
  if (counter == m_Counter1)
    if (VKAct *a = TRActOf(m_GoPathAct)) a->Activate(1);
  if (counter == m_Counter2)
    if (VKBrick *b = TRBrickOf(m_Particle)) b->SetFlag(VKF_ACTIVE);
  if (counter == m_Counter2 + 30) {
    if (VKBrick *b = TRBrickOf(m_OldModel)) {
      b->ClrFlag(VKF_ACTIVE);
      b->SetFlag(VKF_HIDDEN);
      b->mtx.m_Value.t = VKVect{1000.0f, 0.0f, 0.0f, b->mtx.m_Value.t.w};
      b->InvalidatePos();
    }
  }
  if (counter == 150) {
    camera(0);
    TRSend(trZuvo, TRMSG_CTL1);
  }
  counter += 1;
}
