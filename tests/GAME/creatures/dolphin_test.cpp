// The non-player dolphins: wandering, the talk, the link, imitation, the
// mouth, the splash counts, and the motion-driven animation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "GAME/core/dclasses.h"
#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/giftshell.h"
#include "GAME/creatures/vollctrl.h"
#include "GAME/dialog/dialog.h"
#include "GAME/gametest.h"
#include "GAME/player/camera.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "PS2/ps2vu0.h"
#include "VK/vkmesh.h"
#include "VK/vkquat.h"
#include "VK/vkskel.h"
#include "VK/vkcamera.h"
#include "VK/vkfog.h"
#include "VK/vkgame.h"
#include "VK/vkhandle.h"
#include "support/companionworld.h"
#include "support/testutil.h"

namespace {
namespace dolphin_test {

using cw::I;
using cw::N;
using cw::Prop;

const char kAssets[] =
    "texture skin dolphin size 16 8\nmaterial dolphin texture skin\nmesh dolphin dolphin material dolphin\n"
    "skeleton dolphin dolphin\nmesh pearl box size 0.2 0.2 0.2\n";

// The dolphin 40 at p (its model 43, DelfinAnim 41 with the extra template
// lines), the first acts before it.
std::string Dolphin(float x, float y, float z, const std::string &props, const std::string &before = "") {
  return "  child TRActor 40\n    flags 0x12\n    prop VKBrick.mtx at " + N(x) + " " + N(y) + " " + N(z) +
         "\n    child VKSkeletonModel 43\n      flags 0x12\n"
         "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n    end\n" +
         before + "    act DelfinAnim 41\n      flags 0x2\n" + Prop("DelfinAnim", "model id 43") +
         Prop("DelfinAnim", "maxford real 0.2") + props + "    end\n  end\n";
}

// Camera 2, the player 10/11 (skeleton model 12) at the origin, the
// dialogue driver 91 (talks of 10 frames), and the rest.
std::string World(const std::string &rest, const std::string &playerProps = "") {
  return std::string(kAssets) + "world VKWorld 1\n  flags 0x12\n"
         "  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx at 0 2 -10\n  end\n"
         "  child TRActor 10\n    flags 0x12\n"
         "    child VKSkeletonModel 12\n      flags 0x12\n"
         "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n    end\n"
         "    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 3\n"
         "      prop VKTestPlayer.m_idSkel id 12\n" + playerProps + "    end\n  end\n" + cw::Driver(10) + rest + "end\n";
}

class Dolphins : public TracedGame {
 protected:
  std::string trace;
  std::string all;  // every line since the start of the test
  std::string Grab() {
    std::string t = Take();
    all += t;
    return t;
  }
  int levels = 0;
  void Start(const std::string &world) {
    if (levels++ == 0) {
      Play(world);
    } else {
      const std::string name = "dolphin" + std::to_string(levels);
      Level(name, world);
      StartLevel(name);
    }
    Frame();
    trace.clear();
    Grab();
  }
  void Run(int n) {
    for (int i = 0; i < n; i++) Frame();
    trace += Grab();
  }
  DelfinAnim *D() { return Obj<DelfinAnim>(41); }
  // The codes of the messages the stand-in player got since the last call.
  std::vector<std::string> Messages() {
    trace += Grab();
    std::vector<std::string> out;
    for (size_t at = trace.find("player message "); at != std::string::npos; at = trace.find("player message ", at + 1)) {
      size_t b = at + 15, e = std::min(trace.find(" (dialog flag", b), trace.find(" in frame", b));
      out.push_back(trace.substr(b, e - b));
    }
    trace.clear();
    return out;
  }
};

// "chirpCount" defaults to five seconds of frames at the frame rate the
// template is made at (truncated).
TEST(DolphinProps, ChirpCountIsFiveSecondsOfTheFrameRate) {
  const float saved = vkActFrameRate;
  const struct {
    float rate;
    int32_t count;
  } cases[] = {{30.0f, 150}, {25.0f, 125}, {50.0f, 250}, {29.97f, 149}, {60.0f, 300}};
  for (const auto &c : cases) {
    vkActFrameRate = c.rate;
    DelfinAnimProps p;
    EXPECT_EQ((int32_t)p.chirpCount, c.count) << c.rate;
  }
  vkActFrameRate = saved;
}

// Wandering: the goals are drawn y, x, z from the game's generator inside
// the box around the home; 600 frames keep every goal in the box.
TEST_F(Dolphins, WanderingGoalsStayInTheBox) {
  Start(World(Dolphin(5, -10, 5,
                      Prop("DelfinAnim", "status int 1") + Prop("DelfinAnim", "boxx real 4") +
                          Prop("DelfinAnim", "boxy real 2") + Prop("DelfinAnim", "boxz real 3") +
                          Prop("DelfinAnim", "waitCount int 40"))));
  DelfinAnim *d = D();
  __vkrnd = 12345;
  uint32_t x = 12345;
  auto next = [&x] {
    x = x * 214013u + 2531011u;
    return (float)((x >> 16) & 0x7FFF) / 32768.0f;
  };
  const float ry = next(), rx = next(), rz = next();
  d->SetGoal();
  EXPECT_FLOAT_EQ(d->gy, -10 + 4 * ry - 2);
  EXPECT_FLOAT_EQ(d->gx, 5 + 8 * rx - 4);
  EXPECT_FLOAT_EQ(d->gz, 5 + 6 * rz - 3);
  Run(600);
  int goals = 0;
  for (size_t at = trace.find("DelfinAnim 41 goal "); at != std::string::npos;
       at = trace.find("DelfinAnim 41 goal ", at + 1), goals++) {
    float gx = 0, gy = 0, gz = 0;
    ASSERT_EQ(std::sscanf(trace.c_str() + at, "DelfinAnim 41 goal %f %f %f", &gx, &gy, &gz), 3);
    EXPECT_TRUE(gx >= 1 && gx < 9 && gy >= -12 && gy < -8 && gz >= 2 && gz < 8) << gx << " " << gy << " " << gz;
  }
  EXPECT_GE(goals, 10);
  const VKVect p = Obj<VKBrick>(40)->GetAbsMatrix().t;
  EXPECT_LT(std::fabs(p.x - 5), 12.0f);
  EXPECT_LT(std::fabs(p.z - 5), 12.0f);
}

// The sonar starts a talk: 'STOP', 'CTL0', 17; the dolphin swims to the
// player ('CTL0' and 18 each frame), turns to it, talks, and gives control
// back ('CTL1'), back in its old status. A talking dolphin, one without a
// dialogue actor or a player without control take no sonar.
TEST_F(Dolphins, TalkSequence) {
  Start(World(Dolphin(8, 0, 0, Prop("DelfinAnim", "status int 1") + Prop("DelfinAnim", "dialogact int 1"))));
  DelfinAnim *d = D();
  EXPECT_EQ(TRSend(Obj<VKBrick>(40), TRMSG_SONR), -1);
  EXPECT_EQ(d->status, DelfinAnim::TALK);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"'STOP'", "'CTL0'", "17"}));
  EXPECT_EQ(TRSend(Obj<VKBrick>(40), TRMSG_SONR), -1);
  EXPECT_TRUE(Messages().empty());
  Run(3);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"'CTL0'", "18 args", "'CTL0'", "18 args", "'CTL0'",
                                                  "18 args"}));
  int f = 0;
  for (; f < 900 && d->status == DelfinAnim::TALK; f++) Run(1);
  EXPECT_EQ(d->status, DelfinAnim::IDLE);
  EXPECT_LT(f, 300);
  const std::vector<std::string> m = Messages();
  ASSERT_FALSE(m.empty());
  EXPECT_EQ(m.back(), "'CTL1'");
  EXPECT_NE(all.find("talk actor 1"), std::string::npos);
  // Facing the player when it talked, within a few units of it.
  const VKVect p = Obj<VKBrick>(40)->GetAbsMatrix().t;
  EXPECT_LT(std::sqrt(p.x * p.x + p.z * p.z), 5.0f);
  // No control, no talk.
  trZuvoAct->m_flags &= ~1ull;
  EXPECT_EQ(TRSend(Obj<VKBrick>(40), TRMSG_SONR), -1);
  EXPECT_EQ(d->status, DelfinAnim::IDLE);
}

// The sonar starts a talk only within "speakrange" of the player (at the
// range too); 0 or less: any distance.
TEST_F(Dolphins, SpeakRange) {
  struct Row {
    float range;
    int32_t after;
  } rows[] = {{8.0f, DelfinAnim::TALK}, {7.99f, DelfinAnim::STILL}, {0, DelfinAnim::TALK}, {-1, DelfinAnim::TALK}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.range);
    Start(World(Dolphin(8, 0, 0,
                        Prop("DelfinAnim", "status int 0") + Prop("DelfinAnim", "dialogact int 1") +
                            Prop("DelfinAnim", "speakrange real " + N(r.range)))));
    EXPECT_EQ(TRSend(Obj<VKBrick>(40), TRMSG_SONR), -1);
    EXPECT_EQ(D()->status, r.after);
  }
}

// Escorting (7) the player: the goal is one unit to its side and "targetr"
// ahead of it; beyond "targetr" from it the speed is "maxspeed" x 0.7 x
// (d - targetr) / targetr (0 below 0.005), else 0; the heading may turn 40
// times "maxford".
TEST_F(Dolphins, EscortSpeed) {
  struct Row {
    float z;  // the dolphin at (1, 0, z); the goal (1, 0, 4)
    float speed;
  } rows[] = {{12.0f, 0.7f * 4.0f / 4.0f}, {10.0f, 0.7f * 2.0f / 4.0f}, {7.0f, 0}, {8.005f, 0}, {8.1f, 0.7f * 0.1f / 4.0f}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.z);
    Start(World(Dolphin(1, 0, r.z,
                        Prop("DelfinAnim", "status int 7") + Prop("DelfinAnim", "targetr real 4") +
                            Prop("DelfinAnim", "maxspeed real 1"))));
    auto *b = Obj<TRActor>(40);
    b->mtx.m_Value.t = VKVect{1, 0, r.z, 1};
    b->InvalidatePos(0);
    b->m_Pos = VKVect{1, 0, r.z, 0};
    Run(1);
    EXPECT_NEAR(b->m_Speed, r.speed, 1e-5f);
    EXPECT_FLOAT_EQ(D()->maxfordY, 0.2f * 40.0f);
  }
}

