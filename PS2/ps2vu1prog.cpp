// The VU1 render microprograms over the unit's data memory: projection and
// model constants, and the vertex programs that transform, light, fog, clip
// and cull a batch and kick the resulting GS packets, double-buffered.
//
// Every vertex program shares one body (run_batch) configured by its family:
// what alpha and fog value it sends, whether it lights, clips, culls back
// faces or draws the second texture layer.
#include <cmath>
#include <cstring>

#include "PS2/ps2ren.h"
#include "PS2/ps2vu0.h"
#include "PS2/ps2vu1.h"

using plat::Vu1State;

int32_t vu_ftoi0(float f) {
  if (!(f == f)) return 0;
  if (f >= 2147483520.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return (int32_t)f;
}

int32_t vu_ftoi4(float f) { return vu_ftoi0(f * 16.0f); }

namespace {

constexpr uint32_t kMask = plat::kVu1MemQwords - 1;

float rf(const Vu1State &s, uint32_t q, int w) { return plat::vu1_f(s, q, w); }
void wf(Vu1State &s, uint32_t q, int w, float v) { plat::vu1_setf(s, q, w, v); }
uint32_t &wd(Vu1State &s, uint32_t q, int w) { return s.mem[q & kMask][w & 3]; }

// dst rows = rows of `src` (quadwords) times the 4 x 4 matrix at `m`
// (quadwords), row vectors. With `affine` the rows' w words are taken as
// 0, 0, 0, 1 whatever they hold.
void mul_rows(float dst[4][4], const float src[4][4], const float m[4][4], bool affine) {
  for (int r = 0; r < 4; r++) {
    float w = affine ? (r == 3 ? 1.0f : 0.0f) : src[r][3];
    for (int c = 0; c < 4; c++) {
      float acc = src[r][0] * m[0][c];
      acc = acc + src[r][1] * m[1][c];
      acc = acc + src[r][2] * m[2][c];
      acc = acc + w * m[3][c];
      dst[r][c] = acc;
    }
  }
}

void load4(const Vu1State &s, uint32_t q, float out[4][4]) {
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) out[r][c] = rf(s, q + r, c);
}
void store4(Vu1State &s, uint32_t q, const float m[4][4]) {
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) wf(s, q + r, c, m[r][c]);
}

// p (x, y, z, 1) times the register matrix at vf[base..base+3].
void xform(const Vu1State &s, int base, const float p[3], float out[4]) {
  for (int c = 0; c < 4; c++) {
    float acc = p[0] * s.vf[base][c];
    acc = acc + p[1] * s.vf[base + 1][c];
    acc = acc + p[2] * s.vf[base + 2][c];
    acc = acc + s.vf[base + 3][c];
    out[c] = acc;
  }
}

// ---------------------------------------------------------------------------
// Constant programs.

// After the projection constants: world -> screen and world -> clip from the
// view rows, then the fog constants over the third view row.
void vu_foga(Vu1State &s) {
  float view[4][4], pr[4][4], sc[4][4], out[4][4];
  load4(s, VU1_VIEW, view);
  load4(s, VU1_W2S, pr);
  load4(s, VU1_W2C, sc);
  mul_rows(out, view, pr, false);
  store4(s, VU1_W2S, out);
  mul_rows(out, view, sc, false);
  store4(s, VU1_W2C, out);
  float start = rf(s, VU1_FOGSE, 0), end = rf(s, VU1_FOGSE, 1);
  float range = end - start;
  wf(s, VU1_FOGK, 1, 255.0f);
  wf(s, VU1_FOGK, 2, range != 0.0f ? 255.0f / range : 3.4028235e38f);
  wf(s, VU1_FOGK, 3, end);
}

