// Rays and mantas in code-built scenes: the ray's run at the player and the
// way home, its turn steps, ground contact with sand, shared health, death
// on the player or in the world, lift-off by sonar and the gift under it;
// the manta's legs in its shrinking home box, its second home, the ray song,
// the sonar boosts and the charge.
#include "GAME/creatures/trray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "GAME/core/dclasses.h"
#include "GAME/seatest.h"
#include "GAME/fx/tremitter.h"
#include "GAME/creatures/trturtle.h"
#include "VK/vkmat.h"
#include "VK/vkmoving.h"
#include "VK/vkres.h"
#include "VK/vksstor.h"
#include "VK/vktex.h"

namespace {
namespace trray_test {

using namespace sea;

class Creature : public Population {
 protected:
  // A creature on its home brick (made by f) at (x, y, z): a moving model
  // with a ground-touching attack sphere and a sensor sphere, its sprite,
  // and the controller act (inactive) with its template.
  template <class Home, class Ctrl, class Props>
  Ctrl *Make(VKBrickFactory *f, VKActFactory *af, Props *props, float x, float y, float z) {
    home = Add(static_cast<Home *>(f->Create()), nullptr, x, y, z);
    home->SetFlag(VKF_ACTIVE | VKF_RESIDENT);
    auto *m = Add(new VKMovingModel, home);
    m->SetMesh(mesh);
    Sphere(m, 0.3f, 1, 0x180010);
    model = m;
    sprite = Add(new VK3dSprite, home);
    auto *act = AddAct(static_cast<Ctrl *>(af->Create()), home);
    props->m_nType = af->m_nType;
    props->m_ModelID = model->GetID();
    props->m_SpriteID = sprite->GetID();
    act->SetProps(props);
    act->m_ModelID = model->GetID();
    act->m_SpriteID = sprite->GetID();
    return act;
  }
  // The floor point of the probe: a small sensor sphere of group 1 at (x,
  // y, z). A segment meeting a sphere reports the point of the segment
  // nearest to its centre.
  VKBrick *Floor(float x, float y, float z, float r = 0.5f) {
    VKBrick *f = Add(new VKBrick, nullptr, x, y, z);
    f->SetFlag(VKF_ACTIVE);
    Sphere(f, r, 0, 1);
    return f;
  }
  VKBrick *home = nullptr;
  VKModel *model = nullptr;
};

class Ray : public Creature {
 protected:
  TRRayCtrl *MakeRay(float x, float z, TRRayCtrlProps *p = nullptr) {
    if (!p) {
      props.push_back(std::make_unique<TRRayCtrlProps>());
      p = props.back().get();
      p->m_RangeNear = 20;
    }
    return Make<TRRayReference, TRRayCtrl>(&TRRayReferenceFactoryInstance, &TRRayCtrlFactoryInstance, p, x, 0, z);
  }
  std::vector<std::unique_ptr<TRRayCtrlProps>> props;
  std::unique_ptr<TRTurtleCtrlProps> tp;
  std::unique_ptr<TRHomeReferenceProps> hp;
};

// A resting ray sees the player within range: it runs at it (start sound,
// owner kept resident), turning by growing steps; once the player is
// beyond "m_RangeFar" from home it swims back and rests again.
TEST_F(Ray, RunsAtThePlayerAndReturnsHome) {
  Player(V(6, 0, 14), 0.1f, 0);
  trZuvoAct->m_flags = 1;
  TRRayCtrl *ray = MakeRay(0, 10);
  ray->Activate(0);
  ASSERT_EQ(static_cast<TRRayReference *>(home)->m_Act, ray);
  EXPECT_EQ(model->GetMessageHandler(), &TRRaySonared);
  EXPECT_EQ(ray->m_RotSpeed, (ANGLE)6835652);  // 0.01 rad
  Frame();
  EXPECT_EQ(ray->m_Stat, 1);
  const float start = (WorldOf(model) - WorldOf(player)).GetLength();
  ANGLE last = ray->m_CrtAng;
  int32_t steps = 1;
  for (int f = 0; f < 3; f++) {
    Frame();
    const int32_t moved = (int32_t)(ray->m_CrtAng - last);
    EXPECT_EQ(moved, (int32_t)(steps * 6835652)) << f;  // toward +z: one more step each frame
    last = ray->m_CrtAng;
    steps++;
  }
  Frames(40);
  EXPECT_LT((WorldOf(model) - WorldOf(player)).GetLength(), start);
  EXPECT_LE((int32_t)(ray->m_RotSpeed * (ANGLE)ray->m_Steps), 0x40000000);
  Seek(0, 0, 100);
  Frame();
  EXPECT_EQ(ray->m_Stat, 2);
  for (int f = 0; f < 600 && ray->m_Stat == 2; f++) Frame();
  EXPECT_EQ(ray->m_Stat, 0);
  EXPECT_EQ(ray->m_WaitCnt, 100);
  EXPECT_LT(model->mtx.m_Value.t.GetLength(), 0.11f);
  EXPECT_TRUE(home->IsOnFlag(VKF_RESIDENT));
}

// One steering step's speed (template speed 0.1 or 10, "m_RangeNear" 20):
// the base speed is speed x near / ((len + 0.1) x 10) when attacking,
// else the speed; the vertical limit |dir.y| x base / (len + 0.1) x 1.1,
// x 0.01 for a lift-off going up, x 0.3333 on the way home; the vertical
// speed dir.y inside the limit, else the limit with dir.y's sign; no
// horizontal speed during a lift-off. The moving part gets it per second.
TEST_F(Ray, SteeringStepSpeedTable) {
  Player(V(0, 0, -100), 0.1f, 0);
  struct Case {
    VKVect dir;
    bool attack;
    float speed;
    int stat, angry;
  };
  const Case cases[] = {
      {V(3, 4, 0), true, 0.1f, 1, 0},    {V(3, 4, 0), false, 0.1f, 2, 0},  {V(3, 4, 0), false, 0.1f, 1, 0},
      {V(0, -4, 3), true, 0.1f, 1, 0},   {V(3, 4, 0), true, 0.1f, 1, 1},   {V(3, -4, 0), true, 0.1f, 1, 2},
      {V(0.5f, 0.2f, 0), false, 10, 1, 0}, {V(0.5f, -0.2f, 0), false, 10, 1, 0},
  };
  TRRayCtrl *ray = MakeRay(0, 10);
  ray->Activate(0);
  auto *mm = static_cast<VKMovingModel *>(model);
  auto *p = static_cast<TRRayCtrlProps *>(ray->GetProps());
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.dir.x << " " << c.dir.y << " " << c.dir.z << " attack " << c.attack
                                      << " stat " << c.stat << " angry " << c.angry);
    p->m_Speed = c.speed;
    ray->m_Stat = c.stat;
    ray->m_IsAngry = c.angry;
    VKVect dir = c.dir;
    ray->GenStep(&dir, c.attack);
    const float len = std::sqrt(c.dir.x * c.dir.x + c.dir.y * c.dir.y + c.dir.z * c.dir.z);
    const float base = c.attack ? c.speed * 20 / ((len + 0.1f) * 10) : c.speed;
    float vmax = std::fabs(c.dir.y) * base / (len + 0.1f) * 1.1f;
    if (c.angry > 0 && c.dir.y > 0) vmax *= 0.01f;
    if (c.stat == 2) vmax *= 0.3333f;
    const float vy = std::fabs(c.dir.y) < vmax ? c.dir.y : (c.dir.y < 0 ? -vmax : vmax);
    const float hs = c.angry > 0 ? 0 : base;
    const VKVect sp = mm->m_MovingPart.m_ModelSpeed;
    EXPECT_NEAR(sp.y, vy * vkActFrameRate, 1e-4f * vkActFrameRate);
    EXPECT_NEAR(std::sqrt(sp.x * sp.x + sp.z * sp.z), hs * vkActFrameRate, 2e-3f * hs * vkActFrameRate + 1e-6f);
  }
}

