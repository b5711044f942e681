#include "platform/display/display.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/ee/clock.h"
#include "platform/ee/intc.h"
#include "platform/ee/launcher.h"
#include "platform/ee/simd.h"
#include "platform/ee/trace.h"
#include "platform/gs/gs.h"
#include "platform/gs/gs_internal.h"
#include "platform/gs/gs_layout.h"
#include "platform/gs/gs_queue.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif
#ifdef ZUVO_HAVE_PNG
#include <png.h>
#endif
#ifdef ZUVO_HAVE_SDL2
#include <SDL.h>
#endif

namespace plat {
namespace {

struct DisplayState {
  bool running = false;
  bool pal = true;
  Nanos start = 0;
  uint64_t count = 0;   // vertical blanks since display_start
  uint64_t total = 0;   // vertical blanks since start-up (restarts go on counting)
  uint64_t event = 0;   // scheduled clock event
  Picture pic;
  uint64_t pic_gen = 0;  // GS generation of pic (0: none)
  bool stale = false;    // a blank passed at which the GS had changed and nobody looked
  bool reference = false;
  std::vector<int64_t> shots_done;
};
DisplayState g_d;

// One read circuit's geometry and its pixel at an output position.
struct Circuit {
  bool on = false;
  uint32_t bp = 0, bw = 0, psm = 0;
  int dbx = 0, dby = 0, dx = 0, dy = 0, magh = 1, magv = 1, w = 0, h = 0;
  void load(uint64_t dispfb, uint64_t display, bool enabled) {
    on = enabled;
    bp = (uint32_t)(dispfb & 0x1FF) * 32;
    bw = (uint32_t)(dispfb >> 9) & 0x3F;
    psm = (uint32_t)(dispfb >> 15) & 0x1F;
    dbx = (int)((dispfb >> 32) & 0x7FF);
    dby = (int)((dispfb >> 43) & 0x7FF);
    dx = (int)(display & 0xFFF);
    dy = (int)((display >> 12) & 0x7FF);
    magh = (int)((display >> 23) & 0xF) + 1;
    magv = (int)((display >> 27) & 3) + 1;
    w = (int)(((display >> 32) & 0xFFF) + 1) / magh;
    h = (int)(((display >> 44) & 0x7FF) + 1) / magv;
  }
  // Colour at the circuit's own pixel (x, y); false outside its area.
  bool pixel(int x, int y, uint32_t &rgba) const {
    if (!on || x < 0 || y < 0 || x >= w || y >= h) return false;
    uint32_t v = gs_read_pixel(psm, bp, bw, dbx + x, dby + y);
    switch (psm) {
      case PSMCT16: case PSMCT16S: case PSMZ16: case PSMZ16S:
        rgba = ((v & 0x1F) << 3) | (((v >> 5) & 0x1F) << 11) | (((v >> 10) & 0x1F) << 19) | ((v & 0x8000) ? 0x80000000u : 0);
        break;
      case PSMCT24: case PSMZ24: rgba = (v & 0xFFFFFF) | 0x80000000u; break;
      default: rgba = v; break;
    }
    return true;
  }
};

inline uint32_t mix(uint32_t a, uint32_t b, uint32_t alp) {
  uint32_t out = 0xFF000000u;
  for (int sh = 0; sh < 24; sh += 8) {
    uint32_t ca = (a >> sh) & 0xFF, cb = (b >> sh) & 0xFF;
    out |= ((ca * alp + cb * (255 - alp) + 127) / 255) << sh;
  }
  return out;
}

// The merge's settings as the registers stand: the switches of PMODE, the
// background colour, the two read circuits, the picture's size (the area of
// circuit 1, or of circuit 2 when only it is on) and where each circuit's
// own pixels lie in the picture (the other circuit is placed by its display
// position, converted to its own pixels).
struct Merge {
  bool en1, en2, mmod, slbg;
  uint32_t alp, bgc;
  Circuit c1, c2;
  int width, height;
  int ox1, oy1, ox2, oy2;
};

Merge merge_settings() {
  Merge m;
  uint64_t pmode = gs_priv_read(GS_PMODE);
  m.en1 = pmode & 1;
  m.en2 = (pmode >> 1) & 1;
  m.mmod = (pmode >> 5) & 1;
  m.slbg = (pmode >> 7) & 1;
  m.alp = (uint32_t)(pmode >> 8) & 0xFF;
  uint64_t bg = gs_priv_read(GS_BGCOLOR);
  m.bgc = (uint32_t)(bg & 0xFFFFFF) | 0xFF000000u;
  Circuit &c1 = m.c1, &c2 = m.c2;
  c1.load(gs_priv_read(GS_DISPFB1), gs_priv_read(GS_DISPLAY1), m.en1);
  c2.load(gs_priv_read(GS_DISPFB2), gs_priv_read(GS_DISPLAY2), m.en2);
  const Circuit &ref = m.en1 || !m.en2 ? c1 : c2;
  m.width = std::max(ref.w, 0);
  m.height = std::max(ref.h, 0);
  m.ox1 = (ref.dx - c1.dx) / c1.magh;
  m.oy1 = (ref.dy - c1.dy) / c1.magv;
  m.ox2 = (ref.dx - c2.dx) / c2.magh;
  m.oy2 = (ref.dy - c2.dy) / c2.magv;
  return m;
}

// The reference merge: every output pixel through the layout function.
void compose_reference(const Merge &m, Picture &pic) {
  pic.width = m.width;
  pic.height = m.height;
  pic.rgba.assign((size_t)pic.width * pic.height, m.bgc);
  for (int y = 0; y < pic.height; y++) {
    for (int x = 0; x < pic.width; x++) {
      uint32_t p1 = 0, p2 = 0;
      bool h1 = m.c1.pixel(x + m.ox1, y + m.oy1, p1);
      bool h2 = m.c2.pixel(x + m.ox2, y + m.oy2, p2);
      uint32_t under = m.slbg ? m.bgc : (h2 ? p2 : m.bgc);
      uint32_t out;
      if (!m.en1) out = under;
      else if (!h1) out = under;
      else out = mix(p1, under, m.mmod ? (p1 >> 24) : m.alp);
      pic.rgba[(size_t)y * pic.width + x] = out | 0xFF000000u;
    }
  }
}

// Colour of a stored pixel of a read circuit's format as the picture has it.
template <int BITS>
inline uint32_t circuit_rgba(uint32_t a) {
  if (BITS == 16) {
    uint16_t v;
    std::memcpy(&v, g_gs_mem + (size_t)a * 2, 2);
    return ((v & 0x1Fu) << 3) | (((v >> 5) & 0x1Fu) << 11) | (((v >> 10) & 0x1Fu) << 19) | ((v & 0x8000) ? 0x80000000u : 0);
  }
  uint32_t v;
  std::memcpy(&v, g_gs_mem + (size_t)a * 4, 4);
  return BITS == 24 ? (v & 0xFFFFFF) | 0x80000000u : v;
}

// Bands of eight buffer rows (one block high) decoded lately, a block at a
// time in memory order; the two read circuits often show one buffer a line
// apart (a flicker filter), so each band is read once.
struct BandCache {
  struct Entry {
    bool valid = false;
    uint32_t psm = 0, bp = 0, bw = 0;
    int y0 = 0, x0 = 0, n = 0;
    std::vector<uint32_t> px;  // [8][n]
  };
  Entry e[2];
  int next = 0;
};

// A block of a band cut by the band's range (or by the wrap at 2048):
// pixel by pixel.
template <int BITS>
void decode_cut(const GsSurface &s, BandCache::Entry &e, int xb) {
  constexpr int bw = BITS == 16 ? 16 : 8;
  int x1 = e.x0 + e.n;
  for (int y = 0; y < 8; y++) {
    GsSurface::Row row = s.row(e.y0 + y);
    for (int x = std::max(xb, e.x0); x < std::min(xb + bw, x1); x++)
      e.px[(size_t)y * e.n + (size_t)(x - e.x0)] = circuit_rgba<BITS>(row.addr(x));
  }
}

#if defined(__x86_64__)
// Whether the block layout of the surface is the one decode_band_avx2
// takes apart with shuffles: four columns of two rows, each column 64 bytes;
// in a 32-bit column the pixels x, x + 1 of row r are the units
// 4 (x / 2) + 2 r and one more, in a 16-bit column pixel x of row r is unit
// 8 (x % 8 / 2) + 4 r + x / 8 + 2 (x % 2).
template <int BITS>
bool columns_as_shuffled(const GsSurface &s) {
  constexpr int bw = BITS == 16 ? 16 : 8, per_block = BITS == 16 ? 128 : 64;
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < bw; x++) {
      uint32_t got = s.tab[((uint32_t)y << s.xs) | (uint32_t)x] & (per_block - 1);
      int c = y >> 1, r = y & 1;
      uint32_t want = BITS == 16 ? (uint32_t)(32 * c + 8 * ((x & 7) >> 1) + 4 * r + (x >> 3) + 2 * (x & 1))
                                 : (uint32_t)(16 * c + 4 * (x >> 1) + 2 * r + (x & 1));
      if (got != want) return false;
    }
  return true;
}

// Eight 16-bit pixels to the picture's colours (circuit_rgba<16>).
__attribute__((target("avx2"))) inline __m256i to_rgba16(__m128i h) {
  const __m256i m5 = _mm256_set1_epi32(0x1F);
  __m256i v = _mm256_cvtepu16_epi32(h);
  __m256i r = _mm256_slli_epi32(_mm256_and_si256(v, m5), 3);
  __m256i g = _mm256_slli_epi32(_mm256_and_si256(_mm256_srli_epi32(v, 5), m5), 11);
  __m256i b = _mm256_slli_epi32(_mm256_and_si256(_mm256_srli_epi32(v, 10), m5), 19);
  __m256i a = _mm256_slli_epi32(_mm256_and_si256(v, _mm256_set1_epi32(0x8000)), 16);
  return _mm256_or_si256(_mm256_or_si256(r, g), _mm256_or_si256(b, a));
}
// Eight 32-bit or 24-bit pixels likewise.
template <int BITS>
__attribute__((target("avx2"))) inline __m256i to_rgba32(__m128i lo, __m128i hi) {
  __m256i v = _mm256_set_m128i(hi, lo);
  if (BITS == 24) v = _mm256_or_si256(_mm256_and_si256(v, _mm256_set1_epi32(0xFFFFFF)), _mm256_set1_epi32(INT32_MIN));
  return v;
}

// decode_band with each whole block's columns loaded as they lie in memory
// and put into picture order by shuffles, then converted eight pixels at a
// time.
template <int BITS>
__attribute__((target("avx2"))) void decode_band_avx2(const GsSurface &s, BandCache::Entry &e) {
  constexpr int bw = BITS == 16 ? 16 : 8, per_block = BITS == 16 ? 128 : 64;
  int x1 = e.x0 + e.n;
  // Halfwords of a 16-byte chunk to 0 2 1 3 4 6 5 7: the pairs that belong
  // to row 0 left, row 0 right, row 1 left, row 1 right.
  const __m128i order = _mm_setr_epi8(0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15);
  for (int xb = e.x0 & ~(bw - 1); xb < x1; xb += bw) {
    if (!(xb >= e.x0 && xb + bw <= x1 && ((xb ^ (xb + bw - 1)) & ~2047) == 0)) {
      decode_cut<BITS>(s, e, xb);
      continue;
    }
    uint32_t base = s.addr(xb, e.y0) & ~(uint32_t)(per_block - 1);
    const uint8_t *mem = g_gs_mem + (size_t)base * (BITS == 16 ? 2 : 4);
    uint32_t *dst = e.px.data() + (xb - e.x0);
    for (int c = 0; c < 4; c++) {
      const __m128i *col = reinterpret_cast<const __m128i *>(mem + 64 * c);
      __m128i c0 = _mm_loadu_si128(col), c1 = _mm_loadu_si128(col + 1), c2 = _mm_loadu_si128(col + 2),
              c3 = _mm_loadu_si128(col + 3);
      uint32_t *row0 = dst + (size_t)(2 * c) * e.n, *row1 = row0 + e.n;
      if (BITS == 16) {
        c0 = _mm_shuffle_epi8(c0, order);
        c1 = _mm_shuffle_epi8(c1, order);
        c2 = _mm_shuffle_epi8(c2, order);
        c3 = _mm_shuffle_epi8(c3, order);
        // Transpose the four chunks' four pairs.
        __m128i t0 = _mm_unpacklo_epi32(c0, c1), t1 = _mm_unpacklo_epi32(c2, c3);
        __m128i t2 = _mm_unpackhi_epi32(c0, c1), t3 = _mm_unpackhi_epi32(c2, c3);
        __m128i r0l = _mm_unpacklo_epi64(t0, t1), r0r = _mm_unpackhi_epi64(t0, t1);
        __m128i r1l = _mm_unpacklo_epi64(t2, t3), r1r = _mm_unpackhi_epi64(t2, t3);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(row0), to_rgba16(r0l));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(row0 + 8), to_rgba16(r0r));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(row1), to_rgba16(r1l));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(row1 + 8), to_rgba16(r1r));
      } else {
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(row0),
                            to_rgba32<BITS>(_mm_unpacklo_epi64(c0, c1), _mm_unpacklo_epi64(c2, c3)));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(row1),
                            to_rgba32<BITS>(_mm_unpackhi_epi64(c0, c1), _mm_unpackhi_epi64(c2, c3)));
      }
    }
  }
}
#endif

