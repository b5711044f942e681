// The chute: the egg dropper (six eggs through five levels and back into
// the container: falling 0.2 a frame, landing curves, 60 frames waiting,
// take-off in 23 frames; a power sonar hatches a waiting egg: its level
// blocked for good, a foe at its place, nine halving pushes; every egg in
// one slot), the hunting foe (bites 'DAMG' 0.8 on contact, dies after its
// life: 40 frames of growing and shrinking, then parked) and the timed
// chute script.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/fx/qvcamshow.h"
#include "GAME/gametest.h"
#include "GAME/levels/chute/pchuteegg.h"
#include "GAME/levels/chute/pchutefoe.h"
#include "GAME/player/ctrl.h"
#include "GAME/tracelines.h"
#include "VK/vkcoli.h"
#include "VK/vkdmorph.h"
#include "VK/vkgame.h"
#include "VK/vkmorani.h"

namespace {
namespace chute_test {

std::string N(float v) { return std::to_string(v); }

// Heights: the container 40, levels 0..4 at 30, 25, 20, 15, 10, the end 5.
constexpr float kLevelY[7] = {40, 30, 25, 20, 15, 10, 5};

std::string Player(const std::string &props = "", const std::string &prims = "") {
  return "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at 0 -5 0\n" + prims +
         "    act VKTestStandIn 11\n      flags 0x2\n" + props + "    end\n  end\n";
}

// The chute act 5 with eggs 21..26, each placed 1.1 above the level
// below its start slot; the foe bricks 31 (a brick) and 33 (not placed).
// `props` adds to the act's, `inside[i]` to egg i's brick.
std::string Chute(const std::string &props = "", const std::vector<std::string> &inside = {}) {
  std::string s = "  child VKBrick 4\n    flags 0x12\n    act PChuteEgg 5\n      flags 0x2\n" + props;
  for (int i = 0; i < 6; i++)
    s += "      prop PChuteEgg.m_idEggModel" + std::to_string(i + 1) + " id " + std::to_string(21 + i) + "\n";
  const char *names[7] = {"m_ContainerLevel", "m_BornLevel", "m_Level1Y", "m_Level2Y",
                          "m_Level3Y",        "m_Level4Y",   "m_EndLevel"};
  for (int k = 0; k < 7; k++) s += "      prop PChuteEgg." + std::string(names[k]) + " real " + N(kLevelY[k]) + "\n";
  s += "      prop PChuteEgg.m_Foe1ID id 31\n      prop PChuteEgg.m_Foe2ID id 33\n    end\n  end\n";
  for (int i = 0; i < 6; i++)
    s += "  child VKBrick " + std::to_string(21 + i) + "\n    flags 0x12\n    prop VKBrick.mtx at 0 " +
         N(kLevelY[i + 1] + 1.1f) + " 0\n" + (i < (int)inside.size() ? inside[i] : "") + "  end\n";
  s += "  child VKBrick 31\n    flags 0x10\n  end\n  child VKBrick 33\n    flags 0x10\n  end\n";
  return s;
}

class ChuteEggs : public TraceLinesGame {
 protected:
  PChuteEgg *egg = nullptr;
  // Every egg that is not parked sits in exactly one slot; parked ones in
  // none but the container.
  void CheckSlots(int frame) {
    for (int i = 0; i < 6; i++) {
      int n = 0;
      for (int s = 0; s < 13; s++) n += egg->Stages[s] == i;
      if (egg->EggStates[i] != PChuteEgg::PARKED)
        ASSERT_EQ(n, 1) << "egg " << i << " frame " << frame;
      else
        ASSERT_LE(n, 1) << "egg " << i << " frame " << frame;
    }
  }
  float Y(int i) { return Obj<VKBrick>(21 + i)->mtx.m_Value.t.y; }
  // The trace from here on only.
  void Restart() {
    Lines();
    trace.clear();
  }
  // A contact of egg i in the collision groups.
  void Touch(int i, int32_t groups) {
    VKColiInfo ci;
    ci.common_group = groups;
    ci.sensor.brick = Obj<VKBrick>(21 + i);
    ci.attack.brick = Obj<VKBrick>(10);
    ci.my = &ci.sensor;
    ci.other = &ci.attack;
    egg->OnAutoCollision(&ci, 2);
  }
};

// The landing and take-off curves as the chute is to use them (the
// amounts subtracted from an egg's height, frame by frame).
const float kLand[41] = {0.201f, 0.194f, 0.187f, 0.181f, 0.174f, 0.167f, 0.160f, 0.153f, 0.147f, 0.140f, 0.134f,
                         0.126f, 0.120f, 0.113f, 0.106f, 0.100f, 0.092f, 0.086f, 0.080f, 0.072f, 0.066f, 0.059f,
                         0.052f, 0.046f, 0.038f, 0.032f, 0.025f, 0.007f, -0.008f, -0.022f, -0.033f, -0.039f,
                         -0.044f, -0.044f, -0.042f, -0.036f, -0.028f, -0.015f, -0.001f, 0.018f, 0.010f};
const float kTakeoff[24] = {0.032f, 0.039f, 0.046f, 0.053f, 0.061f, 0.069f, 0.075f, 0.083f,
                            0.090f, 0.098f, 0.105f, 0.112f, 0.120f, 0.127f, 0.134f, 0.142f,
                            0.148f, 0.157f, 0.163f, 0.171f, 0.178f, 0.186f, 0.193f, 0.200f};
const float kBorn[107] = {
    0.437f,  0.432f,  0.427f,  0.421f,  0.416f,  0.412f,  0.406f,  0.400f,  0.396f,  0.391f,  0.385f,  0.380f,
    0.375f,  0.370f,  0.365f,  0.359f,  0.355f,  0.349f,  0.344f,  0.339f,  0.333f,  0.329f,  0.323f,  0.319f,
    0.313f,  0.308f,  0.302f,  0.298f,  0.292f,  0.288f,  0.282f,  0.277f,  0.271f,  0.267f,  0.261f,  0.257f,
    0.251f,  0.246f,  0.241f,  0.235f,  0.231f,  0.225f,  0.220f,  0.215f,  0.210f,  0.215f,  0.189f,  0.194f,
    0.190f,  0.184f,  0.179f,  0.173f,  0.169f,  0.163f,  0.158f,  0.153f,  0.148f,  0.143f,  0.137f,  0.133f,
    0.127f,  0.122f,  0.117f,  0.112f,  0.106f,  0.102f,  0.096f,  0.091f,  0.086f,  0.081f,  0.075f,  0.071f,
    0.065f,  0.060f,  0.055f,  0.050f,  0.045f,  0.039f,  0.035f,  0.029f,  0.024f,  0.018f,  0.014f,  0.009f,
    0.003f,  -0.002f, -0.007f, -0.012f, -0.017f, -0.023f, -0.027f, -0.033f, -0.038f, -0.043f, -0.050f, -0.065f,
    -0.077f, -0.081f, -0.081f, -0.074f, -0.061f, -0.042f, -0.029f, -0.024f, -0.016f, -0.008f, -0.003f};

// Each curve frame by frame: egg 0's landing on level 0 (107 steps), egg
// 4's on level 4 (41) and its take-off (23 with the default speed).
TEST_F(ChuteEggs, CurvesFrameByFrame) {
  Play("world VKWorld 1\n  flags 0x12\n" + Player() + Chute() + "end\n");
  egg = Obj<PChuteEgg>(5);
  ASSERT_NE(egg, nullptr);
  std::vector<float> land0, land4, off4;
  for (int f = 0; f < 400 && !(off4.size() && egg->EggStates[4] == PChuteEgg::FALLING); f++) {
    const float y0 = Y(0), y4 = Y(4);
    const int s0 = egg->EggStates[0], s4 = egg->EggStates[4];
    Frame();
    if (s0 == PChuteEgg::LANDING) land0.push_back(y0 - Y(0));
    if (s4 == PChuteEgg::LANDING) land4.push_back(y4 - Y(4));
    if (s4 == PChuteEgg::TAKEOFF) off4.push_back(y4 - Y(4));
  }
  ASSERT_EQ(land0.size(), 107u);
  ASSERT_EQ(land4.size(), 41u);
  ASSERT_EQ(off4.size(), 23u);
  for (size_t k = 0; k < 107; k++) EXPECT_NEAR(land0[k], kBorn[k], 2e-5f) << k;
  for (size_t k = 0; k < 41; k++) EXPECT_NEAR(land4[k], kLand[k], 2e-5f) << k;
  for (size_t k = 0; k < 23; k++) EXPECT_NEAR(off4[k], kTakeoff[k], 2e-5f) << k;
}

// Egg 0 falls 0.2 a frame onto level 0 (5 frames), lands with the long
// curve (107 frames, 17.9 down); egg 4 lands on level 4 with the short
// curve (41 frames), waits 60 frames and takes off in 23; for 3000 frames
// every egg keeps exactly one slot while the chute cycles through the
// container.
TEST_F(ChuteEggs, TimingsAndOneSlotPerEgg) {
  Play("world VKWorld 1\n  flags 0x12\n" + Player() + Chute() + "end\n");
  egg = Obj<PChuteEgg>(5);
  ASSERT_NE(egg, nullptr);
  int changes[6][6] = {};  // first frame each egg entered each state
  int lastState[6];
  for (int i = 0; i < 6; i++) lastState[i] = PChuteEgg::FALLING;  // as activation leaves them
  float landStart = 0, takeoffStart = 0;
  bool containerSeen = false;
  for (int f = 1; f <= 3000; f++) {
    Frame();
    CheckSlots(f);
    if (egg->Stages[0] >= 0) containerSeen = true;
    for (int i = 0; i < 6; i++) {
      const int st = egg->EggStates[i];
      if (st != lastState[i] && !changes[i][st]) {
        changes[i][st] = f;
        if (i == 0 && st == PChuteEgg::LANDING) landStart = Y(0);
        if (i == 4 && st == PChuteEgg::TAKEOFF) takeoffStart = Y(4);
      }
      lastState[i] = st;
    }
    if (f == changes[0][PChuteEgg::WAITING]) {
      EXPECT_NEAR(landStart - Y(0), 17.9f, 2e-3f);
    }
    if (changes[4][PChuteEgg::FALLING] == f) {
      float sum = 0;
      for (int k = 0; k < 23; k++) sum += Tablicsku2[k];
      EXPECT_NEAR(takeoffStart - Y(4), sum + 0.0f, 2e-4f);
    }
  }
  EXPECT_EQ(changes[0][PChuteEgg::LANDING], 6);
  EXPECT_EQ(changes[0][PChuteEgg::WAITING] - changes[0][PChuteEgg::LANDING], 107);
  EXPECT_EQ(changes[4][PChuteEgg::WAITING] - changes[4][PChuteEgg::LANDING], 41);
  EXPECT_EQ(changes[4][PChuteEgg::TAKEOFF] - changes[4][PChuteEgg::WAITING], 60);
  EXPECT_EQ(changes[4][PChuteEgg::FALLING] - changes[4][PChuteEgg::TAKEOFF], 23);
  EXPECT_TRUE(containerSeen);
}

// The level models' next sequence: 0 when a level's egg lands, 1 when it
// takes off, 2 once it hatched; levels 1 to 4 pass it on to the first act
// of each child of their model's brick, level 0 does not.
TEST_F(ChuteEggs, LevelSequences) {
  // Levels 0..4: brick 50 + 2k with the (idle) morph act 51 + 2k; a child
  // with its own morph act under levels 0 and 4.
  std::string levels, props;
  for (int k = 0; k < 5; k++) {
    props += "      prop PChuteEgg.m_idLevelModel" + std::to_string(k + 1) + " id " + std::to_string(51 + 2 * k) + "\n";
    levels += "  child VKBrick " + std::to_string(50 + 2 * k) + "\n    flags 0x12\n    act VKDiffMorph " +
              std::to_string(51 + 2 * k) + "\n      flags 0\n      prop VKDiffMorph.m_Nextseq int 9\n    end\n";
    if (k == 0 || k == 4)
      levels += "    child VKBrick " + std::to_string(70 + k) + "\n      flags 0x12\n      act VKDiffMorph " +
                std::to_string(80 + k) + "\n        flags 0\n        prop VKDiffMorph.m_Nextseq int 9\n      end\n    end\n";
    levels += "  end\n";
  }
  std::string chute = Chute();
  chute.insert(chute.find("      prop PChuteEgg.m_Foe1ID"), props);
  Play("world VKWorld 1\n  flags 0x12\n" + Player() + chute + levels + "end\n");
  egg = Obj<PChuteEgg>(5);
  ASSERT_NE(egg, nullptr);
  auto seq = [&](int id) { return (int)Obj<VKDiffMorph>(id)->m_Nextseq; };
  // Level 4 (act 59, its child's act 84) follows egg 4: landing, waiting,
  // take-off.
  std::vector<std::pair<int, int>> seen;  // (egg 4's state, next sequence) at each change
  int last = 9;
  for (int f = 1; f <= 140; f++) {
    Frame();
    if (seq(59) != last) {
      last = seq(59);
      seen.push_back({egg->EggStates[4], last});
      EXPECT_EQ(seq(84), last) << f;
    }
  }
  const std::vector<std::pair<int, int>> want = {{PChuteEgg::LANDING, 0}, {PChuteEgg::TAKEOFF, 1}};
  EXPECT_EQ(seen, want);
  // The next egg on level 4: the level's phase went back when the slot's
  // egg left, so its landing switches the model again, a frame after the
  // landing begins (the frame that finds the new egg only resets the phase).
  int landed = -1, switched = -1;
  for (int f = 141; f <= 1500 && switched < 0; f++) {
    const int before = egg->Stages[10];
    Frame();
    const int e = egg->Stages[10];
    if (landed < 0 && e >= 0 && before < 0 && egg->EggStates[e] == PChuteEgg::LANDING) landed = f;
    if (landed > 0 && seq(59) == 0) switched = f;
  }
  ASSERT_GT(landed, 0);
  EXPECT_EQ(switched, landed + 1);
  EXPECT_EQ(seq(84), 0);
  // Level 0's egg landed too; its child's act is left alone.
  EXPECT_EQ(seq(51), 0);
  EXPECT_EQ(seq(80), 9);
  // A hatch on level 3 (slot 8, act 57): next sequence 2.
  int hatch = -1;
  for (int f = 0; f < 400 && hatch < 0; f++) {
    Frame();
    const int e = egg->Stages[8];
    if (e >= 0 && egg->EggStates[e] == PChuteEgg::WAITING) hatch = e;
  }
  ASSERT_GE(hatch, 0);
  trZuvoAct->m_PowerSonar = 1;
  Touch(hatch, 0x20);
  EXPECT_EQ(egg->Stages[8], -2);
  EXPECT_EQ(seq(57), 2);
  for (int f = 0; f < 300; f++) Frame();
  EXPECT_EQ(seq(57), 2);  // a blocked level no longer changes
}

// The slot table's decisions in one frame, from a laid-out chute (egg 1
// the one that decides, egg 0 in its way, the others parked): a waiting
// egg takes off only when the two slots below it are both free (an egg
// there, even egg 0, holds it back); in the final run every slot down to
// 11 must be free, an egg waiting below the end does not count; a falling
// egg over a blocked level goes on into the slot below it only when that
// slot is free, else it waits at the level's height.
TEST_F(ChuteEggs, SlotDecisionsOfOneFrame) {
  constexpr int F = PChuteEgg::FREE, B = PChuteEgg::BLOCKED;
  struct Row {
    const char *what;
    int slot, state;  // egg 1
    float y;          // egg 1's height
    int other, otherState;  // egg 0's slot (-1 none) and state
    int blocked;            // a blocked slot (-1 none)
    int lastlevel;
    int wantSlot, wantState;
    float wantY;
  } rows[] = {
      {"free below", 4, PChuteEgg::WAITING, 30, -1, 0, -1, 10, 4, PChuteEgg::TAKEOFF, 30},
      {"egg 0 falling just below", 4, PChuteEgg::WAITING, 30, 5, PChuteEgg::FALLING, -1, 10, 4, PChuteEgg::WAITING, 30},
      {"egg 0 waiting on the next level", 4, PChuteEgg::WAITING, 30, 6, PChuteEgg::WAITING, -1, 10, 4,
       PChuteEgg::WAITING, 30},
      {"final run, one below the end", 10, PChuteEgg::WAITING, 10, 12, PChuteEgg::WAITING, -1, 10, 10,
       PChuteEgg::TAKEOFF, 10},
      {"final run, egg 0 falling to the end", 10, PChuteEgg::WAITING, 10, 11, PChuteEgg::FALLING, -1, 10, 10,
       PChuteEgg::WAITING, 10},
      {"through the blocked level", 3, PChuteEgg::FALLING, 25.1f, -1, 0, 4, 10, 5, PChuteEgg::FALLING, 24.9f},
      {"through the blocked level, the slot below taken", 3, PChuteEgg::FALLING, 25.1f, 5, PChuteEgg::FALLING, 4, 10, 3,
       PChuteEgg::FALLING, 25},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    PlayNext("world VKWorld 1\n  flags 0x12\n" + Player() + Chute() + "end\n");
    Frame();
    egg = Obj<PChuteEgg>(5);
    ASSERT_NE(egg, nullptr);
    for (int s = 0; s < 13; s++) egg->Stages[s] = F;
    for (int i = 0; i < 6; i++) egg->EggStates[i] = PChuteEgg::PARKED;
    egg->lastlevel = r.lastlevel;
    if (r.blocked >= 0) egg->Stages[r.blocked] = B;
    egg->Stages[r.slot] = 1;
    egg->EggStates[1] = r.state;
    egg->EggStateCounters[1] = 1;  // a wait that ends in this frame
    egg->EggsVec[1].y = r.y;
    if (r.other >= 0) {
      egg->Stages[r.other] = 0;
      egg->EggStates[0] = r.otherState;
      egg->EggStateCounters[0] = 100;
      egg->EggsVec[0].y = 100;  // far above its level: it keeps falling
    }
    Frame();
    EXPECT_EQ(egg->SlotOf(1), r.wantSlot);
    EXPECT_EQ(egg->EggStates[1], r.wantState);
    EXPECT_NEAR(Y(1), r.wantY, 1e-4f);
    if (r.other >= 0) {
      EXPECT_EQ(egg->SlotOf(0), r.other);
    }
  }
}

// Hatches whose foe is missing or used up: an unresolved first foe
// releases nothing but still counts; the sixth hatch releases nothing (the
// fifth foe is not switched on again); with no fifth foe the fifth hatch
// only counts. The explode sound plays once when one is set. No push runs before a hatch, and the nine pushes end with
// the push counter back at 0.
TEST_F(ChuteEggs, HatchesWithoutAFoeStillCount) {
  Play("world VKWorld 1\n  flags 0x12\n" + Player("      prop VKTestStandIn.m_PowerSonar int 1\n") +
       Chute("      prop PChuteEgg.m_Foe5ID id 37\n") + "  child VKBrick 37\n    flags 0x10\n  end\n" +
       "  child VKSound 39\n    flags 0x12\n    prop VKSound.m_Range real 100000\n  end\nend\n");
  Frame();
  egg = Obj<PChuteEgg>(5);
  ASSERT_NE(egg, nullptr);
  EXPECT_EQ(egg->CurrentTime, 0);
  PlacedSoundLog sounds;
  VKSoundSystem *saved = vkSoundSystem;
  vkSoundSystem = &sounds;
  struct Row {
    int foenumber;  // before the hatch
    int foe1, foe5;  // the ids then
    bool foe5On;     // brick 37 switched on after it
    int sound;       // the explode sound (0 none)
  } rows[] = {{0, 999, 37, false, 39}, {5, 31, 37, false, 0}, {4, 31, 0, false, 39}, {4, 31, 37, true, 0}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.foenumber);
    Obj<VKBrick>(37)->ClrFlag(VKF_ACTIVE);
    egg->m_Foe1ID = r.foe1;
    egg->m_Foe5ID = r.foe5;
    egg->foenumber = r.foenumber;
    egg->m_ExplodeSound = r.sound;
    sounds.log.clear();
    for (int s = 0; s < 13; s++) egg->Stages[s] = PChuteEgg::FREE;
    for (int i = 0; i < 6; i++) egg->EggStates[i] = PChuteEgg::PARKED;
    egg->Stages[4] = 1;
    egg->EggStates[1] = PChuteEgg::WAITING;
    egg->EggStateCounters[1] = 1000;
    Touch(1, 0x20);
    EXPECT_EQ(egg->EggStates[1], PChuteEgg::PARKED);
    EXPECT_EQ(egg->foenumber, r.foenumber + 1);
    EXPECT_EQ(Obj<VKBrick>(37)->IsOnFlag(VKF_ACTIVE) != 0, r.foe5On);
    EXPECT_FALSE(Obj<VKBrick>(31)->IsOnFlag(VKF_ACTIVE));
    EXPECT_EQ(sounds.log, r.sound ? std::vector<std::string>{"play placed loop 0"} : std::vector<std::string>{});
    for (int f = 0; f < 12; f++) Frame();
    EXPECT_EQ(egg->CurrentTime, 0);
  }
  vkSoundSystem = saved;
}

// A hatch's next sequence 2 on level models of every kind: a compound
// morph on level 1 takes it and hands it to a morph child, passing over a
// child without acts and one whose first act is no morph (left as it
// is); a level whose act is no morph is passed over.
TEST_F(ChuteEggs, HatchSequenceOnEveryKindOfLevel) {
  const std::string levels =
      "  child VKBrick 60\n    flags 0x12\n    act VKCompMorph 61\n      flags 0\n"
      "      prop VKCompMorph.m_Nextseq int 9\n    end\n"
      "    child VKBrick 62\n      flags 0x12\n    end\n"
      "    child VKBrick 63\n      flags 0x12\n      act VKWait 64\n        flags 0\n      end\n    end\n"
      "    child VKBrick 65\n      flags 0x12\n      act VKDiffMorph 66\n        flags 0\n"
      "        prop VKDiffMorph.m_Nextseq int 9\n      end\n    end\n  end\n"
      "  child VKBrick 67\n    flags 0x12\n    act VKWait 68\n      flags 0\n    end\n  end\n";
  std::string chute = Chute();
  chute.insert(chute.find("      prop PChuteEgg.m_Foe1ID"),
               "      prop PChuteEgg.m_idLevelModel2 id 61\n      prop PChuteEgg.m_idLevelModel3 id 68\n");
  Play("world VKWorld 1\n  flags 0x12\n" + Player("      prop VKTestStandIn.m_PowerSonar int 1\n") + chute +
       levels + "end\n");
  Frame();
  egg = Obj<PChuteEgg>(5);
  ASSERT_NE(egg, nullptr);
  for (int s = 0; s < 13; s++) egg->Stages[s] = PChuteEgg::FREE;
  for (int i = 0; i < 6; i++) egg->EggStates[i] = PChuteEgg::PARKED;
  for (int i : {1, 2}) {
    egg->Stages[2 + 2 * i] = i;  // levels 1 and 2
    egg->EggStates[i] = PChuteEgg::WAITING;
    egg->EggStateCounters[i] = 1000;
    Touch(i, 0x20);
    EXPECT_EQ(egg->EggStates[i], PChuteEgg::PARKED) << i;
  }
  EXPECT_EQ((int)Obj<VKCompMorph>(61)->m_Nextseq, 2);
  EXPECT_EQ((int)Obj<VKDiffMorph>(66)->m_Nextseq, 2);
  EXPECT_EQ(egg->lastlevel, 6);
}

// What a power-sonar contact hatches: only an egg waiting in a resting
// slot (2 to 10), and only in group 0x20; a falling, landing or taking-off
// egg, one waiting below the end (slot 12) or a contact of another group
// changes nothing (and hurts no one).
TEST_F(ChuteEggs, HatchConditions) {
  struct Row {
    int state, slot;  // the egg to touch: its state, and its slot (-1: any)
    int32_t groups;
    bool hatches;
  } rows[] = {
      {PChuteEgg::WAITING, 2, 0x20, true},   {PChuteEgg::WAITING, 10, 0x20, true},
      {PChuteEgg::WAITING, 12, 0x20, false}, {PChuteEgg::WAITING, 4, 0x10, false},
      {PChuteEgg::WAITING, 6, 0x01, false},
      {PChuteEgg::FALLING, -1, 0x20, false}, {PChuteEgg::LANDING, -1, 0x20, false},
      {PChuteEgg::TAKEOFF, -1, 0x20, false},
  };
  bool first = true;
  for (const Row &r : rows) {
    SCOPED_TRACE(std::to_string(r.state) + " slot " + std::to_string(r.slot) + " groups " + std::to_string(r.groups));
    const std::string level = "world VKWorld 1\n  flags 0x12\n" +
                              Player("      prop VKTestStandIn.m_PowerSonar int 1\n") + Chute() + "end\n";
    if (first)
      Play(level);
    else
      PlayNext(level);
    first = false;
    egg = Obj<PChuteEgg>(5);
    ASSERT_NE(egg, nullptr);
    int e = -1, s = -1;
    for (int f = 0; f < 3000 && e < 0; f++) {
      Frame();
      for (int k = 0; k < 13 && e < 0; k++) {
        const int i = egg->Stages[k];
        if (i >= 0 && egg->EggStates[i] == r.state && (r.slot < 0 || r.slot == k)) {
          e = i;
          s = k;
        }
      }
    }
    ASSERT_GE(e, 0);
    trace = Take();
    Touch(e, r.groups);
    trace += Take();
    EXPECT_EQ(egg->Stages[s], r.hatches ? -2 : e);
    EXPECT_EQ(egg->EggStates[e], r.hatches ? PChuteEgg::PARKED : r.state);
    EXPECT_EQ(egg->foenumber, r.hatches ? 1 : 0);
    EXPECT_EQ(egg->lastlevel, r.hatches ? 8 : 10);
    EXPECT_EQ(Count("'DAMG'"), 0);
  }
}

// A hatched (blocked) level: a later egg falls through it at 0.2 a frame
// without landing (slot 3 straight to slot 5); once level 0 is blocked, the
// next egg back from the end parks in the container slot for good.
TEST_F(ChuteEggs, BlockedLevels) {
  for (int slot : {4, 2}) {
    SCOPED_TRACE(slot);
    const std::string level = "world VKWorld 1\n  flags 0x12\n" +
                              Player("      prop VKTestStandIn.m_PowerSonar int 1\n") + Chute() + "end\n";
    if (slot == 4)
      Play(level);
    else
      PlayNext(level);
    egg = Obj<PChuteEgg>(5);
    ASSERT_NE(egg, nullptr);
    int e = -1;
    for (int f = 0; f < 3000 && e < 0; f++) {
      Frame();
      const int i = egg->Stages[slot];
      if (i >= 0 && egg->EggStates[i] == PChuteEgg::WAITING) e = i;
    }
    ASSERT_GE(e, 0);
    Touch(e, 0x20);
    ASSERT_EQ(egg->Stages[slot], -2);
    if (slot == 4) {
      // The next egg to fall from slot 3.
      int next = -1;
      for (int f = 0; f < 3000 && next < 0; f++) {
        Frame();
        const int i = egg->Stages[3];
        if (i >= 0 && egg->EggStates[i] == PChuteEgg::FALLING) next = i;
      }
      ASSERT_GE(next, 0);
      float y = Y(next);
      bool passed = false;
      for (int f = 0; f < 200 && !passed; f++) {
        Frame();
        ASSERT_EQ(egg->Stages[4], -2);
        ASSERT_EQ(egg->EggStates[next], PChuteEgg::FALLING) << f;
        ASSERT_NEAR(y - Y(next), 0.2f, 1e-4f) << f;
        y = Y(next);
        passed = egg->Stages[5] == next;
      }
      EXPECT_TRUE(passed);
      EXPECT_LT(y, kLevelY[2] + 1e-3f);
    } else {
      int parked = -1;
      for (int f = 0; f < 6000 && parked < 0; f++) {
        Frame();
        const int i = egg->Stages[0];
        if (i >= 0 && egg->EggStates[i] == PChuteEgg::PARKED) parked = i;
      }
      ASSERT_GE(parked, 0);
      for (int f = 0; f < 300; f++) Frame();
      EXPECT_EQ(egg->Stages[0], parked);
      EXPECT_EQ(egg->EggStates[parked], PChuteEgg::PARKED);
      EXPECT_FLOAT_EQ(Y(parked), -200.0f);
    }
  }
}

// A power-sonar contact on a waiting egg hatches it: its slot blocked,
// lastlevel 8, foe 1 at the egg's place and active, the egg parked, then
// nine 'CURR' pushes halving from 1 / dy. Contacts that are not a power
// sonar on a falling egg hurt ('DAMG' 0.5); on a waiting egg they do
// nothing; a second hatch places foe 2. Later eggs pass the blocked level
// without stopping.
TEST_F(ChuteEggs, PowerSonarHatchesAWaitingEgg) {
  Play("world VKWorld 1\n  flags 0x12\n" + Player("      prop VKTestStandIn.m_PowerSonar int 1\n") + Chute() +
       "end\n");
  egg = Obj<PChuteEgg>(5);
  ASSERT_NE(egg, nullptr);
  Frame();
  Touch(2, 0x10);  // a falling egg touched
  EXPECT_NE(Lines().find("'DAMG' to 10 by 10 words 0.5 ->"), std::string::npos);
  while (egg->EggStates[2] != PChuteEgg::WAITING) Frame();
  Touch(2, 0x20);
  EXPECT_EQ(egg->EggStates[2], PChuteEgg::PARKED);
  EXPECT_EQ(egg->Stages[6], PChuteEgg::BLOCKED);
  EXPECT_EQ(egg->lastlevel, 8);
  EXPECT_EQ(egg->foenumber, 1);
  VKBrick *foe = Obj<VKBrick>(31);
  EXPECT_TRUE(foe->IsOnFlag(VKF_ACTIVE));
  const VKVect at = Obj<VKBrick>(23)->GetAbsMatrix().t;
  EXPECT_FLOAT_EQ(foe->mtx.m_Value.t.y, at.y);
  const float dy = -5.0f - at.y;
  Take();
  for (int f = 0; f < 12; f++) Frame();
  const std::string l = Take();
  int pushes = 0;
  float y = 1.0f / dy;
  for (size_t p = l.find("'CURR' to 10"); p != std::string::npos; p = l.find("'CURR' to 10", p + 1)) {
    y *= 0.5f;
    char want[64];
    snprintf(want, sizeof want, "words 0 %g 0", y);
    EXPECT_EQ(l.compare(l.find("words", p), strlen(want), want), 0) << l.substr(p, 80);
    pushes++;
  }
  EXPECT_EQ(pushes, 9);
  // A second hatch brings foe 2; the blocked slot stays blocked as eggs pass.
  int hatched = 1;
  for (int f = 0; f < 3000; f++) {
    Frame();
    ASSERT_EQ(egg->Stages[6], PChuteEgg::BLOCKED) << f;
    for (int i = 0; i < 6 && hatched < 2; i++)
      if (egg->EggStates[i] == PChuteEgg::WAITING && egg->SlotOf(i) == 8) {
        Touch(i, 0x10);  // nothing: a waiting egg does not hurt
        Touch(i, 0x20);
        hatched++;
      }
  }
  EXPECT_EQ(hatched, 2);
  EXPECT_TRUE(Obj<VKBrick>(33)->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(egg->lastlevel, 6);
  size_t damages = 0;
  const std::string all = Lines() + Take();
  for (size_t p = all.find("'DAMG' to 10"); p != std::string::npos; p = all.find("'DAMG' to 10", p + 1)) damages++;
  EXPECT_EQ(damages, 1u);
}

// The hatch push is 1 / dy however close the player is to the egg's
// height (a player within 1 of the egg counts by its unit direction); a
// player exactly level with the egg is not pushed.
TEST_F(ChuteEggs, HatchPushIsTheReciprocalOfTheHeight) {
  struct Case {
    float dx, dy;
  };
  for (const Case c : {Case{2, 0.05f}, Case{3, -0.04f}, Case{1.5f, 0.001f}, Case{0, 0.5f}, Case{1, 0.2f}, Case{2, 0}}) {
    SCOPED_TRACE(testing::Message() << c.dx << " " << c.dy);
    Play("world VKWorld 1\n  flags 0x12\n" + Player("      prop VKTestStandIn.m_PowerSonar int 1\n") + Chute() +
         "end\n");
    egg = Obj<PChuteEgg>(5);
    while (egg->EggStates[1] != PChuteEgg::WAITING) Frame();
    VKBrick *player = Obj<VKBrick>(10);
    const VKVect at = Obj<VKBrick>(22)->GetAbsMatrix().t;
    player->mtx.m_Value.t = VKVect{at.x + c.dx, at.y + c.dy, at.z, 1};
    player->InvalidatePos();
    const VKVect p = player->GetAbsMatrix().t;
    VKVect d{p.x - at.x, p.y - at.y, p.z - at.z, 0};
    if (d.GetLength() < 1.0f) d.Normalize();
    const float want = c.dy == 0.0f ? 0.0f : 1.0f / d.y;
    Touch(1, 0x20);
    ASSERT_EQ(egg->EggStates[1], PChuteEgg::PARKED);
    EXPECT_EQ(egg->aramlas.x, 0.0f);
    EXPECT_EQ(egg->aramlas.y, want);
    EXPECT_EQ(egg->aramlas.z, 0.0f);
    vkGame.Stop();
  }
}

// The props' timings: the fall per frame ("m_DropSpeed": egg 0 reaches
// level 0, 1.1 below it, in the frame that passes it), the wait
// ("m_DropDelay") and the take-off, which ends after 23 frames with the
// default 0.2 (the curve's last step reaches it), after 10 with 0.1 (its
// 11th step, 0.105, would be the first at least as big) and after all 24
// with 0.25.
TEST_F(ChuteEggs, DropSpeedAndDelayTimings) {
  struct Row {
    float speed;
    int delay;
    int landAt;  // the frame egg 0 lands (0: not checked)
    int takeoff;
  } rows[] = {{0.2f, 60, 6, 23}, {0.1f, 10, 0, 10}, {0.25f, 35, 5, 24}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.speed);
    PlayNext("world VKWorld 1\n  flags 0x12\n" + Player() +
             Chute("      prop PChuteEgg.m_DropSpeed real " + N(r.speed) + "\n      prop PChuteEgg.m_DropDelay int " +
                   std::to_string(r.delay) + "\n") +
             "end\n");
    egg = Obj<PChuteEgg>(5);
    ASSERT_NE(egg, nullptr);
    int land0 = 0, wait4 = 0, takeoff4 = 0, fall4 = 0;
    float y4 = 0;
    for (int f = 1; f <= 400 && !fall4; f++) {
      const int before0 = egg->EggStates[0], before4 = egg->EggStates[4];
      Frame();
      if (!land0 && before0 == PChuteEgg::FALLING && egg->EggStates[0] == PChuteEgg::LANDING) land0 = f;
      if (before4 == PChuteEgg::LANDING && egg->EggStates[4] == PChuteEgg::WAITING) wait4 = f;
      if (before4 == PChuteEgg::WAITING && egg->EggStates[4] == PChuteEgg::TAKEOFF) takeoff4 = f;
      if (before4 == PChuteEgg::TAKEOFF && egg->EggStates[4] == PChuteEgg::FALLING) fall4 = f;
      if (egg->EggStates[4] == PChuteEgg::FALLING && fall4) {
        y4 = Y(4);
        Frame();
        EXPECT_NEAR(y4 - Y(4), r.speed, 1e-5f);  // falling on at the props' speed
      }
    }
    if (r.landAt) {
      EXPECT_EQ(land0, r.landAt);
    }
    EXPECT_EQ(takeoff4 - wait4, r.delay);
    EXPECT_EQ(fall4 - takeoff4, r.takeoff);
  }
}

// An egg takes part in the collision pass (flag 0x800) from its fall on,
// and no longer once it is back in the container or parked; put back into
// the container it stands at (m_X, m_ContainerLevel, m_Z) and waits there
// for the container's delay, then falls to level 0 again.
TEST_F(ChuteEggs, ContainerPlacesTheEggAndCollisionFlag) {
  Play("world VKWorld 1\n  flags 0x12\n" + Player() +
       Chute("      prop PChuteEgg.m_X real 3\n      prop PChuteEgg.m_Z real -2\n") + "end\n");
  egg = Obj<PChuteEgg>(5);
  ASSERT_NE(egg, nullptr);
  Frame();
  for (int i = 0; i < 6; i++) EXPECT_TRUE(Obj<VKBrick>(21 + i)->IsOnFlag(VKF_AUTOCOLLI)) << i;
  int in = -1;
  for (int f = 0; f < 3000 && in < 0; f++) {
    const int was = egg->Stages[0];
    Frame();
    if (was < 0 && egg->Stages[0] >= 0) in = egg->Stages[0];
  }
  ASSERT_GE(in, 0);
  const VKVect at = Obj<VKBrick>(21 + in)->mtx.m_Value.t;
  EXPECT_EQ(at.x, 3.0f);
  EXPECT_EQ(at.y, kLevelY[0]);
  EXPECT_EQ(at.z, -2.0f);
  EXPECT_FALSE(Obj<VKBrick>(21 + in)->IsOnFlag(VKF_AUTOCOLLI));
  EXPECT_EQ(egg->EggStates[in], PChuteEgg::WAITING);
  EXPECT_EQ(egg->EggStateCounters[in], 60);
  int waited = 0;
  while (egg->EggStates[in] == PChuteEgg::WAITING && waited < 400) {
    Frame();
    waited++;
  }
  EXPECT_GE(waited, 60);  // then as long as the slots below are taken
  EXPECT_EQ(egg->EggStates[in], PChuteEgg::TAKEOFF);
  while (egg->EggStates[in] != PChuteEgg::FALLING) Frame();
  EXPECT_FALSE(Obj<VKBrick>(21 + in)->IsOnFlag(VKF_AUTOCOLLI));  // from its first falling step on
  Frame();
  ASSERT_EQ(egg->EggStates[in], PChuteEgg::FALLING);
  EXPECT_TRUE(Obj<VKBrick>(21 + in)->IsOnFlag(VKF_AUTOCOLLI));
  while (egg->EggStates[in] != PChuteEgg::LANDING) Frame();
  EXPECT_EQ(egg->SlotOf(in), 2);
  EXPECT_EQ(egg->EggStateCounters[in], 107);  // the long landing from the container
}

// The children of an egg: each frame of its landing the second act of a
// model child whose first material is fully opaque is started (when not
// running), never that of a see-through one, and an emitter child is
// switched off; at its final take-off (from the last level, every slot to
// the end free) the first acts of its model children start and the
// emitter is switched on.
TEST_F(ChuteEggs, EggChildrenAtLandingAndFinalRun) {
  const std::string assets = "material shell\nmaterial glass transparency 0.5\n"
                             "mesh shell box size 1 1 1 material shell\nmesh glass box size 1 1 1 material glass\n";
  auto model = [](int id, const char *mesh) {
    return "    child VKModel " + std::to_string(id) + "\n      flags 0x12\n"
           "      prop VKModel.m_3dModelID resource GMDL \"" + std::string(mesh) + "\" \"\"\n"
           "      act TRTestMark " + std::to_string(id + 1) + "\n      end\n"
           "      act TRTestMark " + std::to_string(id + 2) + "\n      end\n    end\n";
  };
  // Egg 1 (brick 22): the opaque model 42 (marks 43, 44), the see-through
  // model 45 (marks 46, 47), the emitter 48.
  const std::string kids = model(42, "shell") + model(45, "glass") + "    child TREmitterBox 48\n      flags 0x12\n    end\n" +
                           "    child VKBrick 49\n      flags 0x12\n    end\n    child VKBrick 50\n      flags 0x10\n    end\n";
  Play(assets + "world VKWorld 1\n  flags 0x12\n" + Player() + Chute("", {"", kids}) + "end\n");
  egg = Obj<PChuteEgg>(5);
  ASSERT_NE(egg, nullptr);
  // The first landing (on level 1).
  while (egg->EggStates[1] != PChuteEgg::LANDING) Frame();
  Restart();
  int frames = 0;
  while (egg->EggStates[1] == PChuteEgg::LANDING) {
    Frame();
    frames++;
  }
  EXPECT_EQ(frames, 41);
  EXPECT_EQ(Count("mark 44 "), 41);
  EXPECT_EQ(Count("mark 47 "), 0);
  EXPECT_EQ(Count("mark 43 "), 0);
  EXPECT_FALSE(Obj<VKBrick>(48)->IsOnFlag(VKF_ACTIVE));
  EXPECT_TRUE(Obj<VKBrick>(45)->IsOnFlag(VKF_ACTIVE));  // only emitters are switched off
  EXPECT_TRUE(Obj<VKBrick>(49)->IsOnFlag(VKF_ACTIVE));
  // On to the last level; its take-off there is the final run.
  Restart();
  for (int f = 0; f < 3000 && !(egg->SlotOf(1) == 10 && egg->EggStates[1] == PChuteEgg::TAKEOFF); f++) {
    const bool before = egg->EggStates[1] == PChuteEgg::TAKEOFF;
    Frame();
    if (!before && egg->EggStates[1] == PChuteEgg::TAKEOFF && egg->SlotOf(1) != 10) {
      EXPECT_EQ(Count("mark 43 "), 0) << "take-off from slot " << egg->SlotOf(1);
    }
  }
  ASSERT_EQ(egg->SlotOf(1), 10);
  EXPECT_EQ(Count("mark 43 "), 1);
  EXPECT_EQ(Count("mark 46 "), 1);
  EXPECT_TRUE(Obj<VKBrick>(48)->IsOnFlag(VKF_ACTIVE));
  EXPECT_FALSE(Obj<VKBrick>(50)->IsOnFlag(VKF_ACTIVE));  // only emitters are switched on
}

// Through the engine's collision pass (the eggs' sensors handled by the
// chute act): the player's body touching a falling egg is hurt by 0.5 a
// frame, a waiting egg does not hurt; a sonar pulse (group 0x20) on a
// waiting egg hatches it only while the player has the power sonar, and
// without it hurts no one on a waiting egg but does on a falling one.
TEST_F(ChuteEggs, ContactsThroughTheCollisionPass) {
  const std::string sensor = "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0\n"
                             "      prop VKPrim.m_SensorGroup int 0x30\n      prop VKPrim.m_Handler id 5\n"
                             "      prop VKPrimSphere.r real 0.5\n    end\n";
  auto world = [&](int power) {
    return "world VKWorld 1\n  flags 0x12\n" +
           Player("      prop VKTestStandIn.m_PowerSonar int " + std::to_string(power) + "\n",
                  "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0x10\n"
                  "      prop VKPrim.m_SensorGroup int 0\n      prop VKPrimSphere.r real 0.5\n    end\n") +
           "  child VKBrick 12\n    flags 0x810\n    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0x20\n"
           "      prop VKPrim.m_SensorGroup int 0\n      prop VKPrimSphere.r real 0.5\n    end\n  end\n" +
           Chute("", std::vector<std::string>(6, sensor)) + "end\n";
  };
  auto put = [&](int id, int at) {  // a brick on egg `at`
    VKBrick *b = Obj<VKBrick>(id);
    b->mtx.m_Value.t = Obj<VKBrick>(21 + at)->GetAbsMatrix().t;
    b->InvalidatePos(0);
  };
  for (int power : {1, 0}) {
    SCOPED_TRACE(power);
    PlayNext(world(power));
    egg = Obj<PChuteEgg>(5);
    ASSERT_NE(egg, nullptr);
    Obj<VKBrick>(10)->SetFlag(VKF_AUTOCOLLI);
    Restart();
    // Egg 2 falls: the body on it.
    for (int f = 0; f < 3; f++) {
      put(10, 2);
      Frame();
    }
    ASSERT_EQ(egg->EggStates[2], PChuteEgg::FALLING);
    EXPECT_GE(Count("'DAMG' to 10 by 10 words 0.5 ->"), 2);
    // Waiting: the body on it hurts no one; the pulse on it.
    while (egg->EggStates[2] != PChuteEgg::WAITING) Frame();
    Obj<VKBrick>(10)->mtx.m_Value.t = VKVect{0, -5, 0, 1};
    Obj<VKBrick>(10)->InvalidatePos(0);
    Restart();
    for (int f = 0; f < 3 && egg->EggStates[2] == PChuteEgg::WAITING; f++) {
      put(10, 2);
      Frame();
    }
    EXPECT_EQ(Count("'DAMG'"), 0);
    EXPECT_GE(Count("attacks brick 23"), 1);
    Obj<VKBrick>(10)->mtx.m_Value.t = VKVect{0, -5, 0, 1};
    Obj<VKBrick>(10)->InvalidatePos(0);
    Obj<VKBrick>(12)->Activate();
    put(12, 2);
    Frame();
    EXPECT_EQ(egg->EggStates[2], power ? PChuteEgg::PARKED : PChuteEgg::WAITING);
    EXPECT_EQ(egg->Stages[6], power ? PChuteEgg::BLOCKED : 2);
    EXPECT_EQ(Count("'DAMG'"), 0);
    if (power) {
      // Parked, it is out of the pass: the pulse on it touches nothing.
      Frame();
      Restart();
      put(12, 2);
      Frame();
      EXPECT_EQ(Count("attacks brick 23"), 0);
      continue;
    }
    // Without the power sonar the pulse on a falling egg hurts (one falling
    // from the container to level 0, well above it).
    int e = -1;
    for (int f = 0; f < 1000 && e < 0; f++) {
      Frame();
      for (int i = 0; i < 6 && e < 0; i++)
        if (egg->EggStates[i] == PChuteEgg::FALLING && egg->SlotOf(i) == 1 && Y(i) > kLevelY[1] + 1.0f) e = i;
    }
    ASSERT_GE(e, 0);
    Restart();
    put(12, e);
    Frame();
    EXPECT_EQ(Count("'DAMG' to 10 by 10 words 0.5 ->"), 1);
  }
}

// A contact is the egg's only when the record's own side is an egg brick:
// the side the record names, else the sensor side for side 2 and the
// attack side for side 1. A falling egg's own contact hurts ('DAMG'); a
// record whose own side is the player hurts no one.
TEST_F(ChuteEggs, ContactsCountOnlyOnTheEggsOwnSide) {
  struct Row {
    int my;  // 0 no own side named, 1 the sensor, 2 the attacker
    int side;
    bool eggSenses;  // the egg on the sensor side (else on the attack side)
    int hurts;
  } rows[] = {{1, 2, true, 1},  {2, 2, true, 0},  {0, 2, true, 1},  {0, 1, true, 0},
              {0, 1, false, 1}, {0, 2, false, 0}, {2, 1, false, 1}, {1, 1, false, 0}};
  Play("world VKWorld 1\n  flags 0x12\n" + Player() + Chute() + "end\n");
  egg = Obj<PChuteEgg>(5);
  ASSERT_NE(egg, nullptr);
  Frame();
  ASSERT_EQ(egg->EggStates[0], PChuteEgg::FALLING);
  for (const Row &r : rows) {
    SCOPED_TRACE(std::to_string(r.my) + " side " + std::to_string(r.side) + (r.eggSenses ? " egg senses" : " egg attacks"));
    Restart();
    VKColiInfo ci;
    ci.common_group = 0x10;
    (r.eggSenses ? ci.sensor : ci.attack).brick = Obj<VKBrick>(21);
    (r.eggSenses ? ci.attack : ci.sensor).brick = Obj<VKBrick>(10);
    ci.my = r.my == 1 ? &ci.sensor : r.my == 2 ? &ci.attack : nullptr;
    egg->OnAutoCollision(&ci, r.side);
    EXPECT_EQ(Count("'DAMG' to 10 by 10 words 0.5 ->"), r.hurts);
  }
}

// Five hatches: the first four foes appear where their eggs were (active,
// their first act running), the fifth is only switched on where it
// stands; the explosion stands 2 above each hatched egg, its two acts
// start again and the explode act runs, each time.
TEST_F(ChuteEggs, FiveHatchesReleaseTheFoes) {
  std::string props = "      prop PChuteEgg.m_Foe3ID id 35\n      prop PChuteEgg.m_Foe4ID id 36\n"
                      "      prop PChuteEgg.m_Foe5ID id 37\n      prop PChuteEgg.m_EggExplosion id 38\n"
                      "      prop PChuteEgg.m_EggExplosionAct1 id 52\n      prop PChuteEgg.m_EggExplosionAct2 id 53\n"
                      "      prop PChuteEgg.m_ExplodeAction id 54\n";
  std::string more = "  child VKBrick 35\n    flags 0x10\n    act VKWait 55\n      flags 0\n"
                     "      prop VKWait.m_FlyBack int 100000\n    end\n  end\n"
                     "  child VKBrick 36\n    flags 0x10\n  end\n"
                     "  child VKBrick 37\n    flags 0x10\n    prop VKBrick.mtx at 7 7 7\n  end\n"
                     "  child VKBrick 38\n    flags 0x12\n  end\n"
                     "  child VKBrick 50\n    flags 0x12\n    act TRTestMark 52\n    end\n"
                     "    act TRTestMark 53\n    end\n    act TRTestMark 54\n    end\n  end\n";
  Play("world VKWorld 1\n  flags 0x12\n" + Player("      prop VKTestStandIn.m_PowerSonar int 1\n") +
       Chute(props) + more + "end\n");
  egg = Obj<PChuteEgg>(5);
  ASSERT_NE(egg, nullptr);
  const int foes[5] = {31, 33, 35, 36, 37};
  int hatched = 0;
  for (int f = 0; f < 20000 && hatched < 5; f++) {
    Frame();
    for (int i = 0; i < 6 && hatched < 5; i++) {
      const int s = egg->SlotOf(i);
      // Level 0 last: once it is blocked the chute stops feeding the others.
      if (egg->EggStates[i] != PChuteEgg::WAITING || s < 2 || s > 10 || (s == 2 && hatched < 4)) continue;
      const VKVect at = Obj<VKBrick>(21 + i)->GetAbsMatrix().t;
      Restart();
      Touch(i, 0x20);
      SCOPED_TRACE(hatched);
      ASSERT_EQ(egg->EggStates[i], PChuteEgg::PARKED);
      hatched++;
      EXPECT_EQ(egg->foenumber, hatched);
      VKBrick *foe = Obj<VKBrick>(foes[hatched - 1]);
      EXPECT_TRUE(foe->IsOnFlag(VKF_ACTIVE));
      const VKVect p = foe->mtx.m_Value.t;
      if (hatched < 5) {
        EXPECT_EQ(p.x, at.x);
        EXPECT_EQ(p.y, at.y);
        EXPECT_EQ(p.z, at.z);
      } else {
        EXPECT_EQ(p.x, 7.0f);
        EXPECT_EQ(p.y, 7.0f);
      }
      const VKVect x = Obj<VKBrick>(38)->mtx.m_Value.t;
      EXPECT_EQ(x.y, at.y + 2.0f);
      EXPECT_EQ(x.x, at.x);
      EXPECT_EQ(Count("mark 52 "), 1);
      EXPECT_EQ(Count("mark 53 "), 1);
      EXPECT_EQ(Count("mark 54 "), 1);
    }
  }
  ASSERT_EQ(hatched, 5);
  EXPECT_TRUE(Obj<VKAct>(55)->IsOnFlag(VKF_ACTIVE));  // foe 3's first act set running
  EXPECT_EQ(egg->lastlevel, 0);
  for (int s : {2, 4, 6, 8, 10}) EXPECT_EQ(egg->Stages[s], PChuteEgg::BLOCKED) << s;
}

class ChuteFoes : public TracedGame {
 protected:
  std::string trace;
};

// The hunting foe of type 1 bites the player in every frame of contact
// ('DAMG' 0.8), and after its 600 frames of life dies: parked at
// (500, 0, 0) 41 frames later, its brick deleted.
TEST_F(ChuteFoes, HunterBitesAndIsParkedAfterItsLife) {
  Play("world VKWorld 1\n  flags 0x12\n" +
       Player("", "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 0x10\n"
                  "      prop VKPrimSphere.r real 1.5\n    end\n") +
       "  child VKMovingModel 30\n    flags 0x12\n    prop VKBrick.mtx at 3 -4 2\n"
       "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0x10\n      prop VKPrim.m_SensorGroup int 0\n"
       "      prop VKPrimSphere.r real 0.5\n    end\n"
       "    act PChuteFoe1 32\n      flags 0x2\n      prop PChuteFoe1.m_Type int 1\n"
       "      prop PChuteFoe1.m_Speed real 1\n    end\n  end\nend\n");
  auto *foe = Obj<PChuteFoe1>(32);
  ASSERT_NE(foe, nullptr);
  const int start = TRExecFrame();
  int parked = 0;
  int bites = 0;
  for (int f = 0; f < 700 && !parked; f++) {
    Frame();
    if (f == 0) {
      EXPECT_EQ(TRSend(Obj<VKBrick>(30), TRMSG_SONR), 0);  // no words: an ordinary sonar
    }
    const std::string l = Take();
    if (l.find("'DAMG' to 10") != std::string::npos && bites++ == 0) {
      EXPECT_EQ(foe->attackcounter, 5);  // 5 frames of recoil from the bite
      EXPECT_EQ(trZuvoAct->m_PowerSonar, 0);  // only a type-0 foe's bite gives it
    }
    if (l.find("PChuteFoe1 32 parked") != std::string::npos) parked = TRExecFrame() - start;
    trace += l;
  }
  EXPECT_GT(bites, 0);
  EXPECT_EQ(parked, 641);
  EXPECT_NE(trace.find("'DAMG' to 10 by 10 words 0.8 ->"), std::string::npos);
  Frame();
  EXPECT_EQ(Obj<VKBrick>(30), nullptr);
}

// A type-0 foe steps the moving part of its model brick and its bite gives
// the player the power sonar.
TEST_F(ChuteFoes, TypeZeroBiteGivesThePowerSonar) {
  Play("world VKWorld 1\n  flags 0x12\n" +
       Player("", "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 0x10\n"
                  "      prop VKPrimSphere.r real 1.5\n    end\n") +
       "  child VKMovingModel 30\n    flags 0x12\n    prop VKBrick.mtx at 0 -4.5 -1\n"
       "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0x10\n      prop VKPrim.m_SensorGroup int 0\n"
       "      prop VKPrimSphere.r real 0.5\n    end\n"
       "    act PChuteFoe1 32\n      flags 0x2\n      prop PChuteFoe1.m_Type int 0\n"
       "      prop PChuteFoe1.m_idModel id 30\n      prop PChuteFoe1.m_Speed real 1\n    end\n  end\nend\n");
  for (int f = 0; f < 5 && trZuvoAct->m_PowerSonar == 0; f++) Frame();
  EXPECT_EQ(trZuvoAct->m_PowerSonar, 1);
  EXPECT_NE(Take().find("'DAMG' to 10 by 10 words 0.8 ->"), std::string::npos);
  EXPECT_EQ(Obj<PChuteFoe1>(32)->attackcounter, 5);
}

// The chute script's rows by frame: camera state and control at 20 and
// 150, the path act at m_Counter1 (20, with the control row), particles
// at m_Counter2 and the old model hidden and moved 30 frames later.
TEST_F(ChuteFoes, ScriptRowsByFrame) {
  Play("world VKWorld 1\n  flags 0x12\n" + Player() +
       "  child VKBrick 40\n    flags 0x12\n"
       "    act PChuteFoe3 41\n      flags 0x2\n      prop PChuteFoe3.m_Camera id 42\n"
       "      prop PChuteFoe3.m_GoPathAct id 43\n      prop PChuteFoe3.m_Particle id 44\n"
       "      prop PChuteFoe3.m_OldModel id 45\n      prop PChuteFoe3.m_Counter1 int 20\n    end\n"
       "    act QVCamShow 42\n      flags 0\n    end\n" + MarkAct(43, "path") +
       "  end\n  child VKBrick 44\n    flags 0x10\n  end\n  child VKBrick 45\n    flags 0x12\n  end\nend\n");
  auto *cam = Obj<QVCamShow>(42);
  ASSERT_NE(cam, nullptr);
  struct Row {
    int frame;
    int camState;
    bool particle, oldHidden;
  } rows[] = {{20, 0, false, false}, {21, 1, false, false}, {61, 1, true, false},
              {90, 1, true, false}, {91, 1, true, true},  {151, 0, true, true}};
  int frame = 0;
  for (const Row &r : rows) {
    while (frame < r.frame) {
      Frame();
      frame++;
    }
    EXPECT_EQ(cam->m_state, r.camState) << r.frame;
    EXPECT_EQ(Obj<VKBrick>(44)->IsOnFlag(VKF_ACTIVE) != 0, r.particle) << r.frame;
    VKBrick *old = Obj<VKBrick>(45);
    EXPECT_EQ(old->IsOnFlag(VKF_HIDDEN) != 0, r.oldHidden) << r.frame;
    if (r.frame == 21) {
      EXPECT_TRUE(Marked("path"));
    }
  }
  EXPECT_FLOAT_EQ(Obj<VKBrick>(45)->mtx.m_Value.t.x, 1000.0f);
  const std::string l = Take();
  EXPECT_NE(l.find("'CTL0' to 10"), std::string::npos);
  EXPECT_NE(l.find("'CTL1' to 10"), std::string::npos);
}

// One hunting frame of a type-1 foe at F (no primitives: no bite) with the
// player at P (axes of the world; its height taken as -1 at most): the spot
// S is 0.5 above and 1 behind the player, the foe steps 0.2 toward it (a
// plain brick: no moving part to step as well); in the recoil frames after
// a bite its x and z go back
// at half; a dead player leaves it where it is, a player without control
// stops the act altogether. Within 2 of the spot the spot's offsets shrink
// to 0.2 d + 0.2.
TEST_F(ChuteFoes, HuntStepTable) {
  struct Row {
    const char *what;
    VKVect F, P;
    int recoil, dead, control;
    VKVect toSpot;  // S - F
    float range;    // ym and zm after the frame
  } rows[] = {
      {"toward the spot", {3, -4, 2, 1}, {0, -5, 0, 1}, 0, 0, 1, {-3, -0.5f, -3, 0}, 1.0f},
      {"player above -1", {3, -4, 2, 1}, {0, 3, 0, 1}, 0, 0, 1, {-3, 3.5f, -3, 0}, 1.0f},
      {"recoil", {3, -4, 2, 1}, {0, -5, 0, 1}, 5, 0, 1, {-3, -0.5f, -3, 0}, 1.0f},
      {"dead player", {3, -4, 2, 1}, {0, -5, 0, 1}, 0, 1, 1, {0, 0, 0, 0}, 1.0f},
      {"no control", {3, -4, 2, 1}, {0, -5, 0, 1}, 0, 0, 0, {0, 0, 0, 0}, 1.0f},
      {"near the spot", {0.6f, -4.5f, -1.8f, 1}, {0, -5, 0, 1}, 0, 0, 1, {-0.6f, 0, 0.8f, 0}, 0.4f},
      {"2 from the spot", {0, -4.5f, -3, 1}, {0, -5, 0, 1}, 0, 0, 1, {0, 0, 2, 0}, 0.6f},
      {"past 2", {0, -4.5f, -3.1f, 1}, {0, -5, 0, 1}, 0, 0, 1, {0, 0, 2.1f, 0}, 1.0f},
  };
  for (const Row &r : rows) {
    Play("world VKWorld 1\n  flags 0x12\n" + Player() +
         "  child VKBrick 30\n    flags 0x12\n    prop VKBrick.mtx at 40 0 0\n"
         "    act PChuteFoe1 32\n      flags 0x2\n      prop PChuteFoe1.m_Type int 1\n"
         "      prop PChuteFoe1.m_Speed real 1\n    end\n  end\nend\n");
    Frame();
    auto *foe = Obj<PChuteFoe1>(32);
    ASSERT_NE(foe, nullptr) << r.what;
    VKBrick *pl = Obj<VKBrick>(10);
    pl->mtx.m_Value.t = VKVect{r.P.x, r.P.y, r.P.z, 1};
    pl->InvalidatePos(0);
    VKBrick *b = Obj<VKBrick>(30);
    b->mtx.m_Value.t = VKVect{r.F.x, r.F.y, r.F.z, 1};
    b->InvalidatePos(0);
    foe->ym = foe->zm = 1.0f;
    foe->attackcounter = r.recoil;
    trZuvoAct->m_Dead = r.dead;
    if (!r.control) TRSend(trZuvo, TRMSG_CTL0);
    Frame();
    const VKVect moved = b->mtx.m_Value.t - r.F;
    VKVect want{};
    if (!r.dead && r.control) {
      VKVect d = r.toSpot;
      d.Normalize();
      if (r.recoil) {
        d.x *= -0.5f;
        d.z *= -0.5f;
      }
      want = d * 0.2f;
    }
    EXPECT_NEAR(moved.x, want.x, 1e-4f) << r.what;
    EXPECT_NEAR(moved.y, want.y, 1e-4f) << r.what;
    EXPECT_NEAR(moved.z, want.z, 1e-4f) << r.what;
    if (r.control) {
      EXPECT_EQ(foe->attackcounter, r.recoil ? r.recoil - 1 : 0) << r.what;
      EXPECT_NEAR(foe->ym, r.range, 1e-5f) << r.what;
      EXPECT_NEAR(foe->zm, r.range, 1e-5f) << r.what;
    }
    vkGame.Stop();
  }
}

// The foe's end: the power sonar (a plain one does nothing) or the
// player's invisibility cut its life to one frame; a type-0 foe's bite
// gives the player the power sonar. Dying, it grows by 1.1 in its first
// four frames, shrinks by 0.9 from the fifth, and after the 40th is parked.
TEST_F(ChuteFoes, SonarInvisibilityAndTheDyingScale) {
  auto world = [](const std::string &props) {
    return "world VKWorld 1\n  flags 0x12\n" + Player(props) +
           "  child VKMovingModel 30\n    flags 0x12\n    prop VKBrick.mtx at 3 -4 2\n"
           "    act PChuteFoe1 32\n      flags 0x2\n      prop PChuteFoe1.m_Type int 1\n"
           "      prop PChuteFoe1.m_Speed real 1\n    end\n  end\nend\n";
  };
  // Sonar of type 0, then 1.
  Play(world(""));
  Frame();
  auto *foe = Obj<PChuteFoe1>(32);
  ASSERT_NE(foe, nullptr);
  EXPECT_EQ(foe->lifecounter, 599);
  VKMatrix pulse;
  pulse.MakeIdentity();
  TRSendSonar(Obj<VKBrick>(30), 1.0f, 0, trZuvo, Obj<VKBrick>(30), pulse);
  EXPECT_EQ(foe->lifecounter, 599);
  TRSendSonar(Obj<VKBrick>(30), 1.0f, 1, trZuvo, Obj<VKBrick>(30), pulse);
  EXPECT_EQ(foe->lifecounter, 1);
  Frame();
  EXPECT_EQ(foe->status, (int32_t)PChuteFoe1::DYING);
  // The dying scale, frame by frame.
  float scale = 1.0f;
  const VKVect vx0 = Obj<VKBrick>(30)->mtx.m_Value.vx;
  for (int k = 1; k <= 40; k++) {
    Frame();
    scale *= k < 5 ? 1.1f : 0.9f;
    const VKVect vx = Obj<VKBrick>(30)->mtx.m_Value.vx;
    EXPECT_NEAR(vx.GetLength(), scale, 1e-4f * scale) << k;
    EXPECT_GT(vx * vx0, 0.0f) << k;  // scaled, never turned over
  }
  Frame();
  EXPECT_EQ(Obj<VKBrick>(30)->mtx.m_Value.t.x, 500.0f);
  vkGame.Stop();
  // The invisible player.
  Play(world("      prop VKTestStandIn.m_Invisible int 1\n"));
  Frame();
  foe = Obj<PChuteFoe1>(32);
  EXPECT_EQ(foe->lifecounter, 0);
  EXPECT_EQ(foe->status, (int32_t)PChuteFoe1::DYING);
  vkGame.Stop();
}

}  // namespace chute_test
}  // namespace
