// The ball game through the program: the board's clock and "get ready"
// text drawn in each of the five languages, and a clan goal's pause,
// reset, one-frame hold and countdown back to play.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "e2e/effectdisc.h"

namespace {
namespace ballgame_test {

using namespace e2e;
using fx::Act;

namespace {

std::string I(int v) { return std::to_string(v); }

// The player 10/11 (control handed back by the sender 91 in frame 3), the
// font 90, the ball 20, the clan's ball 25 resting in the goal sensor of
// the game's brick 30 (act 31).
std::string Game() {
  return std::string("texture font font tile 16 16\nmaterial font texture font\n") +
         fx::World("  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at 0 0 -20\n" +
                   Act("VKTestStandIn", 11) + "  end\n" +
                   "  child VKBrick 92\n    flags 0x12\n" +
                   Act("TRTestCodeSend", 91,
                       "      prop TRTestCodeSend.m_nFrame int 3\n      prop TRTestCodeSend.m_nCode int 0x43544C31\n"
                       "      prop TRTestCodeSend.m_idTarget id 10\n") +
                   "  end\n"
                   "  child VKFont 90\n    flags 0x10\n    prop VKSprite.m_MaterialID resource GMAT \"font\" \"\"\n"
                   "    prop VKFont.m_nTileWidth int 16\n    prop VKFont.m_nTileHeight int 16\n"
                   "    prop VKFont.m_nAsciiOffset int 32\n  end\n"
                   "  child VKBrick 20\n    flags 0x12\n    prop VKBrick.mtx at 0 -30 60\n  end\n"
                   "  child VKBrick 25\n    flags 0x812\n    prop VKBrick.mtx at 0 0 60\n"
                   "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0x400\n"
                   "      prop VKPrimSphere.r real 1\n    end\n  end\n"
                   "  child VKBrick 30\n    flags 0x812\n    prop VKBrick.mtx at 0 0 60\n"
                   "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 0xC00\n      prop VKPrim.m_Handler id 31\n"
                   "      prop VKPrimSphere.r real 2\n    end\n" +
                   Act("JQStageFociAct", 31,
                       "      prop JQStageFociAct.m_labda id 20\n      prop JQStageFociAct.m_font id 90\n") +
                   "  end\n");
}

// Bright pixels of the picture in the box [x0, x1) x [y0, y1).
int Lit(const Png &p, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = std::max(y0, 0); y < std::min(y1, p.height); y++)
    for (int x = std::max(x0, 0); x < std::min(x1, p.width); x++) {
      const fx::Rgb c = fx::At(p, x, y);
      n += c.r + c.g + c.b > 150;
    }
  return n;
}

}  // namespace

// The columns of the bright pixels of rows [y0, y1): the first and the
// last (-1 and -1 when none is bright).
std::pair<int, int> LitColumns(const Png &p, int y0, int y1) {
  int first = -1, last = -1;
  for (int x = 0; x < p.width; x++)
    if (Lit(p, x, y0, x + 1, y1) > 0) {
      if (first < 0) first = x;
      last = x;
    }
  return {first, last};
}

// The opening's "get ready" in each language, in the picture's middle
// band from W/2 - 16 x its length (16-pixel tiles) to W/2; the clock's
// "10" at W/2 + 64, its one-digit place W/2 + 96 empty, and "00" at
// W/2 + 160, in the top band (the game's language L asked for by its
// launcher code).
TEST(BallGameRun, BoardInEveryLanguage) {
  const int lengths[5] = {10, 7, 11, 11, 8};  // "GET READY!", "FERTIG!", ...
  fx::Records r;
  const std::string disc = fx::Disc("ballboard", fx::Level(Game(), r));
  for (int L = 0; L < 5; L++) {
    // The launcher's codes 1 and 2 are the game's languages 2 and 1.
    const int code = L == 1 ? 2 : L == 2 ? 1 : L;
    ZuvoRun run = RunZuvo(disc, {"--language", I(code), "--shot-dir", disc + "/shots" + I(L), "--shot-frames", "10"},
                          12);
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    Png p;
    ASSERT_TRUE(ReadPng(disc + "/shots" + I(L) + "/frame000010.png", p));
    const int w2 = p.width / 2, start = w2 - 16 * lengths[L];
    const std::pair<int, int> text = LitColumns(p, p.height * 3 / 10, p.height * 7 / 10);
    EXPECT_GE(text.first, start) << L;
    EXPECT_LT(text.first, start + 16) << L;
    EXPECT_GE(text.second, w2 - 16) << L;
    EXPECT_LT(text.second, w2) << L;
    const int top = p.height * 15 / 100;
    EXPECT_GT(Lit(p, w2 + 64, 0, w2 + 96, top), 0) << L;   // "10"
    EXPECT_EQ(Lit(p, w2 + 96, 0, w2 + 128, top), 0) << L;  // the one-digit place
    EXPECT_GT(Lit(p, w2 + 160, 0, w2 + 192, top), 0) << L;  // "00"
  }
}

// The clan's ball lies in the goal: the game scores as soon as play starts
// (frame 103), shows the goal for 90 frames, resets, holds one frame,
// counts 90 + 10 frames and hands control back (frame 295), when the
// resting ball scores again.
TEST(BallGameRun, ClanGoalPauseResetAndCountdown) {
  fx::Records r;
  ZuvoRun run = RunZuvo(fx::Disc("ballgoal", fx::Level(Game(), r)), {}, 300);
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  std::string states;
  for (const std::string &l : Select(run.game, "JQStageFociAct 31 state "))
    states += l.substr(0, l.find(" in frame ")) + "@" + I(testutil::stamp_of(l)) + " ";
  EXPECT_EQ(states, "8@1 4@3 5@93 0@103 2@103 6@193 3@194 4@195 5@285 0@295 2@295 ") << Lines(run.game);
  EXPECT_EQ(Select(run.game, "JQStageFociAct 31 goal for the clan 0:2").size(), 1u);
  std::vector<int> back;
  for (const std::string &m : run.msgs)
    if (m.find("'CTL1' to 10 ") != std::string::npos) back.push_back(std::stoi(m.substr(10)));
  EXPECT_EQ(back, (std::vector<int>{3, 103, 295}));
}

}  // namespace ballgame_test
}  // namespace
