// Creature populations in code-built scenes: the fish school (wandering in
// its boxes, the draws of its activation, sonar, following, fleeing,
// eating, removal) and the jellyfish group (legs and pauses, sonar, death,
// touch).
#include "GAME/core/creaturekit.h"
#include "GAME/creatures/trschool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "GAME/player/ctrl.h"
#include "GAME/core/gamemsg.h"
#include "GAME/seatest.h"
#include "GAME/core/trutil.h"
#include "GAME/fx/qvbubble.h"
#include "VK/vk3dsprite.h"
#include "VK/vkhandle.h"
#include "VK/vkmorani.h"
#include "VK/vkmoving.h"
#include "VK/vkprim.h"
#include "support/acts/playerstub.h"

namespace {
namespace trschool_test {

using namespace sea;

class School : public Population {
 protected:
  // Takes a case's player out of the world and out of the game's player slots.
  static void RemovePlayer(VKBrick *player) {
    VKBrick::DeleteTree(player);
    trZuvo = nullptr;
    trZuvoAct = nullptr;
  }
  // A school of n at (0, 0, z): placement box 4 x 2 x 4 around it, home box
  // 20 x 10 x 20; the group body with its sphere below the group brick.
  TRFishCtrl *Make(float z, int32_t n, int32_t type = 0, float damage = 0) {
    group = GroupBrick<TRFishReference>(&TRFishReferenceFactoryInstance, ref, 0, 0, z, n, Box(-2, -1, -2, 2, 1, 2));
    ref->m_HomeBox = Box(-10, -5, -10, 10, 5, 10);
    body = Add(new VKMovingModel, group);
    body->SetFlag(VKF_ACTIVE);
    prim = Sphere(body, 1, 0, 0x8001);
    auto *act = AddAct(static_cast<TRFishCtrl *>(TRFishCtrlFactoryInstance.Create()), group);
    props = std::make_unique<TRFishCtrlProps>();
    props->m_nType = TRFishCtrlFactoryInstance.m_nType;
    props->m_ModelID = proto->GetID();
    props->m_SpriteID = sprite->GetID();
    props->m_GroupID = body->GetID();
    props->m_Type = type;
    props->m_Damage = damage;
    act->SetProps(props.get());
    act->m_ModelID = proto->GetID();
    act->m_SpriteID = sprite->GetID();
    act->m_GroupID = body->GetID();
    return act;
  }
  TRFishReference *group = nullptr;
  VKMovingModel *body = nullptr;
  VKPrimSphere *prim = nullptr;
  std::unique_ptr<TRFishReferenceProps> ref;
  std::unique_ptr<TRFishCtrlProps> props;
};

namespace {
uint32_t Advance(uint32_t word, int draws) {
  for (int i = 0; i < draws; i++) word = word * 214013u + 2531011u;
  return word;
}
}  // namespace

// Eight fish for 300 frames: every fish stays between its grid start and
// the in-school target range of the placement box on each axis; the goals
// alternate between the upper and the lower halves of the home box shrunk
// to 0.9; activation makes the population's draws, then two per fish and
// one for the heading; the same seed gives the same school.
TEST_F(School, EightFishWanderInsideTheirBoxes) {
  // The population's own draws, measured on a plain population.
  __vkrnd = 777;
  {
    std::unique_ptr<TRMultiReferenceProps> plain;
    auto *g = GroupBrick<TRMultiReference>(&TRMultiReferenceFactoryInstance, plain, 0, 0, 60, 8,
                                           Box(-2, -1, -2, 2, 1, 2));
    auto *a = AddAct(static_cast<TRMultiLODAct *>(TRMultiLODActFactoryInstance.Create()), g);
    a->m_ModelID = proto->GetID();
    a->m_SpriteID = sprite->GetID();
    a->Activate(0);
    ASSERT_NE(a->m_Clones, nullptr);
    a->Deactivate(0);
    VKBrick::DeleteTree(g);
  }
  const uint32_t base = __vkrnd;

  std::vector<float> first;
  for (int run = 0; run < 2; run++) {
    SCOPED_TRACE(run);
    __vkrnd = 777;
    TRFishCtrl *act = Make(20, 8);
    act->Activate(0);
    ASSERT_NE(act->m_Fishes, nullptr);
    EXPECT_EQ(__vkrnd, Advance(base, 8 * 2 + 1));
    EXPECT_FLOAT_EQ(ref->m_HomeBox.m_Value.minx, -9);
    EXPECT_FLOAT_EQ(act->m_HomeBox.maxy, 4.5f);
    EXPECT_EQ(group->m_Act, act);
    EXPECT_EQ(body->GetMessageHandler(), &TRFishSonared);
    EXPECT_FLOAT_EQ((float)prim->r, 0.5f * Box(-2, -1, -2, 2, 1, 2).Diameter());
    EXPECT_EQ((int32_t)prim->m_SensorGroup, 0x8021);
    std::vector<VKVect> start;
    for (int i = 0; i < 8; i++) start.push_back(act->m_Clones[i].posi);
    const VKBox &b = *act->m_Box;
    const float lo[3] = {1.3f * b.minx, 1.3f * b.miny, 1.3f * b.minz};
    const float hi[3] = {lo[0] + 0.7f * b.Width(), lo[1] + 0.7f * b.Height(), lo[2] + 0.7f * b.Length()};
    VKVect goal = act->m_Posf;
    int goals = 0, upper = -1;
    std::vector<float> trail;
    for (int f = 0; f < 300; f++) {
      Frame();
      for (int i = 0; i < 8; i++) {
        const VKVect &p = act->m_Clones[i].posi;
        const float at[3] = {p.x, p.y, p.z}, s[3] = {start[i].x, start[i].y, start[i].z};
        for (int k = 0; k < 3; k++) {
          EXPECT_GE(at[k], std::min(s[k], lo[k]) - 1e-4f) << f << " " << i << " " << k;
          EXPECT_LE(at[k], std::max(s[k], hi[k]) + 1e-4f) << f << " " << i << " " << k;
        }
        if (act->m_Clones[i].LODstatus == 1) {
          EXPECT_TRUE(Near3(act->m_Clones[i].modelp->mtx.m_Value.t, p));
        }
        trail.push_back(p.x);
      }
      if (act->m_Posf.x != goal.x || act->m_Posf.y != goal.y || act->m_Posf.z != goal.z) {
        goal = act->m_Posf;
        const VKBox &h = act->m_HomeBox;
        const int up = goal.x >= (h.minx + h.maxx) / 2 && goal.y >= (h.miny + h.maxy) / 2 ? 1 : 0;
        const int down = goal.x <= (h.minx + h.maxx) / 2 && goal.y <= (h.miny + h.maxy) / 2 ? 1 : 0;
        EXPECT_TRUE(up || down) << f;
        if (upper != -1) {
          EXPECT_EQ(up, 1 - upper) << f;
        }
        upper = up;
        goals++;
      }
      trail.push_back(act->m_Posi.x);
      trail.push_back(act->m_Posi.z);
    }
    EXPECT_GE(goals, 2);
    if (run == 0) {
      first = trail;
    } else {
      EXPECT_EQ(first, trail);
    }
    act->Deactivate(0);
    Frame();  // the deactivated group is deleted
  }
}

// With the fish song known, a sonar makes a type-0 school follow: the first
// leads (bit 2, and 0x1000000 for a harmful school) and makes for the
// player; the school gives up when the player is more than 20 away.
TEST_F(School, SonarWithTheFishSongMakesTheSchoolFollow) {
  Player(V(0, 0, 60), 0.1f, 1);
  TRFishCtrl *act = Make(20, 4, 0, 2);
  act->Activate(0);
  Frame();
  Sonar(body, V(0, 0, 1));
  EXPECT_EQ(act->m_Sonar, 1);
  Seek(0, 0, 30);
  Frame();
  EXPECT_EQ(act->m_Status, 1);
  EXPECT_EQ(act->m_MainFish, -1);
  EXPECT_TRUE(group->IsOnFlag(VKF_RESIDENT));
  EXPECT_EQ((int32_t)prim->m_SensorGroup & 0x20, 0);
  Frame();
  EXPECT_EQ(act->m_MainFish, 1);
  EXPECT_EQ(trZuvoAct->m_SongsFriends, 1 | 2 | 0x1000000);
  const float before = (act->m_Posi - player->mtx.m_Value.t).GetLength();
  Frames(30);
  EXPECT_LT((act->m_Posi - player->mtx.m_Value.t).GetLength(), before);
  EXPECT_EQ(act->m_Status, 1);
  Seek(0, 0, 200);
  Frame();
  EXPECT_EQ(act->m_Status, 0);
  EXPECT_EQ(act->m_MainFish, 0);
  EXPECT_EQ(trZuvoAct->m_SongsFriends, 1);
  EXPECT_EQ((int32_t)prim->m_SensorGroup & 0x20, 0x20);
  EXPECT_EQ(act->m_AutoCount, 30 * 60 + 1);
  Frame();
  EXPECT_EQ(act->m_AutoCount, 30 * 60 - 1);  // 2 a frame
}

// Following the player ("m_SpeedFactor" 5.5): a leading school farther
// than 20 (squared 400, strictly) gives up; within sqrt 0.1 the speed-up
// ends; it chases when not sped up and farther than 3 (squared 9), or sped
// up and farther than 1 (both strictly), at k = L2 x 5.5 x 0.2, at most
// 14 and at least 0.2 x 5.5.
TEST_F(School, FollowTable) {
  struct Case {
    float dist;     // the player this far ahead in x of the school
    float speedUp;  // before the frame
    float goal;     // the goal this far from the school (0: at the player)
    int status;     // after the frame
    float speedUpAfter;
  };
  const Case cases[] = {
      {2, 0, 0, 1, 0},                  // squared 4: no chase
      {3, 0, 0, 1, 0},                  // squared 9: no chase
      {3.1f, 0, 0, 1, 9.61f * 1.1f},    // chase
      {1, 2, 0, 1, 2},                  // sped up: squared 1 is no chase
      {1.1f, 2, 0, 1, 1.21f * 1.1f},
      {10, 0, 0, 1, 14},                // at most 14
      {3.7f, 0, 0, 1, 14},              // 13.69 x 1.1 = 15.06: still 14
      {2, 2, 0.5f, 1, 1.1f},            // a goal 0.5 away: at least 1.1
      {0.3f, 2, 0, 1, 0},               // squared 0.09: the speed-up ends
      {20, 0, 0, 1, 14},                // squared 400: still following
      {20.01f, 0, 0, 0, 0},             // gives up
      {0.324f, 2, 0, 1, 2},             // squared 0.105: neither reset nor chase
      {1.03f, 2, 0, 1, 1.0609f * 1.1f}, // sped up: squared 1.06 chases
      {2, 2, 1.0247f, 1, 1.05f * 1.1f}, // a goal 1.0247 away: 1.155, above the floor
  };
  Player(V(0, 0, 60), 0.1f, 1 | 2);
  TRFishCtrl *act = Make(20, 2);
  act->Activate(0);
  Frame();
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.dist << " " << c.speedUp << " " << c.goal);
    group->mtx.m_Value.t = V(0, 0, 20);
    group->InvalidatePos(0);
    Seek(c.dist, 0, 20);
    trZuvoAct->m_SongsFriends = 1 | 2;
    act->m_Status = 1;
    act->m_MainFish = 1;
    act->m_SpeedUp = c.speedUp;
    act->m_SumAng = 0;
    act->m_IsColli = 0;
    act->m_Posf = c.goal ? V(c.goal - c.dist, 0, 0) : V(0, 0, 0);
    act->m_OldSpeed = static_cast<VKMovingModel *>(body)->m_MovingPart.m_ModelSpeed;
    act->m_Decel = 3;
    act->m_AngSpeed = 1;
    Frame();
    EXPECT_EQ(act->m_Status, c.status);
    EXPECT_NEAR(act->m_SpeedUp, c.speedUpAfter, 1e-4f);
    EXPECT_EQ(act->m_MainFish, c.status == 1 ? 1 : 0);
    EXPECT_FLOAT_EQ(act->m_HomeBox.maxx, 9);  // the chase keeps the boxes
    // Within sqrt 0.1 the turn limit is reset and the deceleration ends;
    // otherwise a school that is not sped up decelerates (+0.2).
    const bool near = c.dist * c.dist < 0.1f;
    EXPECT_FLOAT_EQ(act->m_Decel, near ? 0.0f : c.speedUpAfter == 0 ? 3.2f : 3.0f);
    EXPECT_EQ(act->m_AngSpeed, near ? (ANGLE)(int64_t)(90.0f * (1.0f / 30.0f) * 11930465.0f) : (ANGLE)1);
  }
}

