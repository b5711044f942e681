// The disc check of the level compiler: models drawn black, lights that
// light nothing, skeletons posed twice and a moray that can never bite,
// each found in a small level of its own and gone once the level is
// mended; and the demo disc of data/ passes it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/testutil.h"
#include "tools/lib/levelsource.h"

namespace {
namespace disccheck_test {

namespace {

// A level of a ball and a light over it; `body` goes into the world.
std::string Level(const std::string &body) {
  return "level check\n"
         "texture grey solid size 8 8 color 0.5 0.5 0.5\n"
         "material grey texture grey\n"
         "material plain\n"
         "mesh ball sphere radius 1 segments 8 6 material grey\n"
         "mesh plainball sphere radius 1 segments 8 6 material plain\n"
         "mesh lit sphere radius 1 segments 8 6 material grey vertexlight 2\n"
         "mesh moray chain bones 9 length 0.7 material grey\n"
         "skeleton moray chain bones 9 length 0.7 keys 60\n"
         "world VKWorld 1\n"
         "  flags 0x12\n" +
         body + "end\n";
}

// A model at (x, 0, 0); `props` are its own.
std::string Model(int id, const std::string &mesh, const std::string &props = "", float x = 0) {
  return "  child VKModel " + std::to_string(id) + "\n    flags 0x12\n    prop VKBrick.mtx at " + std::to_string(x) +
         " 0 0\n    prop VKModel.m_3dModelID resource GMDL \"" + mesh + "\" \"\"\n" + props + "  end\n";
}

// The light from above of the baked group 2, alone and over a ball 90 that
// takes it.
const std::string kSkyAlone =
    "  child VKLight 20\n    flags 0x12\n    prop VKBrick.mtx look 0 50 0 0 0 0\n"
    "    prop VKLight.m_LightType int 2\n    prop VKLight.m_Group int 2\n  end\n";
const std::string kSky = kSkyAlone + Model(90, "ball", "    prop VKModel.m_StaticLights int 2\n", -30);

// A lamp of the draw-time group 1 at (x, 3, 0), reaching 2 to `range`.
std::string Lamp(int id, float x, float range) {
  return "  child VKLight " + std::to_string(id) + "\n    flags 0x12\n    prop VKBrick.mtx at " + std::to_string(x) +
         " 3 0\n    prop VKLight.m_LightType int 0\n    prop VKLight.m_StartRange real 2\n"
         "    prop VKLight.m_EndRange real " +
         std::to_string(range) + "\n  end\n";
}

// The moray: its act, and its body with a mouth of these flags, groups and
// handler.
std::string Moray(const std::string &flags, const std::string &attack, const std::string &sensor, bool handler) {
  return "  child TRActor 30\n    flags 0x812\n    act JQMurenaAct 31\n      flags 0x2\n"
         "      prop JQMurenaAct.bonnum int 8\n    end\n"
         "    child VKSkeletonModel 32\n      flags " +
         flags +
         "\n      prop VKModel.m_3dModelID resource GMDL \"moray\" \"\"\n"
         "      prop VKModel.m_StaticLights int 2\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"moray\" \"\"\n"
         "      prim VKPrimSphere\n        prop VKPrim.m_AttackGroup int " +
         attack + "\n        prop VKPrim.m_SensorGroup int " + sensor + "\n" +
         (handler ? "        prop VKPrim.m_Handler id 31\n" : "") +
         "        prop VKPrimSphere.r real 0.5\n      end\n    end\n  end\n";
}

// A resting dolphin whose act poses model 42, which may carry a skeleton
// animation act of its own too.
std::string Friend(bool secondPoser) {
  return "  child TRActor 40\n    flags 0x812\n    act DelfinAnim 41\n      flags 0x2\n"
         "      prop DelfinAnim.model id 42\n    end\n"
         "    child VKSkeletonModel 42\n      flags 0x12\n"
         "      prop VKModel.m_3dModelID resource GMDL \"moray\" \"\"\n"
         "      prop VKModel.m_StaticLights int 2\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"moray\" \"\"\n" +
         std::string(secondPoser ? "      act VKSkeletonAnim 43\n        flags 0x2\n      end\n" : "") +
         "    end\n  end\n";
}

std::vector<std::string> Findings(const std::string &body) {
  std::vector<std::string> found;
  compile_levels(Level(body), ".", &found);
  return found;
}

std::string Joined(const std::vector<std::string> &v) {
  std::string s;
  for (const std::string &x : v) s += x + "\n";
  return s;
}

}  // namespace

// Each fault on its own: the finding names the record's line and what a
// player would see; the same level mended has none.
TEST(DiscCheck, FindsEachFaultAndNothingOnceMended) {
  const std::string baked = "    prop VKModel.m_StaticLights int 2\n";
  struct Case {
    const char *what;
    std::string faulty, mended;
    std::vector<std::string> found;
  };
  const std::vector<Case> cases = {
      {"a textured model with no colour source",
       kSky + Model(10, "ball"),
       kSky + Model(10, "ball", baked),
       {"line 24: model 10 (mesh ball) takes static light (render flag 0x800) but has no colour source"}},
      {"baked light of a group no light has",
       kSky + Model(10, "ball", "    prop VKModel.m_StaticLights int 4\n"),
       kSky + Model(10, "ball", baked),
       {"model 10 (mesh ball) takes static light"}},
      {"a draw-time lamp too far off to light the model",
       kSky + Model(10, "ball", "    prop VKModel.m_DynamicLights int 1\n") + Lamp(11, 30, 8),
       kSky + Model(10, "ball", "    prop VKModel.m_DynamicLights int 1\n") + Lamp(11, 0, 8),
       {"model 10 (mesh ball) takes static light", "light 11 (group 1) lights no model where it is placed"}},
      {"a lamp too far off, placed or in a template that acts copy",
       kSky + Lamp(11, 30, 8),
       kSky + "  child VKBrick 12\n    flags 0x2\n" + Lamp(11, 30, 8) + "  end\n",
       {"light 11 (group 1) lights no model where it is placed"}},
      {"a lamp whose model takes no draw-time light",
       kSky + Model(10, "ball", baked + "    prop VKModel.m_DynamicLights int 0\n") + Lamp(11, 0, 8),
       kSky + Model(10, "ball", baked) + Lamp(11, 0, 8),
       {"line 31: light 11 (group 1) lights no model"}},
      {"a light over models that take no static light",
       kSkyAlone + Model(10, "ball", "    prop VKModel.m_RenderSetting int 0x80062\n"),
       kSkyAlone + Model(10, "ball", baked),
       {"light 20 (group 2) lights no model"}},
      {"a skeleton posed twice", kSky + Friend(true), kSky + Friend(false),
       {"the skeleton of model 42 is posed by two acts, DelfinAnim 41 and VKSkeletonAnim 43"}},
      {"a moray outside the automatic collision", kSky + Moray("0x32", "0x200", "0x80000", true),
       kSky + Moray("0x832", "0x200", "0x80000", true),
       {"JQMurenaAct 31: its body 32 (flags 0x32) takes no part in the automatic collision"}},
      {"a moray whose bite meets none of the player's groups", kSky + Moray("0x832", "1", "0x80000", true),
       kSky + Moray("0x832", "0x10", "0x80000", true),
       {"JQMurenaAct 31: its mouth's attack groups 0x1 meet none of the player's (0x210)"}},
      {"a moray that nothing of the player's sends back", kSky + Moray("0x832", "0x200", "0x20", true),
       kSky + Moray("0x832", "0x200", "0x80020", true),
       {"JQMurenaAct 31: its mouth's sensor groups 0x20 meet none of the player's attacks"}},
      {"a moray's mouth without its handler", kSky + Moray("0x832", "0x200", "0x80000", false),
       kSky + Moray("0x832", "0x200", "0x80000", true),
       {"JQMurenaAct 31: its mouth's primitive does not name the act as its handler"}},
  };
  for (const Case &c : cases) {
    std::vector<std::string> found = Findings(c.faulty);
    EXPECT_EQ(found.size(), c.found.size()) << c.what << "\n" << Joined(found);
    for (const std::string &want : c.found) {
      bool seen = false;
      for (const std::string &f : found) seen = seen || f.find(want) != std::string::npos;
      EXPECT_TRUE(seen) << c.what << ": no \"" << want << "\" in\n" << Joined(found);
    }
    for (const std::string &f : found) EXPECT_NE(f.find("(level check)"), std::string::npos) << f;
    EXPECT_EQ(Joined(Findings(c.mended)), "") << c.what << " mended";
  }
}

// Colour sources that need no light: a mesh's own vertex light, a material
// without textures, a model drawn without static light; and a level made
// like another says its findings once.
TEST(DiscCheck, ColoursOfTheirOwnAndCopiedLevels) {
  EXPECT_EQ(Joined(Findings(kSky + Model(10, "lit") + Model(11, "plainball", "", 3) +
                            Model(12, "ball", "    prop VKModel.m_RenderSetting int 0x80062\n    "
                                              "prop VKModel.m_StaticLights int 0\n", 6) +
                            Model(13, "ball", "    prop VKModel.m_StaticLights int 2\n", 9))),
            "");
  // The ball drawn black, in the level and again in its copy, said once.
  std::vector<std::string> found;
  compile_levels(Level(kSky + Model(10, "ball")) + "level copy like check\n", ".", &found);
  ASSERT_EQ(found.size(), 1u) << Joined(found);
  EXPECT_NE(found[0].find("(level check)"), std::string::npos) << found[0];
}

// The demo disc: no model drawn black, every light lights a model, no
// skeleton posed twice, and the reef's moray can bite and be sent back.
TEST(DiscCheck, TheDemoDiscPasses) {
  std::vector<std::string> found;
  build_disc(testutil::source_dir() + "/data", testutil::scratch_dir("disccheck"), &found);
  EXPECT_EQ(Joined(found), "");
}

}  // namespace disccheck_test
}  // namespace
