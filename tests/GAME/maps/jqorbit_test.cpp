// The orbit camera: its starts (behind the target, from the camera's own
// view, where the last orbit left off), the stick's turn, tilt and zoom
// with their limits, the buttons that pan, change the field of view or
// move the fog, and the player held still while it runs.
#include "GAME/maps/jqorbit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "GAME/effecttest.h"
#include "GAME/flowlevel.h"
#include "VK/vkcamera.h"
#include "VK/vkfog.h"

namespace {
namespace jqorbit_test {

namespace {

using flow::Act;
using flow::Brick;

constexpr int kFull = 16384;

class Orbit : public Flow {
 protected:
  PadWord *pad = nullptr;
  // The player (50) at the origin, the camera 60 with the orbit 61 (its
  // properties given) and the further children.
  void Begin(const std::string &props = "", const std::string &more = "", bool keepMemory = false) {
    vkGame.Stop();  // the orbit of a running level ends and leaves its state
    if (!keepMemory) jqOrbitMemory = JQOrbitMemory();
    PlayNext(std::string("world VKWorld 1\n  flags 0x12\n") + flow::StubPlayer(0) +
         Brick("VKCamera", 60, 0, 0, 0, Act("JQAround3dMap", 61, 2, props)) + more + "end\n");
    if (!pad) {
      pad = new PadWord;
      vkGame.GetInputSystem()->AddDevice(pad);
    }
    pad->bits = 0;
    pad->axes[0] = pad->axes[1] = 0;
    pad->Bind(In(), 0x1FFFFFF);
    In()->AssignAA(pad, 32 + 0, 0, 0);
    In()->AssignAA(pad, 32 + 1, 1, 0);
    OnlyTestPad();
    Step();
    ASSERT_NE(orbit(), nullptr);
  }
  // The test pad alone writes the game's first input: the program's own
  // controller, once its library has found it (after some real time, so at
  // a moment that depends on the machine's load), would write its resting
  // stick over the test pad's axes.
  void OnlyTestPad() {
    for (VKInputDevice *d = vkGame.GetInputSystem()->m_pDevList; d; d = d->m_pNext)
      if (d != pad) d->ReleaseChannels(0);
  }
  JQAround3dMap *orbit() { return Obj<JQAround3dMap>(61); }
  VKCamera *camera() { return Obj<VKCamera>(60); }
  void Hold(uint32_t bits, int a0 = 0, int a1 = 0, int frames = 1) {
    pad->bits = bits;
    pad->axes[0] = a0;
    pad->axes[1] = a1;
    for (int i = 0; i < frames; i++) {
      OnlyTestPad();
      Step();
    }
  }
  // Where the camera should be for the orbit's angles and distance around
  // the origin.
  VKVect Expected() {
    VKVect u;
    u.SetAngle(orbit()->verangle, orbit()->horangle);
    return u * orbit()->distance + orbit()->offset;
  }
};

}  // namespace

// The first orbit starts in front of the player at the initial distance
// looking back at it; each frame at full stick right turns the heading by
// 0.1 radians and holding Charge takes the camera 10 units further out per
// frame up to 1500. The player hears 'STOP' and 'CTL0' every frame.
TEST_F(Orbit, StickTurnsAndChargeZoomsOut) {
  Begin();
  EXPECT_FLOAT_EQ(orbit()->distance, 1000.0f);
  EXPECT_FLOAT_EQ(orbit()->horangle, 0.0f);
  EXPECT_TRUE(Near3(camera()->GetAbsMatrix().t, VKVect{0, 0, 1000, 0}, 1e-2f));
  EXPECT_TRUE(Near3(camera()->GetAbsMatrix().vz, VKVect{0, 0, -1, 0}));
  trace.clear();
  for (int f = 1; f <= 3; f++) {
    Hold(0, kFull);
    EXPECT_NEAR(orbit()->horangle, 0.1f * f, 1e-5f);
  }
  EXPECT_TRUE(Near3(camera()->GetAbsMatrix().t, Expected(), 1e-2f));
  EXPECT_NEAR(camera()->GetAbsMatrix().t.x, -1000.0f * std::sin(0.3f), 1.0f);
  // Half a stick turns by half as much.
  Hold(0, -kFull / 2);
  EXPECT_NEAR(orbit()->horangle, 0.25f, 1e-5f);
  for (int f = 1; f <= 60; f++) {
    Hold(JQORBIT_CHARGE);
    ASSERT_FLOAT_EQ(orbit()->distance, std::min(1000.0f + 10.0f * f, 1500.0f)) << f;
  }
  Hold(JQORBIT_SWIM, 0, 0, 3);
  EXPECT_FLOAT_EQ(orbit()->distance, 1470.0f);
  // Both zoom buttons together do nothing.
  Hold(JQORBIT_SWIM | JQORBIT_CHARGE);
  EXPECT_FLOAT_EQ(orbit()->distance, 1470.0f);
  int stops = 0, ctl0 = 0;
  for (size_t at = 0; (at = trace.find("player message 'STOP'", at)) != std::string::npos; at++) stops++;
  for (size_t at = 0; (at = trace.find("player message 'CTL0'", at)) != std::string::npos; at++) ctl0++;
  EXPECT_EQ(stops, 3 + 1 + 60 + 3 + 1);
  EXPECT_EQ(ctl0, stops);
}

// Pitch stops at 0 and 0.8 radians; the field of view (camera button)
// stops at 5 and 160 degrees and is remembered; the distance at 500.
TEST_F(Orbit, Limits) {
  Begin();
  Hold(0, 0, -kFull, 10);
  EXPECT_FLOAT_EQ(orbit()->verangle, 0.8f);
  Hold(0, 0, kFull, 10);
  EXPECT_FLOAT_EQ(orbit()->verangle, 0.0f);
  Hold(JQORBIT_SWIM, 0, 0, 60);
  EXPECT_FLOAT_EQ(orbit()->distance, 500.0f);
  Hold(JQORBIT_CHCAM, kFull, kFull, 40);
  EXPECT_FLOAT_EQ((float)camera()->m_nFOV, 2.79253f);
  Hold(JQORBIT_CHCAM, -kFull, -kFull, 40);
  EXPECT_FLOAT_EQ((float)camera()->m_nFOV, 0.0872665f);
  EXPECT_FLOAT_EQ(jqOrbitMemory.lastcamfov, 0.0872665f);
  EXPECT_FLOAT_EQ(orbit()->verangle, 0.0f);
}

// Brake pans before the camera button changes the field of view, which
// comes before the fog button; without any of them the stick orbits.
TEST_F(Orbit, ButtonPriorities) {
  const std::string fog = "  child VKFog 70\n    flags 0x12\n  end\n";
  struct Case {
    uint32_t bits;
    const char *changed;  // pan, fov, fog or orbit
  } cases[] = {
      {JQORBIT_BRAKE | JQORBIT_CHCAM | JQORBIT_FOG, "pan"},
      {JQORBIT_CHCAM | JQORBIT_FOG, "fov"},
      {JQORBIT_FOG, "fog"},
      {0, "orbit"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.changed);
    Begin("JQAround3dMap.fogid id 70", fog);
    const float fov = camera()->m_nFOV;
    Hold(c.bits, kFull / 2, 0);
    std::string changed;
    if (orbit()->offset.GetLength() > 0) changed += "pan";
    if ((float)camera()->m_nFOV != fov) changed += "fov";
    if (orbit()->fogstartcoeff != 0) changed += "fog";
    if (orbit()->horangle != 0) changed += "orbit";
    EXPECT_EQ(changed, c.changed);
  }
  // Panning moves the centre along the camera's own x axis by the turn a
  // full stick would make (0.1) times shiftspeed (100), and the fog end follows the first axis's coefficient.
  Begin("JQAround3dMap.fogid id 70", fog);
  Hold(JQORBIT_BRAKE, kFull);
  EXPECT_TRUE(Near3(orbit()->offset, camera()->GetAbsMatrix().vx * 10.0f, 1e-3f));
  Hold(JQORBIT_FOG, kFull);
  EXPECT_FLOAT_EQ(orbit()->fogstartcoeff, 0.05f);
  VKFog *f = Obj<VKFog>(70);
  EXPECT_FLOAT_EQ(f->m_FogEnd, camera()->m_FarPlane * 1.05f);
  EXPECT_FLOAT_EQ(f->m_FogStart, camera()->m_NearPlane * 1.0f);
}

// The end gives the player control back ('CTL1', then 'AIN1') and keeps
// the orbit: a later orbit, also on another level, starts exactly there.
// A start from behind clamps its distance: 100 starts at 500.
TEST_F(Orbit, TheLastOrbitCarriesOverAndTheStartIsClamped) {
  Begin();
  Hold(0, kFull, -kFull, 4);
  Hold(JQORBIT_CHARGE, 0, 0, 5);
  const float h = orbit()->horangle, v = orbit()->verangle, d = orbit()->distance;
  VKMatrix cam = camera()->GetAbsMatrix();
  trace.clear();
  orbit()->Deactivate(0);
  Step();
  size_t ctl1 = trace.find("player message 'CTL1'"), ain1 = trace.find("player message 'AIN1'");
  ASSERT_NE(ctl1, std::string::npos);
  ASSERT_NE(ain1, std::string::npos);
  EXPECT_LT(ctl1, ain1);
  EXPECT_EQ(jqOrbitMemory.lastsaved, 1);
  Begin("", "", true);
  EXPECT_EQ(orbit()->horangle, h);
  EXPECT_EQ(orbit()->verangle, v);
  EXPECT_EQ(orbit()->distance, d);
  EXPECT_TRUE(Near3(camera()->GetAbsMatrix().t, cam.t, 1e-3f));
  Begin("JQAround3dMap.initdistance real 100");
  EXPECT_FLOAT_EQ(orbit()->distance, 500.0f);
}

// With leavecamera the orbit starts from the camera's own view: the
// camera stays where it was.
TEST_F(Orbit, StartsFromTheCamerasOwnView) {
  jqOrbitMemory = JQOrbitMemory();
  PlayNext(std::string("world VKWorld 1\n  flags 0x12\n") + flow::StubPlayer(0) +
       "  child VKCamera 60\n    flags 0x12\n    prop VKBrick.mtx look 0 300 -600 0 0 0\n" +
       Act("JQAround3dMap", 61, 2, "JQAround3dMap.leavecamera int 1") + "  end\nend\n");
  Frame();
  // Looking down along its own z axis, the camera sees the origin.
  VKVect u;
  u.SetAngle(orbit()->verangle, orbit()->horangle);
  EXPECT_TRUE(Near3(camera()->GetAbsMatrix().t, u * orbit()->distance + orbit()->offset, 1e-2f));
  EXPECT_TRUE(Near3(camera()->GetAbsMatrix().t, VKVect{0, 300, -600, 0}, 1e-2f));
}

}  // namespace jqorbit_test
}  // namespace