void getmx_common(Vu1State &s, bool clip) {
  float model[4][4], m[4][4], out[4][4];
  load4(s, s.top, model);
  load4(s, VU1_W2S, m);
  mul_rows(out, model, m, true);
  std::memcpy(&s.vf[VU1_VF_M2S], out, sizeof out);
  if (clip) {
    load4(s, VU1_W2C, m);
    mul_rows(out, model, m, true);
    std::memcpy(&s.vf[VU1_VF_M2C], out, sizeof out);
  }
  for (int w = 0; w < 4; w++) wd(s, VU1_MODELK, w) = wd(s, s.top + 4, w);
}
void vu_getmx(Vu1State &s) { getmx_common(s, false); }
void vu_getmx_clip(Vu1State &s) { getmx_common(s, true); }

// ---------------------------------------------------------------------------
// Lighting.

// The light sum of one vertex (model space position v, normal n) added to
// its base colour, each component clamped to 0..128.
void light_calc(const Vu1State &s, const float v[3], const float n[3], float col[4]) {
  float sum[3] = {0.0f, 0.0f, 0.0f};
  for (int l = 0; l < 4; l++) {
    uint32_t q = VU1_LIGHTS + 4 * l;
    int32_t type = (int32_t)s.mem[q][0];
    if (type < 0) break;
    float r1 = rf(s, q, 1), r2 = rf(s, q, 2);
    float lc[3] = {rf(s, q + 1, 0), rf(s, q + 1, 1), rf(s, q + 1, 2)};
    float d3[3] = {rf(s, q + 2, 0) - v[0], rf(s, q + 2, 1) - v[1], rf(s, q + 2, 2) - v[2]};
    float d2 = d3[0] * d3[0] + d3[1] * d3[1] + d3[2] * d3[2];
    float d = std::sqrt(d2);
    float k;
    if (type == 3) {
      if (r2 == 0.0f || d2 <= r1 * r1)
        k = 1.0f;
      else if (d2 >= r2 * r2)
        k = 0.0f;
      else
        k = r2 - r1 > 0.0f ? (r2 - d) / (r2 - r1) : 1.0f;
    } else {
      const float *L = d3;
      float dir[3];
      if (type == 2) {
        dir[0] = rf(s, q + 3, 0);
        dir[1] = rf(s, q + 3, 1);
        dir[2] = rf(s, q + 3, 2);
        L = dir;
      }
      k = n[0] * L[0] + n[1] * L[1] + n[2] * L[2];
      if (k <= 0.0f) continue;
      if (type == 0) k = d > 0.0f ? k / d : 0.0f;
      if (r2 != 0.0f) {
        if (d >= r2) continue;
        if (r2 - r1 > 0.0f) k = k * ((r2 - d) / (r2 - r1));
      }
    }
    for (int c = 0; c < 3; c++) sum[c] = sum[c] + lc[c] * k;
  }
  for (int c = 0; c < 3; c++) {
    float x = sum[c] + col[c];
    col[c] = x < 0.0f ? 0.0f : (x > 128.0f ? 128.0f : x);
  }
}

// ---------------------------------------------------------------------------
// Vertex programs.

enum Family { FAM_PLAIN, FAM_FOG, FAM_JOIN, FAM_JOINP, FAM_CLIP };

struct Prog {
  bool lit;
  Family fam;
  bool clip;
  bool cull;    // vu_gen_gen: back faces, lights only when the block has any
  bool dbl;     // second layer in texture-offset mode
};

struct Vert {
  float clip[4];
  float uv[2];
  float col[4];
  float fog;
};

// The output being built: the current output buffer, with room for several
// packets; a packet that no longer fits kicks what is there and continues in
// the other buffer.
struct Out {
  Vu1State &s;
  uint32_t base, at;
  uint32_t last_tag = 0xFFFFFFFFu;