// Sonar reactions by type: without the song a type-0 school ignores it; a
// type-3 school that is not sped up flees 30 along the pulse and stays
// resident for its life time; words without a block or dead handles do
// nothing.
TEST_F(School, SonarReactionsByType) {
  Player(V(0, 0, 90), 0.1f, 0);
  TRFishCtrl *act = Make(20, 3, 3);
  act->Activate(0);
  Frame();
  EXPECT_EQ(body->Message(TRMSG_SONR, nullptr), 0);
  float dead[TRSONR_WORDS] = {};
  VKArgSetInt(dead[TRSONR_TARGET], 0x7FFF0001);
  EXPECT_EQ(body->Message(TRMSG_SONR, dead), 0);
  EXPECT_EQ(body->Message(TRMSG_CHRG, dead), -1);
  EXPECT_EQ(act->m_Sonar, -1);
  act->m_SpeedUp = 0;
  const VKVect home = act->m_Posw;
  Sonar(body, V(0, 0, 2));
  Frame();
  EXPECT_FLOAT_EQ(act->m_Posw.z, home.z + 30);
  EXPECT_FLOAT_EQ(act->m_SpeedUp, 4);
  EXPECT_TRUE(group->IsOnFlag(VKF_RESIDENT));
  EXPECT_EQ(act->m_AutoCount, 30 * 60 + 1);
}

// A charge on the fish eats them: message 23 with the fish model and half
// the carry count, 'DAMG' with the damage (for a harmless school nothing
// but the carry, 'HEAL' for a healing one); when the last is eaten the
// population is 0, and after the countdown, once out of view, the group
// brick goes.
TEST_F(School, ChargeEatsTheFishAndTheEmptySchoolGoes) {
  struct Case {
    float damage;
    int32_t code;
  };
  for (Case c : {Case{3, TRMSG_DAMG}, Case{-2, TRMSG_HEAL}, Case{0, 0}}) {
    SCOPED_TRACE(c.damage);
    g_sent.clear();
    VKMatrix ahead;
    ahead.MakeIdentity();
    PlaceCamera(ahead);
    Player(V(0, 0, 15), 6, 0);
    TRFishCtrl *act = Make(15, 3, 0, c.damage);
    props->m_LifeTime = 1;
    ref->m_nFlags = VKF_ACTIVE | VKF_AUTOMATIC;  // a template that is not resident
    act->Activate(0);
    const int32_t id = group->GetID();
    std::vector<VKModel *> fish;
    for (int i = 0; i < 3; i++) fish.push_back(act->m_Clones[i].modelp);
    Frame();
    ASSERT_EQ(Count(TRMSG_CARRY), 3);
    for (const Sent &s : g_sent)
      if (s.code == TRMSG_CARRY) {
        EXPECT_EQ(s.i1, 30);
        EXPECT_NE(std::find(fish.begin(), fish.end(), s.obj), fish.end());
      }
    if (c.code) {
      ASSERT_EQ(Count(c.code), 3);
      EXPECT_FLOAT_EQ(g_sent[0].w0, c.damage > 0 ? c.damage : -c.damage);
    } else {
      EXPECT_EQ(g_sent.size(), 3u);
    }
    EXPECT_EQ(ref->m_Number, 0);
    EXPECT_EQ(trZuvoAct->m_EscapeOnSonar, 1);
    Frames(40);
    EXPECT_EQ(VKBase::GetObj(id), group);  // in view: kept
    VKMatrix away;
    away.MakeIdentity();
    away.YRot(3.14159265f);
    PlaceCamera(away);
    Frames(3);
    EXPECT_EQ(VKBase::GetObj(id), nullptr);
    RemovePlayer(player);
  }
}

// A school whose group body is missing or has no primitive stops after the
// base activation and never steps.
TEST_F(School, MissingGroupBodyStopsTheActivation) {
  for (int kind = 0; kind < 2; kind++) {
    TRFishCtrl *act = Make(20, 3);
    if (kind == 0) {
      act->m_GroupID = 9999;
    } else {
      body->RemoveClonePrim(prim);
      delete prim;
    }
    act->Activate(0);
    EXPECT_EQ(act->m_Fishes, nullptr);
    EXPECT_FALSE(act->IsOnFlag(VKF_ACTIVE));
    Frames(2);
  }
}

