// Texels for the GS rasteriser's fast paths (see raster_fast.h): textures
// sorted into kinds by their storage format, the CLUT decoded once while it
// stays the same, decoded copies of the texels the wrap modes reach, and
// samplers that fetch and filter a row of texels at a time.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/ee/simd.h"
#include "platform/gs/gs.h"
#include "platform/gs/gs_internal.h"
#include "platform/gs/gs_layout.h"
#include "platform/gs/raster_fast.h"
#include "platform/gs/texcache.h"

namespace plat {
namespace gsfast {
namespace {

inline uint32_t pack(Rgba c) {
  return (uint32_t)c.r | ((uint32_t)c.g << 8) | ((uint32_t)c.b << 16) | ((uint32_t)c.a << 24);
}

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

}  // namespace

BlockRange tex_blocks(const Prep &p, const GsSurface &s) {
  int umax, vmax;
  tex_reach(p, umax, vmax);
  return rect_blocks(s, p.tbp, 0, umax, 0, vmax);
}

bool tex_init(const Prep &p, TexCtx &t, bool may_copy) {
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
    PalCache &pc = g_fast.pal;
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
      pc.id = ++g_fast.pal_decodings;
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
    k.pal_hash = g_fast.pal.hash;
    rq.pal = g_fast.pal.pal;
    rq.pal_id = g_fast.pal.id;
  }
  rq.block_lo = t.blocks.lo;
  rq.blocks = t.blocks.len;
  rq.bilinear = p.mag_linear || p.min_linear;
  g_fast.tex_hold.reset();  // the primitive before is drawn, or the queue holds its copy
  if (!may_copy) return true;
  TexCopy c = texcache_get(rq);
  if (c.data) {
    if (c.fill) fill_copy(p, t, k.w, k.h, c.data->data());
    t.copy = c.data->data();
    t.pitch = k.w + 1;
    g_fast.tex_hold = std::move(c.data);
  }
  return true;
}

namespace {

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

// The four texels of a bilinear sample change only when its texel cell
// does (a magnified texture keeps one cell for several pixels): enter()
// moves to the cell of (iu, iv) in 1/16 texel, true when that is another
// cell than the last, whose four texels' addresses are then a00 .. a11
// (wu and wv wrap a column and a row).
template <class Rows, class WrapU, class WrapV>
struct Cells {
  const Rows &s;
  WrapU wu;
  WrapV wv;
  int cell_u = INT32_MIN, cell_v = INT32_MIN;
  decltype(s.row(0)) r0{}, r1{};
  uint32_t a00 = 0, a10 = 0, a01 = 0, a11 = 0;
  inline __attribute__((always_inline)) bool enter(int iu, int iv) {
    if ((iv >> 4) != cell_v) {
      cell_v = iv >> 4;
      r0 = s.row(wv(cell_v));
      r1 = s.row(wv(cell_v + 1));
      cell_u = INT32_MIN;
    }
    if ((iu >> 4) == cell_u) return false;
    cell_u = iu >> 4;
    int u0 = wu(cell_u), u1 = wu(cell_u + 1);
    a00 = r0.addr(u0);
    a10 = r0.addr(u1);
    a01 = r1.addr(u0);
    a11 = r1.addr(u1);
    return true;
  }
};
template <class Rows, class WrapU, class WrapV>
Cells(const Rows &, WrapU, WrapV) -> Cells<Rows, WrapU, WrapV>;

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
  Cells cells{s, wu, wv};
  for (int i = 0; i < n; i++) {
    bool lin = per_pixel ? lod_linear(p, Q[i]) : linear;
    if (!lin) {
      int u = wu(floor_fast(U[i]));
      int v = wv(floor_fast(V[i]));
      out[i] = texel_at<KIND>(p, t, s.addr(u, v));
      continue;
    }
    int iu = floor_fast((U[i] - 0.5) * 16.0), iv = floor_fast((V[i] - 0.5) * 16.0);
    cells.enter(iu, iv);
    out[i] = bilerp(texel_at<KIND>(p, t, cells.a00), texel_at<KIND>(p, t, cells.a10),
                    texel_at<KIND>(p, t, cells.a01), texel_at<KIND>(p, t, cells.a11), iu & 15, iv & 15);
  }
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
  Cells cells{s, wu, wv};
  uint32_t c00 = 0, c10 = 0, c01 = 0, c11 = 0;
  for (int i = 0; i < n; i++) {
    int iu = IU[i], iv = IV[i];
    if (cells.enter(iu, iv)) {
      c00 = texel_at<KIND>(p, t, cells.a00);
      c10 = texel_at<KIND>(p, t, cells.a10);
      c01 = texel_at<KIND>(p, t, cells.a01);
      c11 = texel_at<KIND>(p, t, cells.a11);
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

// Texel row v from column 0 to w - 1, decoded (sample_rows_avx2's cache):
// eight at a time, which lie in one page (u is a multiple of eight and a
// page is at least 64 texels wide), so that their offsets are one run of
// the page table.
template <int KIND>
__attribute__((target("avx2"))) void decode_row(const Prep &p, const TexCtx &t, int v, int w, uint32_t *out) {
  const GsSurface::Row r = t.surf.row(v);
  const __m256i mask = _mm256_set1_epi32((int)r.mask);
  int u = 0;
  for (; u + 8 <= w; u += 8) {
    const uint32_t page = ((uint32_t)u >> r.xs) << r.us;
    __m256i off = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(r.tab + ((uint32_t)u & r.xm))));
    __m256i a = _mm256_and_si256(_mm256_add_epi32(_mm256_set1_epi32((int)(r.base + page)), off), mask);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + u), texels8<KIND>(p, t, a));
  }
  for (; u < w; u++) out[u] = texel_at<KIND>(p, t, r.addr(u));
}

