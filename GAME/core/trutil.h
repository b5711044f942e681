// The creature brick: TRActor, the actor brick of every living thing of the
// game (the player, creatures, foes and bosses), with its life model
// (health, air, depth under water, pain and death) and the services the
// creature acts call every frame (damage, obstacle rays, pulling out of a
// collision, turning towards a direction); TRPlayer and TRAnimal, which only
// add level-editable values; and TRPhysicDef, the game's physical material
// with the settings of its collision particles.
#pragma once
#include <cstdint>

#include "VK/simulate.h"
#include "VK/vkhandle.h"
#include "VK/vkbricks.h"
#include "VK/vkmodel.h"

class VKPrim;

// pi as the game layer uses it (single precision), and a whole turn.
constexpr float TR_PI = VK_PI_LOW;
constexpr float TR_2PI = VK_2PI_LOW;

// Bits of the obstacle mask of TRActor::CheckBackground, in the actor's own
// frame (forward is local +z).
enum : int32_t {
  TR_OBST_PX = 0x1,    // obstacle on the +x side
  TR_OBST_NX = 0x2,    // obstacle on the -x side
  TR_OBST_DOWN = 0x4,  // below (-y)
  TR_OBST_UP = 0x8,    // above (+y)
  TR_OBST_ALL = 0x10,  // all four rays blocked
};

// The depth of an actor that no water volume contains.
constexpr float TR_NO_WATER = -100000.0f;

#define TR_ACTOR_FIELDS(X)            \
  X(VKPropInt, m_health, 100)         \
  X(VKPropInt, m_healthmax, 100)      \
  X(VKPropID, m_healthCnt, 100)       \
  X(VKPropID, m_idSidePath, 0)        \
  X(VKPropInt, m_impulse, 0)          \
  X(VKPropReal, m_RebornDist, 20.0f)  \
  X(VKPropID, m_SonarMap, 0)

#define TR_PLAYER_FIELDS(X) \
  X(VKPropInt, m_life, 3)   \
  X(VKPropInt, m_score, 0)  \
  X(VKPropInt, m_rank, 1)

#define TR_ANIMAL_FIELDS(X)          \
  X(VKPropID, m_idHome, 0)           \
  X(VKPropReal, m_range, 500.0f)     \
  X(VKPropReal, m_sense, 100.0f)     \
  X(VKPropReal, m_energy, 5.0f)      \
  X(VKPropInt, m_mood, 0)

#define TR_PHYSICDEF_FIELDS(X)            \
  X(VKPropID, m_Particle, 0)              \
  X(VKPropReal, m_ParticSpdLim, 5.0f)     \
  X(VKPropReal, m_ParticSpdRat, 0.1f)     \
  X(VKPropReal, m_ParticSpeed, 0.1f)      \
  X(VKPropReal, m_ParticAngle, 30.0f)

class TRActor : public VKActor {
 public:
  TR_ACTOR_FIELDS(VK_FIELD_DECLARE)
  VKAngle m_SideDirY = 0;    // reference heading of the side view
  int32_t m_Paining = 0;     // pain frames left; no damage is taken while not 0
  int32_t m_Invisible = 0;
  float m_air = 100.0f;      // 100: a full supply
  // The act the creature's handler works for (the player's control act);
  // reads null once that act is deleted.
  VKHandleRef<VKAct> m_pMainAct;
  int32_t m_Type = -1;
  int32_t m_SidePos = 0;
  VKAngle m_SideOctX = 0, m_SideOctY = 0, m_SideOctX0 = 0, m_SideOctY0 = 0;
  float m_CurrFX = 1.0f;     // scale of water-current pushes
  float m_depth = TR_NO_WATER;  // height above the surface of the water around it
  int32_t m_OnDie = 0;       // 1 once health fell below 1
  VKVect m_LastPos;

  TRActor();
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();