// The ray's state edges, one frame each (home at (0, 0, 10), defaults:
// speed 0.1, "m_RangeY" 5, "m_RangeFar" 50, "m_Wait" 100): a resting ray
// starts its run once its wait is over with the player less than 5 above
// it (strictly); a lift-off ends within squared 0.1 of the point 0.4
// above home (inclusive; a sonar lift-off becomes a finished one); a run
// ends with the player farther than 50 from home (strictly); the way home
// ends within 0.1 (squared 0.01, inclusive) and rests 100 frames.
TEST_F(Ray, StateEdgesTable) {
  struct Case {
    int stat, angry, wait;
    VKVect modelAt;  // the model's place under its home
    VKVect player;   // the player's world position
    int statAfter, angryAfter, waitAfter;
  };
  const Case cases[] = {
      {0, 0, 1, V(0, 0, 0), V(3, 4.99f, 10), 1, 0, 1},
      {0, 0, 1, V(0, 0, 0), V(3, 5, 10), 0, 0, 1},
      {0, 0, 2, V(0, 0, 0), V(3, 0, 10), 0, 0, 1},             // still waiting
      {1, 2, 1, V(0, 0.1f, 0), V(0, 0, 100), 2, 1, 1},         // squared 0.09
      {1, 1, 1, V(0, 0.06f, 0), V(0, 0, 100), 1, 1, 1},        // squared 0.1156
      {1, 0, 1, V(0, 0, 0), V(50, 0, 10), 1, 0, 1},            // squared 2500
      {1, 0, 1, V(0, 0, 0), V(50.01f, 0, 10), 2, 0, 1},
      {2, 0, 1, V(0.1f, 0, 0), V(0, 0, 100), 0, 0, 100},
      {2, 0, 1, V(0.1001f, 0, 0), V(0, 0, 100), 2, 0, 1},
  };
  Player(V(0, 0, 100), 0.1f, 0);
  trZuvoAct->m_flags = 1;
  TRRayCtrl *ray = MakeRay(0, 10);
  ray->Activate(0);
  Frame();
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.stat << " " << c.angry << " " << c.modelAt.x << " " << c.modelAt.y
                                      << " player " << c.player.x << " " << c.player.y);
    ray->m_Stat = c.stat;
    ray->m_IsAngry = c.angry;
    ray->m_WaitCnt = c.wait;
    ray->m_Invul = 0;
    model->mtx.m_Value.t = VKVect{c.modelAt.x, c.modelAt.y, c.modelAt.z, 1};
    model->InvalidatePos(0);
    Seek(c.player.x, c.player.y, c.player.z);
    Frame();
    EXPECT_EQ(ray->m_Stat, c.statAfter);
    EXPECT_EQ(ray->m_IsAngry, c.angryAfter);
    EXPECT_EQ(ray->m_WaitCnt, c.waitAfter);
  }
}

