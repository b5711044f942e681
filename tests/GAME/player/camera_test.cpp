// The player camera on a camera brick following the dolphin: where it
// settles, the camera button's tap and hold, camera points, the one-frame
// offset and the shake act, and the creation lengths it hands to the
// camera's cone creators.
#include "GAME/player/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "GAME/core/appl.h"
#include "GAME/playerworld.h"
#include "VK/vkcamera.h"
#include "VK/vkconecrt.h"
#include "VK/vkfog.h"
#include "VK/vkgame.h"
#include "VK/vksstor.h"
#include "platform/ee/trace.h"

namespace {
namespace camera_test {

namespace {

constexpr uint32_t kCamButton = 0x10;

// The camera brick 2 with the camera act 3 following the player, the
// state-change sound 60 and more children of the world.
std::string CameraWorld(const std::string &camProps = "", const std::string &more = "") {
  return PlayerWorld("", "",
                     "  child VKSound 60\n    flags 0x12\n  end\n"
                     "  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx at 0 3 -6\n"
                     "    act TRDaroderCamera 3\n      flags 0x2\n"
                     "      prop TRDaroderCamera.m_idTarget id 50\n"
                     "      prop TRDaroderCamera.m_idsStateChange id 60\n" +
                         camProps + "    end\n  end\n" + more);
}

// A point in the axes of a brick's world matrix.
VKVect InAxes(const VKMatrix &m, const VKVect &p) {
  VKVect d = p - m.t;
  return VKVect{d * m.vx, d * m.vy, d * m.vz, 0};
}

class Camera : public PlayerAct {
 protected:
  HeldButton *button = nullptr;
  LogSound sound;
  VKSoundSystem *savedSound = nullptr;
  TRDaroderCamera *cam = nullptr;

