// The demo disc's boss arena (the lake boss's fight after the machine
// stage) played by pad scripts, headless in virtual time, as the disc's
// only level. Left alone, the dolphin watches the guardian wake: the lake
// controller counts the plugged holes in the first frame, the head answers
// with its splash sequence, the water rises and the fight begins; the
// eyes' lasers wear the dolphin down until it dies, and the continue
// count-down brings it back. Played by a newcomer (a recorded pad,
// pads/arena_fight.txt): the two shells teach and give the power sonar, a
// pulse and a charge put out each eye in turn, the blinded head plants its
// arms and sweeps the sand to its end, a charge into its third eye makes
// it rear up and slam, and the
// arena leads to the credits. Its eyes shoot seldom enough that a dolphin
// in front of them keeps most of its health, and the dolphin and the
// camera stay over the drawn floor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
// ends. The eyes glow and fire at the dolphin in front of them, a volley
// every 187 frames; their lasers hurt it (1.5 units each, one of each
// volley) until it dies, at the sixth volley. START during the
// count-down: the level comes back and the dolphin lives again, with
// full health.
TEST(ArenaDisc, TheGuardianWakesFightsAndAnIdleDolphinDiesAndContinues) {
  std::string disc = ArenaAlone("arenadisc_idle");
  tools::PadScriptWriter w;
  w.Connect(0).Buttons(1530, plat::PAD_START).Buttons(1532, 0);
  ASSERT_TRUE(w.Save(disc + "/idle.txt"));
  ZuvoRun r = RunZuvoKeeping(disc,
                             {"game: state frame ", "game: TRFoeLake", "game: TRFoeHead", "game: player hurt",
                              "game: player dies", "game: game over 902", "game: player dt "},
                             {"--input", disc + "/idle.txt"}, 1630);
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
  ASSERT_LT(counting, 1530) << "START comes during the count-down";
  int restarts = Find(l, "game: game over 902 restarts with camera ", dies);
  ASSERT_NE(restarts, -1) << Lines(std::vector<std::string>(l.begin() + dies, l.end()));
  int back = Find(l, "game: player dt ", restarts);
  ASSERT_NE(back, -1);
  EXPECT_NE(l[back].find(" health 100.0000 "), std::string::npos) << l[back];
}

namespace {

// The presses of a pad script: each held button (or the left stick off its
// rest, however its lean grows meanwhile) from the frame it is set to the
// frame the script lets it go.
struct Press {
  int frame = 0, until = 0;
  std::string what;  // "CROSS", "SQUARE", "CIRCLE", or "lstick X Y"
};

std::vector<Press> PressesOf(const std::string &path) {
  std::vector<Press> out;
  std::vector<unsigned char> bytes = testutil::read_file(path);
  std::string text(bytes.begin(), bytes.end());
  size_t at = 0;
  int held = -1, stick = -1;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    int frame = 0;
    char cmd[32] = {}, a[32] = {}, b[32] = {};
    if (line.empty() || line[0] == '#' || std::sscanf(line.c_str(), "%d %31s %31s %31s", &frame, cmd, a, b) < 2)
      continue;
    std::string c = cmd;
    if (c == "buttons") {
      if (held >= 0) out[(size_t)held].until = frame, held = -1;
      if (std::string(a) != "none") held = (int)out.size(), out.push_back({frame, 0, a});
    } else if (c == "lstick") {
      // A key of the stick held: its lean grows a line a frame until the
      // stick is back at rest, one press.
      const bool rest = std::string(a) == "128" && std::string(b) == "128";
      if (rest && stick >= 0) out[(size_t)stick].until = frame, stick = -1;
      if (!rest && stick < 0) stick = (int)out.size(), out.push_back({frame, 0, "lstick " + std::string(a) + " " + b});
    }
  }
  return out;
}

}  // namespace

