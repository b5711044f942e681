/*
 * Keeps platform time and a min-heap of scheduled events in one static ClockState.
 * wait_next_event, idle and advance each pick a target time, move_to brings platform time there
 * (sleeping first in real mode), and pump then runs the events that have come due, followed by the
 * hooks. clock_init has to come first, since it takes the host time that real time counts from.
 * Handlers and hooks may schedule events but may not wait.
 */
#include "platform/ee/clock.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/ee/launcher.h"

namespace plat {
namespace {

struct Event {
  Nanos at;
  uint64_t id;  // scheduling order breaks ties
  EventFn fn;
  void *ctx;
};

// The standard heap functions keep the greatest element in front, so ranking the later event as
// the smaller one puts the earliest there.
struct Later {
  bool operator()(const Event &a, const Event &b) const {
    return a.at != b.at ? a.at > b.at : a.id > b.id;
  }
};

Nanos steady_now() {
  return (Nanos)std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void steady_sleep_until(Nanos at) {
  Nanos now = steady_now();
  if (at > now) std::this_thread::sleep_for(std::chrono::nanoseconds(at - now));
}

const HostClock kSteadyClock{steady_now, steady_sleep_until};

struct ClockState {
  ClockMode mode = ClockMode::Virtual;
  Nanos now = 0;  // platform time (both modes)
  const HostClock *host = &kSteadyClock;
  Nanos host_start = 0;  // the host's time at platform time 0 (real time)
  uint64_t next_id = 1;
  std::vector<Event> heap;  // min-heap by (at, id)
  std::vector<PumpHook> hooks;
  int pump_depth = 0;
};

ClockState &S() {
  static ClockState s;
  return s;
}

// The host's time since clock_init.
Nanos host_elapsed() {
  ClockState &s = S();
  Nanos t = s.host->now();
  return t > s.host_start ? t - s.host_start : 0;
}

// Moves platform time on to `target` (never back). In real time the host
// first sleeps until its clock reaches the target; a host already further
// behind than kMaxLag brings the platform time up to that distance behind it.
void move_to(Nanos target) {
  ClockState &s = S();
  if (s.mode == ClockMode::Real) {
    Nanos host = host_elapsed();
    if (target > host) {
      s.host->sleep_until(s.host_start + target);
      host = host_elapsed();
    }
    // With the host at 100 ms and a target of 20 ms there is no sleep, and the target is raised to
    // 100 - 40 = 60 ms.
    if (host > kMaxLag && host - kMaxLag > target) target = host - kMaxLag;
  }
  if (target > s.now) s.now = target;
}

}  // namespace

// Set the host before clock_init: host_start is read from whichever clock is in place then, and
// readings of two clocks have no common origin.
void clock_set_host(const HostClock *host) { S().host = host ? host : &kSteadyClock; }

void clock_init(ClockMode mode) {
  ClockState &s = S();
  s.mode = mode;
  s.now = 0;
  s.host_start = s.host->now();
  s.heap.clear();
  s.next_id = 1;
}

ClockMode clock_mode() { return S().mode; }

Nanos clock_now() { return S().now; }

Nanos clock_host_elapsed() { return host_elapsed(); }

uint64_t clock_schedule(Nanos at, EventFn fn, void *ctx) {
  ClockState &s = S();
  uint64_t id = s.next_id++;
  s.heap.push_back(Event{at, id, fn, ctx});
  std::push_heap(s.heap.begin(), s.heap.end(), Later());
  return id;
}

uint64_t clock_schedule_in(Nanos delay, EventFn fn, void *ctx) {
  return clock_schedule(clock_now() + delay, fn, ctx);
}

void clock_cancel(uint64_t id) {
  ClockState &s = S();
  auto it = std::find_if(s.heap.begin(), s.heap.end(), [id](const Event &e) { return e.id == id; });
  if (it == s.heap.end()) return;
  s.heap.erase(it);
  // Erasing from the middle breaks the heap order, so the heap is rebuilt. The id of an event
  // already delivered is not found and changes nothing.
  std::make_heap(s.heap.begin(), s.heap.end(), Later());
}

bool clock_has_events() { return !S().heap.empty(); }

Nanos clock_next_event_time() { return S().heap.empty() ? ~Nanos(0) : S().heap.front().at; }

void add_pump_hook(PumpHook hook) {
  auto &h = S().hooks;
  if (std::find(h.begin(), h.end(), hook) == h.end()) h.push_back(hook);
}

void remove_pump_hook(PumpHook hook) {
  auto &h = S().hooks;
  h.erase(std::remove(h.begin(), h.end(), hook), h.end());
}

void pump() {
  ClockState &s = S();
  // A handler that waits would re-enter the pump; deliver nothing nested so
  // that events keep their order.
  if (s.pump_depth > 0) return;
  s.pump_depth++;
  for (;;) {
    if (s.heap.empty() || s.heap.front().at > clock_now()) break;
    std::pop_heap(s.heap.begin(), s.heap.end(), Later());
    // The event is copied out and removed before its call, because the handler may schedule or
    // cancel events and so move the heap's storage.
    Event e = s.heap.back();
    s.heap.pop_back();
    e.fn(e.ctx);
  }
  // Goes by index because a hook may add another one, which can reallocate the vector.
  for (size_t i = 0; i < s.hooks.size(); i++) s.hooks[i]();
  s.pump_depth--;
}

void wait_next_event() {
  ClockState &s = S();
  if (s.pump_depth > 0) fatal("platform: wait inside an interrupt handler or pump hook");
  if (s.heap.empty()) fatal("platform: the program waits, but no event is scheduled");
  move_to(s.heap.front().at);
  pump();
}

void idle() {
  ClockState &s = S();
  if (s.pump_depth > 0) fatal("platform: wait inside an interrupt handler or pump hook");
  Nanos target = s.now + kIdleStep;
  // An event already overdue gives the present time as the target, so it is delivered without a
  // further step.
  if (!s.heap.empty() && s.heap.front().at < target) target = std::max(s.heap.front().at, s.now);
  move_to(target);
  pump();
}

void advance(Nanos delay) {
  ClockState &s = S();
  if (s.pump_depth > 0) fatal("platform: wait inside an interrupt handler or pump hook");
  Nanos end = s.now + delay;
  while (!s.heap.empty() && s.heap.front().at <= end) {
    move_to(s.heap.front().at);
    pump();
  }
  // Runs the hooks even when no event lay on the way. In real time a lagging host can push the
  // time beyond `end`, and this pump also delivers what became due by that.
  move_to(end);
  pump();
}

}  // namespace plat
