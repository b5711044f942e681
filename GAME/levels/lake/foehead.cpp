// The lake boss: registration, activation, the eyes and shields, and the
// head model's message handler.
#include "GAME/levels/lake/foehead.h"

#include <cstring>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trmicro.h"
#include "GAME/levels/lake/foeheadkit.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vkskel.h"

// Readies the lake boss for its fight and turns sonar and charge messages into eye damage and
// phase changes. Activation resets the working state, takes phase and eye healths from the
// template, then prepares the tongue through the base class and both arms, stopping at the first
// part that is refused. The message handler finds the act through the head brick: a power sonar
// opens an eye's shield for a time, and a frontal charge on an open eye costs it one health.
// Health is written back to the template, so act and template must stay in step. Lake data is read
// by property name only.
TRFoeHeadFactory TRFoeHeadFactoryInstance("TRFoeHead", nullptr, &TRTongueActFactoryInstance);
// The field list is split in two so that m_Health3 can be registered between the halves with its
// own flags. The constructor sets its defaults in the same order.
VK_REGISTER_TEMPLATE_FIELDS(TRFoeHead, TR_FOEHEAD_FIELDS_A)
VK_PROP_TEMPLATE_FLAGS(TRFoeHead, VKPropInt, m_Health3, 4)
VK_REGISTER_TEMPLATE_FIELDS(TRFoeHead, TR_FOEHEAD_FIELDS_B)

TRFoeHeadProps::TRFoeHeadProps() {
  TR_FOEHEAD_FIELDS_A(VK_FIELD_DEFAULT)
  m_Health3 = 1;
  TR_FOEHEAD_FIELDS_B(VK_FIELD_DEFAULT)
}

VKActFactory *TRFoeHead::GetActFactory() { return &TRFoeHeadFactoryInstance; }
VKActFactory *TRFoeHead::Factory() { return &TRFoeHeadFactoryInstance; }

using namespace foeheadkit;

// Never fails, so callers use the result unchecked. The fallback is one static object: acts
// without a proper template share it, including the health and tongue reach written into it.
TRFoeHeadProps &TRFoeHead::Tpl() const {
  VKActProps *t = GetProps();
  if (t && t->IsDerivedFrom(TRFoeHeadFactoryInstance.m_nType)) return *static_cast<TRFoeHeadProps *>(t);
  // An act made in code works on a template of its own.
  static TRFoeHeadProps own;
  return own;
}

// Phase changes go through these setters instead of plain assignments, so that TRSetState gets the
// act, the old value and the field's name along with the new value.
void TRFoeHead::SetPhase(int32_t v) { TRSetState(this, Phase, v, "Phase"); }
void TRFoeHead::SetArmPhase(int32_t v) { TRSetState(this, ArmPhase, v, "ArmPhase"); }
void TRFoeHead::SetNyelvPhase(int32_t v) { TRSetState(this, NyelvPhase, v, "NyelvPhase"); }
void TRFoeHead::SetHeadPhase(int32_t v) { TRSetState(this, m_HeadPhase, v, "m_HeadPhase"); }

// --- the lake controller ---------------------------------------------------------------

namespace {

// A property of a template found by its name and kind through the
// template's class and its bases; null when the class has none such.
VKProperty *NamedField(VKBaseProps *t, const char *name, VKPropFactory *kind) {
  VKBaseFactory *f = t ? t->GetBaseFactory() : nullptr;
  // Name and kind must both match. The kind test is what makes the callers' static_cast valid; a
  // property of the right name but another kind gives null.
  for (VKPropInfo *d = f ? f->m_pPropList : nullptr; d; d = d->GetNext())
    if (d->m_Props && d->m_pPropClass == kind && std::strcmp(d->m_szName, name) == 0) return d->m_Props(t);
  return nullptr;
}

}  // namespace

// The lake controller's template, read by the names of its properties
// ("m_covered", "m_rocklist"), so that the boss needs no more of the
// controller than its data.
int32_t LakeCount(int32_t lakeId) {
  // No game, a zero id, an unknown object and a missing property all end as a count of 0, so the
  // result alone can't tell an absent controller from one with nothing covered.
  VKBaseProps *t = vkpGame && lakeId ? vkpGame->GetMapObj(lakeId) : nullptr;
  auto *c = static_cast<VKPropInt *>(NamedField(t, "m_covered", &VKPropIntFactoryInstance));
  return c ? (int32_t)*c : 0;
}

