// The map screens' model bricks:
//  - JQTopModel owns a mesh of fixed capacity filled in code through a
//    small builder (triangles, four-corner polygons and flat rings, each
//    vertex with its colour);
//  - JQWaveRing draws with it a set of concentric rings that spread
//    outwards and fade, for ever or for a lifetime;
//  - JQTestModel draws one test quad with it;
//  - JQModel and JQEnvModel are a plain and an environment-mapped model
//    drawn with a screen offset given as a fraction of the screen.
#pragma once
#include <cstdint>

#include "GAME/core/dclasses.h"
#include "VK/vkbricks.h"
#include "VK/vkmodel.h"
#include "VK/vkprop.h"

class VKMesh;
class JQTopModelProps;

class JQTopModel : public VKModel {
 public:
  JQTopModelProps *myprops = nullptr;
  int32_t actvertnum = 0, acttrinum = 0;  // in use
  int32_t actvertidx = 0, acttriidx = 0;  // next free slots
  void *vcoltbl = nullptr, *vpostbl = nullptr, *trngtbl = nullptr;  // not used
  VKMesh *mesh = nullptr;  // the run-time mesh (held by m_3dModelID)
  VKColorRGB actcolor0{0, 0, 0, 128}, actcolor1{0, 0, 0, 128}, actcolor2{0, 0, 0, 128}, actcolor3{0, 0, 0, 128};
  VKVect actvert0, actvert1, actvert2, actvert3;

  ~JQTopModel() override = default;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  void Execute() override {}
  void OnActivate() override;
  void OnDeactivate() override;

  // A cached mesh of the capacities (one set, one grey material of the
  // template's transparency, positions and colours only); its slot, 0
  // when a capacity is not positive or the cache is full.
  int32_t CreateEmptyMesh(int32_t maxvertices, int32_t maxtriangles);
  void MeshBuildBegin() { ResetMesh(); }
  void ResetMesh();
  // Appends from actvert0.. and actcolor0..; nothing when the capacity
  // would be passed.
  void AddTriangle();
  void AddPoly4();
  // A flat ring of n segments about actvert0 in the plane normal to
  // actvert1: inner points in actcolor0, outer points (half a segment on)
  // in actcolor1; 2n vertices and 2n triangles.
  void AddRing(float inner, float outer, int n);
  void MeshBuildEnd() { CalcMeshBounds(); }
  void CalcMeshBounds();

 protected:
  int32_t capvert = 0, captri = 0;
  bool Room(int32_t verts, int32_t tris) const;
  void Counts();
};

#define JQ_TOPMODEL_FIELDS(X)      \
  X(VKPropInt, maxvertices, 1000)  \
  X(VKPropInt, maxtriangles, 1000) \
  X(VKPropReal, transparency)

class JQTopModelProps : public VKModelProps {
 public:
  JQ_TOPMODEL_FIELDS(VK_FIELD_DECLARE)
  JQTopModelProps();
};

class JQWaveRingProps;

class JQWaveRing : public JQTopModel {
 public:
  JQWaveRingProps *myprops = nullptr;
  float actslope = 0;  // animation phase 0..1
  int32_t life = 0;    // frames before the last cycle; -1 in it; 0 endless
  int32_t rings = 0;   // the template's ring count, bounded at activation

  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override {}
  void BuildWaveRing(float t);
};

#define JQ_WAVERING_FIELDS(X)                              \
  X(VKPropInt, lifetime)                                   \
  X(VKPropReal, phase)                                     \
  X(VKPropReal, slope)                                     \
  X(VKPropInt, ringnum, 10)                                \
  X(VKPropReal, ringwidth, 0.2f)                           \
  X(VKPropReal, sizein, 0.4f)                              \
  X(VKPropReal, sizeout, 10.0f)                            \
  X(VKPropInt, segmentsin, 8)                              \
  X(VKPropInt, segmentsout, 24)                            \
  X(VKPropColor, colorin, VKColorRGB{128, 128, 128, 128})  \
  X(VKPropColor, colorout, VKColorRGB{128, 128, 128, 128})

class JQWaveRingProps : public JQTopModelProps {
 public:
  JQ_WAVERING_FIELDS(VK_FIELD_DECLARE)
  JQWaveRingProps();
};

class JQTestModelProps;

class JQTestModel : public JQTopModel {
 public:
  JQTestModelProps *myprops = nullptr;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  void OnActivate() override;
};

#define JQ_TESTMODEL_FIELDS(X)   \
  X(VKPropReal, dist1, 10.0f)    \
  X(VKPropReal, dist2, 20.0f)    \
  X(VKPropReal, screenw, 640.0f) \
  X(VKPropReal, screenh, 480.0f) \
  X(VKPropReal, border)

class JQTestModelProps : public JQTopModelProps {
 public:
  JQ_TESTMODEL_FIELDS(VK_FIELD_DECLARE)
  JQTestModelProps();
};

// Draws with the render system's 2D offset lowered by (posx, posy) of the
// half screen, the offset restored after.
class JQModel : public VKModel {
 public:
  ~JQModel() override = default;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  void Render(VKMatrix &m) override;
};

#define JQ_MODEL_FIELDS(X) \
  X(VKPropReal, posx)      \
  X(VKPropReal, posy)

class JQModelProps : public VKModelProps {
 public:
  JQ_MODEL_FIELDS(VK_FIELD_DECLARE)
};

class JQEnvModel : public JXEnvModel {
 public:
  ~JQEnvModel() override = default;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  void Render(VKMatrix &m) override;
};

#define JQ_ENVMODEL_FIELDS(X) \
  X(VKPropReal, posx)         \
  X(VKPropReal, posy)

class JQEnvModelProps : public JXEnvModelProps {
 public:
  JQ_ENVMODEL_FIELDS(VK_FIELD_DECLARE)
};

// Draws through `draw` with the render system's 2D offset moved by the
// fractions of the half screen, then puts the offset back.
void JQDrawOffset(float posx, float posy, void (*draw)(VKBrick *, VKMatrix &), VKBrick *b, VKMatrix &m);

using JQTopModelFactory = VKBuiltinBrickFactory<JQTopModel, JQTopModelProps>;
using JQWaveRingFactory = VKBuiltinBrickFactory<JQWaveRing, JQWaveRingProps>;
using JQTestModelFactory = VKBuiltinBrickFactory<JQTestModel, JQTestModelProps>;
using JQModelFactory = VKBuiltinBrickFactory<JQModel, JQModelProps>;
using JQEnvModelFactory = VKBuiltinBrickFactory<JQEnvModel, JQEnvModelProps>;
extern JQTopModelFactory JQTopModelFactoryInstance;
extern JQWaveRingFactory JQWaveRingFactoryInstance;
extern JQTestModelFactory JQTestModelFactoryInstance;
extern JQModelFactory JQModelFactoryInstance;
extern JQEnvModelFactory JQEnvModelFactoryInstance;
