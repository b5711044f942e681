// The machine-country stage script, JQStageMcountryAct, and the stage's
// progress vocabulary that the script, the resistance characters
// (mcresist.h) and the stage sharks (mcshark.h) share.
//
// The act must be the first act of the level's game-state brick: the stage
// sharks find it there to report their deaths. At activation it restores
// the progress word from the stored "GameState" (the 4-byte word only),
// replays the dialogue of the progress made, completes the matching tasks,
// starts the shark alarm when the story has reached it (bit 0x200 without
// 0x1: the bricks of "m_ellen" activated, their templates kept active, the
// game state's "m_alert" 1 and the count of living alarm sharks set) and,
// once the fish are free (0x80000), swaps the fish templates of
// "m_fishtank" for those of "m_fishpalya". Each frame, once no alarm shark
// lives, a running alarm ends: bit 0x1, "m_alert" 0, dialogue +9. A fish
// of attack group 0x1000 or 0x2000 entering the owner's sensor zone sets
// bit 0x800 and starts dialogue +5 once (the zone's groups are cleared).
//
// Dialogue numbers are relative to the game state's "m_firstdialact" (see
// JQMcDialog). Without a game state the act only writes "NO GAMESTATE" to
// the render console at activation and does nothing else there.
//
// Trace ("game:" lines, besides the dialogue requests of mcstep.h):
//   JQStageMcountryAct ID: no game state in frame N
//   JQStageMcountryAct ID: flags F restored (found R) in frame N
//   JQStageMcountryAct ID: alarm with S sharks in frame N
//   JQStageMcountryAct ID: alarm over in frame N
//   JQStageMcountryAct ID: fish changer reached in frame N
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkfields.h"

// Bits of the game state's progress word on this stage.
enum : int32_t {
  JQMC_ALARMOVER = 0x1,    // the shark alarm is over
  JQMC_SONAR5 = 0x40,      // the player has learned the sonar of type 5
  JQMC_ALARM = 0x200,      // the story has reached the shark alarm
  JQMC_CHANGER = 0x800,    // the player has reached the fish-changer zone
  JQMC_GOODFISH = 0x1000,  // the right fish was brought to the resistance
  JQMC_FISHFREE = 0x80000, // the fish have left the tank
  JQMC_SPEAKING = 0x400000 // a resistance character is speaking
};
// The player's friendship bit of the sonar of type 5.
constexpr int32_t JQMC_FRIEND_SONAR5 = 0x20000000;
// The stage's dialogues, relative to the game state's first dialogue.
enum : int32_t {
  JQMC_DLG_CHANGER = 5, JQMC_DLG_GOODFISH = 6, JQMC_DLG_WRONGFISH = 7, JQMC_DLG_ALARM = 8,
  JQMC_DLG_ALARMOVER = 9, JQMC_DLG_SECONDPATH = 10, JQMC_DLG_PATHEND = 11, JQMC_DLG_LESSON = 12
};

#define JQ_STAGE_MCOUNTRY_FIELDS(X) \
  X(VKPropIDList, m_ellen)          \
  X(VKPropIDList, m_fishtank)       \
  X(VKPropIDList, m_fishpalya)

class JQStageMcountryAct : public VKAct {
 public:
  int32_t m_sharknum = 0;  // alarm sharks still alive

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override {}
  void Execute() override;
  void OnAutoCollision(VKColiInfo *info, int side) override;
  void OnRestore(int) override;
};

class JQStageMcountryActProps : public VKActProps {
 public:
  JQ_STAGE_MCOUNTRY_FIELDS(VK_FIELD_DECLARE)
};

using JQStageMcountryActFactory = VKActFactoryOf<JQStageMcountryAct, JQStageMcountryActProps>;
extern JQStageMcountryActFactory JQStageMcountryActFactoryInstance;