  // Takes the points unless the creature is in pain (then 0 and nothing
  // changes): health falls by them, unclamped, 12 pain frames start, and
  // health below 1 sets the death flag. 1 when taken.
  int Damage(int points);
  // One step of the pain flicker: the light that is the first child of the
  // first child goes dark (-100) on even and normal (0) on odd counts; the
  // counter falls by one. The new counter, 0 without pain.
  int Pain();
  // Four rays from the actor's position to (-side, 0, ahead), (side, 0,
  // ahead), (0, -side, ahead) and (0, side, ahead) in its own frame against
  // the sensor primitives of the groups; the obstacle mask (TR_OBST_...).
  int CheckBackground(int group, float ahead, float side);
  // Pulls the actor back along its last step, to 0.01 before the time of a
  // collision of its attack primitives with sensor primitives of the groups
  // (to its previous position at a time of 0.01 or less). The collision
  // result, 0 without one. The last two arguments are not used.
  int SimpleExclude(int group, int = 0, int = 0);
  // The same for one primitive of the actor swept from its previous to its
  // current world matrix.
  int SimpleExcludePrim(VKPrim *prim, int group);
  // Turn rates towards a world direction: the differences of pitch and
  // heading between dir and the forward (z) axis, clamped to +-maxX, +-maxY.
  void TurnTo(VKVect dir, float maxX, float maxY);
  // The pitch and heading of dir in the actor's own frame, clamped.
  void TurnTo2(VKVect dir, float maxX, float maxY);
  // |m_diry - m_SideDirY| folded into 0..pi.
  float SideDirDiff() const;
  // The first child when it is the instance of the template's first child
  // and a model; else null.
  VKBrick *GetModel();
  // The first child when it is a model; else null.
  VKBrick *GetModel2();
  void MoveChk() {}

 private:
  // Puts the actor at prev + (m_Pos - prev) x (time - 0.01), or at prev.
  void PullBack(const VKVect &prev, float time);
};

class TRActorProps : public VKActorProps {
 public:
  TR_ACTOR_FIELDS(VK_FIELD_DECLARE)
  TRActorProps();
};

class TRPlayer : public TRActor {
 public:
  TR_PLAYER_FIELDS(VK_FIELD_DECLARE)
  TRPlayer();
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
};

class TRPlayerProps : public TRActorProps {
 public:
  TR_PLAYER_FIELDS(VK_FIELD_DECLARE)
  TRPlayerProps();
};

class TRAnimal : public TRActor {
 public:
  TR_ANIMAL_FIELDS(VK_FIELD_DECLARE)
  TRAnimal();
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
};

class TRAnimalProps : public TRActorProps {
 public:
  TR_ANIMAL_FIELDS(VK_FIELD_DECLARE)
  TRAnimalProps();
};

// The physical material with the collision particles' settings (template
// only).
class TRPhysicDef : public VKPhysicDef {
 public:
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
};

class TRPhysicDefProps : public VKPhysicDefProps {
 public:
  TR_PHYSICDEF_FIELDS(VK_FIELD_DECLARE)
  TRPhysicDefProps();
};

// The signed difference a - b of two angles, each first reduced into
// [0, 2 pi), folded into [-pi, pi].
float TRDiffAngle(float a, float b);
// TRActor::CheckBackground for any brick (the brick's own primitives are
// left out of the rays).
int TRCheckBackground(VKBrick *b, int group, float ahead, float side);
// 1 - 0.5 cos(pi x), the cosine from the engine's table.
float trBell(float x);

// The TRActor living under an object id, or null.
TRActor *TRActorOf(int32_t id);

extern VKBuiltinBrickFactory<TRActor, TRActorProps> TRActorFactoryInstance;
extern VKBuiltinBrickFactory<TRPlayer, TRPlayerProps> TRPlayerFactoryInstance;
extern VKBuiltinBrickFactory<TRAnimal, TRAnimalProps> TRAnimalFactoryInstance;
extern VKBuiltinBrickFactory<TRPhysicDef, TRPhysicDefProps> TRPhysicDefFactoryInstance;
