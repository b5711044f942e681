// The machine-country stage script.
#include "GAME/levels/mcountry/mcstage.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamestate.h"
#include "GAME/levels/mcountry/mcstep.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkprim.h"
#include "VK/vkrender.h"
#include "VK/vksstor.h"

// Keeps the progress of the stage in the bits of the game state's m_flags. OnActivate reads the
// stored word and replays what its bits stand for: dialogues, tasks, the player's sonar, the alarm
// sharks and the fish templates. During an alarm m_sharknum and the game state's m_alert work
// together: each dying shark lowers the count, and Execute closes the alarm once none is left. The
// collision handler records that the fish changer was reached.
JQStageMcountryActFactory JQStageMcountryActFactoryInstance("JQStageMcountryAct");
VK_REGISTER_TEMPLATE_FIELDS(JQStageMcountryAct, JQ_STAGE_MCOUNTRY_FIELDS)

VKActFactory *JQStageMcountryAct::GetActFactory() { return &JQStageMcountryActFactoryInstance; }
VKActFactory *JQStageMcountryAct::Factory() { return &JQStageMcountryActFactoryInstance; }

namespace {

void TemplateActive(int32_t id, bool on) {
  VKBaseProps *t = vkpGame ? vkpGame->GetMapObj(id) : nullptr;
  // An unknown id is reported and skipped, so the caller's loop goes on with the rest of its list.
  if (!t) {
    VKRenderConsole__PutText("NO FISHPRP FOUND\n");
    return;
  }
  if (on)
    t->SetFlag(VKF_ACTIVE);
  else
    t->ClrFlag(VKF_ACTIVE);
}

}  // namespace

void JQStageMcountryAct::OnActivate() {
  JQGameState *gs = gamestatep;
  if (!gs) {
    VKRenderConsole__PutText("NO GAMESTATE");
    TRTrace("JQStageMcountryAct %d: no game state", (int)GetID());
    return;
  }
  const auto &t = *static_cast<const JQStageMcountryActProps *>(GetProps());

  // The stored block holds the progress word first; only that word is read.
  VKRenderConsole__PutText("GAME BEFORE RESTORE:%x\n", (unsigned)(int32_t)gs->m_flags);
  int32_t word = 0;
  const int found = vkStorage.Restore("GameState", 2, &word, (int32_t)sizeof word);
  // When nothing was stored the word stays out of use and the flags keep their present value.
  if (found) gs->m_flags = word;
  VKRenderConsole__PutText("FIND:%d\n", found);
  VKRenderConsole__PutText("GAME RESTORE:%x\n", (unsigned)(int32_t)gs->m_flags);
  TRTrace("JQStageMcountryAct %d: flags %x restored (found %d)", (int)GetID(), (unsigned)(int32_t)gs->m_flags,
          found);

  // Reads the flags afresh on every call, because the sonar step below adds a bit on the way.
  auto flags = [gs]() { return (int32_t)gs->m_flags; };
  if (flags() & JQMC_CHANGER) {
    VKRenderConsole__PutText("WISE ELOTTE:%d\n", (int)(int32_t)gs->m_firstdialact);
    VKRenderConsole__PutText("FISH CHANGER:%d\n", (int)JQMC_DLG_CHANGER);
    JQMcDialog(JQMC_DLG_CHANGER);
    VKRenderConsole__PutText("WISE UTANA:%d\n", (int)(int32_t)gs->m_firstdialact);
  }
  if (flags() & JQMC_GOODFISH) JQMcDialog(JQMC_DLG_GOODFISH);
  // Either mark is enough, the progress bit or the player's friendship bit, and the block then
  // sets both. Without a player act only the dialogue is requested.
  if ((flags() & JQMC_SONAR5) || (TRPlayerSongs() & JQMC_FRIEND_SONAR5)) {
    JQMcDialog(JQMC_DLG_LESSON);
    if (trZuvoAct) {
      trZuvoAct->m_SongsFriends |= JQMC_FRIEND_SONAR5;
      trZuvoAct->m_SonarType = 5;
      gs->m_flags = flags() | JQMC_SONAR5;
    } else {
      VKRenderConsole__PutText("NO TRZUVOACT\n");
    }
  }
  if (flags() & JQMC_ALARM) {
    JQMcDialog(JQMC_DLG_ALARM);
    for (int32_t n = 0; n <= 6; n++) JQMcTask(n);
    // An unfinished alarm is started again with its sharks; a finished one only gets its dialogue
    // and the later tasks 7 to 9.
    if (!(flags() & JQMC_ALARMOVER)) {
      gs->m_alert = 1;
      m_sharknum = t.m_ellen.m_nCount;
      for (int32_t i = 0; i < t.m_ellen.m_nCount; i++) {
        VKBrick *b = TRBrickOf(t.m_ellen.m_pArray[i]);
        if (!b) continue;
        b->Activate();
        // The template is marked as well as the live brick.
        if (VKBaseProps *bt = b->GetProps()) bt->SetFlag(VKF_ACTIVE);
      }
      TRTrace("JQStageMcountryAct %d: alarm with %d sharks", (int)GetID(), (int)m_sharknum);
    } else {
      JQMcDialog(JQMC_DLG_ALARMOVER);
      for (int32_t n = 7; n <= 9; n++) JQMcTask(n);
    }
  }
  if (flags() & JQMC_FISHFREE) {
    for (int32_t i = 0; i < t.m_fishtank.m_nCount; i++) TemplateActive(t.m_fishtank.m_pArray[i], false);
    for (int32_t i = 0; i < t.m_fishpalya.m_nCount; i++) TemplateActive(t.m_fishpalya.m_pArray[i], true);
  }
}

void JQStageMcountryAct::Execute() {
  if (m_sharknum > 0) return;
  JQGameState *gs = gamestatep;
  if (!gs || !(int32_t)gs->m_alert) return;
  gs->m_flags = (int32_t)gs->m_flags | JQMC_ALARMOVER;
  // Clearing m_alert makes the end of an alarm run once; later frames return at the test above.
  gs->m_alert = 0;
  TRTrace("JQStageMcountryAct %d: alarm over", (int)GetID());
  JQMcDialog(JQMC_DLG_ALARMOVER);
}

void JQStageMcountryAct::OnAutoCollision(VKColiInfo *info, int) {
  if (!info || !info->attack.prim || !info->sensor.prim) return;
  const int32_t common = (int32_t)info->attack.prim->m_AttackGroup & (int32_t)info->sensor.prim->m_SensorGroup;
  if (!(common & 0x3000)) return;
  if (gamestatep) gamestatep->m_flags = (int32_t)gamestatep->m_flags | JQMC_CHANGER;
  TRTrace("JQStageMcountryAct %d: fish changer reached", (int)GetID());
  JQMcDialog(JQMC_DLG_CHANGER);
  // Takes both fish bits out of the sensor so that the changer answers once: 0x3002 becomes 0x2.
  // The brick's combined groups are then recomputed from the new value.
  info->sensor.prim->m_SensorGroup = (int32_t)info->sensor.prim->m_SensorGroup & ~0x3000;
  if (VKBrick *o = GetOwner()) {
    o->CalcPrimGroups();
    o->InvalidatePos(0);
  }
}

void JQStageMcountryAct::OnRestore(int) {
  // Selects sonar 5 again for a player who has already learnt it; others keep their type.
  if (trZuvoAct && (TRPlayerSongs() & JQMC_FRIEND_SONAR5)) trZuvoAct->m_SonarType = 5;
}
