// The fast paths of the GS rasteriser. They give the same bits as the
// reference in raster.cpp: the same setup, the same attribute planes
// evaluated with the same double expressions, the same pixel pipeline in the
// same order, but a row of pixels at a time with the addresses taken from
// the page tables, one texel fetch routine per texture format and filter,
// one pixel routine per frame and depth format and blend switch, and
// rectangles of constant colour written a block at a time.
//
// A primitive whose texture shares memory with the buffers it draws into
// (so that its own writes would change what it reads) goes through the
// reference, which reads and writes in strict pixel order; so do points and
// lines, which the program draws rarely.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/ee/simd.h"
#include "platform/gs/gs.h"
#include "platform/gs/gs_bands.h"
#include "platform/gs/gs_internal.h"
#include "platform/gs/gs_layout.h"
#include "platform/gs/gs_queue.h"
#include "platform/gs/gs_raster.h"
#include "platform/gs/texcache.h"

namespace plat {
namespace {

using namespace gsr;

bool g_reference = false;

// ---- Textures ----

// TKC: a decoded copy of the texture (TexCtx::copy).
enum TexKind { TK32, TK24, TK16, TK8, TK8H, TK4, TK4HL, TK4HH, TKC };

inline uint32_t pack(Rgba c) {
  return (uint32_t)c.r | ((uint32_t)c.g << 8) | ((uint32_t)c.b << 16) | ((uint32_t)c.a << 24);
}

struct TexCtx {
  GsSurface surf;
  int kind = TK32;
  const uint32_t *pal = nullptr;  // decoded CLUT entries (indexed formats)
  BlockRange blocks;
  // The texels the wrap modes reach, decoded, in rows of `pitch` (see
  // texcache.h); null: the texels are fetched from local memory.
  const uint32_t *copy = nullptr;
  uint32_t pitch = 0;  // (g_tex_hold keeps `copy` while the primitive is drawn)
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
PalCache g_pal;
uint64_t g_pal_decodings = 0;

// Decodes a texture's texels into a copy (see copy_texels).
void fill_copy(const Prep &p, const TexCtx &t, uint32_t w, uint32_t h, uint32_t *out);

// The last texel column and row that the wrap modes can reach.
void tex_reach(const Prep &p, int &umax, int &vmax) {
  auto reach = [](int size, uint32_t mode, int mn, int mx) {
    switch (mode) {
      case 0: case 1: return size - 1;
      case 2: return std::max(mn, mx);
      default: return mn | mx;
    }
  };
  umax = reach(p.tw, p.wms, p.minu, p.maxu);
  vmax = reach(p.th, p.wmt, p.minv, p.maxv);
}

// The blocks of the texels that the wrap modes can reach.
BlockRange tex_blocks(const Prep &p, const GsSurface &s) {
  int umax, vmax;
  tex_reach(p, umax, vmax);
  return rect_blocks(s, p.tbp, 0, umax, 0, vmax);
}

// The decoded copy that the primitive set up last samples (tex_init): kept
// here while it is drawn at once, and by the queue while it is queued.
std::shared_ptr<const std::vector<uint32_t>> g_tex_hold;

// False when the texture format has no fast fetch (the reference decides).
bool tex_init(const Prep &p, TexCtx &t) {
  switch (p.tpsm) {
    case PSMCT32: case PSMZ32: t.kind = TK32; break;
    case PSMCT24: case PSMZ24: t.kind = TK24; break;
    case PSMCT16: case PSMCT16S: case PSMZ16: case PSMZ16S: t.kind = TK16; break;
    case PSMT8: t.kind = TK8; break;
    case PSMT8H: t.kind = TK8H; break;
    case PSMT4: t.kind = TK4; break;
    case PSMT4HL: t.kind = TK4HL; break;
    case PSMT4HH: t.kind = TK4HH; break;
    default: return false;
  }
  t.surf.init(p.tpsm, p.tbp, p.tbw);
  if (t.kind >= TK8) {
    const GsDrawState &st = gs_state();
    const uint16_t *clut = st.clut;
    bool c16 = gs_clut16(p.cpsm);
    bool eight = t.kind == TK8 || t.kind == TK8H;
    uint32_t csa = eight ? 0 : (c16 ? p.csa : (p.csa & 15));
    PalCache &pc = g_pal;
    t.pal = pc.pal;
    bool hit = pc.valid && pc.serial == st.clut_serial && pc.texa == st.texa && pc.cpsm == p.cpsm &&
               pc.csa == csa && pc.eight == eight;
    pc.valid = true;
    pc.serial = st.clut_serial;
    pc.texa = st.texa;
    pc.cpsm = p.cpsm;
    pc.csa = csa;
    pc.eight = eight;
    auto decode = [&](uint32_t e) {
      if (c16) return pack(from16(e, p));
      if (p.cpsm == PSMCT24) return pack(from24(e, p));
      return pack(from32(e));
    };
    if (!hit) {
      for (uint32_t i = 0; i < (eight ? 256u : 16u); i++) pc.pal[i] = decode(gs_clut_entry(clut, p.cpsm, csa, eight, i));
      pc.id = ++g_pal_decodings;
      pc.hash = texcache_hash(pc.pal, eight ? 256u : 16u);
    }
  }
  int umax, vmax;
  tex_reach(p, umax, vmax);
  t.blocks = rect_blocks(t.surf, p.tbp, 0, umax, 0, vmax);
  // A decoded copy of those texels, when one is current or pays.
  TexCopyRequest rq;
  TexCopyKey &k = rq.key;
  k.tbp = p.tbp;
  k.tbw = p.tbw;
  k.tpsm = p.tpsm;
  k.w = (uint32_t)umax + 1;
  k.h = (uint32_t)vmax + 1;
  if (t.kind == TK24) k.texa = (uint32_t)p.ta0 | (uint32_t)p.aem << 16;
  if (t.kind == TK16) k.texa = (uint32_t)p.ta0 | (uint32_t)p.ta1 << 8 | (uint32_t)p.aem << 16;
  if (t.kind >= TK8) {
    k.npal = pal_entries(t.kind);
    k.pal_hash = g_pal.hash;
    rq.pal = g_pal.pal;
    rq.pal_id = g_pal.id;
  }
  rq.block_lo = t.blocks.lo;
  rq.blocks = t.blocks.len;
  rq.bilinear = p.mag_linear || p.min_linear;
  g_tex_hold.reset();  // the primitive before is drawn, or the queue holds its copy
  TexCopy c = texcache_get(rq);
  if (c.data) {
    if (c.fill) fill_copy(p, t, k.w, k.h, c.data->data());
    t.copy = c.data->data();
    t.pitch = k.w + 1;
    g_tex_hold = std::move(c.data);
  }
  return true;
}

// The texel at unit address a, decoded to packed RGBA bytes.
template <int KIND>
inline uint32_t texel_at(const Prep &p, const TexCtx &t, uint32_t a) {
  const uint8_t *m = g_gs_mem;
  switch (KIND) {
    case TK32: {
      uint32_t w;
      std::memcpy(&w, m + a * 4, 4);
      return w;
    }
    case TK24: {
      uint32_t w;
      std::memcpy(&w, m + a * 4, 4);
      return pack(from24(w & 0xFFFFFF, p));
    }
    case TK16: {
      uint16_t h;
      std::memcpy(&h, m + a * 2, 2);
      return pack(from16(h, p));
    }
    case TK8: return t.pal[m[a]];
    case TK8H: return t.pal[m[a * 4 + 3]];
    case TK4: return t.pal[(m[a >> 1] >> ((a & 1) * 4)) & 0xF];
    case TK4HL: return t.pal[m[a * 4 + 3] & 0xF];
    case TK4HH: return t.pal[m[a * 4 + 3] >> 4];
    default: return t.copy[a];
  }
}

// Decodes the texels [0, w) x [0, h) into rows of w + 1, the last column
// and the last row repeating the first ones. `row8` (when given) decodes
// eight texels of a row from the eighth texel on.
template <int KIND>
void copy_texels(const Prep &p, const TexCtx &t, uint32_t w, uint32_t h, uint32_t *out,
                 void (*row8)(const Prep &, const TexCtx &, int, int, uint32_t *) = nullptr) {
  const uint32_t pitch = w + 1;
  for (uint32_t v = 0; v < h; v++) {
    const GsSurface::Row r = t.surf.row((int)v);
    uint32_t *o = out + (size_t)v * pitch;
    uint32_t u = 0;
    if (row8)
      for (; u + 8 <= w; u += 8) row8(p, t, (int)u, (int)v, o + u);
    for (; u < w; u++) o[u] = texel_at<KIND>(p, t, r.addr((int)u));
    o[w] = o[0];
  }
  std::copy_n(out, pitch, out + (size_t)h * pitch);
}

// Addressing of a decoded copy in the shape of GsSurface's: row-major, the
// coordinates already wrapped into the copy.
struct CopyRows {
  uint32_t pitch;
  struct Row {
    uint32_t base;
    uint32_t addr(int x) const { return base + (uint32_t)x; }
  };
  Row row(int y) const { return Row{(uint32_t)y * pitch}; }
  uint32_t addr(int x, int y) const { return (uint32_t)y * pitch + (uint32_t)x; }
};
template <int KIND>
inline auto tex_rows(const TexCtx &t) {
  if constexpr (KIND == TKC) return CopyRows{t.pitch};
  else return t.surf;
}

// floor_int without the library call: the same result for every input.
inline int32_t floor_fast(double v) {
  if (!(v == v)) return 0;
  if (v >= 1073741824.0) return 1073741824;
  if (v <= -1073741824.0) return -1073741824;
  int32_t t = (int32_t)v;
  return t - (v < (double)t ? 1 : 0);
}

// Bilinear blend of four packed texels with 4-bit fractions: two channels
// at a time in 16-bit lanes (a lane's sum stays below 65536, so lanes do not
// meet).
inline uint32_t bilerp(uint32_t a, uint32_t b, uint32_t c, uint32_t d, int fu, int fv) {
#if defined(__SSE2__)
  // The same sums in 16-bit lanes, a and b in one register, c and d in the
  // other.
  const __m128i zero = _mm_setzero_si128();
  __m128i ab = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128((int)a), _mm_cvtsi32_si128((int)b)), zero);
  __m128i cd = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128((int)c), _mm_cvtsi32_si128((int)d)), zero);
  short w00 = (short)((16 - fu) * (16 - fv)), w10 = (short)(fu * (16 - fv));
  short w01 = (short)((16 - fu) * fv), w11 = (short)(fu * fv);
  __m128i sum = _mm_add_epi16(_mm_mullo_epi16(ab, _mm_set_epi16(w10, w10, w10, w10, w00, w00, w00, w00)),
                              _mm_mullo_epi16(cd, _mm_set_epi16(w11, w11, w11, w11, w01, w01, w01, w01)));
  sum = _mm_srli_epi16(_mm_add_epi16(sum, _mm_unpackhi_epi64(sum, sum)), 8);
  return (uint32_t)_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum));
#else
  uint32_t w00 = (uint32_t)((16 - fu) * (16 - fv)), w10 = (uint32_t)(fu * (16 - fv));
  uint32_t w01 = (uint32_t)((16 - fu) * fv), w11 = (uint32_t)(fu * fv);
  const uint32_t m = 0x00FF00FFu;
  uint32_t rb = (((a & m) * w00 + (b & m) * w10 + (c & m) * w01 + (d & m) * w11) >> 8) & m;
  uint32_t ga = ((((a >> 8) & m) * w00 + ((b >> 8) & m) * w10 + ((c >> 8) & m) * w01 + ((d >> 8) & m) * w11) >> 8) & m;
  return rb | (ga << 8);
#endif
}

// Whether texel-space q picks the bilinear filter (only when the two filters
// differ; see the reference's sample()).
inline bool lod_linear(const Prep &p, double q) {
  double lod = p.lod_k;
  if (!p.lcm) {
    double aq = std::fabs(q);
    lod = (aq > 0 ? -std::log2(aq) : 64.0) * (1 << p.lod_l) + p.lod_k;
  }
  return lod <= 0 ? p.mag_linear : p.min_linear;
}

// REPEAT: both coordinates wrap with the texture size (wrap mode 0).
template <int KIND, bool REPEAT>
void sample_span(const Prep &prep, const TexCtx &t, int n, const double *U, const double *V, const double *Q,
                 uint32_t *out) {
  const Prep p = prep;  // local: the stores to out could alias its fields
  bool per_pixel = p.mag_linear != p.min_linear;
  bool linear = p.mag_linear;
  const auto s = tex_rows<KIND>(t);
  const int um = p.tw - 1, vm = p.th - 1;
  auto wu = [&](int c) { return REPEAT ? c & um : wrap(c, p.tw, p.wms, p.minu, p.maxu); };
  auto wv = [&](int c) { return REPEAT ? c & vm : wrap(c, p.th, p.wmt, p.minv, p.maxv); };
  int cell_u = INT32_MIN, cell_v = INT32_MIN;
  decltype(s.row(0)) r0{}, r1{};
  uint32_t a00 = 0, a10 = 0, a01 = 0, a11 = 0;
  for (int i = 0; i < n; i++) {
    bool lin = per_pixel ? lod_linear(p, Q[i]) : linear;
    if (!lin) {
      int u = wu(floor_fast(U[i]));
      int v = wv(floor_fast(V[i]));
      out[i] = texel_at<KIND>(p, t, s.addr(u, v));
      continue;
    }
    int iu = floor_fast((U[i] - 0.5) * 16.0), iv = floor_fast((V[i] - 0.5) * 16.0);
    // The four texels' addresses change only when the texel cell does (a
    // magnified texture keeps one cell for several pixels).
    if ((iv >> 4) != cell_v) {
      cell_v = iv >> 4;
      r0 = s.row(wv(cell_v));
      r1 = s.row(wv(cell_v + 1));
      cell_u = INT32_MIN;
    }
    if ((iu >> 4) != cell_u) {
      cell_u = iu >> 4;
      int u0 = wu(cell_u), u1 = wu(cell_u + 1);
      a00 = r0.addr(u0);
      a10 = r0.addr(u1);
      a01 = r1.addr(u0);
      a11 = r1.addr(u1);
    }
    out[i] = bilerp(texel_at<KIND>(p, t, a00), texel_at<KIND>(p, t, a10), texel_at<KIND>(p, t, a01),
                    texel_at<KIND>(p, t, a11), iu & 15, iv & 15);
  }
}

