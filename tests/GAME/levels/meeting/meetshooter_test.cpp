// The meeting stage's shooting enemy and its snail shot: the property
// table; the shot at key time 128.0 only, within the working distance,
// aimed at a player in view and the attack on one behind it; the three
// charges with their spin, the fade and the template bits; the sonar that
// stuns it at home; one bite per lunge; the snail that bursts once it
// rests from frame 250 or vanishes at 350.
#include "GAME/levels/meeting/meetshooter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "GAME/core/creaturekit.h"
#include "GAME/core/fxzq.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/ballistic.h"
#include "GAME/creatures/jxparticle.h"
#include "GAME/fx/qvlocalsfx.h"
#include "GAME/gametest.h"
#include "GAME/player/player.h"
#include "GAME/levels/mcountry/mclevel.h"
#include "VK/vkgame.h"
#include "VK/vkmoving.h"
#include "VK/vkprim.h"
#include "VK/vkres.h"
#include "VK/vksfx.h"
#include "support/testutil.h"

namespace {
namespace meetshooter_test {

using mclevel::I;
using mclevel::N;

// A skinned body with keys 0 to 139 and a small box for the snail.
const char kResources[] =
    "texture skin dolphin size 16 8\nmaterial dolphin texture skin\nmesh body dolphin material dolphin\n"
    "skeleton body dolphin keys 140\nmesh rock box size 1 1 1 material dolphin\n";

struct Scene {
  VKVect player{0, 0, 10, 0};
  float workdist = 60;
  std::string extra;       // more property lines of the enemy
  bool shotTemplate = true;
  bool particle = true;
  bool withPlayer = true;
  bool inertia = true;  // the shot's first act is its TRInertia
  std::string world;    // more bricks of the world
  VKVect at{0, 0, 0, 0};  // the enemy's place (its home)
};

// The snail shot `id`: a moving model at (0, 0, 2) with a TRInertia id + 1
// at rest (start speed (0, 1, 0), spread 1 in x), the shot act id + 2 and
// the snail model id + 3 with a piece id + 4 (when `snail`), flags
// `flags`; without `inertia` the shot act comes first.
std::string Snail(int id, const std::string &flags, bool snail = true, bool inertia = true) {
  const std::string in = "    act TRInertia " + I(id + 1) +
                         "\n      flags 0x2\n      prop TRInertia.m_InitSpeed vect 0 1 0\n"
                         "      prop TRInertia.m_Rndx real 1\n    end\n";
  const std::string shot = "    act JQCsigaAct " + I(id + 2) + "\n      flags 0x2\n    end\n";
  return "  child VKMovingModel " + I(id) + "\n    flags " + flags + "\n    prop VKBrick.mtx at 0 0 2\n" +
         (inertia ? in + shot : shot + in) +
         (snail ? "    child VKModel " + I(id + 3) + "\n      flags 0x12\n"
                  "      prop VKModel.m_3dModelID resource GMDL \"rock\" \"\"\n"
                  "      child VKModel " + I(id + 4) + "\n        flags 0x12\n"
                  "        prop VKModel.m_3dModelID resource GMDL \"rock\" \"\"\n      end\n    end\n"
                : std::string()) +
         "  end\n";
}

// The stand-in player 10/11 (body sphere sensing 0x10), the enemy 20 (act
// 21, model 22) at `at` (the origin) facing +z with its body sphere, the shot
// template 40 (not made by the level), the particle brick 50 ahead of the
// enemy, the shot sound 46, the sound manager 63.
std::string Guard(const Scene &s) {
  const std::string p = "      prop JQBarriAct.";
  std::string props = (s.shotTemplate ? p + "m_csiga id 40\n" : std::string()) + p + "m_parti id 50\n" + p +
                      "m_workdist real " + N(s.workdist) + "\n" + p + "m_soundlo id 46\n" + s.extra;
  const std::string player =
      "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at " + N(s.player.x) + " " + N(s.player.y) + " " +
      N(s.player.z) +
      "\n    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 0x10\n      prop VKPrimSphere.r real 1\n"
      "    end\n    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 4\n    end\n"
      "  end\n";
  return std::string(kResources) + "world VKWorld 1\n  flags 0x12\n" + (s.withPlayer ? player : std::string()) +
         mclevel::Character("JQBarriAct", 20, s.at.x, s.at.y, s.at.z, props,
                            "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0\n"
                            "      prop VKPrimSphere.r real 1\n    end\n") +
         (s.shotTemplate ? Snail(40, "0x2", true, s.inertia) : std::string()) +
         (s.particle ? "  child JXModelParticle 50\n    flags 0x10\n    prop VKBrick.mtx at 0 0 30\n  end\n"
                     : std::string()) +
         "  child VKSound 46\n    flags 0x12\n    prop VKSound.m_Range real 10000\n  end\n"
         "  child VKBrick 62\n    flags 0x12\n    act QVLocalSfx 63\n      flags 0x2\n    end\n  end\n" +
         s.world + "end\n";
}

class MeetShooter : public mclevel::McSoundTraced<PlacedSoundLog> {
 protected:
  JQBarriAct *B() { return Obj<JQBarriAct>(21); }
  TRActor *O() { return Obj<TRActor>(20); }
  // The id of the shot made last (from its trace line), 0 for none.
  int LastShot() {
    const std::string l = Lines();
    const size_t at = l.rfind("JQBarriAct 21 shot ");
    return at == std::string::npos ? 0 : std::atoi(l.c_str() + at + 19);
  }
  int Charge() { return TRSendCharge(O(), VKVect{0, 0, 1, 0}, trZuvo, O()); }
  // The enemy put at p (its actor position too).
  void Put(const VKVect &p) {
    O()->m_Pos = p;
    TRSetLocalPos(O(), p);
    O()->InvalidatePos(0);
  }
  // The enemy in state s (agitated) with its count.
  void Enter(int s, int count = 0) {
    B()->m_state = (int16_t)s;
    B()->m_count = (int16_t)count;
    B()->m_barflags = JQB_AGITATED;
  }
  int SonarHit() { return SonarTo(O(), 0, trZuvo); }
  // Frames until the enemy is in state s (at most n); the frames run.
  int Until(int s, int n) {
    int f = 0;
    while (B() && B()->m_state != s && f < n) {
      Frame();
      f++;
    }
    return f;
  }
};

// Descriptors in order, their kinds, which are copied, and the defaults.
TEST_F(Game, MeetShooterRegistersItsProperties) {
  struct Want {
    const char *name, *kind;
    bool copied;
  } wants[] = {
      {"m_csiga", "VKPropID", false},     {"m_parti", "VKPropID", false},    {"m_workdist", "VKPropReal", false},
      {"m_maxspeed", "VKPropReal", true}, {"m_maxford", "VKPropAngle", true}, {"m_kerultime", "VKPropInt", false},
      {"m_downturn", "VKPropInt", false}, {"m_upturn", "VKPropInt", false},   {"m_sideturn", "VKPropInt", false},
      {"m_range", "VKPropReal", false},   {"m_attpos", "VKPropVect", false},  {"m_brange", "VKPropReal", false},
      {"m_soundlo", "VKPropID", false},
  };
  const std::vector<VKPropInfo *> order = PropsOf(&JQBarriActFactoryInstance);
  ASSERT_EQ(order.size(), std::size(wants));
  for (size_t i = 0; i < order.size(); i++) {
    EXPECT_STREQ(order[i]->m_szName, wants[i].name);
    EXPECT_STREQ(order[i]->m_pPropClass->GetClassName(), wants[i].kind) << wants[i].name;
    EXPECT_EQ(order[i]->m_Inst != nullptr, wants[i].copied) << wants[i].name;
  }
  EXPECT_STREQ(JQBarriActFactoryInstance.GetBase()->GetClassName(), "VKSkeletonAnim");
  EXPECT_STREQ(JQBarriActFactoryInstance.GetOwner()->GetClassName(), "TRActor");
  JQBarriActProps t;
  EXPECT_FLOAT_EQ(t.m_maxspeed, 0.5f);
  EXPECT_FLOAT_EQ(t.m_maxford, 0.20943952f);
  EXPECT_EQ((int)t.m_kerultime, 4);
  EXPECT_EQ((int)t.m_downturn, 66);
  EXPECT_EQ((int)t.m_upturn, 65);
  EXPECT_EQ((int)t.m_sideturn, 67);
  EXPECT_FLOAT_EQ(t.m_range, 20.0f);
  EXPECT_FLOAT_EQ(t.m_brange, 6400.0f);
  EXPECT_FLOAT_EQ(t.m_workdist, 0.0f);
  JQBarriAct a;
  EXPECT_EQ((int32_t)a.m_nFirst, 101);
  EXPECT_EQ((int32_t)a.m_nLast, 136);
  EXPECT_EQ(a.m_move.m_fordoszto, 4);
  EXPECT_FLOAT_EQ(a.m_move.m_forcelass, 0.99f);

  const std::vector<VKPropInfo *> snail = PropsOf(&JQCsigaActFactoryInstance);
  ASSERT_EQ(snail.size(), 2u);
  EXPECT_STREQ(snail[0]->m_szName, "m_robban");
  EXPECT_EQ(snail[0]->m_Inst, nullptr);
  EXPECT_STREQ(snail[1]->m_szName, "m_soundrobban");
  EXPECT_NE(snail[1]->m_Inst, nullptr);
}

// The idle clip starts at key 101 with speed 1: the state step sees 128.0
// in frame 28, and again 36 frames later. Each case: where the player is,
// the working distance, whether a shot is made, aimed, and the state after.
TEST_F(MeetShooter, ShotsAtKeyTime128WithinTheWorkingDistance) {
  struct Case {
    VKVect player;
    float workdist;
    bool shot, aimed;
    int state;
  } cases[] = {
      {{0, 0, 10, 0}, 60, true, true, JQBarriAct::IDLE},     // in view: aimed
      {{0, 0, -30, 0}, 60, true, false, JQBarriAct::IDLE},   // behind, beyond m_range
      {{0, 0, -10, 0}, 60, true, false, JQBarriAct::APPROACH},  // behind, within m_range: attack
      {{0, 0, 55, 0}, 60, true, false, JQBarriAct::IDLE},    // ahead, beyond the sight of 50
      {{0, 0, 70, 0}, 60, false, false, JQBarriAct::IDLE},   // beyond the working distance
      {{0, 0, 10, 0}, 0, false, false, JQBarriAct::IDLE},    // the level left it out
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.player.z);
    Forget();
    Scene s;
    s.player = c.player;
    s.workdist = c.workdist;
    Play(Guard(s));
    EXPECT_EQ(Obj<VKBrick>(40), nullptr);
    Frames(27);
    ASSERT_NE(B(), nullptr);
    EXPECT_EQ(LastShot(), 0);
    EXPECT_EQ(B()->m_rTime, 128.0f);
    Obj<JXModelParticle>(50)->count = 5;
    const size_t played = sounds.log.size();
    Frame();
    const int id = LastShot();
    EXPECT_EQ(id != 0, c.shot);
    EXPECT_EQ(B()->m_state, c.state);
    EXPECT_EQ(B()->m_barflags & JQB_AGITATED, c.state == JQBarriAct::APPROACH ? JQB_AGITATED : 0);
    EXPECT_EQ(B()->m_anim, c.state == JQBarriAct::APPROACH ? JQBarriAct::ANIM_SWIM : JQBarriAct::ANIM_IDLE);
    // The sound and the particle's restart come with every shot.
    EXPECT_EQ(sounds.log.size(), played + (c.shot ? 1 : 0));
    EXPECT_EQ(Obj<JXModelParticle>(50)->count, c.shot ? -1 : 5);
    EXPECT_EQ(Obj<VKBrick>(50)->IsOnFlag(VKF_ACTIVE) != 0, c.shot);
    if (!id) {
      vkGame.Stop();
      continue;
    }
    auto *shot = Obj<VKBrick>(id);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->GetParent(), vkGame.GetRoot());
    EXPECT_NE(shot->GetFirstChild(), nullptr);
    auto *in = static_cast<TRInertia *>(shot->GetFirstAct());
    ASSERT_TRUE(in && in->IsDerivedFrom(TRInertia::Factory()->m_nType));
    VKVect want{0, 1, 0, 0};
    float rnd = 1;
    if (c.aimed) {
      VKVect d = c.player - VKVect{0, 0, 2, 0};
      d.Normalize();
      want = d * 45.0f;
      want.y += 3.0f;
      rnd = 0;
    }
    EXPECT_NEAR(in->m_InitSpeed.m_Value.x, want.x, 1e-4f);
    EXPECT_NEAR(in->m_InitSpeed.m_Value.y, want.y, 1e-4f);
    EXPECT_NEAR(in->m_InitSpeed.m_Value.z, want.z, 1e-4f);
    EXPECT_EQ((float)in->m_Rndx, rnd);
    // The next shot a cycle later, not before.
    Frames(35);
    EXPECT_EQ(LastShot(), id);
    if (c.state == JQBarriAct::IDLE) {
      Frame();
      EXPECT_NE(LastShot(), id);
    }
    vkGame.Stop();
  }
}

