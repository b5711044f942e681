// The small classes and functions of the map family:
//  - JQCompassTurn keeps a compass brick level in the world and fills it with
//    indicator bricks, one per creature and gift of the map-object list, at
//    the object's direction and distance from the player, scaled down into
//    a small sphere;
//  - JQKZMoveTo moves its brick to a destination brick within a number of
//    frames (optionally easing) and then starts the next move act of its
//    brick;
//  - JQMapParams, a brick whose presence takes the radar map's north sign
//    away;
//  - JQRadarMapConv, an act with two properties and no behaviour;
//  - the sonar reflection burst: seven pulse rings flying to the camera and
//    the radar map; KZWaveMesh, a radial ripple of a mesh's vertices.
#pragma once
#include <cstdint>
#include <vector>

#include "VK/actlib.h"
#include "VK/vkbricks.h"
#include "VK/vkhandle.h"

class KZPulseRingAct;
class VKMesh;

#define JQ_COMPASSTURN_FIELDS(X)  \
  X(VKPropInt, turn90, 0)         \
  X(VKPropReal, mapscale, 0.001f) \
  X(VKPropReal, sphradout, 0.1f)  \
  X(VKPropReal, sphratioin, 0.8f) \
  X(VKPropReal, scaledown, 0.2f)

class JQCompassTurnProps : public VKActProps {
 public:
  JQ_COMPASSTURN_FIELDS(VK_FIELD_DECLARE)
  JQCompassTurnProps();
};

class JQCompassTurn : public VKAct {
 public:
  static constexpr int kMaxIndicators = 100;
  // The owner's first three children (this frame's); the indicators made so
  // far, held weakly.
  VKBrick *indicatorplate = nullptr, *indicatorplate2 = nullptr, *indicatorplate3 = nullptr;
  VKHandle indicators[kMaxIndicators] = {};
  int32_t indicatornum = 0;
  std::vector<int32_t> passive, passiveflags;  // the map-object list (template ids, flags)
  JQCompassTurnProps *myprops = nullptr;

  ~JQCompassTurn() override = default;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override {}
  void Execute() override;
  void PutMapObjects();
};

#define JQ_KZMOVETO_FIELDS(X)     \
  X(VKPropID, destination, 0)     \
  X(VKPropInt, aproxtime, 60)     \
  X(VKPropReal, physicrate, 1.0f)

class JQKZMoveToProps : public VKActProps {
 public:
  JQ_KZMOVETO_FIELDS(VK_FIELD_DECLARE)
  float cameraoffset = 0.0f;
  JQKZMoveToProps();
};

class JQKZMoveTo : public VKAct {
 public:
  VKHandle destbrick = 0;   // the destination (weak)
  VKHandle movedbrick = 0;  // the owner (weak)
  float step = 0.0f;        // fraction of the remaining way covered this frame
  int32_t timeleft = 0;     // frames left
  JQKZMoveToProps *myprops = nullptr;  // null for acts made in code
  VKHandle ringparent = 0;  // a pulse ring whose expansion follows the move (weak)
  float prevdist = 0.0f;
  float cameraoffset = 0.0f;
  // The easing: positive eases in and out, negative the other way, 0
  // linear (taken from the template; acts made in code keep 0).
  float physicrate = 0.0f;

  ~JQKZMoveTo() override = default;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override {}
  void Execute() override;
};

class JQMapParams : public VKBrick {
 public:
  JQMapParams();
  ~JQMapParams() override;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
};

class JQMapParamsProps : public VKBrickProps {
 public:
  VKPropResource northsignmaterial;
};

class JQRadarMapConv : public VKAct {
 public:
  int32_t charw = 0, charh = 0, TGARLEncoded = 0, TGARLECount = 0, TGARLEFlag = 0;
  uint8_t TGARed = 0, TGAGreen = 0, TGABlue = 0;

  JQRadarMapConv();
  ~JQRadarMapConv() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override {}
  void OnDeactivate() override {}
  void Execute() override {}
};

#define JQ_RADARMAPCONV_FIELDS(X) \
  X(VKPropInt, charwidth, 8)      \
  X(VKPropInt, charheight, 8)

class JQRadarMapConvProps : public VKActProps {
 public:
  JQ_RADARMAPCONV_FIELDS(VK_FIELD_DECLARE)
  JQRadarMapConvProps();
};

// The first JQRadarMapConv made and still alive.
extern JQRadarMapConv *jqrmcact;
// The pulse rings of the last bursts of kinds 101 and 102 (weak: a ring
// that ends empties its slot).
extern VKBase *mainring[7];
extern VKBase *mainring2[7];

// A pulse ring on a new effect brick at pos (render settings with the bits
// of `set` raised and of `clear` cleared); null when no brick was free.
VKBrick *KZSonarReflectionNewRing(VKVect &pos, int set, int clear);
// The burst of seven pulse rings of a kind (see the file's comment).
void KZSonarReflectionBorn(int kind);
// Forgets the rings of the last bursts.
void KZSonarReflection();
// Moves every vertex along its direction from the origin by
// amplitude x cos(phase + |v| x 2 pi / wavelength); the vertex count.
int KZWaveMesh(VKMesh *mesh, float amplitude, float wavelength, float phase);

using JQCompassTurnFactory = VKActFactoryOf<JQCompassTurn, JQCompassTurnProps>;
using JQKZMoveToFactory = VKActFactoryOf<JQKZMoveTo, JQKZMoveToProps>;
using JQRadarMapConvFactory = VKActFactoryOf<JQRadarMapConv, JQRadarMapConvProps>;
using JQMapParamsFactory = VKBuiltinBrickFactory<JQMapParams, JQMapParamsProps>;
extern JQCompassTurnFactory JQCompassTurnFactoryInstance;
extern JQKZMoveToFactory JQKZMoveToFactoryInstance;
extern JQRadarMapConvFactory JQRadarMapConvFactoryInstance;
extern JQMapParamsFactory JQMapParamsFactoryInstance;