  explicit Out(Vu1State &st) : s(st) {
    base = (uint32_t)s.vi[VU1_REG_OUTBUF] == VU1_OUTBUF_SIZE ? VU1_OUTBUF_SIZE : 0;
    at = base;
  }
  void kick() {
    if (last_tag != 0xFFFFFFFFu) {
      s.mem[last_tag][0] |= 0x8000u;
      plat::vu1_xgkick(base);
    }
    s.vi[VU1_REG_OUTBUF] = (int32_t)(VU1_OUTBUF_SIZE - base);
    base = (uint32_t)s.vi[VU1_REG_OUTBUF];
    at = base;
    last_tag = 0xFFFFFFFFu;
  }
  // Opens a packet of `qwords` (tag included); the tag's EOP is cleared (the
  // last tag of a kick gets it).
  void tag(uint64_t lo, uint32_t nloop) {
    if (at + 1 + 3 * nloop > base + VU1_OUTBUF_SIZE) kick();
    lo = (lo & ~0x7FFFull & ~0x8000ull) | (nloop & 0x7FFF);
    s.mem[at][0] = (uint32_t)lo;
    s.mem[at][1] = (uint32_t)(lo >> 32);
    s.mem[at][2] = (uint32_t)VU1_VERTEX_REGS;
    s.mem[at][3] = 0;
    last_tag = at++;
  }
  void vertex(float st, float tt, float q, const float col[4], int32_t x, int32_t y, int32_t z, uint32_t w4) {
    wf(s, at, 0, st);
    wf(s, at, 1, tt);
    wf(s, at, 2, q);
    s.mem[at][3] = 0;
    at++;
    for (int c = 0; c < 4; c++) s.mem[at][c] = (uint32_t)vu_ftoi0(col[c]);
    at++;
    s.mem[at][0] = (uint32_t)x;
    s.mem[at][1] = (uint32_t)y;
    s.mem[at][2] = (uint32_t)z;
    s.mem[at][3] = w4;
    at++;
  }
};

// A screen-space vertex (x, y, z, w before the division) to GS data.
void emit(Out &o, const float scr[4], const float uv[2], const float col[4], float zoff, uint32_t w4) {
  float q = 1.0f / scr[3];
  o.vertex(uv[0] * q, uv[1] * q, q, col, vu_ftoi4(scr[0] * q), vu_ftoi4(scr[1] * q), vu_ftoi4(scr[2] * q + zoff),
           w4);
}

uint32_t fog_word(uint32_t w4, float f) { return (w4 & ~0xFF0u) | ((uint32_t)vu_ftoi0(f) & 0xFFu) << 4; }

// Signed distance to a clip plane (>= 0 inside).
float plane_dist(const float c[4], int plane) {
  switch (plane) {
    case 0x20: return c[3] + c[2];  // -z (near)
    case 0x02: return c[3] + c[0];  // -x
    case 0x01: return c[3] - c[0];  // +x
    case 0x08: return c[3] + c[1];  // -y
    case 0x04: return c[3] - c[1];  // +y
    default: return c[3] - c[2];    // +z (far)
  }
}

Vert lerp(const Vert &a, const Vert &b, float t) {
  Vert r;
  for (int i = 0; i < 4; i++) r.clip[i] = a.clip[i] + (b.clip[i] - a.clip[i]) * t;
  for (int i = 0; i < 2; i++) r.uv[i] = a.uv[i] + (b.uv[i] - a.uv[i]) * t;
  for (int i = 0; i < 4; i++) r.col[i] = a.col[i] + (b.col[i] - a.col[i]) * t;
  r.fog = a.fog + (b.fog - a.fog) * t;
  return r;
}

