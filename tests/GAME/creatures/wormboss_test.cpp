// The worm boss of the round arena: its template (defaults, registration
// order, the level-start copies a checkpoint restore puts back), its
// refusals, the hole drawn at activation (the fourth draw), the hidden
// "intime" + "egerut" frames with the warning and the bait, the cycle
// hidden -> emerging -> hunting -> returning -> retreating and the move to
// another hole, the collision spheres (one per spine segment, reporting to
// the owner, gone at deactivation), a hit (0x80000 while hunting: pain,
// then the flight into the next hole in list order with the timers times
// 0.6), the last hit (down below the arena, control and air back, music
// 42, task 5, the owner deleted), and the collision groups it answers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/xqtask.h"
#include "GAME/creatures/jxworm.h"
#include "GAME/gametest.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "GAME/tracelines.h"
#include "VK/vkgame.h"
#include "VK/vkprim.h"
#include "VK/vkskel.h"
#include "support/testutil.h"

namespace {
namespace wormboss_test {

namespace {

std::string I(int v) { return std::to_string(v); }
std::string N(float v) { return std::to_string(v); }

// A worm of 20 bones one unit apart along +z (bone 12 the head, 17 the
// jaw), with keys enough for every range it plays.
const char kAssets[] =
    "texture skin solid size 8 8 color 0.5 0.5 0.8\nmaterial skin texture skin\n"
    "mesh worm chain bones 20 length 1 material skin\n"
    "skeleton worm chain bones 20 length 1 keys 1100\n";

// The four sides of the arena: direction from the centre.
const float kSide[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};

struct Opt {
  VKVect player{0, 0, 0, 0};
  std::string props;
  int holes = 4, doors = 4;
  bool centre = true;
  int spine = 12;
  bool school = true;
  std::string extra;  // more bricks of the world
  bool body = false;  // the player's body: a sphere of radius 5 attacking group 2
  int path = 0;       // a path the player follows every frame (its brick after the worm's then)
};

std::string WProp(const std::string &name, const std::string &v) { return "      prop JXWorm." + name + " " + v + "\n"; }

// The player 10/11 with its model 12 (the game state and task manager 5/6
// beside it); the arena centre 20
// at the origin; hole i (30 + i) 70 from the centre on its side, its door
// (40 + i) 25 from it, both facing the centre; the bait school 60/61; the
// worm 50/51 (inactive until the test starts it) with its body 52. A player
// that follows a path comes after the worm, so its step runs after the
// worm's in the frame.
std::string ArenaLevel(const Opt &o) {
  std::string s = std::string(kAssets) + "world VKWorld 1\n  flags 0x12\n";
  const std::string player =
      "  child TRActor 10\n    flags " + std::string(o.body ? "0x812" : "0x12") + "\n    prop VKBrick.mtx at " +
      N(o.player.x) + " " + N(o.player.y) + " " + N(o.player.z) + "\n" +
      (o.body ? "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 2\n      prop VKPrimSphere.r real 5\n"
                "    end\n"
              : "") +
      "    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 1\n" +
      (o.path ? "      prop VKTestStandIn.m_idPath id " + I(o.path) + "\n" : "") +
      "    end\n    child VKBrick 12\n      flags 0x12\n    end\n  end\n";
  if (!o.path) s += player;
  s += o.extra;
  s += "  child JQGameState 5\n    flags 0x12\n    act XQTaskMan 6\n      flags 0x2\n"
       "      prop XQTaskMan.m_posbrick ints 5 5 5 5 5 5 5 5\n    end\n  end\n";
  if (o.centre) s += "  child VKBrick 20\n    flags 0x12\n  end\n";
  std::string homes, doors;
  for (int i = 0; i < 4; i++) {
    const float x = kSide[i][0], z = kSide[i][1];
    if (i < o.holes) {
      s += "  child VKBrick " + I(30 + i) + "\n    flags 0x12\n    prop VKBrick.mtx look " + N(70 * x) + " 0 " +
           N(70 * z) + " 0 0 0\n  end\n";
      homes += " " + I(30 + i);
    }
    if (i < o.doors) {
      s += "  child VKBrick " + I(40 + i) + "\n    flags 0x12\n    prop VKBrick.mtx look " + N(25 * x) + " 0 " +
           N(25 * z) + " 0 0 0\n  end\n";
      doors += " " + I(40 + i);
    }
  }
  if (o.school)
    s += "  child VKBrick 60\n    flags 0x12\n    prop VKBrick.mtx at 5 0 5\n    act JXLibegAct 61\n      flags 0x2\n"
         "    end\n  end\n";
  std::string spine;
  for (int b = o.spine; b >= 1; b--) spine += " " + I(b);
  s += "  child VKBrick 50\n    flags 0x12\n    act JXWorm 51\n      flags 0\n" +
       (o.spine ? WProp("gerinc", "ints" + spine) : "") + (homes.empty() ? "" : WProp("homeid", "ints" + homes)) +
       (doors.empty() ? "" : WProp("aid", "ints" + doors)) + WProp("teremkozep", "id 20") +
       WProp("halrajid", "id 60") + WProp("intime", "int 20") + WProp("egerut", "int 10") +
       WProp("outtime", "int 30") + o.props +
       "    end\n    child VKSkeletonModel 52\n      flags 0x12\n"
       "      prop VKModel.m_3dModelID resource GMDL \"worm\" \"\"\n"
       "      prop VKSkeletonModel.m_idSkel resource SKEL \"worm\" \"\"\n    end\n  end\n";
  if (o.path) s += player;
  return s + "end\n";
}

// A sound system that keeps the music numbers asked for.
class MusicLog : public PlacedSoundLog {
 public:
  std::vector<int> music;
  int FadeOutStartMusic(int n) override {
    music.push_back(n);
    return 1;
  }
};

// The bait writes seen: the school's act id and the position.
struct BaitSeen {
  int32_t id;
  VKVect pos;
};
std::vector<BaitSeen> baits;
int RecordBait(VKAct *school, const VKVect &pos) {
  baits.push_back({school->m_nID, pos});
  return 1;
}

class WormBoss : public TraceLinesGame {
 protected:
  MusicLog sounds;
  VKSoundSystem *m_Saved = nullptr;
  JXWormBaitWriter m_SavedBait = nullptr;
  JXWorm *w = nullptr;
  JXWormProps *t = nullptr;
  void SetUp() override {
    TracedGame::SetUp();
    m_Saved = vkSoundSystem;
    vkSoundSystem = &sounds;
    baits.clear();
    m_SavedBait = jxWormBait;
    jxWormBait = RecordBait;
  }
  void TearDown() override {
    jxWormBait = m_SavedBait;
    vkSoundSystem = m_Saved;
    TracedGame::TearDown();
  }
  // Loads the level, then starts the worm (without its introduction unless
  // asked) with the generator word `seed`.
  void Start(const Opt &o, uint32_t seed = 12345, bool movie = false) {
    PlayNext(ArenaLevel(o));
    Frame();
    w = Obj<JXWorm>(51);
    t = static_cast<JXWormProps *>(w->GetProps());
    t->movie = movie ? 1 : 0;
    __vkrnd = seed;
    w->SetFlag(VKF_ACTIVE);
    baits.clear();
    Frame();
    trace = Take();
  }
  int Until(int32_t s, int n) {
    int i = 0;
    while (w->state != s && i < n) {
      Frame();
      i++;
    }
    return i;
  }
  // The sphere bricks below the body.
  int Spheres() {
    int n = 0;
    for (VKBrick *c = Obj<VKBrick>(52)->GetFirstChild(); c; c = c->GetNext())
      if (c->IsOnFlag(VKF_REPORTPARENT) && c->IsOnFlag(VKF_AUTOCOLLI)) n++;
    return n;
  }
  void Collide(int32_t group, VKBrick *attacker = nullptr, VKBrick *sensor = nullptr) {
    VKColiInfo ci;
    ci.common_group = group;
    ci.attack.brick = attacker;
    ci.sensor.brick = sensor;
    w->OnAutoCollision(&ci, 2);
  }
};

uint32_t NextWord(uint32_t x) { return x * 214013u + 2531011u; }
int32_t Value(uint32_t x) { return (int32_t)((x >> 16) & 0x7FFF); }

}  // namespace

TEST_F(WormBoss, TemplateDefaultsAndRegistrationOrder) {
  JXWormProps p;
  EXPECT_FLOAT_EQ(p.fspeed, 0.6f);
  EXPECT_FLOAT_EQ(p.tspeed, 0.06f);
  EXPECT_FLOAT_EQ(p.rspeed, 0.5f);
  EXPECT_FLOAT_EQ(p.rspeedl, 0.2f);
  EXPECT_FLOAT_EQ(p.rspeedfaj, 0.8f);
  EXPECT_FLOAT_EQ(p.rotspeed, 0.06981317f);
  EXPECT_FLOAT_EQ(p.rotaccel, 0.006981317f);
  EXPECT_FLOAT_EQ(p.maxboneangle, 0.5235988f);
  EXPECT_EQ((int32_t)p.intime, 300);
  EXPECT_EQ((int32_t)p.egerut, 120);
  EXPECT_EQ((int32_t)p.outtime, 240);
  EXPECT_FLOAT_EQ(p.idoszorzo, 0.6f);
  EXPECT_FLOAT_EQ(p.ajtotav, 10.0f);
  EXPECT_FLOAT_EQ(p.sphradmul, 0.5f);
  EXPECT_FLOAT_EQ(p.mozograd, 20.0f);
  EXPECT_FLOAT_EQ(p.smoothi, 0.9f);
  EXPECT_FLOAT_EQ(p.smoothm, 0.8f);
  EXPECT_EQ((int32_t)p.hp, 100);
  EXPECT_EQ((int32_t)p.camcount, 60);
  EXPECT_EQ((int32_t)p.fustfreq, 120);
  EXPECT_FLOAT_EQ(p.dam, 1.0f);
  EXPECT_EQ(p.movie, 1);
  std::vector<std::string> names;
  for (VKPropInfo *d : PropsOf(&JXWormFactoryInstance)) names.push_back(d->m_szName);
  const std::vector<std::string> want = {
      "fspeed",   "tspeed",   "rspeed",     "rspeedl", "rspeedfaj", "rotspeed",  "rotaccel", "gerinc",
      "wormelb",  "maxboneangle", "homeid", "aid",     "intime",    "egerut",    "outtime",  "idoszorzo",
      "ajtotav",  "sphradmul", "teremkozep", "mozograd", "halrajid", "smoothi", "smoothm",  "otgt",
      "hp",       "expid",    "camcount",   "salap1",  "salap2",    "sfaj",      "studo",    "selkap",
      "skijon",   "sagon",    "fustid",     "fustfajid", "fustfreq", "dam",      "m_idkotor", "porid"};
  EXPECT_EQ(names, want);
}

// Refused: fewer than two spine bones, a missing hole, door or centre.
TEST_F(WormBoss, RefusesWithoutItsArena) {
  struct Case {
    const char *why;
    int spine, holes, doors;
    bool centre;
  } cases[] = {
      {"under 2 gerinc", 1, 4, 4, true},
      {"hole 3 missing", 12, 3, 4, true},
      {"door 1 missing", 12, 4, 1, true},
      {"no centre", 12, 4, 4, false},
      {"no skeleton with the spine and jaw bones", 25, 4, 4, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.why);
    Opt o;
    o.spine = c.spine;
    o.holes = c.holes;
    o.doors = c.doors;
    o.centre = c.centre;
    Start(o);
    EXPECT_EQ(Count(std::string("game: JXWorm 51: ") + c.why + ": deactivated"), 1);
    EXPECT_FALSE(w->m_nFlags & VKF_ACTIVE);
    EXPECT_EQ(Spheres(), 0);
  }
}

// Activation: three draws unused, the fourth's low two bits the hole; the
// owner at the hole; one sphere brick per spine segment (radius half the
// segment), gone at deactivation; the hidden time "intime" + "egerut".
TEST_F(WormBoss, DrawsItsHoleAndMakesItsSpheres) {
  for (uint32_t seed : {1u, 777u, 0xC0FFEEu}) {
    SCOPED_TRACE(seed);
    uint32_t x = seed;
    for (int i = 0; i < 4; i++) x = NextWord(x);
    const int want = Value(x) & 3;
    Start(Opt{}, seed);
    ASSERT_TRUE(w->m_nFlags & VKF_ACTIVE);
    EXPECT_EQ(w->hole, want);
    EXPECT_EQ(Count("game: JXWorm 51 in hole " + I(want)), 1);
    const VKVect at = TRWorldPos(Obj<VKBrick>(50)), h = TRWorldPos(Obj<VKBrick>(30 + want));
    EXPECT_NEAR((at - h).GetLength(), 0.0f, 1e-3f);
    EXPECT_EQ(w->state, JXWorm::HIDDEN);
    EXPECT_EQ(w->count, 20 + 10 - 1);
    EXPECT_EQ(Spheres(), 11);
    VKBrick *first = w->firstsphbrick;
    ASSERT_NE(first, nullptr);
    auto *s = static_cast<VKPrimSphere *>(first->GetFirstPrim());
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->r, 0.5f);
    EXPECT_EQ((int32_t)s->m_SensorGroup, 2);
    EXPECT_EQ((int32_t)s->m_AttackGroup, 0);
    EXPECT_TRUE(first->GetProps()->m_nFlags & VKF_REPORTPARENT);
    w->ClrFlag(VKF_ACTIVE);
    Frame();
    EXPECT_EQ(Spheres(), 0);
    EXPECT_EQ(Obj<VKSkeletonModel>(52)->GetFirstChild(), nullptr);
  }
}

// The dust at the hole's mouth: one copy of "porid" at the world's root,
// at the owner's matrix, once the head is near the door with no bone out.
// A "porid" naming the worm's own owner or a parent of it is refused at
// activation, before any sphere is made: each copy would carry a worm that
// comes out and copies again (and its spheres' templates, which the first
// worm frees at its deactivation).
TEST_F(WormBoss, DustIsACopyOfPoridNeverOfItsOwner) {
  struct Case {
    int porid;
    const char *refusal;
  } cases[] = {
      {70, nullptr},
      {50, "game: JXWorm 51: \"porid\" names its own owner or a parent of it: deactivated"},
      {1, "game: JXWorm 51: \"porid\" names its own owner or a parent of it: deactivated"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.porid);
    Opt o;
    o.extra = "  child VKBrick 70\n    flags 0x12\n    prop VKBrick.mtx at 0 -50 0\n  end\n";
    o.props = WProp("porid", "id " + I(c.porid));
    Start(o);
    VKBrickProps *tmpl = TRBrickTemplateOf(c.porid);
    ASSERT_NE(tmpl, nullptr);
    auto copies = [&] {
      int n = 0;
      for (VKBrick *b = vkpGame->GetRoot()->GetFirstChild(); b; b = b->GetNext())
        if (b->GetProps() == tmpl && b != Obj<VKBrick>(c.porid)) n++;
      return n;
    };
    if (c.refusal) {
      EXPECT_EQ(Count(c.refusal), 1);
      EXPECT_FALSE(w->m_nFlags & VKF_ACTIVE);
      EXPECT_EQ(Spheres(), 0);
      EXPECT_EQ(Count("JXWorm 51 in hole"), 0);
      Run(200);
      EXPECT_EQ(copies(), 0);
      continue;
    }
    ASSERT_TRUE(w->m_nFlags & VKF_ACTIVE);
    ASSERT_LT(Until(JXWorm::EMERGING, 100), 100);
    // The copy takes the owner's matrix after the frame's slide along the
    // hole's z axis by the speed the frame began with.
    VKVect at{};
    int frames = 0;
    while (copies() == 0 && frames++ < 200) {
      const VKVect z = TRUnitWLength(Obj<VKBrick>(30 + w->hole)->GetAbsMatrix().vz);
      at = TRWorldPos(Obj<VKBrick>(50)) + z * w->rspeed;
      Frame();
    }
    ASSERT_EQ(copies(), 1);
    EXPECT_TRUE(w->flags & JXWorm::DUSTOUT);
    EXPECT_EQ(w->state, JXWorm::EMERGING);
    VKBrick *dust = vkpGame->GetRoot()->GetLastChild();
    ASSERT_EQ(dust->GetProps(), tmpl);
    EXPECT_NEAR(dust->mtx.m_Value.t.x, at.x, 1e-4f);
    EXPECT_NEAR(dust->mtx.m_Value.t.y, at.y, 1e-4f);
    EXPECT_NEAR(dust->mtx.m_Value.t.z, at.z, 1e-4f);
    ASSERT_LT(Until(JXWorm::HUNTING, 400), 400);
    EXPECT_EQ(copies(), 1);
  }
}

// Hidden: "intime" + "egerut" frames; the warning when the count equals
// "egerut" and the bait at the hole while it is below; then out of the
// hole, hunting (flag 0x10), "outtime" frames, back (9), the retreat (8)
// and, deep inside, another hole.
TEST_F(WormBoss, HiddenEmergesHuntsReturnsAndMovesOn) {
  Start(Opt{});
  const int first = w->hole;
  int hidden = 1;
  hidden += Until(JXWorm::EMERGING, 100);
  EXPECT_EQ(hidden, 30);
  EXPECT_EQ(Count("game: JXWorm 51 warns"), 1);
  // The bait: frames with the count below 10, the school's act written
  // with the position for this hole.
  ASSERT_EQ(baits.size(), 10u);
  for (const BaitSeen &b : baits) {
    EXPECT_EQ(b.id, 61);
    EXPECT_NEAR(b.pos.x, w->halhely[first].x, 1e-5f);
    EXPECT_NEAR(b.pos.z, w->halhely[first].z, 1e-5f);
  }
  // The school's places: the arena's edge on each side, from the school.
  const float want[4][3] = {{-5, 0, 15}, {-25, 0, -5}, {-5, 0, -25}, {15, 0, -5}};
  for (int i = 0; i < 4; i++) {
    EXPECT_NEAR(w->halhely[i].x, want[i][0], 1e-4f) << i;
    EXPECT_NEAR(w->halhely[i].y, want[i][1], 1e-4f) << i;
    EXPECT_NEAR(w->halhely[i].z, want[i][2], 1e-4f) << i;
  }
  ASSERT_LT(Until(JXWorm::HUNTING, 400), 400);
  EXPECT_TRUE(w->flags & JXWorm::OUTSIDE);
  EXPECT_EQ(w->count, 30);
  Frame();
  EXPECT_EQ(w->tailbone, 11);  // hunting: anchored at the last spine bone
  EXPECT_EQ(Until(JXWorm::RETURNING, 100), 29);
  ASSERT_LT(Until(JXWorm::RETREATING, 400), 400);
  ASSERT_LT(Until(JXWorm::HIDDEN, 600), 600);
  EXPECT_NE(w->hole, first);
  // The frame's one draw r: (hole + 1 + r mod 3) mod 4.
  EXPECT_EQ(w->hole, (first + 1 + Value(__vkrnd) % 3) % 4);
  EXPECT_EQ(w->count, 20);
  EXPECT_EQ(w->flags, 0);
  EXPECT_EQ(Count("game: JXWorm 51 moves to hole " + I(w->hole)), 1);
  EXPECT_EQ(Count("state frame"), 5);
  // Each line names its channel once.
  EXPECT_EQ(Count("game: game: "), 0);
  EXPECT_EQ(Count("\ngame: JXWorm 51 warns in frame "), 1);
}

// Emerging: while fewer than 6 spine bones are out the slide speeds up
// toward 1.5 by 6 % of the difference a frame, from 6 on it slows toward
// 0.2 the same way, and with every bone out it stops.
TEST_F(WormBoss, EmergingSpeedFollowsTheBonesOut) {
  Start(Opt{});
  ASSERT_LT(Until(JXWorm::EMERGING, 100), 100);
  const int bc = w->smove.bonecount;
  bool fast = false, slow = false;
  for (int f = 0; f < 400 && w->state == JXWorm::EMERGING; f++) {
    const float r0 = w->rspeed;
    Frame();
    if (w->state != JXWorm::EMERGING) break;
    const int out = w->tailbone;
    float want = r0;
    if (out < 6) {
      want += (1.5f - want) * 0.06f;
      fast = true;
    } else if (out == bc - 1) {
      want = 0;
    } else {
      want += (0.2f - want) * 0.06f;
      slow = true;
    }
    ASSERT_FLOAT_EQ(w->rspeed, want) << "frame " << f << " bones out " << out;
  }
  EXPECT_TRUE(fast);
  EXPECT_TRUE(slow);
}

// A hit while hunting: pain (5) for one run of the pain range, one hit
// point less, then the flight (10) into the next hole in list order with
// "intime", "outtime" and "egerut" times 0.6 (truncated) and the spheres
// out of automatic collision until it is deep inside; control and air are
// taken at the hit and given back at the end. A second hit while hurt
// does nothing.
TEST_F(WormBoss, HitSendsItIntoTheNextHoleQuicker) {
  Opt o;
  o.props = WProp("hp", "int 3") + WProp("outtime", "int 1000");
  Start(o);
  ASSERT_LT(Until(JXWorm::HUNTING, 600), 600);
  const int h = w->hole;
  Take();
  trace.clear();
  Collide(0x80000);
  EXPECT_EQ(w->state, JXWorm::HIT);
  EXPECT_EQ(w->flags & (JXWorm::HURT | JXWorm::OUTSIDE), JXWorm::HURT | JXWorm::OUTSIDE);
  EXPECT_EQ(Count("player message 'CTL0'"), 1);
  EXPECT_EQ(Count("player message 'AIN0'"), 1);
  Collide(0x80000);  // hurt already
  EXPECT_EQ(Count("player message 'CTL0'"), 1);
  ASSERT_LT(Until(JXWorm::FLEEING, 200), 200);
  EXPECT_EQ((int32_t)t->hp, 2);
  EXPECT_EQ(w->hole, (h + 1) % 4);
  EXPECT_EQ((int32_t)t->intime, 12);
  EXPECT_EQ((int32_t)t->outtime, 600);
  EXPECT_EQ((int32_t)t->egerut, 6);
  EXPECT_EQ(Spheres(), 0);
  ASSERT_LT(Until(JXWorm::HIDDEN, 1500), 1500);
  EXPECT_EQ(Spheres(), 11);
  EXPECT_NE(w->hole, (h + 1) % 4);
  EXPECT_EQ(w->count, 12);
  EXPECT_EQ(Count("player message 'CTL1'"), 1);
  EXPECT_EQ(Count("player message 'AIN1'"), 1);
  // A checkpoint restore puts the level-start values back.
  EXPECT_EQ(t->tmphp, 3);
  w->OnRestore(0);
  EXPECT_EQ((int32_t)t->hp, 3);
  EXPECT_EQ((int32_t)t->intime, 20);
  EXPECT_EQ((int32_t)t->outtime, 1000);
  EXPECT_EQ((int32_t)t->egerut, 10);
}

// The last hit: dying (6) down to a point 70 below the arena centre, where
// the worm is finished: 'CTL1' and 'AIN1' to the player, music 42, task 5
// done, the owner deleted.
TEST_F(WormBoss, LastHitEndsIt) {
  Opt o;
  o.props = WProp("hp", "int 1") + WProp("outtime", "int 1000") + WProp("expid", "id 90");
  o.extra = "  child VKBrick 89\n    flags 0x12\n" + MarkAct(90, "kotor") + "  end\n";
  Start(o);
  ASSERT_LT(Until(JXWorm::HUNTING, 600), 600);
  Collide(0x80000);
  ASSERT_LT(Until(JXWorm::DYING, 200), 200);
  EXPECT_EQ((int32_t)t->hp, 0);
  EXPECT_TRUE(w->flags & JXWorm::DEAD);
  EXPECT_EQ(w->count, 60);
  // Group 0x4000 while dying switches on "expid" (once per contact).
  Collide(0x4000);
  Frame();
  EXPECT_TRUE(Marked("kotor"));
  int f = 0;
  // The goal is 70 below the centre; it ends in the first frame that starts
  // with the head nearer than 2 to it.
  const VKVect goal{0, -70, 0, 0};
  float before = -1, last = -1;
  while (Obj<VKBrick>(50) && !Has("game: JXWorm 51 finished") && f < 1000) {
    before = last;
    last = (TRWorldPos(Obj<VKBrick>(50)) - goal).GetLength2();
    Frame();
    f++;
  }
  Frame();
  EXPECT_EQ(Obj<VKBrick>(50), nullptr);
  EXPECT_LT(last, 4.0f);
  EXPECT_GE(before, 4.0f);
  EXPECT_EQ(Count("game: JXWorm 51 finished"), 1);
  EXPECT_EQ(Count("player message 'CTL1'"), 1);
  EXPECT_EQ(Count("player message 'AIN1'"), 1);
  ASSERT_EQ(sounds.music.size(), 1u);
  EXPECT_EQ(sounds.music[0], 42);
  ASSERT_NE(taskmanp, nullptr);
  EXPECT_TRUE(taskmanp->TaskGetDone(5));
}

// The collision groups: 0x10 catches the player (not during the
// introduction); held, the player gets 'DAMG' "dam" each frame and body
// contacts (0x02) put it back at the jaws instead of hurting it; free, a
// body contact hurts the attacker by 3; a charge while held breaks free in
// the retreat; 0x400 catches another creature (its top brick).
TEST_F(WormBoss, CollisionGroups) {
  Opt o;
  o.props = WProp("outtime", "int 1000");
  Start(o);
  ASSERT_LT(Until(JXWorm::HUNTING, 600), 600);
  VKBrick *player = Obj<VKBrick>(10);
  Take();
  trace.clear();
  Collide(0x02, player);
  EXPECT_EQ(Count("player message 'DAMG' args 3 ("), 1);
  Collide(0x10);
  EXPECT_EQ(w->flags & (JXWorm::PLAYERHELD | JXWorm::HOLDING), JXWorm::PLAYERHELD | JXWorm::HOLDING);
  EXPECT_EQ(w->egyed.Get(), player);
  Collide(0x80000);  // not while the player is held
  EXPECT_EQ(w->state, JXWorm::HUNTING);
  Frame();
  EXPECT_EQ(w->state, JXWorm::CARRYING);
  EXPECT_EQ(Count("player message 'DAMG' args 1 ("), 1);
  Collide(0x02, player);
  EXPECT_EQ(Count("player message 'DAMG' args 3 ("), 1);
  ASSERT_LT(Until(JXWorm::RETREATING, 300), 300);
  Obj<DolphCtrl>(11)->m_nState = DS_CHARGE;
  Frame();
  EXPECT_FALSE(w->flags & JXWorm::PLAYERHELD);
  EXPECT_EQ(Count("the player breaks free"), 1);
}

// Through the collision pass: the player's body (attacking group 2)
// touching a body sphere is told to the worm (the sphere's handler), which
// hurts it by 3 for every such contact; while the player is held the same
// contacts hurt it no more.
TEST_F(WormBoss, BodySpheresHurtWhatTouchesThemInThePass) {
  Opt o;
  o.body = true;
  o.props = WProp("outtime", "int 1000");
  Start(o);
  ASSERT_LT(Until(JXWorm::HUNTING, 600), 600);
  // A contact of the player's body with a sphere, told to the worm.
  const std::string told = "brick 10 attacks brick ";
  int f = 0;
  while (!Has("player message 'DAMG' args 3 (") && f < 600) {
    Frame();
    f++;
  }
  ASSERT_LT(f, 600);
  Run(20);
  const int contacts = Count(told);
  EXPECT_GT(contacts, 1);
  EXPECT_EQ(Count(", handlers 0 51"), contacts);
  EXPECT_EQ(Count("player message 'DAMG' args 3 ("), contacts);
  // Held (by the jaws) and carried: touches of its body hurt it no more.
  Collide(0x10);
  ASSERT_TRUE(w->flags & JXWorm::PLAYERHELD);
  for (int i = 0; i < 20 && (w->flags & JXWorm::PLAYERHELD); i++) Frame();
  EXPECT_GT(Count(told), contacts);
  EXPECT_EQ(Count("player message 'DAMG' args 3 ("), contacts);
}

// Through the frame and the collision pass: the player's own step, after
// the worm's, puts its body onto the last body sphere. Held, the contact
// puts it back at once where the worm holds it (the saved matrix, as
// matrix and previous-frame matrix) and does not hurt it; free, it stays
// where it went and is hurt by 3.
TEST_F(WormBoss, HeldPlayerTouchingTheBodyIsPutBackInThePass) {
  for (bool hold : {true, false}) {
    SCOPED_TRACE(hold ? "held" : "free");
    Opt o;
    o.body = true;
    o.path = 80;
    o.props = WProp("outtime", "int 1000");
    o.extra = "  child VKPath 80\n    flags 0x12\n    prop VKPath.m_Points vects 0 0 0\n  end\n";
    Start(o);
    ASSERT_LT(Until(JXWorm::HUNTING, 600), 600);
    if (hold) {
      Collide(0x10);
      Run(5);  // carried off toward the jaws
      ASSERT_TRUE(w->flags & JXWorm::PLAYERHELD);
    }
    VKBrick *player = Obj<VKBrick>(10), *path = Obj<VKBrick>(80);
    VKBrick *tail = w->firstsphbrick;
    while (tail->GetNext()) tail = tail->GetNext();
    const VKVect at = TRWorldPos(tail);
    path->mtx.m_Value.t = VKVect{at.x, at.y, at.z, 1};
    path->InvalidatePos(0);
    Take();
    trace.clear();
    Frame();
    trace = Take();
    const int contacts = Count(", handlers 0 51");
    ASSERT_GT(contacts, 0);
    const VKMatrix &m = player->mtx.m_Value;
    if (hold) {
      ASSERT_GT((w->savmtx.t - at).GetLength(), 5.0f);  // far from where its step put it
      const VKMatrix &abs = player->GetAbsMatrix(), &old = player->GetOldMatrix();
      for (const VKMatrix *x : {&m, &abs, &old}) {
        const VKVect *got[4] = {&x->vx, &x->vy, &x->vz, &x->t}, *want[4] = {&w->savmtx.vx, &w->savmtx.vy,
                                                                            &w->savmtx.vz, &w->savmtx.t};
        for (int r = 0; r < 4; r++) {
          EXPECT_EQ(got[r]->x, want[r]->x) << r;
          EXPECT_EQ(got[r]->y, want[r]->y) << r;
          EXPECT_EQ(got[r]->z, want[r]->z) << r;
        }
      }
      EXPECT_EQ(Count("player message 'DAMG' args 3 ("), 0);
    } else {
      EXPECT_EQ(m.t.x, at.x);
      EXPECT_EQ(m.t.y, at.y);
      EXPECT_EQ(m.t.z, at.z);
      EXPECT_EQ(Count("player message 'DAMG' args 3 ("), contacts);
    }
  }
}

TEST_F(WormBoss, CatchesAnotherCreatureByItsTopBrick) {
  Opt o;
  o.props = WProp("outtime", "int 1000");
  Start(o);
  ASSERT_LT(Until(JXWorm::HUNTING, 600), 600);
  VKBrick *school = Obj<VKBrick>(60);
  Collide(0x400, nullptr, school);
  EXPECT_EQ(w->egyed.Get(), school);
  EXPECT_EQ(w->flags & (JXWorm::PLAYERHELD | JXWorm::HOLDING), JXWorm::HOLDING);
  EXPECT_EQ(Count("game: JXWorm 51 catches brick 60"), 1);
  EXPECT_EQ(JXWorm::FejKeres(Obj<VKBrick>(52)), Obj<VKBrick>(50));
}

// The introduction (the template's first activation): control, air and
// motion taken from the player, its model hidden, music 41, game-state bit
// 1; the worm comes out from its second frame, hunts the first other prey
// for 150 frames and cannot catch the player; the first time its head is
// back inside a hole the introduction is over for good: control and air
// back, the model shown.
TEST_F(WormBoss, IntroductionHuntsOtherPreyOnce) {
  Opt o;
  o.props = WProp("otgt", "ints 70");
  o.extra = "  child VKBrick 70\n    flags 0x12\n    prop VKBrick.mtx at 3 0 3\n  end\n";
  Start(o, 12345, true);
  ASSERT_TRUE(w->m_nFlags & VKF_ACTIVE);
  // Activated hidden with nothing to wait: the first frame only leaves
  // for the emerging state, which moves the worm from the next one.
  EXPECT_LT(trace.find("JXWorm 51 in hole"), trace.find("JXWorm 51 state 0 -> 1"));
  EXPECT_EQ(w->state, JXWorm::EMERGING);
  EXPECT_EQ(w->count, 0);
  EXPECT_EQ(w->rspeed, 0.0f);
  Frame();
  EXPECT_FLOAT_EQ(w->rspeed, 1.5f * 0.06f);
  trace += Take();
  EXPECT_EQ(Count("player message 'CTL0'"), 1);
  EXPECT_EQ(Count("player message 'AIN0'"), 1);
  EXPECT_EQ(Count("player message 'STOP'"), 1);
  ASSERT_EQ(sounds.music.size(), 1u);
  EXPECT_EQ(sounds.music[0], 41);
  EXPECT_TRUE(Obj<VKBrick>(12)->m_nFlags & VKF_HIDDEN);
  ASSERT_NE(gamestatep, nullptr);
  EXPECT_TRUE((int32_t)gamestatep->m_flags & 0x2);
  EXPECT_EQ(w->cam.state, 4);
  ASSERT_LT(Until(JXWorm::HUNTING, 400), 400);
  EXPECT_EQ(w->count, 150);
  Frame();
  EXPECT_EQ(w->egyed.Get(), Obj<VKBrick>(70));
  Collide(0x10);
  EXPECT_FALSE(w->flags & JXWorm::PLAYERHELD);
  int f = 0;
  while (t->movie && f < 1000) {
    Frame();
    f++;
  }
  ASSERT_EQ(t->movie, 0);
  EXPECT_EQ(w->state, JXWorm::RETREATING);
  EXPECT_EQ(Count("game: JXWorm 51 introduction over"), 1);
  EXPECT_EQ(Count("player message 'CTL1'"), 1);
  EXPECT_EQ(Count("player message 'AIN1'"), 1);
  EXPECT_FALSE(Obj<VKBrick>(12)->m_nFlags & VKF_HIDDEN);
  EXPECT_EQ(w->cam.state, 0);
  // Afterwards the usual cycle: deep inside, another hole.
  ASSERT_LT(Until(JXWorm::HIDDEN, 600), 600);
  w->ClrFlag(VKF_ACTIVE);
  Frame();
  w->SetFlag(VKF_ACTIVE);
  Frame();
  EXPECT_EQ(w->state, JXWorm::HIDDEN);
  EXPECT_EQ(Count("player message 'CTL0'"), 1);
}

// A contact of group 0x80000 whose conditions fail ends the call unless the
// player is held; then the later groups are tested.
TEST_F(WormBoss, StruckContactFallsThroughOnlyWhileHolding) {
  Opt o;
  o.props = WProp("outtime", "int 1000");
  Start(o);
  ASSERT_LT(Until(JXWorm::HUNTING, 600), 600);
  w->flags |= JXWorm::HURT;  // a strike would not count now
  Collide(0x80000 | 0x10);
  EXPECT_FALSE(w->flags & JXWorm::PLAYERHELD);
  Collide(0x10);
  EXPECT_TRUE(w->flags & JXWorm::PLAYERHELD);
  VKBrick *player = Obj<VKBrick>(10);
  player->mtx.m_Value.t = VKVect{9, 9, 9, 1};
  Collide(0x80000 | 0x02, player);
  EXPECT_FLOAT_EQ(player->mtx.m_Value.t.x, w->savmtx.t.x);
  EXPECT_EQ(Count("player message 'DAMG' args 3 ("), 0);
}

}  // namespace wormboss_test
}  // namespace
