// The hatchery's shared state: the job queue, the egg lookup, the
// registries and their reset at a level's start; the eggs (feeding,
// biting, hatching, the torus) and the birth pipe.
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>

#include "GAME/core/gamemsg.h"
#include "GAME/levels/hatchery/hatchdev.h"
#include "GAME/levels/hatchery/hatchery.h"
#include "GAME/levels/hatchery/hatchhead.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "arena.h"
#include "support/testutil.h"

namespace {
namespace hatchery_test {

using hatcharena::Arena;

class HatchArena : public hatcharena::ArenaGame {
 protected:
  HatcheryHead *Head() { return Obj<HatcheryHead>(101); }
  Hatch_egg *Egg(int k) { return Obj<Hatch_egg>(201 + 20 * k); }
  VKBrick *EggBrick(int k) { return Obj<VKBrick>(200 + 20 * k); }
};

// Entry 1 takes only carries, entry 2 everything else; a busy entry refuses.
TEST_F(HatchArena, QueueEntries) {
  Arena a;
  a.head = false;
  a.eggs = {{14, 0, 0}, {-14, 0, 0}};
  Start(a);
  for (COMMAND &c : hatch.cq) c = COMMAND{};
  hatch.CommandPlace = -1;
  EXPECT_EQ(PUSHCOM(6, nullptr, EggBrick(0)), 1);
  EXPECT_EQ(hatch.CommandPlace, 1);
  EXPECT_EQ(PUSHCOM(6, nullptr, EggBrick(1)), 0);
  EXPECT_EQ(PUSHCOM(5, nullptr, EggBrick(1)), 2);
  EXPECT_EQ(PUSHCOM(7, EggBrick(0), nullptr), 0);
  EXPECT_EQ(hatch.cq[1].T(), EggBrick(0));
  EXPECT_EQ(hatch.cq[2].command, 5);
  EXPECT_EQ(hatch.cq[0].command, 0);
  EXPECT_EQ(hatch.cq[3].command, 0);
  // A busy entry 1 does not send a carry to entry 2.
  hatch.cq[2].command = 0;
  EXPECT_EQ(PUSHCOM(6, nullptr, EggBrick(1)), 0);
  EXPECT_EQ(hatch.cq[2].command, 0);
  EXPECT_EQ(Count("game: hatchery push 6 into 1"), 1);
}

// FindEggState: random picks (one generator step each), then a scan.
TEST_F(HatchArena, FindEggState) {
  Arena a;
  a.head = false;
  a.eggs = {{14, 0, 0}, {-14, 0, 1}, {0, 14, 1}};
  Start(a);
  ASSERT_EQ(hatch.Hatch_egg_num, 3);
  for (int k = 0; k < 3; k++) {
    Egg(k)->command = 0;
    Egg(k)->state = k == 0 ? 0 : 1;
  }
  // A pure scan without picks: the first egg in the state.
  uint32_t before = __vkrnd;
  EXPECT_EQ(FindEggState(1, 0), EggBrick(1));
  EXPECT_EQ(FindEggState(0, 0), EggBrick(0));
  EXPECT_EQ(FindEggState(5, 0), nullptr);
  EXPECT_EQ(__vkrnd, before);
  // One pick steps the generator once; a miss falls back on the scan.
  for (uint32_t seed : {1u, 7u, 12345u, 99u}) {
    __vkrnd = seed;
    const uint32_t next = seed * 214013u + 2531011u;
    const int i = (int)((next >> 16) & 0x3FF) % 3;
    VKBrick *want = i == 0 ? EggBrick(1) : EggBrick(i);
    EXPECT_EQ(FindEggState(1, 1), want) << seed;
    EXPECT_EQ(__vkrnd, next);
  }
  // Any egg: the pick itself; no pick: entry 0.
  EXPECT_EQ(FindEggState(-1, 0), EggBrick(0));
  __vkrnd = 5;
  const int i = (int)(((5u * 214013u + 2531011u) >> 16) & 0x3FF) % 3;
  EXPECT_EQ(FindEggState(-1, 3), EggBrick(i));
  // No picks at all over an empty registry.
  hatch.Hatch_egg_num = 0;
  before = __vkrnd;
  EXPECT_EQ(FindEggState(-1, 5), nullptr);
  EXPECT_EQ(__vkrnd, before);
}

// The registry holds 30 eggs; a deactivated egg leaves its entry in place
// and only lowers the count, so the last entry drops out of it; a new level
// starts with an empty one.
TEST_F(HatchArena, RegistriesAndLevelStart) {
  Arena a;
  a.head = false;
  a.eggs.clear();
  for (int k = 0; k < 32; k++) a.eggs.push_back({(float)k, 20, 0});
  Start(a);
  EXPECT_EQ(hatch.Hatch_egg_num, 30);
  EXPECT_EQ(hatch.Egg(29), EggBrick(29));
  Egg(3)->Deactivate(1);
  Frame();
  EXPECT_EQ(hatch.Hatch_egg_num, 29);
  EXPECT_EQ(hatch.Egg(3), EggBrick(3));
  EXPECT_EQ(hatch.Egg(28), EggBrick(28));
  EXPECT_EQ(hatch.Egg(29), nullptr);
  EXPECT_EQ(hatch.Egg(0), EggBrick(0));
  hatch.MalFunction = 3;
  hatch.cq[2].command = 7;
  Arena b;
  b.head = false;
  Start(b);
  EXPECT_EQ(hatch.Hatch_egg_num, 1);
  EXPECT_EQ(hatch.MalFunction, 0);
  EXPECT_EQ(hatch.cq[2].command, 5);  // the new egg asked for food
  EXPECT_EQ(hatch.CommandPlace, -1);
}

// The whole feed: the egg asks in entry 2, the head fetches a fish (0, 1
// .. 10, 0), drops it from 11 above the egg; the fish falls 0.046 a drawn
// frame for 132 frames; the egg eats and digests (17, 12, 20, 21, 13, 16,
// 11). A paused game draws the fish without moving them.
TEST_F(HatchArena, FeedCycle) {
  Arena a;
  Start(a);
  HatcheryHead *h = Head();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Egg(0)->state, 10);
  EXPECT_EQ(hatch.cq[2].command, 5);
  // Paused: no fish moves.
  VKVect before[HatcheryHead::kFish];
  for (int i = 0; i < HatcheryHead::kFish; i++) before[i] = h->fish[i].pos;
  vkGame.Pause();
  for (int k = 0; k < 5; k++) vkGame.Draw();
  vkGame.Resume();
  for (int i = 0; i < HatcheryHead::kFish; i++) {
    EXPECT_EQ(h->fish[i].pos.x, before[i].x) << i;
    EXPECT_EQ(h->fish[i].pos.y, before[i].y) << i;
    EXPECT_EQ(h->fish[i].pos.z, before[i].z) << i;
  }
  ASSERT_GE(Until([&] { return h->state == 10; }, 1500), 0);
  EXPECT_EQ(States("HatcheryHead", 101), "1 2 3 4 5 6 7 8 9 10 ");
  const int f = h->moved_fish >= 0 ? h->moved_fish : -1;
  EXPECT_EQ(f, -1);
  EXPECT_EQ(hatch.cq[2].command, 0);
  EXPECT_EQ(Egg(0)->command, 23);
  // The falling fish.
  int falling = -1;
  for (int i = 0; i < HatcheryHead::kFish; i++)
    if (h->fish[i].state == 2) falling = i;
  ASSERT_GE(falling, 0);
  const float y0 = h->fish[falling].pos.y;
  Frame();
  EXPECT_EQ(h->state, 0);
  for (int k = 0; k < 100; k++) Frame();
  EXPECT_NEAR(h->fish[falling].pos.y, y0 - 0.046f * 101, 1e-3f);
  const int left = h->fish[falling].count;
  EXPECT_EQ(left, 132 - 1 - 101);  // it fell once in the frame it was let go
  for (int k = 0; k < left; k++) Frame();
  EXPECT_EQ(h->fish[falling].state, 0);
  ASSERT_GE(Until([&] { return Egg(0)->state == 11; }, 800), 0);
  EXPECT_EQ(States("Hatch_egg", 201), "1 10 17 12 20 21 13 16 11 ");
}

// An egg that bites at once pulls the stand-in in from 12 below its mouth:
// 'COL0', 'CURR', 'CTL0', then each frame 'CTL1', 'DAMG' 6, 'CTL0'; at the
// bite count 20 it lets go: 'CTL1', 'CURR' (0, 2.5, 0), 'CTL0', 'COL1'.
TEST_F(HatchArena, BitingEgg) {
  Arena a;
  a.head = false;
  a.eggs = {{14, 0, 2}};
  a.playerX = 14;
  a.playerY = -10;
  a.playerZ = 0;
  Start(a);
  Hatch_egg *e = Egg(0);
  ASSERT_EQ(e->command, 24);
  ASSERT_GE(Until([&] { return e->suckflag == 1; }, 200), 0);
  // The stand-in 12 below the mouth.
  VKVect m = TRWorldPos(Obj<VKBrick>(207)) + VKVect{0, 2, 0, 0};
  HatchPlace(trZuvo, m - VKVect{0, 12, 0, 0});
  Take();
  trace.clear();
  ASSERT_GE(Until([&] { return e->suckflag == 2; }, 100), 0);
  EXPECT_EQ(e->suckflag, 2);
  trace += Take();
  const size_t in = trace.find("'COL0'");
  ASSERT_NE(in, std::string::npos);
  EXPECT_LT(in, trace.find("'CURR'", in));
  EXPECT_LT(trace.find("'CURR'", in), trace.find("'CTL0'", in));
  ASSERT_GE(Until([&] { return e->suckflag == 0 && e->Counter == 0; }, 400), 0);
  trace += Take();
  EXPECT_GE(Count("player message 'DAMG' args 6 "), 3);
  const size_t out = trace.find("player message 'CURR' args 0 2.5 ");
  ASSERT_NE(out, std::string::npos);
  EXPECT_NE(trace.find("'COL1'", out), std::string::npos);
  EXPECT_EQ(hatch.HatcheryZuvoCatched, 0);
  // The bite ends back in state 1 with control and collisions given back.
  ASSERT_GE(Until([&] { return e->command == 0; }, 400), 0);
  EXPECT_EQ(States("Hatch_egg", 201), "15 19 13 16 1 10 ");
}

// A closed egg (state 1) bites the player hovering in the box above it:
// higher than the egg (strictly) and less than AttSenseY (8) above it,
// less than AttSenseX (3) off in x and in z, once 301 frames have passed
// since its last decision, and not while another egg holds the caught
// player. The decision is command 24 and a new wait.
TEST_F(HatchArena, EggAttackBox) {
  struct Case {
    float dx, dy, dz;
    int wait;  // WaitCounter before the frame (it counts up first)
    int catched, mine;
    bool bites;
  } cases[] = {
      {0, 4, 0, 300, 0, 0, true},     {0, 0, 0, 300, 0, 0, false},   {0, 0.1f, 0, 300, 0, 0, true},
      {0, 7.9f, 0, 300, 0, 0, true},  {0, 8, 0, 300, 0, 0, false},   {0, -1, 0, 300, 0, 0, false},
      {2.9f, 4, 0, 300, 0, 0, true},  {3, 4, 0, 300, 0, 0, false},   {-3, 4, 0, 300, 0, 0, false},
      {0, 4, 2.9f, 300, 0, 0, true},  {0, 4, -3, 300, 0, 0, false},  {0, 4, 3, 300, 0, 0, false},
      {0, 4, 0, 299, 0, 0, false},    {0, 4, 0, 300, 1, 0, false},   {0, 4, 0, 300, 1, 1, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.dx) + " " + std::to_string(c.dy) + " " + std::to_string(c.dz) + " " +
                 std::to_string(c.wait));
    Arena a;
    a.head = false;
    a.eggs = {{14, 0, 1}};
    Start(a);
    Hatch_egg *e = Egg(0);
    hatch.Hatch_egg_num = 0;  // no egg to ask food for: the attack test runs
    e->state = 1;
    e->command = 0;
    e->WaitCounter = c.wait;
    e->ZuvoIsMine = c.mine;
    hatch.HatcheryZuvoCatched = c.catched;
    const VKVect o = e->o_offset;
    HatchPlace(trZuvo, VKVect{o.x + c.dx, o.y + c.dy, o.z + c.dz, 0});
    Frame();
    EXPECT_EQ(e->command, c.bites ? 24 : 0);
    EXPECT_EQ(e->WaitCounter, c.bites ? 0 : c.wait + 1);
  }
}

