// The obelisk glyph puzzle and the dolphins' dialogue triggers.
#include "GAME/levels/sunkencity/obsidian.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/levelscript.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/vollctrl.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkcamera.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"
#include "VK/vkmodel.h"

// Runs the obelisk's glyph scene and picks what the dolphins talk about. A glyph's touch records
// its index and a status in ObsidianAct, and Execute then carries the scene on until the status is
// 4. The counters beepitett and greet sit in the obelisk's template, where the Acolyte and
// Exhibitor triggers read them through TRObeliskOf. A sonar message reaches a trigger through its
// Hnd function; GetSonar then asks the class's Choose for a dialogue actor, stores it in the
// dolphin's template and passes the sonar on to the dolphin.
ObsidianActFactory ObsidianActFactoryInstance("ObsidianAct", VKModel::Factory);
AtlantisGateDialogFactory AtlantisGateDialogFactoryInstance("AtlantisGateDialog", TRActor::Factory);
AcolyteDialogFactory AcolyteDialogFactoryInstance("AcolyteDialog", TRActor::Factory);
ExhibitorDialogFactory ExhibitorDialogFactoryInstance("ExhibitorDialog", TRActor::Factory);
FamilyDialogFactory FamilyDialogFactoryInstance("FamilyDialog", TRActor::Factory);

