// Distance level of detail through the program: a group of five clones
// shows red box models near the camera, white impostor sprites farther off
// and nothing beyond the far plane; two runs draw the same picture.
#include <gtest/gtest.h>

#include <string>

#include "e2e/effectdisc.h"

namespace {
namespace lod_test {

using namespace e2e;
using fx::Act;
using fx::Brick;
using fx::ModelBrick;
using fx::Rgb;

namespace {

std::string P(const std::string &cls, const std::string &text) { return "    prop " + cls + "." + text + "\n"; }
std::string AP(const std::string &cls, const std::string &text) { return "      prop " + cls + "." + text + "\n"; }

fx::Records &Records(fx::Records &r) {
  return r.Texture("dark", 8, 8, [](int, int) { return Rgb{40, 40, 40}; })
      .Material("dark", "dark")
      .Mesh("backdrop", fx::Quad(-300, -300, 300, 300, 0, "dark"))
      .Texture("white", 8, 8, [](int, int) { return Rgb{220, 220, 220}; })
      .Texture("red", 8, 8, [](int, int) { return Rgb{220, 0, 0}; })
      .Material("impostor", "white")
      .Material("marker", "red")
      .Mesh("crate", fx::Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0, "marker"));
}

// The group brick at distance z in front of the camera: five clones in a
// 10 x 2 x 10 box centred on the line of sight, the near plane at 50 and
// the far plane at 100.
std::string GroupWorld(float z) {
  std::string proto = ModelBrick(31, "crate");
  std::string sprite = "  child VK3dSprite 32\n    flags 0x32\n" +
                       P("VK3dSprite", "m_MaterialID resource GMAT \"impostor\" \"\"") + "  end\n";
  std::string act = Act("TRMultiLODAct", 33,
                        AP("TRLODAct", "m_ModelID id 31") + AP("TRLODAct", "m_SpriteID id 32") +
                            AP("TRLODAct", "m_LODFarPlane real 50") + AP("TRLODAct", "m_FarPlane real 100") +
                            AP("TRMultiLODAct", "m_ScaleRange real 0.2"));
  std::string group = Brick(30, -5, -1, z,
                            P("TRMultiReference", "m_Number int 5") +
                                P("TRMultiReference", "m_Box box 0 0 0 10 2 10") + act + proto + sprite,
                            0x32, "TRMultiReference");
  return fx::World(ModelBrick(9, "backdrop", 0, 0, 250) + group);
}

// Pixels of the red models and of the white sprites.
void Count(const Png &p, int &red, int &white) {
  red = white = 0;
  for (int y = 0; y < p.height; y++)
    for (int x = 0; x < p.width; x++) {
      Rgb c = fx::At(p, x, y);
      if (c.r > 120 && c.g < 60 && c.b < 60) red++;
      if (c.r > 120 && c.g > 120 && c.b > 120) white++;
    }
}

}  // namespace

TEST(LevelOfDetail, NearMidAndFarGroupsThroughTheProgram) {
  struct Case {
    const char *name;
    float z;  // the group's distance; its squared distance decides
    bool models, sprites;
  };
  const Case cases[] = {{"lodnear", 30, true, false}, {"lodmid", 70, false, true}, {"lodfar", 120, false, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fx::Records r;
    Records(r);
    std::string disc = fx::Disc(c.name, fx::Level(GroupWorld(c.z), r));
    auto shots = fx::Shots(disc, {5}, 8);
    ASSERT_EQ(shots.count(5), 1u);
    int red = 0, white = 0;
    Count(shots[5], red, white);
    EXPECT_EQ(red > 0, c.models) << red;
    EXPECT_EQ(white > 0, c.sprites) << white;
    if (c.z == 70) {
      auto again = fx::Shots(fx::Disc("lodmid2", fx::Level(GroupWorld(c.z), r)), {5}, 8);
      EXPECT_EQ(again[5].rgba, shots[5].rgba);
    }
  }
}

}  // namespace lod_test
}  // namespace
