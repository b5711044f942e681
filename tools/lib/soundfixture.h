// A disc with sound, for tests of the sound client and of the program:
//   sfx/fx.sab     effect bank: object 0 a looping positional hum
//   sfx/amb.sab    effect bank: object 0 a short one-shot ping
//   sfx/music.sab  music bank: objects 0..3 stream "s0.str" .. "s2.str" and
//                  "theme.str"; only sfx/theme.str exists (object 3)
//   level "sndtest" (and a config.txt that loads it): a VKWorld naming the
//   three banks, a camera at the origin, a VKSound 10 units to the right of
//   it (effect "hum", range 100) with an active looping VKPlaySound and an
//   inactive VKStopSound, and a brick with an inactive VKPlaySfx of "ping".
// All samples are generated here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class DiscWriter;

namespace tools {

// Object ids of the level.
enum : int32_t {
  kSndWorld = 1,
  kSndEmitter = 20,
  kSndPlay = 21,
  kSndStop = 22,
  kSndHolder = 30,
  kSndPlaySfx = 31,
  kSndCamera = 60,
};

// The level file; `banks` is the world's bank list.
std::vector<uint8_t> sound_fixture_level(const std::string &banks = "fx amb music");
// Banks, stream, level and config.txt on the disc.
void write_sound_fixture(const DiscWriter &disc);

}  // namespace tools
