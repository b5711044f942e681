// Checkpoints, entry points, the idle loads, the end of the demo, the level
// exit and the acts kept only for the level files that name them.
#include "GAME/core/levelflow.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/appl.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/trutil.h"
#include "GAME/core/zuvogame.h"
#include "GAME/player/player.h"
#include "PS2/startup.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkinput.h"
#include "VK/vksstor.h"

// --- registration -------------------------------------------------------------------

namespace {
// Keeps the level flow's state in keyed vkStorage records, so that what one act writes can be read
// by another one later. A checkpoint writes the ChkPnt records, an entry point uses up "Enter",
// and the load acts leave "Entry", from which TREntry picks one of four markers. Gifts and songs
// travel under one pair of keys, written by the level exit and the entry points and read back by
// TREntry. Acts that place or record work in OnActivate and end at once, while the loads poll in
// Execute until their condition holds.
VKBrickFactory *SphereOwner() { return TRActivatorSphere::Factory(); }
}  // namespace

VKActFactoryOf<TRCheckPoint, TRCheckPointProps> TRCheckPointFactoryInstance("TRCheckPoint", VKBrick::Factory);
VKActFactoryOf<TREntryPoint, TREntryPointProps> TREntryPointFactoryInstance("TREntryPoint", VKBrick::Factory);
// The load acts pass VKLoadFactoryInstance as the parent factory, matching their C++ base class
// VKLoad.
VKActFactoryOf<TRTimerLoad, TRTimerLoadProps> TRTimerLoadFactoryInstance("TRTimerLoad", VKBrick::Factory,
                                                                         &VKLoadFactoryInstance);
VKActFactoryOf<TRInputLoad, TRInputLoadProps> TRInputLoadFactoryInstance("TRInputLoad", VKBrick::Factory,
                                                                         &VKLoadFactoryInstance);
VKActFactoryOf<SCEDemoEnd, VKActProps> SCEDemoEndFactoryInstance("SCEDemoEnd", VKBrick::Factory);
// The owner class is the activator sphere because Execute takes the reach of the exit from the
// sphere's m_Range.
VKActFactoryOf<TRLoad, TRLoadProps> TRLoadFactoryInstance("TRLoad", SphereOwner, &VKLoadFactoryInstance);
VKActFactoryOf<TREntry, TREntryProps> TREntryFactoryInstance("TREntry", VKBrick::Factory);
VKActFactoryOf<TRWideScreen, TRWideScreenProps> TRWideScreenFactoryInstance("TRWideScreen", VKBrick::Factory);
VKActFactoryOf<TRWaitFPS, TRWaitFPSProps> TRWaitFPSFactoryInstance("TRWaitFPS", VKBrick::Factory);
VKActFactoryOf<TRFQM, VKActProps> TRFQMFactoryInstance("TRFQM", VKBrick::Factory);
VKActFactoryOf<KXShadow, KXShadowProps> KXShadowFactoryInstance("KXShadow", VKBrick::Factory);
VKActFactoryOf<TRSideDiag, VKActProps> TRSideDiagFactoryInstance("TRSideDiag", VKBrick::Factory);

