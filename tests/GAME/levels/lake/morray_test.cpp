// The lake's moray: the reach test's strict bounds; the lunge, catch, the
// ten-frame pull and the pin, the pull-back and 'DIEM' every frame; the
// look-around and its pull-backs; the ray guard with the whirl and the
// lunge held while m_timer is above 0; the jaws; the sonar request; the
// mouth sphere; the short body refused.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GAME/core/gamemsg.h"
#include "GAME/gametest.h"
#include "GAME/levels/lake/morray.h"
#include "GAME/player/player.h"
#include "GAME/tracelines.h"
#include "VK/vkgame.h"
#include "VK/vkprim.h"
#include "VK/vkskel.h"
#include "support/testutil.h"

namespace {
namespace morray_test {

namespace {

std::string N(float v) { return std::to_string(v); }
std::string I(int v) { return std::to_string(v); }

struct Hole {
  int bones = 40;
  float px = 0, py = 0, pz = 20;  // the player
  float rayX = 200, rayY = 10;     // the ray's sprite (x, y; z -36, level with the body's origin)
  int jaw1 = 38, jaw2 = 39;
  bool ray = true;
  float vBack = 1;
};

std::string Prop(const std::string &cls, const std::string &rest) { return "      prop " + cls + "." + rest + "\n"; }

// The player 10/11; the hole 20 at the origin (its mouth there, axis +Z)
// with the body 22 (a chain of one-unit bones along +Z, 36 down, its jaw
// bones 38 and 39, a mouth sphere) carrying the moray 21; the requested
// watch acts 61..65 on 60 (inactive); the whirl 73; the ray reference 70
// with its mover 71 (inactive) whose sprite is 72.
std::string HoleLevel(const Hole &h) {
  std::string moray = "    act TRMorray 21\n      flags 0x2\n" + Prop("TRTongueAct", "m_NyelvID id 22") +
                      Prop("TRTongueAct", "m_VillaCsont1 int " + I(h.jaw1)) +
                      Prop("TRTongueAct", "m_VillaCsont2 int " + I(h.jaw2)) +
                      Prop("TRTongueAct", "m_TongueMaxZ real -10") + Prop("TRTongueAct", "m_MouthZ real 0") +
                      Prop("TRTongueAct", "m_BoneNum int " + I(std::min(h.bones, 40))) +
                      Prop("TRTongueAct", "m_vBack real " + N(h.vBack)) +
                      Prop("TRTongueAct", "m_CatchDistance real 3") +
                      Prop("TRMorray", "m_Manta id " + std::string(h.ray ? "70" : "0")) +
                      Prop("TRMorray", "m_Whirl id 73") + Prop("TRMorray", "m_OnLookAround id 61") +
                      Prop("TRMorray", "m_OnTryToCatch id 62") + Prop("TRMorray", "m_OnCatch id 63") +
                      Prop("TRMorray", "m_OnGoBack id 64") + Prop("TRMorray", "m_OnSonar id 65") + "    end\n";
  std::string watches;
  for (int id = 61; id <= 65; id++) watches += "    act VKTestWatch " + I(id) + "\n      flags 0x0\n    end\n";
  return "texture skin solid size 8 8 color 0.4 0.5 0.2\nmaterial eel texture skin\n"
         "mesh eel chain bones " + I(h.bones) + " length 1 material eel\n"
         "skeleton eel chain bones " + I(h.bones) + " length 1 keys 2\n"
         "world VKWorld 1\n  flags 0x12\n"
         "  child TRActor 10\n    flags 0x812\n    prop VKBrick.mtx at " + N(h.px) + " " + N(h.py) + " " + N(h.pz) +
         "\n    act VKTestStandIn 11\n      flags 0x2\n    end\n  end\n"
         "  child VKBrick 20\n    flags 0x12\n"
         "    child VKSkeletonModel 22\n      flags 0x812\n      prop VKBrick.mtx at 0 0 -36\n"
         "      prop VKModel.m_3dModelID resource GMDL \"eel\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"eel\" \"\"\n"
         "      prim VKPrimSphere\n        prop VKPrimSphere.r real 0.5\n      end\n" +
         moray + "    end\n  end\n"
         "  child VKBrick 60\n    flags 0x12\n" + watches + "  end\n"
         "  child VKBrick 73\n    flags 0x12\n  end\n"
         "  child TRRayReference 70\n    flags 0x12\n    act TRRayMove 71\n      flags 0x0\n" +
         Prop("TRRayMove", "m_SpriteID id 72") + "    end\n  end\n"
         "  child VKBrick 72\n    flags 0x12\n    prop VKBrick.mtx at " + N(h.rayX) + " " + N(h.rayY) + " -36\n  end\n"
         "end\n";
}

VKVect Pos(const VKMatrix &m) { return VKVect{m.t.x, m.t.y, m.t.z, 0}; }

class LakeMoray : public TraceLinesGame {
 protected:
  TRMorray *act = nullptr;
  VKSkeletonModel *model = nullptr;
  VKBrick *player = nullptr;
  void Start(const Hole &h) {
    PlayNext(HoleLevel(h));
    act = Obj<TRMorray>(21);
    model = Obj<VKSkeletonModel>(22);
    player = Obj<VKBrick>(10);
    ASSERT_TRUE(act && model && player);
    trace.clear();
  }
  void PlayerAt(float x, float y, float z) {
    player->mtx.m_Value.t = VKVect{x, y, z, 1};
    player->InvalidatePos(0);
  }
  void Place(int id, float x, float y, float z) {
    VKBrick *b = Obj<VKBrick>(id);
    b->mtx.m_Value.t = VKVect{x, y, z, 1};
    b->InvalidatePos(0);
  }
  bool Requested(int id) { return Obj<VKAct>(id)->IsOnFlag(0x2) != 0; }
  // Frames until the phase is `phase` (at most `limit`); the frames taken.
  int Until(int phase, int limit = 600) {
    for (int f = 1; f <= limit; f++) {
      Frame();
      if (act->m_Phase == phase) return f;
    }
    return -1;
  }
  VKVect HoldPoint() {
    VKVect h;
    for (int b : {32, 34, 35, 36}) h += Pos(model->m_pBones[b].m_mGlobal);
    h = h * 0.25f;
    model->GetAbsMatrix().Trf(h, h);
    h.w = 0;
    return h;
  }
};

}  // namespace

TEST_F(Game, MorrayRegistersItsPropertiesAfterTheTongues) {
  const std::vector<std::string> names = {"m_Manta",  "m_Manta2",  "m_Whirl",  "m_OnLookAround",
                                          "m_OnTryToCatch", "m_OnCatch", "m_OnGoBack", "m_OnSonar"};
  const std::vector<VKPropInfo *> order = PropsOf(&TRMorrayFactoryInstance);
  ASSERT_EQ(order.size(), names.size());
  for (size_t i = 0; i < order.size(); i++) {
    EXPECT_EQ(order[i]->m_szName, names[i]);
    EXPECT_EQ(order[i]->m_pPropClass->GetClassName(), std::string("VKPropID"));
  }
  EXPECT_EQ(TRMorrayFactoryInstance.GetBase(), &TRTongueActFactoryInstance);
}

// In front within 30 is 1; 30 .. 35 exclusive is 2; beyond 35 is 3; the
// bounds themselves, behind the mouth or off the cone within 30 give 0.
TEST_F(LakeMoray, ReachBoundsAreStrict) {
  struct Case {
    float x, y, z;
    int want;
  } cases[] = {
      {0, 0, 20, 1},  {0, 0, 29.9f, 1}, {0, 0, 30, 0},  {0, 0, 32, 2},   {0, 0, 35, 0},
      {0, 0, 35.1f, 3}, {0, 0, -10, 0}, {0, 0, -32, 2}, {10.5f, 0, 10, 0}, {0, 9.5f, 10, 1},
      {0, -10.5f, 10, 0}, {31, 0, 0, 2},
  };
  Hole h;
  h.pz = 100;
  Start(h);
  Frame();
  for (const Case &c : cases) {
    PlayerAt(c.x, c.y, c.z);
    EXPECT_EQ(act->ZuvoReach(), c.want) << c.x << " " << c.y << " " << c.z;
  }
}

// A player in front within 30: the lunge (requested), the catch, ten frames
// of pulling him in (the first leaves him where he is), pinned from the
// eleventh at the hold point while the mouth closes and the body goes back,
// then 'DIEM' every frame.
TEST_F(LakeMoray, LungesCatchesPullsTenFramesPinsAndKills) {
  Start(Hole{});
  Frame();
  EXPECT_EQ(act->m_Phase, TRMorray::LUNGE);
  EXPECT_TRUE(Requested(62));
  EXPECT_EQ(Count("state frame 1 TRMorray 21 m_Phase 0 -> 1"), 1);
  const int caught = Until(TRMorray::HOLD, 60);
  ASSERT_GT(caught, 0);
  EXPECT_TRUE(Requested(63));
  EXPECT_EQ(act->m_timer, 0);
  const float startZ = act->m_TongueStartZ;
  EXPECT_EQ(startZ, -36.0f);
  std::vector<VKVect> at;
  for (int f = 1; f <= 10; f++) {
    const VKVect before = Pos(player->mtx.m_Value);
    const VKVect h = HoldPoint();
    Frame();
    const VKVect want = before + (h - before) * ((float)(f - 1) * 0.1f);
    const VKVect now = Pos(player->mtx.m_Value);
    EXPECT_NEAR(now.x, want.x, 1e-4f) << f;
    EXPECT_NEAR(now.y, want.y, 1e-4f) << f;
    EXPECT_NEAR(now.z, want.z, 1e-4f) << f;
    EXPECT_EQ(act->m_timer, f);
  }
  const int mouthBefore = act->m_SzajCounter;
  int dies = 0, first = -1;
  for (int f = 11; f <= 60; f++) {
    const VKVect h = HoldPoint();
    Take();
    Frame();
    const std::string t = Take();
    const VKVect now = Pos(player->mtx.m_Value);
    ASSERT_NEAR((now - h).GetLength(), 0.0f, 1e-4f) << f;  // pinned at this frame's hold point
    const int d = testutil::count_of(t, "'DIEM' to 10");
    ASSERT_LE(d, 1);
    if (d && first < 0) first = f;
    if (first > 0) {
      EXPECT_EQ(d, 1) << f;
    }
    dies += d;
  }
  EXPECT_GT(first, 11);
  EXPECT_GT(dies, 10);
  EXPECT_EQ(model->mtx.m_Value.t.z, startZ);
  EXPECT_EQ(act->m_SzajCounter, std::max(0, mouthBefore - 50));
  EXPECT_EQ(act->m_Phase, TRMorray::HOLD);
  // The player's axes were eased onto the world's.
  EXPECT_NEAR(player->mtx.m_Value.vz.z, 1.0f, 1e-4f);
  EXPECT_NEAR(player->mtx.m_Value.vy.y, 1.0f, 1e-4f);
}

// The hold eases the player's axes: f = (1 - Zz/2) x 0.2 toward Z and Y of
// the world, Z normalised, X = Y x Z normalised, Y = Z x X.
TEST_F(LakeMoray, HoldEasesThePlayersAxes) {
  Hole hole;
  hole.pz = 100;
  Start(hole);
  Frame();
  act->m_Phase = TRMorray::HOLD;
  act->m_timer = 0;
  VKMatrix &m = player->mtx.m_Value;
  m.vx = VKVect{0, 0, -1, 0};
  m.vy = VKVect{0, 1, 0, 0};
  m.vz = VKVect{1, 0, 0, 0};
  Frame();
  const float f = 0.2f;  // Zz is 0
  VKVect z{1 - f, 0, f, 0};
  z.Normalize();
  EXPECT_NEAR(m.vz.x, z.x, 1e-6f);
  EXPECT_NEAR(m.vz.z, z.z, 1e-6f);
  EXPECT_NEAR(m.vy.y, 1.0f, 1e-6f);
  EXPECT_NEAR(m.vx.x, z.z, 1e-6f);
  EXPECT_NEAR(m.vx.z, -z.x, 1e-6f);
}

// Out of reach and beyond 35 for 121 frames it looks around; the slow
// reach gives up after 41 steps and pulls back with the counter at -100;
// a player coming within 35 during the look pulls it back with 11.
TEST_F(LakeMoray, LooksAroundAndPullsBack) {
  Hole h;
  h.pz = 60;
  Start(h);
  EXPECT_EQ(Until(TRMorray::LOOK), 121);
  EXPECT_TRUE(Requested(61));
  EXPECT_EQ(Until(TRMorray::BACK), 41);
  EXPECT_EQ(act->m_timer, -100);
  EXPECT_TRUE(Requested(64));
  ASSERT_GT(Until(TRMorray::WAIT), 0);
  const int again = Until(TRMorray::LOOK, 400);
  EXPECT_GE(again, 200);
  PlayerAt(0, 0, 33);
  Frame();
  EXPECT_EQ(act->m_Phase, TRMorray::BACK);
  EXPECT_EQ(act->m_timer, 11);
}

// The ray guard: the whirl goes off while the ray's sprite is above the
// player within a horizontal 20 of the moray, on again when it leaves; no
// lunge while m_timer is above 0, a lunge at 0; any answer of the lunge
// pulls back.
TEST_F(LakeMoray, GuardingRayStopsTheWhirlAndHoldsTheLunge) {
  Hole h;
  h.pz = 40;  // out of reach
  h.rayX = 15;
  Start(h);
  Frame();
  EXPECT_EQ(act->m_Manta, 1);
  EXPECT_EQ(Obj<VKBrick>(73)->IsOnFlag(0x2), 0);
  act->m_timer = 11;
  PlayerAt(0, 0, 20);
  for (int i = 0; i < 30; i++) {
    Frame();
    ASSERT_EQ(act->m_Phase, TRMorray::WAIT) << i;
  }
  EXPECT_EQ(act->m_timer, 41);
  act->m_timer = 0;
  Frame();
  EXPECT_EQ(act->m_Phase, TRMorray::LUNGE);
  EXPECT_EQ(Until(TRMorray::BACK, 60), 5);  // the first answer other than 0: close, at 5.5
  // The ray leaves: the whirl is on again.
  Place(72, 15, -10, -36);  // below the player
  Frame();
  EXPECT_EQ(act->m_Manta, 0);
  EXPECT_NE(Obj<VKBrick>(73)->IsOnFlag(0x2), 0);
  ASSERT_GT(Until(TRMorray::WAIT), 0);
  PlayerAt(0, 0, 100);  // out of reach: the body stays in
  const float oz = model->GetAbsMatrix().t.z;
  Place(72, 20.1f, 10, oz);  // above, but 20.1 from the owner
  Frame();
  EXPECT_EQ(act->m_Manta, 0);
  Place(72, 19.9f, 10, oz);
  Frame();
  EXPECT_EQ(act->m_Manta, 1);
}

// Without a ray object, or with a ray reference that carries no mover, or
// with the player above the ray, nothing guards.
TEST_F(LakeMoray, NoGuardWithoutARayBelowIt) {
  Hole h;
  h.ray = false;
  h.rayX = 0;
  h.pz = 40;
  Start(h);
  Frame();
  EXPECT_EQ(act->m_Manta, 0);
  Hole above;
  above.rayX = 0;
  above.rayY = -5;
  above.pz = 40;
  Start(above);
  Frame();
  EXPECT_EQ(act->m_Manta, 0);
}

// The jaws: 30 steps of 0.01 open, then the state 1; closing back down.
TEST_F(LakeMoray, JawsOpenAndCloseInThirtySteps) {
  Hole h;
  h.pz = 100;
  Start(h);
  Frame();
  VKQuaternion &j1 = model->m_pBones[38].m_qLocal, &j2 = model->m_pBones[39].m_qLocal;
  j1 = j2 = VKQuaternion{};
  for (int i = 1; i <= 30; i++) ASSERT_EQ(act->SzajNyit(), 0) << i;
  EXPECT_EQ(act->m_SzajCounter, 30);
  EXPECT_EQ(act->m_SzajState, 0);
  EXPECT_EQ(act->SzajNyit(), 1);
  EXPECT_EQ(act->m_SzajState, 1);
  EXPECT_GT(j1.x, 0.29f);
  EXPECT_LT(j2.x, -0.29f);
  for (int i = 1; i <= 20; i++) ASSERT_EQ(act->SzajZar(10), 0) << i;
  EXPECT_EQ(act->SzajZar(10), 1);
  EXPECT_EQ(act->m_SzajState, 0);
  EXPECT_EQ(act->m_SzajCounter, 10);
  for (int i = 1; i <= 10; i++) ASSERT_EQ(act->SzajZar(0), 0);
  EXPECT_NEAR(j1.x, 0.0f, 1e-5f);
  EXPECT_NEAR(j2.x, 0.0f, 1e-5f);
}

// Every sonar hit on the body requests "m_OnSonar"; every message is
// answered 0.
TEST_F(LakeMoray, SonarRequestsEveryTime) {
  Hole h;
  h.pz = 60;
  Start(h);
  Frame();
  EXPECT_EQ(TRSend(model, TRMSG_SONR), 0);
  EXPECT_TRUE(Requested(65));
  Obj<VKAct>(65)->Deactivate(1);
  EXPECT_EQ(TRSend(model, TRMSG_SONR), 0);
  EXPECT_TRUE(Requested(65));
  Obj<VKAct>(65)->Deactivate(1);
  EXPECT_EQ(TRSend(model, TRMSG_DAMG), 0);
  EXPECT_FALSE(Requested(65));
}

// The first primitive's centre sits between the jaws (model space).
TEST_F(LakeMoray, MouthSphereFollowsTheJaws) {
  Start(Hole{});
  for (int i = 0; i < 5; i++) Frame();
  auto *s = static_cast<VKPrimSphere *>(model->GetFirstPrim());
  ASSERT_EQ(act->m_pSphere, s);
  VKVect mid = (Pos(model->m_pBones[38].m_mGlobal) + Pos(model->m_pBones[39].m_mGlobal)) * 0.5f;
  // The sphere was placed before this frame's skeleton update.
  VKVect c = s->c;
  EXPECT_NEAR(c.z, mid.z, 0.5f);
  EXPECT_GT(c.z, 30.0f);
}

// A body shorter than 37 bones refuses the moray.
TEST_F(LakeMoray, ShortBodyRefused) {
  Hole h;
  h.bones = 36;
  h.jaw1 = 34;
  h.jaw2 = 35;
  Start(h);
  Frame();
  EXPECT_EQ(Count("game: TRMorray 21: a body of 36 bones, fewer than 37: deactivated"), 1);
  EXPECT_EQ((VKSkeletonModel *)act->m_pNyelv, nullptr);
  EXPECT_FALSE(model->IsAnimating());
  for (int i = 0; i < 3; i++) Frame();
  EXPECT_EQ(player->mtx.m_Value.t.z, 20.0f);
}

}  // namespace morray_test
}  // namespace
