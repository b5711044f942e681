/*
 * Adds up the light that reaches each vertex, keeping no state between calls. BakeVertexLight
 * loops over the lights outside and the vertices inside, so a light's ranges, colour and cone
 * limits are worked out once. LightTowards supplies the axis against which spot cones and
 * directional depth are measured.
 */
#include "tools/lib/lightbake.h"

#include <algorithm>
#include <cmath>

#include "VK/vkmath.h"

namespace tools {

V3 LightTowards(const BakeLight &l) { return Normalize(l.world.z * -1.0f); }

std::vector<V3> BakeVertexLight(const std::vector<V3> &pos, const std::vector<V3> &norm,
                                const std::vector<BakeLight> &lights, int32_t mask) {
  std::vector<V3> out(pos.size(), V3{0, 0, 0});
  for (const BakeLight &L : lights) {
    if (!(L.group & mask)) continue;
    float sr = std::fabs(L.startRange), er = std::fabs(L.endRange);
    // An end range of 0 pulls the start to 0 as well, so sr < er fails and nothing falls off. With
    // 10 and 30, ir is 0.05 and distance 20 gives (30 - 20) * 0.05 = 0.5.
    if (er < sr) sr = er;
    float ir = sr < er ? 1.0f / (er - sr) : 0.0f;
    V3 colour{L.red * 0.502f, L.green * 0.502f, L.blue * 0.502f};
    V3 towards = LightTowards(L);
    float fallOff = std::clamp(L.fallOff, 0.0f, VK_HALF_PI), hotSpot = std::clamp(L.hotSpot, 0.0f, fallOff);
    // Squared cosines spare the cone test a square root; squaring keeps their order only without
    // negative cosines, hence the clamp.
    float fo = std::cos(fallOff) * std::cos(fallOff), hs = std::cos(hotSpot) * std::cos(hotSpot);
    for (size_t v = 0; v < pos.size(); v++) {
      V3 N = v < norm.size() ? norm[v] : V3{0, 1, 0};
      V3 d = L.world.t - pos[v];
      float D2 = Dot(d, d), f = 0;
      switch (L.type) {
        case kBakeAmbient:
          if (er == 0) {
            f = 1;
          } else {
            if (D2 >= er * er) continue;
            f = sr * sr < D2 ? (er - std::sqrt(D2)) * ir : 1.0f;
          }
          break;
        case kBakePoint:
        case kBakeSpot: {
          if (D2 <= 0 || (er != 0 && D2 >= er * er)) continue;
          f = Dot(N, d);
          if (L.type == kBakeSpot) {
            float s = Dot(towards, d), s2 = s * s;
            if (s <= 0 || s2 < D2 * fo)
              f = 0;
            else if (s2 < D2 * hs)
              f *= (s2 - D2 * fo) / ((hs - fo) * D2);
          }
          if (f <= 0) continue;
          float dist = std::sqrt(D2);
          if (sr < er && sr < dist) f *= (er - dist) * ir;
          f /= dist;
          break;
        }
        case kBakeDirectional: {
          float s = Dot(towards, d);
          // s is the depth along the beam; vertices behind the light have negative s and still
          // pass.
          if (er != 0 && !(s < er)) continue;
          f = Dot(N, towards);
          if (f <= 0) continue;
          if (sr < er && sr < s) f *= (er - s) * ir;
          break;
        }
        default:
          continue;
      }
      out[v] = out[v] + colour * f;
    }
  }
  for (V3 &c : out)
    for (float &x : c) x = std::clamp(x, 0.0f, 128.0f);
  return out;
}

}  // namespace tools
