#include "platform/ee/timer.h"

#include "platform/ee/clock.h"
#include "platform/ee/intc.h"

namespace plat {
namespace {

constexpr int kTimers = 4;
constexpr uint32_t kFlagBits = T_MODE_EQUF | T_MODE_OVFF;

struct Timer {
  uint32_t mode = 0;
  uint32_t comp = 0;
  // While counting, the raw count is offset plus the ticks elapsed since
  // base_time (base_time only moves when counting starts or the clock source
  // changes, so no fraction of a tick is ever lost). While stopped, the raw
  // count is `offset`. `wraps` counts the overflows already flagged.
  int64_t offset = 0;
  Nanos base_time = 0;
  uint64_t wraps = 0;
  uint64_t event = 0;
};

Timer g_timers[kTimers];

uint64_t ticks_per_second(uint32_t mode) {
  switch (mode & T_MODE_CLKS_MASK) {
    case T_MODE_CLKS_BUS: return kBusClock;
    case T_MODE_CLKS_BUS16: return kBusClock / 16;
    case T_MODE_CLKS_BUS256: return kBusClock / 256;
    default: return 15734;  // horizontal blanks (NTSC)
  }
}

uint64_t elapsed_ticks(const Timer &t) {
  Nanos now = clock_now();
  Nanos d = now > t.base_time ? now - t.base_time : 0;
  return (uint64_t)((unsigned __int128)d * ticks_per_second(t.mode) / kNanosPerSecond);
}

uint64_t raw_count(const Timer &t) {
  if (!(t.mode & T_MODE_CUE)) return (uint64_t)t.offset;
  return (uint64_t)(t.offset + (int64_t)elapsed_ticks(t));
}

// Platform time at which the raw count reaches `target` (rounded up).
Nanos time_of_count(const Timer &t, uint64_t target) {
  uint64_t ticks = (uint64_t)((int64_t)target - t.offset);
  uint64_t f = ticks_per_second(t.mode);
  return t.base_time + (Nanos)(((unsigned __int128)ticks * kNanosPerSecond + f - 1) / f);
}

void schedule_overflow(int n);

void on_overflow(void *ctx) {
  int n = (int)(intptr_t)ctx;
  Timer &t = g_timers[n];
  t.event = 0;
  if (!(t.mode & T_MODE_CUE)) return;
  // In real time the pump may come late, after more than one wrap; each wrap
  // raises its own interrupt.
  uint64_t now_wraps = raw_count(t) >> 16;
  uint64_t fresh = now_wraps - t.wraps;
  t.wraps = now_wraps;
  schedule_overflow(n);
  for (uint64_t i = 0; i < fresh; i++) {
    t.mode |= T_MODE_OVFF;
    if (t.mode & T_MODE_OVFE) intc_raise(INTC_TIM0 + n);
  }
}

void schedule_overflow(int n) {
  Timer &t = g_timers[n];
  if (t.event) clock_cancel(t.event);
  t.event = 0;
  if (!(t.mode & T_MODE_CUE)) return;
  uint64_t next_wrap = (t.wraps + 1) << 16;
  t.event = clock_schedule(time_of_count(t, next_wrap), on_overflow, (void *)(intptr_t)n);
}

// Sets the raw count to `count` (below 0x10000) at the current time.
void rebase(Timer &t, uint64_t count) {
  t.wraps = 0;
  if (t.mode & T_MODE_CUE) {
    t.offset = (int64_t)count - (int64_t)elapsed_ticks(t);
  } else {
    t.offset = (int64_t)count;
  }
}

bool valid(int n) { return n >= 0 && n < kTimers; }

}  // namespace

void timers_reset() {
  for (int i = 0; i < kTimers; i++) {
    if (g_timers[i].event) clock_cancel(g_timers[i].event);
    g_timers[i] = Timer();
  }
}

// A wrap that the pump has not delivered yet already shows in the flag, so a
// reader with the interrupt masked can account for it.
uint32_t timer_read_mode(int n) {
  if (!valid(n)) return 0;
  const Timer &t = g_timers[n];
  return t.mode | ((raw_count(t) >> 16) > t.wraps ? (uint32_t)T_MODE_OVFF : 0u);
}

void timer_write_mode(int n, uint32_t mode) {
  if (!valid(n)) return;
  Timer &t = g_timers[n];
  uint64_t c = raw_count(t) & 0xFFFF;
  uint32_t flags = (t.mode & kFlagBits) & ~(mode & kFlagBits);
  uint32_t old = t.mode;
  t.mode = (mode & ~kFlagBits) | flags;
  bool was_running = old & T_MODE_CUE, running = t.mode & T_MODE_CUE;
  bool same_clock = (old & T_MODE_CLKS_MASK) == (t.mode & T_MODE_CLKS_MASK);
  if (was_running && running && same_clock) return;  // only flags or enables changed
  t.base_time = clock_now();
  t.offset = (int64_t)c;
  t.wraps = 0;
  schedule_overflow(n);
}

uint32_t timer_read_count(int n) { return valid(n) ? (uint32_t)(raw_count(g_timers[n]) & 0xFFFF) : 0; }

void timer_write_count(int n, uint32_t count) {
  if (!valid(n)) return;
  rebase(g_timers[n], count & 0xFFFF);
  schedule_overflow(n);
}

uint32_t timer_read_comp(int n) { return valid(n) ? g_timers[n].comp : 0; }

void timer_write_comp(int n, uint32_t comp) {
  if (valid(n)) g_timers[n].comp = comp & 0xFFFF;
}

}  // namespace plat