template <int BITS>
void decode_band(const GsSurface &s, BandCache::Entry &e) {
#if defined(__x86_64__)
  if (simd_avx2() && columns_as_shuffled<BITS>(s)) {
    decode_band_avx2<BITS>(s, e);
    return;
  }
#endif
  constexpr int bw = BITS == 16 ? 16 : 8, per_block = BITS == 16 ? 128 : 64;
  // Where each unit of a block lies in it (the same for every block).
  uint32_t at[per_block];  // [unit] offset in the band's pixels
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < bw; x++) {
      uint32_t off = s.tab[((uint32_t)y << s.xs) | (uint32_t)x] & (per_block - 1);
      at[off] = (uint32_t)y * (uint32_t)e.n + (uint32_t)x;
    }
  int x1 = e.x0 + e.n;
  for (int xb = e.x0 & ~(bw - 1); xb < x1; xb += bw) {
    uint32_t base = s.addr(xb, e.y0) & ~(uint32_t)(per_block - 1);
    bool whole = xb >= e.x0 && xb + bw <= x1 && ((xb ^ (xb + bw - 1)) & ~2047) == 0;
    if (!whole) {
      decode_cut<BITS>(s, e, xb);
      continue;
    }
    uint32_t *dst = e.px.data() + (xb - e.x0);
    for (int j = 0; j < per_block; j++) dst[at[j]] = circuit_rgba<BITS>(base + (uint32_t)j);
  }
}

