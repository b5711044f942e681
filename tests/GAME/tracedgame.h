// The game fixture with the trace captured: the game lines the acts write
// (refusals, state changes, fixture marks) read back by the test.
#pragma once
#include <string>

#include "GAME/gametest.h"
#include "platform/ee/trace.h"

class TracedGame : public Game {
 protected:
  void SetUp() override {
    Game::SetUp();
    plat::trace_capture(true);
    plat::trace_take();
  }
  void TearDown() override {
    plat::trace_capture(false);
    Game::TearDown();
  }
  // The lines traced since the last call.
  std::string Trace() { return plat::trace_take(); }
};
