// The hermit's speech choice and the areas it reads the player's place
// from (JQArea, registered with the hermit in hermit.cpp).
//
// Speeches are counted from the dialogue that the stage's first actor
// (the game state's "m_firstdialact", F) speaks next: speech r is that
// dialogue + r, stored as the next dialogue of the hermit's own actor. To
// take over actor F + k is to speak the dialogue that actor holds.
#include <cstdint>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/trutil.h"
#include "GAME/dialog/dialog.h"
#include "GAME/levels/mcountry/mcstep.h"
#include "GAME/levels/meeting/hermit.h"
#include "GAME/player/player.h"

namespace {

int32_t VarOf(int32_t actor) {
  const int32_t *v = JQActorDialogVar(actor);
  return v ? *v : 0;
}

}  // namespace

int JQArea::IsInside(VKBrick *b) {
  if (!b) return 0;
  const VKVect a = TRWorldPos(this), p = TRWorldPos(b);
  const VKBox &box = m_box.m_Value;
  return a.x + box.minx <= p.x && p.x <= a.x + box.maxx && a.y + box.miny <= p.y && p.y <= a.y + box.maxy &&
                 a.z + box.minz <= p.z && p.z <= a.z + box.maxz
             ? 1
             : 0;
}

int JQHermitAct::getareaidx(VKBrick *b) {
  if (!GetProps()) return 0;
  const VKPropIDList &list = T().m_arealist;
  for (int32_t k = 0; k < list.m_nCount; k++) {
    auto *area = TRBrickAs<JQArea>(list.m_pArray[k], JQArea::Factory()->m_nType);
    if (area && area->IsInside(b)) return k + 1;
  }
  return 0;
}

int JQHermitAct::selectspeak(int &next) {
  const int32_t F = gamestatep ? (int32_t)gamestatep->m_firstdialact : 0;
  const bool driver = dlgactptr != nullptr;
  const int32_t base = driver ? VarOf(F) : 0;
  const int32_t A = getareaidx(trZuvo);
  const int32_t G = gamestatep ? (int32_t)gamestatep->m_flags : 0;
  // The speech that actor F + k holds (0 without a driver).
  auto take = [&](int32_t k) { return driver ? VarOf(F + k) - base : 0; };

  int32_t r = 0;
  switch ((int32_t)m_subtype) {
    case 0:
      if (!(G & 0x1)) {
        r = (m_dflags & JQH_TALKED) ? 25 : 24;
        m_dflags |= JQH_TALKED;
      } else if (!(G & 0x20)) {
        r = A == 7 ? 29 : take(14);
      } else if (m_dflags & JQH_TALKED) {
        r = (G & 0x18) == 0x18 ? 28 : 27;
      } else {
        r = 26;
        m_dflags |= JQH_TALKED;
      }
      break;
    case 1:
      if (!(G & 0x1)) {
        r = 32;
        next = 8;
        JQMcTask(0);
        JQMcTask(1);
      } else if (!(m_dflags & JQH_TALKED)) {
        r = 33;
        m_dflags |= JQH_TALKED;
      } else {
        r = take(15);
      }
      break;
    case 2:
      if (!(G & 0x1))
        r = A == 7 ? 14 : (A == 8 ? 15 : 16);
      else if (!(G & 0x20))
        r = A == 7 ? 21 : take(13);
      else if (!(G & 0x40))
        r = 17;
      else if (!(G & 0x8))
        r = 18;
      else
        r = (G & 0x10) ? 20 : 19;
      break;
    case 3:
      if (G & 0x20)
        r = 16;
      else if (A == 1)
        r = 5;
      else if (A == 3)
        r = (G & 0x8) ? 8 : ((G & 0x2) ? 7 : 6);
      else if (A == 2)
        r = !(G & 0x1) ? 9 : ((G & 0x8) ? 11 : 10);
      else if (A == 4)
        r = !(G & 0x8) ? 12 : ((G & 0x10) ? 15 : 14);
      else if (A == 5 && !(G & 0x8))
        r = take(5);
      else if (A == 6)
        r = 19;
      else
        r = take(4);
      break;
    default: r = driver ? VarOf(m_dialact) - base : 0; break;
  }

  if (r < 0) {
    TRTrace("JQHermitAct %d: no speech", (int)GetID());
    return 0;
  }
  if (!driver) {
    TRTrace("JQHermitAct %d speech %d (dialogue none)", (int)GetID(), (int)r);
    return 1;
  }
  if (int32_t *v = JQActorDialogVar(m_dialact)) *v = base + r;
  TRTrace("JQHermitAct %d speech %d (dialogue %d)", (int)GetID(), (int)r, (int)(base + r));
  return 1;
}