// "waitCount": a goal not reached in time is replaced; the first after
// count + 1 frames, then one every count frames.
TEST_F(Dolphins, WaitCountReplacesTheGoal) {
  for (int wait : {10, 17}) {
    SCOPED_TRACE(wait);
    Start(World(Dolphin(0, 0, 30,
                        Prop("DelfinAnim", "status int 1") + Prop("DelfinAnim", "maxspeed real 0.001") +
                            Prop("DelfinAnim", "boxx real 50") + Prop("DelfinAnim", "boxy real 50") +
                            Prop("DelfinAnim", "boxz real 50") + Prop("DelfinAnim", "waitCount int " + I(wait)))));
    DelfinAnim *d = D();
    std::vector<int> changes;
    float gx = d->gx, gz = d->gz;
    for (int f = 1; f <= 4 * wait + 2; f++) {
      Run(1);
      if (d->gx != gx || d->gz != gz) changes.push_back(f);
      gx = d->gx;
      gz = d->gz;
    }
    ASSERT_GE(changes.size(), 3u);
    for (size_t i = 1; i < changes.size(); i++) EXPECT_EQ(changes[i] - changes[i - 1], wait) << i;
  }
}

// Chirps while wandering near the player: one every "chirpCount" + 1
// frames while the player is nearer than "chirpRange"; none beyond it.
TEST_F(Dolphins, ChirpRangeAndCount) {
  VoiceNameLog voices;
  struct Row {
    float range;
    bool chirps;
  } rows[] = {{10.0f, true}, {2.5f, false}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.range);
    std::string w = World(
        Dolphin(0, 0, 3,
                Prop("DelfinAnim", "status int 1") + Prop("DelfinAnim", "chirp int 1") +
                    Prop("DelfinAnim", "chirpSound id 80") + Prop("DelfinAnim", "chirpCount int 5") +
                    Prop("DelfinAnim", "chirpRange real " + N(r.range)) + Prop("DelfinAnim", "maxspeed real 0.001") +
                    Prop("DelfinAnim", "boxx real 0.1") + Prop("DelfinAnim", "boxy real 0.1") +
                    Prop("DelfinAnim", "boxz real 0.1")) +
        "  child VKSound 80\n    flags 0x12\n    prop VKSound.m_SfxID resource GSFX \"chirp\" \"\"\n"
        "    prop VKSound.m_Range real 100000\n  end\n");
    w.insert(sizeof kAssets - 1, "soundbank dolphin\n  sound c synth ping seconds 0.05\nend\nsfx chirp dolphin c\n");
    Start(w);
    voices.Take();
    std::vector<int> at;
    for (int f = 1; f <= 30; f++) {
      Run(1);
      for (const std::string &l : voices.Take())
        if (l == "play chirp loop 0") at.push_back(f);
    }
    if (!r.chirps) {
      EXPECT_TRUE(at.empty());
      continue;
    }
    ASSERT_GE(at.size(), 4u);
    for (size_t i = 1; i < at.size(); i++) EXPECT_EQ(at[i] - at[i - 1], 6) << i;
    EXPECT_EQ(D()->chirpCount, 5 - (30 - at.back()));
  }
}

// The chirp measures from the player wherever it is (here 20 along z),
// and the air count grows a frame at a time only with a "getairtime".
TEST_F(Dolphins, ChirpFromThePlayerAndTheAirCount) {
  VoiceNameLog voices;
  struct Row {
    float z;  // the dolphin's; the player at (0, 0, 20)
    int32_t airtime;
    bool chirps;
    int32_t air;  // the air count after 12 frames
  } rows[] = {{17, 2, true, 12}, {14, 0, false, 0}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.z);
    std::string w = World(
        Dolphin(0, 0, r.z,
                Prop("DelfinAnim", "status int 1") + Prop("DelfinAnim", "chirp int 1") +
                    Prop("DelfinAnim", "chirpSound id 80") + Prop("DelfinAnim", "chirpCount int 5") +
                    Prop("DelfinAnim", "chirpRange real 5") + Prop("DelfinAnim", "maxspeed real 0.001") +
                    Prop("DelfinAnim", "getairtime int " + I(r.airtime)) + Prop("DelfinAnim", "boxx real 0.1") +
                    Prop("DelfinAnim", "boxy real 0.1") + Prop("DelfinAnim", "boxz real 0.1")) +
        "  child VKSound 80\n    flags 0x12\n    prop VKSound.m_SfxID resource GSFX \"chirp\" \"\"\n"
        "    prop VKSound.m_Range real 100000\n  end\n");
    w.insert(sizeof kAssets - 1, "soundbank dolphin\n  sound c synth ping seconds 0.05\nend\nsfx chirp dolphin c\n");
    Start(w);
    VKBrick *pl = Obj<VKBrick>(10);
    pl->mtx.m_Value.t = VKVect{0, 0, 20, 1};
    pl->InvalidatePos(0);
    D()->getairCounter = 0;
    voices.Take();
    int chirps = 0;
    for (int f = 0; f < 12; f++) {
      Run(1);
      for (const std::string &l : voices.Take()) chirps += l == "play chirp loop 0";
    }
    EXPECT_EQ(chirps > 0, r.chirps);
    EXPECT_EQ(D()->getairCounter, r.air);
  }
}

// A talk whose approach runs out of "speekWaitCount" frames ends the way a
// talk ends: 'CTL1', the old status, no dialogue.
TEST_F(Dolphins, CutShortTalkHandsControlBack) {
  Start(World(Dolphin(60, 0, 0,
                      Prop("DelfinAnim", "status int 0") + Prop("DelfinAnim", "dialogact int 1") +
                          Prop("DelfinAnim", "speekWaitCount int 5"))));
  DelfinAnim *d = D();
  TRSend(Obj<VKBrick>(40), TRMSG_SONR);
  Messages();
  Run(6);
  EXPECT_EQ(d->status, DelfinAnim::STILL);
  const std::vector<std::string> m = Messages();
  ASSERT_FALSE(m.empty());
  EXPECT_EQ(m.back(), "'CTL1'");
  EXPECT_EQ(all.find("talk actor 1"), std::string::npos);
  EXPECT_NE(all.find("DelfinAnim 41: the talk's approach ran out in frame"), std::string::npos);
  EXPECT_EQ(d->speekWaitCount, 5);
}

// The link: a main act held by another act of the creature survives the
// dolphin's activation (the other act keeps the messages); a dolphin that
// took the link keeps it, and its handler, when it is deactivated. Without
// a model the dolphin refuses.
TEST_F(Dolphins, LinkRuleAndMissingModel) {
  const std::string gift = "    act TRGiveBuble 44\n      flags 0x2\n    end\n";
  Start(World(Dolphin(8, 0, 0, Prop("DelfinAnim", "dialogact int 1"), gift)));
  TRActor *a = Obj<TRActor>(40);
  EXPECT_EQ(a->m_pMainAct.Get(), Obj<VKAct>(44));
  EXPECT_EQ(a->GetMessageHandler(), &TRGiveBuble_Hnd);
  EXPECT_EQ(TRSend(a, TRMSG_SONR), 0);  // the gift's handler
  EXPECT_NE(D()->status, DelfinAnim::TALK);

  Start(World(Dolphin(8, 0, 0, Prop("DelfinAnim", "dialogact int 1"))));
  a = Obj<TRActor>(40);
  EXPECT_EQ(a->m_pMainAct.Get(), Obj<VKAct>(41));
  D()->Deactivate(1);
  EXPECT_EQ(a->m_pMainAct.Get(), Obj<VKAct>(41));
  EXPECT_EQ(a->GetMessageHandler(), &DelfinAnimHnd);
  EXPECT_EQ(TRSend(a, TRMSG_SONR), -1);
  EXPECT_EQ(D()->status, DelfinAnim::TALK);  // taken while off, acted on when it runs again

  Start(World("  child TRActor 50\n    flags 0x12\n    act DelfinAnim 51\n      flags 0x2\n    end\n  end\n"));
  EXPECT_FALSE(Obj<VKAct>(51)->IsOnFlag(VKF_ACTIVE));
  EXPECT_NE(all.find("game: DelfinAnim 51: no model: deactivated"), std::string::npos);
}

// The mouth protocol: 23 puts a model in the mouth (a second one is
// refused), 27 answers 1, 24 compares the sonar group's bit pattern (-3
// when equal); a counter of 30 deletes the object after 30 frames.
TEST_F(Dolphins, MouthProtocol) {
  Start(World(Dolphin(8, 0, 0, "") +
              "  child TRModel 60\n    flags 0x12\n    prop VKModel.m_3dModelID resource GMDL \"pearl\" \"\"\n"
              "    prop TRModel.m_SonarGroup int 4\n  end\n"
              "  child TRModel 61\n    flags 0x12\n    prop VKModel.m_3dModelID resource GMDL \"pearl\" \"\"\n  end\n"));
  VKBrick *a = Obj<VKBrick>(40);
  // Both models are there: a mouth left empty cannot pass for one of them.
  ASSERT_NE(Obj<VKModel>(60), nullptr);
  ASSERT_NE(Obj<VKModel>(61), nullptr);
  EXPECT_EQ(TRSend(a, TRMSG_MOUTH), 0);
  EXPECT_EQ(TRSendCarry(a, Obj<VKModel>(60), 30), 0);
  EXPECT_EQ(D()->GetInMouth(), Obj<VKModel>(60));
  TRSendCarry(a, Obj<VKModel>(61), 5);
  EXPECT_EQ(D()->GetInMouth(), Obj<VKModel>(60));
  EXPECT_EQ(D()->GetInMouthCounter(), 30);
  EXPECT_EQ(TRSend(a, TRMSG_MOUTH), 1);
  EXPECT_EQ(TRSendInt(a, TRMSG_CARRIED, 4), -3);
  EXPECT_EQ(TRSendAmount(a, TRMSG_CARRIED, 4.0f), 0);  // the float 4.0 is another pattern
  EXPECT_EQ(TRSendInt(a, TRMSG_CARRIED, 5), 0);
  EXPECT_EQ(TRSend(a, TRMSG_CHRG), 0);
  EXPECT_EQ(D()->chargedFlag, 1);
  VKModel *pearl = Obj<VKModel>(60);
  Run(29);
  EXPECT_EQ(D()->GetInMouth(), pearl);
  EXPECT_FALSE(pearl->IsOnFlag(VKF_DELETE));
  Run(1);
  EXPECT_EQ(D()->GetInMouth(), nullptr);
  // Marked for deletion (gone by the next frame's sweep).
  EXPECT_TRUE(Obj<VKModel>(60) == nullptr || Obj<VKModel>(60)->IsOnFlag(VKF_DELETE));
  EXPECT_EQ(TRSend(a, TRMSG_MOUTH), 0);
  EXPECT_EQ(TRSendInt(a, TRMSG_CARRIED, 4), 0);
}