// Sutherland-Hodgman against the six planes (-z, -x, +x, -y, +y, +z), then
// the polygon as a fan through clip -> screen. The polygon lives in the
// clipper's work area of the unit (at most 9 vertices survive a triangle).
constexpr int kMaxPoly = 16;
void clip_triangle(Vu1State &s, Out &o, const Vert *tri[3], uint64_t fan_lo, float zoff, bool fogw) {
  static const int planes[6] = {0x20, 0x02, 0x01, 0x08, 0x04, 0x10};
  Vert a[kMaxPoly], b[kMaxPoly];
  int n = 3;
  for (int i = 0; i < 3; i++) a[i] = *tri[i];
  Vert *cur = a, *nxt = b;
  for (int p : planes) {
    int m = 0;
    for (int i = 0; i < n && m < kMaxPoly - 1; i++) {
      const Vert &v0 = cur[i], &v1 = cur[(i + 1) % n];
      float d0 = plane_dist(v0.clip, p), d1 = plane_dist(v1.clip, p);
      if (d0 >= 0.0f) nxt[m++] = v0;
      if ((d0 >= 0.0f) != (d1 >= 0.0f) && m < kMaxPoly) nxt[m++] = lerp(v0, v1, d0 / (d0 - d1));
    }
    n = m;
    Vert *t = cur;
    cur = nxt;
    nxt = t;
    if (n < 3) return;
  }
  // The clipper's state word: the surviving vertex count.
  s.mem[VU1_CLIPWORK + 46][0] = (uint32_t)n;
  float cs[4][4];
  load4(s, VU1_C2S, cs);
  o.tag(fan_lo, (uint32_t)n);
  for (int i = 0; i < n; i++) {
    const float *c = cur[i].clip;
    float scr[4];
    for (int k = 0; k < 4; k++) {
      float acc = c[0] * cs[0][k];
      acc = acc + c[1] * cs[1][k];
      acc = acc + c[2] * cs[2][k];
      acc = acc + c[3] * cs[3][k];
      scr[k] = acc;
    }
    emit(o, scr, cur[i].uv, cur[i].col, zoff, fogw ? fog_word(0, cur[i].fog) : 0);
  }
}

// Homogeneous orientation of three screen vertices (x, y, w rows): the sign
// of the screen area, valid also for vertices behind the eye.
float orient(const float a[4], const float b[4], const float c[4]) {
  return a[0] * (b[1] * c[3] - b[3] * c[1]) - a[1] * (b[0] * c[3] - b[3] * c[0]) + a[3] * (b[0] * c[1] - b[1] * c[0]);
}

