// The shark trap set piece: SharkTrap, on the big shark's creature brick
// (TRActor) whose first child is its skeleton model (keys 1 to 20 the swim
// cycle, 21 the turning bend, 23 the pitching bend; bone 8 the jaw, bones 9
// and 11 the mouth). The shark guards a crystal ("CristalID"); a player who
// knows the shark song pings it with sonar and it gives chase; led through
// the passage of three trigger boxes ("SW_North", "SW_Midle", "SW_South")
// it is drawn into the trap ("TrapID") when it enters the middle box along
// the passage, held there "TrapTime" frames with the crystal in its jaws,
// and released out of the far sector ("Area_North" / "Area_South"). A
// player caught in its jaws during a chase is swallowed and dies. Only
// charges of a player with extra strength hurt it ("Health" hits); at none
// it rolls over and fades, its brick goes and "m_Reward" is switched on.
// Models "Explode_0..2" blow apart when it passes their centres.
//
// States (state): 0 to the crystal, 1 guard, 2 chase, 3 caught, 4 and 5
// entering from the north and from the south, 6 into the trap, 7 leave, 8
// released. Angles are angle words (ANGLE, 2^32 to a turn, unsigned,
// wrapping). Counts are per executed frame; only the body's moving part
// (which moves the brick) is stepped with the speed times vkActFrameRate.
//
// The handler takes 'SONR' only: it finds the trap act as the main act of
// the parent of the struck brick (payload word 3), checked to be a
// SharkTrap; anything else there is ignored.
//
// Refusals (creaturekit.h): an owner that is no creature brick, no skeleton
// model as its first child, a skeleton with fewer than 12 bones or 24
// keys, a missing trap brick, trigger box brick or sector. A
// "m_VibrationPeriod" below 2 is taken as 2 (a "game:" line).
//
// Trace ("game:" lines): the state changes of "state" and "m_ZuvoMove"
// (statetrace.h), the messages (gamemsg.h), and
//   SharkTrap ID: reward collected, removed in frame F
//   SharkTrap ID swallows the player in frame F
//   SharkTrap ID dies in frame F
#pragma once
#include <cstdint>

#include "GAME/core/creaturekit.h"
#include "GAME/fx/shadow.h"
#include "GAME/core/tropical.h"
#include "VK/actlib.h"
#include "VK/vkbox.h"
#include "VK/vkfields.h"
#include "VK/vkmath.h"

class VKSector;
class VKSkeletonModel;

// Properties before "Health" (template only), "Health" (act and template),
// and after it (template only), in registration order.
#define SHARK_TRAP_FIELDS_A(X)              \
  X(VKPropID, CristalID, 0)                 \
  X(VKPropID, TrapID, 0)                    \
  X(VKPropID, Explode_0, 0)                 \
  X(VKPropID, Explode_1, 0)                 \
  X(VKPropID, Explode_2, 0)                 \
  X(VKPropID, Explcenter_0, 0)              \
  X(VKPropID, Explcenter_1, 0)              \
  X(VKPropID, Explcenter_2, 0)              \
  X(VKPropReal, Radius, 25.0f)              \
  X(VKPropReal, FollowDistance, 500.0f)     \
  X(VKPropReal, FollowTime, 1000.0f)        \
  X(VKPropInt, TrapTime, 1000)              \
  X(VKPropReal, SensingConeVert)            \
  X(VKPropReal, SensingConeHor)             \
  X(VKPropReal, SenseDistance, 900.0f)      \
  X(VKPropReal, SenseDistanceNear, 100.0f)  \
  X(VKPropReal, MaxSpeed)                   \
  X(VKPropReal, MinSpeed)                   \
  X(VKPropReal, Accelerate)                 \
  X(VKPropReal, GapeDist, 50.0f)            \
  X(VKPropReal, BrakeDist, 50.0f)           \
  X(VKPropReal, Damage, 20.0f)

#define SHARK_TRAP_FIELDS_B(X)              \
  X(VKPropReal, Exp_speedx, 0.2f)           \
  X(VKPropReal, Exp_speedy, 0.3f)           \
  X(VKPropReal, Exp_grav, 0.01f)            \
  X(VKPropInt, Exp_life, 9000)              \
  X(VKPropReal, Exp_rot, 0.1f)              \
  X(VKPropReal, AslimH, 7.5f)               \
  X(VKPropReal, AslimL, 0.4f)               \
  X(VKPropReal, AslimX, 4.0f)               \
  X(VKPropReal, AaccH, 0.8f)                \
  X(VKPropReal, AaccL, 0.17f)               \
  X(VKPropID, SW_North, 0)                  \
  X(VKPropID, SW_Midle, 0)                  \
  X(VKPropID, SW_South, 0)                  \
  X(VKPropID, Area_North, 0)                \
  X(VKPropID, Area_South, 0)                \
  X(VKPropReal, CamExDist, 100.0f)          \
  X(VKPropReal, CBForw)                     \
  X(VKPropReal, CBSize)                     \
  X(VKPropReal, testf)                      \
  X(VKPropInt, testi)                       \
  X(VKPropID, sharkdsnd, 0)                 \
  X(VKPropID, chasingsnd, 0)                \
  X(VKPropID, attacksnd, 0)                 \
  X(VKPropID, m_PainSndID, 0)               \
  X(VKPropInt, m_VibrationPeriod, 10)       \
  X(VKPropInt, m_VibrationTime, 60)         \
  X(VKPropInt, m_ChargeIgnore, 60)          \
  X(VKPropReal, m_FarPos, 15.0f)            \
  X(VKPropReal, m_NearPos, 5.0f)            \
  X(VKPropReal, m_DirRange, 0.92f)          \
  X(VKPropID, m_Reward, 0)                  \
  X(VKPropID, m_Campos, 0)

