// The shared creature helpers: easing of angles and values, the movement
// record, the message to the nearest creature and the whole-file reader.
#include "GAME/core/tropical.h"

#include <gtest/gtest.h>

#include <cmath>

#include "GAME/gametest.h"
#include "GAME/core/fxzq.h"
#include "GAME/core/jqmoving.h"
#include "GAME/fx/qvglow.h"
#include "GAME/player/ctrl.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/trutil.h"
#include "VK/vkcamera.h"
#include "VK/vkcoli.h"
#include "VK/vkprim.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkpath.h"
#include "VK/vkres.h"

namespace {
namespace tropical_test {

namespace {

std::string World(const std::string &children) { return "world VKWorld 1\n  flags 0x12\n" + children + "end\n"; }

// A bare actor with an act standing for the creature act that owns the
// movement record.
struct Mover {
  VKActor actor;
  VKAct act;
  JQMoving move{&act};
  Mover() {
    act.SetParent(&actor);
    actor.mtx.m_Value.MakeIdentity();
    actor.Init();
  }
};

}  // namespace

TEST(CreatureHelpers, FordulTurnsTheShortWay) {
  float a = 3.0f;
  Fordul(-3.0f, a, 0.1f);  // through the half turn, not back toward 0
  EXPECT_FLOAT_EQ(a, 3.1f);
  a = 1.0f;
  Fordul(1.05f, a, 0.1f);  // within a step: onto the target
  EXPECT_FLOAT_EQ(a, 1.05f);
  a = 0.0f;
  Fordul(-1.0f, a, 0.25f);
  EXPECT_FLOAT_EQ(a, -0.25f);
}

TEST(CreatureHelpers, Fordul2StepsClampsAndReportsExactArrival) {
  // The wanted value is the angle from the rate itself, divided.
  float mit = 0.0f;
  EXPECT_EQ(Fordul2(1.0f, mit, 0.1f, 1.0f, 4), 0);  // w 0.25: one step up
  EXPECT_FLOAT_EQ(mit, 0.1f);
  mit = 0.2f;
  EXPECT_EQ(Fordul2(1.0f, mit, 0.1f, 1.0f, 4), 1);  // w 0.2: within a step, lands on it
  EXPECT_FLOAT_EQ(mit, 0.2f);
  mit = 0.5f;
  Fordul2(0.5f, mit, 0.1f, 1.0f, 1);  // w 0: down by the step
  EXPECT_FLOAT_EQ(mit, 0.4f);
  // A limit below the wanted value: clamped, never reported as reached.
  mit = 0.0f;
  for (int i = 0; i < 5; i++) EXPECT_EQ(Fordul2(2.0f, mit, 1.0f, 0.3f, 1), 0);
  EXPECT_FLOAT_EQ(mit, 0.3f);
}

TEST(CreatureHelpers, AimerFractionStepLimitAndSnap) {
  struct Case {
    float target, src;
    int divisor;
    float tol, maxstep;  // maxstep 0: the form without a limit
    float after, left;
  } cases[] = {
      {10, 0, 4, 0.5f, 0, 2.5f, 7.5f},
      {10, 0, 4, 0.5f, 1, 1, 9},
      {-10, 0, 4, 0.5f, 1, -1, -9},
      {10, 10, 4, 0.5f, 0, 10, 0},
      {10, 10, 4, 0.5f, 1, 10, 0},
      {10, 9.6f, 4, 0.5f, 0, 10, 0},  // just inside the tolerance: snapped
      {10, 9.6f, 4, 0.5f, 1, 10, 0},
      {10, 9, 2, 0.5f, 1, 9.5f, 0.5f},  // a fraction below the limit is taken as it is
  };
  for (const Case &c : cases) {
    float src = c.src;
    float left = c.maxstep == 0 ? AIMER(c.target, src, c.divisor, c.tol)
                                : AIMER(c.target, src, c.divisor, c.tol, c.maxstep);
    EXPECT_FLOAT_EQ(src, c.after) << c.target << " " << c.src << " " << c.maxstep;
    EXPECT_FLOAT_EQ(left, c.left) << c.target << " " << c.src << " " << c.maxstep;
  }
}

TEST(CreatureHelpers, SightConeAndRotationAngles) {
  VKMatrix m;
  m.MakeIdentity();
  VKVect ahead{0, 0, 5, 0}, aside{5, 0, 1, 0}, far{0, 0, 50, 0};
  EXPECT_EQ(DetectSomething(m, ahead, 10, 0.5f, 0, nullptr), 1);
  EXPECT_EQ(DetectSomething(m, aside, 10, 0.5f, 0, nullptr), 0);  // outside the heading cone
  EXPECT_EQ(DetectSomething(m, far, 10, 0.5f, 0, nullptr), 0);    // too far
  EXPECT_EQ(DetectSomething(m, far, 0, 0.5f, 0, nullptr), 1);     // 0: any distance
  VKMatrix a, b;
  a.MakeIdentity();
  b.MakeIdentity();
  b.SetRotation(0.2f, 0.3f, 0.1f);
  float x, y, z;
  GetRotAngles(a, b, x, y, z);
  EXPECT_NEAR(x, 0.2f, 1e-3f);
  EXPECT_NEAR(y, 0.3f, 1e-3f);
  EXPECT_NEAR(z, 0.1f, 1e-3f);
}

TEST(CreatureMoving, BrakesInTimeAndNeverBacksUp) {
  // Speed 10, brake 1, arrive 5: braking starts at 5 + 100 / 2 = 55.
  for (float z : {56.0f, 55.0f}) {
    Mover m;
    m.actor.m_Speed = 10;
    EXPECT_EQ(m.move.Gotopos(0, 0, z, 0, 5, 0.1f, 0.1f, 0.5f, 1), 0);
    EXPECT_FLOAT_EQ(m.actor.m_Speed, z > 55 ? 10.5f : 9.0f) << z;
  }
  Mover m;
  m.actor.m_Speed = 0.5f;
  EXPECT_EQ(m.move.Gotopos(0, 0, 3, 0, 5, 0.1f, 0.1f, 0.5f, 1), 1);
  EXPECT_FLOAT_EQ(m.actor.m_Speed, 0);  // not below 0
  m.actor.m_Speed = 1;
  m.move.Gotopos(0, 0, 3, 2, 5, 0.1f, 0.1f, 0.5f, 1);  // bit 1: accelerate only
  EXPECT_FLOAT_EQ(m.actor.m_Speed, 1.5f);
  // While avoiding, nothing changes.
  m.move.m_kerulcou = 3;
  EXPECT_EQ(m.move.Gotopos(10, 0, 0, 0, 5, 0.1f, 0.1f, 0.5f, 1), 0);
  EXPECT_EQ(m.move.Goaway(10, 0, 0, 0, 5, 0.1f, 0.1f, 0.5f, 1), 0);
  EXPECT_FLOAT_EQ(m.actor.m_Speed, 1.5f);
  EXPECT_FLOAT_EQ(m.actor.m_roty, 0);
}

TEST(CreatureMoving, TurnsLevelsOutWithHysteresisAndRolls) {
  Mover m;
  float dist;
  // A point to the side: the yaw rate starts turning by the small step.
  m.move.Turntopos(10, 0, 0, dist, 0, 1, 0.8f, 0.8f);
  EXPECT_FLOAT_EQ(dist, 10);
  EXPECT_FLOAT_EQ(std::fabs(m.actor.m_roty), 0.1f);
  // Level mode starts at the arrival distance and lasts until twice it.
  struct Step {
    float z;
    int level;
  } steps[] = {{3, 0}, {2, 1}, {3, 1}, {3.9f, 1}, {4, 0}, {3, 0}};
  for (const Step &s : steps) {
    m.move.Turntopos(0, 0, s.z, dist, 1, 2, 0.8f, 0.8f);
    EXPECT_EQ(m.move.m_myflags & 1, s.level) << s.z;
  }
  // Calming: the rates fall toward 0 (each step lands on a quarter of the
  // rate with the other sign); only rates already at 0 count as calm.
  m.actor.m_rotx = 0.05f;
  m.actor.m_roty = -0.05f;
  EXPECT_EQ(m.move.SmoothRotZero(0.8f, 0.8f), 1);  // both landed on their wanted values
  EXPECT_FLOAT_EQ(m.actor.m_rotx, -0.0125f);
  EXPECT_FLOAT_EQ(m.actor.m_roty, 0.0125f);
  m.actor.m_rotx = m.actor.m_roty = 0;
  EXPECT_EQ(m.move.SmoothRotZero(0.8f, 0.8f), 1);
  EXPECT_EQ(m.actor.m_rotx, 0);
  m.actor.m_dirz = 0;
  m.move.ZRot(1, 0.3f);
  EXPECT_FLOAT_EQ(m.actor.m_rotz, 0.3f);
  m.move.ZRot(-0.2f, 0.3f);
  EXPECT_FLOAT_EQ(m.actor.m_rotz, -0.2f);
  m.actor.m_SpeedMax = 2;
  m.actor.m_roty = 0.4f;
  m.move.Goback(0, 0, 0.5f);
  EXPECT_FLOAT_EQ(m.actor.m_SpeedMin, -2);
  EXPECT_FLOAT_EQ(m.actor.m_roty, 0);
}

TEST(CreatureMoving, PushHalvesInAboutSixtyNineCalls) {
  Mover m;
  m.move.m_force = VKVect{1, 0, 0, 0};
  int calls = 0;
  while (m.move.m_force.x > 0.5f) {
    m.move.ForceHandle();
    calls++;
  }
  EXPECT_EQ(calls, 69);
  EXPECT_GT(m.actor.m_Pos.x, 34);
  EXPECT_FLOAT_EQ(m.actor.mtx.m_Value.t.x, m.actor.m_Pos.x);
}

// A message climbs to the first creature brick; a tree without one answers -2.
TEST_F(Game, MessageGoesToTheNearestCreature) {
  Play(World(
      "  child TRActor 2\n    flags 0x12\n    child VKBrick 3\n      flags 0x12\n    end\n  end\n"
      "  child VKBrick 4\n    flags 0x12\n  end\n"));
  auto *actor = Obj<TRActor>(2);
  ASSERT_NE(actor, nullptr);
  static int got = 0;
  got = 0;
  actor->SetMessageHandler([](VKBrick *, int32_t code, float *) -> int32_t {
    got = code;
    return 0;
  });
  EXPECT_EQ(JQMessage(Obj<VKBrick>(3), 27, nullptr), 0);
  EXPECT_EQ(got, 27);
  EXPECT_EQ(JQMessage(Obj<VKBrick>(4), 27, nullptr), -2);
}

// Files come from the game's file system; an empty or missing one gives null.
TEST_F(Game, WholeFilesFromTheGameFileSystem) {
  File("notes.txt", std::string(600, 'a') + "end");
  File("empty.txt", "");
  EXPECT_EQ(JQGetFileSize("notes.txt"), 603);
  char *text = JQGetFile("notes.txt");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text), std::string(600, 'a') + "end");
  delete[] text;
  EXPECT_EQ(JQGetFile("empty.txt"), nullptr);
  EXPECT_EQ(JQGetFile("missing.txt"), nullptr);
  EXPECT_EQ(JQGetFileSize("missing.txt"), 0);
}