// The fight as a newcomer plays it with the keyboard (pads/arena_fight.txt),
// on the level as it stands. The pad is a person's: strokes about every
// half second but never on a beat, buttons held a few frames, the stick's
// keys about a second or less (the stick leaning as the program leans it
// for a held key), the sonar and the charges late after what the screen
// shows. The blue shell's talk
// holds the dolphin (and the guardian) from frame 108 to its last line,
// "SWIM ON!" in frame 436, each line on its own time although the strokes
// go on; the white shell lends the power sonar (frame 514) and tells on
// while the dolphin swims, nothing of the eyes. Straight on, the sonar
// opens the right eye (frame 543) and a charge 11 frames later, from about
// 12 away, steers itself into it (frame 558): the head slams four times
// (to 686) and the dolphin, thrown back and braked, glides to about 46
// from the head. Back toward the head, the left eye's laser (frame 638)
// misses a dolphin that turns aside; the sonar (706) and a charge put that
// eye out (723): blind, the head plants both arms on the floor (756) and
// sweeps the sand, five swings in a hundred frames; at the sweep's end
// (856) it asks for its third-eye event (the rumble), and its tongue, held
// in since the eye was lost, shoots out again (869). Up to the red eye on
// its brow, a charge (frame 887): it rears up (gesture 4) and slams, the
// lake's roof comes down (1000: stone-grey where the water was 73 frames
// later), and a hundred frames later the arena leads to the credits. Not
// one hit. (Re-made from frame 600 on when the throws got their brake:
// until then the dolphin flew 60 to the end wall after each eye.)
TEST(ArenaDisc, ANewcomerWithTheKeyboardPutsOutTheEyesAndTheThirdEyeEndsTheFight) {
  std::string disc = ArenaAlone("arenadisc_fight");
  DiscWriter(disc).config("#start\narena\n#loader\narena\n#levels\n!Level:arena\n!End:000_End\n?Credits:credits\n");
  const std::string pad = testutil::source_dir() + "/tests/e2e/pads/arena_fight.txt";

  // A person's pad: no stroke on the beat of the one before, none quicker
  // than 10 frames after it; every press and key held 2 frames or more.
  std::vector<Press> presses = PressesOf(pad);
  std::vector<int> strokes;
  for (const Press &p : presses) {
    EXPECT_GE(p.until - p.frame, 2) << p.what << " in frame " << p.frame;
    if (p.what == "CROSS") strokes.push_back(p.frame);
  }
  ASSERT_GT(strokes.size(), 40u);
  std::vector<int> gaps;
  for (size_t i = 1; i < strokes.size(); i++)
    if (strokes[i] - strokes[i - 1] < 20) gaps.push_back(strokes[i] - strokes[i - 1]);
  EXPECT_GE(*std::min_element(gaps.begin(), gaps.end()), 10);
  EXPECT_GT(*std::max_element(gaps.begin(), gaps.end()) - *std::min_element(gaps.begin(), gaps.end()), 1);

  std::vector<std::string> extra = {"--input", pad};
#ifdef ZUVO_HAVE_PNG
  const std::string shots = disc + "/shots";
  extra.insert(extra.end(), {"--shot-frames", "1073", "--shot-dir", shots});
#endif
  std::vector<std::string> prefixes = kFight;
  prefixes.push_back("game: msg frame ");
  ZuvoRun r = RunZuvoKeeping(disc, prefixes, extra, 1400);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  const std::vector<std::string> &l = r.lines;

  // The blue shell's talk, every line on its own time while the strokes go
  // on; the control back with the last.
  EXPECT_NE(Find(l, "dialog: start actor 14: 0 in frame 108"), -1) << Lines(Select(l, "dialog: "));
  EXPECT_NE(Find(l, "game: msg frame 108 'CTL0' to 300 "), -1);
  const std::pair<const char *, int> blue[] = {
      {"YOU HAVE LEARNED THE POWER SONAR!", 112},
      {"PING AN EYE OF THE GUARDIAN (Z): ITS SHIELD OPENS. THEN CHARGE (C) AT THE OPEN EYE, FROM THE FRONT!", 162},
      {"ITS EYES GLOW BEFORE THEY SHOOT: SWIM ASIDE. WITH BOTH EYES OUT, CHARGE INTO THE RED EYE ON ITS BROW!", 312},
      {"SWIM ON!", 436}};
  for (const auto &[text, frame] : blue)
    EXPECT_NE(Find(l, "dialog: show \"" + std::string(text) + "\" in frame " + std::to_string(frame)), -1)
        << text << "\n" << Lines(Select(l, "dialog: "));
  EXPECT_NE(Find(l, "game: msg frame 436 'CTL1' to 300 "), -1);
  EXPECT_EQ(FrameOf(l, "game: TRFoeHead 2423: the fight begins in frame "), 462) << "the guardian waited";
  // The white shell's, which gives the control back with every line.
  EXPECT_NE(Find(l, "dialog: start actor 15: 1 in frame 514"), -1) << Lines(Select(l, "dialog: "));
  EXPECT_NE(Find(l, "dialog: show \"THE WHITE SHELL LENDS YOU THE POWER SONAR FOR TWO MINUTES.\" in frame 518"), -1);
  EXPECT_NE(Find(l, "dialog: show \"CAUGHT BY THE TONGUE? CHARGE (C) TO BREAK FREE!\" in frame 593"), -1);
  EXPECT_NE(Find(l, "dialog: show \"WHEN THE POWER FADES, THE SHELL HAS IT FOR YOU AGAIN.\" in frame 666"), -1);
  EXPECT_NE(Find(l, "game: player gift 8 gifts 0x100"), -1);
  EXPECT_NE(Find(l, "game: player gift 9 gifts 0x300"), -1);
  int firstOut = Find(l, "game: TRFoeHead 2423 eye 1 hit, health 0 in frame 558");
  ASSERT_NE(firstOut, -1) << Lines(l);
  // How to fight is told before the power sonar is taken; no line said
  // after an eye is out speaks of the eyes.
  EXPECT_LT(Find(l, "dialog: show \"ITS EYES GLOW"), Find(l, "game: player gift 9 "));
  for (size_t i = (size_t)firstOut; i < l.size(); i++)
    if (l[i].rfind("dialog: show ", 0) == 0) {
      EXPECT_EQ(l[i].find("EYE"), std::string::npos) << l[i];
    }
  EXPECT_EQ(StateChangesOf(r, "TRFoeHead 2423 Phase"),
            (std::vector<std::pair<int, int>>{
                {2, 7}, {461, 0}, {462, 3}, {558, 5}, {686, 3}, {723, 6}, {856, 3}, {887, 5}, {1000, 3}}));

  // Each eye: the power sonar opens it, the charge comes late after, and
  // steers itself into it from afar.
  struct Eye {
    int id, sonar, charge, out;
  };
  for (const Eye &e : {Eye{2426, 543, 551, 558}, Eye{2429, 706, 715, 723}}) {
    const std::string id = std::to_string(e.id);
    EXPECT_NE(Find(l, "game: msg frame " + std::to_string(e.sonar) + " 'SONR' to " + id + " by 2422 words 2 1 "), -1)
        << Lines(Select(l, "game: msg frame "));
    int charge = -1;
    for (const Press &p : presses)
      if (p.what == "CIRCLE" && p.frame > e.sonar && charge < 0) charge = p.frame;
    EXPECT_EQ(charge, e.charge);
    EXPECT_GE(charge - e.sonar, 8) << "a person's answer to the shield opening";
    EXPECT_NE(Find(l, "game: msg frame " + std::to_string(e.out) + " 'CHRG' to " + id + " by 2422 "), -1);
    EXPECT_NE(Find(l, "game: TRFoeHead 2423 eye " + std::string(e.id == 2426 ? "1" : "2") + " hit, health 0 in frame " +
                          std::to_string(e.out)),
              -1)
        << Lines(l);
  }
  int slams = 0;
  for (const auto &[frame, value] : StateChangesOf(r, "TRFoeHead 2423 ArmPhase"))
    slams += frame > 558 && frame < 686 && value == 7;
  EXPECT_EQ(slams, 4);
  // The left eye's laser, dodged; none from a blind head.
  int left = Find(l, "game: TRFoeHead 2423 eye 2 hit, health 0 in frame 723");
  EXPECT_NE(Find(l, "game: TRFoeHead 2423 laser from eye 2 in frame 638"), -1);
  EXPECT_EQ(Find(l, "game: TRFoeHead 2423 laser", left), -1) << "a blind head shoots no laser";
  EXPECT_EQ(Find(l, "game: player hurt"), -1) << Lines(Select(l, "game: player hurt"));
  EXPECT_EQ(Find(l, "game: player dies"), -1);

  // The blind sweep: planted (arm state 9) in frame 756, the sweep over in
  // frame 856 (a quarter and four halves of its swing, 100 frames) with the
  // third-eye event asked for; the tongue, held in while the sequences ran
  // (from the second eye's loss), reaches for the dolphin again.
  std::vector<std::pair<int, int>> arms = StateChangesOf(r, "TRFoeHead 2423 ArmPhase");
  auto sweep = std::find(arms.begin(), arms.end(), std::make_pair(723, 8));
  ASSERT_NE(sweep, arms.end());
  ASSERT_GE(arms.end() - sweep, 3);
  EXPECT_EQ(sweep[1], std::make_pair(756, 9));
  EXPECT_EQ(sweep[2], std::make_pair(856, 0));
  EXPECT_NE(Find(l, "game: TRFoeHead 2423: third eye event in frame 856", left), -1) << Lines(l);
  int tongue = -1;
  for (const auto &[frame, value] : StateChangesOf(r, "TRFoeHead 2423 NyelvPhase"))
    if (frame > 723 && value == 1 && tongue < 0) tongue = frame;
  EXPECT_EQ(tongue, 869);

  // The third eye, the rock fall and the way out.
  std::vector<std::pair<int, int>> gestures = StateChangesOf(r, "TRFoeHead 2423 m_HeadPhase");
  EXPECT_NE(std::find(gestures.begin(), gestures.end(), std::make_pair(887, 4)), gestures.end());
  EXPECT_NE(Find(l, "game: msg frame 887 'CHRG' to 2432 by 2422 "), -1);
  int fall = Find(l, "game: TRFoeHead 2423: rock fall in frame 1000", left);
  ASSERT_NE(fall, -1) << Lines(l);
  EXPECT_EQ(FrameOf(l, "game: level exit 2521 reached in frame ", fall), 1100);
#ifdef ZUVO_HAVE_PNG
  // The falling rocks over the head (the upper half of the picture, right
  // of the dashboard): stone grey, red about as strong as green and blue,
  // where the water and the cliffs in its fog are green-blue.
  Png png;
  ASSERT_TRUE(ReadPng(shots + "/frame001073.png", png));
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

// A newcomer in front of the waking guardian, left idle at the start or
// swimming straight in once it fights: its eyes glow up for a second
// (25 frames) before a volley and rest six seconds (150) after one, so a
// volley comes at most every 187 frames (7.5 s), and no twelve seconds
// cost the dolphin more than two hits (37.5 of its 100 health). (The
// eyes shot every 82 frames: 100 to 25 in 250 frames of idling, and
// about 15 left after six seconds of swimming in by hand.)
TEST(ArenaDisc, TheEyesLeaveADolphinInFrontOfTheHeadMostOfItsHealth) {
  struct Case {
    const char *name;
    int from;  // strokes every 12 frames from here on; 0: none
  };
  for (const Case &c : {Case{"idle", 0}, Case{"swimin", 200}}) {
    std::string disc = ArenaAlone(std::string("arenadisc_") + c.name);
    tools::PadScriptWriter w;
    w.Connect(0);
    if (c.from)
      for (int f = c.from; f < 1500; f += 12) w.Buttons(f, plat::PAD_CROSS).Buttons(f + 3, 0);
    ASSERT_TRUE(w.Save(disc + "/pad.txt"));
    ZuvoRun r = RunZuvoKeeping(disc, {"game: TRFoeHead", "game: msg frame "}, {"--input", disc + "/pad.txt"}, 1500);
    ASSERT_EQ(r.result.status, 0) << r.result.err;
    int begins = FrameOf(r.lines, "game: TRFoeHead 2423: the fight begins in frame ");
    ASSERT_GT(begins, 0) << c.name;
    std::vector<int> volleys = FramesOf(r, "TRFoeHead 2423 laser from eye 1");
    ASSERT_FALSE(volleys.empty()) << c.name;
    EXPECT_GE(volleys[0] - begins, 175) << c.name;
    for (size_t i = 1; i < volleys.size(); i++) EXPECT_GE(volleys[i] - volleys[i - 1], 185) << c.name;
    std::vector<int> hits;
    for (const std::string &m : Select(r.lines, "game: msg frame ")) {
      int f = 0;
      if (m.find(" 'DAMG' to ") != std::string::npos && m.find(" by 300 words 1.5 -> 0") != std::string::npos &&
          std::sscanf(m.c_str(), "%d", &f) == 1)
        hits.push_back(f);
    }
    for (int h : hits)
      EXPECT_LE(std::count_if(hits.begin(), hits.end(), [h](int g) { return g >= h && g < h + 300; }), 2)
          << c.name << " from frame " << h;
  }
}

// A newcomer diving to the floor near the start, where the bowl rises 2
// to 4 over the floor's flat face at -42 that the guardian's arms feel
// for: the drawn floor is solid to the dolphin and the camera, so neither
// sinks under the mud (the camera showed a close-up of the mud from
// inside it for as long as the dolphin rested there). Every frame both
// stand over the lowest the bowl is drawn: -42 + 15 (x^2 + z^2) / 100^2
// (its noise only raises it).
TEST(ArenaDisc, TheDolphinAndTheCameraStayOverTheDrawnFloor) {
  std::string disc = ArenaAlone("arenadisc_floor");
  tools::PadScriptWriter w;
  w.Connect(0);
  for (int f = 60; f < 260; f += 12) {
    if (f == 60) w.LeftStick(f, 128, 0);
    w.Buttons(f, plat::PAD_CROSS).Buttons(f + 3, 0);
    if (f == 72) w.LeftStick(78, 128, 128);
  }
  ASSERT_TRUE(w.Save(disc + "/pad.txt"));
  ZuvoRun r = RunZuvoKeeping(disc, {"game: player dt ", "game: camera mode "}, {"--input", disc + "/pad.txt"}, 500);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  auto floor = [](float x, float z) { return -42 + 15 * (x * x + z * z) / 10000; };
  std::vector<std::string> steps = Select(r.lines, "game: player dt ");
  ASSERT_GT(steps.size(), 450u);
  float lowest = 0;
  for (size_t i = 0; i < steps.size(); i++) {
    float x = 0, y = 0, z = 0;
    ASSERT_TRUE(PosOf(steps[i], x, y, z));
    lowest = std::min(lowest, y - floor(x, z));
    EXPECT_GT(y, floor(x, z)) << "the dolphin in frame " << i << " at " << x << " " << y << " " << z;
  }
  EXPECT_LT(lowest, 3.0f) << "the dolphin reached the floor";
  std::vector<std::string> cams = Select(r.lines, "game: camera mode ");
  ASSERT_GT(cams.size(), 450u);
  for (size_t i = 0; i < cams.size(); i++) {
    float x = 0, y = 0, z = 0;
    ASSERT_TRUE(PosOf(cams[i], x, y, z)) << cams[i];
    EXPECT_GT(y, floor(x, z)) << "the camera in frame " << i << ": " << cams[i];
  }
}

// A sonar pulse starts at the dolphin's head and flies ahead of it
// (data/dolphin.inc): it attacks and is sensed in no group, so that the
// dolphin that sent it never bumps into it. Swimming in open water (three
// strokes from the start), the dolphin pings in frame 56: it meets nothing
// (no push out of the scene in any frame) and keeps its course, level.
// (Sensed as scene, the new pulse stuck the dolphin for a frame and
// tipped its nose up about 8 degrees at a full stroke's speed: a charge
// after a ping went over the eye.)
TEST(ArenaDisc, ASonarPulseIsNothingItsDolphinBumpsInto) {
  std::string disc = ArenaAlone("arenadisc_ping");
  tools::PadScriptWriter w;
  w.Connect(0);
  for (int f = 20; f < 50; f += 12) w.Buttons(f, plat::PAD_CROSS).Buttons(f + 3, 0);
  w.Buttons(56, plat::PAD_SQUARE).Buttons(59, 0);
  ASSERT_TRUE(w.Save(disc + "/pad.txt"));
  ZuvoRun r = RunZuvoKeeping(disc, {"game: player dt ", "game: player exclude", "game: sonar shot"},
                             {"--input", disc + "/pad.txt"}, 90);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  EXPECT_EQ(FrameOf(r.lines, "game: sonar shot type 0 pulse "), 57) << Lines(r.lines);
  EXPECT_EQ(Find(r.lines, "game: player exclude"), -1) << Lines(Select(r.lines, "game: player exclude"));
  std::vector<std::string> steps = Select(r.lines, "game: player dt ");
  ASSERT_GT(steps.size(), 85u);
  for (size_t i = 50; i < steps.size(); i++) {
    float pitch = 1;
    size_t at = steps[i].find(" rot ");
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(std::sscanf(steps[i].c_str() + at, " rot %f", &pitch), 1);
    EXPECT_LT(std::fabs(pitch), 0.001f) << "frame " << i << ": " << steps[i];
  }
}

// The lake's side once the water has risen (20 over frames 1 to 200): the
// dolphin strokes straight on from the start (held by the blue shell's
// talk on the way), meets the guardian's right eye, and a laser's push
// and the strokes carry it off to the side wall (x about -71). In frame
// 880 stone cliffs stand beyond the floor's edge from below the floor to
// over the risen surface; the view ended in the fog's flat colour (24 48
// 48: 319,785 of the picture's 327,680 pixels).
TEST(ArenaDisc, CliffsCloseTheLakeBetweenItsFloorAndItsRisenSurface) {
#ifndef ZUVO_HAVE_PNG
  GTEST_SKIP() << "built without libpng";
#endif
  std::string disc = ArenaAlone("arenadisc_cliffs");
  tools::PadScriptWriter w;
  w.Connect(0);
  for (int f = 60; f < 890; f += 12) w.Buttons(f, plat::PAD_CROSS).Buttons(f + 3, 0);
  ASSERT_TRUE(w.Save(disc + "/pad.txt"));
  std::string shots = disc + "/shots";
  ZuvoRun r = RunZuvoKeeping(disc, {"game: player dt "},
                             {"--input", disc + "/pad.txt", "--shot-frames", "880", "--shot-dir", shots}, 890);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  std::vector<std::string> steps = Select(r.lines, "game: player dt ");
  ASSERT_GT(steps.size(), 880u);
  float x = 0, y = 0, z = 0;
  ASSERT_TRUE(PosOf(steps[880], x, y, z));
  EXPECT_GT(std::max(std::fabs(x), std::fabs(z)), 65.0f) << "the dolphin is at the lake's side";
  Png png;
  ASSERT_TRUE(ReadPng(shots + "/frame000880.png", png));
  size_t flat = 0;
  for (uint32_t c : png.rgba) {
    int red = c & 0xFF, green = c >> 8 & 0xFF, blue = c >> 16 & 0xFF;
    flat += std::abs(red - 24) <= 2 && std::abs(green - 48) <= 2 && std::abs(blue - 48) <= 2;
  }
  EXPECT_LT(flat, png.rgba.size() / 50) << "open fog between the floor and the surface";
}

}  // namespace arenadisc_test
}  // namespace
