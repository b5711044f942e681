// Inside the controller library: the sources behind pad_default_source and
// the keyboard map shared by the SDL2 source and the --help text.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/pad/pad.h"

namespace plat {

// One key of the keyboard map: a button, or one direction of a stick axis.
struct PadKey {
  const char *key;   // key name as SDL2 names it
  const char *what;  // what it stands for (help text)
  uint16_t button;   // PAD_* bit, or 0 for a stick direction
  int stick;         // stick byte index (0 right x, 1 right y, 2 left x, 3 left y), -1 for a button
  int dir;           // -1 towards 0, +1 towards 255
};
extern const PadKey kPadKeys[];
extern const int kPadKeyCount;

std::string pad_keys_help_text();

// The SDL2 game controller plus keyboard; nullptr when built without SDL2 or
// when SDL2 cannot start its controller support.
std::unique_ptr<PadSource> pad_sdl_source();

}  // namespace plat
