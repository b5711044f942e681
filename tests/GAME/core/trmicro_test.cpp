// Sound and lookup functions and the small acts of their family.
#include "GAME/core/trmicro.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GAME/gametest.h"
#include "VK/vkinput.h"
#include "VK/vklight.h"
#include "VK/vksfx.h"
#include "VK/vksound.h"
#include "VK/vksstor.h"

namespace {
namespace trmicro_test {

namespace {

std::string World(const std::string &children) { return "world VKWorld 1\n  flags 0x12\n" + children + "end\n"; }

}  // namespace

// A container plays one of its children, chosen with one draw; a chosen
// child that is no sound plays nothing. (PlaySound keeps the loop flag of
// the call, so the child asked to play shows it.)
TEST_F(Game, PlaySoundChoosesAChildOfAContainer) {
  Play(World("  child VKContainer 10\n    flags 0x12\n"
             "    child VKSound 11\n      flags 0x12\n    end\n"
             "    child VKSound 12\n      flags 0x12\n    end\n"
             "    child VKBrick 13\n      flags 0x12\n    end\n  end\n"
             "  child VKContainer 20\n    flags 0x12\n  end\n"));
  // The children in list order (the first added is the last in the list).
  std::vector<VKBrick *> kids;
  for (VKBrick *b = Obj<VKBrick>(10)->GetFirstChild(); b; b = b->GetNext()) kids.push_back(b);
  ASSERT_EQ(kids.size(), 3u);
  for (int round = 0; round < 6; round++) {
    uint32_t seed = __vkrnd;
    uint32_t next = seed * 214013u + 2531011u;
    size_t k = ((next >> 16) & 0x7FFF) % 3;
    for (VKBrick *b : kids)
      if (b->IsDerivedFrom(VKSoundFactoryInstance.m_nType)) static_cast<VKSound *>(b)->m_bLoop = 0;
    TRPlaySound(10, 1);
    EXPECT_EQ(__vkrnd, next);
    for (size_t i = 0; i < kids.size(); i++) {
      if (!kids[i]->IsDerivedFrom(VKSoundFactoryInstance.m_nType)) continue;
      EXPECT_EQ(static_cast<VKSound *>(kids[i])->m_bLoop, i == k ? 1 : 0) << round;
    }
  }
  // An empty container and unknown ids draw nothing.
  uint32_t seed = __vkrnd;
  TRPlaySound(20, 1);
  TRPlaySound(999, 1);
  TRPlaySound(11, 1);  // a sound itself
  EXPECT_EQ(__vkrnd, seed);
  EXPECT_EQ(Obj<VKSound>(11)->m_bLoop, 1);
}

// The template's sound without position; the volume only below 1000.
TEST_F(Game, PlayStaticSound) {
  Play(World("  child VKSound 11\n    flags 0x12\n  end\n  child VKBrick 12\n    flags 0x12\n  end\n"));
  VKSoundSystem *saved = vkSoundSystem;
  {
    LogSound log;
    vkSoundSystem = &log;
    EXPECT_EQ(TRPlayStaticSound(11, 1, 1000), 5);
    EXPECT_EQ(TRPlayStaticSound(11, 0, 300), 5);
    EXPECT_EQ(TRPlayStaticSound(12, 0, 300), 0);
    EXPECT_EQ(TRPlayStaticSound(777, 0, 300), 0);
    EXPECT_EQ(log.log, (std::vector<std::string>{"play none loop 1", "play none loop 0", "volume 5 300"}));
  }
  vkSoundSystem = saved;
}

TEST_F(Game, FindingActorsParentsSiblingsAndActs) {
  Play(World("  child TRActor 2\n    flags 0x12\n    act VKWait 5\n    end\n"
             "    child VKBrick 3\n      flags 0x12\n      act VKWait 6\n      end\n"
             "      child VKBrick 4\n        flags 0x12\n      end\n    end\n"
             "    child VKLight 7\n      flags 0x12\n    end\n  end\n"));
  auto *actor = Obj<TRActor>(2);
  EXPECT_EQ(FindActor(actor), actor);
  EXPECT_EQ(FindActor(Obj<VKBrick>(4)), actor);
  EXPECT_EQ(FindActor(Obj<VKBrick>(1)), nullptr);
  EXPECT_EQ(FindActor(nullptr), nullptr);
  EXPECT_EQ(FindParent(Obj<VKBrick>(4), VKWorldFactoryInstance.m_nType), Obj<VKBase>(1));
  EXPECT_EQ(FindParent(Obj<VKBrick>(4), VKLightFactoryInstance.m_nType), nullptr);
  // Brick 3 comes before the light among the actor's children.
  EXPECT_EQ(FindNext(Obj<VKBrick>(3), VKLightFactoryInstance.m_nType), Obj<VKBase>(7));
  EXPECT_EQ(FindNext(Obj<VKBrick>(7), VKLightFactoryInstance.m_nType), Obj<VKBase>(7));
  EXPECT_EQ(FindNext(Obj<VKBrick>(7), TRActorFactoryInstance.m_nType), nullptr);
  int32_t wait = VKWaitFactoryInstance.m_nType;
  EXPECT_EQ(FindParentAction(Obj<VKBrick>(4), wait), Obj<VKAct>(6));
  EXPECT_EQ(FindParentAction(Obj<VKBrick>(7), wait), Obj<VKAct>(5));
  EXPECT_EQ(FindParentAction(Obj<VKBrick>(7), TRFlashFactoryInstance.m_nType), nullptr);
  EXPECT_EQ(FindParentAction(nullptr, wait), nullptr);
}

// A code matching the first slot fires it and clears the code, which then
// matches a slot waiting for 0.
TEST_F(Game, StartExceptFiresInSlotOrder) {
  Play(World("  act TRStartExcept 10\n    flags 0x2\n    prop TRStartExcept.m_Code1 int 5\n"
             "    prop TRStartExcept.m_idAct1 id 20\n    prop TRStartExcept.m_Code2 int 0\n"
             "    prop TRStartExcept.m_idAct2 id 21\n    prop TRStartExcept.m_idAct3 id 22\n  end\n" +
             MarkAct(20, "One") + MarkAct(21, "Two") + MarkAct(22, "Three")));
  Frame();  // code 0 fires slot 2 at once
  EXPECT_TRUE(Marked("Two"));
  TRExcept(5);
  Frame();
  EXPECT_TRUE(Marked("One"));
  EXPECT_TRUE(Marked("Two"));
  EXPECT_FALSE(Marked("Three"));
  EXPECT_EQ(trExceptCode, 0);
  TRExcept(1000);
  Frame();
  EXPECT_TRUE(Marked("Three"));
}

// A period of 0 or less never fires; nor does a window that begins after
// it ends.
TEST_F(Game, StartRandWithoutAWindowNeverFires) {
  Play(World("  act TRStartRand 10\n    flags 0x2\n    prop TRStartRand.m_Period int 0\n"
             "    prop TRStartRand.m_Prob real 0\n    prop TRStartRand.m_Var1 id 20\n  end\n"
             "  act TRStartRand 11\n    flags 0x2\n    prop TRStartRand.m_Period int -3\n"
             "    prop TRStartRand.m_Prob real 0\n    prop TRStartRand.m_Var1 id 20\n  end\n"
             "  act TRStartRand 12\n    flags 0x2\n    prop TRStartRand.m_Period int 10\n"
             "    prop TRStartRand.m_PBeg real 0.3\n    prop TRStartRand.m_Prob real 0\n"
             "    prop TRStartRand.m_Var1 id 20\n  end\n" +
             MarkAct(20, "Fired")));
  uint32_t seed = __vkrnd;
  for (int i = 0; i < 25; i++) Frame();
  EXPECT_FALSE(Marked("Fired"));
  EXPECT_EQ(__vkrnd, seed);
}

// With m_Cycles 0 the light flashes until it is deactivated; the period is
// at least 2.
TEST_F(Game, FlashWithoutCyclesKeepsGoing) {
  Play(World("  child VKLight 2\n    flags 0x12\n    act TRFlash 10\n      flags 0x2\n"
             "      prop TRFlash.m_Cycles int 0\n      prop TRFlash.m_Period int 1\n      prop TRFlash.m_idAct id 20\n"
             "    end\n  end\n" +
             MarkAct(20, "Started")));
  auto *light = Obj<VKLight>(2);
  Frame();
  auto *flash = Obj<TRFlash>(10);
  EXPECT_TRUE(Marked("Started"));
  EXPECT_EQ((int)flash->m_Period, 2);
  std::string seen;
  for (int i = 0; i < 40; i++) {
    seen += (int)light->m_Red == -800 ? 'D' : 'L';
    Frame();
  }
  std::string expected;
  for (int i = 0; i < 20; i++) expected += "DL";
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(flash->IsOnFlag(VKF_ACTIVE));
}

// The flash reaches the light's template, whose colour the models are lit
// with as they are drawn: 0 at the activation, then -800 and 0 by turns.
TEST_F(Game, FlashDarkensTheLightsTemplate) {
  Play(World("  child VKLight 2\n    flags 0x12\n    prop VKLight.m_Red int 200\n    act TRFlash 10\n"
             "      flags 0x2\n      prop TRFlash.m_Period int 4\n    end\n  end\n"));
  auto *light = Obj<VKLight>(2);
  auto *t = static_cast<VKLightProps *>(light->GetProps());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ((int)t->m_Red, 200);
  std::string seen;
  for (int i = 0; i < 8; i++) {
    Frame();
    EXPECT_EQ((int)t->m_Red, (int)light->m_Red) << i;
    EXPECT_EQ((int)t->m_Blue, (int)light->m_Blue) << i;
    seen += (int)t->m_Green == -800 ? 'D' : ((int)t->m_Green == 0 ? 'L' : '?');
  }
  EXPECT_EQ(seen, "DDLLDDLL");
  EXPECT_FLOAT_EQ(Obj<TRFlash>(10)->m_r, 200.0f);
}

// TRFly moves its actor and reports a collision; TRPilot turns and drives
// with the first input's axes.
TEST_F(Game, FlyAndPilot) {
  Play("worlddim -100 -100 -100 50 50 50 4 4 4\n" + World("  child VKActor 2\n    flags 0x12\n    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 1\n"
             "      prop VKPrimSphere.r real 0.5\n    end\n    act TRPilot 10\n      flags 0x2\n"
             "      prop TRFly.m_OnCollision id 20\n      prop TRPilot.m_vel real 0.25\n    end\n  end\n"
             "  child VKBrick 3\n    flags 0x12\n    prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 0 0 3\n"
             "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 1\n      prop VKPrimSphere.r real 1\n"
             "    end\n  end\n" +
             MarkAct(20, "Hit")));
  VKInput *in = In();
  auto *actor = Obj<VKActor>(2);
  Frame();
  auto *pilot = Obj<TRPilot>(10);
  EXPECT_EQ(actor->m_Speed, 0.0f);
  in->axis[2] = -16384;  // forward
  in->axis[0] = 16384;   // right: a negative yaw rate
  pilot->Execute();
  EXPECT_FLOAT_EQ(actor->m_roty, -0.0490874f);
  in->axis[0] = 0;
  int frames = 0;
  while (!Marked("Hit") && frames < 20) {
    pilot->Execute();
    frames++;
  }
  EXPECT_LT(frames, 20);
  EXPECT_FLOAT_EQ(actor->m_roty, 0.0f);  // cleared by the stop at the collision
  EXPECT_EQ(actor->m_Speed, 0.25f);
}

}  // namespace trmicro_test
}  // namespace
