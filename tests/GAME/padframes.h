// The traced game fixture with a pad on the first input, for the front
// end's acts run through the engine's frame loop: RunFrames runs numbered
// frames with buttons held in some of them and tells in which frames the
// watched objects went on or off; FramesOf tells in which frames a trace
// line was written.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "GAME/tracelines.h"
#include "VK/vkbase.h"
#include "VK/vkinput.h"

class PadFrames : public TraceLinesGame {
 protected:
  PadWord *pad = nullptr;  // the input system's from the first Start on

  // Loads and starts the level (its text without the "level" line) and
  // binds the pad's menu buttons to the first input.
  void Start(const std::string &level) {
    Play(level);
    BindPad();
  }
  // The pad bound to the first input afresh (a level's start assigns the
  // controls anew).
  void BindPad() {
    if (!pad) {
      pad = new PadWord;
      vkGame.GetInputSystem()->AddDevice(pad);
    }
    pad->bits = 0;
    pad->Bind(In(), 0x7FFFE000);
  }
  bool On(int id) {
    VKBase *o = VKBase::GetObj(id);
    return o && o->IsOnFlag(VKF_ACTIVE);
  }
  // Runs frames 1..n of this run, the buttons of `presses` held in their
  // frames (nothing held in the others); `each` runs after every frame.
  // Returns "F+ID " / "F-ID " for each object of `watch` that went on or
  // off in frame F, in frame order and then in the order of `watch`.
  std::string RunFrames(int n, const std::vector<std::pair<int, uint32_t>> &presses, const std::vector<int> &watch,
                        const std::function<void(int)> &each = nullptr) {
    std::string out;
    traced.assign(1, "");
    std::vector<bool> was;
    for (int id : watch) was.push_back(On(id));
    for (int f = 1; f <= n; f++) {
      pad->bits = 0;
      for (const auto &p : presses)
        if (p.first == f) pad->bits = p.second;
      Frame();
      traced.push_back(Take());
      trace += traced.back();
      if (each) each(f);
      for (size_t i = 0; i < watch.size(); i++)
        if (On(watch[i]) != was[i]) {
          was[i] = On(watch[i]);
          out += std::to_string(f) + (was[i] ? "+" : "-") + std::to_string(watch[i]) + " ";
        }
    }
    return out;
  }
  // The frames of the last RunFrames that traced the "game" line `line`
  // (whole, without a frame stamp), as "F F ...".
  std::string FramesOf(const std::string &line) const {
    std::string out;
    for (size_t f = 1; f < traced.size(); f++)
      if (("\n" + traced[f]).find("\ngame: " + line + "\n") != std::string::npos) out += std::to_string(f) + " ";
    return out;
  }
  // The trace of each frame of the last RunFrames (index 0 unused).
  std::vector<std::string> traced;
};
