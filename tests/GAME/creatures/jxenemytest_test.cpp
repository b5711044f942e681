// The try-out acts: the bone-chain chaser (its refusals, its approach to
// the player with the wobble, the chain bones written, the 1,000 timed
// frames shown on the debug sprite), the matrix readout, the particle
// restarter and the two placeholders that do nothing.
#include "GAME/creatures/jxenemytest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "GAME/core/creaturekit.h"
#include "GAME/core/dmisc.h"
#include "GAME/creatures/jxparticle.h"
#include "GAME/gametest.h"
#include "VK/vkskel.h"
#include "support/testutil.h"

namespace {
namespace jxenemytest_test {

namespace {


const char kAssets[] =
    "texture grey solid size 8 8 color 0.5 0.5 0.5\nmaterial grey texture grey\n"
    "mesh body chain bones 8 length 1 material grey\nskeleton body chain bones 8 length 1 keys 2\n";

std::string Player(float z) {
  return "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at 0 0 " + std::to_string(z) +
         "\n    act VKTestStandIn 11\n      flags 0x2\n    end\n  end\n";
}

// The chaser 50/51 at the origin with its body 52 (or none).
std::string Chaser(const std::string &props, bool body = true) {
  return std::string(kAssets) + "world VKWorld 1\n  flags 0x12\n" + Player(100) +
         "  child VKBrick 50\n    flags 0x12\n    act XKTest 51\n      flags 0x2\n" + props + "    end\n" +
         (body ? "    child VKSkeletonModel 52\n      flags 0x12\n"
                 "      prop VKModel.m_3dModelID resource GMDL \"body\" \"\"\n"
                 "      prop VKSkeletonModel.m_idSkel resource SKEL \"body\" \"\"\n    end\n"
               : "") +
         "  end\nend\n";
}

std::string XP(const std::string &name, const std::string &v) { return "      prop XKTest." + name + " " + v + "\n"; }

class TryOut : public TracedGame {
 protected:
  VKShowSprite *m_SavedDebug = debugptr;
  void TearDown() override {
    debugptr = m_SavedDebug;
    TracedGame::TearDown();
  }
};

}  // namespace

TEST_F(TryOut, DefaultsAndRegistration) {
  XKTestProps x;
  EXPECT_FLOAT_EQ(x.speed, 0.5f);
  EXPECT_FLOAT_EQ(x.rotaccel, 0.003490658f);
  EXPECT_FLOAT_EQ(x.maxangle, 0.8726646f);
  EXPECT_FLOAT_EQ(x.maxrotspeed, 0.1047198f);
  EXPECT_EQ(x.gerinc.m_nCount, 0);
  EXPECT_FLOAT_EQ(x.maxx + x.maxy + x.maxz, 3.0f);
  EXPECT_FLOAT_EQ(x.freqx + x.freqy + x.freqz, 0.03f);
  EXPECT_EQ((int32_t)x.lastbone, 12);
  EXPECT_FLOAT_EQ(x.smoothi, 0.95f);
  EXPECT_FLOAT_EQ(x.smoothm, 0.85f);
  JXShowMatrixProps s;
  EXPECT_EQ((int32_t)s.m_px, 100);
  EXPECT_EQ((int32_t)s.m_py, 100);
  EXPECT_EQ((int32_t)s.m_lineheight, 16);
  JXPTestProps p;
  EXPECT_EQ((int32_t)p.kapcsfreq, 40);
  EXPECT_EQ((int32_t)p.particle, 0);
  auto names = [](const VKBaseFactory *f) {
    std::vector<std::string> out;
    for (VKPropInfo *i : PropsOf(f)) out.push_back(i->m_szName);
    return out;
  };
  EXPECT_EQ(names(&XKTestFactoryInstance),
            (std::vector<std::string>{"speed", "rotaccel", "maxangle", "maxrotspeed", "gerinc", "maxx", "maxy", "maxz",
                                      "freqx", "freqy", "freqz", "lastbone", "smoothi", "smoothm"}));
  EXPECT_EQ(names(&JXShowMatrixFactoryInstance), (std::vector<std::string>{"m_px", "m_py", "m_lineheight"}));
  EXPECT_EQ(names(&JXPTestFactoryInstance), (std::vector<std::string>{"kapcsfreq", "particle"}));
  EXPECT_EQ(names(&JXWKiiroFactoryInstance), std::vector<std::string>{});
  EXPECT_EQ(names(&JXWOlvasoFactoryInstance), std::vector<std::string>{"m_fajta"});
}

// The chaser runs its chain step every frame toward the player (ahead
// along +z): its velocity points at the player, its matrix stays finite,
// and the first 1,000 frames are timed and shown at (100, 100).
TEST_F(TryOut, ChaserStepsAndTimesItself) {
  Play(Chaser(XP("gerinc", "ints 0 1 2 3 4 5") + XP("lastbone", "int 5") + XP("maxx", "real 0") +
              XP("maxy", "real 0") + XP("maxz", "real 0")));
  auto *a = Obj<XKTest>(51);
  ASSERT_NE(a, nullptr);
  Frame();
  ASSERT_TRUE(a->m_bReady);
  VKShowSprite sprite;
  linenum = 0;
  for (int f = 0; f < 60; f++) Frame();
  const VKMatrix &m = Obj<VKBrick>(50)->GetAbsMatrix();
  for (float v : {m.vx.x, m.vy.y, m.vz.z, m.t.x, m.t.y, m.t.z}) EXPECT_TRUE(std::isfinite(v));
  EXPECT_GT(a->speed.z, 0.0f);
  EXPECT_NEAR(a->speed.x, 0.0f, 1e-4f);
  EXPECT_EQ(a->count, 61);
  EXPECT_NEAR(a->wavx, 0.61f, 1e-4f);
  EXPECT_GE(a->ido, 0);
  ASSERT_GE(linenum, 1);
  EXPECT_EQ(str[linenum - 1].x, 100);
  EXPECT_EQ(str[linenum - 1].y, 100);
  EXPECT_STREQ(str[linenum - 1].szoveg, std::to_string(a->ido).c_str());
  a->count = 999;
  Frame();
  Frame();
  EXPECT_EQ(a->count, 1000);
}

// The wobble: with no player pull (speed 0) the owner moves by the sines
// of its phases along its own axes.
TEST_F(TryOut, ChaserWobblesOnItsAxes) {
  Play(Chaser(XP("gerinc", "ints 0 1 2") + XP("lastbone", "int 2") + XP("speed", "real 0") +
              XP("maxx", "real 2") + XP("maxy", "real 0") + XP("maxz", "real 0") + XP("freqx", "real 0.25")));
  auto *a = Obj<XKTest>(51);
  Frame();
  ASSERT_TRUE(a->m_bReady);
  EXPECT_FLOAT_EQ(a->wavx, 0.25f);
  EXPECT_NEAR(a->speed.GetLength(), 0.0f, 1e-6f);
}

// Refusals: no body, fewer than two spine bones, an anchor outside the
// chain, a spine bone the model lacks.
TEST_F(TryOut, ChaserRefusals) {
  const struct {
    std::string props;
    bool body;
    const char *why;
  } cases[] = {
      {XP("gerinc", "ints 0 1 2"), false, "no skeleton model as the first child"},
      {XP("gerinc", "ints 0") + XP("lastbone", "int 0"), true, "fewer than 2 spine bones of the model"},
      {XP("gerinc", "ints 0 1 40"), true, "fewer than 2 spine bones of the model"},
      {XP("gerinc", "ints 0 1 2"), true, "the anchor is no element of the chain"},
  };
  for (const auto &c : cases) {
    PlayNext(Chaser(c.props, c.body));
    Frame();
    const std::string lines = Take();
    EXPECT_NE(lines.find(std::string("game: XKTest 51: ") + c.why + ": deactivated"), std::string::npos) << lines;
    EXPECT_FALSE(Obj<XKTest>(51)->IsOnFlag(VKF_ACTIVE));
  }
}

// The readout: four rows of the owner's world matrix at (m_px, m_py + k *
// m_lineheight); nothing without the debug sprite.
TEST_F(TryOut, MatrixReadout) {
  Play("world VKWorld 1\n  flags 0x12\n  child VKBrick 50\n    flags 0x12\n    prop VKBrick.mtx at 1 2.5 -3\n"
       "    act JXShowMatrix 51\n      flags 0x2\n      prop JXShowMatrix.m_px int 20\n"
       "      prop JXShowMatrix.m_lineheight int 10\n    end\n  end\nend\n");
  debugptr = nullptr;
  Frame();
  VKShowSprite sprite;
  linenum = 0;
  Obj<VKAct>(51)->Execute();
  ASSERT_EQ(linenum, 4);
  EXPECT_STREQ(str[0].szoveg, "X: 1.00, 0.00, 0.00");
  EXPECT_STREQ(str[1].szoveg, "Y: 0.00, 1.00, 0.00");
  EXPECT_STREQ(str[3].szoveg, "T: 1.00, 2.50, -3.00");
  for (int k = 0; k < 4; k++) {
    EXPECT_EQ(str[k].x, 20);
    EXPECT_EQ(str[k].y, 100 + 10 * k);
  }
}

// The restarter counts "kapcsfreq" frames while the particle brick is
// inactive, then activates and restarts it; an active brick stops the count;
// a missing brick does nothing.
TEST_F(TryOut, ParticleRestarter) {
  Play("texture spark solid size 8 8 color 1 1 1\nmaterial spark texture spark\n"
       "world VKWorld 1\n  flags 0x12\n  child VKBrick 50\n    flags 0x12\n"
       "    act JXPTest 51\n      flags 0x2\n      prop JXPTest.kapcsfreq int 3\n      prop JXPTest.particle id 60\n"
       "    end\n    act JXPTest 52\n      flags 0x2\n      prop JXPTest.particle id 99\n    end\n"
       "    act JXWKiiro 53\n      flags 0x2\n    end\n    act JXWOlvaso 54\n      flags 0x2\n"
       "      prop JXWOlvaso.m_fajta int 7\n    end\n  end\n"
       "  child JXParticle 60\n    flags 0x10\n    prop VK3dSprite.m_MaterialID resource GMAT \"spark\" \"\"\n  end\n"
       "end\n");
  auto *p = Obj<JXParticle>(60);
  ASSERT_NE(p, nullptr);
  Take();
  Frame();
  Frame();
  EXPECT_FALSE(p->IsOnFlag(VKF_ACTIVE));
  Frame();
  EXPECT_TRUE(p->IsOnFlag(VKF_ACTIVE));
  const std::string lines = Take();
  EXPECT_EQ(testutil::count_of(lines, "game: JXPTest 51 restarts 60 in frame"), 1) << lines;
  EXPECT_EQ(Obj<JXPTest>(51)->count, 3);
  EXPECT_EQ(testutil::count_of(lines, "JXPTest 52"), 0);
  EXPECT_TRUE(Obj<VKAct>(53)->IsOnFlag(VKF_ACTIVE));
  EXPECT_TRUE(Obj<VKAct>(54)->IsOnFlag(VKF_ACTIVE));
}

}  // namespace jxenemytest_test
}  // namespace
