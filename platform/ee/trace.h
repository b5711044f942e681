// Device trace: one line per packet, register write or remote call, written
// to the --trace file and/or captured in memory for tests.
#pragma once
#include <string>

namespace plat {

namespace trace_detail {
// Whether a trace file is open or lines are captured (kept by trace_open
// and trace_capture): the devices ask millions of times a run, mostly with
// the trace off, so that answer is one load where they ask.
extern bool g_any;
bool channel_on(const char *device);
}  // namespace trace_detail

// True when any trace output is active (check before formatting costly lines).
inline bool trace_on() { return trace_detail::g_any; }
// True when the lines of this device (the word a line starts with) are
// written: the trace is on and the device is one of the channels asked for.
inline bool trace_on(const char *device) { return trace_detail::g_any && trace_detail::channel_on(device); }
// Writes "device: text" when that device's lines are written.
void trace(const char *device, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// The devices that write trace lines, in the order --help names them.
extern const char *const kTraceChannels[];
extern const int kTraceChannelCount;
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
