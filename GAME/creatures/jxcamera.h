// Follow cameras of scripted moments.
//  - JXCamera: a record that a creature act embeds; Move() steers the
//    game's active camera brick toward a point behind and above a target
//    (follow), around it (orbit), keeps it (hold) or only turns it toward
//    the target, and hands the result to the player camera.
//  - JXCameraAct: an act that moves its own brick to a point fixed in a
//    target's frame, looking at the target; the sonar button freezes and
//    releases the position.
#pragma once
#include <cstdint>

#include "GAME/fx/qvservice.h"
#include "VK/actlib.h"
#include "VK/vkhandle.h"
#include "VK/vkmath.h"

class VKBrick;

class JXCamera {
 public:
  int state = 0;        // 1 follow, 2 orbit, 3 hold, 4 turn only; else nothing
  VKReal dist = 0;      // horizontal distance from the target (1, 2)
  VKReal y = 0;         // height above the target (1, 2)
  VKReal posrate = 0;   // target of the position easing
  VKReal rotrate = 0;   // target of the rotation easing
  VKAngle rotspeed = 0; // orbit angle per frame (2)
  VKReal pr = 0;        // current position easing
  VKReal rr = 0;        // current rotation easing
  VKHandleRef<VKBrick> target;
  VKMatrix cmtx;        // the camera matrix Move produces

  JXCamera() { cmtx.MakeIdentity(); }
  // Easing from 0, the matrix from the active camera brick.
  void Init();
  // One frame of camera motion.
  void Move();
};

#define JX_CAMERAACT_FIELDS(X)  \
  X(VKPropReal, rate, 0.1f)     \
  X(VKPropReal, distx, 0.0f)    \
  X(VKPropReal, disty, 1.0f)    \
  X(VKPropReal, distz, -5.0f)   \
  X(VKPropReal, dist, 10.0f)    \
  X(VKPropID, target, 0)

class JXCameraAct : public VKAct {
 public:
  JX_CAMERAACT_FIELDS(VK_FIELD_DECLARE)
  VKReal rrate = 0;  // current position easing
  int32_t state = 0; // 0 following, 1 frozen

  JXCameraAct();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override {}
};

class JXCameraActProps : public VKActProps {
 public:
  JX_CAMERAACT_FIELDS(VK_FIELD_DECLARE)
  VKPropIntList followy;
  JXCameraActProps();
};

using JXCameraActFactory = VKActFactoryOf<JXCameraAct, JXCameraActProps>;
extern JXCameraActFactory JXCameraActFactoryInstance;
