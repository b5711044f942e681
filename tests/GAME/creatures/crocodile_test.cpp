// The crocodile boss: the chase, bite, hold and throw of a player in front
// of it; charges counting down the template's hit points, the death run,
// the rammed wall and the fade; a falling stalactite's kill; the sonar;
// the fight music; the hit points restored at the player's death; what the
// act refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "GAME/core/gamemsg.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/jqbhalcroc.h"
#include "GAME/creatures/jqbhalcseppko.h"
#include "GAME/core/xqtask.h"
#include "GAME/fx/qvlocalsfx.h"
#include "GAME/gametest.h"
#include "GAME/player/camera.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "GAME/tracelines.h"
#include "VK/vkgame.h"
#include "VK/vkprim.h"
#include "VK/vksfx.h"
#include "VK/vkskel.h"
#include "platform/ee/trace.h"
#include "support/acts/seakit.h"
#include "support/testutil.h"

namespace {
namespace crocodile_test {

namespace {

std::string N(float v) { return std::to_string(v); }
std::string I(int v) { return std::to_string(v); }

// A sound system that also logs the music requests and the sounds placed
// in the world ("place NAME range R volume V loop L"); a placed sound plays
// until the end of the test.
class MusicLog : public LogSound {
 public:
  int FadeOutStartMusic(int track) override {
    log.push_back("music " + std::to_string(track));
    return 1;
  }
  using LogSound::Play;
  int Play(VKSfx *sfx, const VKVect &, float range, int loop, float volume) override {
    char line[128];
    std::snprintf(line, sizeof line, "place %s range %g volume %g loop %d", sfx && sfx->GetName() ? sfx->GetName() : "?",
                  (double)range, (double)volume, loop);
    log.push_back(line);
    return kPlaced;
  }
  int IsPlaying(int h) override { return h == kPlaced; }
  static constexpr int kPlaced = 7;
};

struct Pond {
  float px = 0, pz = 8;        // the stand-in player (a sphere attacking 0x12 of radius pr)
  float pr = 20;
  std::string crocProps;       // more properties of the crocodile
  std::string playerProps;     // more properties of the stand-in
  int bones = 0, keys = 0;     // skeleton limits (0: the whole dolphin skeleton)
  int ownPrims = 2;            // primitives of the body's own
  std::string rest;            // more bricks of the world
  std::string assets;          // more assets before the world
};


std::string Prop(const std::string &name, const std::string &value) {
  return "      prop JQCrocodile." + name + " " + value + "\n";
}

// The player 10/11; the crocodile 20 at the origin facing +z with its act
// 21 and its body 22 (the dolphin skeleton, two primitives of its own).
std::string PondLevel(const Pond &c) {
  std::string skel = "skeleton croc dolphin";
  if (c.bones) skel += " bones " + I(c.bones);
  if (c.keys) skel += " keys " + I(c.keys);
  std::string prims;
  for (int i = 0; i < c.ownPrims; i++)
    prims += "      prim VKPrimSphere\n        prop VKPrim.m_AttackGroup int 1\n"
             "        prop VKPrim.m_SensorGroup int 0\n        prop VKPrimSphere.r real 0.1\n      end\n";
  return c.assets + "texture skin dolphin size 16 8\nmaterial dolphin texture skin\nmesh croc dolphin material dolphin\n" + skel +
         "\n"
         "world VKWorld 1\n  flags 0x12\n"
         "  child TRActor 10\n    flags 0x812\n    prop VKBrick.mtx at " + N(c.px) + " 0 " + N(c.pz) +
         "\n    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0x12\n      prop VKPrim.m_SensorGroup int 0\n"
         "      prop VKPrimSphere.r real " + N(c.pr) + "\n    end\n"
         "    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 3\n" + c.playerProps +
         "    end\n  end\n"
         "  child TRActor 20\n    flags 0x12\n    prop VKBrick.mtx at 0 0 0\n"
         "    act JQCrocodile 21\n      flags 0x2\n" + c.crocProps + "    end\n"
         "    child VKSkeletonModel 22\n      flags 0x812\n"
         "      prop VKModel.m_3dModelID resource GMDL \"croc\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"croc\" \"\"\n" + prims +
         "    end\n  end\n" + c.rest + "end\n";
}

// A wall model 40 of sensor group 0x800 around (0, y, z), radius r.
std::string Wall(float z, float r, float y = 0) {
  return "  child VKModel 40\n    flags 0x12\n    prop VKBrick.mtx at 0 " + N(y) + " " + N(z) +
         "\n    prop VKModel.m_3dModelID resource GMDL \"croc\" \"\"\n"
         "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0\n      prop VKPrim.m_SensorGroup int 0x800\n"
         "      prop VKPrimSphere.r real " + N(r) + "\n    end\n  end\n";
}

class Croc : public TraceLinesGame {
 protected:
  MusicLog sound;
  JQCrocodile *croc = nullptr;
  VKBrick *player = nullptr;
  void Start(const Pond &c) {
    Play(PondLevel(c));
    Frame();
    croc = Obj<JQCrocodile>(21);
    player = Obj<VKBrick>(10);
    ASSERT_NE(croc, nullptr);
    trace = Take();
  }
  // The next level of a test of several: the pond after its first frame.
  void StartNext(const Pond &c) {
    PlayNext(PondLevel(c));
    Frame();
    croc = Obj<JQCrocodile>(21);
    player = Obj<VKBrick>(10);
  }
  JQCrocodileProps &T() { return *static_cast<JQCrocodileProps *>(croc->GetProps()); }
  // Runs until the state changes (at most n frames); the frame it changed in.
  int RunToChange(int n) {
    const int32_t s = croc->state;
    for (int i = 0; i < n; i++) {
      Frame();
      if (croc->state != s) return (int)vkGame.GetExecFrames();
    }
    return -1;
  }
};

// The generator's next word and the value it gives.
uint32_t NextWord(uint32_t x) { return x * 214013u + 2531011u; }
int32_t Value(uint32_t x) { return (int32_t)((x >> 16) & 0x7FFF); }

VKVect BoneAt(VKSkeletonModel *m, int b) {
  const VKVect &t = m->m_pBones[b].m_mGlobal.t;
  return VKVect{t.x, t.y, t.z, 0};
}

}  // namespace

TEST(CrocProps, DefaultsAndOrder) {
  JQCrocodileProps t;
  EXPECT_FLOAT_EQ(t.maxspeed, 0.5f);
  EXPECT_FLOAT_EQ(t.tamadspeed, 1.4f);
  EXPECT_FLOAT_EQ(t.accel, 0.05f);
  EXPECT_FLOAT_EQ(t.rotaccel, 0.008726646f);
  EXPECT_FLOAT_EQ(t.range, 50.0f);
  EXPECT_FLOAT_EQ(t.attackrange, 30.0f);
  EXPECT_FLOAT_EQ(t.haraptav, 15.0f);
  EXPECT_FLOAT_EQ(t.latoszog, 0.6981317f);
  EXPECT_FLOAT_EQ(t.damage, 1.0f);
  EXPECT_EQ((int32_t)t.hitcount, 4);
  EXPECT_FLOAT_EQ(t.camdist + t.camheight, 10.0f);
  EXPECT_FLOAT_EQ(t.maxangle, 0.5235988f);
  EXPECT_FLOAT_EQ(t.m_soundfightrange, 70.0f);
  EXPECT_FLOAT_EQ(t.m_soundnormalrange, 120.0f);
  EXPECT_EQ(crocelb[0], 2);
  EXPECT_EQ(crocelb[1], 12);
  EXPECT_EQ(crocelb[2], -1);
}

// The player 8 ahead: chase at once, the bite, the hold with 'DAMG' 1 every
// frame, the throw (message 12 with the x axis times -3 at count 260) and
// the way home; the 13 spheres and the elbows of the chain.
TEST_F(Croc, ChasesBitesHoldsAndThrows) {
  Start(Pond{});
  VKSkeletonModel *body = croc->Body();
  ASSERT_NE(body, nullptr);
  int prims = 0;
  for (VKPrim *p = body->GetFirstPrim(); p; p = p->GetNext()) prims++;
  EXPECT_EQ(prims, 2 + 13);
  EXPECT_EQ(croc->smove.elbcount, 2);
  EXPECT_EQ(croc->smove.bonecount, 12);
  EXPECT_EQ(croc->state, JQCrocodile::CHASE);
  EXPECT_TRUE(Has("JQCrocodile 21 state 0 -> 2"));
  const int bite = RunToChange(10);
  ASSERT_EQ(croc->state, JQCrocodile::BITE) << bite;
  const int held = RunToChange(40);
  ASSERT_EQ(croc->state, JQCrocodile::HOLD) << Lines();
  EXPECT_TRUE(croc->flag & JQCrocodile::HELD);
  const int bitten = Count("player message 'DAMG' args 1 ");
  EXPECT_EQ(bitten, 1);  // the bite landed once
  // The held player is drawn to the jaw: every frame a 'DAMG'.
  int frames = 0;
  while (croc->state == JQCrocodile::HOLD && frames < 200) {
    Frame();
    frames++;
    if (croc->state == JQCrocodile::HOLD) {
      ASSERT_EQ(Count("player message 'DAMG' args 1 "), bitten + frames);
    }
  }
  ASSERT_EQ(croc->state, JQCrocodile::THROW);
  EXPECT_EQ(croc->count, 245);
  EXPECT_GT(held, bite);
  const VKVect x = Obj<VKBrick>(20)->GetAbsMatrix().vx;
  while (croc->count < 259) Frame();
  EXPECT_EQ(Count("player message 12 "), 0);
  EXPECT_TRUE(croc->flag & JQCrocodile::HELD);
  const VKVect x2 = Obj<VKBrick>(20)->GetAbsMatrix().vx;
  (void)x;
  Frame();
  EXPECT_EQ(croc->count, 260);
  EXPECT_FALSE(croc->flag & JQCrocodile::HELD);
  char want[128];
  std::snprintf(want, sizeof want, "player message 12 args %g %g %g", (double)(x2.x * -3.0f),
                (double)(x2.y * -3.0f), (double)(x2.z * -3.0f));
  EXPECT_EQ(Count(want), 1) << want << "\n" << Lines();
  const int home = RunToChange(60);
  EXPECT_EQ(croc->state, JQCrocodile::HOME) << home;
  // The throw took attack bit 0 off the body's first primitive.
  EXPECT_EQ((int32_t)body->GetFirstPrim()->m_AttackGroup, 0);
  EXPECT_GT(croc->tcount, 0);
}

// The grab chooses the shake by one bit of the generator (163..203 when
// set, else 204..244, at 0.75); held, the player's place against the jaw
// moves 30 percent a frame toward the jaw point (the second primitive, at
// the mean of bones 9, 10 and 11) and the player sits there; after the
// throw the way home: keys 4..35 at 1.0 faded into, cruising speed
// and turn, and an attack pause of 50 + r % 50. The spheres follow their
// bones every frame (the belly ones 1.5 below).
TEST_F(Croc, GrabHoldAndTheWayHomeFrameByFrame) {
  Start(Pond{});
  VKSkeletonModel *body = croc->Body();
  ASSERT_EQ(croc->state, JQCrocodile::CHASE);
  while (croc->state != JQCrocodile::HOLD && vkGame.GetExecFrames() < 200) {
    const uint32_t x = __vkrnd;
    const int32_t s0 = croc->state;
    Frame();
    if (s0 == JQCrocodile::BITE && croc->state == JQCrocodile::HOLD) {
      const bool first = (NextWord(x) >> 16) & 1;
      EXPECT_EQ(croc->anim.first, first ? 163 : 204);
      EXPECT_EQ(croc->anim.last, first ? 203 : 244);
      EXPECT_FLOAT_EQ(croc->anim.speed, 0.75f);
    }
  }
  ASSERT_EQ(croc->state, JQCrocodile::HOLD);
  const uint8_t belly[3][2] = {{1, 2}, {3, 4}, {4, 5}};
  const int spine[12] = {8, 3, 2, 1, 12, 13, 18, 19, 20, 21, 22, 23};
  int held = 0;
  while (croc->state == JQCrocodile::HOLD && held < 200) {
    const VKVect kept = TRPoint(croc->savemat.t);
    Frame();
    held++;
    if (!(croc->flag & JQCrocodile::HELD)) break;
    auto *jp = static_cast<VKPrimSphere *>(body->GetFirstPrim()->GetNext());
    const VKVect c = (BoneAt(body, 9) + BoneAt(body, 10) + BoneAt(body, 11)) * (1.0f / 3.0f);
    ASSERT_LT((TRPoint(jp->c) - c).GetLength(), 1e-5f) << held;
    const VKMatrix &jb = body->m_pBones[8].m_mGlobal;
    VKVect local;
    jb.TransposedTrf(c - BoneAt(body, 8), local);
    const VKVect want = kept + (TRPoint(local) - kept) * 0.3f;
    ASSERT_LT((TRPoint(croc->savemat.t) - want).GetLength(), 1e-4f) << held;
    VKMatrix jaw, at;
    jaw.Multiply(jb, body->GetAbsMatrix());
    at.Multiply(croc->savemat, jaw);
    ASSERT_LT((TRPoint(player->mtx.m_Value.t) - TRPoint(at.t)).GetLength(), 1e-3f) << held;
    // The spheres after the body's own two: chain ones at their bones,
    // belly ones 1.5 below their first bone.
    VKPrim *q = jp->GetNext();
    for (int i = 0; i < 13 && q; i++, q = q->GetNext()) {
      const int b = i < 10 ? spine[i] : spine[belly[i - 10][0]];
      VKVect want2 = BoneAt(body, b);
      if (i >= 10) want2 = want2 - TRPoint(body->m_pBones[b].m_mGlobal.vy) * 1.5f;
      ASSERT_LT((TRPoint(static_cast<VKPrimSphere *>(q)->c) - want2).GetLength(), 1e-5f) << held << " " << i;
    }
  }
  EXPECT_GT(held, 10);
  while (croc->state == JQCrocodile::THROW) {
    const uint32_t x = __vkrnd;
    Frame();
    if (croc->state == JQCrocodile::HOME) {
      EXPECT_EQ(croc->tcount, 50 + Value(NextWord(x)) % 50);
      EXPECT_EQ(croc->anim.newfirst, 4);  // faded into
      EXPECT_EQ(croc->anim.newlast, 35);
      EXPECT_FLOAT_EQ(croc->anim.newspeed, 1.0f);
      EXPECT_FLOAT_EQ(croc->mov.maxspeed, 0.5f);
      EXPECT_FLOAT_EQ(croc->mov.rotaccel, 0.008726646f);
    }
  }
  EXPECT_EQ(croc->state, JQCrocodile::HOME);
}

// Wandering, at the end of its timer: two draws turn the wander offset
// (x then z, r x 100 / 32768 - 50) and a third sets the timer 50 + r % 100;
// beyond "range" from home it heads home instead (one draw, the timer).
// Home again within half the range: the timer first, then the offset.
TEST_F(Croc, WanderAndHomeDraws) {
  Pond c;
  c.px = 300;
  c.pz = 300;
  Start(c);
  ASSERT_EQ(croc->state, JQCrocodile::WANDER);
  VKBrick *owner = Obj<VKBrick>(20);
  auto place = [&](float x) {
    owner->mtx.m_Value.t = VKVect{x, 0, 0, 1};
    owner->InvalidatePos(0);
  };
  struct Row {
    float x;
    int32_t from, to;
    bool offsetFirst;  // the offset drawn before the timer
  } rows[] = {{10, JQCrocodile::WANDER, JQCrocodile::WANDER, true},
              {60, JQCrocodile::WANDER, JQCrocodile::HOME, false},
              {24, JQCrocodile::HOME, JQCrocodile::WANDER, false}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.x);
    ASSERT_EQ(croc->state, r.from);
    place(r.x);
    croc->count = 1;
    croc->irany = VKVect{1, 2, 3, 0};
    const uint32_t x1 = NextWord(__vkrnd), x2 = NextWord(x1), x3 = NextWord(x2);
    Frame();
    EXPECT_EQ(croc->state, r.to);
    auto off = [](uint32_t w) { return (float)Value(w) * 100.0f / 32768.0f - 50.0f; };
    if (r.offsetFirst) {
      EXPECT_FLOAT_EQ(croc->irany.x, off(x1));
      EXPECT_FLOAT_EQ(croc->irany.z, off(x2));
      EXPECT_EQ(croc->count, 50 + Value(x3) % 100);
    } else if (r.to == JQCrocodile::HOME) {
      EXPECT_EQ(croc->count, 50 + Value(x1) % 100);
      EXPECT_FLOAT_EQ(croc->irany.z, 3.0f);
    } else {
      EXPECT_EQ(croc->count, 50 + Value(x1) % 100);
      EXPECT_FLOAT_EQ(croc->irany.x, off(x2));
      EXPECT_FLOAT_EQ(croc->irany.z, off(x3));
    }
    EXPECT_EQ(croc->irany.y, r.to == JQCrocodile::HOME ? 2.0f : 0.0f);
  }
}

// The death run: the crocodile turns toward the first brick and its speed
// moves 2 percent a frame toward ((z axis . direction) + 1) / 2 x
// "tamadspeed"; within 2 of the brick it rams.
TEST_F(Croc, DeathRunSpeed) {
  Pond c;
  c.px = 300;
  c.pz = 300;
  c.crocProps = Prop("firstid", "id 41") + Prop("hitcount", "int 1");
  c.rest = "  child VKBrick 41\n    flags 0x12\n    prop VKBrick.mtx at -20 0 -10\n  end\n";
  Start(c);
  float words[TRCHRG_WORDS] = {0, 0, 1, 0};
  Obj<VKBrick>(20)->Message(TRMSG_CHRG, words);
  int run = 0;
  for (int f = 0; f < 600 && croc->state != JQCrocodile::RAM; f++) {
    const int32_t s0 = croc->state;
    const VKMatrix m = Obj<VKBrick>(20)->GetAbsMatrix();
    const float speed = croc->mov.speed;
    Frame();
    if (s0 != JQCrocodile::DEATHRUN) continue;
    run++;
    const VKVect n = TRUnitWLength(VKVect{-20, 0, -10, 0} - TRPoint(m.t));
    const float want = speed + (((TRPoint(m.vz) * n) + 1.0f) / 2.0f * 1.4f - speed) * 0.02f;
    ASSERT_NEAR(croc->mov.speed, want, 1e-6f) << f;
  }
  EXPECT_GT(run, 20);
  EXPECT_EQ(croc->state, JQCrocodile::RAM);
}

// Four accepted charges (the player far away, the crocodile calm) take the
// template's hit points to 0; a charge of squared length 0.4 does nothing;
// after the fourth 30-frame hurt state: control and air off, the death run
// to the first brick, the ram), the wall hit and
// broken, the fade, then control and air back, the scripted camera off, the
// crocodile's template resident and the crocodile deleted.
TEST_F(Croc, FourChargesDeathRunWallAndFade) {
  Pond c;
  c.pz = 300;
  c.pr = 0.5f;
  c.crocProps = Prop("firstid", "id 30") + Prop("falid", "id 40");
  c.rest = "  child VKBrick 30\n    flags 0x12\n    prop VKBrick.mtx at 0 0 30\n  end\n" + Wall(45, 6) +
           TRTestSeaSenderText(50, 3, 20, 5, 0, "0.632456 0 0") + TRTestSeaSenderText(52, 3, 20, 10, 0, "0 0 1") +
           TRTestSeaSenderText(54, 3, 20, 50, 0, "0 0 1") + TRTestSeaSenderText(56, 3, 20, 90, 0, "0 0 1") +
           TRTestSeaSenderText(58, 3, 20, 130, 0, "0 0 1");
  Start(c);
  EXPECT_EQ((int32_t)T().tmphp, 4);
  VKBrickProps *ot = Obj<VKBrick>(20)->GetProps();
  ASSERT_NE(ot, nullptr);
  ot->SetControlled();
  for (int f = 2; f < 10; f++) Frame();
  EXPECT_EQ((int32_t)T().hitcount, 4);  // 0.4 is below the limit
  EXPECT_EQ(croc->state, JQCrocodile::WANDER);
  EXPECT_TRUE(Has("seasend 51 'CHRG' to 20 kind 3 -> 0 in frame 5"));
  Frame();
  EXPECT_EQ((int32_t)T().hitcount, 3);
  EXPECT_EQ(croc->state, JQCrocodile::HURT);
  EXPECT_EQ(croc->count, 30);
  for (int f = 11; f <= 130; f++) Frame();
  EXPECT_EQ((int32_t)T().hitcount, 0);
  EXPECT_EQ(croc->state, JQCrocodile::HURT);
  const int death = RunToChange(40);
  EXPECT_EQ(croc->state, JQCrocodile::DEATHRUN);
  EXPECT_EQ(death, 130 + 30);
  EXPECT_TRUE(Has("player message 'CTL0'"));
  EXPECT_TRUE(Has("player message 'AIN0'"));
  const int ram = RunToChange(1000);
  ASSERT_EQ(croc->state, JQCrocodile::RAM);
  // Within 2 of the mark.
  EXPECT_LT((Obj<VKBrick>(20)->GetAbsMatrix().t - Obj<VKBrick>(30)->GetAbsMatrix().t).GetLength(), 2.5f) << ram;
  for (int i = 0; i < 300 && !(croc->flag & JQCrocodile::WALLHIT); i++) Frame();
  ASSERT_TRUE(croc->flag & JQCrocodile::WALLHIT);
  const int hit = (int)vkGame.GetExecFrames();
  EXPECT_TRUE(Obj<VKBrick>(40) == nullptr || Obj<VKBrick>(40)->IsOnFlag(VKF_DELETE));
  EXPECT_FALSE(Has("player message 'CTL1'"));
  int end = -1;
  for (int i = 0; i < 80 && end < 0; i++) {
    Frame();
    if (Has("player message 'CTL1'")) end = (int)vkGame.GetExecFrames();
  }
  // Rate 0.02: fifty single-precision steps stay just below 1, the 51st
  // ends the fade.
  EXPECT_EQ(end - hit, 51);
  EXPECT_TRUE(Has("player message 'AIN1'"));
  // The scripted camera off, the crocodile's template kept for the level.
  EXPECT_EQ(croc->mlcam.state, 0);
  EXPECT_TRUE(ot->IsResident());
  Frame();
  EXPECT_EQ(Obj<VKBrick>(20), nullptr);
  EXPECT_EQ(sound.log.back(), "music 77");
}

// Without "firstid" the death run rams at once; without a "falid" model the
// crocodile fades out without breaking anything.
TEST_F(Croc, DeathWithoutMarksFadesWithoutWall) {
  Pond c;
  c.pz = 300;
  c.pr = 0.5f;
  c.crocProps = Prop("hitcount", "int 1");
  c.rest = TRTestSeaSenderText(50, 3, 20, 5, 0, "0 0 1");
  Start(c);
  for (int f = 2; f <= 35; f++) Frame();
  EXPECT_EQ(croc->state, JQCrocodile::DEATHRUN);
  Frame();
  EXPECT_EQ(croc->state, JQCrocodile::RAM);
  Frame();
  EXPECT_TRUE(croc->flag & JQCrocodile::WALLHIT);
  for (int i = 0; i < 60; i++) Frame();
  EXPECT_TRUE(Has("player message 'CTL1'"));
  EXPECT_EQ(Obj<VKBrick>(20), nullptr);
}

// A stalactite loosened by a power sonar above the calm crocodile kills it:
// the hurt state with all hit points gone, then the death run.
TEST_F(Croc, FallingStalactiteKills) {
  Pond c;
  c.pz = 300;
  c.pr = 0.5f;
  c.crocProps = Prop("maxspeed", "real 0");  // it stays below the stalactite
  c.rest =
      "  child VKBrick 60\n    flags 0x812\n    prop VKBrick.mtx at 0 6 0\n"
      "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 1\n      prop VKPrim.m_SensorGroup int 0\n"
      "      prop VKPrimSphere.r real 0.2\n    end\n"
      "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0\n      prop VKPrim.m_SensorGroup int 0\n"
      "      prop VKPrimSphere.r real 2\n    end\n"
      "    act JQCseppko 61\n      flags 0x2\n    end\n  end\n" +
      TRTestSeaSenderText(62, 0, 60, 3, 1);
  Start(c);
  int hurt = -1;
  for (int i = 0; i < 200 && hurt < 0; i++) {
    Frame();
    if (croc->state == JQCrocodile::HURT) hurt = (int)vkGame.GetExecFrames();
  }
  ASSERT_GT(hurt, 3) << Lines();
  EXPECT_EQ((int32_t)T().hitcount, 0);
  EXPECT_EQ(Obj<JQCseppko>(61)->state, JQCseppko::FALLING);
  for (int i = 0; i < 30; i++) Frame();
  EXPECT_EQ(croc->state, JQCrocodile::DEATHRUN);
}

// The sonar: a power sonar during the chase calms it (state 0, an upward
// wander offset, 50 to 99 frames without attacks); an ordinary one only
// turns the wander offset toward the player.
TEST_F(Croc, SonarCalmsTheChaseOrPointsTheWander) {
  Pond c;
  c.pr = 0.1f;
  c.pz = 25;
  c.rest = TRTestSeaSenderText(50, 0, 20, 2, 1) + TRTestSeaSenderText(52, 0, 20, 4, 0);
  Start(c);
  ASSERT_EQ(croc->state, JQCrocodile::CHASE);
  Frame();
  EXPECT_EQ(croc->state, JQCrocodile::WANDER);
  EXPECT_GE(croc->tcount, 49);
  EXPECT_LE(croc->tcount, 99);
  {
    const VKVect z = Obj<VKBrick>(20)->GetAbsMatrix().vz;
    EXPECT_FLOAT_EQ(croc->irany.x, z.x);
    EXPECT_FLOAT_EQ(croc->irany.y, z.y + 5.0f);
    EXPECT_FLOAT_EQ(croc->irany.z, z.z);
    EXPECT_EQ(croc->anim.first, 4);
    EXPECT_EQ(croc->anim.last, 35);
    EXPECT_FLOAT_EQ(croc->anim.speed, 1.0f);
    EXPECT_FLOAT_EQ(croc->mov.maxspeed, 0.5f);
  }
  Frame();
  Frame();
  EXPECT_EQ(croc->state, JQCrocodile::WANDER);
  const VKVect to = player->GetAbsMatrix().t - Obj<VKBrick>(20)->GetAbsMatrix().t;
  EXPECT_NEAR(croc->irany.z / croc->irany.GetLength(), to.z / to.GetLength(), 0.05f);
  EXPECT_GE(croc->count, 50);
  EXPECT_LE(croc->count, 99);
}

// The fight music starts once within 80 of home and stops (77) beyond 170.
TEST_F(Croc, FightMusic) {
  Pond c;
  c.pz = 100;
  c.pr = 0.1f;
  Start(c);
  EXPECT_TRUE(sound.log.empty() || sound.log.back() != "music 43");
  player->mtx.m_Value.t = VKVect{0, 0, 60, 1};
  player->InvalidatePos(0);
  Frame();
  Frame();
  int n43 = 0;
  for (const std::string &s : sound.log) n43 += s == "music 43";
  EXPECT_EQ(n43, 1);
  EXPECT_EQ(croc->soundflag, 1);
  player->mtx.m_Value.t = VKVect{0, 0, 171, 1};
  player->InvalidatePos(0);
  Frame();
  EXPECT_EQ(sound.log.back(), "music 77");
  EXPECT_EQ(croc->soundflag, 0);
}

// A dead player gives the crocodile its level-start hit points back.
TEST_F(Croc, PlayerDeathRestoresHitPoints) {
  Pond c;
  c.pz = 300;
  c.pr = 0.1f;
  Start(c);
  T().hitcount = 1;
  Frame();
  EXPECT_EQ((int32_t)T().hitcount, 1);
  trZuvoAct->m_Dead = 1;
  Frame();
  EXPECT_EQ((int32_t)T().hitcount, 4);
}

// The answer to a charge is 0 with word 3 set to 2 (also a refused one);
// a second activation keeps 13 spheres, not 26.
TEST_F(Croc, ChargeAnswerAndReactivation) {
  Pond c;
  c.pz = 300;
  c.pr = 0.1f;
  Start(c);
  float w[TRCHRG_WORDS] = {0.1f, 0, 0, 7, 0, 0, 0, 0};
  EXPECT_EQ(JQCrocodileMsgHnd(Obj<VKBrick>(20), TRMSG_CHRG, w), 0);
  EXPECT_EQ(w[3], 2.0f);
  EXPECT_EQ(croc->state, JQCrocodile::WANDER);
  EXPECT_EQ(JQCrocodileMsgHnd(Obj<VKBrick>(20), TRMSG_DAMG, w), 0);
  croc->Deactivate(0);
  croc->Activate(1);
  int prims = 0;
  for (VKPrim *p = croc->Body()->GetFirstPrim(); p; p = p->GetNext()) prims++;
  EXPECT_EQ(prims, 2 + 13);
  for (int i = 0; i < 5; i++) Frame();
  EXPECT_EQ(croc->state, JQCrocodile::WANDER);
}

// Bad bodies: too few bones, keys or own primitives each refuse with one
// line; the act stays off and nothing crashes.
TEST_F(Croc, RefusesBadBodies) {
  struct Case {
    int bones, keys, prims;
    const char *why;
  } cases[] = {
      {10, 0, 2, "skeleton with fewer than 24 bones"},
      {0, 200, 2, "skeleton with fewer than 273 keys"},
      {0, 0, 1, "body with fewer than 2 primitives"},
  };
  for (const Case &k : cases) {
    Pond c;
    c.bones = k.bones;
    c.keys = k.keys;
    c.ownPrims = k.prims;
    PlayNext(PondLevel(c));
    Frame();
    Frame();
    const std::string lines = Take();
    EXPECT_NE(lines.find(std::string("game: JQCrocodile 21: ") + k.why + ": deactivated"), std::string::npos)
        << lines;
    EXPECT_FALSE(Obj<VKAct>(21)->IsOnFlag(VKF_ACTIVE));
  }
}

// The edges of the skeleton limits: 24 bones and 273 keys are enough.
TEST_F(Croc, AcceptsTheLeastBody) {
  Pond c;
  c.bones = 24;
  c.keys = 273;
  c.pz = 300;
  c.pr = 0.1f;
  Start(c);
  EXPECT_TRUE(croc->IsOnFlag(VKF_ACTIVE)) << trace;
  EXPECT_EQ(trace.find("deactivated"), std::string::npos) << trace;
}

// Noticing the player (nearer than 30, within 40 degrees of the snout) and
// the bite (nearer than 15, within 20 degrees), each at its edge (at 30 the
// first step forward brings it in): the state
// after the first frame and after the second, and what each start sets:
// the chase 200 frames of keys 4..35 at 1.5 faded in over 45 (then at
// speed 1.4 turning three times as fast), the bite 36
// frames of keys 36..55 at 1.0 faded in over 4.
TEST_F(Croc, NoticeAndBiteCones) {
  struct Row {
    float deg, dist;
    int32_t first, second;
  } rows[] = {
      {0, 29.99f, JQCrocodile::CHASE, JQCrocodile::CHASE},   {0, 30.0f, JQCrocodile::WANDER, JQCrocodile::CHASE},
      {38.5f, 20, JQCrocodile::CHASE, JQCrocodile::CHASE},   {41.5f, 20, JQCrocodile::WANDER, JQCrocodile::WANDER},
      {-38.5f, 20, JQCrocodile::CHASE, JQCrocodile::CHASE},  {18.5f, 10, JQCrocodile::CHASE, JQCrocodile::BITE},
      {21.5f, 10, JQCrocodile::CHASE, JQCrocodile::CHASE},   {-18.5f, 10, JQCrocodile::CHASE, JQCrocodile::BITE},
      {0, 14.0f, JQCrocodile::CHASE, JQCrocodile::BITE},     {0, 16.5f, JQCrocodile::CHASE, JQCrocodile::CHASE},
  };
  for (const Row &r : rows) {
    const float a = r.deg * 0.01745329f;
    Pond c;
    c.px = r.dist * std::sin(a);
    c.pz = r.dist * std::cos(a);
    c.pr = 0.1f;
    StartNext(c);
    ASSERT_NE(croc, nullptr);
    const std::string row = "deg " + N(r.deg) + " dist " + N(r.dist);
    // What a start sets: the state's frames and its animation.
    auto started = [&](int32_t count, int32_t first, int32_t last, float speed, int32_t fade) {
      EXPECT_EQ(croc->count, count) << row;
      EXPECT_EQ(croc->anim.newfirst, first) << row;
      EXPECT_EQ(croc->anim.newlast, last) << row;
      EXPECT_FLOAT_EQ(croc->anim.newspeed, speed) << row;
      EXPECT_EQ(croc->anim.chtime, fade) << row;
    };
    EXPECT_EQ(croc->state, r.first) << row;
    if (r.first == JQCrocodile::CHASE) started(200, 4, 35, 1.5f, 45);
    Frame();
    EXPECT_EQ(croc->state, r.second) << row;
    if (r.second == JQCrocodile::BITE) {
      started(36, 36, 55, 1.0f, 4);
    } else if (r.second == JQCrocodile::CHASE && r.first == JQCrocodile::CHASE) {
      EXPECT_EQ(croc->count, 199) << row;
      EXPECT_FLOAT_EQ(croc->mov.maxspeed, 1.4f) << row;
      EXPECT_FLOAT_EQ(croc->mov.rotaccel, 3.0f * 0.008726646f) << row;
    }
  }
}

// The bite cone's edge measured from where the chasing crocodile is and
// faces: 19 degrees off its snout it bites, 21 degrees off it chases on.
TEST_F(Croc, BiteConeEdge) {
  struct Row {
    float deg;
    int32_t after;
  } rows[] = {{19.0f, JQCrocodile::BITE}, {-19.0f, JQCrocodile::BITE}, {21.0f, JQCrocodile::CHASE},
              {-21.0f, JQCrocodile::CHASE}};
  for (const Row &r : rows) {
    Pond c;
    c.pz = 10;
    c.pr = 0.1f;
    StartNext(c);
    ASSERT_EQ(croc->state, JQCrocodile::CHASE);
    const VKMatrix &m = Obj<VKBrick>(20)->GetAbsMatrix();
    const float a = r.deg * 0.01745329f;
    const VKVect at = m.t + m.vz * (10.0f * std::cos(a)) + m.vx * (10.0f * std::sin(a));
    player->mtx.m_Value.t = VKVect{at.x, at.y, at.z, 1};
    player->InvalidatePos(0);
    Frame();
    EXPECT_EQ(croc->state, r.after) << r.deg;
  }
}

// The music at its edges: it starts when the player is nearer than 80 to
// the home point (not at 80), and stops only beyond 170 (not at 170).
TEST_F(Croc, FightMusicEdges) {
  struct Row {
    float near, far;  // the player's distance from home: first, then
    int32_t flag1, flag2;
    const char *last;
  } rows[] = {
      {80.0f, 300.0f, 0, 0, ""},
      {79.99f, 170.0f, 1, 1, "music 43"},
      {79.99f, 170.01f, 1, 0, "music 77"},
  };
  for (const Row &r : rows) {
    Pond c;
    c.pz = r.near;
    c.pr = 0.1f;
    sound.log.clear();
    StartNext(c);
    ASSERT_NE(croc, nullptr);
    const std::string row = "near " + N(r.near) + " far " + N(r.far);
    EXPECT_EQ(croc->soundflag, r.flag1) << row;
    player->mtx.m_Value.t = VKVect{0, 0, r.far, 1};
    player->InvalidatePos(0);
    Frame();
    EXPECT_EQ(croc->soundflag, r.flag2) << row;
    EXPECT_EQ(sound.log.empty() ? std::string() : sound.log.back(), r.last) << row;
  }
}

// Contacts through the collision pass, by the other primitive's group: its
// sensor group when the crocodile attacks it (the snout's spheres attack
// 0x801), its attack group when it touches the crocodile's sensors. Bit 0x10 while biting (the player
// alive) lands the bite: 'DAMG' and the bitten flag; else bit 0x400 in
// states 0 to 2 kills: pushed 3 down, no hit points, hurt for 30 frames.
TEST_F(Croc, ContactsByGroupAndState) {
  struct Row {
    const char *name;
    int32_t state;
    int attack, sensor;  // of the other primitive
    bool bite, kill;
  } rows[] = {
      {"falling on the wanderer", JQCrocodile::WANDER, 0x400, 0, false, true},
      {"met by its snout, wandering", JQCrocodile::WANDER, 0, 0xC00, false, true},
      {"falling on the hurt one", JQCrocodile::HURT, 0x400, 0, false, false},
      {"falling on the biter", JQCrocodile::BITE, 0x400, 0, false, false},
      {"a sensor of 0x10 in the jaws", JQCrocodile::BITE, 0, 0x810, true, false},
      {"a sensor of 0x10, wandering", JQCrocodile::WANDER, 0, 0x810, false, false},
      {"an attacker of 0x10, wandering", JQCrocodile::WANDER, 0x12, 0, false, false},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    Pond c;
    c.pz = 300;
    c.pr = 0.1f;
    c.crocProps = Prop("maxspeed", "real 0");
    c.rest = "  child VKBrick 60\n    flags 0x12\n    prop VKBrick.mtx at 0 0 0\n"
             "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int " + I(r.attack) +
             "\n      prop VKPrim.m_SensorGroup int " + I(r.sensor) + "\n      prop VKPrimSphere.r real 3\n    end\n  end\n";
    StartNext(c);
    ASSERT_NE(croc, nullptr);
    croc->state = r.state;
    croc->count = 20;
    croc->tcount = 7;
    croc->force = VKVect{};
    Take();
    VKBrick *other = Obj<VKBrick>(60);
    other->SetFlag(VKF_AUTOCOLLI);
    Frame();
    const std::string lines = Take();
    EXPECT_EQ(lines.find("player message 'DAMG'") != std::string::npos, r.bite) << lines;
    EXPECT_EQ((croc->flag & JQCrocodile::BITTEN) != 0, r.bite);
    if (r.kill) {
      EXPECT_EQ(croc->state, JQCrocodile::HURT);
      EXPECT_EQ(croc->count, 30);
      EXPECT_EQ(croc->tcount, 0);
      EXPECT_EQ((int32_t)T().hitcount, 0);
      EXPECT_FLOAT_EQ(croc->force.y, -3.0f);
    } else {
      EXPECT_EQ((int32_t)T().hitcount, 4);
      EXPECT_EQ(croc->force.y, 0.0f);
      if (r.state == JQCrocodile::HURT) {
        EXPECT_EQ(croc->count, 19);
      }
    }
  }
}

// Leaving the chase and the way home, by where the player is: the chase
// ends (home, keys 4..35 at 1.0 over 45, an attack pause of 50 + r % 50)
// when its time is up, when the player is farther than "range" +
// "attackrange" (80) from home, or dead; going home it attacks again (180
// frames, keys 4..35 at 1.5 over 45) when the player is near and in front
// and within 80 of home; within half the range of home it wanders.
TEST_F(Croc, ChaseExitsAndTheWayHome) {
  struct Row {
    const char *name;
    int32_t state, count;
    float cz, pz;  // the crocodile at (0, 0, cz) facing +z, home at the origin; the player at (0, 0, pz)
    bool dead;
    int32_t after;
  } rows[] = {
      {"chase: time up", JQCrocodile::CHASE, 1, 0, 40, false, JQCrocodile::HOME},
      {"chase: a frame left", JQCrocodile::CHASE, 2, 0, 40, false, JQCrocodile::CHASE},
      {"chase: the player 15 ahead, not yet bitten", JQCrocodile::CHASE, 100, 0, 15, false, JQCrocodile::CHASE},
      {"chase: the player 81 from home", JQCrocodile::CHASE, 100, 0, 81, false, JQCrocodile::HOME},
      {"chase: the player 80 from home", JQCrocodile::CHASE, 100, 0, 80, false, JQCrocodile::CHASE},
      {"chase: the player dead", JQCrocodile::CHASE, 100, 0, 40, true, JQCrocodile::HOME},
      {"chase: on", JQCrocodile::CHASE, 100, 0, 40, false, JQCrocodile::CHASE},
      {"home: the player ahead", JQCrocodile::HOME, 100, -30, -10, false, JQCrocodile::CHASE},
      {"home: the player ahead, 85 from home", JQCrocodile::HOME, 100, -100, -85, false, JQCrocodile::HOME},
      {"home: nearly there", JQCrocodile::HOME, 100, -24, -200, false, JQCrocodile::WANDER},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    Pond c;
    c.pz = 300;
    c.pr = 0.1f;
    StartNext(c);
    ASSERT_NE(croc, nullptr);
    VKBrick *o = Obj<VKBrick>(20);
    o->mtx.m_Value.MakeIdentity();
    o->mtx.m_Value.t = VKVect{0, 0, r.cz, 1};
    o->InvalidatePos(0);
    croc->mov.CalcAngles(o);
    player->mtx.m_Value.t = VKVect{0, 0, r.pz, 1};
    player->InvalidatePos(0);
    trZuvoAct->m_Dead = r.dead ? 1 : 0;
    croc->state = r.state;
    croc->count = r.count;
    croc->tcount = 0;
    const uint32_t x = __vkrnd;
    Frame();
    EXPECT_EQ(croc->state, r.after);
    if (r.after == r.state) {
      if (r.state == JQCrocodile::CHASE) {
        EXPECT_EQ(croc->count, r.count - 1);
      }
    } else if (r.after == JQCrocodile::HOME) {
      EXPECT_EQ(croc->tcount, 50 + Value(NextWord(x)) % 50);
      EXPECT_EQ(croc->anim.newfirst, 4);
      EXPECT_EQ(croc->anim.newlast, 35);
      EXPECT_FLOAT_EQ(croc->anim.newspeed, 1.0f);
      EXPECT_EQ(croc->anim.chtime, 45);
    } else if (r.after == JQCrocodile::CHASE) {
      EXPECT_EQ(croc->count, 180);
      EXPECT_EQ(croc->anim.newfirst, 4);
      EXPECT_FLOAT_EQ(croc->anim.newspeed, 1.5f);
      EXPECT_EQ(croc->anim.chtime, 45);
    } else {
      EXPECT_EQ(croc->count, 50 + Value(NextWord(x)) % 100);
    }
    trZuvoAct->m_Dead = 0;
  }
}

// The death sequence reports task 8 done to the task manager (no task
// before it needed), and its camera watches from 20 away and 4 up, moving
// 0.3 and turning 0.1 of the way a frame.
TEST_F(Croc, DeathCamera) {
  Pond c;
  c.pz = 300;
  c.pr = 0.1f;
  c.crocProps = Prop("hitcount", "int 1");
  c.rest = "  child JQGameState 5\n    flags 0x12\n    act XQTaskMan 6\n      flags 0x2\n"
           "      prop XQTaskMan.m_posbrick ints 5 5 5 5 5 5 5 5 5 5\n    end\n  end\n";
  Start(c);
  ASSERT_NE(taskmanp, nullptr);
  float words[TRCHRG_WORDS] = {0, 0, 1, 0};
  Obj<VKBrick>(20)->Message(TRMSG_CHRG, words);
  ASSERT_EQ(croc->state, JQCrocodile::HURT);
  ASSERT_GT(RunToChange(40), 0);
  ASSERT_EQ(croc->state, JQCrocodile::DEATHRUN);
  EXPECT_EQ(Count("task 8 done, current 0, done 8\n"), 1) << Lines();
  EXPECT_EQ(Count(" done, "), 1);
  EXPECT_EQ(croc->mlcam.state, 1);
  EXPECT_FLOAT_EQ(croc->mlcam.dist, 20.0f);
  EXPECT_FLOAT_EQ(croc->mlcam.y, 4.0f);
  EXPECT_FLOAT_EQ(croc->mlcam.posrate, 0.3f);
  EXPECT_FLOAT_EQ(croc->mlcam.rotrate, 0.1f);
}

// The player camera: held, it looks at the crocodile from "camdist" and
// "camheight"; at the throw (count 260) it is the player's again, 4 away
// and 0.8 up, and so again on the way home.
TEST_F(Croc, PlayerCameraWhileHeld) {
  Pond c;
  c.crocProps = Prop("camdist", "real 7") + Prop("camheight", "real 2.5");
  c.rest = "  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx at 0 2 -10\n"
           "    act TRDaroderCamera 3\n      flags 0x2\n      prop TRDaroderCamera.m_idTarget id 10\n    end\n  end\n";
  Start(c);
  ASSERT_NE(trZuvoCameraControl, nullptr);
  for (int f = 0; f < 200 && croc->state != JQCrocodile::HOLD; f++) Frame();
  ASSERT_EQ(croc->state, JQCrocodile::HOLD);
  EXPECT_EQ((int32_t)trZuvoCameraControl->m_idTarget, 20);
  EXPECT_FLOAT_EQ(trZuvoCameraControl->m_Distance, 7.0f);
  EXPECT_FLOAT_EQ(trZuvoCameraControl->m_Height, 2.5f);
  for (int f = 0; f < 400 && !(croc->state == JQCrocodile::THROW && croc->count >= 260); f++) Frame();
  ASSERT_EQ(croc->count, 260);
  EXPECT_EQ((int32_t)trZuvoCameraControl->m_idTarget, 10);
  EXPECT_FLOAT_EQ(trZuvoCameraControl->m_Distance, 4.0f);
  EXPECT_FLOAT_EQ(trZuvoCameraControl->m_Height, 0.8f);
  // The way home points it at the player again too.
  trZuvoCameraControl->m_idTarget = 99;
  trZuvoCameraControl->m_Distance = 1.0f;
  trZuvoCameraControl->m_Height = 1.0f;
  for (int f = 0; f < 100 && croc->state == JQCrocodile::THROW; f++) Frame();
  ASSERT_EQ(croc->state, JQCrocodile::HOME);
  EXPECT_EQ((int32_t)trZuvoCameraControl->m_idTarget, 10);
  EXPECT_FLOAT_EQ(trZuvoCameraControl->m_Distance, 4.0f);
  EXPECT_FLOAT_EQ(trZuvoCameraControl->m_Height, 0.8f);
}

// The sonar, sent straight to the handler: a power sonar (type 1) in the
// chase calms the crocodile (wander, keys 4..35 at 1.0 at once, cruising
// speed, the wander offset its z axis plus (0, 5, 0), an attack pause of 50
// + r % 50); any other sonar, or one outside the chase, points the wander
// offset at the player and sets the timer to 50 + r % 50.
TEST_F(Croc, SonarByTypeAndState) {
  struct Row {
    const char *name;
    int32_t state, type;
    bool calms;
  } rows[] = {
      {"power sonar, chasing", JQCrocodile::CHASE, 1, true},
      {"plain sonar, chasing", JQCrocodile::CHASE, 0, false},
      {"power sonar, wandering", JQCrocodile::WANDER, 1, false},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    Pond c;
    c.px = 3;
    c.pz = 300;
    c.pr = 0.1f;
    StartNext(c);
    ASSERT_NE(croc, nullptr);
    VKBrick *o = Obj<VKBrick>(20);
    croc->state = r.state;
    croc->mov.maxspeed = 1.4f;
    croc->count = croc->tcount = 3;
    croc->irany = VKVect{9, 9, 9, 0};
    croc->anim.InitAnim(nullptr, 36, 55, 1.5f, 0, 1.0f);
    float w[TRSONR_WORDS] = {};
    std::memcpy(&w[TRSONR_TYPE], &r.type, 4);
    const uint32_t x = __vkrnd;
    EXPECT_EQ(JQCrocodileMsgHnd(o, TRMSG_SONR, w), 0);
    const VKMatrix &m = o->GetAbsMatrix();
    if (r.calms) {
      EXPECT_EQ(croc->state, JQCrocodile::WANDER);
      EXPECT_EQ(croc->tcount, 50 + Value(NextWord(x)) % 50);
      EXPECT_EQ(croc->count, 3);
      EXPECT_FLOAT_EQ(croc->irany.x, m.vz.x);
      EXPECT_FLOAT_EQ(croc->irany.y, m.vz.y + 5);
      EXPECT_FLOAT_EQ(croc->irany.z, m.vz.z);
      EXPECT_EQ(croc->anim.first, 4);
      EXPECT_EQ(croc->anim.last, 35);
      EXPECT_FLOAT_EQ(croc->anim.speed, 1.0f);
      EXPECT_FLOAT_EQ(croc->mov.maxspeed, 0.5f);
    } else {
      EXPECT_EQ(croc->state, r.state);
      EXPECT_EQ(croc->count, 50 + Value(NextWord(x)) % 50);
      EXPECT_EQ(croc->tcount, 3);
      const VKVect to = Obj<VKBrick>(10)->GetAbsMatrix().t - m.t;
      EXPECT_FLOAT_EQ(croc->irany.x, to.x);
      EXPECT_FLOAT_EQ(croc->irany.z, to.z);
      EXPECT_FLOAT_EQ(croc->mov.maxspeed, 1.4f);
      EXPECT_EQ(croc->anim.first, 36);
    }
  }
}

// The throw: when the shake ends the crocodile plays keys 245..272 at 1.0
// (no fade) from count 245, and glides, its speed falling 2 percent a
// frame without steering.
TEST_F(Croc, ThrowGlides) {
  Start(Pond{});
  for (int f = 0; f < 300 && croc->state != JQCrocodile::THROW; f++) Frame();
  ASSERT_EQ(croc->state, JQCrocodile::THROW);
  EXPECT_EQ(croc->count, 245);
  EXPECT_EQ(croc->anim.first, 245);
  EXPECT_EQ(croc->anim.last, 272);
  EXPECT_FLOAT_EQ(croc->anim.speed, 1.0f);
  croc->mov.speed = 0.8f;
  float speed = 0.8f;
  for (int f = 0; f < 10 && croc->state == JQCrocodile::THROW; f++) {
    Frame();
    speed *= 0.98f;
    ASSERT_FLOAT_EQ(croc->mov.speed, speed) << f;
  }
}

// Charges by state and strength: taken in states 0, 1 and 2 when the
// squared length is at least 0.5; then the push is twice the vector, the
// hurt state runs 30 frames at speed 0 rolling 12 degrees a frame, and a
// crocodile with hit points left goes back to the chase (200 frames, keys
// 4..35 at 1.5 over 45, level again).
TEST_F(Croc, ChargeTable) {
  struct Row {
    int32_t state;
    float x, y;
    bool taken;
  } rows[] = {
      {JQCrocodile::WANDER, 0.5f, 0.5f, true}, {JQCrocodile::HOME, 0.5f, 0.5f, true},
      {JQCrocodile::CHASE, 0.5f, 0.5f, true},  {JQCrocodile::WANDER, 0.5f, 0.49f, false},
      {JQCrocodile::BITE, 3, 0, false},        {JQCrocodile::THROW, 3, 0, false},
      {JQCrocodile::HURT, 3, 0, false},
  };
  for (const Row &r : rows) {
    Pond c;
    c.pz = 300;
    c.pr = 0.1f;
    StartNext(c);
    ASSERT_NE(croc, nullptr);
    const std::string row = "state " + I(r.state) + " " + N(r.x) + " " + N(r.y);
    croc->state = r.state;
    croc->count = 77;
    croc->tcount = 5;
    croc->force = VKVect{};
    croc->mov.speed = 0.3f;
    float w[TRCHRG_WORDS] = {r.x, r.y, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(JQCrocodileMsgHnd(Obj<VKBrick>(20), TRMSG_CHRG, w), 0);
    EXPECT_EQ(w[3], 2.0f);
    if (!r.taken) {
      EXPECT_EQ(croc->state, r.state) << row;
      EXPECT_EQ(croc->count, 77) << row;
      EXPECT_EQ((int32_t)T().hitcount, 4) << row;
      continue;
    }
    EXPECT_EQ(croc->state, JQCrocodile::HURT) << row;
    EXPECT_EQ(croc->count, 30) << row;
    EXPECT_EQ(croc->tcount, 0) << row;
    EXPECT_EQ(croc->mov.speed, 0.0f) << row;
    EXPECT_EQ((int32_t)T().hitcount, 3) << row;
    EXPECT_FLOAT_EQ(croc->force.x, 2 * r.x) << row;
    EXPECT_FLOAT_EQ(croc->force.y, 2 * r.y) << row;
    const float z0 = croc->mov.zang;
    for (int f = 1; f <= 29; f++) {
      Frame();
      ASSERT_EQ(croc->state, JQCrocodile::HURT) << row << " frame " << f;
      EXPECT_EQ(croc->count, 30 - f) << row;
    }
    EXPECT_NEAR(croc->mov.zang, z0 + 29 * 0.2094395f, 1e-4f) << row;
    EXPECT_EQ(croc->tcount, 0) << row;  // not counted while hurt
    Frame();
    EXPECT_EQ(croc->state, JQCrocodile::CHASE) << row;
    EXPECT_EQ(croc->count, 200) << row;
    EXPECT_EQ(croc->mov.zang, 0.0f) << row;
    EXPECT_EQ(croc->anim.newfirst, 4) << row;
    EXPECT_EQ(croc->anim.newlast, 35) << row;
    EXPECT_FLOAT_EQ(croc->anim.newspeed, 1.5f) << row;
    EXPECT_EQ(croc->anim.chtime, 45) << row;
  }
}

// Chasing, the crocodile's height moves toward the player's by 0.4 x the
// speed it came into the frame with, and reaches it when nearer than that;
// facing level, nothing else lifts or lowers it. It swims on at full
// attack speed (1.4).
TEST_F(Croc, ChaseHeightApproach) {
  struct Row {
    float py, speed;  // the player's height; the crocodile's speed
    float y;          // the crocodile's height after a frame
  } rows[] = {{10, 1.0f, 0.4f}, {-10, 1.0f, -0.4f}, {10, 0.5f, 0.2f}, {0.3f, 1.0f, 0.3f}, {-0.3f, 1.0f, -0.3f}};
  for (const Row &r : rows) {
    const std::string row = "py " + N(r.py) + " speed " + N(r.speed);
    Pond c;
    c.pz = 300;
    c.pr = 0.1f;
    StartNext(c);
    ASSERT_NE(croc, nullptr);
    VKBrick *o = Obj<VKBrick>(20);
    o->mtx.m_Value.MakeIdentity();
    o->InvalidatePos(0);
    croc->mov.CalcAngles(o);
    player->mtx.m_Value.t = VKVect{0, r.py, 25, 1};
    player->InvalidatePos(0);
    croc->state = JQCrocodile::CHASE;
    croc->count = 100;
    croc->tcount = 0;
    croc->force = VKVect{};
    croc->mov.speed = r.speed;
    Frame();
    EXPECT_EQ(croc->state, JQCrocodile::CHASE) << row;
    EXPECT_FLOAT_EQ(o->GetAbsMatrix().t.y, r.y) << row;
    EXPECT_FLOAT_EQ(croc->mov.speed, 1.4f) << row;
  }
}

// Ramming at attack speed (1.4), the crocodile's height moves toward the
// wall's by 0.4 x that speed a frame. The snout's spheres meeting the wall
// in the collision pass (attack group 0x800, nothing else counts) break it (its template no
// longer resident), turn the scripted
// camera to its third mode and, when the level has more than 4 local
// sounds, start sound 4 on the crocodile (user 0, range 100, volume 1, no
// loop), also while another sound of user 0 plays.
TEST_F(Croc, RamHeightAndWallHitSound) {
  struct Row {
    const char *name;
    float wy, wz, wr;  // the wall's height, distance ahead and radius
    int sounds;        // the level's local sounds
    bool busy;         // a sound of user 0 already playing
    int other;         // the sensor group of a brick at the snout (0: none)
    float y;           // the crocodile's height after a frame
    bool hit;
    const char *placed;
  } rows[] = {
      {"wall above, far", 5, 60, 1, 5, false, 0, 0.56f, false, ""},
      {"wall below, far", -5, 60, 1, 5, false, 0, -0.56f, false, ""},
      {"wall a little above, far", 0.3f, 60, 1, 5, false, 0, 0.3f, false, ""},
      {"wall at the snout, 5 sounds", 0, 2, 4, 5, false, 0, 0, true, "place s4 range 100 volume 1 loop 0"},
      {"wall at the snout, user 0 busy", 0, 2, 4, 5, true, 0, 0, true, "place s4 range 100 volume 1 loop 0"},
      {"wall at the snout, 4 sounds", 0, 2, 4, 4, false, 0, 0, true, ""},
      {"a brick of sensor group 1 at the snout", 0, 60, 1, 5, false, 1, 0, false, ""},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    Pond c;
    c.pz = 300;
    c.pr = 0.1f;
    c.crocProps = Prop("falid", "id 40");
    c.assets = "soundbank croc\n  sound blip synth ping seconds 0.05\nend\n";
    std::string list;
    for (int k = 0; k < 5; k++) c.assets += "sfx s" + I(k) + " croc blip\n";
    for (int k = 0; k < r.sounds; k++) list += " GSFX \"s" + I(k) + "\" \"\"";
    if (r.other)
      c.rest = "  child VKBrick 60\n    flags 0x12\n    prop VKBrick.mtx at 0 0 2\n"
               "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0\n      prop VKPrim.m_SensorGroup int " +
               I(r.other) + "\n      prop VKPrimSphere.r real 4\n    end\n  end\n";
    c.rest += Wall(r.wz, r.wr, r.wy) + "  child VKBrick 70\n    flags 0x12\n    act QVLocalSfx 71\n      flags 0x2\n"
             "      prop QVLocalSfx.m_sfx resources" + list + "\n    end\n  end\n";
    StartNext(c);
    ASSERT_NE(croc, nullptr);
    ASSERT_NE(QVLocalSfx::QVSfx, nullptr);
    VKBrick *o = Obj<VKBrick>(20);
    o->mtx.m_Value.MakeIdentity();
    o->InvalidatePos(0);
    croc->mov.CalcAngles(o);
    croc->state = JQCrocodile::RAM;
    croc->flag = 0;
    croc->force = VKVect{};
    croc->mov.speed = 1.4f;
    VKBrickProps *wt = Obj<VKBrick>(40)->GetProps();
    ASSERT_NE(wt, nullptr);
    wt->SetResident();
    if (r.busy) {
      VKVect at{0, 0, 300, 1};
      ASSERT_NE(QVLocalSfx::QVSfx->Sfx(QVLocalSfx::QVSfx->m_sfx.m_pArray[0], 0, at, 100.0f, 1.0f, 0, 0), 0);
    }
    sound.log.clear();
    Frame();
    EXPECT_EQ(wt->IsControlled(), r.hit);
    EXPECT_FLOAT_EQ(croc->mov.speed, 1.4f);
    EXPECT_FLOAT_EQ(o->GetAbsMatrix().t.y, r.y);
    EXPECT_EQ((croc->flag & JQCrocodile::WALLHIT) != 0, r.hit);
    EXPECT_EQ(croc->mlcam.state, r.hit ? 3 : 0);
    std::string placed;
    for (const std::string &l : sound.log)
      if (l.rfind("place ", 0) == 0) placed += (placed.empty() ? "" : "; ") + l;
    EXPECT_EQ(placed, r.placed);
    const QVLocalSfx::Voice *v = QVLocalSfx::QVSfx->SearchUserID(0);
    EXPECT_EQ(v != nullptr, *r.placed != 0);
    if (v) {
      EXPECT_EQ(v->brick, 20);
      EXPECT_EQ(v->mode, 1);  // on the brick, not looping
    }
  }
}

}  // namespace crocodile_test
}  // namespace
