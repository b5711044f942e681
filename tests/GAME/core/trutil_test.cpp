// The creature brick: its properties and life model, the obstacle rays,
// pulling back out of a collision, turning and the angle helpers.
#include "GAME/core/trutil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "GAME/gametest.h"
#include "VK/vklight.h"

namespace {
namespace trutil_test {

namespace {

// A sensor box brick (group 1) with the given bounds.
std::string Wall(int id, float x0, float y0, float z0, float x1, float y1, float z1) {
  char text[320];
  std::snprintf(text, sizeof text,
                "  child VKBrick %d\n    flags 0x12\n    prim VKPrimBox\n      prop VKPrim.m_SensorGroup int 1\n"
                "      prop VKPrimBox.bound box %g %g %g %g %g %g\n    end\n  end\n",
                id, x0, y0, z0, x1, y1, z1);
  return text;
}

// A sensor triangle brick (group 1) in the plane z, around (x, y) with the
// half size h, or a large one with h 0.
std::string Pane(int id, float x, float y, float z, float h) {
  if (h == 0) h = 10;
  char text[400];
  std::snprintf(text, sizeof text,
                "  child VKBrick %d\n    flags 0x12\n    prim VKPrimTriangle\n      prop VKPrim.m_SensorGroup int 1\n"
                "      prop VKPrimTriangle.p1 vect %g %g %g\n      prop VKPrimTriangle.p2 vect %g %g %g\n"
                "      prop VKPrimTriangle.p3 vect %g %g %g\n    end\n  end\n",
                id, x - h, y - h, z, x + h, y - h, z, x, y + h, z);
  return text;
}

// An actor at the origin looking along +z.
const char kActor[] =
    "  child TRActor 2\n"
    "    flags 0x12\n"
    "  end\n";

std::string World(const std::string &children) { return "world VKWorld 1\n  flags 0x12\n" + children + "end\n"; }

}  // namespace

// Level data sets the serialised values; the rest starts as the brick
// defines it, the depth at "no water".
TEST_F(Game, ActorsTakeTheirPropertiesAndDefaults) {
  Play(World(
      "  child TRActor 2\n    flags 0x12\n    prop TRActor.m_health int 40\n"
      "    prop TRActor.m_RebornDist real 7.5\n    prop TRActor.m_SonarMap id 9\n  end\n"
      "  child TRPlayer 3\n    flags 0x12\n    prop TRPlayer.m_life int 5\n  end\n"
      "  child TRAnimal 4\n    flags 0x12\n    prop TRAnimal.m_mood int 2\n  end\n"
      "  child TRPhysicDef 5\n    flags 0x12\n    prop TRPhysicDef.m_ParticAngle real 45\n  end\n"));
  auto *a = Obj<TRActor>(2);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ((int)a->m_health, 40);
  EXPECT_EQ((int)a->m_healthmax, 100);
  EXPECT_FLOAT_EQ(a->m_RebornDist, 7.5f);
  EXPECT_EQ((int)a->m_SonarMap, 9);
  EXPECT_FLOAT_EQ(a->m_depth, -100000.0f);
  EXPECT_FLOAT_EQ(a->m_air, 100.0f);
  EXPECT_EQ(a->m_Type, -1);
  EXPECT_EQ(a->m_OnDie, 0);
  auto *p = Obj<TRPlayer>(3);
  EXPECT_TRUE(p->IsDerivedFrom(TRActorFactoryInstance.m_nType));
  EXPECT_EQ((int)p->m_life, 5);
  EXPECT_EQ((int)p->m_rank, 1);
  EXPECT_EQ((int)Obj<TRAnimal>(4)->m_mood, 2);
  EXPECT_FLOAT_EQ(Obj<TRAnimal>(4)->m_range, 500.0f);
  auto *def = static_cast<TRPhysicDefProps *>(vkGame.GetMapObj(5));
  EXPECT_TRUE(def->IsDerivedFrom(VKPhysicDefFactoryInstance.m_nType));
  EXPECT_FLOAT_EQ(def->m_ParticAngle, 45.0f);
  EXPECT_FLOAT_EQ(def->m_ParticSpdLim, 5.0f);
  EXPECT_EQ(TRActorOf(5), nullptr);
  EXPECT_EQ(TRActorOf(3), p);
}

// Damage is refused while in pain; health is not clamped and death comes
// below 1. Pain counts down and flickers the light under the first child.
TEST_F(Game, DamageAndPain) {
  Play(World("  child TRActor 2\n    flags 0x12\n    prop TRActor.m_health int 11\n"
             "    child VKBrick 3\n      flags 0x12\n      child VKLight 4\n        flags 0x12\n      end\n"
             "    end\n  end\n"));
  auto *a = Obj<TRActor>(2);
  auto *light = Obj<VKLight>(4);
  EXPECT_EQ(a->Damage(10), 1);
  EXPECT_EQ((int)a->m_health, 1);
  EXPECT_EQ(a->m_OnDie, 0);
  EXPECT_EQ(a->m_Paining, 12);
  EXPECT_EQ(a->Damage(10), 0);
  EXPECT_EQ((int)a->m_health, 1);
  EXPECT_EQ(a->Pain(), 11);  // 12 is even: dark
  EXPECT_EQ((int)light->m_Red, -100);
  EXPECT_EQ(a->Pain(), 10);
  EXPECT_EQ((int)light->m_Blue, 0);
  while (a->Pain()) {
  }
  EXPECT_EQ(a->Pain(), 0);
  EXPECT_EQ(a->Damage(5), 1);
  EXPECT_EQ((int)a->m_health, -4);
  EXPECT_EQ(a->m_OnDie, 1);
}

// The four rays: a wall straight ahead hit at equal times gives 0x1A; a
// nearer obstacle on +x and one below give 0x15; the -x ray alone 0x2.
TEST_F(Game, ObstacleRays) {
  struct Case {
    std::string walls;
    int mask;
  } cases[] = {
      {"", 0},
      {Pane(10, 0, 0, 2.5f, 0), 0x1A},
      {Pane(10, 0, 0, 2.5f, 0) + Pane(11, 0.5f, 0, 1.5f, 0.3f) + Pane(12, 0, -0.5f, 1.5f, 0.3f), 0x15},
      {Pane(10, -0.5f, 0, 1.5f, 0.3f), 0x2},
      {Pane(10, 0, 0.5f, 1.5f, 0.3f), 0x8},
  };
  for (const Case &c : cases) {
    vkGame.Stop();
    Play(World(kActor + c.walls));
    EXPECT_EQ(Obj<TRActor>(2)->CheckBackground(1, 3.0f, 1.0f), c.mask) << c.walls;
  }
}

// A collision pulls the actor back to 0.01 before its time along its last
// step; at a time of 0.01 or less it stands where it was.
TEST_F(Game, SimpleExcludePullsBack) {
  Play(World(
      "  child TRActor 2\n    flags 0x12\n    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 1\n"
      "      prop VKPrimSphere.r real 0.5\n    end\n  end\n" +
      Wall(10, -5, -5, -5, 5, 0, 5)));
  auto *a = Obj<TRActor>(2);
  struct Case {
    float from, to, expected;
  } cases[] = {{1.0f, 0.4f, 1.0f - 0.6f * (0.5f / 0.6f - 0.01f)}, {0.503f, -0.097f, 0.503f}};
  for (const Case &c : cases) {
    VKMatrix old;
    old.MakeIdentity();
    old.t.y = c.from;
    a->mtx.m_Value.MakeIdentity();
    a->mtx.m_Value.t.y = c.to;
    a->InvalidatePos(0);
    a->m_Pos = a->mtx.m_Value.t;
    a->SetOldMatrix(&old);
    ASSERT_NE(a->SimpleExclude(1), 0) << c.from;
    EXPECT_NEAR(a->m_Pos.y, c.expected, 1e-4f) << c.from;
    EXPECT_EQ(a->mtx.m_Value.t.y, a->m_Pos.y);
  }
  // Nothing to hit: no change.
  a->m_Pos.y = a->mtx.m_Value.t.y = 3.0f;
  a->InvalidatePos(0);
  a->SetOldMatrix(nullptr);
  EXPECT_EQ(a->SimpleExclude(1), 0);
  EXPECT_EQ(a->m_Pos.y, 3.0f);
}

TEST(ActorAngles, DiffAngleBellAndSideDirection) {
  struct Case {
    float a, b, d;
  } cases[] = {{0.1f, 0.3f, -0.2f}, {3.0f, -3.0f, 6.0f - TR_2PI}, {-3.0f, 3.0f, TR_2PI - 6.0f}, {7.0f, 0.5f, 7.0f - TR_2PI - 0.5f}};
  for (const Case &c : cases) EXPECT_NEAR(TRDiffAngle(c.a, c.b), c.d, 1e-5f) << c.a << " " << c.b;
  EXPECT_NEAR(trBell(0), 0.5f, 1e-5f);
  EXPECT_NEAR(trBell(1), 1.5f, 1e-5f);
  TRActor a;
  a.m_diry = 3.0f;
  a.m_SideDirY = -3.0f;
  EXPECT_NEAR(a.SideDirDiff(), TR_2PI - 6.0f, 1e-5f);
}

// Turn rates toward a direction, clamped; the first child is the model
// only when it came from the template's first child.
TEST_F(Game, TurningAndTheModel) {
  Play(World("  child TRActor 2\n    flags 0x12\n    child VKModel 3\n      flags 0x12\n    end\n  end\n"));
  auto *a = Obj<TRActor>(2);
  a->TurnTo(VKVect{0, 1, 1, 0}, 0.1f, 0.1f);  // 45 degrees up
  EXPECT_NEAR(a->m_rotx, 0.1f, 1e-6f);
  EXPECT_NEAR(a->m_roty, 0.0f, 1e-6f);
  a->TurnTo2(VKVect{-1, 0, 1, 0}, 1.0f, 1.0f);  // 45 degrees to the left: heading +pi/4
  EXPECT_NEAR(a->m_roty, 0.7853982f, 1e-5f);
  EXPECT_EQ(a->GetModel(), Obj<VKBrick>(3));
  EXPECT_EQ(a->GetModel2(), Obj<VKBrick>(3));
  VKBrick *other = Obj<VKBrick>(3);
  other->Remove();
  VKBrick extra;
  a->AddChild(&extra);
  EXPECT_EQ(a->GetModel(), nullptr);
  EXPECT_EQ(a->GetModel2(), nullptr);
  extra.Remove();
  a->AddChild(other);
}

}  // namespace trutil_test
}  // namespace
