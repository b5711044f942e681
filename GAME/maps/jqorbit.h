// JQAround3dMap, the orbit camera of the map screens: an act on a camera
// brick that flies the camera around a target with the left stick while
// the player is held still. The stick turns and tilts the view, Charge and
// Swim zoom out and in; with Brake held the stick pans the orbit centre,
// with the camera button it changes the field of view, and with game bit
// 0x1000000 it moves the distances of a fog brick. The start is the camera
// of a map picture, the camera's own view, where the last orbit left off
// (kept for the whole run), or a view from behind the target.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkmath.h"
#include "VK/vkprop.h"

class VKBrickProps;

// Game bits the orbit reads.
enum : uint32_t {
  JQORBIT_SWIM = 0x1,        // zoom in
  JQORBIT_CHARGE = 0x2,      // zoom out
  JQORBIT_CHCAM = 0x10,      // field of view
  JQORBIT_BRAKE = 0x200,     // pan
  JQORBIT_FOG = 0x1000000,   // fog distances
};

// The orbit state the last orbit act left behind; it lives for the whole
// run of the program, across levels.
struct JQOrbitMemory {
  VKAngle lastcamfov = 1.0472f;
  VKAngle lasthorangle = 0.0f;
  VKAngle lastverangle = 0.0f;
  float lastdistance = 500.0f;
  VKVect lastoffset;
  VKMatrix lasttargetmat;
  int32_t lastsaved = 0;  // 1 once an orbit act was deactivated
  JQOrbitMemory() { lasttargetmat.MakeIdentity(); }
};
extern JQOrbitMemory jqOrbitMemory;

class JQAround3dMapProps;

class JQAround3dMap : public VKAct {
 public:
  JQAround3dMapProps *myprops = nullptr;
  JQAround3dMapProps *mp = nullptr;  // not used
  VKBrick *parent = nullptr;         // the camera brick moved (the owner)
  VKBrickProps *target = nullptr;    // the target template, or none
  VKMatrix tarmat;                   // the target's matrix at activation
  VKAngle camfov = 0;
  VKAngle horangle = 0;  // heading from the orbit centre to the camera
  VKAngle verangle = 0;  // pitch of that direction
  float distance = 0;
  VKVect offset;         // orbit centre relative to the target position
  float fogstartcoeff = 0, fogendcoeff = 0;

  JQAround3dMap() { tarmat.MakeIdentity(); }
  ~JQAround3dMap() override = default;
  VKActFactory *GetActFactory() override;
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;

 private:
  // Orbit values from a camera's matrix and field of view (the start from
  // a picture's camera or from the camera's own view).
  void FromCamera(const VKMatrix &cammat);
};

#define JQ_AROUND3DMAP_FIELDS(X)       \
  X(VKPropReal, horizontalspeed, 0.1f) \
  X(VKPropReal, verticalspeed, 0.1f)   \
  X(VKPropReal, distspeed, 10.0f)      \
  X(VKPropID, targetid)                \
  X(VKPropResource, tiffid)            \
  X(VKPropReal, initdistance, 1000.0f) \
  X(VKPropReal, shiftspeed, 100.0f)    \
  X(VKPropReal, fovspeed, 0.0872665f)  \
  X(VKPropAngle, minvertangle, 0.0f)   \
  X(VKPropAngle, maxvertangle, 0.8f)   \
  X(VKPropReal, mindistance, 500.0f)   \
  X(VKPropReal, maxdistance, 1500.0f)  \
  X(VKPropAngle, minfov, 0.0872665f)   \
  X(VKPropAngle, maxfov, 2.79253f)     \
  X(VKPropID, fogid)                   \
  X(VKPropReal, fogstartratio, 1.0f)   \
  X(VKPropReal, fogendratio, 1.0f)     \
  X(VKPropInt, leavecamera)

class JQAround3dMapProps : public VKActProps {
 public:
  JQ_AROUND3DMAP_FIELDS(VK_FIELD_DECLARE)
  JQAround3dMapProps();
};

using JQAround3dMapFactory = VKActFactoryOf<JQAround3dMap, JQAround3dMapProps>;
extern JQAround3dMapFactory JQAround3dMapFactoryInstance;
