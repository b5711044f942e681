// The dialogue driver, the speaker act, the parameters brick, the dialogue
// property kinds and two plain bricks.
#include "GAME/dialog/dialog.h"

#include <cstring>

#include "GAME/core/ctrlconfig.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/creaturekit.h"
#include "GAME/dialog/textmodel.h"
#include "GAME/core/zuvogame.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkinput.h"
#include "VK/vksound.h"
#include "VK/vksprite.h"
#include "VK/vkmesh.h"
#include "VK/vksstor.h"
#include "platform/ee/trace.h"

// Drives dialogues from a script held in memory, in which one variable per actor names the
// dialogue that actor starts next. StartDlg picks it and sets m_tstate and startshow; Execute then
// works it off frame by frame, taking control in DStart, feeding text to the board through
// ShowPending and BoardShow, and closing in EndDialog, which gives control back through DStop. The
// speaker act reaches the driver through dlgactptr, which OnActivate sets and OnDeactivate clears;
// talkeractor, antiprell, fcount and soundtimeout are globals of the same run. ScanScript has to
// succeed before StartDlg can start anything.
JQDialogAct *dlgactptr = nullptr;

// The pointer goes into the live driver's variables, so writing through it changes which dialogue
// the actor starts next. ScanScriptFree deletes them; do not keep the pointer across a
// deactivation.
int32_t *JQActorDialogVar(int32_t actor) {
  if (!dlgactptr || !dlgactptr->m_actndlg || actor < 0 || actor >= dlgactptr->dlgscripthdr.actornum) return nullptr;
  return &dlgactptr->m_actndlg[actor];
}
int32_t talkeractor = JQDialogAct::kNoActor;
JQDialogParams *dialogparams = nullptr;
// Counts the frames in which the button is still ignored; -1 is idle. A press sets 4, and Execute
// counts from there down to -1, so five frames pass unless a waiting startshow counts it down as
// well.
int32_t antiprell = -1;
// Frames since StartDlg with a dialogue running; below 2 presses are ignored, so the press that
// opened the dialogue does not also skip its first line.
int32_t fcount = 0;
int32_t soundtimeout = -1;

// --- registration ----------------------------------------------------------------

// The dialogue list kind goes ahead of the actor list kind in the registry.
VKPropDialogActorListFactory VKPropDialogActorListFactoryInstance;
VKPropDialogListFactory VKPropDialogListFactoryInstance;
const char *VKPropDialogActorListFactory::GetClassName() { return "VKPropDialogActorList"; }
VKProperty *VKPropDialogActorListFactory::Create() { return new VKPropDialogActorList; }
VKPropFactory *VKPropDialogActorList::GetFactory() { return &VKPropDialogActorListFactoryInstance; }
const char *VKPropDialogListFactory::GetClassName() { return "VKPropDialogList"; }
VKProperty *VKPropDialogListFactory::Create() { return new VKPropDialogList; }
VKPropFactory *VKPropDialogList::GetFactory() { return &VKPropDialogListFactoryInstance; }

static VKBrickFactory *DialogOwner() { return &VKDialogFactoryInstance; }

VKBuiltinBrickFactory<KZModel, KZModelProps> KZModelFactoryInstance("KZModel", &VKModelFactoryInstance);
VKBuiltinBrickFactory<MySprite, MySpriteProps> MySpriteFactoryInstance("MySprite", &VK3dSpriteFactoryInstance);
JQDialogParamsFactory JQDialogParamsFactoryInstance("JQDialogParams", &VKBrickFactoryInstance);
JQDialogActFactory JQDialogActFactoryInstance("JQDialogAct", DialogOwner);
JQBeszeloActFactory JQBeszeloActFactoryInstance("JQBeszeloAct", VKBrick::Factory);

VK_PROP(KZModel, VKPropReal, m_dy)

VK_REGISTER_TEMPLATE_FIELDS(JQDialogAct, JQ_DIALOG_FIELDS)

VK_REGISTER_TEMPLATE_FIELDS(JQDialogParams, JQ_DIALOGPARAMS_FIELDS)

VK_REGISTER_FIELDS(JQBeszeloAct, JQ_BESZELO_FIELDS)

