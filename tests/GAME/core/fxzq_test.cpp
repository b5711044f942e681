// The small motion and effect acts.
#include "GAME/core/fxzq.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "GAME/gametest.h"
#include "GAME/fx/qvmodel.h"
#include "GAME/core/trutil.h"
#include "VK/simulate.h"
#include "VK/vkhandle.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"

namespace {
namespace fxzq_test {

namespace {

std::string Id(int id) { return std::to_string(id); }

std::string At(const char *cls, int id, int flags, float x, float y, float z, const std::string &inside = "") {
  char m[160];
  std::snprintf(m, sizeof m, "    prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 %g %g %g\n", x, y, z);
  return std::string("  child ") + cls + " " + Id(id) + "\n    flags " + Id(flags) + "\n" + m + inside + "  end\n";
}

std::string World(const std::string &children) {
  return "worlddim -100 -100 -100 50 50 50 4 4 4\nworld VKWorld 1\n  flags 0x12\n" + children + "end\n";
}

}  // namespace

// The target is kept on one side of the owner: only a target on the wrong
// side moves.
TEST_F(Game, CamexcKeepsTheTargetOnItsSide) {
  struct Case {
    int dir;
    float y, x, ey, ex;
  } cases[] = {{0, 1, 0, 3, 0}, {0, 5, 0, 5, 0}, {1, 5, 0, 3, 0}, {2, 0, 5, 0, 3}, {3, 0, -5, 0, 3}, {4, -5, -5, -5, -5}};
  for (const Case &c : cases) {
    vkGame.Stop();
    Play(World(At("VKBrick", 2, 0x12, c.x, c.y, 0) +
               At("VKBrick", 3, 0x12, 1, 1, 0,
                  "    act JQCamexcAct 4\n      flags 0x2\n      prop JQCamexcAct.m_cam id 2\n"
                  "      prop JQCamexcAct.m_dir int " +
                      Id(c.dir) + "\n      prop JQCamexcAct.m_dist real 2\n    end\n")));
    Frame();
    EXPECT_EQ(Obj<VKBrick>(2)->mtx.m_Value.t.y, c.ey) << c.dir << " " << c.y;
    EXPECT_EQ(Obj<VKBrick>(2)->mtx.m_Value.t.x, c.ex) << c.dir << " " << c.x;
  }
}

// Lissajous drift around the start; rocking turns back beyond the maximum
// and never runs faster than its speed.
TEST_F(Game, LissaAndLibeg) {
  Play(World(At("VKBrick", 2, 0x12, 1, 2, 3,
                "    act JQLissaAct 4\n      flags 0x2\n      prop JQLissaAct.m_boxx real 2\n"
                "      prop JQLissaAct.m_speedx real 0.5\n    end\n") +
             At("VKBrick", 5, 0x12, 0, 0, 0,
                "    act JQLibegAct 6\n      flags 0x2\n      prop JQLibegAct.m_speedy real 0.1\n"
                "      prop JQLibegAct.m_maxy real 0.25\n      prop JQLibegAct.m_fek real 0.05\n    end\n")));
  Frame();
  Frame();
  Frame();
  const VKVect &p = Obj<VKBrick>(2)->mtx.m_Value.t;
  EXPECT_NEAR(p.x, 1 + VKSinTable[VKAngleIndex(1.0f)] * 2, 1e-6f);
  EXPECT_NEAR(p.y, 2 + VKSinTable[VKAngleIndex(2 * 0.04712389f)], 1e-6f);
  auto *libeg = Obj<JQLibegAct>(6);
  float lo = 0, hi = 0;
  for (int i = 0; i < 200; i++) {
    Frame();
    lo = std::min(lo, libeg->m_szogy);
    hi = std::max(hi, libeg->m_szogy);
    EXPECT_LE(std::fabs(libeg->m_szogdy), 0.1f + 1e-6f);
  }
  EXPECT_GT(hi, 0.25f);
  EXPECT_LT(lo, -0.25f);
  EXPECT_LT(hi, 0.45f);
}

// A thrown plain brick falls by m_grav a frame; an actor owner does not;
// a spread below one hundredth draws no number; a time-out ends the throw
// and requests the finish target in the act's place.
TEST_F(Game, ThrowsFlyAndFall) {
  Play(World(At("VKBrick", 2, 0x12, 0, 0, 0,
                At("VKBrick", 3, 0x12, 0, 10, 0,
                   "    act JQThrow 4\n      flags 0x2\n      prop JQThrow.m_vy real 0.5\n"
                   "      prop JQThrow.m_grav real 0.05\n      prop JQThrow.m_randx real 0.004\n"
                   "      prop JQThrow.m_timeout int 100000\n      prop JQThrow.m_OnFinish id 9\n"
                   "      prop JQThrow.m_destroy int 1\n    end\n")) +
             At("VKActor", 5, 0x12, 0, 10, 0,
                "    act JQThrow 6\n      flags 0x2\n      prop JQThrow.m_vy real 0.5\n"
                "      prop JQThrow.m_grav real 0.05\n    end\n") +
             "  act VKWait 9\n  end\n"));
  uint32_t seed = __vkrnd;
  Frame();
  EXPECT_EQ(__vkrnd, seed);
  // The thrown brick moves to the world root during the walk of the frame,
  // which then reaches it once more.
  auto *thrown = Obj<VKBrick>(3);
  EXPECT_EQ(thrown->GetParent(), Obj<VKBrick>(1));
  EXPECT_FALSE(thrown->IsOnFlag(VKF_RESIDENT));
  EXPECT_FLOAT_EQ(thrown->mtx.m_Value.t.y, 10.95f);
  float actorY = Obj<VKActor>(5)->m_Pos.y;
  Frame();
  EXPECT_FLOAT_EQ(thrown->mtx.m_Value.t.y, 11.35f);
  EXPECT_FLOAT_EQ(Obj<JQThrow>(6)->m_vy, 0.5f);  // the actor keeps its speed
  EXPECT_FLOAT_EQ(Obj<VKActor>(5)->m_Pos.y, actorY + 0.5f);
  EXPECT_TRUE(Obj<VKAct>(4)->IsOnFlag(VKF_ACTIVE));
  Obj<JQThrow>(4)->m_startclk = vkGame.GetTime() - 100001;
  Frame();
  EXPECT_FALSE(Obj<VKAct>(4)->IsOnFlag(VKF_ACTIVE));
  EXPECT_TRUE(Obj<VKAct>(9)->IsOnFlag(VKF_ACTIVE));
  Frame();
  EXPECT_EQ(VKBase::GetObj(3), nullptr);  // destroyed
}

// The spread draws one number per axis whose range reaches a hundredth, in
// x, y, z order, and the velocity is then turned by the parent's rotation
// (a quarter turn about y: (x, y, z) becomes (z, y, -x)); with m_notran the
// velocity stays as given and nothing is drawn. Both owners move to the
// world root.
TEST_F(Game, ThrowsSpreadAndTurnIntoTheWorld) {
  const std::string turned = "    prop VKBrick.mtx matrix 0 0 -1 0 1 0 1 0 0 0 0 0\n";
  const std::string spread =
      "    act JQThrow 4\n      flags 0x2\n      prop JQThrow.m_vx real 1\n      prop JQThrow.m_vy real 0.25\n"
      "      prop JQThrow.m_randx real 0.5\n      prop JQThrow.m_randy real 0.004\n"
      "      prop JQThrow.m_randz real 0.3\n    end\n";
  const std::string given =
      "    act JQThrow 7\n      flags 0x2\n      prop JQThrow.m_vx real 1\n      prop JQThrow.m_randx real 0.5\n"
      "      prop JQThrow.m_notran int 1\n    end\n";
  Play(World("  child VKBrick 2\n    flags 0x12\n" + turned + At("VKBrick", 3, 0x12, 0, 0, 0, spread) + "  end\n" +
             "  child VKBrick 5\n    flags 0x12\n" + turned + At("VKBrick", 6, 0x12, 0, 0, 0, given) + "  end\n"));
  uint32_t seed = __vkrnd;
  int32_t dx = VKNextRandom() % 50 - 25, dz = VKNextRandom() % 30 - 15;
  uint32_t after = __vkrnd;
  __vkrnd = seed;
  Frame();
  EXPECT_EQ(__vkrnd, after);  // two draws: x and z
  auto *a = Obj<JQThrow>(4);
  EXPECT_FLOAT_EQ(a->m_vx, (float)dz / 100.0f);
  EXPECT_FLOAT_EQ(a->m_vy, 0.25f);
  EXPECT_FLOAT_EQ(a->m_vz, -(1.0f + (float)dx / 100.0f));
  auto *b = Obj<JQThrow>(7);
  EXPECT_FLOAT_EQ(b->m_vx, 1.0f);
  EXPECT_FLOAT_EQ(b->m_vz, 0.0f);
  EXPECT_EQ(Obj<VKBrick>(3)->GetParent(), Obj<VKBrick>(1));
  EXPECT_EQ(Obj<VKBrick>(6)->GetParent(), Obj<VKBrick>(1));
}

// Shaking for 30 frames without deactivation: 29 frames of moves, then the
// bricks stay where they were last placed. The subtree is moved in
// pre-order, three draws a brick.
TEST_F(Game, ShakeStopsInPlace) {
  Play(World(At("VKBrick", 2, 0x12, 0, 0, 0,
                At("VKBrick", 3, 0x12, 5, 0, 0) +
                    "    act JQRezgetoAct 4\n      flags 0x2\n      prop JQRezgetoAct.m_time int 30\n"
                    "      prop JQRezgetoAct.m_deact int 0\n      prop JQRezgetoAct.m_dx real 0.1\n    end\n")));
  uint32_t seed = __vkrnd;
  for (int i = 0; i < 29; i++) Frame();
  uint32_t x = seed;
  for (int i = 0; i < 29 * 6; i++) x = x * 214013u + 2531011u;
  EXPECT_EQ(__vkrnd, x);
  VKVect last = Obj<VKBrick>(3)->mtx.m_Value.t;
  EXPECT_NE(last.x, 5.0f);
  EXPECT_NEAR(last.x, 5.0f, (1.0f + 28 * 0.1f) / 2);
  Frame();
  Frame();
  EXPECT_EQ(__vkrnd, x);
  EXPECT_EQ(Obj<VKBrick>(3)->mtx.m_Value.t.x, last.x);
  EXPECT_EQ(Obj<JQRezgetoAct>(4)->m_state, 1);
  EXPECT_TRUE(Obj<VKAct>(4)->IsOnFlag(VKF_ACTIVE));
}

TEST(Pusztul, FadesTheModelOut) {
  VKModel model;
  JQPusztul p;
  p.InitPusztul(&model, 0.25f);
  EXPECT_EQ(p.Pusztul(), 0);
  EXPECT_FLOAT_EQ(model.m_ModelAlpha, 0.75f);
  EXPECT_EQ(p.Pusztul(), 0);
  EXPECT_EQ(p.Pusztul(), 0);
  EXPECT_EQ(p.Pusztul(), 1);
  EXPECT_FLOAT_EQ(model.m_ModelAlpha, 0.0f);
  EXPECT_EQ(p.Pusztul(), 1);
}

// The flash: a quad of two triangles as the actor's last child, opaque
// after 10 frames and transparent again after 10 more; then the act ends
// and the quad goes.
TEST_F(Game, FadeFlashesAQuad) {
  Play(World(At("TRActor", 2, 0x12, 0, 0, 0, "    act JQFadeAct 3\n      flags 0x2\n    end\n")));
  Frame();
  auto *actor = Obj<TRActor>(2);
  EXPECT_EQ(actor->m_pMainAct, Obj<VKAct>(3));
  auto *quad = static_cast<QVVirtualModel *>(actor->GetLastChild());
  ASSERT_NE(quad, nullptr);
  ASSERT_TRUE(quad->IsDerivedFrom(QVVirtualModelFactoryInstance.m_nType));
  VKHandle handle = VKHandleOf(quad);
  EXPECT_EQ(quad->m_RenderSetting, 0x2008060);
  EXPECT_EQ(quad->m_ExtRenderSetting, 1024);
  VKMesh *mesh = quad->GetMesh();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->m_nNumVert, 4);
  EXPECT_EQ(mesh->m_pTri[1].v3, 3);
  EXPECT_EQ(mesh->m_pVertPos[2].y, 2.0f);
  VKMaterial *m = mesh->GetMaterial(0);
  ASSERT_NE(m, nullptr);
  std::string seen;
  for (int i = 0; i < 21 && Obj<VKAct>(3)->IsOnFlag(VKF_ACTIVE); i++) {
    char t[8];
    std::snprintf(t, sizeof t, "%.1f ", m->transparency);
    seen += t;
    Frame();
  }
  EXPECT_EQ(seen, "0.9 0.8 0.7 0.6 0.5 0.4 0.3 0.2 0.1 0.0 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 ");
  // The quad, walked after the act, is removed in the frame the act ends.
  EXPECT_EQ(VKHandleGet(handle), nullptr);
  EXPECT_EQ(actor->GetFirstChild(), nullptr);
}

}  // namespace fxzq_test
}  // namespace
