// Sea life through the program: a fish school, a jellyfish group with a
// zero placement box, a ray and a manta in one level with the stand-in
// player; the school's fish are drawn as models near the camera; pulses
// without an argument block, with dead handles and with a charge reach the
// creatures; the run ends normally and two runs draw the same pictures.
#include <gtest/gtest.h>

#include <string>

#include "e2e/effectdisc.h"

namespace {
namespace sealife_test {

using namespace e2e;
using fx::Act;
using fx::Brick;
using fx::ModelBrick;
using fx::Rgb;

namespace {

std::string P(const std::string &cls, const std::string &text) { return "    prop " + cls + "." + text + "\n"; }
std::string AP(const std::string &cls, const std::string &text) { return "      prop " + cls + "." + text + "\n"; }

std::string SphereText(float r, int attack, int sensor) {
  return "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int " + std::to_string(attack) +
         "\n      prop VKPrim.m_SensorGroup int " + std::to_string(sensor) + "\n      prop VKPrimSphere.r real " +
         std::to_string(r) + "\n    end\n";
}

fx::Records &Records(fx::Records &r) {
  return r.Texture("white", 8, 8, [](int, int) { return Rgb{220, 220, 220}; })
      .Texture("red", 8, 8, [](int, int) { return Rgb{220, 0, 0}; })
      .Material("impostor", "white")
      .Material("fish", "red")
      .Mesh("fish", fx::Quad(-0.3f, -0.3f, 0.3f, 0.3f, 0, "fish"));
}

std::string Sprite(int id) {
  return "  child VK3dSprite " + std::to_string(id) + "\n    flags 0x32\n" +
         P("VK3dSprite", "m_MaterialID resource GMAT \"impostor\" \"\"") + "  end\n";
}

std::string Lod(const std::string &cls, int id, int model, int sprite, const std::string &more) {
  return Act(cls, id,
             AP("TRLODAct", "m_ModelID id " + std::to_string(model)) +
                 AP("TRLODAct", "m_SpriteID id " + std::to_string(sprite)) + more);
}

std::string Sender(int id, int kind, int target, int frame) {
  return Brick(id, 0, 0, 0,
               Act("TRTestSeaSender", id + 1,
                   AP("TRTestSeaSender", "m_Kind int " + std::to_string(kind)) +
                       AP("TRTestSeaSender", "m_idTarget id " + std::to_string(target)) +
                       AP("TRTestSeaSender", "m_nFrame int " + std::to_string(frame))),
               0x12);
}

// The school (group 30, act 33, body 35) 15 ahead; the jellyfish group
// (40) with a zero placement box; a ray (50) and a manta (70) farther off;
// the stand-in player (10) with the fish song; the senders.
std::string SeaWorld() {
  std::string school = Brick(
      30, 0, 0, 15,
      P("TRMultiReference", "m_Number int 8") + P("TRMultiReference", "m_Box box -2 -1 -2 2 1 2") +
          P("TRFishReference", "m_HomeBox box -6 -3 -6 6 3 6") +
          Lod("TRFishCtrl", 33, 31, 32, AP("TRFishCtrl", "m_GroupID id 35") + AP("TRFishCtrl", "m_Damage real 2")) +
          ModelBrick(31, "fish", 0, 0, 0, "VKModel", 0x80062, SphereText(0.3f, 0, 0x80010)) + Sprite(32) +
          Brick(35, 0, 0, 0, SphereText(1, 0, 1), 0x32, "VKMovingModel"),
      0x32, "TRFishReference");
  std::string jelly =
      Brick(40, 6, 0, 25,
            P("TRMultiReference", "m_Number int 3") + Lod("TRJellyCtrl", 43, 41, 42, "") +
                ModelBrick(41, "fish", 0, 0, 0, "VKMovingModel") + Sprite(42),
            0x32, "TRMultiReference");
  std::string ray = Brick(50, -8, -2, 40,
                          Lod("TRRayCtrl", 53, 51, 52, "") + ModelBrick(51, "fish", 0, 0, 0, "VKMovingModel") +
                              Sprite(52),
                          0x32, "TRRayReference");
  std::string manta = Brick(70, 8, 2, 40,
                            P("TRHomeReference", "m_HomeBox box -5 -1 -5 5 1 5") + Lod("TRMantaCtrl", 73, 71, 72, "") +
                                ModelBrick(71, "fish", 0, 0, 0, "VKMovingModel") + Sprite(72),
                            0x32, "TRHomeReference");
  std::string player = "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at 0 0 -5\n"
                       "    act VKTestStandIn 11\n      flags 0x2\n"
                       "      prop VKTestStandIn.m_SongsFriends int 0x11\n    end\n  end\n";
  return fx::World(player + school + jelly + ray + manta + Sender(80, 1, 35, 5) + Sender(82, 2, 35, 6) +
                   Sender(84, 2, 51, 7) + Sender(86, 1, 71, 8) + Sender(88, 3, 41, 9) + Sender(90, 0, 35, 10));
}

int Red(const Png &p) {
  int red = 0;
  for (int y = 0; y < p.height; y++)
    for (int x = 0; x < p.width; x++) {
      Rgb c = fx::At(p, x, y);
      if (c.r > 120 && c.g < 60 && c.b < 60) red++;
    }
  return red;
}

}  // namespace

TEST(SeaLifeRun, CreaturesTakePulsesAndChargesAndTheRunEndsWell) {
  fx::Records r;
  Records(r);
  const std::string world = SeaWorld();
  ZuvoRun run;
  auto a = fx::Shots(fx::Disc("sealife", fx::Level(world, r)), {12, 40}, 41, &run);
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  for (const char *line : {"seasend 81 'SONR' to 35 kind 1 -> 0 in frame 5",
                           "seasend 83 'SONR' to 35 kind 2 -> 0 in frame 6",
                           "seasend 85 'SONR' to 51 kind 2 -> 0 in frame 7",
                           "seasend 87 'SONR' to 71 kind 1 -> 0 in frame 8",
                           "seasend 91 'SONR' to 35 kind 0 -> 0 in frame 10"})
    EXPECT_NE(Find(run.game, line), -1) << line << "\n" << Lines(run.game);
  EXPECT_EQ(Find(run.game, "TRFishCtrl 33 without"), -1);
  // The school's fish are drawn as red models.
  EXPECT_GT(Red(a[12]), 50);
  auto b = fx::Shots(fx::Disc("sealife2", fx::Level(world, r)), {12, 40}, 41);
  EXPECT_EQ(a[12].rgba, b[12].rgba);
  EXPECT_EQ(a[40].rgba, b[40].rgba);
}

}  // namespace sealife_test
}  // namespace
