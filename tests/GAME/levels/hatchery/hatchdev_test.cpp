// The hatchery's devices: the conveyor, pool and bin switches with their
// cycles and camera cuts, the bin (gate, copies, zones, sonar), the
// swimmer (hatched and circling), the sprite explosions and the reward egg.
#include <gtest/gtest.h>

#include <cmath>

#include <string>

#include "GAME/core/gamemsg.h"
#include "GAME/levels/hatchery/hatchdev.h"
#include "GAME/levels/hatchery/hatchery.h"
#include "GAME/levels/hatchery/hatchhead.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vkquat.h"
#include "VK/vkskel.h"
#include "arena.h"
#include "support/testutil.h"

namespace {
namespace hatchdev_test {

using hatcharena::Arena;

class HatchDevices : public hatcharena::ArenaGame {
 protected:
  int32_t Camera() { return vkGame.GetActiveCamera() ? vkGame.GetActiveCamera()->GetID() : 0; }
  // The arena without eggs, with its switches and, when asked, the bin.
  void StartSwitchRoom(bool bin) {
    Arena a;
    a.eggs.clear();
    a.switches = true;
    a.bin = bin;
    Start(a);
  }
};

// A sonar on the conveyor switch: the press is served in the next frame
// (counter 150), the frame after requests m_Close and cuts to the conveyor
// camera (movie view) for 58 frames; the conveyor slows from 1 to 0 over 30
// frames and the travelling egg stops; the second cut of that switch type
// is not shown; a second press restarts the conveyor.
TEST_F(HatchDevices, ConveyorSwitch) {
  Arena a;
  a.eggs = {{0, 15, 0}};
  a.birth = true;
  a.switches = true;
  a.bornPath = "4 10 -12  4 9 -12  4 8 -12  4 7 -12  4 6 -12  4 4 -12  10 -2 -8  14 -6 0";
  Start(a);
  Hatch2 *b = Obj<Hatch2>(301);
  HatcherySwitch *sw = Obj<HatcherySwitch>(521);
  ASSERT_GE(Until([&] { return b->phase == 3; }, 200), 0);
  Frame();
  EXPECT_EQ(hatch.CanConvOff, 1);
  EXPECT_EQ(Sonar(520, 0), 1);
  EXPECT_EQ(sw->Doit, 1);
  Frame();
  EXPECT_EQ(hatch.ConveyorOff, 1);
  EXPECT_EQ(sw->m_SwitchCounter, 150);
  EXPECT_FALSE(Marked("close"));
  Frame();
  EXPECT_TRUE(Marked("close"));
  EXPECT_EQ(Camera(), 121);
  EXPECT_TRUE(vkGame.GetFlags() & VKGAME_MOVIE);
  EXPECT_EQ(Obj<HatcheryHead>(101)->GP->m_ConvCamEnable, 0);
  EXPECT_NEAR(hatch.AktEggSpeed, 0.999f, 1e-4f);
  const int back = Until([&] { return Camera() != 121; }, 100);
  EXPECT_EQ(back, 58);
  EXPECT_EQ(Camera(), 120);
  EXPECT_FALSE(vkGame.GetFlags() & VKGAME_MOVIE);
  EXPECT_EQ(hatch.AktEggSpeed, 0.0f);
  const VKVect held = b->pos;
  for (int k = 0; k < 60; k++) Frame();
  EXPECT_EQ(b->pos.y, held.y);
  EXPECT_EQ(sw->m_SwitchCounter, 100);  // rests while stopped
  // The second press: counter 30, the conveyor speeds up, no camera cut.
  Sonar(520, 0);
  Frame();
  EXPECT_EQ(hatch.ConveyorOff, 0);
  EXPECT_EQ(sw->m_SwitchCounter, 30);
  Frame();
  EXPECT_TRUE(Marked("open"));
  EXPECT_EQ(Camera(), 120);
  for (int k = 0; k < 31; k++) Frame();
  EXPECT_NEAR(hatch.AktEggSpeed, 0.999f, 1e-4f);
  EXPECT_LT(b->pos.y, held.y);
}

// While the egg is where the conveyor may not stop, a press is used up and
// refused.
TEST_F(HatchDevices, ConveyorRefusesNearThePipe) {
  Arena a;
  a.eggs = {{0, 15, 0}};
  a.birth = true;
  a.switches = true;
  Start(a);
  Frame();
  ASSERT_EQ(hatch.CanConvOff, 0);
  Sonar(520, 0);
  Frame();
  EXPECT_EQ(hatch.ConveyorOff, 0);
  EXPECT_EQ(Obj<HatcherySwitch>(521)->Doit, 0);
  EXPECT_EQ(Obj<HatcherySwitch>(521)->m_SwitchCounter, 0);
}

// The pool switch opens the pool: the head's pool counter 150; at 120 the
// pool is hidden and the rings start; the pool solid again at the end.
TEST_F(HatchDevices, PoolSwitch) {
  StartSwitchRoom(false);
  HatcheryHead *h = Obj<HatcheryHead>(101);
  Sonar(500, 0);
  Frame();
  EXPECT_EQ(h->m_PoolCounter, 150);  // the head ran before the switch
  ASSERT_GE(Until([&] { return h->m_PoolCounter == 119; }, 40), 0);
  EXPECT_TRUE(Obj<VKBrick>(103)->IsOnFlag(VKF_HIDDEN));
  EXPECT_TRUE(Obj<VKBrick>(103)->IsOnFlag(VKF_NOSEARCH));
  EXPECT_EQ(h->effect1_on, 1);
  EXPECT_EQ(h->efftimer, 100);
  EXPECT_EQ(Camera(), 122);
  ASSERT_GE(Until([&] { return h->m_PoolCounter == 0; }, 200), 0);
  EXPECT_FALSE(Obj<VKBrick>(103)->IsOnFlag(VKF_HIDDEN));
  EXPECT_FALSE(Obj<VKBrick>(103)->IsOnFlag(VKF_NOSEARCH));
  // 1.0 at 1, then (30 - 0) * 0.0333 on the step to 0.
  EXPECT_FLOAT_EQ(static_cast<VKModel *>(Obj<VKBrick>(103))->m_ModelAlpha, 30 * 0.0333f);
}

// The conveyor switch's count sets the conveyor speed: from 150 down to
// 120 it falls from 1 by 0.0333 a step ((c - 120) x 0.0333), 0 from 119 to
// 31, rises again below 31 ((30 - c) x 0.0333); above 150 it is left.
TEST_F(HatchDevices, ConveyorSpeedByCount) {
  StartSwitchRoom(false);
  HatcherySwitch *sw = Obj<HatcherySwitch>(521);
  struct Case {
    int count;
    float speed;
  } cases[] = {{150, 30 * 0.0333f}, {135, 15 * 0.0333f}, {121, 0.0333f}, {120, 0.0f}, {119, 0.0f},
               {31, 0.0f},         {30, 0.0f},          {10, 20 * 0.0333f}, {1, 29 * 0.0333f}, {151, 0.25f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.count);
    hatch.AktEggSpeed = 0.25f;
    sw->m_SwitchCounter = c.count;
    sw->Doit = 0;
    Frame();
    EXPECT_EQ(hatch.AktEggSpeed, c.speed);
  }
}

// A press of the pool switch sets the head's pool count as it finds it: 0
// starts a cycle (150); 32 to 120 or 150 and above cut to 31 (the fade
// back); 31 and 121 to 149 are left. The switch's own count goes to 30
// from 31 to 119 or above 150, and is left otherwise.
TEST_F(HatchDevices, PoolSwitchPressTable) {
  StartSwitchRoom(false);
  HatcheryHead *h = Obj<HatcheryHead>(101);
  HatcherySwitch *sw = Obj<HatcherySwitch>(501);
  struct Case {
    int pool, after;  // the pool count the switch finds, and leaves
  } pools[] = {{0, 150}, {32, 31}, {120, 31}, {150, 31}, {160, 31}, {31, 31}, {121, 121}, {148, 148}, {1, 1}};
  for (const Case &c : pools) {
    SCOPED_TRACE(c.pool);
    h->m_PoolCounter = c.pool ? c.pool + 1 : 0;  // the head counts it down first
    sw->m_SwitchCounter = 0;
    sw->m_Be_Kell_Csukni = 0;
    sw->Doit = 1;
    Frame();
    EXPECT_EQ(h->m_PoolCounter, c.after);
    EXPECT_EQ(sw->Doit, 0);
  }
  struct Count {
    int found, after;  // the switch's count after its own step, and after the press
  } counts[] = {{31, 30}, {119, 30}, {120, 120}, {151, 30}, {150, 150}, {30, 30}, {10, 10}};
  for (const Count &c : counts) {
    SCOPED_TRACE(c.found);
    h->m_PoolCounter = 60;
    sw->m_SwitchCounter = c.found + 1;
    sw->m_Be_Kell_Csukni = 0;
    sw->Doit = 1;
    Frame();
    EXPECT_EQ(sw->m_SwitchCounter, c.after);
  }
}

// A press of the bin switch by the switch's count c (after its step):
// opening (the gate closed): 120 to 149 opens and books the closing cycle,
// 31 to 119 gives 149, 0 gives 150, 1 to 30 is refused (closed again), 150
// leaves the count; closing: 121 to 150 books the reopening, 31 to 119
// gives 30, others leave the count. Without a press the gate turns over
// at 30.
TEST_F(HatchDevices, BinSwitchPressTable) {
  StartSwitchRoom(true);
  HatcherySwitch *sw = Obj<HatcherySwitch>(511);
  HatcheryBin *bin = Obj<HatcheryBin>(401);
  struct Case {
    int gate, c;
    bool press;
    int gateAfter, countAfter, close, open;
  } cases[] = {
      {0, 130, true, 1, 130, 1, 0}, {0, 149, true, 1, 149, 1, 0}, {0, 120, true, 1, 120, 1, 0},
      {0, 119, true, 1, 149, 0, 0}, {0, 31, true, 1, 149, 0, 0},  {0, 0, true, 1, 150, 0, 0},
      {0, 10, true, 0, 10, 0, 0},   {0, 30, true, 0, 30, 0, 0},   {0, 1, true, 0, 1, 0, 0},
      {0, 150, true, 1, 150, 0, 0}, {1, 130, true, 0, 130, 0, 1}, {1, 150, true, 0, 150, 0, 1},
      {1, 121, true, 0, 121, 0, 1}, {1, 120, true, 0, 120, 0, 0}, {1, 100, true, 0, 30, 0, 0},
      {1, 31, true, 0, 30, 0, 0},   {1, 10, true, 0, 10, 0, 0},   {1, 30, false, 0, 30, 0, 0},
      {0, 30, false, 1, 30, 0, 0},  {0, 31, false, 0, 31, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.gate) + " " + std::to_string(c.c) + " " + std::to_string(c.press));
    bin->trash_state = c.gate;
    sw->m_SwitchCounter = c.c ? c.c + 1 : 0;
    sw->m_Be_Kell_Csukni = sw->m_Ki_Kell_Nyitni = 0;
    sw->Doit = c.press ? 1 : 0;
    Frame();
    EXPECT_EQ(bin->trash_state, c.gateAfter);
    EXPECT_EQ(sw->m_SwitchCounter, c.countAfter);
    EXPECT_EQ(sw->m_Be_Kell_Csukni, c.close);
    EXPECT_EQ(sw->m_Ki_Kell_Nyitni, c.open);
  }
}

// The closed gate with the player near: within squared distance 50 of the
// gate point it opens further (the gate brick off), beyond it closes a
// phase a frame (the gate brick back at phase 0); fully open it stays.
// The claw's call to open (bin state 16) sets the bin switch's count by
// range: 31 to 149 gives 149, 0 gives 150, others book the closing.
TEST_F(HatchDevices, GateAndTheClawsCall) {
  StartSwitchRoom(true);
  HatcheryBin *bin = Obj<HatcheryBin>(401);
  const int last = bin->trash_morph.SeqLength - 1;
  ASSERT_GT(last, 4);
  const VKVect g = TRWorldPos(Obj<VKBrick>(403));
  struct Case {
    float dx, dz;
    int from, to;
    bool gateOn;
  } cases[] = {{0, 7, 2, 3, false}, {5, 5, 2, 3, false}, {5, 5.1f, 2, 1, false}, {0, 20, 1, 0, true},
               {0, 3, 0, 0, true},  {0, 3, -1, -1, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.dx) + " " + std::to_string(c.dz) + " " + std::to_string(c.from));
    const int from = c.from < 0 ? last : c.from, to = c.to < 0 ? last : c.to;
    bin->trash_state = 0;
    bin->trash_phase = from;
    HatchSetActive(Obj<VKBrick>(403), from == 0);
    HatchPlace(trZuvo, VKVect{g.x + c.dx, g.y, g.z + c.dz, 0});
    Frame();
    EXPECT_EQ(bin->trash_phase, to);
    EXPECT_EQ(Obj<VKBrick>(403)->IsOnFlag(VKF_ACTIVE) != 0, c.gateOn);
  }
  HatcherySwitch *sw = Obj<HatcherySwitch>(511);
  struct Call {
    int count, after, close;
  } calls[] = {{31, 149, 0}, {149, 149, 0}, {100, 149, 0}, {0, 150, 0}, {20, 20, 1}, {150, 150, 1}, {30, 30, 1}};
  for (const Call &c : calls) {
    SCOPED_TRACE(c.count);
    HatchPlace(trZuvo, VKVect{g.x, g.y, g.z + 40, 0});
    sw->m_SwitchCounter = c.count;
    sw->m_Be_Kell_Csukni = 0;
    sw->Doit = 0;
    bin->trash_state = 0;
    bin->state = 16;
    Frame();
    EXPECT_EQ(bin->trash_state, 1);
    EXPECT_EQ(bin->state, 2);
    EXPECT_EQ(sw->m_Be_Kell_Csukni, c.close);
    EXPECT_EQ(sw->m_SwitchCounter, c.after - 1);  // the switch's own step follows in the frame
  }
}

