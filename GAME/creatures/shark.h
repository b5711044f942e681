// The sharks of the open levels.
//
// Shark_1 sits on a creature brick (TRActor) whose first child is the
// shark's skeleton model (key frames 1 to 20 the swim cycle, key 21 the
// turning bend, bone 8 the jaw, bone 5 shaken at a bite). It cruises around
// its home point (the brick's world position at activation) at a slowly
// varying speed: random turns, a turn home beyond "sharkrad", a pitch back
// beyond "diveclimb" from the home height, a sink below the water-level
// limit, a turn-around at walls. A player within "sensingdist" inside the
// cone ahead ("horisearch", "vertsearch"), or a plain sonar ping, starts an
// attack: it aims at the player's next position, opens its jaw when close
// and bites when its mouth sphere touches the player ('DAMG' of 0.85 x
// "AttackEnergy" to the player brick), then backs off. A plain ping by a
// player who knows the shark song freezes it instead ("FreezeTime"
// frames). Charges and power sonar knock it back, flash its pain light and
// take energy; at none it rolls over, fades, and is removed or reborn
// ("m_Reborn", "m_RebornTime", "m_RebornX/Y/Z") out of the player's sight.
// A contact of the player's charge (collision group 0x80000) is sent on to
// the shark's own owner as 'CHRG' without payload, so the handler takes it.
//
// Headings and pitches are angle words (ANGLE: 2^32 to a turn, unsigned,
// wrapping); a heading h and pitch p give the forward direction (cos p cos
// h, sin p, cos p sin h), the heading toward an offset d is atan2(dz, dx).
// The current energy lives in the template ("SharkEnergyBck"), shared by
// every shark of one template. Everything counts executed frames except
// "m_LifeTime" (seconds times vkActFrameRate).
//
// Shark_2 is the ambient shark: the same family with its own frame and
// state step that only cruise (no sensing, attack, knock-back, wobble, wall
// handling, dying or rebirth). Its factory's base is the plain act, so
// level data reaches none of Shark_1's properties: it swims with the
// defaults.
//
// Refusals (creaturekit.h): an owner that is no creature brick, no
// skeleton model as its first child, a skeleton with fewer than 9 bones or
// 22 keys. A "m_VibrationPeriod" below 2 is taken as 2 (with a "game:"
// line at activation).
//
// Trace ("game:" lines): the state changes of "state" and "menekul"
// (statetrace.h), the messages (gamemsg.h), and
//   Shark_1 ID: m_VibrationPeriod N taken as 2 in frame F
//   Shark_1 ID reborn at X Y Z in frame F
//   Shark_1 ID removed in frame F
#pragma once
#include <cstdint>

#include "GAME/core/creaturekit.h"
#include "GAME/fx/shadow.h"
#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkmath.h"
#include "VK/vkprop.h"

class VKSkeletonModel;