// The turn step: within m_RotSpeed (strictly) of the wanted heading the
// ray snaps to it (steps back to 1); else it turns m_Steps x m_RotSpeed
// and the multiplier grows, a flip of the turn's side restarting it at 1,
// and no step beyond a quarter turn (the multiplier drops back).
TEST_F(Ray, TurnStepTable) {
  Player(V(0, 0, -100), 0.1f, 0);
  TRRayCtrl *ray = MakeRay(0, 10);
  ray->Activate(0);
  const int32_t r = (int32_t)ray->m_RotSpeed;  // 6835652
  struct Case {
    VKVect dir;   // heading 0 along +x, pi along -x
    int32_t ang;  // m_CrtAng before
    int32_t steps, angDir;
    int32_t angAfter, stepsAfter;
  };
  const Case cases[] = {
      {V(1, 0, 0), r - 1, 2, 1, 0, 1},                 // within: snap
      {V(1, 0, 0), r, 2, 1, r - 2 * r, 3},             // not within: two steps back
      {V(1, 0, 0), -r, 2, 1, -r + r, 2},               // the side flips: one step, then 2
      {V(1, 0, 0), 10 * r, 5, 1, 10 * r - 5 * r, 6},
      {V(-1, 0, 0), 0, 156, 0, 156 * r, 157},          // 157 x r is below a quarter turn
      {V(-1, 0, 0), 0, 157, 0, 157 * r, 157},          // 158 x r is beyond: back to 157
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.ang << " " << c.steps << " " << c.angDir);
    ray->m_CrtAng = (ANGLE)c.ang;
    ray->m_Steps = c.steps;
    ray->m_AngDir = c.angDir;
    VKVect dir = c.dir;
    ray->GenStep(&dir, false);
    EXPECT_EQ((int32_t)ray->m_CrtAng, c.angAfter);
    EXPECT_EQ(ray->m_Steps, c.stepsAfter);
  }
}

