// The striking squid: its ranges by the stage's progress value and the
// player's side (a missing combination leaves the running range), the
// strike sound once per strike 22 keys into it, the pick of the next range
// without a strike in the frame a range ends, the idle noises, the fall
// (stage value 0 at activation or later, a negative one only at
// activation) sinking and fading over "zuhanido" frames before the brick
// goes for good, the contact damage, the squid without a stage store, the
// refusal without a body.
#include "GAME/creatures/jxenemykalmar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GAME/core/creaturekit.h"
#include "GAME/fx/qvservice.h"
#include "GAME/gametest.h"
#include "GAME/voicegame.h"
#include "VK/vkgame.h"
#include "VK/vkskel.h"
#include "support/testutil.h"

namespace {
namespace jxenemykalmar_test {

namespace {

std::string I(int v) { return std::to_string(v); }
std::string N(float v) { return std::to_string(v); }

std::string Assets() {
  std::string s = "soundbank sq\n  sound blip synth ping seconds 0.05\nend\n";
  for (int k = 0; k < 8; k++) s += "sfx s" + I(k) + " sq blip\n";
  return s + "texture grey solid size 8 8 color 0.5 0.5 0.5\nmaterial grey texture grey\n"
             "mesh body chain bones 6 length 0.5 material grey\n"
             "skeleton body chain bones 6 length 0.5 keys 1230\n";
}

std::string Manager() {
  std::string s = "  child VKBrick 70\n    flags 0x12\n    act QVLocalSfx 71\n      flags 0x2\n"
                  "      prop QVLocalSfx.m_sfx resources";
  for (int k = 0; k < 8; k++) s += " GSFX \"s" + I(k) + "\" \"\"";
  return s + "\n    end\n  end\n";
}

std::string Store(int state0) {
  return "  child VKBrick 75\n    flags 0x12\n    act QVStageProcess 76\n      flags 0x2\n"
         "      prop QVStageProcess.m_state0 int " + I(state0) + "\n    end\n  end\n";
}

std::string KP(const std::string &name, const std::string &v) { return "      prop JXKalmar." + name + " " + v + "\n"; }

// The player 10 at (x, y, z), the squid 50/51 at the origin facing +z with
// its body 52 (or none).
std::string SquidLevel(const std::string &store, float x, float y, float z, const std::string &props = "",
                  bool body = true) {
  return Assets() + "world VKWorld 1\n  flags 0x12\n" + Manager() + store +
         "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at " + N(x) + " " + N(y) + " " + N(z) +
         "\n    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 1\n    end\n  end\n"
         "  child VKBrick 50\n    flags 0x12\n    act JXKalmar 51\n      flags 0x2\n" + props + "    end\n" +
         (body ? "    child VKSkeletonModel 52\n      flags 0x12\n"
                 "      prop VKModel.m_3dModelID resource GMDL \"body\" \"\"\n"
                 "      prop VKSkeletonModel.m_idSkel resource SKEL \"body\" \"\"\n    end\n"
               : "") +
         "  end\nend\n";
}

class Squid : public VoiceTracedGame {
 protected:
  JXKalmar *K() { return Obj<JXKalmar>(51); }
  int Played(const std::vector<std::string> &log, const std::string &line) {
    int n = 0;
    for (const std::string &l : log) n += l == line;
    return n;
  }
  void Player(float x, float y, float z) {
    VKBrick *p = Obj<VKBrick>(10);
    p->mtx.m_Value.t = VKVect{x, y, z, 1};
    p->InvalidatePos(0);
  }
  void Stage(int v) { QVStageProcess::QVStage->m_state0 = v; }
  // The level started and its first frame run (the acts activate in it).
  void Start(const std::string &level) {
    PlayNext(level);
    Frame();
  }
};

}  // namespace

TEST_F(Squid, DefaultsAndPropertyOrder) {
  JXKalmarProps t;
  EXPECT_FLOAT_EQ(t.range2, 2500.0f);
  EXPECT_FLOAT_EQ(t.gravity, 0.01f);
  EXPECT_EQ(t.bones.m_nCount, 0);
  EXPECT_EQ((int32_t)t.zuhanido, 60);
  EXPECT_FLOAT_EQ(t.sphereradius, 2.0f);
  EXPECT_FLOAT_EQ(t.damage, 4.0f);
  EXPECT_FLOAT_EQ(t.animspeed, 1.5f);
  EXPECT_EQ((int32_t)t.framecount, 10);
  EXPECT_EQ((int32_t)t.zajfreq, 90);
  EXPECT_EQ((int32_t)t.zajfreqrnd, 90);
  EXPECT_EQ((int32_t)t.csapasframe, 11);
  EXPECT_EQ(t.kapasz, 3);
  std::vector<std::string> names;
  for (VKPropInfo *p : PropsOf(&JXKalmarFactoryInstance)) names.push_back(p->m_szName);
  EXPECT_EQ(names, (std::vector<std::string>{"range2", "gravity", "bones", "zuhanido", "sphereradius", "damage",
                                             "animspeed", "framecount", "zajfreq", "zajfreqrnd", "csapasframe"}));
}

// The idle range of each stage value at activation (out of reach), the
// idle loop started on the brick.
TEST_F(Squid, IdleRangeOfEachStageValue) {
  const struct {
    int stage, first, last;
  } cases[] = {{1, 1141, 1220}, {2, 981, 1060}, {3, 1, 130}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.stage);
    voices.Take();
    Start(SquidLevel(Store(c.stage), 0, 0, 200));
    JXKalmar *k = K();
    ASSERT_TRUE(k && k->m_bReady);
    EXPECT_EQ(k->anim.first, c.first);
    EXPECT_EQ(k->anim.last, c.last);
    EXPECT_EQ(k->anim.speed, 1.0f);
    EXPECT_EQ(k->anim.chtime, 0);
    EXPECT_EQ(k->state, JXKalmar::WATCH);
    EXPECT_EQ(Played(voices.Take(), "play s5 loop 1"), 1);
  }
}

// Strikes by the player's side in the squid's frame: up or down in every
// set, the positive side in sets 2 and 3, the negative side in set 3 only;
// a combination a set lacks leaves the running range (the state is striking
// all the same). Each strike blends in over 10 frames at speed 1.5.
TEST_F(Squid, StrikeRangesBySideAndStage) {
  const struct {
    int stage;
    float x, y;
    int first;  // -1: the idle range keeps running
  } cases[] = {
      {1, 0, 10, 901},  {1, 0, -10, 901}, {1, 10, 0, -1},  {1, -10, 0, -1},
      {2, 0, 10, 741},  {2, 10, 0, 581},  {2, -10, 0, -1}, {3, 0, -10, 661},
      {3, 10, 0, 501},  {3, -10, 0, 341},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.stage << " " << c.x << " " << c.y);
    Start(SquidLevel(Store(c.stage), 0, 0, 200));
    JXKalmar *k = K();
    ASSERT_TRUE(k);
    const int32_t idle = k->anim.first;
    Player(c.x, c.y, 0);
    Frame();
    EXPECT_EQ(k->state, JXKalmar::STRIKE);
    if (c.first < 0) {
      EXPECT_EQ(k->anim.first, idle);
      EXPECT_EQ(k->anim.chtime, 0);
    } else {
      EXPECT_EQ(k->anim.newfirst, c.first);
      EXPECT_EQ(k->anim.newlast, c.first + 79);
      EXPECT_EQ(k->anim.chtime, 10);
      EXPECT_FLOAT_EQ(k->anim.newspeed, 1.5f);
    }
  }
}

