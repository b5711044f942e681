// The chute's and the heart's spitters, the amoebas, the heart boss, its
// shield, heartbeat and the camera shake: the range rings, the launch and
// bubble frames, the push, the amoeba's carry, drift, burst and poisoning,
// the heart's strikes, fibrillation, recovery and end sequence, and that
// the random parts repeat run to run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "GAME/core/gamemsg.h"
#include "GAME/gametest.h"
#include "GAME/levels/heart/pchute.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkcamera.h"
#include "VK/vkcoli.h"
#include "VK/vkdmorph.h"
#include "VK/vkgame.h"
#include "VK/vkmodel.h"
#include "platform/ee/trace.h"
#include "support/testutil.h"

namespace {
namespace pchute_test {

namespace {

std::string I(int v) { return std::to_string(v); }
std::string N(float v) { return std::to_string(v); }

std::string Brick(int id, float x, float y, float z, const std::string &inside = "") {
  return "  child VKBrick " + I(id) + "\n    flags 0x12\n    prop VKBrick.mtx at " + N(x) + " " + N(y) + " " + N(z) +
         "\n" + inside + "  end\n";
}

// An amoeba act of the pool (inactive) with its amoeba brick `id + 1`.
std::string Amoeba(int id, const std::string &props = "") {
  return "    act PChuteAmoeba " + I(id) + "\n      prop PChuteAmoeba.m_AmoebaID id " + I(id + 1) +
         "\n      prop PChuteAmoeba.m_OxigenID id " + I(id + 2) + "\n      prop PChuteAmoeba.m_OxigenBubbleBrick id 60" +
         "\n      prop PChuteAmoeba.m_BummBrickID id 61\n" + props + "    end\n";
}

// The player 10 (stand-in 11) at p; the mouth 20 and the bubble 22 at the
// origin, the destination 21 at (0, 0, 10); the pool 30 with amoebas 31
// and 35 (their bricks 32/33, 36/37); the release and burst effect bricks
// 60 and 61; the spitter's morph 41 on the brick 40; then `rest`.
std::string Chamber(float px, float py, float pz, const std::string &rest, const std::string &amoebaProps = "",
                    const std::string &playerProps = "") {
  return std::string(kWorld).substr(0, std::string(kWorld).size() - 4) +
         "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at " + N(px) + " " + N(py) + " " + N(pz) +
         "\n    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 4\n" + playerProps +
         "    end\n  end\n" + Brick(20, 0, 0, 0) + Brick(21, 0, 0, 10) +
         Brick(22, 0, 0, 0, MarkAct(23, "bubble")) + "  child VKBrick 30\n    flags 0x12\n" +
         Amoeba(31, amoebaProps) + Amoeba(35, amoebaProps) + "  end\n" + Brick(32, 0, 0, 0) + Brick(33, 0, 0, 0) +
         Brick(36, 0, 0, 0) + Brick(37, 0, 0, 0) + Brick(60, 0, 0, 0, MarkAct(62, "release")) +
         Brick(61, 0, 0, 0) + "  child VKBrick 40\n    flags 0x12\n    act VKDiffMorph 41\n      flags 0x2\n"
         "    end\n  end\n" + rest + "end\n";
}

std::string ChuteSpitter(const std::string &more = "") {
  return "  child VKBrick 50\n    flags 0x12\n    act PChutePoe 51\n"
         "      prop PChutePoe.m_MorphActionID id 41\n      prop PChutePoe.m_PosID id 20\n"
         "      prop PChutePoe.m_DestID id 21\n      prop PChutePoe.m_BubbleID id 22\n"
         "      prop PChutePoe.m_ContainerID id 30\n" + more + "    end\n  end\n";
}

std::string HeartSpitter(const std::string &more = "") {
  return "  child VKBrick 52\n    flags 0x12\n    act PHeartPoe 53\n"
         "      prop PHeartPoe.m_AnimID id 41\n      prop PHeartPoe.m_PosID id 20\n"
         "      prop PHeartPoe.m_DestID id 21\n      prop PHeartPoe.m_BubbleID id 22\n"
         "      prop PHeartPoe.m_ContainerID id 30\n" + more + "    end\n  end\n";
}

class HeartChamber : public TracedGame {
 protected:
  std::string trace;
  // The level started and its first frame run (the acts come up in it).
  void Start(const std::string &text) {
    PlayNext(text);
    Frame();
  }
  VKAct *A(int id) { return Obj<VKAct>(id); }
  VKBrick *B(int id) { return Obj<VKBrick>(id); }
  bool Active(int id) { return A(id) && A(id)->IsOnFlag(VKF_ACTIVE); }
  void Frames(int n) {
    for (int i = 0; i < n; i++) Frame();
  }
  std::string All() {
    trace += Take();
    return trace;
  }
  // The lines of the trace that hold `what`.
  std::vector<std::string> Lines(const std::string &what) {
    std::vector<std::string> out;
    const std::string all = All();
    size_t at = 0;
    while (at < all.size()) {
      size_t end = all.find('\n', at);
      if (end == std::string::npos) end = all.size();
      std::string line = all.substr(at, end - at);
      if (line.find(what) != std::string::npos) out.push_back(line);
      at = end + 1;
    }
    return out;
  }
  void Collide(VKAct *act, int32_t group, VKBrick *other = nullptr) {
    VKColiInfo ci;
    ci.common_group = group;
    ci.attack.brick = other;
    ci.other = &ci.attack;
    ci.my = &ci.sensor;
    act->OnAutoCollision(&ci, 1);
  }
};

}  // namespace

// The range rings are strict: the chute's 50 .. 200 around the bubble
// brick, the heart's 10 .. 180 around the mouth; in range the morph plays
// sequence 0 and the act runs, out of range it rests (1) and ends at once.
TEST_F(HeartChamber, SpitterRangeRings) {
  struct Case {
    bool heart;
    float x, y;
    bool spits;
  } cases[] = {{false, 5, 5, false}, {false, 8, 0, true},  {false, 14, 0, true}, {false, 10, 10, false},
               {true, 1, 3, false},  {true, 2, 3, true},   {true, 13, 0, true},  {true, 12, 6, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.y) + (c.heart ? " heart" : " chute"));
    Start(Chamber(c.x, c.y, 0, c.heart ? HeartSpitter() : ChuteSpitter()));
    const int id = c.heart ? 53 : 51;
    A(id)->Activate(1);
    EXPECT_EQ(Active(id), c.spits);
    EXPECT_EQ((int)Obj<VKDiffMorph>(41)->m_Sequence, c.spits ? 0 : 1);
  }
}

// The heart's spitter spits at a poison level equal to its highest, not
// above it, and not while a movie plays.
TEST_F(HeartChamber, HeartSpitterPoisonAndMovie) {
  struct Case {
    float poison;
    bool movie, spits;
  } cases[] = {{15.0f, false, true}, {15.5f, false, false}, {0.0f, true, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.poison);
    Start(Chamber(8, 0, 0, HeartSpitter("      prop PHeartPoe.m_Poison id 70\n") + Brick(70, 0, c.poison, 0)));
    if (c.movie) vkGame.m_nFlags |= VKGAME_MOVIE;
    A(53)->Activate(1);
    vkGame.m_nFlags &= ~VKGAME_MOVIE;
    EXPECT_EQ(Active(53), c.spits);
  }
}

// The chute's spitter launches the first free amoeba in its 35th frame
// (the heart's in its 28th), the bubble effect starts 5 frames later, and
// the spitter ends in frame 100 (the heart's in frame 50). With every
// amoeba busy nothing is launched.
TEST_F(HeartChamber, SpitterLaunchBubbleAndEndFrames) {
  struct Case {
    bool heart;
    int launch, bubble, end;
  } cases[] = {{false, 35, 40, 100}, {true, 28, 33, 50}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.heart ? "heart" : "chute");
    Start(Chamber(8, 0, 0, c.heart ? HeartSpitter() : ChuteSpitter()));
    // The mouth off the origin, so that the amoeba's start shows where it is.
    B(20)->mtx.m_Value.t = VKVect{0, 1.5f, -2, 1};
    B(20)->InvalidatePos(0);
    A(31)->Activate(1);  // the first of the pool is busy
    const int id = c.heart ? 53 : 51;
    A(id)->Activate(1);
    Marked("bubble");
    Frames(c.launch - 1);
    EXPECT_FALSE(Active(35));
    Frame();
    EXPECT_TRUE(Active(35));
    const VKVect from = Obj<PChuteAmoeba>(35)->startpos, to = Obj<PChuteAmoeba>(35)->endpos;
    EXPECT_EQ(from.y, 1.5f);
    EXPECT_EQ(from.z, -2.0f);
    EXPECT_EQ(to.y, 0.0f);
    EXPECT_EQ(to.z, 10.0f);
    Frames(c.bubble - c.launch - 1);
    EXPECT_FALSE(Marked("bubble"));
    Frame();
    EXPECT_TRUE(Marked("bubble"));
    Frames(c.end - c.bubble - 1);
    EXPECT_TRUE(Active(id));
    Frame();
    EXPECT_FALSE(Active(id));
    // The next spit finds the whole pool busy (or the amoeba still flying).
    for (int a : {31, 35}) {
      A(a)->Activate(1);
      Obj<PChuteAmoeba>(a)->status = 0;  // busy and still
    }
    A(id)->Activate(1);
    Frames(c.launch);
    EXPECT_EQ(Lines("launched").size(), 1u);
    trace.clear();
  }
}

