// The lake boss: activation, the eyes and their handler, the head's aim and
// shakes, the lake watch and the set sequences with their bands, the
// fight's start, the lasers and their reach, the baby foes, the tongue (its
// give-up) and the bite, the arm routines, and levels that fall short.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "GAME/core/gamemsg.h"
#include "GAME/core/xqtask.h"
#include "GAME/fx/jqfixlight.h"
#include "GAME/levels/lake/foehead.h"
#include "GAME/levels/lake/foeheadkit.h"
#include "GAME/player/camera.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkdmorph.h"
#include "VK/vkfog.h"
#include "VK/vkgame.h"
#include "VK/vkinput.h"
#include "VK/vkmoving.h"
#include "VK/vkskel.h"
#include "lakeboss.h"

namespace lakeboss {
VKActFactoryOf<LakeData, LakeDataProps> LakeDataFactoryInstance("VKTestFoeLakeData");
VKActFactory *LakeData::GetActFactory() { return &LakeDataFactoryInstance; }
VK_PROP_TEMPLATE(LakeData, VKPropInt, m_covered)
VK_PROP_TEMPLATE(LakeData, VKPropIDList, m_rocklist)
}  // namespace lakeboss

namespace {
namespace foehead_test {

using lakeboss::Boss;

constexpr float kDeg = 0.01745329252f;

class LakeBoss : public lakeboss::LakeBossGame {
 protected:
  VKBrick *B(int id) { return Obj<VKBrick>(id); }
  bool Active(int id) { return B(id)->IsOnFlag(VKF_ACTIVE) != 0; }
  bool ActActive(int id) { return Obj<VKAct>(id)->IsOnFlag(VKF_ACTIVE) != 0; }
  // A charge into the brick at `deg` degrees from its front (its negated Z
  // axis), turned about Y.
  int32_t ChargeAt(int id, float deg) {
    const float a = deg * kDeg;
    return Charge(id, VKVect{std::sin(a) * 3.0f, 0, -std::cos(a) * 3.0f, 0});
  }
  // Frames until Phase reads `v`; -1 within `most` frames.
  int UntilPhase(int v, int most) {
    return Until([&] { return h->Phase == v; }, most);
  }
};

// --- activation -------------------------------------------------------------------------

// The properties in their registration order, m_Health3 with descriptor
// flag 4 and the defaults; the factory's base is the tongue act.
TEST_F(LakeBoss, Properties) {
  std::vector<VKPropInfo *> props = PropsOf(&TRFoeHeadFactoryInstance);
  std::string names;
  for (VKPropInfo *d : props)
    if (d->m_pOwner == &TRFoeHeadFactoryInstance) names += std::string(d->GetName()) + " ";
  EXPECT_EQ(names.find("m_aa m_sidecam m_Health1 m_Health2 m_Health3 m_Phase m_waterheight m_babyfoe m_mouth "), 0u)
      << names;
  EXPECT_NE(names.find("m_LEyeList m_BEyeList m_ShakeFoeCam m_ShakeFoeCamS "), std::string::npos);
  for (VKPropInfo *d : props) {
    if (d->m_pOwner == &TRFoeHeadFactoryInstance) {
      EXPECT_EQ(d->m_nFlags, std::string(d->GetName()) == "m_Health3" ? 4 : 0) << d->GetName();
    }
  }
  EXPECT_EQ(TRFoeHeadFactoryInstance.GetBase(), &TRTongueActFactoryInstance);
  TRFoeHeadProps p;
  EXPECT_EQ((int)p.m_Health1, 1);
  EXPECT_EQ((int)p.m_Health2, 1);
  EXPECT_EQ((int)p.m_Health3, 1);
  EXPECT_EQ((int)p.m_Phase, 0);
  EXPECT_EQ(p.m_REyeList.m_nCount, 0);
}

// Activation: the arms posed (second joint 80 degrees, rest orientation X
// -90), the claws at 25, the tongue 30 back with the boss's reach, no
// handler before the fight, the water height read.
TEST_F(LakeBoss, Activation) {
  Boss b;
  b.playerFlags = 0x2022;  // no control: the boss's first frame does nothing
  Start(b);
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(h->IsOnFlag(VKF_ACTIVE));
  EXPECT_FLOAT_EQ(h->R3x, 1.3962634f);
  EXPECT_FLOAT_EQ(h->L3x, 1.3962634f);
  EXPECT_EQ(h->m_KaromNyitL, 25);
  EXPECT_EQ(h->m_KaromNyitR, 25);
  EXPECT_EQ(h->Phase, 0);
  EXPECT_EQ(h->m_Health1, 1);
  EXPECT_FLOAT_EQ(h->m_TongueStartZ, -30.0f);
  EXPECT_FLOAT_EQ((float)h->Tpl().m_MouthZ, 8.0f);
  EXPECT_FLOAT_EQ((float)h->Tpl().m_TongueMaxZ, -4.0f);
  EXPECT_FLOAT_EQ((float)h->m_MouthZ, 8.0f);
  EXPECT_EQ(B(22)->GetMessageHandler(), nullptr);
  EXPECT_EQ(h->RArm.Get(), Obj<VKSkeletonModel>(40));
  EXPECT_EQ(h->fpivot.Get(), B(21));
  EXPECT_EQ(h->froot.Get(), B(20));
  EXPECT_FLOAT_EQ(h->m_waterinity, 0.0f);
  float x, y, z;
  B(40)->mtx.m_Value.GetRotation(x, y, z);
  EXPECT_NEAR(x, -1.5707964f, 1e-4f);
  // The arm hangs down from its base.
  const VKVect w = B(40)->GetAbsMatrix().vz;
  EXPECT_NEAR(w.y, -1.0f, 1e-4f);
}

// Healths in the template: an eye of health 0 starts with its shield off
// and its damage model 0 shown; phase 3 installs the handler at once.
TEST_F(LakeBoss, ActivationFromTemplate) {
  Boss b;
  b.health1 = 0;
  b.health2 = 0;
  b.phase = 3;
  Start(b);
  EXPECT_FALSE(Active(33));
  EXPECT_FALSE(Active(34));
  EXPECT_TRUE(Active(35));
  EXPECT_FALSE(Active(36));
  EXPECT_TRUE(Active(37));
  EXPECT_EQ(h->Phase, 3);
  EXPECT_EQ(B(22)->GetMessageHandler(), &FoeHeadSonHnd);
  EXPECT_EQ(h->m_blinded, 1);  // both eyes gone
  // The handler stays when the boss is deactivated.
  h->Deactivate(1);
  EXPECT_EQ(B(22)->GetMessageHandler(), &FoeHeadSonHnd);
}

// --- eyes ---------------------------------------------------------------------------------

// The power sonar opens a living eye's shield for 500 frames (a second
// pulse restarts them); any other sonar is not handled; an eye at health
// 0 opens nothing.
TEST_F(LakeBoss, SonarOpensShield) {
  Boss b;
  b.phase = 3;
  Start(b);
  EXPECT_EQ(Sonar(26, 0), 0);
  EXPECT_TRUE(Active(33));
  EXPECT_EQ(h->m_SonaredEyeR, 0);
  EXPECT_EQ(Sonar(26, 1), 1);
  EXPECT_FALSE(Active(33));
  EXPECT_EQ(h->m_SonaredEyeR, 500);
  for (int i = 0; i < 10; i++) Frame();
  EXPECT_EQ(h->m_SonaredEyeR, 490);
  EXPECT_EQ(Sonar(26, 1), 1);
  EXPECT_EQ(h->m_SonaredEyeR, 500);
  for (int i = 0; i < 499; i++) Frame();
  EXPECT_EQ(h->m_SonaredEyeR, 1);
  EXPECT_FALSE(Active(33));
  Frame();
  EXPECT_EQ(h->m_SonaredEyeR, 0);
  EXPECT_TRUE(Active(33));
  // The left eye the same way, on its own timer.
  EXPECT_EQ(Sonar(29, 1), 1);
  EXPECT_FALSE(Active(34));
  EXPECT_EQ(h->m_SonaredEyeL, 500);
  for (int i = 0; i < 499; i++) Frame();
  EXPECT_EQ(h->m_SonaredEyeL, 1);
  EXPECT_FALSE(Active(34));
  Frame();
  EXPECT_EQ(h->m_SonaredEyeL, 0);
  EXPECT_TRUE(Active(34));
  EXPECT_TRUE(Active(33));
  // The left eye at health 0: nothing opens.
  h->m_Health2 = 0;
  EXPECT_EQ(Sonar(29, 1), 1);
  EXPECT_EQ(h->m_SonaredEyeL, 0);
  EXPECT_TRUE(Active(34));
}

// A charge into an open eye below 45 degrees from its front costs a health
// point and pushes the player back out (message 12 = the eye's Z times 10);
// at 45 degrees, or with the shield closed, nothing happens.
TEST_F(LakeBoss, ChargeHurtsOpenEye) {
  Boss b;
  b.phase = 3;
  b.health1 = 2;
  Start(b);
  EXPECT_EQ(ChargeAt(26, 10), 1);  // shield closed
  EXPECT_EQ(h->m_Health1, 2);
  Sonar(26, 1);
  ChargeAt(26, 45);
  EXPECT_EQ(h->m_Health1, 2);
  EXPECT_EQ(h->m_SonaredEyeR, 500);
  Take();
  ChargeAt(26, 44);
  EXPECT_EQ(h->m_Health1, 1);
  EXPECT_EQ((int)h->Tpl().m_Health1, 1);
  EXPECT_EQ(h->m_SonaredEyeR, 0);
  EXPECT_TRUE(Active(33));  // closed again: health is left
  EXPECT_TRUE(Active(36));  // damage model of health 1
  EXPECT_EQ(h->m_HeadPhase, 7);
  const std::string t = Take();
  EXPECT_NE(t.find("player message 12 args 0 0 10"), std::string::npos) << t;
  EXPECT_NE(t.find("TRFoeHead 23 eye 1 hit, health 1"), std::string::npos);
  EXPECT_EQ(h->Phase, 3);
}

// The last point of an eye while the other has 1: its lights go out, phase
// 5 with the event; the second eye lost: phase 6, fog and event; at the
// end of that sweep the third-eye act is requested.
TEST_F(LakeBoss, EyesLost) {
  Boss b;
  b.phase = 3;
  Start(b);
  Sonar(26, 1);
  ChargeAt(26, 0);
  EXPECT_EQ(h->m_Health1, 0);
  EXPECT_FALSE(Active(33));  // stays open
  EXPECT_FALSE(ActActive(28));
  EXPECT_TRUE(Active(35));
  EXPECT_EQ(h->Phase, 5);
  EXPECT_EQ(h->ArmPhase, 6);
  EXPECT_EQ(h->m_foecam, 1);
  EXPECT_TRUE(Marked("event"));
  // The left eye: its open time runs also in phase 5.
  Sonar(29, 1);
  ChargeAt(29, 0);
  EXPECT_EQ(h->m_Health2, 0);
  EXPECT_EQ(h->Phase, 6);
  EXPECT_EQ(h->ArmPhase, 8);
  EXPECT_EQ(h->fogstate, 1);
  EXPECT_TRUE(Marked("event"));
  EXPECT_EQ(h->m_blinded, 0);  // read in the next frame
  Frame();
  EXPECT_EQ(h->m_blinded, 1);
  EXPECT_GE(UntilPhase(3, 3000), 0) << Log().substr(0, 2000);
  EXPECT_TRUE(Marked("eye3"));
  EXPECT_EQ(h->m_foecam, 0);
  EXPECT_TRUE(Marked("shake2"));
  EXPECT_TRUE(Marked("foecams"));
}

// One eye lost with the other at 1: at the end of the slams the rock move
// is requested and the event's camera released.
TEST_F(LakeBoss, RockMove) {
  Boss b;
  b.phase = 3;
  Start(b);
  Sonar(26, 1);
  ChargeAt(26, 0);
  EXPECT_EQ(h->Phase, 5);
  EXPECT_EQ(h->m_foecam, 1);
  int shakes = 0, foecams = 0;
  for (int i = 0; i < 1000 && h->Phase == 5; i++) {
    Frame();
    shakes += Marked("shake") ? 1 : 0;
    foecams += Marked("foecam") ? 1 : 0;
  }
  EXPECT_EQ(h->Phase, 3);
  EXPECT_EQ(shakes, 4);
  EXPECT_EQ(foecams, 4);  // fewer than 2 points left
  EXPECT_TRUE(Marked("rockmove"));
  EXPECT_EQ(h->m_foecam, 0);
}

// The third eye: with both eyes lost it is shown (gestures 4, 5, 6) during
// a phase-5 sequence, at whose end the rock fall is requested once and
// the template's m_Health3 cleared; with an eye alive the head nods; while
// a gesture runs nothing happens.
TEST_F(LakeBoss, ThirdEye) {
  Boss b;
  b.phase = 3;
  b.health1 = b.health2 = 0;
  b.tasks = true;
  Start(b);
  ASSERT_NE(taskmanp, nullptr);
  EXPECT_EQ(taskmanp->TaskGetDone(4), 0);
  EXPECT_EQ(ChargeAt(32, 90), 1);
  EXPECT_EQ(h->m_HeadPhase, 4);
  EXPECT_EQ(h->Phase, 5);
  EXPECT_TRUE(Marked("event"));
  EXPECT_EQ(h->m_foecam, 1);
  EXPECT_GE(UntilPhase(3, 2000), 0);
  EXPECT_TRUE(Marked("rockfall"));
  EXPECT_NE(taskmanp->TaskGetDone(4), 0);
  EXPECT_EQ((int)h->Tpl().m_Health3, 0);
  EXPECT_EQ(h->m_foecam, 0);
  EXPECT_GE(Until([&] { return h->m_HeadPhase == 0; }, 2000), 0);
  const std::string heads = Log();
  EXPECT_NE(heads.find("m_HeadPhase 4 -> 5"), std::string::npos);
  EXPECT_NE(heads.find("m_HeadPhase 5 -> 6"), std::string::npos);
  EXPECT_NE(heads.find("m_HeadPhase 6 -> 0"), std::string::npos);
  // Again, with m_Health3 0: the sequence, but no event and no rock fall.
  ChargeAt(32, 0);
  EXPECT_EQ(h->Phase, 5);
  EXPECT_FALSE(Marked("event"));
  EXPECT_GE(UntilPhase(3, 2000), 0);
  EXPECT_FALSE(Marked("rockfall"));
}

TEST_F(LakeBoss, ThirdEyeNods) {
  Boss b;
  b.phase = 3;
  Start(b);
  ChargeAt(32, 0);
  EXPECT_EQ(h->m_HeadPhase, 1);
  EXPECT_EQ(h->Phase, 3);
  h->m_Health1 = h->m_Health2 = 0;
  ChargeAt(32, 0);  // still nodding: nothing
  EXPECT_EQ(h->m_HeadPhase, 1);
  EXPECT_EQ(h->Phase, 3);
  EXPECT_GE(Until([&] { return h->m_HeadPhase == 0; }, 2000), 0);
  const std::string t = Log();
  EXPECT_NE(t.find("m_HeadPhase 1 -> 2"), std::string::npos);
  EXPECT_NE(t.find("m_HeadPhase 2 -> 3"), std::string::npos);
}

// The head shakes (gesture 3 after the nod, kicks of 1.5 degrees and a
// swing of a 70th of the yaw; gesture 7 after an eye hit, kicks of 0.5
// degrees, the negative way from a still head, and a 40th); either way
// round: three kicks in the way the head already turns,
// then a swing about the middle whose turning points (the speed back
// across zero against the yaw, smaller than the yaw's share) are counted;
// the fourth ends the gesture. The frames and the yaws there, against the
// rule worked in the test (each turn a whole number of the sine table's
// steps, as every matrix turn).
TEST_F(LakeBoss, HeadShakeEndsAtTheFourthTurningPoint) {
  struct Case {
    int32_t phase;
    float v0, kick, d;
  } cases[] = {{3, foeheadkit::Deg(1.5), foeheadkit::Deg(1.5), 70.0f},
               {3, -foeheadkit::Deg(1.5), foeheadkit::Deg(1.5), 70.0f},
               {7, 0.0f, foeheadkit::Deg(0.5), 40.0f},
               {7, foeheadkit::Deg(1.0), foeheadkit::Deg(0.5), 40.0f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.phase);
    Start();
    VKBrick *pivot = B(21);
    pivot->mtx.m_Value.MakeIdentity();
    pivot->InvalidatePos(0);
    h->SetHeadPhase(c.phase);
    h->justcount3 = 0;
    h->vafej = c.v0;
    // The rule: the frames of the turning points and the yaw there.
    std::vector<int> turns;
    std::vector<float> yaws;
    float y = 0, v = c.v0;
    int count = 0;
    for (int f = 1; f <= 2000 && count < 7; f++) {
      if (count < 3) {
        v += v > 0 ? c.kick : -c.kick;
        count++;
      }
      const float y0 = y;
      v -= y0 / c.d;
      y += (float)(int)(v * 2607.5945f) * (6.2831853f / 16384.0f);  // a turn goes by the sine table's steps
      if (v * y0 < 0 && std::fabs(v) < std::fabs(y0 / c.d)) {
        count++;
        turns.push_back(f);
        yaws.push_back(y);
      }
    }
    ASSERT_EQ(turns.size(), 4u);
    std::vector<int> got;
    int last = 0;
    for (int f = 1; f <= turns.back() + 5 && h->m_HeadPhase == c.phase; f++) {
      Frame();
      float ax, ay, az;
      pivot->mtx.m_Value.GetRotation(ax, ay, az);
      if (h->justcount3 > last && last >= 3) {
        got.push_back(f);
        EXPECT_NEAR(ay, yaws[got.size() - 1], 2e-4f) << f;
      }
      if (h->m_HeadPhase == 0) {
        got.push_back(f);
        EXPECT_NEAR(ay, yaws.back(), 2e-4f);
      }
      last = h->justcount3;
    }
    EXPECT_EQ(got, turns);
    EXPECT_EQ(h->m_HeadPhase, 0);
    EXPECT_EQ(h->justcount3, 0);
    EXPECT_EQ(h->vafej, 0.0f);
  }
}

// The head's gestures, one table row each from a set pivot pose (pitch x0,
// yaw y0, degrees): the nod (1) lifts a degree a frame, re-centring the
// yaw, until the pitch reaches 5 degrees (the 7th frame, the table's degree
// being 0.989); its return (2) lowers until the pitch is 0 or below and
// starts the shake the way the yaw leans (the negative way from a yaw of 0);
// the third eye's lift (4) to 10 degrees (the 12th frame); its hold (5) for
// 301 frames; its return (6) to no gesture. The nod, the lift and the
// returns re-centre the yaw; a level head leaves 2 and 6 at once.
TEST_F(LakeBoss, HeadGesturesTable) {
  struct Case {
    int32_t phase;
    float x0, y0;
    int32_t count;  // justcount3 at the start
    int frames;     // frames until the next gesture
    int32_t next;
    float vafej;  // the shake's start, degrees (for next 3)
  } cases[] = {
      {1, 0, 0, 0, 7, 2, 0},      {1, 0, 2.5f, 0, 7, 2, 0},    {2, 3.5f, 3, 0, 5, 3, 1.5f}, {2, 3.5f, -3, 0, 5, 3, -1.5f},
      {2, 0, 0, 0, 1, 3, -1.5f},  {4, 0, 0, 0, 12, 5, 0},      {4, 0, 2.5f, 0, 12, 5, 0},   {5, 0, 0, 299, 2, 6, 0},
      {6, 3.5f, 0, 0, 5, 0, 0},   {6, 3.5f, 2.5f, 0, 5, 0, 0}, {6, 0, 0, 0, 1, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.phase) + " " + std::to_string(c.x0) + " " + std::to_string(c.y0));
    Start();
    VKBrick *pivot = B(21);
    pivot->mtx.m_Value.MakeIdentity();
    pivot->mtx.m_Value.YRot(c.y0 * kDeg);
    pivot->mtx.m_Value.XRot(c.x0 * kDeg);
    pivot->InvalidatePos(0);
    h->SetHeadPhase(c.phase);
    h->justcount3 = c.count;
    h->vafej = 0;
    int n = 0;
    while (h->m_HeadPhase == c.phase && n < 400) {
      Frame();
      n++;
    }
    EXPECT_EQ(n, c.frames);
    EXPECT_EQ(h->m_HeadPhase, c.next);
    float ax, ay, az;
    pivot->mtx.m_Value.GetRotation(ax, ay, az);
    if (c.y0 != 0) {
      EXPECT_LE(std::fabs(ay), 1.0f * kDeg + 1e-3f) << "re-centred";
    }
    if (c.next == 3) {
      EXPECT_NEAR(h->vafej, c.vafej * kDeg, 1e-6f);
    }
    // The next gesture counts from 0 (the hold's 301 frames, the lift's
    // one showing of the mouth).
    EXPECT_EQ(h->justcount3, 0);
    if (c.phase == 1) {
      EXPECT_GE(ax, 5.0f * kDeg);
      EXPECT_LT(ax, 6.0f * kDeg);
    }
  }
}

// The mouth morph: the tongue's launch opens it (from sequence 1 or 3 to
// 0), the bite and the tongue back at the mouth close it (0 to 1, 2 to 3),
// the third eye's lift shows it (1 or 3 to 2) and its hold's end hides it
// again (2 to 3); each time the loops to go become 2 when some were left.
// Other sequences are left alone.
TEST_F(LakeBoss, MouthMorphTable) {
  enum Event { LAUNCH, BITE, PULLBACK, LIFT, HOLD };
  struct Case {
    Event e;
    int32_t seq, loops, next, leftLoops;  // next -1: unchanged
  } cases[] = {
      {LAUNCH, 1, 5, 0, 2},  {LAUNCH, 3, 0, 0, 0},  {LAUNCH, 0, 5, -1, 5}, {LAUNCH, 2, 5, -1, 5},
      {BITE, 0, 5, 1, 2},    {BITE, 2, 0, 3, 0},    {BITE, 1, 5, -1, 5},   {BITE, 3, 5, -1, 5},
      {PULLBACK, 0, 5, 1, 2}, {PULLBACK, 2, 5, 3, 2}, {PULLBACK, 3, 5, -1, 5},
      {LIFT, 1, 5, 2, 2},    {LIFT, 3, 5, 2, 2},    {LIFT, 0, 5, -1, 5},
      {HOLD, 2, 5, 3, 2},    {HOLD, 1, 5, -1, 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string((int)c.e) + " seq " + std::to_string(c.seq));
    Boss b;
    b.morph = true;
    Start(b);
    auto *m = Obj<VKDiffMorph>(68);
    ASSERT_NE(m, nullptr);
    m->m_Sequence = c.seq;
    m->m_Nextseq = 7;
    m->m_LoopsToGo = c.loops;
    switch (c.e) {
      case LAUNCH:  // a player right before the mouth
        PlaceObj(10, 0, 0, -1);
        break;
      case BITE:  // inside the mouth's sphere, no launch during an event
        h->m_foecam = 1;
        PlaceObj(10, 0, 0, -9);
        break;
      case PULLBACK:  // the tongue coming back, its count not yet started
        h->SetNyelvPhase(3);
        h->nyelvcount = 0;
        break;
      case LIFT:
        h->SetHeadPhase(4);
        h->justcount3 = 0;
        break;
      case HOLD:
        h->SetHeadPhase(5);
        h->justcount3 = 300;
        break;
    }
    Frame();
    EXPECT_EQ((int32_t)m->m_Nextseq, c.next < 0 ? 7 : c.next);
    EXPECT_EQ(m->m_LoopsToGo, c.leftLoops);
  }
}

// The tongue reaching for a player in front of the mouth gives up in its
// 181st frame of reaching (nyelvcount 181), not in its 180th; the pull-back
// then closes the mouth once the tongue is within 10 of its start, and the
// count is 0 again once it is in.
TEST_F(LakeBoss, TongueGivesUpInItsHundredEightyFirstFrame) {
  Boss b;
  b.playerX = 0;
  b.playerY = 4;
  b.playerZ = -3;
  b.morph = true;
  Start(b);
  ASSERT_EQ(h->NyelvPhase, 1);
  auto *m = Obj<VKDiffMorph>(68);
  m->m_Sequence = 0;
  m->m_Nextseq = 7;
  h->nyelvcount = 179;
  Frame();
  EXPECT_EQ(h->NyelvPhase, 1);
  EXPECT_EQ(h->nyelvcount, 180);
  EXPECT_EQ(Count("NyelvPhase 1 -> 3"), 0);
  Frame();
  EXPECT_EQ(Count("NyelvPhase 1 -> 3"), 1);
  EXPECT_NE(h->NyelvPhase, 1);
  // Away from the mouth, so that the tongue stays in.
  PlaceObj(10, 0, 3, 80);
  EXPECT_GE(Until([&] { return h->NyelvPhase == 0; }, 300), 0);
  EXPECT_EQ((int32_t)m->m_Nextseq, 1);
  EXPECT_EQ(h->nyelvcount, 0);
}

// The reach ends when the player leaves the front of the mouth (nowhere
// near: 0; beside the pivot but not in front: 2) and when the tongue's own
// reach gives up (a player in front but more than 6 from the fork, after 41
// steps), long before the 181st frame; the pull-back then closes the
// mouth.
TEST_F(LakeBoss, ReachEndsTable) {
  struct Case {
    float x, y, z;  // where the player goes once the reach runs
    int most;       // frames of reaching at most
  } cases[] = {{0, 3, 80, 1}, {19, 0, 0, 1}, {0, 0, 11.5f, 60}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.z));
    Boss b;
    b.playerY = 4;
    b.playerZ = -3;
    b.morph = true;
    Start(b);
    ASSERT_EQ(h->NyelvPhase, 1);
    auto *m = Obj<VKDiffMorph>(68);
    m->m_Sequence = 0;
    m->m_Nextseq = 7;
    PlaceObj(10, c.x, c.y, c.z);
    const int n = Until([&] { return h->NyelvPhase != 1; }, 200);
    EXPECT_GE(n, 1);
    EXPECT_LE(n, c.most);
    EXPECT_EQ(h->NyelvPhase, 3);
    EXPECT_EQ(Count("NyelvPhase 1 -> 4"), 0);
    PlaceObj(10, 0, 3, 80);
    EXPECT_GE(Until([&] { return h->NyelvPhase == 0; }, 300), 0);
    EXPECT_EQ((int32_t)m->m_Nextseq, 1);
  }
}

