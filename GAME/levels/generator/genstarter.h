// The generator stage's starter (JQGenStarterAct) and whale (JQBalnaAct).
//
// The starter, every executed frame:
//  - the level exit: the act "m_load" sits on a range brick (a
//    TRActivatorSphere, whose "m_Range" is the range; any other brick
//    gives no exit test); while the player's world position is strictly
//    within the range of that brick's world position the exit act is
//    activated (persisting) and the brick's current first child is marked
//    for deletion, with local sound 5 following it (range 200, volume 1);
//  - the player's area: the game state's "m_zuvoarea" is kept up to date
//    with the signal doors' answers for the player's position (GetArea).
// A touch of the starter's owner (its attacking primitive with group 0x10
// in common with the other's sensor group) once the game state has both
// "m_tempresig" and "m_tempfanatic" set and the whale met (bit 0x10 of
// "m_flags") starts the generator movie "m_movie" (persisting), plays
// local sound 5 on the owner and clears group 0x10 from that attacking
// primitive, so that it happens once. "m_dobolok", "m_swi" and "m_ajtok"
// are kept with the level and not read.
//
// The whale talks when hit by sonar (JQBalnaHnd: 'SONR' answers 0, other
// codes -1): unless it already talks, it completes task 10, starts the
// stage's whale dialogue (actor F + 16, F the game state's
// "m_firstdialact"), counts "m_tempdoor" up and marks itself met (bit 0x10)
// the first time, then asks for its own actor "m_dialact" with a farewell
// sound (refused while the first runs) and stops the player ('STOP',
// 'CTL0', 'AIN0', 17). While its own actor talks it waits; then it gives
// the player back his control ('CTL1', 'AIN1').
// Trace ("game:" lines):
//   JQGenStarterAct ID: exit reached in frame N
//   JQGenStarterAct ID: generator started in frame N
//   JQBalnaAct ID: talks in frame N
#pragma once
#include <cstdint>

#include "GAME/dialog/dialog.h"
#include "VK/actlib.h"
#include "VK/vkfields.h"

class VKBrick;
struct VKColiInfo;

#define JQ_GENSTARTER_FIELDS(X)  \
  X(VKPropIDList, m_dobolok)     \
  X(VKPropID, m_swi, 0)          \
  X(VKPropIDList, m_ajtok)       \
  X(VKPropID, m_movie, 0)        \
  X(VKPropID, m_load, 0)

class JQGenStarterAct : public VKAct {
 public:
  // The local sound of the exit and of the start, its range and volume.
  static constexpr int32_t kSound = 5;
  static constexpr float kSoundRange = 200.0f, kSoundVolume = 1.0f;
  // The group a touch must share.
  static constexpr int32_t kTouchGroup = 0x10;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override {}
  void OnDeactivate() override {}
  void Execute() override;
  void OnAutoCollision(VKColiInfo *info, int side) override;
};

class JQGenStarterActProps : public VKActProps {
 public:
  JQ_GENSTARTER_FIELDS(VK_FIELD_DECLARE)
  JQGenStarterActProps();
};

#define JQ_BALNA_FIELDS(X) X(VKPropDialogActorList, m_dialact, 0)

class JQBalnaAct : public VKAct {
 public:
  enum : int32_t { FREE = 0, TALKING = 1 };
  // The stage's whale dialogue (F + kStageActor), its task, its met bit.
  static constexpr int32_t kStageActor = 16, kTask = 10, kMetBit = 0x10;

  JQ_BALNA_FIELDS(VK_FIELD_DECLARE)
  int32_t m_state = FREE;

  JQBalnaAct();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override {}
  void Execute() override;
};

class JQBalnaActProps : public VKActProps {
 public:
  JQ_BALNA_FIELDS(VK_FIELD_DECLARE)
  JQBalnaActProps();
};

int32_t JQBalnaHnd(VKBrick *brick, int32_t code, float *args);

using JQGenStarterActFactory = VKActFactoryOf<JQGenStarterAct, JQGenStarterActProps>;
using JQBalnaActFactory = VKActFactoryOf<JQBalnaAct, JQBalnaActProps>;
extern JQGenStarterActFactory JQGenStarterActFactoryInstance;
extern JQBalnaActFactory JQBalnaActFactoryInstance;
