// The player's scene collision against a wall of group-9 triangles, the
// choice of the charge's target, the idle fin and body movements, and the
// scripted auto-move driven through the fixture act.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GAME/player/ctrl.h"
#include "GAME/core/gamemsg.h"
#include "GAME/gametest.h"
#include "GAME/core/trutil.h"
#include "VK/vkgame.h"
#include "VK/vkhandle.h"
#include "VK/vkprim.h"
#include "VK/vkskel.h"
#include "VK/vksound.h"
#include "support/acts/automove.h"

namespace {
namespace ctrlmoves_test {

namespace {

const char kAssets[] =
    "texture skin dolphin size 16 8\nmaterial dolphin texture skin\nmesh dolphin dolphin material dolphin\n"
    "skeleton dolphin dolphin\n";

// The player (brick 50, act 51, skeleton 52) with its tuning brick 70 (the
// collision sound is the sound brick 71) and more bricks.
std::string World(const std::string &more, const std::string &config = "") {
  return std::string(kAssets) +
         "world VKWorld 1\n  flags 0x12\n"
         "  child DolphConfig 70\n    flags 0x12\n    prop DolphConfig.m_idsStatColli id 71\n" +
         config +
         "  end\n  child VKSound 71\n    flags 0x12\n  end\n"
         "  child TRPlayer 50\n    flags 0x12\n    act DolphCtrl 51\n      flags 0x2\n"
         "      prop DolphCtrl.m_idCfg id 70\n    end\n"
         "    child VKSkeletonModel 52\n      flags 0x12\n"
         "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n    end\n  end\n" +
         more + "end\n";
}

// A wall of two group-9 triangles across the dolphin's way at z = -9.5.
const char kWall[] =
    "  child VKBrick 60\n    flags 0x12\n    prop VKBrick.mtx at 0 0 -9.5\n"
    "    prim VKPrimTriangle\n      prop VKPrim.m_AttackGroup int 0\n      prop VKPrim.m_SensorGroup int 9\n"
    "      prop VKPrimTriangle.p1 vect -10 -10 0\n      prop VKPrimTriangle.p2 vect 10 -10 0\n"
    "      prop VKPrimTriangle.p3 vect -10 10 0\n    end\n"
    "    prim VKPrimTriangle\n      prop VKPrim.m_AttackGroup int 0\n      prop VKPrim.m_SensorGroup int 9\n"
    "      prop VKPrimTriangle.p1 vect 10 -10 0\n      prop VKPrimTriangle.p2 vect 10 10 0\n"
    "      prop VKPrimTriangle.p3 vect -10 10 0\n    end\n  end\n";
constexpr float kFront = -9.5f;

// A sound system that logs what plays.
class LogSound : public VKSoundSystem {
 public:
  std::vector<std::string> log;
  int Init() override { return 1; }
  void Exit() override {}
  int Play(VKSfx *, int loop) override {
    log.push_back("play loop " + std::to_string(loop));
    return 5;
  }
  int SetVolume(int h, int v) override {
    log.push_back("volume " + std::to_string(h) + " " + std::to_string(v));
    return 1;
  }
};

class Moves : public Game {
 protected:
  DolphCtrl *act = nullptr;
  VKBrick *player = nullptr;
  VKSoundSystem *savedSound = nullptr;
  LogSound sound;

