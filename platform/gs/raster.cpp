// The reference rasteriser of the GS, one pixel at a time through the
// layout functions and the whole pixel pipeline; the fast paths
// (raster_fast.h) give the same bits. Points, lines, triangles and sprites
// with 12.4 fixed-point coordinates, XYOFFSET, scissor, a top-left fill rule,
// Gouraud or flat colour, STQ and UV texturing with the wrap modes, nearest
// and bilinear filtering, the texture functions, fog, alpha and depth tests,
// alpha blending, dithering, colour clamping, FBA and the frame formats.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/gs/gs.h"
#include "platform/gs/gs_internal.h"
#include "platform/gs/gs_layout.h"
#include "platform/gs/gs_raster.h"

namespace plat {
namespace {

using namespace gsr;

// Fetches one texel as 8-bit-style components. Wrapping happens here, for each texel, so the four
// neighbours of a bilinear sample may lie outside the texture, even at negative coordinates.
Rgba texel(const Prep &p, int u, int v) {
  u = wrap(u, p.tw, p.wms, p.minu, p.maxu);
  v = wrap(v, p.th, p.wmt, p.minv, p.maxv);
  uint32_t raw = gs_read(p.tpsm, p.tbp, p.tbw, u, v);
  switch (p.tpsm) {
    case PSMCT32: case PSMZ32: return from32(raw);
    case PSMCT24: case PSMZ24: return from24(raw, p);
    case PSMCT16: case PSMCT16S: case PSMZ16: case PSMZ16S: return from16(raw, p);
    default: break;
  }
  // For the remaining formats raw is a palette index, and the entry is expanded by the palette's
  // own format, not the texture's.
  uint32_t e = gs_clut_entry(gs_state().clut, p.cpsm, p.csa, p.tpsm == PSMT8 || p.tpsm == PSMT8H, raw);
  if (gs_clut16(p.cpsm)) return from16(e, p);
  if (p.cpsm == PSMCT24) return from24(e, p);
  return from32(e);
}

// Samples at texel-space coordinates (u, v); q gives the level of detail.
Rgba sample(const Prep &p, double u, double v, double q) {
  bool linear = p.mag_linear;
  // The level of detail matters only when the two filters differ. It is -log2|q| scaled by 2^L,
  // plus K: with L and K zero, q 0.25 gives 2 and picks the minifying filter, while q 1 gives 0
  // and picks the magnifying one. A q of zero has no logarithm, so 64 stands in.
  if (p.mag_linear != p.min_linear) {
    double lod = p.lod_k;
    if (!p.lcm) {
      double aq = std::fabs(q);
      lod = (aq > 0 ? -std::log2(aq) : 64.0) * (1 << p.lod_l) + p.lod_k;
    }
    linear = lod <= 0 ? p.mag_linear : p.min_linear;
  }
  if (!linear) return texel(p, floor_int(u), floor_int(v));
  // Texel centres lie at halves, so half a texel is taken off before splitting into a texel and a
  // 4-bit fraction. For u 2.75, iu is 36, giving texel 2 and fraction 4, or weights 12 and 4.
  // Rounding down keeps this right below zero: u 0.25 gives -4, texel -1 and fraction 12.
  int iu = floor_int((u - 0.5) * 16.0), iv = floor_int((v - 0.5) * 16.0);
  int u0 = iu >> 4, v0 = iv >> 4, fu = iu & 15, fv = iv & 15;
  Rgba a = texel(p, u0, v0), b = texel(p, u0 + 1, v0), c = texel(p, u0, v0 + 1), d = texel(p, u0 + 1, v0 + 1);
  int w00 = (16 - fu) * (16 - fv), w10 = fu * (16 - fv), w01 = (16 - fu) * fv, w11 = fu * fv;
  // The four weights add up to 256, so the shift by 8 restores the range of the inputs.
  return Rgba{(a.r * w00 + b.r * w10 + c.r * w01 + d.r * w11) >> 8, (a.g * w00 + b.g * w10 + c.g * w01 + d.g * w11) >> 8,
              (a.b * w00 + b.b * w10 + c.b * w01 + d.b * w11) >> 8, (a.a * w00 + b.a * w10 + c.a * w01 + d.a * w11) >> 8};
}

// One fragment: window coordinates, depth, colour, fog and (when textured)
// texel-space coordinates with q.
struct Frag {
  uint32_t z;
  int r, g, b, a, f;
  double u, v, q;
};

// Runs one fragment through the pipeline in a fixed order: scissor, texture, fog, alpha test,
// destination alpha test, depth test, blending, then the masked write. The scissor bounds are
// inclusive.
void pixel(const Prep &p, int x, int y, Frag fr) {
  if (x < p.sx0 || x > p.sx1 || y < p.sy0 || y > p.sy1) return;
  // SCANMSK 2 skips the even rows and 3 the odd ones.
  if ((p.scanmsk == 2 && !(y & 1)) || (p.scanmsk == 3 && (y & 1))) return;
  int r = fr.r, g = fr.g, b = fr.b, a = fr.a;
  if (p.tme) {
    Rgba t = sample(p, fr.u, fr.v, fr.q);
    switch (p.tfx) {
      case 0:
        // A texel value of 128 counts as one: colour 200 stays 200 with texel 128, and reaches
        // 398, cut to 255, with texel 255.
        r = std::min((r * t.r) >> 7, 255);
        g = std::min((g * t.g) >> 7, 255);
        b = std::min((b * t.b) >> 7, 255);
        if (p.tcc) a = std::min((a * t.a) >> 7, 255);
        break;
      case 1:
        r = t.r; g = t.g; b = t.b;
        if (p.tcc) a = t.a;
        break;
      default:
        // Functions 2 and 3 both add the fragment's alpha to the modulated colour. They differ in
        // the resulting alpha: 2 adds the texture's to it, 3 takes the texture's alone.
        r = std::min(((r * t.r) >> 7) + a, 255);
        g = std::min(((g * t.g) >> 7) + a, 255);
        b = std::min(((b * t.b) >> 7) + a, 255);
        if (p.tcc) a = p.tfx == 2 ? std::min(t.a + a, 255) : t.a;
        break;
    }
  }
  if (p.fge) fog(p, fr.f, r, g, b);
  const AlphaOutcome at = alpha_test(p, a);
  if (!at.keep) return;
  bool f16 = p.fpsm == PSMCT16 || p.fpsm == PSMCT16S || p.fpsm == PSMZ16 || p.fpsm == PSMZ16S;
  bool f24 = p.fpsm == PSMCT24 || p.fpsm == PSMZ24;
  uint32_t old = gs_read(p.fpsm, p.fbp, p.fbw, x, y);
  if (p.date) {
    // A 24-bit frame stores no alpha, so its bit counts as clear here, whereas blending below
    // takes its alpha as 0x80.
    bool dst_alpha = f16 ? (old & 0x8000) != 0 : (f24 ? false : (old & 0x80000000u) != 0);
    if (dst_alpha != p.datm) return;
  }
  if (p.zte) {
    // Depth is limited to what the depth format can hold before it is compared, so the stored and
    // tested values agree. A test value of 0 passes nothing. The depth buffer shares the frame's
    // width.
    uint32_t z = fr.z > p.zmax ? p.zmax : fr.z;
    uint32_t zd = gs_read(p.zpsm, p.zbp, p.fbw, x, y);
    bool pass = p.ztst == 1 || (p.ztst == 2 && z >= zd) || (p.ztst == 3 && z > zd);
    if (!pass) return;
    if (at.z && !p.zmsk) gs_write(p.zpsm, p.zbp, p.fbw, x, y, z);
  }
  // This comes after the depth write because an alpha test outcome may keep the depth and drop the
  // colour.
  if (!at.fb) return;
  Rgba d;
  if (f16) d = Rgba{(int)(old & 0x1F) << 3, (int)((old >> 5) & 0x1F) << 3, (int)((old >> 10) & 0x1F) << 3,
                    (old & 0x8000) ? 0x80 : 0};
  else d = Rgba{(int)(old & 0xFF), (int)((old >> 8) & 0xFF), (int)((old >> 16) & 0xFF), f24 ? 0x80 : (int)(old >> 24)};
  // Computes ((A - B) * C >> 7) + D, with 128 as one. Source over destination with r 200, d.r 100
  // and alpha 64 gives (100 * 64 >> 7) + 100 = 150. With PABE, pixels whose alpha is below 0x80
  // keep their source colour. The result may leave 0 to 255 and goes to pack_one that way.
  if (p.abe && !(p.pabe && a < 0x80)) {
    auto pick = [&](uint32_t sel, int cs, int cd) { return sel == 0 ? cs : (sel == 1 ? cd : 0); };
    int cc = p.csel == 0 ? a : (p.csel == 1 ? d.a : (int)p.fix);
    r = (((pick(p.asel, r, d.r) - pick(p.bsel, r, d.r)) * cc) >> 7) + pick(p.dsel, r, d.r);
    g = (((pick(p.asel, g, d.g) - pick(p.bsel, g, d.g)) * cc) >> 7) + pick(p.dsel, g, d.g);
    b = (((pick(p.asel, b, d.b) - pick(p.bsel, b, d.b)) * cc) >> 7) + pick(p.dsel, b, d.b);
  }
  const int dv = p.dither ? p.dm[y & 3][x & 3] : 0;
  // Set mask bits keep the old frame bits. When the alpha test withholds alpha, its whole byte
  // joins the mask, which mask16 then reduces for 16-bit frames.
  uint32_t mask = p.fbmsk;
  if (!at.a) mask |= 0xFF000000u;
  uint32_t nv;
  if (f16) {
    const uint32_t m16 = mask16(mask);
    nv = (old & m16) | (pack_one<F16>(p, r, g, b, a, dv) & ~m16 & 0xFFFF);
  } else {
    const uint32_t v32 = pack_one<F32>(p, r, g, b, a, dv);
    nv = f24 ? (old & mask & 0xFFFFFF) | (v32 & ~mask & 0xFFFFFF) : (old & mask) | (v32 & ~mask);
  }
  gs_write(p.fpsm, p.fbp, p.fbw, x, y, nv);
}

// Turns interpolated attributes into texel coordinates. UV values pass through with q 1; STQ
// values are divided by q for each fragment, which makes the mapping perspective-correct. With s
// 0.25, q 0.5 and width 256, u is 128. A zero q gives coordinate 0 instead of a division by zero.
inline void tex_finish(const Prep &p, Frag &f, double s, double t, double q) {
  if (p.fst) {
    f.u = s;
    f.v = t;
    f.q = 1.0;
  } else {
    double iq = q != 0 ? 1.0 / q : 0.0;
    f.u = s * iq * p.tw;
    f.v = t * iq * p.th;
    f.q = q;
  }
}

}  // namespace

void gs_ref_draw_point(const GsVertex &v, uint64_t prim) {
  Prep p;
  if (!prepare(prim, p)) return;
  // Adding 8 sixteenths rounds to the nearest pixel: an offset position of 40 (2.5) goes to 3, and
  // 39 to 2.
  int x = (v.x - p.ofx + 8) >> 4, y = (v.y - p.ofy + 8) >> 4;
  Frag f{v.z, (int)v.r, (int)v.g, (int)v.b, (int)v.a, (int)v.f, 0, 0, 1};
  TexAttr t = tex_attr(p, v);
  tex_finish(p, f, t.s, t.t, t.q);
  pixel(p, x, y, f);
  gs_touch();
}

void gs_ref_draw_line(const GsVertex &a, const GsVertex &b, uint64_t prim) {
  Prep p;
  if (!prepare(prim, p)) return;
  int x0 = (a.x - p.ofx + 8) >> 4, y0 = (a.y - p.ofy + 8) >> 4;
  int x1 = (b.x - p.ofx + 8) >> 4, y1 = (b.y - p.ofy + 8) >> 4;
  // One pixel is drawn per step of the longer axis. A line from (0, 0) to (4, 2) has n 4 and draws
  // x 0 to 3 on rows 0, 1, 1 and 2. With both ends on one pixel n is 0, so nothing is drawn and i
  // / n is never evaluated.
  int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
  TexAttr ta = tex_attr(p, a), tb = tex_attr(p, b);
  // The last pixel of a line is not drawn, so strips do not draw joints twice.
  for (int i = 0; i < n; i++) {
    double t = (double)i / n;
    int x = x0 + to_int(std::floor((x1 - x0) * t + 0.5));
    int y = y0 + to_int(std::floor((y1 - y0) * t + 0.5));
    auto lerp = [t](double u, double v) { return u + (v - u) * t; };
    Frag f;
    f.z = (uint32_t)std::min(lerp(a.z, b.z), 4294967295.0);
    if (p.iip) {
      f.r = to_int(lerp(a.r, b.r));
      f.g = to_int(lerp(a.g, b.g));
      f.b = to_int(lerp(a.b, b.b));
      f.a = to_int(lerp(a.a, b.a));
    } else {
      // Flat shading takes the colour of the last vertex, as the triangle and sprite routines do.
      f.r = (int)b.r; f.g = (int)b.g; f.b = (int)b.b; f.a = (int)b.a;
    }
    f.f = to_int(lerp(a.f, b.f));
    tex_finish(p, f, lerp(ta.s, tb.s), lerp(ta.t, tb.t), lerp(ta.q, tb.q));
    pixel(p, x, y, f);
  }
  gs_touch();
}

void gs_ref_draw_triangle(const GsVertex &va, const GsVertex &vb, const GsVertex &vc, uint64_t prim) {
  Prep p;
  if (!prepare(prim, p)) return;
  const GsVertex *v[3] = {&va, &vb, &vc};
  TriGeom g;
  if (!tri_setup(p, v, g)) return;
  const int64_t(&X)[3] = g.X, (&Y)[3] = g.Y, (&ex)[3] = g.ex, (&ey)[3] = g.ey, (&bias)[3] = g.bias;
  const int64_t px0 = g.px0, px1 = g.px1, py0 = g.py0, py1 = g.py1;
  // Attribute planes over (x, y) in 1/16 pixel, relative to vertex 0.
  const PlaneFit plane(g);
  Plane pz = plane(v[0]->z, v[1]->z, v[2]->z);
  Plane pf = plane(v[0]->f, v[1]->f, v[2]->f);
  Plane pr = plane(v[0]->r, v[1]->r, v[2]->r), pg = plane(v[0]->g, v[1]->g, v[2]->g);
  Plane pb = plane(v[0]->b, v[1]->b, v[2]->b), pa = plane(v[0]->a, v[1]->a, v[2]->a);
  TexAttr t0 = tex_attr(p, *v[0]), t1 = tex_attr(p, *v[1]), t2 = tex_attr(p, *v[2]);
  Plane ps = plane(t0.s, t1.s, t2.s), pt = plane(t0.t, t1.t, t2.t), pq = plane(t0.q, t1.q, t2.q);

  for (int64_t py = py0; py <= py1; py++) {
    int64_t sy = py * 16;
    // The row's span: each edge bounds px from one side.
    int64_t lo = px0, hi = px1;
    for (int e = 0; e < 3; e++) {
      // A pixel is inside where w is not negative. With ey 2 and c 100, hi is 100 / 32 rounded
      // down, 3; with ey -2 and c -100, lo is 4, since the division must round down to -4, not
      // towards zero. A horizontal edge either leaves the row alone or empties it, and later edges
      // can only narrow the span.
      int64_t c = ex[e] * (sy - Y[e]) + ey[e] * X[e] + bias[e];  // w(px) = c - 16 ey px
      if (ey[e] == 0) {
        if (c < 0) hi = lo - 1;
      } else if (ey[e] > 0) {
        hi = std::min(hi, floor_div(c, 16 * ey[e]));
      } else {
        lo = std::max(lo, -floor_div(c, -16 * ey[e]));
      }
    }
    for (int64_t px = lo; px <= hi; px++) {
      int64_t sx = px * 16;
      double rx = (double)(sx - X[0]), ry = (double)(sy - Y[0]);
      Frag f;
      double z = pz.at(rx, ry);
      // The limits come before the cast because converting an out-of-range double to an unsigned
      // integer is undefined.
      f.z = z <= 0 ? 0u : (z >= 4294967295.0 ? 0xFFFFFFFFu : (uint32_t)z);
      f.f = clamp255(to_int(pf.at(rx, ry)));
      if (p.iip) {
        f.r = clamp255(to_int(pr.at(rx, ry)));
        f.g = clamp255(to_int(pg.at(rx, ry)));
        f.b = clamp255(to_int(pb.at(rx, ry)));
        f.a = clamp255(to_int(pa.at(rx, ry)));
      } else {
        f.r = (int)vc.r; f.g = (int)vc.g; f.b = (int)vc.b; f.a = (int)vc.a;
      }
      f.u = f.v = 0;
      f.q = 1;
      if (p.tme) tex_finish(p, f, ps.at(rx, ry), pt.at(rx, ry), pq.at(rx, ry));
      pixel(p, (int)px, (int)py, f);
    }
  }
  gs_touch();
}

void gs_ref_draw_sprite(const GsVertex &a, const GsVertex &b, uint64_t prim) {
  Prep p;
  if (!prepare(prim, p)) return;
  SpriteGeom g;
  if (!sprite_setup(p, a, b, g)) return;
  const int64_t ax = g.ax, ay = g.ay, bx = g.bx, by = g.by;
  const int64_t px0 = g.px0, px1 = g.px1, py0 = g.py0, py1 = g.py1;
  TexAttr ta = tex_attr(p, a), tb = tex_attr(p, b);
  double wx = (double)(bx - ax), wy = (double)(by - ay);
  for (int64_t py = py0; py <= py1; py++) {
    double ty = wy != 0 ? (double)(py * 16 - ay) / wy : 0.0;
    for (int64_t px = px0; px <= px1; px++) {
      double tx = wx != 0 ? (double)(px * 16 - ax) / wx : 0.0;
      // Depth, colour and fog are constant and come from the second vertex; only the texture
      // coordinates vary.
      Frag f{b.z, (int)b.r, (int)b.g, (int)b.b, (int)b.a, (int)b.f, 0, 0, 1};
      if (p.tme)
        tex_finish(p, f, ta.s + (tb.s - ta.s) * tx, ta.t + (tb.t - ta.t) * ty, ta.q + (tb.q - ta.q) * tx);
      pixel(p, (int)px, (int)py, f);
    }
  }
  gs_touch();
}

}  // namespace plat
