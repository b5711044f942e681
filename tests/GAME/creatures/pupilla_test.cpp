// The six-wing iris: a sonar hit or a touch opens it to 75 degrees with the
// wings turned about their own vertical axes, the sound looping while they
// move; it stays open its time of game clock, a touch holds it open, a
// touch while closing opens it again; other messages are not its; an iris
// with fewer wings moves those it has.
#include "GAME/creatures/pupilla.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GAME/core/gamemsg.h"
#include "GAME/core/tropical.h"
#include "GAME/core/trutil.h"
#include "GAME/gametest.h"
#include "GAME/voicegame.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"
#include "platform/ee/clock.h"

namespace {
namespace pupilla_test {

namespace {

std::string I(int v) { return std::to_string(v); }

// The iris 10 (act 11, frame brick 12 with `wings` wing models 20.., a
// plain brick among them that is not a wing) and its sound 30.
std::string IrisLevel(int wings, int opentime) {
  std::string s =
      "soundbank iris\n  sound hum synth ping seconds 0.05\nend\nsfx hum iris hum\n"
      "texture grey solid size 8 8 color 0.5 0.5 0.5\nmaterial grey texture grey\n"
      "mesh wing box size 1 0.1 2 material grey\n"
      "world VKWorld 1\n  flags 0x12\n"
      "  child TRActor 10\n    flags 0x12\n"
      "    act JQPupillaAct 11\n      flags 0x2\n      prop JQPupillaAct.m_opentime int " + I(opentime) +
      "\n      prop JQPupillaAct.m_sfx id 30\n    end\n"
      "    child VKBrick 12\n      flags 0x12\n      child VKBrick 19\n        flags 0x12\n      end\n";
  for (int i = 0; i < wings; i++)
    s += "      child VKModel " + I(20 + i) + "\n        flags 0x12\n        prop VKBrick.mtx at " + I(i) +
         " 0 0 0 " + I(60 * i) + " 0\n        prop VKModel.m_3dModelID resource GMDL \"wing\" \"\"\n      end\n";
  s += "    end\n  end\n"
       "  child VKSound 30\n    flags 0x12\n    prop VKSound.m_SfxID resource GSFX \"hum\" \"\"\n  end\nend\n";
  return s;
}

class Iris : public VoiceTracedGame {
 protected:
  std::vector<VKMatrix> closed;
  void Start(int wings, int opentime) {
    Play(IrisLevel(wings, opentime));
    Frame();
    closed.clear();
    for (int i = 0; i < wings; i++) closed.push_back(Obj<VKBrick>(20 + i)->mtx.m_Value);
    Take();
    voices.log.clear();
  }
  JQPupillaAct *A() { return Obj<JQPupillaAct>(11); }
  int State() { return static_cast<JQPupillaActProps *>(A()->GetProps())->m_state; }
  void Touch() {
    VKColiInfo ci;
    A()->OnAutoCollision(&ci, 2);
  }
  // Whether wing i stands at its closed matrix turned by `rot` about its
  // own Y axis.
  bool WingAt(int i, float rot) {
    VKMatrix m = closed[(size_t)i];
    if (rot != 0.0f) m.YRot(rot);
    const VKMatrix &w = Obj<VKBrick>(20 + i)->mtx.m_Value;
    const VKVect *a[4] = {&m.vx, &m.vy, &m.vz, &m.t}, *b[4] = {&w.vx, &w.vy, &w.vz, &w.t};
    for (int r = 0; r < 4; r++)
      if (std::fabs(a[r]->x - b[r]->x) > 1e-6f || std::fabs(a[r]->y - b[r]->y) > 1e-6f ||
          std::fabs(a[r]->z - b[r]->z) > 1e-6f)
        return false;
    return true;
  }
};

}  // namespace

// The sonar opens it in the next frame, an eighth of the rest a frame up
// to 75 degrees exactly, every wing turned about its own Y axis; fully
// open the hum stops; it stays open "m_opentime" ms of game clock, then
// closes to exactly 0 with the hum looping again, and stops it when shut.
TEST_F(Iris, SonarOpensStaysOpenItsTimeAndCloses) {
  Start(6, 200);
  TRActor *owner = Obj<TRActor>(10);
  EXPECT_EQ(owner->m_pMainAct.Get(), A());
  EXPECT_EQ(TRSend(owner, TRMSG_SONR), 0);
  EXPECT_EQ(TRSend(owner, TRMSG_CHRG), -1);
  EXPECT_EQ(State(), 0);
  Frame();
  EXPECT_EQ(State(), 1);
  EXPECT_EQ(voices.log, (std::vector<std::string>{"play hum loop 1"}));
  EXPECT_EQ(A()->m_rot, 0.0f);
  Frame();
  EXPECT_FLOAT_EQ(A()->m_rot, 1.308997f / 8);
  for (int i = 0; i < 6; i++) EXPECT_TRUE(WingAt(i, A()->m_rot)) << i;
  int f = 0;
  for (; f < 200 && State() == 1; f++) Frame();
  ASSERT_EQ(State(), 2);
  EXPECT_EQ(A()->m_rot, JQPupillaAct::kOpen);
  for (int i = 0; i < 6; i++) EXPECT_TRUE(WingAt(i, JQPupillaAct::kOpen)) << i;
  EXPECT_EQ(voices.log.back(), "stop 100");
  const int32_t opened = A()->m_timer;
  int32_t closedAt = -1;
  for (int g = 0; g < 400 && State() == 2; g++) {
    plat::advance(plat::kNanosPerSecond / 50);  // a frame of game clock
    Frame();
    if (State() == 3) closedAt = vkGame.GetTime();
  }
  ASSERT_EQ(State(), 3);
  EXPECT_GE(closedAt, opened + 200);
  EXPECT_LT(closedAt, opened + 200 + 20);
  EXPECT_EQ(voices.log.back(), "play hum loop 1");
  for (int g = 0; g < 200 && State() == 3; g++) Frame();
  EXPECT_EQ(State(), 0);
  EXPECT_EQ(A()->m_rot, 0.0f);
  for (int i = 0; i < 6; i++) EXPECT_TRUE(WingAt(i, 0)) << i;
  EXPECT_EQ(voices.log.back(), "stop 101");
  const std::string t = Take();
  EXPECT_NE(t.find("state frame 2 JQPupillaAct 11 m_state 0 -> 1"), std::string::npos) << t;
}

// Every frame of the opening and the closing: an eighth of the rest a
// frame, snapping within half a degree (0.008726646), so the opening takes
// as many frames as that rule needs, and so does the closing.
TEST_F(Iris, OpeningAndClosingFrameByFrame) {
  Start(6, 0);
  TRSend(Obj<TRActor>(10), TRMSG_SONR);
  Frame();
  ASSERT_EQ(State(), 1);
  float want = 0.0f;
  int frames = 0;
  while (want != JQPupillaAct::kOpen) {
    AIMER(JQPupillaAct::kOpen, want, 8, 0.008726646f);
    Frame();
    frames++;
    ASSERT_EQ(A()->m_rot, want) << frames;
    ASSERT_EQ(State(), want == JQPupillaAct::kOpen ? 2 : 1) << frames;
  }
  EXPECT_EQ(frames, 39);
  Frame();  // open time 0: closing from the next frame
  ASSERT_EQ(State(), 3);
  EXPECT_EQ(A()->m_rot, JQPupillaAct::kOpen);
  frames = 0;
  while (want != 0.0f) {
    AIMER(0.0f, want, 8, 0.008726646f);
    Frame();
    frames++;
    ASSERT_EQ(A()->m_rot, want) << frames;
    ASSERT_EQ(State(), want == 0.0f ? 0 : 3) << frames;
  }
  EXPECT_EQ(frames, 39);
}

// A touch in every frame keeps an open iris open; a touch while it closes
// opens it again; with "m_opentime" 0 it starts closing the frame after it
// is fully open.
TEST_F(Iris, TouchesHoldAndReopen) {
  Start(6, 0);
  Touch();
  Frame();
  for (int f = 0; f < 200 && State() == 1; f++) Frame();
  ASSERT_EQ(State(), 2);
  for (int f = 0; f < 100; f++) {
    Touch();
    Frame();
    ASSERT_EQ(State(), 2) << f;
  }
  Frame();
  EXPECT_EQ(State(), 3);
  Frame();
  const float closing = A()->m_rot;
  EXPECT_LT(closing, JQPupillaAct::kOpen);
  Touch();
  Frame();
  EXPECT_EQ(State(), 1);
  EXPECT_LT(A()->m_rot, closing);  // the closing step of that frame was made
  Frame();
  EXPECT_GT(A()->m_rot, closing - 0.2f);
}

// Two wings under the frame brick (after a plain brick): both turn, nothing
// else moves.
TEST_F(Iris, FewerWingsMoveThoseThereAre) {
  Start(2, 100);
  TRSend(Obj<TRActor>(10), TRMSG_SONR);
  Frame();
  Frame();
  EXPECT_EQ(A()->m_wings[0].Get(), Obj<VKBrick>(20));
  EXPECT_EQ(A()->m_wings[1].Get(), Obj<VKBrick>(21));
  EXPECT_EQ(A()->m_wings[2].Get(), nullptr);
  for (int i = 0; i < 2; i++) EXPECT_TRUE(WingAt(i, A()->m_rot)) << i;
  EXPECT_GT(A()->m_rot, 0.0f);
}

}  // namespace pupilla_test
}  // namespace