VKBrickFactory *KZModel::GetBrickFactory() { return &KZModelFactoryInstance; }
VKBrickFactory *KZModel::Factory() { return &KZModelFactoryInstance; }
KZModelProps::KZModelProps() { m_dy = 0.5f; }
VKBrickFactory *MySprite::GetBrickFactory() { return &MySpriteFactoryInstance; }
VKBrickFactory *MySprite::Factory() { return &MySpriteFactoryInstance; }

// --- parameters brick --------------------------------------------------------------

JQDialogParamsProps::JQDialogParamsProps() {
  JQ_DIALOGPARAMS_FIELDS(VK_FIELD_DEFAULT)
}

JQDialogParams::JQDialogParams() { dialogparams = this; }
JQDialogParams::~JQDialogParams() {
  if (dialogparams == this) dialogparams = nullptr;
}
VKBrickFactory *JQDialogParams::GetBrickFactory() { return &JQDialogParamsFactoryInstance; }
VKBrickFactory *JQDialogParams::Factory() { return &JQDialogParamsFactoryInstance; }

// --- speaker act --------------------------------------------------------------------

VKActFactory *JQBeszeloAct::GetActFactory() { return &JQBeszeloActFactoryInstance; }

void JQBeszeloAct::OnActivate() {
  myprops = m_pProps;
  if (!dlgactptr) return;
  // Cleared first: a showtime left from a timed line would make DStart leave the player in
  // control.
  dlgactptr->showtime = 0;
  dlgactptr->StartDlg(actor);
}

void JQBeszeloAct::OnDeactivate() {
  // GetDlgState is nonzero just for the talking actor, so ending this act does not cut off
  // another's dialogue. Execute acts on stopdialog when it next runs.
  if (type == 1 && dlgactptr && dlgactptr->GetDlgState(actor)) {
    dlgactptr->stopdialog = 1;
    dlgactptr->showtime = 0;
  }
}

void JQBeszeloAct::Execute() {
  if (dlgactptr) dlgactptr->GetDlgState(actor);
}

// --- the driver -------------------------------------------------------------------

namespace {

char *CopyText(const char *s) {
  if (!s) return nullptr;
  size_t n = std::strlen(s) + 1;
  char *c = new char[n];
  std::memcpy(c, s, n);
  return c;
}

}  // namespace

JQDialogActProps::JQDialogActProps() {
  JQ_DIALOG_FIELDS(VK_FIELD_DEFAULT)
}

JQDialogAct::JQDialogAct() = default;

JQDialogAct::~JQDialogAct() {
  ScanScriptFree();
  delete[] nextshowstring;
  delete m_pOwnProps;
  if (dlgactptr == this) dlgactptr = nullptr;
}

VKActFactory *JQDialogAct::GetActFactory() { return &JQDialogActFactoryInstance; }
VKActFactory *JQDialogAct::Factory() { return &JQDialogActFactoryInstance; }

// The act's own template when it is of the dialogue kind, else a default one made on first use and
// owned by the driver, so the reference is valid in either case.
JQDialogActProps &JQDialogAct::T() {
  VKActProps *t = GetProps();
  if (t && JQDialogActFactoryInstance.m_nType && t->IsDerivedFrom(JQDialogActFactoryInstance.m_nType))
    return *static_cast<JQDialogActProps *>(t);
  if (!m_pOwnProps) m_pOwnProps = new JQDialogActProps;
  return *m_pOwnProps;
}

// Time counted in frames at 32 units each: frame 100 is 3200. m_tcount and m_showtime are compared
// with it.
uint32_t JQDialogAct::Now() const { return (uint32_t)TRExecFrame() * 32u; }

VKBrick *JQDialogAct::GetParamsBrick() const {
  return VKHandleGetAs<VKBrick>(dialogparamsbrick, JQDialogParamsFactoryInstance.m_nType);
}

uint8_t *JQDialogAct::DialogEntry(int32_t dlg) const {
  if (!dlgscriptbound || dlg < 0 || dlg >= dlgscripthdr.dialognum) return nullptr;
  return m_fbuf + dlgscripthdr.dlghdr + DLGHDR_SIZE * dlg;
}

// --- binding a script ---------------------------------------------------------------

void JQDialogAct::ScanScriptFree() {
  if (variable_buffer || allocated) {
    delete[] variable_buffer;
    variable_buffer = nullptr;
    allocated = 0;
  }
  m_actndlg = nullptr;
}

