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
// Before a primitive with these accesses joins: draws the queue first when
// the primitive cannot join it or the queue is full. Call before reading
// the primitive's texture (the queue's writes must be in memory then).
void gs_queue_admit(const GsAccess &a);
// Storage that lives until the queue is drawn (the primitive admitted last
// may take up to 64 KB).
void *gs_queue_alloc(size_t bytes, size_t align);
// A copy of `bytes` bytes kept until the queue is drawn (the last copy
// again when it holds the same bytes).
const void *gs_queue_keep(const void *data, size_t bytes);
// Keeps `p` alive until the queue is drawn.
void gs_queue_hold(std::shared_ptr<const void> p);
// Queues rows [y0, y1] of the primitive admitted last: fn(obj, ya, yb,
// slot) draws rows [ya, yb] of it with the scratch memory of drawing
// thread `slot`.
using GsRowsFn = void (*)(const void *obj, int ya, int yb, int slot);
void gs_queue_push(const GsAccess &a, int y0, int y1, GsRowsFn fn, const void *obj);
// Whether primitives wait in the queue, and drawing them all.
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
// thread draws them at once). And the number of times the queue was drawn.
void gs_queue_set_single_thread(bool on);
uint64_t gs_queue_draws();

}  // namespace plat
