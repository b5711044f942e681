// The tongue act: the one-wrap angle fold; activation (start position,
// straight bones, skinned mesh) and its refusals; a reach's answers and
// their boundaries (catch strictly under the catch distance, close strictly
// under 6, given up on the 41st step); the slide with its two clamps; the
// bend of the first bone outside the mouth and its pi/4 limits; the tip's
// correction once it passed the player; the pull-back's compounding ease,
// its end and its stuck forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "GAME/gametest.h"
#include "GAME/levels/lake/tongue.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkmesh.h"
#include "VK/vkskel.h"
#include "support/testutil.h"

namespace {
namespace tongue_test {

namespace {

std::string N(float v) { return std::to_string(v); }
std::string I(int v) { return std::to_string(v); }

struct Rig {
  int bones = 10;        // a chain one unit a bone along +Z
  float modelZ = 0;      // the tongue model's local Z
  std::string nyelv = "id 22";
  int fork1 = 8, fork2 = 9, boneNum = 10;
  float maxZ = 20, mouthZ = 4, vBack = 0.5f, catchDist = 2;
};

std::string Prop(const std::string &name, const std::string &value) {
  return "      prop TRTongueAct." + name + " " + value + "\n";
}

// The player 10/11 far away, the tongue's holder 20 with the act 21, the
// tongue model 22 below it, and a plain brick 30.
std::string TongueLevel(const Rig &s) {
  return "texture skin solid size 8 8 color 0.8 0.25 0.25\nmaterial tongue texture skin\n"
         "mesh tongue chain bones " + I(s.bones) + " length 1 material tongue\n"
         "skeleton tongue chain bones " + I(s.bones) + " length 1 keys 2\n"
         "world VKWorld 1\n  flags 0x12\n"
         "  child TRActor 10\n    flags 0x812\n    prop VKBrick.mtx at 100 0 0\n"
         "    act VKTestStandIn 11\n      flags 0x2\n    end\n  end\n"
         "  child VKBrick 20\n    flags 0x12\n"
         "    act TRTongueAct 21\n      flags 0x2\n" + Prop("m_NyelvID", s.nyelv) +
         Prop("m_VillaCsont1", "int " + I(s.fork1)) + Prop("m_VillaCsont2", "int " + I(s.fork2)) +
         Prop("m_TongueMaxZ", "real " + N(s.maxZ)) + Prop("m_MouthZ", "real " + N(s.mouthZ)) +
         Prop("m_BoneNum", "int " + I(s.boneNum)) + Prop("m_vBack", "real " + N(s.vBack)) +
         Prop("m_CatchDistance", "real " + N(s.catchDist)) + "    end\n"
         "    child VKSkeletonModel 22\n      flags 0x812\n      prop VKBrick.mtx at 0 0 " + N(s.modelZ) + "\n"
         "      prop VKModel.m_3dModelID resource GMDL \"tongue\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"tongue\" \"\"\n    end\n  end\n"
         "  child VKBrick 30\n    flags 0x12\n  end\n"
         "end\n";
}

VKQuaternion Turn(float x, float y, float z) { return VKQuaternion(VKVect{x, y, z, 0}); }

void ExpectQuat(const VKQuaternion &q, const VKQuaternion &e, const std::string &what) {
  EXPECT_NEAR(q.x, e.x, 1e-6f) << what;
  EXPECT_NEAR(q.y, e.y, 1e-6f) << what;
  EXPECT_NEAR(q.z, e.z, 1e-6f) << what;
  EXPECT_NEAR(q.w, e.w, 1e-6f) << what;
}

class Tongue : public TracedGame {
 protected:
  TRTongueAct *act = nullptr;
  VKSkeletonModel *model = nullptr;
  VKBrick *player = nullptr;
  std::string trace;
  void Start(const Rig &s) {
    PlayNext(TongueLevel(s));
    act = Obj<TRTongueAct>(21);
    model = Obj<VKSkeletonModel>(22);
    player = Obj<VKBrick>(10);
    ASSERT_TRUE(act && model && player);
    Frame();
    trace = Take();
  }
  // The player's local position (the tongue reads nothing else of it).
  void PlayerAt(float x, float y, float z) {
    player->mtx.m_Value.t = VKVect{x, y, z, 1};
    player->InvalidatePos(0);
  }
  VKQuaternion &Rot(int bone) { return model->m_pBones[bone].m_qLocal; }
  float LocalZ() { return model->mtx.m_Value.t.z; }
  void ExpectStraight(int from, int to, const std::string &what) {
    for (int b = from; b <= to; b++) ExpectQuat(Rot(b), VKQuaternion{}, what + " bone " + I(b));
  }
};

}  // namespace

TEST(TongueLimitAng, FoldsOnceWithItsOwnPi) {
  struct Case {
    float a, want;
  } cases[] = {
      {3.2f, 3.2f - 6.28319f}, {7.0f, 7.0f - 6.28319f}, {-3.2f, -3.2f + 6.28319f}, {-7.0f, -7.0f + 6.28319f},
      {3.14159f, 3.14159f},    {-3.14159f, -3.14159f},  {3.1416f, 3.1416f - 6.28319f}, {1.0f, 1.0f},
      {0.0f, 0.0f},            {13.0f, 13.0f - 6.28319f},
  };
  for (const Case &c : cases) EXPECT_EQ(TRTongueAct::LimitAng(c.a), c.want) << c.a;
  EXPECT_NEAR(TRTongueAct::LimitAng(7.0f), 0.71681f, 1e-5f);
}

TEST_F(Game, TongueRegistersItsPropertiesInOrder) {
  const std::vector<std::string> names = {"m_NyelvID", "m_VillaCsont1", "m_VillaCsont2", "m_TongueMaxZ",
                                          "m_MouthZ",  "m_BoneNum",     "m_vBack",       "m_CatchDistance"};
  const std::vector<std::string> kinds = {"VKPropID",   "VKPropInt", "VKPropInt",  "VKPropReal",
                                          "VKPropReal", "VKPropInt", "VKPropReal", "VKPropReal"};
  const std::vector<VKPropInfo *> order = PropsOf(&TRTongueActFactoryInstance);
  ASSERT_EQ(order.size(), names.size());
  for (size_t i = 0; i < order.size(); i++) {
    EXPECT_EQ(order[i]->m_szName, names[i]);
    EXPECT_EQ(order[i]->m_pPropClass->GetClassName(), kinds[i]);
  }
  TRTongueActProps t;
  EXPECT_EQ((int32_t)t.m_NyelvID + t.m_VillaCsont1 + t.m_VillaCsont2 + t.m_BoneNum, 0);
  EXPECT_EQ((float)t.m_TongueMaxZ + t.m_MouthZ + t.m_vBack + t.m_CatchDistance, 0.0f);
}

// Activation: the start position is the model's local Z, the key state is
// cleared, the tongue bones are straight, the mesh is marked skinned and
// its vertices written; deactivation ends the skinning.
TEST_F(Tongue, ActivationStartsStraightAtTheModelsPlace) {
  Rig s;
  s.modelZ = -3;
  Start(s);
  ASSERT_EQ((VKSkeletonModel *)act->m_pNyelv, model);
  EXPECT_EQ(act->m_TongueStartZ, -3.0f);
  EXPECT_EQ(act->m_Phase + act->m_timer + act->m_InitCorr, 0);
  EXPECT_EQ(act->m_QuatInterpolate, 0.0f);
  EXPECT_EQ(model->m_npKey2, 0);
  EXPECT_EQ(model->m_rpFract, 0.0f);
  EXPECT_TRUE(model->IsAnimating());
  EXPECT_NE(model->GetMesh()->m_pHwAddr & VKMTYP_SKINNED, 0);
  ExpectStraight(0, 9, "activation");
  EXPECT_NEAR(model->m_pBones[9].m_mGlobal.t.z, 9.0f, 1e-6f);
  EXPECT_EQ(testutil::count_of(trace, "TRTongueAct"), 0);
  act->Deactivate(0);
  EXPECT_FALSE(model->IsAnimating());
}

// What the act cannot work with refuses it with one line; its steps then
// do nothing.
TEST_F(Tongue, RefusesWithoutASkeletalModelOrWithBonesOutsideIt) {
  struct Case {
    const char *name;
    std::string nyelv;
    int fork1, fork2, boneNum;
    const char *why;
  } cases[] = {
      {"no id", "id 0", 8, 9, 10, "m_NyelvID names no skeletal model"},
      {"plain brick", "id 30", 8, 9, 10, "m_NyelvID names no skeletal model"},
      {"too many bones", "id 22", 8, 9, 11, "bones 11, fork bones 8 and 9 outside the tongue's 10 bones"},
      {"negative bones", "id 22", 8, 9, -1, "bones -1, fork bones 8 and 9 outside the tongue's 10 bones"},
      {"fork bone past the end", "id 22", 8, 10, 10, "bones 10, fork bones 8 and 10 outside the tongue's 10 bones"},
      {"negative fork bone", "id 22", -1, 9, 10, "bones 10, fork bones -1 and 9 outside the tongue's 10 bones"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Rig s;
    s.nyelv = c.nyelv;
    s.fork1 = c.fork1;
    s.fork2 = c.fork2;
    s.boneNum = c.boneNum;
    Start(s);
    EXPECT_EQ(testutil::count_of(trace, std::string("game: TRTongueAct 21: ") + c.why + ": deactivated"), 1) << trace;
    EXPECT_EQ((VKSkeletonModel *)act->m_pNyelv, nullptr);
    EXPECT_EQ(act->IsOnFlag(VKF_ACTIVE), 0);
    PlayerAt(0, 0, 9.5f);
    EXPECT_EQ(act->TongueCatch(1), 0);
    EXPECT_EQ(act->TongueBack(), 0);
    act->UpdateSkeleton();
    EXPECT_EQ(act->m_timer, 0);
  }
}

// The answer by the distance from the fork midpoint (0 0 8.5 here), taken
// before the slide: under the catch distance 1, under 6 3, else 0; the
// boundaries are strict. A catch ends the reach.
TEST_F(Tongue, AnswersByDistanceWithStrictBounds) {
  struct Case {
    float x;
    int want;
  } cases[] = {{0.5f, 1}, {1.99f, 1}, {2.0f, 3}, {5.99f, 3}, {6.0f, 0}, {10.0f, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.x);
    Start(Rig{});
    PlayerAt(c.x, 0, 8.5f);
    EXPECT_EQ(act->TongueCatch(1), c.want);
    EXPECT_EQ(act->m_timer, c.want == 1 ? 0 : 1);
    EXPECT_EQ(act->m_InitCorr, c.want == 1 ? 0 : 1);
  }
}

// The 41st step without a catch gives up and clears the reach; a preset
// counter (the derived act's) shortens it; the next reach starts afresh.
TEST_F(Tongue, GivesUpOnTheFortyFirstStep) {
  Start(Rig{});
  PlayerAt(50, 0, 8.5f);
  for (int i = 1; i <= 40; i++) ASSERT_EQ(act->TongueCatch(i % 2), 0) << i;
  EXPECT_EQ(act->m_timer, 40);
  EXPECT_EQ(act->TongueCatch(1), 2);
  EXPECT_EQ(act->m_timer, 0);
  EXPECT_EQ(act->m_InitCorr, 0);
  EXPECT_EQ(act->TongueCatch(1), 0);
  EXPECT_EQ(act->m_timer, 1);
  act->m_timer = 39;
  EXPECT_EQ(act->TongueCatch(1), 0);
  EXPECT_EQ(act->TongueCatch(1), 2);
  // Close is answered before the count: a player within 6 is never given up on.
  act->m_timer = 60;
  PlayerAt(3, 0, 8.5f);
  EXPECT_EQ(act->TongueCatch(1), 3);
  EXPECT_EQ(act->m_timer, 61);
}

// The slide: (P - Mw) . Z times 0.25 fast, over 6 slow, kept at least at
// the start, then at most at m_TongueMaxZ (so a maximum below the start
// wins).
TEST_F(Tongue, SlidesAlongItsAxisWithinStartAndMaximum) {
  struct Case {
    const char *name;
    float maxZ, playerZ;
    int speed;
    float want;
  } cases[] = {
      {"fast", 20, 5.5f + 4, 1, -3 + 1.0f},
      {"slow", 20, 5.5f + 4, 0, -3 + 4.0f / 6.0f},
      {"slow with 2", 20, 5.5f + 4, 2, -3 + 4.0f / 6.0f},
      {"behind the start", 20, 0, 1, -3},
      {"at most the maximum", -2.5f, 5.5f + 40, 1, -2.5f},
      {"maximum below the start", -5, 5.5f + 4, 1, -5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Rig s;
    s.modelZ = -3;
    s.maxZ = c.maxZ;
    s.mouthZ = 100;  // nothing bends
    Start(s);
    PlayerAt(0, 0, c.playerZ);
    act->TongueCatch(c.speed);
    EXPECT_NEAR(LocalZ(), c.want, 1e-5f);
    EXPECT_NEAR(model->GetAbsMatrix().t.z, c.want, 1e-5f);  // marked out of date
  }
}

// The first bone at or past the mouth turns toward the player, about X by
// the player's height and about Y by his side offset, divided among the
// bones from it to the tip; the other bones keep still.
TEST_F(Tongue, BendsTheFirstBoneOutsideTheMouth) {
  struct Case {
    const char *name;
    float mouthZ, px, py;
    int speed, bone;
    VKQuaternion want;
  } cases[] = {
      {"side, fast", 4, 3, 0, 1, 4, Turn(0, -3 * 0.04f / 6, 0)},
      {"side, slow", 4, 3, 0, 0, 4, Turn(0, -3 * 0.005f / 6, 0)},
      {"up, fast", 4, 0, 3, 1, 4, Turn(3 * 0.04f / 6, 0, 0)},
      {"both, mouth at 6.5", 6.5f, -1, 2, 1, 7, Turn(0, 1 * 0.04f / 3, 0) * Turn(2 * 0.04f / 3, 0, 0)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Rig s;
    s.mouthZ = c.mouthZ;
    Start(s);
    PlayerAt(c.px, c.py, 8.5f);
    act->TongueCatch(c.speed);
    ExpectQuat(Rot(c.bone), c.want, "bent bone");
    ExpectStraight(0, c.bone - 1, "inside");
    ExpectStraight(c.bone + 1, 9, "outside");
  }
}

// The bend about an axis needs the Euler angles of the bone and the one
// before it to differ by less than pi/4 (folded once).
TEST_F(Tongue, BendsOnlyUnderAQuarterTurnFromThePreviousBone) {
  struct Case {
    const char *name;
    float ax3, ay3, ay4;
  } cases[] = {
      {"pitch apart", 1.0f, 0, 0},
      {"pitch apart downward", -1.0f, 0, 0},
      {"heading apart", 0, 1.0f, 0},
      {"headings folded together", 0, 3.0f, -3.0f},
      {"just under", 0.78f, 0.78f, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Start(Rig{});
    // Bone 3 and 4 turned as given (their positions stay on the axis).
    model->m_pBones[3].m_mGlobal.SetRotation(c.ax3, c.ay3, 0);
    model->m_pBones[4].m_mGlobal.SetRotation(0, c.ay4, 0);
    PlayerAt(3, 1.5f, 8.5f);
    act->TongueCatch(1);
    // The up bend (1.5 over 6 bones) is there whenever the pitches are near.
    const bool pitchNear = std::fabs(c.ax3) < 0.7853982f;
    const bool headNear = std::fabs(TRTongueAct::LimitAng(c.ay3 - c.ay4)) < 0.7853982f;
    VKQuaternion want;
    if (pitchNear) want = Turn(1.5f * 0.04f / 6, 0, 0) * want;
    if (headNear) want = Turn(0, -3 * 0.04f / 6, 0) * want;
    ExpectQuat(Rot(4), want, "bone 4");
  }
}

// When the first bone outside is bone 0 it has no bone to compare with and
// does not bend; a tongue wholly inside the mouth only slides.
TEST_F(Tongue, NoBendAtBoneZeroNorWhollyInside) {
  struct Case {
    float mouthZ;
  } cases[] = {{-1.0f}, {0.0f}, {100.0f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mouthZ);
    Rig s;
    s.mouthZ = c.mouthZ;
    Start(s);
    PlayerAt(3, 2, 12.5f);
    act->TongueCatch(1);
    EXPECT_NEAR(LocalZ(), 1.0f, 1e-6f);
    ExpectStraight(0, 9, "first step");
    // Past the player sideways: the tip turns back only with a bone outside.
    PlayerAt(-3, -2, 12.5f);
    act->TongueCatch(1);
    ExpectStraight(0, 8, "second step");
    if (c.mouthZ > 50) {
      ExpectStraight(9, 9, "second step");
      EXPECT_EQ(act->m_InitCorr, 0);
    } else {
      EXPECT_NE(Rot(9).y, 0.0f);
      EXPECT_NE(Rot(9).x, 0.0f);
    }
  }
}

// The tip: the reach's first step records its pitch and heading toward the
// player (0 within 1 degree); once the player is on the other side of the
// tip the tip turns back by 0.05 of the angle, about Y for the heading,
// then about X for the pitch.
TEST_F(Tongue, TipTurnsBackOncePastThePlayer) {
  Rig s;
  s.mouthZ = 9;  // the tip itself is the first bone outside; it bends too
  Start(s);
  PlayerAt(2, 0, 9);  // beside the tip: heading -pi/2, pitch 0
  act->TongueCatch(1);
  EXPECT_EQ(act->m_InitCorr, 1);
  EXPECT_NEAR(act->m_leftright, -1.5707964f, 1e-6f);
  EXPECT_EQ(act->m_updown, 0.0f);
  const VKQuaternion bent = Rot(9);
  ExpectQuat(bent, Turn(0, -2 * 0.04f / 1, 0), "first bend");
  // The bone matrices are not recomputed between the steps here: the tip
  // still points along Z. The player crosses to the other side.
  PlayerAt(-2, 0, 9.125f);  // level with the tip, which slid out by 0.125
  act->TongueCatch(1);
  const float heading = 1.5707964f;
  VKQuaternion want = Turn(0, 2 * 0.04f / 1, 0) * bent;
  want = Turn(0, heading * 0.05f, 0) * want;
  ExpectQuat(Rot(9), want, "turned back");
  EXPECT_NEAR(act->m_leftright, -1.5707964f, 1e-6f);  // kept for the whole reach
}

TEST_F(Tongue, TipRecordsTheReachDirectionWithADeadDegree) {
  struct Case {
    float px, py, pz;
    float updown, leftright;
  } cases[] = {
      {0, 2, 9, 1.5707964f, 0},             // straight above the tip
      {-0.1f, 0, 19, 0, 0},                 // 0.57 degrees aside: none
      {0, 0.2f, 19, 0.01999733f, 0},        // 1.15 degrees up
      {-0.2f, -0.2f, 19, -0.01999334f, 0.01999733f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.px);
    Rig s;
    s.mouthZ = 9;
    s.maxZ = 0;  // no slide
    Start(s);
    PlayerAt(c.px, c.py, c.pz);
    act->TongueCatch(0);
    EXPECT_NEAR(act->m_updown, c.updown, 1e-5f);
    EXPECT_NEAR(act->m_leftright, c.leftright, 1e-5f);
  }
}

// Pulling in: the bones eased toward rest by the growing factor applied to
// their current rotation (compounding), the model back by m_vBack a step;
// at the start the bones are straightened and the answer is 1.
TEST_F(Tongue, PullsBackCompoundingUntilIn) {
  Start(Rig{});
  model->mtx.m_Value.t.z = 2;
  Rot(3) = Turn(0.3f, 0, 0);
  Rot(9) = Turn(0, -0.2f, 0.1f);
  VKQuaternion w3 = Rot(3), w9 = Rot(9);
  const VKQuaternion rest;
  float f = 0;
  for (int i = 1; i <= 4; i++) {
    ASSERT_EQ(act->TongueBack(), 0) << i;
    w3.Interpolate(rest, f);
    w9.Interpolate(rest, f);
    f += 0.5f * 0.02f;
    ExpectQuat(Rot(3), w3, "bone 3 step " + I(i));
    ExpectQuat(Rot(9), w9, "bone 9 step " + I(i));
    EXPECT_NEAR(act->m_QuatInterpolate, f, 1e-7f);
    EXPECT_NEAR(LocalZ(), 2 - 0.5f * (float)i, 1e-6f);
  }
  EXPECT_GT(Rot(3).x, 0.0f);
  EXPECT_LT(Rot(3).x, 0.3f);
  EXPECT_EQ(act->TongueBack(), 1);
  ExpectStraight(0, 9, "in");
  EXPECT_EQ(LocalZ(), 0.0f);
  EXPECT_EQ(act->m_QuatInterpolate, 0.0f);
  EXPECT_EQ(act->TongueBack(), 1);  // stays in
}

// Below the start the model is put exactly at the start.
TEST_F(Tongue, PullBackSnapsToTheStart) {
  Rig s;
  s.modelZ = 1;
  s.vBack = 0.3f;
  Start(s);
  model->mtx.m_Value.t.z = 1.2f;
  EXPECT_EQ(act->TongueBack(), 0);
  EXPECT_EQ(act->TongueBack(), 1);
  EXPECT_EQ(LocalZ(), 1.0f);
  EXPECT_NEAR(model->GetAbsMatrix().t.z, 1.0f, 1e-6f);
}

// m_vBack 0 never finishes; a factor past 1 before the model is in stops
// every change and the answer stays 0.
TEST_F(Tongue, PullBackSticks) {
  struct Case {
    float vBack, z;
    int moving;  // steps that still move
  } cases[] = {{0, 5, 1000}, {30, 1000, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.vBack);
    Rig s;
    s.vBack = c.vBack;
    Start(s);
    model->mtx.m_Value.t.z = c.z;
    Rot(5) = Turn(0.2f, 0, 0);
    for (int i = 0; i < 200; i++) ASSERT_EQ(act->TongueBack(), 0) << i;
    const int moved = std::min(c.moving, 200);
    EXPECT_NEAR(LocalZ(), c.z - c.vBack * (float)moved, 1e-3f);
    EXPECT_NEAR(act->m_QuatInterpolate, c.vBack * 0.02f * (float)moved, 1e-5f);
    if (c.vBack == 0) ExpectQuat(Rot(5), Turn(0.2f, 0, 0), "factor 0 keeps the bend");
  }
}

// The skeleton update moves the mesh's vertices with the bones and fits its
// bounding box to them.
TEST_F(Tongue, UpdateSkeletonWritesTheMeshAndItsBox) {
  Start(Rig{});
  VKMesh *mesh = model->GetMesh();
  auto spread = [&] { return std::max(mesh->m_Extent.maxx, -mesh->m_Extent.minx); };
  const float before = spread();
  Rot(4) = Turn(0, -0.5f, 0);  // the bones from 4 on swing aside by 60 degrees
  act->UpdateSkeleton();
  EXPECT_GT(std::fabs(model->m_pBones[9].m_mGlobal.t.x), 4.0f);
  EXPECT_GT(spread(), before + 4.0f);
}

}  // namespace tongue_test
}  // namespace
