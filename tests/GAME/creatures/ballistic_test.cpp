// Ballistic motion: a crate falling through air into water onto a floor,
// resting and asking for its object once; axis locks; the random spread;
// and the refusal of a body without density.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "GAME/creatures/ballistic.h"
#include "GAME/effecttest.h"
#include "GAME/core/envirfx.h"
#include "support/acts/gameacts.h"
#include "VK/vkgame.h"
#include "VK/vkmoving.h"
#include "platform/ee/trace.h"

namespace {
namespace ballistic_test {

namespace {

// The floor y = 0 as the moving parts' attack test: a crate whose bottom
// (half a unit below its origin) is within a touching distance of it (or
// below it) touches it at the end of the step, the floor's normal up.
VKBrick *g_floor = nullptr;
int FloorHit(VKBrick *owner) {
  VKVect p = owner->GetAbsMatrix().t;
  float bottom = p.y - 0.5f;
  if (bottom >= 0.002f) return 0;
  VKColiInfo &ci = *vkpGame->GetLastColiInfo();
  ci = VKColiInfo{};
  ci.flags = VKCOLI_HIT;
  ci.time = 1.0f;
  ci.common_group = 0x200;
  ci.my = &ci.attack;
  ci.other = &ci.sensor;
  ci.attack.brick = ci.attack.root = owner;
  ci.attack.mass = owner->GetMass();
  ci.attack.cpos = VKVect{p.x, bottom, p.z, 0};
  ci.attack.rori = p;
  ci.attack.state = owner->GetMovingPart() ? owner->GetMovingPart()->GetState() : 3;
  ci.sensor.brick = ci.sensor.root = g_floor;
  ci.sensor.cpos = VKVect{p.x, 0, p.z, 0};
  ci.sensor.cnorm = VKVect{0, 1, 0, 0};
  ci.sensor.state = 1;
  return 1;
}

}  // namespace

class Ballistic : public Effects {
 protected:
  void SetUp() override {
    Effects::SetUp();
    vkMovingAttackTest = FloorHit;
    auto *floor = Add(new VKModel);
    floor->m_PhysicDef = Def(1.0f);
    g_floor = floor;
    std::vector<VKVect> cube;
    for (int i = 0; i < 8; i++) cube.push_back(V(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f));
    m_Cube = TriMesh(cube, {VKTriangle{0, 1, 2}, VKTriangle{5, 6, 7}});
    // Water whose surface is at y = 10, around everything.
    m_Water = Add(new TREnvirDef, nullptr, 0, 10, 0);
    m_Water->m_Range = 1000.0f;
  }
  void TearDown() override {
    vkMovingAttackTest = VKMovingAttackQuery;
    Effects::TearDown();
  }
  // A physics definition of the density that does not bounce; its id.
  int32_t Def(float density) {
    auto *def = Add(static_cast<VKPhysicDef *>(VKPhysicDefFactoryInstance.Create()));
    auto phys = std::make_unique<VKPhysicDefProps>();
    phys->m_nType = VKPhysicDefFactoryInstance.m_nType;
    phys->m_Density = density;
    phys->m_Flexibility = 0.0f;
    def->SetProps(phys.get());
    m_Phys.push_back(std::move(phys));
    return def->GetID();
  }
  // A crate of the density at the position with its act (inactive).
  TRInertia *Crate(float density, VKVect at, int32_t flags, VKMovingModel **out) {
    int32_t def = Def(density);
    auto *crate = Add(static_cast<VKMovingModel *>(VKMovingModelFactoryInstance.Create()), nullptr, at.x, at.y, at.z);
    crate->SetMesh(m_Cube);
    crate->m_PhysicDef = def;
    auto *act = AddAct(static_cast<TRInertia *>(TRInertiaFactoryInstance.Create()), crate);
    act->m_InertiaFlags = flags;
    *out = crate;
    return act;
  }
  int32_t m_Cube = 0;
  TREnvirDef *m_Water = nullptr;
  std::vector<std::unique_ptr<VKPhysicDefProps>> m_Phys;
};

TEST_F(Ballistic, CrateFallsIntoWaterRestsAndAsksOnce) {
  VKMovingModel *crate = nullptr;
  TRInertia *act = Crate(2.0f, V(0, 15, 0), 0, &crate);
  VKBrick *holder = Add(new VKBrick);
  auto *mark = AddAct(static_cast<TRTestMark *>(TRTestMarkFactoryInstance.Create()), holder);
  act->m_OnStop = mark->GetID();
  uint32_t rnd = __vkrnd;
  act->Activate(0);
  EXPECT_EQ(__vkrnd, rnd);  // no spread, no draw
  plat::trace_capture(true);
  float airSpeed = 0, waterSpeed = 0;
  int frames = 0;
  for (; frames < 900 && crate->m_MovingPart.GetState() >= 2; frames++) {
    Frame();
    float y = crate->GetAbsMatrix().t.y, vy = crate->m_MovingPart.GetModelSpeed().y;
    if (frames == 9) airSpeed = vy;
    if (y < 5.0f && y > 2.0f) waterSpeed = vy;
  }
  Frames(60);
  std::string lines = plat::trace_take();
  plat::trace_capture(false);
  EXPECT_EQ(crate->m_MovingPart.GetState(), VKMM_REST) << frames;
  EXPECT_NEAR(crate->GetAbsMatrix().t.y, 0.5f, 0.01f);
  // In air it falls at 9.81 * (0.0007 - 1) with almost no drag; in water
  // (density ratio 1/2: half its weight carried, drag rate 0.5) it sinks at
  // the terminal speed 9.81 * (0.5 - 1) / 0.5.
  EXPECT_NEAR(airSpeed, -9.81f * (1.0f - 0.0007f) * 10.0f / 60.0f, 0.01f);
  EXPECT_NEAR(waterSpeed, -9.81f, 0.2f);
  std::string want = "game: mark " + std::to_string(mark->GetID()) + " in frame";
  size_t first = lines.find(want);
  EXPECT_NE(first, std::string::npos) << lines;
  EXPECT_EQ(lines.find(want, first + 1), std::string::npos) << lines;
}

TEST_F(Ballistic, LocksSpreadAndRefusals) {
  // Locked in y with a start speed along x: it keeps its height.
  VKMovingModel *crate = nullptr;
  TRInertia *act = Crate(2.0f, V(0, 15, 0), TRINERTIA_LOCKY, &crate);
  act->m_InitSpeed = V(3, 0, 0);
  act->Activate(0);
  Frames(20);
  EXPECT_FLOAT_EQ(crate->mtx.m_Value.t.y, 15.0f);
  EXPECT_FLOAT_EQ(crate->m_MovingPart.GetModelSpeed().y, 0.0f);
  EXPECT_GT(crate->mtx.m_Value.t.x, 0.9f);
  // One spread draws exactly one number, within [-R/2, R/2).
  VKMovingModel *spread = nullptr;
  TRInertia *s = Crate(1.0f, V(5, 5, 0), 0, &spread);
  s->m_Rndz = 4.0f;
  uint32_t before = __vkrnd;
  s->Activate(0);
  uint32_t expect = before * 214013u + 2531011u;
  EXPECT_EQ(__vkrnd, expect);
  float z = spread->m_MovingPart.GetModelSpeed().z;
  EXPECT_GE(z, -2.0f);
  EXPECT_LT(z, 2.0f);
  // Started at rest: it never steps until a contact wakes it.
  VKMovingModel *still = nullptr;
  TRInertia *r = Crate(2.0f, V(-5, 5, 0), TRINERTIA_ATREST, &still);
  r->Activate(0);
  Frames(10);
  EXPECT_FLOAT_EQ(still->mtx.m_Value.t.y, 5.0f);
  // A body without density deactivates with a line.
  VKMovingModel *ghost = nullptr;
  TRInertia *g = Crate(0.0f, V(0, 30, 0), 0, &ghost);
  plat::trace_capture(true);
  g->Activate(0);
  std::string lines = plat::trace_take();
  plat::trace_capture(false);
  EXPECT_NE(lines.find("game: TRInertia " + std::to_string(g->GetID()) + " without moving part or density"),
            std::string::npos)
      << lines;
  EXPECT_FALSE(g->IsOnFlag(VKF_ACTIVE));
}

}  // namespace ballistic_test
}  // namespace
