#include "PS2/ps2timer.h"

#include "platform/ee/clock.h"
#include "platform/ee/intc.h"
#include "platform/ee/timer.h"

uint64_t VKTimer::m_Frequency = VKTimer::kFrequency;
double VKTimer::m_FreqMilli = (double)VKTimer::kFrequency / 1000.0;
double VKTimer::m_FreqMicro = (double)VKTimer::kFrequency / 1000000.0;
uint64_t VKTimer::m_HiCount = 0;
int VKTimer::s_HandlerId = -1;

VKWatch cyclWatch, execWatch, drawWatch, rendWatch;

namespace {

constexpr int kTimer = 1;
constexpr int kDebugTimer = 0;
constexpr uint32_t kClearFlags = plat::T_MODE_EQUF | plat::T_MODE_OVFF;

uint64_t g_DebugOverflows = 0;
int g_DebugHandlerId = -1;

// overflows x 65536 + counter, read while the timer's cause is masked. When
// the overflow flag shows a wrap that the handler has not counted yet, the
// counter is read again (it is past the wrap now) and the wrap is added.
uint64_t combine_count(int timer, uint64_t overflows) {
  uint64_t lo = plat::timer_read_count(timer);
  if (plat::timer_read_mode(timer) & plat::T_MODE_OVFF) {
    lo = plat::timer_read_count(timer);
    overflows++;
  }
  return (overflows << 16) + lo;
}

// Acknowledges the overflow flag (a flag is cleared where 1 is written back;
// the compare flag is left as it is).
void acknowledge_overflow(int timer) {
  uint32_t mode = plat::timer_read_mode(timer) & ~plat::T_MODE_EQUF;
  plat::timer_write_mode(timer, mode | plat::T_MODE_OVFF);
}

}  // namespace

void VKTimer::Init() {
  plat::timer_write_mode(kTimer, plat::T_MODE_CLKS_BUS256 | kClearFlags);
  if (s_HandlerId > 0) RemoveIntcHandler(INTC_TIM1, s_HandlerId);
  s_HandlerId = AddIntcHandler(INTC_TIM1, InterruptHandler, 0);
  EnableIntc(INTC_TIM1);
  plat::timer_write_count(kTimer, 0);
  m_HiCount = 0;
  plat::timer_write_mode(kTimer, plat::T_MODE_CLKS_BUS256 | plat::T_MODE_CUE | plat::T_MODE_OVFE | kClearFlags);
  setFrequency(kFrequency);
}

void VKTimer::Exit() {
  if (s_HandlerId > 0) RemoveIntcHandler(INTC_TIM1, s_HandlerId);
  s_HandlerId = -1;
}

void VKTimer::setFrequency(uint64_t frequency) {
  m_Frequency = frequency;
  m_FreqMilli = (double)frequency / 1000.0;
  m_FreqMicro = (double)frequency / 1000000.0;
}

int VKTimer::InterruptHandler(int) {
  if (plat::timer_read_mode(kTimer) & plat::T_MODE_OVFF) {
    acknowledge_overflow(kTimer);
    m_HiCount++;
  }
  return 0;
}

uint64_t VKTimer::GetCount() {
  int was_enabled = DisableIntc(INTC_TIM1);
  uint64_t count = combine_count(kTimer, m_HiCount);
  if (was_enabled) EnableIntc(INTC_TIM1);
  return count;
}

uint64_t VKTimer::GetWatchCount() {
  if (plat::clock_mode() == plat::ClockMode::Virtual) return GetCount();
  return (uint64_t)((unsigned __int128)plat::clock_host_elapsed() * kFrequency / plat::kNanosPerSecond);
}

uint64_t VKTimer::GetTime() { return GetCount() / 576u; }

float VKTimer::GetFloatTime() { return (float)GetCount() / 576331.0f; }

uint64_t VKCpuCounter::Restart() {
  uint64_t now = VKTimer::GetWatchCount();
  uint64_t elapsed = now - m_Start;
  m_Start = now;
  return elapsed;
}

VKWatch::VKWatch() {
  Start();
  Clear();
  m_Start = VKTimer::GetWatchCount();
}

void VKWatch::Clear() {
  m_Sum = 0;
  m_Add = 0;
  m_Index = 0;
  for (uint64_t &s : m_Samples) s = 0;
}

void VKWatch::Record(uint64_t ticks) {
  int i = (m_Index + 1) & (kSamples - 1);
  m_Sum += ticks - m_Samples[i];
  m_Index = i;
  m_Samples[i] = ticks;
}

void VKWatch::Stop() { Record(VKTimer::GetWatchCount() - m_Start); }

void VKWatch::StopStart() {
  uint64_t now = VKTimer::GetWatchCount();
  Record(now - m_Start);
  m_Start = now;
}

void VKWatch::Add() { m_Add += VKTimer::GetWatchCount() - m_Start; }

void VKWatch::AddFinish() {
  if (m_Add) Record(m_Add);
  m_Add = 0;
}

void VKWatch::FindMinMax() {
  m_Min = m_Max = m_Samples[0];
  for (uint64_t s : m_Samples) {
    if (s < m_Min) m_Min = s;
    if (s > m_Max) m_Max = s;
  }
}

float VKWatch::GetAvg() const { return (float)((double)(m_Sum >> 6) / VKTimer::m_FreqMilli); }

uint64_t VKWatch::GetAvgMicro() const { return (uint64_t)((double)(m_Sum >> 6) / VKTimer::m_FreqMicro); }

float VKWatch::GetMax() {
  FindMinMax();
  return GetLastMax();
}

float VKWatch::GetMin() {
  FindMinMax();
  return GetLastMin();
}

uint64_t VKWatch::GetMaxMicro() {
  FindMinMax();
  return (uint64_t)(m_Max / VKTimer::m_FreqMicro);
}

void StartDebugTimer() {
  plat::timer_write_mode(kDebugTimer, plat::T_MODE_CLKS_BUS | kClearFlags);
  g_DebugOverflows = 0;
  plat::timer_write_count(kDebugTimer, 0);
  // One handler only, however often the timer is started.
  if (g_DebugHandlerId > 0) RemoveIntcHandler(INTC_TIM0, g_DebugHandlerId);
  g_DebugHandlerId = AddIntcHandler(INTC_TIM0, DebugTimerIH, 0);
  EnableIntc(INTC_TIM0);
  // Enabling delivers an overflow left pending by the previous run (masked
  // by GetDebugTimer); it belongs to that run, not to this one.
  g_DebugOverflows = 0;
  plat::timer_write_mode(kDebugTimer, plat::T_MODE_CLKS_BUS | plat::T_MODE_CUE | plat::T_MODE_OVFE | kClearFlags);
}

int DebugTimerIH(int) {
  g_DebugOverflows++;
  acknowledge_overflow(kDebugTimer);
  return 0;
}

uint32_t GetDebugTimer() {
  // Masked first and read before the stop, so a wrap not yet counted by the
  // handler is still seen in the overflow flag.
  DisableIntc(INTC_TIM0);
  uint64_t count = combine_count(kDebugTimer, g_DebugOverflows);
  plat::timer_write_mode(kDebugTimer, plat::T_MODE_CLKS_BUS | kClearFlags);
  return (uint32_t)count;
}
