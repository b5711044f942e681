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
#include "GAME/levels/hatchery/hatchheadkit.h"
#include "GAME/player/camera.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vk3dsprite.h"
#include "VK/vkgame.h"
#include "VK/vklight.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vksfx.h"
#include "VK/vkskel.h"

// Runs the hatchery boss: it poses a skinned arm from a few angles, keeps a school of fish and a
// ring effect going, and takes damage. OnActivate resolves the level's IDs into handles, clears
// the fight state here and in the shared hatch record, and installs HatcheryHeadHnd on the owner
// brick. The angles alfa1, alfa2 and base_y change first; PoseArm then turns them into bone
// rotations, and Tip reads the result back for aiming and for placing carried objects. OnRender
// advances the rings and fish once per frame, while damage arrives separately through the message
// handler and lowers brain_energy.
HatcheryHeadFactory HatcheryHeadFactoryInstance("HatcheryHead");
VK_REGISTER_TEMPLATE_FIELDS(HatcheryHead, HATCHERY_HEAD_FIELDS)

HatcheryHeadProps::HatcheryHeadProps() { HATCHERY_HEAD_FIELDS(VK_FIELD_DEFAULT) }
void HatcheryHeadProps::OnStart() { HatcheryReset(); }
void HatcheryHeadProps::OnStop() { HatcheryStop(); }
VKActFactory *HatcheryHead::GetActFactory() { return &HatcheryHeadFactoryInstance; }
VKActFactory *HatcheryHead::Factory() { return &HatcheryHeadFactoryInstance; }

// PoseArm reads the first nine entries as three (first, lo, hi) triples: 9 with 10 to 12, 14 with
// 15 to 20, and 22 with 23 to 25. Entry 8, bone 25, is also the point that Tip measures, so
// changing it moves every aim and carry position.
const int32_t HatcheryHead::bones[18] = {9, 10, 12, 14, 15, 20, 22, 23, 25, 28, 29, 30, 26, 33, 34, 27, 31, 32};
// Pairs of bones for the two ends of each of the five cylinders: 13-14, 14-21, 21-22, 22-25 and
// 25-26. Neighbouring pairs share a bone, so the cylinders form one unbroken chain.
const int32_t HatcheryHead::cyl_point[10] = {13, 14, 14, 21, 21, 22, 22, 25, 25, 26};

using namespace hatchkit;

VKSkeletonModel *HatcheryHead::Arm() const {
  return VKHandleGetAs<VKSkeletonModel>(arm, VKSkeletonModelFactoryInstance.m_nType);
}
VKModel *HatcheryHead::Model(VKHandle h) const { return VKHandleGetAs<VKModel>(h, VKModelFactoryInstance.m_nType); }
VKBrick *HatcheryHead::Brick(VKHandle h) const { return HatchBrick(h); }
// Only slots 1 and 2 are valid; any other acom, including the 0 set at activation, gives null, so
// callers must test the result.
COMMAND *HatcheryHead::Acom() const { return acom >= 1 && acom <= 2 ? &hatch.cq[acom] : nullptr; }

// --- activation ------------------------------------------------------------------------