// The part of picture row y that circuit c covers: [lo, hi) in picture x,
// empty when the circuit is off or does not reach the row. Returns its
// pixels from lo on, decoding the band when it is not at hand; the band
// entry it comes from is `used`, and an entry named by `keep` is not
// replaced (the other circuit's row of this picture row lies there).
const uint32_t *read_circuit(BandCache &cache, const Circuit &c, const GsSurface &s, int ox, int oy, int y,
                             int width, int keep, int &used, int &lo, int &hi) {
  lo = hi = 0;
  used = -1;
  int cy = y + oy;
  if (!c.on || cy < 0 || cy >= c.h) return nullptr;
  lo = std::max(0, -ox);
  hi = std::min(width, c.w - ox);
  if (lo >= hi) {
    lo = hi = 0;
    return nullptr;
  }
  int n = hi - lo, bx = (c.dbx + lo + ox) & 2047, by = (c.dby + cy) & 2047;
  int band = by & ~7;
  for (int k = 0; k < 2; k++) {
    const BandCache::Entry &e = cache.e[k];
    if (e.valid && e.psm == c.psm && e.bp == c.bp && e.bw == c.bw && e.y0 == band && bx >= e.x0 &&
        bx + n <= e.x0 + e.n) {
      used = k;
      return e.px.data() + (size_t)(by - band) * e.n + (bx - e.x0);
    }
  }
  if (cache.next == keep) cache.next ^= 1;
  used = cache.next;
  BandCache::Entry &e = cache.e[used];
  cache.next ^= 1;
  e.valid = true;
  e.psm = c.psm;
  e.bp = c.bp;
  e.bw = c.bw;
  e.y0 = band;
  e.x0 = bx;
  e.n = n;
  e.px.resize((size_t)n * 8);
  switch (s.psm) {
    case PSMCT16: case PSMCT16S: decode_band<16>(s, e); break;
    case PSMCT24: decode_band<24>(s, e); break;
    default: decode_band<32>(s, e); break;
  }
  return e.px.data() + (size_t)(by - band) * e.n;
}

