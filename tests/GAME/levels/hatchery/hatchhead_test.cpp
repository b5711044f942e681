// The machine head of the hatchery: its activation, the arm's collision
// cylinders, joint shares and claw, the shakes and the daze, the message
// handler and the force field, the empty grab and the defeat.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "GAME/core/gamemsg.h"
#include "GAME/core/trutil.h"
#include "GAME/levels/hatchery/hatchdev.h"
#include "GAME/levels/hatchery/hatchery.h"
#include "GAME/levels/hatchery/hatchhead.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vklight.h"
#include "VK/vkmesh.h"
#include "VK/vkskel.h"
#include "arena.h"
#include "support/testutil.h"

namespace {
namespace hatchhead_test {

using hatcharena::Arena;

class HatchHead : public hatcharena::ArenaGame {
 protected:
  HatcheryHead *h = nullptr;
  void Start(const Arena &a = Arena{}) {
    ArenaGame::Start(a);
    h = Obj<HatcheryHead>(101);
  }
  std::string States(int id, const std::string &cls, const std::string &field) {
    return ArenaGame::States(cls, id, field);
  }
  int32_t Charge() {
    VKBrick *b = Obj<VKBrick>(100);
    return TRSendCharge(b, VKVect{1, 0, 0, 0}, trZuvo, b);
  }
  int32_t Sonar(int type) { return ArenaGame::Sonar(100, type); }
};

// Activation: the claw open state, the shared flags, the health light, the
// cameras, and the player's tuning left alone when it is not the level's.
TEST_F(HatchHead, Activation) {
  Start();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(hatch.Head(), h);
  EXPECT_EQ(hatch.AktEggSpeed, 1.0f);
  EXPECT_EQ(hatch.NoEgg, 1);
  EXPECT_EQ(hatch.CommandPlace, -1);
  EXPECT_EQ(hatch.TorusScale, 1.0f);
  EXPECT_EQ(h->brain_energy, 100.0f);
  EXPECT_FLOAT_EQ(h->healtlightmult, 1.28f);
  EXPECT_EQ(static_cast<VKLightProps *>(Obj<VKBrick>(118)->GetProps())->m_Red, 0);
  EXPECT_EQ(h->m_ConvCam, 121);
  EXPECT_EQ(h->m_ConvCamCount, 60);
  EXPECT_FALSE(Obj<VKBrick>(114)->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(Obj<VKBrick>(100)->GetMessageHandler(), &HatcheryHeadHnd);
  EXPECT_FLOAT_EQ(trZuvoAct->prop->m_rWaterDrag, 0.03f);
  for (int i = 0; i < HatcheryHead::kFish; i++) {
    VKVect d = h->fish[i].pos - h->GP->TargetFish.m_Value;
    EXPECT_LE(d.x, 8.5f);  // drawn within -7..8, then a frame of swimming
    EXPECT_GE(d.x, -7.5f);
  }
}

// Activation skins the arm's mesh: it is marked skinned (0x8000000, so
// that its strips are not culled by their rest-pose boxes) and its box is
// computed again from the posed vertices.
TEST_F(HatchHead, ActivationMarksTheArmMeshSkinned) {
  Start();
  VKMesh *mesh = Obj<VKSkeletonModel>(102)->GetMesh();
  ASSERT_NE(mesh, nullptr);
  EXPECT_NE(mesh->m_pHwAddr & VKMTYP_SKINNED, 0);
  h->Deactivate(0);
  mesh->m_pHwAddr &= ~VKMTYP_SKINNED;
  mesh->m_Extent = VKBox{};
  h->Activate(0);
  EXPECT_NE(mesh->m_pHwAddr & VKMTYP_SKINNED, 0);
  const VKBox box = mesh->m_Extent;
  EXPECT_GT(std::max({box.maxx - box.minx, box.maxy - box.miny, box.maxz - box.minz}), 10.0f);
}

// Cylinder test: no start point ahead of the sphere, no zero-length axis,
// a sphere beyond the far end counts, the push-out vector points away.
TEST_F(HatchHead, CylinderSphere) {
  Start();
  struct Case {
    VKVect c;
    int touched;
  } cases[] = {
      {{0, 0.5f, 5, 0}, 1},   // beside the segment
      {{0, 5, 5, 0}, 0},      // far beside it
      {{0, 0.5f, -1, 0}, 0},  // behind its start
      {{0, 0.5f, 30, 0}, 1},  // beyond its end, near the axis line
  };
  for (const Case &k : cases) {
    for (int i = 0; i < 5; i++) {
      h->Fill_Cyl(i, VKVect{0, 0, 0, 0}, VKVect{0, 0, 0, 0});
      h->Init_Cyl(i, 0, 1.0f);
    }
    h->Fill_Cyl(0, VKVect{0, 0, 0, 0}, VKVect{0, 0, 10, 0});
    h->Init_Cyl(0, 0, 1.0f);
    EXPECT_EQ(h->Cyl_Sph(k.c, 1.0f), k.touched) << k.c.y << " " << k.c.z;
    EXPECT_EQ(h->cyl[0].info, k.touched);
    for (int i = 1; i < 5; i++) EXPECT_EQ(h->cyl[i].info, 0);
    if (k.touched) {
      EXPECT_NEAR(h->cyl[0].hit.y, 1.5f, 1e-4f);
      EXPECT_NEAR(h->cyl[0].hit.z, 0.0f, 1e-4f);
    }
  }
}

// The group angles split over their bones truncate toward zero; the claw
// opening never closes it.
TEST_F(HatchHead, JointSharesAndClaw) {
  Start();
  h->alfa1 = 1000003u;  // angle 1 = -2000006, over 7 bones: -285715 each
  h->alfa2 = 0;
  h->base_y = 0;
  h->PoseArm();
  EXPECT_EQ(h->angs[1], -2000006);
  VKSkeletonModel *arm = Obj<VKSkeletonModel>(102);
  VKQuaternion q;
  q.FromRot((float)(-2000006 / 7) * (6.2831853f / 4294967296.0f), 0, 0);
  EXPECT_FLOAT_EQ(arm->GetBone(15)->m_qLocal.x, q.x);
  EXPECT_EQ(-2000006 / 7, -285715);
  // Opening toward a limit below the opening reports done at once.
  h->finger = 3000;
  h->OpenFinger(2000);
  EXPECT_EQ(h->finger, 3000);
  EXPECT_EQ(h->fingerok, 1);
  h->OpenFinger(4000);
  EXPECT_EQ(h->finger, 3400);
  EXPECT_EQ(h->fingerok, 0);
  h->CloseFinger(4000);
  EXPECT_EQ(h->fingerok, 1);
  h->CloseFinger(0);
  EXPECT_EQ(h->finger, 3000);
}

// A bend shake starts only with the bend within 70..72 degrees; its one
// draw comes on the start frame with the energy in (0.34, 0.67] of full.
TEST_F(HatchHead, ShakeDraws) {
  Start();
  struct Case {
    float energy;
    int draws;
  } cases[] = {{80, 0}, {67, 1}, {50, 1}, {34.5f, 1}, {34, 0}, {10, 0}};
  for (const Case &c : cases) {
    h->m_ShakeCounter = 0;
    h->brain_energy = c.energy;
    h->alfa1 = (ANGLE)(71.0 / 360.0 * 4294967296.0);
    const uint32_t before = __vkrnd;
    h->ShakeArm();
    EXPECT_EQ(__vkrnd != before ? 1 : 0, c.draws) << c.energy;
    EXPECT_GE(h->m_ShakeCounter, 1);
  }
  h->m_ShakeCounter = 0;
  h->alfa1 = (ANGLE)(60.0 / 360.0 * 4294967296.0);
  h->ShakeArm();
  EXPECT_EQ(h->m_ShakeCounter, 0);
}

// The daze: 'MOBI' 0.2, then up by 0.0004 a frame below 0.35.
TEST_F(HatchHead, Daze) {
  Start();
  Take();
  trace.clear();
  h->KabaInit();
  EXPECT_EQ(h->KabaOn, 1);
  EXPECT_FLOAT_EQ(h->m_Kaba, 0.2f);
  h->KabaInit();  // running: nothing
  EXPECT_EQ(Count("player message 'MOBI' args 0.2 "), 1);
  Frame();
  EXPECT_NEAR(h->m_Kaba, 0.2004f, 1e-6f);
  h->m_Kaba = 0.98f;
  Frame();
  EXPECT_EQ(h->m_Kaba, 1.0f);
  EXPECT_EQ(h->KabaOn, 0);
}

// What the player touches (the controller's last contact brick): the
// inner shell hurts by 1 and dazes; the pool the same; a conveyor ribbon,
// unless the fish are frozen, hurts, dazes and pushes by (0.25, -0.0625,
// -0.0625) on ribbon 1 and (0.25, -0.0625, 0.0625) on ribbon 2, with no
// push while the conveyors are off; the outer shell does nothing.
TEST_F(HatchHead, ContactTable) {
  struct Case {
    int brick, freeze, off;
    bool hurt;
    const char *push;  // the 'CURR' words, or null
  } cases[] = {
      {104, 0, 0, true, nullptr},
      {105, 0, 0, false, nullptr},
      {103, 0, 0, true, nullptr},
      {106, 0, 0, true, "0.25 -0.0625 -0.0625"},
      {107, 0, 0, true, "0.25 -0.0625 0.0625"},
      {106, 0, 1, true, nullptr},
      {107, 1, 0, false, nullptr},
      {104, 1, 0, true, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.brick) + " " + std::to_string(c.freeze) + " " + std::to_string(c.off));
    Start();
    h->FishFreeze = c.freeze;
    hatch.ConveyorOff = (uint8_t)c.off;
    Take();
    trace.clear();
    trZuvoAct->m_LCBrick = VKHandleOf(Obj<VKBrick>(c.brick));
    Frame();
    trZuvoAct->m_LCBrick = 0;
    EXPECT_EQ(Count("player message 'DAMG' args 1 "), c.hurt ? 1 : 0) << trace;
    EXPECT_EQ(Count("player message 'DAMG'"), c.hurt ? 1 : 0);
    EXPECT_EQ(Count("player message 'MOBI' args 0.2 "), c.hurt ? 1 : 0);
    EXPECT_EQ(h->KabaOn, c.hurt ? 1 : 0);
    EXPECT_EQ(Count("player message 'CURR'"), c.push ? 1 : 0);
    if (c.push) {
      EXPECT_EQ(Count(std::string("player message 'CURR' args ") + c.push + " "), 1) << trace;
    }
  }
}

// The force field's cycle after all three malfunctions, frame by frame:
// the inner shell fades out by 0.0333 a frame from 200, is hidden and
// both shells stop colliding at 170, fades in below 31 (shown at 30), and
// at 1 both collide again at alpha 1 and the malfunctions are cleared.
// Within squared distance 125 of the head a fading-in field pushes the
// player out by d x 40 / (|d|^2 x b).
TEST_F(HatchHead, ForceFieldCycle) {
  struct Where {
    float x, z;
    bool pushed;
  } wheres[] = {{7.5f, 7.9f, true}, {8.0f, 8.0f, false}};
  for (const Where &w : wheres) {
    SCOPED_TRACE(w.x);
    Arena a;
    a.playerX = w.x;
    a.playerY = 0;
    a.playerZ = w.z;
    Start(a);
    hatch.MalFunction2 = 7;
    VKModel *in = Obj<VKModel>(104);
    int pushes = 0;
    for (int f = 0; f < 200; f++) {
      const VKVect p = TRWorldPos(trZuvo);
      Take();
      trace.clear();
      Frame();
      const int b = h->m_BurokCounter;
      ASSERT_EQ(b, 199 - f);
      if (b >= 171) {
        EXPECT_EQ(in->m_ModelAlpha, (float)(b - 170) * 0.0333f) << b;
      }
      if (b <= 170 && b > 30) {
        EXPECT_TRUE(in->IsOnFlag(VKF_HIDDEN)) << b;
        EXPECT_TRUE(in->IsOnFlag(VKF_NOSEARCH)) << b;
        EXPECT_TRUE(Obj<VKBrick>(105)->IsOnFlag(VKF_NOSEARCH)) << b;
      }
      if (b > 170) {
        EXPECT_FALSE(in->IsOnFlag(VKF_HIDDEN)) << b;
      }
      if (b <= 30 && b != 1) {
        EXPECT_EQ(in->m_ModelAlpha, (float)(30 - b) * 0.0333f) << b;
      }
      if (b <= 30) {
        EXPECT_FALSE(in->IsOnFlag(VKF_HIDDEN)) << b;
      }
      if (b == 1) {
        EXPECT_EQ(in->m_ModelAlpha, 1.0f);
        EXPECT_FALSE(in->IsOnFlag(VKF_NOSEARCH));
        EXPECT_FALSE(Obj<VKBrick>(105)->IsOnFlag(VKF_NOSEARCH));
        EXPECT_EQ(hatch.MalFunction2, 0);
      } else if (b > 1) {
        EXPECT_EQ(hatch.MalFunction2, 15) << b;
      }
      trace += Take();
      const size_t at = trace.find("'CURR' to 10 by ");
      if (b >= 1 && b <= 30 && w.pushed) {
        ASSERT_NE(at, std::string::npos) << b;
        float q[3] = {};
        const size_t words = trace.find("words ", at);
        ASSERT_EQ(std::sscanf(trace.c_str() + words, "words %f %f %f", &q[0], &q[1], &q[2]), 3);
        const float d2 = p.x * p.x + p.y * p.y + p.z * p.z;
        const float k = 40.0f / (d2 * (float)b);
        EXPECT_NEAR(q[0], p.x * k, 1e-4f * k * 10) << b;
        EXPECT_NEAR(q[2], p.z * k, 1e-4f * k * 10) << b;
        pushes++;
      } else {
        EXPECT_EQ(at, std::string::npos) << b << trace;
      }
    }
    EXPECT_EQ(h->m_BurokCounter, 0);
    EXPECT_EQ(in->m_ModelAlpha, 30 * 0.0333f);
    EXPECT_EQ(pushes, w.pushed ? 30 : 0);
  }
}

// Before all three malfunctions are known an opening (any malfunction
// bit: 200, the bits cleared) lasts until the counter meets 100; it then
// jumps to 31 (30 after the frame's step), the field fading back in.
TEST_F(HatchHead, ShortOpeningBeforeAllMalfunctions) {
  Start();
  hatch.MalFunction = 2;
  hatch.MalFunction2 = 3;
  Frame();
  EXPECT_EQ(h->m_BurokCounter, 199);
  EXPECT_EQ(hatch.MalFunction, 0);
  EXPECT_EQ(hatch.MalFunction2, 3);
  ASSERT_EQ(Until([&] { return h->m_BurokCounter == 100; }, 200), 99);
  Frame();
  EXPECT_EQ(h->m_BurokCounter, 30);
  EXPECT_FALSE(Obj<VKBrick>(104)->IsOnFlag(VKF_HIDDEN));
  EXPECT_EQ(Obj<VKModel>(104)->m_ModelAlpha, 0.0f);
}

// The pool's cycle from 150: fading out by 0.0333 a frame, hidden and not
// colliding at 120, fading in below 31 (shown at 30), colliding again at 1
// with alpha 1.
TEST_F(HatchHead, PoolCycle) {
  Start();
  hatch.cq[1].command = 99;  // no job: no shot to set the pool's count
  h->m_PoolCounter = 150;
  VKModel *pm = Obj<VKModel>(103);
  for (int f = 0; f < 150; f++) {
    Frame();
    const int pc = h->m_PoolCounter;
    ASSERT_EQ(pc, 149 - f);
    if (pc >= 121) {
      EXPECT_EQ(pm->m_ModelAlpha, (float)(pc - 120) * 0.0333f) << pc;
      EXPECT_FALSE(pm->IsOnFlag(VKF_HIDDEN)) << pc;
    }
    if (pc <= 120 && pc > 30) {
      EXPECT_TRUE(pm->IsOnFlag(VKF_HIDDEN)) << pc;
      EXPECT_TRUE(pm->IsOnFlag(VKF_NOSEARCH)) << pc;
    }
    if (pc <= 30 && pc != 1) {
      EXPECT_EQ(pm->m_ModelAlpha, (float)(30 - pc) * 0.0333f) << pc;
    }
    if (pc <= 30) {
      EXPECT_FALSE(pm->IsOnFlag(VKF_HIDDEN)) << pc;
    }
    if (pc == 1) {
      EXPECT_EQ(pm->m_ModelAlpha, 1.0f);
    }
    if (pc <= 1) {
      EXPECT_FALSE(pm->IsOnFlag(VKF_NOSEARCH)) << pc;
    }
    if (pc > 1 && pc <= 120) {
      EXPECT_TRUE(pm->IsOnFlag(VKF_NOSEARCH)) << pc;
    }
  }
}

// The brain's energy: +0.002 a frame up to BrainEnergy (100); below 0 the
// defeat starts ('CTL0', state -1, expo 0) in any state below 60, while in
// 60 and above (carrying the player) it is set to 1; the health light's
// red is (100 - energy) x 1.28, truncated.
TEST_F(HatchHead, EnergyTable) {
  struct Case {
    float e;
    int state;
    float after;
    int then;
  } cases[] = {{50, 0, 50.0f + 0.002f, 0},   {99.999f, 0, 100, 0}, {100, 0, 100, 0},
               {-0.5f, 0, -0.5f, -1},          {-0.5f, 59, -0.5f, -1}, {-0.5f, 60, 1.0f, 60},
               {-0.5f, 67, 1.0f, 66},          {0.0f, 0, 0.002f, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.e) + " " + std::to_string(c.state));
    Start();
    hatch.cq[1].command = 99;  // no job: the head stays where it is put
    h->state = c.state;
    h->brain_energy = c.e;
    Take();
    trace.clear();
    Frame();
    EXPECT_EQ(h->brain_energy, c.after);
    EXPECT_EQ(h->state, c.then);
    if (c.then == -1) {
      EXPECT_EQ(h->expo, 0);
      EXPECT_EQ(h->loves, 0);
      EXPECT_EQ(Count("player message 'CTL0'"), 1);
    }
    EXPECT_EQ(static_cast<VKLightProps *>(Obj<VKBrick>(118)->GetProps())->m_Red,
              (int32_t)((100.0f - c.after) * h->healtlightmult));
  }
}

// The dazed player is gone for (state 60) only from states 0 to 3, 20 to
// 22 and 40 to 42, within squared distance 200 of the claw's grip point,
// farther than squared 65 from the head and with no catch wait left.
TEST_F(HatchHead, CatchConditions) {
  struct Case {
    int state;
    float d2;        // squared distance from the grip point, outward
    int wait;        // CatchWait
    float fromHead;  // 0, or the player's distance from the head instead
    bool caught;
  } cases[] = {
      {0, 150, 0, 0, true},   {0, 196, 0, 0, true},   {0, 204, 0, 0, false}, {3, 150, 0, 0, true},
      {4, 150, 0, 0, false},  {20, 150, 0, 0, true},  {22, 150, 0, 0, true}, {23, 150, 0, 0, false},
      {19, 150, 0, 0, false}, {40, 150, 0, 0, true},  {42, 150, 0, 0, true}, {43, 150, 0, 0, false},
      {59, 150, 0, 0, false}, {0, 150, 1, 0, false},  {0, 0, 0, 8.0f, false}, {0, 0, 0, 8.2f, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.state) + " " + std::to_string(c.d2) + " " + std::to_string(c.fromHead));
    Start();
    hatch.cq[1].command = 99;  // no job
    h->state = c.state;
    h->CatchWait = c.wait;
    h->KabaOn = 1;
    h->m_Kaba = 0.2f;
    VKVect e;
    h->ENDPOSZUVO(e);
    VKVect out = e;
    out.y = 0.0f;
    out.w = 0.0f;
    out.Normalize();
    VKVect p = e + out * std::sqrt(c.d2);
    if (c.fromHead > 0.0f) {
      p = out * c.fromHead;
      ASSERT_LT((p - e).GetLength2(), 190.0f);  // the grip point near enough
    }
    p.w = 0.0f;
    HatchPlace(trZuvo, p);
    Frame();
    EXPECT_EQ(h->state == 60 || h->state == 61, c.caught) << h->state;
  }
}