// The pull-back (tongue state 3), one frame from a set tongue: the fork
// opened by `villanyit` steps closes one step (bone 15 back by +0.01 about
// Y, bone 16 by -0.01) and the pinch of `villacsip` steps eases one (bone 3
// by -0.02, bone 2 by +0.02); the mouth closes once, when the count is 0
// and the tongue within 10 of its start; fully in, the tongue is at rest
// (state 0, count 0) and the mouth Z back at 8, template included.
TEST_F(LakeBoss, PullBackTable) {
  struct Case {
    int32_t nyit, csip, count;
    float out;     // the tongue's local Z beyond its start
    float ease;    // the pull-back's easing factor (above 1: no easing step, no move)
    int32_t nyit2, csip2, count2, phase, next;  // next: the morph's next sequence (7: untouched)
  } cases[] = {
      {5, 4, 1, 20, 2, 4, 3, 1, 3, 7},  {1, 1, 1, 20, 2, 0, 0, 1, 3, 7},  {0, 0, 1, 20, 2, 0, 0, 1, 3, 7},
      {0, 0, 0, 10, 2, 0, 0, 1, 3, 1},  {0, 0, 0, 10.5f, 2, 0, 0, 0, 3, 7}, {0, 0, 1, 0, 0, 0, 0, 0, 0, 7},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.nyit) + " " + std::to_string(c.count) + " " + std::to_string(c.out));
    Boss b;
    b.morph = true;
    Start(b);
    auto *m = Obj<VKDiffMorph>(68);
    m->m_Sequence = 0;
    m->m_Nextseq = 7;
    auto *t = Obj<VKSkeletonModel>(24);
    t->mtx.m_Value.t.z = h->m_TongueStartZ + c.out;
    t->InvalidatePos(0);
    h->m_QuatInterpolate = c.ease;
    h->Tpl().m_MouthZ = -5.0f;
    h->m_MouthZ = -5.0f;
    h->SetNyelvPhase(3);
    h->nyelvcount = c.count;
    h->villanyit = c.nyit;
    h->villacsip = c.csip;
    const int bones[4] = {15, 16, 3, 2};
    const float turns[4] = {0.01f, -0.01f, -0.02f, 0.02f};
    VKQuaternion before[4];
    for (int k = 0; k < 4; k++) before[k] = t->GetBone(bones[k])->m_qLocal;
    Frame();
    EXPECT_EQ(h->villanyit, c.nyit2);
    EXPECT_EQ(h->villacsip, c.csip2);
    EXPECT_EQ(h->nyelvcount, c.count2);
    EXPECT_EQ(h->NyelvPhase, c.phase);
    EXPECT_EQ((int32_t)m->m_Nextseq, c.next);
    EXPECT_FLOAT_EQ((float)h->Tpl().m_MouthZ, c.phase == 0 ? 8.0f : -5.0f);
    EXPECT_FLOAT_EQ((float)h->m_MouthZ, c.phase == 0 ? 8.0f : -5.0f);
    if (c.phase != 3) continue;
    for (int k = 0; k < 4; k++) {
      const bool turned = k < 2 ? c.nyit > 0 : c.csip > 0;
      VKQuaternion want = before[k];
      if (turned) want = VKQuaternion(VKVect{0, turns[k], 0, 0}) * before[k];
      const VKQuaternion &got = t->GetBone(bones[k])->m_qLocal;
      EXPECT_NEAR(got.x, want.x, 1e-6f) << bones[k];
      EXPECT_NEAR(got.y, want.y, 1e-6f) << bones[k];
      EXPECT_NEAR(got.z, want.z, 1e-6f) << bones[k];
      EXPECT_NEAR(got.w, want.w, 1e-6f) << bones[k];
    }
  }
}

