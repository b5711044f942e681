// The hatchery boss arena: the level-wide state its classes share, the
// machine head's job queue, the eggs in their nests and the birth pipe that
// brings new eggs.
//
// Shared state (one copy, `hatch`): the single instance of the head, the
// hatchable swimmer, the explosion pool and the bin (the last activated
// wins; handles: they read null once the act is gone, and stay while it is
// merely deactivated); the job queue cq (entries 1 and 2 used: 1 carries a
// new egg, 2 feeds an egg or throws one into the bin); the registries of
// eggs (at most 30 bricks) and birth acts (at most 4): an activation
// appends its entry, a deactivation only lowers the count (its entry
// stays, and the last entry drops out of the count); the conveyor, malfunction
// and explosion flags; the shared pipe-door morph. Every hatchery template
// resets all of it when a level starts (OnStart), so each level begins
// with an empty registry and the flags' starting values.
//
// Hatch_egg: an egg in its nest. Asks the head for food (command 5), eats
// the fish dropped over it (23), hatches the swimmer after digesting (25)
// and asks to be thrown into the bin (7); bites the player who hovers above
// it or who is dropped over it by the head (24). The exploding torus at the
// end of the fight destroys it (state 22).
//
// Hatch2: a new egg sliding down the pipe along its BornPath; books a carry
// to an empty nest (command 6) with the head, waits at the pipe's end, is
// carried and set down by the head and drops into the nest, which becomes a
// closed egg.
//
// Trace: state changes through TRSetState (statetrace.h); the shared
// queue's pushes as "game: hatchery push C into N in frame F".
#pragma once
#include <cstdint>
#include <memory>

#include "GAME/core/creaturekit.h"
#include "GAME/fx/qvbubble.h"
#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"
#include "VK/vkmath.h"

class VKModel;
class VKSkeletonModel;
class VK3dSprite;
class Hatch2;
class HatcheryHead;
class HatcheryUszo;
class HatcheryBin;
class FoeExpl;

// One job of the head: the command (0 free; 5 feed, 6 carry a new egg, 7
// to the bin), its source and target bricks (handles).
struct COMMAND {
  int32_t command = 0;
  VKHandle s = 0, t = 0;
  VKBrick *S() const;
  VKBrick *T() const;
};

struct HatcheryShared {
  static constexpr int kEggs = 30;
  static constexpr int kBirths = 4;

  // Single instances (acts).
  VKHandle head = 0, uszo = 0, foeexpl = 0, bin = 0;
  COMMAND cq[4];
  VKHandle Hatch_egg_p[kEggs] = {};  // egg bricks
  int32_t Hatch_egg_num = 0;
  VKHandle Hatch2_p[kBirths] = {};   // birth acts
  int32_t Hatch2_num = 0;
  int32_t Hatch2_born = 0;
  std::unique_ptr<COMPMORPH> pipe_morph;

  uint8_t ConveyorOff = 0;
  float AktEggSpeed = 0.0f;
  uint8_t CanConvOff = 1;
  uint8_t NoEgg = 1;
  uint8_t CommandPushed = 0;
  int8_t CommandPlace = -1;
  uint8_t MalFunction = 0, MalFunction2 = 0;
  int32_t HatcheryZuvoCatched = 0;
  uint8_t MostEnKopok = 0;
  int32_t Uszo_ON = 0;
  int32_t Explode = 0;
  VKVect TorusCenter;
  float TorusScale = 0.0f;

  HatcheryHead *Head() const;
  HatcheryUszo *Uszo() const;
  FoeExpl *Expl() const;
  HatcheryBin *Bin() const;
  Hatch2 *Birth(int i) const;
  VKBrick *Egg(int i) const;
  // The pipe-door morph, made on first use.
  COMPMORPH &PipeMorph();
};

extern HatcheryShared hatch;

// Back to the values of a level's start (registries empty, queue free).
void HatcheryReset();
// Drops the pipe-door morph (the level stops).
void HatcheryStop();
// Queues a job: 6 only into entry 1, anything else only into entry 2. The
// entry used, 0 when it was busy.
int PUSHCOM(int comm, VKBrick *s, VKBrick *t);
// An egg brick whose egg act is in model state `state` (any egg for a
// negative state): up to `rnd` random picks, then a scan from entry 0; null
// when there is none.
VKBrick *FindEggState(int state, int rnd);
// Appends to the registries (bounded: further entries are not kept).
void HatcheryAddEgg(VKBrick *egg);
void HatcheryAddBirth(Hatch2 *b);
// Small helpers of the level's classes: a brick (de)activated (null:
// nothing), the live brick of a handle, a vertical offset, the squared
// distance of two points (w ignored).
void HatchSetActive(VKBrick *b, bool on);
VKBrick *HatchBrick(VKHandle h);
VKVect HatchUp(float y);
float HatchDist2(const VKVect &a, const VKVect &b);
// A brick's local position set, its world matrix invalidated.
void HatchPlace(VKBrick *b, const VKVect &p);

// --- the egg ---------------------------------------------------------------------------

