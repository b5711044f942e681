// The hatchery's smaller devices and creatures:
//  - HatcheryUszo: the swimmer an egg hatches (it rises out of the egg,
//    darts at a near player, pushes and bites him, and leaves through two
//    exits to park at home), or, started in state 10, a guard circling its
//    loop of points and darting at a near player. Without both exits, or a
//    guard without loop points, it stays parked (one "game:" line).
//  - FoeExpl and MakeExpl: a pool of 50 sprite-frame explosions drawn as
//    billboards 60 % of the way toward the camera (drawn frames).
//  - HatcheryBin: the bin the head throws hatched eggs into: the egg shown
//    in the claw, copies left in the bin (at most 9), the gate (a
//    compressed morph with a blocking brick) and two zones that create and
//    remove objects as the player comes and goes. Its handler sits on the
//    head's drop point (TrashPos) while the bin is active; a power sonar
//    there opens the gate for 150 frames.
//  - HatcherySwitch: the sonar switches of the pool, the bin gate and the
//    conveyor: a 150-frame cycle of glow and light ray, two requested acts,
//    the conveyor's speed ramp and, once per switch type, a camera cut.
//  - HatcheryRewardEgg: an egg opened by the power sonar; it rises, opens,
//    stays open while the player is near, closes and sinks.
#pragma once
#include <cstdint>

#include "GAME/fx/qvbubble.h"
#include "VK/actlib.h"
#include "VK/vkanim.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"
#include "VK/vkmath.h"
#include "VK/vkmorani.h"

class VKModel;
class VKSkeletonModel;
class VKCompMorphAnim;

// --- the swimmer -----------------------------------------------------------------------

#define HATCHERY_USZO_FIELDS(X)       \
  X(VKPropInt, StartState, 0)         \
  X(VKPropID, ExitID)                 \
  X(VKPropID, Exit2ID)                \
  X(VKPropReal, Speed_min)            \
  X(VKPropReal, Speed_max)            \
  X(VKPropReal, SenseDist)            \
  X(VKPropInt, AttackTime)            \
  X(VKPropID, AttackSnd)              \
  X(VKPropVectList, Cirka)            \
  X(VKPropReal, CirkaSense, 10.0f)    \
  X(VKPropInt, CirAttTime, 100)

class HatcheryUszoProps;

class HatcheryUszo : public VKAct {
 public:
  HatcheryUszoProps *GP = nullptr;
  ANGLE ay = 0, az = 0, tay = 0, taz = 0;
  int32_t day = 0, daz = 0;
  int32_t state = 0;
  int32_t attack = 0;
  int32_t flip = 0;
  int32_t nose_up = 0, nose_ta = 0;
  float frame = 0;
  float sense2 = 0, cirsen2 = 0;
  VKVect target, trans, exit, exit2, offset;
  VKHandle csont = 0;
  int32_t m_Parked = 0;  // 1: the swimmer lacks its exits or loop points

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;
  VKSkeletonModel *Skel() const;

 private:
  VKVect Loop(int i) const;
};

class HatcheryUszoProps : public VKActProps {
 public:
  HATCHERY_USZO_FIELDS(VK_FIELD_DECLARE)
  HatcheryUszoProps();
  void OnStart() override;
};

using HatcheryUszoFactory = VKActFactoryOf<HatcheryUszo, HatcheryUszoProps>;
extern HatcheryUszoFactory HatcheryUszoFactoryInstance;

// --- sprite explosions -----------------------------------------------------------------

#define FOE_EXPL_FIELDS(X) \
  X(VKPropID, SpriteBox)   \
  X(VKPropID, Sound)

class FoeExplProps;

class FoeExpl : public VKAct {
 public:
  static constexpr int kSlots = 50;
  struct EXPL {
    int32_t state = 0;
    float phase = 0, speed = 0;
    VKVect pos;
  };
  FoeExplProps *GP = nullptr;
  VKHandle box = 0;
  VKHandle sp[kSlots] = {};
  EXPL expl[kSlots];
  float maxphase = 0;
  VKMatrix amat;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnRender() override;
};

class FoeExplProps : public VKActProps {
 public:
  FOE_EXPL_FIELDS(VK_FIELD_DECLARE)
  FoeExplProps();
  void OnStart() override;
};

using FoeExplFactory = VKActFactoryOf<FoeExpl, FoeExplProps>;
extern FoeExplFactory FoeExplFactoryInstance;

// Starts one explosion of the pool at `pos` (drawn toward the camera),
// advancing `speed` frames per drawn frame; nothing without a pool or a
// free slot.
void MakeExpl(VKVect pos, float speed);

// --- the bin ---------------------------------------------------------------------------

#define HATCHERY_BIN_FIELDS(X) \
  X(VKPropID, Trash_Model)     \
  X(VKPropID, Trash_Res)       \
  X(VKPropID, TrashGate)       \
  X(VKPropID, BinEggID)        \
  X(VKPropID, BinON)           \
  X(VKPropID, BinOFF)          \
  X(VKPropID, snd_TrashOpen)   \
  X(VKPropID, snd_TrashClose)  \
  X(VKPropID, TrashSwitch)

class HatcheryBinProps;
class HatcherySwitch;

