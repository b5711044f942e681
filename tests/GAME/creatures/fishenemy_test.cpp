// The attacking fish and their generator: the release times, the recall
// and the vanishing at home, sonar and charge, the bite and the hold, the
// removal of a spent generator, what refuses a generator, and fish whose
// generator is gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "GAME/core/gamemsg.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/jqenemy.h"
#include "GAME/gametest.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "platform/ee/trace.h"
#include "support/testutil.h"

namespace {
namespace fishenemy_test {

namespace {

std::string N(float v) { return std::to_string(v); }

const char kSkin[] =
    "texture skin dolphin size 16 8\nmaterial dolphin texture skin\nmesh dolphin dolphin material dolphin\n"
    "skeleton dolphin dolphin bones 4 keys 4\n";

// The prototype fish 60 (not resident: a template only): a creature with
// the fish act 61 (`fish` properties) and its skeleton model 62, whose
// first act is the animation 63 (swim keys 0..1, bite keys 2..3).
std::string Proto(const std::string &fish = "", bool animFirst = true, bool fishFirst = true) {
  const std::string anim = "      act JQEnemyAnim 63\n        flags 0x2\n"
                           "        prop JQEnemyAnim.uszfirst int 0\n        prop JQEnemyAnim.uszlast int 1\n"
                           "        prop JQEnemyAnim.harapfirst int 2\n        prop JQEnemyAnim.haraplast int 3\n"
                           "      end\n";
  const std::string other = "      act VKTestWatch 64\n        flags 0x2\n      end\n";
  const std::string fishAct = "    act JQFishEnemy 61\n      flags 0x2\n" + fish + "    end\n";
  const std::string otherAct = "    act VKTestWatch 65\n      flags 0x2\n    end\n";
  return "  child TRActor 60\n    flags 0x2\n" + (fishFirst ? fishAct : otherAct + fishAct) +
         "    child VKSkeletonModel 62\n      flags 0x2\n"
         "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n" +
         (animFirst ? anim : other + anim) + "    end\n  end\n";
}

// The player 10/11 at (0, 0, pz); the path 5 (three points around x = 20);
// the generator brick 30 at (20, 0, 0) with its act 31 (3 fish, range 30,
// `gen` properties); the prototype; `more`.
std::string World(float pz, const std::string &gen = "", const std::string &proto = Proto(),
                  const std::string &more = "") {
  return std::string(kSkin) + "world VKWorld 1\n  flags 0x12\n"
         "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at 0 0 " + N(pz) +
         "\n    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 1\n    end\n  end\n"
         "  child VKPath 5\n    flags 0x12\n    prop VKPath.m_Points vects 18 0 0 22 0 0 20 0 4\n  end\n"
         "  child VKBrick 30\n    flags 0x12\n    prop VKBrick.mtx at 20 0 0\n"
         "    act JQFishEnemyGen 31\n      flags 0x2\n      prop JQFishEnemyGen.fishnum int 3\n"
         "      prop JQFishEnemyGen.fishproto id 60\n      prop JQFishEnemyGen.pathid id 5\n" +
         gen + "    end\n  end\n" + proto + more + "end\n";
}

class FishGen : public TracedGame {
 protected:
  JQFishEnemyGen *gen = nullptr;
  VKBrick *player = nullptr;
  std::string trace;
  void Start(const std::string &world) {
    PlayNext(world);
    gen = Obj<JQFishEnemyGen>(31);
    player = Obj<VKBrick>(10);
  }
  void MovePlayer(float x, float y, float z) {
    player->mtx.m_Value.t = VKVect{x, y, z, 1};
    player->InvalidatePos(0);
  }
  int Count(const std::string &s) {
    trace += plat::trace_take();
    return testutil::count_of(trace, s);
  }
  // The fish released so far, in release order.
  std::vector<JQFishEnemy *> Fish() {
    std::vector<JQFishEnemy *> out;
    for (int id = 10240; id < 13312; id++) {
      VKBase *o = VKBase::GetObj(id);
      if (o && o->GetMainType() == VK_MAINTYPE_ACT && o->IsDerivedFrom(JQFishEnemyFactoryInstance.m_nType))
        out.push_back(static_cast<JQFishEnemy *>(o));
    }
    return out;
  }
  // Frames until the predicate holds (at most n); -1 when it never does.
  template <class F>
  int Until(F f, int n) {
    for (int i = 0; i < n; i++) {
      if (f()) return i;
      Frame();
    }
    return f() ? n : -1;
  }
};

// The frames of the release lines "releases fish ... in frame N".
std::vector<int> ReleaseFrames(const std::string &trace) {
  std::vector<int> out;
  size_t at = 0;
  while ((at = trace.find("game: JQFishEnemyGen 31 releases fish ", at)) != std::string::npos) {
    size_t end = trace.find('\n', at);
    std::string line = trace.substr(at, end - at);
    out.push_back(std::stoi(line.substr(line.rfind(' ') + 1)));
    at = end;
  }
  return out;
}

}  // namespace

TEST(FishGenProps, Defaults) {
  JQFishEnemyGenProps g;
  EXPECT_EQ((int32_t)g.fishnum, 1);
  EXPECT_FLOAT_EQ(g.range, 30.0f);
  EXPECT_FLOAT_EQ(g.killrange, 3.0f);
  EXPECT_EQ((int32_t)g.szulfreq, 5);
  EXPECT_EQ((int32_t)g.GenOwnChild + g.fishproto + g.pathid, 0);
  JQFishEnemyProps f;
  EXPECT_FLOAT_EQ(f.maxspeed, 0.3f);
  EXPECT_FLOAT_EQ(f.accel, 0.05f);
  EXPECT_FLOAT_EQ(f.maxrotspeed, 0.1745329f);
  EXPECT_FLOAT_EQ(f.rotaccel, 0.01745329f);
  EXPECT_FLOAT_EQ(f.range, 5.0f);
  EXPECT_FLOAT_EQ(f.damage, 1.0f);
  EXPECT_EQ((int32_t)f.idletime, 180);
}

// Player within range from the start: awake in frame f, fish out at f + 1,
// f + 7, f + 13 (each under the world root at the generator, swimming the
// swim range), then state 2; the cruising points advance along the path.
TEST_F(FishGen, ReleasesEverySzulfreqPlusOneFrames) {
  Start(World(10));
  ASSERT_NE(gen, nullptr);
  Frame();
  const int woke = TRExecFrame();
  EXPECT_EQ(gen->state, JQFishEnemyGen::RELEASING);
  // times[i] = 3 / (i + 1) (3 and 1.5 wrap over the open path's
  // segments), 0.2 further each frame.
  ASSERT_EQ(gen->m_nPoints, 3);
  EXPECT_FLOAT_EQ(gen->times[0], 3.2f);
  EXPECT_FLOAT_EQ(gen->times[2], 1.2f);
  for (int i = 0; i < 16; i++) Frame();
  trace += Take();
  EXPECT_EQ(ReleaseFrames(trace), (std::vector<int>{woke + 1, woke + 7, woke + 13}));
  EXPECT_EQ(gen->state, JQFishEnemyGen::ALL_OUT);
  EXPECT_EQ(gen->fkint, 3);
  EXPECT_EQ(gen->fnum, 3);
  std::vector<JQFishEnemy *> fish = Fish();
  ASSERT_EQ(fish.size(), 3u);
  for (size_t i = 0; i < fish.size(); i++) {
    EXPECT_EQ(fish[i]->gen.Get(), gen);
    EXPECT_EQ(fish[i]->sorsz, (int32_t)i);
    EXPECT_EQ(fish[i]->GetOwner()->GetParent(), vkpGame->GetRoot());
    auto *anim = TRFirstActAs<JQEnemyAnim>(fish[i]->GetOwner()->GetFirstChild(), JQEnemyAnimFactoryInstance.m_nType);
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ((int32_t)anim->m_nLast, 1);
  }
}

// "GenOwnChild": the fish are children of the generator's brick.
TEST_F(FishGen, OwnChildrenWithGenOwnChild) {
  Start(World(10, "      prop JQFishEnemyGen.GenOwnChild int 1\n"));
  for (int i = 0; i < 3; i++) Frame();
  std::vector<JQFishEnemy *> fish = Fish();
  ASSERT_EQ(fish.size(), 1u);
  EXPECT_EQ(fish[0]->GetOwner()->GetParent(), Obj<VKBrick>(30));
}

// Within the fish's range (5) an idle fish attacks; the player leaving it
// (beyond 6) sends it back to cruising; an ordinary sonar on an attacking
// fish: cruise and 180 frames of rest; on a cruising one nothing.
TEST_F(FishGen, AttackEscapeAndPlainSonar) {
  Start(World(40, "      prop JQFishEnemyGen.range real 25\n      prop JQFishEnemyGen.fishnum int 1\n"));
  MovePlayer(22, 0, 2);
  for (int i = 0; i < 3; i++) Frame();
  std::vector<JQFishEnemy *> fish = Fish();
  ASSERT_EQ(fish.size(), 1u);
  JQFishEnemy *f = fish[0];
  VKBrick *fb = f->GetOwner();
  EXPECT_EQ(f->state, JQFishEnemy::ATTACK);
  VKMatrix pulse;
  pulse.MakeIdentity();
  EXPECT_EQ(TRSendSonar(fb, 1.0f, 0, player, fb, pulse), 0);
  Frame();
  EXPECT_EQ(f->state, JQFishEnemy::CRUISE);
  EXPECT_EQ(f->count1, 179);  // 180, one frame counted down
  EXPECT_EQ(TRSendSonar(fb, 1.0f, 0, player, fb, pulse), 0);
  Frame();
  EXPECT_EQ(f->state, JQFishEnemy::CRUISE);
  EXPECT_EQ(f->count1, 178);
  // Rest over: it attacks again; the player 7 away: it gives up.
  f->count1 = 0;
  Frame();
  EXPECT_EQ(f->state, JQFishEnemy::ATTACK);
  MovePlayer(TRWorldPos(fb).x + 7, 0, TRWorldPos(fb).z);
  Frame();
  EXPECT_EQ(f->state, JQFishEnemy::CRUISE);
  // Other codes are not the fish's.
  EXPECT_EQ(TRSendDamage(fb, 1.0f), -1);
}

// A power sonar kills: dying for 180 frames (sinking, turning), then the
// stock drops; a charge kills too. Killing the whole stock removes the
// generator's brick.
TEST_F(FishGen, PowerSonarAndChargeKillAndSpendTheStock) {
  Start(World(10, "      prop JQFishEnemyGen.fishnum int 2\n"));
  for (int i = 0; i < 8; i++) Frame();
  std::vector<JQFishEnemy *> fish = Fish();
  ASSERT_EQ(fish.size(), 2u);
  VKBrick *a = fish[0]->GetOwner(), *b = fish[1]->GetOwner();
  VKMatrix pulse;
  pulse.MakeIdentity();
  EXPECT_EQ(TRSendSonar(a, 1.0f, 1, player, a, pulse), 0);
  EXPECT_EQ(TRSendCharge(b, VKVect{0.5f, 0, 0, 0}, player, b), 0);
  EXPECT_TRUE(Near(fish[1]->vect, VKVect{1, 0, 0, 0}, 1e-6f));
  const VKVect b0 = TRWorldPos(b);
  const VKVect z0 = b->GetAbsMatrix().vz;
  Frame();
  EXPECT_EQ(fish[0]->state, JQFishEnemy::DYING);
  EXPECT_EQ(fish[1]->state, JQFishEnemy::DYING);
  EXPECT_EQ(fish[1]->count1, 179);
  // Dying in the same frame: the knock-back loses 0.04 of height and keeps
  // 0.97 of itself, moves the fish, and the fish turns 20 degrees.
  EXPECT_TRUE(Near(fish[1]->vect, VKVect{0.97f, -0.04f * 0.97f, 0, 0}, 1e-4f)) << fish[1]->vect.x << " " << fish[1]->vect.y;
  EXPECT_TRUE(Near(TRWorldPos(b) - b0, VKVect{0.97f, -0.04f * 0.97f, 0, 0}, 1e-4f));
  VKVect z1 = b->GetAbsMatrix().vz;
  z1.w = 0;
  VKVect zz = z0;
  zz.w = 0;
  EXPECT_NEAR(std::acos(std::clamp((z1 * zz) / (z1.GetLength() * zz.GetLength()), -1.0f, 1.0f)), 0.3490658f, 1e-3f);
  const float y0 = TRWorldPos(a).y;
  for (int i = 0; i < 178; i++) Frame();
  EXPECT_LT(TRWorldPos(a).y, y0);
  EXPECT_EQ(gen->fnum, 2);
  Frame();
  EXPECT_EQ(fish[0]->state, JQFishEnemy::REMOVAL);
  Frame();
  EXPECT_EQ(gen->fnum, 0);
  EXPECT_EQ(gen->fkint, 0);
  Frame();
  EXPECT_EQ(Count("game: JQFishEnemyGen 31: stock spent, brick removed in frame "), 1);
  Frame();
  EXPECT_EQ(VKBase::GetObj(30), nullptr);
  EXPECT_TRUE(Fish().empty());
}

// Beyond twice the range the generator recalls its fish: they swim home
// and vanish within "killrange"; the stock stays, and the generator sleeps
// until the player comes back, then releases them again.
TEST_F(FishGen, RecallBringsFishHomeAndKeepsTheStock) {
  Start(World(10, "      prop JQFishEnemyGen.fishnum int 2\n      prop JQFishEnemyGen.range real 25\n"));
  for (int i = 0; i < 10; i++) Frame();
  ASSERT_EQ(Fish().size(), 2u);
  MovePlayer(0, 0, 200);
  Frame();
  EXPECT_EQ(gen->state, JQFishEnemyGen::RECALLING);
  Frame();
  for (JQFishEnemy *f : Fish()) EXPECT_EQ(f->state, JQFishEnemy::RETURN);
  ASSERT_GE(Until([&] { return gen->state == JQFishEnemyGen::ASLEEP; }, 600), 0);
  EXPECT_EQ(gen->fkint, 0);
  EXPECT_EQ(gen->fnum, 2);
  Frame();
  EXPECT_TRUE(Fish().empty());
  MovePlayer(20, 0, 5);
  for (int i = 0; i < 3; i++) Frame();
  EXPECT_EQ(Fish().size(), 1u);
}

// The bite: a contact while attacking starts the hold (bite keys three
// times at double speed, the blood brick cloned onto the player); each
// frame of contact while holding sends 'DAMG' {damage}; after three loops
// the fish lets go and rests "idletime" frames. An invisible player is let
// go at once.
TEST_F(FishGen, BiteHoldsAndDamagesPerContactFrame) {
  const std::string blood = "  child VKBrick 70\n    flags 0x2\n  end\n";
  Start(World(40, "      prop JQFishEnemyGen.fishnum int 1\n      prop JQFishEnemyGen.range real 25\n",
              Proto("      prop JQFishEnemy.damage real 2.5\n      prop JQFishEnemy.verid id 70\n"
                    "      prop JQFishEnemy.idletime int 40\n"),
              blood));
  MovePlayer(22, 0, 2);
  for (int i = 0; i < 3; i++) Frame();
  JQFishEnemy *f = Fish().at(0);
  ASSERT_EQ(f->state, JQFishEnemy::ATTACK);
  TRActor *actor = static_cast<TRActor *>(f->GetOwner());
  auto contact = [&]() {
    VKColiInfo ci;
    ci.time = 1.0f;
    ci.attack.brick = actor;
    ci.sensor.brick = player;
    ci.sensor.root = player;
    ci.sensor.cnorm = VKVect{0, 0, 1, 0};
    f->OnAutoCollision(&ci, 1);
  };
  contact();
  EXPECT_EQ(f->state, JQFishEnemy::HOLD);
  EXPECT_EQ(f->mov.speed, 0.0f);
  auto *anim = TRFirstActAs<JQEnemyAnim>(actor->GetFirstChild(), JQEnemyAnimFactoryInstance.m_nType);
  EXPECT_EQ(anim->m_nLoop, 3);
  EXPECT_EQ((int32_t)anim->m_nFirst, 2);
  EXPECT_FLOAT_EQ(anim->m_rSpeed, 2.0f);
  VKBrick *fx = player->GetFirstChild();
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(fx->GetProps(), TRBrickTemplateOf(70));
  EXPECT_FLOAT_EQ(fx->mtx.m_Value.t.x + fx->mtx.m_Value.t.y + fx->mtx.m_Value.t.z, 0.0f);
  Take();
  trace.clear();
  int damage = 0, frames = 0;
  std::vector<float> swing;
  for (; f->state == JQFishEnemy::HOLD && frames < 100; frames++) {
    if (frames % 2 == 0) {
      contact();
      damage++;
    }
    Frame();
    if (f->state == JQFishEnemy::HOLD) swing.push_back(f->razang);
  }
  // The shake: toward 2 x count1 by at most 1 a frame, count1's sign
  // flipping at each end.
  ASSERT_GE(swing.size(), 3u);
  EXPECT_EQ(std::vector<float>(swing.begin(), swing.begin() + 3), (std::vector<float>{1, 2, 1}));
  // Letting go: twice "maxspeed" (0.3).
  EXPECT_FLOAT_EQ(f->mov.speed, 0.6f);
  EXPECT_EQ(Count("player message 'DAMG' args 2.5 "), damage);
  EXPECT_GT(damage, 1);
  EXPECT_EQ(f->state, JQFishEnemy::CRUISE);
  EXPECT_EQ(f->count1, 40);
  EXPECT_EQ(anim->m_nLoop, -1);
  EXPECT_EQ((int32_t)anim->m_nFirst, 0);
  // Two bite loops of keys 2..3 at 2 a frame: 1 + 3 loops, about 4 frames.
  EXPECT_LE(frames, 5);
  // Invisible: let go at once.
  f->count1 = 0;
  Frame();
  ASSERT_EQ(f->state, JQFishEnemy::ATTACK);
  contact();
  ASSERT_EQ(f->state, JQFishEnemy::HOLD);
  static_cast<TRActor *>(player)->m_Invisible = 1;
  Frame();
  EXPECT_EQ(f->state, JQFishEnemy::CRUISE);
}

// A generator that cannot make fish refuses with a "game:" line: a path id
// that names no path, a prototype whose first act is no fish or whose model
// lacks the animation as its first act.
TEST_F(FishGen, RefusesBadPathOrPrototype) {
  struct Case {
    const char *name;
    std::string world;
    const char *why;
  } cases[] = {
      {"no path", World(10, "      prop JQFishEnemyGen.pathid id 30\n"), "\"pathid\" names no path"},
      {"fish second", World(10, "", Proto("", true, false)), "prototype's first act is no fish"},
      {"anim second", World(10, "", Proto("", false, true)), "prototype's model has no fish animation first"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.world);
    for (int i = 0; i < 4; i++) Frame();
    const std::string lines = Take();
    EXPECT_NE(lines.find(std::string("game: JQFishEnemyGen 31: ") + c.why + ": deactivated\n"), std::string::npos)
        << lines;
    EXPECT_TRUE(Fish().empty());
  }
}

// A huge stock: the points stop at the bound of a count from level data
// (one line says so), the stock is kept and fish come out as usual.
TEST_F(FishGen, HugeStockKeepsToTheIds) {
  Start(World(10, "      prop JQFishEnemyGen.fishnum int 2000000000\n"));
  for (int i = 0; i < 8; i++) Frame();
  EXPECT_NE(Take().find("game: JQFishEnemyGen 31: \"fishnum\" 2000000000 is above 256: 256 taken in frame "),
            std::string::npos);
  EXPECT_EQ(gen->m_nPoints, kTRCountMax);
  EXPECT_EQ(gen->fnum, 2000000000);
  EXPECT_EQ(Fish().size(), 2u);
  EXPECT_EQ(gen->state, JQFishEnemyGen::RELEASING);
}

// A fish whose generator is gone counts nowhere: it cruises where it is,
// and removes itself when it would have gone home; its death touches no
// stock.
TEST_F(FishGen, OrphanedFishCountNowhere) {
  Start(World(10, "      prop JQFishEnemyGen.fishnum int 2\n"));
  for (int i = 0; i < 8; i++) Frame();
  std::vector<JQFishEnemy *> fish = Fish();
  ASSERT_EQ(fish.size(), 2u);
  VKBrick::DeleteTree(Obj<VKBrick>(30));
  Frame();
  EXPECT_EQ(fish[0]->gen.Get(), nullptr);
  VKMatrix pulse;
  pulse.MakeIdentity();
  TRSendSonar(fish[0]->GetOwner(), 1.0f, 1, player, fish[0]->GetOwner(), pulse);
  fish[1]->state = JQFishEnemy::RETURN;
  for (int i = 0; i < 200; i++) Frame();
  EXPECT_TRUE(Fish().empty());
}

}  // namespace fishenemy_test
}  // namespace
