// The task manager and the task report act.
#include "GAME/core/xqtask.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "GAME/player/ctrl.h"
#include "GAME/gametest.h"
#include "GAME/core/trutil.h"
#include "VK/vksprite.h"
#include "VK/vksstor.h"

namespace {
namespace xqtask_test {

namespace {

std::string Id(int id) { return std::to_string(id); }

std::string At(const char *cls, int id, int flags, float x, const std::string &inside = "") {
  char m[120];
  std::snprintf(m, sizeof m, "    prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 %g 0 0\n", x);
  return std::string("  child ") + cls + " " + Id(id) + "\n    flags " + Id(flags) + "\n" + m + inside + "  end\n";
}

// Targets 20, 21, 22 at x 10, 20, 30 (22 is not created); the manager 5 on
// brick 4 with the marker 6 (an actor whose sonar-map sprite is 7), and
// the extra children.
std::string TaskLevel(const std::string &extra = "", const char *alphaadd = "0.4") {
  return std::string("world VKWorld 1\n  flags 0x12\n") + At("VKBrick", 20, 0x12, 10) + At("VKBrick", 21, 0x12, 20) +
         At("VKBrick", 22, 0, 30) + "  child VKSprite 7\n    flags 0x12\n  end\n" +
         At("VKBrick", 4, 0x12, 0,
            At("TRActor", 6, 0x10, 0, "    prop TRActor.m_SonarMap id 7\n") +
                "    act XQTaskMan 5\n      flags 0x2\n      prop XQTaskMan.m_posbrick ints 20 21 22\n"
                "      prop XQTaskMan.m_alphaadd real " +
                alphaadd + "\n    end\n") +
         extra + "end\n";
}

std::string Done() {
  std::string s;
  for (int n = -1; n <= 3; n++) s += taskmanp->TaskGetDone(n) ? '1' : '0';
  return s;
}

}  // namespace

// The current task is the first open one; prerequisites must be done;
// numbers outside the tasks change nothing; undoing an earlier task makes
// it current again.
TEST_F(Game, TasksAreMarkedDoneAndUndone) {
  Play(TaskLevel());
  Frame();
  ASSERT_NE(taskmanp, nullptr);
  EXPECT_EQ(taskmanp->m_count, 0);
  taskmanp->TaskDone(1, -1);
  EXPECT_EQ(taskmanp->m_count, 0);
  taskmanp->TaskDone(0, -1);
  EXPECT_EQ(taskmanp->m_count, 2);
  taskmanp->TaskUndo(1);
  EXPECT_EQ(taskmanp->m_count, 1);
  taskmanp->TaskDone(2, 1);  // task 1 open: refused
  taskmanp->TaskDone(2, 7);  // outside: counts as open
  EXPECT_EQ(Done(), "01000");
  for (int n : {-1, 3}) taskmanp->TaskDone(n, -1);
  EXPECT_EQ(Done(), "01000");
  taskmanp->TaskDone(Obj<VKBrick>(21));  // by target
  EXPECT_EQ(taskmanp->m_count, 2);
  taskmanp->TaskDone(Obj<VKBrick>(20));  // already done: nothing left for it
  taskmanp->TaskDone(nullptr);
  taskmanp->TaskDone(2, 1);
  EXPECT_EQ(taskmanp->m_count, -1);
  EXPECT_EQ(Done(), "01110");
  taskmanp->TaskUndo(Obj<VKBrick>(20));
  EXPECT_EQ(taskmanp->m_count, 0);
  taskmanp->TaskUndo(Obj<VKBrick>(4));  // no such target: the current task is picked again
  EXPECT_EQ(taskmanp->m_count, 0);
}

// The marker follows the current task's target (its template when it has
// no brick) and its sprite pulses, the step flipping at 0 and 1; with no
// task left the marker is switched off.
TEST_F(Game, TheMarkerFollowsTheCurrentTask) {
  Play(TaskLevel());
  auto *marker = Obj<TRActor>(6);
  auto *sprite = Obj<VKSprite>(7);
  Frame();
  EXPECT_TRUE(marker->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(marker->mtx.m_Value.t.x, 10.0f);
  std::string alphas;
  for (int i = 0; i < 7; i++) {
    char a[8];
    std::snprintf(a, sizeof a, "%.1f ", (float)sprite->m_SpriteAlpha);
    alphas += a;
    Frame();
  }
  EXPECT_EQ(alphas, "0.0 0.4 0.8 1.0 0.6 0.2 0.0 ");
  taskmanp->TaskDone(0, -1);
  taskmanp->TaskDone(1, -1);
  Frame();
  EXPECT_EQ(marker->mtx.m_Value.t.x, 30.0f);  // from the template of 22
  taskmanp->TaskDone(2, -1);
  Frame();
  EXPECT_FALSE(marker->IsOnFlag(VKF_ACTIVE));
}

// The states are kept across a deactivation and activation within the
// level; stored items of the wrong size or naming no task are not taken.
TEST_F(Game, TaskStatesInTheStorage) {
  Play(TaskLevel());
  Frame();
  taskmanp->TaskDone(0, -1);
  auto *man = Obj<XQTaskMan>(5);
  man->Deactivate(0);
  EXPECT_EQ(taskmanp->TaskGetDone(0), 0);  // no tasks while off
  man->Activate(0);
  EXPECT_EQ(Done(), "01000");
  EXPECT_EQ(man->m_count, 1);
  man->Deactivate(0);
  int32_t words[2] = {1, 1}, count = 3;
  vkStorage.Backup("Tasks", 4, 8, words);
  vkStorage.Backup("Taskcount", 4, 4, &count);
  man->Activate(0);
  EXPECT_EQ(Done(), "00000");
  EXPECT_EQ(man->m_count, 0);
  vkGame.Stop();
  EXPECT_FALSE(vkStorage.HasKey("Tasks"));
  EXPECT_FALSE(vkStorage.HasKey("Taskcount"));
  // A manager without tasks has no current task and no marker.
  vkStorage.Backup("Taskcount", 4, 4, &count);
  Play("world VKWorld 1\n  flags 0x12\n  child VKBrick 4\n    flags 0x12\n    child VKBrick 6\n"
       "      flags 0x12\n    end\n    act XQTaskMan 5\n      flags 0x2\n    end\n  end\nend\n");
  Frame();
  EXPECT_EQ(taskmanp->m_count, -1);
  EXPECT_FALSE(Obj<VKBrick>(6)->IsOnFlag(VKF_ACTIVE));
}

// A report act near the player waits for its prerequisites, then marks its
// tasks (or its owner's task) done once.
TEST_F(Game, ReportsMarkTasksNearThePlayer) {
  Play(TaskLevel(At("VKBrick", 30, 0x12, 1,
                "    act XQTaskReport 31\n      flags 0x2\n      prop XQTaskReport.m_zuvotav real 2\n"
                "      prop XQTaskReport.m_felttasknum ints 1\n      prop XQTaskReport.m_tasknum ints 2 0\n"
                "    end\n") +
             At("VKBrick", 40, 0x12, 5,
                "    act XQTaskReport 41\n      flags 0x2\n      prop XQTaskReport.m_zuvotav real 1\n    end\n") +
             At("VKBrick", 50, 0x12, 0)));
  trZuvo = Obj<VKBrick>(50);  // the player at the origin
  Frame();
  Frame();
  EXPECT_EQ(Done(), "00000");  // task 1 is still open
  EXPECT_TRUE(Obj<VKAct>(31)->IsOnFlag(VKF_ACTIVE));
  taskmanp->TaskDone(1, -1);
  Frame();
  EXPECT_EQ(Done(), "01110");
  EXPECT_FALSE(Obj<VKAct>(31)->IsOnFlag(VKF_ACTIVE));
  EXPECT_TRUE(vkGame.GetMapObj(31)->IsOnFlag(VKF_ACTIVE));  // the template is left
  // Report 41 is 5 away: out of reach until the player comes.
  taskmanp->TaskUndo(0);
  Frame();
  EXPECT_EQ(Done(), "00110");
  trZuvo->mtx.m_Value.t.x = 4.5f;
  trZuvo->InvalidatePos(0);
  Frame();
  EXPECT_EQ(Done(), "00110");  // brick 40 is no task's target
  EXPECT_FALSE(Obj<VKAct>(41)->IsOnFlag(VKF_ACTIVE));
  trZuvo = nullptr;
}

}  // namespace xqtask_test
}  // namespace
