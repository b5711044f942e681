// The lobster ambusher.
#include "GAME/creatures/lobster.h"

#include <algorithm>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trutil.h"
#include "VK/vksfx.h"

// Drives an ambush as a state machine that makes at most one state change a frame. OnActivate
// binds the target, the sounds and the start position, then hangs TRLobsterHnd on the actor.
// Execute measures the distance before it moves anything, so each test sees where the last frame
// ended. The handler works apart from the states and only turns charges into damage.
TRLobsterActFactory TRLobsterActFactoryInstance("TRLobsterAct", TRActor::Factory);
VK_REGISTER_TEMPLATE_FIELDS(TRLobsterAct, TR_LOBSTER_FIELDS)

VKActFactory *TRLobsterAct::GetActFactory() { return &TRLobsterActFactoryInstance; }
VKActFactory *TRLobsterAct::Factory() { return &TRLobsterActFactoryInstance; }

namespace {

// Within this of the target the leap has landed; beyond that the clinging
// lobster follows.
constexpr float kGrab = 0.8f, kFollow = 1.0f;
constexpr int32_t kKick = 20;

void Play(VKSound *s) {
  if (s) s->PlaySound(0);
}

}  // namespace

int32_t TRLobsterHnd(VKBrick *owner, int32_t code, float *args) {
  if (code == TRMSG_DAMG) return 0;
  if (code != TRMSG_CHRG) return -1;
  if (owner && owner->IsDerivedFrom(TRActorFactoryInstance.m_nType)) {
    auto *a = static_cast<TRActor *>(owner);
    args = TRPayload(a, code, args, TRCHRG_VECTOR + 3);
    const float len = args ? VKVect{args[0], args[1], args[2], 0}.GetLength() : 0.0f;
    a->m_Paining = 0;
    // A length of 2.7 deals 2, and 0.3 or a missing payload deals 1. The bound is the largest
    // float below the int limit, so the cast cannot overflow.
    a->Damage(std::max(1, len < 2147483520.0f ? (int)len : 2147483647));
  }
  return 0;
}

void TRLobsterAct::OnActivate() {
  VKBrick *o = GetOwner();
  if (!o->IsDerivedFrom(TRActorFactoryInstance.m_nType)) {
    TRRefuse(this, "not on a creature brick");
    return;
  }
  const TRLobsterActProps &p = VKTemplateOf<TRLobsterActProps>(this, TRLobsterActFactoryInstance);
  // Both refusals come before m_pTrg is set, and Execute returns early while that handle is empty.
  VKBrick *target = TRBrickOf(p.m_idTarget);
  if (!target) {
    TRRefuse(this, "\"m_idTarget\" names no brick");
    return;
  }
  auto *actor = static_cast<TRActor *>(o);
  actor->Init();
  actor->m_SpeedMax = 200.0f;
  actor->m_Speed = 0.0f;
  TRSetState(this, m_state, WAIT, "m_state");
  TRLinkMainAct(actor, this, TRLobsterHnd);
  m_vOrig = TRWorldPos(actor);
  m_pTrg = target;
  m_pSnd = static_cast<VKSound *>(TRBrickOf(p.m_JumpSound, VKSoundFactoryInstance.m_nType));
  m_pCutSnd = static_cast<VKSound *>(TRBrickOf(p.m_CutSound, VKSoundFactoryInstance.m_nType));
  m_tick = 0;
}

void TRLobsterAct::Execute() {
  VKBrick *o = GetOwner();
  VKBrick *target = m_pTrg.Get();
  if (!o->GetFirstChild() || !target || !o->IsDerivedFrom(TRActorFactoryInstance.m_nType)) return;
  auto *actor = static_cast<TRActor *>(o);
  const TRLobsterActProps &p = VKTemplateOf<TRLobsterActProps>(this, TRLobsterActFactoryInstance);
  const VKVect T = TRWorldPos(target), O = TRWorldPos(actor);
  const float dist = (T - O).GetLength();
  actor->m_rotx = actor->m_roty = actor->m_rotz = 0.0f;
  actor->m_Speed = 0.0f;
  m_tick++;
  VKVect u = T + VKVect{0, 0.4f, 0, 0} - O;
  u.w = 0;
  u.Normalize();
  u.w = 0;
  float pitch = 0, heading = 0;
  u.GetAngle(pitch, heading);

  switch (m_state) {
    case WAIT:
      if (dist < p.m_PrepDist) TRSetState(this, m_state, READY, "m_state");
      break;
    case READY:
      if (dist < p.m_JumpDist) {
        TRSetState(this, m_state, LEAP, "m_state");
        Play(m_pSnd.Get());
      }
      break;
    case LEAP:
      // The aim point is 0.4 above the target's origin, so a lobster that reaches it is inside
      // kGrab. The step is capped by the distance to limit overshoot.
      actor->m_Pos += u * std::min(dist, (float)p.m_JumpSpeed);
      actor->m_dirx = pitch;
      actor->m_diry = heading;
      if (dist < kGrab) {
        TRSetState(this, m_state, CLING, "m_state");
        m_tick = 0;
        TRSendDamage(target, p.m_Damage);
        Play(m_pCutSnd.Get());
      }
      break;
    case CLING:
      actor->m_dirx = 0.0f;
      if (dist > kFollow) {
        actor->m_diry = heading;
        actor->m_Pos += u * (dist * 0.5f);
      }
      // The tick restarts at 0 on the grab and is raised before the switch, so a stay of 10 ends
      // on the 11th clinging frame.
      if (m_tick > p.m_StayOnTime) {
        TRSetState(this, m_state, FALL, "m_state");
        m_tick = 0;
        Play(m_pSnd.Get());
      }
      break;
    case FALL:
      if (m_tick < kKick) {
        // The kick fades against the steady sinking below: at tick 1 f is 0.95 and the net rise is
        // 0.9 of m_FallSpeed, at tick 10 they cancel, and later the lobster sinks.
        const float f = (float)(kKick - m_tick) * 0.05f;
        actor->m_Pos.y += 2.0f * f * p.m_FallSpeed;
        actor->m_Pos.x += f * 0.04f;
        actor->m_Pos.z += f * 0.04f;
      }
      actor->m_Pos.y -= p.m_FallSpeed;
      // DONE has no case of its own, so the request goes out once.
      if (m_vOrig.y - O.y > p.m_FallDepth) {
        TRSetState(this, m_state, DONE, "m_state");
        Request(p.m_OnFinish, 1, 0, 0, 1);
      }
      break;
    default:
      break;
  }
  actor->Move();
}
