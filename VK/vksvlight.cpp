// Static vertex lighting.
#include "VK/vksvlight.h"

#include <cmath>

#include "VK/vkgame.h"
#include "VK/vklight.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"

namespace {

// The light records of one model's bake.
VKLocalLight sBakeRecords[256];

// A point on the non-negative side of every edge line, or on the negative
// side of every one, lies inside the triangle. The coordinate in which the
// normal is largest is dropped.
bool InsideTriangle(const VKVect &p1, const VKVect &p2, const VKVect &p3, const VKVect &n, const VKVect &x) {
  float ax = fabsf(n.x), ay = fabsf(n.y), az = fabsf(n.z);
  float VKVect::*u;
  float VKVect::*v;
  if (ax <= az && ay <= az) {
    u = &VKVect::x, v = &VKVect::y;
  } else if (ax <= ay) {
    u = &VKVect::x, v = &VKVect::z;
  } else {
    u = &VKVect::y, v = &VKVect::z;
  }
  const VKVect *c[3] = {&p1, &p2, &p3};
  bool flags[3];
  for (int e = 0; e < 3; e++) {
    const VKVect &pi = *c[e], &pj = *c[(e + 1) % 3];
    float k = (pj.*u - pi.*u) * (x.*v - pi.*v) - (pj.*v - pi.*v) * (x.*u - pi.*u);
    flags[e] = k < 0.0f;
  }
  return flags[0] == flags[1] && flags[1] == flags[2];
}

// The segment A..B crosses the plane of the triangle (normal n) inside it.
bool SegmentHitsTriangle(const VKVect &p1, const VKVect &p2, const VKVect &p3, const VKVect &n, const VKVect &A,
                         const VKVect &B) {
  float e = n * (A - B);
  if (e == 0.0f) return false;
  float f = n * (A - p1);
  if (e > 0.0f ? (f < 0.0f || f > e) : (f > 0.0f || f < e)) return false;
  float t = f / e;
  VKVect x = A + (B - A) * t;
  return InsideTriangle(p1, p2, p3, n, x);
}

// Both ends below the smallest or both above the largest value on an axis.
bool Apart(float a, float b, float lo, float hi) { return (a < lo && b < lo) || (a > hi && b > hi); }

}  // namespace

int VKSegmentHitsMesh(const VKMesh *mesh, const VKVect &A, const VKVect &B) {
  if (!mesh || !mesh->m_pVertPos) return 0;
  const VKBox &ext = mesh->m_Extent;
  if (Apart(A.x, B.x, ext.minx, ext.maxx) || Apart(A.y, B.y, ext.miny, ext.maxy) ||
      Apart(A.z, B.z, ext.minz, ext.maxz))
    return 0;
  for (int32_t i = 0; i < mesh->m_nNumTri; i++) {
    if (mesh->m_pVisMap && mesh->m_pVisMap[i] == 0) continue;
    int a, b, c;
    mesh->GetTriVertices(i, a, b, c);
    const VKVect *p1 = mesh->GetVertPos(a), *p2 = mesh->GetVertPos(b), *p3 = mesh->GetVertPos(c);
    if (a < 0 || !p1 || !p2 || !p3) continue;
    if (Apart(A.x, B.x, fminf(p1->x, fminf(p2->x, p3->x)), fmaxf(p1->x, fmaxf(p2->x, p3->x))) ||
        Apart(A.y, B.y, fminf(p1->y, fminf(p2->y, p3->y)), fmaxf(p1->y, fmaxf(p2->y, p3->y))) ||
        Apart(A.z, B.z, fminf(p1->z, fminf(p2->z, p3->z)), fmaxf(p1->z, fmaxf(p2->z, p3->z))))
      continue;
    VKVect n;
    if (const VKVect *tn = mesh->GetTriNorm(i))
      n = *tn;
    else
      CalcTriNormal(n.x, n.y, n.z, p1->x, p1->y, p1->z, p2->x, p2->y, p2->z, p3->x, p3->y, p3->z);
    if (n * n == 0.0f) continue;
    if (SegmentHitsTriangle(*p1, *p2, *p3, n, A, B)) return 1;
  }
  return 0;
}

int VKCastShadow(VKBrick *brick, VKVect from, VKVect to) {
  if (!brick) return 0;
  if (brick->IsModel() && brick->IsDerivedFrom(VKModelFactoryInstance.m_nType)) {
    auto *model = static_cast<VKModel *>(brick);
    VKMesh *mesh = model->GetMesh();
    if ((model->m_RenderSetting & VKRS_BLOCKLIGHT) && mesh) {
      VKVect end = from + (to - from) * 0.999f;
      VKMatrix inverse;
      inverse.Invert(model->GetAbsMatrix());
      VKVect a, b;
      inverse.Trf(from, a);
      inverse.Trf(end, b);
      if (VKSegmentHitsMesh(mesh, a, b)) return 1;
    }
  }
  for (VKBrick *c = brick->GetFirstChild(); c; c = c->GetNext())
    if (VKCastShadow(c, from, to)) return 1;
  return 0;
}

