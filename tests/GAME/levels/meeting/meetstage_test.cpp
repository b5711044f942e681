// The meeting stage script: the wait for the globe change, the globe-change
// phase (task 6, music 77 once, dialogue +5 while the count is below
// m_atttime), the invasion (bit 0x2, dialogue +4, one invader per
// m_delaytime frames kept active in its template, a missing one using up
// its turn), the empty invader list and the camera easing kept at
// activation.
#include "GAME/levels/meeting/meetstage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GAME/core/gamestate.h"
#include "GAME/gametest.h"
#include "GAME/levels/mcountry/mclevel.h"
#include "VK/vkgame.h"
#include "support/testutil.h"

namespace {
namespace meetstage_test {

using namespace mclevel;

// A sound system that logs the music changes.
class MusicLog : public LogSound {
 public:
  int FadeOutStartMusic(int track) override {
    log.push_back("music " + std::to_string(track));
    return 1;
  }
};

struct Script {
  int atttime = 4, delaytime = 3;
  std::string ellen = "30 99 31";
  int32_t flags = 0;
  int talk = 100;  // frames of a talk of the dialogue stand-in
  bool camera = false;
};

// The player camera 12/13 (position easing 0.3, angle easing 0.4), the
// task manager, the dialogue stand-in, the game state (first dialogue 10),
// the script 21 on brick 20 and the invaders 30 and 31 (resident, off).
std::string Meeting(const Script &s) {
  std::string cam;
  if (s.camera)
    cam = "  child VKCamera 12\n    flags 0x32\n    prop VKBrick.mtx at 0 3 -6\n    act TRDaroderCamera 13\n"
          "      flags 0x2\n      prop TRDaroderCamera.m_idTarget id 10\n"
          "      prop TRDaroderCamera.m_PosInflex real 0.3\n      prop TRDaroderCamera.m_AngInflex real 0.4\n"
          "    end\n  end\n";
  return World(Tasks() + Dialog(s.talk) + Player(0, 0, 0) + cam +
               State("    prop JQGameState.m_flags int " + I(s.flags) + "\n", "", false) +
               "  child VKBrick 20\n    flags 0x12\n    act JQStageMeetingAct 21\n      flags 0x2\n"
               "      prop JQStageMeetingAct.m_atttime int " + I(s.atttime) +
               "\n      prop JQStageMeetingAct.m_delaytime int " + I(s.delaytime) +
               "\n      prop JQStageMeetingAct.m_ellen ints " + s.ellen + "\n    end\n  end\n"
               "  child VKBrick 30\n    flags 0x10\n  end\n  child VKBrick 31\n    flags 0x10\n  end\n");
}

class MeetingStage : public McSoundTraced<MusicLog> {
 protected:
  JQStageMeetingAct *S() { return Obj<JQStageMeetingAct>(21); }
  int32_t Progress() { return (int32_t)gamestatep->m_flags; }
  void Globe() { gamestatep->m_flags = Progress() | JQStageMeetingAct::kGlobeBit; }
  bool Active(int id) { return Obj<VKBrick>(id)->IsOnFlag(VKF_ACTIVE) != 0; }
  bool TemplateActive(int id) { return vkGame.GetMapObj(id)->IsOnFlag(VKF_ACTIVE) != 0; }
};

// The three template-only properties in order, without defaults.
TEST_F(Game, MeetingStageRegistersItsProperties) {
  const std::vector<VKPropInfo *> order = PropsOf(&JQStageMeetingActFactoryInstance);
  const char *names[] = {"m_atttime", "m_delaytime", "m_ellen"};
  const char *kinds[] = {"VKPropInt", "VKPropInt", "VKPropIDList"};
  ASSERT_EQ(order.size(), 3u);
  for (size_t i = 0; i < order.size(); i++) {
    EXPECT_STREQ(order[i]->m_szName, names[i]);
    EXPECT_STREQ(order[i]->m_pPropClass->GetClassName(), kinds[i]);
    EXPECT_EQ(order[i]->m_Inst, nullptr);
  }
  JQStageMeetingActProps t;
  EXPECT_EQ((int32_t)t.m_atttime, 0);
  EXPECT_EQ((int32_t)t.m_delaytime, 0);
  EXPECT_EQ(t.m_ellen.m_nCount, 0);
}

// Without bit 0x8 nothing happens; the activation keeps the player
// camera's easing in the game state.
TEST_F(MeetingStage, WaitsForTheGlobeChange) {
  Script s;
  s.camera = true;
  Play(Meeting(s));
  Frames(20);
  ASSERT_NE(S(), nullptr);
  EXPECT_EQ(S()->m_state, JQStageMeetingAct::WAITING);
  EXPECT_EQ(S()->m_count, 0);
  EXPECT_FALSE(TaskDone(6));
  EXPECT_TRUE(sounds.log.empty());
  EXPECT_FALSE(Has("dialogue"));
  EXPECT_FLOAT_EQ(gamestatep->m_pi, 0.3f);
  EXPECT_FLOAT_EQ(gamestatep->m_ai, 0.4f);
  EXPECT_EQ(Progress(), 0);
}

// The whole script: the globe-change phase of m_atttime frames, then one
// invader every m_delaytime frames (the first at once); the missing id 99
// uses up its turn. The driver takes the first request of each kind and
// refuses the rest while that talk runs.
TEST_F(MeetingStage, GlobeChangeThenTheInvaders) {
  Play(Meeting(Script{}));
  Frames(2);
  Globe();
  Frame();  // count 1
  EXPECT_EQ(sounds.log, std::vector<std::string>{"music 77"});
  EXPECT_TRUE(TaskDone(6));
  EXPECT_TRUE(Has("dialogue 15 (level 5) -> 0"));
  EXPECT_EQ(Count("music 77"), 1);
  Frames(2);  // counts 2 and 3: the request repeated and refused
  EXPECT_EQ(Count("(level 5) -> -1"), 2);
  EXPECT_EQ(Progress() & JQStageMeetingAct::kInvasionBit, 0);
  Frame();  // count 4: the invasion
  EXPECT_EQ(Progress(), 0xA);
  EXPECT_EQ(S()->m_state, JQStageMeetingAct::INVASION);
  EXPECT_EQ(S()->m_count, 3);
  EXPECT_EQ(Count("(level 5)"), 3);
  EXPECT_EQ(Count("dialogue 14 (level 4)"), 1);
  EXPECT_FALSE(Active(30));
  Frame();  // the first invader at once
  EXPECT_TRUE(Active(30));
  EXPECT_TRUE(TemplateActive(30));
  EXPECT_FALSE(Active(31));
  EXPECT_EQ(S()->m_actellen, 1);
  EXPECT_EQ(S()->m_count, 0);
  EXPECT_EQ(Count("(level 4)"), 2);
  Frames(2);
  EXPECT_EQ(Count("invader 1 (id 99) missing"), 0);
  Frame();
  EXPECT_EQ(Count("JQStageMeetingAct 21: invader 1 (id 99) missing"), 1);
  EXPECT_EQ(S()->m_actellen, 2);
  EXPECT_EQ(S()->m_state, JQStageMeetingAct::INVASION);
  Frames(2);
  EXPECT_FALSE(Active(31));
  Frame();
  EXPECT_TRUE(Active(31));
  EXPECT_TRUE(TemplateActive(31));
  EXPECT_EQ(S()->m_state, JQStageMeetingAct::DONE);
  EXPECT_EQ(Count("(level 4)"), 4);
  EXPECT_EQ(Count("m_state 1 -> 2"), 1);
  // Done: nothing more, the music was switched once.
  Frames(10);
  EXPECT_EQ(Count("(level 4)"), 4);
  EXPECT_EQ(sounds.log.size(), 1u);
}

// The length of the globe-change phase: dialogue +5 is requested on the
// counted frames below m_atttime only; the invasion starts on frame
// max(m_atttime, 1). A delay of 0 lets an invader in every frame.
TEST_F(MeetingStage, PhaseLengths) {
  struct Case {
    int atttime, delaytime, globeRequests, invasionFrame;
  } cases[] = {{0, 0, 0, 1}, {1, 1, 0, 1}, {2, 5, 1, 2}, {6, 2, 5, 6}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.atttime);
    Forget();
    Script s;
    s.atttime = c.atttime;
    s.delaytime = c.delaytime;
    s.flags = JQStageMeetingAct::kGlobeBit;
    s.talk = 2;
    Play(Meeting(s));
    int frame = 0;
    while (S()->m_state == JQStageMeetingAct::WAITING && frame < 20) {
      Frame();
      frame++;
    }
    EXPECT_EQ(frame, c.invasionFrame);
    EXPECT_EQ(Count("(level 5)"), c.globeRequests);
    EXPECT_EQ(Count("(level 4)"), 1);
    EXPECT_EQ(Count("music 77"), 1);
    Frame();
    EXPECT_TRUE(Active(30));
    // With a delay of 0 or 1 the next invader follows on the next frame.
    Frame();
    EXPECT_EQ(S()->m_actellen, c.delaytime <= 1 ? 2 : 1);
    vkGame.Stop();
  }
}

// An empty invader list ends the script on the first invasion frame;
// without a dialogue driver and a task manager the script still runs.
TEST_F(MeetingStage, EmptyListAndNoDriver) {
  Play(World(State("    prop JQGameState.m_flags int 8\n", "", false) +
             "  child VKBrick 20\n    flags 0x12\n    act JQStageMeetingAct 21\n      flags 0x2\n"
             "      prop JQStageMeetingAct.m_atttime int 2\n      prop JQStageMeetingAct.m_delaytime int 3\n"
             "    end\n  end\n"));
  Frames(2);
  EXPECT_EQ(S()->m_state, JQStageMeetingAct::INVASION);
  EXPECT_EQ(Progress(), 0xA);
  EXPECT_TRUE(Has("dialogue 14 (level 4) -> none"));
  Frame();
  EXPECT_EQ(S()->m_state, JQStageMeetingAct::DONE);
  EXPECT_EQ(Count("JQStageMeetingAct 21: no invaders"), 1);
  Frames(3);
  EXPECT_EQ(Count("no invaders"), 1);
}

}  // namespace meetstage_test
}  // namespace
