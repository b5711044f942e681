// The effect services and effects through the program: particle emitters,
// rings and trails, the scene acts, contour shadows and the sonar map on
// fixture discs, read from their trace lines and pictures; two runs agree;
// bad data runs to its end.
#include <gtest/gtest.h>

#include <cstdio>
#include <array>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "e2e/effectdisc.h"

namespace {
namespace fxservice_test {

using namespace e2e;
using fx::Act;
using fx::Brick;
using fx::ModelBrick;
using fx::Rgb;

namespace {

std::string Prop(const std::string &cls, const std::string &text) { return "      prop " + cls + "." + text + "\n"; }
std::string BrickProp(const std::string &cls, const std::string &text) { return "    prop " + cls + "." + text + "\n"; }

fx::Records &Textures(fx::Records &r) {
  return r.Texture("dark", 8, 8, [](int, int) { return Rgb{40, 40, 40}; })
      .Material("dark", "dark")
      .Mesh("backdrop", fx::Quad(-300, -300, 300, 300, 0, "dark"))
      .Texture("white", 8, 8, [](int, int) { return Rgb{220, 220, 220}; })
      .Texture("red", 8, 8, [](int, int) { return Rgb{220, 0, 0}; })
      .Texture("green", 8, 8, [](int, int) { return Rgb{0, 220, 0}; })
      .Texture("blue", 8, 8, [](int, int) { return Rgb{0, 0, 220}; })
      .Material("spark", "white")
      .Material("marker", "red")
      .Material("map", "blue");
}

int Distinct(const Png &p) {
  std::set<uint32_t> c;
  for (uint32_t v : p.rgba)
    if (v & 0xFFFFFF) c.insert(v & 0xFFFFFF);
  return (int)c.size();
}

// An emitter box with its act and its particle sprite.
std::string Emitter(int id, float x, const std::string &actProps, const std::string &spriteProps,
                    const std::string &more = "") {
  std::string sprite = "  child TR3dSprite " + std::to_string(id + 2) + "\n    flags 0x32\n" +
                       BrickProp("VK3dSprite", "m_MaterialID resource GMAT \"spark\" \"\"") +
                       BrickProp("VK3dSprite", "m_Scale real 0.6") + spriteProps + "  end\n";
  return Brick(id, x, 0, 30,
               BrickProp("TREmitterBox", "m_X real 2") + BrickProp("TREmitterBox", "m_Y real 2") +
                   BrickProp("TREmitterBox", "m_Z real 0.5") + BrickProp("TREmitterBox", "m_Strength real 0.6") +
                   Act("TREmitter", id + 1, actProps) + more + sprite,
               0x32, "TREmitterBox");
}

// A dark wall far behind everything.
std::string Backdrop() { return ModelBrick(9, "backdrop", 0, 0, 150); }

std::string EmitterWorld() {
  return fx::World(Backdrop() +
      Emitter(10, -2, "", BrickProp("TR3dSprite", "m_Rate real 0.5") + BrickProp("TR3dSprite", "m_LifePeriod int 10") +
                              BrickProp("TR3dSprite", "m_DeathPeriod int 20")) +
      Emitter(20, 6, Prop("TREmitter", "m_Period int 3") + Prop("TREmitter", "m_destroy int 1"),
              BrickProp("TR3dSprite", "m_BornPeriod int 10") + BrickProp("TR3dSprite", "m_LifePeriod int 20") +
                  BrickProp("TR3dSprite", "m_DeathPeriod int 30"),
              Act("VKTestWatch", 24)));
}

}  // namespace

// --- particle emitters ------------------------------------------------------------------------

TEST(EffectServices, EmittersBirthByRateFadeAndDeleteTheirBox) {
  fx::Records r;
  Textures(r);
  ZuvoRun run;
  auto shots = fx::Shots(fx::Disc("fxemit", fx::Level(EmitterWorld(), r)), {40}, 90, &run);
  // Half rate: a birth on every second frame.
  std::vector<int> births = FramesOf(run, "TR3dSprite 12 birth");
  ASSERT_GE(births.size(), 20u) << Lines(run.game);
  for (size_t i = 1; i < births.size(); i++) EXPECT_EQ(births[i] - births[i - 1], 2);
  // Three frames of emission; the box goes 60 frames after the last one.
  std::vector<int> other = FramesOf(run, "TR3dSprite 22 birth");
  ASSERT_EQ(other.size(), 3u);
  std::vector<int> end = FramesOf(run, "TREmitter 21 deletes its box");
  ASSERT_EQ(end.size(), 1u);
  EXPECT_EQ(end[0] - other.back(), 60);
  std::vector<int> watched = FramesOf(run, "watch 24");
  ASSERT_FALSE(watched.empty());
  EXPECT_LE(watched.back(), end[0] + 1);
  // Particles at several stages of their fades: several shades.
  EXPECT_GE(Distinct(shots[40]), 3);
}

// --- rings and trails -------------------------------------------------------------------------

namespace {

std::string RingTrailWorld() {
  return fx::World(
      Brick(30, -4, 2, 20,
            Act("QVRingAct", 31, Prop("QVRingAct", "m_MaterialID resource GMAT \"spark\" \"\"")) +
                Act("VKTestWatch", 32, Prop("VKTestWatch", "m_Child int 1"))) +
      Brick(40, -20, -3, 40,
            Act("QVTestMove", 41, Prop("QVTestMove", "m_Step vect 1 0 0")) +
                Act("QVTraceLineAct", 42, Prop("QVTraceLineAct", "m_colorR real 1"))) +
      Brick(50, 0, 0, 0,
            Act("QVActivator", 51, Prop("QVActivator", "m_delay int 40") + Prop("QVActivator", "m_tokillafterdelay ints 40"))));
}

struct Drop {
  int frame, segments, visible;
};

std::vector<Drop> Drops(const ZuvoRun &r) {
  std::vector<Drop> out;
  for (const std::string &l : r.game) {
    Drop d{};
    int id = 0;
    if (std::sscanf(l.c_str(), "QVTraceLine %d drop segments %d visible %d in frame %d", &id, &d.segments,
                    &d.visible, &d.frame) == 4)
      out.push_back(d);
  }
  return out;
}

}  // namespace

TEST(EffectServices, RingsAndATrailThatGrowsAndDies) {
  fx::Records r;
  Textures(r);
  ZuvoRun run;
  std::string disc = fx::Disc("fxring", fx::Level(RingTrailWorld(), r));
  auto shots = fx::Shots(disc, {20}, 90, &run);
  EXPECT_GE(Find(run.game, "QVRingAct 31 ring"), 0) << Lines(run.game);
  EXPECT_NE(Lines(Select(run.game, "QVRingAct 31 ring")).find("vertices 27 triangles 32"), std::string::npos);
  EXPECT_GE(Find(run.game, "watch 32 drawn 2 tris 32 visible 32"), 0);
  // A segment per drop from the second drop, up to 15.
  std::vector<Drop> drops = Drops(run);
  ASSERT_GE(drops.size(), 30u);
  EXPECT_EQ(drops[0].visible, 0);
  EXPECT_EQ(drops[1].visible, 1);
  EXPECT_EQ(drops[16].visible, 15);
  EXPECT_EQ(drops[17].visible, 15);
  // A drop every second frame; the frame of the release builds nothing.
  int longer = 0;
  for (size_t i = 1; i < drops.size(); i++) {
    int gap = drops[i].frame - drops[i - 1].frame;
    EXPECT_TRUE(gap == 2 || gap == 3) << gap;
    longer += gap == 3;
  }
  EXPECT_EQ(longer, 1);
  // The brick is deleted: one segment less per drop, gone after 16.
  int dying = -1;
  for (size_t i = 0; i < run.game.size(); i++)
    if (run.game[i].find("released dying 16") != std::string::npos) dying = (int)i;
  ASSERT_GE(dying, 0) << Lines(run.game);
  int after = 0, last = 15;
  for (size_t i = (size_t)dying; i < run.game.size(); i++) {
    Drop d{};
    int id = 0;
    if (std::sscanf(run.game[i].c_str(), "QVTraceLine %d drop segments %d visible %d in frame %d", &id,
                    &d.segments, &d.visible, &d.frame) == 4) {
      after++;
      EXPECT_EQ(d.visible, last > 0 ? last - 1 : 0);
      last = d.visible;
    }
  }
  EXPECT_EQ(after, 16);
  EXPECT_GE(Find(run.game, "QVTraceLine", dying + 1), 0);
  bool gone = false;
  for (const std::string &l : run.game) gone |= l.find(" gone in frame ") != std::string::npos;
  EXPECT_TRUE(gone);
  // Both are drawn: the ring around its brick, the trail's head colour.
  EXPECT_GE(Distinct(shots[20]), 2);
  // Two runs agree to the line and the pixel.
  ZuvoRun again;
  auto shots2 = fx::Shots(disc, {20}, 90, &again);
  EXPECT_EQ(run.game, again.game);
  EXPECT_EQ(shots[20].rgba, shots2[20].rgba);
}

// --- scene acts ---------------------------------------------------------------------------------

TEST(EffectServices, ActivatorPhasesAndHideBehind) {
  fx::Records r;
  Textures(r);
  r.Material("phases", "red");
  // The quad of three phases: red, green, blue.
  MeshBody quad = fx::Quad(-20, -20, 20, 20, 30, "phases");
  r.Mesh("quad", quad);
  std::string anim = [](const std::string &type, const std::string &more) {
    return "      prop QVMatAnim.m_IDs resources GMAT \"phases\" \"\"\n      prop QVMatAnim.m_max real 3\n" +
           std::string("      prop QVMatAnim.m_animtype int ") + type + "\n" + more;
  }("0", "");
  std::string world = fx::World(
      ModelBrick(60, "quad", 0, 0, 0, "VKModel", 0x80062, Act("VKTestWatch", 61)) +
      Brick(62, 0, 0, 0, Act("QVMatAnim", 63, anim)) +
      Brick(64, 0, 0, 0, Act("QVActivator", 65) + Act("QVActivator", 66, Prop("QVActivator", "m_delay int 5"))) +
      Brick(67, 0, 0, 40,
            "  child VKBrick 68\n    flags 0x32\n    prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 0 0 10\n" +
                Act("QVHideBehind", 69) + Act("VKTestWatch", 70) + "  end\n"));
  ZuvoRun run;
  std::string disc = fx::Disc("fxscene", fx::Level(world, r));
  // Add the green and blue phases to the material: the level's material
  // record names one texture; the phases come from a second and third.
  auto shots = fx::Shots(disc, {5, 6, 7}, 10, &run);
  // The activators: at once, and five frames after activation.
  std::vector<int> on = FramesOf(run, "QVActivator 66 on");
  std::vector<int> late = FramesOf(run, "QVActivator 66 delayed");
  ASSERT_EQ(on.size(), 1u) << Lines(run.game);
  ASSERT_EQ(late.size(), 1u);
  EXPECT_EQ(late[0] - on[0], 5);
  EXPECT_EQ(FramesOf(run, "QVActivator 65 delayed").size(), 0u);
  // The phase loops over the material's phases; with one phase it shows 0.
  std::vector<std::string> drawn = Select(run.game, "watch 61 drawn");
  ASSERT_FALSE(drawn.empty());
  EXPECT_NE(drawn.back().find("phase 0"), std::string::npos);
  // The hide-behind brick stays 10 units beyond its parent, away from the
  // camera at the origin.
  std::vector<std::string> hb = Select(run.game, "watch 70 frame ");
  ASSERT_FALSE(hb.empty());
  EXPECT_NE(hb.back().find("pos 0.000 0.000 50.000"), std::string::npos) << hb.back();
  EXPECT_TRUE(fx::Near(shots[6], 320, 256, Rgb{220, 0, 0}, 3));
}

// --- contour shadows -------------------------------------------------------------------------

TEST(EffectServices, ARoundShadowDarkensTheFloorAfterFiveFrames) {
  fx::Records r;
  Textures(r);
  r.Mesh("floor", fx::Quad(-10, -10, 10, 10, 0, "spark")).Mesh("small", fx::Quad(-1, -1, 1, 1, 0, "spark"));
  std::string shadow = "  child PS2Shadow 81\n    flags 0x32\n" + BrickProp("PS2Shadow", "m_Type int 6") +
                       BrickProp("PS2Shadow", "m_ScaleX real 3") + BrickProp("PS2Shadow", "m_ScaleZ real 3") + "  end\n";
  // A contour of four points: the shadow turns itself off.
  std::string tooSmall = "  child PS2Shadow 83\n    flags 0x32\n" + BrickProp("PS2Shadow", "m_Type int 1") +
                         BrickProp("PS2Shadow", "m_Contur1 id 84") + "  end\n";
  // The floor: the quad turned to face up, 3 below the caster.
  std::string floor = "  child VKModel 79\n    flags 0x32\n"
                      "    prop VKBrick.mtx matrix 1 0 0 0 0 1 0 -1 0 0 -3 30\n"
                      "    prop VKModel.m_3dModelID resource GMDL \"floor\" \"\"\n"
                      "    prop VKModel.m_RenderSetting int 524386\n  end\n";
  // The shadow fades out through the fog's range: a fog far behind.
  std::string fog = "  child VKFog 78\n    flags 0x32\n    prop VKFog.m_FogStart real 100\n"
                    "    prop VKFog.m_FogEnd real 200\n  end\n";
  std::string world = fx::World(fog + floor + Brick(80, 0, 0, 30, shadow) +
                                Brick(82, 30, 0, 30, tooSmall) +
                                ModelBrick(84, "small", 100, 100, 100));
  ZuvoRun run;
  auto shots = fx::Shots(fx::Disc("fxshadow", fx::Level(world, r)), {4, 5, 8}, 12, &run);
  EXPECT_GE(Find(run.game, "PS2Shadow 81 type 6 ring 16 strips 69"), 0) << Lines(run.game);
  EXPECT_GE(Find(run.game, "PS2Shadow 83 type 1 off: contour too small"), 0);
  // The floor under the caster, drawn before the shadow's first frame.
  auto at = fx::ScreenOf(0, -3, 30);
  EXPECT_TRUE(fx::Same(shots[4], shots[5], at[0], at[1]));
  EXPECT_GT(fx::At(shots[5], at[0], at[1]).r, 100);
  // Then the disc of radius 3 darkens the floor inside it (nearer than the
  // fog's start: the full strength, 17 taken twice over the 16-bit buffer)
  // and nothing else: the floor beside it, the backdrop and the screen's
  // edges keep their colours.
  fx::Rgb lit = fx::At(shots[5], at[0], at[1]), dark = fx::At(shots[8], at[0], at[1]);
  EXPECT_GE(lit.r - dark.r, 16) << lit.r << " " << dark.r;
  EXPECT_LE(lit.r - dark.r, 32) << lit.r << " " << dark.r;
  EXPECT_EQ(dark.r, dark.g);
  EXPECT_EQ(dark.r, dark.b);
  for (auto p : {fx::ScreenOf(-1.5f, -3, 30), fx::ScreenOf(1.5f, -3, 30), fx::ScreenOf(0, -3, 28.5f)})
    EXPECT_LT(fx::At(shots[8], p[0], p[1]).r, lit.r - 8) << p[0] << " " << p[1];
  for (auto p : {fx::ScreenOf(6, -3, 30), fx::ScreenOf(-6, -3, 30), fx::ScreenOf(0, -3, 38), fx::ScreenOf(0, 2, 30)})
    EXPECT_TRUE(fx::Same(shots[5], shots[8], p[0], p[1])) << p[0] << " " << p[1];
  const int w = shots[8].width, h = shots[8].height;
  for (int y = 0; y < h; y += 7) {
    EXPECT_EQ(shots[5].at(0, y), shots[8].at(0, y)) << y;
    EXPECT_EQ(shots[5].at(w - 1, y), shots[8].at(w - 1, y)) << y;
  }
}

namespace {

// A dolphin seen from above, nose at +z: 0 the nose, 1-9 down the left
// side (5-8 the flipper), 10-24 the tail (13-15 and 19-21 the flukes), 25-33
// back up the right side (26-29 the flipper).
std::vector<std::array<float, 3>> DolphinOutline() {
  const float xz[34][2] = {{0, 0.70f},       {-0.06f, 0.62f},  {-0.12f, 0.50f},  {-0.16f, 0.38f},  {-0.18f, 0.26f},
                           {-0.30f, 0.16f},  {-0.36f, 0.06f},  {-0.30f, 0.04f},  {-0.20f, 0.10f},  {-0.18f, 0.02f},
                           {-0.16f, -0.15f}, {-0.12f, -0.30f}, {-0.08f, -0.45f}, {-0.25f, -0.62f}, {-0.30f, -0.70f},
                           {-0.15f, -0.68f}, {-0.05f, -0.64f}, {0, -0.60f},      {0.05f, -0.64f},  {0.15f, -0.68f},
                           {0.30f, -0.70f},  {0.25f, -0.62f},  {0.08f, -0.45f},  {0.12f, -0.30f},  {0.16f, -0.15f},
                           {0.18f, 0.02f},   {0.20f, 0.10f},   {0.30f, 0.04f},   {0.36f, 0.06f},   {0.30f, 0.16f},
                           {0.18f, 0.26f},   {0.16f, 0.38f},   {0.12f, 0.50f},   {0.06f, 0.62f}};
  std::vector<std::array<float, 3>> out;
  for (const auto &p : xz) out.push_back({p[0], 0, p[1]});
  return out;
}

// The level text of the player's dolphin (the control act, the skinned
// dolphin as its first child) with more children after it, placed at p;
// the dolphin's resources go in front of the world.
std::string PlayerWorld(const std::string &others, const std::string &playerChildren, float x, float y, float z,
                        bool withControl = true) {
  char at[96];
  std::snprintf(at, sizeof at, "    prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 %g %g %g\n", x, y, z);
  std::string player = "  child TRPlayer 50\n    flags 0x12\n" + std::string(at) +
                       "    act TREnvirFX 53\n      flags 0x2\n    end\n" +
                       (withControl ? "    act DolphCtrl 51\n      flags 0x2\n    end\n" : "") +
                       "    child VKSkeletonModel 52\n      flags 0x12\n"
                       "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
                       "      prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n    end\n" +
                       playerChildren + "  end\n";
  std::string world = fx::World(others + player);
  const std::string resources = "texture skin dolphin size 64 32\nmaterial dolphin texture skin\n"
                                "mesh dolphin dolphin material dolphin\nskeleton dolphin dolphin\n";
  return world.insert(world.find("world "), resources);
}

// A floor of the material 2 below the height y, facing up, 20 wide.
std::string Floor(int id, float y, float z) {
  char text[320];
  std::snprintf(text, sizeof text,
                "  child VKModel %d\n    flags 0x32\n"
                "    prop VKBrick.mtx matrix 1 0 0 0 0 1 0 -1 0 0 %g %g\n"
                "    prop VKModel.m_3dModelID resource GMDL \"floor\" \"\"\n"
                "    prop VKModel.m_RenderSetting int 524386\n  end\n",
                id, y, z);
  return text;
}

}  // namespace

// The player's shadow: the dolphin outline posed from the player, under
// the dolphin on the floor; without the player's control act the same
// shadow draws nothing.
TEST(EffectServices, ThePlayersShadowFollowsTheDolphinOntoTheFloor) {
  fx::Records r;
  Textures(r);
  r.Mesh("floor", fx::Quad(-10, -10, 10, 10, 0, "spark")).Mesh("contour", fx::Outline(DolphinOutline(), "dark"));
  const std::string shadow = "  child PS2Shadow 55\n    flags 0x32\n" + BrickProp("PS2Shadow", "m_Type int 0") +
                             BrickProp("PS2Shadow", "m_Contur1 id 56") + "  end\n";
  const std::string others = Floor(57, -2, 10) + ModelBrick(56, "contour", 100, 100, 100);
  for (bool control : {true, false}) {
    ZuvoRun run;
    auto shots = fx::Shots(fx::Disc("fxplayershadow", fx::Level(PlayerWorld(others, shadow, 0, 0, 10, control), r)),
                           {5, 10}, 12, &run);
    EXPECT_GE(Find(run.game, "PS2Shadow 55 type 0 ring 34 strips 168"), 0) << Lines(run.game);
    // The floor under the dolphin's middle and under its nose (nearer the
    // camera: the nose points along -z), and beside it.
    auto mid = fx::ScreenOf(0, -2, 10), nose = fx::ScreenOf(0, -2, 9.2f), side = fx::ScreenOf(3, -2, 10);
    fx::Rgb lit = fx::At(shots[5], mid[0], mid[1]);
    EXPECT_GT(lit.r, 150);
    EXPECT_TRUE(fx::Same(shots[5], shots[10], side[0], side[1]));
    if (control) {
      EXPECT_GE(lit.r - fx::At(shots[10], mid[0], mid[1]).r, 16);
      EXPECT_GE(lit.r - fx::At(shots[10], nose[0], nose[1]).r, 16);
    } else {
      EXPECT_TRUE(fx::Same(shots[5], shots[10], mid[0], mid[1]));
      EXPECT_TRUE(fx::Same(shots[5], shots[10], nose[0], nose[1]));
    }
  }
}

// The silhouette on the surface: under water the player's outline lies on
// the surface above the dolphin, darkened; the shadow brick itself and its
// volumes stay away.
TEST(EffectServices, TheSilhouetteLiesOnTheSurfaceAboveTheDivingPlayer) {
  fx::Records r;
  Textures(r);
  r.Material("shade", "", 1, 1, 1).Mesh("silhouette", fx::Outline(DolphinOutline(), "shade"));
  r.Mesh("white", fx::Quad(-300, -300, 300, 300, 0, "spark"));
  const std::string shadow = "  child PS2Shadow 55\n    flags 0x32\n" + BrickProp("PS2Shadow", "m_Type int 7") +
                             BrickProp("PS2Shadow", "m_Contur2 id 56") + "  end\n";
  // The water's surface at height 2; the dolphin 4 below it.
  const std::string water = "  child TREnvirDef 60\n    flags 0x12\n"
                            "    prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 0 2 10\n"
                            "    prop TREnvirDef.m_Range real 200\n  end\n";
  const std::string others = ModelBrick(9, "white", 0, 0, 150) + water + ModelBrick(56, "silhouette", 0, -5, 40);
  ZuvoRun run;
  auto shots = fx::Shots(fx::Disc("fxsilhouette", fx::Level(PlayerWorld(others, shadow, 0, -2, 10), r)), {10}, 12, &run);
  EXPECT_GE(Find(run.game, "PS2Shadow 55 type 7 silhouette 34 vertices"), 0) << Lines(run.game);
  EXPECT_EQ(Find(run.game, "PS2Shadow 55 type 7 off"), -1);
  // Twice the outline's size at the surface over the dolphin, its colour
  // turned down to 25: dark against the white backdrop; where the model
  // was placed nothing is left.
  for (auto p : {fx::ScreenOf(0, 2, 10), fx::ScreenOf(0, 2, 9), fx::ScreenOf(0, 2, 11)})
    EXPECT_LT(fx::At(shots[10], p[0], p[1]).r, 100) << p[0] << " " << p[1];
  auto beside = fx::ScreenOf(3, 2, 10), placed = fx::ScreenOf(0, -5, 40);
  EXPECT_GT(fx::At(shots[10], beside[0], beside[1]).r, 150);
  EXPECT_GT(fx::At(shots[10], placed[0], placed[1]).r, 150);
}

// --- sonar map --------------------------------------------------------------------------------

TEST(EffectServices, TheSonarMapMarksAnActorForSixtyOneFrames) {
  fx::Records r;
  Textures(r);
  std::string sprite = [](int id, const std::string &mat, int x, int y) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "  child VKRotSprite %d\n    flags 0x32\n"
                  "    prop VKSprite.m_MaterialID resource GMAT \"%s\" \"\"\n"
                  "    prop VKSprite.m_PosX int %d\n    prop VKSprite.m_PosY int %d\n  end\n",
                  id, mat.c_str(), x, y);
    return std::string(text);
  }(91, "marker", -200, -200);
  std::string map = "  child VKRotSprite 92\n    flags 0x132\n"
                    "    prop VKSprite.m_MaterialID resource GMAT \"map\" \"\"\n"
                    "    prop VKSprite.m_PosX int 20\n    prop VKSprite.m_PosY int 20\n  end\n";
  std::string actor = Brick(90, 100, 0, 50,
                            BrickProp("TRActor", "m_SonarMap id 91") +
                                Act("Sonarmap", 93,
                                    Prop("Sonarmap", "time int 60") + Prop("Sonarmap", "scalex real 0.5") +
                                        Prop("Sonarmap", "scaley real 0.5") + Prop("Sonarmap", "offx real 320") +
                                        Prop("Sonarmap", "offy real 240") + Prop("Sonarmap", "mapid id 92")) +
                                Act("QVTestSonar", 94),
                            0x32, "TRActor");
  // Beside the map: a screen sprite of its own, scaled to 32 x 16 at (500,
  // 400).
  r.Material("lawn", "green");
  std::string plain = "  child VKRotSprite 95\n    flags 0x32\n"
                      "    prop VKSprite.m_MaterialID resource GMAT \"lawn\" \"\"\n"
                      "    prop VKSprite.m_PosX int 500\n    prop VKSprite.m_PosY int 400\n"
                      "    prop VKRotSprite.m_ScaleWidth real 4\n    prop VKRotSprite.m_ScaleHeight real 2\n  end\n";
  ZuvoRun run;
  auto shots = fx::Shots(fx::Disc("fxsonar", fx::Level(fx::World(Backdrop() + sprite + map + actor + plain), r)),
                         {10, 70}, 80, &run);
  std::vector<int> on = FramesOf(run, "sonar map 1");
  std::vector<int> off = FramesOf(run, "sonar map off");
  ASSERT_EQ(on.size(), 1u) << Lines(run.game);
  ASSERT_EQ(off.size(), 1u);
  EXPECT_EQ(off[0] - on[0] + 1, 61);
  EXPECT_GE(Find(run.game, "sonar reflection"), 0);
  // The marker of the actor at (100, y, 50), placed once the map shows.
  EXPECT_GE(Find(run.game, "Sonarmap 93 marker 90 at 370 215"), 0) << Lines(run.game);
  // On the screen (y scaled from 480 lines to 512): the 8 x 8 red marker
  // centred there, the 8 x 8 blue map with its corner at (20, 20); both
  // gone once the map is off.
  const Rgb red{220, 0, 0}, blue{0, 0, 220}, green{0, 220, 0}, back{40, 40, 40};
  EXPECT_TRUE(fx::Near(shots[10], 370, 229, red, 2));
  EXPECT_TRUE(fx::Near(shots[10], 378, 229, back, 2));
  EXPECT_TRUE(fx::Near(shots[10], 24, 25, blue, 2));
  EXPECT_TRUE(fx::Near(shots[10], 32, 25, back, 2));
  EXPECT_TRUE(fx::Near(shots[70], 370, 229, back, 2));
  EXPECT_TRUE(fx::Near(shots[70], 24, 25, back, 2));
  // The sprite at (500, 427) for 32 x 17 pixels, in both pictures.
  for (int f : {10, 70}) {
    EXPECT_TRUE(fx::Near(shots[f], 502, 429, green, 2)) << f;
    EXPECT_TRUE(fx::Near(shots[f], 529, 441, green, 2)) << f;
    EXPECT_TRUE(fx::Near(shots[f], 536, 429, back, 2)) << f;
    EXPECT_TRUE(fx::Near(shots[f], 502, 448, back, 2)) << f;
  }
}

