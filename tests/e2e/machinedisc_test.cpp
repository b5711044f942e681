// The demo disc's machine stage (the pump hall after the reef) played by pad
// scripts, headless in virtual time, as the disc's only level. The solution:
// rub the valve wheel until the gas stops (the hall tells what to do next),
// swim through the doorway, charge the crate to pieces, touch the panel
// behind it (the red iris door opens and the pump fills the tank), swim
// through the door into the way out (to the boss arena). And without the solution: swimming
// straight on, the gas hurts the dolphin and the closed door stops it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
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
                                        "dialog: show ", "dialog: control ", "game: msg frame ",
                                        "game: camera mode "};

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
  // The valve: a full turn of rubbing shuts it, and actor 10 talks. The
  // talk takes the dolphin's control as it begins and its first line gives
  // it back in the same frame ('CTL1'), so the dolphin swims on; each line
  // shows within the first frames of its range (counted from the talk's
  // start: 0, 120 and 270) and stands until the next one's, the strokes
  // meanwhile skipping none.
  int shut = FrameOf(l, "game: JQCsapAct 1631 closes at ");
  EXPECT_EQ(shut, kMachineValve) << Lines(l);
  EXPECT_EQ(FrameOf(l, "dialog: control taken: "), shut);
  EXPECT_NE(Find(l, "game: msg frame " + std::to_string(shut) + " 'CTL1' to 300 "), -1) << Lines(l);
  const std::pair<const char *, int> lines[] = {{"THE GAS IS OFF! LET ITS LAST CLOUDS DRIFT AWAY", 0},
                                                {"A CRATE HIDES THE PANEL IN THE PUMP ROOM", 120},
                                                {"THE PANEL OPENS THE RED DOOR AT THE ROOM'S END.", 270}};
  for (const auto &[text, from] : lines) {
    const int shown = FrameOf(l, "dialog: show \"" + std::string(text));
    EXPECT_GE(shown, shut + from) << text;
    EXPECT_LE(shown, shut + from + 4) << text;
  }
  // Rubbing the wheel costs no health, nor does the rest of the way, the
  // dolphin letting the last clouds clear before the doorway: the gas's
  // grates stand in the doorway's right side, and no cloud reaches the
  // wheel left of it. (From grates in both sides, the cloud from the left
  // one hurt the dolphin four times while it came to the wheel and rubbed
  // it, in frames 150, 165, 180 and 195: health 100 down to 75.)
  EXPECT_EQ(Find(l, "game: player hurt"), -1) << Lines(l);
  int talk = Find(l, "dialog: line \"THE GAS IS OFF!");
  ASSERT_NE(talk, -1) << Lines(l);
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
  // The dolphin stays against the panel while it turns about in front of
  // it, a second and a half: the panel takes no second touch (it waits ten
  // seconds), so the door stays open. (With a second's wait it flipped
  // back and shut the door in frame 555.) Nor does the camera behind the
  // turning dolphin go into the panel's plate (x 11.6 to 12, y -17.5 to
  // -12.5, z 3 to 7), its frame (x 11.75 to 12.05, y -17.9 to -12.1, z
  // 2.6 to 7.4) or its lamp (0.45 about 11.5 -13.4 5): they are solid for
  // it. (Inside the plate and the frame it showed a black screen for two
  // seconds, inside the lamp a green one as the dolphin swam off.)
  EXPECT_EQ(Find(l, "game: JXCpanel 1661 touched", Find(l, "game: JXCpanel 1661 state 1")), -1) << Lines(l);
  EXPECT_EQ(Find(l, "game: JQIriszAct 1681 closes"), -1);
  for (const std::string &c : Select(l, "game: camera mode ")) {
    float x = 0, y = 0, z = 0;
    ASSERT_TRUE(PosOf(c, x, y, z)) << c;
    const bool plate = x > 11.6f && y > -17.5f && y < -12.5f && z > 3.0f && z < 7.0f;
    const bool frame = x > 11.75f && y > -17.9f && y < -12.1f && z > 2.6f && z < 7.4f;
    const bool lamp = std::hypot(x - 11.5f, y + 13.4f, z - 5.0f) < 0.45f;
    EXPECT_FALSE(plate || frame || lamp) << "in the panel: " << c;
  }
  // Through the door into the way out, which leads to the boss arena.
  int out = FrameOf(l, "game: level exit 1696 reached in frame ");
  EXPECT_GT(out, touched);
  EXPECT_NE(Find(l, "game: level exit 1696 to arena"), -1) << Lines(l);
  EXPECT_NE(Find(l, "game: start arena.VKE"), -1);
}