// Circuit 1's pixels over what lies under them with a fixed weight: per
// channel (a * alp + b * (255 - alp) + 127) / 255, red with blue and green
// with alpha in 16-bit lanes of one word (a lane's sum stays below 65536).
// x / 255 is (x + 1 + (x >> 8)) >> 8 for every x below 65536 - 255.
inline __attribute__((always_inline)) void mix_row_body(uint32_t *__restrict out, const uint32_t *__restrict p,
                                                        int n, uint32_t alp) {
  const uint32_t m = 0x00FF00FFu, wa = alp, wb = 255 - alp;
  auto div255 = [m](uint32_t x) { return ((x + 0x00010001u + ((x >> 8) & m)) >> 8) & m; };
  for (int x = 0; x < n; x++) {
    uint32_t p1 = p[x], under = out[x];
    uint32_t rb = div255((p1 & m) * wa + (under & m) * wb + 0x007F007Fu);
    uint32_t g = div255(((p1 >> 8) & 0xFF) * wa + ((under >> 8) & 0xFF) * wb + 0x7Fu);
    out[x] = 0xFF000000u | rb | (g << 8);
  }
}

#if defined(__x86_64__)
// The same loop in AVX2 registers (the compiler vectorises it either way).
__attribute__((target("avx2"))) void mix_row_avx2(uint32_t *__restrict out, const uint32_t *__restrict p, int n,
                                                  uint32_t alp) {
  mix_row_body(out, p, n, alp);
}
#endif
void mix_row(uint32_t *__restrict out, const uint32_t *__restrict p, int n, uint32_t alp) {
#if defined(__x86_64__)
  if (simd_avx2()) {
    mix_row_avx2(out, p, n, alp);
    return;
  }
#endif
  mix_row_body(out, p, n, alp);
}