// sample_ints_avx2 for a row whose pixels share their texel rows (see
// pick_row_sampler): the rows the wrap modes can reach decoded into the
// cache (kept for the primitive's next rows, which mostly need one of them
// again), then the texels from there, by two loads of eight a row where the
// eight pixels' columns lie within eight (as sample_copy_avx2 does).
template <int KIND, bool LINEAR>
__attribute__((target("avx2"))) bool sample_rows_avx2(const Prep &prep, const TexCtx &t, int n, const int32_t *IU,
                                                      const int32_t *IV, uint32_t *out, TexRowCache &c) {
  const Prep p = prep;
  int umax, vmax;
  tex_reach(p, umax, vmax);
  // A decoded texel costs about what a fetched one does: the rows pay
  // where the row fetches more texels than they hold.
  const int w = umax + 1;
  if (n <= 0 || w > (LINEAR ? 2 : 1) * n) return false;
  const int cell = LINEAR ? IV[0] >> 4 : IV[0];
  for (int i = 1; i < n; i++)
    if ((LINEAR ? IV[i] >> 4 : IV[i]) != cell) return false;
  const int v0 = wrap(cell, p.th, p.wmt, p.minv, p.maxv);
  const int v1 = LINEAR ? wrap(cell + 1, p.th, p.wmt, p.minv, p.maxv) : v0;
  // The slot of row v, decoded into the one that does not hold `keep`
  // when it is not there yet.
  auto slot = [&](int v, int keep) {
    for (int k = 0; k < 2; k++)
      if (c.v[k] == v) return k;
    const int k = c.v[0] == keep ? 1 : 0;
    decode_row<KIND>(p, t, v, w, c.texels[k]);
    c.v[k] = v;
    return k;
  };
  const uint32_t *r0 = c.texels[slot(v0, v1)];
  const uint32_t *r1 = LINEAR ? c.texels[slot(v1, v0)] : r0;
  const int *q0 = reinterpret_cast<const int *>(r0), *q1 = reinterpret_cast<const int *>(r1);
  const __m256i one = _mm256_set1_epi32(1), seven = _mm256_set1_epi32(7);
  // (Lanes past n wrap into the decoded columns too.)
  for (int i = 0; i < n; i += 8) {
    __m256i iu = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(IU + i));
    if (!LINEAR) {
      __m256i u = wrap8(iu, p.wms, p.tw, p.minu, p.maxu);
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), _mm256_i32gather_epi32(q0, u, 4));
      continue;
    }
    __m256i iv = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(IV + i));
    __m256i cu = _mm256_srai_epi32(iu, 4);
    __m256i u0 = wrap8(cu, p.wms, p.tw, p.minu, p.maxu);
    __m256i u1 = wrap8(_mm256_add_epi32(cu, one), p.wms, p.tw, p.minu, p.maxu);
    __m256i base = _mm256_min_epi32(lane8(u0, 0), lane8(u0, 7)), d = _mm256_sub_epi32(u0, base);
    __m256i c00, c10, c01, c11;
    if (all8(_mm256_cmpeq_epi32(u1, _mm256_add_epi32(u0, one))) &&
        all8(_mm256_cmpeq_epi32(_mm256_min_epu32(d, seven), d))) {
      const uint32_t b = (uint32_t)_mm256_extract_epi32(base, 0);
      c00 = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(r0 + b)), d);
      c10 = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(r0 + b + 1)), d);
      c01 = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(r1 + b)), d);
      c11 = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(r1 + b + 1)), d);
    } else {
      c00 = _mm256_i32gather_epi32(q0, u0, 4);
      c10 = _mm256_i32gather_epi32(q0, u1, 4);
      c01 = _mm256_i32gather_epi32(q1, u0, 4);
      c11 = _mm256_i32gather_epi32(q1, u1, 4);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), bilerp8(c00, c10, c01, c11, iu, iv));
  }
  return true;
}
#endif