// The pool and the shot: when the shot is fired (state 2 aligned) the pool
// is started at 150 when idle; from 121 to 149 the shot's count follows
// it; from 30 to 120 both become 121; below 30 both become 150 less it;
// 150 is left (each is then counted down in the frame's tail).
TEST_F(HatchHead, ShotMeetsThePool) {
  struct Case {
    int pool;
    int after;  // both counts after the frame
  } cases[] = {{0, 149}, {149, 148}, {130, 129}, {121, 120}, {150, 149}, {120, 120},
               {30, 120}, {29, 120}, {10, 139}, {1, 148}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pool);
    Start();
    h->state = 2;
    h->base_ty = h->base_y;
    h->m_PoolCounter = c.pool;
    Frame();
    EXPECT_EQ(h->state, 3);
    EXPECT_EQ(h->m_PoolCounter, c.after);
    EXPECT_EQ(h->loves, c.after);
  }
}

// The arm strikes the pool while it is solid (count below 15 or above
// 120) in states 4 to 6, and the closed bin gate (trash state 0) in 49
// and 50: the malfunction bit (1 or 2) and the field opening.
TEST_F(HatchHead, ArmStrikes) {
  struct Case {
    int state, pool, trash;
    uint8_t bit;
  } cases[] = {{5, 14, 1, 1}, {5, 15, 1, 0}, {5, 120, 1, 0}, {5, 121, 1, 1}, {4, 0, 1, 1}, {6, 0, 1, 1},
               {7, 0, 1, 0},  {49, 50, 0, 2}, {50, 50, 0, 2}, {50, 50, 1, 0}, {51, 50, 0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.state) + " " + std::to_string(c.pool) + " " + std::to_string(c.trash));
    Arena a;
    a.bin = true;
    Start(a);
    hatch.cq[1].command = 99;
    h->state = c.state;
    h->m_PoolCounter = c.pool;
    Obj<HatcheryBin>(401)->trash_state = c.trash;
    hatch.MalFunction = hatch.MalFunction2 = 0;
    Frame();
    EXPECT_EQ(hatch.MalFunction2, c.bit);
    EXPECT_EQ(h->m_BurokCounter, c.bit ? 199 : 0);
  }
}