template <int KIND>
void sample_wrap(const Prep &p, const TexCtx &t, int n, const double *U, const double *V, const double *Q,
                 uint32_t *out) {
  if (p.wms == 0 && p.wmt == 0) sample_span<KIND, true>(p, t, n, U, V, Q, out);
  else sample_span<KIND, false>(p, t, n, U, V, Q, out);
}

// The same from integer texel coordinates when the filter is one for the
// whole primitive: texel positions (nearest) or positions in 1/16 texel
// less half a texel (bilinear), as coords_row and to_ints make them.
template <int KIND, bool REPEAT, bool LINEAR>
void sample_ints(const Prep &prep, const TexCtx &t, int n, const int32_t *IU, const int32_t *IV, uint32_t *out) {
  const Prep p = prep;  // local: the stores to out could alias its fields
  const auto s = tex_rows<KIND>(t);
  const int um = p.tw - 1, vm = p.th - 1;
  auto wu = [&](int c) { return REPEAT ? c & um : wrap(c, p.tw, p.wms, p.minu, p.maxu); };
  auto wv = [&](int c) { return REPEAT ? c & vm : wrap(c, p.th, p.wmt, p.minv, p.maxv); };
  if (!LINEAR) {
    for (int i = 0; i < n; i++) out[i] = texel_at<KIND>(p, t, s.addr(wu(IU[i]), wv(IV[i])));
    return;
  }
  int cell_u = INT32_MIN, cell_v = INT32_MIN;
  decltype(s.row(0)) r0{}, r1{};
  uint32_t c00 = 0, c10 = 0, c01 = 0, c11 = 0;
  for (int i = 0; i < n; i++) {
    int iu = IU[i], iv = IV[i];
    // The four texels change only when the texel cell does (a magnified
    // texture keeps one cell for several pixels).
    if ((iv >> 4) != cell_v) {
      cell_v = iv >> 4;
      r0 = s.row(wv(cell_v));
      r1 = s.row(wv(cell_v + 1));
      cell_u = INT32_MIN;
    }
    if ((iu >> 4) != cell_u) {
      cell_u = iu >> 4;
      int u0 = wu(cell_u), u1 = wu(cell_u + 1);
      c00 = texel_at<KIND>(p, t, r0.addr(u0));
      c10 = texel_at<KIND>(p, t, r0.addr(u1));
      c01 = texel_at<KIND>(p, t, r1.addr(u0));
      c11 = texel_at<KIND>(p, t, r1.addr(u1));
    }
    out[i] = bilerp(c00, c10, c01, c11, iu & 15, iv & 15);
  }
}

#if defined(__x86_64__)
// sample_ints eight pixels at a time: the texel addresses through the page
// tables, the texels by gathers, the bilinear blend in 16-bit lanes (the
// same sums as bilerp). For the formats whose tables leave room after
// their last entry for a word read (not the 4-bit ones).
__attribute__((target("avx2"))) inline __m256i wrap8(__m256i c, uint32_t mode, int size, int mn, int mx) {
  switch (mode) {
    case 0: return _mm256_and_si256(c, _mm256_set1_epi32(size - 1));
    case 1: return _mm256_min_epi32(_mm256_max_epi32(c, _mm256_setzero_si256()), _mm256_set1_epi32(size - 1));
    case 2: {
      const __m256i lo = _mm256_set1_epi32(mn), hi = _mm256_set1_epi32(mx);
      __m256i t = _mm256_blendv_epi8(c, hi, _mm256_cmpgt_epi32(c, hi));
      return _mm256_blendv_epi8(t, lo, _mm256_cmpgt_epi32(lo, c));
    }
    default: return _mm256_or_si256(_mm256_and_si256(c, _mm256_set1_epi32(mn)), _mm256_set1_epi32(mx));
  }
}
__attribute__((target("avx2"))) inline __m256i surf_addr8(const GsSurface &s, __m256i u, __m256i v) {
  const __m256i m11 = _mm256_set1_epi32(2047);
  u = _mm256_and_si256(u, m11);
  v = _mm256_and_si256(v, m11);
  const __m128i xs = _mm_cvtsi32_si128((int)s.xs), ys = _mm_cvtsi32_si128((int)s.ys), us = _mm_cvtsi32_si128((int)s.us);
  __m256i page = _mm256_add_epi32(_mm256_srl_epi32(u, xs), _mm256_mullo_epi32(_mm256_srl_epi32(v, ys), _mm256_set1_epi32((int)s.pw)));
  __m256i idx = _mm256_or_si256(_mm256_sll_epi32(_mm256_and_si256(v, _mm256_set1_epi32((int)s.ym)), xs),
                                _mm256_and_si256(u, _mm256_set1_epi32((int)s.xm)));
  __m256i off = _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int *>(s.tab), idx, 2), _mm256_set1_epi32(0xFFFF));
  return _mm256_and_si256(_mm256_add_epi32(_mm256_add_epi32(_mm256_set1_epi32((int)s.base), _mm256_sll_epi32(page, us)), off),
                          _mm256_set1_epi32((int)s.mask));
}
// The texels at unit addresses a, as packed RGBA bytes (texel_at's steps).
template <int KIND>
__attribute__((target("avx2"))) inline __m256i texels8(const Prep &p, const TexCtx &t, __m256i a) {
  const int *mem = reinterpret_cast<const int *>(g_gs_mem);
  const int *pal = reinterpret_cast<const int *>(t.pal);
  const __m256i zero = _mm256_setzero_si256();
  switch (KIND) {
    case TK32: return _mm256_i32gather_epi32(mem, a, 4);
    case TK24: {
      __m256i w = _mm256_and_si256(_mm256_i32gather_epi32(mem, a, 4), _mm256_set1_epi32(0xFFFFFF));
      __m256i al = _mm256_set1_epi32((int)((uint32_t)p.ta0 << 24));
      if (p.aem) al = _mm256_andnot_si256(_mm256_cmpeq_epi32(w, zero), al);
      return _mm256_or_si256(w, al);
    }
    case TK16: {
      __m256i h = _mm256_and_si256(_mm256_i32gather_epi32(mem, a, 2), _mm256_set1_epi32(0xFFFF));
      const __m256i five = _mm256_set1_epi32(0x1F);
      __m256i rgb = _mm256_or_si256(
          _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(h, five), 3),
                          _mm256_slli_epi32(_mm256_and_si256(_mm256_srli_epi32(h, 5), five), 11)),
          _mm256_slli_epi32(_mm256_and_si256(_mm256_srli_epi32(h, 10), five), 19));
      __m256i a0 = _mm256_set1_epi32((int)((uint32_t)p.ta0 << 24));
      if (p.aem) a0 = _mm256_andnot_si256(_mm256_cmpeq_epi32(_mm256_and_si256(h, _mm256_set1_epi32(0x7FFF)), zero), a0);
      __m256i top = _mm256_cmpeq_epi32(_mm256_and_si256(h, _mm256_set1_epi32(0x8000)), zero);
      return _mm256_or_si256(rgb, _mm256_blendv_epi8(_mm256_set1_epi32((int)((uint32_t)p.ta1 << 24)), a0, top));
    }
    case TK8: {
      __m256i i = _mm256_and_si256(_mm256_i32gather_epi32(mem, a, 1), _mm256_set1_epi32(0xFF));
      return _mm256_i32gather_epi32(pal, i, 4);
    }
    default: {  // TK8H
      __m256i i = _mm256_srli_epi32(_mm256_i32gather_epi32(mem, a, 4), 24);
      return _mm256_i32gather_epi32(pal, i, 4);
    }
  }
}
// Each pixel's 16-bit weight in the four 16-bit lanes of its channels, in
// the order _mm256_unpacklo/hi_epi8 puts the texels' channels.
__attribute__((target("avx2"))) inline void weights(__m256i w, __m256i &lo, __m256i &hi) {
  __m256i pair = _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
  lo = _mm256_unpacklo_epi32(pair, pair);
  hi = _mm256_unpackhi_epi32(pair, pair);
}
// The bilinear blend of eight pixels' four texels with the fractions of
// their coordinates in 1/16 texel (bilerp's sums in 16-bit lanes).
__attribute__((target("avx2"))) inline __m256i bilerp8(__m256i c00, __m256i c10, __m256i c01, __m256i c11, __m256i iu,
                                                       __m256i iv) {
  const __m256i fifteen = _mm256_set1_epi32(15), sixteen = _mm256_set1_epi32(16);
  __m256i fu = _mm256_and_si256(iu, fifteen), fv = _mm256_and_si256(iv, fifteen);
  __m256i gu = _mm256_sub_epi32(sixteen, fu), gv = _mm256_sub_epi32(sixteen, fv);
  __m256i w00l, w00h, w10l, w10h, w01l, w01h, w11l, w11h;
  weights(_mm256_mullo_epi32(gu, gv), w00l, w00h);
  weights(_mm256_mullo_epi32(fu, gv), w10l, w10h);
  weights(_mm256_mullo_epi32(gu, fv), w01l, w01h);
  weights(_mm256_mullo_epi32(fu, fv), w11l, w11h);
  const __m256i zero = _mm256_setzero_si256();
  __m256i lo = _mm256_add_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(c00, zero), w00l), _mm256_mullo_epi16(_mm256_unpacklo_epi8(c10, zero), w10l)),
      _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(c01, zero), w01l), _mm256_mullo_epi16(_mm256_unpacklo_epi8(c11, zero), w11l)));
  __m256i hi = _mm256_add_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(c00, zero), w00h), _mm256_mullo_epi16(_mm256_unpackhi_epi8(c10, zero), w10h)),
      _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(c01, zero), w01h), _mm256_mullo_epi16(_mm256_unpackhi_epi8(c11, zero), w11h)));
  return _mm256_packus_epi16(_mm256_srli_epi16(lo, 8), _mm256_srli_epi16(hi, 8));
}
template <int KIND, bool LINEAR>
__attribute__((target("avx2"))) void sample_ints_avx2(const Prep &prep, const TexCtx &t, int n, const int32_t *IU,
                                                       const int32_t *IV, uint32_t *out) {
  const Prep p = prep;
  const GsSurface s = t.surf;
  for (int i = 0; i < n; i += 8) {
    __m256i iu = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(IU + i));
    __m256i iv = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(IV + i));
    if (!LINEAR) {
      __m256i a = surf_addr8(s, wrap8(iu, p.wms, p.tw, p.minu, p.maxu), wrap8(iv, p.wmt, p.th, p.minv, p.maxv));
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), texels8<KIND>(p, t, a));
      continue;
    }
    const __m256i one = _mm256_set1_epi32(1);
    __m256i cu = _mm256_srai_epi32(iu, 4), cv = _mm256_srai_epi32(iv, 4);
    __m256i u0 = wrap8(cu, p.wms, p.tw, p.minu, p.maxu), u1 = wrap8(_mm256_add_epi32(cu, one), p.wms, p.tw, p.minu, p.maxu);
    __m256i v0 = wrap8(cv, p.wmt, p.th, p.minv, p.maxv), v1 = wrap8(_mm256_add_epi32(cv, one), p.wmt, p.th, p.minv, p.maxv);
    __m256i c00 = texels8<KIND>(p, t, surf_addr8(s, u0, v0)), c10 = texels8<KIND>(p, t, surf_addr8(s, u1, v0));
    __m256i c01 = texels8<KIND>(p, t, surf_addr8(s, u0, v1)), c11 = texels8<KIND>(p, t, surf_addr8(s, u1, v1));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), bilerp8(c00, c10, c01, c11, iu, iv));
  }
}

// Eight texels of row v from column u on, decoded (copy_texels' row8).
template <int KIND>
__attribute__((target("avx2"))) void texel_row8(const Prep &p, const TexCtx &t, int u, int v, uint32_t *out) {
  __m256i cu = _mm256_add_epi32(_mm256_set1_epi32(u), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  __m256i a = surf_addr8(t.surf, cu, _mm256_set1_epi32(v));
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), texels8<KIND>(p, t, a));
}

// Eight pairs of adjacent texels of a decoded copy, at the copy indexes a:
// the texels at a (left) and at a + 1 (right), two by one 64-bit gather.
__attribute__((target("avx2"))) inline void texel_pairs8(const uint32_t *copy, __m256i a, __m256i &left,
                                                         __m256i &right) {
  const long long *q = reinterpret_cast<const long long *>(copy);
  __m256i lo = _mm256_i32gather_epi64(q, _mm256_castsi256_si128(a), 4);
  __m256i hi = _mm256_i32gather_epi64(q, _mm256_extracti128_si256(a, 1), 4);
  const __m256i split = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  lo = _mm256_permutevar8x32_epi32(lo, split);
  hi = _mm256_permutevar8x32_epi32(hi, split);
  left = _mm256_permute2x128_si256(lo, hi, 0x20);
  right = _mm256_permute2x128_si256(lo, hi, 0x31);
}

// Lane k of v in every lane.
__attribute__((target("avx2"))) inline __m256i lane8(__m256i v, int k) {
  return _mm256_permutevar8x32_epi32(v, _mm256_set1_epi32(k));
}
__attribute__((target("avx2"))) inline bool all8(__m256i m) { return _mm256_movemask_epi8(m) == -1; }