// Tail-walk splashes come on calls 2, 9, 16 (one in seven, the first on
// the second call), for both dolphin acts.
TEST_F(Dolphins, TailWalkSplashCalls) {
  Start(World(Dolphin(8, 0, 0, "") +
              "  child VKBrick 70\n    flags 0x12\n    child VKSkeletonModel 71\n      flags 0x12\n"
              "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
              "      prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n"
              "      act DelfinMtx 72\n        flags 0x2\n      end\n    end\n  end\n"));
  DelfinAnim *d = D();
  d->twspalshcount = 0;
  DelfinMtx *m = Obj<DelfinMtx>(72);
  m->SetAnimation(2, 1.0f);
  std::vector<int> a, b;
  for (int call = 1; call <= 16; call++) {
    d->MakeTWSplash(VKVect{});
    if (d->twspalshcount == 5) a.push_back(call);
  }
  EXPECT_EQ(a, (std::vector<int>{2, 9, 16}));
  EXPECT_EQ(m->m_TWCount, 0);
}

// Imitation: the dolphin comes beside the player, takes its heading, and
// then repeats the player's movement "zuvodelay" frames late.
TEST_F(Dolphins, ImitationRunsBehindThePlayer) {
  const std::string path = "  child VKPath 80\n    flags 0x12\n    prop VKPath.m_Points vects 0 0 0 0 0 -40\n  end\n";
  Start(World(Dolphin(3, 0, 0,
                      Prop("DelfinAnim", "status int 6") + Prop("DelfinAnim", "waitCount int 1") +
                          Prop("DelfinAnim", "zuvodelay int 10")) +
                  path,
              "      prop VKTestStandIn.m_idPath id 80\n      prop VKTestStandIn.m_nStep int 400\n"));
  DelfinAnim *d = D();
  std::vector<VKVect> player;
  for (int f = 0; f < 40; f++) {
    Run(1);
    player.push_back(Obj<VKBrick>(10)->GetAbsMatrix().t);
  }
  ASSERT_EQ(d->status2, 4);
  ASSERT_EQ(d->bonesFlag, 1);
  for (int f = 0; f < 5; f++) {
    Frame();
    player.push_back(Obj<VKBrick>(10)->GetAbsMatrix().t);
    const VKVect me = Obj<VKBrick>(40)->GetAbsMatrix().t, then = player[player.size() - 1 - 10];
    EXPECT_NEAR(me.z, then.z, 1e-4) << f;
    EXPECT_NEAR(me.x, then.x, 1e-4) << f;
  }
  EXPECT_NE(all.find("DelfinAnim 41 records 10 frames of"), std::string::npos);
  // Leaving the status gives the dolphin its own bones back.
  d->status = DelfinAnim::STILL;
  Run(1);
  EXPECT_EQ(d->bonesFlag, 0);
}


// Imitation step by step, the player still and turned: the dolphin goes
// for the point "targetVect" with Z 5 in the player's frame ('CTL0' and
// 'STOP' first, 'CTL0' each frame after), there stops and makes for
// "targetVect" itself, turns to it, takes the player's rotation, reaches
// it and gives control back ('CTL1'); then it stands at the player's
// place moved by "targetVect" in the player's heading, turned half round.
TEST_F(Dolphins, ImitationSteps) {
  struct Row {
    float heading;
    VKVect offset;
  } rows[] = {{0.5f, {2, 0, 0, 0}}, {-1.0f, {-1.5f, 0.5f, 1, 0}}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.heading);
    Start(World(Dolphin(0, 0, 12,
                        Prop("DelfinAnim", "status int 6") + Prop("DelfinAnim", "zuvodelay int 3") +
                            Prop("DelfinAnim", "targetVect vect " + N(r.offset.x) + " " + N(r.offset.y) + " " +
                                 N(r.offset.z)))));
    DelfinAnim *d = D();
    TRActor *a = Obj<TRActor>(40);
    VKBrick *pl = Obj<VKBrick>(10);
    pl->mtx.m_Value.YRot(r.heading);
    pl->mtx.m_Value.t = VKVect{1, -2, 3, 1};
    pl->InvalidatePos(0);
    const VKMatrix pm = pl->GetAbsMatrix();
    d->status2 = 0;  // the sequence again, the player now in place
    auto at = [&pm](VKVect v) {
      VKVect g;
      pm.Trf3x3(v, g);
      return VKVect{g.x + pm.t.x, g.y + pm.t.y, g.z + pm.t.z, 0};
    };
    Messages();
    Run(1);
    EXPECT_EQ(d->status2, 1);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"'CTL0'", "'STOP'"}));
    const VKVect first = at(VKVect{r.offset.x, r.offset.y, 5, 0});
    EXPECT_NEAR(d->gx, first.x, 1e-5f);
    EXPECT_NEAR(d->gy, first.y, 1e-5f);
    EXPECT_NEAR(d->gz, first.z, 1e-5f);
    int f = 0;
    for (; f < 600 && d->status2 == 1; f++) Run(1);
    ASSERT_EQ(d->status2, 2);
    EXPECT_LE((TRWorldPos(a) - first).GetLength(), 1.0f + 0.05f);
    EXPECT_EQ(d->kerulFlag, 0);
    const VKVect beside = at(r.offset);
    EXPECT_NEAR(d->gx, beside.x, 1e-5f);
    EXPECT_NEAR(d->gz, beside.z, 1e-5f);
    for (f = 0; f < 600 && d->status2 < 4; f++) Run(1);
    ASSERT_EQ(d->status2, 4);
    std::vector<std::string> m = Messages();
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m.back(), "'CTL1'");
    EXPECT_EQ(std::count(m.begin(), m.end(), "'CTL0'"), (long)m.size() - 1);
    Run(5);
    const VKMatrix &w = a->GetAbsMatrix();
    const VKVect want = at(r.offset);
    // The engine's angles come from its tables: within 2e-3.
    EXPECT_NEAR(w.t.x, want.x, 2e-3f);
    EXPECT_NEAR(w.t.y, want.y, 2e-3f);
    EXPECT_NEAR(w.t.z, want.z, 2e-3f);
    EXPECT_NEAR(w.vz.x, -pm.vz.x, 2e-3f);
    EXPECT_NEAR(w.vz.z, -pm.vz.z, 2e-3f);
    EXPECT_NEAR(w.vx.x, -pm.vx.x, 2e-3f);
  }
}

// An open path of four points ends at point 3: the dolphin then wanders
// around the place where it stands. Following stops within "targetr".
TEST_F(Dolphins, PathEndAndFollow) {
  Start(World(Dolphin(0, -5, 0, Prop("DelfinAnim", "status int 2") + Prop("DelfinAnim", "path id 80")) +
              "  child VKPath 80\n    flags 0x12\n    prop VKPath.m_Points vects 0 -5 2 0 -5 5 0 -5 8 0 -5 11\n  end\n"));
  DelfinAnim *d = D();
  int f = 0;
  for (; f < 900 && d->status == DelfinAnim::PATH; f++) Run(1);
  EXPECT_EQ(d->status, DelfinAnim::IDLE);
  EXPECT_EQ(d->pathPoint, 4);
  // The new home is where it stood (it moved on by one step in that frame).
  const VKVect p = Obj<TRActor>(40)->mtx.m_Value.t;
  EXPECT_NEAR(d->move.m_base.x, p.x, 0.5f);
  EXPECT_NEAR(d->move.m_base.z, p.z, 0.5f);
  EXPECT_GT(p.z, 6.0f);

  Start(World(Dolphin(0, 0, 20, Prop("DelfinAnim", "status int 4") + Prop("DelfinAnim", "targetr real 5"))));
  d = D();
  for (f = 0; f < 600 && Obj<TRActor>(40)->GetAbsMatrix().t.z > 5.2f; f++) Run(1);
  Run(5);
  const float z = Obj<TRActor>(40)->GetAbsMatrix().t.z;
  EXPECT_LT(z, 5.5f);
  EXPECT_GT(z, 3.0f);
  EXPECT_EQ(Obj<TRActor>(40)->m_Speed, 0.0f);
}

// A leap: at the surface the dolphin takes off (key range 0..0), its goal
// turns downward once it has slowed, and it dives back below.
TEST_F(Dolphins, LeapAndDive) {
  Start(World(Dolphin(0, -1, 0, Prop("DelfinAnim", "status int 1"))));
  DelfinAnim *d = D();
  TRActor *a = Obj<TRActor>(40);
  a->m_depth = 0.5f;
  Run(1);
  EXPECT_EQ(d->airstatus, 1);
  EXPECT_EQ((int)d->m_nFirst, 0);
  EXPECT_EQ((int)d->m_nLast, 0);
  EXPECT_NE(all.find("DelfinAnim 41 leaps"), std::string::npos);
  a->m_depth = -0.5f;
  Run(1);
  EXPECT_EQ(d->airstatus, 0);
  EXPECT_EQ((int)d->m_nFirst, 6);
  EXPECT_NE(all.find("DelfinAnim 41 dives"), std::string::npos);
}

