// The companion creatures' scripts and the small level acts around them:
// the stand-in dialogue driver of the fixtures, placement and capability
// tests, the bone follower, the turtle rescue with its two dolphins, the
// catchable fish with the fisher dolphin, and the barracuda trigger.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "GAME/core/gamemsg.h"
#include "GAME/dialog/dialog.h"
#include "GAME/gametest.h"
#include "GAME/creatures/jqenemy.h"
#include "GAME/creatures/trcompanion.h"
#include "GAME/creatures/trplace.h"
#include "GAME/creatures/trturtle.h"
#include "GAME/creatures/vollctrl.h"
#include "GAME/core/xqtask.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"
#include "VK/vkmodel.h"
#include "VK/vkprim.h"
#include "VK/vkskel.h"
#include "VK/vksstor.h"
#include "platform/ee/trace.h"
#include "support/acts/dialogstandin.h"
#include "support/acts/standinplayer.h"
#include "support/companionworld.h"

namespace {
namespace companions_test {

namespace {

using cw::I;
using cw::Prop;

class Companions : public Game {
 protected:
  std::string trace, all;  // since the last look, and everything
  void SetUp() override {
    Game::SetUp();
    vkGame.SetFlag(VKGAME_FIXEDSTEP);
    plat::trace_capture(true);
    plat::trace_take();
  }
  void TearDown() override {
    plat::trace_capture(false);
    Game::TearDown();
  }
  void Take() {
    std::string t = plat::trace_take();
    trace += t;
    all += t;
  }
  int levels = 0;
  // Plays the world (a level of its own each time, the running one stopped).
  void Start(const std::string &world) {
    if (levels++ == 0) {
      Play(world);
    } else {
      const std::string name = "play" + std::to_string(levels);
      Level(name, world);
      StartLevel(name);
    }
    Frame();
    Take();
  }
  void Run(int n) {
    for (int i = 0; i < n; i++) Frame();
    Take();
  }
  // The codes of the messages the stand-in player got since the last call.
  std::vector<std::string> Messages() {
    Take();
    std::vector<std::string> out;
    for (size_t at = trace.find("player message "); at != std::string::npos;
         at = trace.find("player message ", at + 1)) {
      size_t b = at + 15, e = trace.find(' ', b);
      out.push_back(trace.substr(b, e - b));
    }
    trace.clear();
    return out;
  }
  bool Traced(const std::string &s) {
    Take();
    return trace.find(s) != std::string::npos;
  }
  int Songs() { return trZuvoAct ? trZuvoAct->m_SongsFriends : -1; }
  int StoredSongs() {
    int32_t s = -1;
    VKStorageItem item;
    if (!vkStorage.Find("Songs", item) || item.flags != 2 || item.size != 4) return -1;
    vkStorage.Restore("Songs", 2, &s, 4);
    return s;
  }
  VKVect At(int id) {
    const VKVect &t = Obj<VKBrick>(id)->GetAbsMatrix().t;
    return VKVect{t.x, t.y, t.z, 0};
  }
};

// --- the dialogue stand-in ---------------------------------------------------------------

// A talk started through StartDlg runs its set frames and ends by itself;
// one talk at a time; an actor outside the table starts nothing.
TEST_F(Companions, StandInDialogueEndsTalksAfterItsFrames) {
  Start("world VKWorld 1\n  flags 0x12\n  child VKBrick 2\n    flags 0x12\n"
        "    act TRTestDialog 3\n      flags 0x2\n      prop TRTestDialog.m_Actors int 4\n"
        "      prop TRTestDialog.m_Frames int 3\n      prop TRTestDialog.m_After int 7\n    end\n  end\nend\n");
  auto *d = Obj<TRTestDialog>(3);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->IsDerivedFrom(JQDialogAct::Factory()->m_nType));
  ASSERT_EQ(dlgactptr, d);
  d->m_actndlg[2] = 5;
  EXPECT_EQ(d->StartDlg(2), 5);
  EXPECT_EQ(d->StartDlg(1), -1);
  EXPECT_EQ(d->StartDlg(4), 0);
  int frames = 0;
  while (d->GetDlgState(2) && frames < 10) {
    Frame();
    frames++;
  }
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(d->m_actndlg[2], 7);
  EXPECT_TRUE(Traced("talk actor 2 dialogue 5 in frame"));
  EXPECT_EQ(d->StartDlg(1), 0);
}

// --- placement -------------------------------------------------------------------------------

// TRSetPos: every default only gives control back; a speed keeps the
// player's direction (a player standing still gets speed 0); a marker
// moves the player with a jump; a control flag takes control and stops.
TEST_F(Companions, SetPosPlacesThePlayerAndSwitchesControl) {
  struct Case {
    std::string props;
    VKVect v0, v;  // the player's velocity before and after
    VKVect pos;
    std::vector<std::string> msgs;
  };
  const Case cases[] = {
      {"", {0, 0, 2, 0}, {0, 0, 2, 0}, {0, 0, 0, 0}, {"'CTL1'"}},
      {"m_Speed real 0", {0, 0, 2, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {"'CTL1'"}},
      {"m_Speed real 3", {0, 1, 1, 0}, {0, 2.1213203f, 2.1213203f, 0}, {0, 0, 0, 0}, {"'CTL1'"}},
      {"m_Speed real 3", {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {"'CTL1'"}},
      {"m_PlayerPos id 20\n      prop TRSetPos.m_CtrlFlg int 1", {0, 0, 2, 0}, {0, 0, 2, 0}, {5, 6, 7, 0},
       {"'CTL0'", "'STOP'"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.props);
    std::string set = c.props.empty() ? "" : "      prop TRSetPos." + c.props + "\n";
    Start("world VKWorld 1\n  flags 0x12\n" + cw::Player(0, 0, 0, 0) +
          "  child VKBrick 20\n    flags 0x12\n    prop VKBrick.mtx at 5 6 7\n  end\n"
          "  child VKContainer 30\n    flags 0x12\n    act TRSetPos 31\n" + set + "    end\n  end\nend\n");
    trZuvoAct->m_v = c.v0;
    Messages();
    auto *act = Obj<TRSetPos>(31);
    act->Activate(1);
    EXPECT_EQ(Messages(), c.msgs);
    EXPECT_FALSE(act->IsOnFlag(VKF_ACTIVE));
    EXPECT_NEAR(trZuvoAct->m_v.y, c.v.y, 1e-5f);
    EXPECT_NEAR(trZuvoAct->m_v.z, c.v.z, 1e-5f);
    Frame();
    EXPECT_NEAR(At(10).x, c.pos.x, 1e-5f);
    EXPECT_NEAR(At(10).z, c.pos.z, 1e-5f);
  }
}

// TRPositByBox puts the first child at the top and the second at the
// bottom of its owner's box; on a brick of another class it does nothing.
TEST_F(Companions, PositByBoxPlacesTheRockMarkers) {
  Start("world VKWorld 1\n  flags 0x12\n"
        "  child TRFallBreakReference 40\n    flags 0x12\n    prop TRFallBreakReference.m_Box box -1 -2 -3 1 4 3\n"
        "    act TRPositByBox 41\n      flags 0x2\n    end\n"
        "    child VKBrick 42\n      flags 0x12\n    end\n    child VKBrick 43\n      flags 0x12\n    end\n  end\n"
        "  child VKBrick 50\n    flags 0x12\n    act TRPositByBox 51\n      flags 0x2\n    end\n"
        "    child VKBrick 52\n      flags 0x12\n      prop VKBrick.mtx at 0 9 0\n    end\n  end\nend\n");
  Frame();
  EXPECT_FLOAT_EQ(At(42).y, 4.0f);
  EXPECT_FLOAT_EQ(At(43).y, -2.0f);
  EXPECT_FLOAT_EQ(At(52).y, 9.0f);
  EXPECT_TRUE(Traced("TRPositByBox 51: owner is no TRFallBreakReference"));
}

// --- capability tests -----------------------------------------------------------------------

// TRActivate requests "m_ActCap" (mark 70) when the player has the
// capability, else "m_ActNocap" (mark 71): once, or every frame with
// "m_NeedExec" until the capability is there.
TEST_F(Companions, ActivateRequestsByCapability) {
  struct Case {
    int cap, needExec;
    int sonar, strength, gifts, songs;
    int caps, nocaps;  // marks after the activation frame and two more
    bool active;       // the act after them
  };
  const Case cases[] = {
      {1, 0, 1, 0, 0, 0, 1, 0, false},      {1, 1, 1, 0, 0, 0, 1, 0, false},     {1, 0, 0, 1, 0x1ff, -1, 0, 1, false},
      {2, 0, 0, 1, 0, 0, 1, 0, false},      {2, 0, 1, 0, 0x1ff, -1, 0, 1, false}, {3, 0, 0, 0, 0x4, 0, 1, 0, false},
      {3, 0, 0, 0, 0x1fb, 0, 0, 1, false},  {4, 0, 0, 0, 0x100, 0, 1, 0, false}, {4, 0, 0, 0, 0xff, 0, 0, 1, false},
      {5, 0, 0, 0, 0x10, 0, 1, 0, false},   {5, 0, 0, 0, 0x1ef, 0, 0, 1, false}, {6, 0, 0, 0, 0, 0x1, 1, 0, false},
      {6, 0, 0, 0, 0, 0x2, 0, 1, false},    {8, 0, 0, 0, 0, 0x4, 1, 0, false},   {13, 0, 0, 0, 0, 0x80, 1, 0, false},
      {13, 0, 0, 0, 0, 0x7f, 0, 1, false},  {14, 1, 1, 1, 0x1ff, -1, 0, 3, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cap);
    Start("world VKWorld 1\n  flags 0x12\n" + cw::Player(0, 0, 0, c.songs) +
          "  child VKBrick 60\n    flags 0x12\n    act TRActivate 61\n" + Prop("TRActivate", "m_CapList int " + I(c.cap)) +
          Prop("TRActivate", "m_ActCap id 70") + Prop("TRActivate", "m_ActNocap id 71") +
          Prop("TRActivate", "m_NeedExec int " + I(c.needExec)) + "    end\n    act TRTestMark 70\n    end\n"
          "    act TRTestMark 71\n    end\n  end\nend\n");
    trZuvoAct->m_PowerSonar = c.sonar;
    trZuvoAct->m_ExtraStrength = c.strength;
    trZuvoAct->m_Gifts = c.gifts;
    trace.clear();
    Obj<VKAct>(61)->Activate(1);
    Run(2);
    int caps = 0, nocaps = 0;
    for (size_t at = trace.find("mark 70 "); at != std::string::npos; at = trace.find("mark 70 ", at + 1)) caps++;
    for (size_t at = trace.find("mark 71 "); at != std::string::npos; at = trace.find("mark 71 ", at + 1)) nocaps++;
    EXPECT_EQ(caps, c.caps);
    EXPECT_EQ(nocaps, c.nocaps);
    EXPECT_EQ(Obj<VKAct>(61)->IsOnFlag(VKF_ACTIVE) != 0, c.active);
  }
}

// With "m_NeedExec" the test goes on every frame until the song is learned.
TEST_F(Companions, ActivateKeepsTestingUntilTheSongIsThere) {
  Start("world VKWorld 1\n  flags 0x12\n" + cw::Player(0, 0, 0, 0) +
        "  child VKBrick 60\n    flags 0x12\n    act TRActivate 61\n      flags 0x2\n" +
        Prop("TRActivate", "m_CapList int 12") + Prop("TRActivate", "m_ActCap id 70") +
        Prop("TRActivate", "m_ActNocap id 71") + Prop("TRActivate", "m_NeedExec int 1") +
        "    end\n    act TRTestMark 70\n    end\n    act TRTestMark 71\n    end\n  end\nend\n");
  Run(3);
  EXPECT_TRUE(Obj<VKAct>(61)->IsOnFlag(VKF_ACTIVE));
  trZuvoAct->m_SongsFriends = 0x40;
  trace.clear();
  Run(2);
  EXPECT_TRUE(Traced("mark 70 "));
  EXPECT_FALSE(Obj<VKAct>(61)->IsOnFlag(VKF_ACTIVE));
}

// --- bone follower -----------------------------------------------------------------------------

// On an animated model scaled by 2 the glued brick keeps the distance to
// its bone that it had at activation; a bone beyond the model's count
// leaves its owner where it is.
TEST_F(Companions, ParentToBoneKeepsItsOffsetOnAnAnimatedBone) {
  Start("texture skin dolphin size 16 8\nmaterial dolphin texture skin\nmesh dolphin dolphin material dolphin\n"
        "skeleton dolphin dolphin\nworld VKWorld 1\n  flags 0x12\n"
        "  child VKSkeletonModel 20\n    flags 0x12\n    prop VKBrick.mtx at 1 2 3 0 0.5 0 2\n"
        "    prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
        "    prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n"
        "    act VKSkeletonAnim 21\n      flags 0x2\n      prop VKSkeletonAnim.m_nFirst int 0\n"
        "      prop VKSkeletonAnim.m_nLast int 60\n      prop VKSkeletonAnim.m_rSpeed real 1\n"
        "      prop VKSkeletonAnim.m_nLoop int -1\n    end\n  end\n"
        "  child VKBrick 30\n    flags 0x12\n    prop VKBrick.mtx at 4 2 3\n    act TRParentToBone 31\n"
        "      prop TRParentToBone.m_BoneTarget id 20\n      prop TRParentToBone.m_BoneNum int 14\n    end\n  end\n"
        "  child VKBrick 40\n    flags 0x12\n    prop VKBrick.mtx at 7 0 0\n    act TRParentToBone 41\n"
        "      flags 0x2\n      prop TRParentToBone.m_BoneTarget id 20\n      prop TRParentToBone.m_BoneNum int 999\n"
        "    end\n  end\nend\n");
  Run(5);
  auto *model = Obj<VKSkeletonModel>(20);
  ASSERT_NE(model->GetBone(14), nullptr);
  auto boneAt = [&] {
    VKMatrix w;
    w.Multiply(model->GetBone(14)->m_mGlobal, model->GetAbsMatrix());
    return VKVect{w.t.x, w.t.y, w.t.z, 0};
  };
  Obj<VKAct>(31)->Activate(1);
  const VKVect b0 = boneAt(), o0 = At(30);
  const float d0 = (o0 - b0).GetLength();
  float moved = 0;
  for (int i = 0; i < 20; i++) {
    Frame();
    const VKVect b = boneAt();
    moved = std::fmax(moved, (b - b0).GetLength());
    EXPECT_NEAR((At(30) - b).GetLength(), d0, 1e-3f) << i;
  }
  EXPECT_GT(moved, 0.01f);  // the bone did move
  EXPECT_FLOAT_EQ(At(40).x, 7.0f);
  EXPECT_TRUE(Traced("TRParentToBone 41: no bone 999 on object 20: owner left in place"));
}

// --- the turtle rescue -------------------------------------------------------------------------

class Rescue : public Companions {
 protected:
  TRBabyDaroder *Baby() { return Obj<TRBabyDaroder>(42); }
  TRSharkDaroder *Shark() { return Obj<TRSharkDaroder>(52); }
  TRBabyTurtle *Script() { return Obj<TRBabyTurtle>(61); }
  TRTurtleCtrl *Turtle() { return Obj<TRTurtleCtrl>(31); }
  DelfinAnim *BabyDolphin() { return Obj<DelfinAnim>(41); }
  DelfinAnim *SharkDolphin() { return Obj<DelfinAnim>(51); }
  void Kill(int id) {
    Obj<VKBrick>(id)->SetFlag(VKF_DELETE);
    Run(1);
  }
  // Runs until the dolphin's talk has ended (at most n frames: the dolphin
  // swims to the player before it talks).
  void AwaitTalk(DelfinAnim *d, int n = 900) {
    for (int i = 0; i < n && d->status == DelfinAnim::TALK; i++) Frame();
    Run(1);
  }
};

// Killing guards: three present write nothing; two left write 2, one left
// writes 1 and moves the baby dolphin's marker; none left sets 0x10000 and
// frees the turtle, which starts in its shell.
TEST_F(Rescue, GuardsCountDownToTheFreedTurtle) {
  cw::Rescue r;
  r.px = 100;  // far from the baby dolphin: no talk
  Start(cw::RescueWorld(r));
  Run(2);
  EXPECT_EQ(Baby()->m_PosNum, 0);
  EXPECT_EQ(Turtle()->m_Status, TRTurtleCtrl::SHELL);
  Kill(21);
  EXPECT_EQ(Baby()->m_PosNum, 2);
  EXPECT_EQ(Baby()->m_EndPos, 0);
  Kill(22);
  EXPECT_EQ(Baby()->m_PosNum, 1);
  Run(1);
  EXPECT_EQ(Baby()->m_EndPos, 46);
  EXPECT_EQ(Songs() & TRSONG_GUARDS_GONE, 0);
  Run(10);  // the turtle comes to rest in its shell
  Kill(23);
  EXPECT_EQ(Script()->m_Status, 1);
  Run(1);
  EXPECT_EQ(Songs() & 0x10040, 0x10040);  // the baby dolphin teaches the song at once
  EXPECT_EQ(StoredSongs(), Songs());
  EXPECT_TRUE(Traced("baby turtle 61 guards gone, turtle state 2 in frame")) << all;
}

// The last two guards gone in one frame go straight to the freed state.
TEST_F(Rescue, TwoGuardsInOneFrameWriteNoCount) {
  cw::Rescue r;
  r.px = 100;
  Start(cw::RescueWorld(r));
  Kill(21);
  EXPECT_EQ(Baby()->m_PosNum, 2);
  Obj<VKBrick>(22)->SetFlag(VKF_DELETE);
  Kill(23);
  EXPECT_EQ(Baby()->m_PosNum, 2);
  EXPECT_NE(Songs() & TRSONG_GUARDS_GONE, 0);
}

// The whole quest: the first approach makes the baby dolphin talk (0x20000,
// its next dialogue 11 or 12), a talk with the shark dolphin then sets
// 0x8; with the guards gone the turtle song comes (0x40); a talk with the
// shark dolphin arms the jump spot, which the player, already near it,
// uses at once: 0x4, task 1, control taken and the player stopped and
// turned. With the shark song the turtle tugs between the two dolphins,
// switching every 600 frames at 30 frames a second.
TEST_F(Rescue, TheQuestRunsToTheSharkSongAndTheTug) {
  cw::Rescue r;
  Start(cw::RescueWorld(r));
  Run(2);
  EXPECT_EQ(BabyDolphin()->status, DelfinAnim::TALK);
  EXPECT_EQ(Songs(), TRSONG_BABY_MET);
  const int next = dlgactptr->m_actndlg[1];
  EXPECT_TRUE(next == 11 || next == 12) << next;
  AwaitTalk(BabyDolphin());
  EXPECT_EQ(Baby()->m_DialSet, 0);

  EXPECT_EQ(Obj<VKBrick>(50)->Message(TRMSG_SONR, nullptr), -1);
  Run(1);
  EXPECT_EQ(Songs(), TRSONG_BABY_MET | TRSONG_SHARK_MET);
  EXPECT_EQ(dlgactptr->m_actndlg[2], 23);  // not at its first dialogue: + 3
  AwaitTalk(SharkDolphin());

  Kill(21);
  Kill(22);
  Kill(23);
  Run(1);
  EXPECT_EQ(Songs() & 0x10040, 0x10040);
  EXPECT_EQ(dlgactptr->m_actndlg[1], 13);
  EXPECT_EQ(BabyDolphin()->status, DelfinAnim::TALK);
  AwaitTalk(BabyDolphin());

  Messages();
  Obj<VKBrick>(50)->Message(TRMSG_SONR, nullptr);
  Run(1);
  EXPECT_EQ(Shark()->m_Target, 1);
  EXPECT_EQ(dlgactptr->m_actndlg[2], 27);  // met: + 7
  AwaitTalk(SharkDolphin());
  EXPECT_NE(Songs() & TRSONG_SHARK, 0);
  EXPECT_EQ(StoredSongs(), Songs());
  EXPECT_EQ(dlgactptr->m_actndlg[2], 28);
  EXPECT_EQ(taskmanp->TaskGetDone(1), 1);
  EXPECT_TRUE(Traced("shark dolphin 52 meets the player at the jump spot"));  // placed 25 short of it
  const std::vector<std::string> m = Messages();
  auto has = [&](const std::string &c) { return std::find(m.begin(), m.end(), c) != m.end(); };
  EXPECT_TRUE(has("'CTL0'") && has("17") && has("'TURN'")) << ::testing::PrintToString(m);

  // The tug: toward the baby dolphin first, then 600 frames later to the
  // shark dolphin.
  for (int f = 0; f < 700; f++) Frame();
  Take();
  int first = -1, second = -1;
  size_t a = all.find("tugs toward 42 in frame "), b = all.find("tugs toward 52 in frame ");
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  std::sscanf(all.c_str() + a, "tugs toward 42 in frame %d", &first);
  std::sscanf(all.c_str() + b, "tugs toward 52 in frame %d", &second);
  EXPECT_EQ(second - first, 600);
}

// Coming back with the turtle song known: the guards' group goes at once,
// the turtle starts free at the lowered height, the baby dolphin at its
// place.
TEST_F(Rescue, ReenteringWithTheTurtleSongStartsFree) {
  cw::Rescue r;
  r.songs = TRSONG_TURTLE;
  r.px = 100;
  Start(cw::RescueWorld(r));
  Run(2);
  EXPECT_EQ(Obj<VKBrick>(20), nullptr);
  EXPECT_EQ(Script()->m_Status, 1);
  EXPECT_FLOAT_EQ(Obj<VKBrick>(30)->mtx.m_Value.t.y, -7.0f);
  EXPECT_FLOAT_EQ(Obj<VKBrick>(30)->GetProps()->mtx.m_Value.t.y, -30.0f);  // its home height from now on
  EXPECT_FLOAT_EQ(At(40).x, 20.0f);
  EXPECT_FLOAT_EQ(BabyDolphin()->move.m_base.z, 10.0f);
}

// TurtleScare sends the turtle into its shell while it is active and
// brings it out again (once resting) when it ends; without a turtle it
// does nothing. (The guards hold the turtle in its shell before.)
TEST_F(Rescue, TurtleScareHoldsTheTurtleInItsShell) {
  cw::Rescue r;
  r.px = 100;
  r.more = "  child VKBrick 80\n    flags 0x12\n    act TurtleScare 81\n" + Prop("TurtleScare", "m_Turtle id 30") +
           "    end\n    act TurtleScare 82\n" + Prop("TurtleScare", "m_Turtle id 99") + "    end\n  end\n";
  Start(cw::RescueWorld(r));
  Run(10);  // in its shell for the guards, resting
  Obj<VKAct>(81)->Activate(1);
  Obj<VKAct>(82)->Activate(1);
  EXPECT_EQ(Turtle()->m_Status, TRTurtleCtrl::SHELL);
  Run(10);
  EXPECT_EQ(Turtle()->m_Status, TRTurtleCtrl::SHELL);
  Obj<VKAct>(82)->Deactivate(1);
  Obj<VKAct>(81)->Deactivate(1);
  EXPECT_EQ(Turtle()->m_Status, TRTurtleCtrl::RISING);
}

// The baby dolphin's first approach: the player within 30 units of its
// brick (squared distance below 900) makes it talk at once; exactly 30 is
// not near.
TEST_F(Rescue, FirstApproachIsWithin30Units) {
  struct Case {
    float px;  // the player at (px, -5, 0), the baby dolphin at (10, -5, 0)
    int near;
  };
  const Case cases[] = {{-19.9f, 1}, {-20.0f, 0}, {39.9f, 1}, {40.0f, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.px);
    cw::Rescue r;
    r.px = c.px;
    Start(cw::RescueWorld(r));
    EXPECT_EQ(static_cast<TRBabyDaroderProps *>(Baby()->GetProps())->m_FirstZuvoNear, c.near);
    Run(1);
    EXPECT_EQ(BabyDolphin()->status == DelfinAnim::TALK, c.near == 1);
  }
}

// The dolphins' next dialogue when a talk starts, by the song word (first
// dialogues 10 and 20): the baby dolphin + 5 with the shark song, + 4
// with the turtle song, else + 1 or + 2 unless its dialogue is still the
// first; the shark dolphin + 9, + 7 or + 6 (arming the jump spot), + 5
// once met, + 2 or + 3 after the baby dolphin (learning 0x8), else nothing.
TEST_F(Rescue, TalkDialogueTable) {
  struct Case {
    int songs, current;
    int baby;   // the baby dolphin's next dialogue; 0: 11 or 12
    int shark;  // the shark dolphin's
    int target, songsAfter;
  };
  const Case cases[] = {
      {TRSONG_SHARK, 5, 15, 29, 0, TRSONG_SHARK},
      {TRSONG_TURTLE, 5, 14, 26, 1, TRSONG_TURTLE},
      {TRSONG_TURTLE | TRSONG_SHARK_MET, 5, 14, 27, 1, TRSONG_TURTLE | TRSONG_SHARK_MET},
      {TRSONG_SHARK_MET, 5, 0, 25, 0, TRSONG_SHARK_MET},
      {TRSONG_BABY_MET, 5, 0, 23, 0, TRSONG_BABY_MET | TRSONG_SHARK_MET},
      {TRSONG_BABY_MET, 20, 0, 22, 0, TRSONG_BABY_MET | TRSONG_SHARK_MET},
      {0, 5, 0, 5, 0, 0},
      {0, 10, 10, 5, 0, 0},  // the baby dolphin's first dialogue stays
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.songs << std::dec << " " << c.current);
    // The shark dolphin first (the baby dolphin far from the player).
    cw::Rescue r;
    r.songs = c.songs;
    r.px = -40, r.pz = 10;
    Start(cw::RescueWorld(r));
    dlgactptr->m_actndlg[2] = c.current == 10 ? 5 : c.current;
    Obj<VKBrick>(50)->Message(TRMSG_SONR, nullptr);
    Run(1);
    EXPECT_EQ(SharkDolphin()->status, DelfinAnim::TALK);
    EXPECT_EQ(dlgactptr->m_actndlg[2], c.shark);
    EXPECT_EQ(Shark()->m_Target, c.target);
    EXPECT_EQ(Songs(), c.songsAfter);
    // The baby dolphin at its first approach (the player moved near it).
    r.px = 100, r.pz = 0;
    Start(cw::RescueWorld(r));
    dlgactptr->m_actndlg[1] = c.current;
    Obj<VKBrick>(10)->mtx.m_Value.t.x = 0;
    Obj<VKBrick>(10)->InvalidatePos(0);
    Run(1);
    EXPECT_EQ(BabyDolphin()->status, DelfinAnim::TALK);
    const int next = dlgactptr->m_actndlg[1];
    if (c.baby)
      EXPECT_EQ(next, c.baby);
    else
      EXPECT_TRUE(next == 11 || next == 12) << next;
    EXPECT_NE(Songs() & TRSONG_BABY_MET, 0);
  }
}

// The baby dolphin's marker: guards 1 moves it from 0 to "m_EndPos2" (46);
// guards 2 moves it from "m_EndPos2" to "m_EndPos1" (47); every other pair
// leaves it. Each step sends the dolphin home to the "m_EndPos" brick (20,
// -5, 10).
TEST_F(Rescue, BabyDolphinMarkerSteps) {
  struct Case {
    int posNum, before, after;
    bool home;  // its home moved to the place
  };
  const Case cases[] = {
      {1, 0, 46, true}, {2, 46, 47, true}, {2, 0, 0, false}, {1, 46, 46, false},
      {2, 47, 47, false}, {1, 47, 47, false}, {3, 0, 0, false}, {0, 0, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.posNum << " " << c.before);
    cw::Rescue r;
    r.px = 100;  // far: no talk
    Start(cw::RescueWorld(r));
    BabyDolphin()->move.m_base = VKVect{1, 2, 3, 0};
    Baby()->m_PosNum = c.posNum;
    Baby()->m_EndPos = c.before;
    Run(1);
    EXPECT_EQ(Baby()->m_EndPos, c.after);
    const VKVect b = BabyDolphin()->move.m_base;
    if (c.home) {
      EXPECT_FLOAT_EQ(b.x, 20.0f);
      EXPECT_FLOAT_EQ(b.y, -5.0f);
      EXPECT_FLOAT_EQ(b.z, 10.0f);
    } else {
      EXPECT_FLOAT_EQ(b.x, 1.0f);
      EXPECT_FLOAT_EQ(b.z, 3.0f);
    }
  }
}

// The shark dolphin's jump spot (55 at (0, -5, 20)), once armed: the player
// within the squared distance 1000 of it (strictly) and below height 0
// (strictly). The dolphin is then put 25 short of the spot in x and talks
// at the template's top speed, the shark song is learned, the next
// dialogue is the first + 8 and task 1 is done.
TEST_F(Rescue, JumpSpotEdges) {
  struct Case {
    float px, py, pz;
    bool jump;
  };
  const Case cases[] = {
      {30, -5, 29.9f, true},   // squared 998.01
      {30, -5, 30, false},     // squared 1000
      {0, -0.01f, 20, true},   // just below 0
      {0, 0, 20, false},       // at 0
      {-30, -5, 10.1f, true},  // squared 998.01 on the other side
      {-30, -5, 10, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.px << " " << c.py << " " << c.pz);
    cw::Rescue r;
    r.px = c.px, r.py = c.py, r.pz = c.pz;
    Start(cw::RescueWorld(r));
    Shark()->m_Target = 1;
    SharkDolphin()->maxspeed = 0.1f;
    SharkDolphin()->status = DelfinAnim::IDLE;
    Messages();
    Run(1);
    EXPECT_EQ(Shark()->m_Target, c.jump ? 0 : 1);
    EXPECT_EQ(Shark()->m_DialSet, c.jump ? 2 : 0);
    EXPECT_EQ(Songs() & TRSONG_SHARK, c.jump ? TRSONG_SHARK : 0);
    EXPECT_EQ(taskmanp->TaskGetDone(1), c.jump ? 1 : 0);
    if (!c.jump) {
      EXPECT_FLOAT_EQ(SharkDolphin()->maxspeed, 0.3f);  // a free-swimming dolphin gets its top speed back
      continue;
    }
    EXPECT_EQ(SharkDolphin()->status, DelfinAnim::TALK);
    EXPECT_EQ(SharkDolphin()->status2, 0);
    EXPECT_FLOAT_EQ(SharkDolphin()->maxspeed, 0.3f);
    EXPECT_EQ(dlgactptr->m_actndlg[2], 28);
    const VKVect at = Obj<VKBrick>(50)->mtx.m_Value.t;
    EXPECT_FLOAT_EQ(at.x, -25.0f);
    EXPECT_FLOAT_EQ(at.y, -5.0f);
    EXPECT_FLOAT_EQ(at.z, 20.0f);
    EXPECT_FLOAT_EQ(SharkDolphin()->move.m_base.x, 0.0f);
    EXPECT_FLOAT_EQ(SharkDolphin()->move.m_base.z, 20.0f);
    const std::vector<std::string> m = Messages();
    const std::vector<std::string> meet{"'CTL0'", "17", "'TURN'"};  // control taken, stopped, turned
    EXPECT_NE(std::search(m.begin(), m.end(), meet.begin(), meet.end()), m.end()) << ::testing::PrintToString(m);
  }
}

// Without its turtle or its dolphins the scripts skip their steps.
TEST_F(Rescue, MissingActsSkipTheirSteps) {
  cw::Rescue r;
  r.px = 100;
  std::string world = cw::RescueWorld(r);
  for (const char *gone : {"m_TurtleRef id 30", "m_DaroderAct id 41", "m_DaroderAct id 51"}) {
    size_t at;
    while ((at = world.find(gone)) != std::string::npos) world.replace(at, std::string(gone).size(), std::string(gone).substr(0, std::string(gone).find(' ')) + " id 99");
  }
  Start(world);
  Kill(21);
  Kill(22);
  Kill(23);
  Run(3);
  EXPECT_NE(Songs() & TRSONG_GUARDS_GONE, 0);
  EXPECT_TRUE(Traced("TRBabyTurtle 61: no turtle on 99"));
  EXPECT_TRUE(Traced("TRBabyDaroder 42: no dolphin 99"));
  EXPECT_TRUE(Traced("TRSharkDaroder 52: no dolphin 99"));
}

// --- the fishing quest ------------------------------------------------------------------------

class Fishing : public Companions {
 protected:
  TRCrazyFish *Fish() { return Obj<TRCrazyFish>(31); }
  TRFisherDaroder *Fisher() { return Obj<TRFisherDaroder>(42); }
  DelfinAnim *Dolphin() { return Obj<DelfinAnim>(41); }
  // The player's charge touching the fish model through the collision pass.
  void Charge(int sensor = 30) {
    VKColiInfo ci;
    ci.common_group = 0x80000;
    ci.attack.brick = Obj<VKBrick>(12);
    ci.sensor.brick = Obj<VKBrick>(sensor);
    ci.my = &ci.sensor;
    ci.other = &ci.attack;
    Fish()->OnAutoCollision(&ci, 2);
  }
  VKPrim *Prim() { return Obj<VKBrick>(30)->GetFirstClonePrim() ? Obj<VKBrick>(30)->GetFirstClonePrim()
                                                                 : Obj<VKBrick>(30)->GetFirstPrim(); }
};

// The fish heads for waypoint 1 first, turning at most 3 degrees a frame,
// and after the last waypoint for waypoint 1 again, never 0.
TEST_F(Fishing, TheFishSwimsItsLoopWithoutWaypointZero) {
  cw::Fishing f;
  f.waypoints = "0 0 0 0 0 4 4 0 4";
  f.box = "0 0 0 0 0 0";
  Start(cw::FishingWorld(f));
  EXPECT_EQ(Fish()->m_CtrPoint, 1);
  EXPECT_FLOAT_EQ(Fish()->m_Posf.z, 34.0f);
  float last = Fish()->m_CrtAng;
  std::vector<int> targets{Fish()->m_CtrPoint};
  for (int i = 0; i < 400; i++) {
    Frame();
    float turn = std::fabs(Fish()->m_CrtAng - last);
    if (turn > 3.1415927f) turn = 6.2831853f - turn;  // across the fold at pi
    EXPECT_LE(turn, 3.0f * 3.1415927f / 180.0f + 1e-4f) << i;
    last = Fish()->m_CrtAng;
    if (Fish()->m_CtrPoint != targets.back()) targets.push_back(Fish()->m_CtrPoint);
  }
  ASSERT_GE(targets.size(), 4u) << ::testing::PrintToString(targets);
  for (size_t i = 0; i < targets.size(); i++) EXPECT_EQ(targets[i], i % 2 ? 2 : 1) << i;
}

// The charge takes the fish into the player's mouth with its groups
// cleared (the last primitive's kept); the fisher dolphin talks at once;
// after the talk, with the fish inside its box, the fish song is learned,
// task 2 is done and the fish is back in the water with its first
// primitive's groups restored.
TEST_F(Fishing, DeliveredInsideTheBoxTeachesTheFishSong) {
  cw::Fishing f;
  f.box = "-3 -3 -33 3 3 -27";  // around the player's mouth at the origin
  Start(cw::FishingWorld(f));
  ASSERT_NE(Obj<VKModel>(30), nullptr);
  Charge();
  EXPECT_EQ(Fish()->m_Status, 1);
  EXPECT_EQ(trZuvoAct->GetInMouth(), Obj<VKModel>(30));
  {
    // Carried across the mouth: rows (1, 0, 0), (0, 0, 1), (0, 1, 0).
    const VKMatrix &fm = Obj<VKBrick>(30)->mtx.m_Value;
    EXPECT_NEAR(fm.vx.x, 1.0f, 1e-5f);
    EXPECT_NEAR(fm.vy.z, 1.0f, 1e-5f);
    EXPECT_NEAR(fm.vz.y, 1.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(fm.vx.y) + std::fabs(fm.vx.z) + std::fabs(fm.vy.x) + std::fabs(fm.vy.y) +
                    std::fabs(fm.vz.x) + std::fabs(fm.vz.z),
                0.0f, 1e-5f);
  }
  EXPECT_EQ((int32_t)Prim()->m_AttackGroup, 0);
  EXPECT_EQ((int32_t)Prim()->m_SensorGroup, 0);
  EXPECT_EQ(Fish()->sens_gr, 0x80000);
  Run(2);
  EXPECT_EQ(Dolphin()->status, DelfinAnim::TALK);
  EXPECT_EQ(dlgactptr->m_actndlg[3], 12);
  const VKVect carried = Obj<VKBrick>(30)->mtx.m_Value.t;
  Run(4);
  EXPECT_FLOAT_EQ(Obj<VKBrick>(30)->mtx.m_Value.t.x, carried.x);  // inside its box it does not swim
  EXPECT_FLOAT_EQ(Obj<VKBrick>(30)->mtx.m_Value.t.z, carried.z);
  for (int i = 0; i < 600 && Fisher()->m_Status == 1; i++) Run(1);
  EXPECT_EQ(Songs(), TRSONG_FISH);
  EXPECT_EQ(StoredSongs(), TRSONG_FISH);
  EXPECT_EQ(taskmanp->TaskGetDone(2), 1);
  EXPECT_EQ(Fish()->m_Status, 0);
  EXPECT_EQ(trZuvoAct->GetInMouth(), nullptr);
  EXPECT_EQ(Obj<VKBrick>(30)->GetParent(), vkGame.GetRoot());
  EXPECT_EQ((int32_t)Prim()->m_SensorGroup, 0x80000);
  Run(1);
  EXPECT_EQ(Dolphin()->status, DelfinAnim::TOTARGET);
  EXPECT_EQ(Fisher()->m_Status, 0);
}

// Outside its box the carried fish keeps swimming; after the talk it
// escapes toward the first waypoint its line reaches from where it is
// (a rock on the way to waypoint 1 sends it to waypoint 2), and the
// dolphin's dialogue goes back to what it was before the catch.
TEST_F(Fishing, OutsideTheBoxTheFishEscapes) {
  for (bool rock : {false, true}) {
    SCOPED_TRACE(rock);
    cw::Fishing f;
    if (rock)
      f.more = "  child VKBrick 80\n    flags 0x12\n    prop VKBrick.mtx at 0 0 20\n    prim VKPrimSphere\n"
               "      prop VKPrim.m_SensorGroup int 1\n      prop VKPrimSphere.r real 2\n    end\n  end\n";
    Start(cw::FishingWorld(f));
    dlgactptr->m_actndlg[3] = 5;
    Charge();
    Run(2);
    const VKVect carried = Obj<VKBrick>(30)->mtx.m_Value.t;
    Run(2);
    EXPECT_NE(Obj<VKBrick>(30)->mtx.m_Value.t.x, carried.x);
    for (int i = 0; i < 600 && Fisher()->m_Status == 1; i++) Run(1);
    EXPECT_EQ(Fish()->m_Status, 0);
    EXPECT_EQ(Songs(), 0);
    EXPECT_EQ(taskmanp->TaskGetDone(2), 0);
    EXPECT_EQ(dlgactptr->m_actndlg[3], 5);
    EXPECT_TRUE(Traced(rock ? "crazy fish 31 escapes toward waypoint 2" : "crazy fish 31 escapes toward waypoint 1"));
    Run(1);
    EXPECT_EQ(Fish()->m_CtrPoint, rock ? 2 : 1);
  }
}

// Activation: the arrival distance is "m_Speed" (3), the turn limit
// "m_AngSpeed" 90 degrees a second at 30 frames a second (3 degrees), the
// box is the template's moved by the start (0, 0, 30). The box is open: a
// fish on one of its faces is outside.
TEST_F(Fishing, ActivationValuesAndTheOpenBox) {
  cw::Fishing f;
  f.box = "-3 -2 -1 3 2 1";
  Start(cw::FishingWorld(f));
  EXPECT_FLOAT_EQ(Fish()->m_Speedl, 3.0f);
  EXPECT_FLOAT_EQ(Fish()->m_AngSpeed, 3.0f * 3.14159265f / 180.0f);
  EXPECT_FLOAT_EQ(Fish()->m_Posw.z, 30.0f);
  const VKBox &b = Fish()->m_Box;
  EXPECT_FLOAT_EQ(b.minx, -3.0f);
  EXPECT_FLOAT_EQ(b.miny, -2.0f);
  EXPECT_FLOAT_EQ(b.minz, 29.0f);
  EXPECT_FLOAT_EQ(b.maxx, 3.0f);
  EXPECT_FLOAT_EQ(b.maxy, 2.0f);
  EXPECT_FLOAT_EQ(b.maxz, 31.0f);
  struct Case {
    float x, y, z;
    bool in;
  };
  const Case cases[] = {
      {0, 0, 30, true},         {2.99f, 1.99f, 30.99f, true}, {-2.99f, -1.99f, 29.01f, true},
      {3, 0, 30, false},        {-3, 0, 30, false},           {0, 2, 30, false},
      {0, -2, 30, false},       {0, 0, 31, false},            {0, 0, 29, false},
  };
  VKBrick *fish = Obj<VKBrick>(30);
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << " " << c.y << " " << c.z);
    fish->mtx.m_Value.t = VKVect{c.x, c.y, c.z, fish->mtx.m_Value.t.w};
    fish->InvalidatePos(0);
    EXPECT_EQ(Fish()->InBox(), c.in);
  }
}

// The delivered fish counts once the fisher dolphin's dialogue is at most
// its first + 1 (11); at 12 the judgement waits with the fish in the mouth.
TEST_F(Fishing, DeliveryNeedsTheDialogueAtMostTheSecond) {
  for (int after : {10, 11, 12}) {
    SCOPED_TRACE(after);
    cw::Fishing f;
    f.box = "-3 -3 -33 3 3 -27";  // around the player's mouth at the origin
    f.after = after;
    Start(cw::FishingWorld(f));
    Charge();
    Run(1);
    EXPECT_EQ(Fisher()->m_Status, 1);
    for (int i = 0; i < 200 && Fisher()->m_Status == 1; i++) Run(1);
    const bool done = after <= 11;
    EXPECT_EQ(Fisher()->m_Status, done ? 2 : 1);
    EXPECT_EQ(Songs(), done ? TRSONG_FISH : 0);
    EXPECT_EQ(Fish()->m_Status, done ? 0 : 1);
    EXPECT_EQ(taskmanp->TaskGetDone(2), done ? 1 : 0);
  }
}

// The fisher dolphin's dialogue at the catch: first + 2, or + 3 once the
// fish song is known; a fish brought back outside its box puts it back to
// what it was before the catch, or to first + 1 once the song is known.
TEST_F(Fishing, FisherDialogueTable) {
  struct Case {
    int songs;
    int atCatch, afterEscape;
  };
  const Case cases[] = {{0, 12, 5}, {TRSONG_FISH, 13, 11}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.songs);
    cw::Fishing f;
    f.songs = c.songs;
    Start(cw::FishingWorld(f));
    dlgactptr->m_actndlg[3] = 5;
    Charge();
    Run(1);
    EXPECT_EQ(dlgactptr->m_actndlg[3], c.atCatch);
    EXPECT_EQ(Dolphin()->status, DelfinAnim::TALK);
    for (int i = 0; i < 600 && Fisher()->m_Status == 1; i++) Run(1);
    EXPECT_EQ(Fish()->m_Status, 0);
    EXPECT_EQ(dlgactptr->m_actndlg[3], c.afterEscape);
  }
}

// Nothing is caught while the mouth is full or the player is dead, nor a
// record whose sensor side is not the fish; a fish with fewer than two
// waypoints stays put and its escape does nothing.
TEST_F(Fishing, RefusedCatchesAndAFishWithoutALoop) {
  cw::Fishing f;
  f.more = "  child VKModel 85\n    flags 0x12\n  end\n";
  Start(cw::FishingWorld(f));
  trZuvoAct->m_Dead = 1;
  Charge();
  EXPECT_EQ(Fish()->m_Status, 0);
  trZuvoAct->m_Dead = 0;
  Charge(85);
  EXPECT_EQ(Fish()->m_Status, 0);
  EXPECT_EQ(trZuvoAct->GetInMouth(), nullptr);
  trZuvoAct->m_Dead = 0;
  trZuvoAct->SetInMouth(Obj<VKModel>(85), -1);  // something else in the mouth
  Charge();
  EXPECT_EQ(Fish()->m_Status, 0);

  f.waypoints = "0 0 0";
  f.more.clear();
  Start(cw::FishingWorld(f));
  EXPECT_TRUE(Traced("TRCrazyFish 31: 1 waypoints: it does not swim"));
  Charge();
  Run(3);
  EXPECT_FLOAT_EQ(Obj<VKBrick>(30)->mtx.m_Value.t.z, 0.0f);
  Fish()->Escape(static_cast<TRCrazyFishProps *>(Fish()->GetProps()));
  EXPECT_EQ(Fish()->m_Status, 1);
}

// --- barracuda and lamp --------------------------------------------------------------------

// The barracuda trigger: out of range (or with range 0) nothing; in range
// with a harmful school following it calms the enemies' shared templates
// and stays; without, it rouses them and snaps onto the player, also with
// an empty group; a school that starts following later calms them.
TEST_F(Companions, BarracudaCalmsOrChases) {
  struct Case {
    float range;
    int songs;
    bool empty;
    float min, max;  // the enemy template's speeds after a frame
    float x;         // the trigger's x
  };
  const Case cases[] = {
      {0, 0, false, 2, 4, 5},
      {3, 0, false, 2, 4, 5},
      {4, 0, false, 2, 4, 5},  // the player exactly at the range: squared 16 is not below 16
      {4.01f, 0, false, 6, 4, 1},
      {10, 0x1000002, false, 0, 0, 5},
      {10, 0x2, false, 6, 4, 1},
      {10, 0, true, 2, 4, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.range);
    std::string enemies =
        c.empty ? "" : "    child TRActor 81\n      flags 0x12\n    act JQEnemyAct 82\n      flags 0x2\n" +
                           Prop("JQEnemyAct", "m_rMinSpeed real 2") + Prop("JQEnemyAct", "m_rMaxSpeed real 4") +
                           "    end\n    end\n";
    Start("world VKWorld 1\n  flags 0x12\n" + cw::Player(1, 0, 0, c.songs) +
          "  child VKContainer 70\n    flags 0x52\n    prop VKBrick.mtx at 5 0 0\n    act TRBarracuda 71\n"
          "      flags 0x2\n" + Prop("TRBarracuda", "m_DDAct id 80") + Prop("TRBarracuda", "m_Range real " + cw::N(c.range)) +
          "    end\n  end\n  child VKBrick 80\n    flags 0x12\n" + enemies + "  end\n"
          "  child VKBrick 95\n    flags 0x12\n    act TRZLamp 96\n      flags 0x2\n" +
          Prop("TRZLamp", "m_DynamicLamp id 95") + "    end\n  end\nend\n");
    Run(1);
    EXPECT_EQ(Obj<VKBrick>(70)->m_nFlags & 0x50, 0x10u);
    if (!c.empty) {
      auto *t = static_cast<JQEnemyActProps *>(Obj<VKAct>(82)->GetProps());
      EXPECT_FLOAT_EQ(t->m_rMinSpeed, c.min);
      EXPECT_FLOAT_EQ(t->m_rMaxSpeed, c.max);
    }
    EXPECT_FLOAT_EQ(At(70).x, c.x);
    EXPECT_EQ(Obj<TRZLamp>(96)->m_DynamicLamp, 95);
  }
  // Roused, then a harmful school follows: the group stops, the trigger
  // stays where the player was.
  trZuvoAct->m_SongsFriends = 0x1000002;
  Obj<VKBrick>(10)->mtx.m_Value.t.x = 2;
  Obj<VKBrick>(10)->InvalidatePos(0);
  Run(1);
  EXPECT_FLOAT_EQ(At(70).x, 1.0f);
  std::unique_ptr<VKActProps> lamp(TRZLampFactoryInstance.CreateProps());
  auto *l = static_cast<TRZLampProps *>(lamp.get());
  EXPECT_EQ(l->m_Intensity + l->m_Range + (float)(int32_t)l->m_Color, 0.0f);
}

}  // namespace

}  // namespace companions_test
}  // namespace
