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
// A batch of less work than kGsQueueLittleWork (in the units of
// gs_queue_push: about a pixel of the pixel pipeline each) is drawn by the
// caller itself: waking the band threads and moving the memory it writes to
// their caches costs more than they save. A full-screen clear is well below
// it.
constexpr uint64_t kLittleWork = kGsQueueLittleWork;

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

// One batch of queued primitives with everything they keep.
struct Batch {
  std::vector<Entry> entries;
  std::vector<uint32_t> band[kBands];  // entries reaching each band, in order
  std::vector<int> used;               // bands with entries
  std::unique_ptr<uint8_t[]> arena;
  size_t top = 0;
  const void *kept[kKeepKinds] = {};
  size_t kept_bytes[kKeepKinds] = {};
  std::vector<std::shared_ptr<const void>> held;  // gs_queue_hold
  // The buffers of the queued primitives: one frame and one depth buffer,
  // and the blocks [lo, hi) their rectangles reach without wrapping.
  GsBufferUse f, z;
  Blocks fbits, zbits, tbits;
  uint64_t work = 0;
  uint64_t job = 0;  // its job of bands once handed to the drawing threads
  // The accesses pushed last, whose blocks are marked: a primitive whose
  // every range lies inside them adds no block, and (when `last_joins`: its
  // ranges apart from each other, so that it could join a batch holding
  // itself) joins as it did.
  GsAccess last;
  bool has_last = false, last_joins = false;

  Batch() : arena(new uint8_t[kArenaBytes]) {
    fbits.clear();
    zbits.clear();
    tbits.clear();
  }
  bool empty() const { return entries.empty(); }
  // Whether a primitive with these accesses may join (room and buffers).
  bool takes(const GsAccess &a) const {
    if (entries.size() >= kMaxEntries || top + kEntryRoom > kArenaBytes) return false;
    if (last_joins && inside_last(a)) return true;
    // One frame and one depth buffer, their rows apart from each other's.
    if (!joins(f, a.f) || !joins(z, a.z)) return false;
    BlockRange fr = a.f.on ? a.f.blocks() : BlockRange{}, zr = a.z.on ? a.z.blocks() : BlockRange{};
    if (zbits.any(fr) || fbits.any(zr)) return false;
    // No texture read from blocks the batch writes, nothing written where
    // the batch reads a texture.
    if (writes(a.tex)) return false;
    return !tbits.any(fr) && !(a.zwrite && tbits.any(zr));
  }
  bool inside_last(const GsAccess &a) const {
    auto in = [](const GsBufferUse &u, const GsBufferUse &l) {
      return !u.on || (l.on && u.key == l.key && u.lo >= l.lo && u.hi <= l.hi);
    };
    auto in_tex = [](const BlockRange &u, const BlockRange &l) {
      return u.len == 0 || (l.len != 0 && (l.all() || (((u.lo - l.lo) & 0x3FFF) + u.len <= l.len)));
    };
    return has_last && in(a.f, last.f) && in(a.z, last.z) && in_tex(a.tex, last.tex) && (!a.zwrite || last.zwrite);
  }
  void mark(const GsAccess &a) {
    if (inside_last(a)) return;
    join(f, a.f);
    join(z, a.z);
    BlockRange fr = a.f.on ? a.f.blocks() : BlockRange{}, zr = a.z.on ? a.z.blocks() : BlockRange{};
    fbits.mark(fr);
    zbits.mark(zr);
    tbits.mark(a.tex);
    last = a;
    has_last = true;
    last_joins = !overlap(fr, zr) && !overlap(fr, a.tex) && !overlap(zr, a.tex);
  }
  bool writes(const BlockRange &r) const { return fbits.any(r) || zbits.any(r); }
  bool touches(const BlockRange &r) const { return writes(r) || tbits.any(r); }
  // Draws bands [0, used) of the batch: band i is used[i].
  static void draw_band(void *c, int i, int slot) {
    const Batch &q = *static_cast<const Batch *>(c);
    int b = q.used[(size_t)i];
    int ya = b * kBandRows, yb = ya + kBandRows - 1;
    for (uint32_t k : q.band[b]) {
      const Entry &e = q.entries[k];
      e.fn(e.obj, std::max(ya, e.y0), std::min(yb, e.y1), slot);
    }
  }
  // Bands from top to bottom, so that the threads start where the
  // primitives came first.
  void sort() { std::sort(used.begin(), used.end()); }
  void reset() {
    for (int b : used) band[b].clear();
    used.clear();
    entries.clear();
    top = 0;
    for (const void *&k : kept) k = nullptr;
    for (size_t &k : kept_bytes) k = 0;
    held.clear();
    f = GsBufferUse{};
    z = GsBufferUse{};
    fbits.clear();
    zbits.clear();
    tbits.clear();
    work = 0;
    job = 0;
    has_last = last_joins = false;
  }
};