// The suck's current: d from the player to 2 above the egg's head, pulled
// by d x SuckPower / |d|^2 at most 0.9; in the mouth (|d|^2 below 1) the
// player is held ('COL0', 'CURR' d, 'CTL0', then 'CURR' d x 0.9) and
// bitten by JawsHurt; more than 4 below within 5 across, or more than 10
// below anywhere, he is put at the mouth at once.
TEST_F(HatchArena, SuckPull) {
  struct Case {
    float dx, dy, dz, power;
    float k;      // the pull factor
    bool mouth;   // in the mouth
    bool placed;  // put at the mouth
  } cases[] = {
      {0, 2, 0, 0.5f, 0.125f, false, false},  {1, 0, 0, 0.5f, 0.5f, false, false},
      {0, 0, 1.5f, 2.0f, 0.8888889f, false, false}, {1, 1, 0, 2.0f, 0.9f, false, false},
      {0.5f, 0, 0.5f, 0.5f, 0.9f, true, false},  {0, 4.5f, 0, 0.5f, 0.5f / 20.25f, false, true},
      {5.5f, 4.5f, 0, 0.5f, 0.5f / (30.25f + 20.25f), false, false},
      {5.5f, 10.5f, 0, 0.5f, 0.5f / (30.25f + 110.25f), false, true},
  };
  const float keep = Hatch_egg::SuckPower;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.dx) + " " + std::to_string(c.dy) + " " + std::to_string(c.dz));
    Arena a;
    a.head = false;
    a.eggs = {{14, 0, 1}};
    Start(a);
    Hatch_egg *e = Egg(0);
    hatch.Hatch_egg_num = 0;
    Hatch_egg::SuckPower = c.power;
    e->suckflag = 1;
    const VKVect m = TRWorldPos(Obj<VKBrick>(207)) + VKVect{0, 2, 0, 0};
    const VKVect at{m.x - c.dx, m.y - c.dy, m.z - c.dz, 0};
    HatchPlace(trZuvo, at);
    Take();
    trace.clear();
    Frame();
    trace += Take();
    char words[96];
    std::snprintf(words, sizeof words, "'CURR' to 10 by 10 words %g %g %g -> ", (double)(c.dx * c.k),
                  (double)(c.dy * c.k), (double)(c.dz * c.k));
    EXPECT_EQ(Count(words), 1) << trace;
    EXPECT_EQ(Count("player message 'DAMG' args 6 "), c.mouth ? 1 : 0);
    EXPECT_EQ(Count("player message 'COL0'"), c.mouth ? 1 : 0);
    EXPECT_EQ(e->suckflag, c.mouth ? 2 : 1);
    const VKVect p = TRWorldPos(trZuvo), want = c.placed ? m : at;
    EXPECT_EQ(p.x, want.x);
    EXPECT_EQ(p.y, want.y);
    EXPECT_EQ(p.z, want.z);
  }
  Hatch_egg::SuckPower = keep;
}

