// The game state through the program: switches, progress, access and last
// entries carried across level exits made through the stand-in of the
// level-exit handler, and a demo level that plays on a new game and gives
// the game back as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/zuvorun.h"

namespace {
namespace gamestate_test {

using namespace e2e;

namespace {

// Level 4 is open from a new game on; the demo level has entry 1.
const char kConfig[] =
    "#start\n"
    "title\n"
    "#loader\n"
    "a\n"
    "#levels\n"
    "!Title:title\n"
    "One:one\n"
    "Two:two\n"
    "Three:three\n"
    "%Open:open\n"
    "Demo:xdemo:1\n";

// A level with the given acts and a load of `next` in its third frame,
// made through the exit stand-in unless `direct`.
std::string Level(const std::string &name, const std::string &next, const std::string &acts, bool direct = false) {
  return "level " + name +
         "\n"
         "world VKWorld 1\n"
         "  flags 0x12\n" +
         (direct ? "" : "  act TRTestExit 2\n    flags 0x2\n  end\n") +
         "  act VKWait 3\n"
         "    flags 0x2\n"
         "    prop VKWait.m_FlyBack int 2\n"
         "    prop VKWait.m_OnEnd id 4\n"
         "  end\n"
         "  act VKLoad 4\n"
         "    prop VKLoad.m_FileName text \"" +
         next +
         "\"\n"
         "  end\n" +
         acts + "end\n";
}

// A resident TRFlag that sets switch n when the level starts.
std::string SetSwitch(int id, int n) {
  return "  act TRFlag " + std::to_string(id) +
         "\n"
         "    flags 0x2\n"
         "    prop TRFlag.m_Key int " +
         std::to_string(n + 1) +
         "\n"
         "    prop TRFlag.m_Type int 1\n"
         "  end\n";
}

// A resident VKSetStorage of a 4-byte value (type 1: kept until taken, 2:
// kept across levels).
std::string Store(int id, const std::string &key, int type, int value) {
  return "  act VKSetStorage " + std::to_string(id) +
         "\n"
         "    flags 0x2\n"
         "    prop VKSetStorage.m_Key text \"" +
         key +
         "\"\n"
         "    prop VKSetStorage.m_Type int " +
         std::to_string(type) +
         "\n"
         "    prop VKSetStorage.m_Value int " +
         std::to_string(value) +
         "\n"
         "  end\n";
}

}  // namespace

// The loader (not in the level list) sets switches 5, 130 and 200, stores
// entry 2 and leaves for level 3; from there the game goes on to level 1,
// which lies before the progress, and then to level 2, which belongs to
// the same stage as level 3 and takes the progress back to it.
TEST(GameState, ExitsCarrySwitchesProgressAccessAndEntries) {
  std::string disc = MakeDisc("progress", kConfig,
                              Level("a", "three", SetSwitch(10, 5) + SetSwitch(11, 130) + SetSwitch(12, 200) +
                                                      Store(13, "Entry", 1, 2)) +
                                  Level("three", "one", "") + Level("one", "two", "") + Level("two", "title", "") +
                                  Level("title", "title", ""));
  ZuvoRun r = RunZuvo(disc, {}, 14);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  const auto &g = r.game;
  // A new game: level 0 and the level open from a new game on.
  EXPECT_EQ(GameStateOf(g, "start a.VKE"),
            "current -1, progress -1, access 0x0000000000000011, flags 0x0, entries none, switches none")
      << Lines(g);
  // 200 is a temporary switch: gone with the level.
  EXPECT_EQ(GameStateOf(g, "stop a.VKE"),
            "current 3, progress 3, access 0x0000000000000019, flags 0x0, entries 3:2, switches 0:0x20 4:0x4 6:0x100")
      << Lines(g);
  EXPECT_NE(Find(g, "exit to three: no save"), -1) << Lines(g);
  EXPECT_EQ(GameStateOf(g, "start three.VKE"),
            "current 3, progress 3, access 0x0000000000000019, flags 0x0, entries 3:2, switches 0:0x20 4:0x4")
      << Lines(g);
  EXPECT_EQ(GameStateOf(g, "start one.VKE"),
            "current 1, progress 3, access 0x000000000000001b, flags 0x0, entries 3:2, switches 0:0x20 4:0x4")
      << Lines(g);
  EXPECT_EQ(GameStateOf(g, "start two.VKE"),
            "current 2, progress 2, access 0x000000000000001f, flags 0x0, entries 3:2, switches 0:0x20 4:0x4")
      << Lines(g);
  // The title level is always accessible: its exit records nothing.
  EXPECT_EQ(GameStateOf(g, "start title.VKE"), GameStateOf(g, "start two.VKE")) << Lines(g);
}

// The demo level, loaded without a level exit as the title's idle load
// does, starts on a new game (the loader's switch and gift are gone, its
// own entry is used) and sets state of its own; when it stops the game is
// back as it was before, and so it is in the level after it. The demo's
// load leaves the current level alone although the demo is in the list.
TEST(GameState, ADemoLevelPlaysOnANewGameAndGivesTheGameBack) {
  std::string disc = MakeDisc("demo", kConfig,
                              Level("a", "three", SetSwitch(10, 5) + Store(11, "Gifts", 2, 7)) +
                                  Level("three", "xdemo", "", true) +
                                  Level("xdemo", "one", SetSwitch(10, 9) + Store(11, "Gifts", 2, 99)) +
                                  Level("one", "title", "") + Level("title", "title", ""));
  ZuvoRun r = RunZuvo(disc, {}, 12);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  const auto &g = r.game;
  std::string before = GameStateOf(g, "stop three.VKE");
  EXPECT_EQ(before, "current 3, progress 3, access 0x0000000000000019, flags 0x0, entries none, switches 0:0x20")
      << Lines(g);
  int start = Find(g, "start xdemo.VKE");
  ASSERT_GE(start, 0) << Lines(g);
  EXPECT_EQ(GameState(g[start]),
            "current -1, progress -1, access 0x0000000000000011, flags 0x0, entries none, switches none");
  EXPECT_EQ(g[start + 1], "storage \"GeneralReward\" flags 2 value 0");
  EXPECT_EQ(g[start + 2], "storage \"Enter\" flags 4 value 1");
  // The demo's exit stand-in only loads: level 1 is not opened.
  EXPECT_EQ(g[start + 3], "exit to one: loaded");
  int stop = Find(g, "stop xdemo.VKE", start);
  ASSERT_GE(stop, 0) << Lines(g);
  EXPECT_EQ(GameState(g[stop]), before);
  EXPECT_EQ(g[stop + 1], "storage \"GeneralReward\" flags 2 value 0");
  EXPECT_EQ(g[stop + 2], "storage \"Gifts\" flags 2 value 7");
  EXPECT_EQ(GameStateOf(g, "start one.VKE", stop),
            "current 1, progress 3, access 0x0000000000000019, flags 0x0, entries none, switches 0:0x20")
      << Lines(g);
}

}  // namespace gamestate_test
}  // namespace