// The side camera switches on within 30 units only, follows the player at
// its old placement taken as an offset, and switching off twice restores
// the player camera's settings once.
TEST_F(Game, SideCameraOnlyNearThePlayer) {
  Play(World(
      "  child JQGameState 70\n    flags 0x12\n    prop JQGameState.m_sidecam id 80\n  end\n"
      "  child VKBrick 50\n    flags 0x12\n  end\n"
      "  child VKCamera 80\n    flags 0x12\n    prop VKBrick.mtx at 0 2 -5\n    prop VKCamera.m_nRatio int 0\n"
      "  end\n"));
  auto *cam = Obj<VKCamera>(80);
  ASSERT_NE(cam, nullptr);
  ASSERT_EQ(gamestatep, Obj<JQGameState>(70));
  trZuvo = Obj<VKBrick>(50);
  trZuvo->mtx.m_Value.t = VKVect{10, 0, 0, 0};
  trZuvo->InvalidatePos(0);
  VKVect far{41, 0, 0, 0}, near{40, 0, 0, 0};
  SideCamOn(far);  // 31 units
  EXPECT_EQ(cam->m_nRatio, 0);
  EXPECT_FLOAT_EQ(cam->mtx.m_Value.t.z, -5);
  SideCamOn(near);  // 30 units
  EXPECT_EQ(cam->m_nRatio, 1);
  EXPECT_FLOAT_EQ(cam->mtx.m_Value.t.x, 10);  // the offset taken in the player's frame
  EXPECT_FLOAT_EQ(cam->mtx.m_Value.t.z, -5);
  trZuvo->mtx.m_Value.t.x = 100;  // it follows the player, however far
  trZuvo->InvalidatePos(0);
  SideCamOn(near);
  EXPECT_FLOAT_EQ(cam->mtx.m_Value.t.x, 100);
  SideCamOff();
  EXPECT_EQ(cam->m_nRatio, 0);
  EXPECT_FLOAT_EQ(cam->mtx.m_Value.t.x, 0);
  cam->mtx.m_Value.t.x = 7;
  SideCamOff();  // already off: nothing
  EXPECT_FLOAT_EQ(cam->mtx.m_Value.t.x, 7);
  trZuvo = nullptr;
}

