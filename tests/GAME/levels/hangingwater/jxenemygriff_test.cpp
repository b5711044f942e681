// The flying creature of the hanging-water stage: the carrier removed until
// the first meeting is recorded; its sonar reach (-1 from 30 units on, a
// second hit changes nothing); the whole ride (control taken, wing-up,
// take-off, approach, the swoop holding the player with 'STOP' every frame,
// the carry along the path's points, the release with control given back,
// the water body left at the swoop and the release, the flight away and the
// deletion); the player's death during the swoop; the idle ranges never
// repeating; the first meeting woken from any distance, recording the
// meeting, activating its brick's last act and flying off to its resting
// brick; the refusals.
#include "GAME/levels/hangingwater/jxenemygriff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/trutil.h"
#include "GAME/fx/qvlocalsfx.h"
#include "GAME/fx/qvservice.h"
#include "GAME/gametest.h"
#include "GAME/voicegame.h"
#include "GAME/levels/hangingwater/qvhanwat.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkprim.h"
#include "VK/vkrender.h"
#include "VK/vkskel.h"
#include "support/testutil.h"

namespace {
namespace jxenemygriff_test {

namespace {

std::string I(int v) { return std::to_string(v); }
std::string N(float v) { return std::to_string(v); }
std::string V(float x, float y, float z) { return N(x) + " " + N(y) + " " + N(z); }

// Sounds s0 .. s2 of the sound manager, the creature's body (a chain of 30
// bones with the keys of every range) and a grey material.
std::string Assets() {
  std::string s = "soundbank gr\n  sound blip synth ping seconds 0.05\nend\n";
  for (int k = 0; k < 3; k++) s += "sfx s" + I(k) + " gr blip\n";
  return s + "texture grey solid size 8 8 color 0.5 0.5 0.5\nmaterial grey texture grey\n"
             "mesh body chain bones 30 length 0.5 material grey\n"
             "skeleton body chain bones 30 length 0.5 keys 930\n";
}

std::string Manager() {
  return "  child VKBrick 70\n    flags 0x12\n    act QVLocalSfx 71\n      flags 0x2\n"
         "      prop QVLocalSfx.m_sfx resources GSFX \"s0\" \"\" GSFX \"s1\" \"\" GSFX \"s2\" \"\"\n    end\n  end\n";
}

std::string Store(int state1) {
  return "  child VKBrick 75\n    flags 0x12\n    act QVStageProcess 76\n      flags 0x2\n"
         "      prop QVStageProcess.m_state1 int " + I(state1) + "\n    end\n  end\n";
}

// The player 10 (the stand-in 11) at p with the hanging-water act 12 last
// (inactive: the carrier only calls it) and its water definition 40.
std::string Player(float x, float y, float z, int dead = 0) {
  return "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at " + V(x, y, z) +
         "\n    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 1\n"
         "      prop VKTestStandIn.m_Dead int " + I(dead) + "\n    end\n"
         "    act QVHangingZuvoAct 12\n      prop QVHangingZuvoAct.m_WaterLevelID id 40\n    end\n  end\n"
         "  child TREnvirDef 40\n    flags 0x12\n  end\n";
}

// The body 52 (first child of the creature's brick).
std::string Body() {
  return "    child VKSkeletonModel 52\n      flags 0x12\n"
         "      prop VKModel.m_3dModelID resource GMDL \"body\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"body\" \"\"\n    end\n";
}

std::string GP(const std::string &name, const std::string &v) { return "      prop JXGriff." + name + " " + v + "\n"; }

// The carrier 50/51 at the origin facing +z; the pick-up place 60 at height
// -33 (the player is held at -30), the path 61 of three points ahead at
// z 130 .. 150 and height -30, the leaving place 62 at z 200 (reached at
// once: 100 units), the brick 63 whose primitive the swoop marks.
std::string CarrierBrick(const std::string &props = "", bool path = true, const std::string &mtx = "") {
  return "  child VKBrick 50\n    flags 0x12\n" + mtx + "    act JXGriff 51\n      flags 0x2\n" + GP("felvevoid", "id 60") +
         (path ? GP("lerakopath", "id 61") : "") + GP("rephelyid", "id 62") + GP("csoid", "id 63") +
         GP("footvect", "vect 0 2 0") + GP("rotaccel", "real 0.01") + props + "    end\n" + Body() +
         "  end\n"
         "  child VKBrick 60\n    flags 0x10\n    prop VKBrick.mtx at 0 -33 0\n  end\n"
         "  child VKPath 61\n    flags 0x10\n    prop VKBrick.mtx at 0 -30 130\n"
         "    prop VKPath.m_Points vects 0 0 0 0 0 10 0 0 20\n  end\n"
         "  child VKBrick 62\n    flags 0x10\n    prop VKBrick.mtx at 0 -30 200\n  end\n"
         "  child VKBrick 63\n    flags 0x12\n    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 2\n"
         "      prop VKPrimSphere.r real 1\n    end\n  end\n";
}

std::string World(const std::string &inner) { return Assets() + "world VKWorld 1\n  flags 0x12\n" + Manager() + inner + "end\n"; }

class GriffRide : public VoiceTracedGame {
 protected:
  JXGriff *Carrier() { return Obj<JXGriff>(51); }
  TRActor *PlayerBrick() { return Obj<TRActor>(10); }
  QVHangingZuvoAct *Hanging() { return Obj<QVHangingZuvoAct>(12); }
  void Sonar(VKBrick *to, int32_t expect) {
    VKMatrix pulse;
    pulse.MakeIdentity();
    EXPECT_EQ(TRSendSonar(to, 1.0f, 0, trZuvo, to, pulse), expect);
  }
  // Places the player with its x axis along +z (the approach point is then
  // 125 behind it along z and 30 above it).
  void PlacePlayer(float x, float y, float z) {
    VKMatrix m;
    m.MakeIdentity();
    m.vx = VKVect{0, 0, 1, 0};
    m.vz = VKVect{-1, 0, 0, 0};
    m.t = VKVect{x, y, z, 1};
    PlayerBrick()->mtx.m_Value = m;
    PlayerBrick()->InvalidatePos(0);
  }
  // Frames until the carrier's state is `s` (at most `limit`); the frames run.
  int Until(int32_t s, int limit) {
    for (int f = 1; f <= limit; f++) {
      Frame();
      JXGriff *a = Carrier();
      if (!a || a->state == s) return f;
    }
    return -1;
  }
};

}  // namespace

TEST(GriffProps, DefaultsAndRegistration) {
  JXGriffProps g;
  EXPECT_EQ((int32_t)g.state, 0);
  EXPECT_FLOAT_EQ(g.flyspeed, 1.0f);
  EXPECT_FLOAT_EQ(g.rotaccel, 0.0008726646f);
  EXPECT_EQ((int32_t)g.felvevoid + g.lerakopath + g.rephelyid + g.csoid, 0);
  EXPECT_EQ((int32_t)g.csapframe, 10);
  EXPECT_FLOAT_EQ(g.ybiasrate, 27.0f);
  EXPECT_FLOAT_EQ(g.calcspeedrate, 0.0003f);
  EXPECT_FLOAT_EQ(g.rdist2, 10000.0f);
  EXPECT_EQ(g.flags, 0);
  JXGriffStaticProps s;
  EXPECT_FLOAT_EQ(s.flyspeed, 1.0f);
  EXPECT_FLOAT_EQ(s.rotaccel, 0.0008726646f);
  EXPECT_EQ((int32_t)s.rephelyid, 0);
  EXPECT_FLOAT_EQ(s.ybiasrate, 27.0f);
  EXPECT_FLOAT_EQ(s.rdist2, 400.0f);
}

// Template-only properties in their order.
TEST_F(GriffRide, PropertiesInOrder) {
  auto names = [](const VKBaseFactory *f) {
    std::vector<std::string> out;
    for (VKPropInfo *p : PropsOf(f)) {
      out.push_back(p->m_szName);
      EXPECT_EQ(p->m_Inst, nullptr) << p->m_szName;
    }
    return out;
  };
  EXPECT_EQ(names(&JXGriffFactoryInstance),
            (std::vector<std::string>{"state", "flyspeed", "rotaccel", "felvevoid", "lerakopath", "rephelyid", "csoid",
                                      "footvect", "dialact", "csapframe"}));
  EXPECT_EQ(names(&JXGriffStaticFactoryInstance), (std::vector<std::string>{"flyspeed", "rotaccel", "rephelyid"}));
}

// Without the stage store, or while its m_state1 is 0, the carrier removes
// its brick at activation and hides its body.
TEST_F(GriffRide, RemovedUntilTheFirstMeetingIsRecorded) {
  for (int with : {0, 1}) {
    SCOPED_TRACE(with);
    PlayNext(World((with ? Store(0) : "") + Player(0, 0, 20) + CarrierBrick()));
    Frame();
    EXPECT_TRUE(Obj<VKBrick>(52)->IsOnFlag(VKF_HIDDEN));
    Frame();
    EXPECT_EQ(Obj<VKBrick>(50), nullptr);
    EXPECT_NE(Take().find("game: JXGriff 51: not met yet: removed in frame"), std::string::npos);
  }
}

// Sonar from 30 units or farther: -1, nothing taken; from 20: control and
// input taken ('CTL0', 'AIN0'), the brick kept resident; a second hit -1.
// Other codes -1.
TEST_F(GriffRide, SonarReachIsThirtyUnits) {
  Play(World(Store(1) + Player(0, 0, 30.5f) + CarrierBrick()));
  Frame();
  JXGriff *a = Carrier();
  VKBrick *owner = Obj<VKBrick>(50);
  ASSERT_TRUE(a && a->m_bReady);
  Sonar(owner, -1);
  PlacePlayer(0, 0, 30);
  EXPECT_EQ(a->mlcam.state, 0);
  Sonar(owner, -1);
  EXPECT_EQ(a->flags, 0);
  EXPECT_EQ(Count("player message 'CTL0'"), 0);
  PlacePlayer(0, 0, 20);
  EXPECT_EQ(TRSend(owner, TRMSG_DAMG), -1);  // near, but no sonar
  EXPECT_EQ(a->flags, 0);
  Sonar(owner, 0);
  EXPECT_EQ(a->flags, JXGRIFF_WOKEN | JXGRIFF_SCENE);
  EXPECT_EQ(Count("player message 'CTL0'"), 1);
  EXPECT_EQ(Count("player message 'AIN0'"), 1);
  EXPECT_TRUE(owner->IsOnFlag(VKF_RESIDENT));
  EXPECT_FALSE(owner->IsOnFlag(VKF_AUTOMATIC));
  EXPECT_TRUE(owner->GetProps()->IsResident());
  EXPECT_EQ(a->mlcam.state, 2);
  EXPECT_FLOAT_EQ(a->mlcam.rotspeed, -0.122173f);
  EXPECT_EQ(a->mlcam.target.Get(), owner);
  EXPECT_FLOAT_EQ(a->mlcam.y, 10.0f);
  EXPECT_FLOAT_EQ(a->mlcam.dist, 20.0f);
  EXPECT_FLOAT_EQ(a->mlcam.posrate, 0.15f);
  EXPECT_FLOAT_EQ(a->mlcam.rotrate, 0.15f);
  Sonar(owner, -1);
  EXPECT_EQ(TRSend(owner, TRMSG_DAMG), -1);
  EXPECT_EQ(Count("player message 'CTL0'"), 1);
}

// The idle ranges follow each other by ((s - 11 + (r & 1)) mod 3) + 12:
// never the same twice, and the generator is drawn once per choice.
TEST_F(GriffRide, IdleRangesNeverRepeat) {
  Play(World(Store(1) + Player(0, 0, 60) + CarrierBrick()));
  Frame();
  JXGriff *a = Carrier();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->animstate, JXGRIFF_IDLE3);
  int changes = 0;
  int32_t last = a->animstate;
  for (int f = 0; f < 1200; f++) {
    const uint32_t before = __vkrnd;
    Frame();
    if (a->animstate != last) {
      const uint32_t x = before * 214013u + 2531011u;
      const int32_t r = (int32_t)((x >> 16) & 0x7FFF);
      EXPECT_EQ(a->animstate, ((last - 11 + (r & 1)) % 3) + 12) << f;
      EXPECT_EQ(__vkrnd, x) << f;
      changes++;
      last = a->animstate;
    }
  }
  EXPECT_GE(changes, 8);
  EXPECT_EQ(a->state, JXGriff::PERCHED);
}

// The whole ride.
TEST_F(GriffRide, CarriesThePlayerAlongThePathAndLeaves) {
  Play(World(Store(1) + Player(0, 0, 20) + CarrierBrick()));
  Frame();
  JXGriff *a = Carrier();
  ASSERT_TRUE(a && a->m_bReady);
  Hanging()->m_WaterBodyID = 30;
  Hanging()->m_inside = 1;
  Sonar(Obj<VKBrick>(50), 0);
  // Still perched until the idle range ends, then the wing-up, the take-off
  // and the flight loop.
  EXPECT_GT(Until(JXGriff::WINGUP, 200), 0);
  EXPECT_EQ(a->animstate, JXGRIFF_WINGUP);
  EXPECT_GT(Until(JXGriff::TAKEOFF, 200), 0);
  EXPECT_EQ(a->animstate, JXGRIFF_TAKEOFF);
  const uint32_t before = __vkrnd;
  const int takeoff = Until(JXGriff::APPROACH, 200);
  ASSERT_GT(takeoff, 0);
  EXPECT_EQ(a->animstate, JXGRIFF_FLIGHT);
  EXPECT_EQ(a->anim.base, 193);
  EXPECT_EQ(a->count, 100);
  EXPECT_EQ(__vkrnd, (before * 214013u + 2531011u) * 214013u + 2531011u);  // the two unused draws
  // The player swims away; the approach point (125 behind it along its x
  // axis, 30 above) is where the carrier hovers: the swoop starts at once.
  PlacePlayer(0, -30, 125);
  trace.clear();
  Take();
  Frame();
  ASSERT_EQ(a->state, JXGriff::SWOOP);
  EXPECT_EQ(Hanging()->m_WaterBodyID, 0);  // the body left as the swoop began
  EXPECT_EQ((int32_t)Obj<VKBrick>(63)->GetFirstPrim()->m_SensorGroup, 0x400002);
  // The swoop: the player held at the pick-up height + 3, 'STOP' every frame,
  // until the feet come within 1 unit.
  int swoop = 0;
  while (a->state == JXGriff::SWOOP && swoop < 600) {
    PlacePlayer(0, -20, 125);  // the height is taken over every frame
    Frame();
    swoop++;
    if (a->state == JXGriff::SWOOP) {
      EXPECT_FLOAT_EQ(TRWorldPos(PlayerBrick()).y, -30.0f) << swoop;
    }
  }
  ASSERT_EQ(a->state, JXGriff::CARRY) << swoop;
  EXPECT_EQ(Count("player message 'STOP'"), swoop + 1);  // and the first carrying frame
  EXPECT_EQ(Count("game: JXGriff 51 picks up the player in frame"), 1);
  EXPECT_EQ(a->flags & JXGRIFF_CARRYING, JXGRIFF_CARRYING);
  // Carried: the player hangs from bone 27 and turns with the creature.
  Hanging()->m_WaterBodyID = 31;
  int carry = 0;
  int reached = 0;
  while (a->state == JXGriff::CARRY && carry < 600) {
    // The goal: the current path point in the path's world frame.
    const int32_t point = a->ppnum;
    const VKVect from = TRWorldPos(Obj<VKBrick>(50));
    const VKVect goal{0, -30, 130.0f + 10.0f * (float)point, 0};
    Frame();
    carry++;
    EXPECT_NEAR((a->irany - (goal - from)).GetLength(), 0.0f, 1e-3f) << carry;
    const bool near = (goal - from).GetLength2() < 25.0f;
    EXPECT_EQ(a->ppnum, point + (near ? 1 : 0)) << carry;
    reached += near ? 1 : 0;
    VKSkeletonModel *body = Obj<VKSkeletonModel>(52);
    VKVect feet;
    body->GetAbsMatrix().Trf(body->GetBone(27)->m_mGlobal.t, feet);
    if (a->state == JXGriff::CARRY) {
      const VKMatrix &pm = PlayerBrick()->GetAbsMatrix();
      const VKMatrix &cm = Obj<VKBrick>(50)->GetAbsMatrix();
      EXPECT_NEAR((pm.t - feet).GetLength(), 0.0f, 1e-3f) << carry;
      EXPECT_NEAR((pm.vx - cm.vz).GetLength(), 0.0f, 1e-5f) << carry;
      EXPECT_EQ(Obj<DolphCtrl>(11)->m_v.GetLength2(), 0.0f);
    }
  }
  ASSERT_EQ(a->state, JXGriff::AWAY) << carry;
  EXPECT_EQ(a->ppnum, 3);
  EXPECT_EQ(reached, 3);
  EXPECT_EQ(a->flags, JXGRIFF_WOKEN);
  EXPECT_EQ(Count("game: JXGriff 51 lets the player go in frame"), 1);
  EXPECT_EQ(Count("player message 'CTL1'"), 1);
  EXPECT_EQ(Count("player message 'AIN1'"), 1);
  EXPECT_EQ(Hanging()->m_WaterBodyID, 0);  // and left again at the release
  // The leaving place is within 100 units: gone in the next frame.
  Frame();
  EXPECT_EQ(Count("game: JXGriff 51 leaves in frame"), 1);
  Frame();
  EXPECT_EQ(Obj<VKBrick>(50), nullptr);
  VKBrickProps *t = TRBrickTemplateOf(50);
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(t->IsResident());
  EXPECT_TRUE(t->IsAutomatic());
}

// The two sounds and the take-off push. The wing-up sound (local sound 1,
// user 'HANG') starts once, in the first wing-up frame whose key is 20 past
// the range's first; the wing beat (local sound 2, user 0x87654321) once a
// flight loop, in its first frame "csapframe" past the loop's first key;
// both follow the creature within 100 units, fading in and out over 5
// frames with 30 between. The take-off push, at key 864: the frame's root
// motion in world axes (the creature facing +z, or turned to face +x)
// without its part along the creature's z axis, the speed its length, then
// 0.94 of it a frame, the creature carried by it and by its speed.
TEST_F(GriffRide, WingSoundsAndTakeOffPush) {
  struct Case {
    int csap;
    std::string mtx;
    VKVect facing;
  } cases[] = {{10, "", {0, 0, 1, 0}},
               {20, "", {0, 0, 1, 0}},
               {10, "    prop VKBrick.mtx look 0 0 0 1 0 0\n", {1, 0, 0, 0}}};
  for (const Case &c : cases) {
    const int csap = c.csap;
    SCOPED_TRACE(std::to_string(csap) + " " + c.mtx);
    PlayNext(World(Store(1) + Player(0, 0, 20) + CarrierBrick(GP("csapframe", "int " + I(csap)), true, c.mtx)));
    Frame();
    JXGriff *a = Carrier();
    VKBrick *owner = Obj<VKBrick>(50);
    ASSERT_TRUE(a && a->m_bReady);
    Sonar(owner, 0);
    voices.Take();
    std::vector<float> hang, beat;  // the keys the frames started at
    int pushed = 0, loops = 0;
    // A voice record: following the creature, looping, fading 5 in and out
    // with 30 between, within 100 units.
    auto expectVoice = [&](int32_t user) {
      const QVLocalSfx::Voice *voice = QVLocalSfx::QVSfx->SearchUserID(user);
      ASSERT_NE(voice, nullptr);
      EXPECT_EQ(voice->brick, 50);
      EXPECT_EQ(voice->mode, 7);
      EXPECT_FLOAT_EQ(voice->range, 100.0f);
      EXPECT_EQ(voice->hold, 30);
      EXPECT_EQ(voice->outlen, 5);
      EXPECT_FLOAT_EQ(voice->instep, 1.0f / 6.0f);  // volume 1 over 5 + 1 steps
    };
    for (int f = 0; f < 600 && loops < 3; f++) {
      const int32_t s0 = a->state, anim0 = a->animstate;
      const float t0 = a->anim.time, k0 = t0 - (float)a->anim.first;
      const VKVect v0 = a->v, p0 = TRWorldPos(owner);
      const VKMatrix m0 = owner->GetAbsMatrix();
      const bool push = s0 == JXGriff::TAKEOFF && anim0 == JXGRIFF_TAKEOFF && t0 >= 864.0f;
      if (push) a->anim.trans = VKVect{3, 1, 2, 0};
      Frame();
      for (const std::string &l : voices.Take()) {
        if (l == "play s1 loop 1") {
          hang.push_back(s0 == JXGriff::WINGUP ? k0 : -1.0f);
          expectVoice((int32_t)VKFourCC("HANG"));
        }
        if (l == "play s2 loop 1") {
          beat.push_back(s0 == JXGriff::APPROACH ? k0 : -1.0f);
          expectVoice((int32_t)0x87654321u);
        }
      }
      if (push) {
        pushed++;
        // 3 x + 1 y of the creature's axes; the 2 along its z dropped.
        const VKVect want = (m0.vx * 3.0f + m0.vy * 1.0f) * 0.94f;
        EXPECT_NEAR(a->v.x, want.x, 1e-5f);
        EXPECT_NEAR(a->v.y, want.y, 1e-5f);
        EXPECT_NEAR(a->v.z, want.z, 1e-5f);
        EXPECT_FLOAT_EQ(a->mov.speed, std::sqrt(10.0f));
      } else if (pushed && s0 == JXGriff::TAKEOFF && a->state == JXGriff::TAKEOFF) {
        EXPECT_NEAR((a->v - v0 * 0.94f).GetLength(), 0.0f, 1e-5f) << f;
        const VKVect step = TRWorldPos(owner) - p0;
        VKVect want = a->v + owner->GetAbsMatrix().vz * std::sqrt(10.0f);
        want.w = 0;
        EXPECT_NEAR((step - want).GetLength(), 0.0f, 1e-4f) << f;
        // Still facing as the level placed it: the steering took its angles.
        VKVect z = owner->GetAbsMatrix().vz;
        z.w = 0;
        EXPECT_LT((z - c.facing).GetLength(), 1e-3f) << f;
      }
      if (s0 == JXGriff::APPROACH && a->an) loops++;
    }
    EXPECT_EQ(pushed, 1);
    ASSERT_EQ(hang.size(), 1u);
    EXPECT_GE(hang[0], 20.0f);
    EXPECT_LT(hang[0], 21.0f);
    ASSERT_NE(QVLocalSfx::QVSfx, nullptr);
    ASSERT_EQ(beat.size(), 3u);
    for (float k : beat) {
      EXPECT_GE(k, (float)csap);
      EXPECT_LT(k, (float)csap + 1.0f);
    }
    EXPECT_NE(QVLocalSfx::QVSfx->SearchUserID((int32_t)0x87654321u), nullptr);
  }
}

// A player who dies during the swoop: the carrier is deleted at once and
// gives no control back.
TEST_F(GriffRide, ThePlayersDeathEndsTheSwoop) {
  Play(World(Store(1) + Player(0, 0, 20) + CarrierBrick()));
  Frame();
  JXGriff *a = Carrier();
  ASSERT_TRUE(a);
  Sonar(Obj<VKBrick>(50), 0);
  ASSERT_GT(Until(JXGriff::APPROACH, 600), 0);
  PlacePlayer(0, -30, 125);
  Frame();
  ASSERT_EQ(a->state, JXGriff::SWOOP);
  Frame();
  Obj<DolphCtrl>(11)->m_Dead = 1;
  Frame();
  EXPECT_EQ(Count("game: JXGriff 51 leaves in frame"), 1);
  Frame();
  EXPECT_EQ(Obj<VKBrick>(50), nullptr);
  EXPECT_EQ(Count("player message 'CTL1'"), 0);
}

// A perched carrier ignores the player's death.
TEST_F(GriffRide, PerchedCarrierOutlivesADeadPlayer) {
  Play(World(Store(1) + Player(0, 0, 20, 1) + CarrierBrick()));
  for (int f = 0; f < 5; f++) Frame();
  ASSERT_NE(Carrier(), nullptr);
  EXPECT_EQ(Carrier()->state, JXGriff::PERCHED);
}

// A missing pick-up place, a missing path or a body of too few bones: one
// line each, the act stays inactive.
TEST_F(GriffRide, Refusals) {
  struct Case {
    std::string level, line;
  } cases[] = {
      {World(Store(1) + Player(0, 0, 20) + CarrierBrick("", false)), "game: JXGriff 51: no path: deactivated"},
      {World(Store(1) + Player(0, 0, 20) + CarrierBrick(GP("felvevoid", "id 99"))),
       "game: JXGriff 51: no pick-up place: deactivated"},
      {World(Store(1) + Player(0, 0, 20) +
             "  child VKBrick 50\n    flags 0x12\n    act JXGriff 51\n      flags 0x2\n" + GP("felvevoid", "id 60") +
             GP("lerakopath", "id 61") + "    end\n  end\n  child VKBrick 60\n    flags 0x10\n  end\n"
             "  child VKPath 61\n    flags 0x10\n    prop VKPath.m_Points vects 0 0 0\n  end\n"),
       "game: JXGriff 51: no skeleton model as the first child: deactivated"},
  };
  for (const Case &c : cases) {
    PlayNext(c.level);
    Frame();
    const std::string lines = Take();
    EXPECT_NE(lines.find(c.line), std::string::npos) << lines;
    ASSERT_NE(Obj<JXGriff>(51), nullptr);
    EXPECT_FALSE(Obj<JXGriff>(51)->IsOnFlag(VKF_ACTIVE));
    EXPECT_EQ(TRSendSonar(Obj<VKBrick>(50), 1, 0, nullptr, nullptr, VKMatrix{}), -1);
  }
}

// --- the first meeting -------------------------------------------------------------------

// The creature 80/81 with its body 52 and a second act 82 (inactive), its
// resting brick 83 at z `rest`.
std::string Static(float rest) {
  return "  child VKBrick 80\n    flags 0x12\n    act JXGriffStatic 81\n      flags 0x2\n"
         "      prop JXGriffStatic.rephelyid id 83\n      prop JXGriffStatic.rotaccel real 0.01\n    end\n"
         "    act JXWKiiro 82\n    end\n" + Body() + "  end\n"
         "  child VKBrick 83\n    flags 0x12\n    prop VKBrick.mtx at 0 0 " + N(rest) + "\n  end\n";
}

// A sonar hit from far away wakes it: the meeting recorded (m_state1 1),
// the brick's last act activated, the wing-up, the take-off with the render
// bits 0x220 cleared, and the flight ends near the resting brick (within
// 20 units) with the brick deleted and its template neither resident nor
// automatic. A second hit answers -1.
TEST_F(GriffRide, FirstMeetingWakesFromAnyDistanceAndFliesOff) {
  Play(World(Store(0) + Player(0, 0, 5000) + Static(0)));
  Frame();
  auto *a = Obj<JXGriffStatic>(81);
  ASSERT_TRUE(a && a->m_bReady);
  VKBrick *owner = Obj<VKBrick>(80);
  EXPECT_EQ(TRSend(owner, TRMSG_DAMG), -1);
  EXPECT_EQ(a->flags, 0);
  Sonar(owner, 0);
  Sonar(owner, -1);
  EXPECT_EQ((int32_t)QVStageProcess::QVStage->m_state1, 1);
  EXPECT_TRUE(Obj<VKAct>(82)->IsOnFlag(VKF_ACTIVE));
  EXPECT_TRUE(owner->IsOnFlag(VKF_RESIDENT));
  ASSERT_GT([&] {
    for (int f = 1; f <= 400; f++) {
      Frame();
      if (a->state == JXGriffStatic::TAKEOFF) return f;
    }
    return -1;
  }(), 0);
  EXPECT_EQ((int32_t)Obj<VKSkeletonModel>(52)->m_RenderSetting & 0x220, 0);
  const uint32_t before = __vkrnd;
  for (int f = 0; f < 200 && a->state == JXGriffStatic::TAKEOFF; f++) Frame();
  EXPECT_EQ(a->state, JXGriffStatic::AWAY);
  EXPECT_EQ(a->anim.base, 193);
  EXPECT_EQ(__vkrnd, before);  // no draws
  // The resting brick at its own position: within 20 units, gone.
  Frame();
  EXPECT_EQ(Count("game: JXGriffStatic 81 leaves in frame"), 1);
  Frame();
  EXPECT_EQ(Obj<VKBrick>(80), nullptr);
  VKBrickProps *t = TRBrickTemplateOf(80);
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(t->IsResident());
  EXPECT_FALSE(t->IsAutomatic());
}

// Without a resting brick the creature leaves as soon as it flies; without a
// stage store the hit still wakes it.
TEST_F(GriffRide, FirstMeetingWithoutRestingBrickOrStore) {
  Play(World(Player(0, 0, 50) +
             "  child VKBrick 80\n    flags 0x12\n    act JXGriffStatic 81\n      flags 0x2\n    end\n" + Body() +
             "  end\n"));
  Frame();
  auto *a = Obj<JXGriffStatic>(81);
  ASSERT_TRUE(a && a->m_bReady);
  Sonar(Obj<VKBrick>(80), 0);
  for (int f = 0; f < 600 && Obj<VKBrick>(80); f++) Frame();
  EXPECT_EQ(Obj<VKBrick>(80), nullptr);
  EXPECT_EQ(Count("game: JXGriffStatic 81 leaves in frame"), 1);
}

// The animation ranges: idle 12 = 381-551, 13 = 653-753, 14 = 552-652,
// wing-up 754-834, take-off 836-920 (also after its push), the flight loop
// 1-32 on base 193. The
// first meeting's wing-up lasts its range, then the take-off clears render
// bits 0x220 of the body and keeps the others.
TEST_F(GriffRide, AnimationRangesAndTheFirstMeetingsTakeOff) {
  auto expectRange = [](const JXGriffBase *a) {
    struct R {
      int32_t which, first, last;
    } ranges[] = {{JXGRIFF_IDLE1, 381, 551}, {JXGRIFF_IDLE2, 653, 753}, {JXGRIFF_IDLE3, 552, 652},
                  {JXGRIFF_WINGUP, 754, 834}, {JXGRIFF_TAKEOFF, 836, 920}, {JXGRIFF_PUSHED, 836, 920}, {JXGRIFF_FLIGHT, 1, 32}};
    for (const R &r : ranges) {
      if (r.which != a->animstate) continue;
      EXPECT_EQ(a->anim.first, r.first) << a->animstate;
      EXPECT_EQ(a->anim.last, r.last) << a->animstate;
      EXPECT_EQ(a->anim.base, r.which == JXGRIFF_FLIGHT ? 193 : r.first) << a->animstate;
      EXPECT_FLOAT_EQ(a->anim.speed, 1.0f) << a->animstate;
      return;
    }
    ADD_FAILURE() << "no range " << a->animstate;
  };
  Play(World(Store(0) + Player(0, 0, 60) + Static(500)));
  Frame();
  auto *a = Obj<JXGriffStatic>(81);
  ASSERT_TRUE(a && a->m_bReady);
  VKSkeletonModel *body = Obj<VKSkeletonModel>(52);
  body->m_RenderSetting = 0x2a1;
  std::vector<int32_t> seen{a->animstate};
  expectRange(a);
  for (int f = 0; f < 700; f++) {
    Frame();
    if (a->animstate != seen.back()) {
      seen.push_back(a->animstate);
      expectRange(a);
    }
  }
  Sonar(Obj<VKBrick>(80), 0);
  int wingup = 0, takeoff = 0;
  for (int f = 0; f < 800 && a->state != JXGriffStatic::AWAY; f++) {
    const int32_t s0 = a->state;
    Frame();
    if (a->animstate != seen.back()) {
      seen.push_back(a->animstate);
      expectRange(a);
    }
    if (s0 == JXGriffStatic::WINGUP) wingup++;
    if (s0 == JXGriffStatic::TAKEOFF) takeoff++;
    if (s0 == JXGriffStatic::WINGUP && a->state == JXGriffStatic::WINGUP) {
      EXPECT_EQ((int32_t)body->m_RenderSetting, 0x2a1);
    }
  }
  ASSERT_EQ(a->state, JXGriffStatic::AWAY);
  EXPECT_EQ(wingup, 81);   // the keys 754 .. 834
  EXPECT_EQ(takeoff, 85);  // the keys 836 .. 920
  // Its resting brick 500 away: flying still.
  for (int f = 0; f < 5; f++) Frame();
  EXPECT_NE(Obj<VKBrick>(80), nullptr);
  EXPECT_EQ((int32_t)body->m_RenderSetting, 0x81);
  EXPECT_EQ(a->anim.base, 193);
  // Idle ranges of all three kinds came before the wing-up.
  for (int32_t r : {JXGRIFF_IDLE1, JXGRIFF_IDLE2, JXGRIFF_IDLE3})
    EXPECT_NE(std::find(seen.begin(), seen.end(), r), seen.end()) << r;
}

// The approach seeks the point 125 behind the player along its x axis
// (flattened and made unit) and 30 above it; the swoop steers for the
// player's position + "footvect" with 0.4 of its part along the player's x
// axis added, its speed easing by 5 % toward the squared distance times
// 0.0003 + 0.4 (at most "flyspeed"); the wing beat sounds in the swoop and
// in the carry; while flying the roll eases by 0.1 toward -27 times the
// heading's turn rate, the creature takes its steering angles and moves
// its speed along its z axis. The pick-up comes in the first frame that
// starts with the feet point within 1 unit; then the player hangs from the
// feet turned with the creature, its previous-frame matrix kept with it.
TEST_F(GriffRide, ApproachSwoopAndCarrySteering) {
  Play(World(Store(1) + Player(0, 0, -30) + CarrierBrick("", true, "    prop VKBrick.mtx at 0 0 -50\n")));
  Frame();
  JXGriff *a = Carrier();
  VKBrick *owner = Obj<VKBrick>(50);
  ASSERT_TRUE(a && a->m_bReady);
  Sonar(owner, 0);
  ASSERT_GT(Until(JXGriff::APPROACH, 600), 0);
  // The player's x axis tilted up: (0, 0.6, 0.8) flattens to +z.
  VKMatrix pm;
  pm.MakeIdentity();
  pm.vx = VKVect{0, 0.6f, 0.8f, 0};
  pm.vy = VKVect{0, 0.8f, -0.6f, 0};
  pm.vz = VKVect{-1, 0, 0, 0};
  pm.t = VKVect{40, -30, 300, 1};
  PlayerBrick()->mtx.m_Value = pm;
  PlayerBrick()->InvalidatePos(0);
  const float yang = a->mov.yang;
  for (int f = 0; f < 5; f++) {
    const VKVect from = TRWorldPos(owner);
    Frame();
    ASSERT_EQ(a->state, JXGriff::APPROACH);
    const VKVect goal{40, 0, 175, 0};
    EXPECT_LT((a->irany - (goal - from)).GetLength(), 1e-3f) << f;
  }
  EXPECT_GT(std::fabs(a->mov.yang - yang), 1e-3f);  // turning toward it
  voices.Take();
  // Hovering (no speed after a take-off without root motion): the swoop
  // begins when the approach point is nearer than 10.
  const VKVect at = TRWorldPos(owner);
  PlacePlayer(at.x, at.y - 30, at.z + 125 + std::sqrt(105.0f));
  Frame();
  ASSERT_EQ(a->state, JXGriff::APPROACH);
  PlacePlayer(at.x, at.y - 30, at.z + 125 + std::sqrt(95.0f));
  Frame();
  ASSERT_EQ(a->state, JXGriff::SWOOP);
  std::map<int32_t, int> beats;
  int swoop = 0, carry = 0;
  for (int f = 0; f < 1500 && (a->state == JXGriff::SWOOP || a->state == JXGriff::CARRY); f++) {
    const int32_t s0 = a->state;
    const VKVect from = TRWorldPos(owner);
    const float speed0 = a->mov.speed, zang0 = a->mov.zang;
    float dz = 0;
    if (s0 == JXGriff::SWOOP) {
      dz = swoop < 40 ? 12.0f : 0.5f;  // near: the speed below "flyspeed"; then the pick-up
      PlacePlayer(from.x, -20, from.z + dz);
    }
    Frame();
    for (const std::string &l : voices.Take())
      if (l == "play s2 loop 1") beats[s0]++;
    if (s0 == JXGriff::SWOOP && a->state == JXGriff::SWOOP) {
      swoop++;
      // Held at -30; the feet point 2 above it; x is +z.
      const VKVect D = VKVect{from.x, -28, from.z + dz, 0} - from;
      const VKVect want = D + VKVect{0, 0, 1, 0} * (0.4f * D.z);
      EXPECT_LT((a->irany - want).GetLength(), 1e-3f) << f;
      const float d2 = D.GetLength2();
      const float goal = std::min(d2 * 0.0003f + 0.4f, 1.0f);
      EXPECT_NEAR(a->mov.speed, speed0 + (goal - speed0) * 0.05f, 1e-5f) << f;
      EXPECT_GE(d2, 1.0f) << f;
    }
    if (s0 == JXGriff::SWOOP && a->state == JXGriff::CARRY) {
      const VKVect D = VKVect{from.x, -28, from.z + dz, 0} - from;
      EXPECT_LT(D.GetLength2(), 1.0f);
    }
    if (a->state == JXGriff::CARRY) {
      // Hanging from the feet: x along the creature's z, y its y, z its -x.
      const VKMatrix &p = PlayerBrick()->GetAbsMatrix();
      const VKMatrix &cm = owner->GetAbsMatrix();
      EXPECT_LT((p.vy - cm.vy).GetLength(), 1e-5f) << f;
      EXPECT_LT((p.vz + cm.vx).GetLength(), 1e-5f) << f;
      EXPECT_LT((PlayerBrick()->GetOldMatrix().t - p.t).GetLength(), 1e-5f) << f;
    }
    if (s0 == JXGriff::CARRY) carry++;
    // The flight step of every frame.
    EXPECT_NEAR(a->mov.zang, zang0 + (-27.0f * a->mov.rotyspeed - zang0) * 0.1f, 1e-5f) << f;
    const VKMatrix &m = owner->GetAbsMatrix();
    VKMatrix r;
    r.MakeIdentity();
    r.SetRotation(a->mov.xang, a->mov.yang, a->mov.zang);
    EXPECT_LT((m.vz - r.vz).GetLength(), 1e-5f) << f;
    EXPECT_LT((m.vx - r.vx).GetLength(), 1e-5f) << f;
    VKVect step = TRWorldPos(owner) - from, forward = r.vz * a->mov.speed;
    forward.w = 0;
    EXPECT_LT((step - forward).GetLength(), 1e-4f) << f;
  }
  EXPECT_EQ(a->state, JXGriff::AWAY);
  EXPECT_GT(swoop, 40);
  EXPECT_GT(carry, 40);
  EXPECT_GE(beats[JXGriff::SWOOP], 1);
  EXPECT_GE(beats[JXGriff::CARRY], 1);
}

// Started flying away (initial "state" 3) from where the level puts it: the
// flight loop, the camera idle; it turns toward the leaving place (off to
// its side), banking as it turns, its speed easing by 3 % toward
// "flyspeed", two unused draws whenever its count runs out (then 100
// again), and it leaves in the first frame that starts within 100 units.
TEST_F(GriffRide, FlyingAwayToAFarPlace) {
  Play(World(Store(1) + Player(0, 0, 20) +
             CarrierBrick(GP("state", "int 3") + GP("flyspeed", "real 2"), true,
                          "    prop VKBrick.mtx at 120 -30 -40\n")));
  Frame();
  JXGriff *a = Carrier();
  VKBrick *owner = Obj<VKBrick>(50);
  ASSERT_TRUE(a && a->m_bReady);
  EXPECT_EQ(a->animstate, JXGRIFF_FLIGHT);
  EXPECT_EQ(a->anim.first, 1);
  EXPECT_EQ(a->anim.last, 32);
  EXPECT_EQ(a->anim.base, 193);
  EXPECT_EQ(a->mlcam.state, 0);
  a->count = 3;
  float turned = 0;
  const VKVect place{0, -30, 200, 0};
  int frames = 0;
  for (int f = 0; f < 600 && Obj<VKBrick>(50); f++) {
    const VKVect from = TRWorldPos(owner);
    const float speed0 = a->mov.speed, zang0 = a->mov.zang, yang0 = a->mov.yang;
    const int32_t count0 = a->count;
    const uint32_t rnd0 = __vkrnd;
    const bool near = (place - from).GetLength2() < 10000.0f;
    Frame();
    if (near) {
      EXPECT_EQ(Count("game: JXGriff 51 leaves in frame"), 1);
      break;
    }
    frames++;
    EXPECT_LT((a->irany - (place - from)).GetLength(), 1e-3f) << f;
    EXPECT_NEAR(a->mov.speed, speed0 + (2.0f - speed0) * 0.03f, 1e-5f) << f;
    // Banking: the roll eases by 0.1 toward -27 times the turn rate.
    EXPECT_NEAR(a->mov.zang, zang0 + (-27.0f * a->mov.rotyspeed - zang0) * 0.1f, 1e-5f) << f;
    turned = std::max(turned, std::fabs(a->mov.yang - yang0));
    if (count0 == 1) {
      EXPECT_EQ(a->count, 100);
      EXPECT_EQ(__vkrnd, (rnd0 * 214013u + 2531011u) * 214013u + 2531011u);
    } else {
      EXPECT_EQ(a->count, count0 - 1);
      EXPECT_EQ(__vkrnd, rnd0) << f;
    }
  }
  EXPECT_GT(frames, 20);
  EXPECT_GT(turned, 1e-3f);  // it turned toward the place (120 to its side)
  EXPECT_EQ(Count("game: JXGriff 51 leaves in frame"), 1);
}

}  // namespace jxenemygriff_test
}  // namespace
