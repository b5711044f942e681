// The hatchery's machine head: arm, claw, pool, force field, state machine
// and defeat.
#include "GAME/levels/hatchery/hatchhead.h"

#include <cmath>

#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/trutil.h"
#include "GAME/fx/jwbuble.h"
#include "GAME/fx/qvbubble.h"
#include "GAME/fx/qvexplosion.h"
#include "GAME/fx/qvtrace.h"
#include "GAME/levels/hatchery/hatchdev.h"
#include "GAME/levels/hatchery/hatchery.h"
#include "GAME/player/camera.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vk3dsprite.h"
#include "VK/vkgame.h"
#include "VK/vklight.h"
#include "VK/vkmodel.h"
#include "VK/vksfx.h"
#include "VK/vkskel.h"

HatcheryHeadFactory HatcheryHeadFactoryInstance("HatcheryHead");
VK_REGISTER_TEMPLATE_FIELDS(HatcheryHead, HATCHERY_HEAD_FIELDS)

HatcheryHeadProps::HatcheryHeadProps() { HATCHERY_HEAD_FIELDS(VK_FIELD_DEFAULT) }
void HatcheryHeadProps::OnStart() { HatcheryReset(); }
void HatcheryHeadProps::OnStop() { HatcheryStop(); }
VKActFactory *HatcheryHead::GetActFactory() { return &HatcheryHeadFactoryInstance; }
VKActFactory *HatcheryHead::Factory() { return &HatcheryHeadFactoryInstance; }

const int32_t HatcheryHead::bones[18] = {9, 10, 12, 14, 15, 20, 22, 23, 25, 28, 29, 30, 26, 33, 34, 27, 31, 32};
const int32_t HatcheryHead::cyl_point[10] = {13, 14, 14, 21, 21, 22, 22, 25, 25, 26};

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDegRad = kPi / 180.0f;
// Radians to angle units and back.
constexpr float kRadUnits = 683565275.57643f;  // 2^32 / 2 pi
constexpr float kUnitsRad = 1.0f / 683565275.57643f;

constexpr ANGLE Deg(double d) { return (ANGLE)(int64_t)(d * 4294967296.0 / 360.0); }
constexpr int32_t kFolded = (int32_t)Deg(85.0);

int32_t S(ANGLE a) { return (int32_t)a; }

// The yaw of a point as an angle word, through 64-bit integers.
ANGLE Yaw(float z, float x) { return (ANGLE)(uint64_t)(int64_t)(atan2f(z, x) * kRadUnits); }

// A float step clamped to +-lim before its conversion.
int32_t Step(float v, int32_t lim) {
  const float l = (float)lim;
  if (v > l) v = l;
  if (v < -l) v = -l;
  return (int32_t)v;
}

int32_t Clamp(int64_t v, int64_t lim) { return (int32_t)(v > lim ? lim : v < -lim ? -lim : v); }

VKVect Up(float y) { return VKVect{0.0f, y, 0.0f, 0.0f}; }

void SetActive(VKBrick *b, bool on) {
  if (!b) return;
  if (on)
    b->Activate();
  else
    b->Deactivate();
}

// Flags 0x100 (hidden) and 0x200000 (no collision).
void Hide(VKBrick *b, bool hidden, bool solid) {
  if (!b) return;
  if (hidden)
    b->SetFlag(VKF_HIDDEN);
  else
    b->ClrFlag(VKF_HIDDEN);
  if (solid)
    b->ClrFlag(VKF_NOSEARCH);
  else
    b->SetFlag(VKF_NOSEARCH);
}
void Solid(VKBrick *b, bool solid) {
  if (!b) return;
  if (solid)
    b->ClrFlag(VKF_NOSEARCH);
  else
    b->SetFlag(VKF_NOSEARCH);
}

void StopSound(int32_t id) {
  if (VKSound *s = TRBrickAs<VKSound>(id, VKSoundFactoryInstance.m_nType)) s->StopSound();
}

// An explosion time as a count of frames: 1 for a length of 0 or less.
float Frames(float t) { return t <= 0.0f ? 1.0f : t; }

VKBrick *BrickOfHandle(VKHandle h) { return static_cast<VKBrick *>(VKHandleGet(h, VKBrickFactoryInstance.m_nType)); }

}  // namespace

VKSkeletonModel *HatcheryHead::Arm() const {
  return VKHandleGetAs<VKSkeletonModel>(arm, VKSkeletonModelFactoryInstance.m_nType);
}
VKModel *HatcheryHead::Model(VKHandle h) const { return VKHandleGetAs<VKModel>(h, VKModelFactoryInstance.m_nType); }
VKBrick *HatcheryHead::Brick(VKHandle h) const { return BrickOfHandle(h); }
COMMAND *HatcheryHead::Acom() const { return acom >= 1 && acom <= 2 ? &hatch.cq[acom] : nullptr; }

// --- activation ------------------------------------------------------------------------

