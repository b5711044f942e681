// The VU1 render microprograms run on hand-made unit memory: the GS packets
// they leave in the output buffer against hand-computed values.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "PS2/ps2ren.h"
#include "PS2/ps2vu1.h"
#include "platform/gif/gif.h"
#include "platform/vu1/vu1.h"
#include "ps2ren_fixture.h"

namespace {
namespace ps2vu1prog_test {

using plat::Vu1State;

namespace {

constexpr uint32_t kIn = VU1_IN_BASE;

struct V {
  float x, y, z;
  uint32_t w4;
  float u, v;
  uint32_t r, g, b, a;
  float nx = 0, ny = 0, nz = -1;
};

// A unit with the renderer's programs registered, the model -> screen
// matrix screen = (10x + 2048z, 10y + 2048z, 1000z, z) and clip space
// = (x, y, z, 1) mapped to the screen by (100x + 2048w, 100y + 2048w, z, w).
Vu1State &unit() {
  rentest::start();
  Vu1State &s = plat::vu1();
  const float m2s[4][4] = {{10, 0, 0, 0}, {0, 10, 0, 0}, {2048, 2048, 1000, 1}, {0, 0, 0, 0}};
  const float m2c[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  const float c2s[4][4] = {{100, 0, 0, 0}, {0, 100, 0, 0}, {0, 0, 1, 0}, {2048, 2048, 0, 1}};
  std::memcpy(&s.vf[VU1_VF_M2S], m2s, sizeof m2s);
  std::memcpy(&s.vf[VU1_VF_M2C], m2c, sizeof m2c);
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) plat::vu1_setf(s, VU1_C2S + r, c, c2s[r][c]);
  // Model constants: alpha factor 0.5, depth offset 100, far value 5; fog
  // from 2 to 10.
  plat::vu1_setf(s, VU1_MODELK, 0, 0.5f);
  plat::vu1_setf(s, VU1_MODELK, 1, 100.0f);
  plat::vu1_setf(s, VU1_MODELK, 3, 5.0f);
  plat::vu1_setf(s, VU1_FOGK, 1, 255.0f);
  plat::vu1_setf(s, VU1_FOGK, 2, 255.0f / 8.0f);
  plat::vu1_setf(s, VU1_FOGK, 3, 10.0f);
  s.mem[VU1_LIGHTS][0] = 0xFFFFFFFFu;
  s.vi[VU1_REG_OUTBUF] = 0;
  return s;
}

// Writes a batch at the input buffer and runs `prog`; returns the output
// buffer's base.
uint32_t run(Vu1State &s, const std::vector<V> &vs, uint32_t prog, bool lit, uint32_t prim = 8) {
  uint32_t n = (uint32_t)vs.size();
  uint64_t lo = plat::gif_tag(n, 1, 1, prim | 4, plat::GIF_PACKED, 3);
  uint64_t hi = plat::gif_tag(n, 1, 1, prim | 5, plat::GIF_PACKED, 3);
  s.mem[kIn][0] = (uint32_t)lo;
  s.mem[kIn][1] = (uint32_t)(lo >> 32);
  s.mem[kIn][2] = (uint32_t)hi;
  s.mem[kIn][3] = (uint32_t)(hi >> 32);
  uint32_t uv0 = kIn + 1 + n + (lit ? n : 0);
  for (uint32_t i = 0; i < n; i++) {
    const V &v = vs[i];
    plat::vu1_setf(s, kIn + 1 + i, 0, v.x);
    plat::vu1_setf(s, kIn + 1 + i, 1, v.y);
    plat::vu1_setf(s, kIn + 1 + i, 2, v.z);
    s.mem[kIn + 1 + i][3] = v.w4;
    if (lit) {
      plat::vu1_setf(s, kIn + 1 + n + i, 0, v.nx);
      plat::vu1_setf(s, kIn + 1 + n + i, 1, v.ny);
      plat::vu1_setf(s, kIn + 1 + n + i, 2, v.nz);
    }
    plat::vu1_setf(s, uv0 + i / 2, (int)(i & 1) * 2, v.u);
    plat::vu1_setf(s, uv0 + i / 2, (int)(i & 1) * 2 + 1, v.v);
    uint32_t *c = s.mem[kIn + VU1_IN_COLOURS + i];
    c[0] = v.r;
    c[1] = v.g;
    c[2] = v.b;
    c[3] = v.a;
  }
  s.top = kIn;
  uint32_t out = (uint32_t)s.vi[VU1_REG_OUTBUF];
  plat::vu1_run(prog);
  return out;
}

// Output vertex k of the packet whose tag is at `tag`.
struct OutV {
  float s, t, q;
  uint32_t r, g, b, a;
  int32_t x, y, z;
  uint32_t w4;
};
OutV out_vertex(const Vu1State &s, uint32_t tag, int k) {
  uint32_t q = tag + 1 + 3 * (uint32_t)k;
  return {plat::vu1_f(s, q, 0), plat::vu1_f(s, q, 1), plat::vu1_f(s, q, 2), s.mem[q + 1][0], s.mem[q + 1][1],
          s.mem[q + 1][2], s.mem[q + 1][3], (int32_t)s.mem[q + 2][0], (int32_t)s.mem[q + 2][1],
          (int32_t)s.mem[q + 2][2], s.mem[q + 2][3]};
}
uint32_t nloop(const Vu1State &s, uint32_t tag) { return s.mem[tag][0] & 0x7FFF; }
bool eop(const Vu1State &s, uint32_t tag) { return (s.mem[tag][0] & 0x8000) != 0; }
uint32_t prim(const Vu1State &s, uint32_t tag) {
  uint64_t lo = (uint64_t)s.mem[tag][0] | (uint64_t)s.mem[tag][1] << 32;
  return (uint32_t)((lo >> 47) & 0x7FF);
}

const std::vector<V> kTri = {
    {1, 2, 4, VU1_NODRAW, 0.5f, 1.0f, 10, 20, 30, 40},
    {0, 0, 4, VU1_NODRAW, 0, 0, 10, 20, 30, 40},
    {2, 0, 4, 0, 1, 0, 10, 20, 30, 40},
};

}  // namespace

TEST(Vu1Programs, PlainProgramTransformsAndKeepsTheFourthWord) {
  Vu1State &s = unit();
  uint32_t out = run(s, kTri, VU1_GEN, false);
  EXPECT_EQ(out, 0u);
  EXPECT_EQ(s.vi[VU1_REG_OUTBUF], (int32_t)VU1_OUTBUF_SIZE);  // the other buffer is next
  EXPECT_EQ(nloop(s, out), 3u);
  EXPECT_TRUE(eop(s, out));
  EXPECT_EQ(prim(s, out), 8u | 4u);
  EXPECT_EQ(s.mem[out][2], (uint32_t)VU1_VERTEX_REGS);
  OutV v = out_vertex(s, out, 0);
  // x = (10 + 8192) / 4, y = (20 + 8192) / 4, z = 1000 + 100, in 12.4.
  EXPECT_EQ(v.x, (int32_t)(2050.5f * 16));
  EXPECT_EQ(v.y, 2053 * 16);
  EXPECT_EQ(v.z, 1100 * 16);
  EXPECT_EQ(v.w4, VU1_NODRAW);
  EXPECT_FLOAT_EQ(v.q, 0.25f);
  EXPECT_FLOAT_EQ(v.s, 0.125f);
  EXPECT_FLOAT_EQ(v.t, 0.25f);
  EXPECT_EQ(v.r, 10u);
  EXPECT_EQ(v.a, 40u);
  EXPECT_EQ(out_vertex(s, out, 2).w4, 0u);
}

TEST(Vu1Programs, AlphaAndFogByFamily) {
  struct Case {
    uint32_t prog;
    uint32_t alpha;
    uint32_t w4;
  } cases[] = {
      // F = (10 - 4) x 255 / 8 = 191 in bits 4-11 for the fogging programs.
      {VU1_GEN, 40, 0},
      {VU1_GEN_FOG, 20, 191u << 4},  // alpha x 0.5
      {VU1_GEN_JOIN, 4, 0},          // fade (5 - 4 = 1) x 4
      {VU1_GEN_JOINP, 0, 0},         // 40 x 0.5 x 1 / 32
      // As joinp, fogged; the triangle leaves clip space (x up to 2), so the
      // strip vertex does not draw it.
      {VU1_GEN_CLIP, 0, 191u << 4 | 0x8000u},
  };
  for (const Case &c : cases) {
    Vu1State &s = unit();
    uint32_t out = run(s, kTri, c.prog, false);
    OutV v = out_vertex(s, out, 2);
    EXPECT_EQ(v.a, c.alpha) << std::hex << c.prog;
    EXPECT_EQ(v.w4, c.w4) << std::hex << c.prog;
  }
}

TEST(Vu1Programs, LightingAddsEachLightToTheBaseColour) {
  struct Light {
    int32_t type;
    float r1, r2;
    float col;
    float pos[3], dir[3];
  };
  struct Case {
    Light l;
    uint32_t expect_r;  // base 10
  } cases[] = {
      {{2, 0, 0, 64, {0, 0, 0}, {0, 0, -1}}, 74},           // directional, facing
      {{2, 0, 0, 64, {0, 0, 0}, {0, 0, 1}}, 10},            // directional, behind
      {{0, 0, 0, 64, {1, 2, 2}, {0, 0, 0}}, 74},            // point 2 away: (N.L = 2) / 2
      {{0, 0, 4, 64, {1, 2, 2}, {0, 0, 0}}, 42},            // point with range: x (4 - 2) / 4
      {{0, 0, 2, 64, {1, 2, 2}, {0, 0, 0}}, 10},            // at its end range: nothing
      {{1, 0, 0, 64, {1, 2, 2}, {0, 0, 0}}, 128},           // spot: N.L undivided, clamped
      {{3, 1, 4, 64, {1, 2, 6}, {0, 0, 0}}, 10 + 42},       // ambient sphere, d = 2: (4 - 2) / 3
      {{3, 0, 0, 64, {100, 0, 0}, {0, 0, 0}}, 74},          // ambient without range
  };
  for (const Case &c : cases) {
    Vu1State &s = unit();
    uint32_t q = VU1_LIGHTS;
    s.mem[q][0] = (uint32_t)c.l.type;
    plat::vu1_setf(s, q, 1, c.l.r1);
    plat::vu1_setf(s, q, 2, c.l.r2);
    for (int k = 0; k < 3; k++) {
      plat::vu1_setf(s, q + 1, k, c.l.col);
      plat::vu1_setf(s, q + 2, k, c.l.pos[k]);
      plat::vu1_setf(s, q + 3, k, c.l.dir[k]);
    }
    s.mem[q + 4][0] = 0xFFFFFFFFu;
    // The vertex (1, 2, 4) faces -z; the point light sits 2 units in front.
    uint32_t out = run(s, kTri, VU1_LIGHT, true);
    OutV v = out_vertex(s, out, 0);
    EXPECT_EQ(v.r, c.expect_r) << c.l.type << " " << c.l.r2;
    EXPECT_EQ(v.a, 40u);
  }
}

TEST(Vu1Programs, ClippingProgramCutsCrossingTrianglesIntoFans) {
  Vu1State &s = unit();
  // Clip space is the model space here: x runs out at 1.
  std::vector<V> tri = {
      {0, 0, 0.5f, VU1_NODRAW, 0, 0, 100, 100, 100, 128},
      {2, 0, 0.5f, VU1_NODRAW, 2, 0, 100, 100, 100, 128},
      {0, 0.5f, 0.5f, 0, 0, 1, 100, 100, 100, 128},
  };
  // Far value far away: no fade.
  plat::vu1_setf(s, VU1_MODELK, 3, 1000.0f);
  plat::vu1_setf(s, VU1_MODELK, 0, 1.0f);
  uint32_t out = run(s, tri, VU1_GEN_CLIP, false);
  EXPECT_FALSE(eop(s, out));
  EXPECT_EQ(out_vertex(s, out, 2).w4 & 0x8000, 0x8000u);  // the strip does not draw it
  uint32_t fan = out + 1 + 9;
  EXPECT_TRUE(eop(s, fan));
  EXPECT_EQ(nloop(s, fan), 4u);
  EXPECT_EQ(prim(s, fan), 8u | 5u);
  // -z, -x, +x ...: the +x cut gives (1, 0) and (1, 0.25).
  const int32_t xs[4] = {2048 * 16, 2148 * 16, 2148 * 16, 2048 * 16};
  const int32_t ys[4] = {2048 * 16, 2048 * 16, 2073 * 16, 2098 * 16};
  for (int k = 0; k < 4; k++) {
    OutV v = out_vertex(s, fan, k);
    EXPECT_EQ(v.x, xs[k]) << k;
    EXPECT_EQ(v.y, ys[k]) << k;
    EXPECT_EQ(v.a, 128u);
  }
  EXPECT_FLOAT_EQ(out_vertex(s, fan, 1).s, 1.0f);  // u interpolated half way
  // Wholly outside one plane: dropped, no fan.
  Vu1State &s2 = unit();
  for (V &v : tri) v.x += 5.0f;
  out = run(s2, tri, VU1_GEN_CLIP, false);
  EXPECT_TRUE(eop(s2, out));
  EXPECT_EQ(out_vertex(s2, out, 2).w4 & 0x8000, 0x8000u);
}

TEST(Vu1Programs, GenGenCullsBackFacesByStripParity) {
  Vu1State &s = unit();
  plat::vu1_setf(s, VU1_MODELK, 3, 1000.0f);
  // A strip of two triangles over the clip-safe area, then the same strip
  // starting with the other winding.
  std::vector<V> strip = {
      {0, 0, 0.5f, 0, 0, 0, 50, 50, 50, 128},
      {0.5f, 0, 0.5f, 0, 0, 0, 50, 50, 50, 128},
      {0, 0.5f, 0.5f, 0, 0, 0, 50, 50, 50, 128},
      {0.5f, 0.5f, 0.5f, 0, 0, 0, 50, 50, 50, 128},
  };
  uint32_t out = run(s, strip, VU1_GEN_GEN, true);
  uint32_t w2 = out_vertex(s, out, 2).w4 & 0x8000, w3 = out_vertex(s, out, 3).w4 & 0x8000;
  std::swap(strip[0], strip[1]);
  Vu1State &s2 = unit();
  plat::vu1_setf(s2, VU1_MODELK, 3, 1000.0f);
  out = run(s2, strip, VU1_GEN_GEN, true);
  uint32_t v2 = out_vertex(s2, out, 2).w4 & 0x8000;
  // One winding draws both, the other culls the first triangle.
  EXPECT_NE(w2, v2);
  EXPECT_EQ(w2, w3);
}

TEST(Vu1Programs, ConstantsPrograms) {
  Vu1State &s = unit();
  // View: move by (0, 0, 3); world -> screen = view x the projection.
  const float view[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 3, 1}};
  const float pr[4][4] = {{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 1}, {0, 0, 5, 0}};
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) {
      plat::vu1_setf(s, VU1_VIEW + r, c, view[r][c]);
      plat::vu1_setf(s, VU1_W2S + r, c, pr[r][c]);
      plat::vu1_setf(s, VU1_W2C + r, c, pr[r][c]);
    }
  plat::vu1_setf(s, VU1_FOGSE, 0, 5.0f);
  plat::vu1_setf(s, VU1_FOGSE, 1, 15.0f);
  plat::vu1_run(VU1_FOGA);
  EXPECT_FLOAT_EQ(plat::vu1_f(s, VU1_W2S + 3, 2), 17.0f);  // 3 x 4 + 5
  EXPECT_FLOAT_EQ(plat::vu1_f(s, VU1_W2S + 3, 3), 3.0f);
  EXPECT_FLOAT_EQ(plat::vu1_f(s, VU1_W2C + 0, 0), 2.0f);
  EXPECT_FLOAT_EQ(plat::vu1_f(s, VU1_FOGK, 1), 255.0f);
  EXPECT_FLOAT_EQ(plat::vu1_f(s, VU1_FOGK, 2), 25.5f);
  EXPECT_FLOAT_EQ(plat::vu1_f(s, VU1_FOGK, 3), 15.0f);
  // The model matrix (translation by x 1) and its constants.
  s.top = kIn;
  const float model[5][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}, {0.25f, 100, 0, 300000}};
  for (int r = 0; r < 5; r++)
    for (int c = 0; c < 4; c++) plat::vu1_setf(s, kIn + r, c, model[r][c]);
  plat::vu1_run(VU1_GETMX_CLIP);
  EXPECT_FLOAT_EQ(s.vf[VU1_VF_M2S + 3][0], 2.0f);
  EXPECT_FLOAT_EQ(s.vf[VU1_VF_M2S + 3][2], 17.0f);
  EXPECT_FLOAT_EQ(s.vf[VU1_VF_M2C + 3][0], 2.0f);
  EXPECT_FLOAT_EQ(plat::vu1_f(s, VU1_MODELK, 0), 0.25f);
  EXPECT_FLOAT_EQ(plat::vu1_f(s, VU1_MODELK, 3), 300000.0f);
}