#define SHARK_1_FIELDS(X)                       \
  X(VKPropIntList, Tank, 0)                     \
  X(VKPropReal, sharkrad, 20.0f)                \
  X(VKPropReal, restriction, 0.003f)            \
  X(VKPropReal, velomin, 0.1f)                  \
  X(VKPropReal, velomax, 0.3f)                  \
  X(VKPropReal, diveclimb, 5.0f)                \
  X(VKPropReal, vertsearch, 30.0f)              \
  X(VKPropReal, horisearch, 50.0f)              \
  X(VKPropReal, sensingdist, 20.0f)             \
  X(VKPropReal, chasespeed, 0.6f)               \
  X(VKPropReal, AttackEnergy, 30.0f)            \
  X(VKPropReal, SharkEnergy, 100.0f)            \
  X(VKPropReal, m_ChEnergyLoss, 35.0f)          \
  X(VKPropReal, m_PSEnergyLoss, 35.0f)          \
  X(VKPropInt, FreezeTime, 90)                  \
  X(VKPropInt, m_LifeTime, 30)                  \
  X(VKPropID, sharkdsnd, 0)                     \
  X(VKPropID, chasingsnd, 0)                    \
  X(VKPropID, chasingClosesnd, 0)               \
  X(VKPropID, chasingendsnd, 0)                 \
  X(VKPropID, attacksnd, 0)                     \
  X(VKPropID, surolsnd, 0)                      \
  X(VKPropID, harap_part, 0)                    \
  X(VKPropID, surol_part, 0)                    \
  X(VKPropID, annyi_part, 0)                    \
  X(VKPropIntList, m_Reborn, 0)                 \
  X(VKPropInt, m_RebornTime, 0)                 \
  X(VKPropReal, m_RebornX, 0.0f)                \
  X(VKPropReal, m_RebornY, 0.0f)                \
  X(VKPropReal, m_RebornZ, 0.0f)                \
  X(VKPropID, m_PainSndID, 0)                   \
  X(VKPropInt, m_VibrationPeriod, 10)           \
  X(VKPropInt, m_VibrationTime, 60)             \
  X(VKPropReal, m_Inertia_Resistance, 0.01f)    \
  X(VKPropReal, m_Inertia_Eps, 0.1f)            \
  X(VKPropReal, m_Inertia_n, 1.0f)              \
  X(VKPropReal, m_Inertia_Gravity, 0.05f)       \
  X(VKPropReal, m_Szog_V0, 15.0f)               \
  X(VKPropReal, m_Szog_K, 0.1f)                 \
  X(VKPropReal, m_Szog_B, 0.075f)               \
  X(VKPropReal, m_Szog_Eps, 1.0f)               \
  X(VKPropReal, m_UnderWaterLimit, 1.0f)        \
  X(VKPropInt, m_ChargeIgnore, 60)              \
  X(VKPropID, m_ToDeactivate, 0)

class Shark_1Props : public VKActProps {
 public:
  SHARK_1_FIELDS(VK_FIELD_DECLARE)
  float SharkEnergyBck = 100.0f;  // the current energy of every shark of this template
  int32_t Automatic = 0;          // the owner's template was automatic at the level's start

  Shark_1Props();
  void OnStart() override;
  void OnRestore(int) override;
};

class Shark_1 : public VKAct, public PS2ShadowSwimmer {
 public:
  uint32_t ShadowTurnRate() const override { return day; }
  int32_t ShadowBend() const override { return iva; }
  // Behaviour states (state).
  enum : int32_t { CRUISE = 1, TURN = 2, ATTACK = 4, SINK = 10, KNOCKBACK = 11 };
  // Dying phases (menekul).
  enum : int32_t { ALIVE = 0, EMPTIED = 1, ROLLING = 2, FADED = 3, GONE = 4 };
  // Skeleton layout.
  static constexpr int32_t kMinBones = 9, kMinKeys = 22;

  VKPropColliSet *CSensors = nullptr;  // saved sensor groups of the body's primitives
  int32_t m_nSensors = 0;              // entries of CSensors
  int32_t m_RebornCounter = 0;
  int32_t m_Sense2Warning = 0;
  int32_t m_Attacked_n_frames_ago = 0;
  int32_t stateOLD = 0;
  float m_Szog_A = 0, m_Szog_V = 0, m_Szog_X = 0;
  int32_t m_AutoCount = 0;
  int32_t m_ChargeFrames = 0;
  VKVect o_t;     // home point
  VKVect trans;   // position: o_t + abs
  VKVect ptrans;  // not read
  ANGLE anglex = 0, angley = 0;
  float anglez = 0;
  VKVect abs;
  ANGLE ay = 0, ax = 0;
  float velo = 0, acc = 0;
  VKVect v;
  ANGLE tay = 0, tax = 0;
  ANGLE day = 0, dax = 0;
  float m_Waterlevel = 0;
  int32_t state = CRUISE;
  int32_t menekul = ALIVE;
  int32_t colivolt = 0;
  int32_t catt = 0;
  int32_t c0 = 0;
  int32_t c4 = 0;
  int32_t c4nyit = 0;
  int32_t linec = 0;
  int32_t iva = 0;  // the bend of a turn: up by 2 to 20, then down by 2
  int32_t freeze = 0;
  float frame = 11.0f;
  VKSkeletonModel *csont = nullptr;
  float surol_en = 0, harap_en = 0;
  float sharkrad2 = 0, sensingdist2 = 0;
  ANGLE TAMV = 0, TAMH = 0;
  Shark_1Props *GP = nullptr;
  int32_t m_IsAutomatic = 0;
  int32_t m_PainFramesLeft = 0;
  VKVect Vi;  // knock-back velocity

