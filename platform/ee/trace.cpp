#include "platform/ee/trace.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdint>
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
void note_any();

// The file is closed first, so that the stop does not try to write it again.
[[noreturn]] void write_failed(int err) {
  std::fclose(g_trace.file);
  g_trace.file = nullptr;
  note_any();
  fatal(("zuvo: cannot write the trace file '" + g_trace.path + "': " + std::strerror(err)).c_str());
}

}  // namespace

namespace trace_detail {
bool g_any = false;
uint32_t g_channels = ~0u;
}  // namespace trace_detail

bool trace_on_device(const char *device) {
  return trace_detail::g_any && trace_detail::channel_written(trace_detail::channel_index(device));
}

namespace {
void note_any() { trace_detail::g_any = g_trace.file || g_trace.capture; }
}  // namespace

std::string trace_channels(const std::string &list) {
  if (list.empty()) {
    trace_detail::g_channels = ~0u;
    return "";
  }
  uint32_t bits = 0;
  size_t pos = 0;
  while (pos <= list.size()) {
    size_t comma = list.find(',', pos);
    std::string name = list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    int c = trace_detail::channel_index(name.c_str());
    if (c < 0) return name.empty() ? std::string(",") : name;
    bits |= 1u << c;
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  trace_detail::g_channels = bits;
  return "";
}

void trace(const char *device, const char *fmt, ...) {
  if (!trace_on_device(device)) return;
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  // The line is written in pieces rather than formatted a second time as a
  // print of "%s: %s": long runs write millions of lines, and the end-to-end
  // tests spend a third of the program's time in this function.
  if (g_trace.file && (std::fputs(device, g_trace.file) < 0 || std::fputs(": ", g_trace.file) < 0 || std::fputs(buf, g_trace.file) < 0 ||
                 std::fputc('\n', g_trace.file) == EOF))
    write_failed(errno);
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
  note_any();
  return path.empty() || g_trace.file;
}

void trace_flush(bool check) {
  if (g_trace.file && std::fflush(g_trace.file) != 0 && check) write_failed(errno);
}

void trace_capture(bool on) {
  g_trace.capture = on;
  note_any();
}

std::string trace_take() {
  std::string s;
  s.swap(g_trace.captured);
  return s;
}

}  // namespace plat
