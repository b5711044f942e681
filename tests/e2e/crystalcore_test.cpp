// The crystal-core stage through the program: two shells about a core,
// each struck on its panel 0 in frame 5; once both panels are open the
// core's rays shine through the common hole, drawn at its two angles on
// the side of the hole; before that no ray is drawn. Two runs agree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "e2e/effectdisc.h"

namespace {
namespace crystalcore_test {

using namespace e2e;
using fx::Act;
using fx::Rgb;

namespace {

std::string I(int v) { return std::to_string(v); }

bool Red(const Rgb &c) { return c.r > 120 && c.g < 60 && c.b < 60; }

void Records(fx::Records &r) {
  r.Texture("red", 8, 8, [](int, int) { return Rgb{220, 0, 0}; })
      .Material("red", "red")
      .Texture("grey", 8, 8, [](int, int) { return Rgb{90, 90, 90}; })
      .Material("grey", "grey")
      // A ray: a bar along its own x axis from the core outward.
      .Mesh("ray", fx::Quad(0, -0.4f, 24, 0.4f, 0, "red"))
      .Mesh("panel", fx::Quad(-0.8f, -0.8f, 0.8f, 0.8f, 0, "grey"));
}

std::string Model(int id, const std::string &mesh, float x, float z, const std::string &more = "", int flags = 0x12) {
  char head[256];
  std::snprintf(head, sizeof head,
                "  child VKModel %d\n    flags 0x%x\n    prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 %g 0 %g\n"
                "    prop VKModel.m_3dModelID resource GMDL \"%s\" \"\"\n    prop VKModel.m_RenderSetting int %d\n",
                id, flags, x, z, mesh.c_str(), 0x80062);
  return head + more + "  end\n";
}

// A shell brick with its act, twelve small panels on a ring of radius r
// (sensed by crystals) and its burst brick.
std::string Shell(int id, float r) {
  std::string s = "  child TRActor " + I(id) + "\n    flags 0x12\n" +
                  Act("QVDoomsDayAct", id + 1,
                      "      prop QVDoomsDayAct.m_scalex real 1\n      prop QVDoomsDayAct.m_scaley real 1\n"
                      "      prop QVDoomsDayAct.m_scalez real 1\n",
                      0);
  for (int i = 0; i < 12; i++) {
    const float a = (float)i * 3.14159265f / 6.0f;
    s += Model(id + 10 + i, "panel", r * std::cos(a), r * std::sin(a),
               "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 0x8000\n"
               "      prop VKPrimSphere.r real 1\n    end\n");
  }
  return s + "  child VKBrick " + I(id + 22) + "\n    flags 0x110\n  end\n  end\n";
}

std::string CoreWorld() {
  std::string core = "  child VKBrick 100\n    flags 0x12\n    prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 0 0 60\n" +
                     Act("QVOrigoAct", 101);
  core += "  child VKFog 110\n    flags 0x12\n    prop VKFog.m_FogStart real 500\n    prop VKFog.m_FogEnd real 1000\n"
          "  end\n  child VKFog 111\n    flags 0x12\n  end\n";
  core += "  child VKBrick 120\n    flags 0x12\n";
  for (int i = 0; i < 12; i++) core += Model(121 + i, "ray", 0, 0, "", 0x112);
  core += "  end\n" + Shell(200, 12) + Shell(300, 18) + Shell(400, 24);
  core += "  child VKBrick 500\n    flags 0x12\n  end\n  child VKBrick 600\n    flags 0x12\n  end\n"
          "  child VKBrick 700\n    flags 0x110\n  end\n  child VKBrick 800\n    flags 0x12\n  end\n  end\n";
  const std::string rock = "      prop TRTestSend.m_nFrame int 5\n      prop TRTestSend.m_Code text \"ROCK\"\n";
  core += fx::Brick(900, 0, 0, 0,
                    Act("TRTestSend", 901, rock + "      prop TRTestSend.m_Target id 200\n"
                                                  "      prop TRTestSend.m_Object id 210\n") +
                        Act("TRTestSend", 902, rock + "      prop TRTestSend.m_Target id 300\n"
                                                      "      prop TRTestSend.m_Object id 310\n"));
  return fx::World(core);
}

// The red pixels, and how many of them lie right of the column cx.
int RedPixels(const Png &p, int cx, int &right) {
  int n = 0;
  right = 0;
  for (int y = 0; y < p.height; y++)
    for (int x = 0; x < p.width; x++)
      if (Red(fx::At(p, x, y))) {
        n++;
        if (x > cx) right++;
      }
  return n;
}

}  // namespace

TEST(CrystalCore, RaysShineThroughTheAlignedHole) {
  fx::Records r;
  Records(r);
  std::vector<uint8_t> level = fx::Level(CoreWorld(), r);
  ZuvoRun run;
  auto shots = fx::Shots(fx::Disc("crystalcore", level), {3, 12}, 14, &run);
  auto again = fx::Shots(fx::Disc("crystalcore2", level), {3, 12}, 14);
  EXPECT_EQ(Select(run.game, "send ROCK to 200 in frame 5").size(), 1u) << Lines(run.game);
  EXPECT_EQ(Select(run.game, "QVDoomsDayAct 301 panel 0 opens in frame 5").size(), 1u);
  const int cx = fx::ScreenOf(0, 0, 60)[0];
  int right = 0;
  EXPECT_EQ(RedPixels(shots[3], cx, right), 0);
  // The common hole of panel 0 lies about the core's +x axis: both rays
  // stretch to the right of the core.
  const int n = RedPixels(shots[12], cx, right);
  EXPECT_GT(n, 200);
  EXPECT_GT(right, n * 9 / 10) << n << " " << right;
  EXPECT_EQ(shots[12].rgba, again[12].rgba);
}

}  // namespace crystalcore_test
}  // namespace
