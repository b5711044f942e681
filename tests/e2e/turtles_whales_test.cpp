// Turtles, the whale's drift and the biting fish through the program: a
// turtle shows its model near the camera, its impostor sprite farther off
// and nothing beyond the far plane; sonar without arguments or with dead
// handles, a charge, and a biting fish without its worm end the run
// normally; the drifting whale's first steps are (0, 0, 1/16).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "e2e/effectdisc.h"

namespace {
namespace turtles_whales_test {

using namespace e2e;
using fx::Act;
using fx::Brick;
using fx::Rgb;

namespace {

std::string AP(const std::string &cls, const std::string &text) { return "      prop " + cls + "." + text + "\n"; }

// A red cross of two squares of side 1 (in the x-y and the z-y planes,
// each wound both ways), seen whatever the turtle's heading.
MeshBody Cross(const std::string &material) {
  MeshBody m;
  m.vertices({{-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0},
              {0, 0.5f, -0.5f}, {0, 0.5f, 0.5f}, {0, -0.5f, -0.5f}, {0, -0.5f, 0.5f}});
  m.triangles({{0, 1, 2}, {1, 3, 2}, {0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {4, 6, 5}, {5, 6, 7}});
  m.uv = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 0}, {1, 0}, {0, 1}, {1, 1}};
  m.writeUV = true;
  MeshSet set;
  set.numVert = (int32_t)m.pos.size();
  set.numTri = (int32_t)m.tri.size();
  m.tset = std::vector<MeshSet>{set};
  m.mats = std::vector<GfxRef>{{"GMAT", material, ""}};
  return m;
}

fx::Records &Records(fx::Records &r) {
  return r.Texture("dark", 8, 8, [](int, int) { return Rgb{40, 40, 40}; })
      .Material("dark", "dark")
      .Mesh("backdrop", fx::Quad(-300, -300, 300, 300, 0, "dark"))
      .Texture("white", 8, 8, [](int, int) { return Rgb{220, 220, 220}; })
      .Texture("red", 8, 8, [](int, int) { return Rgb{220, 0, 0}; })
      .Material("impostor", "white")
      .Material("shell", "red")
      .Mesh("shell", Cross("shell"));
}

// A turtle at distance z in front of the camera: home 30, controller 31,
// red box model 32, white sprite 33; near plane 50, far plane 100.
std::string TurtleAt(float z) {
  std::string model = fx::ModelBrick(32, "shell", 0, 0, 0, "VKMovingModel");
  std::string sprite = "  child VK3dSprite 33\n    flags 0x32\n"
                       "    prop VK3dSprite.m_MaterialID resource GMAT \"impostor\" \"\"\n  end\n";
  std::string act = Act("TRTurtleCtrl", 31,
                        AP("TRLODAct", "m_ModelID id 32") + AP("TRLODAct", "m_SpriteID id 33") +
                            AP("TRLODAct", "m_LODFarPlane real 50") + AP("TRLODAct", "m_FarPlane real 100") +
                            AP("TRTurtleCtrl", "m_Speed real 0"));
  return Brick(30, 0, 0, z, "    prop TRHomeReference.m_HomeBox box -1 -1 -1 1 1 1\n" + act + model + sprite, 0x32,
               "TRHomeReference");
}

void Count(const Png &p, int &red, int &white) {
  red = white = 0;
  for (int y = 0; y < p.height; y++)
    for (int x = 0; x < p.width; x++) {
      Rgb c = fx::At(p, x, y);
      if (c.r > 120 && c.g < 60 && c.b < 60) red++;
      if (c.r > 120 && c.g > 120 && c.b > 120) white++;
    }
}

// A sender act (kind, target, frame) on its own brick.
std::string Sender(int id, int kind, int target, int frame) {
  return Brick(id, 0, 0, 0,
               Act("TRTestSeaSender", id + 1,
                   AP("TRTestSeaSender", "m_Kind int " + std::to_string(kind)) +
                       AP("TRTestSeaSender", "m_idTarget id " + std::to_string(target)) +
                       AP("TRTestSeaSender", "m_nFrame int " + std::to_string(frame)) +
                       AP("TRTestSeaSender", "m_Dir vect 0 0 1")));
}

}  // namespace

TEST(TurtlesThroughTheProgram, ModelNearSpriteFarNothingBeyond) {
  struct Case {
    const char *name;
    float z;
    bool model, sprite;
  };
  const Case cases[] = {{"turtlenear", 30, true, false}, {"turtlemid", 70, false, true}, {"turtlefar", 120, false, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fx::Records r;
    Records(r);
    std::string disc = fx::Disc(c.name, fx::Level(fx::World(fx::ModelBrick(9, "backdrop", 0, 0, 250) + TurtleAt(c.z)), r));
    auto shots = fx::Shots(disc, {5}, 8);
    ASSERT_EQ(shots.count(5), 1u);
    int red = 0, white = 0;
    Count(shots[5], red, white);
    EXPECT_EQ(red > 0, c.model) << red;
    EXPECT_EQ(white > 0, c.sprite) << white;
  }
}

TEST(TurtlesThroughTheProgram, BadMessagesAndAMissingWormEndTheRunNormally) {
  fx::Records r;
  Records(r);
  // The stand-in player knowing the turtle song, the turtle, sonar without
  // arguments and with dead handles at the turtle's model, a charge at it,
  // a biting fish whose worm does not exist, and a drifting whale watched.
  std::string player = "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at 0 0 20\n"
                       "    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestStandIn.m_SongsFriends int 0x40\n"
                       "    end\n  end\n";
  std::string fish = "  child TRActor 60\n    flags 0x12\n    prop VKBrick.mtx at 3 0 20\n" +
                     Act("QJFishAct", 61, AP("QJFishAct", "feregid id 99")) + "  end\n";
  std::string whale = Brick(70, 5, 6, 40, Act("JWBalna", 71) + Act("VKTestWatch", 72));
  std::string world = fx::World(player + TurtleAt(30) + Sender(40, 1, 32, 3) + Sender(42, 2, 32, 4) +
                                Sender(44, 3, 32, 5) + Sender(46, 1, 60, 6) + fish + whale);
  std::string disc = fx::Disc("seabad", fx::Level(world, r));
  ZuvoRun run = RunZuvo(disc, {}, 30);
  EXPECT_EQ(run.result.status, 0) << run.result.out << run.result.err;
  EXPECT_GE(Find(run.game, "QJFishAct 61 without its worm: deactivated"), 0) << Lines(run.game);
  EXPECT_GE(Find(run.game, "seasend 41 'SONR' to 32 kind 1 -> 0 in frame 3"), 0) << Lines(run.game);
  EXPECT_GE(Find(run.game, "seasend 43 'SONR' to 32 kind 2 -> 0 in frame 4"), 0);
  EXPECT_GE(FindInFrame(run.game, "seasend 45 'CHRG' to 32 kind 3 -> ", 5), 0);
  // The whale: (5, 6, 40) plus (0, 0, 1/16) after its first step, then the
  // second step from phase 0.02.
  std::vector<std::string> w = Select(run.game, "watch 72 frame ");
  ASSERT_GE(w.size(), 2u);
  float x = 0, y = 0, z = 0;
  ASSERT_EQ(std::sscanf(w[0].c_str(), "%*d pos %f %f %f", &x, &y, &z), 3) << w[0];
  EXPECT_NEAR(x, 5.0f, 1e-4f);
  EXPECT_NEAR(y, 6.0f, 1e-4f);
  EXPECT_NEAR(z, 40.0f + 1.0f / 16.0f, 1e-3f);  // traced to three decimals
}

}  // namespace turtles_whales_test
}  // namespace