// The eggs' class-wide values as a level without them leaves them.
TEST_F(HatchArena, EggClassDefaults) {
  Arena a;
  a.head = false;
  Start(a);
  struct Real {
    const char *name;
    float value, want;
  } reals[] = {
      {"LiftUp", Hatch_egg::LiftUp, 2.8f},          {"LiftSpeed_Eat", Hatch_egg::LiftSpeed_Eat, 0.05f},
      {"LiftSpeed_Att", Hatch_egg::LiftSpeed_Att, 0.3f}, {"OpenSpeed_Eat", Hatch_egg::OpenSpeed_Eat, 1.0f},
      {"OpenSpeed_Att", Hatch_egg::OpenSpeed_Att, 5.0f}, {"NeckSpeed_Eat", Hatch_egg::NeckSpeed_Eat, 0.5f},
      {"NeckSpeed_Att", Hatch_egg::NeckSpeed_Att, 3.0f}, {"HeadSpeed_Eat", Hatch_egg::HeadSpeed_Eat, 1.0f},
      {"HeadSpeed_Att", Hatch_egg::HeadSpeed_Att, 3.0f}, {"HeadMul", Hatch_egg::HeadMul, 0.057f},
      {"JawsHurt", Hatch_egg::JawsHurt, 6.0f},      {"AttSenseY", Hatch_egg::AttSenseY, 8.0f},
      {"AttSenseX", Hatch_egg::AttSenseX, 3.0f},    {"SuckPower", Hatch_egg::SuckPower, 0.5f},
      {"BubleXSpeed", Hatch_egg::BubleXSpeed, -0.05f}, {"BubleSizeRnd", Hatch_egg::BubleSizeRnd, 0.8f},
      {"BublePosRnd", Hatch_egg::BublePosRnd, 0.5f},
  };
  for (const Real &r : reals) EXPECT_EQ(r.value, r.want) << r.name;
  EXPECT_EQ((int32_t)Hatch_egg::JawsTime, 150);
  EXPECT_EQ((int32_t)Hatch_egg::BubleNum, 100);
  EXPECT_EQ((int32_t)Hatch_egg::ExplType, 8);
  EXPECT_EQ((int32_t)Hatch_egg::BubleID, 0);
}

