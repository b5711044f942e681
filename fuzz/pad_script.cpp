// Pad scripts come from outside (--input): any text must either parse or be
// refused with a message, and a parsed script must give sane controller
// states for any frame.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/pad/pad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text((const char *)data, size);
  std::string error;
  auto src = plat::pad_script_parse(text, error);
  if (!src) {
    if (error.empty()) std::abort();
    return 0;
  }
  for (int64_t frame : {0, 1, 2, 10, 1000, 1000000}) {
    plat::PadInput in = src->Poll(frame);
    if (in.connected && (in.model.motors < 0 || in.model.motors > 2)) std::abort();
  }
  return 0;
}
