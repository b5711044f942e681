// The special camera acts: the cut from one brick to another looking at
// the player, and the sideline camera point.
#include "GAME/player/sidecams.h"

#include <gtest/gtest.h>

#include <string>

#include "GAME/player/camera.h"
#include "GAME/playerworld.h"
#include "VK/vkquat.h"

namespace {
namespace sidecams_test {

namespace {

// The cut's owner 92 (act 93, inactive) from brick 90 to brick 91 (turned a
// quarter about Y) over `time` frames.
std::string CutWorld(int time) {
  return PlayerWorld("", "",
                     "  child VKBrick 90\n    flags 0x12\n    prop VKBrick.mtx at 0 0 -10\n  end\n"
                     "  child VKBrick 91\n    flags 0x12\n    prop VKBrick.mtx at 10 0 -10 0 90 0\n  end\n"
                     "  child VKBrick 92\n    flags 0x12\n    act TRCut 93\n"
                     "      prop TRCut.m_idPrev id 90\n      prop TRCut.m_idNext id 91\n"
                     "      prop TRCut.m_iTime int " +
                         std::to_string(time) + "\n    end\n  end\n");
}

using SideCams = PlayerAct;

}  // namespace

// A cut of 10 frames writes 11 poses, t = 0, 0.1 ... 1, moving in a straight
// line; between t = 0.2 and 0.5 the owner looks straight at the player, and
// it ends on the end brick's pose. A time of 0 takes the end pose at once.
TEST_F(SideCams, CutRunsItsFramesLookingAtThePlayer) {
  Start(CutWorld(10));
  auto *cut = Obj<TRCut>(93);
  VKBrick *owner = Obj<VKBrick>(92);
  cut->Activate(0);
  for (int f = 0; f <= 10; f++) {
    ASSERT_TRUE(cut->m_nFlags & VKF_ACTIVE) << f;
    cut->Execute();
    const VKMatrix &m = owner->mtx.m_Value;
    EXPECT_NEAR(m.t.x, (float)f, 1e-4f) << f;
    EXPECT_NEAR(m.t.z, -10.0f, 1e-4f) << f;
    if (f >= 2 && f <= 5) {
      VKVect to = Obj<VKBrick>(50)->GetAbsMatrix().t - m.t;
      to.Normalize();
      VKVect z = m.vz;
      z.Normalize();
      EXPECT_GT(z * to, 0.999f) << f;
    }
  }
  EXPECT_FALSE(cut->m_nFlags & VKF_ACTIVE);
  VKQuaternion got, want;
  got.FromMatrix(owner->mtx.m_Value);
  want.FromMatrix(Obj<VKBrick>(91)->GetAbsMatrix());
  EXPECT_LT(got.GetDiffLen(want), 1e-3f);

  TearDown();
  SetUp();
  Start(CutWorld(0));
  cut = Obj<TRCut>(93);
  cut->Activate(0);
  cut->Execute();
  EXPECT_FALSE(cut->m_nFlags & VKF_ACTIVE);
  EXPECT_NEAR(Obj<VKBrick>(92)->mtx.m_Value.t.x, 10.0f, 1e-5f);
}

// The sideline point slides along its own horizontal X so that it stays
// level with the player, switched on while the act runs; with a vertical
// Z axis it stays where it is.
TEST_F(SideCams, SidelinePointStaysLevelWithThePlayer) {
  Start(PlayerWorld("", "",
                    "  child TRCamDrawPoint 90\n    flags 0x12\n    prop VKBrick.mtx at 4 2 -6\n"
                    "    prop TRCamDrawPoint.m_Drawing int 0\n    act TRVolleyCam 91\n    end\n  end\n"
                    "  child TRCamDrawPoint 92\n    flags 0x12\n    prop VKBrick.mtx matrix 1 0 0 0 0 1 0 -1 0 4 2 -6\n"
                    "    act TRVolleyCam 93\n    end\n  end\n"));
  auto *point = Obj<TRCamDrawPoint>(90);
  Obj<TRVolleyCam>(91)->Activate(0);
  EXPECT_EQ(point->m_Drawing, 1);
  Obj<VKBrick>(50)->mtx.m_Value.t = VKVect{-3, 0, 5, 1};
  Obj<TRVolleyCam>(91)->Execute();
  EXPECT_NEAR(point->mtx.m_Value.t.x, -3.0f, 1e-5f);
  EXPECT_NEAR(point->mtx.m_Value.t.z, -6.0f, 1e-5f);
  Obj<TRVolleyCam>(91)->Deactivate(0);
  EXPECT_EQ(point->m_Drawing, 0);

  Obj<TRVolleyCam>(93)->Activate(0);
  Obj<TRVolleyCam>(93)->Execute();
  EXPECT_NEAR(Obj<VKBrick>(92)->mtx.m_Value.t.x, 4.0f, 1e-5f);
  EXPECT_NEAR(Obj<VKBrick>(92)->mtx.m_Value.t.z, -6.0f, 1e-5f);
}

}  // namespace sidecams_test
}  // namespace