// A null buffer unbinds the driver and withdraws dlgactptr. A script that fails the tests leaves
// dlgscriptbound 0, which makes DialogEntry return null; the variables are filled in only after
// the header has been read. Returns the header's bufsize, or 0.
int JQDialogAct::ScanScript(char *buf, int32_t size) {
  dlgscriptbound = 0;
  dlgscripthdr = {};
  if (!buf) {
    if (dlgactptr == this) dlgactptr = nullptr;
    ScanScriptFree();
    m_fbuf = nullptr;
    m_fsize = 0;
    return 0;
  }
  m_fbuf = reinterpret_cast<uint8_t *>(buf);
  m_fsize = size;
  m_fptr = 0;
  if (!DlgValidScript(m_fbuf, size) || !DlgReadHeader(m_fbuf, size, dlgscripthdr)) return 0;
  dlgscriptbound = 1;
  InitVariables();
  return dlgscripthdr.bufsize;
}

void JQDialogAct::InitVariables() {
  const int32_t n = dlgscripthdr.actornum;
  // An existing buffer is reused without a size test, which is why OnActivate frees it before
  // binding. A new one has at least one zeroed element, so m_actndlg is set even for a script
  // without actors.
  if (!variable_buffer) {
    variable_buffer = new int32_t[n > 0 ? n : 1]();
    allocated = 1;
  }
  for (int32_t i = 0; i < dlgscripthdr.initnum; i++) {
    int32_t at = dlgscripthdr.varinit + VARINIT_SIZE * i;
    int32_t var = DlgGet(m_fbuf, at), value = DlgGet(m_fbuf, at + 4);
    if (var != VARINIT_SKIP && var >= 0 && var < n) variable_buffer[var] = value;
  }
  m_actndlg = variable_buffer;
}

// --- activation --------------------------------------------------------------------

void JQDialogAct::OnActivate() {
  log = log2 = 0;
  antiprell = -1;
  stopdialog = 0;
  // Error 0 means the driver is already set up, so a repeated activation keeps the script and the
  // variables as they are. OnDeactivate writes 666, which lets the next activation through.
  if (m_dlgerror == 0) return;
  dlgactptr = this;
  m_dlgerror = 0;
  showtime = 0;
  VKBrick *owner = GetOwner();
  if (!owner || !VKDialogFactoryInstance.m_nType || !owner->IsDerivedFrom(VKDialogFactoryInstance.m_nType)) {
    m_dlgerror = 100;
    dlgactptr = nullptr;
    return;
  }
  VKTextFile *file = static_cast<VKDialog *>(owner)->GetTextFile();
  char *buf = file ? file->GetBuf() : nullptr;
  ScanScriptFree();
  m_tstate = m_prevtstate = 0;
  m_tcount = 0;
  m_tact = 0;
  m_tdlg = -1;
  m_flip = 0;
  m_ctrl = 1;
  m_dontfreefbuf = 1;
  ScanScript(buf, buf ? file->GetBufSize() : 0);

  // The variables survive in the storage only as one word per actor.
  VKStorageItem item;
  // A block of another size comes from a different number of actors and is ignored; the script's
  // initial values then stand.
  if (m_actndlg && vkStorage.Find("DialogActors", item) && (item.flags & 2) &&
      item.size == 4 * dlgscripthdr.actornum)
    vkStorage.Restore("DialogActors", 2, m_actndlg, item.size);

  JQDialogActProps &t = T();
  VKBase *named = VKBase::GetObj(t.dialogparamsid);
  VKBrick *params = named && named->GetMainType() == VK_MAINTYPE_BRICK &&
                            static_cast<VKBrick *>(named)->IsDerivedFrom(JQDialogParamsFactoryInstance.m_nType)
                        ? static_cast<VKBrick *>(named)
                        : dialogparams;
  dialogparamsbrick = VKHandleOf(params);
  if (params) {
    VKBrickProps *pp = params->GetProps();
    if (pp && pp->IsDerivedFrom(JQDialogParamsFactoryInstance.m_nType)) {
      // The parameters override the act's own values by being copied into its template, which has
      // to happen before BoardSetup reads them.
      auto *p = static_cast<JQDialogParamsProps *>(pp);
      t.forematerial.Copy(&p->forematerial);
      t.backmaterial.Copy(&p->backmaterial);
      t.charw = p->charw;
      t.charh = p->charh;
      t.dispw = p->dispw;
      t.disph = p->disph;
      t.m_msecPerChar = (int32_t)p->m_msecPerChar;
      t.m_talkqfirst = p->m_talkqfirst;
      t.m_talkqnum = p->m_talkqnum;
      t.m_talkefirst = p->m_talkefirst;
      t.m_talkenum = p->m_talkenum;
      t.m_talksfirst = p->m_talksfirst;
      t.m_talksnum = p->m_talksnum;
      t.m_talklfirst = p->m_talklfirst;
      t.m_talklnum = p->m_talklnum;
    }
  }
  BoardSetup();
  origalign = t.align;
  tempalign = -1;
  templeavemusicon = 0;
  SetPending(nullptr);
  startshow = 0;
  goodbye = 0;
  changecolorr = changecolorg = changecolorb = 0;
  changesound = 0;
  actualsoundhandle = -1;
  playaftercsirip = -1;
  nextstringaftersong = 0;
  soundtimeout = -1;
}

