// The meeting stage script: JQStageMeetingAct.
//
// It waits until the story reaches the globe change (bit 0x8 of the game
// state's progress word, set by other level objects). From then on, in
// state 0, it completes task 6 every frame, switches the music to track 77
// on the first counted frame and requests the globe-change conversation
// (dialogue +5) while its counter is below "m_atttime". When the counter
// reaches "m_atttime" the invasion begins (state 1): bit 0x2 is set, the
// invasion conversation (dialogue +4) is requested and the counter starts
// at "m_delaytime", so that the first invader comes on the next frame.
// Every "m_delaytime" frames one brick of "m_ellen" is activated (its
// template keeps the active bit, so the brick is active whenever it is
// made again) with another request of dialogue +4; after the last one the
// script is done (state 2).
//
// Dialogue numbers are relative to the game state's "m_firstdialact" (0
// without a game state) and requested through JQMcDialog (mcstep.h): the
// driver refuses a request while another talk runs, so a request made each
// frame takes effect once the driver is free. At activation the player
// camera's position and angle easing are kept in the game state ("m_pi",
// "m_ai"). The counter is shown on the debug text overlay at (300, 200).
//
// "m_atttime" and "m_delaytime" have no default and start at 0: a phase
// of 0 frames (or 1) requests no globe-change conversation, the first
// counted frame already starts the invasion; a delay of 0 or 1 lets one
// invader in each frame. An empty "m_ellen" ends the script as soon as the
// invasion starts; an id without a brick uses up its turn (traced).
//
// Trace ("game:" lines): the state changes (statetrace.h, "m_state"), the
// dialogue requests (mcstep.h) and
//   JQStageMeetingAct ID: music 77 in frame N
//   JQStageMeetingAct ID: invader K (id X) in frame N
//   JQStageMeetingAct ID: invader K (id X) missing in frame N
//   JQStageMeetingAct ID: no invaders in frame N
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkfields.h"

#define JQ_STAGE_MEETING_FIELDS(X) \
  X(VKPropInt, m_atttime)          \
  X(VKPropInt, m_delaytime)        \
  X(VKPropIDList, m_ellen)

class JQStageMeetingAct : public VKAct {
 public:
  enum : int32_t { WAITING = 0, INVASION = 1, DONE = 2 };
  // The progress bits: the globe change has begun, the invasion has begun.
  static constexpr int32_t kGlobeBit = 0x8, kInvasionBit = 0x2;
  // The globe-change and invasion conversations (relative dialogue numbers),
  // the task completed during the globe change and its music track.
  static constexpr int32_t kGlobeDialog = 5, kInvasionDialog = 4, kGlobeTask = 6, kGlobeMusic = 77;

  int32_t m_count = 0;
  int32_t m_actellen = 0;
  int32_t m_state = WAITING;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override {}
  void Execute() override;

 private:
  void Wait();
  void Invade();
};

class JQStageMeetingActProps : public VKActProps {
 public:
  JQ_STAGE_MEETING_FIELDS(VK_FIELD_DECLARE)
};

using JQStageMeetingActFactory = VKActFactoryOf<JQStageMeetingAct, JQStageMeetingActProps>;
extern JQStageMeetingActFactory JQStageMeetingActFactoryInstance;