// A clip speed that steps over 128.0 never fires; a missing shot template
// still makes the sound and restarts the particle (traced), and a missing
// particle brick is passed over.
TEST_F(MeetShooter, NoExactKeyTimeNoShot) {
  // 101, 103, ... 127, 129; 101, 101.7, ... 127.6, 128.3.
  for (float speed : {2.0f, 0.7f}) {
    SCOPED_TRACE(speed);
    Play(Guard(Scene{}));
    Frame();
    B()->m_rTime = 101.0f;
    B()->m_rSpeed = speed;
    Frames(80);
    EXPECT_EQ(LastShot(), 0);
    EXPECT_FALSE(Has("no shot template"));
    vkGame.Stop();
  }

  Scene s;
  s.shotTemplate = false;
  s.particle = false;
  Play(Guard(s));
  const size_t played = sounds.log.size();
  Frames(28);
  EXPECT_EQ(Count("JQBarriAct 21: no shot template"), 1);
  EXPECT_EQ(sounds.log.size(), played + 1);
  EXPECT_EQ(B()->m_state, JQBarriAct::IDLE);
}

// A shot whose first act is no TRInertia is made but not aimed; without
// a player an attack turns home, and without the particle brick the turn
// at home ends at once.
TEST_F(MeetShooter, MissingPartsAreTraced) {
  Scene s;
  s.inertia = false;
  Play(Guard(s));
  Frames(28);
  const int id = LastShot();
  ASSERT_NE(id, 0);
  EXPECT_EQ(Count("JQBarriAct 21: shot without inertia act"), 1);
  auto *in = TRFindActAs<TRInertia>(Obj<VKBrick>(id), TRInertia::Factory()->m_nType);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ((float)in->m_InitSpeed.m_Value.y, 1.0f);
  vkGame.Stop();

  Forget();
  s = Scene{};
  s.withPlayer = false;
  s.particle = false;
  Play(Guard(s));
  Frames(2);
  B()->m_state = JQBarriAct::APPROACH;
  B()->m_barflags = JQB_AGITATED;
  Frame();
  EXPECT_EQ(Count("JQBarriAct 21: no player: home"), 1);
  EXPECT_EQ(Until(JQBarriAct::IDLE, 100), 2);
  EXPECT_EQ(Count("JQBarriAct 21: no particle brick: home"), 1);
  EXPECT_EQ(B()->m_barflags, 0);
  EXPECT_EQ(B()->m_anim, JQBarriAct::ANIM_IDLE);
}

