// The level flow around the player: the level exit and the next level's
// entry points, checkpoints, the idle loads, the older entry act, the acts
// kept only for the level files, and the end of the demo.
#include "GAME/core/levelflow.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "GAME/core/trutil.h"
#include "GAME/flowlevel.h"
#include "GAME/gametest.h"
#include "GAME/player/camera.h"
#include "GAME/player/ctrl.h"
#include "GAME/playerworld.h"
#include "PS2/startup.h"
#include "VK/vkgame.h"
#include "VK/vksstor.h"
#include "platform/ee/trace.h"

namespace {
namespace levelflow_test {

using namespace flow;

namespace {

// A level exit at z with a range, to a level with an entry number.
std::string Exit(int id, float z, float range, const char *file, int entry) {
  return Brick("TRActivatorSphere", id, 0, 0, z,
               Act("TRLoad", id + 1, 2,
                   "VKLoad.m_FileName text \"" + std::string(file) + "\"\nTRLoad.m_Entry int " + Id(entry)),
               "    prop TRActivatorSphere.m_Range real " + Num(range) + "\n");
}

// An entry point (brick id, act id + 1) at x with its entry number and props.
std::string EntryPoint(int id, float x, int entry, const std::string &props = "") {
  return Brick("VKBrick", id, x, 0, 0,
               Act("TREntryPoint", id + 1, 2, "TREntryPoint.m_Entry int " + Id(entry) + (props.empty() ? "" : "\n") +
                                                   props));
}



// The player camera on camera brick 2 (or 4) following the player brick 50.
const std::string kPlayerCamera =
    "  child VKCamera 2\n    flags 0x32\n    act TRDaroderCamera 3\n      flags 0x2\n"
    "      prop TRDaroderCamera.m_idTarget id 50\n    end\n  end\n";
const std::string kPlayerCamera4 =
    "  child VKCamera 4\n    flags 0x12\n    act TRDaroderCamera 5\n      flags 0x2\n"
    "      prop TRDaroderCamera.m_idTarget id 50\n    end\n  end\n";

}  // namespace

// The dolphin swims into an exit to entry 2: the level changes in the frame
// after it got there, gifts and songs come along, the entry point with 2
// places it and uses the entry up, so the second one with 2 and the one
// without a number do nothing.
TEST_F(Flow, TheExitLeadsToTheMatchingEntryPoint) {
  Level("second", PlayerWorld("", "", kPlayerCamera,
                              EntryPoint(40, 10, 2, "TREntryPoint.m_Gifts int 0x100\nTREntryPoint.m_Songs int 0x4") +
                                  EntryPoint(42, 20, 2, "TREntryPoint.m_Gifts int 0x200") + EntryPoint(44, 30, -1)));
  Set("Gifts", 2, 0x5);
  Set("Songs", 2, 0x40);
  Start(PlayerWorld("", "", Exit(60, -6, 2, "second", 2)));
  ASSERT_EQ(act->m_Gifts, 0x5);
  int reached = -1, changed = -1;
  for (int i = 0; i < 60 && changed < 0; i++) {
    if (reached < 0) act->m_v = VKVect{0, 0, -0.7f, 0};
    int frame = (int)vkGame.GetExecFrames();
    Step();
    if (reached < 0 && Traced("level exit 61 reached")) {
      reached = frame + 1;
      EXPECT_EQ(Value("Entry"), 2);
      EXPECT_LT(Obj<VKBrick>(50)->GetAbsMatrix().t.z, -4.0f);
      EXPECT_NE(std::string(vkGame.m_szName), "second");
    } else if (reached >= 0 && Traced("level exit 61 to second")) {
      changed = frame + 1;
    }
  }
  ASSERT_GT(reached, 0) << trace;
  EXPECT_EQ(changed, reached + 1) << trace;
  // The next level's first frame.
  Step();
  EXPECT_TRUE(Traced("entry point 41 entry 2 gifts 0x105 songs 0x44")) << trace;
  EXPECT_FALSE(Traced("entry point 43")) << trace;
  EXPECT_FALSE(Traced("entry point 45")) << trace;
  EXPECT_EQ((uint32_t)Value("Enter"), 0x80000000u);
  EXPECT_EQ(Flags("Enter"), 4);
  EXPECT_EQ(Value("Gifts"), 0x105);
  EXPECT_EQ(Value("Songs"), 0x44);
  EXPECT_TRUE(Traced("camera")) << trace;
  EXPECT_FALSE(vkStorage.HasKey("TPVCamRel"));  // the player camera took it
  EXPECT_EQ(Flags("ZUVOPos"), 4);
  VKVect at = StoredPosition("ZUVOPos");
  EXPECT_FLOAT_EQ(at.x, 10.0f);
  auto *player = Obj<DolphCtrl>(51);
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->m_Gifts, 0x105);
  EXPECT_EQ(player->m_SongsFriends, 0x44);
  EXPECT_NEAR(Obj<VKBrick>(50)->GetAbsMatrix().t.x, 10.0f, 0.5f);
  // The player camera starts behind the placed player, not where the level
  // put its brick.
  const VKMatrix &pm = Obj<VKBrick>(50)->GetAbsMatrix();
  VKVect d = Obj<VKBrick>(2)->GetAbsMatrix().t - pm.t;
  EXPECT_GT(d * pm.vz, 3.0f);
  EXPECT_NEAR(d * pm.vx, 0.0f, 0.5f);
}

// The player gets 'STOP', 'CTL0' and 17 in the frame the exit requests the
// level change, not in the frame it reaches the sphere.
TEST_F(Flow, TheExitStopsThePlayerInTheLoadFrame) {
  Level("second", kWorld);
  Play("world VKWorld 1\n  flags 0x12\n" + StubPlayer(-5) + Exit(60, -6, 2, "second", 3) + "end\n");
  Step();
  EXPECT_TRUE(Traced("level exit 61 reached in frame 1")) << trace;
  EXPECT_FALSE(Traced("player message")) << trace;
  Step();
  EXPECT_TRUE(TracedIn("player message 'STOP'", 2)) << trace;
  EXPECT_TRUE(TracedIn("player message 'CTL0'", 2)) << trace;
  EXPECT_TRUE(TracedIn("player message 17", 2)) << trace;
  EXPECT_TRUE(Traced("level exit 61 to second in frame 2")) << trace;
  EXPECT_EQ(std::string(vkGame.m_szName).find("second") != std::string::npos, true) << vkGame.m_szName;
  // The next level took the entry over.
  EXPECT_EQ(Value("Enter"), 3);
  EXPECT_FALSE(vkStorage.HasKey("Entry"));
}

// A level started without an entry number uses the entry point of -1; its
// m_OnEnter target is requested after it is done.
TEST_F(Flow, WithoutAnEntryTheEntryPointOfMinusOneIsUsed) {
  Play("world VKWorld 1\n  flags 0x12\n" + EntryPoint(40, 10, 0) +
       EntryPoint(42, 20, -1, "TREntryPoint.m_OnEnter id 70\nTREntryPoint.m_Gifts int 0x8") +
       "  child VKBrick 69\n    flags 0x12\n    act TRTestMark 70\n      flags 0\n    end\n  end\nend\n");
  Step();
  EXPECT_FALSE(Traced("entry point 41")) << trace;
  EXPECT_TRUE(Traced("entry point 43 entry -1 gifts 0x8 songs 0x0")) << trace;
  EXPECT_TRUE(Traced("mark 70 in frame 1")) << trace;
  EXPECT_FLOAT_EQ(StoredPosition("ZUVOPos").x, 20.0f);
}

// Priorities 5 then 3: the second is not taken. The first writes its items
// before the backup at the end of the frame, which stores the player's.
TEST_F(Flow, ACheckpointOfLowerPriorityIsNotTaken) {
  Start(PlayerWorld("", "",
                    "  child VKCamera 2\n    flags 0x12\n  end\n" + kPlayerCamera4 +
                        Brick("VKBrick", 60, 4, 5, 6, Act("TRCheckPoint", 61, 0, "TRCheckPoint.m_Priority int 5")) +
                        Brick("VKBrick", 62, 7, 8, 9, Act("TRCheckPoint", 63, 0, "TRCheckPoint.m_Priority int 3"))));
  vkGame.SetActiveCamera(2);
  vkStorage.Delete("ZUVOPos");
  VKRequest(61, 1, 1);
  EXPECT_EQ(Value("ChkPntPri"), 5);
  EXPECT_EQ(Flags("ChkPntPri"), 4);
  EXPECT_EQ(Value("ChkPntNRs"), 0);
  EXPECT_EQ(Value("ActCam"), 2);  // the current camera is not the player's
  EXPECT_FLOAT_EQ(StoredPosition("ChkPntPos").y, 5.0f);
  EXPECT_FALSE(vkStorage.HasKey("ZUVOPos"));  // the backup waits for the end of the frame
  Step();
  EXPECT_EQ(Flags("ZUVOPos"), 2);
  EXPECT_EQ(Flags("Gifts"), 2);
  EXPECT_EQ(Flags("Songs"), 2);
  EXPECT_EQ(Flags("TPVCamPos"), 2);
  EXPECT_TRUE(Traced("checkpoint 61 priority 5 taken")) << trace;
  EXPECT_EQ(static_cast<TRCheckPointProps *>(vkGame.GetMapObj(61))->m_Checked, 1);
  VKRequest(63, 1, 1);
  Step();
  EXPECT_TRUE(Traced("checkpoint 63 priority 3 not taken")) << trace;
  EXPECT_EQ(Value("ChkPntPri"), 5);
  EXPECT_FLOAT_EQ(StoredPosition("ChkPntPos").y, 5.0f);
}

// Multiplicity 1 is taken once per level, 0 every time; 2 writes the items
// without asking for a backup. With the player camera current no "ActCam"
// is written.
TEST_F(Flow, CheckpointMultiplicity) {
  Play("world VKWorld 1\n  flags 0x12\n" + Brick("VKCamera", 2, 0, 0, 0, Act("TRDaroderCamera", 3, 2)) +
       Brick("VKBrick", 60, 1, 0, 0, Act("TRCheckPoint", 61, 0, "TRCheckPoint.m_Multiplicity int 1")) +
       Brick("VKBrick", 62, 2, 0, 0, Act("TRCheckPoint", 63, 0)) +
       Brick("VKBrick", 64, 3, 0, 0, Act("TRCheckPoint", 65, 0, "TRCheckPoint.m_Multiplicity int 2")) + "end\n");
  vkGame.SetActiveCamera(2);
  Step();
  for (int id : {61, 61, 63, 63}) {
    VKRequest(id, 1, 1);
    Step();
  }
  ASSERT_NE(trZuvoCameraControl, nullptr);
  EXPECT_FALSE(vkStorage.HasKey("ActCam"));
  EXPECT_TRUE(Traced("checkpoint 61 priority 0 taken"));
  EXPECT_TRUE(Traced("checkpoint 61 priority 0 not taken"));
  size_t first = trace.find("checkpoint 63 priority 0 taken");
  ASSERT_NE(first, std::string::npos) << trace;
  EXPECT_NE(trace.find("checkpoint 63 priority 0 taken", first + 1), std::string::npos) << trace;
  VKRequest(65, 1, 1);
  EXPECT_EQ(Value("ChkPntNRs"), 2);
  EXPECT_EQ(vkGame.m_DelayedFlags & VKDELAY_BACKUP, 0);
  EXPECT_FLOAT_EQ(StoredPosition("ChkPntPos").x, 3.0f);
}

// TRTimerLoad: SELECT held and START pressed a frame later does not load;
// both in one frame does; so does the clock reaching m_Timer seconds.
TEST_F(Flow, TheTimerLoadWantsBothButtonsInOneFrame) {
  Level("next", kWorld);
  const std::string level = "world VKWorld 1\n  flags 0x12\n" +
                            Brick("VKBrick", 60, 0, 0, 0,
                                  Act("TRTimerLoad", 61, 2,
                                      "VKLoad.m_FileName text \"next\"\nTRTimerLoad.m_Timer int 2\n"
                                      "TRTimerLoad.m_Entry int 4")) +
                            "end\n";
  Play(level);
  VKInput *in = In();
  in->buttonold = 0;
  in->button = ZUVO_BUTTON_SELECT;
  Obj<VKAct>(61)->Execute();
  in->buttonold = ZUVO_BUTTON_SELECT;
  in->button = ZUVO_BUTTON_SELECT | ZUVO_BUTTON_START;
  Obj<VKAct>(61)->Execute();
  EXPECT_FALSE(vkStorage.HasKey("Entry"));
  in->buttonold = 0;
  Obj<VKAct>(61)->Execute();
  EXPECT_EQ(Value("Entry"), 4);
  EXPECT_NE(vkGame.m_DelayedFlags & VKDELAY_LOAD, 0);
  // The clock alone.
  vkStorage.Delete("Entry");
  StartLevel("play");
  vkGame.m_Time = 1999;
  Obj<VKAct>(61)->Execute();
  EXPECT_FALSE(vkStorage.HasKey("Entry"));
  vkGame.m_Time = 2000;
  Obj<VKAct>(61)->Execute();
  EXPECT_EQ(Value("Entry"), 4);
}

// TRInputLoad: a stick held at 4096 is no input, 4097 is; after m_Timer
// seconds without input it sets "AttractMode" and loads.
TEST_F(Flow, TheInputLoadWaitsForTimeWithoutInput) {
  Play("world VKWorld 1\n  flags 0x12\n" +
       Brick("VKBrick", 60, 0, 0, 0,
             Act("TRInputLoad", 61, 2, "VKLoad.m_FileName text \"next\"\nTRInputLoad.m_Timer int 30")) +
       "end\n");
  Step();
  auto *load = Obj<TRInputLoad>(61);
  ASSERT_NE(load, nullptr);
  VKInput *in = In();
  in->button = 0;
  in->axis[2] = 4097;
  vkGame.m_Time = 10500;
  load->Execute();
  EXPECT_EQ(load->m_BegTime, 10);
  in->axis[2] = 4096;
  vkGame.m_Time = 39999;
  load->Execute();
  EXPECT_EQ(load->m_BegTime, 10);
  EXPECT_EQ(vkGame.TestSwitch(263), 0);
  vkGame.m_Time = 40000;
  load->Execute();
  EXPECT_EQ(vkGame.TestSwitch(263), 1);
  EXPECT_EQ(Value("Entry"), 0);
  EXPECT_EQ(Flags("Entry"), 1);
}

// The older entry act: gifts and songs back into the player; the pending
// entry places it on its marker and starts its act; every marker goes.
// Entries outside 0..3 place nothing.
TEST_F(Flow, TheOlderEntryActPlacesOnItsMarker) {
  struct Case {
    int32_t entry;
    float x;
    bool started;
  } cases[] = {{1, 7.0f, true}, {4, 0.0f, false}};
  const std::string world = PlayerWorld(
      "", "",
      Brick("VKBrick", 60, 5, 0, 0) + Brick("VKBrick", 61, 7, 0, 0) +
          "  child VKBrick 69\n    flags 0x12\n    act TRTestMark 70\n      flags 0\n    end\n"
          "    act TREntry 71\n      flags 0\n      prop TREntry.m_idEntry0 id 60\n"
          "      prop TREntry.m_idEntry1 id 61\n      prop TREntry.m_acEntry1 id 70\n    end\n  end\n");
  Start(world);
  for (const Case &c : cases) {
    if (c.entry != cases[0].entry) {
      StartLevel("play");
      Frame();
      act = Obj<DolphCtrl>(51);
    }
    Set("Gifts", 2, 0x21);
    Set("Songs", 2, 0x10);
    vkStorage.Delete("Enter");
    Set("Entry", 1, c.entry);
    trace.clear();
    plat::trace_take();
    VKRequest(71, 1, 1);
    Step();
    EXPECT_EQ(act->m_Gifts, 0x21);
    EXPECT_EQ(act->m_SongsFriends, 0x10);
    EXPECT_NEAR(Obj<VKBrick>(50)->GetAbsMatrix().t.x, c.x, 0.5f) << c.entry;
    EXPECT_EQ(Traced("mark 70"), c.started) << trace;
    EXPECT_EQ(VKBase::GetObj(60), nullptr);
    EXPECT_EQ(VKBase::GetObj(61), nullptr);
    vkStorage.Delete("Entry");
  }
}

// The acts that do nothing here load with their properties; the wide
// screen ends at once. The end of the demo sets the abort flag.
TEST_F(Flow, KeptActsLoadAndTheDemoEndAborts) {
  Play("world VKWorld 1\n  flags 0x12\n" +
       Brick("VKBrick", 60, 0, 0, 0,
             Act("TRWideScreen", 61, 2, "TRWideScreen.m_ScreenHeight int 250") +
                 Act("TRWaitFPS", 62, 2, "TRWaitFPS.m_FPS int 25000") + Act("TRFQM", 63, 2) +
                 Act("KXShadow", 64, 2,
                     "KXShadow.m_Contur1 id 60\nKXShadow.m_Type int 2\nKXShadow.m_ScaleX real 2\n"
                     "KXShadow.m_TailBoneNum int 7") +
                 Act("TRSideDiag", 65, 2) + Act("SCEDemoEnd", 66, 0)) +
       "end\n");
  Step();
  EXPECT_EQ(static_cast<TRWideScreenProps *>(vkGame.GetMapObj(61))->m_ScreenHeight, 250);
  EXPECT_FALSE(vkGame.GetMapObj(61)->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(static_cast<TRWaitFPSProps *>(vkGame.GetMapObj(62))->m_FPS, 25000);
  auto *shadow = static_cast<KXShadowProps *>(vkGame.GetMapObj(64));
  EXPECT_EQ(shadow->m_Contur1, 60);
  EXPECT_EQ(shadow->m_TailBoneNum, 7);
  EXPECT_FLOAT_EQ(shadow->m_ScaleX, 2.0f);
  EXPECT_FLOAT_EQ(shadow->m_ScaleZ, 1.0f);
  EXPECT_NE(Obj<VKAct>(63), nullptr);
  EXPECT_NE(Obj<VKAct>(65), nullptr);
  EXPECT_EQ(VKSystem__Abort, 0);
  VKRequest(66, 1, 1);
  EXPECT_EQ(VKSystem__Abort, 1);
}

}  // namespace levelflow_test
}  // namespace