// The bin switch opens the gate for a cycle; a press in the last 30 frames
// of the cycle is refused at once.
TEST_F(HatchDevices, BinSwitchAndGate) {
  StartSwitchRoom(true);
  HatcheryBin *bin = Obj<HatcheryBin>(401);
  ASSERT_NE(bin, nullptr);
  EXPECT_EQ(hatch.Bin(), bin);
  EXPECT_TRUE(Obj<VKBrick>(403)->IsOnFlag(VKF_ACTIVE));
  Sonar(510, 0);
  Frame();
  EXPECT_EQ(bin->trash_state, 1);
  HatcherySwitch *sw = Obj<HatcherySwitch>(511);
  EXPECT_EQ(sw->m_SwitchCounter, 150);
  ASSERT_GE(Until([&] { return bin->trash_phase == bin->trash_morph.SeqLength - 1; }, 40), 0);
  EXPECT_FALSE(Obj<VKBrick>(403)->IsOnFlag(VKF_ACTIVE));
  ASSERT_GE(Until([&] { return sw->m_SwitchCounter == 20; }, 200), 0);
  EXPECT_EQ(bin->trash_state, 0);  // closed at the cycle's end
  Sonar(510, 0);
  Frame();
  EXPECT_EQ(bin->trash_state, 0);
  // The player far away: the gate closes a phase a frame and blocks again.
  ASSERT_GE(Until([&] { return bin->trash_phase == 0; }, 40), 0);
  EXPECT_TRUE(Obj<VKBrick>(403)->IsOnFlag(VKF_ACTIVE));
}

