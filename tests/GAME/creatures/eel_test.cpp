// The eel boss: chase frames (camera, held bend, nothing before tick 41),
// the bolt cycle (67-frame charge-up, one aim correction at half flight,
// the bolt frames and the light), grabbing and zapping, the guide paths and
// their switch segments, the camera carrier, the message handler and the
// swim cycle's whole frames; bad data that refuses the act.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "GAME/player/ctrl.h"
#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/gametest.h"
#include "GAME/creatures/treel.h"
#include "GAME/creatures/trfallbreak.h"
#include "GAME/core/trutil.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkhandle.h"
#include "VK/vklight.h"
#include "VK/vkskel.h"
#include "platform/ee/trace.h"
#include "support/acts/standinplayer.h"

namespace {
namespace eel_test {

namespace {

std::string N(float v) { return std::to_string(v); }
std::string I(int v) { return std::to_string(v); }

// A path of n points from (x, 0, 0) along +z, step 4; points from `bend`
// on are moved sideways by dx.
std::string Path(int id, int n, float x = 0, int bend = 1000, float dx = 0) {
  std::string pts;
  for (int i = 0; i < n; i++) pts += " " + N(x + (i >= bend ? dx : 0)) + " 0 " + N(4.0f * (float)i);
  return "  child VKPath " + I(id) + "\n    flags 0x12\n    prop VKPath.m_Points vects" + pts + "\n  end\n";
}

struct Canyon {
  std::string paths;         // path bricks 7, 8, 9
  std::string eelProps;      // more properties of the eel act
  std::string playerProps;   // more properties of the stand-in
  int bolts = 4;             // children of the lightning template
  int frames = 4;            // swim frames
  float px = 0, pz = 20;     // the player when it stands
  std::string rest;          // more bricks of the world
};

std::string Prop(const std::string &name, const std::string &value) {
  return "      prop TREelAct." + name + " " + value + "\n";
}

// Cameras 2 and 3 (the chase camera), the carrier 4, the light 5, the
// lightning template 6 (children 60..), the paths, the stand-in player
// 10/11 and the eel 20 (act 21, skinned model 22 with its animation 23).
std::string CanyonLevel(const Canyon &c) {
  std::string bolts;
  for (int i = 0; i < c.bolts; i++) bolts += "    child VKBrick " + I(60 + i) + "\n      flags 0x10\n    end\n";
  return "texture skin dolphin size 16 8\nmaterial dolphin texture skin\nmesh dolphin dolphin material dolphin\n"
         "skeleton dolphin dolphin keys 8\n"
         "world VKWorld 1\n  flags 0x12\n"
         "  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx at 0 5 -30\n  end\n"
         "  child VKCamera 3\n    flags 0x32\n  end\n"
         "  child VKMovingModel 4\n    flags 0x12\n    prop VKBrick.mtx at 0 3 -10\n  end\n"
         "  child VKLight 5\n    flags 0x10\n  end\n"
         "  child VKBrick 6\n    flags 0x12\n" + bolts + "  end\n" + c.paths +
         "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at " + N(c.px) + " 0 " + N(c.pz) +
         "\n    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 3\n" + c.playerProps +
         "    end\n  end\n"
         "  child TRActor 20\n    flags 0x12\n    prop VKBrick.mtx at 0 0 -6\n"
         "    act TREelAct 21\n      flags 0x2\n" +
         Prop("m_idLightning", "id 6") + Prop("m_idZLamp", "id 5") + Prop("m_OnBeginChase", "id 4") +
         Prop("m_idChaseCam", "id 3") + Prop("m_idChasePth", "id 7") + Prop("m_idChasePth2", "id 8") +
         Prop("m_idChasePth3", "id 9") + c.eelProps +
         "    end\n"
         "    child VKSkeletonModel 22\n      flags 0x12\n"
         "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n"
         "      act TREelAnim 23\n        flags 0x2\n        prop TREelAnim.m_nFrames int " + I(c.frames) +
         "\n      end\n    end\n  end\n" + c.rest + "end\n";
}

// What reached the player: the code and three words.
struct Sent {
  int frame;
  int32_t code;
  float w[3];
};
std::vector<Sent> g_sent;
int32_t Capture(VKBrick *, int32_t code, float *args) {
  Sent s{(int)vkGame.GetExecFrames(), code, {0, 0, 0}};
  if (args) {
    s.w[0] = args[0];
    if (code == TRMSG_PUSH) s.w[1] = args[1], s.w[2] = args[2];
  }
  g_sent.push_back(s);
  return 0;
}

class Eel : public Game {
 protected:
  TREelAct *eel = nullptr;
  TRActor *actor = nullptr;
  VKBrick *player = nullptr;
  // Starts the level and runs its first frame (tick 1).
  void Start(const Canyon &c) {
    g_sent.clear();
    Play(CanyonLevel(c));
    Frame();  // activation and the first chase frame
    eel = Obj<TREelAct>(21);
    actor = Obj<TRActor>(20);
    player = Obj<VKBrick>(10);
    ASSERT_NE(eel, nullptr);
    ASSERT_NE(player, nullptr);
    player->SetMessageHandler(Capture);
  }
  void Run(int n) {
    for (int i = 0; i < n; i++) Frame();
  }
  std::vector<Sent> Of(int32_t code) {
    std::vector<Sent> out;
    for (const Sent &s : g_sent)
      if (s.code == code) out.push_back(s);
    return out;
  }
  // The eel's own copy of the lightning template.
  VKBrick *Copy() { return static_cast<VKBrick *>(VKHandleGet(eel->m_pLt)); }
  static Canyon Paths3() {
    Canyon c;
    c.paths = Path(7, 30) + Path(8, 30, 0, 9, 6) + Path(9, 30, 0, 13, -6);
    return c;
  }
};

bool Active(VKBrick *b) { return b && (b->m_nFlags & VKF_ACTIVE); }

::testing::AssertionResult Close3(const VKVect &a, const VKVect &b, float eps) {
  if (std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a.x << " " << a.y << " " << a.z << " vs " << b.x << " " << b.y << " "
                                       << b.z;
}

}  // namespace

TEST_F(Eel, ChaseCameraAtTickOneBendHeldNothingBeforeTick41) {
  Canyon c = Paths3();
  c.eelProps = Prop("m_ChargeDist", "real 1000");  // the player is within reach from the start
  Start(c);
  ASSERT_TRUE(Active(actor) && (eel->m_nFlags & VKF_ACTIVE));
  EXPECT_EQ(eel->m_ltnum, 4);
  ASSERT_NE(Copy(), nullptr);
  EXPECT_EQ(Copy()->GetNumChildren(), 4);
  EXPECT_EQ(actor->GetMessageHandler(), TREelHnd);
  EXPECT_EQ(actor->m_pMainAct, eel);
  EXPECT_EQ(actor->m_SpeedMax, 2.0f);
  EXPECT_EQ(actor->m_SpeedMin, -2.0f);
  EXPECT_EQ(eel->m_tick, 1);
  EXPECT_EQ(vkGame.m_idActualCamera, 3);
  EXPECT_TRUE(Obj<VKBrick>(4)->m_nFlags & 0x20000000);
  auto *anim = Obj<TREelAnim>(23);
  ASSERT_NE(anim, nullptr);
  const float held = anim->m_rTime;  // the cycle restarts from 0 every frame
  for (int t = 2; t <= 41; t++) {
    anim->m_rOralbon = 0.7f;  // the jaw is shut every chase frame
    Frame();
    ASSERT_EQ(anim->m_rOralbon, 0.0f);
    ASSERT_EQ(eel->m_tick, t);
    ASSERT_EQ(eel->m_Charge, 0) << t;
    ASSERT_EQ(eel->m_shot, 0) << t;
    ASSERT_EQ(eel->m_ltcnt, -1) << t;
    ASSERT_EQ(eel->m_zone, 3);
    if (t < 20) {
      ASSERT_FLOAT_EQ(anim->m_bendy, -0.1309f) << t;
      ASSERT_EQ(anim->m_rTime, held);
    } else {
      ASSERT_EQ(anim->m_bendy, 0.0f) << t;
    }
  }
  EXPECT_TRUE(Of(TRMSG_DAMG).empty());
  Frame();  // tick 41 seen: the grab
  EXPECT_EQ(eel->m_Charge, 2);  // grabbed and zapped at once
  ASSERT_EQ(Of(TRMSG_DAMG).size(), 1u);
  EXPECT_EQ(Of(TRMSG_DAMG)[0].w[0], 2.0f);
}

TEST_F(Eel, ChargesUp67FramesFiresAndHitsAStandingPlayerThreeTimes) {
  Canyon c = Paths3();
  c.eelProps = Prop("m_ChargeDist", "real 0") + Prop("m_ShotDamage", "real 1.5") + Prop("m_OnRecharge", "id 70") +
               Prop("m_OnZuvoHit", "id 71");
  c.rest = "  child VKBrick 69\n    flags 0x12\n    act VKAct 70\n      flags 0\n    end\n"
           "    act VKAct 71\n      flags 0\n    end\n  end\n";
  Start(c);
  int begin = -1, fired = -1, arrived = -1;
  std::vector<int> shown;
  std::vector<int> lights;
  for (int i = 0; i < 200 && shown.size() < 4; i++) {
    int shot = eel->m_shot, far = eel->m_fartick;
    Frame();
    const int f = (int)vkGame.GetExecFrames();
    if (shot == 0 && eel->m_shot == 1 && begin < 0) {
      begin = f;
      EXPECT_TRUE(Obj<VKAct>(70)->m_nFlags & VKF_ACTIVE);  // requested with the charge-up
    }
    if (begin > 0 && fired < 0 && eel->m_fartick == 15 && far != 15) fired = f;
    if (fired > 0 && arrived < 0 && eel->m_fartick == 0) arrived = f;
    if (arrived > 0) {
      int on = -1, n = 0, i = 0;
      for (VKBrick *b = Copy()->GetFirstChild(); b; b = b->GetNext(), i++)
        if (Active(b)) on = i, n++;
      ASSERT_LE(n, 1);
      shown.push_back(on);
      auto *light = Obj<VKLight>(5);
      lights.push_back(Active(light) ? (int)light->m_Red : -1);
      auto *lt = static_cast<VKLightProps *>(light->GetProps());
      ASSERT_NE(lt, nullptr);
      EXPECT_EQ(Active(light), (lt->m_nFlags & VKF_ACTIVE) != 0);  // the template alike
      if (Active(light)) {
        EXPECT_EQ((int)lt->m_Red, (int)light->m_Red);
      }
      if (on >= 0) {
        // The shown frame: halfway, turned along the bolt, w x w x L / 4,
        // then 45 degrees about z and 90 about y.
        VKBrick *b = Copy()->GetFirstChild();
        for (int k = 0; k < on; k++) b = b->GetNext();
        const VKVect V = eel->m_vShotTarget - eel->m_vNose;
        const float L = V.GetLength();
        float pitch, heading;
        V.GetAngle(pitch, heading);
        VKMatrix m;
        m.MakeIdentity();
        m.t = (eel->m_vShotTarget + eel->m_vNose) * 0.5f;
        m.t.w = 1;
        m.YRot(heading);
        m.XRot(pitch);
        const float w = std::min(L * 0.12f + 0.5f, 2.5f);
        m.Scale(w, w, L * 0.25f);
        m.ZRot(0.785398f);
        m.YRot(1.5708f);
        EXPECT_TRUE(Close3(b->mtx.m_Value.vx, m.vx, 1e-4f));
        EXPECT_TRUE(Close3(b->mtx.m_Value.vy, m.vy, 1e-4f));
        EXPECT_TRUE(Close3(b->mtx.m_Value.vz, m.vz, 1e-4f));
        EXPECT_TRUE(Close3(b->mtx.m_Value.t, m.t, 1e-4f));
      }
    }
  }
  ASSERT_GT(begin, 41);
  EXPECT_EQ(fired - begin, 67);
  EXPECT_EQ(arrived - fired, 15);
  // Children 1, 2, 3 in turn, then none; the light 0, (255 - 64) x 0.502, 0.
  EXPECT_EQ(shown, (std::vector<int>{1, 2, 3, -1}));
  EXPECT_EQ(lights[0], 0);
  EXPECT_EQ(lights[1], 95);
  EXPECT_EQ(lights[2], 0);
  ASSERT_EQ(Of(TRMSG_DAMG).size(), 1u);
  EXPECT_FLOAT_EQ(Of(TRMSG_DAMG)[0].w[0], 4.5f);
  EXPECT_EQ(Of(TRMSG_DAMG)[0].frame, arrived);
  EXPECT_TRUE(Obj<VKAct>(71)->m_nFlags & VKF_ACTIVE);  // requested with the hit
  Frame();
  EXPECT_FALSE(Active(Obj<VKLight>(5)));
  // Later cycles: no charge-up while a bolt shows; against a standing
  // player each charge-up begins on a tick of 2 mod 5 (or by the 1 in 30
  // draw), within five frames of the last bolt's end.
  int begins = 0, onTick = 0, ended = -1;
  for (int i = 0; i < 600; i++) {
    const int shot = eel->m_shot, lt = eel->m_ltcnt;
    Frame();
    if (eel->m_ltcnt >= 0) {
      ASSERT_EQ(eel->m_shot, 0) << i;
    }
    if (lt >= 0 && eel->m_ltcnt < 0) ended = eel->m_tick;
    if (shot == 0 && eel->m_shot == 1) {
      begins++;
      onTick += eel->m_tick % 5 == 2;
      EXPECT_LE(eel->m_tick - ended, 5);
    }
  }
  EXPECT_GE(begins, 5);
  EXPECT_GE(onTick, begins - 1);
}

TEST_F(Eel, CorrectsItsAimOnceAtHalfFlight) {
  Canyon c = Paths3();
  c.eelProps = Prop("m_ChargeDist", "real 0");
  Start(c);
  int f = 0;
  while (eel->m_fartick != 15 && f++ < 300) Frame();
  ASSERT_EQ(eel->m_fartick, 15);
  // A target off the player: the correction takes half the way to where
  // the player will be (the player stands: where it is).
  VKVect P = player->GetAbsMatrix().t, aim = P;
  aim.x += 8;
  eel->m_vShotTarget = aim;
  for (int far = 14; far >= 1; far--) {
    Frame();
    ASSERT_EQ(eel->m_fartick, far);
    float want = far > 7 ? aim.x : P.x + 4;
    ASSERT_NEAR(eel->m_vShotTarget.x, want, 1e-4f) << far;
  }
}

TEST_F(Eel, HeldPlayerIsZapped2_4_8AndPulledEveryFrame) {
  Canyon c = Paths3();
  c.eelProps = Prop("m_ChargeDist", "real 1000");
  Start(c);
  Run(41);
  ASSERT_EQ(eel->m_Charge, 2);
  g_sent.clear();
  Run(12);
  std::vector<float> zaps;
  for (const Sent &s : Of(TRMSG_DAMG)) zaps.push_back(s.w[0]);
  // A zap at each new bolt sequence (four bolt frames).
  EXPECT_EQ(zaps, (std::vector<float>{4, 8, 16}));
  std::vector<Sent> pulls = Of(TRMSG_PUSH);
  ASSERT_EQ(pulls.size(), 12u);
  VKVect P = player->GetAbsMatrix().t, E = actor->GetAbsMatrix().t;
  VKVect toEel = E - P;
  float len = toEel.GetLength();
  ASSERT_GT(len, 0.1f);
  const Sent &last = pulls.back();
  EXPECT_NEAR(std::sqrt(last.w[0] * last.w[0] + last.w[1] * last.w[1] + last.w[2] * last.w[2]), 0.1f, 1e-4f);
  EXPECT_GT(last.w[0] * toEel.x + last.w[1] * toEel.y + last.w[2] * toEel.z, 0.0f);  // toward the eel
  // In the mouth (within 0.07): 16 units every frame.
  player->mtx.m_Value.t = actor->GetAbsMatrix().t;
  player->InvalidatePos(0);
  g_sent.clear();
  Run(3);
  int sixteen = 0;
  for (const Sent &s : Of(TRMSG_DAMG)) sixteen += s.w[0] == 16.0f;
  EXPECT_EQ(sixteen, 3);
}

// A held player, frame by frame: the pull is toward the eel by the
// distance, at most 0.1; beyond 0.07 the eel turns toward the player by at
// most 2 degrees a frame; within 0.07 the player takes 16 every frame.
TEST_F(Eel, HeldPullTurnAndMouthTable) {
  Canyon c = Paths3();
  c.eelProps = Prop("m_ChargeDist", "real 1000");
  Start(c);
  Run(41);
  ASSERT_NE(eel->m_Charge, 0);
  struct Case {
    float side, ahead;  // the player from the eel, along its x and z axes
    float pull;
    bool mouth;
    float up = 0;       // and along its y axis
  };
  const Case cases[] = {
      {5, 0, 0.1f, false}, {-5, 0, 0.1f, false}, {0, 0.09f, 0.09f, false},
      {0, 0.075f, 0.075f, false}, {0, 0.06f, 0.06f, true}, {0, 5, 0.1f, false, 5}, {0, 5, 0.1f, false, -5},
  };
  auto *carrier = Obj<VKBrick>(4);
  for (const Case &k : cases) {
    SCOPED_TRACE(::testing::Message() << k.side << " " << k.ahead << " " << k.up);
    const VKMatrix m = actor->GetAbsMatrix();
    const VKVect at = m.t + m.vx * k.side + m.vz * k.ahead + m.vy * k.up;
    player->mtx.m_Value.t = VKVect{at.x, at.y, at.z, player->mtx.m_Value.t.w};
    player->InvalidatePos(0);
    g_sent.clear();
    eel->m_camx = 0.5f;
    eel->m_speedT = 0.2f;
    Frame();
    const VKVect moved = actor->GetAbsMatrix().t - m.t;
    if (k.mouth) {
      EXPECT_EQ(eel->m_camx, 0.5f);
      EXPECT_TRUE(Close3(moved, VKVect{0, 0, 0, 0}, 0));
    } else {
      // Toward the player by the smoothed speed; the camera point from the
      // eel's new matrix, its sideways part decaying by 0.98.
      EXPECT_NEAR(moved.GetLength(), eel->m_speedT, 1e-4f);
      EXPECT_GT(moved.x * (at.x - m.t.x) + moved.y * (at.y - m.t.y) + moved.z * (at.z - m.t.z), 0.0f);
      EXPECT_FLOAT_EQ(eel->m_camx, 0.49f);
      VKVect want{0.5f, 1.4f, -3.5f + eel->m_speedT * 0.3f, 0};
      actor->GetAbsMatrix().Trf(want, want);
      EXPECT_TRUE(Close3(carrier->GetAbsMatrix().t, want, 2e-3f));
    }
    const std::vector<Sent> pulls = Of(TRMSG_PUSH);
    ASSERT_EQ(pulls.size(), 1u);
    const Sent &q = pulls[0];
    EXPECT_NEAR(std::sqrt(q.w[0] * q.w[0] + q.w[1] * q.w[1] + q.w[2] * q.w[2]), k.pull, 1e-4f);
    const VKVect d = at - m.t;
    EXPECT_LT(q.w[0] * d.x + q.w[1] * d.y + q.w[2] * d.z, 0.0f);  // toward the eel
    int sixteen = 0;
    for (const Sent &s : Of(TRMSG_DAMG)) sixteen += s.w[0] == 16.0f;
    EXPECT_EQ(sixteen, k.mouth ? 1 : 0);
    const VKVect z0 = m.vz, z1 = actor->GetAbsMatrix().vz;
    const float turned = std::acos(std::fmin(1.0f, (z0.x * z1.x + z0.y * z1.y + z0.z * z1.z) /
                                                       (z0.GetLength() * z1.GetLength())));
    if (k.side != 0 || k.up != 0)
      EXPECT_NEAR(turned, 0.0349066f, 2e-4f);
    else
      EXPECT_NEAR(turned, 0.0f, 2e-4f);
  }
}

TEST_F(Eel, ZapsStopDoublingInsteadOfOverflowing) {
  Canyon c = Paths3();
  c.eelProps = Prop("m_ChargeDist", "real 1000");
  c.bolts = 0;  // no bolt frames: a zap every frame
  Start(c);
  Run(400);
  std::vector<Sent> zaps = Of(TRMSG_DAMG);
  ASSERT_GT(zaps.size(), 300u);
  for (const Sent &s : zaps) ASSERT_TRUE(std::isfinite(s.w[0]) && s.w[0] >= 2.0f);
  EXPECT_EQ(zaps.back().w[0], zaps[zaps.size() - 2].w[0]);
}

TEST_F(Eel, FollowsThePathThePlayerTakesAtTheSwitchSegments) {
  struct Case {
    const char *name;
    int playerPath;  // the path the player follows
    int npaths;
    int pathAt50;    // the eel's path once the player is past segment 14
  };
  const Case cases[] = {{"on path 0", 7, 3, 0}, {"on path 1", 8, 3, 1}, {"on path 2", 9, 3, 2},
                        {"path 2 without path 1", 9, 2, 0}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    Canyon c;
    // Path 1 bends away from point 9 on, path 2 from point 13 on; with two
    // paths in use the second is the one bending at 13.
    c.paths = k.npaths == 3 ? Path(7, 30) + Path(8, 30, 0, 9, 6) + Path(9, 30, 0, 13, -6)
                            : Path(7, 30) + Path(8, 30, 0, 13, -6);
    c.eelProps = Prop("m_ChargeDist", "real 0");
    int follow = k.npaths == 2 && k.playerPath == 9 ? 8 : k.playerPath;
    c.playerProps = "      prop VKTestStandIn.m_idPath id " + I(follow) + "\n      prop VKTestStandIn.m_nStep int 600\n";
    c.pz = 0;
    Start(c);
    ASSERT_EQ(eel->m_nPath, k.npaths);
    ASSERT_EQ(eel->m_PntNum, 29);
    Run(330);  // past segment 14
    ASSERT_GE(eel->m_CurNode, 14);
    EXPECT_EQ(eel->m_CurPath, k.pathAt50);
    vkGame.Stop();
  }
}

// The flee class and the closing in, on one straight path (so the player,
// its step and the eel stay on one line): from tick 41 the class is
// (int)((1 - f) x 3 + 0.5) with f the player's step toward the far side of
// the eel over its top speed (capped at 1), the flee ratio moves 0.05 of
// the way to f each frame, and the eel takes 0.05 of the way to the path
// point sqrt(ratio) x the lag behind the player, then (1 - sqrt(ratio)) of
// the way to the player: a player that slows is closed in on. Its own
// swim adds (|D| - 5) x 0.4 (0 to 2) along its heading.
TEST_F(Eel, FleeClassAndClosingIn) {
  struct Case {
    int steps;  // frames the player takes for the path of 116 (0: it stands)
    int zone;
    float f;    // its step over its top speed 1
  } cases[] = {{100, 0, 1.0f}, {116, 0, 1.0f}, {137, 0, 116.0f / 137}, {145, 1, 0.8f}, {290, 2, 0.4f}, {0, 3, 0.0f}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.steps);
    Canyon c;
    c.paths = Path(7, 30);
    c.eelProps = Prop("m_ChargeDist", "real 0") + Prop("m_ShotDamage", "real 0");
    c.playerProps = "      prop VKTestStandIn.m_maxspeedinfo real 1\n";
    if (k.steps)
      c.playerProps += "      prop VKTestStandIn.m_idPath id 7\n      prop VKTestStandIn.m_nStep int " + I(k.steps) + "\n";
    c.pz = k.steps ? 0 : 60;
    Start(c);
    const float lag = eel->m_4m;
    EXPECT_FLOAT_EQ(lag, 0.004f * 116.0f);
    EXPECT_FLOAT_EQ(eel->m_speedT, 1.0f);
    // The frame that starts at tick 41 is the first to measure.
    while (eel->m_tick < 41) Frame();
    EXPECT_EQ(eel->m_cosaT, 1.0f);
    for (int f = 0; f < 55; f++) {  // the fastest reaches the path's end after 100 frames
      const float z = actor->m_Pos.z, cosa = eel->m_cosaT, speedT = eel->m_speedT;
      const float zp = player->GetAbsMatrix().t.z;
      Frame();
      const float P = player->GetAbsMatrix().t.z;
      ASSERT_EQ(eel->m_zone, k.zone) << f;
      const float step = P - zp;
      const float fr = std::min(std::max(step, 0.0f) / 1.0f, 1.0f);
      EXPECT_NEAR(fr, k.f, 1e-3f);  // capped at 1 for the fastest
      const float cosaT = cosa + (fr - cosa) * 0.05f;
      ASSERT_NEAR(eel->m_cosaT, cosaT, 1e-5f) << f;
      // The player's smoothed speed, from its top speed at activation.
      ASSERT_NEAR(eel->m_speedT, speedT + (step - speedT) * 0.05f, 1e-5f) << f;
      const float kk = std::sqrt(cosaT);
      float at = z + std::min(std::max((P - z - 5.0f) * 0.4f, 0.0f), 2.0f);
      at += ((P - kk * lag) - at) * 0.05f;
      at += (P - at) * (1 - kk);
      ASSERT_NEAR(actor->m_Pos.z, at, 2e-3f) << f;
      ASSERT_NEAR(actor->m_Pos.x, 0.0f, 1e-4f);
    }
    if (k.steps == 0) {
      EXPECT_LT(player->GetAbsMatrix().t.z - actor->m_Pos.z, 0.5f);
    }
    vkGame.Stop();
  }
}

// A bolt that hits a fleeing player does the shot damage times (1 - miss /
// "m_ShotNearing"); the player zigzags, so the aim misses by a little.
TEST_F(Eel, FleeingHitFactor) {
  std::string pts;
  for (int i = 0; i < 120; i++) pts += " " + N((i & 1) ? 0.15f : -0.15f) + " 0 " + N(4.0f * (float)i);
  Canyon c;
  c.paths = "  child VKPath 7\n    flags 0x12\n    prop VKPath.m_Points vects" + pts + "\n  end\n";
  c.eelProps = Prop("m_ChargeDist", "real 0") + Prop("m_ShotDamage", "real 10");
  c.playerProps = "      prop VKTestStandIn.m_maxspeedinfo real 0.8\n      prop VKTestStandIn.m_idPath id 7\n"
                  "      prop VKTestStandIn.m_nStep int 600\n";
  c.pz = 0;
  plat::trace_capture(true);
  Start(c);
  Run(590);
  const std::string lines = plat::trace_take();
  plat::trace_capture(false);
  std::vector<float> misses;
  for (size_t at = lines.find("hits the player, miss "); at != std::string::npos;
       at = lines.find("hits the player, miss ", at + 1)) {
    float m = 0;
    ASSERT_EQ(std::sscanf(lines.c_str() + at, "hits the player, miss %f", &m), 1);
    misses.push_back(m);
  }
  const std::vector<Sent> hits = Of(TRMSG_DAMG);
  ASSERT_EQ(hits.size(), misses.size());
  ASSERT_GE(hits.size(), 2u);
  bool partial = false;
  for (size_t i = 0; i < hits.size(); i++) {
    EXPECT_NEAR(hits[i].w[0], 10.0f * (1 - misses[i] / 0.5f), 0.011f) << i;
    partial = partial || misses[i] > 0.01f;
  }
  EXPECT_TRUE(partial);
}

// Switch segments (8 and 28 with path 1, 12 with path 2): a frame spent on
// one forces the player gently sideways (rate 0.3 x "m_ForcingRate" along
// x at 80 degrees) and lets the camera sway die away (x 0.98); the eel's
// target slides from the other path to the chosen one over the segment,
// c + (o - c) x (1 - t / len), and stays on the other path for a player
// behind the segment's start. Elsewhere the forcing is "m_ForcingRate"
// along the segment at "m_ForcingAng".
TEST_F(Eel, ForcingAndTheSlideOnSwitchSegments) {
  Canyon c = Paths3();
  c.eelProps = Prop("m_ChargeDist", "real 0");
  c.pz = 33;
  Start(c);
  ASSERT_EQ(eel->m_CurNode, 8);
  const float lag = eel->m_4m;
  // The first placement: on the followed path, the lag behind the player.
  EXPECT_NEAR(actor->m_Pos.z, 33 - lag, 1e-5f);
  EXPECT_EQ(actor->m_Pos.x, 0.0f);
  const VKVect d1 = TRUnitW0(VKVect{6, 0, 4, 0});  // path 1's segment 8
  struct Case {
    float pz;   // the player on path 0
    int node;   // the eel's segment
    bool sw;
  } cases[] = {{31, 8, true},     {34, 8, true},     {35.5f, 8, true}, {38, 9, false},
               {50, 12, true},    {58, 14, false},   {113, 28, true}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.pz);
    player->mtx.m_Value.t = VKVect{0, 0, k.pz, 1};
    player->InvalidatePos(0);
    if (k.node != 8) {
      // Taken there first: the node moves on by one a frame.
      for (int f = 0; f < 20 && eel->m_CurNode != k.node; f++) Frame();
      if (k.node == 9) {
        // Leaving the switch segment in that frame: full forcing at once.
        EXPECT_FLOAT_EQ(trZuvoAct->m_ForceRate, 0.2f);
        EXPECT_EQ(eel->m_NoForce, 0);
      }
    }
    ASSERT_EQ(eel->m_CurNode, k.node);
    const VKVect before = actor->m_Pos;
    eel->m_camx = 0.5f;
    const float camx = eel->m_camx;
    Frame();
    {
      // The eel faces the point 3 behind the player.
      const VKMatrix &z = player->GetAbsMatrix();
      VKVect B = z.t - z.vz * 3.0f, face = actor->GetAbsMatrix().vz;
      B = B - actor->m_Pos;
      EXPECT_TRUE(Close3(TRUnitW0(face), TRUnitW0(B), 1e-3f));
    }
    ASSERT_EQ(eel->m_CurNode, k.node);
    EXPECT_EQ(eel->m_CurPath, 0);
    EXPECT_EQ(eel->m_NoForce, 0);
    DolphCtrl *pc = trZuvoAct;
    if (k.sw) {
      EXPECT_FLOAT_EQ(pc->m_ForceRate, 0.2f * 0.3f);
      EXPECT_TRUE(std::fabs(pc->m_ForceDir.x - 1) < 1e-6f && pc->m_ForceDir.y == 0 && pc->m_ForceDir.z == 0);
      EXPECT_FLOAT_EQ(pc->m_ForceAngle, 1.39626f);
      EXPECT_FLOAT_EQ(eel->m_camx, camx * 0.98f);
    } else {
      EXPECT_FLOAT_EQ(pc->m_ForceRate, 0.2f);
      EXPECT_TRUE(pc->m_ForceDir.x == 0 && std::fabs(pc->m_ForceDir.z - 1) < 1e-6f);
      EXPECT_FLOAT_EQ(pc->m_ForceAngle, 0.523599f);
      // The camera sways by the eel's heading against the path's (along z).
      VKVect h = actor->mtx.m_Value.vz;
      h.y = 0;
      h = TRUnitW0(h);
      EXPECT_NEAR(eel->m_camx, camx * 0.8f + (h.z - 1) * 0.05f, 1e-6f);
    }
    if (k.node == 8) {
      // The target: path 0's point t0 - lag behind, path 1's t1 - lag, the
      // slide by t0 / 4 (both step back a segment when short of it).
      const float t0 = k.pz - 32, t1 = VKVect{0, 0, t0, 0} * d1;
      const VKVect A0{0, 0, 32 + t0 - lag, 0};
      const VKVect A1 = t1 - lag < 0 ? VKVect{0, 0, 32 + t1 - lag, 0} : VKVect{0, 0, 32, 0} + d1 * (t1 - lag);
      const VKVect T = A0 + (A1 - A0) * (1 - std::min(std::max(t0 / 4, 0.0f), 1.0f));
      const float s = std::min(std::max((k.pz - before.z - 5) * 0.4f, 0.0f), 2.0f);
      VKVect at = before;
      at.z += s;  // its own swim, straight along +z here
      at += (T - at) * 0.05f;
      EXPECT_NEAR(actor->m_Pos.x, at.x, 2e-3f);
      EXPECT_NEAR(actor->m_Pos.z, at.z, 2e-3f);
    }
  }
}

TEST_F(Eel, CarrierReachesItsPointInOneFrame) {
  Canyon c = Paths3();
  c.eelProps = Prop("m_ChargeDist", "real 0");
  c.playerProps = "      prop VKTestStandIn.m_idPath id 7\n      prop VKTestStandIn.m_nStep int 500\n";
  c.pz = 0;
  Start(c);
  auto *carrier = Obj<VKBrick>(4);
  for (int f = 1; f <= 60; f++) {
    Frame();
    const VKMatrix &w = actor->GetAbsMatrix();
    VKVect want{eel->m_camx * 6, 1.4f, -3.5f + eel->m_speedT * 0.3f, 0};
    w.Trf(want, want);
    VKVect got = carrier->GetAbsMatrix().t;
    ASSERT_NEAR(got.x, want.x, 2e-3f) << f;
    ASSERT_NEAR(got.y, want.y, 2e-3f) << f;
    ASSERT_NEAR(got.z, want.z, 2e-3f) << f;
  }
}

TEST_F(Eel, MessagesOnlyPowerSonarAndRocksHurt) {
  Canyon c = Paths3();
  c.eelProps = Prop("m_ChargeDist", "real 0");
  Start(c);
  const int health = actor->m_health;
  float w[TRSONR_WORDS] = {};
  // An ordinary sonar, and the power type given as a float 1.0 (not the
  // integer word 1): handled, no harm.
  w[TRSONR_POWER] = 2;
  EXPECT_EQ(actor->Message(TRMSG_SONR, w), 0);
  w[TRSONR_TYPE] = 1.0f;
  EXPECT_EQ(actor->Message(TRMSG_SONR, w), 0);
  EXPECT_EQ(actor->Message(TRMSG_SONR, nullptr), 0);
  EXPECT_EQ(actor->m_health, health);
  VKArgSetInt(w[TRSONR_TYPE], 1);
  EXPECT_EQ(actor->Message(TRMSG_SONR, w), 0);
  EXPECT_EQ(actor->m_health, health - 10);
  Run(11);
  EXPECT_EQ(actor->Message(TRMSG_SONR, w), 0);
  EXPECT_EQ(actor->m_health, health - 10);
  float d[4] = {5, 0, 0, 0};
  EXPECT_EQ(actor->Message(TRMSG_DAMG, d), 0);
  EXPECT_EQ(actor->m_health, health - 10);
  EXPECT_EQ(actor->Message(TRMSG_CHRG, d), -1);
  EXPECT_EQ(actor->Message(TRMSG_PUSH, d), -1);
  // A rock: its strength, then 20 pain frames.
  actor->m_Paining = 0;
  float rock[4] = {3, 0, 0, 0};
  EXPECT_EQ(actor->Message(TRMSG_ROCK, rock), 0);
  EXPECT_EQ(actor->m_health, health - 13);
  EXPECT_EQ(actor->m_Paining, 20);
  // 'OFFS' moves the creature.
  VKVect before = actor->m_Pos;
  float off[4] = {1, 2, 3, 0};
  EXPECT_EQ(actor->Message(TRMSG_OFFS, off), 0);
  EXPECT_FLOAT_EQ(actor->m_Pos.x, before.x + 1);
  EXPECT_FLOAT_EQ(actor->m_Pos.y, before.y + 2);
  EXPECT_FLOAT_EQ(actor->m_Pos.z, before.z + 3);
}

TEST_F(Eel, DeadPlayerEndsTheChase) {
  Canyon c = Paths3();
  c.eelProps = Prop("m_ChargeDist", "real 0");
  Start(c);
  Run(5);
  trZuvoAct->m_Dead = 1;
  Frame();
  EXPECT_FALSE(eel->m_nFlags & VKF_ACTIVE);
  EXPECT_FALSE(eel->GetProps()->m_nFlags & VKF_ACTIVE);
  EXPECT_EQ(trZuvoAct->m_ForceRate, 0.0f);
  EXPECT_EQ(trZuvoAct->m_ForceAngle, 0.0f);
  EXPECT_EQ(trZuvoAct->m_ForceStrafe, 0.0f);
  EXPECT_TRUE(Close3(trZuvoAct->m_ForceDir, VKVect{0, 0, 0, 0}, 0));
  EXPECT_FALSE(Active(Obj<VKLight>(5)));
}

TEST_F(Eel, BadGuidePathsAndBoltTemplates) {
  struct Case {
    const char *name;
    std::string paths;
    int bolts;
    bool active;
    int npaths;
    const char *line;
  };
  const Case cases[] = {
      {"no path 0", Path(8, 30), 4, false, 0, "TREelAct 21 without a guide path of two points or more: deactivated"},
      {"one point", Path(7, 1), 4, false, 0, "TREelAct 21 without a guide path of two points or more: deactivated"},
      {"30 and 10 points", Path(7, 30) + Path(8, 10) + Path(9, 30), 4, true, 1,
       "TREelAct 21: guide path 1 has 10 points, fewer than 30: not used"},
      {"30, 31 and 29 points", Path(7, 30) + Path(8, 31, 0, 9, 6) + Path(9, 29), 4, true, 2,
       "TREelAct 21: guide path 2 has 29 points, fewer than 30: not used"},
      {"one bolt frame", Path(7, 30), 1, true, 1, "TREelAct 21: 1 bolt frames: no bolt is shown"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    Canyon c;
    c.paths = k.paths;
    c.bolts = k.bolts;
    c.eelProps = Prop("m_ChargeDist", "real 0");
    plat::trace_capture(true);
    Start(c);
    Run(200);
    std::string lines = plat::trace_take();
    plat::trace_capture(false);
    EXPECT_NE(lines.find(k.line), std::string::npos) << lines.substr(0, 2000);
    EXPECT_EQ((eel->m_nFlags & VKF_ACTIVE) != 0, k.active);
    if (k.active) {
      EXPECT_EQ(eel->m_nPath, k.npaths);
    }
    if (k.bolts == 1) {
      // Bolts are fired and end without a frame shown or the light lit.
      EXPECT_NE(lines.find("fires at"), std::string::npos);
      EXPECT_EQ(lines.find("light "), std::string::npos);
      EXPECT_FALSE(Active(Obj<VKLight>(5)));
    }
    vkGame.Stop();
  }
}

TEST_F(Eel, SwimCycleAdvancesByWholeFrames) {
  struct Case {
    float speed0, speedD, speed, time;
    int frames;
    float want;
  };
  const Case cases[] = {
      {1, 3, 0.3f, 0, 4, 1},    // trunc(1.9)
      {1, 3, 0.5f, 3, 4, 1},    // trunc(5.5) mod 4
      {-3, 0, 0, 1, 4, 2},      // -2 brought into range
      {-9, 0, 0, 0, 4, 3},      // -9 mod 4 = -1 -> 3
      {1, 3, 0.3f, 2, 0, 0},    // no frames: key 0
      {1e30f, 0, 0, 0, 4, 3},   // saturated, still in range
  };
  Canyon c = Paths3();
  c.eelProps = Prop("m_ChargeDist", "real 0");
  Start(c);
  auto *anim = Obj<TREelAnim>(23);
  ASSERT_NE(anim, nullptr);
  ASSERT_NE(anim->m_pSkel, nullptr);
  for (const Case &k : cases) {
    anim->m_rSpeed0 = k.speed0;
    anim->m_rSpeedD = k.speedD;
    anim->m_speed = k.speed;
    anim->m_rTime = k.time;
    anim->m_nFrames = k.frames;
    anim->Execute();
    EXPECT_EQ(anim->m_rTime, k.want) << k.speed0 << " " << k.time << " " << k.frames;
  }
}

TEST_F(Eel, BendTurnsOnlyTheBodyBones) {
  Canyon c = Paths3();
  c.eelProps = Prop("m_ChargeDist", "real 0");
  Start(c);
  auto *anim = Obj<TREelAnim>(23);
  VKSkeletonModel *m = anim->m_pSkel;
  ASSERT_GE(m->m_nBoneNum, 17);
  auto pose = [&](float bend, float oral) {
    anim->m_rTime = 0;
    anim->m_rSpeed0 = 0;
    anim->m_rSpeedD = 0;
    anim->m_bendx = bend;
    anim->m_bendy = bend;
    anim->m_rOralbon = oral;
    anim->Execute();
    std::vector<VKQuaternion> q;
    for (int i = 0; i < m->m_nBoneNum; i++) q.push_back(m->m_pBones[i].m_qLocal);
    return q;
  };
  auto same = [](const VKQuaternion &a, const VKQuaternion &b) {
    return std::fabs(a.x - b.x) < 1e-6f && std::fabs(a.y - b.y) < 1e-6f && std::fabs(a.z - b.z) < 1e-6f &&
           std::fabs(a.w - b.w) < 1e-6f;
  };
  std::vector<VKQuaternion> rest = pose(0, 1), bent = pose(0.3f, 1), open = pose(0, 0);
  for (int i = 0; i < m->m_nBoneNum; i++) {
    bool body = i >= 8 && i <= 16, jaw = i == 4 || i == 6;
    EXPECT_EQ(same(rest[i], bent[i]), !body) << i;
    EXPECT_EQ(same(rest[i], open[i]), !jaw) << i;
  }
}

TEST_F(Eel, ShootsAHangingRockAheadOfAFastPlayer) {
  Canyon c = Paths3();
  c.eelProps = Prop("m_ChargeDist", "real 0") + Prop("m_EelBackward", "real 0.05");
  c.pz = 0;
  // The player flees at its top speed (flee class 0).
  c.playerProps = "      prop VKTestStandIn.m_idPath id 7\n      prop VKTestStandIn.m_nStep int 1500\n"
                  "      prop VKTestStandIn.m_maxspeedinfo real 0.078\n";
  // A rock with its falling act (inactive) and the act after it.
  c.rest = "  child TRModel 70\n    flags 0x12\n    prop VKBrick.mtx at 0 2 30\n    act TRFallBreak 71\n      flags 0\n"
           "    end\n" + MarkAct(72, "rockfalls") + "  end\n";
  Start(c);
  ASSERT_NE(Obj<TRFallBreak>(71), nullptr);
  int fired = -1;
  for (int i = 0; i < 300 && fired < 0; i++) {
    int shot = eel->m_shot;
    Frame();
    if (shot == 67) fired = (int)vkGame.GetExecFrames();
  }
  ASSERT_GT(fired, 0);
  EXPECT_LT(eel->m_zone, 2);
  // The bolt goes for 2 below the rock at once, without flight time.
  EXPECT_NEAR(eel->m_vShotTarget.x, 0.0f, 1e-4f);
  EXPECT_NEAR(eel->m_vShotTarget.y, 0.0f, 1e-4f);
  EXPECT_NEAR(eel->m_vShotTarget.z, 30.0f, 1e-4f);
  EXPECT_LE(eel->m_fartick, 0);
  EXPECT_EQ(eel->m_ltcnt, 0);
  EXPECT_TRUE(Marked("rockfalls"));
  Frame();
  EXPECT_EQ(eel->m_ltcnt, 1);  // the first bolt frame, next frame
}

TEST_F(Eel, PlayerOffThePathsEndsKeepTheEelOnTheirLines) {
  struct Case {
    float pz;
    int node;
  };
  const Case cases[] = {{-10, 0}, {200, 28}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.pz);
    Canyon c = Paths3();
    c.eelProps = Prop("m_ChargeDist", "real 0");
    c.pz = k.pz;
    Start(c);
    EXPECT_EQ(eel->m_CurNode, k.node);
    Run(39);
    EXPECT_EQ(eel->m_CurNode, k.node);
    EXPECT_NEAR(actor->m_Pos.x, 0.0f, 1e-3f);
    EXPECT_NEAR(actor->m_Pos.y, 0.0f, 1e-3f);
    if (k.pz < 0)
      EXPECT_LT(actor->m_Pos.z, -5.0f);
    else
      EXPECT_GT(actor->m_Pos.z, 150.0f);
    vkGame.Stop();
  }
}

TEST_F(Eel, CryOnGeneratorBitsEvery32TicksPainOnPowerSonar) {
  Canyon c = Paths3();
  c.eelProps = Prop("m_ChargeDist", "real 0") + Prop("m_idCry", "id 80");
  c.rest = "  child VKSound 80\n    flags 0x12\n    prop VKSound.m_Range real 10000\n  end\n";
  Start(c);
  VKSoundSystem *saved = vkSoundSystem;
  PlacedSoundLog log;
  vkSoundSystem = &log;
  // The cry draws first in its frame: one chance in eight, bits 16-18 of
  // the generator word after the draw.
  int want = 0;
  for (int t = 2; t <= 1600; t++) {
    if (t % 32 == 0) want += (((__vkrnd * 214013u + 2531011u) >> 16) & 7u) == 0;
    Frame();
  }
  EXPECT_EQ((int)log.log.size(), want);
  EXPECT_GT(want, 0);
  vkGame.Stop();
  // The pain sound: a power sonar while not in pain, and the end of the act.
  c.eelProps = Prop("m_ChargeDist", "real 0") + Prop("m_idPain", "id 80");
  Start(c);
  vkSoundSystem = &log;
  log.log.clear();
  float w[TRSONR_WORDS] = {};
  w[TRSONR_POWER] = 2;
  VKArgSetInt(w[TRSONR_TYPE], 1);
  actor->Message(TRMSG_SONR, w);
  actor->Message(TRMSG_SONR, w);
  EXPECT_EQ(log.log.size(), 1u);
  eel->Deactivate(0);
  EXPECT_EQ(log.log.size(), 2u);
  vkSoundSystem = saved;
}

// A bolt that misses (the player stepped 5 aside in its last frame of
// flight) hurts nothing and ends "m_SphereRadWithin" (25) from the head
// along its aim.
TEST_F(Eel, AMissedBoltEndsAtItsRange) {
  Canyon c = Paths3();
  c.eelProps = Prop("m_ChargeDist", "real 0");
  Start(c);
  for (int f = 0; f < 400 && eel->m_fartick != 1; f++) Frame();
  ASSERT_EQ(eel->m_fartick, 1);
  const VKVect aim = eel->m_vShotTarget;
  player->mtx.m_Value.t.x += 5;
  player->InvalidatePos(0);
  g_sent.clear();
  Frame();
  ASSERT_EQ(eel->m_fartick, 0);
  EXPECT_TRUE(Of(TRMSG_DAMG).empty());
  const VKVect end = eel->m_vShotTarget - eel->m_vNose;
  EXPECT_NEAR(end.GetLength(), 25.0f, 1e-3f);
  EXPECT_TRUE(Close3(TRUnitW0(end), TRUnitW0(aim - eel->m_vNose), 1e-4f));
}

// The shared shake counter lifts the camera point by r on odd counts and
// lowers it on even ones, r = 0.1 + 0.05 x the frame's draw.
TEST_F(Eel, ShakeMovesTheCameraPointUpAndDown) {
  Canyon c = Paths3();
  c.eelProps = Prop("m_ChargeDist", "real 0");
  Start(c);
  Run(3);
  auto *carrier = Obj<VKBrick>(4);
  trShakeCam = 2;
  for (const int left : {1, 0}) {
    SCOPED_TRACE(left);
    uint32_t word = 2024u + (uint32_t)left;
    __vkrnd = word;
    Frame();
    word = word * 214013u + 2531011u;
    ASSERT_EQ(__vkrnd, word);  // the frame's only draw
    EXPECT_EQ(trShakeCam, left);
    const float r = (float)((word >> 16) & 0x7FFF) / 32768.0f * 0.05f + 0.1f;
    VKVect want{eel->m_camx * 6, left ? 1.4f + r : 1.4f - r, -3.5f + eel->m_speedT * 0.3f, 0};
    actor->GetAbsMatrix().Trf(want, want);
    EXPECT_TRUE(Close3(carrier->GetAbsMatrix().t, want, 2e-3f));
  }
}

}  // namespace eel_test
}  // namespace
