// The demo disc's boss arena (the lake boss's fight after the machine
// stage) played by pad scripts, headless in virtual time, as the disc's
// only level. Left alone, the dolphin watches the guardian wake: the lake
// controller counts the plugged holes in the first frame, the head answers
// with its splash sequence, the water rises and the fight begins; the
// eyes' lasers wear the dolphin down until it dies, and the continue
// count-down brings it back. Played (a recorded pad, pads/arena_fight.txt):
// the two shells teach and give the power sonar, a pulse and a charge put
// out each eye in turn, the blinded head sweeps the sand, a charge into
// its third eye makes it rear up and slam, and the arena leads to the
// credits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
  BuildDisc(kData, disc);
  DiscWriter(disc).config("#start\narena\n#loader\narena\n#levels\n!Level:arena\n");
  return disc;
}

const std::vector<std::string> kFight = {"game: state frame ", "game: TRFoeHead", "game: sonar hit ",
                                         "game: player gift ", "dialog: start ",  "dialog: show ",
                                         "game: level exit",
                                         "game: start ",       "game: exit handler 1001 loads",
                                         "game: player hurt",  "game: player dies",
                                         "game: credits line"};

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

// Played from the start to the end of the fight, on the level as it
// stands. Over the shells the dolphin learns the power sonar (the talk of
// actor 14 takes the control, and the head, frozen meanwhile, ends its
// splashes later than when left alone) and takes it (actor 15). Straight
// on, the power sonar meets the right eye (its shield opens) and the charge
// puts it out in frame 216: the head slams its arms down four times and
// fights on (phase 3) in frame 329. Round the head in a curve (two lasers
// of the left eye hit), the power sonar opens the left eye and a charge
// from the front puts it out in frame 734: blind, the head sweeps the sand
// (phase 6) and shoots no more. A charge into the third eye in frame 872:
// the head rears up (gesture 4) and slams; at the end of the slams the
// lake's roof comes down, its rocks falling through the water in front of
// the dolphin (frame 1070: stone-grey where the water was), and a hundred
// frames later the arena's way out leads to the credits, whose first lines
// rise in front of the dolphin. How to fight is told before the power
// sonar is taken (the blue shell's second line, frame 94); no line said
// after an eye has been put out speaks of the eyes. (The white shell told
// "Then charge into the open eye" in frame 249, after the right eye was
// out in frame 216; the roof's fall showed nothing falling.)
TEST(ArenaDisc, ThePowerSonarAndChargesPutOutTheEyesAndTheThirdEyeEndsTheFight) {
  std::string disc = ArenaAlone("arenadisc_fight");
  DiscWriter(disc).config("#start\narena\n#loader\narena\n#levels\n!Level:arena\n!End:000_End\n?Credits:credits\n");
  const std::string pad = testutil::source_dir() + "/tests/e2e/pads/arena_fight.txt";
  std::vector<std::string> extra = {"--input", pad};
#ifdef ZUVO_HAVE_PNG
  const std::string shots = disc + "/shots";
  extra.insert(extra.end(), {"--shot-frames", "1070", "--shot-dir", shots});
#endif
  ZuvoRun r = RunZuvoKeeping(disc, kFight, extra, 1400);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  const std::vector<std::string> &l = r.lines;
  EXPECT_NE(Find(l, "dialog: start actor 14: 0 in frame 77"), -1) << Lines(l);
  // The talk: the way to fight before the power sonar, nothing of the eyes
  // once one is out.
  int told = Find(l, "dialog: show \"PING AN EYE OF THE GUARDIAN: ITS SHIELD OPENS FOR A WHILE. THEN CHARGE INTO THE "
                     "OPEN EYE, STRAIGHT FROM THE FRONT!\" in frame 94");
  ASSERT_NE(told, -1) << Lines(Select(l, "dialog: "));
  int firstOut = Find(l, "game: TRFoeHead 2423 eye 1 hit, health 0 in frame 216");
  ASSERT_NE(firstOut, -1) << Lines(l);
  EXPECT_LT(told, firstOut);
  EXPECT_LT(Find(l, "game: player gift 9 "), firstOut);
  for (size_t i = (size_t)firstOut; i < l.size(); i++)
    if (l[i].rfind("dialog: show ", 0) == 0) {
      EXPECT_EQ(l[i].find("EYE"), std::string::npos) << l[i];
    }
  EXPECT_NE(Find(l, "game: player gift 8 gifts 0x100"), -1);
  EXPECT_NE(Find(l, "game: player gift 9 gifts 0x300"), -1);
  EXPECT_EQ(StateChangesOf(r, "TRFoeHead 2423 Phase"),
            (std::vector<std::pair<int, int>>{
                {2, 7}, {150, 0}, {191, 3}, {216, 5}, {329, 3}, {734, 6}, {872, 5}, {997, 3}}));

  // The right eye: the pulse, then the charge; four slams.
  int sonar = Find(l, "game: sonar hit 2426 by pulse ");
  ASSERT_NE(sonar, -1) << Lines(l);
  int right = Find(l, "game: TRFoeHead 2423 eye 1 hit, health 0 in frame 216", sonar);
  ASSERT_NE(right, -1) << Lines(l);
  int slams = 0;
  for (const auto &[frame, value] : StateChangesOf(r, "TRFoeHead 2423 ArmPhase"))
    slams += frame > 216 && frame < 329 && value == 7;
  EXPECT_EQ(slams, 4);

  // The left eye, its lasers hitting twice on the way; none after it.
  int left = Find(l, "game: TRFoeHead 2423 eye 2 hit, health 0 in frame 734", right);
  ASSERT_NE(left, -1) << Lines(l);
  EXPECT_NE(Find(l, "game: sonar hit 2429 by pulse ", right), -1);
  EXPECT_LT(Find(l, "game: sonar hit 2429 by pulse ", right), left);
  EXPECT_NE(Find(l, "game: TRFoeHead 2423 laser from eye 2 in frame ", right), -1);
  EXPECT_EQ(Find(l, "game: TRFoeHead 2423 laser", left), -1) << "a blind head shoots no laser";
  EXPECT_EQ(Find(l, "game: TRFoeHead 2423 laser from eye 1 in frame ", right), -1);
  EXPECT_NE(Find(l, "game: player hurt 1.5000 health 62.5000", right), -1);
  EXPECT_EQ(Find(l, "game: player hurt 1.5000 health 43.7500"), -1);
  EXPECT_EQ(Find(l, "game: player dies"), -1);

  // The third eye, the rock fall and the way out.
  std::vector<std::pair<int, int>> gestures = StateChangesOf(r, "TRFoeHead 2423 m_HeadPhase");
  EXPECT_NE(std::find(gestures.begin(), gestures.end(), std::make_pair(872, 4)), gestures.end());
  int fall = Find(l, "game: TRFoeHead 2423: rock fall in frame 997", left);
  ASSERT_NE(fall, -1) << Lines(l);
  EXPECT_EQ(FrameOf(l, "game: level exit 2521 reached in frame ", fall), 1097);
#ifdef ZUVO_HAVE_PNG
  // The falling rocks over the head (the upper half of the picture, right
  // of the dashboard): stone grey, red about as strong as green and blue,
  // where the water and the cliffs in its fog are green-blue.
  Png png;
  ASSERT_TRUE(ReadPng(shots + "/frame001070.png", png));
  size_t stone = 0;
  for (int y = 0; y < png.height / 2; y++)
    for (int x = 200; x < png.width; x++) {
      uint32_t c = png.at(x, y);
      int red = c & 0xFF, green = c >> 8 & 0xFF, blue = c >> 16 & 0xFF;
      stone += red >= green - 6 && red >= blue - 6;
    }
  EXPECT_GT(stone, 2000u) << "no rock falls";
#endif
  int out = Find(l, "game: level exit 2521 to credits", fall);
  ASSERT_NE(out, -1) << Lines(l);
  int end = Find(l, "game: start credits.VKE", out);
  ASSERT_NE(end, -1) << Lines(l);
  EXPECT_EQ(Find(l, "game: start 000_End.VKE"), -1);
  // The roll: nothing in its first frame, then a line every 50 frames,
  // "CREDITS" (row 1) the first with letters.
  EXPECT_NE(Find(l, "game: credits line slot 0 row 0 dots 0 in frame 2", end), -1) << Lines(l);
  EXPECT_NE(Find(l, "game: credits line slot 1 row 1 dots 102 in frame 52", end), -1) << Lines(l);
  EXPECT_NE(Find(l, "game: credits line slot 2 row 2 dots 59 in frame 102", end), -1) << Lines(l);
}