class HatcheryBin : public VKAct {
 public:
  static constexpr int kCopies = 10;
  HatcheryBinProps *GP = nullptr;
  VKHandle kapubrick = 0, clonegg = 0, trash_model = 0, binon = 0, binoff = 0, pTrashSwitch = 0;
  VKHandle trashPos = 0;           // the brick holding the bin's handler
  VKMsgHandler *m_OldHnd = nullptr; // the handler it had before
  COMPMORPH trash_morph;
  int32_t trash_phase = 0;
  VKHandle Binegg[kCopies] = {};    // copies in the bin; entry 0 unused
  int32_t begnum = 0;
  int32_t bin_end = 1;
  int32_t counter = 0;
  int32_t state = 0;
  int32_t trash_state = 0;
  VKVect zuvopos, ctrl_pos, mf_pos;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;
  // The first free copy entry (1 to 9), 0 when all are taken.
  int PushBin();
  HatcherySwitch *Switch() const;
  VKSkeletonModel *Clonegg() const;

 private:
  void Gate();
  void Zones();
  void ShowCarried();
};

class HatcheryBinProps : public VKActProps {
 public:
  HATCHERY_BIN_FIELDS(VK_FIELD_DECLARE)
  HatcheryBinProps();
  void OnStart() override;
};

// 'SONR' of the power sonar (type word 1) opens the gate for a while; 0 for
// every code.
int32_t HatcheryBinHnd(VKBrick *brick, int32_t code, float *args);

using HatcheryBinFactory = VKActFactoryOf<HatcheryBin, HatcheryBinProps>;
extern HatcheryBinFactory HatcheryBinFactoryInstance;

// --- the switches ----------------------------------------------------------------------

#define HATCHERY_SWITCH_FIELDS(X) \
  X(VKPropIntList, m_Type)        \
  X(VKPropID, m_Switch)           \
  X(VKPropID, m_Glow)             \
  X(VKPropID, m_LightRay)         \
  X(VKPropID, m_Open)             \
  X(VKPropID, m_Close)            \
  X(VKPropID, m_QVModMod1)        \
  X(VKPropID, m_QVModMod2)        \
  X(VKPropID, m_Excl)             \
  X(VKPropID, snd_Switch)

class HatcherySwitchProps;

class HatcherySwitch : public VKAct {
 public:
  HatcherySwitchProps *m_pProps = nullptr;
  VKHandle m_pLightRay = 0, m_pGlow = 0, m_pQVModMod1 = 0, m_pQVModMod2 = 0, m_pExcl = 0;
  int32_t Doit = 0;
  int32_t m_SwitchCounter = 0;
  int32_t m_Be_Kell_Csukni = 0;
  int32_t m_Ki_Kell_Nyitni = 0;
  int32_t m_Sonared = 0;
  int32_t m_GlowCounter = 0, m_TrashCounter = 0;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
  int32_t Type() const;

 private:
  void Appearance(int32_t c0);
  void CameraCut();
  void Conveyor(int32_t c);
  void BinSwitch(int32_t c);
  void PoolSwitch(int32_t c);
};

class HatcherySwitchProps : public VKActProps {
 public:
  HATCHERY_SWITCH_FIELDS(VK_FIELD_DECLARE)
  HatcherySwitchProps();
  void OnStart() override;
};

// 'SONR' presses the switch (the first act of the brick); 1 for every code.
int32_t HatcherySwitchHnd(VKBrick *brick, int32_t code, float *args);

using HatcherySwitchFactory = VKActFactoryOf<HatcherySwitch, HatcherySwitchProps>;
extern HatcherySwitchFactory HatcherySwitchFactoryInstance;

// --- the reward egg --------------------------------------------------------------------

#define HATCHERY_REWARD_FIELDS(X) \
  X(VKPropReal, m_UpDist)         \
  X(VKPropReal, m_MoveSpeed)      \
  X(VKPropInt, m_OpenTime)        \
  X(VKPropID, m_EmptyHolder)      \
  X(VKPropID, m_FullHolder)

class HatcheryRewardEggProps;

class HatcheryRewardEgg : public VKAct {
 public:
  VKPropResource m_Morph;
  VKVect m_OrigPlace, m_AktPlace;
  VKHandle m_pModel = 0, m_Parent = 0, m_pEmptyHolder = 0, m_pFullHolder = 0;
  int32_t m_State = 0;
  int32_t m_Phase = 0;
  int32_t m_OpenCounter = 0;
  VKMorphAnimInfo AnimInfo;
  VKCompMorphAnim *pRes = nullptr;
  int32_t m_MorphBegun = 0;  // 1 while this act holds a morph it began
  int32_t SeqLen = 0;
  HatcheryRewardEggProps *Props = nullptr;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;
};

class HatcheryRewardEggProps : public VKActProps {
 public:
  VKPropResource m_Morph;
  HATCHERY_REWARD_FIELDS(VK_FIELD_DECLARE)
};

// 'SONR' of the power sonar opens a closed egg; 1 for every code.
int32_t HatcheryRewardEggHnd(VKBrick *brick, int32_t code, float *args);

using HatcheryRewardEggFactory = VKActFactoryOf<HatcheryRewardEgg, HatcheryRewardEggProps>;
extern HatcheryRewardEggFactory HatcheryRewardEggFactoryInstance;
