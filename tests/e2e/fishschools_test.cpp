// The attacking fish, the puffer fish school and the small fish school
// through the program: the generator's release frames, bites by real
// contacts, kills and rest by sonar and charge, the spent generator
// removing itself and a recall; puffers that puff up near the player,
// hurt on touch and die to the kill group, with a population above five;
// a small school eaten from by the player. Every run ends with status 0.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "e2e/zuvorun.h"

namespace {
namespace fishschools_test {

using namespace e2e;

namespace {

std::string I(int v) { return std::to_string(v); }

const char kAssets[] =
    "texture skin dolphin size 16 8\nmaterial dolphin texture skin\nmesh dolphin dolphin material dolphin\n"
    "skeleton dolphin dolphin bones 4 keys 40\n"
    "mesh fish fish length 0.6 material dolphin\n"
    "sequence puffseq loops calm 8 puff 12 big 10\n"
    "compmorph puff swell fish keys \"8 12 10\" amplitude 1 sequence puffseq\n";

std::string Sphere(float r, int attack, int sensor, int handler = 0, const char *centre = "0 0 0") {
  return "    prim VKPrimSphere\n      prop VKPrimSphere.c vect " + std::string(centre) +
         "\n      prop VKPrim.m_AttackGroup int " + I(attack) +
         "\n      prop VKPrim.m_SensorGroup int " + I(sensor) +
         (handler ? "\n      prop VKPrim.m_Handler id " + I(handler) : std::string()) +
         "\n      prop VKPrimSphere.r real " + std::to_string(r) + "\n    end\n";
}

// The stand-in player 10/11 at `at` (automatic collision, a sphere of the
// groups given), walking the path 5 when `path` is given.
std::string Player(const std::string &at, int attack, int sensor, const std::string &path = "", int steps = 100) {
  return (path.empty() ? "" : "  child VKPath 5\n    flags 0x12\n    prop VKPath.m_Points vects " + path + "\n  end\n") +
         "  child TRActor 10\n    flags 0x812\n    prop VKBrick.mtx at " + at + "\n" + Sphere(0.6f, attack, sensor) +
         "    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 1\n" +
         (path.empty() ? "" : "      prop VKTestStandIn.m_idPath id 5\n      prop VKTestStandIn.m_nStep int " + I(steps) + "\n") +
         "    end\n  end\n";
}

// A sender of message kind `kind` (sonar type `type`) to `target` at `frame`.
std::string Sender(int id, int kind, int type, int target, int frame) {
  return "  child VKBrick " + I(id) + "\n    flags 0x12\n    act TRTestSeaSender " + I(id + 1) +
         "\n      flags 0x2\n      prop TRTestSeaSender.m_idTarget id " + I(target) +
         "\n      prop TRTestSeaSender.m_Kind int " + I(kind) + "\n      prop TRTestSeaSender.m_Type int " + I(type) +
         "\n      prop TRTestSeaSender.m_nFrame int " + I(frame) + "\n      prop TRTestSeaSender.m_Dir vect 0 0 1\n"
         "    end\n  end\n";
}

// The generator 30/31 at `at` (3 fish, szulfreq 5, the path 6 of `path`)
// and its prototype fish 60 (act 61, biting sphere of group 2, model 62
// with the animation 63).
std::string Generator(const std::string &at, const std::string &path, const std::string &props = "") {
  return "  child VKPath 6\n    flags 0x12\n    prop VKPath.m_Points vects " + path + "\n  end\n"
         "  child VKBrick 30\n    flags 0x12\n    prop VKBrick.mtx at " + at +
         "\n    act JQFishEnemyGen 31\n      flags 0x2\n      prop JQFishEnemyGen.fishnum int 3\n"
         "      prop JQFishEnemyGen.fishproto id 60\n      prop JQFishEnemyGen.pathid id 6\n" + props +
         "    end\n  end\n"
         "  child TRActor 60\n    flags 0x802\n" + Sphere(0.4f, 2, 0, 61, "0 0 0.6") +
         "    act JQFishEnemy 61\n      flags 0x2\n      prop JQFishEnemy.damage real 1.5\n    end\n"
         "    child VKSkeletonModel 62\n      flags 0x2\n"
         "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n"
         "      act JQEnemyAnim 63\n        flags 0x2\n        prop JQEnemyAnim.uszlast int 1\n"
         "        prop JQEnemyAnim.harapfirst int 2\n        prop JQEnemyAnim.haraplast int 39\n      end\n"
         "    end\n  end\n";
}

// The camera looks up, away from the creatures: the runs draw little.
ZuvoRun RunLevel(const std::string &name, const std::string &world, int frames) {
  std::string level = "level arena\ngeneral\n" + std::string(kAssets) + "world VKWorld 1\n  flags 0x12\n" +
                      "  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx look 0 10 0 0 30 0.01\n  end\n" +
                      world + "end\n";
  std::string disc = MakeDisc(name, "#start\narena\n#levels\nArena:arena\n", level);
  ZuvoRun run = RunZuvo(disc, {}, frames);
  EXPECT_EQ(run.result.status, 0) << run.result.out << run.result.err;
  return run;
}

struct Change {
  int frame, from, to;
};
// The state changes of act `act`'s field `field` ("state", "puff[0]" ...).
std::vector<Change> States(const ZuvoRun &run, const std::string &cls, int act, const std::string &field) {
  std::vector<Change> out;
  const std::string tail = " " + cls + " " + I(act) + " " + field + " ";
  for (const std::string &l : run.states) {
    size_t at = l.find(tail);
    if (at == std::string::npos) continue;
    Change c{};
    if (std::sscanf(l.c_str(), "state frame %d", &c.frame) == 1 &&
        std::sscanf(l.c_str() + at + tail.size(), "%d -> %d", &c.from, &c.to) == 2)
      out.push_back(c);
  }
  return out;
}

int FirstTo(const std::vector<Change> &v, int to, int from = -1) {
  for (const Change &c : v)
    if (c.to == to && (from < 0 || c.from == from)) return c.frame;
  return -1;
}

// Frames of the 'DAMG' messages to the player.
std::vector<int> Damage(const ZuvoRun &run) {
  std::vector<int> out;
  for (const std::string &m : run.msgs) {
    int f = 0;
    if (m.find("'DAMG' to 10 ") != std::string::npos && std::sscanf(m.c_str(), "msg frame %d", &f) == 1)
      out.push_back(f);
  }
  return out;
}

}  // namespace

// The player stands by the generator's path: the generator wakes in frame
// 1 and releases fish 10240, 10244 and 10248 (each a creature, its act, its
// model and the model's animation) in frames 2, 8 and 14. They attack and
// bite the player walking by, by real contacts: 'DAMG' 1.5 in the frame
// after each contact of a holding fish. At 60 a power sonar kills the
// first, a charge the third and a plain sonar makes the second give up if
// it was attacking; at 300 a power sonar kills the second: after 180 dying
// frames each is removed, and once all are gone the generator's brick
// removes itself.
TEST(FishThroughTheProgram, GeneratorReleasesBitesDiesAndIsSpent) {
  std::string world = Player("0 0 10", 0, 2, "0 0 10 12 0 10", 600) + Generator("6 0 10", "4 0 10 8 0 10 6 0 14") +
                      Sender(200, 0, 1, 10240, 60) + Sender(202, 3, 0, 10248, 60) + Sender(204, 0, 0, 10244, 60) +
                      Sender(206, 0, 1, 10244, 300);
  ZuvoRun run = RunLevel("fishgen", world, 520);
  std::vector<Change> g = States(run, "JQFishEnemyGen", 31, "state");
  ASSERT_FALSE(g.empty()) << Lines(run.states);
  const int woke = FirstTo(g, 1);
  ASSERT_GE(woke, 1);
  EXPECT_EQ(FindInFrame(run.game, "JQFishEnemyGen 31 releases fish 10240 as number 0", woke + 1), Find(run.game, "JQFishEnemyGen 31 releases"))
      << Lines(run.game);
  EXPECT_GE(FindInFrame(run.game, "JQFishEnemyGen 31 releases fish 10244 as number 1", woke + 7), 0);
  EXPECT_GE(FindInFrame(run.game, "JQFishEnemyGen 31 releases fish 10248 as number 2", woke + 13), 0);
  EXPECT_EQ(FirstTo(g, 2), woke + 13);
  // Bites: every damage message follows a frame with a holding fish's
  // contact with the player.
  std::set<int> contacts;
  for (const std::string &l : run.game) {
    int f = 0, a = 0;
    size_t at = l.find(" in frame ");
    if (std::sscanf(l.c_str(), "collision round %*d: brick %d attacks brick 10 ", &a) == 1 && at != std::string::npos &&
        (a == 10240 || a == 10244 || a == 10248) && std::sscanf(l.c_str() + at, " in frame %d", &f) == 1)
      contacts.insert(f);
  }
  std::vector<int> dmg = Damage(run);
  ASSERT_FALSE(dmg.empty()) << Lines(run.msgs) << Lines(run.states);
  for (int f : dmg) EXPECT_TRUE(contacts.count(f - 1)) << f;
  for (const std::string &m : run.msgs)
    if (m.find("'DAMG' to 10 ") != std::string::npos) {
      EXPECT_NE(m.find("words 1.5 -> 0"), std::string::npos) << m;
    }
  // The kills (the senders come before the fish in the world's walk):
  // dying in the frame of the hit, the removal step 180 frames on.
  for (int act : {10241, 10249}) {
    std::vector<Change> s = States(run, "JQFishEnemy", act, "state");
    SCOPED_TRACE(act);
    EXPECT_EQ(FirstTo(s, 5), 60) << Lines(run.states);
    EXPECT_EQ(FirstTo(s, 6), 60 + 179);
  }
  std::vector<Change> second = States(run, "JQFishEnemy", 10245, "state");
  EXPECT_EQ(FirstTo(second, 5), 300);
  EXPECT_EQ(FirstTo(second, 6), 300 + 179);
  // A plain sonar on an attacking fish: back to cruising at once.
  int attackAt60 = -1;
  for (const Change &c : second)
    if (c.frame <= 60) attackAt60 = c.to;
  if (attackAt60 == 2) {
    EXPECT_EQ(FirstTo(second, 0, 2), 60) << Lines(run.states);
  }
  // The stock spent: the generator's brick goes.
  const int spent = FrameOf(run.game, "JQFishEnemyGen 31: stock spent, brick removed");
  // (the last fish's removal step at 480, the generator's next turn at 481)
  EXPECT_EQ(spent, 300 + 181) << Lines(run.game);
}

// The player swims off: beyond twice the range (30) the generator recalls
// its fish, they swim home and vanish, and the generator sleeps again with
// its stock whole.
TEST(FishThroughTheProgram, RecallBringsTheFishHome) {
  std::string world = Player("0 0 10", 0, 2, "0 0 10 0 0 40 0 0 140", 300) +
                      Generator("0 0 0", "-2 0 0 2 0 0 0 0 4");
  ZuvoRun run = RunLevel("fishrecall", world, 400);
  std::vector<Change> g = States(run, "JQFishEnemyGen", 31, "state");
  const int recall = FirstTo(g, 3);
  ASSERT_GT(recall, 14) << Lines(run.states);
  EXPECT_GT(FirstTo(g, 0, 3), recall) << Lines(run.states);
  for (int act : {10241, 10245, 10249}) EXPECT_EQ(FirstTo(States(run, "JQFishEnemy", act, "state"), 4), recall);
  EXPECT_EQ(Find(run.game, "JQFishEnemyGen 31: stock spent"), -1);
}

// Seven puffers in the population: five swim (a "game:" line). The
// player stands by the ellipse: calm fish puff up at the end of their calm
// cycle (sequence 1 in three frames: 12 keys at 4 a frame) and touching
// ones hurt by the touch damage; a brick of the kill group on the ellipse
// kills the fish that swims into it.
TEST(FishThroughTheProgram, PuffersPuffHurtAndDie) {
  const std::string school =
      "  child TRMultiReference 40\n    flags 0x12\n    prop TRMultiReference.m_Number int 7\n"
      "    prop TRMultiReference.m_Box box -2 -1 -2 2 1 2\n"
      "    act SFish 43\n      flags 0x2\n      prop TRLODAct.m_ModelID id 41\n      prop TRLODAct.m_SpriteID id 42\n"
      "      prop SFish.m_Morph resource CMOA \"puff\" \"\"\n      prop SFish.m_Speed real 2\n"
      "      prop SFish.m_fujodas_dist real 6\n      prop SFish.m_attack_dist real 1.9\n"
      "      prop SFish.m_TouchDamage real 0.25\n      prop SFish.m_AttackDamage real 4\n    end\n"
      "    child VKModel 41\n      flags 0x812\n      prop VKModel.m_3dModelID resource GMDL \"fish\" \"\"\n" +
      Sphere(0.5f, 0, 0x80002, 43) +
      "    end\n    child VK3dSprite 42\n      flags 0x12\n      prop VK3dSprite.m_MaterialID resource GMAT \"dolphin\" \"\"\n"
      "    end\n  end\n";
  // The killer: a sphere of the kill group where the ellipse (3.6 across)
  // meets -z, at the height of the fish of the lowest lane.
  const std::string killer = "  child VKBrick 80\n    flags 0x812\n    prop VKBrick.mtx at 0 -0.666667 -3.6\n" +
                             Sphere(0.6f, 0x80000, 0) + "  end\n";
  ZuvoRun run = RunLevel("puffers", Player("3.6 0 0", 2, 0) + school + killer, 260);
  EXPECT_GE(FindInFrame(run.game, "SFish 43: population 7, only 5 swim", 1), 0) << Lines(run.game);
  int puffs = 0;
  for (int i = 0; i < 5; i++) {
    std::vector<Change> p = States(run, "SFish", 43, "puff[" + I(i) + "]");
    const int up = FirstTo(p, 1, 0);
    if (up < 0) continue;
    puffs++;
    EXPECT_EQ(FirstTo(p, 2, 1), up + 2) << i;
  }
  EXPECT_GE(puffs, 1) << Lines(run.states);
  bool touch = false;
  for (const std::string &m : run.msgs) touch = touch || m.find("'DAMG' to 10 by 10 words 0.25 -> 0") != std::string::npos;
  EXPECT_TRUE(touch) << Lines(run.msgs);
  EXPECT_GE(Find(run.game, "SFish 43 fish "), 0) << Lines(run.game);
}

// The small school of eight around the standing player, whose sphere is
// of the eating group: a fish swims into it and is eaten (carried at the
// mouth, then deleted); the run ends normally.
TEST(FishThroughTheProgram, SmallSchoolIsEatenFrom) {
  const std::string school =
      "  child VKBrick 50\n    flags 0x12\n    act JQSchoolFish 53\n      flags 0x2\n"
      "      prop JQSchoolFish.m_Number int 8\n      prop JQSchoolFish.m_RangeX real 4\n"
      "      prop JQSchoolFish.m_RangeZ real 4\n      prop JQSchoolFish.m_Close real 0.5\n"
      "      prop JQSchoolFish.m_Far real 0.6\n    end\n"
      "    child JQMovedModel 51\n      flags 0x12\n      prop VKModel.m_3dModelID resource GMDL \"fish\" \"\"\n"
      "    end\n  end\n";
  ZuvoRun run = RunLevel("minifish", Player("0.5 0 0.5", 0x80000, 0) + school, 150);
  const int at = Find(run.game, "JQSchoolFish 53 eats fish ");
  ASSERT_GE(at, 0) << Lines(run.game);
}

}  // namespace fishschools_test
}  // namespace