// One frame of each moving egg state, eating (command 23) or biting (24):
// the lift by LiftSpeed_Eat 0.05 / _Att 0.3 up to LiftUp 2.8 or down to 0;
// the shell by OpenSpeed_Eat 1 / _Att 5 to 29.9 (from 30) or 0, the
// eating close to 5; the neck by NeckSpeed_Eat 0.5 / _Att 3 with the head
// by its step up to 29.9 or down to 0; the jaws' time by 1 to 0; each
// marks its end (succ) at its limit (the head rows' neck starts at 0, so
// the neck ends the withdrawal at once).
TEST_F(HatchArena, EggStateSteps) {
  enum Field { POS, EGG, NECK, HEAD, JAWS };
  struct Case {
    int state, command;
    Field field;
    float from, to;
    int succ;
  } cases[] = {
      {17, 24, POS, 1.0f, 1.3f, 0},    {17, 23, POS, 1.0f, 1.05f, 0},  {17, 24, POS, 2.6f, 2.8f, 1},
      {17, 23, POS, 2.75f, 2.8f, 0},   {16, 24, POS, 1.0f, 0.7f, 0},   {16, 23, POS, 1.0f, 0.95f, 0},
      {16, 24, POS, 0.2f, 0.0f, 1},    {16, 23, POS, 0.05f, 0.0f, 0},  {12, 24, EGG, 10, 15, 0},
      {6, 23, EGG, 10, 11, 0},         {12, 24, EGG, 25, 29.9f, 1},    {12, 24, EGG, 24.9f, 29.9f, 0},
      {13, 24, EGG, 10, 5, 0},         {13, 24, EGG, 3, 0, 1},         {13, 24, EGG, 5, 0, 0},
      {7, 23, EGG, 10, 9, 0},          {7, 23, EGG, 5.5f, 5, 1},       {7, 23, EGG, 6, 5, 0},
      {20, 23, NECK, 2, 2.5f, 0},      {20, 23, HEAD, 3, 4, 0},        {20, 23, HEAD, 29.5f, 29.9f, 0},
      {21, 23, NECK, 2, 1.5f, 0},      {21, 23, HEAD, 3, 2, 1},        {21, 23, HEAD, 0.5f, 0, 1},
      {21, 23, NECK, 0.4f, -0.1f, 1},  {18, 24, NECK, 2, 5, 0},        {18, 23, NECK, 2, 2.5f, 0},
      {19, 24, NECK, 2, 0, 1},         {19, 23, NECK, 2, 1.5f, 0},     {19, 24, NECK, 3, 0, 0},
      {15, 24, JAWS, 5, 4, 0},         {15, 24, JAWS, 1, 0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.state) + " " + std::to_string(c.command) + " " + std::to_string(c.from));
    Arena a;
    a.head = false;
    a.eggs = {{14, 0, 1}};
    Start(a);
    Hatch_egg *e = Egg(0);
    hatch.Hatch_egg_num = 0;
    e->state = c.state;
    e->command = c.command;
    e->succ = 0;
    e->jaws = 0;
    e->suckflag = 0;
    e->harap_tar = 1.0f;
    e->pos = VKVect{};
    e->egg_ph = e->neck_ph = e->head_ph = 0.0f;
    e->jaws_time = 0;
    switch (c.field) {
      case POS: e->pos.y = c.from; break;
      case EGG: e->egg_ph = c.from; break;
      case NECK: e->neck_ph = c.from; break;
      case HEAD: e->head_ph = c.from; break;
      case JAWS: e->jaws_time = (int32_t)c.from; break;
    }
    Frame();
    ASSERT_EQ(e->state, c.state);
    const float got = c.field == POS ? e->pos.y : c.field == EGG ? e->egg_ph : c.field == NECK ? e->neck_ph
                      : c.field == HEAD ? e->head_ph : (float)e->jaws_time;
    EXPECT_NEAR(got, c.to, 1e-5f);
    EXPECT_EQ(e->succ, c.succ);
  }
}

