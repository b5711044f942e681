// The fast paths of the GS rasteriser (internal to platform/gs). They give
// the same bits as the reference in raster.cpp: the same setup, the same
// attribute planes evaluated with the same double expressions, the same
// pixel pipeline in the same order, but a row of pixels at a time with the
// addresses taken from the page tables, one texel fetch routine per texture
// format and filter, one pixel routine per frame and depth format and blend
// switch, and rectangles of constant colour written a block at a time.
//
// A primitive whose texture shares memory with the buffers it draws into
// (so that its own writes would change what it reads) goes through the
// reference, which reads and writes in strict pixel order; so do points and
// lines, which the program draws rarely.
//
// Files: raster_fast.cpp sets up and hands over triangles and sprites,
// raster_fast_texels.cpp fetches and filters texels, raster_fast_rows.h
// evaluates attribute planes along a row, raster_fast_pixels.cpp runs the
// pixel pipeline and raster_fast_fills.cpp writes rectangles a block at a
// time. This header holds what they share.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/gs/gs.h"
#include "platform/gs/gs_layout.h"
#include "platform/gs/gs_raster.h"

namespace plat {
namespace gsfast {

using namespace gsr;

// The instance of a routine for a key made of its switches, from a table
// made at compile time: Make{}(k) gives the instance for key K =
// decltype(k)::value (a std::integral_constant), for every K below N; Make is
// a lambda without captures.
template <class Fn, unsigned N, class Make>
Fn instance(unsigned key, Make) {
  static constexpr std::array<Fn, N> table = []<unsigned... K>(std::integer_sequence<unsigned, K...>) {
    return std::array<Fn, N>{Make{}(std::integral_constant<unsigned, K>{})...};
  }(std::make_integer_sequence<unsigned, N>{});
  return table[key];
}

// ---- Textures (raster_fast_texels.cpp) ----

// TKC: a decoded copy of the texture (TexCtx::copy).
enum TexKind { TK32, TK24, TK16, TK8, TK8H, TK4, TK4HL, TK4HH, TKC };

struct TexCtx {
  GsSurface surf;
  int kind = TK32;
  const uint32_t *pal = nullptr;  // decoded CLUT entries (indexed formats)
  BlockRange blocks;
  // The texels the wrap modes reach, decoded, in rows of `pitch` (see
  // texcache.h); null: the texels are fetched from local memory.
  const uint32_t *copy = nullptr;
  uint32_t pitch = 0;  // (FastState::tex_hold keeps `copy` while the primitive is drawn)
};

// The CLUT entries an indexed texture kind takes.
inline uint32_t pal_entries(int kind) { return kind == TK8 || kind == TK8H ? 256 : 16; }

// The CLUT decoded for the last indexed texture, kept while the CLUT and
// the values its decoding reads stay the same.
struct PalCache {
  bool valid = false;
  uint64_t serial = 0, texa = 0;
  uint32_t cpsm = 0, csa = 0;
  bool eight = false;
  uint32_t pal[256];
  uint64_t id = 0, hash = 0;  // counts the decodings; hash of the entries
};

// What the fast paths keep from one primitive to the next (on the caller's
// thread).
struct FastState {
  bool reference = false;  // every primitive through the reference (gs_set_reference_raster)
  PalCache pal;
  uint64_t pal_decodings = 0;
  // The decoded copy that the primitive set up last samples (tex_init): kept
  // here while it is drawn at once, and by the queue while it is queued.
  std::shared_ptr<const std::vector<uint32_t>> tex_hold;
};
extern FastState g_fast;

// The blocks of the texels that the wrap modes can reach.
BlockRange tex_blocks(const Prep &p, const GsSurface &s);
// False when the texture format has no fast fetch (the reference decides).
// Without `may_copy` the texels are fetched from local memory as the
// primitive is drawn (its texels may not be in memory yet: batches in
// flight write them).
bool tex_init(const Prep &p, TexCtx &t, bool may_copy = true);

// Texels of a row from integer texel coordinates (see sample_ints).
using SampleIntsFn = void (*)(const Prep &, const TexCtx &, int, const int32_t *, const int32_t *, uint32_t *);
// The integer sampler of a primitive whose filter does not change from
// pixel to pixel; null when it does (the sampler on doubles decides).
SampleIntsFn pick_ints(const Prep &p, const TexCtx &t);
// The integer sampler (as SampleIntsFn) for rows whose pixels all take
// their texels from the same row of the texture (nearest) or the same two
// (bilinear), such as a sprite's rows where q is the same at both ends: each
// texel row is decoded once into the cache, not fetched four times a pixel
// through the page tables. It returns false and samples nothing for a row
// whose pixels do not share their texel rows, or where decoding the rows
// would cost more than the fetches. Null where it does not apply (a decoded
// copy of the texture, a filter that changes from pixel to pixel, no AVX2).
struct TexRowCache;
using SampleRowFn = bool (*)(const Prep &, const TexCtx &, int, const int32_t *, const int32_t *, uint32_t *,
                             TexRowCache &);
SampleRowFn pick_row_sampler(const Prep &p, const TexCtx &t);
// Texels of a row from texel-space coordinates U, V (and Q for the level of
// detail), the filter decided pixel by pixel.
void sample_any(const Prep &p, const TexCtx &t, int n, const double *U, const double *V, const double *Q,
                uint32_t *out);

// ---- Pixels (raster_fast_pixels.cpp) ----

constexpr int kMaxSpan = 2048;
// (Each array has room for the last group of eight that the AVX2 loops read
// past a row's end.)
constexpr int kSpanRoom = kMaxSpan + 8;

// Rows of a texture in local memory decoded for the rows of one primitive
// on one drawing thread (see pick_row_sampler): the two rows decoded last,
// each from column 0 on. Emptied when the primitive's rows start; the
// texture does not change while they are drawn.
struct TexRowCache {
  int v[2] = {-1, -1};
  // (room for a load of eight from the last texel's successor on)
  uint32_t texels[2][kSpanRoom + 8];
  void clear() { v[0] = v[1] = -1; }
};

// Everything of a row of fragments: per-pixel depth, colour, fog and the
// texel colour (when textured).
struct Span {
  uint32_t z[kSpanRoom];
  int32_t r[kSpanRoom], g[kSpanRoom], b[kSpanRoom], a[kSpanRoom], f[kSpanRoom];
  double s[kSpanRoom], t[kSpanRoom], q[kSpanRoom];
  int32_t iu[kSpanRoom], iv[kSpanRoom];
  uint32_t tex[kSpanRoom];
  uint32_t packed[kSpanRoom];  // colours in the frame format (see pack_row)
  uint32_t shaded[kSpanRoom];  // modulated colours as RGBA bytes (see modulate_row_avx2)
  TexRowCache rows;
};

#if defined(__x86_64__)
// The planes of a triangle that its rows need.
struct RowPlanes {
  const Plane *z, *f, *r, *g, *b, *a, *s, *t, *q;
};
// A triangle row's depth, fog, colours and integer texel coordinates in one
// pass (see row_setup_avx2).
using RowSetupFn = void (*)(const Prep &, const RowPlanes &, double, int, double, Span &);
// The row setup for a triangle's state; null without AVX2.
RowSetupFn pick_row_setup(bool z, bool fog, bool iip, bool tex, bool fst, bool linear);
#endif

struct Target {
  GsSurface fb, zb;
  uint32_t m16, m16a;    // 16-bit write masks without and with the alpha bit kept
  uint32_t mask, maska;  // 32-bit write masks
  // The blend (A - B) * C / 128 + D with A, B and D each the source colour,
  // the destination colour or zero: A - B = es Cs + ed Cd, D = ds Cs + dd Cd.
  int es, ed, ds, dd;
  // The depth test as one comparison: it passes when z + zbias > the
  // stored depth (never: below every value, always: above, GEQUAL: 1,
  // GREATER: 0).
  int64_t zbias;
  bool free = false;  // order_free over the primitive's rectangle
};

void target_init(const Prep &p, Target &t);

#if defined(__x86_64__)
// A row's integer texel coordinates from the s, t and q planes (see
// coords_row_avx2); returns how many it made.
using CoordsFn = int (*)(const Prep &, const Plane &, const Plane &, const Plane &, double, double, double, int,
                         double, int32_t *, int32_t *);
// A triangle's planes as its fused rows read them: a colour or fog plane
// with one value over the whole triangle (flat shading, or no slope) is
// kept as that value. Texel coordinates and texels come from `coords` and
// `si` into the span arrays first.
struct TriShade {
  const Plane *z = nullptr, *f = nullptr;
  const Plane *c[4] = {};  // r, g, b, a; null: the value in cv
  int32_t cv[4] = {}, fv = 0;
  int64_t X0 = 0, Y0 = 0;  // the first vertex (the planes' origin)
  const Plane *s = nullptr, *t = nullptr, *q = nullptr;
  CoordsFn coords = nullptr;
  SampleIntsFn si = nullptr;
  const TexCtx *tex = nullptr;
};
// A row of a triangle: pixels x0 .. x0 + n - 1 of row y.
struct TriSpan {
  int y, x0, n;
};

// The fused rows of an order-free triangle: a chunk of rows through one
// pass each (see tri_rows_avx2).
using TriRowFn = void (*)(const Prep &, const Target &, const TriShade &, const TriSpan *, int, Span &);
// The fused rows of an order-free triangle's formats and blend.
TriRowFn pick_tri_row(const Prep &p);
// The coordinates routine of the fused rows for FST and the filter.
CoordsFn pick_coords(bool fst, bool linear);
#endif

// The fragments x0 .. x0 + n - 1 of row y through the pixel pipeline (see
// pixels()).
using PixelsFn = void (*)(const Prep &, const Target &, int, int, int, Span &);
// The pixel routine of the primitive's formats, tests and blend; with
// `avx2` the AVX2 routine that pixels() itself calls for the rows of an
// order-free primitive where the processor has AVX2, picked once.
PixelsFn pick_pixels(const Prep &p, bool avx2 = false);

// Rows that SCANMSK leaves out.
inline bool row_masked(const Prep &p, int y) { return (p.scanmsk == 2 && !(y & 1)) || (p.scanmsk == 3 && (y & 1)); }

// ---- Block fills (raster_fast_fills.cpp) ----

// An untextured sprite whose every pixel is decided without reading the
// frame or the depth buffer: drawn by block fills. False when the sprite
// needs the pixel pipeline.
bool sprite_fill(const Prep &p, const GsVertex &b, int x0, int x1, int y0, int y1);

}  // namespace gsfast
}  // namespace plat
