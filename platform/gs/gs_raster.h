// What the rasteriser's paths share (internal to platform/gs): the state of
// a primitive decoded once from the drawing registers, the colour decoders of
// the storage formats, the wrap modes, the alpha test, the conversions with
// a defined result for every input, and the set-up of triangles and sprites.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/gs/gs.h"
#include "platform/gs/gs_internal.h"

namespace plat {
namespace gsr {

// Float to int with a defined result for every input (NaN gives 0).
inline int32_t to_int(double v) {
  if (!(v == v)) return 0;
  if (v > 1073741824.0) return 1073741824;
  if (v < -1073741824.0) return -1073741824;
  return (int32_t)v;
}
inline int32_t floor_int(double v) { return to_int(std::floor(v)); }
// floor_int without the library call: the same result for every input.
inline int32_t floor_fast(double v) {
  if (!(v == v)) return 0;
  if (v >= 1073741824.0) return 1073741824;
  if (v <= -1073741824.0) return -1073741824;
  int32_t t = (int32_t)v;
  return t - (v < (double)t ? 1 : 0);
}
// Division rounding toward minus infinity (b > 0).
inline int64_t floor_div(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
inline int clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

struct Rgba {
  int r, g, b, a;
};

// Everything a pixel needs, decoded once per primitive.
struct Prep {
  bool tme, fge, abe, fst, iip;
  uint32_t fbp, fbw, fpsm, fbmsk;
  uint32_t zbp, zpsm, zmax;
  bool zmsk;
  bool ate, date, datm, zte;
  uint32_t atst, aref, afail, ztst;
  uint32_t asel, bsel, csel, dsel, fix;
  uint32_t tbp, tbw, tpsm, tcc, tfx, cpsm, csa;
  int tw, th, twl, thl;
  uint32_t wms, wmt;
  int minu, maxu, minv, maxv;
  bool mag_linear, min_linear, lcm;
  int lod_l;
  double lod_k;
  int sx0, sx1, sy0, sy1;
  int ofx, ofy;
  bool dither;
  int dm[4][4];
  bool colclamp, fba, pabe;
  uint32_t scanmsk;
  int fogr, fogg, fogb;
  int ta0, ta1;
  bool aem;
};

inline bool prepare(uint64_t prim, Prep &p) {
  const GsDrawState &s = gs_state();
  const GsContext &c = s.ctx[(prim >> 9) & 1];
  p.tme = prim & GS_PRIM_TME;
  p.fge = prim & GS_PRIM_FGE;
  p.abe = prim & GS_PRIM_ABE;
  p.fst = prim & GS_PRIM_FST;
  p.iip = prim & GS_PRIM_IIP;
  p.fbp = (uint32_t)(c.frame & 0x1FF) * 32;
  p.fbw = (uint32_t)(c.frame >> 16) & 0x3F;
  p.fpsm = (uint32_t)(c.frame >> 24) & 0x3F;
  p.fbmsk = (uint32_t)(c.frame >> 32);
  if (p.fpsm != PSMCT32 && p.fpsm != PSMCT24 && p.fpsm != PSMCT16 && p.fpsm != PSMCT16S && p.fpsm != PSMZ32 &&
      p.fpsm != PSMZ24 && p.fpsm != PSMZ16 && p.fpsm != PSMZ16S)
    return false;
  p.zbp = (uint32_t)(c.zbuf & 0x1FF) * 32;
  p.zpsm = 0x30 | ((uint32_t)(c.zbuf >> 24) & 0xF);
  p.zmsk = (c.zbuf >> 32) & 1;
  p.zmax = p.zpsm == PSMZ32 ? 0xFFFFFFFFu : (p.zpsm == PSMZ24 ? 0xFFFFFFu : 0xFFFFu);
  if (p.zpsm != PSMZ32 && p.zpsm != PSMZ24 && p.zpsm != PSMZ16 && p.zpsm != PSMZ16S) p.zpsm = PSMZ32;
  uint64_t t = c.test;
  p.ate = t & 1;
  p.atst = (t >> 1) & 7;
  p.aref = (t >> 4) & 0xFF;
  p.afail = (t >> 12) & 3;
  p.date = (t >> 14) & 1;
  p.datm = (t >> 15) & 1;
  p.zte = (t >> 16) & 1;
  p.ztst = (t >> 17) & 3;
  p.asel = c.alpha & 3;
  p.bsel = (c.alpha >> 2) & 3;
  p.csel = (c.alpha >> 4) & 3;
  p.dsel = (c.alpha >> 6) & 3;
  p.fix = (c.alpha >> 32) & 0xFF;
  uint64_t t0 = c.tex0;
  p.tbp = t0 & 0x3FFF;
  p.tbw = (t0 >> 14) & 0x3F;
  p.tpsm = (t0 >> 20) & 0x3F;
  p.twl = (int)((t0 >> 26) & 0xF);
  p.thl = (int)((t0 >> 30) & 0xF);
  if (p.twl > 10) p.twl = 10;
  if (p.thl > 10) p.thl = 10;
  p.tw = 1 << p.twl;
  p.th = 1 << p.thl;
  p.tcc = (t0 >> 34) & 1;
  p.tfx = (t0 >> 35) & 3;
  p.cpsm = (t0 >> 51) & 0xF;
  p.csa = (t0 >> 56) & 0x1F;
  p.wms = c.clamp & 3;
  p.wmt = (c.clamp >> 2) & 3;
  p.minu = (int)((c.clamp >> 4) & 0x3FF);
  p.maxu = (int)((c.clamp >> 14) & 0x3FF);
  p.minv = (int)((c.clamp >> 24) & 0x3FF);
  p.maxv = (int)((c.clamp >> 34) & 0x3FF);
  uint64_t t1 = c.tex1;
  p.lcm = t1 & 1;
  p.mag_linear = (t1 >> 5) & 1;
  uint32_t mmin = (t1 >> 6) & 7;
  p.min_linear = mmin == 1 || mmin == 3 || mmin == 5;
  p.lod_l = (int)((t1 >> 19) & 3);
  int32_t k = (int32_t)((t1 >> 32) & 0xFFF);
  if (k & 0x800) k -= 0x1000;
  p.lod_k = k / 16.0;
  p.sx0 = (int)(c.scissor & 0x7FF);
  p.sx1 = (int)((c.scissor >> 16) & 0x7FF);
  p.sy0 = (int)((c.scissor >> 32) & 0x7FF);
  p.sy1 = (int)((c.scissor >> 48) & 0x7FF);
  p.ofx = (int)(c.xyoffset & 0xFFFF);
  p.ofy = (int)((c.xyoffset >> 32) & 0xFFFF);
  bool f16 = p.fpsm == PSMCT16 || p.fpsm == PSMCT16S || p.fpsm == PSMZ16 || p.fpsm == PSMZ16S;
  p.dither = s.dthe && f16;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      int v = (int)((s.dimx >> (i * 16 + j * 4)) & 7);
      p.dm[i][j] = v >= 4 ? v - 8 : v;
    }
  p.colclamp = s.colclamp & 1;
  p.fba = c.fba & 1;
  p.pabe = s.pabe & 1;
  p.scanmsk = (uint32_t)s.scanmsk;
  p.fogr = (int)(s.fogcol & 0xFF);
  p.fogg = (int)((s.fogcol >> 8) & 0xFF);
  p.fogb = (int)((s.fogcol >> 16) & 0xFF);
  p.ta0 = (int)(s.texa & 0xFF);
  p.ta1 = (int)((s.texa >> 32) & 0xFF);
  p.aem = (s.texa >> 15) & 1;
  return true;
}

// Colour of a stored 16-bit value (5 bits per component, red lowest).
inline Rgba from16(uint32_t v, const Prep &p) {
  Rgba c{(int)(v & 0x1F) << 3, (int)((v >> 5) & 0x1F) << 3, (int)((v >> 10) & 0x1F) << 3, 0};
  if (v & 0x8000) c.a = p.ta1;
  else c.a = (p.aem && (v & 0x7FFF) == 0) ? 0 : p.ta0;
  return c;
}
inline Rgba from24(uint32_t v, const Prep &p) {
  Rgba c{(int)(v & 0xFF), (int)((v >> 8) & 0xFF), (int)((v >> 16) & 0xFF), 0};
  c.a = (p.aem && (v & 0xFFFFFF) == 0) ? 0 : p.ta0;
  return c;
}
inline Rgba from32(uint32_t v) {
  return Rgba{(int)(v & 0xFF), (int)((v >> 8) & 0xFF), (int)((v >> 16) & 0xFF), (int)(v >> 24)};
}

inline int wrap(int c, int size, uint32_t mode, int mn, int mx) {
  switch (mode) {
    case 0: return c & (size - 1);
    case 1: return c < 0 ? 0 : (c >= size ? size - 1 : c);
    case 2: return c < mn ? mn : (c > mx ? mx : c);
    default: return (c & mn) | mx;
  }
}

inline bool alpha_pass(uint32_t atst, int a, int ref) {
  switch (atst) {
    case 0: return false;
    case 1: return true;
    case 2: return a < ref;
    case 3: return a <= ref;
    case 4: return a == ref;
    case 5: return a >= ref;
    case 6: return a > ref;
    default: return a != ref;
  }
}

// Fog: the colour over the fog colour by the fog coefficient f.
inline void fog(const Prep &p, int f, int &r, int &g, int &b) {
  r = (f * r + (255 - f) * p.fogr) >> 8;
  g = (f * g + (255 - f) * p.fogg) >> 8;
  b = (f * b + (255 - f) * p.fogb) >> 8;
}

// What a fragment writes after the alpha test: nothing (!keep), or the
// frame, its alpha and the depth as AFAIL leaves them when the test fails.
struct AlphaOutcome {
  bool keep = true, fb = true, a = true, z = true;
};
inline AlphaOutcome alpha_test(const Prep &p, int a) {
  AlphaOutcome o;
  if (!p.ate || alpha_pass(p.atst, a, (int)p.aref)) return o;
  switch (p.afail) {
    case 0: o.keep = false; break;
    case 1: o.z = false; break;
    case 2: o.fb = false; break;
    default: o.z = false; o.a = false; break;
  }
  return o;
}

// Frame format classes.
enum { F32 = 0, F24 = 1, F16 = 2 };
// Depth format classes (ZNONE: no depth test).
enum { ZNONE = -1, Z32 = 0, Z24 = 1, Z16 = 2 };

inline int frame_class(uint32_t psm) {
  switch (psm) {
    case PSMCT32: case PSMZ32: return F32;
    case PSMCT24: case PSMZ24: return F24;
    default: return F16;
  }
}
inline int depth_class(uint32_t psm) {
  switch (psm) {
    case PSMZ32: return Z32;
    case PSMZ24: return Z24;
    default: return Z16;
  }
}

// A 32-bit frame write mask as the mask of a 16-bit unit (5 bits a colour,
// the top bit for alpha).
inline uint32_t mask16(uint32_t mask) {
  return ((mask >> 3) & 0x1F) | (((mask >> 11) & 0x1F) << 5) | (((mask >> 19) & 0x1F) << 10) | ((mask >> 31) << 15);
}

// A fragment's colour as it will be stored: dithered (dv), clamped or
// wrapped, with FBA, packed in the frame format (F16: 16 bits, else 32);
// only the write mask is left to merge.
template <int FMT>
inline __attribute__((always_inline)) uint32_t pack_one(const Prep &p, int r, int g, int b, int a, int dv) {
  r += dv;
  g += dv;
  b += dv;
  if (p.colclamp) {
    r = clamp255(r);
    g = clamp255(g);
    b = clamp255(b);
  } else {
    r &= 0xFF;
    g &= 0xFF;
    b &= 0xFF;
  }
  if (p.fba) a |= 0x80;
  a &= 0xFF;
  if (FMT == F16)
    return (uint32_t)(r >> 3) | ((uint32_t)(g >> 3) << 5) | ((uint32_t)(b >> 3) << 10) | ((uint32_t)(a >> 7) << 15);
  return (uint32_t)r | ((uint32_t)g << 8) | ((uint32_t)b << 16) | ((uint32_t)a << 24);
}

// Texel-space coordinates of a vertex's texture attributes.
struct TexAttr {
  double s, t, q;
};
inline TexAttr tex_attr(const Prep &p, const GsVertex &v) {
  if (p.fst) return TexAttr{v.u / 16.0, v.v / 16.0, 1.0};
  return TexAttr{(double)v.s, (double)v.t, (double)v.q};
}

// An attribute's plane over a triangle: a0 + dx x + dy y, with x and y in
// 1/16 pixel relative to the triangle's first vertex.
struct Plane {
  double a0, dx, dy;
  double at(double x, double y) const { return a0 + dx * x + dy * y; }
};

// A triangle's set-up, the same for every rasteriser: the vertices
// relative to XYOFFSET in 1/16 pixel (the last two swapped where that makes
// the area positive), the pixels of its bounding box inside the scissor,
// and edge e from vertex e to vertex e + 1 with its fill-rule bias (a point
// on a top or left edge belongs to the triangle, a point on any other edge
// does not).
struct TriGeom {
  int64_t X[3], Y[3], area;
  int64_t px0, px1, py0, py1;
  int64_t ex[3], ey[3], bias[3];
};

// Sets up the triangle v[0], v[1], v[2] (swapping v[1] and v[2] with their
// coordinates); false when it has no area or no pixel inside the scissor.
inline bool tri_setup(const Prep &p, const GsVertex *(&v)[3], TriGeom &g) {
  int64_t(&X)[3] = g.X, (&Y)[3] = g.Y;
  for (int i = 0; i < 3; i++) {
    X[i] = v[i]->x - p.ofx;
    Y[i] = v[i]->y - p.ofy;
  }
  int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
  if (area == 0) return false;
  if (area < 0) {
    std::swap(v[1], v[2]);
    std::swap(X[1], X[2]);
    std::swap(Y[1], Y[2]);
    area = -area;
  }
  g.area = area;
  int64_t minx = std::min({X[0], X[1], X[2]}), maxx = std::max({X[0], X[1], X[2]});
  int64_t miny = std::min({Y[0], Y[1], Y[2]}), maxy = std::max({Y[0], Y[1], Y[2]});
  g.px0 = std::max<int64_t>((minx + 15) >> 4, p.sx0);
  g.px1 = std::min<int64_t>(maxx >> 4, p.sx1);
  g.py0 = std::max<int64_t>((miny + 15) >> 4, p.sy0);
  g.py1 = std::min<int64_t>(maxy >> 4, p.sy1);
  if (g.px0 > g.px1 || g.py0 > g.py1) return false;
  for (int e = 0; e < 3; e++) {
    int a = e, b = (e + 1) % 3;
    g.ex[e] = X[b] - X[a];
    g.ey[e] = Y[b] - Y[a];
    bool top_left = g.ey[e] < 0 || (g.ey[e] == 0 && g.ex[e] > 0);
    g.bias[e] = top_left ? 0 : -1;
  }
  return true;
}

// The plane of an attribute through its values at a set-up triangle's
// three vertices.
struct PlaneFit {
  double dx1, dy1, dx2, dy2, inv;
  explicit PlaneFit(const TriGeom &g)
      : dx1((double)(g.X[1] - g.X[0])), dy1((double)(g.Y[1] - g.Y[0])), dx2((double)(g.X[2] - g.X[0])),
        dy2((double)(g.Y[2] - g.Y[0])), inv(1.0 / (double)g.area) {}
  Plane operator()(double a0, double a1, double a2) const {
    Plane pl;
    pl.a0 = a0;
    pl.dx = ((a1 - a0) * dy2 - (a2 - a0) * dy1) * inv;
    pl.dy = ((a2 - a0) * dx1 - (a1 - a0) * dx2) * inv;
    return pl;
  }
};

// A sprite's set-up: its corners relative to XYOFFSET in 1/16 pixel and
// the pixels whose corner lies in [x0, x1) x [y0, y1) of the rectangle
// they span, inside the scissor.
struct SpriteGeom {
  int64_t ax, ay, bx, by;
  int64_t px0, px1, py0, py1;
};

// False when the sprite has no pixel inside the scissor.
inline bool sprite_setup(const Prep &p, const GsVertex &a, const GsVertex &b, SpriteGeom &g) {
  g.ax = a.x - p.ofx;
  g.ay = a.y - p.ofy;
  g.bx = b.x - p.ofx;
  g.by = b.y - p.ofy;
  int64_t x0 = std::min(g.ax, g.bx), x1 = std::max(g.ax, g.bx), y0 = std::min(g.ay, g.by), y1 = std::max(g.ay, g.by);
  g.px0 = std::max<int64_t>((x0 + 15) >> 4, p.sx0);
  g.px1 = std::min<int64_t>(((x1 + 15) >> 4) - 1, p.sx1);
  g.py0 = std::max<int64_t>((y0 + 15) >> 4, p.sy0);
  g.py1 = std::min<int64_t>(((y1 + 15) >> 4) - 1, p.sy1);
  return g.px0 <= g.px1 && g.py0 <= g.py1;
}
}  // namespace gsr
}  // namespace plat