// Circuit 2's pixels, made opaque.
void opaque_row(uint32_t *__restrict out, const uint32_t *__restrict p, int n) {
  for (int x = 0; x < n; x++) out[x] = p[x] | 0xFF000000u;
}

// The merge a picture row at a time from bands decoded a block at a time
// through the page tables; the same picture as compose_reference.
void compose(Picture &pic) {
  const Merge m = merge_settings();
  GsSurface s1, s2;
  // Read formats other than the colour formats: the reference handles them.
  auto colour = [](uint32_t psm) {
    return psm == PSMCT32 || psm == PSMCT24 || psm == PSMCT16 || psm == PSMCT16S;
  };
  if (g_d.reference || (m.c1.on && !colour(m.c1.psm)) || (m.c2.on && !colour(m.c2.psm))) {
    compose_reference(m, pic);
    return;
  }
  if (m.c1.on) s1.init(m.c1.psm, m.c1.bp, m.c1.bw);
  if (m.c2.on) s2.init(m.c2.psm, m.c2.bp, m.c2.bw);
  pic.width = m.width;
  pic.height = m.height;
  pic.rgba.resize((size_t)pic.width * pic.height);
  // The bands' storage is kept from picture to picture; their contents are
  // not (memory changes between pictures).
  static BandCache cache;
  for (BandCache::Entry &e : cache.e) e.valid = false;
  cache.next = 0;
  bool fixed = !m.mmod;
  for (int y = 0; y < pic.height; y++) {
    uint32_t *out = pic.rgba.data() + (size_t)y * pic.width;
    int lo1, hi1, lo2, hi2, used1, used2;
    const uint32_t *r1 = read_circuit(cache, m.c1, s1, m.ox1, m.oy1, y, pic.width, -1, used1, lo1, hi1);
    const uint32_t *r2 = read_circuit(cache, m.c2, s2, m.ox2, m.oy2, y, pic.width, used1, used2, lo2, hi2);
    // What lies under circuit 1: the background, or circuit 2 where it reaches.
    if (m.slbg || lo2 >= hi2) {
      std::fill_n(out, pic.width, m.bgc);
    } else {
      std::fill_n(out, lo2, m.bgc);
      opaque_row(out + lo2, r2, hi2 - lo2);
      std::fill_n(out + hi2, pic.width - hi2, m.bgc);
    }
    if (!m.en1 || lo1 >= hi1) continue;
    if (fixed) mix_row(out + lo1, r1, hi1 - lo1, m.alp);
    else
      for (int x = lo1; x < hi1; x++) out[x] = mix(r1[x - lo1], out[x], r1[x - lo1] >> 24);
  }
}

#ifdef ZUVO_HAVE_SDL2
struct Window {
  SDL_Window *win = nullptr;
  SDL_Renderer *ren = nullptr;
  SDL_Texture *tex = nullptr;
  int tw = 0, th = 0;
  uint64_t shown_gen = 0;
};
Window g_w;

