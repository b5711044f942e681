// The camera probe of the end-to-end runs on the demo disc: an act placed
// last in a level's world that, in every executed frame while the player
// camera's brick is the active camera, tells where the drawn camera stands
// against the scene and the dolphin it follows:
//   game: camprobe frame N cam X Y Z mode M line L near R body B dist D back K
// L is the template id (the brick's own id without a template; -1 without
// either) of the brick whose prim in the camera's
// avoidance groups the segment from the followed brick's position to the
// camera crosses first (the camera stands behind a surface: inside a wall
// or beyond it), else 0. R is 1 when a sphere at
// the camera reaching the corners of the plane the renderer clips at (its
// near distance, the camera's view slopes) touches such a prim (the clip
// plane cuts into the surface), else 0. B is the smallest gap
// between that sphere and the player's five collision spheres (negative:
// the camera sees the inside of the dolphin's body); 99 without a player
// act. M is the camera act's mode of the frame (its last effective mode).
// D is the drawn camera's distance from the followed brick's position as
// the camera act took it this frame (the brick may have moved since), a
// shake's one-frame offset included. K is 1 when a prim in the camera's
// avoidance groups stands within 0.3 behind the camera, on the line from
// the followed brick through it (the camera stands where a surface has
// pulled it in), else 0.
#pragma once
#include "VK/actlib.h"

class VKTestCameraProbe : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void Execute() override;
};

extern VKActFactoryOf<VKTestCameraProbe, VKActProps> VKTestCameraProbeFactoryInstance;
