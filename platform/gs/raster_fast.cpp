// Triangles and sprites of the GS rasteriser's fast paths (see
// raster_fast.h): each primitive's set-up once, its rows drawn at once or
// handed to the drawing queue; the drawing entry points pick the fast
// paths or the reference.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#include "platform/ee/simd.h"
#include "platform/gs/gs.h"
#include "platform/gs/gs_bands.h"
#include "platform/gs/gs_internal.h"
#include "platform/gs/gs_layout.h"
#include "platform/gs/gs_queue.h"
#include "platform/gs/raster_fast.h"
#include "platform/gs/raster_fast_rows.h"
#include "platform/gs/texcache.h"

namespace plat {
namespace gsfast {
FastState g_fast;
}  // namespace gsfast

namespace {

using namespace gsfast;

// Per-primitive state of the fast paths; false when the primitive must go
// through the reference.
// What the rows of a primitive read of its state, and the routines picked
// for it: the triangles drawn in one drawing state share one copy of it in
// the queue (gs_queue_keep).
struct PrimState {
  Prep p;
  Target tg;
  TexCtx tex;
  PixelsFn px;
  SampleIntsFn si = nullptr;
  bool need_z = false;
#if defined(__x86_64__)
  // A triangle's rows go through one fused setup when AVX2 is there and the
  // sampler takes integer coordinates; tri: the rows of an order-free
  // triangle in one pass each.
  RowSetupFn setup = nullptr;
  TriRowFn tri = nullptr;
  CoordsFn coords = nullptr;
#endif
};
static_assert(std::is_trivially_copyable_v<PrimState>, "kept as bytes");
struct Prim : PrimState {
  bool free = false;  // order_free over the primitive's rectangle
  bool queued = false;  // handed to the queue (else drawn at once)
  GsAccess acc;       // what it reads and writes, for the queue
  uint32_t work = 0;  // its rectangle's pixels and rows, for the queue
};

// Whether the rows [y0, y1] x [x0, x1] of the primitive can be drawn in any
// order: every pixel at its own address in the frame and (when tested) the
// depth buffer, and the two buffers apart (a texture in them already sent
// the primitive to the reference).
bool order_free(const Prim &pr, int x0, int x1, int y0, int y1) {
  const Prep &p = pr.p;
  auto unique = [&](const GsSurface &s, uint32_t bp, BlockRange &br) {
    if ((uint32_t)x1 >= (s.pw << s.xs)) return false;
    br = rect_blocks(s, bp, x0, x1, y0, y1);
    return !br.all();
  };
  BlockRange fbr, zbr;
  if (!unique(pr.tg.fb, p.fbp, fbr)) return false;
  if (!p.zte) return true;
  return unique(pr.tg.zb, p.zbp, zbr) && !overlap(fbr, zbr);
}

// An order-free primitive joins the queue (which draws itself first when
// the primitive cannot join it); any other primitive is drawn at once, after
// the queue. Either way local memory holds every earlier write when the
// texture is looked at.
bool prim_init(uint64_t prim, Prim &pr, int x0, int x1, int y0, int y1) {
  Prep &p = pr.p;
  target_init(p, pr.tg);
  pr.free = order_free(pr, x0, x1, y0, y1);
  pr.tg.free = pr.free;
  pr.px = pick_pixels(p);
  GsSurface ts;
  bool tex_ok = p.tme && ts.init(p.tpsm, p.tbp, p.tbw);
  pr.queued = pr.free && gs_queue_active() && (!p.tme || tex_ok);
  if (pr.queued) {
    GsAccess &a = pr.acc;
    a.f = gs_buffer_use(pr.tg.fb, p.fbp, p.fbw, x0, x1, y0, y1);
    if (p.zte) a.z = gs_buffer_use(pr.tg.zb, p.zbp, p.fbw, x0, x1, y0, y1);
    a.zwrite = p.zte && !p.zmsk;
    if (tex_ok) a.tex = tex_blocks(p, ts);
    pr.work = (uint32_t)(y1 - y0 + 1) * (uint32_t)(x1 - x0 + 9);
    gs_queue_admit(a);
  } else {
    gs_queue_flush();
  }
  if (!p.tme) return true;
  // The reference draws what the fast paths do not (after the queue).
  auto to_reference = [] {
    gs_queue_flush();
    return false;
  };
  // A texture that batches in flight draw is sampled from memory as the
  // primitive is drawn (after them), not decoded now (which would wait).
  if (!tex_init(p, pr.tex, !pr.queued || !gs_queue_in_flight_writes(pr.acc.tex))) return to_reference();
  pr.si = pick_ints(p, pr.tex);
  (void)prim;
  // A texture in the memory this primitive writes: the reference keeps the
  // strict read-after-write order of every pixel.
  BlockRange fr = rect_blocks(pr.tg.fb, p.fbp, x0, x1, y0, y1);
  if (overlap(fr, pr.tex.blocks)) return to_reference();
  if (p.zte && !p.zmsk && overlap(rect_blocks(pr.tg.zb, p.zbp, x0, x1, y0, y1), pr.tex.blocks)) return to_reference();
  // The decoded CLUT is shared by the primitives that follow: a queued one
  // keeps its own copy.
  if (pr.queued && pr.tex.pal)
    pr.tex.pal = static_cast<const uint32_t *>(
        gs_queue_keep(pr.tex.pal, pal_entries(pr.tex.kind) * sizeof(uint32_t), kKeepPalette));
  // So is the decoded copy of the texture, whatever the cache does meanwhile.
  if (pr.queued && pr.tex.copy) gs_queue_hold(g_fast.tex_hold);
  return true;
}

// ---- Hand-over ----

// The caller's scratch rows.
Span g_span;

// Scratch rows of every drawing thread (slot 0: the caller), made as the
// slots are first needed, in place (the band threads may draw meanwhile),
// and kept to the end (band threads may outlive static destruction).
std::unique_ptr<Span> *extra_spans() {
  static std::unique_ptr<Span> *spans = new std::unique_ptr<Span>[kGsMaxBandSlots];
  return spans;
}
void spans_for(int slots) {
  static int made = 1;
  if (slots <= made) return;
  std::unique_ptr<Span> *v = extra_spans();
  for (int i = made - 1; i < slots - 1 && i < kGsMaxBandSlots; i++) v[i] = std::make_unique<Span>();
  made = slots;
}
Span &slot_span(int slot) { return slot == 0 ? g_span : *extra_spans()[slot - 1]; }

// Runs rows(first, last, span) over [y0, y1]: a copy of `rows` (which holds
// everything the rows need by value) joins the queue when prim_init queued
// the primitive, else it runs at once on the caller.
template <class Rows>
void draw_rows(const Prim &pr, int y0, int y1, const Rows &rows) {
  if (!pr.queued) {
    rows(y0, y1, g_span);
    return;
  }
  static_assert(std::is_trivially_destructible_v<Rows>, "queued rows are dropped without destruction");
  static_assert(sizeof(Rows) <= 16384, "queued rows take at most 16 KB");
  spans_for(gs_band_slots());
  const Rows *copy = new (gs_queue_alloc(sizeof(Rows), alignof(Rows))) Rows(rows);
  gs_queue_push(
      pr.acc, y0, y1,
      [](const void *obj, int ya, int yb, int slot) { (*static_cast<const Rows *>(obj))(ya, yb, slot_span(slot)); },
      copy, pr.work);
}

// ---- Prepared state ----

// prepare() again only when a value it reads has changed since the last
// primitive: its inputs (PRIM, the drawing context's registers and the
// shared registers it decodes) are kept beside its result and compared as a
// whole, so no register write can be missed.
struct PrepKey {
  uint64_t prim;
  GsContext ctx;
  uint64_t dthe, dimx, colclamp, pabe, scanmsk, fogcol, texa;
};
// (same_key compares every field: a field added to GsContext must join it.)
static_assert(sizeof(GsContext) == 11 * sizeof(uint64_t));
struct PrepCache {
  bool valid = false, ok = false;
  PrepKey key;
  Prep p;
};

inline bool same_key(const PrepKey &a, const PrepKey &b) {
  const GsContext &x = a.ctx, &y = b.ctx;
  uint64_t d = (a.prim ^ b.prim) | (x.tex0 ^ y.tex0) | (x.tex1 ^ y.tex1) | (x.tex2 ^ y.tex2) | (x.clamp ^ y.clamp) |
               (x.xyoffset ^ y.xyoffset) | (x.scissor ^ y.scissor) | (x.alpha ^ y.alpha) | (x.test ^ y.test) |
               (x.fba ^ y.fba) | (x.frame ^ y.frame) | (x.zbuf ^ y.zbuf);
  d |= (a.dthe ^ b.dthe) | (a.dimx ^ b.dimx) | (a.colclamp ^ b.colclamp) | (a.pabe ^ b.pabe) |
       (a.scanmsk ^ b.scanmsk) | (a.fogcol ^ b.fogcol) | (a.texa ^ b.texa);
  return d == 0;
}

bool prepare_cached(uint64_t prim, Prep &p) {
  thread_local PrepCache cache;
  const GsDrawState &s = gs_state();
  const PrepKey k{prim, s.ctx[(prim >> 9) & 1], s.dthe, s.dimx, s.colclamp, s.pabe, s.scanmsk, s.fogcol, s.texa};
  if (!cache.valid || !same_key(k, cache.key)) {
    cache.ok = prepare(prim, cache.p);
    cache.key = k;
    cache.valid = true;
  }
  if (cache.ok) p = cache.p;
  return cache.ok;
}

// ---- Triangles ----

// Everything the rows of a triangle use, built in place by draw_triangle:
// drawn at once the rows use it where it stands, the queue keeps a copy.
// Each edge's bound on px, floor(c / d) with c = ex (sy - Y) + ey X + bias
// and d = 16 |ey|, is stepped from row to row as a quotient and a remainder
// (c grows by 16 ex a row) instead of divided anew. A band starts from
// the exact quotient of its first row, which is what stepping gives.
struct EdgeStep {
  int64_t q, r, d, dq, dr;
};
struct TriRows {
  const PrimState *st;
  TriGeom g;
  int32_t flat[4];  // the colour of a flat-shaded triangle
  Plane pz, pf, pr_, pg, pb, pa, ps, pt, pq;
  void operator()(int ya, int yb, Span &sp) const;
};

void TriRows::operator()(int ya, int yb, Span &sp) const {
  const PrimState &pr = *st;
  const Prep &p = pr.p;
  const bool need_z = pr.need_z;
  const PixelsFn px = pr.px;
#if defined(__x86_64__)
  const RowSetupFn setup = pr.setup;
  const TriRowFn tri = pr.tri;
  const CoordsFn coords = pr.coords;
#endif
  const int64_t(&X)[3] = g.X, (&Y)[3] = g.Y, (&ex)[3] = g.ex, (&ey)[3] = g.ey, (&bias)[3] = g.bias;
  const int64_t px0 = g.px0, px1 = g.px1;
#if defined(__x86_64__)
  const bool fused = tri != nullptr;
#else
  const bool fused = false;
#endif
#if defined(__x86_64__)
  const RowPlanes planes{&pz, &pf, &pr_, &pg, &pb, &pa, &ps, &pt, &pq};
  TriShade shade;
  if (tri) {
    // A plane without slope has one value (a0 + 0 x + 0 y is a0, or a
    // zero where a0 is one).
    auto flat_plane = [](const Plane &pl) { return pl.dx == 0 && pl.dy == 0; };
    const Plane *cp[4] = {&pr_, &pg, &pb, &pa};
    shade.z = &pz;
    for (int k = 0; k < 4; k++) {
      if (!p.iip) shade.cv[k] = flat[k];
      else if (flat_plane(*cp[k])) shade.cv[k] = clamp255(to_int(cp[k]->a0));
      else shade.c[k] = cp[k];
    }
    if (p.fge) {
      if (flat_plane(pf)) shade.fv = clamp255(to_int(pf.a0));
      else shade.f = &pf;
    }
    shade.X0 = X[0];
    shade.Y0 = Y[0];
    shade.s = &ps;
    shade.t = &pt;
    shade.q = &pq;
    shade.coords = coords;
    shade.si = pr.si;
    shade.tex = &pr.tex;
  }
  // Rows waiting for tri (drawn a chunk at a time).
  TriSpan pend[32];
  int npend = 0;
#endif
  if (!p.iip && !fused) {
    int n = (int)(px1 - px0 + 1);
    std::fill_n(sp.r, n, flat[0]);
    std::fill_n(sp.g, n, flat[1]);
    std::fill_n(sp.b, n, flat[2]);
    std::fill_n(sp.a, n, flat[3]);
  }
  // The edges in locals, sorted into those that bound px from the right
  // (ey > 0: hi = min(hi, q)) and from the left (ey < 0: lo = max(lo,
  // -q)), and the horizontal ones (a row is empty where c < 0).
  EdgeStep es[3];
  bool right[3];
  int ne = 0;
  int64_t flat_c0[3], flat_dc[3];
  int nflat = 0;
  for (int e = 0; e < 3; e++) {
    if (ey[e] == 0) {
      flat_c0[nflat] = ex[e] * ((int64_t)ya * 16 - Y[e]) + bias[e];
      flat_dc[nflat++] = 16 * ex[e];
      continue;
    }
    int64_t c = ex[e] * ((int64_t)ya * 16 - Y[e]) + ey[e] * X[e] + bias[e];
    EdgeStep &st = es[ne];
    right[ne++] = ey[e] > 0;
    st.d = 16 * (ey[e] > 0 ? ey[e] : -ey[e]);
    st.q = floor_div(c, st.d);
    st.r = c - st.q * st.d;
    st.dq = floor_div(16 * ex[e], st.d);
    st.dr = 16 * ex[e] - st.dq * st.d;
  }
  const int64_t left_x = px0, right_x = px1;
  for (int64_t py = ya; py <= yb; py++) {
    int64_t sy = py * 16;
    int64_t lo = left_x, hi = right_x;
    for (int k = 0; k < ne; k++) {
      EdgeStep &st = es[k];
      if (right[k]) hi = std::min(hi, st.q);
      else lo = std::max(lo, -st.q);
      st.q += st.dq;
      st.r += st.dr;
      // (without a branch: the carry comes in no foreseeable pattern)
      const int64_t carry = st.r >= st.d;
      st.q += carry;
      st.r -= st.d & -carry;
    }
    for (int k = 0; k < nflat; k++)
      if (flat_c0[k] + flat_dc[k] * (py - ya) < 0) hi = lo - 1;
    if (lo > hi || row_masked(p, (int)py)) continue;
    int n = (int)(hi - lo + 1);
    double ry = (double)(sy - Y[0]);
    double rx0 = (double)(lo * 16 - X[0]);
#if defined(__x86_64__)
    if (tri) {
      pend[npend++] = TriSpan{(int)py, (int)lo, n};
      if (npend == 32) {
        tri(p, pr.tg, shade, pend, npend, sp);
        npend = 0;
      }
      continue;
    }
    if (setup) {
      setup(p, planes, ry, n, rx0, sp);
      if (p.tme) pr.si(p, pr.tex, n, sp.iu, sp.iv, sp.tex);
      px(p, pr.tg, (int)py, (int)lo, n, sp);
      continue;
    }
#endif
    if (need_z) plane_row_depth(pz, ry, n, rx0, sp.z);
    if (p.fge) plane_row_clamp255(pf, ry, n, rx0, sp.f);
    if (p.iip) {
      plane_row_clamp255(pr_, ry, n, rx0, sp.r);
      plane_row_clamp255(pg, ry, n, rx0, sp.g);
      plane_row_clamp255(pb, ry, n, rx0, sp.b);
      plane_row_clamp255(pa, ry, n, rx0, sp.a);
    }
    if (p.tme && pr.si) {
      using CoordsRowFn = void (*)(const Prep &, const Plane &, const Plane &, const Plane &, double, int, double,
                                   int32_t *, int32_t *);
      instance<CoordsRowFn, 4>((p.fst ? 2u : 0u) | (p.mag_linear ? 1u : 0u), [](auto k) -> CoordsRowFn {
        constexpr unsigned K = decltype(k)::value;
        return &coords_row<(K & 2) != 0, (K & 1) != 0>;
      })(p, ps, pt, pq, ry, n, rx0, sp.iu, sp.iv);
      pr.si(p, pr.tex, n, sp.iu, sp.iv, sp.tex);
    } else if (p.tme) {
      plane_row(ps, ry, n, rx0, sp.s);
      plane_row(pt, ry, n, rx0, sp.t);
      plane_row(pq, ry, n, rx0, sp.q);
      finish_span(p, n, sp.s, sp.t, sp.q);
      if (p.fst) std::fill_n(sp.q, n, 1.0);
      sample_any(p, pr.tex, n, sp.s, sp.t, sp.q, sp.tex);
    }
    px(p, pr.tg, (int)py, (int)lo, n, sp);
  }
#if defined(__x86_64__)
  if (npend) tri(p, pr.tg, shade, pend, npend, sp);
#endif
}

void draw_triangle(const GsVertex &va, const GsVertex &vb, const GsVertex &vc, uint64_t prim) {
  Prim pr;
  // (the shared state's padding cleared, so that the copies of a run of
  // queued triangles compare equal byte for byte)
  std::memset(static_cast<void *>(static_cast<PrimState *>(&pr)), 0, sizeof(PrimState));
  TriRows job;
  Prep &p = pr.p;
  if (!prepare_cached(prim, p)) return;
  const GsVertex *v[3] = {&va, &vb, &vc};
  const TriGeom &g = job.g;
  if (!tri_setup(p, v, job.g)) return;
  if (!prim_init(prim, pr, (int)g.px0, (int)g.px1, (int)g.py0, (int)g.py1)) {
    gs_ref_draw_triangle(va, vb, vc, prim);
    return;
  }
  const PlaneFit plane(g);
  // Only the planes that the rows read (the others stay zero).
  Plane &pz = job.pz, &pf = job.pf, &pr_ = job.pr_, &pg = job.pg, &pb = job.pb, &pa = job.pa, &ps = job.ps,
        &pt = job.pt, &pq = job.pq;
  pz = pf = pr_ = pg = pb = pa = ps = pt = pq = Plane{0, 0, 0};
  if (p.zte) pz = plane(v[0]->z, v[1]->z, v[2]->z);
  if (p.fge) pf = plane(v[0]->f, v[1]->f, v[2]->f);
  if (p.iip) {
    pr_ = plane(v[0]->r, v[1]->r, v[2]->r);
    pg = plane(v[0]->g, v[1]->g, v[2]->g);
    pb = plane(v[0]->b, v[1]->b, v[2]->b);
    pa = plane(v[0]->a, v[1]->a, v[2]->a);
  }
  if (p.tme) {
    TexAttr t0 = tex_attr(p, *v[0]), t1 = tex_attr(p, *v[1]), t2 = tex_attr(p, *v[2]);
    ps = plane(t0.s, t1.s, t2.s);
    pt = plane(t0.t, t1.t, t2.t);
    pq = plane(t0.q, t1.q, t2.q);
  }

  pr.need_z = p.zte;
#if defined(__x86_64__)
  pr.setup = p.tme && !pr.si ? nullptr : pick_row_setup(p.zte, p.fge, p.iip, p.tme, p.fst, p.mag_linear);
#endif
  pr.px = pr.tg.free && simd_avx2() ? pick_pixels(p, true) : pr.px;
#if defined(__x86_64__)
  pr.tri = pr.setup && pr.tg.free ? pick_tri_row(p) : nullptr;
  pr.coords = pr.tri && p.tme ? pick_coords(p.fst, p.mag_linear) : nullptr;
#endif
  const PrimState &st = pr;
  job.st = pr.queued ? static_cast<const PrimState *>(gs_queue_keep(&st, sizeof st, kKeepPrimState)) : &st;
  job.flat[0] = (int32_t)vc.r;
  job.flat[1] = (int32_t)vc.g;
  job.flat[2] = (int32_t)vc.b;
  job.flat[3] = (int32_t)vc.a;
  draw_rows(pr, (int)g.py0, (int)g.py1, job);
  gs_touch();
}

// ---- Sprites ----

void draw_sprite(const GsVertex &a, const GsVertex &b, uint64_t prim) {
  Prim pr;
  Prep &p = pr.p;
  if (!prepare_cached(prim, p)) return;
  SpriteGeom g;
  if (!sprite_setup(p, a, b, g)) return;
  const int64_t ax = g.ax, ay = g.ay, bx = g.bx, by = g.by;
  const int64_t px0 = g.px0, px1 = g.px1, py0 = g.py0, py1 = g.py1;
  if (sprite_fill(p, b, (int)px0, (int)px1, (int)py0, (int)py1)) {
    gs_touch();
    return;
  }
  if (!prim_init(prim, pr, (int)px0, (int)px1, (int)py0, (int)py1)) {
    gs_ref_draw_sprite(a, b, prim);
    return;
  }
  const int n = (int)(px1 - px0 + 1);
  // The texture coordinates' s and q depend on the column only (kept with
  // the queue when the sprite is queued).
  static double own_cs[kMaxSpan], own_cq[kMaxSpan];
  double *cs = own_cs, *cq = own_cq;
  if (pr.queued && p.tme) {
    cs = static_cast<double *>(gs_queue_alloc(2 * (size_t)n * sizeof(double), 64));
    cq = cs + n;
  }
  TexAttr ta = tex_attr(p, a), tb = tex_attr(p, b);
  double wx = (double)(bx - ax), wy = (double)(by - ay);
  if (p.tme) {
    for (int i = 0; i < n; i++) {
      double tx = wx != 0 ? (double)((px0 + i) * 16 - ax) / wx : 0.0;
      cs[i] = ta.s + (tb.s - ta.s) * tx;
      cq[i] = ta.q + (tb.q - ta.q) * tx;
    }
  }
  // A sprite's t is one value a row, and so is v where q is too: its rows
  // can sample decoded texel rows.
  const SampleRowFn row_si = p.tme && pr.si && ta.q == tb.q ? pick_row_sampler(p, pr.tex) : nullptr;
  auto rows = [=](int ya, int yb, Span &sp) {
    sp.rows.clear();
    std::fill_n(sp.z, n, b.z);
    std::fill_n(sp.r, n, (int32_t)b.r);
    std::fill_n(sp.g, n, (int32_t)b.g);
    std::fill_n(sp.b, n, (int32_t)b.b);
    std::fill_n(sp.a, n, (int32_t)b.a);
    std::fill_n(sp.f, n, (int32_t)b.f);
    for (int64_t py = ya; py <= yb; py++) {
      if (row_masked(p, (int)py)) continue;
      if (p.tme) {
        double ty = wy != 0 ? (double)(py * 16 - ay) / wy : 0.0;
        double tv = ta.t + (tb.t - ta.t) * ty;
        std::copy_n(cs, n, sp.s);
        std::copy_n(cq, n, sp.q);
        std::fill_n(sp.t, n, tv);
        finish_span(p, n, sp.s, sp.t, sp.q);
        if (pr.si) {
          if (p.mag_linear) to_ints<true>(n, sp.s, sp.t, sp.iu, sp.iv);
          else to_ints<false>(n, sp.s, sp.t, sp.iu, sp.iv);
          if (!row_si || !row_si(p, pr.tex, n, sp.iu, sp.iv, sp.tex, sp.rows)) pr.si(p, pr.tex, n, sp.iu, sp.iv, sp.tex);
        } else {
          if (p.fst) std::fill_n(sp.q, n, 1.0);
          sample_any(p, pr.tex, n, sp.s, sp.t, sp.q, sp.tex);
        }
      }
      pr.px(p, pr.tg, (int)py, (int)px0, n, sp);
    }
  };
  draw_rows(pr, (int)py0, (int)py1, rows);
  gs_touch();
}

}  // namespace

void gs_set_reference_raster(bool on) {
  gs_queue_flush();
  g_fast.reference = on;
}
bool gs_reference_raster() { return g_fast.reference; }

namespace {

// Every primitive notes the memory it may write before it is drawn, and
// accounts for its change of the generation (texcache.h).
template <int N, class Draw>
void noted(uint64_t prim, const GsVertex *const (&vs)[N], Draw draw) {
  uint64_t before = gs_generation();
  gs_note_primitive(prim, vs, N);
  draw();
  gs_generation_accounted(before);
}

}  // namespace

// Points and lines go through the reference, after the queue.
void gs_draw_point(const GsVertex &v, uint64_t prim) {
  gs_queue_flush();
  noted(prim, {&v}, [&] { gs_ref_draw_point(v, prim); });
}
void gs_draw_line(const GsVertex &a, const GsVertex &b, uint64_t prim) {
  gs_queue_flush();
  noted(prim, {&a, &b}, [&] { gs_ref_draw_line(a, b, prim); });
}

void gs_draw_triangle(const GsVertex &a, const GsVertex &b, const GsVertex &c, uint64_t prim) {
  noted(prim, {&a, &b, &c}, [&] {
    if (g_fast.reference) gs_ref_draw_triangle(a, b, c, prim);
    else draw_triangle(a, b, c, prim);
  });
}

void gs_draw_sprite(const GsVertex &a, const GsVertex &b, uint64_t prim) {
  noted(prim, {&a, &b}, [&] {
    if (g_fast.reference) gs_ref_draw_sprite(a, b, prim);
    else draw_sprite(a, b, prim);
  });
}

}  // namespace plat