class Jelly : public Population {
 protected:
  // A group of n jellyfish at (0, 0, 10) in the box 0..1 x 0..10 x 0..1,
  // moving models, with a death effect brick (id of die) below the world.
  TRJellyCtrl *Make(int32_t n) {
    group = GroupBrick<TRMultiReference>(&TRMultiReferenceFactoryInstance, ref, 0, 0, 10, n, Box(0, 0, 0, 1, 10, 1));
    // The prototype as a moving model, so that the clones move with collision.
    proto->Remove();
    delete proto;
    auto *mm = Add(new VKMovingModel, group);
    mm->SetMesh(mesh);
    Sphere(mm, 0.2f, 0, 0x180010);
    proto = mm;
    die = Add(new VKBrick, nullptr, 0, 0, 0);
    die->mtx.m_Value.Scale(2, 3, 4);
    auto *act = AddAct(static_cast<TRJellyCtrl *>(TRJellyCtrlFactoryInstance.Create()), group);
    props = std::make_unique<TRJellyCtrlProps>();
    props->m_nType = TRJellyCtrlFactoryInstance.m_nType;
    props->m_ModelID = proto->GetID();
    props->m_SpriteID = sprite->GetID();
    props->m_DieID = die->GetID();
    act->SetProps(props.get());
    act->m_ModelID = proto->GetID();
    act->m_SpriteID = sprite->GetID();
    act->m_DieID = die->GetID();
    return act;
  }
  // The bricks below b made from the death effect (their rows as Die sets them).
  int Effects(VKBrick *b, VKVect *t = nullptr) {
    int n = 0;
    for (VKBrick *c = b->GetFirstChild(); c; c = c->GetNext())
      if (c != die && Near3(c->mtx.m_Value.vx, V(0, -3, 0)) && Near3(c->mtx.m_Value.vz, V(2, 0, 0))) {
        n++;
        if (t) *t = c->mtx.m_Value.t;
      }
    return n;
  }
  TRMultiReference *group = nullptr;
  VKBrick *die = nullptr;
  std::unique_ptr<TRMultiReferenceProps> ref;
  std::unique_ptr<TRJellyCtrlProps> props;
};

// One jellyfish at the bottom: it rises for the planned number of steps at
// its planned speed, pauses for the planned frames (its pulse speeding up
// toward "m_MorphSpeed"), then sinks; the plans use the draws in order.
TEST_F(Jelly, RisesPausesAndSinksInThePlannedSteps) {
  TRJellyCtrl *act = Make(1);
  props->m_MorphSpeed = 3;
  act->Activate(0);
  ASSERT_NE(act->m_Jellies, nullptr);
  EXPECT_EQ(act->m_Die, die);
  EXPECT_EQ(die->GetParent(), nullptr);
  LODclone &c = act->m_Clones[0];
  jelly &j = act->m_Jellies[0];
  EXPECT_EQ(j.status, 0);  // created in the lower half
  EXPECT_EQ(c.modelp->GetMessageHandler(), &TRJellySonared);
  const float y0 = c.posi.y;

  uint32_t word = __vkrnd;
  auto draw = [&word]() {
    word = word * 214013u + 2531011u;
    return (float)((word >> 16) & 0x7FFF) / 32768.0f;
  };
  const float band = 10 * 0.2f * 0.5f;
  float r1 = draw(), r2 = draw();
  const float posy = 10 - band + band * r1;
  const float speed = (1.0f / 30.0f) * (1.0f + 0.5f * (2 * r2 - 1));
  const int rise = (int)((posy - y0) / speed) + 1;
  const float start = c.modelp->GetAbsMatrix().t.y;
  int frames = 0;
  while (j.status == 0 && frames < 2000) {
    Frame();
    frames++;
  }
  EXPECT_EQ(frames, rise);
  EXPECT_NEAR(c.modelp->GetAbsMatrix().t.y - start, speed * (float)rise, speed);  // the first step is a half
  const float P = 4 * 30.0f;
  const int pause = (int)(P + (float)(int)(P * 0.5f * (2 * draw() - 1)) + 1);
  EXPECT_EQ(j.steps, pause);
  float *morph = TRMorphOf(c.modelp);
  frames = 0;
  while (j.status == 2 && frames < 2000) {
    Frame();
    frames++;
  }
  EXPECT_EQ(frames, pause);
  EXPECT_EQ(j.status, 1);  // the leg started low: now it sinks
  if (morph) {
    EXPECT_GT(*morph, 0.0f);
  }
  Frame();
  EXPECT_LT(j.speed, 0.0f);
  EXPECT_NEAR(c.posi.y, y0 + speed * (float)rise, 1e-3f);  // the next leg starts where the last ended
  EXPECT_EQ(__vkrnd, Advance(word, 2));
}

// Sonar: an ordinary pulse reverses a rising jellyfish and is ignored while
// it pauses; the power sonar kills it, leaving the death effect where it
// was; the charge kills and puts the effect on the player; touch hurts or
// poisons.
TEST_F(Jelly, SonarReversesOrKillsAndTouchHurts) {
  Player(V(0, 0, 40), 0.1f, 0);
  TRJellyCtrl *act = Make(3);
  act->Activate(0);
  Frames(3);
  jelly &j = act->m_Jellies[0];
  VKModel *m0 = act->m_Clones[0].modelp;
  const int was = j.status;
  Sonar(m0, V(0, 0, 1));
  EXPECT_EQ(act->m_Sonar, 0);
  Frame();
  EXPECT_EQ(j.status, 1 - was);
  j.status = 2;
  j.steps = 50;
  Sonar(m0, V(0, 0, 1));
  Frame();
  EXPECT_EQ(j.status, 2);
  EXPECT_EQ(j.steps, 49);

  trZuvoAct->m_PowerSonar = 1;
  Sonar(m0, V(0, 0, 1));
  const VKVect at = m0->mtx.m_Value.t;
  const int32_t m0id = m0->GetID();
  Frame();
  EXPECT_EQ(act->m_Clones[0].modelp, nullptr);
  VKVect t;
  EXPECT_EQ(Effects(group, &t), 1);
  EXPECT_TRUE(Near3(t, at));
  Frame();
  EXPECT_EQ(VKBase::GetObj(m0id), nullptr);  // the dead model is gone

  VKColiInfo info;
  info.sensor.brick = act->m_Clones[1].modelp;
  info.common_group = 0x100000;
  act->OnAutoCollision(&info, 2);
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].code, TRMSG_DAMG);
  EXPECT_FLOAT_EQ(g_sent[0].w0, 1);
  props->m_Poisonous = 1;
  props->m_Damage = 7;
  g_sent.clear();
  act->OnAutoCollision(&info, 2);
  ASSERT_EQ(g_sent.size(), 2u);
  EXPECT_EQ(g_sent[0].code, TRMSG_POON);
  EXPECT_FLOAT_EQ(g_sent[0].w0, 7);
  EXPECT_EQ(g_sent[1].code, TRMSG_POON);
  EXPECT_FLOAT_EQ(g_sent[1].w0, 5);
  info.common_group = 0x80000;
  act->OnAutoCollision(&info, 2);
  EXPECT_EQ(act->m_Clones[1].modelp, nullptr);
  EXPECT_EQ(Effects(player, &t), 1);
  EXPECT_TRUE(Near3(t, V(0, 0, -1.2f)));
  // A pulse that names no clone, or nothing at all, changes nothing.
  VKModel *m2 = act->m_Clones[2].modelp;
  float w[TRSONR_WORDS] = {};
  VKArgSetObj(w[TRSONR_TARGET], player);
  EXPECT_EQ(m2->Message(TRMSG_SONR, w), 0);
  EXPECT_EQ(m2->Message(TRMSG_SONR, nullptr), 0);
  EXPECT_EQ(m2->Message(TRMSG_DAMG, w), -1);
  EXPECT_EQ(act->m_Sonar, -1);
  act->Deactivate(0);
  EXPECT_EQ(die->GetParent(), group);
}

// The turn limit and the leg speeds take the time of the frame they are
// made in: a school activated in a long frame (1/15 s) has its first turn
// limit from that frame, and after its first arrival, in a frame of 1/30 s,
// the turn limit, the wandering speed and the fish speeds of 1/30 s.
TEST_F(School, TurnLimitAndLegSpeedsTakeTheFrameTime) {
  TRFishCtrl *act = Make(20, 2);
  vkActFrameTime = 1.0f / 15.0f;
  act->Activate(0);
  EXPECT_EQ(act->m_AngSpeed, (ANGLE)(int64_t)(90.0f * (1.0f / 15.0f) * 11930465.0f));
  Frame();
  EXPECT_FLOAT_EQ(vkActFrameTime, 1.0f / 30.0f);
  EXPECT_EQ(act->m_AngSpeed, (ANGLE)(int64_t)(90.0f * (1.0f / 30.0f) * 11930465.0f));
  EXPECT_GE(act->m_Speed, 0.5f * 0.7f / 30.0f);
  EXPECT_LE(act->m_Speed, 0.5f * 1.3f / 30.0f);
  for (int i = 0; i < 2; i++) {
    EXPECT_GE(act->m_Fishes[i].speed, 0.1f * 0.7f / 30.0f - 1e-6f);
    EXPECT_LE(act->m_Fishes[i].speed, 0.1f * 1.3f / 30.0f + 1e-6f);
  }
}

