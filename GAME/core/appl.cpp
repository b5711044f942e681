// The world act, the zones and the acts that create and remove objects
// around the camera.
#include "GAME/core/appl.h"

#include <cstdio>
#include <cstring>

#include "GAME/core/creaturekit.h"
#include "GAME/player/player.h"
#include "GAME/core/trutil.h"
#include "GAME/core/zuvogame.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vksstor.h"
#include "platform/ee/trace.h"

// Runs a level's zones and the acts that switch, create and delete objects by their distance from
// the active camera. The world act publishes the player and the camera control, reads the stored
// set of live zones back when it starts, and from then on keeps those zones switched on. A zone
// sphere's act replaces that shared static set when the camera enters, switching template trees
// off and on. The creation and removal acts do not use the set: they measure the distance at each
// execution and create objects or flag them for deletion.
TRWorld *trWorld = nullptr;

// One set shared by all TRActivator acts. The first m_ActListNum entries are in use, without gaps,
// and Add keeps an id from being entered twice.
int32_t TRActivator::m_pActList[TRActivator::kMaxActList];
int32_t TRActivator::m_ActListNum = 0;

// --- registration -------------------------------------------------------------------

namespace {
// Gives the sphere factory to the three act factories whose acts read their ids through
// TRSphereOf.
VKBrickFactory *SphereOwner() { return &TRActivatorSphereFactoryInstance; }
}  // namespace

TRWorldFactory TRWorldFactoryInstance("TRWorld", VKWorld::Factory);
VKBuiltinBrickFactory<TRMacroModel, VKModelProps> TRMacroModelFactoryInstance("TRMacroModel",
                                                                              &VKModelFactoryInstance);
VKBuiltinBrickFactory<TRActivatorSphere, TRActivatorSphereProps> TRActivatorSphereFactoryInstance(
    "TRActivatorSphere", &VKStdBrickFactoryInstance);
TRActivatorFactory TRActivatorFactoryInstance("TRActivator", SphereOwner);
KQActivateFactory KQActivateFactoryInstance("KQActivate", VKBrick::Factory);
TRLinkFactory TRLinkFactoryInstance("TRLink", VKBrick::Factory);
VKBuiltinBrickFactory<TRMultiplicator, TRMultiplicatorProps> TRMultiplicatorFactoryInstance(
    "TRMultiplicator", &VKSectorFactoryInstance);
VKBuiltinBrickFactory<TRAutoSector, VKSectorProps> TRAutoSectorFactoryInstance("TRAutoSector",
                                                                               &VKSectorFactoryInstance);
TRCreateHierarchyFactory TRCreateHierarchyFactoryInstance("TRCreateHierarchy", SphereOwner);
TRDestroyHierarchyFactory TRDestroyHierarchyFactoryInstance("TRDestroyHierarchy", SphereOwner);
TRKillCreatorFactory TRKillCreatorFactoryInstance("TRKillCreator", VKBrick::Factory);
TRKillCreatorActFactory TRKillCreatorActFactoryInstance("TRKillCreatorAct", VKBrick::Factory);

