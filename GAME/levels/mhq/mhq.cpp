// The headquarters stage script.
#include "GAME/levels/mhq/mhq.h"

#include "GAME/core/dmisc.h"
#include "GAME/core/gamestate.h"

// Each executed frame takes one off a positive m_alert before showing it, so a counter set to 60
// first appears as 59 and rests at 0.
JQStageMHQActFactory JQStageMHQActFactoryInstance("JQStageMHQAct");

VKActFactory *JQStageMHQAct::GetActFactory() { return &JQStageMHQActFactoryInstance; }
VKActFactory *JQStageMHQAct::Factory() { return &JQStageMHQActFactoryInstance; }

void JQStageMHQAct::Execute() {
  if (!gamestatep) return;
  if (gamestatep->m_alert > 0) gamestatep->m_alert = gamestatep->m_alert - 1;
  if (debugptr) debugptr->ShowDec(300, 200, gamestatep->m_alert);
}