void HatcheryHead::OnActivate() {
  GP = static_cast<HatcheryHeadProps *>(GetProps());
  VKBrick *o = GetOwner();
  alfa1 = Deg(85.0);
  alfa2 = 0;
  base_y = base_ty = 0;
  base_dif = 0;
  TRSetState(this, state, 0, "state");
  finger = 0;
  acom = 0;
  const int32_t model = VKModelFactoryInstance.m_nType;
  VKSkeletonModel *a = TRBrickAs<VKSkeletonModel>(GP->ArmID, VKSkeletonModelFactoryInstance.m_nType);
  arm = VKHandleOf(a);
  diedarm = VKHandleOf(TRBrickOf(GP->DiedArmID, model));
  burok = VKHandleOf(TRBrickOf(GP->BurokID, model));
  burokkulso = VKHandleOf(TRBrickOf(GP->BurokKulsoID, model));
  pool = VKHandleOf(TRBrickOf(GP->PoolID, model));
  effa = VKHandleOf(TRBrickOf(GP->EffaID, model));
  pTorus = VKHandleOf(TRBrickOf(GP->Torus, model));
  pLightModel = VKHandleOf(TRBrickOf(GP->LightModel, model));
  m_pConveyor1 = VKHandleOf(TRBrickOf(GP->Ribbon1ID, model));
  m_pConveyor2 = VKHandleOf(TRBrickOf(GP->Ribbon2ID, model));
  fish1 = VKHandleOf(TRBrickOf(GP->Fish1ID, model));
  fish2 = VKHandleOf(TRBrickOf(GP->Fish2ID, model));
  fish3 = VKHandleOf(TRBrickOf(GP->Fish3ID, model));
  pWhiteSprite = VKHandleOf(TRBrickOf(GP->WhiteSprite, VK3dSpriteFactoryInstance.m_nType));
  VKBrick *light = TRBrickOf(GP->HealthLightID, VKLightFactoryInstance.m_nType);
  xLight = VKHandleOf(light);
  if (light && light->GetProps()) static_cast<VKLightProps *>(light->GetProps())->m_Red = 0;
  healtlightmult = 128.0f / (GP->BrainEnergy > 0.0f ? (float)GP->BrainEnergy : 1.0f);
  SetActive(Brick(diedarm), false);
  if (VKBrick *e = Brick(effa)) effect1_mtx = e->GetAbsMatrix();
  effect1_on = 0;

  if (a) {
    a->m_rpFract = 0.0f;
    a->m_npKey2 = 0;
    a->BeginSkel();
    if (a->IsAnimating()) {
      a->InterpolateTime(0, 0, 0.0f);
      a->SetMatrices();
      a->SetVertices();
    }
  }
  loves = okke = 0;
  hatch.head = VKHandleOf(this);
  o->SetMessageHandler(HatcheryHeadHnd);
  for (int i = 0; i < kFish; i++) FishLiveUp(i);
  for (COMMAND &c : hatch.cq) c = COMMAND{};
  fingerok = 1;
  brain_energy = GP->BrainEnergy;

  for (int i = 0; i < 5; i++) {
    VKVect q1, q2;
    if (a && a->GetBone(cyl_point[2 * i]) && a->GetBone(cyl_point[2 * i + 1])) {
      o->mtx.m_Value.Trf(a->GetBone(cyl_point[2 * i])->m_mGlobal.t, q1);
      o->mtx.m_Value.Trf(a->GetBone(cyl_point[2 * i + 1])->m_mGlobal.t, q2);
    }
    q1.w = q2.w = 0.0f;
    Fill_Cyl(i, q1, q2);
    Init_Cyl(i, 0, 1.0f);
  }

  FishFreeze = 0;
  posfish = posegg = posbin = 0;
  KabaOn = zuvo_ctrl_off = CatchWait = 0;
  hatch.HatcheryZuvoCatched = 0;
  hatch.MostEnKopok = 0;
  hatch.Explode = 0;
  hatch.TorusCenter = Brick(pTorus) ? TRWorldPos(Brick(pTorus)) : VKVect{};
  hatch.TorusScale = 1.0f;
  if (auto *spr = VKHandleGetAs<VK3dSprite>(pWhiteSprite, VK3dSpriteFactoryInstance.m_nType)) spr->m_SpriteAlpha = 0.0f;
  if (VKModel *lm = Model(pLightModel)) {
    lm->Deactivate();
    lm->m_ModelAlpha = 0.0f;
  }

  const float t1 = Frames(GP->m_ExplodeTime1), t2 = Frames(GP->m_ExplodeTime2), t3 = Frames(GP->m_ExplodeTime3);
  alpha_delta_1 = GP->m_ScreenAlpha1 / t1;
  alpha_delta_2 = (1.0f - GP->m_ScreenAlpha1) / t2;
  alpha_delta_3 = 1.0f / t3;
  m_alpha_delta_1 = 1.0f / t1;

  // The arena's swim tuning, written only into a tuning template of the level.
  if (DolphCtrl *c = trZuvoAct; c && c->prop && c->prop != &DefaultDolphConfig &&
                                 TRBrickTemplateOf(c->prop->GetID(), DolphConfigFactoryInstance.m_nType) == c->prop) {
    c->prop->m_rWaterDrag = 0.04f;
    c->prop->m_rS1max = 3.9f;
    c->m_maxspeedinfo = c->prop->m_rS1ar * c->prop->m_rS1max * (1.0f - c->prop->m_rWaterDrag) / c->prop->m_rWaterDrag;
  }

  TRPlaySound(GP->snd_Karmozog, 1);
  TRPlaySound(GP->snd_ForceField, 1);
  if (VKBrick *b = TRBrickOf(GP->m_ShotModel1)) m_ShotVect1 = TRLocalPos(b);
  if (VKBrick *b = TRBrickOf(GP->m_ShotModel2)) m_ShotVect2 = TRLocalPos(b);
  if (VKBrick *b = TRBrickOf(GP->m_ShotModel3)) m_ShotVect3 = TRLocalPos(b);
  if (VKBrick *b = TRBrickOf(GP->m_SharkTractor)) {
    HatchPlace(b, VKVect{-50.0f, 15.0f, -1.5f, 0.0f});
    VKRequest(GP->m_SharkAction, 1, 1);
  }
  m_PoolCounter = m_BurokCounter = m_ShakeCounter = m_CanShake = 0;
  m_pConvSwitch = VKHandleOf(TRActOf(GP->m_ConvSwitch, HatcherySwitchFactoryInstance.m_nType));
  VKBrick *welder = TRBrickOf(GP->m_Ivhegeszto);
  m_pIvhegeszto = VKHandleOf(welder);
  SetActive(welder, true);

  hatch.CommandPushed = 0;
  hatch.CommandPlace = -1;
  hatch.CanConvOff = 1;
  hatch.NoEgg = 1;
  hatch.MalFunction = hatch.MalFunction2 = 0;
  hatch.AktEggSpeed = 1.0f;
  if (hatch.ConveyorOff)
    if (auto *sw = VKHandleGetAs<HatcherySwitch>(m_pConvSwitch, HatcherySwitchFactoryInstance.m_nType)) sw->Doit = 1;

  m_Kaba = 1.0f;
  m_FirstFrame = 1;
  m_OrigCam = GP->m_OrigCam;
  m_TrashCam = GP->m_TrashCam;
  m_PoolCam = GP->m_PoolCam;
  m_ConvCam = GP->m_ConvCam;
  m_TrashCamCount = m_PoolCamCount = m_ConvCamCount = 60;
  m_Mal2ChargeCounter = 0;
  moved_fish = -1;
  PoseArm();
}

void HatcheryHead::OnDeactivate() {
  if (VKSkeletonModel *a = Arm(); a && a->IsAnimating()) a->EndSkel();
  StopTraces();
  HatcheryClearSingle(hatch.head, this);
}

void HatcheryHead::StopTraces() {
  for (int32_t id : {(int32_t)GP->QVTr_1, (int32_t)GP->QVTr_2, (int32_t)GP->QVTr_3})
    if (auto *t = TRActAs<QVTraceLineAct>(id, QVTraceLineActFactoryInstance.m_nType)) t->Stop();
}

// --- arm -------------------------------------------------------------------------------

void HatcheryHead::RotateArm(int bone, int32_t angle) {
  VKSkeletonModel *a = Arm();
  if (!a) return;
  if (VKBone *b = a->GetBone(bone)) b->m_qLocal.FromRot((float)angle * kUnitsRad, 0.0f, 0.0f);
}

void HatcheryHead::PoseArm() {
  VKSkeletonModel *a = Arm();
  angs[0] = S(alfa1 + alfa2 - Deg(45.0));
  angs[1] = S(0u - 2u * alfa1);
  angs[2] = S(alfa1 - alfa2 - Deg(90.0) - 0x11940000u);
  for (int g = 0; g < 3; g++) {
    const int first = bones[3 * g], lo = bones[3 * g + 1], hi = bones[3 * g + 2];
    const int32_t share = angs[g] / (hi - lo + 2);
    RotateArm(first, share);
    for (int b = lo; b <= hi; b++) RotateArm(b, share);
  }
  if (!a) return;
  ROT_Y(&a->mtx.m_Value, base_y + Deg(180.0));
  a->InvalidatePos(0);
  if (a->IsAnimating()) {
    a->SetMatrices();
    a->SetVertices();
  }
}

void HatcheryHead::WorldArm(VKMatrix &m) {
  VKSkeletonModel *a = Arm();
  if (!a) {
    m = GetOwner()->mtx.m_Value;
    return;
  }
  m.Multiply(a->mtx.m_Value, GetOwner()->mtx.m_Value);
}

VKVect HatcheryHead::Tip() {
  VKSkeletonModel *a = Arm();
  VKVect t{};
  if (!a || !a->GetBone(bones[8])) return t;
  VKMatrix w;
  WorldArm(w);
  w.Trf(a->GetBone(bones[8])->m_mGlobal.t, t);
  t.w = 0.0f;
  return t;
}