// The set sequences move each arm angle 2 degrees a frame toward its band
// and snap it once inside, the band's edges included: slam raise (phase 5,
// arm phase 6: first joints [43, 47] to 45, second [38, 42] to 42, wrists
// [8, 12] to 10) and splash lift (phase 7, arm phase 10: first joints
// [108, 112] to 110, second [43, 47] to 45). The next arm phase follows
// only when every angle snapped in the same frame.
TEST_F(LakeBoss, ArmBandEdgesTable) {
  using foeheadkit::Deg;
  struct Case {
    int32_t phase, armPhase;
    float from[6], want[6];  // R1x L1x R3x L3x R4x L4x, degrees
    int32_t next;
  } cases[] = {
      {TRFoeHead::SLAM, 6, {43, 47, 38, 42, 8, 12}, {45, 45, 42, 42, 10, 10}, 7},
      {TRFoeHead::SLAM, 6, {42.9, 47.1, 37.9, 42.1, 7.9, 12.1}, {44.9, 45.1, 39.9, 40.1, 9.9, 10.1}, 6},
      {TRFoeHead::SLAM, 6, {45, 45, 40, 40, 7.9, 10}, {45, 45, 42, 42, 9.9, 10}, 6},
      {TRFoeHead::SLAM, 6, {47, 43, 42, 38, 12, 8}, {45, 45, 42, 42, 10, 10}, 7},
      {TRFoeHead::SLAM, 6, {47.1, 42.9, 42.1, 37.9, 12.1, 7.9}, {45.1, 44.9, 40.1, 39.9, 10.1, 9.9}, 6},
      {TRFoeHead::SPLASH, 10, {108, 112, 43, 47, 0, 0}, {110, 110, 45, 45, 0, 0}, 11},
      {TRFoeHead::SPLASH, 10, {107.9, 112.1, 42.9, 47.1, 0, 0}, {109.9, 110.1, 44.9, 45.1, 0, 0}, 10},
      {TRFoeHead::SPLASH, 10, {110, 110, 45, 47.1, 0, 0}, {110, 110, 45, 45.1, 0, 0}, 10},
      {TRFoeHead::SPLASH, 10, {112, 108, 47, 43, 0, 0}, {110, 110, 45, 45, 0, 0}, 11},
      {TRFoeHead::SPLASH, 10, {112.1, 107.9, 47.1, 42.9, 0, 0}, {110.1, 109.9, 45.1, 44.9, 0, 0}, 10},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.phase) + " " + std::to_string(c.from[0]));
    Start();
    h->SetPhase(c.phase);
    h->SetArmPhase(c.armPhase);
    float *angles[6] = {&h->R1x, &h->L1x, &h->R3x, &h->L3x, &h->R4x, &h->L4x};
    for (int k = 0; k < 6; k++) *angles[k] = Deg(c.from[k]);
    h->m_KaromNyitL = h->m_KaromNyitR = 0;
    Frame();
    // The slam's raise closes both claws a step; the splash's lift leaves them.
    EXPECT_EQ(h->m_KaromNyitL, c.phase == TRFoeHead::SLAM ? 1 : 0);
    EXPECT_EQ(h->m_KaromNyitR, c.phase == TRFoeHead::SLAM ? 1 : 0);
    for (int k = 0; k < 6; k++) EXPECT_NEAR(*angles[k], Deg(c.want[k]), 1e-6f) << k;
    EXPECT_EQ(h->ArmPhase, c.next);
    // The arms posed from the angles: bones 1, 2 and 4 turned about X.
    const int bones[3] = {1, 2, 4};
    for (int arm = 0; arm < 2; arm++)
      for (int k = 0; k < 3; k++) {
        VKQuaternion q;
        q.FromRot(*angles[2 * k + arm], 0, 0);
        const VKQuaternion &got = Obj<VKSkeletonModel>(40 + arm)->GetBone(bones[k])->m_qLocal;
        EXPECT_NEAR(got.x, q.x, 1e-6f) << arm << " " << bones[k];
        EXPECT_NEAR(got.w, q.w, 1e-6f) << arm << " " << bones[k];
      }
  }
}

