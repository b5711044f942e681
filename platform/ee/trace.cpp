#include "platform/ee/trace.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/ee/launcher.h"

namespace plat {
namespace {
struct Trace {
  FILE *file = nullptr;  // the --trace file
  std::string path;
  bool capture = false;  // lines kept in `captured` too (tests)
  std::string captured;
};
Trace g_trace;

// The file is closed first, so that the stop does not try to write it again.
[[noreturn]] void write_failed(int err) {
  std::fclose(g_trace.file);
  g_trace.file = nullptr;
  fatal(("zuvo: cannot write the trace file '" + g_trace.path + "': " + std::strerror(err)).c_str());
}
}  // namespace

bool trace_on() { return g_trace.file || g_trace.capture; }

void trace(const char *device, const char *fmt, ...) {
  if (!trace_on()) return;
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (g_trace.file && std::fprintf(g_trace.file, "%s: %s\n", device, buf) < 0) write_failed(errno);
  if (g_trace.capture) {
    g_trace.captured += device;
    g_trace.captured += ": ";
    g_trace.captured += buf;
    g_trace.captured += '\n';
  }
}

bool trace_open(const std::string &path) {
  if (g_trace.file) std::fclose(g_trace.file);
  g_trace.file = path.empty() ? nullptr : std::fopen(path.c_str(), "w");
  g_trace.path = path;
  return path.empty() || g_trace.file;
}

void trace_flush(bool check) {
  if (g_trace.file && std::fflush(g_trace.file) != 0 && check) write_failed(errno);
}

void trace_capture(bool on) { g_trace.capture = on; }

std::string trace_take() {
  std::string s;
  s.swap(g_trace.captured);
  return s;
}

}  // namespace plat
