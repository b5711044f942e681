// Pad scripts written as a row of presses: each button held for one frame,
// the gap between two presses long enough for the menu to see every one as
// new, and pauses that leave time for a page switch.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/pad/pad.h"
#include "tools/lib/padscript.h"

namespace e2e {

class Presses {
 public:
  explicit Presses(int64_t first) : frame_(first) { pad_.Connect(0); }
  Presses &Tap(uint16_t button, int times = 1) {
    for (int i = 0; i < times; i++) {
      pad_.Buttons(frame_, button).Buttons(frame_ + 1, 0);
      frame_ += 4;
    }
    return *this;
  }
  // Leaves time for a page switch (its 30-frame wait and the next page's entry).
  Presses &Switch(int frames = 40) {
    frame_ += frames;
    return *this;
  }
  // Goes on from a later frame (lines of the script come in frame order).
  Presses &At(int64_t frame) {
    EXPECT_GE(frame, frame_);
    frame_ = frame;
    return *this;
  }
  // The script itself, for held buttons and the sticks between the presses.
  tools::PadScriptWriter &Writer() { return pad_; }
  int64_t Frame() const { return frame_; }
  std::string Save(const std::string &dir) const {
    std::string path = dir + "/pad.txt";
    EXPECT_TRUE(pad_.Save(path));
    return path;
  }

 private:
  tools::PadScriptWriter pad_;
  int64_t frame_;
};

// From the loader of the demo disc on an empty card to the main page: 50 Hz,
// START at the title, the card page, the game files and the new player ABC.
inline void NewPlayerToTheMainPage(Presses &p) {
  p.Switch(100).Tap(plat::PAD_CROSS).Switch(196).Tap(plat::PAD_START).Switch(76);
  p.Tap(plat::PAD_CROSS).Switch(40).Tap(plat::PAD_CROSS).Switch(75);
  p.Tap(plat::PAD_CROSS).Tap(plat::PAD_RIGHT).Tap(plat::PAD_CROSS).Tap(plat::PAD_RIGHT).Tap(plat::PAD_CROSS);
  p.Tap(plat::PAD_CROSS).Switch(40);
}

}  // namespace e2e
