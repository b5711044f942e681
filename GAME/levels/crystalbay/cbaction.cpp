// Crystal Bay: the level script and the shared quest surface.
#include "GAME/levels/crystalbay/cbaction.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/trutil.h"
#include "GAME/core/xqtask.h"
#include "GAME/creatures/vollctrl.h"
#include "GAME/dialog/dialog.h"
#include "GAME/levels/crystalbay/kjgame.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "GAME/player/sonar.h"
#include "VK/vkgame.h"
#include "VK/vksstor.h"

// Drives the level's chapters and gives its characters one set of functions for quest keys,
// chapter lookups and talks. Progress sits in three places: one-byte storage keys, the script
// act's template (status, quakeFlag, helpMap) and the global talkZuvo. OnActivate opens a chapter
// and resets the keys; Execute then counts down two timers and tests the quake gate until it
// opens. Characters influence that gate through the mother whale's key and CBHoldOff.
const char *const kCBKeys[6] = {CB_MW_DIAL, CB_BW_DIAL_NOW, CB_BW_DIAL, CB_KJ_STATUS, CB_KJ_WON, CB_WINGMEN_STATUS};
int32_t talkZuvo = 0;

VKActFactoryOf<CrystalBayAction, CrystalBayActionProps> CrystalBayActionFactoryInstance("CrystalBayAction",
                                                                                      VKBrick::Factory);
// The same field list declares, registers and defaults the properties, so a new one is added in
// CB_ACTION_FIELDS alone; quakeFlag and helpMap stay outside it and are not registered.
VK_REGISTER_TEMPLATE_FIELDS(CrystalBayAction, CB_ACTION_FIELDS)
CrystalBayActionProps::CrystalBayActionProps() { CB_ACTION_FIELDS(VK_FIELD_DEFAULT) }
CrystalBayAction::CrystalBayAction() { talkZuvo = 0; }
VKActFactory *CrystalBayAction::GetActFactory() { return &CrystalBayActionFactoryInstance; }
VKActFactory *CrystalBayAction::Factory() { return &CrystalBayActionFactoryInstance; }

// --- the shared surface ---------------------------------------------------------------------

char CBKey(const char *key) {
  char c = '0';
  if (!vkStorage.Restore(key, VKStaticStorage::kLevelScoped, &c, 1)) c = '0';
  return c;
}

void CBSetKey(const char *key, char value) {
  vkStorage.Backup(key, VKStaticStorage::kLevelScoped, 1, &value);
  TRTrace("cb key %s '%c'", key, value);
}

namespace {
CrystalBayActionProps *ScriptTemplate(int32_t id) {
  VKBaseProps *t = id && vkpGame ? vkpGame->GetMapObj(id) : nullptr;
  return t && t->IsDerivedFrom(CrystalBayActionFactoryInstance.m_nType) ? static_cast<CrystalBayActionProps *>(t)
                                                                        : nullptr;
}
}  // namespace

int32_t CBChapter(int32_t cbAction) {
  const CrystalBayActionProps *t = ScriptTemplate(cbAction);
  return t ? (int32_t)t->status : 0;
}

// Overwrites the timer instead of adding to it, so a second talk restarts the wait: with the
// default 30, a timer at 12 goes back to 30.
void CBHoldOff(int32_t cbAction) {
  auto *a = TRActAs<CrystalBayAction>(cbAction, CrystalBayActionFactoryInstance.m_nType);
  if (!a) return;
  if (const auto *t = CBTemplate<CrystalBayActionProps>(a, CrystalBayActionFactoryInstance))
    a->actionTimer = t->actionWait;
}

int32_t CBNextDialog(int32_t actor) {
  const int32_t *v = JQActorDialogVar(actor);
  return v ? *v : 0;
}

void CBTalk(int32_t actor, int32_t dialog, bool direct, DelfinAnim *dolphin, int32_t sound) {
  if (int32_t *v = JQActorDialogVar(actor)) {
    *v = dialog;
    TRTrace("cb talk actor %d dialogue %d", (int)actor, (int)dialog);
  }
  // The next dialogue is already in place when the talk starts. Without direct and with a null
  // dolphin only that entry changes; sound counts on the direct path alone.
  if (direct) {
    if (!dlgactptr) return;
    if (sound) dlgactptr->changesound = sound;
    dlgactptr->showtime = 0;
    dlgactptr->StartDlg(actor);
  } else if (dolphin) {
    dolphin->GetSonar();
  }
}

int32_t CBListId(const VKPropIDList &list, int32_t i) {
  return i >= 0 && i < list.m_nCount && list.m_pArray ? list.m_pArray[i] : 0;
}

void CBTaskDone(int n) {
  if (taskmanp) taskmanp->TaskDone(n, -1);
}

int32_t CBActorOf(const DelfinAnim *d) { return d ? d->DialogActor() : 0; }