// One group steering step, at two frame times: the speed is m_SpeedUp x
// the frame's time when sped up (times max(len2, 0.1) within a squared
// distance 1 of the goal), else m_Speed, raised to (5 - m_Decel) x the
// frame's time while decelerating (m_Decel growing by 0.2); the heading turns at most m_AngSpeed (times
// m_SpeedUp while following), the climb a third of that; the collision
// memory slows to a fifth, counts down only on unlimited frames, and at
// 5 the school only turns.
TEST_F(School, SteeringStepTable) {
  TRFishCtrl *act = Make(20, 2);
  act->Activate(0);
  for (const float dt : {1.0f / 30.0f, 1.0f / 15.0f}) {
    vkActFrameTime = dt;
    SCOPED_TRACE(dt);
    const int32_t a = 3 * 11930465;  // 3 degrees
    struct Case {
      VKVect dir;
      float len2, speedUp, speed, decel;
      int status, colli;
      float v;         // the expected speed
      float decelAfter;
      int colliAfter;
      float crtDeg = 0;  // the heading before, degrees
    };
    const Case cases[] = {
        {V(1, 0, 0.02f), 5, 4, 0, 0, 0, 0, 4 * dt, 0, 0},
        {V(1, 0, 0.3f), 5, 4, 0, 0, 1, 0, 4 * dt, 0, 0},      // following: 4 x the turn limit
        {V(1, 0, 0.02f), 0.5f, 4, 0, 0, 0, 0, 4 * dt * 0.5f, 0, 0},
        {V(1, 0, 0.02f), 0.05f, 4, 0, 0, 0, 0, 4 * dt * 0.1f, 0, 0},
        {V(1, 0, 0.02f), 5, 0, 0.01f, 0, 0, 0, 0.01f, 0, 0},
        {V(1, 0, 0.02f), 5, 0, 0.01f, 1, 0, 0, 3.8f * dt, 1.2f, 0},
        {V(1, 0, 0.02f), 5, 0, 0.2f, 4.9f, 0, 0, 0.2f, 5.1f, 0},
        {V(1, 0, 0.02f), 5, 4, 0, 0, 0, 3, 4 * dt * 0.2f, 0, 2},  // turn within the limit: one less
        {V(0, 0, 1), 5, 4, 0, 0, 0, 3, 4 * dt * 0.2f, 0, 3},      // limited: stays
        {V(0, 0, 1), 5, 4, 0, 0, 0, 5, 0, 0, 5},                  // 5: turns only
        {V(1, 0, 0.02f), 5, 4, 0, 0, 0, 5, 4 * dt * 0.2f, 0, 4},
        {V(1, 1, 0), 5, 4, 0, 0, 0, 0, 4 * dt, 0, 0},             // a steep climb: a third of the limit
        {V(0, 0, -1), 5, 4, 0, 0, 0, 0, 4 * dt, 0, 0},            // a turn the other way: - the limit
        {V(1, -1, 0), 5, 4, 0, 0, 0, 0, 4 * dt, 0, 0},            // a steep dive
        {V(1, 0.01f, 0.5f), 5, 4, 0, 0, 0, 0, 4 * dt, 0, 0},      // a climb within the limit
        {V(1, 0, 0.02f), 1.05f, 4, 0, 0, 0, 0, 4 * dt, 0, 0},     // squared 1.05: no slowing
        {V(1, 0, 0.02f), 0.105f, 4, 0, 0, 0, 0, 4 * dt * 0.105f, 0, 0},
        {V(1, 0, 0.02f), 0.5f, 0, 0.01f, 0, 0, 0, 0.01f, 0, 0},   // not sped up: no slowing
        {V(0, 0, 1), 5, 4, 0, 0, 0, 0, 4 * dt, 0, 0, 90},         // already heading there
        {V(1, 0, 0), 5, 4, 0, 0, 0, 0, 4 * dt, 0, 0, 90},         // from +z to +x: - the limit
    };
    for (const Case &c : cases) {
      SCOPED_TRACE(::testing::Message() << c.dir.x << " " << c.dir.y << " " << c.dir.z << " len2 " << c.len2
                                        << " up " << c.speedUp << " status " << c.status << " colli " << c.colli);
      const int64_t c0 = (int32_t)(ANGLE)(int64_t)(c.crtDeg * 11930465.0f);
      act->m_AngSpeed = (ANGLE)a;
      act->m_CrtAng = (ANGLE)c0;
      act->m_CrtAngx = 0;
      act->m_SumAng = 0;
      act->m_SpeedUp = c.speedUp;
      act->m_Speed = c.speed;
      act->m_Decel = c.decel;
      act->m_Status = c.status;
      act->m_IsColli = c.colli;
      act->m_Posi = V(0, 0, 0);
      VKVect dir = c.dir;
      act->MoveSchool(&dir, c.len2);
      const int64_t lim = c.status == 1 ? (int64_t)(int32_t)(ANGLE)(int64_t)((float)a * c.speedUp) : a;
      const int64_t yT = (int32_t)(ANGLE)(int64_t)(std::atan2(c.dir.z, c.dir.x) * (2147483648.0f / 3.1415927f));
      const int64_t pT = (int32_t)(ANGLE)(int64_t)(
          std::atan2(c.dir.y, std::sqrt(c.dir.x * c.dir.x + c.dir.z * c.dir.z)) * (2147483648.0f / 3.1415927f));
      const int64_t dy = std::clamp<int64_t>((int32_t)(ANGLE)(yT - c0), -lim, lim),
                    dp = std::clamp<int64_t>(pT, -(lim / 3), lim / 3);
      EXPECT_NEAR((double)(int32_t)act->m_CrtAng, (double)(c0 + dy), 64);  // within the rounding of atan2
      EXPECT_NEAR((double)(int32_t)act->m_CrtAngx, (double)dp, 64);
      EXPECT_NEAR(act->m_SumAng, (float)(dy < 0 ? -dy : dy) * 3.14159f / 2147483648.0f, 1e-6f);
      EXPECT_FLOAT_EQ(act->m_Decel, c.decelAfter);
      EXPECT_EQ(act->m_IsColli, c.colliAfter);
      const float ang = (float)(c0 + dy) * 3.14159f / 2147483648.0f, pit = (float)dp * 3.14159f / 2147483648.0f;
      const float tol = 1e-3f * c.v + 1e-7f;
      EXPECT_NEAR(act->m_Posi.x, c.v * std::cos(ang), tol);
      EXPECT_NEAR(act->m_Posi.z, c.v * std::sin(ang), tol);
      EXPECT_NEAR(act->m_Posi.y, c.v * std::sin(pit), tol);
    }
  }
  vkActFrameTime = 1.0f / 30.0f;
  // A scrolling school does not move along z.
  props->m_IsScroll = 1;
  act->m_CrtAng = (ANGLE)(int64_t)(45.0f * 11930465.0f);
  act->m_CrtAngx = 0;
  act->m_IsColli = 0;
  act->m_Posi = V(0, 0, 0);
  VKVect dir = V(1, 0, 1);
  act->MoveSchool(&dir, 5);
  EXPECT_GT(act->m_Posi.x, 0.05f);
  EXPECT_EQ(act->m_Posi.z, 0.0f);
}

namespace {
float Frac(uint32_t word) { return (float)((word >> 16) & 0x7FFF) / 32768.0f; }
// The player's handler answering 27 (the mouth) as full.
int32_t MouthFull(VKBrick *b, int32_t code, float *args) {
  Capture(b, code, args);
  return code == TRMSG_MOUTH ? 1 : 0;
}
}  // namespace