// The separation of two overlapping spheres, from the last contact.
TEST_F(Game, SpheresSeparateAlongTheirCentres) {
  Play(World(""));
  VKBrick a, s;
  a.mtx.m_Value.MakeIdentity();
  s.mtx.m_Value.MakeIdentity();
  a.mtx.m_Value.t = VKVect{1.5f, 0, 0, 0};
  a.InvalidatePos(0);
  s.InvalidatePos(0);
  VKPrimSphere pa, ps;
  pa.r = 1;
  ps.r = 1;
  VKColiInfo saved = vkpGame->m_cinfo;
  VKColiInfo &c = vkpGame->m_cinfo;
  c.attack.brick = &a;
  c.attack.prim = &pa;
  c.sensor.brick = &s;
  c.sensor.prim = &ps;
  VKVect v{9, 9, 9, 0};
  EXPECT_EQ(SphereExclude(&v), 1);
  EXPECT_FLOAT_EQ(v.x, 0.5f);
  EXPECT_FLOAT_EQ(v.y, 0);
  a.mtx.m_Value.t = VKVect{0, 0, 0, 0};  // coincident centres: no direction
  a.InvalidatePos(0);
  v = VKVect{9, 9, 9, 0};
  EXPECT_EQ(SphereExclude(&v), 0);
  EXPECT_FLOAT_EQ(v.x, 9);
  c.sensor.prim = nullptr;
  EXPECT_EQ(SphereExclude(&v), 0);
  c = saved;
}

