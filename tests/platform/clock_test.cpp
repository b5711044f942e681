#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ee/bus.h"
#include "platform/ee/clock.h"
#include "platform/ee/intc.h"
#include "platform/ee/timer.h"
#include "support/testhost.h"

namespace {
namespace clock_test {

namespace {

std::vector<std::string> g_log;

void log_event(void *ctx) { g_log.push_back((const char *)ctx); }

TEST(Clock, VirtualTimeAdvancesOnlyOnWaitsAndKeepsEventOrder) {
  plat::clock_init(plat::ClockMode::Virtual);
  g_log.clear();
  plat::clock_schedule(2000, log_event, (void *)"b");
  plat::clock_schedule(1000, log_event, (void *)"a");
  plat::clock_schedule(2000, log_event, (void *)"c");  // same time: scheduling order
  EXPECT_EQ(plat::clock_now(), 0u);
  plat::pump();
  EXPECT_TRUE(g_log.empty());
  plat::wait_next_event();
  EXPECT_EQ(plat::clock_now(), 1000u);
  EXPECT_EQ(g_log, (std::vector<std::string>{"a"}));
  plat::wait_next_event();
  EXPECT_EQ(plat::clock_now(), 2000u);
  EXPECT_EQ(g_log, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(Clock, IdleStepsByAtMostTheIdleStepAndCancelRemovesAnEvent) {
  plat::clock_init(plat::ClockMode::Virtual);
  g_log.clear();
  uint64_t id = plat::clock_schedule(50000, log_event, (void *)"gone");
  plat::clock_schedule(150000, log_event, (void *)"x");
  plat::clock_cancel(id);
  plat::idle();
  EXPECT_EQ(plat::clock_now(), plat::kIdleStep);
  plat::idle();
  EXPECT_EQ(plat::clock_now(), 150000u);  // stops at the event
  EXPECT_EQ(g_log, (std::vector<std::string>{"x"}));
}

// Real time on the test's host clock from its time `start` (platform time
// 0 there).
struct RealClockOnTestHost {
  explicit RealClockOnTestHost(plat::Nanos start) : host(start) { plat::clock_init(plat::ClockMode::Real); }
  ~RealClockOnTestHost() { plat::clock_init(plat::ClockMode::Virtual); }
  testhost::Use host;
};

constexpr plat::Nanos kMs = 1000000;

// A tick every 20 ms, as the vertical blanks come.
int g_ticks = 0;
void tick(void *) {
  g_ticks++;
  plat::clock_schedule((plat::Nanos)(g_ticks + 1) * 20 * kMs, tick, nullptr);
}

// Each wait point moves platform time to where it waits for, sleeping
// until the host's clock has come there; the host's work between two waits
// takes no platform time, unless the host is more than kMaxLag (40 ms)
// behind, when the platform time comes up to 40 ms behind the host's.
TEST(RealClock, WaitsSleepUntilDueAndTheHostsWorkCountsOnlyBeyondTheLag) {
  RealClockOnTestHost host(1000 * kMs);
  g_ticks = 0;
  plat::clock_schedule(20 * kMs, tick, nullptr);
  constexpr plat::Nanos kUs = 1000;
  struct Case {
    const char *what;
    plat::Nanos work;  // the host's work before the wait point (ms)
    int wait;          // 0 wait_next_event, 1 idle, else advance by that many ms
    plat::Nanos now;   // platform time after the wait (microseconds)
    plat::Nanos host;  // the host's time after it, from the start (microseconds)
    int ticks;
  } cases[] = {
      {"early: sleeps until the tick", 5, 0, 20000, 20000, 1},
      {"30 ms late: on the tick, no sleep", 30, 0, 40000, 50000, 2},
      {"40 ms late: still on the tick", 50, 0, 60000, 100000, 3},
      {"90 ms late: 40 ms behind the host, the ticks on the way delivered", 50, 0, 110000, 150000, 5},
      {"behind: on the tick without a sleep", 0, 0, 120000, 150000, 6},
      {"advance while behind: its end without a sleep", 0, 5, 125000, 150000, 6},
      {"idle while behind: its step without a sleep", 0, 1, 125100, 150000, 6},
      {"on the last tick before the host's time", 0, 0, 140000, 150000, 7},
      {"caught up: sleeps until the tick again", 0, 0, 160000, 160000, 8},
      {"idle: sleeps for its step", 0, 1, 160100, 160100, 8},
      {"advance: sleeps until the tick on the way, then until its end", 0, 25, 185100, 185100, 9},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    plat::Nanos before = plat::clock_now();
    testhost::work(c.work * kMs);
    EXPECT_EQ(plat::clock_now(), before) << "work between the waits takes no platform time";
    if (c.wait == 0) plat::wait_next_event();
    else if (c.wait == 1) plat::idle();
    else plat::advance((plat::Nanos)c.wait * kMs);
    EXPECT_EQ(plat::clock_now(), c.now * kUs);
    EXPECT_EQ(testhost::now() - 1000 * kMs, c.host * kUs);
    EXPECT_EQ(g_ticks, c.ticks);
  }
}

TEST(ClockDeathTest, WaitingWithNothingScheduledIsFatal) {
  EXPECT_EXIT(
      {
        plat::clock_init(plat::ClockMode::Virtual);
        plat::wait_next_event();
      },
      ::testing::ExitedWithCode(3), "no event is scheduled");
}

int g_tim1_hits = 0;
int tim1_handler(int) {
  g_tim1_hits++;
  plat::timer_write_mode(1, plat::timer_read_mode(1));  // acknowledge the flag
  return 0;
}

TEST(Timer, Timer1CountsBusClockBy256AndRaisesOverflow) {
  plat::clock_init(plat::ClockMode::Virtual);
  plat::intc_reset();
  plat::timers_reset();
  g_tim1_hits = 0;
  AddIntcHandler(INTC_TIM1, tim1_handler, 0);
  EnableIntc(INTC_TIM1);
  plat::timer_write_mode(1, plat::T_MODE_CLKS_BUS256);
  plat::timer_write_count(1, 0);
  plat::timer_write_mode(1, plat::T_MODE_CLKS_BUS256 | plat::T_MODE_CUE | plat::T_MODE_OVFE);
  plat::advance(plat::kNanosPerSecond);  // one second: 576,331 ticks
  EXPECT_EQ(g_tim1_hits, 576331 / 65536);
  EXPECT_EQ(plat::timer_read_count(1), 576331u % 65536u);
  EXPECT_EQ(plat::timer_read_mode(1) & plat::T_MODE_OVFF, 0u);
}

int g_order = 0;
int first_handler(int) { g_order = g_order * 10 + 1; return 0; }
int second_handler(int) { g_order = g_order * 10 + 2; return 1; }
int third_handler(int) { g_order = g_order * 10 + 3; return 0; }

TEST(Intc, MaskedCauseStaysPendingAndAHandlerCanEndTheChain) {
  plat::intc_reset();
  g_order = 0;
  AddIntcHandler(INTC_VBLANK_S, third_handler, 0);
  AddIntcHandler(INTC_VBLANK_S, second_handler, 0);
  AddIntcHandler(INTC_VBLANK_S, first_handler, 0);
  plat::intc_raise(INTC_VBLANK_S);
  EXPECT_EQ(g_order, 0);
  EXPECT_TRUE(plat::intc_pending(INTC_VBLANK_S));
  EXPECT_EQ(EnableIntc(INTC_VBLANK_S), 0);
  EXPECT_EQ(g_order, 12);  // third never runs: second ended the chain
  EXPECT_FALSE(plat::intc_pending(INTC_VBLANK_S));
}

TEST(Bus, RegisteredRangesTranslateBothWaysWithBoundsChecks) {
  plat::bus_reset();
  alignas(16) static uint8_t a[256];
  alignas(16) static uint8_t b[64];
  uint32_t ba = plat::bus_register(a, sizeof a);
  uint32_t bb = plat::bus_register(b, sizeof b, 512 * 1024);
  ASSERT_NE(ba, 0u);
  ASSERT_NE(bb, 0u);
  EXPECT_EQ(bb % (512 * 1024), 0u);
  EXPECT_EQ(plat::bus_addr(a + 10), ba + 10);
  EXPECT_EQ(plat::bus_ptr(ba + 10, 4), a + 10);
  EXPECT_EQ(plat::bus_ptr(ba + 250, 16), nullptr);  // runs past the range
  EXPECT_EQ(plat::bus_ptr(0, 4), nullptr);
  EXPECT_EQ(plat::bus_ptr(plat::kBusScratchpadBit | 0x100, 16), plat::scratchpad() + 0x100);
  EXPECT_EQ(plat::bus_ptr(plat::kBusScratchpadBit | 0x3FF8, 16), nullptr);
  plat::bus_unregister(a);
  EXPECT_EQ(plat::bus_ptr(ba, 4), nullptr);
  void *d = plat::dma_alloc(1000);
  uint32_t bd = plat::bus_addr(d);
  EXPECT_NE(bd, 0u);
  EXPECT_EQ(plat::bus_ptr(bd, 1000), d);
  plat::dma_free(d);
  EXPECT_EQ(plat::bus_ptr(bd, 4), nullptr);
}

}  // namespace

}  // namespace clock_test
}  // namespace
