// The machine stage's puzzle devices.
//
// JXMhqGepSwitch (on any brick) is a machine switch: a sonar hit turns the
// acts of "lista" off (the "glowred" act shown), the next turns them on
// again ("glowgreen" shown); each change locks the switch for 60 frames.
// The switch answers 'SONR' with 0, other codes with -1.
//
// JXMhqLian (on a model) is a vine: a power-sonar hit while its machine
// switch ("switchid") is off rewires that switch's "lista" in its template
// (the "lrangid" entry removed, "rangid" becomes "rotid", "rang2id"
// becomes "rot2id"), fades the vine out over 60 frames and deletes it,
// starts the game state's dialogue + 5 and sets game-state bit 0x100000.
// A hit while the switch is on (or missing) is forgotten. It answers 1 to
// an accepted hit, -1 otherwise.
//
// JQMhqMainAct sets the player's stamp mode ("m_stampflags") at its
// activation. The brick JQMhqSwitcherWatch watches the switches of
// "switcher": while the player has a stamp mode (1 or 2) it starts the
// game state's dialogue + 6 / + 7 when some switch turns on and + 8 / + 9
// when none is on any more; its first frame with a stamp mode always tells
// the present situation.
//
// Trace ("game:" lines): the state changes (statetrace.h).
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkbricks.h"
#include "VK/vkfields.h"

// --- the machine switch -----------------------------------------------------------------

#define JX_MHQGEPSWITCH_FIELDS(X) \
  X(VKPropIDList, lista)          \
  X(VKPropID, glowred, 0)         \
  X(VKPropID, glowgreen, 0)

class JXMhqGepSwitchProps : public VKActProps {
 public:
  JX_MHQGEPSWITCH_FIELDS(VK_FIELD_DECLARE)
  JXMhqGepSwitchProps();
};

class JXMhqGepSwitch : public VKAct {
 public:
  enum : int32_t { ON = 0, TURNING_OFF = 1, OFF = 2, TURNING_ON = 3 };
  static constexpr int32_t kLockout = 60;

  int32_t state = ON;
  int32_t count = 0;  // frames of lockout left

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};

using JXMhqGepSwitchFactory = VKActFactoryOf<JXMhqGepSwitch, JXMhqGepSwitchProps>;
extern JXMhqGepSwitchFactory JXMhqGepSwitchFactoryInstance;

int32_t JXMhqGepSwitchHnd(VKBrick *brick, int32_t code, float *args);

// --- the vine ---------------------------------------------------------------------------

#define JX_MHQLIAN_FIELDS(X) \
  X(VKPropID, switchid, 0)   \
  X(VKPropID, lrangid, 0)    \
  X(VKPropID, rangid, 0)     \
  X(VKPropID, rotid, 0)      \
  X(VKPropID, rang2id, 0)    \
  X(VKPropID, rot2id, 0)

class JXMhqLianProps : public VKActProps {
 public:
  JX_MHQLIAN_FIELDS(VK_FIELD_DECLARE)
  JXMhqLianProps();
};

class JXMhqLian : public VKAct {
 public:
  enum : int32_t { WAITING = 0, HIT = 1, FADING = 2 };
  static constexpr int32_t kFadeFrames = 60;
  static constexpr int32_t kDoneFlag = 0x100000;  // of the game state's flags

  int32_t state = WAITING;
  int32_t count = 0;
  float alpha = 1.0f;

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
  void OnDeactivate() override {}
};

using JXMhqLianFactory = VKActFactoryOf<JXMhqLian, JXMhqLianProps>;
extern JXMhqLianFactory JXMhqLianFactoryInstance;

int32_t JXMhqLianHnd(VKBrick *brick, int32_t code, float *args);

// --- the stamp mode and the switch watcher ----------------------------------------------

#define JQ_MHQMAIN_FIELDS(X) X(VKPropInt, m_stampflags, 0)

class JQMhqMainActProps : public VKActProps {
 public:
  JQ_MHQMAIN_FIELDS(VK_FIELD_DECLARE)
  JQMhqMainActProps();
};

class JQMhqMainAct : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

using JQMhqMainActFactory = VKActFactoryOf<JQMhqMainAct, JQMhqMainActProps>;
extern JQMhqMainActFactory JQMhqMainActFactoryInstance;

class JQMhqSwitcherWatchProps : public VKBrickProps {
 public:
  VKPropIDList switcher;  // the watched switch acts
};

class JQMhqSwitcherWatch : public VKStdBrick {
 public:
  int32_t state = -1;  // -1 not yet told, 0 no switch on, 1 some switch on

  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  void OnActivate() override;
  void Execute() override;
};

using JQMhqSwitcherWatchFactory = VKBuiltinBrickFactory<JQMhqSwitcherWatch, JQMhqSwitcherWatchProps>;
extern JQMhqSwitcherWatchFactory JQMhqSwitcherWatchFactoryInstance;