// The chute's push at the bubble frame: toward the destination and away
// from the mouth, 5 / d^2 capped at 0.5, sent as a current after 5% fade,
// fading 5% a frame until its squared length is at most 0.0001.
TEST_F(HeartChamber, ChuteSpitterPushFades) {
  Start(Chamber(0, 0, 8, ChuteSpitter()));
  A(51)->Activate(1);
  Frames(39);
  EXPECT_TRUE(Lines("player message 'CURR'").empty());
  Frame();
  std::vector<std::string> curr = Lines("player message 'CURR'");
  ASSERT_EQ(curr.size(), 1u);
  EXPECT_NE(curr[0].find("'CURR' args 0 0 0.0742188"), std::string::npos) << curr[0];
  // Sent while 0.078125 * 0.95^(k - 1) > 0.01, k = 1 .. 41: then the push stops.
  Frames(60);
  EXPECT_EQ(Lines("player message 'CURR'").size(), 41u);
  EXPECT_FALSE(Active(51));
}

// A plain amoeba: carried by its bubble until the bubble has slowed under
// 0.01 (41 frames from a launch speed of 0.7), then it drifts from a random
// phase, bursts when its count reaches the lifetime, and ends 16 frames
// after the burst. Its bursts repeat exactly from run to run.
TEST_F(HeartChamber, AmoebaCarryDriftBurstRepeats) {
  std::vector<std::string> runs[2];
  for (auto &run : runs) {
    Start(Chamber(100, 0, 0, ""));
    auto *a = Obj<PChuteAmoeba>(31);
    a->startpos = VKVect{0, 0, 0, 0};
    a->endpos = VKVect{0, 0, 10, 0};
    a->Activate(1);
    Frames(40);
    EXPECT_EQ(a->status, PChuteAmoeba::CARRIED);
    EXPECT_FALSE(Marked("release"));
    Frame();
    EXPECT_EQ(a->status, PChuteAmoeba::DRIFTING);
    EXPECT_TRUE(Marked("release"));
    EXPECT_EQ(B(33)->mtx.m_Value.t.x, 1000.0f);  // the bubble is parked
    const int phase = a->counter;
    EXPECT_GE(phase, 0);
    EXPECT_LT(phase, 360);
    const int drift = phase >= 299 ? 1 : 300 - phase;
    Frames(drift - 1);
    EXPECT_EQ(a->status, PChuteAmoeba::DRIFTING);
    Frame();
    EXPECT_EQ(a->status, PChuteAmoeba::BURSTING);
    Frames(16);
    EXPECT_TRUE(a->IsOnFlag(VKF_ACTIVE));
    Frame();
    EXPECT_FALSE(a->IsOnFlag(VKF_ACTIVE));
    EXPECT_EQ(B(32)->mtx.m_Value.t.x, 1000.0f);
    run = Lines("bursts at");
    ASSERT_EQ(run.size(), 1u);
    trace.clear();
  }
  EXPECT_EQ(runs[0], runs[1]);
}

