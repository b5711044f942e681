// The generic chasing enemy through the program: a chase of a player who
// swims away (the bite, the back-off, the way home and idle at home);
// sonar, charge, a stale sonar and another code sent to enemies by the
// fixture senders; the skeleton animation's side pose in pictures; an
// animation on a plain model. Every run ends with status 0.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/effectdisc.h"
#include "e2e/zuvorun.h"

namespace {
namespace enemy_test {

using namespace e2e;

namespace {

std::string I(int v) { return std::to_string(v); }
std::string N(float v) { return std::to_string(v); }

const char kSkin[] =
    "texture skin dolphin size 16 8\nmaterial dolphin texture skin\nmesh dolphin dolphin material dolphin\n"
    "skeleton dolphin dolphin bones 4 keys 4\n";

// The enemy: creature `id` at (x, 0, z) with its act id + 1 (range 20,
// speeds 0.1 / 0.4, damage 2) and a watch id + 8, inside a parent brick
// id - 1 that answers messages (a sonar target).
std::string Enemy(int id, float x, float z) {
  return "  child VKBrick " + I(id - 1) + "\n    flags 0x12\n    act TRTestSonarTarget " + I(id + 9) +
         "\n      flags 0x2\n    end\n"
         "    child TRActor " + I(id) + "\n      flags 0x12\n      prop VKBrick.mtx at " + N(x) + " 0 " + N(z) +
         "\n      act JQEnemyAct " + I(id + 1) +
         "\n        flags 0x2\n        prop JQEnemyAct.m_rMinSpeed real 0.1\n"
         "        prop JQEnemyAct.m_rMaxSpeed real 0.4\n        prop JQEnemyAct.m_rDamage real 2\n      end\n"
         "      act VKTestWatch " + I(id + 8) + "\n        flags 0x2\n      end\n    end\n  end\n";
}

// A sender of message kind `kind` (TRTestSeaSender) to `target` at `frame`.
std::string Sender(int id, int kind, int target, int frame) {
  return "  child VKBrick " + I(id) + "\n    flags 0x12\n    act TRTestSeaSender " + I(id + 1) +
         "\n      flags 0x2\n      prop TRTestSeaSender.m_idTarget id " + I(target) +
         "\n      prop TRTestSeaSender.m_Kind int " + I(kind) + "\n      prop TRTestSeaSender.m_nFrame int " +
         I(frame) + "\n    end\n  end\n";
}

// The player 10/11 at (0, 0, 10), on the path 5 when `path` is set.
std::string Player(bool path) {
  return std::string(path ? "  child VKPath 5\n    flags 0x12\n    prop VKPath.m_Points vects 0 0 10 0 0 40\n"
                            "  end\n"
                          : "") +
         "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at 0 0 10\n"
         "    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 1\n" +
         (path ? "      prop VKTestStandIn.m_idPath id 5\n      prop VKTestStandIn.m_nStep int 600\n" : "") +
         "    end\n  end\n";
}

ZuvoRun RunArena(const std::string &name, const std::string &world, int frames) {
  std::string level = "level arena\ngeneral\n" + std::string(kSkin) + "world VKWorld 1\n  flags 0x12\n" +
                      "  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx look 0 12 0.01 0 0 0\n  end\n" +
                      world + "end\n";
  std::string disc = MakeDisc(name, "#start\narena\n#levels\nArena:arena\n", level);
  ZuvoRun run = RunZuvo(disc, {}, frames);
  EXPECT_EQ(run.result.status, 0) << run.result.out << run.result.err;
  return run;
}

// The state changes of an act: "F A B" per line.
struct Change {
  int frame, from, to;
};
std::vector<Change> States(const ZuvoRun &run, int act) {
  std::vector<Change> out;
  for (const std::string &l : run.states) {
    Change c{};
    int id = 0;
    if (std::sscanf(l.c_str(), "state frame %d JQEnemyAct %d m_state %d -> %d", &c.frame, &id, &c.from, &c.to) == 4 &&
        id == act)
      out.push_back(c);
  }
  return out;
}

std::string Show(const std::vector<Change> &v) {
  std::string s;
  for (const Change &c : v) s += I(c.frame) + ":" + I(c.from) + ">" + I(c.to) + " ";
  return s;
}

}  // namespace

// The player starts 10 ahead and swims off at 0.05 a frame: the chase from
// frame 1, a bite with 'DAMG' 2 in the frame of a back-off toward a
// backward horizontal direction, the chase again, the way home once the
// player is beyond 20 of home, idle within 1 of home.
TEST(EnemyThroughTheProgram, ChaseBiteAndHome) {
  ZuvoRun run = RunArena("enemychase", Player(true) + Enemy(40, 0, 0), 800);
  std::vector<Change> s = States(run, 41);
  ASSERT_GE(s.size(), 4u) << Lines(run.states);
  EXPECT_EQ(s[0].frame, 1);
  EXPECT_EQ(s[0].to, 1);
  int bite = -1, home = -1, idle = -1;
  for (const Change &c : s) {
    if (c.to == 2 && bite < 0) bite = c.frame;
    if (c.to == 7) home = c.frame;
    if (c.to == 0 && c.from == 7) idle = c.frame;
  }
  ASSERT_GT(bite, 1) << Show(s);
  // The bite: the message to the player and the direction, in that frame.
  EXPECT_GE(Find(run.msgs, "msg frame " + I(bite) + " 'DAMG' to 10 by 10 words 2 -> 0"), 0) << Lines(run.msgs);
  int at = Find(run.game, "JQEnemyAct 41 backs off toward ");
  ASSERT_GE(at, 0) << Lines(run.game);
  float x = 0, y = 1, z = 1;
  int frame = 0;
  ASSERT_EQ(std::sscanf(run.game[(size_t)at].c_str(), "JQEnemyAct 41 backs off toward %f %f %f in frame %d", &x, &y,
                        &z, &frame),
            4);
  EXPECT_EQ(frame, bite);
  EXPECT_EQ(y, 0.0f);
  EXPECT_LE(z, 0.0f);
  EXPECT_NEAR(x * x + z * z, 1.0f, 1e-4f);
  // Every damage message comes with a back-off in the same frame.
  for (const std::string &m : Select(run.msgs, "msg frame ")) {
    if (m.find("'DAMG'") == std::string::npos) continue;
    int f = 0;
    ASSERT_EQ(std::sscanf(m.c_str(), "%d", &f), 1);
    bool backoff = false;
    for (const Change &c : s) backoff = backoff || (c.frame == f && c.to == 2);
    EXPECT_TRUE(backoff) << m;
  }
  ASSERT_GT(home, bite) << Show(s);
  ASSERT_GT(idle, home) << Show(s);
  EXPECT_EQ(s.back().to, 0) << Show(s);
}

// Messages, each to an enemy of its own (all in reach of the standing
// player), sent after the enemy's step of the frame:
//  - 'SONR' at 5: 4 at once, 5 at frame 6, the brick asks for removal at 7
//    and its watch goes quiet;
//  - 'SONR' at 5 and 6: revived into the chase at 6;
//  - 'CHRG' at 5 and 6: 0 both times, 4 then 5, never revived;
//  - 'SONR' with handles of a destroyed brick at 5: 0, knocked out;
//  - 'DAMG' at 5: -1 from the enemy's own handler, its parent never asked.
TEST(EnemyThroughTheProgram, SonarChargeAndOtherCodes) {
  std::string world = Player(false) + Enemy(20, -6, 0) + Enemy(40, -3, 0) + Enemy(60, 3, 0) + Enemy(80, 6, 0) +
                      Enemy(100, 0, -4) + Sender(200, 0, 20, 5) + Sender(202, 0, 40, 5) + Sender(204, 0, 40, 6) +
                      Sender(206, 3, 60, 5) + Sender(208, 3, 60, 6) + Sender(210, 2, 80, 5) + Sender(212, 5, 100, 5);
  ZuvoRun run = RunArena("enemymsg", world, 16);
  struct Want {
    int act;
    std::vector<std::string> changes;  // "frame:from>to" from frame 5 on
    bool removed;
  } wants[] = {
      {21, {"5:1>4", "6:4>5"}, true},
      {41, {"5:1>4", "6:4>5", "6:5>1"}, false},
      {61, {"5:1>4", "6:4>5"}, true},
      {81, {"5:1>4", "6:4>5"}, true},
      {101, {}, false},
  };
  for (const Want &w : wants) {
    SCOPED_TRACE(w.act);
    std::vector<std::string> got;
    for (const Change &c : States(run, w.act))
      if (c.frame >= 5 && (c.to == 4 || c.to == 5 || c.from == 4 || c.from == 5))
        got.push_back(I(c.frame) + ":" + I(c.from) + ">" + I(c.to));
    EXPECT_EQ(got, w.changes) << Lines(run.states);
    // The watch on the enemy's brick: its last line.
    std::vector<int> frames = FramesOf(run, "watch " + I(w.act + 7) + " ");
    ASSERT_FALSE(frames.empty());
    if (w.removed)
      EXPECT_LE(frames.back(), 8);
    else
      EXPECT_EQ(frames.back(), 16);
  }
  for (const char *line : {"seasend 201 'SONR' to 20 kind 0 -> 0 in frame 5", "seasend 205 'SONR' to 40 kind 0 -> 0 in frame 6",
                           "seasend 207 'CHRG' to 60 kind 3 -> 0 in frame 5", "seasend 209 'CHRG' to 60 kind 3 -> 0 in frame 6",
                           "seasend 211 'SONR' to 80 kind 2 -> 0 in frame 5", "seasend 213 'DAMG' to 100 kind 5 -> -1 in frame 5"})
    EXPECT_GE(Find(run.game, line), 0) << line << "\n" << Lines(run.game);
  EXPECT_GE(Find(run.msgs, "msg frame 5 'DAMG' to 100 by 100 words "), 0) << Lines(run.msgs);
  for (const std::string &l : run.game) EXPECT_EQ(l.find("sonar target 109 "), std::string::npos) << l;
}

// The side pose in pictures, seen from above: the model posed at key 0 with
// the side key 1 laid over at weight 1 looks exactly as the model posed at
// key 1, and unlike key 0 alone. An animation on a plain model refuses.
TEST(EnemyThroughTheProgram, SidePoseInPictures) {
  auto model = [](const std::string &props) {
    return "  child VKSkeletonModel 30\n    flags 0x12\n    prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
           "    prop VKModel.m_RenderSetting int 0x80062\n"
           "    prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n"
           "    act JQEnemyAnim 31\n      flags 0x2\n" + props + "    end\n  end\n"
           "  child VKModel 32\n    flags 0x12\n    prop VKBrick.mtx at 40 0 0\n"
           "    prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
           "    act JQEnemyAnim 33\n      flags 0x2\n    end\n  end\n";
  };
  auto prop = [](const char *name, const std::string &v) { return "      prop JQEnemyAnim." + std::string(name) + " " + v + "\n"; };
  auto shot = [&](const std::string &name, const std::string &props, ZuvoRun *run) {
    std::string level = "level arena\ngeneral\n" + std::string(kSkin) + "world VKWorld 1\n  flags 0x12\n" +
                        "  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx look 0 5 0.01 0 0 0\n  end\n" +
                        model(props) + "end\n";
    std::string disc = MakeDisc(name, "#start\narena\n#levels\nArena:arena\n", level);
    return fx::Shots(disc, {6}, 7, run)[6];
  };
  ZuvoRun run;
  Png layered = shot("enemyside", prop("m_nSide", "int 1") + prop("m_rSideTime", "real 1"), &run);
  Png key1 = shot("enemykey1", prop("m_nFirst", "int 1") + prop("m_nLast", "int 1"), nullptr);
  Png key0 = shot("enemykey0", "", nullptr);
  ASSERT_EQ(layered.rgba.size(), key1.rgba.size());
  ASSERT_EQ(layered.rgba.size(), key0.rgba.size());
  int same = 0, differ = 0;
  for (size_t i = 0; i < key0.rgba.size(); i++) {
    same += layered.rgba[i] == key1.rgba[i];
    differ += layered.rgba[i] != key0.rgba[i];
  }
  EXPECT_EQ(same, (int)key0.rgba.size());
  EXPECT_GT(differ, 20);
  EXPECT_GE(Find(run.game, "JQEnemyAnim 33: not on a skeleton model: deactivated"), 0) << Lines(run.game);
}

}  // namespace enemy_test
}  // namespace
