// Horizontal bands of one primitive drawn on several threads (internal to
// platform/gs). The rasteriser hands a primitive's rows out in bands only
// when no two of its pixels share an address and nothing it reads is
// written by another of its pixels: then every pixel's result is the same
// whichever thread draws it and in whatever order, so the picture does not
// depend on the number of threads or on their timing.
#pragma once
#include <cstdint>

namespace plat {

// Runs fn(ctx, band, slot) for every band in [0, bands) on the calling
// thread and the helper threads, and returns when all are done. `slot` is
// the index of the thread running the band (0 for the caller, at most
// gs_band_slots() - 1), for per-thread scratch memory.
using GsBandFn = void (*)(void *ctx, int band, int slot);
void gs_run_bands(int bands, GsBandFn fn, void *ctx);

// The same in two halves: gs_start_bands hands the bands to the helper
// threads and returns at once; gs_finish_bands draws on the caller (slot 0)
// whatever bands no helper took yet and returns when all are drawn. One job
// at a time: a start finishes the job before it first. Without helper
// threads the caller draws them all in gs_finish_bands.
void gs_start_bands(int bands, GsBandFn fn, void *ctx);
void gs_finish_bands();

// Jobs drawn in bands on more than one thread so far.
uint64_t gs_band_runs();

// Threads that draw (the caller included) as set by gs_set_raster_threads,
// at most kGsMaxBandSlots.
int gs_band_slots();
constexpr int kGsMaxBandSlots = 64;

}  // namespace plat