// The handler's edges: a charge needs the field counter at 32 or more;
// before all three malfunctions (MalFunction2 below 7) it takes 40 and
// cuts the opening to 31, after them it takes 40 once in 30 frames and
// leaves the counter; power sonar takes 2 while the field is open, from
// within squared distance 40 of the head, or from anywhere while the arm
// is in states 3 to 7.
TEST_F(HatchHead, HandlerTable) {
  struct ChargeRow {
    int counter, mal2, wait;
    float energy;
    int counterAfter, waitAfter;
  } charges[] = {{31, 0, 0, 100, 31, 0},  {32, 0, 0, 60, 31, 0},   {150, 6, 0, 60, 31, 0},
                 {150, 7, 0, 60, 150, 30}, {150, 7, 5, 100, 150, 5}, {0, 7, 0, 100, 0, 0}};
  for (const ChargeRow &c : charges) {
    SCOPED_TRACE(std::to_string(c.counter) + " " + std::to_string(c.mal2) + " " + std::to_string(c.wait));
    Start();
    h->m_BurokCounter = c.counter;
    hatch.MalFunction2 = (uint8_t)c.mal2;
    h->m_Mal2ChargeCounter = c.wait;
    EXPECT_EQ(Charge(), 0);
    EXPECT_EQ(h->brain_energy, c.energy);
    EXPECT_EQ(h->m_BurokCounter, c.counterAfter);
    EXPECT_EQ(h->m_Mal2ChargeCounter, c.waitAfter);
  }
  struct SonarRow {
    float x, z;
    int state, power, counter;
    bool hurt;
  } sonars[] = {{6, 2, 0, 1, 50, true},    {6, 2.1f, 0, 1, 50, false}, {20, 0, 3, 1, 50, true},
                {20, 0, 7, 1, 50, true},   {20, 0, 2, 1, 50, false},   {20, 0, 8, 1, 50, false},
                {3, 3, 0, 0, 50, false},   {3, 3, 0, 1, 0, false},     {3, 3, 0, 1, 1, true}};
  for (const SonarRow &c : sonars) {
    SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.z) + " " + std::to_string(c.state));
    Arena a;
    a.powerSonar = c.power;
    a.playerX = c.x;
    a.playerY = 0;
    a.playerZ = c.z;
    Start(a);
    h->state = c.state;
    h->m_BurokCounter = c.counter;
    EXPECT_EQ(Sonar(1), 0);
    EXPECT_EQ(h->brain_energy, c.hurt ? 98.0f : 100.0f);
  }
}