void HatcheryHead::OnActivate() {
  // Has to come first, since the rest of the setup reads its IDs and tuning through GP. OnRender
  // and the message handler treat a null GP as not yet activated.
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
  // Scales energy so that the starting amount maps to 128: with BrainEnergy 400 the factor is
  // 0.32. A zero or negative setting divides by 1 instead.
  healtlightmult = 128.0f / (GP->BrainEnergy > 0.0f ? (float)GP->BrainEnergy : 1.0f);
  HatchSetActive(Brick(diedarm), false);
  // Keeps the effect model's placement from activation; Rings scales copies of it, so the rings
  // stay centred there.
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
      // The bent arm's box, and the skinned-mesh mark: its strips are not
      // culled by their rest-pose boxes.
      if (VKMesh *mesh = a->GetMesh()) {
        // The box is taken only after the matrices and vertices have been set for the first key,
        // so it encloses the posed arm.
        mesh->CalcBoundingBox();
        mesh->m_pHwAddr |= VKMTYP_SKINNED;
      }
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
    // Endpoints go in before Init_Cyl, which measures the length from them.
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

  // The fade steps are spread over frame counts so that each phase ends where the next starts.
  // With m_ScreenAlpha1 at 0.4, t1 = 20 and t2 = 30, the first phase adds 0.02 a frame up to 0.4
  // and the second 0.02 a frame up to 1. The times must not be zero, as they are divisors.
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
    // Must be recomputed after the two fields above change. It is the speed at which a gain of
    // S1ar * S1max per step balances the drag; with these values it equals 93.6 times m_rS1ar.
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
  HatchSetActive(welder, true);

  hatch.CommandPushed = 0;
  hatch.CommandPlace = -1;
  hatch.CanConvOff = 1;
  hatch.NoEgg = 1;
  hatch.MalFunction = hatch.MalFunction2 = 0;
  hatch.AktEggSpeed = 1.0f;
  // ConveyorOff is not reset by this method, so a conveyor already marked off has its switch
  // triggered again here.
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
  // Comes last because it needs the arm handle and the starting angles set above.
  PoseArm();
}

