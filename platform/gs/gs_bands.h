// The drawing threads (internal to platform/gs): jobs of horizontal bands,
// drawn in the order they were handed over. Every band of a job is drawn
// before any band of the next one, and the bands of one job go to whichever
// thread asks first. The rasteriser hands a primitive's rows out in bands
// only when no two of its pixels share an address and nothing it reads is
// written by another of its pixels: then every pixel's result is the same
// whichever thread draws it and in whatever order, so the picture does not
// depend on the number of threads or on their timing.
#pragma once
#include <cstdint>

namespace plat {

// fn(ctx, band, slot) draws band `band` of a job with the scratch memory of
// drawing thread `slot` (0 for the caller, at most gs_band_slots() - 1).
using GsBandFn = void (*)(void *ctx, int band, int slot);

// Hands a job of `bands` bands (at most kGsMaxJobBands; none: a job that
// draws nothing, drawn in its turn) to the drawing threads and returns at
// once with the job's number (1, 2, ...).
// At most kGsMaxJobs jobs wait or are drawn at a time: the caller waits
// for the oldest before it hands over more. Without helper threads the
// jobs wait until the caller waits for them.
uint64_t gs_bands_submit(int bands, GsBandFn fn, void *ctx);
constexpr int kGsMaxJobs = 64;
constexpr int kGsMaxJobBands = 4095;
// Returns when every job up to number `job` is drawn; meanwhile the caller
// draws bands of the job under way (slot 0).
void gs_bands_wait(uint64_t job);
// Whether every job up to number `job` is drawn.
bool gs_bands_drawn(uint64_t job);

// Jobs of more than one band handed to helper threads so far.
uint64_t gs_band_runs();

// Threads that draw (the caller included) as set by gs_set_raster_threads,
// at most kGsMaxBandSlots.
int gs_band_slots();
constexpr int kGsMaxBandSlots = 64;

}  // namespace plat
