// The credits roll through the program on a fixture disc: three letters
// (A one dot, B two, C three, 80 apart), the lines of the game's credit text born
// every 50 frames at the start point while the player is within 50 of it,
// rising, breaking up at the end height, and drawn as dots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "GAME/dialog/credits.h"
#include "e2e/effectdisc.h"

namespace {
namespace credits_test {

using namespace e2e;
using fx::Act;
using fx::Brick;
using fx::Rgb;

namespace {

std::string P(const std::string &cls, const std::string &text) { return "    prop " + cls + "." + text + "\n"; }

// A line's system or the break-up system: white dots of 0.25, made only
// when the roll asks, that neither move nor end.
std::string DotSystem(int id) {
  const std::string Q = "QVParticle2000";
  std::string props;
  for (const char *p : {"m_particletype int 0", "m_fadetype int 1", "m_particlestate int 1", "m_gentype int 0",
                        "m_relativeto int 1", "m_maxparticles int 64", "m_rate real 0", "m_raternd real 0",
                        "m_lifespan int 100000", "m_lifespanrnd int 0", "m_gravity real 0",
                        "m_centerforce vect 0 0 0", "m_pxrnd real 0", "m_pyrnd real 0", "m_pzrnd real 0",
                        "m_angleaddrnd real 0", "m_scalex real 0.25", "m_scaley real 0.25", "m_scalexrnd real 0",
                        "m_scaleyrnd real 0", "m_fadeinrate real 1", "m_materialid resource GMAT \"dot\" \"\""})
    props += P(Q, p);
  return Brick(id, 0, 0, 0, props, 0x32, Q);
}

const float kStartY = -8.0f, kDepth = 30.0f;

// The start point 30 ahead and 8 below the camera, the end height `rise`
// above it, the player (a stand-in) `away` to the side of the start.
std::string CreditsDisc(const std::string &name, float rise, float away) {
  fx::Records r;
  r.Texture("white", 8, 8, [](int, int) { return Rgb{255, 255, 255}; }).Material("dot", "white");
  r.Mesh("A", fx::Outline({{0, 0, 0}}, "dot"))
      .Mesh("B", fx::Outline({{0, 0, 0}, {80, 10, 0}}, "dot"))
      .Mesh("C", fx::Outline({{0, 0, 0}, {80, 10, 0}, {160, 20, 0}}, "dot"));
  std::string systems, ids;
  for (int i = 0; i < 16; i++) {
    systems += DotSystem(60 + i);
    ids += P("Credits", (i < 15 ? "m_QVP" + std::to_string(i) + "ID" : std::string("m_QVPKillID")) + " id " +
                            std::to_string(60 + i));
  }
  const std::string C = "Credits";
  std::string credits = P(C, "m_StartID id 30") + P(C, "m_EndID id 31") + P(C, "m_SpriteID id 32") +
                        P(C, "m_rScrollSpeed real 0.125") + P(C, "m_ScaleSpeed real 0.5") + P(C, "m_Size real 0.1") +
                        P(C, "m_LetterSRes resources GMDL \"A\" \"\" GMDL \"B\" \"\" GMDL \"C\" \"\"") + ids;
  // Template properties of an act sit two levels deeper than a brick's.
  std::string indented;
  for (size_t at = 0; at < credits.size();) {
    size_t end = credits.find('\n', at);
    indented += "  " + credits.substr(at, end + 1 - at);
    at = end + 1;
  }
  std::string sprite = "  child VK3dScaleSprite 32\n    flags 0x32\n"
                       "    prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 0 0 -10\n"
                       "    prop VK3dSprite.m_MaterialID resource GMAT \"dot\" \"\"\n  end\n";
  std::string world = fx::World(
      Brick(30, 0, kStartY, kDepth, "") + Brick(31, 0, kStartY + rise, kDepth, "") + sprite + systems +
      Brick(50, away, 0, kDepth, Act("VKTestPlayer", 51)) + Brick(40, 0, 0, 0, Act("Credits", 41, indented)));
  return fx::Disc(name, fx::Level(world, r));
}

// The dots a text row makes with the three letters.
int Dots(int row) {
  int n = 0;
  for (const char *c = CreditLetterTXT[row]; *c; c++)
    if (*c >= 'A' && *c <= 'C') n += *c - 'A' + 1;
  return n;
}

struct Event {
  int frame;
  std::string what;  // "line ROW dots D" or "retire dots D"
  bool operator==(const Event &) const = default;
};
std::vector<Event> Events(const ZuvoRun &run) {
  std::vector<Event> out;
  for (const std::string &l : run.game) {
    int slot = 0, row = 0, dots = 0, frame = 0;
    if (std::sscanf(l.c_str(), "credits line slot %d row %d dots %d in frame %d", &slot, &row, &dots, &frame) == 4)
      out.push_back({frame, "line " + std::to_string(row) + " dots " + std::to_string(dots)});
    else if (std::sscanf(l.c_str(), "credits retire slot %d dots %d in frame %d", &slot, &dots, &frame) == 3)
      out.push_back({frame, "retire dots " + std::to_string(dots)});
  }
  return out;
}
std::ostream &operator<<(std::ostream &o, const Event &e) { return o << e.frame << " " << e.what; }

}  // namespace

// Nothing in the first frame; from the second a line every 50 frames (row
// 0 first, never shown), each rising 0.125 a frame and so reaching the end
// 6.25 higher 50 frames after its birth, where it breaks up into dots that
// rise 2.5 times as fast. Of the first rows only row 1 ("CREDITS") has
// letters here: the picture shows its dots on the way up, then its
// break-up above the end height and nothing left at the end height.
TEST(CreditsE2E, LinesRiseEveryFiftyFramesAndBreakUpAtTheEnd) {
  ZuvoRun run;
  auto shots = fx::Shots(CreditsDisc("creditsroll", 6.25f, 50), {80, 130}, 210, &run);
  // In a frame the new line comes first, then the old one's retirement.
  std::vector<Event> want;
  for (int k = 0; k < 5; k++) {
    const int born = 2 + 50 * k;
    want.push_back({born, "line " + std::to_string(k) + " dots " + std::to_string(Dots(k))});
    if (k > 0) want.push_back({born, "retire dots " + std::to_string(Dots(k - 1))});
  }
  EXPECT_EQ(Events(run), want) << Lines(run.game);
  ASSERT_EQ(Dots(1), 3);
  // The separate dots within 12 rows of a height on the screen: runs of
  // columns with white pixels.
  auto whiteNear = [](const Png &p, float y) {
    const int at = fx::ScreenOf(0, y, kDepth)[1];
    int runs = 0;
    bool last = false;
    for (int x = 160; x < 480; x++) {
      bool white = false;
      for (int yy = std::max(0, at - 12); yy <= std::min(p.height - 1, at + 12); yy++) {
        const Rgb c = fx::At(p, x, yy);
        white = white || (c.r > 150 && c.g > 150 && c.b > 150);
      }
      runs += white && !last;
      last = white;
    }
    return runs;
  };
  const float end = kStartY + 6.25f;
  // Frame 80: row 1's line, born in frame 52, 28 x 0.125 = 3.5 up.
  ASSERT_EQ(shots[80].width, 640);
  EXPECT_EQ(whiteNear(shots[80], kStartY + 3.5f), 3);
  EXPECT_EQ(whiteNear(shots[80], end + 9.0625f), 0);
  // Frame 130: its break-up, begun in frame 102, 29 steps of 0.3125 above
  // the end; the line itself is gone.
  EXPECT_EQ(whiteNear(shots[130], end + 9.0625f), 3);
  EXPECT_EQ(whiteNear(shots[130], end), 0);
  EXPECT_EQ(whiteNear(shots[130], kStartY + 3.5f), 0);
}

// With the end far away at most 15 lines exist: the 15th is born in frame
// 702, and no slot frees for a 16th.
TEST(CreditsE2E, AtMostFifteenLines) {
  ZuvoRun run = RunZuvo(CreditsDisc("creditsfull", 100000.0f, 50), {}, 800);
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  std::vector<Event> ev = Events(run);
  ASSERT_EQ(ev.size(), 15u) << Lines(run.game);
  EXPECT_EQ(ev.back().frame, 702);
}

// The same roll with the player 51 away from the start (one more than in
// the first test): it stays frozen, no line is ever born.
TEST(CreditsE2E, APlayerFiftyOneAwayFreezesTheRoll) {
  ZuvoRun run = RunZuvo(CreditsDisc("creditsfrozen", 6.25f, 51), {}, 120);
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_TRUE(Events(run).empty()) << Lines(run.game);
}

}  // namespace credits_test
}  // namespace