// The claws' wait (arm phase 5): the player more than 45 degrees off the
// root's facing sends the arms back to rest (0); within 61.2 of the pivot
// in front it strikes with the arm on his side (3 right for a bearing
// below 0, else 4 left); farther it waits.
TEST_F(LakeBoss, ClawsWaitTable) {
  struct Case {
    float deg, dist;
    int32_t next;
  } cases[] = {{-10, 61.1f, 3}, {10, 61.1f, 4}, {-10, 61.3f, 5}, {10, 61.3f, 5}, {44, 70, 5}, {46, 70, 0}, {-46, 40, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.deg) + " " + std::to_string(c.dist));
    Boss b;
    b.playerZ = 200;  // out of every reach while the boss starts
    Start(b);
    const VKVect pp = WorldPos(21);
    const float a = c.deg * kDeg;
    // A bearing b is a heading of the player from the pivot b beyond the
    // root's (0): heading = atan2(-x, z).
    PlaceObj(10, pp.x - std::sin(a) * c.dist, pp.y, pp.z + std::cos(a) * c.dist);
    h->SetArmPhase(5);
    Frame();
    EXPECT_EQ(h->ArmPhase, c.next);
  }
}

// The strokes' edges, one frame each: a slam's first joint at 10 degrees
// or below stays, the other still falls, and only both at 10 or below make
// the slam (shake, count, back to the raise); the foe camera shakes too
// once the eyes have less than 2 health points left. A splash's joints at
// 80 and 4 stay, and only all four there make the splash; the splash
// re-centres the head's yaw a degree a frame and marks the splash of an
// arm whose finger is under the water.
TEST_F(LakeBoss, StrokeEdgesTable) {
  using foeheadkit::Deg;
  struct Case {
    int32_t phase, h2;
    float r1, l1, r3, l3;      // degrees
    float wr1, wl1, wr3, wl3;  // after the frame
    bool stroke, foecam;
    int32_t splashed = 0;  // the arms' splash marks after the frame (justcount1, 2)
    float water = 0;       // the water's height (the fingers at rest are below 0)
  } cases[] = {
      {TRFoeHead::SLAM, 1, 9, 17, 0, 0, 9, 13, 0, 0, false, false},
      {TRFoeHead::SLAM, 1, 10, 10, 0, 0, 10, 10, 0, 0, true, false},
      {TRFoeHead::SLAM, 0, 10, 10, 0, 0, 10, 10, 0, 0, true, true},
      {TRFoeHead::SPLASH, 1, 80, 87, 4, 11, 80, 83, 4, 7, false, false, 1},
      {TRFoeHead::SPLASH, 1, 80, 87, 4, 11, 80, 83, 4, 7, false, false, 0, -200},
      {TRFoeHead::SPLASH, 1, 80, 80, 4, 4, 80, 80, 4, 4, true, false, 0},
      {TRFoeHead::SPLASH, 1, 80, 80, 8.5f, 4, 80, 80, 4.5f, 4, false, false, 1},
      {TRFoeHead::SPLASH, 1, 80, 80, 4, 8.5f, 80, 80, 4, 4.5f, false, false, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.phase) + " " + std::to_string(c.r1) + " " + std::to_string(c.r3));
    Boss b;
    b.health2 = c.h2;
    Start(b);
    h->SetPhase(c.phase);
    h->SetArmPhase(c.phase == TRFoeHead::SLAM ? 7 : 11);
    h->fcounter = 1;
    h->R1x = Deg(c.r1);
    h->L1x = Deg(c.l1);
    h->R3x = Deg(c.r3);
    h->L3x = Deg(c.l3);
    VKBrick *pivot = B(21);
    pivot->mtx.m_Value.MakeIdentity();
    pivot->mtx.m_Value.YRot(Deg(2.5));
    pivot->InvalidatePos(0);
    PlaceObj(60, 0, c.water, 0);
    h->justcount1 = h->justcount2 = 0;
    Frame();
    // A finger under the water marks its arm's splash for the slap (one
    // each); the slap's end clears the marks.
    EXPECT_EQ(h->justcount1, c.splashed);
    EXPECT_EQ(h->justcount2, c.splashed);
    if (c.phase == TRFoeHead::SPLASH) {
      float ax, ay, az;
      pivot->mtx.m_Value.GetRotation(ax, ay, az);
      EXPECT_NEAR(ay, Deg(1.5), 1e-3f);
    }
    EXPECT_NEAR(h->R1x, Deg(c.wr1), 1e-5f);
    EXPECT_NEAR(h->L1x, Deg(c.wl1), 1e-5f);
    if (c.phase == TRFoeHead::SPLASH) {
      EXPECT_NEAR(h->R3x, Deg(c.wr3), 1e-5f);
      EXPECT_NEAR(h->L3x, Deg(c.wl3), 1e-5f);
    }
    EXPECT_EQ(Marked(c.phase == TRFoeHead::SLAM ? "shake" : "shake3"), c.stroke);
    EXPECT_EQ(h->fcounter, c.stroke ? 2 : 1);
    EXPECT_EQ(Marked("foecam"), c.foecam);
  }
}

// The last slam's end requests the rock fall (task 4 done, m_Health3
// cleared) only while the third eye is shown (gestures 4 to 6) and its
// health is left; with both eyes at 1 no rock move either.
TEST_F(LakeBoss, SlamEndRockFallTable) {
  using foeheadkit::Deg;
  struct Case {
    int32_t head, health3;
    bool fall;
  } cases[] = {{3, 1, false}, {4, 1, true}, {6, 1, true}, {7, 1, false}, {5, 0, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.head) + " " + std::to_string(c.health3));
    Start();
    h->Tpl().m_Health3 = c.health3;
    h->SetPhase(TRFoeHead::SLAM);
    h->SetArmPhase(7);
    h->fcounter = 3;
    h->R1x = h->L1x = Deg(10);
    h->SetHeadPhase(c.head);
    h->m_foecam = 1;
    Frame();
    EXPECT_EQ(h->Phase, 0);
    EXPECT_EQ(Marked("rockfall"), c.fall);
    EXPECT_FALSE(Marked("rockmove"));
    EXPECT_EQ((int)h->Tpl().m_Health3, c.fall ? 0 : c.health3);
    EXPECT_EQ(h->m_foecam, c.fall ? 0 : 1);
  }
}

// The strokes of the set sequences: the slam (arm phase 7) lowers both
// first joints 4 degrees a frame while above 10, and at 10 or below shakes
// the camera and counts a slam, back to the raise (6) before the fourth;
// the splash (11) lowers the first joints to 80 and the second to 4 the
// same way, splashing once per arm, shakes and counts, back to the lift
// (10) before the third.
TEST_F(LakeBoss, StrokesOfTheSetSequences) {
  using foeheadkit::Deg;
  {
    Start();
    h->SetPhase(TRFoeHead::SLAM);
    h->SetArmPhase(7);
    h->fcounter = 0;
    h->R1x = h->L1x = Deg(17);
    Frame();
    EXPECT_NEAR(h->R1x, Deg(13), 1e-5f);
    EXPECT_NEAR(h->L1x, Deg(13), 1e-5f);
    EXPECT_FALSE(Marked("shake"));
    EXPECT_EQ(h->ArmPhase, 7);
    Frame();
    EXPECT_NEAR(h->R1x, Deg(9), 1e-5f);
    EXPECT_TRUE(Marked("shake"));
    EXPECT_EQ(h->fcounter, 1);
    EXPECT_EQ(h->ArmPhase, 6);
  }
  {
    Start();
    h->SetPhase(TRFoeHead::SPLASH);
    h->SetArmPhase(11);
    h->fcounter = 1;
    h->R1x = h->L1x = Deg(87);
    h->R3x = h->L3x = Deg(11);
    Frame();
    EXPECT_NEAR(h->R1x, Deg(83), 1e-5f);
    EXPECT_NEAR(h->L3x, Deg(7), 1e-5f);
    EXPECT_FALSE(Marked("shake3"));
    Frame();
    EXPECT_NEAR(h->L1x, Deg(79), 1e-5f);
    EXPECT_NEAR(h->R3x, Deg(3), 1e-5f);
    EXPECT_TRUE(Marked("shake3"));
    EXPECT_EQ(h->fcounter, 2);
    EXPECT_EQ(h->ArmPhase, 10);
    EXPECT_EQ(h->justcount1, 0);
    EXPECT_EQ(h->justcount2, 0);
  }
}

// --- the lake watch and the set sequences ---------------------------------------------------

// Plugs 1, 2 and 3 start the slams (4, each with a shake), the sand sweep
// (5 turning points, with the fog driven over 299 frames) and the splashes
// (3 shakes), each ending back in phase 0.
TEST_F(LakeBoss, PluggedHoles) {
  struct Case {
    int covered, phase;
    const char *mark;
    int marks;
    int arm;  // the arm phase the plug's frame leaves
  } cases[] = {{1, 5, "shake", 4, 6}, {2, 6, "shake2", 1, 8}, {3, 7, "shake3", 3, 10}};
  for (const Case &c : cases) {
    Boss b;
    b.covered = c.covered - 1;  // the count the boss has acted on
    b.headProps = lakeboss::P("m_fog", "id 63") + lakeboss::P("m_ConstRange", "real 100") +
                  lakeboss::P("m_Range", "real 310") + lakeboss::P("m_FoeHomok", "id 66");
    Start(b);
    EXPECT_EQ(h->Phase, 0);
    Lake()->m_covered = c.covered;
    Frame();
    EXPECT_EQ(h->Phase, c.phase);
    EXPECT_EQ(h->ArmPhase, c.arm);
    int marks = 0, frames = 0;
    while (h->Phase == c.phase && frames < 3000) {
      Frame();
      frames++;
      marks += Marked(c.mark) ? 1 : 0;
    }
    EXPECT_EQ(h->Phase, 0) << c.covered;
    EXPECT_EQ(marks, c.marks) << c.covered;
    EXPECT_EQ(h->ArmPhase, 0);
    EXPECT_EQ(h->fcounter, 0);
  }
}

// The sweep's swing: 5 turning points, each with the sand sound; the fog
// moves toward the boss's ranges in 299 frames, holds, and returns at a
// quarter of its step.
TEST_F(LakeBoss, SweepAndFog) {
  Boss b;
  b.covered = 1;
  b.headProps = lakeboss::P("m_fog", "id 63") + lakeboss::P("m_ConstRange", "real 100") +
                lakeboss::P("m_Range", "real 310");
  Start(b);
  Lake()->m_covered = 2;
  Frame();
  EXPECT_EQ(h->Phase, 6);
  EXPECT_EQ(h->fogstate, 2);
  auto *fog = Obj<VKFog>(63);
  // The swing's turning points counted through fcounter's steps (1 to 4,
  // then the reset at the fifth); it starts at 4 degrees a frame, both arms
  // turning.
  int turns = 0, last = h->fcounter, swing = -1, end = -1;
  VKMatrix left0;
  for (int i = 1; i <= 3000 && h->Phase == 6; i++) {
    const bool planted = h->ArmPhase == 8;
    Frame();
    if (planted && h->ArmPhase == 9) {
      EXPECT_FLOAT_EQ(h->m_VakarR, 0.0698132f);
      EXPECT_FLOAT_EQ(h->m_VakarL, 0.0698132f);
      left0 = Obj<VKBrick>(41)->mtx.m_Value;
      swing = i;
    }
    if (swing > 0 && i == swing + 5) {
      EXPECT_FALSE(VKBrick::SamePlacement(left0, Obj<VKBrick>(41)->mtx.m_Value)) << "the left arm sweeps";
    }
    if (h->Phase != 6) end = i;
    if (h->fcounter != last) turns++;
    last = h->fcounter;
    if (i == 298) {
      EXPECT_EQ(h->fogstate, 300);
    }
    if (i == 299) {
      EXPECT_EQ(h->fogstate, 2000);
      EXPECT_NEAR((float)fog->m_Range, 10.0f + 299.0f, 0.05f);
      EXPECT_NEAR((float)fog->m_ConstRange, 40.0f + 299.0f * 0.2f, 0.05f);
    }
  }
  EXPECT_EQ(h->Phase, 0);
  EXPECT_EQ(turns, 5);
  EXPECT_GT(swing, 0);
  EXPECT_EQ(h->m_VakarR, 0.0f);  // the strikes' sweep starts from 0 again
  EXPECT_EQ(h->m_VakarL, 0.0f);
  // A quarter and four halves of a swing whose speed gains a 50th of the
  // arm's turn back each frame: half a period is pi sqrt(50), 22.2 frames.
  EXPECT_NEAR(end - swing, 100, 2) << "frames of the swing";
  EXPECT_FALSE(Marked("eye3"));  // the eyes live
  EXPECT_GE(Until([&] { return h->fogstate == 0; }, 7000), 0);
  EXPECT_NEAR((float)fog->m_Range, 10.0f + 299.0f - 1201.0f * 0.25f, 0.1f);
}