void HatcheryHead::CalcAngles(const VKVect &tg, int tolerance) {
  const VKVect tip = Tip();
  const int32_t acc = GP->AngleAcc;
  const int32_t a = Step((tg.GetLength2() - tip.GetLength2()) * 100000.0f, acc);
  alfa1 -= (ANGLE)a;
  const int32_t b = Step((tg.y - tip.y) * 5000000.0f, acc);
  alfa2 += (ANGLE)b;
  okke = (a < tolerance && a > -tolerance && b < tolerance && b > -tolerance) ? 1 : 0;
}

void HatcheryHead::OpenFinger(int limit) {
  if (limit >= finger) {
    finger += 400;
    fingerok = 0;
  } else {
    fingerok = 1;
  }
  CloseFinger(INT32_MIN);
}

void HatcheryHead::CloseFinger(int limit) {
  if (limit != INT32_MIN) {
    if (finger >= limit) {
      finger -= 400;
      fingerok = 0;
    } else {
      fingerok = 1;
    }
  }
  VKSkeletonModel *a = Arm();
  if (!a) return;
  const float f = (float)(int32_t)((uint32_t)finger << 16) * kUnitsRad;
  const float u = 0.8f * f, v = 0.6f * f;
  if (VKBone *b = a->GetBone(26)) b->m_qLocal.FromRot(-u - 20.0f * kDegRad, v + 22.0f * kDegRad, 0.0f);
  if (VKBone *b = a->GetBone(27)) b->m_qLocal.FromRot(-u - 22.0f * kDegRad, -v - 19.0f * kDegRad, 0.0f);
  if (VKBone *b = a->GetBone(28)) b->m_qLocal.FromRot(1.3f * u + 19.0f * kDegRad, 0.0f, 0.0f);
}

void HatcheryHead::ENDPOS(VKBrick *b) {
  if (!b) return;
  b->mtx.m_Value.MakeIdentity();
  b->mtx.m_Value.t = Tip() - Up(GP->EggPosY);
  b->mtx.m_Value.t.w = 1.0f;
  b->InvalidatePos(0);
}
void HatcheryHead::ENDPOSFISH(VKVect &v) { v = Tip() + Up(GP->FishPosY); }
void HatcheryHead::BINPOS(VKVect &v) { v = Tip() - Up(GP->EggPosY + LiftUpHead); }
void HatcheryHead::ENDPOSZUVO(VKVect &v) { v = Tip() - Up(GP->ZuvoPosY); }

void HatcheryHead::Fill_Cyl(int i, const VKVect &p1, const VKVect &p2) {
  cyl[i].p1 = p1;
  cyl[i].p2 = p2;
}

void HatcheryHead::Init_Cyl(int i, int type, float r) {
  cyl[i].type = type;
  cyl[i].r = r;
  cyl[i].len = (cyl[i].p2 - cyl[i].p1).GetLength();
}

int HatcheryHead::Cyl_Sph(const VKVect &c, float R) {
  int touched = 0;
  for (CYL &k : cyl) {
    k.info = 0;
    VKVect axis = k.p2 - k.p1;
    VKVect w = c - k.p1;
    axis.w = w.w = 0.0f;
    const float t = axis.x * w.x + axis.y * w.y + axis.z * w.z;
    if (t <= 0.0f) continue;
    const float alen = axis.GetLength();
    const float length = k.type != 0 ? alen : k.len;
    const float wl = w.GetLength();
    if (alen <= 0.0f || length <= 0.0f || wl <= 0.0f) continue;
    const float d = wl * (t / (wl * length));
    const float q2 = w.GetLength2() - d * d;
    const float q = q2 > 0.0f ? sqrtf(q2) : 0.0f;
    const float depth = q - R - k.r;
    if (depth < 0.0f) {
      VKVect ua = axis * (1.0f / alen);
      VKVect perp = w - ua * d;
      perp.w = 0.0f;
      const float pl = perp.GetLength();
      k.hit = pl > 0.0f ? perp * (-depth / pl) : VKVect{};
      k.info = 1;
      touched = 1;
    }
  }
  return touched;
}

// --- shakes and daze -------------------------------------------------------------------

namespace {

// The energy and random test of a starting shake: true when it is cancelled.
bool ShakeCancelled(float energy, float full) {
  if (energy > 0.67f * full) return true;
  if (energy > 0.34f * full) {
    __vkrnd = __vkrnd * 214013u + 2531011u;
    if ((__vkrnd >> 16) & 2) return true;
  }
  return false;
}

}  // namespace

void HatcheryHead::ShakeArm() {
  const ANGLE step = 2u * (ANGLE)(int32_t)GP->AngleAcc;
  if (m_ShakeCounter == 0) {
    if (S(alfa1) < S(Deg(70.0)) || S(alfa1) > S(Deg(72.0))) return;
    m_ShakeCounter = 1;
    if (ShakeCancelled(brain_energy, GP->BrainEnergy) || state == -1) {
      m_ShakeCounter = 10;
      return;
    }
    TRPlaySound(GP->snd_Malfunction, 0);
  } else {
    m_ShakeCounter++;
  }
  const int c = m_ShakeCounter;
  if (c == 1 || c == 4 || c == 5) alfa1 += step;
  if (c == 2 || c == 3) alfa1 -= step;
}

void HatcheryHead::ShakeArm2() {
  if (m_CanShake <= 0) return;
  const ANGLE step = 8u * (ANGLE)(int32_t)GP->AngleAcc;
  if (m_CanShake == 1) {
    if (ShakeCancelled(brain_energy, GP->BrainEnergy)) {
      m_CanShake = 10;
      return;
    }
    TRPlaySound(GP->snd_Malfunction, 0);
  }
  m_CanShake++;
  const int c = m_CanShake;
  if (c == 2 || c == 3 || c == 6 || c == 7) base_y -= step;
  if (c == 4 || c == 5) base_y += step;
}

void HatcheryHead::KabaInit() {
  if (KabaOn) return;
  m_Kaba = 0.2f;
  if (trZuvo) TRSendAmount(trZuvo, TRMSG_MOBI, m_Kaba);
  KabaOn = 1;
}

void HatcheryHead::Kaba() {
  m_Kaba += m_Kaba < 0.35f ? 0.0004f : 0.05f;
  if (m_Kaba >= 1.0f) {
    m_Kaba = 1.0f;
    KabaOn = 0;
  }
  if (trZuvo) TRSendAmount(trZuvo, TRMSG_MOBI, m_Kaba);
}

// --- fish and rings --------------------------------------------------------------------

namespace {

VKVect DrawOffset() {
  VKVect r;
  __vkrnd = __vkrnd * 214013u + 2531011u;
  r.x = (float)((int32_t)((__vkrnd >> 16) & 15) - 7);
  __vkrnd = __vkrnd * 214013u + 2531011u;
  r.y = (float)((int32_t)((__vkrnd >> 16) & 15) - 7);
  __vkrnd = __vkrnd * 214013u + 2531011u;
  r.z = (float)((int32_t)((__vkrnd >> 16) & 15) - 7);
  r.w = 0.0f;
  return r;
}

ANGLE TurnToward(ANGLE a, ANGLE t) {
  return a + (ANGLE)Clamp((int64_t)(int32_t)(t - a), 0x07d00000);
}

}  // namespace