void JQDialogAct::OnDeactivate() {
  SetPending(nullptr);
  if (dlgactptr == this) dlgactptr = nullptr;
  m_dlgerror = 666;
  ScanScriptFree();
  m_fbuf = nullptr;
  m_fsize = 0;
  dlgscriptbound = 0;
}

// The variables are not written to the storage (see OnActivate).
void JQDialogAct::OnBackup() {}

// --- starting ------------------------------------------------------------------------

void JQDialogAct::ApplyModifiers(int32_t entry) {
  const int32_t n = dlgscripthdr.actornum;
  int32_t table = DlgGet(m_fbuf, entry + DLGHDR_MODYTBL), mods = DlgGet(m_fbuf, entry + DLGHDR_MODYNUM);
  for (int32_t k = 0; k < mods; k++) {
    int32_t who = DlgGet(m_fbuf, table + DLGMODIFYER_SIZE * k), to = DlgGet(m_fbuf, table + DLGMODIFYER_SIZE * k + 4);
    if (who >= 0) {
      if (who < n) m_actndlg[who] = to;
    } else {
      // A negative who is a condition: the low 16 bits are the actor, the 15 bits above are the
      // value its variable must hold. 0x80050002 changes actor 2 only while it stands at 5.
      // Entries apply in table order, so a later one sees what an earlier one changed.
      int32_t var = who & 0xFFFF, want = (who >> 16) & 0x7FFF;
      if (var < n && m_actndlg[var] == want) m_actndlg[var] = to;
    }
  }
}

// Returns the number of the dialogue started, or a negative value when it is refused: the driver's
// error, the actor's own negative variable, or -1 while another dialogue runs or the entry is
// missing. An actor out of range gives 0.
int JQDialogAct::StartDlg(int actor) {
  // Kept aside because log is cleared on each call; it passes to log2, which makes DStop write the
  // log, only if the dialogue starts.
  int32_t request = log;
  log = log2 = musicnofadeon = 0;
  fcount = 0;
  framecounter = 0;
  startframe = endframe = -1;
  int result;
  // A driver that is not set up has no script bound, so its error comes
  // before the range of the (absent) actors.
  if (m_dlgerror != 0 && !dlgscriptbound) {
    result = -m_dlgerror;
  } else if (actor < 0 || actor >= dlgscripthdr.actornum || !m_actndlg) {
    result = 0;
  } else {
    int32_t dlg = m_actndlg[actor];
    uint8_t *entry = DialogEntry(dlg);
    if (m_dlgerror != 0)
      result = -m_dlgerror;
    else if (dlg < 0)
      result = dlg;
    else if (m_tstate != 0 || !entry)
      result = -1;
    else {
      log2 = request;
      logact = actor;
      if (tempalign >= 0) BoardAlign(tempalign);
      m_tact = actor;
      m_tdlg = (int32_t)(entry - m_fbuf);
      // Rewinds the current line to the first one, inside the script buffer itself, so a dialogue
      // started again does not go on from an earlier position.
      DlgPut(m_fbuf, m_tdlg + DLGHDR_STR, DlgGet(entry, DLGHDR_STR0));
      m_flip = 0;
      // Runs at the start and not at the end, so the variable may already name the next dialogue
      // while this one is shown; dlg was read before and stays the result.
      ApplyModifiers(m_tdlg);
      int32_t lines = DlgGet(entry, DLGHDR_STRNUM);
      if (lines > 0) {
        // One more than the lines: three give 4. Execute asks for another line while the state is
        // above 1 and ends the dialogue at 1. Without lines just the modifiers apply.
        m_tstate = lines + 1;
        talkeractor = actor;
        startshow = 1;
      }
      result = dlg;
    }
  }
  if (plat::trace_on()) TRTraceOn("dialog", "start actor %d: %d", actor, result);
  return result;
}

