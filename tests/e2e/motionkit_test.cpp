// The creature motion kit through the program: the pain flash on a model's
// pictures (and two runs alike), the particles of JXOldParticle drawn with
// their transparencies, and particle damage reaching the stand-in player
// on the frames of its frequency.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "e2e/effectdisc.h"

namespace {
namespace motionkit_test {

using namespace e2e;
using fx::Act;
using fx::Brick;
using fx::ModelBrick;
using fx::Rgb;

namespace {
constexpr int kCX = 320, kCY = 256;

void White(fx::Records &r) {
  r.Texture("white", 8, 8, [](int, int) { return Rgb{200, 200, 200}; }).Material("white", "white");
}
}  // namespace

// JXPainFlash(20) in frame 5: the white cube turns red (green and blue
// pulsing from 0) for 20 frames, then shows its colours again; a second run
// draws the same pictures.
TEST(MotionKitPictures, PainFlashTurnsAModelRedAndBack) {
  fx::Records r;
  std::string world = "texture white solid size 8 8 color 0.8 0.8 0.8\nmaterial white texture white\n"
                      "mesh cube box size 4 4 4 material white\n" +
                      fx::World(ModelBrick(3, "cube", 0, 0, 10, "VKModel", 0x80062,
                                           Act("JXTestPain", 4,
                                               "      prop JXTestPain.m_nFrame int 5\n"
                                               "      prop JXTestPain.m_Frames int 20\n")));
  const std::vector<int> frames{3, 6, 15, 20, 40};
  ZuvoRun run;
  auto a = fx::Shots(fx::Disc("painflash", fx::Level(world, r)), frames, 41, &run);
  auto b = fx::Shots(fx::Disc("painflash2", fx::Level(world, r)), frames, 41);
  ASSERT_NE(Find(run.game, "pain 4 in frame 5"), -1) << Lines(run.game);
  const Rgb before = fx::At(a[3], kCX, kCY);
  EXPECT_GT(before.g, 60);
  // Phase 0 (frame 5, drawn in shot 6) and 6.3 (frame 14): red alone.
  for (int f : {6, 15}) {
    Rgb c = fx::At(a[f], kCX, kCY);
    EXPECT_GT(c.r, 60) << f;
    EXPECT_LT(c.g, 25) << f;
    EXPECT_LT(c.b, 25) << f;
  }
  // In between green and blue rise again, red stays.
  Rgb mid = fx::At(a[20], kCX, kCY);
  EXPECT_GT(mid.r, 60);
  EXPECT_GT(mid.g, 40);
  EXPECT_TRUE(fx::Near(a[40], kCX, kCY, before));
  for (int f : frames) EXPECT_EQ(a[f].rgba, b[f].rgba) << f;
}

// JXOldParticle under a father facing +x: particles leave to the right
// at 0.3 a frame, each drawn with its own material clone, the older ones
// more transparent: several brightness levels along the trail.
TEST(MotionKitPictures, OldParticlesFadeAlongTheirTrail) {
  fx::Records r;
  White(r);
  std::string particle =
      "    child JXOldParticle 5\n      flags 0x12\n"
      "      prop VK3dSprite.m_MaterialID resource GMAT \"white\" \"\"\n"
      "      prop VK3dSprite.m_RenderSetting int 0x80062\n"
      "      prop JXOldParticle.px real 0\n      prop JXOldParticle.py real 0\n      prop JXOldParticle.pz real 0\n"
      "      prop JXOldParticle.angle real 0\n      prop JXOldParticle.startspeed real 0.3\n"
      "      prop JXOldParticle.startxscale real 0.25\n"
      "    end\n";
  std::string world = fx::World(
      "  child VKBrick 4\n    flags 0x32\n    prop VKBrick.mtx at -3 0 12 0 -90 0\n" + particle + "  end\n");
  auto shots = fx::Shots(fx::Disc("oldparticle", fx::Level(world, r)), {30}, 31);
  const e2e::Png &p = shots[30];
  std::set<int> levels;
  int lit = 0;
  for (int age = 1; age <= 19; age++) {
    auto at = fx::ScreenOf(-3 + 0.3f * (float)age, 0, 12);
    Rgb c = fx::At(p, at[0], at[1]);
    if (c.g > 8) lit++;
    levels.insert(c.g / 24);
  }
  EXPECT_GE(lit, 12);
  EXPECT_GE(levels.size(), 3u);
  // Nothing beyond the oldest particle.
  auto far = fx::ScreenOf(-3 + 0.3f * 25, 0, 12);
  EXPECT_TRUE(fx::Near(p, far[0], far[1], {0, 0, 0}));
}

// Particles that hurt: the stand-in player (a creature that follows a path
// through the particle cloud) gets 'DAMG' with the amount, only on frames
// whose executed-frame count is a multiple of "bantfreq".
TEST(MotionKitRun, ParticleDamageReachesTheStandInPlayer) {
  std::string level =
      "level fx\nworld VKWorld 1\n  flags 0x12\n"
      "  child VKPath 20\n    flags 0x12\n    prop VKPath.m_Points vects 0 0 -1 0 0 1\n  end\n"
      "  child TRActor 10\n    flags 0x12\n"
      "    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 1\n"
      "      prop VKTestStandIn.m_idPath id 20\n      prop VKTestStandIn.m_nStep int 20\n"
      "      prop VKTestStandIn.m_bLoop int 1\n    end\n  end\n"
      "  child JXParticle 5\n    flags 0x12\n"
      "    prop JXParticle.bant int 1\n    prop JXParticle.bantfreq int 4\n    prop JXParticle.banttav real 4\n"
      "    prop JXParticle.damage real 5\n    prop JXParticle.startspeed real 0\n"
      "    prop JXParticle.px real 0\n    prop JXParticle.py real 0\n    prop JXParticle.pz real 0\n"
      "  end\nend\n";
  std::string disc = MakeDisc("standin", "#start\nfx\n#loader\nfx\n#levels\nEffects:fx\n", level);
  ZuvoRun run = RunZuvo(disc, {}, 40);
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  int damage = 0;
  for (int at = Find(run.game, "player message 'DAMG' args 5"); at >= 0;
       at = Find(run.game, "player message 'DAMG' args 5", at + 1)) {
    EXPECT_EQ(testutil::stamp_of(run.game[at]) % 4, 0) << run.game[at];
    damage++;
  }
  EXPECT_GT(damage, 3) << Lines(run.game);
  EXPECT_NE(Find(run.game, "standin 11 frame"), -1);
}

}  // namespace motionkit_test
}  // namespace
