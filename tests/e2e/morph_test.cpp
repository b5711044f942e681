// The transformation effect through the program: the sparkle cloud drawn
// from the effect's frames, the same pictures in two runs, and control
// given back when a show without a control act ends.
#include <gtest/gtest.h>

#include <string>

#include "e2e/effectdisc.h"
#include "e2e/zuvorun.h"

namespace {
namespace morph_test {

using e2e::Lines;
using e2e::Png;
using e2e::Select;
using e2e::ZuvoRun;
using fx::Rgb;

bool Red(const Rgb &c) { return c.r > 120 && c.g < 60 && c.b < 60; }

int RedCount(const Png &p) {
  int n = 0;
  for (int y = 0; y < p.height; y++)
    for (int x = 0; x < p.width; x++)
      if (Red(fx::At(p, x, y))) n++;
  return n;
}

std::string P(const std::string &cls, const std::string &text) { return "      prop " + cls + "." + text + "\n"; }

// The player 10 (stand-in 11, its dolphin model 12) 20 ahead of the camera;
// the sparkle meshes 40..42 and the form 31 on 30, all hidden; the red
// sparkle sprite 43; the sphere brick 44; a fake change 45 on 46 that
// starts with the level. Every sparkle mesh is a grid of 23 x 23 points
// (529, of which the effect uses 492).
std::string MorphLevel(fx::Records &r) {
  r.Texture("red", 8, 8, [](int, int) { return Rgb{220, 0, 0}; })
      .Material("red", "red")
      .Texture("grey", 8, 8, [](int, int) { return Rgb{90, 90, 90}; })
      .Material("grey", "grey")
      .Mesh("ball", fx::Grid(22, "grey", -2.2f, -2.2f, 0.2f));
  auto hidden = [](int id, const std::string &inside = "") {
    return "  child VKModel " + std::to_string(id) + "\n    flags 0x112\n"
           "    prop VKModel.m_3dModelID resource GMDL \"ball\" \"\"\n" + inside + "  end\n";
  };
  std::string w =
      "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 0 0 20\n"
      "    child VKModel 12\n      flags 0x12\n      prop VKModel.m_3dModelID resource GMDL \"ball\" \"\"\n    end\n"
      "    act VKTestStandIn 11\n      flags 0x2\n    end\n  end\n"
      "  child VKBrick 30\n    flags 0x12\n" + hidden(31) + "  end\n" + hidden(40) + hidden(41) + hidden(42) +
      "  child VK3dSprite 43\n    flags 0x112\n    prop VK3dSprite.m_MaterialID resource GMAT \"red\" \"\"\n  end\n"
      "  child VKBrick 44\n    flags 0x112\n  end\n"
      "  child VKBrick 46\n    flags 0x12\n    act MorphEffect 45\n      flags 0x2\n" +
      P("MorphEffect", "m_FirstID id 40") + P("MorphEffect", "m_OtherID id 41") + P("MorphEffect", "m_SphereID id 42") +
      P("MorphEffect", "m_RealOID id 31") + P("MorphEffect", "m_FxSphereID id 44") +
      P("MorphEffect", "m_SpriteID id 43") + P("MorphEffect", "m_SphereRad real 0.6") +
      P("MorphEffect", "m_SpriteMax real 0.15") + P("MorphEffect", "m_SpriteInc real 0.03") +
      P("MorphEffect", "m_SphereMax real 1") + P("MorphEffect", "m_SphereInc real 1.1") +
      P("MorphEffect", "m_ParticleStartSpeed real 0.05") + P("MorphEffect", "m_ParticleAccel real 1.15") +
      P("MorphEffect", "m_FakeMorph int 1") + "    end\n  end\n";
  return fx::World(w);
}

TEST(MorphThroughTheProgram, SparkleCloudAndControlBack) {
  fx::Records r;
  const std::string text = MorphLevel(r);
  std::vector<uint8_t> level = fx::Level(text, r);
  ZuvoRun run;
  auto shots = fx::Shots(fx::Disc("morph", level), {8, 30}, 200, &run);
  auto again = fx::Shots(fx::Disc("morph2", level), {8, 30}, 200);
  ASSERT_EQ(run.result.status, 0) << run.result.out << run.result.err;
  EXPECT_EQ(Select(run.game, "MorphEffect 45 starts, direction 0").size(), 1u) << Lines(run.game);
  EXPECT_EQ(Select(run.game, "MorphEffect 45 ends").size(), 1u);
  EXPECT_EQ(Select(run.game, "player message 'CTL1'").size(), 1u);
  // The sparkles: a cloud of many small red sprites.
  EXPECT_GT(RedCount(shots[8]), 400);
  EXPECT_GT(RedCount(shots[30]), 400);
  EXPECT_EQ(shots[8].rgba, again[8].rgba);
  EXPECT_EQ(shots[30].rgba, again[30].rgba);
}

}  // namespace morph_test
}  // namespace