  void StartCamera(const std::string &world) {
    button = new HeldButton;
    vkGame.GetInputSystem()->AddDevice(button);
    savedSound = vkSoundSystem;
    vkSoundSystem = &sound;
    Start(world);
    vkGame.SetFlag(VKGAME_FIXEDSTEP);
    In()->AssignDD(button, 0, kCamButton);
    cam = Obj<TRDaroderCamera>(3);
    ASSERT_NE(cam, nullptr);
  }
  void TearDown() override {
    vkSoundSystem = savedSound;
    PlayerAct::TearDown();
  }
  VKBrick *CamBrick() { return Obj<VKBrick>(2); }
  VKBrick *Player() { return Obj<VKBrick>(50); }
  // Frames with the button held or not.
  void Frames(int n, int held) {
    button->held = held;
    for (int i = 0; i < n; i++) Frame();
  }
};

}  // namespace

// Resting behind the dolphin: after 90 frames the drawn camera sits at 0.98
// of the follow offset (0, 0.8, 6.2) in the dolphin's axes and looks along
// the dolphin's nose; the camera act is published while active and its
// frame line tells the mode and the drawn position.
TEST_F(Camera, SettlesBehindTheRestingDolphin) {
  StartCamera(CameraWorld());
  EXPECT_EQ(trZuvoCameraControl, cam);
  plat::trace_capture(true);
  plat::trace_take();
  Frames(90, 0);
  const std::string t = plat::trace_take();
  plat::trace_capture(false);
  const VKMatrix &pm = Player()->GetAbsMatrix();
  const VKMatrix &cm = CamBrick()->GetAbsMatrix();
  VKVect rel = InAxes(pm, cm.t);
  EXPECT_NEAR(rel.x, 0.0f, 0.01f);
  EXPECT_NEAR(rel.y, 0.98f * 0.8f, 0.01f);
  EXPECT_NEAR(rel.z, 0.98f * 6.2f, 0.01f);
  // The camera looks along its +Z, the way the dolphin's nose points (its -Z).
  EXPECT_LT(cm.vz * pm.vz, -0.99f);
  char line[96];
  std::snprintf(line, sizeof line, "game: camera mode 0 pos %.4f %.4f %.4f", (double)cm.t.x, (double)cm.t.y,
                (double)cm.t.z);
  EXPECT_NE(t.find(line), std::string::npos) << line;
  EXPECT_EQ(sound.log.size(), 0u);
  Obj<TRDaroderCamera>(3)->Deactivate(0);
  EXPECT_EQ(trZuvoCameraControl, nullptr);
}

// A tap shorter than the hold time switches 0 to 1 on the release with the
// state-change sound, and the next tap back to 0. Near the surface a hold
// switches to the surface view in the frame it crosses 0.6001234 s and the
// release does nothing more; leaving the surface band drops it silently.
TEST_F(Camera, ButtonTapAndHold) {
  StartCamera(CameraWorld());
  Frames(3, 1);
  EXPECT_EQ(cam->GetState(), TRCAM_FOLLOW);
  EXPECT_TRUE(sound.log.empty());
  Frames(1, 0);
  EXPECT_EQ(cam->GetState(), TRCAM_REMOTE);
  EXPECT_EQ(sound.log, (std::vector<std::string>{"play none loop 0"}));
  Frames(2, 1);
  Frames(1, 0);
  EXPECT_EQ(cam->GetState(), TRCAM_FOLLOW);
  EXPECT_EQ(sound.log.size(), 2u);

  // A long hold away from the surface only resets on release.
  Frames(30, 1);
  Frames(1, 0);
  EXPECT_EQ(cam->GetState(), TRCAM_FOLLOW);
  EXPECT_EQ(sound.log.size(), 2u);

  auto *actor = Obj<TRActor>(50);
  actor->m_depth = -5;  // under the surface, out of the automatic surface view
  button->held = 1;
  int switched = 0;
  for (int f = 1; f <= 30 && !switched; f++) {
    const float before = cam->m_LastPressed;
    actor->m_depth = -5;
    Frame();
    if (cam->GetState() == TRCAM_SURFACE) {
      switched = f;
      EXPECT_LE(before, TRCAM_HOLD);
      EXPECT_GT(before + vkActFrameTime, TRCAM_HOLD);
    }
  }
  EXPECT_EQ(switched, 19);
  EXPECT_EQ(sound.log.size(), 3u);
  actor->m_depth = -5;
  Frames(5, 1);
  actor->m_depth = -5;
  Frames(1, 0);
  EXPECT_EQ(cam->GetState(), TRCAM_SURFACE);
  EXPECT_EQ(sound.log.size(), 3u);
  actor->m_depth = -25;
  Frame();
  EXPECT_EQ(cam->GetState(), TRCAM_FOLLOW);
  EXPECT_EQ(sound.log.size(), 3u);

  // Blocked: holding and tapping change nothing and the hold time is reset.
  cam->SetState(TRCAM_FOLLOW, 1);
  Frames(3, 1);
  EXPECT_EQ(cam->m_LastPressed, 0.0f);
  Frames(1, 0);
  EXPECT_EQ(cam->GetState(), TRCAM_FOLLOW);
  EXPECT_EQ(sound.log.size(), 3u);
}

// The surface view, case by case through the frame loop, each settled
// over 150 frames from where the last one left the camera: the mode, the
// camera's height over the water (the dolphin's height minus its depth)
// and its distance across from the dolphin. Closer under the surface than
// 1.7 (strictly) or above it, modes 0 and 1 turn into the surface view 1.7
// above the dolphin, 3 to 5 across (from behind the dolphin while the
// stored mode is 0 and the dolphin is under water, else from where the
// camera is, straight above it staying there); a tail-walking dolphin sets
// the height to m_AboveW_TWF when that is above 0. A fixed place (mode 2)
// stays fixed. The view taken with the button stands m_AboveWater (8) over
// the water and at most m_TopDistance (7) across. The drawn camera is 0.98
// of the way from the dolphin to that place.
TEST_F(Camera, SurfaceViewHeightAndDistance) {
  StartCamera(CameraWorld());
  // Away from the world's origin.
  Player()->mtx.m_Value.t = VKVect{3, -4, -2, 1};
  Player()->InvalidatePos(0);
  auto *actor = Obj<TRActor>(50);
  struct Case {
    const char *what;
    float depth;
    int state;      // the stored mode to set first (-1: keep)
    int still;      // 1: the player act off (the dolphin stays put), 2: and tail-walking
    float twf;      // m_AboveW_TWF
    float put;      // >= 0: the camera put first this far across along X, 3 above
    int mode;
    float above;    // camera height over the water
    float across;   // horizontal distance from the dolphin; < 0: not checked
    char axis;      // the axis the camera stands out along: 'x' (where it was put), 'z' (behind the dolphin)
  } cases[] = {
      {"1 under", -1, -1, 0, 2.5f, -1, TRCAM_SURFACE, 0.7f, 5, 'z'},
      {"1.7 under: not closer than 1.7", -1.7f, -1, 0, 2.5f, -1, TRCAM_FOLLOW, 0, -1, 0},
      {"1.69 under", -1.69f, -1, 0, 2.5f, -1, TRCAM_SURFACE, 0.01f, 5, 'z'},
      {"2 under", -2, -1, 0, 2.5f, -1, TRCAM_FOLLOW, 0, -1, 0},
      {"at the surface: from where the camera is", 0, -1, 1, 2.5f, 20, TRCAM_SURFACE, 1.7f, 5, 'x'},
      {"0.5 over, camera near", 0.5f, -1, 1, 2.5f, 1, TRCAM_SURFACE, 2.2f, 3, 'x'},
      {"0.5 over, camera right above", 0.5f, -1, 1, 2.5f, 0, TRCAM_SURFACE, 2.2f, 0, 0},
      {"0.5 over, camera far", 0.5f, -1, 1, 2.5f, 20, TRCAM_SURFACE, 2.2f, 5, 'x'},
      {"remote mode, 1 under", -1, TRCAM_REMOTE, 0, 2.5f, -1, TRCAM_SURFACE, 0.7f, -1, 0},
      {"a fixed place, 1 under", -1, TRCAM_FIXED, 0, 2.5f, -1, TRCAM_FIXED, 0, -1, 0},
      {"tail-walking", 0.5f, TRCAM_FOLLOW, 2, 2.5f, -1, TRCAM_SURFACE, 2.5f, -1, 0},
      {"tail-walking, m_AboveW_TWF 0.6", 0.5f, -1, 2, 0.6f, -1, TRCAM_SURFACE, 0.6f, -1, 0},
      {"tail-walking, m_AboveW_TWF 0: not used", 0.5f, -1, 2, 0, -1, TRCAM_SURFACE, 2.2f, -1, 0},
      {"the button's view, near", -5, TRCAM_SURFACE, 0, 2.5f, 1, TRCAM_SURFACE, 8, 1, 'x'},
      {"the button's view, far", -5, TRCAM_SURFACE, 0, 2.5f, 20, TRCAM_SURFACE, 8, 7, 'x'},
      {"no water", TR_NO_WATER, TRCAM_FOLLOW, 0, 2.5f, -1, TRCAM_FOLLOW, 0, -1, 0},
  };
  for (const Case &c : cases) {
    if (c.state >= 0) cam->SetState(c.state, 0);
    cam->m_AboveW_TWF = c.twf;
    if (c.still) act->Deactivate(0);
    if (c.put >= 0) {
      VKVect at = Player()->GetAbsMatrix().t + VKVect{c.put, 3, 0, 0};
      cam->SetPos(at, 0);
    }
    act->m_nIdle2Cnt = 0;  // the resting dolphin's idle look stays away
    for (int f = 0; f < 150; f++) {
      actor->m_depth = c.depth;
      if (c.still == 2) act->m_nState = DS_TAILWALK;
      Frame();
    }
    if (c.still) {
      act->m_nState = DS_REST;
      act->Activate(0);
    }
    const VKVect T = Player()->GetAbsMatrix().t;
    const VKVect Q = cam->m_MyPos;
    const VKVect L = CamBrick()->GetAbsMatrix().t;
    EXPECT_EQ(cam->m_OldTempState, c.mode) << c.what;
    if (c.mode != TRCAM_SURFACE) continue;
    const float water = T.y - c.depth;
    EXPECT_NEAR(Q.y - water, c.above, 1e-3f) << c.what;
    const float across = std::hypot(Q.x - T.x, Q.z - T.z);
    if (c.across >= 0) {
      EXPECT_NEAR(across, c.across, 1e-3f) << c.what;
    }
    if (c.axis) {
      EXPECT_NEAR(c.axis == 'x' ? Q.x - T.x : Q.z - T.z, across, 1e-3f) << c.what;
    }
    // The drawn camera: 0.98 of the way out.
    EXPECT_NEAR(L.y - T.y, 0.98f * (Q.y - T.y), 1e-3f) << c.what;
    EXPECT_NEAR(std::hypot(L.x - T.x, L.z - T.z), 0.98f * across, 1e-3f) << c.what;
  }
}

// Walls and the least distance, case by case through the frame loop: a
// wall that only the camera meets (group 4 of its avoidance groups 5) across
// the follow line behind the resting dolphin pulls the camera in to where its
// sphere meets the wall, but never closer to the dolphin than m_MinTgtDist:
// the drawn camera stands 0.98 of the way out, at least 0.98 of the least
// distance from the dolphin, then past the wall.
TEST_F(Camera, WallsAndTheLeastDistance) {
  StartCamera(CameraWorld("", "  child VKBrick 90\n    flags 0x12\n    prop VKBrick.mtx at 0 0 50\n"
                              "    prim VKPrimBox\n      prop VKPrim.m_SensorGroup int 4\n"
                              "      prop VKPrimBox.bound box -20 -20 0 20 20 1\n    end\n  end\n"));
  // Away from the world's origin.
  Player()->mtx.m_Value.t = VKVect{3, -4, -2, 1};
  Player()->InvalidatePos(0);
  const float follow = std::sqrt(0.8f * 0.8f + 6.2f * 6.2f);
  struct Case {
    float wall;     // the wall's near face behind the dolphin
    float least;    // m_MinTgtDist
    float drawn;    // the drawn camera's distance from the dolphin; < 0: 0.98 of the eased one
    bool beyond;    // the drawn camera past the wall's face
    bool fixed;     // the camera held at a fixed place 5 behind (mode 2, blocked)
  } cases[] = {
      {50, 1, 0.98f * follow, false, false},  // no wall within reach: the follow offset
      {3, 1, -1, false, false},               // pulled in before the wall
      {0.6f, 1, 0.98f, true, false},          // closer than the least distance
      {3, 2, -1, false, false},
      {1.5f, 2, 1.96f, true, false},
      {0.6f, 2, 1.96f, true, false},
      {3, 2, 5, true, true},                  // a fixed place: neither pulled in nor drawn nearer
  };
  for (const Case &c : cases) {
    const VKVect T = Player()->GetAbsMatrix().t;
    cam->m_MinTgtDist = c.least;
    Obj<VKBrick>(90)->mtx.m_Value.t.z = T.z + c.wall;
    Obj<VKBrick>(90)->InvalidatePos(0);
    if (c.fixed) {
      VKVect at = T + VKVect{0, 0, 5, 0};
      cam->SetState(TRCAM_FIXED, 1);
      cam->SetPos(at, 0);
    }
    act->m_nIdle2Cnt = 0;  // the resting dolphin's idle look stays away
    Frames(120, 0);
    ASSERT_EQ((Player()->GetAbsMatrix().t - T).GetLength(), 0.0f);
    const VKVect Q = cam->m_MyPos;
    const VKVect L = CamBrick()->GetAbsMatrix().t;
    EXPECT_EQ(cam->m_OldTempState, c.fixed ? TRCAM_FIXED : TRCAM_FOLLOW) << c.wall << " " << c.least;
    EXPECT_EQ(Q.z - T.z < c.wall, !c.fixed) << c.wall << " " << c.least;
    const float drawn = (L - T).GetLength();
    if (c.drawn >= 0) {
      EXPECT_NEAR(drawn, c.drawn, 1e-3f) << c.wall << " " << c.least;
    } else {
      EXPECT_NEAR(drawn, 0.98f * (Q - T).GetLength(), 1e-3f) << c.wall << " " << c.least;
      EXPECT_GT(drawn, 0.98f * c.least) << c.wall << " " << c.least;
      EXPECT_GT(Q.z - T.z, c.wall - 0.3f) << c.wall << " " << c.least;
    }
    EXPECT_EQ(L.z - T.z > c.wall, c.beyond) << c.wall << " " << c.least;
  }
  cam->SetState(TRCAM_FOLLOW, 0);
}

// Camera points: the nearest eligible point in range wins, a later one at
// the same squared distance replaces an earlier, at one position the
// smaller range wins; an idle limit ends the eligibility until the player
// leaves the range; a switched-off point is never taken.
TEST_F(Camera, CameraPoints) {
  auto point = [](int id, const char *at, float range, const std::string &extra = "") {
    return "  child TRCamDrawPoint " + std::to_string(id) + "\n    flags 0x12\n    prop VKBrick.mtx at " + at +
           "\n    prop TRCamDrawPoint.m_Range real " + std::to_string(range) + "\n" + extra + "  end\n";
  };
  StartCamera(CameraWorld("", point(70, "0 5 0", 10) + point(71, "0 -5 0", 10) + point(72, "0 -5 0", 9) +
                                  point(73, "20 0 0", 30, "    prop TRCamDrawPoint.m_MaxIdleTime real 0.5\n") +
                                  point(74, "1 0 0", 10, "    prop TRCamDrawPoint.m_Drawing int 0\n")));
  ASSERT_EQ(cam->m_DrawPointNum, 5);
  Frame();
  // 70 and 71/72 are 5 away; 72 (later, smaller range at 71's place) wins.
  EXPECT_EQ(cam->m_OldTempState, TRCAM_FIXED);
  for (int f = 0; f < 200; f++) Frame();
  VKVect c = cam->m_MyPos;
  EXPECT_NEAR(c.y, -5.0f, 1e-3f);
  EXPECT_NEAR(c.x, 0.0f, 1e-3f);
  // The far point's idle time grew past its limit; 74 stays at 0.
  EXPECT_EQ(Obj<TRCamDrawPoint>(74)->m_idletime, 0.0f);
  EXPECT_GT(Obj<TRCamDrawPoint>(73)->m_idletime, 0.5f);
  // Moving 70 and 71/72 out of range leaves only 73, which has run out.
  Obj<TRCamDrawPoint>(70)->m_Drawing = 0;
  Obj<TRCamDrawPoint>(71)->m_Drawing = 0;
  Obj<TRCamDrawPoint>(72)->m_Drawing = 0;
  Frame();
  EXPECT_EQ(cam->m_OldTempState, TRCAM_FOLLOW);
  // Leaving 73's range resets it: back in range, it is taken again.
  Player()->mtx.m_Value.t.x = 60;
  Player()->InvalidatePos(0);
  Frame();
  EXPECT_EQ(Obj<TRCamDrawPoint>(73)->m_idletime, 0.0f);
  Player()->mtx.m_Value.t.x = 0;
  Player()->InvalidatePos(0);
  Frame();
  EXPECT_EQ(cam->m_OldTempState, TRCAM_FIXED);
  // The idle look-at's fix holds mode 2 without points, also when blocked.
  Obj<TRCamDrawPoint>(73)->m_Drawing = 0;
  cam->SetState(TRCAM_FOLLOW, 1);
  cam->TempStateFix(1);
  Frame();
  EXPECT_EQ(cam->m_OldTempState, TRCAM_FIXED);
}

// The one-frame offset raises the drawn camera for exactly one frame; the
// shake act with its defaults writes 0, 0.5, 1, 0.5, 0 ... for ticks 0 to
// 16 and ends with offset 0 at tick 17.
TEST_F(Camera, TempOffsetAndShake) {
  StartCamera(CameraWorld("", "  child VKCamera 80\n    flags 0x12\n    act TRShakeDolphCam 81\n"
                              "      prop TRShakeDolphCam.m_idDolphCam id 3\n    end\n  end\n"));
  Frames(90, 0);
  const float rest = CamBrick()->GetAbsMatrix().t.y;
  VKVect up{0, 1, 0, 0};
  cam->SetTempOffset(up);
  Frame();
  EXPECT_NEAR(CamBrick()->GetAbsMatrix().t.y, rest + 1, 1e-4f);
  Frame();
  EXPECT_NEAR(CamBrick()->GetAbsMatrix().t.y, rest, 1e-4f);

  auto *shake = Obj<TRShakeDolphCam>(81);
  ASSERT_NE(shake, nullptr);
  shake->Activate(0);
  const float want[4] = {0, 0.5f, 1, 0.5f};
  for (int tick = 0; tick <= 17; tick++) {
    ASSERT_TRUE(shake->m_nFlags & VKF_ACTIVE) << tick;
    shake->Execute();
    EXPECT_EQ(shake->m_tick, tick + 1);
    EXPECT_FLOAT_EQ(cam->m_TempOffset.y, tick == 17 ? 0.0f : want[tick % 4]) << tick;
  }
  EXPECT_FALSE(shake->m_nFlags & VKF_ACTIVE);
  // A period of 0 in the data is taken as 1: offset 0, ending a frame later.
  shake->m_Loop = 0;
  shake->m_Period = 0;
  shake->Activate(0);
  EXPECT_EQ(shake->m_Period, 1);
  shake->Execute();
  EXPECT_TRUE(shake->m_nFlags & VKF_ACTIVE);
  shake->Execute();
  EXPECT_FALSE(shake->m_nFlags & VKF_ACTIVE);
  EXPECT_EQ(cam->m_TempOffset.y, 0.0f);
}

// The backup keeps the camera's matrix under "TPVCamPos" (flags 2) and the
// next activation takes it back and deletes it; an entry marker
// "TPVCamRel" with the player's stored matrix places the camera behind the
// player instead, the player at its stored place.
TEST_F(Camera, StoredPlacements) {
  StartCamera(CameraWorld());
  Frames(30, 0);
  cam->OnBackup();
  VKMatrix stored;
  ASSERT_TRUE(vkStorage.Restore("TPVCamPos", 2, &stored, (int32_t)sizeof stored));
  EXPECT_EQ(std::memcmp(&stored, &CamBrick()->mtx.m_Value, sizeof stored), 0);
  cam->Deactivate(0);
  CamBrick()->mtx.m_Value.t = VKVect{9, 9, 9, 1};
  cam->Activate(0);
  EXPECT_FALSE(vkStorage.HasKey("TPVCamPos"));
  EXPECT_EQ(std::memcmp(&stored, &CamBrick()->mtx.m_Value, sizeof stored), 0);
  EXPECT_EQ(cam->m_MyPos.x, stored.t.x);

  VKMatrix zuvo;
  zuvo.MakeIdentity();
  zuvo.t = VKVect{10, 2, 4, 1};
  vkStorage.Backup("ZUVOPos", 2, (int32_t)sizeof zuvo, &zuvo);
  vkStorage.Backup("TPVCamRel", 4, 0, nullptr);
  cam->OnBackup();  // a stored camera loses to the entry marker
  cam->Deactivate(0);
  cam->Activate(0);
  EXPECT_FALSE(vkStorage.HasKey("TPVCamRel"));
  EXPECT_TRUE(vkStorage.HasKey("TPVCamPos"));
  EXPECT_TRUE(vkStorage.HasKey("ZUVOPos"));
  EXPECT_EQ(Player()->mtx.m_Value.t.x, 10.0f);
  const VKVect c = CamBrick()->mtx.m_Value.t;
  EXPECT_NEAR(c.x, 10.0f, 1e-5f);
  EXPECT_NEAR(c.y, 2.8f, 1e-5f);
  EXPECT_NEAR(c.z, 10.2f, 1e-5f);
  vkStorage.Delete("TPVCamPos");
  vkStorage.Delete("ZUVOPos");
}

// Creation lengths: a cone creator's template length (the far plane for 0)
// is cut to the fog end, except above the water level with the two-level
// flag; the level creator gets (low, high, level).
TEST_F(Game, CreationLengthsFollowTheFog) {
  Play("world VKWorld 1\n  flags 0x12\n  child VKCamera 2\n    flags 0x12\n"
       "    prop VKCamera.m_FarPlane real 300\n    prop VKCamera.m_WaterLevel real 2\n"
       "    act VKConeCreator 3\n      flags 0x2\n      prop VKConeCreator.m_Length real 0\n    end\n"
       "    act VKConeLevelCrt 4\n      flags 0x2\n      prop VKConeLevelCrt.m_LengthLO real 80\n"
       "      prop VKConeLevelCrt.m_LengthHI real 0\n    end\n  end\nend\n");
  auto *camera = Obj<VKCamera>(2);
  auto *cone = Obj<VKConeCreator>(3);
  auto *level = Obj<VKConeLevelCrt>(4);
  const float upper = VKFog::m_UpperFogEnd, lower = VKFog::m_LowerFogEnd;
  struct Case {
    float y, upperEnd, lowerEnd;
    int32_t flags;
    float cone, lo, hi;
  } cases[] = {
      {5, 100, 50, 0, 100, 80, 100},              // above: the upper fog end cuts
      {-5, 100, 50, 0, 50, 50, 50},               // below: the lower one
      {5, 100, 50, 0x400000, 300, 80, 300},       // two levels above: kept
      {-5, 100, 50, 0x400000, 50, 50, 50},        // two levels below: cut
      {5, 0, 0, 0x400000, 300, 80, 300},          // no fog end never limits
      {-5, -1, -1, 0, 300, 80, 300},
  };
  for (const Case &c : cases) {
    camera->mtx.m_Value.t.y = c.y;
    camera->InvalidatePos(0);
    camera->m_CameraFlags = c.flags;
    VKFog::m_UpperFogEnd = c.upperEnd;
    VKFog::m_LowerFogEnd = c.lowerEnd;
    SetCreationLen(camera);
    EXPECT_EQ((float)cone->m_Length, c.cone) << c.y << " " << c.flags;
    EXPECT_EQ((float)level->m_LengthLO, c.lo) << c.y << " " << c.flags;
    EXPECT_EQ((float)level->m_LengthHI, c.hi) << c.y << " " << c.flags;
    EXPECT_EQ((float)level->m_Level, c.flags ? 2.0f : 0.0f) << c.y;
  }
  SetCreationLen(nullptr);
  VKFog::m_UpperFogEnd = upper;
  VKFog::m_LowerFogEnd = lower;
}

// The resting dolphin's idle look holds the camera still: when the wait
// runs out it faces the camera or rolls, the camera fixed in mode 2 the
// while; a button lets the camera go again.
TEST_F(Camera, IdleLookHoldsTheCamera) {
  StartCamera(CameraWorld());
  Frames(3, 0);
  act->m_nIdle2Cnt = 601;
  Frame();
  ASSERT_TRUE(act->m_nIdle2State == 1 || act->m_nIdle2State == 4) << act->m_nIdle2State;
  Frames(2, 0);
  EXPECT_EQ(cam->m_TempStateFix, 1);
  EXPECT_EQ(cam->m_OldTempState, TRCAM_FIXED);
  Frames(1, 1);
  EXPECT_EQ(act->m_nIdle2State, 0);
  EXPECT_EQ(cam->m_TempStateFix, 0);
}

// The target is kept by handle: deleted between frames it reads as none,
// and the camera runs on without one.
TEST_F(Camera, ADeletedTargetReadsAsNone) {
  StartCamera(CameraWorld("", "  child VKBrick 70\n    flags 0x12\n    prop VKBrick.mtx at 0 0 5\n  end\n"));
  cam->m_idTarget = 70;
  Frames(3, 0);
  ASSERT_NE(Obj<VKBrick>(70), nullptr);
  EXPECT_EQ(cam->m_pTarget, Obj<VKBrick>(70));
  VKBrick::DeleteTree(Obj<VKBrick>(70));
  EXPECT_EQ(cam->m_pTarget.Get(), nullptr);
  Frames(3, 0);
  EXPECT_EQ(cam->m_pTarget.Get(), nullptr);
}

}  // namespace camera_test
}  // namespace