// The bin's drop: the carried egg shown at the claw's point, a copy left in
// the bin when the claw lets go, removed after 300 frames once the zone
// objects are gone; a power sonar on the drop point opens the gate for 150
// frames; other sonar types do nothing there.
TEST_F(HatchDevices, BinDropAndSonar) {
  StartSwitchRoom(true);
  HatcheryBin *bin = Obj<HatcheryBin>(401);
  bin->state = 1;
  bin->ctrl_pos = VKVect{1, -3, 14, 0};
  Frame();
  EXPECT_FALSE(Obj<VKBrick>(404)->IsOnFlag(VKF_HIDDEN));
  EXPECT_EQ(TRLocalPos(Obj<VKBrick>(404)).y, -3.0f);
  bin->state = 16;
  Frame();
  EXPECT_EQ(bin->state, 2);
  EXPECT_EQ(bin->trash_state, 1);
  bin->state = 3;
  Frame();
  EXPECT_EQ(bin->state, 4);
  EXPECT_EQ(bin->begnum, 1);
  VKBrick *copy = static_cast<VKBrick *>(VKHandleGet(bin->Binegg[1]));
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(Obj<VKBrick>(404)->IsOnFlag(VKF_HIDDEN));
  EXPECT_EQ(bin->PushBin(), 2);
  // The zone objects: made when the player comes near BinON.
  HatchPlace(trZuvo, VKVect{0, -6, 15, 0});
  Frame();
  EXPECT_EQ(bin->bin_end, 0);
  EXPECT_NE(Obj<VKBrick>(408), nullptr);
  for (int k = 0; k < 310; k++) Frame();
  EXPECT_EQ(bin->state, 4);  // waits for the zone objects to go
  HatchPlace(trZuvo, VKVect{0, -6, 40, 0});
  Frame();
  Frame();
  EXPECT_EQ(bin->bin_end, 1);
  EXPECT_EQ(bin->state, 0);
  Frame();
  EXPECT_EQ(VKHandleGet(bin->Binegg[1]), nullptr);
  // Sonar on the drop point.
  EXPECT_EQ(Sonar(113, 0), 0);
  EXPECT_EQ(bin->state, 0);
  EXPECT_EQ(Sonar(113, 1), 0);
  EXPECT_EQ(bin->state, 5);
  EXPECT_EQ(bin->trash_state, 1);
  ASSERT_EQ(Until([&] { return bin->state == 0; }, 200), 150);
  EXPECT_EQ(bin->trash_state, 0);
}

