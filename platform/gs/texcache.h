// Decoded copies of textures for the rasteriser's samplers, and the write
// tracking of local memory that tells whether a copy is still current
// (internal to platform/gs). Everything here runs on the thread that feeds
// the GS, never on the band threads.
//
// Every path that changes local memory says which blocks it changes, when
// the change is accepted (a primitive when it is set up, before it is drawn;
// a transfer when its data arrives): a copy is current while none of the
// pages its texels come from was written after it was decoded.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gs/gs_internal.h"

namespace plat {

// Blocks [lo, lo + count) of local memory (counted modulo 16384) change.
void gs_mem_written(uint32_t lo, uint32_t count);
// All of local memory changes.
void gs_mem_written_all();
// The pixels [x, x + w) x [y, y + h) of a buffer change (a rectangle past
// 2047 or of a storage mode without a layout: as transfer_blocks reaches).
void gs_mem_written_rect(uint32_t psm, uint32_t bp, uint32_t bw, int x, int y, int w, int h);
// Every change of gs_generation() that no writer accounts for (a pixel
// written through gs_write_pixel) counts, at the next look-up, as a change
// of all memory. A writer that places its writes accounts for its own
// changes of the generation: `before` is gs_generation() from before it
// (unaccounted changes before that stay unaccounted).
void gs_generation_accounted(uint64_t before);

// The blocks a primitive can write: its frame buffer and, when it writes
// depth, its depth buffer over the rectangle of its vertices inside the
// scissor. Called for every primitive before it is drawn (by any path).
void gs_note_primitive(uint64_t prim, const GsVertex *const *v, int n);

// What decides a copy's values.
struct TexCopyKey {
  uint32_t tbp = 0, tbw = 0, tpsm = 0;
  uint32_t w = 0, h = 0;  // the copy holds the texels [0, w) x [0, h)
  uint32_t texa = 0;      // the TEXA fields the decoding reads (0 when none)
  uint32_t npal = 0;      // entries of the decoded CLUT (0 for direct colour)
  uint64_t pal_hash = 0;  // of those entries
};

struct TexCopyRequest {
  TexCopyKey key;
  const uint32_t *pal = nullptr;  // the decoded CLUT entries (npal of them)
  uint64_t pal_id = 0;            // changes whenever those entries may have changed
  uint32_t block_lo = 0, blocks = 0;  // where the texels lie in local memory
  bool bilinear = false;  // sampled with four texels a pixel
};

// A copy to sample from: h + 1 rows of w + 1 texels (the last column and
// the last row repeat the first ones, so that a repeating texture's
// neighbours are always adjacent), then kTexCopySpare texels more (so that
// a load of eight from any texel stays inside). `fill`: the caller decodes into it
// before it uses it. No data: no copy pays for this texture yet.
struct TexCopy {
  std::shared_ptr<std::vector<uint32_t>> data;
  bool fill = false;
};
TexCopy texcache_get(const TexCopyRequest &r);
constexpr size_t kTexCopySpare = 8;

// Hash of decoded CLUT entries for TexCopyKey::pal_hash.
uint64_t texcache_hash(const uint32_t *v, uint32_t n);

// Policy (tests): copies from a texture's first use on instead of once
// they pay; or none at all.
enum class TexCopyPolicy { Paying, Always, Never };
void texcache_set_policy(TexCopyPolicy p);
// Copies made since the start (tests and benchmarks).
uint64_t texcache_copies_made();
// Bytes of copies the cache keeps at most.
constexpr size_t kTexCacheBytes = 32u << 20;

}  // namespace plat