// A fish that reaches its target draws the next one in the placement box:
// (1.3 min + r x 0.7 extent) on each axis, r1 r2 r3 in turn, then its
// speed "m_FishSpeed" x (1 + "m_FishSpeedRange" x (2 r4 - 1)) x the frame
// time, and takes its first step toward it in the same frame.
TEST_F(School, InSchoolTargetsFromTheDraws) {
  TRFishCtrl *act = Make(20, 1);
  act->Activate(0);
  Frame();  // the group's own first arrival
  LODclone &c = act->m_Clones[0];
  fish &f = act->m_Fishes[0];
  for (const uint32_t seed : {4242u, 99u, 123456u}) {
    SCOPED_TRACE(seed);
    f.posf = c.posi;
    const VKVect start = c.posi;
    __vkrnd = seed;
    Frame();
    const float r1 = Frac(Advance(seed, 1)), r2 = Frac(Advance(seed, 2)), r3 = Frac(Advance(seed, 3)),
                r4 = Frac(Advance(seed, 4));
    EXPECT_EQ(__vkrnd, Advance(seed, 4));  // nothing else draws in the frame
    const VKBox &b = *act->m_Box;
    EXPECT_FLOAT_EQ(b.minx, -2);
    EXPECT_FLOAT_EQ(f.posf.x, 1.3f * -2 + r1 * (0.7f * 4));
    EXPECT_FLOAT_EQ(f.posf.y, 1.3f * -1 + r2 * (0.7f * 2));
    EXPECT_FLOAT_EQ(f.posf.z, 1.3f * -2 + r3 * (0.7f * 4));
    EXPECT_FLOAT_EQ(f.speed, 0.1f * (1 + 0.3f * (2 * r4 - 1)) / 30.0f);
    const VKVect e = f.posf - start;
    EXPECT_TRUE(Near3(c.posi, start + e * (f.speed / e.GetLength()), 1e-6f));
    // Not reached: the next frame keeps the target and draws nothing.
    const VKVect target = f.posf;
    const uint32_t word = __vkrnd;
    Frame();
    EXPECT_TRUE(Near3(f.posf, target, 0));
    EXPECT_EQ(__vkrnd, word);
    // The shown model: the school's heading and climb, the clone's scale.
    ASSERT_EQ(c.LODstatus, 1);
    VKMatrix r;
    r.MakeIdentity();
    ROT_YZ(&r, act->m_CrtAng, act->m_CrtAngx);
    const VKMatrix &m = c.modelp->mtx.m_Value;
    EXPECT_TRUE(Near3(m.vx, r.vx * c.scale, 1e-5f));
    EXPECT_TRUE(Near3(m.vy, r.vy * c.scale, 1e-5f));
    EXPECT_TRUE(Near3(m.vz, r.vz * c.scale, 1e-5f));
    EXPECT_TRUE(Near3(m.t, c.posi, 0));
  }
}

// The camera swimming into the home box draws the school to it at 4, and
// keeps it from running from the player; once the camera has left the box,
// or the school has reached it, that is over for good.
TEST_F(School, DrawnToTheCameraInItsHomeBox) {
  Player(V(0, 0, 60), 0.1f, 0);
  TRFishCtrl *act = Make(20, 2);
  act->Activate(0);
  Frame();
  VKMatrix at;
  at.MakeIdentity();
  at.t = V(3, 0, 20);
  PlaceCamera(at);
  const VKVect b = WorldOf(body);
  Seek(b.x + 0.5f, b.y, b.z);  // the player in the school's box too
  Frame();
  EXPECT_EQ(act->m_ToCamera, 1);
  EXPECT_TRUE(Near3(act->m_Posw, V(3, 0, 20), 0));
  EXPECT_FLOAT_EQ(act->m_SpeedUp, 4);
  EXPECT_EQ(act->m_Run, 0);
  // Reached: over, the goal back at home.
  act->m_Posf = WorldOf(group) - act->m_Posw;
  act->m_OldSpeed = body->m_MovingPart.m_ModelSpeed;
  Seek(0, 0, 60);
  Frame();
  EXPECT_EQ(act->m_ToCamera, -1);
  EXPECT_TRUE(Near3(act->m_Posw, act->m_Posb, 0));
  Frame();
  EXPECT_EQ(act->m_ToCamera, -1);  // the camera still in the box
  EXPECT_TRUE(Near3(act->m_Posw, act->m_Posb, 0));
  // A second school: the camera leaving the box ends it too.
  act->Deactivate(0);
  Frame();
  at.t = V(0, 0, 50);
  PlaceCamera(at);
  TRFishCtrl *other = Make(20, 2);
  other->Activate(0);
  Frame();  // its first arrival, the camera away
  EXPECT_EQ(other->m_ToCamera, 0);
  at.t = V(3, 0, 20);
  PlaceCamera(at);
  Frame();
  EXPECT_EQ(other->m_ToCamera, 1);
  at.t = V(0, 0, 50);
  PlaceCamera(at);
  Frame();
  EXPECT_EQ(other->m_ToCamera, -1);
}

// The water surface: a fish is held at the player's height less its depth
// less 0.5 (in the school's frame); below that it swims free; without a
// player there is no surface.
TEST_F(School, FishHeldBelowTheSurface) {
  struct Case {
    float depth;  // the player's, at height 1
    bool clamped;
    float y = 0;  // the school's height
  } cases[] = {{3.0f, true}, {-20.0f, false}, {-5.0f, false, 5}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.depth);
    Player(V(0, 1, 60), 0.1f, 0);
    player->m_depth = k.depth;
    TRFishCtrl *act = Make(20, 4);
    group->mtx.m_Value.t.y = k.y;
    act->Activate(0);
    for (int f = 0; f < 3; f++) {
      Frame();
      const float top = 1.0f - k.depth - 0.5f;
      for (int i = 0; i < 4; i++) {
        const LODclone &c = act->m_Clones[i];
        if (k.clamped) {
          EXPECT_FLOAT_EQ(c.posi.y, top - act->m_Posi.y) << i;
        } else {
          EXPECT_LT(act->m_Posi.y + c.posi.y, top) << i;
          EXPECT_GT(c.posi.y, -3.0f) << i;
        }
        if (c.LODstatus == 1) {
          EXPECT_FLOAT_EQ(c.modelp->mtx.m_Value.t.y, c.posi.y) << i;
        }
      }
    }
    act->Deactivate(0);
    Frame();
    RemovePlayer(player);
  }
}

// Running from the player: a player inside the school's box (around the
// group body) sends it to the point opposite across its home, H - v with
// v = player - H (v / |v|^2 when |v|^2 < 1), at 4; the run lasts 101
// frames less 2 a frame and ends only once the player has left the box;
// then a new entry starts a new run.
TEST_F(School, RunsFromThePlayerAcrossItsHome) {
  struct Case {
    VKVect v;       // the player from the home point (0, 0, 20)
    VKVect target;  // the school's goal
  } cases[] = {
      {V(1.5f, 0, 0), V(-1.5f, 0, 20)},
      {V(0.5f, 0, 0), V(-2, 0, 20)},
      {V(0, 0.5f, 0.5f), V(0, -1, 19)},
      {V(0, -0.8f, 0), V(0, 1.25f, 20)},
      {V(1.02f, 0, 0), V(-1.02f, 0, 20)},         // squared 1.04: as it is
      {V(0.00324f, 0, 0), V(-308.64f, 0, 20)},    // squared 1.05e-5: / 1.05e-5
      {V(0.001f, 0, 0), V(-100, 0, 20)},          // squared 1e-6: / 1e-5
      {V(0, 0, 0), V(0, 0, 20)},                  // at the home point
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(::testing::Message() << k.v.x << " " << k.v.y << " " << k.v.z);
    Player(V(0, 0, 60), 0.1f, 0);
    TRFishCtrl *act = Make(20, 2);
    act->Activate(0);
    Frame();  // the first arrival, with the player away
    EXPECT_EQ(act->m_Run, 0);
    Seek(k.v.x, k.v.y, 20 + k.v.z);
    group->mtx.m_Value.t = V(0, 0, 20);
    group->InvalidatePos(0);
    Frame();
    EXPECT_EQ(act->m_Run, 101);
    EXPECT_TRUE(Near3(act->m_Posw, k.target, 1e-5f * std::max(1.0f, std::fabs(k.target.x))));
    EXPECT_FLOAT_EQ(act->m_SpeedUp, 4);
    // The boxes stay: the school does not gather.
    EXPECT_FLOAT_EQ(act->m_HomeBox.maxx, 9);
    EXPECT_EQ(act->m_Box, &ref->m_Box.m_Value);
    // Kept inside the box: the count falls by 2 a frame, below 0 too.
    std::vector<int32_t> runs;
    for (int f = 0; f < 52; f++) {
      const VKVect b = WorldOf(body);
      Seek(b.x, b.y, b.z);
      Frame();
      runs.push_back(act->m_Run);
    }
    EXPECT_EQ(runs.front(), 99);
    EXPECT_EQ(runs[49], 1);
    EXPECT_EQ(runs[50], -1);
    EXPECT_EQ(runs[51], -3);
    // Out of the box: the run is over; back in: a new one.
    Seek(0, 0, 60);
    Frame();
    EXPECT_EQ(act->m_Run, 0);
    const VKVect b = WorldOf(body);
    Seek(b.x + 0.5f, b.y, b.z);
    Frame();
    EXPECT_EQ(act->m_Run, 101);
    act->Deactivate(0);
    Frame();
    RemovePlayer(player);
  }
  // A school of type 4 does not run.
  Player(V(0, 0, 60), 0.1f, 0);
  TRFishCtrl *act = Make(20, 2, 4);
  act->Activate(0);
  Frame();
  const VKVect b = WorldOf(body);
  Seek(b.x + 0.5f, b.y, b.z);
  Frame();
  EXPECT_EQ(act->m_Run, 0);
}

