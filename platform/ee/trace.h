// Device trace: one line per packet, register write or remote call, written
// to the --trace file and/or captured in memory for tests.
#pragma once
#include <cstdint>
#include <string>

namespace plat {

// The devices that write trace lines, in the order --help names them.
inline constexpr const char *kTraceChannels[] = {"game", "dialog", "snd", "sound", "spu",  "pad", "ps2pad",
                                                 "mc",   "cd",     "io",  "iop",   "afile", "display", "gs",
                                                 "gif",  "dma",    "vif1", "vu1",  "debug"};
inline constexpr int kTraceChannelCount = (int)(sizeof kTraceChannels / sizeof kTraceChannels[0]);

namespace trace_detail {
// Whether a trace file is open or lines are captured (kept by trace_open
// and trace_capture): the devices ask millions of times a run, mostly with
// the trace off, so that answer is one load where they ask.
extern bool g_any;
// Bit i set: channel i of kTraceChannels writes its lines.
extern uint32_t g_channels;

constexpr bool same_name(const char *a, const char *b) {
  while (*a && *a == *b) a++, b++;
  return *a == *b;
}
// The channel of a device's name, -1 for none. Devices name themselves
// with string literals, so the compiler finds the channel where they ask.
constexpr int channel_index(const char *device) {
  int i = 0;
  for (const char *name : kTraceChannels) {
    if (same_name(name, device)) return i;
    i++;
  }
  return -1;
}
// Whether the lines of channel c (-1: a device of no channel) are written,
// the trace being on: every device when no channels were asked for.
inline bool channel_written(int c) { return c >= 0 ? (g_channels >> c & 1) != 0 : g_channels == ~0u; }
}  // namespace trace_detail

// True when any trace output is active (check before formatting costly lines).
inline bool trace_on() { return trace_detail::g_any; }
// A device's channel, found from the device's name when the program is
// compiled: every packet, register write and call asks whether its
// device's lines are written, millions of times a run.
struct TraceChannel {
  int index;
  consteval TraceChannel(const char *device) : index(trace_detail::channel_index(device)) {}
};
// True when the lines of this device (the word a line starts with) are
// written: the trace is on and the device is one of the channels asked for
// (any device when no channels were asked for).
inline bool trace_on(TraceChannel channel) {
  return trace_detail::g_any && trace_detail::channel_written(channel.index);
}
// The same for a device name known only when the program runs.
bool trace_on_device(const char *device);

// Writes "device: text" when that device's lines are written.
void trace(const char *device, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// Limits the trace to the devices of a comma-separated list (the
// --trace-channels option); "" lets every device write. Returns the first
// name of the list that is no device ("" when all are), and then changes
// nothing.
std::string trace_channels(const std::string &list);

// Opens the trace file (the --trace option); "" closes it. Returns false when
// the file cannot be created. A line that cannot be written to it (a full
// disk) ends the program with a message naming the file (status 3).
bool trace_open(const std::string &path);
// Writes out what the trace file holds in its buffer; with `check`, a
// failure ends the program as a failed line does. The normal end of the run
// calls it with the check, the fatal stops without.
void trace_flush(bool check);
// Starts or stops capturing trace lines in memory; trace_take returns and
// clears what was captured ("device: text\n" per line).
void trace_capture(bool on);
std::string trace_take();

}  // namespace plat