  void Start(const std::string &world) {
    Play(world);
    Frame();
    act = Obj<DolphCtrl>(51);
    player = Obj<VKBrick>(50);
    ASSERT_NE(act, nullptr);
    ASSERT_EQ(act->m_bActivated, 1);
    savedSound = vkSoundSystem;
    vkSoundSystem = &sound;
  }
  void TearDown() override {
    if (savedSound) vkSoundSystem = savedSound;
    vkActDTimeDiff = 1.0f;
    Game::TearDown();
  }
  float Radius(int i) const {
    return static_cast<VKPrimSphere *>(act->m_pColBrick[i]->GetFirstPrim())->r;
  }
  // How far the spheres reach in front of the dolphin (the lowest z of
  // their surfaces).
  float Reach() {
    float z = 1e9f;
    for (int i = 0; i < 5; i++) z = std::min(z, act->m_pColBrick[i]->GetAbsMatrix().t.z - Radius(i));
    return z;
  }
  // Every sphere in front of the wall (it may touch it).
  void ExpectOutside(const std::string &when) {
    for (int i = 0; i < 5; i++)
      EXPECT_GE(act->m_pColBrick[i]->GetAbsMatrix().t.z - Radius(i), kFront - 1e-4f) << when << " sphere " << i;
  }
  // The dolphin moved from where it is now by dz this frame.
  void Move(float dz) {
    player->SetOldMatrixTree();
    player->mtx.m_Value.t.z += dz;
    player->InvalidatePos(0);
  }
  int Plays() const {
    int n = 0;
    for (const std::string &l : sound.log) n += l.rfind("play", 0) == 0;
    return n;
  }
};

}  // namespace

// A sphere swept into the wall is pushed back out in front of it: the
// speed keeps 95%, the last collision names the wall with the common group
// 9, the collision sound plays once with the impact's volume and not again
// while its lock-out runs, and a gentle touch (0.2 per frame or less) is
// silent. Without contact the dolphin stays where it is and the flag of a
// free pass is set.
TEST_F(Moves, PushedOutOfAWallOfTriangles) {
  Start(World(kWall));
  act->StaticExclude();
  EXPECT_TRUE(act->m_flags & DF_AIRSTEER);
  EXPECT_EQ(act->m_LastCollis, 0);
  float reach = Reach();
  ASSERT_GT(reach, kFront + 1);

  VKVect v{0, 0, -0.7f, 0};
  act->m_v = v;
  Move(kFront - reach - 0.3f);
  act->StaticExclude();
  EXPECT_GE(act->m_LastCollis, 1);
  ExpectOutside("after the push");
  EXPECT_FLOAT_EQ(act->m_v.z, -0.7f * 0.95f);
  EXPECT_EQ(act->LastColliBrick(), Obj<VKBrick>(60));
  ASSERT_NE(act->LastColliPrim(), nullptr);
  EXPECT_EQ(act->LastColliPrim()->m_SensorGroup, 9);
  EXPECT_EQ(act->m_LCGroup, 9);
  EXPECT_FALSE(act->m_flags & DF_AIRSTEER);
  ASSERT_EQ(Plays(), 1);
  ASSERT_EQ(sound.log.size(), 2u);
  int volume = std::stoi(sound.log[1].substr(sound.log[1].rfind(' ')));
  EXPECT_NEAR(volume, 630, 2);
  EXPECT_EQ(act->m_SCSoundCnt, 15);

  // Again into the wall while the sound is locked out.
  act->m_v = v;
  Move(-0.5f);
  act->StaticExclude();
  ExpectOutside("second push");
  EXPECT_EQ(Plays(), 1);

  // A touch at 0.15 per frame: pushed, slowed, silent.
  act->m_SCSoundCnt = 0;
  act->m_v = VKVect{0, 0, -0.15f, 0};
  Move(-0.15f);
  act->StaticExclude();
  ExpectOutside("gentle touch");
  EXPECT_GE(act->m_LastCollis, 1);
  EXPECT_FLOAT_EQ(act->m_v.z, -0.15f * 0.95f);
  EXPECT_EQ(Plays(), 1);

  // Standing still touches nothing.
  Move(0);
  VKVect before = player->mtx.m_Value.t;
  act->StaticExclude();
  EXPECT_EQ(act->m_LastCollis, 0);
  EXPECT_EQ(player->mtx.m_Value.t.z, before.z);
  EXPECT_TRUE(act->m_flags & DF_AIRSTEER);
}

// With no push allowed the dolphin is stuck: it goes back toward its pose
// of the last frame, on the line between the two and in front of the wall.
TEST_F(Moves, StuckGoesBackTowardTheLastPose) {
  Start(World(kWall, "    prop DolphConfig.m_nExcStep int 0\n"));
  float z0 = player->mtx.m_Value.t.z;
  float dz = kFront - Reach() - 0.3f;
  act->m_v = VKVect{0, 0, -0.7f, 0};
  Move(dz);
  act->StaticExclude();
  EXPECT_EQ(act->m_StickInCnt, 1);
  float z = player->mtx.m_Value.t.z;
  EXPECT_LE(z, z0);
  EXPECT_GE(z, z0 + dz);
  ExpectOutside("stuck");
}

// Out of the water, touching the scenery hurts half a unit once the contact
// has lasted 300 frames, then every 90 frames while it lasts; back in the
// water the count starts again.
TEST_F(Moves, CoastContactHurtsAfter300FramesThenEvery90) {
  Start(World(kWall));
  act->m_nState = 3;
  Move(kFront - Reach() - 0.3f);
  std::vector<int> hits;
  for (int f = 1; f <= 480; f++) {
    act->m_Immunity = 0;
    act->m_v = VKVect{0, 0, -0.3f, 0};
    float before = act->m_Health;
    act->StaticExclude();
    ASSERT_GE(act->m_LastCollis, 1) << f;
    if (act->m_Health < before) {
      EXPECT_FLOAT_EQ(before - act->m_Health, 6.25f) << f;
      hits.push_back(f);
    }
    Move(-0.3f);
  }
  EXPECT_EQ(hits, (std::vector<int>{300, 390, 480}));
  EXPECT_EQ(Plays(), 0);  // no collision sound out of the water
  act->m_nState = 0;
  act->StaticExclude();
  EXPECT_EQ(act->m_CoastCollis, 0);
}

// What the spheres touch besides the scenery: a creature's sensor brick
// sends the creature message 3 with the collision record; damage prims hurt
// (a negative damage per second through the immunity, a positive one by
// its value, 0 not at all, any other prim one unit); a gift is taken with
// code 6 (7 while charging).
TEST_F(Moves, SpheresTouchCreaturesDamagePrimsAndGifts) {
  auto sphere = [](int id, int group, float damage) {
    return "  child VKBrick " + std::to_string(id) + "\n    flags 0x12\n    prop VKBrick.mtx at 0 100 0\n" +
           "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int " + std::to_string(group) +
           "\n      prop VKPrimSphere.r real 1\n      prop VKPrimSphere.damage real " + std::to_string(damage) +
           "\n    end\n  end\n";
  };
  Start(World("  child TRActor 80\n    flags 0x12\n" + sphere(81, 0x800000, 0) + "  end\n" +
              sphere(82, 0x40000, 3) + sphere(83, 0x40000, -3) + sphere(84, 0x40000, 0) +
              "  child VKBrick 85\n    flags 0x12\n    prop VKBrick.mtx at 0 100 0\n"
              "    prim VKPrimTriangle\n      prop VKPrim.m_SensorGroup int 0x40000\n"
              "      prop VKPrimTriangle.p1 vect -2 -2 0\n      prop VKPrimTriangle.p2 vect 2 -2 0\n"
              "      prop VKPrimTriangle.p3 vect 0 2 0\n    end\n  end\n"
              "  child TRGift 86\n    flags 0x12\n    prop VKBrick.mtx at 0 100 0\n    prop TRGift.m_nCode int 4\n"
              "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 0x100\n      prop VKPrimSphere.r real 1\n"
              "    end\n  end\n"));
  const VKVect at = act->m_pColBrick[0]->GetAbsMatrix().t;
  auto place = [&](int id, bool here) {
    VKBrick *b = Obj<VKBrick>(id);
    ASSERT_NE(b, nullptr);
    b->mtx.m_Value.t = here ? VKVect{at.x, at.y, at.z, 1} : VKVect{0, 100, 0, 1};
    b->InvalidatePos(0);
    b->SetOldMatrixTree();
  };
  static int touched = 0;
  static VKBase *record = nullptr;
  Obj<VKBrick>(80)->SetMessageHandler([](VKBrick *, int32_t code, float *w) -> int32_t {
    if (code == 3) {
      touched++;
      record = VKArgGetObj(w[TRCOLI_SENSOR + TRCOLI_BRICK]);
    }
    return 0;
  });
  Move(0);
  place(81, true);
  act->StaticExclude();
  EXPECT_EQ(touched, 1);
  EXPECT_EQ(record, Obj<VKBase>(81));
  place(81, false);

  struct Case {
    int id;
    float loss;
  };
  vkActFrameTime = 1.0f / 30;
  for (Case c : {Case{82, 37.5f}, Case{83, 3 * 12.5f / 30}, Case{84, 0}, Case{85, 12.5f}}) {
    act->m_Health = 100;
    act->m_Immunity = 0;
    place(c.id, true);
    act->StaticExclude();
    EXPECT_FLOAT_EQ(100 - act->m_Health, c.loss) << c.id;
    if (c.id == 83) {  // per second, immunity or not
      act->StaticExclude();
      EXPECT_FLOAT_EQ(100 - act->m_Health, 2 * c.loss);
    }
    place(c.id, false);
  }

  place(86, true);
  act->StaticExclude();
  EXPECT_EQ(act->m_Gifts, 0x10);
  EXPECT_EQ(touched, 1);
}

// Full speed into the wall through the frame step: no sphere ends a frame
// inside it, and each frame with contact keeps 95% of the speed.
TEST_F(Moves, FullSpeedIntoTheWallFrameByFrame) {
  Start(World(kWall));
  int contacts = 0, last = -100;
  for (int f = 0; f < 40; f++) {
    act->m_v = VKVect{0, 0, -act->m_maxspeedinfo, 0};
    int plays = Plays();
    Frame();
    ExpectOutside("frame " + std::to_string(f));
    if (act->m_LastCollis > 0) contacts++;
    if (Plays() > plays) {
      EXPECT_GE(f - last, 15) << f;
      last = f;
    }
  }
  EXPECT_GT(contacts, 10);
  EXPECT_GE(Plays(), 1);
  EXPECT_NEAR(Reach(), kFront, 0.05f);
}

// The charge's target: a marked prim 3 to 30 ahead inside 14 degrees of the
// nose; nearer than 3, off the cone, or also marked 0x200000 it is never
// chosen; of two the better aligned wins.
TEST_F(Moves, ChargeTargetInTheConeAhead) {
  struct Case {
    const char *name;
    float x, z;      // the prim's place relative to the nose
    int32_t groups;  // its sensor groups
    bool chosen;
  };
  const Case cases[] = {
      {"ahead", 0, -10, 0x80000, true},     {"near", 0, -2.5f, 0x80000, false},
      {"far", 0, -31, 0x80000, false},      {"excluded", 0, -10, 0x280000, false},
      {"off the cone", 3, -10, 0x80000, false}, {"just inside", 2.2f, -10, 0x80000, true},
      {"unmarked", 0, -10, 0x1, false},
  };
  bool first = true;
  for (const Case &c : cases) {
    if (!first) {
      TearDown();
      SetUp();
    }
    first = false;
    Start(World(""));
    VKVect nose;
    player->mtx.m_Value.Trf(act->m_pSkel->GetBone(14)->m_mGlobal.t, nose);
    VKBrickProps *t = vkObjWizard.CreateBrickProps(VKBrickFactoryInstance.m_nType);
    VKBrick *b = vkObjWizard.CreateBrick(VKBrickFactoryInstance.m_nType);
    b->AddToList(VKBase::m_nStaticObjNum);
    b->SetProps(t);
    b->m_nFlags = 0x12;
    b->mtx.m_Value.t = VKVect{nose.x + c.x, nose.y, nose.z + c.z, 1};
    auto *s = new VKPrimSphere;
    s->r = 0.5f;
    s->m_SensorGroup = c.groups;
    b->AddClonePrim(s);
    b->CalcPrimGroups();
    vkGame.GetRoot()->AddChildLast(b);
    b->InvalidatePos(0);
    act->m_idTarget = 99;
    act->SelectTarget(player);
    EXPECT_EQ(act->m_idTarget, c.chosen ? b->GetID() : 0) << c.name;
    if (c.chosen) {
      EXPECT_EQ(act->m_TargetSerial, b->GetSerialNum()) << c.name;
    }
    b->SetProps(nullptr);
    VKBrick::DeleteTree(b);
    delete t;
  }
}

// The idle strength grows while the dolphin rests without turning; at 0.02
// or less the fins get no flap and the wave stands still. A slow turn
// paddles the fins; fast swimming lets the paddling fade at 0.1 a step.
TEST_F(Moves, IdleFlapsAndPaddles) {
  Start(World(""));
  vkActDTimeDiff = 1.0f;
  VKQuaternion l, r;
  act->m_rIdleRatio = 0;
  VKVect wave = act->m_vIdleWaveP;
  act->IdleAnim(l, r);
  EXPECT_EQ(l.x, 0.0f);
  EXPECT_EQ(l.w, 1.0f);
  EXPECT_EQ(act->m_vIdleWaveP.x, wave.x);
  EXPECT_NEAR(act->m_rIdleRatio, 0.03f, 1e-6);  // toward 1 by at most 0.03
  for (int i = 0; i < 40; i++) act->IdleAnim(l, r);
  EXPECT_GT(act->m_rIdleRatio, 0.5f);
  EXPECT_NE(act->m_vIdleWaveP.x, wave.x);
  act->m_rSideTurn = 0.5f;  // turning: the strength falls
  float ratio = act->m_rIdleRatio;
  act->IdleAnim(l, r);
  EXPECT_LT(act->m_rIdleRatio, ratio);

  act->m_v = VKVect{};
  act->IdleMoves(l, r);
  EXPECT_NEAR(act->m_rFlSr, 0.1f, 1e-6);
  for (int i = 0; i < 5; i++) act->IdleMoves(l, r);
  EXPECT_NEAR(act->m_rFlSr, 0.5f, 1e-6);
  EXPECT_NE(l.y, 0.0f);
  act->m_v = VKVect{0, 0, -0.3f, 0};
  act->IdleMoves(l, r);
  EXPECT_NEAR(act->m_rFlSr, 0.4f, 1e-6);
  act->m_rSideTurn = 0;
  act->m_rBrake = -0.5f;  // braking spreads the fins, mirrored
  act->m_rFlSr = 0;
  act->IdleMoves(l, r);
  EXPECT_NEAR(l.z, -r.z, 1e-6);
  EXPECT_NEAR(l.x, r.x, 1e-6);
  EXPECT_LT(l.z, 0.0f);
}

// The fixture act sends the dolphin to a brick 5 ahead in mode 3: control
// is taken, it swims there and brakes, and ends exactly on the brick in its
// orientation with bit 0x1 set; it stays there until the script lets go.
TEST_F(Moves, GotoEndsExactlyOnTheBrick) {
  Start(World("  child VKBrick 61\n    flags 0x12\n    prop VKBrick.mtx at 0 0 -5 0 90 0\n  end\n"
              "  child VKBrick 62\n    flags 0x12\n"
              "    act TRTestAutoMove 63\n      flags 0x2\n      prop TRTestAutoMove.m_nFrame int 3\n"
              "      prop TRTestAutoMove.m_Target id 61\n      prop TRTestAutoMove.m_Mode int 3\n    end\n  end\n"));
  auto *mover = Obj<TRTestAutoMove>(63);
  int f = 0;
  for (; f < 400 && !(act->GetAutoMoveEffect() & 1); f++) Frame();
  EXPECT_EQ(mover->m_Result, 0);
  ASSERT_TRUE(act->GetAutoMoveEffect() & 1) << f;
  EXPECT_GT(f, 30);  // it swam there
  EXPECT_TRUE(act->m_flags & DF_AUTOMOVE);
  EXPECT_FALSE(act->m_flags & DF_CONTROLLABLE);
  for (int i = 0; i < 3; i++) Frame();
  const VKMatrix &m = player->GetAbsMatrix();
  const VKMatrix &t = Obj<VKBrick>(61)->GetAbsMatrix();
  EXPECT_FLOAT_EQ(m.t.x, t.t.x);
  EXPECT_FLOAT_EQ(m.t.y, t.t.y);
  EXPECT_FLOAT_EQ(m.t.z, t.t.z);
  for (auto axis : {&VKMatrix::vx, &VKMatrix::vy, &VKMatrix::vz}) {
    EXPECT_NEAR((m.*axis).x, (t.*axis).x, 1e-5);
    EXPECT_NEAR((m.*axis).y, (t.*axis).y, 1e-5);
    EXPECT_NEAR((m.*axis).z, (t.*axis).z, 1e-5);
  }
  EXPECT_TRUE(act->GetAutoMoveEffect() & 1);
  act->AutoMoveOff();
  EXPECT_TRUE(act->m_flags & DF_CONTROLLABLE);
  EXPECT_FALSE(act->m_flags & DF_AUTOMOVE);
  EXPECT_EQ(act->m_nState, 1);
}

// A target gone before the call: its object word is stale, the act answers
// -1 and no auto-move starts. A target deleted during the move leaves the
// dolphin holding its pose.
TEST_F(Moves, StaleTargetAnswersMinusOneAndAGoneTargetHolds) {
  Start(World("  child VKBrick 61\n    flags 0x12\n    prop VKBrick.mtx at 0 0 -8\n  end\n"
              "  child VKBrick 62\n    flags 0x12\n"
              "    act TRTestAutoMove 63\n      flags 0x2\n      prop TRTestAutoMove.m_nFrame int 4\n"
              "      prop TRTestAutoMove.m_Target id 61\n      prop TRTestAutoMove.m_Mode int 3\n    end\n  end\n"));
  VKBrick::DeleteTree(Obj<VKBrick>(61));
  for (int i = 0; i < 6; i++) Frame();
  EXPECT_EQ(Obj<TRTestAutoMove>(63)->m_Result, -1);
  EXPECT_FALSE(act->m_flags & DF_AUTOMOVE);
  EXPECT_TRUE(act->m_flags & DF_CONTROLLABLE);

  TearDown();
  SetUp();
  Start(World("  child VKBrick 61\n    flags 0x12\n    prop VKBrick.mtx at 0 0 -8\n  end\n"));
  act->AutoMoveB(Obj<VKBrick>(61), 3, 0, 0, 1);
  for (int i = 0; i < 20; i++) Frame();
  VKBrick::DeleteTree(Obj<VKBrick>(61));
  Frame();
  VKVect held = player->GetAbsMatrix().t;
  for (int i = 0; i < 5; i++) Frame();
  VKVect now = player->GetAbsMatrix().t;
  EXPECT_NEAR(now.z, held.z, 1e-4);
  EXPECT_NEAR(now.x, held.x, 1e-4);
}

// An auto-move asked of an inactive control is only recorded and starts on
// activation; switched off before that, it never starts.
TEST_F(Moves, RequestWaitsForActivation) {
  Start(World("  child VKBrick 61\n    flags 0x12\n    prop VKBrick.mtx at 0 0 -8\n  end\n"));
  act->Deactivate(1);
  Frame();
  act->AutoMoveB(Obj<VKBrick>(61), 0, 0, 0, 1);
  EXPECT_EQ(act->m_am_req, 1);
  EXPECT_FALSE(act->m_flags & DF_AUTOMOVE);
  act->Activate(1);
  Frame();
  EXPECT_EQ(act->m_am_req, 0);
  EXPECT_TRUE(act->m_flags & DF_AUTOMOVE);
  EXPECT_NEAR(player->GetAbsMatrix().t.z, -8, 1e-5);  // mode 0 holds the target pose

  act->AutoMoveOff();
  act->Deactivate(1);
  Frame();
  act->AutoMoveB(Obj<VKBrick>(61), 0, 0, 0, 1);
  act->AutoMoveOff();
  EXPECT_EQ(act->m_am_req, 0);
  act->Activate(1);
  Frame();
  EXPECT_FALSE(act->m_flags & DF_AUTOMOVE);
}

// A fin feeler brushing the scene bends its fin by 0.25 a step toward one
// side; the other fin, touching nothing, stays straight.
TEST_F(Moves, FinFeelerBendsTheFinItBrushes) {
  Start(World(""));
  vkActDTimeDiff = 1.0f;
  act->m_pSkel->SetMatrices();
  const VKMatrix &sk = act->m_pSkel->GetAbsMatrix();
  VKVect p0, p1;
  sk.Trf(act->m_pSkel->GetBone(5)->m_mGlobal.t, p0);
  sk.Trf(act->m_pSkel->GetBone(6)->m_mGlobal.t, p1);
  // A large triangle across the left fin's segment, square to it.
  VKVect n = p1 - p0;
  n.w = 0;
  n.Normalize();
  VKVect m = (p0 + p1) * 0.5f, u, v;
  u.CrossProduct(n, std::fabs(n.y) < 0.9f ? VKVect{0, 1, 0, 0} : VKVect{1, 0, 0, 0});
  u.Normalize();
  v.CrossProduct(n, u);
  VKBrickProps *t = vkObjWizard.CreateBrickProps(VKBrickFactoryInstance.m_nType);
  VKBrick *b = vkObjWizard.CreateBrick(VKBrickFactoryInstance.m_nType);
  b->AddToList(VKBase::m_nStaticObjNum);
  b->SetProps(t);
  b->m_nFlags = 0x12;
  auto *tri = new VKPrimTriangle;
  tri->p1.m_Value = m + u * 20;
  tri->p2.m_Value = m - u * 10 + v * 17;
  tri->p3.m_Value = m - u * 10 - v * 17;
  tri->m_AttackGroup = 0;
  tri->m_SensorGroup = 9;
  b->AddClonePrim(tri);
  b->CalcPrimGroups();
  vkGame.GetRoot()->AddChildLast(b);
  b->InvalidatePos(0);
  act->m_rCFSl = act->m_rCFSr = 0;
  act->StaticExclude();
  EXPECT_FLOAT_EQ(std::fabs(act->m_rCFSl), 0.25f);
  EXPECT_EQ(act->m_rCFSr, 0.0f);
  b->SetProps(nullptr);
  VKBrick::DeleteTree(b);
  delete t;
}

}  // namespace ctrlmoves_test
}  // namespace