// The strike sound plays once per strike, when the strike range's time has
// reached its first key + 22 (15 frames at 1.5 keys a frame); the strike
// ends with a new strike while the player stays in reach, and with the
// watch once the player has left.
TEST_F(Squid, StrikeSoundOncePerStrike) {
  Start(SquidLevel(Store(2), 0, 0, 200, KP("zajfreqrnd", "int 0") + KP("zajfreq", "int 100000")));
  JXKalmar *k = K();
  voices.Take();
  Player(0, 10, 0);
  Frame();
  ASSERT_EQ(k->state, JXKalmar::STRIKE);
  // 22 keys at 1.5 a frame: the 15th step, which comes in the 14th frame
  // (the blend's last call steps the range once more).
  int sounds = 0, at = 0;
  for (int f = 1; f <= 20; f++) {
    Frame();
    const int n = Played(voices.Take(), "play s7 loop 0");
    if (n && !at) at = f;
    sounds += n;
    if (f == 13) {
      EXPECT_EQ(k->csapflag, 0);
    }
  }
  EXPECT_EQ(sounds, 1);
  EXPECT_EQ(at, 14);
  EXPECT_EQ(k->csapflag, 1);
  // The rest of the strike: no second sound; then the next strike.
  int strikes = 0;
  for (int f = 0; f < 200; f++) {
    Frame();
    sounds = Played(voices.Take(), "play s7 loop 0");
    EXPECT_LE(sounds, 1);
    strikes += sounds;
    ASSERT_EQ(k->state, JXKalmar::STRIKE) << f;  // the player stays in reach: strike follows strike
  }
  EXPECT_GE(strikes, 2);
  EXPECT_EQ(k->state, JXKalmar::STRIKE);
  Player(0, 0, 200);
  for (int f = 0; f < 60 && k->state == JXKalmar::STRIKE; f++) Frame();
  EXPECT_EQ(k->state, JXKalmar::WATCH);
  EXPECT_EQ(k->anim.first, 981);  // the idle range of set 2
}

// The frame in which a range ends only picks the next one, without a blend,
// even with the player in reach; the strike starts on the next frame.
TEST_F(Squid, AFinishedRangeOnlyPicksTheNext) {
  Start(SquidLevel(Store(1), 0, 0, 200));
  JXKalmar *k = K();
  k->an = 1;
  Player(0, 10, 0);
  Frame();
  EXPECT_EQ(k->state, JXKalmar::WATCH);
  EXPECT_EQ(k->anim.first, 901);  // picked at once, no blend
  EXPECT_EQ(k->anim.chtime, 0);
  Frame();
  EXPECT_EQ(k->state, JXKalmar::STRIKE);
}