void HatcheryHead::FishLiveUp(int i) {
  FISHES &f = fish[i];
  const VKVect r = DrawOffset();
  const VKVect &c = GP->TargetFish;
  f.pos = VKVect{c.x + r.x, c.y + r.y, c.z + r.z, 0.0f};
  f.speed = VKVect{r.x * 0.005f, 0.1f * r.y * 0.005f, r.z * 0.005f, 0.0f};
  f.state = 0;
  f.taz = 0;
  f.fish_mod = i < 5 ? fish1 : i < 10 ? fish2 : fish3;
}

int HatcheryHead::FindFish() {
  for (int i = 0; i < kFish; i++)
    if (fish[i].state == 0) return i;
  return -1;
}

void HatcheryHead::Effect1_Init() {
  if (GP->EffectAlfaS == 0.0f) GP->EffectAlfaS = 0.001f;
  const float step = GP->EffectSpeed / GP->EffectAlfaS * 0.333f;
  for (int k = 0; k < 3; k++) {
    effa_sc[k] = 0.1f + (float)k * step;
    effa_alf[k] = 1.0f - 0.333f * (float)k;
  }
  efftimer = GP->EffectTime;
  effect1_on = 1;
}

void HatcheryHead::Rings() {
  if (!effect1_on) return;
  VKModel *m = Model(effa);
  int dead = 0;
  for (int k = 0; k < 3; k++) {
    effa_alf[k] -= GP->EffectAlfaS;
    if (effa_alf[k] < 0.0f) {
      if (efftimer - 1 > 0) {
        efftimer--;
        effa_alf[k] = 1.0f;
        effa_sc[k] = 0.1f;
      } else {
        effa_alf[k] = 0.0f;
        dead++;
      }
    }
    effa_sc[k] += GP->EffectSpeed;
    if (m) {
      VKMatrix mm = effect1_mtx;
      mm.Scale(effa_sc[k]);
      m->m_ModelAlpha = effa_alf[k] * effa_alf[k];
      m->Render(mm);
    }
  }
  if (dead == 3) effect1_on = 0;
}

void HatcheryHead::Fish(bool paused) {
  const bool frozen = FishFreeze != 0;
  const VKVect &c = GP->TargetFish;
  VKVect nose{};
  bool eating = false;
  if (!paused && trZuvo && trZuvoAct && trZuvoAct->m_nState2 == 4) {
    eating = true;
    nose = TRWorldPos(trZuvo);
    if (VKSkeletonModel *sk = trZuvoAct->m_pSkel; sk && sk->GetBone(14)) {
      trZuvo->mtx.m_Value.Trf(sk->GetBone(14)->m_mGlobal.t, nose);
      nose.w = 0.0f;
    }
  }
  for (int i = 0; i < kFish; i++) {
    FISHES &f = fish[i];
    if (!paused) {
      if (f.state == 0) {
        if (!frozen) {
          f.pos = f.pos + f.speed;
          VKVect d = c - f.pos;
          d.w = 0.0f;
          if (d.GetLength2() > 25.0f) f.state = -30;
        }
      } else if (f.state == -30) {
        if (!frozen) {
          const VKVect r = DrawOffset();
          VKVect d = c - f.pos;
          f.speed = VKVect{(d.x + 0.3f * r.x) * 0.01f, (d.y + 0.3f * 0.1f * r.y) * 0.01f, (d.z + 0.3f * r.z) * 0.01f,
                           0.0f};
          f.pos = f.pos + f.speed;
          f.tay = Yaw(f.speed.z, f.speed.x);
          f.state = -29;
        }
      } else if ((f.state >= -29 && f.state <= -1) || (f.state >= 3 && f.state <= 9)) {
        if (!frozen) {
          f.pos = f.pos + f.speed;
          f.state++;
        }
      } else if (f.state == 1) {
        f.count = GP->FishDropTime;
      } else if (f.state == 2) {
        f.pos.y -= GP->FishDropSpeed;
        if (--f.count <= 0) FishLiveUp(i);
      }
      if (f.state > 0) f.taz = Deg(-90.0);
      f.ay = TurnToward(f.ay, f.tay);
      f.az = TurnToward(f.az, f.taz);
    }
    if (VKModel *m = Model(f.fish_mod)) {
      VKMatrix mm;
      mm.MakeIdentity();
      ROT_YZ(&mm, f.ay, f.az);
      mm.Scale(5.0f);
      mm.t = f.pos;
      mm.t.w = 1.0f;
      m->Render(mm);
    }
    if (eating) {
      VKVect d = nose - f.pos;
      d.w = 0.0f;
      if (d.GetLength() < 1.0f) {
        if (TRActor *act = FindActor(trZuvo)) trZuvoAct->Cure(act, GP->FishEnergy);
        FishLiveUp(i);
        TRPlaySound(GP->snd_EatFish, 0);
      }
    }
  }
}

void HatcheryHead::OnRender() {
  if (!GP) return;
  if (vkpGame && vkpGame->IsPaused()) {
    Fish(true);
    return;
  }
  if (loves_end > 0) {
    if (loves_end == 1) StopTraces();
    loves_end--;
  }
  Rings();
  if (loves == 100) {
    VKRequest(GP->Bub3, 1, 1);
    VKRequest(GP->Bub2, 0, 1);
    FishFreeze = 150;
  }
  if (FishFreeze == 1) {
    VKRequest(GP->Bub3, 0, 1);
    VKRequest(GP->Bub2, 1, 1);
  }
  Fish(false);
  if (FishFreeze) FishFreeze--;
}

// --- the message handler ---------------------------------------------------------------

void HatcheryHead::Explosion() {
  VKVect e{};
  if (vkpGame) {
    const VKColiInfo *ci = vkpGame->GetLastColiInfo();
    e = ci->sensor.cpos - ci->sensor.cnorm;
    e.w = 0.0f;
  }
  QVExplosionManager(1, e, 3);
  TRPlaySound(GP->snd_KarVillan, 0);
}

int32_t HatcheryHeadHnd(VKBrick *brick, int32_t code, float *) {
  if (hatch.Explode == 2) return 0;
  HatcheryHead *h = TRFindActAs<HatcheryHead>(brick, HatcheryHeadFactoryInstance.m_nType);
  if (!h || !h->GP) return -1;
  if (code == TRMSG_CHRG) {
    if (h->m_BurokCounter < 32) return 0;
    if (hatch.MalFunction2 < 7) {
      h->m_BurokCounter = 31;
      h->brain_energy -= 40.0f;
    } else if (h->m_Mal2ChargeCounter == 0) {
      h->m_Mal2ChargeCounter = 30;
      h->brain_energy -= 40.0f;
    }
    h->Explosion();
    return 0;
  }
  if (code == TRMSG_SONR) {
    if (!(h->state >= 3 && h->state <= 7) && trZuvo) {
      VKVect d = TRWorldPos(trZuvo) - TRWorldPos(brick);
      d.w = 0.0f;
      if (d.GetLength2() > 40.0f) return 0;
    }
    if (!trZuvoAct || trZuvoAct->m_PowerSonar == 0 || h->m_BurokCounter == 0) return 0;
    h->Explosion();
    h->brain_energy -= 2.0f;
    return 0;
  }
  return -1;
}

// --- the frame -------------------------------------------------------------------------

void HatcheryHead::CutBack(int32_t &count) {
  if (count >= 2 && count <= 59) count--;
  if (count == 1) {
    count = 0;
    if (vkpGame) {
      vkpGame->SetActiveCamera(m_OrigCam);
      vkpGame->ClrFlag(VKGAME_MOVIE);
    }
  }
}