// sample_ints from a decoded copy, eight pixels at a time: a texel's index
// is row * pitch + column. Bilinear neighbours come as pairs of adjacent
// texels where the wrap modes keep them adjacent: always for a repeating
// coordinate (the copy's last column and row repeat the first ones),
// otherwise when no lane of the eight meets a clamp. When the eight share
// their rows and their columns lie within eight of the smallest (a
// magnified texture, or one drawn about texel for pixel), each row's texels
// come from two loads of eight instead of gathers.
template <bool LINEAR>
__attribute__((target("avx2"))) void sample_copy_avx2(const Prep &prep, const TexCtx &t, int n, const int32_t *IU,
                                                       const int32_t *IV, uint32_t *out) {
  const Prep p = prep;
  const uint32_t *copy = t.copy;
  const int *c32 = reinterpret_cast<const int *>(copy);
  const __m256i pitch = _mm256_set1_epi32((int)t.pitch), one = _mm256_set1_epi32(1);
  const bool ru = p.wms == 0, rv = p.wmt == 0;
  for (int i = 0; i < n; i += 8) {
    __m256i iu = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(IU + i));
    __m256i iv = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(IV + i));
    if (!LINEAR) {
      __m256i a = _mm256_add_epi32(_mm256_mullo_epi32(wrap8(iv, p.wmt, p.th, p.minv, p.maxv), pitch),
                                   wrap8(iu, p.wms, p.tw, p.minu, p.maxu));
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), _mm256_i32gather_epi32(c32, a, 4));
      continue;
    }
    __m256i cu = _mm256_srai_epi32(iu, 4), cv = _mm256_srai_epi32(iv, 4);
    __m256i u0 = wrap8(cu, p.wms, p.tw, p.minu, p.maxu);
    __m256i u1 = ru ? _mm256_add_epi32(u0, one) : wrap8(_mm256_add_epi32(cu, one), p.wms, p.tw, p.minu, p.maxu);
    __m256i r0 = _mm256_mullo_epi32(wrap8(cv, p.wmt, p.th, p.minv, p.maxv), pitch);
    __m256i r1 = rv ? _mm256_add_epi32(r0, pitch)
                    : _mm256_mullo_epi32(wrap8(_mm256_add_epi32(cv, one), p.wmt, p.th, p.minv, p.maxv), pitch);
    bool pairs = ru || all8(_mm256_cmpeq_epi32(u1, _mm256_add_epi32(u0, one)));
    __m256i c00, c10, c01, c11;
    __m256i base = _mm256_min_epi32(lane8(u0, 0), lane8(u0, 7)), d = _mm256_sub_epi32(u0, base);
    if (pairs && all8(_mm256_cmpeq_epi32(_mm256_min_epu32(d, _mm256_set1_epi32(7)), d)) &&
        all8(_mm256_and_si256(_mm256_cmpeq_epi32(r0, lane8(r0, 0)), _mm256_cmpeq_epi32(r1, lane8(r1, 0))))) {
      const uint32_t *t0 = copy + (uint32_t)_mm256_extract_epi32(r0, 0) + (uint32_t)_mm256_extract_epi32(base, 0);
      const uint32_t *t1 = copy + (uint32_t)_mm256_extract_epi32(r1, 0) + (uint32_t)_mm256_extract_epi32(base, 0);
      c00 = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(t0)), d);
      c10 = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(t0 + 1)), d);
      c01 = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(t1)), d);
      c11 = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(t1 + 1)), d);
    } else if (pairs) {
      texel_pairs8(copy, _mm256_add_epi32(r0, u0), c00, c10);
      texel_pairs8(copy, _mm256_add_epi32(r1, u0), c01, c11);
    } else {
      c00 = _mm256_i32gather_epi32(c32, _mm256_add_epi32(r0, u0), 4);
      c10 = _mm256_i32gather_epi32(c32, _mm256_add_epi32(r0, u1), 4);
      c01 = _mm256_i32gather_epi32(c32, _mm256_add_epi32(r1, u0), 4);
      c11 = _mm256_i32gather_epi32(c32, _mm256_add_epi32(r1, u1), 4);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), bilerp8(c00, c10, c01, c11, iu, iv));
  }
}
#endif

template <int KIND>
void fill_copy_kind(const Prep &p, const TexCtx &t, uint32_t w, uint32_t h, uint32_t *out) {
#if defined(__x86_64__)
  if constexpr (KIND != TK4 && KIND != TK4HL && KIND != TK4HH)
    if (simd_avx2()) return copy_texels<KIND>(p, t, w, h, out, &texel_row8<KIND>);
#endif
  copy_texels<KIND>(p, t, w, h, out);
}
void fill_copy(const Prep &p, const TexCtx &t, uint32_t w, uint32_t h, uint32_t *out) {
  switch (t.kind) {
    case TK32: fill_copy_kind<TK32>(p, t, w, h, out); break;
    case TK24: fill_copy_kind<TK24>(p, t, w, h, out); break;
    case TK16: fill_copy_kind<TK16>(p, t, w, h, out); break;
    case TK8: fill_copy_kind<TK8>(p, t, w, h, out); break;
    case TK8H: fill_copy_kind<TK8H>(p, t, w, h, out); break;
    case TK4: fill_copy_kind<TK4>(p, t, w, h, out); break;
    case TK4HL: fill_copy_kind<TK4HL>(p, t, w, h, out); break;
    default: fill_copy_kind<TK4HH>(p, t, w, h, out); break;
  }
}

using SampleIntsFn = void (*)(const Prep &, const TexCtx &, int, const int32_t *, const int32_t *, uint32_t *);

template <int KIND>
SampleIntsFn pick_ints_kind(const Prep &p) {
#if defined(__x86_64__)
  if constexpr (KIND == TKC) {
    if (simd_avx2()) return p.mag_linear ? &sample_copy_avx2<true> : &sample_copy_avx2<false>;
  } else if constexpr (KIND != TK4 && KIND != TK4HL && KIND != TK4HH) {
    if (simd_avx2()) return p.mag_linear ? &sample_ints_avx2<KIND, true> : &sample_ints_avx2<KIND, false>;
  }
#endif
  bool repeat = p.wms == 0 && p.wmt == 0;
  if (p.mag_linear) return repeat ? &sample_ints<KIND, true, true> : &sample_ints<KIND, false, true>;
  return repeat ? &sample_ints<KIND, true, false> : &sample_ints<KIND, false, false>;
}

// The integer sampler of a primitive whose filter does not change from
// pixel to pixel; null when it does (the sampler on doubles decides).
SampleIntsFn pick_ints(const Prep &p, const TexCtx &t) {
  if (p.mag_linear != p.min_linear) return nullptr;
  if (t.copy) return pick_ints_kind<TKC>(p);
  switch (t.kind) {
    case TK32: return pick_ints_kind<TK32>(p);
    case TK24: return pick_ints_kind<TK24>(p);
    case TK16: return pick_ints_kind<TK16>(p);
    case TK8: return pick_ints_kind<TK8>(p);
    case TK8H: return pick_ints_kind<TK8H>(p);
    case TK4: return pick_ints_kind<TK4>(p);
    case TK4HL: return pick_ints_kind<TK4HL>(p);
    default: return pick_ints_kind<TK4HH>(p);
  }
}

void sample_any(const Prep &p, const TexCtx &t, int n, const double *U, const double *V, const double *Q,
                uint32_t *out) {
  if (t.copy) {
    sample_wrap<TKC>(p, t, n, U, V, Q, out);
    return;
  }
  switch (t.kind) {
    case TK32: sample_wrap<TK32>(p, t, n, U, V, Q, out); break;
    case TK24: sample_wrap<TK24>(p, t, n, U, V, Q, out); break;
    case TK16: sample_wrap<TK16>(p, t, n, U, V, Q, out); break;
    case TK8: sample_wrap<TK8>(p, t, n, U, V, Q, out); break;
    case TK8H: sample_wrap<TK8H>(p, t, n, U, V, Q, out); break;
    case TK4: sample_wrap<TK4>(p, t, n, U, V, Q, out); break;
    case TK4HL: sample_wrap<TK4HL>(p, t, n, U, V, Q, out); break;
    default: sample_wrap<TK4HH>(p, t, n, U, V, Q, out); break;
  }
}

// ---- Rows of doubles ----
// The loops below evaluate the reference's double expressions two lanes at
// a time in SSE2 registers: the same operations in the same order on each
// lane, so the same results. Each has its scalar form as the tail (and as
// the whole loop where SSE2 is missing).

#if defined(__SSE2__)
// Two lanes of the plane a0 + dx * rx + dy (dy already times the row's y).
struct Plane2 {
  __m128d a0, dx, dy;
  Plane2(const Plane &p, double dyy) : a0(_mm_set1_pd(p.a0)), dx(_mm_set1_pd(p.dx)), dy(_mm_set1_pd(dyy)) {}
  __m128d at(__m128d rx) const { return _mm_add_pd(_mm_add_pd(a0, _mm_mul_pd(dx, rx)), dy); }
};
// x0 + 16 i and x0 + 16 (i + 1): exact, as every value is a small integer.
inline __m128d row_x2(double x0, int i) {
  return _mm_add_pd(_mm_set1_pd(x0 + 16.0 * i), _mm_set_pd(16.0, 0.0));
}
// The low 32 bits of each 64-bit lane mask, as two 32-bit lanes.
inline __m128i mask32(__m128d m) { return _mm_shuffle_epi32(_mm_castpd_si128(m), _MM_SHUFFLE(3, 3, 2, 0)); }
// floor_fast on two lanes, the results in the low half.
inline __m128i floor2(__m128d v) {
  v = _mm_and_pd(v, _mm_cmpord_pd(v, v));
  v = _mm_min_pd(v, _mm_set1_pd(1073741824.0));
  v = _mm_max_pd(v, _mm_set1_pd(-1073741824.0));
  __m128i t = _mm_cvttpd_epi32(v);
  return _mm_add_epi32(t, mask32(_mm_cmplt_pd(v, _mm_cvtepi32_pd(t))));
}
// 1 / q, or 0 where q is 0.
inline __m128d recip2(__m128d q) {
  return _mm_and_pd(_mm_div_pd(_mm_set1_pd(1.0), q), _mm_cmpneq_pd(q, _mm_setzero_pd()));
}
inline void store2(int32_t *p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i *>(p), v); }
#endif

// Texel-space coordinates from interpolated s, t, q (the reference's
// tex_finish), in place: S becomes u, T becomes v.
void finish_span(const Prep &p, int n, double *S, double *T, const double *Q) {
  if (p.fst) return;
  double tw = p.tw, th = p.th;
  int i = 0;
#if defined(__SSE2__)
  const __m128d vtw = _mm_set1_pd(tw), vth = _mm_set1_pd(th);
  for (; i + 2 <= n; i += 2) {
    __m128d iq = recip2(_mm_loadu_pd(Q + i));
    _mm_storeu_pd(S + i, _mm_mul_pd(_mm_mul_pd(_mm_loadu_pd(S + i), iq), vtw));
    _mm_storeu_pd(T + i, _mm_mul_pd(_mm_mul_pd(_mm_loadu_pd(T + i), iq), vth));
  }
#endif
  for (; i < n; i++) {
    double q = Q[i];
    double iq = q != 0 ? 1.0 / q : 0.0;
    S[i] = S[i] * iq * tw;
    T[i] = T[i] * iq * th;
  }
}

// The integer coordinates the samplers on integers take, from texel-space
// coordinates: floor(u) (nearest) or floor((u - 0.5) * 16) (bilinear).
template <bool LINEAR>
inline int32_t texel_int(double u) {
  return LINEAR ? floor_fast((u - 0.5) * 16.0) : floor_fast(u);
}
#if defined(__SSE2__)
template <bool LINEAR>
inline __m128i texel_int2(__m128d u) {
  if (!LINEAR) return floor2(u);
  return floor2(_mm_mul_pd(_mm_sub_pd(u, _mm_set1_pd(0.5)), _mm_set1_pd(16.0)));
}
#endif

// The same for a row of texel-space coordinates.
template <bool LINEAR>
void to_ints(int n, const double *U, const double *V, int32_t *IU, int32_t *IV) {
  int i = 0;
#if defined(__SSE2__)
  for (; i + 2 <= n; i += 2) {
    store2(IU + i, texel_int2<LINEAR>(_mm_loadu_pd(U + i)));
    store2(IV + i, texel_int2<LINEAR>(_mm_loadu_pd(V + i)));
  }
#endif
  for (; i < n; i++) {
    IU[i] = texel_int<LINEAR>(U[i]);
    IV[i] = texel_int<LINEAR>(V[i]);
  }
}

// Values of a plane along a row: the reference's a0 + dx * x + dy * y with
// x = x0 + 16 i.
inline void plane_row(const Plane &pl, double ry, int n, double x0, double *out) {
  double dyy = pl.dy * ry;
  int i = 0;
#if defined(__SSE2__)
  Plane2 p2(pl, dyy);
  for (; i + 2 <= n; i += 2) _mm_storeu_pd(out + i, p2.at(row_x2(x0, i)));
#endif
  for (; i < n; i++) out[i] = pl.a0 + pl.dx * (x0 + 16.0 * i) + dyy;
}

#if defined(__x86_64__)
// plane_row_depth and plane_row_clamp255 four lanes at a time in AVX2
// registers: the same double operations on each lane in the same order.
// Each returns how many values it made (a multiple of four); the caller
// makes the rest.
__attribute__((target("avx2"))) inline __m256d row_x4(double x0, int i) {
  return _mm256_add_pd(_mm256_set1_pd(x0 + 16.0 * i), _mm256_setr_pd(0.0, 16.0, 32.0, 48.0));
}
// The low 32 bits of each 64-bit lane mask.
__attribute__((target("avx2"))) inline __m128i mask32x4(__m256d m) {
  __m256i v = _mm256_permutevar8x32_epi32(_mm256_castpd_si256(m), _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
  return _mm256_castsi256_si128(v);
}
// a0 + dx * (x0 + 16 i + 16 k) + dy for lanes k = 0..3.
__attribute__((target("avx2"))) inline __m256d plane_x4(__m256d a0, __m256d dx, __m256d dy, double x0, int i) {
  return _mm256_add_pd(_mm256_add_pd(a0, _mm256_mul_pd(dx, row_x4(x0, i))), dy);
}
__attribute__((target("avx2"))) int plane_row_depth_avx2(const Plane &pl, double dyy, int n, double x0,
                                                          uint32_t *out) {
  const __m256d a0 = _mm256_set1_pd(pl.a0), dx = _mm256_set1_pd(pl.dx), dy = _mm256_set1_pd(dyy);
  int i = 0;
  double first = pl.a0 + pl.dx * x0 + dyy, last = pl.a0 + pl.dx * (x0 + 16.0 * (n - 1)) + dyy;
  if (first >= 0 && first < 2147483648.0 && last >= 0 && last < 2147483648.0) {
    for (; i + 4 <= n; i += 4)
      _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm256_cvttpd_epi32(plane_x4(a0, dx, dy, x0, i)));
    return i;
  }
  const __m256d two31 = _mm256_set1_pd(2147483648.0), top = _mm256_set1_pd(4294967295.0),
                zero = _mm256_setzero_pd();
  for (; i + 4 <= n; i += 4) {
    __m256d z = plane_x4(a0, dx, dy, x0, i);
    __m128i lo = _mm256_cvttpd_epi32(z);
    __m128i hi = _mm_xor_si128(_mm256_cvttpd_epi32(_mm256_sub_pd(z, two31)), _mm_set1_epi32(INT32_MIN));
    __m128i big = mask32x4(_mm256_cmp_pd(z, two31, _CMP_GE_OQ));
    __m128i v = _mm_or_si128(_mm_and_si128(big, hi), _mm_andnot_si128(big, lo));
    __m128i keep = mask32x4(_mm256_and_pd(_mm256_cmp_pd(z, z, _CMP_ORD_Q), _mm256_cmp_pd(z, zero, _CMP_GT_OQ)));
    v = _mm_or_si128(_mm_and_si128(v, keep), mask32x4(_mm256_cmp_pd(z, top, _CMP_GE_OQ)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), v);
  }
  return i;
}
__attribute__((target("avx2"))) int plane_row_clamp255_avx2(const Plane &pl, double dyy, int n, double x0,
                                                             int32_t *out) {
  const __m256d a0 = _mm256_set1_pd(pl.a0), dx = _mm256_set1_pd(pl.dx), dy = _mm256_set1_pd(dyy);
  const __m256d zero = _mm256_setzero_pd(), top = _mm256_set1_pd(255.0);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    __m256d v = plane_x4(a0, dx, dy, x0, i);
    // max gives its second operand for NaN: 0.
    v = _mm256_min_pd(_mm256_max_pd(v, zero), top);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm256_cvttpd_epi32(v));
  }
  return i;
}
#endif

