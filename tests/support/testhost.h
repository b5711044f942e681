// A host clock for tests of the real clock mode: its time moves only when
// the test says the host works (`advance`) and when the platform sleeps on
// it (to the time asked, without oversleeping), so the real clock's pacing
// runs deterministically.
#pragma once
#include <algorithm>

#include "platform/ee/clock.h"

namespace testhost {

inline plat::Nanos g_now = 0;

inline plat::Nanos now() { return g_now; }
inline void sleep_until(plat::Nanos at) { g_now = std::max(g_now, at); }
inline const plat::HostClock kClock{now, sleep_until};

// The host works for `d` nanoseconds.
inline void work(plat::Nanos d) { g_now += d; }

// While it lives, the platform's real clock reads this host clock, whose
// time starts at `start`.
struct Use {
  explicit Use(plat::Nanos start) {
    g_now = start;
    plat::clock_set_host(&kClock);
  }
  ~Use() { plat::clock_set_host(nullptr); }
  Use(const Use &) = delete;
  Use &operator=(const Use &) = delete;
};

}  // namespace testhost
