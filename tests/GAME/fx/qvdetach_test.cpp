// Detached flying parts: the break-up, the parts' flight, their effects and
// their end.
#include "GAME/core/creaturekit.h"
#include "GAME/fx/qvdetach.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "GAME/effecttest.h"
#include "GAME/fx/qvglow.h"
#include "GAME/fx/qvmodel.h"
#include "VK/vkgame.h"
#include "VK/vkprim.h"
#include "platform/ee/trace.h"

namespace {
namespace qvdetach_test {

namespace {

using Detach = Effects;

// The explosion presets traced since the last call: (frame, preset) -> count.
std::map<std::pair<int, int>, int> Presets() {
  std::map<std::pair<int, int>, int> out;
  std::istringstream in(plat::trace_take());
  std::string line;
  while (std::getline(in, line)) {
    int type = 0, brick = 0, frame = 0;
    if (sscanf(line.c_str(), "game: QVExplosion preset %d brick %d in frame %d", &type, &brick, &frame) == 3)
      out[{frame, type}]++;
  }
  return out;
}

// The placed act with every spread 0 and a fixed life.
QVDetachAct *Still(QVDetachAct *a, int life) {
  a->m_vxrnd = 0.0f;
  a->m_vyrnd = 0.0f;
  a->m_vzrnd = 0.0f;
  a->m_rotxrnd = 0.0f;
  a->m_rotyrnd = 0.0f;
  a->m_rotzrnd = 0.0f;
  a->m_lifespan = life;
  a->m_lifespanrnd = 0;
  return a;
}

QVDetachAct *PartAct(VKBrick *part) {
  for (VKAct *a = part->GetFirstAct(); a; a = a->GetNext())
    if (a->GetActFactory() == QVDetachAct::Factory()) return static_cast<QVDetachAct *>(a);
  return nullptr;
}

TEST_F(Detach, ABurstOfPresetsWhileThePartsFlyAndTwoAtTheirEnd) {
  VKBrick *owner = Add(new VKBrick, nullptr, 0, 0, 10);
  VKBrick *parts[3] = {Add(new VKBrick, owner, 1, 0, 0), Add(new VKBrick, owner, -1, 0, 0),
                       Add(new VKBrick, owner, 0, 1, 0)};
  auto *act = Still(AddAct(new QVDetachAct, owner), 20);
  act->m_type = 1;
  const int32_t ownerid = owner->GetID();
  plat::trace_capture(true);
  act->Activate(0);
  for (VKBrick *p : parts) {
    EXPECT_EQ(p->GetParent(), root);
    EXPECT_TRUE(p->m_nFlags & VKF_ACTIVE);
    ASSERT_NE(PartAct(p), nullptr);
    EXPECT_EQ(PartAct(p)->m_state, 0);
    EXPECT_EQ(PartAct(p)->m_adc, 20u);
    EXPECT_TRUE(PartAct(p)->m_nFlags & VKF_ACTIVE);
  }
  EXPECT_TRUE(Near3(parts[1]->GetAbsMatrix().t, V(-1, 0, 10)));
  const int32_t id0 = parts[0]->GetID();
  Frame();
  EXPECT_EQ(VKBase::GetObj(ownerid), nullptr);
  Frames(18);
  EXPECT_FALSE(parts[0]->m_nFlags & VKF_DELETE);
  // The life ends in frame 20: the part asks to go, the frame loop takes it
  // in the next walk.
  Frame();
  EXPECT_TRUE(parts[0]->m_nFlags & VKF_DELETE);
  Frame();
  EXPECT_EQ(VKBase::GetObj(id0), nullptr);
  plat::trace_capture(false);
  const std::map<std::pair<int, int>, int> want = {
      {{1, 0}, 3}, {{2, 2}, 3}, {{3, 3}, 3}, {{20, 0}, 3}, {{20, 14}, 3}};
  EXPECT_EQ(Presets(), want);
}

TEST_F(Detach, VelocitySpinGravityAndTheActsThatFollow) {
  VKBrick *owner = Add(new VKBrick, nullptr, 0, 0, 10);
  VKBrick *part = Add(new VKBrick, owner, 2, 0, 0);
  part->SetFlag(VKF_HIDDEN);
  auto *act = Still(AddAct(new QVDetachAct, owner), 5);
  act->m_rootparts = 2;
  act->m_vz = 1.0f;
  act->m_parentmatrix = 1;
  act->m_roty = 0.5f;
  auto *extra = AddAct(new QVTestAct, owner);
  extra->m_data1 = 7.0f;
  // The owner turned a quarter about y: its own z axis is world x.
  owner->mtx.m_Value.SetRotation(0, 1.5707963f, 0);
  owner->InvalidatePos(0);
  const VKVect zaxis = owner->GetAbsMatrix().vz;
  const VKVect start = part->GetAbsMatrix().t;
  act->Activate(0);
  EXPECT_FALSE(act->m_nFlags & VKF_ACTIVE);
  EXPECT_FALSE(owner->m_nFlags & VKF_DELETE);
  EXPECT_FALSE(part->m_nFlags & VKF_HIDDEN);
  QVDetachAct *moving = PartAct(part);
  ASSERT_NE(moving, nullptr);
  // Centre force along the part's offset plus the base velocity turned by
  // the owner.
  const VKVect away = (start - owner->GetAbsMatrix().t) * (1.0f / (start - owner->GetAbsMatrix().t).GetLength());
  EXPECT_TRUE(Near3(moving->m_v, away * 0.1f + zaxis));
  EXPECT_TRUE(Near3(moving->m_rot, V(0, 0.5f, 0)));
  // The act after the detach act is copied onto the part and activated.
  VKAct *copy = moving->GetNext();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetActFactory(), QVTestAct::Factory());
  EXPECT_EQ((float)static_cast<QVTestAct *>(copy)->m_data1, 7.0f);
  EXPECT_TRUE(copy->m_nFlags & VKF_ACTIVE);
  // One frame: gravity, then damping, then the move.
  VKVect v = moving->m_v;
  v.y -= 0.1f;
  v = v * 0.98f;
  Frame();
  EXPECT_TRUE(Near3(part->GetAbsMatrix().t, start + v, 1e-4f));
  EXPECT_NEAR(moving->m_rot.y, 0.49f, 1e-6f);
  // Life 5 with m_fadeout 0: the part asks to go in the fifth frame.
  Frames(3);
  EXPECT_FALSE(part->m_nFlags & VKF_DELETE);
  Frame();
  EXPECT_TRUE(part->m_nFlags & VKF_DELETE);
}

TEST_F(Detach, TheOwnerAloneIsDeletedOrFlies) {
  VKBrick *gone = Add(new VKBrick);
  AddAct(new QVDetachAct, gone)->Activate(0);
  EXPECT_TRUE(gone->m_nFlags & VKF_DELETE);

  VKBrick *holder = Add(new VKBrick, nullptr, 0, 0, 5);
  VKBrick *owner = Add(new VKBrick, holder, 0, 0, 1);
  auto *act = Still(AddAct(new QVDetachAct, owner), 50);
  act->m_rootparts = 1;
  act->m_vx = 1.0f;
  act->Activate(0);
  EXPECT_EQ(owner->GetParent(), root);
  EXPECT_TRUE(Near3(owner->GetAbsMatrix().t, V(0, 0, 6)));
  EXPECT_EQ(act->m_state, 0);
  Frame();
  EXPECT_TRUE(Near3(owner->GetAbsMatrix().t, V(0.98f, -0.098f, 6)));
  // A random life: lifespan + (draw mod lifespanrnd).
  VKBrick *other = Add(new VKBrick);
  auto *r = AddAct(new QVDetachAct, other);
  r->m_rootparts = 1;
  r->m_lifespanrnd = 7;
  const uint32_t now = (uint32_t)TRExecFrame();
  r->Activate(0);
  EXPECT_GE(r->m_adc, now + 50);
  EXPECT_LT(r->m_adc, now + 57);
}

TEST_F(Detach, ColourAndAlphaFadesFollowTheLifeLeft) {
  // Alpha fade on a model with a mesh: 2 x life left / life, at most 1;
  // after the life the fade-out factor.
  VKModel *model = Model(GridMesh(1));
  auto *fade = Still(AddAct(new QVDetachAct, model), 10);
  fade->m_type = 3;
  fade->m_rootparts = 1;
  fade->m_fadeout = 0.5f;
  fade->Activate(0);
  EXPECT_EQ((int32_t)fade->m_type, 3);
  EXPECT_EQ(fade->m_data0, 10.0f);
  Frames(7);  // 3 frames left
  EXPECT_FLOAT_EQ(model->m_ModelAlpha, 0.6f);
  Frames(3);
  EXPECT_FLOAT_EQ(model->m_ModelAlpha, 0.5f);
  Frames(4);
  EXPECT_TRUE(model->m_nFlags & VKF_DELETE);
  // Not a model: no fade.
  VKBrick *plain = Add(new VKBrick);
  auto *none = AddAct(new QVDetachAct, plain);
  none->m_type = 3;
  none->m_rootparts = 1;
  none->Activate(0);
  EXPECT_EQ((int32_t)none->m_type, 0);

  // Colour fade: the part's colour act scaled from its template, 0 once the
  // life is over.
  VKBrick *owner = Add(new VKBrick);
  VKBrick *part = Add(new VKBrick, owner);
  auto *colour = AddAct(new QVColorize, part);
  QVColorizeProps props;
  props.m_redmax = 0.8f;
  props.m_bluemin = 0.4f;
  colour->m_pProps = &props;
  auto *c = Still(AddAct(new QVDetachAct, owner), 9);
  c->m_type = 2;
  c->m_rootparts = 2;
  c->m_fadeout = 0.5f;
  c->Activate(0);
  Frames(7);  // 2 of 9 left: t = 6 / 9
  EXPECT_FLOAT_EQ(colour->m_redmax, 0.8f * (6.0f / 9.0f));
  EXPECT_FLOAT_EQ(colour->m_bluemin, 0.4f * (6.0f / 9.0f));
  Frames(3);
  EXPECT_EQ((float)colour->m_redmax, 0.0f);
  colour->m_pProps = nullptr;
}

TEST_F(Detach, PartsBounceOffTheirGroupsWhenFastEnough) {
  // A wall sensed in group 2 across the path at x = 1.
  VKBrick *wall = Add(new VKBrick, nullptr, 1.6f, 0, 0);
  auto *sensor = new VKPrimSphere;
  sensor->r = 0.5f;
  sensor->m_SensorGroup = 2;
  wall->AddClonePrim(sensor);
  wall->SetFlag(VKF_NOSWEEP);
  auto Fling = [&](int32_t groups, float speed, int frames = 3) {
    VKBrick *part = Add(new VKBrick);
    auto *probe = new VKPrimSphere;
    probe->r = 0.1f;
    probe->m_AttackGroup = 2;
    part->AddClonePrim(probe);
    auto *a = Still(AddAct(new QVDetachAct, part), 100);
    a->m_rootparts = 1;
    a->m_gravity = 0.0f;
    a->m_slowdown = 1.0f;
    a->m_vx = speed;
    a->m_colligroups = groups;
    a->Activate(0);
    Frames(frames);
    return a->m_v.x;
  };
  EXPECT_LT(Fling(2, 0.5f), 0.0f);
  EXPECT_EQ(Fling(0, 0.5f), 0.5f);
  EXPECT_EQ(Fling(4, 0.5f), 0.5f);
  // Slower than the square root of m_minvtocollide: no test, it passes.
  EXPECT_EQ(Fling(2, 0.05f, 30), 0.05f);
}

}  // namespace

}  // namespace qvdetach_test
}  // namespace
