// Two acts on a model brick's mesh:
//  - JQ3dMapColorize tints the vertex colours by height with five colour
//    stops, like the contour bands of a relief map, and can fade the
//    vertex alphas with the distance from the player; it works once per
//    activation, on the mesh the model shares;
//  - JQSortTriangles orders the mesh's triangles from far to near as seen
//    from the camera every frame (an ordering table of buckets), so that a
//    transparent model draws correctly.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkprop.h"
#include "VK/vkresref.h"

class VKMesh;
class VKModel;
struct VKTriangle;
struct VKTriSet;

class JQ3dMapColorizeProps;

// Bits of JQ3dMapColorizeProps::renderflags.
enum : int32_t {
  JQCOLORIZE_COLOR = 0x80,     // colour the model on activation
  JQCOLORIZE_ALPHA = 0x80000,  // also set (and fade) the vertex alphas
};

class JQ3dMapColorize : public VKAct {
 public:
  JQ3dMapColorizeProps *myprops = nullptr;
  VKModel *parent = nullptr;  // the owner when it is a model
  float upy = 0, mid1y = 0, mid2y = 0, mid3y = 0, downy = 0;  // heights of the stops

  ~JQ3dMapColorize() override = default;
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

class JQ3dMapColorizeProps : public VKActProps {
 public:
  VKPropSet renderflags;
  VKPropReal fadedist, faderatio, alpha;
  VKPropColor upcolor, mid1color, mid2color, mid3color, downcolor;
  VKPropReal mid1ratio, mid2ratio, mid3ratio;  // percent from bottom to top
  JQ3dMapColorizeProps();
};

// The colour of a band at t (0 at its bottom, 1 at its top): each channel
// rises from the lower colour towards the upper one (it never falls), 128
// or more gives 128.
VKColorRGB JQBandColor(const VKColorRGB &lower, const VKColorRGB &upper, float t);

struct JQVertZ {
  float z;
  int32_t o;  // bucket
};

struct JQSortEntry {
  VKTriangle *tri;  // in the mesh's own triangle array
  float z;
  JQSortEntry *next;  // next of its bucket, ascending z
};

class JQSortTrianglesProps;

class JQSortTriangles : public VKAct {
 public:
  JQSortTrianglesProps *myprops = nullptr;
  VKBrick *parent = nullptr;
  VKMesh *mesh = nullptr;
  VKCacheID meshid;  // holds the mesh while the act uses it
  VKTriangle *origtrilist = nullptr;
  VKTriangle *sortedtrilist = nullptr;  // the array the mesh draws from while active
  JQVertZ *vertzlist = nullptr;
  JQSortEntry **ot = nullptr;
  JQSortEntry *list = nullptr;
  int32_t otsize = 1, trinum = 0, vertnum = 0;

  ~JQSortTriangles() override;
  VKActFactory *GetActFactory() override;
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;

 private:
  void Release();
};

class JQSortTrianglesProps : public VKActProps {
 public:
  VKPropIntList sorttype;  // 0 nearest vertex, 1 farthest, 2 the middle of the two
  VKPropInt otsize;        // buckets of the ordering table
  VKPropID reflbrickid;    // read from level files only
  JQSortTrianglesProps();
};

using JQ3dMapColorizeFactory = VKActFactoryOf<JQ3dMapColorize, JQ3dMapColorizeProps>;
using JQSortTrianglesFactory = VKActFactoryOf<JQSortTriangles, JQSortTrianglesProps>;
extern JQ3dMapColorizeFactory JQ3dMapColorizeFactoryInstance;
extern JQSortTrianglesFactory JQSortTrianglesFactoryInstance;
