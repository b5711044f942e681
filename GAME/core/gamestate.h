// The level's game-state brick and the level-flow acts around it:
//  - JQGameState, a plain brick whose properties hold the level's progress
//    values for the stage scripts; the live one is published in gamestatep.
//    Its m_flags is what a level change and a save carry ("GameState");
//  - JQSaveStateAct stores m_flags as "GameState" when the player reaches
//    its sphere;
//  - JQLoad, a level load that names the entry point of the next level;
//  - JQTeleportAct, the developer teleporter, removed from the level unless
//    the developer cheats are on (ddcheat, never set by the game). Touched,
//    it puts the player on its first child's place; mode 1 then sets the
//    game state's area to 3, mode 2 activates (persistently) the act the
//    level's stage script names (JQStageTeleportTarget).
#pragma once
#include <cstdint>

#include "GAME/dialog/dialog.h"
#include "VK/actlib.h"
#include "VK/simulate.h"
#include "VK/vkbricks.h"
#include "VK/vkmath.h"

// The registered properties, in their registration order.
#define JQ_GAMESTATE_PROPS(X)        \
  X(VKPropInt, m_tempdoor)           \
  X(VKPropInt, m_csapzarva)          \
  X(VKPropInt, m_finred)             \
  X(VKPropInt, m_bossdefeated)       \
  X(VKPropInt, m_tempresig)          \
  X(VKPropInt, m_tempfanatic)        \
  X(VKPropInt, m_tempboss)           \
  X(VKPropInt, m_hamon)              \
  X(VKPropIDList, m_air)             \
  X(VKPropInt, m_nwlevel)            \
  X(VKPropID, m_fustemit)            \
  X(VKPropInt, m_alert)              \
  X(VKPropID, m_beuszik)             \
  X(VKPropInt, m_nirflags)           \
  X(VKPropInt, m_flags)              \
  X(VKPropInt, m_zuvoarea)           \
  X(VKPropDialogActorList, m_firstdialact) \
  X(VKPropID, m_sidecam)

class JQGameState : public VKStdBrick {
 public:
  JQ_GAMESTATE_PROPS(VK_FIELD_DECLARE)
  // Run-time values of the stage scripts.
  int32_t m_singdolph = 0;
  int32_t m_resigmegy = 0;
  int32_t m_rebelmegy = 0;
  float m_kalauztav = 1000000.0f;
  int32_t m_fanaticmegy = 0;
  int32_t m_doorgkilled = 1;
  int32_t m_resfreenum = 0;
  VKMatrix m_camold;
  float m_pi = 0, m_ai = 0;

  // Publishes the brick in gamestatep; the destructor clears it.
  JQGameState();
  ~JQGameState() override;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
};

class JQGameStateProps : public VKBrickProps {
 public:
  JQ_GAMESTATE_PROPS(VK_FIELD_DECLARE)
  JQGameStateProps() { m_nwlevel = 1; }
};

class JQSaveStateAct : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void Execute() override;
};

class JQLoad : public VKLoad {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

class JQLoadProps : public VKLoadProps {
 public:
  VKPropInt m_Entry;
};

class JQTeleportAct : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void OnAutoCollision(VKColiInfo *info, int n) override;
};

class JQTeleportActProps : public VKActProps {
 public:
  VKPropInt m_todo;
};

// The teleport of the player (TRTeleportPlayer) is the player's own:
// GAME/player/player.h.

// The live game-state brick; null in levels without one.
extern JQGameState *gamestatep;
// The act that a level's stage script (the first act of the game-state
// brick) names for the teleporter's second mode, as an object id (0: none).
// A stage-script class that names one installs its reader when the program
// starts; until then nothing is named.
using JQStageTargetReader = int32_t(VKAct *stage);
extern JQStageTargetReader *JQStageTeleportTarget;
// The developer-cheat switch: 0, and nothing in the game sets it.
extern uint8_t ddcheat;

extern VKBuiltinBrickFactory<JQGameState, JQGameStateProps> JQGameStateFactoryInstance;
extern VKActFactoryOf<JQSaveStateAct, VKActProps> JQSaveStateActFactoryInstance;
extern VKActFactoryOf<JQLoad, JQLoadProps> JQLoadFactoryInstance;
extern VKActFactoryOf<JQTeleportAct, JQTeleportActProps> JQTeleportActFactoryInstance;
