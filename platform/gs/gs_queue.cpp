// The queue of order-free primitives and its drawing in bands (see
// gs_queue.h).
#include "platform/gs/gs_queue.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gs/gs_bands.h"

namespace plat {
namespace {

// Rows of a band. A band of 8 rows starting at a multiple of 8 holds whole
// blocks of every frame and depth format.
constexpr int kBandRows = 8;
constexpr int kBands = 2048 / kBandRows;
constexpr size_t kMaxEntries = 4096;
constexpr size_t kArenaBytes = size_t(8) << 20;
// Room that an admitted primitive may take in the arena.
constexpr size_t kEntryRoom = size_t(64) << 10;
constexpr int kWords = 16384 / 64;

// Which of the 16384 blocks of local memory a set of rectangles reaches.
struct Blocks {
  uint64_t w[kWords];
  void clear() { std::memset(w, 0, sizeof w); }
  // Calls f(word, mask) for the words of blocks [a, b) (0 <= a < b <= 16384).
  template <class F>
  static bool each(uint32_t a, uint32_t b, F f) {
    while (a < b) {
      uint32_t i = a >> 6, lo = a & 63, n = std::min<uint32_t>(64 - lo, b - a);
      uint64_t m = (n == 64 ? ~0ull : ((1ull << n) - 1)) << lo;
      if (f(i, m)) return true;
      a += n;
    }
    return false;
  }
  template <class F>
  static bool range(const BlockRange &r, F f) {
    if (r.len == 0) return false;
    if (r.all()) return each(0, 16384, f);
    uint32_t end = r.lo + r.len;
    if (end <= 16384) return each(r.lo, end, f);
    return each(r.lo, 16384, f) || each(0, end - 16384, f);
  }
  void mark(const BlockRange &r) {
    range(r, [&](uint32_t i, uint64_t m) {
      w[i] |= m;
      return false;
    });
  }
  bool any(const BlockRange &r) const {
    return range(r, [&](uint32_t i, uint64_t m) { return (w[i] & m) != 0; });
  }
};

struct Entry {
  GsRowsFn fn;
  const void *obj;
  int y0, y1;
};

struct Queue {
  std::vector<Entry> entries;
  std::vector<uint32_t> band[kBands];  // entries reaching each band, in order
  std::vector<int> used;               // bands with entries, in no particular order
  std::unique_ptr<uint8_t[]> arena;
  size_t top = 0;
  const void *kept = nullptr;
  size_t kept_bytes = 0;
  std::vector<std::shared_ptr<const void>> held;  // gs_queue_hold
  // The buffers of the queued primitives: one frame and one depth buffer,
  // and the blocks [lo, hi) their rectangles reach without wrapping.
  GsBufferUse f, z;
  Blocks fbits, zbits, tbits;
  int ymin = 0, ymax = 0;
};

Queue &queue() {
  static Queue *q = [] {
    Queue *n = new Queue;  // kept to the end: helper threads may outlive static destruction
    n->arena.reset(new uint8_t[kArenaBytes]);
    n->fbits.clear();
    n->zbits.clear();
    n->tbits.clear();
    return n;
  }();
  return *q;
}

bool g_single = false;
uint64_t g_draws = 0;

// The buffer's blocks joined with another use of the same buffer, when the
// two together still cannot meet through the wrap of local memory.
bool joins(const GsBufferUse &q, const GsBufferUse &u) {
  if (!q.on || !u.on) return true;
  if (q.key != u.key) return false;
  return std::max(q.hi, u.hi) - std::min(q.lo, u.lo) <= 16384;
}

void join(GsBufferUse &q, const GsBufferUse &u) {
  if (!u.on) return;
  if (!q.on) {
    q = u;
    return;
  }
  q.lo = std::min(q.lo, u.lo);
  q.hi = std::max(q.hi, u.hi);
}

}  // namespace

GsBufferUse gs_buffer_use(const GsSurface &s, uint32_t bp, uint32_t bw, int x0, int x1, int y0, int y1) {
  GsBufferUse u;
  u.on = true;
  u.key = (uint64_t)s.psm | (uint64_t)bp << 8 | (uint64_t)bw << 24;
  uint64_t pmin = ((uint32_t)x0 >> s.xs) + (uint64_t)((uint32_t)y0 >> s.ys) * s.pw;
  uint64_t pmax = ((uint32_t)x1 >> s.xs) + (uint64_t)((uint32_t)y1 >> s.ys) * s.pw;
  u.lo = bp + pmin * 32;
  u.hi = bp + pmax * 32 + 32;
  return u;
}

bool gs_queue_active() { return g_single || gs_band_slots() >= 2; }

void gs_queue_admit(const GsAccess &a) {
  Queue &q = queue();
  if (q.entries.empty()) return;
  bool ok = q.entries.size() < kMaxEntries && q.top + kEntryRoom <= kArenaBytes;
  // One frame and one depth buffer, their rows apart from each other's.
  ok = ok && joins(q.f, a.f) && joins(q.z, a.z);
  BlockRange fr = a.f.on ? a.f.blocks() : BlockRange{}, zr = a.z.on ? a.z.blocks() : BlockRange{};
  ok = ok && !q.zbits.any(fr) && !q.fbits.any(zr);
  // No texture read from blocks the queue writes, nothing written where the
  // queue reads a texture.
  ok = ok && !q.fbits.any(a.tex) && !q.zbits.any(a.tex);
  ok = ok && !q.tbits.any(fr) && !(a.zwrite && q.tbits.any(zr));
  if (!ok) gs_queue_flush();
}

void *gs_queue_alloc(size_t bytes, size_t align) {
  Queue &q = queue();
  uintptr_t base = (uintptr_t)q.arena.get();
  size_t at = (size_t)(((base + q.top + align - 1) & ~(uintptr_t)(align - 1)) - base);
  q.top = at + bytes;
  return q.arena.get() + at;
}

const void *gs_queue_keep(const void *data, size_t bytes) {
  Queue &q = queue();
  if (q.kept && q.kept_bytes == bytes && std::memcmp(q.kept, data, bytes) == 0) return q.kept;
  void *p = gs_queue_alloc(bytes, 64);
  std::memcpy(p, data, bytes);
  q.kept = p;
  q.kept_bytes = bytes;
  return p;
}

void gs_queue_hold(std::shared_ptr<const void> p) {
  Queue &q = queue();
  if (q.held.empty() || q.held.back() != p) q.held.push_back(std::move(p));
}

void gs_queue_push(const GsAccess &a, int y0, int y1, GsRowsFn fn, const void *obj) {
  Queue &q = queue();
  if (q.entries.empty()) {
    q.ymin = y0;
    q.ymax = y1;
  } else {
    q.ymin = std::min(q.ymin, y0);
    q.ymax = std::max(q.ymax, y1);
  }
  uint32_t idx = (uint32_t)q.entries.size();
  q.entries.push_back(Entry{fn, obj, y0, y1});
  g_gs_queue_pending = true;
  for (int b = y0 / kBandRows; b <= y1 / kBandRows; b++) {
    if (q.band[b].empty()) q.used.push_back(b);
    q.band[b].push_back(idx);
  }
  join(q.f, a.f);
  join(q.z, a.z);
  if (a.f.on) q.fbits.mark(a.f.blocks());
  if (a.z.on) q.zbits.mark(a.z.blocks());
  q.tbits.mark(a.tex);
}

bool g_gs_queue_pending = false;

void gs_queue_draw() {
  Queue &q = queue();
  g_gs_queue_pending = false;
  if (q.entries.empty()) return;
  g_draws++;
  // Bands from top to bottom, so that the threads start where the
  // primitives came first.
  std::sort(q.used.begin(), q.used.end());
  gs_run_bands(
      (int)q.used.size(),
      [](void *c, int i, int slot) {
        Queue &q = *static_cast<Queue *>(c);
        int b = q.used[(size_t)i];
        int ya = b * kBandRows, yb = ya + kBandRows - 1;
        for (uint32_t k : q.band[b]) {
          const Entry &e = q.entries[k];
          e.fn(e.obj, std::max(ya, e.y0), std::min(yb, e.y1), slot);
        }
      },
      &q);
  for (int b : q.used) q.band[b].clear();
  q.used.clear();
  q.entries.clear();
  q.top = 0;
  q.kept = nullptr;
  q.kept_bytes = 0;
  q.held.clear();
  q.f = GsBufferUse{};
  q.z = GsBufferUse{};
  q.fbits.clear();
  q.zbits.clear();
  q.tbits.clear();
}

void gs_queue_before_read(uint32_t psm, uint32_t bp, uint32_t bw, int x0, int y0, int w, int h) {
  Queue &q = queue();
  if (q.entries.empty()) return;
  BlockRange r;
  if (!transfer_blocks(psm, bp, bw, x0, y0, w, h, r)) return;
  if (q.fbits.any(r) || q.zbits.any(r)) gs_queue_flush();
}

void gs_queue_before_write(uint32_t psm, uint32_t bp, uint32_t bw, int x0, int y0, int w, int h) {
  Queue &q = queue();
  if (q.entries.empty()) return;
  BlockRange r;
  if (!transfer_blocks(psm, bp, bw, x0, y0, w, h, r)) return;
  if (q.fbits.any(r) || q.zbits.any(r) || q.tbits.any(r)) gs_queue_flush();
}

void gs_queue_set_single_thread(bool on) {
  gs_queue_flush();
  g_single = on;
}

uint64_t gs_queue_draws() { return g_draws; }

}  // namespace plat
