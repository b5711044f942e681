// The generator stage's starter and whale.
#include "GAME/levels/generator/genstarter.h"

#include "GAME/core/appl.h"
#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/xqtask.h"
#include "GAME/fx/qvlocalsfx.h"
#include "GAME/levels/detention/detentstage.h"
#include "GAME/player/player.h"
#include "VK/vkcoli.h"
#include "VK/vkprim.h"

// Watches for the stage's exit and for the touch that starts the generator, and runs the whale's
// talk. The starter tests the exit distance in Execute and the touch in OnAutoCollision, while the
// whale is set going by a sonar message in JQBalnaHnd and its own Execute only waits for the end
// of the talk. The two are joined through the game state: the handler sets kMetBit in m_flags, and
// the starter refuses to start the generator without it.
JQGenStarterActFactory JQGenStarterActFactoryInstance("JQGenStarterAct");
JQBalnaActFactory JQBalnaActFactoryInstance("JQBalnaAct");
VK_REGISTER_TEMPLATE_FIELDS(JQGenStarterAct, JQ_GENSTARTER_FIELDS)
VK_REGISTER_FIELDS(JQBalnaAct, JQ_BALNA_FIELDS)

JQGenStarterActProps::JQGenStarterActProps() { JQ_GENSTARTER_FIELDS(VK_FIELD_DEFAULT) }
// The whale reads m_dialact from the act itself, so the act needs defaults as well as the
// template; the starter reads its fields through Starter().
JQBalnaAct::JQBalnaAct() { JQ_BALNA_FIELDS(VK_FIELD_DEFAULT) }
JQBalnaActProps::JQBalnaActProps() { JQ_BALNA_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *JQGenStarterAct::GetActFactory() { return &JQGenStarterActFactoryInstance; }
VKActFactory *JQGenStarterAct::Factory() { return &JQGenStarterActFactoryInstance; }
VKActFactory *JQBalnaAct::GetActFactory() { return &JQBalnaActFactoryInstance; }
VKActFactory *JQBalnaAct::Factory() { return &JQBalnaActFactoryInstance; }

namespace {

const JQGenStarterActProps &Starter(const JQGenStarterAct *a) {
  return VKTemplateOf<JQGenStarterActProps>(a, JQGenStarterActFactoryInstance);
}

int32_t FirstDialActor() { return gamestatep ? (int32_t)gamestatep->m_firstdialact : 0; }

}  // namespace

// --- the starter --------------------------------------------------------------------------

void JQGenStarterAct::Execute() {
  const JQGenStarterActProps &t = Starter(this);
  VKAct *exit = TRActOf(t.m_load);
  VKBrick *range = exit ? exit->GetOwner() : nullptr;
  const TRActivatorSphereProps *sphere = range ? TRSphereOf(range) : nullptr;
  if (sphere && trZuvo) {
    const float r = sphere->m_Range;
    // Squares are compared to spare the root: with a range of 10, a squared distance of 99 is
    // inside and 100 is not.
    if ((TRWorldPos(range) - TRWorldPos(trZuvo)).GetLength2() < r * r) {
      exit->Activate(1);
      if (VKBrick *first = range->GetFirstChild()) {
        first->SetFlag(VKF_DELETE);
        QVLocalSfxOn(kSound, first, kSoundRange, kSoundVolume);
      }
      TRTrace("JQGenStarterAct %d: exit reached", (int)GetID());
    }
  }
  if (gamestatep && trZuvo) gamestatep->m_zuvoarea = GetArea(TRWorldPos(trZuvo), gamestatep->m_zuvoarea);
}

void JQGenStarterAct::OnAutoCollision(VKColiInfo *info, int side) {
  if (side != 1 || !info) return;
  VKPrim *attack = info->attack.prim, *sensor = info->sensor.prim;
  if (!attack || !sensor) return;
  // One bit must be present in all three: attack 0x30 with sensor 0x10 passes, attack 0x10 with
  // sensor 0x20 does not.
  if (!((int32_t)attack->m_AttackGroup & (int32_t)sensor->m_SensorGroup & kTouchGroup)) return;
  if (!gamestatep || gamestatep->m_tempresig == 0 || gamestatep->m_tempfanatic == 0 ||
      !(gamestatep->m_flags & JQBalnaAct::kMetBit))
    return;
  if (VKAct *movie = TRActOf(Starter(this).m_movie)) movie->Activate(1);
  VKBrick *owner = GetOwner();
  QVLocalSfxOn(kSound, owner, kSoundRange, kSoundVolume);
  // This is the latch: with the bit gone, the group test above fails for this primitive from now
  // on. The owner's groups are recalculated after the change, not before it.
  attack->m_AttackGroup = attack->m_AttackGroup & ~kTouchGroup;
  if (owner) {
    owner->CalcPrimGroups();
    owner->InvalidatePos(0);
  }
  TRTrace("JQGenStarterAct %d: generator started", (int)GetID());
}

// --- the whale ----------------------------------------------------------------------------

void JQBalnaAct::OnActivate() {
  // Ties JQBalnaHnd to the owner brick; the handler gets only the brick and finds this act again
  // through TRMainActAs.
  TRLinkMainAct(GetOwner(), this, JQBalnaHnd);
  m_state = FREE;
}

int32_t JQBalnaHnd(VKBrick *brick, int32_t code, float * /*args*/) {
  if (code != TRMSG_SONR) return -1;
  auto *whale = TRMainActAs<JQBalnaAct>(brick, JQBalnaActFactoryInstance.m_nType);
  // A sonar hit during the talk still counts as handled (0), but changes nothing.
  if (!whale || whale->m_state == JQBalnaAct::TALKING) return 0;
  if (taskmanp) taskmanp->TaskDone(JQBalnaAct::kTask, -1);
  if (dlgactptr) {
    dlgactptr->showtime = 0;
    dlgactptr->StartDlg(FirstDialActor() + JQBalnaAct::kStageActor);
  }
  // The met bit lives in the game state and not in the whale, so m_tempdoor rises once however
  // often the whale talks, even after the act is activated anew.
  if (gamestatep && !(gamestatep->m_flags & JQBalnaAct::kMetBit)) {
    gamestatep->m_tempdoor = gamestatep->m_tempdoor + 1;
    gamestatep->m_flags = gamestatep->m_flags | JQBalnaAct::kMetBit;
  }
  whale->m_state = JQBalnaAct::TALKING;
  if (dlgactptr) {
    dlgactptr->showtime = 0;
    dlgactptr->goodbye = 1;
    dlgactptr->StartDlg(whale->m_dialact);
  }
  TRTrace("JQBalnaAct %d: talks", (int)whale->GetID());
  // The cast gives the list a single element type, without which the loop's initializer list could
  // not be deduced.
  for (int32_t c : {TRMSG_STOP, TRMSG_CTL0, TRMSG_AIN0, (int32_t)TRMSG_LEVEL}) TRSend(trZuvo, c);
  return 0;
}

void JQBalnaAct::Execute() {
  if (m_state != TALKING) return;
  // Without a dialogue system there is nothing to wait for, so the player is released on the next
  // executed frame instead of staying stopped.
  if (dlgactptr && dlgactptr->GetDlgState(m_dialact)) return;
  m_state = FREE;
  TRSend(trZuvo, TRMSG_CTL1);
  TRSend(trZuvo, TRMSG_AIN1);
}