// The carried amoeba's path: the bubble's speed 0.7 shrinks by 10% a frame
// and its lift 0.05 grows by 0.1% a frame, the amoeba and the bubble move
// by their sum, and the bubble lets go in the 41st frame (squared speed
// below 0.0001) where the release brick is put. Drifting, the amoeba sinks
// 0.03 a frame on a spiral of 3 degrees a frame whose step grows by 0.001
// up to m_Amp, and homes in 0.1 a frame, level, on a player within a
// squared distance of 3.
TEST_F(HeartChamber, AmoebaCarryAndDriftSteps) {
  Start(Chamber(100, 0, 0, ""));
  auto *a = Obj<PChuteAmoeba>(31);
  a->startpos = VKVect{0, 0, 0, 0};
  a->endpos = VKVect{0, 0, 10, 0};
  a->Activate(1);
  auto at = [&](int id) { return B(id)->mtx.m_Value.t; };
  auto near = [](const VKVect &g, const VKVect &w, float eps) {
    return std::fabs(g.x - w.x) < eps && std::fabs(g.y - w.y) < eps && std::fabs(g.z - w.z) < eps;
  };
  VKVect want{0, 0, 0, 0};
  float speed = 0.7f, lift = 0.05f;
  for (int k = 1; k <= 41; k++) {
    speed *= 0.9f;
    lift *= 1.001f;
    want = want + VKVect{0, lift, speed, 0};
    Frame();
    if (k < 41) {
      ASSERT_EQ(a->status, PChuteAmoeba::CARRIED) << k;
      EXPECT_TRUE(near(at(33), want, 1e-4f)) << k << " " << at(33).y << " " << at(33).z;
      EXPECT_TRUE(near(at(32), want, 1e-4f)) << k;
    }
  }
  ASSERT_EQ(a->status, PChuteAmoeba::DRIFTING);
  EXPECT_TRUE(near(at(60), want, 1e-4f)) << at(60).y << " " << at(60).z;
  EXPECT_FLOAT_EQ(a->a_amp, 0.0f);
  a->counter = 10;  // the drawn phase, set far from the life time
  // The spiral, then the homing.
  struct Step {
    float px;  // the player this far along x from the amoeba (0: far away)
    bool homes;
  };
  std::vector<Step> steps(40, Step{0, false});
  steps.push_back({1.58f, true});   // squared 2.5
  steps.push_back({1.87f, false});  // squared 3.5
  for (size_t j = 0; j < steps.size(); j++) {
    const VKVect A0 = at(32);
    VKVect P{100, 0, 0, 0};
    if (steps[j].px != 0) {
      P = VKVect{A0.x + steps[j].px, A0.y, A0.z, 0};
      B(10)->mtx.m_Value.t = VKVect{P.x, P.y, P.z, 1};
      B(10)->InvalidatePos(0);
    }
    const float amp = a->a_amp;
    const int c = a->counter + 1;
    Frame();
    ASSERT_EQ(a->status, PChuteAmoeba::DRIFTING) << j;
    const float rad = 3.0f * (float)c * 0.017453292f;
    VKVect w = A0 + VKVect{std::sin(rad) * amp, -0.03f, std::cos(rad) * amp, 0};
    if (steps[j].homes) {
      VKVect d = P - w;
      d.w = 0;
      d.Normalize();
      w = w + VKVect{d.x * 0.1f, 0, d.z * 0.1f, 0};
    }
    EXPECT_TRUE(near(at(32), w, 2e-4f)) << j << " counter " << c << " amp " << amp;
    EXPECT_NEAR(a->a_amp, amp < 0.03f ? amp + 0.001f : amp, 1e-6f) << j;
  }
  EXPECT_NEAR(a->a_amp, 0.03f, 0.0011f);
}