// The target of following (4) and escorting (7): the "target" brick, else
// the player (also for a "target" naming nothing); following goes for its
// position, escorting for one unit to its side and "targetr" ahead.
// Airborne, neither takes a new goal.
TEST_F(Dolphins, FollowAndEscortTargets) {
  struct Row {
    const char *name;
    int32_t status, target;
    int air;
    VKVect goal;
  } rows[] = {
      {"follow the brick", 4, 80, 0, {6, 1, 2, 0}},
      {"follow the player", 4, 0, 0, {0, 0, 0, 0}},
      {"follow nothing: the player", 4, 99, 0, {0, 0, 0, 0}},
      {"escort the brick", 7, 80, 0, {7, 1, 5, 0}},
      {"escort the player", 7, 0, 0, {1, 0, 3, 0}},
      {"airborne", 4, 80, 1, {-7, -7, -7, 0}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    Start(World(Dolphin(0, -3, -20,
                        Prop("DelfinAnim", "status int " + I(r.status)) + Prop("DelfinAnim", "targetr real 3") +
                            Prop("DelfinAnim", "target id " + I(r.target))) +
                "  child VKBrick 80\n    flags 0x12\n    prop VKBrick.mtx at 6 1 2\n  end\n"));
    DelfinAnim *d = D();
    d->airstatus = r.air;
    d->gx = d->gy = d->gz = -7;
    Run(1);
    EXPECT_FLOAT_EQ(d->gx, r.goal.x);
    EXPECT_FLOAT_EQ(d->gy, r.goal.y);
    EXPECT_FLOAT_EQ(d->gz, r.goal.z);
  }
}

// The leap's arc, resting (no steering, no move of its own): at take-off
// the goal is the top of the arc, the position plus the last frame's
// motion m times the whole part of m.y / "gravity", and the take-off point
// is kept; above the surface a goal above 0 brakes by "gravity" (at 3 x
// "gravity" or less the goal is mirrored beyond the top, 3 down), a goal
// at 0 or below speeds up by it. The frame after it only brakes.
TEST_F(Dolphins, LeapArc) {
  struct Row {
    const char *name;
    VKVect from, to;
    float speed;
    VKVect goal;
    float speedAfter;
    int flag2;
    float speedNext;  // a frame later
  } rows[] = {
      // motion (0.5, 0.75, -1): 3 steps to the top (3, 2.5, -2)
      {"rising fast", {1, -0.5f, 2, 0}, {1.5f, 0.25f, 1, 0}, 2.0f, {3, 2.5f, -2, 0}, 1.75f, 0, 1.5f},
      {"slowed to 3 g", {1, -0.5f, 2, 0}, {1.5f, 0.25f, 1, 0}, 1.0f, {4.5f, -3, -5, 0}, 0.75f, 2, 1.0f},
      {"flat at the surface", {0, 0, 0, 0}, {0.5f, 0, 0.5f, 0}, 0.5f, {0.5f, 0, 0.5f, 0}, 0.75f, 0, 1.0f},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    Start(World(Dolphin(r.from.x, r.from.y, r.from.z,
                        Prop("DelfinAnim", "status int 0") + Prop("DelfinAnim", "gravity real 0.25"))));
    DelfinAnim *d = D();
    TRActor *a = Obj<TRActor>(40);
    a->m_depth = -1;
    Run(1);
    ASSERT_EQ(d->airstatus, 0);
    a->mtx.m_Value.t = VKVect{r.to.x, r.to.y, r.to.z, 1};
    a->InvalidatePos(0);
    a->m_depth = 0.25f;
    a->m_Speed = r.speed;
    Run(1);
    EXPECT_EQ(d->airstatus, 1);
    EXPECT_FLOAT_EQ(d->gx, r.goal.x);
    EXPECT_FLOAT_EQ(d->gy, r.goal.y);
    EXPECT_FLOAT_EQ(d->gz, r.goal.z);
    EXPECT_FLOAT_EQ(a->m_Speed, r.speedAfter);
    EXPECT_EQ(d->moveFlag & 2, r.flag2);
    EXPECT_TRUE(d->airmov.x == r.to.x && d->airmov.y == r.to.y && d->airmov.z == r.to.z);
    EXPECT_EQ((int32_t)d->m_nFirst, 0);
    EXPECT_EQ((int32_t)d->m_nLast, 0);
    // Still above: no second take-off; the same rule on the same goal.
    Run(1);
    EXPECT_EQ(d->airstatus, 1);
    EXPECT_FLOAT_EQ(d->gx, r.goal.x);
    EXPECT_FLOAT_EQ(d->gy, r.goal.y);
    EXPECT_FLOAT_EQ(a->m_Speed, r.speedNext);
    // Back below: the air count starts again, no braking near goals, the
    // slow swim range from the key time it had, and the goal's frames
    // reloaded.
    d->getairCounter = 50;
    d->moveFlag &= ~2;
    d->m_rTime = 0.5f;
    d->waitCount = 5;
    d->props->waitCount = 60;
    a->m_depth = -0.5f;
    Run(1);
    EXPECT_EQ(d->airstatus, 0);
    EXPECT_EQ(d->getairCounter, 0);
    EXPECT_EQ(d->moveFlag & 2, 2);
    EXPECT_EQ((int32_t)d->m_nFirst, 6);
    EXPECT_EQ((int32_t)d->m_nLast, 37);
    EXPECT_EQ(d->waitCount, 59);
  }
}

// A delay of 0 is taken as 1 when the recording starts.
TEST_F(Dolphins, ZeroDelayIsOneFrame) {
  Start(World(Dolphin(3, 0, 0,
                      Prop("DelfinAnim", "status int 6") + Prop("DelfinAnim", "waitCount int 1") +
                          Prop("DelfinAnim", "zuvodelay int 0"))));
  Run(10);
  EXPECT_EQ(D()->bonesFlag, 1);
  EXPECT_EQ(D()->m_Delay, 1);
  EXPECT_NE(all.find("DelfinAnim 41 records 1 frames of"), std::string::npos);
}

// Resting and wandering dolphins farther from the camera than its far
// plane, or than the fog end when that is nearer (the upper fog end for a
// camera with flag 0x400000 above its water level), skip their frame; a
// dolphin on a path does not.
TEST_F(Dolphins, OutOfSightSkipsTheFrame) {
  struct Row {
    const char *name;
    int32_t status;
    float x;      // the dolphin at (x, 2, -10), the camera at (0, 2, -10)
    float lower, upper;
    int32_t camFlags;
    float camWater;
    bool runs;
  } rows[] = {
      {"within the far plane", 1, 40, 0, 0, 0, 0, true},
      {"beyond the far plane", 1, 60, 0, 0, 0, 0, false},
      {"resting, beyond", 0, 60, 0, 0, 0, 0, false},
      {"on a path, beyond", 2, 60, 0, 0, 0, 0, true},
      {"beyond the lower fog end", 1, 40, 30, 0, 0, 0, false},
      {"fog end past the plane", 1, 60, 70, 0, 0, 0, false},
      {"the upper fog end above the water", 1, 40, 30, 45, 0x400000, 0, true},
      {"the lower one below it", 1, 40, 30, 45, 0x400000, 5, false},
  };
  const float lower = VKFog::m_LowerFogEnd, upper = VKFog::m_UpperFogEnd;
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    Start(World(Dolphin(r.x, 2, -10,
                        Prop("DelfinAnim", "status int " + I(r.status)) + Prop("DelfinAnim", "path id 80")) +
                "  child VKPath 80\n    flags 0x12\n    prop VKPath.m_Points vects 0 0 0 0 0 5\n  end\n"));
    VKCamera *cam = Obj<VKCamera>(2);
    cam->m_FarPlane = 50;
    cam->m_CameraFlags = r.camFlags;
    cam->m_WaterLevel = r.camWater;
    VKFog::m_LowerFogEnd = r.lower;
    VKFog::m_UpperFogEnd = r.upper;
    DelfinAnim *d = D();
    d->oldtr = VKVect{-1, -1, -1, 0};
    const float time = d->m_rTime;
    Run(1);
    EXPECT_EQ(d->oldtr.x != -1.0f, r.runs);
    EXPECT_EQ(d->m_rTime != time, r.runs);
  }
  VKFog::m_LowerFogEnd = lower;
  VKFog::m_UpperFogEnd = upper;
}

// A tail walk started by the template ("tailwalk" 1): the dolphin stops
// and turns upright toward the surface point above it, then swims up
// (at its normal top speed) to within 0.5 of it; there it stands on its
// tail: keys 102..133 from 102, the model turned -pi/2 about X and the
// creature +pi/2, its top speed "twmaxspeed"; its goals keep height 0.
TEST_F(Dolphins, TailWalkFromTheTemplate) {
  Start(World(Dolphin(0, -3, 0,
                      Prop("DelfinAnim", "status int 1") + Prop("DelfinAnim", "tailwalk int 1") +
                          Prop("DelfinAnim", "maxspeed real 0.15") + Prop("DelfinAnim", "twmaxspeed real 0.05"))));
  DelfinAnim *d = D();
  TRActor *a = Obj<TRActor>(40);
  EXPECT_EQ(d->gy, 0.0f);
  int f = 0;
  std::vector<int32_t> phases;
  for (; f < 600 && d->tailwalk != 3; f++) {
    if (phases.empty() || phases.back() != d->tailwalk) phases.push_back(d->tailwalk);
    if (d->tailwalk == -1) {
      EXPECT_EQ(a->m_SpeedMax, 0.0f);
    }
    Run(1);
  }
  phases.push_back(d->tailwalk);
  EXPECT_EQ(phases, (std::vector<int32_t>{-1, 1, 3}));
  EXPECT_GT(TRWorldPos(a).y, -1.0f);  // risen from -3 to the surface point
  EXPECT_EQ((int32_t)d->m_nFirst, 102);
  EXPECT_EQ((int32_t)d->m_nLast, 133);
  EXPECT_GT(d->m_rTime, 102.0f);
  EXPECT_LE(d->m_rTime, 102.0f + 6.0f);
  EXPECT_FLOAT_EQ(a->m_SpeedMax, 0.05f);
  float ax = 0, ay = 0, az = 0;
  d->model->mtx.m_Value.GetRotation(ax, ay, az);
  EXPECT_NEAR(ax, -1.570796f, 1e-3f);
  a->mtx.m_Value.GetRotation(ax, ay, az);
  EXPECT_NEAR(ax, 1.570796f, 0.25f);  // then one frame of its own turn
  for (int i = 0; i < 20; i++) {
    Run(1);
    EXPECT_EQ(d->gy, 0.0f);
  }
  EXPECT_EQ(d->tailwalk, 3);
}

