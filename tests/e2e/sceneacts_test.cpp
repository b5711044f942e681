// Small creature and scene acts through the program: a vertex wave of half
// a cycle a frame flips its X displacement every frame; the touch trigger
// fires once although it is touched again after being switched off and on;
// the delayed trigger with a timer of 0 fires in the frame after the touch;
// bad data refuses with a line or is skipped, and the run ends well.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e/zuvorun.h"

namespace {
namespace sceneacts_test {

using namespace e2e;

namespace {

std::string I(int v) { return std::to_string(v); }

// A brick at (x, y, z) that takes part in the automatic collisions with a
// sphere of radius r: a sensor of group 2 told to `handler`, or an attacker
// of group 2.
std::string Touchable(int id, float x, float y, float z, float r, bool sensor, int handler,
                      const std::string &acts) {
  char at[96];
  std::snprintf(at, sizeof at, "    prop VKBrick.mtx at %g %g %g\n", x, y, z);
  return "  child VKBrick " + I(id) + "\n    flags 0x812\n" + at + acts + "    prim VKPrimSphere\n" +
         (sensor ? "      prop VKPrim.m_AttackGroup int 0\n      prop VKPrim.m_SensorGroup int 2\n"
                 : "      prop VKPrim.m_AttackGroup int 2\n      prop VKPrim.m_SensorGroup int 0\n") +
         "      prop VKPrim.m_Handler id " + I(handler) + "\n      prop VKPrimSphere.r real " + std::to_string(r) +
         "\n    end\n  end\n";
}

std::string Mover(int id, float x, float z, int act) {
  return Touchable(id, x, 0, z, 0.5f, false, 0,
                   "    act QVTestMove " + I(act) + "\n      flags 0x2\n      prop QVTestMove.m_Step vect 0 0 0.25\n"
                   "    end\n");
}

std::string Level() {
  std::string world =
      "level fx\n"
      "texture white solid size 8 8 color 1 1 1\nmaterial white texture white\n"
      "mesh flat sheet size 2 2 cells 2 2 material white\n"
      "world VKWorld 1\n  flags 0x12\n"
      "  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx at 0 5 -30\n  end\n"
      // The wave: only X moves, half a cycle a frame; the watch reads vertex 1.
      "  child VKModel 20\n    flags 0x12\n    prop VKBrick.mtx at 0 10 0\n"
      "    prop VKModel.m_3dModelID resource GMDL \"flat\" \"\"\n"
      "    act JQWaveAct 21\n      flags 0x2\n      prop JQWaveAct.xwavnum real 0.15\n"
      "      prop JQWaveAct.yampl real 0\n      prop JQWaveAct.zampl real 0\n    end\n"
      "    act VKTestWatch 22\n      flags 0x2\n      prop VKTestWatch.m_Vertex int 1\n    end\n  end\n";
  // The one-shot trigger 31 at x -20, switched off in frame 31 and on again
  // 5 frames later by the engine's activation acts; mover 40 passes it
  // before, mover 41 after.
  world += Touchable(30, -20, 0, 0, 1, true, 31,
                     "    act JXActivate 31\n      flags 0x2\n      prop JXActivate.m_actlist ints 51\n    end\n"
                     "    act TRTestMark 51\n      flags 0x0\n    end\n"
                     "    act VKActivate 60\n      flags 0x2\n      prop VKActivate.m_Timer int 30\n"
                     "      prop VKActivate.m_Deact1 id 31\n      prop VKActivate.m_Action1 id 61\n    end\n"
                     "    act VKActivate 61\n      flags 0x0\n      prop VKActivate.m_Timer int 5\n"
                     "      prop VKActivate.m_Action1 id 31\n    end\n");
  world += Mover(40, -20, -5, 45) + Mover(41, -20, -15, 46);
  // The delayed trigger 71 at x 20, timer 0, and its mover.
  world += Touchable(70, 20, 0, 0, 1, true, 71,
                     "    act CheckCollision 71\n      flags 0x2\n      prop CheckCollision.m_Activate id 52\n"
                     "      prop CheckCollision.m_Timer int 0\n    end\n"
                     "    act TRTestMark 52\n      flags 0x0\n    end\n");
  world += Mover(42, 20, -5, 47);
  return world + "end\n";
}

}  // namespace

TEST(SceneActsRun, WaveFlipsAndTriggersFireWhenTheyShould) {
  std::string disc = MakeDisc("sceneacts", "#start\nfx\n#loader\nfx\n#levels\nScene:fx\n", Level());
  ZuvoRun run = RunZuvo(disc, {}, 70);
  ASSERT_EQ(run.result.status, 0) << run.result.err;

  // The wave: X alternates around its rest value every frame, Y and Z stay.
  std::vector<float> xs, ys;
  for (const std::string &l : Select(run.game, "watch 22 frame ")) {
    float x = 0, y = 0, z = 0;
    const size_t at = l.find(" vert ");
    ASSERT_NE(at, std::string::npos) << l;
    ASSERT_EQ(std::sscanf(l.c_str() + at, " vert %f %f %f", &x, &y, &z), 3) << l;
    xs.push_back(x);
    ys.push_back(y);
  }
  ASSERT_GE(xs.size(), 60u);
  const float mid = (xs[0] + xs[1]) / 2.0f;
  for (size_t t = 0; t + 1 < xs.size(); t++) {
    EXPECT_LT((xs[t] - mid) * (xs[t + 1] - mid), 0.0f) << t;
    EXPECT_EQ(ys[t], ys[0]);
  }

  // The one-shot trigger: touched before and after its break, fired once,
  // in the frame after its first touch.
  std::vector<int> touches31;
  int first70 = -1;
  for (const std::string &l : run.game) {
    int f = testutil::stamp_of(l);
    if (l.rfind("collision ", 0) != 0 || f < 0) continue;
    if (l.find("handlers 0 31") != std::string::npos) touches31.push_back(f);
    if (l.find("handlers 0 71") != std::string::npos && first70 < 0) first70 = f;
  }
  ASSERT_FALSE(touches31.empty()) << Lines(run.game);
  EXPECT_LT(touches31.front(), 31);
  EXPECT_GT(touches31.back(), 37);
  std::vector<std::string> marks = Select(run.game, "mark 51 in frame ");
  ASSERT_EQ(marks.size(), 1u) << Lines(run.game);
  EXPECT_EQ(std::stoi(marks[0]), touches31.front() + 1);
  std::vector<std::string> fired = Select(run.states, "state frame ");
  int firings = 0;
  for (const std::string &l : fired) firings += l.find("JXActivate 31 m_state 0 -> 1") != std::string::npos;
  EXPECT_EQ(firings, 1) << Lines(run.states);

  // The delayed trigger: timer 0 fires the frame after the first touch.
  ASSERT_GT(first70, 0);
  const int mark52 = FrameOf(run.game, "mark 52 in frame");
  EXPECT_EQ(mark52, first70 + 1);
}

// Acts on owners they cannot work on, counts of nothing, ids that name
// nothing: one line for each refusal, the rest skipped, exit 0.
TEST(SceneActsRun, BadDataRefusesOrSkips) {
  std::string level =
      "level fx\nworld VKWorld 1\n  flags 0x12\n"
      "  child VKBrick 5\n    flags 0x12\n"
      "    act JQWaveAct 6\n      flags 0x2\n    end\n"
      "    act JXQuorinnakKellMasraNemJo 7\n      flags 0x2\n"
      "      prop JXQuorinnakKellMasraNemJo.bricklist ints 5 99\n      prop JXQuorinnakKellMasraNemJo.numlist ints 40\n"
      "    end\n"
      "    act SetVK3DSprite 8\n      flags 0x2\n      prop SetVK3DSprite.m_Time int 4\n    end\n"
      "    act JXVirtualChain 9\n      flags 0x2\n      prop JXVirtualChain.m_chaincount int 0\n    end\n"
      "    act JXVirtualChain 10\n      flags 0x2\n      prop JXVirtualChain.m_targetid id 98\n    end\n"
      "    act VKSetFlag 11\n      flags 0x2\n      prop VKSetFlag.m_modelID id 97\n    end\n"
      "    act CheckCollision 12\n      flags 0x2\n      prop CheckCollision.m_Activate id 96\n    end\n"
      "  end\nend\n";
  std::string disc = MakeDisc("scenebad", "#start\nfx\n#loader\nfx\n#levels\nScene:fx\n", level);
  ZuvoRun run = RunZuvo(disc, {}, 20);
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  for (const char *line : {"JQWaveAct 6: owner is no model: deactivated",
                           "JXQuorinnakKellMasraNemJo 7: owner is no skeleton model: deactivated",
                           "SetVK3DSprite 8: owner is no 3D sprite: deactivated",
                           "JXVirtualChain 9: no links: deactivated"}) {
    int n = 0;
    for (const std::string &l : run.game) n += l == line;
    EXPECT_EQ(n, 1) << line << "\n" << Lines(run.game);
  }
  EXPECT_EQ(Find(run.game, "JXVirtualChain 10"), -1);
}

}  // namespace sceneacts_test
}  // namespace