// Contact with the player bursts the amoeba and costs 0.6, unless the
// player charges; a sonar hit moves only a drifting poison amoeba, and its
// push fades by 5% a frame; any other contact bursts it.
TEST_F(HeartChamber, AmoebaContactsAndSonar) {
  struct Case {
    int type, status;
    int32_t group;
    bool charging;
    int after;  // the status after the contact
    bool damage, pushed;
  } cases[] = {
      {0, PChuteAmoeba::DRIFTING, 0x10, false, PChuteAmoeba::BURSTING, true, false},
      {0, PChuteAmoeba::DRIFTING, 0x10, true, PChuteAmoeba::BURSTING, false, false},
      {0, PChuteAmoeba::DRIFTING, 0x20, false, PChuteAmoeba::DRIFTING, false, false},
      {1, PChuteAmoeba::CARRIED, 0x20, false, PChuteAmoeba::CARRIED, false, false},
      {1, PChuteAmoeba::DRIFTING, 0x20, false, PChuteAmoeba::DRIFTING, false, true},
      {1, PChuteAmoeba::CARRIED, 0x1, false, PChuteAmoeba::BURSTING, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.group));
    Start(Chamber(0, 0, 8, "", "      prop PChuteAmoeba.m_AmoebaType int " + I(c.type) + "\n"));
    auto *a = Obj<PChuteAmoeba>(31);
    a->startpos = VKVect{0, 0, 0, 0};
    a->endpos = VKVect{0, 0, 10, 0};
    a->Activate(1);
    a->status = c.status;
    trZuvoAct->m_nState = c.charging ? DS_CHARGE : DS_SWIM;
    Take();
    Collide(a, c.group);
    EXPECT_EQ(a->status, c.after);
    EXPECT_EQ(Take().find("'DAMG' args 0.6") != std::string::npos, c.damage);
    if (c.pushed) {
      EXPECT_NEAR(a->aramlas.z, -0.5f, 1e-6f);  // away from the player at z 8
      Frame();
      EXPECT_NEAR(a->aramlas.z, -0.475f, 1e-6f);
    } else {
      EXPECT_EQ(a->aramlas.GetLength2(), 0.0f);
    }
  }
}

// A poisoning amoeba raises the poison brick 31 times, by m_PoisonUp
// shrinking 5% a frame, and ends after the 31st.
TEST_F(HeartChamber, AmoebaPoisonsTheHeart) {
  Start(Chamber(100, 0, 0, Brick(70, 0, 0, 0),
                   "      prop PChuteAmoeba.m_AmoebaType int 1\n      prop PChuteAmoeba.m_HeartPoison id 70\n"
                   "      prop PChuteAmoeba.m_PoisonUp real 0.1\n"));
  auto *a = Obj<PChuteAmoeba>(31);
  a->Activate(1);
  a->status = PChuteAmoeba::POISONING;
  a->counter = 0;
  float expect = 0, step = 0.1f;
  for (int i = 0; i < 31; i++) {
    EXPECT_TRUE(a->IsOnFlag(VKF_ACTIVE));
    Frame();
    expect += step;
    step *= 0.95f;
  }
  EXPECT_FALSE(a->IsOnFlag(VKF_ACTIVE));
  EXPECT_NEAR(B(70)->mtx.m_Value.t.y, expect, 1e-5f);
  EXPECT_NEAR(expect, 0.1f * (1 - std::pow(0.95f, 31.0f)) / 0.05f, 1e-4f);
}

// --- the heart --------------------------------------------------------------------------

namespace {

// The heart 80 (act 81) with its beat morph 83 on the old model 82, the
// beat acts 84..86, the spitter morphs 87..89, the poison 70, the level's
// camera 3 (the one in use), the end camera 90, the charge reward acts 91,
// 92, the load act 95 and the restore act 97 (marks); `more` adds props.
std::string HeartLevel(int energy, int fibrillation, const std::string &more = "") {
  std::string acts;
  for (int id = 84; id <= 89; id++) acts += "    act VKDiffMorph " + I(id) + "\n      flags 0x2\n    end\n";
  return Brick(70, 0, 20, 0) + "  child VKCamera 3\n    flags 0x12\n  end\n  child VKCamera 90\n    flags 0x12\n  end\n" +
         "  child VKBrick 82\n    flags 0x12\n    act VKDiffMorph 83\n      flags 0x2\n    end\n" + acts +
         "  end\n" + Brick(94, 0, 0, 0, MarkAct(91, "reward1") + MarkAct(92, "reward2") + MarkAct(95, "load") +
                                         MarkAct(96, "lastexplosion") + MarkAct(97, "restore")) +
         "  child VKBrick 80\n    flags 0x12\n    act PHeartExplosion 81\n      flags 0x2\n"
         "      prop PHeartExplosion.m_Energy int " + I(energy) + "\n      prop PHeartExplosion.m_FibrillationTime int " +
         I(fibrillation) +
         "\n      prop PHeartExplosion.m_OldModel1 id 82\n      prop PHeartExplosion.m_SpeedUp1 id 84\n"
         "      prop PHeartExplosion.m_SpeedUp2 id 85\n      prop PHeartExplosion.m_SpeedUp3 id 86\n"
         "      prop PHeartExplosion.m_PoeAct1 id 87\n      prop PHeartExplosion.m_PoeAct2 id 88\n"
         "      prop PHeartExplosion.m_PoeAct3 id 89\n      prop PHeartExplosion.m_Poison id 70\n"
         "      prop PHeartExplosion.m_EndCamera id 90\n      prop PHeartExplosion.m_LoadAction id 95\n"
         "      prop PHeartExplosion.m_LastExplosion id 96\n"
         "      prop PHeartExplosion.m_DamageActions ints 91 92\n" + more + "    end\n  end\n";
}

}  // namespace

