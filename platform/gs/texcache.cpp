// Write tracking of local memory by page, and the cache of decoded texture
// copies that the samplers read with plain row-major addressing.
#include "platform/gs/texcache.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/gs/gs.h"
#include "platform/gs/gs_layout.h"

namespace plat {

namespace {

constexpr uint32_t kPages = 512;  // pages of 32 blocks (8 KB) in local memory
constexpr size_t kMaxEntries = 1024;

struct Entry {
  TexCopyKey key;
  std::vector<uint32_t> pal;  // the decoded CLUT entries it was made with
  uint64_t pal_id = 0;        // the request's pal_id they were last compared with
  uint32_t block_lo = 0, blocks = 0;
  uint64_t since = 0;   // serial when decoded (or when pixels started counting)
  bool current = false;  // data holds the texels as of `since`
  std::shared_ptr<std::vector<uint32_t>> data;
  int64_t pixels = 0;  // pixels drawn with the texture since `since`
  uint64_t used = 0;   // for least-recently-used eviction
};

struct TexCacheState {
  // Serial of the last write of every page; marks count up from 1.
  uint64_t serial = 0;
  uint64_t page_last[kPages] = {};
  uint64_t all_last = 0;    // serial of the last change of all memory
  uint64_t gen_placed = 0;  // gs_generation() after the last accounted change
  uint64_t note_serial = 0; // serial of the primitive being set up
  int64_t note_pixels = 0;  // its rectangle's pixels
  // The copies.
  TexCopyPolicy policy = TexCopyPolicy::Paying;
  uint64_t made = 0;
  std::map<uint64_t, Entry> entries;
  size_t bytes = 0;  // of the entries' data
  uint64_t tick = 0;
};
TexCacheState g_tc;

void mark_pages(uint32_t first, uint32_t count, uint64_t s) {
  if (count >= kPages) {
    g_tc.all_last = s;
    return;
  }
  for (uint32_t i = 0; i < count; i++) g_tc.page_last[(first + i) & (kPages - 1)] = s;
}

// Pages [first, first + count) of a block range.
void block_pages(uint32_t lo, uint32_t len, uint32_t &first, uint32_t &count) {
  if (len >= 16384) {
    first = 0;
    count = kPages;
    return;
  }
  first = (lo & 0x3FFF) >> 5;
  count = (((lo & 0x3FFF) + len - 1) >> 5) - first + 1;
}

// The latest serial any of the pages was written at; `now` tells whether
// the primitive being set up writes one of them.
uint64_t last_write(uint32_t lo, uint32_t len, bool &now) {
  uint32_t first, count;
  block_pages(lo, len, first, count);
  uint64_t m = g_tc.all_last;
  now = g_tc.all_last == g_tc.note_serial;
  for (uint32_t i = 0; i < std::min(count, kPages); i++) {
    uint64_t w = g_tc.page_last[(first + i) & (kPages - 1)];
    m = std::max(m, w);
    now = now || w == g_tc.note_serial;
  }
  return m;
}

// Writes nobody placed came before the primitive being set up: they count
// as a change of all memory just before it, so that a copy decoded for it
// now holds them (and is not decoded again at its next use).
void catch_up_unplaced() {
  if (gs_generation() == g_tc.gen_placed) return;
  g_tc.gen_placed = gs_generation();
  g_tc.all_last = std::max(g_tc.all_last, g_tc.note_serial - 1);
}

// The pages of the rectangle [x0, x1] x [y0, y1] (inside 0..2047) of a
// buffer, marked with serial s.
void mark_rect(uint32_t psm, uint32_t bp, uint32_t bw, int x0, int x1, int y0, int y1, uint64_t s) {
  GsSurface sf;
  if (!sf.init(psm, bp, bw)) return;
  BlockRange r = rect_blocks(sf, bp, x0, x1, y0, y1);
  uint32_t first, count;
  block_pages(r.lo, r.len, first, count);
  mark_pages(first, count, s);
}

uint64_t mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h * 0xFF51AFD7ED558CCDull;
}

uint64_t key_hash(const TexCopyKey &k) {
  uint64_t h = 1469598103934665603ull;
  for (uint64_t v : {(uint64_t)k.tbp, (uint64_t)k.tbw, (uint64_t)k.tpsm, (uint64_t)k.w, (uint64_t)k.h,
                     (uint64_t)k.texa, (uint64_t)k.npal, k.pal_hash})
    h = mix(h, v);
  return h;
}

bool same_key(const TexCopyKey &a, const TexCopyKey &b) {
  return a.tbp == b.tbp && a.tbw == b.tbw && a.tpsm == b.tpsm && a.w == b.w && a.h == b.h && a.texa == b.texa &&
         a.npal == b.npal && a.pal_hash == b.pal_hash;
}

void drop_data(Entry &e) {
  if (!e.data) return;
  g_tc.bytes -= e.data->size() * 4;
  e.data.reset();
  e.current = false;
}

// Makes room for `bytes` more, dropping the least recently used copies
// other than `keep`.
void make_room(size_t bytes, const Entry *keep) {
  while (g_tc.bytes + bytes > kTexCacheBytes) {
    Entry *lru = nullptr;
    for (auto &kv : g_tc.entries)
      if (kv.second.data && &kv.second != keep && (!lru || kv.second.used < lru->used)) lru = &kv.second;
    if (!lru) return;
    drop_data(*lru);
  }
}

}  // namespace

