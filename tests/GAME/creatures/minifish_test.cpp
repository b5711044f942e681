// The small fish school: the clones at activation (distinct offsets, the
// single fish at the centre, speeds, the sonar-absorbing handler), the
// refusal without fish, the turn back into range, the sensing spheres and
// the flight from a near player, following the leader, and the eaten fish
// held at the mouth for 30 frames.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/minifish.h"
#include "GAME/gametest.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkprim.h"
#include "platform/ee/trace.h"
#include "support/testutil.h"

namespace {
namespace minifish_test {

namespace {

std::string N(float v) { return std::to_string(v); }

// The player 10/11 at `player` (with `eater`, its eating sphere: attack
// group 0x80000, radius 0.5, in the automatic collision); the school brick
// 30 at the origin with its act 33 (`props`) and the fish 31 (or a plain
// model without `fish`).
std::string School(const VKVect &player, const std::string &props, bool fish = true,
                   const std::string &fishFlags = "0x12", bool eater = false) {
  return std::string("texture skin solid size 8 8 color 1 1 0\nmaterial skin texture skin\n"
                     "mesh fish fish length 0.3 material skin\n"
                     "world VKWorld 1\n  flags 0x12\n"
                     "  child TRActor 10\n    flags ") +
         (eater ? "0x812" : "0x12") + "\n    prop VKBrick.mtx at " + N(player.x) + " " + N(player.y) + " " +
         N(player.z) +
         (eater ? "\n    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0x80000\n"
                  "      prop VKPrimSphere.r real 0.5\n    end"
                : "") +
         "\n    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 1\n    end\n  end\n"
         "  child VKBrick 30\n    flags 0x12\n"
         "    act JQSchoolFish 33\n      flags 0x2\n" +
         props + "    end\n    child " + (fish ? "JQMovedModel" : "VKModel") +
         " 31\n      flags " + fishFlags +
         "\n      prop VKModel.m_3dModelID resource GMDL \"fish\" \"\"\n    end\n  end\nend\n";
}

class SmallSchool : public TracedGame {
 protected:
  JQSchoolFish *act = nullptr;
  VKBrick *owner = nullptr, *player = nullptr;
  std::string trace;
  void Start(const std::string &world) {
    PlayNext(world);
    act = Obj<JQSchoolFish>(33);
    owner = Obj<VKBrick>(30);
    player = Obj<VKBrick>(10);
  }
  std::vector<JQMovedModel *> Fish() {
    std::vector<JQMovedModel *> out;
    for (VKBrick *c = owner->GetFirstChild(); c; c = c->GetNext())
      if (c->IsDerivedFrom(JQMovedModelFactoryInstance.m_nType)) out.push_back(static_cast<JQMovedModel *>(c));
    return out;
  }
  void MovePlayer(const VKVect &p) {
    player->mtx.m_Value.t = VKVect{p.x, p.y, p.z, 1};
    player->InvalidatePos(0);
  }
  void Place(JQMovedModel *f, const VKVect &p, float roty, float speed) {
    f->mtx.m_Value.t = VKVect{p.x, p.y, p.z, 1};
    f->m_roty = roty;
    f->m_speed = speed;
    f->m_lookahead = VKVect{};
    f->m_count = 0;
    act->FishRotChanged(f);
    f->InvalidatePos(0);
  }
  int Count(const std::string &s) {
    trace += plat::trace_take();
    return testutil::count_of(trace, s);
  }
};

}  // namespace

TEST(SmallSchoolProps, Defaults) {
  JQSchoolFishProps p;
  EXPECT_EQ((int32_t)p.m_Number, 1);
  EXPECT_FLOAT_EQ(p.m_RangeX + p.m_RangeY + p.m_RangeZ + p.m_Close, 12.0f);
  EXPECT_FLOAT_EQ(p.m_Far, 5.0f);
  EXPECT_FLOAT_EQ(p.m_turnspeed, 10.0f);
  EXPECT_FLOAT_EQ(p.m_camturnspeed, 5.0f);
  EXPECT_FLOAT_EQ(p.m_minspeed, 3.0f);
  EXPECT_FLOAT_EQ(p.m_maxspeed, 5.0f);
  EXPECT_EQ((int32_t)p.m_LeaderEnabled, 1);
  EXPECT_FLOAT_EQ(p.m_followturnspeed, 7.0f);
  EXPECT_FLOAT_EQ(p.m_LeaderRangeX + p.m_LeaderRangeY + p.m_LeaderRangeZ, 3.0f);
}

// Eight clones at eight distinct offsets, each swimming at most the calm
// speed per frame; turn rates per frame; a sonar on a clone is absorbed,
// other codes are not the fish's.
TEST_F(SmallSchool, ClonesAtDistinctOffsets) {
  Start(School(VKVect{0, 0, 60, 0}, "      prop JQSchoolFish.m_Number int 8\n      prop JQSchoolFish.m_scalevar real 0.5\n"));
  Frame();
  std::vector<JQMovedModel *> fish = Fish();
  ASSERT_EQ(fish.size(), 9u);
  EXPECT_FLOAT_EQ(act->m_turnspeed, 10.0f / 30.0f);
  EXPECT_FLOAT_EQ(act->m_followturnspeed, 7.0f / 30.0f);
  EXPECT_EQ(act->m_panic, 3);
  std::set<std::tuple<float, float, float>> starts;
  for (size_t i = 1; i < fish.size(); i++) {
    JQMovedModel *f = fish[i];
    // Back to the start: one frame's step taken off.
    VKVect p = TRLocalPos(f) - f->m_v;
    starts.insert({p.x, p.y, p.z});
    EXPECT_GT(f->m_speed, 0.0f);
    EXPECT_LE(f->m_speed, 3.0f / 30.0f * 1.5f);
    const float s = f->mtx.m_Value.vy.y;
    EXPECT_GE(s, 1.0f);
    EXPECT_LT(s, 1.5f);
    VKMatrix pulse;
    pulse.MakeIdentity();
    EXPECT_EQ(TRSendSonar(f, 1, 0, player, f, pulse), 0);
    EXPECT_EQ(TRSendDamage(f, 1), -1);
  }
  EXPECT_EQ(starts.size(), 8u);
}

// A single clone starts at the centre (its offset draw is always zero).
TEST_F(SmallSchool, SingleCloneAtTheCentre) {
  Start(School(VKVect{0, 0, 60, 0}, ""));
  Frame();
  std::vector<JQMovedModel *> fish = Fish();
  ASSERT_EQ(fish.size(), 2u);
  const VKVect p = TRLocalPos(fish[1]) - fish[1]->m_v;
  EXPECT_NEAR(p.x, 0.0f, 1e-6f);
  EXPECT_NEAR(p.y, 0.0f, 1e-6f);
  EXPECT_NEAR(p.z, 0.0f, 1e-6f);
}

// A school of more fish than the bound of a count (256) swims with 256
// clones and says so once; the school swims on.
TEST_F(SmallSchool, AHugeSchoolIsBounded) {
  Start(School(VKVect{0, 0, 60, 0}, "      prop JQSchoolFish.m_Number int 100000\n"));
  Frame();
  const size_t n = Fish().size();
  EXPECT_EQ(n, 257u);  // the template and its 256 clones
  const std::string said = Take();
  EXPECT_NE(said.find("game: JQSchoolFish 33: \"m_Number\" 100000 is above 256: 256 taken in frame "),
            std::string::npos)
      << said;
  Frame();
  EXPECT_EQ(Fish().size(), n);
  EXPECT_EQ(Take().find("is above 256"), std::string::npos);
}

TEST_F(SmallSchool, RefusesWithoutFish) {
  Start(School(VKVect{0, 0, 60, 0}, "", false));
  Frame();
  EXPECT_NE(Take().find("game: JQSchoolFish 33: no JQMovedModel fish under the owner: deactivated\n"),
            std::string::npos);
}

// A look-ahead point beyond the range in x turns the fish toward the
// centre by at most the turn rate and starts a 30-frame run; beyond it
// only in y the fish swims on.
TEST_F(SmallSchool, TurnsBackIntoRange) {
  Start(School(VKVect{0, 0, 60, 0}, ""));
  Frame();
  JQMovedModel *f = Fish()[1];
  Place(f, VKVect{10, 0, 0, 0}, 0.0f, 0.1f);
  Frame();
  EXPECT_FLOAT_EQ(f->m_roty, 10.0f / 30.0f);
  EXPECT_EQ(f->m_count, 30);
  EXPECT_GE(f->m_speed, 0.1f);
  EXPECT_LE(f->m_speed, 0.1f * 1.15f);
  Place(f, VKVect{0, 10, 0, 0}, 0.0f, 0.05f);
  f->m_count = 5;
  Frame();
  EXPECT_EQ(f->m_roty, 0.0f);
  EXPECT_EQ(f->m_count, 4);
  EXPECT_NEAR(TRLocalPos(f).z, 0.05f, 1e-6f);
}

// A near player: every fish in range gets a sensing sphere of its own
// (sensor group 0x80000, radius 0.5, this act its handler), is switched to
// automatic collision and made searchable; the template's list stays
// empty. A fish within "m_Close" turns away at up to three times the turn
// rate and speeds up; one within "m_Far" heading at the player veers.
TEST_F(SmallSchool, NearPlayerSpheresFleeAndVeer) {
  Start(School(VKVect{0, 0, 60, 0}, "      prop JQSchoolFish.m_RangeX real 10\n      prop JQSchoolFish.m_RangeZ real 10\n",
               true, "0x200012"));
  Frame();
  JQMovedModel *f = Fish()[1];
  MovePlayer(VKVect{0, 0, 2, 0});
  // Fleeing: 1 in front of the player, heading at it (+z).
  Place(f, VKVect{0, 0, 1, 0}, 0.0f, 0.05f);
  Place(Fish()[0], VKVect{5, 0, 0, 0}, 0.0f, 0.0f);
  Frame();
  VKPrim *prim = f->GetFirstPrim();
  ASSERT_NE(prim, nullptr);
  ASSERT_TRUE(prim->IsDerivedFrom(VKPrimSphereFactoryInstance.m_nType));
  EXPECT_EQ((int32_t)prim->m_SensorGroup, 0x80000);
  EXPECT_EQ((int32_t)prim->m_Handler, 33);
  EXPECT_FLOAT_EQ(static_cast<VKPrimSphere *>(prim)->r, 0.5f);
  EXPECT_EQ(f->GetFirstClonePrim(), prim);
  EXPECT_EQ(prim->GetNext(), nullptr);
  EXPECT_EQ(f->GetSensorGroup(), 0x80000);
  ASSERT_NE(f->GetProps(), nullptr);
  EXPECT_EQ(f->GetProps()->GetFirstPrim(), nullptr);
  for (JQMovedModel *g : Fish()) {
    ASSERT_NE(g->GetFirstClonePrim(), nullptr);
    EXPECT_TRUE(g == f || g->GetFirstPrim() != prim);
    EXPECT_EQ(g->GetSensorGroup(), 0x80000);
    EXPECT_TRUE(g->IsOnFlag(VKF_AUTOCOLLI));
    EXPECT_FALSE(g->IsOnFlag(VKF_NOSEARCH));
  }
  EXPECT_EQ(f->m_count, 60);
  EXPECT_NEAR(std::fabs(f->m_roty), 1.0f, 1e-5f);  // 3 x 10 / 30
  EXPECT_GE(f->m_speed, 5.0f / 30.0f);
  // Veering: 4 from the player, heading toward it.
  Place(f, VKVect{0, 0, -2, 0}, 0.0f, 0.05f);
  Frame();
  EXPECT_EQ(f->m_count, 60);
  EXPECT_NEAR(std::fabs(f->m_roty), 10.0f / 30.0f, 1e-5f);
  // Heading away: no turn, still a 60-frame run.
  Place(f, VKVect{0.1f, 0, -2, 0}, -3.1f, 0.05f);
  Frame();
  EXPECT_FLOAT_EQ(f->m_roty, -3.1f);
  EXPECT_EQ(f->m_count, 60);
  // A fish keeps its one sphere.
  EXPECT_EQ(f->GetFirstClonePrim(), prim);
  EXPECT_EQ(prim->GetNext(), nullptr);
}

// Calm fish: one in the leader's box turns toward the leader's heading by
// at most the follow rate; the leader itself (the first child) never
// follows, and with "m_LeaderEnabled" 0 nobody does.
TEST_F(SmallSchool, FollowTheLeader) {
  for (int enabled : {1, 0}) {
    SCOPED_TRACE(enabled);
    Start(School(VKVect{0, 0, 60, 0}, "      prop JQSchoolFish.m_LeaderEnabled int " + std::to_string(enabled) +
                                        "\n      prop JQSchoolFish.m_RangeX real 10\n      prop JQSchoolFish.m_RangeZ real 10\n"));
    Frame();
    std::vector<JQMovedModel *> fish = Fish();
    Place(fish[0], VKVect{0, 0, 0, 0}, 1.0f, 0.01f);
    Place(fish[1], VKVect{0.5f, 0, 0, 0}, VK_PI / 2, 0.01f);
    Frame();
    if (enabled)
      EXPECT_FLOAT_EQ(fish[1]->m_roty, VK_PI / 2 - 7.0f / 30.0f);
    else
      EXPECT_NE(fish[1]->m_roty, VK_PI / 2 - 7.0f / 30.0f);
  }
}

// The eating contact: the fish goes under the player (turned on its side)
// at the mouth, stays there 30 frames and is deleted; the school's other
// fish swim on. A contact while the player is eating does nothing.
TEST_F(SmallSchool, EatenFishHeldThirtyFramesAtTheMouth) {
  Start(School(VKVect{0, 0, 60, 0}, "      prop JQSchoolFish.m_Number int 3\n"));
  Frame();
  JQMovedModel *f = Fish()[2];
  const int32_t id = f->GetID();
  VKColiInfo ci;
  ci.attack.brick = player;
  ci.sensor.brick = f;
  act->OnAutoCollision(&ci, 2);
  EXPECT_EQ(f->GetParent(), player);
  EXPECT_EQ(act->m_EatenID, id);
  EXPECT_EQ(act->m_Eating, 30);
  EXPECT_EQ(f->mtx.m_Value.vy.y, 0.0f);
  EXPECT_EQ(Count("game: JQSchoolFish 33 eats fish " + std::to_string(id) + " in frame "), 1);
  EXPECT_EQ(Fish().size(), 3u);
  int frames = 0;
  while (VKBase::GetObj(id) && frames < 40) {
    Frame();
    frames++;
  }
  EXPECT_EQ(frames, 31);  // flagged in the 30th frame, deleted in the next walk
  // The player eating: the contact is ignored.
  JQMovedModel *g = Fish()[1];
  const int32_t gid = g->GetID();
  trZuvoAct->m_Eating = 5;
  ci.sensor.brick = g;
  act->OnAutoCollision(&ci, 2);
  EXPECT_EQ(g->GetParent(), owner);
  trZuvoAct->m_Eating = 0;
  // Deactivation swallows a fish still held.
  act->OnAutoCollision(&ci, 2);
  act->Deactivate(0);
  Frame();
  Frame();
  EXPECT_EQ(VKBase::GetObj(gid), nullptr);
}

// One frame of one fish, case by case: its new heading, speed and run, and
// its step (its speed along its own heading, the model's Z row, which with
// "m_modelrot" 0 is the heading). Out of range it turns toward the centre
// by at most the turn rate (30 frames); within "m_Close" of the player it
// turns away by at most three times that and speeds up to the fleeing
// speed (60); within "m_Far" and heading toward the player it veers by the
// turn rate (60); calm, it turns toward the crossing heading (pi/2 without
// a camera) or its opposite by at most the camera turn rate, or only swims
// on while a run lasts.
TEST_F(SmallSchool, OneFishStepTable) {
  const float tr = 10.0f / 30.0f, cam = 5.0f / 30.0f;
  struct Case {
    const char *name;
    VKVect at;       // the fish (player at the centre when near, else far)
    float roty, speed;
    int32_t count;
    bool near;
    float rotyAfter;
    int32_t countAfter;
    float minSpeed, maxSpeed;  // after, per frame
  } cases[] = {
      {"out of range in x", {4, 0, 0, 0}, 0, 0.05f, 0, false, tr, 30, 0.1f, 0.115f},
      {"out of range, other side", {-4, 0, 0, 0}, 0, 0.05f, 0, false, -tr, 30, 0.1f, 0.115f},
      {"fleeing", {1, 0, 0, 0}, 0, 0.05f, 0, true, -3 * tr, 60, 5.0f / 30.0f, 7.5f / 30.0f},
      {"fleeing, already fast", {1, 0, 0, 0}, 0, 0.2f, 0, true, -3 * tr, 60, 0.2f, 0.2f},
      {"veering", {-2.5f, 0, -2.5f, 0}, -0.8f, 0.05f, 0, true, -0.8f + tr, 60, 0.05f, 0.05f},
      {"veering, the other side", {2.5f, 0, -2.5f, 0}, 0.8f, 0.05f, 0, true, 0.8f - tr, 60, 0.05f, 0.05f},
      {"veering, heading away", {-2.5f, 0, -2.5f, 0}, 2.3f, 0.05f, 0, true, 2.3f, 60, 0.05f, 0.05f},
      {"calm, on a run", {0, 0, 1, 0}, 0.3f, 0.05f, 5, false, 0.3f, 4, 0.05f, 0.05f},
      {"calm, across", {0, 0, 1, 0}, 1.0f, 0.05f, 0, false, 1.0f + cam, 0, 0.05f, 0.05f},
      {"calm, the other way", {0, 0, 1, 0}, -1.0f, 0.05f, 0, false, -1.0f + cam, 0, 0.05f, 0.05f},
      {"calm, crossing", {0, 0, 1, 0}, 1.5707964f, 0.05f, 0, false, 1.5707964f, 0, 0.05f, 0.05f},
  };
  Start(School(VKVect{0, 0, 60, 0}, "      prop JQSchoolFish.m_RangeX real 3.5\n      prop JQSchoolFish.m_RangeZ real 3.5\n"
                                    "      prop JQSchoolFish.m_LeaderEnabled int 0\n"));
  Frame();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<JQMovedModel *> fish = Fish();
    JQMovedModel *f = fish[1];
    Place(fish[0], VKVect{0, 0, -3, 0}, 0.0f, 0.0f);
    fish[0]->m_count = 100;
    Place(f, c.at, c.roty, c.speed);
    f->m_count = c.count;
    MovePlayer(c.near ? VKVect{0, 0, 0, 0} : VKVect{0, 0, 60, 0});
    Frame();
    EXPECT_NEAR(f->m_roty, c.rotyAfter, 1e-5f);
    EXPECT_EQ(f->m_count, c.countAfter);
    EXPECT_GE(f->m_speed, c.minSpeed - 1e-6f);
    EXPECT_LE(f->m_speed, c.maxSpeed + 1e-6f);
    const VKMatrix &m = f->mtx.m_Value;
    const VKVect step = TRLocalPos(f) - c.at;
    const VKVect z = m.vz * (1.0f / m.vz.GetLength());
    EXPECT_NEAR(step.GetLength(), f->m_speed, 1e-5f);
    EXPECT_NEAR(step.x, z.x * f->m_speed, 1e-5f);
    EXPECT_NEAR(step.z, z.z * f->m_speed, 1e-5f);
    EXPECT_EQ(step.y, 0.0f);
    // The heading is the model's: its Z row points along it.
    EXPECT_NEAR(std::atan2(-z.x, z.z), f->m_roty, 1e-3f);  // the engine's sine table
    if (std::string(c.name).rfind("fleeing", 0) == 0) {
      EXPECT_GT(step.x * c.at.x + step.z * c.at.z, -1e-6f) << "away from the player";
    }
  }
}

// The reef's school (twelve clones of one placed fish, ranges 5 x 2 x 5)
// with the player's eating sphere at its centre, in the engine's collision
// pass: each fish in turn brought to the player is eaten, so every one of
// the thirteen can be; each is taken once and swallowed after its hold.
TEST_F(SmallSchool, EveryFishOfTheSchoolCanBeEaten) {
  Start(School(VKVect{0, 0, 60, 0},
               "      prop JQSchoolFish.m_Number int 12\n      prop JQSchoolFish.m_RangeX real 5\n"
               "      prop JQSchoolFish.m_RangeY real 2\n      prop JQSchoolFish.m_RangeZ real 5\n"
               "      prop JQSchoolFish.m_minspeed real 2\n      prop JQSchoolFish.m_maxspeed real 3.5\n"
               "      prop JQSchoolFish.m_scalevar real 0.3\n",
               true, "0x12", true));
  Frame();
  std::vector<int32_t> ids;
  for (JQMovedModel *f : Fish()) ids.push_back(f->GetID());
  ASSERT_EQ(ids.size(), 13u);
  MovePlayer(VKVect{0, 0, 0, 0});
  Take();
  std::set<int32_t> eaten;
  for (int round = 0; round < 40 && !Fish().empty(); round++) {
    // The first fish left swims into the player.
    JQMovedModel *f = Fish()[0];
    f->mtx.m_Value.t = VKVect{0, 0, 0, 1};
    f->InvalidatePos(0);
    Frame();
    for (int hold = 0; hold < 40 && act->m_Eating > 0; hold++) Frame();
    const std::string t = Take();
    for (int32_t id : ids)
      if (testutil::count_of(t, "game: JQSchoolFish 33 eats fish " + std::to_string(id) + " in frame ") == 1) {
        EXPECT_TRUE(eaten.insert(id).second) << id;
      }
  }
  EXPECT_EQ(eaten.size(), ids.size());
  EXPECT_TRUE(Fish().empty());
  for (int f = 0; f < 32; f++) Frame();
  for (int32_t id : ids) EXPECT_EQ(VKBase::GetObj(id), nullptr) << id;
}

// While a fish is held the player counts as eating (DolphCtrl::Eating): the
// fish at the mouth keeps touching the eating sphere in the collision pass
// but is taken once, held 30 frames and swallowed (not taken again while it
// waits for its removal). The count follows the hold down to 0; the next
// fish that touches the player is eaten; a school deactivated during a hold
// ends the count.
TEST_F(SmallSchool, AHeldFishMakesThePlayerEat) {
  Start(School(VKVect{0, 0, 60, 0}, "      prop JQSchoolFish.m_Number int 2\n", true, "0x12", true));
  Frame();
  std::vector<JQMovedModel *> fish = Fish();
  ASSERT_EQ(fish.size(), 3u);
  const int32_t id = fish[1]->GetID(), other = fish[2]->GetID();
  Place(fish[0], VKVect{-2.5f, 0, 0, 0}, 0.0f, 0.0f);
  Place(fish[2], VKVect{2.5f, 0, 0, 0}, 0.0f, 0.0f);
  Place(fish[1], VKVect{0, 0, 0, 0}, 0.0f, 0.0f);
  MovePlayer(VKVect{0, 0, 0, 0});
  Take();
  Frame();
  ASSERT_EQ(fish[1]->GetParent(), player);
  ASSERT_NE(trZuvoAct, nullptr);
  EXPECT_EQ(trZuvoAct->m_Eating, 30);
  EXPECT_EQ(trZuvoAct->Eating(), 1);
  std::vector<int32_t> counts;
  int frames = 0;
  while (VKBase::GetObj(id) && frames < 60) {
    Frame();
    frames++;
    counts.push_back(trZuvoAct->m_Eating);
  }
  EXPECT_EQ(frames, 31);  // the hold of 30, then the walk that deletes it
  std::vector<int32_t> want;
  for (int32_t n = 29; n >= 0; n--) want.push_back(n);
  want.push_back(0);
  EXPECT_EQ(counts, want);
  EXPECT_EQ(testutil::count_of(Take(), "eats fish " + std::to_string(id) + " in frame "), 1);
  // The next touch eats again.
  Place(Obj<JQMovedModel>(other), VKVect{0, 0, 0, 0}, 0.0f, 0.0f);
  Frame();
  EXPECT_EQ(Obj<VKBrick>(other)->GetParent(), player);
  EXPECT_EQ(trZuvoAct->m_Eating, 30);
  act->Deactivate(0);
  EXPECT_EQ(trZuvoAct->m_Eating, 0);
  EXPECT_EQ(trZuvoAct->Eating(), 0);
}

}  // namespace minifish_test
}  // namespace
