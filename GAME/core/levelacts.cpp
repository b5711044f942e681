// Small level-script acts: fades, placement, mover, tasks, distance, lists.
#include "GAME/core/levelacts.h"

#include <algorithm>

#include "GAME/core/creaturekit.h"
#include "GAME/core/levelscript.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/xqtask.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"

VKModelAppearFactory VKModelAppearFactoryInstance("VKModelAppear");
SetTargetPosFactory SetTargetPosFactoryInstance("SetTargetPos");
SetPos2PropsFactory SetPos2PropsFactoryInstance("SetPos2Props");
WvThrowFactory WvThrowFactoryInstance("WvThrow");
WvTaskUndoFactory WvTaskUndoFactoryInstance("WvTaskUndo");
// It is also handed the factory of VKCheckDist, the class this act derives from.
TRCheckDistFactory TRCheckDistFactoryInstance("TRCheckDist", nullptr, &VKCheckDistFactoryInstance);
WvOctopusCloseActFactory WvOctopusCloseActFactoryInstance("WvOctopusCloseAct");
WVDeActivateFactory WVDeActivateFactoryInstance("WVDeActivate");
ActivateInLineFactory ActivateInLineFactoryInstance("ActivateInLine");

// The header's field macros feed both these registrations and the default values in the
// constructors below, so a field added to a macro reaches both. WVDeActivate is registered twice
// because its lists are fields of the act too, while its flag belongs to the template alone.
VK_REGISTER_TEMPLATE_FIELDS(VKModelAppear, TR_MODEL_APPEAR_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(SetTargetPos, TR_SET_TARGET_POS_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(SetPos2Props, TR_SET_POS2PROPS_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(WvThrow, TR_WVTHROW_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(WvTaskUndo, TR_TASK_UNDO_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(WvOctopusCloseAct, TR_OCTOPUS_CLOSE_FIELDS)
VK_REGISTER_FIELDS(WVDeActivate, TR_DEACTIVATE_LISTS)
VK_REGISTER_TEMPLATE_FIELDS(WVDeActivate, TR_DEACTIVATE_FLAG)
VK_REGISTER_TEMPLATE_FIELDS(ActivateInLine, TR_ACTIVATE_INLINE_FIELDS)

VKModelAppearProps::VKModelAppearProps() { TR_MODEL_APPEAR_FIELDS(VK_FIELD_DEFAULT) }
SetTargetPosProps::SetTargetPosProps() { TR_SET_TARGET_POS_FIELDS(VK_FIELD_DEFAULT) }
SetPos2PropsProps::SetPos2PropsProps() { TR_SET_POS2PROPS_FIELDS(VK_FIELD_DEFAULT) }
WvThrowProps::WvThrowProps() { TR_WVTHROW_FIELDS(VK_FIELD_DEFAULT) }
WvTaskUndoProps::WvTaskUndoProps() { TR_TASK_UNDO_FIELDS(VK_FIELD_DEFAULT) }
WVDeActivateProps::WVDeActivateProps() { TR_DEACTIVATE_FLAG(VK_FIELD_DEFAULT) }
ActivateInLineProps::ActivateInLineProps() { TR_ACTIVATE_INLINE_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *VKModelAppear::GetActFactory() { return &VKModelAppearFactoryInstance; }
VKActFactory *SetTargetPos::GetActFactory() { return &SetTargetPosFactoryInstance; }
VKActFactory *SetPos2Props::GetActFactory() { return &SetPos2PropsFactoryInstance; }
VKActFactory *WvThrow::GetActFactory() { return &WvThrowFactoryInstance; }
VKActFactory *WvTaskUndo::GetActFactory() { return &WvTaskUndoFactoryInstance; }
VKActFactory *TRCheckDist::GetActFactory() { return &TRCheckDistFactoryInstance; }
VKActFactory *WvOctopusCloseAct::GetActFactory() { return &WvOctopusCloseActFactoryInstance; }
VKActFactory *WVDeActivate::GetActFactory() { return &WVDeActivateFactoryInstance; }
VKActFactory *ActivateInLine::GetActFactory() { return &ActivateInLineFactoryInstance; }

// --- VKModelAppear ------------------------------------------------------------------------

namespace {

VKModel *AsModel(VKBrick *b) {
  return b && b->IsDerivedFrom(VKModelFactoryInstance.m_nType) ? static_cast<VKModel *>(b) : nullptr;
}

// Calls f on every model of the subtree (the brick first, then each child
// in order, depth first).
template <class F>
void EachModel(VKBrick *b, const F &f) {
  // The null check lets callers pass the result of TRBrickOf directly. A brick that is no model is
  // skipped, but its children are still searched.
  if (!b) return;
  if (VKModel *m = AsModel(b)) f(m);
  for (VKBrick *c = b->GetFirstChild(); c; c = c->GetNext()) EachModel(c, f);
}

// The transparency of every material of the subtree's meshes: set to v
// (absolute) or v added.
void Transparency(VKBrick *root, float v, bool absolute) {
  // In the adding mode a material reached through two meshes takes v twice, while the absolute
  // mode gives the same result however often it is reached.
  EachModel(root, [v, absolute](VKModel *m) {
    VKMesh *mesh = m->GetMesh();
    if (!mesh) return;
    for (int32_t i = 0; i < mesh->GetMaterialNum(); i++)
      if (VKMaterial *mat = mesh->GetMaterial(i))
        mat->SetTransparency(absolute ? v : mat->GetTransparency() + v);
  });
}

void CloneMaterials(VKBrick *root) {
  EachModel(root, [](VKModel *m) {
    // BeginMorph comes before the mesh is fetched and its materials are copied. Each call needs
    // its EndMorph, which EndClones makes.
    m->BeginMorph(0);
    if (VKMesh *mesh = m->GetMesh())
      for (int32_t i = 0; i < mesh->GetMaterialNum(); i++) mesh->CloneMaterial(i, 0);
  });
}

void EndClones(VKBrick *root) {
  EachModel(root, [](VKModel *m) { m->EndMorph(); });
}

}  // namespace

void VKModelAppear::OnActivate() {
  const auto &t = VKTemplateOf<VKModelAppearProps>(this, VKModelAppearFactoryInstance);
  // Without a model nothing is prepared and no sound plays. A fresh act then still has status 0
  // and countdown 0, so Execute passes through its states on a null brick and switches the act
  // off.
  if (t.m_Model == 0) return;
  VKBrick *root = TRBrickOf(t.m_Model);
  // The copies must exist before the first transparency is written, or m_Begin would land on the
  // shared materials.
  if (t.m_CloneFlag != 0) CloneMaterials(root);
  Transparency(root, t.m_Begin, true);
  // The minimum of 1 keeps the division below from dividing by zero. With the defaults the step is
  // (0 - 1) / 30, about -0.033 per frame.
  m_Duration = std::max((int32_t)t.m_Duration, 1);
  m_Diff = ((float)t.m_End - (float)t.m_Begin) / (float)m_Duration;
  TRSetState(this, m_Status, 0, "m_Status");
  TRPlaySound(t.m_Sound, 0);
}

void VKModelAppear::Execute() {
  const auto &t = VKTemplateOf<VKModelAppearProps>(this, VKModelAppearFactoryInstance);
  VKBrick *root = TRBrickOf(t.m_Model);
  switch (m_Status) {
    case 0:
      if (m_Duration != 0) {
        Transparency(root, m_Diff, false);
        m_Duration--;
      } else {
        // The end value is written outright on the frame after the last step, which removes the
        // rounding error gathered by adding m_Diff many times.
        Transparency(root, t.m_End, true);
        m_Duration = t.m_KeepDuration;
        TRSetState(this, m_Status, 1, "m_Status");
      }
      break;
    case 1:
      // A hold of 5 counts down over five frames, and the sixth chooses between fading back and
      // finishing.
      if (m_Duration != 0) {
        m_Duration--;
      } else if (t.m_BackFlag != 0) {
        // The way back uses the same step with its sign turned and the same number of frames, so
        // it mirrors the first fade.
        m_Diff = -m_Diff;
        m_Duration = std::max((int32_t)t.m_Duration, 1);
        TRSetState(this, m_Status, 2, "m_Status");
      } else {
        TRSetState(this, m_Status, 10, "m_Status");
      }
      break;
    case 2:
      if (m_Duration != 0) {
        Transparency(root, m_Diff, false);
        m_Duration--;
      } else {
        Transparency(root, t.m_Begin, true);
        m_Duration = t.m_KeepDuration;
        TRSetState(this, m_Status, 10, "m_Status");
      }
      break;
    case 10:
      ClrFlag(VKF_ACTIVE);
      if (VKActProps *p = GetProps()) p->ClrFlag(VKF_ACTIVE);
      TRTrace("VKModelAppear %d off", (int)m_nID);
      break;
    default:
      break;
  }
}

void VKModelAppear::OnDeactivate() {
  const auto &t = VKTemplateOf<VKModelAppearProps>(this, VKModelAppearFactoryInstance);
  // The test matches the one in OnActivate, so EndMorph runs only where BeginMorph did. This holds
  // as long as m_Model and m_CloneFlag keep their values while the act is active.
  if (t.m_Model != 0 && t.m_CloneFlag != 0) EndClones(TRBrickOf(t.m_Model));
}

// --- placement ----------------------------------------------------------------------------

void SetTargetPos::OnActivate() {
  const auto &t = VKTemplateOf<SetTargetPosProps>(this, SetTargetPosFactoryInstance);
  VKBrick *target = TRBrickOf(t.target);
  VKBrick *owner = GetOwner();
  // The local matrix is copied without converting between parents, so the target's template gets
  // the owner's world place only if both stand under parents with the same placement.
  if (target && owner && target->GetProps()) target->GetProps()->mtx.m_Value = owner->mtx.m_Value;
  Deactivate(1);
}

namespace {

void CopyPositions(VKBrick *b) {
  if (!b) return;
  // A brick without a template is passed over, but its descendants are still copied.
  if (VKBrickProps *p = b->GetProps()) p->mtx.m_Value = b->mtx.m_Value;
  for (VKBrick *c = b->GetFirstChild(); c; c = c->GetNext()) CopyPositions(c);
}

}  // namespace

void SetPos2Props::OnActivate() {
  const auto &t = VKTemplateOf<SetPos2PropsProps>(this, SetPos2PropsFactoryInstance);
  CopyPositions(GetOwner());
  // With m_Cont set the act stays active, and Execute repeats the copy each frame to follow moving
  // bricks.
  if (t.m_Cont == 0) Deactivate(1);
}

void SetPos2Props::Execute() { CopyPositions(GetOwner()); }

// --- WvThrow ------------------------------------------------------------------------------

void WvThrow::OnActivate() {
  if (auto *t = TRTemplateAs<WvThrowProps>(this, WvThrowFactoryInstance)) {
    // A negative duration is corrected in the template itself, because Execute tests the
    // template's value and takes 0 as endless.
    if (t->m_Duration < 0) t->m_Duration = 0;
    duration = t->m_Duration;
  }
}

void WvThrow::Execute() {
  const auto &t = VKTemplateOf<WvThrowProps>(this, WvThrowFactoryInstance);
  VKBrick *owner = GetOwner();
  // Without an owner the countdown stands still as well.
  if (!owner) return;
  VKMatrix &m = owner->mtx.m_Value;
  if ((float)t.m_turnX != 0.0f) m.XRot(t.m_turnX);
  if ((float)t.m_turnY != 0.0f) m.YRot(t.m_turnY);
  if ((float)t.m_turnZ != 0.0f) m.ZRot(t.m_turnZ);
  // Each frame works on the matrix the last one left, so the changes build up: a scale of 1.1
  // gives 1.21 after two frames. A scale of 1 changes nothing, so it needs no test like the turns
  // have.
  m.Scale(t.m_scaleX, t.m_scaleY, t.m_scaleZ);
  m.TransR(VKVect{(float)t.m_vx, (float)t.m_vy, (float)t.m_vz});
  owner->InvalidatePos(0);
  // With a duration of 3 the owner moves three times, and the act ends on the third frame. For 0
  // the first test fails and the countdown is not touched.
  if (t.m_Duration != 0 && --duration == 0) Deactivate(1);
}

// --- WvTaskUndo, TRCheckDist --------------------------------------------------------------

void WvTaskUndo::OnActivate() {
  const auto &t = VKTemplateOf<WvTaskUndoProps>(this, WvTaskUndoFactoryInstance);
  // Without a task manager nothing is reopened, but the act still ends.
  if (taskmanp) {
    if (t.taskNum == -1)
      taskmanp->TaskUndo(GetOwner());
    else
      taskmanp->TaskUndo((int)t.taskNum);
  }
  // The 0 is what leaves the template active; SetTargetPos, for one, passes 1.
  Deactivate(0);
}

void TRCheckDist::Execute() {
  // Tested every frame, since the player brick may not exist yet when the act starts. Once filled
  // in, the id stays, and a target given in the data is never replaced.
  if (m_idTarget == 0 && trZuvo) m_idTarget = trZuvo->GetID();
  VKCheckDist::Execute();
}

// --- list switches ------------------------------------------------------------------------

namespace {

// The active flag of an existing object and of its own template (a brick's
// or an act's), set or cleared; nothing for an object not created.
void SwitchWithTemplate(int32_t id, bool on) {
  // The template is reached through the object, so an id whose object does not exist changes
  // neither. ChangeFlags differs here: it looks the template up by id.
  VKBase *o = id ? VKBase::GetObj(id) : nullptr;
  if (!o) return;
  VKBaseProps *t = nullptr;
  if (o->GetMainType() == VK_MAINTYPE_BRICK)
    t = static_cast<VKBrick *>(o)->GetProps();
  else if (o->GetMainType() == VK_MAINTYPE_ACT)
    t = static_cast<VKAct *>(o)->GetProps();
  if (on) {
    o->SetFlag(VKF_ACTIVE);
    if (t) t->SetFlag(VKF_ACTIVE);
  } else {
    o->ClrFlag(VKF_ACTIVE);
    if (t) t->ClrFlag(VKF_ACTIVE);
  }
}

// The flag change of one list entry on the run-time object and, with
// `templates`, on the loaded template.
void ChangeFlags(const VKPropIDList &ids, int32_t set, int32_t clear, bool templates) {
  // Object and template are looked up separately, so with templates on, an object not yet created
  // still has its template changed. Clearing comes before setting, so a bit in both masks ends up
  // set.
  for (int32_t i = 0; i < ids.m_nCount; i++) {
    const int32_t id = TRListId(ids, i);
    if (VKBase *o = id ? VKBase::GetObj(id) : nullptr) {
      o->ClrFlag(clear);
      o->SetFlag(set);
    }
    if (!templates) continue;
    if (VKBaseProps *t = id && vkpGame ? vkpGame->GetMapObj(id) : nullptr) {
      t->ClrFlag(clear);
      t->SetFlag(set);
    }
  }
}

}  // namespace

void WvOctopusCloseAct::OnActivate() {
  const auto &t = VKTemplateOf<WvOctopusCloseActProps>(this, WvOctopusCloseActFactoryInstance);
  // Switching off comes first, so an id in both lists ends up active.
  for (int32_t i = 0; i < t.m_DeactivList.m_nCount; i++) SwitchWithTemplate(TRListId(t.m_DeactivList, i), false);
  for (int32_t i = 0; i < t.m_ActivList.m_nCount; i++) SwitchWithTemplate(TRListId(t.m_ActivList, i), true);
  if (VKActProps *p = GetProps()) p->ClrFlag(VKF_ACTIVE);
  Deactivate(1);
}

void WVDeActivate::OnActivate() {
  const auto &t = VKTemplateOf<WVDeActivateProps>(this, WVDeActivateFactoryInstance);
  const bool templates = t.m_PropFlag != 0;
  // The lists are applied in order and a later one wins: an id in both the off and the on list
  // ends up active. Resident and automatic exclude each other, so setting one clears the other,
  // and the controlled list clears both.
  ChangeFlags(m_DeactivList, 0, VKF_ACTIVE, templates);
  ChangeFlags(m_ActivList, VKF_ACTIVE, 0, templates);
  ChangeFlags(m_ResidensList, VKF_RESIDENT, VKF_AUTOMATIC, templates);
  ChangeFlags(m_AutomaticList, VKF_AUTOMATIC, VKF_RESIDENT, templates);
  ChangeFlags(m_ControlledList, 0, VKF_RESIDENT | VKF_AUTOMATIC, templates);
  ChangeFlags(m_NoRenderList, VKF_HIDDEN, 0, templates);
  for (int32_t i = 0; i < m_CreateList.m_nCount; i++) {
    const int32_t id = TRListId(m_CreateList, i);
    // An object that already exists is left alone, so running the act again makes no second copy.
    if (!id || VKBase::GetObj(id) || !vkpGame) continue;
    vkpGame->Create(id);
    TRActivateId(id);
  }
  // Objects are only flagged for deletion here. It comes after the create list, so an id in both
  // is created and then flagged.
  for (int32_t i = 0; i < m_DestroyList.m_nCount; i++)
    if (VKBase *o = VKBase::GetObj(TRListId(m_DestroyList, i))) o->SetFlag(VKF_DELETE | VKF_ACTIVE);
  for (int32_t i = 0; i < m_CreateTreeList.m_nCount; i++) {
    const int32_t id = TRListId(m_CreateTreeList, i);
    // An id just flagged by the destroy list still counts as existing while GetObj finds it, and
    // its tree is then not made anew in this activation.
    if (!id || VKBase::GetObj(id) || !vkpGame) continue;
    VKBaseProps *tp = vkpGame->GetMapObj(id);
    if (!tp || tp->GetMainType() != VK_MAINTYPE_BRICK) continue;
    // Made with no parent of its own: the tree goes under the world root
    // (its local matrix taken as it stands in its template), whatever
    // brick its template stands under. A tree left outside the world
    // would never run, show or be freed.
    VKBrick *b = vkpGame->CreateRecursive(static_cast<VKBrickProps *>(tp), vkpGame->GetRoot());
    // Only the top brick gets the active flag here; its descendants are left as CreateRecursive
    // made them.
    if (b) b->SetFlag(VKF_ACTIVE);
  }
  Deactivate(1);
}

void ActivateInLine::OnActivate() {
  if (auto *t = TRTemplateAs<ActivateInLineProps>(this, ActivateInLineFactoryInstance)) {
    // m_Number is the index of the entry switched on last, starting at -1. A list of three
    // switches on entries 0, 1 and 2 in turn, and then 2 < 2 fails. An empty list fails at once
    // with -1 < -1.
    if (t->m_Number < t->m_ActivList.m_nCount - 1) {
      t->m_Number = t->m_Number + 1;
      const int32_t id = TRListId(t->m_ActivList, t->m_Number);
      TRActivateId(id);
      if (t->m_PropFlag != 0) TRActivateTemplate(id);
    }
    // The act's own template is switched off even when the list is used up, so something else must
    // activate the act for each further step.
    t->ClrFlag(VKF_ACTIVE);
  }
  Deactivate(1);
}
