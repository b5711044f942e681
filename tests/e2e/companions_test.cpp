// The companion creatures' scripts through the program: the turtle rescue
// from the guards' deaths to the shark song and the tug, the fishing quest
// delivered and not, the placement acts and the barracuda trigger, and
// levels whose acts lack what they need.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/zuvorun.h"
#include "support/companionworld.h"

namespace {
namespace companions_test {

using namespace e2e;
using cw::I;
using cw::Prop;

namespace {

ZuvoRun RunLevel(const std::string &name, const std::string &world, int frames, std::vector<std::string> extra = {}) {
  std::string disc = MakeDisc(name, "#start\none\n#levels\nOne:one\n", "level one\n" + world);
  return RunZuvo(disc, extra, frames);
}

// The frame of the first game line starting with `prefix`; -1 when there
// is none.
int FrameOf(const ZuvoRun &r, const std::string &prefix, int from = 0) { return e2e::FrameOf(r.game, prefix, from); }

// A brick `id` at (x, y, z) with a watch act id + 1.
std::string Watched(int id, float x, float y, float z, const std::string &inside = "", int flags = 0x12,
                    const std::string &cls = "VKBrick") {
  return "  child " + cls + " " + I(id) + "\n    flags " + I(flags) + "\n    prop VKBrick.mtx at " + cw::N(x) + " " +
         cw::N(y) + " " + cw::N(z) + "\n" + inside + "    act VKTestWatch " + I(id + 1) + "\n      flags 0x2\n    end\n  end\n";
}

bool Pos(const std::string &watchLine, float &x, float &y, float &z) {
  size_t at = watchLine.find(" pos ");
  return at != std::string::npos && std::sscanf(watchLine.c_str() + at, " pos %f %f %f", &x, &y, &z) == 3;
}

}  // namespace

// The guards die at frames 100, 200 and 300: the baby dolphin is told 2,
// then 1, then the guards are gone (0x10000) and the turtle comes out of
// its shell. The talks set 0x20000 (the first approach), 0x8 (the shark
// dolphin, sonar at frame 150) and 0x40 (the turtle song); a talk with the
// shark dolphin (sonar at frame 700) arms the jump spot, which gives 0x4
// and task 1 (the sonars come once the dolphins have swum to the player for
// the earlier talks and given control back). With the shark song the turtle switches between the dolphins
// every 20 seconds of frames (500 frames: the virtual clock runs the game
// at 25 frames a second). The storage at the level's end holds the songs
// word.
TEST(CompanionsThroughTheProgram, TheTurtleRescue) {
  cw::Rescue r;
  r.guardFrames[0] = 100;
  r.guardFrames[1] = 200;
  r.guardFrames[2] = 300;
  r.watchTurtle = true;
  auto sender = [](int id, int frame) {
    return "  child VKBrick " + I(id) + "\n    flags 0x12\n    act TRTestSeaSender " + I(id + 1) +
           "\n      flags 0x2\n" + Prop("TRTestSeaSender", "m_Kind int 1") + Prop("TRTestSeaSender", "m_idTarget id 50") +
           Prop("TRTestSeaSender", "m_nFrame int " + I(frame)) + "    end\n  end\n";
  };
  r.more = sender(110, 150) + sender(112, 700);
  ZuvoRun run = RunLevel("rescue", cw::RescueWorld(r), 2200);
  ASSERT_EQ(run.result.status, 0) << run.result.out << run.result.err;
  const std::vector<std::string> &g = run.game;
  const int two = FrameOf(run, "baby turtle 61 guards 2 "), one = FrameOf(run, "baby turtle 61 guards 1 ");
  // Out of its shell: the turtle rises (state 2).
  const int gone = FrameOf(run, "baby turtle 61 guards gone, turtle state 2 ");
  EXPECT_GE(two, 100) << Lines(g);
  EXPECT_LE(two, 102);
  EXPECT_GE(one, 200);
  EXPECT_LE(one, 202);
  EXPECT_GE(gone, 300);
  EXPECT_LE(gone, 302);
  EXPECT_GE(FrameOf(run, "baby dolphin 42 marker 46 "), one);
  // The songs word in order of its changes.
  std::vector<std::string> songs = Select(g, "songs ");
  std::vector<std::string> want = {"0x20000", "0x20008", "0x30008", "0x30048", "0x3004c"};
  ASSERT_EQ(songs.size(), want.size()) << Lines(songs);
  for (size_t i = 0; i < want.size(); i++) EXPECT_EQ(songs[i].substr(0, want[i].size()), want[i]) << songs[i];
  EXPECT_GE(FrameOf(run, "songs 0x20008"), 150);
  EXPECT_GE(Find(g, "task 1 done"), 0) << Lines(g);
  EXPECT_GE(FrameOf(run, "songs 0x3004c"), 700);
  EXPECT_GE(Find(g, "storage \"Songs\" flags 2 value " + std::to_string(0x3004c)), 0) << Lines(g);
  // The turtle: in its shell until the guards are gone, then out again.
  // The tug: to the baby dolphin, then to the shark dolphin 20 s later.
  const int baby = FrameOf(run, "baby turtle 61 tugs toward 42 "), shark = FrameOf(run, "baby turtle 61 tugs toward 52 ");
  ASSERT_GE(baby, 0) << Lines(g);
  ASSERT_GE(shark, 0) << Lines(g);
  EXPECT_EQ(shark - baby, 500);
}

// A charge sphere (the player's charge group, on a brick of its own that
// is gone after four frames) touches the fish: the fish is caught into the
// player's mouth, the fisher dolphin talks, and with the fish inside its
// box when the talk ends the fish song is learned and task 2 done; outside
// it the fish escapes and swims on, and nothing is learned.
TEST(CompanionsThroughTheProgram, TheFishingQuest) {
  for (bool inside : {true, false}) {
    SCOPED_TRACE(inside);
    cw::Fishing f;
    f.fz = 1.5f;
    f.waypoints = "0 0 0 0 0 20 20 0 20";
    f.box = inside ? "-1 -1 -2.5 1 1 -0.5" : "10 10 10 12 12 12";
    f.fishActs = "    act VKTestWatch 33\n      flags 0x2\n    end\n";
    f.more = "  child VKBrick 14\n    flags 0x812\n    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0x80000\n"
             "      prop VKPrimSphere.r real 1\n    end\n    act VKWait 15\n      flags 0x2\n" +
             Prop("VKWait", "m_FlyBack int 4") + Prop("VKWait", "m_OnEnd id 16") +
             "    end\n    act VKDestroy 16\n    end\n  end\n";
    ZuvoRun run = RunLevel(inside ? "fish_in" : "fish_out", cw::FishingWorld(f), 240);
    ASSERT_EQ(run.result.status, 0) << run.result.out << run.result.err;
    const std::vector<std::string> &g = run.game;
    const int caught = FrameOf(run, "crazy fish 31 caught ");
    ASSERT_GE(caught, 0) << Lines(g);
    // The collision pass comes after the acts: the dolphin sees the catch
    // in the next frame.
    EXPECT_EQ(FrameOf(run, "fisher dolphin 42: fish caught "), caught + 1);
    EXPECT_GE(Find(g, "dolphin 41 next dialogue 12 "), 0) << Lines(g);
    EXPECT_GE(Find(g, "talk actor 3 dialogue 12 "), 0) << Lines(g);
    const int ends = FrameOf(run, "talk actor 3 ends ");
    ASSERT_GT(ends, caught);
    if (inside) {
      const int delivered = FrameOf(run, "fisher dolphin 42: fish delivered ");
      EXPECT_GE(delivered, ends) << Lines(g);
      EXPECT_LE(delivered, ends + 1);
      EXPECT_EQ(FrameOf(run, "songs 0x1 "), delivered);
      EXPECT_GE(Find(g, "task 2 done"), 0);
    } else {
      const int escaped = FrameOf(run, "crazy fish 31 escapes toward waypoint 1 ");
      EXPECT_GE(escaped, ends) << Lines(g);
      EXPECT_LE(escaped, ends + 1);
      EXPECT_LT(Find(g, "songs "), 0);
      EXPECT_LT(Find(g, "task 2 done"), 0);
      EXPECT_GE(Find(g, "dolphin 41 next dialogue 0 "), 0);  // back to the one before the catch
      // Back in the water it swims on toward waypoint 1 (+z).
      std::vector<std::string> w = Select(g, "watch 33 frame ");
      ASSERT_GT(w.size(), 50u);
      float x0, y0, z0, x1, y1, z1;
      ASSERT_TRUE(Pos(w[w.size() - 11], x0, y0, z0));
      ASSERT_TRUE(Pos(w.back(), x1, y1, z1));
      EXPECT_GT(z1 - z0, 0.1f) << w.back();
    }
  }
}

// The placement acts and the barracuda: TRSetPos with its defaults only
// gives the player control back; TRActivate with capability 14 requests
// its no-capability object once; two bricks glued at frame 5 to an
// animated bone of a model scaled by 2 follow it and keep their distance;
// the barracuda calms its enemies when a harmful school follows the
// player (0x2 and 0x1000000) and otherwise snaps onto the player.
TEST(CompanionsThroughTheProgram, PlacementCapabilityBoneAndBarracuda) {
  for (int songs : {0x1000002, 0}) {
    SCOPED_TRACE(songs);
    auto wait = [](int id, int target) {
      return "    act VKWait " + I(id) + "\n      flags 0x2\n" + Prop("VKWait", "m_FlyBack int 5") +
             Prop("VKWait", "m_OnEnd id " + I(target)) + "    end\n";
    };
    auto glue = [](int id) {
      return "    act TRParentToBone " + I(id) + "\n" + Prop("TRParentToBone", "m_BoneTarget id 20") +
             Prop("TRParentToBone", "m_BoneNum int 14") + "    end\n";
    };
    std::string world =
        "texture skin dolphin size 16 8\nmaterial dolphin texture skin\nmesh dolphin dolphin material dolphin\n"
        "skeleton dolphin dolphin\nworld VKWorld 1\n  flags 0x12\n"
        "  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx at 0 2 -10\n  end\n" +
        cw::Player(1, 0, 0, songs) +
        "  child VKContainer 30\n    flags 0x12\n    act TRSetPos 31\n      flags 0x2\n    end\n  end\n"
        "  child VKBrick 60\n    flags 0x12\n    act TRActivate 61\n      flags 0x2\n" +
        Prop("TRActivate", "m_CapList int 14") + Prop("TRActivate", "m_ActCap id 70") +
        Prop("TRActivate", "m_ActNocap id 71") + "    end\n    act TRTestMark 70\n    end\n"
        "    act TRTestMark 71\n    end\n" + wait(62, 48) + wait(63, 49) + "  end\n"
        "  child VKSkeletonModel 20\n    flags 0x12\n    prop VKBrick.mtx at 1 2 3 0 0.5 0 2\n"
        "    prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
        "    prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n"
        "    act VKSkeletonAnim 21\n      flags 0x2\n      prop VKSkeletonAnim.m_nLast int 60\n"
        "      prop VKSkeletonAnim.m_rSpeed real 1\n      prop VKSkeletonAnim.m_nLoop int -1\n    end\n  end\n" +
        Watched(44, 4, 2, 3, glue(48)) + Watched(46, 1, 5, 3, glue(49)) +
        Watched(80, 5, 0, 0,
                "    act TRBarracuda 84\n      flags 0x2\n" + Prop("TRBarracuda", "m_DDAct id 90") +
                    Prop("TRBarracuda", "m_Range real 10") + "    end\n",
                0x52, "VKContainer") +
        "  child VKBrick 90\n    flags 0x12\n    child TRActor 91\n      flags 0x12\n"
        "      prop VKBrick.mtx at 0 0 60\n      act JQEnemyAct 92\n        flags 0x2\n" + Prop("JQEnemyAct", "m_rMinSpeed real 2", 8) +
        Prop("JQEnemyAct", "m_rMaxSpeed real 4", 8) + "      end\n    end\n  end\nend\n";
    ZuvoRun run = RunLevel(songs ? "placement_calm" : "placement_chase", world, 40);
    ASSERT_EQ(run.result.status, 0) << run.result.out << run.result.err;
    const std::vector<std::string> &g = run.game;
    int ctl1 = 0, other = 0;
    for (const std::string &m : g) {
      if (m.rfind("player message ", 0) != 0) continue;
      (m.find("player message 'CTL1'") != std::string::npos ? ctl1 : other)++;
    }
    EXPECT_EQ(ctl1, 1) << Lines(g);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(Select(g, "mark 71 in frame ").size(), 1u);
    EXPECT_TRUE(Select(g, "mark 70 in frame ").empty());
    // The glued bricks: from frame 5 on they move with the bone and keep
    // their distance (3, -3, 0) of the level.
    std::vector<std::string> a = Select(g, "watch 45 frame "), b = Select(g, "watch 47 frame ");
    ASSERT_EQ(a.size(), b.size());
    ASSERT_GT(a.size(), 30u);
    float moved = 0, x0 = 0, y0 = 0, z0 = 0;
    for (size_t i = 5; i < a.size(); i++) {
      float ax, ay, az, bx, by, bz;
      ASSERT_TRUE(Pos(a[i], ax, ay, az));
      ASSERT_TRUE(Pos(b[i], bx, by, bz));
      if (i == 5) x0 = ax, y0 = ay, z0 = az;
      moved = std::fmax(moved, std::fabs(ax - x0) + std::fabs(ay - y0) + std::fabs(az - z0));
      EXPECT_NEAR(std::sqrt((ax - bx) * (ax - bx) + (ay - by) * (ay - by) + (az - bz) * (az - bz)),
                  std::sqrt(18.0f), 0.01f)
          << a[i] << " / " << b[i];
    }
    EXPECT_GT(moved, 0.05f);
    // The barracuda.
    EXPECT_GE(FindInFrame(g, songs ? "barracuda 84 calms 1 enemies" : "barracuda 84 rouses 1 enemies", 1), 0)
        << Lines(g);
    std::vector<std::string> w = Select(g, "watch 81 frame ");
    ASSERT_FALSE(w.empty());
    float x, y, z;
    ASSERT_TRUE(Pos(w.back(), x, y, z));
    EXPECT_FLOAT_EQ(x, songs ? 5.0f : 1.0f);
  }
}

// Acts without what they need say so on a "game:" line and the run ends
// normally.
TEST(CompanionsThroughTheProgram, ActsMissingTheirPartsAreRefused) {
  std::string world =
      "world VKWorld 1\n  flags 0x12\n  child VKCamera 2\n    flags 0x32\n  end\n" + cw::Player(0, 0, 0, 0) +
      "  child VKBrick 20\n    flags 0x12\n"
      "    act TRPositByBox 21\n      flags 0x2\n    end\n"
      "    act TRParentToBone 22\n      flags 0x2\n" + Prop("TRParentToBone", "m_BoneTarget id 99") + "    end\n"
      "    act TRBabyTurtle 23\n      flags 0x2\n" + Prop("TRBabyTurtle", "m_TurtleRef id 99") + "    end\n"
      "    act TRBabyDaroder 24\n      flags 0x2\n" + Prop("TRBabyDaroder", "m_DaroderAct id 21") + "    end\n"
      "    act TRCrazyFish 25\n      flags 0x2\n    end\n"
      "    act DelfinAnim 26\n      flags 0x2\n    end\n"
      "  end\n"
      "  child TRActor 30\n    flags 0x12\n"
      "    act TRSharkDaroder 31\n      flags 0x2\n" + Prop("TRSharkDaroder", "m_DaroderAct id 99") + "    end\n"
      "    act TRFisherDaroder 32\n      flags 0x2\n" + Prop("TRFisherDaroder", "m_CrazyAct id 99") +
      Prop("TRFisherDaroder", "m_DaroderAct id 31") + "    end\n  end\n"
      "  child VKMovingModel 40\n    flags 0x12\n    act TRCrazyFish 41\n      flags 0x2\n" +
      Prop("TRCrazyFish", "m_Positions vects 0 0 0") + "    end\n  end\nend\n";
  ZuvoRun run = RunLevel("companions_refused", world, 10);
  EXPECT_EQ(run.result.status, 0) << run.result.out << run.result.err;
  const std::vector<std::string> &g = run.game;
  for (const char *line : {"TRPositByBox 21: owner is no TRFallBreakReference",
                           "TRParentToBone 22: no bone 0 on object 99: owner left in place",
                           "TRBabyTurtle 23: no turtle on 99", "TRBabyDaroder 24: no dolphin 21",
                           "TRCrazyFish 25: owner has no moving part: deactivated",
                           "DelfinAnim 26 without its creature brick: deactivated", "TRSharkDaroder 31: no dolphin 99",
                           "TRFisherDaroder 32: no fish 99", "TRFisherDaroder 32: no dolphin 31",
                           "TRCrazyFish 41: 1 waypoints: it does not swim"})
    EXPECT_EQ(Select(g, line).size(), 1u) << line << "\n" << Lines(g);
}

}  // namespace companions_test
}  // namespace