// The blind sweep begins once both arms rest on the floor in the same
// frame: each first joint at 22 degrees, each arm rolled back to rest, its
// wrist (bone 4) and its finger (bone 11) each felt within 1 below the
// floor, and felt only more than 20 below the arm. Arms of bones 7 apart
// to their ends put the finger down 49 beyond the wrist, far out (z near
// 65). On the flat floor they rest in frame 78, but only for that frame:
// the wrist's correction that the felt finger asks for (a 16th of a
// radian per unit of depth) lifts a finger that far out by more than its
// depth, 1.3 over the floor after the frame (the two arms, mirror images
// over a flat floor, happen to rest together). Where the floor out there
// lies less than 20 below them (a ledge at -19 from z = 40, as the demo
// arena's bowl rises) the finger is never felt where it touches and the
// arms never rest: no sweep, no end, no third-eye event, and the event's
// hold on the tongue stays. Arms that end in a hand (bones 5 on 1.5
// apart: the finger 10.5 beyond the wrist, near z 30) rest in frame 44
// over either floor with the finger still on it, and the sweep ends 100
// frames later (a quarter and four halves of its swing) with the
// third-eye event, the hold released.
TEST_F(LakeBoss, TheBlindSweepBeginsOnceBothArmsRestOnTheFloor) {
  using foeheadkit::Deg;
  struct Case {
    const char *hand;
    float far;  // the floor from z = 40 on
    int rest;   // frames until both arms rest; -1: never (1500 frames)
    float lift;  // the finger over the floor after that frame
  } cases[] = {{"", -22, 78, 1.2958f},
               {"", -19, -1, 0},
               {"hand 5 1.5", -22, 44, -0.0965f},
               {"hand 5 1.5", -19, 44, -0.0965f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string("'") + c.hand + "' far floor " + std::to_string(c.far));
    Boss b;
    b.phase = 3;
    b.armHand = c.hand;
    b.farFloorY = c.far;
    Start(b);
    Sonar(26, 1);
    ChargeAt(26, 0);
    Sonar(29, 1);
    ChargeAt(29, 0);
    ASSERT_EQ(h->Phase, 6);
    ASSERT_EQ(h->ArmPhase, 8);
    EXPECT_EQ(h->m_foecam, 1);
    Marked("shake2");
    int rest = -1;
    for (int n = 1; n <= 1500 && rest < 0; n++) {
      Frame();
      const bool shaken = Marked("shake2");
      if (h->ArmPhase != 8) rest = n;
      EXPECT_EQ(shaken, rest > 0) << "frame " << n;
    }
    EXPECT_EQ(rest, c.rest);
    if (rest < 0) {
      EXPECT_EQ(h->Phase, 6);
      EXPECT_FALSE(Marked("eye3"));
      EXPECT_EQ(h->m_foecam, 1);
      continue;
    }
    EXPECT_EQ(h->ArmPhase, 9);
    EXPECT_EQ(h->R1x, Deg(22));
    EXPECT_EQ(h->L1x, Deg(22));
    EXPECT_FLOAT_EQ(h->m_VakarR, 0.0698132f);
    EXPECT_TRUE(Marked("foecams"));
    for (int arm : {40, 41}) {
      VKSkeletonModel *m = Obj<VKSkeletonModel>(arm);
      const float wrist = lakeboss::BoneWorldOf(m, 4).y + 22.0f;
      EXPECT_LT(wrist, 0.0f) << arm;
      EXPECT_GT(wrist, -1.0f) << arm;
      EXPECT_NEAR(lakeboss::BoneWorldOf(m, 11).y + 22.0f, c.lift, 1e-3f) << arm;
    }
    EXPECT_FALSE(Marked("eye3"));
    EXPECT_EQ(Until([&] { return h->Phase != 6; }, 1000), 100);
    EXPECT_EQ(h->Phase, 3);
    EXPECT_EQ(h->ArmPhase, 0);
    EXPECT_TRUE(Marked("eye3"));
    EXPECT_EQ(h->m_foecam, 0);
  }
}

// The fog's course from fogstate 1: the steps toward the boss's ranges
// (a 300th of the difference to the fog's template a frame) for 299 frames,
// a hold of 1001 frames, then 1201 frames back at a quarter of the step;
// both ranges move.
TEST_F(LakeBoss, FogTimeline) {
  Boss b;
  b.headProps = lakeboss::P("m_fog", "id 63") + lakeboss::P("m_ConstRange", "real 100") +
                lakeboss::P("m_Range", "real 310");
  Start(b);
  auto *fog = Obj<VKFog>(63);
  h->fogstate = 1;
  Frame();
  EXPECT_EQ(h->fogstate, 2);
  EXPECT_FLOAT_EQ(h->m_RangeV, 1.0f);
  EXPECT_FLOAT_EQ(h->m_ConstRangeV, 0.2f);
  EXPECT_FLOAT_EQ((float)fog->m_Range, 10.0f);
  const int toHold = Until([&] { return h->fogstate == 2000; }, 400);
  EXPECT_EQ(toHold, 299);
  EXPECT_NEAR((float)fog->m_Range, 10.0f + 299.0f, 0.01f);
  EXPECT_NEAR((float)fog->m_ConstRange, 40.0f + 299.0f * 0.2f, 0.01f);
  EXPECT_EQ(Until([&] { return h->fogstate == 5000; }, 2000), 1001);
  EXPECT_NEAR((float)fog->m_Range, 10.0f + 299.0f, 0.01f);
  EXPECT_EQ(Until([&] { return h->fogstate == 0; }, 2000), 1201);
  EXPECT_NEAR((float)fog->m_Range, 10.0f + 299.0f - 1201.0f * 0.25f, 0.05f);
  EXPECT_NEAR((float)fog->m_ConstRange, 40.0f + (299.0f - 1201.0f * 0.25f) * 0.2f, 0.05f);
  Frame();
  EXPECT_NEAR((float)fog->m_Range, 10.0f + 299.0f - 1201.0f * 0.25f, 0.05f);
}

// A count that jumps from 0 to 2 starts the sweep only.
TEST_F(LakeBoss, PlugJump) {
  Start();
  Lake()->m_covered = 2;
  Frame();
  EXPECT_EQ(h->Phase, 6);
  const std::string t = Log();
  EXPECT_EQ(t.find("Phase 0 -> 5"), std::string::npos);
  EXPECT_NE(t.find("Phase 0 -> 6"), std::string::npos);
}

// The fight starts once the water has risen by more than 18.9: phase 3 in
// the template, the eye lights on, the handler installed.
TEST_F(LakeBoss, FightStarts) {
  Boss b;
  b.covered = 3;
  Start(b);
  PlaceObj(60, 0, 18.9f, 0);
  Frame();
  EXPECT_EQ(h->Phase, 0);
  EXPECT_FALSE(ActActive(27));
  PlaceObj(60, 0, 19.0f, 0);
  Frame();
  EXPECT_EQ(h->Phase, 3);
  EXPECT_EQ((int)h->Tpl().m_Phase, 3);
  EXPECT_TRUE(ActActive(27));
  EXPECT_TRUE(ActActive(30));
  EXPECT_EQ(B(22)->GetMessageHandler(), &FoeHeadSonHnd);
  // A sequence now ends in phase 3.
  h->SetPhase(TRFoeHead::SLAM);
  h->SetArmPhase(6);
  h->fcounter = 3;
  EXPECT_GE(UntilPhase(3, 500), 0);
}

// Without the player's control and without an event of its own the boss
// does nothing at all, timers included.
TEST_F(LakeBoss, FrozenWithoutControl) {
  Boss b;
  b.phase = 3;
  Start(b);
  Sonar(26, 1);
  const int baby = h->babycount;
  trZuvoAct->m_flags &= ~(uint64_t)1;
  for (int i = 0; i < 20; i++) Frame();
  EXPECT_EQ(h->m_SonaredEyeR, 500);
  EXPECT_EQ(h->babycount, baby);
  h->m_foecam = 1;
  Frame();
  EXPECT_EQ(h->m_SonaredEyeR, 499);
  EXPECT_EQ(h->babycount, baby + 1);
}

// A baby foe every 1000 frames of a non-zero phase: resident, not
// automatic, 5 up and 5 ahead of the pivot.
TEST_F(LakeBoss, BabyFoe) {
  Boss b;
  b.phase = 3;
  b.headProps = lakeboss::P("m_babyfoe", "id 62");
  Start(b);
  EXPECT_EQ(h->babycount, 1);
  for (int i = 0; i < 998; i++) Frame();
  EXPECT_EQ(Count("baby foe"), 0);
  Frame();
  EXPECT_EQ(h->babycount, 1000);
  EXPECT_EQ(Count("baby foe"), 1);
  // The clone: resident, not automatic, at the pivot's (0, 5, 5).
  const std::string l = Log();
  const size_t at = l.find("TRFoeHead 23 baby foe ");
  ASSERT_NE(at, std::string::npos);
  VKBrick *baby = Obj<VKBrick>(std::stoi(l.substr(at + 22)));
  ASSERT_NE(baby, nullptr);
  EXPECT_TRUE(baby->IsOnFlag(VKF_RESIDENT));
  EXPECT_FALSE(baby->IsOnFlag(VKF_AUTOMATIC));
  VKVect want;
  B(21)->GetAbsMatrix().Trf(VKVect{0, 5, 5, 0}, want);
  EXPECT_NEAR(baby->mtx.m_Value.t.x, want.x, 1e-4f);
  EXPECT_NEAR(baby->mtx.m_Value.t.y, want.y, 1e-4f);
  EXPECT_NEAR(baby->mtx.m_Value.t.z, want.z, 1e-4f);
  EXPECT_NEAR(baby->GetAbsMatrix().t.z, want.z, 1e-4f);
}