  ~Shark_1() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void OnAutoCollision(VKColiInfo *info, int side) override;
  // One frame's state step.
  virtual void pr1(VKBrick *owner);

  void BackupCSensors();
  void RestoreCSensors();
  void ClearCSensors();

  // The message handler's work ('CHRG' and 'SONR').
  int32_t Charged();
  int32_t Sonared(float *args);

 protected:
  // Height band and water-level limit of the state step (`exclude11`: a
  // shark knocked back keeps out of the sink).
  void Band(bool exclude11);
  // The cruise, turn and sink steps shared by both sharks.
  void Cruise(VKBrick *owner);
  void Turn(bool clearCatt);
  void Sink(bool clearCatt);
  void SetUpTurn();
  // The cruising start of activation and rebirth: counters cleared, a
  // random first cruise (0..15 frames), state 1, alive, the mean speed.
  void Restart();
  // The speed regulation of a cruising shark and the pitch step.
  void Regulate();
  // The pitch's half-degree step toward tax.
  void PitchStep();
  // The move and the swim cycle.
  void Move();
  // The pose of the skeleton (swim cycle, jaw, bend, shake) and its vertices.
  void Skeleton(bool jaw);
  // Starts an attack.
  void StartAttack(VKBrick *owner, float d2);
  void EndAttack(int32_t cattValue);
  // The outcome of an accepted charge or power-sonar hit.
  void HitOutcome();
  // Whether the model's mesh box moved to `at` (its own position when null)
  // is wholly out of view.
  bool OutOfView(const VKVect *at) const;
};

class Shark_2Props : public Shark_1Props {};

class Shark_2 : public Shark_1 {
 public:
  ~Shark_2() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void pr1(VKBrick *owner) override;
};

// The sharks' handler: through the owner's main act (a Shark_1 or Shark_2);
// 'CHRG' 35, 'SONR' 0, every other code (and no shark) -1.
int32_t TRShark_1Hnd(VKBrick *brick, int32_t code, float *args);

// The shark act behind an act pointer (either class), or null.
Shark_1 *SharkOf(VKAct *act);

// Degrees as an angle word (times 2^32 / 360, truncated); the pitch
// atan2(dy, sqrt(dx^2 + dz^2)) and heading atan2(dz, dx) of an offset.
ANGLE SharkDegrees(float deg);
ANGLE SharkPitch(const VKVect &d);
ANGLE SharkHeading(const VKVect &d);

class VKModel;
// The pain flash of the sharks: bit 0x8000 of the model's dynamic light set
// on at the flash's start (left == time), then on whenever (left - time) is
// a multiple of the period and off whenever left is a multiple of half the
// period; left counts down and the light goes off at 0. A period below 2
// counts as 2.
void SharkPainFlash(VKModel *model, int32_t &left, int32_t time, int32_t period);

using Shark_1Factory = VKActFactoryOf<Shark_1, Shark_1Props>;
using Shark_2Factory = VKActFactoryOf<Shark_2, Shark_2Props>;
extern Shark_1Factory Shark_1FactoryInstance;
extern Shark_2Factory Shark_2FactoryInstance;
