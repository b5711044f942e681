// EE timers 0 to 3: 16-bit counters with mode registers, as the console has
// them. Timer 1 at bus clock / 256 counts exactly 576,331 ticks per second.
// Overflow (and compare) interrupts are raised through the interrupt
// controller at the platform time at which the counter wraps.
#pragma once
#include <cstdint>

namespace plat {

constexpr uint64_t kBusClock = 576331ull * 256ull;  // Hz

// Mode register bits.
enum : uint32_t {
  T_MODE_CLKS_BUS = 0,
  T_MODE_CLKS_BUS16 = 1,
  T_MODE_CLKS_BUS256 = 2,
  T_MODE_CLKS_HBLNK = 3,
  T_MODE_CLKS_MASK = 3,
  T_MODE_ZRET = 1u << 6,
  T_MODE_CUE = 1u << 7,
  T_MODE_CMPE = 1u << 8,
  T_MODE_OVFE = 1u << 9,
  T_MODE_EQUF = 1u << 10,  // write 1 to clear
  T_MODE_OVFF = 1u << 11,  // write 1 to clear
};

void timers_reset();
uint32_t timer_read_mode(int timer);
// Writing the mode: the flag bits EQUF/OVFF are cleared where 1 is written;
// the other bits are taken as written.
void timer_write_mode(int timer, uint32_t mode);
uint32_t timer_read_count(int timer);
void timer_write_count(int timer, uint32_t count);
uint32_t timer_read_comp(int timer);
void timer_write_comp(int timer, uint32_t comp);

}  // namespace plat