// Moving within 0.3 of the floor the ray raises sand from its physic
// definition's particles every frame and takes group 1 from its attack
// primitives; with no floor under it at all they get it back.
TEST_F(Ray, GroundContactRaisesSand) {
  Player(V(0, 0, 10), 0.1f, 0);
  TRRayCtrl *ray = MakeRay(0, 10);
  VKBrick *floor = Floor(1, -0.1f, 10);
  // The ray's body meets nothing on its way: only the probe sees the floor.
  auto *attack = vkMovingAttackTest;
  vkMovingAttackTest = [](VKBrick *) { return 0; };
  // The particle sprite that the physic definition names.
  VKBrick *box = Add(new TREmitterBox, nullptr, 0, 0, 20);
  auto bp = std::make_unique<TREmitterBoxProps>();
  bp->m_nType = TREmitterBox::Factory()->m_nType;
  box->SetProps(bp.get());
  auto *spr = Add(new TR3dSprite, box);
  auto sp = std::make_unique<TR3dSpriteProps>();
  sp->m_nType = TR3dSprite::Factory()->m_nType;
  spr->SetProps(sp.get());
  auto *tex = new VKTexture;
  tex->SetWidth(8);
  tex->SetHeight(8);
  auto *mat = new VKMaterial;
  mat->SetNextPhase(vkCache->AddEntry(tex));
  VKCacheID held;
  held.Change(vkCache->AddEntry(mat));
  spr->m_MaterialID.m_ID.Change(held.GetID());
  VKBrick *def = Add(new TRPhysicDef);
  auto dp = std::make_unique<TRPhysicDefProps>();
  dp->m_nType = TRPhysicDefFactoryInstance.m_nType;
  dp->m_Particle = spr->GetID();
  def->SetProps(dp.get());
  model->m_PhysicDef = def->GetID();

  ray->Activate(0);
  Frame();
  ray->m_Stat = 2;  // on its way home: a steering step each frame
  model->mtx.m_Value.t = V(1, 0, 0);
  model->InvalidatePos(0);
  Frame();
  EXPECT_EQ(ray->m_ContColli, 1);
  EXPECT_EQ((int32_t)model->GetFirstPrim()->m_AttackGroup & 1, 0);
  EXPECT_GT(spr->Live(), 0);
  floor->mtx.m_Value.t = V(0, -500, 10);
  floor->InvalidatePos(0);
  ray->m_Stat = 2;
  model->mtx.m_Value.t = V(1, 0, 0);
  model->InvalidatePos(0);
  Frame();
  EXPECT_EQ(ray->m_ContColli, 0);
  EXPECT_EQ((int32_t)model->GetFirstPrim()->m_AttackGroup & 1, 1);
  vkMovingAttackTest = attack;
  for (VKBrick *b = root; b; b = b->GetNextPO(root)) b->SetProps(nullptr);
}

