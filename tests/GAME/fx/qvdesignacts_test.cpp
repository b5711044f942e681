// The teleporter, the keyframe fades of a camera's field of view and a
// model's transparency, and the turbulence table.
#include "GAME/fx/qvdesignacts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "GAME/player/ctrl.h"
#include "GAME/effecttest.h"
#include "GAME/fx/qvservice.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"

namespace {
namespace qvdesignacts_test {

namespace {

using DesignActs = Effects;

void Keys(VKPropIntArray &list, std::initializer_list<int32_t> values) {
  list.Reset((int32_t)values.size());
  int32_t i = 0;
  for (int32_t v : values) list.m_pArray[i++] = v;
}

TEST_F(DesignActs, TheTeleporterPutsThePlayerAtItsTargetOnce) {
  VKBrick *player = Add(new VKBrick, nullptr, 1, 2, 3);
  VKBrick *target = Add(new VKBrick, nullptr, 10, 0, 0);
  target->mtx.m_Value.SetRotation(0, 1.0f, 0);
  target->InvalidatePos(0);
  auto ctrl = std::make_unique<DolphCtrl>();
  ctrl->m_v = V(1, 1, 1);
  ctrl->m_Push = V(2, 0, 0);
  ctrl->m_RealOldSpeed = V(3, 0, 0);
  VKBrick *const previous = trZuvo;
  trZuvo = player;
  auto *act = AddAct(new QVTeleportZuvo, Add(new VKBrick));
  act->m_teleportto = target->GetID();
  act->Activate(0);
  EXPECT_TRUE(Near3(player->GetAbsMatrix().t, V(10, 0, 0)));
  EXPECT_TRUE(Near3(player->GetAbsMatrix().vx, target->GetAbsMatrix().vx));
  EXPECT_TRUE(Near3(ctrl->m_RealOldMatrix.t, V(10, 0, 0)));
  EXPECT_TRUE(Near3(ctrl->m_RealOldSpeed, V(0, 0, 0)));
  EXPECT_TRUE(Near3(ctrl->m_v, V(0, 0, 0)));
  EXPECT_TRUE(Near3(ctrl->m_Push, V(0, 0, 0)));
  EXPECT_FALSE(act->m_nFlags & VKF_ACTIVE);
  EXPECT_TRUE(act->m_nFlags & VKF_DELETE);
  // A target that cannot be made: the player stays, the act goes.
  auto *lost = AddAct(new QVTeleportZuvo, Add(new VKBrick));
  lost->m_teleportto = 999;
  target->mtx.m_Value.t = V(50, 0, 0);
  lost->Activate(0);
  EXPECT_TRUE(Near3(player->GetAbsMatrix().t, V(10, 0, 0)));
  EXPECT_TRUE(lost->m_nFlags & VKF_DELETE);
  trZuvo = previous;
}

TEST_F(DesignActs, KeyframesStartFromTheCurrentValueAndEndOnTheLast) {
  VKPropIntArray list;
  Keys(list, {10, 0, 20, 200, 30, 100});
  int32_t index = 0;
  // Before the first key: from the start value toward it.
  EXPECT_FLOAT_EQ(QVKeyframeValue(list, 255, 0, index), QVCalculateSpline(255, 255, 0, 200, 1.0f / 11.0f));
  EXPECT_EQ(index, 0);
  EXPECT_FLOAT_EQ(QVKeyframeValue(list, 255, 10, index), 0.0f);
  EXPECT_EQ(index, 1);
  EXPECT_FLOAT_EQ(QVKeyframeValue(list, 255, 15, index), QVCalculateSpline(255, 0, 200, 100, 0.5f));
  // One step per call even when the time jumps past two keys.
  QVKeyframeValue(list, 255, 40, index);
  EXPECT_EQ(index, 2);
  EXPECT_FLOAT_EQ(QVKeyframeValue(list, 255, 40, index), 100.0f);
  EXPECT_EQ(index, 3);
  // Two keys at the same frame: the later value.
  Keys(list, {5, 100, 5, 200});
  index = 1;
  EXPECT_FLOAT_EQ(QVKeyframeValue(list, 0, 5, index), 200.0f);
}

TEST_F(DesignActs, TheModelFadeRunsItsKeysAndStops) {
  VKModel *model = Model(GridMesh(1));
  VKModel *child = static_cast<VKModel *>(Add(new VKModel, model));
  VKModel *grandchild = static_cast<VKModel *>(Add(new VKModel, child));
  auto *fade = AddAct(new QVModelFade, model);
  fade->m_startalpha = 128;
  fade->m_recursive = 1;
  Keys(fade->m_alphalist, {2, 400, 4, -50});
  fade->Activate(0);
  EXPECT_FLOAT_EQ(model->m_ModelAlpha, 128.0f / 255.0f);
  Frames(2);
  // Above 255 is clamped to 1, below 0 to 0.
  EXPECT_EQ(model->m_ModelAlpha, 1.0f);
  EXPECT_EQ(grandchild->m_ModelAlpha, 1.0f);
  Frame();
  EXPECT_TRUE(fade->m_nFlags & VKF_ACTIVE);
  // The last key's frame: its value, and the act stops.
  Frame();
  EXPECT_EQ(model->m_ModelAlpha, 0.0f);
  EXPECT_FALSE(fade->m_nFlags & VKF_ACTIVE);
  EXPECT_EQ(child->m_ModelAlpha, 0.0f);
  // An empty list leaves the model alone; so does a brick that is no model.
  model->m_ModelAlpha = 0.5f;
  auto *none = AddAct(new QVModelFade, model);
  none->Activate(0);
  EXPECT_FALSE(none->m_nFlags & VKF_ACTIVE);
  EXPECT_EQ(model->m_ModelAlpha, 0.5f);
  auto *plain = AddAct(new QVModelFade, Add(new VKBrick));
  Keys(plain->m_alphalist, {1, 0});
  plain->Activate(0);
  EXPECT_FALSE(plain->m_nFlags & VKF_ACTIVE);
}

TEST_F(DesignActs, TheFieldOfViewRunsToItsLastKey) {
  auto *fov = AddAct(new QVFov, camera);
  Keys(fov->m_fovlist, {4, 90});
  const float start = camera->m_nFOV;
  fov->Activate(0);
  EXPECT_NEAR(fov->m_lastfov, start * 180.0f / 3.1415925f, 1e-3f);
  Frames(2);
  const float mid = camera->m_nFOV;
  EXPECT_GT(mid, start);
  Frames(2);
  EXPECT_NEAR((float)camera->m_nFOV, 90.0f * 3.1415925f / 180.0f, 1e-5f);
  EXPECT_FALSE(fov->m_nFlags & VKF_ACTIVE);
  auto *empty = AddAct(new QVFov, camera);
  empty->Activate(0);
  EXPECT_FALSE(empty->m_nFlags & VKF_ACTIVE);
}

TEST_F(DesignActs, TheTurbulenceTableIsBuiltOncePerRun) {
  QVTurbulence::m_fractalflag = 0;
  auto *t = AddAct(new QVTurbulence, Add(new VKBrick));
  uint32_t w = __vkrnd;
  t->Activate(0);
  // 4096 draws for the table, eight for the index and its drift.
  for (int i = 0; i < 4096 + 8; i++) w = w * 214013u + 2531011u;
  EXPECT_EQ(__vkrnd, w);
  float lo = 2.0f, hi = -2.0f, step = 0.0f;
  for (int k = 0; k < 4096; k++) {
    lo = std::fmin(lo, QVTurbulence::m_fractal[k]);
    hi = std::fmax(hi, QVTurbulence::m_fractal[k]);
    step = std::fmax(step, std::fabs(QVTurbulence::m_fractal[k] - QVTurbulence::m_fractal[(k + 1) % 4096]));
  }
  EXPECT_EQ(lo, -1.0f);
  EXPECT_EQ(hi, 1.0f);
  EXPECT_LT(step, 0.5f);
  // Again: the table stays, the index starts anew.
  const float first = QVTurbulence::m_fractal[100];
  t->Deactivate(0);
  w = __vkrnd;
  t->Activate(0);
  for (int i = 0; i < 8; i++) w = w * 214013u + 2531011u;
  EXPECT_EQ(__vkrnd, w);
  EXPECT_EQ(QVTurbulence::m_fractal[100], first);
  const VKVect at = QVTurbulence::m_fractalindex, add = QVTurbulence::m_fractalindexadd;
  EXPECT_LE(std::fabs(add.x), 0.5f);
  Frame();
  EXPECT_TRUE(Near3(QVTurbulence::m_fractalindex, at + add));
}

}  // namespace

}  // namespace qvdesignacts_test
}  // namespace