// Returns a pointer into the controller's own template, not a copy, or null when there is no such
// list. Test it before use.
const VKPropIDList *LakeRocks(int32_t lakeId) {
  VKBaseProps *t = vkpGame && lakeId ? vkpGame->GetMapObj(lakeId) : nullptr;
  return static_cast<VKPropIDList *>(NamedField(t, "m_rocklist", &VKPropIDListFactoryInstance));
}

int32_t TRFoeHead::LakeCovered() const { return LakeCount(Tpl().m_FoeLakeAct); }

// --- eyes and shields ------------------------------------------------------------------

VKBrick *TRFoeHead::ChangeEyeModell(int index, const VKPropIDList &list) {
  // The index is the eye's remaining health: an eye falling from 2 to 1 shows entry 1, and entry 0
  // is the model of a destroyed eye. The list therefore needs one entry more than the highest
  // health shown. The model shown before is not hidden here.
  if (index < 0 || index >= list.m_nCount) {
    TRTrace("TRFoeHead %d: no eye model at entry %d of %d", (int)GetID(), index, (int)list.m_nCount);
    return nullptr;
  }
  VKBrick *b = TRBrickOf(list.m_pArray[index]);
  if (b) b->SetFlag(VKF_ACTIVE);
  return b;
}

// Opens a shield by stopping its first act and hiding the brick. BackOldEyeModel is the reverse.
void TRFoeHead::ChangeSonaredEyeModell(int32_t shield) {
  VKBrick *b = TRBrickOf(shield);
  if (!b) return;
  if (VKAct *a = b->GetFirstAct()) a->Deactivate(1);
  b->ClrFlag(VKF_ACTIVE);
}

void TRFoeHead::BackOldEyeModel(int health, int32_t shield) {
  // A destroyed eye never gets its shield back.
  if (health < 1) return;
  VKBrick *b = TRBrickOf(shield);
  if (!b) return;
  b->SetFlag(VKF_ACTIVE);
  if (VKAct *a = b->GetFirstAct()) a->Activate(1);
}

void TRFoeHead::CloneMeshMat(VKModel *model) {
  if (!model) return;
  // The mesh is cloned before its materials, and fetched again afterwards, so that the material
  // clones land in the model's own mesh and a later transparency change stays with this model.
  model->CloneMesh(0);
  VKMesh *mesh = model->GetMesh();
  if (!mesh) return;
  for (int32_t i = 0; i < mesh->GetMaterialNum(); i++) mesh->CloneMaterial(i, 0);
}

void TRFoeHead::SetTransparency(VKModel *model, float t) {
  VKMesh *mesh = model ? model->GetMesh() : nullptr;
  if (!mesh) return;
  for (int32_t i = 0; i < mesh->GetMaterialNum(); i++)
    if (VKMaterial *m = mesh->GetMaterial(i)) m->transparency = t;
}

// --- activation ------------------------------------------------------------------------

bool TRFoeHead::SetupArm(int32_t id, VKHandleRef<VKSkeletonModel> &arm, float a1, float a4, float &a3) {
  // The handle is cleared first, so a refused or absent arm leaves it null. False means refused
  // and makes OnActivate stop; an id of 0 counts as success.
  arm = nullptr;
  if (!id) return true;  // no arm: every step skips it
  VKBase *o = VKBase::GetObj(id);
  if (!o || !o->IsDerivedFrom(VKSkeletonModelFactoryInstance.m_nType)) {
    TRRefuse(this, "an arm is no skeleton model");
    return false;
  }
  auto *m = static_cast<VKSkeletonModel *>(o);
  if (m->m_nBoneNum < kArmBones) {
    TRRefuse(this, "an arm has fewer than 14 bones");
    return false;
  }
  arm = m;
  m->m_rpFract = 0.0f;
  m->m_npKey2 = 0;
  m->BeginSkel();
  // The pose at time 0 is loaded first and then overridden bone by bone; interpolating later would
  // wipe out the rotations set below. Matrices must precede vertices, which are built from them.
  m->InterpolateTime(0, 0, 0.0f);
  m->GetBone(0)->m_qLocal = VKQuaternion();
  m->GetBone(2)->m_qLocal = VKQuaternion();
  m->GetBone(3)->m_qLocal = VKQuaternion();
  m->GetBone(1)->m_qLocal.FromRot(a1, 0, 0);
  m->GetBone(4)->m_qLocal.FromRot(a4, 0, 0);
  // Bone 2 ends at 80 degrees, not at the identity set above, and a3 hands that angle back so the
  // caller's stored value agrees with the pose.
  a3 = kDeg80;
  m->GetBone(2)->m_qLocal.FromRot(a3, 0, 0);
  m->SetMatrices();
  m->SetVertices();
  if (VKMesh *mesh = m->GetMesh()) mesh->m_pHwAddr |= VKMTYP_SKINNED;
  m->mtx.m_Value.SetRotation(-kHalfPi, 0, 0);
  m->InvalidatePos(0);
  return true;
}