// Two rays of one template share its health: the power sonar on the first
// costs it, starts a run without start sound and opens a second of
// invulnerability; the charge on the second kills it with its death model on
// the player; the first, hit again, dies where it is.
TEST_F(Ray, TwoRaysShareHealthAndDie) {
  Player(V(0, 0, 40), 0.1f, 0);
  props.push_back(std::make_unique<TRRayCtrlProps>());
  TRRayCtrlProps *p = props.back().get();
  p->m_Health = 2;
  p->m_Damaged = 1;
  TRRayCtrl *a = MakeRay(0, 10, p);
  VKModel *ma = model;
  VKBrick *dieA = Add(new VKBrick, home);
  dieA->mtx.m_Value.Scale(2, 2, 2);
  a->m_DieID = dieA->GetID();
  TRRayCtrl *b = MakeRay(5, 10, p);
  VKBrick *dieB = Add(new VKBrick, home);
  b->m_DieID = dieB->GetID();
  a->Activate(0);
  b->Activate(0);
  EXPECT_EQ(dieA->GetParent(), nullptr);  // kept out of the scene until death
  Frame();
  trZuvoAct->m_PowerSonar = 1;
  Sonar(ma, V(0, 0, 1));
  EXPECT_FLOAT_EQ(p->m_Health, 1);
  EXPECT_EQ(a->m_Stat, 1);
  EXPECT_EQ(a->m_Invul, 30);
  Sonar(ma, V(0, 0, 1));  // within the second: ignored
  EXPECT_FLOAT_EQ(p->m_Health, 1);

  VKColiInfo info;
  info.common_group = 0x80000;
  b->OnAutoCollision(&info, 2);
  EXPECT_EQ((int32_t)b->m_DieID, -1);
  EXPECT_EQ(dieB->GetParent(), player);
  EXPECT_TRUE(Near3(dieB->mtx.m_Value.t, V(0, 0, -1.2f)));
  EXPECT_EQ(b->m_Model->GetParent(), nullptr);
  Frame();

  a->m_Invul = 0;
  const VKVect at = WorldOf(ma);
  Sonar(ma, V(0, 0, 1));
  EXPECT_EQ((int32_t)a->m_DieID, -1);
  EXPECT_EQ(dieA->GetParent(), root);
  EXPECT_TRUE(Near3(dieA->mtx.m_Value.t, at));
  EXPECT_TRUE(Near3(dieA->mtx.m_Value.vx, V(0, -1, 0)));  // at the scales of the ray's axes
  Frames(2);  // dead rays do nothing
}

// Ordinary sonar on a resting ray lifts it off (the ray song plays when the
// player knows it); touching the player hurts unless the ray is
// invulnerable, and sends it home either way. A gift lying under the ray
// is shown only while the ray is up.
TEST_F(Ray, LiftOffShowsTheGiftAndTouchHurts) {
  Player(V(0, 0, 60), 0.1f, 0x10);
  TRRayCtrl *ray = MakeRay(0, 10);
  VKBrick *gift = Add(static_cast<VKBrick *>(TRGiftFactoryInstance.Create()), nullptr, 1, 0, 10);
  auto gt = std::make_unique<TRGiftProps>();
  gt->m_nType = TRGiftFactoryInstance.m_nType;
  gt->m_nFlags = VKF_RESIDENT;
  gift->SetProps(gt.get());
  game->MapList[gift->GetID()] = gt.get();
  auto *pu = AddAct(new TRRayPU, home);
  ray->Activate(0);
  pu->Activate(0);
  const int32_t giftId = gift->GetID();
  EXPECT_EQ(pu->m_id, giftId);
  Frame();
  EXPECT_EQ(VKBase::GetObj(giftId), nullptr);  // resting: the gift goes
  EXPECT_FALSE(gt->IsOnFlag(VKF_ACTIVE));
  Sonar(model, V(0, 0, 1));
  EXPECT_EQ(ray->m_Stat, 1);
  EXPECT_EQ(ray->m_IsAngry, 2);
  Frame();
  EXPECT_TRUE(gt->IsOnFlag(VKF_ACTIVE | VKF_AUTOMATIC));
  EXPECT_FALSE(gt->IsOnFlag(VKF_RESIDENT));

  VKColiInfo info;
  info.common_group = 0x10;
  trZuvoAct->m_flags = 1;  // the player in control
  ray->m_Invul = 0;
  ray->OnAutoCollision(&info, 2);
  ASSERT_EQ(Count(TRMSG_DAMG), 1);
  EXPECT_FLOAT_EQ(g_sent.back().w0, 30);
  EXPECT_EQ(ray->m_Stat, 2);
  ray->m_Invul = 5;
  ray->m_Stat = 1;
  ray->OnAutoCollision(&info, 2);
  EXPECT_EQ(Count(TRMSG_DAMG), 1);
  EXPECT_EQ(ray->m_Stat, 2);
  pu->Deactivate(0);
  EXPECT_TRUE(gt->IsOnFlag(VKF_ACTIVE | VKF_AUTOMATIC));
  game->MapList[giftId] = nullptr;

  // Nothing under a second ray: its gift act gives up at once.
  TRRayCtrl *other = MakeRay(40, 40);
  auto *none = AddAct(new TRRayPU, home);
  other->Activate(0);
  none->Activate(0);
  EXPECT_FALSE(none->IsOnFlag(VKF_ACTIVE));
}