// Materials are found by their subname; a phase out of range shows phase 0.
TEST_F(Game, MaterialLookupAndPhases) {
  Play(World(""));
  VKMaterial *rock = new VKMaterial, *sand = new VKMaterial;
  rock->SetSubName("rock");
  sand->SetSubName("sand");
  rock->num_phases = 3;
  int32_t rockId = vkCache->AddEntry(rock), sandId = vkCache->AddEntry(sand);
  EXPECT_EQ(GetTextureID("rock"), rockId);
  EXPECT_EQ(GetTextureID("sand"), sandId);
  EXPECT_EQ(GetTextureID("lava"), 0);
  {
    VKMesh mesh;
    VKCacheID slots[2];
    slots[0].Change(sandId);
    slots[1].Change(rockId);
    mesh.SetMats(slots, 2, 1);
    struct Case {
      int slot, phase, shown;
    } cases[] = {{1, 2, 2}, {1, 3, 0}, {1, -1, 0}, {1, 1, 1}, {2, 2, 1}, {-1, 2, 1}};
    for (const Case &c : cases) {
      setmaterial(&mesh, c.slot, c.phase);
      EXPECT_EQ(rock->act_phase, c.shown) << c.slot << " " << c.phase;
    }
    setmaterial(nullptr, 0, 1);  // no mesh: nothing
  }
  vkCache->RemoveEntry(rockId);
  vkCache->RemoveEntry(sandId);
}

namespace {

// A model 5 at the origin with two children: 6 two units along x with a
// sensed sphere, 7 three units along z.
std::string Breakable() {
  return World(
      "  child VKBrick 20\n    flags 0x12\n    prop VKBrick.mtx at 0 0 0\n  end\n"
      "  child VKModel 5\n    flags 0x12\n"
      "    child VKBrick 6\n      flags 0x12\n      prop VKBrick.mtx at 2 0 0\n"
      "      prim VKPrimSphere\n        prop VKPrim.m_SensorGroup int 0x100\n        prop VKPrimSphere.r real 1\n"
      "      end\n    end\n"
      "    child VKBrick 7\n      flags 0x12\n      prop VKBrick.mtx at 0 0 3\n    end\n  end\n");
}

JQThrow *ThrowOf(VKBrick *b) {
  VKAct *a = b ? b->GetLastAct() : nullptr;
  return a && a->GetActFactory() == &JQThrowFactoryInstance ? static_cast<JQThrow *>(a) : nullptr;
}

}  // namespace