// --- CrystalBayAction -----------------------------------------------------------------------

namespace {
TRActorProps *ActorTemplate(int32_t id) {
  return static_cast<TRActorProps *>(TRBrickTemplateOf(id, TRActorFactoryInstance.m_nType));
}
}  // namespace

void CrystalBayAction::OnActivate() {
  CrystalBayActionProps *t = CBTemplate<CrystalBayActionProps>(this, CrystalBayActionFactoryInstance);
  if (!t) {
    TRRefuse(this, "without its template");
    return;
  }
  for (int32_t i = 0; i < t->fishers.m_nCount; i++) {
    auto *f = TRActAs<KJGameFisher>(CBListId(t->fishers, i), KJGameFisherFactoryInstance.m_nType);
    if (!f) continue;
    if (f->status == 1 || f->status == 2)
      f->EndFishing();
    else if (f->status == 3)
      f->StopFollowZuvo();
  }
  t->status += 1;
  TRTrace("crystal bay %d chapter %d", (int)GetID(), (int)t->status);
  for (const char *key : kCBKeys) CBSetKey(key, '0');
  if (t->status == 0) {
    // An icon already taken (chapter 0 opened again after a deactivation)
    // is not taken a second time: helpMap keeps it for chapter 1.
    if (TRActorProps *h = ActorTemplate(t->helpActor); h && h->m_SonarMap != 0) {
      t->helpMap = h->m_SonarMap;
      h->m_SonarMap = 0;
    }
    // These icons are not saved, so unlike the helping creature's icon they are not put back in
    // chapter 1.
    for (int32_t i = 0; i < t->delIcon.m_nCount; i++)
      if (TRActorProps *d = ActorTemplate(CBListId(t->delIcon, i))) d->m_SonarMap = 0;
  } else if (t->status == 1) {
    if (TRActorProps *h = ActorTemplate(t->helpActor)) h->m_SonarMap = t->helpMap;
  }
  // Tested after the chapter is raised: the activation following the quake still opens its chapter
  // and does the icon work, but does not arm the gate.
  if (t->quakeFlag) {
    Deactivate(1);
    return;
  }
  cbTimer = t->quakeWait;
  actionTimer = 0;
}

void CrystalBayAction::OnDeactivate() {
  CrystalBayActionProps *t = CBTemplate<CrystalBayActionProps>(this, CrystalBayActionFactoryInstance);
  if (t && t->quakeFlag == 0 && t->status == 0) t->status = -1;
}

void CrystalBayAction::Execute() {
  CrystalBayActionProps *t = CBTemplate<CrystalBayActionProps>(this, CrystalBayActionFactoryInstance);
  if (!t) return;
  // Both timers run side by side, even while the player is not in control. They drop before the
  // test, so a hold-off of 30 blocks 29 calls and lets the 30th through.
  if (cbTimer > 0) cbTimer--;
  if (actionTimer > 0) actionTimer--;
  if (cbTimer != 0 || actionTimer != 0) return;
  if (!trZuvo || !TRPlayerControlled() || TRPlayerAirFlag() != 0) return;
  if (CBKey(CB_MW_DIAL) == '0') return;
  auto *f = TRActAs<KJGameFisher>(CBListId(t->fishers, 0), KJGameFisherFactoryInstance.m_nType);
  if (!f || f->status == 1 || f->status == 2 || f->status == 11) return;
  const VKVect p = TRWorldPos(trZuvo);
  for (int32_t i = 0; i < t->quakeTarget.m_nCount; i++) {
    VKBrick *b = TRBrickOf(CBListId(t->quakeTarget, i));
    if (!b) continue;
    const VKVect q = TRWorldPos(b);
    const float dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
    // One near target is enough to wait. Ids that give no brick are skipped, and exactly
    // quakeLength is far enough: offsets 18, 24, 0 give 30, which passes the default 30.
    if (std::sqrt(dx * dx + dy * dy + dz * dz) < (float)t->quakeLength) return;
  }
  VKBrick *root = vkpGame ? vkpGame->GetRoot() : nullptr;
  for (VKBrick *b = root ? root->GetFirstChild() : nullptr; b; b = b->GetNext())
    if (TRFirstActOf(b, QVSonarAct::Factory()->m_nType)) return;
  // Looked up before anything changes: if the act is missing, the task stays open and the gate is
  // tried again next frame.
  VKAct *quake = TRActOf(t->quakeAction);
  if (!quake) return;
  CBTaskDone(1);
  quake->SetFlag(VKF_ACTIVE);
  // OnDeactivate must find this set; otherwise it would turn chapter 0 back to -1 and the next
  // activation would open chapter 0 again instead of 1.
  t->quakeFlag = 1;
  TRTrace("crystal bay %d quake starts %d", (int)GetID(), (int)t->quakeAction);
  Deactivate(1);
}
