// The chute's egg dropper, PChuteEgg: six egg bricks of the level drop one
// after another from a container through five resting levels to an end
// level and are fed back into the container.
//
// The chute is a table of 13 slots, top to bottom: 0 the container; 1, 3,
// 5, 7, 9, 11 falling toward level 0 .. 4 and the end; 2, 4, 6, 8, 10
// resting on level 0 .. 4; 12 below the end, waiting for the container.
// A slot holds an egg number, -1 (free) or -2 (blocked: its egg hatched;
// later eggs fall through it). Egg states: 0 parked (final), 1 falling
// ("m_DropSpeed" a frame), 2 landing (a curve of 107 frames on level 0,
// 41 elsewhere), 3 waiting ("m_DropDelay" frames, then until the slots
// ahead are free), 4 take-off (a curve of at most 24 frames, ending when
// its step reaches "m_DropSpeed"). Heights are y values in the eggs'
// parent frame; eggs move only on y in the chute. Every slot holds one egg
// at most: a falling egg waits at its level's height while the slot it
// would move into is taken.
//
// The level-model morph acts ("m_idLevelModel1" .. 5) get next sequence 0
// when an egg lands on their level, 1 when it takes off and 2 after its egg
// hatched; on levels 1 to 4 the first acts of the model brick's children
// get the same. An egg waiting on a level that the player's power sonar
// touches (a contact in group 0x20 reported to this act, the handler of
// the eggs' primitives) hatches: its slot is blocked, "lastlevel" (the
// first slot of the final run) moves up a level, the explosion, its acts
// and sound run, the player is pushed vertically by 1 / dy (dy the height
// over the egg, taken from the unit direction when the player is within 1;
// none for a player exactly level with it) halved nine times over nine
// frames ('CURR'), and the next of the
// five foe bricks appears at the egg (the fifth is only activated). Any
// other contact of a falling egg hurts the player ('DAMG' 0.5).
//
// Trace: the messages (gamemsg.h) and, per egg state change,
//   game: state frame F PChuteEgg ID EggStates[I] A -> B
// (statetrace.h), and at a hatch
//   PChuteEgg ID egg I hatches in slot S in frame F
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"
#include "VK/vkmath.h"

#define P_CHUTEEGG_FIELDS(X)          \
  X(VKPropID, m_idLevelModel1, 0)     \
  X(VKPropID, m_idLevelModel2, 0)     \
  X(VKPropID, m_idLevelModel3, 0)     \
  X(VKPropID, m_idLevelModel4, 0)     \
  X(VKPropID, m_idLevelModel5, 0)     \
  X(VKPropID, m_idEggModel1, 0)       \
  X(VKPropID, m_idEggModel2, 0)       \
  X(VKPropID, m_idEggModel3, 0)       \
  X(VKPropID, m_idEggModel4, 0)       \
  X(VKPropID, m_idEggModel5, 0)       \
  X(VKPropID, m_idEggModel6, 0)       \
  X(VKPropInt, m_DropDelay, 60)       \
  X(VKPropReal, m_DropSpeed, 0.2f)    \
  X(VKPropReal, m_ContainerLevel, 0.0f) \
  X(VKPropReal, m_BornLevel, 0.0f)    \
  X(VKPropReal, m_Level1Y, 0.0f)      \
  X(VKPropReal, m_Level2Y, 0.0f)      \
  X(VKPropReal, m_Level3Y, 0.0f)      \
  X(VKPropReal, m_Level4Y, 0.0f)      \
  X(VKPropReal, m_EndLevel, 0.0f)     \
  X(VKPropReal, m_X, 0.0f)            \
  X(VKPropReal, m_Z, 0.0f)            \
  X(VKPropID, m_ExplodeAction, 0)     \
  X(VKPropID, m_ExplodeSound, 0)      \
  X(VKPropID, m_Foe1ID, 0)            \
  X(VKPropID, m_Foe2ID, 0)            \
  X(VKPropID, m_Foe3ID, 0)            \
  X(VKPropID, m_Foe4ID, 0)            \
  X(VKPropID, m_Foe5ID, 0)            \
  X(VKPropID, m_EggExplosion, 0)      \
  X(VKPropID, m_EggExplosionAct1, 0)  \
  X(VKPropID, m_EggExplosionAct2, 0)  \
  X(VKPropID, m_ExitBrick, 0)

class PChuteEgg : public VKAct {
 public:
  enum : int32_t { kEggs = 6, kLevels = 5, kSlots = 13 };
  enum : int32_t { PARKED = 0, FALLING = 1, LANDING = 2, WAITING = 3, TAKEOFF = 4 };
  enum : int32_t { FREE = -1, BLOCKED = -2 };

  P_CHUTEEGG_FIELDS(VK_FIELD_DECLARE)
  VKHandleRef<VKBrick> Eggs[kEggs];
  VKVect EggsVec[kEggs];
  float LevelY[7] = {};
  VKHandleRef<VKAct> Levels[kLevels];
  int32_t LevelPhases[kLevels] = {};
  int32_t EggStateCounters[kEggs] = {};
  int32_t Stages[kSlots] = {};
  int32_t EggStates[kEggs] = {};
  int32_t lastlevel = 10;
  VKVect aramlas;
  int32_t CurrentTime = 0;
  int32_t foenumber = 0;

  PChuteEgg();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override {}
  void OnRender() override {}
  void Execute() override;
  void OnAutoCollision(VKColiInfo *info, int side) override;

  // The slot holding egg i, -1 when none does.
  int32_t SlotOf(int32_t i) const;

 private:
  void SetState(int32_t egg, int32_t state);
  void StepEgg(int32_t i);
  void Hatch(int32_t i, int32_t slot);
  // The next sequence of level k's model (and, for levels 1 to 4, of the
  // first acts of its model brick's children).
  void SetLevelSeq(int32_t k, int32_t seq);
};

class PChuteEggProps : public VKActProps {
 public:
  P_CHUTEEGG_FIELDS(VK_FIELD_DECLARE)
  PChuteEggProps();
};

// The per-frame curves: landing on levels 1 to 4, take-off, landing on
// level 0 after the container.
extern const float Tablicsku[41];
extern const float Tablicsku2[24];
extern const float Tablicsku3[107];

using PChuteEggFactory = VKActFactoryOf<PChuteEgg, PChuteEggProps>;
extern PChuteEggFactory PChuteEggFactoryInstance;