// Rammed by the player's charge, in the engine's collision pass: a
// harmless school's goal becomes the contact point less 5 times its normal
// (in its goal frame), a harmful one keeps its goal, a full mouth changes
// nothing, a leading school stops following; a school of type 4 makes for
// its escape point gathered tight, its body out of every group and its
// brick resident.
TEST_F(School, RammedInTheCollisionPass) {
  struct Case {
    const char *name;
    int32_t type;
    float damage;
    bool full, leading, escape;
  } cases[] = {
      {"harmless", 0, 0, false, false, false}, {"harmful", 0, 2, false, false, false},
      {"mouth full", 0, 0, true, false, false}, {"leading", 1, -1, false, true, false},
      {"type 4", 4, 0, false, false, true},     {"type 4 without escape", 4, 0, false, false, false},
      {"harmful 0.5", 0, 0.5f, false, false, false},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    g_sent.clear();
    Player(V(0, 60, 20), 0.2f, k.leading ? 1 | 2 : 1);
    if (k.full) player->SetMessageHandler(MouthFull);
    VKBrick *model = player->GetFirstChild();
    model->SetFlag(VKF_ACTIVE | VKF_AUTOCOLLI);
    player->SetFlag(VKF_AUTOCOLLI);
    VKBrick *escape = Add(new VKBrick, nullptr, 30, 0, 40);
    TRFishCtrl *act = Make(20, 2, k.type, k.damage);
    if (k.escape) ref->m_EscapeID = escape->GetID();
    ref->m_nFlags = VKF_ACTIVE;  // a template that is not resident
    act->Activate(0);
    group->ClrFlag(VKF_RESIDENT);
    prim->m_SensorGroup = (int32_t)prim->m_SensorGroup | 0x80000;
    prim->m_Handler = act->GetID();
    body->CalcPrimGroups();
    body->SetFlag(VKF_AUTOCOLLI);
    Frame();
    if (k.leading) {
      act->m_Status = 1;
      act->m_MainFish = 1;
    }
    const VKVect posf = act->m_Posf;
    // The player at the edge of the body's sphere (radius 3), above the fish.
    const VKVect b = WorldOf(body);
    Seek(b.x, b.y + 2.9f, b.z);
    Frame();
    const VKColiInfo &ci = game->m_cinfo;
    ASSERT_EQ(ci.sensor.brick, body);
    ASSERT_TRUE(ci.common_group & 0x80000);
    if (k.type == 4) {
      if (k.escape) {
        EXPECT_TRUE(Near3(act->m_Posw, V(30, 0, 40)));
        EXPECT_FLOAT_EQ(act->m_SpeedUp, 4);
        EXPECT_FLOAT_EQ(act->m_HomeBox.maxx, 0.001f);
        EXPECT_EQ((int32_t)prim->m_SensorGroup, 0);
        EXPECT_EQ((int32_t)prim->m_AttackGroup, 0);
        EXPECT_TRUE(group->IsOnFlag(VKF_RESIDENT));
        // Arrived at the escape point it comes home with its boxes, its
        // countdown and groups that no longer meet the charge.
        for (int f = 0; f < 2000 && act->m_Posw.x == 30; f++) Frame();
        EXPECT_TRUE(Near3(act->m_Posw, V(0, 0, 20)));
        EXPECT_FLOAT_EQ(act->m_SpeedUp, 4);
        EXPECT_FLOAT_EQ(act->m_HomeBox.maxx, 9);
        EXPECT_EQ(act->m_Box, &ref->m_Box.m_Value);
        EXPECT_EQ(act->m_AutoCount, 30 * 60 + 1);
        EXPECT_EQ((int32_t)prim->m_AttackGroup, 0x8001);
        EXPECT_EQ((int32_t)prim->m_SensorGroup, 0x88020);
      } else {
        EXPECT_EQ((int32_t)prim->m_SensorGroup & 0x80000, 0x80000);
        EXPECT_NE(act->m_SpeedUp, 4.0f);
      }
    } else if (k.full || k.damage > 0) {
      EXPECT_TRUE(Near3(act->m_Posf, posf, 0));
    } else {
      EXPECT_TRUE(Near3(act->m_Posf, (ci.attack.cpos - ci.attack.cnorm * 5.0f) - act->m_Posw, 1e-5f));
    }
    if (!k.leading && k.type != 4) {
      EXPECT_EQ(act->m_AutoCount, 0);
      EXPECT_EQ(trZuvoAct->m_SongsFriends, 1);
    }
    if (k.leading) {
      EXPECT_EQ(act->m_Status, 0);
      EXPECT_EQ(act->m_MainFish, 0);
      EXPECT_EQ(act->m_SpeedUp, 0.0f);
      EXPECT_EQ(trZuvoAct->m_SongsFriends & 2, 0);
      EXPECT_EQ((int32_t)prim->m_SensorGroup & 0x20, 0x20);
      EXPECT_EQ(act->m_AutoCount, 30 * 60 + 1);
    }
    act->Deactivate(0);
    Frame();
    VKBrick::DeleteTree(escape);
    RemovePlayer(player);
  }
}

// Two schools meet (the group 0x8000 of one body's attack and the other's
// sensor) in the collision pass: the leading school lets the waiting one
// lead. It gets its sensor bit 0x20 back, steps back 0.05 along the
// contact normal, clears the player's following bits and stops; in its
// next frame the waiting school leads. A school meeting one that is not
// waiting goes on leading.
TEST_F(School, LeaderMeetsAWaitingSchool) {
  struct Case {
    bool waiting;
    bool leaderAttacks;  // the leader's body on the contact's attacking side
  };
  for (const Case k : {Case{true, false}, Case{false, false}, Case{true, true}}) {
    const bool waiting = k.waiting;
    SCOPED_TRACE(::testing::Message() << waiting << " " << k.leaderAttacks);
    Player(V(0, 0, 22), 0.1f, 1 | 2 | 0x1000000);
    TRFishCtrl *a = Make(20, 2);
    TRFishReference *ga = group;
    VKPrimSphere *pa = prim;
    VKMovingModel *ba = body;
    auto refA = std::move(ref);
    auto propsA = std::move(props);
    TRFishCtrl *b = Make(24, 2);
    VKMovingModel *bb = body;
    a->Activate(0);
    b->Activate(0);
    pa->m_Handler = a->GetID();
    prim->m_Handler = b->GetID();
    (k.leaderAttacks ? pa : prim)->m_AttackGroup = 0x8000;
    ba->CalcPrimGroups();
    bb->CalcPrimGroups();
    ba->SetFlag(VKF_AUTOCOLLI);
    bb->SetFlag(VKF_AUTOCOLLI);
    Frame();
    // The leader near the player (no chase) and standing, so that only the
    // meeting moves it.
    a->m_Status = 1;
    a->m_MainFish = 1;
    a->m_SpeedUp = 0;
    a->m_Speed = 0;
    a->m_Decel = 0;
    a->m_SumAng = 0;
    a->m_IsColli = 0;
    a->m_Posf = V(0, 0, 0);
    ba->m_MovingPart.m_ModelSpeed = V(0, 0, 0);
    a->m_OldSpeed = V(0, 0, 0);
    b->m_Status = 1;
    b->m_MainFish = waiting ? -1 : 0;
    pa->m_SensorGroup = (int32_t)pa->m_SensorGroup & ~0x20;
    ba->CalcPrimGroups();
    const VKVect before = ga->mtx.m_Value.t;
    Seek(before.x, before.y, before.z + 2);
    Frame();
    const VKColiInfo &ci = game->m_cinfo;
    if (waiting) {
      EXPECT_EQ(a->m_MainFish, 0);
      EXPECT_EQ(a->m_Status, 0);
      EXPECT_EQ(a->m_SpeedUp, 0.0f);
      EXPECT_EQ((int32_t)pa->m_SensorGroup & 0x20, 0x20);
      EXPECT_EQ(trZuvoAct->m_SongsFriends, 1);
      // 0.05 back along the contact normal.
      EXPECT_TRUE(Near3(ga->mtx.m_Value.t, before - ci.attack.cnorm * 0.05f, 1e-5f));
      EXPECT_TRUE(Near3(WorldOf(ga), before - ci.attack.cnorm * 0.05f, 1e-5f));
      EXPECT_NEAR(VKVect(ci.attack.cnorm).GetLength(), 1.0f, 1e-4f);
      Frame();
      EXPECT_EQ(b->m_MainFish, 1);
      EXPECT_EQ(trZuvoAct->m_SongsFriends & 2, 2);
    } else {
      EXPECT_EQ(a->m_MainFish, 1);
      EXPECT_EQ(a->m_Status, 1);
      EXPECT_EQ((int32_t)pa->m_SensorGroup & 0x20, 0);
      EXPECT_TRUE(Near3(ga->mtx.m_Value.t, before, 0));
    }
    a->Deactivate(0);
    b->Deactivate(0);
    Frame();
    RemovePlayer(player);
  }
}