// A hatched swimmer rises for 100 frames, leaves through its exits and
// parks at home; a circling guard darts at a player within its range.
TEST_F(HatchDevices, Swimmer) {
  Arena a;
  a.head = false;
  a.eggs.clear();
  a.swimmer = true;
  Start(a);
  HatcheryUszo *u = Obj<HatcheryUszo>(601);
  ASSERT_EQ(hatch.Uszo(), u);
  hatch.Uszo_ON = 1;
  hatch.MostEnKopok = 1;
  u->trans = VKVect{0, -10, -10, 0};
  u->state = 20;
  Frame();
  EXPECT_EQ(u->state, 21);
  EXPECT_NEAR(u->trans.y, -9.9f, 1e-4f);
  ASSERT_EQ(Until([&] { return u->state == 1; }, 200), 99);
  ASSERT_GE(Until([&] { return u->state == 4; }, 2000), 0);
  EXPECT_EQ(u->target.z, -60.0f);  // the second exit
  EXPECT_EQ(u->target.y, 10.0f);
  ASSERT_GE(Until([&] { return u->state == 0; }, 2000), 0);
  EXPECT_EQ(hatch.Uszo_ON, 0);
  EXPECT_EQ(hatch.MostEnKopok, 0);
  trace += Take();
  EXPECT_NE(trace.find("HatcheryUszo 601 state 3 -> 4"), std::string::npos);
  // Parked at home (its place at activation; the parking frame's step
  // taken from there), it stays.
  const VKVect parked = u->trans;
  const float step = (parked - VKVect{0, -10, -30, 0}).GetLength();
  EXPECT_GE(step, 0.2f);
  EXPECT_LE(step, 0.6f);
  for (int k = 0; k < 10; k++) {
    Frame();
    EXPECT_EQ(u->trans.x, parked.x);
    EXPECT_EQ(u->trans.y, parked.y);
    EXPECT_EQ(u->trans.z, parked.z);
  }
  EXPECT_EQ(u->state, 0);
  // Deactivated, it ends its skeleton's animation.
  ASSERT_TRUE(u->Skel()->IsAnimating());
  u->Deactivate(0);
  EXPECT_FALSE(u->Skel()->IsAnimating());

  Arena g;
  g.head = false;
  g.eggs.clear();
  g.swimmer = true;
  g.swimmerState = 10;
  g.cirka = "0 0 0  10 0 0  10 0 10";
  g.playerX = 0;
  g.playerY = -10;
  g.playerZ = -25;
  Start(g);
  u = Obj<HatcheryUszo>(601);
  EXPECT_EQ(hatch.Uszo(), nullptr);
  EXPECT_EQ(u->state, 11);
  EXPECT_EQ(u->attack, 100);
}

// The swimmer's dart: deciding (state 1) it darts (2) at a player nearer
// than SenseDist (6, strictly) when its attack count is 0, for AttackTime
// (20) frames at the player, then makes for the first exit (3); otherwise
// it goes for the exit at once.
TEST_F(HatchDevices, SwimmerDart) {
  struct Case {
    float dist;
    int attack;
    bool darts;
  } cases[] = {{5.9f, 0, true}, {6.0f, 0, false}, {3, 0, true}, {3, 2, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.dist);
    Arena a;
    a.head = false;
    a.eggs.clear();
    a.swimmer = true;
    a.playerX = c.dist;
    a.playerY = -10;
    a.playerZ = -30;
    Start(a);
    HatcheryUszo *u = Obj<HatcheryUszo>(601);
    u->trans = VKVect{0, -10, -30, 0};
    u->attack = c.attack;
    u->state = 1;
    Frame();
    EXPECT_EQ(u->state, c.darts ? 2 : 3);
    if (!c.darts) continue;
    EXPECT_EQ(u->attack, 20);
    EXPECT_EQ(Until([&] { return u->state == 3; }, 100), 20);
    EXPECT_EQ(u->attack, 0);
    EXPECT_EQ(u->target.z, -30.0f);  // the first exit
    EXPECT_EQ(u->target.y, 10.0f);
  }
}

// The way out, by squared distance to an exit below 100: deciding (state
// 1) within 10 of the first exit it makes for the second at once (4);
// state 3 turns to the second exit and state 4 parks it at home (0), the
// frame's step then made from there.
TEST_F(HatchDevices, SwimmerExitsWithinTen) {
  Arena a;
  a.head = false;
  a.eggs.clear();
  a.swimmer = true;
  Start(a);
  HatcheryUszo *u = Obj<HatcheryUszo>(601);
  const VKVect exit1{0, 10, -30, 0}, exit2{0, 10, -60, 0};
  struct Case {
    int state;
    float dz;  // from the exit it makes for
    int after;
    float targetZ;
  } cases[] = {{1, 9.9f, 4, -60}, {1, 10.0f, 3, -30}, {3, 9.9f, 4, -60}, {3, 10.0f, 3, -30},
               {4, 9.9f, 0, -60}, {4, 10.0f, 4, -60}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.state) + " " + std::to_string(c.dz));
    const VKVect exit = c.state == 4 ? exit2 : exit1;
    u->state = c.state;
    u->attack = 1;
    u->trans = exit + VKVect{0, 0, c.dz, 0};
    u->target = exit;
    Frame();
    EXPECT_EQ(u->state, c.after);
    EXPECT_EQ(u->target.z, c.targetZ);
    if (c.after == 0) {  // home, heading 0, and the frame's step from there
      EXPECT_LE((u->trans - VKVect{0, -10, -30, 0}).GetLength(), 0.6f);
      EXPECT_LE(std::abs((int32_t)u->ay), 65536000);
      EXPECT_LE(std::abs((int32_t)u->az), 65536000);
    }
  }
}