// With "m_TurtDist" the ray ignores the ordinary sonar (still taking its
// second of invulnerability) and waits for the turtle: when the turtle's
// model comes within that distance it runs at the player.
TEST_F(Ray, TurtleNearbyStartsTheRun) {
  Player(V(0, 0, 60), 0.1f, 0);
  props.push_back(std::make_unique<TRRayCtrlProps>());
  TRRayCtrlProps *p = props.back().get();
  p->m_TurtDist = 5;
  p->m_RangeNear = 20;
  TRRayCtrl *ray = MakeRay(0, 10, p);
  tp = std::make_unique<TRTurtleCtrlProps>();
  TRTurtleCtrl *turtle =
      Make<TRHomeReference, TRTurtleCtrl>(&TRHomeReferenceFactoryInstance, &TRTurtleCtrlFactoryInstance, tp.get(),
                                          20, 0, 10);
  hp = std::make_unique<TRHomeReferenceProps>();
  hp->m_nType = TRHomeReferenceFactoryInstance.m_nType;
  home->SetProps(hp.get());
  ray->m_Angry = home->GetID();
  ray->Activate(0);
  turtle->Activate(0);
  EXPECT_EQ(ray->m_IsAngry, -1);
  Frame();
  Sonar(ray->m_Model, V(0, 0, 1));
  EXPECT_EQ(ray->m_Stat, 0);
  EXPECT_EQ(ray->m_Invul, 30);
  Frames(3);
  EXPECT_EQ(ray->m_Stat, 0);
  home->mtx.m_Value.t = V(2, 0, 10);
  home->InvalidatePos(0);
  turtle->m_Posw = turtle->m_Posi = V(2, 0, 10);
  Frame();
  EXPECT_EQ(ray->m_Stat, 1);
  home->SetProps(nullptr);
}

class Manta : public Creature {
 protected:
  // A manta at (x, 0, z) over a floor point, home box 20 x 4 x 20 around its
  // home; its second home, when asked for, at (sx, 0, sz).
  TRMantaCtrl *MakeManta(float x, float z) {
    props = std::make_unique<TRMantaCtrlProps>();
    TRMantaCtrl *m =
        Make<TRHomeReference, TRMantaCtrl>(&TRHomeReferenceFactoryInstance, &TRMantaCtrlFactoryInstance, props.get(),
                                           x, 0, z);
    hp = std::make_unique<TRHomeReferenceProps>();
    hp->m_nType = TRHomeReferenceFactoryInstance.m_nType;
    hp->m_HomeBox = Box(-10, -2, -10, 10, 2, 10);
    home->SetProps(hp.get());
    return m;
  }
  void TearDown() override {
    if (home) home->SetProps(nullptr);
    Creature::TearDown();
  }
  std::unique_ptr<TRMantaCtrlProps> props;
  std::unique_ptr<TRHomeReferenceProps> hp;
};