// The daze's steps: 0.0004 a frame below 0.35, 0.05 from there, over at 1
// (exactly 1 included), each frame's value sent to the player ('MOBI').
TEST_F(HatchHead, DazeSteps) {
  struct Case {
    float from, to;
    int on;
  } cases[] = {{0.3f, 0.3f + 0.0004f, 1},
               {0.35f, 0.35f + 0.05f, 1},
               {0.3499f, 0.3499f + 0.0004f, 1},
               {0.95f, 1.0f, 0},
               {0.9f, 0.9f + 0.05f, 1}};
  ASSERT_EQ(0.95f + 0.05f, 1.0f);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.from);
    Start();
    hatch.cq[1].command = 99;
    h->KabaOn = 1;
    h->m_Kaba = c.from;
    Take();
    trace.clear();
    Frame();
    EXPECT_EQ(h->m_Kaba, c.to);
    EXPECT_EQ(h->KabaOn, c.on);
    char words[64];
    std::snprintf(words, sizeof words, "player message 'MOBI' args %g ", (double)c.to);
    EXPECT_EQ(Count(words), 1) << trace;
  }
}

// The fish pool: the player eating (controller state 2 at 4) a fish whose
// centre is nearer than 1 to his nose is cured by FishEnergy (5) and the
// fish starts afresh; a fish taken by the claw (1) waits FishDropTime
// (132) frames once let go (2), sinking by FishDropSpeed (0.046) a frame,
// then starts afresh.
TEST_F(HatchHead, FishEatenAndDropped) {
  struct Case {
    float dx;
    int state2;
    bool eats;
  } cases[] = {{0.9f, 4, true}, {1.1f, 4, false}, {0.5f, 3, false}, {-0.5f, 4, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.dx) + " " + std::to_string(c.state2));
    Start();
    hatch.cq[1].command = 99;
    HatcheryHead::FISHES &f = h->fish[0];
    f.state = 10;  // still
    f.speed = VKVect{};
    const VKVect at = f.pos;
    HatchPlace(trZuvo, VKVect{at.x + c.dx, at.y, at.z, 0});
    trZuvoAct->m_nState2 = c.state2;
    auto *actor = static_cast<TRActor *>(trZuvo);
    trZuvoAct->m_Health = trZuvoAct->m_HealthMax * 0.5f;
    const float h0 = trZuvoAct->m_Health;
    trZuvoAct->Cure(actor, 5.0f);
    const float cured = trZuvoAct->m_Health;
    trZuvoAct->m_Health = h0;
    Frame();
    trZuvoAct->m_nState2 = 0;
    EXPECT_EQ(trZuvoAct->m_Health, c.eats ? cured : h0);
    EXPECT_EQ(f.state, c.eats ? 0 : 10);
    if (!c.eats) {
      EXPECT_EQ(f.pos.x, at.x);
    }
  }
  Start();
  hatch.cq[1].command = 99;
  HatcheryHead::FISHES &f = h->fish[1];
  f.state = 1;
  Frame();
  EXPECT_EQ(f.count, 132);
  f.state = 2;
  const float y0 = f.pos.y;
  for (int k = 1; k < 132; k++) {
    Frame();
    ASSERT_EQ(f.state, 2) << k;
    EXPECT_NEAR(f.pos.y, y0 - 0.046f * (float)k, 1e-4f) << k;
  }
  Frame();
  EXPECT_EQ(f.state, 0);
}

