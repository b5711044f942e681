// The ambient fish school: clones of the level's fish, the alarm leg at a
// raised speed, eating at the mouth point, the count kept in the template,
// sprites at a distance and the data it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "GAME/ambienttest.h"
#include "GAME/playerworld.h"
#include "GAME/creatures/trfishmove.h"
#include "VK/vkmesh.h"

namespace {
namespace trfishmove_test {

class FishSchool : public Ambient {
 protected:
  // A school of n fish on a container at z (inactive), template defaults
  // except the count and a scale of 1.
  TRFishMove *School(int32_t n, float z = 10.0f) {
    owner = Source(static_cast<VKBrick *>(VKContainer::Factory()->Create()), 0, 0, z);
    act = AddAct(static_cast<TRFishMove *>(TRFishMoveFactoryInstance.Create()), owner);
    kept.push_back(std::make_unique<TRFishMoveProps>());  // the earlier acts keep theirs
    props = kept.back().get();
    props->m_nType = TRFishMoveFactoryInstance.m_nType;
    props->m_Number = n;
    props->m_Scale = 1.0f;
    props->m_ModelID = act->m_ModelID = model->GetID();
    props->m_SpriteID = act->m_SpriteID = sprite->GetID();
    act->SetProps(props);
    return act;
  }
  int Shown(bool models) {
    int k = 0;
    for (TRClone &c : act->m_Clones)
      if (c.modelp) k += Attached(owner, models ? (VKBrick *)c.modelp : (VKBrick *)c.spritep);
    return k;
  }
  VKBrick *owner = nullptr;
  TRFishMove *act = nullptr;
  TRFishMoveProps *props = nullptr;
  std::vector<std::unique_ptr<TRFishMoveProps>> kept;
};

TEST_F(FishSchool, EightClonesNearTheCameraShowTheirModels) {
  School(8)->Activate(1);
  ASSERT_TRUE(act->IsOnFlag(VKF_ACTIVE));
  ASSERT_EQ(act->m_Clones.size(), 8u);
  EXPECT_EQ(Shown(true), 8);
  EXPECT_EQ(Shown(false), 0);
  EXPECT_FALSE(Attached(owner, model));
  EXPECT_FALSE(Attached(owner, sprite));
  for (TRClone &c : act->m_Clones) {
    EXPECT_NE(c.modelp, model);
    EXPECT_TRUE(c.modelp->IsOnFlag(VKF_AUTOCOLLI));
    EXPECT_GE(c.scale, 0.8f);
    EXPECT_LT(c.scale, 1.2f);
    EXPECT_NEAR(c.modelp->mtx.m_Value.vy.GetLength(), c.scale, 1e-5f);
    EXPECT_GE(c.speed, 0.5f);
    EXPECT_LT(c.speed, 1.5f);
    EXPECT_FLOAT_EQ(GetAnimSpeed(c.modelp->GetFirstAct()), c.speed);
    // Sprite size: its own scale times the model width (1) times the fish's scale.
    EXPECT_FLOAT_EQ(c.spritep->m_Scale, c.scale);
    const VKVect &t = c.modelp->mtx.m_Value.t;
    EXPECT_LE(std::fabs(t.x), 2.0f * 1.4f);
    EXPECT_LE(std::fabs(t.y), 2.0f * 1.4f);
  }
  // The school swims: every fish moves by a weighted share of one step.
  VKVect before = act->m_Clones[0].modelp->mtx.m_Value.t;
  act->Execute();
  EXPECT_FALSE(Near3(before, act->m_Clones[0].modelp->mtx.m_Value.t, 1e-7f));
  act->Deactivate(1);
  EXPECT_TRUE(act->m_Clones.empty());
  EXPECT_EQ((int)props->m_Number, 8);
  EXPECT_TRUE(Attached(owner, model));
  EXPECT_TRUE(model->IsOnFlag(VKF_HIDDEN));
}

TEST_F(FishSchool, BeyondTheLevelOfDetailPlaneItShowsSpritesAndHidesBeyondTheFarPlane) {
  School(3, 60.0f)->Activate(1);
  EXPECT_FALSE(act->m_Stat);
  EXPECT_EQ(Shown(true), 0);
  EXPECT_EQ(Shown(false), 3);
  // Brought near, the models come back at the sprites' places.
  owner->mtx.m_Value.t = V(0, 0, 10);
  owner->InvalidatePos(0);
  act->Execute();
  EXPECT_TRUE(act->m_Stat);
  EXPECT_EQ(Shown(true), 3);
  // Beyond the far plane every fish is hidden and nothing moves.
  owner->mtx.m_Value.t = V(0, 0, 150);
  owner->InvalidatePos(0);
  act->Execute();
  VKVect at = act->m_Clones[1].modelp->mtx.m_Value.t;
  act->Execute();
  EXPECT_TRUE(Near3(at, act->m_Clones[1].modelp->mtx.m_Value.t, 0));
  for (TRClone &c : act->m_Clones) EXPECT_TRUE(c.modelp->IsOnFlag(VKF_HIDDEN));
}

TEST_F(FishSchool, ThePlayerOnTheAlarmSideStartsAFasterLegAndTheSpeedComesBack) {
  School(8)->Activate(1);
  // Let the school drift off its centre, then put the player on the far
  // side of the owner from it, within twice the largest range (6).
  for (int i = 0; i < 5; i++) act->Execute();
  act->m_Steps = 0;
  const VKVect c = act->m_CrtPos;
  const float len = std::sqrt(c.x * c.x + c.z * c.z);
  ASSERT_GT(len, 0.0f);
  PlacePlayer(-c.x / len * 3.0f, 0, 10.0f - c.z / len * 3.0f);
  act->Execute();
  EXPECT_EQ(act->m_stat, 1);
  EXPECT_FLOAT_EQ((float)props->m_Speed, 0.005f * 1.5f);
  // The leg turns the school round to the player's side: as many steps of
  // its turn rate as the angle between them takes (at least one), one of
  // them taken already.
  const float ac = std::atan2(c.z, c.x), ap = std::atan2(-c.z / len * 3.0f, -c.x / len * 3.0f);
  EXPECT_EQ(act->m_Steps, std::max(1, (int)(std::fabs(ac - ap) / std::fabs(act->m_DAng))) - 1);
  EXPECT_GT(act->m_Steps, 0);
  // The player leaves; once the leg is over the wandering speed is back.
  PlacePlayer(0, 0, -1000);
  for (int i = 0; i < 2000 && act->m_stat != 0; i++) act->Execute();
  EXPECT_EQ(act->m_stat, 0);
  EXPECT_FLOAT_EQ((float)props->m_Speed, 0.005f);
}

TEST_F(FishSchool, AFishTheDolphinTouchesRidesAtTheMouthForSixtyFramesAndIsTakenOffTheCount) {
  School(8)->Activate(1);
  TRClone &c = act->m_Clones[2];
  VKModel *fish = c.modelp;
  VK3dSprite *imp = c.spritep;
  const float scale = c.scale;
  VKColiInfo ci = Touch(fish, 0x80000);
  act->OnAutoCollision(&ci, 0);
  EXPECT_EQ(c.modelp, nullptr);
  // Carried across the mouth: rows (s, 0, 0), (0, 0, s), (0, s, 0).
  const VKMatrix &fm = fish->mtx.m_Value;
  EXPECT_TRUE(Near3(fm.vx, V(scale, 0, 0), 1e-5f));
  EXPECT_TRUE(Near3(fm.vy, V(0, 0, scale), 1e-5f));
  EXPECT_TRUE(Near3(fm.vz, V(0, scale, 0), 1e-5f));
  EXPECT_EQ(fish->GetParent(), player);
  EXPECT_EQ(act->m_EatenID, fish->GetID());
  EXPECT_TRUE(imp->IsOnFlag(VKF_DELETE) && imp->IsOnFlag(VKF_HIDDEN));
  // A second bite waits for the first fish to be gone.
  VKColiInfo next = Touch(act->m_Clones[3].modelp, 0x80000);
  act->OnAutoCollision(&next, 0);
  EXPECT_NE(act->m_Clones[3].modelp, nullptr);
  for (int f = 0; f < 60; f++) {
    act->Execute();
    EXPECT_TRUE(Near3(fish->mtx.m_Value.t, TRMouthPoint(), 0));
    EXPECT_FALSE(fish->IsOnFlag(VKF_DELETE)) << f;
  }
  act->Execute();
  EXPECT_TRUE(fish->IsOnFlag(VKF_DELETE));
  act->Deactivate(1);
  EXPECT_EQ((int)props->m_Number, 7);
  // The next activation builds the seven lef
  act->Activate(1);
  EXPECT_EQ(act->m_Clones.size(), 7u);
}

TEST_F(FishSchool, ALastEatenFishEndsTheActOnceItIsGone) {
  School(1)->Activate(1);
  VKModel *fish = act->m_Clones[0].modelp;
  VKColiInfo ci = Touch(fish, 0x80000);
  act->OnAutoCollision(&ci, 0);
  act->Execute();
  EXPECT_TRUE(act->IsOnFlag(VKF_ACTIVE));  // still being eaten
  VKBrick::DeleteTree(fish);
  act->Execute();
  EXPECT_FALSE(act->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ((int)props->m_Number, 0);
  act->Activate(1);
  EXPECT_FALSE(act->IsOnFlag(VKF_ACTIVE));
}

TEST_F(FishSchool, ASpeedOfThreeOrMoreRunsTheWanderingLegAtTwo) {
  School(2)->Activate(1);
  props->m_Speed = 3.0f;
  act->m_Steps = 0;
  act->Execute();
  EXPECT_FLOAT_EQ((float)props->m_Speed, 2.0f);
  // A leg of 3 / 2 x r steps (r below 1, drawn again at 0) is one step, and
  // that step is taken.
  EXPECT_EQ(act->m_Steps, 0);
}

// One move frame of a leg set by hand (the player far away, no alarm; the
// ranges 3, so the box is 0.8 x 3 = 2.4 each way; speed 0.5 a frame):
// the heading turns by m_DAng, the step v = (cos a x S, m_Y, sin a x S)
// moves the centre and fish k by (0.5 + k / N) x v, its matrix its scale
// turned to the heading. At a side wall that component of v is taken back,
// the leg gets its step back and a turn weaker than pi x m_RotSpeed / 2
// grows by that much; at the top or bottom the vertical step reverses.
TEST_F(FishSchool, OneMoveFrameTable) {
  const float kPi = 3.14159f, q = 0.005f * kPi / 2;
  struct Case {
    VKVect pos;
    float ang, dang, y;
    bool xWall, zWall, yWall;
    float dangAfter;
  };
  const Case cases[] = {
      {V(0, 0, 0), 0, 0.1f, 0.02f, false, false, false, 0.1f},
      {V(2.3f, 0, 0), -0.001f, 0.001f, 0, true, false, false, 0.001f + q},
      {V(-2.3f, 0, 0), kPi + 0.001f, -0.001f, 0, true, false, false, -0.001f - q},
      {V(0, 0, 2.3f), kPi / 2 - 0.05f, 0.05f, 0, false, true, false, 0.05f},
      {V(0, 0, -2.3f), -kPi / 2 + 0.01f, -0.01f, 0, false, true, false, -0.01f},
      {V(0, 2.39f, 0), 0.1f, 0.1f, 0.02f, false, false, true, 0.1f},
      {V(0, -2.39f, 0), 0.1f, 0.1f, -0.02f, false, false, true, 0.1f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pos.x << " " << c.pos.y << " " << c.pos.z << " " << c.ang);
    School(8)->Activate(1);
    props->m_Speed = 0.5f;
    act->m_stat = 0;
    act->m_Steps = 5;
    act->m_CrtPos = c.pos;
    act->m_CrtAng = c.ang;
    act->m_DAng = c.dang;
    act->m_Y = c.y;
    std::vector<VKVect> before;
    for (TRClone &k : act->m_Clones) before.push_back(k.modelp->mtx.m_Value.t);
    act->Execute();
    const float a = c.ang + c.dang;
    VKVect v = V(std::cos(a) * 0.5f, c.y, std::sin(a) * 0.5f);
    if (c.xWall) v.x = 0;
    if (c.zWall) v.z = 0;
    if (c.yWall) v.y = 0;
    EXPECT_FLOAT_EQ(act->m_CrtAng, a);
    EXPECT_EQ(act->m_Steps, c.xWall || c.zWall ? 5 : 4);
    EXPECT_NEAR(act->m_DAng, c.dangAfter, 1e-6f);
    EXPECT_FLOAT_EQ(act->m_Y, c.yWall ? -c.y : c.y);
    EXPECT_NEAR(act->m_CrtPos.x, c.pos.x + v.x, 1e-3f);
    EXPECT_NEAR(act->m_CrtPos.y, c.pos.y + v.y, 1e-6f);
    EXPECT_NEAR(act->m_CrtPos.z, c.pos.z + v.z, 1e-3f);
    const float n = (float)act->m_Clones.size();
    for (size_t k = 0; k < act->m_Clones.size(); k++) {
      SCOPED_TRACE(k);
      const TRClone &f = act->m_Clones[k];
      const float w = 0.5f + (float)k / n;
      const VKMatrix &m = f.modelp->mtx.m_Value;
      EXPECT_NEAR(m.t.x, before[k].x + w * v.x, 1e-3f);
      EXPECT_NEAR(m.t.y, before[k].y + w * v.y, 1e-5f);
      EXPECT_NEAR(m.t.z, before[k].z + w * v.z, 1e-3f);
      VKMatrix e;
      e.MakeIdentity();
      e.Scale(f.scale);
      e.YRot(a);
      EXPECT_NEAR(m.vx.x, e.vx.x, 1e-5f);
      EXPECT_NEAR(m.vx.z, e.vx.z, 1e-5f);
      EXPECT_NEAR(m.vz.x, e.vz.x, 1e-5f);
      EXPECT_NEAR(m.vy.y, f.scale, 1e-5f);
    }
    act->Deactivate(1);
  }
}

// The alarm test: the player within twice the largest range (squared 36
// with the ranges 3, strictly) and on the side where D . m_CrtPos > 0
// (D from the player to the owner, strictly). The alarm leg: the speed
// raised 1.5 times, m_Y of 0.5 to 1 times the speed before, downward
// for a player below, a turn of 2 to 3 times pi x m_RotSpeed toward the
// player's bearing, trunc(|ac - ap| / |m_DAng|) steps (at least 1).
TEST_F(FishSchool, AlarmEdgesAndLeg) {
  struct Case {
    float px, py, pz;  // the player; the owner at (0, 0, 10), m_CrtPos (1, 0.5, 1)
    bool alarm;
  };
  const Case cases[] = {
      {-4.2426f, 0, 5.7574f, true},         // 5.99999 away along -m_CrtPos
      {-4.2427f, 0, 5.7573f, false},        // just past 6
      {-5.99f, -0.1f, 10, true},            // below: downward
      {-6, 0, 10, false},                   // squared 36 exactly
      {-1, 0, 11, false},                   // D . m_CrtPos = 0
      {-1.01f, 0, 11, true},
      {2, 0, 6, true},                      // a bearing on the other side
      {1, 0, 11, false},                    // on the school's own side
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.px << " " << c.py << " " << c.pz);
    School(8)->Activate(1);
    act->m_stat = 0;
    act->m_Steps = 5;
    act->m_CrtPos = V(1, 0.5f, 1);
    PlacePlayer(c.px, c.py, c.pz);
    act->Execute();
    EXPECT_EQ(act->m_stat, c.alarm ? 1 : 0);
    EXPECT_FLOAT_EQ((float)props->m_Speed, c.alarm ? 0.0075f : 0.005f);
    if (c.alarm) {
      const float s = 0.005f, kPi = 3.14159f;
      EXPECT_GE(std::fabs(act->m_Y), 0.5f * s);
      EXPECT_LT(std::fabs(act->m_Y), s);
      EXPECT_EQ(act->m_Y < 0, c.py < 0);
      EXPECT_GE(std::fabs(act->m_DAng), 2 * 0.005f * kPi * 0.99999f);
      EXPECT_LT(std::fabs(act->m_DAng), 3 * 0.005f * kPi);
      const float ac = std::atan2(1.0f, 1.0f), ap = std::atan2(c.pz - 10, c.px);
      EXPECT_EQ(act->m_DAng < 0, ac < ap);
      const int steps = std::max(1, (int)(std::fabs(ac - ap) / std::fabs(act->m_DAng)));
      EXPECT_EQ(act->m_Steps + 1, steps);
    } else {
      EXPECT_EQ(act->m_Steps, 4);
    }
    act->Deactivate(1);
    props->m_Speed = 0.005f;
  }
}

// Wandering legs: m_Y within +-half the speed, never downward while the
// centre is below the middle; 1 to 3 / S steps; a turn within
// +-pi x m_RotSpeed a step.
TEST_F(FishSchool, WanderingLegRanges) {
  School(8)->Activate(1);
  const float s = 0.005f, kPi = 3.14159f;
  int down = 0;
  for (int i = 0; i < 60; i++) {
    SCOPED_TRACE(i);
    const bool below = i % 2 == 1;
    act->m_CrtPos = V(0, below ? -0.5f : 0.5f, 0);
    act->m_Steps = 0;
    act->Execute();
    EXPECT_EQ(act->m_stat, 0);
    EXPECT_LE(std::fabs(act->m_Y), 0.5f * s);
    if (below) {
      EXPECT_GE(act->m_Y, 0.0f);
    }
    down += act->m_Y < 0;
    EXPECT_GE(act->m_Steps + 1, 1);
    EXPECT_LT(act->m_Steps + 1, (int)(3.0f / s));
    EXPECT_LE(std::fabs(act->m_DAng), 0.005f * kPi);
  }
  EXPECT_GT(down, 0);  // above the middle it does go down
}

TEST_F(FishSchool, RefusedDataEndsTheActAtActivation) {
  struct Case {
    const char *what;
    std::function<void()> change;
  } cases[] = {
      {"no fish", [this] { props->m_Number = 0; }},
      {"speed 0", [this] { props->m_Speed = 0.0f; }},
      {"negative speed", [this] { props->m_Speed = -1.0f; }},
      {"model missing", [this] { act->m_ModelID = 999; }},
      {"sprite is the model", [this] { act->m_SpriteID = model->GetID(); }},
      {"model is the sprite", [this] { act->m_ModelID = sprite->GetID(); }},
      {"no animation act", [this] {
         model->RemoveAct(anim);
         delete anim;
       }},
      {"owner no container", [this] {
         owner->RemoveAct(act);
         VKBrick *b = Add(new VKBrick);
         b->AddAct(act);
       }},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    School(3);
    k.change();
    int children = owner->GetNumChildren();
    act->Activate(1);
    EXPECT_FALSE(act->IsOnFlag(VKF_ACTIVE));
    EXPECT_TRUE(act->m_Clones.empty());
    EXPECT_EQ(owner->GetNumChildren(), children);
    act->Execute();  // harmless
  }
}

TEST_F(FishSchool, ZeroSpacingStillPlacesEveryFish) {
  School(4);
  props->m_Spacing = 0.0f;
  act->Activate(1);
  ASSERT_EQ(act->m_Clones.size(), 4u);
  for (TRClone &c : act->m_Clones) EXPECT_TRUE(Near3(c.modelp->mtx.m_Value.t, V(0, 0, 0), 0));
}

// The same school loaded from a level, next to the resting player dolphin.
class FishByTheDolphin : public PlayerAct {
 protected:
  TRFishMove *Level(float z) {
    Start(PlayerWorld("", "",
                      "  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx at 0 0 0\n  end\n"
                      "  child VKContainer 60\n    flags 0x12\n    prop VKBrick.mtx at 0 0 " +
                          std::to_string(z) +
                          "\n    act TRFishMove 64\n      flags 0x0\n"
                          "      prop TRFishMove.m_Number int 8\n      prop TRFishMove.m_Scale real 1\n"
                          "      prop TRFishMove.m_ModelID id 61\n      prop TRFishMove.m_SpriteID id 63\n"
                          "    end\n" +
                          SourceCreature() + "  end\n"));
    return Obj<TRFishMove>(64);
  }
};

TEST_F(FishByTheDolphin, TheEatenFishRidesAtTheDolphinsMouthAndTheFileActLeavesItsOwnerAutomatic) {
  TRFishMove *school = Level(10);
  school->Activate(1);
  ASSERT_EQ(school->m_Clones.size(), 8u);
  auto *props = static_cast<TRFishMoveProps *>(school->GetProps());
  VKModel *fish = school->m_Clones[5].modelp;
  VKColiInfo ci;
  ci.sensor.brick = fish;
  school->OnAutoCollision(&ci, 0);
  EXPECT_EQ(fish->GetParent(), Obj<VKBrick>(50));
  const VKVect mouth = trZuvoAct->GetMouth();
  EXPECT_GT(mouth.GetLength(), 0.0f);
  for (int f = 0; f < 30; f++) {
    school->Execute();
    EXPECT_TRUE(Near(fish->mtx.m_Value.t, trZuvoAct->GetMouth(), 1e-6f));
  }
  school->Deactivate(1);
  EXPECT_EQ((int)props->m_Number, 7);
  VKBrick *owner = Obj<VKBrick>(60);
  EXPECT_TRUE(owner->IsOnFlag(VKF_AUTOMATIC));
  EXPECT_FALSE(owner->IsOnFlag(VKF_RESIDENT));
  Frame();
}

TEST_F(FishByTheDolphin, ActivatedBeyondTheDetailPlaneItShowsSprites) {
  TRFishMove *school = Level(60);
  school->Activate(1);
  ASSERT_EQ(school->m_Clones.size(), 8u);
  EXPECT_FALSE(school->m_Stat);
  const VKBox &box = school->m_Model->GetMesh()->GetBoundingBox();
  ASSERT_GT(box.maxx - box.minx, 0.0f);
  for (TRClone &c : school->m_Clones) {
    EXPECT_EQ(c.spritep->GetParent(), Obj<VKBrick>(60));
    EXPECT_EQ(c.modelp->GetParent(), nullptr);
    // Its own scale (1) times the model width times the fish's scale.
    EXPECT_FLOAT_EQ(c.spritep->m_Scale, (box.maxx - box.minx) * c.scale);
  }
  Frame();
}

TEST_F(FishByTheDolphin, BeyondTheFarPlaneTheOwnerBecomesAnAutomaticBrickAndGoesWithItsFish) {
  TRFishMove *school = Level(150);
  school->Activate(1);
  ASSERT_EQ(school->m_Clones.size(), 8u);
  VKBrick *owner = Obj<VKBrick>(60);
  EXPECT_TRUE(owner->IsOnFlag(VKF_AUTOMATIC));
  EXPECT_FALSE(owner->IsOnFlag(VKF_RESIDENT));
  for (TRClone &c : school->m_Clones) EXPECT_TRUE(c.modelp->IsOnFlag(VKF_HIDDEN));
  // Nothing keeps it: the frame loop deletes the owner with the school.
  Frame();
  Frame();
  EXPECT_EQ(Obj<VKBrick>(60), nullptr);
}

}  // namespace trfishmove_test
}  // namespace