// The reference's depth from its plane value: 0 at or below zero, all ones
// from 2^32 - 1 up, the rest truncated (NaN gives 0).
inline uint32_t depth_of(double z) { return z <= 0 ? 0u : (z >= 4294967295.0 ? 0xFFFFFFFFu : (uint32_t)(int64_t)z); }

inline void plane_row_depth(const Plane &pl, double ry, int n, double x0, uint32_t *out) {
  double dyy = pl.dy * ry;
  int i = 0;
#if defined(__x86_64__)
  if (simd_avx2()) i = plane_row_depth_avx2(pl, dyy, n, x0, out);
#endif
#if defined(__SSE2__)
  Plane2 p2(pl, dyy);
  // Each step of the evaluation rounds monotonically, so the row's values
  // lie between its first and its last: when both are in [0, 2^31) every
  // value is, and truncation alone gives the depth.
  double first = pl.a0 + pl.dx * x0 + dyy, last = pl.a0 + pl.dx * (x0 + 16.0 * (n - 1)) + dyy;
  if (first >= 0 && first < 2147483648.0 && last >= 0 && last < 2147483648.0) {
    for (; i + 2 <= n; i += 2) store2(reinterpret_cast<int32_t *>(out + i), _mm_cvttpd_epi32(p2.at(row_x2(x0, i))));
  }
  const __m128d two31 = _mm_set1_pd(2147483648.0), top = _mm_set1_pd(4294967295.0), zero = _mm_setzero_pd();
  for (; i + 2 <= n; i += 2) {
    __m128d z = p2.at(row_x2(x0, i));
    // Truncation below 2^31 directly, from 2^31 up less 2^31 (exact there).
    __m128i lo = _mm_cvttpd_epi32(z);
    __m128i hi = _mm_xor_si128(_mm_cvttpd_epi32(_mm_sub_pd(z, two31)), _mm_set1_epi32(INT32_MIN));
    __m128i big = mask32(_mm_cmpge_pd(z, two31));
    __m128i v = _mm_or_si128(_mm_and_si128(big, hi), _mm_andnot_si128(big, lo));
    __m128i keep = mask32(_mm_and_pd(_mm_cmpord_pd(z, z), _mm_cmpgt_pd(z, zero)));
    v = _mm_or_si128(_mm_and_si128(v, keep), mask32(_mm_cmpge_pd(z, top)));
    store2(reinterpret_cast<int32_t *>(out + i), v);
  }
#endif
  for (; i < n; i++) out[i] = depth_of(pl.a0 + pl.dx * (x0 + 16.0 * i) + dyy);
}

// The same through clamp255(to_int(v)): NaN and values below zero give 0,
// values above 255 give 255, the rest are truncated.
inline void plane_row_clamp255(const Plane &pl, double ry, int n, double x0, int32_t *out) {
  double dyy = pl.dy * ry;
  if (pl.dx == 0) {
    // dx * x is a zero for every x, so every pixel of the row has one value.
    std::fill_n(out, n, clamp255(to_int(pl.a0 + pl.dx * x0 + dyy)));
    return;
  }
  int i = 0;
#if defined(__x86_64__)
  if (simd_avx2()) i = plane_row_clamp255_avx2(pl, dyy, n, x0, out);
#endif
#if defined(__SSE2__)
  Plane2 p2(pl, dyy);
  const __m128d zero = _mm_setzero_pd(), top = _mm_set1_pd(255.0);
  for (; i + 2 <= n; i += 2) {
    // max gives its second operand for NaN: 0.
    __m128d v = _mm_min_pd(_mm_max_pd(p2.at(row_x2(x0, i)), zero), top);
    store2(out + i, _mm_cvttpd_epi32(v));
  }
#endif
  for (; i < n; i++) out[i] = clamp255(to_int(pl.a0 + pl.dx * (x0 + 16.0 * i) + dyy));
}

#if defined(__x86_64__)
// floor_fast on four lanes (floor2's steps).
__attribute__((target("avx2"))) inline __m128i floor4(__m256d v) {
  v = _mm256_and_pd(v, _mm256_cmp_pd(v, v, _CMP_ORD_Q));
  v = _mm256_min_pd(v, _mm256_set1_pd(1073741824.0));
  v = _mm256_max_pd(v, _mm256_set1_pd(-1073741824.0));
  __m128i t = _mm256_cvttpd_epi32(v);
  return _mm_add_epi32(t, mask32x4(_mm256_cmp_pd(v, _mm256_cvtepi32_pd(t), _CMP_LT_OQ)));
}

struct Plane4 {
  __m256d a0, dx, dy;
};
__attribute__((target("avx2"))) inline Plane4 plane4(const Plane *q, double ry) {
  return Plane4{_mm256_set1_pd(q->a0), _mm256_set1_pd(q->dx), _mm256_set1_pd(q->dy * ry)};
}

// 1 / q, or 0 where q is 0.
__attribute__((target("avx2"))) inline __m256d recip4(__m256d q) {
  return _mm256_and_pd(_mm256_div_pd(_mm256_set1_pd(1.0), q), _mm256_cmp_pd(q, _mm256_setzero_pd(), _CMP_NEQ_UQ));
}
// Whether a q plane gives every pixel of a row the same 1 / q: without
// slope along x its value is a0 + dy y on the whole row (or a zero of
// either sign, whose reciprocal is 0 alike).
inline bool flat_q(const Plane &q) { return q.dx == 0; }
// Lanes i..i+3 of a row's integer texel coordinates from the s, t and q
// planes (q unused for FST): tex_finish's division and scaling, then
// texel_int. iq_flat: the row's one 1 / q (flat_q), or null.
template <bool FST, bool LINEAR>
__attribute__((target("avx2"))) inline void texel_ints_x4(const Plane4 &sc, const Plane4 &tc, const Plane4 &qc,
                                                          __m256d vtw, __m256d vth, double x0, int i, int32_t *iu,
                                                          int32_t *iv, const __m256d *iq_flat = nullptr) {
  const __m256d half = _mm256_set1_pd(0.5), sixteen = _mm256_set1_pd(16.0);
  __m256d s = plane_x4(sc.a0, sc.dx, sc.dy, x0, i);
  __m256d t = plane_x4(tc.a0, tc.dx, tc.dy, x0, i);
  if (!FST) {
    __m256d iq = iq_flat ? *iq_flat : recip4(plane_x4(qc.a0, qc.dx, qc.dy, x0, i));
    s = _mm256_mul_pd(_mm256_mul_pd(s, iq), vtw);
    t = _mm256_mul_pd(_mm256_mul_pd(t, iq), vth);
  }
  if (LINEAR) {
    s = _mm256_mul_pd(_mm256_sub_pd(s, half), sixteen);
    t = _mm256_mul_pd(_mm256_sub_pd(t, half), sixteen);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i *>(iu + i), floor4(s));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(iv + i), floor4(t));
}

// coords_row four lanes at a time; returns how many it made (a multiple of
// four).
template <bool FST, bool LINEAR>
__attribute__((target("avx2"))) int coords_row_avx2(const Prep &p, const Plane &ps, const Plane &pt, const Plane &pq,
                                                    double sy, double ty, double qy, int n, double x0, int32_t *IU,
                                                    int32_t *IV) {
  const Plane4 sc{_mm256_set1_pd(ps.a0), _mm256_set1_pd(ps.dx), _mm256_set1_pd(sy)};
  const Plane4 tc{_mm256_set1_pd(pt.a0), _mm256_set1_pd(pt.dx), _mm256_set1_pd(ty)};
  const Plane4 qc{_mm256_set1_pd(pq.a0), _mm256_set1_pd(pq.dx), _mm256_set1_pd(qy)};
  const __m256d vtw = _mm256_set1_pd(p.tw), vth = _mm256_set1_pd(p.th);
  int i = 0;
  if (!FST && flat_q(pq) && n >= 4) {
    const __m256d iq = recip4(plane_x4(qc.a0, qc.dx, qc.dy, x0, 0));
    for (; i + 4 <= n; i += 4) texel_ints_x4<FST, LINEAR>(sc, tc, qc, vtw, vth, x0, i, IU, IV, &iq);
    return i;
  }
  for (; i + 4 <= n; i += 4) texel_ints_x4<FST, LINEAR>(sc, tc, qc, vtw, vth, x0, i, IU, IV);
  return i;
}
#endif

// A row's integer texel coordinates straight from the s, t and q planes:
// the plane values as plane_row gives them, tex_finish's division and
// scaling, then texel_int.
template <bool FST, bool LINEAR>
void coords_row(const Prep &p, const Plane &ps, const Plane &pt, const Plane &pq, double ry, int n, double x0,
                int32_t *IU, int32_t *IV) {
  const double sy = ps.dy * ry, ty = pt.dy * ry, qy = pq.dy * ry;
  const double tw = p.tw, th = p.th;
  int i = 0;
#if defined(__x86_64__)
  if (simd_avx2()) i = coords_row_avx2<FST, LINEAR>(p, ps, pt, pq, sy, ty, qy, n, x0, IU, IV);
#endif
#if defined(__SSE2__)
  const Plane2 s2(ps, sy), t2(pt, ty), q2(pq, qy);
  const __m128d vtw = _mm_set1_pd(tw), vth = _mm_set1_pd(th);
  for (; i + 2 <= n; i += 2) {
    __m128d rx = row_x2(x0, i);
    __m128d s = s2.at(rx), t = t2.at(rx);
    if (!FST) {
      __m128d iq = recip2(q2.at(rx));
      s = _mm_mul_pd(_mm_mul_pd(s, iq), vtw);
      t = _mm_mul_pd(_mm_mul_pd(t, iq), vth);
    }
    store2(IU + i, texel_int2<LINEAR>(s));
    store2(IV + i, texel_int2<LINEAR>(t));
  }
#endif
  for (; i < n; i++) {
    double rx = x0 + 16.0 * i;
    double s = ps.a0 + ps.dx * rx + sy;
    double t = pt.a0 + pt.dx * rx + ty;
    if (!FST) {
      double q = pq.a0 + pq.dx * rx + qy;
      double iq = q != 0 ? 1.0 / q : 0.0;
      s = s * iq * tw;
      t = t * iq * th;
    }
    IU[i] = texel_int<LINEAR>(s);
    IV[i] = texel_int<LINEAR>(t);
  }
}

// ---- Pixels ----

// Everything of a row of fragments: per-pixel depth, colour, fog and the
// texel colour (when textured).
constexpr int kMaxSpan = 2048;
// (Each array has room for the last group of eight that the AVX2 loops read
// past a row's end.)
constexpr int kSpanRoom = kMaxSpan + 8;
struct Span {
  uint32_t z[kSpanRoom];
  int32_t r[kSpanRoom], g[kSpanRoom], b[kSpanRoom], a[kSpanRoom], f[kSpanRoom];
  double s[kSpanRoom], t[kSpanRoom], q[kSpanRoom];
  int32_t iu[kSpanRoom], iv[kSpanRoom];
  uint32_t tex[kSpanRoom];
  uint32_t packed[kSpanRoom];  // colours in the frame format (see pack_row)
  uint32_t shaded[kSpanRoom];  // modulated colours as RGBA bytes (see modulate_row_avx2)
};
Span g_span;

#if defined(__x86_64__)
// The planes of a triangle that its rows need.
struct RowPlanes {
  const Plane *z, *f, *r, *g, *b, *a, *s, *t, *q;
};

// A plane's three terms for one row, broadcast to four lanes.
// plane_row_clamp255_avx2's step for lanes i..i+3.
__attribute__((target("avx2"))) inline __m128i clamp4(const Plane4 &c, double x0, int i) {
  __m256d v = plane_x4(c.a0, c.dx, c.dy, x0, i);
  // max gives its second operand for NaN: 0.
  v = _mm256_min_pd(_mm256_max_pd(v, _mm256_setzero_pd()), _mm256_set1_pd(255.0));
  return _mm256_cvttpd_epi32(v);
}
__attribute__((target("avx2"))) inline void clamp255_x4(const Plane4 &c, double x0, int i, int32_t *out) {
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), clamp4(c, x0, i));
}
// plane_row_depth_avx2's step for lanes i..i+3 (plain: the row's values all
// lie in [0, 2^31)).
__attribute__((target("avx2"))) inline __m128i depth4(const Plane4 &c, double x0, int i, bool plain) {
  __m256d z = plane_x4(c.a0, c.dx, c.dy, x0, i);
  if (plain) return _mm256_cvttpd_epi32(z);
  const __m256d two31 = _mm256_set1_pd(2147483648.0), topz = _mm256_set1_pd(4294967295.0);
  __m128i lo = _mm256_cvttpd_epi32(z);
  __m128i hi = _mm_xor_si128(_mm256_cvttpd_epi32(_mm256_sub_pd(z, two31)), _mm_set1_epi32(INT32_MIN));
  __m128i big = mask32x4(_mm256_cmp_pd(z, two31, _CMP_GE_OQ));
  __m128i v = _mm_or_si128(_mm_and_si128(big, hi), _mm_andnot_si128(big, lo));
  __m128i keep = mask32x4(_mm256_and_pd(_mm256_cmp_pd(z, z, _CMP_ORD_Q), _mm256_cmp_pd(z, _mm256_setzero_pd(), _CMP_GT_OQ)));
  return _mm_or_si128(_mm_and_si128(v, keep), mask32x4(_mm256_cmp_pd(z, topz, _CMP_GE_OQ)));
}
__attribute__((target("avx2"))) inline __m256i clamp8(const Plane4 &c, double x0, int i) {
  return _mm256_set_m128i(clamp4(c, x0, i + 4), clamp4(c, x0, i));
}
// Whether every depth of a row lies in [0, 2^31): each step of the
// evaluation rounds monotonically, so the row's values lie between its
// first and its last.
inline bool depth_plain(const Plane &z, double dyy, int n, double x0) {
  double first = z.a0 + z.dx * x0 + dyy, last = z.a0 + z.dx * (x0 + 16.0 * (n - 1)) + dyy;
  return first >= 0 && first < 2147483648.0 && last >= 0 && last < 2147483648.0;
}

