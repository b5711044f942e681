// The smoke-emitting crawler JXMcsiga: a skinned creature (the owner's
// first child, a skeleton model) that crawls around a ring on another brick
// ("brickid", a pipe or a rock): it keeps to a circle of "radius" about that
// brick's centre, across the brick's Z axis, rests, crawls on, and turns
// half about where it is farther from the brick than "range2" (squared).
// When the player swims into the space under it, it rears up and starts its
// smoke (the JXParticle brick "fustid") for 70 frames; a player under it
// while the smoke lasts loses "fustdamage" air a frame, and the smoke stops
// spawning for the last 30 of them. A chain of collision spheres (sensor
// group 0x40002) on the tail bones "farokcsont" follows the animation; they
// are made once per brick and stay on the model.
//
// Trace ("game:" lines, each ending " in frame N"):
//   JXMcsiga ID grows N tail spheres
//   JXMcsiga ID smokes
//   JXMcsiga ID smokes the player: air A     (each frame air is taken)
//
// It refuses at activation (one "game:" line) without the brick to crawl
// around, without a skeleton model, with fewer than two tail bones or with
// a tail bone the skeleton lacks. Without the smoke brick it rears up and
// drains air all the same, with no smoke to be seen.
#pragma once
#include <cstdint>

#include "GAME/creatures/jxskel.h"
#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"

class JXParticle;
class VKPrim;
class VKSkeletonModel;

#define JX_MCSIGA_FIELDS(X)          \
  X(VKPropReal, zspeed, 0.7f)        \
  X(VKPropReal, xspeed, 0.4f)        \
  X(VKPropID, brickid, 0)            \
  X(VKPropReal, radius, 5.0f)        \
  X(VKPropReal, range2, 400.0f)      \
  X(VKPropReal, fustdamage, 1.0f)    \
  X(VKPropIntArray, farokcsont)      \
  X(VKPropID, fustid, 0)

class JXMcsigaProps : public VKActProps {
 public:
  JX_MCSIGA_FIELDS(VK_FIELD_DECLARE)
  JXMcsigaProps();
};

class JXMcsiga : public VKAct {
 public:
  enum : int32_t { REST = 0, IDLE = 1, CRAWL = 2, REAR = 3, SMOKE = 4, TURN = 5 };
  // The smoke's length, and the frames at its end without new particles.
  static constexpr int32_t kSmokeFrames = 70, kSmokeTail = 30;

  int32_t state = 0;
  int32_t count = 0;
  VKHandleRef<VKBrick> brick;  // the brick it crawls around
  int32_t elore = 0;
  float zspeed = 0;
  float xspeed = 0;
  JXSkelAnim anim;
  int32_t an = 0;                 // the last Animate finished its range
  VKPrim *firstsphere = nullptr;  // the first tail sphere, on the body's list
  VKHandleRef<JXParticle> fustparticle;

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;

  // The player is in the space under the creature.
  bool Alatta();

 private:
  VKSkeletonModel *Body() const;
  void RearUp();
  void Crawl(const VKMatrix &B);
  // The tail spheres of this act on the body's list (made when there are
  // none yet), placed at their bones.
  void MakeTail(VKSkeletonModel *body);
  void PlaceTail(VKSkeletonModel *body);
};

using JXMcsigaFactory = VKActFactoryOf<JXMcsiga, JXMcsigaProps>;
extern JXMcsigaFactory JXMcsigaFactoryInstance;