// Ten strikes, each fibrillation ended by a charge: a damage act fires at
// each charge, the heart dies, takes the camera, stops the player and
// runs its end sequence; the load is requested at end frame 180.
TEST_F(HeartChamber, TenChargedStrikesEndTheHeart) {
  Start(Chamber(100, 0, 0, HeartLevel(10, 30)));
  auto *h = Obj<PHeartExplosion>(81);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->energycounter, 10);
  ASSERT_EQ(vkGame.GetActiveCamera(), Obj<VKCamera>(3));
  for (int strike = 1; strike <= 10; strike++) {
    SCOPED_TRACE(strike);
    Collide(h, 0x400);
    EXPECT_EQ(h->energycounter, 10 - strike);
    if (strike == 10) break;
    EXPECT_EQ(h->status, PHeartExplosion::STRUCK);
    Frame();  // the beat phase is 0: fibrillation
    EXPECT_EQ(h->status, PHeartExplosion::FIBRILLATING);
    EXPECT_FALSE(Active(84));
    trZuvoAct->m_nState = DS_CHARGE;
    Collide(h, 0x10);
    trZuvoAct->m_nState = DS_SWIM;
    EXPECT_EQ(h->status, PHeartExplosion::RECOVERING);
    // The first damage act that is not running starts (the mark ends at once).
    EXPECT_TRUE(Marked("reward1"));
    EXPECT_FALSE(Marked("reward2"));
    Frame();
    EXPECT_EQ(h->status, PHeartExplosion::CALM);
    EXPECT_TRUE(Active(84));
  }
  EXPECT_EQ(h->status, PHeartExplosion::DYING);
  EXPECT_TRUE(Marked("lastexplosion"));
  // The end camera is in use and the camera that was is switched off.
  EXPECT_EQ(vkGame.GetActiveCamera(), Obj<VKCamera>(90));
  EXPECT_FALSE(B(3)->IsOnFlag(VKF_ACTIVE));
  const std::string stop = All();
  EXPECT_NE(stop.find("player message 'CTL0'"), std::string::npos);
  EXPECT_NE(stop.find("player message 'STOP'"), std::string::npos);
  Frame();
  EXPECT_EQ(h->status, PHeartExplosion::ENDING);
  EXPECT_EQ(h->endcounter, 1);
  Frames(178);
  EXPECT_FALSE(Marked("load"));
  Frame();
  EXPECT_TRUE(Marked("load"));
  std::vector<std::string> ends = Lines("end frame");
  ASSERT_EQ(ends.size(), 6u);
  const char *expect[] = {"end frame 20 ", "end frame 30 ", "end frame 42 ", "end frame 50 ", "end frame 150 ",
                          "end frame 180 "};
  for (int i = 0; i < 6; i++) EXPECT_NE(ends[(size_t)i].find(expect[i]), std::string::npos) << ends[(size_t)i];
  // The poison drained 0.5 a frame for 180 frames.
  EXPECT_NEAR(B(70)->mtx.m_Value.t.y, 20.0f - 90.0f, 1e-3f);
}

// Fibrillation without a charge: a touch speeds the beat up by 0.2 and
// does not end it; a second strike only restarts its time; when it runs
// out the heart gets its unit back.
TEST_F(HeartChamber, UnchargedFibrillationRecovers) {
  Start(Chamber(100, 0, 0, HeartLevel(10, 5)));
  auto *h = Obj<PHeartExplosion>(81);
  Collide(h, 0x400);
  Frame();
  ASSERT_EQ(h->status, PHeartExplosion::FIBRILLATING);
  const float speed = Obj<VKDiffMorph>(84)->m_Speed;
  Collide(h, 0x10);
  EXPECT_EQ(h->status, PHeartExplosion::FIBRILLATING);
  EXPECT_NEAR((float)Obj<VKDiffMorph>(84)->m_Speed, speed + 0.2f, 1e-6f);
  Frames(2);
  Collide(h, 0x400);  // restarts the 5 frames, costs nothing
  EXPECT_EQ(h->energycounter, 9);
  EXPECT_EQ(h->fibcounter, 5);
  Frames(4);
  EXPECT_EQ(h->status, PHeartExplosion::FIBRILLATING);
  Frame();
  EXPECT_EQ(h->status, PHeartExplosion::CALM);
  EXPECT_EQ(h->energycounter, 10);
}

// The strike that leaves no energy ends the heart only while the player
// lives: with the player dead the heart is struck as by any strike, keeps
// the camera in use, and fibrillates and recovers its unit.
TEST_F(HeartChamber, LastStrikeNeedsALivingPlayer) {
  for (int dead : {0, 1}) {
    SCOPED_TRACE(dead);
    trace.clear();
    Start(Chamber(100, 0, 0, HeartLevel(1, 2)));
    auto *h = Obj<PHeartExplosion>(81);
    trZuvoAct->m_Dead = dead;
    Collide(h, 0x400);
    EXPECT_EQ(h->energycounter, 0);
    EXPECT_EQ(h->status, dead ? PHeartExplosion::STRUCK : PHeartExplosion::DYING);
    EXPECT_EQ(vkGame.GetActiveCamera(), Obj<VKCamera>(dead ? 3 : 90));
    EXPECT_EQ(B(3)->IsOnFlag(VKF_ACTIVE) != 0, dead != 0);
    EXPECT_EQ(Marked("lastexplosion"), !dead);
    EXPECT_EQ(Lines("player message 'CTL0'").size(), dead ? 0u : 1u);
    if (!dead) continue;
    Frames(3);  // fibrillating for 2 frames, then the unit comes back
    EXPECT_EQ(h->status, PHeartExplosion::CALM);
    EXPECT_EQ(h->energycounter, 1);
  }
}

