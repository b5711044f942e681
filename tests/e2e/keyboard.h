// Pad scripts pressed as a person presses the keyboard in the program's
// window: keys of the keyboard map (platform/pad/padkeys.h) held over a
// few frames each, the buttons of keys held together in one word, the left
// stick's keys leaning it by the program's own ramp (plat::PadKeyStick: a
// tap a little past the dead zone, more while held) and the right stick's
// all the way at once.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/pad/pad.h"
#include "platform/pad/padkeys.h"
#include "tools/lib/padscript.h"

namespace e2e {

class Keyboard {
 public:
  // Frames count from `start` (a level's first program frame, say).
  explicit Keyboard(int64_t start = 0) : start_(start) {}
  // The key (as the keyboard map names it: "X", "Return", "A", "L", "Up")
  // held over frames [frame, frame + frames).
  Keyboard &Hold(int64_t frame, const char *key, int frames = 3) {
    const plat::PadKey *k = Find(key);
    EXPECT_NE(k, nullptr) << "no key " << key;
    EXPECT_GT(frames, 0) << key;
    if (k && frames > 0) holds_.push_back({start_ + frame, start_ + frame + frames, k});
    return *this;
  }
  // Taps of the key, each held `frames`, the first at `frame` and each
  // next `gap` frames after the one before.
  Keyboard &Taps(int64_t frame, const char *key, int times, int gap = 12, int frames = 3) {
    for (int i = 0; i < times; i++) Hold(frame + (int64_t)i * gap, key, frames);
    return *this;
  }
  // The first frame after the last key is let go.
  int64_t End() const {
    int64_t end = start_;
    for (const HeldKey &h : holds_) end = std::max(end, h.to);
    return end;
  }
  // Writes the held keys as the script's lines, frame by frame from the
  // first key's frame to the last one's release: the buttons and each
  // stick in every frame they change.
  void WriteTo(tools::PadScriptWriter &w) const {
    if (holds_.empty()) return;
    int64_t from = holds_[0].from;
    for (const HeldKey &h : holds_) from = std::min(from, h.from);
    plat::PadKeyStick sticks[4] = {plat::PadKeyStick(false), plat::PadKeyStick(false), plat::PadKeyStick(true),
                                   plat::PadKeyStick(true)};
    uint16_t buttons = 0;
    uint8_t at[4] = {128, 128, 128, 128};
    for (int64_t f = from; f <= End(); f++) {
      uint16_t now = 0;
      int push[4] = {0, 0, 0, 0};
      for (const HeldKey &h : holds_)
        if (f >= h.from && f < h.to) {
          if (h.key->button)
            now |= h.key->button;
          else
            push[h.key->stick] += h.key->dir;
        }
      uint8_t v[4];
      for (int s = 0; s < 4; s++) v[s] = sticks[s].Poll(f, push[s]);
      if (now != buttons) w.Buttons(f, now);
      if (v[2] != at[2] || v[3] != at[3]) w.LeftStick(f, v[2], v[3]);
      if (v[0] != at[0] || v[1] != at[1]) w.RightStick(f, v[0], v[1]);
      buttons = now;
      std::copy(v, v + 4, at);
    }
  }

 private:
  struct HeldKey {
    int64_t from, to;
    const plat::PadKey *key;
  };
  static const plat::PadKey *Find(const char *name) {
    for (int i = 0; i < plat::kPadKeyCount; i++)
      if (std::strcmp(plat::kPadKeys[i].key, name) == 0) return &plat::kPadKeys[i];
    return nullptr;
  }
  int64_t start_;
  std::vector<HeldKey> holds_;
};

}  // namespace e2e
