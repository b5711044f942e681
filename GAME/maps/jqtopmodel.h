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

class JQTopModelProps : public VKModelProps {
 public:
  VKPropInt maxvertices, maxtriangles;
  VKPropReal transparency;
  JQTopModelProps();
};

class JQWaveRingProps;

class JQWaveRing : public JQTopModel {
 public:
  JQWaveRingProps *myprops = nullptr;
  float actslope = 0;  // animation phase 0..1
  int32_t life = 0;    // frames before the last cycle; -1 in it; 0 endless

  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override {}
  void BuildWaveRing(float t);
};

class JQWaveRingProps : public JQTopModelProps {
 public:
  VKPropInt lifetime;
  VKPropReal phase, slope;
  VKPropInt ringnum;
  VKPropReal ringwidth, sizein, sizeout;
  VKPropInt segmentsin, segmentsout;
  VKPropColor colorin, colorout;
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

class JQTestModelProps : public JQTopModelProps {
 public:
  VKPropReal dist1, dist2, screenw, screenh, border;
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

class JQModelProps : public VKModelProps {
 public:
  VKPropReal posx, posy;
};

class JQEnvModel : public JXEnvModel {
 public:
  ~JQEnvModel() override = default;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  void Render(VKMatrix &m) override;
};

class JQEnvModelProps : public JXEnvModelProps {
 public:
  VKPropReal posx, posy;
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
