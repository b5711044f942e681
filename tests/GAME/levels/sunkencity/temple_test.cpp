// The temple's timed scenes: the projector show's steps and its end 438
// frames after its start, the terrarium show (its projector once per
// level), and the random flicker in list order and at random.
#include "GAME/levels/sunkencity/temple.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "GAME/gametest.h"
#include "GAME/player/camera.h"
#include "VK/vkgame.h"
#include "support/testutil.h"

namespace {
namespace temple_test {

namespace {

std::string Bricks(int first, int n, int flags = 0x10) {
  std::string s;
  for (int i = 0; i < n; i++)
    s += "  child VKBrick " + std::to_string(first + i) + "\n    flags " + std::to_string(flags) + "\n  end\n";
  return s;
}

// The state changes of an act's field as "A->B@F" in order.
std::vector<std::string> Changes(const std::string &trace, const std::string &cls, int id, const std::string &field) {
  std::vector<std::string> out;
  std::istringstream in(trace);
  const std::string key = " " + cls + " " + std::to_string(id) + " " + field + " ";
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("game: state frame ", 0) != 0) continue;
    const size_t at = l.find(key);
    if (at == std::string::npos) continue;
    const int frame = std::stoi(l.substr(18));
    std::string change = l.substr(at + key.size());
    change.erase(change.find(' '), 1), change.erase(change.find(' '), 1);  // "A -> B" -> "A->B"
    out.push_back(change + "@" + std::to_string(frame));
  }
  return out;
}

class Temple : public TracedGame {
 protected:
  void Start(const std::string &children) {
    PlayNext("world VKWorld 1\n  flags 0x12\n"
             "  child TRActor 10\n    flags 0x12\n    act VKTestPlayer 11\n      flags 0x2\n    end\n  end\n" +
             children + "end\n");
  }
  void Frames(int n) {
    for (int i = 0; i < n; i++) Frame();
  }
};

}  // namespace

// With the defaults: 'CTL0' + 'STOP' and the camera point drawing in the
// first frame, then dark, projector, model, fade-out, model and projector
// off, light, camera point off, and the end (owner automatic again,
// 'CTL1', act and template off) 438 frames after the first step.
TEST_F(Temple, ProjectorShowRunsOnceToItsEnd) {
  Start(Bricks(40, 5) +
        "  child TRCamDrawPoint 30\n    flags 0x12\n    prop TRCamDrawPoint.m_Drawing int 0\n  end\n"
        "  child VKModel 20\n    flags 0x12\n    act WvTempleProjectorAct 21\n      flags 0x2\n"
        "      prop WvTempleProjectorAct.m_DarkAction id 40\n      prop WvTempleProjectorAct.m_Projector id 41\n"
        "      prop WvTempleProjectorAct.m_Model id 42\n      prop WvTempleProjectorAct.m_FadeOutAction id 43\n"
        "      prop WvTempleProjectorAct.m_LightAction id 44\n      prop WvTempleProjectorAct.m_CameraPoint id 30\n"
        "    end\n  end\n");
  Frame();
  const int f0 = (int)vkpGame->GetExecFrames();
  EXPECT_EQ((int32_t)Obj<TRCamDrawPoint>(30)->m_Drawing, 1);
  EXPECT_TRUE(Obj<VKBrick>(20)->IsOnFlag(VKF_RESIDENT));
  EXPECT_FALSE(Obj<VKBrick>(20)->IsOnFlag(VKF_AUTOMATIC));
  Frames(300);
  EXPECT_TRUE(Obj<VKBrick>(42)->IsOnFlag(VKF_ACTIVE));
  Frames(140);
  const std::string t = Take();
  EXPECT_EQ(Changes(t, "WvTempleProjectorAct", 21, "m_Status"),
            (std::vector<std::string>{"-1->0@" + std::to_string(f0), "0->1@" + std::to_string(f0 + 31),
                                      "1->2@" + std::to_string(f0 + 82), "2->3@" + std::to_string(f0 + 93),
                                      "3->4@" + std::to_string(f0 + 294), "4->5@" + std::to_string(f0 + 345),
                                      "5->6@" + std::to_string(f0 + 356), "6->7@" + std::to_string(f0 + 407)}));
  EXPECT_TRUE(testutil::traced_in(t, "game: WvTempleProjectorAct 21 ends", f0 + 438)) << t;
  EXPECT_EQ(testutil::count_of(t, "player message 'CTL1'"), 1);
  EXPECT_EQ((int32_t)Obj<TRCamDrawPoint>(30)->m_Drawing, 0);
  EXPECT_FALSE(Obj<VKBrick>(42)->IsOnFlag(VKF_ACTIVE));
  EXPECT_FALSE(Obj<VKBrick>(41)->IsOnFlag(VKF_ACTIVE));
  EXPECT_TRUE(Obj<VKBrick>(44)->IsOnFlag(VKF_ACTIVE));
  // The owner is automatic again (without zones the engine may take it).
  VKBrick *owner = Obj<VKBrick>(20);
  EXPECT_TRUE(!owner || owner->IsOnFlag(VKF_AUTOMATIC));
  EXPECT_TRUE(!Obj<VKAct>(21) || !Obj<VKAct>(21)->IsOnFlag(VKF_ACTIVE));
  EXPECT_FALSE(vkpGame->GetMapObj(21)->m_nFlags & VKF_ACTIVE);
}