// Closing the window or pressing Escape ends the run after its frame (the
// key is no part of the controller's keyboard map).
void window_pump() {
  SDL_Event e;
  while (SDL_PollEvent(&e))
    if (e.type == SDL_QUIT || (e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_ESCAPE)) request_quit();
}

void window_open() {
  if (g_w.win) return;
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    std::fprintf(stderr,
                 "zuvo: no display (DISPLAY and WAYLAND_DISPLAY are not set); running headless, without a "
                 "window\n");
    return;
  }
  // Threads that the window library or its graphics driver start leave the
  // stop signals to the main thread.
  const StopSignalsBlocked block;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "display: no window (%s); running headless\n", SDL_GetError());
    return;
  }
  bool wide = plat_options().aspect == 1;
  g_w.win = SDL_CreateWindow("zuvo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, wide ? 854 : 640, 480,
                             SDL_WINDOW_RESIZABLE);
  if (g_w.win) g_w.ren = SDL_CreateRenderer(g_w.win, -1, 0);
  if (!g_w.win || !g_w.ren) {
    std::fprintf(stderr, "display: no window (%s); running headless\n", SDL_GetError());
    if (g_w.win) SDL_DestroyWindow(g_w.win);
    g_w = Window{};
    return;
  }
  add_pump_hook(window_pump);
}

bool window_is_open() { return g_w.ren != nullptr; }

void window_present(const Picture &pic, uint64_t gen) {
  if (!g_w.ren || pic.width <= 0 || pic.height <= 0 || gen == g_w.shown_gen) return;
  g_w.shown_gen = gen;
  if (!g_w.tex || g_w.tw != pic.width || g_w.th != pic.height) {
    if (g_w.tex) SDL_DestroyTexture(g_w.tex);
    g_w.tex = SDL_CreateTexture(g_w.ren, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, pic.width, pic.height);
    g_w.tw = pic.width;
    g_w.th = pic.height;
    if (!g_w.tex) return;
  }
  SDL_UpdateTexture(g_w.tex, nullptr, pic.rgba.data(), pic.width * 4);
  int ww = 0, wh = 0;
  SDL_GetRendererOutputSize(g_w.ren, &ww, &wh);
  // Keep the picture's aspect (4:3, or 16:9 for a wide screen) inside the window.
  double aspect = plat_options().aspect == 1 ? 16.0 / 9.0 : 4.0 / 3.0;
  int dw = ww, dh = (int)(ww / aspect);
  if (dh > wh) {
    dh = wh;
    dw = (int)(wh * aspect);
  }
  SDL_Rect dst{(ww - dw) / 2, (wh - dh) / 2, dw, dh};
  SDL_SetRenderDrawColor(g_w.ren, 0, 0, 0, 255);
  SDL_RenderClear(g_w.ren);
  SDL_RenderCopy(g_w.ren, g_w.tex, nullptr, &dst);
  SDL_RenderPresent(g_w.ren);
}
#else
void window_open() {}
bool window_is_open() { return false; }
void window_present(const Picture &, uint64_t) {}
#endif

Nanos blank_time(uint64_t n) {
  // 50 Hz, or 60000/1001 Hz, from the start without accumulated rounding.
  if (g_d.pal) return g_d.start + n * (kNanosPerSecond / 50);
  return g_d.start + n * 50050000ull / 3ull;
}

// Writes the current picture as a screenshot, creating the --shot-dir
// folder when it does not exist yet. A picture that cannot be written ends
// the run as the other outputs do (status 3), with no part of it left.
void write_shot(const std::string &path) {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::path(path).parent_path();
  if (!dir.empty()) std::filesystem::create_directories(dir, ec);
  if (!display_write_png(path, display_picture()))
    fatal(("zuvo: cannot write the picture '" + path + "': " + std::strerror(errno)).c_str());
}

void take_due_shots() {
  const PlatformOptions &o = plat_options();
  if (o.shot_frames.empty() && o.shot_blanks.empty()) return;
  int64_t frame = frame_count();
  for (int64_t f : o.shot_frames) {
    if (f > frame || std::find(g_d.shots_done.begin(), g_d.shots_done.end(), f) != g_d.shots_done.end()) continue;
    g_d.shots_done.push_back(f);
    write_shot(display_shot_path(f));
  }
  for (int64_t b : o.shot_blanks)
    if ((uint64_t)b == g_d.total) write_shot(display_blank_shot_path(b));
}

