// A pad script of tests/e2e/pads/ played as part of a longer script: its
// frames from 0 up to an end, moved to start at a later program frame (a
// level's own pad inside a run that reaches the level through the front
// end's pages).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/pad/pad.h"
#include "support/testutil.h"
#include "tools/lib/padscript.h"

namespace e2e {

// The pad file's text, read as the program reads it (its own parser), and
// written into `w` frame by frame for frames [0, end), shifted by `offset`:
// each change of the buttons or a stick in the frame it happens. The file's
// connection lines are left out (the longer script has its controller).
inline void AppendPadFile(tools::PadScriptWriter &w, const std::string &path, int64_t offset, int64_t end) {
  std::vector<unsigned char> bytes = testutil::read_file(path);
  std::string error;
  std::unique_ptr<plat::PadSource> source = plat::pad_script_parse(std::string(bytes.begin(), bytes.end()), error);
  ASSERT_TRUE(source) << path << ": " << error;
  plat::PadInput last;
  for (int64_t f = 0; f < end; f++) {
    plat::PadInput in = source->Poll(f);
    if (in.buttons != last.buttons) w.Buttons(offset + f, in.buttons);
    if (in.sticks[2] != last.sticks[2] || in.sticks[3] != last.sticks[3])
      w.LeftStick(offset + f, in.sticks[2], in.sticks[3]);
    if (in.sticks[0] != last.sticks[0] || in.sticks[1] != last.sticks[1])
      w.RightStick(offset + f, in.sticks[0], in.sticks[1]);
    last = in;
  }
}

}  // namespace e2e
