// Static vertex lighting.
#include "VK/vksvlight.h"

#include <cmath>

#include "VK/vkgame.h"
#include "VK/vklight.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vkprim.h"
#include "VK/vkcoli.h"

namespace {

// The light records of one model's bake.
VKLocalLight sBakeRecords[256];

}  // namespace

// The brick's own faces are tested before its children, and the first hit ends the search. A brick
// that is no model or does not block is passed over, but its children are still tested. A null
// brick blocks nothing, so without a root there are no shadows.
int VKCastShadow(VKBrick *brick, VKVect from, VKVect to) {
  if (!brick) return 0;
  if (brick->IsModel() && brick->IsDerivedFrom(VKModelFactoryInstance.m_nType)) {
    auto *model = static_cast<VKModel *>(brick);
    if (model->m_RenderSetting & VKRS_BLOCKLIGHT) {
      // The model's faces as a sensor, the segment (stopping just short of
      // its end) as the attacker.
      VKPrimFaces faces;
      faces.InitPrim(model);
      VKPrimSection segment;
      segment.p1.m_Value = from;
      // The vertex being lit lies on a model's surface, and a segment reaching it could hit that
      // very face. A segment of 100 units ends 0.1 before the vertex.
      segment.p2.m_Value = from + (to - from) * 0.999f;
      segment.m_AttackGroup = 1;
      VKMatrix world = model->GetAbsMatrix();
      VKColiInfo info;
      info.flags = 0;
      VKPrim::CheckPrimCollision(&segment, nullptr, nullptr, &faces, nullptr, &world, &info, 1);
      if (info.flags & VKCOLI_HIT) return 1;
    }
  }
  for (VKBrick *c = brick->GetFirstChild(); c; c = c->GetNext())
    if (VKCastShadow(c, from, to)) return 1;
  return 0;
}

void VKModel::GenerateSVLights(int n, VKLight **lights, VKLightProps **props) {
  VKModelProps *t = GetModelProps();
  if (!t) return;
  // Cleared before the checks below, so a model that fails one of them ends up without static
  // colours rather than with old ones.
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
          // A light exactly at the vertex is dropped because f is divided by the distance further
          // down. An er of 0 means no range limit.
          if (D2 <= 0.0f || (L.er != 0.0f && D2 >= L.er * L.er)) continue;
          f = N * d;
          if (L.type == VK_LIGHT_SPOT) {
            // Outside the fall-off cone nothing; between it and the hot spot
            // a share growing towards the hot spot; inside the hot spot all.
            // A point on the cone's surface counts as inside, so a spot of
            // 0 degrees still lights the points on its axis.
            float s = L.ln * d, s2 = s * s;
            // Comparing squares avoids a square root but loses the sign, so s <= 0 is tested
            // apart. With fo 0.25, hs 0.75, D2 4 and s2 2 the share is (2 - 1) / (0.5 * 4) = 0.5.
            // When hs equals fo the middle branch cannot be reached, so it does not divide by 0.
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
          // The shadow segment starts on the plane through the light. With dir (0, 1, 0), the
          // light at height 10 and the point at 3, s is 7 and the segment starts at 10, straight
          // above the point. Points on or behind the plane skip this test.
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
      // Lights left by a continue above stay unmarked.
      if (L.global) L.global->m_bUsedLight = 1;
    }
    uint8_t bytes[3];
    // The clamp must come before the narrowing to a byte: a sum of 300 becomes 128, where a bare
    // conversion would wrap to 44.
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