void HatcheryHead::OnDeactivate() {
  if (VKSkeletonModel *a = Arm(); a && a->IsAnimating()) a->EndSkel();
  StopTraces();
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

// Splits the bend into three groups and shares each group's angle equally among its bones. The
// three angles add up to a constant because alfa1 and alfa2 cancel out, so the arm can reach and
// lift without changing its total pitch. Keep that balance when editing any one of them.
void HatcheryHead::PoseArm() {
  VKSkeletonModel *a = Arm();
  angs[0] = S(alfa1 + alfa2 - Deg(45.0));
  angs[1] = S(0u - 2u * alfa1);
  angs[2] = S(alfa1 - alfa2 - Deg(90.0) - 0x11940000u);
  for (int g = 0; g < 3; g++) {
    const int first = bones[3 * g], lo = bones[3 * g + 1], hi = bones[3 * g + 2];
    // The divisor is the group's bone count: lo to hi plus the separate first bone. For the first
    // group that is 12 - 10 + 2 = 4, so at activation (85 - 45 = 40 degrees) each bone turns by 10
    // degrees.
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

// Bone positions are relative to the arm model, so reaching world space takes the arm's own matrix
// and then the owner's. Without an arm the owner's matrix stands in.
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
  // Clearing w keeps it out of later differences and lengths; ENDPOS has to put 1 back for a
  // matrix position.
  t.w = 0.0f;
  return t;
}

// Makes one correction toward the target rather than solving the pose. The difference in squared
// distance from the origin drives alfa1, and the height difference drives alfa2. A farther target
// lowers alfa1, which straightens the middle group. PoseArm must run between calls, or Tip keeps
// reporting the old position. The heading, base_y, is not touched.
void HatcheryHead::CalcAngles(const VKVect &tg, int tolerance) {
  const VKVect tip = Tip();
  const int32_t acc = GP->AngleAcc;
  const int32_t a = Step((tg.GetLength2() - tip.GetLength2()) * 100000.0f, acc);
  alfa1 -= (ANGLE)a;
  const int32_t b = Step((tg.y - tip.y) * 5000000.0f, acc);
  alfa2 += (ANGLE)b;
  // Set only when both corrections fall strictly inside the tolerance; the corrections have been
  // applied either way.
  okke = (a < tolerance && a > -tolerance && b < tolerance && b > -tolerance) ? 1 : 0;
}

// Moves 400 per call and reports fingerok only on a call that no longer moves, so the claw passes
// the limit. From 0 with limit 1000 it goes 400, 800, 1200, and the fourth call sets fingerok.
void HatcheryHead::OpenFinger(int limit) {
  if (limit >= finger) {
    finger += 400;
    fingerok = 0;
  } else {
    fingerok = 1;
  }
  PoseFingers();
}

// Mirror of OpenFinger, and it also runs past the limit: from 1200 with limit 0 it goes 800, 400,
// 0, -400 before fingerok is set.
void HatcheryHead::CloseFinger(int limit) {
  if (finger >= limit) {
    finger -= 400;
    fingerok = 0;
  } else {
    fingerok = 1;
  }
  PoseFingers();
}

void HatcheryHead::PoseFingers() {
  VKSkeletonModel *a = Arm();
  if (!a) return;
  // Moves the finger value into the upper 16 bits, the scale RotateArm also converts from.
  // Shifting as unsigned keeps negative values, which CloseFinger can produce, well defined.
  const float f = (float)(int32_t)((uint32_t)finger << 16) * kUnitsRad;
  const float u = 0.8f * f, v = 0.6f * f;
  if (VKBone *b = a->GetBone(26)) b->m_qLocal.FromRot(-u - 20.0f * kDegRad, v + 22.0f * kDegRad, 0.0f);
  if (VKBone *b = a->GetBone(27)) b->m_qLocal.FromRot(-u - 22.0f * kDegRad, -v - 19.0f * kDegRad, 0.0f);
  if (VKBone *b = a->GetBone(28)) b->m_qLocal.FromRot(1.3f * u + 19.0f * kDegRad, 0.0f, 0.0f);
}

// Replaces the brick's whole matrix, so any rotation or scale it had is lost while it is carried.
void HatcheryHead::ENDPOS(VKBrick *b) {
  if (!b) return;
  b->mtx.m_Value.MakeIdentity();
  b->mtx.m_Value.t = Tip() - HatchUp(GP->EggPosY);
  b->mtx.m_Value.t.w = 1.0f;
  b->InvalidatePos(0);
}
void HatcheryHead::ENDPOSFISH(VKVect &v) { v = Tip() + HatchUp(GP->FishPosY); }
void HatcheryHead::BINPOS(VKVect &v) { v = Tip() - HatchUp(GP->EggPosY + LiftUpHead); }
void HatcheryHead::ENDPOSZUVO(VKVect &v) { v = Tip() - HatchUp(GP->ZuvoPosY); }

void HatcheryHead::Fill_Cyl(int i, const VKVect &p1, const VKVect &p2) {
  cyl[i].p1 = p1;
  cyl[i].p2 = p2;
}

void HatcheryHead::Init_Cyl(int i, int type, float r) {
  cyl[i].type = type;
  cyl[i].r = r;
  // The length is frozen here. Fill_Cyl does not refresh it, and Cyl_Sph uses this stored value
  // for type 0, but measures the current axis for other types.
  cyl[i].len = (cyl[i].p2 - cyl[i].p1).GetLength();
}

// Tests a sphere against every cylinder and leaves a push-out vector in each one touched. For an
// axis from (0,0,0) to (10,0,0) with radius 1, and a sphere at (4,3,0) with R = 2.5: t = 40, d =
// 4, q = 3 and depth = -0.5, so hit is (0,0.5,0). No early return is taken, since several
// cylinders may be touched at once.
int HatcheryHead::Cyl_Sph(const VKVect &c, float R) {
  int touched = 0;
  for (CYL &k : cyl) {
    // Cleared before any skip, so info describes this call only.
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
    // Rounding can make the squared distance slightly negative when the centre lies on the axis,
    // which would turn the root into NaN.
    const float q = q2 > 0.0f ? sqrtf(q2) : 0.0f;
    const float depth = q - R - k.r;
    if (depth < 0.0f) {
      VKVect ua = axis * (1.0f / alen);
      VKVect perp = w - ua * d;
      perp.w = 0.0f;
      const float pl = perp.GetLength();
      // A centre exactly on the axis has no push direction, so it is reported as touched with a
      // zero vector.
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
  // Above 67% energy a shake is always cancelled, from there down to 34% about half the time, and
  // at or below 34% never. With full energy 300 the limits are 201 and 102. The random state
  // advances only in the middle band.
  if (energy > 0.67f * full) return true;
  if (energy > 0.34f * full) {
    __vkrnd = __vkrnd * 214013u + 2531011u;
    if ((__vkrnd >> 16) & 2) return true;
  }
  return false;
}

}  // namespace

// Plays a five-call shake as alfa1 passes between 70 and 72 degrees. The offsets are +1, -1, -1,
// +1, +1 steps, leaving alfa1 one step higher than it began. The method never rearms itself;
// m_ShakeCounter must be put back to 0 for another.
void HatcheryHead::ShakeArm() {
  const ANGLE step = 2u * (ANGLE)(int32_t)GP->AngleAcc;
  if (m_ShakeCounter == 0) {
    if (S(alfa1) < S(Deg(70.0)) || S(alfa1) > S(Deg(72.0))) return;
    m_ShakeCounter = 1;
    if (ShakeCancelled(brain_energy, GP->BrainEnergy) || state == -1) {
      // Jumps past the counts that move the arm, so a cancelled shake is not rolled again on the
      // next call.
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

// Sideways counterpart, started by setting m_CanShake to 1. The counter is raised before use, so
// movement begins at count 2: two steps back, two forward, two back, which leaves base_y two steps
// lower.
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
  // A daze in progress is not restarted, so repeated triggers cannot hold m_Kaba at its lowest
  // value.
  if (KabaOn) return;
  m_Kaba = 0.2f;
  if (trZuvo) TRSendAmount(trZuvo, TRMSG_MOBI, m_Kaba);
  KabaOn = 1;
}

void HatcheryHead::Kaba() {
  // Recovery is slow, then quick: about 375 calls from 0.2 to 0.35, then about 13 more to reach 1.
  // The final call still sends the full 1.0.
  m_Kaba += m_Kaba < 0.35f ? 0.0004f : 0.05f;
  if (m_Kaba >= 1.0f) {
    m_Kaba = 1.0f;
    KabaOn = 0;
  }
  if (trZuvo) TRSendAmount(trZuvo, TRMSG_MOBI, m_Kaba);
}

// --- fish and rings --------------------------------------------------------------------

namespace {

// Each component is a whole number from -7 to 8. The cast to signed before subtracting 7 matters,
// because a draw of 0 would otherwise wrap to a huge positive value.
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

// Reading the wrapped difference as signed picks the shorter way round. From 0xF0000000 to
// 0x10000000 the difference is 0x20000000, so the turn goes forward through zero, limited to
// 0x07d00000 per call.
ANGLE TurnToward(ANGLE a, ANGLE t) {
  return a + (ANGLE)Clamp((int64_t)(int32_t)(t - a), 0x07d00000);
}

}  // namespace

void HatcheryHead::FishLiveUp(int i) {
  FISHES &f = fish[i];
  const VKVect r = DrawOffset();
  const VKVect &c = GP->TargetFish;
  f.pos = VKVect{c.x + r.x, c.y + r.y, c.z + r.z, 0.0f};
  // Uses the same offset as the position, so a new fish drifts away from the centre, with its
  // vertical speed cut to a tenth.
  f.speed = VKVect{r.x * 0.005f, 0.1f * r.y * 0.005f, r.z * 0.005f, 0.0f};
  f.state = 0;
  f.taz = 0;
  // The model depends only on the index, so a respawned fish keeps its kind.
  f.fish_mod = i < 5 ? fish1 : i < 10 ? fish2 : fish3;
}

int HatcheryHead::FindFish() {
  for (int i = 0; i < kFish; i++)
    if (fish[i].state == 0) return i;
  return -1;
}

void HatcheryHead::Effect1_Init() {
  // Writes the replacement back into the properties, because Rings subtracts the same value and
  // would never fade a ring at zero.
  if (GP->EffectAlfaS == 0.0f) GP->EffectAlfaS = 0.001f;
  // A ring lasts 1 / EffectAlfaS frames, so this is a third of its total growth. With EffectSpeed
  // 0.1 and EffectAlfaS 0.02 the step is 1.665: the rings start at scales 0.1, 1.765 and 3.43 with
  // alphas 1, 0.667 and 0.334, as if born in turn.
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
      // The restart budget is shared by all three rings: an EffectTime of 5 allows four restarts
      // in total.
      if (efftimer - 1 > 0) {
        efftimer--;
        effa_alf[k] = 1.0f;
        effa_sc[k] = 0.1f;
      } else {
        effa_alf[k] = 0.0f;
        // A finished ring drops below zero again on the next frame and is counted again, so dead
        // reaches 3 once all are finished.
        dead++;
      }
    }
    effa_sc[k] += GP->EffectSpeed;
    if (m) {
      // Scaling a fresh copy keeps one ring's size from building up in the next.
      VKMatrix mm = effect1_mtx;
      mm.Scale(effa_sc[k]);
      m->m_ModelAlpha = effa_alf[k] * effa_alf[k];
      m->Render(mm);
    }
  }
  if (dead == 3) effect1_on = 0;
}

// Moves, draws and feeds out the school; when paused it only draws. State 0 drifts, -30 picks a
// new heading, -29 to -1 swim that leg, 1 keeps reloading the drop timer, 2 falls until it runs
// out, and 3 to 9 move along the current speed. A freeze stops swimming, but not falling or
// turning.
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
          // Each frame covers 1% of the way to the centre, plus jitter. This step and the 29 that
          // follow cover 30%, so without jitter a fish 6 units out ends 4.2 away, back inside the
          // 5-unit limit.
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
      // Set after scaling so that the factor of 5 enlarges the model without moving the fish.
      mm.t = f.pos;
      mm.t.w = 1.0f;
      m->Render(mm);
    }
    if (eating) {
      VKVect d = nose - f.pos;
      d.w = 0.0f;
      if (d.GetLength() < 1.0f) {
        if (TRActor *act = FindActor(trZuvo)) trZuvoAct->Cure(act, GP->FishEnergy);
        // Respawning takes the fish away from the mouth, and it happens even if no actor was found
        // to heal.
        FishLiveUp(i);
        TRPlaySound(GP->snd_EatFish, 0);
      }
    }
  }
}