// After a checkpoint restore (through the frame loop) the heart has its
// full energy and is calm again: the beat acts 1 and 3 and the spitters
// beat at speed 1 and run, beat act 2 stands at speed 1, the restore act
// starts; whatever the strikes and touches had left.
TEST_F(HeartChamber, RestoreGivesTheHeartBackItsEnergyAndBeat) {
  Start(Chamber(100, 0, 0, HeartLevel(10, 30, "      prop PHeartExplosion.m_OnRestoreAct id 97\n")));
  auto *h = Obj<PHeartExplosion>(81);
  Collide(h, 0x400);
  Frame();
  ASSERT_EQ(h->status, PHeartExplosion::FIBRILLATING);
  Collide(h, 0x10);  // a touch speeds the beat up
  ASSERT_EQ(h->energycounter, 9);
  // Beat acts without animation data end themselves in their next frame
  // unless frozen: frozen, they show what the restore switches on and off.
  for (int id = 84; id <= 89; id++) {
    Obj<VKDiffMorph>(id)->m_Freeze = 1;
    Obj<VKDiffMorph>(id)->m_Speed = 1.5f;
  }
  A(85)->Activate(1);
  Frame();
  ASSERT_TRUE(Active(85));
  ASSERT_FALSE(Active(84));
  EXPECT_FALSE(Marked("restore"));
  vkGame.DelayedOnRestore();
  Frame();
  EXPECT_EQ(h->energycounter, 10);
  EXPECT_EQ(h->status, PHeartExplosion::CALM);
  for (int id : {84, 86, 87, 88, 89}) {
    EXPECT_TRUE(Active(id)) << id;
    EXPECT_EQ((float)Obj<VKDiffMorph>(id)->m_Speed, 1.0f) << id;
  }
  EXPECT_FALSE(Active(85));
  EXPECT_EQ((float)Obj<VKDiffMorph>(85)->m_Speed, 1.0f);
  EXPECT_TRUE(Marked("restore"));
  // Calm again: the next strike costs a unit and is struck as usual.
  Collide(h, 0x400);
  EXPECT_EQ(h->energycounter, 9);
  EXPECT_EQ(h->status, PHeartExplosion::STRUCK);
}

// The rumble words: 20 strike frames with a shrinking toward 2, drawn
// from the program's generator, equal in two runs of the same level.
TEST_F(HeartChamber, StrikeRumbleRepeats) {
  std::vector<std::string> runs[2];
  for (auto &run : runs) {
    Start(Chamber(100, 0, 0, HeartLevel(10, 0) + "  child KXTrembo 99\n    flags 0x12\n  end\n"));
    Collide(Obj<PHeartExplosion>(81), 0x400);
    Frames(25);
    for (const std::string &l : Lines("heart 81 rumble")) run.push_back(l);
    EXPECT_EQ(Lines("request 31").size(), run.size());  // each reached the accessory brick
    trace.clear();
  }
  // One fibrillation frame (time 0) and 20 strike frames.
  ASSERT_EQ(runs[0].size(), 21u);
  EXPECT_EQ(runs[0], runs[1]);
  EXPECT_NE(runs[0].back().find("rumble 2 "), std::string::npos) << runs[0].back();
}

namespace {

// The heart's effects: a sound bank whose "amoeba" sound brick 117 the
// strikes play; the marks 101 (boom), 102 (end camera shake), 103 (end
// movie), 104 (strike camera shake), 105 (touch) on brick 119; the damage
// mark brick 116 (its first act the mark 107); the new pieces 110
// (explosion), 111 (piece 1, at y 5), 112 (piece 2, a model) and the
// backdrop 114, all off; the old piece 113, on; the fibrillation brick 115,
// off; the act 106 that end frame 30 switches off; the striking amoeba 120
// at (7, 8, 9).
const char kHeartSounds[] = "soundbank heart\n  sound s synth ping seconds 0.05\nend\nsfx amoeba heart s\n";
std::string HeartEffectBricks() {
  auto off = [](const char *cls, int id, const char *at = "0 0 0") {
    return std::string("  child ") + cls + " " + I(id) + "\n    flags 0x10\n    prop VKBrick.mtx at " + at + "\n  end\n";
  };
  return "  child VKSound 117\n    flags 0x12\n    prop VKSound.m_SfxID resource GSFX \"amoeba\" \"\"\n"
         "    prop VKSound.m_Range real 1000\n  end\n" +
         Brick(119, 0, 0, 0, MarkAct(101, "boom") + MarkAct(102, "camend") + MarkAct(103, "movie") +
                                 MarkAct(104, "camstrike") + MarkAct(105, "touch")) +
         Brick(116, 0, 0, 0, MarkAct(107, "dmgmark")) + off("VKBrick", 110) + off("VKBrick", 111, "0 5 0") +
         off("VKModel", 112) + Brick(113, 0, 0, 0) + off("VKBrick", 114) + off("VKBrick", 115) +
         "  child VKBrick 118\n    flags 0x12\n    act VKAct 106\n      flags 0x2\n    end\n  end\n" +
         Brick(120, 7, 8, 9);
}
const char kHeartEffectProps[] =
    "      prop PHeartExplosion.m_BoomAction1 id 101\n      prop PHeartExplosion.m_CameraExplodeActEnd id 102\n"
    "      prop PHeartExplosion.m_EndMovieAction id 103\n      prop PHeartExplosion.m_CameraExplodeAct id 104\n"
    "      prop PHeartExplosion.m_HeartDamageAction id 105\n      prop PHeartExplosion.m_HeartDamageBrick id 116\n"
    "      prop PHeartExplosion.m_AmoebaSoundID id 117\n      prop PHeartExplosion.m_NewExplosion id 110\n"
    "      prop PHeartExplosion.m_NewModel1 id 111\n      prop PHeartExplosion.m_NewModel2 id 112\n"
    "      prop PHeartExplosion.m_OldModel2 id 113\n      prop PHeartExplosion.m_BlackBack id 114\n"
    "      prop PHeartExplosion.m_HeartFibrillationBrick id 115\n      prop PHeartExplosion.m_Act1 id 106\n";

class HeartEffects : public HeartChamber {
 protected:
  VoiceNameLog voices;
  VKSoundSystem *saved = nullptr;
  void SetUp() override {
    HeartChamber::SetUp();
    saved = vkSoundSystem;
    vkSoundSystem = &voices;
  }
  void TearDown() override {
    vkSoundSystem = saved;
    HeartChamber::TearDown();
  }
  int Plays() {
    int n = 0;
    for (const std::string &l : voices.Take()) n += l.rfind("play amoeba", 0) == 0;
    return n;
  }
  void StartHeart(int energy, int fibrillation) {
    Start(std::string(kHeartSounds) + Chamber(100, 0, 0, HeartLevel(energy, fibrillation, kHeartEffectProps) + HeartEffectBricks()));
    // Frozen and running, the beat acts show what the heart switches on
    // and off.
    for (int id = 84; id <= 89; id++) {
      Obj<VKDiffMorph>(id)->m_Freeze = 1;
      A(id)->Activate(1);
    }
  }
  bool On(int id) { return B(id)->IsOnFlag(VKF_ACTIVE) != 0; }
};

}  // namespace