// The swimmer's bite: on contact (its attack sphere against group 0x10)
// the player is pushed by the swimmer's own step and hurt by 6 once; the
// head lifts by 3 a frame to 11 (then 10), sends the swimmer away (state
// 2 with one frame of attack left) and sinks by 1 a frame; only when it
// is down again does a contact hurt once more (13 frames on).
TEST_F(HatchDevices, SwimmerBite) {
  PlacedSoundLog sounds;
  VKSoundSystem *saved = vkSoundSystem;
  vkSoundSystem = &sounds;
  Arena a;
  a.head = false;
  a.eggs.clear();
  a.swimmer = true;
  a.swimmerBites = true;
  a.attackSound = true;
  a.playerSensor = 30;
  a.playerX = 0;
  a.playerY = -10;
  a.playerZ = -20;
  Start(a);
  HatcheryUszo *u = Obj<HatcheryUszo>(601);
  u->trans = VKVect{0, -10, -24, 0};
  u->state = 3;
  u->nose_up = 0;
  trZuvoAct->m_v = VKVect{};
  Take();
  trace.clear();
  const VKVect before = u->trans;
  Frame();
  const VKVect v = u->trans - before;
  EXPECT_NEAR(trZuvoAct->m_v.x, v.x, 1e-6f);
  EXPECT_NEAR(trZuvoAct->m_v.y, v.y, 1e-6f);
  EXPECT_NEAR(trZuvoAct->m_v.z, v.z, 1e-6f);
  EXPECT_EQ(Count("player message 'DAMG' args 6 "), 1) << trace;
  ASSERT_EQ(sounds.log.size(), 1u);  // the attack sound, once, not looped
  EXPECT_EQ(sounds.log[0], "play placed loop 0");
  EXPECT_EQ(u->nose_up, 5);
  EXPECT_EQ(u->nose_ta, 3);
  // The head bone (16) of the unturned chain is turned about x by the lift
  // of the frame's start: the vector part nose_up x 0.02.
  // The pose is then put into the bone matrices (the head's y axis turned
  // from the neck's by the lift's angle, 2 asin x) and from them into the
  // mesh: the head's vertices where its matrix puts them.
  auto lifted = [&](int lift) {
    VKSkeletonModel *sk = u->Skel();
    const VKBone *head = sk->GetBone(16), *neck = sk->GetBone(15);
    const VKQuaternion &q = head->m_qLocal;
    const float x = lift * 0.02f;
    EXPECT_FLOAT_EQ(q.x, x) << lift;
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_EQ(q.z, 0.0f);
    EXPECT_FLOAT_EQ(q.w, std::sqrt(1.0f - x * x)) << lift;
    VKVect hy = head->m_mGlobal.vy, ny = neck->m_mGlobal.vy;
    hy.w = ny.w = 0;
    EXPECT_NEAR(hy * ny, std::cos(2 * std::asin(x)), 1e-5f) << lift;
    const VKBoneData *d = head->m_pData;
    VKMesh *mesh = sk->GetMesh();
    ASSERT_GT(d->m_nNumVert, 0);
    for (int i = 0; i < d->m_nNumVert; i++) {
      VKVect want;
      head->m_mGlobal.Trf(VKVect{d->m_pVert[i].x, d->m_pVert[i].y, d->m_pVert[i].z, 1}, want);
      const VKVect &got = mesh->m_pVertPos[d->m_pVid[i]];
      EXPECT_NEAR(got.x, want.x, 1e-5f) << lift << " " << i;
      EXPECT_NEAR(got.y, want.y, 1e-5f) << lift << " " << i;
      EXPECT_NEAR(got.z, want.z, 1e-5f) << lift << " " << i;
    }
  };
  lifted(2);
  Frame();
  EXPECT_EQ(u->nose_up, 8);
  lifted(5);
  Frame();
  EXPECT_EQ(u->nose_up, 10);
  EXPECT_EQ(u->nose_ta, -1);
  EXPECT_EQ(u->state, 2);
  EXPECT_EQ(u->attack, 1);
  lifted(8);
  for (int f = 9; f >= 0; f--) {
    Frame();
    EXPECT_EQ(u->nose_up, f);
    lifted(f + 1);
  }
  EXPECT_EQ(Count("player message 'DAMG'"), 1);
  EXPECT_EQ(sounds.log.size(), 1u);
  Frame();
  EXPECT_EQ(Count("player message 'DAMG'"), 2);
  EXPECT_EQ(sounds.log.size(), 2u);
  EXPECT_EQ(u->nose_up, 5);
  // Away from the player the head rests: the key pose again, and stays.
  u->trans = VKVect{0, -10, -60, 0};
  u->nose_up = 0;
  Frame();
  lifted(0);
  Frame();
  lifted(0);
  EXPECT_EQ(u->nose_up, 0);
  vkSoundSystem = saved;
}

// Only contacts in group 0x10 bite: a sphere attacking 0x11 against a
// player sensed only in group 1 neither pushes nor hurts him.
TEST_F(HatchDevices, SwimmerBitesOnlyInGroup16) {
  struct Case {
    int attack, sensor;
    bool bites;
  } cases[] = {{0x11, 0x10, true}, {0x11, 0x1, false}, {0x10, 0x11, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.attack) + " " + std::to_string(c.sensor));
    Arena a;
    a.head = false;
    a.eggs.clear();
    a.swimmer = true;
    a.swimmerBites = true;
    a.swimmerAttack = c.attack;
    a.playerSensor = 30;
    a.playerSensorGroup = c.sensor;
    a.playerX = 0;
    a.playerY = -10;
    a.playerZ = -20;
    Start(a);
    HatcheryUszo *u = Obj<HatcheryUszo>(601);
    u->trans = VKVect{0, -10, -24, 0};
    u->state = 3;
    trZuvoAct->m_v = VKVect{};
    trace.clear();
    Take();
    Frame();
    EXPECT_EQ(u->nose_up, c.bites ? 5 : 0);
    EXPECT_EQ(Count("player message 'DAMG'"), c.bites ? 1 : 0);
    EXPECT_EQ(trZuvoAct->m_v.GetLength() > 0, c.bites);
  }
}

// The swimmer's exact hatch: the frame it is hatched (state 20) it aims 5
// above itself, its animation starts at 0 and it goes on to 21; it rises
// 0.1 a frame, and the frame its animation reaches 100 (the 100th) it
// decides (state 1), having risen 10; then it swims at Speed_min (0.2).
TEST_F(HatchDevices, SwimmerHatchLength) {
  Arena a;
  a.head = false;
  a.eggs.clear();
  a.swimmer = true;
  Start(a);
  HatcheryUszo *u = Obj<HatcheryUszo>(601);
  u->trans = VKVect{2, -10, -10, 0};
  u->state = 20;
  Frame();
  EXPECT_EQ(u->state, 21);
  EXPECT_EQ(u->target.x, 2.0f);
  EXPECT_EQ(u->target.y, -5.0f);
  EXPECT_EQ(u->target.z, -10.0f);
  EXPECT_EQ(u->frame, 1.0f);
  EXPECT_EQ(Until([&] { return u->state != 21; }, 200), 99);
  EXPECT_EQ(u->state, 1);
  EXPECT_EQ(u->frame, 100.0f);
  EXPECT_NEAR(u->trans.y, 0.0f, 1e-4f);
  EXPECT_EQ(u->trans.x, 2.0f);
  EXPECT_EQ(u->trans.z, -10.0f);
  const VKVect before = u->trans;
  Frame();
  EXPECT_EQ(u->state, 3);  // the player far: to the first exit
  EXPECT_NEAR((u->trans - before).GetLength(), 0.2f, 1e-5f);
  // Hatched again with the player by: its first decision is a dart (its
  // dart count 0 from activation).
  u->trans = VKVect{2, -10, -10, 0};
  u->state = 20;
  HatchPlace(trZuvo, VKVect{2, 0, -7, 0});
  EXPECT_EQ(Until([&] { return u->state != 21 && u->state != 20; }, 200), 100);
  Frame();
  EXPECT_EQ(u->state, 2);
  EXPECT_EQ(u->attack, 20);
}