// The exploding torus destroys the eggs within its radius.
TEST_F(HatchArena, TorusDestroysEggs) {
  Arena a;
  a.head = false;
  a.eggs = {{5, 0, 1}, {30, 0, 1}};
  Start(a);
  hatch.TorusCenter = VKVect{0, -10, 0, 0};
  hatch.TorusScale = 10.0f;
  hatch.Explode = 1;
  Frame();
  EXPECT_EQ(Egg(0)->state, 22);
  EXPECT_NE(Egg(1)->state, 22);
  const int s = Egg(0)->WaitCounter;
  Frame();
  EXPECT_EQ(Egg(0)->WaitCounter, s);  // a dead egg does nothing
}

// The birth pipe: an egg slides down the path, the carry is booked and
// the egg waits at the pipe's end; the head picks it up, sets it down on
// the empty nest, and the nest becomes a closed egg.
TEST_F(HatchArena, BirthAndCarry) {
  Arena a;
  a.eggs = {{0, 15, 0}};
  a.birth = true;
  Start(a);
  Hatch2 *b = Obj<Hatch2>(301);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(hatch.Hatch2_num, 1);
  EXPECT_EQ(b->state, 9);
  EXPECT_EQ(hatch.Hatch2_born, 1);
  Frame();
  EXPECT_EQ(hatch.CanConvOff, 0);
  ASSERT_GE(Until([&] { return b->state == 11; }, 800), 0);
  EXPECT_EQ(hatch.cq[1].command, 6);
  EXPECT_EQ(Egg(0)->state, 9);
  const int done = Until([&] { return b->state == 8 && Egg(0)->state == 1; }, 3000);
  ASSERT_GE(done, 0);
  EXPECT_EQ(States("HatcheryHead", 101), "20 21 22 23 24 25 26 27 28 29 0 ");
  EXPECT_EQ(States("Hatch2", 301), "8 9 10 11 12 13 14 8 ");
  EXPECT_EQ(hatch.NoEgg, 1);
}