// Riding (5): the creature takes the target's world matrix turned half a
// turn about Y, every frame, and keeps out of the obstacle test; a missing
// target leaves it where it is.
TEST_F(Dolphins, RideTakesTheTargetsMatrix) {
  Start(World(Dolphin(8, 0, 0, Prop("DelfinAnim", "status int 5") + Prop("DelfinAnim", "target id 80")) +
              "  child VKBrick 80\n    flags 0x12\n    prop VKBrick.mtx at 5 1 2\n  end\n"));
  DelfinAnim *d = D();
  TRActor *a = Obj<TRActor>(40);
  VKBrick *t = Obj<VKBrick>(80);
  t->mtx.m_Value.YRot(0.3f);
  t->mtx.m_Value.XRot(0.2f);
  t->InvalidatePos(0);
  Run(1);
  VKMatrix want = t->GetAbsMatrix();
  want.YRot(3.14159265f);
  const VKMatrix &got = a->mtx.m_Value;
  const VKVect *g[4] = {&got.vx, &got.vy, &got.vz, &got.t}, *w[4] = {&want.vx, &want.vy, &want.vz, &want.t};
  for (int r = 0; r < 4; r++) {
    EXPECT_NEAR(g[r]->x, w[r]->x, 1e-5f) << r;
    EXPECT_NEAR(g[r]->y, w[r]->y, 1e-5f) << r;
    EXPECT_NEAR(g[r]->z, w[r]->z, 1e-5f) << r;
  }
  EXPECT_EQ(d->kerulFlag, 0);
  // Without its target the creature stays.
  VKBrick::DeleteTree(t);
  Run(2);
  const VKVect at = a->mtx.m_Value.t;
  Run(3);
  EXPECT_TRUE(a->mtx.m_Value.t.x == at.x && a->mtx.m_Value.t.y == at.y && a->mtx.m_Value.t.z == at.z);
}

// Special idle targets ("idleSpecial" 1, "idleProbability" 0, two
// targets): a wandering goal draws r = rand x 200 / 32768 - 100; below the
// probability a second draw picks the target (its position, arrival
// "idleRange", held for "idleSpecCount" goal changes); the goal change
// after it counts that down and takes a box goal with no r drawn.
// Wandering for air: past "getairtime" minutes of frames the goal is 15
// high.
TEST_F(Dolphins, SpecialIdleTargetsAndAir) {
  Start(World(Dolphin(0, -5, 0,
                      Prop("DelfinAnim", "status int 1") + Prop("DelfinAnim", "idleSpecial int 1") +
                          Prop("DelfinAnim", "idleProbability int 0") + Prop("DelfinAnim", "idleTargets ints 81 82") +
                          Prop("DelfinAnim", "idleRange real 2.5") + Prop("DelfinAnim", "idleSpecCount int 1")) +
              "  child VKBrick 81\n    flags 0x12\n    prop VKBrick.mtx at 10 -5 0\n  end\n"
              "  child VKBrick 82\n    flags 0x12\n    prop VKBrick.mtx at -10 -5 0\n  end\n"));
  DelfinAnim *d = D();
  auto next = [](uint32_t x) { return x * 214013u + 2531011u; };
  auto rnd = [](uint32_t x) { return (int32_t)((x >> 16) & 0x7FFF); };
  int specials = 0, boxes = 0;
  for (uint32_t n = 1; n < 40 && (specials < 2 || boxes < 2); n++) {
    const uint32_t seed = n * 0x9E3779B9u;
    SCOPED_TRACE(seed);
    d->idleSpecial = 0;
    __vkrnd = seed;
    const uint32_t w1 = next(seed), w2 = next(w1);
    const float r = (float)rnd(w1) * 200.0f / 32768.0f - 100.0f;
    d->SetGoal();
    if (r < 0) {
      specials++;
      const float x = rnd(w2) % 2 == 0 ? 10.0f : -10.0f;
      EXPECT_EQ(d->gx, x);
      EXPECT_EQ(d->gy, -5.0f);
      EXPECT_EQ(d->epszilon, 2.5f);
      EXPECT_EQ(d->idleSpecial, 1);
      EXPECT_EQ(__vkrnd, w2);
      // The next change: a box goal, y x z drawn, no r.
      d->SetGoal();
      EXPECT_EQ(d->idleSpecial, 0);
      EXPECT_EQ(d->epszilon, 1.5f);
      EXPECT_EQ(__vkrnd, next(next(next(w2))));
    } else {
      boxes++;
      EXPECT_EQ(d->idleSpecial, 0);
      EXPECT_EQ(d->epszilon, 1.5f);
      EXPECT_EQ(__vkrnd, next(next(next(w1))));
    }
  }
  EXPECT_GE(specials, 2);
  EXPECT_GE(boxes, 2);
  // Air: "getairtime" 1, more than 60 x the frame rate frames since the
  // last leap.
  d->props->idleSpecial = 0;
  d->props->getairtime = 1;
  const int32_t minute = (int32_t)(60.0f * vkActFrameRate);
  d->getairCounter = minute;
  d->SetGoal();
  EXPECT_NE(d->gy, 15.0f);
  d->getairCounter = minute + 1;
  d->SetGoal();
  EXPECT_EQ(d->gy, 15.0f);
}

// The talk, step by step. The meeting point is 2.5 ahead of the player
// (its matrix applied to (0, 0, -2.5)) at the player's height; a line from
// the player to it that hits a sensor of group 1 sends 18 with (0, -1, 0),
// else with nothing set. An automatic creature is resident while it talks.
// The obstacle test stops when the point is nearer the player than 1.25 x
// "kerultav". At the point (within 2 x 0.7): the camera draw point shows,
// the dolphin stops; facing the player: the turn rates are cleared and the
// dialogue starts; at its end the draw point, the flags, the obstacle test
// and the approach's frames are back.
TEST_F(Dolphins, TalkStepByStep) {
  struct Row {
    const char *name;
    bool automatic, blocked, drawPoint;
    float kerultav;
    int kerulAfterFirst;
  } rows[] = {
      {"automatic, line blocked", true, true, true, 5.0f, 0},
      {"resident, line open", false, false, false, 1.5f, 1},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    std::string more;
    if (r.blocked)
      more += "  child VKBrick 85\n    flags 0x12\n    prop VKBrick.mtx at 0 0 -1.1\n"
              "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0\n      prop VKPrim.m_SensorGroup int 1\n"
              "      prop VKPrimSphere.r real 0.4\n    end\n  end\n";
    if (r.drawPoint) more += "  child TRCamDrawPoint 86\n    flags 0x12\n    prop TRCamDrawPoint.m_Drawing int 0\n  end\n";
    Start(World(Dolphin(0, 0, -20,
                        Prop("DelfinAnim", "status int 0") + Prop("DelfinAnim", "dialogact int 1") +
                            Prop("DelfinAnim", "camdrawpoint id 86") + Prop("DelfinAnim", "speekWaitCount int 400") +
                            Prop("DelfinAnim", "kerultav real " + N(r.kerultav))) +
                more));
    DelfinAnim *d = D();
    TRActor *a = Obj<TRActor>(40);
    VKBrick *pl = Obj<VKBrick>(10);
    pl->mtx.m_Value.XRot(0.5f);
    pl->InvalidatePos(0);
    if (r.automatic) {
      a->ClrFlag(VKF_RESIDENT);
      a->SetFlag(VKF_AUTOMATIC);
    }
    const int32_t kept = VKF_RESIDENT | VKF_AUTOMATIC, flags = a->m_nFlags & kept;
    TRCamDrawPoint *dp = r.drawPoint ? Obj<TRCamDrawPoint>(86) : nullptr;
    TRSend(a, TRMSG_SONR);
    Messages();
    Run(1);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"'CTL0'", r.blocked ? "18 args 0 -1" : "18 args"}));
    EXPECT_EQ(a->IsOnFlag(VKF_AUTOMATIC), 0);
    EXPECT_NE(a->IsOnFlag(VKF_RESIDENT), 0);
    EXPECT_EQ(d->residentflag, r.automatic ? 1 : 0);
    EXPECT_EQ(d->kerulFlag, r.kerulAfterFirst);
    int f = 0;
    for (; f < 400 && d->status2 == 0; f++) Run(1);
    ASSERT_EQ(d->status2, 1);
    const VKVect q{0, 0, -2.5f * std::cos(0.5f), 0};
    EXPECT_LE((TRWorldPos(a) - q).GetLength(), 1.4f + 1e-4f);
    EXPECT_EQ(a->m_Speed, 0.0f);
    EXPECT_EQ(d->kerulFlag, 0);
    if (dp) {
      EXPECT_EQ((int32_t)dp->m_Drawing, 1);
    }
    for (f = 0; f < 400 && d->status2 == 1; f++) Run(1);
    ASSERT_EQ(d->status2, 2);
    EXPECT_EQ(a->m_roty, 0.0f);
    EXPECT_EQ(a->m_rotx, 0.0f);
    ASSERT_NE(dlgactptr, nullptr);
    EXPECT_EQ(dlgactptr->goodbye, 1);
    EXPECT_EQ(dlgactptr->showtime, 0);
    for (f = 0; f < 400 && d->status == DelfinAnim::TALK; f++) Run(1);
    EXPECT_EQ(d->status, DelfinAnim::STILL);
    EXPECT_EQ(a->m_nFlags & kept, flags);
    EXPECT_EQ(d->residentflag, 0);
    EXPECT_EQ(d->kerulFlag, 1);
    EXPECT_EQ(d->speekWaitCount, 400);
    if (dp) {
      EXPECT_EQ((int32_t)dp->m_Drawing, 0);
    }
  }
}

// The sonar is refused (no talk, no message) while talking, without a
// dialogue actor (0), while the player is invisible or not under the
// user's control, and beyond "speakrange" of the player wherever the two
// are.
TEST_F(Dolphins, SonarRefusals) {
  struct Row {
    const char *name;
    int32_t dialog, status;
    bool invisible, control;
    float range;
    int32_t after;
  } rows[] = {
      {"taken", 1, 1, false, true, 25, DelfinAnim::TALK},
      {"no dialogue actor", 0, 1, false, true, 25, DelfinAnim::IDLE},
      {"the player invisible", 1, 1, true, true, 25, DelfinAnim::IDLE},
      {"the player without control", 1, 1, false, false, 25, DelfinAnim::IDLE},
      {"beyond the range", 1, 1, false, true, 19, DelfinAnim::IDLE},
      {"talking", 1, 8, false, true, 25, DelfinAnim::TALK},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    // The dolphin at (0, 0, -10), the player at (0, 0, 10): 20 apart.
    Start(World(Dolphin(0, 0, -10,
                        Prop("DelfinAnim", "status int " + I(r.status)) +
                            Prop("DelfinAnim", "dialogact int " + I(r.dialog)) +
                            Prop("DelfinAnim", "speakrange real " + N(r.range)))));
    VKBrick *pl = Obj<VKBrick>(10);
    pl->mtx.m_Value.t = VKVect{0, 0, 10, 1};
    pl->InvalidatePos(0);
    Obj<TRActor>(10)->m_Invisible = r.invisible ? 5 : 0;
    if (!r.control) trZuvoAct->m_flags &= ~1ull;
    D()->status2 = 7;
    Messages();
    EXPECT_EQ(TRSend(Obj<VKBrick>(40), TRMSG_SONR), -1);
    EXPECT_EQ(D()->status, r.after);
    const bool taken = r.status != DelfinAnim::TALK && r.after == DelfinAnim::TALK;
    EXPECT_EQ(D()->status2, taken ? 0 : 7);
    EXPECT_EQ(Messages().size(), taken ? 3u : 0u);
    trZuvoAct->m_flags |= 1ull;
  }
}