// The shot's count reaching 100 freezes the fish pool for 150 frames
// (counted down from the same drawing): swimming fish stand still, then
// swim on.
TEST_F(HatchHead, ShotFreezesTheFish) {
  Start();
  hatch.cq[1].command = 99;
  h->loves = 101;
  Frame();
  EXPECT_EQ(h->loves, 100);
  EXPECT_EQ(h->FishFreeze, 149);
  HatcheryHead::FISHES &f = h->fish[2];
  f.state = 0;
  f.speed = VKVect{0.01f, 0, 0, 0};
  const VKVect at = f.pos;
  for (int k = 148; k >= 0; k--) {
    Frame();
    ASSERT_EQ(h->FishFreeze, k);
    EXPECT_EQ(f.pos.x, at.x);
  }
  Frame();
  EXPECT_NEAR(f.pos.x, at.x + 0.01f, 1e-6f);
}

// The defeat's first bang (expo 1): the player is levelled (x and z
// angles to 0.9 of themselves, y a tenth of the way to 90 degrees) and
// pulled toward the end point: his velocity the unit vector to it while
// farther than 1 (squared), else 'STOP'.
TEST_F(HatchHead, DefeatLevelsAndPullsThePlayer) {
  struct Case {
    float dx, dz;
    bool stop;
  } cases[] = {{6, 8, false}, {0.6f, 0.7f, true}, {0, -3, false}, {1.01f, 0, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.dx) + " " + std::to_string(c.dz));
    Start();
    h->state = -1;
    h->expo = 1;
    h->magepos = VKVect{5, 2, 5, 0};
    VKMatrix &m = trZuvo->mtx.m_Value;
    m.MakeIdentity();
    m.SetRotation(0.5f, 0.3f, 0.2f);
    m.t = VKVect{5 - c.dx, 2, 5 - c.dz, 0};
    trZuvo->InvalidatePos(0);
    float ax, ay, az;
    m.GetRotation(ax, ay, az);
    VKMatrix want;
    want.MakeIdentity();
    want.SetRotation(0.9f * ax, ay - 0.1f * (ay - VK_HALF_PI), 0.9f * az);
    trZuvoAct->m_v = VKVect{};
    Take();
    trace.clear();
    Frame();
    for (int r = 0; r < 3; r++) {
      const VKVect &got = r == 0 ? m.vx : r == 1 ? m.vy : m.vz, &w = r == 0 ? want.vx : r == 1 ? want.vy : want.vz;
      EXPECT_NEAR(got.x, w.x, 1e-5f) << r;
      EXPECT_NEAR(got.y, w.y, 1e-5f) << r;
      EXPECT_NEAR(got.z, w.z, 1e-5f) << r;
    }
    EXPECT_EQ(Count("player message 'STOP'"), c.stop ? 1 : 0);
    if (!c.stop) {
      const float l = std::sqrt(c.dx * c.dx + c.dz * c.dz);
      EXPECT_NEAR(trZuvoAct->m_v.x, c.dx / l, 1e-5f);
      EXPECT_NEAR(trZuvoAct->m_v.z, c.dz / l, 1e-5f);
      EXPECT_EQ(trZuvoAct->m_v.y, 0.0f);
    }
  }
}

