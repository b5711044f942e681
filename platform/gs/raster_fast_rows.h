// Attribute planes of the GS rasteriser's fast paths evaluated along a
// row of pixels (internal to platform/gs; see raster_fast.h): depth,
// colour, fog and texel coordinates.
#pragma once
#include <algorithm>
#include <cstdint>

#include "platform/ee/simd.h"
#include "platform/gs/raster_fast.h"

namespace plat {
namespace gsfast {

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
inline void finish_span(const Prep &p, int n, double *S, double *T, const double *Q) {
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
__attribute__((target("avx2"))) inline int plane_row_depth_avx2(const Plane &pl, double dyy, int n, double x0,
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
__attribute__((target("avx2"))) inline int plane_row_clamp255_avx2(const Plane &pl, double dyy, int n, double x0,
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
// floor_fast on four lanes: NaN to 0 and the clamp as floor2 does them,
// then the floor rounded in the register (exact, as is the conversion of
// the whole number it gives) instead of truncated and corrected.
__attribute__((target("avx2"))) inline __m128i floor4(__m256d v) {
  v = _mm256_and_pd(v, _mm256_cmp_pd(v, v, _CMP_ORD_Q));
  v = _mm256_min_pd(v, _mm256_set1_pd(1073741824.0));
  v = _mm256_max_pd(v, _mm256_set1_pd(-1073741824.0));
  return _mm256_cvttpd_epi32(_mm256_round_pd(v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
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

// AVX-512 forms of plane_x4, recip4 and floor4 on eight lanes.
__attribute__((target("avx512f,avx2"))) inline __m512d plane_x8(__m512d a0, __m512d dx, __m512d dy, __m512d rx) {
  return _mm512_add_pd(_mm512_add_pd(a0, _mm512_mul_pd(dx, rx)), dy);
}
__attribute__((target("avx512f,avx2"))) inline __m512d recip8(__m512d q) {
  return _mm512_maskz_div_pd(_mm512_cmp_pd_mask(q, _mm512_setzero_pd(), _CMP_NEQ_UQ), _mm512_set1_pd(1.0), q);
}
// (The masked forms with every lane set: the plain ones start from an
// undefined register that the compiler warns about.)
__attribute__((target("avx512f,avx2"))) inline __m256i floor8(__m512d v) {
  const __mmask8 all = 0xFF;
  v = _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(v, v, _CMP_ORD_Q), v);
  v = _mm512_mask_min_pd(v, all, v, _mm512_set1_pd(1073741824.0));
  v = _mm512_mask_max_pd(v, all, v, _mm512_set1_pd(-1073741824.0));
  v = _mm512_mask_roundscale_pd(v, all, v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
  return _mm512_mask_cvttpd_epi32(_mm256_setzero_si256(), all, v);
}

// coords_row_avx2 eight lanes at a time in AVX-512 registers: per lane the
// same double operations in the same order (x0 + 16 i + 16 k is exact, as
// every value is a small integer, however it is grouped); the last group of
// four through coords_row_avx2's step. Returns how many it made (a
// multiple of four).
template <bool FST, bool LINEAR>
__attribute__((target("avx512f,avx2"))) int coords_row_avx512(const Prep &p, const Plane &ps, const Plane &pt,
                                                              const Plane &pq, double sy, double ty, double qy, int n,
                                                              double x0, int32_t *IU, int32_t *IV) {
  const __m512d sa = _mm512_set1_pd(ps.a0), sdx = _mm512_set1_pd(ps.dx), sdy = _mm512_set1_pd(sy);
  const __m512d ta = _mm512_set1_pd(pt.a0), tdx = _mm512_set1_pd(pt.dx), tdy = _mm512_set1_pd(ty);
  const __m512d qa = _mm512_set1_pd(pq.a0), qdx = _mm512_set1_pd(pq.dx), qdy = _mm512_set1_pd(qy);
  const __m512d vtw = _mm512_set1_pd(p.tw), vth = _mm512_set1_pd(p.th);
  const __m512d steps = _mm512_setr_pd(0.0, 16.0, 32.0, 48.0, 64.0, 80.0, 96.0, 112.0);
  const __m512d half = _mm512_set1_pd(0.5), sixteen = _mm512_set1_pd(16.0);
  const bool flat = !FST && flat_q(pq);
  const __m512d iq_flat =
      flat ? recip8(plane_x8(qa, qdx, qdy, _mm512_add_pd(_mm512_set1_pd(x0), steps))) : _mm512_setzero_pd();
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m512d rx = _mm512_add_pd(_mm512_set1_pd(x0 + 16.0 * i), steps);
    __m512d s = plane_x8(sa, sdx, sdy, rx), t = plane_x8(ta, tdx, tdy, rx);
    if (!FST) {
      const __m512d iq = flat ? iq_flat : recip8(plane_x8(qa, qdx, qdy, rx));
      s = _mm512_mul_pd(_mm512_mul_pd(s, iq), vtw);
      t = _mm512_mul_pd(_mm512_mul_pd(t, iq), vth);
    }
    if (LINEAR) {
      s = _mm512_mul_pd(_mm512_sub_pd(s, half), sixteen);
      t = _mm512_mul_pd(_mm512_sub_pd(t, half), sixteen);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(IU + i), floor8(s));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(IV + i), floor8(t));
  }
  if (i + 4 <= n) {
    const Plane4 sc{_mm256_set1_pd(ps.a0), _mm256_set1_pd(ps.dx), _mm256_set1_pd(sy)};
    const Plane4 tc{_mm256_set1_pd(pt.a0), _mm256_set1_pd(pt.dx), _mm256_set1_pd(ty)};
    const Plane4 qc{_mm256_set1_pd(pq.a0), _mm256_set1_pd(pq.dx), _mm256_set1_pd(qy)};
    const __m256d iq4 = flat ? recip4(plane_x4(qc.a0, qc.dx, qc.dy, x0, 0)) : _mm256_setzero_pd();
    texel_ints_x4<FST, LINEAR>(sc, tc, qc, _mm256_set1_pd(p.tw), _mm256_set1_pd(p.th), x0, i, IU, IV,
                               flat ? &iq4 : nullptr);
    i += 4;
  }
  return i;
}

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

}  // namespace gsfast
}  // namespace plat