// Straight on from the start: through the gassed doorway (each cloud close
// by hurts: the clouds from the grates in its right side reach over its
// middle), and the closed iris door holds the dolphin in the pump room.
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

namespace {

// Strokes (dark runs with the sign's plate on both sides) of the sign's
// words in a picture's rows, within the box [x0, x1) x [y0, y1): per row
// with strokes its row, its strokes and its ink. The plate is a fogged
// yellow (red and green over 100, blue 60 under red), the ink dark.
struct SignRow {
  int y, strokes, ink;
};
std::vector<SignRow> SignRows(const Png &p, int x0, int y0, int x1, int y1) {
  auto channel = [](uint32_t c, int k) { return (int)(c >> (8 * k) & 0xFF); };
  auto plate = [&](uint32_t c) {
    return channel(c, 0) > 100 && channel(c, 1) > 100 && channel(c, 2) + 60 < channel(c, 0);
  };
  auto ink = [&](uint32_t c) { return channel(c, 0) + channel(c, 1) + channel(c, 2) < 200 && channel(c, 2) < 60; };
  std::vector<SignRow> rows;
  for (int y = y0; y < y1; y++) {
    SignRow row{y, 0, 0};
    bool inStroke = false, afterPlate = false;
    for (int x = x0; x < x1; x++) {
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
  }
  return rows;
}

int Strokes(const std::vector<SignRow> &rows) {
  int n = 0;
  for (const SignRow &r : rows) n += r.strokes;
  return n;
}

}  // namespace

// The sign EXIT hangs over the way out, on the third room's end wall, not
// over a doorway that is not the way out. Seen through the opened iris door
// from the pump room (the dolphin placed there, the door open from the
// start) while the sign is fully faded in (frame 150; the fade shows it
// from frame 90 to 210), its words show, dark strokes on the yellow plate,
// and upright: "EXIT", whose T has its bar at the top, has more ink in the
// letters' top rows than in their bottom rows (a blank bar has no strokes;
// words upside down, more ink at the bottom). Swimming straight on from
// the start into the gassed doorway, the picture of the same frame, which
// looks through the doorway at the closed iris door, shows no sign at all.
TEST(MachineDisc, TheSignOverTheWayOutShowsItsWords) {
  std::string disc = testutil::scratch_dir("machinedisc_sign");
  std::string data = disc + "/data";
  std::filesystem::remove_all(data);
  std::filesystem::copy(kData, data, std::filesystem::copy_options::recursive);
  {
    std::vector<unsigned char> b = testutil::read_file(data + "/machine.lvl");
    std::string text(b.begin(), b.end());
    const std::string at = "    prop VKBrick.mtx at 0 -14 -34 0 180 0\n    include \"dolphin.inc\"";
    const std::string level = "      prop StgPump1MainAct.waterlevel int 0\n";
    ASSERT_NE(text.find(at), std::string::npos);
    ASSERT_NE(text.find(level), std::string::npos);
    text.replace(text.find(at), at.size(), "    prop VKBrick.mtx at 0 -14 14 0 180 0\n    include \"dolphin.inc\"");
    text.replace(text.find(level), level.size(), level + "      prop StgPump1MainAct.iriszstate int 1\n");
    testutil::write_text(data + "/machine.lvl", text);
  }
  std::string open = disc + "/open";
  BuildDisc(data, open);
  DiscWriter(open).config("#start\nmachine\n#loader\nmachine\n#levels\n!Level:machine\n");
  std::string straight = MachineAlone("machinedisc_sign_straight");
  tools::PadScriptWriter w;
  w.Connect(0);
  for (int f = 40; f < 160; f += 12) w.Buttons(f, plat::PAD_CROSS).Buttons(f + 3, 0);
  ASSERT_TRUE(w.Save(straight + "/sign.txt"));
  testutil::write_text(open + "/rest.txt", "0 connect analog\n");
  ZuvoRun r = RunZuvoKeeping(open, {"game: start "},
                             {"--input", open + "/rest.txt", "--shot-frames", "150", "--shot-dir", open + "/shots"}, 152);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  ZuvoRun rs = RunZuvoKeeping(straight, {"game: start "},
                              {"--input", straight + "/sign.txt", "--shot-frames", "150", "--shot-dir",
                               straight + "/shots"},
                              152);
  ASSERT_EQ(rs.result.status, 0) << rs.result.err;
  Png p, ps;
  ASSERT_TRUE(ReadPng(open + "/shots/frame000150.png", p));
  ASSERT_TRUE(ReadPng(straight + "/shots/frame000150.png", ps));
  ASSERT_EQ(p.width, 640);
  // Over the glow, in the middle of the picture's upper half.
  std::vector<SignRow> rows = SignRows(p, 240, 100, 400, 230);
  EXPECT_GE(Strokes(rows), 25);
  ASSERT_GE(rows.size(), 10u) << Strokes(rows);
  EXPECT_GT(rows[0].ink + rows[1].ink, rows[rows.size() - 1].ink + rows[rows.size() - 2].ink + 8)
      << "rows " << rows[0].y << " to " << rows.back().y;
  EXPECT_EQ(Strokes(SignRows(ps, 0, 0, ps.width, ps.height)), 0);
}

namespace {

// The machine stage alone on a disc of a copy of data/ with the given
// replacements made in its files (file, from, to).
std::string EditedMachine(const std::string &name,
                          const std::vector<std::array<std::string, 3>> &edits) {
  std::string dir = testutil::scratch_dir(name);
  std::string data = dir + "/data", disc = dir + "/disc";
  std::filesystem::remove_all(data);
  std::filesystem::copy(kData, data, std::filesystem::copy_options::recursive);
  for (const auto &[file, from, to] : edits) {
    std::vector<unsigned char> b = testutil::read_file(data + "/" + file);
    std::string text(b.begin(), b.end());
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << file << ": " << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    testutil::write_text(data + "/" + file, text);
  }
  BuildDisc(data, disc);
  DiscWriter(disc).config("#start\nmachine\n#loader\nmachine\n#levels\n!Level:machine\n");
  return disc;
}

}  // namespace

// The dolphin's shadow falls on the floor under it, not down the walls it
// swims against: the same picture with and without the shadow (its brick
// asleep) differs in many pixels where the dolphin rests 2 over the floor
// (its shadow on the plates), and in almost none where the dolphin pushes
// its nose against the wall by the valve wheel (the solution's frame 180)
// or against the closed iris door (straight on from the start, frame 300).
// A shadow reaching past the nose ran down those walls as a dark pole under
// the dolphin (1519 and 1718 pixels).
TEST(MachineDisc, TheDolphinsShadowFallsOnTheFloorNotDownTheWalls) {
  tools::PadScriptWriter solution, straight;
  solution.Connect(0);
  MachineSolution(solution, 0);
  straight.Connect(0);
  for (int f = 40; f < 300; f += 12) straight.Buttons(f, plat::PAD_CROSS).Buttons(f + 3, 0);
  const std::array<std::string, 3> asleep = {"dolphin.inc", "    child PS2Shadow 307\n      flags 0x12",
                                             "    child PS2Shadow 307\n      flags 0x10"};
  const std::array<std::string, 3> low = {"machine.lvl", "    prop VKBrick.mtx at 0 -14 -34 0 180 0",
                                          "    prop VKBrick.mtx at 0 -22 -30 0 180 0"};
  struct Case {
    std::string name;
    tools::PadScriptWriter *pad;
    bool low;
    int frame;
    size_t least, most;  // the pixels the shadow changes
  };
  const Case cases[] = {{"shadow_floor", nullptr, true, 100, 800, 100000},
                        {"shadow_wheel", &solution, false, 180, 0, 50},
                        {"shadow_door", &straight, false, 300, 0, 50}};
  for (const Case &c : cases) {
    Png with, without;
    for (int shadow = 0; shadow < 2; shadow++) {
      std::vector<std::array<std::string, 3>> edits;
      if (c.low) edits.push_back(low);
      if (!shadow) edits.push_back(asleep);
      std::string disc = EditedMachine(c.name + (shadow ? "" : "_none"), edits);
      if (c.pad) {
        ASSERT_TRUE(c.pad->Save(disc + "/pad.txt"));
      } else {
        testutil::write_text(disc + "/pad.txt", "0 connect analog\n");
      }
      const std::string frame = std::to_string(c.frame);
      ZuvoRun r = RunZuvoKeeping(disc, {"game: start "},
                                 {"--input", disc + "/pad.txt", "--shot-frames", frame, "--shot-dir", disc + "/shots"},
                                 c.frame + 1);
      ASSERT_EQ(r.result.status, 0) << c.name << r.result.err;
      char name[32];
      std::snprintf(name, sizeof name, "/shots/frame%06d.png", c.frame);
      ASSERT_TRUE(ReadPng(disc + name, shadow ? with : without)) << c.name;
    }
    ASSERT_EQ(with.rgba.size(), without.rgba.size());
    const size_t differ = DifferingPixels(with, without, 10);
    EXPECT_GE(differ, c.least) << c.name;
    EXPECT_LE(differ, c.most) << c.name;
  }
}

}  // namespace machinedisc_test
}  // namespace
