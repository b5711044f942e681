#include <string>

#include "platform/cd/cd.h"
#include "platform/ee/bus.h"
#include "platform/ee/clock.h"
#include "platform/ee/intc.h"
#include "platform/ee/launcher.h"
#include "platform/ee/timer.h"
#include "platform/ee/trace.h"
#include "platform/io/io.h"
#include "platform/iop/sif.h"

namespace plat {

void platform_init() {
  const PlatformOptions &o = plat_options();
  clock_init(o.virtual_clock ? ClockMode::Virtual : ClockMode::Real);
  intc_reset();
  timers_reset();
  bus_reset();
  iop_reset();
  io_reset();
  cd_reset();
  if (!trace_open(o.trace)) fatal(("platform: cannot create the trace file '" + o.trace + "'").c_str());
}

}  // namespace plat
