// The dialogue and song acts.
#include "GAME/dialog/dlgacts.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/dclasses.h"
#include "GAME/core/levelflow.h"
#include "GAME/core/trutil.h"
#include "GAME/core/zuvogame.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vksstor.h"

// --- registration -------------------------------------------------------------------

namespace {
VKBrickFactory *ModelOwner() { return TRModel::Factory(); }
}  // namespace

VKActFactoryOf<TRDialog, TRDialogProps> TRDialogFactoryInstance("TRDialog", ModelOwner);
VKActFactoryOf<TRDialogList, TRDialogListProps> TRDialogListFactoryInstance("TRDialogList", ModelOwner);
VKActFactoryOf<TRDialogTest, TRDialogTestProps> TRDialogTestFactoryInstance("TRDialogTest", VKBrick::Factory);
VKActFactoryOf<TRSetSong, TRSetSongProps> TRSetSongFactoryInstance("TRSetSong", VKBrick::Factory);
VKActFactoryOf<TRSongDeact, TRSongDeactProps> TRSongDeactFactoryInstance("TRSongDeact", VKBrick::Factory);

VK_PROP_TEMPLATE(TRDialog, VKPropInt, m_Code)
VK_REGISTER_TEMPLATE_FIELDS(TRDialogList, TR_DIALOGLIST_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(TRDialogTest, TR_DIALOGTEST_FIELDS)
VK_PROP_TEMPLATE(TRSetSong, VKPropIntList, m_SongList)
VK_REGISTER_TEMPLATE_FIELDS(TRSongDeact, TR_SONGDEACT_FIELDS)

VKActFactory *TRDialog::GetActFactory() { return &TRDialogFactoryInstance; }
VKActFactory *TRDialogList::GetActFactory() { return &TRDialogListFactoryInstance; }
VKActFactory *TRDialogTest::GetActFactory() { return &TRDialogTestFactoryInstance; }
VKActFactory *TRSetSong::GetActFactory() { return &TRSetSongFactoryInstance; }
VKActFactory *TRSongDeact::GetActFactory() { return &TRSongDeactFactoryInstance; }

namespace {

// The learned-songs word: the player act's, or the stored one while there
// is no player.
int32_t Songs() {
  // While a player act exists its word wins and the stored copy is not read.
  if (trZuvoAct) return TRPlayerSongs();
  int32_t songs = 0;
  // A failed restore counts as no songs learned. The key, the 2 and the size of 4 bytes match the
  // Backup call in TRSetSong::OnActivate; change them together.
  if (!vkStorage.Restore("Songs", 2, &songs, 4)) songs = 0;
  return songs;
}

}  // namespace

// The bits are not in song order, so a table is used: song 1 gives 64, song 3 gives 16. A song
// outside 0 to 3, such as the default 16 of TRSetSongProps, gives 0 and so adds nothing when ORed
// in.
int32_t TRSongBit(int32_t song) {
  static const int32_t bits[4] = {1, 64, 4, 16};
  return song >= 0 && song < 4 ? bits[song] : 0;
}

// --- dialogue acts -----------------------------------------------------------------

void TRDialog::OnActivate() {
  int32_t code = VKTemplateOf<TRDialogProps>(this, TRDialogFactoryInstance).m_Code;
  if (dlgactptr) {
    dlgactptr->showtime = 0;
    // The code is passed as an actor number, and that actor's variable picks the dialogue. The
    // result is only traced, so a refused start (-1 while another dialogue runs) is not retried.
    int r = dlgactptr->StartDlg(code);
    TRTrace("dialog act %d starts %d -> %d", (int)GetID(), (int)code, r);
  }
  Deactivate(1);
}

void TRDialogList::OnActivate() {
  const TRDialogListProps &t = VKTemplateOf<TRDialogListProps>(this, TRDialogListFactoryInstance);
  if (dlgactptr) {
    dlgactptr->showtime = 0;
    int r = dlgactptr->StartDlg(t.m_DialogActor);
    TRTrace("dialog list %d starts actor %d -> %d", (int)GetID(), (int)t.m_DialogActor, r);
  }
  // With the flag set the act stays active and Execute polls for the end of the dialogue.
  if (!t.m_waitflag) Deactivate(1);
}

void TRDialogList::Execute() {
  if (!dlgactptr) {
    Deactivate(1);
    return;
  }
  int32_t actor = VKTemplateOf<TRDialogListProps>(this, TRDialogListFactoryInstance).m_DialogActor;
  // The state is also 0 when StartDlg refused the actor, so a dialogue that never began does not
  // hold the act.
  if (dlgactptr->GetDlgState(actor) != 0) return;
  TRTrace("dialog list %d ends", (int)GetID());
  Deactivate(1);
}

void TRDialogTest::Execute() {
  const TRDialogTestProps &t = VKTemplateOf<TRDialogTestProps>(this, TRDialogTestFactoryInstance);
  // Without the driver the variable reads as 0; an actor outside the
  // script's table reads as the driver gives it (-1).
  int32_t value = dlgactptr ? dlgactptr->DoActor(t.m_Actor) : 0;
  // Without the driver, a test on dialogue 5 sees 0 and fires at once, while a test on 0 keeps
  // waiting.
  if (value == t.m_Dialog) return;
  TRTrace("dialog test %d: actor %d at %d", (int)GetID(), (int)t.m_Actor, (int)value);
  if (VKAct *a = TRActOf(t.m_Act)) a->Activate(1);
  Deactivate(1);
}

// --- song acts ----------------------------------------------------------------------

void TRSetSong::OnActivate() {
  // ORed in so that songs already learned stay: a word of 1 plus song 2 becomes 5.
  int32_t songs = Songs() | TRSongBit(VKTemplateOf<TRSetSongProps>(this, TRSetSongFactoryInstance).m_SongList);
  TRSetPlayerSongs(songs);
  // Stored as well because Songs() falls back to this copy when there is no player.
  vkStorage.Backup("Songs", 2, 4, &songs);
  TRTrace("set song %d songs 0x%x", (int)GetID(), (unsigned)songs);
  Deactivate(1);
}

void TRSongDeact::OnActivate() {
  const TRSongDeactProps &t = VKTemplateOf<TRSongDeactProps>(this, TRSongDeactFactoryInstance);
  // m_BitNumber is a bit position, not a song number: song 1 (64) is bit 6. The mask keeps the
  // shift within 0 to 31, so 33 tests bit 1.
  bool set = ((uint32_t)Songs() >> ((uint32_t)(int32_t)t.m_BitNumber & 31)) & 1;
  if (set) {
    if (GetOwner()) GetOwner()->Deactivate();
    if (VKAct *a = TRActOf(t.m_Act)) a->Activate(0);
  }
  TRTrace("song deact %d bit %d %s", (int)GetID(), (int)t.m_BitNumber, set ? "set" : "clear");
  // Reached with the bit clear too: the test is made once per activation and does not wait for the
  // song.
  Deactivate(1);
}