// While the player's control is off (caught), his pitch is pulled toward
// 0x3ff60000 (about 89.95 degrees) by at most 0x13880000 a frame (about
// 27.47 degrees); from state 62 on he is also held at the grip point.
TEST_F(HatchHead, CaughtPlayerIsHeldAndPitched) {
  struct Case {
    int state, off;
    float pitch;  // the pitch set before the frame
    bool moved, held;
  } cases[] = {{62, 1, 0.0f, true, true},   {61, 1, 0.0f, true, false}, {63, 1, 1.2f, true, true},
               {62, 0, 0.0f, false, false}, {62, -5, 0.0f, false, false}};
  const float kUnit = 3.14159265f / 2147483648.0f;  // radians of an angle unit
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.state) + " " + std::to_string(c.off) + " " + std::to_string(c.pitch));
    Arena a;
    a.playerX = 20;
    a.playerY = 10;
    a.playerZ = 20;
    Start(a);
    hatch.cq[1].command = 99;
    h->state = c.state;
    h->zuvo_ctrl_off = c.off;
    h->finger = 0;
    VKMatrix &m = trZuvo->mtx.m_Value;
    m.MakeIdentity();
    m.SetRotation(c.pitch, 0.0f, 0.0f);
    m.t = VKVect{20, 10, 20, 0};
    trZuvo->InvalidatePos(0);
    float x0, y0, z0;
    m.GetRotation(x0, y0, z0);
    Frame();
    float ax, ay, az;
    m.GetRotation(ax, ay, az);
    const float step = std::min(std::fabs(0x3ff60000 * kUnit - x0), 0x13880000 * kUnit);
    EXPECT_NEAR(ax, c.moved ? x0 + step : x0, 2e-3f);
    VKVect e;
    h->ENDPOSZUVO(e);
    const VKVect p = TRWorldPos(trZuvo);
    if (c.held) {
      EXPECT_NEAR(p.x, e.x, 1e-4f);
      EXPECT_NEAR(p.y, e.y, 1e-4f);
      EXPECT_NEAR(p.z, e.z, 1e-4f);
    } else {
      EXPECT_EQ(p.x, 20.0f);
      EXPECT_EQ(p.z, 20.0f);
    }
  }
}

