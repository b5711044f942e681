// The player at the water surface through whole frame steps: the splash
// of leaving the water in a jump and of falling back in, the tail-walk's
// wake rings with their two random draws and, from high up, its splash and
// sound; the effect objects deleted while the player lives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "GAME/core/trutil.h"
#include "GAME/effecttest.h"
#include "GAME/fx/trsplash.h"
#include "GAME/gametest.h"
#include "GAME/player/ctrl.h"
#include "GAME/playerworld.h"
#include "VK/vkgame.h"
#include "VK/vkinput.h"
#include "VK/vkmodel.h"

namespace {
namespace ctrlsplash_test {

namespace {

// A splash prototype: an inactive brick whose first act is a splash act
// without rings, kept alive 500 frames by a late ripple (brick 69).
std::string SplashProto(int brick, int act) {
  return "  child VKBrick " + std::to_string(brick) + "\n    flags 0x10\n    act TRSplash " + std::to_string(act) +
         "\n      prop TRSplash.m_nMaxSplash int 0\n      prop TRSplash.m_idMorphMdl id 69\n"
         "      prop TRSplash.m_t1 int 500\n    end\n  end\n";
}

// Water with its surface at height 0 (40); the ring model 60 (kept busy by
// a moving act), the splash prototypes of entry 62/63, exit 64/65 and
// tail-walk 66/67, the tail-walk sound 68, the tuning brick 70 naming them;
// the player 50 feels the water (53) before its control act 51 runs.
std::string SplashWorld() {
  return std::string(kDolphin) + "world VKWorld 1\n  flags 0x12\n" +
         "  child TREnvirDef 40\n    flags 0x12\n    prop TREnvirDef.m_Range real 200\n  end\n"
         "  child VKBrick 60\n    flags 0x12\n    act QVTestMove 61\n      flags 0x2\n    end\n  end\n"
         "  child VKBrick 69\n    flags 0x10\n  end\n" +
         SplashProto(62, 63) + SplashProto(64, 65) + SplashProto(66, 67) +
         "  child VKSound 68\n    flags 0x12\n  end\n"
         "  child DolphConfig 70\n    flags 0x12\n    prop DolphConfig.m_idMorph id 60\n"
         "    prop DolphConfig.m_idSplash id 63\n    prop DolphConfig.m_idSplish id 65\n"
         "    prop DolphConfig.m_idSplishTW id 67\n    prop DolphConfig.m_idSoundTW id 68\n  end\n"
         "  child TRPlayer 50\n    flags 0x12\n    prop VKBrick.mtx at 0 -5 0\n"
         "    act TREnvirFX 53\n      flags 0x2\n    end\n"
         "    act DolphCtrl 51\n      flags 0x2\n      prop DolphCtrl.m_idCfg id 70\n    end\n"
         "    child VKSkeletonModel 52\n      flags 0x12\n"
         "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n    end\n  end\nend\n";
}

// Draws of the engine generator from one word to another (-1 beyond 1000).
int Draws(uint32_t from, uint32_t to) {
  for (int n = 0; n <= 1000; n++) {
    if (from == to) return n;
    from = from * 214013u + 2531011u;
  }
  return -1;
}

class Splashes : public Game {
 protected:
  LogSound sound;
  HeldButton *swim = nullptr;
  DolphCtrl *act = nullptr;
  TRActor *actor = nullptr;
  std::set<VKBrick *> seen;

