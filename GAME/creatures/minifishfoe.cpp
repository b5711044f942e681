// The swallowing ambusher.
#include "GAME/creatures/minifishfoe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/levelscript.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trmicro.h"
#include "GAME/creatures/movclass.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkhandle.h"
#include "VK/vkmesh.h"
#include "VK/vkskel.h"

GrasshopperFoeFactory GrasshopperFoeFactoryInstance("GrasshopperFoe", VKBrick::Factory);
VK_REGISTER_TEMPLATE_FIELDS(GrasshopperFoe, GRASSHOPPER_FIELDS)

VKActFactory *GrasshopperFoe::GetActFactory() { return &GrasshopperFoeFactoryInstance; }
VKActFactory *GrasshopperFoe::Factory() { return &GrasshopperFoeFactoryInstance; }

namespace {

// The attack animation's keys; the bones the act drives.
constexpr int32_t kLastKey = 151;
constexpr int32_t kHead = 12, kJaw1 = 15, kJaw2 = 16, kJaw3 = 17, kMouth1 = 23, kMouth2 = 26;
// The frame of the attack at which a caught player is spat out.
constexpr int32_t kSpitPhase = 125;

GrasshopperFoeProps &Tpl(const GrasshopperFoe *act) {
  return TRTemplateRef<GrasshopperFoeProps>(act, GrasshopperFoeFactoryInstance);
}

VKVect Pos(const VKMatrix &m) { return VKVect{m.t.x, m.t.y, m.t.z, 0}; }

// The act an id names, activated and kept active, when it exists.
void ActivateKept(int32_t id) {
  if (VKAct *a = TRActOf(id)) a->Activate(1);
}

// A jaw bone's rotation turned by the unit quaternion of vector part
// (s, 0, 0), applied on the left.
void TurnJaw(VKBone &b, float s) {
  VKQuaternion q(VKVect{s, 0, 0, 0});
  b.m_qLocal = q * b.m_qLocal;
}

}  // namespace

int32_t GrasshopperHnd(VKBrick *brick, int32_t code, float *args) {
  GrasshopperFoe *a = TRFirstActAs<GrasshopperFoe>(brick, GrasshopperFoeFactoryInstance.m_nType);
  if (!a) return 0;
  const GrasshopperFoeProps &t = Tpl(a);
  if ((int32_t)t.m_Sonarable != 0) return 0;
  if (!TRPowerSonar(a, code, args)) return 0;
  a->m_Power -= 1;
  if (a->m_Power == 0) {
    TRSetState(a, a->m_State, GrasshopperFoe::DEAD, "m_State");
    if (t.m_Die != 0) {
      ActivateKept(t.m_Die);
      TRResidentOwner(brick, true);
    }
  }
  if (a->m_Power >= 0) TRPlaySound(t.snd_PowerSonared, 0);
  return 0;
}

void GrasshopperFoe::OnActivate() {
  Hopper = VKSkeletonModelOf(GetOwner());
  if (!Hopper || Hopper->m_nBoneNum < kBones || !Hopper->m_pBones) {
    char why[80];
    snprintf(why, sizeof why, "needs a skeleton model of %d bones, has %d", (int)kBones,
             Hopper ? (int)Hopper->m_nBoneNum : 0);
    Hopper = nullptr;
    TRRefuse(this, why);
    return;
  }
  Hopper->SetMessageHandler(GrasshopperHnd);
  Hopper->m_npKey2 = 0;
  Hopper->m_rpFract = 0;
  Hopper->BeginSkel();
  if (VKMesh *mesh = Hopper->GetMesh()) mesh->m_pHwAddr |= VKMTYP_SKINNED;
  Phase = 1;
  TRSetState(this, m_State, WAITING, "m_State");
  TRSetState(this, m_State2, REACHING, "m_State2");
  FirstFrame = 1;
  Lax = Lay = 0;
  szaj = 0;
  szaj_mozog = 0;
  vissza = 0;
  m_Power = 3;
  m_FirstAttack = 1;
  GrasshopperFoeProps &t = Tpl(this);
  if (t.m_attack_dist == 0.0f) t.m_attack_dist = 0.1f;
}