// The terrarium: light at once, the list on after the dark time, off with
// the dark action after the action time, the act off after the dark time
// again; its projector template is switched on by the first run only.
TEST_F(Temple, TerrariumShowAndItsProjectorOnce) {
  Start(Bricks(40, 4) + Bricks(45, 1, 0) +
        "  child VKBrick 20\n    flags 0x12\n    act WvTerrariumAct 21\n      flags 0x2\n"
        "      prop WvTerrariumAct.m_LightAction id 40\n      prop WvTerrariumAct.m_DarkAction id 41\n"
        "      prop WvTerrariumAct.m_TerrariumAction ints 42 43\n      prop WvTerrariumAct.m_Projector id 45\n"
        "      prop WvTerrariumAct.m_DarkDuration int 3\n      prop WvTerrariumAct.m_ActionDuration int 5\n"
        "    end\n  end\n");
  Frame();
  EXPECT_TRUE(Obj<VKBrick>(40)->IsOnFlag(VKF_ACTIVE));
  EXPECT_TRUE(vkpGame->GetMapObj(45)->m_nFlags & VKF_ACTIVE);
  auto *t = static_cast<WvTerrariumActProps *>(vkpGame->GetMapObj(21));
  EXPECT_EQ((int32_t)t->m_Projector, 0);
  Frames(4);
  EXPECT_TRUE(Obj<VKBrick>(42)->IsOnFlag(VKF_ACTIVE));
  EXPECT_TRUE(Obj<VKBrick>(43)->IsOnFlag(VKF_ACTIVE));
  Frames(6);
  EXPECT_FALSE(Obj<VKBrick>(42)->IsOnFlag(VKF_ACTIVE));
  EXPECT_TRUE(Obj<VKBrick>(41)->IsOnFlag(VKF_ACTIVE));
  EXPECT_TRUE(Obj<VKAct>(21)->IsOnFlag(VKF_ACTIVE));
  Frames(4);
  EXPECT_FALSE(Obj<VKAct>(21)->IsOnFlag(VKF_ACTIVE));
  vkpGame->GetMapObj(45)->ClrFlag(VKF_ACTIVE);
  VKRequest(21, 1, 1);
  Frames(20);
  EXPECT_FALSE(vkpGame->GetMapObj(45)->m_nFlags & VKF_ACTIVE);
}

// In list order from index 1 the flicker goes 1 -> 0 -> 2 -> 0 -> 2 (two
// entries on, wrapping to 0), one object on at a time, off between; at
// random every index is reached; an empty list switches the act off.
TEST_F(Temple, RandomFlickerOrderAndChoice) {
  const std::string list = "      prop WvRandomAct.m_ActionList ints 50 51 52\n"
                           "      prop WvRandomAct.m_ActionDuration int 1\n      prop WvRandomAct.m_ActionRndDuration int 0\n"
                           "      prop WvRandomAct.m_DelayDuration int 1\n      prop WvRandomAct.m_DelayRndDuration int 0\n";
  Start(Bricks(50, 3) + "  child VKBrick 20\n    flags 0x12\n    act WvRandomAct 21\n      flags 0x2\n" + list +
        "    end\n    act WvRandomAct 22\n      flags 0x2\n" + list +
        "      prop WvRandomAct.m_RandomFlag int 1\n    end\n    act WvRandomAct 23\n      flags 0x2\n    end\n  end\n");
  Frame();
  auto *ordered = Obj<WvRandomAct>(21);
  ordered->m_Act = 1;
  ordered->m_Delay = 1;
  ordered->m_Duration = 0;
  Take();
  std::set<int> picked;
  for (int f = 0; f < 60; f++) {
    Frame();
    picked.insert(Obj<WvRandomAct>(22)->m_Act);
  }
  const std::vector<std::string> steps = Changes(Take(), "WvRandomAct", 21, "m_Act");
  ASSERT_GE(steps.size(), 4u);
  for (int i = 0; i < 4; i++) EXPECT_EQ(steps[i].substr(0, 4), (std::vector<std::string>{"1->0", "0->2", "2->0", "0->2"}[i]));
  EXPECT_EQ(picked, (std::set<int>{0, 1, 2}));
  EXPECT_FALSE(Obj<VKAct>(23)->IsOnFlag(VKF_ACTIVE));
  Obj<VKAct>(21)->Deactivate(1);
  Obj<VKAct>(22)->Deactivate(1);
  for (int i = 0; i < 3; i++) EXPECT_FALSE(Obj<VKBrick>(50 + i)->IsOnFlag(VKF_ACTIVE)) << i;
}

}  // namespace temple_test
}  // namespace
