// Reef creatures through the program: the crocodile's chase, bite, hold and
// throw; four charges, the death run into the wall and the fade; the crab's
// leap and cling; a charged seal block; bad
// data that only refuses. Every run ends with status 0.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e/zuvorun.h"
#include "support/acts/seakit.h"

namespace {
namespace reef_test {

using namespace e2e;

namespace {

std::string I(int v) { return std::to_string(v); }
std::string N(float v) { return std::to_string(v); }

const char kSkin[] =
    "texture skin dolphin size 16 8\nmaterial dolphin texture skin\nmesh croc dolphin material dolphin\n";


// The stand-in player 10/11 at (0, 0, pz) with a sphere of radius r that
// attacks in groups 0x12 and is sensed in group 16.
std::string Player(float pz, float r) {
  return "  child TRActor 10\n    flags 0x812\n    prop VKBrick.mtx at 0 0 " + N(pz) +
         "\n    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0x12\n      prop VKPrim.m_SensorGroup int 16\n"
         "      prop VKPrimSphere.r real " + N(r) + "\n    end\n"
         "    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 3\n    end\n  end\n";
}

// The crocodile 20/21 with its body 22 (skeleton "croc", two primitives).
std::string Crocodile(const std::string &props) {
  std::string prims;
  for (int i = 0; i < 2; i++)
    prims += "      prim VKPrimSphere\n        prop VKPrim.m_AttackGroup int 1\n"
             "        prop VKPrim.m_SensorGroup int 0\n        prop VKPrimSphere.r real 0.1\n      end\n";
  return "  child TRActor 20\n    flags 0x12\n    act JQCrocodile 21\n      flags 0x2\n" + props + "    end\n"
         "    child VKSkeletonModel 22\n      flags 0x812\n"
         "      prop VKModel.m_3dModelID resource GMDL \"croc\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"croc\" \"\"\n" + prims + "    end\n  end\n";
}

ZuvoRun RunReef(const std::string &name, const std::string &skel, const std::string &world, int frames) {
  std::string level = "level reef\ngeneral\n" + std::string(kSkin) + skel + "\nworld VKWorld 1\n  flags 0x12\n" +
                      "  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx look 0 40 -60 0 0 0\n  end\n" +
                      world + "end\n";
  std::string disc = MakeDisc(name, "#start\nreef\n#levels\nReef:reef\n", level);
  ZuvoRun run = RunZuvo(disc, {}, frames);
  EXPECT_EQ(run.result.status, 0) << run.result.out << run.result.err;
  return run;
}

// The state changes of one act as "A>B@F " words.
std::string Walk(const ZuvoRun &run, const std::string &cls, int act, const std::string &field) {
  std::string out;
  for (const std::string &l : run.states) {
    int f = 0, id = 0, a = 0, b = 0;
    char c[64] = {}, fl[64] = {};
    if (std::sscanf(l.c_str(), "state frame %d %63s %d %63s %d -> %d", &f, c, &id, fl, &a, &b) == 6 && c == cls &&
        id == act && fl == field)
      out += I(a) + ">" + I(b) + "@" + I(f) + " ";
  }
  return out;
}

int CountOf(const std::vector<std::string> &lines, const std::string &part) {
  int n = 0;
  for (const std::string &l : lines) n += l.find(part) != std::string::npos;
  return n;
}

}  // namespace

// The player 8 ahead: 0 -> 2 at once, 3, 5 at the grab, a 'DAMG' 1 every
// held frame, 6, the throw (message 12) at count 260, then 1.
TEST(ReefThroughTheProgram, CrocodileBitesHoldsThrows) {
  ZuvoRun run = RunReef("crocbite", "skeleton croc dolphin", Player(8, 20) + Crocodile(""), 260);
  const std::string walk = Walk(run, "JQCrocodile", 21, "state");
  int f2 = 0, f3 = 0, f5 = 0, f6 = 0, f1 = 0;
  ASSERT_EQ(std::sscanf(walk.c_str(), "0>2@%d 2>3@%d 3>5@%d 5>6@%d 6>1@%d", &f2, &f3, &f5, &f6, &f1), 5) << walk;
  EXPECT_EQ(f2, 1);
  // The bite lands once, then every hold frame bites.
  int held = 0;
  for (int f = f5 + 1; f <= f6; f++)
    held += Find(run.msgs, "msg frame " + I(f) + " 'DAMG' to 10 by 10 words 1 -> 0") >= 0;
  EXPECT_EQ(held, f6 - f5);
  const int thrown = Find(run.msgs, "msg frame " + I(f6 + 15) + " 12 to 10 by 10 words ");
  EXPECT_GE(thrown, 0) << Lines(run.msgs);
  EXPECT_EQ(CountOf(run.msgs, " 12 to 10 "), 1);
  EXPECT_GT(f1, f6 + 15);
}

// Four charges, 40 frames apart, with the player far away; the fourth hurt
// state ends in the death run: control and air off, the ram, the wall
// broken, the fade, control and air back, the crocodile gone.
TEST(ReefThroughTheProgram, CrocodileChargedToDeath) {
  std::string world = Player(300, 0.5f) +
                      Crocodile("      prop JQCrocodile.firstid id 30\n      prop JQCrocodile.falid id 40\n") +
                      "  child VKBrick 30\n    flags 0x12\n    prop VKBrick.mtx at 0 0 30\n  end\n"
                      "  child VKModel 40\n    flags 0x12\n    prop VKBrick.mtx at 0 0 45\n"
                      "    prop VKModel.m_3dModelID resource GMDL \"croc\" \"\"\n"
                      "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0\n"
                      "      prop VKPrim.m_SensorGroup int 0x800\n      prop VKPrimSphere.r real 6\n    end\n  end\n" +
                      TRTestSeaSenderText(50, 3, 20, 5, 0, "0.632456 0 0") + TRTestSeaSenderText(52, 3, 20, 10) +
                      TRTestSeaSenderText(54, 3, 20, 50) + TRTestSeaSenderText(56, 3, 20, 90) +
                      TRTestSeaSenderText(58, 3, 20, 130);
  ZuvoRun run = RunReef("crocdeath", "skeleton croc dolphin", world, 900);
  const std::string walk = Walk(run, "JQCrocodile", 21, "state");
  EXPECT_EQ(walk.find("0>7@5 "), std::string::npos) << walk;  // |v|^2 0.4: nothing
  EXPECT_NE(walk.find("0>7@10 "), std::string::npos) << walk;
  EXPECT_NE(walk.find("7>8@160 "), std::string::npos) << walk;
  EXPECT_NE(walk.find(" 8>9@"), std::string::npos) << walk;
  EXPECT_GE(Find(run.msgs, "msg frame 160 'CTL0' to 10"), 0);
  EXPECT_GE(Find(run.msgs, "msg frame 160 'AIN0' to 10"), 0);
  EXPECT_EQ(CountOf(run.msgs, "'CTL1' to 10"), 1) << Lines(run.msgs);
  EXPECT_EQ(CountOf(run.msgs, "'AIN1' to 10"), 1);
  EXPECT_GE(CountOf(run.game, "QVExplosion preset 0 brick"), 1) << Lines(run.game);
}

// The crab leaps at the player 5 above it and clings ('DAMG' 2 every frame
// after the one it clings in).
TEST(ReefThroughTheProgram, CrabLeapsAndClings) {
  std::string world =
      "  child JQGameState 5\n    flags 0x12\n    prop JQGameState.m_air ints 6\n  end\n"
      "  child VKBrick 6\n    flags 0x12\n    prop VKBrick.mtx at 0 100 0\n  end\n"
      "  child TRActor 10\n    flags 0x812\n    prop VKBrick.mtx at 0 5 0\n"
      "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0\n      prop VKPrim.m_SensorGroup int 16\n"
      "      prop VKPrimSphere.r real 1\n    end\n"
      "    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 1\n    end\n  end\n"
      "  child TRActor 20\n    flags 0x812\n"
      "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0x11\n      prop VKPrim.m_SensorGroup int 0x400\n"
      "      prop VKPrim.m_Handler id 21\n      prop VKPrimSphere.r real 0.5\n    end\n"
      "    act JQCrabAct 21\n      flags 0x2\n      prop JQCrabAct.dam real 2\n      prop JQCrabAct.animid id 22\n"
      "    end\n    act VKMtxAnim 22\n      flags 0x2\n    end\n  end\n";
  ZuvoRun run = RunReef("crabcling", "", world, 40);
  const std::string walk = Walk(run, "JQCrabAct", 21, "state");
  int f8 = 0, f6 = 0;
  ASSERT_EQ(std::sscanf(walk.c_str(), "3>8@%d 8>6@%d", &f8, &f6), 2) << walk;
  EXPECT_EQ(f8, 1);
  int bites = 0;
  for (int f = f6 + 1; f <= 40; f++) bites += Find(run.msgs, "msg frame " + I(f) + " 'DAMG' to 10 by 10 words 2") >= 0;
  EXPECT_EQ(bites, 40 - f6);
}

// A charged seal breaks its model, starts dialogue actor 2 + 5 and sets
// game-state bit 0x100000 (watched in the game state's flags).
TEST(ReefThroughTheProgram, ChargedSealExplodesAndTalks) {
  std::string world =
      "  child JQGameState 5\n    flags 0x12\n    prop JQGameState.m_firstdialact int 2\n"
      "    act VKTestWatch 8\n      flags 0x2\n      prop VKTestWatch.m_Props text \"m_flags\"\n    end\n  end\n"
      "  child VKBrick 6\n    flags 0x12\n    act TRTestDialog 7\n      flags 0x2\n    end\n  end\n" +
      Player(0, 0.1f) +
      "  child VKBrick 20\n    flags 0x12\n    prop VKBrick.mtx at 0 0 5\n"
      "    act JQPecsBlokkSzetAct 21\n      flags 0x2\n    end\n"
      "    child VKModel 22\n      flags 0x12\n      prop VKModel.m_3dModelID resource GMDL \"croc\" \"\"\n"
      "    end\n  end\n" +
      TRTestSeaSenderText(50, 3, 20, 5);
  ZuvoRun run = RunReef("seal", "", world, 30);
  EXPECT_GE(Find(run.msgs, "msg frame 5 'CHRG' to 20 by 20 "), 0) << Lines(run.msgs);
  EXPECT_GE(FindInFrame(run.game, "QVExplosion preset 0 brick", 6), 0) << Lines(run.game);
  EXPECT_NE(run.trace.find("dialog: start actor 7: 0 in frame 6"), std::string::npos);
  EXPECT_GE(Find(run.game, "watch 8 frame 5 pos 0.000 0.000 0.000 hidden 0"), 0) << Lines(run.game);
  const int before = Find(run.game, "watch 8 frame 5 ");
  const int after = Find(run.game, "watch 8 frame 7 ");
  ASSERT_GE(before, 0);
  ASSERT_GE(after, 0);
  EXPECT_NE(run.game[(size_t)before].find("m_flags=0"), std::string::npos) << run.game[(size_t)before];
  EXPECT_NE(run.game[(size_t)after].find("m_flags=1048576"), std::string::npos) << run.game[(size_t)after];
}

// Bad data only refuses: a crocodile on a 10-bone skeleton, a crab without
// its animation, a lobster without a target, a seal block without a model;
// one "game:" line each, the run ends normally.
TEST(ReefThroughTheProgram, BadDataRefuses) {
  std::string world = Player(8, 1) + Crocodile("") +
                      "  child TRActor 60\n    flags 0x12\n    act JQCrabAct 61\n      flags 0x2\n    end\n  end\n"
                      "  child TRActor 70\n    flags 0x12\n    act TRLobsterAct 71\n      flags 0x2\n    end\n"
                      "    child VKBrick 72\n      flags 0x12\n    end\n  end\n"
                      "  child VKBrick 80\n    flags 0x12\n    act JQPecsBlokkSzetAct 81\n      flags 0x2\n    end\n"
                      "  end\n" +
                      TRTestSeaSenderText(90, 3, 20, 3) + TRTestSeaSenderText(92, 3, 80, 3) +
                      TRTestSeaSenderText(94, 0, 60, 3, 1);
  ZuvoRun run = RunReef("reefbad", "skeleton croc dolphin bones 10", world, 20);
  EXPECT_GE(Find(run.game, "JQCrocodile 21: skeleton with fewer than 24 bones: deactivated"), 0) << Lines(run.game);
  EXPECT_GE(Find(run.game, "JQCrabAct 61: \"animid\" names no matrix animation: deactivated"), 0);
  EXPECT_GE(Find(run.game, "TRLobsterAct 71: \"m_idTarget\" names no brick: deactivated"), 0);
  EXPECT_GE(Find(run.game, "JQPecsBlokkSzetAct 81: no model as the first child: deactivated"), 0);
}

}  // namespace reef_test
}  // namespace
