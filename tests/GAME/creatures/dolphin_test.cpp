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
#include "GAME/core/gamemsg.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/giftshell.h"
#include "GAME/creatures/vollctrl.h"
#include "GAME/dialog/dialog.h"
#include "GAME/gametest.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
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
  Run(29);
  EXPECT_EQ(D()->GetInMouth(), Obj<VKModel>(60));
  Run(1);
  EXPECT_EQ(D()->GetInMouth(), nullptr);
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