// Going for the player (state 60), the claw takes him once he is within
// squared distance 9 of its grip point: his control off ('CTL0'), the
// catch marked, state 61.
TEST_F(HatchHead, GripTakesThePlayerWithin3) {
  struct Case {
    float d2;
    bool takes;
  } cases[] = {{8.9f, true}, {4.0f, true}, {9.0f, false}, {9.5f, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.d2);
    Start();
    hatch.cq[1].command = 99;
    h->state = 60;
    VKVect e;
    h->ENDPOSZUVO(e);
    HatchPlace(trZuvo, VKVect{e.x + std::sqrt(c.d2), e.y, e.z, 0});
    Take();
    trace.clear();
    Frame();
    EXPECT_EQ(h->state, c.takes ? 61 : 60);
    EXPECT_EQ(h->zuvo_ctrl_off, c.takes ? 1 : 0);
    EXPECT_EQ(hatch.HatcheryZuvoCatched, c.takes ? 1 : 0);
    EXPECT_EQ(Count("player message 'CTL0'"), c.takes ? 1 : 0);
  }
}

// The handler: charges hurt only while the field is down, power sonar
// near the head; once the fight is over everything is answered with 0.
TEST_F(HatchHead, Handler) {
  Arena a;
  a.powerSonar = 1;
  a.playerX = 3;
  a.playerY = 0;
  a.playerZ = 3;
  Start(a);
  EXPECT_EQ(Charge(), 0);
  EXPECT_EQ(h->brain_energy, 100.0f);
  EXPECT_EQ(h->m_BurokCounter, 0);
  h->m_BurokCounter = 150;
  EXPECT_EQ(Charge(), 0);
  EXPECT_EQ(h->brain_energy, 60.0f);
  EXPECT_EQ(h->m_BurokCounter, 31);
  // The final phase: one hurt each 30 frames.
  hatch.MalFunction2 = 15;
  h->m_BurokCounter = 150;
  EXPECT_EQ(Charge(), 0);
  EXPECT_EQ(Charge(), 0);
  EXPECT_EQ(h->brain_energy, 20.0f);
  EXPECT_EQ(h->m_Mal2ChargeCounter, 30);
  // Power sonar near the head.
  EXPECT_EQ(Sonar(1), 0);
  EXPECT_EQ(h->brain_energy, 18.0f);
  trZuvoAct->m_PowerSonar = 0;
  EXPECT_EQ(Sonar(1), 0);
  EXPECT_EQ(h->brain_energy, 18.0f);
  trZuvoAct->m_PowerSonar = 1;
  HatchPlace(trZuvo, VKVect{20, 0, 0, 0});
  EXPECT_EQ(Sonar(1), 0);
  EXPECT_EQ(h->brain_energy, 18.0f);
  EXPECT_EQ(TRSend(Obj<VKBrick>(100), TRMSG_STOP), -1);
  hatch.Explode = 2;
  EXPECT_EQ(TRSend(Obj<VKBrick>(100), TRMSG_STOP), 0);
  EXPECT_EQ(Charge(), 0);
  EXPECT_EQ(h->brain_energy, 18.0f);
}

// A carry to a pipe end without an egg: the empty grab (231, 232) sets bit
// 4 and opens the field (200, counted down once in the same frame); a
// charge then takes 40 and brings the field back (31).
TEST_F(HatchHead, EmptyGrab) {
  Arena a;
  a.eggs = {{0, 15, 0}};
  a.birth = true;
  a.bornPath = "0 0 0";  // the pipe never sends an egg
  Start(a);
  hatch.CommandPushed = 1;
  ASSERT_EQ(PUSHCOM(6, Obj<VKBrick>(304), Obj<VKBrick>(200)), 1);
  ASSERT_GE(Until([&] { return h->state == 232; }, 2000), 0);
  EXPECT_EQ(States(101, "HatcheryHead", "state"), "20 21 22 23 231 232 ");
  ASSERT_GE(Until([&] { return h->state == 0; }, 100), 0);
  EXPECT_EQ(hatch.MalFunction2, 4);
  EXPECT_EQ(h->m_BurokCounter, 199);
  EXPECT_EQ(hatch.cq[1].command, 0);
  EXPECT_EQ(hatch.CommandPushed, 0);
  // The birth act's wait restarted with the empty grab.
  EXPECT_GE(Obj<Hatch2>(301)->m_FrameCounter, 1);
  EXPECT_LE(Obj<Hatch2>(301)->m_FrameCounter, 5);
  EXPECT_EQ(Charge(), 0);
  EXPECT_EQ(h->brain_energy, 60.0f);
  EXPECT_EQ(h->m_BurokCounter, 31);
  // The field comes back: both shells collide again at 1.
  ASSERT_GE(Until([&] { return h->m_BurokCounter == 0; }, 40), 0);
  EXPECT_FALSE(Obj<VKBrick>(104)->IsOnFlag(VKF_NOSEARCH));
}