int JQDialogAct::GetDlgState(int actor) { return actor == talkeractor ? m_tstate : 0; }

int JQDialogAct::DoDialog(int dlg) {
  if (m_dlgerror) return -m_dlgerror;
  if (dlg < 0) return dlg;
  uint8_t *entry = DialogEntry(dlg);
  if (!entry) return -1;
  m_tdlg = (int32_t)(entry - m_fbuf);
  DlgPut(m_fbuf, m_tdlg + DLGHDR_STR, DlgGet(entry, DLGHDR_STR0));
  ApplyModifiers(m_tdlg);
  m_tstate = DlgGet(entry, DLGHDR_STRNUM);
  return dlg;
}

int JQDialogAct::DoActor(int actor) {
  return m_actndlg && actor >= 0 && actor < dlgscripthdr.actornum ? m_actndlg[actor] : -1;
}

// --- control -------------------------------------------------------------------------

int JQDialogAct::DStart() {
  if (!trZuvo) return 0;
  JQDialogActProps &t = T();
  if (t.align == 0 && vkSoundSystem) vkSoundSystem->FadeOutMusic(templeavemusicon ? 0 : 500);
  // A timed line leaves the player in control, and the dialogue flag is not set for it.
  if (showtime != 0) return 0;
  if (TRPlayerControlled() && m_ctrl == 1 && TRPlayerMainAct()) {
    // Records that control was taken here, so DStop hands back no control that DStart did not
    // take.
    m_ctrl = 0;
    TRSendPlayer(TRMSG_STOP);
    TRSendPlayer(TRMSG_CTL0);
  }
  ZuvoGame::SetXC(XC_DIALOGON);
  if (plat::trace_on())
    TRTraceOn("dialog", "control taken: ctrl %d, dialog flag %d", (int)m_ctrl, ZuvoGame::IsXC(XC_DIALOGON));
  return 0;
}

int JQDialogAct::DStop() {
  JQDialogActProps &t = T();
  if (trZuvo) {
    if (t.align != 0) {
      musicnofadeon = 0;
    } else {
      if (!musicnofadeon && vkSoundSystem) vkSoundSystem->FadeInMusic();
      musicnofadeon = 0;
    }
    if (showtime == 0) {
      if (m_ctrl == 0 && TRPlayerMainAct()) {
        m_ctrl = 1;
        if (t.align == 0) {
          TRSendPlayer(TRMSG_CTL1);
          TRSendPlayer(TRMSG_AIN1);
        }
      }
      ZuvoGame::ClrXC(XC_DIALOGON);
    }
  }
  m_tstate = 0;
  BoardAlign(origalign);
  tempalign = -1;
  templeavemusicon = 0;
  if (log2) {
    WriteLog();
    log2 = 0;
  }
  if (showtime == 0) ShowPrompts(0);
  if (plat::trace_on())
    TRTraceOn("dialog", "control back: ctrl %d, dialog flag %d, state %d", (int)m_ctrl, ZuvoGame::IsXC(XC_DIALOGON),
              (int)m_tstate);
  return 0;
}

// The text pieces of the logged dialogue, one line feed between lines, cut
// to what the buffer holds.
void JQDialogAct::WriteLog() {
  size_t used = 0;
  logstring[0] = 0;
  int32_t dlg = m_actndlg && logact >= 0 && logact < dlgscripthdr.actornum ? m_actndlg[logact] : -1;
  if (uint8_t *entry = DialogEntry(dlg)) {
    const char *end = EndOfScript();
    const char *line = reinterpret_cast<const char *>(m_fbuf) + DlgGet(entry, DLGHDR_STR0);
    int32_t lines = DlgGet(entry, DLGHDR_STRNUM);
    for (int32_t l = 0; l < lines; l++, line = DlgNextLine(line, end)) {
      if (l > 0 && used + 1 < (size_t)kLogSize) logstring[used++] = '\n';
      // The top bit of a line's first byte is not part of the text: 0xC1 is logged as 0x41.
      for (const char *c = line; c < end && *c && used + 1 < (size_t)kLogSize; c++)
        logstring[used++] = (char)(c == line ? (uint8_t)*c & 0x7F : (uint8_t)*c);
    }
    logstring[used] = 0;
  }
  if (plat::trace_on()) TRTraceOn("dialog", "help text of actor %d: %zu bytes", (int)logact, used);
  vkGame.AddHelpText(logact, logstring);
}