// A strike: the strike shake, the sound, the damage mark moved to the
// striking amoeba and started. The beat phase back at 0: the six morphs
// stop and the fibrillation brick comes on; a touch without a charge
// starts the touch act (other groups do nothing, and nothing but 0x400
// strikes). Each fibrillation frame's rumble draws a in 2..4
// and b in 5..9; at its end the morphs run again and the brick goes off.
// At the activation the new piece 2 is fully opaque.
TEST_F(HeartEffects, StrikeAndFibrillation) {
  StartHeart(10, 120);
  auto *h = Obj<PHeartExplosion>(81);
  EXPECT_EQ(Obj<VKModel>(112)->m_ModelAlpha, 1.0f);
  EXPECT_EQ(h->fibcounter, 0);
  Plays();
  // Contacts without the amoeba's group 0x400 strike nothing.
  for (int32_t group : {0x10, 0x01, 0x3ff}) Collide(h, group, B(120));
  EXPECT_EQ(h->status, PHeartExplosion::CALM);
  EXPECT_EQ(h->energycounter, 10);
  EXPECT_FALSE(Marked("camstrike"));
  EXPECT_FALSE(Marked("touch"));
  Collide(h, 0x400, B(120));
  EXPECT_TRUE(Marked("camstrike"));
  EXPECT_TRUE(Marked("dmgmark"));
  EXPECT_EQ(Plays(), 1);
  const VKVect m = B(116)->mtx.m_Value.t;
  EXPECT_EQ(m.x, 7.0f);
  EXPECT_EQ(m.y, 8.0f);
  EXPECT_EQ(m.z, 9.0f);
  EXPECT_FALSE(On(115));
  Frame();
  ASSERT_EQ(h->status, PHeartExplosion::FIBRILLATING);
  for (int id = 84; id <= 89; id++) EXPECT_FALSE(Active(id)) << id;
  EXPECT_TRUE(On(115));
  for (int32_t group : {0x01, 0x20}) Collide(h, group);
  EXPECT_FALSE(Marked("touch"));
  Collide(h, 0x10);
  EXPECT_TRUE(Marked("touch"));
  Frames(24);  // the strike rumble is over
  // Strike and fibrillation rumbles alike draw b in 5..9; the strike's a
  // stays within 2..11 (puru 20 at most).
  for (const std::string &l : Lines("heart 81 rumble ")) {
    int a = 0, b = 0;
    ASSERT_EQ(std::sscanf(l.c_str() + l.find("rumble ") + 7, "%d %d", &a, &b), 2) << l;
    EXPECT_GE(a, 2) << l;
    EXPECT_LE(a, 11) << l;
    EXPECT_GE(b, 5) << l;
    EXPECT_LE(b, 9) << l;
  }
  trace.clear();
  Take();
  Frames(90);
  std::set<int> as, bs;
  for (const std::string &l : Lines("heart 81 rumble ")) {
    int a = 0, b = 0;
    ASSERT_EQ(std::sscanf(l.c_str() + l.find("rumble ") + 7, "%d %d", &a, &b), 2) << l;
    as.insert(a);
    bs.insert(b);
  }
  EXPECT_EQ(as, (std::set<int>{2, 3, 4}));
  EXPECT_EQ(bs, (std::set<int>{5, 6, 7, 8, 9}));
  ASSERT_EQ(h->status, PHeartExplosion::FIBRILLATING);
  Frames(6);
  ASSERT_EQ(h->status, PHeartExplosion::CALM);
  for (int id = 84; id <= 89; id++) EXPECT_TRUE(Active(id)) << id;
  EXPECT_FALSE(On(115));
}

// A struck heart starts fibrillating only when its beat is back at phase
// 0 or 1 (the integer part): 1.5 does, 2 and 3.9 keep it waiting.
TEST_F(HeartEffects, FibrillationWaitsForTheBeatsFirstPhases) {
  struct Case {
    float phase;
    int status;
  } cases[] = {{0.0f, PHeartExplosion::FIBRILLATING}, {1.5f, PHeartExplosion::FIBRILLATING},
               {2.0f, PHeartExplosion::STRUCK},       {3.9f, PHeartExplosion::STRUCK}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.phase);
    StartHeart(10, 30);
    auto *beat = Obj<VKDiffMorph>(83);
    beat->m_Freeze = 1;
    beat->m_ActPhase = c.phase;
    auto *h = Obj<PHeartExplosion>(81);
    Collide(h, 0x400, B(120));
    Frame();
    EXPECT_EQ(h->status, c.status);
  }
}

