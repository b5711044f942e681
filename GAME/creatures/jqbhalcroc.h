// The crocodile boss JQCrocodile, on a creature brick (TRActor) whose first
// child is the body (a skeleton model) and whose first act it is (the
// message handler takes the brick's first act as the crocodile).
//
// It wanders around its home (the brick's position at activation), chases
// the player who comes near and in front of it, bites, holds the player in
// its jaws (bone 8) while swimming home with 'DAMG' every frame, and throws
// the player away (message 12). Each accepted charge costs one hit point of
// the template's "hitcount"; with none left it swims to the "firstid" brick,
// rams the "falid" wall, which breaks into parts, and fades out while its
// scripted camera watches; then the brick is deleted. The fight music (43)
// starts when the player comes within 80 of home and music 77 returns
// beyond 170. A group-0x400 contact (a falling stalactite) kills it.
//
// The body needs at least 2 collision primitives of its own (the first loses
// attack bit 0 after a throw, the second follows the jaw and draws the held
// player), 24 bones and 273 keys; otherwise the act refuses (creaturekit.h).
// Without a "firstid" brick the death run rams at once; without a "falid"
// model the crocodile fades without breaking anything. At activation it
// appends 13 spheres (ten along the spine, three under the belly) to the
// body template's primitives, after taking away those of an earlier
// activation of the same act.
//
// Trace: the state changes (statetrace.h) and the messages (gamemsg.h).
#pragma once
#include <cstdint>

#include "GAME/core/fxzq.h"
#include "GAME/creatures/jxcamera.h"
#include "GAME/creatures/jxskel.h"
#include "GAME/creatures/jxsnake.h"
#include "GAME/creatures/movclass.h"
#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkmath.h"

class VKPrimSphere;
class VKSkeletonModel;

#define JQ_CROCODILE_FIELDS(X)                \
  X(VKPropReal, maxspeed, 0.5f)               \
  X(VKPropReal, tamadspeed, 1.4f)             \
  X(VKPropReal, accel, 0.05f)                 \
  X(VKPropAngle, rotaccel, 0.008726646f)      \
  X(VKPropReal, range, 50.0f)                 \
  X(VKPropReal, attackrange, 30.0f)           \
  X(VKPropReal, haraptav, 15.0f)              \
  X(VKPropAngle, latoszog, 0.6981317f)        \
  X(VKPropReal, damage, 1.0f)                 \
  X(VKPropInt, hitcount, 4)                   \
  X(VKPropReal, camdist, 5.0f)                \
  X(VKPropReal, camheight, 5.0f)              \
  X(VKPropID, falid, 0)                       \
  X(VKPropID, firstid, 0)                     \
  X(VKPropAngle, maxangle, 0.5235988f)        \
  X(VKPropID, smorog, 0)                      \
  X(VKPropID, seszik, 0)                      \
  X(VKPropID, sfaj, 0)                        \
  X(VKPropID, coneid, 0)                      \
  X(VKPropReal, m_soundfightrange, 70.0f)     \
  X(VKPropReal, m_soundnormalrange, 120.0f)

class JQCrocodileProps : public VKActProps {
 public:
  JQ_CROCODILE_FIELDS(VK_FIELD_DECLARE)
  VKPropInt tmphp;  // "hitcount" as the level started (not in level files)

  JQCrocodileProps();
  // Keeps the level-start hit points in tmphp.
  void OnStart() override;
};

class JQCrocodile : public VKAct {
 public:
  // States; 4 is never entered.
  enum : int32_t { WANDER = 0, HOME = 1, CHASE = 2, BITE = 3, HOLD = 5, THROW = 6, HURT = 7, DEATHRUN = 8,
                   RAM = 9 };
  // flag bits.
  enum : int32_t { BITTEN = 1, HELD = 2, WALLHIT = 4 };
  static constexpr int kChain = 10, kSpheres = 13;

  int32_t state = WANDER;
  JXCamera mlcam;
  VKVect home;
  VKVect irany;          // wander offset
  VKVect force;          // knock-back velocity, decaying
  MovClass mov;
  JXSnakeMove smove;
  JXSkelAnim anim;
  VKMatrix savemat;      // the held player relative to the jaw
  VKMatrix oldmat;       // the brick's matrix before this frame's motion
  int32_t count = 0, tcount = 0;
  int32_t an = 0;
  int32_t flag = 0;
  JQPusztul hal;
  VKPrimSphere *firstasph = nullptr;  // chain sphere 0 (the template owns the spheres)
  int32_t soundflag = 0;
  int32_t m_Ready = 0;  // 1 once activation found the body it needs

  JQCrocodile();
  ~JQCrocodile() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
  void OnAutoCollision(VKColiInfo *ci, int side) override;

  // The body: the owner's first child as a skeleton model, or null.
  VKSkeletonModel *Body() const;
  // A hit: knock-back already given; state 7 for 30 frames, standing.
  void Hurt();

 private:
  // 1 when the brick was deleted.
  int Step(const VKVect &pos, const VKVect &pl, float d, float h, float p, float c);
  void Anim(int32_t first, int32_t last, float speed, int32_t blend);
  void BackToHome();
  void Grab();
  void StartDeath();
  // Returns 1 when the brick was deleted (the sequence is over).
  int Ram(const VKVect &pos);
  void PlaceSpheres(float belly);
  void Tail();
};

// The owner's handler: 'SONR' and 'CHRG' as the crocodile takes them;
// always 0.
int32_t JQCrocodileMsgHnd(VKBrick *brick, int32_t code, float *args);

// The spine (head first; bone 8 the jaw) and the elbows of the chain.
extern const int32_t crocbones[12];
extern const int32_t crocelb[3];

using JQCrocodileFactory = VKActFactoryOf<JQCrocodile, JQCrocodileProps>;
extern JQCrocodileFactory JQCrocodileFactoryInstance;