// Hidden and active change together on the rotating sprites below the parameters brick; other
// children are left as they are.
void JQDialogAct::ShowPrompts(int show) {
  VKBrick *params = GetParamsBrick();
  if (!params) return;
  for (VKBrick *c = params->GetFirstChild(); c; c = c->GetNext()) {
    if (!c->IsDerivedFrom(VKRotSpriteFactoryInstance.m_nType)) continue;
    if (show) {
      c->ClrFlag(VKF_HIDDEN);
      c->SetFlag(VKF_ACTIVE);
    } else {
      c->SetFlag(VKF_HIDDEN);
      c->ClrFlag(VKF_ACTIVE);
    }
    if (plat::trace_on()) TRTraceOn("dialog", "prompt %d %s", (int)c->m_nID, show ? "on" : "off");
  }
}

// --- each frame ------------------------------------------------------------------------

void JQDialogAct::SetPending(const char *text) {
  // Copied before the old string is deleted, since text may point into it. Empty text becomes
  // null, so a non-null nextshowstring holds at least one character.
  char *copy = text && *text ? CopyText(text) : nullptr;
  delete[] nextshowstring;
  nextshowstring = copy;
}

void JQDialogAct::ShowPending() {
  JQDialogActProps &t = T();
  (void)t;
  const char *rest = BoardShow(nextshowstring);
  SetPending(rest);
}

// DStop comes before Talk, so the goodbye text is handed over with the state at 0 and the talker
// cleared. Called with 0, for a last line with nothing to show, it skips the goodbye.
void JQDialogAct::EndDialog(int withGoodbye) {
  BoardClear();
  DStop();
  talkeractor = kNoActor;
  if (withGoodbye && goodbye && dlgactptr) Talk("@ ");
  goodbye = 0;
  changecolorr = changecolorg = changecolorb = 0;
  changesound = 0;
  SetPending(nullptr);
}