// A triangle row's depth, fog, colours and integer texel coordinates in one
// pass, four lanes at a time: per lane the same double operations in the
// same order as plane_row_depth, plane_row_clamp255 and coords_row. The
// last group may run up to three values past n (the span arrays have room;
// nothing reads them).
template <bool Z, bool FOG, bool IIP, bool TEX, bool FST, bool LINEAR>
__attribute__((target("avx2"))) void row_setup_avx2(const Prep &p, const RowPlanes &pl, double ry, int n, double x0,
                                                    Span &sp) {
  Plane4 zc{}, fc{}, rc{}, gc{}, bc{}, ac{}, sc{}, tc{}, qc{};
  bool z_plain = false;
  if (Z) {
    zc = plane4(pl.z, ry);
    z_plain = depth_plain(*pl.z, pl.z->dy * ry, n, x0);
  }
  if (FOG) fc = plane4(pl.f, ry);
  if (IIP) {
    rc = plane4(pl.r, ry);
    gc = plane4(pl.g, ry);
    bc = plane4(pl.b, ry);
    ac = plane4(pl.a, ry);
  }
  if (TEX) {
    sc = plane4(pl.s, ry);
    tc = plane4(pl.t, ry);
    if (!FST) qc = plane4(pl.q, ry);
  }
  const __m256d vtw = _mm256_set1_pd(p.tw), vth = _mm256_set1_pd(p.th);
  for (int i = 0; i < n; i += 4) {
    if (Z) _mm_storeu_si128(reinterpret_cast<__m128i *>(sp.z + i), depth4(zc, x0, i, z_plain));
    if (FOG) clamp255_x4(fc, x0, i, sp.f);
    if (IIP) {
      clamp255_x4(rc, x0, i, sp.r);
      clamp255_x4(gc, x0, i, sp.g);
      clamp255_x4(bc, x0, i, sp.b);
      clamp255_x4(ac, x0, i, sp.a);
    }
    if (TEX) texel_ints_x4<FST, LINEAR>(sc, tc, qc, vtw, vth, x0, i, sp.iu, sp.iv);
  }
}

using RowSetupFn = void (*)(const Prep &, const RowPlanes &, double, int, double, Span &);

template <bool Z, bool FOG, bool IIP, bool TEX>
RowSetupFn pick_row_setup_tex(bool fst, bool linear) {
  if (!TEX) return &row_setup_avx2<Z, FOG, IIP, false, false, false>;
  if (fst) return linear ? &row_setup_avx2<Z, FOG, IIP, TEX, true, true> : &row_setup_avx2<Z, FOG, IIP, TEX, true, false>;
  return linear ? &row_setup_avx2<Z, FOG, IIP, TEX, false, true> : &row_setup_avx2<Z, FOG, IIP, TEX, false, false>;
}
template <bool Z, bool FOG, bool IIP>
RowSetupFn pick_row_setup_iip(bool tex, bool fst, bool linear) {
  return tex ? pick_row_setup_tex<Z, FOG, IIP, true>(fst, linear) : pick_row_setup_tex<Z, FOG, IIP, false>(fst, linear);
}
template <bool Z, bool FOG>
RowSetupFn pick_row_setup_fog(bool iip, bool tex, bool fst, bool linear) {
  return iip ? pick_row_setup_iip<Z, FOG, true>(tex, fst, linear) : pick_row_setup_iip<Z, FOG, false>(tex, fst, linear);
}
// The row setup for a triangle's state; null without AVX2.
RowSetupFn pick_row_setup(bool z, bool fog, bool iip, bool tex, bool fst, bool linear) {
  if (!simd_avx2()) return nullptr;
  if (z) return fog ? pick_row_setup_fog<true, true>(iip, tex, fst, linear) : pick_row_setup_fog<true, false>(iip, tex, fst, linear);
  return fog ? pick_row_setup_fog<false, true>(iip, tex, fst, linear) : pick_row_setup_fog<false, false>(iip, tex, fst, linear);
}
#endif

// Frame format classes.
enum { F32 = 0, F24 = 1, F16 = 2 };
// Depth format classes (ZNONE: no depth test).
enum { ZNONE = -1, Z32 = 0, Z24 = 1, Z16 = 2 };

int frame_class(uint32_t psm) {
  switch (psm) {
    case PSMCT32: case PSMZ32: return F32;
    case PSMCT24: case PSMZ24: return F24;
    default: return F16;
  }
}
int depth_class(uint32_t psm) {
  switch (psm) {
    case PSMZ32: return Z32;
    case PSMZ24: return Z24;
    default: return Z16;
  }
}

// Calls pick(frame, depth, blend) with the primitive's frame class, depth
// class (ZNONE without the depth test) and blend as compile-time constants
// (std::integral_constant; read as decltype(x)::value): the one choice of a
// pipeline routine's instance.
template <class Pick>
auto by_pipeline(const Prep &p, Pick pick) {
  auto blend = [&](auto f, auto z) {
    return p.abe ? pick(f, z, std::true_type{}) : pick(f, z, std::false_type{});
  };
  auto depth = [&](auto f) {
    if (!p.zte) return blend(f, std::integral_constant<int, ZNONE>{});
    switch (depth_class(p.zpsm)) {
      case Z32: return blend(f, std::integral_constant<int, Z32>{});
      case Z24: return blend(f, std::integral_constant<int, Z24>{});
      default: return blend(f, std::integral_constant<int, Z16>{});
    }
  };
  switch (frame_class(p.fpsm)) {
    case F32: return depth(std::integral_constant<int, F32>{});
    case F24: return depth(std::integral_constant<int, F24>{});
    default: return depth(std::integral_constant<int, F16>{});
  }
}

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

void target_init(const Prep &p, Target &t) {
  t.fb.init(p.fpsm, p.fbp, p.fbw);
  t.zb.init(p.zpsm, p.zbp, p.fbw);
  auto to16 = [](uint32_t mask) {
    return ((mask >> 3) & 0x1F) | (((mask >> 11) & 0x1F) << 5) | (((mask >> 19) & 0x1F) << 10) | ((mask >> 31) << 15);
  };
  t.mask = p.fbmsk;
  t.maska = p.fbmsk | 0xFF000000u;
  t.m16 = to16(t.mask);
  t.m16a = to16(t.maska);
  auto src = [](uint32_t sel) { return sel == 0 ? 1 : 0; };
  auto dst = [](uint32_t sel) { return sel == 1 ? 1 : 0; };
  t.es = src(p.asel) - src(p.bsel);
  t.ed = dst(p.asel) - dst(p.bsel);
  t.ds = src(p.dsel);
  t.dd = dst(p.dsel);
  const int64_t far = (int64_t)1 << 40;
  t.zbias = p.ztst == 0 ? -far : (p.ztst == 1 ? far : (p.ztst == 2 ? 1 : 0));
}

template <int FMT>
inline uint32_t fb_read(uint32_t a) {
  if (FMT == F16) {
    uint16_t v;
    std::memcpy(&v, g_gs_mem + a * 2, 2);
    return v;
  }
  uint32_t v;
  std::memcpy(&v, g_gs_mem + a * 4, 4);
  return FMT == F24 ? v & 0xFFFFFF : v;
}
template <int FMT>
inline void fb_write(uint32_t a, uint32_t v) {
  if (FMT == F16) {
    uint16_t h = (uint16_t)v;
    std::memcpy(g_gs_mem + a * 2, &h, 2);
  } else if (FMT == F24) {
    uint8_t *m = g_gs_mem + a * 4;
    m[0] = (uint8_t)v;
    m[1] = (uint8_t)(v >> 8);
    m[2] = (uint8_t)(v >> 16);
  } else {
    std::memcpy(g_gs_mem + a * 4, &v, 4);
  }
}

// The colours of an opaque untextured row (no blend, texture, fog or
// tests that read the colour) as they will be stored: dithered, clamped or
// wrapped, with FBA, packed in the frame format; pixels() only merges them
// with the write mask. Dithering by position, so a row at a time.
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

#if defined(__x86_64__)
template <int FMT>
__attribute__((target("avx2"))) int pack_row_avx2(const Prep &p, int n, const int32_t *dpat, int d0, Span &sp) {
  const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi32(255);
  const __m256i fba = _mm256_set1_epi32(p.fba ? 0x80 : 0);
  const bool clamp = p.colclamp;
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(dpat + ((d0 + i) & 3)));
    __m256i r = _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(sp.r + i)), dv);
    __m256i g = _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(sp.g + i)), dv);
    __m256i b = _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(sp.b + i)), dv);
    __m256i a = _mm256_and_si256(_mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(sp.a + i)), fba), top);
    if (clamp) {
      r = _mm256_min_epi32(_mm256_max_epi32(r, zero), top);
      g = _mm256_min_epi32(_mm256_max_epi32(g, zero), top);
      b = _mm256_min_epi32(_mm256_max_epi32(b, zero), top);
    } else {
      r = _mm256_and_si256(r, top);
      g = _mm256_and_si256(g, top);
      b = _mm256_and_si256(b, top);
    }
    __m256i v;
    if (FMT == F16) {
      v = _mm256_or_si256(
          _mm256_or_si256(_mm256_srli_epi32(r, 3), _mm256_slli_epi32(_mm256_srli_epi32(g, 3), 5)),
          _mm256_or_si256(_mm256_slli_epi32(_mm256_srli_epi32(b, 3), 10), _mm256_slli_epi32(_mm256_srli_epi32(a, 7), 15)));
    } else {
      v = _mm256_or_si256(_mm256_or_si256(r, _mm256_slli_epi32(g, 8)),
                          _mm256_or_si256(_mm256_slli_epi32(b, 16), _mm256_slli_epi32(a, 24)));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(sp.packed + i), v);
  }
  return i;
}
#endif

#if defined(__x86_64__)
// The texture function MODULATE on a row, eight pixels at a time: the
// colour times the texel over 128, at most 255 (the alpha too when the
// texture has one), as RGBA bytes (every value is in 0..255). Returns how
// many it made.
__attribute__((target("avx2"))) inline __m256i modulate8(const int32_t *c, __m256i tc) {
  __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(c));
  return _mm256_min_epi32(_mm256_srai_epi32(_mm256_mullo_epi32(v, tc), 7), _mm256_set1_epi32(0xFF));
}
__attribute__((target("avx2"))) int modulate_row_avx2(const Prep &p, int n, Span &sp) {
  const __m256i byte = _mm256_set1_epi32(0xFF);
  const bool tcc = p.tcc;
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(sp.tex + i));
    __m256i r = modulate8(sp.r + i, _mm256_and_si256(t, byte));
    __m256i g = modulate8(sp.g + i, _mm256_and_si256(_mm256_srli_epi32(t, 8), byte));
    __m256i b = modulate8(sp.b + i, _mm256_and_si256(_mm256_srli_epi32(t, 16), byte));
    __m256i a = tcc ? modulate8(sp.a + i, _mm256_srli_epi32(t, 24))
                    : _mm256_loadu_si256(reinterpret_cast<const __m256i *>(sp.a + i));
    __m256i v = _mm256_or_si256(_mm256_or_si256(r, _mm256_slli_epi32(g, 8)),
                                _mm256_or_si256(_mm256_slli_epi32(b, 16), _mm256_slli_epi32(a, 24)));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(sp.shaded + i), v);
  }
  return i;
}

#endif

template <int FMT>
void pack_row(const Prep &p, int y, int x0, int n, Span &sp) {
  const int *dm = p.dm[y & 3];
  // dpat[k] is the dither offset of x = x0 - (x0 & 3) + k.
  int32_t dpat[12];
  for (int k = 0; k < 12; k++) dpat[k] = p.dither ? dm[k & 3] : 0;
  const int d0 = x0 & 3;
  int i = 0;
#if defined(__x86_64__)
  if (simd_avx2()) i = pack_row_avx2<FMT>(p, n, dpat, d0, sp);
#endif
  for (; i < n; i++) sp.packed[i] = pack_one<FMT>(p, sp.r[i], sp.g[i], sp.b[i], sp.a[i], dpat[(d0 + i) & 3]);
}

// The frame's (and depth's) line of pixel x of a row, for writing.
template <int FMT, int ZF>
inline void prefetch_at(const GsSurface::Row &frow, const GsSurface::Row &zrow, int x) {
  __builtin_prefetch(g_gs_mem + (size_t)frow.addr(x) * (FMT == F16 ? 2 : 4), 1);
  if (ZF != ZNONE) __builtin_prefetch(g_gs_mem + (size_t)zrow.addr(x) * (ZF == Z16 ? 2 : 4), 1);
}

// The lines of the two rows below, which the triangle most likely covers
// next: short rows end before the prefetch along the row pays off. (A
// column holds two rows of pixels, so the row after next is the next line.)
constexpr int kAhead = 32;  // pixels
template <int FMT, int ZF>
inline void prefetch_rows(const Target &tg, int y, int x0, int n) {
  GsSurface::Row f2 = tg.fb.row(y + 2), z2 = tg.zb.row(y + 2);
  for (int x = x0 & ~7; x < x0 + n; x += 8) prefetch_at<FMT, ZF>(f2, z2, x);
}