// The lasers: a lit eye held by count 1000 while the player is out of
// reach, fired with count 1 once he is in it (one clone per living eye,
// the left eye's own step then idle), count 0 without a laser template.
TEST_F(LakeBoss, Lasers) {
  Boss b;
  b.phase = 3;
  b.playerZ = -80;  // behind the head
  b.headProps = lakeboss::P("m_laser", "id 61");
  Start(b);
  auto *l1 = Obj<JQFlashLight>(27);
  auto *l2 = Obj<JQFlashLight>(30);
  l1->state = l2->state = JQFlashLight::FALL;
  l1->count = l2->count = 7;
  Frame();
  EXPECT_EQ(l1->count, 1000);
  EXPECT_EQ(l2->count, 1000);
  PlaceObj(10, 0, 0, 60);
  Take();
  const float x1 = WorldPos(26).x, x2 = WorldPos(29).x;  // the eyes as they fire
  Frame();
  EXPECT_EQ(l1->count, 1);
  EXPECT_EQ(l2->count, 1);
  EXPECT_EQ(h->laser_left, 1);
  const std::string t = Take();
  EXPECT_EQ(testutil::count_of(t, "laser from eye 1"), 1);
  EXPECT_EQ(testutil::count_of(t, "laser from eye 2"), 1);
  // The lasers: copies of the template in the world's root, each placed as
  // its eye (about x 3 and -3).
  std::vector<float> xs;
  for (VKBrick *c = vkGame.GetRoot()->GetFirstChild(); c; c = c->GetNext())
    if (c->GetID() != 61 && (VKBaseProps *)c->GetProps() == vkGame.GetMapObj(61)) xs.push_back(c->mtx.m_Value.t.x);
  ASSERT_EQ(xs.size(), 2u);
  ASSERT_GT(x1, 2.5f);
  EXPECT_NEAR(std::max(xs[0], xs[1]), x1, 1e-5f);
  EXPECT_NEAR(std::min(xs[0], xs[1]), x2, 1e-5f);
  Frame();  // still lit: no second shot
  EXPECT_EQ(testutil::count_of(Take(), "laser from"), 0);
  l1->state = l2->state = JQFlashLight::DOWN;
  Frame();
  EXPECT_EQ(h->laser_left, 0);
}

// The line of fire: the player less than 45 degrees off the pivot's Z axis
// seen from the eyes' midpoint (0, 3, 8), in any direction, and less than
// 100 from it. Inside it the lit eye fires (count 1); outside, or with the
// player invisible, it holds (count 1000).
TEST_F(LakeBoss, LaserReachTable) {
  struct Case {
    float yaw, pitch, dist;  // of the player seen from the midpoint, degrees
    bool invisible;
    int32_t count;
  } cases[] = {
      {0, 0, 99.9f, false, 1},  {0, 0, 100, false, 1000},   {44.9f, 0, 50, false, 1}, {45.1f, 0, 50, false, 1000},
      {-44.9f, 0, 50, false, 1}, {-45.1f, 0, 50, false, 1000}, {0, 44.9f, 50, false, 1}, {0, -45.1f, 50, false, 1000},
      {0, 0, 50, true, 1000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.yaw) + " " + std::to_string(c.pitch) + " " + std::to_string(c.dist));
    Boss b;
    b.phase = 3;
    b.headProps = lakeboss::P("m_laser", "id 61");
    Start(b);
    const VKVect m = (WorldPos(26) + WorldPos(29)) * 0.5f;
    ASSERT_NEAR(m.y, 3.0f, 1e-5f);
    ASSERT_NEAR(m.z, 8.0f, 1e-5f);
    const float a = c.yaw * kDeg, e = c.pitch * kDeg;
    const VKVect p = m + VKVect{std::sin(a) * std::cos(e), std::sin(e), std::cos(a) * std::cos(e), 0} * c.dist;
    PlaceObj(10, p.x, p.y, p.z);
    static_cast<TRActor *>(B(10))->m_Invisible = c.invisible ? 1 : 0;
    auto *l1 = Obj<JQFlashLight>(27);
    l1->state = JQFlashLight::FALL;
    l1->count = 7;
    Take();
    Frame();
    EXPECT_EQ(l1->count, c.count);
    EXPECT_EQ(testutil::count_of(Take(), "laser from eye 1"), c.count == 1 ? 1 : 0);
  }
}

// One eye left: the living one fires alone (one laser, its own light's
// count 1, the dead eye's light untouched) or holds (1000).
TEST_F(LakeBoss, LaserOfTheLastEye) {
  struct Case {
    int h1, h2;
    float z;  // of the player: 60 in the line of fire, -80 behind
    int32_t count1, count2;
    int shots1, shots2;
  } cases[] = {{0, 1, 60, 7, 1, 0, 1}, {0, 1, -80, 7, 1000, 0, 0}, {1, 0, 60, 1, 7, 1, 0}, {1, 0, -80, 1000, 7, 0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.h1) + " " + std::to_string(c.h2) + " " + std::to_string(c.z));
    Boss b;
    b.phase = 3;
    b.health1 = c.h1;
    b.health2 = c.h2;
    b.headProps = lakeboss::P("m_laser", "id 61");
    Start(b);
    PlaceObj(10, 0, 3, c.z);
    auto *l1 = Obj<JQFlashLight>(27);
    auto *l2 = Obj<JQFlashLight>(30);
    l1->state = l2->state = JQFlashLight::FALL;
    l1->count = l2->count = 7;
    h->laser_left = 0;
    Take();
    Frame();
    const std::string t = Take();
    EXPECT_EQ(l1->count, c.count1);
    EXPECT_EQ(l2->count, c.count2);
    EXPECT_EQ(testutil::count_of(t, "laser from eye 1"), c.shots1);
    EXPECT_EQ(testutil::count_of(t, "laser from eye 2"), c.shots2);
    EXPECT_EQ(h->laser_left, c.shots1 + c.shots2);
  }
}

// An eye whose light is not in its lit phase neither fires nor holds: it
// clears the shot mark and leaves the light's count alone (the right eye
// alone, the player in the line of fire).
TEST_F(LakeBoss, LaserWaitsForTheLitPhase) {
  for (int32_t left : {0, 1}) {
    SCOPED_TRACE(left);
    Boss b;
    b.phase = 3;
    b.health2 = 0;
    b.headProps = lakeboss::P("m_laser", "id 61");
    Start(b);
    PlaceObj(10, 0, 3, 60);
    auto *l1 = Obj<JQFlashLight>(27);
    l1->state = JQFlashLight::DOWN;
    l1->count = 7;
    h->laser_left = left;
    Take();
    Frame();
    EXPECT_EQ(l1->count, 7);
    EXPECT_EQ(h->laser_left, 0);
    EXPECT_EQ(testutil::count_of(Take(), "laser from"), 0);
  }
}

TEST_F(LakeBoss, LaserWithoutTemplate) {
  Boss b;
  b.phase = 3;
  b.playerZ = 60;
  Start(b);
  auto *l1 = Obj<JQFlashLight>(27);
  l1->state = JQFlashLight::FALL;
  l1->count = 7;
  Frame();
  EXPECT_EQ(l1->count, 0);
  EXPECT_EQ(Count("laser from"), 0);
}

// --- tongue and bite --------------------------------------------------------------------------

// Where the player stands: 5 right before the mouth, 1 in front, 2 near
// the pivot, 0 elsewhere.
TEST_F(LakeBoss, Reachable) {
  Start();
  const VKVect pv{0, 0, 0, 0};
  struct Case {
    VKVect p;
    int r;
  } cases[] = {{{0, 0, -1, 0}, 5}, {{0, 0, 0, 0}, 1}, {{0, 4, -3, 0}, 1}, {{0, 0, -9, 0}, 2},
               {{25, 0, 0, 0}, 0}, {{0, 0, 25, 0}, 0},
               // the mouth at (0, 0, -8): within 20 in front, 8 ahead and 3 aside
               {{0, 0, 11.9f, 0}, 1}, {{0, 0, 12.1f, 0}, 2}, {{0, 0, -0.1f, 0}, 5}, {{0, 0, 0.1f, 0}, 1},
               {{0, 2.9f, -1, 0}, 5}, {{0, 3.1f, -1, 0}, 1}, {{0, 0, -8.1f, 0}, 2},
               // 79 and 81 degrees off the mouth's axis, sideways and up
               {{1.9f * 5.1446f, 3.1f, -8 + 1.9f, 0}, 1}, {{1.9f * 6.3138f, 3.1f, -8 + 1.9f, 0}, 2},
               {{0, 1.9f * 5.1446f, -8 + 1.9f, 0}, 1}, {{0, 1.9f * 6.3138f, -8 + 1.9f, 0}, 2},
               // horizontally 20 from the pivot: not near
               {{19.9f, 0, 0.1f, 0}, 2}, {{0, 0, 20, 0}, 0}, {{20.1f, 5, 0, 0}, 0}};
  for (const Case &c : cases) EXPECT_EQ(h->ZuvoReachable(c.p, pv), c.r) << c.p.x << " " << c.p.y << " " << c.p.z;
}

// The tongue: a player right before the mouth is reached for (mouth Z -5
// for this reach), caught, carried in and killed by one 'DIEM' once the
// tongue is back within 10 of its start; the side camera shows the catch.
TEST_F(LakeBoss, TongueKills) {
  Boss b;
  b.playerZ = -1;
  b.playerY = 0;
  b.headProps = lakeboss::P("m_sidecam", "id 65");
  Start(b);
  EXPECT_EQ(h->NyelvPhase, 1);
  EXPECT_FLOAT_EQ((float)h->m_MouthZ, -5.0f);
  EXPECT_GE(Until([&] { return h->NyelvPhase == 4; }, 60), 0) << Log().substr(0, 3000);
  EXPECT_EQ(h->villacsip, 1);  // the hold ran in the frame of the catch
  EXPECT_EQ((int)Obj<TRCamDrawPoint>(65)->m_Drawing, 1);
  for (int i = 0; i < 60; i++) Frame();
  EXPECT_EQ(h->NyelvPhase, 4);
  EXPECT_EQ(h->nyelvcount, 1);
  EXPECT_EQ(Count("player message 'DIEM'"), 1);
  EXPECT_EQ(h->villacsip, 13);
}

// Axis 2 during the hold frees the player: the tongue goes back, the side
// camera off, no 'DIEM'.
TEST_F(LakeBoss, TongueStruggle) {
  Boss b;
  b.playerZ = -1;
  b.playerY = 0;
  b.headProps = lakeboss::P("m_sidecam", "id 65");
  Start(b);
  auto *pad = new PadWord;
  vkGame.GetInputSystem()->AddDevice(pad);
  In()->AssignAA(pad, 32 + 2, 2, 0);
  ASSERT_GE(Until([&] { return h->NyelvPhase == 4; }, 60), 0);
  pad->axes[2] = 30000;
  Frame();
  EXPECT_EQ(h->NyelvPhase, 3);
  EXPECT_EQ((int)Obj<TRCamDrawPoint>(65)->m_Drawing, 0);
  pad->axes[2] = 0;
  EXPECT_EQ(Count("'DIEM'"), 0);
  EXPECT_GE(Until([&] { return h->NyelvPhase == 0; }, 200), 0);
  EXPECT_FLOAT_EQ((float)h->m_MouthZ, 8.0f);
}