void HatcheryHead::Prologue(bool &done) {
  DolphCtrl *ctrl = trZuvoAct;
  p = trZuvo ? TRWorldPos(trZuvo) : VKVect{};
  if (GP->m_WaitAtStart != 0) {
    GP->m_WaitAtStart--;
    const bool first = m_FirstFrame != 0;
    m_FirstFrame = 0;
    if (!first) {
      done = true;
      return;
    }
  }
  m_FirstFrame = 0;
  CutBack(m_TrashCamCount);
  CutBack(m_PoolCamCount);
  CutBack(m_ConvCamCount);
  if (KabaOn) Kaba();
  if (zuvo_ctrl_off < 0) {
    zuvo_ctrl_off++;
  } else if (KabaOn && state != -1) {
    zuvo_target = p + Up(GP->ZuvoPosY);
    VKVect e;
    ENDPOSZUVO(e);
    VKVect d = p - e;
    d.w = 0.0f;
    VKVect pp = p;
    pp.w = 0.0f;
    if (state < 60 && d.GetLength2() < 200.0f &&
        (state < 4 || (state >= 20 && state <= 22) || (state >= 40 && state <= 42)) && pp.GetLength2() > 65.0f &&
        CatchWait == 0)
      TRSetState(this, state, 60, "state");
  }
  if (state >= 63 && state <= 65 && ctrl) {
    VKBrick *lc = BrickOfHandle(ctrl->m_LCBrick);
    if (lc && (lc == Brick(burok) || lc == Brick(m_pConveyor1) || lc == Brick(m_pConveyor2))) {
      TRSetState(this, state, 67, "state");
    } else if (lc && lc == Brick(pool)) {
      TRSetState(this, state, 67, "state");
      hatch.MalFunction |= 1;
      hatch.MalFunction2 |= 1;
    }
  }
}

void HatcheryHead::Fold(bool &folded) {
  if (S(alfa1) <= kFolded) {
    alfa1 += 2u * (ANGLE)(int32_t)GP->AngleAcc;
    folded = false;
  } else {
    folded = true;
  }
}

void HatcheryHead::Aim(const VKVect &P) {
  base_ty = Yaw(P.z, P.x);
  TRSetState(this, state, state + 1, "state");
  m_ShakeCounter = 0;
}

void HatcheryHead::Turn(bool shake) {
  base_dif = Clamp((int64_t)(int32_t)(base_ty - base_y), 4LL * (int32_t)GP->AngleAcc);
  base_y += (ANGLE)base_dif;
  if (base_dif != 0) {
    if (shake && m_CanShake == 0) m_CanShake = 1;
  } else {
    TRSetState(this, state, state + 1, "state");
    m_CanShake = 0;
  }
}

void HatcheryHead::HitPool() {
  if (m_PoolCounter >= 15 && m_PoolCounter <= 120) return;
  VKSkeletonModel *a = Arm();
  VKVect e{};
  if (a && a->GetBone(27)) {
    const VKVect g = a->GetBone(27)->m_mGlobal.t;
    a->mtx.m_Value.Trf3x3(VKVect{-g.x, g.y, -g.z, 0.0f}, e);
    e.w = 0.0f;
  }
  QVExplosionManager(1, e, 3);
  TRPlaySound(GP->snd_KarVillan, 0);
  hatch.MalFunction |= 1;
  hatch.MalFunction2 |= 1;
}

void HatcheryHead::HitGate() {
  HatcheryBin *b = hatch.Bin();
  if (!b || b->trash_state != 0) return;
  VKSkeletonModel *a = Arm();
  VKVect e{};
  if (a && a->GetBone(27)) {
    const VKVect g = a->GetBone(27)->m_mGlobal.t;
    a->mtx.m_Value.Trf3x3(VKVect{-g.x, g.y, -g.z, 0.0f}, e);
    e.w = 0.0f;
  }
  QVExplosionManager(1, e, 3);
  TRPlaySound(GP->snd_KarVillan, 0);
  hatch.MalFunction |= 2;
  hatch.MalFunction2 |= 2;
}

void HatcheryHead::Release() {
  if (COMMAND *c = Acom()) c->command = 0;
  acom = 0;
}

void HatcheryHead::ShotModelsBack() {
  if (VKBrick *b = TRBrickOf(GP->m_ShotModel1)) HatchPlace(b, m_ShotVect1);
  if (VKBrick *b = TRBrickOf(GP->m_ShotModel2)) HatchPlace(b, m_ShotVect2);
  if (VKBrick *b = TRBrickOf(GP->m_ShotModel3)) HatchPlace(b, m_ShotVect3);
}

void HatcheryHead::SyncPool() {
  const int32_t pc = m_PoolCounter;
  if (pc == 0) {
    m_PoolCounter = 150;
  } else if (pc >= 121 && pc <= 149) {
    loves = pc;
  } else if (pc >= 30 && pc <= 120) {
    m_PoolCounter = loves = 121;
  } else if (pc < 30) {
    m_PoolCounter = loves = 150 - pc;
  }
}

// State 0: the first busy queue slot (1, then 2) is served. A slot whose
// bricks are gone is freed.
void HatcheryHead::Serve() {
  for (int slot = 1; slot <= 2; slot++) {
    COMMAND &c = hatch.cq[slot];
    if (c.command == 0) continue;
    acom = slot;
    VKBrick *s = c.S(), *t = c.T();
    const bool gone = (c.command == 5 && !t) || (c.command == 6 && (!s || !t)) || (c.command == 7 && !s);
    if (gone) {
      TRTrace("hatchery slot %d of command %d freed: its brick is gone", slot, c.command);
      if (c.command == 6) {
        hatch.CommandPushed = 0;
        hatch.CommandPlace = -1;
      }
      Release();
      return;
    }
    switch (c.command) {
      case 5:
        target = TRWorldPos(t) + Up(GP->FishDropY);
        target_up = target + Up(GP->FishDropUpY);
        TRSetState(this, state, 1, "state");
        return;
      case 6:
        source = TRWorldPos(s) + Up(GP->EggPosY);
        source_up = source + Up(GP->EggLiftY);
        target = TRWorldPos(t) + Up(GP->EggPosY + GP->EggLiftY);
        target_up = target + Up(GP->EggDropUpY);
        if (hatch.CommandPushed) hatch.CommandPushed = 2;
        TRSetState(this, state, 20, "state");
        return;
      case 7: {
        LiftUpHead = Hatch_egg::LiftUp;
        source = TRWorldPos(s) + Up(GP->EggPosY + LiftUpHead);
        source_up = source + Up(GP->EggLiftY);
        VKBrick *trash = TRBrickOf(GP->TrashPos);
        target = trash ? TRWorldPos(trash) : VKVect{};
        target_up = VKVect{target.x, source_up.y, target.z, 0.0f};
        TRSetState(this, state, 40, "state");
        return;
      }
      default:
        return;
    }
  }
  bool folded;
  Fold(folded);
}