void run_batch(Vu1State &s, const Prog &pg) {
  const uint32_t top = s.top;
  const uint64_t tag_lo = (uint64_t)s.mem[top & kMask][0] | ((uint64_t)s.mem[top & kMask][1] << 32);
  const uint64_t fan_lo = (uint64_t)s.mem[top & kMask][2] | ((uint64_t)s.mem[top & kMask][3] << 32);
  uint32_t n = (uint32_t)(tag_lo & 0x7FFF);
  if (n > 86) n = 86;  // an input buffer holds no more
  const float alpha_k = rf(s, VU1_MODELK, 0), zoff = rf(s, VU1_MODELK, 1), far = rf(s, VU1_MODELK, 3);
  const float fog_k = rf(s, VU1_FOGK, 2), fog_end = rf(s, VU1_FOGK, 3);
  const bool lit = pg.lit || (pg.cull && (int32_t)s.mem[VU1_LIGHTS][0] >= 0);
  const bool normals = pg.lit || pg.cull;
  const uint32_t pos0 = top + 1, nrm0 = pos0 + n, uv0 = normals ? nrm0 + n : nrm0, col0 = top + VU1_IN_COLOURS;
  const bool clip = pg.clip || pg.cull;
  const Family fam = pg.cull ? FAM_CLIP : pg.fam;
  const bool fogw = fam == FAM_FOG || fam == FAM_CLIP;

  // The double layer: the light block's head is replaced by one directional
  // light from slot 3 (the colour-generation vector) and restored after.
  uint32_t saved[5][4];
  float uoff = 0.0f, voff = 0.0f;
  if (pg.dbl) {
    for (int i = 0; i < 5; i++) {
      uint32_t sq = i == 0 ? VU1_SCRATCH : VU1_SCRATCH2 + (uint32_t)i - 1;
      for (int w = 0; w < 4; w++) saved[i][w] = s.mem[sq][w] = s.mem[VU1_LIGHTS + i][w];
    }
    uint32_t slot3 = VU1_LIGHTS + 12;
    uoff = rf(s, slot3 + 2, 0);
    voff = rf(s, slot3 + 2, 1);
    uint32_t r1 = s.mem[slot3][1], r2 = s.mem[slot3][2];
    float dir[3] = {rf(s, slot3 + 3, 0), rf(s, slot3 + 3, 1), rf(s, slot3 + 3, 2)};
    s.mem[VU1_LIGHTS][0] = 2;
    s.mem[VU1_LIGHTS][1] = r1;
    s.mem[VU1_LIGHTS][2] = r2;
    s.mem[VU1_LIGHTS][3] = 0;
    for (int c = 0; c < 3; c++) wf(s, VU1_LIGHTS + 1, c, 128.0f);
    wf(s, VU1_LIGHTS + 1, 3, 0.0f);
    for (int c = 0; c < 4; c++) wf(s, VU1_LIGHTS + 2, c, 0.0f);
    for (int c = 0; c < 3; c++) wf(s, VU1_LIGHTS + 3, c, dir[c]);
    wf(s, VU1_LIGHTS + 3, 3, 0.0f);
    s.mem[VU1_LIGHTS + 4][0] = 0xFFFFFFFFu;
  }

  Out o(s);
  o.tag(tag_lo, n);
  Vert ring[3];
  float scr_ring[3][4];
  int flags_ring[3] = {0, 0, 0};
  struct Pending {
    Vert v[3];
  };
  // Crossing triangles are drawn as fans after the strip.
  static Pending pending[86];
  int npending = 0;
  for (uint32_t i = 0; i < n; i++) {
    float p[3] = {rf(s, pos0 + i, 0), rf(s, pos0 + i, 1), rf(s, pos0 + i, 2)};
    uint32_t w4 = s.mem[(pos0 + i) & kMask][3];
    Vert v;
    uint32_t uq = uv0 + i / 2;
    int uw = (int)(i & 1) * 2;
    v.uv[0] = rf(s, uq, uw) + uoff;
    v.uv[1] = rf(s, uq, uw + 1) + voff;
    for (int c = 0; c < 4; c++) v.col[c] = (float)(int32_t)s.mem[(col0 + i) & kMask][c];
    if (lit) {
      float nv[3] = {rf(s, nrm0 + i, 0), rf(s, nrm0 + i, 1), rf(s, nrm0 + i, 2)};
      light_calc(s, p, nv, v.col);
    }
    float scr[4];
    xform(s, VU1_VF_M2S, p, scr);
    float w = scr[3];
    float fade = far - w;
    fade = fade < 0.0f ? 0.0f : (fade > 32.0f ? 32.0f : fade);
    switch (fam) {
      case FAM_PLAIN: break;
      case FAM_FOG: v.col[3] = v.col[3] * alpha_k; break;
      case FAM_JOIN: v.col[3] = fade * 4.0f; break;
      case FAM_JOINP:
      case FAM_CLIP: v.col[3] = v.col[3] * alpha_k * fade / 32.0f; break;
    }
    float f = (fog_end - w) * fog_k;
    v.fog = f < 0.0f ? 0.0f : (f > 255.0f ? 255.0f : f);
    if (fogw) w4 = fog_word(w4, v.fog);
    int slot = (int)(i % 3);
    if (clip) {
      xform(s, VU1_VF_M2C, p, v.clip);
      flags_ring[slot] = vu0_clip_flags(v.clip[0], v.clip[1], v.clip[2], v.clip[3]);
    }
    ring[slot] = v;
    std::memcpy(scr_ring[slot], scr, sizeof scr);
    if (i >= 2 && !(w4 & 0x8000u)) {
      int a = (int)((i - 2) % 3), b = (int)((i - 1) % 3);
      bool drop = false;
      if (pg.cull) {
        float o3 = orient(scr_ring[a], scr_ring[b], scr);
        // Front faces turn counter-clockwise seen from the eye at even
        // strip positions (a face's normal points at the eye when its
        // corners turn that way); the expected turn alternates along the
        // strip.
        if ((i & 1) ? o3 < 0.0f : o3 > 0.0f) drop = true;
      }
      if (!drop && clip) {
        int fand = flags_ring[a] & flags_ring[b] & flags_ring[slot];
        int forr = flags_ring[a] | flags_ring[b] | flags_ring[slot];
        if (fand) {
          drop = true;
        } else if (forr) {
          drop = true;
          Pending &pd = pending[npending++];
          pd.v[0] = ring[a];
          pd.v[1] = ring[b];
          pd.v[2] = ring[slot];
        }
      }
      if (drop) w4 |= 0x8000u;
    }
    emit(o, scr, v.uv, v.col, zoff, w4);
  }
  for (int k = 0; k < npending; k++) {
    const Vert *tri[3] = {&pending[k].v[0], &pending[k].v[1], &pending[k].v[2]};
    clip_triangle(s, o, tri, fan_lo, zoff, fogw);
  }
  o.kick();
  if (pg.dbl)
    for (int i = 0; i < 5; i++)
      for (int w = 0; w < 4; w++) s.mem[VU1_LIGHTS + i][w] = saved[i][w];
}

