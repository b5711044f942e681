// Baked vertex light: the per-vertex colours a model's template carries
// ("m_StaticColors") computed from the level's light bricks, as the
// engine's static lighting reads them: each light of a group the model's
// static light mask shares adds its colour (the light's 0..255 components
// halved to the 0..128 scale) times the light's share, and the sum is
// clamped to 128 (the colour that shows a texture as it is).
//
// The shares: an ambient light gives all of its colour (within its end
// range, falling off beyond its start range); a point or spot light the
// cosine of the angle between the vertex normal and the way to the light,
// divided by the distance, falling off from the start to the end range; a
// spot light only inside its fall-off cone, fully inside the hot spot; a
// directional light the cosine between the normal and the way to the light.
// Spot and directional lights shine along the +Z axis of their frame. No
// shadows are cast.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/lib/geom.h"

namespace tools {

enum BakeLightType : int32_t { kBakePoint = 0, kBakeSpot = 1, kBakeDirectional = 2, kBakeAmbient = 3 };

struct BakeLight {
  int32_t type = kBakePoint;
  float red = 128, green = 128, blue = 128;  // 0..255
  float startRange = 0, endRange = 0;       // 0 end range: no limit
  float hotSpot = 0, fallOff = 0;           // radians (spot lights)
  int32_t group = 1;
  Mat34 world;  // the light's world matrix
};

// The unit direction from a lit point toward a spot or directional light:
// the light's -Z axis (the light shines along its +Z axis).
V3 LightTowards(const BakeLight &l);

// The colours (0..128 per component) of vertices at world positions with
// world normals, lit by the lights whose group shares a bit with `mask`.
std::vector<V3> BakeVertexLight(const std::vector<V3> &pos, const std::vector<V3> &norm,
                                const std::vector<BakeLight> &lights, int32_t mask);

}  // namespace tools