// The birth pipe's own call: its frame count runs from 1 up to 225 and
// stays there; at 225, with no carry pending, it asks the head to carry
// from its dummy to an empty nest (command 6 in entry 1), counts 0 again
// and marks the carry pending; with one pending it waits at 225.
TEST_F(HatchArena, BirthPipeCallsAfter225Frames) {
  Arena a;
  a.head = false;
  a.eggs = {{0, 15, 0}};
  a.birth = true;
  Start(a);
  Hatch2 *b = Obj<Hatch2>(301);
  b->state = 0;  // out of the pipe's own cycle
  Egg(0)->state = 0;
  hatch.cq[1].command = 0;
  hatch.CommandPushed = 1;
  b->m_FrameCounter = 1;
  for (int f = 2; f <= 225; f++) {
    Frame();
    ASSERT_EQ(b->m_FrameCounter, f);
  }
  Frame();
  EXPECT_EQ(b->m_FrameCounter, 225);
  EXPECT_EQ(hatch.cq[1].command, 0);
  hatch.CommandPushed = 0;
  Frame();
  EXPECT_EQ(b->m_FrameCounter, 0);
  EXPECT_EQ(hatch.CommandPushed, 1);
  EXPECT_EQ(hatch.cq[1].command, 6);
  EXPECT_EQ(hatch.cq[1].S(), Obj<VKBrick>(304));
  EXPECT_EQ(hatch.cq[1].T(), EggBrick(0));
  Frame();
  EXPECT_EQ(b->m_FrameCounter, 0);
}