// One swimming step, by the direction to its target and the animation
// time: the yaw and pitch turn toward it by at most 65,536,000 units, the
// shorter way round; it moves d x (Speed_min + (frame - 100) x Speed_max)
// (0.2 and 0.01) and the time goes on by 1.1, wrapping from 139 to 100.
TEST_F(HatchDevices, SwimmerTurnAndSpeed) {
  Arena a;
  a.head = false;
  a.eggs.clear();
  a.swimmer = true;
  Start(a);
  HatcheryUszo *u = Obj<HatcheryUszo>(601);
  auto angle = [](float rad) { return (ANGLE)(int64_t)(rad * 683565275.57643f); };
  const ANGLE step = 65536000u, half = 0x80000000u, quarter = 0x40000000u;
  const ANGLE left = angle(std::atan2(1.0f, 0.0f));  // the heading of +z
  struct Case {
    float dx, dy, dz;  // the unit direction to the target
    ANGLE ay, az;      // the heading before
    float frame;
    ANGLE ayAfter, azAfter;
    float speed, frameAfter;
  } cases[] = {
      {1, 0, 0, 0, 0, 100, 0, 0, 0.2f, 101.1f},
      {0, 0, 1, 0, 0, 110, step, 0, 0.2f + 10 * 0.01f, 111.1f},
      {0, 0, -1, 0, 0, 100, 0u - step, 0, 0.2f, 101.1f},
      {0, 1, 0, 0, 0, 100, 0, step, 0.2f, 101.1f},
      {0, -1, 0, 0, 0, 100, 0, 0u - step, 0.2f, 101.1f},
      {0, 0, 1, quarter - 1000, 0, 100, left, 0, 0.2f, 101.1f},
      {0, 0, -1, half - 1000, 0, 100, half - 1000 + step, 0, 0.2f, 101.1f},  // the shorter way: through half
      {0, 0, 1, half + quarter + 0x1000000, 0, 100, half + quarter + 0x1000000 + step, 0, 0.2f, 101.1f},
      {0, 0, 1, 0, 0, 138.5f, step, 0, 0.2f + 38.5f * 0.01f, 138.5f + 1.1f - 39.0f},
      // Reaching 139 exactly wraps to 100.
      {0, 0, 1, 0, 0, 139.0f - 1.1f, step, 0, 0.2f + (39.0f - 1.1f) * 0.01f, 100.0f},
      // Below the cycle (sent away while hatching): the speed falls below
      // 0, backward, and the time wraps up by 39 once.
      {0, 0, 1, 0, 0, 50.0f, step, 0, 0.2f - 50 * 0.01f, 50.0f + 1.1f + 39.0f},
  };
  ASSERT_EQ(139.0f - 1.1f + 1.1f, 139.0f);
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.dx) + " " + std::to_string(c.dy) + " " + std::to_string(c.dz) + " " +
                 std::to_string(c.ay) + " " + std::to_string(c.frame));
    u->state = 3;
    u->trans = VKVect{0, -10, -100, 0};
    u->target = u->trans + VKVect{c.dx * 50, c.dy * 50, c.dz * 50, 0};
    u->ay = c.ay;
    u->az = c.az;
    u->frame = c.frame;
    Frame();
    EXPECT_EQ(u->state, 3);
    EXPECT_EQ(u->ay, c.ayAfter);
    EXPECT_EQ(u->az, c.azAfter);
    EXPECT_FLOAT_EQ(u->trans.x, c.dx * c.speed);
    EXPECT_FLOAT_EQ(u->trans.y, -10 + c.dy * c.speed);
    EXPECT_FLOAT_EQ(u->trans.z, -100 + c.dz * c.speed);
    EXPECT_FLOAT_EQ(u->frame, c.frameAfter);
    EXPECT_EQ(TRLocalPos(Obj<VKBrick>(600)).z, u->trans.z);
  }
  // A small turn is taken whole: the target's own heading and pitch (the
  // pitch over the horizontal length sqrt(x^2 + z^2)); the swimmer's x axis
  // points along them.
  u->trans = VKVect{0, -10, -100, 0};
  u->target = u->trans + VKVect{40, 2, 3, 0};
  u->ay = u->az = 0;
  Frame();
  VKVect d{40, 2, 3, 0};
  d.Normalize();
  EXPECT_EQ(u->ay, angle(std::atan2(d.z, d.x)));
  EXPECT_NEAR((double)(int32_t)u->az, (double)(int32_t)angle(std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z))), 2);
  EXPECT_LT((int32_t)u->ay, (int32_t)step);
  EXPECT_LT((int32_t)u->az, (int32_t)step);
  const VKVect &ax = Obj<VKBrick>(600)->mtx.m_Value.vx;
  EXPECT_NEAR(ax.x, d.x, 2e-3f);
  EXPECT_NEAR(ax.y, d.y, 2e-3f);
  EXPECT_NEAR(ax.z, d.z, 2e-3f);
  // Half a unit from what it darts at, it still takes the whole step.
  u->state = 2;
  u->attack = 5;
  u->trans = VKVect{0, -10, -100, 0};
  u->ay = u->az = 0;
  u->frame = 100;
  HatchPlace(trZuvo, VKVect{0.5f, -10, -100, 0});
  Frame();
  EXPECT_FLOAT_EQ(u->trans.x, 0.2f);
}

// A circling guard moves on along its loop when its squared distance to
// the point is below 10 (not 100), wrapping to the first point; its dart
// count runs down by 1 while circling.
TEST_F(HatchDevices, GuardMovesOnAlongItsLoop) {
  Arena g;
  g.head = false;
  g.eggs.clear();
  g.swimmer = true;
  g.swimmerState = 10;
  g.cirka = "0 0 0  10 0 0  10 0 10";
  Start(g);
  HatcheryUszo *u = Obj<HatcheryUszo>(601);
  const VKVect home{0, -10, -30, 0};
  const VKVect loop[] = {{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 0, 10, 0}};
  struct Case {
    int flip;
    float ox, oz;  // from the point it swims to
    int attack;
    int flipAfter, attackAfter;
  } cases[] = {{0, 3, 0.5f, 0, 1, 0}, {0, 3, 1, 0, 0, 0}, {0, 9, 0, 0, 0, 0},
               {1, -1, -1, 5, 2, 4}, {2, 0, 3, 1, 0, 0}, {2, 0, 3.2f, 0, 2, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.flip) + " " + std::to_string(c.ox) + " " + std::to_string(c.oz));
    u->state = 10;
    u->flip = c.flip;
    u->attack = c.attack;
    u->target = home + loop[c.flip];
    u->trans = u->target + VKVect{c.ox, 0, c.oz, 0};
    Frame();
    EXPECT_EQ(u->state, 10);
    EXPECT_EQ(u->flip, c.flipAfter);
    EXPECT_EQ(u->attack, c.attackAfter);
    const VKVect want = home + loop[c.flipAfter];
    EXPECT_EQ(u->target.x, want.x);
    EXPECT_EQ(u->target.y, want.y);
    EXPECT_EQ(u->target.z, want.z);
  }
}

