// The meeting stage script.
#include "GAME/levels/meeting/meetstage.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/dmisc.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/statetrace.h"
#include "GAME/levels/mcountry/mcstep.h"
#include "GAME/player/camera.h"
#include "VK/vksound.h"

// Runs the stage as a three-state machine stepped once per Execute: Wait counts the globe phase up
// to its limit, then Invade walks the brick list one entry per delay until the script is done.
// Both phases count in m_count, so each hand-over has to leave it at the value the next step
// expects. OnActivate resets counter, list cursor and state together, so a new activation replays
// the script from the start.
JQStageMeetingActFactory JQStageMeetingActFactoryInstance("JQStageMeetingAct");
VK_REGISTER_TEMPLATE_FIELDS(JQStageMeetingAct, JQ_STAGE_MEETING_FIELDS)

VKActFactory *JQStageMeetingAct::GetActFactory() { return &JQStageMeetingActFactoryInstance; }
VKActFactory *JQStageMeetingAct::Factory() { return &JQStageMeetingActFactoryInstance; }

namespace {

const JQStageMeetingActProps &Meeting(const JQStageMeetingAct *a) {
  return *static_cast<const JQStageMeetingActProps *>(a->GetProps());
}

}  // namespace

void JQStageMeetingAct::OnActivate() {
  m_count = 0;
  m_actellen = 0;
  TRSetState(this, m_state, WAITING, "m_state");
  // The player camera's easing is kept while the level's side camera works.
  if (trZuvoCameraControl && gamestatep) {
    gamestatep->m_pi = (float)trZuvoCameraControl->m_PosInflex;
    gamestatep->m_ai = (float)trZuvoCameraControl->m_AngInflex;
  }
}

void JQStageMeetingAct::Wait() {
  JQGameState *gs = gamestatep;
  // Nothing is counted before the bit is set, so m_count is still 0 on the first frame that passes
  // here and the music starts only once.
  if (!gs || !((int32_t)gs->m_flags & kGlobeBit)) return;
  JQMcTask(kGlobeTask);
  if (m_count == 0) {
    if (vkSoundSystem) vkSoundSystem->FadeOutStartMusic(kGlobeMusic);
    TRTrace("JQStageMeetingAct %d: music %d", (int)GetID(), (int)kGlobeMusic);
  }
  const JQStageMeetingActProps &t = Meeting(this);
  m_count++;
  // The counter has already been raised: with m_atttime 3, counts 1 and 2 request the talk and
  // count 3 starts the invasion instead.
  if (m_count < (int32_t)t.m_atttime) JQMcDialog(kGlobeDialog);
  // A phase of 0 frames or less ends on the first counted frame as well.
  if (m_count >= (int32_t)t.m_atttime) {
    gs->m_flags = (int32_t)gs->m_flags | kInvasionBit;
    TRSetState(this, m_state, INVASION, "m_state");
    m_count = t.m_delaytime;
    JQMcDialog(kInvasionDialog);
  }
}

void JQStageMeetingAct::Invade() {
  const JQStageMeetingActProps &t = Meeting(this);
  const int32_t n = t.m_ellen.m_nCount;
  if (n <= 0) {
    // Nobody to let in: the script is done at once.
    TRTrace("JQStageMeetingAct %d: no invaders", (int)GetID());
    TRSetState(this, m_state, DONE, "m_state");
    return;
  }
  // With m_delaytime 30 the preset counter becomes 31 and passes at once; after the reset to 0
  // below, the next invader takes 30 more frames.
  m_count++;
  if (m_count < (int32_t)t.m_delaytime) return;
  JQMcDialog(kInvasionDialog);
  const int32_t id = m_actellen < n ? t.m_ellen.m_pArray[m_actellen] : 0;
  if (VKBrick *b = TRBrickOf(id)) {
    b->Activate();
    // Made again later, the brick starts active.
    if (VKBrickProps *bt = b->GetProps()) bt->SetFlag(VKF_ACTIVE);
    TRTrace("JQStageMeetingAct %d: invader %d (id %d)", (int)GetID(), (int)m_actellen, (int)id);
  } else {
    TRTrace("JQStageMeetingAct %d: invader %d (id %d) missing", (int)GetID(), (int)m_actellen, (int)id);
  }
  m_count = 0;
  // The cursor moves on for a missing brick too, so a bad id cannot stall the script.
  m_actellen++;
  if (m_actellen >= n) TRSetState(this, m_state, DONE, "m_state");
}

void JQStageMeetingAct::Execute() {
  if (!GetProps()) return;
  switch (m_state) {
    case WAITING: Wait(); break;
    case INVASION: Invade(); break;
    default: break;
  }
  if (debugptr) debugptr->ShowDec(300, 200, m_count);
}