void vu_gen(Vu1State &s) { run_batch(s, {false, FAM_PLAIN, false, false, false}); }
void vu_gen_fog(Vu1State &s) { run_batch(s, {false, FAM_FOG, false, false, false}); }
void vu_gen_join(Vu1State &s) { run_batch(s, {false, FAM_JOIN, false, false, false}); }
void vu_gen_joinp(Vu1State &s) { run_batch(s, {false, FAM_JOINP, false, false, false}); }
void vu_gen_clip(Vu1State &s) { run_batch(s, {false, FAM_CLIP, true, false, false}); }
void vu_light(Vu1State &s) { run_batch(s, {true, FAM_PLAIN, false, false, false}); }
void vu_light_fog(Vu1State &s) { run_batch(s, {true, FAM_FOG, false, false, false}); }
void vu_light_join(Vu1State &s) { run_batch(s, {true, FAM_JOIN, false, false, false}); }
void vu_light_joinp(Vu1State &s) { run_batch(s, {true, FAM_JOINP, false, false, false}); }
void vu_light_clip(Vu1State &s) { run_batch(s, {true, FAM_CLIP, true, false, false}); }
void vu_double_fog(Vu1State &s) { run_batch(s, {true, FAM_FOG, false, false, true}); }
void vu_double_clip(Vu1State &s) { run_batch(s, {true, FAM_CLIP, true, false, true}); }
void vu_gen_gen(Vu1State &s) { run_batch(s, {false, FAM_CLIP, true, true, false}); }

}  // namespace

void VU1_register_programs() {
  using plat::vu1_register;
  vu1_register(VU1_GEN_CLIP, vu_gen_clip);
  vu1_register(VU1_LIGHT_CLIP, vu_light_clip);
  vu1_register(VU1_DOUBLE_CLIP, vu_double_clip);
  vu1_register(VU1_LIGHT, vu_light);
  vu1_register(VU1_LIGHT_FOG, vu_light_fog);
  vu1_register(VU1_DOUBLE_FOG, vu_double_fog);
  vu1_register(VU1_LIGHT_JOIN, vu_light_join);
  vu1_register(VU1_LIGHT_JOINP, vu_light_joinp);
  vu1_register(VU1_GEN_GEN, vu_gen_gen);
  vu1_register(VU1_FOGA, vu_foga);
  vu1_register(VU1_GETMX, vu_getmx);
  vu1_register(VU1_GETMX_CLIP, vu_getmx_clip);
  vu1_register(VU1_GEN, vu_gen);
  vu1_register(VU1_GEN_JOIN, vu_gen_join);
  vu1_register(VU1_GEN_JOINP, vu_gen_joinp);
  vu1_register(VU1_GEN_FOG, vu_gen_fog);
  // Selected by no code; the unlit clipping program.
  vu1_register(VU1_GEN_XCLIP, vu_gen_clip);
}