void on_vblank(void *) {
  g_d.count++;
  g_d.total++;
  if (trace_on()) trace("display", "vblank %llu", (unsigned long long)g_d.total);
  g_d.event = clock_schedule(blank_time(g_d.count + 1), on_vblank, nullptr);
  gs_csr_vblank();
  intc_raise(INTC_VBLANK_S);
  // The picture of this blank (after the program's callback has flipped),
  // merged only when something looks at it: the window now, a screenshot
  // due at this blank, or display_picture() later.
  if (g_d.pic_gen != gs_generation()) {
    if (window_is_open()) display_capture();
    else g_d.stale = true;
  }
  take_due_shots();
  if (window_is_open()) window_present(g_d.pic, g_d.pic_gen);
}

}  // namespace

const Picture &display_capture() {
  gs_queue_flush();
  compose(g_d.pic);
  g_d.pic_gen = gs_generation();
  g_d.stale = false;
  return g_d.pic;
}

const Picture &display_picture() {
  if (g_d.pic_gen == 0 || g_d.stale) display_capture();
  return g_d.pic;
}

void display_set_reference(bool on) { g_d.reference = on; }

void display_start(bool pal) {
  gs_set_raster_threads((int)plat_options().draw_threads);
  if (g_d.running) clock_cancel(g_d.event);
  g_d.running = true;
  g_d.pal = pal;
  g_d.start = clock_now();
  g_d.count = 0;
  g_d.event = clock_schedule(blank_time(1), on_vblank, nullptr);
  if (!plat_options().headless) window_open();
}

void display_stop() {
  if (g_d.running) clock_cancel(g_d.event);
  g_d.running = false;
}

bool display_pal() { return g_d.pal; }
uint64_t display_vblank_count() { return g_d.count; }
uint64_t display_vblank_total() { return g_d.total; }

namespace {
std::string shot_file(const char *kind, int64_t n) {
  char name[48];
  std::snprintf(name, sizeof name, "%s%06lld.png", kind, (long long)n);
  std::string dir = plat_options().shot_dir.empty() ? "." : plat_options().shot_dir;
  return dir + "/" + name;
}
}  // namespace

std::string display_shot_path(int64_t frame) { return shot_file("frame", frame); }
std::string display_blank_shot_path(int64_t blank) { return shot_file("blank", blank); }

#ifdef ZUVO_HAVE_PNG
namespace {
// libpng's failures end the write without a message of its own; the error
// number of the failed call is kept for the caller's (outside the frame
// that the failure jumps back to).
int g_png_errno = 0;
[[noreturn]] void png_failed(png_structp png, png_const_charp) {
  if (!g_png_errno) g_png_errno = errno ? errno : EIO;
  png_longjmp(png, 1);
}
void png_warned(png_structp, png_const_charp) {}
}  // namespace
#endif

bool display_write_png(const std::string &path, const Picture &pic) {
#ifdef ZUVO_HAVE_PNG
  if (pic.width <= 0 || pic.height <= 0) {
    errno = EINVAL;
    return false;
  }
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // What was written of a picture that fails goes: no part of one is left.
  auto failed = [&](int err) {
    std::fclose(f);
    std::remove(path.c_str());
    errno = err ? err : EIO;
    return false;
  };
  std::vector<png_byte> row((size_t)pic.width * 3);
  errno = 0;
  g_png_errno = 0;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, png_warned);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return failed(g_png_errno ? g_png_errno : ENOMEM);
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, (png_uint_32)pic.width, (png_uint_32)pic.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < pic.height; y++) {
    for (int x = 0; x < pic.width; x++) {
      uint32_t v = pic.at(x, y);
      row[(size_t)x * 3] = (png_byte)v;
      row[(size_t)x * 3 + 1] = (png_byte)(v >> 8);
      row[(size_t)x * 3 + 2] = (png_byte)(v >> 16);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fflush(f) != 0 || std::ferror(f)) return failed(errno);
  if (std::fclose(f) != 0) {
    const int err = errno;
    std::remove(path.c_str());
    errno = err;
    return false;
  }
  return true;
#else
  (void)path;
  (void)pic;
  errno = ENOSYS;
  return false;
#endif
}

}  // namespace plat