void TRFoeHead::OnActivate() {
  TRFoeHeadProps &p = Tpl();
  rockin = LakeCovered();
  nyelvcount = 0;
  SetHeadPhase(0);
  porcount = justcount1 = justcount2 = justcount3 = 0;
  SetArmPhase(0);
  laser_left = m_foecam = m_tamasztL = m_tamasztR = 0;
  m_SonaredEyeL = m_SonaredEyeR = 0;
  m_KaromStateLeft = m_KaromStateRight = 0;
  m_rock[0] = m_rock[1] = m_rock[2] = 0;
  L1x = L3x = L4x = R1x = R3x = R4x = 0;
  va = vafej = m_VakarL = m_VakarR = 0;
  m_KaromNyitL = m_KaromNyitR = 25;
  SetPhase(p.m_Phase);
  // The handler stores each loss in the template, so activating again resumes with the damage
  // done. An eye already at 0 loses its shield and gets its destroyed model at once.
  m_Health1 = p.m_Health1;
  m_Health2 = p.m_Health2;
  if (m_Health1 == 0) {
    ChangeSonaredEyeModell(p.m_shield1);
    ChangeEyeModell(0, p.m_REyeList);
  }
  if (m_Health2 == 0) {
    ChangeSonaredEyeModell(p.m_shield2);
    ChangeEyeModell(0, p.m_LEyeList);
  }
  m_Transp = m_ConstRangeV = m_RangeV = 0;
  m_blinded = fogstate = tirany = taszit = 0;
  m_kamuposl = m_kamuposr = VKVect{};
  froot = TRBrickOf(p.m_Root);

  VKBrick *o = GetOwner();
  if (!o || !o->IsDerivedFrom(VKModelFactoryInstance.m_nType)) {
    ffej = nullptr;
    TRRefuse(this, "not on a model");
    return;
  }
  ffej = static_cast<VKModel *>(o);
  fpivot = o->GetParent();
  // Phase must already be set from the template here: the handler is installed only when the boss
  // starts in FIGHT.
  if (Phase == FIGHT) o->SetMessageHandler(FoeHeadSonHnd);

  // The base prepares the tongue, so m_pNyelv is read only after this call. A refusal there shows
  // as a cleared active flag.
  TRTongueAct::OnActivate();
  VKSkeletonModel *tongue = m_pNyelv;
  if (!tongue || !IsOnFlag(VKF_ACTIVE)) return;  // the tongue refused
  // The eight bones from m_BoneNum on are reset below: with m_BoneNum 20 the last index is 27, so
  // 28 bones are needed. kForkOpen2 must be a valid index as well.
  if (tongue->m_nBoneNum < m_BoneNum + 8 || tongue->m_nBoneNum <= kForkOpen2) {
    TRRefuse(this, "the tongue lacks its fork bones");
    return;
  }

  if (!SetupArm(p.m_RArm, RArm, R1x, R4x, R3x)) return;
  if (!SetupArm(p.m_LArm, LArm, L1x, L4x, L3x)) return;

  // The boss's own tongue reach, also kept in its template.
  p.m_MouthZ = 8.0f;
  m_MouthZ = 8.0f;
  m_TongueStartZ = -30.0f;
  p.m_TongueMaxZ = -4.0f;
  m_TongueMaxZ = -4.0f;
  tongue->mtx.m_Value.t.z = -30.0f;
  tongue->mtx.m_Value.t.x = tongue->mtx.m_Value.t.y = 0.0f;
  tongue->InvalidatePos(0);
  for (int32_t b = m_BoneNum; b < m_BoneNum + 8; b++) tongue->GetBone(b)->m_qLocal = VKQuaternion(VKVect{});
  UpdateSkeleton();

  SetNyelvPhase(0);
  babycount = fcounter = villacsip = villanyit = 0;
  m_toldMouth = false;
  // What the lake watch will find.
  if (!vkpGame || !p.m_FoeLakeAct || !vkpGame->GetMapObj(p.m_FoeLakeAct)) {
    TRTrace("TRFoeHead %d: no lake controller: no holes counted", (int)GetID());
  } else {
    // A missing controller or a list of fewer than three rocks is only traced; the boss still
    // activates.
    const VKPropIDList *rocks = LakeRocks(p.m_FoeLakeAct);
    const int32_t n = rocks ? rocks->m_nCount : 0;
    if (n < 3) TRTrace("TRFoeHead %d: the lake lists %d rocks of 3", (int)GetID(), (int)n);
  }
  VKBrick *water = TRBrickOf(p.m_waterheight);
  m_waterinity = water ? TRWorldPos(water).y : 0.0f;
}

