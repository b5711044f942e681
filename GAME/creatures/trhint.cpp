// Hint dolphins.
#include "GAME/creatures/trhint.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/storyflags.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/trcompanion.h"
#include "GAME/creatures/vollctrl.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"

namespace {
// Two acts choose the next dialogue of a dolphin while the game runs. OnActivate stores a handle,
// 0 when the id is refused, and Execute resolves it on each call before writing the choice. One
// act draws its line at random; the other derives it from the player's gifts and songs and also
// runs a separate chirp timer.
VKBrickFactory *ActorOwner() { return &TRActorFactoryInstance; }
constexpr int32_t kGiftExtraStrength = 0x10;

// The dolphin act of an id, or 0 after refusing the act.
VKHandle TakeDolphin(VKAct *act, int32_t id) {
  VKAct *d = TRActOf(id, DelfinAnimFactoryInstance.m_nType);
  if (!d) TRRefuse(act, "no DelfinAnim");
  return d ? VKHandleOf(d) : 0;
}
DelfinAnim *DolphinOf(VKHandle h) { return VKHandleGetAs<DelfinAnim>(h, DelfinAnimFactoryInstance.m_nType); }
}  // namespace

VKActFactoryOf<TRMazeAlbinoDaroder, TRMazeAlbinoDaroderProps> TRMazeAlbinoDaroderFactoryInstance(
    "TRMazeAlbinoDaroder", ActorOwner);
VKActFactoryOf<TRSharkHintDaroder, TRSharkHintDaroderProps> TRSharkHintDaroderFactoryInstance("TRSharkHintDaroder",
                                                                                            ActorOwner);
VK_REGISTER_TEMPLATE_FIELDS(TRMazeAlbinoDaroder, TR_MAZEALBINO_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(TRSharkHintDaroder, TR_SHARKHINT_FIELDS)
TRMazeAlbinoDaroderProps::TRMazeAlbinoDaroderProps() { TR_MAZEALBINO_FIELDS(VK_FIELD_DEFAULT) }
TRSharkHintDaroderProps::TRSharkHintDaroderProps() { TR_SHARKHINT_FIELDS(VK_FIELD_DEFAULT) }
VKActFactory *TRMazeAlbinoDaroder::GetActFactory() { return &TRMazeAlbinoDaroderFactoryInstance; }
VKActFactory *TRSharkHintDaroder::GetActFactory() { return &TRSharkHintDaroderFactoryInstance; }

void TRMazeAlbinoDaroder::OnActivate() {
  m_DaroderAct = TakeDolphin(this, VKTemplateOf<TRMazeAlbinoDaroderProps>(this, TRMazeAlbinoDaroderFactoryInstance)
                                       .m_DaroderAct);
}

void TRMazeAlbinoDaroder::Execute() {
  DelfinAnim *d = DolphinOf(m_DaroderAct);
  if (!d || !dlgactptr) return;
  const auto &t = VKTemplateOf<TRMazeAlbinoDaroderProps>(this, TRMazeAlbinoDaroderFactoryInstance);
  // The first dialogue must be heard before hints may replace it.
  if (TRDolphinDialog(d) == t.m_Dialog1) return;
  const int32_t r = VKNextRandom();
  // A draw of 7 leaves 3 and selects m_Dialog1 + 5. The actor may have no dialogue variable, hence
  // the pointer test.
  if (int32_t *v = JQActorDialogVar(d->DialogActor())) *v = t.m_Dialog1 + 2 + r % 4;
}

void TRSharkHintDaroder::OnActivate() {
  const auto &t = VKTemplateOf<TRSharkHintDaroderProps>(this, TRSharkHintDaroderFactoryInstance);
  m_DaroderAct = TakeDolphin(this, t.m_DaroderAct);
  // Squared once, so Execute can compare squared distances: a range of 20 gives 400. A range of 0
  // silences the chirp, since no squared distance is below 0.
  m_Range2 = t.m_Range * t.m_Range;
  // Starting at 0 allows a chirp in the first frame in which the player is in range.
  m_Count = 0;
}

void TRSharkHintDaroder::Execute() {
  const auto &t = VKTemplateOf<TRSharkHintDaroderProps>(this, TRSharkHintDaroderFactoryInstance);
  DelfinAnim *d = DolphinOf(m_DaroderAct);
  if (dlgactptr && d && trZuvoAct) {
    const int32_t songs = TRPlayerSongs();
    int32_t next = 0;
    // The order sets the priority: the gift beats both story bits, and HINT2 beats HINT1. If none
    // applies, next stays 0 and the dialogue is kept.
    if (TRPlayerGifts() & kGiftExtraStrength)
      next = t.m_Dialog1 + 4;
    else if (songs & TRSTORY_HINT2)
      next = t.m_Dialog1 + 3;
    else if (songs & TRSTORY_HINT1)
      next = t.m_Dialog1 + 2;
    // Written every frame; traced only when it changes.
    if (next && TRDolphinDialog(d) != next) TRSetDolphinDialog(d, next);
  }
  // The count drops even when the test lets the call through, so it goes below 0 while the player
  // is away and a return is greeted at once. The dialogue choice above does not wait for it.
  if (m_Count-- > 0) return;
  if (!trZuvo || !GetOwner()) return;
  // Measured from the act's owner, so the chirp works without the dolphin handle.
  if ((TRWorldPos(trZuvo) - TRWorldPos(GetOwner())).GetLength2() >= m_Range2) return;
  // At 30 frames per second this is 150: the next 150 calls return early.
  m_Count = (int32_t)(vkActFrameRate * 5.0f);
  TRTrace("hint dolphin %d chirps", (int)GetID());
  TRPlaySound(t.m_ChirpSnd, 0);
}