// The group body is kept by handle: deleted while the school swims it reads
// as none and the school stops stepping; deactivation and its own deletion
// go through without it.
TEST_F(School, AGroupBodyDeletedMidRunReadsAsNone) {
  TRFishCtrl *act = Make(20, 3);
  act->Activate(0);
  ASSERT_NE(act->m_Fishes, nullptr);
  ASSERT_EQ(act->m_Group, body);
  Frames(5);
  VKBrick::DeleteTree(body);
  body = nullptr;
  EXPECT_EQ(act->m_Group.Get(), nullptr);
  const VKVect at = group->GetAbsMatrix().t;
  Frames(5);
  EXPECT_TRUE(Near3(group->GetAbsMatrix().t, at, 0.0f));
  act->Deactivate(0);
  EXPECT_EQ(act->m_Fishes, nullptr);
}

// The sonar reaction by type, one frame after the pulse (along (3, 0, 4)),
// with the player 10 ahead: a school of type 0 or 1 needs the fish song and
// then gathers tight (box +-1) and makes for the player at 4, its brick
// resident, its countdown stopped, its goal offset where it stands, sensor
// bit 0x20 off; one that leads already speeds up to 3; type 2 speeds up at
// home; type 3 flees 30 along the pulse; type 4 makes for its escape point
// gathered at +-0.001 with its groups off; a sped-up school of type 3 or 4
// ignores the pulse.
TEST_F(School, SonarReactionTable) {
  struct Case {
    const char *name;
    int32_t type, songs, mainFish, status;
    float speedUp;  // before
    int32_t statusAfter, mainFishAfter;
    float speedUpAfter;
    VKVect posw;        // the goal base after
    bool gathered;      // the box +-1 (or +-0.001 for type 4)
    bool resident;
    int32_t autoCount;  // after (501 before, 2 off at the frame's start)
    int32_t sensor, attack;
    int posf;  // the goal offset after: 1 where the school stood, 2 none, 0 not looked at
  };
  const VKVect home = V(0, 0, 20), P = V(0, 0, 30);
  const Case cases[] = {
      {"type 0 without the song", 0, 0, 0, 0, 0, 0, 0, 0, home, false, false, 499, 0x8021, 0x8000, 0},
      {"type 0", 0, 1, 0, 0, 0, 1, -1, 4, P, true, true, 0, 0x8001, 0x8000, 1},
      {"type 1", 1, 1, 0, 0, 0, 1, -1, 4, P, true, true, 0, 0x8001, 0x8000, 1},
      {"type 0 leading", 0, 1, 1, 1, 0, 1, 1, 3, P, false, false, 499, 0x8021, 0x8000, 2},
      {"type 2", 2, 0, 0, 0, 0, 0, 0, 4, home, false, false, 499, 0x8021, 0x8000, 2},
      {"type 3", 3, 0, 0, 0, 0, 0, 0, 4, V(18, 0, 44), false, true, 30 * 60 + 1, 0x8021, 0x8000, 1},
      {"type 3 sped up", 3, 0, 0, 0, 2, 0, 0, 2, home, false, false, 499, 0x8021, 0x8000, 0},
      {"type 4", 4, 0, 0, 0, 0, 0, 0, 4, V(30, 0, 40), true, false, 499, 0, 0, 2},
      {"type 4 sped up", 4, 0, 0, 0, 2, 0, 0, 2, home, false, false, 499, 0x8021, 0x8000, 0},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    Player(P, 0.1f, k.songs);
    VKBrick *escape = Add(new VKBrick, nullptr, 30, 0, 40);
    TRFishCtrl *act = Make(20, 2, k.type);
    ref->m_EscapeID = escape->GetID();
    ref->m_nFlags = VKF_ACTIVE;  // a template that is not resident
    act->Activate(0);
    Frame();
    group->ClrFlag(VKF_RESIDENT);
    prim->m_AttackGroup = 0x8000;
    act->m_Status = k.status;
    act->m_MainFish = k.mainFish;
    act->m_SpeedUp = k.speedUp;
    act->m_AutoCount = 501;
    act->m_Posw = home;
    act->m_Posf = V(0.5f, 0, 0);
    act->m_Speed = 0.001f;
    act->m_OldSpeed = body->m_MovingPart.m_ModelSpeed;
    Sonar(body, V(3, 0, 4));
    Frame();
    EXPECT_EQ(act->m_Sonar, -1);
    EXPECT_EQ(act->m_Status, k.statusAfter);
    EXPECT_EQ(act->m_MainFish, k.mainFishAfter);
    EXPECT_FLOAT_EQ(act->m_SpeedUp, k.speedUpAfter);
    EXPECT_TRUE(Near3(act->m_Posw, k.posw, 1e-4f));
    const float h = k.type == 4 ? 0.001f : 1.0f;
    if (k.gathered) {
      EXPECT_FLOAT_EQ(act->m_HomeBox.minx, -h);
      EXPECT_FLOAT_EQ(act->m_HomeBox.maxz, h);
      EXPECT_EQ(act->m_Box, &act->m_HomeBox);
    } else {
      EXPECT_FLOAT_EQ(act->m_HomeBox.maxx, 9);
      EXPECT_EQ(act->m_Box, &ref->m_Box.m_Value);
    }
    EXPECT_EQ(group->IsOnFlag(VKF_RESIDENT) != 0, k.resident);
    EXPECT_EQ(act->m_AutoCount, k.autoCount);
    EXPECT_EQ((int32_t)prim->m_SensorGroup, k.sensor);
    EXPECT_EQ((int32_t)prim->m_AttackGroup, k.attack);
    if (k.posf == 1) {
      // The goal offset keeps the school where it stood at the frame's start.
      EXPECT_TRUE(Near3(act->m_Posw + act->m_Posf, act->m_OldPos, 1e-4f));
    } else if (k.posf == 2) {
      EXPECT_TRUE(Near3(act->m_Posf, V(0, 0, 0), 0));
    }
    act->Deactivate(0);
    Frame();
    VKBrick::DeleteTree(escape);
    RemovePlayer(player);
  }
}

// The school that takes the lead sets the player's following bits: 2, and
// 0x1000000 for a harmful school (damage above 0), 0x2000000 for type 1.
TEST_F(School, TheLeaderSetsThePlayersFollowingBits) {
  struct Case {
    int32_t type;
    float damage;
    int32_t songs;
  } cases[] = {{0, 2, 1 | 2 | 0x1000000},
               {0, 0, 1 | 2},
               {0, 0.5f, 1 | 2 | 0x1000000},
               {1, 0, 1 | 2 | 0x2000000},
               {1, -1, 1 | 2 | 0x2000000}};
  for (const Case &k : cases) {
    SCOPED_TRACE(::testing::Message() << k.type << " " << k.damage);
    Player(V(0, 0, 30), 0.1f, 1);
    TRFishCtrl *act = Make(20, 2, k.type, k.damage);
    act->Activate(0);
    Frame();
    act->m_SpeedUp = 0;
    Sonar(body, V(0, 0, 1));
    Frame();
    ASSERT_EQ(act->m_MainFish, -1);
    Frame();
    EXPECT_EQ(act->m_MainFish, 1);
    EXPECT_EQ(trZuvoAct->m_SongsFriends, k.songs);
    act->Deactivate(0);
    Frame();
    RemovePlayer(player);
  }
}