// A guard's dart lasts CirAttTime (100) frames at the player; it then
// swims for its loop point and, the player still inside CirkaSense (10),
// darts again on the next frame.
TEST_F(HatchDevices, GuardDartsAgainAtOnce) {
  Arena g;
  g.head = false;
  g.eggs.clear();
  g.swimmer = true;
  g.swimmerState = 10;
  g.cirka = "0 0 0  10 0 0  10 0 10";
  g.playerX = 0;
  g.playerY = -10;
  g.playerZ = -25;
  Start(g);
  HatcheryUszo *u = Obj<HatcheryUszo>(601);
  ASSERT_EQ(u->state, 11);
  for (int k = 1; k < 100; k++) {
    HatchPlace(trZuvo, u->trans + VKVect{0, 0, 5, 0});
    Frame();
    ASSERT_EQ(u->state, 11) << k;
    EXPECT_EQ(u->attack, 100 - k);
    EXPECT_EQ(u->target.z, TRWorldPos(trZuvo).z);
  }
  HatchPlace(trZuvo, u->trans + VKVect{0, 0, 5, 0});
  Frame();
  EXPECT_EQ(u->state, 10);
  EXPECT_EQ(u->attack, 0);
  EXPECT_EQ(u->target.x, 10.0f);  // its loop point again (point 0 was reached first)
  EXPECT_EQ(u->target.z, -30.0f);
  HatchPlace(trZuvo, u->trans + VKVect{0, 0, 9.9f, 0});
  Frame();
  EXPECT_EQ(u->state, 11);
  EXPECT_EQ(u->attack, 100);
  // CirkaSense is strict: a player at exactly 10 is not darted at.
  for (float dz : {10.0f, 9.9f}) {
    u->state = 10;
    u->attack = 0;
    u->trans = VKVect{20, -10, 0, 0};
    HatchPlace(trZuvo, VKVect{20, -10, dz, 0});
    Frame();
    EXPECT_EQ(u->state, dz < 10 ? 11 : 10) << dz;
  }
}

// Without a player nothing is within range: a circling guard swims its
// loop and never darts, a hatched swimmer deciding goes for its exits, and
// a dart under way keeps the point it last swam at.
TEST_F(HatchDevices, SwimmerWithoutPlayer) {
  Arena g;
  g.head = false;
  g.eggs.clear();
  g.swimmer = true;
  g.swimmerState = 10;
  g.cirka = "0 0 0  10 0 0  10 0 10";
  g.player = false;
  Start(g);
  ASSERT_EQ(trZuvo, nullptr);
  HatcheryUszo *u = Obj<HatcheryUszo>(601);
  EXPECT_EQ(u->state, 10);
  // Its first frame: on its first point (home), it moved on to the next
  // and swam for it at Speed_min (the animation starting at 100).
  EXPECT_EQ(u->flip, 1);
  EXPECT_FLOAT_EQ(u->trans.x, 0.2f);
  EXPECT_FLOAT_EQ(u->frame, 101.1f);
  int flips = 0, last = u->flip;
  for (int k = 0; k < 300; k++) {
    const VKVect before = u->trans;
    Frame();
    ASSERT_EQ(u->state, 10) << k;
    EXPECT_GT((u->trans - before).GetLength(), 0.19f) << k;
    if (u->flip != last) flips++, last = u->flip;
  }
  EXPECT_GE(flips, 3);  // round the loop at least once
  EXPECT_EQ(States("HatcheryUszo", 601).find("11"), std::string::npos);

  // (a dart under way)
  u->state = 11;
  u->attack = 5;
  u->target = u->trans + VKVect{0, 0, 20, 0};
  const VKVect aim = u->target, before = u->trans;
  Frame();
  EXPECT_EQ(u->attack, 4);
  EXPECT_EQ(u->target.z, aim.z);
  EXPECT_GT(u->trans.z - before.z, 0.1f);

  Arena h;
  h.head = false;
  h.eggs.clear();
  h.swimmer = true;
  h.player = false;
  Start(h);
  u = Obj<HatcheryUszo>(601);
  u->trans = VKVect{0, -10, -20, 0};
  u->attack = 0;
  u->state = 1;
  Frame();
  EXPECT_EQ(u->state, 3);
  EXPECT_EQ(u->attack, 0);
  EXPECT_EQ(u->target.y, 10.0f);  // the first exit

  // A guard of one loop point circles it.
  Arena one = g;
  one.cirka = "5 0 0";
  Start(one);
  u = Obj<HatcheryUszo>(601);
  EXPECT_EQ(u->m_Parked, 0);
  EXPECT_EQ(u->state, 10);
  EXPECT_EQ(u->target.x, 5.0f);
}

// A swimmer whose level leaves out its data is parked (state 0) and never
// moves: a guard without loop points, a hatchable swimmer without its two
// exits (then not the hatchery's swimmer either).
TEST_F(HatchDevices, SwimmerWithoutItsDataIsParked) {
  struct Case {
    int state;
    std::string cirka;
    bool exits;
    const char *why;
  } cases[] = {{10, "", true, "no loop points"}, {0, "", false, "no exits"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.why);
    Arena a;
    a.head = false;
    a.eggs.clear();
    a.swimmer = true;
    a.swimmerState = c.state;
    a.cirka = c.cirka;
    a.exits = c.exits;
    a.playerX = 0;
    a.playerY = -10;
    a.playerZ = -28;
    Start(a);
    HatcheryUszo *u = Obj<HatcheryUszo>(601);
    EXPECT_EQ(u->m_Parked, 1);
    EXPECT_EQ(u->state, 0);
    EXPECT_EQ(hatch.Uszo(), nullptr);
    EXPECT_EQ(Count(std::string("HatcheryUszo 601: ") + c.why + ": parked"), 1);
    u->state = c.state == 10 ? 10 : 1;  // even told to swim
    for (int k = 0; k < 3; k++) Frame();
    EXPECT_EQ(TRLocalPos(Obj<VKBrick>(600)).z, -30.0f);
    EXPECT_EQ(u->trans.z, -30.0f);
  }
  // With its data it is not parked.
  Arena g;
  g.head = false;
  g.eggs.clear();
  g.swimmer = true;
  Start(g);
  EXPECT_EQ(Obj<HatcheryUszo>(601)->m_Parked, 0);
  EXPECT_EQ(hatch.Uszo(), Obj<HatcheryUszo>(601));
}