VK_REGISTER_TEMPLATE_FIELDS(ObsidianAct, TR_OBSIDIAN_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(AtlantisGateDialog, TR_ATLANTIS_DIALOG_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(AcolyteDialog, TR_ACOLYTE_DIALOG_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(ExhibitorDialog, TR_EXHIBITOR_DIALOG_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(FamilyDialog, TR_FAMILY_DIALOG_FIELDS)

ObsidianActProps::ObsidianActProps() { TR_OBSIDIAN_FIELDS(VK_FIELD_DEFAULT) }
AtlantisGateDialogProps::AtlantisGateDialogProps() { TR_ATLANTIS_DIALOG_FIELDS(VK_FIELD_DEFAULT) }
AcolyteDialogProps::AcolyteDialogProps() { TR_ACOLYTE_DIALOG_FIELDS(VK_FIELD_DEFAULT) }
ExhibitorDialogProps::ExhibitorDialogProps() { TR_EXHIBITOR_DIALOG_FIELDS(VK_FIELD_DEFAULT) }
FamilyDialogProps::FamilyDialogProps() { TR_FAMILY_DIALOG_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *ObsidianAct::GetActFactory() { return &ObsidianActFactoryInstance; }

// An id of 0, a missing game and an object of another type all give null, so callers have to test
// the result.
ObsidianActProps *TRObeliskOf(int32_t id) {
  VKBaseProps *t = id && vkpGame ? vkpGame->GetMapObj(id) : nullptr;
  return t && t->IsDerivedFrom(ObsidianActFactoryInstance.m_nType) ? static_cast<ObsidianActProps *>(t) : nullptr;
}

void TRSetActorDialog(int32_t actor, int32_t dialog) {
  int32_t *v = JQActorDialogVar(actor);
  if (!v) return;
  *v = dialog;
  TRTrace("dialogue actor %d next %d", (int)actor, (int)dialog);
}

// --- ObsidianAct --------------------------------------------------------------------------

namespace {

ObsidianActProps *Props(const ObsidianAct *a) {
  return TRTemplateAs<ObsidianActProps>(a, ObsidianActFactoryInstance);
}

// Shows a brick and its template (clears the hidden flag).
void Show(VKBase *b) {
  if (!b) return;
  b->ClrFlag(VKF_HIDDEN);
  if (VKBaseProps *t = vkpGame ? vkpGame->GetMapObj(b->GetID()) : nullptr) t->ClrFlag(VKF_HIDDEN);
}

}  // namespace

// A negative m_GlyphNum makes Execute return at once, and -1 lets GetSonar speak. The template's
// counters are not touched, so glyphs already delivered still count after a new activation.
void ObsidianAct::OnActivate() {
  TRSetState(this, m_Status, -2, "m_Status");
  m_Duration = 0;
  m_GlyphNum = -1;
}

void ObsidianAct::OnAutoCollision(VKColiInfo *ci, int) {
  ObsidianActProps *t = Props(this);
  if (!ci || !t) return;
  if (ci->common_group & 0x20) {
    GetSonar();
    return;
  }
  const VKPropIDList &glyphs = t->m_Glyph;
  // The index found here later selects from m_Ring and m_RingCamera too, so the three lists have
  // to be in the same order.
  for (int32_t i = 0; i < glyphs.m_nCount; i++) {
    VKBrick *glyph = TRBrickOf(TRListId(glyphs, i));
    if (!glyph || glyph != ci->attack.brick) continue;
    TRSendCarry(trZuvo, nullptr, 1);
    glyph->SetFlag(VKF_DELETE);
    if (VKBrickProps *gt = glyph->GetProps()) gt->SetControlled();
    m_GlyphNum = i;
    TRSetState(this, m_Status, -1, "m_Status");
    // Counts stones and not positions: placing the glyph of index 3 first gives 1.
    t->beepitett++;
    TRTrace("ObsidianAct %d glyph %d placed, %d in all", (int)m_nID, (int)i, (int)t->beepitett);
    return;
  }
}

void ObsidianAct::GetSonar() {
  ObsidianActProps *t = Props(this);
  if (m_GlyphNum != -1 || !t) return;
  if (dlgactptr) {
    // With m_DialogNum at 100, a first hit without glyphs gives 100; once greet is 1, two glyphs
    // give 100 + 6 + 2 = 108. Six numbers for each value of greet leave room for counts 0 to 5.
    const int32_t dialog = (int32_t)t->m_DialogNum + 6 * t->greet + t->beepitett;
    TRSetActorDialog(t->m_DialogAct, dialog);
    dlgactptr->changesound = 35;
    dlgactptr->showtime = 0;
    dlgactptr->StartDlg(t->m_DialogAct);
    TRTrace("ObsidianAct %d speaks dialogue %d", (int)m_nID, (int)dialog);
  }
  // Raised only after the number is worked out, so the first speech still comes from the set for
  // greet 0.
  if (t->greet == 0) t->greet = 1;
}

// A status that leads into a wait sets m_Duration for the status that follows, where TRWaitDone
// counts it down. m_GlyphNum both keeps the scene running and selects its ring and camera, so it
// must hold its value until the last lookup.
void ObsidianAct::Execute() {
  ObsidianActProps *t = Props(this);
  if (m_GlyphNum < 0 || !t) return;
  switch (m_Status) {
    case -1:
      TRSendPlayer(TRMSG_CTL0);
      TRSendPlayer(TRMSG_STOP);
      TRActivateId(t->m_BrightObelisc);
      m_Duration = t->m_BrightnessDuration;
      TRSetState(this, m_Status, m_GlyphNum == 4 ? 6 : 0, "m_Status");
      break;
    case 0:
      if (!TRWaitDone(m_Duration)) return;
      if (vkpGame) {
        // Remembered before the switch, since afterwards the active camera would be the ring's. If
        // the ring camera cannot be activated the view stays as it is.
        m_oldCamera = vkpGame->GetActiveCamera();
        const int32_t cam = TRListId(t->m_RingCamera, m_GlyphNum);
        if (TRActivateId(cam)) vkpGame->SetActiveCamera(cam);
      }
      m_Duration = t->m_RingCamDuration;
      TRSetState(this, m_Status, 1, "m_Status");
      break;
    case 1:
      if (!TRWaitDone(m_Duration)) return;
      if (VKBrick *ring = TRBrickOf(TRListId(t->m_Ring, m_GlyphNum))) {
        ring->Activate();
        TRActivateTemplate(ring->GetID());
      }
      m_Duration = t->m_RingDuration;
      m_RingShown = 0;
      TRSetState(this, m_Status, 2, "m_Status");
      break;
    case 2:
      if (!m_RingShown) {
        // The first frame of the ring: it and its model children show.
        m_RingShown = 1;
        if (VKBrick *ring = TRBrickOf(TRListId(t->m_Ring, m_GlyphNum))) {
          Show(ring);
          for (VKBrick *c = ring->GetFirstChild(); c; c = c->GetNext())
            if (c->IsDerivedFrom(VKModelFactoryInstance.m_nType)) Show(c);
        }
        // The frame that shows the ring counts as part of the wait: 30 becomes 29 here, and later
        // frames go straight to TRWaitDone. A duration of 0 does not return here but goes on to
        // that check in the same frame.
        if (m_Duration > 0) {
          m_Duration--;
          return;
        }
      }
      if (!TRWaitDone(m_Duration)) return;
      TRDeactivateId(t->m_BrightObelisc);
      m_Duration = t->m_EndDuration;
      TRSetState(this, m_Status, 3, "m_Status");
      break;
    case 3: {
      if (!TRWaitDone(m_Duration)) return;
      if (VKBrick *cam = TRBrickOf(TRListId(t->m_RingCamera, m_GlyphNum))) {
        cam->Deactivate();
        cam->SetFlag(VKF_DELETE);
      }
      VKCamera *old = m_oldCamera;
      // The old camera is held by handle and may be gone by now; id 0 is passed in that case.
      if (vkpGame) vkpGame->SetActiveCamera(old ? old->GetID() : 0);
      TRSendPlayer(TRMSG_CTL1);
      if (VKBrick *end = TRBrickOf(t->m_BrightEnd)) end->SetFlag(VKF_ACTIVE);
      TRActivateTemplate(t->m_BrightEnd);
      TRSetState(this, m_Status, 4, "m_Status");
      // Cleared before the call because GetSonar refuses any index but -1, and after the camera
      // lookup above, which still needs the index.
      m_GlyphNum = -1;
      GetSonar();
      break;
    }
    case 6:
      if (!TRWaitDone(m_Duration)) return;
      TRPlaySound(t->m_DialogSound, 0);
      // m_GlyphNum is 4 on this path, so this is entry 5, the sixth ring; case 5 then raises the
      // template of entry 4.
      TRActivateId(TRListId(t->m_Ring, m_GlyphNum + 1));
      m_Duration = t->m_BrightnessDuration;
      TRSetState(this, m_Status, 5, "m_Status");
      break;
    case 5:
      if (!TRWaitDone(m_Duration)) return;
      TRActivateTemplate(TRListId(t->m_Ring, m_GlyphNum));
      TRActivateTemplate(t->m_BrightEnd);
      // m_GlyphNum stays at 4, so GetSonar keeps refusing and the obelisk is silent until it is
      // activated anew.
      TRSetState(this, m_Status, 4, "m_Status");
      break;
    default:
      break;
  }
}

// --- the dialogue triggers ----------------------------------------------------------------

namespace {

bool CarryingForGood() { return trZuvoAct && trZuvoAct->GetInMouthCounter() == -1; }

// A sonar message is answered with 0 even when the brick's main act is not a T; other codes get
// -1.
template <class T>
int32_t TriggerHandler(VKBrick *brick, int32_t code, const VKActFactory &factory) {
  if (code != TRMSG_SONR) return -1;
  if (T *t = TRMainActAs<T>(brick, factory.m_nType)) t->GetSonar();
  return 0;
}

}  // namespace

void TRDialogTrigger::OnActivate() {
  TRLinkMainAct(GetOwner(), this, Handler());
  // Looked up once per activation. If it gives null, GetSonar does nothing at all.
  delfinanim = TRActAs<DelfinAnim>(DelfinId(), DelfinAnimFactoryInstance.m_nType);
}

// The handler goes back on whatever brick owns the act, but m_pMainAct is a member of TRActor, so
// the type is checked before the cast.
void TRDialogTrigger::OnDeactivate() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  owner->SetMessageHandler(DelfinAnimHnd);
  if (owner->IsDerivedFrom(TRActorFactoryInstance.m_nType)) static_cast<TRActor *>(owner)->m_pMainAct = delfinanim.Get();
}

void TRDialogTrigger::GetSonar() {
  DelfinAnim *d = delfinanim;
  if (!d) return;
  DelfinAnimProps *dp = d->props;
  // The choice is stored before the dolphin is asked to talk, so that it is in place for that
  // talk. Without props nothing is chosen, but the dolphin is still asked.
  if (dp) {
    const int32_t before = dp->dialogact;
    dp->dialogact = Choose(before);
    TRTrace("%s %d: dialogue actor %d", GetActFactory()->GetClassName(), (int)m_nID,
            (int)(int32_t)dp->dialogact);
  }
  d->GetSonar();
}

// Each class needs a plain function of its own as message handler and its own factory, so these
// bodies are generated and not inherited. A further trigger also needs TR_DIALOG_TRIGGER_CLASS in
// the header, a factory instance, a field registration, a Props constructor and a Choose.
#define TR_DIALOG_TRIGGER_BODY(Cls)                                                           \
  VKActFactory *Cls::GetActFactory() { return &Cls##FactoryInstance; }                        \
  int32_t Cls::DelfinId() const {                                                             \
    return VKTemplateOf<Cls##Props>(this, Cls##FactoryInstance).delfinanim;                   \
  }                                                                                           \
  VKMsgHandler *Cls::Handler() const { return Cls##Hnd; }                                     \
  int32_t Cls##Hnd(VKBrick *brick, int32_t code, float *) {                                   \
    return TriggerHandler<Cls>(brick, code, Cls##FactoryInstance);                            \
  }

TR_DIALOG_TRIGGER_BODY(AtlantisGateDialog)
TR_DIALOG_TRIGGER_BODY(AcolyteDialog)
TR_DIALOG_TRIGGER_BODY(ExhibitorDialog)
TR_DIALOG_TRIGGER_BODY(FamilyDialog)

int32_t AtlantisGateDialog::Choose(int32_t) const {
  const auto &t = VKTemplateOf<AtlantisGateDialogProps>(this, AtlantisGateDialogFactoryInstance);
  return CarryingForGood() ? (int32_t)t.dialoginmouth : (int32_t)t.dialoggreet;
}

int32_t FamilyDialog::Choose(int32_t) const {
  const auto &t = VKTemplateOf<FamilyDialogProps>(this, FamilyDialogFactoryInstance);
  return CarryingForGood() ? (int32_t)t.dialoginmouth : (int32_t)t.dialoggreet;
}

// The order of the tests matters: with greet 1 and one glyph placed, the first one wins and gives
// dialoginmouth. Without an obelisk only the carry counter can change the choice.
int32_t AcolyteDialog::Choose(int32_t current) const {
  const auto &t = VKTemplateOf<AcolyteDialogProps>(this, AcolyteDialogFactoryInstance);
  const ObsidianActProps *o = TRObeliskOf(t.obsidianAct);
  if ((o && o->beepitett != 0) || CarryingForGood()) return t.dialoginmouth;
  if (o && o->greet != 0) return t.dialogguardian;
  return current;
}

int32_t ExhibitorDialog::Choose(int32_t) const {
  const auto &t = VKTemplateOf<ExhibitorDialogProps>(this, ExhibitorDialogFactoryInstance);
  if (!CarryingForGood()) return t.dialoggreet;
  const ObsidianActProps *o = TRObeliskOf(t.obsidianAct);
  // What is still being carried is not in the count: with dialog0 at 40 and three glyphs
  // delivered, dialogue 43 is set. A missing obelisk counts as none delivered.
  TRSetActorDialog(t.dialoginmouth, (int32_t)t.dialog0 + (o ? o->beepitett : 0));
  return t.dialoginmouth;
}
