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

// A stick that keys push, stepped once a frame: the library asks its source
// several times in a frame, and the first call of a frame decides.
//
// The left stick steers the dolphin at a rate in proportion to how far it
// leans past the game's dead zone (a lean of 32), so its keys ramp: the
// first frame a key is held leans the stick kTap from the centre (a tap
// turns the dolphin a degree or two), it grows by one a frame to kCruise
// (about a quarter of the full turn rate: a turn or a pitch of about 24
// degrees a second) and stays there until frame kCruiseUntil (2.5 s at 25 frames a
// second), then grows by kLateStep a frame to the end, which it reaches on
// frame 98 (about 4 s), for a tight turn.
//
// The right stick's keys lean it all the way at once: in the game's usual
// control schemes its directions are buttons (roll, brake, turn about) that
// need the stick beyond half way.
//
// Let go, or with both directions held, the stick is back in the centre; a
// turn to the other direction starts that side from the beginning.
class PadKeyStick {
 public:
  static constexpr int kTap = 48, kCruise = 56, kCruiseUntil = 62, kLateStep = 2, kEnd = 128;
  // The lean from the centre on the n-th frame a key is held (n from 1).
  static int Ramp(int64_t n);

  explicit PadKeyStick(bool ramps = true) : ramps_(ramps) {}
  // The stick byte in program frame `frame` with the keys' push (-1, 0 or
  // +1): 128 the centre, 0 and 255 the ends.
  uint8_t Poll(int64_t frame, int push);

 private:
  bool ramps_;
  int dir_ = 0;
  int64_t since_ = 0;   // the first frame of the push in dir_
  int64_t frame_ = -1;  // the frame of the last step
  uint8_t value_ = 128;
};

// The SDL2 game controller plus keyboard; nullptr when built without SDL2 or
// when SDL2 cannot start its controller support.
std::unique_ptr<PadSource> pad_sdl_source();

}  // namespace plat