void HatcheryHead::StateStep() {
  bool folded = false;
  COMMAND *c = Acom();
  auto next = [&](int s) { TRSetState(this, state, s, "state"); };
  auto headYaw = [&]() {
    base_ty = Yaw(zuvo_target.z, zuvo_target.x);
    base_dif = Clamp((int64_t)(int32_t)(base_ty - base_y), 4LL * (int32_t)GP->AngleAcc);
    base_y += (ANGLE)base_dif;
  };
  Hatch_egg *waitEgg = HatchEggOf(BrickOfHandle(egg_wait_zuvo));
  switch (state) {
    case 0: Serve(); break;
    case 1: {
      Fold(folded);
      if (!folded) break;
      moved_fish = FindFish();
      if (moved_fish < 0) break;
      FISHES &f = fish[moved_fish];
      source = f.pos - Up(GP->FishPosY);
      source_up = f.pos + Up(GP->EggLiftY);
      f.speed = VKVect{};
      f.state = 1;
      base_ty = Yaw(source.z, source.x);
      m_ShakeCounter = 0;
      next(2);
      break;
    }
    case 2:
      Turn();
      if (state != 3) break;
      if (loves_end > 0) StopTraces();
      ShotModelsBack();
      VKRequest(GP->ShotID, 1, 1);
      loves_end = GP->ShotEnd;
      loves = 150;
      SyncPool();
      if (moved_fish >= 0) {
        fish[moved_fish].speed = VKVect{};
        fish[moved_fish].state = 1;
      }
      TRPlaySound(GP->snd_Shot, 0);
      m_CanShake = 0;
      break;
    case 3:
      if (loves >= 100) break;
      CalcAngles(source_up, 5000000);
      OpenFinger(4000);
      if (okke && fingerok) next(4);
      break;
    case 4:
      CalcAngles(source, 500000);
      HitPool();
      if (okke) next(5);
      break;
    case 5:
      CloseFinger(0);
      HitPool();
      if (fingerok) next(6);
      break;
    case 6:
      CalcAngles(source_up, 5000000);
      HitPool();
      posfish = 1;
      if (okke) next(7);
      break;
    case 7:
    case 26:
      Fold(folded);
      if (folded) Aim(target);
      break;
    case 8:
    case 21:
    case 27:
    case 41:
    case 47:
      Turn();
      break;
    case 9:
      CalcAngles(target, 500000);
      if (!okke) break;
      if (moved_fish >= 0) fish[moved_fish].state = 2;
      if (c)
        if (Hatch_egg *e = HatchEggOf(c->T())) e->command = 23;
      Release();
      moved_fish = -1;
      posfish = 0;
      next(10);
      break;
    case 10: {
      const bool both = okke && fingerok;
      CalcAngles(target_up, 5000000);
      OpenFinger(4000);
      if (both) next(0);
      break;
    }
    case 20:
    case 40:
      Fold(folded);
      if (folded) Aim(source_up);
      break;
    case 22:
      CalcAngles(source_up, 5000000);
      OpenFinger(6000);
      if (okke && fingerok) next(23);
      break;
    case 23:
      CalcAngles(source, 500000);
      if (!okke) break;
      if (hatch.NoEgg) {
        next(231);
      } else {
        hatch.NoEgg = 1;
        next(24);
      }
      break;
    case 24:
      CloseFinger(4000);
      if (!fingerok) break;
      if (c)
        if (Hatch2 *b = TRFirstActAs<Hatch2>(c->S(), Hatch2FactoryInstance.m_nType))
          TRSetState(b, b->state, 12, "state");
      posegg = 1;
      hatch.CommandPushed = 0;
      hatch.CommandPlace = -1;
      hatch.CanConvOff = 1;
      next(25);
      break;
    case 25:
    case 45:
      CalcAngles(source_up, 5000000);
      if (okke) next(state + 1);
      break;
    case 28:
      CalcAngles(target, 500000);
      if (!okke) break;
      if (c)
        if (Hatch2 *b = TRFirstActAs<Hatch2>(c->S(), Hatch2FactoryInstance.m_nType))
          TRSetState(b, b->state, 13, "state");
      posegg = 0;
      next(29);
      break;
    case 29:
      CalcAngles(target_up, 5000000);
      OpenFinger(6000);
      if (okke && fingerok) {
        Release();
        next(0);
      }
      break;
    case 231:
      CloseFinger(4000);
      if (fingerok) next(232);
      break;
    case 232:
      OpenFinger(4000);
      if (!fingerok) break;
      Release();
      if (hatch.ConveyorOff == 1)
        if (auto *sw = VKHandleGetAs<HatcherySwitch>(m_pConvSwitch, HatcherySwitchFactoryInstance.m_nType))
          sw->Doit = 1;
      hatch.MalFunction |= 4;
      hatch.MalFunction2 |= 4;
      hatch.CommandPushed = 0;
      hatch.CommandPlace = -1;
      hatch.CanConvOff = 1;
      next(0);
      break;
    case 42:
      CalcAngles(source_up, 5000000);
      OpenFinger(4000);
      if (okke && fingerok) next(43);
      break;
    case 43:
      CalcAngles(source, 500000);
      if (okke) next(44);
      break;
    case 44: {
      CloseFinger(4000);
      if (!fingerok) break;
      HatcheryBin *bin = hatch.Bin();
      if (bin && bin->state != 0) break;
      if (bin) TRSetState(bin, bin->state, 1, "state");
      if (c)
        if (Hatch_egg *e = HatchEggOf(c->S())) {
          e->command = 0;
          e->SetState(0);
        }
      posbin = 1;
      next(45);
      break;
    }
    case 46:
      Fold(folded);
      if (folded) Aim(target_up);
      break;
    case 48:
      CalcAngles(target_up, 5000000);
      if (!okke) break;
      if (HatcheryBin *bin = hatch.Bin()) TRSetState(bin, bin->state, 16, "state");
      next(49);
      break;
    case 49:
      CalcAngles(target, 500000);
      HitGate();
      if (!okke) break;
      if (HatcheryBin *bin = hatch.Bin()) TRSetState(bin, bin->state, 3, "state");
      Release();
      posbin = 0;
      next(50);
      break;
    case 50:
      CalcAngles(target_up, 5000000);
      HitGate();
      if (okke) next(51);
      break;
    case 51:
      OpenFinger(4000);
      if (fingerok) next(0);
      break;
    case 60: {
      headYaw();
      CalcAngles(zuvo_target, 5000000);
      OpenFinger(4000);
      VKVect e;
      ENDPOSZUVO(e);
      VKVect d = p - e;
      d.w = 0.0f;
      if (d.GetLength2() < 9.0f) {
        zuvo_ctrl_off = 1;
        TRSendPlayer(TRMSG_CTL0);
        hatch.HatcheryZuvoCatched = 1;
        next(61);
      }
      break;
    }
    case 61: {
      headYaw();
      CalcAngles(zuvo_target, 2000000);
      OpenFinger(2000);
      if (!(okke && fingerok)) break;
      VKBrick *egg = FindEggState(1, 1);
      if (!egg) break;
      egg_wait_zuvo = VKHandleOf(egg);
      if (Hatch_egg *e = HatchEggOf(egg)) e->SetState(10);
      target = TRWorldPos(egg) + Up(GP->FishDropY);
      target_up = target + Up(GP->ZuvoDropUpY);
      TRSendPlayer(TRMSG_COL0);
      next(62);
      break;
    }
    case 62:
      CloseFinger(0);
      if (!fingerok) break;
      if (zuvo_target.y < 5.0f) zuvo_target.y = 5.0f;
      CalcAngles(zuvo_target, 2000000);
      if (okke) next(63);
      break;
    case 63:
      Fold(folded);
      if (folded) Aim(target_up);
      break;
    case 64:
      Turn(false);
      break;
    case 65:
      CalcAngles(target, 500000);
      if (!okke) break;
      if (waitEgg) waitEgg->command = 24;
      TRSendPlayer(TRMSG_CTL1);
      zuvo_ctrl_off = -100;
      next(66);
      break;
    case 66:
      CalcAngles(target_up, 5000000);
      OpenFinger(2000);
      if (okke && fingerok) {
        TRSendPlayer(TRMSG_COL1);
        CatchWait = 300;
        next(0);
      }
      break;
    case 67:
      if (waitEgg) waitEgg->command = 24;
      TRSendPlayer(TRMSG_CTL1);
      zuvo_ctrl_off = -100;
      next(66);
      break;
  }
}

