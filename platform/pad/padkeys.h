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

// A stick that keys push: a key pressed gives a small deflection at once
// (kFirst from the centre, past the game's dead zone of 32), and held it
// grows by kStep a poll up to full deflection, which it reaches on the
// sixth poll (a fifth of a second at 30 polls a second). Let go, or with
// both directions held, the stick is back in the centre; a turn to the
// other direction starts that side small again.
class PadKeyStick {
 public:
  static constexpr int kFirst = 48, kStep = 16;
  // One poll with the keys' push (-1, 0 or +1); the stick byte, 128 the
  // centre, 0 and 255 the ends.
  uint8_t Poll(int push);

 private:
  int dir_ = 0;
  int deflection_ = 0;
};

// The SDL2 game controller plus keyboard; nullptr when built without SDL2 or
// when SDL2 cannot start its controller support.
std::unique_ptr<PadSource> pad_sdl_source();

}  // namespace plat