// The lake's side once the water has risen (20 over frames 1 to 200): the
// dolphin strokes straight on from the start to the wall behind the head
// (z about -71). In frame 590 stone cliffs stand beyond the floor's edge
// from below the floor to over the risen surface; the view ended in the
// fog's flat colour (24 48 48: 319,785 of the picture's 327,680 pixels).
TEST(ArenaDisc, CliffsCloseTheLakeBetweenItsFloorAndItsRisenSurface) {
#ifndef ZUVO_HAVE_PNG
  GTEST_SKIP() << "built without libpng";
#endif
  std::string disc = ArenaAlone("arenadisc_cliffs");
  tools::PadScriptWriter w;
  w.Connect(0);
  for (int f = 60; f < 600; f += 12) w.Buttons(f, plat::PAD_CROSS).Buttons(f + 3, 0);
  ASSERT_TRUE(w.Save(disc + "/pad.txt"));
  std::string shots = disc + "/shots";
  ZuvoRun r = RunZuvoKeeping(disc, {"game: player dt "},
                             {"--input", disc + "/pad.txt", "--shot-frames", "590", "--shot-dir", shots}, 600);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  std::vector<std::string> steps = Select(r.lines, "game: player dt ");
  ASSERT_GT(steps.size(), 590u);
  float x = 0, y = 0, z = 0;
  ASSERT_TRUE(PosOf(steps[590], x, y, z));
  EXPECT_LT(z, -65.0f) << "the dolphin is at the lake's side";
  Png png;
  ASSERT_TRUE(ReadPng(shots + "/frame000590.png", png));
  size_t flat = 0;
  for (uint32_t c : png.rgba) {
    int red = c & 0xFF, green = c >> 8 & 0xFF, blue = c >> 16 & 0xFF;
    flat += std::abs(red - 24) <= 2 && std::abs(green - 48) <= 2 && std::abs(blue - 48) <= 2;
  }
  EXPECT_LT(flat, png.rgba.size() / 50) << "open fog between the floor and the surface";
}

}  // namespace arenadisc_test
}  // namespace