void TRFoeHead::OnDeactivate() {
  // Closes the BeginSkel made in SetupArm. The handles are null for arms that were absent or
  // refused.
  if (VKSkeletonModel *r = RArm) r->EndSkel();
  if (VKSkeletonModel *l = LArm) l->EndSkel();
}

// --- the message handler ---------------------------------------------------------------

int32_t FoeHeadSonHnd(VKBrick *brick, int32_t code, float *args) {
  // The boss act must be the first act on the brick, otherwise each message is returned as
  // unhandled (0).
  VKAct *first = brick ? brick->GetFirstAct() : nullptr;
  if (!first || !first->IsDerivedFrom(TRFoeHeadFactoryInstance.m_nType)) return 0;
  auto *h = static_cast<TRFoeHead *>(first);
  TRFoeHeadProps &p = h->Tpl();

  if (code == TRMSG_SONR) {
    // The block must be long enough to hold the target word before that word is read.
    if (!args || TRBlockWords(code, args) <= TRSONR_TARGET) return 0;
    if (VKArgGetInt(args[TRSONR_TYPE]) != 1) return 0;
    VKBase *struck = VKArgGetObj(args[TRSONR_TARGET]);
    if (!struck) {
      TRTrace("TRFoeHead %d: power sonar on a brick that is gone", (int)h->GetID());
      return 1;
    }
    const int32_t t = struck->GetID();
    if (t == p.m_eye1 && h->m_Health1 >= 1) {
      // Shield and sound change only when the eye was closed. A repeated sonar just sets the open
      // time back to 500. Eye 1 goes with the R fields and eye 2 with the L fields.
      if (h->m_SonaredEyeR == 0) {
        h->ChangeSonaredEyeModell(p.m_shield1);
        PlayIf(p.m_SikitID);
      }
      h->m_SonaredEyeR = 500;
    }
    if (t == p.m_eye2 && h->m_Health2 >= 1) {
      if (h->m_SonaredEyeL == 0) {
        h->ChangeSonaredEyeModell(p.m_shield2);
        PlayIf(p.m_SikitID);
      }
      h->m_SonaredEyeL = 500;
    }
    return 1;
  }
  if (code != TRMSG_CHRG) return 0;
  if (!args || TRBlockWords(code, args) <= TRCHRG_TARGET) return 0;

  auto *b = static_cast<VKBrick *>(VKArgGetObj(args[TRCHRG_TARGET], VKBrickFactoryInstance.m_nType));
  const int32_t t = b ? b->GetID() : 0;
  if (b && (h->m_SonaredEyeR > 0 || h->m_SonaredEyeL > 0) && (h->m_Health1 > 0 || h->m_Health2 > 0)) {
    const VKVect charge{args[TRCHRG_VECTOR], args[TRCHRG_VECTOR + 1], args[TRCHRG_VECTOR + 2], 0};
    // A charge counts as frontal when it runs within 45 degrees of the brick's negative z axis.
    // With z at (0,0,1), a charge of (0,0,-5) gives 0 degrees and hits, while (1,0,0) gives 90 and
    // does not.
    const VKVect z = b->GetAbsMatrix().vz;
    const VKVect n{-z.x, -z.y, -z.z, 0};
    const bool front = VKClosedAngle(n, charge) < kDeg45;
    // One eye of the two: its health, open time, shield and damage list.
    struct Eye {
      int32_t id;
      int32_t &health, &open;
      int32_t shield;
      VKPropInt &stored;
      const VKPropIDList &list;
      int number;
    };
    // Health, open time and stored health are references, so the loop below changes the act and
    // its template directly.
    Eye eyes[2] = {{p.m_eye1, h->m_Health1, h->m_SonaredEyeR, p.m_shield1, p.m_Health1, p.m_REyeList, 1},
                   {p.m_eye2, h->m_Health2, h->m_SonaredEyeL, p.m_shield2, p.m_Health2, p.m_LEyeList, 2}};
    for (Eye &e : eyes) {
      if (t != e.id || e.health <= 0 || !front || e.open <= 0) continue;
      // Throws the player back along the eye's z axis, against the charge, with a fixed length of
      // 10 whatever the charge's strength.
      VKVect push = z;
      push.Normalize();
      push = push * 10.0f;
      push.w = 0;
      TRSendVector(trZuvo, TRMSG_PUSH, push);
      // One opening allows one hit: the eye needs a new sonar before it can be hurt again.
      e.open = 0;
      e.health -= 1;
      e.stored = e.health;
      TRTrace("TRFoeHead %d eye %d hit, health %d", (int)h->GetID(), e.number, (int)e.health);
      h->BackOldEyeModel(e.health, e.shield);
      if (e.health == 0) {
        VKAct *a = b->GetFirstAct();
        // The second act is fetched before the first is stopped, so the lookup doesn't depend on
        // what deactivation does to the chain.
        VKAct *next = a ? a->GetNext() : nullptr;
        if (a) a->Deactivate(1);
        if (next) next->Deactivate(1);
        // Tests the other eye. If this one falls while the other has exactly 1 health left, the
        // boss goes to SLAM; with 2 left the phase stays, and with 0 left the SWEEP case below
        // applies.
        if ((e.number == 1 ? h->m_Health2 : h->m_Health1) == 1) {
          h->SetPhase(TRFoeHead::SLAM);
          h->SetArmPhase(6);
          h->fcounter = 0;
          if (p.m_StartEvent) {
            VKRequest(p.m_StartEvent, 1, 1);
            h->m_foecam = 1;
          }
        }
      }
      h->ChangeEyeModell(e.health, e.list);
      h->SetHeadPhase(7);
      PlayIf(p.m_SzemKitol);
      PlayIf(p.m_SikitID);
      if (h->m_Health1 == 0 && h->m_Health2 == 0) {
        h->SetPhase(TRFoeHead::SWEEP);
        h->SetArmPhase(8);
        h->fogstate = 1;
        if (p.m_StartEvent) {
          VKRequest(p.m_StartEvent, 1, 1);
          h->m_foecam = 1;
        }
      }
      return 1;
    }
  }
  // Testing t keeps an unset m_eye3 of 0 from matching a message without a brick. Charges here
  // count only while the head phase is 0; with both eyes gone they start SLAM, otherwise only the
  // head phase changes.
  if (t && t == p.m_eye3 && h->m_HeadPhase == 0) {
    if (h->m_Health1 == 0 && h->m_Health2 == 0) {
      h->SetHeadPhase(4);
      h->SetPhase(TRFoeHead::SLAM);
      h->SetArmPhase(6);
      h->fcounter = 0;
      PlayIf(p.m_SikitID);
      if (p.m_StartEvent && p.m_Health3 != 0) {
        VKRequest(p.m_StartEvent, 1, 1);
        h->m_foecam = 1;
      }
    } else {
      h->SetHeadPhase(1);
    }
  }
  return 1;
}