// Three charges at 40 from the default 100: each spins the enemy at 20
// degrees a frame for the pain time, a charge in pain is refused; the
// third kills: 10 frames of fade, the template loses 0x2, 0x10 and 0x40,
// and the enemy is gone for good.
TEST_F(MeetShooter, ThreeChargesKill) {
  Scene s;
  s.player = VKVect{0, 0, -200, 0};
  Play(Guard(s));
  Frames(2);
  O()->GetProps()->m_nFlags = O()->GetProps()->m_nFlags | 0x40;
  for (int charge = 1; charge <= 3; charge++) {
    SCOPED_TRACE(charge);
    const int before = B()->m_state;
    B()->m_statebefpain = -1;  // the handler must write it
    EXPECT_EQ(Charge(), 1);
    EXPECT_EQ((int32_t)O()->m_health, 100 - 40 * charge);
    EXPECT_EQ(B()->m_state, JQBarriAct::PAIN);
    EXPECT_EQ(B()->m_statebefpain, before);
    EXPECT_TRUE(B()->m_barflags & JQB_AGITATED);
    EXPECT_FLOAT_EQ(B()->m_move.m_force.z, 2.0f);
    EXPECT_EQ(Charge(), 1);  // in pain: refused
    EXPECT_EQ((int32_t)O()->m_health, 100 - 40 * charge);
    Frame();
    EXPECT_FLOAT_EQ(O()->m_roty, 0.34906584f);
    EXPECT_EQ(O()->m_Speed, 0.0f);
    const int spin = 1 + Until(charge < 3 ? JQBarriAct::APPROACH : JQBarriAct::DYING, 30);
    EXPECT_EQ(spin, 12);  // the pain time
    EXPECT_EQ(O()->m_roty, 0.0f);
  }
  EXPECT_EQ(Count("m_state 2 -> 4"), 2);
  std::vector<float> alpha;
  while (Obj<VKBrick>(20) && !Obj<VKBrick>(20)->IsOnFlag(VKF_DELETE) && alpha.size() < 30) {
    Frame();
    if (Obj<VKModel>(22)) alpha.push_back(Obj<VKModel>(22)->m_ModelAlpha);
  }
  EXPECT_EQ(alpha.size(), 10u);
  EXPECT_NEAR(alpha.front(), 0.9f, 1e-5f);
  EXPECT_EQ(Count("JQBarriAct 21 died"), 1);
  EXPECT_EQ(vkGame.GetMapObj(20)->m_nFlags & 0x52, 0);
  Frames(3);
  EXPECT_EQ(Obj<VKBrick>(20), nullptr);
}

