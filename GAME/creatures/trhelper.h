// TRHelperDaroder: the story act of the helper dolphin of the sunken city.
// It does not move the dolphin: it steers the dolphin's behaviour act
// (DelfinAnim: status, goal, movement base) and its talks (the next
// dialogue of the dolphin's dialogue actor), and keeps its progress in bits
// of the player's songs word:
//   0x40000 the shark tank is cleared, 0x80000 the octopus is opened,
//   0x200000 the helper has shown the way (kept in memory; it reaches the
//   storage with the next store of "Songs"), 0x10000000 it reached the cave.
//
// The story (m_Status): 0 waits for the shark tank, then for a talk;
// 1 guides along its path, then waits at the entry; 2 follows the player
// to the cave; 3 stays at the cave and calls the player (a 'SONR' without
// payload to its own brick) at the catch point; 6 talks there; 4 caught by
// the octopus (set by the octopus), 7 held, 5 released (set by the octopus).
// At activation the story resumes from the songs word.
//
// Each frame it hands itself and its brick to the octopus act (m_OctoAct),
// and in state 3 it tells the octopus that it is near and where.
//
// Trace: the kit's state line for "m_Status", and the render console's
//   Satus Changed to:N
//   Satus Changed to:6 Dialog:D
#pragma once
#include <cstdint>

#include "GAME/core/storyflags.h"
#include "GAME/dialog/dialog.h"
#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"

class DelfinAnim;
class Octopus;

// The bits of the songs word the helper reads and writes are the story
// flags' (storyflags.h): TRSTORY_SHARKTANK, TRSTORY_OCTOPUS,
// TRSTORY_OCTOPUS_SCENE, TRSTORY_HELPER_SHOWN and TRSTORY_HELPER_CAVE.

#define TR_HELPERDARODER_FIELDS(X) \
  X(VKPropID, m_Entry, 0)          \
  X(VKPropID, m_Cave, 0)           \
  X(VKPropID, m_Catch, 0)          \
  X(VKPropID, m_Stone, 0)          \
  X(VKPropID, m_StoneAct, 0)       \
  X(VKPropID, m_OctoAct, 0)        \
  X(VKPropID, m_DaroderAct, 0)     \
  X(VKPropDialogList, m_Dialog1, 0)

class TRHelperDaroderProps : public VKActProps {
 public:
  TR_HELPERDARODER_FIELDS(VK_FIELD_DECLARE)
  TRHelperDaroderProps();
};

class TRHelperDaroder : public VKAct {
 public:
  enum : int32_t { WAITING = 0, GUIDING = 1, FOLLOWING = 2, AT_CAVE = 3, CAUGHT = 4, RELEASED = 5, TALKING = 6,
                   HELD = 7 };

  VKHandleRef<DelfinAnim> m_DaroderAct;  // the dolphin act, looked up at activation
  int32_t m_Status = 0;
  int32_t m_Speak = 0;
  int32_t m_SpeakPrev = 0;
  VKPropDialogActorList m_DialogActor;  // the dolphin's dialogue actor at activation

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;

 private:
  void Step(const TRHelperDaroderProps &t, DelfinAnim *d, Octopus *o);
  void SetStatus(int32_t s);
};

using TRHelperDaroderFactory = VKActFactoryOf<TRHelperDaroder, TRHelperDaroderProps>;
extern TRHelperDaroderFactory TRHelperDaroderFactoryInstance;