// Idle noises every "zajfreq" + 1 frames without the random part.
TEST_F(Squid, IdleNoises) {
  Start(SquidLevel(Store(1), 0, 0, 200, KP("zajfreq", "int 4") + KP("zajfreqrnd", "int 0")));
  voices.Take();
  int noises = 0;
  for (int f = 0; f < 25; f++) {
    Frame();
    noises += Played(voices.Take(), "play s6 loop 0");
  }
  EXPECT_EQ(noises, 5);
}

// Stage value 0 at activation: the fall at once (keys 261 .. 340 at speed
// 2), sinking faster and faster and fading as count / 60, the brick deleted
// after 60 frames and its template no longer resident nor automatic.
TEST_F(Squid, FallsSixtyFramesAtStageZero) {
  voices.Take();
  Start(SquidLevel(Store(0), 0, 0, 200));
  JXKalmar *k = K();
  ASSERT_TRUE(k);
  EXPECT_EQ(k->state, JXKalmar::FALL);
  EXPECT_EQ(k->count, 59);
  EXPECT_EQ(k->anim.first, 261);
  EXPECT_FLOAT_EQ(k->anim.speed, 2.0f);
  EXPECT_EQ(Played(voices.Take(), "play s4 loop 0"), 1);
  VKSkeletonModel *body = Obj<VKSkeletonModel>(52);
  // The first frame ran the first step already.
  float y = -0.01f, v = -0.01f;
  EXPECT_FLOAT_EQ(Obj<VKBrick>(50)->mtx.m_Value.t.y, y);
  EXPECT_FLOAT_EQ(body->m_ModelAlpha, 59.0f / 60.0f);
  for (int f = 2; f <= 59; f++) {
    Frame();
    v -= 0.01f;
    y += v;
    ASSERT_FLOAT_EQ(Obj<VKBrick>(50)->mtx.m_Value.t.y, y) << f;
    ASSERT_FLOAT_EQ(body->m_ModelAlpha, (float)(60 - f) / 60.0f) << f;
  }
  Frame();
  EXPECT_EQ(Count("game: JXKalmar 51 sank away in frame"), 1);
  Frame();
  EXPECT_EQ(Obj<VKBrick>(50), nullptr);
  VKBrickProps *t = TRBrickTemplateOf(50);
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(t->IsResident());
  EXPECT_FALSE(t->IsAutomatic());
}

// A watching squid falls when the value becomes 0 (blending into the fall
// over 10 frames), not when it becomes negative; a negative value at
// activation makes it fall.
TEST_F(Squid, StageValueChangesWhileWatching) {
  Start(SquidLevel(Store(2), 0, 0, 200));
  JXKalmar *k = K();
  Stage(-1);
  Frame();
  EXPECT_EQ(k->state, JXKalmar::WATCH);
  Stage(0);
  Frame();
  EXPECT_EQ(k->state, JXKalmar::FALL);
  EXPECT_EQ(k->anim.newfirst, 261);
  EXPECT_EQ(k->anim.chtime, 10);
  Start(SquidLevel(Store(-3), 0, 0, 200));
  EXPECT_EQ(K()->state, JXKalmar::FALL);
}

// Every contact reported sends 'DAMG' "damage" to the player.
TEST_F(Squid, ContactHurtsThePlayer) {
  Start(SquidLevel(Store(1), 0, 0, 200, KP("damage", "real 2.5")));
  Take();
  K()->OnAutoCollision(nullptr, 1);
  K()->OnAutoCollision(nullptr, 0);
  EXPECT_EQ(Count("player message 'DAMG' args 2.5 ("), 2);
}

// Without a stage store the squid never falls and no range of the sets
// matches: it keeps its first range (0 .. 0) and still strikes.
TEST_F(Squid, WithoutAStageStoreItStaysAlive) {
  Start(SquidLevel("", 0, 0, 10));
  JXKalmar *k = K();
  ASSERT_TRUE(k && k->m_bReady);
  EXPECT_EQ(k->state, JXKalmar::STRIKE);  // in reach
  for (int f = 0; f < 100; f++) Frame();
  EXPECT_NE(k->state, JXKalmar::FALL);
  EXPECT_EQ(k->anim.first, 0);
  EXPECT_EQ(k->anim.last, 0);
}

// A "zuhanido" of 0 deletes the squid in its first frame (no division by
// it); a squid without a body refuses.
TEST_F(Squid, ZeroFallAndNoBody) {
  Start(SquidLevel(Store(0), 0, 0, 200, KP("zuhanido", "int 0")));
  Frame();
  Frame();
  EXPECT_EQ(Obj<VKBrick>(50), nullptr);
  Start(SquidLevel(Store(1), 0, 0, 200, "", false));
  EXPECT_NE(Take().find("game: JXKalmar 51: no skeleton model as the first child: deactivated"), std::string::npos);
}

}  // namespace jxenemykalmar_test
}  // namespace
