#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
namespace {

// The folder of the pictures asked for: made when missing (with the folders
// above it); one that is not a folder or cannot be written in ends the
// program before the run instead of losing every picture.
void check_shot_dir(const std::string &dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!std::filesystem::is_directory(dir, ec))
    fatal(("zuvo: --shot-dir '" + dir + "' is not a folder" + (ec ? ": " + ec.message() : std::string())).c_str());
  if (::access(dir.c_str(), W_OK | X_OK) != 0)
    fatal(("zuvo: cannot write pictures into the --shot-dir folder '" + dir + "': " + std::strerror(errno)).c_str());
}

}  // namespace

void platform_init() {
  const PlatformOptions &o = plat_options();
  clock_init(o.virtual_clock ? ClockMode::Virtual : ClockMode::Real);
  intc_reset();
  timers_reset();
  bus_reset();
  iop_reset();
  io_reset();
  cd_reset();
  frames_reset();
  // SIGINT and SIGTERM end the run as the end of its frames does, windowed
  // or not: the window library would otherwise turn them into a window
  // event that a run without a window never reads.
  setenv("SDL_NO_SIGNAL_HANDLERS", "1", 1);
  catch_stop_signals();
  // A write beyond the file size limit (ulimit -f) fails as a full disk
  // does, and each output says so in its own way, instead of the signal
  // ending the program at once and leaving a file half written.
  std::signal(SIGXFSZ, SIG_IGN);
  if (!trace_open(o.trace))
    fatal(("zuvo: cannot create the trace file '" + o.trace + "': " + std::strerror(errno)).c_str());
  if (!o.shot_frames.empty() || !o.shot_blanks.empty()) check_shot_dir(o.shot_dir.empty() ? "." : o.shot_dir);
}

}  // namespace plat
