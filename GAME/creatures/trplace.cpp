// Placement, capability-test and bone-follow acts.
#include "GAME/creatures/trplace.h"

#include "GAME/core/appl.h"
#include "GAME/player/camera.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/trutil.h"
#include "GAME/core/zuvogame.h"
#include "VK/vkgame.h"
#include "VK/vkskel.h"

namespace {
// Places bricks, the player and the camera, and starts acts according to what the player can do.
// Most of the work is done on activation: positions are read from loaded templates or a box and
// written to the target's matrix, followed by an invalidation. Two acts may go on afterwards: the
// capability test repeats until it succeeds if its template asks for that, and the bone follower
// stores an offset on activation that Execute reapplies to the bone's current placement.
VKBrickFactory *ContainerOwner() { return &VKContainerFactoryInstance; }

// The loaded brick template of an id, or null.
VKBrickProps *BrickTemplate(int32_t id) {
  // An id of 0, an unknown id and an id of something other than a brick all give null, which
  // callers take as "leave this one where it is".
  VKBaseProps *t = id && vkpGame ? vkpGame->GetMapObj(id) : nullptr;
  return t && t->IsDerivedFrom(VKBrickFactoryInstance.m_nType) ? static_cast<VKBrickProps *>(t) : nullptr;
}
}  // namespace

TRSetPosFactory TRSetPosFactoryInstance("TRSetPos", ContainerOwner);
TRPositByBoxFactory TRPositByBoxFactoryInstance("TRPositByBox", VKBrick::Factory);
TRActivateFactory TRActivateFactoryInstance("TRActivate", VKBrick::Factory);
TRParentToBoneFactory TRParentToBoneFactoryInstance("TRParentToBone", VKBrick::Factory);
TRFallBreakReferenceFactory TRFallBreakReferenceFactoryInstance("TRFallBreakReference", &VKReferenceFactoryInstance);

VK_REGISTER_TEMPLATE_FIELDS(TRSetPos, TR_SETPOS_FIELDS)
VK_PROP_TEMPLATE(TRFallBreakReference, VKPropBox, m_Box)
VK_REGISTER_TEMPLATE_FIELDS(TRActivate, TR_ACTIVATE_FIELDS)
VK_PROP(TRParentToBone, VKPropID, m_BoneTarget)
VK_PROP_TEMPLATE(TRParentToBone, VKPropInt, m_BoneNum)

