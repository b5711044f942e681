// The game-state brick and its acts, the fade, sector, placement, scale
// and camera-teleport acts, and the dialogue and song acts run without the
// dialogue driver.
#include "GAME/core/flowacts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "GAME/player/camera.h"
#include "GAME/player/ctrl.h"
#include "GAME/dialog/dlgacts.h"
#include "GAME/flowlevel.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/trutil.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkres.h"
#include "VK/vk3dsprite.h"

namespace {
namespace flowacts_test {

using namespace flow;

namespace {

std::string Root(const std::string &children) { return "world VKWorld 1\n  flags 0x12\n" + children + "end\n"; }

// A brick that carries a fixture mark act (id), fired by the acts under test.
std::string Mark(int brick, int id) {
  return "  child VKBrick " + Id(brick) + "\n    flags 0x12\n" + Act("TRTestMark", id, 0) + "  end\n";
}

void MovePlayer(float x, float y, float z) {
  trZuvo->mtx.m_Value.t = VKVect{x, y, z, 1};
  trZuvo->InvalidatePos(0);
}

}  // namespace

// --- the game-state brick ------------------------------------------------------------

// The save spot stores m_flags as "GameState" once, when the player is in
// its sphere; a level without the brick leaves the spot waiting. The record
// saved to the card carries the value back.
TEST_F(Flow, TheSaveSpotStoresTheLevelFlagsOnce) {
  const std::string spot = Brick("TRActivatorSphere", 60, 0, 0, -10, Act("JQSaveStateAct", 61, 2),
                                 "    prop TRActivatorSphere.m_Range real 3\n");
  Play(Root(StubPlayer(0) + spot));
  Step();
  MovePlayer(0, 0, -9);
  Step();
  EXPECT_EQ(gamestatep, nullptr);
  EXPECT_FALSE(vkStorage.HasKey("GameState"));
  EXPECT_TRUE(Obj<VKAct>(61)->IsOnFlag(VKF_ACTIVE));

  Level("state", Root(StubPlayer(0) + spot +
                      "  child JQGameState 70\n    flags 0x12\n    prop JQGameState.m_flags int 0x2c\n  end\n"));
  StartLevel("state");
  Step();
  ASSERT_NE(gamestatep, nullptr);
  EXPECT_EQ(gamestatep, Obj<JQGameState>(70));
  EXPECT_EQ(gamestatep->m_nwlevel, 1);
  EXPECT_FALSE(vkStorage.HasKey("GameState"));
  MovePlayer(0, 0, -9);
  Step();
  EXPECT_EQ(Value("GameState"), 0x2c);
  EXPECT_EQ(Flags("GameState"), 2);
  EXPECT_FALSE(vkGame.GetMapObj(61)->IsOnFlag(VKF_ACTIVE));
  gamestatep->m_flags = 0x2d;
  Step();
  EXPECT_EQ(Value("GameState"), 0x2c);
  int size = 0;
  uint8_t *record = vkGame.CreateGameStateData(&size);
  vkStorage.Delete("GameState");
  EXPECT_EQ(vkGame.ProcessGameStateData(record, size), 1);
  delete[] record;
  EXPECT_EQ(Value("GameState"), 0x2c);
  vkGame.Stop();
  EXPECT_EQ(gamestatep, nullptr);
}

// JQLoad names the entry of the next level; the teleporter is gone from the
// level unless the developer cheats are on, and then puts the player on its
// first child's place.
TEST_F(Flow, TheLoadWithEntryAndTheTeleporter) {
  Level("next", kWorld);
  Play(Root(StubPlayer(0) +
            Brick("VKBrick", 60, 0, 0, 0,
                  Act("JQLoad", 61, 0, "VKLoad.m_FileName text \"next\"\nJQLoad.m_Entry int 6")) +
            Brick("TRActor", 62, 5, 0, 0, Act("JQTeleportAct", 63, 2, "JQTeleportAct.m_todo int 1") +
                                              "    child VKBrick 64\n      flags 0x12\n"
                                              "      prop VKBrick.mtx at 1 2 3\n    end\n") +
            "  child JQGameState 70\n    flags 0x12\n  end\n"));
  Step();
  EXPECT_NE(Obj<VKBrick>(62)->m_nFlags & VKF_DELETE, 0);
  ddcheat = 1;
  Obj<VKAct>(63)->OnActivate();
  EXPECT_EQ(Obj<VKBrick>(62)->m_nFlags & VKF_DELETE, VKF_DELETE);  // unchanged
  Obj<VKBrick>(62)->ClrFlag(VKF_DELETE);
  Obj<VKAct>(63)->OnAutoCollision(nullptr, 1);
  ddcheat = 0;
  VKVect at = trZuvo->GetAbsMatrix().t;
  EXPECT_FLOAT_EQ(at.x, 6.0f);
  EXPECT_FLOAT_EQ(at.y, 2.0f);
  EXPECT_FLOAT_EQ(trZuvoAct->m_RealOldMatrix.t.z, 3.0f);
  EXPECT_EQ(gamestatep->m_zuvoarea, 3);
  VKRequest(61, 1, 1);
  EXPECT_EQ(Value("Entry"), 6);
  Step();
  EXPECT_EQ(Value("Enter"), 6);
}

// The teleporter's second mode starts, persistently, the act that the
// level's stage script (the first act of the game-state brick) names: the
// detention stage's m_kiusz. A first act of another class, or a game state
// without acts, names nothing.
TEST_F(Flow, TheTeleportersSecondModeStartsTheActTheStageNames) {
  struct Case {
    const char *stage;  // the game state's first act ("" none)
    bool starts;
  } cases[] = {
      {"JQStageDetentAct", true},
      {"TRTestMark", false},
      {"", false},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.stage);
    std::string stage = *c.stage ? Act(c.stage, 71, 0, std::string(c.stage) == "JQStageDetentAct"
                                                           ? "JQStageDetentAct.m_kiusz id 81"
                                                           : "")
                                 : "";
    std::string name = "tele" + Id(n++);
    Level(name, Root(StubPlayer(0) + Mark(80, 81) +
                     Brick("TRActor", 62, 5, 0, 0, Act("JQTeleportAct", 63, 2, "JQTeleportAct.m_todo int 2") +
                                                       "    child VKBrick 64\n      flags 0x12\n"
                                                       "      prop VKBrick.mtx at 1 2 3\n    end\n") +
                     "  child JQGameState 70\n    flags 0x12\n" + stage + "  end\n"));
    StartLevel(name);
    Step();
    ASSERT_NE(gamestatep, nullptr);
    trace.clear();
    Obj<VKAct>(63)->OnAutoCollision(nullptr, 1);
    EXPECT_FLOAT_EQ(trZuvo->GetAbsMatrix().t.x, 6.0f);
    Step();
    EXPECT_EQ(Traced("mark 81"), c.starts) << trace;
    // Persistently: the template is switched on too.
    EXPECT_EQ(vkGame.GetMapObj(81)->IsOnFlag(VKF_ACTIVE) != 0, c.starts);
    EXPECT_EQ(gamestatep->m_zuvoarea, 0);
  }
}

// --- fade, sector, placement and scale -------------------------------------------

// Four steps from 1 to 0: a quarter a frame from the activation frame on,
// the end value in the fifth frame, and then the material as it was. A
// template with 0 steps is given 1.
TEST_F(Flow, TheFadeStepsTheMaterialAndPutsItBack) {
  const std::string assets = "texture t solid size 8 8 color 1 1 1\nmaterial m texture t transparency 0.3\n";
  auto sprite = [](int id, int steps) {
    return Brick("VK3dSprite", id, 0, 0, 0,
                 Act("TRFade", id + 1, 2, "TRFade.m_Steps int " + Id(steps)),
                 "    prop VK3dSprite.m_MaterialID resource GMAT \"m\" \"\"\n");
  };
  Play(assets + Root(sprite(60, 4)));
  VKMaterial *mat = VKMaterialOf(vkCache->GetRes(Obj<VK3dSprite>(60)->m_MaterialID.GetID()));
  ASSERT_NE(mat, nullptr);
  const float want[] = {0.75f, 0.5f, 0.25f, 0.0f};
  for (float w : want) {
    Step();
    EXPECT_FLOAT_EQ(mat->GetTransparency(), w);
  }
  EXPECT_TRUE(Obj<VKAct>(61)->IsOnFlag(VKF_ACTIVE));
  Step();
  EXPECT_TRUE(Traced("fade 61 ends in frame 5")) << trace;
  EXPECT_FLOAT_EQ(mat->GetTransparency(), 0.3f);

  Level("zero", assets + Root(sprite(70, 0)));
  StartLevel("zero");
  Step();
  EXPECT_EQ(static_cast<TRFadeProps *>(vkGame.GetMapObj(71))->m_Steps, 1);
  mat = VKMaterialOf(vkCache->GetRes(Obj<VK3dSprite>(70)->m_MaterialID.GetID()));
  ASSERT_NE(mat, nullptr);
  EXPECT_FLOAT_EQ(mat->GetTransparency(), 0.0f);
  Step();
  EXPECT_TRUE(Traced("fade 71 ends in frame 2")) << trace;
}

// Entering and leaving in consecutive frames fires both acts; staying on
// one side fires nothing; with m_Deactivate the act ends after firing.
TEST_F(Flow, TheSectorActFiresOnEachCrossing) {
  Play(Root(StubPlayer(50) +
            Brick("VKSector", 60, 0, 0, 0,
                  Act("TRActInSector", 61, 2, "TRActInSector.m_ActAction id 71\nTRActInSector.m_LeaveAction id 73") +
                      Act("TRActInSector", 62, 2, "TRActInSector.m_ActAction id 75\nTRActInSector.m_Deactivate int 1")) +
            Mark(70, 71) + Mark(72, 73) + Mark(74, 75)));
  Step();
  Step();
  EXPECT_FALSE(Traced("mark")) << trace;
  MovePlayer(0, 0, 5);
  Step();
  MovePlayer(0, 0, 15);
  Step();
  EXPECT_TRUE(Traced("mark 71 in frame 3")) << trace;
  EXPECT_TRUE(Traced("mark 73 in frame 4")) << trace;
  EXPECT_TRUE(Traced("mark 75 in frame 3")) << trace;
  EXPECT_FALSE(vkGame.GetMapObj(62)->IsOnFlag(VKF_ACTIVE));
  EXPECT_TRUE(Obj<VKAct>(61)->IsOnFlag(VKF_ACTIVE));
}

// TRInitPos puts its owner back at its template's place; TRScaleZuvo scales
// the player's model once.
TEST_F(Flow, PlacementAndPlayerScale) {
  Play(Root(StubPlayer(0, "    child VKBrick 52\n      flags 0x12\n    end\n") +
            Brick("VKBrick", 60, 3, 4, 5, Act("TRInitPos", 61, 0)) +
            Brick("VKBrick", 62, 0, 0, 0, Act("TRScaleZuvo", 63, 2, "TRScaleZuvo.m_ZuvoScale real 2"))));
  Step();
  Step();
  EXPECT_FLOAT_EQ(Obj<VKBrick>(52)->mtx.m_Value.GetScaleX(), 2.0f);
  VKBrick *b = Obj<VKBrick>(60);
  b->mtx.m_Value.t = VKVect{9, 9, 9, 1};
  VKRequest(61, 1, 1);
  EXPECT_FLOAT_EQ(b->GetAbsMatrix().t.x, 3.0f);
  EXPECT_FLOAT_EQ(b->GetAbsMatrix().t.z, 5.0f);
}

// --- camera teleport ----------------------------------------------------------------

// The jump speed is the player's held to 0.8 .. 1 of m_SpeedFactor along
// m_SpeedDir; the jump starts from the marker, nose up, with the model
// scaled and the nose down; below the surface the model gets its size back and the landing
// turn runs m_Delay + 1 frames, a little more than 90 degrees in all. The
// player camera is held from the jump to the end of the turn.
TEST_F(Flow, TheCameraTeleportJumpsAndLands) {
  struct Case {
    float speed, want;
  } cases[] = {{0.15f, 0.4f}, {1.0f, 0.5f}};
  bool first = true;
  for (const Case &c : cases) {
    const std::string level =
        Root(StubPlayer(50, "    child VKBrick 52\n      flags 0x12\n    end\n") +
             Brick("VKSector", 60, 0, 0, 0,
                   Act("TRCamTeleport", 61, 2,
                       "TRCamTeleport.m_PlayerPos id 62\nTRCamTeleport.m_Delay int 3\n"
                       "TRCamTeleport.m_Surface real -5\nTRCamTeleport.m_SpeedDir vect 0 0 2\n"
                       "TRCamTeleport.m_ZuvoScale real 0.5\nTRCamTeleport.m_OnJump id 71\n"
                       "TRCamTeleport.m_CamPos1 id 82\nTRCamTeleport.m_CamPos2 id 83")) +
             Brick("VKBrick", 62, 0, 20, 30) + Mark(70, 71) +
             Brick("VKCamera", 80, 0, 0, 0, Act("TRDaroderCamera", 81, 2)) + Brick("VKBrick", 82, 1, 1, 1) +
             Brick("VKBrick", 83, 2, 2, 2));
    if (first)
      Play(level);
    else
      StartLevel("play");
    first = false;
    Step();
    trZuvoAct->m_v = VKVect{c.speed, 0, 0, 0};
    MovePlayer(0, 0, 0);
    Step();
    EXPECT_TRUE(Traced("camera teleport 61 jumps")) << trace;
    EXPECT_TRUE(Traced("mark 71")) << trace;
    EXPECT_FLOAT_EQ(trZuvoAct->m_v.z, c.want);
    EXPECT_FLOAT_EQ(trZuvoAct->m_v.x, 0.0f);
    EXPECT_EQ(trZuvoAct->m_nState, 1);
    EXPECT_EQ(Obj<VKBrick>(60)->m_nFlags & (VKF_RESIDENT | VKF_AUTOMATIC), VKF_RESIDENT);
    VKMatrix &m = trZuvo->mtx.m_Value;
    EXPECT_FLOAT_EQ(m.t.y, 20.0f);
    EXPECT_NEAR(m.vz.y, 1.0f, 1e-6f);  // the back axis turned up: the nose points down
    EXPECT_FLOAT_EQ(Obj<VKBrick>(52)->mtx.m_Value.GetScaleX(), 0.5f);
    ASSERT_EQ(trZuvoCameraControl, Obj<TRDaroderCamera>(81));
    EXPECT_EQ(trZuvoCameraControl->m_State, 2);
    EXPECT_EQ(trZuvoCameraControl->m_Blocking, 1);
  }
  Step();
  EXPECT_FALSE(Traced("lands")) << trace;
  MovePlayer(0, -5, 0);
  int frame = (int)vkGame.GetExecFrames() + 1;
  Step();
  EXPECT_TRUE(Traced("camera teleport 61 lands in frame " + Id(frame))) << trace;
  EXPECT_EQ(trZuvoCameraControl->m_Blocking, 1);
  EXPECT_NEAR(Obj<VKBrick>(52)->mtx.m_Value.GetScaleX(), 1.0f, 1e-6f);
  for (int i = 0; i < 4; i++) Step();
  EXPECT_TRUE(Traced("camera teleport 61 ends in frame " + Id(frame + 4))) << trace;
  EXPECT_EQ(trZuvoCameraControl->m_State, 0);
  EXPECT_EQ(trZuvoCameraControl->m_Blocking, 0);
  // Turned back by 4 x 30 degrees from nose down.
  EXPECT_NEAR(trZuvo->mtx.m_Value.vz.y, std::cos(120.0f * TR_PI / 180.0f), 2e-3f);
  // The act ended without its template; the sector goes at the end of the frame.
  EXPECT_TRUE(vkGame.GetMapObj(61)->IsOnFlag(VKF_ACTIVE));
  Step();
  EXPECT_EQ(VKBase::GetObj(60), nullptr);
}

// --- dialogue and song acts without the driver --------------------------------------

// Without the driver the dialogue list ends at once (its deactivation
// target fires), the test fires unless it waits on 0; the song acts keep
// "Songs" and react to their bit.
TEST_F(Flow, DialogueAndSongActsWithoutTheDriver) {
  Play(Root(StubPlayer(0) +
            Brick("TRModel", 60, 0, 0, 0,
                  Act("TRDialogList", 61, 2, "TRDialogList.m_waitflag int 1\nVKAct.m_OnDeactivate id 71") +
                      Act("TRDialogTest", 62, 2, "TRDialogTest.m_Act id 73\nTRDialogTest.m_Dialog int 0") +
                      Act("TRDialogTest", 63, 2, "TRDialogTest.m_Act id 75\nTRDialogTest.m_Dialog int 4")) +
            Brick("VKBrick", 64, 0, 0, 0,
                  Act("TRSetSong", 65, 0) + Act("TRSetSong", 66, 0, "TRSetSong.m_SongList int 1") +
                      Act("TRSongDeact", 67, 0, "TRSongDeact.m_BitNumber int 6\nTRSongDeact.m_Act id 77")) +
            Mark(70, 71) + Mark(72, 73) + Mark(74, 75) + Mark(76, 77)));
  ASSERT_EQ(dlgactptr, nullptr);
  Step();
  EXPECT_TRUE(Traced("mark 71 in frame 1")) << trace;
  EXPECT_TRUE(Traced("mark 75 in frame 1")) << trace;
  EXPECT_FALSE(Traced("mark 73")) << trace;
  EXPECT_TRUE(Obj<VKAct>(62)->IsOnFlag(VKF_ACTIVE));
  trZuvoAct->m_SongsFriends = 0x1;
  VKRequest(65, 1, 1);
  EXPECT_EQ(Value("Songs"), 0x1);
  VKRequest(67, 1, 1);
  EXPECT_TRUE(Obj<VKBrick>(64)->IsOnFlag(VKF_ACTIVE));
  Step();
  EXPECT_FALSE(Traced("mark 77")) << trace;
  VKRequest(66, 1, 1);
  EXPECT_EQ(trZuvoAct->m_SongsFriends, 0x41);
  EXPECT_EQ(Value("Songs"), 0x41);
  VKRequest(67, 1, 1);
  EXPECT_FALSE(Obj<VKBrick>(64)->IsOnFlag(VKF_ACTIVE));
  Step();
  EXPECT_TRUE(Traced("mark 77")) << trace;
  EXPECT_EQ(TRSongBit(2), 4);
  EXPECT_EQ(TRSongBit(3), 16);
  EXPECT_EQ(TRSongBit(4), 0);
}

}  // namespace flowacts_test
}  // namespace