// A ring of batches: the caller fills one while the drawing threads draw
// those handed over before it, in the order they were filled, each as one
// job of bands (gs_bands.h). The caller goes on with its own work and waits
// only where it meets them: what it reads or writes itself (a primitive's
// texture decoded at its setup, transfers, anything drawn at once) first
// waits for the newest batch in flight that writes memory it reads, or that
// reads or writes memory it writes (and so for every batch before that
// one), and a full ring waits for its oldest batch.
constexpr int kDepth = 8;
struct Queue {
  std::unique_ptr<Batch> ring[kGsQueueMaxDepth];
  int depth = kDepth;
  int fill = 0;    // the batch being filled
  int flying = 0;  // batches handed over and not landed: the `flying` before `fill`, oldest first
  Batch &filling() { return *ring[fill]; }
  // Batch k of those in flight, 0 the oldest.
  Batch &flight(int k) { return *ring[(fill - flying + k + 2 * depth) % depth]; }
  // How it works (gs_queue_set_single_thread, gs_queue_set_batches).
  bool single = false;
  size_t batch_limit = kMaxEntries;
  bool keep_back = false;
  uint64_t little_work = kLittleWork;
  // What it did (gs_queue_counts).
  uint64_t draws = 0, handed = 0, little = 0, waits = 0;
  // The batches in flight change (handed over, landed) with `flights`;
  // the last answer of gs_queue_in_flight_writes holds while it stays.
  uint64_t flights = 0, asked_flights = ~0ull;
  BlockRange asked;
  bool answer = false;
  Queue() {
    for (auto &b : ring) b = std::make_unique<Batch>();
  }
};

Queue &queue() {
  static Queue *q = new Queue;  // kept to the end: helper threads may outlive static destruction
  return *q;
}

void update_pending() {
  Queue &q = queue();
  g_gs_queue_pending = q.flying > 0 || !q.filling().empty();
}

// Hands batches 0 .. k in flight that were kept back to the drawing
// threads, in order.
void start_through(int k) {
  Queue &q = queue();
  for (int i = 0; i <= k; i++) {
    Batch &b = q.flight(i);
    if (!b.job) b.job = gs_bands_submit((int)b.used.size(), &Batch::draw_band, &b);
  }
}

// Waits for batches 0 .. k in flight and lets go of what they kept.
void land_through(int k) {
  Queue &q = queue();
  if (k < 0 || q.flying == 0) return;
  start_through(k);
  q.waits++;
  gs_bands_wait(q.flight(k).job);
  for (int i = 0; i <= k; i++) q.flight(0).reset(), q.flying--;
  q.flights++;
  update_pending();
}
void land_all() { land_through(queue().flying - 1); }

// Hands the batch being filled over: drawn on the caller when it is little
// work and nothing is in flight, else to the drawing threads (`wait`: and
// everything waited for).
void hand_over(bool wait) {
  Queue &q = queue();
  Batch &f = q.filling();
  if (!f.empty()) {
    q.draws++;
    f.sort();
    if (f.work < q.little_work && q.flying == 0) {
      // In the order they came, each whole: the same writes to every pixel
      // in the same order as by bands.
      q.little++;
      for (const Entry &e : f.entries) e.fn(e.obj, e.y0, e.y1, 0);
      f.reset();
    } else {
      q.handed++;
      q.flying++;
      q.flights++;
      q.fill = (q.fill + 1) % q.depth;
      if (!q.keep_back) start_through(q.flying - 1);
      // The batch to fill next is the oldest in flight when the ring is full.
      if (q.flying == q.depth) land_through(0);
    }
  }
  if (wait) land_all();
  update_pending();
}