void JQDialogAct::Execute() {
  const uint32_t now = Now();
  if (m_tstate) fcount++;
  const bool ranged = startframe >= 0 && endframe >= 0;
  // A range line is prepared earlier and held back; at its start frame the value 2 shows the
  // pending text without calling ShowDialogStart a second time.
  if (ranged && framecounter == startframe) {
    m_tcount += now;
    m_showtime = now + (uint32_t)showtime;
    startshow = 2;
  }
  VKInput *in = vkpGame ? vkpGame->GetInput(0) : nullptr;
  int press = in && in->ButtonPressed(CC_SWIM) ? 1 : 0;
  // A stopdialog of 2 locks the button; timed and automatic advance still work.
  if (stopdialog == 2) press = 0;

  if (m_tstate == 0) {
    if (press && BoardState() == 4) BoardClear();
  } else {
    if (m_prevtstate == 0) DStart();
    const bool timeUp = m_tcount <= now;
    const bool autoAdvance = T().m_msecPerChar != 0;
    if (fcount < 2) press = 0;
    if (antiprell >= 0) {
      press = 0;
      antiprell--;
    }
    if (press) antiprell = 4;
    bool forced = false;
    // Waits for the second frame, then imitates a press on the last line: with state 1 and nothing
    // pending the advance below leads to EndDialog(1), unless a text is waiting for a sound.
    if (stopdialog == 1 && fcount >= 2) {
      press = 1;
      stopdialog = 0;
      startshow = 0;
      m_tstate = 1;
      SetPending(nullptr);
      forced = true;
    }
    if (showtime != 0) press = now >= m_showtime ? 1 : 0;
    bool advance;
    // A range line ends at its end frame, or at once when that frame has
    // passed already (a range written backwards, or one left over from an
    // earlier line of the dialogue): it never waits for a frame that does
    // not come.
    if (startframe >= 0 && endframe >= 0 && !forced)
      advance = framecounter >= endframe;
    else if (showtime != 0 && !zuvotalk)
      advance = press;
    else
      advance = press || (autoAdvance && timeUp);

    if (nextstringaftersong && playaftercsirip < 0 && actualsoundhandle != -1) {
      // Ends the wait when the sound is over or the countdown reaches 0. Started at 90 it gives up
      // in the 90th frame; started at -1 it moves away from 0, so the sound alone decides.
      soundtimeout--;
      if (!(vkSoundSystem && vkSoundSystem->IsPlaying(actualsoundhandle)) || soundtimeout == 0) {
        nextstringaftersong = 0;
        advance = true;
        actualsoundhandle = -1;
        soundtimeout = -1;
      }
    }

    if (startshow != 0) {
      // antiprell is counted down here and above, two per frame: set to 4 by the press that asked
      // for the line, it reaches -1 in the third frame after, and the line is shown then.
      if (antiprell < 0) {
        antiprell = 4;
        if (startshow != 2 && m_tdlg >= 0)
          ShowDialogStart(reinterpret_cast<char *>(m_fbuf) + DlgGet(m_fbuf, m_tdlg + DLGHDR_STR));
        if (startframe >= 0 && endframe >= 0 && framecounter < startframe) {
          BoardClear();
          startshow = 0;
        } else if (nextshowstring && std::strlen(nextshowstring) >= 2) {
          startshow = 0;
          ShowPending();
        } else if (m_tstate == 1) {
          // Reached when the last line left less than two characters to show. With lines still to
          // come startshow stays set, so the next one is tried.
          EndDialog(0);
        }
      } else {
        antiprell--;
      }
    } else if (advance) {
      // The order decides: text waiting for a sound comes first, then the rest of a line too long
      // for the board, then the next line, then the end.
      if (nextstringaftersong) {
        Talk(nullptr);
        BoardClear();
      } else if (nextshowstring) {
        ShowPending();
      } else if (m_tstate > 1) {
        startshow = 1;
      } else {
        EndDialog(1);
      }
    }
  }

  // Stands outside the state test, so a queued follow-up also runs when its sound ends after the
  // dialogue has closed.
  if (actualsoundhandle != -1 && playaftercsirip >= 0 && !nextstringaftersong &&
      !(vkSoundSystem && vkSoundSystem->IsPlaying(actualsoundhandle)))
    Talk(nullptr);

  m_prevtstate = m_tstate;
  // Counts without a dialogue too; StartDlg sets it to 0, which makes startframe and endframe
  // relative to the dialogue's start.
  framecounter++;
}

// --- the board ---------------------------------------------------------------------

JQTextModel *JQDialogAct::GetTextModel() const {
  return VKHandleGetAs<JQTextModel>(textmodel, JQTextModelFactoryInstance.m_nType);
}