// A charge pushes by twice its own vector, every component, and restarts
// the count.
TEST_F(MeetShooter, ChargePushesByTwiceItsVector) {
  Scene s;
  s.player = VKVect{0, 0, -200, 0};
  Play(Guard(s));
  Frames(2);
  B()->m_count = 5;
  EXPECT_EQ(TRSendCharge(O(), VKVect{1, -2, 3, 0}, trZuvo, O()), 1);
  EXPECT_EQ(B()->m_state, JQBarriAct::PAIN);
  EXPECT_EQ(B()->m_count, 0);
  EXPECT_FLOAT_EQ(B()->m_move.m_force.x, 2.0f);
  EXPECT_FLOAT_EQ(B()->m_move.m_force.y, -4.0f);
  EXPECT_FLOAT_EQ(B()->m_move.m_force.z, 6.0f);
}

// Sonar: while idle it stuns the enemy at the end of its idle cycle; while
// stunned it is ignored; during an attack it sends the enemy home, where it
// faces the particle brick and ends stunned, until a charge.
TEST_F(MeetShooter, SonarStunsAtHome) {
  Scene s;
  s.player = VKVect{0, 0, -30, 0};
  Play(Guard(s));
  Frames(3);
  EXPECT_EQ(SonarHit(), 0);
  EXPECT_TRUE(B()->m_barflags & JQB_SONARHIT);
  // The idle cycle ends at key 136 (frame 36); the shot at 128 comes first.
  EXPECT_EQ(Until(JQBarriAct::STUNNED, 60), 33);
  EXPECT_EQ(B()->m_barflags, 0);
  EXPECT_EQ(B()->m_anim, JQBarriAct::ANIM_SWIM);
  EXPECT_EQ(SonarHit(), 0);
  EXPECT_EQ(B()->m_barflags, 0);
  const int shot = LastShot();
  Frames(100);
  EXPECT_EQ(B()->m_state, JQBarriAct::STUNNED);
  EXPECT_EQ(LastShot(), shot);

  // During an attack.
  vkGame.Stop();
  Forget();
  s.player = VKVect{0, 0, -10, 0};
  Play(Guard(s));
  Until(JQBarriAct::APPROACH, 40);
  ASSERT_EQ(B()->m_state, JQBarriAct::APPROACH);
  Frames(5);
  SonarHit();
  Frame();
  EXPECT_EQ(B()->m_state, JQBarriAct::RETURN);
  Until(JQBarriAct::STUNNED, 2000);
  EXPECT_EQ(B()->m_state, JQBarriAct::STUNNED);
  EXPECT_TRUE(Has("m_state 7 -> 8"));
  EXPECT_EQ(B()->m_barflags, 0);
  EXPECT_EQ(O()->m_roty, 0.0f);
  EXPECT_EQ(O()->m_rotx, 0.0f);
  // A charge wakes it: after the pain it attacks.
  EXPECT_EQ(Charge(), 1);
  EXPECT_EQ(Until(JQBarriAct::APPROACH, 30), 12);
}

// The lunge: the first primitive bites (group 16) from key 88 and stops at
// key 99; a bite pushes and hurts the player once, the window stays shut
// for the rest of the lunge and opens again with the next one.
TEST_F(MeetShooter, OneBitePerLunge) {
  Scene s;
  s.player = VKVect{0, 0, -200, 0};
  Play(Guard(s));
  Frames(2);
  VKPrim *bite = O()->GetFirstPrim();
  VKPrim *body = Obj<VKBrick>(10)->GetFirstPrim();
  ASSERT_TRUE(bite && body);
  VKColiInfo info;
  info.attack.brick = O();
  info.attack.prim = bite;
  info.sensor.brick = Obj<VKBrick>(10);
  info.sensor.prim = body;
  for (int lunge = 1; lunge <= 2; lunge++) {
    SCOPED_TRACE(lunge);
    B()->m_state = JQBarriAct::CLOSE;
    B()->m_count = 199;
    Frame();
    ASSERT_EQ(B()->m_state, JQBarriAct::LUNGE);
    EXPECT_EQ(B()->m_rTime, 69.0f);
    EXPECT_FLOAT_EQ(O()->m_Speed, 0.125f);
    while (B()->m_rTime < 88.0f) {
      Frame();
      EXPECT_EQ((int32_t)bite->m_AttackGroup, 0);
    }
    Frame();  // the step sees 88
    EXPECT_EQ((int32_t)bite->m_AttackGroup, 16);
    EXPECT_FLOAT_EQ(O()->m_Speed, 0.375f);
    B()->OnAutoCollision(&info, 1);
    EXPECT_EQ((int32_t)bite->m_AttackGroup, 0);
    EXPECT_EQ(Count("JQBarriAct 21 bite"), lunge);
    // The push of three times the speed along the enemy's axis, then the damage.
    EXPECT_EQ(Count(" to 10 by 10 words 0 0 1.125 ->"), lunge);
    EXPECT_EQ(Count("'DAMG' to 10 by 10 words 1 ->"), lunge);
    for (int f = 0; f < 5; f++) {
      Frame();
      B()->OnAutoCollision(&info, 1);
      EXPECT_EQ((int32_t)bite->m_AttackGroup, 0);
    }
    EXPECT_EQ(Count("JQBarriAct 21 bite"), lunge);
    Until(JQBarriAct::APPROACH, 40);
    EXPECT_EQ(B()->m_anim, JQBarriAct::ANIM_SWIM);
  }
}