// --- bad data ------------------------------------------------------------------------------------

TEST(EffectServices, BadCountsAndMissingObjectsRunToTheEnd) {
  fx::Records r;
  Textures(r);
  std::string world = fx::World(
      Brick(100, 0, 0, 20,
            Act("QVRingAct", 101, Prop("QVRingAct", "m_polynum int -5")) +
                Act("QVTraceLineAct", 102,
                    Prop("QVTraceLineAct", "m_segmentnum int 1") + Prop("QVTraceLineAct", "m_polynum int 0") +
                        Prop("QVTraceLineAct", "m_linkbrick id 999")) +
                Act("QVActivator", 103, Prop("QVActivator", "m_toactivate ints 999 0 -4")) +
                Act("QVMatAnim", 104, Prop("QVMatAnim", "m_IDs resources GMAT \"spark\" \"\"") +
                                          Prop("QVMatAnim", "m_startframe real -7") +
                                          Prop("QVMatAnim", "m_add real -1")) +
                Act("QVDestructorClonerAct", 105, Prop("QVDestructorClonerAct", "m_target id 999")) +
                Act("Sonarmap", 106, Prop("Sonarmap", "mapid id 999")) + Act("QVTestSonar", 107) +
                "  child PS2Shadow 108\n    flags 0x32\n    prop PS2Shadow.m_Type int 99\n  end\n" +
                "  child PS2Shadow 109\n    flags 0x32\n    prop PS2Shadow.m_Type int 4\n"
                "    prop PS2Shadow.m_Contur1 id 100\n  end\n") +
      Brick(110, 0, 0, 20, Act("TREmitter", 111), 0x32, "TREmitterBox"));
  ZuvoRun run = RunZuvo(fx::Disc("fxbad", fx::Level(world, r)), {}, 30);
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_GE(Find(run.game, "PS2Shadow 108 type 99 off"), 0) << Lines(run.game);
  EXPECT_GE(Find(run.game, "TREmitter 111 has no sprite"), 0);
}

}  // namespace fxservice_test
}  // namespace
