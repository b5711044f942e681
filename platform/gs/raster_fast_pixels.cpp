// The pixel pipeline of the GS rasteriser's fast paths (see
// raster_fast.h): a row of fragments at a time through the reference's
// pixel() in the same order, one routine per frame and depth format and
// blend switch; eight fragments at a time in AVX2 registers for rows whose
// pixels all have their own addresses; the fused rows of order-free
// triangles, planes evaluated in registers.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "platform/ee/simd.h"
#include "platform/gs/gs_layout.h"
#include "platform/gs/raster_fast.h"
#include "platform/gs/raster_fast_rows.h"

namespace plat {
namespace gsfast {
namespace {

#if defined(__x86_64__)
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

#endif

// The key of a primitive's pipeline: its frame class, its depth class
// (ZNONE without the depth test) and its blend switch.
constexpr unsigned kPipelines = 3 * 4 * 2;
inline unsigned pipeline_key(const Prep &p) {
  const unsigned z = p.zte ? (unsigned)depth_class(p.zpsm) + 1 : 0;
  return ((unsigned)frame_class(p.fpsm) * 4 + z) * 2 + (p.abe ? 1 : 0);
}

// The instance of a pipeline routine for the primitive, in FORMS forms
// (`form` is the one wanted): pick(frame, depth, blend, form) gets each as
// a compile-time constant (std::integral_constant; read as
// decltype(x)::value) and gives the instance.
template <class Fn, unsigned FORMS = 1, class Pick>
Fn by_pipeline(const Prep &p, Pick, unsigned form = 0) {
  return instance<Fn, kPipelines * FORMS>(pipeline_key(p) * FORMS + form, [](auto k) -> Fn {
    constexpr unsigned K = decltype(k)::value, PIPE = K / FORMS;
    return Pick{}(std::integral_constant<int, (int)(PIPE / 8)>{}, std::integral_constant<int, (int)(PIPE / 2 % 4) - 1>{},
                  std::bool_constant<(PIPE & 1) != 0>{}, std::integral_constant<unsigned, K % FORMS>{});
  });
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

// The colours of an opaque untextured row (no blend, texture, fog or
// tests that read the colour) as they will be stored (pack_one), into
// sp.packed: pixels() only merges them with the write mask. Dithering by
// position, so a row at a time.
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
    if (!PLAIN && p.fge) fog(p, sp.f[i], r, g, b);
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

}  // namespace

#if defined(__x86_64__)
RowSetupFn pick_row_setup(bool z, bool fog, bool iip, bool tex, bool fst, bool linear) {
  if (!simd_avx2()) return nullptr;
  const unsigned key = (z ? 1u : 0u) | (fog ? 2u : 0u) | (iip ? 4u : 0u) | (tex ? 8u : 0u) | (fst ? 16u : 0u) |
                       (linear ? 32u : 0u);
  return instance<RowSetupFn, 64>(key, [](auto k) -> RowSetupFn {
    constexpr unsigned K = decltype(k)::value;
    // (FST and the filter matter only with a texture: one instance without)
    constexpr bool TEX = (K & 8) != 0;
    return &row_setup_avx2<(K & 1) != 0, (K & 2) != 0, (K & 4) != 0, TEX, TEX && (K & 16) != 0, TEX && (K & 32) != 0>;
  });
}

TriRowFn pick_tri_row(const Prep &p) {
  return by_pipeline<TriRowFn>(p, [](auto f, auto z, auto abe, auto) -> TriRowFn {
    return &tri_rows_avx2<decltype(f)::value, decltype(z)::value, decltype(abe)::value>;
  });
}

CoordsFn pick_coords(bool fst, bool linear) {
  return instance<CoordsFn, 8>((simd_avx512() ? 4u : 0u) | (fst ? 2u : 0u) | (linear ? 1u : 0u), [](auto k) -> CoordsFn {
    constexpr unsigned K = decltype(k)::value;
    if constexpr ((K & 4) != 0) return &coords_row_avx512<(K & 2) != 0, (K & 1) != 0>;
    else return &coords_row_avx2<(K & 2) != 0, (K & 1) != 0>;
  });
}
#endif

void target_init(const Prep &p, Target &t) {
  t.fb.init(p.fpsm, p.fbp, p.fbw);
  t.zb.init(p.zpsm, p.zbp, p.fbw);
  t.mask = p.fbmsk;
  t.maska = p.fbmsk | 0xFF000000u;
  t.m16 = mask16(t.mask);
  t.m16a = mask16(t.maska);
  auto src = [](uint32_t sel) { return sel == 0 ? 1 : 0; };
  auto dst = [](uint32_t sel) { return sel == 1 ? 1 : 0; };
  t.es = src(p.asel) - src(p.bsel);
  t.ed = dst(p.asel) - dst(p.bsel);
  t.ds = src(p.dsel);
  t.dd = dst(p.dsel);
  const int64_t far = (int64_t)1 << 40;
  t.zbias = p.ztst == 0 ? -far : (p.ztst == 1 ? far : (p.ztst == 2 ? 1 : 0));
}

// The pixel routine of the primitive's formats, tests and blend; with
// `avx2` the AVX2 routine that pixels() itself calls for the rows of an
// order-free primitive where the processor has AVX2, picked once.
PixelsFn pick_pixels(const Prep &p, bool avx2) {
  // The forms: 0 pixels(), 1 its PLAIN instance, 2 the AVX2 routine.
  const bool plain = !p.tme && !p.fge && !p.ate && !p.date;
#if defined(__x86_64__)
  const unsigned form = avx2 ? 2 : (plain ? 1 : 0);
#else
  (void)avx2;
  const unsigned form = plain ? 1 : 0;
#endif
  return by_pipeline<PixelsFn, 3>(
      p,
      [](auto f, auto z, auto abe, auto form) -> PixelsFn {
        constexpr int FMT = decltype(f)::value, ZF = decltype(z)::value;
        constexpr bool ABE = decltype(abe)::value;
        constexpr unsigned FORM = decltype(form)::value;
#if defined(__x86_64__)
        if constexpr (FORM == 2) return &pixels_avx2<FMT, ZF, ABE>;
#endif
        return &pixels<FMT, ZF, ABE, FORM == 1>;
      },
      form);
}

}  // namespace gsfast
}  // namespace plat