// The held player, frame by frame until the tongue is back at the mouth:
// half the way to the fork's midpoint (bones m_VillaCsont1 and 2 of the
// tongue, in the world), its axes eased toward a pose looking down the
// tongue (Z and Y a share f = (1 - Zy / 2) x 0.2 of the way to those of a
// quarter turn down about X, Z normalised, X = Y x Z normalised, Y = Z x
// X); the fork pinching a step a frame (bone 3 one way, bone 2 the other)
// up to 13 times.
TEST_F(LakeBoss, HeldPlayerIsDrawnToTheForkAndTurned) {
  Boss b;
  b.playerZ = -1;
  b.playerY = 0;
  Start(b);
  ASSERT_GE(Until([&] { return h->NyelvPhase == 4; }, 60), 0);
  auto *tongue = Obj<VKSkeletonModel>(24);
  VKBrick *pl = B(10);
  VKMatrix down;
  down.MakeIdentity();
  down.XRot(-1.5707964f);
  // A player leaning away, so that the easing shows.
  pl->mtx.m_Value.MakeIdentity();
  pl->mtx.m_Value.XRot(0.6f);
  pl->InvalidatePos(0);
  int frames = 0;
  while (h->NyelvPhase == 4 && tongue->mtx.m_Value.t.z > h->m_TongueStartZ + 10.0f && frames < 12) {
    const VKMatrix tw = tongue->GetAbsMatrix();
    VKVect f;
    tw.Trf((tongue->GetBone(2)->m_mGlobal.t + tongue->GetBone(3)->m_mGlobal.t) * 0.5f, f);
    const VKMatrix m0 = pl->mtx.m_Value;
    const VKVect p0 = m0.t;
    const int pinched = h->villacsip;
    Frame();
    frames++;
    const VKMatrix &m = pl->mtx.m_Value;
    EXPECT_NEAR(m.t.x, p0.x + (f.x - p0.x) * 0.5f, 1e-4f) << frames;
    EXPECT_NEAR(m.t.y, p0.y + (f.y - p0.y) * 0.5f, 1e-4f) << frames;
    EXPECT_NEAR(m.t.z, p0.z + (f.z - p0.z) * 0.5f, 1e-4f) << frames;
    const float k = (1.0f - m0.vz.y * 0.5f) * 0.2f;
    VKVect z = m0.vz + (down.vz - m0.vz) * k, y = m0.vy + (down.vy - m0.vy) * k, x;
    z.Normalize();
    x.CrossProduct(y, z);
    x.Normalize();
    y.CrossProduct(z, x);
    for (int i = 0; i < 3; i++) {
      EXPECT_NEAR((&m.vz.x)[i], (&z.x)[i], 1e-5f) << frames;
      EXPECT_NEAR((&m.vx.x)[i], (&x.x)[i], 1e-5f) << frames;
      EXPECT_NEAR((&m.vy.x)[i], (&y.x)[i], 1e-5f) << frames;
    }
    EXPECT_EQ(h->villacsip, pinched < 13 ? pinched + 1 : 13);
  }
  EXPECT_GT(frames, 2);
  // The fork's two bones turned toward each other (the tongue's own
  // straightening works on them too), bone 3 the positive way.
  EXPECT_GT(tongue->GetBone(3)->m_qLocal.y, 0.02f);
  EXPECT_LT(tongue->GetBone(2)->m_qLocal.y, -0.02f);
  EXPECT_FLOAT_EQ(tongue->GetBone(3)->m_qLocal.y, -tongue->GetBone(2)->m_qLocal.y);
}

// The struggle: axis 2 beyond the digital threshold (8192) either way, or
// the charge button pressed in this frame, frees the player; the axis
// within the threshold or the button held from before does not.
TEST_F(LakeBoss, StruggleTable) {
  struct Case {
    int axis;
    bool press, held;
    bool freed;
  } cases[] = {{8193, false, false, true}, {-8193, false, false, true}, {8191, false, false, false},
               {0, true, false, true},    {0, true, true, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.axis) + (c.press ? " press" : "") + (c.held ? " held" : ""));
    Boss b;
    b.playerZ = -1;
    b.playerY = 0;
    Start(b);
    auto *pad = new PadWord;
    vkGame.GetInputSystem()->AddDevice(pad);
    In()->AssignAA(pad, 32 + 2, 2, 0);
    In()->AssignDD(pad, 0, 0x2);
    if (c.held) pad->bits = 1;
    ASSERT_GE(Until([&] { return h->NyelvPhase == 4; }, 60), 0);
    ASSERT_GT(Obj<VKSkeletonModel>(24)->mtx.m_Value.t.z, h->m_TongueStartZ + 10.0f);
    pad->axes[2] = c.axis;
    if (c.press) pad->bits = 1;
    Frame();
    EXPECT_EQ(h->NyelvPhase, c.freed ? 3 : 4);
  }
}

// The sounds of the catch (m_FoeNyelv, once) and of the sand sweep
// (m_FoeHomok: when the arms are planted and at each of the 5 turning
// points).
TEST_F(LakeBoss, CatchAndSandSounds) {
  VoiceNameLog voices;
  struct Swap {
    VKSoundSystem *saved = vkSoundSystem;
    ~Swap() { vkSoundSystem = saved; }
  } swap;
  vkSoundSystem = &voices;
  const std::string res =
      "soundbank boss\n  sound s synth ping seconds 0.05\nend\nsfx nyelv boss s\nsfx homok boss s\n";
  auto sound = [](int id, const char *sfx) {
    return "  child VKSound " + lakeboss::I(id) + "\n    flags 0x12\n    prop VKSound.m_SfxID resource GSFX \"" + sfx +
           "\" \"\"\n    prop VKSound.m_Range real 1000\n  end\n";
  };
  Boss b;
  b.playerZ = -1;
  b.playerY = 0;
  b.covered = 1;
  b.extra = sound(90, "nyelv") + sound(91, "homok");
  b.headProps = lakeboss::P("m_FoeNyelv", "id 90") + lakeboss::P("m_FoeHomok", "id 91");
  PlayNext(res + lakeboss::Level(b));
  h = Obj<TRFoeHead>(23);
  auto plays = [&](const std::string &name) {
    return (int)std::count(voices.log.begin(), voices.log.end(), "play " + name + " loop 0");
  };
  ASSERT_GE(Until([&] { return h->NyelvPhase == 4; }, 60), 0);
  EXPECT_EQ(plays("nyelv"), 1);
  for (int i = 0; i < 10; i++) Frame();
  EXPECT_EQ(plays("nyelv"), 1);
  Lake()->m_covered = 2;
  Frame();
  ASSERT_EQ(h->Phase, 6);
  EXPECT_GE(Until([&] { return h->Phase != 6; }, 3000), 0);
  EXPECT_EQ(plays("homok"), 6);
}

// An event of the boss recalls a reaching tongue and keeps it in.
TEST_F(LakeBoss, TongueRecalledByEvent) {
  Boss b;
  b.playerZ = -1;
  b.playerY = 0;
  Start(b);
  EXPECT_EQ(h->NyelvPhase, 1);
  h->m_foecam = 1;
  Frame();  // recalled: the tongue had not moved yet, so it is in at once
  EXPECT_EQ(h->NyelvPhase, 0);
  EXPECT_NE(Log().find("NyelvPhase 1 -> 3"), std::string::npos);
  for (int i = 0; i < 10; i++) Frame();
  EXPECT_EQ(h->NyelvPhase, 0);
}

// The bite: 'DIEM' for a player inside a mouth sphere within 12 of the
// mouth, the player put at the mouth; 12 away nothing, even in a large
// sphere.
TEST_F(LakeBoss, Bite) {
  struct Case {
    float r, z;
    int diem;
    int spheres;
  } cases[] = {{3, -8 - 2.9f, 1, 1}, {3, -8 - 3.1f, 0, 1}, {20, -8 - 11.9f, 1, 1}, {20, -8 - 12.0f, 0, 1},
               {3, -8 - 1.0f, 2, 2}};
  for (const Case &c : cases) {
    Boss b;
    b.mouthSpheres = c.spheres;
    b.mouthR = c.r;
    b.playerZ = c.z;
    b.playerY = 0;
    b.playerX = 0.001f;  // not quite on the axis: the head aims but does not matter
    Start(b);
    EXPECT_EQ(Count("player message 'DIEM'"), c.diem) << c.r << " " << c.z;
    if (c.diem) {
      const VKVect p = WorldPos(10);
      EXPECT_NEAR(p.z, -8.0f, 1e-3f);
    }
  }
}

// --- arm routines ------------------------------------------------------------------------------

// ArmBack: 2 degrees goes to 0 in one step (inclusive band); the roll goes
// back in 1.5-degree steps and the rest orientation is set at the end.
TEST_F(LakeBoss, ArmBack) {
  Start();
  VKSkeletonModel *arm = Obj<VKSkeletonModel>(40);
  float a1 = 0.0349066f;
  arm->mtx.m_Value.SetRotation(-1.5707964f, 0, 0);
  EXPECT_EQ(h->ArmBack(arm, a1), 1);
  EXPECT_EQ(a1, 0.0f);
  a1 = 0.1f;
  arm->mtx.m_Value.ZRot(0.05f);
  EXPECT_EQ(h->ArmBack(arm, a1), 0);
  EXPECT_NEAR(a1, 0.1f - 0.0349066f, 1e-6f);
  int n = 0;
  while (h->ArmBack(arm, a1) == 0 && n < 20) n++;
  EXPECT_LT(n, 20);
  float x, y, z;
  arm->mtx.m_Value.GetRotation(x, y, z);
  EXPECT_NEAR(z, 0.0f, 1e-5f);
}

// The claw: opening from 1 takes one step to 0 without gas; a full
// closing takes 30 steps and then flips the claw state.
TEST_F(LakeBoss, Claw) {
  Start();
  VKSkeletonModel *arm = Obj<VKSkeletonModel>(40);
  int32_t c = 1;
  h->m_KaromStateRight = 0;
  h->KaromNyit(arm, c);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(h->m_KaromStateRight, 0);
  h->KaromNyit(arm, c);
  EXPECT_EQ(h->m_KaromStateRight, 1);
  for (int i = 0; i < 30; i++) h->KaromZar(arm, c);
  EXPECT_EQ(c, 30);
  EXPECT_EQ(h->m_KaromStateRight, 1);
  h->KaromZar(arm, c);
  EXPECT_EQ(h->m_KaromStateRight, 0);
}

// The finger under the water reports 1 even without a splash prototype.
TEST_F(LakeBoss, FingerUnderWater) {
  Start();
  VKSkeletonModel *arm = Obj<VKSkeletonModel>(40);
  EXPECT_EQ(h->UjjCsobban(arm), 1);  // the water at 0, the finger below
  PlaceObj(60, 0, -200, 0);
  EXPECT_EQ(h->UjjCsobban(arm), 0);
}

// The arms at rest prop themselves on the floor, then wait with open
// claws for a player in front beyond 51 and strike when he comes within
// 61.2; a strike ends in state 0.
TEST_F(LakeBoss, ArmsStrike) {
  Boss b;
  b.playerZ = 58;
  Start(b);
  EXPECT_GE(Until([&] { return h->ArmPhase == 5; }, 400), 0) << Log().substr(0, 3000);
  EXPECT_GE(Until([&] { return h->ArmPhase == 3 || h->ArmPhase == 4; }, 5), 0);
  EXPECT_GE(Until([&] { return h->ArmPhase == 0; }, 600), 0);
}

// A rock that starts to move (state 3 after rest) starts a 2-slam
// sequence; one already slowing (2) does not.
TEST_F(LakeBoss, RockWatch) {
  Boss b;
  b.rocks = "52 53 54";
  Start(b);
  auto *r2 = static_cast<VKMovingModel *>(B(53));
  r2->m_MovingPart.m_ModelState = 1;
  Frame();
  EXPECT_EQ(h->m_rock[1], 1);
  r2->m_MovingPart.m_ModelState = 3;
  Frame();
  EXPECT_EQ(h->Phase, 5);
  EXPECT_EQ(h->ArmPhase, 6);
  EXPECT_EQ(h->fcounter, 2);
  int shakes = 0;
  for (int i = 0; i < 500 && h->Phase == 5; i++) {
    Frame();
    shakes += Marked("shake") ? 1 : 0;
  }
  EXPECT_EQ(h->Phase, 0);
  EXPECT_EQ(shakes, 2);
  // Slowing, then moving: no new start.
  auto *r3 = static_cast<VKMovingModel *>(B(54));
  r3->m_MovingPart.m_ModelState = 2;
  Frame();
  r3->m_MovingPart.m_ModelState = 3;
  Frame();
  EXPECT_EQ(h->Phase, 0);
}