// The checked flag is kept by the act and its template (descriptor flag 8).
VK_PROP_FLAGS(TRCheckPoint, VKPropInt, m_Checked, 8)
VK_REGISTER_TEMPLATE_FIELDS(TRCheckPoint, TR_CHECKPOINT_FIELDS)
VK_PROP(TREntryPoint, VKPropID, m_OnEnter)
VK_REGISTER_TEMPLATE_FIELDS(TREntryPoint, TR_ENTRYPOINT_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(TRTimerLoad, TR_TIMERLOAD_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(TRInputLoad, TR_INPUTLOAD_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(TRLoad, TR_LOAD_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(TREntry, TR_ENTRY_FIELDS)
VK_PROP_TEMPLATE(TRWideScreen, VKPropInt, m_ScreenHeight)
VK_PROP_TEMPLATE(TRWaitFPS, VKPropInt, m_FPS)
VK_REGISTER_FIELDS(KXShadow, KX_SHADOW_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(KXShadow, KX_SHADOW_TEMPLATE_FIELDS)

VKActFactory *TRCheckPoint::GetActFactory() { return &TRCheckPointFactoryInstance; }
VKActFactory *TREntryPoint::GetActFactory() { return &TREntryPointFactoryInstance; }
VKActFactory *TRTimerLoad::GetActFactory() { return &TRTimerLoadFactoryInstance; }
VKActFactory *TRInputLoad::GetActFactory() { return &TRInputLoadFactoryInstance; }
VKActFactory *SCEDemoEnd::GetActFactory() { return &SCEDemoEndFactoryInstance; }
VKActFactory *TRLoad::GetActFactory() { return &TRLoadFactoryInstance; }
VKActFactory *TREntry::GetActFactory() { return &TREntryFactoryInstance; }
VKActFactory *TRWideScreen::GetActFactory() { return &TRWideScreenFactoryInstance; }
VKActFactory *TRWaitFPS::GetActFactory() { return &TRWaitFPSFactoryInstance; }
VKActFactory *TRFQM::GetActFactory() { return &TRFQMFactoryInstance; }
VKActFactory *KXShadow::GetActFactory() { return &KXShadowFactoryInstance; }
VKActFactory *TRSideDiag::GetActFactory() { return &TRSideDiagFactoryInstance; }

namespace {

// The brick's world matrix as the stored 64 bytes.
void StoreMatrix(const char *key, int32_t flags, VKBrick *b) {
  float words[16];
  // The position is invalidated first so that the matrix read next reflects where the brick is
  // now.
  b->InvalidatePos(0);
  MatrixToWords(b->GetAbsMatrix(), words);
  vkStorage.Backup(key, flags, (int32_t)sizeof words, words);
}

int32_t StoredInt(const char *key, int32_t flags, int32_t missing) {
  int32_t v = missing;
  // The default is assigned again on failure, so the result does not depend on what a failed
  // Restore left in v.
  if (!vkStorage.Restore(key, flags, &v, 4)) v = missing;
  return v;
}

// Both bits newly pressed on the first input in this frame.
bool NewlyPressed(uint32_t bits) {
  VKInput *in = vkpGame ? vkpGame->GetInput(0) : nullptr;
  // Every bit must be down now and none may have been down in the previous frame. With Select
  // pressed on frame 10 and Start on frame 11, buttonold already holds Select on frame 11 and the
  // test fails.
  return in && (in->button & bits) == bits && !(in->buttonold & bits);
}

}  // namespace

void TRLoadWithEntry(VKLoad *a, int32_t entry) {
  vkStorage.Backup("Entry", 1, 4, &entry);
  TRTrace("load %d to %s entry %d", (int)a->GetID(), a->m_FileName.m_pText ? a->m_FileName.m_pText : "", (int)entry);
  // The qualified call skips the virtual override on purpose: TRTimerLoad's OnActivate is empty
  // and TRInputLoad's only resets its clock, so a virtual call would start no load. "Entry" is
  // stored before this point so that it is in place when the load is asked for.
  a->VKLoad::OnActivate();
  a->Deactivate(1);
}

// --- checkpoints -----------------------------------------------------------------------

void TRCheckPoint::OnActivate() {
  TRCheckPointProps *t = TROwnProps<TRCheckPointProps>(this, TRCheckPointFactoryInstance);
  if (!t) {
    Deactivate(1);
    return;
  }
  // The act starts from the flag in its template and writes it back at the end, which is how
  // TR_CHECK_ONCE still holds when the act is activated again.
  m_Checked = (int32_t)t->m_Checked;
  int32_t mult = t->m_Multiplicity;
  int32_t prio = t->m_Priority;
  int32_t stored = 0;
  // Only a strictly higher stored priority blocks this checkpoint. With 5 stored, priority 5 is
  // taken again and 4 is refused; with no record any priority passes.
  bool outranked = vkStorage.Restore("ChkPntPri", 0, &stored, 4) && stored > prio;
  bool taken = !outranked && !(m_Checked && (mult & TR_CHECK_ONCE));
  if (taken) {
    m_Checked = 1;
    // The backup runs at the end of the frame, after the items below.
    if (!(mult & TR_CHECK_NOBACKUP) && vkpGame) vkpGame->SetDelayedAction(VKDELAY_BACKUP, nullptr);
    // From here on this priority is the one later checkpoints are compared with.
    vkStorage.Backup("ChkPntPri", 4, 4, &prio);
    if (VKBrick *owner = GetOwner()) StoreMatrix("ChkPntPos", 4, owner);
    // The masked bit is stored as it is, so the record holds 2 or 0, not 1 or 0.
    int32_t nrs = mult & TR_CHECK_NOBACKUP;
    vkStorage.Backup("ChkPntNRs", 4, 4, &nrs);
    VKCamera *camera = vkpGame ? vkpGame->GetActiveCamera() : nullptr;
    VKBrick *playerCamera = TRPlayerCameraBrick();
    // A camera is recorded only when it is not the player's own; with the player camera active
    // nothing is written under "ActCam".
    if (camera && camera != playerCamera) {
      int32_t id = camera->GetID();
      vkStorage.Backup("ActCam", 4, 4, &id);
    }
  }
  TRTrace("checkpoint %d priority %d %s", (int)GetID(), (int)prio, taken ? "taken" : "not taken");
  t->m_Checked = (int32_t)m_Checked;
  Deactivate(1);
}

// --- entry points ----------------------------------------------------------------------

void TREntryPoint::OnActivate() {
  const TREntryPointProps &t = VKTemplateOf<TREntryPointProps>(this, TREntryPointFactoryInstance);
  // A missing record reads as -1, which is also the default of m_Entry, so an entry point left at
  // its default is the one that answers when no entry was stored.
  int32_t enter = StoredInt("Enter", 4, -1);
  if (enter != t.m_Entry) {
    Deactivate(1);
    return;
  }
  int32_t used = TR_ENTER_USED;
  // Overwriting the number uses it up: another entry point with the same m_Entry no longer
  // matches.
  vkStorage.Backup("Enter", 4, 4, &used);
  // The sets are merged by OR, so an entry point can add gifts but not take them away: stored 0x5
  // with 0x2 here gives 0x7. Songs work the same way.
  int32_t gifts = StoredInt("Gifts", 2, 0) | (int32_t)t.m_Gifts;
  vkStorage.Backup("Gifts", 2, 4, &gifts);
  int32_t songs = StoredInt("Songs", 2, 0) | (int32_t)t.m_Songs;
  vkStorage.Backup("Songs", 2, 4, &songs);
  // The player brick is not moved here; the owner's world matrix is left in storage as the
  // player's position.
  if (VKBrick *owner = GetOwner()) StoreMatrix("ZUVOPos", 4, owner);
  vkStorage.Backup("TPVCamRel", 4, 0, nullptr);
  TRTrace("entry point %d entry %d gifts 0x%x songs 0x%x", (int)GetID(), (int)enter, (unsigned)gifts, (unsigned)songs);
  Deactivate(1);
  if (m_OnEnter) Request(m_OnEnter, 1, 1, 1, 1);
}

// --- idle loads ------------------------------------------------------------------------

void TRTimerLoad::Execute() {
  const TRTimerLoadProps &t = VKTemplateOf<TRTimerLoadProps>(this, TRTimerLoadFactoryInstance);
  // Whole seconds of the game clock, not time since activation. With the default of 240 a clock of
  // 239999 gives 239 and waits, while 240000 loads.
  int32_t seconds = vkpGame ? vkpGame->GetTime() / 1000 : 0;
  if (NewlyPressed(ZUVO_BUTTON_SELECT | ZUVO_BUTTON_START) || seconds >= t.m_Timer) TRLoadWithEntry(this, t.m_Entry);
}

// Until the first input the idle time is measured from the zero of the game clock.
void TRInputLoad::OnActivate() { m_BegTime = 0; }

void TRInputLoad::Execute() {
  const TRInputLoadProps &t = VKTemplateOf<TRInputLoadProps>(this, TRInputLoadFactoryInstance);
  int32_t seconds = vkpGame ? vkpGame->GetTime() / 1000 : 0;
  VKInput *in = vkpGame ? vkpGame->GetInput(0) : nullptr;
  bool input = in && in->button;
  // Up to seven axes count as input once they pass 4096 either way; exactly 4096 is still rest.
  // The loop stops at the first hit and is skipped when a button is already held.
  for (int i = 0; in && !input && i < 7 && i < in->m_nNumAxes; i++) input = in->axis[i] < -4096 || in->axis[i] > 4096;
  if (input) m_BegTime = seconds;
  // With the last input at second 12 and a timer of 30, second 41 still returns and second 42
  // loads.
  if (seconds - m_BegTime < t.m_Timer) return;
  vkGame.SetSwitch(263, 1);  // "AttractMode"
  TRLoadWithEntry(this, t.m_Entry);
}

void SCEDemoEnd::OnActivate() {
  TRTrace("demo end");
  // Only a global flag is raised, so the call returns normally and the act can still be ended
  // below.
  VKSystem__Abort = 1;
  Deactivate(1);
}

// --- level exit --------------------------------------------------------------------------

void TRLoad::Execute() {
  // Two steps on separate calls: status 0 waits for the player and stores the records, status 1
  // stops the player and starts the load.
  if (m_status == 0) {
    VKBrick *owner = GetOwner();
    TRActivatorSphereProps *sphere = TRSphereOf(owner);
    if (!trZuvo || !owner) return;
    trZuvo->InvalidatePos(0);
    owner->InvalidatePos(0);
    // Without a sphere the range is 0, and since no squared distance is below 0 the exit then
    // cannot be reached.
    float range = sphere ? (float)sphere->m_Range : 0.0f;
    float d2 = (trZuvo->GetAbsMatrix().t - owner->GetAbsMatrix().t).GetLength2();
    // Squares are compared to save the square root. The border counts as outside: for a range of
    // 5, a squared distance of 25 returns and 24 goes on.
    if (d2 >= range * range) return;
    const TRLoadProps &t = VKTemplateOf<TRLoadProps>(this, TRLoadFactoryInstance);
    int32_t entry = t.m_Entry;
    vkStorage.Backup("Entry", 1, 4, &entry);
    // Without a player act there is nothing to read, and the gift and song records stay as they
    // were.
    if (trZuvoAct) {
      int32_t gifts = TRPlayerGifts(), songs = TRPlayerSongs();
      vkStorage.Backup("Gifts", 2, 4, &gifts);
      vkStorage.Backup("Songs", 2, 4, &songs);
    }
    TRTrace("level exit %d reached", (int)GetID());
    m_status = 1;
    return;
  }
  // Back to waiting before the load, so a later activation begins with the distance test again.
  m_status = 0;
  TRSendPlayer(TRMSG_STOP);
  TRSendPlayer(TRMSG_CTL0);
  TRSendPlayer(TRMSG_LEVEL);
  TRTrace("level exit %d to %s", (int)GetID(), m_FileName.m_pText ? m_FileName.m_pText : "");
  // The class's own OnActivate is empty, so the base version is called by name to start the load.
  VKLoad::OnActivate();
  Deactivate(1);
}

void TREntry::OnActivate() {
  const TREntryProps &t = VKTemplateOf<TREntryProps>(this, TREntryFactoryInstance);
  VKBrick *player = trZuvo;
  if (!player) return;
  if (trZuvoAct) {
    int32_t gifts = TRPlayerGifts(), songs = TRPlayerSongs();
    vkStorage.Restore("Gifts", 2, &gifts, 4);
    vkStorage.Restore("Songs", 2, &songs, 4);
    TRSetPlayerGifts(gifts);
    TRSetPlayerSongs(songs);
  }
  // Both arrays are indexed by the stored entry, so entry 2 pairs m_idEntry2 with m_acEntry2;
  // their order must stay the same.
  const int32_t markers[4] = {t.m_idEntry0, t.m_idEntry1, t.m_idEntry2, t.m_idEntry3};
  const int32_t acts[4] = {t.m_acEntry0, t.m_acEntry1, t.m_acEntry2, t.m_acEntry3};
  int32_t entry = -1;
  // The range test guards both arrays. A missing or out-of-range entry leaves the player in place,
  // but the markers below are still removed.
  if (vkStorage.Restore("Entry", 1, &entry, 4) && entry >= 0 && entry <= 3) {
    VKBase *m = VKBase::GetObj(markers[entry]);
    // The id may name something other than a brick, so the type is checked before the cast.
    if (m && m->GetMainType() == VK_MAINTYPE_BRICK) {
      auto *marker = static_cast<VKBrick *>(m);
      player->mtx.m_Value = marker->mtx.m_Value;
      player->InvalidatePos(0);
      VKVect at = marker->GetAbsMatrix().t;
      if (player->IsDerivedFrom(TRActorFactoryInstance.m_nType)) {
        // An actor keeps its position apart from the matrix. Current and last position get the
        // same point, so the jump leaves no difference between them.
        auto *actor = static_cast<TRActor *>(player);
        actor->m_Pos = at;
        actor->m_LastPos = at;
      }
      TRPlayerCameraToTarget();
    }
    // This does not depend on the marker: the act of the entry starts even when no marker brick
    // was found.
    if (VKAct *a = TRActOf(acts[entry])) a->Activate(1);
  }
  // All four markers go, not just the one used, and only after its matrix has been copied.
  for (int32_t id : markers)
    if (VKBase *m = VKBase::GetObj(id)) m->SetFlag(VKF_DELETE);
  TRTrace("entry %d entry %d", (int)GetID(), (int)entry);
  Deactivate(1);
}

// --- acts that do nothing --------------------------------------------------------------

void TRWideScreen::OnActivate() { Deactivate(1); }
