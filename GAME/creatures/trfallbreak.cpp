// The falling breakable rock and the shared camera-shake counter.
#include "GAME/creatures/trfallbreak.h"

#include <algorithm>

#include "GAME/core/creaturekit.h"
#include "GAME/core/dclasses.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trutil.h"
#include "GAME/player/player.h"
#include "VK/vkhandle.h"
#include "VK/vkmodel.h"

// Drops a breakable rock on a target and scatters its pieces. OnActivate stores the start height
// from which the floor is reckoned and installs the message handler; Execute then measures the
// distance to the target, pushes or strikes it, and steps a small state machine. The burst runs on
// its own clock, m_time, beside the states: the floor test, the delay after a strike and the sonar
// handler can each start it, and the tail of Execute plays it.
int32_t trShakeCam = 0;

const int32_t TRRndTbl[20] = {0, 1, 6, 3, 8, 5, 2, 3, 9, 5, 7, 2, 1, 6, 4, 0, 9, 0, 6, 4};

TRFallBreakFactory TRFallBreakFactoryInstance("TRFallBreak", TRModel::Factory);
VK_REGISTER_FIELDS(TRFallBreak, TR_FALLBREAK_FIELDS)

TRFallBreak::TRFallBreak() { TR_FALLBREAK_FIELDS(VK_FIELD_DEFAULT) }
TRFallBreakProps::TRFallBreakProps() { TR_FALLBREAK_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *TRFallBreak::GetActFactory() { return &TRFallBreakFactoryInstance; }
VKActFactory *TRFallBreak::Factory() { return &TRFallBreakFactoryInstance; }

namespace {

// Frames of camera shake a rock reaching its floor asks for.
constexpr int32_t kShakeFrames = 9;
// Frames of the burst curve.
constexpr float kBurstFrames = 20.0f;

bool IsActor(VKBrick *b) { return b && b->IsDerivedFrom(TRActorFactoryInstance.m_nType); }

// One fall step along the owner's own -y axis.
void FallStep(VKBrick *owner, float speed) {
  owner->mtx.m_Value.Trans(VKVect{0.0f, -speed, 0.0f, 0.0f});
  owner->InvalidatePos();
}

}  // namespace

int32_t TRFallBrkHnd(VKBrick *brick, int32_t code, float *args) {
  // A 'SONR' without its words is an ordinary sonar.
  if (code != TRMSG_SONR || !args) return -1;
  auto *rock = TRMainActAs<TRFallBreak>(brick, TRFallBreakFactoryInstance.m_nType);
  if (!rock) return -1;
  args = TRPayload(rock, code, args, TRSONR_TYPE + 1);
  if (!args || !(VKArgGetInt(args[TRSONR_TYPE]) & 1)) return -1;
  // Sets just the clock and leaves m_state alone: a waiting rock sheds its children while it still
  // hangs, and a burst already running starts over.
  rock->m_time = 1;
  return 0;
}

void TRFallBreak::OnActivate() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  m_orig = TRWorldPos(owner);
  m_state = WAITING;
  m_time = 0;
  if (IsActor(owner)) TRLinkMainAct(owner, this, TRFallBrkHnd);
}

void TRFallBreak::Execute() {
  VKBrick *owner = GetOwner();
  VKBrick *target = m_idTarget != 0 ? TRBrickOf(m_idTarget) : trZuvo;
  if (!owner || !target) return;
  const VKVect P = TRWorldPos(owner);
  const VKVect d = TRWorldPos(target) - P;
  const float dist = d.GetLength();

  // The floor, and whether the rock is below it.
  float floorY;
  if ((float)m_Hei != kFloorAtSibling) {
    floorY = m_orig.y - m_Hei;
  } else if (VKBrick *sibling = owner->GetNext()) {
    floorY = TRWorldPos(sibling).y;
  } else {
    floorY = m_orig.y - kFloorAtSibling;
  }
  const bool grounded = P.y < floorY;
  // The zero clock lets this happen once per activation, since m_time only counts up from here.
  if (grounded && m_time == 0) {
    m_time = 1;
    trShakeCam = kShakeFrames;
    Request(m_OnBreak, 1, 0, 0, 1);
  }

  const float pushRange = 0.6f * m_DamageDist;
  // With m_DamageDist 5 the rim is 3, and a target 1 away gets s = 3 * (1 - 1/3) = 2. A zero
  // m_DamageDist fails this test, so the division is not reached.
  if (dist < pushRange && m_state < FINISHED) {
    const float s = 3.0f * (1.0f - dist / pushRange);
    VKVect push = d;
    push.Normalize();
    push *= s;
    push.w = s;
    TRSendPoint(target, TRMSG_CURR, push);
  }

  switch (m_state) {
    case WAITING:
      if (dist < m_Dist) TRSetState(this, m_state, FALLING, "m_state");
      break;
    case FALLING:
      FallStep(owner, m_Speed);
      if (dist < m_DamageDist) {
        TRSendAmount(target, TRMSG_ROCK, m_Damage);
        if (IsActor(target)) static_cast<TRActor *>(target)->m_OnDie = -1;
        TRSetState(this, m_state, STRUCK, "m_state");
        m_found = 0;
      }
      break;
    case STRUCK:
      FallStep(owner, m_Speed);
      // The count rises before the test, so a delay of 2 starts the burst in the second frame
      // after the strike.
      if (++m_found == m_Delay) {
        m_time = 1;
        TRSetState(this, m_state, BURSTING, "m_state");
      }
      break;
    case BURSTING:
      FallStep(owner, m_Speed);
      break;
    default:
      return;
  }

  if (m_time == 0) return;
  m_time += 1;
  const float t = std::min((float)m_time / kBurstFrames, 1.0f);
  // The table index of the curve's sine, in single precision as written.
  const int sineIndex = (int)(t * VK_PI_LOW * 1.5f * 2607.5945f) & 0x3FFF;
  // The sine's angle runs up to 1.5 pi, so the pieces rise until t = 2/3 (clock 13) and sink
  // afterwards; once t is held at 1 they keep sinking at the full rate.
  const float rise = m_Speed * 2.2f * VKSinTable[sineIndex];
  const int32_t id = owner->GetID();
  int32_t i = 0;
  for (VKBrick *c = owner->GetFirstChild(); c; c = c->GetNext(), i++) {
    // The owner's id shifts the start in the table, so different rocks can scatter differently;
    // the 64-bit sum cannot overflow. For k = 1 the sideways step is (1 - 5) * 0.13 = -0.52, and
    // the depth step reads entry 16: (9 - 5) * 0.13 = 0.52.
    const int32_t k = (int32_t)(((int64_t)i + id) % 20);
    VKVect v{(float)(TRRndTbl[k] - 5) * 0.13f, rise,
             m_SideScroll != 0 ? 0.0f : (float)(TRRndTbl[(37 - k) % 20] - 5) * 0.13f, 0.0f};
    v *= m_Strength;
    if (!c->IsDerivedFrom(VKModelFactoryInstance.m_nType)) v *= 0.2f;
    c->mtx.m_Value.Trans(v);
    c->InvalidatePos();
  }

  // The clock can pass 20 in mid-air, so both conditions are needed: a rock still above its floor
  // is kept.
  if (grounded && m_time >= 21) {
    if (m_bReborn != 0) {
      owner->SetFlag(VKF_DELETE);
      Deactivate(1);
    } else {
      TRSetState(this, m_state, FINISHED, "m_state");
    }
  }
}
