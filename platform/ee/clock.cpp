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

struct Later {
  bool operator()(const Event &a, const Event &b) const {
    return a.at != b.at ? a.at > b.at : a.id > b.id;
  }
};

struct ClockState {
  ClockMode mode = ClockMode::Virtual;
  Nanos virtual_now = 0;
  std::chrono::steady_clock::time_point real_start = std::chrono::steady_clock::now();
  uint64_t next_id = 1;
  std::vector<Event> heap;  // min-heap by (at, id)
  std::vector<PumpHook> hooks;
  int pump_depth = 0;
};

ClockState &S() {
  static ClockState s;
  return s;
}

Nanos real_elapsed() {
  auto d = std::chrono::steady_clock::now() - S().real_start;
  return (Nanos)std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
}

void sleep_until_platform(Nanos at) {
  Nanos now = real_elapsed();
  if (at > now) std::this_thread::sleep_for(std::chrono::nanoseconds(at - now));
}

}  // namespace

void clock_init(ClockMode mode) {
  ClockState &s = S();
  s.mode = mode;
  s.virtual_now = 0;
  s.real_start = std::chrono::steady_clock::now();
  s.heap.clear();
  s.next_id = 1;
}

ClockMode clock_mode() { return S().mode; }

Nanos clock_now() {
  return S().mode == ClockMode::Virtual ? S().virtual_now : real_elapsed();
}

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
    Event e = s.heap.back();
    s.heap.pop_back();
    e.fn(e.ctx);
  }
  for (size_t i = 0; i < s.hooks.size(); i++) s.hooks[i]();
  s.pump_depth--;
}

void wait_next_event() {
  ClockState &s = S();
  if (s.pump_depth > 0) fatal("platform: wait inside an interrupt handler or pump hook");
  if (s.heap.empty()) fatal("platform: the program waits, but no event is scheduled");
  Nanos at = s.heap.front().at;
  if (s.mode == ClockMode::Virtual) {
    if (at > s.virtual_now) s.virtual_now = at;
  } else {
    sleep_until_platform(at);
  }
  pump();
}

void idle() {
  ClockState &s = S();
  if (s.pump_depth > 0) fatal("platform: wait inside an interrupt handler or pump hook");
  if (s.mode == ClockMode::Virtual) {
    Nanos target = s.virtual_now + kIdleStep;
    if (!s.heap.empty() && s.heap.front().at < target) target = std::max(s.heap.front().at, s.virtual_now);
    s.virtual_now = target;
  } else {
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  pump();
}

void advance(Nanos delay) {
  ClockState &s = S();
  if (s.pump_depth > 0) fatal("platform: wait inside an interrupt handler or pump hook");
  Nanos end = clock_now() + delay;
  if (s.mode == ClockMode::Virtual) {
    while (!s.heap.empty() && s.heap.front().at <= end) {
      if (s.heap.front().at > s.virtual_now) s.virtual_now = s.heap.front().at;
      pump();
    }
    s.virtual_now = end;
    pump();
  } else {
    while (real_elapsed() < end) {
      Nanos next = s.heap.empty() ? end : std::min(end, s.heap.front().at);
      sleep_until_platform(next);
      pump();
    }
  }
}

}  // namespace plat
