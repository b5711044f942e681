// The fixture of the hatchery tests on the arena level (arenalevel.h).
#pragma once
#include <string>

#include "GAME/core/gamemsg.h"
#include "GAME/gametest.h"
#include "GAME/player/player.h"
#include "arenalevel.h"
#include "support/testutil.h"

namespace hatcharena {

// The fixture of the hatchery tests: the arena started and run a frame,
// the trace collected, frames run until a condition, the values a state
// field took, sonar hits.
class ArenaGame : public TracedGame {
 protected:
  std::string trace;
  void Start(Arena a) {
    if (a.switches && a.marks.empty()) a.marks = MarkAct(530, "close") + MarkAct(531, "open");
    PlayNext(hatcharena::Level(a));
    Frame();
    trace = Take();
  }
  int Count(const std::string &s) {
    trace += Take();
    return testutil::count_of(trace, s);
  }
  // Frames until f() holds, at most `most`; -1 when it never does.
  template <class Fn>
  int Until(Fn f, int most) {
    for (int n = 0; n < most; n++) {
      if (f()) return n;
      Frame();
    }
    return f() ? most : -1;
  }
  // The values the field of the act took, in order, from the state lines.
  std::string States(const std::string &cls, int id, const std::string &field = "state") {
    trace += Take();
    std::string out;
    const std::string key = cls + " " + std::to_string(id) + " " + field + " ";
    for (size_t p = trace.find(key); p != std::string::npos; p = trace.find(key, p + 1)) {
      const size_t arrow = trace.find("-> ", p);
      out += trace.substr(arrow + 3, trace.find('\n', arrow) - arrow - 3) + " ";
    }
    return out;
  }
  // A sonar pulse of the type from the player on the brick of the id.
  int32_t Sonar(int id, int type) {
    VKBrick *b = Obj<VKBrick>(id);
    VKMatrix m;
    m.MakeIdentity();
    return TRSendSonar(b, 1.0f, type, trZuvo, b, m);
  }
};

}  // namespace hatcharena
