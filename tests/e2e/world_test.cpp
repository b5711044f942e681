// The game layer's level building blocks through the program: zones that
// follow a camera on a path and a timer act; the random starter and the
// light flasher counted in drawn and executed frames; a throw onto a floor;
// tasks reported by a moving player, kept across a deactivation and cleared
// by the next level; and levels with out-of-range data that run to the end.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e/zuvorun.h"

namespace {
namespace world_test {

using namespace e2e;

namespace {

std::string Id(int id) { return std::to_string(id); }

std::string Num(float v) {
  char s[32];
  std::snprintf(s, sizeof s, "%g", v);
  return s;
}

// A brick at a position with its flags and what it holds.
std::string Brick(const char *cls, int id, int flags, float x, float y, float z, const std::string &inside = "") {
  return std::string("  child ") + cls + " " + Id(id) + "\n    flags " + Id(flags) +
         "\n    prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 " + Num(x) + " " + Num(y) + " " + Num(z) + "\n" + inside +
         "  end\n";
}

// An act with its flags and property lines ("CLASS.NAME KIND VALUE").
std::string Act(const char *cls, int id, int flags, const std::vector<std::string> &props = {}) {
  std::string s = std::string("    act ") + cls + " " + Id(id) + "\n      flags " + Id(flags) + "\n";
  for (const std::string &p : props) s += "      prop " + p + "\n";
  return s + "    end\n";
}

// An act of the world brick.
std::string WorldAct(const char *cls, int id, int flags, const std::vector<std::string> &props = {}) {
  std::string a = Act(cls, id, flags, props), out;
  for (size_t at = 0; at < a.size();) {  // two blanks less: directly under the world
    size_t end = a.find('\n', at);
    out += a.substr(at + 2, end - at - 1);
    at = end + 1;
  }
  return out;
}

std::string Level(const std::string &name, const std::string &body) {
  return "level " + name + "\ngeneral\nworlddim -256 -64 -256 64 64 64 8 2 8\nworld VKWorld 1\n  flags 0x12\n" + body +
         "end\n";
}

// A path along x through the given x values and a mover on a brick.
std::string PathAlongX(int id, const std::vector<float> &xs) {
  std::string pts;
  for (float x : xs) pts += " " + Num(x) + " 0 0";
  return Brick("VKPath", id, 0x12, 0, 0, 0, "    prop VKPath.m_Points vects" + pts + "\n");
}

std::string GoPath(int id, int path, int steps) {
  return Act("VKGoPath", id, 0x2, {"VKGoPath.m_idPath id " + Id(path), "VKGoPath.m_nStep int " + Id(steps)});
}

std::string Sphere(int id, float x, float y, float range, const std::string &ids) {
  return Brick("TRActivatorSphere", id, 0x12, x, y, 0,
               "    prop TRActivatorSphere.m_Range real " + Num(range) + "\n    prop TRActivatorSphere.m_IdList ints " +
                   ids + "\n" + Act("TRActivator", id + 1, 0x2));
}

const char kConfig[] = "#start\nfirst\n#levels\nFirst:first\nSecond:second\n";

std::string Disc(const std::string &name, const std::string &first, const std::string &second = "") {
  return MakeDisc(name, kConfig, Level("first", first) + Level("second", second));
}

// The lines of the run from the first one starting with `from` on.
std::vector<std::string> From(const ZuvoRun &r, const std::string &from) {
  int at = Find(r.game, from);
  return at < 0 ? std::vector<std::string>{} : std::vector<std::string>(r.game.begin() + at, r.game.end());
}

// The lines starting with the prefix, whole.
std::vector<std::string> LinesStarting(const std::vector<std::string> &lines, const std::string &prefix) {
  std::vector<std::string> out;
  for (const std::string &l : lines)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

}  // namespace

// A camera driven along x through sphere A (zones 1, 2) and then sphere B
// (zones 2, 3): zone 1 goes off, zone 2 is left alone, zone 3 comes on. A
// timer act with m_Timer1 3 switches its pair on its third execution and
// ends. In the second level the camera stands exactly on a sphere's
// boundary: outside.
TEST(World, ZonesFollowACameraOnAPath) {
  std::string zones = Brick("VKBrick", 1001, 0x10, 0, 0, 0, Brick("VKBrick", 1011, 0x10, 0, 0, 0)) +
                      Brick("VKBrick", 1002, 0x10, 0, 0, 0) + Brick("VKBrick", 1003, 0x10, 0, 0, 0);
  std::string first = WorldAct("TRWorld", 3, 0x2) +
                      WorldAct("KQActivate", 60, 0x2, {"KQActivate.m_Action1 id 70", "KQActivate.m_Timer1 int 3"}) +
                      WorldAct("TRTestMark", 70, 0) +
                      WorldAct("VKTestLoad", 80, 0x2, {"VKTestLoad.m_FileName text \"second\"",
                                                       "VKTestLoad.m_nFrame int 50"}) +
                      Brick("VKCamera", 2, 0x12, 0, 0, 0, GoPath(4, 5, 40)) + PathAlongX(5, {0, 20, 40}) +
                      Sphere(10, 10, 0, 4, "1001 1002") + Sphere(20, 30, 0, 4, "1002 1003") + zones;
  std::string second = WorldAct("TRWorld", 3, 0x2) + Brick("VKCamera", 2, 0x12, 0, 0, 0) +
                       Sphere(10, 3, 4, 5, "1001") + zones;
  ZuvoRun r = RunZuvo(Disc("zones", first, second), {}, 60);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  std::vector<std::string> zoneLines = LinesStarting(r.game, "zone");
  EXPECT_EQ(zoneLines, (std::vector<std::string>{"zone 1001 on", "zone 1002 on", "zones 1001 1002", "zone 1001 off",
                                                 "zone 1003 on", "zones 1002 1003"}))
      << Lines(r.game);
  // Nothing in the second level: its camera is on the boundary.
  ASSERT_NE(Find(r.game, "start second.VKE"), -1) << Lines(r.game);
  EXPECT_TRUE(LinesStarting(From(r, "start second.VKE"), "zone").empty());
  // The first frame executes the timer once; the pair switches on the
  // third execution and the act ends; its target, later in the world's
  // act list, is activated by the frame loop in the same frame.
  int start = Find(r.game, "kqactivate 60 pair 1");
  ASSERT_GE(start, 0) << Lines(r.game);
  EXPECT_EQ(r.game[start], "kqactivate 60 pair 1: on 70, off 0 in frame 3");
  EXPECT_EQ(r.game[start + 1], "kqactivate 60 ends in frame 3");
  EXPECT_EQ(LinesStarting(r.game, "mark 70"), (std::vector<std::string>{"mark 70 in frame 3"}));
}

// With no other draws, the starter of period 10 and window 0..0.2 of the
// period tries at drawn frames 0, 10, 20, 30: the draws 41, 18467, 6334 give
// 41, 467, 334 below 500 and 26500 gives 500, so it fires at 30, choosing
// m_Var2 (19169 & 3 is 1). The flasher with its defaults darkens at ticks
// 0, 20 ... 180 and ends at 190.
TEST(World, RandomStarterAndFlasher) {
  std::string level = WorldAct("TRStartRand", 10, 0x2,
                               {"TRStartRand.m_Period int 10", "TRStartRand.m_PBeg real 0",
                                "TRStartRand.m_PEnd real 0.2", "TRStartRand.m_Var1 id 21",
                                "TRStartRand.m_Var2 id 22"}) +
                      WorldAct("TRTestMark", 21, 0) + WorldAct("TRTestMark", 22, 0) +
                      Brick("VKLight", 30, 0x12, 0, 0, 0, Act("TRFlash", 31, 0x2));
  ZuvoRun r = RunZuvo(Disc("random", level), {}, 200);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  std::vector<std::string> fires = LinesStarting(r.game, "startrand");
  ASSERT_FALSE(fires.empty()) << Lines(r.game);
  EXPECT_EQ(fires[0], "startrand 10 fires 22 (m_Var2) in frame 30");
  std::vector<std::string> flash = LinesStarting(r.game, "flash 31");
  std::vector<std::string> expected;
  for (int t = 0; t <= 180; t += 20) expected.push_back("flash 31 dark at tick " + Id(t));
  expected.push_back("flash 31 ends at tick 190");
  EXPECT_EQ(flash, expected);
}

// A plain brick thrown up with m_vy 0.5 and m_grav 0.05 from y 2 over a floor
// whose top is at 0: its sphere (radius 0.5) is first in the floor after the
// 24th step (y 2 + 0.5 n - 0.025 n (n - 1) is 0.85 after 23, 0.2 after 24),
// so the collision targets and the finish target fire in that frame.
TEST(World, AThrowHitsTheFloor) {
  std::string level =
      Brick("VKBrick", 5, 0x12, 0, 0, 0,
            "    prim VKPrimBox\n      prop VKPrim.m_SensorGroup int 1\n"
            "      prop VKPrimBox.bound box -50 -10 -50 50 0 50\n    end\n") +
      Brick("VKBrick", 10, 0x12, 0, 2, 0,
            "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 1\n      prop VKPrimSphere.r real 0.5\n"
            "    end\n" +
                Act("JQThrow", 11, 0x2,
                    {"JQThrow.m_vy real 0.5", "JQThrow.m_grav real 0.05", "JQThrow.m_randx real 0.004",
                     "JQThrow.m_OnColli1 id 21", "JQThrow.m_OnFinish id 22"})) +
      WorldAct("TRTestMark", 21, 0) + WorldAct("TRTestMark", 22, 0);
  ZuvoRun r = RunZuvo(Disc("throw", level), {}, 40);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  std::vector<std::string> lines;
  for (const std::string &l : r.game)
    if (l.rfind("throw", 0) == 0 || l.rfind("mark", 0) == 0) lines.push_back(l);
  EXPECT_EQ(lines, (std::vector<std::string>{"throw 11 hits in frame 24", "mark 21 in frame 24",
                                             "throw 11 ends in frame 24", "mark 22 in frame 24"}))
      << Lines(r.game);
}

// Three tasks. The player passes a report of task 1 (task 0 stays current)
// and then one of task 0 (task 2 becomes current and the marker moves to
// its target). A deactivation and activation keeps the states; the next
// level starts clear.
TEST(World, TasksReportedByThePlayer) {
  std::string manager =
      Brick("VKBrick", 4, 0x12, 0, 0, 0,
            Brick("TRActor", 6, 0x10, 0, 0, 0) +
                Act("XQTaskMan", 5, 0x2, {"XQTaskMan.m_posbrick ints 20 21 22"}));
  std::string targets = Brick("VKBrick", 20, 0x12, 10, 5, 0) + Brick("VKBrick", 21, 0x12, 20, 5, 0) +
                        Brick("VKBrick", 22, 0x12, 30, 5, 0);
  std::string first =
      WorldAct("TRWorld", 3, 0x2, {"TRWorld.m_ZuvoId id 50"}) + targets + manager +
      Brick("VKBrick", 50, 0x12, 0, 0, 0, GoPath(51, 52, 40)) + PathAlongX(52, {0, 20, 40}) +
      Brick("VKBrick", 30, 0x12, 15, 0, 0,
            Act("XQTaskReport", 31, 0x2, {"XQTaskReport.m_zuvotav real 1.5", "XQTaskReport.m_tasknum ints 1"})) +
      Brick("VKBrick", 40, 0x12, 30, 0, 0,
            Act("XQTaskReport", 41, 0x2, {"XQTaskReport.m_zuvotav real 1.5", "XQTaskReport.m_tasknum ints 0"})) +
      WorldAct("KQActivate", 60, 0x2,
               {"KQActivate.m_Deact1 id 5", "KQActivate.m_Timer1 int 45", "KQActivate.m_Action2 id 5",
                "KQActivate.m_Timer2 int 47"}) +
      WorldAct("VKTestLoad", 80, 0x2, {"VKTestLoad.m_FileName text \"second\"", "VKTestLoad.m_nFrame int 52"});
  std::string second = WorldAct("TRWorld", 3, 0x2) + targets + manager;
  ZuvoRun r = RunZuvo(Disc("tasks", first, second), {}, 56);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  std::vector<std::string> tasks;
  for (const std::string &l : r.game)
    if (l.rfind("task", 0) == 0) tasks.push_back(l);
  EXPECT_EQ(tasks, (std::vector<std::string>{
                       "taskman 5 activated: 3 tasks, current 0, done none",
                       "taskman 5 marker at 10.00 5.00 0.00",
                       "task 1 done, current 0, done 1",
                       "task 0 done, current 2, done 0 1",
                       "taskman 5 marker at 30.00 5.00 0.00",
                       "taskman 5 deactivated: 3 tasks, current 2, done 0 1",
                       "taskman 5 activated: 3 tasks, current 2, done 0 1",
                       "taskman 5 marker at 30.00 5.00 0.00",
                       "taskman 5 deactivated: 3 tasks, current 2, done 0 1",  // the level stops
                       "taskman 5 activated: 3 tasks, current 0, done none",
                       "taskman 5 marker at 10.00 5.00 0.00",
                       "taskman 5 deactivated: 3 tasks, current 0, done none",  // the run ends
                   }))
      << Lines(r.game);
}

// Out-of-range data runs to the end: a sphere listing 1100 zone ids, a
// "Tasks" item of the wrong size and a random starter of period 0.
TEST(World, OutOfRangeDataRunsToTheEnd) {
  std::string ids;
  for (int i = 0; i < 1100; i++) ids += (i ? " " : "") + Id(2000 + i);
  std::string level =
      WorldAct("VKSetStorage", 7, 0x2, {"VKSetStorage.m_Key text \"Tasks\"", "VKSetStorage.m_Type int 4"}) +
      WorldAct("TRWorld", 3, 0x2) + WorldAct("TRStartRand", 8, 0x2, {"TRStartRand.m_Period int 0"}) +
      Brick("VKCamera", 2, 0x12, 0, 0, 0) + Sphere(10, 0, 0, 5, ids) + Brick("VKBrick", 20, 0x12, 1, 0, 0) +
      Brick("VKBrick", 4, 0x12, 0, 0, 0,
            Brick("TRActor", 6, 0x10, 0, 0, 0) + Act("XQTaskMan", 5, 0x2, {"XQTaskMan.m_posbrick ints 20 20 20"}));
  ZuvoRun r = RunZuvo(Disc("bad", level), {}, 20);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  EXPECT_NE(Find(r.game, "stop first.VKE at frame 20"), -1) << Lines(r.game);
  EXPECT_NE(Find(r.game, "taskman 5 activated: 3 tasks, current 0, done none"), -1) << Lines(r.game);
  EXPECT_NE(Find(r.game, "zones 2000 2001"), -1) << Lines(r.game);
  EXPECT_EQ(Find(r.game, "startrand"), -1);
}

namespace {

// The number of bright pixels in the cell of a 16 x 16 tile drawn at
// (x, y): sprite heights and rows are given for 480 lines and drawn on 512.
int Ink(const Png &p, int x, int y) {
  int n = 0;
  for (int j = y * 512 / 480; j < (y + 16) * 512 / 480; j++)
    for (int i = x; i < x + 16; i++)
      if ((p.at(i, j) & 0xFF) > 128) n++;
  return n;
}

}  // namespace

// A debug text sprite and a watch act with its defaults on a brick at
// (1.5, -2, 3): the three lines are drawn at x 64 and y 64, 80 and 96 in a
// font of 16 x 16 tiles (blanks stay dark). 32 more watch acts queue 96
// texts at (400, 200) and a last one at (400, 300): its first line is the
// 100th text of the frame, its second, the 101st, is dropped. (The
// renderer's sprite queue holds fewer glyphs than 100 texts have, so the
// last texts are seen in the trace, not in the picture.)
TEST(World, DebugTextOfAWatchedBrick) {
  std::string acts = Act("JQBrickWatchAct", 11, 0x2);
  for (int i = 0; i < 32; i++)
    acts += Act("JQBrickWatchAct", 12 + i, 0x2, {"JQBrickWatchAct.m_sx int 400", "JQBrickWatchAct.m_sy int 200"});
  acts += Act("JQBrickWatchAct", 44, 0x2, {"JQBrickWatchAct.m_sx int 400", "JQBrickWatchAct.m_sy int 300"});
  std::string level = "level first\ngeneral\nworlddim -256 -64 -256 64 64 64 8 2 8\n"
                      "texture dbg font tile 16 16 color 1 1 1 color2 1 1 1 outline 0 0 0 weight 1\n"
                      "material dbg texture dbg\n"
                      "world VKWorld 1\n  flags 0x12\n" +
                      Brick("VKCamera", 2, 0x12, 0, 0, -10) +
                      "  child VKShowSprite 50\n    flags 0x12\n"
                      "    prop VKSprite.m_MaterialID resource GMAT \"dbg\" \"\"\n"
                      "    prop VKFont.m_nTileWidth int 16\n    prop VKFont.m_nTileHeight int 16\n"
                      "    prop VKFont.m_nAsciiOffset int 32\n  end\n" +
                      Brick("VKBrick", 10, 0x12, 1.5f, -2, 3, acts) + "end\n";
  std::string disc = MakeDisc("debugtext", kConfig, level + Level("second", ""));
  std::string shots = disc + "/shots";
  ZuvoRun r = RunZuvo(disc, {"--shot-dir", shots, "--shot-frames", "4"}, 6);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  EXPECT_EQ(Select(r.game, "debug sprite 50 draws ").size(), 6u) << Lines(r.game);
  EXPECT_NE(Find(r.game, "debug sprite 50 draws 100 texts, the last \"X    1.50\" at 400 300"), -1) << Lines(r.game);
  Png p;
  ASSERT_TRUE(ReadPng(shots + "/frame000004.png", p));
  // "X    1.50", "Y   -2.00", "Z    3.00": the letter, then blanks up to
  // the sign column (x 128), then the digits from x 144.
  struct Line {
    int y;
    bool minus;
  } lines[] = {{64, false}, {80, true}, {96, false}};
  for (const Line &l : lines) {
    EXPECT_GT(Ink(p, 64, l.y), 0) << l.y;
    for (int x = 80; x < 128; x += 16) EXPECT_EQ(Ink(p, x, l.y), 0) << x << ", " << l.y;
    EXPECT_EQ(Ink(p, 128, l.y) > 0, l.minus) << l.y;
    for (int x = 144; x < 208; x += 16) EXPECT_GT(Ink(p, x, l.y), 0) << x << ", " << l.y;
    EXPECT_EQ(Ink(p, 208, l.y), 0) << l.y;
  }
}

}  // namespace world_test
}  // namespace