// Every brick flies away from the model's centre at speedx with the default
// throw; the root keeps only the lift; the parts leave for the world root.
TEST_F(Game, ExplodeThrowsEveryPartAway) {
  Play(Breakable());
  Frame();
  uint32_t seed = __vkrnd;
  ExplodeToParts(Obj<VKModel>(5), nullptr);
  EXPECT_EQ(__vkrnd, seed);  // no spin: no draw
  JQThrow *root = ThrowOf(Obj<VKBrick>(5)), *a = ThrowOf(Obj<VKBrick>(6)), *b = ThrowOf(Obj<VKBrick>(7));
  ASSERT_TRUE(root && a && b);
  EXPECT_FLOAT_EQ(a->m_vx, 0.2f);
  EXPECT_FLOAT_EQ(b->m_vz, 0.2f);
  EXPECT_FLOAT_EQ(root->m_vx, 0.0f);
  EXPECT_FLOAT_EQ(root->m_vy, 0.0f);
  for (JQThrow *t : {root, a, b}) {
    EXPECT_TRUE(t->IsOnFlag(VKF_ACTIVE));
    EXPECT_EQ((int)t->m_timeout, 3000);
    EXPECT_FLOAT_EQ(t->m_grav, 0.01f);
    EXPECT_EQ((int)t->m_destroy, 1);
    EXPECT_EQ((int)t->m_collieff, -1);
  }
  EXPECT_EQ(Obj<VKBrick>(6)->GetParent(), Obj<VKBrick>(1));
  EXPECT_FLOAT_EQ(Obj<VKBrick>(6)->GetAbsMatrix().t.x, 2.0f);
}

// rootremains leaves the root without a throw; a spin draws two numbers a
// part; without collisions the parts' own primitive copies go silent and
// the template keeps its groups; a smoke prototype is copied onto each part.
TEST_F(Game, ExplodeOptions) {
  Play(Breakable());
  Frame();
  expcfg cfg = defexp;
  cfg.rootremains = 1;
  cfg.rot = 0.5f;
  cfg.nocolli = 1;
  cfg.speedy = 0.3f;
  cfg.fustemit = Obj<VKBrick>(20);
  uint32_t seed = __vkrnd;
  float u1 = (float)VKNextRandom() / 32768.0f, u2 = (float)VKNextRandom() / 32768.0f;
  __vkrnd = seed;
  ExplodeToParts(Obj<VKModel>(5), &cfg);
  EXPECT_EQ(ThrowOf(Obj<VKBrick>(5)), nullptr);
  JQThrow *a = ThrowOf(Obj<VKBrick>(6));
  ASSERT_NE(a, nullptr);
  EXPECT_FLOAT_EQ(a->m_turn, u2 < 0.5f ? -u1 * 0.5f : u1 * 0.5f);  // the first part's two draws
  EXPECT_FLOAT_EQ(a->m_vy, 0.3f);
  EXPECT_EQ((int)a->m_colli, 0);
  VKBrick *six = Obj<VKBrick>(6);
  ASSERT_NE(six->GetFirstClonePrim(), nullptr);
  EXPECT_EQ((int32_t)six->GetFirstClonePrim()->m_SensorGroup, 0);
  EXPECT_EQ((int32_t)six->GetProps()->m_PrimList->m_SensorGroup, 0x100);
  ASSERT_NE(six->GetFirstChild(), nullptr);  // the smoke
  VKMatrix identity;
  identity.MakeIdentity();
  EXPECT_TRUE(VKBrick::SamePlacement(six->GetFirstChild()->mtx.m_Value, identity));
  Frame();
  EXPECT_NE(ThrowOf(Obj<VKBrick>(7)), nullptr);
}

// One arrow per segment of a path, the closing one too for a closed path;
// the light walk changes nothing.
TEST_F(Game, DebugWalksDrawPathsAndChangeNothing) {
  for (int closed : {0, 1}) {
    vkGame.Stop();
    Play(World("  child VKPath 2\n    flags 0x12\n    prop VKPath.m_Points vects 0 0 0 5 0 0 5 0 5\n"
               "    prop VKPath.m_bClosed int " +
               std::to_string(closed) + "\n  end\n  child VKModel 3\n    flags 0x12\n  end\n"));
    DrawPath(Obj<VKPath>(2));
    DrawPath(nullptr);
    int arrows = 0;
    for (VKBrick *b = Obj<VKBrick>(1)->GetFirstChild(); b; b = b->GetNext())
      if (b->GetBrickFactory() == &QVShowVectFactoryInstance) arrows++;
    EXPECT_EQ(arrows, 2 + closed);
    CollectDynamicLight(-1);
  }
}

