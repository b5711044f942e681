// The drawing threads: started on first use, asleep between jobs. The job
// under way and its next band are one atomic word (the job's number, the
// next band and the job's band count), so a thread takes a band with one
// compare-and-swap and can never take a band of a job that has moved on;
// the thread that draws a job's last band opens the next job. Jobs are
// handed over and waited for under one mutex, a few times a frame.
#include "platform/gs/gs_bands.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ee/launcher.h"
#include "platform/gs/gs.h"
#include "platform/gs/gs_queue.h"

namespace plat {
namespace {

class Drawers {
 public:
  ~Drawers() {
    {
      std::lock_guard<std::mutex> lk(m_);
      stop_.store(true, std::memory_order_relaxed);
    }
    cv_work_.notify_all();
    for (std::thread &t : threads_) t.join();
  }

  // Helper threads besides the caller that take bands (slots 1..helpers).
  // Threads are only ever added: a smaller count leaves the others asleep.
  // The threads are started with the stop signals blocked, and keep them
  // blocked: the signals come to the main thread alone.
  void resize(int helpers) {
    std::lock_guard<std::mutex> lk(m_);
    active_.store(helpers, std::memory_order_relaxed);
    const StopSignalsBlocked block;
    for (int i = (int)threads_.size(); i < helpers; i++) threads_.emplace_back([this, i] { work(i + 1); });
  }

  uint64_t submit(int bands, GsBandFn fn, void *ctx) {
    std::unique_lock<std::mutex> lk(m_);
    while (submitted_ - drawn_.load(std::memory_order_acquire) >= (uint64_t)kGsMaxJobs) {
      const uint64_t oldest = submitted_ - kGsMaxJobs + 1;
      lk.unlock();
      wait(oldest);
      lk.lock();
    }
    const uint64_t job = ++submitted_;
    jobs_[job % kGsMaxJobs] = Job{fn, ctx, bands};
    if (drawn_.load(std::memory_order_relaxed) == job - 1) open(job);
    const bool helpers = active_.load(std::memory_order_relaxed) > 0;
    lk.unlock();
    if (helpers) cv_work_.notify_all();
    return job;
  }

  void wait(uint64_t job) {
    while (drawn_.load(std::memory_order_acquire) < job) {
      if (draw_one(0)) continue;
      std::unique_lock<std::mutex> lk(m_);
      cv_drawn_.wait(lk, [&] { return drawn_.load(std::memory_order_acquire) >= job || available(); });
    }
  }

  bool drawn(uint64_t job) const { return drawn_.load(std::memory_order_acquire) >= job; }

 private:
  struct Job {
    GsBandFn fn = nullptr;
    void *ctx = nullptr;
    int bands = 0;
  };

  static uint64_t pack(uint64_t job, uint64_t band, uint64_t bands) { return job << 24 | band << 12 | bands; }
  bool available() const {
    const uint64_t v = next_.load(std::memory_order_acquire);
    return ((v >> 12) & 0xFFF) < (v & 0xFFF);
  }

  // Makes `job` the job under way (under m_).
  void open(uint64_t job) {
    done_.store(0, std::memory_order_relaxed);
    next_.store(pack(job, 0, (uint64_t)jobs_[job % kGsMaxJobs].bands), std::memory_order_release);
  }

  // Takes a band of the job under way and draws it; false when none is
  // left to take.
  bool draw_one(int slot) {
    uint64_t v = next_.load(std::memory_order_acquire);
    for (;;) {
      if (((v >> 12) & 0xFFF) >= (v & 0xFFF)) return false;
      if (next_.compare_exchange_weak(v, v + (1u << 12), std::memory_order_acq_rel, std::memory_order_acquire))
        break;
    }
    const uint64_t job = v >> 24;
    const int band = (int)((v >> 12) & 0xFFF), bands = (int)(v & 0xFFF);
    const Job &j = jobs_[job % kGsMaxJobs];
    j.fn(j.ctx, band, slot);
    if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == bands) finished(job);
    return true;
  }

  // Every band of `job` is drawn: the next job opens.
  void finished(uint64_t job) {
    bool more;
    {
      std::lock_guard<std::mutex> lk(m_);
      drawn_.store(job, std::memory_order_release);
      more = submitted_ > job;
      if (more) open(job + 1);
      else next_.store(pack(job + 1, 0, 0), std::memory_order_release);
    }
    cv_drawn_.notify_all();
    if (more) cv_work_.notify_all();
  }

  void work(int slot) {
    for (;;) {
      if (stop_.load(std::memory_order_relaxed)) return;
      if (slot <= active_.load(std::memory_order_relaxed) && draw_one(slot)) continue;
      std::unique_lock<std::mutex> lk(m_);
      cv_work_.wait(lk, [&] {
        return stop_.load(std::memory_order_relaxed) || (slot <= active_.load(std::memory_order_relaxed) && available());
      });
    }
  }

  std::mutex m_;
  std::condition_variable cv_work_, cv_drawn_;
  std::vector<std::thread> threads_;
  Job jobs_[kGsMaxJobs];
  uint64_t submitted_ = 0;  // under m_
  std::atomic<uint64_t> drawn_{0};
  std::atomic<uint64_t> next_{pack(1, 0, 0)};
  std::atomic<int> done_{0};  // bands of the job under way drawn
  std::atomic<int> active_{0};
  std::atomic<bool> stop_{false};
};

Drawers &drawers() {
  static Drawers d;
  return d;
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
    g_bands.slots = std::clamp(n, 1, kGsMaxBandSlots);
  }
  return g_bands.slots;
}

Drawers &started_drawers() {
  if (!g_bands.started) {
    g_bands.started = true;
    drawers().resize(wanted_threads() - 1);
  }
  return drawers();
}

}  // namespace

void gs_set_raster_threads(int n) {
  gs_queue_flush();
  g_bands.threads = n;
  g_bands.slots = 0;
  if (g_bands.started) drawers().resize(wanted_threads() - 1);
}

int gs_raster_threads() { return wanted_threads(); }

int gs_band_slots() { return wanted_threads(); }

uint64_t gs_bands_submit(int bands, GsBandFn fn, void *ctx) {
  // A job is finished when its last band is drawn: one without bands would
  // never be, nor would any job after it. It becomes a band that draws
  // nothing.
  if (bands < 1) {
    bands = 1;
    fn = [](void *, int, int) {};
  }
  if (bands > 1 && wanted_threads() > 1) g_bands.runs++;
  return started_drawers().submit(bands, fn, ctx);
}

void gs_bands_wait(uint64_t job) {
  if (g_bands.started) drawers().wait(job);
}

bool gs_bands_drawn(uint64_t job) { return !g_bands.started || drawers().drawn(job); }

uint64_t gs_band_runs() { return g_bands.runs; }

}  // namespace plat
