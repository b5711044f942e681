// The queue of order-free primitives (internal to platform/gs). The fast
// paths hand such a primitive's rows over instead of drawing them at once;
// the queue is drawn in horizontal bands on all drawing threads, each band
// by one thread drawing every queued primitive that reaches it in queue
// order. Every pixel so sees the writes of the primitives in the order they
// came, whatever the number of threads: the same bits as drawing each at
// once.
//
// A primitive joins the queue only when no band of it meets memory that
// another band of a queued primitive reads or writes: the same frame and
// depth buffers as the queued ones (whose rows then map to blocks of their
// own), the frame of one never the depth of another, and no texture read
// from blocks that queued primitives write or the other way round. Anything
// else that reads or writes local memory draws the queue first.
//
// The queue is kept in a ring of batches: the caller fills one while the
// drawing threads draw those handed over before it, in order, each as one
// job of bands. A batch is handed over when the next primitive cannot join
// it or it is full; the caller waits only where what it reads or writes
// itself (a primitive's texture at its setup, transfers, anything drawn at
// once, a read-back) meets a batch in flight, or when the ring is full. A
// batch of little work is drawn by the caller itself when nothing is in
// flight.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/gs/gs_layout.h"

namespace plat {

// One buffer of a primitive: which (base, width, format) and the blocks its
// rectangle reaches, counted from the base without wrapping (so that two
// rectangles of one buffer that meet only through the wrap of local memory
// are told apart).
struct GsBufferUse {
  bool on = false;
  uint64_t key = 0;
  uint64_t lo = 0, hi = 0;  // blocks [lo, hi), not wrapped
  BlockRange blocks() const {
    BlockRange r;
    r.lo = (uint32_t)(lo & 0x3FFF);
    r.len = (uint32_t)(hi - lo > 16384 ? 16384 : hi - lo);
    return r;
  }
};
GsBufferUse gs_buffer_use(const GsSurface &s, uint32_t bp, uint32_t bw, int x0, int x1, int y0, int y1);

// What a primitive reads and writes: its frame rectangle, its depth
// rectangle (read, and written unless `zwrite` is off) and the blocks of
// its texture.
struct GsAccess {
  GsBufferUse f, z;
  bool zwrite = false;
  BlockRange tex;  // len 0: none
};

// Whether the fast paths hand order-free primitives to the queue now.
bool gs_queue_active();
// Before a primitive with these accesses joins: hands the batch being
// filled over when the primitive cannot join it or it is full.
void gs_queue_admit(const GsAccess &a);
// Whether batches in flight write blocks of `r`: a queued primitive's
// texture there is not in memory yet (the primitive, drawn after them,
// samples it from memory; its setup does not read it).
bool gs_queue_in_flight_writes(const BlockRange &r);
// Storage that lives until the queue is drawn (the primitive admitted last
// may take up to 64 KB).
void *gs_queue_alloc(size_t bytes, size_t align);
// A copy of `bytes` bytes kept until the queue is drawn (the last copy of
// the same kind again when it holds the same bytes).
enum GsKeepKind { kKeepPalette, kKeepPrimState, kKeepKinds };
const void *gs_queue_keep(const void *data, size_t bytes, GsKeepKind kind);
// Keeps `p` alive until the queue is drawn (once however often it comes
// in a row: no reference counted for the repeats).
bool gs_queue_holds_last(const void *p);
void gs_queue_hold_new(std::shared_ptr<const void> p);
template <class T>
void gs_queue_hold(const std::shared_ptr<T> &p) {
  if (!gs_queue_holds_last(p.get())) gs_queue_hold_new(p);
}
// Queues rows [y0, y1] of the primitive admitted last: fn(obj, ya, yb,
// slot) draws rows [ya, yb] of it with the scratch memory of drawing
// thread `slot`. `work`: about how many pixels of the pixel pipeline
// drawing it costs (a batch of little work stays on the caller).
using GsRowsFn = void (*)(const void *obj, int ya, int yb, int slot);
void gs_queue_push(const GsAccess &a, int y0, int y1, GsRowsFn fn, const void *obj, uint32_t work);
// Whether primitives wait in the queue (or a batch is in flight), and
// drawing them all.
extern bool g_gs_queue_pending;
void gs_queue_draw();
// Draws everything queued (nothing when the queue is empty): a test of one
// flag where nothing waits, since every pixel that code outside the
// rasteriser reads or writes asks first.
inline void gs_queue_flush() {
  if (g_gs_queue_pending) gs_queue_draw();
}
// Draws the queue first when queued primitives write blocks of the
// rectangle (read next), or touch them at all (written next). psm, bp and
// bw as for gs_read_pixel; the rectangle may reach past 2047 (it wraps).
void gs_queue_before_read(uint32_t psm, uint32_t bp, uint32_t bw, int x0, int y0, int w, int h);
void gs_queue_before_write(uint32_t psm, uint32_t bp, uint32_t bw, int x0, int y0, int w, int h);

// For tests: queue primitives on one drawing thread too (by default one
// thread draws them at once); there a handed-over batch is drawn when it is
// waited for.
void gs_queue_set_single_thread(bool on);
// For tests: batches of at most `limit` primitives (0: the default); with
// `keep_back` a handed-over batch is drawn only when it is waited for (so
// that whatever the caller does meanwhile meets it undrawn); batches of
// less work than `little_work` are drawn by the caller when nothing is in
// flight; a ring of `depth` batches (2 to kGsQueueMaxDepth, 0: the default,
// 8). And the defaults.
constexpr int kGsQueueMaxDepth = 16;
void gs_queue_set_batches(size_t limit, bool keep_back, uint64_t little_work, int depth = 0);
constexpr uint64_t kGsQueueLittleWork = 65536;  // the default
void gs_queue_default_batches();
// Batches drawn: in all, handed to the drawing threads, drawn by the
// caller; and the times the caller waited for batches in flight.
struct GsQueueCounts {
  uint64_t draws = 0, handed = 0, little = 0, waits = 0;
};
GsQueueCounts gs_queue_counts();
uint64_t gs_queue_draws();

}  // namespace plat