// The lunge's key times, read at the start of the frame: from 85 the speed
// is three quarters of m_maxspeed; the bite group 16 is set once a lunge
// from 88 and cleared from 99; the lunge ends when time plus clip speed
// reaches 101 (last key 100 + 1): swim clip, back to the approach, top
// speed m_maxspeed, the group left as it was.
TEST_F(MeetShooter, LungeKeyTable) {
  Scene s;
  s.player = VKVect{0, 0, -200, 0};
  Play(Guard(s));
  Frames(2);
  VKPrim *bite = O()->GetFirstPrim();
  ASSERT_TRUE(bite);
  B()->m_state = JQBarriAct::CLOSE;
  B()->m_count = 199;
  Frame();
  ASSERT_EQ(B()->m_state, JQBarriAct::LUNGE);
  struct Row {
    float time, clip;
    int armed;
    int32_t before, after;
    float speed;
    int state;
  } rows[] = {
      {84.9f, 0.2f, 0, 0, 0, 0.125f, JQBarriAct::LUNGE},     {85.0f, 0.2f, 0, 0, 0, 0.375f, JQBarriAct::LUNGE},
      {87.9f, 0.2f, 0, 0, 0, 0.375f, JQBarriAct::LUNGE},     {88.0f, 0.2f, 0, 0, 16, 0.375f, JQBarriAct::LUNGE},
      {90.0f, 0.2f, 1, 0, 0, 0.375f, JQBarriAct::LUNGE},     {98.9f, 0.2f, 1, 16, 16, 0.375f, JQBarriAct::LUNGE},
      {99.0f, 0.2f, 1, 16, 0, 0.375f, JQBarriAct::LUNGE},    {100.5f, 0.25f, 1, 16, 0, 0.375f, JQBarriAct::LUNGE},
      {100.5f, 0.5f, 1, 16, 16, 0.375f, JQBarriAct::APPROACH},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.time);
    ASSERT_EQ(B()->m_state, JQBarriAct::LUNGE);
    bite->m_AttackGroup = r.before;
    O()->CalcPrimGroups();
    B()->m_bitearmed = r.armed;
    B()->m_rTime = r.time;
    B()->m_rSpeed = r.clip;
    O()->m_Speed = 0.125f;
    Frame();
    EXPECT_EQ((int32_t)bite->m_AttackGroup, r.after);
    EXPECT_EQ(B()->m_state, r.state);
    if (r.state == JQBarriAct::LUNGE) {
      EXPECT_FLOAT_EQ(O()->m_Speed, r.speed);
    }
  }
  EXPECT_EQ(B()->m_anim, JQBarriAct::ANIM_SWIM);
  EXPECT_FLOAT_EQ(O()->m_SpeedMax, 0.5f);
}

// The approach swims for the attack point, m_attpos (0, 0, -6) taken
// through the player's world matrix (here turned a quarter about y), and
// closes in (state 5, count 0) once it arrives (near 2: within twice
// that, 4) or after 200 frames.
TEST_F(MeetShooter, ApproachMakesForTheAttackPointInThePlayersFrame) {
  Scene s;
  s.player = VKVect{20, 0, 20, 0};
  s.extra = "      prop JQBarriAct.m_attpos vect 0 0 -6\n";
  Play(Guard(s));
  Frames(2);
  VKBrick *pl = Obj<VKBrick>(10);
  VKMatrix &pm = pl->mtx.m_Value;
  const VKVect at = pm.t;
  pm.MakeIdentity();
  pm.YRot(1.5707964f);
  pm.t = at;
  pl->InvalidatePos(0);
  VKVect A;
  pl->GetAbsMatrix().Trf(VKVect{0, 0, -6, 1}, A);
  A.w = 0;
  const VKVect plain = at + VKVect{0, 0, -6, 0};
  ASSERT_GT((A - plain).GetLength(), 6.0f);  // the turn matters
  struct Case {
    VKVect where;
    int count, state, countAfter;
  } cases[] = {
      {A + VKVect{3.5f, 0, 0, 0}, 0, JQBarriAct::CLOSE, 0},
      {A + VKVect{0, 0, 4.5f, 0}, 0, JQBarriAct::APPROACH, 1},
      {A + VKVect{0, 0, 4.3f, 0}, 0, JQBarriAct::APPROACH, 1},
      {plain, 0, JQBarriAct::APPROACH, 1},
      {A + VKVect{0, 0, 8, 0}, 199, JQBarriAct::CLOSE, 0},
      {A + VKVect{0, 0, 8, 0}, 198, JQBarriAct::APPROACH, 199},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.where.x) + " " + std::to_string(c.where.z) + " " + std::to_string(c.count));
    Put(c.where);
    Enter(JQBarriAct::APPROACH, c.count);
    B()->m_anim = JQBarriAct::ANIM_SWIM;
    B()->m_nFirst = 1;
    B()->m_nLast = 32;
    B()->m_rTime = 5;
    Frame();
    EXPECT_EQ(B()->m_state, c.state);
    EXPECT_EQ(B()->m_count, c.countAfter);
    // The swim clip runs at ten times the speed, at least 0.2.
    EXPECT_FLOAT_EQ(B()->m_rSpeed, std::max(10 * O()->m_Speed, 0.2f));
    EXPECT_FLOAT_EQ(B()->m_rTime, 5 + B()->m_rSpeed);
  }
}