void VKModel::GenerateSVLights(int n, VKLight **lights, VKLightProps **props) {
  VKModelProps *t = GetModelProps();
  if (!t) return;
  t->m_StaticColors.Clear();
  VKMesh *mesh = GetMesh();
  int32_t mask = m_StaticLights;
  if (!mesh || !mask || !(m_RenderSetting & VKRS_STATICLIGHT)) return;

  VKMatrix world = GetAbsMatrix(), inverse;
  inverse.Invert(world);
  int count = VKPrepareLights(sBakeRecords, 256, mask, world, inverse, &mesh->m_Extent, n, lights, props);
  bool shadows = m_RenderSetting & VKRS_SHADOWS;
  for (int i = 0; lights && i < n; i++)
    if (lights[i]) lights[i]->m_bUsedLight = 0;
  VKBrick *root = vkpGame ? vkpGame->GetRoot() : nullptr;

  int32_t nv = mesh->m_nNumVert;
  t->m_StaticColors.Reset(nv);
  for (int32_t v = 0; v < nv && mesh->m_pVertPos; v++) {
    const VKVect &P = mesh->m_pVertPos[v];
    VKVect N = mesh->m_pVertNorm ? mesh->m_pVertNorm[v] : VKVect{0.0f, 1.0f, 0.0f, 0.0f};
    VKVect worldP;
    world.Trf(P, worldP);
    float S[3] = {0.0f, 0.0f, 0.0f};
    for (int r = 0; r < count; r++) {
      const VKLocalLight &L = sBakeRecords[r];
      VKVect d = L.lp - P;
      float D2 = d.GetLength2();
      float f;
      switch (L.type) {
        case VK_LIGHT_AMBIENT:
          if (L.er == 0.0f) {
            f = 1.0f;
          } else {
            if (D2 >= L.er * L.er) continue;
            f = L.sr * L.sr < D2 ? (L.er - sqrtf(D2)) * L.ir : 1.0f;
          }
          break;
        case VK_LIGHT_POINT:
        case VK_LIGHT_SPOT: {
          if (shadows && VKCastShadow(root, L.wp, worldP)) continue;
          if (D2 <= 0.0f || (L.er != 0.0f && D2 >= L.er * L.er)) continue;
          f = N * d;
          if (L.type == VK_LIGHT_SPOT) {
            // Outside the fall-off cone nothing; between it and the hot spot
            // a share growing towards the hot spot; inside the hot spot all.
            // A point on the cone's surface counts as inside, so a spot of
            // 0 degrees still lights the points on its axis.
            float s = L.ln * d, s2 = s * s;
            if (s <= 0.0f || s2 < D2 * L.fo)
              f = 0.0f;
            else if (s2 < D2 * L.hs)
              f *= (s2 - D2 * L.fo) / ((L.hs - L.fo) * D2);
          }
          if (f <= 0.0f) continue;
          float dist = sqrtf(D2);
          if (L.sr < L.er && L.sr < dist) f *= (L.er - dist) * L.ir;
          f /= dist;
          break;
        }
        case VK_LIGHT_DIRECTIONAL: {
          const VKVect &dir = L.ln;
          float s = dir * d;
          if (shadows && s > 0.0f) {
            VKVect from;
            world.Trf(P + dir * s, from);
            if (VKCastShadow(root, from, worldP)) continue;
          }
          if (L.er != 0.0f && !(s < L.er)) continue;
          f = N * dir;
          if (f <= 0.0f) continue;
          if (L.sr < L.er && L.sr < s) f *= (L.er - s) * L.ir;
          break;
        }
        default:
          continue;
      }
      for (int c = 0; c < 3; c++) S[c] += f * L.lc[c];
      if (L.global) L.global->m_bUsedLight = 1;
    }
    uint8_t bytes[3];
    for (int c = 0; c < 3; c++) bytes[c] = (uint8_t)VKTruncToInt(S[c] < 0.0f ? 0.0f : (S[c] > 128.0f ? 128.0f : S[c]));
    t->m_StaticColors[v] = VKColorRGB{bytes[0], bytes[1], bytes[2], 128};
  }
}

void VKGenerateSVLights() {
  if (!vkpGame) return;
  VKBrick *root = vkpGame->GetRoot();
  for (VKBrick *b = root; b; b = b->GetNextPO(root))
    if (b->IsDerivedFrom(VKModelFactoryInstance.m_nType))
      static_cast<VKModel *>(b)->GenerateSVLights(vkpGame->GetLightNum(), vkpGame->GetLights(),
                                                  vkpGame->GetLightProps());
}