class SharkTrapProps : public VKActProps {
 public:
  SHARK_TRAP_FIELDS_A(VK_FIELD_DECLARE)
  VKPropInt Health;
  SHARK_TRAP_FIELDS_B(VK_FIELD_DECLARE)
  VKPropReal m_Inertia_Resistance;  // not registered, not read
  SharkTrapProps();
};

// A sector's world bounds and position.
struct SSector {
  float xh = 0, xl = 0, yh = 0, yl = 0, zh = 0, zl = 0;
  VKVect pos;
};

class SharkTrap : public VKAct, public PS2ShadowSwimmer {
 public:
  uint32_t ShadowTurnRate() const override { return day; }
  int32_t ShadowBend() const override { return 0; }
  enum : int32_t { TO_CRYSTAL = 0, GUARD = 1, CHASE = 2, CAUGHT = 3, ENTER_N = 4, ENTER_S = 5, INTO_TRAP = 6,
                   LEAVE = 7, RELEASED = 8 };
  static constexpr int32_t kMinBones = 12, kMinKeys = 24;

  VKMatrix o_m;
  VKVect o_t;
  VKBrick *br = nullptr;
  VKMatrix *om = nullptr;
  VKBrick *mod = nullptr;
  VKMatrix mat;
  VKMatrix *cristM = nullptr, *trapM = nullptr;
  VKBrick *trapB = nullptr, *cristB = nullptr;
  VKVect trans, abs;
  ANGLE ay = 0, ax = 0;
  float velo = 0, acc = 0;
  VKVect v;
  ANGLE tay = 0, tax = 0;
  ANGLE day = 0, dax = 0;  // turn rates; the shadow reads day
  ANGLE dday = 0, ddax = 0;
  float anglez = 0;
  int32_t primdel = 0;
  ANGLE cay = 0, cax = 0;
  VKVect colf;
  int32_t state = GUARD;
  int32_t catt = 0, c0 = 0, c4 = 0, tat = 0, kanyar = 0, bekap = 0, powerup = 0;
  int32_t shutter0 = 0, shutter1 = 0, shutter2 = 0;
  VKVect shutc0, shutc1, shutc2;
  float frame = 1.0f;
  VKSkeletonModel *csont = nullptr;
  float restriction = 0.003f;
  float Radius2 = 0;
  float adist = 0;
  VKVect cristinipos;
  ANGLE TAMV1 = 0, TAMV2 = 0, TAMH1 = 0, TAMH2 = 0;
  ANGLE AslimHA = 0, AslimLA = 0, AslimXA = 0, AaccHA = 0, AaccLA = 0;
  int32_t alter = 0;
  expcfg SharkTrapexp1{};
  float cam_hori = 0, cam_sori = 0, cam_h = 0, cam_s = 0;
  int32_t tun_seq = 0, tun_time = 0, tun_target = 0;
  SSector are_n, are_s;
  VKBox boxn, boxs, boxm;
  SharkTrapProps *GP = nullptr;
  VKVect col1;
  int32_t m_Sonared = 0;
  VKPropInt Health;
  int32_t m_PainFramesLeft = 0, m_ChargeFrames = 0;
  int32_t m_ZuvoMove = 0, m_ZuvoDir = 0;
  int32_t bekapta = 0, sonatt = 0, m_taskfinished = 0;

  SharkTrap();
  ~SharkTrap() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void OnAutoCollision(VKColiInfo *info, int side) override;

  void Control();
  void SetAngles();
  static void InitSSector(VKSector *sector, SSector *out);
  static int ChkSSector(SSector *s, VKVect *p);
  int ColliAtt(int group);

 private:
  void Steer(ANGLE target, ANGLE &angle, ANGLE &rate, ANGLE &change);
  void GiveUp();
  void Swallow();
  void FreeSwim();
  // Heading toward ±90 degrees and the decay of the rates (enter, leave).
  void TurnToPassage(ANGLE target);
  // The body's player collisions (attack bit 1, sensor bit 0x200 on the
  // first two primitives) on or off.
  void PlayerCollisions(bool on);
  VKVect MouthPoint();
  void Pull(const VKVect &w);
  void Die();
};

// The trap's handler ('SONR' only).
int32_t TRBigSharkSonared(VKBrick *brick, int32_t code, float *args);

using SharkTrapFactory = VKActFactoryOf<SharkTrap, SharkTrapProps>;
extern SharkTrapFactory SharkTrapFactoryInstance;