void GrasshopperFoe::OnDeactivate() {
  if (Hopper) Hopper->EndSkel();
}

void GrasshopperFoe::EndAttack() {
  Phase = 1;
  TRSetState(this, m_State, WAITING, "m_State");
  TRSetState(this, m_State2, REACHING, "m_State2");
  szaj = 0;
  szaj_mozog = 0;
  vissza = 0;
  FirstFrame = 1;
  WaitTime = 0;
  TRSendPlayer(TRMSG_CTL1);
}

void GrasshopperFoe::Execute() {
  if (!Hopper || !trZuvo) return;
  const GrasshopperFoeProps &t = Tpl(this);
  const VKMatrix H = Hopper->GetAbsMatrix();
  float hx = 0, hy = 0, hz = 0;
  H.GetRotation(hx, hy, hz);
  const VKMatrix P = trZuvo->GetAbsMatrix();
  const float dist = (Pos(H) - Pos(P)).GetLength();

  // 1. The waiting time.
  float T = 0;
  if (t.m_MaxAttackWait != 0.0f) {
    T = t.m_MaxAttackWait / t.m_attack_dist * dist;
    if (!m_FirstAttack) T *= 3.5f;
  }
  if (dist < t.m_attack_dist)
    WaitTime += 1;
  else
    WaitTime = 0;

  // 2. The attack start.
  VKBrick *pm = trZuvo->GetFirstChild();
  const bool visible = pm && pm->IsModel() && static_cast<VKModel *>(pm)->m_ModelAlpha == 1.0f;
  if (visible && dist < t.m_attack_dist && m_State == WAITING && m_Power > 0 && WaitTime >= T && H.t.y > P.t.y) {
    TRSetState(this, m_State, ATTACKING, "m_State");
    m_FirstAttack = 0;
  }

  switch (m_State) {
    case WAITING:
      Hopper->InterpolateTime(0, kLastKey, (float)Phase);
      Hopper->SetMatrices();
      Hopper->SetVertices();
      break;
    case DEAD:
      Hopper->mtx.m_Value.t.y -= 0.1f;
      Hopper->InvalidatePos(0);
      TRSendPlayer(TRMSG_CTL1);
      break;
    case ATTACKING: {
      // 3. The player in the creature's frame.
      VKMatrix Hi, R;
      Hi.Invert(H);
      R.Multiply(P, Hi);
      Attack(H, hx, R);
      break;
    }
    default:
      break;
  }
}

