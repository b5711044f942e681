// The pad script that solves the demo disc's machine stage (the pump hall),
// shared by the runs that play it alone and in the disc's whole road: a
// newcomer's keys as the README tells them, pressed at the keyboard (X
// strokes about twice a second, not quite even; the stick's keys held
// about a second or two to turn, as the program leans the stick for a held
// key; C the charge; L the turn about). Its frames count from `start`, the
// program frame in which the stage starts.
#pragma once

#include <cstdint>

#include "e2e/keyboard.h"
#include "tools/lib/padscript.h"

namespace e2e {

// Frames after the stage's start in which the solution's steps happen: the
// valve shuts, the crate breaks, the panel is touched; the way out is
// reached before kMachineOut.
constexpr int kMachineValve = 214;
constexpr int kMachineCrate = 486;
constexpr int kMachinePanel = 587;
constexpr int kMachineOut = 810;

// The keys, found by playing the stage step by step (the game run up to a
// moment, its picture looked at, the next keys written), each {frame, key,
// frames held}.
inline void MachineSolution(tools::PadScriptWriter &w, int64_t start) {
  struct Press {
    int frame;
    const char *key;
    int frames;
  };
  static const Press kKeys[] = {
      // A little left (A) toward the wheel left of the doorway, and strokes
      // into it until it has turned once round.
      {62, "A", 20}, {64, "X", 3}, {76, "X", 4}, {88, "X", 3}, {101, "X", 3}, {113, "X", 4}, {125, "X", 3},
      {138, "X", 3}, {150, "X", 4}, {162, "X", 3}, {175, "X", 3}, {187, "X", 4}, {199, "X", 3},
      // The hall speaks (its lines going on their own); resting at the
      // wall, the dolphin lets the last clouds in the doorway clear. Then
      // right (D), the nose off the wall, stroking along it to the doorway
      // and through it.
      {343, "D", 45}, {347, "X", 3}, {360, "X", 4}, {372, "X", 3}, {384, "X", 3}, {397, "X", 4}, {409, "X", 3},
      {421, "X", 3}, {434, "X", 4},
      // Right (D) in the pump room toward the crate, and the charge (C).
      {454, "D", 46}, {459, "X", 3}, {472, "X", 4}, {485, "C", 4},
      // A little right (D) to the panel it hid, and strokes into it.
      {508, "D", 22}, {512, "X", 3}, {525, "X", 4}, {537, "X", 3}, {550, "X", 3}, {563, "X", 4},
      // The door opens; a turn about (L) in front of the panel.
      {600, "L", 5},
      // Right (D) toward the open door, stroking; no strokes while passing
      // it, right (D) again beyond it, and strokes into the glow.
      {643, "D", 56}, {647, "X", 3}, {660, "X", 4}, {672, "X", 3}, {684, "X", 3}, {697, "X", 4}, {713, "D", 64},
      {735, "X", 3}, {748, "X", 3}, {760, "X", 4}, {773, "X", 3}, {785, "X", 3},
  };
  Keyboard keys(start);
  for (const Press &p : kKeys) keys.Hold(p.frame, p.key, p.frames);
  keys.WriteTo(w);
}

}  // namespace e2e