// The end sequence frame by frame (the killing strike stops the spitters'
// looping): the boom at end frame 20, the end shake
// at 30 and 50, the strike sound at 30, 42 and 50, the movie at 150, the
// load at 180; at 30 the new pieces come on, the old ones go off and
// hidden, the act 106 stops; piece 1 sinks 0.1 a frame from 42; from 151
// the backdrop is on and its transparency falls 0.05 a frame to 0.
TEST_F(HeartEffects, EndSequenceFrameByFrame) {
  StartHeart(1, 2);
  auto *h = Obj<PHeartExplosion>(81);
  for (int id = 84; id <= 89; id++) Obj<VKDiffMorph>(id)->m_Cyclic = 1;
  Collide(h, 0x400, B(120));
  ASSERT_EQ(h->status, PHeartExplosion::DYING);
  // The spitters stop looping; the beat keeps on.
  for (int id = 84; id <= 89; id++) EXPECT_EQ((int)Obj<VKDiffMorph>(id)->m_Cyclic, id >= 87 ? 0 : 1) << id;
  Plays();
  for (int e = 1; e <= 181; e++) {
    SCOPED_TRACE(e);
    Frame();
    ASSERT_EQ(h->endcounter, e);
    EXPECT_EQ(Marked("boom"), e == 20);
    EXPECT_EQ(Marked("camend"), e == 30 || e == 50);
    EXPECT_EQ(Marked("movie"), e == 150);
    EXPECT_EQ(Marked("load"), e == 180);
    EXPECT_EQ(Plays(), e == 30 || e == 42 || e == 50 ? 1 : 0);
    for (int id : {110, 111, 112}) EXPECT_EQ(On(id), e >= 30) << id;
    for (int id : {82, 113}) {
      EXPECT_EQ(On(id), e < 30) << id;
      EXPECT_EQ(B(id)->IsOnFlag(VKF_HIDDEN) != 0, e >= 30) << id;
    }
    EXPECT_EQ(Active(106), e < 30);
    EXPECT_NEAR(B(111)->mtx.m_Value.t.y, e < 42 ? 5.0f : 5.0f - 0.1f * (float)(e - 41), 1e-4f);
    EXPECT_EQ(On(114), e >= 151);
    EXPECT_NEAR(h->backtransp, e < 151 ? 1.0f : std::fmax(1.0f - 0.05f * (float)(e - 150), 0.0f), 1e-5f);
  }
  EXPECT_EQ(h->backtransp, 0.0f);
}

// --- shield, heartbeat, shake -----------------------------------------------------------

// A touch shows the shield for 11 frames and pushes the player away from
// it for up to 40 frames; a second touch starts both again.
TEST_F(HeartChamber, ShieldFlashesAndPushes) {
  Start(Chamber(0, 0, 4, "  child VKBrick 75\n    flags 0x112\n    act PHeartShield 76\n      flags 0x2\n"
                            "      prop PHeartShield.m_Strength real 1\n    end\n  end\n"));
  auto *s = Obj<PHeartShield>(76);
  Collide(s, 0x10);
  Frame();
  EXPECT_FALSE(B(75)->IsOnFlag(VKF_HIDDEN));
  std::vector<std::string> curr = Lines("player message 'CURR'");
  ASSERT_EQ(curr.size(), 1u);
  EXPECT_NE(curr[0].find("'CURR' args 0 0 0.95"), std::string::npos) << curr[0];
  Frames(9);
  EXPECT_FALSE(B(75)->IsOnFlag(VKF_HIDDEN));
  Frame();  // the 11th frame of the show hides it
  EXPECT_TRUE(B(75)->IsOnFlag(VKF_HIDDEN));
  Frames(5);
  Collide(s, 0x10);
  Frames(10);
  EXPECT_FALSE(B(75)->IsOnFlag(VKF_HIDDEN));
  Frame();
  EXPECT_TRUE(B(75)->IsOnFlag(VKF_HIDDEN));
  Frames(100);
  EXPECT_EQ(Lines("player message 'CURR'").size(), 16u + 40u);
}

// The shake: the first frame moves nothing, the offsets add up frame by
// frame with amplitudes falling to 0, and the act ends after m_Phases
// frames; with the defaults all three axes drift positive. A shake of no
// frames is refused.
TEST_F(HeartChamber, CameraShake) {
  Start(Chamber(100, 0, 0, "  child VKBrick 77\n    flags 0x12\n    act PCameraExplosion 78\n    end\n  end\n"
                              "  child VKBrick 79\n    flags 0x12\n    act PCameraExplosion 98\n"
                              "      prop PCameraExplosion.m_Phases int 0\n    end\n  end\n"));
  A(78)->Activate(1);
  Frame();
  EXPECT_EQ(B(77)->mtx.m_Value.t.x, 0.0f);
  float x = 0;
  for (int f = 1; f < 60; f++) {
    Frame();
    x += PDegreeSin((float)f) * (float)(60 - f) / 60.0f;
  }
  EXPECT_FALSE(Active(78));
  EXPECT_NEAR(B(77)->mtx.m_Value.t.x, x, 1e-4f);
  EXPECT_GT(B(77)->mtx.m_Value.t.y, 0.0f);
  A(98)->Activate(1);
  EXPECT_FALSE(Active(98));
  EXPECT_NE(All().find("PCameraExplosion 98: a shake of no frames"), std::string::npos);
}

// The heartbeat: the second half 10 frames after the first, then the act
// ends; activating it while it runs changes nothing.
TEST_F(HeartChamber, HeartbeatHalves) {
  Start(Chamber(100, 0, 0, "  child VKBrick 73\n    flags 0x12\n    act PHeartSound 74\n    end\n  end\n"));
  A(74)->Activate(1);
  Frames(5);
  A(74)->Activate(1);
  EXPECT_EQ(Obj<PHeartSound>(74)->counter, 5);
  Frames(4);
  EXPECT_TRUE(Active(74));
  Frame();
  EXPECT_FALSE(Active(74));
}

}  // namespace pchute_test
}  // namespace