// The single instances stay named when their acts are deactivated (only
// a later activation of another instance replaces them); a deactivated
// birth act keeps its entry and lowers the count.
TEST_F(HatchArena, DeactivatedActsStayInTheSharedState) {
  Arena a;
  a.eggs = {{0, 15, 0}};
  a.birth = true;
  a.bin = true;
  a.swimmer = true;
  a.foeexpl = true;
  Start(a);
  HatcheryHead *h = Head();
  auto *bin = Obj<HatcheryBin>(401);
  auto *u = Obj<HatcheryUszo>(601);
  auto *f = Obj<FoeExpl>(701);
  auto *b = Obj<Hatch2>(301);
  ASSERT_TRUE(h && bin && u && f && b);
  ASSERT_EQ(hatch.Uszo(), u);
  ASSERT_EQ(hatch.Hatch2_num, 1);
  for (VKAct *act : std::initializer_list<VKAct *>{h, bin, u, f, b}) act->Deactivate(0);
  Frame();
  EXPECT_EQ(hatch.Head(), h);
  EXPECT_EQ(hatch.Bin(), bin);
  EXPECT_EQ(hatch.Uszo(), u);
  EXPECT_EQ(hatch.Expl(), f);
  EXPECT_EQ(hatch.Hatch2_num, 0);
  EXPECT_EQ(hatch.Hatch2_p[0], VKHandleOf(b));
  EXPECT_EQ(hatch.Birth(0), nullptr);
}

// Level data the classes lack: a one-point path keeps the birth act in 8,
// without the Sorszam-1 act the door has no phases, a head with a zero
// explosion length, 51 explosions in one frame (the last one dropped
// without a sound), a guard without loop points and a swimmer without
// exits stay parked.
TEST_F(HatchArena, MissingLevelData) {
  Arena a;
  a.eggs = {{14, 0, 0}};
  a.birth = true;
  a.bornPath = "0 0 0";
  a.sorszam = 2;
  a.foeexpl = true;
  a.swimmer = true;
  a.exits = false;
  a.headProps = hatcharena::Prop("HatcheryHead", "m_ExplodeTime1", "real 0");
  Start(a);
  EXPECT_EQ(Obj<Hatch2>(301)->state, 8);
  EXPECT_FALSE(hatch.pipe_morph && hatch.pipe_morph->SeqLength > 0);
  EXPECT_EQ(Count("HatcheryUszo 601: no exits: parked"), 1);
  EXPECT_EQ(hatch.Uszo(), nullptr);
  EXPECT_TRUE(std::isfinite(Head()->m_alpha_delta_1));
  EXPECT_EQ(Head()->m_alpha_delta_1, 1.0f);
  FoeExpl *f = Obj<FoeExpl>(701);
  for (int k = 0; k < 51; k++) MakeExpl(VKVect{0, 0, 0, 0}, 1.0f);
  int running = 0;
  for (const FoeExpl::EXPL &e : f->expl) running += e.state;
  EXPECT_EQ(running, 50);
  for (int k = 0; k < 10; k++) Frame();
  Arena g;
  g.head = false;
  g.swimmer = true;
  g.swimmerState = 10;
  Start(g);
  EXPECT_EQ(Count("HatcheryUszo 601: no loop points: parked"), 1);
  EXPECT_EQ(Obj<HatcheryUszo>(601)->state, 0);
  for (int k = 0; k < 10; k++) Frame();
}

}  // namespace hatchery_test
}  // namespace