// The propping probes test only points more than 20 below the arm: a wrist
// 19.9 below counts as no ground even where the probe would reach the
// floor (with the first joint at rest the second joint falls by 0.02); at
// 20.1 the floor is found.
TEST_F(LakeBoss, PropProbeDepth) {
  Boss b;
  b.playerFlags = 0x2022;  // the boss's own frames do nothing
  Start(b);
  VKSkeletonModel *arm = Obj<VKSkeletonModel>(40);
  for (float d : {19.9f, 20.1f}) {
    // Bones 1 and 2 straight down (14), bones 3 and 4 bent so that the
    // wrist is d below the base.
    const float theta = std::acos((d - 14.0f) / 14.0f);
    for (int k = 0; k < 14; k++) arm->GetBone(k)->m_qLocal = VKQuaternion();
    arm->GetBone(2)->m_qLocal.FromRot(theta, 0, 0);
    arm->SetMatrices();
    // The wrist at -23, one below the floor.
    arm->mtx.m_Value.t.y = 0;
    arm->InvalidatePos(0);
    const float drop = arm->GetAbsMatrix().t.y - lakeboss::BoneWorldOf(arm, 4).y;
    EXPECT_NEAR(drop, d, 0.02f);  // the table sine
    arm->mtx.m_Value.t.y = -23.0f + drop;
    arm->InvalidatePos(0);
    EXPECT_NEAR(lakeboss::BoneWorldOf(arm, 4).y, -23.0f, 1e-3f);
    float a1 = 0, a3 = 0.5f, a4 = 0;
    h->KarTamaszt(arm, a1, a3, a4);
    if (d < 20.0f) {
      EXPECT_FLOAT_EQ(a3, 0.48f);
    } else {
      EXPECT_NEAR(a3, 0.5f + 1.0f * 0.03125f, 1e-4f);  // the floor 1 above the wrist
    }
  }
}

// The strike's first joint: straight at a target 51 or more away (no knee),
// with the knee's share nearer; a target at the arm's base or within 9 of
// it gives no NaN.
TEST_F(LakeBoss, StrikeKnee) {
  Start();
  VKSkeletonModel *arm = Obj<VKSkeletonModel>(40);
  const VKVect A = arm->GetAbsMatrix().t;
  struct Case {
    float d;
    float a1;
  } cases[] = {{60, 0.0f}, {51, 0.0f}, {40, -0.02f}};
  for (const Case &c : cases) {
    float a1 = 0, a3 = 0, a4 = 0, sweep = 0;
    h->tirany = 0;
    h->Megut(VKVect{A.x, A.y - c.d, A.z, 0}, arm, a1, a3, a4, sweep);
    EXPECT_FLOAT_EQ(a1, c.a1) << c.d;
  }
  for (float d : {0.0f, 5.0f}) {
    float a1 = 0, a3 = 0, a4 = 0, sweep = 0;
    h->Megut(VKVect{A.x, A.y - d, A.z, 0}, arm, a1, a3, a4, sweep);
    EXPECT_FALSE(std::isnan(a1)) << d;
    EXPECT_FALSE(std::isnan(a3)) << d;
  }
}

// A player off to the side: after propping, the arms push the root round
// toward him for 25 frames (the turn's direction his side), then get
// ready. A blind boss always turns the positive way and strikes blind.
TEST_F(LakeBoss, ArmsTurn) {
  struct Case {
    float x, z;
    int blind;
    int dir;
    const char *after;
  } cases[] = {{60, 0, 0, -1, "ArmPhase 2 -> "}, {-60, 0, 0, 1, "ArmPhase 2 -> "}, {0, 80, 1, 1, "ArmPhase 2 -> 12"}};
  for (const Case &c : cases) {
    Boss b;
    b.playerX = c.x;
    b.playerZ = c.z;
    b.aa = 0.001f;
    if (c.blind) {
      b.phase = 3;
      b.health1 = b.health2 = 0;
    }
    Start(b);
    ASSERT_GE(Until([&] { return h->ArmPhase == 1; }, 400), 0) << c.x;
    EXPECT_EQ(h->tirany, c.dir) << c.x;
    EXPECT_EQ(h->taszit, 1);
    Frame();
    EXPECT_NEAR(h->va, 0.005f - 0.001f, 1e-6f);  // gained in the turn, lost in the head step
    float x, y, z;
    B(20)->mtx.m_Value.GetRotation(x, y, z);
    EXPECT_GT(y * (float)c.dir, 0.0f);
    EXPECT_GE(Until([&] { return h->ArmPhase == 2; }, 30), 0);
    EXPECT_EQ(h->taszit, 0);
    EXPECT_GE(Until([&] { return h->ArmPhase != 2; }, 400), 0);
    EXPECT_NE(Log().find(c.after), std::string::npos) << c.x;
  }
}

// The head's aim at a player farther than 18 from the mouth, one frame from
// a set pivot pose (local yaw y0 or pitch x0) with the player at bearing b
// from the pivot's Z axis and at pitch e from the right eye: within 30
// degrees of yaw the pivot turns 0.5 degrees toward b (b itself inside 0.5),
// beyond it only back toward the middle; within 10 degrees of pitch it
// tilts 0.5 degrees toward e beyond 2 degrees (a quarter of e inside),
// beyond it a quarter of e only back toward the middle. A player within 18
// of the mouth is not aimed at.
TEST_F(LakeBoss, HeadAimTable) {
  struct Case {
    float y0, x0, b, e, dy, dx, dist;
  } cases[] = {
      {0, 0, 10, 0, 0.5f, 0, 60},   {0, 0, -10, 0, -0.5f, 0, 60},  {0, 0, 0.3f, 0, 0.3f, 0, 60},
      {-35, 0, 10, 0, 0.5f, 0, 60}, {-35, 0, -10, 0, 0, 0, 60},    {35, 0, -10, 0, -0.5f, 0, 60},
      {35, 0, 10, 0, 0, 0, 60},     {0, 0, 0, 10, 0, 0.5f, 60},    {0, 0, 0, -10, 0, -0.5f, 60},
      {0, 0, 0, 1.5f, 0, 0.375f, 60}, {0, -15, 0, 5, 0, 1.25f, 60}, {0, -15, 0, -5, 0, 0, 60},
      {0, 15, 0, -5, 0, -1.25f, 60}, {0, 15, 0, 5, 0, 0, 60},     {0, 0, 10, 0, 0, 0, 17.5f},
      {31.5f, 0, 10, 0, 0, 0, 60},  {-31.5f, 0, -10, 0, 0, 0, 60}, {0, 10.5f, 0, 5, 0, 0, 60},
      {0, -10.5f, 0, -5, 0, 0, 60},
  };
  for (const Case &c : cases) {
    Boss b;
    Start(b);
    VKBrick *pivot = B(21);
    VKMatrix m0;
    m0.MakeIdentity();
    m0.YRot(c.y0 * kDeg);
    m0.XRot(c.x0 * kDeg);
    pivot->mtx.m_Value = m0;
    pivot->InvalidatePos(0);
    float ax, ay, az;
    m0.GetRotation(ax, ay, az);
    ASSERT_NEAR(ay, c.y0 * kDeg, 1e-3f);
    ASSERT_NEAR(ax, c.x0 * kDeg, 1e-3f);
    const VKMatrix &w = pivot->GetAbsMatrix();
    float zp, zh;
    VKVect{w.vz.x, w.vz.y, w.vz.z, 0}.GetAngle(zp, zh);
    const float hp = zh + c.b * kDeg;
    // The player on the bearing, `dist` from the mouth's side of the pivot
    // for the near case, else 60 from the pivot; its height gives pitch e
    // seen from the right eye.
    VKVect d{-std::sin(hp), 0, std::cos(hp), 0};
    VKVect p = WorldPos(21) + d * c.dist;
    if (c.dist < 18) p = WorldPos(25) + VKVect{0, 0, -c.dist, 0};
    const VKVect eye = WorldPos(26);
    const float hor = std::sqrt((p.x - eye.x) * (p.x - eye.x) + (p.z - eye.z) * (p.z - eye.z));
    p.y = eye.y + std::tan(c.e * kDeg) * hor;
    PlaceObj(10, p.x, p.y, p.z);
    ASSERT_EQ(h->va, 0.0f);
    ASSERT_EQ(h->m_HeadPhase, 0);
    Frame();
    VKMatrix want = m0;
    if (c.dy != 0) want.YRot(c.dy * kDeg);
    if (c.dx != 0) want.XRot(c.dx * kDeg);
    const VKMatrix &got = pivot->mtx.m_Value;
    const float *g = &got.vx.x, *x = &want.vx.x;
    for (int k = 0; k < 12; k++)
      EXPECT_NEAR(g[k], x[k], 2e-5f) << k << " y0 " << c.y0 << " x0 " << c.x0 << " b " << c.b << " e " << c.e;
  }
}

// --- levels that fall short --------------------------------------------------------------------

// A 10-bone arm refuses the boss.
TEST_F(LakeBoss, ShortArm) {
  Boss b;
  b.armBones = 10;
  Start(b);
  EXPECT_FALSE(h->IsOnFlag(VKF_ACTIVE));
  EXPECT_NE(Log().find("game: TRFoeHead 23: an arm has fewer than 14 bones: deactivated"), std::string::npos);
  for (int i = 0; i < 5; i++) Frame();
}

// A tongue without bones 15 and 16 refuses the boss.
TEST_F(LakeBoss, ShortTongue) {
  Boss b;
  b.tongueBones = 12;
  Start(b);
  EXPECT_FALSE(h->IsOnFlag(VKF_ACTIVE));
  EXPECT_NE(Log().find("the tongue lacks its fork bones"), std::string::npos);
}

// Missing arms are skipped; a missing lake controller counts 0; one rock
// in the list is the only one watched; empty eye lists at health 0 are
// skipped with a line; a sonar on a brick that is gone, a box in the
// mouth: lines, no harm.
TEST_F(LakeBoss, ShortData) {
  {
    Boss b;
    b.arms = false;
    b.lake = false;
    Start(b);
    ASSERT_TRUE(h->IsOnFlag(VKF_ACTIVE));
    EXPECT_NE(Log().find("TRFoeHead 23: no lake controller: no holes counted"), std::string::npos);
    for (int i = 0; i < 30; i++) Frame();
    EXPECT_EQ(h->Phase, 0);
  }
  {
    Boss b;
    b.rocks = "5";
    b.health1 = b.health2 = 0;
    b.rEyes = b.lEyes = "";
    b.boxMouth = true;
    b.playerZ = -8;
    Start(b);
    EXPECT_NE(Log().find("TRFoeHead 23: no eye model at entry 0 of 0"), std::string::npos);
    EXPECT_NE(Log().find("TRFoeHead 23: the lake lists 1 rocks of 3"), std::string::npos);
    for (int i = 0; i < 30; i++) Frame();
    EXPECT_EQ(Count("'DIEM'"), 0);
    EXPECT_EQ(Count("a mouth primitive is no sphere"), 1);
    VKBrick *gone = B(64);
    VKMatrix m;
    m.MakeIdentity();
    float words[TRSONR_WORDS] = {};
    VKArgSetInt(words[TRSONR_TYPE], 1);
    VKArgSetObj(words[TRSONR_TARGET], gone);
    VKBrick::DeleteTree(gone);
    EXPECT_EQ(FoeHeadSonHnd(B(22), TRMSG_SONR, words), 1);
    EXPECT_NE(Log().find("power sonar on a brick that is gone"), std::string::npos);
  }
}

}  // namespace foehead_test
}  // namespace