void gs_mem_written(uint32_t lo, uint32_t count) {
  uint32_t first, n;
  block_pages(lo, count, first, n);
  mark_pages(first, n, ++g_tc.serial);
}

void gs_mem_written_all() { g_tc.all_last = ++g_tc.serial; }

void gs_generation_accounted(uint64_t before) {
  if (g_tc.gen_placed == before) g_tc.gen_placed = gs_generation();
}

void gs_mem_written_rect(uint32_t psm, uint32_t bp, uint32_t bw, int x, int y, int w, int h) {
  BlockRange r;
  if (transfer_blocks(psm, bp, bw, x, y, w, h, r)) gs_mem_written(r.lo, r.len);
}

void gs_note_primitive(uint64_t prim, const GsVertex *const *v, int n) {
  uint64_t s = g_tc.note_serial = ++g_tc.serial;
  g_tc.note_pixels = 0;
  const GsContext &c = gs_state().ctx[(prim >> 9) & 1];
  uint32_t fpsm = (uint32_t)(c.frame >> 24) & 0x3F;
  if (fpsm != PSMCT32 && fpsm != PSMCT24 && fpsm != PSMCT16 && fpsm != PSMCT16S && fpsm != PSMZ32 &&
      fpsm != PSMZ24 && fpsm != PSMZ16 && fpsm != PSMZ16S)
    return;  // not drawn at all
  int64_t ofx = (int64_t)(c.xyoffset & 0xFFFF), ofy = (int64_t)((c.xyoffset >> 32) & 0xFFFF);
  int64_t minx = INT64_MAX, maxx = INT64_MIN, miny = INT64_MAX, maxy = INT64_MIN;
  for (int i = 0; i < n; i++) {
    minx = std::min<int64_t>(minx, v[i]->x - ofx);
    maxx = std::max<int64_t>(maxx, v[i]->x - ofx);
    miny = std::min<int64_t>(miny, v[i]->y - ofy);
    maxy = std::max<int64_t>(maxy, v[i]->y - ofy);
  }
  // Every path rounds a vertex to a pixel at most one above its 12.4
  // coordinate's whole part, and draws nothing outside the scissor.
  int64_t x0 = std::max<int64_t>(minx >> 4, (int64_t)(c.scissor & 0x7FF));
  int64_t x1 = std::min<int64_t>((maxx >> 4) + 1, (int64_t)((c.scissor >> 16) & 0x7FF));
  int64_t y0 = std::max<int64_t>(miny >> 4, (int64_t)((c.scissor >> 32) & 0x7FF));
  int64_t y1 = std::min<int64_t>((maxy >> 4) + 1, (int64_t)((c.scissor >> 48) & 0x7FF));
  if (x0 > x1 || y0 > y1) return;
  g_tc.note_pixels = (x1 - x0 + 1) * (y1 - y0 + 1);
  uint32_t fbw = (uint32_t)(c.frame >> 16) & 0x3F;
  mark_rect(fpsm, (uint32_t)(c.frame & 0x1FF) * 32, fbw, (int)x0, (int)x1, (int)y0, (int)y1, s);
  bool zte = (c.test >> 16) & 1, zmsk = (c.zbuf >> 32) & 1;
  if (zte && !zmsk) {
    uint32_t zpsm = 0x30 | ((uint32_t)(c.zbuf >> 24) & 0xF);
    if (zpsm != PSMZ32 && zpsm != PSMZ24 && zpsm != PSMZ16 && zpsm != PSMZ16S) zpsm = PSMZ32;
    mark_rect(zpsm, (uint32_t)(c.zbuf & 0x1FF) * 32, fbw, (int)x0, (int)x1, (int)y0, (int)y1, s);
  }
}