// The swimmer's template starting a level clears the hatchery's shared
// state (its swimmer, the out-and-hatching marks) left by the last one.
TEST_F(HatchDevices, SwimmerLevelStartClearsTheHatchery) {
  Arena g;
  g.head = false;
  g.eggs.clear();
  g.swimmer = true;
  g.swimmerState = 10;
  g.cirka = "0 0 0";
  hatch.Uszo_ON = 1;
  hatch.MostEnKopok = 1;
  hatch.NoEgg = 0;
  hatch.CommandPlace = 5;
  Start(g);
  EXPECT_EQ(hatch.Uszo_ON, 0);
  EXPECT_EQ(hatch.MostEnKopok, 0);
  EXPECT_EQ(hatch.NoEgg, 1);
  EXPECT_EQ(hatch.CommandPlace, -1);
}

// The explosion pool: drawn 60 % of the way toward the camera, freed once
// its phase passes the last frame; an empty box frees every explosion
// unseen.
TEST_F(HatchDevices, SpriteExplosions) {
  Arena a;
  a.head = false;
  a.eggs.clear();
  a.foeexpl = true;
  a.sprites = 4;
  a.switches = false;
  Start(a);
  FoeExpl *f = Obj<FoeExpl>(701);
  EXPECT_EQ(f->maxphase, 3.0f);
  MakeExpl(VKVect{10, 0, 0, 0}, 1.0f);
  ASSERT_EQ(vkGame.GetActiveCamera(), nullptr);  // no camera: toward the origin
  EXPECT_NEAR(f->expl[0].pos.x, 4.0f, 1e-4f);
  EXPECT_EQ(f->expl[0].state, 1);
  for (int k = 0; k < 4; k++) vkGame.Draw();
  EXPECT_EQ(f->expl[0].state, 1);
  vkGame.Draw();
  EXPECT_EQ(f->expl[0].state, 0);

  Arena e;
  e.head = false;
  e.eggs.clear();
  e.foeexpl = true;
  e.sprites = 0;
  Start(e);
  f = Obj<FoeExpl>(701);
  EXPECT_EQ(f->maxphase, -1.0f);
  MakeExpl(VKVect{}, 1.0f);
  vkGame.Draw();
  EXPECT_EQ(f->expl[0].state, 0);
}

// The reward egg: a power sonar opens it (rise, open); it stays open while
// the player is within 3, then closes and sinks.
TEST_F(HatchDevices, RewardEgg) {
  Arena a;
  a.head = false;
  a.eggs.clear();
  a.reward = true;
  Start(a);
  HatcheryRewardEgg *r = Obj<HatcheryRewardEgg>(802);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->SeqLen, 10);
  EXPECT_EQ(Sonar(801, 0), 1);
  EXPECT_EQ(r->m_State, 0);
  EXPECT_EQ(Sonar(801, 1), 1);
  EXPECT_EQ(r->m_State, 1);
  EXPECT_FALSE(Obj<VKBrick>(801)->IsOnFlag(VKF_HIDDEN));
  EXPECT_TRUE(Obj<VKBrick>(804)->IsOnFlag(VKF_HIDDEN));
  ASSERT_GE(Until([&] { return r->m_State == 3; }, 50), 0);
  EXPECT_EQ(r->m_Phase, 9);
  EXPECT_EQ(TRLocalPos(Obj<VKBrick>(800)).y, -4.0f);
  HatchPlace(trZuvo, TRWorldPos(Obj<VKBrick>(801)) + VKVect{1, 0, 0, 0});
  for (int k = 0; k < 200; k++) Frame();
  EXPECT_GE(r->m_State, 2);
  EXPECT_LE(r->m_State, 4);
  EXPECT_GE(r->m_Phase, 8);
  HatchPlace(trZuvo, VKVect{40, 30, 40, 0});
  ASSERT_GE(Until([&] { return r->m_State == 0; }, 100), 0);
  EXPECT_TRUE(Obj<VKBrick>(801)->IsOnFlag(VKF_HIDDEN));
  EXPECT_FALSE(Obj<VKBrick>(804)->IsOnFlag(VKF_HIDDEN));
  EXPECT_EQ(TRLocalPos(Obj<VKBrick>(800)).y, -6.0f);
}

// The reward egg's timing: it rises by m_MoveSpeed (0.5) a frame up to
// m_UpDist, opens a phase a frame to the last (9) and stays open
// m_OpenTime (20) frames; then it closes a phase a frame unless the player
// is within squared distance 9 of it (opening again), and sinks back.
TEST_F(HatchDevices, RewardEggTiming) {
  Arena a;
  a.head = false;
  a.eggs.clear();
  a.reward = true;
  Start(a);
  HatcheryRewardEgg *r = Obj<HatcheryRewardEgg>(802);
  EXPECT_EQ(Sonar(801, 1), 1);
  ASSERT_EQ(r->m_State, 1);
  int rising = 0;
  while (r->m_State == 1 && rising < 50) {
    const float y = r->m_AktPlace.y;
    Frame();
    rising++;
    if (r->m_State == 1) {
      EXPECT_EQ(r->m_AktPlace.y, y + 0.5f) << rising;
    }
  }
  EXPECT_EQ(r->m_State, 2);
  EXPECT_EQ(rising, 4);  // 2 units up at 0.5 a frame
  EXPECT_EQ(Until([&] { return r->m_State == 3; }, 50), 9);
  EXPECT_EQ(r->m_OpenCounter, 20);
  EXPECT_EQ(Until([&] { return r->m_State == 4; }, 50), 20);
  struct Case {
    float d2;
    int state;
  } cases[] = {{8.9f, 2}, {9.1f, 4}, {4.0f, 2}, {20.0f, 4}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.d2);
    r->m_State = 4;
    r->m_Phase = 5;
    HatchPlace(trZuvo, TRWorldPos(Obj<VKBrick>(801)) + VKVect{std::sqrt(c.d2), 0, 0, 0});
    Frame();
    EXPECT_EQ(r->m_State, c.state);
    EXPECT_EQ(r->m_Phase, c.state == 2 ? 5 : 4);  // reopening from the next frame
  }
}

}  // namespace hatchdev_test
}  // namespace
