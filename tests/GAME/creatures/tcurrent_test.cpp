// The tube current (the strict ring and band, the snap of a small speed,
// the ramp of a larger one, the player carried round and turned) and the
// model flip-book (continuous wrapping and stopping, triggered steps by
// sonar with the pause and the type filter, the index kept in the
// template, the owner switched off after the last model, no models).
#include "GAME/creatures/tcurrent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GAME/core/gamemsg.h"
#include "GAME/core/trutil.h"
#include "GAME/gametest.h"
#include "GAME/voicegame.h"
#include "VK/vkgame.h"
#include "support/testutil.h"

namespace {
namespace tcurrent_test {

namespace {

std::string N(float v) { return std::to_string(v); }
std::string I(int v) { return std::to_string(v); }

// The stand-in player 10 at (x, y, z), the tube current 20 (act 21) at
// `at` (normally (0, 5, 0)) with its ring 2..4 and band 0..10.
std::string TubeLevel(float x, float y, float z, const std::string &props = "", const std::string &at = "0 5 0") {
  return "world VKWorld 1\n  flags 0x12\n"
         "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at " + N(x) + " " + N(y) + " " + N(z) + "\n"
         "    act VKTestStandIn 11\n      flags 0x2\n    end\n  end\n"
         "  child VKBrick 20\n    flags 0x12\n    prop VKBrick.mtx at " + at + "\n"
         "    act JQTubeCurrentAct 21\n      flags 0x2\n      prop JQTubeCurrentAct.m_minrad real 2\n"
         "      prop JQTubeCurrentAct.m_maxrad real 4\n      prop JQTubeCurrentAct.m_miny real 0\n"
         "      prop JQTubeCurrentAct.m_maxy real 10\n" + props + "    end\n  end\nend\n";
}

// The flip-book 30 (act 31, `props`) with three models 32..34 (a plain
// brick before them), its sound 35; a creature brick when `actor`.
std::string BookLevel(const std::string &props, bool actor = true) {
  std::string s = "texture grey solid size 8 8 color 0.5 0.5 0.5\nmaterial grey texture grey\n"
                  "mesh page box size 1 1 1 material grey\n"
                  "soundbank fb\n  sound flip synth ping seconds 0.05\nend\nsfx flip fb flip\n"
                  "world VKWorld 1\n  flags 0x12\n"
                  "  child " + std::string(actor ? "TRActor" : "VKBrick") + " 30\n    flags 0x12\n"
                  "    act JQModelAnimAct 31\n      flags 0x2\n" + props + "    end\n"
                  "    child VKBrick 39\n      flags 0x12\n    end\n";
  for (int i = 0; i < 3; i++)
    s += "    child VKModel " + I(32 + i) + "\n      flags 0x12\n"
         "      prop VKModel.m_3dModelID resource GMDL \"page\" \"\"\n    end\n";
  s += "    child VKSound 35\n      flags 0x12\n      prop VKSound.m_SfxID resource GSFX \"flip\" \"\"\n    end\n"
       "  end\nend\n";
  return s;
}

std::string P(const std::string &name, const std::string &kind, int v) {
  return "      prop JQModelAnimAct." + name + " " + kind + " " + I(v) + "\n";
}

class Tube : public TracedGame {
 protected:
  JQTubeCurrentAct *A() { return Obj<JQTubeCurrentAct>(21); }
  VKMatrix &Player() { return Obj<VKBrick>(10)->mtx.m_Value; }
};

class FlipBook : public VoiceTracedGame {
 protected:
  // The index of the one model shown, -1 for none, -2 for more than one.
  int Shown() {
    int shown = -1;
    for (int i = 0; i < 3; i++)
      if (Obj<VKBrick>(32 + i)->IsOnFlag(VKF_ACTIVE)) shown = shown == -1 ? i : -2;
    return shown;
  }
  JQModelAnimActProps *T() { return static_cast<JQModelAnimActProps *>(Obj<VKAct>(31)->GetProps()); }
  int32_t Sonar(int type) {
    VKBrick *b = Obj<VKBrick>(30);
    return TRSendSonar(b, 1.0f, type, nullptr, b, b->GetAbsMatrix());
  }
};

}  // namespace

// Positions on the edges of the ring and the band are outside: the player
// stays where it is; inside, the default speed (below the snapping
// tolerance) is full at once, and the player goes round the axis at its
// distance, turned by the same angle.
TEST_F(Tube, StrictRingAndBandCarryThePlayerRound) {
  struct Row { float x, y, z; bool moves; };
  const Row rows[] = {{4, 5, 0, false}, {2, 5, 0, false}, {3, 0, 0, false}, {3, 10, 0, false},
                      {3, 5, 0, true},  {0, 5, 3, true},  {5, 5, 0, false}, {3, 12, 0, false}};
  bool first = true;
  for (const Row &r : rows) {
    SCOPED_TRACE(N(r.x) + " " + N(r.y) + " " + N(r.z));
    if (first)
      Play(TubeLevel(r.x, r.y, r.z));
    else
      PlayNext(TubeLevel(r.x, r.y, r.z));
    first = false;
    Frame();
    const VKVect p = Player().t;
    if (!r.moves) {
      EXPECT_EQ(A()->m_speed, 0.0f);
      EXPECT_EQ(p.x, r.x);
      EXPECT_EQ(p.z, r.z);
      continue;
    }
    EXPECT_EQ(A()->m_speed, 0.001745329f);
    EXPECT_NEAR(std::sqrt(p.x * p.x + p.z * p.z), 3.0f, 1e-5f);
    EXPECT_NE(p.x * r.z - p.z * r.x, 0.0f);
    EXPECT_EQ(p.y, r.y);
    // Turned about its own Y axis as the engine turns (by its sine table).
    VKMatrix turned;
    turned.MakeIdentity();
    turned.YRot(0.001745329f);
    EXPECT_EQ(Player().vz.x, turned.vz.x);
    EXPECT_EQ(Player().vz.z, turned.vz.z);
  }
}

// A larger speed ramps by a sixteenth of the rest a frame and, once the
// player is gone, winds down to 0 the same way.
TEST_F(Tube, LargerSpeedRampsUpAndDown) {
  Play(TubeLevel(3, 5, 0, "      prop JQTubeCurrentAct.m_maxspeed real 0.5\n"));
  Frame();
  EXPECT_FLOAT_EQ(A()->m_speed, 0.5f / 16);
  Frame();
  EXPECT_FLOAT_EQ(A()->m_speed, 0.5f / 16 + (0.5f - 0.5f / 16) / 16);
  Player().t = VKVect{20, 5, 0, 1};
  Obj<VKBrick>(10)->InvalidatePos(0);
  const float s = A()->m_speed;
  Frame();
  EXPECT_FLOAT_EQ(A()->m_speed, s - s / 16);
  for (int f = 0; f < 200 && A()->m_speed != 0.0f; f++) Frame();
  EXPECT_EQ(A()->m_speed, 0.0f);
}

// Off the world's axis: the player goes round the tube's own axis, by
// minus the speed (the turn the engine's RotY makes), and is turned by the
// speed. A speed of 0.0105 is above the snapping tolerance 0.01: it ramps
// by a sixteenth in the first frame and snaps to full in the second.
TEST_F(Tube, CarriesRoundTheTubesOwnAxis) {
  const float ms = 0.0105f;
  Play(TubeLevel(13, 5, -6, "      prop JQTubeCurrentAct.m_maxspeed real " + N(ms) + "\n", "10 0 -6"));
  Frame();
  const float s = ms / 16;
  EXPECT_FLOAT_EQ(A()->m_speed, s);
  VKVect d{3, 0, 0, 0};
  d.RotY(-s);
  EXPECT_FLOAT_EQ(Player().t.x, 10 + d.x);
  EXPECT_FLOAT_EQ(Player().t.z, -6 + d.z);
  EXPECT_EQ(Player().t.y, 5.0f);
  VKMatrix turned;
  turned.MakeIdentity();
  turned.YRot(s);
  EXPECT_EQ(Player().vz.x, turned.vz.x);
  EXPECT_EQ(Player().vz.z, turned.vz.z);
  // The rest, 0.0105 - 0.0105 / 16, is within the tolerance: full speed.
  Frame();
  EXPECT_EQ(A()->m_speed, ms);
}

// Continuous: one model a frame, wrapping with "m_mode" 1 (the index back
// to 0), or stopping after the last with "m_mode" 0: nothing shown and the
// act off. A sound at every step.
TEST_F(FlipBook, ContinuousWrapsOrStops) {
  Play(BookLevel(P("m_speed", "int", 1) + P("m_mode", "int", 1) + P("m_startidx", "int", 1)));
  Frame();
  std::vector<int> shown;
  for (int f = 0; f < 4; f++) {
    shown.push_back(Shown());
    Frame();
  }
  EXPECT_EQ(shown, (std::vector<int>{2, 0, 1, 2}));
  EXPECT_EQ(voices.log.size(), 5u);

  PlayNext(BookLevel(P("m_speed", "int", 1)));
  std::vector<int> stopped;
  for (int f = 0; f < 4; f++) {
    Frame();
    stopped.push_back(Shown());
  }
  EXPECT_EQ(stopped, (std::vector<int>{1, 2, -1, -1}));
  EXPECT_FALSE(Obj<VKAct>(31)->IsOnFlag(VKF_ACTIVE));
}

// Triggered by sonar: a hit steps in the next frame; hits within the next
// ten frames are ignored; the index follows in the template; after the
// last model (mode 0) the owner is switched off. With "m_sonar" set only
// type 1 counts. Other codes are not the flip-book's.
TEST_F(FlipBook, SonarStepsWithAPauseAndSwitchesTheOwnerOff) {
  Play(BookLevel(""));
  Frame();
  EXPECT_EQ(Shown(), 0);
  EXPECT_EQ(Obj<VKBrick>(30)->GetMessageHandler(), &JQMesModelAnim);
  EXPECT_EQ(TRSend(Obj<VKBrick>(30), TRMSG_CHRG), -1);
  EXPECT_EQ(Sonar(0), 0);
  Frame();
  EXPECT_EQ(Shown(), 1);
  EXPECT_EQ((int)T()->m_startidx, 1);
  for (int f = 0; f < 9; f++) {
    EXPECT_EQ(Sonar(0), 0);
    Frame();
  }
  EXPECT_EQ(Shown(), 1);
  EXPECT_EQ(Sonar(0), 0);
  Frame();
  EXPECT_EQ(Shown(), 2);
  for (int f = 0; f < 10; f++) Frame();
  Sonar(0);
  Frame();
  EXPECT_FALSE(Obj<VKBrick>(30)->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ((int)T()->m_startidx, 3);
}

TEST_F(FlipBook, OnlyPowerSonarWhenAsked) {
  Play(BookLevel(P("m_sonar", "int", 1) + P("m_mode", "int", 1) + P("m_startidx", "int", 2)));
  Frame();
  EXPECT_EQ(Shown(), 2);
  Sonar(0);
  Frame();
  EXPECT_EQ(Shown(), 2);
  Sonar(1);
  Frame();
  EXPECT_EQ(Shown(), 0);
  EXPECT_EQ((int)T()->m_startidx, 0);
}

// No handler on a plain brick or in continuous mode; a flip-book without
// models refuses.
TEST_F(FlipBook, HandlerOnlyWhereItBelongsAndNoModelsRefuse) {
  Play(BookLevel("", false));
  Frame();
  EXPECT_EQ(Obj<VKBrick>(30)->GetMessageHandler(), nullptr);
  PlayNext("world VKWorld 1\n  flags 0x12\n  child TRActor 30\n    flags 0x12\n"
       "    act JQModelAnimAct 31\n      flags 0x2\n    end\n  end\nend\n");
  Frame();
  EXPECT_NE(Take().find("game: JQModelAnimAct 31: no model child: deactivated"), std::string::npos);
  EXPECT_FALSE(Obj<VKAct>(31)->IsOnFlag(VKF_ACTIVE));
}

}  // namespace tcurrent_test
}  // namespace
