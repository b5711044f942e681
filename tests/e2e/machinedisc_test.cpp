// The demo disc's machine stage (the pump hall after the reef) played by pad
// scripts, headless in virtual time, as the disc's only level. The solution:
// rub the valve wheel until the gas stops (the hall tells what to do next),
// swim through the doorway, charge the crate to pieces, touch the panel
// behind it (the red iris door opens and the pump fills the tank), swim
// through the door into the way out (to the boss arena). And without the solution: swimming
// straight on, the gas hurts the dolphin and the closed door stops it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/machinestage.h"
#include "e2e/zuvorun.h"
#include "platform/pad/pad.h"
#include "support/testutil.h"
#include "tools/lib/discwriter.h"
#include "tools/lib/levelsource.h"

namespace {
namespace machinedisc_test {

using namespace e2e;

namespace {

const std::string kData = testutil::source_dir() + "/data";

// The disc with the machine stage as its only level (each run builds its
// own: the runs may go side by side).
std::string MachineAlone(const std::string &name) {
  std::string disc = testutil::scratch_dir(name);
  BuildDisc(kData, disc);
  DiscWriter(disc).config("#start\nmachine\n#loader\nmachine\n#levels\n!Level:machine\n");
  return disc;
}

const std::vector<std::string> kKept = {"game: start ", "game: stop ", "game: level exit", "game: JQCsapAct",
                                        "game: JQTorCsigAct", "game: JXCpanel", "game: JQIriszAct",
                                        "game: StgPump1MainAct", "game: player hurt", "dialog: line ",
                                        "dialog: control "};

}  // namespace

TEST(MachineDisc, TheValveTheCrateAndThePanelOpenTheWayOut) {
  std::string disc = MachineAlone("machinedisc_solved");
  tools::PadScriptWriter w;
  w.Connect(0);
  MachineSolution(w, 0);
  ASSERT_TRUE(w.Save(disc + "/solved.txt"));
  ZuvoRun r = RunZuvoKeeping(disc, kKept, {"--input", disc + "/solved.txt"}, kMachineOut + 60);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  const std::vector<std::string> &l = r.lines;
  // The valve: a full turn of rubbing shuts it, and actor 10 talks, with
  // the dolphin's control taken for the talk.
  int shut = FrameOf(l, "game: JQCsapAct 1631 closes at ");
  EXPECT_EQ(shut, kMachineValve) << Lines(l);
  int talk = Find(l, "dialog: line \"THE GAS IS OFF!");
  ASSERT_NE(talk, -1) << Lines(l);
  EXPECT_NE(Find(l, "dialog: line \"A CRATE HIDES THE PANEL", talk), -1);
  EXPECT_NE(Find(l, "dialog: control back", talk), -1);
  // The crate, then the panel, the door and the pump, in that order.
  int crate = FrameOf(l, "game: JQTorCsigAct 1651 breaks by charge in frame ");
  EXPECT_EQ(crate, kMachineCrate);
  int touched = FrameOf(l, "game: JXCpanel 1661 touched in frame ");
  EXPECT_EQ(touched, kMachinePanel);
  EXPECT_NE(Find(l, "game: JXCpanel 1661 state 1 in frame " + std::to_string(touched + 1)), -1) << Lines(l);
  EXPECT_NE(Find(l, "game: JQIriszAct 1681 opens in frame " + std::to_string(touched + 1)), -1);
  // The tank fills: from level 0 to 1 at 0.02 steps a frame.
  int full = FrameOf(l, "game: StgPump1MainAct 1621: water at 1 in frame ");
  EXPECT_GE(full, touched + 50);
  EXPECT_LE(full, touched + 52);
  // Through the door into the way out, which leads to the boss arena.
  int out = FrameOf(l, "game: level exit 1696 reached in frame ");
  EXPECT_GT(out, touched);
  EXPECT_NE(Find(l, "game: level exit 1696 to arena"), -1) << Lines(l);
  EXPECT_NE(Find(l, "game: start arena.VKE"), -1);
}

// Straight on from the start: through the gassed doorway (each cloud close
// by hurts), and the closed iris door holds the dolphin in the pump room.
TEST(MachineDisc, WithoutTheSolutionTheGasHurtsAndTheDoorHolds) {
  std::string disc = MachineAlone("machinedisc_straight");
  tools::PadScriptWriter w;
  w.Connect(0);
  for (int f = 40; f < 400; f += 12) w.Buttons(f, plat::PAD_CROSS).Buttons(f + 3, 0);
  ASSERT_TRUE(w.Save(disc + "/straight.txt"));
  ZuvoRun r = RunZuvoKeeping(disc, {"game: player dt ", "game: player hurt ", "game: level exit", "game: JQIriszAct"},
                             {"--input", disc + "/straight.txt"}, 420);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  const std::vector<std::string> &l = r.lines;
  // A cloud in the doorway: half a damage unit.
  EXPECT_NE(Find(l, "game: player hurt 0.5000 health 93.7500"), -1) << Lines(l);
  EXPECT_EQ(Find(l, "game: JQIriszAct 1681 opens"), -1);
  EXPECT_EQ(Find(l, "game: level exit"), -1);
  // Stopped before the door's leaves (the door stands at z 20).
  const std::vector<std::string> at = Select(l, "game: player dt ");
  ASSERT_FALSE(at.empty());
  const std::string &last = at.back();
  size_t pos = last.find(" pos ");
  ASSERT_NE(pos, std::string::npos) << last;
  float x = 0, y = 0, z = 0;
  ASSERT_EQ(std::sscanf(last.c_str() + pos, " pos %f %f %f", &x, &y, &z), 3) << last;
  EXPECT_GT(z, 15.0f) << last;
  EXPECT_LT(z, 19.0f) << last;
}

// The sign over the iris door, seen from the pump room's doorway while it
// is fully faded in (frame 150 of the run straight on; the fade shows it
// from frame 90 to 210): its words, dark strokes on the yellow plate, and
// upright: "EXIT", whose T has its bar at the top, has more ink in the
// letters' top rows than in their bottom rows (a blank bar has no strokes;
// words upside down, more ink at the bottom).
TEST(MachineDisc, TheSignOverTheDoorShowsItsWords) {
  std::string disc = MachineAlone("machinedisc_sign");
  tools::PadScriptWriter w;
  w.Connect(0);
  for (int f = 40; f < 160; f += 12) w.Buttons(f, plat::PAD_CROSS).Buttons(f + 3, 0);
  ASSERT_TRUE(w.Save(disc + "/sign.txt"));
  const std::string shots = disc + "/shots";
  ZuvoRun r = RunZuvoKeeping(disc, {"game: start "},
                             {"--input", disc + "/sign.txt", "--shot-frames", "150", "--shot-dir", shots}, 152);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  Png p;
  ASSERT_TRUE(ReadPng(shots + "/frame000150.png", p));
  ASSERT_EQ(p.width, 640);
  auto channel = [](uint32_t c, int k) { return (int)(c >> (8 * k) & 0xFF); };
  // The plate: bright and warm; ink: dark and not the walls' blue.
  auto plate = [&](uint32_t c) { return channel(c, 0) > 140 && channel(c, 0) > channel(c, 2) + 80; };
  auto ink = [&](uint32_t c) { return channel(c, 0) + channel(c, 1) + channel(c, 2) < 170 && channel(c, 2) < 40; };
  // Per row of the sign's box on the screen: strokes (runs of ink with the
  // plate on both sides) and the ink in the row.
  struct Row {
    int y, strokes, ink;
  };
  std::vector<Row> rows;
  int strokes = 0;
  for (int y = 60; y < 140; y++) {
    Row row{y, 0, 0};
    bool inStroke = false, afterPlate = false;
    for (int x = 240; x < 400; x++) {
      const uint32_t c = p.at(x, y);
      row.ink += ink(c);
      if (plate(c)) {
        row.strokes += inStroke && afterPlate;
        inStroke = false;
        afterPlate = true;
      } else if (ink(c)) {
        inStroke = true;
      } else {
        inStroke = afterPlate = false;
      }
    }
    if (row.strokes) rows.push_back(row);
    strokes += row.strokes;
  }
  EXPECT_GE(strokes, 25);
  ASSERT_GE(rows.size(), 10u) << strokes;
  EXPECT_GT(rows[0].ink + rows[1].ink, rows[rows.size() - 1].ink + rows[rows.size() - 2].ink + 8)
      << "rows " << rows[0].y << " to " << rows.back().y;
}

}  // namespace machinedisc_test
}  // namespace
