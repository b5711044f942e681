// The console's debug output (scePrintf) as the tests read it: it goes to
// the trace's "debug" channel, captured here from debug_capture() to
// debug_text().
#pragma once
#include <string>

#include "platform/ee/trace.h"

namespace testutil {

inline void debug_capture() {
  plat::trace_capture(true);
  plat::trace_take();
}

// The debug lines captured since debug_capture(), each with its line end;
// the capture stops.
inline std::string debug_text() {
  std::string lines = plat::trace_take(), text;
  plat::trace_capture(false);
  for (size_t at = 0, nl; (nl = lines.find('\n', at)) != std::string::npos; at = nl + 1)
    if (lines.compare(at, 7, "debug: ") == 0) text += lines.substr(at + 7, nl + 1 - at - 7);
  return text;
}

}  // namespace testutil