// Closing in (state 5): arriving at the player (near 5: within 10) it
// lunges: state 6, the turn rates stopped, the lunge clip from key 68 (one
// key on by the frame's end), a quarter of m_maxspeed (0.5).
TEST_F(MeetShooter, CloseInThenLunge) {
  Scene s;
  s.player = VKVect{0, 0, 9.5f, 0};
  Play(Guard(s));
  Frames(2);
  struct Case {
    float z;
    int state;
  } cases[] = {{9.5f, JQBarriAct::LUNGE}, {10.5f, JQBarriAct::CLOSE}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.z);
    Put(VKVect{0, 0, 0, 0});
    Obj<VKBrick>(10)->mtx.m_Value.t.z = c.z;
    Obj<VKBrick>(10)->InvalidatePos(0);
    Enter(JQBarriAct::CLOSE, 5);
    O()->m_roty = 0.1f;
    Frame();
    EXPECT_EQ(B()->m_state, c.state);
    if (c.state != JQBarriAct::LUNGE) {
      EXPECT_EQ(B()->m_count, 6);
      continue;
    }
    EXPECT_EQ(B()->m_count, 0);
    EXPECT_EQ(O()->m_roty, 0.0f);
    EXPECT_EQ(B()->m_anim, JQBarriAct::ANIM_LUNGE);
    EXPECT_EQ(B()->m_rTime, 69.0f);
    EXPECT_FLOAT_EQ(O()->m_Speed, 0.125f);
  }
}

// The attack moves it: each frame of the approach the body steps by its
// speed along the facing it had (the actor's move), the attack point draws
// nearer, and the roll of an agitated enemy is levelled at most m_maxford
// (12 degrees) a frame; a calm one at home keeps its roll.
TEST_F(MeetShooter, TheApproachMovesItAndLevelsItsRoll) {
  Scene s;
  s.player = VKVect{0, 0, 60, 0};
  s.extra = "      prop JQBarriAct.m_attpos vect 0 0 -30\n";
  Play(Guard(s));
  Frames(2);
  const VKVect A{0, 0, 30, 0};
  Put(VKVect{-20, 0, 10, 0});
  Enter(JQBarriAct::APPROACH);
  B()->m_anim = JQBarriAct::ANIM_SWIM;
  O()->m_dirz = 0.5f;
  O()->m_rotz = 0;
  int f = 0;
  for (; f < 150 && B()->m_state == JQBarriAct::APPROACH; f++) {
    SCOPED_TRACE(f);
    VKVect facing = O()->mtx.m_Value.vz;
    facing.Normalize();
    const VKVect p0 = O()->m_Pos;
    Frame();
    const VKVect step = O()->m_Pos - p0;
    EXPECT_NEAR(step.x, facing.x * O()->m_Speed, 1e-5f);
    EXPECT_NEAR(step.z, facing.z * O()->m_Speed, 1e-5f);
    if (f == 0) {
      EXPECT_FLOAT_EQ(O()->m_rotz, -0.20943952f);
    }
  }
  // It got there by swimming, well before the 200-frame limit.
  EXPECT_EQ(B()->m_state, JQBarriAct::CLOSE);
  EXPECT_GT(f, 20);
  EXPECT_LT(f, 150);
  EXPECT_LE((O()->m_Pos - A).GetLength(), 4.0f);
  EXPECT_NEAR(O()->m_dirz, 0.0f, 1e-5f);

  Put(VKVect{0, 0, 0, 0});
  B()->m_state = JQBarriAct::IDLE;
  B()->m_barflags = 0;
  O()->m_dirz = 0.5f;
  O()->m_rotz = 0;
  Frame();
  EXPECT_EQ(O()->m_rotz, 0.0f);
  EXPECT_NEAR(O()->m_dirz, 0.5f, 1e-3f);
}