// The manta glides from leg to leg inside its home box, shrunk to 0.6 at
// each activation, heading toward each target at most its turn limit a
// frame; over no floor it stands still.
TEST_F(Manta, GlidesInItsHomeBox) {
  TRMantaCtrl *m = MakeManta(0, 30);
  props->m_RotSpeed = 90;
  VKBrick *floor = Floor(0, -60, 30, 50);
  auto *attack = vkMovingAttackTest;
  vkMovingAttackTest = [](VKBrick *) { return 0; };
  m->Activate(0);
  ASSERT_TRUE(m->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(static_cast<TRHomeReference *>(home)->m_Act, m);
  EXPECT_FLOAT_EQ(hp->m_HomeBox.m_Value.minx, -6);
  EXPECT_FLOAT_EQ(m->m_HomeBox.maxz, 6);
  EXPECT_EQ(m->m_AngSpeed, (ANGLE)(int64_t)(90.0f / 30.0f * 11930465.0f));
  VKVect goal = m->m_Posf;
  int legs = 0;
  for (int f = 0; f < 400; f++) {
    const ANGLE before = m->m_CrtAng;
    Frame();
    EXPECT_LE(std::abs((int64_t)(int32_t)(m->m_CrtAng - before)), (int64_t)m->m_AngSpeed) << f;
    if (m->m_Posf.x != goal.x || m->m_Posf.z != goal.z) {
      goal = m->m_Posf;
      legs++;
      EXPECT_GE(goal.x, -6);
      EXPECT_LE(goal.x, 6);
      EXPECT_FLOAT_EQ(goal.y, 0);
    }
  }
  EXPECT_GE(legs, 2);
  EXPECT_GT((m->m_Posi - m->m_Posw).GetLength(), 0.5f);
  // No floor below: nothing moves.
  floor->mtx.m_Value.t = V(0, -60, 500);
  floor->InvalidatePos(0);
  Frame();
  const VKVect at = m->m_Posi;
  Frames(5);
  EXPECT_TRUE(Near3(m->m_Posi, at));
  vkMovingAttackTest = attack;
  m->Deactivate(0);
  // A second activation shrinks the template's box again.
  m->Activate(0);
  EXPECT_FLOAT_EQ(hp->m_HomeBox.m_Value.minx, -6 + 0.2f * 12);
}

// The turn limit keeps the frame time of the activation; each leg's speed
// takes the time of the frame that picks it: a manta woken in a long frame
// (1/15 s) glides its legs at 2 x (1 +- 0.3) x 1/30 in frames of 1/30 s.
TEST_F(Manta, ALegsSpeedTakesTheTimeOfTheFrameThatPicksIt) {
  TRMantaCtrl *m = MakeManta(0, 30);
  props->m_RotSpeed = 90;
  Floor(0, -60, 30, 50);
  auto *attack = vkMovingAttackTest;
  vkMovingAttackTest = [](VKBrick *) { return 0; };
  vkActFrameTime = 1.0f / 15.0f;
  m->Activate(0);
  EXPECT_EQ(m->m_AngSpeed, (ANGLE)(int64_t)(90.0f * (1.0f / 15.0f) * 11930465.0f));
  VKVect goal = m->m_Posf;
  int legs = 0;
  for (int f = 0; f < 400 && legs < 3; f++) {
    Frame();
    ASSERT_FLOAT_EQ(vkActFrameTime, 1.0f / 30.0f);
    if (m->m_Posf.x == goal.x && m->m_Posf.z == goal.z) continue;
    goal = m->m_Posf;
    legs++;
    EXPECT_GE(m->m_Speed, 2.0f * 0.7f / 30.0f - 1e-6f) << f;
    EXPECT_LE(m->m_Speed, 2.0f * 1.3f / 30.0f + 1e-6f) << f;
  }
  EXPECT_EQ(legs, 3);
  EXPECT_EQ(m->m_AngSpeed, (ANGLE)(int64_t)(90.0f * (1.0f / 15.0f) * 11930465.0f));
  vkMovingAttackTest = attack;
}

// A manta within 50 of its second home records it in the player's songs
// word and in "Songs" at once; one that swims there later moves its home.
TEST_F(Manta, SecondHomeIsRecorded) {
  Player(V(0, 0, 80), 0.1f, 0);
  TRMantaCtrl *m = MakeManta(0, 30);
  VKBrick *second = Add(new VKBrick, nullptr, 30, 0, 30);
  hp->m_SecondHome = second->GetID();
  m->Activate(0);
  EXPECT_EQ(trZuvoAct->m_SongsFriends & 0x40000000, 0x40000000);
  int32_t songs = 0;
  ASSERT_TRUE(vkStorage.Restore("Songs", 0, &songs, 4));
  EXPECT_EQ(songs & 0x40000000, 0x40000000);
  // The bit known: the next activation starts at the second home.
  m->Deactivate(0);
  m->Activate(0);
  EXPECT_EQ(m->m_SecHome, 1);
  EXPECT_TRUE(Near3(home->mtx.m_Value.t, V(30, 0, 30)));

  // Far from it at first, the manta moves its home when it comes near.
  trZuvoAct->m_SongsFriends = 0;
  m->Deactivate(0);
  home->mtx.m_Value.t = V(0, 0, 30);
  home->InvalidatePos(0);
  second->mtx.m_Value.t = V(0, 0, 200);
  second->InvalidatePos(0);
  m->Activate(0);
  EXPECT_EQ(trZuvoAct->m_SongsFriends, 0);
  second->mtx.m_Value.t = V(0, 0, 60);
  second->InvalidatePos(0);
  Frame();
  EXPECT_EQ(m->m_SecHome, 1);
  EXPECT_TRUE(Near3(m->m_Posw, V(0, 0, 60)));
  EXPECT_EQ(trZuvoAct->m_SongsFriends, 0x40000000);
}

// Sonar: the ray song sends the manta 20 along the pulse and keeps its
// home resident for its life time; the power sonar costs health and pushes
// it; a charge costs health on every contact and kills it at 0 with the
// death model on the player; "m_LifeTime" -1 stands for 100000.
TEST_F(Manta, SonarAndCharge) {
  Player(V(0, 0, 80), 0.1f, 0x10);
  TRMantaCtrl *m = MakeManta(0, 30);
  props->m_LifeTime = -1;
  props->m_Health = 3;
  props->m_Damaged = 1;
  VKBrick *die = Add(new VKBrick, home);
  m->m_DieID = die->GetID();
  home->ClrFlag(VKF_RESIDENT);
  m->Activate(0);
  EXPECT_EQ((int32_t)props->m_LifeTime, 100000);
  Sonar(model, V(0, 0, 2));
  EXPECT_TRUE(Near3(m->m_Posf, m->m_Posi + V(0, 0, 20) - m->m_Posw));
  EXPECT_TRUE(home->IsOnFlag(VKF_RESIDENT));
  EXPECT_EQ(m->m_AutoCount, 100000 * 60 + 1);
  EXPECT_EQ(m->m_AngSpeedAdd, (ANGLE)(int64_t)((float)(int32_t)m->m_AngSpeed * 2.0f));

  trZuvoAct->m_PowerSonar = 1;
  const VKVect before = m->m_Posi;
  Sonar(model, V(0, 0, 3));
  EXPECT_FLOAT_EQ(props->m_Health, 2);
  EXPECT_TRUE(Near3(m->m_Posi, before + V(0, 0, 0.5f)));

  VKColiInfo info;
  info.common_group = 0x80000;
  m->OnAutoCollision(&info, 2);
  EXPECT_EQ(m->m_IsColli, -1);
  EXPECT_FLOAT_EQ(props->m_Health, 1);
  m->OnAutoCollision(&info, 2);
  EXPECT_FALSE(m->IsOnFlag(VKF_ACTIVE));
  EXPECT_FALSE(home->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(die->GetParent(), player);
  EXPECT_TRUE(Near3(die->mtx.m_Value.t, V(0, 0, -1.2f)));
  // The dead manta's model ignores further pulses.
  Sonar(model, V(0, 0, 1));
  EXPECT_FLOAT_EQ(props->m_Health, 0);
}

// A model that is no moving model, or an owner that is no home brick:
// the manta stops at activation.
TEST_F(Manta, WrongModelOrOwnerStops) {
  TRMantaCtrl *m = MakeManta(0, 30);
  m->m_ModelID = sprite->GetID();
  props->m_ModelID = sprite->GetID();
  m->Activate(0);
  EXPECT_FALSE(m->IsOnFlag(VKF_ACTIVE));
  VKBrick *plain = Add(new VKBrick);
  auto *other = AddAct(static_cast<TRMantaCtrl *>(TRMantaCtrlFactoryInstance.Create()), plain);
  other->Activate(0);
  EXPECT_FALSE(other->IsOnFlag(VKF_ACTIVE));
  Frame();
}

}  // namespace trray_test
}  // namespace