TEST(Vu1Programs, DoubleLayerLightsWithTheColourGenerationVectorAndRestoresTheBlock) {
  Vu1State &s = unit();
  // A real light in slot 0 that the layer must not use, slot 3 the layer's.
  s.mem[VU1_LIGHTS][0] = 0;
  for (int k = 0; k < 3; k++) plat::vu1_setf(s, VU1_LIGHTS + 1, k, 99.0f);
  uint32_t slot3 = VU1_LIGHTS + 12;
  s.mem[slot3][0] = 0xFFFFFFFFu;
  for (int k = 0; k < 3; k++) plat::vu1_setf(s, slot3 + 1, k, 128.0f);
  plat::vu1_setf(s, slot3 + 2, 0, 0.25f);
  plat::vu1_setf(s, slot3 + 2, 1, 0.5f);
  plat::vu1_setf(s, slot3 + 3, 2, -0.5f);  // colour generation vector (0, 0, -0.5)
  uint32_t before[5][4];
  std::memcpy(before, s.mem[VU1_LIGHTS], sizeof before);
  uint32_t out = run(s, kTri, VU1_DOUBLE_FOG, true);
  OutV v = out_vertex(s, out, 0);
  EXPECT_EQ(v.r, 10u + 64u);  // N . g = 0.5 of 128
  EXPECT_FLOAT_EQ(v.s, (0.5f + 0.25f) * 0.25f);
  EXPECT_FLOAT_EQ(v.t, (1.0f + 0.5f) * 0.25f);
  EXPECT_EQ(v.a, 20u);
  EXPECT_EQ(std::memcmp(before, s.mem[VU1_LIGHTS], sizeof before), 0);
}

}  // namespace ps2vu1prog_test
}  // namespace
