// The world act, the zones, the timer and link acts, and the acts that
// create and remove objects around the camera.
#include "GAME/core/appl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "GAME/player/camera.h"
#include "GAME/player/ctrl.h"
#include "GAME/gametest.h"
#include "VK/vkcamera.h"
#include "VK/vksstor.h"
#include "platform/ee/trace.h"

namespace {
namespace appl_test {

namespace {

std::string Id(int id) { return std::to_string(id); }

// A brick of a class at a position with flags and extra lines.
std::string Brick(const char *cls, int id, int flags, float x = 0, float y = 0, float z = 0,
                  const std::string &inside = "") {
  char m[160];
  std::snprintf(m, sizeof m, "    prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 %g %g %g\n", x, y, z);
  return std::string("  child ") + cls + " " + Id(id) + "\n    flags " + Id(flags) + "\n" + m + inside + "  end\n";
}

// An activator sphere with its act (id + 1) at x, listing the ids.
std::string Sphere(int id, float x, float range, const std::string &ids, const char *act = "TRActivator") {
  char r[64];
  std::snprintf(r, sizeof r, "%g", range);
  return Brick("TRActivatorSphere", id, 0x12, x, 0, 0,
               "    prop TRActivatorSphere.m_Range real " + std::string(r) + "\n" +
                   (ids.empty() ? "" : "    prop TRActivatorSphere.m_IdList ints " + ids + "\n") + "    act " + act +
                   " " + Id(id + 1) + "\n      flags 0x2\n    end\n");
}

// The level: camera 2 at the origin, the world act 3 and the children.
std::string World(const std::string &children, const std::string &worldProps = "") {
  return "world VKWorld 1\n  flags 0x12\n  act TRWorld 3\n    flags 0x2\n" + worldProps + "  end\n" +
         Brick("VKCamera", 2, 0x12) + children + "end\n";
}

void MoveCamera(float x, float y, float z) {
  VKBrick *c = static_cast<VKBrick *>(VKBase::GetObj(2));
  c->mtx.m_Value.t = VKVect{x, y, z, 0};
  c->InvalidatePos(0);
}

std::string List() {
  std::string s;
  for (int32_t i = 0; i < TRActivator::m_ActListNum; i++) s += (s.empty() ? "" : " ") + Id(TRActivator::m_pActList[i]);
  return s;
}

bool TemplateOn(int id) { return vkGame.GetMapObj(id)->IsOnFlag(VKF_ACTIVE); }
bool BrickOn(int id) { return VKBase::GetObj(id)->IsOnFlag(VKF_ACTIVE); }

// Three zones: 101 (with the child 111), 102, 103; resident, switched off.
const std::string kZones = Brick("VKBrick", 101, 0x10, 0, 0, 0, Brick("VKBrick", 111, 0x10)) +
                           Brick("VKBrick", 102, 0x10) + Brick("VKBrick", 103, 0x10);

}  // namespace

// Entering sphere A (zones 101, 102) and then sphere B (102, 103): 101 goes
// off with its child, 102 is left alone, 103 comes on. A sphere applies its
// list once per entry; an empty list switches everything off.
TEST_F(Game, ZonesFollowTheCamera) {
  Play(World(Sphere(10, 10, 5, "101 102") + Sphere(20, 30, 5, "102 103") + Sphere(30, 60, 5, "") + kZones));
  Frame();
  EXPECT_EQ(List(), "");
  EXPECT_FALSE(BrickOn(101));
  MoveCamera(10, 0, 0);
  Frame();
  EXPECT_EQ(List(), "101 102");
  EXPECT_TRUE(TemplateOn(101) && TemplateOn(111) && TemplateOn(102));
  EXPECT_TRUE(BrickOn(101) && BrickOn(111) && BrickOn(102));
  plat::trace_capture(true);
  MoveCamera(30, 0, 0);
  Frame();
  std::string trace = plat::trace_take();
  plat::trace_capture(false);
  EXPECT_EQ(List(), "102 103");
  EXPECT_EQ(trace.find("zone 102"), std::string::npos) << trace;
  EXPECT_NE(trace.find("game: zone 101 off\ngame: zone 103 on\ngame: zones 102 103\n"), std::string::npos) << trace;
  EXPECT_FALSE(TemplateOn(101) || TemplateOn(111) || BrickOn(101) || BrickOn(111));
  EXPECT_TRUE(BrickOn(102) && BrickOn(103));
  // Leaving and entering again re-applies the list; staying does not.
  auto *a = Obj<TRActivator>(11);
  EXPECT_EQ(a->m_On, 0);
  EXPECT_EQ(Obj<TRActivator>(21)->m_On, 1);
  MoveCamera(60, 0, 0);
  Frame();
  EXPECT_EQ(List(), "");
  EXPECT_FALSE(TemplateOn(102) || TemplateOn(103));
}

// On the boundary (d² equal to r²) the camera is outside.
TEST_F(Game, TheSphereBoundaryIsOutside) {
  Play(World(Brick("TRActivatorSphere", 10, 0x12, 3, 4, 0,
                   "    prop TRActivatorSphere.m_Range real 5\n    prop TRActivatorSphere.m_IdList ints 101\n"
                   "    act TRActivator 11\n      flags 0x2\n    end\n") +
             kZones));
  Frame();
  EXPECT_EQ(List(), "");
  MoveCamera(0, 0.001f, 0);
  Frame();
  EXPECT_EQ(List(), "101");
}

// The live set holds 1024 ids: a longer list leaves the rest off. Unknown
// ids are kept in the set and switch nothing.
TEST_F(Game, TheZoneListHolds1024Ids) {
  std::string ids;
  for (int i = 0; i < 1100; i++) ids += (i ? " " : "") + Id(2000 + i);
  Play(World(Sphere(10, 0, 5, ids + " 101") + kZones));
  Frame();
  EXPECT_EQ(TRActivator::m_ActListNum, 1024);
  EXPECT_EQ(TRActivator::m_pActList[1023], 3023);
  EXPECT_FALSE(TemplateOn(101));
}

// The world act restores the live set from the storage (the count held to
// the ids stored and to the table), puts back zones whose templates were
// switched off, stores the set at a backup and drops it when it goes.
TEST_F(Game, TheLiveSetInTheStorage) {
  int32_t list[2] = {101, 103}, count = 5000;
  vkStorage.Backup("ActivatorListNum", 2, 4, &count);
  vkStorage.Backup("ActivatorList", 2, 8, list);
  Play(World(kZones));
  Frame();
  EXPECT_EQ(List(), "101 103");
  EXPECT_TRUE(BrickOn(101) && BrickOn(111) && BrickOn(103));
  EXPECT_FALSE(BrickOn(102));
  // A zone switched off behind the set's back comes on again.
  TRActivator::ActRecursive(vkGame.GetMapObj(103), 0);
  EXPECT_FALSE(BrickOn(103));
  Frame();
  EXPECT_TRUE(TemplateOn(103) && BrickOn(103));
  TRActivator::m_ActListNum = 1;
  vkGame.SetDelayedAction(VKDELAY_BACKUP, nullptr);
  Frame();
  int32_t stored = 0;
  EXPECT_EQ(vkStorage.Restore("ActivatorListNum", 2, &stored), 1);
  EXPECT_EQ(stored, 1);
  VKStorageItem item;
  ASSERT_TRUE(vkStorage.Find("ActivatorList", item));
  EXPECT_EQ(item.size, 4);
  vkGame.Stop();
  EXPECT_FALSE(vkStorage.HasKey("ActivatorListNum"));
  EXPECT_FALSE(vkStorage.HasKey("ActivatorList"));
  EXPECT_EQ(TRActivator::m_ActListNum, 0);
}

// The rewards of the world of the level's stage, and the reward bits held
// in the stages of that world.
TEST_F(Game, WorldRewards) {
  Play(World(""));
  Frame();
  ASSERT_EQ(trWorld, Obj<TRWorld>(3));
  auto *t = static_cast<TRWorldProps *>(vkGame.GetMapObj(3));
  struct Case {
    int stage, rewards;
  } cases[] = {{-1, 45}, {0, 45}, {8, 45}, {9, 31}, {13, 31}, {16, 31}, {17, 33}, {25, 33}, {26, 25}, {40, 25}};
  for (const Case &c : cases) {
    t->m_StageNo = c.stage;
    EXPECT_EQ(trWorld->GetRewards(), c.rewards) << c.stage;
  }
  EXPECT_EQ(trWorld->GetAcquiredRewards(), 0);
  uint8_t bits[32] = {};
  bits[0] = 0x1F;
  bits[8] = 0x81;
  bits[9] = 0x01;
  vkStorage.Backup("GeneralReward", 2, 32, bits);
  t->m_StageNo = 3;
  EXPECT_EQ(trWorld->GetAcquiredRewards(), 7);
  t->m_StageNo = 10;
  EXPECT_EQ(trWorld->GetAcquiredRewards(), 1);
  vkStorage.Delete("GeneralReward");
}

// The world act publishes the player brick and the camera control it
// names; ids that name nothing leave the globals as they were. They go
// with the level.
TEST_F(Game, WorldPublishesThePlayerAndTheCameraControl) {
  Play(World(Brick("TRActor", 5, 0x12, 0, 0, 0, "    act TRDaroderCamera 6\n    end\n") +
                 "  act TRWorld 7\n    prop TRWorld.m_ZuvoId id 99\n    prop TRWorld.m_CamCtrl id 98\n  end\n",
             "    prop TRWorld.m_ZuvoId id 5\n    prop TRWorld.m_CamCtrl id 6\n"));
  Frame();
  EXPECT_EQ(trWorld, Obj<TRWorld>(3));
  EXPECT_EQ(trZuvo, Obj<VKBrick>(5));
  EXPECT_EQ(trZuvoCameraControl, Obj<TRDaroderCamera>(6));
  Obj<TRWorld>(3)->Deactivate(0);
  EXPECT_EQ(trWorld, nullptr);
  trZuvo = Obj<VKBrick>(5);
  trZuvoCameraControl = Obj<TRDaroderCamera>(6);
  Obj<TRWorld>(7)->Activate(0);
  EXPECT_EQ(trWorld, Obj<TRWorld>(7));
  EXPECT_EQ(trZuvo, Obj<VKBrick>(5));
  EXPECT_EQ(trZuvoCameraControl, Obj<TRDaroderCamera>(6));
  Obj<TRWorld>(7)->Deactivate(0);
  Obj<TRWorld>(3)->Activate(0);
  vkGame.Stop();
  EXPECT_EQ(trZuvo, nullptr);
  EXPECT_EQ(trZuvoCameraControl, nullptr);
}

// Pair k switches on its T-th execution (objects, and templates with
// m_SetProps); a timer of 0 never switches; the act ends with the last.
TEST_F(Game, KQActivateSwitchesOnItsTimers) {
  Play(World(Brick("VKBrick", 50, 0x10) + Brick("VKBrick", 51, 0x12) + Brick("VKBrick", 52, 0x10) +
             "  act KQActivate 60\n    flags 0x2\n    prop KQActivate.m_Action1 id 50\n"
             "    prop KQActivate.m_Deact1 id 51\n    prop KQActivate.m_Timer1 int 3\n"
             "    prop KQActivate.m_Action2 id 52\n    prop KQActivate.m_Timer3 int -4\n  end\n"
             "  act KQActivate 61\n    flags 0x2\n    prop KQActivate.m_Action1 id 52\n"
             "    prop KQActivate.m_Timer1 int 1\n    prop KQActivate.m_SetProps int 0\n  end\n"));
  Frame();
  EXPECT_TRUE(BrickOn(52));  // the second act, first execution
  EXPECT_FALSE(TemplateOn(52));
  EXPECT_FALSE(Obj<VKAct>(61)->IsOnFlag(VKF_ACTIVE));
  Frame();
  EXPECT_FALSE(BrickOn(50));
  EXPECT_TRUE(Obj<VKAct>(60)->IsOnFlag(VKF_ACTIVE));
  Frame();
  EXPECT_TRUE(BrickOn(50) && TemplateOn(50));
  EXPECT_FALSE(BrickOn(51) || TemplateOn(51));
  EXPECT_FALSE(Obj<VKAct>(60)->IsOnFlag(VKF_ACTIVE));
  EXPECT_FALSE(TemplateOn(60));
}

// A link places a copy of its template at its owner; a multiplicator copy
// takes the link's count and gives the count back when it is removed.
TEST_F(Game, LinksPlaceCopies) {
  Play(World("  child TRMultiplicator 70\n    flags 0\n    prop TRMultiplicator.m_Number int 1\n  end\n" +
             Brick("VKBrick", 71, 0x12, 5, 6, 7,
                   "    act TRLink 72\n      prop TRLink.m_LinkedID id 70\n      prop TRLink.m_Number int 4\n"
                   "    end\n")));
  Frame();
  EXPECT_EQ(VKBase::GetObj(70), nullptr);
  auto *link = Obj<TRLink>(72);
  link->Activate(0);
  auto *copy = static_cast<VKBrick *>(VKHandleGet(link->m_pLinked));
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->IsDerivedFrom(TRMultiplicatorFactoryInstance.m_nType));
  EXPECT_EQ(copy->GetParent(), Obj<VKBrick>(1));
  EXPECT_EQ(copy->mtx.m_Value.t.y, 6.0f);
  EXPECT_TRUE(copy->IsOnFlag(VKF_ACTIVE | VKF_RESIDENT));
  auto *multi = static_cast<TRMultiplicatorProps *>(vkGame.GetMapObj(70));
  EXPECT_EQ((int)multi->m_Number, 4);
  multi->m_Number = 9;
  link->Deactivate(0);
  EXPECT_TRUE(copy->IsOnFlag(VKF_DELETE));
  EXPECT_EQ((int)static_cast<TRLinkProps *>(vkGame.GetMapObj(72))->m_Number, 9);
  Frame();
  link->Activate(0);
  EXPECT_NE(VKHandleGet(link->m_pLinked), nullptr);
  EXPECT_EQ((int)multi->m_Number, 9);
}

// Creation and removal around the camera.
TEST_F(Game, CameraRangeActs) {
  Play(World(Sphere(10, 3, 5, "80 81", "TRCreateHierarchy") + Sphere(20, 3, 5, "82", "TRDestroyHierarchy") +
             "  child VKBrick 80\n    flags 0\n  end\n  child VKBrick 81\n    flags 0\n  end\n" + Brick("VKBrick", 82, 0x12) +
             Brick("VKBrick", 30, 0x12, 0, 0, 0, "    act TRKillCreator 31\n      flags 0x2\n    end\n") +
             Brick("VKBrick", 40, 0x12, 50, 0, 0, "    act VKWait 41\n      flags 0x2\n    end\n") +
             Brick("VKBrick", 42, 0x12, 50, 0, 0,
                   "    act TRKillCreatorAct 43\n      flags 0x2\n      prop TRKillCreatorAct.m_Range real 60\n"
                   "      prop TRKillCreatorAct.m_Creator id 41\n    end\n")));
  Frame();
  VKBase *made = VKBase::GetObj(80);
  ASSERT_NE(made, nullptr);
  EXPECT_NE(VKBase::GetObj(81), nullptr);
  EXPECT_TRUE(Obj<VKBrick>(30)->IsOnFlag(VKF_DELETE));  // range 0: marked in the first frame
  EXPECT_TRUE(Obj<VKAct>(41)->IsOnFlag(VKF_ACTIVE));
  Frame();
  EXPECT_EQ(VKBase::GetObj(80), made);  // not made twice
  EXPECT_EQ(VKBase::GetObj(30), nullptr);
  EXPECT_EQ(VKBase::GetObj(82), nullptr);
  VKBrick::DeleteTree(static_cast<VKBrick *>(made));
  Frame();
  EXPECT_NE(VKBase::GetObj(80), nullptr);  // made again
  MoveCamera(-20, 0, 0);
  Frame();
  EXPECT_FALSE(Obj<VKAct>(41)->IsOnFlag(VKF_ACTIVE));
  EXPECT_TRUE(Obj<VKAct>(11)->IsOnFlag(VKF_ACTIVE));
}

// Without a camera the creation, removal and kill acts switch themselves
// off; the creator killer waits.
TEST_F(Game, CameraRangeActsWithoutACamera) {
  Play("world VKWorld 1\n  flags 0x12\n" + Sphere(10, 3, 5, "80", "TRCreateHierarchy") +
       Sphere(20, 3, 5, "80", "TRDestroyHierarchy") +
       Brick("VKBrick", 30, 0x12, 0, 0, 0, "    act TRKillCreator 31\n      flags 0x2\n    end\n") +
       Brick("VKBrick", 40, 0x12, 0, 0, 0,
             "    act VKWait 41\n      flags 0x2\n    end\n    act TRKillCreatorAct 43\n      flags 0x2\n"
             "      prop TRKillCreatorAct.m_Creator id 41\n    end\n") +
       "  child VKBrick 80\n    flags 0\n  end\nend\n");
  Frame();
  Frame();
  for (int id : {11, 21, 31}) EXPECT_FALSE(Obj<VKAct>(id)->IsOnFlag(VKF_ACTIVE)) << id;
  EXPECT_TRUE(Obj<VKAct>(43)->IsOnFlag(VKF_ACTIVE));
  EXPECT_TRUE(Obj<VKAct>(41)->IsOnFlag(VKF_ACTIVE));
  EXPECT_NE(VKBase::GetObj(30), nullptr);
}

}  // namespace appl_test
}  // namespace