#if defined(__x86_64__)
// pixels() eight fragments at a time, for rows whose pixels all have their
// own addresses in the frame and depth buffers with the two buffers apart
// (Target::free): then a fragment's reads never see another fragment's
// writes, so the eight are read, tested and coloured together and written
// afterwards. The same integer steps as pixels() on every lane.
__attribute__((target("avx2"))) inline __m256i ge_u32(__m256i a, __m256i b) {
  return _mm256_cmpeq_epi32(_mm256_max_epu32(a, b), a);
}
__attribute__((target("avx2"))) inline __m256i gt_u32(__m256i a, __m256i b) {
  return _mm256_andnot_si256(_mm256_cmpeq_epi32(a, b), ge_u32(a, b));
}
// The unit addresses of the eight pixels x .. x + 7 of a buffer row (ux:
// x + lane). Eight pixels inside one page read their offsets as one run of
// the table.
__attribute__((target("avx2"))) inline __m256i row_addr8(const GsSurface::Row &r, int x, __m256i ux) {
  ux = _mm256_and_si256(ux, _mm256_set1_epi32(2047));
  __m256i page = _mm256_sll_epi32(_mm256_srl_epi32(ux, _mm_cvtsi32_si128((int)r.xs)), _mm_cvtsi32_si128((int)r.us));
  uint32_t c = (uint32_t)x & 2047;
  __m256i off;
  if ((c & r.xm) + 7 <= r.xm)
    off = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(r.tab + (c & r.xm))));
  else
    off = _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int *>(r.tab),
                                                  _mm256_and_si256(ux, _mm256_set1_epi32((int)r.xm)), 2),
                           _mm256_set1_epi32(0xFFFF));
  return _mm256_and_si256(_mm256_add_epi32(_mm256_add_epi32(_mm256_set1_epi32((int)r.base), page), off),
                          _mm256_set1_epi32((int)r.mask));
}
// Values of units of 4 or 2 bytes at unit addresses (2-byte units read as
// words and cut: local memory has room after its end for that).
template <int BYTES>
__attribute__((target("avx2"))) inline __m256i read8(__m256i addr) {
  __m256i v = _mm256_i32gather_epi32(reinterpret_cast<const int *>(g_gs_mem), addr, BYTES);
  return BYTES == 2 ? _mm256_and_si256(v, _mm256_set1_epi32(0xFFFF)) : v;
}
__attribute__((target("avx2"))) inline __m256i load8(const int32_t *p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}
__attribute__((target("avx2"))) inline __m256i min255(__m256i v) { return _mm256_min_epi32(v, _mm256_set1_epi32(255)); }
// Fog: (f c + (255 - f) fog colour) / 256.
__attribute__((target("avx2"))) inline __m256i fog8(__m256i f, __m256i nf, __m256i c, int fc) {
  return _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(f, c), _mm256_mullo_epi32(nf, _mm256_set1_epi32(fc))), 8);
}
// The blend of Target: ((es s + ed d) cc >> 7) + ds s + dd d.
__attribute__((target("avx2"))) inline __m256i blend8(__m256i es, __m256i ed, __m256i ds, __m256i dd, __m256i cc,
                                                      __m256i s, __m256i d) {
  __m256i t = _mm256_add_epi32(_mm256_mullo_epi32(es, s), _mm256_mullo_epi32(ed, d));
  t = _mm256_srai_epi32(_mm256_mullo_epi32(t, cc), 7);
  return _mm256_add_epi32(t, _mm256_add_epi32(_mm256_mullo_epi32(ds, s), _mm256_mullo_epi32(dd, d)));
}

// Writes the low BYTES bytes of lane k of v at unit address lane k of a
// (units of 4 or 2 bytes; 3: the low three bytes of a 4-byte unit) for
// the lanes k set in bits. The lanes' addresses are apart, so the order does
// not matter: all eight lanes are written, those not in bits to a sink. The
// fixed count unrolls, so the lanes come straight out of the registers and
// no loop end depends on the bits (a loop over the set bits mispredicted its
// end in nearly every group, and read the lanes back from the stack).
template <int BYTES>
__attribute__((target("avx2"))) inline void put_lanes(uint32_t bits, __m256i a, __m256i v) {
  if (!bits) return;
  alignas(32) uint32_t a_[8], v_[8];
  _mm256_store_si256(reinterpret_cast<__m256i *>(a_), a);
  _mm256_store_si256(reinterpret_cast<__m256i *>(v_), v);
  uint32_t sink;
  auto put = [&](int k) {
    uint8_t *d = (bits >> k) & 1 ? g_gs_mem + (size_t)a_[k] * (BYTES == 2 ? 2 : 4) : reinterpret_cast<uint8_t *>(&sink);
    std::memcpy(d, &v_[k], BYTES);
  };
  for (int k = 0; k < 4; k++) put(k);
  // (the upper four only where one of them is written: a short row's end)
  if (bits >= 16)
    for (int k = 4; k < 8; k++) put(k);
}

// The per-primitive constants of the eight-lane pixel pipeline.
struct Pix8 {
  __m256i zmax, fbmask, fbmaska, unit, aref;
  bool need_old;
};
template <int FMT, bool ABE>
__attribute__((target("avx2"))) inline void pix8_init(const Prep &p, const Target &tg, Pix8 &c) {
  c.need_old = ABE || p.date || tg.mask != 0 || (FMT == F16 && tg.m16 != 0) || (p.ate && p.afail == 3);
  c.zmax = _mm256_set1_epi32((int)p.zmax);
  c.fbmask = _mm256_set1_epi32((int)(FMT == F16 ? tg.m16 : tg.mask));
  c.fbmaska = _mm256_set1_epi32((int)(FMT == F16 ? tg.m16a : tg.maska));
  c.unit = _mm256_set1_epi32(FMT == F16 ? 0xFFFF : (FMT == F24 ? 0xFFFFFF : -1));
  c.aref = _mm256_set1_epi32((int)p.aref);
}
// Dither offsets of the pixels x0 + i + lane (i a multiple of 8, so the
// same for every group): the matrix row turned by x0 & 3, made in
// registers (a row of them stored and read back unaligned would stall the
// load on the stores).
__attribute__((target("avx2"))) inline __m256i dither8(const Prep &p, int y, int x0) {
  if (!p.dither) return _mm256_setzero_si256();
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i drow = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p.dm[y & 3])));
  return _mm256_permutevar8x32_epi32(drow, _mm256_and_si256(_mm256_add_epi32(lane, _mm256_set1_epi32(x0 & 3)),
                                                            _mm256_set1_epi32(3)));
}

// The fragments x .. x + 7 of a row (those in `live`) through the pixel
// pipeline: their colour, texel (tx, when textured), fog (f) and depth (zin)
// in registers.
template <int FMT, int ZF, bool ABE>
__attribute__((target("avx2"), always_inline)) inline void pixel8(
    const Prep &__restrict p, const Target &__restrict tg, const Pix8 &c, const GsSurface::Row &frow,
    const GsSurface::Row &zrow, int x, __m256i live, __m256i dither, __m256i r, __m256i g, __m256i b, __m256i a,
    __m256i tx, __m256i f, __m256i zin) {
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i byte = _mm256_set1_epi32(0xFF), zero = _mm256_setzero_si256(), ones = _mm256_set1_epi32(-1);
  __m256i ux = _mm256_add_epi32(_mm256_set1_epi32(x), lane);
  if (p.tme) {
    __m256i tr = _mm256_and_si256(tx, byte), tgc = _mm256_and_si256(_mm256_srli_epi32(tx, 8), byte);
    __m256i tb = _mm256_and_si256(_mm256_srli_epi32(tx, 16), byte), ta = _mm256_srli_epi32(tx, 24);
    switch (p.tfx) {
      case 0:
        r = min255(_mm256_srai_epi32(_mm256_mullo_epi32(r, tr), 7));
        g = min255(_mm256_srai_epi32(_mm256_mullo_epi32(g, tgc), 7));
        b = min255(_mm256_srai_epi32(_mm256_mullo_epi32(b, tb), 7));
        if (p.tcc) a = min255(_mm256_srai_epi32(_mm256_mullo_epi32(a, ta), 7));
        break;
      case 1:
        r = tr;
        g = tgc;
        b = tb;
        if (p.tcc) a = ta;
        break;
      default:
        r = min255(_mm256_add_epi32(_mm256_srai_epi32(_mm256_mullo_epi32(r, tr), 7), a));
        g = min255(_mm256_add_epi32(_mm256_srai_epi32(_mm256_mullo_epi32(g, tgc), 7), a));
        b = min255(_mm256_add_epi32(_mm256_srai_epi32(_mm256_mullo_epi32(b, tb), 7), a));
        if (p.tcc) a = p.tfx == 2 ? min255(_mm256_add_epi32(ta, a)) : ta;
        break;
    }
  }
  if (p.fge) {
    __m256i nf = _mm256_sub_epi32(byte, f);
    r = fog8(f, nf, r, p.fogr);
    g = fog8(f, nf, g, p.fogg);
    b = fog8(f, nf, b, p.fogb);
  }
  // Lanes that go on (go), whose depth and colour and alpha are written.
  __m256i go = live, no_z = zero, no_fb = zero, no_a = zero;
  if (p.ate) {
    __m256i pass;
    switch (p.atst) {
      case 0: pass = zero; break;
      case 1: pass = ones; break;
      case 2: pass = _mm256_cmpgt_epi32(c.aref, a); break;
      case 3: pass = _mm256_xor_si256(_mm256_cmpgt_epi32(a, c.aref), ones); break;
      case 4: pass = _mm256_cmpeq_epi32(a, c.aref); break;
      case 5: pass = _mm256_xor_si256(_mm256_cmpgt_epi32(c.aref, a), ones); break;
      case 6: pass = _mm256_cmpgt_epi32(a, c.aref); break;
      default: pass = _mm256_xor_si256(_mm256_cmpeq_epi32(a, c.aref), ones); break;
    }
    __m256i fail = _mm256_andnot_si256(pass, ones);
    switch (p.afail) {
      case 0: go = _mm256_andnot_si256(fail, go); break;
      case 1: no_z = fail; break;
      case 2: no_fb = fail; break;
      default: no_z = fail; no_a = fail; break;
    }
  }
  if (_mm256_testz_si256(go, go)) return;
  __m256i fa = row_addr8(frow, x, ux);
  __m256i old = zero;
  if (c.need_old) {
    old = read8<FMT == F16 ? 2 : 4>(fa);
    if (FMT == F24) old = _mm256_and_si256(old, c.unit);
  }
  if (p.date) {
    __m256i da = FMT == F16 ? _mm256_and_si256(old, _mm256_set1_epi32(0x8000))
                            : (FMT == F24 ? zero : _mm256_srli_epi32(old, 31));
    __m256i set = _mm256_xor_si256(_mm256_cmpeq_epi32(da, zero), ones);
    go = _mm256_and_si256(go, p.datm ? set : _mm256_xor_si256(set, ones));
  }
  __m256i z = zero, za = zero, zraw = zero;
  if (ZF != ZNONE) {
    z = _mm256_min_epu32(zin, c.zmax);
    za = row_addr8(zrow, x, ux);
    zraw = read8<ZF == Z16 ? 2 : 4>(za);
    __m256i zd = ZF == Z24 ? _mm256_and_si256(zraw, _mm256_set1_epi32(0xFFFFFF)) : zraw;
    __m256i pass;
    switch (p.ztst) {
      case 0: pass = zero; break;
      case 1: pass = ones; break;
      case 2: pass = ge_u32(z, zd); break;
      default: pass = gt_u32(z, zd); break;
    }
    go = _mm256_and_si256(go, pass);
  }
  if (ABE) {
    __m256i dr, dg, db, da;
    if (FMT == F16) {
      const __m256i five = _mm256_set1_epi32(0x1F);
      dr = _mm256_slli_epi32(_mm256_and_si256(old, five), 3);
      dg = _mm256_slli_epi32(_mm256_and_si256(_mm256_srli_epi32(old, 5), five), 3);
      db = _mm256_slli_epi32(_mm256_and_si256(_mm256_srli_epi32(old, 10), five), 3);
      da = _mm256_srli_epi32(_mm256_and_si256(old, _mm256_set1_epi32(0x8000)), 8);
    } else {
      dr = _mm256_and_si256(old, byte);
      dg = _mm256_and_si256(_mm256_srli_epi32(old, 8), byte);
      db = _mm256_and_si256(_mm256_srli_epi32(old, 16), byte);
      da = FMT == F24 ? _mm256_set1_epi32(0x80) : _mm256_srli_epi32(old, 24);
    }
    __m256i cc = p.csel == 0 ? a : (p.csel == 1 ? da : _mm256_set1_epi32((int)p.fix));
    const __m256i es = _mm256_set1_epi32(tg.es), ed = _mm256_set1_epi32(tg.ed);
    const __m256i ds = _mm256_set1_epi32(tg.ds), dd = _mm256_set1_epi32(tg.dd);
    __m256i on = p.pabe ? _mm256_cmpgt_epi32(a, _mm256_set1_epi32(0x7F)) : ones;
    r = _mm256_blendv_epi8(r, blend8(es, ed, ds, dd, cc, r, dr), on);
    g = _mm256_blendv_epi8(g, blend8(es, ed, ds, dd, cc, g, dg), on);
    b = _mm256_blendv_epi8(b, blend8(es, ed, ds, dd, cc, b, db), on);
  }
  // Dither, clamp or wrap, FBA, pack (pack_one's steps).
  {
    r = _mm256_add_epi32(r, dither);
    g = _mm256_add_epi32(g, dither);
    b = _mm256_add_epi32(b, dither);
    if (p.colclamp) {
      r = min255(_mm256_max_epi32(r, zero));
      g = min255(_mm256_max_epi32(g, zero));
      b = min255(_mm256_max_epi32(b, zero));
    } else {
      r = _mm256_and_si256(r, byte);
      g = _mm256_and_si256(g, byte);
      b = _mm256_and_si256(b, byte);
    }
    if (p.fba) a = _mm256_or_si256(a, _mm256_set1_epi32(0x80));
    a = _mm256_and_si256(a, byte);
  }
  __m256i v;
  if (FMT == F16)
    v = _mm256_or_si256(
        _mm256_or_si256(_mm256_srli_epi32(r, 3), _mm256_slli_epi32(_mm256_srli_epi32(g, 3), 5)),
        _mm256_or_si256(_mm256_slli_epi32(_mm256_srli_epi32(b, 3), 10), _mm256_slli_epi32(_mm256_srli_epi32(a, 7), 15)));
  else
    v = _mm256_or_si256(_mm256_or_si256(r, _mm256_slli_epi32(g, 8)),
                        _mm256_or_si256(_mm256_slli_epi32(b, 16), _mm256_slli_epi32(a, 24)));
  __m256i m = _mm256_blendv_epi8(c.fbmask, c.fbmaska, no_a);
  __m256i nv = _mm256_and_si256(_mm256_or_si256(_mm256_and_si256(old, m), _mm256_andnot_si256(m, v)), c.unit);
  uint32_t zbits = 0;
  if (ZF != ZNONE && !p.zmsk) {
    zbits = (uint32_t)_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_andnot_si256(no_z, go)));
    if (ZF == Z24) z = _mm256_or_si256(_mm256_and_si256(zraw, _mm256_set1_epi32((int)0xFF000000u)), z);
  }
  uint32_t fbits = (uint32_t)_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_andnot_si256(no_fb, go)));
  put_lanes<ZF == Z16 ? 2 : 4>(zbits, za, z);
  put_lanes<FMT == F16 ? 2 : (FMT == F24 ? 3 : 4)>(fbits, fa, nv);
}

