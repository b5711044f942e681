// The underling: chasing the stand-in player in water at its settled
// speed, the leap out of the water (gravity, no thrust, facing its motion)
// and the drift after it, the swim loop driven by its speed, the turning
// poses, and the refusals.
#include "GAME/levels/hangingwater/qvgenerals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GAME/creatures/jqenemy.h"
#include "GAME/gametest.h"
#include "VK/vkgame.h"
#include "VK/vkskel.h"

namespace {
namespace qvgenerals_test {

std::string N(float v) { return std::to_string(v); }

const char kSkin[] =
    "texture skin dolphin size 16 8\nmaterial under texture skin\nmesh under dolphin material under\n"
    "skeleton under dolphin bones 4 keys 35\n";

// Water with its surface at y = `surface` around everything; the stand-in
// player 10/11 at (0, 0, pz); the underling 20 (act 21) at the origin
// facing +z, following `target`.
std::string UnderlingWorld(float surface, float pz, int target = 10) {
  return std::string(kSkin) + "world VKWorld 1\n  flags 0x12\n"
         "  child TREnvirDef 40\n    flags 0x12\n    prop VKBrick.mtx at 0 " + N(surface) +
         " 0\n    prop TREnvirDef.m_Range real 1000\n  end\n"
         "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at 0 0 " + N(pz) +
         "\n    act VKTestStandIn 11\n      flags 0x2\n    end\n  end\n"
         "  child VKSkeletonModel 20\n    flags 0x12\n"
         "    prop VKModel.m_3dModelID resource GMDL \"under\" \"\"\n"
         "    prop VKSkeletonModel.m_idSkel resource SKEL \"under\" \"\"\n"
         "    act QVUnderlingAct 21\n      flags 0x2\n      prop QVUnderlingAct.m_targetid id " + std::to_string(target) +
         "\n    end\n  end\nend\n";
}

// Chasing in water: thrust 0.01 kept by 0.92 along the facing settles the
// speed at 0.0092 / 0.08 = 0.115, the motion along the facing, toward the
// player; the swim loop advances by twice the speed.
TEST_F(Game, UnderlingChasesAtItsSettledSpeed) {
  Play(UnderlingWorld(100, 200));
  auto *act = Obj<QVUnderlingAct>(21);
  for (int f = 0; f < 150; f++) Frame();
  ASSERT_TRUE(act->IsOnFlag(VKF_ACTIVE));
  const QVMove &m = act->m_move;
  EXPECT_EQ(m.Flags & 1, 1);
  EXPECT_NEAR(m.Velocity, 0.115f, 1e-4f);
  EXPECT_NEAR(m.VN * m.VZ, 1.0f, 1e-5f);
  EXPECT_NEAR(m.VZ.z, 1.0f, 1e-4f);  // toward the player
  const float frame = act->m_anim.Frame;
  Frame();
  float step = act->m_anim.Frame - frame;
  if (step < 0) step += 30.0f;
  EXPECT_NEAR(step, 2.0f * act->m_move.Velocity, 1e-5f);
  EXPECT_GE(act->m_anim.Frame, 1.0f);
  EXPECT_LT(act->m_anim.Frame, 31.0f);
}

// Out of the water (its surface below the underling): gravity -0.03 a
// frame, no drag, no thrust, the facing turning to the motion.
TEST_F(Game, UnderlingFallsOutOfTheWater) {
  Play(UnderlingWorld(-100, 200));
  auto *act = Obj<QVUnderlingAct>(21);
  Frame();
  const QVMove &m = act->m_move;
  EXPECT_EQ(m.Flags & 1, 0);
  EXPECT_EQ(m.ActualAcceleration, 0.0f);
  float vy = (m.VN * m.Velocity).y;
  for (int f = 0; f < 30; f++) {
    Frame();
    float now = (m.VN * m.Velocity).y;
    EXPECT_NEAR(now - vy, -0.03f, 1e-5f) << f;
    vy = now;
  }
  EXPECT_GT(m.VZ * m.VN, 0.99f);  // facing its motion
  EXPECT_LT(Obj<VKBrick>(20)->GetAbsMatrix().t.y, -10.0f);
}

// Lifted out of the water for a frame and put back: it turns toward its
// target again but never thrusts again; the drag brings it to rest.
TEST_F(Game, UnderlingNeverThrustsAfterALeap) {
  Play(UnderlingWorld(100, 200));
  auto *act = Obj<QVUnderlingAct>(21);
  VKBrick *b = Obj<VKBrick>(20);
  for (int f = 0; f < 20; f++) Frame();
  b->mtx.m_Value.t.y = 150;
  b->InvalidatePos(0);
  Frame();
  EXPECT_EQ(act->m_move.Flags & 1, 0);
  b->mtx.m_Value.t.y = 0;
  b->InvalidatePos(0);
  Frame();
  EXPECT_EQ(act->m_move.Flags & 1, 1);
  for (int f = 0; f < 150; f++) Frame();
  EXPECT_EQ(act->m_move.ActualAcceleration, 0.0f);
  EXPECT_LT(act->m_move.Velocity, 0.001f);
  // A resting underling's swim loop stands still.
  const float frame = act->m_anim.Frame;
  for (int f = 0; f < 100; f++) Frame();
  EXPECT_NEAR(act->m_anim.Frame, frame, 0.05f);
}

// Without a target (the id names nothing) it keeps its heading.
TEST_F(Game, UnderlingWithoutATargetKeepsItsHeading) {
  Play(UnderlingWorld(100, 200, 99));
  auto *act = Obj<QVUnderlingAct>(21);
  for (int f = 0; f < 50; f++) Frame();
  EXPECT_NEAR(act->m_move.VZ.z, 1.0f, 1e-5f);
  EXPECT_GT(Obj<VKBrick>(20)->GetAbsMatrix().t.z, 1.0f);
}

// The turning poses over an interpolated pose: heading measure 0.1 lays
// key 34 with the weight -1, a negative pitch measure key 33; measures of
// 0 leave every bone as it was.
TEST_F(Game, UnderlingTurningPoses) {
  Play(UnderlingWorld(100, 200));
  Frame();
  auto *model = Obj<VKSkeletonModel>(20);
  ASSERT_EQ(model->m_nBoneNum, 4);
  struct Case {
    float heading, pitch;
    int key;
    float weight;
  } cases[] = {{0.1f, 0.0f, 34, -1.0f}, {0.0f, -0.01f, 33, 0.2f}, {0.0f, 0.01f, 32, 0.2f}, {0.0f, 0.0f, -1, 0.0f}};
  for (const Case &c : cases) {
    QVAnim anim = {1, 31, 5.5f, 1, 2, QVAnim::LOOP};
    anim.Interpolate(model);
    std::vector<VKQuaternion> want;
    for (int i = 0; i < model->m_nBoneNum; i++) {
      VKBone &b = model->m_pBones[i];
      want.push_back(c.key < 0 ? b.m_qLocal
                               : VKQuaternion::Step(b.m_pData->Rot(0), b.m_pData->Rot(c.key), b.m_qLocal, c.weight));
    }
    QVMove m = {};
    m.HeadingCos = c.heading;
    m.PitchCos = c.pitch;
    QVTurnPoses(model, m, 34, 32, 33);
    int bent = 0;
    for (int i = 0; i < model->m_nBoneNum; i++) {
      const VKBone &b = model->m_pBones[i];
      if (std::fabs(b.m_pData->Rot(0).x - b.m_pData->Rot(c.key < 0 ? 0 : c.key).x) > 1e-3f) bent++;
      const VKQuaternion &q = model->m_pBones[i].m_qLocal;
      EXPECT_NEAR(q.x, want[i].x, 1e-5f) << c.key << " " << i;
      EXPECT_NEAR(q.y, want[i].y, 1e-5f) << c.key << " " << i;
      EXPECT_NEAR(q.z, want[i].z, 1e-5f) << c.key << " " << i;
      EXPECT_NEAR(q.w, want[i].w, 1e-5f) << c.key << " " << i;
    }
    if (c.key >= 0) {
      EXPECT_GT(bent, 0) << c.key;  // the pose key differs from the neutral one
    }
  }
}

// On a plain brick or a skeleton model without a skeleton: one line, off.
TEST_F(TracedGame, UnderlingRefusals) {
  Play("world VKWorld 1\n  flags 0x12\n"
       "  child VKBrick 30\n    flags 0x12\n    act QVUnderlingAct 31\n      flags 0x2\n    end\n  end\n"
       "  child VKSkeletonModel 32\n    flags 0x12\n    act QVUnderlingAct 33\n      flags 0x2\n    end\n  end\n"
       "end\n");
  Frame();
  Frame();
  const std::string lines = Take();
  EXPECT_NE(lines.find("game: QVUnderlingAct 31: not on a skeleton model: deactivated"), std::string::npos) << lines;
  EXPECT_NE(lines.find("game: QVUnderlingAct 33: skeleton model without bones: deactivated"), std::string::npos)
      << lines;
  EXPECT_FALSE(Obj<VKAct>(31)->IsOnFlag(VKF_ACTIVE));
  EXPECT_FALSE(Obj<VKAct>(33)->IsOnFlag(VKF_ACTIVE));
}

}  // namespace qvgenerals_test
}  // namespace