void HatcheryHead::PlayerPull() {
  if (!trZuvo) return;
  VKVect d = magepos - TRWorldPos(trZuvo);
  d.w = 0.0f;
  if (d.GetLength2() > 1.0f) {
    d.Normalize();
    d.w = 0.0f;
    if (trZuvoAct) trZuvoAct->m_v = d;
  } else {
    TRSendPlayer(TRMSG_STOP);
  }
}

void HatcheryHead::Defeat(bool &endFrame) {
  bool folded = false;
  auto nextExpo = [&](int e) { TRSetState(this, expo, e, "expo"); };
  VK3dSprite *flash = VKHandleGetAs<VK3dSprite>(pWhiteSprite, VK3dSpriteFactoryInstance.m_nType);
  VKModel *lm = Model(pLightModel);
  VKBrick *torus = Brick(pTorus);
  auto growTorus = [&]() {
    if (torus) {
      torus->mtx.m_Value.Scale(1.1f);
      torus->InvalidatePos(0);
    }
    hatch.TorusScale *= 1.1f;
  };
  auto showTorus = [&]() {
    if (torus) torus->ClrFlag(VKF_HIDDEN);
    TRPlaySound(GP->snd_OranicExpl, 0);
  };
  switch (expo) {
    case 0: {
      CloseFinger(0);
      if (!fingerok) break;
      auto *cam = TRBrickAs<TRCamDrawPoint>(GP->CameraEnd1, TRCamDrawPoint::Factory()->m_nType);
      if (cam) {
        cam->m_Drawing = 1;
        magepos = TRWorldPos(cam) + VKVect{10.0f, 0.0f, 0.0f, 0.0f};
      }
      base_ty = 0;
      Hide(Brick(burok), true, false);
      Hide(Brick(burokkulso), true, false);
      StopSound(GP->snd_Karmozog);
      StopSound(GP->snd_ForceField);
      TRPlaySound(GP->snd_Karporog, 0);
      SetActive(Brick(m_pIvhegeszto), false);
      nextExpo(1);
      break;
    }
    case 1: {
      if (trZuvo) {
        VKMatrix &m = trZuvo->mtx.m_Value;
        float ax, ay, az;
        m.GetRotation(ax, ay, az);
        m.SetRotation(0.9f * ax, ay - 0.1f * (ay - kPi / 2.0f), 0.9f * az);
        trZuvo->InvalidatePos(0);
      }
      PlayerPull();
      base_y += base_ty << 23;
      base_ty += 1;
      Fold(folded);
      if (folded && S(base_ty) >= 51) nextExpo(2);
      break;
    }
    case 2:
      if (S(base_ty) >= 6) {
        base_ty -= 3;
        base_y += base_ty << 23;
      } else if ((base_y >> 24) != 0x09) {
        base_y -= (ANGLE)((int32_t)(base_y - 0x09000000u) >> 2);
      } else {
        robbt = 0x140000;
        loves = 0;
        hatch.Explode = 1;
        nextExpo(3);
      }
      break;
    case 3:
      if (S(alfa2) > 0x07d00000) alfa2 -= 0x03e80000u;
      PlayerPull();
      robbt += 0x280000u;
      alfa1 -= robbt;
      if (S(alfa1) < 0) {
        TRPlaySound(GP->snd_Karpattan1, 0);
        nextExpo(4);
      }
      break;
    case 4:
    case 6:
      alfa1 += robbt;
      robbt -= 0x500000u;
      if (S(robbt) < 0) nextExpo(expo + 1);
      break;
    case 5:
    case 7:
      robbt += 0x280000u;
      alfa1 -= robbt;
      if (S(alfa1) >= 0) break;
      if (expo == 5) {
        TRPlaySound(GP->snd_Karpattan2, 0);
      } else {
        SetActive(lm, true);
        SetActive(flash, true);
        TRPlaySound(GP->snd_Karpattan3, 0);
        TRPlaySound(GP->snd_KillLights, 0);
      }
      nextExpo(expo + 1);
      break;
    case 8:
      loves++;
      if ((float)loves < Frames(GP->m_ExplodeTime1)) {
        if (lm) lm->m_ModelAlpha += m_alpha_delta_1;
        if (flash) flash->m_SpriteAlpha += alpha_delta_1;
      } else {
        loves = 0;
        TRPlaySound(GP->snd_Karrobban, 0);
        nextExpo(9);
      }
      break;
    case 9:
      loves++;
      if ((float)loves < Frames(GP->m_ExplodeTime2) && flash) {
        flash->m_SpriteAlpha += alpha_delta_2;
        flash->m_Scale += GP->WhiteSpriteScale;
      }
      if ((float)loves == GP->m_ExplodeTime4) showTorus();
      if ((float)loves > GP->m_ExplodeTime4) growTorus();
      if ((float)loves >= Frames(GP->m_ExplodeTime2)) {
        SetActive(lm, false);
        if (VKBrick *a = Arm()) a->SetFlag(0x200100);
        SetActive(Brick(diedarm), true);
        SetActive(Brick(pool), false);
        if (auto *bub = TRActAs<JWBuble>(GP->Bub1, JWBubleFactoryInstance.m_nType)) bub->height = 15.0f;
        VKRequest(GP->Bub2, 0, 1);
        if (VKBrick *b = TRBrickOf(GP->m_SharkTractor)) HatchPlace(b, VKVect{-50.0f, -100.0f, -1.5f, 0.0f});
        VKRequest(GP->m_SharkAction, 0, 1);
        loves = 0;
        nextExpo(10);
      }
      break;
    case 10:
      loves++;
      if ((float)loves < Frames(GP->m_ExplodeTime3) && flash) flash->m_SpriteAlpha -= alpha_delta_3;
      if (flash && flash->m_SpriteAlpha < 0.0f) flash->m_SpriteAlpha = 0.0f;
      if ((float)loves == GP->m_ExplodeTime3) showTorus();
      if ((float)loves < GP->m_ExplodeTime5) growTorus();
      if ((float)loves >= Frames(GP->m_ExplodeTime5)) {
        loves = 0;
        nextExpo(11);
      }
      break;
    case 11:
      Hide(Brick(m_pConveyor1), true, false);
      Hide(Brick(m_pConveyor2), true, false);
      SetActive(torus, false);
      nextExpo(20);
      endFrame = true;
      break;
    case 20:
      loves = 0;
      nextExpo(21);
      endFrame = true;
      break;
    case 21:
      for (int i = 0; i < hatch.Hatch2_num; i++)
        if (Hatch2 *b = hatch.Birth(i)) TRSetState(b, b->state, 15, "state");
      nextExpo(22);
      endFrame = true;
      break;
    case 22:
      for (int32_t id : {(int32_t)GP->Foe_1, (int32_t)GP->Foe_2})
        if (VKBrick *f = TRBrickOf(id)) {
          MakeExpl(TRWorldPos(f), 1.0f);
          f->Deactivate();
        }
      TRSendPlayer(TRMSG_CTL1);
      nextExpo(30);
      endFrame = true;
      break;
    case 30:
      if (auto *cam = TRBrickAs<TRCamDrawPoint>(GP->CameraEnd1, TRCamDrawPoint::Factory()->m_nType))
        cam->m_Drawing = 0;
      hatch.Explode = 2;
      if (moved_fish >= 0) fish[moved_fish].pos.y = -100.0f;
      endFrame = true;
      break;
    default:
      break;
  }
}