template <int FMT, int ZF, bool ABE>
__attribute__((target("avx2"))) void pixels_avx2(const Prep &__restrict p, const Target &__restrict tg, int y, int x0,
                                                  int n, Span &__restrict sp) {
  const GsSurface::Row frow = tg.fb.row(y), zrow = tg.zb.row(y);
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), zero = _mm256_setzero_si256();
  const __m256i dither = dither8(p, y, x0);
  Pix8 c;
  pix8_init<FMT, ABE>(p, tg, c);
  prefetch_rows<FMT, ZF>(tg, y, x0, n);
  for (int i = 0; i < n; i += 8) {
    // The buffers' lines a little ahead along the row (see pixels()), where
    // the row goes on that far.
    if (i + kAhead < n) prefetch_at<FMT, ZF>(frow, zrow, x0 + i + kAhead);
    __m256i live = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), lane);
    __m256i tx = p.tme ? load8(reinterpret_cast<const int32_t *>(sp.tex + i)) : zero;
    __m256i f = p.fge ? load8(sp.f + i) : zero;
    __m256i z = ZF != ZNONE ? load8(reinterpret_cast<const int32_t *>(sp.z + i)) : zero;
    pixel8<FMT, ZF, ABE>(p, tg, c, frow, zrow, x0 + i, live, dither, load8(sp.r + i), load8(sp.g + i),
                         load8(sp.b + i), load8(sp.a + i), tx, f, z);
  }
}
#endif

#if defined(__x86_64__)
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

// Rows of an order-free triangle in one pass each, eight pixels at a time:
// depth, fog and colours from the planes in registers (row_setup_avx2's
// double operations on each lane), the texels through the span arrays
// (when textured), then pixel8. The pipeline's constants and the planes'
// broadcasts are made once for all the rows.
template <int FMT, int ZF, bool ABE>
__attribute__((target("avx2"))) void tri_rows_avx2(const Prep &__restrict p, const Target &__restrict tg,
                                                    const TriShade &sh, const TriSpan *rows, int count,
                                                    Span &__restrict sp) {
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), zero = _mm256_setzero_si256();
  Pix8 c;
  pix8_init<FMT, ABE>(p, tg, c);
  const bool fog_plane = p.fge && sh.f;
  const bool pr_ = sh.c[0], pg = sh.c[1], pb = sh.c[2], pa = sh.c[3];
  const Plane none{0, 0, 0};
  const Plane &zp = ZF != ZNONE ? *sh.z : none, &fp = fog_plane ? *sh.f : none;
  const Plane &rp = pr_ ? *sh.c[0] : none, &gp = pg ? *sh.c[1] : none, &bp = pb ? *sh.c[2] : none,
              &ap = pa ? *sh.c[3] : none;
  const __m256i rv = _mm256_set1_epi32(sh.cv[0]), gv = _mm256_set1_epi32(sh.cv[1]), bv = _mm256_set1_epi32(sh.cv[2]),
                av = _mm256_set1_epi32(sh.cv[3]), fv = _mm256_set1_epi32(sh.fv);
  Plane4 zc = plane4(&zp, 0), fc = plane4(&fp, 0), rc = plane4(&rp, 0), gc = plane4(&gp, 0), bc = plane4(&bp, 0),
         ac = plane4(&ap, 0);
  // Each step of the depth's evaluation rounds monotonically in x and in
  // y, so the depths of the rows lie between those at the corners of their
  // bounding box: all in [0, 2^31) there, every row is plain.
  bool all_plain = false;
  if (ZF != ZNONE) {
    int xa = rows[0].x0, xb = rows[0].x0 + rows[0].n - 1;
    for (int k = 1; k < count; k++) {
      xa = std::min(xa, rows[k].x0);
      xb = std::max(xb, rows[k].x0 + rows[k].n - 1);
    }
    const double ya = zp.dy * (double)((int64_t)rows[0].y * 16 - sh.Y0),
                 yb = zp.dy * (double)((int64_t)rows[count - 1].y * 16 - sh.Y0);
    const double rxa = (double)((int64_t)xa * 16 - sh.X0);
    const int w = xb - xa + 1;
    all_plain = depth_plain(zp, ya, w, rxa) && depth_plain(zp, yb, w, rxa);
  }
  for (int k = 0; k < count; k++) {
    const int y = rows[k].y, x0 = rows[k].x0, n = rows[k].n;
    const double ry = (double)((int64_t)y * 16 - sh.Y0), rx0 = (double)((int64_t)x0 * 16 - sh.X0);
    if (p.tme) {
      sh.coords(p, *sh.s, *sh.t, *sh.q, sh.s->dy * ry, sh.t->dy * ry, sh.q->dy * ry, (n + 3) & ~3, rx0, sp.iu, sp.iv);
      sh.si(p, *sh.tex, n, sp.iu, sp.iv, sp.tex);
    }
    const GsSurface::Row frow = tg.fb.row(y), zrow = tg.zb.row(y);
    const __m256i dither = dither8(p, y, x0);
    bool z_plain = false;
    if (ZF != ZNONE) {
      zc.dy = _mm256_set1_pd(zp.dy * ry);
      z_plain = all_plain || depth_plain(zp, zp.dy * ry, n, rx0);
    }
    if (fog_plane) fc.dy = _mm256_set1_pd(fp.dy * ry);
    if (pr_) rc.dy = _mm256_set1_pd(rp.dy * ry);
    if (pg) gc.dy = _mm256_set1_pd(gp.dy * ry);
    if (pb) bc.dy = _mm256_set1_pd(bp.dy * ry);
    if (pa) ac.dy = _mm256_set1_pd(ap.dy * ry);
    prefetch_rows<FMT, ZF>(tg, y, x0, n);
    for (int i = 0; i < n; i += 8) {
      if (i + kAhead < n) prefetch_at<FMT, ZF>(frow, zrow, x0 + i + kAhead);
      __m256i live = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), lane);
      __m256i z = zero;
      if (ZF != ZNONE) z = _mm256_set_m128i(depth4(zc, rx0, i + 4, z_plain), depth4(zc, rx0, i, z_plain));
      __m256i r = pr_ ? clamp8(rc, rx0, i) : rv, g = pg ? clamp8(gc, rx0, i) : gv;
      __m256i b = pb ? clamp8(bc, rx0, i) : bv, a = pa ? clamp8(ac, rx0, i) : av;
      __m256i f = fog_plane ? clamp8(fc, rx0, i) : fv;
      __m256i tx = p.tme ? load8(reinterpret_cast<const int32_t *>(sp.tex + i)) : zero;
      pixel8<FMT, ZF, ABE>(p, tg, c, frow, zrow, x0 + i, live, dither, r, g, b, a, tx, f, z);
    }
  }
}

using TriRowFn = void (*)(const Prep &, const Target &, const TriShade &, const TriSpan *, int, Span &);
// The fused rows of an order-free triangle's formats and blend.
TriRowFn pick_tri_row(const Prep &p) {
  return by_pipeline(p, [](auto f, auto z, auto abe) -> TriRowFn {
    return &tri_rows_avx2<decltype(f)::value, decltype(z)::value, decltype(abe)::value>;
  });
}

CoordsFn pick_coords(bool fst, bool linear) {
  if (fst) return linear ? &coords_row_avx2<true, true> : &coords_row_avx2<true, false>;
  return linear ? &coords_row_avx2<false, true> : &coords_row_avx2<false, false>;
}
#endif

// The fragments x0 .. x0 + n - 1 of row y, through the pixel pipeline of the
// reference's pixel() (after scissor and scan mask, which the callers have
// applied to the whole row).
// PLAIN: no texture, no fog, no alpha or destination-alpha test (the
// renderer's untextured triangles), so those steps drop out of the loop.
template <int FMT, int ZF, bool ABE, bool PLAIN>
void pixels(const Prep &__restrict p, const Target &__restrict tg, int y, int x0, int n, Span &__restrict sp) {
#if defined(__x86_64__)
  if (tg.free && simd_avx2()) {
    pixels_avx2<FMT, ZF, ABE>(p, tg, y, x0, n, sp);
    return;
  }
#endif
  // An opaque untextured row's colours do not depend on the buffers:
  // packed for the whole row first.
  constexpr bool PACKED = PLAIN && !ABE;
  if (PACKED) pack_row<FMT>(p, y, x0, n, sp);
  // MODULATE on the whole row first where AVX2 is there (the rest of the
  // row's pixels below through the general steps).
  int shaded = 0;
#if defined(__x86_64__)
  if (!PLAIN && p.tme && p.tfx == 0 && simd_avx2()) shaded = modulate_row_avx2(p, n, sp);
#endif
  // (restrict: the writes to local memory go through byte pointers, which
  // could otherwise alias every field and force reloads at each pixel.)
  GsSurface::Row frow = tg.fb.row(y), zrow = tg.zb.row(y);
  const int *dm = p.dm[y & 3];
  prefetch_rows<FMT, ZF>(tg, y, x0, n);
  for (int i = 0; i < n; i++) {
    int x = x0 + i;
    // The buffers' lines a little ahead along the row: the layout hides the
    // row's next lines from the hardware's own prefetching.
    if ((x & 7) == 0) {
      prefetch_at<FMT, ZF>(frow, zrow, x + kAhead);
    }
    int r = sp.r[i], g = sp.g[i], b = sp.b[i], a = sp.a[i];
    if (!PLAIN && i < shaded) {
      uint32_t c = sp.shaded[i];
      r = (int)(c & 0xFF);
      g = (int)((c >> 8) & 0xFF);
      b = (int)((c >> 16) & 0xFF);
      a = (int)(c >> 24);
    } else if (!PLAIN && p.tme) {
      uint32_t tx = sp.tex[i];
      int tr = (int)(tx & 0xFF), tg_ = (int)((tx >> 8) & 0xFF), tb = (int)((tx >> 16) & 0xFF), ta = (int)(tx >> 24);
      switch (p.tfx) {
        case 0:
          r = std::min((r * tr) >> 7, 255);
          g = std::min((g * tg_) >> 7, 255);
          b = std::min((b * tb) >> 7, 255);
          if (p.tcc) a = std::min((a * ta) >> 7, 255);
          break;
        case 1:
          r = tr; g = tg_; b = tb;
          if (p.tcc) a = ta;
          break;
        default:
          r = std::min(((r * tr) >> 7) + a, 255);
          g = std::min(((g * tg_) >> 7) + a, 255);
          b = std::min(((b * tb) >> 7) + a, 255);
          if (p.tcc) a = p.tfx == 2 ? std::min(ta + a, 255) : ta;
          break;
      }
    }
    if (!PLAIN && p.fge) {
      int f = sp.f[i];
      r = (f * r + (255 - f) * p.fogr) >> 8;
      g = (f * g + (255 - f) * p.fogg) >> 8;
      b = (f * b + (255 - f) * p.fogb) >> 8;
    }
    bool write_fb = true, write_z = true, write_a = true;
    if (!PLAIN && p.ate && !alpha_pass(p.atst, a, (int)p.aref)) {
      switch (p.afail) {
        case 0: continue;
        case 1: write_z = false; break;
        case 2: write_fb = false; break;
        default: write_z = false; write_a = false; break;
      }
    }
    uint32_t fa = frow.addr(x);
    uint32_t old = fb_read<FMT>(fa);
    if (!PLAIN && p.date) {
      bool dst_alpha = FMT == F16 ? (old & 0x8000) != 0 : (FMT == F24 ? false : (old & 0x80000000u) != 0);
      if (dst_alpha != p.datm) continue;
    }
    if (ZF != ZNONE) {
      uint32_t z = sp.z[i] > p.zmax ? p.zmax : sp.z[i];
      uint32_t za = zrow.addr(x);
      uint32_t zd, zraw = 0;
      if (ZF == Z16) {
        uint16_t h;
        std::memcpy(&h, g_gs_mem + za * 2, 2);
        zd = h;
      } else {
        std::memcpy(&zraw, g_gs_mem + za * 4, 4);
        zd = ZF == Z24 ? zraw & 0xFFFFFF : zraw;
      }
      if ((int64_t)z + tg.zbias <= (int64_t)zd) continue;
      if (write_z && !p.zmsk) {
        if (ZF == Z16) {
          uint16_t h = (uint16_t)z;
          std::memcpy(g_gs_mem + za * 2, &h, 2);
        } else if (ZF == Z24) {
          // The top byte as it was read (z is at most 24 bits here).
          uint32_t w = (zraw & 0xFF000000u) | z;
          std::memcpy(g_gs_mem + za * 4, &w, 4);
        } else {
          std::memcpy(g_gs_mem + za * 4, &z, 4);
        }
      }
    }
    if (!write_fb) continue;
    if (PACKED) {
      uint32_t v = sp.packed[i], nv;
      if (FMT == F16) nv = (old & tg.m16) | (v & ~tg.m16 & 0xFFFF);
      else if (FMT == F24) nv = (old & tg.mask & 0xFFFFFF) | (v & ~tg.mask & 0xFFFFFF);
      else nv = (old & tg.mask) | (v & ~tg.mask);
      fb_write<FMT>(fa, nv);
      continue;
    }
    if (ABE && !(p.pabe && a < 0x80)) {
      int dr, dg, db, da;
      if (FMT == F16) {
        dr = (int)(old & 0x1F) << 3;
        dg = (int)((old >> 5) & 0x1F) << 3;
        db = (int)((old >> 10) & 0x1F) << 3;
        da = (old & 0x8000) ? 0x80 : 0;
      } else {
        dr = (int)(old & 0xFF);
        dg = (int)((old >> 8) & 0xFF);
        db = (int)((old >> 16) & 0xFF);
        da = FMT == F24 ? 0x80 : (int)(old >> 24);
      }
      int cc = p.csel == 0 ? a : (p.csel == 1 ? da : (int)p.fix);
      r = (((tg.es * r + tg.ed * dr) * cc) >> 7) + tg.ds * r + tg.dd * dr;
      g = (((tg.es * g + tg.ed * dg) * cc) >> 7) + tg.ds * g + tg.dd * dg;
      b = (((tg.es * b + tg.ed * db) * cc) >> 7) + tg.ds * b + tg.dd * db;
    }
    const uint32_t v = pack_one<FMT>(p, r, g, b, a, p.dither ? dm[x & 3] : 0);
    uint32_t nv;
    if (FMT == F16) {
      uint32_t m16 = write_a ? tg.m16 : tg.m16a;
      nv = (old & m16) | (v & ~m16 & 0xFFFF);
    } else {
      uint32_t mask = write_a ? tg.mask : tg.maska;
      if (FMT == F24) nv = (old & mask & 0xFFFFFF) | (v & ~mask & 0xFFFFFF);
      else nv = (old & mask) | (v & ~mask);
    }
    fb_write<FMT>(fa, nv);
  }
}