// "speakspeed": the talk's approach runs at that top speed, and the old
// one comes back when the talk ends.
TEST_F(Dolphins, TalkApproachSpeed) {
  Start(World(Dolphin(8, 0, 0,
                      Prop("DelfinAnim", "status int 1") + Prop("DelfinAnim", "dialogact int 1") +
                          Prop("DelfinAnim", "maxspeed real 0.2") + Prop("DelfinAnim", "speakspeed real 0.05"))));
  DelfinAnim *d = D();
  TRActor *a = Obj<TRActor>(40);
  TRSend(a, TRMSG_SONR);
  Run(1);
  EXPECT_FLOAT_EQ(d->oldspeed, 0.2f);
  EXPECT_FLOAT_EQ(d->maxspeed, 0.05f);
  EXPECT_FLOAT_EQ(a->m_SpeedMax, 0.05f);
  for (int f = 0; f < 900 && d->status == DelfinAnim::TALK; f++) Run(1);
  EXPECT_EQ(d->status, DelfinAnim::IDLE);
  EXPECT_FLOAT_EQ(d->maxspeed, 0.2f);
  EXPECT_FLOAT_EQ(a->m_SpeedMax, 0.2f);
  EXPECT_EQ(d->oldspeed, -1.0f);
}

// Path goals: random path points (3) take the point rand modulo the
// count, a closed path (2) starts again at point 0, each goal the point
// through the path's world matrix. The interface: SetMaxSpeed gives the
// old top speed back; SetNothing stops the dolphin in the slow range.
// Leaving the escort puts the normal limits back. A carried object sits at
// the midpoint of bones 12 and 14.
TEST_F(Dolphins, PathGoalsInterfaceAndTheMouthsPlace) {
  Start(World(Dolphin(0, 0, 0, Prop("DelfinAnim", "status int 3") + Prop("DelfinAnim", "path id 80")) +
              "  child VKPath 80\n    flags 0x12\n    prop VKBrick.mtx at 1 2 3\n"
              "    prop VKPath.m_Points vects 0 0 0 0 0 4 4 0 4 4 0 0 8 0 0\n"
              "    prop VKPath.m_bClosed int 1\n  end\n"
              "  child TRModel 60\n    flags 0x12\n    prop VKModel.m_3dModelID resource GMDL \"pearl\" \"\"\n  end\n"));
  DelfinAnim *d = D();
  const float pts[5][3] = {{0, 0, 0}, {0, 0, 4}, {4, 0, 4}, {4, 0, 0}, {8, 0, 0}};
  for (uint32_t seed : {5u, 77u, 1234u}) {
    __vkrnd = seed;
    const int32_t i = (int32_t)(((seed * 214013u + 2531011u) >> 16) & 0x7FFF) % 5;
    d->SetGoal();
    EXPECT_EQ(d->pathPoint, i);
    EXPECT_FLOAT_EQ(d->gx, 1 + pts[i][0]);
    EXPECT_FLOAT_EQ(d->gy, 2 + pts[i][1]);
    EXPECT_FLOAT_EQ(d->gz, 3 + pts[i][2]);
  }
  d->status = DelfinAnim::PATH;
  d->pathPoint = 3;
  d->SetGoal();
  EXPECT_EQ(d->pathPoint, 4);
  d->SetGoal();
  EXPECT_EQ(d->pathPoint, 0);
  EXPECT_EQ(d->status, DelfinAnim::PATH);
  EXPECT_FLOAT_EQ(d->gz, 3);
  // The interface.
  TRActor *a = Obj<TRActor>(40);
  EXPECT_FLOAT_EQ(d->SetMaxSpeed(0.4f), 0.2f);
  EXPECT_FLOAT_EQ(a->m_SpeedMax, 0.4f);
  EXPECT_FLOAT_EQ(d->SetMaxSpeed(0.3f), 0.4f);
  a->m_Speed = 0.1f;
  d->m_nFirst = 38;
  d->m_nLast = 69;
  d->m_rTime = 50;
  d->SetNothing();
  EXPECT_EQ(d->status, DelfinAnim::STILL);
  EXPECT_EQ(d->maxspeed, 0.0f);
  EXPECT_EQ(a->m_Speed, 0.0f);
  EXPECT_EQ((int32_t)d->m_nFirst, 6);
  EXPECT_EQ(d->m_rTime, 15.0f);
  // The escort's limits go when it ends.
  d->status = DelfinAnim::ESCORT;
  Run(1);
  EXPECT_EQ(d->wasfollow, 1);
  EXPECT_FLOAT_EQ(d->maxfordY, 0.2f * 40);
  EXPECT_EQ(d->moveFlag & 2, 0);
  d->status = DelfinAnim::STILL;
  Run(1);
  EXPECT_EQ(d->wasfollow, 0);
  EXPECT_FLOAT_EQ(d->maxfordY, 0.2f);
  EXPECT_FLOAT_EQ(d->maxspeed, 0.2f);
  EXPECT_EQ(d->moveFlag & 2, 2);
  // The mouth.
  d->SetInMouth(Obj<VKModel>(60), 0);
  Run(1);
  VKSkeletonModel *m = d->model;
  const VKVect a12 = m->m_pBones[12].m_mGlobal.t, a14 = m->m_pBones[14].m_mGlobal.t;
  const VKVect &t = Obj<VKModel>(60)->mtx.m_Value.t;
  EXPECT_NEAR(t.x, (a12.x + a14.x) * 0.5f, 1e-5f);
  EXPECT_NEAR(t.y, (a12.y + a14.y) * 0.5f, 1e-5f);
  EXPECT_NEAR(t.z, (a12.z + a14.z) * 0.5f, 1e-5f);
  EXPECT_EQ(Obj<VKModel>(60)->GetParent(), m);
}

// --- the animation ---------------------------------------------------------------------------

// The swim range follows the speed across "speedchange" (0.2, "maxspeed"
// 0.5): down to it or below from above, the key moves back 32 (key 0 to
// 6), the range 6..37 from key time 15; above it from at or below, the key
// moves on 32 (0 to 38), 38..69 from 50. Speeds are clamped to "maxspeed"
// and "minspeed" first; while tail-walking only the speed is kept.
TEST_F(Dolphins, SwimRangeSwitchInSetSpeed) {
  Start(World(Dolphin(8, 0, 0, Prop("DelfinAnim", "maxspeed real 0.5") + Prop("DelfinAnim", "minspeed real -0.2"))));
  DelfinAnim *d = D();
  VKSkeletonModel *m = d->model;
  ASSERT_NE(m, nullptr);
  struct Row {
    float v;
    int32_t keyBefore;
    float speed;  // kept
    int32_t first, last;
    float time;
    int32_t key;
  } rows[] = {
      {0.1f, 10, 0.1f, 6, 37, 15, 10},    {0.3f, 10, 0.3f, 38, 69, 50, 42},  {0.4f, 42, 0.4f, 38, 69, 50, 42},
      {0.1f, 42, 0.1f, 6, 37, 15, 10},    {0.3f, 0, 0.3f, 38, 69, 50, 38},   {0.2f, 0, 0.2f, 6, 37, 15, 6},
      {0.9f, 12, 0.5f, 38, 69, 50, 44},   {-1.0f, 44, -0.2f, 6, 37, 15, 12}, {0.2f, 12, 0.2f, 6, 37, 15, 12},
      {0.2001f, 12, 0.2001f, 38, 69, 50, 44},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.v);
    m->m_npKey2 = r.keyBefore;
    d->m_rTime = -1;  // marks an unchanged key time
    const int32_t first = d->m_nFirst, last = d->m_nLast;
    d->SetSpeed(r.v);
    EXPECT_FLOAT_EQ(d->speed, r.speed);
    EXPECT_EQ(m->m_npKey2, r.key);
    EXPECT_EQ((int32_t)d->m_nFirst, r.first);
    EXPECT_EQ((int32_t)d->m_nLast, r.last);
    if (first != r.first || last != r.last)
      EXPECT_EQ(d->m_rTime, r.time);
    else
      EXPECT_EQ(d->m_rTime, -1.0f);
  }
  // Tail-walking: the speed only.
  d->tailwalk = 3;
  m->m_npKey2 = 12;
  d->SetSpeed(0.1f);
  EXPECT_FLOAT_EQ(d->speed, 0.1f);
  EXPECT_EQ(m->m_npKey2, 12);
  EXPECT_EQ((int32_t)d->m_nFirst, 38);
  d->tailwalk = 0;
  d->SetSpeed(0.1f);  // the same side: nothing but the speed
  EXPECT_EQ((int32_t)d->m_nFirst, 38);
  d->speed = 0.3f;
  d->SetSpeed(0.1f);
  EXPECT_EQ((int32_t)d->m_nFirst, 6);
  // In a frame: the owner's speed is taken over, and the new range's key
  // time steps on by its animation speed (0.3 x 10).
  d->m_rTime = 20;
  Obj<TRActor>(40)->m_Speed = 0.3f;
  Run(1);
  EXPECT_EQ((int32_t)d->m_nFirst, 38);
  EXPECT_FLOAT_EQ(d->m_rTime, 53);
}

