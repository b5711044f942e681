// The pad script that solves the demo disc's machine stage (the pump hall),
// shared by the runs that play it alone and in the disc's whole road. Its
// frames count from `start`, the program frame in which the stage starts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/pad/pad.h"
#include "tools/lib/padscript.h"

namespace e2e {

// Frames after the stage's start in which the solution's steps happen: the
// valve shuts, the crate breaks, the panel is touched; the way out is
// reached before kMachineOut.
constexpr int kMachineValve = 190;
constexpr int kMachineCrate = 343;
constexpr int kMachinePanel = 454;
constexpr int kMachineOut = 640;

// The script's events, written out in frame order (a pad script's lines
// come in frame order): buttons (kind 0, the mask in a) or the left stick
// (kind 1, x in a).
class MachinePad {
 public:
  explicit MachinePad(int64_t start) : start_(start) {}
  // Strokes (cross for three frames) every `step` frames in [from, to).
  MachinePad &Strokes(int from, int to, int step = 12) {
    for (int f = from; f < to; f += step) Button(f, plat::PAD_CROSS).Button(f + 3, 0);
    return *this;
  }
  // The stick held fully left (x 0) or right (x 255) over [from, to).
  MachinePad &Turn(int from, int to, int x) { return Stick(from, x).Stick(to, 128); }
  MachinePad &Button(int f, uint16_t mask) {
    events_.push_back({start_ + f, 0, mask});
    return *this;
  }
  MachinePad &Stick(int f, int x) {
    events_.push_back({start_ + f, 1, x});
    return *this;
  }
  void WriteTo(tools::PadScriptWriter &w) {
    std::stable_sort(events_.begin(), events_.end(),
                     [](const Event &a, const Event &b) { return a.frame < b.frame; });
    for (const Event &e : events_) {
      if (e.kind == 0)
        w.Buttons(e.frame, (uint16_t)e.value);
      else
        w.LeftStick(e.frame, e.value, 128);
    }
  }

 private:
  struct Event {
    int64_t frame;
    int kind;
    int value;
  };
  int64_t start_;
  std::vector<Event> events_;
};

// Left a little and on into the valve, rubbing it until it shuts; cross
// through the talk; right along the wall to the doorway, left through it;
// right into the crate with a charge (circle); right on to the panel, where
// the dolphin stays against the wall; left about in place, across the room
// and right through the opened door into the way out.
inline void MachineSolution(tools::PadScriptWriter &w, int64_t start) {
  MachinePad p(start);
  p.Turn(40, 52, 60).Strokes(40, 180).Strokes(200, 240, 15);
  p.Turn(250, 275, 255).Strokes(250, 300);
  p.Turn(300, 322, 0).Strokes(300, 326);
  p.Turn(326, 349, 255).Button(342, plat::PAD_CIRCLE).Button(345, 0);
  p.Turn(380, 384, 0).Strokes(380, 455);
  p.Turn(480, 518, 0).Strokes(518, 575);
  p.Turn(572, 586, 255).Strokes(572, 660);
  p.WriteTo(w);
}

}  // namespace e2e
