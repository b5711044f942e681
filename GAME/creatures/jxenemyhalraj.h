// The fish school that flees and can be eaten (JXHalRaj).
//
// One model, the owner brick's first child, is drawn once per fish from
// OnRender: the fish are plain matrices in the owner's frame, not bricks.
// When that model has a first child of its own, the inner model is the one
// drawn (at its local matrix under each fish) and the outer one only
// carries it. Both stay hidden while and after the school runs.
//
// Fish 0 is the leader: it wanders toward a wanted heading that changes
// every "ccount" + r mod "ccountrnd" frames and turns back at the edge of
// a sphere ("mrange", squared radius) or, with "mrange" 0, of a box
// ("boxx", "boxy", "boxz") around the owner's origin. The others keep
// formation slots behind the leader (slot entries reshuffled now and then),
// hurry when more than "maxleader" (squared) from their slot, and flee from
// the player and the "felid" bricks within "zuvonear" (squared). The leader
// flees too: from the player, then from every near "felid" brick in list
// order (the last one wins); a follower flees from the first near one.
//
// While the player charges with an empty mouth, the first fish (leader
// included) within 1 unit of the player's mouth (bone 14 of the skeleton
// model that is the player brick's first child) is eaten: a copy of the
// drawn model, made from its template under the world root at the model's
// world matrix, goes into the player's mouth (message 23, 100 frames),
// the player gets 'HEAL' "damage", a sound plays ("zaj", else the first
// sound of the local-sound store), and the fish reappears at the leader
// (an eaten leader takes follower 1's place; a school of one leaves its
// leader where it was). At most one fish is eaten per frame.
//
// Properties are template-only and read on every use. An owner without a
// model as its first child, or "mnum" below 1, refuses (creaturekit.h).
// A copy put into the player's mouth is traced:
//   JXHalRaj ID feeds fish I in frame N
#pragma once
#include <cstdint>
#include <vector>

#include "GAME/creatures/movclass.h"
#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkmath.h"

class VKModel;

#define JX_HALRAJ_FIELDS(X)                     \
  X(VKPropInt, mnum, 80)                        \
  X(VKPropReal, mrange, 400.0f)                 \
  X(VKPropReal, boxx, 0.0f)                     \
  X(VKPropReal, boxy, 0.0f)                     \
  X(VKPropReal, boxz, 0.0f)                     \
  X(VKPropReal, frange, 2.5f)                   \
  X(VKPropReal, rangez, -1.0f)                  \
  X(VKPropReal, maxspeed, 0.1f)                 \
  X(VKPropReal, maxspeedmulrnd, 0.5f)           \
  X(VKPropReal, fast, 0.6f)                     \
  X(VKPropAngle, rotaccel, 0.005235988f)        \
  X(VKPropAngle, escaccel, 0.01047198f)         \
  X(VKPropReal, animspeed, 1.0f)                \
  X(VKPropReal, animspeedrnd, 0.2f)             \
  X(VKPropInt, ccount, 30)                      \
  X(VKPropInt, ccountrnd, 30)                   \
  X(VKPropReal, fp, 0.4f)                       \
  X(VKPropReal, zuvonear, 100.0f)               \
  X(VKPropReal, maxleader, 900.0f)              \
  X(VKPropReal, eatscale, 1.0f)                 \
  X(VKPropReal, damage, 1.0f)                   \
  X(VKPropIDList, felid)                        \
  X(VKPropID, zaj, 0)

class JXHalRaj : public VKAct {
 public:
  int32_t count = 0;           // frames to the leader's next heading change
  int32_t count2 = 0;          // frames to the next reshuffle
  std::vector<MovClass> mov;   // one per fish, 0 the leader
  VKVect irany;                // the leader's wanted heading
  std::vector<VKVect> pos;     // formation slots (slot 0 never read)
  std::vector<int32_t> num;    // each fish's slot
  int32_t zaj = 0;             // the sound template
  VKMatrix pmtx;               // the inner model's local matrix
  std::vector<VKMatrix> mmtx;  // each fish in the owner's frame, 0 the leader
  int32_t flag = 0;            // 1 when the inner model is drawn

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
  void OnRender() override;
  void OnDeactivate() override;
  void OnAutoCollision(VKColiInfo *, int) override {}

  // Places the leader (its translation in the owner's frame); nothing and
  // 0 while the school is not running.
  int PutLeader(const VKVect &p);
  // The fish count while running (0 otherwise).
  int32_t Fish() const { return (int32_t)mmtx.size(); }

 private:
  // The model and the model drawn; null when the owner has none.
  VKModel *Model() const;
  VKModel *Drawn() const;
  void Reload();
  void Eat();
};

class JXHalRajProps : public VKActProps {
 public:
  JX_HALRAJ_FIELDS(VK_FIELD_DECLARE)
  JXHalRajProps();
};

using JXHalRajFactory = VKActFactoryOf<JXHalRaj, JXHalRajProps>;
extern JXHalRajFactory JXHalRajFactoryInstance;