void HatcheryHead::OnRender() {
  if (!GP) return;
  // While paused the fish are still drawn, but no timer runs and the rings are skipped.
  if (vkpGame && vkpGame->IsPaused()) {
    Fish(true);
    return;
  }
  if (loves_end > 0) {
    // Stops the traces on the last counted frame, before the counter reaches zero.
    if (loves_end == 1) StopTraces();
    loves_end--;
  }
  Rings();
  if (loves == 100) {
    VKRequest(GP->Bub3, 1, 1);
    VKRequest(GP->Bub2, 0, 1);
    // Reloaded on each frame that loves is 100, so the 150 frames run from the last such frame.
    FishFreeze = 150;
  }
  if (FishFreeze == 1) {
    VKRequest(GP->Bub3, 0, 1);
    VKRequest(GP->Bub2, 1, 1);
  }
  Fish(false);
  // Counted down after Fish, so the frame that sees 1 is still frozen and 150 gives exactly 150
  // frozen frames.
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

// Returns 0 for a message it has dealt with, even one that did no damage, and -1 for one it does
// not handle. Once hatch.Explode is 2 every message is swallowed.
int32_t HatcheryHeadHnd(VKBrick *brick, int32_t code, float *) {
  if (hatch.Explode == 2) return 0;
  HatcheryHead *h = TRFindActAs<HatcheryHead>(brick, HatcheryHeadFactoryInstance.m_nType);
  if (!h || !h->GP) return -1;
  if (code == TRMSG_CHRG) {
    if (h->m_BurokCounter < 32) return 0;
    if (hatch.MalFunction2 < 7) {
      // Puts the counter just under the threshold of 32, so further charges do nothing until it
      // rises again.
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
    // In states 3 to 7 sonar works at any distance; otherwise the player must be within the square
    // root of 40, about 6.3 units.
    if (!(h->state >= 3 && h->state <= 7) && trZuvo) {
      VKVect d = TRWorldPos(trZuvo) - TRWorldPos(brick);
      d.w = 0.0f;
      if (d.GetLength2() > 40.0f) return 0;
    }
    if (!trZuvoAct || trZuvoAct->m_PowerSonar == 0 || h->m_BurokCounter == 0) return 0;
    h->Explosion();
    // A twentieth of a charge's damage. Nothing here stops the energy at zero, so code testing for
    // defeat must accept negative values.
    h->brain_energy -= 2.0f;
    return 0;
  }
  return -1;
}