// The key time: the animation speed is the owner's speed x 10 within 0.2
// .. 6; the time steps by it (not while airborne) and wraps by the range's
// length past either end, counting a positive loop down; on the last loop
// it stops at the end it passed; a range given backwards is turned round;
// with the loop at 0 no step runs at all.
TEST_F(Dolphins, KeyTimeStepping) {
  Start(World(Dolphin(8, 0, 0, "")));
  DelfinAnim *d = D();
  TRActor *a = Obj<TRActor>(40);
  struct Row {
    const char *name;
    float speed;
    int32_t first, last, loop;
    float time;
    int air;
    float rSpeed, timeAfter;
    int32_t loopAfter;
  } rows[] = {
      {"slowest", 0.01f, 6, 37, -1, 10, 0, 0.2f, 10.2f, -1},
      {"speed", 0.3f, 6, 37, -1, 10, 0, 3, 13, -1},
      {"fastest", 1.0f, 6, 37, -1, 10, 0, 6, 16, -1},
      {"wraps", 0.3f, 6, 37, -1, 36, 0, 3, 7, -1},
      {"wraps, loops left", 0.3f, 6, 37, 2, 36, 0, 3, 7, 1},
      {"last loop", 0.3f, 6, 37, 1, 36, 0, 3, 37, 0},
      {"below the range", 0.01f, 6, 37, -1, 3, 0, 0.2f, 35.2f, -1},
      {"below, last loop", 0.01f, 6, 37, 1, 3, 0, 0.2f, 6, 0},
      {"airborne", 0.3f, 6, 37, -1, 10, 1, 3, 10, -1},
      {"onto the end", 0.3f, 6, 37, -1, 35, 0, 3, 6, -1},
      {"short of the end", 0.3f, 6, 37, -1, 33, 0, 3, 36, -1},
      {"onto the start", 0.05f, 6, 37, -1, 5.5f, 0, 0.5f, 6, -1},
      {"backwards range", 0.3f, 37, 6, -1, 10, 0, 3, 13, -1},
      {"stopped", 0.3f, 6, 37, 0, 10, 0, -1, 10, 0},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    a->m_Speed = r.speed;
    d->m_nFirst = r.first;
    d->m_nLast = r.last;
    d->m_nLoop = r.loop;
    d->m_rTime = r.time;
    d->m_rSpeed = -1;
    d->airstatus = r.air;
    Run(1);
    EXPECT_FLOAT_EQ(d->m_rSpeed, r.rSpeed);
    EXPECT_NEAR(d->m_rTime, r.timeAfter, 1e-5f);
    EXPECT_EQ((int32_t)d->m_nLoop, r.loopAfter);
    EXPECT_EQ((int32_t)d->m_nFirst, std::min(r.first, r.last));
    d->airstatus = 0;
  }
  // The pose stays at 37 once the loops are spent.
  d->m_nFirst = 6;
  d->m_nLast = 37;
  d->m_nLoop = 1;
  d->m_rTime = 36;
  Run(2);
  EXPECT_EQ(d->m_rTime, 37.0f);
}

// The bends: every bone's rotation moves from key 0 toward key 1 by the
// heading rate over maxfordY, then toward key 2 (key 3 airborne) by the
// size of the pitch rate over "maxford" (none at a pitch rate of 0), from
// the pose of the key time; none while tail-walking. Carrying, the jaw
// bone 12 is turned by (-0.0647, 0, 0) on the left.
TEST_F(Dolphins, BendsAndJaw) {
  Start(World(Dolphin(8, 0, 0, "") + "  child TRModel 60\n    flags 0x12\n"
                                     "    prop VKModel.m_3dModelID resource GMDL \"pearl\" \"\"\n  end\n"));
  DelfinAnim *d = D();
  TRActor *a = Obj<TRActor>(40);
  VKSkeletonModel *m = d->model;
  ASSERT_GT(m->m_nBoneNum, 12);
  struct Row {
    const char *name;
    float roty, rotx, maxfordY;
    int air, tailwalk;
    bool carry;
  } rows[] = {
      {"still", 0, 0, 0.2f, 0, 0, false},         {"turn", 0.1f, 0, 0.2f, 0, 0, false},
      {"turn back", -0.05f, 0, 0.2f, 0, 0, false}, {"escort turn", 0.4f, 0, 8.0f, 0, 0, false},
      {"climb", 0, 0.1f, 0.2f, 0, 0, false},      {"dive", 0, -0.1f, 0.2f, 0, 0, false},
      {"airborne", 0, 0.1f, 0.2f, 1, 0, false},   {"airborne dive", 0, -0.1f, 0.2f, 1, 0, false},
      {"both", 0.1f, 0.05f, 0.2f, 0, 0, false},
      {"tail walk", 0.1f, 0.1f, 0.2f, 0, 3, false}, {"carrying", 0.1f, 0, 0.2f, 0, 0, true},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    if (r.carry) d->SetInMouth(Obj<VKModel>(60), 0);
    a->m_Speed = 0;
    a->m_roty = r.roty;
    a->m_rotx = r.rotx;
    d->maxfordY = r.maxfordY;
    d->airstatus = r.air;
    d->tailwalk = r.tailwalk;
    d->m_nFirst = 6;
    d->m_nLast = 37;
    d->m_nLoop = -1;
    d->m_rTime = 10;
    Run(1);
    ASSERT_FLOAT_EQ(a->m_roty, r.roty);
    std::vector<VKQuaternion> got;
    for (int32_t i = 0; i < m->m_nBoneNum; i++) got.push_back(m->m_pBones[i].m_qLocal);
    m->InterpolateTime(6, 37, d->m_rTime);
    for (int32_t i = 0; i < m->m_nBoneNum; i++) {
      VKBone &b = m->m_pBones[i];
      VKQuaternion q = b.m_qLocal;
      if (b.m_pData && r.tailwalk == 0) {
        q = vu0_quat_interpolate(b.m_pData->Rot(0), b.m_pData->Rot(1), q, r.roty / r.maxfordY);
        if (r.rotx != 0)
          q = vu0_quat_interpolate(b.m_pData->Rot(0), b.m_pData->Rot(r.air ? 3 : 2), q, std::fabs(r.rotx) / 0.2f);
      }
      if (r.carry && i == 12) q = VKQuaternion{-0.0647f, 0, 0, std::sqrt(1.0f - 0.0647f * 0.0647f)} * q;
      EXPECT_NEAR(got[(size_t)i].x, q.x, 1e-5f) << i;
      EXPECT_NEAR(got[(size_t)i].y, q.y, 1e-5f) << i;
      EXPECT_NEAR(got[(size_t)i].z, q.z, 1e-5f) << i;
      EXPECT_NEAR(got[(size_t)i].w, q.w, 1e-5f) << i;
    }
    d->airstatus = 0;
    d->tailwalk = 0;
    // The skin update leaves the bone matrices and the mesh of the pose.
    std::vector<VKMatrix> global;
    for (int32_t i = 0; i < m->m_nBoneNum; i++) global.push_back(m->m_pBones[i].m_mGlobal);
    Run(1);
    for (int32_t i = 0; i < m->m_nBoneNum; i++) global[(size_t)i] = m->m_pBones[i].m_mGlobal;
    VKMesh *mesh = m->GetMesh();
    ASSERT_TRUE(mesh && mesh->m_nNumVert > 0);
    const std::vector<VKVect> skin(mesh->m_pVertPos, mesh->m_pVertPos + mesh->m_nNumVert);
    m->SetMatrices();
    m->SetVertices();
    for (int32_t i = 0; i < mesh->m_nNumVert; i++)
      ASSERT_LT((skin[(size_t)i] - mesh->m_pVertPos[i]).GetLength(), 1e-5f) << i;
    for (int32_t i = 0; i < m->m_nBoneNum; i++)
      EXPECT_LT((m->m_pBones[i].m_mGlobal.t - global[(size_t)i].t).GetLength() +
                    std::fabs(m->m_pBones[i].m_mGlobal.vz * global[(size_t)i].vz - 1.0f),
                1e-5f)
          << i;
  }
}

// The imitation's pose: from the first animation step of imitation step 3
// the dolphin's bones take the player's bone rotations as they were
// "zuvodelay" frames before; while the recording fills, those of its first
// frame.
TEST_F(Dolphins, ImitationReplaysThePlayersPose) {
  Start(World(Dolphin(3, 0, 0,
                      Prop("DelfinAnim", "status int 6") + Prop("DelfinAnim", "waitCount int 1") +
                          Prop("DelfinAnim", "zuvodelay int 3"))));
  DelfinAnim *d = D();
  VKSkeletonModel *m = d->model, *pl = Obj<VKSkeletonModel>(12);
  ASSERT_TRUE(m && pl);
  const int32_t n = std::min(m->m_nBoneNum, pl->m_nBoneNum);
  ASSERT_GT(n, 3);
  auto pose = [](int g, int32_t i) {
    VKQuaternion q;
    q.FromRot(0.01f * (float)i, 0.02f * (float)g, 0);
    return q;
  };
  int g0 = -1, checked = 0;
  for (int g = 0; g < 60; g++) {
    for (int32_t i = 0; i < n; i++) pl->m_pBones[i].m_qLocal = pose(g, i);
    const int status2 = d->status2;
    Run(1);
    if (g0 < 0) {
      if (!d->bonesFlag) continue;
      g0 = g;
      EXPECT_EQ(status2, 3);
    }
    const int from = g - g0 < 3 ? g0 : g - 3;
    for (int32_t i = 0; i < n; i++) {
      const VKQuaternion &q = m->m_pBones[i].m_qLocal, w = pose(from, i);
      ASSERT_NEAR(std::fabs(q.x * w.x + q.y * w.y + q.z * w.z + q.w * w.w), 1.0f, 1e-5f) << g << " bone " << i;
    }
    checked++;
  }
  EXPECT_GT(checked, 10);
}

