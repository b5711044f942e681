// The traced game fixture with the voice-name log (gametest.h) installed
// as the sound system for the test, the one before it put back
// afterwards, and the trace taken so far: Count adds what came since the
// last call and counts a text in all of it.
#pragma once
#include <string>

#include "GAME/gametest.h"
#include "support/testutil.h"

class VoiceTracedGame : public TracedGame {
 protected:
  VoiceNameLog voices;
  VKSoundSystem *m_SavedVoices = nullptr;
  std::string trace;
  void SetUp() override {
    TracedGame::SetUp();
    m_SavedVoices = vkSoundSystem;
    vkSoundSystem = &voices;
  }
  void TearDown() override {
    vkSoundSystem = m_SavedVoices;
    TracedGame::TearDown();
  }
  int Count(const std::string &s) {
    trace += Take();
    return testutil::count_of(trace, s);
  }
};
