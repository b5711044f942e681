// The General: the start of the fight, helplessness at the spheres, the
// charge and its wounds, the missiles (launch, the doubled engine sound,
// the turned-back missile's wound), the needles and their aim, the snow
// guard, the death and the refusals.
#include "GAME/levels/hangingwater/qvgeneral.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkmesh.h"
#include "VK/vkprim.h"
#include "VK/vkskel.h"
#include "generalstest.h"

namespace {
namespace qvgeneral_test {

using namespace generalstest;

// The General 20 (act 21, body sphere of group 0x40000) at the origin; the
// centre 40, the fire sphere 41 at (30, 0, 0) (group 0x400), the ice sphere
// 42 at (-30, 0, 0) (group 0x800); weapon slots 30 and 32 (missile acts 31
// and 33, bodies 34 and 35 with an attack sphere of group 0x10); the needle
// template 44 and container 45; the player at (0, 0, pz); the movie 50.
std::string Arena(float pz) {
  auto slot = [](int id, int act, int body, float x) {
    return "  child VKBrick " + I(id) + "\n    flags 0x110\n    prop VKBrick.mtx at " + N(x) + " 0 2\n" +
           "    act QVGeneralsMissileAct " + I(act) + "\n      flags 0x0\n    end\n    child VKModel " + I(body) +
           "\n      flags 0x12\n      prop VKModel.m_3dModelID resource GMDL \"ball\" \"\"\n" +
           Sphere(0.5f, 0x10, 0, act, "      ") + "    end\n  end\n";
  };
  return World(Player(0, 0, pz) + StageAndSound() +
               "  child VKSkeletonModel 20\n    flags 0x12\n"
               "    prop VKModel.m_3dModelID resource GMDL \"boss\" \"\"\n"
               "    prop VKSkeletonModel.m_idSkel resource SKEL \"boss\" \"\"\n" +
               Sphere(2.0f, 0, 0x40000, 21) +
               "    act QVGeneralAct 21\n      flags 0x2\n      prop QVGeneralAct.m_targetid id 10\n"
               "      prop QVGeneralAct.m_centerid id 40\n      prop QVGeneralAct.m_firesphereid id 41\n"
               "      prop QVGeneralAct.m_icesphereid id 42\n      prop QVGeneralAct.m_weapon0id id 30\n"
               "      prop QVGeneralAct.m_weapon1id id 32\n      prop QVGeneralAct.m_movieid id 50\n"
               "      prop QVGeneralAct.m_coldidlist ints 0 0 0 44 45\n    end\n  end\n" +
               "  child VKBrick 40\n    flags 0x12\n    prop VKBrick.mtx at 0 0 -40\n  end\n"
               "  child VKBrick 41\n    flags 0x12\n    prop VKBrick.mtx at 30 0 0\n" +
               Sphere(5.0f, 0, 0x400) + "  end\n  child VKBrick 42\n    flags 0x12\n    prop VKBrick.mtx at -30 0 0\n" +
               Sphere(5.0f, 0, 0x800) + "  end\n" + slot(30, 31, 34, 1.0f) + slot(32, 33, 35, -1.0f) +
               "  child VKBrick 44\n    flags 0x110\n  end\n  child VKBrick 45\n    flags 0x12\n  end\n" +
               MarkAct(50, "movie"));
}

class GeneralBoss : public BossGame {
 protected:
  QVGeneralAct *A() { return Obj<QVGeneralAct>(21); }
  VKPrim *Body() { return Obj<VKBrick>(20)->GetFirstPrim(); }
  void Start(float pz = 60) {
    Play(Arena(pz));
    Fill();
    Frame();
  }
  // The General's body meets a sensor primitive of the brick `id`.
  void Touch(int id) {
    VKBrick *s = Obj<VKBrick>(id);
    VKColiInfo ci = Contact(Obj<VKBrick>(20), Body(), s, s->GetFirstPrim(), TRWorldPos(s), VKVect{1, 0, 0, 0});
    A()->OnAutoCollision(&ci, 1);
  }
  void Go(int s) { TRSetState(A(), A()->m_state, s, "m_state"); }
  // Facing the player (ahead at 20) in state 2: the first missile is
  // fired in the next frame; the missile act, or null.
  QVGeneralsMissileAct *Fire() {
    A()->m_target = Obj<VKBrick>(10);
    A()->m_move.VZ = VKVect{0, 0, 1, 0};
    Go(QVGeneralAct::FIRSTMISSILE);
    Frame();
    return A()->m_firemissile;
  }
};

// It waits by the fire sphere until the player comes within 100.
TEST_F(GeneralBoss, WaitsForThePlayer) {
  Start(150);
  EXPECT_EQ(A()->m_hp, 5.0f);
  EXPECT_EQ(A()->m_target.Get(), Obj<VKBrick>(41));
  for (int f = 0; f < 20; f++) Frame();
  EXPECT_EQ(A()->m_state, QVGeneralAct::WAIT);
  Obj<VKBrick>(10)->mtx.m_Value.t.z = 99;
  Obj<VKBrick>(10)->InvalidatePos(0);
  Frame();
  EXPECT_EQ(A()->m_state, QVGeneralAct::TOFIRE);
  EXPECT_NEAR(A()->m_move.Acceleration, 0.06f, 1e-6f);
}

// The fight starts when the player is within 100 (squared 10,000, the
// edge included).
TEST_F(GeneralBoss, StartsAtAHundred) {
  for (float pz : {100.0f, 100.5f}) {
    Start(pz);
    EXPECT_EQ(A()->m_state, pz <= 100.0f ? QVGeneralAct::TOFIRE : QVGeneralAct::WAIT) << pz;
    vkGame.Stop();
  }
}

// Each moving state eases the wanted acceleration toward its own value by
// its own rate every frame (a += (target - a) x rate); a frame of a stagger
// brakes the speed and the actual acceleration by a tenth.
TEST_F(GeneralBoss, AccelerationStepsByState) {
  struct Row {
    int32_t state;
    float target, rate;
  } rows[] = {
      {QVGeneralAct::TOFIRE, 0.06f, 0.01f},      {QVGeneralAct::FIRSTMISSILE, 0.04f, 0.1f},
      {QVGeneralAct::TOSIGHT, 0.06f, 0.01f},     {QVGeneralAct::CLOSEIN, 0.04f, 0.1f},
      {QVGeneralAct::SECONDMISSILE, 0.005f, 0.05f}, {QVGeneralAct::TOICE, 0.08f, 0.01f},
      {QVGeneralAct::SETTLE, 0.0f, 0.015f},      {QVGeneralAct::ICEWALL, 0.0f, 0.25f},
      {QVGeneralAct::COLDSIGHT, 0.06f, 0.01f},   {QVGeneralAct::COLDCLOSEIN, 0.04f, 0.1f},
      {QVGeneralAct::VOLLEY, 0.005f, 0.05f},
  };
  for (const Row &r : rows) {
    Start(150);
    QVGeneralAct *a = A();
    a->m_target = Obj<VKBrick>(40);  // 40 away, behind: no goal reached, not facing
    a->m_move.VZ = VKVect{0, 0, 1, 0};
    Go(r.state);
    const float a0 = 0.5f;
    a->m_move.Acceleration = a0;
    Frame();
    EXPECT_FLOAT_EQ(a->m_move.Acceleration, a0 + (r.target - a0) * r.rate) << r.state;
    vkGame.Stop();
  }
  for (int32_t s : {QVGeneralAct::FIRESTAGGER, QVGeneralAct::COLDSTAGGER}) {
    Start(150);
    QVGeneralAct *a = A();
    Go(s);
    a->m_ad = TRExecFrame() + 300;
    a->m_move.Velocity = 1.0f;
    a->m_move.ActualAcceleration = 0.5f;
    Frame();
    EXPECT_FLOAT_EQ(a->m_move.ActualAcceleration, 0.45f) << s;
    EXPECT_FLOAT_EQ(a->m_move.Velocity, 0.9f) << s;
    EXPECT_EQ(a->m_state, s);
    vkGame.Stop();
  }
}

// A sphere that makes it helpless throws it back: speed x 4 along the
// contact normal, no acceleration, 300 frames of stagger, its sounds
// (13 at the fire sphere; 12, 14 and 8 at the ice sphere).
TEST_F(GeneralBoss, SphereContactsThrowItBack) {
  struct Row {
    int sphere, fire, cold;
    int32_t state;
    std::vector<int> sounds;
  } rows[] = {
      {41, 0, 1, QVGeneralAct::COLDSTAGGER, {13}},
      {42, 1, 0, QVGeneralAct::FIRESTAGGER, {12, 14, 8}},
  };
  for (const Row &r : rows) {
    Start();
    QVGeneralAct *a = A();
    a->m_firestate = r.fire;
    a->m_coldstate = r.cold;
    a->m_burstad = 0;
    a->m_move.Velocity = 0.5f;
    a->m_move.Acceleration = 0.3f;
    sound.played.clear();
    Touch(r.sphere);
    EXPECT_EQ(a->m_state, r.state) << r.sphere;
    EXPECT_FLOAT_EQ(a->m_move.Velocity, 2.0f) << r.sphere;
    EXPECT_EQ(a->m_move.Acceleration, 0.0f) << r.sphere;
    EXPECT_EQ(a->m_move.VN.x, 1.0f) << r.sphere;
    EXPECT_EQ(a->m_ad, (uint32_t)TRExecFrame() + 300) << r.sphere;
    EXPECT_EQ(a->m_burstad, (uint32_t)TRExecFrame() + 60) << r.sphere;
    EXPECT_EQ(sound.played, r.sounds) << r.sphere;
    vkGame.Stop();
  }
}

// A charge reverses the player's velocity every time; a wound pushes the
// General 2 along the player's backward axis and plays its pain sound (4).
TEST_F(GeneralBoss, ChargeReversesThePlayerAndPushesTheGeneral) {
  Start();
  QVGeneralAct *a = A();
  VKBrick *g = Obj<VKBrick>(20);
  a->m_move.Velocity = 0.0f;
  trZuvoAct->m_v = VKVect{1, 2, 3, 0};
  sound.played.clear();
  TRSendCharge(g, VKVect{0, 0, -1, 0}, trZuvo, g);
  EXPECT_EQ(trZuvoAct->m_v.x, -1.0f);
  EXPECT_EQ(trZuvoAct->m_v.y, -2.0f);
  EXPECT_EQ(trZuvoAct->m_v.z, -3.0f);
  EXPECT_FLOAT_EQ(a->m_move.Velocity, 2.0f);
  EXPECT_FLOAT_EQ(a->m_move.VN.z, -1.0f);
  EXPECT_EQ(sound.Count(4), 1);
  // Within the 64 frames: reversed again, no wound.
  TRSendCharge(g, VKVect{0, 0, -1, 0}, trZuvo, g);
  EXPECT_EQ(trZuvoAct->m_v.x, 1.0f);
  EXPECT_EQ(trZuvoAct->m_v.z, 3.0f);
  EXPECT_EQ(sound.Count(4), 1);
}

// Helpless (the body's sensor group 0x40000 moved to the ramming group
// 0x80000) when it touches the ice sphere while burning, not while cold;
// while cold the fire sphere does it. Bursts come at most every 60 frames.
TEST_F(GeneralBoss, HelplessAtTheIceSphereOnlyWhileBurning) {
  Start();
  QVGeneralAct *a = A();
  a->m_coldstate = 1;
  Touch(42);
  EXPECT_EQ(a->m_helpless, 0);
  EXPECT_EQ((int32_t)Body()->m_SensorGroup, 0x40000);
  EXPECT_EQ(a->m_burstad, (uint32_t)TRExecFrame() + 60);
  // Cold, at the fire sphere: within the 60 frames nothing.
  Touch(41);
  EXPECT_EQ(a->m_helpless, 0);
  a->m_burstad = 0;
  Touch(41);
  EXPECT_EQ(a->m_helpless, 1);
  EXPECT_EQ((int32_t)Body()->m_SensorGroup, 0x80000);
  EXPECT_EQ(a->m_state, QVGeneralAct::COLDSTAGGER);
  EXPECT_EQ(a->m_ad, (uint32_t)TRExecFrame() + 300);
  EXPECT_EQ(a->m_target.Get(), Obj<VKBrick>(40));
  a->EndHelpless();
  EXPECT_EQ((int32_t)Body()->m_SensorGroup, 0x40000);
  // Burning, at the ice sphere.
  a->m_coldstate = 0;
  a->m_firestate = 1;
  a->m_burstad = 0;
  Take();
  Touch(42);
  EXPECT_EQ(a->m_helpless, 1);
  EXPECT_EQ(a->m_state, QVGeneralAct::FIRESTAGGER);
  EXPECT_NE(Take().find("QVGeneralAct 21 helpless"), std::string::npos);
  EXPECT_GE(sound.Count(12), 1);
  // The stagger ends after 300 frames toward the ice sphere.
  for (int f = 0; f < 301; f++) Frame();
  EXPECT_EQ(a->m_state, QVGeneralAct::TOICE);
  EXPECT_EQ(a->m_firestate, -1);
}

// 'CHRG' is answered 26 and stops the player; a wound (and the end of a
// stagger) at most every 64 frames.
TEST_F(GeneralBoss, ChargeWoundsAtMostEverySixtyFourFrames) {
  Start();
  QVGeneralAct *a = A();
  VKBrick *g = Obj<VKBrick>(20);
  a->m_ad = TRExecFrame() + 300;
  Take();
  EXPECT_EQ(TRSendCharge(g, VKVect{0, 0, -1, 0}, trZuvo, g), 26);
  EXPECT_EQ(a->m_hp, 4.0f);
  EXPECT_EQ(a->m_ad, (uint32_t)TRExecFrame());
  EXPECT_EQ(TRSendCharge(g, VKVect{0, 0, -1, 0}, trZuvo, g), 26);
  EXPECT_EQ(a->m_hp, 4.0f);
  const std::string lines = Take();
  EXPECT_EQ(Occurs(lines, "player message 'STOP'"), 2) << lines;
  for (int f = 0; f < 63; f++) Frame();
  TRSendCharge(g, VKVect{0, 0, -1, 0}, trZuvo, g);
  EXPECT_EQ(a->m_hp, 4.0f);
  Frame();
  TRSendCharge(g, VKVect{0, 0, -1, 0}, trZuvo, g);
  EXPECT_EQ(a->m_hp, 3.0f);
  EXPECT_EQ(TRSend(g, TRMSG_SONR), -1);
  // Down to 0: dying; 120 frames later the movie, once.
  for (int i = 0; i < 3; i++) {
    a->m_hurtad = 0;
    TRSendCharge(g, VKVect{0, 0, -1, 0}, trZuvo, g);
  }
  EXPECT_EQ(a->m_state, QVGeneralAct::DYING);
  const int dead = TRExecFrame();
  while (TRExecFrame() < dead + 119) Frame();
  EXPECT_FALSE(Marked("movie"));
  Frame();
  EXPECT_TRUE(Marked("movie"));
  // Every wound played the pain sound; the death sound at the last wound
  // and again with the movie.
  EXPECT_EQ(sound.Count(4), 5);
  EXPECT_EQ(sound.Count(20), 2);
}

// The first missile: cloned from slot 0, the slot hidden, its body scaled
// by 2.5, its engine sound requested twice (two voices); it launches
// straight and homes from 40 % of its top speed on.
TEST_F(GeneralBoss, FirstMissileAndItsDoubledEngineSound) {
  Start(20);
  QVGeneralAct *a = A();
  QVGeneralsMissileAct *m = Fire();
  ASSERT_EQ(a->m_state, QVGeneralAct::TOSIGHT);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->m_parent.Get(), a);
  EXPECT_EQ(m->m_target.Get(), Obj<VKBrick>(10));
  EXPECT_TRUE(Obj<VKBrick>(30)->m_nFlags & VKF_HIDDEN);
  EXPECT_NEAR(m->GetOwner()->GetFirstChild()->mtx.m_Value.vx.x, 2.5f, 1e-5f);
  EXPECT_EQ(Voices(0x5000), 2);
  EXPECT_EQ(sound.Count(9), 2);
  EXPECT_EQ(a->m_ad, (uint32_t)TRExecFrame() + 500);
  // One launch frame takes it past 40 % of its top speed.
  EXPECT_EQ(m->m_state, 1);
  EXPECT_GE(m->m_move.Velocity, 0.2f);
}

// The cold phase turns the fire missile back: its General becomes its
// target, its body attacks group 0x4000 too; its hit on such a primitive
// costs the General a point without the death test, and the General
// forgets it.
TEST_F(GeneralBoss, ATurnedBackMissileWoundsWithoutADeathTest) {
  Start(20);
  QVGeneralAct *a = A();
  QVGeneralsMissileAct *m = Fire();
  ASSERT_NE(m, nullptr);
  const float accel = m->m_move.Acceleration;
  a->SetColdParams();
  EXPECT_EQ(m->m_target.Get(), Obj<VKBrick>(20));
  VKBrick *body = m->GetOwner()->GetFirstChild();
  EXPECT_EQ((int32_t)body->GetFirstPrim()->m_AttackGroup, 0x4010);
  EXPECT_EQ(m->m_move.TurnRate, 0.25f);
  EXPECT_NEAR(m->m_move.Acceleration, accel * 8.0f, 1e-6f);
  a->m_hp = 1.0f;
  VKColiInfo ci = Contact(body, body->GetFirstPrim(), Obj<VKBrick>(20), Body(), VKVect{}, VKVect{1, 0, 0, 0});
  Body()->m_SensorGroup = 0x4000;
  m->OnAutoCollision(&ci, 1);
  EXPECT_EQ(a->m_hp, 0.0f);
  EXPECT_NE(a->m_state, QVGeneralAct::DYING);
  EXPECT_EQ(a->m_firemissile.Get(), nullptr);
  EXPECT_TRUE(m->GetOwner()->m_nFlags & VKF_DELETE);
  // The next wound through Hurt ends it.
  a->Hurt(1.0f);
  EXPECT_EQ(a->m_state, QVGeneralAct::DYING);
}

// A missile whose General is gone ends without updating anybody; one on
// the player hurts it (4), stops and pushes it.
TEST_F(GeneralBoss, MissileOnThePlayerAndWithoutItsGeneral) {
  Start(20);
  QVGeneralAct *a = A();
  QVGeneralsMissileAct *m = Fire();
  ASSERT_NE(m, nullptr);
  VKBrick *body = m->GetOwner()->GetFirstChild();
  VKBrick *pl = Obj<VKBrick>(10);
  VKColiInfo ci = Contact(body, body->GetFirstPrim(), pl, pl->GetFirstPrim(), VKVect{}, VKVect{1, 0, 0, 0});
  Take();
  m->OnAutoCollision(&ci, 1);
  const std::string lines = Take();
  EXPECT_NE(lines.find("player message 'DAMG' args 4 ("), std::string::npos) << lines;
  EXPECT_NE(lines.find("player message 'STOP'"), std::string::npos);
  EXPECT_EQ(a->m_firemissile.Get(), nullptr);
  // A second contact in the same pass changes nothing.
  m->OnAutoCollision(&ci, 1);
  EXPECT_EQ(Occurs(Take(), "'DAMG'"), 0);
  // The General gone.
  Frame();
  QVGeneralsMissileAct *m2 = Fire();
  ASSERT_NE(m2, nullptr);
  Obj<VKBrick>(20)->SetFlag(VKF_DELETE);
  Frame();
  ASSERT_EQ(m2->m_parent.Get(), nullptr);
  body = m2->GetOwner()->GetFirstChild();
  ci = Contact(body, body->GetFirstPrim(), pl, pl->GetFirstPrim(), VKVect{}, VKVect{1, 0, 0, 0});
  ci.sensor.prim = nullptr;
  m2->OnAutoCollision(&ci, 1);
  EXPECT_TRUE(m2->GetOwner()->m_nFlags & VKF_DELETE);
}

// The needles: vertices / 16 copies under the container, needle i on
// vertex 16 i along its normal, growing by 0.001 a frame up to 0.8; the
// volley puts an icicle act with its sphere on the first needle and aims
// it; without needles there is no volley.
TEST_F(GeneralBoss, NeedlesSitOnEverySixteenthVertexAndFly) {
  Start();
  QVGeneralAct *a = A();
  VKMesh *mesh = Obj<VKSkeletonModel>(20)->GetMesh();
  ASSERT_NE(mesh, nullptr);
  VKBrick *container = Obj<VKBrick>(45);
  a->FireIceNeedles();  // nothing on the skin
  EXPECT_EQ(container->GetNumChildren(), 0);
  EXPECT_EQ(a->m_needles, 0);
  a->StartIceNeedles();
  EXPECT_EQ(container->GetNumChildren(), mesh->m_nNumVert / 16);
  EXPECT_EQ(a->m_needles, 1);
  EXPECT_TRUE(Obj<VKBrick>(44)->m_nFlags & VKF_HIDDEN);
  a->MaintainIceNeedles();
  EXPECT_NEAR(a->m_iceneedlescale, 0.011f, 1e-6f);
  int i = 0;
  for (VKBrick *s = container->GetFirstChild(); s; s = s->GetNext(), i++) {
    const VKMatrix &M = s->mtx.m_Value;
    const VKVect &p = mesh->m_pVertPos[16 * i];
    EXPECT_NEAR(M.t.x, p.x, 1e-5f) << i;
    EXPECT_NEAR(M.t.z, p.z, 1e-5f) << i;
    VKVect z = M.vz;
    z.Normalize();
    EXPECT_NEAR(z * mesh->m_pVertNorm[16 * i], mesh->m_pVertNorm[16 * i].GetLength(), 1e-4f) << i;
    EXPECT_NEAR(M.vz.GetLength(), 0.011f, 1e-5f);
  }
  for (int f = 0; f < 1000; f++) a->MaintainIceNeedles();
  EXPECT_EQ(a->m_iceneedlescale, 0.8f);
  a->FireIceNeedles();
  VKBrick *s = container->GetFirstChild();
  auto *icicle = TRFirstActAs<QVGeneralisIcicleAct>(s, QVGeneralisIcicleActFactoryInstance.m_nType);
  ASSERT_NE(icicle, nullptr);
  EXPECT_GE(icicle->GetID(), VKBase::m_nStaticObjNum);
  EXPECT_TRUE(icicle->IsOnFlag(VKF_ACTIVE));
  auto *sphere = static_cast<VKPrimSphere *>(s->GetFirstClonePrim());
  ASSERT_NE(sphere, nullptr);
  EXPECT_EQ((int32_t)sphere->m_AttackGroup, 0x1011);
  EXPECT_EQ((float)sphere->r, 0.5f);
  EXPECT_EQ((int32_t)sphere->m_Handler, icicle->GetID());
  EXPECT_TRUE(s->m_nFlags & VKF_AUTOCOLLI);
  EXPECT_EQ(a->m_needles, 0);
  EXPECT_EQ(a->m_iceneedlescale, 0.01f);
  // The icicle hurts what it meets and shatters.
  VKBrick *pl = Obj<VKBrick>(10);
  VKColiInfo ci = Contact(s, sphere, pl, pl->GetFirstPrim(), VKVect{}, VKVect{1, 0, 0, 0});
  Take();
  icicle->OnAutoCollision(&ci, 1);
  EXPECT_NE(Take().find("player message 'DAMG' args 3 ("), std::string::npos);
  EXPECT_TRUE(s->m_nFlags & VKF_DELETE);
}

// The aim ahead of the player: the projectile (1.3 a frame) from T meets
// the player moving at V; equal speeds aim at the player's place.
TEST_F(GeneralBoss, InterceptAim) {
  struct Case {
    VKVect T, P, V;
  } cases[] = {
      {{0, 0, 0, 0}, {0, 0, 20, 0}, {1, 0, 0, 0}},     // slower player
      {{0, 0, 0, 0}, {0, 0, 20, 0}, {0, 0, -0.5f, 0}},  // toward it
      {{0, 0, 0, 0}, {10, 0, 0, 0}, {-2, 0, 0, 0}},     // faster, coming
  };
  for (const Case &c : cases) {
    const VKVect aim = QVGeneralAct::Intercept(c.T, c.P, c.V);
    const VKVect d = aim - c.P;
    const float t = c.V.GetLength() > 0 ? d.GetLength() / c.V.GetLength() : 0;
    EXPECT_NEAR((aim - c.T).GetLength(), 1.3f * t, 1e-3f) << c.P.x << " " << c.V.x;
  }
  // No meeting (a faster player moving across): the clamped root b / a.
  const VKVect across = QVGeneralAct::Intercept(VKVect{0, 0, 0, 0}, VKVect{10, 0, 0, 0}, VKVect{0, 2, 0, 0});
  EXPECT_EQ(across.x, 10.0f);
  EXPECT_EQ(across.y, 0.0f);
  const VKVect same = QVGeneralAct::Intercept(VKVect{0, 0, 0, 0}, VKVect{3, 4, 5, 0}, VKVect{1.3f, 0, 0, 0});
  EXPECT_EQ(same.x, 3.0f);
  EXPECT_EQ(same.z, 5.0f);
}

// Without a wall lifespan the snow ends on its first frame.
TEST_F(GeneralBoss, SnowWithoutALifespanEndsAtOnce) {
  Start();
  QVGeneralAct *a = A();
  EXPECT_EQ(a->m_snowflakesub, 4.0f);
  a->m_snowflakes = 1;
  a->m_snowflakestime = 4.0f;
  Frame();
  EXPECT_EQ(a->m_snowflakes, 0);
}

TEST_F(GeneralBoss, Refusals) {
  Play(World("  child VKBrick 80\n    flags 0x12\n    act QVGeneralAct 81\n      flags 0x2\n    end\n  end\n"
             "  child VKBrick 82\n    flags 0x12\n  end\n"));
  Frame();
  Frame();
  EXPECT_NE(Take().find("game: QVGeneralAct 81: not on a skeleton model: deactivated"), std::string::npos);
  // A charge on a brick without a General is not handled.
  VKBrick *b = Obj<VKBrick>(82);
  b->SetMessageHandler(QVGeneralActMessageHandler);
  EXPECT_EQ(TRSendCharge(b, VKVect{}, b, b), -1);
}

}  // namespace qvgeneral_test
}  // namespace
