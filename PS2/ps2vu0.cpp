#include "PS2/ps2vu0.h"

#include <cmath>

#include "platform/dma/dma.h"
#include "platform/ee/bus.h"
#include "platform/vif1/vif1.h"

int32_t vu0_clip_flags(float x, float y, float z, float w) {
  float aw = std::fabs(w);
  int32_t f = 0;
  if (x > aw) f |= VU0_CLIP_PX;
  if (x < -aw) f |= VU0_CLIP_MX;
  if (y > aw) f |= VU0_CLIP_PY;
  if (y < -aw) f |= VU0_CLIP_MY;
  if (z > aw) f |= VU0_CLIP_PZ;
  if (z < -aw) f |= VU0_CLIP_MZ;
  return f;
}

void vu0_preselect(const VKVect &bmin, const VKVect &bmax, const VKMatrix &clip, int32_t *and_flags,
                   int32_t *or_flags) {
  int32_t fand = 0x3F, fuse = 0;
  for (int i = 0; i < 8; i++) {
    float x = (i & 1) ? bmax.x : bmin.x;
    float y = (i & 2) ? bmax.y : bmin.y;
    float z = (i & 4) ? bmax.z : bmin.z;
    // The unit's accumulate order: x * row 0, + y * row 1, + z * row 2, + row 3.
    float cx = x * clip.vx.x + y * clip.vy.x + z * clip.vz.x + clip.t.x;
    float cy = x * clip.vx.y + y * clip.vy.y + z * clip.vz.y + clip.t.y;
    float cz = x * clip.vx.z + y * clip.vy.z + z * clip.vz.z + clip.t.z;
    float cw = x * clip.vx.w + y * clip.vy.w + z * clip.vz.w + clip.t.w;
    int32_t f = vu0_clip_flags(cx, cy, cz, cw);
    fand &= f;
    fuse |= f;
  }
  if (and_flags) *and_flags = fand;
  if (or_flags) *or_flags = fuse;
}

VKQuaternion vu0_quat_interpolate(const VKQuaternion &a, const VKQuaternion &b, const VKQuaternion &c, float t) {
  return VKQuaternion::Step(a, b, c, t);
}

namespace {

// The microprograms are the functions above; the code the chain loads is one
// placeholder doubleword that the unit model skips.
alignas(16) uint64_t g_vu0_chain[10];

}  // namespace

void *vu0_dma_start() {
  using namespace plat;
  auto qw = [](int i, uint64_t lo, uint64_t hi) {
    g_vu0_chain[i * 2] = lo;
    g_vu0_chain[i * 2 + 1] = hi;
  };
  auto codes = [](uint32_t a, uint32_t b) { return (uint64_t)a | ((uint64_t)b << 32); };
  // Set-up: STCYCL and STMOD in the tag, STMASK and its word in the data.
  qw(0, dma_tag(DMA_CNT, 1, 0), codes(vif_code(VIF_STCYCL, 0, 0x0404), vif_code(VIF_STMOD, 0, 0)));
  qw(1, codes(vif_code(VIF_STMASK, 0, 0), 0), codes(vif_code(VIF_NOP, 0, 0), vif_code(VIF_NOP, 0, 0)));
  // The code at address 0.
  qw(2, dma_tag(DMA_CNT, 1, 0), codes(vif_code(VIF_NOP, 0, 0), vif_code(VIF_MPG, 1, 0)));
  qw(3, 0, codes(vif_code(VIF_NOP, 0, 0), vif_code(VIF_NOP, 0, 0)));
  qw(4, dma_tag(DMA_END, 0, 0), 0);
  if (!bus_addr(g_vu0_chain)) bus_register(g_vu0_chain, sizeof g_vu0_chain);
  return g_vu0_chain;
}