// The leash: closing in (state 5) and at the end of a lunge the enemy
// breaks off for home (state 7) once its squared distance from home is
// m_brange (100 here) or more, or a sonar hit it; inside the leash it
// closes in, and a lunge ends in a new approach.
TEST_F(MeetShooter, LeashBreaksOffTheAttack) {
  Scene s;
  s.player = VKVect{0, 0, -200, 0};
  s.at = VKVect{30, 0, 0, 0};
  s.extra = "      prop JQBarriAct.m_brange real 100\n";
  Play(Guard(s));
  Frames(2);
  struct Case {
    int state;
    float z;
    bool sonar;
    int after;
  } cases[] = {
      {JQBarriAct::CLOSE, 9.9f, false, JQBarriAct::CLOSE},
      {JQBarriAct::CLOSE, 10.0f, false, JQBarriAct::RETURN},
      {JQBarriAct::CLOSE, -12.0f, false, JQBarriAct::RETURN},
      {JQBarriAct::CLOSE, 2.0f, true, JQBarriAct::RETURN},
      {JQBarriAct::APPROACH, 10.0f, false, JQBarriAct::RETURN},
      {JQBarriAct::LUNGE, 9.9f, false, JQBarriAct::APPROACH},
      {JQBarriAct::LUNGE, 10.0f, false, JQBarriAct::RETURN},
      {JQBarriAct::LUNGE, 2.0f, true, JQBarriAct::RETURN},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.state) + " " + std::to_string(c.z) + " " + std::to_string(c.sonar));
    Put(VKVect{30, 0, c.z, 0});
    Enter(c.state, 5);
    if (c.sonar) B()->m_barflags |= JQB_SONARHIT;
    const float t0 = B()->m_rTime;
    if (c.state == JQBarriAct::LUNGE) {
      B()->m_anim = JQBarriAct::ANIM_LUNGE;
      B()->m_nFirst = 68;
      B()->m_nLast = 100;
      B()->m_rTime = 100.5f;
      B()->m_rSpeed = 0.5f;
    }
    Frame();
    EXPECT_EQ(B()->m_state, c.after);
    if (c.state == JQBarriAct::LUNGE) {
      EXPECT_EQ(B()->m_count, 0);
      EXPECT_EQ(B()->m_anim, JQBarriAct::ANIM_SWIM);
    } else if (c.after == JQBarriAct::RETURN) {
      EXPECT_GT(B()->m_rTime, t0);  // the frame's tail still ran
    }
  }
}

// Out of pain (the pain counter run down) the enemy takes up the state it
// was in: 4, 5, 6 and 7 as they were; from 0, 1 and 8 (at home) it
// attacks, state 4 with the swim clip.
TEST_F(MeetShooter, PainReturnsToEachState) {
  Scene s;
  s.player = VKVect{0, 0, -200, 0};
  Play(Guard(s));
  Frames(2);
  struct Case {
    int before, after;
    bool swim;
  } cases[] = {
      {JQBarriAct::IDLE, JQBarriAct::APPROACH, true},   {JQBarriAct::STUNNED, JQBarriAct::APPROACH, true},
      {JQBarriAct::FACE, JQBarriAct::APPROACH, true},   {JQBarriAct::APPROACH, JQBarriAct::APPROACH, false},
      {JQBarriAct::CLOSE, JQBarriAct::CLOSE, false},    {JQBarriAct::LUNGE, JQBarriAct::LUNGE, false},
      {JQBarriAct::RETURN, JQBarriAct::RETURN, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.before);
    Put(VKVect{0, 0, 0, 0});
    Enter(JQBarriAct::PAIN);
    B()->m_statebefpain = c.before;
    B()->m_anim = JQBarriAct::ANIM_IDLE;
    O()->m_Paining = 2;
    O()->m_rotx = 0.1f;
    B()->m_move.m_force = VKVect{0, 0, 1, 0};
    Frame();
    EXPECT_EQ(B()->m_state, JQBarriAct::PAIN);  // one frame of pain left
    EXPECT_FLOAT_EQ(O()->m_roty, 0.34906584f);
    EXPECT_EQ(O()->m_rotx, 0.0f);
    EXPECT_FLOAT_EQ(B()->m_move.m_force.z, 0.99f);  // pushed by it, then damped
    EXPECT_GT(O()->m_Pos.z, 0.9f);
    Frame();
    EXPECT_EQ(B()->m_state, c.after);
    EXPECT_EQ(B()->m_anim, c.swim ? JQBarriAct::ANIM_SWIM : JQBarriAct::ANIM_IDLE);
    EXPECT_EQ(O()->m_roty, 0.0f);
  }
}

// The surface: an agitated enemy above the water (the game state's first
// air brick, at height 5) is put on it; approaching (state 4) that ends
// the approach (state 5, count 0); closing in it only keeps it under; a
// calm enemy (not agitated) is left where it is.
TEST_F(MeetShooter, SurfaceClampEndsTheApproach) {
  Scene s;
  s.player = VKVect{0, 0, -200, 0};
  s.extra = "      prop JQBarriAct.m_attpos vect 0 0 -6\n";
  s.world = "  child JQGameState 5\n    flags 0x12\n    prop JQGameState.m_air ints 6\n  end\n"
            "  child VKBrick 6\n    flags 0x12\n    prop VKBrick.mtx at 0 5 0\n  end\n";
  Play(Guard(s));
  Frames(2);
  struct Case {
    int state;
    bool agitated;
    float y;
    int after, count;
    bool onSurface;
  } cases[] = {
      {JQBarriAct::APPROACH, true, 6.0f, JQBarriAct::CLOSE, 0, true},
      {JQBarriAct::APPROACH, true, 3.0f, JQBarriAct::APPROACH, 6, false},
      {JQBarriAct::CLOSE, true, 6.0f, JQBarriAct::CLOSE, 6, true},
      {JQBarriAct::RETURN, true, 6.0f, JQBarriAct::RETURN, 6, true},
      {JQBarriAct::STUNNED, false, 6.0f, JQBarriAct::STUNNED, 5, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.state) + " " + std::to_string(c.y));
    Put(VKVect{0, c.y, 0, 0});
    Enter(c.state, 5);
    if (!c.agitated) B()->m_barflags = 0;
    Frame();
    EXPECT_EQ(B()->m_state, c.after);
    EXPECT_EQ(B()->m_count, c.count);
    if (c.onSurface) {
      EXPECT_FLOAT_EQ(O()->m_Pos.y, 5.0f);
      EXPECT_FLOAT_EQ(TRLocalPos(O()).y, 5.0f);
    } else {
      EXPECT_NE(O()->m_Pos.y, 5.0f);
    }
  }
}

