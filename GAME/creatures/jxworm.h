// The worm boss of the round arena: JXWorm lives in four holes around the
// arena, waits hidden in one ("intime" frames, the warning sound "egerut"
// frames before the end, the bait school waiting at the hole meanwhile),
// slides out, hunts the player (during its introduction other creatures)
// inside the arena radius, bites and carries off what it catches, and
// slides back in, then moves to another hole. A hit (collision group
// 0x80000 while it is out) sends it into the next hole in list order and
// makes it quicker (the timers times "idoszorzo"); the last hit sends it
// down below the arena centre, where it is removed: control and air back
// to the player, music 42, task 5 done.
//
// The act may sit on any brick whose first child is the worm's skeleton
// model; the owner's origin is the head and the body trails it as a bone
// chain (JXSnakeMove over the "gerinc" bones, head first). It makes one
// collision sphere per spine segment, each on a plain brick of its own
// below the model that collides as part of it (flags 0x800 | 0x4000000)
// and names the worm as its primitive's handler, and removes them at
// deactivation. Everything reaches it through automatic collision; it
// installs no message handler.
//
// The hits and the speed-ups live in the template: "hp", "intime",
// "outtime" and "egerut" are copied at level start and put back by a
// checkpoint restore. Without four holes, four doors, the arena centre, a
// skeleton that has the spine and jaw bones, or with fewer than two spine
// bones it refuses (creaturekit.h). Counts are executed frames. State
// changes are traced (statetrace.h).
#pragma once
#include <cstdint>

#include "GAME/creatures/jxcamera.h"
#include "GAME/creatures/jxskel.h"
#include "GAME/creatures/jxsnake.h"
#include "GAME/creatures/movclass.h"
#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"
#include "VK/vkmath.h"

class VKSkeletonModel;
class VKSound;

#define JX_WORM_FIELDS(X)                   \
  X(VKPropReal, fspeed, 0.6f)               \
  X(VKPropReal, tspeed, 0.06f)              \
  X(VKPropReal, rspeed, 0.5f)               \
  X(VKPropReal, rspeedl, 0.2f)              \
  X(VKPropReal, rspeedfaj, 0.8f)            \
  X(VKPropAngle, rotspeed, 0.06981317f)     \
  X(VKPropAngle, rotaccel, 0.006981317f)    \
  X(VKPropIntArray, gerinc)                 \
  X(VKPropIntArray, wormelb)                \
  X(VKPropAngle, maxboneangle, 0.5235988f)  \
  X(VKPropIDList, homeid)                   \
  X(VKPropIDList, aid)                      \
  X(VKPropInt, intime, 300)                 \
  X(VKPropInt, egerut, 120)                 \
  X(VKPropInt, outtime, 240)                \
  X(VKPropReal, idoszorzo, 0.6f)            \
  X(VKPropReal, ajtotav, 10.0f)             \
  X(VKPropReal, sphradmul, 0.5f)            \
  X(VKPropID, teremkozep, 0)                \
  X(VKPropReal, mozograd, 20.0f)            \
  X(VKPropID, halrajid, 0)                  \
  X(VKPropReal, smoothi, 0.9f)              \
  X(VKPropReal, smoothm, 0.8f)              \
  X(VKPropIDList, otgt)                     \
  X(VKPropInt, hp, 100)                     \
  X(VKPropID, expid, 0)                     \
  X(VKPropInt, camcount, 60)                \
  X(VKPropID, salap1, 0)                    \
  X(VKPropID, salap2, 0)                    \
  X(VKPropID, sfaj, 0)                      \
  X(VKPropID, studo, 0)                     \
  X(VKPropID, selkap, 0)                    \
  X(VKPropID, skijon, 0)                    \
  X(VKPropID, sagon, 0)                     \
  X(VKPropID, fustid, 0)                    \
  X(VKPropID, fustfajid, 0)                 \
  X(VKPropInt, fustfreq, 120)               \
  X(VKPropReal, dam, 1.0f)                  \
  X(VKPropID, m_idkotor, 0)                 \
  X(VKPropID, porid, 0)