#define HATCH_EGG_FIELDS(X)     \
  X(VKPropID, EggID)            \
  X(VKPropID, Bone_EggID)       \
  X(VKPropID, Holder_EmptyID)   \
  X(VKPropID, Holder_FullID)    \
  X(VKPropID, NeckID)           \
  X(VKPropID, NeckResAct)       \
  X(VKPropID, Bone_HeadID)      \
  X(VKPropIntList, InitState, 0) \
  X(VKPropID, snd_EggEat)       \
  X(VKPropID, snd_EggHarap)     \
  X(VKPropID, snd_EggOpen)      \
  X(VKPropID, snd_EggClose)     \
  X(VKPropID, snd_EggExplode)

class Hatch_eggProps;
class Hatch2Props;

class Hatch_egg : public VKAct {
 public:
  // The class-wide properties (one value for every egg).
  static VKPropID BubleID;
  static VKPropReal LiftUp, LiftSpeed_Eat, LiftSpeed_Att, OpenSpeed_Eat, OpenSpeed_Att, NeckSpeed_Eat,
      NeckSpeed_Att, HeadSpeed_Eat, HeadSpeed_Att, HeadMul, JawsHurt, AttSenseY, AttSenseX, SuckPower, BubleXSpeed,
      BubleSizeRnd, BublePosRnd;
  static VKPropInt JawsTime, BubleNum, ExplType;
  static VKPropVect S, P;
  static float oriscale;

  Hatch_eggProps *GP = nullptr;
  int32_t state = 0;
  int32_t command = 0;
  int32_t succ = 0;
  VKVect pos, bone_pos, head_pos, o_head_pos, o_pos, o_offset;
  float egg_ph = 0, neck_ph = 0, head_ph = 0;
  float harap_tar = 0;
  int32_t harap_num = 0;
  int32_t jaws = 0, jaws_time = 0;
  int32_t suckflag = 0;
  int32_t kel_c = 0;
  COMPMORPH neck_morph;
  VKVect zuvopos;
  int32_t Counter = 0;
  int32_t ZuvoIsMine = 0;
  int32_t WaitCounter = 0;
  // The six models (handles, looked up at activation).
  VKHandle egg = 0, bone_egg = 0, holder_empty = 0, holder_full = 0, neck = 0, bone_head = 0;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;

  void SetState(int s);
  void SetHead();
  void SetEgg();
  void Suck();
  static void InitSkel(VKSkeletonModel *m);

  VKModel *Model(VKHandle h) const;
  VKSkeletonModel *Skel(VKHandle h) const;

 private:
  void CommandStep();
  void StateStep();
  void Jaws();
  // The plain egg back at its start, the shell model at pos (23, 24, 25).
  void OpenModels();
  float Speed(float eat, float att) const { return command == 24 ? att : eat; }
};

class Hatch_eggProps : public VKActProps {
 public:
  HATCH_EGG_FIELDS(VK_FIELD_DECLARE)
  Hatch_eggProps();
  void OnStart() override;
  void OnStop() override;
};

using Hatch_eggFactory = VKActFactoryOf<Hatch_egg, Hatch_eggProps>;
extern Hatch_eggFactory Hatch_eggFactoryInstance;

// The egg act of an egg brick (its first act), null for another brick.
Hatch_egg *HatchEggOf(VKBrick *b);

// --- the birth pipe --------------------------------------------------------------------

#define HATCH2_FIELDS(X)            \
  X(VKPropVectList, BornPath)       \
  X(VKPropID, Pipe_res)             \
  X(VKPropID, Pipe_mod)             \
  X(VKPropReal, EggSpeed, 0.2f)     \
  X(VKPropInt, OpenStart, 10)       \
  X(VKPropInt, CloseStart, 100)     \
  X(VKPropReal, DropOffset, 0.5f)   \
  X(VKPropReal, DropSpeed, 0.1f)    \
  X(VKPropInt, Sorszam)             \
  X(VKPropID, snd_EggBorn)          \
  X(VKPropID, m_Dummy)

class Hatch2 : public VKAct {
 public:
  Hatch2Props *GP = nullptr;
  VKHandle toj = 0, pipe = 0;
  int32_t state = 0, phase = 0;
  int32_t ph_nyit = 0, ph_anim = 0;
  VKVect o_offset, pos, speed, speed_norm;
  float sectlen = 0;
  VKHandle btar = 0;
  VKMatrix FirstEggMatrix;
  int32_t m_FrameCounter = 0;
  VKHandle m_pDummy = 0;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;

  VKBrick *Toj() const;
  VKBrick *Btar() const;

 private:
  // Starts segment `from` -> `from` + 1 of the path.
  void Segment(int from);
  void Door();
};

class Hatch2Props : public VKActProps {
 public:
  HATCH2_FIELDS(VK_FIELD_DECLARE)
  Hatch2Props();
  void OnStart() override;
  void OnStop() override;
};

using Hatch2Factory = VKActFactoryOf<Hatch2, Hatch2Props>;
extern Hatch2Factory Hatch2FactoryInstance;