// The way home (state 7) brakes to home (near 0.5: within 1) and then
// stands (speed 0) to face the particle brick (state 8), or does so after
// 1800 frames wherever it is; facing it settled, the turn rates stop, the
// roll rate too, and it is calm: idle with the idle clip, or stunned after
// a sonar hit.
TEST_F(MeetShooter, HomeThenFaceTheParticle) {
  Scene s;
  s.player = VKVect{0, 0, -200, 0};
  Play(Guard(s));
  Frames(2);
  struct Case {
    float z;
    int count, after, countAfter;
  } cases[] = {{0.9f, 5, JQBarriAct::FACE, 6},
               {1.1f, 5, JQBarriAct::RETURN, 6},
               {30, 1799, JQBarriAct::FACE, 1800},
               {30, 1798, JQBarriAct::RETURN, 1799}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.z) + " " + std::to_string(c.count));
    Put(VKVect{0, 0, c.z, 0});
    Enter(JQBarriAct::RETURN, c.count);
    O()->m_Speed = 0.02f;
    Frame();
    EXPECT_EQ(B()->m_state, c.after);
    EXPECT_EQ(B()->m_count, c.countAfter);
    if (c.after == JQBarriAct::FACE) {
      EXPECT_EQ(O()->m_Speed, 0.0f);
    } else {
      EXPECT_GT(O()->m_Speed, 0.0f);
    }
  }
  // Facing the particle brick (ahead, +z): settled at once when it looks
  // at it; turning a quarter away it first turns.
  struct Face {
    float yaw;
    int flags, after, anim;
  } faces[] = {{0, JQB_AGITATED, JQBarriAct::IDLE, JQBarriAct::ANIM_IDLE},
               {0, JQB_AGITATED | JQB_SONARHIT, JQBarriAct::STUNNED, JQBarriAct::ANIM_SWIM},
               {1.5707964f, JQB_AGITATED, JQBarriAct::FACE, JQBarriAct::ANIM_SWIM}};
  for (const Face &f : faces) {
    SCOPED_TRACE(std::to_string(f.yaw) + " " + std::to_string(f.flags));
    Put(VKVect{0, 0, 0, 0});
    VKMatrix &m = O()->mtx.m_Value;
    m.MakeIdentity();
    m.YRot(f.yaw);
    O()->InvalidatePos(0);
    O()->m_rotx = O()->m_roty = 0;
    O()->m_rotz = 0.05f;
    O()->m_dirz = 0;
    Enter(JQBarriAct::FACE);
    B()->m_barflags = f.flags;
    B()->m_anim = JQBarriAct::ANIM_SWIM;
    Frame();
    EXPECT_EQ(B()->m_state, f.after);
    EXPECT_EQ(B()->m_anim, f.anim);
    if (f.after != JQBarriAct::FACE) {
      EXPECT_EQ(O()->m_rotx, 0.0f);
      EXPECT_EQ(O()->m_roty, 0.0f);
      EXPECT_EQ(O()->m_rotz, 0.0f);
      EXPECT_EQ(B()->m_barflags, 0);
    } else {
      EXPECT_NE(O()->m_roty, 0.0f);
      EXPECT_EQ(B()->m_barflags, JQB_AGITATED);
    }
  }
}

// The snail shot alone: resting from the start, or from frame 300, with
// or without its snail model, and never resting. It bursts (sound 7 of a
// manager with 8 sounds; the model's bricks thrown) or vanishes.
TEST_F(MeetShooter, SnailBurstsOrVanishes) {
  struct Case {
    int restFrom;  // frame from which the part rests, 0 never
    bool snail;
    int sounds;    // sounds in the manager's list
    int gone;      // the frame of the delete mark
    bool burst;
  } cases[] = {{1, true, 8, 250, true}, {300, true, 8, 300, true}, {1, true, 7, 250, true},
               {0, true, 8, 350, false}, {1, false, 8, 350, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.restFrom);
    Forget();
    Play(std::string(kResources) + "world VKWorld 1\n  flags 0x12\n" + Snail(70, "0x12", c.snail) +
         "  child VKBrick 62\n    flags 0x12\n    act QVLocalSfx 63\n      flags 0x2\n    end\n  end\nend\n");
    Frame();
    QVLocalSfx *m = QVLocalSfx::QVSfx;
    ASSERT_NE(m, nullptr);
    for (int i = 0; i < c.sounds; i++) m->m_sfx.AddResource(vkCache->AddEntry(new VKSfx));
    const size_t played = sounds.log.size();
    int frame = 1;
    while (frame < 400) {
      VKBrick *b = Obj<VKBrick>(70);
      if (!b || b->IsOnFlag(VKF_DELETE)) break;
      if (c.restFrom && frame + 1 >= c.restFrom) b->GetMovingPart()->SetMMFlag(0x1);
      Frame();
      frame++;
    }
    EXPECT_EQ(frame, c.gone);
    EXPECT_EQ(Count("JQCsigaAct 72 burst"), c.burst ? 1 : 0);
    EXPECT_EQ(Count("JQCsigaAct 72 vanished"), c.burst ? 0 : 1);
    EXPECT_EQ(sounds.log.size(), played + (c.burst && c.sounds >= 8 ? 1 : 0));
    if (c.snail) {
      EXPECT_EQ(TRFindActOf(Obj<VKBrick>(73), JQThrowFactoryInstance.m_nType) != nullptr, c.burst);
      EXPECT_EQ(TRFindActOf(Obj<VKBrick>(74), JQThrowFactoryInstance.m_nType) != nullptr, c.burst);
    }
    vkGame.Stop();
  }
}

}  // namespace meetshooter_test
}  // namespace
