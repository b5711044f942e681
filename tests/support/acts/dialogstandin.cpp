// The stand-in dialogue act.
#include "support/acts/dialogstandin.h"

#include "GAME/core/creaturekit.h"
#include "GAME/dialog/dlgscript.h"
#include "GAME/core/zuvogame.h"
#include "VK/vkgame.h"

namespace {
// Plays talks without a script file by scanning a script image built in memory and ending each
// talk by a frame count. OnActivate builds the image, hands it to ScanScript and publishes the act
// through dlgactptr. After that a non-zero m_tstate means a talk is running: Execute notes its
// actor and first frame, then clears the state when the time is up. The talking actor is shared
// through talkeractor, which is released here only while it still names this act's actor.
VKBrickFactory *AnyBrick() { return &VKBrickFactoryInstance; }

// A script image of `actors` actors and `dialogs` dialogues of one line
// each (all of them the same line "-"), with a zero byte after it.
std::vector<uint8_t> Script(int32_t actors, int32_t dialogs) {
  // The text follows the dialogue headers directly. Its '-' and terminator make up the two bytes
  // in size, and the vector holds one more zero that size does not count.
  const int32_t line = DLGSCRIPTHDR_SIZE + DLGHDR_SIZE * dialogs;
  const int32_t size = line + 2;
  std::vector<uint8_t> image((size_t)size + 1, 0);
  uint8_t *b = image.data();
  DlgPut(b, DLGSCR_ID, DLG_SCRIPT_ID);
  DlgPut(b, DLGSCR_BUFSIZE, size);
  DlgPut(b, DLGSCR_DLGHDR, DLGSCRIPTHDR_SIZE);
  DlgPut(b, DLGSCR_DLGMDF, line);
  DlgPut(b, DLGSCR_VARINIT, line);
  DlgPut(b, DLGSCR_STRPTRS, line);
  DlgPut(b, DLGSCR_STRINGLIST, line);
  DlgPut(b, DLGSCR_DIALOGNUM, dialogs);
  DlgPut(b, DLGSCR_ACTORNUM, actors);
  for (int32_t d = 0; d < dialogs; d++) {
    const int32_t e = DLGSCRIPTHDR_SIZE + DLGHDR_SIZE * d;
    DlgPut(b, e + DLGHDR_STRNUM, 1);
    DlgPut(b, e + DLGHDR_STR0, line);
    DlgPut(b, e + DLGHDR_STR, line);
    DlgPut(b, e + DLGHDR_MODYTBL, line);
  }
  b[line] = '-';
  return image;
}
}  // namespace

VKActFactoryOf<TRTestDialog, TRTestDialogProps> TRTestDialogFactoryInstance("TRTestDialog", AnyBrick,
                                                                           &JQDialogActFactoryInstance);
#define TR_TEST_DIALOG(name)                                                                             \
  static VKPropInfo trTestDialog_##name(0, #name, &TRTestDialogFactoryInstance, &VKPropIntFactoryInstance, \
                                        nullptr, VKPropsField<&TRTestDialogProps::name>);
TR_TEST_DIALOG(m_Actors)
TR_TEST_DIALOG(m_Dialogs)
TR_TEST_DIALOG(m_Frames)
TR_TEST_DIALOG(m_After)

TRTestDialogProps::TRTestDialogProps() {
  m_Actors = 8;
  m_Dialogs = 32;
  m_Frames = 30;
  m_After = -1;
}

VKActFactory *TRTestDialog::GetActFactory() { return &TRTestDialogFactoryInstance; }

void TRTestDialog::OnActivate() {
  const TRTestDialogProps &p = VKTemplateOf<TRTestDialogProps>(this, TRTestDialogFactoryInstance);
  // Zero or negative counts become 1, so the image has at least one actor and one dialogue.
  const int32_t actors = p.m_Actors > 0 ? (int32_t)p.m_Actors : 1;
  const int32_t dialogs = p.m_Dialogs > 0 ? (int32_t)p.m_Dialogs : 1;
  // The previous scan is released before the image it was given is replaced.
  ScanScriptFree();
  m_Image = Script(actors, dialogs);
  m_tstate = m_prevtstate = 0;
  m_tdlg = -1;
  m_Start = -1;
  // The length passed leaves out the extra zero byte, so it equals the DLGSCR_BUFSIZE stored in
  // the image.
  ScanScript(reinterpret_cast<char *>(m_Image.data()), (int32_t)m_Image.size() - 1);
  m_dlgerror = dlgscriptbound ? 0 : 100;
  dlgactptr = this;
  GameTrace("dialog stand-in %d actors %d", (int)GetID(), (int)actors);
}

void TRTestDialog::OnDeactivate() {
  if (m_tstate && talkeractor == m_Actor) talkeractor = kNoActor;
  m_tstate = 0;
  JQDialogAct::OnDeactivate();
}

void TRTestDialog::Execute() {
  if (m_tstate == 0) return;
  const int frame = TRExecFrame();
  if (m_Start < 0) {
    m_Start = frame;
    m_Actor = m_tact;
    // m_tdlg is a byte position, so two header sizes past the table's start gives dialogue 2.
    const int32_t dlg = (m_tdlg - dlgscripthdr.dlghdr) / DLGHDR_SIZE;
    TRTrace("talk actor %d dialogue %d", (int)m_Actor, (int)dlg);
  }
  const TRTestDialogProps &p = VKTemplateOf<TRTestDialogProps>(this, TRTestDialogFactoryInstance);
  // The first frame counts too: a talk first seen in frame 10 with m_Frames 30 ends in frame 39.
  if (frame - m_Start + 1 < p.m_Frames) return;
  m_tstate = 0;
  if (p.m_After >= 0 && m_actndlg && m_Actor >= 0 && m_Actor < dlgscripthdr.actornum) m_actndlg[m_Actor] = p.m_After;
  if (talkeractor == m_Actor) talkeractor = kNoActor;
  // Back to -1, so that the next talk is taken as a new one.
  m_Start = -1;
  TRTrace("talk actor %d ends", (int)m_Actor);
}
