// The falling breakable rock: it waits until its target is within
// m_Dist, falls m_Speed a frame, strikes once within m_DamageDist ('ROCK',
// m_OnDie -1 on a creature), pushes within 0.6 of it ('CURR' 3 (1 - d/3)),
// bursts its children along the TRRndTbl pattern after m_Delay frames or
// at its floor (which alone shakes the camera and requests m_OnBreak) or
// on a power sonar, and goes 20 frames into the burst once on its floor.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/trfallbreak.h"
#include "GAME/gametest.h"
#include "GAME/tracelines.h"
#include "VK/vkgame.h"
#include "support/acts/seakit.h"

namespace {
namespace fallrock_test {

std::string N(float v) { return std::to_string(v); }

// The player (a creature brick with the stand-in) at x, 0, 0; the rock 20
// (class `cls`) at 0, y, 0 with a model child 22 and a plain child 23, its
// act 21 with the given property lines; the break target 30.
std::string RockLevel(float px, float y, const std::string &cls, const std::string &props,
                  const std::string &more = "") {
  return "world VKWorld 1\n  flags 0x12\n"
         "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at " + N(px) + " 0 0\n"
         "    act VKTestStandIn 11\n      flags 0x2\n    end\n  end\n"
         "  child " + cls + " 20\n    flags 0x12\n    prop VKBrick.mtx at 0 " + N(y) + " 0\n"
         "    act TRFallBreak 21\n      flags 0x2\n      prop TRFallBreak.m_OnBreak id 30\n" + props +
         "    end\n"
         "    child VKModel 22\n      flags 0x12\n    end\n"
         "    child VKBrick 23\n      flags 0x12\n    end\n  end\n"
         "  child VKBrick 29\n    flags 0x12\n" + MarkAct(30, "broken") + "  end\n" + more + "end\n";
}

class FallRock : public TraceLinesGame {
 protected:
  float RockY() { return Obj<VKBrick>(20)->GetAbsMatrix().t.y; }
  // The burst's offset of child i after n burst steps (clock 2 .. n + 1).
  static VKVect Burst(int i, int n, float speed, bool model) {
    const int k = (i + 20) % 20;
    VKVect v{(float)(TRRndTbl[k] - 5) * 0.13f * n, 0, (float)(TRRndTbl[(37 - k) % 20] - 5) * 0.13f * n, 0};
    for (int clock = 2; clock <= n + 1; clock++) {
      const float t = std::fmin((float)clock / 20.0f, 1.0f);
      v.y += speed * 2.2f * VKSinTable[(int)(t * 3.1415925f * 1.5f * 2607.5945f) & 0x3FFF];
    }
    if (!model) v *= 0.2f;
    return v;
  }
};

// Struck on the way: falls from frame 2, 'ROCK' 1 once when the player is
// nearer than 5 (his m_OnDie -1), pushes while nearer than 3 with
// 3 (1 - d / 3), bursts 2 frames after the strike (no shake, no break
// request at the floor, as it already bursts) and is deleted once the
// burst has run 20 frames and it is below its floor.
TEST_F(FallRock, StrikePushBurstAndRemoval) {
  Play(RockLevel(0, 6.1f, "TRModel", ""));
  auto *rock = Obj<TRFallBreak>(21);
  ASSERT_NE(rock, nullptr);
  trShakeCam = 0;
  Frame();
  EXPECT_EQ(rock->m_state, TRFallBreak::FALLING);
  EXPECT_FLOAT_EQ(RockY(), 6.1f);
  float y = 6.1f;
  int strikeFrame = 0;
  for (int f = 2; f <= 8; f++) {
    Frame();
    y -= 0.2f;
    ASSERT_NEAR(RockY(), y, 1e-4f) << f;
    if (!strikeFrame && rock->m_state == TRFallBreak::STRUCK) strikeFrame = f;
  }
  // Distances before the steps: 6.1 at frame 2 .. 5.1 at frame 7, 4.9 at 8.
  EXPECT_EQ(strikeFrame, 8);
  EXPECT_EQ(static_cast<TRActor *>(Obj<VKBrick>(10))->m_OnDie, -1);
  Frame();  // the first frame after the strike
  EXPECT_EQ(rock->m_time, 0);
  Frame();  // the second
  EXPECT_EQ(rock->m_state, TRFallBreak::BURSTING);
  EXPECT_EQ(rock->m_time, 2);
  const std::string l = Lines();
  size_t rocks = 0;
  for (size_t p = l.find("'ROCK' to 10"); p != std::string::npos; p = l.find("'ROCK' to 10", p + 1)) rocks++;
  EXPECT_EQ(rocks, 1u);
  EXPECT_NE(l.find("'ROCK' to 10 by 10 words 1 ->"), std::string::npos) << l;
  // Pushes: none so far (the nearest distance was 4.5).
  EXPECT_EQ(l.find("'CURR'"), std::string::npos);
  y = RockY();
  // Falls on; below 3 it pushes: the frame's distance d before the step.
  bool pushed = false;
  while (y > 2.9f) {
    Frame();
    y -= 0.2f;
  }
  const float d = RockY();
  Take();
  Frame();
  const std::string push = Take();
  const float s = 3.0f * (1.0f - d / 3.0f);
  char want[128];
  // The trace shows the vector's three words (the fourth carries s).
  snprintf(want, sizeof want, "'CURR' to 10 by 10 words 0 %g 0 ->", -s);
  pushed = push.find(want) != std::string::npos;
  EXPECT_TRUE(pushed) << push << " want " << want;
  // Children moved by the pattern; the plain brick a fifth as far.
  const int n = rock->m_time - 1;
  for (int c : {22, 23}) {
    const VKVect want = Burst(c - 22, n, 0.2f, c == 22);
    const VKVect got = Obj<VKBrick>(c)->mtx.m_Value.t;
    EXPECT_NEAR(got.x, want.x, 1e-4f) << c;
    EXPECT_NEAR(got.y, want.y, 1e-4f) << c;
    EXPECT_NEAR(got.z, want.z, 1e-4f) << c;
  }
  // The floor is 2.1; it goes at clock 21.
  for (int f = 0; f < 40 && Obj<TRFallBreak>(21); f++) Frame();
  EXPECT_EQ(Obj<VKBrick>(20), nullptr);
  EXPECT_EQ(trShakeCam, 0);
  EXPECT_FALSE(Marked("broken"));
}

// Reaching its floor with nothing bursting: the camera shake (9), the
// break request, the burst from there; the rock goes when the burst has
// run 20 frames (clock 21). A target beyond m_DamageDist is never struck.
TEST_F(FallRock, FloorShakesRequestsAndEndsTwentyFramesLater) {
  Play(RockLevel(6.5f, 2.0f, "TRModel",
             "      prop TRFallBreak.m_DamageDist real 1\n      prop TRFallBreak.m_Hei real 1.1\n"));
  auto *rock = Obj<TRFallBreak>(21);
  ASSERT_NE(rock, nullptr);
  trShakeCam = 0;
  int floorFrame = 0;
  for (int f = 1; f <= 10 && !floorFrame; f++) {
    Frame();
    if (rock->m_time) floorFrame = f;
  }
  // Steps from frame 2: y 1.8 .. 0.8 after frame 7, below 0.9 seen in frame 8.
  EXPECT_EQ(floorFrame, 8);
  EXPECT_EQ(trShakeCam, 9);
  Frame();  // the request is followed by the frame loop
  EXPECT_TRUE(Marked("broken"));
  int frames = 1;
  while (Obj<TRFallBreak>(21) && frames < 60) {
    Frame();
    frames++;
  }
  EXPECT_EQ(frames, 20);
  EXPECT_EQ(Lines().find("'ROCK'"), std::string::npos);
}

// The handler on a creature-brick rock: a power sonar (type bit 0) starts
// the burst of a waiting rock in place (0); an ordinary one and a 'SONR'
// without words answer -1 and change nothing. Without m_bReborn and with
// m_Delay 0 (never an in-air burst) the rock ends inert in state 4.
TEST_F(FallRock, SonarAndInertEnd) {
  Play(RockLevel(30, 2.0f, "TRActor",
             "      prop TRFallBreak.m_bReborn int 0\n      prop TRFallBreak.m_Delay int 0\n"
             "      prop TRFallBreak.m_Hei real 0.5\n",
             TRTestSeaSenderText(40, 0, 20, 2, 0) + TRTestSeaSenderText(42, 1, 20, 3, 1) +
                 TRTestSeaSenderText(44, 0, 20, 4, 1)));
  auto *rock = Obj<TRFallBreak>(21);
  ASSERT_NE(rock, nullptr);
  for (int f = 0; f < 4; f++) Frame();
  EXPECT_EQ(rock->m_time, 1);  // the rock's frame 4 ran before the sender's
  const std::string l = Lines();
  EXPECT_NE(l.find("seasend 41 'SONR' to 20 kind 0 -> -1"), std::string::npos) << l;
  EXPECT_NE(l.find("seasend 43 'SONR' to 20 kind 1 -> -1"), std::string::npos) << l;
  EXPECT_NE(l.find("seasend 45 'SONR' to 20 kind 0 -> 0"), std::string::npos) << l;
  Frame();
  EXPECT_EQ(rock->m_time, 2);
  EXPECT_EQ(rock->m_state, TRFallBreak::WAITING);  // the player is far: it does not fall
  EXPECT_FLOAT_EQ(RockY(), 2.0f);
  // Brought within range and to its floor, it finishes inert and stays.
  TRSetLocalPos(Obj<VKBrick>(10), VKVect{0, -4, 0, 0});
  Obj<VKBrick>(10)->InvalidatePos();
  for (int f = 0; f < 40; f++) Frame();
  EXPECT_EQ(rock->m_state, TRFallBreak::FINISHED);
  ASSERT_NE(Obj<VKBrick>(20), nullptr);
  const float y = RockY();
  Frame();
  EXPECT_FLOAT_EQ(RockY(), y);
}

}  // namespace fallrock_test
}  // namespace