// Arrival (the goal within the wandering speed): at home the goal base goes
// back to the home point; the next wandering point is drawn in the upper or
// the lower half of the home box (+-9 x +-4.5 x +-9 here) by turns, from
// r1 r2 r3, and the speed from r4; a sped-up school gets its turn limit back
// and keeps its speed-up unless it has turned a whole turn, one that is not
// sped up decelerates from 5; the turn count restarts; the school heads for
// the new goal in the same frame.
TEST_F(School, ArrivalDrawsTheNextWanderingPoint) {
  struct Case {
    int32_t upDown;
    float speedUp, sumAng;
    float speedUpAfter, decelAfter;
  } cases[] = {{0, 0, 0, 0, 5.2f}, {1, 0, 0, 0, 5.2f}, {0, 4, 0, 4, 0}, {1, 4, 7, 0, 0}};
  TRFishCtrl *act = Make(20, 2);
  act->Activate(0);
  Frame();
  const ANGLE reset = (ANGLE)(int64_t)(90.0f * (1.0f / 30.0f) * 11930465.0f);
  for (const Case &k : cases) {
    SCOPED_TRACE(::testing::Message() << k.upDown << " " << k.speedUp << " " << k.sumAng);
    const VKVect g = WorldOf(group);
    act->m_Posw = act->m_Posb + V(5, 0, 0);
    act->m_Posf = g - act->m_Posw;
    act->m_Speed = 0.01f;
    act->m_UpDown = k.upDown;
    act->m_SpeedUp = k.speedUp;
    act->m_SumAng = k.sumAng;
    act->m_Decel = 1;
    act->m_IsColli = 0;
    act->m_AngSpeed = (ANGLE)0x80000000u;  // half a turn: the heading is the goal's at once
    act->m_OldSpeed = body->m_MovingPart.m_ModelSpeed;
    const ANGLE heading = act->m_CrtAng;
    const uint32_t seed = 4321u + (uint32_t)k.upDown;
    __vkrnd = seed;
    Frame();
    const float r1 = Frac(Advance(seed, 1)), r2 = Frac(Advance(seed, 2)), r3 = Frac(Advance(seed, 3)),
                r4 = Frac(Advance(seed, 4));
    EXPECT_TRUE(Near3(act->m_Posw, act->m_Posb, 0));
    const float s = k.upDown == 1 ? -1.0f : 1.0f;
    EXPECT_TRUE(Near3(act->m_Posf, V(s * r1 * 9, s * r2 * 4.5f, s * r3 * 9), 1e-5f));
    EXPECT_EQ(act->m_UpDown, 1 - k.upDown);
    EXPECT_FLOAT_EQ(act->m_Speed, 0.5f * (1 + 0.3f * (2 * r4 - 1)) / 30.0f);
    EXPECT_FLOAT_EQ(act->m_SpeedUp, k.speedUpAfter);
    EXPECT_FLOAT_EQ(act->m_Decel, k.decelAfter);
    const int32_t turned = (int32_t)(act->m_CrtAng - heading);  // this frame's turn only
    EXPECT_NEAR(act->m_SumAng, (float)std::abs((int64_t)turned) * 3.14159265f / 2147483648.0f, 1e-4f);
    if (k.speedUp != 0) {
      EXPECT_EQ(act->m_AngSpeed, reset);
    } else {
      // Not limited: the step goes straight for the new goal.
      const VKVect d = act->m_Posw + act->m_Posf - act->m_OldPos, m = act->m_Posi - act->m_OldPos;
      EXPECT_NEAR(d.x * m.z - d.z * m.x, 0.0f, 1e-4f * std::sqrt(d.x * d.x + d.z * d.z));
      EXPECT_GT(d.x * m.x + d.z * m.z, 0.0f);
    }
  }
}

// A collision that changed the body's speed since the last frame (the
// moving part's speed is no longer the one given) turns the goal offset to
// the contact normal and starts 5 frames of avoidance, in which the school
// turns without moving; a collision during the avoidance is not taken.
TEST_F(School, CollisionMemoryTurnsAwayFromTheContact) {
  TRFishCtrl *act = Make(20, 2);
  act->Activate(0);
  Frame();
  for (const int32_t colli : {0, 3}) {
    SCOPED_TRACE(colli);
    act->m_IsColli = colli;
    act->m_Posf = V(1, 2, 3);
    act->m_Speed = 0;
    act->m_SumAng = 0;
    act->m_OldSpeed = body->m_MovingPart.m_ModelSpeed + V(0.5f, 0, 0);
    game->m_cinfo.sensor.cnorm = V(0, 0, -1);
    const VKVect at = WorldOf(group);
    Frame();
    if (colli == 0) {
      EXPECT_TRUE(Near3(act->m_Posf, V(0, 0, -1), 0));
      EXPECT_GE(act->m_IsColli, 4);
      if (act->m_IsColli == 5) {
        EXPECT_TRUE(Near3(act->m_Posi, at, 0));
      }
    } else {
      EXPECT_TRUE(Near3(act->m_Posf, V(1, 2, 3), 0));
      EXPECT_LE(act->m_IsColli, 3);
    }
  }
}

// Eating by the charge, by case: the damage goes as 'DAMG' (any amount
// above 0), a poisoned player gets 'REDY' instead; a full mouth or a dead
// player eats nothing; the carry count is half of "m_DieCnt" (1 gives 0).
// The eaten model lies along the mouth: rows (sx, 0, 0), (0, 0, sz),
// (0, sy, 0) at 0, resident, not automatic, its primitives out of every
// group; the empty school counts down from "m_LifeTime" x 60 + 1.
TEST_F(School, EatingTable) {
  struct Case {
    const char *name;
    float damage;
    bool poisoned, full, dead;
    int32_t dieCnt;
    int eaten;
    int32_t code;  // sent with each fish (0: none)
    int32_t carry;
  } cases[] = {
      {"harmful", 3, false, false, false, 60, 3, TRMSG_DAMG, 30},
      {"harmful 0.5", 0.5f, false, false, false, 60, 3, TRMSG_DAMG, 30},
      {"poisoned", 3, true, false, false, 60, 3, TRMSG_REDY, 30},
      {"mouth full", 3, false, true, false, 60, 0, 0, 0},
      {"dead", 3, false, false, true, 60, 0, 0, 0},
      {"carry 1", 0, false, false, false, 1, 3, 0, 0},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    g_sent.clear();
    Player(V(0, 0, 15), 6, 0);
    VKModel *held = Add(new VKModel, nullptr, 0, -50, 0);
    if (k.full) trZuvoAct->m_inMouth = VKHandleOf(held);
    if (k.poisoned) trZuvoAct->m_Poison = 1;
    if (k.dead) trZuvoAct->m_Dead = 1;
    TRFishCtrl *act = Make(15, 3, 0, k.damage);
    props->m_DieCnt = k.dieCnt;
    props->m_LifeTime = 1;
    act->Activate(0);
    std::vector<VKModel *> fish;
    for (int i = 0; i < 3; i++) fish.push_back(act->m_Clones[i].modelp);
    Frame();
    EXPECT_EQ(Count(TRMSG_CARRY), k.eaten);
    EXPECT_EQ(k.code ? Count(k.code) : 0, k.code ? k.eaten : 0);
    EXPECT_EQ(Count(TRMSG_DAMG) + Count(TRMSG_REDY) + Count(TRMSG_HEAL), k.code ? k.eaten : 0);
    for (const Sent &m : g_sent) {
      if (m.code == TRMSG_CARRY) {
        EXPECT_EQ(m.i1, k.carry);
      }
      if (m.code == TRMSG_DAMG) {
        EXPECT_FLOAT_EQ(m.w0, k.damage);
      }
    }
    EXPECT_EQ(ref->m_Number, k.eaten ? 0 : 3);
    if (k.eaten) {
      EXPECT_EQ(act->m_AutoCount, 61);
      for (VKModel *m : fish) {
        const VKMatrix &x = m->mtx.m_Value;
        float sx, sy, sz;
        x.GetScale(sx, sy, sz);
        EXPECT_GT(sx, 0.1f);
        EXPECT_TRUE(Near3(x.vx, V(sx, 0, 0), 1e-5f));
        EXPECT_TRUE(Near3(x.vy, V(0, 0, sz), 1e-5f));
        EXPECT_TRUE(Near3(x.vz, V(0, sy, 0), 1e-5f));
        EXPECT_TRUE(Near3(x.t, V(0, 0, 0), 0));
        EXPECT_TRUE(m->IsOnFlag(VKF_RESIDENT));
        EXPECT_FALSE(m->IsOnFlag(VKF_AUTOMATIC));
        for (VKPrim *q = m->GetFirstPrim(); q; q = q->GetNext()) {
          EXPECT_EQ((int32_t)q->m_AttackGroup, 0);
          EXPECT_EQ((int32_t)q->m_SensorGroup, 0);
        }
      }
      Frame();
      EXPECT_EQ(act->m_AutoCount, 59);
    } else {
      for (int i = 0; i < 3; i++) EXPECT_EQ(act->m_Clones[i].modelp, fish[i]);
    }
    act->Deactivate(0);
    Frame();
    VKBrick::DeleteTree(held);
    RemovePlayer(player);
  }
}

}  // namespace trschool_test
}  // namespace
