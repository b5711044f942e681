// The fish school: the formation drawn at activation (slots, speeds, the
// hidden model and its render bit, the inner model), the leader's bounds,
// fleeing from the player and the feared bricks (the leader from the last
// near one, a follower from the first), reshuffles of the slot entries,
// eating by a charging player with an empty mouth (one fish a frame, the
// copy, 23 and 'HEAL', the sound, the eaten fish back at the leader), and
// the refusals.
#include "GAME/creatures/jxenemyhalraj.h"
#include "GAME/creatures/jxworm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GAME/core/creaturekit.h"
#include "GAME/gametest.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkmodel.h"
#include "VK/vkskel.h"
#include "support/testutil.h"

namespace {
namespace jxhalraj_test {

namespace {

std::string I(int v) { return std::to_string(v); }
std::string N(float v) { return std::to_string(v); }

std::string P(const std::string &name, const std::string &value) {
  return "      prop JXHalRaj." + name + " " + value + "\n";
}

struct School {
  int mnum = 20;
  VKVect at{0, 0, 0, 0};       // the owner
  VKVect player{0, 0, 40, 0};  // the stand-in
  bool inner = false;          // an inner model under the model
  bool model = true;
  std::string props;           // more properties
  std::string more;            // more bricks of the world
  std::string standin;         // more properties of the stand-in
  std::string assets;          // more resources
};

std::string At(const VKVect &v) { return N(v.x) + " " + N(v.y) + " " + N(v.z); }

// The stand-in player 10/11 with its skeleton model 12 (16 bones: the
// mouth bone 14 among them), the school's owner 20 with the act 21, the
// fish model 22 (and its inner model 23), the sound 80.
std::string SchoolLevel(const School &s) {
  std::string fish;
  if (s.model) {
    fish = "    child VKModel 22\n      flags 0x812\n      prop VKModel.m_3dModelID resource GMDL \"fish\" \"\"\n";
    if (s.inner)
      fish += "      child VKModel 23\n        flags 0x812\n        prop VKBrick.mtx at 0 0.5 0\n"
              "        prop VKModel.m_3dModelID resource GMDL \"fish\" \"\"\n      end\n";
    fish += "    end\n";
  }
  return s.assets +
         "texture skin dolphin size 16 8\nmaterial dolphin texture skin\nmesh dolphin dolphin material dolphin\n"
         "skeleton dolphin dolphin bones 16 keys 2\nmesh fish fish length 0.4 material dolphin\n"
         "world VKWorld 1\n  flags 0x12\n"
         "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at " + At(s.player) + "\n"
         "    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 1\n" + s.standin +
         "    end\n"
         "    child VKSkeletonModel 12\n      flags 0x12\n"
         "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n    end\n  end\n"
         "  child VKBrick 20\n    flags 0x12\n    prop VKBrick.mtx at " + At(s.at) + "\n"
         "    act JXHalRaj 21\n      flags 0x2\n" + P("mnum", "int " + I(s.mnum)) + s.props + "    end\n" + fish +
         "  end\n"
         "  child VKSound 80\n    flags 0x12\n    prop VKSound.m_Range real 100000\n  end\n" + s.more + "end\n";
}

VKVect Pt(const VKVect &v) { return VKVect{v.x, v.y, v.z, 0}; }

class JXFishSchool : public SoundTracedGame {
 protected:
  JXHalRaj *act = nullptr;
  VKBrick *owner = nullptr;
  void Start(const School &s) {
    PlayNext(SchoolLevel(s));
    act = Obj<JXHalRaj>(21);
    owner = Obj<VKBrick>(20);
    Frame();  // activation and the first step
  }
  // The world position of fish i.
  VKVect Fish(int i) {
    VKVect w;
    owner->GetAbsMatrix().Trf(act->mmtx[(size_t)i].t, w);
    return Pt(w);
  }
  // The player's mouth in the world.
  VKVect Mouth() {
    auto *skel = Obj<VKSkeletonModel>(12);
    VKVect w;
    skel->GetAbsMatrix().Trf(skel->GetBone(14)->m_mGlobal.t, w);
    return Pt(w);
  }
  void MoveOwner(const VKVect &p) {
    owner->mtx.m_Value.t = VKVect{p.x, p.y, p.z, 1};
    owner->InvalidatePos(0);
  }
};

}  // namespace

// At activation: one record per fish, the leader at the model's place, the
// followers in the formation box behind it ("frange" wide and high,
// "rangez" deep) with cruising speeds between (1 - "maxspeedmulrnd") and 1
// times "maxspeed"; the model hidden, out of automatic collision and of
// searches, with the render bit; the first heading change after 100 frames
// (one of them gone in the first frame).
TEST_F(JXFishSchool, ActivationDrawsTheFormation) {
  School s;
  s.props = P("frange", "real 2") + P("rangez", "real 3") + P("maxspeed", "real 0.2") +
            P("maxspeedmulrnd", "real 0.5");
  Start(s);
  ASSERT_EQ(act->Fish(), 20);
  auto *model = Obj<VKModel>(22);
  EXPECT_TRUE(model->IsOnFlag(VKF_HIDDEN));
  EXPECT_FALSE(model->IsOnFlag(VKF_AUTOCOLLI));
  EXPECT_TRUE(model->IsOnFlag(VKF_NOSEARCH));
  EXPECT_NE(model->m_RenderSetting.m_Value & (int32_t)0x80000000, 0);
  EXPECT_EQ(act->flag, 0);
  EXPECT_EQ(act->count, 99);
  EXPECT_GE(act->count2, 29);
  EXPECT_LT(act->count2, 59);
  EXPECT_EQ(act->irany.y, 0.0f);
  EXPECT_EQ(act->num[0], 0);
  for (int i = 1; i < 20; i++) {
    const VKVect &p = act->pos[(size_t)i];
    EXPECT_GE(p.x, -1.0f);
    EXPECT_LT(p.x, 1.0f);
    EXPECT_GE(p.y, -1.0f);
    EXPECT_LT(p.y, 1.0f);
    EXPECT_LE(p.z, 0.0f);
    EXPECT_GT(p.z, -3.0f);
    // One step of the first frame at most 2 % of the cruising speed.
    EXPECT_NEAR(act->mmtx[(size_t)i].t.x, p.x, 0.005f);
    EXPECT_NEAR(act->mmtx[(size_t)i].t.z, p.z, 0.005f);
    EXPECT_GE(act->mov[(size_t)i].maxspeed, 0.1f - 1e-6f);
    EXPECT_LE(act->mov[(size_t)i].maxspeed, 0.2f);
    EXPECT_EQ(act->num[(size_t)i], i);
  }
  EXPECT_EQ(act->mov[0].maxspeed, 0.2f);
  // "rangez" -1: the depth is "frange".
  School d;
  d.props = P("frange", "real 2");
  Start(d);
  for (int i = 1; i < 20; i++) EXPECT_GT(act->pos[(size_t)i].z, -2.0f);
  // Deactivated, the arrays go; the model stays hidden.
  act->Deactivate(1);
  EXPECT_EQ(act->Fish(), 0);
  EXPECT_EQ(act->PutLeader(VKVect{1, 1, 1, 0}), 0);
  EXPECT_TRUE(Obj<VKModel>(22)->IsOnFlag(VKF_HIDDEN));
}

// With an inner model, that one is drawn at its local matrix under each
// fish: it gets the render bit, both are hidden.
TEST_F(JXFishSchool, InnerModelIsTheOneDrawn) {
  School s;
  s.inner = true;
  Start(s);
  EXPECT_EQ(act->flag, 1);
  auto *outer = Obj<VKModel>(22), *inner = Obj<VKModel>(23);
  EXPECT_TRUE(outer->IsOnFlag(VKF_HIDDEN));
  EXPECT_TRUE(inner->IsOnFlag(VKF_HIDDEN));
  EXPECT_FALSE(inner->IsOnFlag(VKF_AUTOCOLLI));
  EXPECT_NE(inner->m_RenderSetting.m_Value & (int32_t)0x80000000, 0);
  EXPECT_EQ(outer->m_RenderSetting.m_Value & (int32_t)0x80000000, 0);
  EXPECT_EQ(act->pmtx.t.y, 0.5f);
}

// The leader swims at its cruising speed toward its heading; with "mrange"
// 0 and a zero box it is turned back toward the origin in every frame it is
// away from it.
TEST_F(JXFishSchool, ZeroBoxTurnsTheLeaderBackEveryFrame) {
  School s;
  s.mnum = 3;
  s.props = P("mrange", "real 0") + P("maxspeed", "real 0.3");
  Start(s);
  for (int f = 0; f < 40; f++) {
    Frame();
    const VKVect p = Pt(act->mmtx[0].t);
    if (p.GetLength2() == 0.0f) continue;
    EXPECT_EQ(act->irany.x, -p.x) << f;
    EXPECT_EQ(act->irany.z, -p.z) << f;
  }
  EXPECT_LT(Pt(act->mmtx[0].t).GetLength(), 3.0f);
  // A sphere of squared radius 4: the leader never wanders far beyond it.
  School r;
  r.props = P("mrange", "real 4") + P("maxspeed", "real 0.3");
  Start(r);
  for (int f = 0; f < 300; f++) {
    Frame();
    EXPECT_LT(Pt(act->mmtx[0].t).GetLength(), 12.0f) << f;
  }
}

// The player within "zuvonear" of the leader: the leader's heading points
// away from it; the followers near it swim at "fast".
TEST_F(JXFishSchool, SchoolFleesThePlayer) {
  School s;
  s.player = VKVect{0, 0, 3, 0};
  s.props = P("fast", "real 0.6");
  Start(s);
  const VKVect L = Fish(0);
  const VKVect pl = TRWorldPos(Obj<VKBrick>(10));
  VKVect want = L - pl;
  // The heading was set from the positions of this frame's step.
  EXPECT_LT(act->irany.z, 0.0f);
  EXPECT_NEAR(act->irany.z, want.z, 0.5f);
  for (int f = 0; f < 60; f++) Frame();
  float fastest = 0;
  for (int i = 1; i < 20; i++) fastest = std::max(fastest, act->mov[(size_t)i].speed);
  EXPECT_GT(fastest, 0.3f);
  // Far from the player the followers keep near their cruising speed.
  School far;
  Start(far);
  for (int f = 0; f < 60; f++) Frame();
  for (int i = 1; i < 20; i++) EXPECT_LE(act->mov[(size_t)i].speed, 0.1f) << i;
}

// Two feared bricks both near: the leader flees from the last one in the
// list, a follower from the first one.
TEST_F(JXFishSchool, LeaderFleesTheLastFearedBrickAFollowerTheFirst) {
  School s;
  s.mnum = 2;
  s.props = P("felid", "ints 30 31") + P("frange", "real 0.01") + P("zuvonear", "real 400");
  s.more = "  child VKBrick 30\n    flags 0x12\n    prop VKBrick.mtx at 5 0 0\n  end\n"
           "  child VKBrick 31\n    flags 0x12\n    prop VKBrick.mtx at 0 5 0\n  end\n";
  Start(s);
  const VKVect L = Fish(0);
  EXPECT_NEAR(act->irany.x, L.x, 1e-4f);
  EXPECT_NEAR(act->irany.y, L.y - 5.0f, 1e-4f);
  // The follower steers along W - the first brick: away along -x.
  const float before = act->mov[1].yang;
  for (int f = 0; f < 20; f++) Frame();
  EXPECT_NE(act->mov[1].yang, before);
  const VKVect z = act->mmtx[1].vz;
  EXPECT_LT(z.x, 0.0f);
}

// Reshuffles rotate a run of slot entries by one place: the entries stay a
// permutation of the slots, and the leader keeps slot 0 unless a run
// starts at it. A school of one fish never changes.
TEST_F(JXFishSchool, ReshufflesKeepAPermutation) {
  School s;
  s.props = P("ccount", "int 2") + P("ccountrnd", "int 0") + P("fp", "real 1");
  Start(s);
  bool changed = false;
  for (int f = 0; f < 50; f++) {
    Frame();
    std::vector<int32_t> sorted = act->num;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 20; i++) ASSERT_EQ(sorted[(size_t)i], i);
    for (int i = 0; i < 20; i++) changed = changed || act->num[(size_t)i] != i;
  }
  EXPECT_TRUE(changed);
  School one;
  one.mnum = 1;
  one.props = s.props;
  Start(one);
  for (int f = 0; f < 20; f++) {
    Frame();
    ASSERT_EQ(act->num.size(), 1u);
    EXPECT_EQ(act->num[0], 0);
  }
}

// A charging player with an empty mouth eats the first fish within 1 of
// its mouth, one a frame: 23 with a copy of the fish model (not hidden,
// under the world root), 'HEAL' "damage", the "zaj" sound; the eaten fish
// comes back at the leader, an eaten leader at follower 1.
TEST_F(JXFishSchool, ChargingPlayerEatsOneFishAFrame) {
  School s;
  s.props = P("frange", "real 0.2") + P("damage", "real 1") + P("zaj", "id 80") + P("eatscale", "real 2");
  Start(s);
  Frame();
  MoveOwner(Mouth());
  Frame();
  Take();
  sounds.log.clear();
  ASSERT_TRUE(trZuvoAct);
  trZuvoAct->m_nState = 2;
  VKBrick *root = vkpGame->GetRoot();
  const int32_t before = root->GetNumChildren();
  for (int f = 0; f < 5; f++) {
    const VKMatrix f1 = act->mmtx[1];
    Frame();
    const std::string lines = Take();
    EXPECT_EQ(testutil::count_of(lines, "player message 23"), 1) << lines;
    EXPECT_EQ(testutil::count_of(lines, "player message 'HEAL' args 1 "), 1) << lines;
    EXPECT_EQ(testutil::count_of(lines, "JXHalRaj 21 feeds fish 0 in frame"), 1) << lines;
    // The leader was within reach first: it took follower 1's place of
    // this frame's step.
    EXPECT_EQ(act->mmtx[0].t.x, act->mmtx[1].t.x);
    (void)f1;
  }
  EXPECT_EQ(root->GetNumChildren(), before + 5);
  auto *copy = static_cast<VKModel *>(root->GetLastChild());
  ASSERT_TRUE(copy->IsDerivedFrom(VKModelFactoryInstance.m_nType));
  EXPECT_FALSE(copy->IsOnFlag(VKF_HIDDEN));
  EXPECT_FALSE(copy->IsOnFlag(VKF_AUTOCOLLI));
  EXPECT_TRUE(copy->IsOnFlag(VKF_NOSEARCH));
  EXPECT_NEAR(copy->mtx.m_Value.vx.GetLength(), 2.0f, 1e-4f);
  EXPECT_EQ(std::count(sounds.log.begin(), sounds.log.end(), "play placed loop 0"), 5);
  // Not charging: nothing is eaten.
  trZuvoAct->m_nState = 0;
  Frame();
  EXPECT_EQ(testutil::count_of(Take(), "feeds fish"), 0);
}

// Without "zaj" the first sound of the local sound store plays; with an
// empty store nothing does.
TEST_F(JXFishSchool, EatingSoundFromTheStore) {
  for (int n : {1, 0}) {
    School s;
    s.mnum = 1;
    s.assets = "soundbank fish\n  sound blip synth ping seconds 0.05\nend\nsfx s0 fish blip\n";
    s.more = "  child VKBrick 70\n    flags 0x12\n    act QVLocalSfx 71\n      flags 0x2\n" +
             std::string(n ? "      prop QVLocalSfx.m_sfx resources GSFX \"s0\" \"\"\n" : "") + "    end\n  end\n";
    Start(s);
    MoveOwner(Mouth());
    Frame();
    sounds.log.clear();
    trZuvoAct->m_nState = 2;
    Take();
    Frame();
    EXPECT_EQ(testutil::count_of(Take(), "feeds fish 0"), 1) << n;
    EXPECT_EQ(std::count(sounds.log.begin(), sounds.log.end(), "play placed loop 0"), n) << n;
  }
}

// A follower alone within reach is eaten and comes back at the leader.
TEST_F(JXFishSchool, EatenFollowerReturnsToTheLeader) {
  School s;
  s.mnum = 2;
  s.props = P("frange", "real 0.01") + P("rangez", "real 0");
  Start(s);
  Frame();
  // The leader 3 units ahead of the follower, the follower at the mouth.
  act->mmtx[0].t = VKVect{0, 0, 3, 1};
  MoveOwner(Mouth() - Pt(act->mmtx[1].t));
  trZuvoAct->m_nState = 2;
  Take();
  Frame();
  const std::string lines = Take();
  EXPECT_EQ(testutil::count_of(lines, "JXHalRaj 21 feeds fish 1 in frame"), 1) << lines;
  EXPECT_EQ(act->mmtx[1].t.z, act->mmtx[0].t.z);
}

// A full mouth (the stand-in answering 27 as the player does, holding the
// first fish's copy) eats nothing more; a school of one keeps its leader
// where it was when it is eaten.
TEST_F(JXFishSchool, FullMouthAndTheSchoolOfOne) {
  School s;
  s.mnum = 1;
  s.standin = "      prop VKTestPlayer.m_Mouth int 1\n      prop VKTestPlayer.m_idSkel id 12\n";
  Start(s);
  Frame();
  MoveOwner(Mouth());
  Frame();
  trZuvoAct->m_nState = 2;
  Take();
  const VKVect at = Pt(act->mmtx[0].t);
  Frame();
  EXPECT_EQ(testutil::count_of(Take(), "feeds fish 0"), 1);
  EXPECT_NEAR((Pt(act->mmtx[0].t) - at).GetLength(), 0.0f, 0.01f);
  for (int f = 0; f < 10; f++) Frame();
  EXPECT_EQ(testutil::count_of(Take(), "feeds fish"), 0);
}

// Refusals: no model as the first child, "mnum" below 1; the act stays off
// and the leader cannot be placed.
TEST_F(JXFishSchool, Refusals) {
  for (int k = 0; k < 3; k++) {
    School s;
    if (k == 0) s.model = false;
    if (k == 1) s.mnum = 0;
    if (k == 2) s.mnum = -4;
    Start(s);
    Frame();
    const std::string lines = Take();
    EXPECT_NE(lines.find(k == 0 ? "game: JXHalRaj 21: no fish model as the first child: deactivated"
                                : "game: JXHalRaj 21: mnum below 1: deactivated"),
              std::string::npos)
        << lines;
    EXPECT_FALSE(act->IsOnFlag(VKF_ACTIVE));
    EXPECT_EQ(act->PutLeader(VKVect{}), 0);
  }
  School ok;
  Start(ok);
  EXPECT_EQ(act->PutLeader(VKVect{1, 2, 3, 0}), 1);
  EXPECT_EQ(act->mmtx[0].t.y, 2.0f);
  // The worm boss's bait goes through the writer the school installs: a
  // running school's leader moves, another act is left alone.
  ASSERT_NE(jxWormBait, nullptr);
  EXPECT_EQ(jxWormBait(act, VKVect{4, 5, 6, 0}), 1);
  EXPECT_EQ(act->mmtx[0].t.z, 6.0f);
  EXPECT_EQ(jxWormBait(nullptr, VKVect{}), 0);
}

// The property table in its order.
TEST_F(JXFishSchool, PropertyOrder) {
  std::vector<std::string> names;
  for (VKPropInfo *p : PropsOf(&JXHalRajFactoryInstance)) names.push_back(p->m_szName);
  const std::vector<std::string> want = {"mnum",   "mrange",       "boxx",      "boxy",     "boxz",     "frange",
                                         "rangez", "maxspeed",     "maxspeedmulrnd", "fast", "rotaccel", "escaccel",
                                         "animspeed", "animspeedrnd", "ccount", "ccountrnd", "fp",     "zuvonear",
                                         "maxleader", "eatscale",  "damage",    "felid",    "zaj"};
  EXPECT_EQ(names, want);
}

}  // namespace jxhalraj_test
}  // namespace
