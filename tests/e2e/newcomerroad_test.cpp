// The demo disc's whole road as a newcomer plays it with the keyboard and
// the README alone, by one pad script through the program, headless in
// virtual time: the start-up pages and the 50/60 choice, the title, the
// card page, a new game file named DAN, NEW GAME, the sea and its way out,
// the reef (the switch, the cave, the way out), the machine stage (the
// wheel by hand, the crate, the panel, the iris door, the way out), the
// arena's fight won, the credits and the title again. The script is the
// newcomer's pieces put end to end: the keys of the front end's pages, the
// ways out of the sea and the reef (pads/*_way_out.txt), the machine
// stage's hand solution (machinestage.h) and the arena's fight
// (pads/arena_fight.txt), each pressed as at the keyboard (keys held a few
// frames, strokes about twice a second and not quite even, the left
// stick's keys leaning it as the program leans it for a held key).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "e2e/cardfolder.h"
#include "e2e/keyboard.h"
#include "e2e/machinestage.h"
#include "e2e/padfile.h"
#include "e2e/zuvorun.h"
#include "support/testutil.h"
#include "tools/lib/levelassets.h"
#include "tools/lib/padscript.h"

namespace {
namespace newcomerroad_test {

using namespace e2e;

namespace {

const std::string kData = testutil::source_dir() + "/data";
const std::string kPads = testutil::source_dir() + "/tests/e2e/pads/";

// The program frames at which each play level's piece of the script
// starts: the level reads the piece's frame F in its own frame F + 1, as
// it does when it runs alone on its piece (the level's frame L is the
// program's frame kSea - 1 + L, and so on). Each level starts after the
// last one's way out, its fade and the load.
constexpr int kSea = 862;
constexpr int kReef = 1231;
constexpr int kMachine = 1605;
constexpr int kArena = 2465;
// The run ends a little after the title comes back: the arena's way out
// (its frame 1100 or so), the credits' 2701 frames and the loads.
constexpr int kRoadEnd = 6500;
// The pictures of the levels' starts: each level's frame 60, just after
// its fade-in (frame 51).
constexpr int kShotFrame = 60;

// The pieces of the sea, the reef and the arena end with the last line of
// their files (a release): the next piece starts later.
constexpr int kSeaPad = 360, kReefPad = 372, kArenaPad = 878;

// The front end's pages with the keys the README names, a second or so
// after each page shows (its entries answer): X confirms 50 Hz, Return at
// the title, X on the card and on NEW PLAYER; on the name page the arrows
// move the ring to D, A and N, each taken with X, and X on END (the ring
// stands there after the third letter); X on NEW GAME. Each key is held
// three to five frames.
void FrontEndKeys(Keyboard &k) {
  k.Hold(112, "X", 4).Hold(287, "Return", 5).Hold(338, "X", 4).Hold(401, "X", 3);
  k.Hold(490, "Right", 4).Hold(501, "Right", 3).Hold(513, "Right", 5).Hold(527, "X", 4);
  k.Hold(545, "Left", 4).Hold(556, "Left", 5).Hold(568, "Left", 4).Hold(581, "X", 3);
  k.Hold(601, "Down", 4).Hold(615, "Right", 4).Hold(626, "Right", 3).Hold(637, "Right", 4);
  k.Hold(649, "Right", 4).Hold(660, "Right", 5).Hold(672, "Right", 4).Hold(686, "X", 4);
  k.Hold(733, "X", 4).Hold(815, "X", 4);
}

std::string RoadScript(const std::string &dir) {
  tools::PadScriptWriter w;
  w.Connect(0);
  Keyboard front;
  FrontEndKeys(front);
  front.WriteTo(w);
  AppendPadFile(w, kPads + "sea_way_out.txt", kSea, kSeaPad);
  AppendPadFile(w, kPads + "reef_way_out.txt", kReef, kReefPad);
  MachineSolution(w, kMachine);
  AppendPadFile(w, kPads + "arena_fight.txt", kArena, kArenaPad);
  std::string path = dir + "/road.txt";
  EXPECT_TRUE(w.Save(path));
  return path;
}

// A copy of data/ whose dolphins wear a plain magenta skin in place of
// theirs: the same levels played the same way, their pictures the same
// but where a dolphin shows.
std::string MarkedDolphinData(const std::string &dir) {
  std::string data = dir + "/data";
  std::filesystem::remove_all(data);
  std::filesystem::copy(kData, data, std::filesystem::copy_options::recursive);
  const std::string skin = "texture dolphin_skin dolphin size 128 64";
  for (const char *level : {"sea", "reef", "machine", "arena"}) {
    const std::string file = std::string(level) + ".lvl";
    std::string text = levelsrc::ReadSourceFile(data + "/" + file, file);
    size_t at = text.find(skin);
    EXPECT_NE(at, std::string::npos) << file;
    if (at != std::string::npos) text.replace(at, skin.size(), "texture dolphin_skin solid size 128 64 color 1 0 1");
    testutil::write_text(data + "/" + file, text);
  }
  return data;
}

const std::vector<std::string> kKept = {
    "game: start ",          "game: stop ",           "game: freq menu confirms", "game: menu new player",
    "game: menu starts ",    "game: exit handler 2301 saved", "game: exit handler 1001 saved", "game: level exit ",
    "game: state frame ",    "game: JQCsapAct 1631 closes",   "game: JQTorCsigAct 1651 breaks",
    "game: JXCpanel 1661 touched", "game: JQIriszAct 1681 opens", "game: TRFoeHead 2423 eye ",
    "game: TRFoeHead 2423: rock fall", "game: player dies"};

// The lines that mark where the road has come: the levels' starts and stops
// and their ways out.
std::vector<std::string> Milestones(const std::vector<std::string> &lines) {
  std::vector<std::string> out;
  for (const std::string &l : lines)
    if (l.rfind("game: start ", 0) == 0 || l.rfind("game: stop ", 0) == 0 || l.rfind("game: level exit ", 0) == 0)
      out.push_back(l);
  return out;
}

}  // namespace

// Along the road, in order: 50 Hz confirmed; the title, the menu, the new
// player DAN saved and the sea started from NEW GAME (the game saved with
// it); each level's way out taken, the game saved on the way and the next
// level started with the progress it gave (the reef, level 1; the machine
// stage, 2; the arena, 3; each open once reached); in the reef the switch
// and the stone before the cave; in the machine stage the valve, the
// crate, the panel and the door; in the arena both eyes out and the roof
// down; the credits' full length; the title again, the game's progress as
// saved. The dolphin never dies, and the card holds DAN's game file.
// The dolphin shows at each level's start: the same road run on a copy of
// the disc whose dolphin is magenta (its game lines the same up to the
// arena's start) gives pictures that differ from the disc's only where the
// dolphin is, a body's worth of pixels in the middle of the picture, below
// its centre, where the camera behind it looks; none of it hidden by kelp,
// the reef's switch, the machine's walls or the guardian's arms.
TEST(NewcomerRoad, FromTheStartUpPagesThroughTheCreditsBackToTheTitle) {
  const std::string dir = testutil::scratch_dir("newcomerroad");
  const std::string pad = RoadScript(dir);
  std::vector<int> shots;
  for (int start : {kSea, kReef, kMachine, kArena}) shots.push_back(start - 1 + kShotFrame);
  std::string frames;
  for (int f : shots) frames += (frames.empty() ? "" : ",") + std::to_string(f);

  std::string marked = dir + "/marked";
  BuildDisc(MarkedDolphinData(dir), marked);
  auto markedRun = std::async(std::launch::async, [&] {
    return RunZuvoKeeping(marked, {"game: start ", "game: stop ", "game: level exit "},
                          {"--card", NewCard("newcomerroad_marked"), "--input", pad, "--shot-frames", frames,
                           "--shot-dir", marked + "/shots"},
                          shots.back() + 1);
  });
  std::string disc = dir + "/disc";
  BuildDisc(kData, disc);
  const std::string card = NewCard("newcomerroad");
  std::vector<std::string> extra = {"--card", card, "--input", pad};
#ifdef ZUVO_HAVE_PNG
  extra.insert(extra.end(), {"--shot-frames", frames, "--shot-dir", disc + "/shots"});
#endif
  ZuvoRun r = RunZuvoKeeping(disc, kKept, extra, kRoadEnd);
  ZuvoRun m = markedRun.get();
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  ASSERT_EQ(m.result.status, 0) << m.result.err;
  const std::vector<std::string> &l = r.lines;

  // The road's milestones, each after the one before.
  int at = 0;
  auto next = [&](const std::string &prefix) {
    int i = Find(l, prefix, at);
    EXPECT_NE(i, -1) << "after line " << at << ": no " << prefix << "\n" << Lines(Milestones(l));
    if (i != -1) at = i;
    return i;
  };
  auto stateAt = [&](const std::string &prefix) {
    int i = next(prefix);
    return i == -1 ? std::string() : GameState(l[(size_t)i]);
  };
  next("game: start startup.VKE");
  next("game: freq menu confirms 0");
  next("game: start title.VKE");
  next("game: start menu.VKE");
  next("game: menu new player DAN: load 0, save 1");
  next("game: menu starts sea");
  next("game: exit handler 2301 saved");
  EXPECT_NE(stateAt("game: start sea.VKE").find("current 0, progress 0,"), std::string::npos);
  next("game: level exit 1101 to reef");
  next("game: exit handler 1001 saved");
  EXPECT_NE(stateAt("game: start reef.VKE").find("current 1, progress 1, access 0x0000000000000003,"),
            std::string::npos);
  // The sonar throws the switch and the stone before the cave rolls aside.
  next("game: state frame ");
  int sw = Find(l, "game: state frame ", at);
  while (sw != -1 && l[(size_t)sw].find(" JQSwitcherAct 1201 m_state 0 -> 1") == std::string::npos)
    sw = Find(l, "game: state frame ", sw + 1);
  ASSERT_NE(sw, -1) << "the reef's switch never came on";
  at = sw;
  int stone = Find(l, "game: state frame ", at);
  while (stone != -1 && l[(size_t)stone].find(" JQMTXDoorAct 1221 m_state 3 -> 2") == std::string::npos)
    stone = Find(l, "game: state frame ", stone + 1);
  ASSERT_NE(stone, -1) << "the stone never rolled aside";
  at = stone;
  next("game: level exit 1231 to machine");
  next("game: exit handler 1001 saved");
  EXPECT_NE(stateAt("game: start machine.VKE").find("current 2, progress 2, access 0x0000000000000007,"),
            std::string::npos);
  next("game: JQCsapAct 1631 closes");
  next("game: JQTorCsigAct 1651 breaks by charge");
  next("game: JXCpanel 1661 touched");
  next("game: JQIriszAct 1681 opens");
  next("game: level exit 1696 to arena");
  next("game: exit handler 1001 saved");
  EXPECT_NE(stateAt("game: start arena.VKE").find("current 3, progress 3, access 0x000000000000000f,"),
            std::string::npos);
  next("game: TRFoeHead 2423 eye 1 hit, health 0");
  next("game: TRFoeHead 2423 eye 2 hit, health 0");
  next("game: TRFoeHead 2423: rock fall");
  next("game: level exit 2521 to credits");
  next("game: exit handler 1001 saved");
  next("game: start credits.VKE");
  next("game: stop credits.VKE at frame 2701:");
  EXPECT_NE(stateAt("game: start title.VKE").find("current 3, progress 3, access 0x000000000000000f,"),
            std::string::npos);
  EXPECT_EQ(Find(l, "game: player dies"), -1) << "the newcomer's dolphin died";
  // DAN's game file on the card, written by the saves.
  std::vector<unsigned char> game = testutil::read_file(SavePath(card, "ZUVO_DAN"));
  EXPECT_EQ(game.size(), 384u);

  // The marked dolphin's road is the same up to the arena's start (its run
  // ends there, the arena's stop its last line).
  std::vector<std::string> road = Milestones(l), markedRoad = Milestones(m.lines);
  ASSERT_FALSE(markedRoad.empty());
  EXPECT_EQ(markedRoad.back().rfind("game: stop arena.VKE", 0), 0u) << markedRoad.back();
  markedRoad.pop_back();
  ASSERT_GE(road.size(), markedRoad.size());
  ASSERT_GE(markedRoad.size(), 12u) << Lines(markedRoad);
  EXPECT_EQ(markedRoad, std::vector<std::string>(road.begin(), road.begin() + (long)markedRoad.size()));
  EXPECT_EQ(markedRoad.back().rfind("game: start arena.VKE", 0), 0u) << markedRoad.back();

#ifdef ZUVO_HAVE_PNG
  const char *levels[] = {"sea", "reef", "machine", "arena"};
  for (size_t i = 0; i < shots.size(); i++) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame%06d.png", shots[i]);
    Png a, b;
    ASSERT_TRUE(ReadPng(disc + "/shots" + name, a)) << name;
    ASSERT_TRUE(ReadPng(marked + "/shots" + name, b)) << name;
    ASSERT_EQ(a.rgba.size(), b.rgba.size());
    int x0 = a.width, y0 = a.height, x1 = -1, y1 = -1;
    size_t n = 0;
    for (int y = 0; y < a.height; y++)
      for (int x = 0; x < a.width; x++)
        if (a.at(x, y) != b.at(x, y)) {
          n++;
          x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    // About 2,700 to 3,200 pixels in a box of about 85 by 75; in the arena,
    // whose camera trails the dolphin by 11 (not 6.2: data/arena.lvl), about
    // 900.
    EXPECT_GT(n, i == 3 ? 600u : 1500u) << levels[i] << ": the dolphin hidden at the start";
    EXPECT_GE(x0, 200) << levels[i];
    EXPECT_LE(x1, 440) << levels[i];
    EXPECT_GE(y0, 256) << levels[i];
    EXPECT_LE(y1, 420) << levels[i];
  }
#endif
}

}  // namespace newcomerroad_test
}  // namespace