// An egg that hatches at once: the swimmer rises out of it, the egg closes
// and asks for the bin (entry 2, command 7); the head carries it over the
// open gate (the bin 1, 16, 2, 3), the egg's nest is empty again and a
// copy lies in the bin.
TEST_F(HatchHead, HatchAndBin) {
  Arena a;
  a.eggs = {{14, 0, 4}};
  a.bin = true;
  a.switches = true;
  a.swimmer = true;
  Start(a);
  Hatch_egg *e = Obj<Hatch_egg>(201);
  HatcheryBin *bin = Obj<HatcheryBin>(401);
  ASSERT_GE(Until([&] { return hatch.cq[2].command == 7; }, 400), 0);
  EXPECT_EQ(States(201, "Hatch_egg", "state"), "1 17 5 6 7 ");
  EXPECT_EQ(hatch.MostEnKopok, 1);
  EXPECT_EQ(hatch.Uszo_ON, 1);
  EXPECT_GE(Obj<HatcheryUszo>(601)->state, 20);
  ASSERT_GE(Until([&] { return h->state == 0 && bin->state == 4; }, 3000), 0);
  EXPECT_EQ(States(101, "HatcheryHead", "state"), "40 41 42 43 44 45 46 47 48 49 50 51 0 ");
  EXPECT_EQ(States(401, "HatcheryBin", "state"), "1 16 2 3 4 ");
  EXPECT_EQ(e->state, 0);
  EXPECT_EQ(e->command, 0);
  EXPECT_NE(VKHandleGet(bin->Binegg[1]), nullptr);
  EXPECT_EQ(hatch.cq[2].command, 0);
  EXPECT_EQ(hatch.MalFunction2 & 2, 0);  // the gate was open
}

// The dazed player near the claw is grabbed (60, 61: 'CTL0'), carried
// over an egg waiting in state 1 ('COL0', the egg 10), dropped 11 above it
// (the egg's command 24, 'CTL1'), and let go ('COL1'; no new catch for 300
// frames).
TEST_F(HatchHead, CatchAndDrop) {
  Arena a;
  a.eggs = {{0, 15, 0}};
  a.playerX = 14;
  a.playerY = -4;
  a.playerZ = 2;
  Start(a);
  hatch.cq[2].command = 99;  // an unknown job: the head idles, the egg cannot ask
  Hatch_egg *e = Obj<Hatch_egg>(201);
  e->SetState(1);
  Take();
  trace.clear();
  h->KabaInit();
  Frame();
  EXPECT_GE(h->state, 60);
  ASSERT_GE(Until([&] { return h->state == 61; }, 300), 0);
  EXPECT_EQ(hatch.HatcheryZuvoCatched, 1);
  EXPECT_EQ(h->zuvo_ctrl_off, 1);
  ASSERT_GE(Until([&] { return h->state == 62; }, 300), 0);
  EXPECT_EQ(e->state, 10);
  ASSERT_GE(Until([&] { return h->state == 66; }, 1500), 0);
  EXPECT_EQ(States(101, "HatcheryHead", "state"), "60 61 62 63 64 65 66 ");
  EXPECT_EQ(e->command, 24);
  EXPECT_EQ(h->zuvo_ctrl_off, -100);
  // The player was carried to 11 above the egg.
  EXPECT_NEAR(TRWorldPos(trZuvo).y, -10 + 11 - 1.5f, 0.2f);
  ASSERT_GE(Until([&] { return h->state == 0; }, 300), 0);
  EXPECT_EQ(h->CatchWait, 299);  // 300, counted down in the same frame
  trace += Take();
  const size_t ctl0 = trace.find("player message 'CTL0'");
  const size_t col0 = trace.find("player message 'COL0'", ctl0);
  const size_t ctl1 = trace.find("player message 'CTL1'", col0);
  const size_t col1 = trace.find("player message 'COL1'", ctl1);
  EXPECT_NE(ctl0, std::string::npos);
  EXPECT_NE(col0, std::string::npos);
  EXPECT_NE(ctl1, std::string::npos);
  EXPECT_NE(col1, std::string::npos);
}

// All three malfunctions: the field opens for its whole cycle; three
// charges 30 frames apart beat the head. The defeat runs its sub-states,
// the torus destroys the egg within it, the births stop, the fight ends.
TEST_F(HatchHead, Defeat) {
  Arena a;
  a.eggs = {{14, 0, 0}};
  a.birth = true;
  a.bornPath = "0 0 0";
  a.foeexpl = true;
  Start(a);
  hatch.MalFunction2 = 7;
  Frame();
  EXPECT_EQ(hatch.MalFunction2, 15);
  EXPECT_EQ(h->m_BurokCounter, 199);
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(Charge(), 0);
    for (int f = 0; f < 31; f++) Frame();
  }
  EXPECT_EQ(h->state, -1);
  ASSERT_GE(Until([&] { return hatch.Explode == 2; }, 2000), 0);
  EXPECT_EQ(States(101, "HatcheryHead", "expo"), "1 2 3 4 5 6 7 8 9 10 11 20 21 22 30 ");
  EXPECT_EQ(Obj<Hatch_egg>(201)->state, 22);
  EXPECT_EQ(Obj<Hatch2>(301)->state, 15);
  EXPECT_TRUE(Obj<VKBrick>(114)->IsOnFlag(VKF_ACTIVE));
  EXPECT_FALSE(Obj<VKBrick>(116)->IsOnFlag(VKF_ACTIVE));
  EXPECT_GT(hatch.TorusScale, 100.0f);
  int running = 0;
  for (const FoeExpl::EXPL &e : Obj<FoeExpl>(701)->expl) running += e.state;
  EXPECT_LE(running, 2);
  EXPECT_GE(Count("player message 'CTL1'"), 1);
  Frame();
  EXPECT_EQ(h->expo, 30);
}

}  // namespace hatchhead_test
}  // namespace
