#include "PS2/ps2timer.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/ee/clock.h"
#include "platform/ee/intc.h"
#include "platform/ee/timer.h"
#include "support/testhost.h"

namespace {
namespace ps2timer_test {

namespace {

// Platform time at which timer 1, started at time 0, shows `ticks`.
plat::Nanos time_of_ticks(uint64_t ticks) {
  return (plat::Nanos)(((unsigned __int128)ticks * plat::kNanosPerSecond + 576330) / 576331);
}

void advance_to_ticks(uint64_t ticks) {
  plat::Nanos t = time_of_ticks(ticks);
  ASSERT_GE(t, plat::clock_now());
  plat::advance(t - plat::clock_now());
}

void start_virtual_timer() {
  plat::clock_init(plat::ClockMode::Virtual);
  VKTimer::Init();
}

}  // namespace

TEST(VKTimer, MillisecondsAndSecondsAtTheirEdges) {
  start_virtual_timer();
  EXPECT_EQ(VKTimer::GetFreq(), 576331u);
  EXPECT_DOUBLE_EQ(VKTimer::m_FreqMilli, 576.331);
  EXPECT_DOUBLE_EQ(VKTimer::m_FreqMicro, 0.576331);
  struct Case {
    uint64_t ticks, ms;
  } cases[] = {{0, 0}, {575, 0}, {576, 1}, {65535, 113}, {65536, 113}, {576331, 1000}, {5763310, 10005}};
  for (const Case &c : cases) {
    advance_to_ticks(c.ticks);
    EXPECT_EQ(VKTimer::GetCount(), c.ticks);
    EXPECT_EQ(VKTimer::GetTime(), c.ms) << c.ticks;  // divides by 576, not by the exact 576.331
  }
  EXPECT_EQ(VKTimer::m_HiCount, 5763310u >> 16);
  EXPECT_FLOAT_EQ(VKTimer::GetFloatTime(), 10.0f);
  EXPECT_DOUBLE_EQ(VKTimer::CountToMilli(576331), 1000.0);
  EXPECT_DOUBLE_EQ(VKTimer::CountToMicro(576331), 1000000.0);
  EXPECT_DOUBLE_EQ(VKTimer::GetClock(), 10000.0);
}

TEST(VKTimer, CountStaysMonotonicAcrossManyOverflows) {
  start_virtual_timer();
  uint64_t last = 0;
  for (int step = 0; step < 400; step++) {
    plat::advance(7777777);  // 7.8 ms: wraps every ~14 steps land anywhere in the step
    uint64_t now = VKTimer::GetCount();
    EXPECT_GE(now, last);
    last = now;
  }
  uint64_t expected = (uint64_t)((unsigned __int128)plat::clock_now() * 576331 / plat::kNanosPerSecond);
  EXPECT_EQ(last, expected);
  EXPECT_EQ(VKTimer::m_HiCount, expected >> 16);
}

// An overflow that arrives while the cause is masked is pending: the count
// takes it from the timer's flag, and the handler counts it once unmasked.
TEST(VKTimer, OverflowWhileTheCauseIsMaskedIsCountedOnce) {
  start_virtual_timer();
  advance_to_ticks(65000);
  EXPECT_EQ(DisableIntc(INTC_TIM1), 1);
  advance_to_ticks(65536 + 100);
  EXPECT_TRUE(plat::intc_pending(INTC_TIM1));
  EXPECT_EQ(VKTimer::m_HiCount, 0u);
  EXPECT_EQ(VKTimer::GetCount(), 65636u);
  EXPECT_FALSE(plat::intc_enabled(INTC_TIM1)) << "GetCount keeps a masked cause masked";
  EnableIntc(INTC_TIM1);
  EXPECT_EQ(VKTimer::m_HiCount, 1u);
  EXPECT_EQ(VKTimer::GetCount(), 65636u);
  EXPECT_TRUE(plat::intc_enabled(INTC_TIM1));
}

// At the instant of the wrap, before the pump has delivered the overflow, the
// counter already shows 0; the count must not fall back.
namespace {
uint64_t g_probe_count = 0, g_probe_hi = 0;
void probe(void *) {
  g_probe_count = VKTimer::GetCount();
  g_probe_hi = VKTimer::m_HiCount;
}
}  // namespace

TEST(VKTimer, WrapNotYetDeliveredIsTakenFromTheFlag) {
  plat::clock_init(plat::ClockMode::Virtual);
  // Scheduled before the timer's own overflow event for the same instant, so
  // it runs first.
  plat::clock_schedule(time_of_ticks(65536), probe, nullptr);
  VKTimer::Init();
  advance_to_ticks(65536);
  EXPECT_EQ(g_probe_hi, 0u);
  EXPECT_EQ(g_probe_count, 65536u);
  EXPECT_EQ(VKTimer::m_HiCount, 1u);
  EXPECT_EQ(VKTimer::GetCount(), 65536u);
}

TEST(VKTimer, InitRestartsFromZeroAndExitRemovesTheHandler) {
  start_virtual_timer();
  advance_to_ticks(200000);
  VKTimer::Init();
  EXPECT_EQ(VKTimer::m_HiCount, 0u);
  EXPECT_EQ(VKTimer::GetCount(), 0u);
  plat::advance(time_of_ticks(70000));
  EXPECT_EQ(VKTimer::m_HiCount, 1u);  // one handler: each overflow counted once
  VKTimer::Exit();
  plat::advance(time_of_ticks(70000));
  EXPECT_EQ(VKTimer::m_HiCount, 1u);
}

TEST(VKTimer, FrequencyDerivesTheConversionFactors) {
  VKTimer::setFrequency(2000000);
  EXPECT_EQ(VKTimer::GetFreq(), 2000000u);
  EXPECT_DOUBLE_EQ(VKTimer::m_FreqMilli, 2000.0);
  EXPECT_DOUBLE_EQ(VKTimer::m_FreqMicro, 2.0);
  EXPECT_DOUBLE_EQ(VKTimer::CountToMilli(5000), 2.5);
  VKTimer::setFrequency(VKTimer::kFrequency);  // the timer's own rate given back
}

TEST(VKWatch, NewWatchAveragesZeroAndRecordKeepsTheRingSum) {
  VKWatch w;
  EXPECT_EQ(w.GetAvg(), 0.0f);
  EXPECT_EQ(w.GetAvgMicro(), 0u);
  for (int i = 0; i < 64; i++) w.Record(100);
  EXPECT_EQ(w.m_Sum, 6400u);
  w.Record(164);
  EXPECT_EQ(w.m_Sum, 6464u);
  EXPECT_EQ(w.GetAvg(), (float)(101 / 576.331));
  EXPECT_EQ(w.GetAvgMicro(), (uint64_t)(101 / 0.576331));
  EXPECT_EQ(w.m_Index, 1);
  EXPECT_EQ(w.GetLast(), (float)(164 / 576.331));
  EXPECT_EQ(w.GetLastMicro(), (uint64_t)(164 / 0.576331));
  EXPECT_EQ(w.GetMax(), (float)(164 / 576.331));
  EXPECT_EQ(w.GetMin(), (float)(100 / 576.331));
  EXPECT_EQ(w.GetMaxMicro(), (uint64_t)(164 / 0.576331));
  // Clear keeps the last scan.
  w.Clear();
  EXPECT_EQ(w.m_Sum, 0u);
  EXPECT_EQ(w.m_Index, 0);
  EXPECT_EQ(w.m_Max, 164u);
  EXPECT_EQ(w.GetLastMax(), (float)(164 / 576.331));
  // Slots not yet written hold 0 and take part in the scan.
  w.Record(50);
  w.FindMinMax();
  EXPECT_EQ(w.m_Min, 0u);
  EXPECT_EQ(w.m_Max, 50u);
  EXPECT_EQ(w.GetLastMin(), 0.0f);
}

TEST(VKWatch, StopLapsAndPartialTimes) {
  start_virtual_timer();
  advance_to_ticks(1000);
  VKWatch w;
  EXPECT_EQ(w.m_Start, 1000u);
  advance_to_ticks(1500);
  w.Stop();
  EXPECT_EQ(w.m_Samples[w.m_Index], 500u);
  EXPECT_EQ(w.m_Start, 1000u);
  advance_to_ticks(2000);
  w.StopStart();
  EXPECT_EQ(w.m_Samples[w.m_Index], 1000u);
  EXPECT_EQ(w.m_Start, 2000u);
  advance_to_ticks(2300);
  w.StopStart();
  EXPECT_EQ(w.m_Samples[w.m_Index], 300u);  // laps follow without a gap

  int index = w.m_Index;
  w.AddFinish();  // nothing accumulated: nothing recorded
  EXPECT_EQ(w.m_Index, index);
  w.Start();
  advance_to_ticks(2340);
  w.Add();
  advance_to_ticks(3000);
  w.Start();
  advance_to_ticks(3060);
  w.Add();
  EXPECT_EQ(w.m_Add, 100u);
  w.AddFinish();
  EXPECT_EQ(w.m_Index, index + 1);
  EXPECT_EQ(w.m_Samples[w.m_Index], 100u);
  EXPECT_EQ(w.m_Add, 0u);

  VKCpuCounter c;
  c.Start();
  advance_to_ticks(3100);
  EXPECT_EQ(c.GetCount(), 40u);
  EXPECT_EQ(c.Restart(), 40u);
  EXPECT_EQ(c.m_Start, 3100u);
}

// On the real clock the program's work between two waits takes no platform
// time, so the engine clock stands still over it; the stopwatches measure
// it by the host's clock, in the same ticks. In virtual time they read the
// engine clock.
TEST(VKWatch, OnTheRealClockStopwatchesMeasureTheHostsWork) {
  constexpr plat::Nanos kMs = 1000000;
  {
    testhost::Use host(7000 * kMs);
    plat::clock_init(plat::ClockMode::Real);
    VKTimer::Init();
    VKWatch w;
    w.Start();
    testhost::work(12 * kMs);
    EXPECT_EQ(VKTimer::GetCount(), 0u);
    EXPECT_EQ(w.GetCount(), 6915u);  // 12 ms of 576,331 ticks a second
    w.Stop();
    EXPECT_EQ(w.m_Samples[w.m_Index], 6915u);
    plat::advance(5 * kMs);  // a wait that the host is past already
    EXPECT_EQ(VKTimer::GetCount(), 2881u);  // 5 ms
    EXPECT_EQ(w.GetCount(), 6915u);
    plat::advance(15 * kMs);  // a wait the host sleeps for: 20 ms for both
    w.StopStart();
    EXPECT_EQ(w.m_Samples[w.m_Index], 11526u);
    EXPECT_EQ(VKTimer::GetCount(), 11526u);
  }
  start_virtual_timer();
  VKWatch w;
  w.Start();
  plat::advance(12 * kMs);
  w.Stop();
  EXPECT_EQ(w.m_Samples[w.m_Index], 6915u);
  EXPECT_EQ(w.m_Samples[w.m_Index], VKTimer::GetCount());
}

TEST(DebugTimer, CountsBusCyclesAcrossOverflowsAndStops) {
  plat::clock_init(plat::ClockMode::Virtual);
  for (int run = 0; run < 3; run++) {
    StartDebugTimer();
    plat::advance(1000000);  // 1 ms
    // 147,540,736 cycles per second; the 16-bit counter wrapped twice.
    EXPECT_EQ(GetDebugTimer(), 147540u) << "run " << run;
    EXPECT_FALSE(plat::intc_enabled(INTC_TIM0));
    plat::advance(1000000);  // stopped: no more cycles
    EXPECT_EQ(plat::timer_read_count(0), 147540u & 0xFFFF);
  }
}

}  // namespace ps2timer_test
}  // namespace