VK_REGISTER_TEMPLATE_FIELDS(TRWorld, TR_WORLD_FIELDS)
VK_PROP_TEMPLATE_FLAGS(TRWorld, VKPropRealArray, m_Y, 36)
VK_PROP_TEMPLATE_FLAGS(TRWorld, VKPropIntArray, m_Norm, 36)
VK_PROP_TEMPLATE_FLAGS(TRWorld, VKPropIntArray, m_Idlist, 36)
VK_PROP_TEMPLATE_FLAGS(TRWorld, VKPropIntArray, m_MicDesc, 36)
VK_REGISTER_TEMPLATE_FIELDS(TRActivatorSphere, TR_ACTIVATORSPHERE_FIELDS)
#define KQ_ACTIVATE_PROPS(k)                                 \
  VK_PROP(KQActivate, VKPropID, m_Action##k)            \
  VK_PROP(KQActivate, VKPropID, m_Deact##k)             \
  VK_PROP_TEMPLATE(KQActivate, VKPropInt, m_Timer##k)
KQ_ACTIVATE_SLOTS(KQ_ACTIVATE_PROPS)
VK_PROP_TEMPLATE(KQActivate, VKPropIntList, m_SetProps)
VK_REGISTER_TEMPLATE_FIELDS(TRLink, TR_LINK_FIELDS)
VK_PROP_TEMPLATE(TRMultiplicator, VKPropInt, m_Number)
VK_PROP(TRKillCreator, VKPropReal, m_Range)
VK_REGISTER_FIELDS(TRKillCreatorAct, TR_KILLCREATOR_FIELDS)

VKActFactory *TRWorld::GetActFactory() { return &TRWorldFactoryInstance; }
VKBrickFactory *TRMacroModel::GetBrickFactory() { return &TRMacroModelFactoryInstance; }
VKBrickFactory *TRMacroModel::Factory() { return &TRMacroModelFactoryInstance; }
VKBrickFactory *TRActivatorSphere::GetBrickFactory() { return &TRActivatorSphereFactoryInstance; }
VKBrickFactory *TRActivatorSphere::Factory() { return &TRActivatorSphereFactoryInstance; }
VKActFactory *TRActivator::GetActFactory() { return &TRActivatorFactoryInstance; }
VKActFactory *KQActivate::GetActFactory() { return &KQActivateFactoryInstance; }
VKActFactory *TRLink::GetActFactory() { return &TRLinkFactoryInstance; }
VKBrickFactory *TRMultiplicator::GetBrickFactory() { return &TRMultiplicatorFactoryInstance; }
VKBrickFactory *TRMultiplicator::Factory() { return &TRMultiplicatorFactoryInstance; }
VKBrickFactory *TRAutoSector::GetBrickFactory() { return &TRAutoSectorFactoryInstance; }
VKBrickFactory *TRAutoSector::Factory() { return &TRAutoSectorFactoryInstance; }
VKActFactory *TRCreateHierarchy::GetActFactory() { return &TRCreateHierarchyFactoryInstance; }
VKActFactory *TRDestroyHierarchy::GetActFactory() { return &TRDestroyHierarchyFactoryInstance; }
VKActFactory *TRKillCreator::GetActFactory() { return &TRKillCreatorFactoryInstance; }
VKActFactory *TRKillCreatorAct::GetActFactory() { return &TRKillCreatorActFactoryInstance; }

// --- world act -------------------------------------------------------------------------

const int32_t TRWorld::kWorldEnds[4] = {8, 16, 25, 30};
const int32_t TRWorld::kStageRewards[TRWorld::kStages] = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 0, 5, 5,
                                                          1, 5, 5, 5, 5, 5, 5, 1, 1, 1, 5, 5, 5, 5, 5};

namespace {
const TRWorldProps &WorldProps(const TRWorld *w) { return VKTemplateOf<TRWorldProps>(w, TRWorldFactoryInstance); }
}  // namespace

void TRWorld::OnActivate() {
  trWorld = this;
  // This reads back just the ids. The zones themselves are switched on by ActualizeActList at the
  // first Execute.
  TRActivator::InitActList();
  const TRWorldProps &t = WorldProps(this);
  VKBase *player = VKBase::GetObj(t.m_ZuvoId);
  if (player && player->GetMainType() == VK_MAINTYPE_BRICK) trZuvo = static_cast<VKBrick *>(player);
  VKBase *camera = VKBase::GetObj(t.m_CamCtrl);
  if (TRIsPlayerCamera(camera)) TRSetPlayerCamera(camera);
}

void TRWorld::OnDeactivate() {
  trWorld = nullptr;
  // Also removes the stored copy, so a list written by OnBackup does not survive a deactivation of
  // the world act.
  TRActivator::CloseActList();
  // The objects published go with the level: no global may outlive them.
  const TRWorldProps &t = WorldProps(this);
  // The player is cleared just when it is the one this world's template names; a brick set by
  // other code stays.
  if (trZuvo && trZuvo == VKBase::GetObj(t.m_ZuvoId)) trZuvo = nullptr;
  if (TRIsThePlayerCamera(VKBase::GetObj(t.m_CamCtrl))) TRSetPlayerCamera(nullptr);
}

void TRWorld::Execute() { TRActivator::ActualizeActList(); }

void TRWorld::OnBackup() { TRActivator::Backup(); }

int32_t TRWorld::GetStage() const { return WorldProps(this).m_StageNo; }

// Walks the ends upwards and moves first along. For stage 12, the end 8 is too low, so first
// becomes 9, and then 12 <= 16 gives 9 to 16. A negative stage, such as the default -1, falls into
// the first world.
void TRWorld::WorldOf(int32_t stage, int32_t &first, int32_t &last) {
  first = 0;
  for (int32_t end : kWorldEnds) {
    last = end;
    if (stage <= end) return;
    first = end + 1;
  }
  // After the loop first is 31 and last is 30, an empty range, so first is set back to 26.
  first = kWorldEnds[2] + 1;  // above the last world: the last world
  last = kWorldEnds[3];
}

// Sums the table over the current world. Stages 0 to 8 give 9 * 5 = 45, and stages 9 to 16 give
// 31, because stage 13 offers 0 and stage 16 offers 1.
int TRWorld::GetRewards() {
  int32_t first, last;
  WorldOf(GetStage(), first, last);
  int sum = 0;
  for (int32_t s = first; s <= last; s++) sum += kStageRewards[s];
  return sum;
}

int TRWorld::GetAcquiredRewards() {
  // One byte per stage, indexed by the stage number. The highest index WorldOf can give is 30,
  // which fits in the 32 bytes.
  uint8_t bits[32] = {};
  if (!vkStorage.Restore("GeneralReward", 2, bits, (int32_t)sizeof bits)) return 0;
  int32_t first, last;
  WorldOf(GetStage(), first, last);
  int n = 0;
  for (int32_t s = first; s <= last; s++)
    for (int b = 0; b < 8; b++) n += (bits[s] >> b) & 1;
  // All eight bits of a stage's byte are counted, without comparing them with the number the stage
  // offers in kStageRewards.
  return n;
}

// --- zones -----------------------------------------------------------------------------------

TRActivatorSphereProps *TRSphereOf(VKBrick *brick) {
  VKBrickProps *t = brick ? brick->GetProps() : nullptr;
  // The template's type is tested before the cast, so the zone and creation acts can sit on
  // another kind of brick and simply find no list.
  return t && t->IsDerivedFrom(TRActivatorSphereFactoryInstance.m_nType) ? static_cast<TRActivatorSphereProps *>(t)
                                                                         : nullptr;
}

void TRActivator::OnActivate() {
  // Starting from 0 means that a camera already inside the sphere counts as entering at the first
  // Execute.
  m_On = 0;
  if (vkpGame) vkpGame->SetActiveCamera(vkpGame->m_idActualCamera);
  SetRange2();
  SetList();
}

// Squares the radius once, so Execute needs no square root. A later change of m_Range has no
// effect until this runs again. Without a sphere template the result is 0, and since d2 < 0 is
// never true, the zone never triggers.
void TRActivator::SetRange2() {
  TRActivatorSphereProps *t = TRSphereOf(GetOwner());
  float r = t ? (float)t->m_Range : 0.0f;
  m_Range2 = r * r;
}

// m_pList points into the template's own array and is not a copy, so the list must not be resized
// while the act uses it. An empty list gives a null pointer with a count of 0.
void TRActivator::SetList() {
  TRActivatorSphereProps *t = TRSphereOf(GetOwner());
  m_ListNum = t && t->m_IdList.GetCount() > 0 ? t->m_IdList.GetCount() : 0;
  m_pList = m_ListNum ? t->m_IdList.GetArray() : nullptr;
}

// Acts on the crossing, not on being inside. With a range of 10 the limit is 100: a distance of 9
// (81) enters and a distance of 10 (100) leaves.
void TRActivator::Execute() {
  VKCamera *camera = vkpGame ? vkpGame->GetActiveCamera() : nullptr;
  VKBrick *owner = GetOwner();
  if (!camera || !owner) return;
  camera->InvalidatePos(0);
  owner->InvalidatePos(0);
  float d2 = (camera->GetAbsMatrix().t - owner->GetAbsMatrix().t).GetLength2();
  if (m_On) {
    // Leaving just rearms the trigger. The zones stay live until some sphere is entered, and this
    // sphere's list is not applied again while m_On stays 1, even if another sphere has replaced
    // the live set meanwhile.
    if (d2 >= m_Range2) m_On = 0;
  } else if (d2 < m_Range2) {
    m_On = 1;
    Add();
  }
}

namespace {
bool Listed(const int32_t *list, int32_t n, int32_t id) {
  for (int32_t i = 0; i < n; i++)
    if (list[i] == id) return true;
  return false;
}
}  // namespace

// Live set 1, 2, 3 and list 3, 4: the first pass switches 1 and 2 off and leaves 3, and the second
// skips 3 and switches 4 on, giving 3, 4. Removal comes first so that it frees places in the table
// and cannot switch off templates that a new zone has just switched on.
void TRActivator::Add() {
  int32_t i = 0;
  while (i < m_ActListNum) {
    int32_t id = m_pActList[i];
    if (Listed(m_pList, m_ListNum, id)) {
      i++;
      continue;
    }
    ActHierarch(id, 0);
    // Closes the gap and keeps the order. The index i is not advanced, because the next id has
    // moved into this place.
    std::memmove(m_pActList + i, m_pActList + i + 1, sizeof(int32_t) * (size_t)(m_ActListNum - i - 1));
    m_ActListNum--;
  }
  for (int32_t k = 0; k < m_ListNum; k++) {
    int32_t id = m_pList[k];
    // The live set grows during this loop, so an id that appears twice in the sphere's list is
    // added once.
    if (Listed(m_pActList, m_ActListNum, id) || m_ActListNum >= kMaxActList) continue;
    ActHierarch(id, 1);
    // The id is entered even when ActHierarch found no template for it.
    m_pActList[m_ActListNum++] = id;
  }
  TraceList();
}

void TRActivator::TraceList() {
  if (!plat::trace_on()) return;
  char text[400];
  size_t at = 0;
  int32_t shown = m_ActListNum < 40 ? m_ActListNum : 40;
  for (int32_t i = 0; i < shown; i++)
    at += (size_t)std::snprintf(text + at, sizeof text - at, " %d", (int)m_pActList[i]);
  // The text is filled by the loop, so with an empty set it has no content and " none" is passed
  // in its place.
  GameTrace("zones%s%s", m_ActListNum ? text : " none", shown < m_ActListNum ? " ..." : "");
}

void TRActivator::ActHierarch(int32_t id, int on) {
  VKBaseProps *t = vkpGame ? vkpGame->GetMapObj(id) : nullptr;
  if (!t) return;
  GameTrace("zone %d %s", (int)id, on ? "on" : "off");
  ActRecursive(t, on);
}

void TRActivator::ActRecursive(VKBaseProps *t, int on) {
  if (!t) return;
  bool brick = t->GetMainType() == VK_MAINTYPE_BRICK;
  // Templates that are not bricks have no created pointer to follow; their objects are reached by
  // id in the off branch.
  VKBrick *created = brick ? static_cast<VKBrickProps *>(t)->GetCreated() : nullptr;
  if (on) {
    // The flag decides just about this node. The children are visited below in either case, so a
    // tree that is partly on is completed.
    if (!t->IsOnFlag(VKF_ACTIVE)) {
      t->SetFlag(VKF_ACTIVE);
      if (created) created->Activate();
    }
  } else if (t->IsOnFlag(VKF_ACTIVE)) {
    t->ClrFlag(VKF_ACTIVE);
    // Switching off clears the flag on the brick without calling a deactivation method here.
    if (created) created->ClrFlag(VKF_ACTIVE);
    if (VKBase *o = VKBase::GetObj(t->GetID())) o->ClrFlag(VKF_ACTIVE);
  }
  // Child templates hang on brick templates, so for another kind the recursion ends before the
  // cast.
  if (!brick) return;
  for (VKBrickProps *c = static_cast<VKBrickProps *>(t)->GetFirstChild(); c; c = c->GetNext()) ActRecursive(c, on);
}

// Called at each execution of the world act. It switches a live zone on again when its root
// template has lost the active flag, and it does the same for zones just read back from storage.
// Just the root is tested: a child switched off under an active root stays off.
void TRActivator::ActualizeActList() {
  for (int32_t i = 0; i < m_ActListNum; i++) {
    VKBaseProps *t = vkpGame ? vkpGame->GetMapObj(m_pActList[i]) : nullptr;
    if (t && !t->IsOnFlag(VKF_ACTIVE)) ActRecursive(t, 1);
  }
}

void TRActivator::InitActList() {
  int32_t n = 0;
  if (!vkStorage.Restore("ActivatorListNum", 2, &n, 4)) n = 0;
  // The count is held to the table and to the ids stored.
  VKStorageItem item;
  // The entry must exist and carry flag 2 to count. An item of 12 bytes holds 3 ids, so a stored
  // count of 5 is cut to 3.
  int32_t stored = vkStorage.Find("ActivatorList", item) && (item.flags & 2) ? item.size / 4 : 0;
  if (n > stored) n = stored;
  if (n > kMaxActList) n = kMaxActList;
  // A negative count must be gone before the cast to size_t below, which would turn it into a huge
  // copy length.
  if (n < 0) n = 0;
  if (n) std::memcpy(m_pActList, item.buf, sizeof(int32_t) * (size_t)n);
  m_ActListNum = n;
}

// The count and the ids are separate items and must be written together, because InitActList takes
// the smaller of the two lengths.
void TRActivator::Backup() {
  vkStorage.Backup("ActivatorListNum", 2, 4, &m_ActListNum);
  vkStorage.Backup("ActivatorList", 2, 4 * m_ActListNum, m_pActList);
}

void TRActivator::CloseActList() {
  m_ActListNum = 0;
  vkStorage.Delete("ActivatorListNum");
  vkStorage.Delete("ActivatorList");
}

// --- KQActivate ------------------------------------------------------------------------------

namespace {
const KQActivateProps &KQProps(const KQActivate *a) {
  return VKTemplateOf<KQActivateProps>(a, KQActivateFactoryInstance);
}
}  // namespace

void KQActivate::OnActivate() {
  const KQActivateProps &t = KQProps(this);
  // The timers exist in the template class alone, so each activation loads the counters afresh. A
  // negative timer becomes 0, which means the pair never fires.
  const int32_t timers[6] = {t.m_Timer1, t.m_Timer2, t.m_Timer3, t.m_Timer4, t.m_Timer5, t.m_Timer6};
  for (int k = 0; k < 6; k++) m_Counter[k] = timers[k] < 0 ? 0 : timers[k];
}

void KQActivate::Execute() {
  int set = KQProps(this).m_SetProps;
  const int32_t on[6] = {m_Action1, m_Action2, m_Action3, m_Action4, m_Action5, m_Action6};
  const int32_t off[6] = {m_Deact1, m_Deact2, m_Deact3, m_Deact4, m_Deact5, m_Deact6};
  for (int k = 0; k < 6; k++) TimerActDeact(m_Counter[k], on[k], off[k], set, k + 1);
  // The act goes on while a counter is left. With timers 2, 5, 0, 0, 0, 0 it ends in its fifth
  // execution, right after the second pair has fired; with all timers at 0 it ends in the first.
  for (int32_t c : m_Counter)
    if (c) return;
  TRTrace("kqactivate %d ends", (int)m_nID);
  Deactivate(1);
}

// Fires while the counter is 1 and then lowers it to 0, so a pair fires once per activation. A
// timer of 3 goes 3, 2, 1 and fires in the third call.
void KQActivate::TimerActDeact(int32_t &counter, int32_t on, int32_t off, int setTemplates, int pair) {
  if (counter <= 0) return;
  if (counter == 1) {
    if (VKBase *o = VKBase::GetObj(on)) o->SetFlag(VKF_ACTIVE);
    if (VKBase *o = VKBase::GetObj(off)) o->ClrFlag(VKF_ACTIVE);
    // With the setting on, the flags are written to the templates as well as to the living
    // objects; an id without an object can still have its template changed.
    if (setTemplates && vkpGame) {
      if (VKBaseProps *t = vkpGame->GetMapObj(on)) t->SetFlag(VKF_ACTIVE);
      if (VKBaseProps *t = vkpGame->GetMapObj(off)) t->ClrFlag(VKF_ACTIVE);
    }
    TRTrace("kqactivate %d pair %d: on %d, off %d", (int)m_nID, pair, (int)on, (int)off);
  }
  counter--;
}

// --- TRLink ------------------------------------------------------------------------------------

namespace {
TRMultiplicator *MultiplicatorOf(VKBrick *b) {
  return b && b->IsDerivedFrom(TRMultiplicatorFactoryInstance.m_nType) ? static_cast<TRMultiplicator *>(b) : nullptr;
}
TRMultiplicatorProps *MultiplicatorProps(TRMultiplicator *m) {
  VKBrickProps *t = m ? m->GetProps() : nullptr;
  return t && t->IsDerivedFrom(TRMultiplicatorFactoryInstance.m_nType) ? static_cast<TRMultiplicatorProps *>(t)
                                                                        : nullptr;
}
TRLinkProps *LinkProps(TRLink *l) {
  VKActProps *t = l->GetProps();
  return t && t->IsDerivedFrom(TRLinkFactoryInstance.m_nType) ? static_cast<TRLinkProps *>(t) : nullptr;
}
}  // namespace

// Clones the linked brick template under the owner's parent. If a lookup fails, m_pLinked stays 0
// and OnDeactivate then has nothing to remove.
void TRLink::OnActivate() {
  m_pLinked = 0;
  TRLinkProps *t = LinkProps(this);
  VKBaseProps *src = t && vkpGame ? vkpGame->GetMapObj(t->m_LinkedID) : nullptr;
  VKBrick *owner = GetOwner();
  VKBrick *parent = owner ? owner->GetParent() : nullptr;
  if (!src || src->GetMainType() != VK_MAINTYPE_BRICK || !parent) return;
  VKBrick *copy = parent->Clone(static_cast<VKBrickProps *>(src), 1, VKCREATE_OWNPRIMS);
  if (!copy) return;
  copy->Activate();
  copy->ClrFlag(VKF_AUTOMATIC);
  copy->SetFlag(VKF_RESIDENT);
  // The copy and the owner have the same parent, so the owner's local matrix puts the copy in the
  // same place without a conversion.
  copy->mtx.m_Value = owner->mtx.m_Value;
  copy->InvalidatePos(0);
  // Hands the link's number to a TRMultiplicator copy. For another kind of brick both helpers give
  // null and the step is skipped.
  if (TRMultiplicatorProps *m = MultiplicatorProps(MultiplicatorOf(copy))) m->m_Number = (int32_t)t->m_Number;
  m_pLinked = VKHandleOf(copy);
}

// Reads the number back into the link's template before the copy is flagged for deletion. If the
// link starts with 5 and the copy has come down to 2, the next activation begins with 2.
void TRLink::OnDeactivate() {
  // The copy is reached through a handle because it may have been deleted since OnActivate; in
  // that case there is nothing to read or remove.
  auto *copy = static_cast<VKBrick *>(VKHandleGet(m_pLinked));
  m_pLinked = 0;
  if (!copy || copy->GetMainType() != VK_MAINTYPE_BRICK) return;
  TRLinkProps *t = LinkProps(this);
  if (TRMultiplicatorProps *m = MultiplicatorProps(MultiplicatorOf(copy)))
    if (t) t->m_Number = (int32_t)m->m_Number;
  copy->SetFlag(VKF_DELETE);
}

// --- creation and removal around the camera ------------------------------------------------

namespace {

// The squared distance between the active camera and the brick; false
// without a camera.
bool CameraDistance2(VKBrick *owner, float &d2) {
  // On failure d2 is left unset, so callers must test the result before they read it.
  VKCamera *camera = vkpGame ? vkpGame->GetActiveCamera() : nullptr;
  if (!camera || !owner) return false;
  d2 = (camera->GetAbsMatrix().t - owner->GetAbsMatrix().t).GetLength2();
  return true;
}

void ReapplyCamera() {
  if (vkpGame) vkpGame->SetActiveCamera(vkpGame->m_idActualCamera);
}

// The squared distance of an act's owner from the camera; without a camera
// the act switches itself off (the frame loop then deactivates it).
bool CameraDistanceOrOff(VKAct *a, float &d2) {
  if (CameraDistance2(a->GetOwner(), d2)) return true;
  a->ClrFlag(VKF_ACTIVE);
  return false;
}

// The owner sphere's template when the camera is within its range; null
// otherwise.
TRActivatorSphereProps *SphereInReach(VKAct *a) {
  float d2;
  if (!CameraDistanceOrOff(a, d2)) return nullptr;
  TRActivatorSphereProps *t = TRSphereOf(a->GetOwner());
  // The edge counts as inside here (<=), while TRActivator needs the distance to be strictly
  // smaller.
  return t && d2 <= t->m_Range * t->m_Range ? t : nullptr;
}

}  // namespace

void TRCreateHierarchy::OnActivate() { ReapplyCamera(); }
void TRDestroyHierarchy::OnActivate() { ReapplyCamera(); }
void TRKillCreator::OnActivate() { ReapplyCamera(); }

// Runs at each execution, so an object that dies while the camera is in reach is created again.
// The GetObj test prevents a second copy of one that lives.
void TRCreateHierarchy::Execute() {
  TRActivatorSphereProps *t = SphereInReach(this);
  for (int32_t i = 0; t && i < t->m_IdList.GetCount(); i++) {
    int32_t id = t->m_IdList[i];
    // vkpGame needs no test of its own: t is non-null just when an active camera was found through
    // it.
    if (id && !VKBase::GetObj(id)) vkpGame->Create(id);
  }
}

void TRDestroyHierarchy::Execute() {
  TRActivatorSphereProps *t = SphereInReach(this);
  for (int32_t i = 0; t && i < t->m_IdList.GetCount(); i++)
    if (VKBase *o = VKBase::GetObj(t->m_IdList[i])) o->SetFlag(VKF_DELETE);
}

void TRKillCreator::Execute() {
  float d2;
  // The && order matters: d2 is set, and the owner known to exist, once the first test has passed.
  // A range of 20 triggers from a squared distance of 400.
  if (CameraDistanceOrOff(this, d2) && d2 >= m_Range * m_Range) GetOwner()->SetFlag(VKF_DELETE);
}

void TRKillCreatorAct::Execute() {
  float d2;
  VKBase *creator = VKBase::GetObj(m_Creator);
  // Uses CameraDistance2 directly, so unlike TRKillCreator this act stays active without a camera
  // and tries again at its next execution.
  if (!creator || creator->GetMainType() != VK_MAINTYPE_ACT || !CameraDistance2(GetOwner(), d2)) return;
  if (d2 >= m_Range * m_Range) static_cast<VKAct *>(creator)->Deactivate(0);
}