uint64_t texcache_hash(const uint32_t *v, uint32_t n) {
  uint64_t h = 0x84222325CBF29CE4ull;
  for (uint32_t i = 0; i < n; i++) h = mix(h, v[i]);
  return h;
}

TexCopy texcache_get(const TexCopyRequest &r) {
  if (g_tc.policy == TexCopyPolicy::Never) return {};
  catch_up_unplaced();
  const TexCopyKey &k = r.key;
  uint64_t h = key_hash(k);
  auto it = g_tc.entries.find(h);
  bool fresh = it == g_tc.entries.end() || !same_key(it->second.key, k) ||
               (it->second.pal_id != r.pal_id && k.npal &&
                std::memcmp(it->second.pal.data(), r.pal, (size_t)k.npal * 4) != 0);
  if (fresh && it == g_tc.entries.end() && g_tc.entries.size() >= kMaxEntries) {
    auto lru = g_tc.entries.begin();
    for (auto i = g_tc.entries.begin(); i != g_tc.entries.end(); ++i)
      if (i->second.used < lru->second.used) lru = i;
    drop_data(lru->second);
    g_tc.entries.erase(lru);
  }
  // What is decoded now holds the writes accepted so far, except those of
  // the primitive being set up, which it has not drawn yet.
  const uint64_t before_now = g_tc.note_serial - 1;
  Entry &e = g_tc.entries[h];
  if (fresh) {
    drop_data(e);
    e = Entry{};
    e.key = k;
    if (k.npal) e.pal.assign(r.pal, r.pal + k.npal);
    e.since = before_now;
  }
  e.pal_id = r.pal_id;
  e.block_lo = r.block_lo;
  e.blocks = r.blocks;
  e.used = ++g_tc.tick;
  bool now = false;
  if (last_write(r.block_lo, r.blocks, now) > e.since) {
    // Written since: the copy (or the count of pixels) starts anew.
    e.current = false;
    e.pixels = 0;
    e.since = before_now;
  }
  if (e.current) return TexCopy{e.data, false};
  // Drawn into by the primitive being set up: stale as soon as it is drawn.
  if (now) return {};
  // A copy pays once the pixels drawn with the texture since it last
  // changed (their rectangles' area) reach its texels: decoding a texel
  // costs about as much as one fetch from local memory, and a bilinear
  // pixel makes four.
  e.pixels += g_tc.note_pixels * (r.bilinear ? 4 : 1);
  size_t n = (size_t)(k.w + 1) * (k.h + 1) + kTexCopySpare;
  if (g_tc.policy == TexCopyPolicy::Paying && e.pixels < (int64_t)n) return {};
  if (n * 4 > kTexCacheBytes / 4) return {};
  // Storage of the old copy is reused unless a primitive still holds it.
  if (e.data && (e.data.use_count() > 1 || e.data->size() != n)) drop_data(e);
  if (!e.data) {
    make_room(n * 4, &e);
    e.data = std::make_shared<std::vector<uint32_t>>(n);
    g_tc.bytes += n * 4;
  }
  e.current = true;
  e.since = before_now;
  g_tc.made++;
  return TexCopy{e.data, true};
}

void texcache_set_policy(TexCopyPolicy p) { g_tc.policy = p; }
uint64_t texcache_copies_made() { return g_tc.made; }

}  // namespace plat