// The three splashes and what each hands the splash act (the player's
// prototypes 71, 73, 75): the take-off (at the owner, at the water level;
// the last frame's motion with its height negated; the owner's Z row; fin
// bone 19 turned by the owner and flattened, 0.05, that plus (0.01, 0,
// 0.01), 0.05), the dive (the motion; minus the Z row; 0.8 and 0.9 of the
// flattened Z row, 0.32 and 0.4; (0.01, 0, 0.01) for a Z row that is
// nearly upright) and the tail-walk splash (the model's parent, at the
// water level plus a draw of 0.09; the motion scaled by the height above
// the water, its height -0.4 of its length; minus the parent's Z row, 0.1
// and -0.3 of it flattened, 0.32 and 0.4).
TEST_F(Dolphins, SplashPayloads) {
  std::string protos;
  for (int id : {70, 72, 74})
    protos += "  child VKBrick " + I(id) + "\n    flags 0x110\n    act VKTestSplash " + I(id + 1) + "\n    end\n  end\n";
  Start(World(Dolphin(2, -3, 1, "") + protos));
  DelfinAnim *d = D();
  TRActor *a = Obj<TRActor>(40);
  trZuvoAct->m_pSplish = VKHandleOf(Obj<VKAct>(71));
  trZuvoAct->m_pSplash = VKHandleOf(Obj<VKAct>(73));
  trZuvoAct->m_pSplishTW = VKHandleOf(Obj<VKAct>(75));
  auto splash = [this](std::vector<float> &v) {
    trace += Grab();
    const size_t at = trace.find("splash ");
    if (at == std::string::npos) return false;
    v.assign(17, 0.0f);
    int id = 0;
    const int n = std::sscanf(trace.c_str() + at,
                              "splash %d at %f %f %f speed %f %f %f normal %f %f %f circle1 %f %f %f r1 %f circle2 %f "
                              "%f %f r2 %f",
                              &id, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10],
                              &v[11], &v[12], &v[13], &v[14], &v[15], &v[16]);
    trace.erase(0, trace.find('\n', at) + 1);
    return n == 18;
  };
  auto near3 = [](const std::vector<float> &v, size_t i, const VKVect &w) {
    return std::fabs(v[i] - w.x) < 2e-4f && std::fabs(v[i + 1] - w.y) < 2e-4f && std::fabs(v[i + 2] - w.z) < 2e-4f;
  };
  // The owner turned, then moved between two frames; at the surface.
  a->mtx.m_Value.MakeIdentity();
  a->mtx.m_Value.YRot(0.5f);
  a->mtx.m_Value.t = VKVect{2, -3, 1, 1};
  a->InvalidatePos(0);
  Run(1);
  a->mtx.m_Value.t = VKVect{2.5f, -2.75f, 1.5f, 1};
  a->InvalidatePos(0);
  a->m_depth = 0.25f;
  trace.clear();
  Run(1);
  ASSERT_EQ(d->airstatus, 1);
  std::vector<float> v;
  ASSERT_TRUE(splash(v));
  const VKMatrix &lm = a->mtx.m_Value;
  const float water = -2.75f - 0.25f;
  VKVect o;
  lm.Trf3x3(d->model->m_pBones[19].m_mGlobal.t, o);
  o.y = 0;
  EXPECT_TRUE(near3(v, 0, VKVect{2.5f, water, 1.5f, 0}));
  EXPECT_TRUE(near3(v, 3, VKVect{0.5f, -0.25f, 0.5f, 0}));
  EXPECT_TRUE(near3(v, 6, lm.vz));
  EXPECT_TRUE(near3(v, 9, o));
  EXPECT_NEAR(v[12], 0.05f, 1e-6f);
  EXPECT_TRUE(near3(v, 13, o + VKVect{0.01f, 0, 0.01f, 0}));
  EXPECT_NEAR(v[16], 0.05f, 1e-6f);
  EXPECT_FALSE(splash(v));
  // The dive, moved again; then one nearly upright.
  for (const bool upright : {false, true}) {
    SCOPED_TRACE(upright);
    if (upright) {
      a->m_depth = 0.25f;
      Run(1);
      ASSERT_EQ(d->airstatus, 1);
      a->mtx.m_Value.MakeIdentity();
      a->mtx.m_Value.XRot(-1.5707963f);
      trace.clear();
    }
    a->mtx.m_Value.t = VKVect{3, -3.25f, 2.5f, 1};
    a->InvalidatePos(0);
    a->m_depth = -0.5f;
    const VKVect R = d->oldtr;
    Run(1);
    ASSERT_EQ(d->airstatus, 0);
    ASSERT_TRUE(splash(v));
    VKVect h = lm.vz;
    h.y = 0;
    if (h.x * h.x + h.z * h.z < 0.0002f) h = VKVect{0.01f, 0, 0.01f, 0};
    EXPECT_TRUE(near3(v, 0, VKVect{3, -3.25f + 0.5f, 2.5f, 0}));
    EXPECT_TRUE(near3(v, 3, VKVect{3, -3.25f, 2.5f, 0} - R));
    EXPECT_TRUE(near3(v, 6, -lm.vz));
    EXPECT_TRUE(near3(v, 9, h * 0.8f));
    EXPECT_NEAR(v[12], 0.32f, 1e-6f);
    EXPECT_TRUE(near3(v, 13, h * 0.9f));
    EXPECT_NEAR(v[16], 0.4f, 1e-6f);
  }
  // Tail-walking (every seventh frame, the first on the second): the
  // splash of the model's parent (the owner), which stands.
  a->mtx.m_Value.MakeIdentity();
  a->mtx.m_Value.YRot(-0.8f);
  a->mtx.m_Value.t = VKVect{1, 0.5f, 1, 1};
  a->InvalidatePos(0);
  a->m_depth = 0.75f;
  d->tailwalk = 3;
  d->twspalshcount = 0;
  Run(1);
  trace.clear();
  __vkrnd = 777;
  Run(1);
  ASSERT_TRUE(splash(v));
  const VKMatrix &w = a->GetAbsMatrix();
  const float r = (float)((777u * 214013u + 2531011u) >> 16 & 0x7FFF) * 0.09f / 32768.0f;
  EXPECT_TRUE(near3(v, 0, VKVect{1, 0.5f - 0.75f + r, 1, 0}));
  EXPECT_TRUE(near3(v, 3, VKVect{0, 0, 0, 0}));
  EXPECT_TRUE(near3(v, 6, -w.vz));
  VKVect a1 = w.vz * 0.1f, b1 = w.vz * -0.3f;
  a1.y = b1.y = 0;
  EXPECT_TRUE(near3(v, 9, a1));
  EXPECT_NEAR(v[12], 0.32f, 1e-6f);
  EXPECT_TRUE(near3(v, 13, b1));
  EXPECT_NEAR(v[16], 0.4f, 1e-6f);
  Run(6);
  EXPECT_FALSE(splash(v));
  Run(1);
  EXPECT_TRUE(splash(v));
}

// --- the motion-driven dolphin ----------------------------------------------------------------

class DolphinMtx : public Dolphins {
 protected:
  // Water up to y 0; the moved brick 70 with the skeleton model 71 and
  // DelfinMtx 72 (its splashes from the prototypes 74 and 76).
  void StartMtx(const std::string &more = "", const std::string &first = "") {
    Start(World(first + "  child TREnvirDef 30\n    flags 0x12\n    prop VKBrick.mtx at 0 0 0\n"
                "    prop TREnvirDef.m_Range real 500\n  end\n"
                "  child VKBrick 70\n    flags 0x12\n    prop VKBrick.mtx at 0 -5 0\n"
                "    child VKSkeletonModel 71\n      flags 0x12\n"
                "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
                "      prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n"
                "      act DelfinMtx 72\n        flags 0x2\n" +
                Prop("DelfinMtx", "animacio int 1", 8) + Prop("DelfinMtx", "m_idSplash id 74", 8) +
                Prop("DelfinMtx", "m_idSplashTW id 76", 8) + "      end\n    end\n  end\n"
                "  child VKBrick 73\n    flags 0x112\n    act VKTestWatch 74\n    end\n  end\n"
                "  child VKBrick 75\n    flags 0x112\n    act VKTestWatch 76\n    end\n  end\n" + more));
  }
  DelfinMtx *M() { return Obj<DelfinMtx>(72); }
  void MoveTo(float y, float z) {
    VKBrick *b = Obj<VKBrick>(70);
    b->mtx.m_Value.t.y = y;
    b->mtx.m_Value.t.z = z;
    b->InvalidatePos(0);
    Frame();
  }
};

// One surface splash per crossing of the surface (up with the motion
// reversed, down as measured), none while staying on one side; the swim
// pose weight follows the speed.
TEST_F(DolphinMtx, SplashesPerSurfaceCrossing) {
  StartMtx();
  trace.clear();
  const float ys[] = {-4, -3, -2, -1, 0.5f, 1.5f, 2, 1, -0.5f, -2, -3, 0.5f};
  float z = 0;
  for (float y : ys) MoveTo(y, z += 0.5f);
  trace += Grab();
  EXPECT_EQ(testutil::count_of(trace, "DelfinMtx 72 surface splash, up"), 2) << trace;
  EXPECT_EQ(testutil::count_of(trace, "DelfinMtx 72 surface splash, down"), 1);
  // A parent that stands: v = 0, the swim weight 0.6 times the air factor.
  MoveTo(-3, z);
  MoveTo(-3, z);
  EXPECT_EQ(M()->m_nAnim1, 1);
  EXPECT_NEAR(M()->m_rEase1, 0.6f * M()->m_rAirSwim, 1e-6);
}

// The switch act waits until its target has been active in this and the
// previous frame; a one-shot animation fades in and out and triggers its
// object once; a fourth free slot is the last one.
TEST_F(DolphinMtx, SwitchActAndOneShots) {
  // The switch act comes first in the tree: in the first frame its target
  // is on but has not been through a frame yet.
  StartMtx("", "  child VKBrick 80\n    flags 0x12\n    act DelfinMtxChangeAnim 81\n      flags 0x2\n" +
                   Prop("DelfinMtxChangeAnim", "task int 1") + Prop("DelfinMtxChangeAnim", "animacio int 3") +
                   Prop("DelfinMtxChangeAnim", "first int 40") + Prop("DelfinMtxChangeAnim", "last int 59") +
                   Prop("DelfinMtxChangeAnim", "fade int 5") + Prop("DelfinMtxChangeAnim", "onfinish id 82") +
                   Prop("DelfinMtxChangeAnim", "action id 72") + "    end\n    act VKTestWatch 82\n    end\n"
                   "    act DelfinMtxChangeAnim 83\n" + Prop("DelfinMtxChangeAnim", "animacio int 2") +
                   Prop("DelfinMtxChangeAnim", "fade int 0") + Prop("DelfinMtxChangeAnim", "action id 72") +
                   "    end\n  end\n");
  EXPECT_TRUE(Obj<VKAct>(81)->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(M()->m_nAddAnim[0], 0);
  Frame();
  EXPECT_FALSE(Obj<VKAct>(81)->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(M()->m_nAddAnim[0], 3);
  int finished = 0;
  for (int f = 0; f < 25; f++) {
    Frame();
    if (Obj<VKAct>(82)->IsOnFlag(VKF_ACTIVE)) {
      finished++;
      Obj<VKAct>(82)->Deactivate(1);
    }
  }
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(M()->m_nAddAnim[0], 0);
  // A change with no fade: the old animation is gone after one frame.
  Obj<VKAct>(83)->Activate(1);
  Frame();
  EXPECT_EQ(M()->m_nAnim1, 2);
  EXPECT_EQ(M()->m_rAnim2Rate, 0.0f);
  // Four slots, then a refusal.
  for (int i = 0; i < 4; i++) EXPECT_NE(M()->AddAnimation(0, 10, 1, 1, 0), 0);
  EXPECT_EQ(M()->AddAnimation(0, 10, 1, 1, 0), 0);
}

}  // namespace dolphin_test
}  // namespace
