// The machine stage's puzzle devices: the machine switch (its glows, its
// list switched the frame after, the lockout), the vine (a power-sonar hit
// while the switch is off rewires the switch's list, tells the dialogue,
// sets the game-state bit and fades the vine out; a hit while the switch
// is on is forgotten), the stamp mode and the switch watcher's dialogues.
#include "GAME/levels/mhq/jqbhalmhq.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/switcher.h"
#include "GAME/core/trutil.h"
#include "GAME/gametest.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkmodel.h"
#include "support/acts/dialogstandin.h"
#include "support/testutil.h"

namespace {
namespace jqbhalmhq_test {

namespace {

std::string I(int v) { return std::to_string(v); }

// The player 10 (stamp mode by the main act 16), the dialogue stand-in 6
// (16 actors), the game state 60 (first dialogue 2), the machine switch
// 20 (act 21: list 31 32 33, glows 41 red and 42 green), the vine 25
// (act 26), passive acts on 30 (31..33 active, 34, 35 off) and the glows on 40 (41
// off, 42 on), the switch
// acts 51 and 53 (on bricks 50 and 52, state `on`) and their watcher 55.
std::string Stage(int stamp, int on) {
  return "texture grey solid size 8 8 color 0.5 0.5 0.5\nmaterial grey texture grey\n"
         "mesh vine box size 1 4 1 material grey\n"
         "world VKWorld 1\n  flags 0x12\n"
         "  child JQGameState 60\n    flags 0x12\n    prop JQGameState.m_firstdialact int 2\n  end\n"
         "  child TRActor 10\n    flags 0x12\n    act VKTestPlayer 11\n      flags 0x2\n    end\n  end\n"
         "  child VKBrick 15\n    flags 0x12\n    act JQMhqMainAct 16\n      flags 0x2\n"
         "      prop JQMhqMainAct.m_stampflags int " + I(stamp) + "\n    end\n  end\n"
         "  child VKBrick 5\n    flags 0x12\n    act TRTestDialog 6\n      flags 0x2\n"
         "      prop TRTestDialog.m_Actors int 16\n      prop TRTestDialog.m_Frames int 5\n    end\n  end\n"
         "  child VKBrick 20\n    flags 0x12\n    act JXMhqGepSwitch 21\n      flags 0x2\n"
         "      prop JXMhqGepSwitch.lista ints 31 32 33\n      prop JXMhqGepSwitch.glowred id 41\n"
         "      prop JXMhqGepSwitch.glowgreen id 42\n    end\n  end\n"
         "  child VKModel 25\n    flags 0x12\n    prop VKModel.m_3dModelID resource GMDL \"vine\" \"\"\n"
         "    act JXMhqLian 26\n      flags 0x2\n      prop JXMhqLian.switchid id 21\n"
         "      prop JXMhqLian.lrangid id 31\n      prop JXMhqLian.rangid id 32\n      prop JXMhqLian.rotid id 34\n"
         "      prop JXMhqLian.rang2id id 33\n      prop JXMhqLian.rot2id id 35\n    end\n  end\n"
         "  child VKBrick 30\n    flags 0x12\n" +
         [] {
           std::string s;
           for (int i = 31; i <= 35; i++)
             s += "    act VKTestWatch " + I(i) + "\n      flags " + (i <= 33 ? "0x2" : "0x0") + "\n    end\n";
           return s;
         }() +
         "  end\n  child VKBrick 40\n    flags 0x12\n    act VKTestWatch 41\n    end\n"
         "    act VKTestWatch 42\n      flags 0x2\n    end\n  end\n"
         "  child TRActor 50\n    flags 0x12\n    act JQSwitcherAct 51\n      flags 0x2\n"
         "      prop JQSwitcherAct.m_state int " + I(on) + "\n    end\n  end\n"
         "  child TRActor 52\n    flags 0x12\n    act JQSwitcherAct 53\n      flags 0x2\n    end\n  end\n"
         "  child JQMhqSwitcherWatch 55\n    flags 0x12\n    prop JQMhqSwitcherWatch.switcher ints 51 53\n  end\n"
         "end\n";
}

class Machine : public TracedGame {
 protected:
  std::string trace;
  void Run(int n) {
    for (int i = 0; i < n; i++) Frame();
    trace += Take();
  }
  bool On(int act) { return Obj<VKAct>(act)->IsOnFlag(VKF_ACTIVE); }
  JXMhqGepSwitch *Sw() { return Obj<JXMhqGepSwitch>(21); }
  int Sonar(int brick, int type) {
    VKBrick *b = Obj<VKBrick>(brick);
    return TRSendSonar(b, 1.0f, type, nullptr, b, b->GetAbsMatrix());
  }
  std::vector<int> List() {
    auto *t = static_cast<JXMhqGepSwitchProps *>(Sw()->GetProps());
    return std::vector<int>(t->lista.m_pArray, t->lista.m_pArray + t->lista.m_nCount);
  }
  int Talks(const std::string &what) { return testutil::count_of(trace, what); }
};

}  // namespace

// The glows swap at the hit, the list goes off the frame after; hits within
// the 60-frame lockout do nothing; the next hit turns everything on again.
TEST_F(Machine, SwitchGlowsListAndLockout) {
  Play(Stage(0, 0));
  Run(1);
  EXPECT_EQ(TRSend(Obj<VKBrick>(20), TRMSG_CHRG), -1);
  EXPECT_EQ(Sonar(20, 0), 0);
  EXPECT_TRUE(On(41));
  EXPECT_FALSE(On(42));
  EXPECT_TRUE(On(31) && On(32) && On(33));
  Run(1);
  EXPECT_FALSE(On(31) || On(32) || On(33));
  EXPECT_EQ(Sw()->state, JXMhqGepSwitch::OFF);
  EXPECT_EQ(Sw()->count, 60);
  Run(59);
  Sonar(20, 0);
  Run(1);
  EXPECT_EQ(Sw()->state, JXMhqGepSwitch::OFF);
  EXPECT_EQ(Sw()->count, 0);
  Sonar(20, 0);
  EXPECT_FALSE(On(41));
  EXPECT_TRUE(On(42));
  Run(1);
  EXPECT_TRUE(On(31) && On(32) && On(33));
  EXPECT_EQ(Sw()->state, JXMhqGepSwitch::ON);
}

// A power-sonar hit while the machine is on is forgotten; plain sonar is
// refused; while it is off the list is rewired (31 out, 32 -> 34,
// 33 -> 35), the dialogue first + 5 starts, bit 0x100000 is set, and the
// vine fades over 60 frames and is gone.
TEST_F(Machine, VineRewiresTheSwitchAndFades) {
  Play(Stage(0, 0));
  Run(1);
  EXPECT_EQ(Sonar(25, 0), -1);
  EXPECT_EQ(Sonar(25, 1), 1);
  EXPECT_EQ(Sonar(25, 1), -1);
  Run(1);
  EXPECT_EQ(Obj<JXMhqLian>(26)->state, JXMhqLian::WAITING);
  EXPECT_EQ(List(), (std::vector<int>{31, 32, 33}));
  Sonar(20, 0);
  Run(1);
  EXPECT_EQ(Sonar(25, 1), 1);
  Run(1);
  EXPECT_EQ(List(), (std::vector<int>{0, 34, 35}));
  EXPECT_EQ((int32_t)gamestatep->m_flags & JXMhqLian::kDoneFlag, JXMhqLian::kDoneFlag);
  EXPECT_EQ(Obj<VKModel>(25)->m_RenderSetting.m_Value & 0x8000, 0x8000);
  Run(30);
  EXPECT_EQ(Talks("talk actor 7 dialogue"), 1) << trace;
  const float half = Obj<VKModel>(25)->m_ModelAlpha;
  EXPECT_GT(half, 0.3f);
  EXPECT_LT(half, 0.7f);
  Run(32);
  EXPECT_EQ(VKBase::GetObj(25), nullptr);
  // The rewired list: switching on again activates the new entries.
  Run(60);
  Sonar(20, 0);
  Run(1);
  EXPECT_TRUE(On(34) && On(35));
}

// Stamp mode 1: the watcher tells the present situation in its first
// frame (first + 8: none on), then first + 6 when a switch turns on and
// first + 8 when none is on again; mode 2 uses + 7 and + 9; mode 0 is
// silent.
TEST_F(Machine, WatcherTellsTheSwitches) {
  Play(Stage(1, 0));
  Run(2);
  EXPECT_EQ(trZuvoAct->m_stampflags, 1);
  EXPECT_EQ(Talks("talk actor 10 dialogue"), 1) << trace;
  Run(6);  // the talk over
  Obj<JQSwitcherAct>(53)->Switch();
  Run(2);
  EXPECT_EQ(Talks("talk actor 8 dialogue"), 1) << trace;
  Run(6);
  Obj<JQSwitcherAct>(53)->Switch();
  Run(2);
  EXPECT_EQ(Talks("talk actor 10 dialogue"), 2) << trace;

  trace.clear();
  PlayNext(Stage(2, 1));
  Run(2);
  EXPECT_EQ(Talks("talk actor 9 dialogue"), 1) << trace;

  trace.clear();
  PlayNext(Stage(2, 0));
  Run(2);
  EXPECT_EQ(Talks("talk actor 11 dialogue"), 1) << trace;
  EXPECT_EQ(Talks("talk actor"), 1);

  trace.clear();
  PlayNext(Stage(0, 1));
  Run(5);
  EXPECT_EQ(Talks("talk actor"), 0) << trace;
  EXPECT_EQ(Obj<JQMhqSwitcherWatch>(55)->state, -1);
}

}  // namespace jqbhalmhq_test
}  // namespace
