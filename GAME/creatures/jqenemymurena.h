// The moray eel in a hole (JQMurenaAct), of the chasing enemy's family.
//
// The act sits on a creature brick (TRActor) that marks the hole's mouth;
// its body is the skeleton model that is the brick's first child: the
// model's origin lies at the bottom of the hole and its Z axis points out
// of it. Bones 0 .. n-2 ("bonnum" n) form a chain from the bottom of the
// hole to the head (bone n-2); bone n-1 and its sub-tree lie beyond the
// head and are carried along with it. The act solves the chain itself in
// model space every executed frame:
//  - state 0 (in the hole): a cool-down of "bentido" frames after a
//    retreat; then a player nearer than "range" to the head brings it out
//    with the "hang" sound (state 1 for "kintido" frames);
//  - state 1: the head chases the player (at most 60 degrees off the
//    hole's axis), swaying sideways and opening its mouth when near; the
//    body follows as a chain that bends by at most "maxang" per joint and
//    stays centred in the hole's mouth;
//  - state 2 (its mouth touched a player who is not charging): 'DAMG' with
//    "damage", and the retreat starts in the same frame; the player is
//    carried with the head in that frame and the 5 after it;
//  - state 3: the tail end (bone 1) swims back into the hole, the body
//    following it, until bone 1 is within "visszaspeed" of the origin.
// The player's attack touching the moray's sensor sends it back at once.
// The model's first primitive (a sphere) is kept at the mouth.
//
// Properties live in the template only and are read on every use.
// "bonnum" must lie between 4 and the model's bone count; "xspeed",
// "xfreq" and "xmaxtav" left 0 give no sway and a mouth that stays shut.
// Without a skeleton model as the first child, or with a bad "bonnum",
// the act refuses (creaturekit.h). State changes are traced (statetrace.h).
#pragma once
#include <cstdint>

#include "GAME/creatures/movclass.h"
#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkmath.h"

class VKSkeletonModel;
struct VKBone;

#define JQ_MURENA_FIELDS(X)                \
  X(VKPropReal, range, 5.0f)               \
  X(VKPropReal, tamadspeed, 0.4f)          \
  X(VKPropAngle, rotspeed, 0.08726646f)    \
  X(VKPropReal, visszaspeed, 0.4f)         \
  X(VKPropReal, xspeed)                    \
  X(VKPropReal, xfreq)                     \
  X(VKPropReal, xmaxtav)                   \
  X(VKPropInt, kintido, 60)                \
  X(VKPropInt, bentido, 60)                \
  X(VKPropInt, bonnum, 0)                  \
  X(VKPropReal, damage, 1.0f)
// "maxang" (an angle whose descriptor has the real kind) comes between
// "damage" and "hang".
#define JQ_MURENA_FIELDS2(X) X(VKPropID, hang, 0)

class JQMurenaAct : public VKAct {
 public:
  enum : int32_t { IN = 0, OUT = 1, BITE = 2, BACK = 3 };
  enum : int32_t { HOLDING = 2 };  // flags: the player is held in the mouth

  MovClass movfej;  // the head's steering
  MovClass movfar;  // the tail end's steering while retreating
  int32_t state = IN;
  int32_t flags = 0;
  float *bonlen = nullptr;  // n - 1 rest distances, bone i to bone i+1
  int32_t count1 = 0;
  VKVect farokmax;          // bone 1's limit point
  float time = 0;           // key of the body animation
  int32_t afirst = 0, alast = 50;
  VKMatrix mtxsave;         // the head bone at activation
  VKMatrix savmtx;          // mtxsave with its 3x3 part transposed
  VKMatrix zuvosave;        // the player relative to the head, taken at the bite
  int32_t m_nBones = 0;     // the chain length n taken at activation (0: refused)

  JQMurenaAct() = default;
  ~JQMurenaAct() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void OnAutoCollision(VKColiInfo *cinfo, int role) override;

  // The chain: 0 the body follows the head, 1 it follows the tail.
  void CalcPartPos(int mode);
  // The bone at the hole's mouth.
  int MelyCsontBent();
  // Bones k .. n-2 moved so that bone k lies on the hole's axis.
  void FejVissza(int k);
  // Bones 0 .. n-2 moved so that bone 1 lies on the line through farokmax
  // along Z, no farther out than farokmax.
  void FarokVissza2();
  // The bone, its children and its following brothers times m.
  void FejHelyere(VKBone *bone, VKMatrix &m);
  // The model driven: the owner's first child as a skeleton model.
  VKSkeletonModel *Model() const;

 private:
  void StartRetreat();
  void Release();
};

class JQMurenaActProps : public VKActProps {
 public:
  JQ_MURENA_FIELDS(VK_FIELD_DECLARE)
  VKPropAngle maxang;
  JQ_MURENA_FIELDS2(VK_FIELD_DECLARE)
  JQMurenaActProps();
};

using JQMurenaActFactory = VKActFactoryOf<JQMurenaAct, JQMurenaActProps>;
extern JQMurenaActFactory JQMurenaActFactoryInstance;
