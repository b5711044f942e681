// Platform clock, scheduled events and the main-thread pump.
//
// Everything that the console would deliver as an interrupt or a completion
// (vertical blank, timer overflow, remote-call and card completions) is an
// event on one queue, ordered by time and then by scheduling order. Events are
// delivered only by the pump, on the main thread, at the program's own wait
// points; no other thread touches program state.
//
// Two clock modes:
//  - Real: platform time follows the host's monotonic clock; waiting sleeps
//    until the next event is due.
//  - Virtual: platform time advances only when the program waits, straight to
//    the next event (or by a small step for busy-wait polling), so runs are
//    deterministic and as fast as the host allows.
#pragma once
#include <cstdint>

namespace plat {

enum class ClockMode { Real, Virtual };

// Nanoseconds of platform time.
using Nanos = uint64_t;
constexpr Nanos kNanosPerSecond = 1000000000ull;

// Step by which idle() advances virtual time when no event comes sooner.
constexpr Nanos kIdleStep = 100000;  // 0.1 ms

void clock_init(ClockMode mode);  // resets time to 0 and empties the queue
ClockMode clock_mode();
Nanos clock_now();

using EventFn = void (*)(void *ctx);

// Schedules fn(ctx) at platform time `at` (times in the past are due at once).
// Returns an id for clock_cancel (ids are never 0).
uint64_t clock_schedule(Nanos at, EventFn fn, void *ctx);
uint64_t clock_schedule_in(Nanos delay, EventFn fn, void *ctx);
void clock_cancel(uint64_t id);
bool clock_has_events();
Nanos clock_next_event_time();  // only meaningful when clock_has_events()

// Hooks called on every pump (window events, audio feeding...).
using PumpHook = void (*)();
void add_pump_hook(PumpHook hook);
void remove_pump_hook(PumpHook hook);

// Delivers every event that is due now (in time order), then runs the hooks.
// Events scheduled by a handler for a time that is already due are delivered
// in the same pump.
void pump();

// A wait point: advances to the next scheduled event (virtual time) or sleeps
// until it (real time), then pumps. With nothing scheduled this is a fatal
// platform error, since the program would wait forever.
void wait_next_event();

// A busy-wait step for polling loops (timer spins, card and remote-call
// polls): virtual time moves by kIdleStep or to the next event, whichever is
// sooner; real time yields briefly. Then pumps.
void idle();

// Advances virtual time by `delay` (delivering the events on the way). In real
// time, sleeps for `delay` while pumping.
void advance(Nanos delay);

}  // namespace plat
