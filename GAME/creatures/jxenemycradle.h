// The cradle fish JXCraddleFish: a large skinned fish (the owner's first
// child, a skeleton model of at least four bones; bone 3 is its mouth) that
// roams about its home point, now and then opens its mouth and releases a
// brood of small fish (clones of the "fproto" brick's template, each
// carrying a JQKisBhalAct that knows its mother), waits for them to come
// back, and swims away from a visible player.
//
// A player made invisible who swims into the open mouth from the front is
// swallowed: the fish takes the player's control ('CTL0', 'AIN0'), keeps
// the player brick in its mouth, orbits its own follow camera around
// itself and swims along the points of the "pathid" path; at the last point
// it spits the player out forward ('AIN1' and the push 12 of its Z axis
// times 2) and hands the camera back. A gate (a brick sensed in collision
// group 0x800) met during the ride stops the forward motion until the gate
// guard (JQHalorAct) has lifted it. The ride crosses into the next stage
// through game-state bit 0x40000: set while carrying in stage 11, taken up
// by a fish of stage 10, which then starts with the player in its mouth.
//
// Trace ("game:" lines, each ending " in frame N"):
//   JXCraddleFish ID releases N brood
//   JXCraddleFish ID swallows the player
//   JXCraddleFish ID waits at a gate
//   JXCraddleFish ID spits the player out
//   JXCraddleFish ID carries the player on     (a ride taken up in stage 10)
//
// A fish whose "pathid" names no path with points, whose "fproto" names no
// brick or whose body is no skeleton model of four bones refuses at
// activation (one "game:" line).
#pragma once
#include <cstdint>

#include "GAME/creatures/jxcamera.h"
#include "GAME/creatures/jxskel.h"
#include "GAME/creatures/movclass.h"
#include "VK/actlib.h"
#include "VK/vkfields.h"

class VKPath;
class VKSkeletonModel;

#define JX_CRADDLE_FIELDS(X)                 \
  X(VKPropReal, speed, 0.2f)                 \
  X(VKPropReal, viszspeed, 0.4f)             \
  X(VKPropAngle, rotaccel, 0.005235988f)     \
  X(VKPropReal, range2, 225.0f)              \
  X(VKPropInt, fnum, 20)                     \
  X(VKPropID, pathid, 0)                     \
  X(VKPropAngle, camrotspeed, 0.1396263f)    \
  X(VKPropID, fproto, 0)                     \
  X(VKPropAngle, szajbaszog1, 0.6108652f)    \
  X(VKPropAngle, szajbaszog2, 1.047198f)

class JXCraddleFishProps : public VKActProps {
 public:
  JX_CRADDLE_FIELDS(VK_FIELD_DECLARE)
  JXCraddleFishProps();
};

class JXCraddleFish : public VKAct {
 public:
  enum : int32_t { ROAM = 0, BROOD_OUT = 1, WAIT_BROOD = 2, CARRY = 3 };
  enum : int32_t { IN_MOUTH = 1 };  // flags
  // The game-state bit that carries a ride into the next stage, and the
  // stages that hand it over.
  static constexpr int32_t kRideFlag = 0x40000;
  static constexpr int32_t kRideFromStage = 11, kRideToStage = 10;

  int32_t state = 0;
  int32_t fnum = 0;    // brood size
  int32_t fkint = 0;   // brood members out
  int32_t count = 0;
  int32_t flags = 0;
  MovClass mov;
  JXSkelAnim anim;
  VKVect irany;
  JXCamera cam;
  int32_t nyisdki = 0;  // 0 no gate, 1 held at a gate, 2 the gate is open
  float tattime = 0;    // weight of the open-mouth pose
  int32_t nextp = 0;    // next path point of the ride
  VKVect home;
  VKBrickProps *fproto = nullptr;  // the brood prototype's template
  int32_t width = 0, height = 0;

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
  void OnDeactivate() override {}
  void OnAutoCollision(VKColiInfo *info, int side) override;

  // The body model (null when the first child is no skeleton model).
  VKSkeletonModel *Body() const;
  // Bone 3 (the mouth) placed by the owner's local matrix.
  VKMatrix MouthMatrix();

 private:
  void ReleaseBrood();
  void Flee(const VKVect &O, const VKVect &P);
  void EndRide();
  // The sensor group of the body's first primitive.
  void MouthSensor(int32_t group);
};

using JXCraddleFishFactory = VKActFactoryOf<JXCraddleFish, JXCraddleFishProps>;
extern JXCraddleFishFactory JXCraddleFishFactoryInstance;
