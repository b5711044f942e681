// JQClipModel, an act on a model brick that keeps the model inside the
// side borders of the camera's view: every frame a private copy of the
// model's mesh ("ClippingMesh") is cut against the view's left, up, right
// and down planes, triangle by triangle, with new vertices where triangles
// cross a plane. A model wholly outside is hidden; one wholly inside shows
// its own mesh. Mode 1 only hides and shows the model by its bounding
// sphere; mode 2 sets the camera's near and far planes to the depth range
// of the level's flagged models in view.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkmath.h"
#include "VK/vkprop.h"
#include "VK/vkresref.h"
#include "VK/vktypes.h"

class VKMesh;
class VKModel;

// A plane: p lies inside when p . v - d >= 0.
struct JQPlane {
  VKVect v;
  float d = 0;
};

// One source vertex against the four planes: its distances to the left,
// up, right and down planes (x, y, z, w) and the bits of the negative ones.
struct JQClip4 {
  VKVect d;
  int32_t clip = 0;
};

// Bits of JQClip4::clip.
enum : int32_t { JQCLIP_LEFT = 0x1, JQCLIP_UP = 0x2, JQCLIP_RIGHT = 0x4, JQCLIP_DOWN = 0x8 };

// One vertex of a polygon being cut; i is the source index, -1 for a
// vertex made by cutting.
struct JQClipBuf {
  VKVect v, n;
  VKColorRGB c = {0, 0, 0, 0};
  VKTexPos t = {0, 0};
  float a = 0;
  int32_t i = -1;
};

// The room a clip mesh has beyond its source's counts.
constexpr int32_t JQCLIP_EXTRA_VERTS = 384;
constexpr int32_t JQCLIP_EXTRA_TRIS = 128;

class JQClipModelProps;

class JQClipModel : public VKAct {
 public:
  JQPlane plleft, plup, plright, pldown;  // in the model's own space
  VKVect campos;                          // camera position, world space
  VKVect camdir;                          // camera viewing direction, unit length
  JQPlane *clipplanes[4];                 // left, up, right, down
  JQClipModelProps *myprops = nullptr;
  VKModel *parentmodel = nullptr;
  VKMesh *parentmesh = nullptr;
  VKCacheID parentmeshid;
  VKMesh *mymesh = nullptr;
  VKCacheID mymeshid;
  JQClip4 *clip4 = nullptr;  // one per source vertex
  int32_t clip4num = 0;
  int32_t calcuv = 0, calccolor = 0, calcnorm = 0, calcalpha = 0;
  int32_t restoreuv = 0;
  VKTexPos *savemyuv = nullptr, *saveoriguv = nullptr;
  int32_t capvert = 0, captri = 0;  // the clip mesh's array sizes

  JQClipModel();
  ~JQClipModel() override;
  VKActFactory *GetActFactory() override;
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;

  // The clip mesh of a source: room for 384 more vertices and 128 more
  // triangles, the source's sets, materials and arrays copied; its cache
  // slot (0 when it could not be stored).
  int32_t CreateClipMesh(VKMesh *src);
  // The plane through three points: v = normalised (b - a) x (c - a), d = v . b.
  static void CalcPlane(JQPlane &pl, const VKVect &a, const VKVect &b, const VKVect &c);
  // campos, camdir and the four planes for a model with world matrix m.
  // 0 without a game camera (nothing set).
  int CalcClippingPlanes(const VKMatrix &m);
  // Classifies src against the planes and, when needed, writes the cut
  // mesh into dst: -1 outside, wholly inside or in visibility mode; 0
  // nothing to cut or nothing left; else the number of source vertices
  // outside a plane. Mode 2: the classification alone (-1 outside, 0
  // inside, 1 crossing).
  int ClipMesh(VKMesh *src, VKMesh *dst);
  // The distances from the camera to the mesh's nearest and farthest
  // vertices (0.1 for one behind the camera); 0 for a mesh without vertices.
  int GetDepth(VKMesh *mesh, const VKMatrix &m, float &near, float &far);
  void DeleteClipMesh() {}

  int32_t Mode() const;

 private:
  void Release();
  void SetHidden(int hidden);
  void RestoreHidden();
  float Distance(const JQClipBuf &p, int k) const;
};

#define JQ_CLIPMODEL_FIELDS(X)                                                      \
  X(VKPropIntList, mode, 0)           /* 0 cut; 1 visibility only; 2 depth scan */  \
  X(VKPropInt, dontchangerenderflag)  /* not 0: the hidden flag is never changed */

class JQClipModelProps : public VKActProps {
 public:
  JQ_CLIPMODEL_FIELDS(VK_FIELD_DECLARE)
  JQClipModelProps() { JQ_CLIPMODEL_FIELDS(VK_FIELD_DEFAULT) }
};

using JQClipModelFactory = VKActFactoryOf<JQClipModel, JQClipModelProps>;
extern JQClipModelFactory JQClipModelFactoryInstance;
