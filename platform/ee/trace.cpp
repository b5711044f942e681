#include "platform/ee/trace.h"

#include <cstdarg>
#include <cstdio>

namespace plat {
namespace {
FILE *g_file = nullptr;
bool g_capture = false;
std::string g_captured;
}  // namespace

bool trace_on() { return g_file || g_capture; }

void trace(const char *device, const char *fmt, ...) {
  if (!trace_on()) return;
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (g_file) std::fprintf(g_file, "%s: %s\n", device, buf);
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
  return path.empty() || g_file;
}

void trace_capture(bool on) { g_capture = on; }

std::string trace_take() {
  std::string s;
  s.swap(g_captured);
  return s;
}

}  // namespace plat
