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

// The stop heights (mid1ratio .. mid3ratio, reals: 32-bit floats in level
// files) are percent from bottom to top.
#define JQ_3DMAPCOLORIZE_FIELDS(X)                               \
  X(VKPropSet, renderflags, JQCOLORIZE_ALPHA | JQCOLORIZE_COLOR) \
  X(VKPropReal, fadedist, 100.0f)                                \
  X(VKPropReal, faderatio, 0.6f)                                 \
  X(VKPropReal, alpha, 0.6f)                                     \
  X(VKPropColor, upcolor, VKColorRGB{89, 0, 0, 128})             \
  X(VKPropColor, mid1color, VKColorRGB{89, 89, 0, 128})          \
  X(VKPropColor, mid2color, VKColorRGB{89, 89, 89, 128})         \
  X(VKPropColor, mid3color, VKColorRGB{0, 89, 89, 128})          \
  X(VKPropColor, downcolor, VKColorRGB{0, 0, 89, 128})           \
  X(VKPropReal, mid1ratio, 75.0f)                                \
  X(VKPropReal, mid2ratio, 50.0f)                                \
  X(VKPropReal, mid3ratio, 25.0f)

class JQ3dMapColorizeProps : public VKActProps {
 public:
  JQ_3DMAPCOLORIZE_FIELDS(VK_FIELD_DECLARE)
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

#define JQ_SORTTRIANGLES_FIELDS(X)                                                           \
  X(VKPropIntList, sorttype, 0)  /* 0 nearest vertex, 1 farthest, 2 the middle of the two */ \
  X(VKPropInt, otsize, 10000)    /* buckets of the ordering table */                         \
  X(VKPropID, reflbrickid)       /* read from level files only */

class JQSortTrianglesProps : public VKActProps {
 public:
  JQ_SORTTRIANGLES_FIELDS(VK_FIELD_DECLARE)
  JQSortTrianglesProps();
};

using JQ3dMapColorizeFactory = VKActFactoryOf<JQ3dMapColorize, JQ3dMapColorizeProps>;
using JQSortTrianglesFactory = VKActFactoryOf<JQSortTriangles, JQSortTrianglesProps>;
extern JQ3dMapColorizeFactory JQ3dMapColorizeFactoryInstance;
extern JQSortTrianglesFactory JQSortTrianglesFactoryInstance;
