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
  // Bit i set: channel i of kTraceChannels writes its lines.
  uint32_t channels = ~0u;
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

// Every packet, register write and call asks whether its device's lines are
// written, so this runs millions of times in a run limited to some channels:
// the first two characters (the terminator included) rule out all but one
// or two names before a full comparison.
int channel_of(const char *device) {
  const char c0 = device[0], c1 = c0 ? device[1] : '\0';
  for (int i = 0; i < kTraceChannelCount; i++) {
    const char *name = kTraceChannels[i];
    if (name[0] == c0 && name[1] == c1 && !std::strcmp(name, device)) return i;
  }
  return -1;
}
}  // namespace

const char *const kTraceChannels[] = {"game", "dialog", "snd", "sound", "spu",  "pad", "ps2pad",
                                      "mc",   "cd",     "io",  "iop",   "afile", "display", "gs",
                                      "gif",  "dma",    "vif1", "vu1",  "debug"};
const int kTraceChannelCount = (int)(sizeof kTraceChannels / sizeof kTraceChannels[0]);

namespace trace_detail {
bool g_any = false;

bool channel_on(const char *device) {
  if (g_trace.channels == ~0u) return true;
  // Devices name themselves with string literals, so the few names a thread
  // asked for last are recognised by their address alone.
  struct Seen {
    const char *device;
    int channel;
  };
  static thread_local Seen seen[4] = {};
  static thread_local unsigned next = 0;
  int c = -2;
  for (const Seen &s : seen)
    if (s.device == device) c = s.channel;
  if (c == -2) {
    c = channel_of(device);
    seen[next++ & 3] = {device, c};
  }
  return c >= 0 && (g_trace.channels >> c & 1);
}
}  // namespace trace_detail

namespace {
void note_any() { trace_detail::g_any = g_trace.file || g_trace.capture; }
}  // namespace

std::string trace_channels(const std::string &list) {
  if (list.empty()) {
    g_trace.channels = ~0u;
    return "";
  }
  uint32_t bits = 0;
  size_t pos = 0;
  while (pos <= list.size()) {
    size_t comma = list.find(',', pos);
    std::string name = list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    int c = channel_of(name.c_str());
    if (c < 0) return name.empty() ? std::string(",") : name;
    bits |= 1u << c;
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  g_trace.channels = bits;
  return "";
}

void trace(const char *device, const char *fmt, ...) {
  if (!trace_on(device)) return;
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
