// The demo disc's boss arena (the lake boss's fight after the machine
// stage) played by pad scripts, headless in virtual time, as the disc's
// only level. Left alone, the dolphin watches the guardian wake: the lake
// controller counts the plugged holes in the first frame, the head answers
// with its splash sequence, the water rises and the fight begins; the
// eyes' lasers wear the dolphin down until it dies, and the continue
// count-down brings it back. Played: the two shells teach and give the
// power sonar, and a pulse and a charge put out the right eye (the head
// slams its arms); with both eyes out (set in a copy of the level text), a
// charge into the third eye makes the head rear up and slam, and the arena
// leads to the end level.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/zuvorun.h"
#include "platform/pad/pad.h"
#include "support/testutil.h"
#include "tools/lib/discwriter.h"
#include "tools/lib/levelsource.h"
#include "tools/lib/padscript.h"

namespace {
namespace arenadisc_test {

using namespace e2e;

namespace {

const std::string kData = testutil::source_dir() + "/data";

// The disc with the arena as its only level (each run builds its own: the
// runs may go side by side).
std::string ArenaAlone(const std::string &name) {
  std::string disc = testutil::scratch_dir(name);
  build_disc(kData, disc);
  DiscWriter(disc).config("#start\narena\n#loader\narena\n#levels\n!Level:arena\n");
  return disc;
}

// The way in: strokes every 12 frames over the two shells (the first
// teaches the power sonar and its talk takes the control for a moment,
// cross going on through it), strokes every 10 frames on to the head's
// right eye, the power sonar at frame 205 and a charge at frame 215.
void StraightAtTheRightEye(tools::PadScriptWriter &w) {
  w.Connect(0);
  for (int f = 10; f < 70; f += 12) w.Buttons(f, plat::PAD_CROSS).Buttons(f + 3, 0);
  for (int f = 80; f < 200; f += 10) w.Buttons(f, plat::PAD_CROSS).Buttons(f + 2, 0);
  w.Buttons(205, plat::PAD_SQUARE).Buttons(208, 0).Buttons(215, plat::PAD_CIRCLE).Buttons(218, 0);
}

// The data folder with the arena's text changed by `edit` (each pair: a
// line's text and what it becomes), in a scratch folder.
std::string EditedData(const std::string &name, const std::vector<std::pair<std::string, std::string>> &edit) {
  namespace fs = std::filesystem;
  std::string dir = testutil::scratch_dir(name);
  fs::copy(kData, dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  std::ifstream in(dir + "/arena.lvl");
  std::stringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  for (const auto &[from, to] : edit) {
    size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
  }
  std::ofstream(dir + "/arena.lvl", std::ios::trunc) << s;
  return dir;
}

const std::vector<std::string> kFight = {"game: state frame ", "game: TRFoeHead", "game: sonar hit ",
                                         "game: player gift ", "dialog: start ",  "game: level exit",
                                         "game: start ",       "game: exit handler 1001 loads"};

}  // namespace

// Left alone at the start: all three holes are plugged in frame 1, and
// the head (frozen for no frame: the dolphin has control) answers the
// count of 3 with the splash sequence (three lifts and slaps) in frame 2;
// the water rises 0.1 a frame, and once it stands more than 18.9 above
// where it started the fight begins (frame 191), ten frames before the rise
// ends. The eyes glow and fire at the dolphin in front of them; their
// lasers hurt it (1.5 units each) until it dies. START during the
// count-down: the level comes back and the dolphin lives again, with
// full health.
TEST(ArenaDisc, TheGuardianWakesFightsAndAnIdleDolphinDiesAndContinues) {
  std::string disc = ArenaAlone("arenadisc_idle");
  tools::PadScriptWriter w;
  w.Connect(0).Buttons(1030, plat::PAD_START).Buttons(1032, 0);
  ASSERT_TRUE(w.Save(disc + "/idle.txt"));
  ZuvoRun r = RunZuvoKeeping(disc,
                             {"game: state frame ", "game: TRFoeLake", "game: TRFoeHead", "game: player hurt",
                              "game: player dies", "game: game over 902", "game: player dt "},
                             {"--input", disc + "/idle.txt"}, 1130);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  const std::vector<std::string> &l = r.lines;
  for (int h = 0; h < 3; h++)
    EXPECT_NE(Find(l, "game: TRFoeLake 2461: hole " + std::to_string(h) + " plugged by rock " + std::to_string(h) +
                          " (" + std::to_string(h + 1) + " covered) in frame 1"),
              -1)
        << Lines(l);
  // The splash sequence: lift (10) and slap (11) three times, then rest.
  EXPECT_EQ(StateChangesOf(r, "TRFoeHead 2423 Phase"),
            (std::vector<std::pair<int, int>>{{2, 7}, {133, 0}, {191, 3}}));
  std::vector<std::pair<int, int>> arms = StateChangesOf(r, "TRFoeHead 2423 ArmPhase");
  ASSERT_GE(arms.size(), 6u);
  EXPECT_EQ(arms[0], std::make_pair(2, 10));
  int slaps = 0;
  for (const auto &[frame, value] : arms) slaps += frame <= 133 && value == 11;
  EXPECT_EQ(slaps, 3);
  EXPECT_EQ(FrameOf(l, "game: TRFoeHead 2423: the fight begins in frame "), 191);
  EXPECT_EQ(FrameOf(l, "game: TRFoeLake 2461: phase 2 in frame "), 201);
  // Lasers from both eyes in the same frame, only after the fight began.
  int first = FrameOf(l, "game: TRFoeHead 2423 laser from eye 1 in frame ");
  EXPECT_GT(first, 191);
  EXPECT_NE(Find(l, "game: TRFoeHead 2423 laser from eye 2 in frame " + std::to_string(first)), -1);
  // Worn down by the lasers, the dolphin dies.
  int hurt = Find(l, "game: player hurt 1.5000 health 81.2500");
  ASSERT_NE(hurt, -1) << Lines(l);
  int dies = Find(l, "game: player dies", hurt);
  ASSERT_NE(dies, -1) << Lines(l);
  int counting = FrameOf(l, "game: game over 902 status 11 in frame ", dies);
  ASSERT_GT(counting, 0);
  ASSERT_LT(counting, 1030) << "START comes during the count-down";
  int restarts = Find(l, "game: game over 902 restarts with camera ", dies);
  ASSERT_NE(restarts, -1) << Lines(std::vector<std::string>(l.begin() + dies, l.end()));
  int back = Find(l, "game: player dt ", restarts);
  ASSERT_NE(back, -1);
  EXPECT_NE(l[back].find(" health 100.0000 "), std::string::npos) << l[back];
}

// Played: over the shells the dolphin learns the power sonar (the talk
// of actor 14 takes the control, and the head, frozen meanwhile, ends its
// splashes later than when left alone) and takes it (actor 15). Straight on,
// the power sonar meets the right eye (its shield opens) and the charge
// puts it out in frame 216, the left eye still whole: the head slams its
// arms down four times and fights on (phase 3) in frame 329.
//
// Then, both eyes out (the boss's template keeps the eyes' health, as it
// does after a fight that went so far; here set in the level text) and
// the fight on from the start, the dolphin (and the shells) moved to the
// middle of the lake, it charges the third eye (the power sonar's press lifts its nose): the head
// rears up (gesture 4) and slams; at the end of the slams the lake's roof
// comes down, and a hundred frames later the arena's way out leads to the
// end level, and that to the title.
TEST(ArenaDisc, ThePowerSonarAndChargesPutOutTheEyesAndTheThirdEyeEndsTheFight) {
  std::string disc = ArenaAlone("arenadisc_eye");
  tools::PadScriptWriter w;
  StraightAtTheRightEye(w);
  ASSERT_TRUE(w.Save(disc + "/eye.txt"));
  std::string data = EditedData("arenadisc_blind_data", {{"prop TRFoeHead.m_Health1 int 1", "prop TRFoeHead.m_Health1 int 0"},
                                                        {"prop TRFoeHead.m_Health2 int 1", "prop TRFoeHead.m_Health2 int 0"},
                                                        {"prop TRFoeHead.m_Phase int 0", "prop TRFoeHead.m_Phase int 3"},
                                                        {"prop VKBrick.mtx at -2.5 -11 62", "prop VKBrick.mtx at 0 -11 62"},
                                                        {"prop VKBrick.mtx at -2.5 -11 50", "prop VKBrick.mtx at 0 -11 50"},
                                                        {"prop VKBrick.mtx at -2.5 -11 44", "prop VKBrick.mtx at 0 -11 44"},
                                                        {"prop VKBrick.mtx at -2.5 -8 70", "prop VKBrick.mtx at 0 -8 70"}});
  std::string blind = testutil::scratch_dir("arenadisc_blind");
  build_disc(data, blind);
  DiscWriter(blind).config("#start\narena\n#loader\narena\n#levels\n!Level:arena\n!End:000_End\n");
  ASSERT_TRUE(w.Save(blind + "/eye.txt"));
  auto later = std::async(std::launch::async,
                          [&] { return RunZuvoKeeping(blind, kFight, {"--input", blind + "/eye.txt"}, 490); });
  ZuvoRun r = RunZuvoKeeping(disc, kFight, {"--input", disc + "/eye.txt"}, 335);
  ZuvoRun b = later.get();
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  ASSERT_EQ(b.result.status, 0) << b.result.err;

  const std::vector<std::string> &l = r.lines;
  EXPECT_NE(Find(l, "dialog: start actor 14: 0 in frame 77"), -1) << Lines(l);
  EXPECT_NE(Find(l, "game: player gift 8 gifts 0x100"), -1);
  EXPECT_NE(Find(l, "game: player gift 9 gifts 0x300"), -1);
  EXPECT_EQ(StateChangesOf(r, "TRFoeHead 2423 Phase"),
            (std::vector<std::pair<int, int>>{{2, 7}, {150, 0}, {191, 3}, {216, 5}, {329, 3}}));
  int sonar = Find(l, "game: sonar hit 2426 by pulse ");
  ASSERT_NE(sonar, -1) << Lines(l);
  int hit = Find(l, "game: TRFoeHead 2423 eye 1 hit, health 0 in frame 216", sonar);
  ASSERT_NE(hit, -1) << Lines(l);
  EXPECT_EQ(Find(l, "game: TRFoeHead 2423 eye 2 hit"), -1);
  int slams = 0;
  for (const auto &[frame, value] : StateChangesOf(r, "TRFoeHead 2423 ArmPhase")) slams += frame > 216 && value == 7;
  EXPECT_EQ(slams, 4);

  const std::vector<std::string> &e = b.lines;
  EXPECT_EQ(StateChangesOf(b, "TRFoeHead 2423 Phase"), (std::vector<std::pair<int, int>>{{1, 3}, {216, 5}, {329, 3}}))
      << Lines(e);
  EXPECT_EQ(StateChangesOf(b, "TRFoeHead 2423 m_HeadPhase").at(0), std::make_pair(216, 4));
  EXPECT_EQ(Find(e, "game: TRFoeHead 2423 laser"), -1) << "a blind head shoots no laser";
  int fall = Find(e, "game: TRFoeHead 2423: rock fall in frame 329");
  ASSERT_NE(fall, -1) << Lines(e);
  EXPECT_EQ(FrameOf(e, "game: level exit 2521 reached in frame ", fall), 429);
  int out = Find(e, "game: level exit 2521 to 000_End", fall);
  ASSERT_NE(out, -1) << Lines(e);
  int end = Find(e, "game: start 000_End.VKE", out);
  ASSERT_NE(end, -1) << Lines(e);
  EXPECT_NE(Find(e, "game: start title.VKE", end), -1);
}

}  // namespace arenadisc_test
}  // namespace
