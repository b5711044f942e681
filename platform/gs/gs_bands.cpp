// The helper threads of the banded drawing: started on first use, idle on
// a condition variable between primitives, each band handed to whichever
// thread asks first.
#include "platform/gs/gs_bands.h"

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

class BandPool {
 public:
  ~BandPool() {
    {
      std::lock_guard<std::mutex> lk(m_);
      stop_ = true;
    }
    cv_work_.notify_all();
    for (std::thread &t : threads_) t.join();
  }

  // Helper threads besides the caller that take bands. Threads are only
  // ever added: a smaller count leaves the others idle.
  void resize(int helpers) {
    std::lock_guard<std::mutex> lk(m_);
    active_ = helpers;
    for (int i = (int)threads_.size(); i < helpers; i++) threads_.emplace_back([this, i] { work(i + 1); });
  }

  void run(int bands, GsBandFn fn, void *ctx) {
    {
      std::lock_guard<std::mutex> lk(m_);
      fn_ = fn;
      ctx_ = ctx;
      bands_ = bands;
      next_.store(0, std::memory_order_relaxed);
      done_ = 0;
      gen_++;
    }
    cv_work_.notify_all();
    int finished = take(0);
    std::unique_lock<std::mutex> lk(m_);
    done_ += finished;
    // Every band drawn and every helper out of this job before the caller
    // goes on (a helper still inside would run a band of the next job with
    // this job's function otherwise).
    cv_done_.wait(lk, [&] { return done_ == bands_ && inside_ == 0; });
    fn_ = nullptr;
  }

 private:
  // Draws bands until none is left; returns how many it drew.
  int take(int slot) {
    int n = 0;
    for (;;) {
      int b = next_.fetch_add(1, std::memory_order_relaxed);
      if (b >= bands_) return n;
      fn_(ctx_, b, slot);
      n++;
    }
  }

  void work(int slot) {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lk(m_);
    for (;;) {
      cv_work_.wait(lk, [&] { return stop_ || (gen_ != seen && fn_ != nullptr && slot <= active_); });
      if (stop_) return;
      seen = gen_;
      inside_++;
      lk.unlock();
      int finished = take(slot);
      lk.lock();
      inside_--;
      done_ += finished;
      if (done_ == bands_ && inside_ == 0) cv_done_.notify_one();
    }
  }

  std::mutex m_;
  std::condition_variable cv_work_, cv_done_;
  std::vector<std::thread> threads_;
  bool stop_ = false;
  uint64_t gen_ = 0;
  GsBandFn fn_ = nullptr;
  void *ctx_ = nullptr;
  int bands_ = 0, done_ = 0, inside_ = 0, active_ = 0;
  std::atomic<int> next_{0};
};

BandPool &pool() {
  static BandPool p;
  return p;
}

int g_threads = 0;  // as asked: 0 for one per processor
bool g_started = false;
uint64_t g_runs = 0;

int wanted_threads() {
  static const int cores = (int)std::thread::hardware_concurrency();
  int n = g_threads;
  if (n <= 0) n = cores;
  return std::clamp(n, 1, 64);
}

}  // namespace

void gs_set_raster_threads(int n) {
  gs_queue_flush();
  g_threads = n;
  if (g_started) pool().resize(wanted_threads() - 1);
}

int gs_raster_threads() { return wanted_threads(); }

int gs_band_slots() { return wanted_threads(); }

void gs_run_bands(int bands, GsBandFn fn, void *ctx) {
  if (!g_started) {
    g_started = true;
    pool().resize(wanted_threads() - 1);
  }
  if (bands <= 1 || wanted_threads() == 1) {
    for (int b = 0; b < bands; b++) fn(ctx, b, 0);
    return;
  }
  g_runs++;
  pool().run(bands, fn, ctx);
}

uint64_t gs_band_runs() { return g_runs; }

}  // namespace plat
