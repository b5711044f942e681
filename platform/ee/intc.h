// Interrupt controller of the main processor.
//
// A device raises a cause with intc_raise() (from a scheduled event, i.e. on
// the main thread inside the pump). When the cause is enabled, its handlers
// run at once, newest first; when it is masked, the cause stays pending and
// its handlers run as soon as EnableIntc unmasks it, as on the console.
// A handler returns 0 to let the interrupt pass on to the next handler of the
// cause and any other value to end the chain.
#pragma once
#include <cstdint>

enum {
  INTC_GS = 0,
  INTC_SBUS = 1,
  INTC_VBLANK_S = 2,
  INTC_VBLANK_E = 3,
  INTC_VIF0 = 4,
  INTC_VIF1 = 5,
  INTC_VU0 = 6,
  INTC_VU1 = 7,
  INTC_IPU = 8,
  INTC_TIM0 = 9,
  INTC_TIM1 = 10,
  INTC_TIM2 = 11,
  INTC_TIM3 = 12,
  INTC_SFIFO = 13,
  INTC_VU0WD = 14,
  INTC_COUNT = 15
};

using IntcHandler = int (*)(int cause);

// Returns a handler id (> 0), or -1 for a bad cause. `next` 0 puts the
// handler first in the chain, anything else last.
int AddIntcHandler(int cause, IntcHandler handler, int next);
int RemoveIntcHandler(int cause, int id);
// Both return 1 when the cause was enabled before the call, else 0.
int EnableIntc(int cause);
int DisableIntc(int cause);
// DI/EI: global interrupt enable (nesting is not counted, as on the console).
void DI();
void EI();

namespace plat {
void intc_reset();
void intc_raise(int cause);
bool intc_enabled(int cause);
bool intc_pending(int cause);
}  // namespace plat