void HatcheryHead::Execute() {
  if (!GP) return;
  bool done = false;
  Prologue(done);
  if (done) return;
  bool endFrame = false;
  if (state == -1)
    Defeat(endFrame);
  else
    StateStep();
  if (endFrame) return;
  Tail();
}

void HatcheryHead::Tail() {
  DolphCtrl *ctrl = trZuvoAct;
  ShakeArm();
  ShakeArm2();
  PoseArm();
  if (posfish && moved_fish >= 0) ENDPOSFISH(fish[moved_fish].pos);
  if (posegg)
    if (COMMAND *c = Acom()) ENDPOS(c->S());
  if (posbin)
    if (HatcheryBin *b = hatch.Bin()) BINPOS(b->ctrl_pos);
  if (zuvo_ctrl_off > 0 && trZuvo) {
    if (state >= 62) {
      VKVect e;
      ENDPOSZUVO(e);
      HatchPlace(trZuvo, e);
    }
    VKMatrix &m = trZuvo->mtx.m_Value;
    float ax, ay, az;
    m.GetRotation(ax, ay, az);
    const ANGLE x = TRTruncAngle(ax * kRadUnits);
    const ANGLE nx = x + (ANGLE)Clamp((int64_t)(int32_t)(0x3ff60000u - x), 0x13880000);
    m.SetRotation(TRAngleRad(nx), ay, az);
    trZuvo->InvalidatePos(0);
  }
  if (state == -1) return;

  if (VKSkeletonModel *a = Arm()) {
    VKMatrix w;
    WorldArm(w);
    for (int i = 0; i < 5; i++) {
      VKBone *b1 = a->GetBone(cyl_point[2 * i]), *b2 = a->GetBone(cyl_point[2 * i + 1]);
      if (!b1 || !b2) continue;
      VKVect q1, q2;
      w.Trf(b1->m_mGlobal.t, q1);
      w.Trf(b2->m_mGlobal.t, q2);
      q1.w = q2.w = 0.0f;
      Fill_Cyl(i, q1, q2);
    }
  }
  if (CatchWait) CatchWait--;
  if (ctrl && Cyl_Sph(p, 2.0f) && state < 60) {
    for (CYL &k : cyl) {
      if (!k.info || CatchWait != 0) continue;
      if (ctrl->m_pChargeBrick && ctrl->m_pChargeBrick->IsOnFlag(VKF_ACTIVE)) {
        ctrl->m_nChargeCnt = 0;
        ctrl->m_v = VKVect{};
      } else {
        ctrl->m_v = ctrl->m_v + k.hit * 0.1f;
        ctrl->m_v.w = 0.0f;
      }
    }
  }
  if (ctrl && trZuvo) {
    VKBrick *lc = BrickOfHandle(ctrl->m_LCBrick);
    if (lc && lc == Brick(burok)) {
      TRSendDamage(trZuvo, 1.0f);
      KabaInit();
    }
    if (lc && lc == Brick(pool)) {
      if (vkpGame) ctrl->OnAutoCollision(vkpGame->GetLastColiInfo(), 2);
      TRSendDamage(trZuvo, 1.0f);
      KabaInit();
    }
    if (FishFreeze == 0 && lc && (lc == Brick(m_pConveyor1) || lc == Brick(m_pConveyor2))) {
      TRSendDamage(trZuvo, 1.0f);
      if (!hatch.ConveyorOff)
        TRSendVector(trZuvo, TRMSG_CURR,
                     VKVect{0.25f, -0.0625f, lc == Brick(m_pConveyor1) ? -0.0625f : 0.0625f, 0.0f});
      KabaInit();
    }
  }

  if (hatch.MalFunction2 == 7 && m_BurokCounter == 0) {
    m_BurokCounter = 200;
    hatch.MalFunction2 |= 8;
  }
  if (hatch.MalFunction && m_BurokCounter == 0) {
    m_BurokCounter = 200;
    hatch.MalFunction = 0;
  }
  if (hatch.MalFunction2 < 7 && m_BurokCounter == 100) m_BurokCounter = 31;
  if (m_Mal2ChargeCounter) m_Mal2ChargeCounter--;

  if (m_PoolCounter) {
    const int32_t pc = --m_PoolCounter;
    VKModel *pm = Model(pool);
    if (pc >= 121) {
      if (pm) pm->m_ModelAlpha = (float)(pc - 120) * 0.0333f;
    }
    if (pc == 120) {
      Hide(pm, true, false);
      Effect1_Init();
    }
    if (pc < 31) {
      if (pm) pm->m_ModelAlpha = (float)(30 - pc) * 0.0333f;
      if (pc == 30 && pm) pm->ClrFlag(VKF_HIDDEN);
      if (pc == 1) {
        Solid(pm, true);
        if (pm) pm->m_ModelAlpha = 1.0f;
      }
    }
  }

  if (m_BurokCounter) {
    if (m_BurokCounter == 1) hatch.MalFunction = 0;
    const int32_t b = --m_BurokCounter;
    VKModel *in = Model(burok);
    if (b >= 171 && in) in->m_ModelAlpha = (float)(b - 170) * 0.0333f;
    if (b == 170) {
      Hide(in, true, false);
      Solid(Brick(burokkulso), false);
    }
    if (b < 31) {
      if (in) in->m_ModelAlpha = (float)(30 - b) * 0.0333f;
      VKVect d = p - TRWorldPos(GetOwner());
      d.w = 0.0f;
      const float d2 = d.GetLength2();
      if (b > 0 && d2 < 125.0f && d2 >= 0.0001f && trZuvo)
        TRSendVector(trZuvo, TRMSG_CURR, d * (40.0f / (d2 * (float)b)));
      if (b == 30 && in) in->ClrFlag(VKF_HIDDEN);
      if (b == 1) {
        Solid(in, true);
        Solid(Brick(burokkulso), true);
        if (in) in->m_ModelAlpha = 1.0f;
        if (hatch.MalFunction2 >= 8) hatch.MalFunction2 = 0;
        hatch.MalFunction = 0;
      }
    }
  }

  if (loves) {
    loves--;
    if (loves == 100 && moved_fish >= 0) fish[moved_fish].state = 1;
  }

  if (brain_energy < 0.0f) {
    if (state < 60) {
      TRSetState(this, state, -1, "state");
      TRSetState(this, expo, 0, "expo");
      loves = 0;
      TRSendPlayer(TRMSG_CTL0);
    } else {
      brain_energy = 1.0f;
    }
  } else {
    brain_energy += 0.002f;
    if (brain_energy > GP->BrainEnergy) brain_energy = GP->BrainEnergy;
  }
  if (VKBrick *light = Brick(xLight); light && light->GetProps())
    static_cast<VKLightProps *>(light->GetProps())->m_Red = (int32_t)((GP->BrainEnergy - brain_energy) * healtlightmult);
}