TRSetPosProps::TRSetPosProps() { TR_SETPOS_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *TRSetPos::GetActFactory() { return &TRSetPosFactoryInstance; }
VKActFactory *TRSetPos::Factory() { return &TRSetPosFactoryInstance; }
VKActFactory *TRPositByBox::GetActFactory() { return &TRPositByBoxFactoryInstance; }
VKActFactory *TRPositByBox::Factory() { return &TRPositByBoxFactoryInstance; }
VKActFactory *TRActivate::GetActFactory() { return &TRActivateFactoryInstance; }
VKActFactory *TRActivate::Factory() { return &TRActivateFactoryInstance; }
VKActFactory *TRParentToBone::GetActFactory() { return &TRParentToBoneFactoryInstance; }
VKActFactory *TRParentToBone::Factory() { return &TRParentToBoneFactoryInstance; }
VKBrickFactory *TRFallBreakReference::GetBrickFactory() { return &TRFallBreakReferenceFactoryInstance; }
VKBrickFactory *TRFallBreakReference::Factory() { return &TRFallBreakReferenceFactoryInstance; }

// --- TRSetPos -------------------------------------------------------------------------

void TRSetPos::OnActivate() {
  const TRSetPosProps &t = VKTemplateOf<TRSetPosProps>(this, TRSetPosFactoryInstance);
  // A negative m_Speed leaves the player's motion untouched.
  if (t.m_Speed >= 0 && trZuvoAct) {
    // A player standing still has no direction to keep: its speed becomes 0.
    VKVect v = TRPlayerSpeed();
    const float len = v.GetLength();
    // Changes the length and keeps the direction: a velocity of (3, 0, 4) has length 5, so m_Speed
    // 10 gives a factor of 2 and (6, 0, 8).
    const float k = len > 0 ? (float)t.m_Speed / len : 0.0f;
    trZuvoAct->SetSpeedVector(VKVect{v.x * k, v.y * k, v.z * k, 0}, 1, 1);
  }
  if (VKBrickProps *p = BrickTemplate(t.m_PlayerPos); p && trZuvo) {
    VKMatrix m;
    p->CopyAbsMatrix(m);
    trZuvo->mtx.Load(m);
    trZuvo->InvalidatePos(0);
    trZuvo->SetOldMatrixTree();
  }
  if (VKBrickProps *c = BrickTemplate(t.m_CamPos); c && trZuvoCameraControl) {
    VKMatrix m;
    c->CopyAbsMatrix(m);
    VKVect pos = m.t;
    trZuvoCameraControl->SetPos(pos, 1);
  }
  if ((int32_t)t.m_CtrlFlg == 0) {
    TRSendPlayer(TRMSG_CTL1);
  } else {
    TRSendPlayer(TRMSG_CTL0);
    TRSendPlayer(TRMSG_STOP);
  }
  // The act ends after one pass, whether or not a player, a camera or the templates were found.
  Deactivate(1);
}

// --- TRPositByBox -----------------------------------------------------------------------

void TRPositByBox::OnActivate() {
  VKBrick *owner = GetOwner();
  VKBrickProps *t = owner ? owner->GetProps() : nullptr;
  if (!t || !t->IsDerivedFrom(TRFallBreakReferenceFactoryInstance.m_nType)) {
    GameTrace("TRPositByBox %d: owner is no TRFallBreakReference", (int)GetID());
    return;
  }
  const VKBox &box = static_cast<TRFallBreakReferenceProps *>(t)->m_Box;
  // The two children are told apart by order alone, the first going to the top of the box and the
  // second to the bottom. Reordering them in the owner would exchange their heights.
  VKBrick *top = owner->GetFirstChild();
  VKBrick *bottom = top ? top->GetNext() : nullptr;
  if (top) {
    // Only the height is set, so x, z and rotation stay as authored. A box from -2 to 5 puts this
    // child at 5 and the next one at -2.
    top->mtx.m_Value.t.y = box.maxy;
    top->InvalidatePos(0);
  }
  if (bottom) {
    bottom->mtx.m_Value.t.y = box.miny;
    bottom->InvalidatePos(0);
  }
}

// --- TRActivate ---------------------------------------------------------------------------

int TRActivate::HasCapability(int32_t cap) {
  DolphCtrl *p = trZuvoAct;
  switch (cap) {
    case 0:
      // Answered without the control act; the other cases give 0 when there is none.
      return TRPlayerInvisible();
    case 1: return p && p->m_PowerSonar != 0;
    case 2: return p && p->m_ExtraStrength != 0;
    case 3: return p && (p->m_Gifts & 0x4) != 0;
    case 4: return p && (p->m_Gifts & 0x100) != 0;
    case 5: return p && (p->m_Gifts & 0x10) != 0;
    default:
      // Values 6 to 13 map to bits 0 to 7 of m_SongsFriends, so 9 tests bit 3. The range check
      // keeps the shift within those bits.
      if (cap >= 6 && cap <= 13) return p && ((p->m_SongsFriends >> (cap - 6)) & 1) != 0;
      return 0;
  }
}

int TRActivate::DoTest() {
  const TRActivateProps &t = VKTemplateOf<TRActivateProps>(this, TRActivateFactoryInstance);
  const int has = HasCapability(t.m_CapList);
  // The request goes out on every test, so an act that keeps waiting repeats the m_ActNocap
  // request each time Execute runs.
  Request(has ? (int32_t)t.m_ActCap : (int32_t)t.m_ActNocap, 1, 0, 0, 1);
  return has;
}

void TRActivate::OnActivate() {
  // One test is enough if it succeeds or if m_NeedExec is 0. Otherwise the act stays active and
  // Execute tests again.
  if (DoTest() || (int32_t)VKTemplateOf<TRActivateProps>(this, TRActivateFactoryInstance).m_NeedExec == 0)
    Deactivate(1);
}

void TRActivate::Execute() {
  if (DoTest()) Deactivate(1);
}

// --- TRParentToBone -----------------------------------------------------------------------

TRParentToBone::TRParentToBone() { m_oMtx.MakeIdentity(); }

bool TRParentToBone::BoneWorld(VKSkeletonModel *&model, VKMatrix &world) {
  // The target is looked up by id at each call instead of being kept as a pointer, so a model that
  // has gone is noticed and the result is false.
  VKBase *o = m_BoneTarget ? VKBase::GetObj(m_BoneTarget) : nullptr;
  model = o && o->IsDerivedFrom(VKSkeletonModelFactoryInstance.m_nType) ? static_cast<VKSkeletonModel *>(o) : nullptr;
  const int32_t n = VKTemplateOf<TRParentToBoneProps>(this, TRParentToBoneFactoryInstance).m_BoneNum;
  VKBone *bone = model ? model->GetBone(n) : nullptr;
  if (!bone) return false;
  // The bone's matrix is relative to its model, so the model's world matrix is applied after it;
  // the result includes the model's scale.
  world.Multiply(bone->m_mGlobal, model->GetAbsMatrix());
  return true;
}

void TRParentToBone::OnActivate() {
  VKBrick *owner = GetOwner();
  VKSkeletonModel *model = nullptr;
  VKMatrix bone;
  // Cleared first, so a failed activation leaves Execute idle even if an earlier one succeeded.
  m_Glued = 0;
  if (!owner || !BoneWorld(model, bone)) {
    GameTrace("TRParentToBone %d: no bone %d on object %d: owner left in place", (int)GetID(),
              (int)VKTemplateOf<TRParentToBoneProps>(this, TRParentToBoneFactoryInstance).m_BoneNum,
              (int)m_BoneTarget);
    return;
  }
  if (!owner->IsOnFlag(VKF_ABSOLUTE)) {
    // The world matrix is loaded before the flag changes how the owner's matrix is read, so the
    // owner does not jump. Execute relies on the flag because it writes world matrices.
    owner->mtx.Load(owner->GetAbsMatrix());
    owner->SetFlag(VKF_ABSOLUTE);
    owner->InvalidatePos(0);
  }
  const float s = model->GetAbsMatrix().GetScaleX();
  // The x scale stands for all three axes; a scale of 0 falls back to 1 to avoid the division.
  const float k = s > 0 ? 1.0f / s : 1.0f;
  // The bone's placement without the model's scale.
  VKMatrix w = bone;
  VKVect *rows[3] = {&w.vx, &w.vy, &w.vz};
  for (VKVect *r : rows) r->x *= k, r->y *= k, r->z *= k;
  VKMatrix inv;
  inv.Invert(w);
  // Expresses the owner's placement in the bone's unscaled frame, which is the offset to hold from
  // now on.
  m_oMtx.Multiply(owner->GetAbsMatrix(), inv);
  VKVect *all[4] = {&m_oMtx.vx, &m_oMtx.vy, &m_oMtx.vz, &m_oMtx.t};
  // The offset is divided by the model's scale because Execute multiplies by a bone matrix that
  // still contains it. At scale 2, an offset of 6 is stored as 3 and comes out as 6 again, so the
  // owner keeps its size and place at the moment of gluing.
  for (VKVect *r : all) r->x *= k, r->y *= k, r->z *= k;
  m_Glued = 1;
}

void TRParentToBone::Execute() {
  VKBrick *owner = GetOwner();
  VKSkeletonModel *model = nullptr;
  VKMatrix bone;
  // If the bone can no longer be found, the owner stays at its last placement, and following
  // resumes once the lookup succeeds.
  if (!m_Glued || !owner || !BoneWorld(model, bone)) return;
  VKMatrix m;
  m.Multiply(m_oMtx, bone);
  owner->mtx.Load(m);
  owner->InvalidatePos(0);
}
