// The map screens' camera and model acts through the program: a clipped
// model across the left border of the view drawn as the unclipped one, the
// orbit camera driven by a pad script, the check button's hold, and a
// model drawn with a screen offset.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "e2e/effectdisc.h"
#include "e2e/zuvorun.h"
#include "platform/pad/pad.h"
#include "tools/lib/padscript.h"

namespace {
namespace mapacts_test {

using namespace e2e;

namespace {

// A quad from x -40 to 4 at depth 20, well across the left border of the
// view, textured with a horizontal gradient so that cut texture
// coordinates show; with or without the clip act, watched.
std::map<int, Png> QuadShots(bool clipped, ZuvoRun &run) {
  fx::Records r;
  r.Texture("ramp", 32, 8, [](int x, int y) { return fx::Rgb{x * 8, 255 - x * 8, y * 30}; })
      .Material("ramp", "ramp")
      .Mesh("quad", fx::Quad(-40, -5, 4, 5, 0, "ramp"));
  std::string acts = (clipped ? fx::Act("JQClipModel", 11) : "") + fx::Act("VKTestWatch", 12);
  std::string world = fx::World(fx::ModelBrick(10, "quad", 0, 0, 20, "VKModel", 0x80062, acts));
  return fx::Shots(fx::Disc(clipped ? "clipped" : "unclipped", fx::Level(world, r)), {4}, 5, &run);
}

// The triangles the watched model drew in its last drawn frame.
int DrawnTris(const ZuvoRun &run) {
  int tris = -1;
  for (const std::string &l : Select(run.game, "watch 12 drawn ")) {
    int frame = 0, t = 0;
    if (std::sscanf(l.c_str(), "%d tris %d", &frame, &t) == 2) tris = t;
  }
  return tris;
}

const char kConfig[] =
    "#start\n"
    "orbit\n"
    "#loader\n"
    "orbit\n"
    "#levels\n"
    "Orbit level:orbit\n";

// The camera 2 with the orbit act (around the world origin) and a watch;
// the check button 20 waits for a hold of cross (menu confirm) for two
// frames and then activates the act 21.
const char kOrbit[] =
    "level orbit\n"
    "general\n"
    "world VKWorld 1\n"
    "  flags 0x12\n"
    "  child VKCamera 2\n"
    "    flags 0x32\n"
    "    act JQAround3dMap 3\n"
    "      flags 0x2\n"
    "    end\n"
    "    act VKTestWatch 4\n"
    "      flags 0x2\n"
    "    end\n"
    "  end\n"
    "  act JQCheckButton 20\n"
    "    flags 0x2\n"
    "    prop JQCheckButton.m_Button int 0\n"
    "    prop JQCheckButton.presstime int 2\n"
    "    prop JQCheckButton.m_OnPressed id 21\n"
    "  end\n"
    "  act VKAct 21\n"
    "  end\n"
    "end\n";

struct Pose {
  float heading, distance;
};

// The camera's heading and distance around the origin by executed frame,
// from the watch lines.
std::map<int, Pose> Poses(const ZuvoRun &run) {
  std::map<int, Pose> out;
  for (const std::string &l : Select(run.game, "watch 4 frame ")) {
    int frame = 0;
    float x = 0, y = 0, z = 0;
    if (std::sscanf(l.c_str(), "%d pos %f %f %f", &frame, &x, &y, &z) == 4)
      out[frame] = Pose{std::atan2(-x, z), std::sqrt(x * x + y * y + z * z)};
  }
  return out;
}

// The first frame from which a button word with the bits is read.
int FirstFrameWith(const ZuvoRun &run, uint32_t bits) {
  for (const std::string &l : Select(run.game, "buttons ")) {
    unsigned word = 0;
    int frame = 0;
    if (std::sscanf(l.c_str(), "0x%x in frame %d", &word, &frame) == 2 && (word & bits) == bits) return frame;
  }
  return -1;
}

}  // namespace

// Inside the view the clipped model looks as the unclipped one, pixel for
// pixel; it draws the cut mesh (each of the quad's two triangles crosses
// the border and is cut into pieces).
TEST(MapActs, AClippedModelAcrossTheLeftBorderLooksUnclipped) {
  ZuvoRun plainRun, clipRun;
  std::map<int, Png> plain = QuadShots(false, plainRun);
  std::map<int, Png> clipped = QuadShots(true, clipRun);
  const Png &a = plain[4], &b = clipped[4];
  ASSERT_EQ(a.width, 640);
  ASSERT_EQ(b.width, 640);
  // The cut runs a quarter percent inside the view's border: the first
  // column, which the unclipped quad covers, stays empty.
  int differ = 0, drawn = 0, edge = 0;
  for (int y = 0; y < a.height; y++) {
    for (int x = 1; x < a.width; x++) {
      if (!fx::Same(a, b, x, y)) differ++;
      if (fx::At(a, x, y).r + fx::At(a, x, y).g > 0) drawn++;
    }
    const fx::Rgb e = fx::At(b, 0, y);
    if (e.r + e.g + e.b > 0) edge++;
    if (y == 256) {
      EXPECT_GT(fx::At(a, 0, y).g, 0);
    }
  }
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(edge, 0);
  EXPECT_GT(drawn, 640 * 40);
  EXPECT_EQ(DrawnTris(plainRun), 2);
  EXPECT_GE(DrawnTris(clipRun), 3);
}

// A pad script drives the orbit: each frame with the stick (the direction
// pad) fully right turns the camera's heading by 0.1 radians; each frame
// with Charge (circle) held takes it 10 units further out, up to 1500.
// Cross held fires the check button (hold time 2) on the third frame it is
// read, not before.
TEST(MapActs, APadScriptDrivesTheOrbitAndTheCheckButton) {
  std::string disc = MakeDisc("orbit", kConfig, kOrbit);
  tools::PadScriptWriter script;
  script.Connect(0)
      .Buttons(0, plat::PAD_CROSS)
      .Buttons(30, 0)
      .Buttons(40, plat::PAD_RIGHT)
      .Buttons(45, 0)
      .Buttons(50, plat::PAD_CIRCLE)
      .Buttons(150, 0);
  std::string path = disc + "/pad.txt";
  ASSERT_TRUE(script.Save(path));
  ZuvoRun run = RunZuvo(disc, {"--input", path}, 160);
  ASSERT_EQ(run.result.status, 0) << run.result.out << run.result.err;

  // The check button.
  const int cross = FirstFrameWith(run, 0x2000000);
  ASSERT_GT(cross, 0) << Lines(run.game);
  std::vector<int> fired = FramesOf(run, "check button 20 fired 21 in");
  ASSERT_EQ(fired.size(), 1u) << Lines(run.game);
  EXPECT_EQ(fired[0], cross + 2);

  // The orbit: the turn frames and the zoom frames.
  std::map<int, Pose> pose = Poses(run);
  int turned = 0, zoomed = 0, capped = 0;
  for (auto it = pose.begin(); it != pose.end(); ++it) {
    auto next = std::next(it);
    if (next == pose.end() || next->first != it->first + 1) continue;
    const float dh = next->second.heading - it->second.heading;
    const float dd = next->second.distance - it->second.distance;
    // A stick at rest reads 64 of 16384: the heading creeps by 0.0004.
    if (std::fabs(dh) > 0.01f) {
      EXPECT_NEAR(dh, 0.1f, 1e-3f) << "frame " << next->first;
      turned++;
    }
    if (dd > 0.01f) {
      EXPECT_NEAR(dd, 10.0f, 0.05f) << "frame " << next->first;
      zoomed++;
    }
    if (std::fabs(next->second.distance - 1500.0f) < 0.05f) capped++;
  }
  EXPECT_EQ(turned, 5);
  EXPECT_GT(zoomed, 20);
  EXPECT_GT(capped, 5);
  EXPECT_NEAR(pose.rbegin()->second.distance, 1500.0f, 0.05f);
}

// A model with a screen offset of half the half screen is drawn 160
// pixels to the right; a model drawn after it is in its own place again.
TEST(MapActs, TheScreenOffsetOfAModelIsRestoredAfterIt) {
  fx::Records r;
  r.Texture("red", 4, 4, [](int, int) { return fx::Rgb{255, 0, 0}; })
      .Texture("green", 4, 4, [](int, int) { return fx::Rgb{0, 255, 0}; })
      .Material("red", "red")
      .Material("green", "green")
      .Mesh("upper", fx::Quad(-1, 0.5f, 1, 2.5f, 0, "red"))
      .Mesh("lower", fx::Quad(-1, -2.5f, 1, -0.5f, 0, "green"));
  std::string world = fx::World(
      fx::ModelBrick(10, "upper", 0, 0, 20, "JQModel", 0x80062, "    prop JQModel.posx real 0.5\n") +
      fx::ModelBrick(11, "lower", 0, 0, 20));
  auto shots = fx::Shots(fx::Disc("offset", fx::Level(world, r)), {4}, 5);
  const Png &p = shots[4];
  ASSERT_EQ(p.width, 640);
  auto up = fx::ScreenOf(0, 1.5f, 20), low = fx::ScreenOf(0, -1.5f, 20);
  EXPECT_GT(fx::At(p, up[0] + 160, up[1]).r, 200);
  EXPECT_LT(fx::At(p, up[0], up[1]).r, 50);
  EXPECT_GT(fx::At(p, low[0], low[1]).g, 200);
  EXPECT_LT(fx::At(p, low[0] + 160, low[1]).g, 50);
}

}  // namespace mapacts_test
}  // namespace
