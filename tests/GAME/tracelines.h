// The traced game fixture that keeps every trace line taken so far: Lines
// adds what came since the last call and returns all of it, Count and Has
// look for a text in all of it, Run executes frames.
#pragma once
#include <string>

#include "GAME/gametest.h"
#include "support/testutil.h"

class TraceLinesGame : public TracedGame {
 protected:
  std::string trace;
  std::string Lines() {
    trace += Take();
    return trace;
  }
  int Count(const std::string &s) { return testutil::count_of(Lines(), s); }
  bool Has(const std::string &s) { return Lines().find(s) != std::string::npos; }
  void Run(int n) {
    for (int i = 0; i < n; i++) Frame();
  }
};