  void SetUp() override {
    Game::SetUp();
    swim = new HeldButton;
    vkGame.GetInputSystem()->AddDevice(swim);
    Play(SplashWorld());
    Frame();
    act = Obj<DolphCtrl>(51);
    actor = Obj<TRActor>(50);
    ASSERT_NE(act, nullptr);
    ASSERT_EQ(act->m_bActivated, 1);
    In()->AssignDD(swim, 0, DC_SWIM);
    vkGame.SetFlag(VKGAME_FIXEDSTEP);
    for (int proto : {60, 62, 64, 66}) Made(proto);  // what the first step made
  }
  // The copies of a prototype brick under the world root made since the
  // last look.
  std::vector<VKBrick *> Made(int proto) {
    std::vector<VKBrick *> out;
    VKBrick *p = Obj<VKBrick>(proto);
    if (!p) return out;  // deleted
    for (VKBrick *b = vkGame.GetRoot()->GetFirstChild(); b; b = b->GetNext())
      if (b != p && b->GetProps() == p->GetProps() && seen.insert(b).second) out.push_back(b);
    return out;
  }
  // Nose up at pitch x (radians) at height y, moving along the nose with
  // vertical speed vy, swimming with Swim held.
  void Surfacing(float y, float x, float vy) {
    VKMatrix &m = actor->mtx.m_Value;
    m.SetRotation(x, 0, 0);
    m.t = VKVect{0, y, 0, 1};
    actor->InvalidatePos(0);
    const VKVect nose = -m.vz;
    ASSERT_GT(nose.y, 0.5f);
    act->m_v = nose * (vy / nose.y);
    act->m_v.w = 0;
    act->m_rIdleRatio = 0;
    swim->held = 1;
  }
  // The splash act of a copy of a splash prototype.
  static TRSplash *SplashOf(VKBrick *b) {
    VKAct *a = b->GetFirstAct();
    return a && a->IsDerivedFrom(TRSplash::Factory()->m_nType) ? static_cast<TRSplash *>(a) : nullptr;
  }
  // Wake rings and splashes of one step, and the generator's draws in it.
  struct Step {
    std::vector<VKBrick *> rings, entry, exit, walk;
    int draws = 0, sounds = 0;
  };
  Step Run() {
    const uint32_t rnd = __vkrnd;
    const size_t played = sound.log.size();
    Frame();
    Step s;
    s.rings = Made(60);
    s.entry = Made(62);
    s.exit = Made(64);
    s.walk = Made(66);
    s.draws = Draws(rnd, __vkrnd);
    for (size_t i = played; i < sound.log.size(); i++) s.sounds += sound.log[i].rfind("play", 0) == 0;
    return s;
  }
  float Y() const { return actor->mtx.m_Value.t.y; }
  static VKVect Unit(VKVect v) {
    v.w = 0;
    v.Normalize();
    v.w = 0;
    return v;
  }
};

constexpr float kDeg = 0.017453292f;

}  // namespace

// A jump: rising through the surface faster than 0.25, the dolphin makes
// the splash of leaving in the step that finds its brick at or above the
// surface (spraying up along its fin, at the surface below the brick) and
// the splash of falling back in the step that finds it at or below (a long
// one along the body's heading, against the back axis). Neither draws from
// the engine generator: every draw of a step is a wake ring's.
TEST_F(Splashes, JumpSplashesLeavingAndFallingBackIn) {
  Surfacing(-0.3f, -75 * kDeg, 0.4f);
  int out = -1, in = -1;
  for (int f = 0; f < 60 && in < 0; f++) {
    const float depth = Y();
    const int32_t was = act->m_nState;
    const VKVect Z = actor->mtx.m_Value.vz, v = act->m_v;
    Step s = Run();
    EXPECT_EQ(s.draws, (int)s.rings.size()) << f;
    EXPECT_TRUE(s.walk.empty()) << f;
    EXPECT_EQ(s.sounds, 0) << f;
    const bool left = was != DS_JUMP && act->m_nState == DS_JUMP;
    const bool back = was == DS_JUMP && act->m_nState != DS_JUMP;
    ASSERT_EQ(s.exit.size(), left ? 1u : 0u) << f;
    ASSERT_EQ(s.entry.size(), back ? 1u : 0u) << f;
    for (VKBrick *b : s.exit) {
      out = f;
      EXPECT_GE(depth, 0.0f);
      TRSplash *sp = SplashOf(b);
      ASSERT_NE(sp, nullptr);
      EXPECT_TRUE(sp->IsOnFlag(VKF_ACTIVE));
      EXPECT_FALSE(b->IsOnFlag(VKF_RESIDENT) || b->IsOnFlag(VKF_AUTOMATIC));
      EXPECT_NEAR(b->mtx.m_Value.t.x, actor->mtx.m_Value.t.x, 1e-5f);
      EXPECT_NEAR(b->mtx.m_Value.t.y, 0.0f, 1e-5f);
      EXPECT_NEAR(b->mtx.m_Value.t.z, actor->mtx.m_Value.t.z, 1e-5f);
      EXPECT_TRUE(Unit(sp->m_normal) * Unit(Z) > 0.99999f);
      VKVect up = act->m_v;
      up.y = -up.y;
      EXPECT_GT(Unit(sp->m_speed) * Unit(up), 0.999f);
      EXPECT_FLOAT_EQ(sp->m_r1, 0.05f);
      EXPECT_FLOAT_EQ(sp->m_r2, 0.05f);
      EXPECT_EQ(sp->m_circle1.y, 0.0f);
      EXPECT_NEAR(sp->m_circle2.x - sp->m_circle1.x, 0.01f, 1e-6f);
      EXPECT_NEAR(sp->m_circle2.z - sp->m_circle1.z, 0.01f, 1e-6f);
      EXPECT_EQ(sp->m_circle2.y, 0.0f);
    }
    for (VKBrick *b : s.entry) {
      in = f;
      EXPECT_LE(depth, 0.0f);
      EXPECT_EQ(act->m_nState, DS_SWIM);  // Swim held
      EXPECT_EQ(act->m_AirFlg, 0);
      TRSplash *sp = SplashOf(b);
      ASSERT_NE(sp, nullptr);
      EXPECT_TRUE(sp->IsOnFlag(VKF_ACTIVE));
      EXPECT_NEAR(b->mtx.m_Value.t.y, 0.0f, 1e-5f);
      EXPECT_TRUE(Unit(sp->m_normal) * Unit(-Z) > 0.99999f);
      EXPECT_GT(Unit(sp->m_speed) * Unit(v), 0.99999f);
      const VKVect h{Z.x, 0, Z.z, 0};
      EXPECT_TRUE(Near3(sp->m_circle1, h * 0.8f)) << sp->m_circle1.x << " " << sp->m_circle1.z;
      EXPECT_TRUE(Near3(sp->m_circle2, h * -0.9f));
      EXPECT_FLOAT_EQ(sp->m_r1, 0.32f);
      EXPECT_FLOAT_EQ(sp->m_r2, 0.4f);
    }
  }
  EXPECT_EQ(out, 1);  // the first step moves the brick above the surface
  EXPECT_GT(in, out + 20);
}

// The tail-walk: rising slowly and steeply the dolphin walks on its tail;
// each walking step counts down m_MorphCnt and, when it has run out, makes
// a wake ring from two random fractions (its height above the surface and
// its size, stretched along x by the speed) and counts anew, fewer steps
// the higher and faster the dolphin walks. Walking high (the brick more
// than 0.578 above the surface) a ring also brings the tail-walk splash and
// its sound. Every draw of a step is accounted for by its rings.
TEST_F(Splashes, TailWalkRingsSplashAndDraws) {
  Surfacing(-0.1f, -75 * kDeg, 0.2f);
  int walking = -1, walkRings = 0, splashes = 0;
  for (int f = 0; f < 200; f++) {
    if (walking >= 0 && f == walking + 40) act->AnimSpeed() = 3.9f;  // walk high from here on
    const bool walks = act->m_nState == DS_TAILWALK && act->m_nState2 == 6;
    const float h = std::max(Y(), 0.01f), speed = act->m_v.GetLength();
    const int32_t count = act->m_MorphCnt;
    const VKVect at = actor->mtx.m_Value.t;
    Step s = Run();
    ASSERT_EQ(act->m_nState, f == 0 ? DS_SWIM : DS_TAILWALK) << f;  // out in the second step
    if (walking < 0 && act->m_nState2 == 6) walking = f;
    ASSERT_TRUE(s.entry.empty() && s.exit.empty()) << f;
    if (!walks) {
      EXPECT_EQ(s.draws, (int)s.rings.size()) << f;  // wake rings of the start
      continue;
    }
    const bool ring = count <= 0;
    ASSERT_EQ(s.rings.size(), ring ? 1u : 0u) << f;
    EXPECT_EQ(s.draws, ring ? 2 : 0) << f;
    if (!ring) {
      EXPECT_EQ(act->m_MorphCnt, count - 1) << f;
      EXPECT_TRUE(s.walk.empty());
      continue;
    }
    walkRings++;
    const float high = std::min(1.0f, h * 1.17647f);
    EXPECT_EQ(act->m_MorphCnt,
              std::min((int32_t)(15 - 5 * high), (int32_t)(15 - 5 * std::min(1.0f, speed * 3.57143f))))
        << f;
    const VKMatrix &m = s.rings[0]->mtx.m_Value;
    EXPECT_NEAR(m.t.x, at.x, 1e-5f);
    EXPECT_NEAR(m.t.z, at.z, 1e-5f);
    EXPECT_GE(m.t.y, -1e-5f);
    EXPECT_LE(m.t.y, 0.09f + 1e-5f);
    const float k = m.vy.GetLength();
    EXPECT_GE(k, 0.3f - 1e-5f);
    EXPECT_LE(k, 0.5f + 1e-5f);
    EXPECT_NEAR(m.vx.GetLength(), k * (1 + 3 * speed), 1e-4f);
    EXPECT_FALSE(s.rings[0]->IsOnFlag(VKF_RESIDENT));
    const bool splash = high > 0.68f;
    ASSERT_EQ(s.walk.size(), splash ? 1u : 0u) << f << " h " << h;
    EXPECT_EQ(s.sounds, splash ? 1 : 0) << f;
    if (!splash) continue;
    splashes++;
    TRSplash *sp = SplashOf(s.walk[0]);
    ASSERT_NE(sp, nullptr);
    EXPECT_TRUE(Near3(s.walk[0]->mtx.m_Value.t, m.t, 1e-5f));
    const VKVect Z = actor->mtx.m_Value.vz;
    EXPECT_FLOAT_EQ(sp->m_r1, 0.32f);
    EXPECT_FLOAT_EQ(sp->m_r2, 0.4f);
    EXPECT_EQ(sp->m_circle1.y, 0.0f);
    EXPECT_NEAR(sp->m_circle1.x, 0.1f * Z.x, 1e-5f);
    EXPECT_NEAR(sp->m_circle2.z, -0.3f * Z.z, 1e-5f);
    EXPECT_LT(sp->m_speed.y, 0.0f);
  }
  EXPECT_GT(walking, 0);
  EXPECT_GE(walkRings, 4);
  EXPECT_GE(splashes, 1);
}

// The effect objects are kept by handle: the exit and entry splash
// prototypes, the ring model and a carried model deleted while the player
// lives read as gone, and the steps that would use them go on without.
TEST_F(Splashes, DeletedEffectObjectsReadAsGone) {
  Surfacing(-0.3f, -75 * kDeg, 0.4f);
  Run();
  VKBrick::DeleteTree(Obj<VKBrick>(64));
  EXPECT_EQ(DolphCtrl::SplashAct(act->m_pSplish), nullptr);
  Step s = Run();
  EXPECT_EQ(act->m_nState, DS_JUMP);
  EXPECT_TRUE(s.exit.empty());
  VKBrick::DeleteTree(Obj<VKBrick>(62));
  VKBrick::DeleteTree(Obj<VKBrick>(60));
  EXPECT_EQ(DolphCtrl::SplashAct(act->m_pSplash), nullptr);
  EXPECT_EQ(act->Morph(), nullptr);
  int f = 0;
  while (act->m_nState == DS_JUMP && f++ < 60) {
    s = Run();
    EXPECT_TRUE(s.entry.empty() && s.rings.empty());
  }
  EXPECT_EQ(act->m_nState, DS_SWIM);
  for (int i = 0; i < 10; i++) Run();  // the wake would ring here
  // The carried model.
  auto *carried = static_cast<VKModel *>(VKModelFactoryInstance.Create());
  vkGame.GetRoot()->AddChildLast(carried);
  ASSERT_EQ(act->SetInMouth(carried, 100), 1);
  Run();
  EXPECT_EQ(act->GetInMouth(), carried);
  VKBrick::DeleteTree(carried);
  Run();
  EXPECT_EQ(act->GetInMouth(), nullptr);
  EXPECT_EQ(act->m_inMouth, 0u);
  // The tail-walk splash prototype.
  VKBrick::DeleteTree(Obj<VKBrick>(66));
  EXPECT_EQ(DolphCtrl::SplashAct(act->m_pSplishTW), nullptr);
}

}  // namespace ctrlsplash_test
}  // namespace