// The board's template: the named board's, or one made once for this driver
// (marked generated, a child of the owner's template), filled from the
// driver's and the parameters' values; then the board itself.
void JQDialogAct::BoardSetup() {
  JQDialogActProps &t = T();
  const int32_t boardType = JQTextModelFactoryInstance.m_nType;
  VKBase *named = VKBase::GetObj(t.m_textboardid);
  JQTextModel *board = named && named->GetMainType() == VK_MAINTYPE_BRICK &&
                               static_cast<VKBrick *>(named)->IsDerivedFrom(boardType)
                           ? static_cast<JQTextModel *>(named)
                           : nullptr;
  mymodel = VKHandleOf(board);
  VKMesh *mymesh = board ? board->GetMesh() : nullptr;
  VKBrickProps *ownerProps = GetOwner() ? GetOwner()->GetProps() : nullptr;
  JQTextModelProps *bt = nullptr;
  bool fresh = false;
  // Three sources in turn: the named board's template, the one an earlier activation generated and
  // left in m_textboardid, or a new one. Without that reuse each activation would add another
  // template to the owner.
  if (board && board->GetProps() && board->GetProps()->IsDerivedFrom(boardType)) {
    bt = static_cast<JQTextModelProps *>(board->GetProps());
  } else if (VKBaseProps *old = vkpGame ? vkpGame->GetMapObj(t.m_textboardid) : nullptr;
             old && old->IsDerivedFrom(boardType) && static_cast<JQTextModelProps *>(old)->generated) {
    bt = static_cast<JQTextModelProps *>(old);  // made by an earlier activation
  } else if (boardType) {
    bt = static_cast<JQTextModelProps *>(vkObjWizard.CreateBrickProps(boardType));
    if (bt) {
      bt->generated = 1;
      bt->m_nFlags = VKF_ACTIVE;
      fresh = true;
    }
  }
  if (!bt) return;

  if (VKBrick *params = GetParamsBrick()) {
    if (VKBrickProps *pp = params->GetProps(); pp && pp->IsDerivedFrom(JQDialogParamsFactoryInstance.m_nType)) {
      bt->gapx = static_cast<JQDialogParamsProps *>(pp)->gapx;
      bt->gapy = static_cast<JQDialogParamsProps *>(pp)->gapy;
    }
  }
  if (t.forematerial.m_ID.GetRes())
    bt->forematerial.Copy(&t.forematerial);
  else if (board && mymesh && mymesh->GetMaterialNum() > 0)
    bt->forematerial.m_ID.Change(mymesh->GetMaterialID(0));
  bt->backmaterial.Copy(&t.backmaterial);
  bt->charw = t.charw;
  bt->charh = t.charh;
  bt->dispw = t.dispw;
  bt->disph = t.disph;
  bt->backrate = t.backrate;
  bt->screenposx = 0.0f;
  bt->screenposy = 0.0f;
  bt->colr = (float)m_colorr / 255.0f;
  bt->colg = (float)m_colorg / 255.0f;
  bt->colb = (float)m_colorb / 255.0f;
  bt->m_DynamicLights = 0;
  bt->m_StaticLights = 0;
  if (VKBrick *params = GetParamsBrick()) {
    if (VKBrickProps *pp = params->GetProps(); pp && pp->IsDerivedFrom(JQDialogParamsFactoryInstance.m_nType)) {
      bt->contrast = (float)static_cast<JQDialogParamsProps *>(pp)->contrast;
      bt->backrate = (float)static_cast<JQDialogParamsProps *>(pp)->backrate;
    }
  }

  if (!board) {
    if (fresh) {
      // Only a new template is registered and given to the owner; a generated one that is reused
      // went through this when it was made.
      bt->AddToList(VKBase::m_nStaticObjNum);
      if (ownerProps) ownerProps->AddChildLast(bt);
    }
    board = vkpGame ? static_cast<JQTextModel *>(vkpGame->Create(bt)) : nullptr;
    t.m_textboardid = bt->m_nID;
  }
  textmodel = VKHandleOf(board);
  if (board) {
    board->align = t.align;
    board->style = t.style;
  }
}

int JQDialogAct::BoardState() const {
  JQTextModel *b = GetTextModel();
  return b ? b->state : 0;
}

void JQDialogAct::BoardClear() {
  if (JQTextModel *b = GetTextModel()) b->Reset(nullptr);
}

// The line coloured (the caller's colour when one is set) and handed to the
// board; what did not fit comes back.
const char *JQDialogAct::BoardShow(const char *text) {
  if (plat::trace_on()) TRTraceOn("dialog", "show \"%s\"", DlgPrintable(text).c_str());
  JQTextModel *b = GetTextModel();
  if (!b || !text) return nullptr;
  if (auto *bt = static_cast<JQTextModelProps *>(b->GetProps()); bt && bt->IsDerivedFrom(JQTextModelFactoryInstance.m_nType)) {
    // A caller's colour of 0, 0, 0 counts as unset, so it falls back to the driver's own. The
    // template takes fractions: 128 becomes about 0.5.
    bool change = changecolorr || changecolorg || changecolorb;
    bt->colr = (float)(change ? changecolorr : m_colorr) / 255.0f;
    bt->colg = (float)(change ? changecolorg : m_colorg) / 255.0f;
    bt->colb = (float)(change ? changecolorb : m_colorb) / 255.0f;
  }
  // The board lays out (and rewrites) its own copy of the text.
  return b->Reset(const_cast<char *>(text));
}

// Changes the live board and not the template, so the t.align tests in DStart and DStop still see
// the set alignment.
void JQDialogAct::BoardAlign(int32_t a) {
  if (JQTextModel *b = GetTextModel()) b->align = a;
}