// A model's material slot is found by cache index and swapped by name;
// each missing piece answers -1 or null.
TEST_F(Game, ModelMaterialSwap) {
  Play("texture white solid size 8 8 color 1 1 1\nmaterial a texture white\n"
       "mesh cube box size 1 1 1 material a\n" +
       World("  child VKModel 5\n    flags 0x12\n    prop VKModel.m_3dModelID resource GMDL \"cube\" \"\"\n  end\n"
             "  child VKModel 6\n    flags 0x12\n  end\n"));
  auto *model = Obj<VKModel>(5);
  VKMesh *mesh = model->GetMesh();
  ASSERT_NE(mesh, nullptr);
  VKMaterial *rock = new VKMaterial, *sand = new VKMaterial;
  rock->SetSubName("rock");
  sand->SetSubName("sand");
  int32_t rockId = vkCache->AddEntry(rock), sandId = vkCache->AddEntry(sand);
  int32_t before = mesh->m_idMats[0].GetID();
  mesh->m_idMats[0].Change(rockId);
  EXPECT_EQ(GetVKCacheFromID(model, rockId), &mesh->m_idMats[0]);
  EXPECT_EQ(GetVKCacheFromID(model, sandId), nullptr);
  EXPECT_EQ(GetVKCacheFromID(Obj<VKModel>(6), rockId), nullptr);  // no mesh
  EXPECT_EQ(ChangeTexture(model, "rock", "lava"), -1);
  EXPECT_EQ(ChangeTexture(model, "lava", "sand"), -1);
  EXPECT_EQ(ChangeTexture(Obj<VKModel>(6), "rock", "sand"), -1);
  EXPECT_EQ(ChangeTexture(model, "rock", "sand"), 0);
  EXPECT_EQ(mesh->m_idMats[0].GetID(), sandId);
  EXPECT_EQ(ChangeTexture(model, "rock", "sand"), -1);  // no slot holds rock any more
  mesh->m_idMats[0].Change(before);
  vkCache->RemoveEntry(rockId);
  vkCache->RemoveEntry(sandId);
}

// The brick keeps its X axis and turns its -Z side to the camera; the side
// camera for two stands beside the player at the player's height.
TEST_F(Game, TurningToTheCameraAndFramingTwo) {
  Play(World("  child VKCamera 80\n    flags 0x12\n    prop VKBrick.mtx at 0 10 0\n"
             "    prop VKCamera.m_nFOV real 1.5707964\n  end\n"
             "  child VKBrick 2\n    flags 0x12\n  end\n"
             "  child JQGameState 70\n    flags 0x12\n    prop JQGameState.m_sidecam id 81\n  end\n"
             "  child VKCamera 81\n    flags 0x12\n    prop VKCamera.m_nRatio int 0\n  end\n"
             "  child VKBrick 50\n    flags 0x12\n    prop VKBrick.mtx at 0 3 0\n  end\n"));
  vkpGame->m_pCamera = Obj<VKCamera>(80);
  VKBrick *b = Obj<VKBrick>(2);
  TurnXToCam(b);
  const VKMatrix &m = b->mtx.m_Value;
  EXPECT_FLOAT_EQ(m.vx.x, 1.0f);
  EXPECT_NEAR(m.vz.y, -1.0f, 1e-6f);  // Z points away from the camera above
  EXPECT_NEAR(m.vy.z, 1.0f, 1e-6f);

  trZuvo = Obj<VKBrick>(50);
  VKVect other{4, 0, -4, 0};
  SideCamForTwo(other);
  // tan(fov / 2) is 1: cvx = (-4 - 4) / 2 = -4 = cvz.
  const VKVect &c = Obj<VKCamera>(81)->mtx.m_Value.t;
  EXPECT_NEAR(c.x, -4.0f, 1e-5f);
  EXPECT_NEAR(c.z, -4.0f, 1e-5f);
  EXPECT_FLOAT_EQ(c.y, 3.0f);
  trZuvo = nullptr;
}

}  // namespace tropical_test
}  // namespace