using PixelsFn = void (*)(const Prep &, const Target &, int, int, int, Span &);

// The pixel routine of the primitive's formats, tests and blend; with
// `avx2` the AVX2 routine that pixels() itself calls for the rows of an
// order-free primitive where the processor has AVX2, picked once.
PixelsFn pick_pixels(const Prep &p, bool avx2 = false) {
#if !defined(__x86_64__)
  (void)avx2;
#endif
  const bool plain = !p.tme && !p.fge && !p.ate && !p.date;
  return by_pipeline(p, [&](auto f, auto z, auto abe) -> PixelsFn {
    constexpr int FMT = decltype(f)::value, ZF = decltype(z)::value;
    constexpr bool ABE = decltype(abe)::value;
#if defined(__x86_64__)
    if (avx2) return &pixels_avx2<FMT, ZF, ABE>;
#endif
    return plain ? &pixels<FMT, ZF, ABE, true> : &pixels<FMT, ZF, ABE, false>;
  });
}

inline bool row_masked(const Prep &p, int y) { return (p.scanmsk == 2 && !(y & 1)) || (p.scanmsk == 3 && (y & 1)); }

// Per-primitive state of the fast paths; false when the primitive must go
// through the reference.
struct Prim {
  Prep p;
  Target tg;
  TexCtx tex;
  PixelsFn px;
  SampleIntsFn si = nullptr;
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
  if (!tex_init(p, pr.tex)) return to_reference();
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
        gs_queue_keep(pr.tex.pal, pal_entries(pr.tex.kind) * sizeof(uint32_t)));
  // So is the decoded copy of the texture, whatever the cache does meanwhile.
  if (pr.queued && pr.tex.copy) gs_queue_hold(g_tex_hold);
  return true;
}

// ---- Block fills ----

// A rectangle of one buffer written with values that depend only on the
// pixel's position modulo 4 (constant colour, dithered or not): whole blocks
// from a block image, the blocks at the edges pixel by pixel. `keep` holds
// the bits of each unit that the write leaves as they were.
struct Fill {
  GsSurface s;
  int unit_bytes;           // 4 or 2
  uint32_t value[4][4];     // [y & 3][x & 3]
  uint32_t keep;
};

void fill_rect(const Fill &f, int x0, int x1, int y0, int y1) {
  const GsSurface &s = f.s;
  int bw = f.unit_bytes == 4 ? 8 : 16, bh = 8;
  uint32_t per_block = 256 / (uint32_t)f.unit_bytes;
  // The image of one block, and the kept bits, as bytes.
  alignas(16) uint8_t img[256], keep[256];
  for (int y = 0; y < bh; y++)
    for (int x = 0; x < bw; x++) {
      uint32_t off = s.tab[((uint32_t)y << s.xs) | (uint32_t)x] & (per_block - 1);
      uint32_t v = f.value[y & 3][x & 3] & ~f.keep;
      std::memcpy(img + off * f.unit_bytes, &v, (size_t)f.unit_bytes);
      std::memcpy(keep + off * f.unit_bytes, &f.keep, (size_t)f.unit_bytes);
    }
  bool plain = f.keep == 0 || (f.unit_bytes == 2 && (f.keep & 0xFFFF) == 0);
  uint64_t img64[32], keep64[32];
  std::memcpy(img64, img, 256);
  std::memcpy(keep64, keep, 256);
  auto put = [&](int x, int y) {
    uint32_t a = s.addr(x, y);
    uint32_t v = f.value[y & 3][x & 3];
    if (f.unit_bytes == 2) {
      uint16_t o;
      std::memcpy(&o, g_gs_mem + a * 2, 2);
      uint16_t n = (uint16_t)((o & f.keep) | (v & ~f.keep));
      std::memcpy(g_gs_mem + a * 2, &n, 2);
    } else {
      uint32_t o;
      std::memcpy(&o, g_gs_mem + a * 4, 4);
      uint32_t n = (o & f.keep) | (v & ~f.keep);
      std::memcpy(g_gs_mem + a * 4, &n, 4);
    }
  };
  for (int by = y0 & ~(bh - 1); by <= y1; by += bh) {
    int ry0 = std::max(by, y0), ry1 = std::min(by + bh - 1, y1);
    bool full_rows = ry0 == by && ry1 == by + bh - 1;
    for (int bx = x0 & ~(bw - 1); bx <= x1; bx += bw) {
      int rx0 = std::max(bx, x0), rx1 = std::min(bx + bw - 1, x1);
      if (full_rows && rx0 == bx && rx1 == bx + bw - 1) {
        uint32_t base = s.addr(bx, by) & ~(per_block - 1);
        uint8_t *m = g_gs_mem + (size_t)base * f.unit_bytes;
        if (plain) {
          std::memcpy(m, img64, 256);
        } else {
          uint64_t w[32];
          std::memcpy(w, m, 256);
          for (int i = 0; i < 32; i++) w[i] = (w[i] & keep64[i]) | img64[i];
          std::memcpy(m, w, 256);
        }
        continue;
      }
      for (int y = ry0; y <= ry1; y++)
        for (int x = rx0; x <= rx1; x++) put(x, y);
    }
  }
}

// The block fills of a sprite (depth first, then frame; their rectangles
// apart), as one entry of the queue or at once.
void hand_fills(const Prep &p, const Fill *zf, const Fill *ff, int x0, int x1, int y0, int y1) {
  struct Job {
    Fill z, f;
    bool hz, hf;
    int x0, x1;
    void run(int ya, int yb) const {
      if (hz) fill_rect(z, x0, x1, ya, yb);
      if (hf) fill_rect(f, x0, x1, ya, yb);
    }
  };
  Job job{zf ? *zf : Fill{}, ff ? *ff : Fill{}, zf != nullptr, ff != nullptr, x0, x1};
  if (!gs_queue_active()) {
    gs_queue_flush();
    job.run(y0, y1);
    return;
  }
  GsAccess a;
  if (ff) a.f = gs_buffer_use(ff->s, p.fbp, p.fbw, x0, x1, y0, y1);
  if (zf) a.z = gs_buffer_use(zf->s, p.zbp, p.fbw, x0, x1, y0, y1);
  a.zwrite = zf != nullptr;
  gs_queue_admit(a);
  const Job *copy = new (gs_queue_alloc(sizeof(Job), alignof(Job))) Job(job);
  // A block fill costs about a sixteenth of a pixel of the pipeline a pixel.
  uint32_t work = (uint32_t)(y1 - y0 + 1) * (uint32_t)(x1 - x0 + 16) / 16;
  gs_queue_push(
      a, y0, y1, [](const void *obj, int ya, int yb, int) { static_cast<const Job *>(obj)->run(ya, yb); }, copy,
      work);
}

// An untextured sprite whose every pixel is decided without reading the
// frame or the depth buffer: drawn by block fills. False when the sprite
// needs the pixel pipeline.
bool sprite_fill(const Prep &p, const GsVertex &b, int x0, int x1, int y0, int y1) {
  if (p.tme || p.date || p.scanmsk >= 2) return false;
  int r = (int)b.r, g = (int)b.g, bl = (int)b.b, a = (int)b.a;
  if (p.abe && !(p.pabe && a < 0x80)) return false;
  if (p.fge) {
    int f = (int)b.f;
    r = (f * r + (255 - f) * p.fogr) >> 8;
    g = (f * g + (255 - f) * p.fogg) >> 8;
    bl = (f * bl + (255 - f) * p.fogb) >> 8;
  }
  bool write_fb = true, write_z = true, write_a = true;
  if (p.ate && !alpha_pass(p.atst, a, (int)p.aref)) {
    switch (p.afail) {
      case 0: return true;
      case 1: write_z = false; break;
      case 2: write_fb = false; break;
      default: write_z = false; write_a = false; break;
    }
  }
  if (p.zte) {
    if (p.ztst == 0) return true;
    if (p.ztst != 1) return false;
  }
  bool zw = p.zte && write_z && !p.zmsk;
  Fill ff, zf;
  ff.s.init(p.fpsm, p.fbp, p.fbw);
  zf.s.init(p.zpsm, p.zbp, p.fbw);
  // Every pixel of the rectangle at its own address, and the two buffers
  // apart: then the order of the writes does not matter.
  auto unique = [&](const GsSurface &s, uint32_t bp, BlockRange &br) {
    if ((uint32_t)x1 >= (s.pw << s.xs)) return false;
    br = rect_blocks(s, bp, x0, x1, y0, y1);
    return !br.all();
  };
  BlockRange fbr, zbr;
  if (write_fb && !unique(ff.s, p.fbp, fbr)) return false;
  if (zw && !unique(zf.s, p.zbp, zbr)) return false;
  if (write_fb && zw && overlap(fbr, zbr)) return false;
  if (zw) {
    uint32_t z = b.z > p.zmax ? p.zmax : b.z;
    int zc = depth_class(p.zpsm);
    zf.unit_bytes = zc == Z16 ? 2 : 4;
    zf.keep = zc == Z24 ? 0xFF000000u : (zc == Z16 ? 0xFFFF0000u : 0);
    for (auto &row : zf.value)
      for (uint32_t &v : row) v = z;
  }
  if (write_fb) {
    int fc = frame_class(p.fpsm);
    ff.unit_bytes = fc == F16 ? 2 : 4;
    for (int j = 0; j < 4; j++)
      for (int i = 0; i < 4; i++) {
        int dv = p.dither ? p.dm[j][i] : 0;
        ff.value[j][i] = fc == F16 ? pack_one<F16>(p, r, g, bl, a, dv) : pack_one<F32>(p, r, g, bl, a, dv);
      }
    uint32_t mask = p.fbmsk | (write_a ? 0 : 0xFF000000u);
    if (fc == F16)
      ff.keep = 0xFFFF0000u | ((mask >> 3) & 0x1F) | (((mask >> 11) & 0x1F) << 5) | (((mask >> 19) & 0x1F) << 10) |
                ((mask >> 31) << 15);
    else if (fc == F24)
      ff.keep = mask | 0xFF000000u;
    else
      ff.keep = mask;
  }
  hand_fills(p, zw ? &zf : nullptr, write_fb ? &ff : nullptr, x0, x1, y0, y1);
  return true;
}

// ---- Hand-over ----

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
  Prim pr;
  TriGeom g;
  int32_t flat[4];  // the colour of a flat-shaded triangle
  Plane pz, pf, pr_, pg, pb, pa, ps, pt, pq;
  bool need_z;
  PixelsFn px;
#if defined(__x86_64__)
  // Every row goes through one fused setup when AVX2 is there and the
  // sampler takes integer coordinates; tri: the rows of an order-free
  // triangle in one pass each.
  RowSetupFn setup;
  TriRowFn tri;
  CoordsFn coords;
#endif
  void operator()(int ya, int yb, Span &sp) const;
};

void TriRows::operator()(int ya, int yb, Span &sp) const {
  const Prep &p = pr.p;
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
      if (p.fst) {
        if (p.mag_linear) coords_row<true, true>(p, ps, pt, pq, ry, n, rx0, sp.iu, sp.iv);
        else coords_row<true, false>(p, ps, pt, pq, ry, n, rx0, sp.iu, sp.iv);
      } else {
        if (p.mag_linear) coords_row<false, true>(p, ps, pt, pq, ry, n, rx0, sp.iu, sp.iv);
        else coords_row<false, false>(p, ps, pt, pq, ry, n, rx0, sp.iu, sp.iv);
      }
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
  TriRows job;
  Prim &pr = job.pr;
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

  job.need_z = p.zte;
#if defined(__x86_64__)
  job.setup = p.tme && !pr.si ? nullptr : pick_row_setup(p.zte, p.fge, p.iip, p.tme, p.fst, p.mag_linear);
#endif
  job.px = pr.tg.free && simd_avx2() ? pick_pixels(p, true) : pr.px;
#if defined(__x86_64__)
  job.tri = job.setup && pr.tg.free ? pick_tri_row(p) : nullptr;
  job.coords = job.tri && p.tme ? pick_coords(p.fst, p.mag_linear) : nullptr;
#endif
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
  auto rows = [=](int ya, int yb, Span &sp) {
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
          pr.si(p, pr.tex, n, sp.iu, sp.iv, sp.tex);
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
  g_reference = on;
}
bool gs_reference_raster() { return g_reference; }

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
    if (g_reference) gs_ref_draw_triangle(a, b, c, prim);
    else draw_triangle(a, b, c, prim);
  });
}

void gs_draw_sprite(const GsVertex &a, const GsVertex &b, uint64_t prim) {
  noted(prim, {&a, &b}, [&] {
    if (g_reference) gs_ref_draw_sprite(a, b, prim);
    else draw_sprite(a, b, prim);
  });
}

}  // namespace plat
