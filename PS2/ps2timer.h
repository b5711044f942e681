// The engine clock and stopwatches.
//
// VKTimer counts EE timer 1 (bus clock / 256, 576,331 ticks per second) as a
// 64-bit tick count: the overflows counted by the timer-1 interrupt handler
// times 65536 plus the 16-bit counter. VKCpuCounter and VKWatch measure
// intervals of that count (of the host's time on the real clock); VKWatch
// keeps the last 64 samples with their sum.
// The debug timer is a separate measurement on timer 0 at the full bus clock.
#pragma once
#include <cstdint>

class VKTimer {
 public:
  static uint64_t m_Frequency;  // ticks per second
  static double m_FreqMilli;    // ticks per millisecond
  static double m_FreqMicro;    // ticks per microsecond
  static uint64_t m_HiCount;    // overflows since Init

  static constexpr uint64_t kFrequency = 576331;

  // Programs timer 1, installs the overflow handler and starts counting
  // from 0.
  static void Init();
  // Removes the overflow handler.
  static void Exit();
  static void setFrequency(uint64_t frequency);
  // Counts an overflow when the timer's overflow flag is set (and
  // acknowledges it); always lets the interrupt pass on.
  static int InterruptHandler(int cause);

  // The 64-bit tick count. The timer cause is masked while the overflow
  // count and the counter are combined; an overflow that has happened but is
  // not yet counted is taken from the timer's flag.
  static uint64_t GetCount();
  // Milliseconds: GetCount() / 576.
  static uint64_t GetTime();
  // Seconds: GetCount() as a float divided by 576331.
  static float GetFloatTime();

  // The count the stopwatches measure by: GetCount(), but on the real
  // clock, where the program's work between two waits takes no platform
  // time, the host's own time in the same ticks (so the meters show what
  // the work took).
  static uint64_t GetWatchCount();

  static uint64_t GetFreq() { return m_Frequency; }
  static double CountToMilli(uint64_t ticks) { return (double)ticks / m_FreqMilli; }
  static double CountToMicro(uint64_t ticks) { return (double)ticks / m_FreqMicro; }
  // The current count in milliseconds, with the stored factor.
  static double GetClock() { return CountToMilli(GetCount()); }

 private:
  static int s_HandlerId;
};

class VKCpuCounter {
 public:
  uint64_t m_Start = 0;

  void Start() { m_Start = VKTimer::GetWatchCount(); }
  // Ticks since the start.
  uint64_t GetCount() const { return VKTimer::GetWatchCount() - m_Start; }
  // Ticks since the start; the measurement starts again now.
  uint64_t Restart();
};

class VKWatch : public VKCpuCounter {
 public:
  static constexpr int kSamples = 64;

  uint64_t m_Sum = 0;  // sum of the samples in the ring
  uint64_t m_Add = 0;  // partial time of the current sample (Add)
  uint64_t m_Min = 0;  // from the last FindMinMax
  uint64_t m_Max = 0;
  int m_Index = 0;     // ring position of the newest sample
  uint64_t m_Samples[kSamples] = {};

  VKWatch();

  void Clear();  // sum, partial time, index and samples to 0
  void Record(uint64_t ticks);
  void Stop();       // records the ticks since the start
  void StopStart();  // records the ticks since the start, and starts again now
  void Add();        // adds the ticks since the start to the partial time
  void AddFinish();  // records the partial time when it is not 0, then clears it
  void FindMinMax();

  float GetAvg() const;  // mean of the 64 samples, milliseconds
  uint64_t GetAvgMicro() const;
  float GetLastMax() const { return (float)(m_Max / VKTimer::m_FreqMilli); }
  float GetLastMin() const { return (float)(m_Min / VKTimer::m_FreqMilli); }
  float GetMax();
  float GetMin();
  uint64_t GetMaxMicro();
  float GetLast() const { return (float)(m_Samples[m_Index] / VKTimer::m_FreqMilli); }
  uint64_t GetLastMicro() const { return (uint64_t)(m_Samples[m_Index] / VKTimer::m_FreqMicro); }
};

// Debug timer on EE timer 0 (bus-clock cycles).
void StartDebugTimer();
int DebugTimerIH(int cause);
// Stops the debug timer and returns the cycles since StartDebugTimer.
uint32_t GetDebugTimer();

// Frame statistics: one pass of the main loop, the simulation part of the
// game object's Execute, the tree walk of its Draw, and the renderer's share.
extern VKWatch cyclWatch, execWatch, drawWatch, rendWatch;
