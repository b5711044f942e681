// The console renderer's frame queues: render models, triangle sets,
// screen sprites and their priorities, the sorted transparent triangles, and
// the view of a model, its mesh sets and materials that the queues take when
// a model is queued.
#pragma once
#include <cstdint>

#include "VK/vkbox.h"
#include "VK/vklight.h"
#include "VK/vkmath.h"
#include "VK/vkrenderset.h"
#include "VK/vktypes.h"

class VKMaterial;
struct VKRendTex;
struct VKRendTriset;

// A material as the renderer reads it when it draws (taken when the set is
// queued; the shadow pass fills its own).
struct VKRendMat {
  int32_t clamping = 0;
  int32_t twosided = 0;
  int32_t num_phases = 0;
  float transparency = 0.0f;
  VKColorRGB diffuse{0, 0, 0, 128};
  VKRendTex *rtex = nullptr;  // render texture of the current phase, null without one
};

// A strip record of a set: the strip's bounding box and its entry count
// (vertices plus the terminator). The mesh keeps the records in its own
// layout; `get` reads record i.
struct VKRendStripRecs {
  const void *recs = nullptr;
  void (*get)(const void *recs, int i, VKBox &box, int32_t &count) = nullptr;
};

// The ranges of one triangle set of a mesh.
struct VKRendSet {
  int32_t m_nFirstVert = 0, m_nNumVert = 0;
  int32_t m_nFirstTri = 0, m_nNumTri = 0;
  int32_t m_nFirstStrip = 0, m_nNumStrip = 0;
  int32_t snum = 0;
  VKRendStripRecs sbox;
};

// One queued model: the mesh arrays (with their sizes, so that gathering
// never reads outside them) and what was prepared for it.
struct VKRendModel {
  const VKVect *vp = nullptr;      // positions
  const VKVect *vo = nullptr;      // normals
  const VKTexPos *vu = nullptr;    // texture coordinates
  const VKColorRGB *vc = nullptr;  // colours
  const float *va = nullptr;       // alphas
  const int32_t *ta = nullptr;     // triangles, three indices each
  const int16_t *st = nullptr;     // strip entries
  const VKColorRGB *sli = nullptr;  // static vertex colours or null
  int32_t nvert = 0, ntri = 0, nstrip = 0;
  VKMatrix pmtx;       // model to world
  float zdist = 0.0f;  // view depth for sorting (-1: not computed yet)
  float alpha = 1.0f;  // the model's alpha
  int32_t meshtype = 0;
  int32_t light_num = 0;
  VKLocalLight lights[4];
  const float *harm = nullptr;  // wave coordinates (u, v pairs) or null
  const uint8_t *vismap = nullptr;
};

// A queued triangle set.
struct VKRendTriset {
  VKRendTriset *pNext = nullptr;
  VKRendModel *pRendModel = nullptr;
  const VKMaterial *pMat = nullptr;
  VKRendTex *pRTex = nullptr;
  int32_t rendsets = 0, extrendsets = 0;
  int32_t PDS = 0;      // projection set
  int32_t nTriset = 0;  // index of the set in the mesh
  uint32_t offset_2d = 0;
  float U_offset = 10000.0f, V_offset = 0.0f;
  VKRendSet set;
  VKRendMat mat;
};

// What RenderModel takes from a model, its template and its mesh.
struct VKRendModelDesc {
  int32_t rs = 0, ext = 0;  // m_RenderSetting, m_ExtRenderSetting
  float alpha = 1.0f;       // m_ModelAlpha
  VKBox box;                // the mesh's box
  const VKVect *vp = nullptr, *vo = nullptr;
  const VKTexPos *vu = nullptr;
  const VKColorRGB *vc = nullptr;
  const float *va = nullptr;
  const int32_t *ta = nullptr;
  const int16_t *st = nullptr;
  const VKColorRGB *sli = nullptr;  // the template's static colours (nvert of them) when their count fits
  int32_t nvert = 0, ntri = 0, nstrip = 0;
  int32_t meshtype = 0;
  const uint8_t *vismap = nullptr;
  const float *harm = nullptr;
  // Lights already prepared in model space (VKPrepareLights).
  int32_t light_num = 0;
  const VKLocalLight *lights = nullptr;
  // Or lights prepared once the model has passed its clip test: writes at
  // most four records for the model-to-world matrix and returns their
  // count (in place of `lights` when set). When it inverts the matrix it
  // leaves the inverse in `inverse` and sets `inverted`.
  const void *light_ctx = nullptr;
  int (*prepare_lights)(const void *ctx, const VKMatrix &world, VKLocalLight *out, VKMatrix &inverse,
                        bool &inverted) = nullptr;
  // The mesh's triangle sets: set i's ranges and material; returns 0 when
  // the set's material id is 0.
  int32_t numsets = 0;
  const void *ctx = nullptr;
  int (*get_set)(const void *ctx, int i, VKRendSet &set, VKRendMat &mat, const VKMaterial *&pMat) = nullptr;
};

struct VKRendSprite {
  const VKMaterial *pMat = nullptr;
  VKRendMat mat;
  VKRendTex *rendtex = nullptr;
  float x[4] = {0, 0, 0, 0}, y[4] = {0, 0, 0, 0};
  float u1 = 0, v1 = 0, u2 = 0, v2 = 0;
  float z_dist = 0;
  int32_t rendsets = 0;
  VKColorRGB color{0, 0, 0, 0};
  float alpha = 1.0f;
  VKRendSprite *pNext = nullptr;
};

struct VKRendPrior {
  int32_t priority = 0;
  VKRendSprite *pFirstSprite = nullptr;
  VKRendPrior *pNext = nullptr;
};

// A vertex of a screen triangle (RenderTriangleList).
struct VKRendVertex {
  VKVect pv;
  float vr = 0, vg = 0, vb = 0, va = 0;
  float vu = 0, vv = 0;
};

// One sorted transparent triangle.
struct TSVertex {
  float vp[3];
  uint32_t w4;
  float UV[2];
  uint32_t color;
};
struct TSData {
  TSVertex v[3];
  int32_t RSId = 0;
  float zdist = 0.0f;
  TSData *back = nullptr, *front = nullptr;
};

// Queue sizes.
constexpr int VK_MAX_RENDMODEL = 1200;
constexpr int VK_MAX_RENDTRISET = 3000;
constexpr int VK_MAX_RENDSPRITE = 500;
constexpr int VK_MAX_RENDPRIOR = 200;
constexpr int VK_MAX_PDS = 24;
constexpr int TS_MAX = 3000;
constexpr int TS_RS_QWORDS = 500;
