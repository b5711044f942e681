// Platform clock, scheduled events and the main-thread pump.
//
// Everything that the console would deliver as an interrupt or a completion
// (vertical blank, timer overflow, remote-call and card completions) is an
// event on one queue, ordered by time and then by scheduling order. Events are
// delivered only by the pump, on the main thread, at the program's own wait
// points; no other thread touches program state.
//
// Two clock modes:
//  - Real: platform time moves at the wait points, as virtual time does, and
//    each wait sleeps until the host's monotonic clock has come to the time
//    it moves to. The work between two wait points takes no platform time,
//    so the program sees its frames paced by the vertical blanks however
//    long the host took for each, as long as the host keeps up: a host
//    behind its clock waits no more until it has caught up, and one further
//    behind than kMaxLag finds the platform time moved on to that distance
//    behind the host's clock (late frames then count the time they lost).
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

// Step by which idle() advances platform time when no event comes sooner.
constexpr Nanos kIdleStep = 100000;  // 0.1 ms

// How far the platform time may stay behind the host's clock in real time
// (one frame of the game, two vertical blanks, at 50 Hz): a host that takes
// longer for a frame now and then catches up over the next ones without the
// program seeing it.
constexpr Nanos kMaxLag = 40000000;  // 40 ms

// The host's clock in real time: monotonic nanoseconds from any origin,
// and a sleep until such a time. Tests put in their own to run the real
// clock's pacing deterministically; null restores the steady clock.
struct HostClock {
  Nanos (*now)();
  void (*sleep_until)(Nanos at);
};
void clock_set_host(const HostClock *host);

void clock_init(ClockMode mode);  // resets time to 0 and empties the queue
// (real time counts from the host's clock at this call)
ClockMode clock_mode();
Nanos clock_now();
// The host's time since clock_init, by the host clock: what the program's
// work takes in real time, where platform time does not count it.
Nanos clock_host_elapsed();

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

// A wait point: advances to the next scheduled event (in real time sleeping
// until it is due), then pumps. With nothing scheduled this is a fatal
// platform error, since the program would wait forever.
void wait_next_event();

// A busy-wait step for polling loops (timer spins, card and remote-call
// polls): platform time moves by kIdleStep or to the next event, whichever
// is sooner (in real time sleeping until then). Then pumps.
void idle();

// Advances platform time by `delay`, delivering the events on the way (in
// real time sleeping until each is due).
void advance(Nanos delay);

}  // namespace plat