void GrasshopperFoe::Attack(const VKMatrix &H, float hx, const VKMatrix &R) {
  const GrasshopperFoeProps &t = Tpl(this);
  VKBone *b = Hopper->m_pBones;
  float rx = 0, ry = 0, rz = 0;
  R.GetRotation(rx, ry, rz);
  const VKVect p = Pos(R);

  // a. The pose and the head.
  Hopper->InterpolateTime(0, kLastKey, (float)Phase);
  Hopper->SetMatrices();
  const VKMatrix M = b[kHead].m_mGlobal;
  VKVect v = p - Pos(M);
  v.w = 0;
  // b. The first frame takes the head's angles.
  if (FirstFrame) M.GetRotation(Lax, Lay, Laz);
  // c. The look target, limited relative to the body (whose yaw counts 0).
  float tx = hx, ty = 0.0f;
  if (Phase != 69) v.GetAngle(tx, ty);
  Kozelit(tx, Lax, 0.2f);
  Kozelit(ty, Lay, 0.2f);
  Lax = VKClamp(Lax, hx - 1.5f, hx + 1.5f);
  Lay = VKClamp(Lay, -0.6f, 0.6f);
  // d. The look matrix.
  VKMatrix L;
  L.MakeIdentity();
  L.YRot(Lay);
  L.XRot(Lax);
  L.ZRot(VK_PI);

  VKVect w{};
  bool haveMouth = false;
  if (FirstFrame) {
    // e. The first frame goes on with the player's turn.
    FirstFrame = 0;
  } else {
    // f. The jaw.
    if (szaj_mozog < 3) {
      if (szaj > 0.05f && (Phase >= 126 || m_State2 == MISSED)) szaj_mozog = 2;
      if (szaj_mozog == 1) {
        szaj += 0.005f;
      } else if (szaj_mozog == 2) {
        szaj -= 0.005f;
        if (szaj <= 0.0f) szaj_mozog = 3;
      }
      TurnJaw(b[kJaw1], szaj);
      TurnJaw(b[kJaw2], szaj);
      TurnJaw(b[kJaw3], 2.0f * szaj);
    }
    // g. The head looks at the player while reaching.
    VKMatrix Lm = L;
    Lm.t = M.t;
    VKMatrix parentInv, inParent;
    if (b[kHead].m_pParent)
      parentInv.Invert(b[kHead].m_pParent->m_mGlobal);
    else
      parentInv.MakeIdentity();
    inParent.Multiply(Lm, parentInv);
    VKQuaternion q;
    q.FromMatrix(inParent);
    if (m_State2 < CAUGHT && Phase < 70) b[kHead].m_qLocal = q;
    Hopper->SetMatrices();
    // h. The mouth.
    VKVect m = (Pos(b[kMouth1].m_mGlobal) + Pos(b[kMouth2].m_mGlobal)) * 0.5f;
    w = m - p;
    w.w = 0;
    haveMouth = true;
    const float w2 = w.GetLength2();
    // From the spit at Phase 125 on the player keeps its control, however
    // near the mouth it still is.
    if (w2 < 1.0f && m_State2 != MISSED && Phase < kSpitPhase) {
      TRSetState(this, m_State2, CAUGHT, "m_State2");
      TRSendPlayer(TRMSG_CTL0);
    }
    if (w2 < 10.0f && m_State2 == REACHING) szaj_mozog = 1;
  }

  // i. Reaching: the player turned toward the look and pulled in.
  if (m_State2 == REACHING) {
    Kozelit(Lax, rx, 0.15f);
    Kozelit(Lay, ry, 0.15f);
    VKMatrix turned = R;
    turned.SetRotation(rx, ry, rz);
    trZuvo->mtx.m_Value.Multiply(turned, H);
    trZuvo->InvalidatePos(0);
    // (the first frame has no mouth vector yet: no pull, no loss of target)
    if (haveMouth) {
      const float w2 = w.GetLength2();
      if (w2 > 10.0f && Phase >= 61) {
        TRSetState(this, m_State2, MISSED, "m_State2");
        TRPlaySound(t.snd_LostTarget, 0);
      }
      const float f = Phase >= 51 && w2 < 10.0f ? 0.01f : 0.1f;
      VKVect pull;
      H.Trf3x3(w * f, pull);
      pull.w = 0;
      TRSendVector(trZuvo, TRMSG_CURR, pull);
    }
  }
  // j. Held inside the mouth.
  if (m_State2 != REACHING && Phase < 126 && m_State2 != MISSED) {
    VKMatrix held;
    held.MakeIdentity();
    held.SetRotation(Lax, Lay, rz);
    held.t = (Pos(b[kMouth1].m_mGlobal) + Pos(b[kMouth2].m_mGlobal)) * 0.5f;
    held.t.w = 1.0f;
    trZuvo->mtx.m_Value.Multiply(held, H);
    trZuvo->InvalidatePos(0);
  }
  // k. Skin.
  Hopper->SetVertices();
  // l. The frame counter.
  if (m_State2 == MISSED) vissza = 1;
  if (vissza == 0)
    Phase += 1;
  else if (Phase > 0)
    Phase -= 1;
  // m .. q. The events of the attack.
  if (Phase >= 70 && m_State2 < CAUGHT) {
    TRSetState(this, m_State2, MISSED, "m_State2");
    TRSendPlayer(TRMSG_CTL1);
  }
  if (Phase == 110) TRSendAmount(trZuvo, TRMSG_AIRF, -30.0f);
  if (Phase == kSpitPhase && m_State2 != MISSED) {
    if (trZuvoAct) trZuvoAct->m_v = VKVect{0, -1, 1, 0};
    TRSendPlayer(TRMSG_CTL1);
  }
  if ((Phase == 2 || Phase == 3 || Phase == 4) && t.m_Bubles != 0) ActivateKept(t.m_Bubles);
  if (Phase == 150 || (vissza == 1 && Phase == 1)) EndAttack();
}