class JXWormProps : public VKActProps {
 public:
  JX_WORM_FIELDS(VK_FIELD_DECLARE)
  int32_t movie = 1;  // the introduction still to play
  int32_t tmphp = 0, tmpin = 0, tmpout = 0, tmpeger = 0;  // level-start copies
  JXWormProps();
  void OnStart() override;
};

class JXWorm : public VKAct {
 public:
  enum : int32_t {
    HIDDEN = 0, EMERGING = 1, HUNTING = 2, CARRYING = 4, HIT = 5, DYING = 6, RETREATING = 8, RETURNING = 9,
    FLEEING = 10
  };
  // flags
  enum : int32_t {
    DUSTOUT = 0x01, PLAYERHELD = 0x02, HOLDING = 0x04, OUTSIDE = 0x10, HURT = 0x20, DEAD = 0x40, DUSTIN = 0x80
  };
  // The jaw bone the catch hangs at.
  static constexpr int32_t kJawBone = 17;
  // The rest pose and the ranges of the worm's skeleton.
  static constexpr int32_t kRest = 335;

  int32_t state = HIDDEN;
  int32_t count = 0;
  float rspeed = 0;  // along the hole axis, positive out
  VKVect speed;
  JXSkelAnim anim;
  JXSnakeMove smove;
  int32_t flags = 0;
  int32_t hole = 0;
  VKVect irany;
  VKHandleRef<VKBrick> acthome;
  int32_t an = 0;
  VKVect teremkozep;
  VKHandleRef<VKBrick> firstsphbrick;
  int32_t nspheres = 0;  // sphere bricks made
  VKVect cel;
  VKVect halhely[4];
  JXCamera cam;
  MovClass mov;
  int32_t tailbone = 0;
  VKHandleRef<VKBrick> egyed;
  float smoothrate = 0;
  VKMatrix savmtx;
  VKHandleRef<VKSound> s_salap1, s_studo, s_sfaj, s_selkap, s_sagon, s_skijon;
  int32_t tudocount = 0;
  int32_t m_Ready = 0;  // 1 once activation found what the worm needs

  JXWorm();
  ~JXWorm() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
  void OnDeactivate() override;
  void OnAutoCollision(VKColiInfo *cinfo, int side) override;
  void OnRestore(int) override;

  VKSkeletonModel *Model() const;
  void CreateSpheres();
  void UpdateSpherePos();
  // The number of chain bones still outside the current hole's door plane
  // (from the head), the bone count when none is inside; depth gets the
  // distance of the last bone examined from that plane.
  int32_t MelyCsontBent(float &depth);
  // The ancestor of a brick that sits directly under the world root.
  static VKBrick *FejKeres(VKBrick *b);
  // Flag 0x800 set or cleared on a brick, its later siblings and all their
  // descendants.
  static void SetAutoColliFlag(VKBrick *b, int on);
  // World matrices brought up to date and kept as previous-frame matrices,
  // for a brick, its later siblings and all their descendants.
  static void SetOldMatrixHierarchy(VKBrick *b);

 private:
  void Bait();
  void Relocate(int32_t newcount);
  void RestPose();
  void Hunt();
  void HandCameraBack();
  void DeleteSpheres();
  VKBrick *Door(int32_t i) const;
  VKBrick *Hole(int32_t i) const;
};

// The fish school the worm uses as bait: the first act of its "halrajid"
// brick. The school's family installs the writer of its leader's position
// (the translation of the leader's matrix, in the school owner's frame);
// it answers 1 when the act is a school it moved. Without a writer there is
// no bait; an inactive act is never written.
using JXWormBaitWriter = int (*)(VKAct *school, const VKVect &pos);
extern JXWormBaitWriter jxWormBait;

using JXWormFactory = VKActFactoryOf<JXWorm, JXWormProps>;
extern JXWormFactory JXWormFactoryInstance;
