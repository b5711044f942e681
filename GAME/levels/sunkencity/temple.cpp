// The temple's timed scenes.
#include "GAME/levels/sunkencity/temple.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/levelscript.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trmicro.h"
#include "GAME/player/camera.h"
#include "VK/vkgame.h"
#include "VK/vkmodel.h"
#include "VK/vksfx.h"

// Runs three kinds of scripted scene by switching other objects on and off by id, with waits
// counted in frames. OnActivate puts an act back to its first step; from then on Execute either
// spends a frame of the current wait or performs one step and stores the length of the next wait
// in m_Duration. Object ids and wait lengths come from the act's template, while progress is kept
// in the act itself. The terrarium act also writes to its template, to remember that its projector
// has been used.
WvTempleProjectorActFactory WvTempleProjectorActFactoryInstance("WvTempleProjectorAct", VKModel::Factory);
WvTerrariumActFactory WvTerrariumActFactoryInstance("WvTerrariumAct");
WvRandomActFactory WvRandomActFactoryInstance("WvRandomAct");

// The same field list macro declares the members in the header, sets their defaults in the
// constructor below and registers them here, so a field added to the macro reaches all three
// places.
VK_REGISTER_TEMPLATE_FIELDS(WvTempleProjectorAct, TR_TEMPLE_PROJECTOR_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(WvTerrariumAct, TR_TERRARIUM_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(WvRandomAct, TR_RANDOM_ACT_FIELDS)

WvTempleProjectorActProps::WvTempleProjectorActProps() { TR_TEMPLE_PROJECTOR_FIELDS(VK_FIELD_DEFAULT) }
WvTerrariumActProps::WvTerrariumActProps() { TR_TERRARIUM_FIELDS(VK_FIELD_DEFAULT) }
WvRandomActProps::WvRandomActProps() { TR_RANDOM_ACT_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *WvTempleProjectorAct::GetActFactory() { return &WvTempleProjectorActFactoryInstance; }
VKActFactory *WvTerrariumAct::GetActFactory() { return &WvTerrariumActFactoryInstance; }
VKActFactory *WvRandomAct::GetActFactory() { return &WvRandomActFactoryInstance; }

namespace {

// The camera point's drawing switch.
void Drawing(int32_t id, int32_t on) {
  // An id that is 0 or names some other kind of brick gives no pointer here, and the switch is
  // skipped while the scene's timing goes on unchanged.
  if (auto *p = TRBrickAs<TRCamDrawPoint>(id, TRCamDrawPoint::Factory()->m_nType)) p->m_Drawing = on;
}

// Random below n: one draw of the engine generator modulo n; 0 (no draw)
// for n 0.
int32_t RandomBelow(int32_t n) { return n ? VKNextRandom() % n : 0; }

}  // namespace

// --- WvTempleProjectorAct -----------------------------------------------------------------

void WvTempleProjectorAct::OnActivate() {
  TRSetState(this, m_Status, -1, "m_Status");
  m_Duration = 0;
  if (VKBrick *owner = GetOwner()) TRResidentOwner(owner, true);
}

void WvTempleProjectorAct::Execute() {
  const auto &t = VKTemplateOf<WvTempleProjectorActProps>(this, WvTempleProjectorActFactoryInstance);
  // A wait of N puts the next step N + 1 frames later, because the frame that finds 0 is a frame
  // of its own. With the defaults the eight waits add up to 430, and the eight stepping frames
  // make it 438.
  if (!TRWaitDone(m_Duration)) return;
  int32_t next = m_Status;
  switch (m_Status) {
    case -1:
      TRSendPlayer(TRMSG_CTL0);
      TRSendPlayer(TRMSG_STOP);
      Drawing(t.m_CameraPoint, 1);
      m_Duration = t.m_CameraDuration, next = 0;
      break;
    case 0:
      TRActivateId(t.m_DarkAction);
      m_Duration = t.m_DarkDuration, next = 1;
      break;
    case 1:
      TRActivateId(t.m_Projector);
      m_Duration = t.m_ProjectorDuration, next = 2;
      break;
    case 2:
      TRActivateId(t.m_Model);
      m_Duration = t.m_ModelDuration, next = 3;
      break;
    case 3:
      TRActivateId(t.m_FadeOutAction);
      m_Duration = t.m_FadeOutDuration, next = 4;
      break;
    case 4:
      TRDeactivateId(t.m_Model);
      TRDeactivateId(t.m_Projector);
      m_Duration = t.m_ProjectorDuration, next = 5;
      break;
    case 5:
      TRActivateId(t.m_LightAction);
      m_Duration = t.m_DarkDuration, next = 6;
      break;
    case 6:
      Drawing(t.m_CameraPoint, 0);
      m_Duration = t.m_CameraDuration, next = 7;
      break;
    case 7:
      // Undoes what OnActivate and state -1 did to the owner and the player. The early return
      // leaves m_Status at 7; the next OnActivate sets it back to -1.
      if (VKBrick *owner = GetOwner()) TRResidentOwner(owner, false);
      TRSendPlayer(TRMSG_CTL1);
      ClrFlag(VKF_ACTIVE);
      if (VKActProps *p = GetProps()) p->ClrFlag(VKF_ACTIVE);
      TRTrace("WvTempleProjectorAct %d ends", (int)m_nID);
      return;
    default:
      return;
  }
  TRSetState(this, m_Status, next, "m_Status");
}

// --- WvTerrariumAct -----------------------------------------------------------------------

void WvTerrariumAct::OnActivate() {
  TRSetState(this, m_Status, -1, "m_Status");
  m_Duration = 0;
}

void WvTerrariumAct::OnDeactivate() {
  const auto &t = VKTemplateOf<WvTerrariumActProps>(this, WvTerrariumActFactoryInstance);
  // State -1 starts this sound looping and no step of Execute ends it, so it has to be stopped
  // here.
  if (auto *s = TRBrickAs<VKSound>(t.m_StartSound, VKSoundFactoryInstance.m_nType)) s->StopSound();
}

void WvTerrariumAct::Execute() {
  auto *t = TRTemplateAs<WvTerrariumActProps>(this, WvTerrariumActFactoryInstance);
  // State 3 is the finished state: nothing more is done until OnActivate sets -1 again.
  if (!t || m_Status == 3 || !TRWaitDone(m_Duration)) return;
  const VKPropIDList &list = t->m_TerrariumAction;
  switch (m_Status) {
    case -1:
      // The zero is written to the template, not to the act, so it survives a new activation and
      // the projector is not switched on a second time.
      if (t->m_Projector != 0) {
        TRActivateTemplate(t->m_Projector);
        t->m_Projector = 0;
      }
      TRPlaySound(t->m_StartSound, 1);
      TRActivateId(t->m_LightAction);
      m_Duration = t->m_DarkDuration;
      TRSetState(this, m_Status, 0, "m_Status");
      break;
    case 0:
      for (int32_t i = 0; i < list.m_nCount; i++) TRActivateId(TRListId(list, i));
      m_Duration = t->m_ActionDuration;
      TRSetState(this, m_Status, 1, "m_Status");
      break;
    case 1:
      for (int32_t i = 0; i < list.m_nCount; i++) TRDeactivateId(TRListId(list, i));
      TRActivateId(t->m_DarkAction);
      m_Duration = t->m_DarkDuration;
      TRSetState(this, m_Status, 2, "m_Status");
      break;
    case 2:
      ClrFlag(VKF_ACTIVE);
      TRSetState(this, m_Status, 3, "m_Status");
      break;
    default:
      break;
  }
}

// --- WvRandomAct --------------------------------------------------------------------------

void WvRandomAct::OnActivate() {
  const auto &t = VKTemplateOf<WvRandomActProps>(this, WvRandomActFactoryInstance);
  const int32_t n = t.m_ActionList.m_nCount;
  // An empty list has no index to choose, and a count of 0 would also make RandomBelow return 0 as
  // if object 0 existed.
  if (n <= 0) {
    ClrFlag(VKF_ACTIVE);
    return;
  }
  // This start index is only the point the first choice counts from; its object is not switched on
  // here. In a list of 5 without m_RandomFlag, a start at 1 makes object 3 the first one on.
  m_Act = RandomBelow(n);
  m_Duration = RandomBelow(t.m_DelayRndDuration);
  m_Delay = 1;
}

void WvRandomAct::Execute() {
  const auto &t = VKTemplateOf<WvRandomActProps>(this, WvRandomActFactoryInstance);
  const int32_t n = t.m_ActionList.m_nCount;
  if (n <= 0) {
    ClrFlag(VKF_ACTIVE);
  } else if (m_Duration != 0) {
    m_Duration--;
  } else if (m_Delay == 1) {
    m_Delay = 0;
    // With m_RandomFlag the draw gives 1 to n and n wraps to 0, so each index can come up: for n =
    // 4, draws 0, 1, 2, 3 give 1, 2, 3, 0. Without it the index goes up by 2: for n = 5, from 0 it
    // runs 2, 4, then 6 wraps to 0.
    int32_t next = (int32_t)t.m_RandomFlag != 0 ? RandomBelow(n) + 1 : m_Act + 2;
    if (next >= n) next = 0;
    TRSetState(this, m_Act, next, "m_Act");
    TRActivateId(TRListId(t.m_ActionList, m_Act));
    m_Duration = t.m_ActionDuration + RandomBelow(t.m_ActionRndDuration);
  } else {
    m_Delay = 1;
    // m_Act still holds the object switched on in the other branch; it changes only when the next
    // one is chosen, after this delay.
    TRDeactivateId(TRListId(t.m_ActionList, m_Act));
    m_Duration = t.m_DelayDuration + RandomBelow(t.m_DelayRndDuration);
  }
}

void WvRandomAct::OnDeactivate() {
  const auto &t = VKTemplateOf<WvRandomActProps>(this, WvRandomActFactoryInstance);
  // Switches the current object off so that it does not stay on after the act stops. Between two
  // objects this merely repeats the switch-off already done.
  if (t.m_ActionList.m_nCount > 0) TRDeactivateId(TRListId(t.m_ActionList, m_Act));
}