// The kind the samplers read: TKC where the texture has a decoded copy.
inline unsigned sampled_kind(const TexCtx &t) { return t.copy ? (unsigned)TKC : (unsigned)t.kind; }

// Whether the AVX2 texel routines take the kind: not the 4-bit ones (see
// texels8).
constexpr bool gathers(int kind) { return kind != TK4 && kind != TK4HL && kind != TK4HH; }

template <int KIND, bool ROW8>
void fill_copy_kind(const Prep &p, const TexCtx &t, uint32_t w, uint32_t h, uint32_t *out) {
#if defined(__x86_64__)
  if constexpr (ROW8) return copy_texels<KIND>(p, t, w, h, out, &texel_row8<KIND>);
#endif
  copy_texels<KIND>(p, t, w, h, out);
}
void fill_copy(const Prep &p, const TexCtx &t, uint32_t w, uint32_t h, uint32_t *out) {
  using FillFn = void (*)(const Prep &, const TexCtx &, uint32_t, uint32_t, uint32_t *);
  const bool row8 = simd_avx2() && gathers(t.kind);
  instance<FillFn, 8 * 2>((unsigned)t.kind * 2 + (row8 ? 1 : 0), [](auto k) -> FillFn {
    constexpr unsigned K = decltype(k)::value;
    constexpr int KIND = (int)(K / 2);
    return &fill_copy_kind<KIND, (K & 1) != 0 && gathers(KIND)>;
  })(p, t, w, h, out);
}


}  // namespace

SampleIntsFn pick_ints(const Prep &p, const TexCtx &t) {
  if (p.mag_linear != p.min_linear) return nullptr;
  const bool repeat = p.wms == 0 && p.wmt == 0;
  const unsigned key = sampled_kind(t) * 8 + (simd_avx2() ? 4 : 0) + (p.mag_linear ? 2 : 0) + (repeat ? 1 : 0);
  return instance<SampleIntsFn, 9 * 8>(key, [](auto k) -> SampleIntsFn {
    constexpr unsigned K = decltype(k)::value;
    constexpr int KIND = (int)(K / 8);
    constexpr bool AVX2 = (K & 4) != 0, LINEAR = (K & 2) != 0, REPEAT = (K & 1) != 0;
#if defined(__x86_64__)
    if constexpr (AVX2 && KIND == TKC) return &sample_copy_avx2<LINEAR>;
    if constexpr (AVX2 && KIND != TKC && gathers(KIND)) return &sample_ints_avx2<KIND, LINEAR>;
#else
    (void)AVX2;
#endif
    return &sample_ints<KIND, REPEAT, LINEAR>;
  });
}

SampleRowFn pick_row_sampler(const Prep &p, const TexCtx &t) {
#if defined(__x86_64__)
  if (!simd_avx2() || t.copy || !gathers(t.kind) || p.mag_linear != p.min_linear) return nullptr;
  return instance<SampleRowFn, 8 * 2>((unsigned)t.kind * 2 + (p.mag_linear ? 1 : 0), [](auto k) -> SampleRowFn {
    constexpr unsigned K = decltype(k)::value;
    constexpr int KIND = (int)(K / 2);
    if constexpr (gathers(KIND)) return &sample_rows_avx2<KIND, (K & 1) != 0>;
    else return nullptr;
  });
#else
  (void)p;
  (void)t;
  return nullptr;
#endif
}

void sample_any(const Prep &p, const TexCtx &t, int n, const double *U, const double *V, const double *Q,
                uint32_t *out) {
  using SampleFn = void (*)(const Prep &, const TexCtx &, int, const double *, const double *, const double *,
                            uint32_t *);
  const bool repeat = p.wms == 0 && p.wmt == 0;
  instance<SampleFn, 9 * 2>(sampled_kind(t) * 2 + (repeat ? 1 : 0), [](auto k) -> SampleFn {
    constexpr unsigned K = decltype(k)::value;
    return &sample_span<(int)(K / 2), (K & 1) != 0>;
  })(p, t, n, U, V, Q, out);
}

}  // namespace gsfast
}  // namespace plat
