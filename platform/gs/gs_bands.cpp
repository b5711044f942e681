// The helper threads of the banded drawing: started on first use, each
// asleep on its own wake-up word between jobs. A job wakes the first helper
// only; each helper that joins wakes two more (a tree), so the caller makes
// one wake-up call a job whatever the number of threads. Each band goes to
// whichever thread asks first.
#include "platform/gs/gs_bands.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gs/gs.h"
#include "platform/gs/gs_queue.h"

namespace plat {
namespace {

constexpr int kMaxThreads = kGsMaxBandSlots;

class BandPool {
 public:
  ~BandPool() {
    {
      std::lock_guard<std::mutex> lk(m_);
      stop_ = true;
    }
    for (int s = 1; s <= (int)threads_.size(); s++) wake(s);
    for (std::thread &t : threads_) t.join();
  }

  // Helper threads besides the caller that take bands (slots 1..helpers).
  // Threads are only ever added: a smaller count leaves the others idle.
  void resize(int helpers) {
    std::lock_guard<std::mutex> lk(m_);
    active_ = helpers;
    for (int i = (int)threads_.size(); i < helpers; i++) threads_.emplace_back([this, i] { work(i + 1); });
  }

  // Opens a job and wakes the helpers it needs; returns whether any helper
  // was asked.
  bool start(int bands, GsBandFn fn, void *ctx) {
    finish();
    int want;
    {
      std::lock_guard<std::mutex> lk(m_);
      fn_ = fn;
      ctx_ = ctx;
      bands_ = bands;
      done_ = 0;
      next_.store(0, std::memory_order_relaxed);
      want_ = want = std::min(active_, bands);
      open_ = true;
    }
    open_here_ = true;
    if (want > 0) wake(1);
    return want > 0;
  }

  // Draws the bands no helper took and waits for the rest. Every helper is
  // out of the job before the caller goes on (a helper still inside would
  // run a band of the next job with this job's function otherwise).
  void finish() {
    if (!open_here_) return;
    open_here_ = false;
    int finished = take(0, fn_, ctx_, bands_);
    std::unique_lock<std::mutex> lk(m_);
    done_ += finished;
    cv_done_.wait(lk, [&] { return done_ == bands_ && inside_ == 0; });
    open_ = false;
    fn_ = nullptr;
  }

 private:
  struct alignas(64) Word {
    std::atomic<uint32_t> v{0};
  };

  void wake(int slot) {
    if (slot > kMaxThreads) return;
    wake_[slot].v.fetch_add(1, std::memory_order_release);
    wake_[slot].v.notify_one();
  }

  // Draws bands until none is left; returns how many it drew.
  int take(int slot, GsBandFn fn, void *ctx, int bands) {
    int n = 0;
    for (;;) {
      int b = next_.fetch_add(1, std::memory_order_relaxed);
      if (b >= bands) return n;
      fn(ctx, b, slot);
      n++;
    }
  }

  void work(int slot) {
    uint32_t seen = 0;
    for (;;) {
      uint32_t v;
      while ((v = wake_[slot].v.load(std::memory_order_acquire)) == seen) wake_[slot].v.wait(seen);
      seen = v;
      GsBandFn fn;
      void *ctx;
      int bands, want;
      {
        std::lock_guard<std::mutex> lk(m_);
        if (stop_) return;
        if (!open_ || slot > want_) continue;
        inside_++;
        fn = fn_;
        ctx = ctx_;
        bands = bands_;
        want = want_;
      }
      if (2 * slot <= want) wake(2 * slot);
      if (2 * slot + 1 <= want) wake(2 * slot + 1);
      int finished = take(slot, fn, ctx, bands);
      std::lock_guard<std::mutex> lk(m_);
      inside_--;
      done_ += finished;
      if (done_ == bands_ && inside_ == 0) cv_done_.notify_one();
    }
  }

  std::mutex m_;
  std::condition_variable cv_done_;
  std::vector<std::thread> threads_;
  Word wake_[kMaxThreads + 1];
  bool stop_ = false, open_ = false;
  bool open_here_ = false;  // the caller's own view: a job is open
  GsBandFn fn_ = nullptr;
  void *ctx_ = nullptr;
  int bands_ = 0, done_ = 0, inside_ = 0, active_ = 0, want_ = 0;
  std::atomic<int> next_{0};
};

BandPool &pool() {
  static BandPool p;
  return p;
}

// The pool as the caller sees it.
struct Bands {
  int threads = 0;  // as asked: 0 for one per processor it may run on
  int slots = 0;    // what that gives, once known
  bool started = false;
  uint64_t runs = 0;
};
Bands g_bands;

// The processors this process may run on: a run held to two of eight
// (taskset, a container's share) gets two drawing threads, not eight that
// take turns on two.
int processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  return (int)std::thread::hardware_concurrency();
}

int wanted_threads() {
  if (g_bands.slots == 0) {
    int n = g_bands.threads > 0 ? g_bands.threads : processors();
    g_bands.slots = std::clamp(n, 1, kMaxThreads);
  }
  return g_bands.slots;
}

BandPool &started_pool() {
  if (!g_bands.started) {
    g_bands.started = true;
    pool().resize(wanted_threads() - 1);
  }
  return pool();
}

}  // namespace

void gs_set_raster_threads(int n) {
  gs_queue_flush();
  g_bands.threads = n;
  g_bands.slots = 0;
  if (g_bands.started) pool().resize(wanted_threads() - 1);
}

int gs_raster_threads() { return wanted_threads(); }

int gs_band_slots() { return wanted_threads(); }

void gs_start_bands(int bands, GsBandFn fn, void *ctx) {
  if (started_pool().start(bands, fn, ctx) && bands > 1) g_bands.runs++;
}

void gs_finish_bands() {
  if (g_bands.started) pool().finish();
}

void gs_run_bands(int bands, GsBandFn fn, void *ctx) {
  gs_finish_bands();
  if (bands <= 1 || wanted_threads() == 1) {
    for (int b = 0; b < bands; b++) fn(ctx, b, 0);
    return;
  }
  gs_start_bands(bands, fn, ctx);
  gs_finish_bands();
}

uint64_t gs_band_runs() { return g_bands.runs; }

}  // namespace plat
