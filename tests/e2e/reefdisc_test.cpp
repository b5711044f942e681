// The reef of the demo disc played as a new player plays it, by one pad
// script, headless in virtual time: from the start-up pages through NEW
// GAME into the sea, through the sea's exit to the reef, where the sonar
// throws the switch and the stone before the cave lifts; through the cave
// to the machine stage, solved and left for the boss arena, quit there
// from the pause menu to the end level and the title, and back by the level select into the reef, whose switch,
// stone and pearl come back as they were saved. Then the same card with the
// reef's level file damaged: CONTINUE ends the program with the level
// road's message and status 1, and the card stays as it was.
// And the reef alone: swimming off to the left brings the moray out and the
// chasing fish after the dolphin, which it bites; swimming into the moray's
// mouth, the moray bites, and a charge into its mouth sends it back into
// its hole; the sonar calls the reef's other dolphin over,
// which tells the way on while the shark cruises far off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "e2e/cardfolder.h"
#include "e2e/machinestage.h"
#include "e2e/padfile.h"
#include "e2e/presses.h"
#include "e2e/zuvorun.h"
#include "platform/pad/pad.h"
#include "support/testutil.h"
#include "tools/lib/discwriter.h"
#include "tools/lib/levelsource.h"

namespace {
namespace reefdisc_test {

using namespace e2e;

namespace {

const std::string kData = testutil::source_dir() + "/data";

// The program frames of the script: the sea starts at kSea (after the
// front end's pages; its own frame 0 is the program's kSea + 13), the reef
// at kReef (after the sea's exit, its fade and the load).
constexpr int kSea = 601;
constexpr int kReef = 982;
// The machine stage starts at kMachine, after the reef's exit, fade and load.
constexpr int kMachine = 1334;
// The boss arena starts at kArena, after the machine stage's way out (its
// solution, machinestage.h), the fade and the load.
constexpr int kArena = 2195;
// The sea's exit takes the dolphin in the sea's frame kSeaOut of its
// newcomer's pad, played from the sea's frame 0 as on its own.
constexpr int kSeaOut = 304;

// The sea: the newcomer's pad (pads/sea_way_out.txt) up to its exit: the
// dolphin turns about with the right stick and swims into the glow
// straight behind its start. The reef: the sonar at once (the switch lies
// straight ahead), then strokes through the switch, over the pearl and
// through the cave's mouth into its exit.
void SeaToReefAndOut(Presses &p) {
  tools::PadScriptWriter &w = p.Writer();
  AppendPadFile(w, testutil::source_dir() + "/tests/e2e/pads/sea_way_out.txt", kSea + 13, kSeaOut);
  w.Buttons(kReef + 52, plat::PAD_SQUARE).Buttons(kReef + 55, 0);
  for (int f = kReef + 120; f < kReef + 300; f += 12) w.Buttons(f, plat::PAD_CROSS).Buttons(f + 3, 0);
  p.At(kReef + 300);
}

const std::vector<std::string> kKept = {
    "game: start ",         "game: stop ",         "game: menu player", "game: exit handler 1001 saved",
    "game: TRGeneralReward", "game: level exit",   "game: state frame ", "game: collision round 0: brick ",
    "game: menu chooses level "};

// From the title (after the end level) to the main page: START, the card
// page, the game files, the player ABC loaded.
void TitleToMainPage(Presses &p) {
  p.Switch(300).Tap(plat::PAD_START).Switch(76).Tap(plat::PAD_CROSS).Switch(40);
  p.Tap(plat::PAD_DOWN).Tap(plat::PAD_CROSS).Switch(40);
}

// From the title to CONTINUE on the main page (START).
void TitleToContinue(Presses &p) {
  TitleToMainPage(p);
  p.Tap(plat::PAD_START);
}

// The machine stage solved and left for the arena; the arena left by QUIT
// in the pause menu (down four times, cross, cross again to confirm), soon
// after it starts.
void MachineToTheArenaAndQuit(Presses &p) {
  MachineSolution(p.Writer(), kMachine);
  p.At(kArena + 100).Tap(plat::PAD_START).Switch(8).Tap(plat::PAD_DOWN, 4).Tap(plat::PAD_CROSS).Switch(8);
  p.Tap(plat::PAD_CROSS);
}

// From the title to the reef by the level select: the main page's second
// entry, down to the reef (the list's second level), cross.
void TitleToTheReef(Presses &p) {
  TitleToMainPage(p);
  p.Tap(plat::PAD_DOWN).Tap(plat::PAD_CROSS).Switch(70);
  p.Tap(plat::PAD_DOWN).Tap(plat::PAD_CROSS);
}

}  // namespace

// The stone before the cave opens over kDoorFrames frames: its ease from
// the first key to the second at 0.05 keys a frame at most.
constexpr int kDoorFrames = 73;

TEST(ReefDisc, FromTheSeaToTheReefItsSwitchAndDoorKeptOnTheCard) {
  std::string disc = testutil::scratch_dir("reefdisc");
  BuildDisc(kData, disc);
  std::string card = NewCard("reefdisc");
  Presses p(0);
  NewPlayerToTheMainPage(p);
  p.Tap(plat::PAD_START);
  SeaToReefAndOut(p);
  MachineToTheArenaAndQuit(p);
  TitleToTheReef(p);
  p.Switch(200);
  ZuvoRun r = RunZuvoKeeping(disc, kKept, {"--card", card, "--input", p.Save(disc)}, (int)p.Frame());
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  const std::vector<std::string> &l = r.lines;

  // The sea, left through its exit for the reef: the level changes in the
  // frame after the exit was reached, and the game (now in the reef, level
  // 1, open) is saved on the way.
  int sea = Find(l, "game: start sea.VKE");
  ASSERT_NE(sea, -1) << Lines(l);
  int reached = FrameOf(l, "game: level exit 1101 reached in frame ", sea);
  ASSERT_EQ(reached, kSeaOut) << "the newcomer's pad takes the sea's exit as it does alone";
  int leaves = FindInFrame(l, "game: level exit 1101 to reef", reached + 1, sea);
  ASSERT_NE(leaves, -1) << Lines(l);
  EXPECT_NE(Find(l, "game: exit handler 1001 saved", leaves), -1);
  int reef = Find(l, "game: start reef.VKE", leaves);
  ASSERT_NE(reef, -1) << Lines(l);
  EXPECT_NE(GameState(l[reef]).find("current 1, progress 1, access 0x0000000000000003,"), std::string::npos) << l[reef];
  // Game switch 41 (word 1, bit 9): the voice of the sea has welcomed the
  // dolphin of this game.
  EXPECT_NE(GameState(l[reef]).find("switches 1:0x200"), std::string::npos) << l[reef];

  // The sonar's pulse meets the switch in frame H; the switch comes on in
  // H + 1 and the stone starts to lift in that frame, open kDoorFrames later.
  int hit = Find(l, "game: collision round 0: brick ", reef);
  while (hit != -1 && l[hit].find(" attacks brick 1200 ") == std::string::npos)
    hit = Find(l, "game: collision round 0: brick ", hit + 1);
  ASSERT_NE(hit, -1) << "the switch was never met";
  int h = FrameOf(l, "game: collision round 0: brick ", hit);
  ASSERT_GT(h, 51) << "met before the level faded in";
  EXPECT_LT(h, 70) << "met by the dolphin, not by the sonar";
  int on = Find(l, "game: state frame " + std::to_string(h + 1) + " JQSwitcherAct 1201 m_state 0 -> 1", reef);
  EXPECT_NE(on, -1) << Lines(l);
  EXPECT_NE(Find(l, "game: state frame " + std::to_string(h + 1) + " JQMTXDoorAct 1221 m_state 0 -> 3", reef), -1);
  EXPECT_NE(Find(l, "game: state frame " + std::to_string(h + 1 + kDoorFrames) + " JQMTXDoorAct 1221 m_state 3 -> 2",
                 reef),
            -1);
  // Over the pearl and through the open mouth into the cave's exit; the
  // game, with the switch (game switch 40: word 1, bit 8, beside the
  // welcome's 41) and the pearl (reward byte 0, bit 6), is saved as the
  // reef is left for the machine stage (level 2, now open).
  int pearl = Find(l, "game: TRGeneralReward 801 collected byte 0 bit 6 ", reef);
  ASSERT_NE(pearl, -1) << Lines(l);
  int out = FrameOf(l, "game: level exit 1231 reached in frame ", pearl);
  EXPECT_GT(out, h + 1 + kDoorFrames) << "through the stone";
  int stop = Find(l, "game: stop reef.VKE", pearl);
  ASSERT_NE(stop, -1) << Lines(l);
  EXPECT_NE(Find(l, "game: exit handler 1001 saved", pearl), -1);
  EXPECT_NE(GameState(l[stop]).find("current 2, progress 2, access 0x0000000000000007,"), std::string::npos)
      << l[stop];
  EXPECT_NE(GameState(l[stop]).find("switches 1:0x300"), std::string::npos) << l[stop];
  int machine = Find(l, "game: start machine.VKE", stop);
  ASSERT_NE(machine, -1) << Lines(l);
  // The machine stage's way out leads to the arena (level 3, now open), the
  // game saved on the way; the arena is left by QUIT, its progress kept.
  int toArena = Find(l, "game: level exit 1696 to arena", machine);
  ASSERT_NE(toArena, -1) << Lines(l);
  EXPECT_NE(Find(l, "game: exit handler 1001 saved", toArena), -1);
  int arena = Find(l, "game: start arena.VKE", toArena);
  ASSERT_NE(arena, -1) << Lines(l);
  EXPECT_NE(GameState(l[arena]).find("current 3, progress 3, access 0x000000000000000f,"), std::string::npos)
      << l[arena];
  int quit = Find(l, "game: stop arena.VKE", arena);
  ASSERT_NE(quit, -1) << Lines(l);
  EXPECT_NE(GameState(l[quit]).find("current 3, progress 3,"), std::string::npos) << l[quit];

  // The level select after the title: the player loaded from the card
  // chooses the reef, where the switch comes on again by itself in frame 2
  // (its key's touch in frame 1), the stone lifts as before and the pearl
  // stays collected.
  int load = Find(l, "game: menu player ABC: load 1", quit);
  ASSERT_NE(load, -1) << Lines(l);
  EXPECT_NE(Find(l, "game: menu chooses level 1", load), -1) << Lines(l);
  int again = Find(l, "game: start reef.VKE", load);
  ASSERT_NE(again, -1) << Lines(l);
  EXPECT_NE(GameState(l[again]).find("switches 1:0x300"), std::string::npos) << l[again];
  EXPECT_NE(Find(l, "game: TRGeneralReward 801 byte 0 bit 6 collected before", again), -1);
  EXPECT_NE(Find(l, "game: state frame 2 JQSwitcherAct 1201 m_state 0 -> 1", again), -1) << Lines(l);
  EXPECT_NE(Find(l, "game: state frame 2 JQMTXDoorAct 1221 m_state 0 -> 3", again), -1);
  EXPECT_NE(Find(l, "game: state frame " + std::to_string(2 + kDoorFrames) + " JQMTXDoorAct 1221 m_state 3 -> 2",
                 again),
            -1);

  // The same card, the reef's level file damaged (cut in half): CONTINUE
  // (into the reef, chosen last) ends the program with the level road's
  // message and status 1, and the card is left as it was.
  std::string bad = testutil::scratch_dir("reefdisc_bad");
  BuildDisc(kData, bad);
  const std::string file = bad + "/ROVEROZU/DATA/REEF.VKE";
  std::vector<unsigned char> bytes = testutil::read_file(file);
  ASSERT_GT(bytes.size(), 1000u);
  bytes.resize(bytes.size() / 2);
  std::ofstream(file, std::ios::binary | std::ios::trunc).write((const char *)bytes.data(), (std::streamsize)bytes.size());
  std::map<std::string, std::vector<unsigned char>> before = Contents(card);
  Presses q(0);
  q.Switch(100).Tap(plat::PAD_CROSS).Switch(196);
  TitleToContinue(q);
  q.Switch(200);
  ZuvoRun b = RunZuvoKeeping(bad, {"game: start ", "game: menu player"}, {"--card", card, "--input", q.Save(bad)},
                             (int)q.Frame());
  EXPECT_EQ(b.result.status, 1) << b.result.err;
  EXPECT_NE(Find(b.game, "menu player ABC: load 1"), -1) << Lines(b.game);
  EXPECT_EQ(Find(b.game, "start reef.VKE"), -1) << Lines(b.game);
  EXPECT_NE(b.result.err.find("Load error: Bad Chunk length.\n"), std::string::npos) << b.result.err;
  EXPECT_EQ(Contents(card), before);
}

// The reef as the disc's only level: turning left and swimming on past the
// moray's stone towards the wide arch, the dolphin brings the moray out of
// its hole; the chasing fish under the arch chases it, bites it (an eighth
// of its health) and backs off, then swims home once the dolphin is gone.
TEST(ReefDisc, TheFoesOfTheReefHurtTheDolphin) {
  std::string disc = testutil::scratch_dir("reefdisc_foes");
  BuildDisc(kData, disc);
  DiscWriter(disc).config("#start\nreef\n#loader\nreef\n#levels\n!Level:reef\n");
  tools::PadScriptWriter w;
  w.Connect(0).Buttons(60, plat::PAD_CROSS).LeftStick(60, 0, 128).Buttons(63, 0).LeftStick(70, 128, 128);
  for (int f = 72; f < 300; f += 12) w.Buttons(f, plat::PAD_CROSS).Buttons(f + 3, 0);
  ASSERT_TRUE(w.Save(disc + "/pad.txt"));
  ZuvoRun r = RunZuvoKeeping(disc, {"game: state frame ", "game: player hurt", "game: JQEnemyAct"},
                             {"--input", disc + "/pad.txt"}, 300);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  const std::vector<std::string> &l = r.lines;
  EXPECT_NE(Find(l, "game: state frame "), -1);
  int out = Find(l, "game: state frame ");
  while (out != -1 && l[out].find(" JQMurenaAct 1311 state 0 -> 1") == std::string::npos)
    out = Find(l, "game: state frame ", out + 1);
  EXPECT_NE(out, -1) << Lines(l);
  int bite = Find(l, "game: player hurt 1.0000 health 87.5000");
  ASSERT_NE(bite, -1) << Lines(l);
  int back = Find(l, "game: JQEnemyAct 1301 backs off toward ", bite);
  ASSERT_NE(back, -1) << Lines(l);
  int frame = FrameOf(l, "game: JQEnemyAct 1301 backs off toward ", bite);
  EXPECT_NE(Find(l, "game: state frame " + std::to_string(frame) + " JQEnemyAct 1301 m_state 1 -> 2"), -1) << Lines(l);
  int home = Find(l, "game: state frame ", back);
  while (home != -1 && l[home].find(" JQEnemyAct 1301 m_state 1 -> 7") == std::string::npos)
    home = Find(l, "game: state frame ", home + 1);
  EXPECT_NE(home, -1) << Lines(l);
}

// The reef alone: the dolphin turns a little to the left, swims four
// strokes towards the moray's stone and glides on over it. The moray comes
// out and its mouth meets the dolphin's body in the automatic collision
// (the model 1312 attacks, the act 1311 and the player act handle it): it
// bites (an eighth of the dolphin's health), holds the dolphin for a few
// frames and goes back into its hole.
TEST(ReefDisc, TheMorayBitesADolphinThatSwimsIntoItsMouth) {
  std::string disc = testutil::scratch_dir("reefdisc_moray");
  BuildDisc(kData, disc);
  DiscWriter(disc).config("#start\nreef\n#loader\nreef\n#levels\n!Level:reef\n");
  tools::PadScriptWriter w;
  w.Connect(0).LeftStick(60, 0, 128).Buttons(62, plat::PAD_CROSS).Buttons(65, 0).LeftStick(70, 128, 128);
  for (int f = 74; f < 120; f += 12) w.Buttons(f, plat::PAD_CROSS).Buttons(f + 3, 0);
  ASSERT_TRUE(w.Save(disc + "/pad.txt"));
  ZuvoRun r = RunZuvoKeeping(disc, {"game: state frame ", "game: player hurt", "game: JQMurenaAct", "game: collision round"},
                             {"--input", disc + "/pad.txt"}, 200);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  const std::vector<std::string> &l = r.lines;
  int out = Find(l, "game: state frame ");
  while (out != -1 && l[out].find(" JQMurenaAct 1311 state 0 -> 1") == std::string::npos)
    out = Find(l, "game: state frame ", out + 1);
  ASSERT_NE(out, -1) << Lines(l);
  // The contact: the moray's body attacks one of the dolphin's body spheres.
  int met = Find(l, "game: collision round 0: brick 1312 attacks brick ", out);
  ASSERT_NE(met, -1) << Lines(l);
  EXPECT_NE(l[met].find(", handlers 1311 301 in frame "), std::string::npos) << l[met];
  const int frame = FrameOf(l, "game: collision round 0: brick 1312 attacks brick ", out);
  EXPECT_NE(Find(l, "game: state frame " + std::to_string(frame) + " JQMurenaAct 1311 state 1 -> 2", out), -1)
      << Lines(l);
  int bite = Find(l, "game: JQMurenaAct 1311 bites in frame " + std::to_string(frame + 1), out);
  ASSERT_NE(bite, -1) << Lines(l);
  int hurt = Find(l, "game: player hurt 1.0000 health 87.5000", out);
  EXPECT_NE(hurt, -1) << Lines(l);
  EXPECT_LT(hurt, bite);
  // Back into its hole: the held dolphin is let go within five frames.
  EXPECT_NE(Find(l, "game: state frame ", bite), -1);
  int home = Find(l, "game: state frame ", bite);
  while (home != -1 && l[home].find(" JQMurenaAct 1311 state 3 -> 0") == std::string::npos)
    home = Find(l, "game: state frame ", home + 1);
  EXPECT_NE(home, -1) << Lines(l);
}

// The reef alone: the dolphin turns a little to the left, swims four
// strokes straight at the moray's hole and lifts its nose as the moray
// shoots out at it. With a charge (circle pressed in pad frame 127) the
// dolphin's nose meets the moray's mouth in the automatic collision of
// frame 130 (the player's charge sphere, handled by the player act 301,
// attacks the model 1312, whose act 1311 is told it was hit): the moray
// turns back in that frame (state 1 to 3) and is in its hole again
// (state 0) without having bitten. Without the charge, the same run ends
// in the bite. (The sonar's pulse, groups 0x21, never meets the moray's
// sensor, group 0x80000: the charge alone sends it back.)
TEST(ReefDisc, AChargeSendsTheMorayBackIntoItsHole) {
  for (bool charge : {true, false}) {
    SCOPED_TRACE(charge ? "with the charge" : "without it");
    std::string disc = testutil::scratch_dir(charge ? "reefdisc_moray_charge" : "reefdisc_moray_nocharge");
    BuildDisc(kData, disc);
    DiscWriter(disc).config("#start\nreef\n#loader\nreef\n#levels\n!Level:reef\n");
    tools::PadScriptWriter w;
    w.Connect(0).LeftStick(60, 0, 128).Buttons(62, plat::PAD_CROSS).Buttons(65, 0).LeftStick(74, 128, 128);
    for (int f = 74; f < 110; f += 12) w.Buttons(f, plat::PAD_CROSS).Buttons(f + 3, 0);
    w.LeftStick(120, 128, 255);
    if (charge) w.Buttons(127, plat::PAD_CIRCLE);
    w.LeftStick(128, 128, 128);
    if (charge) w.Buttons(130, 0);
    ASSERT_TRUE(w.Save(disc + "/pad.txt"));
    ZuvoRun r = RunZuvoKeeping(disc, {"game: state frame ", "game: player hurt", "game: JQMurenaAct", "game: collision round"},
                               {"--input", disc + "/pad.txt"}, 200);
    ASSERT_EQ(r.result.status, 0) << r.result.err;
    const std::vector<std::string> &l = r.lines;
    // The moray's states (frame, new state): out at 121, then ...
    const std::vector<std::pair<int, int>> states = StateChangesOf(r, "JQMurenaAct 1311 state");
    ASSERT_GE(states.size(), 2u) << Lines(l);
    EXPECT_EQ(states[0], std::make_pair(121, 1));
    if (!charge) {
      // ... the bite.
      EXPECT_EQ(states[1].second, 2) << Lines(l);
      EXPECT_NE(Find(l, "game: player hurt 1.0000 health 87.5000"), -1) << Lines(l);
      continue;
    }
    // ... hit by the charge's sphere in frame 130: back at once, and home
    // again in its hole without a bite.
    int hit = Find(l, "game: collision round 0: brick ");
    while (hit != -1 && l[hit].find(" attacks brick 1312 ") == std::string::npos)
      hit = Find(l, "game: collision round 0: brick ", hit + 1);
    ASSERT_NE(hit, -1) << Lines(l);
    EXPECT_NE(l[hit].find(", handlers 301 1311 in frame 130"), std::string::npos) << l[hit];
    ASSERT_EQ(states.size(), 2u + 1u) << Lines(l);
    EXPECT_EQ(states[1], std::make_pair(130, 3));
    EXPECT_EQ(states[2].second, 0);
    EXPECT_LE(states[2].first, 150);
    EXPECT_EQ(Find(l, "game: JQMurenaAct 1311 bites"), -1) << Lines(l);
    EXPECT_EQ(Find(l, "game: player hurt"), -1) << Lines(l);
  }
}

// The reef alone: the dolphin turns to the right and pings the resting
// dolphin there; it comes over, takes the control, tells its three lines
// (the hint), gives the control back and rests again. The shark cruises
// about its home far to the right all the while and never attacks.
TEST(ReefDisc, TheReefDolphinTellsTheWayOn) {
  std::string disc = testutil::scratch_dir("reefdisc_friend");
  BuildDisc(kData, disc);
  DiscWriter(disc).config("#start\nreef\n#loader\nreef\n#levels\n!Level:reef\n");
  tools::PadScriptWriter w;
  w.Connect(0).LeftStick(60, 255, 128).LeftStick(74, 128, 128).Buttons(80, plat::PAD_SQUARE).Buttons(83, 0);
  ASSERT_TRUE(w.Save(disc + "/pad.txt"));
  ZuvoRun r = RunZuvoKeeping(disc, {"game: state frame ", "game: sonar hit ", "dialog: line ", "dialog: control "},
                             {"--input", disc + "/pad.txt"}, 700);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  const std::vector<std::string> &l = r.lines;
  int hit = Find(l, "game: sonar hit 1360 by pulse ");
  ASSERT_NE(hit, -1) << Lines(l);
  int called = Find(l, "game: state frame ", hit);
  ASSERT_NE(called, -1);
  EXPECT_NE(l[called].find(" DelfinAnim 1361 status 0 -> 8"), std::string::npos) << l[called];
  int taken = Find(l, "dialog: control taken", called);
  ASSERT_NE(taken, -1) << Lines(l);
  const std::vector<std::string> lines = Select(std::vector<std::string>(l.begin() + taken, l.end()), "dialog: line \"");
  ASSERT_EQ(lines.size(), 3u) << Lines(l);
  EXPECT_EQ(lines[1].rfind("A STONE IN ITS MOUTH? PING THE RED BUTTON BEFORE IT: THE STONE ROLLS ASIDE.\"", 0), 0u)
      << lines[1];
  int back = Find(l, "dialog: control back", taken);
  ASSERT_NE(back, -1) << Lines(l);
  int rests = Find(l, "game: state frame ", back);
  while (rests != -1 && l[rests].find(" DelfinAnim 1361 status 8 -> 0") == std::string::npos)
    rests = Find(l, "game: state frame ", rests + 1);
  EXPECT_NE(rests, -1) << Lines(l);
  // The shark only cruises (states 1 and 2) and is never sonared.
  int cruising = 0;
  for (const std::string &s : l) {
    if (s.find(" Shark_1 1351 state ") == std::string::npos) continue;
    cruising++;
    EXPECT_TRUE(s.find("state 1 -> 2") != std::string::npos || s.find("state 2 -> 1") != std::string::npos) << s;
  }
  EXPECT_GT(cruising, 4);
  EXPECT_EQ(Find(l, "game: sonar hit 1350 "), -1);
}

// The reef alone, called over as above: the other dolphin comes to the
// dolphin, talks (three crosses take its three lines), and stays where it
// talked; the dolphin, its control back, turns to the left, so that the
// other dolphin rests in view on the right. Its own act poses its body
// every frame (the swim cycle goes on at rest), so its picture changes
// from frame to frame over twice as much as that of the same run with a
// skeleton animation act on its model too, which put its skeleton back
// into key 0 after every pose.
TEST(ReefDisc, TheReefDolphinsPoseChangesFrameToFrame) {
  auto frozen = [](std::string &text) {
    const std::string body = "      prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n    end\n";
    size_t at = text.find("prop VKModel.m_3dModelID resource GMDL \"friend\"");
    ASSERT_NE(at, std::string::npos);
    at = text.find(body, at);
    ASSERT_NE(at, std::string::npos);
    text.insert(at + body.size() - 8, "      act VKSkeletonAnim 1363\n        flags 0x2\n      end\n");
  };
  std::string data = testutil::scratch_dir("reefdisc_pose_data");
  std::filesystem::copy(kData, data, std::filesystem::copy_options::recursive |
                                         std::filesystem::copy_options::overwrite_existing);
  std::vector<unsigned char> bytes = testutil::read_file(data + "/reef.lvl");
  std::string reef(bytes.begin(), bytes.end());
  frozen(reef);
  testutil::write_text(data + "/reef.lvl", reef);
  tools::PadScriptWriter w;
  w.Connect(0).LeftStick(60, 255, 128).LeftStick(74, 128, 128).Buttons(80, plat::PAD_SQUARE).Buttons(83, 0);
  for (int f : {200, 215, 230}) w.Buttons(f, plat::PAD_CROSS).Buttons(f + 3, 0);
  w.LeftStick(236, 0, 128).LeftStick(250, 128, 128);
  const std::vector<int> frames = {292, 293, 294, 295, 296, 297, 298};
  // The change between following frames where the other dolphin rests.
  auto change = [&](const std::string &from, const std::string &name) {
    std::string disc = testutil::scratch_dir(name), list;
    BuildDisc(from, disc);
    DiscWriter(disc).config("#start\nreef\n#loader\nreef\n#levels\n!Level:reef\n");
    EXPECT_TRUE(w.Save(disc + "/pad.txt"));
    for (int f : frames) list += (list.empty() ? "" : ",") + std::to_string(f);
    ZuvoRun r = RunZuvoKeeping(disc, {"game: start "},
                               {"--input", disc + "/pad.txt", "--shot-frames", list, "--shot-dir", disc + "/shots"}, 300);
    EXPECT_EQ(r.result.status, 0) << r.result.err;
    std::vector<Png> p(frames.size());
    for (size_t i = 0; i < frames.size(); i++) {
      char file[32];
      std::snprintf(file, sizeof file, "/shots/frame%06d.png", frames[i]);
      EXPECT_TRUE(ReadPng(disc + file, p[i])) << file;
    }
    // The median over the pairs of following frames: the sand's moving
    // light changes the picture every fifth frame in both runs alike.
    std::vector<double> pairs;
    for (size_t i = 1; i < p.size(); i++) {
      double sum = 0;
      for (int y = 270; y < 330 && p[i].width == 640 && p[i - 1].width == 640; y++)
        for (int x = 430; x < 510; x++)
          for (int k = 0; k < 3; k++)
            sum += std::abs((int)(p[i].at(x, y) >> (8 * k) & 0xFF) - (int)(p[i - 1].at(x, y) >> (8 * k) & 0xFF));
      pairs.push_back(sum / (3.0 * 80 * 60));
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs[pairs.size() / 2];
  };
  const double posed = change(kData, "reefdisc_pose"), still = change(data, "reefdisc_pose_still");
  EXPECT_GT(posed, 0.1) << still;
  EXPECT_GT(posed, 2 * still) << still;
}

// The reef alone: the dolphin turns a little to the left at the start and
// pings three times at its swimming height, toward the gift shell on the
// floor below: the first pulse meets the shell's wide sonar sphere and the
// shell opens four frames after it was sent.
TEST(ReefDisc, APingTowardTheShellFromSwimmingHeightOpensIt) {
  std::string disc = testutil::scratch_dir("reefdisc_shell");
  BuildDisc(kData, disc);
  DiscWriter(disc).config("#start\nreef\n#loader\nreef\n#levels\n!Level:reef\n");
  tools::PadScriptWriter w;
  w.Connect(0).LeftStick(60, 0, 128).LeftStick(66, 128, 128);
  for (int f : {80, 120, 160}) w.Buttons(f, plat::PAD_SQUARE).Buttons(f + 3, 0);
  ASSERT_TRUE(w.Save(disc + "/pad.txt"));
  ZuvoRun r = RunZuvoKeeping(disc, {"game: sonar hit ", "game: TRGiveBuble"}, {"--input", disc + "/pad.txt"}, 220);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  const std::vector<std::string> &l = r.lines;
  EXPECT_NE(Find(l, "game: sonar hit 1370 by pulse "), -1) << Lines(l);
  EXPECT_EQ(FrameOf(l, "game: TRGiveBuble 1371 opens in frame "), 84) << Lines(l);
}

// The reef alone: the dolphin strokes straight on from the start, touches
// the switch (the stone starts to move in the next frame), climbs a little
// and keeps stroking at the stone as it moves. The stone rolls aside
// level, so the dolphin swims on through the open mouth and stays under
// water; a stone that lifted to the surface carried the dolphin up with
// it and held it there (y 0 at z -4.6, over 350 frames of strokes).
TEST(ReefDisc, TheSwitchTouchedAtTheStartLeavesTheDolphinUnderWater) {
  std::string disc = testutil::scratch_dir("reefdisc_stone");
  BuildDisc(kData, disc);
  DiscWriter(disc).config("#start\nreef\n#loader\nreef\n#levels\n!Level:reef\n");
  tools::PadScriptWriter w;
  w.Connect(0);
  for (int f = 60; f <= 600; f += 12) {
    if (f == 132) w.LeftStick(130, 128, 255);  // S held: the nose up
    w.Buttons(f, plat::PAD_CROSS).Buttons(f + 3, 0);
    if (f == 132) w.LeftStick(138, 128, 128);
  }
  ASSERT_TRUE(w.Save(disc + "/pad.txt"));
  ZuvoRun r = RunZuvoKeeping(disc, {"game: state frame ", "game: player dt "}, {"--input", disc + "/pad.txt"}, 600);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  const std::vector<std::string> &l = r.lines;
  int on = Find(l, "game: state frame ");
  while (on != -1 && l[on].find(" JQSwitcherAct 1201 m_state 0 -> 1") == std::string::npos)
    on = Find(l, "game: state frame ", on + 1);
  ASSERT_NE(on, -1) << Lines(l);
  int frame = -1;
  ASSERT_EQ(std::sscanf(l[on].c_str(), "game: state frame %d", &frame), 1) << l[on];
  EXPECT_LT(frame, 130) << "the switch is touched right after the start";
  EXPECT_NE(Find(l, "game: state frame " + std::to_string(frame) + " JQMTXDoorAct 1221 m_state 0 -> 3"), -1);
  std::vector<std::string> steps = Select(l, "game: player dt ");
  ASSERT_GT(steps.size(), 590u);
  float furthest = -100;
  for (size_t i = 0; i < steps.size(); i++) {
    float x = 0, y = 0, z = 0;
    size_t at = steps[i].find(" pos ");
    ASSERT_NE(at, std::string::npos) << steps[i];
    ASSERT_EQ(std::sscanf(steps[i].c_str() + at, " pos %f %f %f", &x, &y, &z), 3) << steps[i];
    furthest = std::max(furthest, z);
    // Once past its climb the dolphin stays well under the surface line.
    if (i >= 250) {
      EXPECT_LT(y, -2.0f) << "frame " << i << ": " << steps[i];
    }
  }
  // Through the stone's line (its face at z -4.3) and on.
  EXPECT_GT(furthest, 10.0f);
}

// The reef's edge: the dolphin turns right at the start and strokes to the
// wall at the right edge (x 72). Frame 230 looks along the wall: rocks of
// the rim fill the view beyond the floor, where the floor used to end in a
// straight line over the fog's flat colour (8 80 88, then 136,551 of the
// picture's 327,680 pixels).
TEST(ReefDisc, RocksCloseTheViewAtTheReefsEdge) {
#ifndef ZUVO_HAVE_PNG
  GTEST_SKIP() << "built without libpng";
#endif
  std::string disc = testutil::scratch_dir("reefdisc_edge");
  BuildDisc(kData, disc);
  DiscWriter(disc).config("#start\nreef\n#loader\nreef\n#levels\n!Level:reef\n");
  tools::PadScriptWriter w;
  w.Connect(0).LeftStick(60, 255, 128);
  for (int f = 62; f < 240; f += 12) {
    if (f == 86) w.LeftStick(80, 128, 128);
    w.Buttons(f, plat::PAD_CROSS).Buttons(f + 3, 0);
  }
  ASSERT_TRUE(w.Save(disc + "/pad.txt"));
  std::string shots = disc + "/shots";
  ZuvoRun r = RunZuvoKeeping(disc, {"game: player dt "},
                             {"--input", disc + "/pad.txt", "--shot-frames", "230", "--shot-dir", shots}, 240);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  std::vector<std::string> steps = Select(r.lines, "game: player dt ");
  ASSERT_GT(steps.size(), 230u);
  float x = 0, y = 0, z = 0;
  ASSERT_TRUE(PosOf(steps[230], x, y, z));
  EXPECT_GT(x, 70.0f) << "the dolphin is at the right edge";
  Png png;
  ASSERT_TRUE(ReadPng(shots + "/frame000230.png", png));
  size_t flat = 0;
  for (uint32_t c : png.rgba) {
    int red = c & 0xFF, green = c >> 8 & 0xFF, blue = c >> 16 & 0xFF;
    flat += std::abs(red - 8) <= 2 && std::abs(green - 80) <= 2 && std::abs(blue - 88) <= 2;
  }
  EXPECT_LT(flat, png.rgba.size() / 50) << "open fog beyond the floor's end";
}

}  // namespace reefdisc_test
}  // namespace
