#include "platform/ee/trace.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/ee/launcher.h"

namespace plat {
namespace {
FILE *g_file = nullptr;
std::string g_path;
bool g_capture = false;
std::string g_captured;

// The file is closed first, so that the stop does not try to write it again.
[[noreturn]] void write_failed(int err) {
  std::fclose(g_file);
  g_file = nullptr;
  fatal(("zuvo: cannot write the trace file '" + g_path + "': " + std::strerror(err)).c_str());
}
}  // namespace

bool trace_on() { return g_file || g_capture; }

void trace(const char *device, const char *fmt, ...) {
  if (!trace_on()) return;
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  // The line is written in pieces rather than formatted a second time as a
  // print of "%s: %s": long runs write millions of lines, and the end-to-end
  // tests spend a third of the program's time in this function.
  if (g_file && (std::fputs(device, g_file) < 0 || std::fputs(": ", g_file) < 0 || std::fputs(buf, g_file) < 0 ||
                 std::fputc('\n', g_file) == EOF))
    write_failed(errno);
  if (g_capture) {
    g_captured += device;
    g_captured += ": ";
    g_captured += buf;
    g_captured += '\n';
  }
}

bool trace_open(const std::string &path) {
  if (g_file) std::fclose(g_file);
  g_file = path.empty() ? nullptr : std::fopen(path.c_str(), "w");
  g_path = path;
  return path.empty() || g_file;
}

void trace_flush(bool check) {
  if (g_file && std::fflush(g_file) != 0 && check) write_failed(errno);
}

void trace_capture(bool on) { g_capture = on; }

std::string trace_take() {
  std::string s;
  s.swap(g_captured);
  return s;
}

}  // namespace plat