// The newest batch in flight for which meets(batch) holds, or -1.
template <class Meets>
int newest_meeting(Meets meets) {
  Queue &q = queue();
  for (int k = q.flying - 1; k >= 0; k--)
    if (meets(q.flight(k))) return k;
  return -1;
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

bool gs_queue_active() { return queue().single || gs_band_slots() >= 2; }

void gs_queue_admit(const GsAccess &a) {
  Queue &q = queue();
  Batch &f = q.filling();
  if (!f.empty() && (f.entries.size() >= q.batch_limit || !f.takes(a))) hand_over(false);
}

bool gs_queue_in_flight_writes(const BlockRange &r) {
  Queue &q = queue();
  if (!r.len || !q.flying) return false;
  if (q.asked_flights != q.flights || q.asked.lo != r.lo || q.asked.len != r.len) {
    q.answer = newest_meeting([&](const Batch &b) { return b.writes(r); }) >= 0;
    q.asked_flights = q.flights;
    q.asked = r;
  }
  return q.answer;
}

void *gs_queue_alloc(size_t bytes, size_t align) {
  Batch &q = queue().filling();
  uintptr_t base = (uintptr_t)q.arena.get();
  size_t at = (size_t)(((base + q.top + align - 1) & ~(uintptr_t)(align - 1)) - base);
  q.top = at + bytes;
  return q.arena.get() + at;
}

const void *gs_queue_keep(const void *data, size_t bytes, GsKeepKind kind) {
  Batch &q = queue().filling();
  if (q.kept[kind] && q.kept_bytes[kind] == bytes && std::memcmp(q.kept[kind], data, bytes) == 0) return q.kept[kind];
  void *p = gs_queue_alloc(bytes, 64);
  std::memcpy(p, data, bytes);
  q.kept[kind] = p;
  q.kept_bytes[kind] = bytes;
  return p;
}

bool gs_queue_holds_last(const void *p) {
  const Batch &q = queue().filling();
  return !q.held.empty() && q.held.back().get() == p;
}

void gs_queue_hold_new(std::shared_ptr<const void> p) { queue().filling().held.push_back(std::move(p)); }

void gs_queue_push(const GsAccess &a, int y0, int y1, GsRowsFn fn, const void *obj, uint32_t work) {
  Batch &q = queue().filling();
  uint32_t idx = (uint32_t)q.entries.size();
  q.entries.push_back(Entry{fn, obj, y0, y1});
  g_gs_queue_pending = true;
  for (int b = y0 / kBandRows; b <= y1 / kBandRows; b++) {
    if (q.band[b].empty()) q.used.push_back(b);
    q.band[b].push_back(idx);
  }
  q.mark(a);
  q.work += work;
}

bool g_gs_queue_pending = false;

void gs_queue_draw() { hand_over(true); }

namespace {

// A transfer's rectangle against the queue: when the batch being filled
// `meets` its blocks everything is drawn; else the newest batch in flight
// that meets them is waited for.
void before_transfer(uint32_t psm, uint32_t bp, uint32_t bw, int x0, int y0, int w, int h,
                     bool (Batch::*meets)(const BlockRange &) const) {
  Queue &q = queue();
  if (!g_gs_queue_pending) return;
  BlockRange r;
  if (!transfer_blocks(psm, bp, bw, x0, y0, w, h, r)) return;
  if ((q.filling().*meets)(r)) hand_over(true);
  else land_through(newest_meeting([&](const Batch &b) { return (b.*meets)(r); }));
}

}  // namespace

void gs_queue_before_read(uint32_t psm, uint32_t bp, uint32_t bw, int x0, int y0, int w, int h) {
  before_transfer(psm, bp, bw, x0, y0, w, h, &Batch::writes);
}

void gs_queue_before_write(uint32_t psm, uint32_t bp, uint32_t bw, int x0, int y0, int w, int h) {
  before_transfer(psm, bp, bw, x0, y0, w, h, &Batch::touches);
}

void gs_queue_set_single_thread(bool on) {
  gs_queue_flush();
  queue().single = on;
}

void gs_queue_set_batches(size_t limit, bool keep_back, uint64_t little_work, int depth) {
  gs_queue_flush();
  Queue &q = queue();
  q.batch_limit = limit ? std::min(limit, kMaxEntries) : kMaxEntries;
  q.keep_back = keep_back;
  q.little_work = little_work;
  q.depth = depth ? std::clamp(depth, 2, kGsQueueMaxDepth) : kDepth;
  q.fill = 0;
}
void gs_queue_default_batches() { gs_queue_set_batches(0, false, kLittleWork); }

GsQueueCounts gs_queue_counts() {
  const Queue &q = queue();
  return GsQueueCounts{q.draws, q.handed, q.little, q.waits};
}
uint64_t gs_queue_draws() { return queue().draws; }

}  // namespace plat
