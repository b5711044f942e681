// The player's life through the program: in the water of a level (a
// volume with its surface at height 0) the "player" trace line of every
// step ends with health, air, immunity and gifts, and the life steps name
// the sounds they play ("player sound ID volume V") and the hits taken
// ("player hurt UNITS health H").
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/zuvorun.h"
#include "support/testutil.h"

namespace {
namespace playerlife_test {

using namespace e2e;

namespace {

struct LifeStep {
  float dt = 0, y = 0, health = 0, air = 0;
  int state = 0, immunity = 0;
  unsigned gifts = 0;
};

// The steps' life values; the "player sound"/"player hurt" lines in order.
struct LifeRun {
  std::vector<LifeStep> steps;
  std::vector<std::string> events;  // each prefixed with the index of the step it came before
};

LifeRun Read(const ZuvoRun &r) {
  LifeRun out;
  for (const std::string &l : r.game) {
    if (l.rfind("player dt ", 0) == 0) {
      LifeStep s;
      float x = 0, z = 0;
      int sub = 0;
      int n = std::sscanf(l.c_str(), "player dt %f state %d/%d pos %f %f %f", &s.dt, &s.state, &sub, &x, &s.y, &z);
      size_t at = l.find(" health ");
      if (n == 6 && at != std::string::npos)
        n = std::sscanf(l.c_str() + at, " health %f air %f immunity %d gifts 0x%x", &s.health, &s.air,
                        &s.immunity, &s.gifts);
      else
        n = 0;
      EXPECT_EQ(n, 4) << l;
      out.steps.push_back(s);
    } else if (l.rfind("player sound ", 0) == 0 || l.rfind("player hurt ", 0) == 0) {
      out.events.push_back(std::to_string(out.steps.size()) + " " + l);
    }
  }
  return out;
}

// The dolphin (brick 50) in water, with a tuning brick (70) that names the
// sounds: hurt 90, yelps 92, 93, 94; `tuning` adds properties of the
// record, `more` bricks of the world.
std::string LifeLevel(const std::string &placement, const std::string &tuning, const std::string &more = "") {
  return "level first\ngeneral\nworlddim -64 -64 -64 64 64 64 8 2 8\n"
         "texture skin dolphin size 64 32\nmaterial dolphin texture skin\nmesh dolphin dolphin material dolphin\n"
         "skeleton dolphin dolphin\n"
         "world VKWorld 1\n  flags 0x12\n"
         "  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx at 0 0 -6\n  end\n"
         "  child TREnvirDef 60\n    flags 0x12\n    prop TREnvirDef.m_Range real 200\n  end\n"
         "  child DolphConfig 70\n    flags 0x12\n    prop DolphConfig.m_idsHurt id 90\n"
         "    prop DolphConfig.m_idsAirYelp id 92\n    prop DolphConfig.m_idsAirDYelp id 93\n"
         "    prop DolphConfig.m_idsAirLDYelp id 94\n" +
         tuning + "  end\n" + more + "  child TRPlayer 50\n    flags 0x12\n    prop VKBrick.mtx " + placement +
         "\n    act TREnvirFX 53\n      flags 0x2\n    end\n"
         "    act DolphCtrl 51\n      flags 0x2\n      prop DolphCtrl.m_idCfg id 70\n    end\n"
         "    child VKSkeletonModel 52\n      flags 0x12\n"
         "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n    end\n  end\nend\n";
}

LifeRun RunLevel(const std::string &name, const std::string &level, int frames) {
  std::string disc = MakeDisc(name, "#start\nfirst\n#levels\nFirst:first\n", level);
  ZuvoRun r = RunZuvo(disc, {}, frames);
  EXPECT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  return Read(r);
}

int Count(const std::vector<std::string> &events, const std::string &tail) {
  int n = 0;
  for (const std::string &e : events)
    n += e.size() >= tail.size() && e.compare(e.size() - tail.size(), tail.size(), tail) == 0;
  return n;
}

}  // namespace

// Resting 5 under the surface with 2 seconds of air: the air falls
// 100 / 2 per second of frame time each step, one warning each as it
// passes 50, 25, 10 and 5; once it is gone health falls 0.25 a step with
// an alarm (the hurt sound) when the air runs out and as health passes 75,
// 50 and 25.
TEST(PlayerLife, AirRunsOutFiveDeep) {
  LifeRun r = RunLevel("life_air", LifeLevel("at 0 -5 0", "    prop DolphConfig.m_AirCapacity real 2\n"), 360);
  const std::vector<LifeStep> &s = r.steps;
  ASSERT_GT(s.size(), 340u);
  size_t out = 0;
  for (size_t i = 1; i < s.size() && !out; i++) {
    ASSERT_LT(s[i].y, -1.5f) << i;  // still deep
    if (s[i - 1].air > 0 && s[i].air > 0) {
      EXPECT_NEAR(s[i - 1].air - s[i].air, s[i].dt / 30 * 50, 1e-3) << i;
      EXPECT_EQ(s[i].health, 100.0f) << i;
    }
    if (s[i].air == 0) out = i;
  }
  ASSERT_GT(out, 0u);
  for (size_t i = out + 1; i < s.size(); i++) EXPECT_FLOAT_EQ(s[i - 1].health - s[i].health, 0.25f) << i;
  EXPECT_EQ(Count(r.events, "player sound 92 volume 1000"), 1) << Lines(r.events);
  EXPECT_EQ(Count(r.events, "player sound 93 volume 1000"), 1) << Lines(r.events);
  EXPECT_EQ(Count(r.events, "player sound 94 volume 1000"), 2) << Lines(r.events);
  EXPECT_EQ(Count(r.events, "player sound 90 volume 1000"), 4) << Lines(r.events);
  EXPECT_LT(s.back().health, 25.0f);
}

// Above the surface the dolphin breathes: after a message act took half
// its air away ('AIRF' -50), each step with the blowhole above the water
// gives back 4 for each 1/30 s of frame time.
TEST(PlayerLife, AirRefillsAtTheSurface) {
  const std::string drain =
      "  child VKBrick 80\n    flags 0x12\n    prop VKBrick.mtx at 0 2 0\n"
      "    act JQMsgAct 81\n      flags 0x2\n      prop JQMsgAct.m_type int 1\n"
      "      prop JQMsgAct.m_msg int 0x41495246\n      prop JQMsgAct.m_data real -50\n"
      "      prop JQMsgAct.m_haltcycles int 1000\n    end\n"
      "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 0x10\n      prop VKPrim.m_Handler id 81\n"
      "      prop VKPrimSphere.r real 3\n    end\n"
      "  end\n";
  LifeRun r = RunLevel("life_refill", LifeLevel("at 0 2 0", "", drain), 40);
  const std::vector<LifeStep> &s = r.steps;
  ASSERT_GT(s.size(), 30u);
  int rising = 0;
  for (size_t i = 1; i < s.size(); i++) {
    if (s[i].air > s[i - 1].air && s[i].air < 100) {
      EXPECT_GT(s[i].y, 0.0f) << i;
      EXPECT_NEAR(s[i].air - s[i - 1].air, 4 * s[i].dt, 1e-4) << i;
      rising++;
    }
  }
  EXPECT_GT(rising, 5);
}

// A message act that sends 'DAMG' 1 to the creature touching its sphere
// (every 5 frames while touched): 100 becomes 87.5 with the hurt sound,
// the two sends inside the 12 immunity frames change nothing, the next
// takes 12.5 again.
TEST(PlayerLife, TouchingADamageActHurtsOnceInTheImmunity) {
  const std::string hurter =
      "  child VKBrick 80\n    flags 0x12\n    prop VKBrick.mtx at 0 -5 0\n"
      "    act JQMsgAct 81\n      flags 0x2\n      prop JQMsgAct.m_type int 1\n"
      "      prop JQMsgAct.m_msg int 0x44414D47\n      prop JQMsgAct.m_data real 1\n"
      "      prop JQMsgAct.m_haltcycles int 5\n    end\n"
      "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 0x10\n      prop VKPrim.m_Handler id 81\n"
      "      prop VKPrimSphere.r real 3\n    end\n"
      "  end\n";
  LifeRun r = RunLevel("life_damage", LifeLevel("at 0 -5 0", "", hurter), 60);
  std::vector<std::string> hurts;
  for (const std::string &e : r.events)
    if (e.find("player hurt") != std::string::npos) hurts.push_back(e);
  ASSERT_GE(hurts.size(), 3u) << Lines(r.events);
  int first = 0, second = 0, third = 0;
  ASSERT_EQ(std::sscanf(hurts[0].c_str(), "%d", &first), 1);
  ASSERT_EQ(std::sscanf(hurts[1].c_str(), "%d", &second), 1);
  ASSERT_EQ(std::sscanf(hurts[2].c_str(), "%d", &third), 1);
  EXPECT_NE(hurts[0].find("player hurt 1.0000 health 87.5000"), std::string::npos) << hurts[0];
  EXPECT_NE(hurts[1].find("player hurt 1.0000 health 75.0000"), std::string::npos) << hurts[1];
  EXPECT_EQ(second - first, 15) << Lines(r.events);
  EXPECT_EQ(third - second, 15) << Lines(r.events);
  EXPECT_EQ(Count(r.events, "player sound 90 volume 1000"), (int)hurts.size());
  // The trace line shows the immunity running down after each hit.
  ASSERT_LT((size_t)first, r.steps.size());
  EXPECT_EQ(r.steps[first].immunity, 11);
  EXPECT_EQ(r.steps[first].health, 87.5f);
}

}  // namespace playerlife_test
}  // namespace
